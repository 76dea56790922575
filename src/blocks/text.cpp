// Measuring, converting and writing back the strings of the API in their own encodings.
#include "blocks/text.h"

#include <cstring>
#include <limits>

#include "blocks/handles.h"

namespace zn8 {
namespace {

// Compares bytes, so neither the alignment of the text nor its byte order matters. The text must
// end in a zero unit, as nothing else stops the loop.
size_t measureWide(const uint8_t* text) {
  size_t bytes = 0;
  while (text[bytes] != 0 || text[bytes + 1] != 0) bytes += sizeof(char16_t);
  return bytes;
}

// The bytes that the rest of a value takes, converted.
size_t measureRest(Converter& converter, ByteView rest) {
  // The converted pieces are thrown away and only their sizes added up, so a long value needs no
  // buffer of its own length.
  std::array<uint8_t, 512> scratch;
  size_t length = 0;
  for (;;) {
    const Converted piece = converter.sqlocpcv(rest, scratch);
    length += piece.written;
    if (piece.status != ConvertStatus::TargetFull) return length;
    rest = rest.subspan(piece.consumed);
  }
}

}  // namespace

AppCodePages::AppCodePages(const cliEnv& env)
    : narrow(env.fInitFailed ? cpUtf8 : env.cpApp),
      wide(env.fLittleEndianUnicode ? cpUtf16LE : cpUtf16BE),
      terminate(env.fOutputNts) {}

AppCodePages::AppCodePages(const cliDbc& dbc)
    : narrow(dbc.cpLocalChar), wide(dbc.cpUnicode), terminate(dbc.options.fOutputNts) {}

CodePage textPageOf(const cliDbc& dbc, const AppText& text) {
  return text.isWide() ? wideTextPage : dbc.cpLocalChar;
}

// The view borrows the application's memory. A length counts units, so 3 in a wide string gives 6
// bytes.
ByteView AppText::bytes() const {
  if (isNull() || hasBadLength()) return {};
  const auto* start = static_cast<const uint8_t*>(text_);
  if (length_ != SQL_NTS) return {start, size_t(length_) * (wide_ ? sizeof(char16_t) : 1)};
  return {start, wide_ ? measureWide(start) : std::strlen(static_cast<const char*>(text_))};
}

AppText AppText::toTerminator() const {
  // SQL_NTS is negative and leaves here too: such a string already ends at its terminator.
  if (isNull() || length_ <= 0) return *this;
  const ByteView given = bytes();
  if (!wide_) {
    const void* nul = std::memchr(given.data(), 0, given.size());
    if (!nul) return *this;
    return narrow(text_, static_cast<const uint8_t*>(nul) - given.data());
  }
  // Steps by whole units, since two zero bytes may straddle a pair: in UTF-16LE, 'A' and U+0100
  // are 41 00 00 01, which holds no terminator.
  for (size_t at = 0; at + 1 < given.size(); at += sizeof(char16_t)) {
    if (given[at] == 0 && given[at + 1] == 0) return wide(text_, SQLLEN(at / sizeof(char16_t)));
  }
  return *this;
}

KeptText::KeptText(const AppText& text) : given_(text) {
  if (text.isNull() || text.hasBadLength()) return;
  String copy(asText(text.bytes()));
  // A string that ends at its terminator keeps one, as an empty one differs from a length of 0.
  if (text.length() == SQL_NTS && text.isWide()) copy.push_back('\0');
  copy_ = std::make_shared<const String>(std::move(copy));
}

// The result points into the shared copy, so it must not outlive the last KeptText that holds it.
AppText KeptText::text() const {
  if (!copy_) return given_;
  const auto units = given_.length() == SQL_NTS ? SQL_NTS : given_.length();
  return given_.isWide() ? AppText::wide(copy_->data(), units)
                         : AppText::narrow(copy_->data(), units);
}

TextOutcome AppText::read(AppCodePages pages, CodePage target, String& text) const {
  const CodePage source = wide_ ? pages.wide : pages.narrow;
  // Checked first, as bytes() gives an empty view for a bad length, which would pass for an empty
  // string.
  if (hasBadLength()) return {TextOutcome::Problem::BadLength, source, target};
  if (source == target) {
    text = asText(bytes());
  } else if (auto converted = convertTextExactly(asText(bytes()), source, target)) {
    text = std::move(*converted);
  } else {
    return {TextOutcome::Problem::CodePage, source, target};
  }
  return {};
}

TextOutcome OutText::write(AppCodePages pages, std::string_view text, CodePage source) const {
  const CodePage target = wide_ ? pages.wide : pages.narrow;
  const ByteSpan buffer(static_cast<uint8_t*>(buffer_),
                        buffer_ ? size_t(std::max<SQLLEN>(capacityInBytes(), 0)) : 0);
  const size_t terminator = !pages.terminate ? 0 : wide_ ? sizeof(char16_t) : 1;
  // A buffer smaller than the terminator is given over to it whole: with 1 byte for UTF-16,
  // nothing is converted and that byte is zeroed.
  const size_t reserved = std::min(terminator, buffer.size());

  Converter converter(source, target);
  const Converted head = converter.sqlocpcv(asBytes(text), buffer.first(buffer.size() - reserved));
  if (head.status == ConvertStatus::Unsupported)
    return {TextOutcome::Problem::CodePage, source, target};
  std::ranges::fill(buffer.subspan(head.written, reserved), 0);

  const bool complete = head.status == ConvertStatus::Complete;
  // The same converter goes on from where the buffer filled up. "abcdef" into 4 narrow bytes with
  // a terminator stores "abc", adds 3 for the rest, reports 6 and returns Cut with 3 bytes
  // consumed.
  const size_t rest = complete ? 0 : measureRest(converter, asBytes(text).subspan(head.consumed));
  setLength(static_cast<SQLLEN>((head.written + rest) / unit_));
  // Without a buffer the caller asks only for the length: nothing was cut.
  if (buffer_ == nullptr || (complete && reserved == terminator)) return {};
  return {TextOutcome::Problem::Cut, source, target, head.consumed};
}

void OutText::setLength(SQLLEN length) const {
  std::visit(
      [length]<class Length>(Length* place) {
        // Clamped before the cast, which would otherwise wrap: 40000 for an SQLSMALLINT is stored
        // as 32767.
        const auto value =
            static_cast<Length>(std::min<SQLLEN>(length, std::numeric_limits<Length>::max()));
        if (place) std::memcpy(place, &value, sizeof value);
      },
      length_);
}

AppText OutText::written() const {
  const size_t width = wide_ ? sizeof(char16_t) : 1;
  const SQLLEN reported =
      std::visit([this](auto* place) -> SQLLEN { return place ? *place : capacity_; }, length_);
  // The reported length is that of the full string, so the capacity bounds it; units are then
  // turned into characters, as 6 bytes of UTF-16 into 3. For the cut "abcdef" above this gives 4,
  // and the loop stops at the terminator after 3.
  const SQLLEN most = buffer_ ? std::min(reported, capacity_) * unit_ / SQLLEN(width) : 0;
  const auto* bytes = static_cast<const uint8_t*>(buffer_);
  SQLLEN count = 0;
  while (count < most && (bytes[count * width] | bytes[(count + 1) * width - 1]) != 0) ++count;
  return wide_ ? AppText::wide(buffer_, count) : AppText::narrow(buffer_, count);
}

}  // namespace zn8
