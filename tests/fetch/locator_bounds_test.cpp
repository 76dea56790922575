// What the locator functions write, as a scripted server answers them: never past the buffer
// that the application gave, and the answer also when the server's reply carries a warning.
#include <gmock/gmock.h>

#include <cstring>
#include <memory>

#include "support/app_code_page.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

constexpr SQLINTEGER source = 0x1111;

Answer lengthAnswer(Value length) {
  return {.parameters = {{"LENGTH", WireType::Integer, 0, 0, true, SQL_PARAM_OUTPUT}},
          .outputValues = {length}};
}

class LocatorBounds : public testing::Test {
 protected:
  void SetUp() override {
    server.claimToBe(ServerIdentity::open());
    ASSERT_EQ(driverConnect(dbc, server.connectionString()), SQL_SUCCESS) << dbc.message();
    server.on("LENGTH(CAST(? AS DBCLOB", lengthAnswer(int64_t{100}));
    statement = std::make_unique<Stmt>(dbc);
  }

  ScriptedServer server;
  // The pieces are cut between characters of UTF-8, the application's page.
  const CodePageVariable utf8{"1208"};
  Env env;
  Dbc dbc{env};
  std::unique_ptr<Stmt> statement;
};

// A DBCLOB's piece as 8-bit text needs up to twice its characters and a terminator; a buffer of
// fewer bytes gets only what it holds, cut at a character and terminated, with 01004.
TEST_F(LocatorBounds, APieceIsCutToTheBufferItGoesTo) {
  Stmt& stmt = *statement;
  server.on("VALUES(SUBSTR(CAST(? AS DBCLOB",
            {.query = {.columns = {{"1", WireType::Vargraphic, 100}}, .rows = {{"h\u00e9llo"}}}});
  for (const SQLINTEGER size : {0, 1, 5, 6}) {
    SCOPED_TRACE(size);
    char buffer[32];
    std::memset(buffer, '#', sizeof buffer);
    SQLINTEGER length = -1;
    const SQLRETURN rc = SQLGetSubString(stmt, SQL_C_DBCLOB_LOCATOR, source, 1, 5, SQL_C_CHAR,
                                         buffer, size, &length, nullptr);
    ASSERT_TRUE(SQL_SUCCEEDED(rc)) << stmt.message();
    EXPECT_EQ(rc, SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(stmt.sqlstate(), "01004");
    const std::string untouched(sizeof buffer - size_t(size), '#');
    EXPECT_EQ(std::string(buffer + size, untouched.size()), untouched) << "written past the buffer";
    if (size > 0) {
      const std::string text(buffer, strnlen(buffer, size_t(size)));
      EXPECT_LT(text.size(), size_t(size)) << "terminated";
      EXPECT_TRUE(std::string("h\xC3\xA9llo").starts_with(text)) << text;
    }
  }
}

// A warning of the query that answers does not keep its answer from the application.
TEST_F(LocatorBounds, AWarningOfTheQueryStillGivesItsAnswer) {
  Stmt& stmt = *statement;
  server.on("VALUES(SUBSTR(CAST(? AS DBCLOB",
            {.query = {.columns = {{"1", WireType::Vargraphic, 100}}, .rows = {{"h\u00e9llo"}}},
             .status = {.sqlcode = 595, .sqlstate = "01526"}});
  char16_t wide[8] = {};
  SQLINTEGER length = 0;
  ASSERT_EQ(SQLGetSubString(stmt, SQL_C_DBCLOB_LOCATOR, source, 1, 5, SQL_C_WCHAR, wide,
                            sizeof wide, &length, nullptr),
            SQL_SUCCESS_WITH_INFO)
      << stmt.message();
  EXPECT_EQ(std::u16string(wide), u"h\u00e9llo");
  EXPECT_EQ(length, 10);
  EXPECT_EQ(stmt.sqlstate(), "01526");
  // The cursor of the answer was closed: the statement runs the next question.
  EXPECT_EQ(SQLGetSubString(stmt, SQL_C_DBCLOB_LOCATOR, source, 1, 5, SQL_C_WCHAR, wide,
                            sizeof wide, &length, nullptr),
            SQL_SUCCESS_WITH_INFO)
      << stmt.message();
}

}  // namespace
}  // namespace zn8::test
