// Reading the fields of a reply. Every read is checked, and throws a `Failure` past the end.
#pragma once

#include <optional>
#include <string_view>

#include "platform/drda/code_points.h"
#include "platform/drda/data_descriptor.h"
#include "platform/function_ref.h"
#include "platform/nls/nls.h"
#include "platform/text.h"

namespace zn8::drda {

// Code pages have 16 bits on the wire.
inline constexpr uint16_t utf8 = cpUtf8;
inline constexpr uint16_t utf16 = cpUtf16BE;
inline constexpr uint16_t ebcdic = cpEbcdic;
inline constexpr uint16_t noCodePage = 0xFFFF;

// Converts a text, with substitutes for characters that the target lacks.
String recode(std::string_view text, uint16_t from, uint16_t to);
// The same for values that must arrive unchanged: nothing when a character would be lost.
std::optional<String> recodeExactly(std::string_view text, uint16_t from, uint16_t to);

// How the sender of a reply writes numbers and characters.
struct Representation {
  ByteOrder byteOrder = ByteOrder::BigEndian;
  CodePageSet codePages;
  bool hexadecimalFloats = false;
};

class FieldReader {
 public:
  // Gives the next so many bytes of data that do not lie in one piece.
  using Source = FunctionRef<ByteView(size_t)>;

  explicit FieldReader(ByteView data, const Representation& representation = {})
      : rest_(data), representation_(representation) {}
  FieldReader(Source source, const Representation& representation)
      : source_(source), representation_(representation) {}

  bool atEnd() const { return rest_.empty(); }
  ByteView rest() const { return rest_; }
  const Representation& representation() const { return representation_; }

  ByteView take(size_t count);
  uint8_t byte() { return take(1)[0]; }
  uint16_t length() { return bigEndian<uint16_t>(); }
  // Reads the indicator of a nullable group.
  bool present() { return static_cast<int8_t>(byte()) >= 0; }

  template <class Integer>
  Integer bigEndian() {
    return static_cast<Integer>(integer(sizeof(Integer), ByteOrder::BigEndian));
  }
  // In the sender's byte order.
  template <class Integer>
  Integer number() {
    return static_cast<Integer>(integer(sizeof(Integer), representation_.byteOrder));
  }

  // Texts come out in UTF-8.
  String fixedText(size_t count);
  String varyingText() { return fixedText(length()); }
  // A mixed and a single-byte text, of which at most one is filled.
  String textPair();

 private:
  uint64_t integer(size_t size, ByteOrder order);

  ByteView rest_;
  std::optional<Source> source_;
  Representation representation_;
};

struct Parameter {
  CodePoint codePoint;
  ByteView data;
};

// The next member of a reply message or other collection.
Parameter nextParameter(FieldReader& collection);
std::optional<ByteView> findParameter(ByteView collection, CodePoint codePoint);

template <class Integer>
Integer parameterOr(ByteView collection, CodePoint codePoint, Integer absent) {
  const auto data = findParameter(collection, codePoint);
  return data ? FieldReader(*data).bigEndian<Integer>() : absent;
}

}  // namespace zn8::drda
