// StaticMode=CAPTURE and MATCH at connect and disconnect, against Derby.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/derby.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class StaticCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "zn8capXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string path(const char* name) const { return folder_ + "/" + name; }
  std::string keywords(const char* mode) const {
    return Derby::shared().connectionString() + "StaticMode=" + mode +
           ";StaticCapFile=" + path("app.cap") + ";StaticLogFile=" + path("app.log") +
           ";StaticPackage=coll.pkg;";
  }
  void write(const std::string& text) const { std::ofstream(path("app.cap")) << text; }

  std::string folder_;
};

constexpr const char* validFile =
    "; captured\n[COMMON]\nCREATOR=ME\nCLIVERSION=10.01.0000\nCONTOKENCS=0123456789ABCDEF\n"
    "[BINDOPTIONS]\nCOLLECTION=COLL\nPACKAGE=PKG\nOWNER=APP\nQUALIFIER=APP\n"
    "[STATEMENT1]\nSECTNO=1\nISOLATION=CS\nSTMTTEXT=VALUES 1\nSTMTTYPE=OTHER\n";

// A capture file whose path is a symbolic link is neither read nor rewritten, in either mode:
// the connect fails with HY000 naming the file, and the link's target stays as it was.
TEST_F(StaticCapture, ACaptureFileThatIsASymbolicLinkFailsTheConnect) {
  const std::string target = path("other.txt");
  std::ofstream(target) << validFile;
  chmod(target.c_str(), 0644);
  std::filesystem::create_symlink(target, path("app.cap"));
  for (const char* mode : {"CAPTURE", "MATCH"}) {
    SCOPED_TRACE(mode);
    Env env;
    Dbc dbc(env);
    EXPECT_EQ(driverConnect(dbc, keywords(mode)), SQL_ERROR);
    EXPECT_EQ(dbc.sqlstate(), "HY000");
    EXPECT_THAT(dbc.message(), HasSubstr("\"" + path("app.cap") + "\""));
    EXPECT_EQ(contentOf(target), validFile);
    struct stat status {};
    ASSERT_EQ(stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
  }
}

TEST_F(StaticCapture, ACaptureRunWritesAPrivateFileThatReadsBack) {
  Env env;
  {
    Dbc dbc(env);
    ASSERT_EQ(driverConnect(dbc, keywords("CAPTURE")), SQL_SUCCESS) << dbc.message();
    EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS) << dbc.message();
  }
  const std::string text = contentOf(path("app.cap"));
  EXPECT_THAT(text, HasSubstr("\r\n[BINDOPTIONS]\r\nCOLLECTION=COLL\r\nPACKAGE=PKG\r\n"));
  struct stat status {};
  ASSERT_EQ(stat(path("app.cap").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600U);
  // The next capture continues from it, and keeps the statements it held.
  write(validFile);
  Dbc dbc(env);
  ASSERT_EQ(driverConnect(dbc, keywords("CAPTURE")), SQL_SUCCESS) << dbc.message();
  EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);
  EXPECT_THAT(contentOf(path("app.cap")),
              HasSubstr("[STATEMENT1]\r\nSECTNO=1\r\nISOLATION=CS\r\nSTMTTEXT=VALUES 1\r\n"));
}

TEST_F(StaticCapture, ACaptureFileThatCannotBeWrittenIsAWarningOfTheDisconnect) {
  Env env;
  Dbc dbc(env);
  const std::string keywordsInMissingFolder = Derby::shared().connectionString() +
                                              "StaticMode=CAPTURE;StaticCapFile=" + path("gone") +
                                              "/app.cap;StaticPackage=coll.pkg;";
  ASSERT_EQ(driverConnect(dbc, keywordsInMissingFolder), SQL_SUCCESS) << dbc.message();
  EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(dbc.sqlstate(), "01002");
}

