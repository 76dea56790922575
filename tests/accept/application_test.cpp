// Whole applications on the real server, through the exports: what they see must not depend on
// the size of the driver's receive buffers, and no error leaves a statement or connection unusable.
#include <gmock/gmock.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/app_code_page.h"
#include "support/derby.h"
#include "support/odbc.h"
#include "support/tables.h"

namespace zn8::test {
namespace {

// Runs one scripted application against a real server with different receive buffer sizes and
// expects the same transcript each time. runApplication connects, creates a table and takes it
// through inserts, units of work, several ways of fetching, cursors and row counts, in an order
// where later steps rely on the rows that earlier ones left. The steps write what they receive
// into one Transcript, and firstDifference compares the transcripts of two runs. rowOf derives the
// rows from their keys alone, so the runs insert equal data. A second test covers text parameters
// for a CLOB column.
std::string uniqueTable() { return ownName("A"); }

SQLRETURN exec(SQLHSTMT stmt, const std::string& sql) {
  return SQLExecDirect(stmt, sqlText(sql), SQL_NTS);
}

// Everything the application was handed, in order: return codes, SQLSTATEs, lengths and bytes.
class Transcript {
 public:
  void note(const std::string& what) { text_ += what + '\n'; }
  // Call it right after the ODBC call it reports, since the next call on the same handle replaces
  // the diagnostics. Passing the ODBC call itself as an argument keeps that order: it has finished
  // before this body reads the handle.
  void rc(const std::string& what, SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle) {
    std::string line = what + " rc=" + std::to_string(rc);
    // SQL_NO_DATA is an ordinary outcome here and gets no SQLSTATEs. A warning does, so a cut
    // value reads "rc=1 01004", but only SQL_ERROR raises the count.
    if (rc != SQL_SUCCESS && rc != SQL_NO_DATA) {
      for (const Diagnostic& d : diagnosticsOf(type, handle)) line += " " + d.sqlstate;
    }
    if (rc == SQL_ERROR) ++errors_;
    note(line);
  }
  void stmt(const std::string& what, SQLRETURN code, SQLHSTMT handle) {
    rc(what, code, SQL_HANDLE_STMT, handle);
  }
  // A value as the application's buffer holds it: the reported length and the bytes written.
  void value(SQLLEN length, const void* buffer, size_t room) {
    std::string line = "  len=" + std::to_string(length);
    if (length != SQL_NULL_DATA) {
      // The length may exceed the room when a value was cut; then the whole buffer is shown,
      // including the terminator and any bytes after it. Length 18 in a buffer of 9 prints
      // "len=18" and nine bytes. A negative length other than SQL_NULL_DATA, such as SQL_NO_TOTAL,
      // also shows the whole buffer.
      const size_t shown = length < 0 ? room : std::min(room, size_t(length));
      line += " ";
      const auto* bytes = static_cast<const unsigned char*>(buffer);
      for (size_t i = 0; i < shown; ++i) {
        line += "0123456789abcdef"[bytes[i] >> 4];
        line += "0123456789abcdef"[bytes[i] & 0xF];
      }
    }
    note(line);
  }

  const std::string& text() const { return text_; }
  int errors() const { return errors_; }

