// Random values reach the request unchanged: what is written reads back as the value that was
// bound, through the server's own forms.
#include <charconv>
#include <random>

#include "convert/input_cases.h"
#include "platform/decimal/decimal.h"

namespace zn8 {
namespace {

// Writes random values through the input converters and reads the produced bytes back, to show
// that nothing is lost on the way. Written owns the request buffer and its write window; write()
// runs the converter chosen for the cell and returns a view from the start of the buffer to where
// the window now stands. The view points into the object, so a Written must outlive it, and the
// tests take a fresh one for each value because the window is not rewound. The result code is left
// in rc, to be checked before the bytes are read.
class Written {
 public:
  explicit Written(const CLIENT_CONV_ENTRY& cell, DDEntry entry) : cell_(cell), entry_(entry) {
    // The window holds addresses inside this object's own array, so the object must not be copied
    // or moved once it is built.
    uci_.writeWindow = {request_.data(), request_.data() + request_.size()};
  }

  ByteView write(std::string_view source, CLIENTBI_PARMS& parms, uint8_t precision = 0,
                 int8_t scale = 0) {
    ValueWriter writer(uci_);
    InputValue value{
        parms,     entry_, cell_, writer, asBytes(source).data(), int64_t(source.size()),
        precision, scale};
    rc = inputConverterFor(cell_)(value);
    return {request_.data(), uci_.writeWindow.next};
  }

  Zrc rc = Zrc::Ok;

