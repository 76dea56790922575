// Switching the trace on and off, and finding each thread's record.
#include <cerrno>

#include "blocks/process.h"
#include "platform/log/log.h"
#include "platform/text.h"
#include "trace/settings.h"

namespace zn8 {
namespace {

constexpr size_t productTraceBytes = size_t{32} << 20;

// Nothing waits for a handle's latch while it holds `latch`.
struct TraceState {
  Latch latch;
  Map<uint32_t, TraceRecord> records;  // by thread
  TraceSettings inForce;
  std::optional<TraceKeywords> attribute;  // holds over the ini file, for every thread
  TraceConfiguration handed;               // the latest that config handed
  bool ownsProductTrace = false;           // Trace=2 asked for it

  TraceKeywords keywords() const {
    if (attribute) return *attribute;
    return handed.fromFile ? TraceKeywords::ofIniFile(handed.keywords)
                           : TraceKeywords::ofIniCache(handed.keywords);
  }
};
// Lasting, since an application may free its handles after the driver's statics have ended.
Lasting<TraceState> state;

// Settings handed with no trace asked for hold nothing: every text is empty and in its own room.
bool holdsNothing(const TraceConfiguration& handed) {
  static const size_t ownRoom = String().capacity();
  const auto bare = [](const String& text) { return text.empty() && text.capacity() <= ownRoom; };
  const TraceFiles& files = handed.files;
  return !handed.fromFile && std::ranges::all_of(handed.keywords, bare) &&
         std::ranges::none_of(files.ini, &std::optional<String>::has_value) &&
         !files.configuration && bare(files.installPath) && bare(files.driverType);
}

// An application that never frees its environment still gets the lines held in memory; a call
// after this one traces nothing.
struct WrittenAtExit {
  WrittenAtExit() = default;
  WrittenAtExit(const WrittenAtExit&) = delete;
  WrittenAtExit& operator=(const WrittenAtExit&) = delete;
  ~WrittenAtExit() {
    const std::lock_guard guard(state->latch);
    traceCalls(false);
    cliTraceStmtOnly = false;
    state->records.clear();
  }
} writtenAtExit;

void switchOff() {
  traceCalls(false);
  cliTraceStmtOnly = false;
}

void CLI_utlTraceCloseThreadRecs() {
  switchOff();
  state->records.clear();
  state->attribute.reset();
}

// A forked child starts files of its own.
void CLI_utlTraceResetForProcess() {
  std::erase_if(state->records, [](auto& entry) { return entry.second->process != processId(); });
}

File openTraceFile(const String& name) {
  if (name.empty()) return {};
  const std::string_view directory = ossDirectoryName(name);
  if (!ossPathExists(directory) && !ossDirectoryCreate(directory)) {
    pdLog(LogLevel::Error, "CLI_utlTraceInit", "Unable to create TRACEPATHNAME.");
  }
  File file(name, File::Mode::AppendPrivate);
  if (const int error = errno; !file && error == ELOOP) {
    pdLog(LogLevel::Error, "CLI_utlTraceInit",
          concat("Unable to open ", name, ": it is a symbolic link, which a trace never follows"));
  } else if (!file) {
    pdLog(LogLevel::Error, "CLI_utlTraceInit", concat("Unable to open ", name, ": errno ", error));
  }
  return file;
}

TraceRecord findRecord() {
  const auto found = state->records.find(threadId());
  return found == state->records.end() ? nullptr : found->second;
}

// Opens the calling thread's trace as the keywords say, or switches the trace off.
TraceRecord CLI_utlTraceInit(const TraceKeywords& keywords) {
  CLI_utlTraceResetForProcess();
  String name = keywords.trace() == TraceKeywords::Switch::On ? keywords.fileName() : String();
  File file = openTraceFile(name);
  if (!file) {
    switchOff();
    return nullptr;
  }
  const TraceSettings& settings = state->inForce = keywords.settings(state->inForce);
  auto record = makeShared<cliTraceRecord>(std::move(name), std::move(file), settings);
  state->records[record->thread] = record;

  cliTraceStmtOnly = settings.stmtOnly;
  traceCalls(!settings.locks && !settings.stmtOnly);
  if (isTracing() && !cliGlobalCB.fTraceNoHeader)
    record->write(CLI_utlTraceHeader(state->handed.files));
  return record;
}

void startProductTrace() {
  if (std::exchange(state->ownsProductTrace, true)) return;
  sqltTraceFacilityCLICreate(productTraceBytes);
  if (!cliGlobalCB.fTraceNoHeader)
    pdtData("CLI_utlTraceHeader", CLI_utlTraceHeader(state->handed.files));
}

void endProductTrace() {
  if (const String directory = sqltGetDiagPath(); !directory.empty()) {
    sqlt_dump_trace(joinPath(directory, concat('p', processId(), ".trc")));
  }
  stopProductTrace();
}

// The record that the text has opened, if it has opened one.
TraceRecord applyAttribute(std::string_view text, const TraceFiles& files) {
  const std::lock_guard guard(state->latch);
  state->handed.files = files;
  const auto keywords = TraceKeywords::ofAttribute(text);
  if (keywords.trace() == TraceKeywords::Switch::On && findRecord()) {
    if (!state->attribute) state->attribute = keywords;
    traceCalls(true);
    return nullptr;
  }
  TraceRecord record = CLI_utlTraceInit(keywords);
  if (record) {
    state->attribute = keywords;
  } else {
    CLI_utlTraceCloseThreadRecs();
  }
  return record;
}

}  // namespace

TraceRecord CLI_utlGetThreadTraceRec() {
  const std::lock_guard guard(state->latch);
  // Tested under the latch, so that a thread that comes late doesn't open a trace that has ended.
  if (!isTracing() && !isTracingStatementsOnly()) return nullptr;
  if (TraceRecord record = findRecord()) return record;
  return CLI_utlTraceInit(state->keywords());
}

bool isSwitchedOn(bool TraceSettings::*setting) noexcept {
  TraceRecord record;
  if (isTracing()) ignoringFailure([&] { record = CLI_utlGetThreadTraceRec(); });
  return record && record->settings.*setting;
}

SQLRETURN CLI_utlTraceReadSettings(const TraceConfiguration& configuration) {
  const std::lock_guard guard(state->latch);
  state->handed = configuration;
  CLI_utlTraceResetForProcess();
  if (state->attribute) return SQL_SUCCESS;

  const TraceKeywords keywords = state->keywords();
  const auto trace = keywords.trace();
  if (trace == TraceKeywords::Switch::ProductTrace) startProductTrace();
  if (trace != TraceKeywords::Switch::On || !findRecord()) CLI_utlTraceInit(keywords);
  return SQL_SUCCESS;
}

TraceOpened CLI_utlTraceInitFromAttr(std::string_view text, const TraceFiles& files) {
  const TraceRecord opened = applyAttribute(text, files);
  return {opened != nullptr, opened && opened->settings.comm};
}

TraceOpened CLI_utlTraceRefreshFromFile(const TraceConfiguration& configuration) {
  const std::lock_guard guard(state->latch);
  state->handed = configuration;
  const TraceRecord opened =
      findRecord() ? nullptr : CLI_utlTraceInit(TraceKeywords::ofIniFile(configuration.keywords));
  return {opened != nullptr, opened && opened->settings.comm};
}

void CLI_utlTraceSetAsyncThread(uint32_t listener) {
  TraceRecord record = CLI_utlGetThreadTraceRec();
  const std::lock_guard guard(state->latch);
  if (record && record == findRecord()) state->records[listener] = std::move(record);
}

void CLI_utlTraceTerm() {
  const std::lock_guard guard(state->latch);
  CLI_utlTraceCloseThreadRecs();
  if (std::exchange(state->ownsProductTrace, false)) ignoringFailure(endProductTrace);
  // Every way of switching the trace on hands it its settings first.
  if (!holdsNothing(state->handed)) state->handed = {};
}

}  // namespace zn8
