// Procedure calls through the exports: parameters in and out, result sets read in turn.
#include <gmock/gmock.h>

#include <cstring>
#include <fstream>

#include "support/app_code_page.h"
#include "support/derby.h"
#include "support/odbc.h"
#include "support/paths.h"
#include "support/scripted_server.h"

extern "C" SQLRETURN SQL_API SQLNextResult(SQLHSTMT hstmtSource, SQLHSTMT hstmtTarget);

namespace zn8::test {
namespace {

using drda::CodePoint;
using ::testing::Contains;
using ::testing::Not;

// The integers of the first column, to the end of the current result set.
std::vector<int64_t> readIntegers(SQLHSTMT stmt) {
  std::vector<int64_t> values;
  SQLINTEGER value = 0;
  SQLLEN length = 0;
  while (SQLFetch(stmt) == SQL_SUCCESS) {
    if (SQLGetData(stmt, 1, SQL_C_LONG, &value, 0, &length) != SQL_SUCCESS) break;
    values.push_back(value);
  }
  return values;
}

class ScriptedCalls : public ::testing::Test {
 protected:
  void connect(const std::string& keywords = "") {
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString() + keywords)))
        << dbc.message();
    stmt = std::make_unique<Stmt>(dbc);
    server.forgetRequests();
  }
  static ResultSet integers(std::vector<int64_t> values) {
    ResultSet set{.columns = {{"N", WireType::Integer}}};
    for (int64_t value : values) set.rows.push_back({value});
    return set;
  }

  ScriptedServer server;
  Env env;
  Dbc dbc{env};
  std::unique_ptr<Stmt> stmt;
};

// Each result set becomes the statement's cursor in turn; after the last there is no cursor. Under
// autocommit the close of one set does not end the unit of work that holds the others.
TEST_F(ScriptedCalls, MoreResultsWalksThroughTheResultSets) {
  server.on("CALL three", {.status = {466, "0100C"},
                           .resultSets = {integers({1, 2}), integers({3}), integers({4, 5, 6})}});
  connect();
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(*stmt, sqlText("CALL three()"), SQL_NTS)))
      << stmt->message();
  EXPECT_EQ(readIntegers(*stmt), (std::vector<int64_t>{1, 2}));
  ASSERT_EQ(SQLMoreResults(*stmt), SQL_SUCCESS) << stmt->message();
  EXPECT_EQ(readIntegers(*stmt), (std::vector<int64_t>{3}));
  ASSERT_EQ(SQLMoreResults(*stmt), SQL_SUCCESS) << stmt->message();
  EXPECT_THAT(server.commands(), Not(Contains(CodePoint::RDBCMM)));
  EXPECT_EQ(readIntegers(*stmt), (std::vector<int64_t>{4, 5, 6}));
  EXPECT_EQ(SQLMoreResults(*stmt), SQL_NO_DATA);
  EXPECT_EQ(SQLFetch(*stmt), SQL_ERROR);
  EXPECT_EQ(stmt->sqlstate(), "HY010");  // no longer executed
  EXPECT_EQ(SQLMoreResults(*stmt), SQL_NO_DATA);

  SQLUINTEGER autoCommit = 0;
  ASSERT_EQ(SQLGetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, &autoCommit, SQL_IS_UINTEGER, nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(autoCommit, SQL_AUTOCOMMIT_ON);
  // The statement is free for the next call, whose sets are its own.
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(*stmt, sqlText("CALL three()"), SQL_NTS)))
      << stmt->message();
  EXPECT_EQ(readIntegers(*stmt), (std::vector<int64_t>{1, 2}));
}

