// The ini files through their exported functions, and the configuration file through a connect.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "support/odbc.h"
#include "support/paths.h"
#include "support/scripted_server.h"

namespace {
// Reads of a descriptor that no open gave, which is what a file that couldn't be opened and was
// read all the same comes to.
std::atomic<int> readsOfNoFile{0};
}  // namespace

// The program's own read, which the library's calls reach before the C library's.
extern "C" ssize_t read(int descriptor, void* buffer, size_t count) {
  using Read = ssize_t (*)(int, void*, size_t);
  // RTLD_NEXT finds the definition after this one, the C library's; a plain call to read here
  // would recurse. The lookup is done once, at the first call.
  static const auto next = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
  // Only counted: the call still goes on, so the caller gets the error that it would have had
  // anyway.
  if (descriptor < 0) ++readsOfNoFile;
  return next(descriptor, buffer, count);
}

namespace zn8::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

// A bare name, which the library looks for in the directory of ZN8_CLI_INI_PATH and the tests
// write under home.
constexpr const char* ini = "zn8cli.ini";

// Points the system's ini file, the user's and the configuration file into one temporary
// directory. Unlike a test's connect, most checks call the exported ini functions directly.
class Files : public testing::Test {
 protected:
  Files() {
    fs::create_directories(home);
    for (const char* variable : variables) setenv(variable, home.c_str(), 1);
    CLI_iniTerm();
  }
  ~Files() override {
    // Set to a place that doesn't exist rather than unset, so that later reads in this process
    // don't fall back to the defaults.
    for (const char* variable : variables) setenv(variable, "/nonexistent", 1);
    CLI_iniTerm();
    fs::remove_all(home);
  }

  // Doesn't end the reader: several tests depend on a file changing behind the library's back.
  void put(const fs::path& name, const std::string& text) {
    fs::create_directories((home / name).parent_path());
    std::ofstream(home / name) << text;
  }
  std::string contents(const fs::path& name) {
    std::ifstream file(home / name);
    return {std::istreambuf_iterator<char>(file), {}};
  }
  // Gives "none" for a keyword that is absent or blank. Scope 0 reads as usual, 1 the user's file
  // and 2 the system's.
  static std::string read(const char* section, const char* keyword, int16_t scope = 0) {
    char value[64];
    CLI_iniReadStrNew(ini, section, keyword, value, sizeof value, "none", nullptr, &scope, nullptr);
    return value;
  }

  static constexpr const char* variables[] = {"ZN8_CLI_INI_PATH", "ZN8_CLI_CFG_PATH",
                                              "XDG_CONFIG_HOME"};
  // The long name shows that messages carry a path whole, and the process id keeps parallel runs
  // apart.
  const fs::path home = fs::temp_directory_path() /
                        ("zn8cli-a-directory-whose-path-is-longer-than-the-tokens-of-an-sqlca-" +
                         std::to_string(getpid()));
  const fs::path userIni = "zn8cli/zn8cli.ini";
};

TEST_F(Files, ValuesAreReadAsTheFormatSays) {
  // Blanks and one pair of quotes around a value go, and a lone opening quote goes while a lone
  // closing one stays. An indented header is no header, so "still" remains in Common. Of two
  // sections with one name only the first counts, and the last line needs no line end.
  put(ini,
      "[Common]\r\n\tTrace = zn8trc  \r\nquoted=\"a b\"\nopened=\"a\nclosed=a\"\nblank= \n"
      ";hidden=1\n [indented]\nstill=common\n[noted] ; x\nk=1\n[common]\nlate=1\n[end]\nlast=1");
  for (auto [section, keyword, value] : {std::tuple("COMMON", "TRACE", "zn8trc"),
                                         {"common", "quoted", "a b"},
                                         {"common", "opened", "a"},
                                         {"common", "closed", "a\""},
                                         {"common", "blank", "none"},
                                         {"common", "hidden", "none"},
                                         {"common", "still", "common"},
                                         {"noted", "k", "none"},
                                         {"common", "late", "none"},
                                         {"end", "last", "1"}})
    EXPECT_EQ(read(section, keyword), value) << keyword;
  // The word zn8trc reads as the number 2; a 7 would mean that the default was taken.
  EXPECT_EQ(CLI_iniReadLong(ini, "common", "Trace", 7, nullptr, nullptr, nullptr), 2);
  EXPECT_EQ(CLI_iniReadLong(ini, "common", "absent", 7, nullptr, nullptr, nullptr), 7);
}

