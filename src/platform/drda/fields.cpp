// Recoding texts, and the checked reads of integers, texts and parameters from a reply.
#include "platform/drda/fields.h"

#include "platform/drda/failure.h"
#include "platform/sqlca.h"

namespace zn8::drda {

// Builds the texts of failures, converts between code pages, and takes apart the length-prefixed
// members of a reply. The readers advance through FieldReader::take, so a parameter's data is a
// view and not a copy. Faults in the layout throw through damaged(), while a text that can't be
// converted is handed back to the caller in some form.
String joinTokens(std::initializer_list<std::string_view> tokens) {
  String joined;
  for (std::string_view token : tokens) joined.append(token).push_back(sqlcaTokenSeparator);
  if (!joined.empty()) joined.pop_back();
  return joined;
}

void damaged(std::string_view reason) { throw Failure(protocolError, {reason}); }

String recode(std::string_view text, uint16_t from, uint16_t to) {
  if (from == to || text.empty()) return String(text);
  // If no conversion is possible, the original bytes come back unchanged.
  return convertText(text, from, to).value_or(String(text));
}

std::optional<String> recodeExactly(std::string_view text, uint16_t from, uint16_t to) {
  if (from == to) {
    // Equal code pages need no conversion, but malformed text is still refused.
    if (!isWellFormed(asBytes(text), from)) return std::nullopt;
    return String(text);
  }
  constexpr size_t mostGrowth = 4;
  // Room for four bytes per input byte and four over, so 3 bytes get 16; the result is cut to what
  // was written.
  String result(mostGrowth * (text.size() + 1), '\0');
  const Converted converted = Converter(from, to).sqlocpcv(
      asBytes(text), {reinterpret_cast<uint8_t*>(result.data()), result.size()});
  if (converted.status != ConvertStatus::Complete || converted.substituted) return std::nullopt;
  result.resize(converted.written);
  return result;
}

ByteView FieldReader::takeFromSource(size_t count) {
  if (source_) return (*source_)(count);
  damaged("an object ends in the middle of a field");
}

String FieldReader::fixedText(size_t count) {
  return recode(asText(take(count)), representation_.codePages.singleByte, utf8);
}

void FieldReader::recodeInto(std::span<char> field, std::string_view text) {
  setField(field, recode(text, representation_.codePages.singleByte, utf8));
}

String FieldReader::textPair() {
  const String mixed = recode(asText(take(length())), representation_.codePages.mixed, utf8);
  return mixed + varyingText();
}

Parameter nextParameter(FieldReader& collection) {
  constexpr uint16_t headerSize = 4;
  constexpr uint16_t extended = 0x8000;
  const uint16_t stated = collection.length();
  const auto codePoint = static_cast<CodePoint>(collection.length());
  if ((stated & ~extended) < headerSize) damaged("a parameter is shorter than its header");
  size_t size = (stated & ~extended) - headerSize;
  // With the high bit set, the length counts the header and the size digits that follow: 0x8008
  // means four digits, and 00 01 00 00 then gives 65536 bytes. 0x8004 has no digits, and the data
  // is all that remains.
  if ((stated & extended) != 0) {
    const ByteView digits = collection.take(size);
    size = digits.empty() ? collection.rest().size() : 0;
    for (uint8_t digit : digits) size = size << 8 | digit;
  }
  return {codePoint, collection.take(size)};
}

// The first match wins, and members after it are not examined. The view points into the
// collection, which must outlive it.
std::optional<ByteView> findParameter(ByteView collection, CodePoint codePoint) {
  for (FieldReader members(collection); !members.atEnd();) {
    if (const Parameter member = nextParameter(members); member.codePoint == codePoint) {
      return member.data;
    }
  }
  return std::nullopt;
}

}  // namespace zn8::drda
