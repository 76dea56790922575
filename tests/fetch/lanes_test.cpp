// A result read while the statement's state is plain answers exactly as the same result read with
// tracing on or a query time-out set, which take every call through the general lane: the same
// values, lengths, row statuses, return codes and diagnostics, call for call.
#include <gmock/gmock.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <sstream>
#include <thread>

#include "support/app_code_page.h"
#include "support/derby.h"
#include "support/odbc.h"
#include "support/scripted_server.h"
#include "support/traced.h"

namespace zn8::test {
namespace {

namespace fs = std::filesystem;

constexpr int manyRows = 2500;

// What a call answered and what it left in the application's buffers, one line a call.
class Transcript {
 public:
  explicit Transcript(SQLHSTMT stmt) : stmt_(stmt) {}

  void call(const std::string& what, SQLRETURN rc) {
    text_ << what << " -> " << rc;
    for (SQLSMALLINT record = 1;; ++record) {
      SQLCHAR state[6] = {}, message[1024] = {};
      SQLINTEGER native = 0;
      SQLSMALLINT length = 0;
      if (!SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, stmt_, record, state, &native, message,
                                       sizeof message, &length)))
        break;
      SQLLEN row = 0;
      SQLINTEGER column = 0;
      SQLGetDiagField(SQL_HANDLE_STMT, stmt_, record, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr);
      SQLGetDiagField(SQL_HANDLE_STMT, stmt_, record, SQL_DIAG_COLUMN_NUMBER, &column, 0, nullptr);
      text_ << " [" << state << " " << native << " row " << row << " column " << column << ": "
            << message << "]";
    }
    text_ << "\n";
  }
  template <typename T>
  void value(const std::string& what, const T& v) {
    text_ << "  " << what << " = " << v << "\n";
  }
  std::string text() const { return text_.str(); }

 private:
  SQLHSTMT stmt_;
  std::ostringstream text_;
};

std::string shown(const SQL_TIMESTAMP_STRUCT& t) {
  std::ostringstream text;
  text << t.year << "-" << t.month << "-" << t.day << " " << t.hour << ":" << t.minute << ":"
       << t.second << "." << t.fraction;
  return text.str();
}

std::string shown(const char* bytes, SQLLEN length) {
  if (length == SQL_NULL_DATA) return "NULL";
  return "'" + std::string(bytes) + "' (" + std::to_string(length) + ")";
}

// UTF-16 text by its code units, up to the terminator.
std::string shown(const SQLWCHAR* units, SQLLEN length) {
  if (length == SQL_NULL_DATA) return "NULL";
  std::string text = "u'";
  for (; *units != 0; ++units)
    text += *units < 0x80 ? std::string(1, char(*units)) : "\\u" + std::to_string(*units) + ";";
  return text + "' (" + std::to_string(length) + ")";
}

// An environment of an ODBC version, connected to the shared Derby with `keywords` added.
struct Connection {
  explicit Connection(SQLINTEGER version = SQL_OV_ODBC3, const std::string& keywords = "")
      : versioned(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(intptr_t{version}), 0)),
        dbc(env) {
    EXPECT_EQ(versioned, SQL_SUCCESS);
    EXPECT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, Derby::shared().connectionString() + keywords)))
        << dbc.message();
  }

  Env env;
  SQLRETURN versioned;
  Dbc dbc;
};

// The ways of reading: plain, and those that take every call through the general lane.
enum class Way { Plain, TimedOut, Asynchronous };

