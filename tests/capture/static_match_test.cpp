// StaticMode=MATCH against a server that holds the captured package: a statement of the capture
// file runs in its bound section, with the file's package and consistency token, and no prepare.
#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using drda::CodePoint;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Connects to a scripted server with captured statements at hand and checks, from the requests
// that the server recorded, whether each statement ran in a bound section or as dynamic SQL. The
// fixture writes this text to a temporary folder, binds the packages it names, connects, and
// clears the recorded requests. Tests then run statements and look at the package, token and
// section sent, or at the statement texts where none applied. The log file tells why a statement
// or file was not used. One test takes an XML document in place of this file and makes its own
// connection.
constexpr const char* captureFile =
    "; captured\r\n[COMMON]\r\nCREATOR=ME\r\nCLIVERSION=10.01.0000\r\n"
    "CONTOKENCS=0123456789ABCDEF\r\nCONTOKENRR=00000000000000FF\r\n"
    "[BINDOPTIONS]\r\nCOLLECTION=APPCOLL\r\nPACKAGE=ORDERSPKG\r\nOWNER=TESTER\r\n"
    "QUALIFIER=TESTER\r\n"
    "[STATEMENT1]\r\nSECTNO=4\r\nISOLATION=CS\r\nSTMTTEXT=SELECT id FROM orders WHERE id > ?\r\n"
    "STMTTYPE=SELECT_CURSOR_WITHHOLD\r\nCURSOR=SQLCURCAPCS0\r\n"
    "INVAR1=INTEGER,,,,TRUE,,SQL_NAMED\r\nOUTVAR1=INTEGER,,,,FALSE,ID,SQL_NAMED\r\n"
    "[STATEMENT2]\r\nSECTNO=6\r\nISOLATION=CS\r\nSTMTTEXT=INSERT INTO codes VALUES (?)\r\n"
    "STMTTYPE=OTHER\r\nINVAR1=VARCHAR,8,,TRUE,TRUE,CODE,SQL_NAMED\r\n"
    "[STATEMENT3]\r\nSECTNO=2\r\nISOLATION=RR\r\nSTMTTEXT=DELETE FROM orders\r\n"
    "STMTTYPE=OTHER\r\n"
    "[STATEMENT4]\r\nSECTNO=\r\nISOLATION=CS\r\nSTMTTEXT=DELETE FROM codes\r\nSTMTTYPE=OTHER\r\n"
    "[STATEMENT5]\r\nSECTNO=5\r\nISOLATION=CS\r\n"
    "STMTTEXT=UPDATE orders SET id = 0 WHERE CURRENT OF SQLCURCAPCS0\r\n"
    "STMTTYPE=UPDATE_POSITIONED\r\n";

