// Client optimization on Apache Derby: an application's statements captured into the XML
// capture document, and the document read back at the next connect.
#include <gmock/gmock.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "support/app_code_page.h"
#include "support/derby.h"
#include "support/odbc.h"
#include "support/tables.h"

namespace zn8::test {
namespace {

using testing::HasSubstr;
using testing::Not;

std::string readFile(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

struct Odbc3Env : Env {
  Odbc3Env() { SQLSetEnvAttr(*this, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0); }
};

class CaptureOnDerby : public testing::Test {
 protected:
  CaptureOnDerby() {
    std::string name = std::filesystem::temp_directory_path() / "capture-XXXXXX";
    folder = mkdtemp(name.data());
    capture = folder / "app.xml";
    log = folder / "co.log";
    table = ownName("CO");
  }
  ~CaptureOnDerby() override { std::filesystem::remove_all(folder); }

  std::string settings(const std::string& extra = "") const {
    return Derby::shared().connectionString() + "captureMode=ON;brixelXml=" + capture.string() +
           ";traceFile=" + log.string() + ";traceLevel=ALL;" + extra;
  }

  SQLRETURN runsIn(const std::string& extra, const std::string& sql, std::string& sqlstate) {
    const Odbc3Env env;
    Dbc dbc(env);
    const std::string text =
        Derby::shared().connectionString() + "brixelXml=" + capture.string() + ";" + extra;
    EXPECT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, text))) << dbc.message();
    Stmt stmt(dbc);
    const SQLRETURN rc = SQLExecDirect(stmt, sqlText(sql), SQL_NTS);
    sqlstate = stmt.sqlstate();
    return rc;
  }

  // One run of the application, a process of its own as far as the driver sees: connect, its
  // statements, disconnect, and the end of its environment.
  void run(const std::vector<std::string>& statements, SQLRETURN disconnected = SQL_SUCCESS) {
    const Odbc3Env env;
    Dbc dbc(env);
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, settings()))) << dbc.message();
    for (const std::string& sql : statements) {
      Stmt stmt(dbc);
      ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText(sql), SQL_NTS))) << stmt.message();
    }
    EXPECT_EQ(SQLDisconnect(dbc), disconnected) << dbc.message();
  }

  std::filesystem::path folder, capture, log;
  std::string table;
};

TEST_F(CaptureOnDerby, RecordsEachStatementOnceAndCountsItsRuns) {
  const std::string select = "SELECT ID FROM " + table;
  run({"CREATE TABLE " + table + " (ID INTEGER)", "INSERT INTO " + table + " VALUES (1)", select,
       select});
  const std::string text = readFile(capture);
  struct stat status {};
  ASSERT_EQ(stat(capture.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_THAT(text, HasSubstr("<programSet version=\"3\">"));
  EXPECT_EQ(occurrences(text, "<prepareSql>" + select + "</prepareSql>"), 1u);
  EXPECT_THAT(text, HasSubstr("<statementType>QUERY</statementType>"));
  EXPECT_THAT(text, HasSubstr("<statementType>CREATE</statementType>"));
  EXPECT_THAT(text, HasSubstr("cursorName=\"DB_KWX_SPC1\""));
  EXPECT_THAT(text, HasSubstr("<executionCount>2</executionCount>"));
  EXPECT_THAT(text, HasSubstr("lastSqlIndex=\"3\""));
  EXPECT_THAT(text, HasSubstr("lastCursorIndex=\"1\""));

  // The next run reads the document back: known statements are counted, new ones go into a set
  // of their own, with ids going on from the last.
  run({select, "DELETE FROM " + table});
  const std::string again = readFile(capture);
  EXPECT_EQ(occurrences(again, "<prepareSql>" + select + "</prepareSql>"), 1u);
  EXPECT_THAT(again, HasSubstr("<executionCount>3</executionCount>"));
  EXPECT_EQ(occurrences(again, "<statementSet"), 2u);
  EXPECT_THAT(again, HasSubstr("<statement id=\"4\""));

  const std::string lines = readFile(log);
  EXPECT_THAT(lines, HasSubstr("JVQ CLI Client Optimization"));
  EXPECT_THAT(lines, HasSubstr("Config Details: ExecutionMode=2;"));
  EXPECT_THAT(lines, HasSubstr("brixelXml=" + capture.string()));
  EXPECT_THAT(lines, HasSubstr("Added query to the capture file: " + select));
  EXPECT_THAT(lines, HasSubstr("Current execution count is 3"));
  EXPECT_THAT(text, HasSubstr("parameterType=\"NO_PARAMETERS\""));
  // The query's column, as the server described it.
  EXPECT_THAT(text, HasSubstr("<resultSetMetadata>"));
  EXPECT_THAT(text, HasSubstr("columnName=\"ID\""));
  EXPECT_THAT(text, HasSubstr("zn8type=\"497\" length=\"4\" isArray=\"false\" nullable=\"true\""));
}

// A document that the .NET provider's connection begins says so in its origin.
TEST_F(CaptureOnDerby, TheDotNetProvidersDocumentNamesItsOrigin) {
  for (const bool dotNet : {false, true}) {
    std::filesystem::remove(capture);
    const Odbc3Env env;
    if (dotNet) SQLSetEnvAttr(env, SQL_ATTR_APP_TYPE, reinterpret_cast<SQLPOINTER>(4), 0);
    Dbc dbc(env);
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, settings()))) << dbc.message();
    EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS) << dbc.message();
    const std::string text = readFile(capture);
    EXPECT_THAT(text, HasSubstr(dotNet ? "<originType>brixelCaptureDotNET</originType>"
                                       : "<originType>brixelCaptureCLI</originType>"));
    EXPECT_THAT(text, HasSubstr(dotNet ? "<driverType>dotNet</driverType>"
                                       : "<driverType>CLI</driverType>"));
  }
}

