// The protocol layer against the scripted server: other families' representations, and faults.
#include <gmock/gmock.h>

#include "convert/value_reader.h"
#include "convert/value_writer.h"
#include "platform/sqlca.h"
#include "support/scripted_server.h"

namespace zn8 {
namespace {

using namespace test;
using namespace std::chrono_literals;
using namespace std::string_literals;
using testing::ElementsAre;

// What the callbacks have been given.
struct Received {
  std::vector<sqlca> completions;
  std::vector<ServerCursor> cursors;
  Bytes rows;
  std::string outputValues;
  size_t arrayRows = 0;
  size_t inputs = 0;
  // With SIZE_MAX no call waits, since the counter never gets there. Assigning {} to `received`
  // brings this default back.
  size_t waitingInput = SIZE_MAX;  // the call of the input callback that waits for data
} received;

// The lambdas capture nothing, so all that they keep goes into the global `received`.
const zn8UCcallbackFps callbacks{
    .input =
        [](zn8UCinterface& uci) {
          // The call that waits is counted too, so with 2 the calls 0 and 1 write a row, call 2
          // waits, and a later call would write again.
          if (received.inputs++ == received.waitingInput) return Zrc::NeedData;
          ValueWriter writer(uci);
          writer.indicator(WireIndicator::Present);
          // What is written must fit the descriptors of the tests: a four-byte integer first, then
          // a nullable value, then long strings. A null is its indicator alone, with no bytes
          // after it.
          writer.number<int32_t>(-7);
          writer.indicator(WireIndicator::Null);
          for (size_t i = 2; i < uci.inputDD->size(); ++i)
            writer.clientbiWriteVarLength(asBytes(std::string(30000, 'x')));
          return Zrc::Ok;
        },
    .executeBindOut =
        [](zn8UCinterface& uci) {
          received.outputValues.assign(uci.readWindow.next, uci.readWindow.end);
          return Zrc::Ok;
        },
    .complete =
        [](zn8UCinterface& uci, Zrc) {
          // A copy, because pSqlca points to the one `ca` of the fixture, which later replies
          // overwrite.
          received.completions.push_back(*uci.pSqlca);
          return Zrc::Ok;
        },
    .completeArray =
        [](zn8UCinterface& uci, std::span<const sqlca> rows, bool, Zrc) {
          received.arrayRows = rows.size();
          // Kept in the same list as the completions of single statements, so a test that counts
          // completions counts both kinds.
          received.completions.push_back(*uci.pSqlca);
          return Zrc::Ok;
        },
    .openCursor =
        [](zn8UCinterface&, ServerCursor&& opened) {
          received.cursors.push_back(std::move(opened));
          return Zrc::Ok;
        },
    .storeQueryBlock =
        [](zn8UCinterface&, Bytes&& block) {
          // Blocks are joined end to end, so that a row which spans two of them can be read as one
          // run of bytes.
          received.rows.insert(received.rows.end(), block.begin(), block.end());
          return Zrc::Ok;
        },
};

class Scripted : public testing::Test {
 protected:
  Scripted() {
    // The global outlives each test, so what the test before left in it has to go first.
    received = {};
    uci.callbacks = &callbacks;
    uci.pSqlca = &ca;
    uci.section = &section;
    uci.receiveTimeout = 30s;
  }

  // The default password has a letter outside ASCII: where the server accepts only that password,
  // a connect succeeds only if the letter survives the conversion to the server's encoding.
  Zrc connect(std::string_view password = "sécret", std::string_view database = "SAMPLE") {
    const std::string port = std::to_string(server.port());
    return sqleUCappConnect(uci,
                            {.host = "127.0.0.1",
                             .service = port,
                             .database = database,
                             .user = "tester",
                             .password = password,
                             .queryBlockSize = 100000},
                            ca);
  }

  Zrc prepare(std::string_view sql) {
    uci.statementText = sql;
    return drdaPrepare(uci);
  }

