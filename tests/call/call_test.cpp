// The CALL request: a procedure run by its name, without a prepare, through the exports.
#include <gmock/gmock.h>

#include <cstring>

#include "support/app_code_page.h"
#include "support/derby.h"
#include "support/odbc.h"
#include "support/scripted_server.h"
#include "support/tables.h"

namespace zn8::test {
namespace {

using drda::CodePoint;

std::vector<int64_t> readIntegers(SQLHSTMT stmt) {
  std::vector<int64_t> values;
  SQLINTEGER value = 0;
  while (SQLFetch(stmt) == SQL_SUCCESS) {
    if (SQLGetData(stmt, 1, SQL_C_LONG, &value, 0, nullptr) != SQL_SUCCESS) break;
    values.push_back(value);
  }
  return values;
}

ResultSet integers(std::vector<int64_t> values) {
  ResultSet set{.columns = {{"N", WireType::Integer}}};
  for (int64_t value : values) set.rows.push_back({value});
  return set;
}

// A server that runs CALLs by name, with no prepare.
class CallRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString()))) << dbc.message();
    server.forgetRequests();
  }

  ScriptedServer server{ServerIdentity::host()};
  // Literals beyond ASCII are written in UTF-8 and given as an application of UTF-8 gives them.
  const CodePageVariable utf8{"1208"};
  Env env;
  Dbc dbc{env};
};

// The name goes as the server resolves it; a procedure with parameters runs in another section of
// the driver's package than one without.
TEST_F(CallRequests, TheProcedureIsSentByNameInTheSectionForItsParameters) {
  struct Case {
    const char* sql;
    int markers;
    const char* procedure;
    uint16_t section;
  };
  const Case cases[] = {
      {"CALL proc", 0, "PROC", 1},
      {"CALL sch.proc()", 0, "SCH.PROC", 1},
      {"CALL sch.\"MixedCase\"(?)", 1, "SCH.MixedCase", 2},
      {"CALL /* note */ p (?, ?)", 2, "P", 2},
  };
  for (const Case& c : cases) {
    Stmt stmt(dbc);
    SQLINTEGER values[2] = {1, 2};
    for (int i = 0; i < c.markers; ++i) {
      ASSERT_EQ(SQLBindParameter(stmt, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, SQL_C_LONG,
                                 SQL_INTEGER, 0, 0, &values[i], 0, nullptr),
                SQL_SUCCESS);
    }
    SQLULEN processed = 99;
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0), SQL_SUCCESS);
    server.forgetRequests();
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText(c.sql), SQL_NTS)))
        << c.sql << ": " << stmt.message();
    if (c.markers > 0) {
      EXPECT_EQ(processed, 1u) << c.sql;
    }
    EXPECT_TRUE(server.requests(CodePoint::PRPSQLSTT).empty()) << c.sql;
    const auto calls = server.requests(CodePoint::EXCSQLSTT);
    ASSERT_EQ(calls.size(), 1u) << c.sql;
    EXPECT_EQ(calls[0].procedure, c.procedure) << c.sql;
    EXPECT_EQ(calls[0].section, c.section) << c.sql;
    EXPECT_EQ(calls[0].parameters.size(), size_t(c.markers)) << c.sql;
  }
}

// Literal arguments travel as values in their places among the markers' values; a marker's
// value is the application's, by its own numbering.
TEST_F(CallRequests, LiteralArgumentsTravelAsValuesInTheirPlaces) {
  struct Case {
    const char* sql;
    std::vector<std::optional<std::string>> texts;  // every value sent, as text
  };
  const std::optional<std::string> none;
  const Case cases[] = {
      {"CALL p(?, 7, 'a?b', NULL, ?)", {"1", "7", "a?b", none, "2"}},
      {"CALL p('it''s', ?, ?)", {"it's", "1", "2"}},
      {"CALL p(?, '\xc3\xa9\xc3\xa9', ?)", {"1", "\xc3\xa9\xc3\xa9", "2"}},
      {"{CALL p(?, -4, ?)}", {"1", "-4", "2"}},
      {"CALL p(? /* first */, ?)", {"1", "2"}},
      {"CALL p(? /* a */, /* b */ 5 /* c */, ?)", {"1", "5", "2"}},
      // The return value's marker takes no value.
      {"{? = CALL p(5, ?)}", {"5", "2"}},
  };
  for (const Case& c : cases) {
    Stmt stmt(dbc);
    SQLINTEGER values[2] = {1, 2};
    for (SQLUSMALLINT i = 0; i < 2; ++i) {
      ASSERT_EQ(SQLBindParameter(stmt, i + 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0,
                                 &values[i], 0, nullptr),
                SQL_SUCCESS);
    }
    server.forgetRequests();
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText(c.sql), SQL_NTS)))
        << c.sql << ": " << stmt.message();
    const auto calls = server.requests(CodePoint::EXCSQLSTT);
    ASSERT_EQ(calls.size(), 1u) << c.sql;
    EXPECT_EQ(calls[0].procedure, "P") << c.sql;
    std::vector<std::optional<std::string>> texts;
    for (const ReceivedValue& value : calls[0].parameters) {
      if (!value.bytes) {
        texts.emplace_back();
      } else if (value.type == WireType::Integer) {
        texts.push_back(std::to_string(value.integer()));
      } else {
        texts.push_back(value.bytes);
      }
    }
    EXPECT_EQ(texts, c.texts) << c.sql;
    // The application's numbering stands for what follows.
    SQLSMALLINT markers = 0;
    EXPECT_EQ(SQLNumParams(stmt, &markers), SQL_SUCCESS);
    EXPECT_EQ(markers, 2) << c.sql;
  }
}

