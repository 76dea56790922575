// Where a connect takes its keywords from, and the completed string that it gives back.
#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using testing::HasSubstr;
using testing::Not;

// A fixture that gives each test a directory of its own for the ini and configuration files, a
// scripted server, and one connection handle that connect() uses again and again. The files are
// written by the tests, so a keyword that none of them, nor the string, gives is simply absent.
class KeywordSources : public testing::Test {
 protected:
  KeywordSources() {
    std::string name = std::filesystem::temp_directory_path() / "keywords-XXXXXX";
    // mkdtemp overwrites the X's in place, so it needs the string's own writable buffer.
    directory = mkdtemp(name.data());
    setenv("ZN8_CLI_INI_PATH", directory.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (directory / "user").c_str(), 1);
    setenv("ZN8_CLI_CFG_PATH", (directory / "zn8kalvent.cfg").c_str(), 1);
  }
  ~KeywordSources() override {
    CLI_iniTerm();
    unsetenv("ZN8_CLI_INI_PATH");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("ZN8_CLI_CFG_PATH");
    std::filesystem::remove_all(directory);
  }

  // The temporary stream closes the file at the end of its statement. Only then is the reader
  // ended, since env is already alive and ini contents are otherwise kept while an environment
  // lives.
  void write(const char* file, const std::string& contents) {
    std::ofstream(directory / file) << contents;
    CLI_iniTerm();
  }

  std::string port() const { return std::to_string(server.port()); }
  // Ends in a semicolon so that tests can append keywords, and is spelled as the completed string
  // spells it, so that they can compare against it.
  std::string address() const { return "DATABASE=d;HOSTNAME=127.0.0.1;PORT=" + port() + ";"; }

  // Disconnects first, so one test can connect many times; on a handle that isn't connected that
  // call fails harmlessly and its result is dropped. The room told to the driver must not exceed
  // the 1024 bytes of the buffer.
  SQLRETURN connect(const std::string& text, SQLSMALLINT room = 1024,
                    SQLUSMALLINT completion = SQL_DRIVER_NOPROMPT) {
    SQLDisconnect(dbc);
    SQLCHAR buffer[1024] = {};
    const SQLRETURN rc = SQLDriverConnect(dbc, nullptr, sqlText(text), SQL_NTS, buffer, room,
                                          &completedLength, completion);
    completed = reinterpret_cast<char*>(buffer);
    return rc;
  }

  std::filesystem::path directory;
  ScriptedServer server;
  Env env;
  // A member only so that the call runs between the making of env and dbc: members are initialised
  // in the order of their declaration, and ODBC wants the version set before a connection is
  // allocated.
  SQLRETURN version = SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
  Dbc dbc{env};
  std::string completed;
  SQLSMALLINT completedLength = -1;
};

TEST_F(KeywordSources, TheStringBeatsTheIniFileWhichBeatsTheConfigurationFile) {
  // Each keyword shows one step of the order: UID is in the string and the section, CLIPkg in the
  // section (5) and COMMON (6), BlockForNRows in COMMON (6) and the configuration file (7), Reopt
  // only in the last.
  write("zn8cli.ini", "[Mine]\nUID=ini\nPWD=p\nCLIPkg=5\n[COMMON]\nCLIPkg=6\nBlockForNRows=6\n");
  write("zn8kalvent.cfg",
        "<configuration><dataSource name='mine' database='d' host='127.0.0.1' port='" + port() +
            "'><parameter name='BlockForNRows' value='7'/><parameter name='Reopt' value='3'/>"
            "</dataSource></configuration>");

  ASSERT_EQ(connect("dsn=\"mine\";UID=string"), SQL_SUCCESS) << dbc.message();
  EXPECT_EQ(completed, "DSN=\"MINE\";UID=string;PWD=p;CLIPKG=5;BLOCKFORNROWS=6;REOPT=3;");
  // The completed string must be good input too: it still names the data source, which supplies
  // the address again.
  EXPECT_EQ(connect(completed), SQL_SUCCESS) << dbc.message();
}

