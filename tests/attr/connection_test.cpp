// Setting and reading connection attributes.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ranges>

#include "attr/set_back.h"
#include "support/derby.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

// One set and the read that follows it. An empty `sqlstate` means that the set left no record;
// `thenReads` is the value expected afterwards, whether the set was taken, adjusted or refused,
// and -1 also where the attribute can't be read.
struct Step {
  SQLINTEGER attribute;
  intptr_t value;
  const char* sqlstate;
  SQLLEN thenReads;
};

// The state of the first record, or an empty string without one. The next call on the connection
// replaces the records, so ask straight after the call of interest.
std::string stateOf(SQLHDBC dbc) {
  const auto records = diagnosticsOf(SQL_HANDLE_DBC, dbc);
  return records.empty() ? "" : records.front().sqlstate;
}

// An integer attribute, read into a buffer wider than any: the value fills as much of it as its
// reported length, and the rest stays as it was.
SQLLEN readInteger(SQLHDBC dbc, SQLINTEGER attribute, SQLLEN otherwise = -1) {
  // Not zero, because zeros written past a short value would then go unnoticed.
  constexpr unsigned char untouched = 0xA5;
  unsigned char buffer[2 * sizeof(SQLLEN)];
  std::memset(buffer, untouched, sizeof buffer);
  SQLINTEGER length = 0;
  // A failed read gives `otherwise`. Its default of -1 is also a value that some attributes really
  // have, so a caller who must tell the two apart passes another or looks at the diagnostics.
  if (!SQL_SUCCEEDED(SQLGetConnectAttr(dbc, attribute, buffer, 0, &length))) return otherwise;
  EXPECT_TRUE(length == sizeof(SQLINTEGER) || length == sizeof(SQLLEN)) << length;
  const auto written = static_cast<size_t>(length);
  EXPECT_TRUE(std::all_of(buffer + written, std::end(buffer),
                          [](unsigned char byte) { return byte == untouched; }))
      << "attribute " << attribute << " wrote past its " << length << " bytes";
  // Widened as a signed number: four bytes of 0xFF come back as -1 and not as 4294967295.
  if (written == sizeof(SQLINTEGER)) {
    SQLINTEGER narrow = 0;
    std::memcpy(&narrow, buffer, sizeof narrow);
    return narrow;
  }
  SQLLEN wide = 0;
  std::memcpy(&wide, buffer, sizeof wide);
  return wide;
}

// Steps run in order on one connection, each starting from what the one before left, so a row
// can't be moved without a look at its neighbours.
void expectSteps(SQLHDBC dbc, std::initializer_list<Step> steps) {
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << step.attribute << " = " << step.value);
    // The return code isn't needed: the state tells an error or a warning from a plain success.
    SQLSetConnectAttr(dbc, step.attribute, reinterpret_cast<SQLPOINTER>(step.value), 0);
    // Must come before readInteger, whose own call replaces the records of the set.
    EXPECT_EQ(stateOf(dbc), step.sqlstate);
    EXPECT_EQ(readInteger(dbc, step.attribute), step.thenReads);
  }
}

// Puts the outcomes into one string, so that a test compares a single value: "error" with the
// state for a failure, "null" for SQL_NULL_DATA, otherwise the text.
std::string readText(SQLHDBC dbc, SQLINTEGER attribute, SQLINTEGER capacity = 300) {
  std::string text(size_t(capacity), '#');
  SQLINTEGER length = 0;
  const SQLRETURN rc = SQLGetConnectAttr(dbc, attribute, text.data(), capacity, &length);
  if (!SQL_SUCCEEDED(rc)) return "error " + stateOf(dbc);
  // The reported length is that of the whole text even when it was cut, so it is limited to what
  // the buffer can hold beside the terminator: 299 characters at the default capacity.
  return length == SQL_NULL_DATA ? "null" : text.substr(0, size_t(std::min(length, capacity - 1)));
}

// `length` goes to the driver as given, so a test can pass a negative or short one that doesn't
// fit the text.
SQLRETURN setText(SQLHDBC dbc, SQLINTEGER attribute, const std::string& text,
                  SQLINTEGER length = SQL_NTS) {
  return SQLSetConnectAttr(dbc, attribute, sqlText(text), length);
}

// Each test starts with a scripted server and an unconnected `dbc`, and calls connect() itself at
// the point where the rules for a connected handle should begin. The server is declared first and
// so outlives the connection that talks to it.
class ConnAttributes : public testing::Test {
 protected:
  // `more` is appended to the connection string as further keywords, each ending in a semicolon. A
  // failed assertion here leaves only this helper, and the test goes on.
  void connect(const std::string& more = "") {
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString() + more)))
        << dbc.message();
  }

  ScriptedServer server;
  Env env;
  Dbc dbc{env};
};

TEST_F(ConnAttributes, BeforeTheConnectValuesAreKeptChangedOrRefused) {
  // The rows build on each other. The fetch buffer rounds up to a multiple of 32768 and to no less
  // than 65536: 70000 becomes 98304, 100000 becomes 131072 and 32768 becomes 65536, each with
  // 01S02. The date separator is refused until a format is set, and then accepted without effect.
  // A refused value leaves the former one in place, as the second autocommit row shows.
  expectSteps(dbc, {
                       {SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_ON, "", SQL_AUTOCOMMIT_ON},
                       {SQL_ATTR_AUTOCOMMIT, 3, "HY024", SQL_AUTOCOMMIT_ON},
                       {SQL_ATTR_AUTOCOMMIT_NOCOMMIT, 2, "", 2},
                       {SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF, "", SQL_AUTOCOMMIT_OFF},
                       {SQL_ATTR_LOGIN_TIMEOUT, 40000, "HY024", 0},
                       {SQL_ATTR_LOGIN_TIMEOUT, 30, "", 30},
                       {SQL_ATTR_KEYSET_SIZE, 100, "01S02", 0},
                       {SQL_ATTR_DESCRIBE_CALL, 0, "", 0},
                       {SQL_ATTR_DESCRIBE_CALL, -1, "", -1},
                       {SQL_ATTR_FET_BUF_SIZE, 100000, "01S02", 131072},
                       {SQL_ATTR_FET_BUF_SIZE, 70000, "01S02", 98304},
                       {SQL_ATTR_FET_BUF_SIZE, 32768, "01S02", 65536},
                       {SQL_ATTR_FET_BUF_SIZE, 65536, "", 65536},
                       {SQL_ATTR_DATE_SEP, 2, "HY000", 0},
                       {SQL_ATTR_DATE_FMT, 3, "", 3},
                       {SQL_ATTR_DATE_SEP, 2, "", 0},  // the format has its own separator
                       {SQL_ATTR_MAX_LOB_BLOCK_SIZE, 0, "", 0},
                       {SQL_ATTR_PACKET_SIZE, 4096, "HYC00", -1},
                       {SQL_ATTR_AUTO_IPD, 1, "HY000", 1},
                       {SQL_ATTR_CONNECTTYPE, 3, "HY024", 1},
                       // A page that no text converts to would fail the connect later on.
                       {SQL_ATTR_CLIENT_CODEPAGE, 12345, "HY024", 0},
                       {SQL_ATTR_CLIENT_CODEPAGE, 1252, "", 1252},
                       {5, 1, "HY092", -1},
                   });
  // These have no answer, and some can't be set, before a connect.
  SQLLEN value = -1;
  // Passed no length pointer, and fails with 08003 because the attribute is answered only on a
  // connection.
  EXPECT_EQ(SQLGetConnectAttr(dbc, SQL_ATTR_REOPT, &value, 0, nullptr), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "08003");
  EXPECT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_STATIC), 0),
            SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "08003");
}

