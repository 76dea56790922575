// Reading the text of a parameter that holds a number, a date or a time.
#include "convert/input_source.h"
#include <algorithm>
#include <charconv>

namespace zn8 {
namespace {

// Built once: comparing every name with every C type is too much work for the compiler. The
// forms are sorted first, so that each code's is found by a search rather than by comparing it
// with all of them: the first conversion that a process plans pays for the table.
std::array<CType, convCodeCount> sourceTypesOfCodes() {
  struct Form {
    std::string_view form;
    CType type;
  };
  std::array<Form, cTypeCount - 1> forms;
  for (size_t type = 1; type < cTypeCount; ++type)
    forms[type - 1] = {cTypeRows[type].form(), CType(type)};
  // Of two C types of the same form, the later one is the code's, as it always was.
  std::ranges::stable_sort(forms, {}, &Form::form);
  std::array<CType, convCodeCount> types{};
  for (size_t code = 0; code < types.size(); ++code) {
    const auto [prefix, ending] = codeNames[code];
    std::string_view form;
    if (const size_t x = ending.rfind("_X_"); x != ending.npos) {
      form = ending.substr(x + 3);
    } else if (prefix.ends_with("_X_")) {
      form = ending;
    }
    if (form.empty()) continue;
    const auto found = std::ranges::upper_bound(forms, form, {}, &Form::form);
    if (found != forms.begin() && std::prev(found)->form == form)
      types[code] = std::prev(found)->type;
  }
  return types;
}

}  // namespace

CType sourceTypeOf(CLIENT_CONV_CODE code) {
  static const std::array<CType, convCodeCount> types = sourceTypesOfCodes();
  return code >= 0 && code < convCodeCount ? types[size_t(code)] : CType::None;
}

Zrc asciiSourceText(InputValue& value, bool wide, std::span<char> room, std::string_view& text) {
  ByteView bytes;
  const size_t unit = wide ? sizeof(char16_t) : 1;
  if (Zrc rc = sourceText(value, unit, bytes); failed(rc)) return rc;
  if (bytes.size() % unit != 0) return Zrc::InvalidValue;
  const ByteOrder order = value.parms.wideOrder();

  size_t count = bytes.size() / unit;
  const auto at = [&](size_t index) -> char16_t {
    return wide ? loadNumber<char16_t>(&bytes[2 * index], order) : bytes[index];
  };
  // A terminator inside the given length ends the text, as it would for any C string.
  for (size_t i = 0; i < count; ++i) {
    if (at(i) == 0) count = i;
  }
  while (count > 0 && at(count - 1) == ' ') --count;
  if (count > room.size()) return Zrc::InvalidCharacters;
  for (size_t i = 0; i < count; ++i) {
    const char16_t c = at(i);
    if (c > 0x7F) return Zrc::InvalidCharacters;
    room[i] = char(c);
  }
  text = {room.data(), count};
  return Zrc::Ok;
}

}  // namespace zn8
