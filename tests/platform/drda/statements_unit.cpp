// The protocol layer's requests against the real server.
#include <gmock/gmock.h>

#include "platform/drda/client.h"

namespace zn8::test {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;
using testing::HasSubstr;

constexpr DDEntry integer{nullable(SQLDD_INT4_LE), 4};
// 1208 is the code page number of UTF-8. The binary entry below has no code page, as its bytes are
// not to be converted.
constexpr DDEntry varchar{nullable(SQLDD_VCMIXED), 32767, 1208};
constexpr DDEntry varbinary{nullable(SQLDD_VBYTES), 32767};

// The first column counts from "0" to count - 1, so the rows never collide in the primary key of
// t. The text is the same in each of them.
std::vector<Row> numbered(size_t count, const std::string& text = "row") {
  std::vector<Row> rows;
  for (size_t i = 0; i < count; ++i) rows.push_back({std::to_string(i), text});
  return rows;
}

// The fixture is itself the client: the drda functions take *this and leave their results in
// inherited members such as ca, completions and arrayRows, which the tests read directly.
class Statements : public testing::Test, protected Client {
 protected:
  void SetUp() override {
    ASSERT_EQ(connect(parametersOf(Derby::shared())), Zrc::Ok) << tokensOf(ca);
    // The result is ignored because the table may not exist yet. The server is shared, so a table
    // left by an earlier test has to go first.
    run("DROP TABLE t");
    ASSERT_EQ(run("CREATE TABLE t (n INT PRIMARY KEY, s VARCHAR(32000))"), "00000");
    // Committed here, so that a rollback within a test undoes the test's rows and not the table.
    drdaCommit(*this);
  }
  void TearDown() override { sqleUCappConnectReset(*this, ca, DisconnectMode::Rollback); }

  // The return value tells whether the exchange worked, not whether the rows were taken: a
  // duplicate key still gives Zrc::Ok, and the refusal is found in ca or arrayRows.
  Zrc insert(std::vector<Row> rows, bool atomic) {
    // Read before the rows are moved into prepare, since the size of a moved-from vector cannot be
    // relied on.
    const size_t count = rows.size();
    prepare("INSERT INTO t VALUES (?, ?)", {integer, varchar}, std::move(rows));
    return drdaExecuteArray(*this, count, atomic);
  }

  // This is a real query on the same connection, so it opens a unit of work if there is none. A
  // missing row or a null throws and fails the test.
  std::string count() { return query("SELECT COUNT(*) FROM t").at(0).at(0).value(); }

  // One SQLSTATE for each completion, in the order the replies came, so a test can see which
  // request of a chain failed.
  std::vector<std::string> states() const {
    std::vector<std::string> all;
    for (const Completion& completion : completions) all.push_back(completion.state());
    return all;
  }
};

TEST_F(Statements, PrepareExecuteAndCommitTravelInOneExchange) {
  const uint64_t before = statistics.exchanges;
  // 258 is 0x0102, whose two low bytes differ, so a wrong byte order would show as another number.
  // The text has five characters but seven bytes in UTF-8.
  prepare("INSERT INTO t VALUES (?, ?)", {integer, varchar}, {{"258", "grüße"}});
  // The commit rides on the execute. The flag is cleared after it, or the later requests would
  // commit as well.
  request.set(RequestFlag::EndUnitOfWork);
  ASSERT_EQ(drdaExecute(*this), Zrc::Ok);
  request.clear();

  EXPECT_EQ(statistics.exchanges, before + 1);
  // In order: the prepare, the execute and the commit. The next two checks index into this list.
  ASSERT_THAT(states(), ElementsAre("00000", "00000", "00000"));
  EXPECT_EQ(completions[1].ca.sqlerrd[2], 1);
  EXPECT_TRUE(completions[2].info.has(ReplyInfo::Committed));
  EXPECT_EQ(unitOfWork, UnitOfWork::None);
  EXPECT_THAT(query("SELECT * FROM t"), ElementsAre(Row{"258", "grüße"}));
}

TEST_F(Statements, TheUnitOfWorkFollowsTheServer) {
  // The second round shows that a rollback leaves both the table and the tracked state as they
  // were at the start: a read gives Open, an insert gives Updated, a rollback gives None.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(count(), "0");
    EXPECT_EQ(unitOfWork, UnitOfWork::Open);
    run("INSERT INTO t VALUES (1, 'a')");
    EXPECT_EQ(unitOfWork, UnitOfWork::Updated);
    drdaRollback(*this);
    EXPECT_TRUE(replyInfo.has(ReplyInfo::RolledBack));
    EXPECT_EQ(unitOfWork, UnitOfWork::None);
  }
  // Both rounds were rolled back, so the table is empty and the update finds no row, which is
  // reported as code 100 and not as an error.
  run("UPDATE t SET s = 'b'");
  EXPECT_EQ(ca.sqlcode, 100);

