// Reading the text of a parameter that holds a number, a date or a time.
#include "convert/input_source.h"
#include <algorithm>
#include <charconv>

namespace zn8 {
namespace {

// Built by the compiler. The forms are sorted first, so that each code's is found by a search
// rather than by comparing it with all of them: comparing every name with every C type is too much
// work for the compiler.
constexpr std::array<CType, convCodeCount> sourceTypesOfCodes() {
  struct Form {
    std::string_view form;
    CType type;
  };
  std::array<Form, cTypeCount - 1> forms;
  for (size_t type = 1; type < cTypeCount; ++type)
    forms[type - 1] = {cTypeRows[type].form(), CType(type)};
  // Sorted by insertion, which keeps two C types of the same form in their order: the later one is
  // the code's, as it always was.
  for (size_t i = 1; i < forms.size(); ++i)
    for (size_t j = i; j > 0 && forms[j].form < forms[j - 1].form; --j)
      std::swap(forms[j], forms[j - 1]);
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
constexpr std::array<CType, convCodeCount> sourceTypes = sourceTypesOfCodes();

}  // namespace

CType sourceTypeOf(CLIENT_CONV_CODE code) {
  return code >= 0 && code < convCodeCount ? sourceTypes[size_t(code)] : CType::None;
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
