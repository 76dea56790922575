// The CLI trace, as an application switches it on and a person reads it.
#include <gmock/gmock.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

namespace fs = std::filesystem;
using testing::AllOf;
using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

// Drives the CLI trace through the exported calls and compares the trace file's text with what
// those calls must leave in it. A test starts the trace either by an ini file written before its
// first environment is allocated or by an attribute set on a null environment, makes its calls,
// often against a scripted server, and reads the file back. The trace is state of the whole
// process, so the fixture switches it off before it removes the folder that holds both the ini
// file and the trace.
std::string contentsOf(const fs::path& path) {
  std::ostringstream text;
  // A file that can't be opened gives no characters and only sets a fail bit on `text`, so a
  // missing trace reads as an empty string. Tests that expect no trace rely on this.
  text << std::ifstream(path).rdbuf();
  return text.str();
}

// The diagnostic log's folder is chosen once per process.
class LogFolder : public testing::Environment {
 public:
  // Runs before the first test, as the variable has to be set before anything in the process
  // chooses the log's folder.
  void SetUp() override {
    // mkdtemp writes the folder's final name over the X's, so it needs a writable string and not a
    // literal.
    std::string name = fs::temp_directory_path() / "trace-log-XXXXXX";
    path = mkdtemp(name.data());
    setenv("ZN8_DIAGPATH", path.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(path); }
  static inline fs::path path;
};
// googletest takes ownership of the object and deletes it, so nothing here may. The initializer
// runs before main, in time for the global SetUp.
[[maybe_unused]] const testing::Environment* const logFolder =
    testing::AddGlobalTestEnvironment(new LogFolder);

// The null environment handle makes this a setting of the process: it works before any environment
// exists and while others are in use. A failed expectation does not return or throw, so the
// fixture's destructor can call this too.
void setTrace(const std::string& keywords) {
  EXPECT_EQ(SQLSetEnvAttr(SQL_NULL_HENV, SQL_ATTR_TRACE, sqlText(keywords), SQL_NTS), SQL_SUCCESS);
}

// The locals go in reverse order, the connection before its environment, so the last call traced
// is the release of the environment.
void allocateAndFree() {
  const Env env;
  const Dbc dbc(env);
}

class Trace : public testing::Test {
 protected:
  // Only the outer folder is made. The `logs` folder that the trace file lies in is left for the
  // trace to create, unless a test makes it first.
  Trace() {
    fs::create_directories(directory);
    setenv("ZN8_CLI_INI_PATH", directory.c_str(), 1);
  }
  // The trace goes off first, so that nothing writes into the folder while it is removed and the
  // next test begins without a trace.
  ~Trace() override {
    setTrace("TRACE=0");
    fs::remove_all(directory);
  }

  // Replaces the whole file on each call. The temporary stream closes at the end of the statement,
  // so the text is complete before the next call can read it. `lines` may open further sections,
  // which then follow [COMMON].
  void writeIni(const std::string& lines) const {
    std::ofstream(directory / "zn8cli.ini") << "[COMMON]\n" << lines;
  }
  // Some keywords outlive the trace that set them, so every test names them.
  void start(const std::string& keywords = "") const {
    // A test's own keywords stand before the defaults, and the first naming holds:
    // "TraceStmtOnly=1;" gives "TraceStmtOnly=1;trace=1;...TraceStmtOnly=0;..." and statements
    // alone are traced. `keywords` must end with a semicolon, or its last value would run into
    // "trace=1".
    setTrace(keywords + "trace=1;TracePidTid=0;TraceTimeStamp=0;TraceStmtOnly=0;TraceFileName=" +
             file.string());
  }
  std::string text() const { return contentsOf(file); }

