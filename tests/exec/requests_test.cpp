// Which requests a statement sends, and how many exchanges they take, as a scripted server sees
// them.
#include <gmock/gmock.h>

#include <cstring>
#include <functional>
#include <optional>
#include <set>

#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using drda::CodePoint;
using ::testing::Contains;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Ne;
using ::testing::Not;

// The commands of the exchanges since the last look, one list an exchange, without the client
// information that travels ahead of the first.
std::vector<std::vector<CodePoint>> exchanges(ScriptedServer& server) {
  std::vector<std::vector<CodePoint>> all;
  size_t current = SIZE_MAX;
  for (const ReceivedRequest& request : server.requests()) {
    if (request.command == CodePoint::EXCSQLSET) continue;
    if (request.exchange != current) all.emplace_back();
    current = request.exchange;
    all.back().push_back(request.command);
  }
  server.forgetRequests();
  return all;
}

class Requests : public ::testing::Test {
 protected:
  void connect(const std::string& keywords = "") {
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString() + keywords)))
        << dbc.message();
    stmt = std::make_unique<Stmt>(dbc);
    server.forgetRequests();
  }
  // An integer parameter, given as text.
  void bindInteger(SQLHSTMT on) {
    ASSERT_EQ(SQLBindParameter(on, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_INTEGER, 10, 0, text,
                               sizeof text, &textLength),
              SQL_SUCCESS);
  }

  ScriptedServer server;
  Env env;
  Dbc dbc{env};
  std::unique_ptr<Stmt> stmt;
  char text[11] = "5";
  SQLLEN textLength = SQL_NTS;
};

TEST_F(Requests, ADeferredPrepareTravelsWithTheExecuteAndTheCommit) {
  connect();
  bindInteger(*stmt);
  ASSERT_EQ(SQLPrepare(*stmt, sqlText("INSERT INTO t VALUES (?)"), SQL_NTS), SQL_SUCCESS)
      << stmt->message();
  EXPECT_THAT(exchanges(server), IsEmpty());

  ASSERT_EQ(SQLExecute(*stmt), SQL_SUCCESS) << stmt->message();
  EXPECT_THAT(exchanges(server), ElementsAre(ElementsAre(CodePoint::PRPSQLSTT, CodePoint::EXCSQLSTT,
                                                         CodePoint::RDBCMM)));
  ASSERT_EQ(SQLExecute(*stmt), SQL_SUCCESS) << stmt->message();
  EXPECT_THAT(exchanges(server), ElementsAre(ElementsAre(CodePoint::EXCSQLSTT, CodePoint::RDBCMM)));
}

TEST_F(Requests, APrepareThatIsNotDeferredGoesAtOnceAndWithoutACommit) {
  server.on("INTO t", {.parameters = {{"P1", WireType::Integer}}});
  connect("DEFERREDPREPARE=0;AUTOCOMMIT=0;");
  bindInteger(*stmt);
  ASSERT_EQ(SQLPrepare(*stmt, sqlText("INSERT INTO t VALUES (?)"), SQL_NTS), SQL_SUCCESS)
      << stmt->message();
  // It describes the parameters as it goes.
  EXPECT_THAT(exchanges(server),
              ElementsAre(ElementsAre(CodePoint::PRPSQLSTT, CodePoint::DSCSQLSTT)));
  ASSERT_EQ(SQLExecute(*stmt), SQL_SUCCESS) << stmt->message();
  EXPECT_THAT(exchanges(server), ElementsAre(ElementsAre(CodePoint::EXCSQLSTT)));
}

// A LOB value given at execution has the deferred prepare sent, with a describe of the markers,
// before the value is asked for; the execute then goes alone. So has a CALL that runs as a
// prepared statement; one that runs by name, and a statement whose markers are described already,
// send nothing ahead and keep deferring.
TEST_F(Requests, ALobValueAtExecutionSendsThePrepareFirst) {
  const std::vector<Column> lobParameter = {{"B", WireType::Blob, 1000}};
  using Exchanges = std::vector<std::vector<CodePoint>>;
  const Exchanges prepare = {{CodePoint::PRPSQLSTT, CodePoint::DSCSQLSTT}};
  struct Case {
    const char* sql;
    const char* keywords;  // on a host server where given
    bool describedFirst;
    Exchanges beforeData, afterData;
  };
  const Case cases[] = {
      {"INSERT INTO docs VALUES (?)",
       "",
       false,
       prepare,
       {{CodePoint::EXCSQLSTT, CodePoint::RDBCMM}}},
      {"CALL store(?)", "", false, prepare, {{CodePoint::EXCSQLSTT}, {CodePoint::RDBCMM}}},
      {"CALL store(?)",
       "UseOldStpCall=1;",
       false,
       {},
       {{CodePoint::EXCSQLSTT}, {CodePoint::RDBCMM}}},
      {"INSERT INTO docs VALUES (?)", "", true, {}, {{CodePoint::EXCSQLSTT, CodePoint::RDBCMM}}},
      // The markers are described from then on though the application said not to.
      {"INSERT INTO docs VALUES (?)",
       "DescribeInputOnPrepare=0;",
       false,
       prepare,
       {{CodePoint::EXCSQLSTT, CodePoint::RDBCMM}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sql) + c.keywords + (c.describedFirst ? ", described first" : ""));
    ScriptedServer serving(*c.keywords ? ServerIdentity::host() : ServerIdentity::open());
    serving.on("INTO docs", {.parameters = lobParameter});
    serving.on("CALL store", {.parameters = lobParameter});
    Dbc own(env);
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(own, serving.connectionString() + c.keywords)))
        << own.message();
    Stmt on(own);
    SQLLEN atExecution = SQL_LEN_DATA_AT_EXEC(3);
    ASSERT_EQ(SQLSetStmtAttr(on, SQL_ATTR_DEFERRED_PREPARE, SQLPOINTER(1), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(on, 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BLOB, 1000, 0,
                               SQLPOINTER(0), 0, &atExecution),
              SQL_SUCCESS);
    ASSERT_EQ(SQLPrepare(on, sqlText(c.sql), SQL_NTS), SQL_SUCCESS) << on.message();
    if (c.describedFirst) {
      SQLSMALLINT type = 0, scale = 0, nullable = 0;
      SQLULEN size = 0;
      ASSERT_EQ(SQLDescribeParam(on, 1, &type, &size, &scale, &nullable), SQL_SUCCESS)
          << on.message();
      EXPECT_EQ(type, SQL_BLOB);
    }
    exchanges(serving);
    ASSERT_EQ(SQLExecute(on), SQL_NEED_DATA) << on.message();
    EXPECT_EQ(exchanges(serving), c.beforeData);
    SQLPOINTER token = nullptr;
    ASSERT_EQ(SQLParamData(on, &token), SQL_NEED_DATA);
    ASSERT_EQ(SQLPutData(on, const_cast<char*>("abc"), 3), SQL_SUCCESS);
    ASSERT_EQ(SQLParamData(on, &token), SQL_SUCCESS) << on.message();
    EXPECT_EQ(exchanges(serving), c.afterData);
    const bool prepared = !c.beforeData.empty();
    SQLULEN deferred = 9, autoIpd = 9;
    SQLUINTEGER describeInput = 9;
    ASSERT_EQ(SQLGetStmtAttr(on, SQL_ATTR_DEFERRED_PREPARE, &deferred, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLGetStmtAttr(on, SQL_ATTR_ENABLE_AUTO_IPD, &autoIpd, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(
        SQLGetConnectAttr(own, SQL_ATTR_DESCRIBE_INPUT_ON_PREPARE, &describeInput, 0, nullptr),
        SQL_SUCCESS);
    EXPECT_EQ(deferred, prepared ? 0u : 1u);
    EXPECT_EQ(autoIpd, prepared ? 1u : 0u);
    if (!c.describedFirst) {
      EXPECT_EQ(describeInput, prepared ? 1u : 0u);
    }
  }
}

// Streamed values given at execution hold the unit of work open: only a forced rollback ends it,
// and since nothing of the statement has gone out yet, the rollback is all that the server sees.
TEST_F(Requests, AForcedRollbackEndsAStreamedSequenceUnsent) {
  server.claimToBe(ServerIdentity::host());
  connect("StreamPutData=1;AUTOCOMMIT=0;");
  SQLLEN atExecution = SQL_DATA_AT_EXEC;
  ASSERT_EQ(SQLBindParameter(*stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0,
                             SQLPOINTER(0), 0, &atExecution),
            SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(*stmt, sqlText("INSERT INTO t VALUES (?)"), SQL_NTS), SQL_NEED_DATA)
      << stmt->message();
  SQLPOINTER token = nullptr;
  ASSERT_EQ(SQLParamData(*stmt, &token), SQL_NEED_DATA);
  ASSERT_EQ(SQLPutData(*stmt, const_cast<char*>("half"), 4), SQL_SUCCESS);
  for (const SQLSMALLINT end : {SQL_COMMIT, SQL_ROLLBACK}) {
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, end), SQL_ERROR);
    EXPECT_EQ(dbc.sqlstate(), "HY010");
  }
  EXPECT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_FORCE_ROLLBACK, SQLPOINTER(1), 0), SQL_ERROR);
  ASSERT_EQ(SQLParamData(*stmt, &token), SQL_SUCCESS) << stmt->message();
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_FORCE_ROLLBACK, SQLPOINTER(1), 0), SQL_SUCCESS)
      << dbc.message();
  ASSERT_EQ(SQLExecDirect(*stmt, sqlText("INSERT INTO t VALUES (?)"), SQL_NTS), SQL_NEED_DATA);
  ASSERT_EQ(SQLParamData(*stmt, &token), SQL_NEED_DATA);
  ASSERT_EQ(SQLPutData(*stmt, const_cast<char*>("half"), 4), SQL_SUCCESS);
  server.forgetRequests();
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_ERROR);
  ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK), SQL_SUCCESS) << dbc.message();
  EXPECT_THAT(exchanges(server), ElementsAre(ElementsAre(CodePoint::RDBRLLBCK)));
  EXPECT_EQ(SQLPutData(*stmt, const_cast<char*>("more"), 4), SQL_ERROR);
  EXPECT_EQ(stmt->sqlstate(), "HY010");
  ASSERT_EQ(SQLExecDirect(*stmt, sqlText("DELETE FROM t"), SQL_NTS), SQL_SUCCESS)
      << stmt->message();
}

