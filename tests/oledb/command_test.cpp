// SQLExecuteOLEDB on the real server: the column count and rows affected, stream values fed from
// the consumer's storage objects in pieces, and the streams that fail.
#include <gmock/gmock.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "oledb/support.h"
#include "platform/drda/data_descriptor.h"

namespace zn8::test {
namespace {

class Command : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    Env env;
    OleDbConnection dbc(env);
    run(dbc, "DROP TABLE OLEDB_DOCS");
    ASSERT_EQ(run(dbc, "CREATE TABLE OLEDB_DOCS (id INTEGER, body BLOB(1M), note CLOB(1M))"),
              SQL_SUCCESS);
    run(dbc, "DROP TABLE OLEDB_FOUR");
    ASSERT_EQ(run(dbc, "CREATE TABLE OLEDB_FOUR (a INTEGER, b INTEGER, c INTEGER, d INTEGER)"),
              SQL_SUCCESS);
    // Arrays.fill(a, v) gives its first argument the second: an output parameter from an input.
    run(dbc, "DROP PROCEDURE OLEDB_FILL");
    ASSERT_EQ(run(dbc,
                  "CREATE PROCEDURE OLEDB_FILL (OUT A INTEGER, IN V INTEGER) LANGUAGE JAVA "
                  "PARAMETER STYLE JAVA NO SQL EXTERNAL NAME 'java.util.Arrays.fill'"),
              SQL_SUCCESS);
  }

  void SetUp() override {  // SQL_NO_DATA when empty
    run(dbc, "DELETE FROM OLEDB_DOCS");
    run(dbc, "DELETE FROM OLEDB_FOUR");
  }

  // The rows of OLEDB_FOUR in order, read on another connection.
  std::vector<std::string> fourRows() {
    OleDbConnection other(env);
    Stmt reader(other);
    EXPECT_EQ(
        SQLExecDirect(reader, sqlText("SELECT a, b, c, d FROM OLEDB_FOUR ORDER BY a"), SQL_NTS),
        SQL_SUCCESS);
    std::vector<std::string> rows;
    SQLINTEGER values[4] = {};
    SQLLEN lengths[4] = {};
    for (SQLUSMALLINT i = 0; i < 4; ++i)
      SQLBindCol(reader, i + 1, SQL_C_SLONG, &values[i], 0, &lengths[i]);
    while (SQL_SUCCEEDED(SQLFetch(reader))) {
      std::string row;
      for (int i = 0; i < 4; ++i)
        row += (i ? "," : "") +
               (lengths[i] == SQL_NULL_DATA ? std::string("null") : std::to_string(values[i]));
      rows.push_back(row);
    }
    return rows;
  }

  struct Outcome {
    SQLRETURN rc = SQL_ERROR;
    uint64_t columns = 99;
    int64_t rows = 99;
  };

  Outcome execute(SQLHSTMT stmt) {
    Outcome out;
    out.rc = SQLExecuteOLEDB(stmt, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             &out.columns, &out.rows);
    return out;
  }

  // Binds the storage objects as values given at execution, in their order.
  static void bindStreams(SQLHSTMT stmt, std::vector<TestStream*> streams) {
    static SQLLEN atExecution = SQL_DATA_AT_EXEC;
    SQLUSMALLINT number = 1;
    for (TestStream* stream : streams) {
      ASSERT_EQ(
          SQLBindParameter(stmt, number, SQL_PARAM_INPUT, SQL_C_BINARY,
                           number == 1 ? SQL_BLOB : SQL_CLOB, 1 << 20, 0, stream, 0, &atExecution),
          SQL_SUCCESS);
      ++number;
    }
  }

  std::string stored(const std::string& column) {
    Stmt stmt(dbc);
    EXPECT_EQ(SQLExecDirect(stmt, sqlText("SELECT " + column + " FROM OLEDB_DOCS"), SQL_NTS),
              SQL_SUCCESS);
    if (SQLFetch(stmt) != SQL_SUCCESS) return "<no row>";
    std::string bytes(1 << 20, '\0');
    SQLLEN length = 0;
    // Character data are not read as bytes for an OLE DB provider.
    const SQLSMALLINT cType = column == "note" ? SQL_C_CHAR : SQL_C_BINARY;
    EXPECT_TRUE(
        SQL_SUCCEEDED(SQLGetData(stmt, 1, cType, bytes.data(), SQLLEN(bytes.size()), &length)));
    bytes.resize(length < 0 ? 0 : size_t(length));
    return bytes;
  }

