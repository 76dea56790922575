// A refused SQLGetData leaves one record, which names the column asked for and no row, whichever
// check refused it and whether the call ran at once or on the listener thread.
#include <gmock/gmock.h>

#include <functional>
#include <thread>

#include "support/derby.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

enum class Mode { Synchronous, Asynchronous };

// An asynchronous call is polled to its end; any other ends at once.
SQLRETURN done(const std::function<SQLRETURN()>& call) {
  SQLRETURN rc;
  while ((rc = call()) == SQL_STILL_EXECUTING) std::this_thread::yield();
  return rc;
}

struct Record {
  std::string sqlstate;
  SQLINTEGER column = 0;
  SQLLEN row = 0;
  bool operator==(const Record&) const = default;
};

void PrintTo(const Record& record, std::ostream* out) {
  *out << record.sqlstate << " column " << record.column << " row " << record.row;
}

std::vector<Record> recordsOf(SQLHSTMT stmt) {
  SQLINTEGER count = -1;
  EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_NUMBER, &count, 0, nullptr),
            SQL_SUCCESS);
  std::vector<Record> all;
  for (SQLSMALLINT number = 1;; ++number) {
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(
            SQLGetDiagRec(SQL_HANDLE_STMT, stmt, number, state, &native, nullptr, 0, &length)))
      break;
    Record record{reinterpret_cast<char*>(state)};
    SQLCHAR fieldState[6] = {};
    SQLGetDiagField(SQL_HANDLE_STMT, stmt, number, SQL_DIAG_SQLSTATE, fieldState, sizeof fieldState,
                    &length);
    EXPECT_EQ(record.sqlstate, reinterpret_cast<char*>(fieldState));
    SQLGetDiagField(SQL_HANDLE_STMT, stmt, number, SQL_DIAG_COLUMN_NUMBER, &record.column, 0,
                    nullptr);
    SQLGetDiagField(SQL_HANDLE_STMT, stmt, number, SQL_DIAG_ROW_NUMBER, &record.row, 0, nullptr);
    all.push_back(record);
  }
  EXPECT_EQ(size_t(count), all.size()) << "SQL_DIAG_NUMBER and the records read disagree";
  return all;
}

// The reading statement, on a row of (id, v) whose text it has begun to read, which left a
// truncation warning; and a second statement on the same connection.
struct Reading {
  Reading(const std::string& connectionString, const std::string& query, Mode mode) {
    EXPECT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0), SQL_SUCCESS);
    EXPECT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, connectionString))) << dbc.message();
    reader = std::make_unique<Stmt>(dbc);
    other = std::make_unique<Stmt>(dbc);
    if (mode == Mode::Asynchronous) {
      EXPECT_EQ(SQLSetStmtAttr(*reader, SQL_ATTR_ASYNC_ENABLE, SQLPOINTER(SQL_ASYNC_ENABLE_ON), 0),
                SQL_SUCCESS);
    }
    EXPECT_EQ(done([&] { return SQLExecDirect(*reader, sqlText(query), SQL_NTS); }), SQL_SUCCESS)
        << reader->message();
    EXPECT_EQ(done([&] { return SQLFetch(*reader); }), SQL_SUCCESS) << reader->message();
    char piece[4] = {};
    SQLLEN length = 0;
    EXPECT_EQ(
        done([&] { return SQLGetData(*reader, 2, SQL_C_CHAR, piece, sizeof piece, &length); }),
        SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(reader->sqlstate(), "01004");
  }

  // A call left running on the second statement is polled to its end before the handles go.
  ~Reading() {
    if (!runningOnOther.empty()) run(*other, runningOnOther);
  }

  SQLRETURN run(Stmt& stmt, const std::string& sql) {
    return done([&] { return SQLExecDirect(stmt, sqlText(sql), SQL_NTS); });
  }

  Env env;
  Dbc dbc{env};
  std::unique_ptr<Stmt> reader, other;
  std::string runningOnOther;
};

struct Refusal {
  const char* what;
  std::function<void(Reading&)> arrange;  // brings about the state that refuses the call
  SQLUSMALLINT column;
  const char* sqlstate;
  bool aboutTheColumn = true;  // else the record names no column
};

// Each refusal, in both modes: one record, of the column asked for (or of none) and of no row, and
// nothing of the warning that the last call left.
void expectRefusals(const std::string& connectionString, const std::string& query,
                    const std::vector<Refusal>& refusals) {
  for (const Mode mode : {Mode::Synchronous, Mode::Asynchronous}) {
    for (const Refusal& refusal : refusals) {
      SCOPED_TRACE(std::string(refusal.what) +
                   (mode == Mode::Asynchronous ? ", asynchronous" : ", synchronous"));
      Reading reading(connectionString, query, mode);
      refusal.arrange(reading);
      char value[16] = {};
      SQLLEN length = 0;
      EXPECT_EQ(done([&] {
                  return SQLGetData(*reading.reader, refusal.column, SQL_C_CHAR, value,
                                    sizeof value, &length);
                }),
                SQL_ERROR);
      const SQLINTEGER column = refusal.aboutTheColumn ? refusal.column : SQL_COLUMN_NUMBER_UNKNOWN;
      EXPECT_THAT(recordsOf(*reading.reader),
                  testing::ElementsAre(Record{refusal.sqlstate, column, SQL_ROW_NUMBER_UNKNOWN}));
    }
  }
}

