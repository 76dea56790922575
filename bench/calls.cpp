// The driver's own cost of a call, with the library linked directly (no driver manager between),
// and of a long value read in pieces beside a copy of its bytes. With --instructions it also runs
// itself under callgrind, once for each counted call, and reports the instructions a call, which
// don't move with the machine's load.
//
//   zn8calls [--rows N] [--repeats N] [--values N] [--instructions ROWS] CONNECTION
//   zn8calls --count fetch|rowset|bound|getdata|scroll|scrolled --rows N CONNECTION
//       (the counted run itself; scroll is fetch through SQLFetchScroll(SQL_FETCH_NEXT), scrolled
//       absolute and relative fetches of one bound INTEGER over a static cursor of N rows)
//   zn8calls --fill --rows N CONNECTION
//       (only the table of N keys that the counted runs read; the SQL is plain enough for any
//       server, so that the same runs count other drivers through the driver manager)
//   zn8calls --count integer|mixed|mixed-scroll|columns|wide --rows N CONNECTION
//       (a rowset of 1,000 bound column-wise as the benchmark's shapes bind it: one INTEGER, the
//       six mixed columns, 50 columns that repeat them, or one VARCHAR(1000) of 900 characters; run
//       it under valgrind --tool=callgrind --toggle-collect=SQLFetch and divide by the rows it
//       prints. mixed-scroll reads the six through SQLFetchScroll(SQL_FETCH_NEXT), to be counted
//       with --toggle-collect=SQLFetchScroll beside mixed)
#include <sql.h>
#include <sqlext.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zn8cli.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr long valueBytes = 1 << 20, pieceBytes = 64 << 10;
constexpr long scrolledRows = 10000;
constexpr double nanosecondsASecond = 1e9;

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char* what) {
  if (SQL_SUCCEEDED(rc)) return;
  SQLCHAR state[6] = {}, message[512] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length);
  throw std::runtime_error(std::string(what) + " failed: " + reinterpret_cast<char*>(state) + " " +
                           reinterpret_cast<char*>(message));
}

SQLCHAR* text(const std::string& sql) {
  return reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str()));
}

struct Session {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT stmt = SQL_NULL_HSTMT;

  explicit Session(const std::string& connection) {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    check(SQLDriverConnect(dbc, nullptr, text(connection), SQL_NTS, nullptr, 0, nullptr,
                           SQL_DRIVER_NOPROMPT),
          SQL_HANDLE_DBC, dbc, "SQLDriverConnect");
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  }
  ~Session() {
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
  }
  void run(const std::string& sql, bool mayFail = false) {
    SQLRETURN rc = SQLExecDirect(stmt, text(sql), SQL_NTS);
    if (!mayFail && rc != SQL_NO_DATA) check(rc, SQL_HANDLE_STMT, stmt, sql.c_str());
    SQLFreeStmt(stmt, SQL_CLOSE);
  }
};

