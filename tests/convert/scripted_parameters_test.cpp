// Parameter values of the types that only other servers have, as a scripted server receives them.
#include <gmock/gmock.h>

#include <cstring>

#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using drda::CodePoint;

// Binds parameters through ODBC, executes an INSERT against a scripted server and compares what
// arrived with what is expected. A Case describes the column the server claims, the bound value
// and the outcome, which is either the type, length and bytes received or the SQLSTATE of a
// refusal. The fixture's connect() sets the server's identity before the driver connects, and
// send() then carries one value over that connection and returns its outcome. The helpers build
// raw byte strings for values and expectations, and the comparison and printing functions let the
// test library work with Sent.
template <class Value>
std::string bytesOf(Value value) {
  // The bytes are in the machine's own order, as an application's buffer holds them.
  std::string bytes(sizeof value, '\0');
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

// Joins pieces without temporaries of std::string.
std::string joined(std::initializer_list<std::string_view> pieces) {
  std::string result;
  // A piece written as a plain literal ends at its first zero byte, so runs of zeros are passed as
  // std::string(13, '\0').
  for (std::string_view piece : pieces) result.append(piece);
  return result;
}

// The length is the one declared for the parameter, not the count of bytes: a VARCHAR of "-5" has
// length 32767 and two bytes. For DECIMAL it holds precision * 256 + scale.
struct Sent {
  WireType type;
  uint16_t length;
  std::string bytes;
};

class ScriptedParameters : public ::testing::Test {
 protected:
  // The keywords are appended to the connection string as they are, so each needs its own closing
  // semicolon.
  void connect(ServerIdentity identity, const std::string& keywords = "") {
    server.claimToBe(identity);
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString() + keywords)))
        << dbc.message();
  }

  // Sends one value for a parameter that the server describes as `column`; what it received, or
  // the SQLSTATE of the refusal.
  std::variant<Sent, std::string> send(const Column& column, SQLSMALLINT cType, SQLSMALLINT sqlType,
                                       std::string value, SQLULEN size = 0,
                                       SQLSMALLINT digits = 0) {
    server.on("INTO t", {.parameters = {column}});
    Stmt stmt(dbc);
    // ODBC reads the value and this length at execution and not at binding, so both must stay
    // alive until SQLExecDirect returns. An explicit length also lets values contain zero bytes.
    SQLLEN length = SQLLEN(value.size());
    EXPECT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, cType, sqlType, size, digits, value.data(),
                               length, &length),
              SQL_SUCCESS)
        << stmt.message();
    // The connection serves many cases in turn; without this, a request of an earlier case could
    // be taken for this one's.
    server.forgetRequests();
    const SQLRETURN rc = SQLExecDirect(stmt, sqlText("INSERT INTO t VALUES (?)"), SQL_NTS);
    // The SQLSTATE has to be fetched here, while the statement still exists.
    if (!SQL_SUCCEEDED(rc)) return stmt.sqlstate();
    for (const ReceivedRequest& request : server.requests(CodePoint::EXCSQLSTT)) {
      // An execute request without parameters says nothing about the value, so the search goes on
      // to the next.
      if (request.parameters.empty()) continue;
      const ReceivedValue& received = request.parameters.back();
      // A null arrives without bytes and is given a visible text, so it differs from an empty
      // value.
      return Sent{received.type, received.length, received.bytes.value_or("<null>")};
    }
    return "nothing sent";
  }

  // Members are destroyed in reverse order, so the connection goes first, then the environment,
  // and the server last. Dbc is built from env and must follow it.
  ScriptedServer server;
  Env env;
  Dbc dbc{env};
};

// A literal such as "22003" in the last place becomes the string alternative, that is, an expected
// refusal.
struct Case {
  Column column;
  SQLSMALLINT cType;
  SQLSMALLINT sqlType;
  std::string value;
  SQLULEN size;
  SQLSMALLINT digits;
  std::variant<Sent, std::string> outcome;
};

// Comparing two outcome variants needs this for their Sent alternative.
bool operator==(const Sent& a, const Sent& b) {
  return a.type == b.type && a.length == b.length && a.bytes == b.bytes;
}