TEST_F(Requests, AStatementWithoutMarkersRunsAsOneExecuteImmediate) {
  connect();
  ASSERT_EQ(SQLExecDirect(*stmt, sqlText("DELETE FROM t"), SQL_NTS), SQL_SUCCESS)
      << stmt->message();
  EXPECT_THAT(server.statements(), Contains("DELETE FROM t"));
  EXPECT_THAT(exchanges(server), ElementsAre(ElementsAre(CodePoint::EXCSQLIMM, CodePoint::RDBCMM)));
}

TEST_F(Requests, AQueryIsPreparedAndOpenedInOneExchangeAndClosedWithACommit) {
  server.on("FROM staff", {.query = {.columns = {{"ID", WireType::Integer}}, .rows = {{7}}}});
  connect();
  ASSERT_EQ(SQLExecDirect(*stmt, sqlText("SELECT id FROM staff"), SQL_NTS), SQL_SUCCESS)
      << stmt->message();
  EXPECT_THAT(exchanges(server), ElementsAre(ElementsAre(CodePoint::PRPSQLSTT, CodePoint::OPNQRY)));

  EXPECT_EQ(SQLExecDirect(*stmt, sqlText("SELECT id FROM staff"), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(stmt->sqlstate(), "24000");
  // The statement run once is not prepared either: the open cursor is the first refusal.
  EXPECT_EQ(SQLExecute(*stmt), SQL_ERROR);
  EXPECT_EQ(stmt->sqlstate(), "24000");
  EXPECT_THAT(exchanges(server), IsEmpty());

  EXPECT_EQ(SQLFreeStmt(*stmt, SQL_CLOSE), SQL_SUCCESS) << stmt->message();
  EXPECT_THAT(exchanges(server), ElementsAre(ElementsAre(CodePoint::CLSQRY, CodePoint::RDBCMM)));
  EXPECT_EQ(SQLCloseCursor(*stmt), SQL_ERROR);
  EXPECT_EQ(stmt->sqlstate(), "24000");
  EXPECT_EQ(SQLExecute(*stmt), SQL_ERROR);
  EXPECT_EQ(stmt->sqlstate(), "HY010");
  ASSERT_EQ(SQLExecDirect(*stmt, sqlText("SELECT id FROM staff"), SQL_NTS), SQL_SUCCESS)
      << stmt->message();
}

// A server that compiled a prepared query again opens it with rows of other columns and no
// description of them: asked for its columns, the statement is described again by the server, in
// one exchange, and is named and typed as the server now describes it; the next open of the same
// columns asks nothing more.
TEST_F(Requests, AQueryOpenedWithOtherColumnsIsDescribedAgainOnce) {
  server.on("FROM staff", {.query = {.columns = {{"ID", WireType::Integer}}, .rows = {{7}}}});
  connect("DEFERREDPREPARE=0;AUTOCOMMIT=0;");
  ASSERT_EQ(SQLPrepare(*stmt, sqlText("SELECT * FROM staff"), SQL_NTS), SQL_SUCCESS)
      << stmt->message();
  ASSERT_EQ(SQLExecute(*stmt), SQL_SUCCESS) << stmt->message();
  ASSERT_EQ(SQLFreeStmt(*stmt, SQL_CLOSE), SQL_SUCCESS);
  server.on("FROM staff",
            {.query = {.columns = {{"CODE", WireType::Char, 6, 0, false}}, .rows = {{"abc"}}}});
  exchanges(server);
  for (const int open : {1, 2}) {
    SCOPED_TRACE("open " + std::to_string(open));
    ASSERT_EQ(SQLExecute(*stmt), SQL_SUCCESS) << stmt->message();
    exchanges(server);
    SQLCHAR name[16] = {};
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    ASSERT_EQ(
        SQLDescribeCol(*stmt, 1, name, sizeof name, &nameLength, &type, &size, &digits, &nullable),
        SQL_SUCCESS)
        << stmt->message();
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name), size_t(nameLength)), "CODE");
    EXPECT_EQ(type, SQL_CHAR);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(nullable, SQL_NO_NULLS);
    if (open == 1) {
      EXPECT_THAT(exchanges(server), ElementsAre(ElementsAre(CodePoint::DSCSQLSTT)));
    } else {
      EXPECT_THAT(exchanges(server), IsEmpty());
    }
    char value[8] = {};
    SQLLEN length = 0;
    ASSERT_EQ(SQLFetch(*stmt), SQL_SUCCESS) << stmt->message();
    ASSERT_EQ(SQLGetData(*stmt, 1, SQL_C_CHAR, value, sizeof value, &length), SQL_SUCCESS);
    EXPECT_EQ(std::string(value), "abc   ");
    ASSERT_EQ(SQLFreeStmt(*stmt, SQL_CLOSE), SQL_SUCCESS);
  }
}

// A prepared query opened again and again without autocommit, each close waiting for the next
// open: every open sends the key as it is bound at that execute (of another type, NULL, after a
// prepare again), with the rows asked for then and the settings that go ahead of it, and its
// cursor is as that open's own reply says: the next block is fetched by its own token, and it is
// held over a commit only where the server held it.
TEST_F(Requests, AQueryOpenedAgainSendsItsOwnValuesAndKeepsItsOwnCursor) {
  connect();
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_OFF), 0),
            SQL_SUCCESS);
  Stmt other(dbc);
  server.on("FROM others", {.query = {.columns = {{"ID", WireType::Integer}}, .rows = {{-1}}}});
  ASSERT_EQ(SQLPrepare(*stmt, sqlText("SELECT id FROM staff WHERE id = ?"), SQL_NTS), SQL_SUCCESS)
      << stmt->message();
  // Each statement marks its work as its own: an open after another's names its own again.
  Stmt marked(dbc);
  ASSERT_EQ(SQLSetStmtAttr(marked, SQL_ATTR_INFO_PROGRAMID, sqlText("theirs"), SQL_NTS),
            SQL_SUCCESS);
  ASSERT_EQ(SQLPrepare(other, sqlText("SELECT id FROM others WHERE id = ?"), SQL_NTS), SQL_SUCCESS)
      << other.message();
  SQLINTEGER number = 0;
  SQLLEN numberLength = 0;
  ASSERT_EQ(SQLBindParameter(other, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &number, 0,
                             &numberLength),
            SQL_SUCCESS);
  struct Case {
    SQLSMALLINT cType, sqlType;  // of the key
    SQLINTEGER blockRows;        // SQL_ATTR_BLOCK_FOR_NROWS; 0: as many as fit
    bool held;                   // by the server
    bool otherFirst;             // another statement's query is opened and closed first
    WireType sent;               // the key's type as the server receives it
    bool null = false;           // the key is NULL
    bool preparedAgain = false;  // just before the execute
    // SQL_ATTR_INFO_PROGRAMID of the statement, or with `forApplication` SQL_ATTR_INFO_APPLNAME of
    // the connection, set just before and gone ahead of the open. Empty: none.
    std::string setting = {};
    bool forApplication = false;
    bool markedFirst = false;  // a statement of another program identifier runs first
  };
  const Case cases[] = {
      {SQL_C_SLONG, SQL_INTEGER, 0, false, false, WireType::Integer},
      {SQL_C_SLONG, SQL_INTEGER, 0, false, false, WireType::Integer},
      {SQL_C_SLONG, SQL_INTEGER, 0, true, false, WireType::Integer},
      {SQL_C_SLONG, SQL_INTEGER, 0, false, false, WireType::Integer},
      {SQL_C_SLONG, SQL_INTEGER, 5, false, false, WireType::Integer},
      {SQL_C_SLONG, SQL_INTEGER, 0, false, false, WireType::Integer},
      {SQL_C_CHAR, SQL_VARCHAR, 0, false, false, WireType::Varchar},
      {SQL_C_SLONG, SQL_BIGINT, 0, false, false, WireType::Bigint},
      {SQL_C_SLONG, SQL_INTEGER, 0, false, true, WireType::Integer},
      {SQL_C_SLONG, SQL_INTEGER, 0, false, false, WireType::Integer},
      {SQL_C_SLONG, SQL_INTEGER, 0, false, false, WireType::Integer, true},
      {SQL_C_SLONG, SQL_INTEGER, 0, false, false, WireType::Integer},
      {SQL_C_SLONG, SQL_INTEGER, 0, false, false, WireType::Integer, false, true},
      {SQL_C_SLONG, SQL_INTEGER, 0, false, false, WireType::Integer, false, true, "mine"},
      {SQL_C_SLONG, SQL_INTEGER, 0, false, false, WireType::Integer, false, false, "books", true},
      {SQL_C_SLONG, SQL_INTEGER, 0, false, false, WireType::Integer, false, false, "mine", false,
       true},
      {SQL_C_SLONG, SQL_INTEGER, 0, false, false, WireType::Integer},
  };
  for (const Case& c : cases) {
    const auto key = static_cast<SQLINTEGER>(&c - cases + 1);
    const std::string keyText = std::to_string(key);
    SCOPED_TRACE(keyText);
    // Each row in a block of its own: the second and third come by fetches of the open's query.
    const int64_t first = int64_t{key} * 10;
    server.on("FROM staff", {.query = {.columns = {{"ID", WireType::Integer}},
                                       .rows = {{first}, {first + 1}, {first + 2}},
                                       .held = c.held,
                                       .blockSize = 8}});
    if (c.otherFirst) {
      ASSERT_EQ(SQLExecute(other), SQL_SUCCESS) << other.message();
      ASSERT_EQ(SQLFreeStmt(other, SQL_CLOSE), SQL_SUCCESS);
    }
    if (c.markedFirst) {
      ASSERT_EQ(SQLExecDirect(marked, sqlText("DELETE FROM t"), SQL_NTS), SQL_SUCCESS)
          << marked.message();
    }
    ASSERT_EQ(SQLSetStmtAttr(*stmt, SQL_ATTR_BLOCK_FOR_NROWS, SQLPOINTER(intptr_t{c.blockRows}), 0),
              SQL_SUCCESS);
    SQLINTEGER value = key;
    char valueText[12] = {};
    std::strcpy(valueText, keyText.c_str());
    SQLLEN length = c.null ? SQL_NULL_DATA : c.cType == SQL_C_CHAR ? SQL_NTS : 0;
    ASSERT_EQ(SQLBindParameter(*stmt, 1, SQL_PARAM_INPUT, c.cType, c.sqlType, 10, 0,
                               c.cType == SQL_C_CHAR ? SQLPOINTER(valueText) : SQLPOINTER(&value),
                               sizeof valueText, &length),
              SQL_SUCCESS);
    if (c.forApplication) {
      ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_INFO_APPLNAME, sqlText(c.setting), SQL_NTS),
                SQL_SUCCESS);
    } else if (!c.setting.empty()) {
      // It marks the statement from its next prepare on.
      ASSERT_EQ(SQLSetStmtAttr(*stmt, SQL_ATTR_INFO_PROGRAMID, sqlText(c.setting), SQL_NTS),
                SQL_SUCCESS);
    }
    if (c.preparedAgain) {
      ASSERT_EQ(SQLPrepare(*stmt, sqlText("SELECT id FROM staff WHERE id = ?"), SQL_NTS),
                SQL_SUCCESS)
          << stmt->message();
    }
    server.forgetRequests();
    ASSERT_EQ(SQLExecute(*stmt), SQL_SUCCESS) << stmt->message();
    const auto opens = server.requests(CodePoint::OPNQRY);
    ASSERT_EQ(opens.size(), 1u);
    if (!c.setting.empty()) {
      const std::string setting =
          (c.forApplication ? "SET CLIENT APPLNAME '" : "SET CLIENT PROGRAMID '") + c.setting + "'";
      const auto sets = server.requests(CodePoint::EXCSQLSET);
      const auto set = std::ranges::find(sets, setting, &ReceivedRequest::sql);
      ASSERT_NE(set, sets.end());
      EXPECT_EQ(set->exchange, opens[0].exchange);
    }
    ASSERT_EQ(opens[0].parameters.size(), 1u);
    EXPECT_EQ(opens[0].parameters[0].type, c.sent);
    if (c.null) {
      EXPECT_EQ(opens[0].parameters[0].bytes, std::nullopt);
    } else if (c.cType == SQL_C_CHAR) {
      EXPECT_EQ(opens[0].parameters[0].bytes.value_or(""), keyText);
    } else {
      EXPECT_EQ(opens[0].parameters[0].integer(), key);
    }
    EXPECT_EQ(opens[0].rowset, uint64_t(c.blockRows));

    SQLINTEGER id = 0;
    SQLLEN idLength = 0;
    ASSERT_EQ(SQLBindCol(*stmt, 1, SQL_C_SLONG, &id, 0, &idLength), SQL_SUCCESS);
    for (const int64_t row : {first, first + 1}) {
      ASSERT_EQ(SQLFetch(*stmt), SQL_SUCCESS) << stmt->message();
      EXPECT_EQ(id, row);
    }
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS) << dbc.message();
    if (c.held) {
      ASSERT_EQ(SQLFetch(*stmt), SQL_SUCCESS) << stmt->message();
      EXPECT_EQ(id, first + 2);
      EXPECT_EQ(SQLFetch(*stmt), SQL_NO_DATA) << stmt->message();
    } else {
      // The commit closed it: the statement is back to prepared.
      EXPECT_EQ(SQLFetch(*stmt), SQL_ERROR);
      EXPECT_EQ(stmt->sqlstate(), "HY010");
    }
    SQLFreeStmt(*stmt, SQL_CLOSE);
  }
}

