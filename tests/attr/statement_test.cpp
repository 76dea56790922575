// Setting and reading statement attributes.
#include <algorithm>
#include <array>
#include <cstring>

#include "attr/set_back.h"
#include "support/derby.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

struct Step {
  SQLINTEGER attribute;
  intptr_t value;
  const char* sqlstate;
  SQLLEN thenReads;
};

void expectSteps(const ServerIdentity& identity, std::initializer_list<Step> steps) {
  ScriptedServer server(identity);
  Env env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
  Dbc dbc(env);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString()))) << dbc.message();
  Stmt stmt(dbc);
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << step.attribute << " = " << step.value);
    SQLSetStmtAttr(stmt, step.attribute, reinterpret_cast<SQLPOINTER>(step.value), 0);
    EXPECT_EQ(stmt.sqlstate(), step.sqlstate);
    SQLLEN value = -1;
    SQLGetStmtAttr(stmt, step.attribute, &value, 0, nullptr);
    EXPECT_EQ(value, step.thenReads);
  }
}

TEST(StmtAttributes, ValuesAreKeptChangedOrRefused) {
  constexpr intptr_t loadOff = 0;
  expectSteps(ServerIdentity::open(),
              {
                  {SQL_ATTR_ROW_ARRAY_SIZE, 50, "", 50},
                  {SQL_ATTR_ROW_ARRAY_SIZE, 0, "HY024", 50},
                  {SQL_ATTR_PARAMSET_SIZE, 9, "", 9},
                  {SQL_ATTR_ROW_STATUS_PTR, 0x123456789A, "", 0x123456789A},
                  {SQL_ATTR_KEYSET_SIZE, 100, "01S02", 0},
                  {SQL_ATTR_TXN_ISOLATION, SQL_TXN_SERIALIZABLE, "", SQL_TXN_SERIALIZABLE},
                  {SQL_ATTR_TXN_ISOLATION, 16, "HY024", SQL_TXN_SERIALIZABLE},
                  {SQL_ATTR_CURSOR_HOLD, 0, "", 0},
                  {SQL_ATTR_EARLYCLOSE, 2, "", 2},
                  {SQL_ATTR_METADATA_ID, SQL_TRUE, "", SQL_TRUE},
                  {SQL_ATTR_METADATA_ID, 2, "HY024", SQL_TRUE},
                  // The driver has no bulk load: every value is refused and changes nothing.
                  {SQL_ATTR_USE_LOAD_API, loadOff, "HYC00", loadOff},
                  {SQL_ATTR_USE_LOAD_API, 1, "HYC00", loadOff},
                  {4242, 1, "HY092", -1},
              });
}

// On Derby and on a server of the open family, before any statement runs.
TEST(StmtAttributes, EachTakesTheValueThatItReads) {
  const std::map<SQLINTEGER, std::string> refused = {
      {SQL_ATTR_IMP_ROW_DESC, "HY017"}, {SQL_ATTR_IMP_PARAM_DESC, "HY017"},
      {SQL_ATTR_ROW_NUMBER, "HY092"},   {SQL_ATTR_CALL_RETURN, "HY092"},
      {SQL_ATTR_SQLDD, "HY092"},        {65494, "HY092"},  // the statement's type
      {SQL_ATTR_USE_LOAD_API, "HYC00"},  // no bulk load, not even the value that reads
  };
  ScriptedServer open;
  for (const std::string& connectionString :
       {Derby::shared().connectionString(), open.connectionString()}) {
    SCOPED_TRACE(connectionString);
    Env env;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    Dbc dbc(env);
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, connectionString))) << dbc.message();
    Stmt stmt(dbc);
    expectEachTakesWhatItReads(
        {[&](SQLINTEGER id, SQLPOINTER value, SQLINTEGER capacity, SQLINTEGER* length) {
           return SQLGetStmtAttr(stmt, id, value, capacity, length);
         },
         [&](SQLINTEGER id, SQLPOINTER value, SQLINTEGER length) {
           return SQLSetStmtAttr(stmt, id, value, length);
         },
         [&] { return stmt.sqlstate(); }},
        refused);
  }
}

