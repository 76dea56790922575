// SQL_C_PTR addresses and DATALINK values.
#include "convert/codes.h"
#include "output_support.h"

namespace zn8 {
namespace {

using namespace std::string_literals;
using namespace testing_output;

// Checks two kinds of output: values handed to the application as an address, and DATALINK values
// handed over as a structure or as text. The fixture copies the base matrix, adds the DATALINK
// structure cell to the copy and points the inherited matrix at it, so the copy has to live as
// long as the fixture. The pointer tests build an OutputValue by hand to control where the source
// lies, while the DATALINK tests go through the inherited convert().
class PointerOutput : public testing::Test, protected Output {
 protected:
  // No template offers the structure; a midrange connection's matrix does.
  PointerOutput() {
    constexpr CLIENT_CONV_CODE code = convCode("MIXEDDLINK_X_DATALINK");
    (*withStructures)[SQLDD_MIXEDDLINK][CType::Datalink] = {code, code};
    matrix = withStructures.get();
    parms.AppCodepage = cpUtf8;
    parms.WideCodepage = cpUtf16LE;
  }
  std::unique_ptr<CLIENT_CONV_MATRIX> withStructures =
      std::make_unique<CLIENT_CONV_MATRIX>(baseTemplate());

  const uint8_t* addressIn(const Result& result) {
    uintptr_t address = 0;
    std::memcpy(&address, result.bytes.data(), sizeof address);
    return reinterpret_cast<const uint8_t*>(address);
  }
};

// The target receives the address of the reply's own bytes, so the reply must outlive the use of
// that address.
TEST_F(PointerOutput, AValueInTheReplyIsPointedAtWhereItLies) {
  const DDEntry column{SQLDD_VCSBCS, 20, cpUtf8};
  const std::string reply = "hello";
  const CLIENT_CONV_ENTRY& cell = baseTemplate()[column.type][CType::Ptr];
  std::array<uint8_t, sizeof(void*)> target{};
  OutputValue value{parms, column, cell, target};
  value.source = asBytes(reply);
  ASSERT_EQ(outputConverterFor(cell)(value), Zrc::Ok);
  EXPECT_EQ(value.iValueLength, 5);
  EXPECT_EQ(loadNumber<uintptr_t>(target.data()), reinterpret_cast<uintptr_t>(reply.data()));
}

// The gathered buffer is refilled for each length, so an address into it would not survive the
// next value; the converter has to copy into a scratch slot.
TEST_F(PointerOutput, AGatheredValueGetsASlotOfItsOwnSizedForIt) {
  const DDEntry column{SQLDD_VCSBCS, 32767, cpUtf8};
  const CLIENT_CONV_ENTRY& cell = baseTemplate()[column.type][CType::Ptr];
  PointerScratch scratch;
  std::vector<const uint8_t*> addresses;
  // 40000 is more than the column's 32767, so the slot has to follow the value's length and not
  // the column's. Each length has its own fill letter: 32767 % 26 is 7, which gives 'h'.
  for (size_t length : {32767, 3, 40000}) {
    parms.gathered.assign(length, uint8_t('a' + length % 26));
    std::array<uint8_t, sizeof(void*)> target{};
    OutputValue value{parms, column, cell, target};
    value.pointerScratch = &scratch;
    value.source = parms.gathered;
    ASSERT_EQ(outputConverterFor(cell)(value), Zrc::Ok);
    const auto* address = reinterpret_cast<const uint8_t*>(loadNumber<uintptr_t>(target.data()));
    EXPECT_NE(address, parms.gathered.data());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(address), length),
              std::string(length, char('a' + length % 26)));
    addresses.push_back(address);
  }
  EXPECT_EQ(scratch.used, 3u);
  scratch.reset();
  EXPECT_EQ(scratch.slots.size(), 3u) << "the slots are kept for the next row";
}

// A DATALINK value: 5 digits, a code, 5 digits of the first part's length, 8 option bytes, text.
const std::string link =
    "00012URL 00004\x07"
    "0000000http://host/a"s;
const DDEntry datalink{SQLDD_MIXEDDLINK, 200, cpUtf8};

TEST_F(PointerOutput, DatalinksBecomeTheirStructureOrTheirText) {
  const Result structure = convert(datalink, CType::Datalink, link, 256);
  ASSERT_EQ(structure.rc, Zrc::Ok);
  EXPECT_EQ(structure.length, 256);
  // The 16-byte head is 12, "URL ", 4 and the length of the rest: 35 bytes of link less 22 before
  // the text and 4 of its first part leave 9.
  EXPECT_EQ(structure.bytes.substr(0, 16),
            le(12u) + "URL " + le(4u) + le(uint32_t(link.size() - 26)));
  EXPECT_EQ(structure.bytes.substr(16, link.size() - 14), link.substr(14));

  const Result text = convert(datalink, CType::Char, link, 40);
  EXPECT_EQ(text.rc, Zrc::Ok);
  EXPECT_EQ(text.text(), "12,URL ,4,9,7,http://host/a\0"s);
  const Result cut = convert(datalink, CType::Char, link, 10);
  EXPECT_EQ(cut.rc, Zrc::Truncated);
  // A cut value still reports its full 27 characters, though the buffer holds 10.
  EXPECT_EQ(cut.length, 27);
}

TEST_F(PointerOutput, DatalinkLengthsAreCheckedNotTrusted) {
  // 21 bytes end one short of the 22 that precede the text.
  EXPECT_EQ(convert(datalink, CType::Datalink, link.substr(0, 21), 256).rc, Zrc::MalformedValue);
  // A first part of 99 bytes cannot lie within the 13 bytes of text.
  EXPECT_EQ(convert(datalink, CType::Datalink, "00012URL 00099" + link.substr(14), 256).rc,
            Zrc::MalformedValue);
  const std::string longLink = link + std::string(300, 'x');
  const Result cut = convert(datalink, CType::Datalink, longLink, 256);
  EXPECT_EQ(cut.rc, Zrc::Truncated);
  // After the 16-byte head, a 256-byte target has room for 240 of the bytes that follow the two
  // numbers and the code.
  EXPECT_EQ(cut.bytes.substr(16), longLink.substr(14, 240));
}

}  // namespace
}  // namespace zn8