// The application's bind offset moves its own values; the literals' values are the driver's and
// stay where they are.
TEST_F(CallRequests, ABindOffsetMovesOnlyTheApplicationsValues) {
  Stmt stmt(dbc);
  SQLINTEGER values[4] = {0, 0, 1, 2};  // bound at the first two, read from the last two
  SQLLEN offset = 2 * sizeof(SQLINTEGER);
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_OFFSET_PTR, &offset, 0), SQL_SUCCESS);
  for (SQLUSMALLINT i = 0; i < 2; ++i) {
    ASSERT_EQ(SQLBindParameter(stmt, i + 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0,
                               &values[i], 0, nullptr),
              SQL_SUCCESS);
  }
  server.forgetRequests();
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText("CALL p(?, 9, ?)"), SQL_NTS)))
      << stmt.message();
  const auto calls = server.requests(CodePoint::EXCSQLSTT);
  ASSERT_EQ(calls.size(), 1u);
  std::vector<int64_t> sent;
  for (const ReceivedValue& value : calls[0].parameters) sent.push_back(value.integer());
  EXPECT_EQ(sent, (std::vector<int64_t>{1, 9, 2}));
}

// A literal of letters beyond ASCII travels as the text that it is, from either kind of entry
// point: in UTF-8 its two-byte letters make no graphic string.
TEST_F(CallRequests, ALiteralOfTwoByteLettersTravelsAsText) {
  for (const bool wide : {false, true}) {
    Stmt stmt(dbc);
    SQLINTEGER value = 1;
    ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &value, 0,
                               nullptr),
              SQL_SUCCESS);
    server.forgetRequests();
    std::u16string wideText = u"CALL p(?, '\u00e9\u00e9')";
    const SQLRETURN rc =
        wide ? SQLExecDirectW(stmt, reinterpret_cast<SQLWCHAR*>(wideText.data()), SQL_NTS)
             : SQLExecDirect(stmt, sqlText("CALL p(?, '\xc3\xa9\xc3\xa9')"), SQL_NTS);
    ASSERT_TRUE(SQL_SUCCEEDED(rc)) << stmt.message();
    const auto calls = server.requests(CodePoint::EXCSQLSTT);
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].parameters.size(), 2u);
    const ReceivedValue& literal = calls[0].parameters[1];
    EXPECT_NE(literal.type, WireType::Vargraphic) << wide;
    EXPECT_EQ(literal.bytes, "\xc3\xa9\xc3\xa9") << wide;
  }
}

// A text that names no procedure, or a quoted name that doesn't close, is refused before it is
// sent.
TEST_F(CallRequests, ANameThatCannotBeReadIsASyntaxError) {
  for (const char* sql : {"CALL sch.\"Pr\"oc\"()", "CALL \"sch.proc()"}) {
    Stmt stmt(dbc);
    server.forgetRequests();
    EXPECT_EQ(SQLExecDirect(stmt, sqlText(sql), SQL_NTS), SQL_ERROR) << sql;
    EXPECT_EQ(stmt.sqlstate(), "37000") << sql << ": " << stmt.message();
    EXPECT_TRUE(server.requests(CodePoint::EXCSQLSTT).empty()) << sql;
  }
}