// Rows 1 to 7 of (id, n, b, d, v, t, c, f): row 3 is NULL but for its key, row 4's text isn't a
// number, row 5's text is longer than the buffers, row 6's n is outside a small integer, row 7's
// text is not ASCII.
class Lanes : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    const CodePageVariable utf8("1208");  // row 7's text is written in UTF-8
    Env env;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    Dbc dbc(env);
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS);
    Stmt stmt(dbc);
    table_ = "LANES" + std::to_string(::getpid());
    const auto run = [&](const std::string& sql) {
      SQLFreeStmt(stmt, SQL_CLOSE);
      ASSERT_EQ(SQLExecDirect(stmt, sqlText(sql), SQL_NTS), SQL_SUCCESS) << stmt.message();
    };
    run("CREATE TABLE " + table_ +
        " (id INTEGER NOT NULL, n INTEGER, b BIGINT, d DECIMAL(9,2), v VARCHAR(40), t TIMESTAMP, "
        "c CLOB(1K), f DOUBLE)");
    for (const char* row :
         {"1, 7, 70000000000, 1.50, '11', '2026-01-02 03:04:05.123456', 'first', 1.5",
          "2, -8, -2, -2.25, '-22', '1999-12-31 23:59:59', 'second', -2.5e300",
          "3, NULL, NULL, NULL, NULL, NULL, NULL, NULL",
          "4, 0, 0, 0.00, 'four', '2000-02-29 00:00:00', '', 0",
          "5, 55, 5, 123.45, 'a text longer than the buffers', '2026-12-30 12:00:00', 'fifth', 5",
          "6, 100000, 6, 6.06, '6', '1970-01-01 00:00:00.5', 'sixth', 6.25",
          "7, 7, 7, 7.77, 'caf\u00e9 \u00fcber \u00e5\u00e5\u00e5\u00e5', '2026-07-07 07:07:07', "
          "'seventh', "
          "7e-7"}) {
      run("INSERT INTO " + table_ + " VALUES (" + row + ")");
    }
    run("CREATE TABLE " + table_ + "M (id INTEGER NOT NULL, v VARCHAR(20))");
    std::vector<SQLINTEGER> keys(manyRows);
    std::vector<char> texts(manyRows * 21);
    std::vector<SQLLEN> lengths(manyRows);
    for (int at = 0; at < manyRows; ++at) {
      keys[at] = at;
      lengths[at] = std::snprintf(&texts[at * 21], 21, "row %d", at);
      if (at % 97 == 0) lengths[at] = SQL_NULL_DATA;
    }
    ASSERT_EQ(SQLPrepare(stmt, sqlText("INSERT INTO " + table_ + "M VALUES (?, ?)"), SQL_NTS),
              SQL_SUCCESS);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(SQLULEN(manyRows)), 0);
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, keys.data(), 0,
                     nullptr);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, texts.data(), 21,
                     lengths.data());
    ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << stmt.message();
  }
  static void TearDownTestSuite() {
    Env env;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    Dbc dbc(env);
    driverConnect(dbc, Derby::shared().connectionString());
    Stmt stmt(dbc);
    SQLExecDirect(stmt, sqlText("DROP TABLE " + table_), SQL_NTS);
    SQLExecDirect(stmt, sqlText("DROP TABLE " + table_ + "M"), SQL_NTS);
  }

  // Prepares the query of the key and text of the many rows' table whose key `wanted` holds.
  static void prepareKeyQuery(const Stmt& stmt, SQLINTEGER& wanted) {
    ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &wanted, 0,
                               nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLPrepare(stmt, sqlText("SELECT id, v FROM " + table_ + "M WHERE id = ?"), SQL_NTS),
              SQL_SUCCESS)
        << stmt.message();
  }

  // Every reading of the results, on a fresh connection, in one of the ways of reading;
  // `settings` are added to the connection string.
  static std::string readings(Way way, const std::string& settings = "") {
    const bool timeout = way == Way::TimedOut;
    Env env;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    Dbc dbc(env);
    // A time-out is kept only where the connection can stop the call.
    const std::string interrupt = timeout ? ";Interrupt=2" : "";
    EXPECT_EQ(driverConnect(dbc, Derby::shared().connectionString() + interrupt + settings),
              SQL_SUCCESS);
    Stmt stmt(dbc);
    if (timeout) {
      EXPECT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, SQLPOINTER(60), 0), SQL_SUCCESS);
      SQLULEN kept = 0;
      SQLGetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, &kept, 0, nullptr);
      EXPECT_EQ(kept, 60u) << "the time-out was not kept";
    }
    if (way == Way::Asynchronous) {
      const auto on = SQLPOINTER(SQL_ASYNC_ENABLE_ON);
      EXPECT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ASYNC_ENABLE, on, 0), SQL_SUCCESS) << stmt.message();
    }
    // An asynchronous call is polled to its end; any other ends at once.
    const auto done = [](auto call) {
      SQLRETURN rc;
      while ((rc = call()) == SQL_STILL_EXECUTING) std::this_thread::yield();
      return rc;
    };
    Transcript out(stmt);
    const std::string all = "SELECT id, n, b, d, v, t, f FROM " + table_ + " ORDER BY id";
    const auto open = [&](const std::string& sql) {
      SQLFreeStmt(stmt, SQL_CLOSE);
      SQLFreeStmt(stmt, SQL_UNBIND);
      out.call("open " + sql, done([&] { return SQLExecDirect(stmt, sqlText(sql), SQL_NTS); }));
    };

    // Nothing bound, each value by SQLGetData, in many C types, in pieces, twice and out of order.
    open(all);
    for (int row = 1;; ++row) {
      const SQLRETURN rc = done([&] { return SQLFetch(stmt); });
      out.call("fetch " + std::to_string(row), rc);
      if (!SQL_SUCCEEDED(rc)) break;
      SQLINTEGER slong = -1;
      SQLBIGINT big = -1;
      SQLSMALLINT small = -1;
      SQLSCHAR tiny = -1;
      double real = -1;
      char chars[8] = {};
      SQL_TIMESTAMP_STRUCT stamp{};
      SQLLEN length = -7;
      out.call("id slong",
               done([&] { return SQLGetData(stmt, 1, SQL_C_SLONG, &slong, 0, &length); }));
      out.value("id", std::to_string(slong) + " (" + std::to_string(length) + ")");
      out.call("id again",
               done([&] { return SQLGetData(stmt, 1, SQL_C_SLONG, &slong, 0, &length); }));
      out.call("n stinyint",
               done([&] { return SQLGetData(stmt, 2, SQL_C_STINYINT, &tiny, 0, &length); }));
      out.value("n", std::to_string(tiny) + " (" + std::to_string(length) + ")");
      out.call("n no indicator",
               done([&] { return SQLGetData(stmt, 2, SQL_C_SSHORT, &small, 0, nullptr); }));
      out.value("n", small);
      out.call("n slong",
               done([&] { return SQLGetData(stmt, 2, SQL_C_SLONG, &slong, 0, &length); }));
      out.value("n", std::to_string(slong) + " (" + std::to_string(length) + ")");
      out.call("n slong, no indicator",
               done([&] { return SQLGetData(stmt, 2, SQL_C_SLONG, &slong, 0, nullptr); }));
      out.call("b sbigint",
               done([&] { return SQLGetData(stmt, 3, SQL_C_SBIGINT, &big, 0, &length); }));
      out.value("b", std::to_string(big) + " (" + std::to_string(length) + ")");
      out.call("d char",
               done([&] { return SQLGetData(stmt, 4, SQL_C_CHAR, chars, sizeof chars, &length); }));
      out.value("d", shown(chars, length));
      out.call("v slong",
               done([&] { return SQLGetData(stmt, 5, SQL_C_SLONG, &slong, 0, &length); }));
      out.value("v", std::to_string(slong) + " (" + std::to_string(length) + ")");
      for (int piece = 0; piece < 6; ++piece) {
        std::memset(chars, 0, sizeof chars);
        const SQLRETURN got =
            done([&] { return SQLGetData(stmt, 5, SQL_C_CHAR, chars, sizeof chars, &length); });
        out.call("v char piece", got);
        if (!SQL_SUCCEEDED(got)) break;
        out.value("v", shown(chars, length));
      }
      out.call("t timestamp",
               done([&] { return SQLGetData(stmt, 6, SQL_C_TYPE_TIMESTAMP, &stamp, 0, &length); }));
      out.value("t", shown(stamp) + " (" + std::to_string(length) + ")");
      out.call("t double",
               done([&] { return SQLGetData(stmt, 6, SQL_C_DOUBLE, &real, 0, &length); }));
      out.call("d double, back",
               done([&] { return SQLGetData(stmt, 4, SQL_C_DOUBLE, &real, 0, &length); }));
      out.value("d", std::to_string(real) + " (" + std::to_string(length) + ")");
      out.call("f double",
               done([&] { return SQLGetData(stmt, 7, SQL_C_DOUBLE, &real, 0, &length); }));
      out.value("f", std::to_string(real) + " (" + std::to_string(length) + ")");
      out.call("f again",
               done([&] { return SQLGetData(stmt, 7, SQL_C_DOUBLE, &real, 0, &length); }));
      out.call("column 8",
               done([&] { return SQLGetData(stmt, 8, SQL_C_SLONG, &slong, 0, &length); }));
    }

    // The same values as the text, whole and in pieces, of the application's page and of
    // UTF-16, the last column first: each call as pyodbc and the bench make them.
    open(all);
    for (int row = 1; SQL_SUCCEEDED(done([&] { return SQLFetch(stmt); })); ++row) {
      const std::string at = "row " + std::to_string(row) + " ";
      char chars[64] = {};
      SQLWCHAR units[64] = {}, few[5] = {};
      SQLLEN length = -7;
      for (const SQLUSMALLINT column : {7, 6, 5, 4, 3, 2, 1}) {
        const std::string name = at + "column " + std::to_string(column);
        std::memset(chars, 0, sizeof chars);
        out.call(name + " char", done([&] {
                   return SQLGetData(stmt, column, SQL_C_CHAR, chars, sizeof chars, &length);
                 }));
        out.value("text", shown(chars, length));
        out.call(name + " char again", done([&] {
                   return SQLGetData(stmt, column, SQL_C_CHAR, chars, sizeof chars, &length);
                 }));
        std::memset(units, 0, sizeof units);
        out.call(name + " wchar", done([&] {
                   return SQLGetData(stmt, column, SQL_C_WCHAR, units, sizeof units, &length);
                 }));
        out.value("wide", shown(units, length));
      }
      // A C type other than the first one's, then the text in pieces of two characters.
      for (int piece = 0; piece < 20; ++piece) {
        std::memset(few, 0, sizeof few);
        const SQLRETURN got =
            done([&] { return SQLGetData(stmt, 5, SQL_C_WCHAR, few, sizeof few, &length); });
        out.call(at + "v wchar piece", got);
        if (!SQL_SUCCEEDED(got)) break;
        out.value("v", shown(few, length));
      }
      out.call(at + "d wchar, no indicator", done([&] {
                 return SQLGetData(stmt, 4, SQL_C_WCHAR, units, sizeof units, nullptr);
               }));
      out.value("d", shown(units, 0));
      out.call(at + "v char, no indicator",
               done([&] { return SQLGetData(stmt, 5, SQL_C_CHAR, chars, sizeof chars, nullptr); }));
      out.call(at + "v char, only the length",
               done([&] { return SQLGetData(stmt, 5, SQL_C_CHAR, chars, 0, &length); }));
      out.value("v length", length);
    }
    out.call("fetch after the end", done([&] { return SQLFetch(stmt); }));

    // A row that holds a LOB.
    open("SELECT id, c FROM " + table_ + " ORDER BY id");
    for (int row = 1; SQL_SUCCEEDED(done([&] { return SQLFetch(stmt); })); ++row) {
      SQLINTEGER id = 0;
      char chars[4] = {};
      SQLLEN length = 0;
      out.call("row " + std::to_string(row) + " id",
               done([&] { return SQLGetData(stmt, 1, SQL_C_SLONG, &id, 0, &length); }));
      out.value("id", std::to_string(id) + " (" + std::to_string(length) + ")");
      out.call("c char",
               done([&] { return SQLGetData(stmt, 2, SQL_C_CHAR, chars, sizeof chars, &length); }));
      out.value("c", shown(chars, length));
    }

    // Each number, and a text as UTF-16, in the same C type on every row, as an application reads
    // a result, so that a plain read takes each value from where the fetch found it: a value out
    // of the C type's range, a NULL without an indicator on every other row, the key and the text
    // read twice (a text longer than its buffer in pieces), and the columns out of order. The
    // records are read only after a call that leaves some, as an application reads them, since
    // reading them is a call on the general lane.
    open("SELECT id, n, b, d, f, v FROM " + table_ + " ORDER BY id");
    const auto outcome = [&](const std::string& what, SQLRETURN rc) {
      if (rc == SQL_SUCCESS) return out.value(what, rc);
      out.call(what, rc);
    };
    for (int row = 1; SQL_SUCCEEDED(done([&] { return SQLFetch(stmt); })); ++row) {
      const std::string at = "same types, row " + std::to_string(row) + " ";
      SQLLEN length = -7;
      SQLLEN* const indicator = row % 2 == 0 ? &length : nullptr;
      SQLINTEGER key = -1, b = -1;
      SQLSCHAR n = -1;
      double d = -1, f = -1;
      outcome(at + "n stinyint",
              done([&] { return SQLGetData(stmt, 2, SQL_C_STINYINT, &n, 0, indicator); }));
      out.value("n", std::to_string(n) + " (" + std::to_string(length) + ")");
      outcome(at + "id slong",
              done([&] { return SQLGetData(stmt, 1, SQL_C_SLONG, &key, 0, &length); }));
      outcome(at + "id again",
              done([&] { return SQLGetData(stmt, 1, SQL_C_SLONG, &key, 0, &length); }));
      out.value("id", std::to_string(key) + " (" + std::to_string(length) + ")");
      outcome(at + "f double",
              done([&] { return SQLGetData(stmt, 5, SQL_C_DOUBLE, &f, 0, indicator); }));
      out.value("f", std::to_string(f));
      outcome(at + "b slong",
              done([&] { return SQLGetData(stmt, 3, SQL_C_SLONG, &b, 0, &length); }));
      out.value("b", std::to_string(b) + " (" + std::to_string(length) + ")");
      outcome(at + "d double",
              done([&] { return SQLGetData(stmt, 4, SQL_C_DOUBLE, &d, 0, &length); }));
      out.value("d", std::to_string(d) + " (" + std::to_string(length) + ")");
      SQLWCHAR units[24] = {};
      length = -7;
      outcome(at + "v wchar", done([&] {
                return SQLGetData(stmt, 6, SQL_C_WCHAR, units, sizeof units, indicator);
              }));
      out.value("v", shown(units, length));
      std::memset(units, 0, sizeof units);
      outcome(at + "v again",
              done([&] { return SQLGetData(stmt, 6, SQL_C_WCHAR, units, sizeof units, &length); }));
      out.value("v", shown(units, length));
    }

    // Bound a row at a time, with a row status, then rebound and unbound between fetches, then
    // read with SQLGetData beside the bound columns.
    open("SELECT id, n, d, v, t FROM " + table_ + " ORDER BY id");
    SQLINTEGER id = 0, n = 0;
    SQLBIGINT wide = 0;
    char d[12] = {}, v[6] = {};
    SQL_TIMESTAMP_STRUCT t{};
    SQLLEN idLength = 0, nLength = 0, dLength = 0, vLength = 0, tLength = 0;
    SQLUSMALLINT status[4] = {};
    SQLULEN fetched = 0;
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, status, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    SQLBindCol(stmt, 1, SQL_C_SLONG, &id, 0, &idLength);
    SQLBindCol(stmt, 2, SQL_C_SLONG, &n, 0, &nLength);
    SQLBindCol(stmt, 3, SQL_C_CHAR, d, sizeof d, &dLength);
    SQLBindCol(stmt, 4, SQL_C_CHAR, v, sizeof v, &vLength);
    SQLBindCol(stmt, 5, SQL_C_TYPE_TIMESTAMP, &t, 0, &tLength);
    for (int row = 1; row <= 7; ++row) {
      std::memset(v, 0, sizeof v);
      const SQLRETURN rc = done([&] { return SQLFetch(stmt); });
      out.call("bound fetch " + std::to_string(row), rc);
      out.value("status", std::to_string(status[0]) + " fetched " + std::to_string(fetched));
      if (rc == SQL_NO_DATA) break;
      out.value("id", std::to_string(id) + " (" + std::to_string(idLength) + ")");
      out.value("n", std::to_string(n) + " (" + std::to_string(nLength) + ")");
      out.value("d", shown(d, dLength));
      out.value("v", shown(v, vLength));
      out.value("t", shown(t) + " (" + std::to_string(tLength) + ")");
      if (row == 2) {
        SQLBindCol(stmt, 1, SQL_C_SBIGINT, &wide, 0, &idLength);
        SQLBindCol(stmt, 3, SQL_C_CHAR, nullptr, 0, nullptr);
      }
      if (row == 3) out.value("id wide", wide);
      if (row == 4) {
        SQLFreeStmt(stmt, SQL_UNBIND);
        SQLBindCol(stmt, 2, SQL_C_CHAR, v, sizeof v, &nLength);
      }
      if (row == 5) {
        SQLINTEGER key = 0;
        out.call("id beside the bound",
                 done([&] { return SQLGetData(stmt, 1, SQL_C_SLONG, &key, 0, &idLength); }));
        out.value("id", key);
        out.call("n bound, by SQLGetData",
                 done([&] { return SQLGetData(stmt, 2, SQL_C_SLONG, &key, 0, &nLength); }));
      }
    }

    // Numbers bound beside a value read by SQLGetData, one of them without an indicator: the NULL
    // fails its own row only. Then the key is rebound into another buffer, everything is unbound,
    // and the cursor is closed and opened again, between fetches.
    open("SELECT id, n, b FROM " + table_ + " ORDER BY id");
    {
      SQLINTEGER key = -1, number = -1, other = -1;
      SQLLEN keyLength = 0;
      SQLBindCol(stmt, 1, SQL_C_SLONG, &key, 0, &keyLength);
      SQLBindCol(stmt, 2, SQL_C_SLONG, &number, 0, nullptr);
      for (int call = 1; call <= 13; ++call) {
        key = number = other = -1;
        keyLength = -7;
        const SQLRETURN rc = done([&] { return SQLFetch(stmt); });
        out.call("numbers " + std::to_string(call), rc);
        out.value("status", std::to_string(status[0]) + " fetched " + std::to_string(fetched));
        if (rc == SQL_NO_DATA) break;
        out.value("key", std::to_string(key) + " (" + std::to_string(keyLength) + ")");
        out.value("n", number);
        out.value("other", other);
        SQLBIGINT big = -1;
        SQLLEN length = -7;
        out.call("b by SQLGetData",
                 done([&] { return SQLGetData(stmt, 3, SQL_C_SBIGINT, &big, 0, &length); }));
        out.value("b", std::to_string(big) + " (" + std::to_string(length) + ")");
        if (call == 3) SQLBindCol(stmt, 1, SQL_C_SLONG, &other, 0, &keyLength);
        if (call == 5) SQLFreeStmt(stmt, SQL_UNBIND);
        if (call == 6) {
          open("SELECT id, n, b FROM " + table_ + " ORDER BY id");
          SQLBindCol(stmt, 1, SQL_C_SLONG, &key, 0, &keyLength);
        }
      }
    }

    // Texts bound beside the keys, the same binding for every row: the one too long for its buffer
    // is cut on its own row, with its warning, and the rows around it are whole.
    open("SELECT id, v FROM " + table_ + " ORDER BY id");
    {
      SQLINTEGER key = -1;
      char text[6] = {};
      SQLLEN keyLength = 0, textLength = 0;
      SQLBindCol(stmt, 1, SQL_C_SLONG, &key, 0, &keyLength);
      SQLBindCol(stmt, 2, SQL_C_CHAR, text, sizeof text, &textLength);
      for (int row = 1; row <= 7; ++row) {
        std::memset(text, 0, sizeof text);
        const SQLRETURN rc = done([&] { return SQLFetch(stmt); });
        out.call("texts " + std::to_string(row), rc);
        out.value("status", std::to_string(status[0]) + " fetched " + std::to_string(fetched));
        if (rc == SQL_NO_DATA) break;
        out.value("key", std::to_string(key) + " (" + std::to_string(keyLength) + ")");
        out.value("text", shown(text, textLength));
      }
    }

    // A rowset of four bound by column with a row status array: a row that can't be converted
    // gives its row an error and the others their values.
    open("SELECT id, v FROM " + table_ + " ORDER BY id");
    SQLINTEGER ids[4] = {}, vs[4] = {};
    SQLLEN idLengths[4] = {}, vLengths[4] = {};
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(4), 0);
    SQLBindCol(stmt, 1, SQL_C_SLONG, ids, 0, idLengths);
    SQLBindCol(stmt, 2, SQL_C_SLONG, vs, 0, vLengths);
    for (int rowset = 1; rowset <= 3; ++rowset) {
      const SQLRETURN rc = done([&] { return SQLFetch(stmt); });
      out.call("rowset " + std::to_string(rowset), rc);
      if (rc == SQL_NO_DATA) break;
      for (SQLULEN row = 0; row < fetched; ++row) {
        out.value("row", std::to_string(status[row]) + ": " + std::to_string(ids[row]) + " (" +
                             std::to_string(idLengths[row]) + ") " + std::to_string(vs[row]) +
                             " (" + std::to_string(vLengths[row]) + ")");
      }
    }
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(1), 0);

    // Many rows, over many received blocks: bound, then by SQLGetData, then through
    // SQLFetchScroll, with the rowset changed between fetches and then left as it is.
    const std::string many = "SELECT id, v FROM " + table_ + "M ORDER BY id";
    for (int reading = 0; reading < 4; ++reading) {
      open(many);
      long sum = 0, nulls = 0, matching = 0, calls = 0, keyLengthsRight = 0;
      // Room for a rowset of two; the first row of each is checked.
      SQLINTEGER keys[2] = {};
      char texts[2][21] = {};
      SQLLEN keyLengths[2] = {}, textLengths[2] = {};
      SQLINTEGER& key = keys[0];
      char* text = texts[0];
      SQLLEN& textLength = textLengths[0];
      // The fourth binds the key alone, and reads the text beside it.
      if (reading != 1) SQLBindCol(stmt, 1, SQL_C_SLONG, keys, 0, keyLengths);
      if (reading != 1 && reading != 3)
        SQLBindCol(stmt, 2, SQL_C_CHAR, texts, sizeof texts[0], textLengths);
      SQLRETURN rc;
      while (true) {
        if (reading == 2) {
          SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(SQLULEN(calls % 3 == 0 ? 1 : 2)),
                         0);
          rc = done([&] { return SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0); });
        } else if (reading == 3) {
          rc = done([&] { return SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0); });
        } else {
          rc = done([&] { return SQLFetch(stmt); });
        }
        if (rc != SQL_SUCCESS) break;
        ++calls;
        if (reading == 1)
          done([&] { return SQLGetData(stmt, 1, SQL_C_SLONG, &key, 0, keyLengths); });
        if (reading == 1 || reading == 3)
          done([&] { return SQLGetData(stmt, 2, SQL_C_CHAR, text, sizeof texts[0], &textLength); });
        sum += key;
        keyLengthsRight += keyLengths[0] == SQLLEN(sizeof key);
        if (textLength == SQL_NULL_DATA) {
          ++nulls;
        } else if (std::string(text) == "row " + std::to_string(key)) {
          ++matching;
        }
      }
      out.call("many, reading " + std::to_string(reading), rc);
      out.value("calls", calls);
      out.value("sum of the keys read", sum);
      out.value("keys of the right length", keyLengthsRight);
      out.value("NULL texts", nulls);
      out.value("texts matching their keys", matching);
      SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(1), 0);
    }
    // Reads refused by a state that changed since the last one: the data no longer retrieved, and a
    // rowset of two scrolled to, which a fetch on the fast lane may bring about.
    open("SELECT id FROM " + table_ + " ORDER BY id");
    {
      SQLINTEGER key = -1;
      SQLLEN length = 0;
      const auto read = [&](const std::string& what) {
        out.call(what, done([&] { return SQLGetData(stmt, 1, SQL_C_SLONG, &key, 0, &length); }));
        out.value("key", std::to_string(key) + " (" + std::to_string(length) + ")");
      };
      out.call("fetch before the states", done([&] { return SQLFetch(stmt); }));
      read("getdata, plain");
      SQLSetStmtAttr(stmt, SQL_ATTR_RETRIEVE_DATA, SQLPOINTER(SQL_RD_OFF), 0);
      read("getdata, data not retrieved");
      SQLSetStmtAttr(stmt, SQL_ATTR_RETRIEVE_DATA, SQLPOINTER(SQL_RD_ON), 0);
      SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(2), 0);
      for (int round = 1; round <= 2; ++round) {
        const std::string of = " of two, " + std::to_string(round);
        out.call("fetch" + of, done([&] { return SQLFetch(stmt); }));
        read("getdata after the fetch" + of);
        out.call("scroll" + of, done([&] { return SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0); }));
        read("getdata after the scroll" + of);
      }
      SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(1), 0);
    }
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);

    // A statement with no result, and one closed: the sequence errors come through either lane.
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLINTEGER key = 0;
    SQLLEN length = 0;
    out.call("fetch, nothing open", done([&] { return SQLFetch(stmt); }));
    out.call("getdata, nothing open",
             done([&] { return SQLGetData(stmt, 1, SQL_C_SLONG, &key, 0, &length); }));
    open("SELECT id FROM " + table_ + " ORDER BY id");
    out.call("getdata before the fetch",
             done([&] { return SQLGetData(stmt, 1, SQL_C_SLONG, &key, 0, &length); }));
    return out.text();
  }

  static std::string table_;
};

