// The UTF-16 environment attribute calls, which nothing exports: texts in UTF-16 with their
// lengths in bytes, read and written through the same rows as the 8-bit calls.
#include <gmock/gmock.h>

#include <cstring>
#include <string>

#include "attr/environment.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

SQLPOINTER wide(const std::u16string& text) { return const_cast<char16_t*>(text.data()); }

TEST(WideEnvironmentAttributes, TextsAreTakenAndGivenInUtf16) {
  const Env env;
  const std::u16string name = u"Zahl\u00e4pp";  // 7 characters, 14 bytes
  const struct {
    SQLINTEGER length;
    SQLRETURN rc;
    std::string narrow;  // as the 8-bit call reads it back, in UTF-8
  } cases[] = {
      {SQL_NTS, SQL_SUCCESS, "Zahl\xc3\xa4pp"},
      {14, SQL_SUCCESS, "Zahl\xc3\xa4pp"},
      {9, SQL_SUCCESS, "Zahl"},  // an odd byte count loses its last byte
      {0, SQL_SUCCESS, ""},
      {-7, SQL_ERROR, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_INFO_APPLNAME, sqlText("before"), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(SQLSetEnvAttrW(env, SQL_ATTR_INFO_APPLNAME, wide(name), c.length), c.rc);
    if (c.rc == SQL_ERROR) {
      EXPECT_EQ(env.sqlstate(), "HY090");
    }
    char narrow[32] = {};
    ASSERT_EQ(SQLGetEnvAttr(env, SQL_ATTR_INFO_APPLNAME, narrow, sizeof narrow, nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(std::string(narrow), c.rc == SQL_ERROR ? "before" : c.narrow);
  }

  // The W call reads it back in UTF-16, counting bytes, and cuts it to whole characters.
  ASSERT_EQ(SQLSetEnvAttrW(env, SQL_ATTR_INFO_USERID, wide(name), SQL_NTS), SQL_SUCCESS);
  char16_t back[16] = {};
  SQLINTEGER length = 0;
  EXPECT_EQ(SQLGetEnvAttrW(env, SQL_ATTR_INFO_USERID, back, sizeof back, &length), SQL_SUCCESS);
  EXPECT_EQ(std::u16string(back), name);
  EXPECT_EQ(length, 14);
  EXPECT_EQ(SQLGetEnvAttrW(env, SQL_ATTR_INFO_USERID, back, 10, &length), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(env.sqlstate(), "01004");
  EXPECT_EQ(std::u16string(back), u"Zahl");
  EXPECT_EQ(length, 14);
}

TEST(WideEnvironmentAttributes, NumbersAndHandlesAsInThe8BitCalls) {
  const Env env;
  EXPECT_EQ(SQLSetEnvAttrW(env, SQL_ATTR_OUTPUT_NTS, SQLPOINTER(SQL_FALSE), 0), SQL_SUCCESS);
  SQLINTEGER value = -1;
  EXPECT_EQ(SQLGetEnvAttrW(env, SQL_ATTR_OUTPUT_NTS, &value, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(value, SQL_FALSE);
  EXPECT_EQ(SQLSetEnvAttr(env, SQL_ATTR_OUTPUT_NTS, SQLPOINTER(7), 0), SQL_ERROR);
  const std::string refused = env.sqlstate();
  EXPECT_EQ(SQLSetEnvAttrW(env, SQL_ATTR_OUTPUT_NTS, SQLPOINTER(7), 0), SQL_ERROR);
  EXPECT_EQ(env.sqlstate(), refused);
  EXPECT_EQ(SQLSetEnvAttrW(SQL_NULL_HENV, SQL_ATTR_OUTPUT_NTS, SQLPOINTER(1), 0),
            SQL_INVALID_HANDLE);
  EXPECT_EQ(SQLGetEnvAttrW(SQL_NULL_HENV, SQL_ATTR_OUTPUT_NTS, &value, 0, nullptr),
            SQL_INVALID_HANDLE);
}

}  // namespace
}  // namespace zn8::test