class StaticMatch : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the real name over the X's, so this is a mutable string and is copied to
    // folder_ only afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "zn8matchXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    // Binary mode keeps the CRLF line ends as written. The temporary stream is closed at the end
    // of the statement, so the file is complete before the connection reads it.
    std::ofstream(folder_ + "/app.cap", std::ios::binary) << captureFile;
    // The names are the first seven letters of ORDERSPKG and a digit for the isolation level: 1
    // for the CS statements, 3 for the RR one.
    for (const char* package : {"ORDERSP1", "ORDERSP3"}) server.bindPackage(package);
    server.on("", {.query = {.columns = {{"ID", WireType::Integer}}, .rows = {{5}}}});
    ASSERT_EQ(driverConnect(dbc, server.connectionString() + "StaticMode=MATCH;StaticCapFile=" +
                                     folder_ + "/app.cap;StaticLogFile=" + folder_ +
                                     "/app.log;StaticPackage=appcoll.orderspkg;"),
              SQL_SUCCESS)
        << dbc.message();
    // Drops what connecting sent, so the tests can require that no command at all was sent.
    server.forgetRequests();
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Opens the file anew at each call, so it includes lines logged since the last one.
  std::string log() const {
    std::ifstream in(folder_ + "/app.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string folder_;
  // Declared before the connection and therefore destroyed after it, so the server is still there
  // when the connection closes.
  ScriptedServer server;
  Env env;
  Dbc dbc{env};
};

TEST_F(StaticMatch, ACapturedQueryRunsInItsSectionAndAnotherHandleRunsItDynamically) {
  Stmt stmt(dbc);
  ASSERT_EQ(SQLPrepare(stmt, sqlText("SELECT id FROM orders WHERE id > ?"), SQL_NTS), SQL_SUCCESS)
      << stmt.message();
  EXPECT_THAT(server.requests(CodePoint::PRPSQLSTT), IsEmpty());
  // The capture describes the columns: the server is not asked.
  SQLSMALLINT columns = 0;
  ASSERT_EQ(SQLNumResultCols(stmt, &columns), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(columns, 1);
  SQLCHAR name[16] = {};
  // nullable starts at -1 because SQL_NO_NULLS is 0, which an untouched zero would pass for.
  SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = -1;
  SQLULEN size = 0;
  ASSERT_EQ(
      SQLDescribeCol(stmt, 1, name, sizeof name, &nameLength, &type, &size, &digits, &nullable),
      SQL_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<char*>(name), "ID");
  EXPECT_EQ(type, SQL_INTEGER);
  // From the FALSE in the fifth field of OUTVAR1.
  EXPECT_EQ(nullable, SQL_NO_NULLS);
  // Prepare, column count and description have all been answered from the capture file by now.
  EXPECT_THAT(server.commands(), IsEmpty());
  SQLCHAR cursor[20] = {};
  // The application set no name, so it is given the one in the file's CURSOR key.
  ASSERT_EQ(SQLGetCursorName(stmt, cursor, sizeof cursor, &nameLength), SQL_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<char*>(cursor), "SQLCURCAPCS0");

  SQLINTEGER low = 1;
  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &low, 0, nullptr);
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt))) << stmt.message();
  // The query is opened directly, as there was no prepare. Its token is CONTOKENCS, the one for
  // the statement's isolation level.
  const auto opens = server.requests(CodePoint::OPNQRY);
  ASSERT_EQ(opens.size(), 1U);
  EXPECT_EQ(opens[0].collection, "APPCOLL");
  EXPECT_EQ(opens[0].package, "ORDERSP1");  // seven letters of the package, and the level's digit
  EXPECT_EQ(opens[0].token, "\x01\x23\x45\x67\x89\xAB\xCD\xEF");
  EXPECT_EQ(opens[0].section, 4);
  ASSERT_EQ(opens[0].parameters.size(), 1U);
  EXPECT_EQ(opens[0].parameters[0].integer(), 1);
  SQLINTEGER id = 0;
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  SQLGetData(stmt, 1, SQL_C_LONG, &id, 0, nullptr);
  EXPECT_EQ(id, 5);

  // While the first handle holds the section, the same query elsewhere is prepared as usual.
  server.forgetRequests();
  // stmt is still open on its cursor here, and a section serves one open cursor at a time, so this
  // handle needs a prepare of its own.
  Stmt other(dbc);
  ASSERT_EQ(SQLPrepare(other, sqlText("SELECT id FROM orders WHERE id > ?"), SQL_NTS), SQL_SUCCESS);
  SQLBindParameter(other, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &low, 0, nullptr);
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(other))) << other.message();
  EXPECT_THAT(server.statements(), ElementsAre("SELECT id FROM orders WHERE id > ?"));
  EXPECT_THAT(log(), HasSubstr("Statement run dynamically (not captured), isolation CS: SELECT"));
}

