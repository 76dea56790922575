// Character, graphic, binary and DATALINK parameter values as they are written into a request.
#include <gtest/gtest.h>

#include "convert/codes.h"
#include "convert/converters.h"

namespace zn8 {
namespace {

using namespace std::string_literals;

// Checks the exact bytes that character, graphic, binary and DATALINK values take in a request,
// and the result code when a value is refused. Each test lists its cases in a table, and
// expectWrites() runs them one by one, each with a new request buffer, write window and parameter
// block, so that no case can affect the next. The application's text is UTF-8 and its wide text
// little-endian UTF-16 throughout.
struct Case {
  CLIENT_CONV_CODE conversion;
  DDEntry entry;
  std::string source;
  // Not looked at when rc is a failure, so such cases leave it empty.
  std::string wire;
  Zrc rc = Zrc::Ok;
  Flags<InputOption> options{};
};

void expectWrites(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases.begin());
    std::array<uint8_t, 4096> request{};
    zn8UCinterface uci;
    uci.writeWindow = {request.data(), request.data() + request.size()};
    ValueWriter writer(uci);
    CLIENTBI_PARMS parms;
    parms.AppCodepage = cpUtf8;
    parms.WideCodepage = cpUtf16LE;
    parms.InputOptions.set(c.options);
    // The same conversion fills both places of the cell, so the choice of converter rests on the
    // case alone.
    const CLIENT_CONV_ENTRY cell{c.conversion, c.conversion};
    InputValue value{
        parms, c.entry, cell, writer, asBytes(c.source).data(), int64_t(c.source.size())};

    // A wrong result code ends this call, and the cases after it in the list are not run.
    ASSERT_EQ(inputConverterFor(cell)(value), c.rc);
    if (failed(c.rc)) continue;
    EXPECT_EQ(asText({request.data(), uci.writeWindow.next}), c.wire);
  }
}

TEST(StringInput, TextIsConvertedFramedAndNeverCut) {
  constexpr auto narrow = convCode("VCMIXED_X_CHAR"), wide = convCode("VCMIXED_X_WCHAR");
  // Varying values start with a two-byte big-endian length, which counts bytes for character
  // columns and two-byte characters for graphic ones: "xy" as graphic is 2 and then four bytes.
  // The limit applies after conversion: "ä" shrinks to one byte and fits a length of 1, while the
  // euro sign grows from two bytes to three and needs 3. A value ending inside a character, such
  // as "a\xC3", is ValueTooLong, but \xFF, which cannot begin one, is Unconvertible.
  expectWrites({
      {narrow, {SQLDD_VCMIXED, 3, 1208}, "abc", "\0\3abc"s},
      {narrow, {SQLDD_VCMIXED, 3, 1208}, "", "\0\0"s},
      {narrow, {SQLDD_VCMIXED, 3, 1208}, "abcd", "", Zrc::ValueTooLong},
      {narrow, {SQLDD_VCSBCS, 1, 819}, "ä", "\0\1\xE4"s},
      // Text of the column's own page is copied whole, but only whole characters of it.
      {narrow, {SQLDD_VCMIXED, 3, 1208}, "é", "\0\2é"s},
      {narrow, {SQLDD_VCSBCS, 4, 1208}, "ab\0c"s, "\0\4ab\0c"s},
      {narrow, {SQLDD_VCMIXED, 3, 1208}, "a\xC3", "", Zrc::ValueTooLong},
      {narrow, {SQLDD_VCMIXED, 3, 1208}, "\xFF", "", Zrc::Unconvertible},
      {convCode("FCSBCS_X_CHAR"), {SQLDD_FCSBCS, 3, 500}, "A", "\xC1\x40\x40"},
      {convCode("NTSBCS_X_CHAR"), {SQLDD_NTSBCS, 3, 1208}, "ab", "ab\0"s},
      {wide, {SQLDD_VCMIXED, 3, 1208}, "\xAC\x20", "\0\3€"s},
      {wide, {SQLDD_VCMIXED, 2, 1208}, "\xAC\x20", "", Zrc::ValueTooLong},
      {wide, {SQLDD_VCMIXED, 9, 1208}, "a\0b"s, "", Zrc::ValueTooLong},
      {convCode("VCDBCS_X_WCHAR"), {SQLDD_VCDBCS, 2, 1200}, "x\0y\0"s, "\0\2\0x\0y"s},
      {convCode("FCDBCS_X_CHAR"), {SQLDD_FCDBCS, 2, 1200}, "x", "\0x\0 "s},
      {convCode("VCDBCS_X_CHAR_NOCONV"), {SQLDD_VCDBCS, 2, 1200}, "x", "", Zrc::InvalidValue},
      // Bytes taken as graphic are padded with the page's double-byte blank, not 0x20 0x20.
      {convCode("FCDBCS_X_CHAR_NOCONV"), {SQLDD_FCDBCS, 2, 1200}, "\0x"s, "\0x\0 "s},
  });
}