// Every attribute and descriptor field that the driver keeps in fewer bits than ODBC passes it:
// a value beyond them is kept as the nearest one with 01S02, or refused where no nearest value
// means the same, and never kept as another value in silence. The refusal is the state that the
// call lists for a value that its attribute or field doesn't take: HY024 for SQLSetStmtAttr and
// SQLSetConnectAttr, HY092 for SQLSetDescField, whichever of them sets the field.
TEST(StmtAttributes, WideValuesAreKeptNearestOrRefusedNeverCut) {
  enum class On { Statement, Connection, RowDescriptor, ParameterRecord };
  constexpr int64_t beyond32 = (int64_t{1} << 32) + 5, beyondSigned32 = int64_t{1} << 31;
  constexpr int64_t unchanged = INT64_MIN;  // reads as it did before
  const struct {
    On on;
    SQLINTEGER id;
    int64_t value;
    const char* sqlstate;
    int64_t thenReads;
  } cases[] = {
      {On::Statement, SQL_ATTR_QUERY_TIMEOUT, 30, "", 30},
      {On::Statement, SQL_ATTR_QUERY_TIMEOUT, beyond32, "01S02", INT32_MAX},
      {On::Statement, SQL_ATTR_QUERY_TIMEOUT, beyondSigned32, "01S02", INT32_MAX},
      {On::Statement, SQL_ATTR_ROW_BIND_TYPE, beyond32, "HY024", SQL_BIND_BY_COLUMN},
      {On::Statement, SQL_ATTR_ROW_BIND_TYPE, beyondSigned32, "HY024", SQL_BIND_BY_COLUMN},
      {On::Statement, SQL_ATTR_PARAM_BIND_TYPE, beyond32, "HY024", SQL_PARAM_BIND_BY_COLUMN},
      {On::Statement, SQL_ATTR_PARAM_BIND_TYPE, 24, "", 24},
      {On::Statement, SQL_ATTR_BLOCK_FOR_NROWS, beyond32, "01S02", INT32_MAX},
      {On::Statement, SQL_ATTR_BLOCK_FOR_NROWS, beyondSigned32, "01S02", INT32_MAX},
      {On::Statement, SQL_ATTR_OPTIMIZE_FOR_NROWS, beyond32, "01S02", INT32_MAX},
      {On::Statement, SQL_ATTR_LOAD_SAVECOUNT, -beyond32, "01S02", INT32_MIN},
      {On::Connection, SQL_ATTR_QUERY_TIMEOUT, beyond32, "01S02", INT32_MAX},
      {On::Connection, SQL_ATTR_SERVER_MSGTXT_MASK, beyond32, "01S02", INT32_MAX},
      {On::Connection, SQL_ATTR_SERVER_MSGTXT_MASK, beyondSigned32, "01S02", INT32_MAX},
      {On::Connection, SQL_ATTR_CONNECT_NODE, (int64_t{1} << 32) + 1, "HY024", unchanged},
      {On::Connection, SQL_ATTR_DESCRIBE_BEHAVIOR, beyond32, "HY024", unchanged},
      {On::RowDescriptor, SQL_DESC_BIND_TYPE, beyond32, "HY092", SQL_BIND_BY_COLUMN},
      {On::RowDescriptor, SQL_DESC_BIND_TYPE, beyondSigned32, "HY092", SQL_BIND_BY_COLUMN},
      {On::RowDescriptor, SQL_DESC_BIND_TYPE, UINT32_MAX, "HY092", SQL_BIND_BY_COLUMN},
      {On::RowDescriptor, SQL_DESC_BIND_TYPE, -1, "HY092", SQL_BIND_BY_COLUMN},
      {On::Statement, SQL_ATTR_ROW_BIND_TYPE, -1, "HY024", SQL_BIND_BY_COLUMN},
      {On::RowDescriptor, SQL_DESC_BIND_TYPE, 24, "", 24},
      {On::RowDescriptor, SQL_DESC_COUNT, (int64_t{1} << 32) + 1, "HY021", 0},
      {On::ParameterRecord, SQL_DESC_PRECISION, (int64_t{1} << 32) + 5, "HY092", 10},
      {On::ParameterRecord, SQL_DESC_SCALE, (int64_t{1} << 32) + 2, "HY092", 0},
      {On::ParameterRecord, SQL_DESC_PARAMETER_TYPE, (int64_t{1} << 32) + SQL_PARAM_OUTPUT, "HY092",
       SQL_PARAM_INPUT},
  };
  Env env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
  Dbc dbc(env);
  // A time-out is kept only where it can stop the call: on Derby, with Interrupt=2.
  ASSERT_TRUE(
      SQL_SUCCEEDED(driverConnect(dbc, Derby::shared().connectionString() + "Interrupt=2;")))
      << dbc.message();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.on) << ": " << c.id << " = " << c.value);
    Stmt stmt(dbc);
    SQLINTEGER parameter = 0;
    ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &parameter,
                               0, nullptr),
              SQL_SUCCESS);
    SQLHDESC rows = SQL_NULL_HDESC, parameters = SQL_NULL_HDESC;
    SQLGetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, &rows, 0, nullptr);
    SQLGetStmtAttr(stmt, SQL_ATTR_IMP_PARAM_DESC, &parameters, 0, nullptr);
    const auto given = reinterpret_cast<SQLPOINTER>(c.value);
    SQLLEN read = 0, before = 0;
    std::string sqlstate;
    switch (c.on) {
      case On::Statement:
        SQLGetStmtAttr(stmt, c.id, &before, 0, nullptr);
        SQLSetStmtAttr(stmt, c.id, given, 0);
        sqlstate = stmt.sqlstate();
        SQLGetStmtAttr(stmt, c.id, &read, 0, nullptr);
        break;
      case On::Connection:
        SQLGetConnectAttr(dbc, c.id, &before, 0, nullptr);
        SQLSetConnectAttr(dbc, c.id, given, 0);
        sqlstate = dbc.sqlstate();
        SQLGetConnectAttr(dbc, c.id, &read, 0, nullptr);
        break;
      case On::RowDescriptor:
      case On::ParameterRecord: {
        const SQLHDESC desc = c.on == On::RowDescriptor ? rows : parameters;
        const SQLSMALLINT record = c.on == On::RowDescriptor ? 0 : 1;
        SQLSetDescField(desc, record, SQLSMALLINT(c.id), given, 0);
        sqlstate = diagnosticsOf(SQL_HANDLE_DESC, desc).empty()
                       ? ""
                       : diagnosticsOf(SQL_HANDLE_DESC, desc).front().sqlstate;
        SQLGetDescField(desc, record, SQLSMALLINT(c.id), &read, sizeof read, nullptr);
        if (c.id == SQL_DESC_BIND_TYPE) {
          // The statement's attribute reads the same field, in all its width.
          SQLLEN attribute = -1;
          SQLGetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, &attribute, 0, nullptr);
          EXPECT_EQ(attribute, c.thenReads);
        }
        break;
      }
    }
    EXPECT_EQ(sqlstate, c.sqlstate);
    // The small and integer fields write only their own width.
    const int64_t kept = c.id == SQL_DESC_COUNT || c.id == SQL_DESC_PRECISION ||
                                 c.id == SQL_DESC_SCALE || c.id == SQL_DESC_PARAMETER_TYPE
                             ? int16_t(read)
                         : c.id == SQL_DESC_BIND_TYPE ? int32_t(read)
                                                      : read;
    EXPECT_EQ(kept, c.thenReads == unchanged ? before : c.thenReads);
  }
}