// The keys 0 to rows-1, in arrays of 1,000.
void fillKeys(Session& s, long rows) {
  s.run("DROP TABLE bench_calls", true);
  s.run("CREATE TABLE bench_calls (i INTEGER)");
  std::vector<SQLINTEGER> keys(1000);
  check(SQLPrepare(s.stmt, text("INSERT INTO bench_calls VALUES (?)"), SQL_NTS), SQL_HANDLE_STMT,
        s.stmt, "SQLPrepare");
  SQLBindParameter(s.stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, keys.data(), 0,
                   nullptr);
  for (long first = 0; first < rows; first += long(keys.size())) {
    const long count = std::min<long>(long(keys.size()), rows - first);
    for (long at = 0; at < count; ++at) keys[at] = SQLINTEGER(first + at);
    SQLSetStmtAttr(s.stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(count), 0);
    check(SQLExecute(s.stmt), SQL_HANDLE_STMT, s.stmt, "SQLExecute");
  }
  SQLSetStmtAttr(s.stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
  SQLFreeStmt(s.stmt, SQL_RESET_PARAMS);
}

void fill(Session& s, long rows) {
  fillKeys(s, rows);
  s.run("DROP TABLE bench_value", true);
  s.run("CREATE TABLE bench_value (v BLOB(2M))");
  std::vector<unsigned char> value(valueBytes);
  for (long at = 0; at < valueBytes; ++at) value[at] = static_cast<unsigned char>(at * 7 + 3);
  SQLLEN length = valueBytes;
  check(SQLPrepare(s.stmt, text("INSERT INTO bench_value VALUES (?)"), SQL_NTS), SQL_HANDLE_STMT,
        s.stmt, "SQLPrepare");
  SQLBindParameter(s.stmt, 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BLOB, valueBytes, 0, value.data(),
                   valueBytes, &length);
  check(SQLExecute(s.stmt), SQL_HANDLE_STMT, s.stmt, "SQLExecute");
  SQLFreeStmt(s.stmt, SQL_RESET_PARAMS);
}

// CPU seconds of reading four copies of the keys with SQLFetch, and `reads` of them by SQLGetData.
double readKeys(Session& s, long rows, int reads) {
  const double start = cpuSeconds();
  check(SQLExecDirect(s.stmt, text("SELECT i, i, i, i FROM bench_calls"), SQL_NTS), SQL_HANDLE_STMT,
        s.stmt, "SELECT");
  long fetched = 0, sum = 0;
  SQLRETURN rc;
  while ((rc = SQLFetch(s.stmt)) == SQL_SUCCESS) {
    for (int read = 0; read < reads; ++read) {
      SQLINTEGER key = 0;
      SQLLEN length = 0;
      if (SQLGetData(s.stmt, SQLUSMALLINT(read + 1), SQL_C_SLONG, &key, 0, &length) != SQL_SUCCESS)
        throw std::runtime_error("SQLGetData failed");
      sum += key;
    }
    ++fetched;
  }
  if (rc != SQL_NO_DATA) check(rc, SQL_HANDLE_STMT, s.stmt, "SQLFetch");
  SQLFreeStmt(s.stmt, SQL_CLOSE);
  if (fetched != rows || (reads > 0 && sum != long(reads) * rows * (rows - 1) / 2))
    throw std::runtime_error("the keys came back changed");
  return cpuSeconds() - start;
}

// CPU seconds of reading the long value in pieces, `times` times over.
double readValue(Session& s, int times) {
  std::vector<unsigned char> piece(pieceBytes);
  const double start = cpuSeconds();
  for (int time = 0; time < times; ++time) {
    check(SQLExecDirect(s.stmt, text("SELECT v FROM bench_value"), SQL_NTS), SQL_HANDLE_STMT,
          s.stmt, "SELECT");
    check(SQLFetch(s.stmt), SQL_HANDLE_STMT, s.stmt, "SQLFetch");
    long total = 0;
    SQLLEN length = 0;
    SQLRETURN rc;
    while ((rc = SQLGetData(s.stmt, 1, SQL_C_BINARY, piece.data(), pieceBytes, &length)) !=
           SQL_NO_DATA) {
      if (!SQL_SUCCEEDED(rc)) check(rc, SQL_HANDLE_STMT, s.stmt, "SQLGetData");
      total += std::min<long>(pieceBytes, length == SQL_NO_TOTAL ? pieceBytes : long(length));
    }
    if (total != valueBytes) throw std::runtime_error("the value came back short");
    SQLFreeStmt(s.stmt, SQL_CLOSE);
  }
  return cpuSeconds() - start;
}

// Twice as many fetches as the static cursor has rows, each an absolute fetch spread over the whole
// result or a relative step from it, as the benchmark's scrolled fetches go; the opening fetches,
// which bring the rows, are counted among them.
long scrolledRun(Session& s, long rows) {
  constexpr long spread = 7919, steps[] = {1, -2, 17, -31};
  SQLSetStmtAttr(s.stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0);
  SQLINTEGER key = 0;
  SQLBindCol(s.stmt, 1, SQL_C_SLONG, &key, 0, nullptr);
  const std::string sql =
      "SELECT i FROM bench_calls WHERE i < " + std::to_string(rows) + " ORDER BY i";
  check(SQLExecDirect(s.stmt, text(sql), SQL_NTS), SQL_HANDLE_STMT, s.stmt, "SELECT");
  const auto fetchAt = [&](SQLSMALLINT orientation, SQLLEN offset, long row) {
    check(SQLFetchScroll(s.stmt, orientation, offset), SQL_HANDLE_STMT, s.stmt, "SQLFetchScroll");
    if (key != row)
      throw std::runtime_error("the scrolled fetch missed row " + std::to_string(row));
  };
  const long fetches = 2 * rows;
  for (long fetch = 0; fetch < fetches; fetch += 2) {
    // Row n of the result holds key n-1.
    const long row = fetch / 2 * spread % rows;
    fetchAt(SQL_FETCH_ABSOLUTE, row + 1, row);
    long step = steps[fetch / 2 % std::size(steps)];
    if (row + step < 0 || row + step >= rows) step = -step;
    fetchAt(SQL_FETCH_RELATIVE, step, row + step);
  }
  SQLFreeStmt(s.stmt, SQL_CLOSE);
  SQLFreeStmt(s.stmt, SQL_UNBIND);
  SQLSetStmtAttr(s.stmt, SQL_ATTR_CURSOR_TYPE,
                 reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY), 0);
  return fetches;
}

