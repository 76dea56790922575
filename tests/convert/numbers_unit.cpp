// The one range-checked store of numbers: limits, one past them, and fractions.
#include <gtest/gtest.h>

#include "convert/numbers.h"

namespace zn8 {
namespace {

DecimalDigits decimal(std::string_view text) {
  DecimalDigits number;
  EXPECT_EQ(decimalFromText(text, DecimalSyntax::Exponent, number), Zrc::Ok);
  return number;
}

template <class Target>
void expectStores(const Number& number, Zrc rc, Target expected = 0, bool dropped = false) {
  Target target{};
  const Stored stored = storeChecked(number, target);
  ASSERT_EQ(stored.rc, rc);
  if (failed(rc)) return;
  EXPECT_EQ(target, expected);
  EXPECT_EQ(stored.fractionDropped, dropped);
}

TEST(Numbers, IntegersAreStoredOnlyWithinTheTargetsRange) {
  expectStores<int16_t>(int64_t{32767}, Zrc::Ok, 32767);
  expectStores<int16_t>(int64_t{32768}, Zrc::OutOfRange);
  expectStores<int16_t>(int64_t{-32769}, Zrc::OutOfRange);
  expectStores<uint8_t>(int64_t{-1}, Zrc::OutOfRange);
  expectStores<int64_t>(uint64_t{INT64_MAX}, Zrc::Ok, INT64_MAX);
  expectStores<int64_t>(uint64_t{INT64_MAX} + 1, Zrc::OutOfRange);
  expectStores<uint64_t>(uint64_t{UINT64_MAX}, Zrc::Ok, UINT64_MAX);
  expectStores<int32_t>(decimal("-2147483648.9"), Zrc::Ok, INT32_MIN, true);
  expectStores<int32_t>(decimal("-2147483649"), Zrc::OutOfRange);
  expectStores<int64_t>(decimal("9223372036854775807"), Zrc::Ok, INT64_MAX);
  expectStores<int64_t>(decimal("9223372036854775808"), Zrc::OutOfRange);
  expectStores<int64_t>(decimal("1e40"), Zrc::OutOfRange);
}

TEST(Numbers, DoublesAreTruncatedAndNeverCastOutOfRange) {
  expectStores<int32_t>(3.7, Zrc::Ok, 3, true);
  expectStores<int32_t>(-3.7, Zrc::Ok, -3, true);
  expectStores<int32_t>(2147483647.0, Zrc::Ok, INT32_MAX);
  expectStores<int32_t>(2147483648.0, Zrc::OutOfRange);
  expectStores<int32_t>(-2147483648.5, Zrc::Ok, INT32_MIN, true);
  expectStores<int64_t>(9.3e18, Zrc::OutOfRange);
  expectStores<int64_t>(-9223372036854775808.0, Zrc::Ok, INT64_MIN);
  expectStores<uint64_t>(-0.5, Zrc::Ok, 0, true);
  expectStores<uint64_t>(18446744073709551616.0, Zrc::OutOfRange);
  expectStores<int16_t>(NAN, Zrc::OutOfRange);
  expectStores<int16_t>(INFINITY, Zrc::OutOfRange);
}

TEST(Numbers, FloatsTakeNormalMagnitudesOnly) {
  expectStores<float>(3.4028234663852886e38, Zrc::Ok, 3.4028234663852886e38f);
  expectStores<float>(3.5e38, Zrc::OutOfRange);
  expectStores<float>(1e-40, Zrc::OutOfRange);
  expectStores<float>(-0.0, Zrc::Ok, -0.0f);
  expectStores<double>(uint64_t{UINT64_MAX}, Zrc::Ok, 18446744073709551615.0);
  expectStores<double>(INFINITY, Zrc::OutOfRange);
  expectStores<double>(decimal("-12.25"), Zrc::Ok, -12.25);
}

}  // namespace
}  // namespace zn8
