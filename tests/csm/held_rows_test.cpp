// The rows that a static cursor holds, on the scripted server: a fetch gives what it would give on
// a cursor that holds nothing, however far the cursor read ahead, and a rowset fetched again from
// what is held gives the conditions and row statuses that it gave the first time.
#include <gmock/gmock.h>

#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

// A record as the application reads it, with the row it names.
struct Record {
  std::string sqlstate;
  SQLLEN row = 0;
  bool operator==(const Record&) const = default;
};

// What one fetch gives: its return code, and for each row fetched, the row's status and, unless it
// is in error, its number.
struct Outcome {
  SQLRETURN rc = 0;
  std::vector<SQLUSMALLINT> statuses;
  std::vector<SQLINTEGER> numbers;
  std::vector<Record> records;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  out << "rc " << outcome.rc << " statuses";
  for (const SQLUSMALLINT status : outcome.statuses) out << ' ' << status;
  out << " numbers";
  for (const SQLINTEGER number : outcome.numbers) out << ' ' << number;
  out << " records";
  for (const Record& record : outcome.records) out << ' ' << record.sqlstate << '@' << record.row;
  return out;
}

// A cursor of the kind asked, its rowset bound to the first column.
class Cursor {
 public:
  Cursor(const std::string& connectionString, SQLULEN cursorType, SQLULEN rowset)
      : connected_(connect(connectionString)), statuses_(rowset), numbers_(rowset) {
    SQLSetStmtAttr(stmt_, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(cursorType), 0);
    SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(rowset), 0);
    SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_STATUS_PTR, statuses_.data(), 0);
    SQLSetStmtAttr(stmt_, SQL_ATTR_ROWS_FETCHED_PTR, &fetched_, 0);
    SQLBindCol(stmt_, 1, SQL_C_SLONG, numbers_.data(), 0, nullptr);
  }

  bool open(const std::string& query) {
    return connected_ && SQL_SUCCEEDED(SQLExecDirect(stmt_, sqlText(query), SQL_NTS));
  }

  Outcome fetch(SQLSMALLINT orientation = SQL_FETCH_NEXT, SQLLEN offset = 0) {
    fetched_ = 0;
    Outcome outcome{.rc = SQLFetchScroll(stmt_, orientation, offset)};
    for (size_t row = 0; SQL_SUCCEEDED(outcome.rc) && row < fetched_; ++row) {
      outcome.statuses.push_back(statuses_[row]);
      if (statuses_[row] != SQL_ROW_ERROR) outcome.numbers.push_back(numbers_[row]);
    }
    const size_t records = diagnosticsOf(SQL_HANDLE_STMT, stmt_).size();
    for (SQLSMALLINT number = 1; number <= SQLSMALLINT(records); ++number) {
      SQLCHAR sqlstate[6] = {};
      SQLGetDiagRec(SQL_HANDLE_STMT, stmt_, number, sqlstate, nullptr, nullptr, 0, nullptr);
      SQLLEN row = 0;
      SQLGetDiagField(SQL_HANDLE_STMT, stmt_, number, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr);
      outcome.records.push_back({reinterpret_cast<char*>(sqlstate), row});
    }
    std::ranges::sort(outcome.records, {}, &Record::row);
    return outcome;
  }

  // Fetches forward until the data end, or `most` times.
  std::vector<Outcome> fetchAll(size_t most) {
    std::vector<Outcome> all;
    for (size_t fetch = 0; fetch < most; ++fetch) {
      all.push_back(this->fetch());
      if (all.back().rc == SQL_NO_DATA) break;
    }
    return all;
  }

  std::string message() const { return connected_ ? stmt_.message() : dbc_.message(); }

 private:
  bool connect(const std::string& connectionString) {
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    return SQL_SUCCEEDED(driverConnect(dbc_, connectionString));
  }

  Env env_;
  Dbc dbc_{env_};
  bool connected_;
  Stmt stmt_{dbc_};
  std::vector<SQLUSMALLINT> statuses_;
  std::vector<SQLINTEGER> numbers_;
  SQLULEN fetched_ = 0;
};

// Fetches forward on a cursor that holds no rows and on a static one, in rowsets of one and two,
// and then fetches the static cursor's rowsets again, last first: each fetch gives what the cursor
// that holds no rows gave.
void expectHeldLikeForward(const std::string& connectionString, const std::string& forwardQuery,
                           const std::string& heldQuery, std::initializer_list<SQLULEN> rowsets,
                           size_t fetches) {
  for (const SQLULEN rowset : rowsets) {
    SCOPED_TRACE(testing::Message() << "rowsets of " << rowset);
    Cursor forward(connectionString, SQL_CURSOR_FORWARD_ONLY, rowset);
    ASSERT_TRUE(forward.open(forwardQuery)) << forward.message();
    const std::vector<Outcome> expected = forward.fetchAll(fetches);
    Cursor held(connectionString, SQL_CURSOR_STATIC, rowset);
    ASSERT_TRUE(held.open(heldQuery)) << held.message();
    EXPECT_THAT(held.fetchAll(fetches), testing::ElementsAreArray(expected));
    // A rowset that stops at a row in error is read again by the next fetch.
    size_t rowsets = 0;
    while (rowsets < expected.size() && expected[rowsets].rc != SQL_NO_DATA &&
           (rowsets == 0 || expected[rowsets] != expected[rowsets - 1]))
      ++rowsets;
    for (size_t index = rowsets; index-- > 0;) {
      EXPECT_EQ(held.fetch(SQL_FETCH_ABSOLUTE, SQLLEN(index * rowset + 1)), expected[index])
          << "rowset " << index + 1 << " again";
    }
  }
}

ResultSet numbered(size_t rows) {
  ResultSet set{.columns = {{"N", WireType::Integer}}};
  for (int64_t n = 1; n <= int64_t(rows); ++n) set.rows.push_back({n});
  return set;
}

// Rows whose conditions the server reports, and rows that an SQLCA stops, each of them beyond the
// first rowset, where only the read-ahead meets it.
TEST(HeldRows, EachRowGivesItsConditionsAndStatusEachTimeItIsFetched) {
  ResultSet conditions = numbered(5);
  conditions.rowConditions = {{2, {304, "01515"}, "value of row two not assignable"},
                              {4, {-802, "22003"}, "overflow in row four"}};
  ResultSet stopped = numbered(3);
  stopped.end = {-802, "22003"};
  ResultSet warned = numbered(4);
  warned.rowConditions = {{4, {304, "01515"}, "value of row four not assignable"}};
  const struct {
    const char* name;
    ResultSet set;
  } cases[] = {{"conditions", conditions},
               {"an error after the rows", stopped},
               {"a warning in the last row", warned}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    ScriptedServer server{ServerIdentity::open()};
    ResultSet scrolled = test.set;
    scrolled.scrolling = Scrolling::Insensitive;
    scrolled.rowsStayValid = true;
    server.on("FROM forward", {.query = test.set});
    server.on("FROM held", {.query = scrolled});
    expectHeldLikeForward(server.connectionString(), "SELECT n FROM forward", "SELECT n FROM held",
                          {1, 2}, 7);
  }
}

}  // namespace
}  // namespace zn8::test
