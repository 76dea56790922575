// The rows of a result set built on the client: their wire form and the descriptor over them.
#include <gmock/gmock.h>

#include <sstream>

#include "api/handle_table.h"
#include "csm/csm.h"
#include "request/client_result.h"
#include "support/app_code_page.h"
#include "support/derby.h"
#include "support/odbc.h"
#include "support/package_identity.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using testing::ElementsAre;

TEST(ClientResult, RowsTakeTheWireFormOfTheirColumns) {
  ClientRow row;
  row.text("AB", false).text(std::nullopt).smallint(-2).integer(std::nullopt).integer(258, false);
  EXPECT_THAT(std::vector<uint8_t>(row.bytes().begin(), row.bytes().end()),
              ElementsAre(0x00,                      // the data group is present
                          0x00, 0x02, 'A', 'B',      // a count, big-endian, with no indicator
                          0xFF,                      // a null is its indicator alone
                          0x00, 0xFE, 0xFF,          // little-endian SMALLINT
                          0xFF,                      //
                          0x02, 0x01, 0x00, 0x00));  // little-endian INTEGER, not nullable

  cliClientResultSet block;
  const uint8_t value[] = {1, 2};
  CLI_frsAppendData(block, value, startsRow);
  CLI_frsAppendData(block, value, 2);  // only 1 starts a row
  EXPECT_THAT(std::vector<uint8_t>(block.buffer.begin(), block.buffer.end()),
              ElementsAre(0xFF, 1, 2, 1, 2));
}

// The room that a statement keeps for reading a server's catalog answer stays small, however wide
// the answer's rows; the answer is whole.
TEST(ClientResult, ACatalogCallKeepsLittleRoomWithItsStatement) {
  Env env;
  Dbc hDbc(env);
  ASSERT_EQ(driverConnect(hDbc, Derby::shared().connectionString()), SQL_SUCCESS) << hDbc.message();
  {
    Stmt setup(hDbc);
    SQLExecDirect(setup, sqlText("DROP TABLE KEPT_ROOM"), SQL_NTS);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(
        setup, sqlText("CREATE TABLE KEPT_ROOM (A INTEGER, B VARCHAR(20), C DATE)"), SQL_NTS)))
        << setup.message();
  }
  const Stmt hStmt(hDbc);
  ASSERT_EQ(SQLColumns(hStmt, nullptr, 0, nullptr, 0, sqlText("KEPT_ROOM"), SQL_NTS, nullptr, 0),
            SQL_SUCCESS)
      << hStmt.message();
  SQLINTEGER ordinal = 0, sum = 0;
  SQLLEN length = 0;
  ASSERT_EQ(SQLBindCol(hStmt, 17, SQL_C_SLONG, &ordinal, 0, &length), SQL_SUCCESS);
  while (SQLFetch(hStmt) == SQL_SUCCESS) sum += ordinal;
  EXPECT_EQ(sum, 1 + 2 + 3);
  cliStmt& stmt = *CLI_dstLookupStmt(*findConnection(valueOf(hDbc)), valueOf(hStmt));
  ASSERT_TRUE(stmt.pCatalogParameters);
  EXPECT_LE(stmt.pCatalogParameters->readBuffer.capacity(), size_t(64) << 10);
}

TEST(ClientResult, OnlyCharacterColumnsTakeACodePage) {
  ScriptedServer server;
  Env env;
  Dbc hDbc(env);
  ASSERT_EQ(driverConnect(hDbc, server.connectionString()), SQL_SUCCESS) << hDbc.message();
  cliDbc& dbc = *findConnection(valueOf(hDbc));
  constexpr CLI_frsColumnDef columns[] = {
      {"NAME", SQLDD_VCSBCS, 0, 128},
      {"NUMBER", nullable(SQLDD_INT2_LE), 0, 2},
  };
  std::shared_ptr<dataDescriptor> dd;
  CLI_frsBuildDescriptor(dbc, dd, columns, 1208);
  ASSERT_EQ(dd->size(), 2u);
  EXPECT_EQ((*dd)[0].ccsid, 1208);
  EXPECT_EQ((*dd)[1].ccsid, 0);
  EXPECT_EQ(dd->extended[1].name, "NUMBER");
  EXPECT_EQ((*dd)[1].type, nullable(SQLDD_INT2_LE));

  CLI_frsBuildDescriptor(dbc, dd, {});
  EXPECT_EQ(dd->size(), 0u);
}

