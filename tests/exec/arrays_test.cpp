// Arrays of parameter sets and parameter description on the real server, through the exports.
#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/derby_connection.h"
#include "support/odbc.h"
#include "support/tables.h"

namespace zn8::test {
namespace {

// A connection that is made before its first statement.
using Connection = DerbyConnection;

// A connection of its own, and a table that no other test uses.
class Arrays : public ::testing::Test {
 protected:
  // Runs before the test body and makes the fixture's connection through its first statement. The
  // primary key on id is what turns a repeated key into SQLSTATE 23505, and name may be null,
  // which the tests with null indicators need.
  void SetUp() override {
    table = ownName("A");
    ASSERT_EQ(exec(stmt, "CREATE TABLE " + table + " (id INTEGER PRIMARY KEY, name VARCHAR(20))"),
              SQL_SUCCESS)
        << stmt.message();
  }

  // Hands back the raw return code and asserts nothing, so callers can expect an error or
  // SQL_NO_DATA as readily as success.
  static SQLRETURN exec(SQLHSTMT on, const std::string& sql) {
    return SQLExecDirect(on, sqlText(sql), SQL_NTS);
  }

  // Column-wise arrays of keys and names, with a status and a processed count to read back.
  struct Sets {
    // Set i gets key i + 1 and the text "name i+1" in a slot of 21 bytes. The vector starts zeroed
    // and at most 20 bytes are copied, so a terminator remains: set 1 holds key 2 and "name 2"
    // from byte 21 on. The status 99 is no ODBC parameter status, so an entry that the driver
    // leaves alone shows up.
    explicit Sets(size_t size) : ids(size), names(size * 21), status(size, 99) {
      for (size_t i = 0; i < size; ++i) {
        ids[i] = static_cast<SQLINTEGER>(i + 1);
        const std::string name = "name " + std::to_string(i + 1);
        name.copy(&names[i * 21], 20);
      }
    }
    std::vector<SQLINTEGER> ids;
    std::vector<char> names;
    std::vector<SQLUSMALLINT> status;
    SQLULEN processed = 0;
  };

  // Binds the keys and names for execution by column. ODBC reads these addresses at execute, so
  // the sets must outlive it and their vectors must not be resized or reassigned after this call.
  // An ASSERT that fails here leaves just this helper, not the test that called it.
  void bind(SQLHSTMT on, Sets& sets) {
    ASSERT_EQ(SQLSetStmtAttr(on, SQL_ATTR_PARAMSET_SIZE,
                             reinterpret_cast<SQLPOINTER>(sets.ids.size()), 0),
              SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(on, SQL_ATTR_PARAM_STATUS_PTR, sets.status.data(), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(on, SQL_ATTR_PARAMS_PROCESSED_PTR, &sets.processed, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(on, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 10, 0,
                               sets.ids.data(), 0, nullptr),
              SQL_SUCCESS);
    // The buffer length 21 is also the step from one name to the next, and must match the slot
    // size in Sets. With no length array, each name ends at its terminator.
    ASSERT_EQ(SQLBindParameter(on, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0,
                               sets.names.data(), 21, nullptr),
              SQL_SUCCESS);
  }

  // Counts on a statement of its own, so the diagnostics and attributes of the statement under
  // test stay as they were. It reads on the fixture's connection. A failed fetch leaves -1, which
  // no expected count equals.
  int64_t rowsInTable() {
    Stmt count(dbc);
    EXPECT_EQ(exec(count, "SELECT COUNT(*) FROM " + table), SQL_SUCCESS) << count.message();
    SQLINTEGER rows = -1;
    EXPECT_EQ(SQLFetch(count), SQL_SUCCESS) << count.message();
    EXPECT_EQ(SQLGetData(count, 1, SQL_C_SLONG, &rows, 0, nullptr), SQL_SUCCESS);
    return rows;
  }

  // True when a row with this key can be fetched. An empty result gives false, and so does a fetch
  // that fails; a query that fails is reported as well.
  bool hasKey(int key) {
    Stmt probe(dbc);
    EXPECT_EQ(exec(probe, "SELECT id FROM " + table + " WHERE id = " + std::to_string(key)),
              SQL_SUCCESS);
    return SQLFetch(probe) == SQL_SUCCESS;
  }

  // The markers stand in the order that bind() uses: key first, name second.
  std::string insert() const { return "INSERT INTO " + table + " VALUES (?, ?)"; }

  // Declaration order matters: members are destroyed in reverse, so the statement goes before its
  // connection and the connection before its environment, as ODBC handles require.
  Env env;
  Connection dbc{env};
  Stmt stmt{dbc};
  std::string table;
};

// Reads which parameter set a diagnostic record belongs to. ODBC counts rows from 1, so the set at
// index i answers i + 1. The field is a SQLLEN, and a smaller variable would be overrun.
int64_t rowNumberOf(SQLHSTMT stmt, SQLSMALLINT record) {
  SQLLEN row = 0;
  EXPECT_TRUE(SQL_SUCCEEDED(
      SQLGetDiagField(SQL_HANDLE_STMT, stmt, record, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr)));
  return row;
}

TEST_F(Arrays, ADuplicateKeyInTenThousandSetsIsReportedForItsRowAndTheRestAreStored) {
  constexpr size_t size = 10000;
  constexpr size_t duplicate = 7000;  // its key is that of the first set
  Sets sets(size);
  // Index 7000 would have had key 7001. It now repeats key 1, so the insert fails for this set and
  // key 7001 goes missing from the table.
  sets.ids[duplicate] = 1;
  // With atomic execution off, the failing set doesn't undo the sets around it, which is why 9999
  // rows can be expected below.
  ASSERT_EQ(
      SQLSetStmtAttr(stmt, SQL_ATTR_PARAMOPT_ATOMIC, reinterpret_cast<SQLPOINTER>(SQL_FALSE), 0),
      SQL_SUCCESS)
      << stmt.message();
  bind(stmt, sets);
  ASSERT_EQ(SQLPrepare(stmt, sqlText(insert()), SQL_NTS), SQL_SUCCESS) << stmt.message();
  // The result is dropped on purpose: this look ends the count for the connecting, creating and
  // preparing, so the next one covers the execute alone.
  sendsSinceLastLook(dbc);

  // One failing set makes the whole call return SQL_ERROR, though the other 9999 are stored. The
  // status array is what tells them apart.
  EXPECT_EQ(SQLExecute(stmt), SQL_ERROR);
  const SQLINTEGER sends = sendsSinceLastLook(dbc);
  EXPECT_LT(sends, 20) << "the sets travel together, not one an exchange";
  RecordProperty("exchanges", sends);

  // The failing set counts as processed too, so the count is the full 10000.
  EXPECT_EQ(sets.processed, size);
  // ASSERT rather than EXPECT, so that a general failure stops at the first wrong set and doesn't
  // print ten thousand messages.
  for (size_t i = 0; i < size; ++i) {
    ASSERT_EQ(sets.status[i], i == duplicate ? SQL_PARAM_ERROR : SQL_PARAM_SUCCESS) << "set " << i;
  }
  const auto diagnostics = stmt.diagnostics();
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].sqlstate, "23505") << diagnostics[0].message;
  // The failing index 7000 is reported as row 7001, counted from 1.
  EXPECT_EQ(rowNumberOf(stmt, 1), static_cast<int64_t>(duplicate + 1));
  SQLLEN rowCount = -1;
  EXPECT_EQ(SQLRowCount(stmt, &rowCount), SQL_SUCCESS);
  EXPECT_EQ(rowCount, static_cast<SQLLEN>(size - 1));

