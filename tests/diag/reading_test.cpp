// Reading diagnostics as an application does, in both encodings.
#include <gmock/gmock.h>
#include <zn8cli.h>

#include <string>
#include <vector>

namespace {

const std::string message =
    "[JVQ][CLI Driver] CLI0133E  The attribute or option is unknown, or cannot take this value. "
    "SQLSTATE=HY092";
const std::u16string wideMessage(message.begin(), message.end());

SQLPOINTER number(intptr_t value) { return reinterpret_cast<SQLPOINTER>(value); }

// An environment that holds one record.
class Reading : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
    ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, number(SQL_OV_ODBC3), 0), SQL_SUCCESS);
    provoke();
  }
  void TearDown() override { EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS); }

  // An attribute that no environment has.
  void provoke() { ASSERT_EQ(SQLSetEnvAttr(env, 12345, number(5), 0), SQL_ERROR); }
  SQLRETURN getRecord(SQLSMALLINT record, SQLSMALLINT capacity = 256) {
    return SQLGetDiagRec(SQL_HANDLE_ENV, env, record, state, &native, text, capacity, &length);
  }
  SQLRETURN getField(SQLSMALLINT record, SQLSMALLINT field, void* value, SQLSMALLINT size = 0) {
    return SQLGetDiagField(SQL_HANDLE_ENV, env, record, field, value, size, &length);
  }
  static std::string str(const SQLCHAR* chars) { return reinterpret_cast<const char*>(chars); }
  static std::u16string str(const SQLWCHAR* units) {
    std::u16string result;
    while (*units != 0) result += *units++;
    return result;
  }

  SQLHENV env = SQL_NULL_HENV;
  SQLCHAR state[6] = {};
  SQLCHAR text[256] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = -1;
};

TEST_F(Reading, EveryFunctionShowsTheSameRecord) {
  ASSERT_EQ(getRecord(1), SQL_SUCCESS);
  EXPECT_EQ(str(state), "HY092");
  EXPECT_EQ(native, -99999);
  EXPECT_EQ(str(text), message);

  SQLINTEGER count = 0;
  SQLRETURN rc = 0;
  EXPECT_EQ(getField(7, SQL_DIAG_NUMBER, &count), SQL_SUCCESS);
  EXPECT_EQ(getField(0, SQL_DIAG_RETURNCODE, &rc), SQL_SUCCESS);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(rc, SQL_ERROR);
  SQLCHAR field[256];
  EXPECT_EQ(getField(1, SQL_DIAG_SQLSTATE, field, sizeof field), SQL_SUCCESS);
  EXPECT_EQ(str(field), "HY092");
  EXPECT_EQ(getField(1, SQL_DIAG_MESSAGE_TEXT, field, sizeof field), SQL_SUCCESS);
  EXPECT_EQ(str(field), message);

  SQLWCHAR wideState[6];
  std::vector<SQLWCHAR> wide(20000);
  EXPECT_EQ(SQLGetDiagRecW(SQL_HANDLE_ENV, env, 1, wideState, nullptr, wide.data(), 20000, &length),
            SQL_SUCCESS);
  EXPECT_EQ(str(wideState), u"HY092");
  EXPECT_EQ(str(wide.data()), wideMessage);
  EXPECT_EQ(
      SQLGetDiagFieldW(SQL_HANDLE_ENV, env, 1, SQL_DIAG_MESSAGE_TEXT, wide.data(), 512, &length),
      SQL_SUCCESS);
  EXPECT_EQ(length, 2 * std::ssize(message));

  sqlca ca;
  EXPECT_EQ(SQLGetSQLCA(env, nullptr, nullptr, &ca), SQL_SUCCESS);
  EXPECT_EQ(ca.sqlcode, 0);
}

