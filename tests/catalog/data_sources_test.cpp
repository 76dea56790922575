// SQLDataSources: the ini file's data sources, then those that only the configuration file names.
#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/odbc.h"

namespace zn8::test {
namespace {

class DataSources : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string name = std::filesystem::temp_directory_path() / "sources-XXXXXX";
    directory = mkdtemp(name.data());
    std::ofstream(directory / "zn8cli.ini")
        << "[COMMON]\nTrace=0\n[First]\nDescription=the first   \nDatabase=a\n"
           "[Second]\nDatabase=b\n";
    std::ofstream(directory / "zn8kalvent.cfg")
        << "<configuration><dataSource name='second' database='b' host='h' port='1'/>"
           "<dataSource name='Third' database='c' host='h' port='1'/></configuration>";
    setenv("ZN8_CLI_INI_PATH", directory.c_str(), 1);
    setenv("ZN8_CLI_CFG_PATH", (directory / "zn8kalvent.cfg").c_str(), 1);
  }
  static void TearDownTestSuite() {
    unsetenv("ZN8_CLI_INI_PATH");
    unsetenv("ZN8_CLI_CFG_PATH");
    std::filesystem::remove_all(directory);
  }

  struct Source {
    SQLRETURN rc;
    std::string name;
    std::string description;
    bool operator==(const Source&) const = default;
  };
  Source next(SQLUSMALLINT direction, SQLSMALLINT nameRoom = 64) {
    SQLCHAR name[64] = "#", description[64] = "#";
    SQLSMALLINT nameLength = -1, descriptionLength = -1;
    const SQLRETURN rc = SQLDataSources(env, direction, name, nameRoom, &nameLength, description,
                                        sizeof description, &descriptionLength);
    if (!SQL_SUCCEEDED(rc)) return {rc, "", ""};
    return {rc, reinterpret_cast<char*>(name), reinterpret_cast<char*>(description)};
  }

  static inline std::filesystem::path directory;
  Env env;
};

// The ini file's sources come first, then the configuration file's that it did not name (in any
// case), without a description; after the last there is no further one, and then a new round.
TEST_F(DataSources, EachSourceComesOnceInTurn) {
  const std::vector<Source> expected = {{SQL_SUCCESS, "First", "the first"},
                                        {SQL_SUCCESS, "Second", ""},
                                        {SQL_SUCCESS, "Third", ""},
                                        {SQL_NO_DATA, "", ""}};
  for (int round = 0; round < 2; ++round) {
    std::vector<Source> got;
    for (size_t call = 0; call < expected.size(); ++call) {
      // The first call of a round may ask for the next source as well as for the first.
      got.push_back(next(call == 0 && round == 0 ? SQL_FETCH_FIRST : SQL_FETCH_NEXT));
    }
    EXPECT_EQ(got, expected) << "round " << round;
  }
  EXPECT_EQ(next(SQL_FETCH_NEXT), expected[0]);
  EXPECT_EQ(next(SQL_FETCH_FIRST), expected[0]);
  EXPECT_EQ(next(SQL_FETCH_NEXT), expected[1]);
}

TEST_F(DataSources, ArgumentsAreCheckedAndNamesCutWithAWarning) {
  EXPECT_EQ(next(3).rc, SQL_ERROR);
  EXPECT_EQ(env.sqlstate(), "HY103");
  Source cut = next(SQL_FETCH_FIRST, 5);
  EXPECT_EQ(cut, (Source{SQL_SUCCESS_WITH_INFO, "Firs", "the first"}));
  SQLCHAR sqlstate[6] = "";
  SQLGetDiagRec(SQL_HANDLE_ENV, env, 1, sqlstate, nullptr, nullptr, 0, nullptr);
  EXPECT_STREQ(reinterpret_cast<char*>(sqlstate), "01004");
  SQLCHAR name[8];
  EXPECT_EQ(SQLDataSources(env, SQL_FETCH_FIRST, name, -1, nullptr, nullptr, 0, nullptr),
            SQL_ERROR);
  EXPECT_EQ(env.sqlstate(), "HY090");
}

}  // namespace
}  // namespace zn8::test