// Two cursors open at once on one query are two statements of the document, each with a cursor
// name of its own; once one is gone, the query is counted again.
TEST_F(CaptureOnDerby, ASecondOpenCursorOfAQueryIsCapturedApart) {
  const std::string select = "SELECT ID FROM " + table;
  run({"CREATE TABLE " + table + " (ID INTEGER)", "INSERT INTO " + table + " VALUES (1)"});
  {
    const Odbc3Env env;
    Dbc dbc(env);
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, settings()))) << dbc.message();
    {
      Stmt first(dbc), second(dbc);
      for (const Stmt* stmt : {&first, &second}) {
        ASSERT_EQ(SQLExecDirect(*stmt, sqlText(select), SQL_NTS), SQL_SUCCESS) << stmt->message();
        ASSERT_EQ(SQLFetch(*stmt), SQL_SUCCESS);
      }
    }
    Stmt third(dbc);
    ASSERT_EQ(SQLExecDirect(third, sqlText(select), SQL_NTS), SQL_SUCCESS) << third.message();
    EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS) << dbc.message();
  }
  const std::string text = readFile(capture);
  EXPECT_EQ(occurrences(text, "<prepareSql>" + select + "</prepareSql>"), 2u);
  EXPECT_THAT(text, HasSubstr("cursorName=\"DB_KWX_SPC2\""));
  EXPECT_THAT(text, HasSubstr("<executionCount>2</executionCount>"));
}

TEST_F(CaptureOnDerby, CapturedOnlyRunsWhatWasCaptured) {
  const std::string select = "SELECT ID FROM " + table;
  run({"CREATE TABLE " + table + " (ID INTEGER)", select});
  std::string sqlstate;
  EXPECT_EQ(runsIn("capturedOnly=TRUE;", select, sqlstate), SQL_SUCCESS) << sqlstate;
  EXPECT_EQ(runsIn("capturedOnly=TRUE;", select + " WHERE ID = 1", sqlstate), SQL_ERROR);
  EXPECT_EQ(sqlstate, "51002");
  // SET SCHEMA runs even when it was not captured.
  EXPECT_EQ(runsIn("capturedOnly=TRUE;", "SET SCHEMA APP", sqlstate), SQL_SUCCESS) << sqlstate;
  // A captured statement without a package to run it from runs dynamically, unless that is
  // not allowed.
  EXPECT_EQ(runsIn("ExecutionMode=STATIC;", select, sqlstate), SQL_SUCCESS) << sqlstate;
  EXPECT_EQ(runsIn("ExecutionMode=STATIC;allowDynamicSQL=FALSE;", select, sqlstate), SQL_ERROR);
  EXPECT_EQ(sqlstate, "HY011");
}

