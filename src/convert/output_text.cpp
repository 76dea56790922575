// Character, graphic and binary values into SQL_C_CHAR, SQL_C_WCHAR, SQL_C_DBCHAR and SQL_C_BINARY
// buffers: copies where the code pages agree, conversions where they don't, and in both cases the
// room, truncation, trimming, padding and the terminator.
#include <algorithm>
#include <cstring>

#include "convert/codes.h"
#include "convert/converters.h"
#include "convert/numeric_out.h"
#include "convert/output_numbers.h"
#include "convert/plain_text.h"
#include "platform/text.h"

namespace zn8 {
namespace {

ByteSpan roomOf(const OutputValue& value, size_t nulSize) {
  return value.target.first(value.target.size() - std::min(nulSize, value.target.size()));
}

Zrc terminate(OutputValue& value, size_t nulSize) {
  if (!value.target.data()) return Zrc::Ok;
  if (value.target.size() < nulSize) return Zrc::Truncated;
  putTerminator(value.target.data() + value.iTargetBytesWritten, nulSize);
  return int64_t(value.iTargetBytesWritten) < value.iValueLength ? Zrc::Truncated : Zrc::Ok;
}

// ---- The kinds of target ----

enum class TextTarget : uint8_t { Char, Wide, DbChar };

// When a value is copied as it stands, rather than converted.
enum class CopyWhen : uint8_t {
  SamePage,      // or under either override
  SamePageWide,  // or under the full override only
  FullOverride,  // only under the full override
  Always,
};

struct TextRule {
  TextTarget target = TextTarget::Char;
  CopyWhen copy = CopyWhen::SamePage;
  bool trim = false;  // trailing white space goes, under OutputOption::TrimBlanks
  bool pad = false;   // a fixed value keeps its length, under OutputOption::PadFixedLength
};

constexpr size_t unitOf(TextTarget target) { return target == TextTarget::Char ? 1 : 2; }

CodePage pageOf(TextTarget target, const CLIENTBO_PARMS& parms) {
  switch (target) {
    case TextTarget::Char: return parms.AppCodepage;
    case TextTarget::Wide: return parms.WideCodepage;
    case TextTarget::DbChar: return parms.GraphicCodepage;
  }
  return parms.AppCodepage;
}

size_t nulSizeOf(TextTarget target, const CLIENTBO_PARMS& parms) {
  return target == TextTarget::Char ? size_t(parms.NulSize()) : size_t(parms.WideNulSize());
}

// A blank of the target's width, in the order of its code page.
std::array<uint8_t, 2> blankOf(TextTarget target, CodePage page) {
  if (target == TextTarget::Char) return {sbcsBlank(page), 0};
  if (page == cpUtf16BE || page == cpUcs2) return {0x00, 0x20};
  if (isUtf16(page) || target == TextTarget::Wide) return {0x20, 0x00};
  return sqlnls_SetDbcsBlank(page);
}

// Fills `bytes` with whole blanks; an odd byte left over stays as it is.
void fillBlanks(ByteSpan bytes, TextTarget target, CodePage page) {
  const auto blank = blankOf(target, page);
  const size_t unit = unitOf(target);
  for (size_t at = 0; at + unit <= bytes.size(); at += unit)
    std::copy_n(blank.begin(), unit, bytes.begin() + ptrdiff_t(at));
}

// The written length without trailing white space.
size_t trimmedLength(ByteView text, TextTarget target, CodePage page) {
  size_t length = text.size();
  if (target == TextTarget::Char) {
    while (length > 0 && isWhiteSpace(char(text[length - 1]))) --length;
    return length;
  }
  const auto blank = blankOf(TextTarget::Wide, page);
  length -= length % 2;
  while (length >= 2 && text[length - 2] == blank[0] && text[length - 1] == blank[1]) length -= 2;
  return length;
}

bool copiesAsItStands(const OutputValue& value, const TextRule& rule, CodePage target) {
  const Flags<OutputOption> options = value.parms.OutputOptions;
  const Flags<OutputMode> modes = value.parms.OutputModes;
  const bool fullOverride = modes.has(OutputMode::CodePageOverride);
  switch (rule.copy) {
    case CopyWhen::Always: return true;
    case CopyWhen::FullOverride: return fullOverride;
    case CopyWhen::SamePageWide:
      return value.entry.ccsid == 0 || value.entry.ccsid == target ||
             options.has(OutputOption::RawCopy) || fullOverride;
    case CopyWhen::SamePage:
      return value.entry.ccsid == 0 || value.entry.ccsid == target ||
             options.has(OutputOption::RawCopy) || fullOverride ||
             modes.has(OutputMode::CharCodePageOverride);
  }
  return false;
}

// Whole characters as far as they fit: for a double-byte target, whole units of its page.
size_t wholeCharacters(ByteView text, TextTarget target, CodePage page) {
  if (target == TextTarget::Char) return sqlnlsFixDangling(text, page);
  const size_t even = text.size() - text.size() % 2;
  if (target == TextTarget::DbChar && !isUtf16(page))
    return sqlnlsFixDangling(text.first(even), page);
  return even;
}

Zrc copyText(OutputValue& value, ByteView text, TextTarget target, CodePage page, size_t nulSize) {
  ByteSpan room = roomOf(value, nulSize);
  room = room.first(room.size() - room.size() % unitOf(target));
  const size_t count = text.size() <= room.size()
                           ? text.size()
                           : wholeCharacters(text.first(room.size()), target, page);
  std::copy_n(text.begin(), count, room.begin());
  value.iTargetBytesWritten = value.iSourceBytesConsumed = count;
  value.iValueLength = int64_t(text.size());
  return count < text.size() ? Zrc::Truncated : Zrc::Ok;
}

bool isAscii(ByteView text) {
  return std::ranges::all_of(text, [](uint8_t byte) { return byte < 0x80; });
}

// A text of ASCII alone is the same characters in the converter's own pages, so between an 8-bit
// one and another, or UTF-16, it is copied or widened as it stands, as the converter would write
// it; nothing comes back for any other text, which the converter then takes.
std::optional<Zrc> copyAsciiText(OutputValue& value, ByteView text, CodePage from, CodePage page,
                                 size_t nulSize) {
  if (!value.target.data() || !isDirect(from) || isUtf16(from) || !isDirect(page)) return {};
  const ByteSpan room = roomOf(value, nulSize);
  const bool wide = isUtf16(page);
  const size_t unit = wide ? 2 : 1;
  const size_t count = std::min(text.size(), room.size() / unit);
  const size_t copied = wide ? copyAsciiUnits(text, room, count, page == cpUtf16LE)
                             : copyAsciiBytes(text, room, count);
  if (copied < count || !isAscii(text.subspan(count))) return {};
  value.iTargetBytesWritten = count * unit;
  value.iSourceBytesConsumed = count;
  value.iValueLength = int64_t(text.size() * unit);
  value.substituted = false;
  return terminate(value, nulSize);
}

// From the code page `from` into the target's page `page`.
Zrc convertTextFrom(OutputValue& value, ByteView text, CodePage from, TextTarget target,
                    CodePage page, size_t nulSize) {
  std::optional<Zrc> copied;
  if (target != TextTarget::DbChar) copied = copyAsciiText(value, text, from, page, nulSize);
  std::optional<Converter> own;
  const Zrc rc = copied ? *copied
                        : deliverConvertedText(value, text,
                                               value.converters ? value.converters->get(from, page)
                                                                : own.emplace(from, page),
                                               nulSize);
  value.cutBlanks = 0;
  if (rc != Zrc::Truncated || !value.target.data()) return rc;
  // What the cut leaves of the room is blank, in whole characters of the target.
  const ByteSpan rest = roomOf(value, nulSize).subspan(value.iTargetBytesWritten);
  fillBlanks(rest, target, page);
  const size_t blanks = rest.size() - rest.size() % unitOf(target);
  value.iTargetBytesWritten += blanks;
  value.cutBlanks = uint8_t(std::min<size_t>(blanks, UINT8_MAX));
  return Zrc::Truncated;
}

Zrc convertText(OutputValue& value, ByteView text, TextTarget target, CodePage page,
                size_t nulSize) {
  return convertTextFrom(value, text, value.entry.ccsid, target, page, nulSize);
}

// Under the BIDI setting, every text that is converted, or copied only because the pages agree, is
// reordered; the copies that an override or raw copying asks for keep their bytes as they are.
bool reordersBidi(const OutputValue& value, const TextRule& rule, CodePage page, bool copies) {
  if (!value.parms.pBidiScratch || rule.copy == CopyWhen::Always || value.entry.ccsid == 0 ||
      page == 0)
    return false;
  const Flags<OutputOption> options = value.parms.OutputOptions;
  const Flags<OutputMode> modes = value.parms.OutputModes;
  const bool asked = options.has(OutputOption::RawCopy) ||
                     modes.any({OutputMode::CodePageOverride, OutputMode::CharCodePageOverride});
  return !copies || (value.entry.ccsid == page && !asked);
}

Zrc convertBidiText(OutputValue& value, TextTarget target, CodePage page, size_t nulSize) {
  ByteView shown;
  if (Zrc rc = clientboReorderBidi(value, value.source, shown); failed(rc)) return rc;
  return convertTextFrom(value, shown, cpUtf8, target, page, nulSize);
}

// A fixed value that conversion has shortened is padded with blanks to its length, as far as the
// buffer holds them before the terminator.
void padToLength(OutputValue& value, const TextRule& rule, CodePage page, size_t nulSize) {
  const Flags<OutputOption> options = value.parms.OutputOptions;
  if (!rule.pad || !options.has(OutputOption::PadFixedLength)) return;
  if (rule.trim && options.has(OutputOption::TrimBlanks)) return;
  const size_t unit = unitOf(rule.target);
  const size_t room = value.target.size() - std::min(value.target.size(), std::max(nulSize, unit));
  size_t wanted = std::min(value.source.size() * unit, room);
  wanted -= wanted % unit;
  if (value.iTargetBytesWritten >= wanted) return;
  fillBlanks(value.target.subspan(value.iTargetBytesWritten, wanted - value.iTargetBytesWritten),
             rule.target, page);
  value.iTargetBytesWritten = wanted;
  value.iValueLength = std::max(value.iValueLength, int64_t(wanted));
}

// Trims, terminates or fills what has been written. `rc` is the outcome of the copy.
Zrc finishText(OutputValue& value, const TextRule& rule, CodePage page, size_t nulSize, Zrc rc) {
  const size_t size = value.target.size();
  const Flags<OutputOption> options = value.parms.OutputOptions;
  if (rule.trim && options.has(OutputOption::TrimBlanks) && size > 0) {
    const size_t kept =
        trimmedLength(value.target.first(value.iTargetBytesWritten), rule.target, page);
    value.iTargetBytesWritten = kept;
    if (kept + nulSize <= size) std::ranges::fill(value.target.subspan(kept, nulSize), 0);
    if (rc == Zrc::Ok) value.iValueLength = int64_t(kept);
    return rc;
  }
  if (nulSize > 0) {
    if (size < nulSize) return Zrc::Truncated;
    putTerminator(value.target.data() + value.iTargetBytesWritten, nulSize);
    return rc;
  }
  if (options.has(OutputOption::FillWithBlanks))
    fillBlanks(value.target.subspan(value.iTargetBytesWritten), rule.target, page);
  return rc;
}

Zrc deliverTextByRule(OutputValue& value, const TextRule& rule, size_t nulSize) {
  value.cutBlanks = 0;
  const CodePage page = pageOf(rule.target, value.parms);
  const ByteView text = value.source;
  const bool copies = copiesAsItStands(value, rule, page);
  const bool reorders = reordersBidi(value, rule, page, copies);
  // Reordering may change the length, since Arabic is shaped, so a length alone is measured so.
  if (!value.target.data() && reorders) return convertBidiText(value, rule.target, page, nulSize);
  if (!value.target.data()) {
    // Only the length is wanted: a text that is converted is measured in the target's page,
    // where that page is known.
    if (!copies && page != 0) return convertText(value, text, rule.target, page, nulSize);
    value.iValueLength = int64_t(text.size());
    return Zrc::Ok;
  }
  const Zrc rc = reorders ? convertBidiText(value, rule.target, page, nulSize)
                 : copies ? copyText(value, text, rule.target, page, nulSize)
                          : convertText(value, text, rule.target, page, nulSize);
  if (failed(rc) && rc != Zrc::Truncated) return rc;
  padToLength(value, rule, page, nulSize);
  return finishText(value, rule, page, nulSize, rc);
}

// ---- Binary data ----

enum class BinaryTarget : uint8_t { Binary, Char, Wide };

Zrc copyBinary(OutputValue& value) {
  const ByteView bytes = value.source;
  value.iValueLength = int64_t(bytes.size());
  if (!value.target.data()) return Zrc::Ok;
  const size_t count = std::min(bytes.size(), value.target.size());
  std::copy_n(bytes.begin(), count, value.target.begin());
  value.iTargetBytesWritten = value.iSourceBytesConsumed = count;
  return count < bytes.size() ? Zrc::Truncated : Zrc::Ok;
}

// Two digits a byte, high nibble first; a wide digit is one unit in the wide page's order.
Zrc hexText(OutputValue& value, TextTarget target, size_t nulSize) {
  const size_t unit = unitOf(target);
  const bool bigEndian = value.parms.wideOrder() == ByteOrder::BigEndian;
  const ByteView bytes = value.source;
  value.iValueLength = int64_t(bytes.size() * 2 * unit);
  if (!value.target.data()) return Zrc::Ok;

  const ByteSpan room = roomOf(value, nulSize);
  const size_t pairs = std::min(bytes.size(), room.size() / (2 * unit));
  const auto put = [&](size_t at, char digit) {
    if (unit == 1) {
      room[at] = uint8_t(digit);
    } else {
      room[at * 2 + (bigEndian ? 1 : 0)] = uint8_t(digit);
      room[at * 2 + (bigEndian ? 0 : 1)] = 0;
    }
  };
  for (size_t index = 0; index < pairs; ++index) {
    put(2 * index, hexDigit(bytes[index] >> 4));
    put(2 * index + 1, hexDigit(bytes[index]));
  }
  value.iTargetBytesWritten = pairs * 2 * unit;
  value.iSourceBytesConsumed = pairs;
  return terminate(value, nulSize);
}

Zrc binaryAsText(OutputValue& value, TextTarget target) {
  const Flags<OutputOption> options = value.parms.OutputOptions;
  const size_t nulSize = nulSizeOf(target, value.parms);
  if (options.has(OutputOption::RawCopy)) {
    if (target == TextTarget::Wide) return Zrc::UnsupportedConversion;
  } else if (options.has(OutputOption::BinaryAsHex)) {
    return hexText(value, target, nulSize);
  }
  // The bytes as they are, with a whole terminator behind them inside the buffer.
  value.iValueLength = int64_t(value.source.size());
  if (!value.target.data()) return Zrc::Ok;
  ByteSpan room = roomOf(value, nulSize);
  room = room.first(room.size() - room.size() % unitOf(target));
  const size_t count = std::min(value.source.size(), room.size());
  std::copy_n(value.source.begin(), count, room.begin());
  value.iTargetBytesWritten = value.iSourceBytesConsumed = count;
  return terminate(value, nulSize);
}

// ---- The codes ----

constexpr TextRule fixedCharRule{TextTarget::Char, CopyWhen::SamePage, true, true};
constexpr TextRule charRule{TextTarget::Char, CopyWhen::SamePage, true};
constexpr TextRule plainCharRule{TextTarget::Char, CopyWhen::SamePage};
constexpr TextRule terminatedCharRule{TextTarget::Char, CopyWhen::SamePage, false, true};
constexpr TextRule fixedWideRule{TextTarget::Wide, CopyWhen::SamePage, true, true};
constexpr TextRule wideRule{TextTarget::Wide, CopyWhen::SamePage, true};
constexpr TextRule plainWideRule{TextTarget::Wide, CopyWhen::SamePage};
constexpr TextRule graphicWideRule{TextTarget::Wide, CopyWhen::SamePageWide};
constexpr TextRule dbcharRule{TextTarget::DbChar, CopyWhen::SamePage};
constexpr TextRule graphicDbcharRule{TextTarget::DbChar, CopyWhen::SamePageWide};
constexpr TextRule graphicCharRule{TextTarget::Char, CopyWhen::FullOverride};
constexpr TextRule noConvCharRule{TextTarget::Char, CopyWhen::Always};

struct TextCode {
  CLIENT_CONV_CODE code;
  TextRule rule;
};

constexpr TextCode textCodes[] = {
    {convCode("FCSBCS_X_CHAR"), fixedCharRule},
    {convCode("FCMIXED_X_CHAR"), fixedCharRule},
    {convCode("VCSBCS_X_CHAR"), charRule},
    {convCode("VCMIXED_X_CHAR"), charRule},
    {convCode("NTSBCS_X_CHAR"), terminatedCharRule},
    {convCode("NTMIXED_X_CHAR"), terminatedCharRule},
    {convCode("NTSBCS_X_WCHAR"), plainWideRule},
    {convCode("NTMIXED_X_WCHAR"), plainWideRule},
    {convCode("FCSBCS_X_WCHAR"), fixedWideRule},
    {convCode("FCMIXED_X_WCHAR"), fixedWideRule},
    {convCode("VCSBCS_X_WCHAR"), wideRule},
    {convCode("VCMIXED_X_WCHAR"), wideRule},
    {convCode("FCDBCS_X_WCHAR"), graphicWideRule},
    {convCode("VCDBCS_X_WCHAR"), graphicWideRule},
    {convCode("FCMIXED_X_DBCHAR"), dbcharRule},
    {convCode("VCMIXED_X_DBCHAR"), dbcharRule},
    {convCode("FCDBCS_X_DBCHAR"), graphicDbcharRule},
    {convCode("VCDBCS_X_DBCHAR"), graphicDbcharRule},
    {convCode("FCDBCS_X_CHAR"), graphicCharRule},
    {convCode("VCDBCS_X_CHAR"), graphicCharRule},
    {convCode("FCDBCS_X_CHAR_NOCONV"), noConvCharRule},
    {convCode("VCDBCS_X_CHAR_NOCONV"), noConvCharRule},
    // Inline LOB values, and XML, which arrives as character data.
    {convCode("LOBCSBCS_X_CHAR"), plainCharRule},
    {convCode("LOBCMIXED_X_CHAR"), plainCharRule},
    {convCode("LOBCDBCS_X_CHAR"), graphicCharRule},
    {convCode("LOBCDBCS_X_CHAR_NOCONV"), noConvCharRule},
    {convCode("LOBCSBCS_X_WCHAR"), plainWideRule},
    {convCode("LOBCMIXED_X_WCHAR"), plainWideRule},
    {convCode("LOBCDBCS_X_WCHAR"), graphicWideRule},
    {convCode("LOBCDBCS_X_DBCHAR"), graphicDbcharRule},
    {convCode("XMLSTR_INTENC_X_CHAR"), plainCharRule},
    {convCode("XMLSTR_EXTENC_X_CHAR"), plainCharRule},
    {convCode("XMLSTR_INTENC_X_WCHAR"), plainWideRule},
    {convCode("XMLSTR_EXTENC_X_WCHAR"), plainWideRule},
    {convCode("XMLSTR_INTENC_X_DBCHAR"), graphicDbcharRule},
    {convCode("XMLSTR_EXTENC_X_DBCHAR"), graphicDbcharRule},
};

struct BinaryCode {
  CLIENT_CONV_CODE code;
  BinaryTarget target;
};

constexpr BinaryCode binaryCodes[] = {
    {convCode("FBYTES_X_BINARY"), BinaryTarget::Binary},
    {convCode("VBYTES_X_BINARY"), BinaryTarget::Binary},
    {convCode("FCSBCS_X_BINARY"), BinaryTarget::Binary},
    {convCode("VCSBCS_X_BINARY"), BinaryTarget::Binary},
    {convCode("FCMIXED_X_BINARY"), BinaryTarget::Binary},
    {convCode("VCMIXED_X_BINARY"), BinaryTarget::Binary},
    {convCode("FCDBCS_X_BINARY"), BinaryTarget::Binary},
    {convCode("VCDBCS_X_BINARY"), BinaryTarget::Binary},
    {convCode("BINARY_X_BINARY"), BinaryTarget::Binary},
    {convCode("VARBINARY_X_BINARY"), BinaryTarget::Binary},
    {convCode("LOBBYTES_X_BINARY"), BinaryTarget::Binary},
    {convCode("LOBCSBCS_X_BINARY"), BinaryTarget::Binary},
    {convCode("LOBCDBCS_X_BINARY"), BinaryTarget::Binary},
    {convCode("LOBCMIXED_X_BINARY"), BinaryTarget::Binary},
    {convCode("XMLSTR_INTENC_X_BINARY"), BinaryTarget::Binary},
    {convCode("XMLSTR_EXTENC_X_BINARY"), BinaryTarget::Binary},
    {convCode("FBYTES_X_CHAR"), BinaryTarget::Char},
    {convCode("VBYTES_X_CHAR"), BinaryTarget::Char},
    {convCode("BINARY_X_CHAR"), BinaryTarget::Char},
    {convCode("VARBINARY_X_CHAR"), BinaryTarget::Char},
    {convCode("LOBBYTES_X_CHAR"), BinaryTarget::Char},
    {convCode("FBYTES_X_WCHAR"), BinaryTarget::Wide},
    {convCode("VBYTES_X_WCHAR"), BinaryTarget::Wide},
    {convCode("BINARY_X_WCHAR"), BinaryTarget::Wide},
    {convCode("VARBINARY_X_WCHAR"), BinaryTarget::Wide},
    {convCode("LOBBYTES_X_WCHAR"), BinaryTarget::Wide},
};

// Character data into a binary buffer: converted as for SQL_C_CHAR, without a terminator.
constexpr CLIENT_CONV_CODE binaryCharCodes[] = {
    convCode("FCSBCS_X_BINARY_CHAR"),  convCode("VCSBCS_X_BINARY_CHAR"),
    convCode("FCMIXED_X_BINARY_CHAR"), convCode("VCMIXED_X_BINARY_CHAR"),
    convCode("FCDBCS_X_BINARY_CHAR"),  convCode("VCDBCS_X_BINARY_CHAR"),
};

// Under SQL_ATTR_WCHARTYPE graphic data bound as SQL_C_DBCHAR go out as wide characters.
constexpr TextRule dbcharAsWideRule{TextTarget::Wide, CopyWhen::SamePageWide};

// A text in the application's own page that fits its buffer whole, with nothing asked of it but
// its terminator: what the rules come to for most fetched text, without their walk. Nothing comes
// back for any other, which the rules then take.
std::optional<Zrc> copyWholeText(OutputValue& value) {
  const ByteView text = value.source;
  if (!copyTextAsItStands(value.parms, value.entry.ccsid, text, value.target)) return std::nullopt;
  value.iTargetBytesWritten = value.iSourceBytesConsumed = text.size();
  value.iValueLength = int64_t(text.size());
  return Zrc::Ok;
}

// The same for a text of ASCII alone from an 8-bit page into UTF-16: widened as the rules widen it,
// a unit a character, when it fits its buffer whole with its terminator and nothing copies it as it
// stands. Nothing comes back for any other, which the rules then take.
std::optional<Zrc> widenWholeText(OutputValue& value) {
  const ByteView text = value.source;
  if (!widenTextInHand(value.parms, value.entry, text, value.target)) return std::nullopt;
  value.iTargetBytesWritten = 2 * text.size();
  value.iSourceBytesConsumed = text.size();
  value.iValueLength = int64_t(2 * text.size());
  value.substituted = false;
  return Zrc::Ok;
}

template <CLIENT_CONV_CODE code>
Zrc textByCode(OutputValue& value) {
  constexpr TextRule rule = [] {
    for (const TextCode& row : textCodes)
      if (row.code == code) return row.rule;
    throw "no text rule";
  }();
  if constexpr (rule.target == TextTarget::Char && rule.copy == CopyWhen::SamePage) {
    if (const std::optional<Zrc> copied = copyWholeText(value)) return *copied;
  }
  if constexpr (rule.target == TextTarget::Wide && rule.copy == CopyWhen::SamePage) {
    if (const std::optional<Zrc> widened = widenWholeText(value)) return *widened;
  }
  if constexpr (rule.target == TextTarget::DbChar && rule.copy == CopyWhen::SamePageWide) {
    if (value.parms.GraphicOption != 0)
      return deliverTextByRule(value, dbcharAsWideRule, size_t(value.parms.WideNulSize()));
  }
  return deliverTextByRule(value, rule, nulSizeOf(rule.target, value.parms));
}

template <BinaryTarget target>
Zrc binaryByTarget(OutputValue& value) {
  if constexpr (target == BinaryTarget::Binary) return copyBinary(value);
  if constexpr (target == BinaryTarget::Char) return binaryAsText(value, TextTarget::Char);
  return binaryAsText(value, TextTarget::Wide);
}

Zrc binaryCharText(OutputValue& value) {
  const bool graphic = value.cell.conv == convCode("FCDBCS_X_BINARY_CHAR") ||
                       value.cell.conv == convCode("VCDBCS_X_BINARY_CHAR");
  return deliverTextByRule(value, graphic ? graphicCharRule : plainCharRule, 0);
}

// ---- XML in external encoding ----

// Where a prefix may be cut: after a whole character of its page.
size_t wholePrefix(ByteView prefix, size_t room, CodePage page) {
  if (prefix.size() <= room) return prefix.size();
  if (isUtf16(page)) return room & ~size_t{1};
  return sqlnlsFixDangling(prefix.first(room), page);
}

// The prefix at the start of the target, as far as it goes before the terminator; gives the bytes
// written.
size_t clientboWriteXMLDeclaration(const OutputValue& value, ByteView prefix, CodePage page,
                                   size_t nulSize) {
  if (!value.target.data()) return 0;
  const size_t put = wholePrefix(prefix, roomOf(value, nulSize).size(), page);
  std::copy_n(prefix.begin(), put, value.target.begin());
  return put;
}

// The value's declaration, then its text as any character value: the length told counts the
// whole declaration, also where the buffer holds only part of it.
Zrc withXmlDeclaration(OutputValue& value, OutputConverter text, CodePage page, size_t nulSize) {
  ByteView prefix;
  if (Zrc rc = xmlDeclarationOf(value.parms, page, value.parms.fXmlDeclaration, prefix); failed(rc))
    return rc;
  if (prefix.empty()) return text(value);
  OutputValue rest = value;
  const size_t put = clientboWriteXMLDeclaration(value, prefix, page, nulSize);
  if (value.target.data()) rest.target = value.target.subspan(put);
  const Zrc rc = text(rest);
  value.iTargetBytesWritten = put + rest.iTargetBytesWritten;
  value.iSourceBytesConsumed = rest.iSourceBytesConsumed;
  value.iValueLength = rest.iValueLength + std::ssize(prefix);
  value.substituted = rest.substituted;
  return rc == Zrc::Ok && put < prefix.size() ? Zrc::Truncated : rc;
}

Zrc xmlAsChar(OutputValue& value) {
  return withXmlDeclaration(value, textByCode<convCode("XMLSTR_EXTENC_X_CHAR")>,
                            value.parms.AppCodepage, size_t(value.parms.NulSize()));
}

Zrc xmlAsWide(OutputValue& value) {
  return withXmlDeclaration(value, textByCode<convCode("XMLSTR_EXTENC_X_WCHAR")>,
                            value.parms.WideCodepage, size_t(value.parms.WideNulSize()));
}

Zrc xmlAsDbchar(OutputValue& value) {
  const CodePage page =
      value.parms.GraphicOption != 0 ? value.parms.WideCodepage : value.parms.GraphicCodepage;
  return withXmlDeclaration(value, textByCode<convCode("XMLSTR_EXTENC_X_DBCHAR")>, page,
                            size_t(value.parms.WideNulSize()));
}

// The bytes as they came, in the value's own code page.
Zrc xmlAsBinary(OutputValue& value) {
  return withXmlDeclaration(value, copyBinary, value.entry.ccsid, 0);
}

// One entry a code: the converter of each detailed code of this family, or null.
constexpr auto textConverters = [] {
  std::array<OutputConverter, convCodeCount> table{};
  [&]<size_t... index>(std::index_sequence<index...>) {
    ((table[textCodes[index].code] = &textByCode<textCodes[index].code>), ...);
  }
  (std::make_index_sequence<std::size(textCodes)>());
  for (const BinaryCode& row : binaryCodes) {
    switch (row.target) {
      case BinaryTarget::Binary: table[row.code] = binaryByTarget<BinaryTarget::Binary>; break;
      case BinaryTarget::Char: table[row.code] = binaryByTarget<BinaryTarget::Char>; break;
      case BinaryTarget::Wide: table[row.code] = binaryByTarget<BinaryTarget::Wide>; break;
    }
  }
  for (CLIENT_CONV_CODE code : binaryCharCodes) table[code] = binaryCharText;
  table[convCode("XMLSTR_EXTENC_X_CHAR")] = xmlAsChar;
  table[convCode("XMLSTR_EXTENC_X_WCHAR")] = xmlAsWide;
  table[convCode("XMLSTR_EXTENC_X_DBCHAR")] = xmlAsDbchar;
  table[convCode("XMLSTR_EXTENC_X_BINARY")] = xmlAsBinary;
  return table;
}();

OutputConverter textConverterOf(CLIENT_CONV_CODE code) {
  return code >= 0 && code < convCodeCount ? textConverters[size_t(code)] : nullptr;
}

}  // namespace

Zrc deliverText(OutputValue& value, ByteView text, CodePage page, size_t nulSize) {
  const ByteSpan room = roomOf(value, nulSize);
  const size_t count =
      text.size() <= room.size() ? text.size() : sqlnlsFixDangling(text.first(room.size()), page);
  std::copy_n(text.begin(), count, room.begin());
  value.iTargetBytesWritten = value.iSourceBytesConsumed = count;
  value.iValueLength = int64_t(text.size());
  return terminate(value, nulSize);
}

Zrc deliverConvertedText(OutputValue& value, ByteView text, Converter& converter, size_t nulSize) {
  converter.reset();
  Converted step = converter.sqlocpcv(text, roomOf(value, nulSize));
  value.iTargetBytesWritten = step.written;
  value.iSourceBytesConsumed = step.consumed;
  value.iValueLength = int64_t(step.written);
  value.substituted = step.substituted;

  // What does not fit is converted only to be measured.
  for (std::array<uint8_t, 1024> discarded; step.status == ConvertStatus::TargetFull;) {
    text = text.subspan(step.consumed);
    step = converter.sqlocpcv(text, discarded);
    value.iValueLength += int64_t(step.written);
  }
  if (step.status == ConvertStatus::Unsupported) return Zrc::UnsupportedConversion;
  if (value.substituted && value.cell.convFunction == CLIENT_CONV_XML_STRING_CONVERSIONS)
    return Zrc::XmlSubstitution;
  return terminate(value, nulSize);
}

bool copyTextAsItStands(const CLIENTBO_PARMS& parms, CodePage page, ByteView text,
                        ByteSpan target) {
  if (!target.data() || !textStandsAsItIs(parms, page, text.size(), target.size())) return false;
  // Most texts fetched are short: copied by moves of a fixed size, without the general copy's call.
  constexpr size_t shortText = 64;
  if (text.size() <= shortText) [[likely]]
    copyUpTo64(target.data(), text.data(), text.size());
  else
    std::memcpy(target.data(), text.data(), text.size());
  // The terminator that textStandsAsItIs() asks for is one byte.
  target[text.size()] = 0;
  return true;
}

std::optional<size_t> widenTextInHand(const CLIENTBO_PARMS& parms, const DDEntry& entry,
                                      ByteView text, ByteSpan target) {
  constexpr Flags<OutputOption> shaping{OutputOption::PadFixedLength, OutputOption::TrimBlanks,
                                        OutputOption::RawCopy};
  constexpr Flags<OutputMode> overrides{OutputMode::CodePageOverride,
                                        OutputMode::CharCodePageOverride};
  const auto nulSize = size_t(parms.WideNulSize());
  const CodePage from = entry.ccsid, page = parms.WideCodepage;
  if (!target.data() || nulSize == 0 || 2 * text.size() + nulSize > target.size() || from == 0 ||
      from == page || !isDirect(from) || isUtf16(from) || !isUtf16(page) || parms.pBidiScratch ||
      parms.OutputOptions.any(shaping) || parms.OutputModes.any(overrides))
    return std::nullopt;
  if (copyAsciiUnits(text, target, text.size(), page == cpUtf16LE) != text.size())
    return std::nullopt;
  putTerminator(target.data() + 2 * text.size(), nulSize);
  return 2 * text.size();
}

TextInHand textInHandOf(OutputConverter converter) {
  if (converter == clientboConvertDecimalToText<false>) return TextInHand::PackedChar;
  if (converter == clientboConvertDecimalToText<true>) return TextInHand::PackedWide;
  if (copiesTextAsItStands(converter)) return TextInHand::Copied;
  const bool widens = std::ranges::any_of(textCodes, [converter](const TextCode& row) {
    return row.rule.target == TextTarget::Wide && row.rule.copy == CopyWhen::SamePage &&
           converter == textConverterOf(row.code);
  });
  return widens ? TextInHand::WidenedAscii : TextInHand::None;
}

bool copiesTextAsItStands(OutputConverter converter) {
  return std::ranges::any_of(textCodes, [converter](const TextCode& row) {
    return row.rule.target == TextTarget::Char && row.rule.copy == CopyWhen::SamePage &&
           converter == textConverterOf(row.code);
  });
}

OutputConverter textOutputConverter(const CLIENT_CONV_ENTRY& cell) {
  // A family names its member in the detailed code; the other codes are their own.
  switch (cell.convFunction) {
    case CLIENT_CONV_STRING_CONVERSIONS:
    case CLIENT_CONV_LOB_CONVERSIONS:
    case CLIENT_CONV_XML_STRING_CONVERSIONS:
    case CLIENT_CONV_BINARY_CHAR_LOB_CONVERSIONS: return textConverterOf(cell.conv);
    default: return textConverterOf(cell.convFunction);
  }
}

}  // namespace zn8
