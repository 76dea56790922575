// A thread's trace file, and the layout of the lines that frame a call.
#include "trace/record.h"

#include "platform/text.h"
#include "trace/values.h"

namespace zn8 {
namespace {

bool isApiName(std::string_view name) { return name.starts_with("SQL") || name.starts_with("OCI"); }

String elapsedText(WallTime from, WallTime to) {
  const double seconds =
      static_cast<double>(to.seconds - from.seconds) + (to.microseconds - from.microseconds) / 1e6;
  return concat("Time elapsed - ", sqlrxf2a(seconds), " seconds");
}

}  // namespace

cliTraceRecord::cliTraceRecord(String fileName, File file, const TraceSettings& traceSettings)
    : settings(traceSettings),
      fileName_(std::move(fileName)),
      callTraced_(settings.allFunctions),
      file_(std::move(file)) {}

cliTraceRecord::~cliTraceRecord() {
  // What a forked child inherited is its parent's to write.
  if (process == processId()) writePending();
}

void cliTraceRecord::CLI_utlTraceSetFunctionId(int16_t number, bool forced) {
  const auto index = static_cast<size_t>(number);
  callTraced_ = forced || settings.allFunctions ||
                (index < settings.apiList.size() && settings.apiList[index]);
}

void cliTraceRecord::writeCall(std::string_view name, std::string_view arguments,
                               std::optional<SQLRETURN> rc) {
  const std::lock_guard guard(latch_);
  const WallTime now = sqloGetGMTTime();
  const String lead = prefix(now);
  String closing = lead;
  if (rc) {
    closing += CLI_utlTraceApiEnd(now, *rc);
  } else if (isApiName(name)) {
    closing += CLI_utlTraceApiEntry(now);
  }
  // One write for all of it, so that threads that share a file never mix their lines.
  constexpr int32_t entryAndEndLine = 2;
  put(concat(name.empty() ? "" : "\n", lead, name, '(', arguments, " )\n", closing,
             closing.empty() ? "" : "\n"),
      entryAndEndLine);
}

void cliTraceRecord::write(std::string_view text) {
  const std::lock_guard guard(latch_);
  put(text, 0);
}

void cliTraceRecord::CLI_utlTraceFlush() {
  const std::lock_guard guard(latch_);
  reopen();
}

String cliTraceRecord::prefix(WallTime now) const {
  String text;
  if (settings.pidTid) text = concat('[', padded(process, 10), ' ', padded(thread, 10), "] ");
  const auto seconds = [&] { return concat(now.seconds, '.', padded(now.microseconds, 6)); };
  switch (settings.timeStamp) {
    case TimeStamp::SecondsAndDate: return concat(text, '[', seconds(), " - ", sqlotims(now), "] ");
    case TimeStamp::Seconds: return concat(text, '[', seconds(), "] ");
    case TimeStamp::Date: return concat(text, '[', sqlotims(now), "] ");
    default: return text;
  }
}

// The time that the application has spent since the last call returned.
String cliTraceRecord::CLI_utlTraceApiEntry(WallTime now) {
  const WallTime lastReturn = std::exchange(lastEvent_, now);
  if (!returnTimeKnown_) return "    ---> Time elapsed - 0 seconds";
  return settings.time ? concat("    ---> ", elapsedText(lastReturn, now)) : String();
}

// The return code, and the time that the call spent in the driver.
String cliTraceRecord::CLI_utlTraceApiEnd(WallTime now, SQLRETURN rc) {
  const WallTime entry = std::exchange(lastEvent_, now);
  returnTimeKnown_ = true;
  const std::string_view name = CLI_utlGetConstName(ConstKind::ReturnCode, rc);
  const String text = name.empty() ? concat("    <--- Unknown rc ", rc) : concat("    <--- ", name);
  return settings.time ? concat(text, "   ", elapsedText(entry, now)) : text;
}

void cliTraceRecord::put(std::string_view text, int32_t lines) {
  if (pending_.size() + text.size() >= settings.memSize) writePending();
  if (text.size() < settings.memSize) {
    pending_ += text;
  } else {
    file_.write(text);
  }
  linesSinceFlush_ += lines;
  if (settings.flush > 0 && linesSinceFlush_ >= settings.flush) reopen();
}

void cliTraceRecord::writePending() noexcept {
  file_.write(pending_);
  pending_.clear();
}

// Opening the name again lets the user move a growing trace away.
void cliTraceRecord::reopen() {
  writePending();
  linesSinceFlush_ = 0;
  if (File file(fileName_, File::Mode::AppendPrivate); file) file_ = std::move(file);
}

}  // namespace zn8