// Before the connect and after it.
TEST_F(ConnAttributes, EachTakesTheValueThatItReads) {
  // What the shared check works through: a read, a write and the state of the last call. It knows
  // nothing of connection handles itself.
  const AttributeAccess access{
      [&](SQLINTEGER id, SQLPOINTER value, SQLINTEGER capacity, SQLINTEGER* length) {
        return SQLGetConnectAttr(dbc, id, value, capacity, length);
      },
      [&](SQLINTEGER id, SQLPOINTER value, SQLINTEGER length) {
        return SQLSetConnectAttr(dbc, id, value, length);
      },
      [&] { return stateOf(dbc); }};
  // Read-only; counters of what the connection sent and received since they were last read;
  // and a word to which the set adds marks of its own, as does tracking whatever value it is given.
  const std::map<SQLINTEGER, std::string> readOnly = {
      {SQL_ATTR_AUTO_IPD, "HY000"},     {SQL_ATTR_GET_XA_RESOURCE, "HY092"},
      {SQL_ATTR_BYTES_SEND, ""},        {SQL_ATTR_BYTES_RECEIVE, ""},
      {SQL_ATTR_COUNT_SENDS, ""},       {SQL_ATTR_COUNT_RECEIVES, ""},
      {SQL_ATTR_DESCRIBE_BEHAVIOR, ""}, {SQL_ATTR_TRACK_COMMUNICATION_COST, ""},
  };
  // What only a connected connection takes; before the connect its default reads back.
  auto beforeConnect = readOnly;
  // Adds to a copy of the common exceptions; `readOnly` itself stays as it is for the second round
  // below.
  for (const SQLINTEGER id : {SQL_ATTR_CURSOR_TYPE, SQL_ATTR_CONCURRENCY, SQL_ATTR_CLOSE_BEHAVIOR,
                              SQL_ATTR_PARAMOPT_ATOMIC, SQL_STMTTXN_ISOLATION, SQL_ATTR_CLOSEOPEN,
                              SQL_ATTR_DETECT_READ_ONLY_TXN}) {
    beforeConnect[id] = "08003";
  }
  // Refused before the connect with another state than the group above: HY011, not 08003.
  for (const SQLINTEGER id : {SQL_ATTR_EXTENDED_INDICATORS, SQL_ATTR_OVERRIDE_CHARACTER_CODEPAGE,
                              SQL_ATTR_OVERRIDE_CODEPAGE}) {
    beforeConnect[id] = "HY011";
  }
  // Has to run before connect(): its exceptions hold only for a handle that has no server yet.
  expectEachTakesWhatItReads(access, beforeConnect);
  connect();
  // What the connect fixed; and what the server answers for.
  auto afterConnect = readOnly;
  for (const SQLINTEGER id :
       {SQL_ATTR_LOGIN_TIMEOUT, SQL_ATTR_CONNECTTYPE, SQL_ATTR_SYNC_POINT, SQL_ATTR_MAXCONN,
        SQL_ATTR_CONNECT_WITH_XA, SQL_ATTR_HANDLE_XA_ASSOCIATED, SQL_ATTR_FET_BUF_SIZE,
        SQL_ATTR_CLIENT_CODEPAGE, SQL_ATTR_SQLCODEMAP, SQL_ATTR_READ_ONLY_CONNECTION,
        SQL_ATTR_IGNORE_SERVER_LIST}) {
    // HY011 says that the attribute can't be set at this time: the connect has already used the
    // value.
    afterConnect[id] = "HY011";
  }
  for (const SQLINTEGER id :
       {SQL_ATTR_ZN8_SQLERRP, SQL_ATTR_GATEWAY_CONNECTED, SQL_ATTR_GET_LATEST_MEMBER,
        SQL_ATTR_CONFIG_KEYWORDS_ARRAY_SIZE, SQL_ATTR_CONFIG_KEYWORDS_MAXLEN}) {
    // Attributes that can be read now but not set at all.
    afterConnect[id] = "HY092";
  }
  afterConnect[SQL_ATTR_CONN_CONTEXT] = "HY010";
  afterConnect[SQL_ATTR_CURRENT_CATALOG] = "HYC00";  // the driver can't change catalogs
  afterConnect[SQL_ATTR_QUERY_VARGOLD] = "HYC00";    // the server refuses the setting
  // The same check with other exceptions. An attribute missing from the map is expected to take
  // back the very value it reads, so a new attribute that refuses this needs an entry.
  expectEachTakesWhatItReads(access, afterConnect);
}

TEST_F(ConnAttributes, AfterTheConnectTheServerDecides) {
  connect();
  // Allocated before the settings below, to show that a change on the connection also reaches
  // statements that already exist.
  const Stmt stmt(dbc);
  // The first and last rows set what the connect has fixed: HY011, and the old value stays. 16
  // isn't an isolation level here, so the serializable level of the row before it still stands.
  expectSteps(dbc, {
                       {SQL_ATTR_LOGIN_TIMEOUT, 30, "HY011", 0},
                       {SQL_ATTR_TXN_ISOLATION, SQL_TXN_SERIALIZABLE, "", SQL_TXN_SERIALIZABLE},
                       {SQL_ATTR_TXN_ISOLATION, 16, "HY024", SQL_TXN_SERIALIZABLE},
                       {SQL_ATTR_MAX_ROWS, 7, "", 7},
                       {SQL_ATTR_CURSOR_HOLD, 0, "", 0},
                       {SQL_ATTR_EARLYCLOSE, 0, "", 0},
                       {SQL_ATTR_FET_BUF_SIZE, 65536, "HY011", 65536},
                   });
  // The statement that was there took the settings that are handed on.
  SQLLEN value = -1;
  SQLGetStmtAttr(stmt, SQL_ATTR_TXN_ISOLATION, &value, 0, nullptr);
  EXPECT_EQ(value, SQL_TXN_SERIALIZABLE);
  SQLGetStmtAttr(stmt, SQL_ATTR_MAX_ROWS, &value, 0, nullptr);
  EXPECT_EQ(value, 7);
  // Allocated after the change, because the hold setting is shown to reach new statements.
  const Stmt later(dbc);
  SQLGetStmtAttr(later, SQL_ATTR_CURSOR_HOLD, &value, 0, nullptr);
  EXPECT_EQ(value, 0) << "the hold default reaches new statements";
}

// What the connection keeps for its statements reads back from it, and reaches the statements
// allocated afterwards.
TEST_F(ConnAttributes, StatementDefaultsReadBackAndReachLaterStatements) {
  connect();
  // Kept in a variable because it is walked twice, on the connection and then on a statement. The
  // second walk sees only the final values, so rows that repeat an attribute must have the same
  // last column, as the two rowset rows do with 5.
  const std::initializer_list<Step> steps = {
      {SQL_ATTR_MAX_ROWS, 9, "", 9},
      {SQL_ATTR_NOSCAN, SQL_NOSCAN_ON, "", SQL_NOSCAN_ON},
      {SQL_ATTR_MAX_LENGTH, 300, "", 300},
      {SQL_ATTR_RETRIEVE_DATA, SQL_RD_OFF, "", SQL_RD_OFF},
      {SQL_ROWSET_SIZE, 5, "", 5},
      {SQL_ROWSET_SIZE, 0, "HY024", 5},
      {SQL_ATTR_SIMULATE_CURSOR, SQL_SC_NON_UNIQUE, "01S02", SQL_SC_UNIQUE},
      {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC, "", SQL_CURSOR_STATIC},
      {SQL_ATTR_CONCURRENCY, SQL_CONCUR_READ_ONLY, "", SQL_CONCUR_READ_ONLY},
      {SQL_ATTR_CURSOR_TYPE, 7, "HY024", SQL_CURSOR_STATIC},
      {SQL_ATTR_CONCURRENCY, 9, "HY024", SQL_CONCUR_READ_ONLY},
      {SQL_ATTR_CURSOR_HOLD, 0, "", 0},
      {SQL_NODESCRIBE, 1, "", 1},
      {SQL_ATTR_NODESCRIBE_INPUT, 1, "", 1},
      {SQL_ATTR_CLOSEOPEN, 2, "", 2},
      {SQL_ATTR_EARLYCLOSE, 2, "", 2},
      {SQL_ATTR_PARAMOPT_ATOMIC, 0, "", 0},
      {SQL_ATTR_STATICMODE, 3, "HY024", 0},
      {SQL_ATTR_QUERY_OPTIMIZATION_LEVEL, 3, "", 3},
      {SQL_ATTR_ENABLE_EXTENDED_PARAMDATA, 1, "", 1},
      {SQL_STMTTXN_ISOLATION, SQL_TXN_SERIALIZABLE, "", SQL_TXN_SERIALIZABLE},
  };
  expectSteps(dbc, steps);
  // Must follow expectSteps: it takes the connection's settings as they stand at its allocation.
  const Stmt later(dbc);
  for (const Step& step : steps) {
    if (step.attribute == SQL_ATTR_SIMULATE_CURSOR) continue;
    SQLLEN value = -1;
    // A length pointer isn't needed, and `value` starts anew at -1 for each attribute, so an
    // untouched buffer doesn't pass for a setting.
    EXPECT_EQ(SQLGetStmtAttr(later, step.attribute, &value, 0, nullptr), SQL_SUCCESS)
        << step.attribute << ": " << later.message();
    EXPECT_EQ(value, step.thenReads) << "the statement's " << step.attribute;
  }
}