std::string Lanes::table_;

TEST_F(Lanes, APlainStatementReadsAsTheTracedAndTimedOutOnesDo) {
  // Read by an application of UTF-8 first, and of ISO-8859-1 at the end.
  std::optional<CodePageVariable> utf8(std::in_place, "1208");
  const std::string plain = readings(Way::Plain);
  // The transcript must have seen what it compares: values, errors, warnings and the last row.
  EXPECT_THAT(plain, testing::HasSubstr("22018"));
  EXPECT_THAT(plain, testing::HasSubstr("01004"));
  EXPECT_THAT(plain, testing::HasSubstr("22002"));
  EXPECT_THAT(plain, testing::HasSubstr("sum of the keys read = " +
                                        std::to_string(manyRows * (manyRows - 1) / 2)));

  EXPECT_EQ(readings(Way::TimedOut), plain) << "with a query time-out";
  EXPECT_EQ(readings(Way::Asynchronous), plain) << "asynchronously";
  // Rows cut by the ends of the buffers that the cursor keeps them in, in the middle of the loop.
  EXPECT_EQ(readings(Way::Plain, ";CSMBufferSize=64"), plain) << "with small buffers";

  const auto traced = readTraced("lanes", [&] { return readings(Way::Plain); });
  EXPECT_THAT(traced.trace, testing::HasSubstr("SQLGetData")) << "the trace was not on";
  EXPECT_EQ(traced.result, plain) << "with tracing on";

  // An application whose page isn't UTF-8 gets its text converted alike through either lane.
  EXPECT_THAT(plain, testing::HasSubstr("'caf\xc3\xa9 \xc3\xbc"));
  EXPECT_THAT(plain, testing::HasSubstr("u'caf\\u233; \\u252;"));
  utf8.reset();
  const AsApplicationOf application(latin1);
  ASSERT_TRUE(application.active()) << "no application of ISO-8859-1 could be made";
  const std::string latin = readings(Way::Plain);
  EXPECT_THAT(latin, testing::HasSubstr("'caf\xe9 \xfc"
                                        "ber \xe5\xe5\xe5\xe5' (14)"));
  EXPECT_EQ(readings(Way::TimedOut), latin) << "in ISO-8859-1, with a query time-out";
}