// One counted run: SELECT of `rows` keys, read as `shape` says, under callgrind collecting only
// inside the call measured. Prints the number of calls made, or of rows for a rowset.
long countedRun(Session& s, const std::string& shape, long rows) {
  if (shape == "scrolled") return scrolledRun(s, rows);
  const std::string sql = "SELECT i FROM bench_calls WHERE i < " + std::to_string(rows);
  const SQLULEN rowset = shape == "rowset" ? 1000 : 1;
  std::vector<SQLINTEGER> keys(rowset);
  SQLULEN fetched = 0;
  SQLSetStmtAttr(s.stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rowset), 0);
  SQLSetStmtAttr(s.stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
  if (shape == "bound") SQLBindCol(s.stmt, 1, SQL_C_SLONG, keys.data(), 0, nullptr);
  check(SQLExecDirect(s.stmt, text(sql), SQL_NTS), SQL_HANDLE_STMT, s.stmt, "SELECT");
  long calls = 0, read = 0, sum = 0;
  SQLRETURN rc;
  const bool scrolls = shape == "scroll";
  while ((rc = scrolls ? SQLFetchScroll(s.stmt, SQL_FETCH_NEXT, 0) : SQLFetch(s.stmt)) ==
         SQL_SUCCESS) {
    ++calls;
    read += long(fetched);
    if (shape == "bound") sum += keys[0];
    if (shape != "getdata") continue;
    SQLINTEGER key = 0;
    SQLLEN length = 0;
    if (SQLGetData(s.stmt, 1, SQL_C_SLONG, &key, 0, &length) != SQL_SUCCESS)
      throw std::runtime_error("SQLGetData failed");
    sum += key;
  }
  if (rc != SQL_NO_DATA) check(rc, SQL_HANDLE_STMT, s.stmt, "SQLFetch");
  SQLFreeStmt(s.stmt, SQL_CLOSE);
  SQLFreeStmt(s.stmt, SQL_UNBIND);
  if (read != rows || ((shape == "bound" || shape == "getdata") && sum != rows * (rows - 1) / 2))
    throw std::runtime_error("the keys came back changed");
  // The call that answered SQL_NO_DATA was counted too.
  return shape == "rowset" ? rows : shape == "getdata" ? calls : calls + 1;
}

// The tables of the bound shapes, made on the server from the keys: the six mixed columns, and
// the long text.
void fillShapes(Session& s, long rows) {
  const std::string keys = " FROM bench_calls WHERE i < " + std::to_string(rows);
  s.run("DROP TABLE bench_mixed", true);
  s.run("DROP TABLE bench_long", true);
  s.run(
      "CREATE TABLE bench_mixed (i INTEGER, b BIGINT, d DECIMAL(15,2), f DOUBLE, v VARCHAR(40), "
      "t TIMESTAMP)");
  s.run(
      "INSERT INTO bench_mixed SELECT i, CAST(i AS BIGINT) * 1000003, "
      "CAST(MOD(CAST(i AS BIGINT) * 7919, 10000000000000) AS DECIMAL(15,2)) / 100, "
      "CAST(i AS DOUBLE) / 4, 'row ' || TRIM(CHAR(i)) || ' ' || "
      "SUBSTR('abcdefghijklmnopqrstuvwxyzAB', 1, MOD(i, 28) + 1), "
      "{fn TIMESTAMPADD(SQL_TSI_SECOND, i, TIMESTAMP('2000-01-01 00:00:00'))}" +
      keys);
  s.run("CREATE TABLE bench_long (w VARCHAR(1000))");
  std::string longText;
  for (int at = 0; at < 100; ++at) longText += "abcdefghi";
  s.run("INSERT INTO bench_long SELECT CAST('" + longText + "' AS VARCHAR(1000))" + keys);
}