TEST_F(ConnAttributes, SwitchesFollowTheirServerAndTheirPartners) {
  // Network statistics can't go from 1 straight to 2; the way leads through 0. A refused node
  // number leaves the default of 65534, and a refused receive timeout leaves 0.
  expectSteps(dbc, {
                       {SQL_ATTR_NETWORK_STATISTICS, 1, "", 1},
                       {SQL_ATTR_NETWORK_STATISTICS, 2, "HY011", 1},
                       {SQL_ATTR_NETWORK_STATISTICS, 0, "", 0},
                       {SQL_ATTR_NETWORK_STATISTICS, 2, "", 2},
                       {SQL_ATTR_CONNECT_NODE, 1000, "HY024", 65534},
                       {SQL_ATTR_CONNECT_NODE, 3, "", 3},
                       {SQL_ATTR_SQLCODEMAP, 1, "", 1},
                       {SQL_ATTR_ENLIST_IN_DTC, 0, "", 0},
                       {SQL_ATTR_RECEIVE_TIMEOUT, 40000, "HY024", 0},
                       {SQL_ATTR_DESCRIBE_OUTPUT_LEVEL, 3, "", 3},
                       {SQL_ATTR_DESCRIBE_INPUT_ON_PREPARE, 2, "", 2},
                   });
  connect();
  // The code map chosen before the connect still reads 1 and can no longer change. No row asks for
  // uncommitted reads, yet the last one reads that level, with the access mode made read-only in
  // the row before it; keep these two rows in this order.
  expectSteps(dbc, {
                       {SQL_ATTR_FORCE_ROLLBACK, 1, "HYC00", 0},
                       {SQL_ATTR_MAPGRAPHIC, 5, "HY024", -1},
                       {SQL_ATTR_SQLCODEMAP, 2, "HY011", 1},
                       {SQL_ATTR_CONNECTTYPE, 2, "HY011", 1},
                       {SQL_ATTR_CONNECT_WITH_XA, 1, "HY011", 0},
                       {SQL_ATTR_ACCESS_MODE, SQL_MODE_READ_ONLY, "", SQL_MODE_READ_ONLY},
                       {SQL_ATTR_TXN_ISOLATION, -1, "HY024", SQL_TXN_READ_UNCOMMITTED},
                   });
}

TEST_F(ConnAttributes, ClientInformationReachesTheServerWithTheNextRequest) {
  connect();
  // The quote is there for the SQL that carries the value: the attribute reads back as given, but
  // in the statement the quote must be doubled.
  ASSERT_EQ(setText(dbc, SQL_ATTR_INFO_APPLNAME, "pay'roll"), SQL_SUCCESS);
  EXPECT_EQ(readText(dbc, SQL_ATTR_INFO_APPLNAME), "pay'roll");
  // Clears the log, so that what is found below can only have gone out with the commit.
  server.forgetRequests();
  ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS) << dbc.message();
  EXPECT_THAT(server.statements(), testing::Contains(testing::HasSubstr("'pay''roll'")));
}

TEST_F(ConnAttributes, AResetBringsBackWhatTheConnectLeft) {
  // Needs an environment of its own, since the reset attribute belongs to ODBC 3.8. The version is
  // set before the connection is allocated from it.
  Env modern;
  ASSERT_EQ(SQLSetEnvAttr(modern, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3_80), 0),
            SQL_SUCCESS);
  Dbc reused(modern);
  ASSERT_EQ(driverConnect(reused, server.connectionString()), SQL_SUCCESS) << reused.message();
  // Two changes after the connect with different ends: the schema goes back to the empty one that
  // the connect left, while the retry setting survives the reset.
  ASSERT_EQ(setText(reused, SQL_ATTR_CURRENT_SCHEMA, "LATER"), SQL_SUCCESS);
  ASSERT_EQ(SQLSetConnectAttr(reused, SQL_ATTR_RETRY_ON_MERGE, SQLPOINTER(5), 0), SQL_SUCCESS);
  ASSERT_EQ(
      SQLSetConnectAttr(reused, SQL_ATTR_RESET_CONNECTION, SQLPOINTER(SQL_RESET_CONNECTION_YES), 0),
      SQL_SUCCESS)
      << reused.message();
  EXPECT_EQ(readText(reused, SQL_ATTR_CURRENT_SCHEMA), "");
  EXPECT_EQ(readInteger(reused, SQL_ATTR_RETRY_ON_MERGE), 5);  // kept in the saved options too
  SQLLEN flag = -1;
  // The reset is an action and not a state, so it can be set but not read.
  EXPECT_EQ(SQLGetConnectAttr(reused, SQL_ATTR_RESET_CONNECTION, &flag, 0, nullptr), SQL_ERROR);
  EXPECT_EQ(reused.sqlstate(), "HY092");
}

TEST_F(ConnAttributes, TextsAreCheckedBeforeTheOldValueGoes) {
  ASSERT_EQ(setText(dbc, SQL_ATTR_CURRENT_SCHEMA, "SALES"), SQL_SUCCESS);
  // SQL_NTS is -3, so -1 is no valid length. The refusal must come before the old schema is given
  // up, which the next read shows.
  EXPECT_EQ(setText(dbc, SQL_ATTR_CURRENT_SCHEMA, "X", -1), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "HY090");
  EXPECT_EQ(readText(dbc, SQL_ATTR_CURRENT_SCHEMA), "SALES");

  // Quotes in a value never reach the SQL around it.
  ASSERT_EQ(setText(dbc, SQL_ATTR_CURRENT_PACKAGE_PATH, "a'b"), SQL_SUCCESS);
  // The path is kept as a quoted list: a'b reads back as 'a''b', with the inner quote doubled and
  // quotes around the whole.
  EXPECT_EQ(readText(dbc, SQL_ATTR_CURRENT_PACKAGE_PATH), "'a''b'");
  // Here a quote isn't doubled but refused, and a plain name is taken afterwards.
  EXPECT_EQ(setText(dbc, SQL_ATTR_TRANSFORM_GROUP, "g' ; drop"), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "HY024");
  ASSERT_EQ(setText(dbc, SQL_ATTR_TRANSFORM_GROUP, "XMLGROUP"), SQL_SUCCESS);
  EXPECT_EQ(readText(dbc, SQL_ATTR_TRANSFORM_GROUP), "XMLGROUP");

  // The longest accepted text has 129 characters; one more is refused for its length, with HY090
  // and not with the HY024 that other texts give.
  EXPECT_EQ(setText(dbc, SQL_ATTR_CURRENT_PACKAGE_SET, std::string(129, 'P')), SQL_SUCCESS);
  EXPECT_EQ(setText(dbc, SQL_ATTR_CURRENT_PACKAGE_SET, std::string(130, 'P')), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "HY090");

  // The refused call leaves the attribute as it was, never set, which reads as null and not as an
  // empty text.
  EXPECT_EQ(setText(dbc, SQL_ATTR_INFO_PROGRAMNAME, "P", -2), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "HY090");
  EXPECT_EQ(readText(dbc, SQL_ATTR_INFO_PROGRAMNAME), "null");
  // The program name is cut and not refused: 25 characters become 20, with the warning 01004.
  EXPECT_EQ(setText(dbc, SQL_ATTR_INFO_PROGRAMNAME, std::string(25, 'n')), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(dbc.sqlstate(), "01004");
  EXPECT_EQ(readText(dbc, SQL_ATTR_INFO_PROGRAMNAME), std::string(20, 'n'));
  // The program id is cut in the same way, from 300 characters to 255.
  EXPECT_EQ(setText(dbc, SQL_ATTR_INFO_PROGRAMID, std::string(300, 'i')), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(readText(dbc, SQL_ATTR_INFO_PROGRAMID).size(), 255u);

  EXPECT_EQ(readText(dbc, SQL_ATTR_SERVER_MSGTXT_SP), "DSNACCMG");
  ASSERT_EQ(setText(dbc, SQL_ATTR_SERVER_MSGTXT_SP, "MYPROC"), SQL_SUCCESS);
  // A null pointer brings the default back, and doesn't leave the attribute without a value.
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_SERVER_MSGTXT_SP, nullptr, 0), SQL_SUCCESS);
  EXPECT_EQ(readText(dbc, SQL_ATTR_SERVER_MSGTXT_SP), "DSNACCMG");
}