  Env env;
  OleDbConnection dbc{env};
};

TEST_F(Command, ReportsColumnsAndRowsOfWhatRan) {
  const Stmt stmt(dbc);
  ASSERT_EQ(SQLPrepare(stmt, sqlText("INSERT INTO OLEDB_DOCS (id) VALUES (1), (2), (3)"), SQL_NTS),
            SQL_SUCCESS);
  Outcome out = execute(stmt);
  EXPECT_EQ(out.rc, SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(out.columns, 0U);
  EXPECT_EQ(out.rows, 3);

  ASSERT_EQ(SQLPrepare(stmt, sqlText("SELECT id, note FROM OLEDB_DOCS"), SQL_NTS), SQL_SUCCESS);
  out = execute(stmt);
  EXPECT_EQ(out.rc, SQL_SUCCESS);
  EXPECT_EQ(out.columns, 2U);
  // A second command while the first's cursor is open is refused.
  out = execute(stmt);
  EXPECT_EQ(out.rc, SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "24000");
  EXPECT_EQ(out.columns, 0U);
  ASSERT_EQ(SQLCloseCursor(stmt), SQL_SUCCESS);

  // An update that touches no row is no failure, and has nothing to give back.
  ASSERT_EQ(SQLPrepare(stmt, sqlText("UPDATE OLEDB_DOCS SET id = 0 WHERE id = 42"), SQL_NTS),
            SQL_SUCCESS);
  out = execute(stmt);
  EXPECT_EQ(out.rc, SQL_SUCCESS);
  EXPECT_EQ(out.rows, 0);
}

// The trace's line of a command's end shows the column count and rows affected as the call left
// them for the consumer.
TEST_F(Command, TheTraceShowsTheOutputsAsTheCallLeftThem) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("zn8command" + std::to_string(getpid()) + ".trc");
  const std::string on =
      "trace=1;TracePidTid=0;TraceTimeStamp=0;TraceStmtOnly=0;TraceFileName=" + file.string();
  {
    const Stmt stmt(dbc);
    ASSERT_EQ(SQLSetEnvAttr(SQL_NULL_HENV, SQL_ATTR_TRACE, sqlText(on), SQL_NTS), SQL_SUCCESS);
    for (const char* sql :
         {"INSERT INTO OLEDB_DOCS (id) VALUES (1), (2), (3)", "SELECT id, note FROM OLEDB_DOCS"}) {
      ASSERT_EQ(SQLPrepare(stmt, sqlText(sql), SQL_NTS), SQL_SUCCESS);
      uint64_t columns = 77;
      int64_t rows = 77;
      EXPECT_EQ(SQLExecuteOLEDB(stmt, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                &columns, &rows),
                SQL_SUCCESS)
          << stmt.message();
    }
    SQLSetEnvAttr(SQL_NULL_HENV, SQL_ATTR_TRACE, sqlText("TRACE=0"), SQL_NTS);
  }
  std::ostringstream text;
  text << std::ifstream(file).rdbuf();
  std::filesystem::remove(file);
  EXPECT_THAT(text.str(), testing::HasSubstr("pColCount=0, pRowsAffected=3"));
  EXPECT_THAT(text.str(), testing::ContainsRegex("pColCount=2, pRowsAffected=-?[0-9]"));
  EXPECT_THAT(text.str(), testing::Not(testing::HasSubstr("=77")));
}

// A parameter row as the provider fills it before the call.
cliOledbParamInfo parameterOf(SqlddType type) {
  cliOledbParamInfo row{};
  row.info.ulParamSize = ~DBLENGTH(0);  // not given
  row.sSqlddType = int16_t(nullable(type));
  return row;
}

