// Graphic parameter values from double-byte and wide application data.
#include "convert/input_cases.h"

namespace zn8 {
namespace {

// Runs two-byte application characters through expectWrites into graphic columns, where wcharType
// decides whether the source bytes are read as little-endian.
TEST(GraphicInput, UnderWcharTypeDoubleByteDataAreWideCharacters) {
  using enum CType;
  constexpr DDEntry varying{SQLDD_VCDBCS, 3, 1200}, fixed{SQLDD_FCDBCS, 3, 1200};
  constexpr Options wideData{.wcharType = true};
  // The length prefix counts characters, so four bytes of text give 2.
  expectWrites({
      {SQLDD_VCDBCS, DbChar, varying, "\0x\0y"s, "\0\2\0x\0y"s},
      {SQLDD_VCDBCS, DbChar, varying, "x\0y\0"s, "\0\2\0x\0y"s, Zrc::Ok, wideData},
      {SQLDD_FCDBCS, DbChar, fixed, "x\0"s, "\0x\0 \0 "s, Zrc::Ok, wideData},
      {SQLDD_VCDBCS, DbChar, varying, "a\0b\0c\0d\0"s, "", Zrc::ValueTooLong, wideData},
  });
}

}  // namespace
}  // namespace zn8
