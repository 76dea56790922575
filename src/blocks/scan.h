// What scanning a statement's text leaves in the statement.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "platform/drda/data_descriptor.h"
#include "platform/os/memory.h"

namespace zn8 {

enum class StmtType : int16_t {
  Undefined = 0,
  AlterTable = 1,
  Commit = 2,
  Connect = 3,
  CreateIndex = 5,
  CreateTable = 6,
  CreateView = 7,
  DeleteSearched = 8,
  DeletePositioned = 9,
  DropPackage = 10,
  DropIndex = 11,
  DropTable = 12,
  DropView = 13,
  Grant = 14,
  Insert = 15,
  Revoke = 16,
  Rollback = 17,
  Select = 18,
  UpdateSearched = 19,
  UpdatePositioned = 20,
  ClientResultSet = 21,
  FreeLocator = 22,
  Call = 24,
  BeginCompoundNotAtomic = 25,
  BeginCompoundAtomic = 26,
  EndCompoundCommit = 27,
  EndCompound = 28,
  SelectForUpdate = 29,
  With = 30,
  SelectForFetch = 31,
  Values = 32,
  CreateTableIn = 33,
  CreateTrigger = 34,
  Explain = 35,
  ValuesInto = 36,
  BeginCompoundAtomicStop = 37,
  BeginCompoundNotAtomicStop = 38,
  SelectOptimizeForNrows = 39,
  SelectInto = 40,
  CreateProcedure = 41,
  CreateFunction = 42,
  FetchInto = 43,
  FetchUsing = 44,
  InsertValues = 45,
  SetCurrentQueryOpt = 46,
  SelectFetchFirst = 47,  // the clause patterns give these two, and InsertFullselect
  SelectFetchFirstOne = 48,
  SelectForUpdateOptimize = 47,  // earlier names of the two
  SelectForFetchOptimize = 48,
  SetSchema = 49,
  SetSqlid = 50,
  RollbackToSavepoint = 51,
  Savepoint = 52,
  CreateMethod = 53,
  BeginAtomic = 54,
  Merge = 56,
  InsertFullselect = 57,
  InsertSelect = 57,
  InsertOther = 57,
  SetPackagePath = 58,
  Xquery = 59,
  SetDecfloatRounding = 60,
  SetImplicitXmlparse = 61,
  Set = 62,
  AlterProcedure = 63,
  CloseDatabase = 64,
  CreateDatabase = 65,
  DropDatabase = 66,
  Database = 67,
  SelectIntoTemp = 68,
  AlterModule = 69,
  DeclareBegin = 70,
  CreatePackage = 71,
  AnonymousBlock = 72,
  CommentOn = 73,
  LabelOn = 74,
  DeclareGlobalTemp = 75,
  SetPath = 76,
  CreateTablespace = 77,
  AlterFunction = 78,
};

// Under MultiConnect, the statements that open a cursor and change nothing: they run on a shared
// set's query connection, whose unit of work is not the application's.
constexpr bool isSharedQuery(StmtType subType) {
  return subType == StmtType::Select || subType == StmtType::Values || subType == StmtType::With;
}

// What a SET statement gives the connection's special registers, applied once it has run.
struct ScannedRegisters {
  std::optional<String> schema;  // SET SCHEMA, SET CURRENT SQLID
  std::optional<String> packagePath;
  std::optional<String> functionPath;
  std::optional<String> implicitXmlParse;
  bool roundingModeGiven = false;
};

// A literal of the statement's text that travels as a parameter value in place of a marker.
struct ScannedLiteral {
  int32_t marker = 0;    // its number, from 1
  int16_t cType = 0;     // CLI_CTYPE_INDEX: 1 char, 2 binary, 3 wide, 4 double-byte
  uint16_t sqlType = 0;  // SqlddType, the nullable form
  int32_t length = 0;    // as described: characters, bytes or precision
  int16_t scale = 0;
  bool isNull = false;
  String value;  // the bytes that are sent
};

// The markers that a scan found, and the values of the literals that it turned into markers.
struct cliScanInfo {
  int32_t markerCount = 0;
  int32_t literalCount = 0;
  Vector<uint32_t> literalBitmap;  // bit k - 1 of the words: marker k carries a literal's value
  std::deque<ScannedLiteral, Allocator<ScannedLiteral>> literals;  // never move once recorded
  bool valuesStored = false;
  // A CALL by name with literal arguments: the description of every argument, where the
  // statement's own description holds only its markers.
  std::shared_ptr<dataDescriptor> pArgumentsDD;

