// Text that the UTF-16 calls hand back, in applications whose 8-bit page is UTF-8, ISO-8859-1 or
// Shift-JIS, on the real server: names and messages come from the server's text to the
// application as UTF-16, whole, whatever the 8-bit page lacks; nothing passes through that page.
#include <gmock/gmock.h>

#include <unistd.h>

#include <memory>
#include <string>

#include "support/app_code_page.h"
#include "support/derby.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

SQLWCHAR* wide(const std::u16string& text) {
  return reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(text.c_str()));
}

std::u16string wideOf(const SQLWCHAR* text, size_t units) {
  return std::u16string(reinterpret_cast<const char16_t*>(text), units);
}

// A string that a failed check prints readably.
std::string shown(const std::u16string& text) {
  std::string out;
  for (const char16_t unit : text) {
    if (unit >= 0x20 && unit < 0x7F) {
      out += char(unit);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u%04X", unsigned(unit));
      out += hex;
    }
  }
  return out;
}

constexpr AppCodePage utf8Page{"UTF-8", nullptr, "1208", "UTF-8"};
const AppCodePage* const applicationPages[] = {&utf8Page, &latin1, &shiftJis};

const std::string suffix = std::to_string(::getpid());

// Beyond ISO-8859-1 and Shift-JIS, beyond both and the Basic Multilingual Plane, and in both.
const char* const characters[] = {"\u20ac", "\u0100", "\U0001F600", "\u00e9"};

std::string tableNamed(const std::string& character) { return "P" + character + "T" + suffix; }
std::string columnNamed(const std::string& character) { return "P" + character + "C"; }

class WideTextOut : public testing::TestWithParam<const AppCodePage*> {
 protected:
  static void SetUpTestSuite() {
    const CodePageVariable utf8{"1208"};
    Env env;
    Dbc dbc(env);
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS);
    Stmt create(dbc);
    for (const std::string character : characters) {
      const std::string sql = "CREATE TABLE \"" + tableNamed(character) + "\" (\"" +
                              columnNamed(character) + "\" INTEGER)";
      ASSERT_EQ(SQLExecDirectW(create, wide(utf16Of(sql)), SQL_NTS), SQL_SUCCESS)
          << create.message();
    }
  }

  void SetUp() override {
    application_ = std::make_unique<AsApplicationOf>(*GetParam());
    if (!application_->active()) GTEST_SKIP() << "no " << GetParam()->name << " locale";
    env_ = std::make_unique<Env>();
    dbc_ = std::make_unique<Dbc>(*env_);
    ASSERT_EQ(driverConnect(dbc(), Derby::shared().connectionString()), SQL_SUCCESS);
  }

  void TearDown() override {
    dbc_.reset();
    env_.reset();
    application_.reset();
  }

  Dbc& dbc() { return *dbc_; }

  // A statement that selects the column named with `character` from its table.
  std::unique_ptr<Stmt> selected(const std::string& character) {
    auto stmt = std::make_unique<Stmt>(dbc());
    const std::u16string sql =
        utf16Of("SELECT \"" + columnNamed(character) + "\" FROM \"" + tableNamed(character) + "\"");
    EXPECT_EQ(SQLExecDirectW(*stmt, wide(sql), SQL_NTS), SQL_SUCCESS) << stmt->message();
    return stmt;
  }

 private:
  std::unique_ptr<AsApplicationOf> application_;
  std::unique_ptr<Env> env_;
  std::unique_ptr<Dbc> dbc_;
};