// The name's other letters stay as they are, as the section's header has them.
TEST_F(KeywordSources, ADataSourceNamedBeyondAsciiFindsItsSection) {
  write("zn8cli.ini",
        "[caf\u00e9]\nDatabase=d\nHostname=127.0.0.1\nPort=" + port() + "\nCLIPkg=5\n");
  ASSERT_EQ(connect("DSN=caf\u00e9"), SQL_SUCCESS) << dbc.message();
  EXPECT_THAT(completed, testing::StartsWith("DSN=CAF\u00e9;"));
  EXPECT_THAT(completed, HasSubstr(";CLIPKG=5;"));
}

TEST_F(KeywordSources, TheArgumentsOfSQLConnectAreNeverReadAsKeywords) {
  write("zn8cli.ini", "[MINE]\nDatabase=d\nHostname=127.0.0.1\nPort=" + port() + "\n");
  // Pasted into a connection string, this would cut the password to "p" and send the connect to
  // port 1. The server accepts only the whole text, so success shows that it was never parsed.
  const std::string password = "p;Port=1";
  server.acceptOnly("u", password);
  EXPECT_EQ(
      SQLConnect(dbc, sqlText("mine"), SQL_NTS, sqlText("u"), SQL_NTS, sqlText(password), SQL_NTS),
      SQL_SUCCESS)
      << dbc.message();
}