  bool isLiteral(int32_t marker) const {
    const size_t word = wordOf(marker);
    return word < literalBitmap.size() && (literalBitmap[word] & bitOf(marker)) != 0;
  }
  void markLiteral(int32_t marker) {
    const size_t word = wordOf(marker);
    if (literalBitmap.size() <= word) literalBitmap.resize(word + 1);
    literalBitmap[word] |= bitOf(marker);
  }
  void reset() { *this = {}; }

 private:
  static constexpr size_t markersPerWord = 32;
  static size_t wordOf(int32_t marker) { return static_cast<size_t>(marker - 1) / markersPerWord; }
  static uint32_t bitOf(int32_t marker) {
    return 1u << (static_cast<size_t>(marker - 1) % markersPerWord);
  }
};

// What the argument list of a CALL of WLM_SET_CLIENT_INFO gives the monitor.
struct ClientInfoArguments {
  // The client user, workstation, application and accounting string, and on all but host
  // servers a fifth argument, whose value the monitor doesn't keep.
  static constexpr int32_t valueArguments = 4;
  static constexpr int32_t mostArguments = valueArguments + 1;
  static constexpr int32_t noMarker = -1;

  struct Value {
    int32_t position = 0;  // 1 client user, 2 workstation, 3 application, 4 accounting string
    String text;
    bool isNull = false;
  };
  Vector<Value> values;
  std::array<int32_t, mostArguments> markerPositions{noMarker, noMarker, noMarker, noMarker,
                                                     noMarker};  // of the markers, in order
  bool captureFailed = false;  // the list doesn't have the expected form
};

// The procedures that a CALL may name with handling of their own.
enum class SpecialCall : uint8_t {
  None = 0,
  InstallJar = 1,
  ReplaceJar = 2,
  UpdateJarInfo = 3,
  RemoveJar = 4,
  RecoverJar = 5,
};

// One statement of a text that semicolons split into several.
struct cliSplitStmt {
  String text;
  int32_t markers = 0;
};

struct StmtScan {
  StmtType sStmtType = StmtType::Undefined;
  StmtType sStmtSubType = StmtType::Undefined;
  int32_t iNumParams = 0;                        // parameter markers
  bool fCallAsExecute = false;                   // a CALL runs as a prepared statement
  std::optional<int32_t> iScannedRegisterValue;  // what a SET of a register gives it
  bool fReturnMarker = false;                    // a CALL has a marker for its return value
  bool fRowStatement = false;                    // its end-of-data record names row 1
  bool fQuery = false;                           // a query or a data change
  Vector<cliSplitStmt> splitStmts;               // each statement of a split text, in order
  // Clauses that the scanner added, so that a later scan can replace or remove them.
  bool fRowLimitAdded = false;   // FETCH FIRST n ROWS ONLY, or FIRST n
  bool fOptimizeAdded = false;   // OPTIMIZE FOR n ROWS, or {+ FIRST_ROWS }
  bool fUpdateAdded = false;     // FOR UPDATE
  int32_t iUpdateClauseAt = -1;  // where the added FOR UPDATE begins; -1: none
  bool fForUpdate = false;       // the statement asks for an updatable cursor
  ScannedRegisters scannedRegisters;
  SpecialCall specialCall = SpecialCall::None;
  int32_t iProcNameAt = -1;  // the procedure that a CALL names, in the text sent
  int32_t iProcNameLength = 0;
  bool fClientInfoCall = false;        // a CALL of WLM_SET_CLIENT_INFO
  ClientInfoArguments clientInfoArgs;  // read while a monitor watches the connection
  bool fCallDescribe = false;          // a CALL is described by the server with the name as written
  bool fLiteralArgs = false;           // a described CALL has arguments other than markers
  bool fLiteralsReplaced = false;      // literal substitution rewrote the text
  // A CALL with literal arguments that was not scanned as an escape clause, which records them:
  // a CALL by name scans it so first.
  bool fRescanCall = false;
  cliScanInfo scanInfo;
  // The result's columns with the base names and updatable flags that the query's own text gives
  // them (scan/query.h); replaced by each analysis that succeeds.
  std::shared_ptr<dataDescriptor> analysedDescriptor;
};

}  // namespace zn8
