// The lines around each call, and the driver's own remarks between them.
#include <utility>

#include "platform/log/log.h"
#include "platform/text.h"
#include "trace/record.h"

namespace zn8 {
namespace {

using Phase = TraceArgs::Phase;

// The callback runs before this returns, so it may capture the caller's locals by reference. The
// same callback can serve entry and exit, because the phase decides which of its items reach the
// list.
String listOf(TraceArguments arguments, Phase phase, const TraceSettings& settings) {
  String list;
  TraceArgs items(phase, list, settings);
  arguments(items);
  return list;
}

// The local record shares ownership, so it outlives the write even if another thread ends the
// trace and clears the map meanwhile.
void withRecord(const auto& write) noexcept {
  ignoringFailure([&] {
    if (const TraceRecord record = CLI_utlGetThreadTraceRec()) write(*record);
  });
}

// Every call sets it, so it takes the cheapest access: a few bytes of the static block that the
// loader keeps for libraries opened later.
[[gnu::tls_model("initial-exec")]] thread_local CodePage wideCodePage = cpUtf16LE;

}  // namespace

CodePage traceWideCodePage() noexcept { return wideCodePage; }

// Keeps the page that was in force and puts it back at the end, so these objects may nest. They
// must end on the thread that made them, in reverse order, since the page is thread-local.
TraceWideCodePage::TraceWideCodePage(CodePage page) noexcept
    : before_(std::exchange(wideCodePage, page)) {}

TraceWideCodePage::~TraceWideCodePage() { wideCodePage = before_; }

void traceCallEntry(const ApiFunction& api, TraceArguments arguments) noexcept {
  withRecord([&](cliTraceRecord& record) {
    // The number is set before the record is asked whether the call is traced. traceCallExit sets
    // none and asks about the call that entered.
    record.CLI_utlTraceSetFunctionId(api.number);
    if (!record.isCallTraced()) return;
    record.writeCall(api.name, listOf(arguments, Phase::Entry, record.settings), std::nullopt);
  });
}

void traceCallRefused(const ApiFunction& api) noexcept {
  withRecord([&](cliTraceRecord& record) {
    // Forced, and without the isCallTraced test that the other lines of a call pass through.
    record.CLI_utlTraceSetFunctionId(api.number, /*forced=*/true);
    record.writeCall(api.name, {}, std::nullopt);
  });
}

void traceCallExit(const ApiFunction& api, TraceArguments arguments, SQLRETURN rc) noexcept {
  withRecord([&](cliTraceRecord& record) {
    if (!record.isCallTraced()) return;
    // SQL_NEED_DATA counts as success because calls such as SQLBrowseConnect and SQLParamData hand
    // back output with it.
    const Phase phase = SQL_SUCCEEDED(rc) || rc == SQL_NEED_DATA ? Phase::Success : Phase::Failure;
    record.writeCall(api.name, listOf(arguments, phase, record.settings), rc);
  });
}

void traceBlock(std::string_view name, TraceArguments fields, bool evenForStatementsOnly) noexcept {
  if (isProbing()) {
    // The product trace is served before the test of the CLI trace and with default settings, so
    // it works with the CLI trace off. With both on, the callback runs twice and must give the
    // same items each time.
    ignoringFailure([&] { pdtData(name, listOf(fields, Phase::Entry, TraceSettings{})); });
  }
  if (!isTracing() && !(evenForStatementsOnly && isTracingStatementsOnly())) return;
  withRecord([&](cliTraceRecord& record) {
    if (!record.isCallTraced()) return;
    record.writeCall(name, listOf(fields, Phase::Entry, record.settings), std::nullopt);
  });
}

void traceNote(const char* name, int64_t value) noexcept {
  traceBlock("", [&](TraceArgs& t) { t.integer(name, value); });
}

void traceNote(const char* name, std::string_view text) noexcept {
  traceBlock("", [&](TraceArgs& t) { t.text(name, text); });
}

bool tracesErrorsImmediately() noexcept { return isSwitchedOn(&TraceSettings::errImmediate); }

void traceTransactionTime() noexcept {
  if (!isSwitchedOn(&TraceSettings::transactTime)) return;
  withRecord([](cliTraceRecord& record) {
    const auto now = std::chrono::steady_clock::now();
    // One exchange reads the old start and sets the new one, so no time is lost or counted twice
    // between units of work. Calls at 2.0 and 5.5 seconds give 3.5 at the second.
    const std::chrono::duration<double> elapsed = now - record.unitOfWorkStart.exchange(now);
    // Looks the record up again from inside withRecord, which is possible because the lookup
    // releases its latch before it returns.
    traceNote("TransactionElaspedTime", sqlrxf2a(elapsed.count()));
  });
}

void traceFlushOnError() noexcept {
  if (!isSwitchedOn(&TraceSettings::flushOnError)) return;
  withRecord([](cliTraceRecord& record) { record.CLI_utlTraceFlush(); });
}

}  // namespace zn8