 private:
  // Held by reference: the cell must outlive this object.
  const CLIENT_CONV_ENTRY& cell_;
  DDEntry entry_;
  std::array<uint8_t, 256> request_{};
  zn8UCinterface uci_;
};

TEST(InputRoundTrip, RandomNumbersComeBackFromTheServersForms) {
  // The seed is fixed, so a failing round fails again on the next run.
  std::mt19937_64 random(11);
  CLIENTBI_PARMS parms;
  for (int round = 0; round < 3000; ++round) {
    // The cast lets the full 64-bit range through, negative values included.
    const auto integer = int64_t(random());
    // Text into BIGINT.
    {
      Written out(baseTemplate()[SQLDD_INT8_LE][CType::Char], {SQLDD_INT8_LE, 8});
      const ByteView wire = out.write(std::to_string(integer), parms);
      ASSERT_EQ(out.rc, Zrc::Ok);
      ASSERT_EQ(loadNumber<int64_t>(wire.data()), integer);
    }
    // Any double into DOUBLE through its shortest text.
    const double real = std::bit_cast<double>(random());
    // Random bits can also form an infinity or a NaN, which have no digits to send.
    if (std::isfinite(real)) {
      std::array<char, 32> text;
      // Without a precision, to_chars gives the shortest text that reads back as the same double.
      // The text's size comes from the returned end.
      const auto end = std::to_chars(text.data(), text.data() + text.size(), real).ptr;
      Written out(baseTemplate()[SQLDD_FLT8_IEEE_LE][CType::Char], {SQLDD_FLT8_IEEE_LE, 8});
      const ByteView wire = out.write({text.data(), end}, parms);
      ASSERT_EQ(out.rc, Zrc::Ok) << text.data();
      // Comparing bits tells -0.0 from 0.0, which == would treat as equal.
      ASSERT_EQ(std::bit_cast<uint64_t>(loadNumber<double>(wire.data())),
                std::bit_cast<uint64_t>(real));
    }
    // A decimal of up to 31 digits, as text into DECIMAL(31, s) and as NUMERIC structure.
    {
      const unsigned scale = unsigned(random() % 32);
      __int128 magnitude = 0;
      // 31 digits stay below 10^31, well inside __int128. Leading digits may be zero, so shorter
      // numbers occur too.
      for (int i = 0; i < 31; ++i) magnitude = magnitude * 10 + __int128(random() % 10);
      DecimalDigits number;
      decimalFromInteger(random() % 2 ? magnitude : -magnitude, int16_t(scale), number);
      std::array<char, 64> text;
      const size_t size = *decimalToText(number, '.', text);
      Written out(baseTemplate()[SQLDD_DECIMAL][CType::Char],
                  {SQLDD_DECIMAL, decimalLength(31, uint8_t(scale))});
      const ByteView wire = out.write({text.data(), size}, parms);
      ASSERT_EQ(out.rc, Zrc::Ok);
      DecimalDigits back;
      // The packed bytes carry no scale, so the reader must be given the one the column was
      // described with.
      ASSERT_EQ(decimalFromPacked(wire, scale, back), Zrc::Ok);
      std::array<char, 64> backText;
      ASSERT_EQ(std::string_view(backText.data(), *decimalToText(back, '.', backText)),
                std::string_view(text.data(), size));
    }
    // Sixteen digits into DECFLOAT(16), exactly.
    {
      // The remainder is below 10^16, so it has at most the sixteen digits that DECFLOAT(16) holds
      // without rounding.
      const int64_t digits = int64_t(random() % 10'000'000'000'000'000) * (random() % 2 ? 1 : -1);
      // Exponents run from -300 to 299, inside the format's range even with sixteen digits before
      // them.
      const int exponent = int(random() % 600) - 300;
      const std::string text = std::to_string(digits) + "E" + std::to_string(exponent);
      Written out(baseTemplate()[SQLDD_DECFLOAT][CType::Char], {SQLDD_DECFLOAT, 8});
      std::string wire(asText(out.write(text, parms)));
      ASSERT_EQ(out.rc, Zrc::Ok) << text;
      // The value is written in the reverse of the byte order that fromDecPacked reads.
      std::reverse(wire.begin(), wire.end());
      OSSDecfloat sent(64), expected(64);
      ASSERT_EQ(sent.fromDecPacked(asBytes(wire)), 0);
      ASSERT_EQ(expected.fromString(text), 0);
      double a = 0, b = 0;
      sent.toDouble(a);
      expected.toDouble(b);
      ASSERT_EQ(a, b) << text;
    }
  }
}

TEST(InputRoundTrip, RandomTimestampsComeBackFromTheirText) {
  std::mt19937_64 random(13);
  CLIENTBI_PARMS parms;
  parms.fTimestamp12 = true;
  for (int round = 0; round < 2000; ++round) {
    // Days stop at 28 so that each month of each year has them; the fraction is in nanoseconds.
    const TimestampStruct t{int16_t(1 + random() % 9999),      uint16_t(1 + random() % 12),
                            uint16_t(1 + random() % 28),       uint16_t(random() % 24),
                            uint16_t(random() % 60),           uint16_t(random() % 60),
                            uint32_t(random() % 1'000'000'000)};
    Written out(baseTemplate()[SQLDD_TIMESTAMP][CType::Timestamp], {SQLDD_TIMESTAMP, 32});
    const std::string_view wire = asText(out.write(bytesOf(t), parms));
    ASSERT_EQ(out.rc, Zrc::Ok);
    ASSERT_EQ(wire.size(), 32u);
    // The text of the structure, read back as a timestamp text, is sent the same.
    Written again(baseTemplate()[SQLDD_TIMESTAMP][CType::Char], {SQLDD_TIMESTAMP, 32});
    // 20 characters up to the point and nine fraction digits make 29; the three digits dropped are
    // finer than the structure can hold.
    const std::string text(wire.substr(0, 29));
    ASSERT_EQ(asText(again.write(text, parms)), wire) << text;
    // Reads a number at a fixed place of "yyyy-mm-dd-hh.mm.ss.", for instance the month at 5 and
    // the hour at 11.
    const auto field = [&](size_t at, size_t size) {
      return std::stoi(std::string(wire.substr(at, size)));
    };
    ASSERT_EQ(field(0, 4), t.year);
    ASSERT_EQ(field(5, 2), t.month);
    ASSERT_EQ(field(8, 2), t.day);
    ASSERT_EQ(field(11, 2), t.hour);
    ASSERT_EQ(field(14, 2), t.minute);
    ASSERT_EQ(field(17, 2), t.second);
    ASSERT_EQ(uint32_t(std::stoul(text.substr(20, 9))), t.fraction);
  }
}

}  // namespace
}  // namespace zn8
