// The ini format. No code page that we read has a line feed among its trailing bytes, so lines are
// split without looking at characters.
#include "config/ini_text.h"

#include <algorithm>

#include "blocks/strings.h"

namespace zn8 {
namespace {

// Takes a line off the front of `text`, and gives it without its line feed.
std::string_view takeLine(std::string_view& text) {
  // Without a line feed left, `find` gives npos and the whole rest is the line, so a last line
  // with no line end is not lost.
  const std::string_view line = text.substr(0, text.find('\n'));
  // For "a\nb" the first call removes 2 characters and the second asks for 2 where 1 is left. The
  // `min` holds it to what is there, as `remove_prefix` past the end is undefined.
  text.remove_prefix(std::min(line.size() + 1, text.size()));
  return line;
}

bool takePrefix(std::string_view& text, std::string_view prefix) {
  if (!equalsIgnoringCase(text.substr(0, prefix.size()), prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

bool isHeader(std::string_view line) { return line.starts_with('['); }

bool isHeaderOf(std::string_view line, std::string_view section) {
  // Nothing may follow the bracket: "[A] x" is no header of "A" here, though `isHeader` still
  // takes it as the end of the section before it.
  return takePrefix(line, "[") && takePrefix(line, section) && line == "]";
}

bool hasContent(std::string_view line) {
  return !line.empty() && !line.starts_with(';') && !line.starts_with('#');
}

std::optional<std::string_view> keywordOf(std::string_view line) {
  const size_t equals = line.find('=');
  // "; a=b" has an "=" but is a comment. "=b" does give a keyword, an empty one, which `keywords`
  // leaves out.
  if (equals == line.npos || !hasContent(line)) return std::nullopt;
  return CLI_utlStrTrim(line.substr(0, equals));
}

std::string_view valueIn(std::string_view line) {
  // The first "=" splits, so "a=b=c" has the value "b=c". The line must have an "=": without one,
  // npos + 1 wraps to 0 and the whole line would come back.
  return CLI_utlStrStripDoubleQuotes(line.substr(line.find('=') + 1));
}

Secret joined(std::initializer_list<std::string_view> parts) {
  Secret line;
  for (std::string_view part : parts) line.append(part);
  return line;
}

}  // namespace

IniText::IniText(std::string_view text) {
  // Asked first, as the loop uses `text` up. "a\n" is kept as "a" and an empty line, and `text()`
  // writes both.
  const bool endsWithLineEnd = text.ends_with('\n');
  while (!text.empty()) lines_.emplace_back(trimRight(takeLine(text), " \r"));
  if (endsWithLineEnd) lines_.emplace_back();
}

Secret IniText::text() const {
  Secret text;
  bool afterEmptyLine = false;
  for (const Secret& line : lines_) {
    if (line.empty() && afterEmptyLine) continue;
    afterEmptyLine = line.empty();
    text.append(line.view());
    text.append("\r\n");
  }
  return text;
}

Vector<String> IniText::sectionNames() const {
  Vector<String> names;
  for (const Secret& line : lines_) {
    const size_t close = line.view().find(']');
    if (isHeader(line.view()) && close != std::string_view::npos && close > 1)
      names.emplace_back(line.view().substr(1, close - 1));
  }
  return names;
}

Vector<String> IniText::keywords(std::string_view section) const {
  Vector<String> names;
  for (const Secret& line : bodyOf(section)) {
    const auto keyword = keywordOf(line.view());
    if (keyword && !keyword->empty()) names.emplace_back(*keyword);
  }
  return names;
}

std::optional<String> IniText::value(std::string_view section, std::string_view keyword) const {
  const auto found = findSection(section);
  const auto index = found ? findKeyword(*found, keyword) : std::nullopt;
  if (!index) return std::nullopt;
  const std::string_view value = valueIn(lines_[*index].view());
  // "a=" counts as not there, so callers cannot tell it from a missing keyword.
  if (value.empty()) return std::nullopt;
  return String(value);
}

void IniText::appendPairs(std::string_view section, Secret& pairs) const {
  for (const Secret& line : bodyOf(section)) {
    if (!hasContent(line.view())) continue;
    pairs.append(line.view());
    pairs.append(";");
  }
}

void IniText::set(std::string_view section, std::string_view keyword, std::string_view value) {
  const Section found = findOrAddSection(section);
  Secret line = joined({keyword, "=", value});
  if (const auto index = findKeyword(found, keyword)) {
    lines_[*index] = std::move(line);
  } else {
    // The place right under the header exists even in a section just added, whose `end` is `header
    // + 1`.
    lines_.insert(lines_.begin() + ptrdiff_t(found.header + 1), std::move(line));
  }
}

bool IniText::erase(std::string_view section, std::string_view keyword) {
  const auto found = findSection(section);
  const auto index = found ? findKeyword(*found, keyword) : std::nullopt;
  if (!index) return false;
  lines_.erase(lines_.begin() + ptrdiff_t(*index));

  const auto header = lines_.begin() + ptrdiff_t(found->header);
  // The erased line lay between the two, so `header` still holds and `end` is one too high: with
  // header 2 and end 5, the section now ends at 4. The iterators are made after `erase`, which
  // invalidates older ones.
  const auto end = lines_.begin() + ptrdiff_t(found->end - 1);
  if (std::none_of(header + 1, end, [](const Secret& line) { return hasContent(line.view()); }))
    lines_.erase(header, end);
  return true;
}

void IniText::copySection(const IniText& source, std::string_view section) {
  // Otherwise a section with nothing to copy would leave a bare header here.
  if (source.keywords(section).empty()) return;
  size_t next = findOrAddSection(section).header + 1;
  // `next` moves on with each line, which keeps the order of the source, above the lines already
  // there. `findKeyword` takes the first match, so a copied line wins over an older one. `source`
  // must be another object, as inserting into `lines_` invalidates the span being walked.
  for (const Secret& line : source.bodyOf(section))
    if (keywordOf(line.view())) lines_.emplace(lines_.begin() + ptrdiff_t(next++), line.view());
}

std::optional<IniText::Section> IniText::findSection(std::string_view name) const {
  const auto header = std::ranges::find_if(
      lines_, [&](const Secret& line) { return isHeaderOf(line.view(), name); });
  if (header == lines_.end()) return std::nullopt;
  const auto end = std::find_if(header + 1, lines_.end(),
                                [](const Secret& line) { return isHeader(line.view()); });
  return Section{size_t(header - lines_.begin()), size_t(end - lines_.begin())};
}

IniText::Section IniText::findOrAddSection(std::string_view name) {
  if (const auto found = findSection(name)) return *found;
  // Sets the new section apart. If the line before is empty too, `text()` writes the two as one.
  lines_.emplace_back();
  lines_.push_back(joined({"[", name, "]"}));
  return {lines_.size() - 1, lines_.size()};
}

std::optional<size_t> IniText::findKeyword(Section section, std::string_view keyword) const {
  for (size_t index = section.header + 1; index < section.end; ++index) {
    const auto found = keywordOf(lines_[index].view());
    if (found && equalsIgnoringCase(*found, keyword)) return index;
  }
  return std::nullopt;
}

std::span<const Secret> IniText::bodyOf(std::string_view section) const {
  const auto found = findSection(section);
  if (!found) return {};
  return std::span(lines_).subspan(found->header + 1, found->end - found->header - 1);
}

std::optional<std::string_view> scanCommonSection(std::string_view text, std::string_view keyword) {
  for (bool inCommon = false; !inCommon;) {
    if (text.empty()) return std::nullopt;
    std::string_view line = trimLeft(takeLine(text), " ");
    inCommon = takePrefix(line, "[COMMON]");
  }
  while (!text.empty()) {
    std::string_view line = trimRight(takeLine(text), "\r");
    if (isHeader(line)) break;
    line = trimLeft(line, " ");
    if (!takePrefix(line, keyword)) continue;
    line = trimLeft(line, " \t");
    // The keyword "Trace" also matches the front of "TraceFile=x", but the rest, "File=x", does
    // not go on with "=", so that line is passed over.
    if (!takePrefix(line, "=")) continue;
    line = trimLeft(line, " ");
    // An empty value does not end the search: a later line with the same keyword can still give
    // one.
    if (!line.empty()) return line;
  }
  return std::nullopt;
}

}  // namespace zn8
