// The blocks that handles name. Each is put together from the state of the folders that own it.
#pragma once

#include <zn8cli.h>

#include <array>
#include <atomic>
#include <optional>

#include "blocks/attr.h"
#include "blocks/capture.h"
#include "blocks/catalog.h"
#include "blocks/config.h"
#include "blocks/conn.h"
#include "blocks/convert.h"
#include "blocks/csm.h"
#include "blocks/descr.h"
#include "blocks/diag.h"
#include "blocks/exec.h"
#include "blocks/fetch.h"
#include "blocks/monitor.h"
#include "blocks/oledb.h"
#include "blocks/process.h"
#include "blocks/request.h"
#include "blocks/scan.h"
#include "platform/log/log.h"
#include "platform/nls/nls.h"
#include "platform/sqlca.h"

namespace zn8 {

struct zn8UCinterface;
struct cliCapCtl;

// Handles are small integers carried in pointers. The upper half of a statement's or a descriptor's
// is its connection's number.
using HandleValue = uint32_t;
inline SQLHANDLE toHandle(HandleValue value) {
  return reinterpret_cast<SQLHANDLE>(uintptr_t{value});
}
inline HandleValue valueOf(SQLHANDLE handle) {
  return static_cast<HandleValue>(reinterpret_cast<uintptr_t>(handle));
}

// A statement's or an explicit descriptor's handle holds its connection's number above its slot.
inline constexpr int connectionShift = 16;
constexpr HandleValue statementHandle(HandleValue connection, HandleValue slot) {
  return connection << connectionShift | slot;
}
constexpr HandleValue slotOf(HandleValue statement) { return static_cast<uint16_t>(statement); }
constexpr HandleValue connectionOf(HandleValue statement) { return statement >> connectionShift; }

// An implicit descriptor's handle is its statement's with the top bit set and the kind in two bits
// of the slot, which is why a connection has fewer than 16,384 statements.
inline constexpr HandleValue implicitDescriptorBit = 0x80000000;

constexpr bool failed(SQLRETURN rc) { return rc < SQL_SUCCESS; }

// The outcome of two steps: an error outweighs a warning, and a warning success.
constexpr SQLRETURN worse(SQLRETURN first, SQLRETURN second) {
  return failed(first) || second == SQL_SUCCESS ? first : second;
}

// The frame's fast lane (api/frame.h) is granted against two counts of the calls that took the
// general lane: the connection's, and the process's of the calls on environments and of the calls
// that name no handle, which may change any connection. The process's is the upper half of the
// word of call conditions, so that a call reads it with them; its lowest bit stays clear, for a
// grant that was never given to name.
inline constexpr uint64_t processGeneralCall = uint64_t{1} << 33;
inline void countProcessGeneralCall() {
  callConditions.fetch_add(processGeneralCall, std::memory_order_relaxed);
}

// A statement's grant of the fast lane: for each function that the lane serves (by the place of
// its bit in ApiFunction::lane), the counts that it was given at, the process's in the upper half
// and the connection's in the lower; `never`, which no count is, where it was not given. A call of
// the connection that takes the general lane moves its count on and so ends every grant of its
// statements.
struct cliLaneGrant {
  static constexpr int functions = 3;
  static constexpr uint64_t never = uint64_t{1} << 32;
  std::array<uint64_t, functions> generalCalls = {never, never, never};
};

enum class AppType : int16_t { Cli = 1, OleDb = 2, Jdbc = 3, AdoNet = 4 };

struct cliEnv {
  cliEnv();
  cliEnv(const cliEnv&) = delete;

  HandleValue hEnv = 0;  // of several handles that share the block, the first
  bool fInitFailed = false;
  cliDiagArea diag;

  Vector<cliDbc*> dbcList;        // guarded by `connListLatch`, as is the next
  uint32_t cOpenConnections = 0;  // what SQL_ATTR_MAXCONN limits

  CodePage cpApp = 0;
  String szReportDriverOdbcVer;
  bool fIniOverwrite = false;

  // SQLDataSources: the names of the enumeration under way, and how many have been returned.
  Vector<String> dataSources;
  size_t iNextDataSource = 0;

  // The client information that new connections start with.
  Flags<ClientInfo> fInfoSet;
  String pszInfoUserId;
  String pszInfoWrkstnName;
  String pszInfoApplName;
  String pszInfoAcctStr;
  String pszInfoCrrTkn;
  bool fWrkstnFromHost = false;