  // Compares what the statuses claim with what the table holds. The two key checks then show that
  // sets after the failure were stored and that the missing row is the right one.
  const auto stored = std::ranges::count(sets.status, SQLUSMALLINT{SQL_PARAM_SUCCESS});
  EXPECT_EQ(rowsInTable(), stored);
  EXPECT_TRUE(hasKey(static_cast<int>(size)));
  EXPECT_FALSE(hasKey(static_cast<int>(duplicate + 1)));
}

// Leaves the atomic attribute at the statement's default. The table is compared with the number of
// sets marked as stored, not with a fixed number, so statuses and table must agree whatever that
// number is.
TEST_F(Arrays, AnAtomicArrayWithAFailingSetStoresExactlyTheSetsReportedAsStored) {
  Sets sets(50);
  // Index 20 takes key 3, which index 2 already has.
  sets.ids[20] = 3;
  bind(stmt, sets);
  const SQLRETURN rc = SQLExecDirect(stmt, sqlText(insert()), SQL_NTS);
  EXPECT_EQ(rc, SQL_ERROR) << stmt.message();
  EXPECT_EQ(stmt.sqlstate(), "23505") << stmt.message();
  EXPECT_EQ(sets.processed, 50u);
  // No 99 may remain: the driver has to write a status for all 50 sets, also those after the
  // failing one.
  EXPECT_TRUE(std::ranges::none_of(sets.status, [](auto s) { return s == 99; }));
  EXPECT_EQ(rowsInTable(), std::ranges::count(sets.status, SQLUSMALLINT{SQL_PARAM_SUCCESS}));
}

// Told that the server takes several rows in one execute, the driver still sends Derby, which
// doesn't, its arrays row by row, atomic as asked.
TEST_F(Arrays, AnArrayForAServerSaidToTakeSeveralRowsStillRunsOnDerby) {
  Connection claimed(env, "PARAMWISEARRAYINPUT=1;");
  // The first round, -1, has no failing set; in the second the set at index 2 fails.
  for (const int failingSet : {-1, 2}) {
    Stmt insertion(claimed);
    Sets sets(4);
    // The rounds use separate key ranges so that rows from the first don't collide with the
    // second: -1 gives 100 to 103, and 2 gives 130 to 133. Index 2 then takes the key of index 0,
    // so the second round sends 130, 131, 130, 133.
    for (size_t i = 0; i < 4; ++i) sets.ids[i] = SQLINTEGER(100 + i + 10 * (failingSet + 1));
    if (failingSet >= 0) sets.ids[size_t(failingSet)] = sets.ids[0];
    bind(insertion, sets);
    // Read through the fixture's connection while the insert runs on the other one, so the counts
    // show rows that a second connection can see.
    const int64_t before = rowsInTable();
    const SQLRETURN rc = SQLExecDirect(insertion, sqlText(insert()), SQL_NTS);
    if (failingSet < 0) {
      EXPECT_EQ(rc, SQL_SUCCESS) << insertion.message();
      EXPECT_EQ(rowsInTable(), before + 4);
    } else {
      EXPECT_EQ(rc, SQL_ERROR);
      EXPECT_EQ(insertion.sqlstate(), "23505") << insertion.message();
      // The two sets before the failing one are undone with it: the array is atomic by default and
      // stores nothing.
      EXPECT_EQ(rowsInTable(), before);
    }
  }
}

// Indexes 1 and 3 are skipped and index 4 repeats key 1, so sets 0, 2 and 4 are sent and the
// refused array reports 3 processed, not 5. The skipped sets keep their own status, unused, in
// spite of the error.
TEST_F(Arrays, ARefusedArrayCountsOnlyTheSetsThatWereSent) {
  Sets sets(5);
  sets.ids[4] = 1;
  std::vector<SQLUSMALLINT> operations = {SQL_PARAM_PROCEED, SQL_PARAM_IGNORE, SQL_PARAM_PROCEED,
                                          SQL_PARAM_IGNORE, SQL_PARAM_PROCEED};
  bind(stmt, sets);
  // The array is read at execute, not here, so it has to stay alive and in place until then.
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_OPERATION_PTR, operations.data(), 0), SQL_SUCCESS);
  EXPECT_EQ(SQLExecDirect(stmt, sqlText(insert()), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "23505") << stmt.message();
  EXPECT_EQ(sets.processed, 3u);
  EXPECT_EQ(sets.status[1], SQL_PARAM_UNUSED);
  EXPECT_EQ(sets.status[3], SQL_PARAM_UNUSED);
}

// Each set of an array is its own execute, begun as the first set's was: whatever the sets that
// come before it (null, long, short, skipped or failing), each row holds its own values, read back
// on another connection, and the status of each set and the count processed are its own.
TEST_F(Arrays, EverySetLandsWithItsOwnValuesWhateverTheSetsAroundIt) {
  struct Case {
    size_t sets;
    size_t duplicate;  // takes the first set's key; past the end: none
    bool atomic;
  };
  // Larger than any set count, so the test "duplicate < sets" is false for it and no key is
  // overwritten.
  constexpr size_t none = SIZE_MAX;
  // A duplicate must not fall on a skipped set, or no error would come: 999 % 11 is 9 and 150 % 11
  // is 7, while skipping needs 5. The first set, whose key is repeated, is never skipped, as 0 %
  // 11 is 0.
  const Case cases[] = {
      // sets  duplicate  atomic
      {1, none, true}, {2, none, false}, {1000, none, true}, {1000, 999, false}, {300, 150, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("sets " + std::to_string(c.sets) + ", duplicate " + std::to_string(c.duplicate));
    Stmt insertion(dbc);
    // Keys start at 1 in each case, so rows of the case before would collide. The first DELETE
    // finds an empty table and returns SQL_NO_DATA, which is accepted.
    const SQLRETURN emptied = exec(insertion, "DELETE FROM " + table);
    ASSERT_TRUE(emptied == SQL_SUCCESS || emptied == SQL_NO_DATA) << insertion.message();
    Sets sets(c.sets);
    std::vector<SQLLEN> lengths(c.sets);
    std::vector<SQLUSMALLINT> operations(c.sets, SQL_PARAM_PROCEED);
    for (size_t i = 0; i < c.sets; ++i) {
      // Names of every length up to 20, a null every seventh set, every eleventh set skipped.
      lengths[i] = i % 7 == 3 ? SQL_NULL_DATA : SQLLEN(i % 21);
      if (i % 11 == 5) operations[i] = SQL_PARAM_IGNORE;
      // Fills the whole slot with one letter, so only the length says where a name ends: set 25
      // has length 25 % 21 = 4 and must arrive as "zzzz". A neighbour's value or a stale length
      // would show.
      std::fill_n(&sets.names[i * 21], 20, char('a' + i % 26));
    }
    if (c.duplicate < c.sets) sets.ids[c.duplicate] = 1;
    ASSERT_EQ(SQLSetStmtAttr(insertion, SQL_ATTR_PARAMOPT_ATOMIC,
                             reinterpret_cast<SQLPOINTER>(c.atomic ? SQL_TRUE : SQL_FALSE), 0),
              SQL_SUCCESS);
    bind(insertion, sets);
    // Replaces the second binding made by bind() with one that has a length array; the key binding
    // stays as it was.
    ASSERT_EQ(SQLBindParameter(insertion, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0,
                               sets.names.data(), 21, lengths.data()),
              SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(insertion, SQL_ATTR_PARAM_OPERATION_PTR, operations.data(), 0),
              SQL_SUCCESS);
    const SQLRETURN rc = exec(insertion, insert());
    EXPECT_EQ(rc, c.duplicate < c.sets ? SQL_ERROR : SQL_SUCCESS) << insertion.message();
    // Ends the transaction, so that the other connection below can read the rows.
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS);

    // What each set should have left, by key.
    std::map<SQLINTEGER, std::optional<std::string>> expected;
    for (size_t i = 0; i < c.sets; ++i) {
      // Skipping is tested first, since a skipped set isn't sent and so can't fail.
      const SQLUSMALLINT want = operations[i] == SQL_PARAM_IGNORE ? SQL_PARAM_UNUSED
                                : i == c.duplicate                ? SQL_PARAM_ERROR
                                                                  : SQL_PARAM_SUCCESS;
      EXPECT_EQ(sets.status[i], want) << "set " << i;
      // Skipped and failing sets leave no row, so they get no entry in the expected map.
      if (want != SQL_PARAM_SUCCESS) continue;
      expected[sets.ids[i]] = lengths[i] == SQL_NULL_DATA
                                  ? std::nullopt
                                  : std::optional(std::string(&sets.names[i * 21], lengths[i]));
    }
    // Skipped and failing sets are counted here as well, unlike in an atomic array that was
    // refused, where just the sets that were sent count.
    EXPECT_EQ(sets.processed, c.sets);

    Connection other(env);
    Stmt read(other);
    ASSERT_EQ(exec(read, "SELECT id, name FROM " + table + " ORDER BY id"), SQL_SUCCESS)
        << read.message();
    std::map<SQLINTEGER, std::optional<std::string>> stored;
    SQLINTEGER id = 0;
    char name[21] = {};
    SQLLEN nameLength = 0;
    SQLBindCol(read, 1, SQL_C_SLONG, &id, 0, nullptr);
    SQLBindCol(read, 2, SQL_C_CHAR, name, sizeof name, &nameLength);
    // Stops at the end of the rows and also at a failure; rows missed that way make the maps
    // differ. The optional keeps a null name apart from an empty one.
    while (SQLFetch(read) == SQL_SUCCESS) {
      stored[id] =
          nameLength == SQL_NULL_DATA ? std::nullopt : std::optional(std::string(name, nameLength));
    }
    EXPECT_EQ(stored, expected);
  }
}

// The set count costs nothing where there are no parameters; where there are, a count whose sets
// lie beyond the address space is refused before anything is sent.
TEST_F(Arrays, AHugeSetCountRunsWithoutParametersAndIsRefusedWithThem) {
  // 2^40 sets can't be run one by one in any reasonable time, so the limit of five seconds below
  // shows that the statement ran without looping over them.
  constexpr SQLULEN huge = SQLULEN{1} << 40;
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(huge), 0),
            SQL_SUCCESS);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(exec(stmt, "VALUES 1"), SQL_SUCCESS) << stmt.message();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  SQLINTEGER one = 0;
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_SLONG, &one, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(one, 1);
  // Closes the cursor so that the statement can be executed again. The huge set count stays in
  // force until it is replaced in the loop.
  ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);

  // Column by column the keys lie 4 bytes apart and their indicators 8; row by row, a row of
  // 2^20 bytes for 2^44 sets. Sets that would span more than 2^47 bytes, the most that a process
  // can address, are refused too: a single key's 2^45 sets would span 2^49.
  Sets sets(1);
  SQLLEN indicator = 0;
  // The first two spans pass 64 bits: 2^62 keys of 4 bytes and 2^44 rows of 2^20 bytes both come
  // to 2^64, which wraps to 0 in a plain product. The last two don't wrap: 2^45 indicators of 8
  // bytes are 2^48 bytes and 2^48 of them 2^51, both above the 2^47 limit.
  const struct {
    SQLULEN count;
    SQLULEN rowSize;  // 0: column by column
    bool keyAlone;    // the key's marker is the statement's only one
  } tooMany[] = {
      {SQLULEN{1} << 62, 0, false},
      {SQLULEN{1} << 44, SQLULEN{1} << 20, false},
      {SQLULEN{1} << 45, 0, true},
      {SQLULEN{1} << 48, 0, true},
  };
  for (const auto& setCount : tooMany) {
    SCOPED_TRACE(setCount.count);
    // Drops the bindings of the round before, so that in the rounds with the key alone no name
    // binding is left over.
    ASSERT_EQ(SQLFreeStmt(stmt, SQL_RESET_PARAMS), SQL_SUCCESS);
    // A row size of 0 is ODBC's value for binding by column; any other value is the distance in
    // bytes between two sets.
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_TYPE,
                             reinterpret_cast<SQLPOINTER>(setCount.rowSize), 0),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 10, 0,
                               sets.ids.data(), 0, &indicator),
              SQL_SUCCESS);
    if (!setCount.keyAlone) {
      ASSERT_EQ(SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0,
                                 sets.names.data(), 21, nullptr),
                SQL_SUCCESS);
    }
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE,
                             reinterpret_cast<SQLPOINTER>(setCount.count), 0),
              SQL_SUCCESS);
    const std::string sql =
        setCount.keyAlone ? "INSERT INTO " + table + " (id) VALUES (?)" : insert();
    // The error comes from the execute: the attribute itself accepted each of these counts just
    // above.
    EXPECT_EQ(exec(stmt, sql), SQL_ERROR);
    EXPECT_EQ(stmt.sqlstate(), "HY024") << stmt.message();
  }
  // The last round had the key alone, so the name is bound again for the two-marker insert at the
  // end.
  ASSERT_EQ(SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0,
                             sets.names.data(), 21, nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(rowsInTable(), 0);
  // This count is refused when it is set, not at execute.
  EXPECT_EQ(
      SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(~SQLULEN{0}), 0),
      SQL_ERROR)
      << "no count holds that many";
  EXPECT_EQ(stmt.sqlstate(), "HY024");

  // Row size and count go back to one ordinary set, and the insert must then succeed on the same
  // statement: the refusals leave nothing behind that blocks it.
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_TYPE, SQL_PARAM_BIND_BY_COLUMN, 0),
            SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(1), 0),
            SQL_SUCCESS);
  EXPECT_EQ(exec(stmt, insert()), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(rowsInTable(), 1) << "the statement goes on";
}

