// Rowsets of 1,000 rows of six columns of mixed types, which cross the server's blocks and end
// where no block ends, read through the exports into column-wise and row-wise bindings moved by a
// bind offset: every row's values, lengths, NULLs, cuts and refusals arrive where they are bound.
#include <gmock/gmock.h>

#include <atomic>
#include <cstring>
#include <map>
#include <vector>

#include "support/derby_connection.h"
#include "support/odbc.h"
#include "support/tables.h"

namespace zn8::test {
namespace {

// Fetches one generated table through column-wise and then row-wise bindings and compares it row
// by row as text. Small functions of a key k decide the values: SetUpTestSuite builds the INSERT
// statements from them, and expectedRow builds from them what a fetch should give. The method open
// ties the fixture's members to the statement and runs the query. After it, expectEveryRow moves
// the offset, fetches, and has seenRow turn the bound memory into the same kind of text. The tests
// differ in how they bind and in how they compute the address of a row's values.
constexpr SQLULEN rowset = 1000;
// Read as rowsets of 1000, 1000 and 500, so the last one is partly filled. It has to stay a
// multiple of rowsAnInsert, because the insert loop writes whole batches only.
constexpr int rows = 2500;
// Both include the terminating NUL. An ordinary decimal is at most "3123.75" (key 2499) and fits
// in 10 bytes, while the big one has 16 characters.
constexpr SQLLEN decimalRoom = 10, textRoom = 21;

// The row of key `k`. Some rows have NULLs; every 13th holds a decimal too big for its buffer, and
// every text longer than 20 bytes is cut.
bool bigintIsNull(int k) { return k % 7 == 3; }
bool decimalIsNull(int k) { return k % 11 == 5; }
// NULL wins where both rules apply: key 104 is a multiple of 13, but 104 % 11 is 5, so its decimal
// is NULL and its row is not refused.
bool decimalIsBig(int k) { return k % 13 == 0 && !decimalIsNull(k); }
bool timestampIsNull(int k) { return k % 17 == 8; }
// The longest text has 37 characters (key 2489, with 29 x's), which stays within the VARCHAR(40)
// of the table.
std::string textOf(int k) { return "row " + std::to_string(k) + std::string(size_t(k % 30), 'x'); }
std::string decimalOf(int k) {
  if (decimalIsBig(k)) return "1234567890123.45";
  // Multiples of 1.25, so the cents are 00, 25, 50 or 75 and the padding zero is needed for 00
  // alone: key 4 gives 500 cents and "5.00".
  const int cents = k * 125;
  return std::to_string(cents / 100) + "." + (cents % 100 < 10 ? "0" : "") +
         std::to_string(cents % 100);
}
std::string timestampOf(int k) {
  char text[64];
  std::snprintf(text, sizeof text, "2000-01-01 %02d:%02d:%02d.%06d", k / 3600, k / 60 % 60, k % 60,
                k % 1000 * 1000);
  return text;
}

// A row as it is compared: its status, then each value, or its length where it is NULL.
std::string expectedRow(int k) {
  std::string row = std::to_string(k) + "|";
  // The product needs 64 bits: from key 2148 on it is larger than a 32-bit integer holds.
  row += bigintIsNull(k) ? "null" : std::to_string(int64_t(k) * 1000003);
  // A refused value leaves the rest of its row unbound.
  if (decimalIsBig(k)) return "error|" + row;
  row += "|" + (decimalIsNull(k) ? "null" : decimalOf(k));
  // Quarters are exact in binary, so the double comes back unchanged and both sides print the same
  // six decimals.
  row += "|" + std::to_string(k / 4.0);
  const std::string text = textOf(k);
  // A text of 20 characters still fits with its NUL. Key 14 gives exactly 20 and is whole; key 15
  // gives 21 and is cut to 20, with 21 still reported as its length.
  const bool cut = text.size() >= size_t(textRoom);
  row += "|" + text.substr(0, size_t(textRoom) - 1) + ":" + std::to_string(text.size());
  row += "|" + (timestampIsNull(k) ? "null" : timestampOf(k));
  return (cut ? "info|" : "ok|") + row;
}

std::string statusText(SQLUSMALLINT status) {
  switch (status) {
    case SQL_ROW_SUCCESS: return "ok";
    case SQL_ROW_SUCCESS_WITH_INFO: return "info";
    case SQL_ROW_ERROR: return "error";
    default: return "status " + std::to_string(status);
  }
}

// The values of one row as the bindings hold them, from the addresses of the row's values.
struct RowPlaces {
  const void *i, *b, *d, *f, *v, *t;
  const SQLLEN *iLength, *bLength, *dLength, *fLength, *vLength, *tLength;
};

// Builds its text in the same layout as expectedRow, so the two change together. For a row in
// error it stops after the BIGINT, since the refused decimal is the next column and nothing from
// there on can be relied on.
std::string seenRow(SQLUSMALLINT status, const RowPlaces& at) {
  std::string row = statusText(status) + "|" + std::to_string(loaded<SQLINTEGER>(at.i)) + "|";
  row += loaded<SQLLEN>(at.bLength) == SQL_NULL_DATA ? "null"
                                                     : std::to_string(loaded<SQLBIGINT>(at.b));
  if (status == SQL_ROW_ERROR) return row;
  row += "|" + (loaded<SQLLEN>(at.dLength) == SQL_NULL_DATA
                    ? "null"
                    : std::string(static_cast<const char*>(at.d)));
  row += "|" + std::to_string(loaded<double>(at.f));
  row += "|" + std::string(static_cast<const char*>(at.v)) + ":" +
         std::to_string(loaded<SQLLEN>(at.vLength));
  if (loaded<SQLLEN>(at.tLength) == SQL_NULL_DATA) return row + "|null";
  const auto t = loaded<SQL_TIMESTAMP_STRUCT>(at.t);
  char text[64];
  // The structure's fraction counts nanoseconds; divided by 1000 it gives the six digits that
  // timestampOf prints.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%06u", t.year, t.month, t.day,
                t.hour, t.minute, t.second, unsigned(t.fraction / 1000));
  return row + "|" + text;
}

using Connection = DerbyConnection;

class Rowsets : public testing::Test {
 protected:
  // Runs once for both tests, on a connection of its own that ends with it; only the table and its
  // name remain for them.
  static void SetUpTestSuite() {
    Env env;
    Dbc dbc(env);
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
    Stmt stmt(dbc);
    table = ownName("RS");
    ASSERT_EQ(exec(stmt, "CREATE TABLE " + table +
                             " (i INTEGER, b BIGINT, d DECIMAL(15,2), f DOUBLE, v VARCHAR(40), "
                             "t TIMESTAMP)"),
              SQL_SUCCESS)
        << stmt.message();
    constexpr int rowsAnInsert = 250;
    for (int first = 0; first < rows; first += rowsAnInsert) {
      std::string sql = "INSERT INTO " + table + " VALUES ";
      for (int k = first; k < first + rowsAnInsert; ++k) {
        if (k != first) sql += ", ";
        // The E0 makes the literal a double, so 5E0 / 4 is 1.25 and not the integer 1.
        sql += "(" + std::to_string(k) + ", " +
               (bigintIsNull(k) ? "NULL" : std::to_string(int64_t(k) * 1000003)) + ", " +
               (decimalIsNull(k) ? "NULL" : decimalOf(k)) + ", " + std::to_string(k) + "E0 / 4, '" +
               textOf(k) + "', " + (timestampIsNull(k) ? "NULL" : "'" + timestampOf(k) + "'") + ")";
      }
      ASSERT_EQ(exec(stmt, sql), SQL_SUCCESS) << stmt.message();
    }
  }

