// Reading the trace keywords. One reader serves every place that they come from.
#pragma once

#include "trace/record.h"

namespace zn8 {

class TraceKeywords {
 public:
  static TraceKeywords ofIniCache() { return {Source::IniCache, {}}; }
  static TraceKeywords ofIniFile() { return {Source::IniFile, {}}; }
  // keyword=value pairs, separated by semicolons.
  static TraceKeywords ofAttribute(std::string_view text) { return {Source::Attribute, text}; }

  enum class Switch { Off, On, ProductTrace };
  Switch trace() const;

  // Where the calling thread's trace goes; empty when the keywords name no place.
  String fileName() const;
  TraceSettings settings(const TraceSettings& inForce) const;

 private:
  enum class Source { IniCache, IniFile, Attribute };
  TraceKeywords(Source source, std::string_view text) : source_(source), attribute_(text) {}

  String text(std::string_view keyword) const;
  int32_t number(std::string_view keyword, int32_t fallback) const;
  uint8_t byte(std::string_view keyword, uint8_t fallback = 0) const;
  void readApiLists(TraceSettings& settings) const;

  Source source_;
  String attribute_;
};

}  // namespace zn8