// A column-wise array of numeric structures steps by the whole structure, 19 bytes.
TEST_F(Arrays, NumericStructuresAreReadAtTheirOwnSize) {
  static_assert(sizeof(SQL_NUMERIC_STRUCT) == 19);
  // Zeroed, so scale is 0 and the upper bytes of each value are 0.
  SQL_NUMERIC_STRUCT keys[3] = {};
  for (int i = 0; i < 3; ++i) {
    keys[i].precision = 10;
    keys[i].sign = 1;
    // The value is stored with its lowest byte first, so keys 201 to 203 fit in the first byte. A
    // sign of 1 means positive.
    keys[i].val[0] = static_cast<SQLCHAR>(201 + i);
  }
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(3), 0),
            SQL_SUCCESS);
  // The buffer length of 0 has no say for a fixed-size C type; the step is the size of the
  // structure, so key 202 lies at byte 19. A wrong step would miss the second and third keys.
  ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_NUMERIC, SQL_NUMERIC, 10, 0, keys, 0,
                             nullptr),
            SQL_SUCCESS);
  ASSERT_EQ(exec(stmt, "INSERT INTO " + table + " (id) VALUES (?)"), SQL_SUCCESS) << stmt.message();
  EXPECT_TRUE(hasKey(201));
  EXPECT_TRUE(hasKey(202));
  EXPECT_TRUE(hasKey(203));
}

