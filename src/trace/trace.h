// The CLI trace: a readable record of the application's calls.
#pragma once

#include <array>
#include <atomic>
#include <optional>
#include <span>
#include <string_view>

#include "blocks/functions.h"
#include "blocks/secret.h"
#include "blocks/text.h"
#include "platform/function_ref.h"
#include "platform/log/log.h"

namespace zn8 {

enum class CLI_CTYPE_INDEX : int16_t;
struct cliDescriptor;
struct cliStmt;
struct dataDescriptor;
struct TraceSettings;

// The tables that name constants.
enum class ConstKind {
  FreeStmtOption = 1,
  DriverCompletion,
  CType,
  SqlType,
  HandleType,
  Concurrency,
  FetchOrientation,
  RowStatus,
  SetPosOperation,
  LockType,
  ParamType,
  CompletionType,
  Attribute,
  FetchDirection,
  ApiId,
  IndexType,
  StatisticsAccuracy,
  SpecialColumnType,
  Scope,
  Nullable,
  InfoType,
  DescField,
  DiagField,
  CliStmtType,
  CTypeIndex,
  ParamStatus,
  ReturnCode,
  ApiFunction,
  ApiProbe,
  OciReturnCode,
  Affinity,
};

struct ConstName {
  std::string_view name;
  int32_t value;
};

std::span<const ConstName> CLI_utlGetConstTable(ConstKind kind);
// The name of a constant; empty when it has none.
std::string_view CLI_utlGetConstName(ConstKind kind, int64_t value);
// The constant of exactly that name; 0 when there is none.
int32_t CLI_utlGetConstValue(ConstKind kind, std::string_view name);

// A value in the application's memory, shown in the form of its C type.
struct TraceValue {
  CLI_CTYPE_INDEX type;
  const void* data;
  SQLLEN length = SQL_NTS;        // in bytes, or SQL_NULL_DATA
  SQLLEN bufferLength = SQL_NTS;  // SQL_NTS: no limit
  bool alsoHex = false;           // a text is followed by its bytes
};

// An export lists its arguments on this, once. The list is walked at entry, where inputs show their
// values and outputs their addresses, and again at exit, where the outputs of a call that succeeded
// show their values. Null pointers are fine everywhere.
class TraceArgs {
 public:
  enum class Phase { Entry, Success, Failure };

  TraceArgs(Phase phase, String& list, const TraceSettings& settings)
      : phase_(phase), list_(list), settings_(settings) {}
  Phase phase() const { return phase_; }

  TraceArgs& handle(const char* name, SQLHANDLE value);
  TraceArgs& integer(const char* name, int64_t value);
  TraceArgs& symbol(const char* name, ConstKind kind, int64_t value);
  TraceArgs& pointer(const char* name, const void* address);
  TraceArgs& value(const char* name, const TraceValue& data);
  TraceArgs& text(const char* name, AppText value);
  TraceArgs& text(const char* name, std::string_view value);
  // A secret, and its length where that tells nothing of it (SQL_NTS, SQL_NULL_DATA).
  TraceArgs& password(const char* name, const char* lengthName, AppText value);
  // A text of keyword=value pairs and its length. The values of the keywords that name a secret,
  // and of those that `known` doesn't know, are masked; where one was, so is the length, which
  // would tell how long it was.
  TraceArgs& connectionString(const char* name, const char* lengthName, AppText value,
                              KnownKeyword known);

  TraceArgs& outHandle(const char* name, const SQLHANDLE* value);
  TraceArgs& outInteger(const char* name, OutText::LengthPtr value);
  TraceArgs& outSymbol(const char* name, ConstKind kind, const SQLSMALLINT* value);
  TraceArgs& outValue(const char* name, const TraceValue& value);
  TraceArgs& outText(const char* name, const OutText& value);
  // The same of a text that the call writes, with its buffer's capacity.
  TraceArgs& outConnectionString(const char* name, const char* capacityName, const char* lengthName,
                                 const OutText& value, KnownKeyword known);

 private:
  TraceArgs& item(const char* name, std::string_view value);
  TraceArgs& input(const char* name, FunctionRef<String()> format);
  TraceArgs& output(const char* name, const void* address, FunctionRef<String()> format);