// A value that means nothing for its attribute is refused with its record, and the value that
// was there stays: an integer outside the attribute's values, or a text longer than the field
// that the server keeps it in.
TEST_F(ConnAttributes, AValueOutsideTheAttributesMeaningIsRefusedAndTheOldOneStays) {
  // `kept` is set first and must be taken; `refused` must then fail and leave `kept` in place.
  // `readable` is false where the old value isn't read back.
  struct Case {
    SQLINTEGER attribute;
    intptr_t kept;
    intptr_t refused;
    bool readable = true;
  };
  // The limit for connections is tried with 1 << 40, whose lower 32 bits are all zero: a driver
  // that cut the value to an integer before its range check would see 0 and not a number that is
  // too large.
  const Case integers[] = {
      {SQL_ATTR_ROW_ARRAY_SIZE, 5, 0, false},          {SQL_ATTR_ANSI_APP, SQL_AA_FALSE, 2},
      {SQL_ATTR_MAXCONN, 7, intptr_t{1} << 40},        {SQL_ATTR_MAPGRAPHIC, 0, 2},
      {SQL_ATTR_ENLIST_IN_DTC_DOTNET, 0, 0x40, false},  // a bit that no enlistment has
  };
  for (const Case& c : integers) {
    SCOPED_TRACE(testing::Message() << c.attribute << " = " << c.refused);
    ASSERT_EQ(SQLSetConnectAttr(dbc, c.attribute, SQLPOINTER(c.kept), 0), SQL_SUCCESS)
        << dbc.message();
    // Refused with HY024 and not adjusted: a warning such as 01S02 would mean that another value
    // had been put in its place.
    EXPECT_EQ(SQLSetConnectAttr(dbc, c.attribute, SQLPOINTER(c.refused), 0), SQL_ERROR);
    EXPECT_EQ(dbc.sqlstate(), "HY024");
    if (c.readable) {
      EXPECT_EQ(readInteger(dbc, c.attribute), c.kept);
    }
  }

  // `longest` is the greatest number of characters that is still taken. The loop sets exactly that
  // many and then one more.
  struct Text {
    SQLINTEGER attribute;
    size_t longest;
  };
  const Text texts[] = {
      {SQL_ATTR_CURRENT_SCHEMA, 128},  {SQL_ATTR_CLISCHEMA, 128},
      {SQL_ATTR_INFO_USERID, 255},     {SQL_ATTR_INFO_WRKSTNNAME, 255},
      {SQL_ATTR_INFO_APPLNAME, 255},   {SQL_ATTR_INFO_ACCTSTR, 255},
      {SQL_ATTR_INFO_CRRTKN, 255},     {SQL_ATTR_CLIENT_DEBUGINFO, 255},
      {SQL_ATTR_SERVER_MSGTXT_SP, 60}, {SQL_ATTR_USER_REGISTRY_NAME, 255},
      {SQL_ATTR_TRANSFORM_GROUP, 128},
  };
  // The limits must be the same before and after the connect, so the second pass connects first
  // and repeats them all. The texts set in the first pass are then part of what the connect starts
  // from.
  for (const bool connected : {false, true}) {
    if (connected) connect();
    for (const Text& t : texts) {
      SCOPED_TRACE(testing::Message() << t.attribute << (connected ? " connected" : ""));
      const std::string longest(t.longest, 'A');
      ASSERT_EQ(setText(dbc, t.attribute, longest), SQL_SUCCESS) << dbc.message();
      // One character over the limit fails with HY024; the read after it shows that the text
      // wasn't cut to fit, but that the former one stayed.
      EXPECT_EQ(setText(dbc, t.attribute, longest + "B"), SQL_ERROR);
      EXPECT_EQ(dbc.sqlstate(), "HY024");
      EXPECT_EQ(readText(dbc, t.attribute), longest);
    }
  }
  // The connections already open were counted against the limit they met.
  EXPECT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_MAXCONN, SQLPOINTER(9), 0), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "HY011");
  // Still 7, from the first table, through the connect and the refused change.
  EXPECT_EQ(readInteger(dbc, SQL_ATTR_MAXCONN), 7);
}

TEST_F(ConnAttributes, TheConfigurationKeywordsLeavePasswordsOut) {
  // Longer than any other keyword value is expected to be: if the password were counted, the
  // greatest length would be at least 200 and the last check would fail.
  const std::string password(200, 'p');
  connect("PWD=" + password + ";");
  const SQLLEN count = readInteger(dbc, SQL_ATTR_CONFIG_KEYWORDS_ARRAY_SIZE);
  const SQLLEN longest = readInteger(dbc, SQL_ATTR_CONFIG_KEYWORDS_MAXLEN);
  EXPECT_GE(count, 3);
  EXPECT_GT(longest, 10);
  EXPECT_LT(longest, 200);
}

// There is no member routing: the latest member is the server reached, by its numeric address,
// and no member has a name without an affinity list.
TEST_F(ConnAttributes, AnUnreadableConfigurationFileFailsTheKeywordCount) {
  connect();
  // The process id in the name keeps test programs that run side by side from sharing the file.
  const std::string path = testing::TempDir() + "zn8broken" + std::to_string(getpid()) + ".cfg";
  // The unnamed stream closes at the end of this statement, so the content is written out before
  // the driver opens the file. The elements are left unclosed, so it can't be parsed.
  std::ofstream(path) << "<configuration><unclosed>";
  const char* before = std::getenv("ZN8_CLI_CFG_PATH");
  // A copy, because the setenv below may invalidate the pointer that getenv gave.
  const std::string kept = before ? before : "";
  // Set only after the connect, so that the read below, and not the connect, meets the broken
  // file.
  setenv("ZN8_CLI_CFG_PATH", path.c_str(), 1);
  SQLLEN count = -1;
  const SQLRETURN rc =
      SQLGetConnectAttr(dbc, SQL_ATTR_CONFIG_KEYWORDS_ARRAY_SIZE, &count, 0, nullptr);
  // The variable and the file are put back before anything is checked. A variable that wasn't set
  // before is removed, and not left empty.
  before ? setenv("ZN8_CLI_CFG_PATH", kept.c_str(), 1) : unsetenv("ZN8_CLI_CFG_PATH");
  std::remove(path.c_str());
  EXPECT_EQ(rc, SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "58004");
  // A failed read leaves the caller's variable as it was.
  EXPECT_EQ(count, -1);
}

TEST_F(ConnAttributes, TheLatestMemberIsTheServerThatTheConnectReached) {
  // Before the connect there is no member to name, which readText shows as the state 08003.
  EXPECT_EQ(readText(dbc, SQL_ATTR_GET_LATEST_MEMBER), "error 08003");
  connect();
  // An address and a port, read from the scripted server itself, since its port isn't known in
  // advance.
  EXPECT_EQ(readText(dbc, SQL_ATTR_GET_LATEST_MEMBER),
            "127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(readText(dbc, SQL_ATTR_GET_LATEST_MEMBER_NAME), "error HY000");
}

// Without member routing the server lists are only kept, and the affinity rows answer as a
// connection whose routing is not active.
TEST_F(ConnAttributes, ServerListsAreKeptAndAffinityNeedsActiveRouting) {
  // The list switch takes 0 or 1; a 2 is refused and leaves the 1, which the last line of the test
  // still reads after the connect.
  expectSteps(dbc, {
                       {SQL_ATTR_IGNORE_SERVER_LIST, 1, "", 1},
                       {SQL_ATTR_IGNORE_SERVER_LIST, 2, "HY024", 1},
                       {SQL_ATTR_REPORT_SEAMLESSFAILOVER_WARNING, 1, "", 1},
                   });
  // Needs a connection, so the state here is 08003; on the connected handle below, the same call
  // gives HY000.
  EXPECT_EQ(setText(dbc, SQL_ATTR_OVERRIDE_PRIMARY_AFFINITY, "member1"), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "08003");

  connect();
  EXPECT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_IGNORE_SERVER_LIST, SQLPOINTER(0), 0), SQL_ERROR);
  EXPECT_EQ(setText(dbc, SQL_ATTR_OVERRIDE_PRIMARY_AFFINITY, "member1"), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "HY000");
  EXPECT_EQ(dbc.nativeError(), -99999) << dbc.message();
  // A negative length that isn't SQL_NTS gives HY090 and not the routing error above, so the
  // length is looked at first.
  EXPECT_EQ(setText(dbc, SQL_ATTR_OVERRIDE_PRIMARY_AFFINITY, "member1", -20), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "HY090") << dbc.message();
  // No name gives the choice back to the routing, which has nothing to give back.
  EXPECT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_OVERRIDE_PRIMARY_AFFINITY, nullptr, 0), SQL_SUCCESS);
  EXPECT_EQ(readText(dbc, SQL_ATTR_OVERRIDE_PRIMARY_AFFINITY), "error HY000");
  EXPECT_EQ(readInteger(dbc, SQL_ATTR_IGNORE_SERVER_LIST), 1);
}