// A column's names, by every UTF-16 call that describes it, come whole with SQL_SUCCESS, and
// their lengths count the UTF-16 text.
TEST_P(WideTextOut, AColumnsNamesComeWhole) {
  enum class Way { DescribeColW, ColAttributeW, GetDescFieldW, GetDescRecW };
  struct Case {
    const char* name;
    Way way;
    SQLUSMALLINT field;
    bool table;  // the table's name, else the column's
  };
  const Case cases[] = {
      {"SQLDescribeColW", Way::DescribeColW, 0, false},
      {"SQLColAttributeW SQL_DESC_NAME", Way::ColAttributeW, SQL_DESC_NAME, false},
      {"SQLColAttributeW SQL_DESC_LABEL", Way::ColAttributeW, SQL_DESC_LABEL, false},
      {"SQLColAttributeW SQL_DESC_BASE_COLUMN_NAME", Way::ColAttributeW, SQL_DESC_BASE_COLUMN_NAME,
       false},
      {"SQLColAttributeW SQL_DESC_BASE_TABLE_NAME", Way::ColAttributeW, SQL_DESC_BASE_TABLE_NAME,
       true},
      {"SQLGetDescFieldW SQL_DESC_NAME", Way::GetDescFieldW, SQL_DESC_NAME, false},
      {"SQLGetDescFieldW SQL_DESC_BASE_COLUMN_NAME", Way::GetDescFieldW, SQL_DESC_BASE_COLUMN_NAME,
       false},
      {"SQLGetDescFieldW SQL_DESC_BASE_TABLE_NAME", Way::GetDescFieldW, SQL_DESC_BASE_TABLE_NAME,
       true},
      {"SQLGetDescRecW", Way::GetDescRecW, 0, false},
  };
  for (const std::string character : characters) {
    const std::unique_ptr<Stmt> stmt = selected(character);
    SQLHDESC ird = SQL_NULL_HDESC;
    ASSERT_EQ(SQLGetStmtAttr(*stmt, SQL_ATTR_IMP_ROW_DESC, &ird, 0, nullptr), SQL_SUCCESS);
    for (const Case& c : cases) {
      SCOPED_TRACE(character + " by " + c.name);
      SQLWCHAR text[64] = {};
      SQLSMALLINT units = 0;  // characters or bytes, as the call counts them
      SQLINTEGER bytes = 0;
      SQLRETURN rc = SQL_ERROR;
      size_t length = 0;
      switch (c.way) {
        case Way::DescribeColW:
          rc = SQLDescribeColW(*stmt, 1, text, 64, &units, nullptr, nullptr, nullptr, nullptr);
          length = size_t(units);
          break;
        case Way::ColAttributeW:
          rc = SQLColAttributeW(*stmt, 1, c.field, text, sizeof text, &units, nullptr);
          length = size_t(units) / 2;
          break;
        case Way::GetDescFieldW:
          rc = SQLGetDescFieldW(ird, 1, c.field, text, sizeof text, &bytes);
          length = size_t(bytes) / 2;
          break;
        case Way::GetDescRecW:
          rc = SQLGetDescRecW(ird, 1, text, 64, &units, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr);
          length = size_t(units);
          break;
      }
      EXPECT_EQ(rc, SQL_SUCCESS) << stmt->message();
      const std::u16string expected =
          utf16Of(c.table ? tableNamed(character) : columnNamed(character));
      const std::u16string got = wideOf(text, length);
      EXPECT_TRUE(got == expected) << shown(got);
      EXPECT_TRUE(wideOf(text, expected.size() + 1) == expected + u'\0') << shown(got);
    }
  }
}

// The server's message names the table as it was written, by SQLGetDiagRecW, SQLGetDiagFieldW and
// SQLErrorW, whose lengths count the UTF-16 text.
TEST_P(WideTextOut, AServersMessageComesWhole) {
  for (const std::string character : characters) {
    SCOPED_TRACE(character);
    const std::string missing = "N" + character + "X" + suffix;
    Stmt stmt(dbc());
    const std::u16string sql = utf16Of("SELECT * FROM \"" + missing + "\"");
    ASSERT_EQ(SQLExecDirectW(stmt, wide(sql), SQL_NTS), SQL_ERROR);
    SQLWCHAR state[6] = {};
    SQLWCHAR message[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT units = 0;
    ASSERT_EQ(SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, 1, state, &native, message, 512, &units),
              SQL_SUCCESS);
    EXPECT_TRUE(wideOf(state, 5) == u"42X05");
    const std::u16string text = wideOf(message, size_t(units));
    EXPECT_NE(text.find(utf16Of(missing)), std::u16string::npos) << shown(text);
    EXPECT_EQ(text.find(u'\x1A'), std::u16string::npos) << shown(text);
    EXPECT_EQ(message[units], 0);

    SQLWCHAR field[512] = {};
    SQLSMALLINT bytes = 0;
    ASSERT_EQ(SQLGetDiagFieldW(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_MESSAGE_TEXT, field, sizeof field,
                               &bytes),
              SQL_SUCCESS);
    EXPECT_TRUE(wideOf(field, size_t(bytes) / 2) == text) << shown(wideOf(field, bytes / 2));

    // Read as 8-bit text, the message names the table as the page can write it.
    const std::optional<std::string> narrow = textIn(*GetParam(), missing);
    EXPECT_THAT(stmt.message(), testing::HasSubstr(narrow.value_or("'N\x1A")));

    // SQLErrorW gives the same text, and takes the record.
    SQLWCHAR taken[512] = {};
    ASSERT_EQ(SQLErrorW(SQL_NULL_HENV, SQL_NULL_HDBC, stmt, state, &native, taken, 512, &units),
              SQL_SUCCESS);
    EXPECT_TRUE(wideOf(taken, size_t(units)) == text) << shown(wideOf(taken, size_t(units)));
  }
}

INSTANTIATE_TEST_SUITE_P(Applications, WideTextOut, testing::ValuesIn(applicationPages),
                         [](const auto& info) {
                           std::string name = info.param->name;
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace
}  // namespace zn8::test