  Phase phase_;
  String& list_;
  const TraceSettings& settings_;
};

using TraceArguments = FunctionRef<void(TraceArgs&)>;

inline bool isTracing() { return callsAre(CallCondition::Traced); }
inline void traceCalls(bool on) { setCallCondition(CallCondition::Traced, on); }
// TraceStmtOnly: the trace is open, but calls are left out of it.
inline constinit std::atomic<bool> cliTraceStmtOnly = false;
inline bool isTracingStatementsOnly() { return cliTraceStmtOnly.load(std::memory_order_relaxed); }

// ---- Writing ----

// The byte order of the UTF-16 strings of the call in progress on this thread, which its handle
// sets; calls that name no handle use little-endian order.
CodePage traceWideCodePage() noexcept;
class TraceWideCodePage {
 public:
  explicit TraceWideCodePage(CodePage page) noexcept;
  ~TraceWideCodePage();
  TraceWideCodePage(const TraceWideCodePage&) = delete;

 private:
  CodePage before_;
};

// The lines around a call. The frame writes them, and only while isTracing().
void traceCallEntry(const ApiFunction& api, TraceArguments arguments) noexcept;
void traceCallRefused(const ApiFunction& api) noexcept;  // in place of the entry
void traceCallExit(const ApiFunction& api, TraceArguments arguments, SQLRETURN rc) noexcept;

// Remarks of the driver's own, laid out as a call, for this trace and the product trace. These and
// the dumps do nothing while both are off; a block `evenForStatementsOnly` is also written while
// TraceStmtOnly leaves the calls out.
void traceBlock(std::string_view name, TraceArguments fields,
                bool evenForStatementsOnly = false) noexcept;
inline void traceItems(TraceArguments items) noexcept { traceBlock("", items); }
void traceNote(const char* name, int64_t value) noexcept;
void traceNote(const char* name, std::string_view text) noexcept;
// Whether a note would be written anywhere, for a note whose text costs more than the test.
inline bool notesAreTraced() noexcept { return isProbing() || isTracing(); }

// Unless forced, these three wait for TraceSqlca, TraceSqldd and TraceDescriptors.
void CLI_utlTraceSqlca(const sqlca& ca, bool force = false) noexcept;
void CLI_utlTraceSqldd(const char* name, const dataDescriptor* dd, bool force = false) noexcept;
void CLI_utlTraceStmtDescriptors(const cliStmt& stmt) noexcept;
// What a failed output conversion was doing, as its dump shows it. Counts are from 0.
struct OutputConversionState {
  int32_t iConvFunction = 0;  // the family of the converter
  int32_t iConv = 0;          // the conversion code of its cell
  int64_t iCol = 0, iRow = 0;
  const void* pSourceBuff = nullptr;      // where the value began in the reply
  const void* pTargetBuff = nullptr;      // the application's buffer
  std::span<const uint8_t> sourceBuffer;  // the reply's window that was being read
  int64_t iSourceBytesLeft = 0;           // of that window, after the value
  int64_t iTargetBuffSize = 0, iTargetBytesWritten = 0;
  uint32_t rc = 0;  // the internal return code of the failure
  const dataDescriptor* pSqldd = nullptr;
};

// What a failed input conversion was doing.
struct InputConversionState {
  int32_t iConvFunction = 0, iConv = 0;
  int64_t iPar = 0;  // from 1, as the application numbers it
  int64_t iRow = 0;
  const void* pSourceBuff = nullptr;          // the application's value
  const uint8_t* pTargetBuff = nullptr;       // the request's write position
  const uint8_t* pTargetBuffStart = nullptr;  // where this value's data began
  int64_t iTargetBytesLeft = 0;
  int64_t iSourceByteLength = 0;
  uint32_t rc = 0;
  const dataDescriptor* pSqldd = nullptr;
};

// The state of a failed conversion, then its data descriptor whatever TraceSqldd says. The output
// dump is written while the trace is on, the input dump also under TraceStmtOnly.
void CLI_utlTraceBoConvFailure(const OutputConversionState& state) noexcept;
void CLI_utlTraceBiConvFailure(const InputConversionState& state) noexcept;

// A descriptor's header and records, in the product trace only.
void CLI_descrTrace(const cliDescriptor& desc) noexcept;

// The statements of a connection, for a trace that begins while it is open.
void CLI_utlTraceConnStmts(const cliDbc& dbc);

// Under TraceComm, has the connection's traffic shown.
void CLI_utlTraceEnableComm(cliDbc& dbc) noexcept;

// For a record just posted: TraceErrImmediate, and the flush that TraceFlushOnError asks for.
bool tracesErrorsImmediately() noexcept;
void traceFlushOnError() noexcept;
// Under TraceTransactTime: how long the unit of work that ends now has taken.
void traceTransactionTime() noexcept;

// ---- Switching on and off; all under the process-wide latch ----

// The keywords that the trace reads from [COMMON] of zn8cli.ini.
inline constexpr std::string_view traceKeywords[] = {
    "Trace",        "TraceFileName",     "TracePathName",
    "TraceFlush",   "TraceErrImmediate", "TraceComm",
    "TraceSqlca",   "TraceSqldd",        "TraceDescriptors",
    "TraceLocks",   "TraceTransactTime", "TraceFlushOnError",
    "TraceTime",    "TraceStmtOnly",     "TraceTimeStamp",
    "TracePidTid",  "TraceApiList",      "TraceApiList!",
    "TraceMemSize", "TraceDataBlkSize",  "TraceDiffMask",
};

// The files that a trace's header names.
struct TraceFiles {
  std::array<std::optional<String>, 2> ini;  // the copies of zn8cli.ini that were read
  std::optional<String> configuration;       // the driver configuration file, when it is one
  String installPath;
  String driverType;
};

// The values of the keywords of `traceKeywords`, in its order; empty where a keyword isn't set.
using TraceKeywordValues = std::array<String, std::size(traceKeywords)>;

// What config hands the trace: its keywords, from the ini cache or, once the refresh thread has
// read the file, from the file as it stood, and the files that its header names.
struct TraceConfiguration {
  TraceKeywordValues keywords;
  bool fromFile = false;
  TraceFiles files;
};

// A trace just switched on, whose caller shows it the connections that are open: their traffic
// when `showsTraffic`, then their statements (traceOpenConnections in api/handle_table.h).
struct TraceOpened {
  bool opened = false;
  bool showsTraffic = false;
};

// Each new environment hands the trace its keywords; the last one to go closes the trace, which
// lets go of what it was handed.
SQLRETURN CLI_utlTraceReadSettings(const TraceConfiguration& configuration);
void CLI_utlTraceTerm();
// Takes the KEYWORD=value; pairs of SQL_ATTR_TRACE or SQL_ATTR_TRACEFILE.
TraceOpened CLI_utlTraceInitFromAttr(std::string_view text, const TraceFiles& files);
// Takes the keywords of the ini file as it stood when the refresh thread read it.
TraceOpened CLI_utlTraceRefreshFromFile(const TraceConfiguration& configuration);

// ---- Threads ----

// Sends a listener thread's lines to the calling thread's trace.
void CLI_utlTraceSetAsyncThread(uint32_t listener);
// Whether a TracePidList is empty or names the process.
bool CLI_utlTraceIsPidListed(uint32_t process, std::string_view list);

// ---- The trap handler ----

// Installs it, unless it is installed, with the lists of EventLogSignal and EventLogFunction
// (names apart by blanks, commas or apostrophes, in any case): 0 when it is installed, -1 when the
// lists arm no signal or no dump function. What they arm stays armed.
int32_t CLI_elInstall(std::string_view signals, std::string_view functions);
void CLI_elUninstall();
bool CLI_elIsInstalled();
bool CLI_elIsFunctionEnabled(std::string_view name);  // by its upper-case name
bool CLI_elIsSignalEnabled(int signal);
bool CLI_elIsTraceDumpEnabled();
bool CLI_elTrapLimitReached();  // no more dumps until the next installation
bool CLI_elIsFatalSignal(int signal);
bool CLI_elIsTrapInProgress();
// Raise the user signals, when they are armed (and, for the first, dumps are still written).
void CLI_elRaiseUser1();
void CLI_elRaiseUser2();

}  // namespace zn8
