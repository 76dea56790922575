// How conditions become records: order, SQLSTATE, result and text.
#include <gmock/gmock.h>

#include "blocks/handles.h"
#include "config/lists.h"
#include "diag/diag.h"
#include "platform/drda/drda.h"
#include "platform/nls/messages.h"
#include "platform/sqlcode.h"
#include "support/unit/blocks.h"

namespace zn8 {
namespace {

using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;

sqlca reply(int32_t sqlcode, std::string_view sqlstate, std::string_view flags = "") {
  sqlca ca = emptySqlca();
  ca.sqlcode = sqlcode;
  setField(ca.sqlstate, sqlstate);
  setField(ca.sqlwarn, flags);
  return ca;
}

class Records : public testing::Test {
 protected:
  Records() { env.fOdbc3 = true; }

  // The SQLSTATEs of the area, which it leaves empty.
  std::string takeStates() {
    std::string states;
    for (const auto& record : area.records) {
      states.append(states.empty() ? "" : " ").append(CLI_errGetSqlstate(area, record));
    }
    CLI_errClearDiags(area);
    return states;
  }
  std::string lastText() {
    return CLI_errGetMsgText(area, area.records[area.records.size() - 1]).c_str();
  }

  cliEnv env;
  StartedDbc dbc{env, 1};
  cliDiagArea& area = dbc.diag;
};

TEST_F(Records, AnErrorChangesPlacesWithTheFirstWarning) {
  warn(area, Msg::DataTruncated);
  warn(area, Msg::OptionValueChanged);
  const cliDiagRecord* error = CLI_errPostMsg(Zrc::NoMemory, area);
  EXPECT_EQ(error, &area.records[0]);
  CLI_errPostMsg(Msg::InvalidLength, area, 1, 1, Ordering::AsPosted);
  EXPECT_EQ(takeStates(), "HY001 01S02 01004 HY090");
}

TEST_F(Records, SurviveGrowthDeletionAndMerging) {
  cliDiagArea source;
  CLI_errPostMsg(Msg::ErrorInRow, area, 0);
  for (int row = 1; row < 50; ++row) CLI_errPostSqlca(reply(-803, "23505"), source, row);
  area.sReturnCode = SQL_SUCCESS_WITH_INFO;
  source.sReturnCode = SQL_ERROR;

  CLI_errMergeDiags(area, source);
  CLI_errDeleteRecord(area, 0);
  EXPECT_TRUE(source.records.empty());
  EXPECT_EQ(area.sReturnCode, SQL_ERROR);
  ASSERT_EQ(area.records.size(), 49u);
  for (int i = 0; i < 49; ++i) EXPECT_EQ(area.records[i].iRowNumber, i + 1);
  EXPECT_TRUE(CLI_errFindSqlcaRecord(area, reply(-803, ""), 49, 0));
  EXPECT_FALSE(CLI_errFindSqlcaRecord(area, reply(-803, ""), 50, 0));
}

TEST_F(Records, RunningOutOfMemoryIsReportedWithoutMemory) {
  const uint32_t blocks = CLI_memBlockCount();
  fail(area, Msg::OutOfMemory);
  EXPECT_EQ(CLI_memBlockCount(), blocks);
  EXPECT_EQ(takeStates(), "HY001");
}

TEST_F(Records, TheOperationDecidesTheSqlstateOfAServersError) {
  using enum StmtType;
  const struct {
    int32_t sqlcode;
    StmtType kind;
    const char* state;
    SQLRETURN result = SQL_ERROR;
  } cases[] = {
      {-204, DropIndex, "42S12"},
      {-204, Select, "42S02"},
      {-204, Call, "OWN00"},
      {-1224, Commit, "08007"},
      {-30081, Connect, "08001"},
      {-30081, disconnectOperation, "01002"},
      {-30020, Insert, "40003"},
      {-952, Select, "HY008"},
      {-20001, Select, "OWN00"},
      {802, Select, "22003", SQL_SUCCESS_WITH_INFO},
      {236, Select, "00000", SQL_SUCCESS},
  };
  for (const auto& c : cases) {
    sqlca ca = reply(c.sqlcode, "OWN00");
    EXPECT_EQ(CLI_errPostServerError(ca, area, {.kind = c.kind}), c.result) << c.sqlcode;
    EXPECT_EQ(takeStates(), c.state) << c.sqlcode;
  }

  sqlca forwarded;
  sqlzSqlcodeToSqlca(forwarded, "SERVER", -969, {"-206", "C1"});
  env.fOdbc3 = false;
  CLI_errPostServerError(forwarded, area);
  EXPECT_EQ(nativeErrorOf(area.records[0]), -206);
  EXPECT_EQ(takeStates(), "S0022");
}

TEST_F(Records, TheListsTurnErrorsIntoWarningsAndHideWarnings) {
  CLI_conParseWarningList(dbc, "\"'23505', '22012',22001");
  CLI_conParseIgnoreWarnList(dbc, "'22012','01003'");
  const auto post = [&](int32_t sqlcode, const char* state) {
    sqlca ca = reply(sqlcode, state);
    return CLI_errPostServerError(ca, area);
  };
  EXPECT_EQ(post(-1, "23505"), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(post(-1, "22012"), SQL_SUCCESS);
  EXPECT_EQ(post(-1, "22001"), SQL_ERROR);
  EXPECT_EQ(post(1, "01003"), SQL_SUCCESS);
  dbc.fIgnoreWarnings = true;
  EXPECT_EQ(post(1, "01504"), SQL_SUCCESS);
  EXPECT_EQ(takeStates(), "23505 22001");
}

TEST_F(Records, WarningFlagsBecomeWarnings) {
  const struct {
    ServerType server;
    StmtType kind;
    const char* flags;
    const char* sent;
    int32_t sqlcode;
    const char* state;
  } cases[] = {
      {ServerType::Velmoran, StmtType::Connect, "W W", "00000", 36108, "01I03"},
      {ServerType::Velmoran, StmtType::Grant, "W  W W", "00000", 36117, "01007"},
      {ServerType::Velmoran, StmtType::Select, "W      W", "01000", 0, "01000"},
      {ServerType::OpenV11, StmtType::UpdateSearched, "W   W", "01504", 513, "01504"},
      {ServerType::OpenV11, StmtType::Select, "WW", "00000", 0, "01004"},
      {ServerType::OpenV11, StmtType::Select, "WP", "00000", 0, ""},
  };
  for (const auto& c : cases) {
    dbc.cliServerType = c.server;
    sqlca ca = reply(0, c.sent, c.flags);
    CLI_utlPostSqlwarnDiags(ca, area, {.kind = c.kind});
    EXPECT_EQ(ca.sqlcode, c.sqlcode) << c.flags;
    EXPECT_EQ(takeStates(), c.state) << c.flags;
  }
}

TEST_F(Records, TextsNameTheServerTheTokensAndThePlace) {
  dbc.connState = ConnState::Connected;
  dbc.serverSignatureText = "Apache Derby";
  dbc.serverProductId = "CSS10140";
  sqlca ca = reply(-20001, "42X05");
  setField(ca.sqlerrp, dbc.serverProductId);  // as the server's own SQLCAs name it
  setTokens(ca,
            "NOWHERE\x14"
            "42X05");
  CLI_errPostServerError(ca, area);
  EXPECT_EQ(lastText(),
            "[JVQ][CLI Driver][Apache Derby] SQL20001N  The table or view does not exist. "
            "Details: \"NOWHERE\". SQLSTATE=42X05");

  CLI_errPostCodepageError(area, 1252, 1208);
  EXPECT_THAT(lastText(), HasSubstr("from code page 1252 to code page 1208. SQLSTATE=57017"));

  zn8UCdiagnosticsInfo info;
  info.elements.push_back({-803, "23505", "Its own words.", 3, 2});
  area.fMsgSuffix = MsgSuffix::RowAndColumn;
  EXPECT_EQ(CLI_errPostServerError(info, 0, area), SQL_ERROR);
  EXPECT_THAT(lastText(), EndsWith("] Its own words. {Row=3,Col=2}"));

  CLI_errPostMsg(static_cast<Zrc>(0x87123456), area);
  EXPECT_THAT(lastText(), HasSubstr("0x87123456"));
  dbc.connState = ConnState::Allocated;
}

TEST_F(Records, EveryMessageWithAnSqlstateHasAText) {
  for (int16_t number = -20; number < 700; ++number) {
    if (number == 0 || CLI_errSqlstateByMsgNo(&env, Msg{number}) == "xxxxx") continue;
    EXPECT_THAT(cliMessageText(number).c_str(), EndsWith(".")) << number;
  }
}

// Each message of the driver's own has an SQLSTATE of five digits or capitals, of the class that
// its label tells: a warning's is of class 01, an error's of none of the classes of success,
// warning and no data. The numbers below 1 lend theirs to a server's errors. The lines of the
// static capture log are written to the log and never posted, but for CaptureEnded.
TEST_F(Records, EveryMessageHasAnSqlstateOfItsKind) {
  constexpr Msg logLines[] = {Msg::CaptureStarted,   Msg::MatchStarted,        Msg::MatchEnded,
                              Msg::CaptureCount,     Msg::StatementNotMatched, Msg::MatchCount,
                              Msg::CaptureFileHeader};
  int messages = 0;
  for (int16_t number = -20; number < 1000; ++number) {
    const std::string text = cliMessageText(number).c_str();
    if (number == 0 || text.empty() || std::ranges::count(logLines, Msg{number}) != 0) continue;
    ++messages;
    const std::string state(CLI_errSqlstateByMsgNo(&env, Msg{number}));
    ASSERT_THAT(state, testing::MatchesRegex("[0-9A-Z]{5}")) << number;
    const std::string label = text.substr(0, 8);
    const std::string stateClass = state.substr(0, 2);
    if (label.starts_with("CLI") && label.ends_with("W")) {
      EXPECT_EQ(stateClass, "01") << label;
    } else if (label.starts_with("CLI") || number < 0) {
      EXPECT_THAT(stateClass, testing::Not(testing::AnyOf("00", "01", "02"))) << number;
    }
  }
  EXPECT_GT(messages, 100);  // the walk reached the table
}

TEST_F(Records, ABadDumpListChangesNothing) {
  ASSERT_EQ(CLI_conParseDumpSqlcodes(dbc, "Default", area), SQL_SUCCESS);
  ASSERT_EQ(CLI_conParseDumpSqlcodes(dbc, " 911 ,952", area), SQL_SUCCESS);
  EXPECT_EQ(CLI_conParseDumpSqlcodes(dbc, "1,2x", area), SQL_ERROR);
  EXPECT_EQ(CLI_conParseDumpSqlcodes(dbc, "1,2,3,4,5,6,7,8,9,1,2,3,4,5,6,7,8,9,1,2,3", area),
            SQL_ERROR);
  EXPECT_EQ(takeStates(), "08001 08001");
  EXPECT_THAT(std::span(dbc.options.aiDumpSqlcodes).first(3), ElementsAre(911, 952, 0));

  EXPECT_TRUE(claimSqlcodeReport(911, 100, 10));
  EXPECT_FALSE(claimSqlcodeReport(911, 109, 10));
  EXPECT_TRUE(claimSqlcodeReport(911, 110, 10));
}

}  // namespace
}  // namespace zn8
