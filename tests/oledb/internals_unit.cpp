// What the OLE DB interface has that no export reaches: the number of rows of an open result, and
// the data conversion object's numerics.
#include <gmock/gmock.h>

#include "api/handle_table.h"
#include "oledb/bindings.h"
#include "oledb/internal.h"
#include "oledb/support.h"

namespace zn8::test {
namespace {

// A statement of a connection to the server, as the workers see it.
struct Statement {
  // Declaration order matters: the statement is built on the connection and the connection on the
  // environment, and they are destroyed in reverse.
  Env env;
  OleDbConnection dbc{env};
  Stmt stmt{dbc};
  cliStmt& block() {
    // The public handles lead to the internal blocks in two steps: the connection by its number,
    // then the statement within that connection. Both lookups are dereferenced unchecked, so the
    // handles must still be open.
    cliDbc& connection = *findConnection(connectionNumber(SQL_HANDLE_DBC, dbc));
    return *CLI_dstLookupStmt(connection, valueOf(SQLHANDLE(stmt)));
  }
};

// Output parameters as an execution leaves them: each row's buffer holds the value it received.
class OutputCopy : public testing::Test {
 protected:
  // Adds one binding and the parameter row at the same index. The parameter's buffer has exactly
  // `capacity` bytes, so a longer value arrives already cut, as it would from an execution with
  // too small a buffer.
  void output(DBTYPE type, std::string value, uint64_t capacity, DBLENGTH maxLength = 64,
              DBPART parts = DBPART_VALUE | DBPART_LENGTH | DBPART_STATUS) {
    buffer.bind(buffer.count() + 1, type, maxLength, parts).eParamIO = DBPARAMIO_OUTPUT;
    cliOledbParamInfo& row = rows.emplace_back();
    // Taken before the resize below, so it stays the full length: a 10-byte value with capacity 8
    // has cbValue 10 and 8 bytes in the buffer.
    row.cbValue = int32_t(value.size());
    // Pads a short value with zeros, so that copying `capacity` bytes doesn't read past its end.
    value.resize(std::max<size_t>(value.size(), capacity));
    row.pBuffer = CLI_memAlloc(capacity);
    row.cbBuffer = capacity;
    std::memcpy(row.pBuffer, value.data(), capacity);
    // The cast keeps the low byte of the type, which drops modifier flags such as DBTYPE_BYREF
    // before the comparison.
    if (uint8_t(type) == DBTYPE_IUNKNOWN) row.pObjectBuffer = row.pBuffer;
  }

  SQLRETURN copy() {
    DBBINDING** bindings = buffer.prepare();
    const CommandArguments command{buffer.count(), bindings,   rows.data(), buffer.data(),
                                   &objectLength,  makeObject, nullptr};
    // The command holds raw pointers into both vectors, so it is built here, after the last
    // output() call that could move them. The parameter buffers are freed whatever the result.
    const SQLRETURN rc = CLI_oledbCopyOutputs(statement.block(), command);
    CLI_oledbFreeParamBuffers(rows);
    return rc;
  }

  // The "object" is the length that it was made with.
  static void* makeObject(void* context, SQLHSTMT, int32_t, void*, int32_t length, int32_t,
                          int32_t) {
    *static_cast<int32_t*>(context) = length;
    return context;
  }