TEST_F(Command, BindsTheConsumersValuesAndCopiesOutputsBack) {
  const Stmt stmt(dbc);
  ASSERT_EQ(SQLPrepare(stmt, sqlText("CALL OLEDB_FILL(?, ?)"), SQL_NTS), SQL_SUCCESS);
  for (const DBTYPE output : {DBTYPE(DBTYPE_I4), DBTYPE(DBTYPE_BSTR)}) {
    SCOPED_TRACE(output);
    ConsumerRow row;
    row.bind(1, output, 64).eParamIO = DBPARAMIO_OUTPUT;
    row.bind(2, DBTYPE_STR, 16, DBPART_VALUE | DBPART_LENGTH).eParamIO = DBPARAMIO_INPUT;
    DBBINDING** bindings = row.prepare();      // the output's length part holds no size
    const std::string lowest = "-2147483648";  // the longest text of an INTEGER
    std::memcpy(row.value(1), lowest.data(), lowest.size());
    const DBLENGTH length = lowest.size();
    std::memcpy(row.value(1) + 80, &length, sizeof length);
    // Neither size is given: the output's room comes from the server's description.
    cliOledbParamInfo params[] = {parameterOf(SQLDD_INT4_LE), parameterOf(SQLDD_INT4_LE)};
    uint64_t columns = 9;
    int64_t rows = 9;
    ASSERT_EQ(SQLExecuteOLEDB(stmt, 2, bindings, params, row.data(), nullptr, nullptr, nullptr,
                              &columns, &rows),
              SQL_SUCCESS)
        << stmt.message();
    EXPECT_EQ(row.status(0), DBSTATUS_S_OK);
    EXPECT_EQ(columns, 0U);
    if (output == DBTYPE_I4) {
      EXPECT_EQ(row.valueAs<int32_t>(0), INT32_MIN);
      EXPECT_EQ(row.length(0), 4U);
    } else {
      BSTR text = row.valueAs<BSTR>(0);
      EXPECT_EQ(std::u16string(text), u"-2147483648");
      SysFreeString(text);
    }
    for (const cliOledbParamInfo& param : params) EXPECT_EQ(param.pBuffer, nullptr);
  }
}

// Each command's parameters come from its own bindings alone: a marker that none of them gives a
// value is missing, whatever an earlier command bound, and whether or not its buffer still lives.
TEST_F(Command, AMarkerWithoutABindingOfItsOwnCommandIsMissing) {
  const Stmt stmt(dbc);
  ASSERT_EQ(SQLPrepare(stmt, sqlText("INSERT INTO OLEDB_FOUR VALUES (?, ?, ?, ?)"), SQL_NTS),
            SQL_SUCCESS);
  // Integers from `first` on, one for each binding, in a buffer of their own.
  const auto rowOf = [](int32_t first, size_t count) {
    auto row = std::make_unique<ConsumerRow>();
    for (size_t i = 0; i < count; ++i) row->bind(i + 1, DBTYPE_I4, 4, DBPART_VALUE);
    row->prepare();
    for (size_t i = 0; i < count; ++i) {
      const int32_t value = first + int32_t(i);
      std::memcpy(row->value(i), &value, sizeof value);
    }
    return row;
  };
  std::vector<cliOledbParamInfo> params(4, parameterOf(SQLDD_INT4_LE));
  const auto command = [&](ConsumerRow* row) {
    uint64_t columns = 9;
    int64_t rows = 9;
    std::vector<DBBINDING*> bindings;
    for (size_t i = 0; row && i < row->count(); ++i)
      bindings.push_back(const_cast<DBBINDING*>(&row->binding(i)));
    return SQLExecuteOLEDB(stmt, row ? row->count() : 0, bindings.data(), params.data(),
                           row ? row->data() : nullptr, nullptr, nullptr, nullptr, &columns, &rows);
  };

  auto first = rowOf(1, 4);
  ASSERT_EQ(command(first.get()), SQL_SUCCESS) << stmt.message();
  EXPECT_THAT(fourRows(), testing::ElementsAre("1,2,3,4"));
  auto fewer = rowOf(11, 3);
  EXPECT_EQ(command(fewer.get()), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "07001");
  EXPECT_THAT(fourRows(), testing::ElementsAre("1,2,3,4"));
  first.reset();  // the consumer frees the first command's buffer
  EXPECT_EQ(command(fewer.get()), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "07001");
  EXPECT_EQ(command(nullptr), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "07001");
  EXPECT_THAT(fourRows(), testing::ElementsAre("1,2,3,4"));
  // With a binding for every marker the command runs again.
  auto all = rowOf(21, 4);
  EXPECT_EQ(command(all.get()), SQL_SUCCESS) << stmt.message();
  EXPECT_THAT(fourRows(), testing::ElementsAre("1,2,3,4", "21,22,23,24"));
}