// On a server that opens no scrollable cursor every cursor moves forward only.
TEST(StmtAttributes, ACursorRequestGetsTheClosestKindThatTheServerHas) {
  for (const ServerIdentity& identity :
       {ServerIdentity::open("07020"), ServerIdentity::host("06015"), ServerIdentity::altHost()}) {
    expectSteps(
        identity,
        {
            {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_DYNAMIC, "01S02", SQL_CURSOR_FORWARD_ONLY},
            {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN, "01S02", SQL_CURSOR_FORWARD_ONLY},
            {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC, "01S02", SQL_CURSOR_FORWARD_ONLY},
            // A value outside an attribute's list is an invalid value, not an invalid attribute.
            {SQL_ATTR_CURSOR_TYPE, 7, "HY024", SQL_CURSOR_FORWARD_ONLY},
            {SQL_ATTR_CONCURRENCY, 9, "HY024", SQL_CONCUR_READ_ONLY},
            {SQL_ATTR_CURSOR_SCROLLABLE, 2, "HY024", SQL_NONSCROLLABLE},
            {SQL_ATTR_CURSOR_SENSITIVITY, -1, "HY024", SQL_UNSPECIFIED},
            {SQL_ATTR_PARAMSET_SIZE, 10, "", 10},
            {SQL_ATTR_CURSOR_SCROLLABLE, SQL_NONSCROLLABLE, "", SQL_NONSCROLLABLE},
            {SQL_ATTR_CURSOR_SCROLLABLE, SQL_SCROLLABLE, "HYC00", SQL_NONSCROLLABLE},
        });
  }
  expectSteps(ServerIdentity::derby(),
              {
                  {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_DYNAMIC, "01S02", SQL_CURSOR_STATIC},
                  {SQL_ATTR_CURSOR_TYPE, 7, "HY024", SQL_CURSOR_STATIC},
                  {SQL_ATTR_CONCURRENCY, SQL_CONCUR_LOCK, "01S02", SQL_CONCUR_VALUES},
                  {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_DYNAMIC, "01S02", SQL_CURSOR_KEYSET_DRIVEN},
                  {SQL_ATTR_PARAMSET_SIZE, 10, "HY024", 1},
              });
  // A server of static cursors alone locks where row versions or values were asked for.
  expectSteps(ServerIdentity::midrange(),
              {
                  {SQL_ATTR_CONCURRENCY, SQL_CONCUR_ROWVER, "01S02", SQL_CONCUR_LOCK},
                  {SQL_ATTR_CONCURRENCY, SQL_CONCUR_VALUES, "01S02", SQL_CONCUR_LOCK},
              });
}