  // Static, because SetUpTestSuite calls it when no fixture object exists.
  static SQLRETURN exec(SQLHSTMT on, const std::string& sql) {
    return SQLExecDirect(on, sqlText(sql), SQL_NTS);
  }

  // Opens the query with the rowset's statuses, count and bind offset bound.
  void open() {
    // The size is passed by value, the other three by address. The driver writes or reads through
    // those addresses at every fetch, so they must be members that outlive this method.
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(rowset), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses.data(), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_OFFSET_PTR, &offset, 0);
    // The order makes a row's position equal to its key, which expectEveryRow counts on.
    ASSERT_EQ(exec(stmt, "SELECT i, b, d, f, v, t FROM " + table + " ORDER BY i"), SQL_SUCCESS)
        << stmt.message();
  }

  // Fetches every rowset, the bind offset moved to `offsetOf(rowset number)` before each, and
  // compares each row, and the rows that each diagnostic names, with what the table holds.
  template <class PlacesOf, class OffsetOf>
  void expectEveryRow(PlacesOf placesOf, OffsetOf offsetOf) {
    int read = 0;
    for (int number = 0;; ++number) {
      // Set before the fetch and left alone until the rows are compared, since placesOf adds the
      // same offset to find them.
      offset = offsetOf(number);
      const SQLRETURN rc = SQLFetch(stmt);
      if (rc == SQL_NO_DATA) break;
      // Every rowset has both refused and cut rows, so a plain success would mean that a
      // diagnostic was lost.
      ASSERT_EQ(rc, SQL_SUCCESS_WITH_INFO) << stmt.message();
      ASSERT_EQ(fetched, std::min<SQLULEN>(rowset, SQLULEN(rows - read)));
      // Keyed by row number, so the order in which the records arrive does not matter.
      std::map<SQLLEN, std::string> expectedStates, seenStates;
      for (SQLULEN row = 0; row < fetched; ++row) {
        const int k = read + int(row);
        EXPECT_EQ(seenRow(statuses[row], placesOf(row)), expectedRow(k)) << "row " << row;
        // The refusal comes first: key 26 has a big decimal and a text of 32 characters, yet only
        // the decimal is reported, as the text after it is not converted.
        if (decimalIsBig(k)) {
          // Diagnostics count rows from 1 within the rowset: key 1001 is at index 1 of the second
          // rowset and is reported as row 2.
          expectedStates[SQLLEN(row) + 1] = "22003";
        } else if (textOf(k).size() >= size_t(textRoom)) {
          expectedStates[SQLLEN(row) + 1] = "01004";
        }
      }
      for (SQLSMALLINT record = 1;; ++record) {
        SQLCHAR state[6] = {};
        SQLLEN rowNumber = 0;
        if (!SQL_SUCCEEDED(
                SQLGetDiagRec(SQL_HANDLE_STMT, stmt, record, state, nullptr, nullptr, 0, nullptr)))
          break;
        SQLGetDiagField(SQL_HANDLE_STMT, stmt, record, SQL_DIAG_ROW_NUMBER, &rowNumber, 0, nullptr);
        seenStates[rowNumber] = reinterpret_cast<char*>(state);
      }
      EXPECT_EQ(seenStates, expectedStates) << "rowset " << number;
      read += int(fetched);
    }
    // Catches a result that ends early, which the loop alone would take for a normal end.
    EXPECT_EQ(read, rows);
  }