TEST_F(Command, AStorageObjectBoundAsAParameterIsStreamed) {
  const Stmt stmt(dbc);
  ASSERT_EQ(SQLPrepare(stmt, sqlText("INSERT INTO OLEDB_DOCS (id, body) VALUES (5, ?)"), SQL_NTS),
            SQL_SUCCESS);
  TestStream body;
  body.bytes.assign(40000, 'z');
  ConsumerRow row;
  row.bind(1, DBTYPE_IUNKNOWN, 0, DBPART_VALUE).eParamIO = DBPARAMIO_INPUT;
  DBBINDING** bindings = row.prepare();
  ISequentialStream* object = &body.stream;
  std::memcpy(row.value(0), &object, sizeof object);
  cliOledbParamInfo params[] = {parameterOf(SQLDD_LOBBYTES)};
  uint64_t columns = 0;
  int64_t rows = 0;
  ASSERT_EQ(SQLExecuteOLEDB(stmt, 1, bindings, params, row.data(), nullptr, nullptr, nullptr,
                            &columns, &rows),
            SQL_SUCCESS)
      << stmt.message();
  EXPECT_EQ(rows, 1);
  EXPECT_TRUE(stored("body") == body.bytes);
}

TEST_F(Command, SendsStreamsInPiecesUntilEachEnds) {
  const Stmt stmt(dbc);
  ASSERT_EQ(SQLPrepare(stmt, sqlText("INSERT INTO OLEDB_DOCS VALUES (7, ?, ?)"), SQL_NTS),
            SQL_SUCCESS);
  TestStream body, note;
  body.bytes.assign(70000, 'b');
  for (size_t i = 0; i < body.bytes.size(); i += 97) body.bytes[i] = char('A' + i % 26);
  body.piece = 5000;  // short pieces: the stream goes on until it says it has ended
  note.bytes = "";    // ends at once: an empty value, and then the next parameter
  bindStreams(stmt, {&body, &note});
  const Outcome out = execute(stmt);
  EXPECT_EQ(out.rc, SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(out.rows, 1);
  EXPECT_TRUE(stored("body") == body.bytes);
  EXPECT_EQ(stored("note"), "");
  EXPECT_GE(body.reads, 14);  // 70,000 bytes in pieces of 5,000
}

TEST_F(Command, AFailingStreamStopsTheCommandWithNothingSent) {
  const Stmt stmt(dbc);
  ASSERT_EQ(SQLPrepare(stmt, sqlText("INSERT INTO OLEDB_DOCS VALUES (8, ?, ?)"), SQL_NTS),
            SQL_SUCCESS);
  TestStream body, note;
  body.bytes.assign(100000, 'x');
  body.failAt = 2;  // after one piece went out
  note.bytes = "never read";
  bindStreams(stmt, {&body, &note});
  const Outcome out = execute(stmt);
  EXPECT_EQ(out.rc, SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "58004");
  EXPECT_EQ(note.reads, 0);
  EXPECT_EQ(stored("id"), "<no row>");
  // The statement is no longer waiting for values: it runs again.
  body.at = 0, body.reads = 0, body.failAt = 0;
  EXPECT_EQ(execute(stmt).rc, SQL_SUCCESS) << stmt.message();
  EXPECT_TRUE(stored("body") == body.bytes);
}

TEST_F(Command, AStreamedUpdateOfNoRowReturnsTheTransfersCode) {
  const Stmt stmt(dbc);
  ASSERT_EQ(SQLPrepare(stmt, sqlText("UPDATE OLEDB_DOCS SET body = ? WHERE id = 42"), SQL_NTS),
            SQL_SUCCESS);
  TestStream body;
  body.bytes = "abc";
  bindStreams(stmt, {&body});
  const Outcome out = execute(stmt);
  EXPECT_EQ(out.rc, SQL_NO_DATA);
  EXPECT_EQ(out.columns, 0U);
  EXPECT_EQ(out.rows, 0);
}

}  // namespace
}  // namespace zn8::test
