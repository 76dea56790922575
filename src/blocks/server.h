// What kind of server a connection talks to, and what that server can do: the vocabulary that
// every layer reads.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

namespace zn8 {

// One bit for each family and level; the plain family names are masks.
enum class ServerType : uint32_t {
  HostV5 = 0x1,  // and earlier
  HostV6 = 0x2,
  HostV7 = 0x4,
  HostV8 = 0x8,
  HostV9 = 0x10,
  HostV10 = 0x20,
  HostV11 = 0x40,
  HostV12 = 0x80,  // and later
  MidrangeV4 = 0x100,
  MidrangeV5 = 0x200,
  MidrangeV6 = 0x400,
  AltHost = 0x1000,
  OpenV7 = 0x10000,
  OpenV8 = 0x20000,
  OpenV91 = 0x40000,
  OpenV95 = 0x80000,
  Derby = 0x100000,
  Velmoran = 0x200000,
  OpenV97 = 0x400000,
  OpenV10 = 0x800000,
  OpenV11 = 0x1000000,  // from 10.5 modification 4 on

  Host = 0xFF,
  HostV8OrLater = 0xF8,
  HostV10OrLater = 0xE0,
  Midrange = 0x700,
  Open = 0x1CF0000,
};

constexpr uint64_t capabilityBit(uint64_t word, uint32_t bit) { return word << 32 | bit; }

// The bits of the three capability words. Those called Reserved are recorded, and shown in dumps,
// but steer nothing.
enum class Capability : uint64_t {
  DynamicCall = capabilityBit(0, 0x1),  // a CALL is prepared like any other statement
  CompoundSql = capabilityBit(0, 0x2),
  PreparedSurvivesCommit = capabilityBit(0, 0x4),  // also SQL_ATTR_KEEP_DYNAMIC
  PreparedSurvivesRollback = capabilityBit(0, 0x8),
  RowLimit = capabilityBit(0, 0x10),  // FETCH FIRST
  ProcResultSets = capabilityBit(0, 0x20),
  SysjvqQualifier = capabilityBit(0, 0x40),  // also: qualified procedure names are accepted
  ServerBookmarks = capabilityBit(0, 0x80),  // with neither of these two, the driver makes them
  ServerBookmarks2 = capabilityBit(0, 0x100),
  ScrollStatic = capabilityBit(0, 0x200),
  CallDescribe = capabilityBit(0, 0x400),  // the CALL request, with the name as it stands
  SetSchema = capabilityBit(0, 0x800),
  SetSqlId = capabilityBit(0, 0x1000),
  SetDegree = capabilityBit(0, 0x2000),
  SetRefreshAge = capabilityBit(0, 0x4000),
  ScrollKeyset = capabilityBit(0, 0x8000),
  ExtendedDescribe = capabilityBit(0, 0x10000),  // base schema, table and column names
  CatalogProcs = capabilityBit(0, 0x20000),
  CatalogViews = capabilityBit(0, 0x40000),
  // Not the server's: StreamPutData. The data-at-execution state is then the connection's.
  StreamPutData = capabilityBit(0, 0x80000),
  CursorHold = capabilityBit(0, 0x100000),
  Reserved0_200000 = capabilityBit(0, 0x200000),
  KeepsReadOnlyIsolation = capabilityBit(0, 0x400000),  // else read-only means read committed
  AnonBlockAsCall = capabilityBit(0, 0x800000),
  QueryOptLevel = capabilityBit(0, 0x1000000),
  Reserved0_2000000 = capabilityBit(0, 0x2000000),
  Reserved0_4000000 = capabilityBit(0, 0x4000000),
  ValuesQuery = capabilityBit(0, 0x8000000),  // VALUES, in place of a SELECT from a dummy table
  CodePageOverrides = capabilityBit(0, 0x10000000),
  CharToGraphic = capabilityBit(0, 0x20000000),
  CompoundSql2 = capabilityBit(0, 0x40000000),  // a savepoint protects a NOT ATOMIC block
  Datalink = capabilityBit(0, 0x80000000),