// Bound without a data pointer, a parameter is an empty text or a null, set by set: each set reads
// its own indicator, also where a bind offset moves the indicators alone.
TEST_F(Arrays, WithoutADataPointerEachSetReadsItsOwnIndicator) {
  // The offset is in bytes and applies to both bound arrays. An offset of 8 skips two 4-byte keys
  // and one 8-byte indicator, so the second case starts at key 11 and at indicator 0. The two
  // leading -1 keys are padding, and would collide if the offset were ignored.
  struct Case {
    SQLLEN offset;
    std::vector<SQLINTEGER> ids;
    std::vector<SQLLEN> indicators;
  };
  const Case cases[] = {
      {0, {1, 2, 3}, {0, SQL_NULL_DATA, 0}},
      {8, {-1, -1, 11, 12, 13}, {SQL_NULL_DATA, 0, SQL_NULL_DATA, 0}},
  };
  for (const Case& c : cases) {
    Stmt sets(dbc);
    // Copies, because ODBC takes pointers to non-const data and the case is const. The offset is
    // read through its pointer at execute.
    SQLLEN offset = c.offset;
    std::vector<SQLLEN> indicators = c.indicators;
    std::vector<SQLINTEGER> ids = c.ids;
    ASSERT_EQ(SQLSetStmtAttr(sets, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(3), 0),
              SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(sets, SQL_ATTR_PARAM_BIND_OFFSET_PTR, &offset, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(sets, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 10, 0,
                               ids.data(), 0, nullptr),
              SQL_SUCCESS);
    // The data pointer is null, so the indicator alone decides the value: 0 gives an empty text
    // and SQL_NULL_DATA a null.
    ASSERT_EQ(SQLBindParameter(sets, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, nullptr, 0,
                               indicators.data()),
              SQL_SUCCESS);
    EXPECT_EQ(exec(sets, insert()), SQL_SUCCESS) << c.offset << ": " << sets.message();
  }

  Stmt nulls(dbc);
  ASSERT_EQ(exec(nulls, "SELECT id, name FROM " + table + " ORDER BY id"), SQL_SUCCESS);
  std::vector<std::string> rows;
  while (SQLFetch(nulls) == SQL_SUCCESS) {
    SQLINTEGER id = 0;
    char name[21] = "";
    SQLLEN length = 0;
    SQLGetData(nulls, 1, SQL_C_SLONG, &id, 0, nullptr);
    SQLGetData(nulls, 2, SQL_C_CHAR, name, sizeof name, &length);
    rows.push_back(std::to_string(id) +
                   (length == SQL_NULL_DATA ? " null" : " '" + std::string(name) + "'"));
  }
  // Both cases have the pattern empty, null, empty. A set that read its neighbour's indicator
  // would break it.
  EXPECT_THAT(rows, ::testing::ElementsAre("1 ''", "2 null", "3 ''", "11 ''", "12 null", "13 ''"));
}

// A warning marks only the set whose value caused it, and only in the execution that caused it.
TEST_F(Arrays, AnInputWarningMarksItsOwnSetInItsOwnExecution) {
  struct Case {
    std::vector<std::string> ids;  // text into INTEGER: a dropped fraction warns
    SQLRETURN result;
    std::vector<SQLUSMALLINT> status;
  };
  const Case cases[] = {
      {{"1", "2.5", "3", "4"},
       SQL_SUCCESS_WITH_INFO,
       {SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS_WITH_INFO, SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS}},
      {{"5", "6", "7", "8"},
       SQL_SUCCESS,
       {SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS}},
      {{"9", "10", "11", "12.5"},
       SQL_SUCCESS_WITH_INFO,
       {SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS_WITH_INFO}},
  };
  constexpr size_t width = 8;
  // Four slots of 8 bytes. At most 7 characters are copied into one, which keeps room for the
  // terminator.
  std::vector<char> ids(4 * width);
  std::vector<SQLUSMALLINT> status(4, 99);
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(4), 0),
            SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, status.data(), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_INTEGER, 10, 0, ids.data(),
                             width, nullptr),
            SQL_SUCCESS);
  // Prepared once and executed three times, so the second case, which has no fraction, shows
  // whether a warning of the first one lingers.
  ASSERT_EQ(SQLPrepare(stmt, sqlText("INSERT INTO " + table + " (id) VALUES (?)"), SQL_NTS),
            SQL_SUCCESS)
      << stmt.message();
  for (const Case& c : cases) {
    // Clears the longer texts of the round before: "6" written over "2.5" would otherwise read
    // "6.5" and warn.
    std::ranges::fill(ids, '\0');
    for (size_t i = 0; i < c.ids.size(); ++i) c.ids[i].copy(&ids[i * width], width - 1);
    std::ranges::fill(status, 99);
    EXPECT_EQ(SQLExecute(stmt), c.result) << c.ids[0] << ": " << stmt.message();
    EXPECT_EQ(status, c.status) << c.ids[0];
  }
  // A warning doesn't stop the insert: all 12 rows are there, with 2.5 stored as 2 and 12.5 as 12.
  EXPECT_EQ(rowsInTable(), 12);
  EXPECT_TRUE(hasKey(2));
  EXPECT_TRUE(hasKey(12));
}