  Env env;
  Connection dbc{env};
  Stmt stmt{dbc};
  std::array<SQLUSMALLINT, rowset> statuses{};
  SQLULEN fetched = 0;
  SQLLEN offset = 0;
  static inline std::string table;
};

TEST_F(Rowsets, ColumnWiseBindingsMovedByAnOffsetGetEveryRow) {
  ASSERT_NO_FATAL_FAILURE(open());
  // Each column's array has room for the largest offset before it.
  constexpr SQLLEN most = 96;
  // Plain bytes, because the bind offset is in bytes and moves values and lengths alike, whatever
  // their type.
  struct Column {
    std::vector<char> values;
    std::vector<char> lengths;
  };
  const SQLSMALLINT types[] = {SQL_C_SLONG,  SQL_C_SBIGINT, SQL_C_CHAR,
                               SQL_C_DOUBLE, SQL_C_CHAR,    SQL_C_TYPE_TIMESTAMP};
  // Each width serves both as the buffer length given to SQLBindCol and as the distance from one
  // row's value to the next.
  const SQLLEN widths[] = {sizeof(SQLINTEGER), sizeof(SQLBIGINT), decimalRoom,
                           sizeof(double),     textRoom,          sizeof(SQL_TIMESTAMP_STRUCT)};
  std::vector<Column> columns(6);
  for (SQLUSMALLINT at = 0; at < 6; ++at) {
    columns[at].values.resize(size_t(widths[at]) * rowset + most);
    columns[at].lengths.resize(sizeof(SQLLEN) * rowset + most);
    SQLBindCol(stmt, at + 1, types[at], columns[at].values.data(), widths[at],
               reinterpret_cast<SQLLEN*>(columns[at].lengths.data()));
  }
  // The rowsets use offsets 0, 40 and 80. These are multiples of 8, so the moved lengths stay
  // aligned, and they stay below the spare room.
  expectEveryRow(
      [&](SQLULEN row) {
        // In the second rowset the decimal of row 2 is at byte 40 + 10 * 2 = 60 of its array.
        const auto value = [&](int at) {
          return columns[at].values.data() + offset + widths[at] * SQLLEN(row);
        };
        const auto length = [&](int at) {
          return reinterpret_cast<const SQLLEN*>(columns[at].lengths.data() + offset +
                                                 sizeof(SQLLEN) * row);
        };
        return RowPlaces{value(0),  value(1),  value(2),  value(3),  value(4),  value(5),
                         length(0), length(1), length(2), length(3), length(4), length(5)};
      },
      [](int number) { return SQLLEN(number) * 40 % most; });
}

