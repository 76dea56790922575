// Statement attributes that the real server's connection can't switch on by itself.
#include "api/handle_table.h"
#include "attr/statement.h"
#include "blocks/server.h"
#include "request/request.h"
#include "support/derby.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

// Derby announces no scrollable cursors, so bookmarks are allowed here by hand. The driver makes
// the bookmarks: a row's number, as column 0 of a static cursor gives it.
TEST(Bookmarks, TheBookmarkOfTheCurrentRowIsItsNumber) {
  Env env;
  Dbc hDbc(env);
  ASSERT_EQ(driverConnect(hDbc, Derby::shared().connectionString()), SQL_SUCCESS);
  findConnection(valueOf(hDbc))->cliCapability.set(Capability::ScrollStatic);
  const Stmt stmt(hDbc);
  const auto bookmark = [&](SQLINTEGER* length = nullptr) {
    SQLINTEGER value = -1;
    const SQLRETURN rc = SQLGetStmtAttr(stmt, SQL_GET_BOOKMARK, &value, SQL_IS_INTEGER, length);
    return SQL_SUCCEEDED(rc) ? std::to_string(value) : stmt.sqlstate();
  };
  const auto query = "SELECT tablename FROM sys.systables";

  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_USE_BOOKMARKS, SQLPOINTER(SQL_UB_ON), 0), SQL_SUCCESS)
      << stmt.message();
  ASSERT_EQ(SQLExecDirect(stmt, sqlText(query), SQL_NTS), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(bookmark(), "HY109");
  for (int i = 0; i < 3; ++i) ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  SQLINTEGER length = 0;
  EXPECT_EQ(bookmark(&length), "3");
  EXPECT_EQ(length, 4);
  SQLFreeStmt(stmt, SQL_CLOSE);

  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_USE_BOOKMARKS, SQLPOINTER(SQL_UB_OFF), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(stmt, sqlText(query), SQL_NTS), SQL_SUCCESS) << stmt.message();
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  EXPECT_EQ(bookmark(), "HY011");
}

// An override file's list sets what it names by number; a name that isn't known and an attribute
// that takes an address are passed over.
TEST(AttributeLists, OnlyKnownNumberValuedAttributesAreSet) {
  Env env;
  Dbc hDbc(env);
  ASSERT_EQ(driverConnect(hDbc, Derby::shared().connectionString()), SQL_SUCCESS);
  const Stmt hStmt(hDbc);
  cliDbc& dbc = *findConnection(valueOf(hDbc));
  cliStmt& stmt = *CLI_dstLookupStmt(dbc, valueOf(hStmt));
  stmt.stmtOptions.iQueryTimeout = 4;

  CLI_optApplyStmtAttrList(stmt,
                           "SQL_ATTR_MAX_ROWS=7;SQL_ATTR_NO_SUCH_THING=30;"
                           "SQL_ATTR_ROW_STATUS_PTR=4096;SQL_ATTR_NOSCAN=1");
  EXPECT_EQ(stmt.stmtOptions.ulMaxRows, 7u);
  EXPECT_EQ(stmt.stmtOptions.iQueryTimeout, 4) << "an unknown name is not the query time-out";
  EXPECT_EQ(stmt.pIRD->pArrayStatusPtr, nullptr) << "a number never becomes an address";
  EXPECT_TRUE(stmt.stmtOptions.fNoScan);
  EXPECT_TRUE(hStmt.diagnostics().empty()) << "what is passed over is not reported";
}

// What a cursor is comes from the reply; the early-close request stays the statement's, and a
// sensitive cursor's concurrency follows its kind when the reply names none and lets rows change.
TEST(CursorAttributes, TheReplySaysWhatTheCursorIs) {
  using enum CursorAttr;
  const struct {
    Flags<CursorAttr> requested, reply;
    bool keysetsMayLock;
    Flags<CursorAttr> actual;
  } cases[] = {
      {{Scrollable, EarlyClose},
       {Scrollable, EarlyCloseOff, Static, SensitiveToOwnChanges, Updatable},
       false,
       {Scrollable, EarlyClose, Static, SensitiveToOwnChanges, Updatable, ConcurrencyValues}},
      {{Scrollable, EarlyClose, ConcurrencyLock},
       {Scrollable, Static, SensitiveToOwnChanges, Deletable},
       true,
       {Scrollable, EarlyClose, Static, SensitiveToOwnChanges, Deletable, ConcurrencyLock}},
      // A forward-only, static or keyset-driven cursor whose rows can't be changed is read-only,
      // whatever was asked.
      {{ConcurrencyLock, EarlyClose},
       {ConcurrencyLock, BlockedRows},
       false,
       {EarlyClose, BlockedRows}},
      {{ConcurrencyLock}, {ConcurrencyLock, Updatable}, false, {ConcurrencyLock, Updatable}},
      {{Scrollable, ConcurrencyValues},
       {Scrollable, Static, SensitiveToOwnChanges, ConcurrencyValues},
       false,
       {Scrollable, Static, SensitiveToOwnChanges}},
      {{Scrollable, ConcurrencyValues},
       {Scrollable, Static, ConcurrencyValues},
       false,
       {Scrollable, Static}},
      {{EarlyCloseOff},
       {Scrollable, EarlyClose, Static},
       false,
       {Scrollable, EarlyCloseOff, Static}},
      {{},
       {Scrollable, Dynamic, Sensitive, ConcurrencyValues},
       true,
       {Scrollable, Dynamic, Sensitive, ConcurrencyValues}},
      {{},
       {Dynamic, SensitiveToAllChanges},
       false,
       {Dynamic, SensitiveToAllChanges, ConcurrencyValues}},
      {{}, {Sensitive, Deletable}, false, {Sensitive, Deletable, ConcurrencyLock}},
      {{},
       {Scrollable, Sensitive, Updatable},
       false,
       {Scrollable, Sensitive, Updatable, ConcurrencyValues}},
      {{}, {Scrollable, Sensitive}, false, {Scrollable, Sensitive}},
  };
  for (const auto& [requested, reply, keysetsMayLock, actual] : cases) {
    EXPECT_EQ(CLI_scrolSetCursorAttrs(requested, reply, keysetsMayLock).bits(), actual.bits())
        << std::hex << "reply " << reply.bits();
  }
}

}  // namespace
}  // namespace zn8::test
