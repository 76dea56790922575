// Reading the fields of a reply. Every read is checked, and throws a `Failure` past the end.
#pragma once

#include <bit>
#include <cstring>
#include <optional>
#include <string_view>
#include <type_traits>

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
  // A user-defined type is described by its name and its class alone (Derby).
  bool userTypesByName = false;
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
  // A fixed text straight into a field of as many bytes, padded with blanks if recoding shortens
  // it; a sender that writes UTF-8 costs no conversion, only a copy.
  void fixedTextInto(std::span<char> field) {
    const ByteView text = take(field.size());
    if (representation_.codePages.singleByte != utf8) return recodeInto(field, asText(text));
    if (!field.empty()) std::memcpy(field.data(), text.data(), field.size());
  }
  String varyingText() { return fixedText(length()); }
  // A mixed and a single-byte text, of which at most one is filled.
  String textPair();

 private:
  ByteView takeFromSource(size_t count);
  void recodeInto(std::span<char> field, std::string_view text);
  // Of a size known where it is read: one load, and a swap for the order that isn't the machine's.
  template <size_t size>
  uint64_t integer(ByteOrder order) {
    using Word = std::conditional_t<
        size == 1, uint8_t,
        std::conditional_t<size == 2, uint16_t, std::conditional_t<size == 4, uint32_t, uint64_t>>>;
    static_assert(sizeof(Word) == size && std::endian::native == std::endian::little);
    Word word;
    std::memcpy(&word, take(size).data(), size);
    if constexpr (size == 1) {
      return word;
    } else if constexpr (size == 2) {
      return order == ByteOrder::LittleEndian ? word : __builtin_bswap16(word);
    } else if constexpr (size == 4) {
      return order == ByteOrder::LittleEndian ? word : __builtin_bswap32(word);
    } else {
      return order == ByteOrder::LittleEndian ? word : __builtin_bswap64(word);
    }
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