// Two statements run the same section of the driver's package; each keeps its own result sets,
// which SQLMoreResults then walks.
TEST_F(CallRequests, EachStatementKeepsTheResultSetsOfItsOwnCall) {
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_OFF), 0),
            SQL_SUCCESS);
  server.on("FIRST", {.status = {466, "0100C"}, .resultSets = {integers({1, 2}), integers({3})}});
  server.on("SECOND", {.status = {466, "0100C"}, .resultSets = {integers({7}), integers({8})}});
  Stmt first(dbc), second(dbc);
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(first, sqlText("CALL first"), SQL_NTS)))
      << first.message();
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(second, sqlText("CALL second"), SQL_NTS)))
      << second.message();
  const auto calls = server.requests(CodePoint::EXCSQLSTT);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].section, calls[1].section);

  EXPECT_EQ(readIntegers(first), (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(readIntegers(second), (std::vector<int64_t>{7}));
  ASSERT_EQ(SQLMoreResults(first), SQL_SUCCESS) << first.message();
  EXPECT_EQ(readIntegers(first), (std::vector<int64_t>{3}));
  ASSERT_EQ(SQLMoreResults(second), SQL_SUCCESS) << second.message();
  EXPECT_EQ(readIntegers(second), (std::vector<int64_t>{8}));
  EXPECT_EQ(SQLMoreResults(first), SQL_NO_DATA);
  EXPECT_EQ(SQLMoreResults(second), SQL_NO_DATA);
}

// A CALL that failed runs once more where its error says that a second attempt may succeed; the
// first execution's records stand when there was no retry, or when the retry met a worse one.
TEST_F(CallRequests, AFailedCallIsRetriedWhereItsErrorAllows) {
  struct Case {
    Status first;
    std::string keywords;
    Status second;  // of every further execution
    size_t executions;
    SQLRETURN rc;
    std::vector<std::string> sqlstates;
  };
  const Status ok{};
  const Status truncated{-302, "22001"};
  const Case cases[] = {
      {truncated, "", ok, 2, SQL_SUCCESS, {}},
      {truncated, "ReportRetryErrorsAsWarnings=1;", ok, 2, SQL_SUCCESS_WITH_INFO, {"22001"}},
      {truncated, "RetryParameterBindingOnError=0;", ok, 1, SQL_ERROR, {"22001"}},
      {{-104, "42601"}, "", ok, 1, SQL_ERROR, {"42601"}},
      {{-204, "42704"}, "", ok, 1, SQL_ERROR, {"42704"}},
      // Nothing is gained from the hopeless error of a retry.
      {truncated, "", {-444, "42724"}, 2, SQL_ERROR, {"22001"}},
      // A CALL that ran by name is described first, from the catalog's procedure; where the
      // catalog doesn't know it, the first error stands.
      {{-444, "42724"}, "", ok, 2, SQL_ERROR, {"42724"}},
      {{-444, "42724"}, "DescribeCall=0;", ok, 2, SQL_SUCCESS, {}},
  };
  for (const Case& c : cases) {
    Env env2;
    Dbc on(env2);
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(on, server.connectionString() + c.keywords)));
    server.on("RETRIED", {.status = c.second});
    server.failNext(CodePoint::EXCSQLSTT, c.first);
    server.forgetRequests();
    Stmt stmt(on);
    SQLINTEGER value = 1;
    ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &value, 0,
                               nullptr),
              SQL_SUCCESS);
    const std::string label = std::to_string(c.first.sqlcode) + " " + c.keywords;
    EXPECT_EQ(SQLExecDirect(stmt, sqlText("CALL s.retried(?)"), SQL_NTS), c.rc) << label;
    EXPECT_EQ(server.requests(CodePoint::EXCSQLSTT).size(), c.executions) << label;
    std::vector<std::string> sqlstates;
    for (const Diagnostic& record : stmt.diagnostics()) sqlstates.push_back(record.sqlstate);
    EXPECT_EQ(sqlstates, c.sqlstates) << label;
  }
}

// A parameter array on a CALL runs one call for each set, all of them sent together in one
// exchange, whether the CALL runs by name or as a statement, prepared or not.
TEST(CallParameterArrays, RunOneCallForEachSetInOneExchange) {
  for (const bool byName : {true, false}) {
    ScriptedServer server{byName ? ServerIdentity::host() : ServerIdentity::derby()};
    Env env;
    Dbc dbc(env);
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString()))) << dbc.message();
    for (const bool prepared : {false, true}) {
      Stmt stmt(dbc);
      SQLINTEGER values[3] = {1, 2, 3};
      SQLUSMALLINT statuses[3] = {9, 9, 9};
      ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(3), 0), SQL_SUCCESS);
      ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0), SQL_SUCCESS);
      ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, values, 0,
                                 nullptr),
                SQL_SUCCESS);
      const std::string text = "CALL sch.proc(?)";
      SQLCHAR* sql = sqlText(text);
      if (prepared) {
        ASSERT_EQ(SQLPrepare(stmt, sql, SQL_NTS), SQL_SUCCESS) << stmt.message();
      }
      server.forgetRequests();
      const SQLRETURN rc = prepared ? SQLExecute(stmt) : SQLExecDirect(stmt, sql, SQL_NTS);
      const std::string label =
          std::string(prepared ? "prepared" : "direct") + (byName ? " by name" : "");
      EXPECT_TRUE(SQL_SUCCEEDED(rc)) << label << ": " << stmt.message();
      const auto calls = server.requests(CodePoint::EXCSQLSTT);
      ASSERT_EQ(calls.size(), 3u) << label;
      for (size_t set = 0; set < calls.size(); ++set) {
        ASSERT_EQ(calls[set].parameters.size(), 1u) << label;
        EXPECT_EQ(calls[set].parameters[0].integer(), values[set]) << label;
        EXPECT_EQ(calls[set].exchange, calls[0].exchange) << label << ": set " << set;
      }
      EXPECT_THAT(statuses, ::testing::Each(SQL_PARAM_SUCCESS)) << label;
    }
  }
}

