// The product trace of a UTF-16 connect: no password reaches it, whichever way it was given.
#include <gmock/gmock.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/log/log.h"
#include "support/derby.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

// The ODBC calls take a non-const SQLWCHAR*, so const is cast away; the pointer is into the
// string's own storage and lasts only as long as the string does.
SQLWCHAR* wide(const std::u16string& text) {
  return reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(text.c_str()));
}

TEST(WideProductTrace, PasswordsAreMasked) {
  const std::string pairs = Derby::shared().connectionString();
  sqltTraceFacilityCLICreate(1 << 20);
  {
    Env env;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    Dbc dbc(env);
    // The braces keep the ";" inside the password. The two halves are looked for separately below,
    // so a mask that stopped at the ";" and let "zz7}" through would be noticed.
    const std::string in = pairs + "PWD={qq9;zz7}";
    const std::u16string wideIn(in.begin(), in.end());
    SQLWCHAR out[1024];
    SQLSMALLINT length = 0;
    EXPECT_EQ(SQLDriverConnectW(dbc, nullptr, wide(wideIn), SQL_NTS, out, 1024, &length,
                                SQL_DRIVER_NOPROMPT),
              SQL_SUCCESS)
        << dbc.message();
    Dbc other(env);
    // The result is left unchecked: this call is here to hand over a password as an argument of
    // its own.
    SQLConnectW(other, wide(u"NOSUCHSOURCE"), SQL_NTS, wide(u"u"), SQL_NTS, wide(u"qq9zz7"),
                SQL_NTS);
  }
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("zn8wide" + std::to_string(getpid()) + ".trc");
  ASSERT_TRUE(sqlt_dump_trace(file.string()));
  stopProductTrace();
  std::ostringstream text;
  text << std::ifstream(file).rdbuf();
  std::filesystem::remove(file);
  // An empty trace would pass both searches below without proving anything.
  EXPECT_FALSE(text.str().empty());
  EXPECT_THAT(text.str(), testing::Not(testing::HasSubstr("qq9")));
  EXPECT_THAT(text.str(), testing::Not(testing::HasSubstr("zz7")));
}

}  // namespace
}  // namespace zn8::test
