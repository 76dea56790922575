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

TEST_F(StaticCapture, AMatchRunReadsTheFileAndRunsOnWithoutIt) {
  write(validFile);
  Env env;
  {
    Dbc dbc(env);
    for (int run = 0; run < 2; ++run) {  // the second connect of a handle starts afresh
      ASSERT_EQ(driverConnect(dbc, keywords("MATCH")), SQL_SUCCESS) << dbc.message();
      {
        Stmt stmt(dbc);
        EXPECT_EQ(SQLExecDirect(stmt, sqlText("VALUES 1"), SQL_NTS), SQL_SUCCESS) << stmt.message();
      }
      EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);
    }
  }
  EXPECT_THAT(contentOf(path("app.log")), HasSubstr("from package COLL.PKG"));
  EXPECT_THAT(contentOf(path("app.log")), HasSubstr("Statements matched: "));
  EXPECT_THAT(contentOf(path("app.cap")), HasSubstr("STMTTEXT=VALUES 1\n"));  // untouched

  // A damaged file is named with its line, and the connection runs without static mode.
  write("; captured\n[COMMON]\nCREATOR=ME\nCONTOKENCS=0123\n");
  Dbc dbc(env);
  EXPECT_EQ(driverConnect(dbc, keywords("MATCH")), SQL_SUCCESS_WITH_INFO);
  EXPECT_THAT(contentOf(path("app.log")), HasSubstr(path("app.cap") + ", line 4: CONTOKENCS"));
  Stmt stmt(dbc);
  EXPECT_EQ(SQLExecDirect(stmt, sqlText("VALUES 1"), SQL_NTS), SQL_SUCCESS) << stmt.message();
}

}  // namespace
}  // namespace zn8::test
