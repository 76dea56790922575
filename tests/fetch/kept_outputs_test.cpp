// LOB outputs of a CALL that SQL_ATTR_STREAM_OUTPUTLOB_ON_CALL keeps for SQLGetData, which hands
// them out in pieces by the parameter's number; the scripted server sends them in the reply, or
// after it as objects of their own.
#include <gmock/gmock.h>
#include <malloc.h>

#include "support/app_code_page.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

const std::string text = [] {
  std::string made;
  for (int i = 0; i < 250; ++i) made += char('a' + i % 26);
  return made;
}();

struct Connection : Dbc {
  Connection(SQLHENV env, ScriptedServer& server, bool follow) : Dbc(env) {
    server.on("CALL lobs", {.parameters = {{"IN1", WireType::Integer, 0, 0, true, SQL_PARAM_INPUT},
                                           {"OUT1", WireType::Clob, 0, 0, true, SQL_PARAM_OUTPUT},
                                           {"OUT2", WireType::Clob, 0, 0, true, SQL_PARAM_OUTPUT}},
                            .outputValues = {int64_t{1}, text, null},
                            .lobOutputsFollow = follow});
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    EXPECT_TRUE(SQL_SUCCEEDED(driverConnect(*this, server.connectionString()))) << message();
  }
};

class KeptOutputs : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_STREAM_OUTPUTLOB_ON_CALL, SQLPOINTER(1), 0),
              SQL_SUCCESS);
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &in, 0, nullptr);
    for (SQLUSMALLINT parameter : {2, 3}) {
      SQLBindParameter(stmt, parameter, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_CLOB, 1000, 0, nullptr, 0,
                       &lengths[parameter - 2]);
    }
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText("CALL lobs(?, ?, ?)"), SQL_NTS)))
        << stmt.message();
  }

  ScriptedServer server;
  Env env;
  Connection dbc{env, server, GetParam()};
  Stmt stmt{dbc};
  SQLINTEGER in = 1;
  SQLLEN lengths[2] = {};
};

// Each piece reports what was left before it and ends in a terminator; the last one fits.
TEST_P(KeptOutputs, AnOutputIsReadInPiecesAndThenHasNoMoreData) {
  char piece[120];
  SQLLEN length = 0;
  std::string whole;
  for (const SQLLEN left : {250, 131, 12}) {
    SCOPED_TRACE(left);
    const SQLRETURN rc = SQLGetData(stmt, 2, SQL_C_CHAR, piece, sizeof piece, &length);
    EXPECT_EQ(rc, left > 119 ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS) << stmt.message();
    if (rc == SQL_SUCCESS_WITH_INFO) {
      EXPECT_EQ(stmt.sqlstate(), "01004");
    }
    EXPECT_EQ(length, left);
    whole += piece;  // terminated, also the last piece, which does not fill the buffer
  }
  EXPECT_EQ(whole, text);
  EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_CHAR, piece, sizeof piece, &length), SQL_NO_DATA);
}

TEST_P(KeptOutputs, NullsNumbersAndTypesThatAreNotKept) {
  char piece[8];
  SQLLEN length = 0;
  EXPECT_EQ(lengths[1], SQL_NULL_DATA);
  EXPECT_EQ(SQLGetData(stmt, 3, SQL_C_CHAR, piece, sizeof piece, &length), SQL_NO_DATA);
  EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, piece, sizeof piece, &length), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "07009");
  EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_BINARY, piece, sizeof piece, &length), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "22005");
  // Without a buffer the length is told and nothing is taken.
  EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_CHAR, nullptr, 0, &length), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(length, 250);
  EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_CHAR, piece, 1, &length), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(length, 250) << "a buffer with room for the terminator alone takes nothing";
  EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_CHAR, piece, sizeof piece, &length), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(std::string(piece), text.substr(0, 7));
}

// What the process's heap holds now, in bytes.
int64_t heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return int64_t(info.uordblks + info.hblkhd);
}