// The ODBC 2 forms can't carry a pointer in 64 bits, so they refuse the attributes that take one.
TEST(StmtAttributes, TheOptionFormsRefusePointers) {
  ScriptedServer server;
  Env env;
  Dbc dbc(env);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString()))) << dbc.message();
  Stmt stmt(dbc);
  SQLUSMALLINT statuses[2];
  EXPECT_EQ(SQLSetStmtOption(stmt, SQL_ATTR_ROW_STATUS_PTR, SQLULEN(statuses)), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HY092");
  SQLLEN pointer = 0;
  EXPECT_EQ(SQLGetStmtOption(stmt, SQL_ATTR_ROW_STATUS_PTR, &pointer), SQL_ERROR);
  EXPECT_EQ(SQLSetStmtOption(stmt, SQL_ATTR_MAX_ROWS, 4), SQL_SUCCESS);
  EXPECT_EQ(SQLGetStmtOption(stmt, SQL_ATTR_MAX_ROWS, &pointer), SQL_SUCCESS);
  EXPECT_EQ(pointer, 4);
}

// ODBC 2 applications give 32-bit buffers for all but the counts of rows and bytes.
TEST(StmtAttributes, TheOptionFormWritesTheWidthsOfOdbc2) {
  ScriptedServer server;
  Env env;
  Dbc dbc(env);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString()))) << dbc.message();
  Stmt stmt(dbc);
  const struct {
    SQLUSMALLINT option;
    size_t bytes;
  } options[] = {{SQL_QUERY_TIMEOUT, 4}, {SQL_CURSOR_TYPE, 4},   {SQL_CONCURRENCY, 4},
                 {SQL_NOSCAN, 4},        {SQL_RETRIEVE_DATA, 4}, {SQL_MAX_ROWS, 8},
                 {SQL_MAX_LENGTH, 8},    {SQL_ROWSET_SIZE, 8},   {SQL_KEYSET_SIZE, 8}};
  for (const auto& [option, bytes] : options) {
    SCOPED_TRACE(option);
    unsigned char buffer[16];
    std::memset(buffer, 0xA5, sizeof buffer);
    ASSERT_EQ(SQLGetStmtOption(stmt, option, buffer), SQL_SUCCESS) << stmt.message();
    size_t written = sizeof buffer;
    while (written > 0 && buffer[written - 1] == 0xA5) --written;
    EXPECT_EQ(written, bytes);
  }
}