 private:
  std::string text_;
  int errors_ = 0;
};

// rowOf and the expected counts depend on this number. Keys above 49 would give birth years of
// five digits, and keys above 59 negative seconds. The delete of ids above 30 counts rows 31 to 40
// as part of its 12.
constexpr int rowsInserted = 40;

// The row values of key i, as the application gives them. NULL where `null` says so.
struct RowValues {
  std::string name, note, amount, ratio, born, seen, raw, body;
  bool nullName = false, nullBody = false;
};

RowValues rowOf(int i) {
  RowValues v;
  // Every fifth key has no name. The name is still built, and insertRows passes SQL_NULL_DATA as
  // its length.
  v.nullName = i % 5 == 0;
  // Keys 1, 8, 15 and so on get characters of two, three and four bytes in UTF-8, the last of
  // which needs a surrogate pair in UTF-16. The other names vary in length; the longest, for key
  // 28, has 33 characters and fits the column of 40.
  v.name = i % 7 == 1 ? "gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9d\x84\x9e " + std::to_string(i)
                      : "name-" + std::string(size_t(i % 30), char('a' + i % 26));
  v.note = "n" + std::to_string(i);
  char text[64];
  // The amounts change sign on the way: key 16 gives -256.112 and key 17 gives 978.119.
  std::snprintf(text, sizeof text, "%d.%03d", i * 1234 - 20000, i * 7 % 1000);
  v.amount = text;
  // Seventeen significant digits are enough to carry a double through text without loss.
  std::snprintf(text, sizeof text, "%.17g", i * 0.3 - 5);
  v.ratio = text;
  // The day is at most 28, so it exists in every month: key 40 gives 1990-05-13.
  std::snprintf(text, sizeof text, "19%02d-%02d-%02d", 50 + i, 1 + i % 12, 1 + i % 28);
  v.born = text;
  std::snprintf(text, sizeof text, "2020-02-29 %02d:%02d:%02d.%06d", i % 24, i, 59 - i,
                i * 123457 % 1000000);
  v.seen = text;
  // Zero to 16 bytes of any value, zero bytes included. Keys 17 and 34 give an empty value, which
  // is not NULL.
  for (int k = 0; k < i % 17; ++k) v.raw += char((i * 37 + k * 91) & 0xFF);
  v.nullBody = i % 9 == 4;
  // Thirteen letters for each step of the key. The longest body inserted is that of key 39 with
  // 507 letters, as key 40 is one of the NULL ones.
  for (int k = 0; k < i * 13; ++k) v.body += char('A' + (i + k) % 26);
  return v;
}

// The insert of rows: prepared with parameters, deferred or at once, and literal ones.
void insertRows(SQLHDBC dbc, const std::string& table, Transcript& out) {
  const std::string insert = "INSERT INTO " + table + " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
  Stmt deferred(dbc), immediate(dbc);
  out.stmt("deferred", SQLSetStmtAttr(deferred, SQL_ATTR_DEFERRED_PREPARE, SQLPOINTER(1), 0),
           deferred);
  out.stmt("immediate", SQLSetStmtAttr(immediate, SQL_ATTR_DEFERRED_PREPARE, SQLPOINTER(0), 0),
           immediate);
  SQLINTEGER id = 0;
  char name[64], note[16], amount[32], ratio[32], born[16], seen[32], raw[32], body[1024];
  SQLLEN idLength = 0, nameLength = 0, noteLength = SQL_NTS, amountLength = SQL_NTS,
         ratioLength = SQL_NTS, bornLength = SQL_NTS, seenLength = SQL_NTS, rawLength = 0,
         bodyLength = 0;
  // Both statements are bound to the same variables. The driver reads them at SQLExecute, so they
  // must outlive the loop below, which refills them for each row.
  for (SQLHSTMT stmt : {SQLHSTMT(deferred), SQLHSTMT(immediate)}) {
    out.stmt("prepare", SQLPrepare(stmt, sqlText(insert), SQL_NTS), stmt);
    // The length variable of a parameter also marks NULL. For an integer, which has a fixed size,
    // zero here simply means that a value is present.
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &id, 0, &idLength);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0, name, sizeof name,
                     &nameLength);
    SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 10, 0, note, sizeof note,
                     &noteLength);
    SQLBindParameter(stmt, 4, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, 12, 3, amount,
                     sizeof amount, &amountLength);
    SQLBindParameter(stmt, 5, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DOUBLE, 0, 0, ratio, sizeof ratio,
                     &ratioLength);
    SQLBindParameter(stmt, 6, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_TYPE_DATE, 10, 0, born, sizeof born,
                     &bornLength);
    SQLBindParameter(stmt, 7, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_TYPE_TIMESTAMP, 26, 6, seen,
                     sizeof seen, &seenLength);
    SQLBindParameter(stmt, 8, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_VARBINARY, 20, 0, raw, sizeof raw,
                     &rawLength);
    SQLBindParameter(stmt, 9, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 4000, 0, body, sizeof body,
                     &bodyLength);
  }
  for (int i = 1; i <= rowsInserted; ++i) {
    const RowValues v = rowOf(i);
    id = i;
    std::snprintf(name, sizeof name, "%s", v.name.c_str());
    nameLength = v.nullName ? SQL_NULL_DATA : SQL_NTS;
    std::snprintf(note, sizeof note, "%s", v.note.c_str());
    std::snprintf(amount, sizeof amount, "%s", v.amount.c_str());
    std::snprintf(ratio, sizeof ratio, "%s", v.ratio.c_str());
    std::snprintf(born, sizeof born, "%s", v.born.c_str());
    std::snprintf(seen, sizeof seen, "%s", v.seen.c_str());
    // Raw bytes may include zeros and get no terminator, so they are copied by size and the exact
    // length is passed. The body is handled in the same way.
    std::memcpy(raw, v.raw.data(), v.raw.size());
    rawLength = SQLLEN(v.raw.size());
    std::memcpy(body, v.body.data(), v.body.size());
    bodyLength = v.nullBody ? SQL_NULL_DATA : SQLLEN(v.body.size());
    // Odd keys go through the deferred statement and even ones through the immediate one, so the
    // two prepare modes alternate on one connection.
    SQLHSTMT stmt = i % 2 ? SQLHSTMT(deferred) : SQLHSTMT(immediate);
    out.stmt("insert " + std::to_string(i), SQLExecute(stmt), stmt);
    // A starting value that is not a valid count: if the driver leaves it untouched, the
    // transcript shows -2, distinct from the -1 of an unknown count.
    SQLLEN count = -2;
    SQLRowCount(stmt, &count);
    out.note("  rows=" + std::to_string(count));
  }
  // Without parameters: one execute of the text.
  Stmt literal(dbc);
  // Key 41, with the name x'y. The columns left out of the list become NULL, so the later fetches
  // also meet a row that is mostly NULL.
  out.stmt("literal",
           exec(literal, "INSERT INTO " + table + " (id, name, note) VALUES (" +
                             std::to_string(rowsInserted + 1) + ", 'x''y', NULL)"),
           literal);
}