TEST_F(Files, AListEndsInsideItsBuffer) {
  put(ini, "[alpha]\none=1\ntwo=2\n[broken\n[gamma] x\n");
  const auto list = [](const char* section, size_t size, int32_t length) {
    // One byte more than the library is told of, so the '#' at the end shows that nothing was
    // written past the size.
    std::string buffer(size + 1, '#');
    EXPECT_EQ(CLI_iniReadStr(ini, section, nullptr, buffer.data(), int32_t(size), "", nullptr),
              length);
    return buffer;
  };
  // The whole list takes 13 bytes: two names of five letters, a null after each and one that ends
  // the list. The unclosed [broken isn't listed.
  EXPECT_EQ(list(nullptr, 13, 13), "alpha\0gamma\0\0#"s);
  // Section names are cut in mid-name and the full 13 is still returned. Keyword names, below, are
  // dropped whole, and the length tells what was written without the final null: 8 for both, 4
  // when only "one" fits.
  EXPECT_EQ(list(nullptr, 9, 13), "alpha\0g\0\0#"s);
  EXPECT_EQ(list(nullptr, 0, 13), "#");
  EXPECT_EQ(list("alpha", 9, 8), "one\0two\0\0#"s);
  EXPECT_EQ(list("alpha", 8, 4), "one\0\0####"s);
}

TEST_F(Files, AWriteKeepsEverythingElse) {
  put(ini, "[a]\nx=1\n");
  // Has the library read the file before another program changes it: the writes below must start
  // from the new text, or the line "y" would be lost.
  EXPECT_EQ(read("a", "x"), "1");
  put(ini, "[a]\nx=1\ny=by another program\n[b]\n; note\nonly=1\n");
  fs::permissions(home / ini, fs::perms(0640));

  // A blank value removes the keyword, and section b, left with only a note, goes with it.
  EXPECT_EQ(CLI_iniWriteStr(ini, "B", "ONLY", " ", nullptr), 0);
  EXPECT_EQ(CLI_iniWriteStr(ini, "A", "X", " 2 ", nullptr), 0);
  EXPECT_EQ(CLI_iniWriteStr(ini, "a", "first", "3", nullptr), 0);
  EXPECT_EQ(CLI_iniWriteStr(ini, "New", "k", "v", nullptr), 0);
  // A line break in a value would start a section of its own, so the write is refused; the next
  // one fails because its path is a directory.
  EXPECT_EQ(CLI_iniWriteStr(ini, "a", "k", "v\n[COMMON]", nullptr), -1);
  EXPECT_EQ(CLI_iniWriteStr(home.c_str(), "a", "k", "v", nullptr), -1);
  // A changed line takes the caller's spelling (X) while the header keeps its own, a new keyword
  // goes to the top of its section, and every line now ends in CR LF.
  EXPECT_EQ(contents(ini), "[a]\r\nfirst=3\r\nX=2\r\ny=by another program\r\n\r\n[New]\r\nk=v\r\n");
  EXPECT_EQ(fs::status(home / ini).permissions(), fs::perms(0640));
}

TEST_F(Files, TheUsersSectionStartsAsAWholeCopyAndHidesTheSystems) {
  std::string system = "[big]\n";
  for (int i = 0; i < 100; ++i) system += "key" + std::to_string(i) + "=system\n";
  put(ini, system);
  // The first write to the user's file copies all hundred keywords, which key99 in scope 1 proves.
  // Removing key1 there makes it absent although the system's file still has it, as the user's
  // section hides the system's.
  ASSERT_EQ(CLI_iniWriteStrNew(ini, "big", "key0", "mine", nullptr, 1), 0);
  ASSERT_EQ(CLI_iniWriteStrNew(ini, "big", "key1", nullptr, nullptr, 1), 0);
  EXPECT_EQ(read("big", "key0"), "mine");
  EXPECT_EQ(read("big", "key1"), "none");
  EXPECT_EQ(read("big", "key99", 1), "system");
  EXPECT_EQ(read("big", "key0", 2), "system");
  EXPECT_EQ(contents(ini), system);
}

TEST_F(Files, AConnectMergesBothIniFilesWhateverElseWasRead) {
  ScriptedServer server;
  put(ini,
      "[COMMON]\nUID=common\nPWD=secret\n[shop]\nUID=system\nDatabase=SAMPLE\n"
      "Hostname=127.0.0.1\nProtocol=TCPIP\nPort=" +
          std::to_string(server.port()));
  // A connect merges keyword by keyword instead: UID comes from here, the address from the
  // system's section and PWD from COMMON.
  put(userIni, "[SHOP]\nUID=mine\n");
  put("other.ini", "[shop]\nUID=intruder\n");
  Env env;
  Dbc dbc(env);
  // Reading another file with the same section just before must not let its UID into the connect.
  CLI_iniReadLong((home / "other.ini").c_str(), "shop", "UID", 0, nullptr, nullptr, nullptr);
  server.acceptOnly("mine", "secret");
  EXPECT_EQ(driverConnect(dbc, "DSN=shop"), SQL_SUCCESS) << dbc.message();
}