  // The process number keeps test programs that run at once apart. Tests within one process share
  // the path one after another, which is why the destructor has to empty it.
  const fs::path directory = fs::temp_directory_path() / ("zn8trace" + std::to_string(getpid()));
  // Initialized from `directory`, so it must stay declared after it.
  const fs::path file = directory / "logs" / "cli.trc";
};

// The ini file alone starts the trace here, when the environment is allocated; no attribute is
// set.
TEST_F(Trace, TheIniFileGivesAPrivateFileWithHeaderAndCalls) {
  writeIni("Trace=1\nTraceDiffMask=1\nTraceTime=0\nTraceFileName=" + file.string() + "\n");
  allocateAndFree();

  EXPECT_THAT(text(), testing::StartsWith("\n\n[ Process: " + std::to_string(getpid())));
  EXPECT_THAT(text(), HasSubstr("[ CLI Driver Version:        10.01.0000 ]\n"));
  EXPECT_THAT(text(), ContainsRegex("zn8cli.ini Location2?: +" + directory.string()));
  // The entry lines show phOutput empty, since the call has not written it yet; the exit lines
  // show the new handle. The elapsed time is a plain 0 in this run, whose ini file sets
  // TraceTime=0, so the text can be compared literally.
  EXPECT_THAT(text(),
              HasSubstr(" ]\n\n\n"
                        "\nSQLAllocHandle( fHandleType=SQL_HANDLE_ENV, hInput=0:0, phOutput= )\n"
                        "    ---> Time elapsed - 0 seconds\n"
                        "\nSQLAllocHandle( phOutput=0:1 )\n"
                        "    <--- SQL_SUCCESS\n"));
  EXPECT_THAT(text(), testing::EndsWith("\nSQLFreeHandle( )\n    <--- SQL_SUCCESS\n"));
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// A trace holds statements and values: a file that others could read becomes the user's alone.
TEST_F(Trace, AnExistingTraceFileBecomesPrivate) {
  // The older file has to be there before the trace starts, so the test makes the `logs` folder
  // itself.
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "an older trace\n";
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read);
  start();
  allocateAndFree();
  // The old line still comes first: the trace appends to an existing file and does not truncate
  // it.
  EXPECT_THAT(text(), testing::StartsWith("an older trace\n"));
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// A trace file whose path ends in a symbolic link is not opened: the link's target is neither
// written nor made private, the trace stays off, and the diagnostic log says why.
TEST_F(Trace, ATraceFileThatIsASymbolicLinkIsNotFollowed) {
  fs::create_directories(file.parent_path());
  const fs::path target = directory / "other.txt";
  std::ofstream(target) << "not a trace\n";
  const fs::perms readable = fs::perms::owner_read | fs::perms::owner_write |
                             fs::perms::group_read | fs::perms::others_read;
  // Read permission for others makes a change visible: had the trace followed the link and made
  // its target private, the comparison below would fail.
  fs::permissions(target, readable);
  fs::create_symlink(target, file);
  const Env env;  // the process's diagnostic log is set up with its first environment
  start();
  allocateAndFree();
  EXPECT_EQ(contentsOf(target), "not a trace\n");
  EXPECT_EQ(fs::status(target).permissions(), readable);
  EXPECT_THAT(contentsOf(LogFolder::path / "zn8diag.log"),
              HasSubstr(file.string() + ": it is a symbolic link"));
}

// With TraceRefreshInterval the file is read again at that interval, and the trace follows it,
// with the keywords that the file holds then: begun midway, it lists the open statements and shows
// the traffic of the open connections. The file itself is left as it was written.
TEST_F(Trace, TheRefreshThreadSwitchesTheTraceAsTheFileSays) {
  using namespace std::chrono_literals;
  ScriptedServer server;
  server.on("FROM t", {.query = {.columns = {{"N", WireType::Integer}}, .rows = {{7}}}});
  // The trace is off when the connection and the statement are made, so all that the file later
  // shows of them comes from the start midway.
  writeIni("Trace=0\n");
  const Env env;
  const Dbc dbc(env);
  ASSERT_TRUE(
      SQL_SUCCEEDED(driverConnect(dbc, server.connectionString() + "TraceRefreshInterval=1;")))
      << dbc.message();
  const Stmt stmt(dbc);
  const std::string on =
      "Trace=1\nTraceComm=1\nTracePidTid=0\nTraceTimeStamp=0\nTraceFileName=" + file.string() +
      "\n";
  writeIni(on);
  // The interval is 1 second, so 1.5 seconds hold at least one reading of the new file, with half
  // a second to spare.
  std::this_thread::sleep_for(1500ms);
  SQLUINTEGER mode = 0;
  SQLGetInfo(dbc, SQL_ASYNC_MODE, &mode, sizeof mode, nullptr);
  EXPECT_THAT(text(), ContainsRegex("zn8cli.ini Location2?: +" + directory.string()));
  EXPECT_THAT(text(), HasSubstr("SQLGetInfo("));
  // The statement was allocated before the trace began and has been given no text yet, hence the
  // null pointer and section 0.
  EXPECT_THAT(text(), HasSubstr(", pszSqlStmt=<NULL pointer>, Section=0, "));
  ASSERT_EQ(SQLExecDirect(stmt, sqlText("SELECT n FROM t"), SQL_NTS), SQL_SUCCESS)
      << stmt.message();
  EXPECT_THAT(text(), ContainsRegex(R"(sqlccsend\( ulBytes - [1-9])"));
  EXPECT_EQ(contentsOf(directory / "zn8cli.ini"), "[COMMON]\n" + on);

  writeIni("Trace=0\n");
  std::this_thread::sleep_for(2500ms);  // one wake to stop writing, and one interval to close
  // Measured only after the wait, so that whatever the trace wrote while it ended is already
  // counted. An equal size after another call then shows that the call left nothing.
  const size_t length = text().size();
  SQLGetInfo(dbc, SQL_ASYNC_MODE, &mode, sizeof mode, nullptr);
  EXPECT_EQ(text().size(), length);
}

// The keywords switch on the prefix of process, thread and time that `start` otherwise leaves out.
TEST_F(Trace, FailuresShowTheirReturnCodeAndUnreadMessages) {
  start("TracePidTid=1;TraceTimeStamp=2;");
  const Env env;
  const Dbc dbc(env);
  // The connection was never opened, so this fails with 08003 without a server.
  EXPECT_EQ(SQLDisconnect(dbc), SQL_ERROR);
  // Nothing has fetched the first failure's message, so it is still unread when this second call
  // comes on the same handle.
  SQLDisconnect(dbc);

  EXPECT_THAT(text(), ContainsRegex(R"(\[[0-9]{10} [0-9]{10}\] \[[0-9]+\.[0-9]{6}\] )"
                                    R"(    <--- SQL_ERROR   Time elapsed - [^ ]+ seconds)"));
  EXPECT_THAT(text(), ContainsRegex("Unretrieved error message=\".*08003"));
}

// The secrets are of characters that no path of the trace's header holds.
TEST_F(Trace, NoFormOfConnectShowsThePassword) {
  const ScriptedServer server;
  const std::string address = "HOSTNAME=127.0.0.1;PORT=" + std::to_string(server.port());
  writeIni("[SAMPLE]\nDatabase=SAMPLE\nProtocol=TCPIP\nHostname=127.0.0.1\nPort=" +
           std::to_string(server.port()) + "\n");
  // The password is q^;z^ and stands in braces because of its semicolon. A mask that ended at the
  // first semicolon would leave z^ in the trace, which is why both halves are searched for.
  const std::string pairs = address + ";DATABASE=SAMPLE;PROTOCOL=TCPIP;UID=u;pwd={q^;z^}";
  // The text is plain ASCII, so widening it character by character gives correct UTF-16.
  std::u16string widePairs(pairs.begin(), pairs.end());
  const auto wide = [](const char16_t* text) { return (SQLWCHAR*)text; };
  start();
  const Env env;
  SQLCHAR out[1024];
  SQLWCHAR wideOut[1024];
  SQLSMALLINT length = 0;

  EXPECT_EQ(SQLConnect(Dbc(env), sqlText("SAMPLE"), SQL_NTS, sqlText("u"), SQL_NTS, sqlText("q^z^"),
                       SQL_NTS),
            SQL_SUCCESS);
  // The password's length is given as 4 characters here and as SQL_NTS in the narrow call, so both
  // ways of telling its end are covered.
  EXPECT_EQ(SQLConnectW(Dbc(env), wide(u"SAMPLE"), SQL_NTS, wide(u"u"), SQL_NTS, wide(u"q^z^"), 4),
            SQL_SUCCESS);
  EXPECT_EQ(SQLDriverConnect(Dbc(env), nullptr, sqlText(pairs), SQL_NTS, out, sizeof out, &length,
                             SQL_DRIVER_NOPROMPT),
            SQL_SUCCESS);
  EXPECT_EQ(SQLDriverConnectW(Dbc(env), nullptr, wide(widePairs.c_str()), SQL_NTS, wideOut, 1024,
                              &length, SQL_DRIVER_NOPROMPT),
            SQL_SUCCESS);
  // From here on the results are not checked: the trace has to hide the secrets whether or not the
  // calls succeed.
  SQLBrowseConnect(Dbc(env), sqlText("DSN=SAMPLE;" + pairs), SQL_NTS, out, sizeof out, &length);
  driverConnect(Dbc(env), pairs + ";NEWPWD=q^;SSLClientKeystoreDBPassword=z^");
  // The braces hold a list of keywords with a password of its own, which must be hidden as well.
  driverConnect(Dbc(env), pairs + ";brixelXmlRepository={UID=r;PWD=q^z^}");
  // Keywords that the driver doesn't know, which some clients send.
  driverConnect(Dbc(env), pairs + ";Password=q^z^;AppSecret=z^q^");

  EXPECT_THAT(text(), AllOf(Not(HasSubstr("q^")), Not(HasSubstr("z^"))));
  // No mask shows how long the secret behind it is.
  EXPECT_THAT(text(), AllOf(HasSubstr("szAuthStr=\"*****\""), HasSubstr("UID=u;pwd=*****\""),
                            HasSubstr(";Password=*****;AppSecret=*****\"")));
  EXPECT_THAT(text(),
              HasSubstr(" seconds\n( DSN=\"SAMPLE\" )\n( UID=\"u\" )\n( PWD=\"*****\" )\n"));
}

// A keyword that the driver doesn't know may hold a secret whatever its name: the trace shows its
// name without its value. Where a value was masked, the length of its text is masked too, since
// with the mask's fixed length it would tell the secret's; a length that tells nothing stays.
TEST_F(Trace, NeitherAnUnknownKeywordsValueNorAMaskedValuesLengthIsShown) {
  const ScriptedServer server;
  const std::string target =
      "DRIVER={zn8cli};HOSTNAME=127.0.0.1;PORT=" + std::to_string(server.port()) +
      ";DATABASE=SAMPLE;PROTOCOL=TCPIP;";
  writeIni("[SAMPLE]\nDatabase=SAMPLE\nProtocol=TCPIP\nHostname=127.0.0.1\nPort=" +
           std::to_string(server.port()) + "\n");
  // Two of these are harder to cut out: a value in braces with a semicolon inside, and a name with
  // spaces around it. The spaces reappear in the expected text, so the trace keeps the names as
  // they were sent.
  const std::string unknown =
      "AuthToken=q1^;ApiKey=q2^;AccessToken={q3^;x};ClientCredential=q4^; PrivateKey =q5^";
  start();
  {
    // The block ends before the trace is read, so the lines of the handles' release are searched
    // too.
    const Env env;
    SQLCHAR out[1024];
    SQLSMALLINT length = 0;
    // The length is passed as a number and not as SQL_NTS, since a real length is what could give
    // the secret's away.
    const std::string withSecrets = target + "UID=u;PWD=q6^;" + unknown;
    EXPECT_TRUE(SQL_SUCCEEDED(SQLDriverConnect(Dbc(env), nullptr, sqlText(withSecrets),
                                               SQLSMALLINT(withSecrets.size()), out, sizeof out,
                                               &length, SQL_DRIVER_NOPROMPT)));
    const std::string plain = target + "UID=u";
    EXPECT_TRUE(
        SQL_SUCCEEDED(SQLDriverConnect(Dbc(env), nullptr, sqlText(plain), SQLSMALLINT(plain.size()),
                                       out, sizeof out, &length, SQL_DRIVER_NOPROMPT)));
    const std::string wideSecrets = target + "UID=u;Token=q9^";
    const std::u16string wide(wideSecrets.begin(), wideSecrets.end());
    SQLWCHAR wideOut[1024];
    EXPECT_TRUE(SQL_SUCCEEDED(SQLDriverConnectW(Dbc(env), nullptr, (SQLWCHAR*)wide.c_str(),
                                                SQLSMALLINT(wide.size()), wideOut, 1024, &length,
                                                SQL_DRIVER_NOPROMPT)));
    // The length 3 is that of the password and must be masked. The next call passes SQL_NTS, which
    // says nothing of the password and is expected unmasked as -3.
    EXPECT_EQ(SQLConnect(Dbc(env), sqlText("SAMPLE"), SQL_NTS, sqlText("u"), 1, sqlText("q7^"), 3),
              SQL_SUCCESS);
    EXPECT_EQ(
        SQLConnect(Dbc(env), sqlText("SAMPLE"), SQL_NTS, sqlText("u"), 1, sqlText("q8^"), SQL_NTS),
        SQL_SUCCESS);
  }
  const std::string traced = text();
  // Each secret begins with q, so this finds even one leaked character. Nothing else in the trace
  // may then hold a small q: TraceComm, with its lines such as sqlccsend, can't be switched on in
  // this test.
  EXPECT_THAT(traced, Not(HasSubstr("q")));
  EXPECT_THAT(traced, HasSubstr("UID=u;PWD=*****;AuthToken=*****;ApiKey=*****;AccessToken=*****;"
                                "ClientCredential=*****; PrivateKey =*****\", cbConnStrIn=*****,"));
  EXPECT_THAT(traced, HasSubstr("PROTOCOL=TCPIP;\", pcbConnStrOut=***** )"));
  EXPECT_THAT(traced, HasSubstr(";UID=u;Token=*****\", cbConnStrIn=*****,"));
  // Nothing masked: the lengths are shown, and so is the driver's own keyword's value.
  EXPECT_THAT(traced, HasSubstr("DRIVER={zn8cli};HOSTNAME=127.0.0.1;"));
  // "UID=u" adds 5 characters to `target`, and without a password that sum is shown as it is.
  EXPECT_THAT(traced, HasSubstr(";UID=u\", cbConnStrIn=" + std::to_string(target.size() + 5)));
  EXPECT_THAT(traced, ContainsRegex("UID=u;PWD= ;HOSTNAME=[^\"]*\", pcbConnStrOut=[0-9]+ \\)"));
  EXPECT_THAT(traced, HasSubstr("szAuthStr=\"*****\", cbAuthStr=***** )"));
  EXPECT_THAT(traced, HasSubstr("szAuthStr=\"*****\", cbAuthStr=-3 )"));
}

TEST_F(Trace, BegunMidwayItListsTheStatementsAndShowsTheTraffic) {
  const ScriptedServer server;
  const Env env;
  const Dbc dbc(env);
  ASSERT_EQ(driverConnect(dbc, server.connectionString()), SQL_SUCCESS);
  const Stmt stmt(dbc);
  // Starts only after the connection and the statement exist, so their lines must come from the
  // listing at the start and not from traced allocations.
  start("TraceComm=1;TraceDescriptors=1;");
  EXPECT_THAT(text(), HasSubstr("( hStmt=1:1, pszSqlStmt=<NULL pointer>, Section=0, "
                                "fTxnIsolation=2, fWithHold=1, flState=1 )\n"));
  EXPECT_THAT(text(),
              HasSubstr("pStmtInfo->pARD:Descriptor Header:( hDescr=32769:1, sAllocType=1"));

  ASSERT_EQ(driverConnect(Dbc(env), server.connectionString()), SQL_SUCCESS);
  // The dots also match line ends, so one pattern spans several lines and holds them to their
  // order: connect, send, receive.
  EXPECT_THAT(text(), ContainsRegex(R"(sqlccconnr\( \) - time elapsed - .*)"
                                    R"(sqlccsend\( ulBytes - [1-9].*)"
                                    R"(sqlccrecv\( ulBytes - [1-9][0-9]* \) - rc - 0)"));
}

// A server that tells the time it spent has it shown after the receive; the connection of an
// interrupt carries no request of the driver's, so its lines show no counts or times.
TEST_F(Trace, CommShowsTheServersTimeAndTrafficOutsideTheCli) {
  ScriptedServer server;
  server.on("FROM t", {.query = {.columns = {{"N", WireType::Integer}}, .rows = {{7}}}});
  // The statement would run for a minute, so in practice only the cancel below ends it.
  server.on("sleep(60)", {.runsFor = std::chrono::seconds(60)});
  start("TraceComm=1;");
  const Env env;
  const Dbc dbc(env);
  ASSERT_EQ(driverConnect(dbc, server.connectionString()), SQL_SUCCESS);
  const Stmt stmt(dbc);
  ASSERT_EQ(SQLExecDirect(stmt, sqlText("SELECT n FROM t"), SQL_NTS), SQL_SUCCESS)
      << stmt.message();
  ASSERT_EQ(SQLCloseCursor(stmt), SQL_SUCCESS);
  EXPECT_THAT(text(), ContainsRegex(R"(sqlccrecv\( ulBytes - [1-9][0-9]* \) - rc - 0, time elapsed)"
                                    R"( - [-+.E0-9]+.    Elapsed Server Processing Time - )"
                                    R"(\+1\.500000E-03.)"));
  // Checked before the cancel, to show that ordinary traffic is not marked this way and that the
  // marks found later come from the interrupt.
  EXPECT_THAT(text(), Not(HasSubstr("non-CLI")));

  // std::launch::async is needed: a deferred call would run only in get(), after the cancel, and
  // nothing would be there to interrupt.
  auto running = std::async(std::launch::async, [&] {
    return SQLExecDirect(stmt, sqlText("UPDATE t SET a = 1 WHERE sleep(60)"), SQL_NTS);
  });
  // Gives the statement time to reach the server before it is cancelled.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(SQLCancel(stmt), SQL_SUCCESS);
  // Waits for the statement to end before the trace is read and before `stmt` is used up by the
  // end of the test.
  EXPECT_EQ(running.get(), SQL_ERROR);
  EXPECT_THAT(text(),
              ContainsRegex(R"(SQLCancel\( hStmt=[0-9]+:[0-9]+ \).*sqlccconnr\( timeout - .*)"
                            R"(sqlccsend\( non-CLI interface Handle - [0-9]{16} \).)"
                            R"(    sqlccsend\( \) non-CLI interface return .)"));
  EXPECT_THAT(text(), HasSubstr("    sqlccrecv( ) - non-CLIinterface return \n"));
}

// Whatever TraceSqldd says, a value that fails to convert is shown with the state of its conversion
// and the data descriptor of its request or reply.
TEST_F(Trace, AFailedConversionIsDumpedWithItsDataDescriptor) {
  ScriptedServer server;
  // 123456 takes six digits and a terminator, 7 bytes, and so can't fit the 4-byte buffer bound to
  // it below.
  server.on("FROM numbers", {.query = {.columns = {{"N", WireType::Integer}}, .rows = {{123456}}}});
  const Env env;
  const Dbc dbc(env);
  ASSERT_EQ(driverConnect(dbc, server.connectionString()), SQL_SUCCESS);
  start("TraceSqldd=0;");
  const Stmt stmt(dbc);

  // 2001 is no leap year, so this date does not exist and its conversion must fail.
  SQL_DATE_STRUCT date{2001, 2, 29};
  SQLLEN length = sizeof date;
  ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, &date,
                             0, &length),
            SQL_SUCCESS);
  EXPECT_EQ(SQLExecDirect(stmt, sqlText("INSERT INTO days VALUES (?)"), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "22007");
  // The source length 6 is the date structure's three 16-bit fields. No byte was written to the
  // target, so its data shows as x''.
  EXPECT_THAT(text(), ContainsRegex("\n\n\\( iConvFunction=[0-9]+, iConv=[0-9]+, iPar=1, iRow=1, "
                                    "\npSourceBuff=&[0-9a-f]{16}, pTargetBuff=&[0-9a-f]{16}, "
                                    "pTargetBuffStart=&[0-9a-f]{16}, \niTargetBytesLeft=[0-9]+, "
                                    "uiTotalBytesWritten=0, iSourceByteLength=6, \nrc=-2010513394, "
                                    "iTraceComponent=42, \npTargetBuffStart \\(Data\\)=x'' \\)"));
  EXPECT_THAT(text(), HasSubstr("( pBiParms->pSqldd=\"1 entries\n    1: type "));

  // Without this the refused date would stay bound for the next statement.
  ASSERT_EQ(SQLFreeStmt(stmt, SQL_RESET_PARAMS), SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(stmt, sqlText("SELECT n FROM numbers"), SQL_NTS), SQL_SUCCESS);
  char text4[4] = {};
  SQLLEN got = 0;
  ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_CHAR, text4, sizeof text4, &got), SQL_SUCCESS);
  EXPECT_EQ(SQLFetch(stmt), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "22003");
  // 123456 is 0x0001E240. The pattern takes the bytes in either order, 40E20100 with the low byte
  // first or 0001E240 with the high byte first.
  EXPECT_THAT(text(), ContainsRegex("\n\n\\( iConvFunction=[0-9]+, iConv=[0-9]+, iCol=1, iRow=1, "
                                    "\npSourceBuff=&[0-9a-f]{16}, pTargetBuff=&[0-9a-f]{16}, "
                                    "\niSourceBuffSize=[1-9][0-9]*, iSourceBytesLeft=[0-9]+, "
                                    "iTargetBuffSize=4, iTargetBytesWritten=0, \nrc=-?[0-9]+, "
                                    "\nCurrent Source Buffer Address=&[0-9a-f]{16}, "
                                    "\nCurrent Source Buffer Contents \\(Data\\)=x'[0-9A-F]*"
                                    "(40E20100|0001E240)"));
  EXPECT_THAT(text(), HasSubstr("( pBoParms->pSqldd=\"1 entries\n    1: type "));
  EXPECT_THAT(text(), Not(HasSubstr("pInputDD")));
}

