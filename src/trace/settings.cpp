// The trace keywords and their rules.
#include "trace/settings.h"

#include "platform/text.h"

namespace zn8 {
namespace {

// Turns keyword text from the ini cache, the ini file or an attribute string into trace settings.
// The text method fetches a raw value by source, and number and byte convert it or use a fallback
// when it is empty. The settings method starts from a copy of those in force, so the fallback
// decides whether an unset keyword keeps its value or returns to a default.
constexpr int32_t noMemoryBuffer = -1;
constexpr int32_t minMemSize = 262144;

// Takes the text up to the next separator, and the separator, off the front of `text`.
std::string_view takeUntil(std::string_view& text, char separator) {
  const std::string_view piece = text.substr(0, text.find(separator));
  // Without a separator the piece is the whole text, and the minimum keeps the extra one from
  // running past its end.
  text.remove_prefix(std::min(piece.size() + 1, text.size()));
  return piece;
}

std::string_view CLI_utlGetKeywordValue(std::string_view pairs, std::string_view keyword) {
  while (!pairs.empty()) {
    const std::string_view key = takeUntil(pairs, '=');
    const std::string_view value = takeUntil(pairs, ';');
    // The first match wins, and the result is a view into the caller's text.
    if (equalsIgnoringCase(key, keyword)) return value;
  }
  return {};
}

void markFunctions(TraceSettings& settings, std::string_view list, bool traced) {
  settings.allFunctions = false;
  while (!list.empty()) {
    const auto number = static_cast<size_t>(leadingInteger(takeUntil(list, ',')));
    // A negative number becomes a huge size_t, so this one test drops it too.
    if (number < settings.apiList.size()) settings.apiList[number] = traced;
  }
}

}  // namespace

bool CLI_utlTraceIsPidListed(uint32_t process, std::string_view list) {
  if (list.empty()) return true;
  while (!list.empty()) {
    if (static_cast<uint32_t>(leadingInteger(takeUntil(list, ','))) == process) return true;
  }
  return false;
}

String TraceKeywords::text(TraceKeyword keyword) const {
  if (source_ != Source::Attribute) return values_[keyword.index];
  return String(CLI_utlGetKeywordValue(attribute_, keyword.name));
}

int32_t TraceKeywords::number(TraceKeyword keyword, int32_t fallback) const {
  const String value = text(keyword);
  return value.empty() ? fallback : leadingInteger(value);
}

uint8_t TraceKeywords::byte(TraceKeyword keyword, uint8_t fallback) const {
  // Only the low eight bits count: 256 reads as 0.
  return static_cast<uint8_t>(number(keyword, fallback));
}

TraceKeywords::Switch TraceKeywords::trace() const {
  constexpr uint8_t productTrace = 2;
  const String setting = text("Trace");
  const uint8_t value = equalsIgnoringCase(setting, "zn8trc")
                            ? productTrace
                            : static_cast<uint8_t>(setting.empty() ? 0 : leadingInteger(setting));
  if (value == productTrace) return Switch::ProductTrace;
  return value == 0 ? Switch::Off : Switch::On;
}

String TraceKeywords::fileName() const {
  if (String name = text("TraceFileName"); !name.empty()) return name;
  const String directory = text("TracePathName");
  if (directory.empty()) return {};
  return joinPath(directory, concat('p', processId(), 't', threadId(), ".cli"));
}

TraceSettings TraceKeywords::settings(const TraceSettings& inForce) const {
  TraceSettings s = inForce;
  // An attribute leaves these two as they are in force; an ini source without TraceFlush sets it
  // back to 0.
  if (source_ != Source::Attribute) {
    s.flush = number("TraceFlush", 0);
    s.errImmediate = byte("TraceErrImmediate", s.errImmediate) != 0;
  }
  s.comm = byte("TraceComm") != 0;
  s.sqlca = byte("TraceSqlca") != 0;
  s.sqldd = byte("TraceSqldd") != 0;
  s.descriptors = byte("TraceDescriptors") != 0;
  s.locks = byte("TraceLocks") != 0;
  s.transactTime = byte("TraceTransactTime", s.transactTime) != 0;
  s.flushOnError = byte("TraceFlushOnError", s.flushOnError) != 0;
  s.time = number("TraceTime", 1) == 1;
  s.stmtOnly = byte("TraceStmtOnly", s.stmtOnly) == 1;
  s.timeStamp = TimeStamp{byte("TraceTimeStamp", static_cast<uint8_t>(s.timeStamp))};
  s.pidTid = byte("TracePidTid", s.pidTid) == 1;
  readApiLists(s);

  const int32_t memSize = number("TraceMemSize", noMemoryBuffer);
  // Any number but -1 asks for a buffer of at least the minimum: 1000 becomes 262144.
  s.memSize = memSize == noMemoryBuffer ? 0 : std::max(memSize, minMemSize);

  // Unset in the ini file, this falls to 0 and is then raised to the minimum of 8; the other
  // sources keep the size in force.
  const auto blocksInForce = source_ == Source::IniFile ? 0 : static_cast<int32_t>(s.dataBlkSize);
  s.dataBlkSize =
      std::max<int32_t>(number("TraceDataBlkSize", blocksInForce), TraceSettings::minDataBlkSize);

  s.diffMask = byte("TraceDiffMask") != 0;
  // Must follow the readings above, because it overrides them.
  if (s.diffMask) {
    s.timeStamp = TimeStamp::None;
    s.pidTid = s.sqlca = s.comm = false;
  }
  return s;
}

void TraceKeywords::readApiLists(TraceSettings& settings) const {
  settings.allFunctions = true;
  if (const String only = text("TraceApiList"); !only.empty()) markFunctions(settings, only, true);
  if (const String except = text("TraceApiList!"); !except.empty()) {
    // Starts from every function, so this list replaces the marks of TraceApiList when both are
    // set.
    settings.apiList.set();
    markFunctions(settings, except, false);
  }
}

}  // namespace zn8
