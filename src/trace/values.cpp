// One form for each C type. Long values show their beginning and their end.
#include "trace/values.h"

#include <cstring>

#include "blocks/c_types.h"
#include "blocks/handles.h"
#include "platform/decimal/decimal.h"
#include "platform/text.h"

namespace zn8 {
namespace {

// Turns one value of the application, given by type, address and lengths, into the text that the
// trace shows. CLI_utlFormatValue settles null pointers and null data first, then picks a form by
// C type. Values of fixed size are copied out of the buffer by load. Text and binary data go
// through bytesOf, which bounds them, and then abridged, which keeps a head and a tail of long
// ones. No state is kept between calls, and the application's buffer is only read.
constexpr size_t blockBytes = 4096;
constexpr size_t tailBytes = 1024;

// The application's buffers may be unaligned.
template <class T>
T load(const void* data) {
  T value;
  std::memcpy(&value, data, sizeof value);
  return value;
}

std::string_view bytesAt(const void* data, size_t size) {
  return {static_cast<const char*>(data), size};
}

String hex(std::string_view bytes) {
  String text;
  text.reserve(2 * bytes.size());
  for (const uint8_t byte : asBytes(bytes)) text.append({hexDigit(byte >> 4), hexDigit(byte)});
  return text;
}

// Lower case, without leading zeros. Sixteen digits hold the largest 64-bit number; to_chars
// writes no terminator, so its end pointer gives the length.
String hexNumber(uint64_t number) {
  char digits[16];
  return {digits, std::to_chars(digits, std::end(digits), number, 16).ptr};
}

// Text that is already wide enough stays whole: taking the smaller size keeps the unsigned
// subtraction from wrapping.
String withZeros(String digits, size_t width) {
  return digits.insert(0, width - std::min(width, digits.size()), '0');
}

String scientific(double number, int decimals) {
  char text[32];
  return {text,
          std::to_chars(text, std::end(text), number, std::chars_format::scientific, decimals).ptr};
}

// A zero byte ends what its block shows.
String printable(std::string_view text) {
  String shown;
  for (size_t at = 0; at < text.size(); at += blockBytes) {
    const std::string_view block = text.substr(at, blockBytes);
    // Without a zero byte, find gives npos and the whole block is kept. The next block shows
    // again: in 5000 bytes, a zero at 10 hides 10 to 4095, while 4096 to 4999 still appear.
    shown += block.substr(0, block.find('\0'));
  }
  return shown;
}

// A piece that cannot be converted shows as empty text.
String printableWide(std::string_view text) {
  return printable(convertText(text, traceWideCodePage(), sqlogetcpcc()).value_or(""));
}

String abridged(std::string_view bytes, const TraceSettings& settings,
                String (*show)(std::string_view)) {
  const size_t headBytes = settings.dataBlkSize * blockBytes;
  // With a dataBlkSize of 1, 5120 bytes are shown whole; 5121 become the first 4096, the dots and
  // the last 1024, which leaves out one byte.
  if (bytes.size() <= headBytes + tailBytes) return show(bytes);
  return concat(show(bytes.substr(0, headBytes)), ".....",
                show(bytes.substr(bytes.size() - tailBytes)));
}

// The bytes of a value of varying length. A terminator is looked for within the buffer only.
std::string_view bytesOf(const TraceValue& value) {
  // SQL_NTS as the buffer length sets no bound; another negative length counts as zero, so nothing
  // is read.
  const size_t limit =
      value.bufferLength == SQL_NTS ? SIZE_MAX : std::max<SQLLEN>(value.bufferLength, 0);
  const auto* data = static_cast<const char*>(value.data);
  size_t size = 0;
  // A given length is cut to the limit. With SQL_NTS, wide text is scanned two bytes at a time,
  // and only while both lie within the limit: of five bytes at most four are taken. Types other
  // than text then yield no bytes.
  if (value.length != SQL_NTS) {
    size = std::min<size_t>(std::max<SQLLEN>(value.length, 0), limit);
  } else if (value.type == CType::Char) {
    while (size < limit && data[size] != 0) ++size;
  } else if (value.type == CType::WChar) {
    while (size + 1 < limit && load<char16_t>(data + size) != 0) size += sizeof(char16_t);
  }
  return {data, size};
}

String hexForm(const TraceValue& value, const TraceSettings& settings) {
  return concat("x'", abridged(bytesOf(value), settings, hex), '\'');
}

String textForm(const TraceValue& value, const TraceSettings& settings) {
  const auto show = value.type == CType::WChar ? printableWide : printable;
  const String text = concat('"', abridged(bytesOf(value), settings, show), '"');
  // The hex form starts from the same bytes again, so it also shows what a zero byte hides in the
  // text.
  return value.alsoHex ? concat(text, " - ", hexForm(value, settings)) : text;
}

String numericForm(const SQL_NUMERIC_STRUCT& n) {
  return concat('(', int{n.precision}, ',', int{n.scale}, ')', n.sign == 1 ? "+ " : "- ",
                hex(bytesAt(n.val, sizeof n.val)));
}

String dateForm(const auto& d) {
  return concat(padded(d.year, 4), '-', padded(d.month, 2), '-', padded(d.day, 2));
}

String timeForm(const auto& t) {
  return concat(padded(t.hour, 2), ':', padded(t.minute, 2), ':', padded(t.second, 2));
}

// The structure has the fields of both a date and a time, so both templates accept it. A fraction
// of 5000 billionths gives .000005000.
String timestampForm(const SQL_TIMESTAMP_STRUCT& t) {
  return concat(dateForm(t), ' ', timeForm(t), '.', padded(t.fraction, 9));
}

String decfloatForm(const void* data, int width) {
  OSSDecfloat value(width);
  value.fromDecPacked(asBytes(bytesAt(data, value.byteSize())));
  std::array<char, OSSDecfloat::scientificRoom> text{};
  value.toScientific(text);
  return concat(text.data(), ", (x'", hex(bytesAt(data, value.byteSize())), "') ");
}

String pointerForm(const void* address, const TraceSettings& settings) {
  // Addresses change from run to run; with diffMask set the form stays empty.
  if (settings.diffMask) return {};
  return concat('&', withZeros(hexNumber(reinterpret_cast<uintptr_t>(address)), 16));
}

}  // namespace

String padded(int64_t number, size_t digits) {
  // The sign takes up one of the digits: -5 in four gives -005.
  if (number < 0) return concat('-', withZeros(concat(-number), digits - 1));
  return withZeros(concat(number), digits);
}

String handleText(uint32_t handle) { return concat(connectionOf(handle), ':', slotOf(handle)); }

String CLI_utlFormatValue(const TraceValue& value, const TraceSettings& settings) {
  const void* data = value.data;
  if (data == nullptr) return "<NULL pointer>";
  // Must come before the switch: when the length says null, the buffer need not hold a value.
  if (value.length == SQL_NULL_DATA) return "<NULL data>";
  switch (value.type) {
    case CType::Char:
    case CType::WChar: return textForm(value, settings);
    case CType::None:
    case CType::Default:
    case CType::Binary:
    case CType::DbChar:
    case CType::PackedDecimal: return hexForm(value, settings);
    case CType::Short: return concat(load<int16_t>(data));
    case CType::UShort: return concat(load<uint16_t>(data));
    case CType::Long: return concat(load<int32_t>(data));
    case CType::ULong: return concat(load<uint32_t>(data));
    case CType::BigInt: return concat(load<int64_t>(data));
    case CType::UBigInt: return concat(load<uint64_t>(data));
    case CType::TinyInt:
    case CType::UTinyInt:
    case CType::Bit: return concat(int{load<uint8_t>(data)});
    case CType::Float: return scientific(load<float>(data), 6);
    case CType::Double: return scientific(load<double>(data), 14);
    case CType::Numeric: return numericForm(load<SQL_NUMERIC_STRUCT>(data));
    case CType::Date: return dateForm(load<SQL_DATE_STRUCT>(data));
    case CType::Time: return timeForm(load<SQL_TIME_STRUCT>(data));
    case CType::Timestamp: return timestampForm(load<SQL_TIMESTAMP_STRUCT>(data));
    case CType::ClobLocator:
    case CType::BlobLocator:
    case CType::DbclobLocator: return asciiUpper(hexNumber(load<uint32_t>(data)));
    // The address itself is what is shown; nothing is read through it.
    case CType::Ptr: return pointerForm(data, settings);
    case CType::Decimal64: return decfloatForm(data, 64);
    case CType::Decimal128: return decfloatForm(data, 128);
    default: return {};
  }
}

}  // namespace zn8