// Where CALLs are prepared, the cache command that disables that makes them run by name, as
// written, since that server resolves the name itself.
TEST(CallCacheCommands, DisablingDynamicCallsRunsThemByName) {
  ScriptedServer server;
  Env env;
  Dbc dbc(env);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString()))) << dbc.message();
  Stmt stmt(dbc);
  SQLINTEGER value = 5;
  ASSERT_EQ(
      SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &value, 0, nullptr),
      SQL_SUCCESS);
  ASSERT_EQ(SQLPrepare(stmt, sqlText("CALL sch.proc(?)"), SQL_NTS), SQL_SUCCESS);
  char text[64] = "";
  SQLSMALLINT length = 0;
  for (const SQLSMALLINT command : {4, 6}) {
    ASSERT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, stmt, command, SQL_DIAG_SP_CACHE, text, sizeof text,
                              &length),
              SQL_SUCCESS);
  }
  EXPECT_STREQ(text, "sp cache disable dynamic\n");
  server.forgetRequests();
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt))) << stmt.message();
  const auto calls = server.requests(CodePoint::EXCSQLSTT);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].procedure, "sch.proc");
  EXPECT_EQ(calls[0].section, 2);
}

// ---- The real server, told to run CALLs by name ----

class DerbyCallRequests : public ::testing::Test {
 protected:
  void SetUp() override { connect("UseStaticCall=1;"); }

  void connect(const std::string& keywords) {
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, Derby::shared().connectionString() + keywords)))
        << dbc.message();
    Stmt probe(dbc);
    const char* query =
        "SELECT s.schemaname FROM sys.sysaliases a JOIN sys.sysschemas s ON a.schemaid = "
        "s.schemaid WHERE a.alias = 'SQLCAMESSAGE' AND s.schemaname LIKE 'SYS%'";
    ASSERT_EQ(SQLExecDirect(probe, sqlText(query), SQL_NTS), SQL_SUCCESS) << probe.message();
    char name[129] = "";
    ASSERT_EQ(SQLFetch(probe), SQL_SUCCESS);
    ASSERT_EQ(SQLGetData(probe, 1, SQL_C_CHAR, name, sizeof name, nullptr), SQL_SUCCESS);
    schema = name;
  }

  Env env;
  Dbc dbc{env};
  std::string schema;
};

// Every argument is a marker: the server knows the procedure by its name and its number of
// arguments.
TEST_F(DerbyCallRequests, InputsGoInAndOutputsComeBack) {
  Stmt stmt(dbc);
  SQLINTEGER numbers[7] = {-20001, 0, 0, 0, 0, 0, 0};  // SQLCODE, then the six SQLERRD
  SQLSMALLINT tokenLength = 11;
  char texts[6][64] = {"NOSUCHTABLE", "CSS10140", "", "42X05", "", "en_US"};
  char message[2401] = "";
  SQLINTEGER returnCode = -1;
  SQLLEN nts = SQL_NTS, messageLength = 0, returnLength = 0;
  SQLUSMALLINT number = 0;
  const auto in = [&](SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN size, void* value) {
    return SQLBindParameter(stmt, ++number, SQL_PARAM_INPUT, cType, sqlType, size, 0, value, 64,
                            cType == SQL_C_CHAR ? &nts : nullptr);
  };
  ASSERT_EQ(in(SQL_C_LONG, SQL_INTEGER, 0, &numbers[0]), SQL_SUCCESS);
  ASSERT_EQ(in(SQL_C_SHORT, SQL_SMALLINT, 0, &tokenLength), SQL_SUCCESS);
  ASSERT_EQ(in(SQL_C_CHAR, SQL_VARCHAR, 2400, texts[0]), SQL_SUCCESS);
  ASSERT_EQ(in(SQL_C_CHAR, SQL_CHAR, 8, texts[1]), SQL_SUCCESS);
  for (int i = 1; i <= 6; ++i) ASSERT_EQ(in(SQL_C_LONG, SQL_INTEGER, 0, &numbers[i]), SQL_SUCCESS);
  ASSERT_EQ(in(SQL_C_CHAR, SQL_CHAR, 11, texts[2]), SQL_SUCCESS);
  ASSERT_EQ(in(SQL_C_CHAR, SQL_CHAR, 5, texts[3]), SQL_SUCCESS);
  ASSERT_EQ(in(SQL_C_CHAR, SQL_VARCHAR, 50, texts[4]), SQL_SUCCESS);
  ASSERT_EQ(in(SQL_C_CHAR, SQL_VARCHAR, 5, texts[5]), SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(stmt, 15, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, 2400, 0, message,
                             sizeof message, &messageLength),
            SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(stmt, 16, SQL_PARAM_OUTPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &returnCode,
                             0, &returnLength),
            SQL_SUCCESS);
  const std::string call =
      "CALL " + schema + ".SQLCAMESSAGE(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText(call), SQL_NTS))) << stmt.message();
  EXPECT_EQ(returnLength, 4);
  EXPECT_NE(returnCode, -1);
  ASSERT_GT(messageLength, 0);
  EXPECT_THAT(std::string(message), ::testing::HasSubstr("NOSUCHTABLE"));
}