TEST_F(ConnAttributes, TimeZonesAndRegistryNamesNeedTheirServer) {
  connect();
  // Answered with HYC00 and not HY024: it isn't the value that is refused, but a feature that this
  // server lacks.
  EXPECT_EQ(setText(dbc, SQL_ATTR_CLIENT_TIME_ZONE, "5:30"), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "HYC00");
  // One character over the limit of 255. The short name after it is taken on the same connection.
  EXPECT_EQ(setText(dbc, SQL_ATTR_USER_REGISTRY_NAME, std::string(256, 'r')), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "HY024");
  ASSERT_EQ(setText(dbc, SQL_ATTR_USER_REGISTRY_NAME, "LDAP1"), SQL_SUCCESS);
  EXPECT_EQ(readText(dbc, SQL_ATTR_USER_REGISTRY_NAME), "LDAP1");
}

TEST_F(ConnAttributes, TheArmCorrelatorIsBytesOfAGivenLength) {
  // The bytes are data and may include zeros, so no terminator can end them: SQL_NTS is refused
  // and the caller must give the count.
  const std::string bytes(20, '\x07');
  EXPECT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_ARM_CORRELATOR, sqlText(bytes), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "22002");
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_ARM_CORRELATOR, sqlText(bytes), 20), SQL_SUCCESS);
  char small[10];
  SQLINTEGER length = 0;
  // Twenty bytes don't fit in ten. A text would be cut with a warning here, but a correlator is
  // handed out whole or not at all.
  EXPECT_EQ(SQLGetConnectAttr(dbc, SQL_ATTR_ARM_CORRELATOR, small, sizeof small, &length),
            SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "22002");
  char whole[30];
  ASSERT_EQ(SQLGetConnectAttr(dbc, SQL_ATTR_ARM_CORRELATOR, whole, sizeof whole, &length),
            SQL_SUCCESS);
  // Compared by the reported length, since nothing terminates the bytes in the buffer.
  EXPECT_EQ(std::string(whole, size_t(length)), bytes);
}

// ODBC's integer attributes ignore the buffer length: the buffer is as wide as the type.
TEST_F(ConnAttributes, AnIntegerIsWrittenInTheWidthOfItsType) {
  connect();
  // The expected width of one attribute through both read functions. They differ for some of the
  // statement attributes: the query timeout fills 8 bytes through SQLGetConnectAttr but 4 through
  // SQLGetConnectOption.
  struct Case {
    SQLINTEGER attribute;
    SQLINTEGER bytes;        // through SQLGetConnectAttr
    SQLINTEGER optionBytes;  // through ODBC 2's SQLGetConnectOption
  };
  const Case cases[] = {
      {SQL_ATTR_AUTOCOMMIT, 4, 4},    {SQL_ATTR_TXN_ISOLATION, 4, 4},
      {SQL_ATTR_LOGIN_TIMEOUT, 4, 4}, {SQL_ATTR_ACCESS_MODE, 4, 4},
      {SQL_ATTR_CURSOR_HOLD, 4, 4},   {SQL_ATTR_DEFERRED_PREPARE, 4, 4},
      {SQL_ATTR_MAX_ROWS, 8, 8},      {SQL_ATTR_MAX_LENGTH, 8, 8},
      {SQL_ROWSET_SIZE, 8, 8},        {SQL_ATTR_KEYSET_SIZE, 8, 8},
      {SQL_ATTR_QUIET_MODE, 8, 8},    {SQL_ATTR_QUERY_TIMEOUT, 8, 4},
      {SQL_ATTR_ASYNC_ENABLE, 8, 4},  {SQL_ATTR_CURSOR_TYPE, 8, 4},
      {SQL_ATTR_RETRIEVE_DATA, 8, 4}, {SQL_ATTR_CALL_RETVAL_AS_PARM, 8, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attribute);
    for (const bool option : {false, true}) {
      if (option && c.attribute == SQL_ATTR_CALL_RETVAL_AS_PARM) continue;  // a pointer option
      // Wider than the widest value, so bytes written past either width stay inside the buffer and
      // are seen.
      unsigned char buffer[16];
      std::memset(buffer, 0xA5, sizeof buffer);
      SQLINTEGER length = 0;
      // The old function has no length argument, so the number of bytes written must be found from
      // the buffer itself.
      const SQLRETURN rc = option ? SQLGetConnectOption(dbc, SQLUSMALLINT(c.attribute), buffer)
                                  : SQLGetConnectAttr(dbc, c.attribute, buffer, 0, &length);
      ASSERT_TRUE(SQL_SUCCEEDED(rc)) << dbc.message();
      // Looks from the end for the last byte that lost its fill. If bytes 0 to 3 were written, the
      // search stops at index 3, and from there to the reversed end is 4. Zero bytes in the upper
      // half of a value count as written, because they differ from the fill.
      const auto end = std::ranges::find_if(std::views::reverse(buffer),
                                            [](unsigned char byte) { return byte != 0xA5; });
      const auto written = std::distance(end, std::rend(buffer));
      EXPECT_EQ(written, option ? c.optionBytes : c.bytes) << (option ? "option" : "attribute");
      if (!option) {
        EXPECT_EQ(length, c.bytes);
      }
    }
  }
  EXPECT_EQ(readInteger(dbc, SQL_ATTR_AUTOCOMMIT), SQL_AUTOCOMMIT_ON);
  EXPECT_EQ(readInteger(dbc, SQL_ATTR_DESCRIBE_CALL), -1) << "a negative value keeps its sign";

  // Without a buffer only the length is reported.
  ASSERT_EQ(setText(dbc, SQL_ATTR_CURRENT_SCHEMA, "A_LONG_SCHEMA_NAME"), SQL_SUCCESS);
  SQLINTEGER length = 0;
  // The capacity of 4 has no effect without a buffer: no cut and no warning, just the full 18
  // characters as the length.
  EXPECT_EQ(SQLGetConnectAttr(dbc, SQL_ATTR_CURRENT_SCHEMA, nullptr, 4, &length), SQL_SUCCESS);
  EXPECT_EQ(length, 18);
}

TEST_F(ConnAttributes, TheOptionFormsRefusePointersUnlessTheKeywordAllowsThem) {
  // The old function passes its value as an integer, so a pointer has to travel inside one. For
  // the schema that is refused; the package path below is taken without any keyword.
  EXPECT_EQ(SQLSetConnectOption(dbc, SQL_ATTR_CURRENT_SCHEMA, SQLULEN(sqlText("S"))), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "HY092");
  EXPECT_EQ(SQLSetConnectOption(dbc, SQL_ATTR_CURRENT_PACKAGE_PATH, SQLULEN(sqlText("P"))),
            SQL_SUCCESS);
  char text[SQL_MAX_OPTION_STRING_LENGTH];
  EXPECT_EQ(SQLGetConnectOption(dbc, SQL_ATTR_CURRENT_PACKAGE_PATH, text), SQL_ERROR);
  // A read that needs a connection, which `dbc` doesn't have in this test, hence 08003.
  EXPECT_EQ(SQLGetConnectOption(dbc, SQL_ATTR_TXN_ISOLATION, text), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "08003");

  // A second connection, because the keyword is given in the connection string and holds only for
  // the connection made with it.
  const Dbc allowing(env);
  ASSERT_EQ(driverConnect(allowing, server.connectionString() + "SQLOPTIONPTRERROR=0;"),
            SQL_SUCCESS);
  EXPECT_EQ(SQLSetConnectOption(allowing, SQL_ATTR_CURRENT_SCHEMA, SQLULEN(sqlText("S2"))),
            SQL_SUCCESS);
  // The old read has no size argument either: the buffer must have SQL_MAX_OPTION_STRING_LENGTH
  // characters, as `text` does.
  EXPECT_EQ(SQLGetConnectOption(allowing, SQL_ATTR_CURRENT_SCHEMA, text), SQL_SUCCESS);
  EXPECT_STREQ(text, "S2");
  SQLINTEGER dead = -1;
  EXPECT_EQ(SQLGetConnectOption(allowing, SQL_ATTR_CONNECTION_DEAD, &dead), SQL_SUCCESS);
  EXPECT_EQ(dead, SQL_CD_FALSE);
}

// Patch2 item 64 hides the current catalog: reading it is refused, and setting it stays refused.
TEST_F(ConnAttributes, ThePatchThatHidesTheCurrentCatalogRefusesToReadIt) {
  connect();
  // First the usual case: without the patch the read works. Searching from position 0 only makes
  // rfind a test of how the string begins, and readText begins a failure with "error".
  const std::string catalog = readText(dbc, SQL_ATTR_CURRENT_CATALOG);
  EXPECT_EQ(catalog.rfind("error", 0), std::string::npos) << catalog;

  // A fresh connection, as the patch is chosen in the connection string; the first one stays open
  // beside it.
  const Dbc hiding(env);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(hiding, server.connectionString() + "Patch2=64;")))
      << hiding.message();
  EXPECT_EQ(readText(hiding, SQL_ATTR_CURRENT_CATALOG), "error HYC00");
  EXPECT_EQ(setText(hiding, SQL_ATTR_CURRENT_CATALOG, "OTHER"), SQL_ERROR);
}

