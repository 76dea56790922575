// Character, graphic and binary parameter values. The source decides how a value is read and
// converted; the data descriptor's entry decides how it is framed.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "convert/codes.h"
#include "convert/converters.h"
#include "platform/text.h"

namespace zn8 {
namespace {

enum class Source { Char, Wide, Graphic };

constexpr size_t unitSizeOf(Source source) { return source == Source::Char ? 1 : 2; }

// Under SQL_ATTR_WCHARTYPE the application's graphic data are wide characters.
CodePage codePageOf(Source source, const CLIENTBI_PARMS& parms) {
  if (source == Source::Char) return parms.AppCodepage;
  const bool wide = source == Source::Wide || parms.GraphicOption != 0;
  return wide ? parms.WideCodepage : parms.GraphicCodepage;
}

// A value that is being written in place, between its prefix and its padding or terminator.
class Field {
 public:
  explicit Field(InputValue& value) : value_(value), layout_(wireLayout(value.entry)) {
    const SqlddType type = baseType(value.entry.type);
    unit_ = type >= SQLDD_FCDBCS && type <= SQLDD_LVCDBCS ? 2 : 1;
    size_t longest = std::min<size_t>(value.entry.length, INT16_MAX);
    if (layout_.kind == WireLayout::Varying) prefix_ = sizeof(uint16_t);
    if (layout_.kind == WireLayout::ShortVarying) {
      prefix_ = sizeof(uint8_t);
      longest = std::min<size_t>(longest, UINT8_MAX);
    }
    capacity_ = layout_.kind == WireLayout::Fixed ? layout_.bytes : longest * unit_;
  }

  size_t capacity() const { return capacity_; }

  // Room for data of at most `size` bytes, or less when the field takes less.
  ByteSpan room(size_t size) {
    start_ = value_.writer.room(prefix_ + std::min(size, capacity_));
    return start_.subspan(prefix_);
  }

  Zrc finish(size_t size, uint8_t pad) {
    if (size % unit_ != 0) return Zrc::InvalidValue;
    if (layout_.kind == WireLayout::Varying) {
      storeNumber(start_.data(), uint16_t(size / unit_), ByteOrder::BigEndian);
    } else if (layout_.kind == WireLayout::ShortVarying) {
      start_[0] = uint8_t(size);
    }
    ValueWriter& writer = value_.writer;
    writer.advance(prefix_ + size);
    if (layout_.kind == WireLayout::NulTerminated) writer.number(uint8_t{0});
    if (layout_.kind != WireLayout::Fixed) return Zrc::Ok;
    if (unit_ == 1) {
      writer.clientbiWritePadded({}, capacity_ - size, pad);
    } else {
      writer.clientbiWriteGraphicPadded({}, capacity_ - size, value_.entry.ccsid);
    }
    return Zrc::Ok;
  }

  Zrc copy(ByteView bytes, uint8_t pad) {
    if (bytes.size() > capacity_) return Zrc::ValueTooLong;
    const ByteSpan to = room(bytes.size());
    if (!bytes.empty()) std::memcpy(to.data(), bytes.data(), bytes.size());
    return finish(bytes.size(), pad);
  }