// A literal argument travels as a value of its own, in its place among the markers' values; the
// outputs reach the application's buffers by its own numbering.
TEST_F(DerbyCallRequests, LiteralArgumentsRunAsWritten) {
  Stmt stmt(dbc);
  char table[10] = "SYSTABLES";
  SQLLEN nts = SQL_NTS;
  ASSERT_EQ(
      SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 128, 0, table, 0, &nts),
      SQL_SUCCESS);
  for (const char* arguments : {"(NULL, 'SYS', ?, NULL, NULL)", "(NULL, 'SYS', ?, NULL, '')"}) {
    const std::string call = "CALL " + schema + ".SQLTABLES" + arguments;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText(call), SQL_NTS))) << stmt.message();
    char name[129] = "";
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
    ASSERT_EQ(SQLGetData(stmt, 3, SQL_C_CHAR, name, sizeof name, nullptr), SQL_SUCCESS);
    EXPECT_STREQ(name, "SYSTABLES");
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
    ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
  }

  SQLINTEGER sqlcode = -20001;
  char sqlstate[6] = "42X05";
  char message[2401] = "";
  SQLINTEGER returnCode = -1;
  SQLLEN codeLength = 0, stateLength = SQL_NTS, messageLength = 0, returnLength = 0;
  Stmt message_(dbc);
  ASSERT_EQ(SQLBindParameter(message_, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &sqlcode,
                             0, &codeLength),
            SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(message_, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 5, 0, sqlstate,
                             sizeof sqlstate, &stateLength),
            SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(message_, 3, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, 2400, 0,
                             message, sizeof message, &messageLength),
            SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(message_, 4, SQL_PARAM_OUTPUT, SQL_C_LONG, SQL_INTEGER, 0, 0,
                             &returnCode, 0, &returnLength),
            SQL_SUCCESS);
  const std::string call = "CALL " + schema +
                           ".SQLCAMESSAGE(?, 11, 'NOSUCHTABLE', 'CSS10140', 0, 0, 0, 0, 0, 0, "
                           "'', ?, '', 'en_US', ?, ?)";
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(message_, sqlText(call), SQL_NTS))) << message_.message();
  EXPECT_EQ(returnLength, 4);
  EXPECT_NE(returnCode, -1);
  ASSERT_GT(messageLength, 0);
  EXPECT_THAT(std::string(message), ::testing::HasSubstr("NOSUCHTABLE"));
}

// The five arguments of the catalog's table procedure, for the system table of tables.
struct TablesArguments {
  explicit TablesArguments(SQLHSTMT stmt) {
    char* values[5] = {nullptr, schemaPattern, tablePattern, nullptr, nullptr};
    for (SQLUSMALLINT i = 0; i < 5; ++i) {
      EXPECT_EQ(SQLBindParameter(stmt, i + 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 128, 0,
                                 values[i], 0, values[i] ? &nts : &nullData),
                SQL_SUCCESS);
    }
  }
  char schemaPattern[4] = "SYS";
  char tablePattern[10] = "SYSTABLES";
  SQLLEN nullData = SQL_NULL_DATA, nts = SQL_NTS;
};

TEST_F(DerbyCallRequests, AResultSetIsFetchedAndTheNextCallRunsAtOnce) {
  Stmt stmt(dbc);
  const TablesArguments arguments(stmt);
  const std::string call = "CALL " + schema + ".SQLTABLES(?, ?, ?, ?, ?)";
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText(call), SQL_NTS))) << stmt.message();
    std::vector<std::string> names;
    char name[129];
    SQLRETURN rc;
    while ((rc = SQLFetch(stmt)) == SQL_SUCCESS) {
      ASSERT_EQ(SQLGetData(stmt, 3, SQL_C_CHAR, name, sizeof name, nullptr), SQL_SUCCESS);
      names.emplace_back(name);
    }
    EXPECT_EQ(rc, SQL_NO_DATA) << stmt.message();
    EXPECT_EQ(names, std::vector<std::string>{"SYSTABLES"});
    EXPECT_EQ(SQLMoreResults(stmt), SQL_NO_DATA) << stmt.message();
  }
}

// The names that the server gives the columns of a procedure's result set reach the application,
// whether the CALL runs by name or prepared.
std::vector<std::string> describedNames(SQLHSTMT stmt) {
  SQLSMALLINT columns = 0;
  EXPECT_EQ(SQLNumResultCols(stmt, &columns), SQL_SUCCESS);
  std::vector<std::string> names;
  for (SQLUSMALLINT column = 1; column <= columns; ++column) {
    char described[129] = "", attribute[129] = "";
    SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    EXPECT_EQ(SQLDescribeCol(stmt, column, reinterpret_cast<SQLCHAR*>(described), sizeof described,
                             &length, &type, &size, &digits, &nullable),
              SQL_SUCCESS);
    EXPECT_EQ(
        SQLColAttribute(stmt, column, SQL_DESC_NAME, attribute, sizeof attribute, &length, nullptr),
        SQL_SUCCESS);
    EXPECT_STREQ(described, attribute) << column;
    names.emplace_back(described);
  }
  return names;
}