TEST_F(Rowsets, RowWiseBindingsMovedByAnOffsetGetEveryRow) {
  ASSERT_NO_FATAL_FAILURE(open());
  struct Row {
    SQLINTEGER i;
    SQLLEN iLength;
    SQLBIGINT b;
    SQLLEN bLength;
    char d[decimalRoom];
    SQLLEN dLength;
    double f;
    SQLLEN fLength;
    char v[textRoom];
    SQLLEN vLength;
    SQL_TIMESTAMP_STRUCT t;
    SQLLEN tLength;
  };
  // The offset reaches two whole rows, so two spare elements leave room for a full rowset even at
  // the largest offset.
  std::vector<Row> bound(rowset + 2);
  // A bind type of the structure's size, padding included, selects row-wise binding and is the
  // step from one row to the next. Without it the addresses below would be taken as column arrays.
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, SQLPOINTER(sizeof(Row)), 0);
  SQLBindCol(stmt, 1, SQL_C_SLONG, &bound[0].i, 0, &bound[0].iLength);
  SQLBindCol(stmt, 2, SQL_C_SBIGINT, &bound[0].b, 0, &bound[0].bLength);
  SQLBindCol(stmt, 3, SQL_C_CHAR, bound[0].d, decimalRoom, &bound[0].dLength);
  SQLBindCol(stmt, 4, SQL_C_DOUBLE, &bound[0].f, 0, &bound[0].fLength);
  SQLBindCol(stmt, 5, SQL_C_CHAR, bound[0].v, textRoom, &bound[0].vLength);
  SQLBindCol(stmt, 6, SQL_C_TYPE_TIMESTAMP, &bound[0].t, 0, &bound[0].tLength);
  expectEveryRow(
      [&](SQLULEN row) {
        // The offset is in bytes, so it is added to a char pointer and not to the Row pointer,
        // which would multiply it by the size of a row.
        const Row& r =
            *reinterpret_cast<const Row*>(reinterpret_cast<const char*>(&bound[row]) + offset);
        return RowPlaces{&r.i,       &r.b,       r.d,        &r.f,       r.v,        &r.t,
                         &r.iLength, &r.bLength, &r.dLength, &r.fLength, &r.vLength, &r.tLength};
      },
      [](int number) { return SQLLEN(sizeof(Row)) * (number % 3); });
}

}  // namespace
}  // namespace zn8::test
