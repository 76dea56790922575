// The four attributes that choose a cursor, set in pairs in either order on the real server: what
// reads back is what opens, every value that the driver changed says so, and a cursor that reads
// back as one that changes rows lets them be changed.
#include <gmock/gmock.h>

#include <array>
#include <atomic>
#include <cstring>
#include <map>
#include <optional>

#include "support/derby.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

struct Choice {
  SQLINTEGER attribute;
  SQLULEN value;
};

std::string nameOf(SQLINTEGER attribute) {
  switch (attribute) {
    case SQL_ATTR_CURSOR_TYPE: return "type";
    case SQL_ATTR_CONCURRENCY: return "concurrency";
    case SQL_ATTR_CURSOR_SCROLLABLE: return "scrollable";
    default: return "sensitivity";
  }
}

std::ostream& operator<<(std::ostream& out, const Choice& choice) {
  return out << nameOf(choice.attribute) << "=" << choice.value;
}

constexpr SQLINTEGER aspects[] = {SQL_ATTR_CURSOR_TYPE, SQL_ATTR_CONCURRENCY,
                                  SQL_ATTR_CURSOR_SCROLLABLE, SQL_ATTR_CURSOR_SENSITIVITY};

const std::map<SQLINTEGER, std::vector<SQLULEN>> values = {
    {SQL_ATTR_CURSOR_TYPE,
     {SQL_CURSOR_FORWARD_ONLY, SQL_CURSOR_STATIC, SQL_CURSOR_KEYSET_DRIVEN, SQL_CURSOR_DYNAMIC}},
    {SQL_ATTR_CONCURRENCY,
     {SQL_CONCUR_READ_ONLY, SQL_CONCUR_LOCK, SQL_CONCUR_VALUES, SQL_CONCUR_ROWVER}},
    {SQL_ATTR_CURSOR_SCROLLABLE, {SQL_NONSCROLLABLE, SQL_SCROLLABLE}},
    {SQL_ATTR_CURSOR_SENSITIVITY, {SQL_UNSPECIFIED, SQL_INSENSITIVE, SQL_SENSITIVE}},
};

// The attributes that ODBC lets the setting of another change with it.
bool tiedTo(SQLINTEGER set, SQLINTEGER other) {
  switch (set) {
    case SQL_ATTR_CURSOR_TYPE:
      return other == SQL_ATTR_CURSOR_SCROLLABLE || other == SQL_ATTR_CURSOR_SENSITIVITY;
    case SQL_ATTR_CONCURRENCY: return other == SQL_ATTR_CURSOR_SENSITIVITY;
    case SQL_ATTR_CURSOR_SCROLLABLE:
      return other == SQL_ATTR_CURSOR_TYPE || other == SQL_ATTR_CURSOR_SENSITIVITY;
    default: return true;
  }
}

using Cursor = std::map<SQLINTEGER, SQLULEN>;