TEST_F(DerbyCallRequests, AResultSetKeepsTheColumnNamesOfTheServer) {
  for (const char* keywords : {"UseStaticCall=1;", ""}) {
    Dbc other(env);
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(other, Derby::shared().connectionString() + keywords)));
    Stmt stmt(other);
    const TablesArguments arguments(stmt);
    const std::string call = "CALL " + schema + ".SQLTABLES(?, ?, ?, ?, ?)";
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText(call), SQL_NTS))) << stmt.message();
    const auto names = describedNames(stmt);
    ASSERT_GE(names.size(), 5u) << keywords;
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 5),
              (std::vector<std::string>{"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "TABLE_TYPE",
                                        "REMARKS"}))
        << keywords;
  }
}

// The report of the procedure cache, and its commands, through SQLGetDiagField.
std::string cacheCommand(SQLHSTMT stmt, SQLSMALLINT command, SQLSMALLINT room = 1024) {
  std::vector<char> text(size_t(room) + 1, '#');
  SQLSMALLINT length = 0;
  const SQLRETURN rc = SQLGetDiagField(SQL_HANDLE_STMT, stmt, command, SQL_DIAG_SP_CACHE,
                                       text.data(), room, &length);
  if (rc != SQL_SUCCESS) return "rc " + std::to_string(rc);
  return text.data();
}

class DerbyProcedureCache : public DerbyCallRequests {
 protected:
  void SetUp() override { connect(""); }
};

// A procedure called again keeps its one entry; the commands switch the cache off, on and empty
// it, and a report gives only the lines that fit whole.
TEST_F(DerbyProcedureCache, ACalledProcedureHasOneEntryThatTheCommandsReport) {
  const std::string procedure = schema + ".SQLTABLES";
  {
    // Where CALLs are prepared, the cache is on only when asked for.
    Stmt stmt(dbc);
    EXPECT_EQ(cacheCommand(stmt, 2), "sp cache disabled\n");
    EXPECT_EQ(cacheCommand(stmt, 4), "sp cache on\n");
  }
  for (int round = 0; round < 3; ++round) {
    Stmt stmt(dbc);
    const TablesArguments arguments(stmt);
    const std::string call = "CALL " + procedure + "(?, ?, ?, ?, ?)";
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText(call), SQL_NTS))) << stmt.message();
  }
  Stmt stmt(dbc);
  const std::string header = "sp cache limit 100, used 1\n";
  const std::string entry = "     entry 0, parms 5, hits 0, name " + procedure + "\n";
  const std::string parameter = "        parm 0, type SQL_VARCHAR\n";
  EXPECT_EQ(cacheCommand(stmt, 1), header);
  EXPECT_EQ(cacheCommand(stmt, 2), header + entry);
  std::string withParameters = header + entry;
  for (char number = '0'; number < '5'; ++number) {
    withParameters += std::string(parameter).replace(parameter.find('0'), 1, 1, number);
  }
  EXPECT_EQ(cacheCommand(stmt, 7), withParameters);
  EXPECT_EQ(cacheCommand(stmt, 2, SQLSMALLINT(header.size() + 1)), header);
  EXPECT_EQ(cacheCommand(stmt, 2, SQLSMALLINT(header.size())), "");

  EXPECT_EQ(cacheCommand(stmt, 5), "sp cache off\n");
  EXPECT_EQ(cacheCommand(stmt, 2), "sp cache disabled\n");
  EXPECT_EQ(cacheCommand(stmt, 3), "sp cache disabled\n");
  EXPECT_EQ(cacheCommand(stmt, 4), "sp cache on\n");
  EXPECT_EQ(cacheCommand(stmt, 2), header + entry);
  EXPECT_EQ(cacheCommand(stmt, 3), "sp cache cleared\n");
  EXPECT_EQ(cacheCommand(stmt, 2), "sp cache limit 0, used 0\n");
}

// A prepared CALL is described by the server, and the description is filed for the next CALL of
// the procedure, which finds it there.
TEST_F(DerbyProcedureCache, APreparedCallsDescriptionIsFiledAndFoundAgain) {
  const std::string call = "CALL " + schema + ".SQLTABLES(?, ?, ?, ?, ?)";
  {
    Stmt stmt(dbc);
    EXPECT_EQ(cacheCommand(stmt, 4), "sp cache on\n");
  }
  for (const char* hits : {"0", "1"}) {
    Stmt stmt(dbc);
    ASSERT_EQ(SQLPrepare(stmt, sqlText(call), SQL_NTS), SQL_SUCCESS) << stmt.message();
    SQLSMALLINT type = 0, scale = -1, nullable = -1;
    SQLULEN size = 0;
    ASSERT_EQ(SQLDescribeParam(stmt, 2, &type, &size, &scale, &nullable), SQL_SUCCESS)
        << stmt.message();
    EXPECT_EQ(type, SQL_VARCHAR);
    EXPECT_GT(size, 0u);
    EXPECT_EQ(cacheCommand(stmt, 2), "sp cache limit 100, used 1\n     entry 0, parms 5, hits " +
                                         std::string(hits) + ", name " + schema + ".SQLTABLES\n");
  }
}