  Statement statement;
  ConsumerRow buffer;
  std::vector<cliOledbParamInfo> rows;
  // Stays -1 unless makeObject runs, so a missing object can't pass for one of length 0.
  int32_t objectLength = -1;
};

TEST_F(OutputCopy, HandsOutEachFormWithinTheBufferThatHeldIt) {
  // Eight bytes hold four UTF-16 units. One goes to the terminator, which leaves "hel", while the
  // length still reports the value's 10 bytes.
  output(DBTYPE_BSTR, std::string("h\0e\0l\0l\0o\0", 10), 8);
  output(DBTYPE_STR | DBTYPE_BYREF, std::string("hello\0", 5), 64);
  output(DBTYPE_ARRAY | DBTYPE_UI1, "0123456789", 4);  // the value was cut to its buffer
  // The object gets the 8 bytes that the buffer held, not the 20 of the value.
  output(DBTYPE_IUNKNOWN, std::string(20, 'x'), 8);
  output(DBTYPE_VARNUMERIC, std::string(19, '\x01'), 19, 19);
  ASSERT_EQ(copy(), SQL_SUCCESS) << statement.stmt.message();

  EXPECT_EQ(buffer.status(0), DBSTATUS_S_TRUNCATED);
  EXPECT_EQ(buffer.length(0), 10U);
  BSTR text = buffer.valueAs<BSTR>(0);
  EXPECT_EQ(std::u16string(text), u"hel");
  SysFreeString(text);

  EXPECT_EQ(buffer.status(1), DBSTATUS_S_OK);
  auto* memory = buffer.valueAs<char*>(1);
  EXPECT_STREQ(memory, "hello");
  CoTaskMemFree(memory);

  EXPECT_EQ(buffer.status(2), DBSTATUS_S_TRUNCATED);
  SAFEARRAY* array = buffer.valueAs<SAFEARRAY*>(2);
  int32_t upper = 0;
  EXPECT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
  // Four bytes survived the cut, and indexes 0 to 3 cover them.
  EXPECT_EQ(upper, 3);
  SafeArrayDestroy(array);

  EXPECT_EQ(buffer.status(3), DBSTATUS_S_TRUNCATED);
  EXPECT_EQ(objectLength, 8);
  EXPECT_EQ(buffer.status(4), DBSTATUS_S_OK);
  EXPECT_EQ(buffer.length(4), 19U);
}

TEST_F(OutputCopy, ANumericTooLongForItsBindingStopsTheCopy) {
  output(DBTYPE_I4, "1234", 4);
  std::string numeric(19, '\0');
  // A nonzero byte at index 12 makes the numeric need 13 bytes, and its binding takes 10. The
  // status is an overflow rather than a truncation, since a number can't be cut.
  numeric[12] = 1;
  output(DBTYPE_VARNUMERIC, numeric, 19, 10);
  EXPECT_EQ(copy(), SQL_ERROR);
  EXPECT_EQ(statement.stmt.sqlstate(), "22003");
  EXPECT_EQ(buffer.status(1), DBSTATUS_E_DATAOVERFLOW);
  EXPECT_EQ(buffer.status(0), 0xEEEEEEEEU);  // visited last, so never
}

TEST_F(OutputCopy, NullsAndBindingsWithoutAValuePart) {
  output(DBTYPE_I4, "1234", 4);
  output(DBTYPE_I4, "", 4);
  rows[1].cbValue = SQL_NULL_DATA;
  // The copy runs from the last binding to the first, so this one, with no value part, stops it
  // before the NULL at index 1 is reached. That status keeps the buffer's 0xEE fill.
  output(DBTYPE_I4, "1234", 4, 4, DBPART_LENGTH | DBPART_STATUS);
  EXPECT_EQ(copy(), SQL_ERROR);
  EXPECT_EQ(statement.stmt.sqlstate(), "HY093");
  EXPECT_EQ(buffer.status(2), DBSTATUS_E_BADACCESSOR);
  EXPECT_EQ(buffer.status(1), 0xEEEEEEEEU);
  // Both are reset together, because output() pairs them by index.
  rows.clear();
  buffer = {};
  output(DBTYPE_I4, "", 4);
  rows[0].cbValue = SQL_NULL_DATA;
  EXPECT_EQ(copy(), SQL_SUCCESS);
  EXPECT_EQ(buffer.status(0), DBSTATUS_S_ISNULL);
  EXPECT_EQ(buffer.length(0), 0xEEEEEEEEEEEEEEEEU);  // no length for a NULL
}

TEST(RowsetSize, IsTheNumberOfRowsOfTheOpenResult) {
  Statement on;
  const Stmt& stmt = on.stmt;
  cliStmt& statement = on.block();
  int64_t rows = -9;
  EXPECT_EQ(CLI_oledbGetRowsetSize(statement, rows), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "24000");

  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_STATIC), 0),
            SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(stmt, sqlText("VALUES 1, 2, 3, 4, 5"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(CLI_oledbGetRowsetSize(statement, rows), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(rows, 5);
  // The catalog call below opens a result of its own on the same statement, so the first cursor
  // has to be closed.
  ASSERT_EQ(SQLCloseCursor(stmt), SQL_SUCCESS);

  ASSERT_EQ(SQLGetTypeInfoOLEDB(stmt, DBTYPE_R8, 1), SQL_SUCCESS);
  EXPECT_EQ(CLI_oledbGetRowsetSize(statement, rows), SQL_SUCCESS);
  EXPECT_EQ(rows, 2);
}

// The frame that nothing exports: the statement's own diagnostics tell why it has no count.
TEST(RowsetSize, IsAskedThroughTheFrameOfEveryStatementCall) {
  Statement on;
  const Stmt& stmt = on.stmt;
  int64_t rows = -9;
  EXPECT_EQ(SQLGetRowsetSizeOLEDB(SQL_NULL_HSTMT, &rows), SQL_INVALID_HANDLE);
  EXPECT_EQ(SQLGetRowsetSizeOLEDB(stmt, &rows), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "24000");
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_STATIC), 0),
            SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(stmt, sqlText("VALUES 1, 2, 3"), SQL_NTS), SQL_SUCCESS);
  // The cursor is open by now, so the refusal is for the null pointer and not for the cursor
  // state.
  EXPECT_EQ(SQLGetRowsetSizeOLEDB(stmt, nullptr), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HY009");
  EXPECT_EQ(SQLGetRowsetSizeOLEDB(stmt, &rows), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(rows, 3);
  // The diagnostics of the call before are gone.
  SQLINTEGER records = -1;
  EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_NUMBER, &records, 0, nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(records, 0);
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
  // A numeric takes three header bytes and then its magnitude. The 42-digit number needs 18 bytes
  // of magnitude, 21 in all, more than the 19 of a DB_NUMERIC. 99999 needs 3 + 3 = 6 bytes, so a
  // capacity of 4 overflows.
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
    // A value that no case expects, so a status left unwritten is noticed.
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
    // The length that the first conversion reported is the source length here, so a wrong one
    // would spoil the text that comes back.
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
