// What preparation and execution keep in a statement and in its connection.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "blocks/convert_types.h"
#include "blocks/diag.h"
#include "blocks/input.h"
#include "blocks/input_buffer.h"
#include "blocks/input_lob.h"
#include "blocks/messages.h"
#include "blocks/proc_cache.h"
#include "blocks/section_state.h"
#include "platform/flags.h"
#include "platform/os/memory.h"
#include "zn8cli.h"

namespace zn8 {

struct ApiFunction;
struct CCB;
struct cliDbc;
struct cliStmt;

enum class cliStmtState : uint32_t {
  Allocated = 0x1,
  Prepared = 0x2,
  DefPrep = 0x4,  // the prepare waits to travel with the execute
  Executed = 0x8,
  ExecDirect = 0x10,
  Fetched = 0x20,
  ExtendedPrepare = 0x40,
  BufInsOnly = 0x200,
  BufInsQualified = 0x400,
  StmtMatched = 0x800,      // found in the capture file, and run statically
  ClosedByDriver = 0x1000,  // the application may still close the cursor that it saw open
};

enum class CursorFlag : uint32_t {
  Open = 0x1,
  ToleratedError = 0x40,
  EndOfData = 0x80,
};

// The application's description of a file that holds a LOB value; read when the statement runs.
struct cliFileRef {
  const uint8_t* name = nullptr;
  const int16_t* nameLength = nullptr;
  const uint32_t* options = nullptr;
  int16_t longestName = 0;
};

// Where a statement's sequence of values given at execution stands. `fNeedData` says that one is
// open.
enum class NeedData : uint32_t {
  Offered = 0x2,   // SQLParamData has named the parameter whose pieces come next
  Put = 0x4,       // a piece has been put for it
  Resuming = 0x8,  // every value is in, and the operation that waited for them runs
};

struct cliDataAtExecState {
  Flags<NeedData> flNeedData;
  size_t iCurrent = 0;  // the entry offered
  // In the order in which they are offered: row by row, and in a row by parameter number. The
  // entries are kept for the next execution, which reuses them.
  Vector<cliDataAtExecEntry> pEntries;
  size_t iCount = 0;  // entries in use
  // The sequence is the connection's (put data is streamed): no other statement of the
  // connection may run until it ends.
  bool fConnectionState = false;
  // Interleaved streaming: the entry that the request waits for, which takes its pieces in the
  // request's order, while pieces of later parameters of its set wait in their entries; and
  // whether the application has said that it gives no more pieces of that entry now.
  size_t iStreamed = 0;
  bool sStreamedLater = false;
  // Streamed put data whose LOB values go out as they come: the execution runs in the sender
  // from the first piece of the first of them, waiting in it for their pieces, and ends with
  // `iResult`.
  Owned<Coroutine> pSender;
  SQLRETURN iResult = SQL_SUCCESS;
  // SQLPutData failed, which ended the sequence: the calls that follow say so.
  bool fEndedByFailure = false;
};

// The host's load utility, which SQL_ATTR_ZN8ZLOAD_BEGIN starts on a statement: a utility
// statement runs through one procedure, while the data stream into another, whose messages the
// statement keeps at the end.
enum class LoadState : int32_t { None = 0, Data = 1, Ended = 2, Ending = 3 };

struct cliHostLoad {
  static constexpr size_t longestStatement = 32704;
  static constexpr size_t idLength = 16;