// SQLNextResult opens the next result set on a second statement: both are read side by side.
TEST_F(ScriptedCalls, NextResultReadsASetOnAnotherStatement) {
  server.on("CALL two",
            {.status = {466, "0100C"}, .resultSets = {integers({1, 2}), integers({3, 4})}});
  server.on("FROM staff", {.query = integers({9})});
  connect();
  Stmt target(dbc), query(dbc);
  ASSERT_EQ(SQLNextResult(*stmt, target), SQL_ERROR);  // no CALL yet
  EXPECT_EQ(stmt->sqlstate(), "HY010");
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(*stmt, sqlText("CALL two"), SQL_NTS)));
  EXPECT_EQ(SQLNextResult(*stmt, *stmt), SQL_ERROR);
  EXPECT_EQ(stmt->sqlstate(), "HY010");
  ASSERT_EQ(SQLExecDirect(query, sqlText("SELECT n FROM staff"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(SQLNextResult(*stmt, query), SQL_ERROR);  // its cursor is open
  EXPECT_EQ(stmt->sqlstate(), "HY010");

  ASSERT_EQ(SQLNextResult(*stmt, target), SQL_SUCCESS) << stmt->message();
  SQLINTEGER value = 0;
  ASSERT_EQ(SQLFetch(*stmt), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(target), SQL_SUCCESS) << target.message();
  ASSERT_EQ(SQLGetData(target, 1, SQL_C_LONG, &value, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(value, 3);
  ASSERT_EQ(SQLGetData(*stmt, 1, SQL_C_LONG, &value, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(readIntegers(target), (std::vector<int64_t>{4}));
  EXPECT_EQ(readIntegers(*stmt), (std::vector<int64_t>{2}));
  Stmt another(dbc);
  EXPECT_EQ(SQLNextResult(*stmt, another), SQL_NO_DATA);
  EXPECT_EQ(SQLMoreResults(*stmt), SQL_NO_DATA);
  EXPECT_EQ(SQLNextResult(*stmt, SQLHSTMT(nullptr)), SQL_INVALID_HANDLE);
}

// The sets that were not reached go when the statement is closed.
TEST_F(ScriptedCalls, ClosingTheStatementDropsTheSetsNotReached) {
  server.on("CALL two", {.status = {466, "0100C"}, .resultSets = {integers({1}), integers({2})}});
  connect();
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(*stmt, sqlText("CALL two"), SQL_NTS)));
  ASSERT_EQ(SQLFreeStmt(*stmt, SQL_CLOSE), SQL_SUCCESS) << stmt->message();
  EXPECT_EQ(SQLMoreResults(*stmt), SQL_NO_DATA);
}

// A statement that is no query, or a call without result sets, has no further result.
TEST_F(ScriptedCalls, WithoutResultSetsThereIsNoFurtherResult) {
  connect();
  ASSERT_EQ(SQLExecDirect(*stmt, sqlText("INSERT INTO t VALUES (1)"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(SQLMoreResults(*stmt), SQL_NO_DATA);
  ASSERT_EQ(SQLExecDirect(*stmt, sqlText("CALL none()"), SQL_NTS), SQL_SUCCESS) << stmt->message();
  EXPECT_EQ(SQLMoreResults(*stmt), SQL_NO_DATA);
}

// Under autocommit a procedure without result sets is committed after it, unless asked not to be.
TEST_F(ScriptedCalls, ACallWithoutResultSetsIsCommittedUnderAutocommit) {
  struct Case {
    std::string keywords;
    bool commits;
  };
  for (const Case& c : {Case{"", true}, Case{"AUTOCOMMITAFTERPROCEDURE=0;", false}}) {
    Env env2;
    Dbc dbc2{env2};
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc2, server.connectionString() + c.keywords)));
    Stmt on(dbc2);
    server.forgetRequests();
    ASSERT_EQ(SQLExecDirect(on, sqlText("CALL none()"), SQL_NTS), SQL_SUCCESS) << on.message();
    const std::vector<CodePoint> commands = server.commands();
    EXPECT_EQ(std::ranges::count(commands, CodePoint::RDBCMM) > 0, c.commits) << c.keywords;
  }
}

// A return-value marker bound as an integer receives the procedure's return value.
TEST_F(ScriptedCalls, TheReturnValueGoesToTheFirstMarker) {
  server.on("CALL ret", {.status = {0, "00000", {}, 0}});
  connect();
  SQLINTEGER returned = -1;
  SQLLEN length = 0;
  ASSERT_EQ(SQLBindParameter(*stmt, 1, SQL_PARAM_OUTPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &returned,
                             0, &length),
            SQL_SUCCESS);
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(*stmt, sqlText("{? = CALL ret}"), SQL_NTS)))
      << stmt->message();
  EXPECT_EQ(returned, 0);
  EXPECT_EQ(length, 4);
}

// The arguments of a JAR-management procedure are checked before it runs; one that fails the
// check keeps it from reaching the server, and the call fails.
TEST_F(ScriptedCalls, JarProceduresRunOnlyWithSoundArguments) {
  struct Case {
    const char* sql;
    SQLSMALLINT cType;  // of every bound parameter; the last one is bound as `lastType`
    SQLSMALLINT lastType;
    SQLLEN length;
    bool nullData;
    int bound;  // parameters bound
    const char* sqlstate;
  };
  const Case cases[] = {
      {"CALL SQLJ.INSTALL_JAR(?)", SQL_C_CHAR, SQL_C_CHAR, SQL_NTS, false, 1, "58004"},
      {"CALL SQLJ.INSTALL_JAR(?, ?, ?)", SQL_C_CHAR, SQL_C_DOUBLE, SQL_NTS, false, 3, "58004"},
      {"CALL SQLJ.INSTALL_JAR(?, ?, ?)", SQL_C_CHAR, SQL_C_CHAR, SQL_NTS, false, 3, "22003"},
      {"CALL SQLJ.REPLACE_JAR(?, ?)", SQL_C_CHAR, SQL_C_CHAR, 5, true, 2, "HY009"},
      {"CALL SQLJ.REPLACE_JAR(?, ?)", SQL_C_CHAR, SQL_C_CHAR, -5, false, 2, "22005"},
      {"CALL SQLJ.REMOVE_JAR(?)", SQL_C_CHAR, SQL_C_CHAR, SQL_NTS, false, 1, nullptr},
      {"CALL SQLJ.REMOVE_JAR(?, ?)", SQL_C_CHAR, SQL_C_LONG, 0, false, 2, nullptr},
      {"CALL SQLJ.REMOVE_JAR ?", SQL_C_CHAR, SQL_C_CHAR, SQL_NTS, false, 1, "37000"},
      // Literal arguments count, and are checked, as values in their places.
      {"CALL SQLJ.REMOVE_JAR('APP.JAR1', 0)", SQL_C_CHAR, SQL_C_CHAR, SQL_NTS, false, 0, nullptr},
      {"CALL SQLJ.INSTALL_JAR(?, 'APP.JAR1')", SQL_C_CHAR, SQL_C_CHAR, SQL_NTS, false, 1, nullptr},
      {"CALL SQLJ.INSTALL_JAR(?, 'APP.JAR1', 99999999999999999999)", SQL_C_CHAR, SQL_C_CHAR,
       SQL_NTS, false, 1, "22003"},
      {"CALL SQLJ.REPLACE_JAR('APP.JAR1')", SQL_C_CHAR, SQL_C_CHAR, SQL_NTS, false, 0, "58004"},
  };
  connect();
  for (const Case& c : cases) {
    Stmt on(dbc);
    char text[3][24] = {"APP.JAR1", "file.jar", "99999999999999999999"};
    double number = 1;
    SQLINTEGER deploy = 0;
    SQLLEN lengths[3] = {SQL_NTS, SQL_NTS, SQL_NTS};
    for (int i = 0; i < c.bound; ++i) {
      const bool last = i == c.bound - 1;
      const SQLSMALLINT type = last ? c.lastType : c.cType;
      SQLPOINTER data = type == SQL_C_DOUBLE ? SQLPOINTER(&number)
                        : type == SQL_C_LONG ? SQLPOINTER(&deploy)
                                             : SQLPOINTER(text[i]);
      if (last) {
        lengths[i] = c.length;
        if (c.nullData) data = nullptr;
      }
      ASSERT_EQ(SQLBindParameter(on, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, type, SQL_VARCHAR, 24, 0,
                                 data, 24, &lengths[i]),
                SQL_SUCCESS)
          << c.sql;
    }
    server.forgetRequests();
    const SQLRETURN rc = SQLExecDirect(on, sqlText(c.sql), SQL_NTS);
    if (c.sqlstate) {
      EXPECT_EQ(rc, SQL_ERROR) << c.sql;
      EXPECT_EQ(on.sqlstate(), c.sqlstate) << c.sql << " " << on.message();
      EXPECT_TRUE(server.requests(CodePoint::EXCSQLSTT).empty()) << c.sql;
    } else {
      EXPECT_EQ(rc, SQL_SUCCESS) << c.sql << " " << on.message();
      EXPECT_EQ(server.requests(CodePoint::EXCSQLSTT).size(), 1u) << c.sql;
    }
  }
  // A failure of the procedure itself is the call's result too.
  Stmt on(dbc);
  char name[] = "APP.JAR1";
  SQLLEN nts = SQL_NTS;
  ASSERT_EQ(
      SQLBindParameter(on, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 24, 0, name, 24, &nts),
      SQL_SUCCESS);
  server.failNext(CodePoint::EXCSQLSTT, {-20201, "46008"});
  EXPECT_EQ(SQLExecDirect(on, sqlText("CALL SQLJ.REMOVE_JAR(?)"), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(on.sqlstate(), "46008") << on.message();
}

// ---- The real server, with its own procedures ----

class DerbyCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, Derby::shared().connectionString())))
        << dbc.message();
    stmt = std::make_unique<Stmt>(dbc);
    schema = systemSchema();
    ASSERT_FALSE(schema.empty());
  }

  // Where the server keeps its message and catalog procedures, as it says itself.
  std::string systemSchema() {
    Stmt probe(dbc);
    const char* query =
        "SELECT s.schemaname FROM sys.sysaliases a JOIN sys.sysschemas s ON a.schemaid = "
        "s.schemaid WHERE a.alias = 'SQLCAMESSAGE' AND s.schemaname LIKE 'SYS%'";
    if (SQLExecDirect(probe, sqlText(query), SQL_NTS) != SQL_SUCCESS) return "";
    char name[129] = "";
    SQLLEN length = 0;
    if (SQLFetch(probe) != SQL_SUCCESS) return "";
    SQLGetData(probe, 1, SQL_C_CHAR, name, sizeof name, &length);
    return name;
  }

  // The procedures of the tests' jar, installed once in the process; false where it wasn't built.
  bool installProcedures() {
    const std::string procedures = buildPath("tests/test_procedures.jar");
    if (!std::ifstream(procedures).good()) return false;
    static bool installed = false;
    if (installed) return true;
    const std::string jar = "APP.PROCEDURES" + std::to_string(::getpid());
    for (const std::string& sql :
         {"CALL SQLJ.INSTALL_JAR('" + procedures + "', '" + jar + "', 0)",
          "CALL SYSCS_UTIL.SYSCS_SET_DATABASE_PROPERTY('derby.database.classpath', '" + jar +
              "')"}) {
      SQLFreeStmt(*stmt, SQL_CLOSE);
      EXPECT_EQ(SQLExecDirect(*stmt, sqlText(sql), SQL_NTS), SQL_SUCCESS) << sql << stmt->message();
    }
    installed = true;
    return true;
  }

  // The values' text beyond ASCII is UTF-8, as the application's page.
  const CodePageVariable utf8{"1208"};
  Env env;
  Dbc dbc{env};
  std::unique_ptr<Stmt> stmt;
  std::string schema;
};