// What a call in the wrong state, or with wrong arguments, is told; none of them reaches the
// server.
// The bytes that a query's requests are written from are kept for its next run, and a connect of
// the same handle to another database forgets them: the requests of the same query, prepared
// again, name the new database, and its rows are the new connection's. The catalog's option
// string, which the handle keeps from call to call, is made again from the new connect's keywords.
// (The kept requests and the cursor that a statement was granted go with the disconnect, which
// frees the statements and the session that keeps them.)
TEST_F(Requests, AQueryRunOnAnotherDatabaseAfterAReconnectNamesThatDatabase) {
  const auto runTwice = [&](int64_t expected) {
    ASSERT_EQ(SQLPrepare(*stmt, sqlText("SELECT id FROM staff"), SQL_NTS), SQL_SUCCESS)
        << stmt->message();
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE(testing::Message() << "run " << run);
      ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(*stmt))) << stmt->message();
      SQLINTEGER id = 0;
      SQLBindCol(*stmt, 1, SQL_C_SLONG, &id, 0, nullptr);
      ASSERT_EQ(SQLFetch(*stmt), SQL_SUCCESS) << stmt->message();
      EXPECT_EQ(id, expected);
      ASSERT_EQ(SQLCloseCursor(*stmt), SQL_SUCCESS) << stmt->message();
    }
  };
  const auto databasesNamed = [&] {
    std::set<std::string> names;
    for (const ReceivedRequest& request : server.requests()) {
      if (!request.package.empty()) names.insert(request.database);
    }
    server.forgetRequests();
    return names;
  };
  // The last value of the catalog's call: its options.
  const auto catalogOptions = [&] {
    server.forgetRequests();
    Stmt catalog(dbc);
    EXPECT_TRUE(SQL_SUCCEEDED(
        SQLTables(catalog, nullptr, 0, nullptr, 0, sqlText("T"), SQL_NTS, nullptr, 0)))
        << catalog.message();
    std::vector<ReceivedRequest> calls = server.requests(CodePoint::EXCSQLSTT);
    for (const ReceivedRequest& open : server.requests(CodePoint::OPNQRY)) calls.push_back(open);
    if (calls.size() != 1 || calls[0].parameters.empty()) {
      ADD_FAILURE() << calls.size() << " calls";
      return std::string();
    }
    return calls[0].parameters.back().bytes.value_or("NULL");
  };
  std::string other = server.connectionString();
  other.replace(other.find("DATABASE=SAMPLE"), 15, "DATABASE=ELSEWHERE");

  server.on("FROM staff", {.query = {.columns = {{"ID", WireType::Integer}}, .rows = {{1}}}});
  connect();
  runTwice(1);
  EXPECT_THAT(databasesNamed(), ElementsAre("SAMPLE"));
  EXPECT_THAT(catalogOptions(), Not(HasSubstr("TABLETYPE")));
  stmt.reset();
  ASSERT_EQ(SQLDisconnect(dbc), SQL_SUCCESS) << dbc.message();

  server.on("FROM staff", {.query = {.columns = {{"ID", WireType::Integer}}, .rows = {{2}}}});
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, other + "TableType='VIEW';"))) << dbc.message();
  EXPECT_EQ(server.lastLogin().database, "ELSEWHERE");
  stmt = std::make_unique<Stmt>(dbc);
  server.forgetRequests();
  runTwice(2);
  EXPECT_THAT(databasesNamed(), ElementsAre("ELSEWHERE"));
  EXPECT_THAT(catalogOptions(), HasSubstr("TABLETYPE=\"'VIEW'\";"));
}

