// The table's rows, their arrays of parameters and of results, and the timed loops over them.
#include "workload.h"

#include <zn8cli.h>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace bench {
namespace {

constexpr SQLULEN decimalPrecision = 15, decimalScale = 2, textLength = 40;
constexpr SQLULEN timestampSize = 26, timestampDigits = 6;
constexpr SQLLEN decimalWidth = 20, textWidth = textLength + 1;
constexpr long long bigintFactor = 1000003, decimalModulus = 10000000000000LL, decimalStep = 7919;
constexpr int columns = 6;
constexpr const char* letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ";
constexpr int secondsADay = 86400, nanosecondsAMicrosecond = 1000, microsecondsASecond = 1000000;

// What row n holds, so that any fetched row can be checked on its own.
struct Row {
  explicit Row(long n) : n(n) {}
  long n;
  long long bigint() const { return n * bigintFactor; }
  std::string decimal() const {
    long long cents = n * decimalStep % decimalModulus;
    char text[decimalWidth];
    std::snprintf(text, sizeof text, "%lld.%02lld", cents / 100, cents % 100);
    return text;
  }
  double real() const { return n * 0.25; }
  std::string text() const {
    return "row " + std::to_string(n) + " " + std::string(letters, n % 28);
  }
  SQL_TIMESTAMP_STRUCT stamp() const {
    long days = n / secondsADay, second = n % secondsADay;
    SQL_TIMESTAMP_STRUCT t{};
    t.year = static_cast<SQLSMALLINT>(2000 + days / 336);
    t.month = static_cast<SQLUSMALLINT>(1 + days / 28 % 12);
    t.day = static_cast<SQLUSMALLINT>(1 + days % 28);
    t.hour = static_cast<SQLUSMALLINT>(second / 3600);
    t.minute = static_cast<SQLUSMALLINT>(second / 60 % 60);
    t.second = static_cast<SQLUSMALLINT>(second % 60);
    t.fraction = static_cast<SQLUINTEGER>(n % microsecondsASecond * nanosecondsAMicrosecond);
    return t;
  }
};

// One array of rows, column by column, as parameters or as results.
struct RowArrays {
  explicit RowArrays(size_t rows)
      : integers(rows),
        bigints(rows),
        decimals(rows * decimalWidth),
        reals(rows),
        texts(rows * textWidth),
        stamps(rows),
        lengths(columns, std::vector<SQLLEN>(rows)) {}

  std::vector<SQLINTEGER> integers;
  std::vector<SQLBIGINT> bigints;
  std::vector<char> decimals;
  std::vector<double> reals;
  std::vector<char> texts;
  std::vector<SQL_TIMESTAMP_STRUCT> stamps;
  std::vector<std::vector<SQLLEN>> lengths;

  void fill(long first, size_t count) {
    for (size_t at = 0; at < count; ++at) {
      Row row(first + static_cast<long>(at));
      integers[at] = static_cast<SQLINTEGER>(row.n);
      bigints[at] = row.bigint();
      std::snprintf(&decimals[at * decimalWidth], decimalWidth, "%s", row.decimal().c_str());
      reals[at] = row.real();
      std::snprintf(&texts[at * textWidth], textWidth, "%s", row.text().c_str());
      stamps[at] = row.stamp();
      for (auto& column : lengths) column[at] = 0;
      lengths[2][at] = lengths[4][at] = SQL_NTS;
    }
  }

  void bindParameters(Statement& stmt) {
    stmt.bindParameter(1, SQL_C_SLONG, SQL_INTEGER, 0, 0, integers.data(), 0, lengths[0].data());
    stmt.bindParameter(2, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, bigints.data(), 0, lengths[1].data());
    stmt.bindParameter(3, SQL_C_CHAR, SQL_DECIMAL, decimalPrecision, decimalScale, decimals.data(),
                       decimalWidth, lengths[2].data());
    stmt.bindParameter(4, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, reals.data(), 0, lengths[3].data());
    stmt.bindParameter(5, SQL_C_CHAR, SQL_VARCHAR, textLength, 0, texts.data(), textWidth,
                       lengths[4].data());
    stmt.bindParameter(6, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, timestampSize, timestampDigits,
                       stamps.data(), 0, lengths[5].data());
  }