// The rowset's lines read each length where the fetch wrote it, at whatever alignment a bind
// offset leaves it (the sanitizers stop a misaligned load).
TEST_F(Trace, TheRowsetIsListedFromLengthsThatAnOffsetLeavesUnaligned) {
  ScriptedServer server;
  server.on("FROM numbers", {.query = {.columns = {{"N", WireType::Integer}}, .rows = {{7}}}});
  const Env env;
  const Dbc dbc(env);
  ASSERT_EQ(driverConnect(dbc, server.connectionString()), SQL_SUCCESS);
  start();
  const Stmt stmt(dbc);
  alignas(8) unsigned char rows[256] = {};
  // The value lands at byte 100 and its length at 16 + 100 = 116. Both leave a remainder of 4 when
  // divided by 8, so the 8-byte length is misaligned.
  SQLLEN offset = 100;  // 4 bytes past an 8-byte boundary
  ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, rows, 0, reinterpret_cast<SQLLEN*>(rows + 16)),
            SQL_SUCCESS);
  // The attribute holds the address and not the number, so `offset` must live until the fetch has
  // read it.
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_OFFSET_PTR, &offset, 0), SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(stmt, sqlText("SELECT n FROM numbers"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  SQLINTEGER value = 0;
  SQLLEN length = 0;
  // Copied and not read through a cast pointer, which would be a misaligned load in the test
  // itself.
  std::memcpy(&value, rows + offset, sizeof value);
  std::memcpy(&length, rows + offset + 16, sizeof length);
  EXPECT_EQ(value, 7);
  EXPECT_EQ(length, SQLLEN{sizeof value});
  EXPECT_THAT(text(), ContainsRegex("iRow=1, iCol=1, .*pcbValue=4"));
}

// A trace of statements alone still shows why a parameter was refused.
TEST_F(Trace, AFailedParameterIsDumpedInATraceOfStatements) {
  ScriptedServer server;
  const Env env;
  const Dbc dbc(env);
  ASSERT_EQ(driverConnect(dbc, server.connectionString()), SQL_SUCCESS);
  start("TraceStmtOnly=1;");
  const Stmt stmt(dbc);
  // Hour 25 is out of range, so the conversion of the parameter fails.
  SQL_TIME_STRUCT time{25, 0, 0};
  ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_TYPE_TIME, SQL_TYPE_TIME, 8, 0, &time,
                             0, nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(SQLExecDirect(stmt, sqlText("INSERT INTO times VALUES (?)"), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "22007");
  // The call's own line is absent, which shows that only statements are traced, and yet the dump
  // of the failed conversion is there.
  EXPECT_THAT(text(), AllOf(Not(HasSubstr("SQLExecDirect(")), HasSubstr(", iPar=1, iRow=1, ")));
}

// The counterpart of the failed conversion: this value converts without error, and the descriptor
// is shown because TraceSqldd asks for it.
TEST_F(Trace, TraceSqlddShowsTheParametersAsTheyAreSent) {
  ScriptedServer server;
  const Env env;
  const Dbc dbc(env);
  ASSERT_EQ(driverConnect(dbc, server.connectionString()), SQL_SUCCESS);
  start("TraceSqldd=1;");
  const Stmt stmt(dbc);
  SQLINTEGER number = 7;
  ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &number, 0,
                             nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(SQLExecDirect(stmt, sqlText("INSERT INTO numbers VALUES (?)"), SQL_NTS), SQL_SUCCESS);
  EXPECT_THAT(text(), HasSubstr("( pInputDD=\"1 entries\n    1: type "));
}

TEST_F(Trace, FunctionListsChooseTheCalls) {
  // 1006 is the function number of SQLFreeHandle. The space after the comma must not hide it from
  // the list.
  start("TraceApiList=4000, 1006;");
  allocateAndFree();
  EXPECT_THAT(text(), AllOf(HasSubstr("SQLFreeHandle("), Not(HasSubstr("SQLAllocHandle("))));

  // The trace appends, so lines of the first half would otherwise remain and spoil the second
  // check.
  fs::remove(file);
  // The exclusion wins over the list before it: with that list in force SQLAllocHandle would not
  // appear.
  start("TraceApiList=1006;TraceApiList!=1006;");
  allocateAndFree();
  EXPECT_THAT(text(), AllOf(HasSubstr("SQLAllocHandle("), Not(HasSubstr("SQLFreeHandle("))));
}

TEST_F(Trace, LinesHeldInMemoryArriveAtAFlushOrAtTheEnd) {
  const std::string buffered = "Trace=1\nTraceMemSize=0\nTraceFileName=" + file.string() + "\n";
  writeIni(buffered + "TraceFlushOnError=1\n");
  {
    const Env env;
    const Dbc dbc(env);
    // Two allocations have been traced by now, but their lines are still in memory.
    EXPECT_EQ(text(), "");
    SQLDisconnect(dbc);
    // The flush comes while the call is failing: its entry has arrived, but the line with its
    // return code is written later and is still held.
    EXPECT_THAT(text(), AllOf(HasSubstr("SQLDisconnect("), Not(HasSubstr("SQL_ERROR"))));
  }
  // The environment is gone, and with it the rest of the lines has been written.
  EXPECT_THAT(text(), HasSubstr("SQL_ERROR"));

  writeIni(buffered + "TraceFlush=1\nTraceFlushOnError=0\n");
  const Env env;
  // Removed while the trace is on, so whatever is read below was written after this, to a file
  // opened anew under the same name.
  fs::remove(file);
  const Dbc dbc(env);
  EXPECT_THAT(text(), HasSubstr("SQLAllocHandle( phOutput=0:1 )"));
}

TEST_F(Trace, SettingsThatGiveNoTraceDoNotFailTheCall) {
  const std::string name = "\nTraceFileName=" + file.string();
  // Each entry leaves the trace without output in another way: a path that can't be created, no
  // file name, two values of Trace that do not switch it on, and two further keywords set beside a
  // valid name.
  for (const std::string& lines : std::vector<std::string>{
           "Trace=1\nTraceFileName=/proc/none/cli.trc", "Trace=1", "Trace=256" + name,
           "Trace=zn8trc" + name, "Trace=1\nTraceLocks=1" + name,
           "Trace=1\nTraceStmtOnly=1" + name}) {
    writeIni(lines + "\n");
    allocateAndFree();
    EXPECT_EQ(text(), "") << lines;
  }
}

TEST_F(Trace, EachThreadHasAFileWhileAnotherSwitchesTheTrace) {
  const std::string perThread =
      "TRACE=1;TRACESTMTONLY=0;TRACEPATHNAME=" + file.parent_path().string();
  // Outlives all the threads below, whose connections belong to it.
  const Env env;
  setTrace(perThread);
  std::thread([&] { const Dbc dbc(env); }).join();
  // One file is of the thread that switched the trace on and one of the thread that made the
  // connection. The empty braces stand for the end iterator.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), {}), 2);

  std::atomic<bool> done = false;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      // Each thread has a connection of its own. It is never opened, so every disconnect fails at
      // once and the loop makes traced calls, with errors, as fast as it can.
      const Dbc dbc(env);
      while (!done) EXPECT_EQ(SQLDisconnect(dbc), SQL_ERROR);
    });
  }
  // Even rounds switch the trace off and odd ones on, so the last round, 11, leaves it on for the
  // fixture to end.
  for (int i = 0; i < 12; ++i) setTrace(i % 2 == 0 ? "TRACE=0" : perThread);
  done = true;
  // The threads use `env` and `done` by reference, so they must end before those leave scope.
  for (std::thread& thread : threads) thread.join();
}