// What the ini files say, and where they lie, is read with an environment and kept until the last
// environment has been freed, as a driver manager frees it after each connection.
TEST_F(Files, ChangedIniFilesAndPlacesCountOnceTheLastEnvironmentIsFreed) {
  ScriptedServer server;
  const auto dataSource = [&](const std::string& user) {
    return "[shop]\nUID=" + user + "\nPWD=secret\nDatabase=SAMPLE\nHostname=127.0.0.1\n" +
           "Protocol=TCPIP\nPort=" + std::to_string(server.port()) + "\n";
  };
  // The server accepts only this user, so a successful connect tells which file was read.
  const auto expectConnectAs = [&](const Env& env, const std::string& user) {
    server.acceptOnly(user, "secret");
    Dbc dbc(env);
    EXPECT_EQ(driverConnect(dbc, "DSN=shop"), SQL_SUCCESS) << user << ": " << dbc.message();
    SQLDisconnect(dbc);
  };
  const fs::path moved = home / "moved";
  put(ini, dataSource("first"));
  put(moved / ini, dataSource("moved"));
  {
    // While this environment lives, neither the new text nor the new directory counts. Freeing it
    // at the end of the block lets the next one read "moved", and the last one read "other" from
    // home.
    Env env;
    expectConnectAs(env, "first");
    put(ini, dataSource("other"));  // of the same size, written at once
    setenv("ZN8_CLI_INI_PATH", moved.c_str(), 1);
    expectConnectAs(env, "first");
  }
  {
    Env env;
    expectConnectAs(env, "moved");
    setenv("ZN8_CLI_INI_PATH", home.c_str(), 1);
  }
  Env env;
  expectConnectAs(env, "other");
}

// Neither ini file, nor the configuration file, is there: each reads as empty, and none is read.
TEST_F(Files, FilesThatAreNotThereAreNotRead) {
  ScriptedServer server;
  setenv("ZN8_CLI_CFG_PATH", (home / "absent.cfg").c_str(), 1);
  // Reset before the environment is made, since that is when the ini files are read.
  readsOfNoFile = 0;
  {
    Env env;
    Dbc dbc(env);
    EXPECT_EQ(driverConnect(dbc, server.connectionString()), SQL_SUCCESS) << dbc.message();
    EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);
  }
  EXPECT_EQ(readsOfNoFile, 0);
}

TEST_F(Files, ADataSourceInheritsFromItsDatabaseAndTheGlobalSection) {
  ScriptedServer server;
  const std::string address = "host='127.0.0.1' port='" + std::to_string(server.port()) + "'";
  // The data source gives no UID or PWD: the database's UID beats the global one, and PWD comes
  // from the global section. Names match whatever their case.
  put("second/zn8kalvent.cfg",
      "<configuration><global><parameter name='UID' value='global'/>"
      "<parameter name='PWD' value='secret'/></global>"
      "<database name='sample' " +
          address +
          "><parameter name='uid' value='database'/></database>"
          "<dataSource name='shop' database='SAMPLE' " +
          address + "/></configuration>");
  // The list is split at semicolons, blanks and empty entries are skipped, a missing file is
  // passed over, and a directory stands for the zn8kalvent.cfg in it.
  setenv("ZN8_CLI_CFG_PATH", (" ./absent.cfg ;; " + (home / "second").string()).c_str(), 1);
  server.acceptOnly("database", "secret");
  Env env;
  Dbc dbc(env);
  EXPECT_EQ(driverConnect(dbc, "DSN=Shop"), SQL_SUCCESS) << dbc.message();
}

TEST_F(Files, WhatIsWrongWithTheConfigurationFileIsNamed) {
  const std::string path = home / "zn8kalvent.cfg";
  Env env;
  Dbc dbc(env);
  // The environment stays alive while the file changes, so these cases count on each connect
  // reading the configuration file anew, unlike the ini files. The value hunter2 must not show up
  // in a message.
  for (auto [text, fault] :
       {std::pair("<configuration>\n\n<global></configuration>", "Line 3"),
        {"<configuration>\n<datasuorce/></configuration>", "Line 2: unexpected element"},
        {"<configuration><global>\n<parameter value='hunter2'/></global></configuration>",
         "lacks \"name\""},
        {"", "\"SALES\""}}) {
    put(path, text);
    EXPECT_EQ(driverConnect(dbc, "DSN=sales"), SQL_ERROR);
    EXPECT_THAT(dbc.message(), AllOf(HasSubstr(path), HasSubstr(fault), Not(HasSubstr("hunter2"))));
  }

  // The loop left a file at this path, and without overwrite_existing the copy would throw.
  fs::copy(sourcePath("cfg/zn8kalvent.cfg.example"), path, fs::copy_options::overwrite_existing);
  EXPECT_EQ(driverConnect(dbc, "DSN=sales;Hostname=elsewhere"), SQL_ERROR);
  EXPECT_EQ(dbc.nativeError(), -1533);
}

}  // namespace
}  // namespace zn8::test
