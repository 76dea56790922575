// Every keyword of the table, given once on its own to a connect.
#include <gmock/gmock.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "config/effects.h"
#include "config/keyword.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

namespace fs = std::filesystem;

// A value that the keyword takes; "1" suits most.
std::string sampleValue(std::string_view keyword) {
  static const std::map<std::string_view, std::string> values = {
      {"MODE", "SHARE"},
      {"PROTOCOL", "TCPIP"},
      {"AUTHENTICATION", "SERVER"},
      {"SECURITY", ""},
      {"TXNISOLATION", "2"},
      {"TRUSTED_CONNECTION", "NO"},
      {"ZN8EXPLAIN", "0"},
      {"ZN8DEGREE", "ANY"},
      {"STATICMODE", "DISABLED"},
      {"CLIENTENCALG", "AES"},
      {"EXECUTIONMODE", "DYNAMIC"},
      {"CAPTUREMODE", "OFF"},
      {"SQLCODEMAP", "MAP"},
      {"ZN8DUMPSQLCODES", "-911"},
      {"CONNECTTYPE", "1"},
      {"SYNCPOINT", "1"},
      {"SESSIONTIMEZONE", "+01:00"},
      {"CLIENTTIMEZONE", "+01:00"},
      {"NAMING", "SQL"},
      {"CURRENTSCHEMA", "S"},
      {"CURRENTFUNCTIONPATH", "P"},
      {"SCHEMALIST", "'A'"},
      {"OWNERLIST", "'A'"},
      {"STMTCONCENTRATOR", "OFF"},
      {"DECIMALFLOATROUNDINGMODE", "0"},
      {"LIBRARYLIST", "L"},
      {"BRIXELXML", "capture.xml"},
      {"DUMPCONVTABLE", "conv.html"},
  };
  const auto found = values.find(keyword);
  return found != values.end() ? found->second : "1";
}

// A keyword that names a file names one in the test's own directory.
std::string valueIn(const fs::path& directory, std::string_view keyword) {
  const std::string value = sampleValue(keyword);
  return keyword == "BRIXELXML" || keyword == "DUMPCONVTABLE" ? (directory / value).string()
                                                              : value;
}

// Each of these ends the connect by design, and the message names the setting that did it.
const std::map<std::string_view, std::string_view> failsByDesign = {
    {"SSL_CLIENT_KEYSTOREDB", "SSLClientKeystoreDb"},  // a client certificate needs SSL
    {"SSLCLIENTKEYSTOREDB", "SSLClientKeystoreDb"},
    {"SSLCLIENTLABEL", "SSLClientLabel"},              // needs certificate authentication
    {"SSLSERVERCERTIFICATE", "SSLServerCertificate"},  // "1" names no file
};

// These say where and as whom to connect, which every connect of this test already gives.
const std::set<std::string_view> givenByEveryConnect = {
    "DSN",         "UID",      "PWD",    "NEWPWD",  "HOSTNAME", "PORT",
    "SERVICENAME", "DATABASE", "DBNAME", "DBALIAS", "DRIVER"};

// Features that the driver doesn't have, whose values are still checked; the trace names them.
const std::set<std::string_view> takenWithoutEffect = {"SQLCODEMAP", "BIDI"};

std::string contentsOf(const fs::path& path) {
  std::ostringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

class EveryKeyword : public testing::Test {
 protected:
  EveryKeyword() {
    fs::create_directories(directory);
    setenv("ZN8_CLI_INI_PATH", directory.c_str(), 1);
  }
  ~EveryKeyword() override {
    setTrace("TRACE=0");
    unsetenv("ZN8_CLI_INI_PATH");
    fs::remove_all(directory);
  }
  static void setTrace(const std::string& keywords) {
    SQLSetEnvAttr(SQL_NULL_HENV, SQL_ATTR_TRACE, sqlText(keywords), SQL_NTS);
  }

  const fs::path directory = fs::temp_directory_path() / ("zn8every" + std::to_string(getpid()));
  const fs::path trace = directory / "cli.trc";
  ScriptedServer server;
};

// The keyword is read by its effect, or taken with a trace line that names it, never both; none
// fails the connect unless failing is what it does.
TEST_F(EveryKeyword, IsReadOrTracedAndFailsOnlyByDesign) {
  for (const KeywordRow& row : cliKeywordTable()) {
    const std::string_view keyword = row.keyword();
    if (givenByEveryConnect.contains(keyword)) continue;
    SCOPED_TRACE(std::string(keyword));
    fs::remove(trace);
    setTrace("trace=1;TracePidTid=0;TraceTimeStamp=0;TraceFileName=" + trace.string());
    SQLRETURN rc = SQL_ERROR;
    std::string message;
    {
      Env env;
      Dbc dbc(env);
      const std::string given(row.displayName);
      rc = driverConnect(
          dbc, server.connectionString() + given + "=" + valueIn(directory, keyword) + ";");
      message = dbc.message();
    }
    setTrace("TRACE=0");
    if (const auto named = failsByDesign.find(keyword); named != failsByDesign.end()) {
      EXPECT_EQ(rc, SQL_ERROR);
      EXPECT_THAT(message, testing::HasSubstr(std::string(named->second)));
      continue;
    }
    EXPECT_TRUE(SQL_SUCCEEDED(rc)) << message;
    const bool withoutEffect = row.effect == &effects::ignored ||
                               row.effect == &effects::noEffect ||
                               takenWithoutEffect.contains(keyword);
    const auto traced =
        testing::HasSubstr("without effect=\"" + std::string(row.displayName) + "\"");
    if (row.traits.has(KeywordTrait::ServerEnvironment)) {
      // The client reads some, but none reaches the server.
      EXPECT_THAT(contentsOf(trace),
                  testing::HasSubstr("not passed on=\"" + std::string(keyword) + "=1;\""));
    } else if (withoutEffect) {
      EXPECT_THAT(contentsOf(trace), traced);
    } else {
      EXPECT_THAT(contentsOf(trace), testing::Not(traced)) << "it has an effect";
    }
  }
}

}  // namespace
}  // namespace zn8::test