// Each fetch's and each read's records are its own: a row whose text is cut warns, and the plain
// row after it answers SQL_SUCCESS with no record, whichever lane either took.
TEST_F(Lanes, AWarningIsNotLeftForTheNextCall) {
  const Connection connection;
  Stmt stmt(connection.dbc);
  char text[7] = {};  // "row 99" fits, "row 100" is cut
  SQLLEN length = 0;
  ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_CHAR, text, sizeof text, &length), SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(stmt, sqlText("SELECT v, id FROM " + table_ + "M ORDER BY id"), SQL_NTS),
            SQL_SUCCESS);
  const auto records = [&] {
    SQLINTEGER count = 0;
    SQLGetDiagField(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_NUMBER, &count, 0, nullptr);
    return count;
  };
  int wrong = 0, warned = 0, plainAfterWarning = 0;
  for (int id = 0; id < manyRows; ++id) {
    const bool null = id % 97 == 0, cut = !null && id >= 100;
    const SQLRETURN rc = SQLFetch(stmt);
    const bool right = rc == (cut ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS) &&
                       records() == (cut ? 1 : 0) && (!cut || stmt.sqlstate() == "01004") &&
                       length == (null ? SQL_NULL_DATA : SQLLEN(std::to_string(id).size() + 4));
    SQLINTEGER key = -1;
    const bool read =
        SQLGetData(stmt, 2, SQL_C_SLONG, &key, 0, nullptr) == SQL_SUCCESS && records() == 0;
    wrong += !(right && read && key == id);
    if (null && id > 100) ++plainAfterWarning;
    warned += cut;
  }
  EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
  EXPECT_EQ(wrong, 0) << "calls that answered otherwise than their own row says";
  EXPECT_GT(warned, 2000);
  EXPECT_GT(plainAfterWarning, 20);
}

// Tracing switched on while a cursor is read traces every call from then on, and switched off
// again, none.
TEST_F(Lanes, ATraceSwitchedOnMidCursorSeesEveryLaterCall) {
  const Connection connection;
  Stmt stmt(connection.dbc);
  ASSERT_EQ(SQLExecDirect(stmt, sqlText("SELECT id FROM " + table_ + "M ORDER BY id"), SQL_NTS),
            SQL_SUCCESS);
  const auto read = [&](int rows) {
    for (int row = 0; row < rows; ++row) {
      SQLINTEGER key = 0;
      ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
      ASSERT_EQ(SQLGetData(stmt, 1, SQL_C_SLONG, &key, 0, nullptr), SQL_SUCCESS);
    }
  };
  read(20);
  const fs::path file =
      fs::temp_directory_path() / ("zn8midcursor" + std::to_string(getpid()) + ".trc");
  const std::string on = "trace=1;TraceFileName=" + file.string();
  ASSERT_EQ(SQLSetEnvAttr(SQL_NULL_HENV, SQL_ATTR_TRACE, sqlText(on), SQL_NTS), SQL_SUCCESS);
  read(7);
  SQLSetEnvAttr(SQL_NULL_HENV, SQL_ATTR_TRACE, sqlText("TRACE=0"), SQL_NTS);
  read(20);
  std::ifstream trace(file);
  int fetches = 0, reads = 0;
  for (std::string line; std::getline(trace, line);) {
    fetches += line.starts_with("SQLFetch(");
    reads += line.starts_with("SQLGetData(");
  }
  fs::remove(file);
  EXPECT_EQ(fetches, 7 * 2) << "each traced fetch is an entry and an exit";
  EXPECT_EQ(reads, 7 * 2);
}

// The scrolling fetches' arguments reach the trace as the application gave them, on a cursor that
// the fast lane had been serving until the trace came on.
TEST_F(Lanes, ATraceShowsTheScrollingFetchesArguments) {
  const Connection connection;
  Stmt stmt(connection.dbc);
  ASSERT_EQ(SQLExecDirect(stmt, sqlText("SELECT id FROM " + table_ + "M ORDER BY id"), SQL_NTS),
            SQL_SUCCESS);
  for (int row = 0; row < 20; ++row)
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0), SQL_SUCCESS);
  const fs::path file =
      fs::temp_directory_path() / ("zn8scrolltrace" + std::to_string(getpid()) + ".trc");
  const std::string on = "trace=1;TraceFileName=" + file.string();
  ASSERT_EQ(SQLSetEnvAttr(SQL_NULL_HENV, SQL_ATTR_TRACE, sqlText(on), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(SQLFetchScroll(stmt, SQL_FETCH_NEXT, 987654321012LL), SQL_SUCCESS);
  EXPECT_EQ(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0), SQL_ERROR) << "a forward-only cursor";
  EXPECT_EQ(stmt.sqlstate(), "HY106");
  SQLSetEnvAttr(SQL_NULL_HENV, SQL_ATTR_TRACE, sqlText("TRACE=0"), SQL_NTS);
  std::ostringstream trace;
  trace << std::ifstream(file).rdbuf();
  fs::remove(file);
  EXPECT_THAT(trace.str(),
              testing::HasSubstr("fFetchType=SQL_FETCH_NEXT, iFetchOffset=987654321012 )"));
  EXPECT_THAT(trace.str(), testing::HasSubstr("fFetchType=SQL_FETCH_FIRST, iFetchOffset=0 )"));
}

// A change between two fetches that a row stepped to in hand could miss: each is made every
// seventh row of the 2,500 keys and their texts, bound a row at a time, and every row read must
// be the one that follows the last, with its text, its status and the count fetched, up to the end.
struct ChangeBetweenFetches {
  const char* name;
  const char* keywords;  // added to the connection string
  // Before the open, and then between fetches; `round` counts the changes made.
  std::function<void(SQLHSTMT stmt, SQLHDBC dbc)> before;
  std::function<void(SQLHSTMT stmt, SQLHDBC dbc, int round)> change;
  int rows = manyRows;  // that the cursor delivers
};