// The driver's own attributes are written as wide as the buffer length says, and as an SQLLEN when
// it names no width; ODBC's own are SQLULENs whatever it says.
TEST(StmtAttributes, TheDriversOwnAttributesTakeTheWidthTheBufferLengthNames) {
  ScriptedServer server;
  Env env;
  Dbc dbc(env);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString()))) << dbc.message();
  Stmt stmt(dbc);
  const struct {
    SQLINTEGER attribute;
    SQLINTEGER bufferLength;
    size_t bytes;
  } cases[] = {{SQL_ATTR_CURSOR_HOLD, SQL_IS_INTEGER, 4},
               {SQL_ATTR_CURSOR_HOLD, SQL_IS_UINTEGER, 4},
               {SQL_ATTR_CURSOR_HOLD, SQL_IS_SMALLINT, 2},
               {SQL_ATTR_CURSOR_HOLD, SQL_IS_USMALLINT, 2},
               {SQL_ATTR_CURSOR_HOLD, 0, 8},
               {SQL_ATTR_CURSOR_HOLD, 8, 8},
               {SQL_ATTR_QUERY_TIMEOUT, SQL_IS_INTEGER, 8},
               {SQL_ATTR_MAX_ROWS, SQL_IS_SMALLINT, 8}};
  for (const auto& [attribute, bufferLength, bytes] : cases) {
    SCOPED_TRACE(testing::Message() << attribute << " read with " << bufferLength);
    unsigned char buffer[16];
    std::memset(buffer, 0xA5, sizeof buffer);
    ASSERT_EQ(SQLGetStmtAttr(stmt, attribute, buffer, bufferLength, nullptr), SQL_SUCCESS)
        << stmt.message();
    size_t written = sizeof buffer;
    while (written > 0 && buffer[written - 1] == 0xA5) --written;
    EXPECT_EQ(written, bytes);
  }
}

// A limit set after the prepare changes the clause that the server receives.
TEST(StmtAttributes, ALimitSetAfterThePrepareRewritesTheStatement) {
  ScriptedServer server(ServerIdentity::host());
  server.on("FROM t", {.query = {.columns = {{"C", WireType::Integer}}, .rows = {{int64_t{1}}}}});
  Env env;
  Dbc dbc(env);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString()))) << dbc.message();
  Stmt stmt(dbc);
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_MAX_ROWS, SQLPOINTER(2), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLPrepare(stmt, sqlText("SELECT c FROM t"), SQL_NTS), SQL_SUCCESS) << stmt.message();
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_MAX_ROWS, SQLPOINTER(0), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_OPTIMIZE_FOR_NROWS, SQLPOINTER(5), 0), SQL_SUCCESS);
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt))) << stmt.message();
  const auto sent = server.statements();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back(), "SELECT c FROM t FOR FETCH ONLY OPTIMIZE FOR 5 ROWS");
}