 private:
  InputValue& value_;
  WireLayout layout_;
  size_t unit_ = 1;
  size_t prefix_ = 0;
  size_t capacity_ = 0;
  ByteSpan start_;
};

// BINARY is filled with zeros, bit data with blanks.
uint8_t bytePad(const DDEntry& entry) { return baseType(entry.type) == SQLDD_BINARY ? 0 : ' '; }

// Text that is not whole characters of its page: one cut at its end is cut short (22001), any
// other is no text (22021).
Zrc illFormed(ByteView text, CodePage page) {
  return sqlnlsFixDangling(text, page) < text.size() ? Zrc::ValueTooLong : Zrc::Unconvertible;
}

Zrc refusalOf(const Converted& result) {
  if (result.malformed) return Zrc::Unconvertible;
  return result.cut ? Zrc::ValueTooLong : Zrc::Ok;
}

template <Source source>
Zrc copyBytes(InputValue& value) {
  ByteView bytes;
  if (Zrc rc = sourceText(value, unitSizeOf(source), bytes); failed(rc)) return rc;
  return Field(value).copy(bytes, bytePad(value.entry));
}

// Bytes for a text column are the server's own, as that column read as bytes gives them: what of
// them is no text of the column's page, however it ends, can't be taken.
Zrc copyServerText(InputValue& value) {
  ByteView bytes;
  if (Zrc rc = sourceText(value, 1, bytes); failed(rc)) return rc;
  const CodePage page = value.entry.ccsid;
  Field field(value);
  // Checked before the bytes are read, as the application's length may claim more than it holds.
  if (bytes.size() > field.capacity()) return Zrc::ValueTooLong;
  if (page != 0 && !isWellFormed(bytes, page)) return Zrc::Unconvertible;
  return field.copy(bytes, bytePad(value.entry));
}

bool isOverridden(const InputValue& value) {
  const Flags<InputOption> options = value.parms.InputOptions;
  const SqlddType type = baseType(value.entry.type);
  if (type == SQLDD_FCDBCS) return false;
  const bool isGraphic = type == SQLDD_VCDBCS || type == SQLDD_LVCDBCS;
  return options.has(InputOption::CodePageOverride) ||
         (options.has(InputOption::CharCodePageOverride) && !isGraphic);
}

// Text of a VARCHAR's own page, one that the driver reads itself, with room in the column and
// whole characters of its page: what most text parameters are, written as its length and its
// bytes, as the general way below writes it. False, having written nothing, for any other.
bool copyTextOfItsPage(InputValue& value, ByteView text, CodePage page) {
  const SqlddType type = baseType(value.entry.type);
  if ((type != SQLDD_VCSBCS && type != SQLDD_VCMIXED) || value.entry.ccsid != page ||
      !isDirect(page) || text.size() > std::min<size_t>(value.entry.length, INT16_MAX) ||
      !isWellFormed(text, page)) {
    return false;
  }
  value.writer.clientbiWriteVarLength(text);
  return true;
}

// The text's general way: framed in its field, checked for its page or converted into the
// column's. Out of line, so that the text of the column's own page keeps a short call.
template <Source source>
[[gnu::noinline]] Zrc convertText(InputValue& value, ByteView text, CodePage from) {
  const CodePage to = value.entry.ccsid;
  Field field(value);
  const uint8_t blank = to == from ? ' ' : sbcsBlank(to);
  // A UTF-16 unit that the length cuts cuts its character.
  if (text.size() % unitSizeOf(source) != 0) return Zrc::ValueTooLong;
  if (to == 0 || isOverridden(value)) return field.copy(text, blank);
  // A length is checked against the column before the text is read: the application's length may
  // claim more than its buffer holds. No character takes fewer bytes in any code set than a
  // quarter of its bytes in another.
  constexpr size_t mostGrowth = 4;
  if (text.size() > (from == to ? 1 : mostGrowth) * field.capacity()) return Zrc::ValueTooLong;
  // The server is told that the text is of this page, so it holds nothing else; where the
  // converter doesn't read the page itself, a character that the end cuts is still seen.
  if (from == to) {
    const bool whole = isWellFormed(text, from) &&
                       (isDirect(from) || sqlnlsFixDangling(text, from) == text.size());
    return whole ? field.copy(text, blank) : illFormed(text, from);
  }

  const Converted result =
      Converter(from, to).sqlocpcv(text, field.room(mostGrowth * (text.size() + 1)));
  if (result.status == ConvertStatus::TargetFull) return Zrc::ValueTooLong;
  if (result.status == ConvertStatus::Unsupported) return Zrc::UnsupportedConversion;
  if (const Zrc refused = refusalOf(result); failed(refused)) return refused;
  value.substituted = result.substituted;
  return field.finish(result.written, blank);
}

template <Source source>
Zrc clientbiConvertString(InputValue& value) {
  ByteView text;
  if (Zrc rc = sourceText(value, unitSizeOf(source), text); failed(rc)) return rc;
  const CodePage from = codePageOf(source, value.parms);
  if (source == Source::Char && copyTextOfItsPage(value, text, from)) return Zrc::Ok;
  return convertText<source>(value, text, from);
}

// The ASCII character of a unit of the source; 0 for any other.
char asciiAt(const InputValue& value, Source source, ByteView text, size_t index) {
  if (source == Source::Char) return char(text[index]);
  const auto unit = loadNumber<char16_t>(&text[2 * index], value.parms.wideOrder());
  return unit <= INT8_MAX ? char(unit) : '\0';
}

template <Source source>
Zrc clientbiConvertHexToBinary(InputValue& value) {
  if (!value.parms.InputOptions.has(InputOption::HexToBinary)) return copyBytes<source>(value);
  ByteView text;
  if (Zrc rc = sourceText(value, unitSizeOf(source), text); failed(rc)) return rc;
  constexpr size_t pairSize = 2 * unitSizeOf(source);
  if (text.size() % pairSize != 0) return Zrc::NotANumber;

  Field field(value);
  const size_t size = text.size() / pairSize;
  if (size > field.capacity()) return Zrc::ValueTooLong;
  const ByteSpan bytes = field.room(size);
  for (size_t i = 0; i < size; ++i) {
    const char pair[] = {asciiAt(value, source, text, 2 * i),
                         asciiAt(value, source, text, 2 * i + 1)};
    if (Zrc rc = clientbiHexToBytes({pair, 2}, bytes.subspan(i, 1)); failed(rc)) return rc;
  }
  return field.finish(size, bytePad(value.entry));
}

Zrc copyLocator(InputValue& value) {
  value.writer.clientbiWriteBytes({value.pSourceBuff, sizeof(uint32_t)});
  return Zrc::Ok;
}

// ---- DATALINK: a version, a link type, the link's length, options, then the link ----

constexpr size_t linkTypeSize = 4;
constexpr size_t linkNumberSize = 5;
constexpr size_t linkOptionsSize = 8;
constexpr size_t linkHeaderSize = 2 * linkNumberSize + linkTypeSize + linkOptionsSize;
constexpr size_t longestLinkText = 254;

struct Link {
  int64_t version;
  std::string_view type;
  int64_t length;
  uint8_t option;
  uint8_t pad;  // of the type and the options
  std::string_view data;
  size_t dataSize;  // `data`, filled up with zeros
};

void writeLinkNumber(ValueWriter& writer, int64_t number) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%05ld", number);
  writer.clientbiWriteBytes(asBytes({digits, linkNumberSize}));
}

Zrc writeLink(InputValue& value, const Link& link) {
  const size_t size = linkHeaderSize + link.dataSize;
  if (size > Field(value).capacity()) return Zrc::ValueTooLong;
  ValueWriter& writer = value.writer;
  writer.number(uint16_t(size), ByteOrder::BigEndian);
  writeLinkNumber(writer, link.version);
  writer.clientbiWritePadded(asBytes(link.type), linkTypeSize, link.pad);
  writeLinkNumber(writer, link.length);
  writer.clientbiWritePadded({&link.option, 1}, linkOptionsSize, link.pad);
  writer.clientbiWritePadded(asBytes(link.data), link.dataSize, 0);
  return Zrc::Ok;
}

// Six fields; the last may hold commas of its own.
Zrc clientbiBuildDatalink(InputValue& value, std::string_view text) {
  std::string_view fields[5];
  for (std::string_view& field : fields) {
    const size_t comma = text.find(',');
    if (comma == text.npos) return Zrc::InvalidArgument;
    field = text.substr(0, comma);
    text.remove_prefix(comma + 1);
  }
  const auto& [version, type, length, commentLength, option] = fields;
  if (type.size() > linkTypeSize) return Zrc::InvalidArgument;
  return writeLink(value, {leadingInteger(version), type, leadingInteger(length),
                           uint8_t(leadingInteger(option)), 0, text, text.size()});
}

template <Source source>
Zrc clientbiConvertDatalink(InputValue& value) {
  ByteView text;
  if (Zrc rc = sourceText(value, unitSizeOf(source), text); failed(rc)) return rc;
  if (text.size() > longestLinkText * unitSizeOf(source)) return Zrc::ValueTooLong;
  if (source == Source::Char) return clientbiBuildDatalink(value, asText(text));

  std::array<uint8_t, 4 * longestLinkText> narrow;
  const Converted result =
      Converter(value.parms.WideCodepage, value.entry.ccsid).sqlocpcv(text, narrow);
  if (result.status != ConvertStatus::Complete) return Zrc::UnsupportedConversion;
  value.substituted = result.substituted;
  return clientbiBuildDatalink(value, asText(ByteView(narrow).first(result.written)));
}

Zrc convertDatalinkStructure(InputValue& value) {
  struct Header {
    uint32_t version;
    char type[linkTypeSize];
    uint32_t linkLength;
    uint32_t commentLength;
    char reserved[linkOptionsSize];
  };
  const auto header = loadNumber<Header>(value.pSourceBuff);
  const size_t size = size_t{header.linkLength} + header.commentLength;
  if (size > INT16_MAX) return Zrc::ValueTooLong;
  const auto* data = reinterpret_cast<const char*>(value.pSourceBuff + sizeof header);
  return writeLink(value, {header.version,
                           {header.type, strnlen(header.type, linkTypeSize)},
                           header.linkLength,
                           ' ',
                           ' ',
                           {data, strnlen(data, size)},
                           size});
}

}  // namespace