// Derby keeps no bound packages, so no statement can run in a captured section: a match is
// refused at the connect with one warning, the log says why, and every statement runs
// dynamically on a connection that stays.
TEST_F(StaticCapture, AMatchOnDerbyIsRefusedOnceAndEveryStatementRunsDynamically) {
  write(validFile);
  Env env;
  Dbc dbc(env);
  for (int run = 0; run < 2; ++run) {  // the second connect of a handle starts afresh
    ASSERT_EQ(driverConnect(dbc, keywords("MATCH")), SQL_SUCCESS_WITH_INFO) << dbc.message();
    const auto records = dbc.diagnostics();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_THAT(records[0].message, HasSubstr("CLI0008W"));
    EXPECT_EQ(records[0].sqlstate, "01000");
    for (const char* text : {"VALUES 1", "VALUES 2"}) {  // in the file, and not
      Stmt stmt(dbc);
      ASSERT_EQ(SQLExecDirect(stmt, sqlText(text), SQL_NTS), SQL_SUCCESS) << stmt.message();
      EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
    }
    EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS) << dbc.message();
  }
  EXPECT_THAT(contentOf(path("app.log")), HasSubstr("keeps no bound packages"));
  EXPECT_THAT(contentOf(path("app.cap")), HasSubstr("STMTTEXT=VALUES 1\n"));  // untouched
}

// The files that hold statements are the user's alone once written, even when an older one
// could be read by others; and the driver's own statements are not captured.
TEST_F(StaticCapture, TheRewrittenFilesArePrivateAndHoldOnlyTheApplicationsStatements) {
  write(validFile);
  std::ofstream(path("app.log")) << "an older log\n";
  for (const char* name : {"app.cap", "app.log"}) chmod(path(name).c_str(), 0644);
  Env env;
  {
    Dbc dbc(env);
    ASSERT_EQ(driverConnect(dbc, keywords("CAPTURE")), SQL_SUCCESS) << dbc.message();
    Stmt stmt(dbc);
    EXPECT_EQ(SQLExecDirect(stmt, sqlText("SELECT * FROM no_such_table"), SQL_NTS), SQL_ERROR);
    EXPECT_THAT(stmt.message(), HasSubstr("NO_SUCH_TABLE"));  // the server's text, fetched
    EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS) << dbc.message();
  }
  for (const char* name : {"app.cap", "app.log"}) {
    struct stat status {};
    ASSERT_EQ(stat(path(name).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600U) << name;
  }
  EXPECT_THAT(contentOf(path("app.log")), testing::StartsWith("an older log\n"));
  EXPECT_THAT(contentOf(path("app.cap")), Not(HasSubstr("SQLCAMESSAGE")));
}