class GetDataRefusals : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    table_ = "REFUSALS" + std::to_string(::getpid());
    Env env;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    Dbc dbc(env);
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS);
    Stmt stmt(dbc);
    for (const std::string& sql : {"CREATE TABLE " + table_ + " (id INTEGER, v VARCHAR(20))",
                                   "INSERT INTO " + table_ + " VALUES (1, 'a longer text')"}) {
      ASSERT_EQ(SQLExecDirect(stmt, sqlText(sql), SQL_NTS), SQL_SUCCESS) << stmt.message();
    }
  }

  static std::string table_;
};

std::string GetDataRefusals::table_;

TEST_F(GetDataRefusals, NameTheColumnAskedForOnEveryPath) {
  const std::string query = "SELECT id, v FROM " + table_;
  const auto nothing = [](Reading&) {};
  expectRefusals(
      Derby::shared().connectionString(), query,
      {
          // what                       arrange                                 column  SQLSTATE
          {"data not retrieved",
           [](Reading& r) {
             ASSERT_EQ(SQLSetStmtAttr(*r.reader, SQL_ATTR_RETRIEVE_DATA, SQLPOINTER(SQL_RD_OFF), 0),
                       SQL_SUCCESS);
           },
           2, "HY010"},
          {"a chain in progress",
           [](Reading& r) {
             ASSERT_EQ(SQLSetStmtAttr(*r.other, SQL_ATTR_CHAINING_BEGIN, SQLPOINTER(1), 0),
                       SQL_SUCCESS)
                 << r.other->message();
           },
           2, "HY010"},
          {"data at execution awaited",
           [&](Reading& r) {
             Stmt& reader = *r.reader;
             SQLFreeStmt(reader, SQL_CLOSE);
             const std::string sql = query + " WHERE id = ?";
             ASSERT_EQ(done([&] { return SQLPrepare(reader, sqlText(sql), SQL_NTS); }), SQL_SUCCESS)
                 << reader.message();
             static SQLLEN atExecution = SQL_DATA_AT_EXEC;
             ASSERT_EQ(SQLBindParameter(reader, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                        SQLPOINTER(1), 0, &atExecution),
                       SQL_SUCCESS);
             ASSERT_EQ(done([&] { return SQLExecute(reader); }), SQL_NEED_DATA) << reader.message();
           },
           2, "HY010"},
          // The refusals of the row and the column themselves.
          {"no result open", [](Reading& r) { SQLFreeStmt(*r.reader, SQL_CLOSE); }, 2, "HY010"},
          {"not on a row",
           [&](Reading& r) {
             SQLFreeStmt(*r.reader, SQL_CLOSE);
             ASSERT_EQ(r.run(*r.reader, query), SQL_SUCCESS) << r.reader->message();
           },
           2, "24000"},
          {"beyond the result", nothing, 3, "07009"},
          // Reads that succeed plainly let the next call take the frame's fast lane.
          {"beyond the result, after plain reads",
           [](Reading& r) {
             SQLINTEGER id = 0;
             for (int read = 0; read < 3; ++read) {
               ASSERT_EQ(
                   done([&] { return SQLGetData(*r.reader, 1, SQL_C_SLONG, &id, 0, nullptr); }),
                   SQL_SUCCESS);
             }
           },
           3, "07009"},
      });
}

// States that the real server can't bring about.
TEST(ScriptedGetDataRefusals, NameTheColumnAskedForOnEveryPath) {
  ScriptedServer server(ServerIdentity::host());
  server.on("FROM t", {.query = {.columns = {{"ID", WireType::Integer}, {"V", WireType::Varchar}},
                                 .rows = {{int64_t{1}, std::string("a longer text")}}}});
  server.on("INTO slow", {.runsFor = std::chrono::seconds(1)});
  expectRefusals(server.connectionString(), "SELECT id, v FROM t",
                 {
                     {"a compound statement open",
                      [](Reading& r) {
                        ASSERT_EQ(r.run(*r.other, "BEGIN COMPOUND NOT ATOMIC STATIC"), SQL_SUCCESS)
                            << r.other->message();
                      },
                      2, "HY010"},
                     {"the connection lost",
                      [&](Reading& r) {
                        server.breakNext(drda::EXCSQLIMM, Fault::Close);
                        ASSERT_EQ(r.run(*r.other, "INSERT INTO t VALUES (1)"), SQL_ERROR);
                      },
                      2, "40003"},
                     // The connection's, not the call's: it names no column.
                     {"another statement's asynchronous call running",
                      [](Reading& r) {
                        Stmt& other = *r.other;
                        const auto on = SQLPOINTER(SQL_ASYNC_ENABLE_ON);
                        ASSERT_EQ(SQLSetStmtAttr(other, SQL_ATTR_ASYNC_ENABLE, on, 0), SQL_SUCCESS);
                        r.runningOnOther = "INSERT INTO slow VALUES (1)";
                        ASSERT_EQ(SQLExecDirect(other, sqlText(r.runningOnOther), SQL_NTS),
                                  SQL_STILL_EXECUTING);
                      },
                      2, "HY010", false},
                 });
}

}  // namespace
}  // namespace zn8::test
