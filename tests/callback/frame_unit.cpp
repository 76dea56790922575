// How the data callbacks report, and what they leave for the API call.
#include "callback/frame.h"
#include "support/unit/blocks.h"

#include <gmock/gmock.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/log/log.h"
#include "platform/text.h"

namespace zn8 {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

std::string productTrace() {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("zn8frame" + std::to_string(getpid()) + ".trc");
  EXPECT_TRUE(sqlt_dump_trace(file.string()));
  stopProductTrace();
  std::ostringstream text;
  text << std::ifstream(file).rdbuf();
  std::filesystem::remove(file);
  return text.str();
}

class Frame : public testing::Test {
 protected:
  Frame() {
    env.fOdbc3 = true;
    dbc.pCurrentStmt = &stmt;
    dd.reset(3);
    uci.owner = &dbc;
    uci.pSqlca = &dbc.sqlcaConn;
    uci.replyDD = uci.inputDD = &dd;
  }

  void reply(const std::string& bytes) {
    const ByteView view = asBytes(bytes);
    uci.readWindow = {view.data(), view.data() + view.size()};
  }

  // "SQLSTATE row column" of each.
  std::vector<std::string> records() const {
    std::vector<std::string> all;
    for (const cliDiagRecord& record : stmt.diag.records)
      all.emplace_back(concat(CLI_errGetSqlstate(stmt.diag, record), ' ', record.iRowNumber, ' ',
                              record.iColumnNumber));
    return all;
  }

  static Zrc report(BindOut& call, int64_t row, Zrc rc) {
    if (row != call.iRow) call.RowFlags.clear();
    call.iRow = row;
    call.iCol = 2;
    return CLI_boPostConvDiag(call, rc);
  }