// Found by the test library through the argument's namespace.
void PrintTo(const Sent& sent, std::ostream* out) {
  *out << "type " << int(sent.type) << " length " << sent.length << " bytes";
  // Going through unsigned char keeps a byte such as 0xA2 from being sign-extended and printed as
  // ffffffa2.
  for (unsigned char c : sent.bytes) *out << ' ' << std::hex << int(c) << std::dec;
}

TEST_F(ScriptedParameters, ValuesOfOtherServersTypesArriveInTheirWireForms) {
  using namespace std::string_literals;
  // A timestamp structure has no zone; the expected "+02:00" at the end of its text comes from
  // this keyword.
  connect(ServerIdentity::host(), "ClientTimeZone=+02:00;");
  // The s suffix keeps the zero bytes; without it the string would end at the first of them.
  const std::string one = "\x22\x38\0\0\0\0\0\x01"s;
  // The fraction 6 is in nanoseconds, so twelve digits show it as 000000006000.
  const SQL_TIMESTAMP_STRUCT timestamp{2024, 1, 2, 3, 4, 5, 6};
  // The bound size picks the DECFLOAT width: 16 digits take 8 bytes, 34 take 16. DECIMAL(5,2)
  // holds -12.3 as the digits 01230 and a sign, 01 23 0D, but has room for three integer digits,
  // so 1234.5 is refused with 22003. So is 1e-40 for REAL, being below its smallest normal value.
  // Graphic text turns from the application's little-endian order to big-endian, and month 100
  // gives 22007. A short timestamp text is filled with blanks up to the 38 characters of its
  // field.
  const Case cases[] = {
      {{"P", WireType::Decfloat},
       SQL_C_CHAR,
       SQL_DECFLOAT,
       "1.5",
       16,
       0,
       Sent{WireType::Decfloat, 8, "\x22\x34\0\0\0\0\0\x15"s}},
      {{"P", WireType::Decfloat},
       SQL_C_CHAR,
       SQL_DECFLOAT,
       " 1 ",
       16,
       0,
       Sent{WireType::Decfloat, 8, one}},
      {{"P", WireType::Decfloat},
       SQL_C_SBIGINT,
       SQL_DECFLOAT,
       bytesOf(int64_t{-7}),
       34,
       0,
       Sent{WireType::Decfloat, 16, joined({"\xA2\x08", std::string(13, '\0'), "\x07"})}},
      {{"P", WireType::Decfloat}, SQL_C_CHAR, SQL_DECFLOAT, "1e400", 16, 0, "22003"},
      {{"P", WireType::Decfloat}, SQL_C_CHAR, SQL_DECFLOAT, "x", 16, 0, "22003"},
      {{"P", WireType::Double},
       SQL_C_DOUBLE,
       SQL_DOUBLE,
       bytesOf(1.5),
       0,
       0,
       Sent{WireType::Double, 8, bytesOf(1.5)}},
      {{"P", WireType::Double}, SQL_C_CHAR, SQL_DOUBLE, "1e400 ", 0, 0, "22003"},
      {{"P", WireType::Real}, SQL_C_DOUBLE, SQL_REAL, bytesOf(1e-40), 0, 0, "22003"},
      {{"P", WireType::Graphic},
       SQL_C_WCHAR,
       SQL_GRAPHIC,
       "a\0b\0"s,
       4,
       0,
       Sent{WireType::Vargraphic, 16383, "\0a\0b"s}},
      {{"P", WireType::Varchar},
       SQL_C_LONG,
       SQL_VARCHAR,
       bytesOf(int32_t{-5}),
       10,
       0,
       Sent{WireType::Varchar, 32767, "-5"}},
      {{"P", WireType::Varchar},
       SQL_C_TYPE_DATE,
       SQL_VARCHAR,
       bytesOf(SQL_DATE_STRUCT{2024, 2, 29}),
       10,
       0,
       Sent{WireType::Varchar, 32767, "2024-02-29"}},
      {{"P", WireType::Datalink},
       SQL_C_CHAR,
       SQL_DATALINK,
       "1,URL,3,,300,abc",
       200,
       0,
       Sent{WireType::Datalink, 32767,
            joined({"00001URL", std::string(1, '\0'), "00003,", std::string(7, '\0'), "abc"})}},
      {{"P", WireType::TimestampWithZone},
       SQL_C_TYPE_TIMESTAMP,
       SQL_TYPE_TIMESTAMP_WITH_TIMEZONE,
       bytesOf(timestamp),
       32,
       0,
       Sent{WireType::TimestampWithZone, 38, "2024-01-02-03.04.05.000000006000+02:00"}},
      {{"P", WireType::TimestampWithZone},
       SQL_C_TYPE_TIMESTAMP,
       SQL_TYPE_TIMESTAMP_WITH_TIMEZONE,
       bytesOf(SQL_TIMESTAMP_STRUCT{2024, 100, 2, 3, 4, 5, 6}),
       32,
       0,
       "22007"},
      {{"P", WireType::TimestampWithZone},
       SQL_C_CHAR,
       SQL_TYPE_TIMESTAMP_WITH_TIMEZONE,
       "2024-01-02-03.04.05.1+01:00",
       32,
       0,
       Sent{WireType::TimestampWithZone, 38, "2024-01-02-03.04.05.1+01:00           "}},
      {{"P", WireType::Timestamp},
       SQL_C_TYPE_TIMESTAMP,
       SQL_TYPE_TIMESTAMP,
       bytesOf(timestamp),
       32,
       0,
       Sent{WireType::Timestamp, 32, "2024-01-02-03.04.05.000000006000"}},
      {{"P", WireType::Decimal},
       SQL_C_CHAR,
       SQL_DECIMAL,
       "-12.3",
       5,
       2,
       Sent{WireType::Decimal, 5 * 256 + 2, "\x01\x23\x0D"}},
      {{"P", WireType::Decimal}, SQL_C_CHAR, SQL_DECIMAL, "1234.5", 5, 2, "22003"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(send(c.column, c.cType, c.sqlType, c.value, c.size, c.digits), c.outcome)
        << "case " << &c - cases;
  }
}

// A fraction finer than the microsecond reaches a server whose TIMESTAMP holds it, in its field:
// Derby's of nine digits, which takes every timestamp so (a microsecond's with zeros after it),
// one of twelve digits. A server whose field holds microseconds refuses it (22008), and still
// takes a microsecond's value in its field.
TEST_F(ScriptedParameters, NanosecondsGoWhereTheServerCarriesThem) {
  // The timestamps differ in their fraction alone, given in nanoseconds.
  const auto stamp = [](SQLUINTEGER fraction) {
    return bytesOf(SQL_TIMESTAMP_STRUCT{2024, 1, 2, 3, 4, 5, fraction});
  };
  const Column column{"P", WireType::Timestamp};
  const SQLSMALLINT ts = SQL_C_TYPE_TIMESTAMP, sqlTs = SQL_TYPE_TIMESTAMP;
  struct Family {
    ServerIdentity identity;
    std::vector<Case> cases;
  };
  // The bound digits count as well as the server's field: 123456789 bound with 6 digits is refused
  // even by the server that takes nine. Seven digits given as text, .1234567, are filled with
  // zeros to 123456700 there, and refused where the field holds six.
  const Family families[] = {
      {ServerIdentity::derby(),
       {
           {column, ts, sqlTs, stamp(123456789), 29, 9,
            Sent{WireType::Timestamp, 29, "2024-01-02-03.04.05.123456789"}},
           {column, SQL_C_CHAR, sqlTs, "2024-01-02 03:04:05.1234567", 29, 9,
            Sent{WireType::Timestamp, 29, "2024-01-02-03.04.05.123456700"}},
           {column, ts, sqlTs, stamp(123456000), 26, 6,
            Sent{WireType::Timestamp, 29, "2024-01-02-03.04.05.123456000"}},
           {column, ts, sqlTs, stamp(123456789), 26, 6, "22008"},
       }},
      {ServerIdentity::host(),
       {
           {column, ts, sqlTs, stamp(123456789), 29, 9,
            Sent{WireType::Timestamp, 32, "2024-01-02-03.04.05.123456789000"}},
       }},
      {ServerIdentity::midrange(),
       {
           {column, ts, sqlTs, stamp(123456789), 29, 9, "22008"},
           {column, SQL_C_CHAR, sqlTs, "2024-01-02 03:04:05.1234567", 29, 9, "22008"},
           {column, ts, sqlTs, stamp(123456000), 26, 6,
            Sent{WireType::Timestamp, 26, "2024-01-02-03.04.05.123456"}},
       }},
  };
  for (const Family& family : families) {
    server.claimToBe(family.identity);
    // Each family needs a connection of its own, opened after the server has taken the new
    // identity. send() uses the fixture's connection, so its steps are repeated here on this one.
    Dbc on(env);
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(on, server.connectionString()))) << on.message();
    for (size_t i = 0; i < family.cases.size(); ++i) {
      const Case& c = family.cases[i];
      server.on("INTO t", {.parameters = {c.column}});
      Stmt stmt(on);
      // SQLBindParameter takes a pointer to writable data, and the case is const.
      std::string value = c.value;
      SQLLEN length = SQLLEN(value.size());
      ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, c.cType, c.sqlType, c.size, c.digits,
                                 value.data(), length, &length),
                SQL_SUCCESS);
      server.forgetRequests();
      const SQLRETURN rc = SQLExecDirect(stmt, sqlText("INSERT INTO t VALUES (?)"), SQL_NTS);
      std::variant<Sent, std::string> outcome = std::string("nothing sent");
      if (!SQL_SUCCEEDED(rc)) {
        outcome = stmt.sqlstate();
      } else {
        for (const ReceivedRequest& request : server.requests(CodePoint::EXCSQLSTT)) {
          if (request.parameters.empty()) continue;
          const ReceivedValue& received = request.parameters.back();
          // The loop runs on, so the last request with parameters decides, where send() returns at
          // the first.
          outcome = Sent{received.type, received.length, received.bytes.value_or("<null>")};
        }
      }
      EXPECT_EQ(outcome, c.outcome) << family.identity.productId << " case " << i;
    }
  }
}

}  // namespace
// A truth value goes to the server's BOOLEAN where it has one, as a byte of 0 or 1, and to a
// SMALLINT elsewhere.
TEST_F(ScriptedParameters, TruthValuesGoToBooleanWhereTheServerHasIt) {
  using namespace std::string_literals;
  connect(ServerIdentity::velmoran());
  const Column flag{"F", WireType::Boolean};
  // The refusals show that the number itself is checked, not reduced to zero or nonzero: 2 and -1
  // both give 22003.
  const Case cases[] = {
      {flag, SQL_C_BIT, SQL_BIT, "\x01", 0, 0, Sent{WireType::Boolean, 1, "\x01"}},
      {flag, SQL_C_BIT, SQL_BIT, "\0"s, 0, 0, Sent{WireType::Boolean, 1, "\0"s}},
      {flag, SQL_C_SLONG, SQL_BIT, bytesOf(int32_t{1}), 0, 0, Sent{WireType::Boolean, 1, "\x01"}},
      {flag, SQL_C_SSHORT, SQL_BOOLEAN, bytesOf(int16_t{0}), 0, 0,
       Sent{WireType::Boolean, 1, "\0"s}},
      {flag, SQL_C_CHAR, SQL_BIT, "1", 0, 0, Sent{WireType::Boolean, 1, "\x01"}},
      {flag, SQL_C_SLONG, SQL_BIT, bytesOf(int32_t{2}), 0, 0, "22003"},
      {flag, SQL_C_CHAR, SQL_BIT, "-1", 0, 0, "22003"},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(send(test.column, test.cType, test.sqlType, test.value, test.size, test.digits),
              test.outcome)
        << test.cType << " " << test.sqlType;
  }
}

TEST_F(ScriptedParameters, TruthValuesGoToSmallintWhereTheServerHasNoBoolean) {
  connect(ServerIdentity::open());
  // The single byte is widened to the two bytes of a SMALLINT. The expected value is wrapped in
  // the variant because send() returns one.
  EXPECT_EQ(send({"F", WireType::Smallint}, SQL_C_BIT, SQL_BIT, "\x01"),
            (std::variant<Sent, std::string>(Sent{WireType::Smallint, 2, bytesOf(int16_t{1})})));
}

}  // namespace zn8::test