  String pszZloadStmt;                       // SQL_ATTR_ZN8ZLOAD_LOADSTMT; empty: none
  int32_t iZloadRecDelim = 0;                // SQL_ATTR_ZN8ZLOAD_RECDELIM, 0 to 3
  int32_t iZloadFileType = 0;                // SQL_ATTR_ZN8ZLOAD_FILETYPE, 1 to 3; 0: not set
  String pszZloadMsgFile;                    // SQL_ATTR_ZN8ZLOAD_MSGFILE; empty: none
  char szZloadUtilityId[idLength + 1] = {};  // SQL_ATTR_ZN8ZLOAD_UTILITYID; empty: one is made
  LoadState iZloadState = LoadState::None;
  cliStmt* pZloadUtilityStmt = nullptr;  // the internal statement that runs the utility statement
  String pszZloadMessages;               // of the load that ended, a line feed after each
  // The values that the two procedures are bound to, which stay put until they have run.
  char cZloadFileType = 0;
  char cZloadRecDelim = 0;
  SQLLEN iZloadFileTypeLen = 1;
  SQLLEN iZloadRecDelimInd = SQL_NULL_DATA;
  SQLLEN dataIndicator = SQL_DATA_AT_EXEC;
  char boundId[idLength + 1] = {};
  SQLLEN boundIdLength = 0;
  SQLLEN iZloadStmtLen = 0;
  SQLLEN restartLength = 2;
  SQLINTEGER iZloadUtilityRc = 0;  // the utility's return code
};

struct StmtExecution : StmtSections {
  static constexpr int64_t noRowCount = -2;
  static constexpr int64_t unknownCount = -1;

  cliHostLoad hostLoad;

  Flags<cliStmtState> flState = cliStmtState::Allocated;
  Flags<CursorFlag> flCursor;
  cliDbc* pRunDbc = nullptr;  // the set's connection that it runs on; null: its own connection's
  String pszSqlStmt;          // as sent
  // The code page of pszSqlStmt, pszOrigSqlStmt and the split statements (sqlTextPage); 0: the
  // application's 8-bit page.
  CodePage cpSqlText = 0;
  String pszCollection;  // of the statement's dynamic sections
  int16_t Section = 0;   // 0: none
  int16_t cParams = 0;   // parameters bound
  int64_t iRowCount = noRowCount;
  int64_t iResultSetSize = unknownCount;
  int64_t iRowCountEstimate = unknownCount;
  int32_t iCostEstimate = 0;
  int32_t iCallReturnValue = 0;  // of the latest CALL
  // Asked through SQL_DIAG_OVERRIDE_OUTPARAM_BUFF_SIZE, in bytes; 0: none asked. Output values come
  // whole with their reply, so nothing is bounded by it.
  uint32_t iOutParamBufferSize = 0;
  int32_t iNumProcParams = 0;      // of the procedure that a CALL names
  String pszProcName;              // sent with the CALL request; empty: not taken from the text yet
  uint16_t sResultSetSection = 0;  // the section under which a CALL request's result sets wait
  bool fDescFromCache = false;     // the parameter description came from the procedure cache
  bool fServerEndedUow = false;    // the server ended the unit of work with the CALL
  // Whether the unit of work of the driver's own CALL ended in its exchange after the last of its
  // rows, so that the close of its result set owes no commit. The end of the rows is looked for
  // at the close, once, when the reading has mostly reached it already: until then the call notes
  // its cursor and the number of the buffer that the cursor would receive next.
  enum class CallCommit : uint8_t { None, AfterRows, IfRowsEnded };
  CallCommit callCommit = CallCommit::None;
  const CCB* pCallCCB = nullptr;
  uint32_t iCallNextBuffer = 0;
  // A text of several statements runs its first as the statement; SQLMoreResults the others.
  int32_t iBatchIndex = 0;  // members not yet run, counting the current one
  bool fBatchIdle = true;   // no member is being run by SQLMoreResults
  // The parameter set, from 1, whose result the next open of a query reads; 0: the first.
  int64_t iParamSetPos = 0;
  bool fArrayInput =
      false;               // the parameter set has several rows, and the server takes them at once
  bool fNeedData = false;  // a request waits for data-at-execution values
  cliDataAtExecState dataAtExec;
  // MERGE and INSERT ... VALUES send their parameter sets in one execute where the server takes
  // several rows at once; the prepare has to announce it.
  bool fMultiRowInput = false;
  bool fPreparedMultiRow = false;  // the prepare that the server holds announced it
  // A multi-row execute's values are written parameter by parameter, each over every row; the
  // column-position array records where each parameter's values begin.
  bool fParamWiseInput = false;
  Vector<int32_t> columnPositions;
  // The converter of each entry of the input data descriptor, kept from one row to the next.
  Vector<KeptInputConverter> inputConverters;
  // Of each entry, whether its value is an input of a scalar type that needs none of the checks
  // that hold for all the rows of an execute, and how each row reaches it; decided at the
  // execute's first row, and for a single row kept while the bindings' descriptors are at the
  // generations it was decided at.
  Vector<PlainInput> plainInputs;
  uint64_t plainInputsApd = 0, plainInputsIpd = 0;