// Autocommit off: a rollback drops the change, a commit keeps it.
void unitsOfWork(SQLHDBC dbc, const std::string& table, Transcript& out) {
  out.rc("autocommit off",
         SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_OFF), 0),
         SQL_HANDLE_DBC, dbc);
  Stmt stmt(dbc);
  out.stmt("dropped", exec(stmt, "INSERT INTO " + table + " (id) VALUES (100)"), stmt);
  out.rc("rollback", SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK), SQL_HANDLE_DBC, dbc);
  // Row 101 stays for the rest of the run, while 100 must never show up again. With the 41 rows of
  // insertRows the table now holds 42.
  out.stmt("kept", exec(stmt, "INSERT INTO " + table + " (id, name) VALUES (101, 'kept')"), stmt);
  out.rc("commit", SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_HANDLE_DBC, dbc);
  // The following steps rely on autocommit; cursors turns it off again for itself.
  out.rc("autocommit on",
         SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_ON), 0),
         SQL_HANDLE_DBC, dbc);
}

std::string everyColumn(const std::string& table) {
  return "SELECT id, name, note, amount, ratio, born, seen, raw, body FROM " + table +
         " ORDER BY id";
}

// Column-wise rowsets of 7 with statuses, into buffers that cut some values.
void columnWise(SQLHDBC dbc, const std::string& table, Transcript& out) {
  // The first call reads 42 rows, six full rowsets. The call after rowCounts reads the 30 that are
  // left, so its last rowset has only two.
  constexpr size_t rows = 7;
  Stmt stmt(dbc);
  SQLUSMALLINT statuses[rows];
  SQLULEN fetched = 0;
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(rows), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
  SQLINTEGER id[rows];
  // A note, an amount and a date fit with their terminators. Names over 8 bytes, bodies over 49
  // and raw values over 8 are cut.
  char name[rows][9], note[rows][11], amount[rows][16], born[rows][11], body[rows][50];
  double ratio[rows];
  SQL_TIMESTAMP_STRUCT seen[rows];
  unsigned char raw[rows][8];
  SQLLEN lengths[9][rows];
  SQLBindCol(stmt, 1, SQL_C_LONG, id, 0, lengths[0]);
  SQLBindCol(stmt, 2, SQL_C_CHAR, name, sizeof name[0], lengths[1]);
  SQLBindCol(stmt, 3, SQL_C_CHAR, note, sizeof note[0], lengths[2]);
  SQLBindCol(stmt, 4, SQL_C_CHAR, amount, sizeof amount[0], lengths[3]);
  SQLBindCol(stmt, 5, SQL_C_DOUBLE, ratio, 0, lengths[4]);
  SQLBindCol(stmt, 6, SQL_C_CHAR, born, sizeof born[0], lengths[5]);
  SQLBindCol(stmt, 7, SQL_C_TYPE_TIMESTAMP, seen, 0, lengths[6]);
  SQLBindCol(stmt, 8, SQL_C_BINARY, raw, sizeof raw[0], lengths[7]);
  SQLBindCol(stmt, 9, SQL_C_CHAR, body, sizeof body[0], lengths[8]);
  out.stmt("column-wise", exec(stmt, everyColumn(table)), stmt);
  for (;;) {
    // A status the driver does not write stays 0xEEEE and shows as 61166. The buffers are cleared
    // because value() also prints bytes behind a cut text, which would otherwise be left over from
    // an earlier rowset or from the stack and differ between runs.
    std::memset(statuses, 0xEE, sizeof statuses);
    std::memset(name, 0, sizeof name);
    std::memset(note, 0, sizeof note);
    std::memset(amount, 0, sizeof amount);
    std::memset(born, 0, sizeof born);
    std::memset(body, 0, sizeof body);
    std::memset(raw, 0, sizeof raw);
    const SQLRETURN rc = SQLFetch(stmt);
    out.stmt("fetch", rc, stmt);
    if (!SQL_SUCCEEDED(rc)) break;
    out.note("  fetched=" + std::to_string(fetched));
    // Only the rows reported as fetched are read; in a short last rowset the other elements hold
    // no row.
    for (size_t r = 0; r < fetched; ++r) {
      out.note(" row status=" + std::to_string(statuses[r]));
      out.value(lengths[0][r], &id[r], sizeof id[r]);
      out.value(lengths[1][r], name[r], sizeof name[r]);
      out.value(lengths[2][r], note[r], sizeof note[r]);
      out.value(lengths[3][r], amount[r], sizeof amount[r]);
      out.value(lengths[4][r], &ratio[r], sizeof ratio[r]);
      out.value(lengths[5][r], born[r], sizeof born[r]);
      out.value(lengths[6][r], &seen[r], sizeof seen[r]);
      out.value(lengths[7][r], raw[r], sizeof raw[r]);
      out.value(lengths[8][r], body[r], sizeof body[r]);
    }
  }
}