// Under a code-page override the wide bytes go unchanged, but never past the column's length.
TEST(StringInput, OverriddenWideTextIsCopiedWithinTheColumn) {
  constexpr auto wide = convCode("VCMIXED_X_WCHAR");
  for (const InputOption override :
       {InputOption::CodePageOverride, InputOption::CharCodePageOverride}) {
    SCOPED_TRACE(int(override));
    // Converted, these four bytes would be "ab" and fit either column; copied unchanged they need
    // all four, so a length of 3 refuses them.
    expectWrites({
        {wide, {SQLDD_VCMIXED, 4, 1208}, "a\0b\0"s, "\0\4a\0b\0"s, Zrc::Ok, {override}},
        {wide, {SQLDD_VCMIXED, 3, 1208}, "a\0b\0"s, "", Zrc::ValueTooLong, {override}},
        {convCode("FCMIXED_X_WCHAR"),
         {SQLDD_FCMIXED, 3, 1208},
         "a\0b\0"s,
         "",
         Zrc::ValueTooLong,
         {override}},
    });
  }
}

TEST(StringInput, BytesAreCopiedOrReadFromHexadecimalText) {
  constexpr auto hex = convCode("VBYTES_X_CHAR");
  // Two digits make one byte, so "0aFF" needs a length of 2, and an odd count fails just as a
  // letter outside A to F does. The wide literals are split because "\01" would be read as a
  // single octal escape.
  expectWrites({
      {convCode("FBYTES_X_BINARY"), {SQLDD_FBYTES, 3}, "\xFF", "\xFF  "},
      {convCode("BINARY_X_BINARY"), {SQLDD_BINARY, 3}, "\xFF", "\xFF\0\0"s},
      {hex, {SQLDD_VBYTES, 2}, "0aFF", "\0\2\x0A\xFF"s},
      {hex, {SQLDD_VBYTES, 1}, "0aFF", "", Zrc::ValueTooLong},
      {hex, {SQLDD_VBYTES, 2}, "0G", "", Zrc::NotANumber},
      {hex, {SQLDD_VBYTES, 2}, "0aF", "", Zrc::NotANumber},
      // A short value keeps a fixed field's width: blanks for bytes, zeros for BINARY.
      {convCode("FBYTES_X_CHAR"), {SQLDD_FBYTES, 3}, "41", "A  "},
      {convCode("BINARY_X_CHAR"), {SQLDD_BINARY, 3}, "41", "A\0\0"s},
      {convCode("BINARY_X_WCHAR"),
       {SQLDD_BINARY, 3},
       "4\0"
       "1\0"s,
       "A\0\0"s},
      {convCode("BINARY_X_WCHAR"),
       {SQLDD_BINARY, 2},
       "4\0"
       "1\0"s,
       "A\0"s},
  });
}

TEST(StringInput, ADatalinkIsBuiltFromItsSixFields) {
  constexpr auto link = convCode("MIXEDDLINK_X_CHAR");
  constexpr DDEntry entry{SQLDD_MIXEDDLINK, 32767, 1208};
  // The length 0x19 is 25: 5 digits, a 4-byte code, 5 digits, 8 option bytes and the 3 of "a,b".
  // The sixth field runs to the end and keeps its comma, the empty fourth is accepted, and 300
  // leaves 300 - 256 = 44, or 0x2C, in its byte. A code of more than four characters or a missing
  // field is InvalidArgument, while 255 commas are refused as too long although they separate
  // enough fields.
  expectWrites({
      {link, entry, "1,URL,3,,300,a,b",
       "\0\x19"
       "00001URL\0"
       "00003\x2C\0\0\0\0\0\0\0a,b"s},
      {link, entry, "1,LONGER,3,0,0,a", "", Zrc::InvalidArgument},
      {link, entry, "1,URL,3,0,0", "", Zrc::InvalidArgument},
      {link, entry, std::string(255, ','), "", Zrc::ValueTooLong},
  });
}

}  // namespace
}  // namespace zn8