class DerbyCursorKinds : public testing::Test {
 protected:
  void SetUp() override {
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
    static std::atomic<int> tables = 0;
    table = "CURSORKINDS" + std::to_string(::getpid()) + "_" + std::to_string(tables++);
    Stmt stmt(dbc);
    ASSERT_EQ(run(stmt, "CREATE TABLE " + table +
                            " (id INTEGER NOT NULL PRIMARY KEY, name "
                            "VARCHAR(20))"),
              SQL_SUCCESS)
        << stmt.message();
    ASSERT_EQ(run(stmt, "INSERT INTO " + table + " VALUES (1, 'one'), (2, 'two'), (3, 'three')"),
              SQL_SUCCESS)
        << stmt.message();
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_OFF), 0);
  }

  static SQLRETURN run(SQLHSTMT stmt, const std::string& sql) {
    return SQLExecDirect(stmt, sqlText(sql), SQL_NTS);
  }

  static Cursor readBack(SQLHSTMT stmt) {
    Cursor cursor;
    for (const SQLINTEGER attribute : aspects) {
      SQLULEN value = 99;
      EXPECT_EQ(SQLGetStmtAttr(stmt, attribute, &value, 0, nullptr), SQL_SUCCESS);
      cursor[attribute] = value;
    }
    return cursor;
  }

  // Sets the value and checks what the driver says of it against what reads back.
  static void expectHonestSet(const Stmt& stmt, const Choice& choice,
                              const std::optional<Choice>& earlier) {
    const Cursor before = readBack(stmt);
    const SQLRETURN rc = SQLSetStmtAttr(stmt, choice.attribute, SQLPOINTER(choice.value), 0);
    const std::string sqlstate = stmt.sqlstate();
    const Cursor after = readBack(stmt);
    if (rc == SQL_ERROR) {
      EXPECT_EQ(sqlstate, "HYC00") << choice;
      EXPECT_EQ(after, before) << choice << ": a refusal changes nothing";
      return;
    }
    const bool unspecified =
        choice.attribute == SQL_ATTR_CURSOR_SENSITIVITY && choice.value == SQL_UNSPECIFIED;
    const bool substituted = after.at(choice.attribute) != choice.value && !unspecified;
    const bool earlierLost = earlier && before.at(earlier->attribute) == earlier->value &&
                             after.at(earlier->attribute) != earlier->value &&
                             !tiedTo(choice.attribute, earlier->attribute);
    if (substituted || earlierLost) {
      EXPECT_EQ(rc, SQL_SUCCESS_WITH_INFO)
          << choice << " reads back " << after.at(choice.attribute);
      EXPECT_EQ(sqlstate, "01S02") << choice;
    } else {
      EXPECT_EQ(rc, SQL_SUCCESS) << choice << " " << sqlstate;
    }
  }

  std::vector<std::string> names() {
    Stmt reader(dbc);
    EXPECT_EQ(run(reader, "SELECT name FROM " + table + " ORDER BY id"), SQL_SUCCESS);
    std::vector<std::string> all;
    SQLCHAR name[21];
    SQLLEN length = 0;
    SQLBindCol(reader, 1, SQL_C_CHAR, name, sizeof name, &length);
    while (SQL_SUCCEEDED(SQLFetch(reader))) all.emplace_back(reinterpret_cast<char*>(name));
    return all;
  }

  // The rows change through a cursor that reads back as one that changes them, as it says.
  void expectChangesWork(const Stmt& stmt, const Cursor& cursor, const std::string& label) {
    SQLINTEGER id[2] = {};
    SQLCHAR name[2][21] = {};
    SQLLEN idLength[2] = {}, nameLength[2] = {};
    SQLUSMALLINT statuses[2] = {};
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
    SQLBindCol(stmt, 1, SQL_C_SLONG, id, 0, idLength);
    SQLBindCol(stmt, 2, SQL_C_CHAR, name, sizeof name[0], nameLength);
    if (cursor.at(SQL_ATTR_CURSOR_SCROLLABLE) == SQL_NONSCROLLABLE) {
      // Positioned statements change the row of a cursor that only moves forward.
      SQLCHAR cursorName[129];
      SQLGetCursorName(stmt, cursorName, sizeof cursorName, nullptr);
      ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << label << stmt.sqlstate() << stmt.message();
      Stmt change(dbc);
      const std::string where =
          " WHERE CURRENT OF " + std::string(reinterpret_cast<char*>(cursorName));
      EXPECT_EQ(run(change, "UPDATE " + table + " SET name = 'uno'" + where), SQL_SUCCESS)
          << label << change.message();
      EXPECT_EQ(names(), (std::vector<std::string>{"uno", "two", "three"})) << label;
      return;
    }
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(2), 0);
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS) << label << stmt.message();
    std::strcpy(reinterpret_cast<char*>(name[1]), "deux");
    nameLength[1] = SQL_NTS;
    EXPECT_EQ(SQLSetPos(stmt, 2, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS)
        << label << stmt.message();
    EXPECT_EQ(SQLSetPos(stmt, 1, SQL_DELETE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS)
        << label << stmt.message();
    std::strcpy(reinterpret_cast<char*>(name[1]), "scribbled");
    EXPECT_TRUE(SQL_SUCCEEDED(SQLSetPos(stmt, 2, SQL_REFRESH, SQL_LOCK_NO_CHANGE)))
        << label << stmt.message();
    EXPECT_EQ(reinterpret_cast<char*>(name[1]), std::string("deux")) << label;
    if (cursor.at(SQL_ATTR_CURSOR_TYPE) == SQL_CURSOR_KEYSET_DRIVEN) {
      SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(1), 0);
      id[0] = 4;
      idLength[0] = sizeof id[0];
      std::strcpy(reinterpret_cast<char*>(name[0]), "four");
      nameLength[0] = SQL_NTS;
      EXPECT_EQ(SQLBulkOperations(stmt, SQL_ADD), SQL_SUCCESS) << label << stmt.message();
    }
    SQLFreeStmt(stmt, SQL_CLOSE);
    const bool added = cursor.at(SQL_ATTR_CURSOR_TYPE) == SQL_CURSOR_KEYSET_DRIVEN;
    const std::vector<std::string> expected =
        added ? std::vector<std::string>{"deux", "three", "four"}
              : std::vector<std::string>{"deux", "three"};
    EXPECT_EQ(names(), expected) << label;
  }

  Env env;
  Dbc dbc{env};
  std::string table;
};

