// The application's text goes to the server only when it is text of the application's code page:
// bytes that are no character of it are refused with their record, before anything is sent.
#include <gmock/gmock.h>

#include "support/app_code_page.h"
#include "support/tables.h"

namespace zn8::test {
namespace {

// Sends the same four bytes to Derby under two application code pages and by three ways: prepared,
// run directly and as a parameter. Each case runs as an application of its page, inserts under a
// key of its own, and keeps the first diagnostic's SQLSTATE. Afterwards a separate UTF-8
// connection reads the key back, to show that a refused text left no row and an accepted one was
// converted.
inline constexpr AppCodePage latin1ByNumber{"819", nullptr, "819", "ISO-8859-1"};
inline constexpr AppCodePage utf8ByNumber{"1208", nullptr, "1208", "UTF-8"};

// The literal is split because b is a hex digit and would otherwise be read into the \xFE escape.
// Neither FF nor FE occurs in UTF-8, while ISO-8859-1 has a character for both.
const std::string badBytes =
    "a\xFF\xFE"
    "b";

enum class Way { Prepare, ExecDirect, Parameter };

struct Case {
  const char* name;
  Way way;
  const AppCodePage* page;
  std::string outcome;  // the SQLSTATE of the refusal, or what the server stored
};

const std::vector<Case> cases = {
    {"prepared in UTF-8", Way::Prepare, &utf8ByNumber, "22021"},
    {"run at once in UTF-8", Way::ExecDirect, &utf8ByNumber, "22021"},
    {"a parameter in UTF-8", Way::Parameter, &utf8ByNumber, "22021"},
    {"prepared in ISO-8859-1", Way::Prepare, &latin1ByNumber, "a\u00FF\u00FEb"},
    {"run at once in ISO-8859-1", Way::ExecDirect, &latin1ByNumber, "a\u00FF\u00FEb"},
    {"a parameter in ISO-8859-1", Way::Parameter, &latin1ByNumber, "a\u00FF\u00FEb"},
};

// Five characters and a terminator. With no record the buffer stays zeroed, and the result is an
// empty string.
std::string stateOf(SQLHSTMT stmt) {
  SQLCHAR state[6] = {};
  SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, nullptr, nullptr, 0, nullptr);
  return reinterpret_cast<char*>(state);
}

// What the server holds under `key`, read by a UTF-8 application.
std::string storedUnder(const std::string& table, int key) {
  // Declared before the environment, so the page is in force when the environment is made and
  // until it is gone.
  const CodePageVariable utf8{"1208"};
  Env env;
  Dbc dbc(env);
  EXPECT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
  Stmt stmt(dbc);
  EXPECT_EQ(
      SQLExecDirect(stmt, sqlText("SELECT v FROM " + table + " WHERE k = " + std::to_string(key)),
                    SQL_NTS),
      SQL_SUCCESS)
      << stmt.message();
  char text[32] = {};
  SQLLEN length = 0;
  if (SQLFetch(stmt) != SQL_SUCCESS) return "absent";
  SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &length);
  return text;
}

TEST(StatementText, BytesThatAreNoCharacterOfTheApplicationsPageAreRefusedBeforeTheyAreSent) {
  const std::string table = createOwnTable("ST", "k INT, v VARCHAR(20)");
  int key = 0;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Counted before a case can be skipped, so a key belongs to the same case whichever pages are
    // available.
    ++key;
    SQLRETURN rc = SQL_ERROR;
    // Declared outside the block, since the statement and the application's page end with it, and
    // storedUnder needs a page of its own.
    std::string state, message;
    {
      const AsApplicationOf application(*test.page);
      if (!application.active()) continue;
      Env env;
      Dbc dbc(env);
      ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS)
          << dbc.message();
      Stmt stmt(dbc);
      const std::string head = "INSERT INTO " + table + " VALUES (" + std::to_string(key) + ", ";
      switch (test.way) {
        case Way::Prepare:
          rc = SQLPrepare(stmt, sqlText(head + "'" + badBytes + "')"), SQL_NTS);
          if (rc == SQL_SUCCESS) rc = SQLExecute(stmt);
          break;
        case Way::ExecDirect:
          rc = SQLExecDirect(stmt, sqlText(head + "'" + badBytes + "')"), SQL_NTS);
          break;
        case Way::Parameter: {
          SQLLEN length = SQLLEN(badBytes.size());
          SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0,
                           const_cast<char*>(badBytes.data()), 0, &length);
          rc = SQLExecDirect(stmt, sqlText(head + "?)"), SQL_NTS);
          break;
        }
      }
      state = stateOf(stmt);
      message = stmt.message();
    }
    // Length alone tells the two kinds of outcome apart: an SQLSTATE has 5 characters, while the
    // stored text takes 1 + 2 + 2 + 1 = 6 bytes in UTF-8. A new case must not expect a stored text
    // of five bytes.
    if (test.outcome.size() == 5) {
      EXPECT_EQ(rc, SQL_ERROR);
      EXPECT_EQ(state, test.outcome) << message;
      EXPECT_EQ(storedUnder(table, key), "absent");
    } else {
      EXPECT_EQ(rc, SQL_SUCCESS) << message;
      EXPECT_EQ(storedUnder(table, key), test.outcome);
    }
  }
}

}  // namespace
}  // namespace zn8::test