// A fetch of the rows that the driver built steps to each row where it lies, as it steps through a
// server's rows, and reads what the general path reads: the same values, nulls, lengths, cut texts
// and return codes, bound or by SQLGetData, in UTF-8 and in a Latin-1 application's page.
TEST(ClientResult, AFetchStepsThroughTheDriversRowsAndReadsWhatTheGeneralPathReads) {
  {
    Env env;
    Dbc hDbc(env);
    ASSERT_EQ(driverConnect(hDbc, Derby::shared().connectionString()), SQL_SUCCESS);
    Stmt setup(hDbc);
    SQLExecDirect(setup, sqlText("DROP TABLE STEPPED_ROWS"), SQL_NTS);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(
        setup,
        sqlText("CREATE TABLE STEPPED_ROWS (ID INTEGER NOT NULL, \"caf\u00e9\" VARCHAR(20) "
                "DEFAULT 'x', AMOUNT DECIMAL(9,2), A_RATHER_LONG_COLUMN_NAME TIMESTAMP)"),
        SQL_NTS)))
        << setup.message();
  }
  // Each row read, with SQL_ATTR_QUERY_TIMEOUT set or not: a time-out takes every fetch the
  // general way. `stepped` counts the fetches after which what follows lay in hand for the next.
  const auto read = [](bool timedOut, int& stepped) {
    Env env;
    Dbc hDbc(env);
    EXPECT_EQ(driverConnect(hDbc, Derby::shared().connectionString() + ";Interrupt=2"),
              SQL_SUCCESS);
    const Stmt hStmt(hDbc);
    if (timedOut) SQLSetStmtAttr(hStmt, SQL_ATTR_QUERY_TIMEOUT, SQLPOINTER(60), 0);
    std::ostringstream out;
    out << SQLColumns(hStmt, nullptr, 0, nullptr, 0, sqlText("STEPPED_ROWS"), SQL_NTS, nullptr, 0);
    char name[8] = {}, typeName[40] = {};
    SQLSMALLINT dataType = 0;
    SQLINTEGER size = 0;
    SQLLEN nameLength = 0, typeLength = 0, sizeLength = 0;
    SQLBindCol(hStmt, 4, SQL_C_CHAR, name, sizeof name, &nameLength);  // cut past 7 bytes
    SQLBindCol(hStmt, 5, SQL_C_SSHORT, &dataType, 0, nullptr);
    SQLBindCol(hStmt, 6, SQL_C_CHAR, typeName, sizeof typeName, &typeLength);
    SQLBindCol(hStmt, 7, SQL_C_SLONG, &size, 0, &sizeLength);
    cliStmt& stmt = *CLI_dstLookupStmt(*findConnection(valueOf(hDbc)), valueOf(hStmt));
    for (SQLRETURN rc; SQL_SUCCEEDED(rc = SQLFetch(hStmt));) {
      SQLCHAR state[6] = "-";
      SQLGetDiagRec(SQL_HANDLE_STMT, hStmt, 1, state, nullptr, nullptr, 0, nullptr);
      SQLSMALLINT digits = -1;
      char defaultValue[8] = {};
      SQLLEN digitsLength = 0, defaultLength = 0;
      SQLGetData(hStmt, 9, SQL_C_SSHORT, &digits, 0, &digitsLength);
      SQLGetData(hStmt, 13, SQL_C_CHAR, defaultValue, sizeof defaultValue, &defaultLength);
      out << " | " << rc << " " << state << " " << name << " (" << nameLength << ") " << dataType
          << " " << typeName << " (" << typeLength << ") " << size << " (" << sizeLength << ") "
          << digits << " (" << digitsLength << ") " << defaultValue << " (" << defaultLength << ")";
      if (stmt.pCCB && !csmRowsInHand(*stmt.pCCB).empty()) ++stepped;
    }
    return out.str();
  };
  for (const AppCodePage* page : {static_cast<const AppCodePage*>(nullptr), &latin1}) {
    std::optional<AsApplicationOf> application;
    if (page) application.emplace(*page);
    if (page && !application->active()) continue;
    SCOPED_TRACE(page ? page->name : "UTF-8");
    int plainSteps = 0, timedOutSteps = 0;
    const std::string plain = read(false, plainSteps);
    EXPECT_EQ(plain, read(true, timedOutSteps));
    EXPECT_THAT(plain, testing::HasSubstr("01004 A_RATHE (25)"));
    EXPECT_THAT(plain, testing::HasSubstr(" 'x' "));
    // After each of the four rows: the next row, and after the last the end of the data.
    EXPECT_EQ(plainSteps, 4) << "what follows each row lies in hand";
  }
}