  run("INSERT INTO t VALUES (1, 'a')");
  // Disconnecting with a commit must keep the row. Only a new connection can show that, as the old
  // one would see its own uncommitted work.
  ASSERT_EQ(sqleUCappConnectReset(*this, ca, DisconnectMode::Commit), Zrc::Ok);
  ASSERT_EQ(connect(parametersOf(Derby::shared())), Zrc::Ok);
  EXPECT_EQ(count(), "1");
}

TEST_F(Statements, AHundredThousandRowsGoOutAndComeBack) {
  const std::vector<Row> rows = numbered(100'000);
  const uint64_t before = statistics.exchanges;
  ASSERT_EQ(insert(rows, true), Zrc::Ok) << drdaWholeTokens(*this, ca);
  // Five exchanges at most for 100,000 rows: the rows must travel many to a request, not one by
  // one.
  EXPECT_LE(statistics.exchanges, before + 5);
  // The size has to be checked first, because all_of is true for an empty range.
  ASSERT_EQ(arrayRows.size(), rows.size());
  EXPECT_TRUE(std::ranges::all_of(arrayRows, [](auto& row) { return row.sqlerrd[2] == 1; }));
  EXPECT_TRUE(query("SELECT * FROM t ORDER BY n") == rows);
  EXPECT_EQ(rowsEnd.sqlcode, 100);
}

TEST_F(Statements, ValuesOfEveryFormArriveUnchanged) {
  struct Case {
    std::string column;
    DDEntry type;
    std::string sent;
    // A case without a fourth value expects back exactly what it sent.
    std::string stored = sent;
  };
  // 9007199254740993 has no exact double, so a detour through floating point would change it. The
  // floating-point values go out little-endian and come back with their bytes reversed. Literals
  // holding zero bytes need the s suffix, without which the string would end at the first of them.
  const Case cases[] = {
      {"SMALLINT", {nullable(SQLDD_INT2_LE), 2}, "258"},
      {"BIGINT", {nullable(SQLDD_INT8_LE), 8}, "9007199254740993"},
      {"DOUBLE", {nullable(SQLDD_FLT8_IEEE_LE), 8}, "\0\0\0\0\0\0\xF8?"s, "?\xF8\0\0\0\0\0\0"s},
      {"REAL", {nullable(SQLDD_FLT4_IEEE_LE), 4}, "\0\0\xC0?"s, "?\xC0\0\0"s},
      {"DECIMAL(5,2)", {nullable(SQLDD_DECIMAL), decimalLength(5, 2)}, "\x12\x34\x5D"},
      {"DATE", {nullable(SQLDD_DATE), 10}, "2024-02-29"},
      {"TIME", {nullable(SQLDD_TIME), 8}, "23.59.58", "23:59:58"},
      {"TIME", {nullable(SQLDD_TIME), 8}, "23:59:58"},
      // Its timestamps come back with nine digits, and a field of six goes with zeros after them.
      {"TIMESTAMP",
       {nullable(SQLDD_TIMESTAMP), 26},
       "2024-02-29-23.59.58.123456",
       "2024-02-29-23.59.58.123456000"},
      {"TIMESTAMP", {nullable(SQLDD_TIMESTAMP), 29}, "2024-02-29-23.59.58.123456789"},
      {"BOOLEAN", {nullable(SQLDD_INT2_LE), 2}, "1"},
      {"VARCHAR(9)", varchar, ""},
      {"CHAR(3)", {nullable(SQLDD_FCSBCS), 3, 1208}, "ab "},
      {"VARCHAR(9)", {nullable(SQLDD_VCSBCS), 9, 819}, "\xE4", "ä"},
      {"VARCHAR(9)", {nullable(SQLDD_VCDBCS), 9, 1200}, "\x20\xAC\xD8\x3D\xDE\x00"s, "€😀"},
      {"LONG VARCHAR", {nullable(SQLDD_LVCMIXED), 32700, 1208}, std::string(32700, 'x')},
      {"CHAR(2) FOR BIT DATA", {nullable(SQLDD_FBYTES), 2}, "\0\xFF"s},
      {"VARCHAR(9) FOR BIT DATA", varbinary, "\0\xFF"s},
      {"LONG VARCHAR FOR BIT DATA", {nullable(SQLDD_LVBYTES), 32700}, std::string(32700, '\xFF')},
  };
  for (const auto& [column, type, sent, stored] : cases) {
    SCOPED_TRACE(column + " from type " + std::to_string(type.type));
    run("CREATE TABLE v (a " + column + ", b " + column + ", c " + column + ", d " + column + ")");
    const Value null;
    // Values stand at both ends with two nulls between them, one under the column's own type and
    // one as varchar. If a null took up the wrong room in the row, the last value would arrive
    // damaged.
    prepare("INSERT INTO v VALUES (?, ?, ?, ?)", {type, type, varchar, type},
            {{sent, null, null, sent}});
    ASSERT_EQ(drdaExecute(*this), Zrc::Ok) << tokensOf(ca);
    EXPECT_THAT(states(), ElementsAre("00000", "00000"));
    EXPECT_THAT(query("SELECT * FROM v"), ElementsAre(Row{stored, null, null, stored}));
    // The rollback takes back the CREATE TABLE too, so the next case can create v again with
    // another type.
    drdaRollback(*this);
  }
}

TEST_F(Statements, WideRowsAndLongStatementsAreContinued) {
  // With 70,000 spaces the statement is longer than a 16-bit length can state (65,535). The casts
  // give the markers a type, which they would lack in a bare select list.
  std::string sql = "SELECT " + std::string(70'000, ' ') + "CAST(? AS INT)";
  Row row{"0"};
  for (int i = 1; i < 200; ++i) {
    sql += ", CAST(? AS INT)";
    row.emplace_back(std::to_string(i));
  }
  // The row has grown to 200 values, "0" to "199", and the descriptor is sized from it, so
  // markers, types and values stay equal in number.
  prepare(sql += " FROM (VALUES 1) x", std::vector(row.size(), integer), {row});
  ASSERT_EQ(drdaOpenQuery(*this, {}), Zrc::Ok);
  EXPECT_THAT(readAll(0), ElementsAre(row));
}

TEST_F(Statements, ADescribeGivesTypesAndNames) {
  // Both levels must be set before the prepare, whose reply brings the two descriptions.
  describeInput = describeOutput = DescribeLevel::Extended;
  statementText = "SELECT n, s AS \"ß\", CAST(n AS DECIMAL(7,2)), X'00' FROM t WHERE s = ?";
  ASSERT_EQ(drdaPrepare(*this), Zrc::Ok);
  ASSERT_TRUE(describedOutput && describedInput);

  const dataDescriptor& columns = *describedOutput;
  // The primary key n is not nullable, nor are the cast made from it and the literal; s is. The
  // integer is described big-endian, although the tests send theirs little-endian.
  EXPECT_THAT(columns.entries,
              ElementsAre(DDEntry{SQLDD_INT4_BE, 4}, DDEntry{nullable(SQLDD_VCMIXED), 32000, 1208},
                          DDEntry{SQLDD_DECIMAL, decimalLength(7, 2)}, DDEntry{SQLDD_FBYTES, 1}));
  EXPECT_EQ(columns.extended.at(1).name, "ß");
  EXPECT_EQ(columns.extended.at(0).baseTableName, "T");
  // A marker compared with s takes the type of s, so its entry equals that of the second column.
  EXPECT_THAT(describedInput->entries, ElementsAre(columns[1]));
}

TEST_F(Statements, AFailedPrepareNeverRunsTheStatementBeforeIt) {
  // Each way of running a prepared statement is tried: a single execute, a short array, an array
  // of 40,000 rows and an open.
  const std::function<Zrc()> requests[] = {[&] { return drdaExecute(*this); },
                                           [&] { return drdaExecuteArray(*this, 2, false); },
                                           [&] { return drdaExecuteArray(*this, 40'000, true); },
                                           [&] { return drdaOpenQuery(*this, {}); }};
  for (const auto& send : requests) {
    // A valid insert is prepared and flushed first, so the section already holds a statement that
    // could run. The failing prepare then goes to the same section, chained with the request under
    // test.
    prepare("INSERT INTO t VALUES (?, ?)");
    drdaFlush(*this);
    prepare("INSERT INTO missing VALUES (?, ?)", {integer, varchar}, numbered(40'000));
    // Emptied so that the check below can tell where the error went: array requests fill it, while
    // the others report in their completion.
    arrayRows.clear();
    ASSERT_EQ(send(), Zrc::Ok) << tokensOf(ca);
    ASSERT_EQ(completions.size(), 2U);
    EXPECT_EQ(completions[0].state(), "42X05");
    EXPECT_LT(arrayRows.empty() ? completions[1].ca.sqlcode : arrayRows[1].sqlcode, 0);
    // Had the server fallen back on the earlier insert, its rows would be counted here.
    EXPECT_EQ(count(), "0");
  }
}

TEST_F(Statements, AnExecuteChainedBehindAnotherStatementsFailureStillRuns) {
  prepare("INSERT INTO t VALUES (1, 'a')");
  drdaFlush(*this);
  // The failing prepare goes to section 5, then the number returns to 4, where the valid insert
  // waits. The execute travels behind the failure but does not depend on it.
  sectionId.number = 5;
  prepare("NONSENSE");
  sectionId.number = 4;
  ASSERT_EQ(drdaExecute(*this), Zrc::Ok);
  EXPECT_THAT(states(), ElementsAre("42X01", "00000"));
  EXPECT_EQ(count(), "1");
}

TEST_F(Statements, ARefusedRowUndoesOnlyAnAtomicArray) {
  // The second row repeats the key of the first, so one row before the refusal and one after it
  // show what is kept.
  const std::vector<Row> rows{{"1", "a"}, {"1", "b"}, {"2", "c"}};
  run("INSERT INTO t VALUES (0, 'earlier work')");
  ASSERT_EQ(insert(rows, true), Zrc::Ok);
  EXPECT_TRUE(wholeArray);
  EXPECT_EQ(sqlstateOf(ca), "23505");
  // Only the row with key 0 is left: the atomic array lost its first row as well, but not the work
  // done before it in the same unit.
  EXPECT_EQ(count(), "1");

  ASSERT_EQ(insert(rows, false), Zrc::Ok);
  EXPECT_FALSE(wholeArray);
  EXPECT_EQ(sqlstateOf(arrayRows.at(1)), "23505");
  // Keys 0, 1 and 2. Without atomicity only the duplicate is left out, and the row behind it still
  // goes in.
  EXPECT_EQ(count(), "3");
}

TEST_F(Statements, AHalfBuiltRequestIsSuspendedResumedOrDropped) {
  Zrc answer = Zrc::NeedData;
  // The lambda holds answer by reference, so assigning to answer later changes what the hook
  // returns without setting it again.
  beforeValues = [&] { return answer; };
  ASSERT_EQ(insert(numbered(2), true), Zrc::NeedData);
  // A commit cannot be put into the chain while a request is only half built; it is refused until
  // that request is finished or dropped.
  EXPECT_EQ(drdaCommit(*this), Zrc::ProtocolError);
  answer = Zrc::Ok;
  // The same call with the same count resumes the suspended request. Nothing is prepared or bound
  // again.
  ASSERT_EQ(drdaExecuteArray(*this, 2, true), Zrc::Ok);
  EXPECT_EQ(count(), "2");

  for (Zrc stop : {Zrc::NeedData, Zrc::ValueTooLong}) {
    answer = stop;
    ASSERT_EQ(insert({{"7", "x"}}, true), stop);
    drdaDropRequest(*this);
    // Dropping removes only the unfinished execute. The prepare chained before it is still
    // waiting, and this flush sends it.
    ASSERT_EQ(drdaFlush(*this), Zrc::Ok);
    EXPECT_THAT(states(), ElementsAre("00000"));  // the prepare
    EXPECT_EQ(count(), "2");
  }
}

TEST_F(Statements, AnErrorAmongTheRowsEndsThem) {
  insert(numbered(5000, std::string(20, 'x')), false);
  // The divisor is zero in the row whose n equals bad: the first row, an early one, and one far
  // into the result.
  for (size_t bad : {0, 3, 4000}) {
    prepare("SELECT s, 1 / (n - " + std::to_string(bad) + ") FROM t");
    cursors.clear();
    ASSERT_EQ(drdaOpenQuery(*this, {}), Zrc::Ok);
    // The open itself may already report the error, and then there is no cursor to read. Taking ca
    // first covers that case; otherwise readAll sets rowsEnd anew.
    rowsEnd = ca;
    if (!cursors.empty()) {
      EXPECT_LE(readAll(0).size(), bad);
    }
    EXPECT_EQ(sqlstateOf(rowsEnd), "22012") << bad;
  }
  // The failed queries did not undo the insert, which is still uncommitted in the same unit of
  // work.
  EXPECT_EQ(count(), "5000");
}

TEST_F(Statements, OnlyAHeldCursorOutlivesACommit) {
  insert(numbered(3000, std::string(50, 'x')), false);
  for (bool held : {true, false}) {
    sectionId.package = held ? "SYSSH200" : "SYSSN200";
    statementText = "SELECT * FROM t";
    // The insert left its parameter descriptor bound, and this query has no markers.
    inputDD = nullptr;
    cursors.clear();
    drdaPrepare(*this, {held ? CursorAttr::WithHold : Flags<CursorAttr>()});
    ASSERT_EQ(drdaOpenQuery(*this, CursorAttr::EarlyClose), Zrc::Ok);
    EXPECT_EQ(replyInfo.has(ReplyInfo::CursorHeld), held);
    EXPECT_TRUE(replyInfo.has(ReplyInfo::BlockCursor));
    drdaCommit(*this);
    // Compared with held as a truth value: a held cursor must give all 3000 rows after the commit,
    // and the other must not. So some rows must still be at the server when the commit comes.
    EXPECT_EQ(readAll(0).size() == 3000, held);
    EXPECT_EQ(rowsEnd.sqlcode == 100, held);
    // Closing succeeds in both rounds, whether the rows were read to their end or the commit had
    // already ended the cursor.
    EXPECT_EQ(drdaCloseQuery(*this, cursors[0]), Zrc::Ok);
    EXPECT_EQ(ca.sqlcode, 0);
  }
}

TEST_F(Statements, LobValuesDoNotUpsetTheStream) {
  run("CREATE TABLE l (n INT, c CLOB)");
  const std::string piece = "CAST('" + std::string(30'000, 'x') + "' AS CLOB)";
  // The three rows hold a value of 90,000 characters, joined from pieces, one of 30,000 and a
  // null.
  run("INSERT INTO l VALUES (1, " + piece + " || " + piece + " || " + piece + "), (2, " + piece +
      ")");
  run("INSERT INTO l VALUES (3, NULL)");
  EXPECT_EQ(query("SELECT * FROM l").size(), 3U);
  EXPECT_EQ(cursors.at(0).pResultDD->lobCount, 1U);
  // A further query on the same connection shows that the replies are still read from the right
  // place after the large values.
  EXPECT_EQ(count(), "0");
}

TEST_F(Statements, TheMessageProcedureGetsLongTokensWhole) {
  // The name alone has 100 characters, more than the 70 bytes that an sqlca has for message
  // tokens, so the whole text must come from elsewhere.
  const std::string table(100, 'X');
  ASSERT_EQ(run("DELETE FROM " + table), "42X05");
  // Copied because the requests that follow write their own results into ca.
  const sqlca error = ca;
  const std::string tokens(drdaWholeTokens(*this, error));
  EXPECT_THAT(tokens, HasSubstr(table));

  const Value null;
  prepare("CALL SYSJVQ.SQLCAMESSAGE(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
          {integer, integer, varchar, varchar, integer, integer, integer, integer, integer, integer,
           varchar, varchar, varchar, varchar, varchar, integer},
          {{std::to_string(error.sqlcode), std::to_string(tokens.size()), tokens, "CSS10140", "0",
            "0", "0", "0", "0", "0", "", "42X05", "", "en_US", null, null}});
  request = {RequestFlag::Call, RequestFlag::OutputExpected};
  ASSERT_EQ(drdaExecute(*this), Zrc::Ok);
  ASSERT_THAT(states(), ElementsAre("00000", "00000"));
  ASSERT_TRUE(outputValues);
  // The message is the fifteenth of the sixteen parameters, sent as null and filled in by the
  // procedure. It can name the table in full only if the tokens arrived uncut.
  EXPECT_EQ(outputValues->at(14), "Table/View '" + table + "' does not exist.");
}

TEST_F(Statements, ACallReturnsResultSetsByTextAndByName) {
  const std::vector types(5, varchar);
  const Row arguments{std::nullopt, "APP", "T", std::nullopt, "DATATYPE='ODBC'"};
  for (bool byName : {false, true}) {
    // By name there is no prepare: the section comes from the static package, procedureName says
    // what to call, and bind supplies only the types and values.
    if (byName) {
      sectionId = {.package = String(staticPackageName), .number = 2};
      procedureName = "SYSJVQ.SQLCOLUMNS";
      bind(types, {arguments});
    } else {
      prepare("CALL SYSJVQ.SQLCOLUMNS(?,?,?,?,?)", types, {arguments});
    }
    cursors.clear();
    request = RequestFlag::Call;
    ASSERT_EQ(drdaExecute(*this), Zrc::Ok) << tokensOf(ca);
    ASSERT_EQ(cursors.size(), 1U) << sqlstateOf(ca);
    EXPECT_EQ(cursors[0].CallSectionId, sectionId);

    describeOutput = DescribeLevel::Standard;
    drdaDescribe(*this, &cursors[0]);
    // Switched off again so that the prepares and executes after it do not ask for a description.
    describeOutput = DescribeLevel::None;
    EXPECT_EQ(describedOutput->extended.at(3).name, "COLUMN_NAME");
    // Counting from zero, row 1 is the second column of t and field 3 is COLUMN_NAME, hence "S".
    EXPECT_EQ(readAll(0).at(1).at(3), "S");
  }
}

TEST_F(Statements, StaticSectionsAndSetsRun) {
  const auto runStatic = [&](uint16_t number) {
    const cliSectionId id{.package = "SYSSTAT ", .number = number};
    // section points at a local variable, so it must be set back to the member before the lambda
    // returns.
    section = &id;
    completions.clear();
    EXPECT_EQ(drdaExecute(*this), Zrc::Ok);
    section = &sectionId;
    EXPECT_THAT(states(), ElementsAre("00000")) << number;
  };
  runStatic(17);
  run("INSERT INTO t VALUES (1, 'a')");
  runStatic(18);
  runStatic(19);
  // The row inserted between the static sections is gone, so sections 18 and 19 have undone it
  // between them.
  EXPECT_EQ(count(), "0");

  bind({varchar}, {{"SYS"}});
  runStatic(34);
  EXPECT_THAT(query("VALUES CURRENT SCHEMA"), ElementsAre(Row{"SYS"}));
  statementText = "SET SCHEMA APP";
  // The statement is taken from statementText and run without a prepare. It also puts the schema
  // back, as an unqualified t would otherwise be looked up in SYS.
  ASSERT_EQ(drdaSet(*this), Zrc::Ok);
  EXPECT_THAT(query("VALUES CURRENT SCHEMA"), ElementsAre(Row{"APP"}));
}

TEST_F(Statements, ARollbackByTheServerIsReportedAndLeavesNoPartOfAnArray) {
  Client other;
  ASSERT_EQ(other.connect(parametersOf(Derby::shared())), Zrc::Ok);
  // The second connection leaves its insert uncommitted and so keeps key 1 locked.
  other.run("INSERT INTO t VALUES (1, 'locked')");

  // Row 0 goes in, then row 1 waits for the lock until the server gives up and rolls back. Though
  // the array is not atomic, row 0 is lost too, so the error is reported for the whole array.
  ASSERT_EQ(insert(numbered(3), false), Zrc::Ok);
  EXPECT_TRUE(wholeArray);
  EXPECT_EQ(sqlstateOf(ca), "40XL1");
  EXPECT_TRUE(replyInfo.has(ReplyInfo::RolledBack));
  // The other connection must let go of its lock before the count, which would otherwise wait for
  // the same row.
  drdaRollback(other);
  EXPECT_EQ(count(), "0");
}

}  // namespace
}  // namespace zn8::test
