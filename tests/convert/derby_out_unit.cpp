// The real server's own bytes for its types, through the output converters: boundary values, and
// random values that come back unchanged.
#include <charconv>
#include <random>

#include "convert/datetime.h"
#include "csm/cursor_client.h"
#include "output_support.h"
#include "support/derby_parameters.h"

namespace zn8 {
namespace {

using namespace std::string_literals;
using namespace testing_output;
using test::CursorClient;
using test::Derby;

// The pair that a conversion needs: the entry describes the type, and the bytes mean nothing
// without it. The constructor of neither test fills one; row() does, from a live reply.
struct Column {
  DDEntry entry;
  std::string bytes;  // as the reply holds them
};

// Joins a client of the real server with the harness of the output converters. SetUp connects and
// sets the conversion parameters, row() has the server evaluate literals and keeps each column's
// description with its bytes, and as() converts one such column. Each test has a fixture of its
// own, so what it changes in parms ends with it.
class DerbyOutput : public testing::Test, protected CursorClient, protected Output {
 protected:
  void SetUp() override {
    ASSERT_EQ(connect(parametersOf(Derby::shared())), Zrc::Ok) << tokensOf(ca);
    parms.AppCodepage = cpUtf8;
    parms.WideCodepage = cpUtf16LE;
    // As the connection's settings take it from the server.
    parms.fTimestamp9 = server.has(ServerFeature::NanosecondTimestamps);
  }
  // googletest calls this after a fatal failure in SetUp too, so it can run when the connect did
  // not succeed.
  void TearDown() override { sqleUCappConnectReset(*this, ca, DisconnectMode::Rollback); }

  // The one row of a query of literals.
  std::vector<Column> row(const std::string& values) {
    CCB* cursor = open("VALUES (" + values + ")");
    if (!cursor) return {};
    const Fetched fetched = next(cursor);
    EXPECT_EQ(fetched.rows.size(), 1u) << values;
    // The expectation above only records a failure and goes on, so this return keeps rows[0] and
    // replyDD from being used when they aren't there. Callers assert the number of columns, and an
    // empty vector stops them.
    if (fetched.rows.size() != 1 || !replyDD) return {};
    std::vector<Column> columns;
    for (size_t i = 0; i < replyDD->size(); ++i) {
      const DDEntry& entry = (*replyDD)[i];
      // A null becomes an empty string here and can't be told from empty text, so the queries
      // should hold no nulls.
      const std::string& value = fetched.rows[0][i].value_or("");
      columns.push_back({entry, isInteger(entry) ? bigEndian(entry, value) : value});
    }
    return columns;
  }

  Result as(const Column& column, CType type, size_t size = 40) {
    return convert(column.entry, type, column.bytes, size);
  }