TEST_F(Lanes, ChangesBetweenFetchesLeaveEveryRowInItsPlace) {
  struct Row {
    SQLINTEGER key;
    SQLLEN keyLength;
    char text[21];
    SQLLEN textLength;
  };
  // Two rows' room, so that a moved offset or a rowset of two has somewhere to go.
  Row rows[2] = {};
  SQLLEN offset = 0;
  const std::string keys = "SELECT id, v FROM " + table_ + "M ORDER BY id";
  const auto bindInto = [&](SQLHSTMT stmt, Row& row) {
    SQLBindCol(stmt, 1, SQL_C_SLONG, &row.key, 0, &row.keyLength);
    SQLBindCol(stmt, 2, SQL_C_CHAR, row.text, sizeof row.text, &row.textLength);
  };
  const auto readsAll = [&](SQLHSTMT other) {
    SQLINTEGER key = 0;
    int read = 0;
    SQLBindCol(other, 1, SQL_C_SLONG, &key, 0, nullptr);
    EXPECT_EQ(SQLExecDirect(other, sqlText("SELECT id FROM " + table_ + " ORDER BY id"), SQL_NTS),
              SQL_SUCCESS);
    while (SQLFetch(other) == SQL_SUCCESS) ++read;
    SQLFreeStmt(other, SQL_CLOSE);
    EXPECT_EQ(read, 7);
  };
  // A second cursor of the same keys on the same connection, read a row at each change.
  std::optional<Stmt> second;
  SQLINTEGER secondKey = -1;
  int secondRead = 0;

  const ChangeBetweenFetches changes[] = {
      {"nothing", "", nullptr, [](SQLHSTMT, SQLHDBC, int) {}},
      {"a value read by SQLGetData", "", nullptr,
       [](SQLHSTMT stmt, SQLHDBC, int) {
         SQLINTEGER key = -1;
         EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_SLONG, &key, 0, nullptr), SQL_SUCCESS);
       }},
      {"a rowset of two, then one again", "", nullptr,
       [&](SQLHSTMT stmt, SQLHDBC, int round) {
         SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(SQLULEN(round % 2 ? 1 : 2)), 0);
       }},
      {"the key bound into the other row and back", "", nullptr,
       [&](SQLHSTMT stmt, SQLHDBC, int round) {
         Row& into = rows[round % 2];
         SQLBindCol(stmt, 1, SQL_C_SLONG, &into.key, 0, &into.keyLength);
         SQLBindCol(stmt, 2, SQL_C_CHAR, into.text, sizeof into.text, &into.textLength);
       }},
      {"the bind offset's value moved without a call", "",
       [&](SQLHSTMT stmt, SQLHDBC) {
         SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_OFFSET_PTR, &offset, 0);
       },
       [&](SQLHSTMT, SQLHDBC, int round) { offset = round % 2 ? 0 : SQLLEN(sizeof(Row)); }},
      {"the count read ahead by SQLRowCount", "",
       [](SQLHSTMT stmt, SQLHDBC) {
         SQLSetStmtAttr(stmt, SQL_ATTR_ROWCOUNT_PREFETCH, SQLPOINTER(1), 0);
       },
       [](SQLHSTMT stmt, SQLHDBC, int) {
         SQLLEN count = 0;
         EXPECT_TRUE(SQL_SUCCEEDED(SQLRowCount(stmt, &count)));
       }},
      {"another statement's result read to its end under autocommit", ";CursorHold=1", nullptr,
       [&](SQLHSTMT, SQLHDBC dbc, int) {
         Stmt other(dbc);
         readsAll(other);
       }},
      {"another cursor of the connection stepped in turn", "",
       [&](SQLHSTMT, SQLHDBC dbc) {
         second.emplace(dbc);
         SQLBindCol(*second, 1, SQL_C_SLONG, &secondKey, 0, nullptr);
         EXPECT_EQ(SQLExecDirect(*second, sqlText(keys), SQL_NTS), SQL_SUCCESS);
       },
       [&](SQLHSTMT, SQLHDBC, int) {
         EXPECT_EQ(SQLFetch(*second), SQL_SUCCESS);
         EXPECT_EQ(secondKey, secondRead++) << "the second cursor";
       }},
      {"the rows limited by SQL_ATTR_MAX_ROWS", "",
       [](SQLHSTMT stmt, SQLHDBC) { SQLSetStmtAttr(stmt, SQL_ATTR_MAX_ROWS, SQLPOINTER(1000), 0); },
       [](SQLHSTMT, SQLHDBC, int) {}, 1000},
  };
  for (const ChangeBetweenFetches& change : changes) {
    SCOPED_TRACE(change.name);
    const Connection connection(SQL_OV_ODBC3, change.keywords);
    Stmt stmt(connection.dbc);
    std::memset(rows, 0, sizeof rows);
    offset = 0;
    secondRead = 0;
    SQLUSMALLINT status[2] = {};
    SQLULEN fetched = 0;
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, status, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, SQLPOINTER(sizeof(Row)), 0);
    bindInto(stmt, rows[0]);
    if (change.before) change.before(stmt, connection.dbc);
    ASSERT_EQ(SQLExecDirect(stmt, sqlText(keys), SQL_NTS), SQL_SUCCESS) << stmt.message();
    int next = 0, wrong = 0, round = 0, fetches = 0;
    SQLRETURN rc;
    // Where the bound columns of the rowset's first row lie now.
    const Row* first = &rows[0];
    while ((rc = SQLFetch(stmt)) == SQL_SUCCESS) {
      for (SQLULEN at = 0; at < fetched; ++at, ++next) {
        const Row& row = first[at + size_t(offset) / sizeof(Row)];
        const std::string text = "row " + std::to_string(next);
        const bool null = next % 97 == 0;
        wrong += row.key != next || row.keyLength != SQLLEN(sizeof(SQLINTEGER)) ||
                 status[at] != SQL_ROW_SUCCESS ||
                 (null ? row.textLength != SQL_NULL_DATA
                       : row.textLength != SQLLEN(text.size()) || text != row.text);
      }
      if (++fetches % 7 == 0) {
        change.change(stmt, connection.dbc, ++round);
        if (std::string(change.name).starts_with("the key bound")) first = &rows[round % 2];
      }
    }
    EXPECT_EQ(rc, SQL_NO_DATA) << stmt.message();
    EXPECT_EQ(next, change.rows) << "rows read";
    EXPECT_EQ(wrong, 0) << "rows read otherwise than the cursor holds them";
    second.reset();
  }
}

// A prepared one-row query opened again and again fetches its first row by what the last open
// kept of the bound columns only while the bindings stand: between the opens, a change of the
// bindings or another query of other columns on the connection, and every first fetch gives the
// row of its key where its bindings say, and the next one the end of the data.
// The key and the text of a row of the many rows' table, bound.
struct BoundRow {
  SQLINTEGER key = -1;
  SQLLEN keyLength = 0;
  char text[21] = {};
  SQLLEN textLength = 0;
};

TEST_F(Lanes, AReopenedQueryFetchesItsFirstRowByTheBindingsAsTheyAre) {
  BoundRow rows[2];
  char keyText[12] = {};
  const Connection connection;
  Stmt stmt(connection.dbc), other(connection.dbc);
  struct Change {
    const char* name;
    std::function<void(int round)> make;
    int into = 0;  // the row of `rows` that the columns are bound into
    bool keyAsText = false;
    bool textBound = true;
  };
  const auto bind = [&](BoundRow& row) {
    SQLBindCol(stmt, 1, SQL_C_SLONG, &row.key, 0, &row.keyLength);
    SQLBindCol(stmt, 2, SQL_C_CHAR, row.text, sizeof row.text, &row.textLength);
  };
  const Change changes[] = {
      {"nothing", [](int) {}},
      {"the columns bound into the other row", [&](int) { bind(rows[1]); }, 1},
      {"back again", [&](int) { bind(rows[0]); }},
      {"the key bound as text",
       [&](int) { SQLBindCol(stmt, 1, SQL_C_CHAR, keyText, sizeof keyText, &rows[0].keyLength); },
       0, true},
      {"the text unbound",
       [&](int) {
         bind(rows[0]);
         SQLBindCol(stmt, 2, SQL_C_CHAR, nullptr, 0, nullptr);
       },
       0, false, false},
      {"another query of other columns opened and closed",
       [&](int) {
         bind(rows[0]);
         SQLINTEGER key = 0;
         SQLBindCol(other, 1, SQL_C_SLONG, &key, 0, nullptr);
         ASSERT_EQ(
             SQLExecDirect(other, sqlText("SELECT id FROM " + table_ + "M WHERE id = 3"), SQL_NTS),
             SQL_SUCCESS);
         EXPECT_EQ(SQLFetch(other), SQL_SUCCESS);
         EXPECT_EQ(key, 3);
         SQLFreeStmt(other, SQL_CLOSE);
       }},
      {"nothing again", [](int) {}},
  };
  SQLUSMALLINT status = 0;
  SQLULEN fetched = 0;
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, &status, 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
  SQLINTEGER wanted = 0;
  prepareKeyQuery(stmt, wanted);
  bind(rows[0]);
  int round = 0;
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    change.make(round);
    // Each change is opened three times, so that the later opens find what the first one kept.
    for (int open = 0; open < 3; ++open, ++round) {
      wanted = 97 * (round % 3) + round;  // a null text every third round
      rows[0] = rows[1] = {};
      std::memset(keyText, 0, sizeof keyText);
      status = 0xEEEE;
      fetched = 0;
      ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << stmt.message();
      ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
      SQLLEN rowCount = -7;
      SQLGetDiagField(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_ROW_COUNT, &rowCount, 0, nullptr);
      EXPECT_EQ(rowCount, 0) << "a fetch reports no row count, where the open reported -1";
      const BoundRow& row = rows[change.into];
      if (change.keyAsText) {
        EXPECT_EQ(std::string(keyText), std::to_string(wanted));
      } else {
        EXPECT_EQ(row.key, wanted);
      }
      const bool null = wanted % 97 == 0;
      if (!change.textBound) {
        EXPECT_EQ(row.textLength, 0);
      } else if (null) {
        EXPECT_EQ(row.textLength, SQL_NULL_DATA);
      } else {
        EXPECT_EQ(std::string(row.text), "row " + std::to_string(wanted));
      }
      EXPECT_EQ(status, SQL_ROW_SUCCESS);
      EXPECT_EQ(fetched, 1u);
      char read[21] = {};
      SQLLEN length = 0;
      EXPECT_TRUE(SQL_SUCCEEDED(SQLGetData(stmt, 2, SQL_C_CHAR, read, sizeof read, &length)));
      EXPECT_EQ(length, null ? SQL_NULL_DATA : SQLLEN(("row " + std::to_string(wanted)).size()));
      EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA) << stmt.message();
      ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
    }
  }
}