// Each catalog function traces its names under its own labels, and its UTF-16 form under the
// labels of the ODBC 2 form.
TEST_F(Trace, CatalogCallsLabelTheirNamesByTheirForm) {
  const ScriptedServer server;
  const Env env;
  const Dbc dbc(env);
  ASSERT_EQ(driverConnect(dbc, server.connectionString()), SQL_SUCCESS);
  SQLCHAR n[] = "N";
  SQLWCHAR w[] = {u'W', 0};
  struct Case {
    std::function<void(SQLHSTMT)> call;
    std::string labels;  // in the order of the arguments, each before its length's
  };
  const Case cases[] = {
      {[&](SQLHSTMT s) { SQLTables(s, n, 1, n, 1, n, 1, n, 1); },
       "pszCatalogName pszSchemaName pszTableName pszTableType"},
      {[&](SQLHSTMT s) { SQLTablesW(s, w, 1, w, 1, w, 1, w, 1); },
       "szTableQualifier szTableOwner szTableName szTableType"},
      {[&](SQLHSTMT s) { SQLColumnsW(s, w, 1, w, 1, w, 1, w, 1); },
       "szTableQualifier szTableOwner szTableName szColumnName"},
      {[&](SQLHSTMT s) { SQLColumnPrivileges(s, n, 1, n, 1, n, 1, n, 1); },
       "pszCatalogName pszSchemaName pszTableName pszColumnName"},
      {[&](SQLHSTMT s) { SQLPrimaryKeysW(s, w, 1, w, 1, w, 1); },
       "szTableQualifier szTableOwner szTableName"},
      {[&](SQLHSTMT s) { SQLTablePrivileges(s, n, 1, n, 1, n, 1); },
       "pszCatalogName pszSchemaName pszTableName"},
      {[&](SQLHSTMT s) { SQLStatisticsW(s, w, 1, w, 1, w, 1, SQL_INDEX_ALL, SQL_QUICK); },
       "szTableQualifier szTableOwner szTableName"},
      {[&](SQLHSTMT s) { SQLSpecialColumns(s, SQL_BEST_ROWID, n, 1, n, 1, n, 1, 0, 0); },
       "pszCatalogName pszSchemaName pszTableName"},
      {[&](SQLHSTMT s) { SQLProcedures(s, n, 1, n, 1, n, 1); },
       "pszCatalogName pszSchemaName pszProcName"},
      {[&](SQLHSTMT s) { SQLProceduresW(s, w, 1, w, 1, w, 1); },
       "szProcCatalog szProcSchema szProcName"},
      {[&](SQLHSTMT s) { SQLProcedureColumnsW(s, w, 1, w, 1, w, 1, w, 1); },
       "szProcCatalog szProcSchema szProcName szColumnName"},
      {[&](SQLHSTMT s) { SQLExtendedProcedures(s, n, 1, n, 1, n, 1, n, 1); },
       "pszCatalogName pszSchemaName pszProcName pszModuleName"},
      {[&](SQLHSTMT s) { SQLExtendedProceduresW(s, w, 1, w, 1, w, 1, w, 1); },
       "szProcCatalog szProcSchema szProcName szProcModule"},
      {[&](SQLHSTMT s) { SQLExtendedProcedureColumnsW(s, w, 1, w, 1, w, 1, w, 1, w, 1); },
       "szProcCatalog szProcSchema szProcName szColumnName szModuleName"},
      {[&](SQLHSTMT s) { SQLForeignKeys(s, n, 1, n, 1, n, 1, n, 1, n, 1, n, 1); },
       "pszPKCatalogName pszPKSchemaName pszPKTableName pszFKCatalogName pszFKSchemaName "
       "pszFKTableName"},
      {[&](SQLHSTMT s) { SQLForeignKeysW(s, w, 1, w, 1, w, 1, w, 1, w, 1, w, 1); },
       "szPkTableQualifier szPkTableOwner szPkTableName szFkTableQualifier szFkTableOwner "
       "szFkTableName"},
  };
  for (const Case& each : cases) {
    // A fresh file for each case, so that labels of an earlier call can't satisfy a later one.
    fs::remove(file);
    start();
    // The temporary statement is freed at the end of this line, so no cursor of one case stays
    // open for the next.
    each.call(Stmt(dbc));
    setTrace("TRACE=0");
    // Each text and then its length: szName="W", cbName=1 in the UTF-16 form, pszName="N",
    // sNameByteCount=1 in the other.
    std::string expected;
    std::istringstream labels(each.labels);
    for (std::string label; labels >> label;) {
      // The prefix tells the form. "pszTableName" gives the stem TableName and the text
      // pszTableName="N", sTableNameByteCount=1, while "szTableOwner" gives szTableOwner="W",
      // cbTableOwner=1.
      const bool narrow = label.starts_with("psz");
      const std::string stem = label.substr(narrow ? 3 : 2);
      expected += (expected.empty() ? "" : ", ") + label + (narrow ? "=\"N\", s" : "=\"W\", cb") +
                  stem + (narrow ? "ByteCount=1" : "=1");
    }
    // The pairs are searched for as one string, so their order and the absence of anything between
    // them are checked too.
    EXPECT_THAT(text(), HasSubstr(expected)) << each.labels;
  }
}

}  // namespace
}  // namespace zn8::test