TEST_F(KeywordSources, TheCompletedStringHoldsWhatTookEffect) {
  // Of two UIDs the first counts, and neither the word without a value nor the unknown FOO reaches
  // the completed string. UID and PWD come first there, though they were given last.
  ASSERT_EQ(connect(address() + "junk;PWD=p;UID=u;UID=v;FOO=1"), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(dbc.sqlstate(), "01S00");
  EXPECT_EQ(completed, "UID=u;PWD=p;" + address());

  const size_t whole = completed.size();
  // Ten bytes hold nine characters and the terminator, hence "UID=u;PWD", while the length still
  // tells the size of the whole string.
  ASSERT_EQ(connect(address() + "UID=u;PWD=p", 10), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(dbc.sqlstate(), "01004");
  EXPECT_EQ(completed, "UID=u;PWD");
  EXPECT_EQ(completedLength, whole);

  // The new password is shown as PWD, so that the string would connect again after the change.
  ASSERT_EQ(connect(address() + "UID=u;PWD=old;NewPWD=new"), SQL_SUCCESS) << dbc.message();
  EXPECT_EQ(completed, "UID=u;PWD=new;" + address());

  ASSERT_EQ(connect(address() + "UID=u;PWD=p;Patch2=13"), SQL_SUCCESS);
  EXPECT_EQ(completedLength, 0);
}

// The server receives the password without its braces, and the completed string braces it again.
TEST_F(KeywordSources, ABracedPasswordArrivesWholeAndIsCompletedBraced) {
  // In the first row the outer braces go and "}}" becomes "}", giving a;b}c. In the second the
  // blank before the brace is skipped, and the value left, {x, starts with a brace itself.
  const struct {
    const char *given, *password, *completed;
  } cases[] = {
      {"{a;b}}c}", "a;b}c", "{a;b}}c}"},
      {" {{x} ", "{x", "{{x}"},
      // Only a value that holds a semicolon or starts with a brace needs braces to read back.
      {"{}}}", "}", "}"},
  };
  for (const auto& [given, password, shown] : cases) {
    SCOPED_TRACE(given);
    server.acceptOnly("u", password);
    ASSERT_EQ(connect(address() + "UID=u;PWD=" + given), SQL_SUCCESS) << dbc.message();
    EXPECT_EQ(completed, "UID=u;PWD=" + std::string(shown) + ";" + address());
    EXPECT_EQ(connect(completed), SQL_SUCCESS) << dbc.message();
  }
}

TEST_F(KeywordSources, ABadValueIsNamedAndLeavesTheHandleUsable) {
  const struct {
    const char* keywords;
    SQLRETURN rc;
    const char* sqlstate;
    const char* named;
  } cases[] = {
      {"RetryOnMerge=7", SQL_ERROR, "08001", "RetryOnMERGE"},
      {"Security=TLS", SQL_ERROR, "08001", "Security"},
      {"SSLServerCertificate=/no/such/file", SQL_ERROR, "HY507", "SSLServerCertificate"},
      {"captureMode=ON", SQL_ERROR, "HY000", "CLI0215"},
      {"Interrupt=9", SQL_SUCCESS_WITH_INFO, "01S00", "Interrupt"},
      {"Fet_buf_size=100K", SQL_SUCCESS_WITH_INFO, "01S02", "Fet_buf_size"},
      {"UseOldStpCall=1", SQL_SUCCESS_WITH_INFO, "01S02", "UseOldStpCall"},
      // An instance is attached to by a local library, never over the network.
      {"Attach=TRUE", SQL_ERROR, "HYC00", "Attach"},
  };
  for (const auto& [keywords, rc, sqlstate, named] : cases) {
    SCOPED_TRACE(keywords);
    EXPECT_EQ(connect(server.connectionString() + keywords), rc);
    EXPECT_EQ(dbc.sqlstate(), sqlstate);
    EXPECT_THAT(dbc.message(), HasSubstr(named));
    EXPECT_THAT(dbc.message(), Not(HasSubstr("secret")));
    // The same handle must connect plainly after each row, whether that row failed or connected
    // with a warning.
    EXPECT_EQ(connect(server.connectionString()), SQL_SUCCESS) << dbc.message();
  }
}

TEST_F(KeywordSources, RefusedCredentialsFailOnceEvenWithPromptingOrSaveFile) {
  server.acceptOnly("u", "right");
  EXPECT_EQ(connect(address() + "UID=u;PWD=wrong;SaveFile=f", 1024, SQL_DRIVER_PROMPT), SQL_ERROR);
  EXPECT_EQ(dbc.nativeError(), -30082);
  EXPECT_THAT(completed, HasSubstr("UID=u;"));
  // One accepted connection shows that the refused password wasn't tried a second time.
  EXPECT_EQ(server.connectionsAccepted(), 1u);
  EXPECT_EQ(connect(address() + "UID=u;PWD=right", 1024, SQL_DRIVER_COMPLETE), SQL_SUCCESS);
}

// A report that can't be written is skipped, as a file that can't be opened is.
TEST_F(KeywordSources, ADumpOfTheConversionTableNeverFailsTheConnect) {
  EXPECT_EQ(
      connect(server.connectionString() + "DumpConvTable=" + (directory / "conv.html").string()),
      SQL_SUCCESS)
      << dbc.message();
}

// The query trap lives in a local library that this driver has no counterpart of: the setting
// fails only itself, and says so.
TEST_F(KeywordSources, TheQueryTrapIsNamedAsNotHonouredAndFailsNothingElse) {
  // Before the connect the attribute is only stored, so setting it succeeds and the warning comes
  // from the connect.
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_QUERY_VARGOLD, SQLPOINTER(1), 0), SQL_SUCCESS);
  EXPECT_EQ(connect(server.connectionString()), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(dbc.sqlstate(), "01S00");
  EXPECT_THAT(dbc.message(), HasSubstr("SQL_ATTR_QUERY_VARGOLD"));
  SQLINTEGER value = 0;
  EXPECT_EQ(SQLGetConnectAttr(dbc, SQL_ATTR_QUERY_VARGOLD, &value, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(value, 1);

  // On an open connection the refusal is immediate: the earlier value, 1, stays, and the
  // connection stays alive.
  EXPECT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_QUERY_VARGOLD, SQLPOINTER(3), 0), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "HYC00");
  EXPECT_THAT(dbc.message(), HasSubstr("SQL_ATTR_QUERY_VARGOLD"));
  EXPECT_EQ(SQLGetConnectAttr(dbc, SQL_ATTR_QUERY_VARGOLD, &value, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &value, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(value, SQL_CD_FALSE);
}

// A server that takes the connection and then says nothing.
TEST_F(KeywordSources, TheReceiveTimeoutAppliesWhileConnecting) {
  // EXCSAT opens the DRDA handshake, so the silence falls inside the connect, before any statement
  // could run.
  server.breakNext(drda::EXCSAT, Fault::Silence);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(connect(server.connectionString() + "ReceiveTimeout=1"), SQL_ERROR);
  // Far above the one second asked for, so that a slow machine passes but a wait without end
  // doesn't.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(dbc.sqlstate(), "08001") << dbc.message();
}

}  // namespace
}  // namespace zn8::test