// The row of a static SELECT INTO is kept byte for byte as its reply brought it, but for its SQLCA
// group, which gives way to the marker of a row without one; the buffer is of the reply's size with
// room for the group that ends the rows: 100 bytes of reply take 486.
TEST(ClientResult, TheKeptRowOfASelectIntoIsTheReplyWithoutItsSqlca) {
  ScriptedServer server;
  server.bindPackage("APPPACKAGE");
  // The SQLCA group (61 bytes), the row's indicator (1), the value's null indicator (1) and its
  // count (2): 35 characters make the reply's values 100 bytes.
  const std::string text(35, 'k');
  server.on("", {.parameters = {{"T", WireType::Varchar, 100}}, .outputValues = {text}});
  Env env;
  Dbc hDbc(env);
  ASSERT_EQ(driverConnect(hDbc, server.connectionString() + "DEFERREDPREPARE=0;"), SQL_SUCCESS)
      << hDbc.message();
  const Stmt hStmt(hDbc);
  auto identity = packageIdentity("APPCOLL", "APPPACKAGE", "TOKEN_08");
  std::u16string query = u"SELECT t FROM kept";
  ASSERT_EQ(SQLJPrepare(hStmt, reinterpret_cast<SQLWCHAR*>(query.data()), SQL_NTS,
                        SQL_CLI_STMT_SELECT_INTO, 0, 1, identity.data()),
            SQL_SUCCESS)
      << hStmt.message();
  ASSERT_EQ(SQLExecute(hStmt), SQL_SUCCESS) << hStmt.message();

  const cliStmt& stmt = *CLI_dstLookupStmt(*findConnection(valueOf(hDbc)), valueOf(hStmt));
  ASSERT_TRUE(stmt.pClientResultSet);
  const cliClientResultSet& block = *stmt.pClientResultSet;
  EXPECT_TRUE(block.opened);
  EXPECT_EQ(block.buffer.capacity(), 486u);
  Bytes end;
  drdaAppendEndOfData(end, *block.pDD);
  // The 61 bytes of the SQLCA group are one byte now.
  const size_t kept = 100 - 60;
  ASSERT_EQ(block.buffer.size(), kept + end.size());
  EXPECT_EQ(block.buffer[0], 0xFF);
  const auto row = block.buffer.begin() + ptrdiff_t(kept) - 4 - ptrdiff_t(text.size());
  EXPECT_THAT(std::vector<uint8_t>(row, row + 4), ElementsAre(0x00, 0x00, 0x00, 35));
  EXPECT_TRUE(std::equal(text.begin(), text.end(), row + 4));
  EXPECT_TRUE(std::equal(end.begin(), end.end(), row + 4 + ptrdiff_t(text.size())));
}

}  // namespace
}  // namespace zn8::test