// With replacement on, the server is sent the text that the document gives for the statement.
TEST_F(CaptureOnDerby, TheDocumentsTextReplacesTheStatements) {
  std::ofstream(capture)
      << R"(<programSet version="3"><statementSet><package/><statements><statement id="1">
<statementDescriptor><prepareSql>VALUES 1</prepareSql><statementType>VALUES</statementType>
<statementAttributes isBindable="false" resultSetHoldability="HOLD_CURSORS_OVER_COMMIT"/>
<processedSql>VALUES 2</processedSql></statementDescriptor></statement></statements>
</statementSet></programSet>)";
  const Odbc3Env env;
  Dbc dbc(env);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(
      dbc, Derby::shared().connectionString() +
               "enableDynamicSQLReplacement=TRUE;brixelXml=" + capture.string() + ";")))
      << dbc.message();
  for (const auto& [text, value] : {std::pair{"VALUES 1", 2}, {"VALUES 3", 3}}) {
    Stmt stmt(dbc);
    ASSERT_EQ(SQLExecDirect(stmt, sqlText(text), SQL_NTS), SQL_SUCCESS) << stmt.message();
    SQLINTEGER got = 0;
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
    SQLGetData(stmt, 1, SQL_C_LONG, &got, 0, nullptr);
    EXPECT_EQ(got, value) << text;
  }
}

TEST_F(CaptureOnDerby, DamagedDocumentFailsTheConnectAndStaysAsItWas) {
  const std::string damaged = "<programSet version=\"3\">\n<statementSet>\n";
  std::ofstream(capture) << damaged;
  const Odbc3Env env;
  Dbc dbc(env);
  EXPECT_EQ(driverConnect(dbc, settings()), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "HY000");
  EXPECT_THAT(dbc.message(), HasSubstr("CLI0206"));
  EXPECT_EQ(readFile(capture), damaged);
  EXPECT_THAT(readFile(log), HasSubstr("File Corrupted: " + capture.string() + " line 2"));

  std::ofstream(capture) << "<programSet version=\"2\"/>";
  Dbc older(env);
  EXPECT_EQ(driverConnect(older, settings()), SQL_ERROR);
  EXPECT_THAT(older.message(), HasSubstr("CLI0217"));
}

TEST_F(CaptureOnDerby, UnwritableDocumentIsReportedAtDisconnect) {
  const Odbc3Env env;
  Dbc dbc(env);
  ASSERT_EQ(driverConnect(dbc, settings()), SQL_SUCCESS) << dbc.message();
  std::filesystem::remove_all(folder);  // nowhere to write the document any more
  EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(dbc.sqlstate(), "01002");
  // The connection is gone all the same.
  EXPECT_EQ(SQLDisconnect(dbc), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "08003");
  std::filesystem::create_directories(folder);
}

// The document and the log hold statements: once written, both are the user's alone, even when
// older ones could be read by others.
TEST_F(CaptureOnDerby, TheDocumentAndItsLogArePrivateWhenWritten) {
  std::ofstream(capture) << "";
  std::ofstream(log) << "an older log\n";
  for (const auto& file : {capture, log}) {
    std::filesystem::permissions(file, std::filesystem::perms(0644));
  }
  run({"VALUES 1"});
  for (const auto& file : {capture, log}) {
    EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0600)) << file;
  }
  EXPECT_THAT(readFile(log), testing::StartsWith("an older log\n"));
}

// A document nested `levels` deep: the root and a chain of empty elements.
std::string nestedDocument(size_t levels) {
  std::string text = "<programSet version=\"3\">";
  for (size_t level = 1; level < levels; ++level) text += "<n>";
  for (size_t level = 1; level < levels; ++level) text += "</n>";
  return text + "</programSet>";
}

// The exit status of `body` run in a child process, a process of its own to the driver; 100 and
// the signal when the child is killed.
template <class Body>
int inChildProcess(Body body) {
  const pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// In a child process of at most 2 GB of address space: 1 when the connect is refused with the
// capture's error, 0 when it connects, disconnects and frees its handle, and 99 when one fails.
int connectUnderTwoGigabytes(const std::string& settings) {
  return inChildProcess([&] {
#ifndef __SANITIZE_ADDRESS__
    // The address sanitizer's shadow alone is larger than any such limit.
    const rlimit limit{size_t{2} << 30, size_t{2} << 30};
    setrlimit(RLIMIT_AS, &limit);
#endif
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    const SQLRETURN rc = driverConnect(dbc, settings);
    if (rc == SQL_ERROR) {
      SQLCHAR state[6] = {};
      SQLCHAR text[512] = {};
      SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, state, nullptr, text, sizeof text, nullptr);
      const bool refused =
          std::string(reinterpret_cast<char*>(state)) == "HY000" &&
          std::string(reinterpret_cast<char*>(text)).find("CLI0206") != std::string::npos;
      return refused ? 1 : 2;
    }
    if (!SQL_SUCCEEDED(rc) || !SQL_SUCCEEDED(SQLDisconnect(dbc))) return 99;
    return SQL_SUCCEEDED(SQLFreeHandle(SQL_HANDLE_DBC, dbc)) ? 0 : 99;
  });
}