// A statement prepared again, its bindings as they were, opens a query whose columns are as many
// but of other types, and back: each first fetch reads its rows by its own columns, not by the
// plan that the last cursor set aside.
TEST_F(Lanes, AQueryPreparedAgainOfOtherTypesFetchesByItsOwnColumns) {
  const Connection connection;
  Stmt stmt(connection.dbc);
  SQLBIGINT key = -1;
  char text[21] = {};
  SQLLEN keyLength = 0, textLength = 0;
  ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_SBIGINT, &key, 0, &keyLength), SQL_SUCCESS);
  ASSERT_EQ(SQLBindCol(stmt, 2, SQL_C_CHAR, text, sizeof text, &textLength), SQL_SUCCESS);
  SQLINTEGER wanted = 0;
  ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &wanted, 0,
                             nullptr),
            SQL_SUCCESS);
  struct Query {
    std::string sql;
    int64_t factor;  // of the key that the first column gives
  };
  const std::string from = " FROM " + table_ + "M WHERE id = ?";
  const Query queries[] = {{"SELECT id, v" + from, 1},
                           {"SELECT CAST(id AS BIGINT) * 3, v" + from, 3},
                           {"SELECT id, v" + from, 1}};
  for (const Query& query : queries) {
    SCOPED_TRACE(query.sql);
    ASSERT_EQ(SQLPrepare(stmt, sqlText(query.sql), SQL_NTS), SQL_SUCCESS) << stmt.message();
    for (int open = 0; open < 3; ++open) {
      wanted = 10 + open;
      key = -1;
      std::memset(text, 0, sizeof text);
      ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << stmt.message();
      ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
      EXPECT_EQ(key, wanted * query.factor);
      EXPECT_EQ(std::string(text), "row " + std::to_string(wanted));
      EXPECT_EQ(textLength, SQLLEN(("row " + std::to_string(wanted)).size()));
      EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
      ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
    }
  }
}

// Two statements of one query take turns on a connection: the cursor block that one's close keeps,
// with the row descriptor and the plan that stands for it, serves the other's open. Each first
// fetch reads into its own statement's bindings, the key as a number or as text, and leaves the
// other's buffers as that one's own fetch left them.
TEST_F(Lanes, TwoStatementsOfOneQueryTakingTurnsFetchIntoTheirOwnBindings) {
  const Connection connection;
  Stmt first(connection.dbc), second(connection.dbc);
  BoundRow rows[2];
  char keyText[12] = {};
  SQLINTEGER wanted[2] = {};
  prepareKeyQuery(first, wanted[0]);
  prepareKeyQuery(second, wanted[1]);
  ASSERT_EQ(SQLBindCol(first, 1, SQL_C_SLONG, &rows[0].key, 0, &rows[0].keyLength), SQL_SUCCESS);
  ASSERT_EQ(SQLBindCol(second, 1, SQL_C_CHAR, keyText, sizeof keyText, &rows[1].keyLength),
            SQL_SUCCESS);
  for (int turn = 0; turn < 2; ++turn) {
    BoundRow& row = rows[turn];
    ASSERT_EQ(SQLBindCol(turn == 0 ? first : second, 2, SQL_C_CHAR, row.text, sizeof row.text,
                         &row.textLength),
              SQL_SUCCESS);
  }
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    const int turn = round % 2;
    const Stmt& stmt = turn == 0 ? first : second;
    const BoundRow other = rows[1 - turn];
    wanted[turn] = 10 + round;
    rows[turn] = {};
    if (turn == 1) std::memset(keyText, 0, sizeof keyText);
    ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << stmt.message();
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
    const std::string text = "row " + std::to_string(wanted[turn]);
    if (turn == 0) {
      EXPECT_EQ(rows[0].key, wanted[0]);
    } else {
      EXPECT_EQ(std::string(keyText), std::to_string(wanted[1]));
      EXPECT_EQ(rows[1].keyLength, SQLLEN(std::to_string(wanted[1]).size()));
      EXPECT_EQ(rows[1].key, -1) << "the second statement binds no number";
    }
    EXPECT_EQ(std::string(rows[turn].text), text);
    EXPECT_EQ(rows[turn].textLength, SQLLEN(text.size()));
    const BoundRow& left = rows[1 - turn];
    EXPECT_EQ(left.key, other.key);
    EXPECT_EQ(left.keyLength, other.keyLength);
    EXPECT_EQ(std::string(left.text), std::string(other.text));
    EXPECT_EQ(left.textLength, other.textLength);
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA) << stmt.message();
    ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
  }
}

// A timestamp bound as SQL_C_TYPE_TIMESTAMP, which the step to a row in hand reads itself, keeps
// every length of its fraction, its null and its length, open after open of one statement, and
// reads as SQLGetData's conversion reads it.
TEST_F(Lanes, ATimestampSteppedToKeepsEveryLengthOfItsFraction) {
  const Connection connection;
  Stmt stmt(connection.dbc);
  char text[40] = {};
  SQLLEN textLength = SQL_NTS;
  ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 32, 0, text,
                             sizeof text, &textLength),
            SQL_SUCCESS);
  ASSERT_EQ(SQLPrepare(stmt, sqlText("VALUES CAST(CAST(? AS VARCHAR(32)) AS TIMESTAMP)"), SQL_NTS),
            SQL_SUCCESS)
      << stmt.message();
  SQL_TIMESTAMP_STRUCT stamp{};
  SQLLEN length = 0;
  ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_TYPE_TIMESTAMP, &stamp, sizeof stamp, &length), SQL_SUCCESS);
  const std::string digits = "123456789";
  constexpr size_t microDigits = 6;
  for (int round = 0; round < 2; ++round) {
    // Every length of the fraction, then a null.
    for (size_t count = 0; count <= digits.size() + 1; ++count) {
      SCOPED_TRACE(count);
      const bool null = count > digits.size();
      const std::string fraction = null ? "" : digits.substr(0, count);
      std::snprintf(text, sizeof text, "2024-02-29 23:59:58%s%s", count != 0 ? "." : "",
                    fraction.c_str());
      textLength = null ? SQL_NULL_DATA : SQL_NTS;
      std::memset(&stamp, 0xEE, sizeof stamp);
      length = 0;
      ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << stmt.message();
      ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
      SQL_TIMESTAMP_STRUCT read{};
      SQLLEN readLength = 0;
      EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_TYPE_TIMESTAMP, &read, sizeof read, &readLength),
                SQL_SUCCESS);
      if (null) {
        EXPECT_EQ(length, SQL_NULL_DATA);
        EXPECT_EQ(readLength, SQL_NULL_DATA);
      } else {
        EXPECT_EQ(length, SQLLEN(sizeof stamp));
        EXPECT_EQ(std::memcmp(&stamp, &read, sizeof stamp), 0) << "as SQLGetData reads it";
        EXPECT_EQ(stamp.year, 2024);
        EXPECT_EQ(stamp.month, 2);
        EXPECT_EQ(stamp.day, 29);
        EXPECT_EQ(stamp.hour, 23);
        EXPECT_EQ(stamp.minute, 59);
        EXPECT_EQ(stamp.second, 58);
        // The microseconds at least come whole, whatever the server keeps below them.
        const std::string micro = (fraction + "000000").substr(0, microDigits);
        EXPECT_EQ(stamp.fraction / 1000, std::stoul(micro));
      }
      EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
      ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
    }
  }
}

// A close ends what the cursor's calls were granted: the function whose later calls took the fast
// lane before the close is refused after it as on the general lane (HY010), and the statement
// opens and reads again. A close refused leaves its record.
TEST_F(Lanes, ACloseEndsWhatTheCursorsCallsWereGranted) {
  const Connection connection;
  Stmt stmt(connection.dbc);
  SQLINTEGER key = -1, value = -1;
  ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, &key, 0, nullptr), SQL_SUCCESS);
  const std::string keys = "SELECT id FROM " + table_ + "M ORDER BY id";
  struct Granted {
    const char* name;
    std::function<SQLRETURN()> call;  // twice before the close, so that the second is granted
  };
  const Granted grants[] = {
      {"SQLFetch", [&] { return SQLFetch(stmt); }},
      {"SQLFetchScroll", [&] { return SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0); }},
      {"SQLGetData", [&] { return SQLGetData(stmt, 1, SQL_C_SLONG, &value, 0, nullptr); }},
  };
  for (const Granted& granted : grants) {
    SCOPED_TRACE(granted.name);
    for (int open = 0; open < 2; ++open) {
      ASSERT_EQ(SQLExecDirect(stmt, sqlText(keys), SQL_NTS), SQL_SUCCESS) << stmt.message();
      ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
      EXPECT_EQ(key, 0);
      EXPECT_EQ(granted.call(), SQL_SUCCESS) << stmt.message();
      EXPECT_EQ(granted.call(), SQL_SUCCESS) << stmt.message();
      ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS) << stmt.message();
      EXPECT_EQ(granted.call(), SQL_ERROR);
      EXPECT_EQ(stmt.sqlstate(), "HY010") << stmt.message();
    }
  }
  EXPECT_EQ(SQLFreeStmt(stmt, 99), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HY092");
  ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
  SQLINTEGER records = -1;
  SQLGetDiagField(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_NUMBER, &records, 0, nullptr);
  EXPECT_EQ(records, 0) << "the refused close's record is left for the next";
}

// The row descriptor of a cursor that closes is kept for the next query read like the last, only
// where nothing else holds it: a result built on the client keeps its columns' description with
// its statement, and a query opened after its close must not take that description for its own.
TEST_F(Lanes, AQueryOpenedAfterAResultBuiltOnTheClientTakesNoneOfItsDescription) {
  const Connection connection;
  Stmt query(connection.dbc), types(connection.dbc);
  SQLINTEGER wanted = 0;
  prepareKeyQuery(query, wanted);
  BoundRow row;
  SQLBindCol(query, 1, SQL_C_SLONG, &row.key, 0, &row.keyLength);
  SQLBindCol(query, 2, SQL_C_CHAR, row.text, sizeof row.text, &row.textLength);
  const auto columnsOf = [](SQLHSTMT stmt) {
    SQLSMALLINT columns = -1;
    EXPECT_EQ(SQLNumResultCols(stmt, &columns), SQL_SUCCESS);
    SQLCHAR name[64] = {};
    SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    EXPECT_EQ(SQLDescribeCol(stmt, 1, name, sizeof name, &length, &type, &size, &digits, &nullable),
              SQL_SUCCESS);
    return std::to_string(columns) + " " + reinterpret_cast<const char*>(name);
  };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    wanted = 20 + round;
    ASSERT_EQ(SQLExecute(query), SQL_SUCCESS) << query.message();
    ASSERT_EQ(SQLFetch(query), SQL_SUCCESS) << query.message();
    EXPECT_EQ(row.key, wanted);
    EXPECT_EQ(std::string(row.text), "row " + std::to_string(wanted));
    EXPECT_EQ(columnsOf(query), "2 ID");
    if (round > 0) {
      EXPECT_EQ(columnsOf(types), "19 TYPE_NAME") << "after the query's open";
    }
    ASSERT_EQ(SQLFreeStmt(query, SQL_CLOSE), SQL_SUCCESS);
    ASSERT_EQ(SQLGetTypeInfo(types, SQL_ALL_TYPES), SQL_SUCCESS) << types.message();
    ASSERT_EQ(SQLFetch(types), SQL_SUCCESS) << types.message();
    ASSERT_EQ(SQLFreeStmt(types, SQL_CLOSE), SQL_SUCCESS);
    EXPECT_EQ(columnsOf(types), "19 TYPE_NAME");
  }
}