// Each REOPT setting runs in packages of its own collection, from the next execution on.
TEST(StmtAttributes, ReoptChoosesTheCollectionOfTheNextExecution) {
  ScriptedServer server(ServerIdentity::host());
  Env env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
  Dbc dbc(env);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString()))) << dbc.message();
  Stmt stmt(dbc);
  ASSERT_EQ(SQLPrepare(stmt, sqlText("UPDATE t SET a = 1"), SQL_NTS), SQL_SUCCESS);
  constexpr intptr_t none = 2, once = 3, always = 4;
  for (const auto& [reopt, collection] :
       {std::pair{once, "NULLIDR1"}, {always, "NULLIDRA"}, {none, "NULLID"}}) {
    SCOPED_TRACE(reopt);
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_REOPT, SQLPOINTER(reopt), 0), SQL_SUCCESS);
    server.forgetRequests();
    ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << stmt.message();
    const auto executed = server.requests(drda::EXCSQLSTT);
    ASSERT_EQ(executed.size(), 1u);
    EXPECT_EQ(executed[0].collection.substr(0, executed[0].collection.find(' ')), collection);
    EXPECT_FALSE(server.requests(drda::PRPSQLSTT).empty());  // prepared again, in that collection
  }
}

// The program identifier of an SQLJ package, laid out as an application's profile holds it.
std::array<char, 292> programId(const std::string& collection, const std::string& package) {
  std::array<char, 292> id{};
  const auto put = [&](size_t at, const std::string& name) {
    const auto length = static_cast<uint16_t>(name.size());
    std::memcpy(&id[at], &length, sizeof length);
    // A name longer than its field keeps only the length that says so.
    std::memcpy(&id[at + 2], name.data(), std::min(name.size(), id.size() - at - 2));
  };
  std::memcpy(&id[8], "TOKEN123", 8);
  put(32, collection);
  put(162, package);
  return id;
}

// A statement given an SQLJ package runs in its first section, also after a new prepare.
TEST(StmtAttributes, AnSqljPackageIsWhereTheStatementRuns) {
  ScriptedServer server(ServerIdentity::host());
  Env env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
  Dbc dbc(env);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString()))) << dbc.message();
  Stmt stmt(dbc);
  std::array<char, 292> id = programId("MYCOLL", "MYPKG");
  EXPECT_EQ(SQLSetStmtAttr(stmt, CLI_ATTR_SQLJ_PID, id.data(), 291), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HY024");
  std::array<char, 292> bad = programId("MYCOLL", std::string(129, 'P'));
  EXPECT_EQ(SQLSetStmtAttr(stmt, CLI_ATTR_SQLJ_PID, bad.data(), 292), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HY024");
  ASSERT_EQ(SQLSetStmtAttr(stmt, CLI_ATTR_SQLJ_PID, id.data(), 292), SQL_SUCCESS) << stmt.message();
  for (const char* text : {"UPDATE t SET a = 1", "DELETE FROM t"}) {
    server.forgetRequests();
    ASSERT_EQ(SQLExecDirect(stmt, sqlText(text), SQL_NTS), SQL_SUCCESS) << stmt.message();
    size_t inPackage = 0;
    for (const ReceivedRequest& request : server.requests()) {
      if (request.command != drda::EXCSQLSTT && request.command != drda::PRPSQLSTT &&
          request.command != drda::EXCSQLIMM) {
        continue;
      }
      EXPECT_EQ(request.collection.substr(0, 6), "MYCOLL") << text;
      EXPECT_EQ(request.package.substr(0, 5), "MYPKG") << text;
      EXPECT_EQ(request.section, 1) << text;
      ++inPackage;
    }
    EXPECT_GT(inPackage, 0u) << text;
  }
  // REOPT can't move it to the collections that re-optimise.
  EXPECT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_REOPT, SQLPOINTER(intptr_t{3}), 0),
            SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_OLEDB_STATSMODE, SQLPOINTER(intptr_t{2}), 0),
            SQL_SUCCESS);
  EXPECT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_OLEDB_STATSMODE, SQLPOINTER(intptr_t{3}), 0), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HY024");
}

}  // namespace
}  // namespace zn8::test