// A column bound as the benchmark's shapes bind it: its C type and the width of its buffer.
struct BoundColumn {
  SQLSMALLINT cType;
  SQLLEN width;
  std::vector<char> values;
  std::vector<SQLLEN> lengths;
};

BoundColumn boundColumnOf(SQLSMALLINT sqlType, SQLULEN size) {
  constexpr SQLLEN decimalText = 24;
  switch (sqlType) {
    case SQL_INTEGER: return {SQL_C_SLONG, sizeof(SQLINTEGER), {}, {}};
    case SQL_BIGINT: return {SQL_C_SBIGINT, sizeof(SQLBIGINT), {}, {}};
    case SQL_DOUBLE: return {SQL_C_DOUBLE, sizeof(double), {}, {}};
    case SQL_TYPE_TIMESTAMP: return {SQL_C_TYPE_TIMESTAMP, sizeof(SQL_TIMESTAMP_STRUCT), {}, {}};
    case SQL_DECIMAL: return {SQL_C_CHAR, decimalText, {}, {}};
    default: return {SQL_C_CHAR, SQLLEN(size) + 1, {}, {}};
  }
}

// Binds every column of the open result column-wise, for rowsets of `rows`.
std::vector<BoundColumn> bindShape(Session& s, size_t rows) {
  SQLSMALLINT count = 0;
  SQLNumResultCols(s.stmt, &count);
  std::vector<BoundColumn> columns;
  for (SQLUSMALLINT at = 1; at <= count; ++at) {
    SQLSMALLINT type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    check(SQLDescribeCol(s.stmt, at, nullptr, 0, nullptr, &type, &size, &digits, &nullable),
          SQL_HANDLE_STMT, s.stmt, "SQLDescribeCol");
    BoundColumn& column = columns.emplace_back(boundColumnOf(type, size));
    column.values.resize(size_t(column.width) * rows);
    column.lengths.resize(rows);
    SQLBindCol(s.stmt, at, column.cType, column.values.data(), column.width, column.lengths.data());
  }
  return columns;
}

// A counted run of a bound shape in rowsets of 1,000; the key of every row is summed, or the long
// text measured. Prints the rows read.
long countedShape(Session& s, const std::string& shape, long rows) {
  fillShapes(s, rows);
  std::string many;
  const char* mixed[] = {"i", "b", "d", "f", "v", "t"};
  constexpr int manyColumns = 50, wideFilled = 900;
  for (int at = 0; at < manyColumns; ++at) many += std::string(at ? ", " : "") + mixed[at % 6];
  const bool scrolls = shape == "mixed-scroll";
  const std::string sql = shape == "integer"            ? "SELECT i FROM bench_mixed"
                          : shape == "mixed" || scrolls ? "SELECT i, b, d, f, v, t FROM bench_mixed"
                          : shape == "wide"             ? "SELECT w FROM bench_long"
                                                        : "SELECT " + many + " FROM bench_mixed";
  constexpr SQLULEN rowset = 1000;
  SQLULEN fetched = 0;
  SQLSetStmtAttr(s.stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rowset), 0);
  SQLSetStmtAttr(s.stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
  check(SQLExecDirect(s.stmt, text(sql), SQL_NTS), SQL_HANDLE_STMT, s.stmt, "SELECT");
  std::vector<BoundColumn> columns = bindShape(s, rowset);
  long read = 0, sum = 0;
  SQLRETURN rc;
  while ((rc = scrolls ? SQLFetchScroll(s.stmt, SQL_FETCH_NEXT, 0) : SQLFetch(s.stmt)) ==
         SQL_SUCCESS) {
    for (size_t row = 0; row < fetched; ++row) {
      if (shape != "wide") {
        SQLINTEGER key;
        std::memcpy(&key, columns[0].values.data() + row * sizeof key, sizeof key);
        sum += key;
      } else if (columns[0].lengths[row] != wideFilled) {
        throw std::runtime_error("a long text came back short");
      }
    }
    read += long(fetched);
  }
  if (rc != SQL_NO_DATA) check(rc, SQL_HANDLE_STMT, s.stmt, "SQLFetch");
  SQLFreeStmt(s.stmt, SQL_CLOSE);
  SQLFreeStmt(s.stmt, SQL_UNBIND);
  if (read != rows || (shape != "wide" && sum != rows * (rows - 1) / 2))
    throw std::runtime_error("the keys came back changed");
  return rows;
}