// Each array of a prepared statement takes its parameters as they are bound at its execute: a
// binding that one array's sets were refused for is looked at again for the next.
TEST_F(Arrays, EachArrayTakesTheBindingsOfItsOwnExecute) {
  // The middle case has precision 0, which SQLBindParameter accepts and the execute refuses with
  // HY104. The cases around it show that the refusal neither comes early nor stays.
  struct Case {
    SQLULEN precision;  // of a DECIMAL parameter: none is refused
    std::vector<std::string> ids;
    SQLRETURN result;
    const char* sqlstate;
  };
  const Case cases[] = {
      {10, {"1", "2", "3"}, SQL_SUCCESS, ""},
      {0, {"4", "5", "6"}, SQL_ERROR, "HY104"},
      {10, {"7", "8", "9"}, SQL_SUCCESS, ""},
  };
  constexpr size_t width = 8;
  std::vector<char> ids(3 * width);
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(3), 0),
            SQL_SUCCESS);
  ASSERT_EQ(SQLPrepare(stmt, sqlText("INSERT INTO " + table + " (id) VALUES (?)"), SQL_NTS),
            SQL_SUCCESS)
      << stmt.message();
  for (const Case& c : cases) {
    // Bound anew in each round while the statement stays prepared, so the driver has to look at
    // the binding again at each execute.
    ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, c.precision, 0,
                               ids.data(), width, nullptr),
              SQL_SUCCESS);
    std::ranges::fill(ids, '\0');
    for (size_t i = 0; i < c.ids.size(); ++i) c.ids[i].copy(&ids[i * width], width - 1);
    EXPECT_EQ(SQLExecute(stmt), c.result) << c.ids[0] << ": " << stmt.message();
    EXPECT_EQ(stmt.sqlstate(), c.sqlstate) << c.ids[0];
  }
  // Three rows each from the first and last rounds, none from the refused one.
  EXPECT_EQ(rowsInTable(), 6);
  EXPECT_FALSE(hasKey(5));
  EXPECT_TRUE(hasKey(9));
}