  Map<uint16_t, cliFileRef> pFileRefs;  // by parameter number

  // Set by another thread while a call of the statement runs: a cancel, which the call completes
  // when it ends, and the query time-out's, which leaves the call's failure as it stands.
  std::atomic<bool> fCancelPending = false;
  std::atomic<bool> fTimedOut = false;

  bool isCursorOpen() const { return flCursor.has(CursorFlag::Open); }

  // Preparing and executing
  String pszOrigSqlStmt;            // the text as the application gave it
  bool fDirectExec = false;         // runs as an execute immediate, with no prepare of its own
  bool fCursorRefResolved = false;  // the name after WHERE CURRENT OF has been rewritten
  bool fOwnCall = false;            // a CALL of the driver's own, as a catalog function runs
  int32_t iCursorNamePos = -1;      // of that name in the text; -1: none
  int32_t iParamsExpected = 0;      // parameters that must be bound before an execution
  bool fRetryAllowed = true;        // a failure may be followed by a re-prepare
  bool fPostponed = false;          // work of the statement waits to be done
  bool fExecuted = false;           // an execution has completed
  bool fOptionChanged = false;      // an attribute was changed: the next success says 01S02
  String pszProgramIdText;          // ProgramId: marks the statement's work at the server
  bool fOwnProgramId = false;       // the statement's own SQL_ATTR_INFO_PROGRAMID gives it
  bool fOptionChangeReported = false;
};

enum class AsyncState : uint32_t {
  Idle = 0x1,
  Posted = 0x2,
  Parked = 0x4,
  Done = 0x8,
  Stop = 0x10
};

// What the column-wise buffers of a chain are doing.
enum class ChainState : uint32_t {
  Copying = 0x1,      // a row is copied into the buffers
  Sending = 0x2,      // the buffered rows are sent
  RunningAlone = 0x4  // a row that can't be buffered runs by itself
};

// The driver's own buffers of a chain's single rows, one column per parameter, sent together as
// one array execution.
struct cliColumnBuffer {
  int32_t elementSize = 0;
  Vector<uint8_t> data;         // capacity * elementSize bytes
  Vector<SQLLEN> octetLengths;  // the bytes of each value, as copied
  Vector<SQLLEN> indicators;
};

struct cliColumnBuffers {
  Vector<cliColumnBuffer> pColumnBuffers;  // column k for APD record k + 1
  Vector<SQLUSMALLINT> pRowStatus;         // of the last array execution, one entry a row
  Vector<int32_t> members;                 // each buffered row's place in the chain, from 1
  int32_t iBufferRowCap = 0;
  int32_t iBufferedRows = 0;
  uint64_t iBufferedBytes = 0;  // the request that the buffered rows make, at most
};

// Executions that an application's chain collects before it sends them.
inline constexpr int32_t defaultChainInterval = 1000;
inline constexpr int32_t longestChainInterval = 32000;

// The statement call that runs on a connection, on the application's thread or on the listener.
// A cancel or the query time-out watchdog on another thread reaches it under the connection's
// second latch, without the connection's own latch. The call's thread publishes it without a
// latch: it fills the record, then stores `hStmt`; at its end it clears `hStmt` and waits on the
// second latch only when a reader is inside, so that no reader acts on a call that has ended.
// What a reader leaves for the call is read only after that.
// The statement call that another thread may reach (SQLCancel, the query time-out watchdog): the
// statement while its call runs, with the marks of a reader (RunningCallReader) in its low bits.
struct cliRunningCall {
  static constexpr uintptr_t readMark = 0x1;     // a reader looks at the call
  static constexpr uintptr_t reachedMark = 0x2;  // a reader cancelled the call, or failed to
  static constexpr uintptr_t marks = readMark | reachedMark;