 private:
  static bool isInteger(const DDEntry& entry) {
    const SqlddType type = baseType(entry.type);
    return type == SQLDD_INT2_BE || type == SQLDD_INT4_BE || type == SQLDD_INT8_BE ||
           type == SQLDD_INT2_LE || type == SQLDD_INT4_LE || type == SQLDD_INT8_LE;
  }
  // The client of the cursor tests keeps integers as the number that their bytes make.
  static std::string bigEndian(const DDEntry& entry, const std::string& number) {
    // The text is parsed as unsigned, which accepts no minus sign. A negative integer must
    // therefore come as the unsigned number with the same bits: for a SMALLINT of -32768 that is
    // 32768, which gives the bytes 80 00. Text that doesn't parse leaves 0.
    uint64_t value = 0;
    std::from_chars(number.data(), number.data() + number.size(), value);
    const size_t width = wireLayout(entry).bytes;
    std::string bytes(width, '\0');
    // The lowest byte goes last: with a width of 2, i = 0 fills bytes[1] and i = 1 fills bytes[0].
    for (size_t i = 0; i < width; ++i) bytes[width - 1 - i] = char(value >> (8 * i));
    return bytes;
  }
};

TEST_F(DerbyOutput, BoundaryValuesOfEachTypeArriveAsTheirCTypesSay) {
  const auto columns =
      row("CAST(-32768 AS SMALLINT), 2147483647, CAST(-9223372036854775807 AS BIGINT), "
          "CAST(1.5E300 AS DOUBLE), CAST(1.5 AS REAL), CAST(-123.45 AS DECIMAL(7,2)), "
          "CAST(0.05 AS DECIMAL(5,2)), DATE('2024-02-29'), TIME('23:59:59'), "
          "TIMESTAMP('2024-02-29-23.59.59.123456'), '  12.5 ', CAST('2024-03-05' AS CHAR(12))");
  ASSERT_EQ(columns.size(), 12u);
  // Expected bytes of '#' mean that a refused conversion left the buffer untouched. Sizes count
  // the terminator: 2147483647 has ten digits, so 10 bytes are refused and 11 suffice. A timestamp
  // in 21 bytes has room for 20 characters, but the twentieth would be a bare decimal point, so 19
  // are expected.
  const struct {
    size_t column;
    CType type;
    Zrc rc;
    std::string bytes;
    size_t size = 40;
  } cases[] = {
      {0, CType::Short, Zrc::Ok, le<int16_t>(-32768)},
      {0, CType::UShort, Zrc::OutOfRange, std::string(40, '#')},
      {0, CType::Char, Zrc::Ok, "-32768\0"s},
      {1, CType::Long, Zrc::Ok, le(INT32_MAX)},
      {1, CType::Short, Zrc::OutOfRange, std::string(40, '#')},
      {1, CType::Char, Zrc::OutOfRange, std::string(10, '#'), 10},
      {1, CType::Char, Zrc::Ok, "2147483647\0"s, 11},
      {2, CType::BigInt, Zrc::Ok, le(-INT64_MAX)},
      {2, CType::Double, Zrc::Ok, le(double(-INT64_MAX))},
      {3, CType::Double, Zrc::Ok, le(1.5e300)},
      {3, CType::Float, Zrc::OutOfRange, std::string(40, '#')},
      {3, CType::Char, Zrc::Ok, "1.50000000000000E+300\0"s},
      {4, CType::Double, Zrc::Ok, le(1.5)},
      {4, CType::Char, Zrc::Ok, "1.500000E+00\0"s},
      {5, CType::Char, Zrc::Ok, "-123.45\0"s},
      {5, CType::Long, Zrc::FractionDropped, le(-123)},
      {5, CType::ULong, Zrc::OutOfRange, std::string(40, '#')},
      {6, CType::Char, Zrc::Ok, "0.05\0"s},
      {6, CType::Double, Zrc::Ok, le(0.05)},
      {7, CType::Char, Zrc::Ok, "2024-02-29\0"s},
      {7, CType::Timestamp, Zrc::Ok, "\xE8\x07\2\0\x1D\0"s + std::string(10, '\0')},
      {8, CType::Char, Zrc::Ok, "23:59:59\0"s},
      {8, CType::Char, Zrc::OutOfRange, std::string(8, '#'), 8},
      {9, CType::Char, Zrc::Ok, "2024-02-29 23:59:59.123456\0"s},
      {9, CType::Char, Zrc::Truncated, "2024-02-29 23:59:59\0"s, 21},
      {9, CType::Date, Zrc::FractionDropped, "\xE8\x07\2\0\x1D\0"s},
      {10, CType::Long, Zrc::FractionDropped, le(12)},
      {10, CType::Double, Zrc::Ok, le(12.5)},
      {11, CType::Date, Zrc::Ok, "\xE8\x07\3\0\5\0"s},
  };
  for (const auto& [column, type, rc, bytes, size] : cases) {
    const Result result = as(columns[column], type, size);
    EXPECT_EQ(result.rc, rc) << column << " to " << int(type);
    // Only as many bytes as the case lists are compared. The s suffix on the literals keeps their
    // \0, so the terminator is checked as well.
    EXPECT_EQ(result.bytes.substr(0, bytes.size()), bytes) << column << " to " << int(type);
  }
}

TEST_F(DerbyOutput, RandomValuesComeBackUnchanged) {
  std::mt19937_64 random(20241228);
  for (int round = 0; round < 20; ++round) {
    // The shift leaves 63 bits, so the value fits int64_t and can be negated without overflow. Odd
    // rounds are negative.
    const auto integer = int64_t(random() >> 1) * (round % 2 == 0 ? 1 : -1);
    // 53 bits fit a double's significand exactly, and scaling by a power of two from -100 to 99
    // loses none of them.
    const double real = std::ldexp(double(random() >> 11), int(random() % 200) - 100);
    const auto cents = int64_t(random() % 10'000'000) - 5'000'000;
    std::array<char, 32> realText;
    // Without a precision, to_chars writes the shortest text that reads back as the same double.
    // It adds no terminator, hence the end pointer.
    const auto realEnd = std::to_chars(realText.data(), realText.data() + 32, real).ptr;
    // The sign is written apart because the division loses it for small amounts: -5 cents has 0
    // whole units, and becomes -0.05.
    const std::string decimalText = (cents < 0 ? "-" : "") + std::to_string(std::abs(cents) / 100) +
                                    "." + std::to_string(std::abs(cents) % 100 / 10) +
                                    std::to_string(std::abs(cents) % 10);
    DateTimeFields stamp{int16_t(1 + random() % 9999),
                         uint16_t(1 + random() % 12),
                         0,
                         uint16_t(random() % 24),
                         uint16_t(random() % 60),
                         uint16_t(random() % 60),
                         uint32_t(random() % 1000000) * 1000};
    // The day has to wait for year and month, which set its upper limit.
    stamp.day = uint16_t(1 + random() % daysInMonth(stamp.year, stamp.month));
    std::array<char, dateTimeTextRoom> dateRoom, timeRoom;
    // Adding 1000000 and dropping the first digit keeps leading zeros: a fraction of 1234000 ns is
    // 1234 µs, then 1001234, then 001234.
    const std::string stampText = std::string(*writeDate(stamp, DateOrder::Iso, dateRoom)) + "-" +
                                  std::string(*writeTime(stamp, '.', false, timeRoom)) + "." +
                                  std::to_string(1000000 + stamp.fraction / 1000).substr(1);

    const auto columns = row("BIGINT(" + std::to_string(integer) + "), DOUBLE(" +
                             std::string(realText.data(), realEnd) + "), CAST(" + decimalText +
                             " AS DECIMAL(9,2)), TIMESTAMP('" + stampText + "')");
    ASSERT_EQ(columns.size(), 4u);
    EXPECT_EQ(as(columns[0], CType::BigInt).bytes.substr(0, 8), le(integer));
    EXPECT_EQ(as(columns[1], CType::Double).bytes.substr(0, 8), le(real));
    EXPECT_EQ(as(columns[2], CType::Char).text(), decimalText + '\0');
    // stampText has a hyphen before the time and points within it. Without this option the text
    // would have a blank and colons, as the boundary test expects.
    parms.OutputOptions.set(OutputOption::ServerTimestampSeparators);
    EXPECT_EQ(as(columns[3], CType::Char).text(), stampText + '\0');
    std::string structure(timestampStructSize, '\0');
    writeStruct(DateTimeStruct::Timestamp, stamp, reinterpret_cast<uint8_t*>(structure.data()));
    EXPECT_EQ(as(columns[3], CType::Timestamp).bytes.substr(0, 16), structure) << stampText;
  }
}

}  // namespace
}  // namespace zn8