// What a package can't hold, and what the file can't hold, is left out of the capture, and the log
// names each statement left out with the reason.
TEST_F(StaticCapture, TheLogNamesEachStatementLeftOut) {
  Env env;
  {
    Dbc dbc(env);
    ASSERT_EQ(driverConnect(dbc, keywords("CAPTURE")), SQL_SUCCESS) << dbc.message();
    Stmt scrolled(dbc), broken(dbc), plain(dbc);
    ASSERT_EQ(SQLSetStmtAttr(scrolled, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_STATIC), 0),
              SQL_SUCCESS);
    EXPECT_EQ(SQLExecDirect(scrolled, sqlText("VALUES 1"), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(SQLExecDirect(broken, sqlText("VALUES 'a\nb'"), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(SQLExecDirect(plain, sqlText("VALUES 3"), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS) << dbc.message();
  }
  const std::string log = contentOf(path("app.log"));
  EXPECT_THAT(log, HasSubstr("Statement not captured: a package holds no scrollable cursor: "
                             "VALUES 1\n"));
  EXPECT_THAT(log, HasSubstr("its text holds a line break: VALUES 'a\nb'"));
  const std::string file = contentOf(path("app.cap"));
  EXPECT_THAT(file, HasSubstr("STMTTEXT=VALUES 3\r\n"));
  EXPECT_THAT(file, Not(HasSubstr("STMTTEXT=VALUES 1")));
}

// A capture goes on with the queries of its file under new cursor names, and points the file's
// positioned statements at them: at the whole name, which may begin as another does.
TEST_F(StaticCapture, TheFilesCursorsAreRenumberedAndThePositionedStatementsFollow) {
  write(std::string(validFile) +
        "[STATEMENT2]\nSECTNO=2\nISOLATION=CS\nSTMTTEXT=SELECT a FROM t\n"
        "STMTTYPE=SELECT_CURSOR_NOHOLD\nCURSOR=SQLCURCAPCS1\nOUTVAR1=INTEGER,,,,TRUE,A,SQL_NAMED\n"
        "[STATEMENT3]\nSECTNO=3\nISOLATION=CS\nSTMTTEXT=SELECT b FROM t\n"
        "STMTTYPE=SELECT_CURSOR_NOHOLD\nCURSOR=SQLCURCAPCS12\nOUTVAR1=INTEGER,,,,TRUE,B,SQL_NAMED\n"
        "[STATEMENT4]\nSECTNO=4\nISOLATION=CS\n"
        "STMTTEXT=UPDATE t SET b = 1 WHERE CURRENT OF SQLCURCAPCS12\nSTMTTYPE=UPDATE_POSITIONED\n");
  Env env;
  Dbc dbc(env);
  ASSERT_EQ(driverConnect(dbc, keywords("CAPTURE")), SQL_SUCCESS) << dbc.message();
  EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);
  const std::string text = contentOf(path("app.cap"));
  EXPECT_THAT(text, HasSubstr("STMTTEXT=SELECT a FROM t\r\nSTMTTYPE=SELECT_CURSOR_NOHOLD\r\n"
                              "CURSOR=SQLCURCAPCS0\r\n"));
  EXPECT_THAT(text, HasSubstr("STMTTEXT=SELECT b FROM t\r\nSTMTTYPE=SELECT_CURSOR_NOHOLD\r\n"
                              "CURSOR=SQLCURCAPCS1\r\n"));
  EXPECT_THAT(text, HasSubstr("STMTTEXT=UPDATE t SET b = 1 WHERE CURRENT OF SQLCURCAPCS1\r\n"));
  EXPECT_EQ(text.find("UPDATE t"), text.rfind("UPDATE t"));
}

// A query moved past its results by SQLMoreResults lets another handle's same query take its
// record, and its cursor name.
TEST_F(StaticCapture, AQueryPastItsResultsLeavesItsRecordToAnotherHandle) {
  Env env;
  {
    Dbc dbc(env);
    ASSERT_EQ(driverConnect(dbc, keywords("CAPTURE")), SQL_SUCCESS) << dbc.message();
    Stmt first(dbc), second(dbc);
    const char* query = "SELECT 1 FROM sysibm.sysdummy1";
    ASSERT_EQ(SQLExecDirect(first, sqlText(query), SQL_NTS), SQL_SUCCESS) << first.message();
    EXPECT_EQ(SQLMoreResults(first), SQL_NO_DATA);
    ASSERT_EQ(SQLExecDirect(second, sqlText(query), SQL_NTS), SQL_SUCCESS) << second.message();
    EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS) << dbc.message();
  }
  const std::string text = contentOf(path("app.cap"));
  EXPECT_THAT(text, HasSubstr("CURSOR=SQLCURCAPCS0\r\n"));
  EXPECT_THAT(text, Not(HasSubstr("SQLCURCAPCS1")));
}

// The statements of a file, without the line that dates it.
std::string statementsOf(const std::string& text) { return text.substr(text.find("[STATEMENT")); }

SQLRETURN run(SQLHSTMT stmt, const std::string& sql) {
  return SQLExecDirect(stmt, sqlText(sql), SQL_NTS);
}

// What an application of orders does: it inserts with three parameters, and reads back on two
// handles at once.
void runOrders(SQLHDBC dbc) {
  Stmt insert(dbc);
  ASSERT_EQ(
      SQLPrepare(insert, sqlText("INSERT INTO capt_orders (id, name, amount) VALUES (?, ?, ?)"),
                 SQL_NTS),
      SQL_SUCCESS)
      << insert.message();
  SQLINTEGER id = 0;
  char name[11] = "pencil";
  char amount[] = "12.50";
  SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &id, 0, nullptr);
  SQLBindParameter(insert, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 10, 0, name, 11, nullptr);
  SQLBindParameter(insert, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, 9, 2, amount, 6, nullptr);
  for (id = 1; id <= 2; ++id) ASSERT_EQ(SQLExecute(insert), SQL_SUCCESS) << insert.message();

  Stmt first(dbc), second(dbc);
  const std::string query = "SELECT id, name, amount FROM capt_orders WHERE id >= 1";
  for (const Stmt* reader : {&first, &second}) {
    ASSERT_EQ(run(*reader, query), SQL_SUCCESS) << reader->message();
    ASSERT_EQ(SQLFetch(*reader), SQL_SUCCESS) << reader->message();
  }
  // A SET statement is the session's, not the package's.
  Stmt set(dbc);
  ASSERT_EQ(run(set, "SET SCHEMA app"), SQL_SUCCESS) << set.message();
  ASSERT_EQ(run(set, "DELETE FROM capt_orders"), SQL_SUCCESS) << set.message();
}

TEST_F(StaticCapture, ACaptureRecordsWhatRanAndAMatchRunsItAgain) {
  Env env;
  {
    Dbc setup(env);
    ASSERT_EQ(driverConnect(setup, Derby::shared().connectionString()), SQL_SUCCESS);
    Stmt stmt(setup);
    run(stmt, "DROP TABLE capt_orders");
    ASSERT_EQ(run(stmt,
                  "CREATE TABLE capt_orders (id INTEGER NOT NULL, name CHAR(10), "
                  "amount DECIMAL(9, 2))"),
              SQL_SUCCESS)
        << stmt.message();
  }
  const auto runIn = [&](const char* mode, SQLRETURN connected = SQL_SUCCESS) {
    Dbc dbc(env);
    ASSERT_EQ(driverConnect(dbc, keywords(mode)), connected) << dbc.message();
    runOrders(dbc);
    EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS) << dbc.message();
  };
  runIn("CAPTURE");
  const std::string captured = contentOf(path("app.cap"));
  const std::string insert =
      "ISOLATION=CS\r\nSTMTTEXT=INSERT INTO capt_orders (id, name, amount) VALUES (?, ?, ?)\r\n"
      "STMTTYPE=OTHER\r\n";
  EXPECT_THAT(captured, HasSubstr(insert + "INVAR1=INTEGER,,,,TRUE,"));
  EXPECT_THAT(captured, HasSubstr("\r\nINVAR3=DECIMAL,9,2,,TRUE,"));
  // Each handle's query has a cursor of its own; the columns keep their nullability.
  for (const char* cursor : {"SQLCURCAPCS0", "SQLCURCAPCS1"}) {
    EXPECT_THAT(captured,
                HasSubstr("STMTTEXT=SELECT id, name, amount FROM capt_orders WHERE id >= 1\r\n"
                          "STMTTYPE=SELECT_CURSOR_WITHHOLD\r\nCURSOR=" +
                          std::string(cursor) +
                          "\r\nOUTVAR1=INTEGER,,,,FALSE,ID,SQL_NAMED\r\n"
                          "OUTVAR2=CHAR,10,,FALSE,TRUE,NAME,SQL_NAMED\r\n"
                          "OUTVAR3=DECIMAL,9,2,,TRUE,AMOUNT,SQL_NAMED\r\n"));
  }
  EXPECT_EQ(captured.find(insert), captured.rfind(insert));  // run twice, recorded once
  EXPECT_THAT(captured, Not(HasSubstr("SET SCHEMA")));
  EXPECT_THAT(captured, HasSubstr("STMTTEXT=DELETE FROM capt_orders\r\n"));

  // The file names its creator and tokens once it is bound; Derby runs its statements
  // dynamically all the same.
  std::string bound = captured;
  bound.replace(bound.find("CREATOR=\r\n"), 10, "CREATOR=APP\r\n");
  bound.replace(bound.find("CONTOKENCS=\r\n"), 13, "CONTOKENCS=0123456789ABCDEF\r\n");
  write(bound);
  runIn("MATCH", SQL_SUCCESS_WITH_INFO);
  // A second capture finds every statement in the file, and writes the same ones again.
  runIn("CAPTURE");
  EXPECT_EQ(statementsOf(contentOf(path("app.cap"))), statementsOf(captured));
}