// A document nested past the bound is refused at the connect with the capture's own error, and
// costs no memory; one at the bound connects, and its file grows with it, not with its depth.
TEST_F(CaptureOnDerby, ADocumentNestedTooDeepIsRefusedAtTheConnect) {
  std::ofstream(capture) << nestedDocument(40000);
  EXPECT_EQ(connectUnderTwoGigabytes(settings()), 1) << "1: refused with HY000 CLI0206";
  EXPECT_THAT(readFile(log), HasSubstr("nested deeper than 1000 levels"));

  std::vector<size_t> written;
  for (const size_t levels : {500, 1000}) {
    const std::string document = nestedDocument(levels);
    std::ofstream(capture) << document;
    EXPECT_EQ(connectUnderTwoGigabytes(settings()), 0) << levels;
    written.push_back(std::filesystem::file_size(capture) - document.size());
  }
  // Twice the levels, not four times the bytes: each level costs a few bytes more than it did.
  EXPECT_LT(written[1], 2 * written[0] + 4096);
  EXPECT_LT(written[1], 10000u + 4 * 1000);
}

// The document is UTF-8 whatever the application's code page: a statement that an application
// of ISO-8859-1 ran is the same statement as the one that an application of UTF-8 runs.
TEST_F(CaptureOnDerby, TheDocumentHoldsTextsInUtf8) {
  const int latin1 = inChildProcess([&] {
    setenv("ZN8CODEPAGE", "819", 1);
    const Odbc3Env env;
    Dbc dbc(env);
    if (!SQL_SUCCEEDED(driverConnect(dbc, settings()))) return 1;
    {
      Stmt stmt(dbc);
      if (SQLExecDirect(stmt, sqlText("VALUES 'caf\xE9'"), SQL_NTS) != SQL_SUCCESS) return 2;
    }
    return SQLDisconnect(dbc) == SQL_SUCCESS ? 0 : 3;
  });
  ASSERT_EQ(latin1, 0);
  EXPECT_THAT(readFile(capture), HasSubstr("<prepareSql>VALUES 'caf\xC3\xA9'</prepareSql>"));
  {
    const CodePageVariable utf8{"1208"};
    run({"VALUES 'caf\xC3\xA9'"});
  }
  const std::string text = readFile(capture);
  EXPECT_EQ(occurrences(text, "<prepareSql>"), 1u);
  EXPECT_THAT(text, HasSubstr("<executionCount>2</executionCount>"));

  // The document's text in place of the statement's reaches the server as the same characters.
  std::ofstream(capture) << R"(<programSet version="3"><statementSet><package/><statements>
<statement id="1"><statementDescriptor><prepareSql>VALUES 1</prepareSql>
<statementType>VALUES</statementType><statementAttributes isBindable="false"/>
<processedSql>VALUES 'caf)"
                            "\xC3\xA9"
                            R"('</processedSql></statementDescriptor></statement>
</statements></statementSet></programSet>)";
  const int replaced = inChildProcess([&] {
    setenv("ZN8CODEPAGE", "819", 1);
    const Odbc3Env env;
    Dbc dbc(env);
    if (!SQL_SUCCEEDED(driverConnect(
            dbc, Derby::shared().connectionString() +
                     "enableDynamicSQLReplacement=TRUE;brixelXml=" + capture.string() + ";"))) {
      return 1;
    }
    Stmt stmt(dbc);
    char value[16] = {};
    if (SQLExecDirect(stmt, sqlText("VALUES 1"), SQL_NTS) != SQL_SUCCESS) return 2;
    if (SQLFetch(stmt) != SQL_SUCCESS) return 3;
    SQLGetData(stmt, 1, SQL_C_CHAR, value, sizeof value, nullptr);
    return std::string(value) == "caf\xE9" ? 0 : 4;
  });
  EXPECT_EQ(replaced, 0) << "4: the value came back as other characters";
}

// Only the application's statements are captured: not the call that fetches a server error's
// text for it.
TEST_F(CaptureOnDerby, TheDriversOwnStatementsAreNotCaptured) {
  const Odbc3Env env;
  Dbc dbc(env);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, settings()))) << dbc.message();
  {
    Stmt stmt(dbc);
    ASSERT_EQ(SQLExecDirect(stmt, sqlText("SELECT * FROM NO_SUCH_TABLE_" + table), SQL_NTS),
              SQL_ERROR);
    EXPECT_THAT(stmt.message(), HasSubstr("NO_SUCH_TABLE"));
  }
  EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS) << dbc.message();
  EXPECT_THAT(readFile(capture), Not(HasSubstr("SQLCAMESSAGE")));
}