// Statements of one connection that take turns each describe their own parameters' row.
TEST_F(Arrays, StatementsThatTakeTurnsSendTheirOwnParameters) {
  Connection bound(env, "DescribeParam=0;");
  SQLBIGINT longKey = 0;
  SQLINTEGER shortKey = 0;
  // The two statements differ in the key's size, 8 bytes against 4, and in the declared length of
  // the name. A row sent with the other statement's description would not be read correctly.
  struct Turn {
    SQLSMALLINT cType, sqlType;  // of the key
    void* key;
    SQLULEN nameSize;
  };
  const Turn turns[] = {{SQL_C_SBIGINT, SQL_BIGINT, &longKey, 8},
                        {SQL_C_SLONG, SQL_INTEGER, &shortKey, 20}};
  Stmt statements[] = {Stmt(bound), Stmt(bound)};
  char name[21] = "";
  for (size_t i = 0; i < std::size(turns); ++i) {
    ASSERT_EQ(SQLBindParameter(statements[i], 1, SQL_PARAM_INPUT, turns[i].cType, turns[i].sqlType,
                               0, 0, turns[i].key, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(statements[i], 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                               turns[i].nameSize, 0, name, sizeof name, nullptr),
              SQL_SUCCESS);
    // Both statements are prepared before either runs, so neither can rely on being the last one
    // the connection dealt with.
    ASSERT_EQ(SQLPrepare(statements[i], sqlText(insert()), SQL_NTS), SQL_SUCCESS)
        << statements[i].message();
  }
  // Odd n runs the INTEGER statement and even n the BIGINT one, so the description has to change
  // at each execute.
  for (int n = 1; n <= 6; ++n) {
    // Both keys get the number and both statements share the name buffer, so just the bindings
    // differ. "name 6" has 6 characters and fits the shorter declared length of 8.
    longKey = shortKey = n;
    std::snprintf(name, sizeof name, "name %d", n);
    ASSERT_EQ(SQLExecute(statements[n % 2]), SQL_SUCCESS) << statements[n % 2].message();
  }
  Stmt read(bound);
  ASSERT_EQ(exec(read, "SELECT id, name FROM " + table + " ORDER BY id"), SQL_SUCCESS);
  for (int n = 1; n <= 6; ++n) {
    SQLINTEGER id = 0;
    char stored[21] = "";
    ASSERT_EQ(SQLFetch(read), SQL_SUCCESS) << n;
    SQLGetData(read, 1, SQL_C_SLONG, &id, 0, nullptr);
    SQLGetData(read, 2, SQL_C_CHAR, stored, sizeof stored, nullptr);
    EXPECT_EQ(id, n);
    EXPECT_EQ(std::string(stored), "name " + std::to_string(n));
  }
  EXPECT_EQ(SQLFetch(read), SQL_NO_DATA);
}

// A warning that the settings ignore is ignored whole: its return code, its set's status and its
// record. A warning that is reported always has its record.
TEST_F(Arrays, AnIgnoredWarningLeavesNoTraceAndAReportedOneHasItsRecord) {
  // Stores keys 1 to 3 for the updates below, which run on other connections.
  Sets rows(3);
  bind(stmt, rows);
  ASSERT_EQ(exec(stmt, insert()), SQL_SUCCESS) << stmt.message();
  struct Case {
    const char* keywords;
    SQLRETURN result;
    SQLUSMALLINT unmatched;  // the status of the set that changes no row
  };
  // SQLSTATE 02000 is the warning for a set that changes no row. It disappears when warnings are
  // ignored in general or when it is listed; listing 01004 instead leaves it in place.
  for (const Case& c :
       {Case{"", SQL_SUCCESS_WITH_INFO, SQL_PARAM_SUCCESS_WITH_INFO},
        Case{"IGNOREWARNINGS=1;", SQL_SUCCESS, SQL_PARAM_SUCCESS},
        Case{"IGNOREWARNLIST='02000';", SQL_SUCCESS, SQL_PARAM_SUCCESS},
        Case{"IGNOREWARNLIST='01004';", SQL_SUCCESS_WITH_INFO, SQL_PARAM_SUCCESS_WITH_INFO}}) {
    SCOPED_TRACE(c.keywords);
    Connection other(env, c.keywords);
    Stmt update(other);
    Sets sets(3);
    sets.ids[1] = 99;  // matches no row
    bind(update, sets);
    const SQLRETURN rc =
        exec(update, "UPDATE " + table + " SET name = name WHERE id = ? AND name = ?");
    EXPECT_EQ(rc, c.result) << update.message();
    EXPECT_EQ(sets.status,
              (std::vector<SQLUSMALLINT>{SQL_PARAM_SUCCESS, c.unmatched, SQL_PARAM_SUCCESS}));
    const auto records = update.diagnostics();
    if (c.unmatched == SQL_PARAM_SUCCESS) {
      // The message is built only if the check fails, when there is a first record to read.
      EXPECT_TRUE(records.empty()) << records.front().sqlstate;
    } else {
      ASSERT_FALSE(records.empty());
      EXPECT_EQ(records.front().sqlstate, "02000");
      // The unmatched set has index 1, so its row number is 2.
      EXPECT_EQ(rowNumberOf(update, 1), 2);
    }
  }
}

// A statement that changes no row returns SQL_NO_DATA, with an array of sets as with one: an
// UPDATE or DELETE whose every set matches no row. Where one set matches, the others warn.
TEST_F(Arrays, AnArrayThatChangesNoRowReturnsNoData) {
  Sets rows(3);
  bind(stmt, rows);
  ASSERT_EQ(exec(stmt, insert()), SQL_SUCCESS) << stmt.message();
  // Reads on a new connection each time, so it shows the table as others see it, as texts such as
  // "1:name 1".
  const auto tableRows = [&] {
    Connection other(env);
    Stmt read(other);
    EXPECT_EQ(exec(read, "SELECT id, name FROM " + table + " ORDER BY id"), SQL_SUCCESS);
    std::vector<std::string> all;
    SQLINTEGER id = 0;
    char name[21] = "";
    SQLBindCol(read, 1, SQL_C_SLONG, &id, 0, nullptr);
    SQLBindCol(read, 2, SQL_C_CHAR, name, sizeof name, nullptr);
    while (SQL_SUCCEEDED(SQLFetch(read))) all.push_back(std::to_string(id) + ":" + name);
    return all;
  };
  const std::vector<std::string> stored = {"1:name 1", "2:name 2", "3:name 3"};
  struct Case {
    const char* sql;
    std::vector<SQLINTEGER> ids;
    SQLRETURN result;
    std::vector<std::string> after;
  };
  // In the first two cases neither set matches. In the third, key 3 with "name 3" deletes a row
  // while key 98 matches none, so the result is a warning and the row count 1.
  for (const Case& c : {
           Case{
               "UPDATE %s SET name = 'x' WHERE id = ? AND name = ?", {98, 99}, SQL_NO_DATA, stored},
           Case{"DELETE FROM %s WHERE id = ? AND name = ?", {98, 99}, SQL_NO_DATA, stored},
           Case{"DELETE FROM %s WHERE id = ? AND name = ?",
                {98, 3},
                SQL_SUCCESS_WITH_INFO,
                {"1:name 1", "2:name 2"}},
       }) {
    std::string sql = c.sql;
    // Puts the test's own table name in place of the two characters "%s".
    sql.replace(sql.find("%s"), 2, table);
    SCOPED_TRACE(sql);
    Stmt change(dbc);
    Sets sets(2);
    // Has to come before bind(), which takes the vector's address and size: the assignment may
    // move the data.
    sets.ids = c.ids;
    // The second set would hold "name 2". The new text has the same length, so the terminator
    // stays in place; with key 3 it matches the third row.
    std::string("name 3").copy(&sets.names[21], 20);
    bind(change, sets);
    EXPECT_EQ(exec(change, sql), c.result) << change.message();
    SQLLEN count = -1;
    EXPECT_EQ(SQLRowCount(change, &count), SQL_SUCCESS);
    EXPECT_EQ(count, c.result == SQL_NO_DATA ? 0 : 1);
    EXPECT_EQ(sets.processed, 2U);
    EXPECT_EQ(tableRows(), c.after);
  }
}

// Skipping is no error and no warning: the call returns plain SQL_SUCCESS, and the marks show up
// just in the status array and in the missing keys 2 and 4.
TEST_F(Arrays, SetsMarkedToBeSkippedAreUnusedAndNotStored) {
  Sets sets(5);
  std::vector<SQLUSMALLINT> operations = {SQL_PARAM_PROCEED, SQL_PARAM_IGNORE, SQL_PARAM_PROCEED,
                                          SQL_PARAM_IGNORE, SQL_PARAM_PROCEED};
  ASSERT_EQ(
      SQLSetStmtAttr(stmt, SQL_ATTR_PARAMOPT_ATOMIC, reinterpret_cast<SQLPOINTER>(SQL_FALSE), 0),
      SQL_SUCCESS);
  bind(stmt, sets);
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_OPERATION_PTR, operations.data(), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(stmt, sqlText(insert()), SQL_NTS), SQL_SUCCESS) << stmt.message();
  EXPECT_THAT(sets.status,
              ::testing::ElementsAre(SQL_PARAM_SUCCESS, SQL_PARAM_UNUSED, SQL_PARAM_SUCCESS,
                                     SQL_PARAM_UNUSED, SQL_PARAM_SUCCESS));
  EXPECT_EQ(rowsInTable(), 3);
  EXPECT_FALSE(hasKey(2));
  EXPECT_TRUE(hasKey(5));
}