TEST_F(StaticMatch, StatementsOfOtherShapesRunInTheirSectionsOrDynamically) {
  // A named FOR BIT DATA parameter stays binary.
  Stmt insert(dbc);
  ASSERT_EQ(SQLPrepare(insert, sqlText("INSERT INTO codes VALUES (?)"), SQL_NTS), SQL_SUCCESS);
  SQLSMALLINT type = 0, digits = 0, nullable = 0;
  SQLULEN size = 0;
  ASSERT_EQ(SQLDescribeParam(insert, 1, &type, &size, &digits, &nullable), SQL_SUCCESS)
      << insert.message();
  // The fourth field of INVAR1, TRUE, marks the VARCHAR as bit data. Described as a character
  // type, its bytes would be open to code page conversion.
  EXPECT_EQ(type, SQL_VARBINARY);
  EXPECT_EQ(size, 8U);

  // An execute immediate of a captured statement is an execute of its section, in the package
  // of its isolation level.
  Stmt stmt(dbc);
  // Serializable corresponds to the file's ISOLATION=RR. It is set on this statement alone, so the
  // handle named dynamic below keeps the level CS.
  SQLSetStmtAttr(stmt, SQL_ATTR_TXN_ISOLATION, reinterpret_cast<SQLPOINTER>(SQL_TXN_SERIALIZABLE),
                 0);
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText("DELETE FROM orders"), SQL_NTS)))
      << stmt.message();
  const auto executes = server.requests(CodePoint::EXCSQLSTT);
  ASSERT_EQ(executes.size(), 1U);
  EXPECT_EQ(executes[0].package, "ORDERSP3");
  // The length is given because the token begins with zero bytes, at which a plain C string would
  // end.
  EXPECT_EQ(executes[0].token, std::string("\0\0\0\0\0\0\0\xFF", 8));
  EXPECT_EQ(executes[0].section, 2);
  EXPECT_THAT(server.requests(CodePoint::EXCSQLIMM), IsEmpty());

  // Under another level the text is not the captured statement; one never bound is not read.
  server.forgetRequests();
  Stmt dynamic(dbc);
  for (const char* text : {"DELETE FROM codes", "SET SCHEMA other"}) {
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(dynamic, sqlText(text), SQL_NTS))) << text;
  }
  // stmt still runs at RR, so the same text is logged with that level as well as with CS.
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText("DELETE FROM codes"), SQL_NTS)));
  EXPECT_THAT(server.statements(),
              ElementsAre("DELETE FROM codes", "SET SCHEMA other", "DELETE FROM codes"));
  EXPECT_THAT(log(), HasSubstr("line 31: a statement to run from the package needs SECTNO"));
  EXPECT_THAT(log(), HasSubstr("(not captured), isolation CS: DELETE FROM codes"));
  EXPECT_THAT(log(), HasSubstr("(not captured), isolation RR: DELETE FROM codes"));
  EXPECT_THAT(log(), Not(HasSubstr("SET SCHEMA")));
}

// A positioned statement names the cursor by the application's name for it; the package declares
// the cursor under its captured name, which the statement is matched and run by. The server sends
// a row a block, so that its cursor stands on the row fetched.
TEST_F(StaticMatch, APositionedStatementOnACapturedCursorRunsInItsSection) {
  // Two rows, so that the block size has an effect: in one block, both rows would be sent before
  // the update runs.
  server.on(
      "", {.query = {.columns = {{"ID", WireType::Integer}}, .rows = {{5}, {6}}, .blockSize = 7}});
  // No name at all, a short one, and one longer than the captured name, so that replacing it both
  // lengthens and shortens the text.
  for (const char* own : {"", "C1", "A_CURSOR_NAME_LONGER_THAN_THE_CAPTURED"}) {
    // Made anew in each pass, so the query's section is free again when the next pass prepares the
    // same text.
    Stmt query(dbc), update(dbc);
    if (*own) SQLSetCursorName(query, sqlText(own), SQL_NTS);
    ASSERT_EQ(SQLPrepare(query, sqlText("SELECT id FROM orders WHERE id > ?"), SQL_NTS),
              SQL_SUCCESS);
    SQLINTEGER low = 1;
    SQLBindParameter(query, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &low, 0, nullptr);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(query))) << query.message();
    ASSERT_EQ(SQLFetch(query), SQL_SUCCESS) << query.message();
    // Only what the positioned statement sends is to be counted, not the opening of the query.
    server.forgetRequests();
    const std::string name = *own ? own : "SQLCURCAPCS0";
    // Matches the text of [STATEMENT5] only once the application's name is replaced: "CURRENT OF
    // C1" has to be looked up as "CURRENT OF SQLCURCAPCS0".
    const std::string positioned = "UPDATE orders SET id = 0 WHERE CURRENT OF " + name;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(update, sqlText(positioned), SQL_NTS)))
        << own << ": " << update.message();
    EXPECT_THAT(server.requests(CodePoint::PRPSQLSTT), IsEmpty()) << own;
    // The server receives no text either, so it never sees a cursor name that the package does not
    // know.
    EXPECT_THAT(server.statements(), IsEmpty()) << own;
    const auto executes = server.requests(CodePoint::EXCSQLSTT);
    ASSERT_EQ(executes.size(), 1U) << own;
    EXPECT_EQ(executes[0].package, "ORDERSP1");
    EXPECT_EQ(executes[0].section, 5);
  }
}