// Row-wise rowsets of 4, into one structure a row.
void rowWise(SQLHDBC dbc, const std::string& table, Transcript& out) {
  struct Row {
    SQLINTEGER id;
    SQLLEN idLength;
    SQLWCHAR name[12];
    SQLLEN nameLength;
    SQL_NUMERIC_STRUCT amount;
    SQLLEN amountLength;
    SQL_DATE_STRUCT born;
    SQLLEN bornLength;
    // Room for "2020-02-29 01:01:58" and its terminator, so the fraction of a second is cut.
    char seen[20];
    SQLLEN seenLength;
  };
  constexpr size_t rows = 4;
  Row rowset[rows];
  SQLUSMALLINT statuses[rows];
  SQLULEN fetched = 0;
  Stmt stmt(dbc);
  // The bind type is the distance from one row to the next. Only the addresses in rowset[0] are
  // bound, and the driver adds sizeof(Row) for each further row, to the values and to their
  // lengths alike.
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, SQLPOINTER(sizeof(Row)), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(rows), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
  SQLBindCol(stmt, 1, SQL_C_LONG, &rowset[0].id, 0, &rowset[0].idLength);
  SQLBindCol(stmt, 2, SQL_C_WCHAR, rowset[0].name, sizeof rowset[0].name, &rowset[0].nameLength);
  SQLBindCol(stmt, 3, SQL_C_NUMERIC, &rowset[0].amount, 0, &rowset[0].amountLength);
  SQLBindCol(stmt, 4, SQL_C_TYPE_DATE, &rowset[0].born, 0, &rowset[0].bornLength);
  SQLBindCol(stmt, 5, SQL_C_CHAR, rowset[0].seen, sizeof rowset[0].seen, &rowset[0].seenLength);
  out.stmt("row-wise",
           exec(stmt, "SELECT id, name, amount, born, seen FROM " + table + " ORDER BY id DESC"),
           stmt);
  for (;;) {
    // Clears padding and unwritten tails along with the values, so that the printed bytes depend
    // only on what the driver wrote.
    std::memset(rowset, 0, sizeof rowset);
    const SQLRETURN rc = SQLFetch(stmt);
    out.stmt("fetch", rc, stmt);
    if (!SQL_SUCCEEDED(rc)) break;
    out.note("  fetched=" + std::to_string(fetched));
    for (size_t r = 0; r < fetched; ++r) {
      const Row& row = rowset[r];
      out.note(" row status=" + std::to_string(statuses[r]));
      out.value(row.idLength, &row.id, sizeof row.id);
      out.value(row.nameLength, row.name, sizeof row.name);
      out.value(row.amountLength, &row.amount, sizeof row.amount);
      out.value(row.bornLength, &row.born, sizeof row.born);
      out.value(row.seenLength, row.seen, sizeof row.seen);
    }
  }
}