// A long kept output costs bounded memory while it waits: it stays as it came, beyond a threshold
// in a spill file, and is handed out piece by piece, characters cut between pieces included.
TEST(KeptOutputs, ALongOutputWaitsInBoundedMemory) {
  constexpr size_t size = 40 * 1000 * 1000;
  std::string value;
  value.reserve(size);
  while (value.size() + 3 <= size) value += value.size() % 7 == 0 ? "\xE2\x82\xAC" : "x";
  ScriptedServer server;
  server.on("CALL lobs", {.parameters = {{"OUT1", WireType::Clob, 0, 0, true, SQL_PARAM_OUTPUT}},
                          .outputValues = {value},
                          .lobOutputsFollow = true});
  const CodePageVariable utf8("1208");  // the characters cut between pieces are UTF-8's
  Env env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
  Dbc dbc(env);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString()))) << dbc.message();
  Stmt stmt(dbc);
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_STREAM_OUTPUTLOB_ON_CALL, SQLPOINTER(1), 0), SQL_SUCCESS);
  SQLLEN length = 0;
  SQLBindParameter(stmt, 1, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_CLOB, size, 0, nullptr, 0, &length);
  const int64_t before = heapInUse();
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText("CALL lobs(?)"), SQL_NTS)))
      << stmt.message();
  EXPECT_LT(heapInUse() - before, 8 << 20);
  std::string whole;
  char piece[4097];
  SQLRETURN rc;
  while ((rc = SQLGetData(stmt, 1, SQL_C_CHAR, piece, sizeof piece, &length)) != SQL_NO_DATA) {
    ASSERT_TRUE(SQL_SUCCEEDED(rc)) << stmt.message();
    whole += piece;
  }
  EXPECT_TRUE(whole == value) << whole.size() << " of " << value.size();
}

// Without SQL_ATTR_STREAM_OUTPUTLOB_ON_CALL a LOB output bound to a buffer receives its value
// wherever the value came, in the reply or after it: converted, cut to the buffer with 01004, its
// whole length told; a NULL one gets its indicator.
TEST_P(KeptOutputs, BoundOutputsReceiveTheirValuesWhereverTheyCame) {
  Stmt bound{dbc};
  char narrow[100] = {};
  char16_t wide[20] = {};
  SQLLEN lengthOfNarrow = 0, lengthOfWide = 0;
  SQLBindParameter(bound, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &in, 0, nullptr);
  SQLBindParameter(bound, 2, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_CLOB, 1000, 0, narrow, sizeof narrow,
                   &lengthOfNarrow);
  SQLBindParameter(bound, 3, SQL_PARAM_OUTPUT, SQL_C_WCHAR, SQL_CLOB, 1000, 0, wide, sizeof wide,
                   &lengthOfWide);
  ASSERT_EQ(SQLExecDirect(bound, sqlText("CALL lobs(?, ?, ?)"), SQL_NTS), SQL_SUCCESS_WITH_INFO)
      << bound.message();
  EXPECT_EQ(bound.sqlstate(), "01004");
  EXPECT_EQ(std::string(narrow), text.substr(0, 99));
  EXPECT_EQ(lengthOfNarrow, 250);
  EXPECT_EQ(lengthOfWide, SQL_NULL_DATA);

  // The other way round: the NULL to the narrow buffer, the text into the wide one.
  server.on("CALL lobs", {.parameters = {{"IN1", WireType::Integer, 0, 0, true, SQL_PARAM_INPUT},
                                         {"OUT1", WireType::Clob, 0, 0, true, SQL_PARAM_OUTPUT},
                                         {"OUT2", WireType::Clob, 0, 0, true, SQL_PARAM_OUTPUT}},
                          .outputValues = {int64_t{1}, null, "d\u00e9j\u00e0 vu"},
                          .lobOutputsFollow = GetParam()});
  ASSERT_EQ(SQLExecDirect(bound, sqlText("CALL lobs(?, ?, ?)"), SQL_NTS), SQL_SUCCESS)
      << bound.message();
  EXPECT_EQ(lengthOfNarrow, SQL_NULL_DATA);
  EXPECT_EQ(std::u16string(wide), u"d\u00e9j\u00e0 vu");
  EXPECT_EQ(lengthOfWide, 14);
}

INSTANTIATE_TEST_SUITE_P(Outputs, KeptOutputs, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "AfterTheReply" : "InTheReply";
                         });

}  // namespace
}  // namespace zn8::test