TEST_F(ConnAttributes, TheWideFormsCountBytes) {
  std::u16string schema = u"abcdefgh";
  // Ten bytes are five UTF-16 units, so only "abcde" of the eight letters is taken; a count in
  // characters would have taken them all.
  ASSERT_EQ(SQLSetConnectAttrW(dbc, SQL_ATTR_CURRENT_SCHEMA, schema.data(), 10), SQL_SUCCESS);
  EXPECT_EQ(SQLSetConnectAttrW(dbc, SQL_ATTR_CURRENT_SCHEMA, schema.data(), -1), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "HY090");
  std::u16string out(16, u'#');
  SQLINTEGER length = 0;
  // The capacity is in bytes too: 32 for the 16 units of `out`. The length comes back as 10,
  // without the terminator.
  ASSERT_EQ(SQLGetConnectAttrW(dbc, SQL_ATTR_CURRENT_SCHEMA, out.data(), 32, &length), SQL_SUCCESS);
  EXPECT_EQ(length, 10);
  EXPECT_EQ(out.substr(0, 5), u"abcde");
  // Six bytes hold two characters and a terminator, too few for five letters, so the text is cut
  // with 01004.
  EXPECT_EQ(SQLGetConnectAttrW(dbc, SQL_ATTR_CURRENT_SCHEMA, out.data(), 6, &length),
            SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(dbc.sqlstate(), "01004");
}

TEST_F(ConnAttributes, ALostConnectionAnswersOnlyThePing) {
  connect("AUTOCOMMIT=0;");  // the change below leaves a unit of work for the commit to end
  Stmt stmt(dbc);
  ASSERT_EQ(SQLExecDirect(stmt, sqlText("DELETE FROM t"), SQL_NTS), SQL_SUCCESS) << stmt.message();
  // The driver learns of the loss only at its next request, which is the commit below. Without the
  // open unit of work that commit would have nothing to send.
  server.dropConnections();
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_ERROR);
  SQLLEN value = -1;
  // An attribute that the driver could answer by itself is refused as well once the connection is
  // known to be lost.
  EXPECT_EQ(SQLGetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, &value, 0, nullptr), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "40003");
  EXPECT_EQ(SQLGetConnectAttr(dbc, SQL_ATTR_PING_DB, &value, 0, nullptr), SQL_SUCCESS);
  // The attribute may fill only the lower four bytes of `value`, whose upper half would then keep
  // the ones of the initial -1; the mask compares the lower half alone.
  EXPECT_EQ(value & 0xFFFFFFFF, 0);
  // Still answers, because telling an application that its connection is gone is the very use of
  // this attribute.
  EXPECT_EQ(SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &value, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(value & 0xFFFFFFFF, SQL_CD_TRUE);
  EXPECT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_MAX_ROWS, SQLPOINTER(1), 0), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "40003");
}

// The ping's settings are integers given by value, as ODBC passes every integer attribute: a
// pointer is a number out of their range. No round trip at all is a ping that sends nothing.
TEST_F(ConnAttributes, ThePingSettingsAreIntegersByValue) {
  connect();
  SQLINTEGER pointed = 5;
  // On a 64-bit system a stack address is far above 32767, so a pointer passed by mistake falls
  // out of the range and isn't taken for a count.
  const auto pointer = reinterpret_cast<intptr_t>(&pointed);
  // clang-format off
  expectSteps(dbc, {
      // attribute                        value    state    reads back
      {SQL_ATTR_PING_NTIMES,              5,       "",      5},
      {SQL_ATTR_PING_NTIMES,              32767,   "",      32767},
      {SQL_ATTR_PING_NTIMES,              32768,   "HY024", 32767},
      {SQL_ATTR_PING_NTIMES,              -1,      "HY024", 32767},
      {SQL_ATTR_PING_NTIMES,              pointer, "HY024", 32767},
      {SQL_ATTR_PING_REQUEST_PACKET_SIZE, 4096,    "",      4096},
      {SQL_ATTR_PING_REQUEST_PACKET_SIZE, 0,       "HY024", 4096},
      {SQL_ATTR_PING_REQUEST_PACKET_SIZE, pointer, "HY024", 4096},
      {SQL_ATTR_PING_NTIMES,              0,       "",      0},
  });
  // clang-format on
  server.forgetRequests();
  // The last row above set the count to 0, so the ping reports a time of 0 and the server's log
  // stays empty.
  EXPECT_EQ(readInteger(dbc, SQL_ATTR_PING_DB), 0) << dbc.message();
  EXPECT_TRUE(server.commands().empty());

  // The opposite case: with a count of 2 the same read reaches the server.
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_PING_NTIMES, SQLPOINTER(2), 0), SQL_SUCCESS);
  EXPECT_GE(readInteger(dbc, SQL_ATTR_PING_DB), 0) << dbc.message();
  EXPECT_FALSE(server.commands().empty());
}

// Seen from outside: with autocommit off the application's rollback is a rollback, and with it on
// the end of the environment's unit of work is a commit. An open cursor keeps the unit of work
// open under either.
TEST_F(ConnAttributes, AutocommitDecidesHowAUnitOfWorkEnds) {
  // The server answers the query with one row, so the statement below has a result whose cursor
  // stays open.
  server.on("FROM staff", {.query = {.columns = {{"ID", WireType::Integer}}, .rows = {{7}}}});
  connect();
  // Opens a cursor to begin a unit of work, ends it through the environment and returns the last
  // command that the server got. Without any command the result is a default code point, which
  // equals neither a commit nor a rollback.
  const auto endsWith = [&](SQLSMALLINT type) {
    Stmt open(dbc);
    EXPECT_EQ(SQLExecDirect(open, sqlText("SELECT id FROM staff"), SQL_NTS), SQL_SUCCESS)
        << open.message();
    // Drops the query's own commands from the log, so that the last one belongs to SQLEndTran.
    server.forgetRequests();
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_ENV, env, type), SQL_SUCCESS) << env.message();
    const auto commands = server.commands();
    return commands.empty() ? drda::CodePoint{} : commands.back();
  };
  // A rollback is asked for, but autocommit is on, so a commit goes out.
  EXPECT_EQ(endsWith(SQL_ROLLBACK), drda::RDBCMM);
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_OFF), 0),
            SQL_SUCCESS);
  EXPECT_EQ(endsWith(SQL_ROLLBACK), drda::RDBRLLBCK);
  EXPECT_EQ(endsWith(SQL_COMMIT), drda::RDBCMM);
}

// Seen from outside, on the real server: what is rolled back under autocommit off is gone, what
// is committed stays, and switching autocommit on commits what is open.
// Detection, once on, outlives the disconnect: the next connect refuses an isolation level that
// keeps read locks, as the attribute itself does.
TEST_F(ConnAttributes, ReadOnlyDetectionIsCheckedAgainstTheIsolationOfTheNextConnect) {
  // Changes what the server says it is, and so must come before the connect that reads it.
  server.claimToBe(ServerIdentity::host());
  connect();
  const auto detect = [&](intptr_t on) {
    return SQLSetConnectAttr(dbc, SQL_ATTR_DETECT_READ_ONLY_TXN, SQLPOINTER(on), 0);
  };
  ASSERT_EQ(detect(1), SQL_SUCCESS) << dbc.message();
  ASSERT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);
  // Turning it off takes a connection as well, so the switch stays on and goes into the next
  // connect.
  EXPECT_EQ(detect(0), SQL_ERROR);  // only while connected
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION, SQLPOINTER(SQL_TXN_SERIALIZABLE), 0),
            SQL_SUCCESS);
  // Calls driverConnect directly: the fixture's connect() asserts success, and this one must fail
  // because detection is on and the level is serializable.
  EXPECT_EQ(driverConnect(dbc, server.connectionString()), SQL_ERROR);
  EXPECT_EQ(dbc.nativeError(), -30072) << dbc.message();
  EXPECT_EQ(SQLDisconnect(dbc), SQL_ERROR);  // the failed connect left nothing open

  // Only the isolation level changes, and the connect then works. Detection, read just below, is
  // still 1, so it outlived the disconnect and the failed connect too.
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION, SQLPOINTER(SQL_TXN_READ_COMMITTED), 0),
            SQL_SUCCESS);
  connect();
  SQLULEN on = 0;
  EXPECT_EQ(SQLGetConnectAttr(dbc, SQL_ATTR_DETECT_READ_ONLY_TXN, &on, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(on, 1u);
  // With detection off, the serializable level that stopped the connect before is no obstacle, as
  // the last connect shows.
  ASSERT_EQ(detect(0), SQL_SUCCESS) << dbc.message();
  ASSERT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION, SQLPOINTER(SQL_TXN_SERIALIZABLE), 0),
            SQL_SUCCESS);
  connect();
}