// SQLGetData in pieces of a few bytes, last column first.
void inPieces(SQLHDBC dbc, const std::string& table, Transcript& out) {
  Stmt stmt(dbc);
  out.stmt("pieces", exec(stmt, everyColumn(table)), stmt);
  while (SQL_SUCCEEDED(SQLFetch(stmt))) {
    // The column type is unsigned; the loop ends when it reaches zero, before it could wrap.
    for (SQLUSMALLINT column = 9; column >= 1; --column) {
      const SQLSMALLINT type = column == 8 ? SQL_C_BINARY : column == 2 ? SQL_C_WCHAR : SQL_C_CHAR;
      // Only character and binary data come in pieces; numbers, dates and times come whole.
      const bool piecewise = column == 2 || column == 3 || column >= 8;
      for (int piece = 0;; ++piece) {
        char buffer[40] = {};
        // Seven bytes hold at most six bytes of character data and the terminator. The 13 letters
        // of the first body thus come as 6, 6 and 1.
        const SQLLEN room = piecewise ? 7 : sizeof buffer;
        SQLLEN length = 0;
        const SQLRETURN rc = SQLGetData(stmt, column, type, buffer, room, &length);
        out.stmt(" col " + std::to_string(column), rc, stmt);
        if (!SQL_SUCCEEDED(rc)) break;
        out.value(length, buffer, size_t(room));
        // SQL_SUCCESS marks the last piece; a cut one returns SQL_SUCCESS_WITH_INFO and the loop
        // goes on. The longest body needs 85 pieces, so the bound only stops a value that never
        // ends.
        if (rc == SQL_SUCCESS || piece > 400) break;
      }
    }
  }
}

