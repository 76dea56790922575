// LOB outputs of a CALL that SQL_ATTR_STREAM_OUTPUTLOB_ON_CALL keeps for SQLGetData, which hands
// them out in pieces by the parameter's number; the scripted server sends them in the reply, or
// after it as objects of their own.
#include <gmock/gmock.h>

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

INSTANTIATE_TEST_SUITE_P(Outputs, KeptOutputs, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "AfterTheReply" : "InTheReply";
                         });

}  // namespace
}  // namespace zn8::test