// A statement that the application keeps out of the capture is not recorded, while the
// connection's other statements are; taking the request back lets it be recorded again. Where
// nothing is captured the request is taken and changes nothing.
TEST_F(CaptureOnDerby, AStatementKeptOutOfTheCaptureIsNotRecorded) {
  const Odbc3Env env;
  struct Case {
    bool captures;
    std::vector<SQLULEN> values;  // set in turn before the execution
    const char* query;
    bool recorded;
  };
  for (const Case& c : {Case{true, {1}, "VALUES 11", false}, Case{true, {1, 0}, "VALUES 12", true},
                        Case{true, {}, "VALUES 13", true}, Case{true, {7}, "VALUES 14", false},
                        Case{false, {1}, "VALUES 15", false}}) {
    SCOPED_TRACE(c.query);
    Dbc dbc(env);
    const std::string text = c.captures ? settings() : Derby::shared().connectionString();
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, text))) << dbc.message();
    {
      Stmt kept(dbc), other(dbc);
      for (const SQLULEN value : c.values) {
        EXPECT_EQ(SQLSetStmtAttr(kept, SQL_ATTR_DISABLE_CAPTURE, SQLPOINTER(value), 0), SQL_SUCCESS)
            << kept.message();
      }
      ASSERT_EQ(SQLExecDirect(kept, sqlText(c.query), SQL_NTS), SQL_SUCCESS) << kept.message();
      ASSERT_EQ(SQLExecDirect(other, sqlText("VALUES 10"), SQL_NTS), SQL_SUCCESS)
          << other.message();
    }
    EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS) << dbc.message();
    const std::string document = readFile(capture);
    EXPECT_THAT(document, HasSubstr("<prepareSql>VALUES 10</prepareSql>"));
    const std::string recorded = std::string("<prepareSql>") + c.query + "</prepareSql>";
    if (c.recorded) {
      EXPECT_THAT(document, HasSubstr(recorded));
    } else {
      EXPECT_THAT(document, Not(HasSubstr(recorded)));
    }
  }
}