TEST_F(Requests, CallsOutOfTurnAreRefusedInTheOrderOfTheChecks) {
  server.on("FROM staff", {.query = {.columns = {{"ID", WireType::Integer}}, .rows = {{7}}}});
  connect();
  const std::string tooLong =
      "SELECT id FROM staff WHERE name = '" + std::string(2'097'152, 'x') + "'";
  struct Case {
    const char* what;
    std::function<SQLRETURN(SQLHSTMT)> call;
    std::string sqlstate;
    SQLINTEGER nativeError = 0;
  };
  const Case cases[] = {
      {"execute before any prepare", [](SQLHSTMT s) { return SQLExecute(s); }, "HY010"},
      {"null text", [](SQLHSTMT s) { return SQLPrepare(s, nullptr, SQL_NTS); }, "HY009"},
      {"bad length", [](SQLHSTMT s) { return SQLPrepare(s, sqlText("VALUES 1"), -1); }, "HY090"},
      {"no length", [](SQLHSTMT s) { return SQLExecDirect(s, sqlText("VALUES 1"), 0); }, "HY009"},
      {"empty text", [](SQLHSTMT s) { return SQLPrepare(s, sqlText(""), SQL_NTS); }, "", -198},
      {"too long",
       [&](SQLHSTMT s) {
         // The translation of escape clauses has a limit of its own.
         SQLSetStmtAttr(s, SQL_ATTR_NOSCAN, reinterpret_cast<SQLPOINTER>(SQL_NOSCAN_ON), 0);
         return SQLPrepare(s, sqlText(tooLong), SQL_NTS);
       },
       "", -101},
      {"desktop probe",
       [](SQLHSTMT s) {
         return SQLExecDirect(s, sqlText("SELECT Config, nValue FROM MSysConf"), SQL_NTS);
       },
       "42S02"},
      {"execute after exec direct",
       [this](SQLHSTMT s) {
         SQLExecDirect(s, sqlText("DELETE FROM t"), SQL_NTS);
         server.forgetRequests();
         return SQLExecute(s);
       },
       "HY010"},
      {"missing parameter",
       [](SQLHSTMT s) {
         SQLPrepare(s, sqlText("INSERT INTO t VALUES (?, ?)"), SQL_NTS);
         return SQLExecute(s);
       },
       "07001"},
  };
  for (const Case& c : cases) {
    Stmt fresh(dbc);
    server.forgetRequests();
    EXPECT_EQ(c.call(fresh), SQL_ERROR) << c.what;
    if (!c.sqlstate.empty()) {
      EXPECT_EQ(fresh.sqlstate(), c.sqlstate) << c.what;
    }
    if (c.nativeError != 0) {
      EXPECT_EQ(fresh.nativeError(), c.nativeError) << c.what << ": " << fresh.message();
    }
    EXPECT_THAT(exchanges(server), IsEmpty()) << c.what;
  }

  // With a cursor open the statement is told so, before its arguments are looked at.
  ASSERT_EQ(SQLExecDirect(*stmt, sqlText("SELECT id FROM staff"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(SQLPrepare(*stmt, nullptr, 0), SQL_ERROR);
  EXPECT_EQ(stmt->sqlstate(), "24000");
  ASSERT_EQ(SQLFreeStmt(*stmt, SQL_CLOSE), SQL_SUCCESS);
  ASSERT_EQ(SQLPrepare(*stmt, sqlText("SELECT id FROM staff"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLExecute(*stmt), SQL_SUCCESS) << stmt->message();
  EXPECT_EQ(SQLExecute(*stmt), SQL_ERROR);
  EXPECT_EQ(stmt->sqlstate(), "24000");
  ASSERT_EQ(SQLFreeStmt(*stmt, SQL_CLOSE), SQL_SUCCESS);
  EXPECT_EQ(SQLExecute(*stmt), SQL_SUCCESS) << stmt->message();
}

// A CALL's array is run one set at a time, which streamed or interleaved data can't follow.
TEST_F(Requests, AnArrayOfCallsRefusesWhatItCannotFollow) {
  connect();
  struct Case {
    SQLINTEGER attribute;
    const char* message;
  };
  for (const Case& c : {Case{SQL_ATTR_STREAM_GETDATA, "CLI0240E"},
                        Case{SQL_ATTR_INTERLEAVED_PUTDATA, "CLI0241E"}}) {
    Stmt call(dbc);
    SQLINTEGER values[2] = {1, 2};
    ASSERT_EQ(SQLSetStmtAttr(call, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(2), 0),
              SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(call, c.attribute, reinterpret_cast<SQLPOINTER>(1), 0), SQL_SUCCESS)
        << call.message();
    ASSERT_EQ(SQLBindParameter(call, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, values, 0,
                               nullptr),
              SQL_SUCCESS);
    server.forgetRequests();
    EXPECT_EQ(SQLExecDirect(call, sqlText("CALL proc(?)"), SQL_NTS), SQL_ERROR);
    EXPECT_EQ(call.sqlstate(), "HY000") << c.attribute;
    EXPECT_THAT(call.message(), HasSubstr(c.message));
    EXPECT_THAT(exchanges(server), IsEmpty()) << c.attribute;
  }
}

// A cursor that the server has forgotten is closed without a word; other refusals are reported.
TEST_F(Requests, ClosingACursorThatTheServerForgotSucceeds) {
  server.on("FROM staff", {.query = {.columns = {{"ID", WireType::Integer}}, .rows = {{7}}}});
  connect();
  struct Case {
    Status status;
    SQLRETURN rc;
  };
  for (const Case& c : {Case{{-501, "24501"}, SQL_SUCCESS}, Case{{-514, "26501"}, SQL_SUCCESS},
                        Case{{-911, "40001"}, SQL_ERROR}}) {
    ASSERT_EQ(SQLExecDirect(*stmt, sqlText("SELECT id FROM staff"), SQL_NTS), SQL_SUCCESS)
        << stmt->message();
    server.failNext(CodePoint::CLSQRY, c.status);
    EXPECT_EQ(SQLFreeStmt(*stmt, SQL_CLOSE), c.rc) << c.status.sqlcode;
    EXPECT_EQ(stmt->diagnostics().size(), c.rc == SQL_SUCCESS ? 0u : 1u) << c.status.sqlcode;
    // Whatever the server said, the cursor is gone.
    EXPECT_EQ(SQLCloseCursor(*stmt), SQL_ERROR);
    EXPECT_EQ(stmt->sqlstate(), "24000");
  }
}

// The driver calls a procedure of the server on its own account, to have the message text.
TEST_F(Requests, TheServerIsAskedForTheMessageText) {
  server.on("FROM t", {.status = {-20001, "42X05", {"T"}}});
  connect("USESERVERMSGSP=1;");
  EXPECT_EQ(SQLExecDirect(*stmt, sqlText("DELETE FROM t"), SQL_NTS), SQL_ERROR);
  server.forgetRequests();
  // An SQLCODE that the driver has no text of its own for.
  EXPECT_EQ(stmt->sqlstate(), "42X05");
  EXPECT_THAT(server.statements(), Contains(HasSubstr("SQLCAMESSAGE(?,?,?")));
  EXPECT_EQ(SQLExecDirect(*stmt, sqlText("DELETE FROM u"), SQL_NTS), SQL_SUCCESS)
      << stmt->message();
}

// A query that the server refused to prepare with an SQLCODE that a new prepare cures is prepared
// once more.
TEST(RePrepare, AListedRefusalIsFollowedByOneMorePrepare) {
  struct Case {
    ServerIdentity identity;
    int32_t sqlcode;
    std::string keywords;
    SQLRETURN rc;
    size_t prepares;
  };
  const Case cases[] = {
      {ServerIdentity::open(), -514, "", SQL_SUCCESS, 2},
      {ServerIdentity::open(), -518, "REPORTRETRYERRORSASWARNINGS=1;", SQL_SUCCESS_WITH_INFO, 2},
      {ServerIdentity::open(), -514, "RETRYONERROR=0;", SQL_ERROR, 1},
      {ServerIdentity::open(), -204, "", SQL_ERROR, 1},
      {ServerIdentity::velmoran(), -258, "", SQL_SUCCESS, 2},
      {ServerIdentity::velmoran(), -609, "", SQL_ERROR, 1},
  };
  for (const Case& c : cases) {
    ScriptedServer server(c.identity);
    server.on("FROM staff", {.query = {.columns = {{"ID", WireType::Integer}}}});
    Env env;
    Dbc dbc(env);
    ASSERT_TRUE(SQL_SUCCEEDED(
        driverConnect(dbc, server.connectionString() + "DEFERREDPREPARE=0;" + c.keywords)))
        << dbc.message();
    Stmt stmt(dbc);
    server.failNext(CodePoint::PRPSQLSTT, {c.sqlcode, "51000"});
    EXPECT_EQ(SQLPrepare(stmt, sqlText("SELECT id FROM staff"), SQL_NTS), c.rc)
        << c.sqlcode << " " << c.keywords << ": " << stmt.message();
    EXPECT_EQ(server.requests(CodePoint::PRPSQLSTT).size(), c.prepares) << c.sqlcode;
    if (c.rc == SQL_SUCCESS_WITH_INFO) {
      EXPECT_EQ(stmt.nativeError(), c.sqlcode);
    }
  }
}

// A CALL's output values arrive in the buffers bound to its output parameters.
TEST_F(Requests, ACallReturnsItsOutputValues) {
  server.on("CALL proc", {.parameters = {{"IN1", WireType::Integer, 0, 0, true, SQL_PARAM_INPUT},
                                         {"OUT1", WireType::Integer, 0, 0, true, SQL_PARAM_OUTPUT}},
                          .outputValues = {int64_t{5}, int64_t{42}}});
  connect();
  SQLINTEGER in = 5, out = 0;
  SQLLEN inLength = 0, outLength = 0;
  ASSERT_EQ(
      SQLBindParameter(*stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &in, 0, &inLength),
      SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(*stmt, 2, SQL_PARAM_OUTPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &out, 0,
                             &outLength),
            SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(*stmt, sqlText("CALL proc(?, ?)"), SQL_NTS), SQL_SUCCESS)
      << stmt->message();
  EXPECT_EQ(out, 42);
  EXPECT_EQ(outLength, 4);
}

// A request that can't be made fails with a record, though no reply says so: a cursor handle given
// as an input value has no form on the wire, so the execute that would carry it is refused as it
// is written, and nothing of it is sent.
TEST_F(Requests, ARequestThatCannotBeBuiltIsAnError) {
  connect("DEFERREDPREPARE=0;DESCRIBEPARAM=0;");
  SQLUINTEGER cursor = 7;
  ASSERT_EQ(SQLBindParameter(*stmt, 1, SQL_PARAM_INPUT_OUTPUT, SQL_C_CURSORHANDLE, SQL_CURSORHANDLE,
                             0, 0, &cursor, 0, nullptr),
            SQL_SUCCESS)
      << stmt->message();
  ASSERT_EQ(SQLPrepare(*stmt, sqlText("CALL proc(?)"), SQL_NTS), SQL_SUCCESS) << stmt->message();
  server.forgetRequests();
  EXPECT_EQ(SQLExecute(*stmt), SQL_ERROR);
  EXPECT_EQ(stmt->sqlstate(), "HYC00");
  EXPECT_THAT(server.requests(CodePoint::EXCSQLSTT), IsEmpty());
  // The statement goes on with a value that can be sent.
  SQLINTEGER number = 7;
  ASSERT_EQ(SQLBindParameter(*stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &number, 0,
                             nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(SQLExecute(*stmt), SQL_SUCCESS) << stmt->message();
  EXPECT_THAT(server.requests(CodePoint::EXCSQLSTT), testing::SizeIs(1));
}

// The optimization level that a statement asks for is set ahead of it, in its exchange, once.
TEST_F(Requests, TheOptimizationLevelTravelsAheadOfTheStatement) {
  connect();
  ASSERT_TRUE(SQL_SUCCEEDED(
      SQLSetStmtAttr(*stmt, SQL_ATTR_QUERY_OPTIMIZATION_LEVEL, reinterpret_cast<SQLPOINTER>(3), 0)))
      << stmt->message();
  ASSERT_EQ(SQLExecDirect(*stmt, sqlText("DELETE FROM t"), SQL_NTS), SQL_SUCCESS)
      << stmt->message();
  const auto sent = server.requests();
  // A section of the driver's own package sets the register from its one parameter.
  const auto set = std::ranges::find_if(sent, [](const ReceivedRequest& request) {
    return request.command == CodePoint::EXCSQLSTT &&
           request.sql == "SET CURRENT QUERY OPTIMIZATION = ?";
  });
  const auto immediate = std::ranges::find(sent, CodePoint::EXCSQLIMM, &ReceivedRequest::command);
  ASSERT_NE(set, sent.end());
  ASSERT_NE(immediate, sent.end());
  ASSERT_EQ(set->parameters.size(), 1u);
  EXPECT_EQ(set->parameters[0].integer(), 3);
  EXPECT_LT(set, immediate);
  EXPECT_EQ(set->exchange, immediate->exchange);
  server.forgetRequests();
  ASSERT_EQ(SQLExecDirect(*stmt, sqlText("DELETE FROM t"), SQL_NTS), SQL_SUCCESS)
      << stmt->message();
  EXPECT_THAT(exchanges(server), ElementsAre(ElementsAre(CodePoint::EXCSQLIMM, CodePoint::RDBCMM)));
}

// The program identifier goes ahead of the first statement that it marks, and again only when
// it changes: the connection's, a statement's own, a blank for one set without a text.
TEST_F(Requests, TheProgramIdTravelsAheadOfTheStatementsItMarks) {
  connect("PROGRAMID=payroll;");
  const auto programIds = [&] {
    std::vector<std::string> sent;
    for (const ReceivedRequest& request : server.requests(CodePoint::EXCSQLSET)) {
      if (request.sql.starts_with("SET CLIENT PROGRAMID")) sent.push_back(request.sql);
    }
    server.forgetRequests();
    return sent;
  };
  const auto run = [&](SQLHSTMT on) {
    ASSERT_EQ(SQLExecDirect(on, sqlText("DELETE FROM t"), SQL_NTS), SQL_SUCCESS);
  };
  run(*stmt);
  EXPECT_THAT(programIds(), ElementsAre("SET CLIENT PROGRAMID 'payroll'"));
  run(*stmt);
  EXPECT_THAT(programIds(), IsEmpty());

  Stmt own(dbc);
  ASSERT_EQ(SQLSetStmtAttr(own, SQL_ATTR_INFO_PROGRAMID, sqlText("it's mine"), SQL_NTS),
            SQL_SUCCESS);
  run(own);
  EXPECT_THAT(programIds(), ElementsAre("SET CLIENT PROGRAMID 'it''s mine'"));
  run(*stmt);
  EXPECT_THAT(programIds(), ElementsAre("SET CLIENT PROGRAMID 'payroll'"));

  SQLCHAR empty[] = "";
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_INFO_PROGRAMID, empty, SQL_NTS), SQL_SUCCESS)
      << dbc.message();
  run(*stmt);
  EXPECT_THAT(programIds(), ElementsAre("SET CLIENT PROGRAMID ' '"));
}

// Where the server takes several rows at once, an INSERT ... VALUES array goes in one execute that
// its prepare announces, with the atomicity asked for; other statements' arrays go row by row and
// can no longer be atomic.
TEST_F(Requests, AnInsertArrayGoesInOneExecuteWhereTheServerTakesSeveralRows) {
  server.on("INSERT", {.status = {.rowCount = 3}});
  server.on("UPDATE", {.status = {.rowCount = 1}});
  connect("PARAMWISEARRAYINPUT=1;");
  SQLINTEGER keys[3] = {7, 8, 9};
  const auto bindArray = [&](SQLHSTMT on) {
    ASSERT_EQ(SQLSetStmtAttr(on, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(3), 0), SQL_SUCCESS);
    ASSERT_EQ(
        SQLBindParameter(on, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, keys, 0, nullptr),
        SQL_SUCCESS);
  };
  struct Case {
    bool atomic;
    const char* attributes;
  };
  for (const Case& c : {Case{true, "FOR MULTIPLE ROWS ATOMIC "},
                        Case{false, "FOR MULTIPLE ROWS NOT ATOMIC CONTINUE ON SQLEXCEPTION "}}) {
    Stmt insert(dbc);
    bindArray(insert);
    ASSERT_EQ(SQLSetStmtAttr(insert, SQL_ATTR_PARAMOPT_ATOMIC,
                             SQLPOINTER(SQLULEN(c.atomic ? SQL_TRUE : SQL_FALSE)), 0),
              SQL_SUCCESS)
        << insert.message();
    server.forgetRequests();
    ASSERT_EQ(SQLExecDirect(insert, sqlText("INSERT INTO t VALUES (?)"), SQL_NTS), SQL_SUCCESS)
        << insert.message();
    const auto prepares = server.requests(CodePoint::PRPSQLSTT);
    ASSERT_EQ(prepares.size(), 1u);
    EXPECT_EQ(prepares[0].attributes, c.attributes);
    const auto executes = server.requests(CodePoint::EXCSQLSTT);
    ASSERT_EQ(executes.size(), 1u);
    EXPECT_EQ(executes[0].rows, 3u);
    ASSERT_EQ(executes[0].parameters.size(), 3u);
    EXPECT_EQ(executes[0].parameters[2].integer(), 9);
    SQLLEN count = 0;
    ASSERT_EQ(SQLRowCount(insert, &count), SQL_SUCCESS);
    EXPECT_EQ(count, 3);
  }

  // The one reply of an atomic multi-row execute that failed is the whole array's.
  {
    Stmt insert(dbc);
    bindArray(insert);
    SQLUSMALLINT statuses[3] = {99, 99, 99};
    ASSERT_EQ(SQLSetStmtAttr(insert, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0), SQL_SUCCESS);
    server.failNext(CodePoint::EXCSQLSTT, {-803, "23505"});
    EXPECT_EQ(SQLExecDirect(insert, sqlText("INSERT INTO t VALUES (?)"), SQL_NTS), SQL_ERROR);
    EXPECT_EQ(insert.sqlstate(), "23505") << insert.message();
    EXPECT_THAT(statuses, Each(Ne(SQL_PARAM_SUCCESS)));
  }

  // A set of one row on a statement prepared for several needs no other prepare.
  Stmt insert(dbc);
  bindArray(insert);
  ASSERT_EQ(SQLPrepare(insert, sqlText("INSERT INTO t VALUES (?)"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLExecute(insert), SQL_SUCCESS) << insert.message();
  server.forgetRequests();
  ASSERT_EQ(SQLSetStmtAttr(insert, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(1), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLExecute(insert), SQL_SUCCESS) << insert.message();
  EXPECT_THAT(server.requests(CodePoint::PRPSQLSTT), IsEmpty());

  Stmt update(dbc);
  bindArray(update);
  server.forgetRequests();
  EXPECT_EQ(SQLExecDirect(update, sqlText("UPDATE t SET a = 1 WHERE a = ?"), SQL_NTS),
            SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(update.sqlstate(), "01S02") << update.message();
  EXPECT_EQ(server.requests(CodePoint::EXCSQLSTT).size(), 3u);
  EXPECT_EQ(server.requests(CodePoint::PRPSQLSTT).at(0).attributes, "");
}

// Each set of an array run row by row is answered by an SQLCA of its own, and reported by it alone,
// also where the sets before it were answered in the same bytes: its status, its record with its
// row number and its count, on a server of either byte order and of either code page.
TEST(ArrayRows, EachSetIsReportedByItsOwnSqlcaOnEveryFamily) {
  constexpr SQLULEN sets = 6;
  const Status error{.sqlcode = -803, .sqlstate = "23505"};
  const Status warning{.sqlcode = 462, .sqlstate = "01Hxx", .rowCount = 1};
  struct Case {
    std::vector<Status> first;  // the answers to the first sets; the others insert a row each
    SQLRETURN rc;
    std::vector<SQLUSMALLINT> statuses;
    SQLLEN rowCount;
    std::vector<std::string> records;  // each record's SQLSTATE and row number
  };
  constexpr SQLUSMALLINT ok = SQL_PARAM_SUCCESS, failed = SQL_PARAM_ERROR,
                         warned = SQL_PARAM_SUCCESS_WITH_INFO;
  const Case cases[] = {
      {{}, SQL_SUCCESS, {ok, ok, ok, ok, ok, ok}, 6, {}},
      {{error, error}, SQL_ERROR, {failed, failed, ok, ok, ok, ok}, 4, {"23505 1", "23505 2"}},
      {{warning, warning, warning},
       SQL_SUCCESS_WITH_INFO,
       {warned, warned, warned, ok, ok, ok},
       6,
       {"01000 1", "01000 2", "01000 3"}},
      {{}, SQL_SUCCESS, {ok, ok, ok, ok, ok, ok}, 6, {}},
  };
  for (const ServerIdentity& identity :
       {ServerIdentity::open(), ServerIdentity::derby(), ServerIdentity::host()}) {
    SCOPED_TRACE(identity.productId);
    ScriptedServer server(identity);
    server.on("INSERT", {.status = {.rowCount = 1}});
    Env env;
    Dbc dbc(env);
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString() + "AUTOCOMMIT=0;")))
        << dbc.message();
    Stmt insert(dbc);
    SQLINTEGER keys[sets] = {1, 2, 3, 4, 5, 6};
    SQLUSMALLINT statuses[sets] = {};
    SQLULEN processed = 0;
    ASSERT_EQ(SQLSetStmtAttr(insert, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(sets), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(insert, SQL_ATTR_PARAMOPT_ATOMIC, SQLPOINTER(SQL_FALSE), 0),
              SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(insert, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(insert, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, keys, 0,
                               nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLPrepare(insert, sqlText("INSERT INTO t VALUES (?)"), SQL_NTS), SQL_SUCCESS);
    for (size_t index = 0; index < std::size(cases); ++index) {
      const Case& c = cases[index];
      SCOPED_TRACE("case " + std::to_string(index));
      for (const Status& answer : c.first) server.failNext(CodePoint::EXCSQLSTT, answer);
      EXPECT_EQ(SQLExecute(insert), c.rc) << insert.message();
      EXPECT_THAT(statuses, ::testing::ElementsAreArray(c.statuses));
      EXPECT_EQ(processed, sets);
      std::vector<std::string> records;
      const auto diagnostics = insert.diagnostics();
      for (size_t record = 0; record < diagnostics.size(); ++record) {
        SQLLEN row = 0;
        SQLGetDiagField(SQL_HANDLE_STMT, insert, SQLSMALLINT(record + 1), SQL_DIAG_ROW_NUMBER, &row,
                        0, nullptr);
        records.push_back(diagnostics[record].sqlstate + " " + std::to_string(row));
      }
      EXPECT_EQ(records, c.records);
      SQLLEN count = -1;
      EXPECT_EQ(SQLRowCount(insert, &count), SQL_SUCCESS);
      EXPECT_EQ(count, c.rowCount);
    }
  }
}

// A multi-row set is written parameter by parameter, and its rows reach the server exactly as the
// rows written one by one do (an operation array, even of rows that all proceed, asks for those):
// each row's values in order, a terminated text measured, a null where the indicator says so.
TEST_F(Requests, AParameterWiseSetReachesTheServerAsItsRowsWrittenOneByOne) {
  server.on("INSERT", {.status = {.rowCount = 3}});
  connect("PARAMWISEARRAYINPUT=1;");
  SQLINTEGER keys[3] = {7, 8, 9};
  SQLCHAR names[3][8] = {"ann", "bo", "cy"};
  SQLLEN nameLengths[3] = {SQL_NTS, SQL_NULL_DATA, 2};
  SQLSMALLINT ages[3] = {30, 31, 32};
  SQLUSMALLINT proceed[3] = {SQL_PARAM_PROCEED, SQL_PARAM_PROCEED, SQL_PARAM_PROCEED};
  const auto sent = [&](bool rowByRow) {
    Stmt insert(dbc);
    EXPECT_EQ(SQLSetStmtAttr(insert, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(3), 0), SQL_SUCCESS);
    if (rowByRow) {
      EXPECT_EQ(SQLSetStmtAttr(insert, SQL_ATTR_PARAM_OPERATION_PTR, proceed, 0), SQL_SUCCESS);
    }
    EXPECT_EQ(SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, keys, 0,
                               nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(SQLBindParameter(insert, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, names, 8,
                               nameLengths),
              SQL_SUCCESS);
    EXPECT_EQ(SQLBindParameter(insert, 3, SQL_PARAM_INPUT, SQL_C_SHORT, SQL_SMALLINT, 0, 0, ages, 0,
                               nullptr),
              SQL_SUCCESS);
    server.forgetRequests();
    EXPECT_EQ(SQLExecDirect(insert, sqlText("INSERT INTO t VALUES (?, ?, ?)"), SQL_NTS),
              SQL_SUCCESS)
        << insert.message();
    return server.requests(CodePoint::EXCSQLSTT);
  };
  const auto columnWise = sent(false);
  const auto rowWise = sent(true);
  ASSERT_EQ(columnWise.size(), 1u);
  ASSERT_EQ(rowWise.size(), 1u);
  EXPECT_EQ(columnWise[0].rows, 3u);
  ASSERT_EQ(columnWise[0].parameters.size(), 9u);
  ASSERT_EQ(rowWise[0].parameters.size(), 9u);
  for (size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(columnWise[0].parameters[i].type, rowWise[0].parameters[i].type) << i;
    EXPECT_EQ(columnWise[0].parameters[i].bytes, rowWise[0].parameters[i].bytes) << i;
  }
  const auto& values = columnWise[0].parameters;
  EXPECT_EQ(values[0].integer(), 7);
  EXPECT_EQ(values[1].bytes, "ann");
  EXPECT_EQ(values[2].integer(), 30);
  EXPECT_EQ(values[4].bytes, std::nullopt);
  EXPECT_EQ(values[6].integer(), 9);
  EXPECT_EQ(values[7].bytes, "cy");
  EXPECT_EQ(values[8].integer(), 32);
}

// The LOB values of a multi-row set follow all its rows, row after row and within a row parameter
// after parameter, whatever order the columns were written in; a null or an empty value has none.
TEST_F(Requests, TheLobValuesOfAMultiRowSetFollowAllItsRowsInRowOrder) {
  server.on("INSERT", {.status = {.rowCount = 4}});
  connect("PARAMWISEARRAYINPUT=1;");
  SQLINTEGER keys[4] = {1, 2, 3, 4};
  SQLCHAR blobs[4][4] = {"b1", "b2", "", "b4"};
  SQLLEN blobLengths[4] = {2, 2, SQL_NULL_DATA, 2};
  SQLCHAR clobs[4][4] = {"c1", "", "c3", "c4"};
  SQLLEN clobLengths[4] = {2, 0, 2, SQL_NTS};
  ASSERT_EQ(SQLSetStmtAttr(*stmt, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(4), 0), SQL_SUCCESS);
  ASSERT_EQ(
      SQLBindParameter(*stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, keys, 0, nullptr),
      SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(*stmt, 2, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BLOB, 100, 0, blobs, 4,
                             blobLengths),
            SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(*stmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CLOB, 100, 0, clobs, 4,
                             clobLengths),
            SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(*stmt, sqlText("INSERT INTO t VALUES (?, ?, ?)"), SQL_NTS), SQL_SUCCESS)
      << stmt->message();
  const auto executes = server.requests(CodePoint::EXCSQLSTT);
  ASSERT_EQ(executes.size(), 1u);
  EXPECT_EQ(executes[0].rows, 4u);
  ASSERT_EQ(executes[0].parameters.size(), 12u);
  EXPECT_EQ(executes[0].parameters[9].integer(), 4);
  EXPECT_EQ(executes[0].parameters[7].bytes, std::nullopt);
  std::vector<std::string> values;
  for (const std::string& value : executes[0].lobValues) values.push_back(value.substr(1));
  EXPECT_THAT(values, ElementsAre("b1", "c1", "b2", "c3", "b4", "c4"));
}

// A LOB value that goes out as the application gives it has no place in a set written parameter
// by parameter: such a set goes row by row, each row with its own values.
TEST_F(Requests, AStreamedLobValueSendsItsSetRowByRow) {
  server.on("INSERT", {.status = {.rowCount = 1},
                       .parameters = {{"K", WireType::Integer}, {"B", WireType::Blob, 100}}});
  connect("PARAMWISEARRAYINPUT=1;StreamPutData=1;");
  SQLINTEGER keys[2] = {1, 2};
  SQLLEN atExecution[2] = {SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC};
  ASSERT_EQ(SQLSetStmtAttr(*stmt, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(2), 0), SQL_SUCCESS);
  ASSERT_EQ(
      SQLBindParameter(*stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, keys, 0, nullptr),
      SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(*stmt, 2, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BLOB, 100, 0,
                             SQLPOINTER(0), 0, atExecution),
            SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(*stmt, sqlText("INSERT INTO t VALUES (?, ?)"), SQL_NTS), SQL_NEED_DATA)
      << stmt->message();
  SQLPOINTER token = nullptr;
  for (char piece : {'x', 'y'}) {
    ASSERT_EQ(SQLParamData(*stmt, &token), SQL_NEED_DATA) << stmt->message();
    ASSERT_EQ(SQLPutData(*stmt, &piece, 1), SQL_SUCCESS) << stmt->message();
  }
  ASSERT_TRUE(SQL_SUCCEEDED(SQLParamData(*stmt, &token))) << stmt->message();
  std::vector<std::string> values;
  for (const ReceivedRequest& execute : server.requests(CodePoint::EXCSQLSTT)) {
    EXPECT_EQ(execute.rows, 1u);
    for (const std::string& value : execute.lobValues) values.push_back(value.substr(1));
  }
  EXPECT_THAT(values, ElementsAre("x", "y"));
}

// Under insert buffering, the first array after single rows and the first single row after arrays
// each prepare the insert again; a run of either does not.
TEST_F(Requests, InsertBufferingPreparesAgainWhenArraysStartOrStop) {
  server.on("INSERT", {.status = {.rowCount = 1}});
  connect();
  SQLINTEGER keys[2] = {1, 2};
  ASSERT_EQ(
      SQLBindParameter(*stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, keys, 0, nullptr),
      SQL_SUCCESS);
  ASSERT_EQ(SQLPrepare(*stmt, sqlText("INSERT INTO t VALUES (?)"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(*stmt, SQL_ATTR_INSERT_BUFFERING, SQLPOINTER(1), 0), SQL_SUCCESS)
      << stmt->message();
  struct Case {
    SQLULEN sets;
    size_t prepares;
  };
  for (const Case& c : {Case{2, 1}, Case{2, 0}, Case{1, 1}, Case{1, 0}, Case{2, 1}}) {
    ASSERT_EQ(SQLSetStmtAttr(*stmt, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(c.sets), 0), SQL_SUCCESS);
    server.forgetRequests();
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(*stmt))) << stmt->message();
    EXPECT_EQ(server.requests(CodePoint::PRPSQLSTT).size(), c.prepares) << c.sets;
  }
}

// A CALL that the server would not prepare as a statement is left to the CALL request; another
// statement refused so is prepared once more.
TEST(RePrepare, ACallRefusedAsAStatementIsNotPreparedAgain) {
  struct Case {
    const char* sql;
    size_t prepares;
  };
  for (const Case& c : {Case{"CALL proc()", 1}, Case{"SELECT id FROM staff", 2}}) {
    ScriptedServer server;
    server.on("FROM staff", {.query = {.columns = {{"ID", WireType::Integer}}}});
    Env env;
    Dbc dbc(env);
    ASSERT_TRUE(
        SQL_SUCCEEDED(driverConnect(dbc, server.connectionString() + "DEFERREDPREPARE=0;")));
    Stmt stmt(dbc);
    server.failNext(CodePoint::PRPSQLSTT, {-440, "42884"});
    EXPECT_EQ(SQLPrepare(stmt, sqlText(c.sql), SQL_NTS), SQL_SUCCESS) << c.sql << stmt.message();
    EXPECT_EQ(server.requests(CodePoint::PRPSQLSTT).size(), c.prepares) << c.sql;
  }
}

// COMMIT and ROLLBACK as statements end the unit of work, as SQLEndTran would.
TEST_F(Requests, CommitAndRollbackStatementsEndTheUnitOfWork) {
  connect("AUTOCOMMIT=0;");
  struct Case {
    const char* sql;
    CodePoint sent;
  };
  for (const Case& c :
       {Case{"COMMIT", CodePoint::RDBCMM}, Case{"ROLLBACK", CodePoint::RDBRLLBCK}}) {
    ASSERT_EQ(SQLExecDirect(*stmt, sqlText("DELETE FROM t"), SQL_NTS), SQL_SUCCESS);
    exchanges(server);
    EXPECT_EQ(SQLExecDirect(*stmt, sqlText(c.sql), SQL_NTS), SQL_SUCCESS) << stmt->message();
    EXPECT_THAT(exchanges(server), ElementsAre(ElementsAre(c.sent))) << c.sql;
  }
}

// A commit or rollback with nothing done since the unit of work ended has nothing to end: it sends
// nothing, and still closes the cursor that the server closed with the last one.
TEST_F(Requests, AnEndOfTheUnitOfWorkWithNothingDoneSendsNothing) {
  server.on(
      "FROM staff",
      {.query = {.columns = {{"ID", WireType::Integer}}, .rows = {{7}, {8}}, .closedAtEnd = true}});
  connect("AUTOCOMMIT=0;");
  struct Case {
    SQLSMALLINT type;
    CodePoint sent;
  };
  for (const Case& c :
       {Case{SQL_COMMIT, CodePoint::RDBCMM}, Case{SQL_ROLLBACK, CodePoint::RDBRLLBCK}}) {
    SCOPED_TRACE(c.type);
    ASSERT_EQ(SQLExecDirect(*stmt, sqlText("DELETE FROM t"), SQL_NTS), SQL_SUCCESS);
    exchanges(server);
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, c.type), SQL_SUCCESS) << dbc.message();
    EXPECT_THAT(exchanges(server), ElementsAre(ElementsAre(c.sent)));
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, c.type), SQL_SUCCESS) << dbc.message();
    EXPECT_THAT(exchanges(server), IsEmpty()) << "a second end";
    // A query opens a unit of work, though it changes nothing.
    ASSERT_EQ(SQLExecDirect(*stmt, sqlText("SELECT id FROM staff"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLCloseCursor(*stmt), SQL_SUCCESS);
    exchanges(server);
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, c.type), SQL_SUCCESS) << dbc.message();
    EXPECT_THAT(exchanges(server), ElementsAre(ElementsAre(c.sent)));
  }

  // Under COMMITONEOF the server committed with the query's last rows; the application's commit
  // that follows closes the cursor all the same.
  Dbc eager(env);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(eager, server.connectionString() + "COMMITONEOF=1;")));
  Stmt read(eager);
  ASSERT_EQ(SQLExecDirect(read, sqlText("SELECT id FROM staff"), SQL_NTS), SQL_SUCCESS)
      << read.message();
  exchanges(server);
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, eager, SQL_COMMIT), SQL_SUCCESS) << eager.message();
  EXPECT_THAT(exchanges(server), IsEmpty());
  EXPECT_EQ(SQLFetch(read), SQL_ERROR);
  EXPECT_EQ(read.sqlstate(), "HY010");
}

// A deferred prepare that the server refuses is owed again by the next execute.
TEST_F(Requests, ARefusedDeferredPrepareIsSentAgainWithTheNextExecute) {
  connect();
  bindInteger(*stmt);
  ASSERT_EQ(SQLPrepare(*stmt, sqlText("INSERT INTO t VALUES (?)"), SQL_NTS), SQL_SUCCESS);
  server.failNext(CodePoint::PRPSQLSTT, {-204, "42704", {"T"}});
  EXPECT_EQ(SQLExecute(*stmt), SQL_ERROR);
  EXPECT_EQ(stmt->sqlstate(), "42S02");
  EXPECT_EQ(stmt->diagnostics().size(), 1u);
  exchanges(server);
  EXPECT_EQ(SQLExecute(*stmt), SQL_SUCCESS) << stmt->message();
  EXPECT_THAT(exchanges(server), ElementsAre(ElementsAre(CodePoint::PRPSQLSTT, CodePoint::EXCSQLSTT,
                                                         CodePoint::RDBCMM)));
}

// Under COMMITONEOF a query whose rows all came with the open, and which the server closed, ends
// the unit of work at once; its rows are still fetched.
TEST_F(Requests, AQueryReadInFullCommitsAtOnce) {
  server.on(
      "FROM staff",
      {.query = {.columns = {{"ID", WireType::Integer}}, .rows = {{7}, {8}}, .closedAtEnd = true}});
  connect("COMMITONEOF=1;");
  ASSERT_EQ(SQLExecDirect(*stmt, sqlText("SELECT id FROM staff"), SQL_NTS), SQL_SUCCESS)
      << stmt->message();
  EXPECT_THAT(exchanges(server), ElementsAre(ElementsAre(CodePoint::PRPSQLSTT, CodePoint::OPNQRY),
                                             ElementsAre(CodePoint::RDBCMM)));
  SQLINTEGER id = 0;
  SQLLEN length = 0;
  ASSERT_EQ(SQLBindCol(*stmt, 1, SQL_C_LONG, &id, 0, &length), SQL_SUCCESS);
  for (const SQLINTEGER expected : {7, 8}) {
    ASSERT_EQ(SQLFetch(*stmt), SQL_SUCCESS) << stmt->message();
    EXPECT_EQ(id, expected);
  }
  EXPECT_EQ(SQLFetch(*stmt), SQL_NO_DATA);
  EXPECT_THAT(exchanges(server), IsEmpty());
}

// Without autocommit, the close of a cursor whose rows have all arrived rides with the next
// request, so that a prepared query costs one exchange; a cursor with rows still at the server is
// closed at once.
TEST_F(Requests, WithoutAutocommitTheCloseOfAReadCursorRidesWithTheNextRequest) {
  server.on("FROM staff", {.query = {.columns = {{"ID", WireType::Integer}}, .rows = {{7}}}});
  constexpr size_t oneRow = 8;
  server.on("FROM crew", {.query = {.columns = {{"ID", WireType::Integer}},
                                    .rows = {{7}, {8}, {9}},
                                    .blockSize = oneRow}});
  connect("AUTOCOMMIT=0;");
  ASSERT_EQ(SQLPrepare(*stmt, sqlText("SELECT id FROM staff"), SQL_NTS), SQL_SUCCESS);
  SQLINTEGER id = 0;
  SQLLEN length = 0;
  ASSERT_EQ(SQLBindCol(*stmt, 1, SQL_C_LONG, &id, 0, &length), SQL_SUCCESS);
  for (int time = 0; time < 2; ++time) {
    ASSERT_EQ(SQLExecute(*stmt), SQL_SUCCESS) << stmt->message();
    ASSERT_EQ(SQLFetch(*stmt), SQL_SUCCESS) << stmt->message();
    EXPECT_EQ(id, 7);
    ASSERT_EQ(SQLFreeStmt(*stmt, SQL_CLOSE), SQL_SUCCESS) << stmt->message();
  }
  EXPECT_THAT(exchanges(server), ElementsAre(ElementsAre(CodePoint::PRPSQLSTT, CodePoint::OPNQRY),
                                             ElementsAre(CodePoint::CLSQRY, CodePoint::OPNQRY)));
  ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS) << dbc.message();
  EXPECT_THAT(exchanges(server), ElementsAre(ElementsAre(CodePoint::CLSQRY, CodePoint::RDBCMM)));

  ASSERT_EQ(SQLExecDirect(*stmt, sqlText("SELECT id FROM crew"), SQL_NTS), SQL_SUCCESS)
      << stmt->message();
  ASSERT_EQ(SQLFetch(*stmt), SQL_SUCCESS) << stmt->message();
  exchanges(server);
  ASSERT_EQ(SQLFreeStmt(*stmt, SQL_CLOSE), SQL_SUCCESS) << stmt->message();
  EXPECT_THAT(exchanges(server), ElementsAre(ElementsAre(CodePoint::CLSQRY)));
}

// A held close rides with the next open of the query. Its reply is read as the last one was only
// where it comes in the same bytes: a close answered with a warning in its flags or in its code
// reports the warning on the execute that carried it, one that finds the cursor gone at the server
// reports nothing, as a close made at once does, and the query is opened all the same.
TEST_F(Requests, AHeldCloseAnsweredOtherwiseReportsOnTheExecuteWhatAnyCloseWould) {
  server.on("FROM staff", {.query = {.columns = {{"ID", WireType::Integer}}, .rows = {{7}}}});
  connect("AUTOCOMMIT=0;");
  ASSERT_EQ(SQLPrepare(*stmt, sqlText("SELECT id FROM staff"), SQL_NTS), SQL_SUCCESS);
  SQLINTEGER id = 0;
  SQLLEN length = 0;
  ASSERT_EQ(SQLBindCol(*stmt, 1, SQL_C_LONG, &id, 0, &length), SQL_SUCCESS);
  struct Case {
    std::optional<Status> close;  // the held close's reply, where it is not the plain one
    std::string sqlstate;         // of the execute that carries it; empty: SQL_SUCCESS
  };
  const Case cases[] = {
      {{}, ""},
      {{}, ""},
      {Status{.sqlstate = "01004", .warningFlags = "WW"}, "01004"},
      {{}, ""},
      // The same warning twice: the second is in the bytes of the first, which are the last plain
      // SQLCA's, and is read in hand.
      {Status{.sqlstate = "01004", .warningFlags = "WW"}, "01004"},
      {Status{.sqlstate = "01004", .warningFlags = "WW"}, "01004"},
      {{}, ""},
      {Status{.sqlcode = 462, .sqlstate = "01Hxx"}, "01000"},
      {{}, ""},
      {Status{.sqlcode = -501, .sqlstate = "24501"}, ""},
      {Status{.sqlcode = -514, .sqlstate = "26501"}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    if (c.close) server.failNext(CodePoint::CLSQRY, *c.close);
    const SQLRETURN rc = SQLExecute(*stmt);
    if (c.sqlstate.empty()) {
      EXPECT_EQ(rc, SQL_SUCCESS) << stmt->message();
    } else {
      EXPECT_EQ(rc, SQL_SUCCESS_WITH_INFO) << c.sqlstate;
      EXPECT_EQ(stmt->sqlstate(), c.sqlstate);
    }
    ASSERT_TRUE(SQL_SUCCEEDED(rc)) << stmt->message();
    ASSERT_EQ(SQLFetch(*stmt), SQL_SUCCESS) << stmt->message();
    EXPECT_EQ(id, 7);
    ASSERT_EQ(SQLFreeStmt(*stmt, SQL_CLOSE), SQL_SUCCESS) << stmt->message();
  }
  EXPECT_THAT(exchanges(server).back(), ElementsAre(CodePoint::CLSQRY, CodePoint::OPNQRY));
}

// Two cursors open side by side, whose closes wait for the next request: each reply goes to the
// request it answers, so every open finds its cursor and every fetch its rows, whether the second
// cursor's rows had all come or its fetch went to the server behind the first one's held close.
TEST_F(Requests, TheHeldClosesOfCursorsSideBySideLeaveEachOpenItsReply) {
  constexpr size_t oneRow = 8;
  server.on("FROM staff", {.query = {.columns = {{"ID", WireType::Integer}}, .rows = {{7}}}});
  server.on("FROM crew", {.query = {.columns = {{"ID", WireType::Integer}}, .rows = {{8}}}});
  server.on("FROM fleet", {.query = {.columns = {{"ID", WireType::Integer}},
                                     .rows = {{8}, {9}, {10}},
                                     .blockSize = oneRow}});
  connect("AUTOCOMMIT=0;");
  for (const std::string second : {"crew", "fleet"}) {
    Stmt first(dbc), other(dbc);
    ASSERT_EQ(SQLPrepare(first, sqlText("SELECT id FROM staff"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLPrepare(other, sqlText("SELECT id FROM " + second), SQL_NTS), SQL_SUCCESS);
    SQLINTEGER ids[2] = {};
    SQLBindCol(first, 1, SQL_C_LONG, &ids[0], 0, nullptr);
    SQLBindCol(other, 1, SQL_C_LONG, &ids[1], 0, nullptr);
    for (int time = 0; time < 4; ++time) {
      ASSERT_EQ(SQLExecute(first), SQL_SUCCESS) << second << time << ": " << first.message();
      ASSERT_EQ(SQLExecute(other), SQL_SUCCESS) << second << time << ": " << other.message();
      ASSERT_EQ(SQLFetch(first), SQL_SUCCESS) << second << time << ": " << first.message();
      EXPECT_EQ(ids[0], 7);
      ASSERT_EQ(SQLFreeStmt(first, SQL_CLOSE), SQL_SUCCESS) << first.message();
      ASSERT_EQ(SQLFetch(other), SQL_SUCCESS) << second << time << ": " << other.message();
      ASSERT_EQ(SQLFetch(other), second == "crew" ? SQL_NO_DATA : SQL_SUCCESS) << other.message();
      EXPECT_EQ(ids[1], second == "crew" ? 8 : 9);
      ASSERT_EQ(SQLFreeStmt(other, SQL_CLOSE), SQL_SUCCESS) << other.message();
    }
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS) << dbc.message();
  }
}

// A held close goes behind what must go ahead of the request that it belongs to: client
// information set after the open reaches the server before the close does.
TEST_F(Requests, AHeldCloseFollowsTheClientInformationSetBeforeIt) {
  server.on("FROM staff", {.query = {.columns = {{"ID", WireType::Integer}}, .rows = {{7}}}});
  connect("AUTOCOMMIT=0;");
  ASSERT_EQ(SQLPrepare(*stmt, sqlText("SELECT id FROM staff"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLExecute(*stmt), SQL_SUCCESS) << stmt->message();
  ASSERT_EQ(SQLFetch(*stmt), SQL_SUCCESS) << stmt->message();
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_INFO_APPLNAME, sqlText("payroll"), SQL_NTS),
            SQL_SUCCESS)
      << dbc.message();
  server.forgetRequests();
  ASSERT_EQ(SQLFreeStmt(*stmt, SQL_CLOSE), SQL_SUCCESS) << stmt->message();
  ASSERT_EQ(SQLExecute(*stmt), SQL_SUCCESS) << stmt->message();
  std::vector<std::string> sent;
  for (const ReceivedRequest& request : server.requests()) {
    if (request.command == CodePoint::EXCSQLSET && request.sql.starts_with("SET CLIENT APPLNAME"))
      sent.push_back("SET CLIENT APPLNAME");
    if (request.command == CodePoint::CLSQRY || request.command == CodePoint::OPNQRY)
      sent.push_back(request.command == CodePoint::CLSQRY ? "CLSQRY" : "OPNQRY");
  }
  EXPECT_THAT(sent, ElementsAre("SET CLIENT APPLNAME", "CLSQRY", "OPNQRY"));
}

// A close is written from the one before it where it names the same section: each names the
// section of the cursor it closes, whichever statement's cursor was closed before it, and after a
// statement is prepared again or freed and its section taken by another.
TEST_F(Requests, EveryCloseNamesTheSectionOfTheCursorThatItCloses) {
  server.on("FROM staff", {.query = {.columns = {{"ID", WireType::Integer}}, .rows = {{7}}}});
  server.on("FROM crew", {.query = {.columns = {{"ID", WireType::Integer}}, .rows = {{8}}}});
  connect("AUTOCOMMIT=0;");
  std::unique_ptr<Stmt> statements[] = {std::make_unique<Stmt>(dbc), std::make_unique<Stmt>(dbc)};
  const auto prepare = [&](Stmt& on, const std::string& table) {
    ASSERT_EQ(SQLPrepare(on, sqlText("SELECT id FROM " + table), SQL_NTS), SQL_SUCCESS)
        << on.message();
  };
  prepare(*statements[0], "staff");
  prepare(*statements[1], "crew");
  struct Step {
    size_t statement;
    std::string prepare;  // the statement's new text first, where given
    bool renew = false;   // the statement freed first, and another allocated and prepared
  };
  const Step steps[] = {{0}, {0}, {1},           {1}, {0}, {1}, {0, "crew"},   {0}, {1, "staff"},
                        {1}, {0}, {0, "", true}, {0}, {1}, {0}, {1, "", true}, {1}};
  for (const Step& step : steps) {
    std::unique_ptr<Stmt>& on = statements[step.statement];
    if (step.renew) {
      on = std::make_unique<Stmt>(dbc);
      prepare(*on, "staff");
    } else if (!step.prepare.empty()) {
      prepare(*on, step.prepare);
    }
    ASSERT_EQ(SQLExecute(*on), SQL_SUCCESS) << on->message();
    ASSERT_EQ(SQLFetch(*on), SQL_SUCCESS) << on->message();
    ASSERT_EQ(SQLFreeStmt(*on, SQL_CLOSE), SQL_SUCCESS) << on->message();
  }
  ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS) << dbc.message();
  std::vector<std::pair<std::string, uint16_t>> opened, closed;
  for (const ReceivedRequest& request : server.requests()) {
    if (request.command == CodePoint::OPNQRY) opened.emplace_back(request.package, request.section);
    if (request.command == CodePoint::CLSQRY) closed.emplace_back(request.package, request.section);
  }
  ASSERT_EQ(opened.size(), std::size(steps));
  EXPECT_EQ(closed, opened);
}

// The end of the data is told by the SQLCODE of the SQLCA that ends the rows, whichever byte order
// and code page the server's replies have.
TEST(CloseOfAReadCursor, RidesWithTheNextExecuteOnEveryFamily) {
  for (const ServerIdentity& identity :
       {ServerIdentity::open(), ServerIdentity::derby(), ServerIdentity::host()}) {
    ScriptedServer server(identity);
    server.on("FROM staff", {.query = {.columns = {{"ID", WireType::Integer}}, .rows = {{7}}}});
    Env env;
    Dbc dbc(env);
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString() + "AUTOCOMMIT=0;")))
        << dbc.message();
    Stmt stmt(dbc);
    ASSERT_EQ(SQLPrepare(stmt, sqlText("SELECT id FROM staff"), SQL_NTS), SQL_SUCCESS);
    server.forgetRequests();
    for (int time = 0; time < 2; ++time) {
      ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << identity.productId << ": " << stmt.message();
      ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << identity.productId << ": " << stmt.message();
      ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS) << stmt.message();
    }
    const auto sent = exchanges(server);
    ASSERT_EQ(sent.size(), 2U) << identity.productId;
    EXPECT_THAT(sent[1], ElementsAre(CodePoint::CLSQRY, CodePoint::OPNQRY)) << identity.productId;
  }
}