  void bindColumns(Statement& stmt) {
    stmt.bindCol(1, SQL_C_SLONG, integers.data(), 0, lengths[0].data());
    stmt.bindCol(2, SQL_C_SBIGINT, bigints.data(), 0, lengths[1].data());
    stmt.bindCol(3, SQL_C_CHAR, decimals.data(), decimalWidth, lengths[2].data());
    stmt.bindCol(4, SQL_C_DOUBLE, reals.data(), 0, lengths[3].data());
    stmt.bindCol(5, SQL_C_CHAR, texts.data(), textWidth, lengths[4].data());
    stmt.bindCol(6, SQL_C_TYPE_TIMESTAMP, stamps.data(), 0, lengths[5].data());
  }

  // A fault in a conversion stops the benchmark: its figures would mean nothing.
  void check(size_t at) const {
    Row row(integers[at]);
    auto expected = row.stamp();
    constexpr SQLUINTEGER nanosecondsAMillisecond = 1000000;
    if (stampsToTheMillisecond) expected.fraction -= expected.fraction % nanosecondsAMillisecond;
    bool same = bigints[at] == row.bigint() &&
                std::fabs(std::strtod(&decimals[at * decimalWidth], nullptr) -
                          std::strtod(row.decimal().c_str(), nullptr)) < 0.001 &&
                reals[at] == row.real() && row.text() == &texts[at * textWidth] &&
                std::memcmp(&stamps[at], &expected, sizeof expected) == 0;
    if (!same) throw std::runtime_error("row " + std::to_string(row.n) + " came back changed");
  }
};

void useArrays(Statement& stmt, SQLINTEGER sizeAttribute, SQLINTEGER countAttribute,
               SQLULEN* count) {
  stmt.setAttr(sizeAttribute, static_cast<SQLULEN>(arrayRows));
  stmt.setAttr(countAttribute, count);
}

}  // namespace

void createTables(Connection& connection, long copies) {
  connection.setAutocommit(true);
  Statement stmt(connection);
  stmt.tryExecDirect("DROP TABLE " + std::string(rowsTable));
  stmt.tryExecDirect("DROP TABLE bench_copies");
  stmt.tryExecDirect("DROP TABLE " + std::string(insertTable));
  for (const char* table : {rowsTable, insertTable}) {
    stmt.execDirect("CREATE TABLE " + std::string(table) +
                    " (i INTEGER NOT NULL PRIMARY KEY, b BIGINT, d DECIMAL(15,2), "
                    "f DOUBLE PRECISION, v VARCHAR(40), t TIMESTAMP)");
  }
  stmt.execDirect("CREATE TABLE bench_copies (k INTEGER)");
  stmt.prepare("INSERT INTO bench_copies VALUES (?)");
  SQLINTEGER k = 0;
  stmt.bindParameter(1, SQL_C_SLONG, SQL_INTEGER, 0, 0, &k, 0, nullptr);
  for (; k < copies; ++k) stmt.execute();
}

Usage insertRows(Connection& connection, long rows, const char* table) {
  connection.setAutocommit(false);
  Statement stmt(connection);
  stmt.execDirect("DELETE FROM " + std::string(table));
  connection.commit();
  stmt.prepare("INSERT INTO " + std::string(table) + " VALUES (?, ?, ?, ?, ?, ?)");
  RowArrays arrays(arrayRows);
  SQLULEN processed = 0;
  useArrays(stmt, SQL_ATTR_PARAMSET_SIZE, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed);
  arrays.bindParameters(stmt);
  Meter meter;
  for (long first = 0; first < rows; first += arrayRows) {
    long count = std::min(arrayRows, rows - first);
    if (count < arrayRows) stmt.setAttr(SQL_ATTR_PARAMSET_SIZE, static_cast<SQLULEN>(count));
    arrays.fill(first, count);
    stmt.execute();
    connection.commit();
    if (processed != static_cast<SQLULEN>(count)) throw std::runtime_error("rows were left out");
  }
  return meter.stop(rows);
}