// A query's cursor takes the name under which the document records it, and a positioned change
// through that name is not a statement of its own in the document.
TEST_F(CaptureOnDerby, APositionedChangeIsNotCapturedAndUsesTheRecordedCursorName) {
  run({"CREATE TABLE " + table + " (ID INTEGER)", "INSERT INTO " + table + " VALUES (1)"});
  const Odbc3Env env;
  Dbc dbc(env);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, settings()))) << dbc.message();
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF, 0), SQL_SUCCESS);
  {
    Stmt query(dbc), named(dbc), change(dbc);
    ASSERT_EQ(SQLSetStmtAttr(query, SQL_ATTR_CONCURRENCY, SQLPOINTER(SQL_CONCUR_LOCK), 0),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(query, sqlText("SELECT ID FROM " + table), SQL_NTS), SQL_SUCCESS)
        << query.message();
    SQLCHAR name[64] = {};
    ASSERT_EQ(SQLGetCursorName(query, name, sizeof name, nullptr), SQL_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char*>(name), "DB_KWX_SPC1");
    ASSERT_EQ(SQLFetch(query), SQL_SUCCESS);
    const std::string update =
        "UPDATE " + table + " SET ID = 2 WHERE CURRENT OF " + reinterpret_cast<char*>(name);
    EXPECT_EQ(SQLExecDirect(change, sqlText(update), SQL_NTS), SQL_SUCCESS) << change.message();

    // A cursor that the application named keeps its name.
    ASSERT_EQ(SQLSetCursorName(named, sqlText("MINE"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(named, sqlText("VALUES 1"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLGetCursorName(named, name, sizeof name, nullptr), SQL_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char*>(name), "MINE");
  }
  ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS);
  {
    Stmt check(dbc);
    SQLINTEGER id = 0;
    ASSERT_EQ(SQLExecDirect(check, sqlText("SELECT ID FROM " + table), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(check), SQL_SUCCESS);
    SQLGetData(check, 1, SQL_C_SLONG, &id, 0, nullptr);
    EXPECT_EQ(id, 2);
  }
  EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS) << dbc.message();
  const std::string text = readFile(capture);
  EXPECT_THAT(text, HasSubstr("cursorName=\"DB_KWX_SPC1\""));
  EXPECT_THAT(text, Not(HasSubstr("CURRENT OF")));
  EXPECT_THAT(readFile(log), HasSubstr("Statement not captured: a positioned change names a cursor "
                                       "of this run: UPDATE " +
                                       table));
}

// A query FOR UPDATE and a positioned change are no statements of the document: the log names
// each, with the reason.
TEST_F(CaptureOnDerby, TheLogNamesEachStatementLeftOut) {
  const std::string forUpdate = "SELECT ID FROM " + table + " FOR UPDATE";
  run({"CREATE TABLE " + table + " (ID INTEGER)", forUpdate, "SELECT ID FROM " + table});
  const std::string lines = readFile(log);
  EXPECT_THAT(lines, HasSubstr("Statement not captured: a query FOR UPDATE is recorded by the "
                               "changes made through its cursor: " +
                               forUpdate));
  const std::string text = readFile(capture);
  EXPECT_THAT(text, Not(HasSubstr("FOR UPDATE")));
  EXPECT_THAT(text, HasSubstr("SELECT ID FROM " + table));
}

// maxNonParmSQL counts data changes without markers; queries are captured whatever the count.
TEST_F(CaptureOnDerby, MaxNonParmSqlLimitsOnlyStatementsThatAreNotQueries) {
  run({"CREATE TABLE " + table + " (ID INTEGER)"});
  const Odbc3Env env;
  Dbc dbc(env);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, settings("maxNonParmSQL=1;")))) << dbc.message();
  const std::vector<std::string> statements = {
      "INSERT INTO " + table + " VALUES (1)", "INSERT INTO " + table + " VALUES (2)",
      "SELECT ID FROM " + table, "SELECT ID FROM " + table + " WHERE ID = 1"};
  for (const std::string& sql : statements) {
    Stmt stmt(dbc);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText(sql), SQL_NTS))) << stmt.message();
  }
  EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS) << dbc.message();
  const std::string text = readFile(capture);
  EXPECT_THAT(text, HasSubstr("<prepareSql>" + statements[0] + "</prepareSql>"));
  EXPECT_THAT(text, Not(HasSubstr("<prepareSql>" + statements[1] + "</prepareSql>")));
  EXPECT_THAT(text, HasSubstr("<prepareSql>" + statements[2] + "</prepareSql>"));
  EXPECT_THAT(text, HasSubstr("<prepareSql>" + statements[3] + "</prepareSql>"));
  EXPECT_THAT(text, HasSubstr("nonCapturedNonParameterSqlCount=\"1\""));

  // A statement with markers is captured whatever the count, and the log counts its markers.
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, settings("maxNonParmSQL=1;")))) << dbc.message();
  {
    Stmt stmt(dbc);
    SQLINTEGER id = 3;
    const std::string insert = "INSERT INTO " + table + " VALUES (?)";
    ASSERT_EQ(SQLPrepare(stmt, sqlText(insert), SQL_NTS), SQL_SUCCESS) << stmt.message();
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, nullptr);
    ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << stmt.message();
  }
  EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS) << dbc.message();
  const std::string insert = "INSERT INTO " + table + " VALUES (?)";
  EXPECT_THAT(readFile(capture), HasSubstr("<prepareSql>" + insert + "</prepareSql>"));
  EXPECT_THAT(readFile(log), HasSubstr("Found 1 parameter list in the query: " + insert));
}

// With literal substitution, a literal that doesn't fit the parameter that took its place, or a
// text that the server refuses with markers in it, runs as the application wrote it.
TEST_F(CaptureOnDerby, ALiteralSubstitutionThatCannotRunGivesWayToTheApplicationsText) {
  const Odbc3Env env;
  Dbc dbc(env);
  ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS);
  for (const std::string& sql : {"CREATE TABLE " + table + " (S SMALLINT, C CHAR(10))",
                                 "INSERT INTO " + table + " VALUES (1, 'abc')"}) {
    Stmt stmt(dbc);
    ASSERT_EQ(SQLExecDirect(stmt, sqlText(sql), SQL_NTS), SQL_SUCCESS) << stmt.message();
  }
  Dbc substituting(env);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(
      substituting, Derby::shared().connectionString() + "sqlLiteralSubstitution=ENABLE;" +
                        "traceFile=" + log.string() + ";traceLevel=ALL;")))
      << substituting.message();
  const struct {
    std::string condition;
    SQLINTEGER count;
    bool retried;
  } cases[] = {
      {"S = 1", 1, false},     {"S = 40000", 0, true},           // no SMALLINT
      {"S = 300", 0, false},   {"C = 'abcdefghijkl'", 0, true},  // longer than CHAR(10)
      {"C = 'abc'", 1, false}, {"S = 1 + 0", 1, true},  // ? + ? has no type the server can give it
  };
  for (const auto& c : cases) {
    const std::string sql = "SELECT COUNT(*) FROM " + table + " WHERE " + c.condition;
    Stmt stmt(substituting);
    ASSERT_EQ(SQLExecDirect(stmt, sqlText(sql), SQL_NTS), SQL_SUCCESS)
        << c.condition << ": " << stmt.message();
    SQLINTEGER count = -1;
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << c.condition << ": " << stmt.message();
    SQLGetData(stmt, 1, SQL_C_LONG, &count, 0, nullptr);
    EXPECT_EQ(count, c.count) << c.condition;
    const bool logged =
        readFile(log).find("retrying with original SQL (" + sql + ") now.") != std::string::npos;
    EXPECT_EQ(logged, c.retried) << c.condition;
  }
}

