// Reading the trace keywords. One reader serves every place that they come from.
#pragma once

#include <algorithm>

#include "trace/record.h"

namespace zn8 {

// A keyword that traceKeywords lists, the only ones that config hands over; naming another fails
// to compile.
struct TraceKeyword {
  consteval TraceKeyword(const char* keyword)
      : name(keyword), index(size_t(std::ranges::find(traceKeywords, name) - traceKeywords)) {
    if (index == std::size(traceKeywords)) throw "not one of traceKeywords";
  }
  std::string_view name;
  size_t index;  // in traceKeywords
};

// The ini file's keywords come as config handed them, from its cache or from the file itself.
class TraceKeywords {
 public:
  static TraceKeywords ofIniCache(const TraceKeywordValues& values) {
    return {Source::IniCache, values, {}};
  }
  static TraceKeywords ofIniFile(const TraceKeywordValues& values) {
    return {Source::IniFile, values, {}};
  }
  // keyword=value pairs, separated by semicolons.
  static TraceKeywords ofAttribute(std::string_view text) { return {Source::Attribute, {}, text}; }

  enum class Switch { Off, On, ProductTrace };
  Switch trace() const;

  // Where the calling thread's trace goes; empty when the keywords name no place.
  String fileName() const;
  TraceSettings settings(const TraceSettings& inForce) const;

 private:
  enum class Source { IniCache, IniFile, Attribute };
  TraceKeywords(Source source, const TraceKeywordValues& values, std::string_view attribute)
      : source_(source), values_(values), attribute_(attribute) {}

  String text(TraceKeyword keyword) const;
  int32_t number(TraceKeyword keyword, int32_t fallback) const;
  uint8_t byte(TraceKeyword keyword, uint8_t fallback = 0) const;
  void readApiLists(TraceSettings& settings) const;

  Source source_;
  TraceKeywordValues values_;
  String attribute_;
};

}  // namespace zn8