  Flags<DescribeBehavior> fSqldaFlags;  // SQL_ATTR_USE_LIGHT_INPUT_SQLDA and _OUTPUT_SQLDA
  uint32_t iMaxConn = 0;
  uint32_t iInternalSetting = 0;  // internal diagnostic item 7 sets it, for the driver's own use
  int16_t sConnectType = 1;
  int16_t sSyncPoint = 1;
  AppType sAppType = AppType::Cli;
  bool fOutputNts = true;
  bool fOdbc3 = false;
  bool fOdbc380 = false;
  bool fForceConvOnClient = false;
  bool fLittleEndianUnicode = true;
  bool fEnableVmnEnv = false;                    // SQL_ATTR_ENABLE_VMNENV
  std::atomic<bool> fCscOff = false;             // a monitor call switched monitoring off here
  std::atomic<bool> fConnectTypeLocked = false;  // open connections fix the type and sync point
  int16_t sDateFmt = 0;                          // these five: what new connections start with
  int16_t sTimeFmt = 0;
  int16_t sDateSep = 0;
  int16_t sTimeSep = 0;
  int16_t sDecimalSep = 0;
  std::optional<String> pszUserRegistryName;
  std::shared_ptr<cliSectionTables> pSectionTables;  // when its connections share them
  cliConnSets connSets;  // under MultiConnect; they go with the environment
};

enum class ConnState : uint32_t {
  Allocated = 1,
  Connected = 2,
  Lost = 4,  // the session with the server is gone
};

struct cliDbc : DbcConfig,
                DbcServer,
                DbcSession,
                DbcDiagnostics,
                DbcExecution,
                DbcDescriptors,
                DbcConversion,
                DbcRequests,
                DbcFetch,
                DbcMonitor,
                DbcCatalog {
  cliDbc(cliEnv& env, HandleValue handle);
  cliDbc(const cliDbc&) = delete;
  ~cliDbc();

  const HandleValue hDbc;
  cliEnv* const pEnvInfo;
  ConnState connState = ConnState::Allocated;
  bool fBrowsePending = false;  // SQLBrowseConnect has asked for more
  // Of its calls that took the frame's general lane (cliLaneGrant). Counted under the connection's
  // latch; read by its listener too, which runs an asynchronous call while the application's polls
  // count, so the word is atomic (plain loads and stores on the fast lane).
  std::atomic<uint32_t> iGeneralCalls = 0;
  uint32_t ownerProcess = 0;  // kept only under CheckForFork
  cliDiagArea diag;
  sqlca sqlcaConn = emptySqlca();
  Owned<zn8UCinterface> pConHandle;    // the protocol layer's side; null until a connect
  Owned<cliCoConnInfo> pCoInfo;        // client optimization; null while it is not in use
  std::shared_ptr<cliCapCtl> pCapCtl;  // StaticMode's capture data, from connect to disconnect

  cliConnectOptions options;
  cliConnectOptions savedOptions;
  std::optional<cliConnectOptions> snapshotOptions;

  CodePage cpLocalChar;  // of the application's 8-bit strings
  CodePage cpLocalGraphic = 0;
  CodePage cpUnicode;     // of its UTF-16 strings
  CodePage cpServer = 0;  // 0 until a connect
  bool fUnicodeApp = false;
  bool fUnicodeClient = false;
  char cDecimalSeparator = '.';  // the client's

  Vector<Bytes> bindOptionBlocks;  // handed out by CLI_utlGetBindFiles

  // Last, so that statements go while the rest of the connection still stands.
  HandleValue cachedStmt = 0;        // the dropped handle that the next statement takes
  Vector<Owned<cliStmt>> stmtSlots;  // null where free
  Vector<Owned<cliStmt>> internalStmts;

  bool isConnected() const { return connState == ConnState::Connected; }
};

// The counts that a grant of the fast lane is given against (cliLaneGrant), as one word: what any
// change that the general lane may make to the connection's statements moves on.
// Moves the connection's count of general calls on; its caller holds the connection's latch.
inline void countGeneralCall(cliDbc& dbc) {
  dbc.iGeneralCalls.store(dbc.iGeneralCalls.load(std::memory_order_relaxed) + 1,
                          std::memory_order_relaxed);
}
// The same where the word of call conditions was read as `conditions`.
inline uint64_t generalCallsOf(const cliDbc& dbc, uint64_t conditions) {
  return (conditions & ~callConditionBits) | dbc.iGeneralCalls.load(std::memory_order_relaxed);
}
inline uint64_t generalCallsOf(const cliDbc& dbc) {
  return generalCallsOf(dbc, callConditions.load(std::memory_order_relaxed));
}
// The same where the word of call conditions was read as `conditions`, and none of them holds.
inline uint64_t plainGeneralCallsOf(const cliDbc& dbc, uint64_t conditions) {
  return conditions | dbc.iGeneralCalls.load(std::memory_order_relaxed);
}

struct cliStmt : StmtCatalog,  // first, so that the rows outlive the cursor over them
                 StmtExecution,
                 StmtScan,
                 StmtDescriptors,
                 StmtCursor,
                 StmtRequests,
                 StmtFetch,
                 StmtMonitor,
                 StmtCapture,
                 StmtOleDbBindings {
  cliStmt(cliDbc& dbc, HandleValue handle);
  cliStmt(const cliStmt&) = delete;
  ~cliStmt();

  const HandleValue hStmt;  // 0 for the driver's own statements
  cliDbc* const pDbcInfo;
  cliDiagArea diag;
  cliStmtOptions stmtOptions;
  cliLaneGrant laneGrant;
  // The copies of SQL_C_PTR values that its fetches and executes made.
  PointerScratch pointerScratch;

  bool isInternal() const { return hStmt == 0; }
};

// The code page of the statement's text as it was prepared.
inline CodePage sqlTextPage(const cliStmt& stmt) {
  return stmt.cpSqlText != 0 ? stmt.cpSqlText : stmt.pDbcInfo->cpLocalChar;
}

// Whether a closing cursor leaves anything for SQLGetData's release (CLI_getdataRelease) to let go
// of: its reading states and choices, rows changed through it, the positioned statements' context
// and the LOB columns counted. Most cursors are read by bound columns alone and leave none.
inline bool leavesReadingState(const cliStmt& stmt) {
  return stmt.pGetDataState || !stmt.getDataStates.empty() || !stmt.getDataChoices.empty() ||
         !stmt.changedRows.empty() || stmt.pLobColumnsCountedFor || stmt.analysedDescriptor ||
         stmt.positioned.operatedOn;
}

// How a statement is closed, reset or released (exec's CLI_allocFreeStmt): SQLFreeStmt's options,
// and two of the driver's own.
enum class FreeStmt : int16_t {
  Close = SQL_CLOSE,
  Drop = SQL_DROP,
  Unbind = SQL_UNBIND,
  ResetParams = SQL_RESET_PARAMS,
  DropLocally = -42,  // these two send nothing to the server
  CloseLocally = -43,
};

}  // namespace zn8