// ---- The repository ----

uint32_t crc32Of(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFF;
  for (const unsigned char c : bytes) {
    crc ^= c;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

// A zip archive of one stored (uncompressed) entry.
std::string zipped(const std::string& name, const std::string& content) {
  const auto le = [](std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  const uint32_t crc = crc32Of(content);
  const auto size = static_cast<uint32_t>(content.size());
  std::string local;
  le(local, 0x04034b50, 4);
  le(local, 20, 2), le(local, 0, 2), le(local, 0, 2), le(local, 0, 2), le(local, 0, 2);
  le(local, crc, 4), le(local, size, 4), le(local, size, 4);
  le(local, static_cast<uint32_t>(name.size()), 2), le(local, 0, 2);
  local += name + content;
  std::string central;
  le(central, 0x02014b50, 4);
  le(central, 20, 2), le(central, 20, 2), le(central, 0, 2), le(central, 0, 2);
  le(central, 0, 2), le(central, 0, 2);
  le(central, crc, 4), le(central, size, 4), le(central, size, 4);
  le(central, static_cast<uint32_t>(name.size()), 2), le(central, 0, 2), le(central, 0, 2);
  le(central, 0, 2), le(central, 0, 2), le(central, 0, 4), le(central, 0, 4);
  central += name;
  std::string end;
  le(end, 0x06054b50, 4);
  le(end, 0, 2), le(end, 0, 2), le(end, 1, 2), le(end, 1, 2);
  le(end, static_cast<uint32_t>(central.size()), 4),
      le(end, static_cast<uint32_t>(local.size()), 4);
  le(end, 0, 2);
  return local + central + end;
}

constexpr const char* replacingDocument =
    R"(<programSet version="3"><statementSet><package/><statements><statement id="1">
<statementDescriptor><prepareSql>VALUES 1</prepareSql><statementType>VALUES</statementType>
<statementAttributes isBindable="false" resultSetHoldability="HOLD_CURSORS_OVER_COMMIT"/>
<processedSql>VALUES 2</processedSql></statementDescriptor></statement></statements>
</statementSet></programSet>)";

// The repository's tables on Derby, with one active group per archive given.
class RepositoryOnDerby : public CaptureOnDerby {
 protected:
  RepositoryOnDerby() : dbc(env) {
    EXPECT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, Derby::shared().connectionString())));
    for (const char* ddl :
         {"CREATE TABLE JVQKWX.METADATASOURCE_T (METADATASRC_KEY INTEGER, CONTENT BLOB(1M), "
          "CONTENT_LENGTH INTEGER)",
          "CREATE TABLE JVQKWX.METADATAGROUPMEMBERS_T (METADATASRC_KEY INTEGER, "
          "METADATAGROUP_KEY INTEGER, MEMBER_TYPE CHAR(1))",
          "CREATE TABLE JVQKWX.METADATAGROUP_T (METADATAGROUP_KEY INTEGER, NAME VARCHAR(128), "
          "TYPE_ CHAR(1), ACTIVE CHAR(1))"}) {
      Stmt stmt(dbc);
      SQLExecDirect(stmt, sqlText(ddl), SQL_NTS);  // made once for the whole server
    }
  }

  // A group of the repository that holds `archive`, with `length` as its stated length.
  std::string addGroup(const std::string& archive, SQLINTEGER length, const char* active = "Y") {
    static std::atomic<int> keys = 0;
    const SQLINTEGER key = ::getpid() * 100 + keys++;
    const std::string group = "GRP" + std::to_string(key);
    Stmt stmt(dbc);
    SQLLEN size = static_cast<SQLLEN>(archive.size());
    SQLPrepare(stmt, sqlText("INSERT INTO JVQKWX.METADATASOURCE_T VALUES (?, ?, ?)"), SQL_NTS);
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                     const_cast<SQLINTEGER*>(&key), 0, nullptr);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, archive.size(), 0,
                     const_cast<char*>(archive.data()), size, &size);
    SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &length, 0, nullptr);
    EXPECT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt))) << stmt.message();
    Stmt other(dbc);
    const std::string k = std::to_string(key);
    for (const std::string& sql :
         {"INSERT INTO JVQKWX.METADATAGROUPMEMBERS_T VALUES (" + k + ", " + k + ", 'C')",
          "INSERT INTO JVQKWX.METADATAGROUP_T VALUES (" + k + ", '" + group + "', 'R', '" + active +
              "')"}) {
      EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(other, sqlText(sql), SQL_NTS))) << other.message();
    }
    return group;
  }

  std::string repositorySettings(const std::string& group, const std::string& repository) const {
    return Derby::shared().connectionString() + "enableDynamicSQLReplacement=TRUE;" +
           "brixelXmlRepository='" + repository + "';propertiesGroupId=" + group +
           ";traceFile=" + log.string() + ";traceLevel=ALL;";
  }

  // What VALUES 1 gives on a connection of these settings; 0 when it does not connect.
  SQLINTEGER valueOne(const std::string& settings, SQLRETURN& connected, std::string& sqlstate) {
    Dbc conn(env);
    connected = driverConnect(conn, settings);
    sqlstate = conn.sqlstate();
    if (!SQL_SUCCEEDED(connected)) return 0;
    Stmt stmt(conn);
    SQLINTEGER got = 0;
    EXPECT_EQ(SQLExecDirect(stmt, sqlText("VALUES 1"), SQL_NTS), SQL_SUCCESS) << stmt.message();
    EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    SQLGetData(stmt, 1, SQL_C_LONG, &got, 0, nullptr);
    return got;
  }

  Odbc3Env env;
  Dbc dbc;
};

