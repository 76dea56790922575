// The service reports that support engineers read, taken from a live connection.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/app_code_page.h"
#include "support/derby.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

// The diagnostic folder, where the dump log goes, is chosen once per process.
class LogFolder : public testing::Environment {
 public:
  void SetUp() override {
    std::string name = std::filesystem::temp_directory_path() / "reports-log-XXXXXX";
    path = mkdtemp(name.data());
    setenv("ZN8_DIAGPATH", path.c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(path); }
  static inline std::filesystem::path path;
};
[[maybe_unused]] const testing::Environment* const logFolder =
    testing::AddGlobalTestEnvironment(new LogFolder);

class Reports : public testing::Test {
 protected:
  Reports() {
    std::string name = std::filesystem::temp_directory_path() / "reports-XXXXXX";
    directory = mkdtemp(name.data());
  }
  ~Reports() override { std::filesystem::remove_all(directory); }

  void connect(const std::string& extra = "") {
    ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0), SQL_SUCCESS);
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, Derby::shared().connectionString() + extra)))
        << dbc.message();
  }

  static std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The report is large: a failure names the missing piece, not the whole text.
  static testing::AssertionResult contains(const std::string& text, const std::string& piece) {
    if (text.find(piece) != text.npos) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "missing: " << piece;
  }

  static size_t count(const std::string& text, const std::string& what) {
    size_t found = 0;
    for (size_t at = text.find(what); at != text.npos; at = text.find(what, at + 1)) ++found;
    return found;
  }

  static mode_t modeOf(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0);
    return status.st_mode & 0777;
  }

  std::filesystem::path directory;
  // The reports name the application's code page: UTF-8 here.
  const CodePageVariable utf8{"1208"};
  Env env;
  Dbc dbc{env};
};

TEST_F(Reports, ConversionReportListsEveryPairOfTheMatrixInAPrivateFile) {
  const auto path = directory / "conv.html";
  // An older, readable file is replaced by a private one.
  std::ofstream(path) << "old";
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  connect("DumpConvTable=" + path.string() + ";");
  const std::string report = contentsOf(path);
  ASSERT_GT(report.size(), 100'000U);
  EXPECT_EQ(modeOf(path), 0600);
  EXPECT_TRUE(contains(report, "CLI_Conversions Table"));
  EXPECT_FALSE(contains(report, "http"));  // opening it fetches nothing
  EXPECT_TRUE(contains(report,
                       "<td bgcolor=\"#EEEEEE\">Connect Codepage&nbsp;&nbsp;</td>\n"
                       "   <td bgcolor=\"#EEEEEE\">1208&nbsp;&nbsp;</td>"));
  EXPECT_TRUE(contains(report,
                       "<td>Server Supports Unicode Clients&nbsp;&nbsp;</td>\n"
                       "   <td>TRUE&nbsp;&nbsp;</td>"));
  // One table for each server type after the summary, one row for each C type in each.
  EXPECT_EQ(count(report, "<th colspan=\"7\""), 66U);
  EXPECT_EQ(count(report, "CLI_C_"), 66U * 38U);
  EXPECT_TRUE(contains(report, "class=\"btn-fff\">SQLDD_TIMESTAMP_TIMEZONE</th>"));
  // A 4-byte big-endian integer read into a C long is a byte-reversed copy in both directions.
  EXPECT_TRUE(contains(report,
                       "CLI_C_LONG&nbsp;&nbsp;</td>\n"
                       "   <td bgcolor=\"#EEEEEE\">CLIENT_CONV_INT4_X_LONG_BR&nbsp;&nbsp;</td>\n"
                       "   <td bgcolor=\"#EEEEEE\">CLIENT_CONV_INT4_X_LONG_BR&nbsp;&nbsp;</td>\n"
                       "   <td bgcolor=\"#EEEEEE\">SQLDD_INT4_BE&nbsp;&nbsp;</td>\n"
                       "   <td bgcolor=\"#EEEEEE\">4&nbsp;&nbsp;</td>"));
  // A pair that can't be converted names no conversion in either column.
  EXPECT_TRUE(contains(report,
                       "CLI_C_DATALINK&nbsp;&nbsp;</td>\n"
                       "   <td bgcolor=\"#EEEEEE\">CLIENT_CONV_INVALID&nbsp;&nbsp;</td>\n"
                       "   <td bgcolor=\"#EEEEEE\">CLIENT_CONV_INVALID&nbsp;&nbsp;</td>"));
  EXPECT_TRUE(report.ends_with("</table>\n</p>\n"));
}

// A listed SQLCODE, of either sign, writes one record to the dump log in the diagnostic folder.
TEST_F(Reports, AListedSqlcodeWritesAConnectionReportWithoutPasswords) {
  connect("Zn8DumpSQLCodes=99999,20001;ClientApplName=reporter;");
  const auto log = LogFolder::path / "zn8dumpdata";
  std::filesystem::remove(log);
  {
    const Stmt stmt(dbc);
    EXPECT_EQ(SQLExecDirect(stmt, sqlText("VALUES 1"), SQL_NTS), SQL_SUCCESS);
  }
  EXPECT_FALSE(std::filesystem::exists(log));  // no SQLCODE, no report
  {
    const Stmt stmt(dbc);
    EXPECT_EQ(SQLExecDirect(stmt, sqlText("SELECT * FROM NO_SUCH_TABLE"), SQL_NTS), SQL_ERROR);
  }
  const std::string report = contentsOf(log);
  EXPECT_EQ(modeOf(log), 0600);
  EXPECT_TRUE(
      contains(report, "SQLCODE=-20001 SQLSTATE=42X05\n[ Product              :    QZN8/NT64"));
  EXPECT_TRUE(contains(report, "[ Server Type          :    Not Available ]\n"));
  EXPECT_TRUE(contains(report, "\nSQLMessage=SQL-20001  SQLSTATE=42X05"));
  EXPECT_TRUE(contains(report, "\nConnection Status:\nConnection State=2\n"));
  EXPECT_TRUE(contains(report, ",ClientApplName=reporter,"));
  // Keywords in the order given, the last comma taken back.
  EXPECT_TRUE(contains(report, "Configuration parameters:\nUID=app,DATABASE="));
  EXPECT_TRUE(contains(report, ",ZN8DUMPSQLCODES=99999,20001,CLIENTAPPLNAME=reporter\n\n"));
  EXPECT_FALSE(contains(report, "PWD=")) << report;
  EXPECT_FALSE(contains(report, Derby::password)) << report;
  EXPECT_LE(report.size(), 3072U + 40U);
}

}  // namespace
}  // namespace zn8::test
