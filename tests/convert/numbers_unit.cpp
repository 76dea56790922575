// The one range-checked store of numbers: limits, one past them, and fractions.
#include <gtest/gtest.h>

#include "convert/numbers.h"

namespace zn8 {
namespace {

Number decimal(std::string_view text) {
  DecimalDigits number;
  EXPECT_EQ(decimalFromText(text, DecimalSyntax::Exponent, number), Zrc::Ok);
  return Number::fromDigits(number);
}

Number of(int64_t value) { return Number::integer(value); }
Number of(uint64_t value) { return Number::unsignedInteger(value); }
Number of(double value) { return Number::floating(value); }
Number of(float value) { return Number::floating(value, true); }
Number of(Number value) { return value; }

template <class Target, class Rules = InputRules>
void expectStores(auto source, Zrc rc, Target expected = 0, bool dropped = false) {
  Target target{};
  const Stored stored = storeChecked<Rules>(of(source), target);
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
  // 2^64 stands for the largest value, which has no double; beyond it nothing does.
  expectStores<uint64_t>(18446744073709551616.0, Zrc::Ok, UINT64_MAX);
  expectStores<uint64_t>(18446744073709555712.0, Zrc::OutOfRange);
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

// What the directions differ in, value by value: parameters judge the whole part and take a
// subnormal double; results judge the value itself and take normal magnitudes only.
TEST(Numbers, EachDirectionKeepsItsOwnRangeRules) {
  struct Case {
    double value;
    Zrc input, output;
  };
  const Case toLong[] = {
      {2147483647.5, Zrc::Ok, Zrc::OutOfRange},
      {-2147483648.5, Zrc::Ok, Zrc::OutOfRange},
      {2147483647.0, Zrc::Ok, Zrc::Ok},
      {2147483648.0, Zrc::OutOfRange, Zrc::OutOfRange},
  };
  for (const Case& c : toLong) {
    SCOPED_TRACE(c.value);
    const auto whole = int32_t(std::trunc(c.value));
    expectStores<int32_t, InputRules>(c.value, c.input, whole, whole != c.value);
    expectStores<int32_t, OutputRules>(c.value, c.output, whole, whole != c.value);
  }
  // A float of 2^31 stands for the largest LONG in a parameter only.
  expectStores<int32_t, InputRules>(2147483648.0f, Zrc::Ok, INT32_MAX);
  expectStores<int32_t, OutputRules>(2147483648.0f, Zrc::OutOfRange);
  // 2^63 is the nearest double of the largest BIGINT in both.
  expectStores<int64_t, InputRules>(9223372036854775808.0, Zrc::Ok, INT64_MAX);
  expectStores<int64_t, OutputRules>(9223372036854775808.0, Zrc::Ok, INT64_MAX);
  expectStores<double, InputRules>(4.9e-324, Zrc::Ok, 4.9e-324);
  expectStores<double, OutputRules>(4.9e-324, Zrc::OutOfRange);
  expectStores<float, OutputRules>(1e-40, Zrc::OutOfRange);
  // A Bit result holds anything from 0 to below 2.
  Stored stored;
  uint8_t bit = 0;
  stored = storeChecked<OutputRules, uint8_t, true>(of(1.5), bit);
  EXPECT_EQ(stored.rc, Zrc::Ok);
  EXPECT_EQ(bit, 1);
  EXPECT_EQ((storeChecked<OutputRules, uint8_t, true>(of(2.0), bit).rc), Zrc::OutOfRange);
  EXPECT_EQ((storeChecked<OutputRules, uint8_t, true>(of(-0.5), bit).rc), Zrc::OutOfRange);
  EXPECT_EQ((storeChecked<OutputRules, uint8_t, true>(of(uint64_t{2}), bit).rc), Zrc::OutOfRange);
}

// Exact values hold 38 digits; more are dropped from the end, and a larger magnitude keeps its
// nearest double.
TEST(Numbers, ExactValuesBeyond38DigitsKeepTheirSizeAndSign) {
  const Number fraction = decimal("0.123456789012345678901234567890123456789012345");
  EXPECT_TRUE(fraction.lostFraction);
  expectStores<int64_t>(fraction, Zrc::Ok, 0, true);
  const Number huge = decimal("-123456789012345678901234567890123456789012345");
  EXPECT_TRUE(huge.overflow);
  expectStores<int64_t>(huge, Zrc::OutOfRange);
  expectStores<double>(huge, Zrc::Ok, -1.23456789012345678901234567890123456789012345e44);
  expectStores<float>(huge, Zrc::OutOfRange);
}

}  // namespace
}  // namespace zn8
