// The text of one ini file, as lines that can be searched, changed and written out again.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "blocks/secret.h"
#include "platform/os/memory.h"

namespace zn8 {

class IniText {
 public:
  IniText() = default;
  explicit IniText(std::string_view text);

  // With CR LF line ends, and runs of empty lines made one.
  Secret text() const;

  Vector<String> sectionNames() const;
  // Of a section that occurs twice, these see only the first.
  Vector<String> keywords(std::string_view section) const;
  std::optional<String> value(std::string_view section, std::string_view keyword) const;
  // Appends the section's lines but for comments, each followed by ";".
  void appendPairs(std::string_view section, Secret& pairs) const;

  void set(std::string_view section, std::string_view keyword, std::string_view value);
  // False when there is no such keyword. A section goes with its last keyword.
  bool erase(std::string_view section, std::string_view keyword);

  // Adds the keyword lines of a section of another file, as they are written there.
  void copySection(const IniText& source, std::string_view section);

 private:
  struct Section {
    size_t header;
    size_t end;
  };

  std::optional<Section> findSection(std::string_view name) const;
  Section findOrAddSection(std::string_view name);
  std::optional<size_t> findKeyword(Section section, std::string_view keyword) const;
  std::span<const Secret> bodyOf(std::string_view section) const;

  Vector<Secret> lines_;  // any of them may hold a password
};

// A keyword of [COMMON] by the looser rules of start-up: headers may be indented or followed by a
// comment, an empty value is passed over, and a value keeps its quotes and trailing blanks.
std::optional<std::string_view> scanCommonSection(std::string_view text, std::string_view keyword);

}  // namespace zn8
