// Bidirectional text under the product's BIDI setting: character data arrive in the order in which
// they are shown, each value reordered whole, whatever pieces the reply or SQLGetData cut it into.
#include <gmock/gmock.h>
#include <stdlib.h>

#include <string>

#include "support/app_code_page.h"
#include "support/derby.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

// Hebrew letters, each two bytes in UTF-8; the run is shown reversed in a left-to-right line.
const std::string alef = "\xD7\x90", bet = "\xD7\x91", gimel = "\xD7\x92";

std::string reversedLetters(const std::string& hebrew) {
  std::string reversed;
  for (size_t at = hebrew.size(); at >= 2; at -= 2) reversed += hebrew.substr(at - 2, 2);
  return reversed;
}

// The setting is read when a connection is allocated.
class Bidi : public testing::Test {
 protected:
  Bidi() {
    setenv("ZN8BIDI", "YES", 1);
    dbc.emplace(env);
    unsetenv("ZN8BIDI");
    EXPECT_EQ(driverConnect(*dbc, Derby::shared().connectionString()), SQL_SUCCESS)
        << dbc->message();
  }

  // The Hebrew letters are UTF-8, the application's text.
  const CodePageVariable utf8{"1208"};
  Env env;
  std::optional<Dbc> dbc;
};

TEST_F(Bidi, TextArrivesInTheOrderInWhichItIsShown) {
  const std::string hebrew = alef + bet + gimel;
  Stmt stmt(*dbc);
  ASSERT_EQ(
      SQLExecDirect(stmt, sqlText("VALUES ('abc " + hebrew + "', 'plain', X'41D790')"), SQL_NTS),
      SQL_SUCCESS)
      << stmt.message();
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  char text[64] = {};
  SQLLEN length = 0;
  ASSERT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, nullptr, 0, &length), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(length, 10);
  ASSERT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &length), SQL_SUCCESS);
  EXPECT_EQ(std::string(text), "abc " + reversedLetters(hebrew));
  EXPECT_EQ(length, 10);
  SQLWCHAR wide[16] = {};
  ASSERT_EQ(SQLGetData(stmt, 2, SQL_C_WCHAR, wide, sizeof wide, &length), SQL_SUCCESS);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(wide)), u"plain");
  // Bytes are not text: they keep their order.
  unsigned char bytes[3] = {};
  ASSERT_EQ(SQLGetData(stmt, 3, SQL_C_BINARY, bytes, sizeof bytes, &length), SQL_SUCCESS);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 3), "A\xD7\x90");
}

// Longer than the scratch that a connection starts with, and handed out in pieces.
TEST_F(Bidi, ALongValueIsReorderedWholeAndHandedOutInPieces) {
  std::string hebrew;
  while (hebrew.size() < 40000) hebrew += alef + bet + gimel;
  const std::string value = "abc " + hebrew;
  Stmt stmt(*dbc);
  ASSERT_EQ(SQLExecDirect(stmt, sqlText("CREATE TABLE bidi_long (c CLOB(100K))"), SQL_NTS),
            SQL_SUCCESS)
      << stmt.message();
  // Sent in two halves, each short enough for a VARCHAR parameter.
  const std::string halves[] = {value.substr(0, 20004), value.substr(20004)};
  const std::string statements[] = {"INSERT INTO bidi_long VALUES (?)",
                                    "UPDATE bidi_long SET c = c || ?"};
  for (int half = 0; half < 2; ++half) {
    Stmt insert(*dbc);
    SQLLEN length = SQLLEN(halves[half].size());
    ASSERT_EQ(SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 32000, 0,
                               const_cast<char*>(halves[half].data()), length, &length),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(insert, sqlText(statements[half]), SQL_NTS), SQL_SUCCESS)
        << insert.message();
  }

  Stmt query(*dbc);
  ASSERT_EQ(SQLExecDirect(query, sqlText("SELECT c FROM bidi_long"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(query), SQL_SUCCESS) << query.message();
  std::string got;
  char piece[1001];
  SQLLEN length = 0;
  SQLRETURN rc;
  while ((rc = SQLGetData(query, 1, SQL_C_CHAR, piece, sizeof piece, &length)) != SQL_NO_DATA) {
    ASSERT_TRUE(SQL_SUCCEEDED(rc)) << query.message();
    got += piece;
  }
  EXPECT_EQ(got.size(), value.size());
  EXPECT_TRUE(got == "abc " + reversedLetters(hebrew)) << got.substr(0, 40);
  SQLExecDirect(stmt, sqlText("DROP TABLE bidi_long"), SQL_NTS);
}

// The setting counts for the connections allocated after it changed: one that was allocated under
// it keeps it over a disconnect and the next connect, whatever the variable says by then.
TEST_F(Bidi, ADisconnectedConnectionKeepsTheSettingOfItsAllocation) {
  const std::string hebrew = alef + bet;
  const auto fetched = [&](Dbc& connection) {
    Stmt stmt(connection);
    EXPECT_EQ(SQLExecDirect(stmt, sqlText("VALUES ('a " + hebrew + "')"), SQL_NTS), SQL_SUCCESS)
        << stmt.message();
    EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    char text[16] = {};
    SQLLEN length = 0;
    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &length), SQL_SUCCESS);
    return std::string(text);
  };
  const std::string connection = Derby::shared().connectionString();
  ASSERT_EQ(SQLDisconnect(*dbc), SQL_SUCCESS);
  ASSERT_EQ(driverConnect(*dbc, connection), SQL_SUCCESS) << dbc->message();
  EXPECT_EQ(fetched(*dbc), "a " + reversedLetters(hebrew));

  Dbc plain(env);
  setenv("ZN8BIDI", "YES", 1);
  ASSERT_EQ(driverConnect(plain, connection), SQL_SUCCESS) << plain.message();
  ASSERT_EQ(SQLDisconnect(plain), SQL_SUCCESS);
  ASSERT_EQ(driverConnect(plain, connection), SQL_SUCCESS) << plain.message();
  unsetenv("ZN8BIDI");
  EXPECT_EQ(fetched(plain), "a " + hebrew);
}

}  // namespace
}  // namespace zn8::test