TEST_F(Arrays, ParametersAreDescribedAsTheServerDescribesThem) {
  ASSERT_EQ(SQLPrepare(stmt, sqlText(insert()), SQL_NTS), SQL_SUCCESS) << stmt.message();
  SQLSMALLINT parameters = 0;
  ASSERT_EQ(SQLNumParams(stmt, &parameters), SQL_SUCCESS);
  EXPECT_EQ(parameters, 2);

  struct Expected {
    SQLUSMALLINT number;
    SQLSMALLINT type;
    SQLULEN size;
  };
  for (const Expected& expected : {Expected{1, SQL_INTEGER, 10}, Expected{2, SQL_VARCHAR, 20}}) {
    // Scale and nullability start at -1, which neither expected answer equals, so a field left
    // unwritten is noticed.
    SQLSMALLINT type = 0, scale = -1, nullable = -1;
    SQLULEN size = 0;
    ASSERT_EQ(SQLDescribeParam(stmt, expected.number, &type, &size, &scale, &nullable), SQL_SUCCESS)
        << stmt.message();
    EXPECT_EQ(type, expected.type);
    EXPECT_EQ(size, expected.size);
    EXPECT_EQ(scale, 0);
    EXPECT_EQ(nullable, SQL_NULLABLE_UNKNOWN);
  }
  // All of the output pointers may be null.
  EXPECT_EQ(SQLDescribeParam(stmt, 1, nullptr, nullptr, nullptr, nullptr), SQL_SUCCESS);

  // Markers are numbered from 1, so with two of them both 0 and 3 lie outside.
  for (SQLUSMALLINT outside : {0, 3}) {
    SQLSMALLINT type = 77;
    EXPECT_EQ(SQLDescribeParam(stmt, outside, &type, nullptr, nullptr, nullptr), SQL_ERROR);
    EXPECT_EQ(stmt.sqlstate(), "HY093");
    EXPECT_EQ(type, 77) << "a failed call writes nothing";
  }

  // Without a prepared statement there is nothing to describe, so the call is out of sequence:
  // HY010.
  Stmt unprepared(dbc);
  EXPECT_EQ(SQLDescribeParam(unprepared, 1, nullptr, nullptr, nullptr, nullptr), SQL_ERROR);
  EXPECT_EQ(unprepared.sqlstate(), "HY010");
}

TEST_F(Arrays, NumbersAndTimestampsAreDescribedWithTheirPrecisionAndScale) {
  ASSERT_EQ(exec(stmt, "CREATE TABLE " + table + "_T (d DECIMAL(15, 2), t TIMESTAMP, c CHAR(5))"),
            SQL_SUCCESS)
      << stmt.message();
  // This statement hides the fixture's insert() for the rest of the test.
  Stmt insert(dbc);
  ASSERT_EQ(SQLPrepare(insert, sqlText("INSERT INTO " + table + "_T VALUES (?, ?, ?)"), SQL_NTS),
            SQL_SUCCESS)
      << insert.message();
  SQLSMALLINT type = 0, scale = -1;
  SQLULEN size = 0;
  ASSERT_EQ(SQLDescribeParam(insert, 1, &type, &size, &scale, nullptr), SQL_SUCCESS)
      << insert.message();
  EXPECT_EQ(type, SQL_DECIMAL);
  EXPECT_EQ(size, 15u);
  EXPECT_EQ(scale, 2);
  ASSERT_EQ(SQLDescribeParam(insert, 2, &type, &size, &scale, nullptr), SQL_SUCCESS);
  EXPECT_EQ(type, SQL_TYPE_TIMESTAMP);
  EXPECT_GT(size, 19u);
  // A timestamp takes 19 characters up to the seconds and one for the point, so the rest are
  // digits of the fraction: a size of 26 would mean a scale of 6.
  EXPECT_EQ(static_cast<SQLULEN>(scale), size - 20) << "the digits after the seconds";
  ASSERT_EQ(SQLDescribeParam(insert, 3, &type, &size, &scale, nullptr), SQL_SUCCESS);
  EXPECT_EQ(type, SQL_CHAR);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(scale, 0);
}

TEST_F(Arrays, ParametersAreNotDescribedWhereTheConnectionSaysNot) {
  Connection without(env, "DescribeParam=0;");
  Stmt insert(without);
  // The local statement hides the method of the same name, hence this->.
  ASSERT_EQ(SQLPrepare(insert, sqlText(this->insert()), SQL_NTS), SQL_SUCCESS) << insert.message();
  SQLSMALLINT type = 77;
  // The statement is prepared, so the refusal is HYC00, feature not supported, and not HY010. The
  // 77 shows that the type isn't written.
  EXPECT_EQ(SQLDescribeParam(insert, 1, &type, nullptr, nullptr, nullptr), SQL_ERROR);
  EXPECT_EQ(insert.sqlstate(), "HYC00") << insert.message();
  EXPECT_EQ(type, 77);

  Stmt call(without);
  ASSERT_EQ(SQLPrepare(call, sqlText("CALL SYSCS_UTIL.SYSCS_SET_DATABASE_PROPERTY(?, ?)"), SQL_NTS),
            SQL_SUCCESS)
      << call.message();
  EXPECT_EQ(SQLDescribeParam(call, 1, &type, nullptr, nullptr, nullptr), SQL_ERROR);
  EXPECT_EQ(call.sqlstate(), "HYC00") << "even a CALL";
}

