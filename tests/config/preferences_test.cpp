// A user's data-source sections kept in an LDAP directory of the tests' own, through the exported
// ini functions.
#include <gmock/gmock.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/app_code_page.h"
#include "support/directory.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

constexpr const char* ini = "zn8cli.ini";
constexpr int32_t unreachable = int32_t(0x8D0F0001);
constexpr int32_t refused = int32_t(0x8D0F0002);
constexpr int32_t tooLong = int32_t(0x8D0F0003);

class Preferences : public testing::Test {
 protected:
  Preferences() {
    fs::create_directories(home);
    pointAt(home);
    CLI_iniTerm();
  }
  ~Preferences() override {
    for (const char* variable : variables) setenv(variable, "/nonexistent", 1);
    CLI_iniTerm();
    fs::remove_all(home);
  }
  void SetUp() override {
    if (!directory.running()) GTEST_SKIP() << directory.whyNot();
  }

  static void pointAt(const fs::path& folder) {
    for (const char* variable : variables) setenv(variable, folder.c_str(), 1);
  }
  // The system's [COMMON], which names the directory and how the driver binds to it.
  std::string common(const std::string& base = Directory::base, bool bound = true) const {
    std::string text = "[COMMON]\nLDAPURL=" + directory.url() + "\nLDAPBASE=" + base + "\n";
    if (bound)
      text += "LDAPBINDDN=" + std::string(Directory::admin) +
              "\nLDAPPASSWORD=" + Directory::password + "\n";
    return text;
  }
  static void put(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  static std::string contents(const fs::path& path) {
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), {}};
  }
  static int32_t write(const char* section, const char* keyword, const char* value) {
    return CLI_iniWriteStrNew(ini, section, keyword, value, nullptr, 1);
  }
  static std::string read(const char* section, const char* keyword, int16_t scope) {
    char value[2048];
    CLI_iniReadStrNew(ini, section, keyword, value, sizeof value, "none", nullptr, &scope, nullptr);
    return value;
  }

  // The user's file that a write of Protocol makes in a process of its own, whose system file
  // holds only `settings`.
  std::string writtenElsewhere(const std::string& settings) const {
    const fs::path elsewhere = home / "elsewhere";
    fs::remove_all(elsewhere);
    put(elsewhere / ini, settings);
    const pid_t child = fork();
    if (child == 0) {
      pointAt(elsewhere);
      CLI_iniTerm();
      _exit(write("shop", "Protocol", "TCPIP") == 0 ? 0 : 1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return contents(elsewhere / "zn8cli" / ini);
  }

  static constexpr const char* variables[] = {"ZN8_CLI_INI_PATH", "ZN8_CLI_CFG_PATH",
                                              "XDG_CONFIG_HOME"};
  const fs::path home =
      fs::temp_directory_path() / ("zn8cli-preferences-" + std::to_string(getpid()));
  const fs::path systemIni = home / ini;
  const fs::path userIni = home / "zn8cli" / ini;
  Directory directory;
};

TEST_F(Preferences, AUsersSectionIsKeptInTheDirectoryAndComesBackInAnotherProcess) {
  put(systemIni, common() + "[shop]\nDatabase=SAMPLE\nHostname=db.example.com\nPort=1\n");
  // The first write takes the system's section along, with the change; later ones add to it.
  ASSERT_EQ(write("shop", "Port", " 50000 "), 0);
  ASSERT_EQ(write("shop", "UID", "alice"), 0);
  EXPECT_EQ(read("shop", "Port", 1), "50000");
  EXPECT_EQ(read("shop", "Database", 1), "SAMPLE");
  EXPECT_EQ(read("shop", "Port", 2), "1");

  // A process on another machine, as it were: neither of its files holds the section, and its
  // first write brings the whole of it from the directory; another user's brings nothing.
  EXPECT_EQ(writtenElsewhere(common()),
            "\r\n[shop]\r\nDatabase=SAMPLE\r\nHostname=db.example.com\r\nPort=50000\r\n"
            "UID=alice\r\nProtocol=TCPIP\r\n");
  EXPECT_EQ(writtenElsewhere(common() + "LDAPUSER=bob\n"), "\r\n[shop]\r\nProtocol=TCPIP\r\n");
  EXPECT_EQ(contents(systemIni),
            common() + "[shop]\nDatabase=SAMPLE\nHostname=db.example.com\nPort=1\n");
}

TEST_F(Preferences, AWriteMakesTheUsersSectionWhatTheDirectoryHolds) {
  put(systemIni, common() + "[shop]\nDatabase=SAMPLE\n");
  ASSERT_EQ(write("shop", "UID", "alice"), 0);
  // Another program changes the user's copy: a value, a keyword of its own, another section.
  put(userIni, "[other]\nkept=1\n[shop]\nUID=mallory\nExtra=1\n");
  CLI_iniTerm();
  ASSERT_EQ(write("shop", "CurrentSchema", "APP"), 0);
  EXPECT_EQ(
      contents(userIni),
      "[other]\r\nkept=1\r\n\r\n[shop]\r\nDatabase=SAMPLE\r\nUID=alice\r\nCurrentSchema=APP\r\n");

  // A blank value removes the keyword from the directory too: the next process doesn't see it.
  ASSERT_EQ(write("shop", "UID", " "), 0);
  EXPECT_EQ(read("shop", "UID", 1), "none");
  fs::remove(userIni);
  put(systemIni, common());
  CLI_iniTerm();
  ASSERT_EQ(write("shop", "Port", "50000"), 0);
  EXPECT_EQ(contents(userIni),
            "\r\n[shop]\r\nDatabase=SAMPLE\r\nCurrentSchema=APP\r\nPort=50000\r\n");

  // With its last keyword the data source's entry goes: nothing of it comes back.
  for (const char* keyword : {"Database", "CurrentSchema", "Port"})
    ASSERT_EQ(write("shop", keyword, nullptr), 0) << keyword;
  EXPECT_EQ(contents(userIni), "\r\n");
  ASSERT_EQ(write("shop", "Port", "50001"), 0);
  EXPECT_EQ(contents(userIni), "\r\n[shop]\r\nPort=50001\r\n");
}

// The directory keeps UTF-8; each application's file has the text in its own page.
TEST_F(Preferences, AnApplicationOfIso88591StoresItsTextAsUtf8) {
  put(systemIni, common() + "[Caf\xE9]\nDatabase=SAMPLE\n");
  {
    const AsApplicationOf application(latin1);
    if (!application.active()) GTEST_SKIP() << "no ISO-8859-1 locale here";
    ASSERT_EQ(write("Caf\xE9", "UID", "M\xFCller"), 0);
    EXPECT_EQ(contents(userIni), "\r\n[Caf\xE9]\r\nDatabase=SAMPLE\r\nUID=M\xFCller\r\n");
  }
  // Another machine, whose application is of UTF-8.
  fs::remove(userIni);
  put(systemIni, common());
  CLI_iniTerm();
  ASSERT_EQ(write("Caf\xC3\xA9", "Port", "50000"), 0);
  EXPECT_EQ(contents(userIni),
            "\r\n[Caf\xC3\xA9]\r\nDatabase=SAMPLE\r\nUID=M\xC3\xBCller\r\nPort=50000\r\n");
}

// The user's file gets the change as though there were no directory. A write that took the
// system's section along reports the directory's failure; a write of one keyword, the file's.
TEST_F(Preferences, WhereTheDirectoryFailsTheUsersFileIsWrittenAsWithoutItAndTheLogSaysWhy) {
  const std::string longValue(1100, 'x');
  struct Case {
    const char* what;
    std::string settings;
    std::string value;
    int32_t firstWrite;
    const char* reason;
  };
  const Case cases[] = {
      {"anonymous", common(Directory::base, false), "50000", refused,
       "modifications require authentication"},
      {"no base", common("ou=missing,o=zn8"), "50000", refused, "has no ou=missing,o=zn8"},
      {"too long", common(), longValue, tooLong, "1105 bytes long"},
      {"stopped", common(), "50000", unreachable, "Can't contact LDAP server"},
  };
  const fs::path log = home / "log";
  fs::create_directories(log);
  const Env settings;
  char before[512] = {};
  ASSERT_EQ(SQLGetEnvAttr(settings, SQL_ATTR_DIAGPATH, before, sizeof before, nullptr),
            SQL_SUCCESS);
  ASSERT_EQ(SQLSetEnvAttr(settings, SQL_ATTR_DIAGPATH, sqlText(log.string()), SQL_NTS),
            SQL_SUCCESS);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    put(systemIni, test.settings + "[shop]\nDatabase=SAMPLE\nPort=1\n");
    fs::remove(userIni);
    fs::remove(log / "zn8diag.log");
    CLI_iniTerm();
    if (test.firstWrite == unreachable) directory.stop();

    EXPECT_EQ(write("shop", "Port", test.value.c_str()), test.firstWrite);
    EXPECT_EQ(write("shop", "UID", test.value.c_str()), 0);
    EXPECT_EQ(contents(userIni), "\r\n[shop]\r\nUID=" + test.value +
                                     "\r\nDatabase=SAMPLE\r\nPort=" + test.value + "\r\n\r\n");
    const std::string logged = contents(log / "zn8diag.log");
    EXPECT_THAT(logged, HasSubstr("The preference \"DSN - shop\" could not be stored"));
    EXPECT_THAT(logged, HasSubstr(test.reason));
  }
  ASSERT_EQ(SQLSetEnvAttr(settings, SQL_ATTR_DIAGPATH, before, SQL_NTS), SQL_SUCCESS);
}

}  // namespace
}  // namespace zn8::test