// The capture document of client optimization names a package and sections in the same way.
TEST(StaticFromDocument, AQueryOfTheDocumentRunsInItsSectionAndCapturedOnlyRefusesOthers) {
  // The process id keeps runs at the same time from writing to one another's file.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("zn8doc" + std::to_string(::getpid()) + ".xml");
  std::ofstream(file) << R"(<?xml version="1.0"?>
<programSet version="3"><statementSet><package collection="XMLCOLL" name="ORDERS"
  consistencyToken="1122334455667788" forceSingleBindIsolation="false"/><statements>
  <statement id="1" sectionNumber="7"><statementDescriptor>
    <prepareSql>SELECT id FROM orders WHERE amount &gt; ?</prepareSql>
    <statementType>QUERY</statementType>
    <parameterMetadata><parameter columnName="" zn8type="485" length="0" precision="9" scale="2"/>
    </parameterMetadata>
    <resultSetMetadata><column columnName="ID" zn8type="496" length="4"/></resultSetMetadata>
    <statementAttributes isBindable="true" resultSetHoldability="HOLD_CURSORS_OVER_COMMIT"
      resultSetType="TYPE_FORWARD_ONLY" resultSetConcurrency="CONCUR_READ_ONLY"/>
  </statementDescriptor></statement>
  <statement id="2" sectionNumber="8"><statementDescriptor>
    <prepareSql>SELECT note FROM orders</prepareSql><statementType>QUERY</statementType>
    <resultSetMetadata><column columnName="NOTE" zn8type="3001" length="4"/></resultSetMetadata>
    <statementAttributes isBindable="true" resultSetHoldability="HOLD_CURSORS_OVER_COMMIT"/>
  </statementDescriptor></statement></statements></statementSet></programSet>)";
  ScriptedServer server;
  // The package is called ORDERS in the document, and the digit of the isolation level is added to
  // it.
  server.bindPackage("ORDERS2");
  server.on("", {.query = {.columns = {{"ID", WireType::Integer}}, .rows = {{5}}}});
  Env env;
  Dbc dbc(env);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString() +
                                                   "ExecutionMode=STATIC;capturedOnly=TRUE;" +
                                                   "brixelXml=" + file.string() + ";")))
      << dbc.message();
  server.forgetRequests();
  Stmt stmt(dbc);
  // The document's &gt; is the escaped form of >, so the texts compare equal after the XML is
  // read.
  ASSERT_EQ(SQLPrepare(stmt, sqlText("SELECT id FROM orders WHERE amount > ?"), SQL_NTS),
            SQL_SUCCESS)
      << stmt.message();
  SQLSMALLINT type = 0, digits = 0, nullable = 0;
  SQLULEN size = 0;
  ASSERT_EQ(SQLDescribeParam(stmt, 1, &type, &size, &digits, &nullable), SQL_SUCCESS);
  // Taken from zn8type 485 with its precision and scale; the prepare has not asked the server.
  EXPECT_EQ(type, SQL_DECIMAL);
  EXPECT_EQ(size, 9U);
  EXPECT_EQ(digits, 2);
  char amount[] = "10.50";
  // The buffer is 6 bytes, "10.50" and its NUL. With no length given, the value is read as a
  // terminated string.
  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, 9, 2, amount, 6, nullptr);
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt))) << stmt.message();
  EXPECT_THAT(server.requests(CodePoint::PRPSQLSTT), IsEmpty());
  const auto opens = server.requests(CodePoint::OPNQRY);
  ASSERT_EQ(opens.size(), 1U);
  EXPECT_EQ(opens[0].collection, "XMLCOLL");
  EXPECT_EQ(opens[0].package, "ORDERS2");  // and the digit of read committed
  EXPECT_EQ(opens[0].token, "\x11\x22\x33\x44\x55\x66\x77\x88");
  EXPECT_EQ(opens[0].section, 7);

  Stmt other(dbc);
  // This text is not in the document, so with capturedOnly it fails in the driver, and the server
  // never receives it.
  EXPECT_EQ(SQLExecDirect(other, sqlText("SELECT id FROM orders"), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(other.sqlstate(), "51002");
  EXPECT_THAT(server.statements(), Not(Contains("SELECT id FROM orders")));
  // A type that no server describes leaves the document no way to run the statement statically.
  Stmt unknown(dbc);
  // The document does hold this statement, so capturedOnly lets it pass, but it runs dynamically
  // and its text reaches the server.
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(unknown, sqlText("SELECT note FROM orders"), SQL_NTS)))
      << unknown.message();
  EXPECT_THAT(server.statements(), Contains("SELECT note FROM orders"));
  std::filesystem::remove(file);
}