TEST_F(Arrays, ACallsParametersAreDescribedByTheServer) {
  // The procedure is just prepared and described, never executed, so no database property changes.
  ASSERT_EQ(SQLPrepare(stmt, sqlText("CALL SYSCS_UTIL.SYSCS_SET_DATABASE_PROPERTY(?, ?)"), SQL_NTS),
            SQL_SUCCESS)
      << stmt.message();
  SQLSMALLINT type = 0;
  SQLULEN size = 0;
  ASSERT_EQ(SQLDescribeParam(stmt, 1, &type, &size, nullptr, nullptr), SQL_SUCCESS)
      << stmt.message();
  EXPECT_EQ(type, SQL_VARCHAR);
  EXPECT_EQ(size, 128u);
}

// A set of LOB values, parameter by parameter where the server takes several rows at once: every
// value comes back as it went, the nulls, the empty ones and one longer than a request segment.
TEST_F(Arrays, ASetOfLobValuesIsStoredAsGiven) {
  Connection claimed(env, "PARAMWISEARRAYINPUT=1;");
  Stmt insertion(claimed);
  const std::string lobs = table + "L";
  ASSERT_EQ(exec(insertion, "CREATE TABLE " + lobs + " (id INTEGER, b BLOB(1M), c CLOB(1M))"),
            SQL_SUCCESS)
      << insertion.message();
  // Both LOB columns use slots of 40000 bytes, so each buffer below takes 100 * 40000 = 4,000,000
  // bytes.
  constexpr size_t sets = 100, longest = 40000;
  std::vector<SQLINTEGER> ids(sets);
  std::vector<char> blobs(sets * longest), clobs(sets * longest);
  std::vector<SQLLEN> blobLengths(sets), clobLengths(sets);
  std::vector<std::string> blobValues(sets), clobValues(sets);
  for (size_t i = 0; i < sets; ++i) {
    ids[i] = SQLINTEGER(i);
    const std::string text = "value " + std::to_string(i);
    // An ordinary BLOB value starts with the byte i and a zero, then its text: set 7 has 9 bytes.
    // The zero inside shows that the length, not a terminator, ends the value.
    blobValues[i] = i == 50 ? std::string(longest, '\0') : std::string(1, char(i)) + '\0' + text;
    // Runs for set 50 alone. The term k * 7 repeats after 256 bytes, and k / 251 shifts it, so a
    // piece that lands 256 bytes off is noticed.
    for (size_t k = 0; i == 50 && k < longest; ++k) blobValues[i][k] = char(k * 7 + k / 251);
    // The single "y" at the end shows whether the tail of the long text arrived.
    clobValues[i] = i == 50 ? std::string(longest - 1, 'x') + 'y' : text;
    // Sets ending in 5 have an empty BLOB and those ending in 6 an empty CLOB; nulls fall on 3 and
    // 4. Set 50, the long one, is touched by none of these.
    if (i % 10 == 5) blobValues[i].clear();
    if (i % 10 == 6) clobValues[i].clear();
    // A value of 40000 bytes fills its slot without a terminator, so the length arrays are what
    // bounds it.
    blobValues[i].copy(&blobs[i * longest], longest);
    clobValues[i].copy(&clobs[i * longest], longest);
    blobLengths[i] = i % 10 == 3 ? SQL_NULL_DATA : SQLLEN(blobValues[i].size());
    clobLengths[i] = i % 10 == 4 ? SQL_NULL_DATA : SQLLEN(clobValues[i].size());
  }
  ASSERT_EQ(SQLSetStmtAttr(insertion, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(sets), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(insertion, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 10, 0,
                             ids.data(), 0, nullptr),
            SQL_SUCCESS);
  // The buffer length is the distance between two values, and must equal the slot size used for
  // the copies.
  ASSERT_EQ(SQLBindParameter(insertion, 2, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BLOB, 1 << 20, 0,
                             blobs.data(), longest, blobLengths.data()),
            SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(insertion, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CLOB, 1 << 20, 0,
                             clobs.data(), longest, clobLengths.data()),
            SQL_SUCCESS);
  ASSERT_EQ(exec(insertion, "INSERT INTO " + lobs + " VALUES (?, ?, ?)"), SQL_SUCCESS)
      << insertion.message();

  Stmt query(claimed);
  ASSERT_EQ(exec(query, "SELECT id, b, c FROM " + lobs + " ORDER BY id"), SQL_SUCCESS)
      << query.message();
  // One byte more than the longest value, for the terminator that a character read appends.
  std::vector<char> read(longest + 1);
  size_t rows = 0;
  for (; SQLFetch(query) == SQL_SUCCESS; ++rows) {
    SQLINTEGER id = -1;
    ASSERT_EQ(SQLGetData(query, 1, SQL_C_SLONG, &id, 0, nullptr), SQL_SUCCESS);
    // Keys run from 0 in order, so the row number is also the index of the set to compare with.
    ASSERT_EQ(id, SQLINTEGER(rows));
    for (const SQLUSMALLINT column : {2, 3}) {
      const bool blob = column == 2;
      SQLLEN length = 0;
      const SQLRETURN rc = SQLGetData(query, column, blob ? SQL_C_BINARY : SQL_C_CHAR, read.data(),
                                      SQLLEN(read.size()), &length);
      ASSERT_TRUE(SQL_SUCCEEDED(rc)) << query.message();
      // The length array given at the insert is also the expected result: SQL_NULL_DATA must come
      // back as such, and an empty value as 0.
      const SQLLEN expected = (blob ? blobLengths : clobLengths)[rows];
      ASSERT_EQ(length, expected) << "row " << rows << " column " << column;
      if (length == SQL_NULL_DATA) continue;
      EXPECT_EQ(std::string(read.data(), size_t(length)), (blob ? blobValues : clobValues)[rows])
          << "row " << rows << " column " << column;
    }
  }
  // The loop also ends when a fetch fails, so the count makes sure that all 100 rows were
  // compared.
  EXPECT_EQ(rows, sets);
}

}  // namespace
}  // namespace zn8::test
