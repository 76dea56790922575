// SQLGetRowDataInternal on Derby: the current row packed field by field, the rows it refuses,
// and a row too long for the packing, whose fields stop at the first that does not fit.
#include <gmock/gmock.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support/derby.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

using testing::ElementsAre;

// The fields of a packed row: each value's bytes, or "NULL".
std::vector<std::string> fieldsOf(const uint8_t* packed, SQLINTEGER length) {
  std::vector<std::string> fields;
  for (SQLINTEGER at = 0; at + 4 <= length;) {
    int32_t size = 0;
    std::memcpy(&size, packed + at, 4);
    at += 4;
    if (size < 0) {
      fields.emplace_back("NULL");
      continue;
    }
    fields.emplace_back(reinterpret_cast<const char*>(packed + at), size_t(size));
    at += size;
  }
  return fields;
}

std::string utf16(const std::string& ascii) {
  std::string wide;
  for (const char c : ascii) wide += std::string{c, '\0'};
  return wide;
}

std::string int32Bytes(int32_t value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

class RowData : public testing::Test {
 protected:
  void SetUp() override {
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
    handle.emplace(dbc);
    stmt = *handle;
  }

  void run(const std::string& sql) {
    SQLFreeStmt(stmt, SQL_CLOSE);
    ASSERT_EQ(SQLExecDirect(stmt, sqlText(sql), SQL_NTS), SQL_SUCCESS) << handle->message();
  }

  Env env;
  Dbc dbc{env};
  std::optional<Stmt> handle;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
};

TEST_F(RowData, EachColumnIsPackedBehindItsLength) {
  run("SELECT 7, CAST('abc' AS CHAR(3)), CAST(NULL AS VARCHAR(5)), CAST(12.5 AS DECIMAL(5,2)), "
      "CAST(-3 AS SMALLINT) FROM SYSIBM.SYSDUMMY1");
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  SQLPOINTER packed = nullptr;
  SQLINTEGER length = 0;
  ASSERT_EQ(SQLGetRowDataInternal(stmt, &packed, &length), SQL_SUCCESS) << handle->message();
  const int16_t minusThree = -3;
  EXPECT_THAT(fieldsOf(static_cast<const uint8_t*>(packed), length),
              ElementsAre(int32Bytes(7), utf16("abc"), "NULL", utf16("12.50"),
                          std::string(reinterpret_cast<const char*>(&minusThree), 2)));
  EXPECT_EQ(length, 4 + 4 + 4 + 6 + 4 + 4 + 10 + 4 + 2);

  // The application's own reads of the row are not disturbed.
  SQLINTEGER seven = 0;
  EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_SLONG, &seven, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(seven, 7);
}

TEST_F(RowData, OnlyOneFetchedRowOfSupportedTypesIsPacked) {
  SQLPOINTER packed = nullptr;
  SQLINTEGER length = 0;
  // No cursor yet.
  EXPECT_EQ(SQLGetRowDataInternal(stmt, &packed, &length), SQL_ERROR);
  EXPECT_EQ(handle->sqlstate(), "HY010");

  run("SELECT 1 FROM SYSIBM.SYSDUMMY1");
  EXPECT_EQ(SQLGetRowDataInternal(stmt, &packed, &length), SQL_ERROR);  // not fetched
  EXPECT_EQ(handle->sqlstate(), "24000");

  run("SELECT CAST(X'01' AS BLOB(1K)) FROM SYSIBM.SYSDUMMY1");
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  length = 99;
  EXPECT_EQ(SQLGetRowDataInternal(stmt, &packed, &length), SQL_ERROR);
  EXPECT_EQ(handle->sqlstate(), "07006");
  EXPECT_EQ(length, 99);  // no length for a row that was not packed

  SQLFreeStmt(stmt, SQL_CLOSE);
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(10), 0), SQL_SUCCESS);
  run("SELECT TABLENAME FROM SYS.SYSTABLES");
  std::vector<char> names(10 * 200);
  ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_CHAR, names.data(), 200, nullptr), SQL_SUCCESS);
  ASSERT_TRUE(SQL_SUCCEEDED(SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0)));
  EXPECT_EQ(SQLGetRowDataInternal(stmt, &packed, &length), SQL_ERROR);
  EXPECT_EQ(handle->sqlstate(), "HY109");  // a forward-only rowset of ten has no one current row
}

TEST_F(RowData, FieldsStopAtTheFirstThatDoesNotFitAndTheLengthTellsTheRoomNeeded) {
  constexpr int columns = 33;
  constexpr size_t characters = 32700;  // each 65,400 bytes in UTF-16: 33 pass the limit
  std::string create = "CREATE TABLE PACKED_LONG (K INT";
  std::string insert = "INSERT INTO PACKED_LONG VALUES (1";
  for (int i = 1; i <= columns; ++i) {
    create += ", L" + std::to_string(i) + " LONG VARCHAR";
    insert += ", ?";
  }
  SQLExecDirect(stmt, sqlText("DROP TABLE PACKED_LONG"), SQL_NTS);
  run(create + ")");
  const std::string value(characters, 'x');
  SQLLEN valueLength = SQLLEN(value.size());
  for (int i = 1; i <= columns; ++i) {
    ASSERT_EQ(SQLBindParameter(stmt, SQLUSMALLINT(i), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR,
                               characters, 0, const_cast<char*>(value.data()), 0, &valueLength),
              SQL_SUCCESS);
  }
  run(insert + ")");
  SQLFreeStmt(stmt, SQL_RESET_PARAMS);
  run("SELECT * FROM PACKED_LONG");
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << handle->message();

  SQLPOINTER packed = nullptr;
  SQLINTEGER length = 0;
  ASSERT_EQ(SQLGetRowDataInternal(stmt, &packed, &length), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(handle->sqlstate(), "01004");
  EXPECT_EQ(length, SQLINTEGER(4 + 4 + columns * (4 + 2 * characters)));
  // What was written parses: the key and the long fields that fitted, and nothing after them.
  int32_t written = 0;
  const auto* bytes = static_cast<const uint8_t*>(packed);
  std::memcpy(&written, bytes + 8, 4);
  EXPECT_EQ(written, int32_t(2 * characters));
  const size_t fitted = (0x20000A - 8) / (4 + 2 * characters);
  EXPECT_EQ(fieldsOf(bytes, SQLINTEGER(8 + fitted * (4 + 2 * characters))).size(), 1 + fitted);
  run("DROP TABLE PACKED_LONG");
}

}  // namespace
}  // namespace zn8::test