Usage insertRowByRow(Connection& connection, long rows, Chaining chaining, const char* table) {
  connection.setAutocommit(false);
  Statement stmt(connection);
  stmt.execDirect("DELETE FROM " + std::string(table));
  connection.commit();
  stmt.prepare("INSERT INTO " + std::string(table) + " VALUES (?, ?, ?, ?, ?, ?)");
  RowArrays row(1);
  row.bindParameters(stmt);
  if (chaining == Chaining::columnWise) stmt.setAttr(SQL_ATTR_COLUMNWISE_MRI, SQLULEN{1});
  Meter meter;
  for (long first = 0; first < rows; first += arrayRows) {
    const long count = std::min(arrayRows, rows - first);
    if (chaining != Chaining::none) stmt.setAttr(SQL_ATTR_CHAINING_BEGIN, SQLULEN{1});
    for (long at = first; at < first + count; ++at) {
      row.fill(at, 1);
      stmt.execute();
    }
    if (chaining != Chaining::none) stmt.setAttr(SQL_ATTR_CHAINING_END, SQLULEN{1});
    connection.commit();
  }
  return meter.stop(rows);
}

std::string selectAll() { return "SELECT i, b, d, f, v, t FROM bench_rows"; }

std::string selectMultiplied(long rows) {
  return "SELECT a.i, a.b, a.d, a.f, a.v, a.t FROM bench_rows a, bench_copies c FETCH FIRST " +
         std::to_string(rows) + " ROWS ONLY";
}

Usage fetchRows(Connection& connection, const std::string& sql, bool bound, bool scrolling) {
  Statement stmt(connection);
  RowArrays arrays(arrayRows);
  SQLULEN fetched = 0;
  useArrays(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQL_ATTR_ROWS_FETCHED_PTR, &fetched);
  if (bound) arrays.bindColumns(stmt);
  Meter meter;
  long rows = 0;
  stmt.execDirect(sql);
  while (scrolling ? stmt.fetchNextRowset() : stmt.fetch()) {
    if (bound) arrays.check(fetched - 1);
    rows += static_cast<long>(fetched);
  }
  stmt.closeCursor();
  connection.commit();
  return meter.stop(rows);
}

namespace {

// A static cursor over the first `rows` keys, or whatever scrollable cursor a driver without a
// scrollable attribute of its own opens.
void openScrolled(Statement& stmt, RowArrays& arrays, long rows) {
  if (!SQL_SUCCEEDED(SQLSetStmtAttr(stmt.handle(), SQL_ATTR_CURSOR_SCROLLABLE,
                                    reinterpret_cast<SQLPOINTER>(SQL_SCROLLABLE), 0))) {
    stmt.setAttr(SQL_ATTR_CURSOR_TYPE, SQLULEN{SQL_CURSOR_STATIC});
  }
  arrays.bindColumns(stmt);
  stmt.execDirect(selectAll() + " WHERE i < " + std::to_string(rows) + " ORDER BY i");
}

void scrollOver(Statement& stmt, RowArrays& arrays, long rows, long fetches) {
  // Steps that are prime to any count of rows spread the absolute fetches over the whole result.
  constexpr long spread = 7919, steps[] = {1, -2, 17, -31};
  const auto fetchAt = [&](SQLSMALLINT orientation, SQLLEN offset, long row) {
    if (!stmt.fetchScroll(orientation, offset) || arrays.integers[0] != row)
      throw std::runtime_error("the scrolled fetch missed row " + std::to_string(row));
    arrays.check(0);
  };
  for (long fetch = 0; fetch < fetches; fetch += 2) {
    // Rows are numbered from 1 in the result, and row n holds key n-1.
    const long row = fetch / 2 * spread % rows;
    fetchAt(SQL_FETCH_ABSOLUTE, row + 1, row);
    long step = steps[fetch / 2 % std::size(steps)];
    if (row + step < 0 || row + step >= rows) step = -step;
    fetchAt(SQL_FETCH_RELATIVE, step, row + step);
  }
}

}  // namespace