// Input values go in, the message and the return code come back in the output parameters.
TEST_F(DerbyCalls, ACallFillsItsOutputParameters) {
  SQLINTEGER sqlcode = -20001;
  char sqlstate[6] = "42X05";
  char message[2401] = "";
  SQLINTEGER returnCode = -1;
  SQLLEN codeLength = 0, stateLength = SQL_NTS, messageLength = 0, returnLength = 0;
  ASSERT_EQ(SQLBindParameter(*stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &sqlcode, 0,
                             &codeLength),
            SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(*stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 5, 0, sqlstate,
                             sizeof sqlstate, &stateLength),
            SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(*stmt, 3, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, 2400, 0, message,
                             sizeof message, &messageLength),
            SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(*stmt, 4, SQL_PARAM_OUTPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &returnCode,
                             0, &returnLength),
            SQL_SUCCESS);
  const std::string call = "CALL " + schema +
                           ".SQLCAMESSAGE(?, 0, 'NOSUCHTABLE', 'CSS10140', 0, 0, 0, 0, 0, 0, "
                           "'', ?, '', 'en_US', ?, ?)";
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(*stmt, sqlText(call), SQL_NTS))) << stmt->message();
  EXPECT_EQ(returnLength, 4);
  EXPECT_NE(returnCode, -1);
  EXPECT_GT(messageLength, 0);
  EXPECT_EQ(std::strlen(message), size_t(messageLength));
}