// A CALL prepared to run as a statement, then told to run by name, is scanned again for its
// literals before it goes.
TEST_F(DerbyProcedureCache, APreparedCallWithLiteralsRunsByNameWhenToldTo) {
  Stmt stmt(dbc);
  char table[10] = "SYSTABLES";
  SQLLEN nts = SQL_NTS;
  ASSERT_EQ(
      SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 128, 0, table, 0, &nts),
      SQL_SUCCESS);
  const std::string call = "CALL " + schema + ".SQLTABLES(NULL, 'SYS', ?, NULL, NULL)";
  ASSERT_EQ(SQLPrepare(stmt, sqlText(call), SQL_NTS), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(cacheCommand(stmt, 4), "sp cache on\n");
  EXPECT_EQ(cacheCommand(stmt, 6), "sp cache disable dynamic\n");
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt))) << stmt.message();
    char name[129] = "";
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
    ASSERT_EQ(SQLGetData(stmt, 3, SQL_C_CHAR, name, sizeof name, nullptr), SQL_SUCCESS);
    EXPECT_STREQ(name, "SYSTABLES");
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
    ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
  }
}

// The cache describes every parameter of a procedure; a CALL by name with literal arguments
// describes its markers from it by their own numbering, and runs with that description.
TEST_F(DerbyProcedureCache, ACallWithLiteralsDescribesItsMarkersFromTheCache) {
  const std::string procedure = "CALL " + schema + ".SQLCAMESSAGE";
  {
    Stmt stmt(dbc);
    EXPECT_EQ(cacheCommand(stmt, 4), "sp cache on\n");
    const std::string all = procedure + "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    ASSERT_EQ(SQLPrepare(stmt, sqlText(all), SQL_NTS), SQL_SUCCESS) << stmt.message();
    ASSERT_EQ(SQLDescribeParam(stmt, 1, nullptr, nullptr, nullptr, nullptr), SQL_SUCCESS)
        << stmt.message();
    EXPECT_EQ(cacheCommand(stmt, 6), "sp cache disable dynamic\n");
  }
  Stmt stmt(dbc);
  const std::string call = procedure +
                           "(?, 11, 'NOSUCHTABLE', 'CSS10140', 0, 0, 0, 0, 0, 0, '', ?, '', "
                           "'en_US', ?, ?)";
  ASSERT_EQ(SQLPrepare(stmt, sqlText(call), SQL_NTS), SQL_SUCCESS) << stmt.message();
  struct Expected {
    SQLSMALLINT type;
    SQLULEN size;
  };
  const Expected expected[] = {
      {SQL_INTEGER, 10}, {SQL_CHAR, 5}, {SQL_VARCHAR, 0}, {SQL_INTEGER, 10}};
  for (SQLUSMALLINT number = 1; number <= 4; ++number) {
    SQLSMALLINT type = 0;
    SQLULEN size = 0;
    ASSERT_EQ(SQLDescribeParam(stmt, number, &type, &size, nullptr, nullptr), SQL_SUCCESS)
        << number << ": " << stmt.message();
    EXPECT_EQ(type, expected[number - 1].type) << number;
    if (expected[number - 1].size != 0) {
      EXPECT_EQ(size, expected[number - 1].size) << number;
    }
  }
  EXPECT_EQ(SQLDescribeParam(stmt, 5, nullptr, nullptr, nullptr, nullptr), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HY093");

  SQLINTEGER sqlcode = -20001;
  char sqlstate[6] = "42X05";
  char message[2401] = "";
  SQLINTEGER returnCode = -1;
  SQLLEN codeLength = 0, stateLength = SQL_NTS, messageLength = 0, returnLength = 0;
  ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &sqlcode, 0,
                             &codeLength),
            SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 5, 0, sqlstate,
                             sizeof sqlstate, &stateLength),
            SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(stmt, 3, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, 2400, 0, message,
                             sizeof message, &messageLength),
            SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(stmt, 4, SQL_PARAM_OUTPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &returnCode,
                             0, &returnLength),
            SQL_SUCCESS);
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt))) << stmt.message();
  EXPECT_EQ(returnLength, 4);
  EXPECT_THAT(std::string(message), ::testing::HasSubstr("NOSUCHTABLE"));
}

// A CALL that runs by name is described from the catalog: its parameters take the types that the
// catalog gives them.
TEST_F(DerbyCallRequests, ACallByNameIsDescribedFromTheCatalog) {
  Stmt stmt(dbc);
  const std::string call = "CALL " + schema + ".SQLTABLES(?, ?, ?, ?, ?)";
  ASSERT_EQ(SQLPrepare(stmt, sqlText(call), SQL_NTS), SQL_SUCCESS) << stmt.message();
  SQLSMALLINT type = -7;
  SQLULEN size = 0;
  EXPECT_EQ(SQLDescribeParam(stmt, 1, &type, &size, nullptr, nullptr), SQL_SUCCESS)
      << stmt.message();
  EXPECT_EQ(type, SQL_VARCHAR);
  EXPECT_GT(size, 0u);
}

