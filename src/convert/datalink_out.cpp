// Server DATALINK values into the application's DATALINK structure or into text.
//
// The value: five digits of a first number, a four-character code, five digits of the length T of
// the first part of the link, eight option bytes (the first a binary number), then the link.
#include <charconv>
#include <new>

#include "convert/codes.h"
#include "convert/converters.h"
#include "convert/plain_text.h"
#include "platform/nls/nls.h"

namespace zn8 {
namespace {

constexpr size_t numberWidth = 5, codeWidth = 4, optionWidth = 8;
constexpr size_t headerLength = 2 * numberWidth + codeWidth + optionWidth;  // 22
constexpr size_t structureSize = 256, structureHeader = 16;
// The structure opens with four 32-bit fields: the first number, the code, T and the second length.
constexpr size_t firstAt = 0, codeAt = 4, textLengthAt = 8, secondLengthAt = 12;
constexpr uint8_t ebcdicComma = 0x6B, ebcdicZero = 0xF0;
constexpr size_t formattedDigits = 32;  // the numbers and commas that text adds to the value

struct DatalinkFields {
  uint32_t first = 0;
  ByteView code;
  uint32_t textLength = 0;  // T
  uint32_t secondLength = 0;
  ByteView rest;  // the option bytes and the link
};

std::optional<uint32_t> numberAt(ByteView value, size_t at, CodePage page) {
  PlainText plain;
  const auto text = plain.of(value.subspan(at, numberWidth), page, false);
  if (!text || text->empty()) return std::nullopt;
  uint32_t number = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), number);
  if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return number;
}

// A value shorter than its header, or whose first part is longer than its link, makes no sense.
Zrc readFields(const OutputValue& out, DatalinkFields& fields) {
  const ByteView value = out.source;
  if (value.size() < headerLength) return Zrc::MalformedValue;
  const auto first = numberAt(value, 0, out.entry.ccsid);
  const auto textLength = numberAt(value, numberWidth + codeWidth, out.entry.ccsid);
  if (!first || !textLength || *textLength > value.size() - headerLength)
    return Zrc::MalformedValue;
  fields.first = *first;
  fields.code = value.subspan(numberWidth, codeWidth);
  fields.textLength = *textLength;
  fields.secondLength = uint32_t(value.size() - headerLength - *textLength);
  fields.rest = value.subspan(2 * numberWidth + codeWidth);
  return Zrc::Ok;
}

// The structure: first number, code, T, the second length and what room is left of the rest. A
// value longer than the structure holds is cut with 01004.
Zrc clientboReadDatalink(OutputValue& out) {
  out.iValueLength = structureSize;
  DatalinkFields fields;
  if (Zrc rc = readFields(out, fields); failed(rc)) return rc;
  if (!out.target.data()) return Zrc::Ok;
  if (out.target.size() < structureSize) return Zrc::InvalidArgument;
  uint8_t* to = out.target.data();
  storeNumber(to + firstAt, fields.first);
  std::ranges::copy(fields.code, to + codeAt);
  storeNumber(to + textLengthAt, fields.textLength);
  storeNumber(to + secondLengthAt, fields.secondLength);

  const ByteSpan room = out.target.subspan(structureHeader, structureSize - structureHeader);
  const CodePage page = out.entry.ccsid;
  ByteView rest = fields.rest;
  if (isEbcdic(page) && page != out.parms.AppCodepage) {
    // The option bytes stay; the link is converted into the application's page.
    const size_t options = std::min(rest.size(), optionWidth);
    std::copy_n(rest.begin(), options, room.begin());
    Converter converter(page, out.parms.AppCodepage);
    const Converted step = converter.sqlocpcv(rest.subspan(options), room.subspan(options));
    if (step.status == ConvertStatus::Unsupported) return Zrc::UnsupportedConversion;
    out.substituted = step.substituted;
    rest = rest.first(options + step.consumed);
  } else {
    const size_t copied = std::min(rest.size(), room.size());
    std::copy_n(rest.begin(), copied, room.begin());
    rest = rest.first(copied);
  }
  out.iTargetBytesWritten = structureSize;
  out.iSourceBytesConsumed = 2 * numberWidth + codeWidth + rest.size();
  return rest.size() < fields.rest.size() ? Zrc::Truncated : Zrc::Ok;
}

// first,code,T,second,option,link with the digits and commas in the column's code page, so that
// the whole text converts as one.
Zrc clientboFormatDatalink(const OutputValue& out, const DatalinkFields& fields, Bytes& text) {
  const bool ebcdic = isEbcdic(out.entry.ccsid);
  const auto put = [&](std::string_view ascii) {
    for (char c : ascii) {
      uint8_t byte = uint8_t(c);
      if (ebcdic) byte = c == ',' ? ebcdicComma : uint8_t(ebcdicZero + (c - '0'));
      text.push_back(byte);
    }
  };
  const auto number = [&](uint32_t value) {
    std::array<char, 12> digits;
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    put({digits.data(), size_t(end - digits.data())});
    put(",");
  };
  try {
    text.clear();
    text.reserve(out.source.size() + formattedDigits);
    number(fields.first);
    text.insert(text.end(), fields.code.begin(), fields.code.end());
    put(",");
    number(fields.textLength);
    number(fields.secondLength);
    std::array<char, 4> option;
    const auto end =
        std::to_chars(option.data(), option.data() + option.size(), fields.rest[0]).ptr;
    put({option.data(), size_t(end - option.data())});
    put(",");
    const ByteView link = fields.rest.subspan(optionWidth);
    text.insert(text.end(), link.begin(), link.end());
  } catch (const std::bad_alloc&) {
    return Zrc::NoMemory;
  }
  return Zrc::Ok;
}

Zrc clientboConvertDatalink(OutputValue& out) {
  DatalinkFields fields;
  if (Zrc rc = readFields(out, fields); failed(rc)) return rc;
  Bytes text;
  if (Zrc rc = clientboFormatDatalink(out, fields, text); failed(rc)) return rc;

  const bool wide = out.cell.conv == convCode("SBCSDLINK_X_WCHAR") ||
                    out.cell.conv == convCode("MIXEDDLINK_X_WCHAR");
  const CodePage page = out.entry.ccsid == 0 ? out.parms.AppCodepage : out.entry.ccsid;
  const CodePage target = wide ? out.parms.WideCodepage : out.parms.AppCodepage;
  const size_t nulSize = size_t(wide ? out.parms.WideNulSize() : out.parms.NulSize());
  if (page == target) return deliverText(out, text, target, nulSize);
  Converter converter(page, target);
  return deliverConvertedText(out, text, converter, nulSize);
}

}  // namespace

OutputConverter datalinkOutputConverter(const CLIENT_CONV_ENTRY& cell) {
  if (cell.convFunction == CLIENT_CONV_DATALINK_CONVERSIONS) return clientboConvertDatalink;
  const bool structure = cell.convFunction == convCode("SBCSDLINK_X_DATALINK") ||
                         cell.convFunction == convCode("MIXEDDLINK_X_DATALINK");
  return structure ? clientboReadDatalink : nullptr;
}

}  // namespace zn8