// A catalog procedure's result set is read with SQLFetch; then there is no further one.
TEST_F(DerbyCalls, ACallsResultSetIsFetched) {
  const std::string call = "CALL " + schema + ".SQLTABLES(NULL, 'SYS', 'SYSTABLES', NULL, NULL)";
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(*stmt, sqlText(call), SQL_NTS))) << stmt->message();
  SQLSMALLINT columns = 0;
  ASSERT_EQ(SQLNumResultCols(*stmt, &columns), SQL_SUCCESS) << stmt->message();
  EXPECT_GE(columns, 5);
  std::vector<std::string> names;
  char name[129];
  SQLLEN length = 0;
  SQLRETURN rc;
  while ((rc = SQLFetch(*stmt)) == SQL_SUCCESS) {
    ASSERT_EQ(SQLGetData(*stmt, 3, SQL_C_CHAR, name, sizeof name, &length), SQL_SUCCESS)
        << stmt->message();
    names.emplace_back(name);
  }
  EXPECT_EQ(rc, SQL_NO_DATA) << stmt->message();
  EXPECT_EQ(names, std::vector<std::string>{"SYSTABLES"});
  EXPECT_EQ(SQLMoreResults(*stmt), SQL_NO_DATA) << stmt->message();
  // The statement runs the next call at once.
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(*stmt, sqlText(call), SQL_NTS))) << stmt->message();
  EXPECT_EQ(SQLFetch(*stmt), SQL_SUCCESS) << stmt->message();
}