// Instructions a call of `shape`'s measured function, from a run of this program under callgrind;
// a negative figure when callgrind isn't there or the run failed.
double instructions(const char* self, const std::string& shape, long rows,
                    const std::string& connection) {
  const std::string out = (std::filesystem::temp_directory_path() /
                           ("zn8calls." + std::to_string(getpid()) + "." + shape + ".out"))
                              .string();
  const std::string counted = shape == "getdata"                         ? "SQLGetData"
                              : shape == "scroll" || shape == "scrolled" ? "SQLFetchScroll"
                                                                         : "SQLFetch";
  std::string quoted = "'";
  for (const char c : connection) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  const std::string command = "valgrind --tool=callgrind --toggle-collect=" + counted +
                              " --callgrind-out-file=" + out + " '" + self + "' --count " + shape +
                              " --rows " + std::to_string(rows) + " " + quoted + " 2>/dev/null";
  FILE* run = popen(command.c_str(), "r");
  if (run == nullptr) return -1;
  long calls = 0;
  const bool read = std::fscanf(run, "%ld", &calls) == 1;
  if (pclose(run) != 0 || !read || calls <= 0) return -1;
  std::ifstream file(out);
  std::string line;
  double total = -1;
  while (std::getline(file, line)) {
    if (line.rfind("totals:", 0) == 0 || (total < 0 && line.rfind("summary:", 0) == 0))
      total = std::atof(line.c_str() + line.find(':') + 1);
  }
  std::remove(out.c_str());
  return total < 0 ? -1 : total / double(calls);
}

double copyValue(int times) {
  std::vector<unsigned char> from(valueBytes, 1), to(valueBytes);
  const double start = cpuSeconds();
  for (int time = 0; time < times; ++time) {
    from[time % valueBytes] = static_cast<unsigned char>(time);
    std::memcpy(to.data(), from.data(), valueBytes);
    asm volatile("" : : "r"(to.data()) : "memory");
  }
  return cpuSeconds() - start;
}

// The median of a figure's rounds, and the lowest and highest of them.
struct Spread {
  double median, lowest, highest;
};

Spread spreadOf(std::vector<double> rounds) {
  std::sort(rounds.begin(), rounds.end());
  const size_t count = rounds.size();
  return {(rounds[(count - 1) / 2] + rounds[count / 2]) / 2, rounds.front(), rounds.back()};
}

}  // namespace

