// Bidirectional text. Under the product's BIDI setting a character value is delivered in the order
// in which it is shown, as the display of a terminal that knows no bidirectional layout needs it:
// the value is reordered whole, never piece by piece, since a piece has no layout of its own.
#include <fribidi.h>

#include "convert/convert.h"
#include "convert/converters.h"
#include "platform/log/log.h"
#include "platform/os/os.h"
#include "platform/text.h"

namespace zn8 {
namespace {

constexpr const char* bidiSetting = "ZN8BIDI";
constexpr std::string_view bidiOn = "yes";
// UTF-8 takes at most four bytes a character.
constexpr size_t widestUtf8 = 4;

bool isBidiOn(std::string_view setting) {
  return setting.size() >= bidiOn.size() && equalsIgnoringCase(setting.substr(0, 3), bidiOn);
}

// Grows a buffer of the scratch to `count` items; the product trace notes each time it must.
template <class Buffer>
void makeRoom(Buffer& buffer, size_t count) {
  if (buffer.size() >= count) return;
  pdtData("clientboConvertStringPiecewise",
          concat("Value of ", count, " exceeds ", buffer.size(), ". Reallocating pBidiScratch."));
  buffer.resize(count);
}

// The value in UTF-8: as it stands when the column's page is UTF-8, else converted into `room`.
Zrc inUtf8(const OutputValue& value, ByteView text, Bytes& room, ByteView& utf8) {
  if (value.entry.ccsid == cpUtf8) {
    utf8 = text;
    return Zrc::Ok;
  }
  makeRoom(room, widestUtf8 * text.size());
  Converter converter(value.entry.ccsid, cpUtf8);
  const Converted step = converter.sqlocpcv(text, room);
  if (step.status != ConvertStatus::Complete) return Zrc::UnsupportedConversion;
  utf8 = ByteView(room).first(step.written);
  return Zrc::Ok;
}

}  // namespace

void CLI_boSetUpBidi(DbcConversion& dbc) {
  if (!isBidiOn(environmentValue(bidiSetting).value_or(""))) return;
  dbc.bidiScratch = make<BidiScratch>();
  dbc.bidiScratch->text.resize(BidiScratch::initialBytes);
  dbc.bidiScratch->logical.resize(BidiScratch::initialBytes);
  dbc.bidiScratch->shown.resize(BidiScratch::initialBytes);
  dbc.boParms.pBidiScratch = dbc.bidiScratch.get();
}

Zrc clientboReorderBidi(const OutputValue& value, ByteView text, ByteView& shown) {
  BidiScratch& scratch = *value.parms.pBidiScratch;
  ByteView utf8;
  if (Zrc rc = inUtf8(value, text, scratch.text, utf8); failed(rc)) return rc;
  if (utf8.size() > size_t(INT32_MAX / widestUtf8)) return Zrc::UnsupportedConversion;

  makeRoom(scratch.logical, utf8.size());
  makeRoom(scratch.shown, utf8.size());
  const FriBidiStrIndex count =
      fribidi_charset_to_unicode(FRIBIDI_CHAR_SET_UTF8, reinterpret_cast<const char*>(utf8.data()),
                                 FriBidiStrIndex(utf8.size()), scratch.logical.data());
  // The paragraph's direction is that of its first strong character.
  FriBidiParType direction = FRIBIDI_PAR_ON;
  if (count > 0 && fribidi_log2vis(scratch.logical.data(), count, &direction, scratch.shown.data(),
                                   nullptr, nullptr, nullptr) == 0)
    return Zrc::UnsupportedConversion;

  // The UTF-8 text is no longer needed once its characters are read, so its room takes the result.
  makeRoom(scratch.text, widestUtf8 * size_t(count) + 1);
  const FriBidiStrIndex bytes =
      fribidi_unicode_to_charset(FRIBIDI_CHAR_SET_UTF8, scratch.shown.data(), count,
                                 reinterpret_cast<char*>(scratch.text.data()));
  shown = ByteView(scratch.text).first(size_t(bytes));
  return Zrc::Ok;
}

}  // namespace zn8