TEST_F(Reading, SQLErrorReturnsEachRecordOnce) {
  const auto next = [&] {
    return SQLError(env, nullptr, nullptr, state, &native, text, 10, &length);
  };
  EXPECT_EQ(next(), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(next(), SQL_NO_DATA);
  EXPECT_EQ(str(state), "00000");
  EXPECT_EQ(getRecord(1), SQL_SUCCESS);

  provoke();
  SQLWCHAR wide[256];
  EXPECT_EQ(SQLErrorW(env, nullptr, nullptr, nullptr, nullptr, wide, 256, nullptr), SQL_SUCCESS);
  EXPECT_EQ(str(wide), wideMessage);
  EXPECT_EQ(next(), SQL_NO_DATA);
}

TEST_F(Reading, ACutTextIsTerminatedAndStaysInItsBuffer) {
  const auto full = static_cast<SQLSMALLINT>(message.size());
  for (SQLSMALLINT size = 0; size <= full + 1; ++size) {
    SCOPED_TRACE(size);
    const SQLRETURN expected = size > full ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO;
    std::vector<SQLCHAR> narrow(size + 1, '#');
    std::vector<SQLWCHAR> wide(size + 1, '#');
    SQLSMALLINT wideLength = 0;
    EXPECT_EQ(SQLGetDiagRec(SQL_HANDLE_ENV, env, 1, nullptr, nullptr, narrow.data(), size, &length),
              expected);
    EXPECT_EQ(
        SQLGetDiagRecW(SQL_HANDLE_ENV, env, 1, nullptr, nullptr, wide.data(), size, &wideLength),
        expected);
    EXPECT_EQ(length, full);
    EXPECT_EQ(wideLength, full);
    EXPECT_EQ(narrow.back(), '#');
    EXPECT_EQ(wide.back(), '#');
    if (size == 0) continue;
    EXPECT_EQ(str(narrow.data()), message.substr(0, size - 1));
    EXPECT_EQ(str(wide.data()), wideMessage.substr(0, size - 1));
  }
}

TEST_F(Reading, BigEndianUtf16IsHonoured) {
  ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_LITTLE_ENDIAN_UNICODE, number(0), 0), SQL_SUCCESS);
  provoke();
  SQLWCHAR wideState[6];
  SQLGetDiagRecW(SQL_HANDLE_ENV, env, 1, wideState, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(wideState[0], 'H' << 8);
}

TEST_F(Reading, BadArgumentsAreRefusedWithoutARecord) {
  SQLINTEGER value = 0;
  EXPECT_EQ(getRecord(0), SQL_ERROR);
  EXPECT_EQ(getRecord(1, -1), SQL_ERROR);
  EXPECT_EQ(SQLGetDiagRecW(SQL_HANDLE_ENV, env, 0, nullptr, nullptr, nullptr, 0, nullptr),
            SQL_NO_DATA);
  EXPECT_EQ(getField(0, SQL_DIAG_SQLSTATE, text, 6), SQL_ERROR);
  EXPECT_EQ(getField(1, SQL_DIAG_SQLSTATE, text, -1), SQL_ERROR);
  EXPECT_EQ(getField(2, SQL_DIAG_NATIVE, &value), SQL_NO_DATA);
  EXPECT_EQ(getField(0, SQL_DIAG_ROW_COUNT, &value), SQL_ERROR);
  EXPECT_EQ(getField(0, SQL_DIAG_QUIESCE, &value), SQL_ERROR);
  EXPECT_EQ(getField(0, 2508, &value), SQL_ERROR);
  EXPECT_EQ(getField(1, SQL_DIAG_NATIVE, nullptr), SQL_SUCCESS);
  EXPECT_EQ(SQLGetSQLCA(env, nullptr, nullptr, nullptr), SQL_ERROR);
  EXPECT_EQ(getRecord(2), SQL_NO_DATA);

  for (SQLSMALLINT type = 0; type <= SQL_HANDLE_DESC + 1; ++type) {
    for (SQLHANDLE handle : {number(0), number(777), number(0x30003), number(-1)}) {
      EXPECT_EQ(SQLGetDiagRec(type, handle, 1, state, &native, text, 9, &length),
                SQL_INVALID_HANDLE);
      EXPECT_EQ(SQLGetDiagField(type, handle, 0, SQL_DIAG_NUMBER, &value, 0, nullptr),
                SQL_INVALID_HANDLE);
    }
  }
  EXPECT_EQ(SQLError(nullptr, nullptr, nullptr, state, &native, text, 9, &length),
            SQL_INVALID_HANDLE);
}

TEST_F(Reading, AConnectionHasItsOwnRecords) {
  SQLHDBC dbc;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
  SQLHSTMT stmt;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_ERROR);
  EXPECT_EQ(SQLError(env, dbc, nullptr, state, &native, text, sizeof text, &length), SQL_SUCCESS);
  EXPECT_EQ(str(state), "08003");

  SQLCHAR* pointer = nullptr;
  ASSERT_EQ(
      SQLGetDiagField(SQL_HANDLE_DBC, dbc, 1, SQL_DIAG_MESSAGE_TEXT_PTR, &pointer, 0, nullptr),
      SQL_SUCCESS);
  EXPECT_EQ(str(pointer), str(text));
  EXPECT_EQ(getRecord(1), SQL_NO_DATA);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
}

TEST_F(Reading, Odbc2ApplicationsGetTheirOwnSqlstates) {
  ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, number(SQL_OV_ODBC2), 0), SQL_SUCCESS);
  provoke();
  ASSERT_EQ(getRecord(1), SQL_SUCCESS);
  EXPECT_EQ(str(state), "S1092");
  EXPECT_THAT(str(text), testing::EndsWith("SQLSTATE=S1092"));
}

}  // namespace