Usage scrollRows(Connection& connection, long rows, long fetches) {
  Statement stmt(connection);
  RowArrays arrays(1);
  Meter meter;
  openScrolled(stmt, arrays, rows);
  scrollOver(stmt, arrays, rows, fetches);
  stmt.closeCursor();
  connection.commit();
  return meter.stop(fetches);
}

long scrollHeldRows(Connection& connection, long rows, long fetches,
                    const std::function<long()>& exchanges) {
  Statement stmt(connection);
  RowArrays arrays(1);
  openScrolled(stmt, arrays, rows);
  // The first pass brings the rows; the second scrolls over rows that the client holds.
  scrollOver(stmt, arrays, rows, fetches);
  const long before = exchanges();
  scrollOver(stmt, arrays, rows, fetches);
  const long scrolled = exchanges() - before;
  stmt.closeCursor();
  connection.commit();
  return scrolled;
}

Usage scrollWhole(Connection& connection, const std::string& sql, long rows) {
  Statement stmt(connection);
  stmt.setAttr(SQL_ATTR_CURSOR_TYPE, SQLULEN{SQL_CURSOR_STATIC});
  RowArrays arrays(1);
  arrays.bindColumns(stmt);
  Meter meter;
  stmt.execDirect(sql);
  constexpr long spread = 7919, jumps = 1000;
  if (!stmt.fetchScroll(SQL_FETCH_LAST, 0) || !stmt.fetchScroll(SQL_FETCH_FIRST, 0))
    throw std::runtime_error("the scrolled result has no rows");
  for (long jump = 0; jump < jumps; ++jump) {
    if (!stmt.fetchScroll(SQL_FETCH_ABSOLUTE, SQLLEN(jump * spread % rows + 1)))
      throw std::runtime_error("the scrolled result has too few rows");
    arrays.check(0);
  }
  if (!stmt.fetchScroll(SQL_FETCH_ABSOLUTE, SQLLEN(rows)) ||
      stmt.fetchScroll(SQL_FETCH_ABSOLUTE, SQLLEN(rows + 1)))
    throw std::runtime_error("the scrolled result has other than " + std::to_string(rows) +
                             " rows");
  stmt.closeCursor();
  connection.commit();
  return meter.stop(rows);
}

Usage queryOneRow(Connection& connection, long times, long tableRows) {
  connection.setAutocommit(false);
  Statement stmt(connection);
  stmt.prepare(selectAll() + " WHERE i = ?");
  SQLINTEGER key = 0;
  stmt.bindParameter(1, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0, nullptr);
  RowArrays arrays(1);
  arrays.bindColumns(stmt);
  Meter meter;
  for (long time = 0; time < times; ++time) {
    key = static_cast<SQLINTEGER>(time * bigintFactor % tableRows);
    stmt.execute();
    if (!stmt.fetch()) throw std::runtime_error("row " + std::to_string(key) + " is missing");
    arrays.check(0);
    stmt.closeCursor();
  }
  return meter.stop(times);
}

Usage fetchOnThreads(const std::string& connectionString, int threads, bool atOnce) {
  std::vector<std::unique_ptr<Connection>> connections;
  for (int each = 0; each < threads; ++each) {
    connections.push_back(std::make_unique<Connection>(connectionString));
    connections.back()->setAutocommit(false);
  }
  std::vector<Usage> done(threads);
  std::vector<std::exception_ptr> failures(threads);
  // Either way the same threads start and end inside the meter; only their overlap differs.
  Meter meter;
  std::vector<std::thread> running;
  for (int each = 0; each < threads; ++each) {
    running.emplace_back([&, each] {
      try {
        done[each] = fetchRows(*connections[each], selectAll(), true);
      } catch (...) {
        failures[each] = std::current_exception();
      }
    });
    if (!atOnce) running.back().join();
  }
  for (auto& thread : running) {
    if (thread.joinable()) thread.join();
  }
  for (auto& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  long rows = 0;
  for (auto& usage : done) rows += usage.rows;
  return meter.stop(rows);
}

}  // namespace bench