  // The bytes of each value of the received rows, which have no nullable columns.
  std::vector<std::string> values(const dataDescriptor& dd) {
    // Hands the reader everything received as one piece, so this is called once the fetches of
    // interest are done.
    const auto allRows = [](zn8UCinterface&, RowData& next) {
      next.bytes = received.rows;
      return Zrc::Ok;
    };
    Bytes gathered;
    ValueReader reader(uci, {allRows}, gathered);
    std::vector<std::string> all;
    // Each row begins with its own SQLCA. The loop ends when that cannot be read, or when `end` is
    // filled in place of a further row.
    for (std::optional<sqlca> end; !failed(reader.rowSqlca(dd, end)) && !end;) {
      // One more byte stands between the SQLCA and the first column; left unread, it would shift
      // every value after it.
      reader.skip(1);
      for (ByteView bytes; const DDEntry& entry : dd.entries) {
        // On a failure the values read so far are returned, so the caller's comparison fails and
        // shows how far the reading came.
        if (failed(reader.value(wireLayout(entry), bytes))) return all;
        all.emplace_back(asText(bytes));
      }
    }
    return all;
  }

  // Members are destroyed in reverse order, so the server is still there when `uci` goes.
  ScriptedServer server;
  zn8UCinterface uci;
  sqlca ca = emptySqlca();
  cliSectionId section{.package = "SYSSH200", .number = 4};
};

TEST_F(Scripted, EachFamilyIsHeardInItsOwnRepresentation) {
  // The same row in each representation. The integer 0x102 is 02 01 00 00 with the low byte first
  // and 00 00 01 02 otherwise. The real 1.0 is 3F800000 in IEEE form, but 41100000 in hexadecimal
  // floating point: exponent 0x41 means 16 to the first, times a fraction of 1/16. The decimal
  // -12.34 is the digits 01234 and the sign D everywhere. "A " is C1 40 in EBCDIC.
  const struct {
    ServerIdentity identity;
    // Literals with zero bytes need the `s` suffix: taken as a plain C string, "\0\0\1\2" would
    // end at once and be empty.
    std::array<std::string, 4> row;
  } cases[] = {
      {ServerIdentity::open(), {"\2\1\0\0"s, "\0\0\x80\x3F"s, "\x01\x23\x4D", "A "}},
      {ServerIdentity::host(), {"\0\0\1\2"s, "\x41\x10\0\0"s, "\x01\x23\x4D", "\xC1\x40"}},
      {ServerIdentity::midrange(), {"\0\0\1\2"s, "\x3F\x80\0\0"s, "\x01\x23\x4D", "\xC1\x40"}},
      {ServerIdentity::velmoran(), {"\0\0\1\2"s, "\x3F\x80\0\0"s, "\x01\x23\x4D", "A "}},
  };
  server.acceptOnly("tester", "sécret");
  server.on("SELECT", {.query = {.columns = {{"ID", WireType::Integer, 0, 0, false},
                                             {"R", WireType::Real, 0, 0, false},
                                             {"D", WireType::Decimal, 5, 2, false},
                                             {"NÄME", WireType::Char, 2, 0, false}},
                                 .rows = {{0x102, 1.0, -1234, "A"}}}});
  uci.describeOutput = DescribeLevel::Extended;
  for (const auto& [identity, row] : cases) {
    SCOPED_TRACE(identity.className);
    // Otherwise cursors.at(0) would be the cursor of the family before, and its rows would stand
    // ahead of the new ones.
    received = {};
    server.claimToBe(identity);
    ASSERT_EQ(connect(), Zrc::Ok) << tokensOf(ca);
    EXPECT_EQ(std::string_view(uci.server.className), identity.className);
    // sqlerrp has a fixed width and no terminator, hence the view with an explicit size.
    EXPECT_EQ(std::string_view(ca.sqlerrp, sizeof ca.sqlerrp), identity.productId);

    ASSERT_EQ(prepare("SELECT"), Zrc::Ok);
    ASSERT_TRUE(uci.describedOutput);
    EXPECT_EQ(uci.describedOutput->extended.at(3).name, "NÄME");
    EXPECT_EQ(uci.describedOutput->entries.at(2).length, decimalLength(5, 2));
    ASSERT_EQ(drdaOpenQuery(uci, {}), Zrc::Ok);
    EXPECT_THAT(values(*received.cursors.at(0).pResultDD), testing::ElementsAreArray(row));

    server.failNext(drda::RDBCMM, {-911, "40001", {"2", "Größe"}});
    drdaCommit(uci);
    EXPECT_EQ(sqlstateOf(ca), "40001");
    // The tokens are joined by the byte 0xFF. The escape ends before the G only because G is no
    // hexadecimal digit; a token that began with A to F would be swallowed by it.
    EXPECT_EQ(tokensOf(ca), "2\xFFGröße");
    EXPECT_TRUE(uci.replyInfo.has(ReplyInfo::RolledBack));
  }
}

// An SQLCA without tokens, as a success answers each row of an array, is read at its fixed places
// where the server writes UTF-8, and field by field elsewhere: either way every field comes out the
// same, whatever the sender's byte order.
TEST_F(Scripted, AnSqlcaWithoutTokensComesOutWholeInEveryFamily) {
  // The values are chosen to show a slip: 0x01020304 reads as 0x04030201 in the wrong byte order,
  // -2 needs its sign, and "W W" has a blank between two flags.
  const Status statuses[] = {
      {.rowCount = 1},
      {.sqlcode = 466,
       .sqlstate = "0100C",
       .rowCount = 0x01020304,
       .rowsOfCursor = -2,
       .warningFlags = "W W"},
      {.sqlcode = -803, .sqlstate = "23505"},
  };
  for (const ServerIdentity& identity :
       {ServerIdentity::open(), ServerIdentity::host(), ServerIdentity::midrange(),
        ServerIdentity::velmoran(), ServerIdentity::derby()}) {
    SCOPED_TRACE(identity.className);
    server.claimToBe(identity);
    ASSERT_EQ(connect(), Zrc::Ok) << tokensOf(ca);
    for (const Status& status : statuses) {
      SCOPED_TRACE(status.sqlstate);
      server.on("UPDATE", {.status = status});
      received = {};
      uci.statementText = "UPDATE t SET n = 1";
      // The return code is not looked at, as one of the statuses is an error; the completion tells
      // the outcome.
      drdaExecuteImmediate(uci);
      ASSERT_EQ(received.completions.size(), 1U);
      const sqlca& got = received.completions[0];
      EXPECT_EQ(got.sqlcode, status.sqlcode);
      EXPECT_EQ(sqlstateOf(got), status.sqlstate);
      EXPECT_EQ(std::string_view(got.sqlerrp, sizeof got.sqlerrp), identity.productId);
      // The second status, for example, gives 0, -2, 16909060, 0, 0, 0.
      EXPECT_THAT(got.sqlerrd, ElementsAre(0, status.rowsOfCursor, status.rowCount, 0, 0, 0));
      std::string flags = status.warningFlags;
      flags.resize(sizeof got.sqlwarn, ' ');
      EXPECT_EQ(std::string_view(got.sqlwarn, sizeof got.sqlwarn), flags);
      EXPECT_EQ(tokensOf(got), "");
      // The whole field is compared, so that bytes left behind the empty tokens would show.
      EXPECT_EQ(std::string_view(got.sqlerrmc, sizeof got.sqlerrmc),
                std::string(sizeof got.sqlerrmc, ' '));
      EXPECT_TRUE(drdaIsConnected(uci));
    }
  }
}

TEST_F(Scripted, RefusedConnectsSayWhy) {
  server.acceptOnly("tester", "sécret");
  server.serveOnly("SAMPLE");
  connect("wrong");
  EXPECT_EQ(ca.sqlcode, -30082);
  connect("sécret", "OTHER");
  EXPECT_EQ(ca.sqlcode, -30061);
  // Password and database are right from here on, so the refusal can come only from this failure.
  // It is used up by one connect, which lets the last one succeed.
  server.failNext(drda::ACCRDB, {-1035, "57019"});
  connect();
  EXPECT_EQ(ca.sqlcode, -1035);
  // Waited for before the last connect, which opens a connection that stays open.
  EXPECT_TRUE(server.awaitAllClosed());
  EXPECT_EQ(connect(), Zrc::Ok);
}

TEST_F(Scripted, LongRequestsAndRepliesAreContinued) {
  const std::string text(30000, 'x');
  server.on("SELECT", {.query = {.columns = {{"T", WireType::Varchar, 32000, 0, false}},
                                 .rows = std::vector<Row>(7, {text}),
                                 .closedAtEnd = true}});
  dataDescriptor parameters;
  parameters.entries = {{SQLDD_INT4_LE, 4}, {nullable(SQLDD_INT8_LE), 8}};
  // Keeps the two entries above and adds three long strings. At 30000 bytes each they come to
  // 90000, more than the 32767 bytes that one segment can hold.
  parameters.entries.resize(5, {SQLDD_VCMIXED, 32000, 1208});
  ASSERT_EQ(connect(), Zrc::Ok);
  ASSERT_EQ(prepare("SELECT"), Zrc::Ok);
  uci.inputDD = &parameters;
  ASSERT_EQ(drdaOpenQuery(uci, {}), Zrc::Ok);
  EXPECT_EQ(drdaFetch(uci, received.cursors.at(0), {}), Zrc::Ok);
  // Seven rows of 30000 bytes make 210000, which blocks of 100000 bring in three parts: one with
  // the open and one with each fetch, the last of which also reports the end.
  EXPECT_EQ(drdaFetch(uci, received.cursors.at(0), {}), Zrc::EndOfData);
  // Compared inside EXPECT_TRUE, so that a failure does not print the long values.
  EXPECT_TRUE(values(*received.cursors[0].pResultDD) == std::vector(7, text));

  const ReceivedRequest open = server.requests(drda::OPNQRY).at(0);
  EXPECT_EQ(open.package + std::to_string(open.section), "SYSSH2004");
  ASSERT_EQ(open.parameters.size(), 5U);
  EXPECT_EQ(open.parameters[0].integer(), -7);
  EXPECT_FALSE(open.parameters[1].bytes);
  EXPECT_TRUE(open.parameters[4].bytes == text);
}

TEST_F(Scripted, ACallBringsOutputValuesAndResultSets) {
  const std::vector<Column> columns{{"N", WireType::Smallint, 0, 0, false}};
  server.on("CALL", {.parameters = {{"P", WireType::Varchar}},
                     .outputValues = {"out"},
                     .resultSets = {{.columns = columns, .rows = {{1}}, .cursorName = "C1"},
                                    {.columns = columns, .held = true, .cursorName = "C2"}}});
  ASSERT_EQ(connect(), Zrc::Ok);
  ASSERT_EQ(prepare("CALL p(?)"), Zrc::Ok);
  uci.request = {RequestFlag::Call, RequestFlag::OutputExpected};
  ASSERT_EQ(drdaExecute(uci), Zrc::Ok);
  // A two-byte length, high byte first, then the text. Without the `s` suffix the expected ending
  // would be empty and match anything.
  EXPECT_THAT(received.outputValues, testing::EndsWith("\0\3out"s));
  ASSERT_EQ(received.cursors.size(), 2U);
  // The second result set has no rows and still opens a cursor.
  EXPECT_EQ(received.cursors[1].szCursorName, "C2");
  EXPECT_TRUE(received.cursors[1].bfAttributes.has(CursorAttr::WithHold));
  EXPECT_THAT(server.statements(), ElementsAre("CALL p(?)"));
}

TEST_F(Scripted, AFaultyServerCostsTheConnectionAndEveryReplyStillCompletes) {
  // A silent server is noticed only when this time runs out, so the fixture's 30 seconds would
  // hold the test up.
  uci.receiveTimeout = 300ms;
  for (Fault fault :
       {Fault::Close, Fault::Silence, Fault::Garbage, Fault::Truncated, Fault::HugeLength}) {
    SCOPED_TRACE(int(fault));
    received = {};
    ASSERT_EQ(connect(), Zrc::Ok);
    server.breakNext(drda::EXCSQLIMM, fault);
    uci.statementText = "DELETE FROM t";
    uci.request = RequestFlag::EndUnitOfWork;
    EXPECT_EQ(drdaExecuteImmediate(uci), Zrc::CommunicationError);
    EXPECT_LT(ca.sqlcode, 0);
    // One for the statement and one for the commit that EndUnitOfWork adds to it, though neither
    // reply can be read.
    EXPECT_EQ(received.completions.size(), 2U);
    EXPECT_FALSE(drdaIsConnected(uci));
  }
}

// The program identifier is a setting of the connection: it reaches the server even when the
// statement that it went ahead of does not, and again on a new connection, which starts without it.
TEST_F(Scripted, TheProgramIdReachesEachConnectionOnce) {
  const auto programIds = [&] {
    std::vector<std::string> sent;
    for (const ReceivedRequest& request : server.requests(drda::EXCSQLSET)) {
      sent.push_back(request.sql);
    }
    // Each call thus reports only what was sent since the one before.
    server.forgetRequests();
    return sent;
  };
  dataDescriptor parameters;
  parameters.entries = {{SQLDD_INT4_LE, 4}};
  ASSERT_EQ(connect(), Zrc::Ok);
  uci.programId = "payroll";
  uci.inputDD = &parameters;
  // The very first input call waits, so the execute stops for data and can be dropped before it is
  // sent.
  received.waitingInput = 0;
  ASSERT_EQ(drdaExecute(uci), Zrc::NeedData);
  drdaDropRequest(uci);

  uci.inputDD = nullptr;
  uci.statementText = "DELETE FROM t";
  for (int connection = 0; connection < 2; ++connection) {
    SCOPED_TRACE(connection);
    received.completions.clear();
    EXPECT_EQ(drdaExecuteImmediate(uci), Zrc::Ok);
    // The setting's own reply is not reported: only the DELETE completes.
    ASSERT_EQ(received.completions.size(), 1U);
    EXPECT_EQ(sqlstateOf(received.completions[0]), "00000");
    // The second statement on the same connection must not send the setting again, so the list
    // below has one element.
    EXPECT_EQ(drdaExecuteImmediate(uci), Zrc::Ok);
    EXPECT_THAT(programIds(), ElementsAre("SET CLIENT PROGRAMID 'payroll'"));
    ASSERT_EQ(connect(), Zrc::Ok);
  }
}

// A fetch whose override has a type that cannot be described is refused before it is sent.
TEST_F(Scripted, AnOverrideThatCannotBeWrittenIsNotSent) {
  server.on("SELECT",
            {.query = {.columns = {{"X", WireType::Varchar, 100, 0, false}}, .rows = {{"<a/>"}}}});
  ASSERT_EQ(connect(), Zrc::Ok);
  ASSERT_EQ(prepare("SELECT"), Zrc::Ok);
  ASSERT_EQ(drdaOpenQuery(uci, {}), Zrc::Ok);
  // A reference into the vector, good only while no further cursor is opened.
  ServerCursor& cursor = received.cursors.at(0);
  auto overrides = makeShared<dataDescriptor>();
  overrides->entries = {{nullable(SQLDD_XMLBIN), 0}};
  cursor.pOverrideDD = overrides;
  server.forgetRequests();
  EXPECT_EQ(drdaFetch(uci, cursor, {}), Zrc::NotSupported);
  EXPECT_TRUE(server.requests(drda::CNTQRY).empty());
  // The refusal comes before anything is written, so the connection is not left in the middle of a
  // request.
  EXPECT_TRUE(drdaIsConnected(uci));
}

// A flush while a row of a multi-row execute waits for its data sends the rows that are complete,
// counted as such; with none complete it sends no execute.
TEST_F(Scripted, AFlushEndsAMultiRowExecuteWithTheRowsThatAreComplete) {
  dataDescriptor parameters;
  parameters.entries = {{SQLDD_INT4_LE, 4}, {nullable(SQLDD_INT8_LE), 8}};
  ASSERT_EQ(connect(), Zrc::Ok);
  for (size_t complete : {2, 0}) {
    SCOPED_TRACE(complete);
    uci.inputDD = nullptr;
    ASSERT_EQ(prepare("INSERT INTO t VALUES (?, ?)"), Zrc::Ok);
    server.forgetRequests();
    // Set after the prepare, so that nothing it reported is counted. The input calls are numbered
    // from 0, so exactly `complete` rows are written before one waits.
    received = {.waitingInput = complete};
    uci.inputDD = &parameters;
    uci.request = RequestFlag::MultiRow;
    ASSERT_EQ(drdaExecuteArray(uci, 3, false), Zrc::NeedData);
    EXPECT_EQ(drdaFlush(uci), Zrc::Ok);
    EXPECT_EQ(received.arrayRows, complete);
    // Tells a flush that reported 0 rows from one that reported nothing, as arrayRows is 0 in
    // both.
    ASSERT_EQ(received.completions.size(), 1U);
    EXPECT_EQ(sqlstateOf(received.completions[0]), "00000");
    const auto executes = server.requests(drda::EXCSQLSTT);
    ASSERT_EQ(executes.size(), complete == 0 ? 0U : 1U);
    // No execute was sent, so there is no executes[0] to look at.
    if (complete == 0) continue;
    EXPECT_EQ(executes[0].rows, complete);
    ASSERT_EQ(executes[0].parameters.size(), 2 * complete);
    // Two parameters a row, one row after the other: index 2 is the first value of the second row.
    EXPECT_EQ(executes[0].parameters[2].integer(), -7);
    EXPECT_TRUE(drdaIsConnected(uci));
  }
}

}  // namespace
}  // namespace zn8
