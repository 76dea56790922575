// What the OLE DB interface has that no export reaches: the number of rows of an open result, and
// the data conversion object's numerics.
#include <gmock/gmock.h>

#include "api/handle_table.h"
#include "oledb/internal.h"
#include "support/derby.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

TEST(RowsetSize, IsTheNumberOfRowsOfTheOpenResult) {
  Env env;
  ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0), SQL_SUCCESS);
  Dbc dbc(env);
  ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
  Stmt stmt(dbc);
  cliDbc& connection = *findConnection(connectionNumber(SQL_HANDLE_DBC, dbc));
  cliStmt& statement = *CLI_dstLookupStmt(connection, valueOf(SQLHANDLE(stmt)));
  int64_t rows = -9;
  EXPECT_EQ(CLI_oledbGetRowsetSize(statement, rows), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "24000");

  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_STATIC), 0),
            SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(stmt, sqlText("VALUES 1, 2, 3, 4, 5"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(CLI_oledbGetRowsetSize(statement, rows), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(rows, 5);
  ASSERT_EQ(SQLCloseCursor(stmt), SQL_SUCCESS);

  ASSERT_EQ(SQLGetTypeInfoOLEDB(stmt, DBTYPE_R8, 1), SQL_SUCCESS);
  EXPECT_EQ(CLI_oledbGetRowsetSize(statement, rows), SQL_SUCCESS);
  EXPECT_EQ(rows, 2);
}

TEST(DataConvert, TurnsDecimalTextIntoNumericsAndBack) {
  IDataConvert* convert = CLI_oledbDataConvert();
  struct Case {
    std::string text;
    DBTYPE target;
    DBLENGTH capacity;
    HRESULT hr;
    DBSTATUS status;
    std::string back;  // the text that the numeric converts back to
  };
  const Case cases[] = {
      {"12345.67", DBTYPE_VARNUMERIC, 20, S_OK, DBSTATUS_S_OK, "12345.67"},
      {"-0.05", DBTYPE_VARNUMERIC, 20, S_OK, DBSTATUS_S_OK, "-0.05"},
      {"0", DBTYPE_VARNUMERIC, 20, S_OK, DBSTATUS_S_OK, "0"},
      {"123456789012345678901234567890123456789012", DBTYPE_VARNUMERIC, 40, S_OK, DBSTATUS_S_OK,
       "123456789012345678901234567890123456789012"},
      {"99999", DBTYPE_VARNUMERIC, 4, DB_E_ERRORSOCCURRED, DBSTATUS_E_DATAOVERFLOW, ""},
      {"12.5", DBTYPE_NUMERIC, 19, S_OK, DBSTATUS_S_OK, "12.5"},
      {"1x", DBTYPE_VARNUMERIC, 20, DB_E_ERRORSOCCURRED, DBSTATUS_E_CANTCONVERTVALUE, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    uint8_t numeric[64] = {};
    DBLENGTH length = 0;
    DBSTATUS status = 99;
    std::string text = c.text;
    EXPECT_EQ(convert->lpVtbl->DataConvert(convert, DBTYPE_STR, c.target, text.size(), &length,
                                           text.data(), numeric, c.capacity, DBSTATUS_S_OK, &status,
                                           0, 0, DBDATACONVERT_DEFAULT),
              c.hr);
    EXPECT_EQ(status, c.status);
    if (c.hr != S_OK) continue;
    char again[64] = {};
    DBLENGTH textLength = 0;
    EXPECT_EQ(convert->lpVtbl->DataConvert(convert, c.target, DBTYPE_STR, length, &textLength,
                                           numeric, again, sizeof again, DBSTATUS_S_OK, &status, 0,
                                           0, DBDATACONVERT_DEFAULT),
              S_OK);
    EXPECT_EQ(std::string(again), c.back);
  }
  EXPECT_EQ(convert->lpVtbl->CanConvert(convert, DBTYPE_I4, DBTYPE_VARNUMERIC), S_FALSE);
}

}  // namespace
}  // namespace zn8::test