  AtomicArray = capabilityBit(1, 0x1),
  UnicodeClient = capabilityBit(1, 0x2),  // counts only with UnicodeClientGiven
  PromoteLongVar = capabilityBit(1, 0x4),
  UnicodeClientGiven = capabilityBit(1, 0x8),
  CharToGraphicGiven = capabilityBit(1, 0x10),  // ...Given: a keyword chose, so no default applies
  CodePageOverridesGiven = capabilityBit(1, 0x20),
  PromoteLongVarGiven = capabilityBit(1, 0x40),
  ConvertWCharToDbCodePage = capabilityBit(1, 0x80),
  ConvertWCharToDbCodePageGiven = capabilityBit(1, 0x100),
  Reserved1_200 = capabilityBit(1, 0x200),
  DynamicCursors = capabilityBit(1, 0x400),
  Reserved1_800 = capabilityBit(1, 0x800),
  OrderProcColumns = capabilityBit(1, 0x1000),  // JDBC gets the general ordering too
  LobSubstrQuery = capabilityBit(1, 0x2000),
  Reserved1_4000 = capabilityBit(1, 0x4000),
  SetOptProfile = capabilityBit(1, 0x8000),
  SetLockTimeout = capabilityBit(1, 0x10000),
  InsertDefault = capabilityBit(1, 0x20000),  // DEFAULT in a VALUES list
  UpdateDefault = capabilityBit(1, 0x40000),
  SetMaintainedTypes = capabilityBit(1, 0x80000),
  ImplicitClose = capabilityBit(1, 0x100000),  // else an exhausted cursor needs a close request
  Reserved1_200000 = capabilityBit(1, 0x200000),
  Reserved1_400000 = capabilityBit(1, 0x400000),
  LobLocators = capabilityBit(1, 0x800000),
  OptimizeFor = capabilityBit(1, 0x1000000),
  Reserved1_2000000 = capabilityBit(1, 0x2000000),
  AppendClausesOnly = capabilityBit(1, 0x4000000),  // the statement's own clauses stay in place
  OverrideCharacterCodePage = capabilityBit(1, 0x8000000),
  Reopt = capabilityBit(1, 0x10000000),
  SetXmlParse = capabilityBit(1, 0x20000000),
  RepeatFunction = capabilityBit(1, 0x40000000),
  FixedCatalogName = capabilityBit(1, 0x80000000),  // RetCatalogAsCurrServer is ignored

  DetachHints = capabilityBit(2, 0x1),
  ServerNameIsDatabase = capabilityBit(2, 0x2),
  PrepareScrollableAtOnce = capabilityBit(2, 0x4),
  LikeEscape = capabilityBit(2, 0x8),
  HoldByDefault = capabilityBit(2, 0x10),  // a new statement keeps the connection's cursor hold
  TypeMappings = capabilityBit(2, 0x20),
  ScrollKeyset2 = capabilityBit(2, 0x40),  // keyset cursors, with locking concurrency
  Transactions = capabilityBit(2, 0x80),
  LastCommittedPackages = capabilityBit(2, 0x100),  // read committed has package digit 5
  Reserved2_200 = capabilityBit(2, 0x200),
  LobPositionSections = capabilityBit(2, 0x400),
  Reserved2_800 = capabilityBit(2, 0x800),
  Reserved2_1000 = capabilityBit(2, 0x1000),
  Reserved2_2000 = capabilityBit(2, 0x2000),
  Reserved2_4000 = capabilityBit(2, 0x4000),
  Reserved2_8000 = capabilityBit(2, 0x8000),
  GraphicToNumber = capabilityBit(2, 0x10000),  // SQL_C_DBCHAR binds to numeric parameters
  Reserved2_20000 = capabilityBit(2, 0x20000),
  SharedImmediateSection = capabilityBit(2, 0x40000),  // for statements without markers
  OverrideCodePage = capabilityBit(2, 0x80000),
  ClientInfo = capabilityBit(2, 0x100000),
};

class Capabilities {
 public:
  using Words = std::array<uint32_t, 3>;

  constexpr bool has(Capability which) const { return (words_[word(which)] & bit(which)) != 0; }
  constexpr void set(Capability which) { words_[word(which)] |= bit(which); }
  constexpr void clear(Capability which) { words_[word(which)] &= ~bit(which); }
  constexpr void assign(Capability which, bool on) { on ? set(which) : clear(which); }
  constexpr void clear(std::initializer_list<Capability> list) {
    for (Capability which : list) clear(which);
  }
  constexpr const Words& words() const { return words_; }

 private:
  static constexpr uint32_t word(Capability which) {
    return static_cast<uint32_t>(static_cast<uint64_t>(which) >> 32);
  }
  static constexpr uint32_t bit(Capability which) { return static_cast<uint32_t>(which); }

  Words words_{};
};

}  // namespace zn8