// A file that can't be matched from warns once, names the line that it was refused at, and
// leaves the connection running its statements dynamically.
TEST_F(StaticMatch, ARefusedFileWarnsOnceAndNamesItsLine) {
  const auto withoutTokens = [] {
    std::string text = captureFile;
    for (const char* token : {"0123456789ABCDEF", "00000000000000FF"}) {
      text.erase(text.find(token), std::string_view(token).size());
    }
    return text;
  };
  // Each text is faulty in one way that the reader reports, and logged is the part of the message
  // after the file's name.
  const struct {
    std::string text;
    std::string logged;
  } cases[] = {
      {"[COMMON]\r\nCREATOR=ME\r\nCONTOKENCS=0123\r\n",
       "line 3: CONTOKENCS is not 16 hexadecimal digits"},
      {"; captured\r\n[COMMON]\r\nCREATOR=\r\nCONTOKENCS=0123456789ABCDEF\r\n",
       "line 3: CREATOR is missing or empty"},
      {withoutTokens(), "line 5: no consistency token is given"},
      {"[COMMON]\r\nCREATOR=ME\r\nCLIVERSION=1\r\nCONTOKENCS=0123456789ABCDEF\r\n",
       "bad.cap: COLLECTION is missing or empty"},  // no section, so no line
  };
  for (const auto& c : cases) {
    // Opening the file for output empties it, so each case replaces the text of the one before.
    std::ofstream(folder_ + "/bad.cap", std::ios::binary) << c.text;
    Dbc refused(env);
    // The connection still succeeds: a file that cannot be used costs a warning, not the
    // connection.
    EXPECT_EQ(driverConnect(refused, server.connectionString() +
                                         "StaticMode=MATCH;StaticCapFile=" + folder_ +
                                         "/bad.cap;StaticLogFile=" + folder_ + "/app.log;"),
              SQL_SUCCESS_WITH_INFO)
        << c.logged;
    const auto records = refused.diagnostics();
    ASSERT_EQ(records.size(), 1u) << c.logged;
    EXPECT_THAT(records[0].message, HasSubstr("CLI0008W")) << c.logged;
    EXPECT_EQ(records[0].sqlstate, "01000") << c.logged;
    EXPECT_THAT(log(),
                HasSubstr(c.logged.starts_with("bad.cap") ? c.logged : "bad.cap, " + c.logged));
  }
}

}  // namespace
}  // namespace zn8::test