// A catalog call's rows under autocommit, while the close of the server's cursor waits for the
// connection's next exchange: stepped to, they read as the traced fetches of the general lane do,
// a cut name, a value read by SQLGetData and a binding changed midway among them, and the close
// that waited still goes with the next statement.
TEST_F(Lanes, ACatalogCallsRowsUnderAutocommitReadAsTheTracedOnesDo) {
  const auto reading = [] {
    const Connection connection;
    Stmt stmt(connection.dbc);
    Transcript out(stmt);
    char name[2] = {}, wide[64] = {};  // "ID" is cut
    const char* bound = name;
    SQLSMALLINT type = 0;
    SQLLEN nameLength = 0, typeLength = 0;
    SQLBindCol(stmt, 4, SQL_C_CHAR, name, sizeof name, &nameLength);
    SQLBindCol(stmt, 5, SQL_C_SSHORT, &type, 0, &typeLength);
    out.call("columns", SQLColumns(stmt, nullptr, 0, nullptr, 0, sqlText(table_), SQL_NTS,
                                   sqlText("%"), SQL_NTS));
    for (int row = 1; row <= 10; ++row) {
      const SQLRETURN rc = SQLFetch(stmt);
      out.call("fetch " + std::to_string(row), rc);
      if (rc == SQL_NO_DATA) break;
      out.value("name", shown(bound, nameLength));
      out.value("type", std::to_string(type) + " (" + std::to_string(typeLength) + ")");
      if (row == 3) {
        SQLINTEGER position = 0;
        SQLLEN length = 0;
        out.call("getdata", SQLGetData(stmt, 17, SQL_C_SLONG, &position, 0, &length));
        out.value("position", std::to_string(position) + " (" + std::to_string(length) + ")");
      }
      if (row == 5) {
        SQLBindCol(stmt, 4, SQL_C_CHAR, wide, sizeof wide, &nameLength);
        bound = wide;
      }
    }
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLFreeStmt(stmt, SQL_UNBIND);
    SQLINTEGER count = 0;
    SQLBindCol(stmt, 1, SQL_C_SLONG, &count, 0, nullptr);
    out.call("count", SQLExecDirect(stmt, sqlText("SELECT COUNT(*) FROM " + table_), SQL_NTS));
    out.call("fetch the count", SQLFetch(stmt));
    out.value("count", count);
    return out.text();
  };
  const std::string plain = reading();
  EXPECT_THAT(plain, testing::HasSubstr("01004"));
  EXPECT_THAT(plain, testing::HasSubstr("fetch 9 -> 100"));
  EXPECT_THAT(plain, testing::HasSubstr("fetch 1 -> 1 [01004"));
  EXPECT_THAT(plain, testing::HasSubstr("count = 7"));

  EXPECT_EQ(readTraced("lanescatalog", reading).result, plain) << "with tracing on";
}

// The fetch that meets the end of a catalog call's rows under autocommit, by SQLFetch after the
// rows and by SQLFetchScroll as the first fetch of a call that found none, leaves what the traced
// fetch of the general lane leaves: the row's status and the count of rows, the end met again, no
// data to read and no row to stand on, the call's records, the next result and the close; the
// close that waited goes with the next statement, in as many exchanges.
TEST_F(Lanes, ACatalogCallsEndUnderAutocommitLeavesWhatTheTracedOneLeaves) {
  const auto reading = [] {
    const Connection connection;
    Stmt stmt(connection.dbc);
    Transcript out(stmt);
    SQLUSMALLINT status = 99;
    SQLULEN fetched = 99;
    char name[64] = {};
    SQLLEN nameLength = 0;
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, &status, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    SQLBindCol(stmt, 4, SQL_C_CHAR, name, sizeof name, &nameLength);
    const struct {
      const char* table;
      bool scrolled;
    } calls[] = {{table_.c_str(), false}, {"NO_SUCH_TABLE", true}, {table_.c_str(), true}};
    for (const auto& call : calls) {
      sendsSinceLastLook(connection.dbc);
      out.call(std::string("columns of ") + (call.table == table_ ? "the table" : call.table),
               SQLColumns(stmt, nullptr, 0, nullptr, 0, sqlText(call.table), SQL_NTS, sqlText("%"),
                          SQL_NTS));
      SQLRETURN rc = SQL_SUCCESS;
      for (int row = 1; rc != SQL_NO_DATA && row <= 10; ++row) {
        rc = call.scrolled ? SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0) : SQLFetch(stmt);
        out.call("fetch " + std::to_string(row), rc);
        out.value("status", status);
        out.value("fetched", fetched);
      }
      status = 99;
      fetched = 99;
      out.call("fetch after the end", SQLFetch(stmt));
      out.value("status", status);
      out.value("fetched", fetched);
      SQLINTEGER value = 0;
      SQLLEN length = 0;
      out.call("getdata", SQLGetData(stmt, 17, SQL_C_SLONG, &value, 0, &length));
      SQLULEN number = 99;
      out.call("row number", SQLGetStmtAttr(stmt, SQL_ATTR_ROW_NUMBER, &number, 0, nullptr));
      out.value("number", number);
      out.call("position", SQLSetPos(stmt, 1, SQL_POSITION, SQL_LOCK_NO_CHANGE));
      SQLLEN count = -2;
      out.call("row count", SQLRowCount(stmt, &count));
      out.value("count", count);
      SQLINTEGER records = -1;
      SQLGetDiagField(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_NUMBER, &records, 0, nullptr);
      out.value("records", records);
      out.call("more results", SQLMoreResults(stmt));
      out.call("close", SQLCloseCursor(stmt));
      out.value("sends", sendsSinceLastLook(connection.dbc));
    }
    SQLFreeStmt(stmt, SQL_UNBIND);
    SQLINTEGER count = 0;
    SQLBindCol(stmt, 1, SQL_C_SLONG, &count, 0, nullptr);
    out.call("count", SQLExecDirect(stmt, sqlText("SELECT COUNT(*) FROM " + table_), SQL_NTS));
    out.call("fetch the count", SQLFetch(stmt));
    out.value("count", count);
    out.value("sends", sendsSinceLastLook(connection.dbc));
    return out.text();
  };
  const std::string plain = reading();
  EXPECT_THAT(plain, testing::HasSubstr("fetch 9 -> 100 [02000"));
  EXPECT_THAT(plain, testing::HasSubstr("NO_SUCH_TABLE -> 0\nfetch 1 -> 100 [02000"));
  EXPECT_THAT(plain, testing::HasSubstr("status = 3\n  fetched = 0\nfetch after the end -> 100"));
  EXPECT_THAT(plain, testing::HasSubstr("getdata -> -1 [24000"));
  EXPECT_THAT(plain, testing::HasSubstr("count = 7"));

  EXPECT_EQ(readTraced("lanesend", reading).result, plain) << "with tracing on";
}

// An open that leaves the statement otherwise than plain leaves its first fetch to the general
// lane: a warning in the open's reply is that call's alone, and an asynchronous statement's fetch
// goes to the listener.
TEST(LaneFirstFetch, FollowsAnOpenThatIsNotPlainAsTheGeneralLaneDoes) {
  ScriptedServer server;
  const ResultSet keys{.columns = {{"ID", WireType::Integer}}, .rows = {{7}, {8}}};
  server.on("FROM warned", {.query = keys, .status = {.sqlcode = 1, .sqlstate = "01999"}});
  server.on("FROM plain", {.query = keys});
  struct Case {
    const char* name;
    const char* sql;
    bool asynchronous;
  };
  const Case cases[] = {{"the open warns", "SELECT id FROM warned", false},
                        {"asynchronously", "SELECT id FROM plain", true},
                        {"asynchronously, the open warns", "SELECT id FROM warned", true}};
  const auto done = [](auto call) {
    SQLRETURN rc;
    while ((rc = call()) == SQL_STILL_EXECUTING) std::this_thread::yield();
    return rc;
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    const bool warns = std::string(each.sql).ends_with("warned");
    Env env;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    Dbc dbc(env);
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString()))) << dbc.message();
    Stmt stmt(dbc);
    SQLINTEGER key = -1;
    ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, &key, 0, nullptr), SQL_SUCCESS);
    if (each.asynchronous) {
      const auto on = SQLPOINTER(SQL_ASYNC_ENABLE_ON);
      ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ASYNC_ENABLE, on, 0), SQL_SUCCESS) << stmt.message();
    }
    ASSERT_EQ(done([&] { return SQLPrepare(stmt, sqlText(each.sql), SQL_NTS); }), SQL_SUCCESS);
    for (int open = 0; open < 2; ++open) {
      SQLRETURN rc = done([&] { return SQLExecute(stmt); });
      ASSERT_EQ(rc, warns ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS) << stmt.message();
      if (warns) {
        EXPECT_EQ(stmt.sqlstate(), "01999");
      }
      key = -1;
      rc = SQLFetch(stmt);
      if (each.asynchronous) {
        EXPECT_EQ(rc, SQL_STILL_EXECUTING) << "the fetch went to the listener";
        rc = done([&] { return SQLFetch(stmt); });
      }
      EXPECT_EQ(rc, SQL_SUCCESS);
      SQLINTEGER records = -1;
      SQLGetDiagField(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_NUMBER, &records, 0, nullptr);
      EXPECT_EQ(records, 0) << "the open's warning is left for its fetch";
      EXPECT_EQ(key, 7);
      ASSERT_EQ(done([&] { return SQLFreeStmt(stmt, SQL_CLOSE); }), SQL_SUCCESS);
    }
  }
}