// A captured query is known by its captured cursor name, unless the application named it: the
// positioned statements that name it run on Derby and are recorded naming the captured cursor.
TEST_F(StaticCapture, PositionedStatementsAreRecordedNamingTheCapturedCursor) {
  Env env;
  {
    Dbc setup(env);
    ASSERT_EQ(driverConnect(setup, Derby::shared().connectionString()), SQL_SUCCESS);
    Stmt stmt(setup);
    run(stmt, "DROP TABLE capt_cursor");
    ASSERT_EQ(run(stmt, "CREATE TABLE capt_cursor (a INTEGER, b INTEGER)"), SQL_SUCCESS);
    ASSERT_EQ(run(stmt, "INSERT INTO capt_cursor VALUES (1, 0)"), SQL_SUCCESS);
  }
  {
    Dbc dbc(env);
    ASSERT_EQ(driverConnect(dbc, keywords("CAPTURE")), SQL_SUCCESS) << dbc.message();
    const struct {
      const char* own;  // the application's cursor name, if it gives one
      const char* captured;
    } cases[] = {{nullptr, "SQLCURCAPCS0"}, {"APPCURSOR", "SQLCURCAPCS0"}};
    for (const auto& c : cases) {
      Stmt query(dbc), update(dbc);
      if (c.own) SQLSetCursorName(query, sqlText(c.own), SQL_NTS);
      ASSERT_EQ(run(query, "SELECT a, b FROM capt_cursor FOR UPDATE OF b"), SQL_SUCCESS_WITH_INFO)
          << query.message();
      ASSERT_EQ(SQLFetch(query), SQL_SUCCESS) << query.message();
      SQLCHAR name[32] = {};
      SQLSMALLINT length = 0;
      ASSERT_EQ(SQLGetCursorName(query, name, sizeof name, &length), SQL_SUCCESS);
      EXPECT_STREQ(reinterpret_cast<char*>(name), c.own ? c.own : c.captured);
      const std::string positioned = "UPDATE capt_cursor SET b = b + 1 WHERE CURRENT OF " +
                                     std::string(reinterpret_cast<char*>(name));
      ASSERT_EQ(run(update, positioned), SQL_SUCCESS) << update.message();
    }
    EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS) << dbc.message();
  }
  // The second query took the record that the first let go of: both updates are one statement.
  const std::string text = contentOf(path("app.cap"));
  const std::string update =
      "STMTTEXT=UPDATE capt_cursor SET b = b + 1 WHERE CURRENT OF SQLCURCAPCS0\r\n"
      "STMTTYPE=UPDATE_POSITIONED";
  EXPECT_THAT(text, HasSubstr(update));
  EXPECT_EQ(text.find(update), text.rfind(update));
  EXPECT_THAT(text, Not(HasSubstr("APPCURSOR")));
}

}  // namespace
}  // namespace zn8::test
