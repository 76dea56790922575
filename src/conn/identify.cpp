// The server signatures, the ladder of levels and the capability matrix.
#include "conn/identify.h"

#include <algorithm>
#include <charconv>
#include <mutex>

#include "platform/flags.h"
#include "platform/os/memory.h"

namespace zn8 {
namespace {

using enum ServerType;
using enum Capability;

// One name under which a server reports itself, and the family it belongs to. Unless isPrefix is
// set, the whole name must match.
struct Signature {
  std::string_view text;
  ServerType family;
  bool isPrefix = false;

  bool matches(std::string_view name) const {
    // The prefix rows take names that go on with a level: "DSN" matches "DSN12015". The others
    // must match exactly, which is what keeps "QZN8" from claiming "QZN8/NT".
    return isPrefix ? name.starts_with(text) : name == text;
  }
};

// Searched from the top, and the first match wins. A name that starts like a listed one but isn't
// in the table, such as a new "QZN8/" platform, is unknown until it gets a row.
constexpr Signature cliServerSignature[] = {
    {"SQL08010", Open},
    {"QZN8/JVQUX", Open},
    {"QZN8/JVQUX64", Open},
    {"QZN8/NT", Open},
    {"QZN8/Windows 95", Open},
    {"QZN8/HPUX", Open},
    {"QZN8/SUN", Open},
    {"QZN8/LINUX", Open},
    {"QZN8/UNIXSV", Open},
    {"QZN8/LINUXARM", Open},
    {"QZN8/LINUXARM64", Open},
    {"QZN8/LINUXRISC", Open},
    {"QZN8/LINUXRISC64", Open},
    {"QZN8/INSPURKUXI64", Open},
    {"QZN8/LINUXX8664", Open},
    {"QZN8/LINUXHOST", Open},
    {"QZN8/LINUXHOST64", Open},
    {"QZN8/HOSTUX", Open},
    {"QZN8/SUN64", Open},
    {"QZN8/SUNX86", Open},
    {"QZN8/SUNX8664", Open},
    {"QZN8/NT64", Open},
    {"QZN8/HP64", Open},
    {"QZN8/HPUX-IA", Open},
    {"QZN8/HPUX-IA64", Open},
    {"QZN8/DARWIN", Open},
    {"QZN8/ALTHOST", AltHost},
    {"QZN8/ALTHOST2", AltHost},
    {"QZN8", Host},
    {"QZN8 WXB for h/TK", Host},
    {"QZN8/MIDRANGE", Midrange},
    {"Apache Derby", Derby},
    {"Derby", Derby},
    {"Velmoran/UNIX32", Velmoran},
    {"Velmoran/UNIX64", Velmoran},
    {"Velmoran/NT32", Velmoran},
    {"Velmoran/NT64", Velmoran},
    {"ARI", AltHost, true},
    {"DSN", Host, true},
    {"QSQ", Midrange, true},
    {"QLU62SPM", Open},
};

// A server is of the last type of its family whose level it has reached.
struct Rung {
  // Within a family the rungs must stand in rising order of level, because the walk in
  // serverTypeOf lets a later match replace an earlier one. The types needn't rise with them: a
  // host of version 10 can be of type HostV8.
  ServerType family;
  ServerLevel from;
  ServerType type;
};

// A host's modification tells the mode it runs in, and below 5 that is an earlier version's. Its
// release says nothing.
constexpr Rung ladder[] = {
    {Host, {0, 0, 0}, HostV5},         {Host, {6, 0, 0}, HostV6},
    {Host, {7, 0, 0}, HostV7},         {Host, {8, 0, 5}, HostV8},
    {Host, {9, 0, 5}, HostV9},         {Host, {10, 0, 0}, HostV8},
    {Host, {10, 0, 2}, HostV9},        {Host, {10, 0, 5}, HostV10},
    {Host, {11, 0, 1}, HostV7},        {Host, {11, 0, 5}, HostV11},
    {Host, {12, 0, 1}, HostV7},        {Host, {12, 0, 5}, HostV12},
    {Midrange, {0, 0, 0}, MidrangeV4}, {Midrange, {5, 0, 0}, MidrangeV5},
    {Midrange, {6, 0, 0}, MidrangeV6}, {Open, {0, 0, 0}, OpenV7},
    {Open, {8, 0, 0}, OpenV8},         {Open, {9, 0, 0}, OpenV91},
    {Open, {9, 2, 0}, OpenV95},        {Open, {9, 7, 0}, OpenV97},
    {Open, {10, 0, 0}, OpenV10},       {Open, {10, 5, 4}, OpenV11},
};

// The columns of the matrix, in its groups. An empty one stands for the blank between two groups.
constexpr Flags<ServerType> columns[] = {
    // clang-format off
    HostV6, HostV7, HostV8, HostV9, HostV10OrLater, {},
    AltHost, {},
    MidrangeV4, {MidrangeV5, MidrangeV6}, {},
    Derby, {},
    Velmoran, {},
    OpenV7, OpenV8, {OpenV91, OpenV95}, {OpenV97, HostV5}, {OpenV10, OpenV11},
    // clang-format on
};

// The values are the very letters of the matrix, so a cell is cast straight to this type. A letter
// that isn't listed has no case in valueOf and acts like Keep.
enum class Cell : char {
  Yes = 'x',
  No = '.',
  Keep = 'k',
  ByLevel = '?',
  DefaultYes = 'G',  // these two: unless a keyword chose
  DefaultNo = 'g',
  IfScrollable = 's',
  IfAtomicArrays = 'a',
  IfLogged = 'l',
  IfAdoNet = 'n',
  UnlessAdoNet = 'N',
  UnlessStaticCall = 'c',
  UnlessXa = 'u',
};

struct MatrixRow {
  // One letter for each entry of columns, blanks included, and the closing NUL. A string that is
  // too long doesn't compile, but a short one is filled up with NULs, and those columns would
  // silently keep their bits.
  char cells[std::size(columns) + 1];
  Capability capability;
};

// A letter is found by its position: in the SetLockTimeout row the last group, ".?xxx", says no
// for OpenV7, asks the level for OpenV8 and says yes from OpenV91 on. The blanks have to stay
// where the empty entries of columns are, or each later letter would answer for the wrong server.
// A capability without a row is never touched.
constexpr MatrixRow matrix[] = {
    // host  A mid D V open
    {"..... . cc c c .cccc", DynamicCall},
    {"xxxxx x .x . ? xxxxx", CompoundSql},
    {"..... . xx x x xxxxx", PreparedSurvivesCommit},
    {"..... . xx x x xxxxx", PreparedSurvivesRollback},
    {".xxxx . nn . x xxxxx", RowLimit},
    {"xxxxx x .x x x xxxxx", ProcResultSets},
    {"xxxxx . xx x x xxxxx", SysjvqQualifier},
    {"..... . .. . . .....", ServerBookmarks},
    {"..... . .. . . .....", ServerBookmarks2},
    {"sssss s ss s s sssss", ScrollStatic},
    {"..... . .. . . xxxxx", CallDescribe},
    {"..xxx . .. x . xxxxx", SetSchema},  // Derby takes SET SCHEMA too
    {"xxxxx . xx . . .....", SetSqlId},
    {"xxxxx . .. . . xxxxx", SetDegree},
    {"..... . .. . . xxxxx", SetRefreshAge},
    // These cursors scroll: where the server opens no scrollable cursor, there are none.
    {".ssss . .. . . .....", ScrollKeyset},
    {"..xxx . .? x x .xxxx", ExtendedDescribe},
    {"xxxxx x xx x x ?xxxx", CatalogProcs},
    {"..... . xx . . ?xxxx", CatalogViews},
    {"xxxxx . xx x x xxxxx", CursorHold},
    {"..... . .. . . .....", Reserved0_200000},
    {".xxxx x xx x x xxxxx", KeepsReadOnlyIsolation},
    {"..... . .. . . ...?x", AnonBlockAsCall},
    {"..... . .. . . xxxxx", QueryOptLevel},
    {".xxxx . .. x . xxxxx", Reserved0_2000000},
    {"..... . .. x . xxxxx", Reserved0_4000000},
    {"..... x .. x . xxxxx", ValuesQuery},
    {"gGGGG g g? g g gGGGG", CodePageOverrides},
    {"ggggg g gg g g gGGGG", CharToGraphic},
    {".xxxx . .. x . xxxxx", CompoundSql2},
    {"..... . xx . . .....", Datalink},
    {".aaaa a aa a l aaaaa", AtomicArray},
    {"ggggg g gG g g gGGGG", PromoteLongVar},
    {"ggggg g gg g g Ggggg", ConvertWCharToDbCodePage},
    {"..??x . .. . . .....", Reserved1_200},
    {"..sss . .. . . .....", DynamicCursors},
    {"..... . .. . . ...xx", Reserved1_800},
    {"xxxxx x .. x x xxxxx", OrderProcColumns},
    {"..... . .. . . .xxxx", LobSubstrQuery},
    {"..... . .. . x .....", Reserved1_4000},
    {"..... . .. . . .?xxx", SetOptProfile},
    {"..... . .. . . .?xxx", SetLockTimeout},
    {"xxxxx . xx x . xxxxx", InsertDefault},
    {"...xx . xx x . xxxxx", UpdateDefault},
    {"..... . .. . . .xxxx", SetMaintainedTypes},
    {".?xxx x xx . x xxxxx", ImplicitClose},
    {"uuuuu u xx . ? xxxxx", Reserved1_200000},
    {"..... . .. x x xxxxx", Reserved1_400000},
    {"xxxxx . .x . x xxxxx", LobLocators},
    {"xxxxx . xx . x xxxxx", OptimizeFor},
    {"....x . .. . . ..xxx", Reserved1_2000000},
    {"xxxxx . NN . . .....", AppendClausesOnly},
    {"xxxxx . .. . . .....", OverrideCharacterCodePage},
    {"xxxxx . .. . x .?xxx", Reopt},
    {"..... . .. . . ..xxx", SetXmlParse},
    {"xxxxx . .. . . xxxxx", RepeatFunction},
    {"..... . .x . k kk...", FixedCatalogName},
    {"..... . .. . . .xxxx", DetachHints},
    {"xxxxx x xx . . .....", ServerNameIsDatabase},
    {"xxxxx . .? . . .....", PrepareScrollableAtOnce},
    {"..... . xx x x xxxxx", LikeEscape},
    {"xxxxx . xx x x xxxxx", HoldByDefault},
    {"...xx . .. . . ..xxx", TypeMappings},
    {"..... . .. . . .ssss", ScrollKeyset2},
    {"xxxxx x xx x l xxxxx", Transactions},
    {"kkkkk k kk k x kkkkk", LastCommittedPackages},
    {"kkkkk k kk k x kkkkk", Reserved2_200},
    {"..... . .. . x .....", LobPositionSections},
    {"...xx . .? . . xxxxx", Reserved2_800},
    {"..xxx . .. . . .....", Reserved2_1000},
    {"..... . .. . . ...xx", Reserved2_2000},
    {"...xx . xx . . xxxxx", Reserved2_4000},
    {"...xx . .. . . .....", Reserved2_8000},
    {"..... . .. . . ...xx", GraphicToNumber},
    {"...xx . .. . . .....", Reserved2_20000},
    {"....x . .. . . .....", SharedImmediateSection},
    {"xxxxx . .. . . .....", OverrideCodePage},
    {"xxxxx x .? x x xxxxx", ClientInfo},
};

// The bits that record a keyword's choice live in the same set as the capabilities but have no row
// in the matrix, so the walk can't change them. A G or g in a row not listed here would act as a
// plain yes or no.
bool chosenByKeyword(const Capabilities& capabilities, Capability which) {
  switch (which) {
    case CharToGraphic: return capabilities.has(CharToGraphicGiven);
    case CodePageOverrides: return capabilities.has(CodePageOverridesGiven);
    case PromoteLongVar: return capabilities.has(PromoteLongVarGiven);
    case ConvertWCharToDbCodePage: return capabilities.has(ConvertWCharToDbCodePageGiven);
    default: return false;
  }
}

bool hasAnonymousBlocks(ServerLevel level) {
  // Release 7 has them from modification 2, and otherwise the level must be 9.8.3 or later. So
  // 9.7.2 says yes, 9.7.1 and 9.8.2 say no, and 9.8.3 says yes.
  if (level.release == 7 && level.modification >= 2) return true;
  return level >= ServerLevel{9, 8, 3};
}

// The cells that differ within their column.
bool levelHas(Capability which, const ServerFacts& server) {
  const ServerLevel level = server.level;
  switch (which) {
    case CompoundSql: return level >= ServerLevel{11, 50};
    case CatalogProcs:
    case CatalogViews: return level.release >= 2 && level.modification >= 6;
    case AnonBlockAsCall: return hasAnonymousBlocks(level);
    case ExtendedDescribe:
    case CodePageOverrides:
    case PrepareScrollableAtOnce: return server.isModernMidrange();
    // Asked in the HostV8 and HostV9 columns, where the ladder also puts version 10 hosts that run
    // in an earlier mode. The version tells these from real version 8 and 9 hosts.
    case Reserved1_200: return level.version > 9;
    case SetOptProfile:
    case SetLockTimeout:
    // Asked in the OpenV8 column only: 8.1 says no and 8.2 says yes, while later versions have
    // columns of their own.
    case Reopt: return level >= ServerLevel{8, 2};
    case ImplicitClose: return level.release > 7;
    case Reserved1_200000: return level >= ServerLevel{11, 11};
    case Reserved2_800:
    // MidrangeV5 and MidrangeV6 share a column, and this tells them apart.
    case Capability::ClientInfo: return server.type == MidrangeV6;
    default: return false;
  }
}

// Nothing: the bit stays as it is.
std::optional<bool> valueOf(Cell cell, Capability which, const ServerFacts& server) {
  switch (cell) {
    case Cell::Yes:
    case Cell::DefaultYes: return true;
    case Cell::No:
    case Cell::DefaultNo: return false;
    case Cell::Keep: break;
    case Cell::ByLevel: return levelHas(which, server);
    case Cell::IfScrollable: return server.scrollableCursors;
    case Cell::IfAtomicArrays: return server.atomicArrays;
    case Cell::IfLogged: return server.logged;
    case Cell::IfAdoNet: return server.adoNet;
    case Cell::UnlessAdoNet: return !server.adoNet;
    // Under static calls the bit is left as it was, not cleared. UnlessXa differs: it clears the
    // bit when the condition fails.
    case Cell::UnlessStaticCall: return server.useStaticCall ? std::nullopt : std::optional(true);
    case Cell::UnlessXa: return !server.underXa;
  }
  return std::nullopt;
}

int numberAt(std::string_view text, size_t position) {
  constexpr size_t width = 2;
  // substr throws for a start beyond the end, so the position is held to the size, and a text that
  // is too short gives no digits.
  const std::string_view digits = text.substr(std::min(position, text.size()), width);
  int number = 0;
  // On no digits number stays 0. Reading stops at the first character that isn't a digit, so "1x"
  // gives 1.
  std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // from_chars takes a minus sign, so "-5" would otherwise come out as -5.
  return std::max(number, 0);
}

}  // namespace

// The first three characters are skipped, then come two digits of version, two of release and one
// character of modification. "SQL11055" gives version 11, release 5 and modification 5. Where the
// text is too short, the version or release is 0.
ServerLevel levelOfProduct(std::string_view productId) {
  constexpr size_t versionAt = 3, releaseAt = 5, modificationAt = 7;
  constexpr int digitsAndLetters = 36;
  ServerLevel level{numberAt(productId, versionAt), numberAt(productId, releaseAt)};
  if (productId.size() > modificationAt) {
    const char* character = &productId[modificationAt];
    // The modification is a single character in base 36, so that 'A' can follow 9: "SQL1105A" has
    // modification 10. A character that is neither digit nor letter leaves the default.
    std::from_chars(character, character + 1, level.modification, digitsAndLetters);
  }
  return level;
}

// Gives nullopt when no signature matches. The level is a copy, so the changes made to it below
// don't reach the caller.
std::optional<ServerType> serverTypeOf(std::string_view signature, ServerLevel level) {
  const auto* row = std::ranges::find_if(
      cliServerSignature, [&](const Signature& known) { return known.matches(signature); });
  if (row == std::end(cliServerSignature)) return std::nullopt;

  // The release compares ahead of the modification, so a host at 10.1.0 would pass the rung at
  // 10.0.5 and count as HostV10. With the release at 0 its modification decides, and it is HostV8.
  if (row->family == Host) level.release = 0;
  // A negative version would lie below the rung at 0.0.0 and leave a server without the lowest
  // type of its family.
  level.version = std::max(level.version, 0);
  // The families without rungs, such as Derby and Velmoran, keep the family itself as their type.
  ServerType type = row->family;
  for (const Rung& rung : ladder) {
    // No early exit: the last rung reached must win. A host at 11.0.3 passes the rungs up to
    // 10.0.5 and then the one at 11.0.1, and ends as HostV7.
    if (rung.family == row->family && level >= rung.from) type = rung.type;
  }
  return type;
}

bool ServerFacts::isModernMidrange() const {
  // Any server outside the midrange family is refused, however high its level.
  return Flags(type).any(Midrange) && level >= ServerLevel{5, 3};
}

// Finds the server's column once, then reads that same position in each row.
void applyCapabilities(Capabilities& capabilities, const ServerFacts& server) {
  const auto* column = std::ranges::find_if(
      columns, [&](Flags<ServerType> types) { return types.has(server.type); });
  // A type that stands in no column changes nothing. The empty entries for the blanks hold no type
  // and so are never found.
  if (column == std::end(columns)) return;

  for (const MatrixRow& row : matrix) {
    if (chosenByKeyword(capabilities, row.capability)) continue;
    const auto cell = static_cast<Cell>(row.cells[column - std::begin(columns)]);
    if (auto value = valueOf(cell, row.capability, server)) {
      capabilities.assign(row.capability, *value);
    }
  }
}

namespace {

// The matrix's answers for the last few servers and keywords met: the walk of its rows depends on
// nothing else, and each connect to a server asks it again.
class AppliedCapabilities {
 public:
  // The latch is held during the walk of the matrix as well, so another thread can't meet a slot
  // that is marked known but has no answer yet.
  void apply(Capabilities& capabilities, const ServerFacts& server) {
    const std::lock_guard guard(latch_);
    for (const Applied& applied : applied_) {
      // The earlier words belong to the key because the result depends on them: keyword choices
      // are honoured and Keep cells leave the old bits. The same server with other keywords gets
      // its own slot.
      if (applied.known && applied.server == server && applied.before == capabilities.words()) {
        capabilities = applied.after;
        return;
      }
    }
    Applied& slot = applied_[next_];
    // Slots are refilled in turn, whether or not they were used lately: a fifth combination
    // replaces the first.
    next_ = (next_ + 1) % applied_.size();
    // The words have to be saved before the next statement changes them, or a later lookup would
    // compare with the result instead of the input.
    slot = {true, server, capabilities.words(), {}};
    applyCapabilities(capabilities, server);
    slot.after = capabilities;
  }

 private:
  struct Applied {
    // Tells an empty slot from a real one; without it, a default ServerFacts with no capability
    // set would match an unused slot.
    bool known = false;
    ServerFacts server{};
    Capabilities::Words before{};
    Capabilities after;
  };

  std::mutex latch_;
  std::array<Applied, 4> applied_{};
  size_t next_ = 0;
};

// Plain data, which needs no end.
constinit Lasting<AppliedCapabilities> appliedCapabilities;

}  // namespace

// Call it once the keywords have been put into capabilities: both their choices and the bits that
// a cell keeps are read from there.
void applyServerCapabilities(Capabilities& capabilities, const ServerFacts& server) {
  appliedCapabilities->apply(capabilities, server);
}

}  // namespace zn8