TEST_F(RepositoryOnDerby, TheGroupsDocumentIsFetchedAndUsed) {
  const std::string archive = zipped("capture.xml", replacingDocument);
  const std::string group = addGroup(archive, SQLINTEGER(archive.size()));
  SQLRETURN connected = SQL_ERROR;
  std::string sqlstate;
  const std::string repository = Derby::shared().connectionString();
  // A second connection of the process finds the document in memory and fetches nothing.
  for (int connection = 0; connection < 2; ++connection) {
    EXPECT_EQ(valueOne(repositorySettings(group, repository), connected, sqlstate), 2) << sqlstate;
  }
  const std::string lines = readFile(log);
  EXPECT_EQ(occurrences(lines, "Successfully fetched the KWXXML file"), 1u);
  EXPECT_THAT(lines, HasSubstr("Successfully connected to the specified repository - "));
  EXPECT_THAT(lines, HasSubstr("PWD=*****"));
  EXPECT_THAT(lines, Not(HasSubstr(Derby::password)));
  EXPECT_THAT(lines, HasSubstr("Successfully fetched the KWXXML file"));
}

TEST_F(RepositoryOnDerby, ARepositoryThatCannotGiveTheDocumentFailsOnlyWhenRequired) {
  const std::string document = zipped("capture.xml", replacingDocument);
  const std::string repository = Derby::shared().connectionString();
  const std::string unreachable =
      "DATABASE=test;HOSTNAME=127.0.0.1;PORT=1;PROTOCOL=TCPIP;"
      "UID=app;PWD=secret;";
  const struct {
    std::string group;
    std::string repository;
    const char* logged;
  } cases[] = {
      {addGroup(document, SQLINTEGER(document.size()), "N"), repository, "no active member"},
      {addGroup("not an archive", 14), repository, "no zip archive"},
      {addGroup(document, 0), repository, "length is not above 0"},
      {addGroup(document, SQLINTEGER(document.size()) - 10), repository, "longer than its length"},
      {"ANY", unreachable, "Error connecting to the specified repository"},
      {std::string(250, 'G'), repository, "would be longer than 255 characters"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(log);
    SQLRETURN connected = SQL_ERROR;
    std::string sqlstate;
    // Without the document, statements run as the application gives them.
    EXPECT_EQ(valueOne(repositorySettings(c.group, c.repository), connected, sqlstate), 1)
        << c.logged;
    EXPECT_TRUE(SQL_SUCCEEDED(connected)) << c.logged;
    const std::string lines = readFile(log);
    EXPECT_THAT(lines, HasSubstr(c.logged));
    EXPECT_THAT(lines, HasSubstr("New Config Details: ExecutionMode=2;"));
    EXPECT_THAT(lines, Not(HasSubstr(Derby::password)));
    valueOne(repositorySettings(c.group, c.repository) + "repositoryRequired=atStartup;", connected,
             sqlstate);
    EXPECT_EQ(connected, SQL_ERROR) << c.logged;
    EXPECT_EQ(sqlstate, "HY507") << c.logged;
  }
}

}  // namespace
}  // namespace zn8::test
