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

  // Bytes that lie in the data in hand are taken here; the rest is the source's or a fault.
  ByteView take(size_t count) {
    if (source_ || count > rest_.size()) return takeFromSource(count);
    const ByteView field = rest_.first(count);
    rest_ = rest_.subspan(count);
    return field;
  }
  uint8_t byte() { return take(1)[0]; }
  uint16_t length() { return bigEndian<uint16_t>(); }
  // Reads the indicator of a nullable group.
  bool present() { return static_cast<int8_t>(byte()) >= 0; }

  template <class Integer>
  Integer bigEndian() {
    return static_cast<Integer>(integer<sizeof(Integer)>(ByteOrder::BigEndian));
  }
  // In the sender's byte order.
  template <class Integer>
  Integer number() {
    return static_cast<Integer>(integer<sizeof(Integer)>(representation_.byteOrder));
  }

  // Texts come out in UTF-8.
  String fixedText(size_t count);
  String varyingText() { return fixedText(length()); }
  // A mixed and a single-byte text, of which at most one is filled.
  String textPair();

 private:
  ByteView takeFromSource(size_t count);
  // Of a size known where it is read, so that the loop over its bytes unrolls.
  template <size_t size>
  uint64_t integer(ByteOrder order) {
    const uint8_t* bytes = take(size).data();
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) {
      value = value << 8 | bytes[order == ByteOrder::BigEndian ? i : size - 1 - i];
    }
    return value;
  }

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