// Two cursors of one connection in turns; only the held one outlives the commit.
// Hold is 1, no hold 0; deferred prepare likewise.
void cursors(SQLHDBC dbc, const std::string& table, Transcript& out) {
  SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_OFF), 0);
  Stmt held(dbc), plain(dbc);
  // Hold is set before the execute because it takes effect when the cursor is opened.
  SQLSetStmtAttr(held, SQL_ATTR_CURSOR_HOLD, SQLPOINTER(1), 0);
  SQLSetStmtAttr(plain, SQL_ATTR_CURSOR_HOLD, SQLPOINTER(0), 0);
  SQLINTEGER from = 17;
  // Bound by address, so the variable must live until the execute. A null length pointer means
  // that the integer is not NULL.
  SQLBindParameter(plain, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &from, 0, nullptr);
  out.stmt("held", exec(held, "SELECT id, note FROM " + table + " ORDER BY id"), held);
  out.stmt("plain", exec(plain, "SELECT name FROM " + table + " WHERE id >= ? ORDER BY id DESC"),
           plain);
  const auto fetchOne = [&](SQLHSTMT stmt, SQLUSMALLINT column) {
    const SQLRETURN rc = SQLFetch(stmt);
    out.stmt(" fetch", rc, stmt);
    if (!SQL_SUCCEEDED(rc)) return;
    char text[64] = {};
    SQLLEN length = 0;
    SQLGetData(stmt, column, SQL_C_CHAR, text, sizeof text, &length);
    out.value(length, text, sizeof text);
  };
  // The held cursor reads keys 1 to 4 while the other goes down through 101, 41, 40 and 39. Each
  // must keep its own place although both share one connection.
  for (int turn = 0; turn < 4; ++turn) {
    fetchOne(held, 2);
    fetchOne(plain, 1);
  }
  out.rc("commit", SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_HANDLE_DBC, dbc);
  fetchOne(plain, 1);  // closed by the commit
  // Keys 5 to 9: the held cursor goes on behind the row where the commit found it.
  for (int more = 0; more < 5; ++more) fetchOne(held, 2);
  SQLFreeStmt(held, SQL_CLOSE);
  SQLFreeStmt(plain, SQL_CLOSE);
  // Ends the unit of work that the held cursor's later fetches belong to, before autocommit comes
  // back.
  SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
  SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_ON), 0);
}

// Changes count their rows; one that changes nothing has no data.
void rowCounts(SQLHDBC dbc, const std::string& table, Transcript& out) {
  Stmt stmt(dbc);
  // The first changes keys 1 to 9, nine rows. The second deletes 31 to 41 and 101, twelve rows; it
  // would be thirteen if the rollback had kept row 100. The third matches nothing and returns
  // SQL_NO_DATA.
  for (const std::string& change : {"UPDATE " + table + " SET note = 'changed' WHERE id < 10",
                                    "DELETE FROM " + table + " WHERE id > 30",
                                    "UPDATE " + table + " SET note = 'x' WHERE 1=0"}) {
    out.stmt("change", exec(stmt, change), stmt);
    SQLLEN count = -2;
    out.stmt(" count", SQLRowCount(stmt, &count), stmt);
    out.note("  rows=" + std::to_string(count));
  }
}

std::string runApplication(const std::string& keywords) {
  Transcript out;
  Env env;
  // The version has to be set before a connection is allocated on the environment.
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
  Dbc dbc(env);
  out.rc("connect", driverConnect(dbc, Derby::shared().connectionString() + keywords),
         SQL_HANDLE_DBC, dbc);
  // The name goes into the SQL but into no line of the transcript, so runs on different tables can
  // still be compared.
  const std::string table = uniqueTable();
  {
    Stmt create(dbc);
    out.stmt("create",
             exec(create, "CREATE TABLE " + table +
                              " (id INTEGER PRIMARY KEY, name VARCHAR(40), note CHAR(10), amount "
                              "DECIMAL(12,3), ratio DOUBLE, born DATE, seen TIMESTAMP, raw "
                              "VARCHAR(20) FOR BIT DATA, body VARCHAR(2000))"),
             create);
  }
  insertRows(dbc, table, out);
  unitsOfWork(dbc, table, out);
  columnWise(dbc, table, out);
  rowWise(dbc, table, out);
  inPieces(dbc, table, out);
  cursors(dbc, table, out);
  rowCounts(dbc, table, out);
  columnWise(dbc, table, out);
  out.note("errors=" + std::to_string(out.errors()));
  return out.text();
}

// A part that ends in a newline is tied to the end of its line: "errors=1\n" is not found in
// "errors=12\n".
bool contains(const std::string& transcript, const std::string& part) {
  return transcript.find(part) != std::string::npos;
}