// A CLOSEOPEN statement closes its cursor itself, in the exchange of the next open.
TEST_F(Requests, WithCloseOpenTheNextExecutionClosesTheCursorOnTheWay) {
  server.on("FROM staff", {.query = {.columns = {{"ID", WireType::Integer}}, .rows = {{7}}}});
  connect("CLOSEOPEN=1;");
  ASSERT_EQ(SQLPrepare(*stmt, sqlText("SELECT id FROM staff"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLExecute(*stmt), SQL_SUCCESS) << stmt->message();
  exchanges(server);
  ASSERT_EQ(SQLExecute(*stmt), SQL_SUCCESS) << stmt->message();
  EXPECT_THAT(exchanges(server),
              ElementsAre(ElementsAre(CodePoint::CLSQRY, CodePoint::RDBCMM, CodePoint::OPNQRY)));
}

}  // namespace
}  // namespace zn8::test

namespace zn8::test {
namespace {

// Where the markers are not counted, every bound parameter is sent.
TEST_F(Requests, WithoutCountedMarkersTheBoundParametersAreSent) {
  connect("PATCH2=60;");
  bindInteger(*stmt);
  ASSERT_EQ(SQLExecDirect(*stmt, sqlText("INSERT INTO t VALUES (?)"), SQL_NTS), SQL_SUCCESS)
      << stmt->message();
  const auto executes = server.requests(CodePoint::EXCSQLSTT);
  ASSERT_EQ(executes.size(), 1u);
  ASSERT_EQ(executes[0].parameters.size(), 1u);
  EXPECT_EQ(executes[0].parameters[0].integer(), 5);
}

TEST_F(Requests, APackagePathIsTheConnectionsOnceTheServerTookIt) {
  connect();
  const auto path = [&] {
    SQLCHAR value[128] = {};
    SQLINTEGER length = 0;
    EXPECT_EQ(SQLGetConnectAttr(dbc, SQL_ATTR_CURRENT_PACKAGE_PATH, value, sizeof value, &length),
              SQL_SUCCESS)
        << dbc.message();
    return std::string(reinterpret_cast<char*>(value));
  };
  ASSERT_EQ(SQLExecDirect(*stmt, sqlText("SET CURRENT PACKAGE PATH = A, \"B\""), SQL_NTS),
            SQL_SUCCESS)
      << stmt->message();
  std::vector<std::string> sets;
  for (const ReceivedRequest& request : server.requests(CodePoint::EXCSQLSET)) {
    sets.push_back(request.sql);
  }
  EXPECT_THAT(sets, Contains("SET CURRENT PACKAGE PATH = A, \"B\""));
  EXPECT_THAT(server.requests(CodePoint::EXCSQLIMM), IsEmpty());
  EXPECT_EQ(path(), "A, \"B\"");

  server.failNext(CodePoint::EXCSQLSET, {-805, "51002"});
  EXPECT_EQ(SQLExecDirect(*stmt, sqlText("SET CURRENT PACKAGE PATH = C"), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(path(), "A, \"B\"");
}

}  // namespace
}  // namespace zn8::test