  cliEnv env;
  StartedDbc dbc{env, 1};
  StartedStmt stmt{dbc, 0};
  dataDescriptor dd;
  zn8UCinterface uci;
};

TEST_F(Frame, ARowsetFailsOnlyWhenEveryRowDoes) {
  BindOut call(uci, replyAccessor);
  call.fetchFunction = FetchFunction::FetchScroll;
  call.iNumRows = 2;
  call.iSourceBytesConsumed = 5;
  EXPECT_EQ(report(call, 0, Zrc::Truncated), Zrc::Ok);
  EXPECT_EQ(stmt.diag.records[0].iBytesProcessed, 5);
  EXPECT_EQ(report(call, 0, Zrc::OutOfRange), Zrc::Ok);
  EXPECT_TRUE(call.RowFlags.all({RowFlag::WithInfo, RowFlag::Error, RowFlag::Unbound}));
  EXPECT_THAT(records(), ElementsAre("22003 1 3", "01004 1 3"));

  report(call, 0, Zrc::InvalidDatetime);
  EXPECT_EQ(dbc.flReplyStatus, ReplyStatus::Warning) << "two errors in one row are one failed row";
  report(call, 1, Zrc::OutOfRange);
  EXPECT_TRUE(dbc.flReplyStatus.has(ReplyStatus::Error));
}

TEST_F(Frame, ExtendedFetchAnnouncesTheRowAndOnlyWarns) {
  BindOut call(uci, replyAccessor);
  call.fetchFunction = FetchFunction::ExtendedFetch;
  call.iNumRows = 2;
  report(call, 0, Zrc::OutOfRange);
  report(call, 1, Zrc::OutOfRange);
  EXPECT_THAT(records(), ElementsAre("01S01 1 0", "22003 1 3", "01S01 2 0", "22003 2 3"));
  EXPECT_EQ(dbc.flReplyStatus, ReplyStatus::Warning);
}

TEST_F(Frame, ARowsSqlcaIsPostedOnce) {
  BindOut call(uci, replyAccessor);
  for (int i = 0; i < 2; ++i) {
    sqlca ca = CLI_errInitSqlca("test", -302);
    EXPECT_EQ(CLI_boPostConvDiag(call, ca), Zrc::Ok);
  }
  EXPECT_EQ(records().size(), 1U);
  EXPECT_EQ(dbc.flReplyStatus, ReplyStatus::Error);
}

TEST_F(Frame, SkippedValuesAreConsumedAndLobsRegistered) {
  dd.entries = {{SQLDD_VCMIXED, 9},
                {.type = SQLDD_LOBBYTES, .lobHeaderSize = 9},
                {.type = SQLDD_LOBCMIXED, .lobHeaderSize = 4}};
  const auto bytes = "\0\2hi"s + "\1\0\0\0\0\0\0\0\3xyz"s + "\0\0\1\0"s + "!";
  reply(bytes);
  BindOut call(uci, replyAccessor);
  DataInfoList lobs;
  call.pLobList = &lobs;
  const auto skipRow = [](BindOut& row) {
    Zrc rc = Zrc::Ok;
    for (; row.iCol < row.dd.size() && !failed(rc); ++row.iCol) rc = CLI_boLocateValue(row);
    return rc;
  };
  EXPECT_EQ(runBindOut(call, skipRow), Zrc::Ok);
  EXPECT_EQ(uci.readWindow.left(), 1U);
  EXPECT_EQ(dd.deferredLobCount, 1U);
  ASSERT_EQ(lobs.entries.size(), 2U);
  EXPECT_EQ(lobs.entries[1].column, 3);
  EXPECT_EQ(lobs.entries[1].bytesLeft, 256);
}

// A negative length, or a type whose length on the wire is unknown: the rest cannot be read.
TEST_F(Frame, ADamagedReplyFailsTheWholeCall) {
  const auto bytes = "\xFF\xFF"s;
  for (const SqlddType type : {SQLDD_VCMIXED, SqlddType(0x7FF0)}) {
    SCOPED_TRACE(int(type));
    stmt.diag.records.clear();
    dd[0] = {type, 9};
    reply(bytes);
    BindOut call(uci, replyAccessor);
    call.iNumRows = 10;
    const Zrc rc = runBindOut(call, [](BindOut& each) { return CLI_boLocateValue(each); });
    EXPECT_EQ(withoutComponent(rc), withoutComponent(Zrc::MalformedValue));
    EXPECT_THAT(records(), ElementsAre("58004 1 1"));
    EXPECT_TRUE(dbc.flReplyStatus.has(ReplyStatus::Error));
  }
}

TEST_F(Frame, ABindInReportsItsOwnFailureAndNothingElse) {
  BindIn call(uci);
  EXPECT_EQ(runBindIn(call, [](BindIn&) { return Zrc::NeedData; }), Zrc::NeedData);
  stmt.fCancelPending = true;
  EXPECT_EQ(runBindIn(call, [](BindIn&) { return Zrc::OutOfRange; }), Zrc::Cancelled);
  EXPECT_THAT(records(), IsEmpty());

  stmt.fCancelPending = false;
  uci.pSqlca->sqlcode = 100;  // left by an earlier reply
  call.iRow = 3;
  call.column = 2;
  EXPECT_EQ(runBindIn(call, [](BindIn&) -> Zrc { throw std::bad_alloc(); }), Zrc::NoMemory);
  EXPECT_THAT(records(), ElementsAre("HY001 4 2"));
  EXPECT_EQ(dbc.flReplyStatus, ReplyStatus::Error);
}

// A traced output value shows no byte beyond its buffer: neither the length that a truncation
// reports nor a text without terminator leads the trace past it.
TEST_F(Frame, ATracedParameterShowsOnlyWhatItsBufferHolds) {
  BindOut call(uci, replyAccessor);
  const std::string memory = "abcdXYZ efghQRS";
  const ByteView bytes = asBytes(memory);
  const SQLLEN reported = 100, nts = SQL_NTS;
  sqltTraceFacilityCLICreate(1 << 20);
  CLI_boTraceParam(call, {1, CType::Char, bytes.first(4), &reported, nullptr});
  CLI_boTraceParam(call, {2, CType::Char, bytes.subspan(8, 4), &nts, nullptr});
  CLI_boTraceParam(call, {3, CType::Char, bytes.subspan(8, 4), nullptr, nullptr});
  const std::string trace = productTrace();
  EXPECT_THAT(trace, HasSubstr(": 1 1 1 1 abcd\n"));
  EXPECT_THAT(trace, HasSubstr(": 1 2 1 1 efgh\n"));
  EXPECT_THAT(trace, HasSubstr(": 1 3 1 1 efgh\n"));
  EXPECT_THAT(trace, Not(HasSubstr("abcdX")));
  EXPECT_THAT(trace, Not(HasSubstr("efghQ")));
}

}  // namespace
}  // namespace zn8