TEST(ConnAttributesOnDerby, AutocommitOffLeavesTheUnitOfWorkToTheApplication) {
  Env env;
  Dbc dbc(env);
  ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
  const Stmt stmt(dbc);
  const auto run = [&](const std::string& sql) {
    return SQLExecDirect(stmt, sqlText(sql), SQL_NTS);
  };
  // Removes what an earlier run may have left. The result is ignored, as normally there is no such
  // table.
  run("DROP TABLE connattr_t");
  // Created while autocommit is still on, so the rollback below undoes the row but not the table.
  ASSERT_TRUE(SQL_SUCCEEDED(run("CREATE TABLE connattr_t (n INT)"))) << stmt.message();
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_OFF), 0),
            SQL_SUCCESS);
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION, SQLPOINTER(SQL_TXN_SERIALIZABLE), 0),
            SQL_SUCCESS)
      << dbc.message();
  // Counts the driver's sends since the last look, so each call also starts a new count.
  const auto sends = [&] { return sendsSinceLastLook(dbc); };
  ASSERT_TRUE(SQL_SUCCEEDED(run("INSERT INTO connattr_t VALUES (1)"))) << stmt.message();
  // Discards the sends of the INSERT; the next look then counts the rollback alone.
  sends();
  ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK), SQL_SUCCESS) << dbc.message();
  EXPECT_EQ(sends(), 1);
  // With nothing done since, there is nothing for the server to end.
  for (const SQLSMALLINT type : {SQL_ROLLBACK, SQL_COMMIT}) {
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, type), SQL_SUCCESS) << dbc.message();
  }
  // Neither call finds an open unit of work, and so nothing goes to the server.
  EXPECT_EQ(sends(), 0);
  ASSERT_TRUE(SQL_SUCCEEDED(run("INSERT INTO connattr_t VALUES (2)"))) << stmt.message();
  sends();
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_ON), 0),
            SQL_SUCCESS)
      << dbc.message();
  // Switching autocommit on sends one request, the commit of the second row.
  EXPECT_EQ(sends(), 1);

  // A separate connection sees only what was committed: the row 1 was rolled back and the row 2
  // stayed, so the sum is 2 with a count of 1.
  Dbc other(env);
  ASSERT_EQ(driverConnect(other, Derby::shared().connectionString()), SQL_SUCCESS);
  const Stmt count(other);
  ASSERT_TRUE(SQL_SUCCEEDED(
      SQLExecDirect(count, sqlText("SELECT SUM(n), COUNT(*) FROM connattr_t"), SQL_NTS)))
      << count.message();
  SQLINTEGER sum = 0, rows = 0;
  ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(count))) << count.message();
  SQLGetData(count, 1, SQL_C_LONG, &sum, 0, nullptr);
  SQLGetData(count, 2, SQL_C_LONG, &rows, 0, nullptr);
  EXPECT_EQ(std::pair(sum, rows), std::pair(2, 1));
  // Closed before the DROP on the other connection, which needs the table to itself.
  SQLCloseCursor(count);
  EXPECT_TRUE(SQL_SUCCEEDED(run("DROP TABLE connattr_t"))) << stmt.message();
}

// Another connection's uncommitted row is seen only by a reader that asked for dirty reads; a
// reader at the default level would wait for the writer's lock.
TEST(ConnAttributesOnDerby, TheIsolationLevelReachesTheServer) {
  // Two connections to the same database: `writer` leaves a row uncommitted, and `reader` looks at
  // the table meanwhile.
  Env env;
  Dbc writer(env), reader(env);
  ASSERT_EQ(driverConnect(writer, Derby::shared().connectionString()), SQL_SUCCESS);
  ASSERT_EQ(driverConnect(reader, Derby::shared().connectionString()), SQL_SUCCESS);
  const Stmt writes(writer);
  const auto run = [&](const std::string& sql) {
    return SQLExecDirect(writes, sqlText(sql), SQL_NTS);
  };
  run("DROP TABLE connattr_u");
  ASSERT_TRUE(SQL_SUCCEEDED(run("CREATE TABLE connattr_u (n INT)"))) << writes.message();
  // Set after the table was created, so the table is committed and only the INSERT stays open.
  ASSERT_EQ(SQLSetConnectAttr(writer, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_OFF), 0),
            SQL_SUCCESS);
  ASSERT_TRUE(SQL_SUCCEEDED(run("INSERT INTO connattr_u VALUES (7)"))) << writes.message();

  // Has to be in force before the query runs, or the SELECT would wait for the writer's lock.
  ASSERT_EQ(
      SQLSetConnectAttr(reader, SQL_ATTR_TXN_ISOLATION, SQLPOINTER(SQL_TXN_READ_UNCOMMITTED), 0),
      SQL_SUCCESS);
  EXPECT_EQ(readInteger(reader, SQL_ATTR_TXN_ISOLATION), SQL_TXN_READ_UNCOMMITTED);
  const Stmt reads(reader);
  ASSERT_TRUE(
      SQL_SUCCEEDED(SQLExecDirect(reads, sqlText("SELECT COUNT(*) FROM connattr_u"), SQL_NTS)))
      << reads.message();
  SQLINTEGER rows = -1;
  ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(reads))) << reads.message();
  SQLGetData(reads, 1, SQL_C_LONG, &rows, 0, nullptr);
  // The uncommitted row is counted, which proves that the level reached the server and wasn't just
  // stored in the driver.
  EXPECT_EQ(rows, 1);
  SQLCloseCursor(reads);

  // While a statement is prepared, the cursor settings can't change under it.
  ASSERT_EQ(SQLSetStmtAttr(reads, SQL_ATTR_DEFERRED_PREPARE, SQLPOINTER(0), 0), SQL_SUCCESS);
  // Deferred prepare was switched off above, so this call prepares the statement at once and
  // doesn't leave it for the execute.
  ASSERT_EQ(SQLPrepare(reads, sqlText("VALUES 1"), SQL_NTS), SQL_SUCCESS) << reads.message();
  EXPECT_EQ(SQLSetConnectAttr(reader, SQL_ATTR_CURSOR_HOLD, SQLPOINTER(0), 0), SQL_ERROR);
  EXPECT_EQ(reader.sqlstate(), "HY011");

  // Ends the writer's lock on the table by undoing its row, so that the DROP can go ahead.
  ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, writer, SQL_ROLLBACK), SQL_SUCCESS);
  run("DROP TABLE connattr_u");
  // The writer still has autocommit off, so without this commit the DROP would not last.
  SQLEndTran(SQL_HANDLE_DBC, writer, SQL_COMMIT);
}

// The ping is a round trip of its own: it leaves the unit of work open and a cursor where it was,
// in the middle of its rows.
TEST(ConnAttributesOnDerby, ThePingTimesTheServerAndChangesNothing) {
  Env env;
  Dbc dbc(env);
  ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
  const Stmt stmt(dbc);
  const auto run = [&](const std::string& sql) {
    return SQLExecDirect(stmt, sqlText(sql), SQL_NTS);
  };
  run("DROP TABLE connattr_p");
  ASSERT_TRUE(SQL_SUCCEEDED(run("CREATE TABLE connattr_p (n INT)"))) << stmt.message();
  // With autocommit off the rows below stay uncommitted, so a ping that ended the unit of work
  // would show at the end.
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_OFF), 0),
            SQL_SUCCESS);
  ASSERT_TRUE(SQL_SUCCEEDED(run("INSERT INTO connattr_p VALUES (1), (2), (3)"))) << stmt.message();

  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_PING_NTIMES, SQLPOINTER(5), 0), SQL_SUCCESS);
  EXPECT_GE(readInteger(dbc, SQL_ATTR_PING_DB), 0) << dbc.message();

  const Stmt query(dbc);
  // One row for each fetch, so that the ping falls between the first row and the second.
  ASSERT_EQ(SQLSetStmtAttr(query, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(1), 0), SQL_SUCCESS);
  ASSERT_TRUE(
      SQL_SUCCEEDED(SQLExecDirect(query, sqlText("SELECT n FROM connattr_p ORDER BY n"), SQL_NTS)))
      << query.message();
  SQLINTEGER n = 0, sum = 0;
  SQLBindCol(query, 1, SQL_C_LONG, &n, 0, nullptr);
  ASSERT_EQ(SQLFetch(query), SQL_SUCCESS);
  sum += n;
  // The cursor is open here with two rows to come. If the ping moved or closed it, the sum of 1 +
  // 2 + 3 below would fall short.
  EXPECT_GE(readInteger(dbc, SQL_ATTR_PING_DB), 0) << dbc.message();
  while (SQLFetch(query) == SQL_SUCCESS) sum += n;
  EXPECT_EQ(sum, 6);
  SQLCloseCursor(query);

  // Must still be able to undo the INSERT: the count of 0 after it shows that no ping committed
  // the rows.
  ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK), SQL_SUCCESS) << dbc.message();
  ASSERT_TRUE(SQL_SUCCEEDED(run("SELECT COUNT(*) FROM connattr_p"))) << stmt.message();
  SQLINTEGER rows = -1;
  ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(stmt)));
  SQLGetData(stmt, 1, SQL_C_LONG, &rows, 0, nullptr);
  EXPECT_EQ(rows, 0) << "the ping committed the unit of work";
  SQLCloseCursor(stmt);
  run("DROP TABLE connattr_p");
  // Makes the DROP last, since autocommit is still off.
  SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
}