  std::atomic<uintptr_t> call = 0;  // the cliStmt*, marked; 0: none
  uint64_t sequence = 0;      // counts the timed calls; the watchdog cancels only the one it timed
  uint32_t queryTimeout = 0;  // seconds, while a timed call runs; 0 otherwise
  std::chrono::steady_clock::time_point started;
  // A cancel's failure, written by the reader for the call to post on its statement as it ends.
  Msg refusal = Msg::None;
};

struct cliDescriptor;

// A worker that owns copies of its call's arguments, which the connection's listener thread may run
// after the first call has returned SQL_STILL_EXECUTING (api/frame.h).
using KeptWorker = std::function<SQLRETURN(cliStmt&)>;

// The connection's side of the hand-over. The application's thread posts under the connection's
// latch; the listener holds none, and the two meet only under `latch`.
struct cliAsyncCall {
  std::mutex latch;  // guards the rest but `thread`
  std::condition_variable posted;
  std::condition_variable done;
  KeptWorker worker;
  cliStmt* stmt = nullptr;
  cliDiagArea* diag = nullptr;
  bool waiting = false;    // a call is posted that the listener has not taken
  bool started = false;    // the listener runs the call's worker
  bool cancelled = false;  // a cancel came before the worker started, which then never does
  bool finished = false;   // the call has ended, and `result` waits for its poll
  bool stopping = false;
  SQLRETURN result = SQL_SUCCESS;
  // Records owed to the call's area by calls refused meanwhile on the application's thread: the
  // area is the listener's until the call has ended, and its poll hands them on.
  cliDiagArea owedMeanwhile;
  std::thread thread;
};

struct DbcExecution : DbcSections {
  cliRunningCall running;
  // Written by the application's thread under the connection's latch; the listener has its own.
  Flags<AsyncState> asyncFlags;
  Owned<cliAsyncCall> pAsyncCall;  // from the first asynchronous call on
  cliStmt* pAsyncStmt = nullptr;
  const ApiFunction* pAsyncFunction = nullptr;
  const cliDescriptor* pAsyncDesc = nullptr;  // the descriptor of a posted descriptor call

  cliStmt* pChainStmt = nullptr;  // holds a chain of executions open
  // Column-wise multi-row input of the open chain: in use, and to be set up at the next execute.
  bool fColumnWiseMRI = false;
  bool fColumnWiseMRIRequested = false;
  Flags<ChainState> flChainState;
  int32_t iChainCountdown = defaultChainInterval;  // executions before the chain is sent
  cliColumnBuffers columnBuffers;
  bool fMergeRetry = false;             // the chain's MERGE sends its duplicate-key rows again
  bool fChainToggledAtomicity = false;  // the chain runs its statement's arrays otherwise
  bool fChainKeptRowNumbers = false;    // the statement's records carried row numbers before
  cliProcCache procCache;
  bool fSeamlessFailoverOccurred = false;
  bool fNeedData = false;  // stands for every statement's while put data is streamed
  // An execute switched the streaming of put data on or off for itself; the next one undoes it.
  bool fSaveStreamOn = false;
  bool fSaveStreamOff = false;
  bool fRetrying = false;  // a failed execution is being repaired: prepares describe parameters

  bool isAsyncCallRunning() const {
    return asyncFlags.any({AsyncState::Posted, AsyncState::Parked, AsyncState::Done});
  }
};

}  // namespace zn8