// Under SQL_ATTR_STREAM_OUTPUTLOB_ON_CALL a CLOB output bound without a buffer waits for
// SQLGetData, which reads it in pieces in the C type it was bound as; another C type is refused
// with 22005, and takes nothing.
TEST_F(DerbyCalls, AStreamedClobOutputIsReadInPiecesInItsBoundType) {
  ASSERT_TRUE(installProcedures()) << "the procedures' jar was not built: no Java compiler";
  const std::string procedure = "REPEATED" + std::to_string(::getpid());
  const std::string create = "CREATE PROCEDURE " + procedure +
                             " (IN t VARCHAR(100), IN n INTEGER, OUT c CLOB(1M)) LANGUAGE JAVA "
                             "PARAMETER STYLE JAVA READS SQL DATA EXTERNAL NAME "
                             "'LobOutputs.repeated'";
  SQLFreeStmt(*stmt, SQL_CLOSE);
  ASSERT_EQ(SQLExecDirect(*stmt, sqlText(create), SQL_NTS), SQL_SUCCESS) << stmt->message();
  const std::u16string wide = u"a\u00e9\u20ac";
  const std::string narrow = "a\xc3\xa9\xe2\x82\xac";
  constexpr int times = 50;
  std::string utf8;
  std::u16string utf16;
  for (int i = 0; i < times; ++i) utf8 += narrow, utf16 += wide;
  const std::string utf16Bytes(reinterpret_cast<const char*>(utf16.data()), 2 * utf16.size());

  struct Case {
    SQLSMALLINT bound;
    std::string expected;  // the bytes read, without terminators
    size_t terminator;
    SQLSMALLINT refused;  // a C type asked first, and refused
  };
  const Case cases[] = {
      {SQL_C_CHAR, utf8, 1, SQL_C_BINARY},
      {SQL_C_WCHAR, utf16Bytes, 2, SQL_C_CHAR},
      {SQL_C_BINARY, utf8, 0, SQL_C_WCHAR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bound as " << c.bound);
    Stmt call(dbc);
    ASSERT_EQ(SQLSetStmtAttr(call, SQL_ATTR_STREAM_OUTPUTLOB_ON_CALL, SQLPOINTER(1), 0),
              SQL_SUCCESS)
        << call.message();
    char text[] = "a\xc3\xa9\xe2\x82\xac";
    SQLINTEGER count = times;
    SQLLEN boundLength = 0;
    SQLBindParameter(call, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 100, 0, text, sizeof text,
                     nullptr);
    SQLBindParameter(call, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &count, 0, nullptr);
    SQLBindParameter(call, 3, SQL_PARAM_OUTPUT, c.bound, SQL_CLOB, 1 << 20, 0, nullptr, 0,
                     &boundLength);
    ASSERT_EQ(SQLExecDirect(call, sqlText("CALL " + procedure + "(?, ?, ?)"), SQL_NTS), SQL_SUCCESS)
        << call.message();

    char piece[64];
    SQLLEN length = 0;
    EXPECT_EQ(SQLGetData(call, 3, c.refused, piece, sizeof piece, &length), SQL_ERROR);
    EXPECT_EQ(call.sqlstate(), "22005") << call.message();
    std::string read;
    SQLRETURN rc;
    int pieces = 0;
    while ((rc = SQLGetData(call, 3, c.bound, piece, sizeof piece, &length)) != SQL_NO_DATA) {
      EXPECT_TRUE(SQL_SUCCEEDED(rc)) << call.message();
      if (!SQL_SUCCEEDED(rc) || length < 0) break;
      read.append(piece, std::min(size_t(length), sizeof piece - c.terminator));
      ++pieces;
    }
    EXPECT_EQ(read, c.expected);
    EXPECT_GT(pieces, 1);
  }
}

// A CALL's result sets open forward-only whatever cursor the statement asks for: the execute that
// opens them says so, and each set reads back as the cursor it is, whose rows come forward.
TEST_F(DerbyCalls, ACallAskedForAScrollableCursorSaysItsSetsAreForwardOnly) {
  ASSERT_TRUE(installProcedures()) << "the procedures' jar was not built: no Java compiler";
  const std::string procedure = "TWO" + std::to_string(::getpid());
  const std::string create = "CREATE PROCEDURE " + procedure +
                             "() LANGUAGE JAVA PARAMETER STYLE JAVA READS SQL DATA DYNAMIC RESULT "
                             "SETS 2 EXTERNAL NAME 'ResultSets.two'";
  ASSERT_EQ(SQLExecDirect(*stmt, sqlText(create), SQL_NTS), SQL_SUCCESS) << stmt->message();
  for (const SQLULEN type : {SQL_CURSOR_STATIC, SQL_CURSOR_KEYSET_DRIVEN, SQL_CURSOR_DYNAMIC}) {
    SCOPED_TRACE(testing::Message() << "cursor type " << type);
    Stmt call(dbc);
    SQLSetStmtAttr(call, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(type), 0);
    EXPECT_EQ(SQLExecDirect(call, sqlText("CALL " + procedure + "()"), SQL_NTS),
              SQL_SUCCESS_WITH_INFO)
        << call.message();
    EXPECT_EQ(call.sqlstate(), "01S02");
    for (const std::vector<int64_t>& set : {std::vector<int64_t>{1, 2, 3}, {4, 5}}) {
      SQLULEN opened = 99;
      SQLGetStmtAttr(call, SQL_ATTR_CURSOR_TYPE, &opened, 0, nullptr);
      EXPECT_EQ(opened, SQLULEN{SQL_CURSOR_FORWARD_ONLY});
      EXPECT_EQ(SQLFetchScroll(call, SQL_FETCH_LAST, 0), SQL_ERROR);
      EXPECT_EQ(call.sqlstate(), "HY106");
      EXPECT_EQ(readIntegers(call), set);
      SQLMoreResults(call);
    }
    EXPECT_EQ(SQLMoreResults(call), SQL_NO_DATA);
  }
}

}  // namespace
}  // namespace zn8::test