// ---- Batches: one text of several statements ----

class DerbyBatches : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, Derby::shared().connectionString())))
        << dbc.message();
    table = ownName("B");
    Stmt create(dbc);
    ASSERT_EQ(SQLExecDirect(create, sqlText("CREATE TABLE " + table + " (n INTEGER)"), SQL_NTS),
              SQL_SUCCESS)
        << create.message();
  }

  std::vector<int64_t> stored() {
    Stmt query(dbc);
    EXPECT_EQ(SQLExecDirect(query, sqlText("SELECT n FROM " + table + " ORDER BY n"), SQL_NTS),
              SQL_SUCCESS);
    return readIntegers(query);
  }

  Env env;
  Dbc dbc{env};
  std::string table;
};

// Each SQLMoreResults runs the next member; one that fails reports its error and lets the next
// one run, and after the last there is no further result.
TEST_F(DerbyBatches, MoreResultsRunsEachMemberInTurn) {
  Stmt stmt(dbc);
  const std::string batch = "INSERT INTO " + table + " VALUES (1); INSERT INTO nosuch" +
                            " VALUES (2); SELECT n FROM " + table + "; INSERT INTO " + table +
                            " VALUES (4)";
  ASSERT_EQ(SQLExecDirect(stmt, sqlText(batch), SQL_NTS), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(stored(), (std::vector<int64_t>{1}));
  ASSERT_EQ(SQLMoreResults(stmt), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(stmt.sqlstate(), "42X05") << stmt.message();
  ASSERT_EQ(SQLMoreResults(stmt), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(readIntegers(stmt), (std::vector<int64_t>{1}));
  ASSERT_EQ(SQLMoreResults(stmt), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(SQLMoreResults(stmt), SQL_NO_DATA);
  EXPECT_EQ(stored(), (std::vector<int64_t>{1, 4}));

  // Run again, the batch begins at its first member.
  ASSERT_EQ(SQLExecDirect(stmt, sqlText(batch), SQL_NTS), SQL_SUCCESS) << stmt.message();
  ASSERT_EQ(SQLMoreResults(stmt), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(stored(), (std::vector<int64_t>{1, 1, 4}));
}

// A member's markers take the parameters that follow those of the members before it.
TEST_F(DerbyBatches, EachMemberTakesItsOwnParameters) {
  Stmt stmt(dbc);
  SQLINTEGER values[2] = {10, 20};
  for (SQLUSMALLINT i = 0; i < 2; ++i) {
    ASSERT_EQ(SQLBindParameter(stmt, i + 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0,
                               &values[i], 0, nullptr),
              SQL_SUCCESS);
  }
  const std::string batch =
      "INSERT INTO " + table + " VALUES (?); INSERT INTO " + table + " VALUES (?)";
  ASSERT_EQ(SQLExecDirect(stmt, sqlText(batch), SQL_NTS), SQL_SUCCESS) << stmt.message();
  ASSERT_EQ(SQLMoreResults(stmt), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(SQLMoreResults(stmt), SQL_NO_DATA);
  EXPECT_EQ(stored(), (std::vector<int64_t>{10, 20}));
}

// A query run with several parameter sets has one result for each set that is not ignored.
TEST_F(DerbyBatches, AQueryHasAResultForEachParameterSet) {
  Stmt insert(dbc);
  ASSERT_EQ(
      SQLExecDirect(insert, sqlText("INSERT INTO " + table + " VALUES (1), (2), (3)"), SQL_NTS),
      SQL_SUCCESS)
      << insert.message();
  Stmt stmt(dbc);
  SQLINTEGER keys[3] = {1, 2, 3};
  SQLUSMALLINT operations[3] = {SQL_PARAM_PROCEED, SQL_PARAM_IGNORE, SQL_PARAM_PROCEED};
  SQLUSMALLINT statuses[3] = {99, 99, 99};
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(3), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_OPERATION_PTR, operations, 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0), SQL_SUCCESS);
  ASSERT_EQ(
      SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, keys, 0, nullptr),
      SQL_SUCCESS);
  const std::string query = "SELECT n FROM " + table + " WHERE n = ?";
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText(query), SQL_NTS))) << stmt.message();
  EXPECT_EQ(readIntegers(stmt), (std::vector<int64_t>{1}));
  ASSERT_EQ(SQLMoreResults(stmt), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(statuses[1], SQL_PARAM_UNUSED);
  EXPECT_EQ(readIntegers(stmt), (std::vector<int64_t>{3}));
  EXPECT_EQ(SQLMoreResults(stmt), SQL_NO_DATA);
  EXPECT_EQ(SQLFetch(stmt), SQL_ERROR);
}

}  // namespace
}  // namespace zn8::test