InputConverter textInputConverter(const CLIENT_CONV_ENTRY& cell) {
  switch (int32_t{cell.conv}) {
    case convCode("FCSBCS_X_CHAR"):
    case convCode("VCSBCS_X_CHAR"):
    case convCode("NTSBCS_X_CHAR"):
    case convCode("FCMIXED_X_CHAR"):
    case convCode("VCMIXED_X_CHAR"):
    case convCode("NTMIXED_X_CHAR"):
    case convCode("FCDBCS_X_CHAR"):
    case convCode("VCDBCS_X_CHAR"): return clientbiConvertString<Source::Char>;
    case convCode("FCSBCS_X_WCHAR"):
    case convCode("VCSBCS_X_WCHAR"):
    case convCode("FCMIXED_X_WCHAR"):
    case convCode("VCMIXED_X_WCHAR"):
    case convCode("NTSBCS_X_WCHAR"):
    case convCode("NTMIXED_X_WCHAR"):
    case convCode("FCDBCS_X_WCHAR"):
    case convCode("VCDBCS_X_WCHAR"): return clientbiConvertString<Source::Wide>;
    case convCode("FCDBCS_X_DBCHAR"):
    case convCode("VCDBCS_X_DBCHAR"):
    case convCode("FCMIXED_X_DBCHAR"):
    case convCode("VCMIXED_X_DBCHAR"): return clientbiConvertString<Source::Graphic>;
    case convCode("FBYTES_X_BINARY"):
    case convCode("VBYTES_X_BINARY"):
    case convCode("BINARY_X_BINARY"):
    case convCode("VARBINARY_X_BINARY"):
    case convCode("FCSBCS_X_BINARY"):
    case convCode("VCSBCS_X_BINARY"):
    case convCode("FCMIXED_X_BINARY"):
    case convCode("VCMIXED_X_BINARY"): return copyServerText;
    case convCode("FCDBCS_X_BINARY"):
    case convCode("VCDBCS_X_BINARY"):
    case convCode("FCDBCS_X_CHAR_NOCONV"):
    case convCode("VCDBCS_X_CHAR_NOCONV"):
    case convCode("PASLSSBCS_X_CHAR"):
    case convCode("PASLSMIXED_X_CHAR"):
    case convCode("PASLSBYTES_X_CHAR"): return copyBytes<Source::Char>;
    case convCode("FBYTES_X_CHAR"):
    case convCode("VBYTES_X_CHAR"):
    case convCode("BINARY_X_CHAR"):
    case convCode("VARBINARY_X_CHAR"): return clientbiConvertHexToBinary<Source::Char>;
    case convCode("FBYTES_X_WCHAR"):
    case convCode("VBYTES_X_WCHAR"):
    case convCode("BINARY_X_WCHAR"):
    case convCode("VARBINARY_X_WCHAR"): return clientbiConvertHexToBinary<Source::Wide>;
    case convCode("LOBBLOC_X_BLOB_LOCATOR"):
    case convCode("LOBCLOC_X_CLOB_LOCATOR"):
    case convCode("LOBCDBCSLOC_X_DBCLOB_LOCATOR"):
    case convCode("LOBBYTES_X_BLOB_LOCATOR"):
    case convCode("LOBCSBCS_X_CLOB_LOCATOR"):
    case convCode("LOBCDBCS_X_DBCLOB_LOCATOR"):
    case convCode("LOBCMIXED_X_CLOB_LOCATOR"): return copyLocator;
    case convCode("SBCSDLINK_X_CHAR"):
    case convCode("MIXEDDLINK_X_CHAR"): return clientbiConvertDatalink<Source::Char>;
    case convCode("SBCSDLINK_X_WCHAR"):
    case convCode("MIXEDDLINK_X_WCHAR"): return clientbiConvertDatalink<Source::Wide>;
    case convCode("SBCSDLINK_X_DATALINK"):
    case convCode("MIXEDDLINK_X_DATALINK"): return convertDatalinkStructure;
    default: return nullptr;
  }
}

}  // namespace zn8
