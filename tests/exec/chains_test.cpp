// Chains of executions on the real server: single-row executes between SQL_ATTR_CHAINING_BEGIN
// and SQL_ATTR_CHAINING_END travel together, queued or buffered column by column.
#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/derby.h"
#include "support/odbc.h"
#include "support/tables.h"

namespace zn8::test {
namespace {

SQLRETURN setChaining(SQLHSTMT stmt, SQLINTEGER attribute, intptr_t value = 1) {
  return SQLSetStmtAttr(stmt, attribute, reinterpret_cast<SQLPOINTER>(value), 0);
}

int64_t rowNumberOf(SQLHSTMT stmt, SQLSMALLINT record) {
  SQLLEN row = 0;
  EXPECT_TRUE(SQL_SUCCEEDED(
      SQLGetDiagField(SQL_HANDLE_STMT, stmt, record, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr)));
  return row;
}

// A connection of its own, with the keywords of the case, and a table that no other test uses.
class Chains : public ::testing::Test {
 protected:
  void connect(const std::string& keywords) {
    insert.reset();
    dbc = std::make_unique<Dbc>(env);
    ASSERT_EQ(driverConnect(*dbc, Derby::shared().connectionString() + keywords), SQL_SUCCESS)
        << dbc->message();
    table = ownName("C");
    Stmt create(*dbc);
    ASSERT_EQ(SQLExecDirect(
                  create,
                  sqlText("CREATE TABLE " + table + " (id INTEGER PRIMARY KEY, name VARCHAR(20))"),
                  SQL_NTS),
              SQL_SUCCESS)
        << create.message();
    insert = std::make_unique<Stmt>(*dbc);
    ASSERT_EQ(SQLPrepare(*insert, sqlText("INSERT INTO " + table + " VALUES (?, ?)"), SQL_NTS),
              SQL_SUCCESS)
        << insert->message();
    ASSERT_EQ(SQLBindParameter(*insert, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 10, 0, &id, 0,
                               nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(*insert, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, name,
                               sizeof name, &nameLength),
              SQL_SUCCESS);
  }

  // What an execution that did not simply succeed said, as soon as it said it.
  struct Outcome {
    SQLRETURN rc;
    std::vector<std::pair<std::string, int64_t>> records;  // SQLSTATE and row number
    bool operator==(const Outcome&) const = default;
  };

  // Executes the insert once for each key, with a name made of the key; gives the outcomes that
  // were not SQL_SUCCESS.
  std::vector<Outcome> insertKeys(const std::vector<SQLINTEGER>& keys) {
    std::vector<Outcome> outcomes;
    for (const SQLINTEGER key : keys) {
      id = key;
      nameLength = std::snprintf(name, sizeof name, "name %d", int(key));
      const SQLRETURN rc = SQLExecute(*insert);
      if (rc == SQL_SUCCESS) continue;
      Outcome outcome{rc, {}};
      const auto records = insert->diagnostics();
      for (size_t record = 0; record < records.size(); ++record) {
        outcome.records.emplace_back(records[record].sqlstate,
                                     rowNumberOf(*insert, SQLSMALLINT(record + 1)));
      }
      outcomes.push_back(outcome);
    }
    return outcomes;
  }

  // The keys of the table in order, each checked against the name it was given.
  std::vector<SQLINTEGER> storedKeys() {
    Dbc reader(env);
    EXPECT_EQ(driverConnect(reader, Derby::shared().connectionString()), SQL_SUCCESS);
    Stmt query(reader);
    EXPECT_EQ(
        SQLExecDirect(query, sqlText("SELECT id, name FROM " + table + " ORDER BY id"), SQL_NTS),
        SQL_SUCCESS)
        << query.message();
    std::vector<SQLINTEGER> keys;
    SQLINTEGER key = 0;
    char stored[21] = "";
    SQLLEN length = 0;
    EXPECT_EQ(SQLBindCol(query, 1, SQL_C_SLONG, &key, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(SQLBindCol(query, 2, SQL_C_CHAR, stored, sizeof stored, &length), SQL_SUCCESS);
    SQLRETURN rc;
    while ((rc = SQLFetch(query)) == SQL_SUCCESS) {
      if (std::string(stored) != "name " + std::to_string(key)) {
        ADD_FAILURE() << "key " << key << " came back named " << stored;
      }
      keys.push_back(key);
    }
    EXPECT_EQ(rc, SQL_NO_DATA) << query.message();
    return keys;
  }

  Env env;
  std::unique_ptr<Dbc> dbc;
  std::unique_ptr<Stmt> insert;
  std::string table;
  SQLINTEGER id = 0;
  char name[21] = "";
  SQLLEN nameLength = 0;
};

std::vector<SQLINTEGER> keysFrom(SQLINTEGER first, SQLINTEGER last) {
  std::vector<SQLINTEGER> keys;
  for (SQLINTEGER key = first; key <= last; ++key) keys.push_back(key);
  return keys;
}

// The member that repeats a key fails alone: the execution that sent it says so, naming it by its
// place in the chain, and every other member is in the table.
TEST_F(Chains, AFailingMemberIsReportedByItsPlaceAndTheOthersAreStored) {
  for (const std::string keywords : {"", "ColumnwiseMRI=ON;"}) {
    SCOPED_TRACE(keywords);
    connect(keywords);
    constexpr SQLINTEGER members = 10000;
    constexpr SQLINTEGER failing = 5000;  // its key is the first member's
    std::vector<SQLINTEGER> keys = keysFrom(1, members);
    keys[failing - 1] = 1;

    ASSERT_EQ(setChaining(*insert, SQL_ATTR_CHAINING_BEGIN), SQL_SUCCESS) << insert->message();
    const std::vector<Outcome> expected{{SQL_ERROR, {{"23505", failing}}}};
    EXPECT_EQ(insertKeys(keys), expected);
    EXPECT_EQ(setChaining(*insert, SQL_ATTR_CHAINING_END), SQL_SUCCESS) << insert->message();
    SQLLEN rows = -1;
    EXPECT_EQ(SQLRowCount(*insert, &rows), SQL_SUCCESS);
    EXPECT_EQ(rows, members - 1);

    std::vector<SQLINTEGER> stored = keysFrom(1, members);
    stored.erase(stored.begin() + (failing - 1));
    EXPECT_EQ(storedKeys(), stored);
  }
}

// Under autocommit the chain's rows are committed when it ends: another connection sees them.
TEST_F(Chains, TheRowsOfAChainAreCommittedAtItsEnd) {
  for (const std::string keywords : {"", "ColumnwiseMRI=ON;"}) {
    SCOPED_TRACE(keywords);
    connect(keywords);
    ASSERT_EQ(setChaining(*insert, SQL_ATTR_CHAINING_BEGIN), SQL_SUCCESS) << insert->message();
    EXPECT_THAT(insertKeys(keysFrom(1, 250)), ::testing::IsEmpty());
    ASSERT_EQ(setChaining(*insert, SQL_ATTR_CHAINING_END), SQL_SUCCESS) << insert->message();

    Dbc other(env);
    ASSERT_EQ(driverConnect(other, Derby::shared().connectionString()), SQL_SUCCESS);
    Stmt count(other);
    ASSERT_EQ(SQLExecDirect(count, sqlText("SELECT COUNT(*) FROM " + table), SQL_NTS), SQL_SUCCESS)
        << count.message();
    SQLINTEGER rows = -1;
    ASSERT_EQ(SQLFetch(count), SQL_SUCCESS);
    ASSERT_EQ(SQLGetData(count, 1, SQL_C_SLONG, &rows, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(rows, 250);
  }
}

// A member whose key is bound anew between two executes of the chain sends the key of its new
// binding, as one outside a chain would, in either way of chaining.
TEST_F(Chains, AMemberSendsTheKeyOfItsBindingAtItsExecute) {
  for (const std::string keywords : {"", "ColumnwiseMRI=ON;"}) {
    SCOPED_TRACE(keywords);
    connect(keywords);
    ASSERT_EQ(setChaining(*insert, SQL_ATTR_CHAINING_BEGIN), SQL_SUCCESS) << insert->message();
    EXPECT_THAT(insertKeys({1, 2}), ::testing::IsEmpty());
    SQLINTEGER other = 3;
    ASSERT_EQ(SQLBindParameter(*insert, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 10, 0, &other,
                               0, nullptr),
              SQL_SUCCESS);
    nameLength = std::snprintf(name, sizeof name, "name 3");
    EXPECT_EQ(SQLExecute(*insert), SQL_SUCCESS) << insert->message();
    ASSERT_EQ(setChaining(*insert, SQL_ATTR_CHAINING_END), SQL_SUCCESS) << insert->message();
    EXPECT_THAT(storedKeys(), ::testing::ElementsAre(1, 2, 3));
  }
}

// An array size set on the parameters of a statement whose chain is open ends the chain: its
// members are sent and stored then, before any array of the new size.
TEST_F(Chains, AnArraySizeSetDuringTheChainEndsIt) {
  connect("");
  ASSERT_EQ(setChaining(*insert, SQL_ATTR_CHAINING_BEGIN), SQL_SUCCESS) << insert->message();
  EXPECT_THAT(insertKeys({1, 2, 3}), ::testing::IsEmpty());
  EXPECT_THAT(storedKeys(), ::testing::IsEmpty());
  ASSERT_EQ(SQLSetStmtAttr(*insert, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(1), 0), SQL_SUCCESS)
      << insert->message();
  EXPECT_THAT(storedKeys(), ::testing::ElementsAre(1, 2, 3));
}

// Many single rows go as arrays of the driver's buffers: a million of them, each read back and
// checked, or 20,000 under the sanitizers, where every call costs many times more. ZN8_CHAIN_ROWS
// sets another number.
TEST_F(Chains, ManySingleRowsAreBufferedIntoArraysAndEachIsStored) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  constexpr SQLINTEGER usualMembers = 20000;
#else
  constexpr SQLINTEGER usualMembers = 1000000;
#endif
  const char* knob = std::getenv("ZN8_CHAIN_ROWS");
  const SQLINTEGER members = knob ? SQLINTEGER(std::atol(knob)) : usualMembers;
  connect("ColumnwiseMRI=ON;");
  ASSERT_EQ(setChaining(*insert, SQL_ATTR_CHAINING_BEGIN), SQL_SUCCESS) << insert->message();
  const auto started = std::chrono::steady_clock::now();
  EXPECT_THAT(insertKeys(keysFrom(1, members)), ::testing::IsEmpty());
  ASSERT_EQ(setChaining(*insert, SQL_ATTR_CHAINING_END), SQL_SUCCESS) << insert->message();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  RecordProperty("rows", members);
  RecordProperty("seconds", std::to_string(took.count()));
  EXPECT_EQ(storedKeys(), keysFrom(1, members));
}

// The chain belongs to the statement that began it, which alone may end it, and only with 1.
TEST_F(Chains, OnlyItsOwnStatementEndsAChain) {
  connect("");
  EXPECT_EQ(setChaining(*insert, SQL_ATTR_CHAINING_END), SQL_ERROR);
  EXPECT_EQ(insert->sqlstate(), "HY010");
  EXPECT_EQ(setChaining(*insert, SQL_ATTR_CHAINING_BEGIN, 0), SQL_ERROR);
  EXPECT_EQ(insert->sqlstate(), "HY024");
  ASSERT_EQ(setChaining(*insert, SQL_ATTR_CHAINING_BEGIN), SQL_SUCCESS) << insert->message();
  EXPECT_EQ(setChaining(*insert, SQL_ATTR_CHAINING_BEGIN), SQL_ERROR);
  EXPECT_EQ(insert->sqlstate(), "HY010");
  Stmt other(*dbc);
  EXPECT_EQ(setChaining(other, SQL_ATTR_CHAINING_END), SQL_ERROR);
  EXPECT_EQ(other.sqlstate(), "HY010");
  EXPECT_THAT(insertKeys({1, 2}), ::testing::IsEmpty());
  EXPECT_EQ(setChaining(*insert, SQL_ATTR_CHAINING_END), SQL_SUCCESS) << insert->message();
  EXPECT_EQ(storedKeys(), keysFrom(1, 2));
}

// The executions that a chain holds were reported as done: its statement is not freed before the
// chain ends and sends them.
TEST_F(Chains, AChainsStatementStaysUntilTheChainEnds) {
  connect("ColumnwiseMRI=ON;");
  ASSERT_EQ(setChaining(*insert, SQL_ATTR_CHAINING_BEGIN), SQL_SUCCESS) << insert->message();
  EXPECT_THAT(insertKeys(keysFrom(1, 3)), ::testing::IsEmpty());
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, *insert), SQL_ERROR);
  EXPECT_EQ(insert->sqlstate(), "HY010");
  EXPECT_EQ(setChaining(*insert, SQL_ATTR_CHAINING_END), SQL_SUCCESS) << insert->message();
  EXPECT_EQ(storedKeys(), keysFrom(1, 3));
}

// An array of parameter sets on a CALL runs one call for each set, in one chain.
TEST_F(Chains, AParameterArrayOnACallRunsEverySet) {
  connect("");
  Stmt call(*dbc);
  constexpr SQLULEN sets = 3;
  char keys[sets][40] = {};
  char values[sets][10] = {"one", "two", "three"};
  const std::string prefix = "zn8." + table + ".";
  for (size_t set = 0; set < sets; ++set) {
    std::snprintf(keys[set], sizeof keys[set], "%s%zu", prefix.c_str(), set);
  }
  SQLUSMALLINT statuses[sets] = {9, 9, 9};
  ASSERT_EQ(SQLSetStmtAttr(call, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(sets), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(call, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0), SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(call, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 128, 0, keys,
                             sizeof keys[0], nullptr),
            SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(call, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 128, 0, values,
                             sizeof values[0], nullptr),
            SQL_SUCCESS);
  ASSERT_TRUE(SQL_SUCCEEDED(
      SQLExecDirect(call, sqlText("CALL SYSCS_UTIL.SYSCS_SET_DATABASE_PROPERTY(?, ?)"), SQL_NTS)))
      << call.message();

  for (size_t set = 0; set < sets; ++set) {
    Stmt read(*dbc);
    const std::string query =
        "VALUES SYSCS_UTIL.SYSCS_GET_DATABASE_PROPERTY('" + std::string(keys[set]) + "')";
    ASSERT_EQ(SQLExecDirect(read, sqlText(query), SQL_NTS), SQL_SUCCESS) << read.message();
    char value[40] = "";
    SQLLEN length = 0;
    ASSERT_EQ(SQLFetch(read), SQL_SUCCESS) << read.message();
    ASSERT_EQ(SQLGetData(read, 1, SQL_C_CHAR, value, sizeof value, &length), SQL_SUCCESS);
    EXPECT_STREQ(value, values[set]) << "set " << set;
  }
}

}  // namespace
}  // namespace zn8::test