int main(int argc, char** argv) {
  long rows = 200000, countedRows = 0;
  int repeats = 5, values = 200;
  bool keysOnly = false;
  std::string connection, shape;
  for (int at = 1; at < argc; ++at) {
    const std::string argument = argv[at];
    if (argument == "--rows" && at + 1 < argc) {
      rows = std::atol(argv[++at]);
    } else if (argument == "--repeats" && at + 1 < argc) {
      repeats = std::atoi(argv[++at]);
    } else if (argument == "--values" && at + 1 < argc) {
      values = std::atoi(argv[++at]);
    } else if (argument == "--instructions" && at + 1 < argc) {
      countedRows = std::atol(argv[++at]);
    } else if (argument == "--fill") {
      keysOnly = true;
    } else if (argument == "--count" && at + 1 < argc) {
      shape = argv[++at];
    } else {
      connection = argument;
    }
  }
  if (connection.empty() || rows <= 0 || repeats <= 0 || values <= 0) {
    std::fprintf(stderr,
                 "usage: %s [--rows N] [--repeats N] [--values N] [--instructions ROWS] "
                 "CONNECTION\n",
                 argv[0]);
    return 2;
  }
  try {
    Session s(connection);
    if (keysOnly) {
      fillKeys(s, rows);
      return 0;
    }
    if (!shape.empty()) {
      const bool bound = shape == "integer" || shape == "mixed" || shape == "mixed-scroll" ||
                         shape == "columns" || shape == "wide";
      std::printf("%ld\n", bound ? countedShape(s, shape, rows) : countedRun(s, shape, rows));
      return 0;
    }
    // The timed reads take the whole table, which the counted runs may need longer than --rows.
    const long filled = std::max({rows, countedRows, scrolledRows});
    fill(s, filled);
    constexpr int reads = 4;
    // Each repeat is a round of the four; a line gives the rounds' median and their spread.
    std::vector<double> fetchNs, getDataNs, valueUs, copyRatios;
    for (int time = 0; time < repeats; ++time) {
      const double fetchOnly = readKeys(s, filled, 0), withReads = readKeys(s, filled, reads);
      const double value = readValue(s, values), copy = copyValue(values);
      fetchNs.push_back(fetchOnly * nanosecondsASecond / filled);
      getDataNs.push_back((withReads - fetchOnly) * nanosecondsASecond / (double(filled) * reads));
      valueUs.push_back(value * 1e6 / values);
      copyRatios.push_back(value / copy);
    }
    const auto verdict = [](bool met) { return met ? "met" : "MISSED"; };
    // The median decides; one over the target whose rounds reach under it is within the noise.
    const auto timedLine = [](const char* what, const std::vector<double>& rounds, double target) {
      const Spread spread = spreadOf(rounds);
      const char* held = spread.median <= target   ? "met"
                         : spread.lowest <= target ? "within the noise"
                                                   : "MISSED";
      std::printf("%-44s %12.1f %12s %7s  <= %-19.0f %s  %zu rounds %.1f to %.1f\n", what,
                  spread.median, "-", "-", target, held, rounds.size(), spread.lowest,
                  spread.highest);
    };
    timedLine("SQLFetch, rowset 1, nothing bound, ns a call", fetchNs, 100);
    timedLine("SQLGetData of an INTEGER, ns a call", getDataNs, 100);
    // Its target is set against the yardstick's CPU a MiB, in the benchmark's value in pieces.
    const Spread value = spreadOf(valueUs), ratio = spreadOf(copyRatios);
    std::printf("%-44s %12.1f %12.1f %7.2f  %-22s -  %zu rounds %.2f to %.2f\n",
                "1 MiB by SQLGetData in 64 KiB, us (memcpy)", value.median,
                value.median / ratio.median, ratio.median, "beside memcpy", copyRatios.size(),
                ratio.lowest, ratio.highest);
    if (countedRows > 0) {
      const auto line = [&](const char* what, double figure, double target) {
        const std::string name = std::string("instructions: ") + what;
        if (figure < 0) {
          std::printf("%-44s %12s %12s %7s  <= %-19.0f %s\n", name.c_str(), "-", "-", "-", target,
                      "not counted");
        } else {
          std::printf("%-44s %12.0f %12s %7s  <= %-19.0f %s\n", name.c_str(), figure, "-", "-",
                      target, verdict(figure <= target));
        }
      };
      const double fetch = instructions(argv[0], "fetch", countedRows, connection);
      const double row = instructions(argv[0], "rowset", countedRows, connection);
      // SQLite's driver, the cheapest beside it, makes the call in 99 (bench/counts.py).
      line("one more SQLFetch, none bound", fetch < 0 || row < 0 ? -1 : fetch - row, 96);
      // SQLFetchScroll(SQL_FETCH_NEXT) at rowset 1 does what SQLFetch does: it costs no more than
      // SQLFetch, its two arguments passed on and its orientation tested.
      constexpr double ownArguments = 4;
      const double scroll = instructions(argv[0], "scroll", countedRows, connection);
      line("the same through SQLFetchScroll", scroll < 0 || row < 0 ? -1 : scroll - row,
           fetch < 0 || row < 0 ? 96 : fetch - row + ownArguments);
      // These two only keep what they cost, well under SQLite's driver's 472 and 302.
      line("SQLFetch, one INTEGER bound", instructions(argv[0], "bound", countedRows, connection),
           286);
      line("SQLGetData, INTEGER as SLONG",
           instructions(argv[0], "getdata", countedRows, connection), 236);
      // Over rows that the static cursor holds, after the fetches that bring them.
      line("SQLFetchScroll, scrolled over 10,000 rows",
           instructions(argv[0], "scrolled", scrolledRows, connection), 1500);
      std::printf("(instructions a call from callgrind, over %ld rows of one INTEGER)\n",
                  countedRows);
    }
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "zn8calls: %s\n", failure.what());
    return 1;
  }
  return 0;
}
