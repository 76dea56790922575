// A closed cursor leaves its plan to the connection's next cursor of the same columns, but what
// SQLGetData asked of the closed one stays with it: the next cursor's rows that nothing receives
// are passed over again, not noted for a SQLGetData that never comes.
#include <gmock/gmock.h>

#include "callback/bind_out_plan.h"
#include "callback/output.h"
#include "csm/csm.h"
#include "support/unit/blocks.h"

namespace zn8 {
namespace {

using namespace std::string_literals;

constexpr int rows = 3;

class RowSteps : public testing::TestWithParam<bool> {
 protected:
  RowSteps() {
    env.fOdbc3 = true;
    dbc.boParms.AppCodepage = cpUtf8;
    dbc.pConHandle = make<zn8UCinterface>();
    uci().owner = &dbc;
    uci().pSqlca = &dbc.sqlcaConn;
    uci().callbacks = &callbacks;
    dd->entries = {{nullable(SQLDD_INT4_LE), 4}, {nullable(SQLDD_INT4_LE), 4}};
    // Each row without an SQLCA, with its data: k and -k, neither of them null.
    for (int k = 1; k <= rows; ++k) {
      const std::string row =
          "\xFF\0"s + '\0' + char(k) + "\0\0\0"s + '\0' + char(-k) + "\xFF\xFF\xFF";
      data.insert(data.end(), row.begin(), row.end());
    }
    drdaAppendEndOfData(data, *dd);
  }

  zn8UCinterface& uci() { return *dbc.pConHandle; }

  // A cursor of the statement over the rows of `columns`, with nothing bound, readied for its
  // steps as the first fetch readies it.
  CCB& open(std::shared_ptr<dataDescriptor> columns) {
    CCB& ccb = csmOpenClientResultSet(uci(), std::move(columns), {}, data);
    csmSetCursorOwner(ccb, stmt);
    uci().pCsrMgrCB = &ccb;
    ccb.bfState2.set(CursorState2::OverridesChosen);
    csmReadyFirstStep(ccb);
    EXPECT_TRUE(CLI_boPlanSteps(stmt, ccb));
    return ccb;
  }

  // How many of the next `most` rows of the cursor a step passes over, noting nothing, before one
  // that it doesn't.
  int passedOver(CCB& ccb, int most) {
    int passed = 0;
    while (passed < most && CLI_boStepToRowInHand(stmt, ccb) && !ccb.pBindOutPlan->notedValid)
      ++passed;
    return passed;
  }

  cliEnv env;
  StartedDbc dbc{env, 1};
  StartedStmt stmt{dbc, 0};
  zn8UCcallbackFps callbacks{.appBindOut = CLI_callbDrdaOutput};
  std::shared_ptr<dataDescriptor> dd = std::make_shared<dataDescriptor>();
  Bytes data;
};

// The next cursor's descriptor is the closed one's, as the server described the same query's rows
// again (true), or another of the same columns (false).
TEST_P(RowSteps, NotesThatSQLGetDataAskedForEndWithTheirCursor) {
  const bool sameDescriptor = GetParam();
  CCB& first = open(dd);
  // A descriptor as the server described it is kept, with its plan, for the next cursor's.
  if (sameDescriptor) first.iRowLayout = 1;
  const BindOutPlan* plan = first.pBindOutPlan.get();
  EXPECT_EQ(passedOver(first, 1), 1);
  int32_t value = 0;
  SQLLEN length = 0;
  CLI_boConvertNotedValue(dbc, first, 1, CType::Long,
                          {reinterpret_cast<uint8_t*>(&value), sizeof value}, &length);
  EXPECT_EQ(passedOver(first, 1), 0) << "a row that SQLGetData may read is noted";
  csmFreeCCB(uci(), first);

  CCB& next = open(sameDescriptor ? dd : std::make_shared<dataDescriptor>(*dd));
  EXPECT_EQ(next.pBindOutPlan.get(), plan) << "the closed cursor's plan was taken";
  EXPECT_EQ(passedOver(next, rows), rows);
  csmFreeCCB(uci(), next);
}

INSTANTIATE_TEST_SUITE_P(Descriptors, RowSteps, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Same" : "OfTheSameColumns";
                         });

}  // namespace
}  // namespace zn8
