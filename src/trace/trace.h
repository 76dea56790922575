// The CLI trace: a readable record of the application's calls.
#pragma once

#include <atomic>
#include <string_view>

#include "api/functions.h"
#include "api/text.h"
#include "platform/function_ref.h"

namespace zn8 {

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

// The name of a constant; empty when it has none.
std::string_view CLI_utlGetConstName(ConstKind kind, int64_t value);

// An export lists its arguments on this, once. The list is walked at entry, where inputs show their
// values and outputs their addresses, and again at exit, where the outputs of a call that succeeded
// show their values. Null pointers are fine everywhere.
class TraceArgs {
 public:
  enum class Phase { Entry, Success, Failure };

  explicit TraceArgs(Phase phase) : phase_(phase) {}
  Phase phase() const { return phase_; }

  TraceArgs& handle(const char* name, SQLHANDLE value);
  TraceArgs& integer(const char* name, int64_t value);
  TraceArgs& symbol(const char* name, ConstKind kind, int64_t value);
  TraceArgs& pointer(const char* name, const void* value);
  TraceArgs& text(const char* name, AppText value);
  TraceArgs& password(const char* name, AppText value);
  TraceArgs& connectionString(const char* name, AppText value);

  TraceArgs& outHandle(const char* name, const SQLHANDLE* value);
  TraceArgs& outInteger(const char* name, OutText::LengthPtr value);
  TraceArgs& outSymbol(const char* name, ConstKind kind, const SQLSMALLINT* value);
  TraceArgs& outText(const char* name, const OutText& value);
  TraceArgs& outConnectionString(const char* name, const OutText& value);

 private:
  Phase phase_;
};

using TraceArguments = FunctionRef<void(TraceArgs&)>;

inline constinit std::atomic<bool> cliTraceActive = false;
inline bool isTracing() { return cliTraceActive.load(std::memory_order_relaxed); }

// The lines around a call. The frame writes them, and only while isTracing(). They never throw.
void traceCallEntry(const ApiFunction& api, TraceArguments arguments) noexcept;
void traceCallRefused(const ApiFunction& api) noexcept;  // in place of the entry
void traceCallExit(const ApiFunction& api, TraceArguments arguments, SQLRETURN rc) noexcept;

// A remark of the driver's own; does nothing unless isTracing().
void traceNote(const char* name, int64_t value) noexcept;
void traceNote(const char* name, std::string_view value) noexcept;
void CLI_utlTraceSqlca(const sqlca& ca) noexcept;

// For a record just posted: TraceErrImmediate, and the flush that TraceFlushOnError asks for.
bool tracesErrorsImmediately() noexcept;
void traceFlushOnError() noexcept;

// Takes the KEYWORD=value; pairs of SQL_ATTR_TRACE or SQL_ATTR_TRACEFILE.
void CLI_utlTraceInitFromAttr(std::string_view settings);

// Each starts its thread once in the process.
SQLRETURN CLI_utlStartQueryTimeoutThread(cliDiagArea& diag);
SQLRETURN CLI_utlStartTraceRefreshThread(int32_t seconds, cliDiagArea& diag);

// Several remarks on one line, and the keywords that a connection uses; only while isTracing().
void traceItems(TraceArguments items) noexcept;
void CLI_utlTraceConnKeywords(const cliDbc& dbc) noexcept;

// Each new environment reads the trace keywords; the last one to go closes the trace.
SQLRETURN CLI_utlTraceReadSettings();
void CLI_utlTraceTerm();

}  // namespace zn8