// The first line where two transcripts part, with its number; empty when they are the same.
std::string firstDifference(const std::string& a, const std::string& b) {
  if (a == b) return "";
  size_t line = 1, start = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()) && a[i] == b[i]; ++i) {
    if (a[i] == '\n') ++line, start = i + 1;
  }
  const auto lineAt = [&](const std::string& text) {
    return text.substr(start, text.find('\n', start) - start);
  };
  return "line " + std::to_string(line) + ": \"" + lineAt(a) + "\" against \"" + lineAt(b) + "\"";
}

TEST(Application, EverythingItIsHandedIsTheSameToTheByteWithBuffersOfEightBytes) {
  // Its text beyond ASCII is written, and compared, as UTF-8.
  const CodePageVariable utf8{"1208"};
  // This run uses the default buffer size and is checked for content first, because equal
  // transcripts alone could be equally wrong.
  const std::string plain = runApplication("");
  const std::string tiny = runApplication("CSMBufferSize=8;");
  // The run itself went as an application expects: the one error is the cursor that the commit
  // closed, and values were cut, counted and carried.
  EXPECT_TRUE(contains(plain, "errors=1\n"));
  EXPECT_TRUE(contains(plain, " fetch rc=-1 HY010\n"));
  EXPECT_TRUE(contains(plain, "fetch rc=1 01004"));
  // Nine rows from the update of ids below 10, and twelve from the delete of ids above 30.
  EXPECT_TRUE(contains(plain, "  rows=9\n"));
  EXPECT_TRUE(contains(plain, "  rows=12\n"));
  EXPECT_TRUE(contains(plain, "change rc=100\n"));
  EXPECT_TRUE(contains(plain, "len=-1\n"));
  // Text beyond ASCII, as UTF-8 cut before a whole character and as UTF-16 with a surrogate pair.
  EXPECT_TRUE(contains(plain, "len=18 6772c3bcc39f2000"));
  // The same characters in the little-endian UTF-16 of rowWise; 34d8 1edd is the surrogate pair.
  EXPECT_TRUE(contains(plain, "fc00df002000ac20200034d81edd"));
  EXPECT_EQ(firstDifference(plain, tiny), "");
  // Buffers of an odd size cut the values at other places.
  EXPECT_EQ(firstDifference(plain, runApplication("CSMBufferSize=13;")), "");
}

// A text bound for a CLOB column goes in whether or not the prepare waits for the execute.
TEST(Application, ATextForALobColumnGoesInWithEitherPrepare) {
  Env env;
  Dbc dbc(env);
  ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
  const std::string table = uniqueTable();
  Stmt create(dbc);
  ASSERT_EQ(exec(create, "CREATE TABLE " + table + " (id INTEGER, body CLOB(4000))"), SQL_SUCCESS);
  char body[] = "a text for a large object";
  SQLLEN bodyLength = SQL_NTS;
  struct Way {
    SQLULEN deferred;
    SQLSMALLINT declared;
  };
  // A CLOB column is met with the parameter declared as CLOB under both prepare modes, and as
  // VARCHAR with the immediate one.
  for (const Way way : {Way{1, SQL_CLOB}, Way{0, SQL_CLOB}, Way{0, SQL_VARCHAR}}) {
    const SQLULEN deferred = way.deferred;
    Stmt insert(dbc);
    ASSERT_EQ(SQLSetStmtAttr(insert, SQL_ATTR_DEFERRED_PREPARE, SQLPOINTER(deferred), 0),
              SQL_SUCCESS);
    // The id repeats for the last two ways, which works because this table has no primary key.
    SQLINTEGER id = SQLINTEGER(deferred);
    SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &id, 0, nullptr);
    SQLBindParameter(insert, 2, SQL_PARAM_INPUT, SQL_C_CHAR, way.declared, 4000, 0, body,
                     sizeof body, &bodyLength);
    ASSERT_EQ(SQLPrepare(insert, sqlText("INSERT INTO " + table + " VALUES (?, ?)"), SQL_NTS),
              SQL_SUCCESS);
    // An expectation rather than an assertion, so that a failure in one way still lets the others
    // run.
    EXPECT_EQ(SQLExecute(insert), SQL_SUCCESS)
        << "deferred " << deferred << ", type " << way.declared << ": " << insert.message();
  }
}

}  // namespace
}  // namespace zn8::test