// An application that binds its columns after each execute, as most do: the first fetch plans the
// columns as they are bound then, whether they come out as the last cursor's or differ from them in
// one respect, and answers as the general path would, diagnostics and all.
TEST_F(Lanes, ColumnsBoundAfterTheExecuteAreFetchedByTheBindingsAsTheyAre) {
  BoundRow rows[2];
  char keyText[12] = {};
  SQLLEN offset = 0;
  const Connection connection;
  Stmt stmt(connection.dbc);
  struct Binding {
    const char* name;
    int into = 0;  // the row of `rows` that the columns go into
    bool keyAsText = false;
    SQLLEN textRoom = sizeof BoundRow::text;
    bool textIndicator = true;
    bool byOffset = false;  // bound into the first row, moved into the second by the bind offset
  };
  const Binding bindings[] = {
      {"the columns bound"},
      {"the same buffers bound again"},
      {"the text's buffer shorter", 0, false, 4},
      {"the text without its length or indicator", 0, false, sizeof BoundRow::text, false},
      {"the key bound as text", 0, true},
      {"the columns bound into the other row", 1},
      {"a bind offset onto the other row", 1, false, sizeof BoundRow::text, true, true},
      {"the first buffers once more"},
  };
  SQLUSMALLINT status = 0;
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, &status, 0);
  SQLINTEGER wanted = 0;
  prepareKeyQuery(stmt, wanted);
  int round = 0;
  for (const Binding& binding : bindings) {
    SCOPED_TRACE(binding.name);
    // Each binding is made after three executes, so that the later ones find what the first kept.
    for (int open = 0; open < 3; ++open, ++round) {
      wanted = 97 * (round % 3) + round;  // a null text every third round
      rows[0] = rows[1] = {};
      std::memset(keyText, 0, sizeof keyText);
      status = 0xEEEE;
      ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << stmt.message();
      BoundRow& row = rows[binding.byOffset ? 0 : binding.into];
      offset = binding.byOffset ? SQLLEN(sizeof(BoundRow)) : 0;
      SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_OFFSET_PTR, binding.byOffset ? &offset : nullptr, 0);
      if (binding.keyAsText) {
        SQLBindCol(stmt, 1, SQL_C_CHAR, keyText, sizeof keyText, &row.keyLength);
      } else {
        SQLBindCol(stmt, 1, SQL_C_SLONG, &row.key, 0, &row.keyLength);
      }
      SQLBindCol(stmt, 2, SQL_C_CHAR, row.text, binding.textRoom,
                 binding.textIndicator ? &row.textLength : nullptr);

      const bool null = wanted % 97 == 0;
      const std::string text = "row " + std::to_string(wanted);
      const bool truncated = !null && size_t(binding.textRoom) <= text.size();
      const bool noIndicator = null && !binding.textIndicator;
      const SQLRETURN rc = SQLFetch(stmt);
      if (noIndicator) {
        EXPECT_EQ(rc, SQL_ERROR);
        EXPECT_EQ(stmt.sqlstate(), "22002");
      } else if (truncated) {
        EXPECT_EQ(rc, SQL_SUCCESS_WITH_INFO);
        EXPECT_EQ(stmt.sqlstate(), "01004");
      } else {
        EXPECT_EQ(rc, SQL_SUCCESS) << stmt.message();
      }
      const BoundRow& got = rows[binding.into];
      const BoundRow& untouched = rows[1 - binding.into];
      if (binding.keyAsText) {
        EXPECT_EQ(std::string(keyText), std::to_string(wanted));
        EXPECT_EQ(got.keyLength, SQLLEN(std::to_string(wanted).size()));
        EXPECT_EQ(got.key, -1);
      } else {
        EXPECT_EQ(got.key, wanted);
        EXPECT_EQ(got.keyLength, SQLLEN(sizeof(SQLINTEGER)));
      }
      if (!noIndicator) {
        const std::string delivered =
            null ? "" : text.substr(0, std::min(text.size(), size_t(binding.textRoom - 1)));
        EXPECT_EQ(std::string(got.text), delivered);
        const SQLLEN length = null ? SQL_NULL_DATA : SQLLEN(text.size());
        EXPECT_EQ(got.textLength, binding.textIndicator ? length : 0);
        EXPECT_EQ(status, truncated ? SQL_ROW_SUCCESS_WITH_INFO : SQL_ROW_SUCCESS);
      }
      EXPECT_EQ(untouched.key, -1);
      EXPECT_EQ(untouched.textLength, 0);
      EXPECT_EQ(untouched.text[0], '\0');
      EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA) << stmt.message();
      ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
      SQLFreeStmt(stmt, SQL_UNBIND);
    }
  }
}

// 500 keys, of which the open's reply brings a block of 256 bytes, and each later block comes ten
// seconds after it is asked for.
void serveSlowBlocks(ScriptedServer& server) {
  using namespace std::chrono_literals;
  std::vector<Row> rows;
  for (int64_t key = 0; key < 500; ++key) rows.push_back({key});
  server.on("FROM staff", {.query = {.columns = {{"ID", WireType::Integer}},
                                     .rows = rows,
                                     .blockSize = 256,
                                     .continuesFor = 10s}});
}

// A statement that has opened the slow blocks' keys, bound to `key`.
struct SlowCursor {
  explicit SlowCursor(ScriptedServer& server)
      : versioned(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0)),
        dbc(env),
        connected(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString()))),
        stmt(dbc) {
    EXPECT_TRUE(connected) << dbc.message();
    EXPECT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, &key, 0, nullptr), SQL_SUCCESS);
    opened = SQLExecDirect(stmt, sqlText("SELECT id FROM staff"), SQL_NTS) == SQL_SUCCESS;
    EXPECT_TRUE(opened) << stmt.message();
  }

  Env env;
  SQLRETURN versioned;
  Dbc dbc;
  bool connected;
  Stmt stmt;
  SQLINTEGER key = -1;
  bool opened = false;
};

// A fetch that waits for the server's next block is the running call that a cancel from another
// thread stops, on either lane: the rows before it come from the open's block.
TEST(LaneCancel, StopsAFetchThatWaitsForTheNextBlock) {
  using namespace std::chrono_literals;
  ScriptedServer server;
  serveSlowBlocks(server);
  for (const bool traced : {false, true}) {
    SCOPED_TRACE(traced ? "traced" : "plain");
    const fs::path file =
        fs::temp_directory_path() / ("zn8lanecancel" + std::to_string(getpid()) + ".trc");
    if (traced) {
      const std::string on = "trace=1;TraceFileName=" + file.string();
      ASSERT_EQ(SQLSetEnvAttr(SQL_NULL_HENV, SQL_ATTR_TRACE, sqlText(on), SQL_NTS), SQL_SUCCESS);
    }
    SlowCursor cursor(server);
    ASSERT_TRUE(cursor.opened);
    Stmt& stmt = cursor.stmt;
    const SQLINTEGER& key = cursor.key;
    const auto start = std::chrono::steady_clock::now();
    auto cancel = std::async(std::launch::async, [&] {
      std::this_thread::sleep_for(500ms);
      return SQLCancel(stmt);
    });
    int fetched = 0;
    SQLRETURN rc;
    // A fetch that was not stopped waits out the server: the loop ends with it.
    while ((rc = SQLFetch(stmt)) == SQL_SUCCESS && key == fetched &&
           std::chrono::steady_clock::now() - start < 3s) {
      ++fetched;
    }
    EXPECT_EQ(cancel.get(), SQL_SUCCESS);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(rc, SQL_ERROR);
    EXPECT_EQ(stmt.sqlstate(), "HY008") << stmt.message();
    EXPECT_GT(fetched, 10) << "the rows of the open's block";
    EXPECT_LT(fetched, 500);
    if (traced) {
      SQLSetEnvAttr(SQL_NULL_HENV, SQL_ATTR_TRACE, sqlText("TRACE=0"), SQL_NTS);
      fs::remove(file);
    }
  }
}

// The fast lane times no call: a query time-out set while a cursor is read takes its later fetches
// through the general lane, so that one that waits for the server's next block is timed out.
TEST(LaneCancel, ATimeOutSetMidCursorStopsAFetchThatWaits) {
  using namespace std::chrono_literals;
  ScriptedServer server;
  serveSlowBlocks(server);
  SlowCursor cursor(server);
  ASSERT_TRUE(cursor.opened);
  Stmt& stmt = cursor.stmt;
  int fetched = 0;
  for (; fetched < 5; ++fetched) ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, SQLPOINTER(1), 0), SQL_SUCCESS);
  SQLULEN kept = 0;
  SQLGetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, &kept, 0, nullptr);
  ASSERT_EQ(kept, 1u) << "the time-out was not kept";
  const auto start = std::chrono::steady_clock::now();
  SQLRETURN rc;
  // A fetch that was not timed waits out the server.
  while ((rc = SQLFetch(stmt)) == SQL_SUCCESS && cursor.key == fetched) ++fetched;
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(rc, SQL_ERROR);
  // Under per-connection latching an interrupted call reports itself cancelled.
  EXPECT_THAT(stmt.sqlstate(), testing::AnyOf("HYT00", "HY008")) << stmt.message();
  EXPECT_GT(fetched, 10) << "the rows of the open's block";
  EXPECT_LT(fetched, 500);
}

}  // namespace
}  // namespace zn8::test