// Each pair of settings, in both orders, over a query that the server can open for changes and
// one that it can't.
TEST_F(DerbyCursorKinds, WhatReadsBackIsWhatOpensAndEverySubstitutionSaysSo) {
  for (const SQLINTEGER first : aspects) {
    for (const SQLINTEGER second : aspects) {
      if (first == second) continue;
      for (const SQLULEN firstValue : values.at(first)) {
        for (const SQLULEN secondValue : values.at(second)) {
          for (const std::string tail : {"", " ORDER BY id"}) {
            const Choice one{first, firstValue}, two{second, secondValue};
            std::ostringstream label;
            label << one << ", " << two << tail << ": ";
            Stmt stmt(dbc);
            expectHonestSet(stmt, one, std::nullopt);
            expectHonestSet(stmt, two, one);
            const Cursor asked = readBack(stmt);
            const SQLRETURN rc = run(stmt, "SELECT id, name FROM " + table + tail);
            ASSERT_TRUE(SQL_SUCCEEDED(rc)) << label.str() << stmt.message();
            const std::string sqlstate = stmt.sqlstate();
            const Cursor opened = readBack(stmt);
            const bool changed = std::ranges::any_of(
                std::array{SQL_ATTR_CURSOR_TYPE, SQL_ATTR_CONCURRENCY, SQL_ATTR_CURSOR_SCROLLABLE},
                [&](SQLINTEGER a) { return asked.at(a) != opened.at(a); });
            if (changed) {
              EXPECT_EQ(rc, SQL_SUCCESS_WITH_INFO) << label.str() << "opened another cursor";
              EXPECT_EQ(sqlstate, "01S02") << label.str();
            }
            if (opened.at(SQL_ATTR_CONCURRENCY) != SQL_CONCUR_READ_ONLY)
              expectChangesWork(stmt, opened, label.str());
            SQLFreeStmt(stmt, SQL_CLOSE);
            SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
          }
        }
      }
    }
  }
}

// The keyset-driven cursor reads its rows from the copy that the server made of them, which shows
// the changes made through it but no others: it claims no sensitivity that it lacks.
TEST_F(DerbyCursorKinds, TheKeysetDrivenCursorClaimsNoSensitivity) {
  Stmt stmt(dbc);
  SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_KEYSET_DRIVEN), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, SQLPOINTER(SQL_CONCUR_VALUES), 0);
  EXPECT_EQ(readBack(stmt).at(SQL_ATTR_CURSOR_SENSITIVITY), SQLULEN{SQL_UNSPECIFIED});
  EXPECT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_SENSITIVITY, SQLPOINTER(SQL_SENSITIVE), 0),
            SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HYC00");
  for (const std::string query : {"SELECT id, name FROM ", "SELECT id FROM "}) {
    const std::string tail = query.find("name") != std::string::npos ? "" : " FOR UPDATE";
    ASSERT_EQ(run(stmt, query + table + tail), SQL_SUCCESS) << stmt.message();
    const Cursor opened = readBack(stmt);
    EXPECT_EQ(opened.at(SQL_ATTR_CURSOR_TYPE), SQLULEN{SQL_CURSOR_KEYSET_DRIVEN});
    EXPECT_EQ(opened.at(SQL_ATTR_CURSOR_SENSITIVITY), SQLULEN{SQL_UNSPECIFIED});
    SQLFreeStmt(stmt, SQL_CLOSE);
  }
}

}  // namespace
}  // namespace zn8::test
