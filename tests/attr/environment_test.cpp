// Setting and reading environment attributes.
#include <gtest/gtest.h>
#include <zn8cli.h>

#include <string>

namespace {

// Runs the environment attribute calls against one handle and compares the SQLSTATE they leave
// with an expected text, where empty means plain success. Setup allocates the environment and
// declares ODBC 3 before each test body. The setters hand their return code to outcome, which
// reads the first diagnostic record of that same environment, so it must run before another call
// replaces the record. A test that needs a connection stores it in dbc, and teardown releases it.
class EnvAttributes : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
    ASSERT_EQ(set(SQL_ATTR_ODBC_VERSION, SQL_OV_ODBC3), "");
  }
  void TearDown() override {
    // The connection goes first, since an environment that still has one can't be freed.
    if (dbc != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
  }

  // The SQLSTATE of a call; empty when it succeeded.
  std::string outcome(SQLRETURN rc) const {
    if (rc == SQL_SUCCESS) return "";
    char state[6] = "";
    SQLGetDiagField(SQL_HANDLE_ENV, env, 1, SQL_DIAG_SQLSTATE, state, sizeof state, nullptr);
    // A failure without a record gets a text of its own, so it can't pass for success.
    return state[0] != '\0' ? state : "no record";
  }
  std::string set(SQLINTEGER attribute, intptr_t value) {
    return outcome(SQLSetEnvAttr(env, attribute, reinterpret_cast<SQLPOINTER>(value), 0));
  }
  std::string setText(SQLINTEGER attribute, const char* value, SQLINTEGER length = SQL_NTS) {
    return outcome(SQLSetEnvAttr(env, attribute, const_cast<char*>(value), length));
  }
  SQLINTEGER get(SQLINTEGER attribute) {
    // The return code is dropped: a failed read shows only as this -1 left in place.
    SQLINTEGER value = -1;
    SQLGetEnvAttr(env, attribute, &value, 0, nullptr);
    return value;
  }

  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
};

TEST_F(EnvAttributes, ValuesAreCheckedAndKept) {
  // The steps share one environment, so their order matters. Separator 2 is refused before any
  // format is set, accepted but still read as 0 under format 3, and read as 2 once the format is
  // 5.
  const struct {
    SQLINTEGER attribute;
    intptr_t value;
    const char* state;
    SQLINTEGER thenReads;  // -1: it can't be read
  } steps[] = {
      {SQL_ATTR_ODBC_VERSION, 380, "", 380},
      {SQL_ATTR_ODBC_VERSION, 5, "HY024", 380},
      {SQL_ATTR_ODBC_VERSION, 3, "", 3},
      {SQL_ATTR_CONNECTION_POOLING, 1, "HYC00", -1},
      {SQL_ATTR_CP_MATCH, 1, "", -1},
      {SQL_ATTR_MAXCONN, 7, "", 7},
      {SQL_ATTR_MAXCONN, -1, "HY024", 7},
      {SQL_ATTR_USE_LIGHT_INPUT_SQLDA, 1, "", 1},
      {SQL_ATTR_DATE_SEP, 2, "HY000", 0},
      {SQL_ATTR_DATE_FMT, 3, "", 3},
      {SQL_ATTR_DATE_SEP, 2, "", 0},
      {SQL_ATTR_DATE_FMT, 5, "", 5},
      {SQL_ATTR_DATE_SEP, 2, "", 2},
      {SQL_ATTR_DIAGLEVEL, 3, "", 3},
      {SQL_ATTR_DIAGLEVEL, 9, "HY024", 3},
      {SQL_ATTR_ZN8TRC_STARTUP_SIZE, 1025, "HY024", 0},
      {12345, 0, "HY092", -1},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(testing::Message() << step.attribute << " = " << step.value);
    EXPECT_EQ(set(step.attribute, step.value), step.state);
    // Refused values are read back too: after 7, setting -1 gives HY024 and the 7 stays.
    EXPECT_EQ(get(step.attribute), step.thenReads);
  }
}

TEST_F(EnvAttributes, AConnectionFixesMostOfThem) {
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
  EXPECT_EQ(set(SQL_ATTR_OUTPUT_NTS, SQL_FALSE), "HY011");
  EXPECT_EQ(set(SQL_ATTR_ODBC_VERSION, 380), "HY011");
  EXPECT_EQ(get(SQL_ATTR_ODBC_VERSION), 3);
  // Repeating the current version is accepted even now; only the change to 380 was refused.
  EXPECT_EQ(set(SQL_ATTR_ODBC_VERSION, 3), "");
  EXPECT_EQ(setText(SQL_ATTR_INFO_USERID, "someone"), "");
}

TEST_F(EnvAttributes, TextsAreMeasuredAndCut) {
  EXPECT_EQ(setText(SQL_ATTR_INFO_APPLNAME, "payroll", -5), "HY090");
  EXPECT_EQ(setText(SQL_ATTR_INFO_APPLNAME, "payroll"), "");
  char text[4];
  SQLINTEGER length = 0;
  // Four bytes hold three characters and the terminator, while the length still reports all 7.
  EXPECT_EQ(outcome(SQLGetEnvAttr(env, SQL_ATTR_INFO_APPLNAME, text, 4, &length)), "01004");
  EXPECT_STREQ(text, "pay");
  EXPECT_EQ(length, 7);
  EXPECT_EQ(outcome(SQLGetEnvAttr(env, SQL_ATTR_USER_REGISTRY_NAME, text, 4, &length)), "");
  EXPECT_EQ(length, SQL_NULL_DATA);
}

TEST_F(EnvAttributes, OnlyThoseOfTheProcessNeedNoHandle) {
  constexpr SQLINTEGER iniEntry = -42;
  SQLINTEGER value = -1;
  EXPECT_EQ(SQLSetEnvAttr(nullptr, SQL_ATTR_TRACENOHEADER, nullptr, 0), SQL_SUCCESS);
  EXPECT_EQ(SQLGetEnvAttr(nullptr, SQL_ATTR_TRACENOHEADER, &value, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(value, 0);
  // Return codes are compared directly here, because a null handle has no diagnostic records to
  // read.
  EXPECT_EQ(SQLGetEnvAttr(nullptr, SQL_ATTR_MAXCONN, &value, 0, nullptr), SQL_INVALID_HANDLE);
  for (const char* malformed : {static_cast<const char*>(nullptr), "COMMON", "a=b:c"}) {
    EXPECT_EQ(setText(iniEntry, malformed), "HY024");
  }
}

}  // namespace