// A scripted Velmoran server whose database keeps a log or keeps none, as the connect's warnings
// say.
struct VelmoranDatabase {
  // Shapes the server's answer to the connect, so it must be settled in the constructor, before
  // connect() is called. With `logged` the reply carries two warning flags; without it the connect
  // is answered plainly.
  explicit VelmoranDatabase(bool logged) {
    if (logged) server.failNext(drda::CodePoint::ACCRDB, {.warningFlags = "WW"});
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
  }
  // Separate from the constructor, so that a test can assert the result and show the diagnostics.
  // A connect that succeeds with warnings counts as a success.
  bool connect() { return SQL_SUCCEEDED(driverConnect(dbc, server.connectionString())); }

  ScriptedServer server{ServerIdentity::velmoran()};
  Env env;
  Dbc dbc{env};
};

// An unlogged database has no units of work: autocommit reads off, and setting it off is no change;
// asking for it on is answered with the value that stands, and says so. A logged one takes both.
TEST(UnloggedDatabase, AutocommitStaysOffAndSaysSoWhenAskedOn) {
  // A value to set, the return code and state that it should give, and the value that stands
  // afterwards.
  struct Step {
    SQLULEN value;
    SQLRETURN rc;
    std::string sqlstate;
    SQLUINTEGER readBack;
  };
  // An unlogged database answers 1 and 2 alike, with a warning and autocommit still off, but
  // refuses 3, so the range check still comes before the adjustment.
  const struct {
    bool logged;
    std::vector<Step> steps;
  } cases[] = {
      {false,
       {{SQL_AUTOCOMMIT_OFF, SQL_SUCCESS, "", SQL_AUTOCOMMIT_OFF},
        {SQL_AUTOCOMMIT_ON, SQL_SUCCESS_WITH_INFO, "01S02", SQL_AUTOCOMMIT_OFF},
        {2, SQL_SUCCESS_WITH_INFO, "01S02", SQL_AUTOCOMMIT_OFF},
        {3, SQL_ERROR, "HY024", SQL_AUTOCOMMIT_OFF}}},
      {true,
       {{SQL_AUTOCOMMIT_OFF, SQL_SUCCESS, "", SQL_AUTOCOMMIT_OFF},
        {SQL_AUTOCOMMIT_ON, SQL_SUCCESS, "", SQL_AUTOCOMMIT_ON}}},
  };
  for (const auto& [logged, steps] : cases) {
    SCOPED_TRACE(logged ? "logged" : "unlogged");
    VelmoranDatabase database(logged);
    Dbc& dbc = database.dbc;
    ASSERT_TRUE(database.connect()) << dbc.message();
    const auto autocommit = [&] {
      // Neither on nor off, so a read that wrote nothing would fail the comparison.
      SQLUINTEGER value = 99;
      EXPECT_EQ(SQLGetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, &value, 0, nullptr), SQL_SUCCESS);
      return value;
    };
    // The starting value already depends on the log: on with one, off without.
    EXPECT_EQ(autocommit(), logged ? SQLUINTEGER(SQL_AUTOCOMMIT_ON) : SQL_AUTOCOMMIT_OFF);
    for (const Step& step : steps) {
      SCOPED_TRACE(testing::Message() << "set " << step.value);
      EXPECT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(step.value), 0), step.rc);
      // Runs before autocommit() below, whose own call would replace the record. After a plain
      // success the state isn't looked at.
      EXPECT_EQ(step.rc == SQL_SUCCESS ? "" : dbc.sqlstate(), step.sqlstate);
      EXPECT_EQ(autocommit(), step.readBack);
    }
  }
}

// Nor does it claim transactions, where a logged one claims them all.
TEST(UnloggedDatabase, ClaimsNoTransactions) {
  for (const bool logged : {false, true}) {
    SCOPED_TRACE(logged ? "logged" : "unlogged");
    VelmoranDatabase database(logged);
    Dbc& dbc = database.dbc;
    ASSERT_TRUE(database.connect()) << dbc.message();
    SQLUSMALLINT capable = 99;
    // The answer is 16 bits wide, so `capable` must have that type; the level below takes 32.
    ASSERT_EQ(SQLGetInfo(dbc, SQL_TXN_CAPABLE, &capable, sizeof capable, nullptr), SQL_SUCCESS);
    EXPECT_EQ(capable, logged ? SQL_TC_ALL : SQL_TC_NONE);
    SQLUINTEGER level = 99;
    ASSERT_EQ(SQLGetInfo(dbc, SQL_DEFAULT_TXN_ISOLATION, &level, sizeof level, nullptr),
              SQL_SUCCESS);
    // No transactions also means no default level, given as 0.
    EXPECT_EQ(level, logged ? SQLUINTEGER(SQL_TXN_READ_COMMITTED) : 0U);
  }
}

// The levels that SQL_TXN_ISOLATION_OPTION claims are each taken as asked and read back; every
// other one is answered with the level that the database gives instead, and says so. An unlogged
// database claims only the level it has: every change stands at once, and a read sees it.
TEST(UnloggedDatabase, ClaimsTheIsolationLevelsItTakes) {
  // The four standard levels, with the values 1, 2, 4 and 8, and three further bits, so that both
  // kinds of database are also asked for something outside the standard.
  const SQLUINTEGER levels[] = {SQL_TXN_READ_UNCOMMITTED,
                                SQL_TXN_READ_COMMITTED,
                                SQL_TXN_REPEATABLE_READ,
                                SQL_TXN_SERIALIZABLE,
                                0x20,
                                0x40,
                                0x80};
  // The claim is a mask of levels. 0xCF has the bits 1, 2, 4, 8, 0x40 and 0x80, so a logged
  // database leaves out only 0x20, which is answered with READ_COMMITTED; an unlogged one claims
  // bit 1 alone and answers the other six with it.
  const struct {
    bool logged;
    SQLUINTEGER claimed, instead;
  } cases[] = {
      {false, SQL_TXN_READ_UNCOMMITTED, SQL_TXN_READ_UNCOMMITTED},
      {true, 0xCF, SQL_TXN_READ_COMMITTED},
  };
  for (const auto& [logged, claimed, instead] : cases) {
    SCOPED_TRACE(logged ? "logged" : "unlogged");
    VelmoranDatabase database(logged);
    Dbc& dbc = database.dbc;
    ASSERT_TRUE(database.connect()) << dbc.message();
    SQLUINTEGER options = 0;
    ASSERT_EQ(SQLGetInfo(dbc, SQL_TXN_ISOLATION_OPTION, &options, sizeof options, nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(options, claimed);
    for (const SQLUINTEGER level : levels) {
      SCOPED_TRACE(testing::Message() << "level " << level);
      // Tests the bit in what the driver reported, so each level is held to the driver's own
      // claim; the claim itself was compared with the table just above.
      const bool isClaimed = (options & level) != 0;
      const SQLRETURN rc =
          SQLSetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION, SQLPOINTER(SQLULEN(level)), 0);
      EXPECT_EQ(rc, isClaimed ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO);
      // For a claimed level both sides are empty and the check passes by itself; only an adjusted
      // level has a record to look at.
      EXPECT_EQ(isClaimed ? "" : dbc.sqlstate(), isClaimed ? "" : "01S02");
      SQLUINTEGER readBack = 0;
      SQLGetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION, &readBack, 0, nullptr);
      // Shows that the warning was true: the level that now stands is the substitute, and not the
      // one asked for.
      EXPECT_EQ(readBack, isClaimed ? level : instead);
    }
  }
}

}  // namespace
}  // namespace zn8::test
