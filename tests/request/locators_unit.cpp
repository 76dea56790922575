// The locators that a fetch takes on the driver's own account are freed by statements that wait
// for the next request, each in the section for its kind of locator.
#include <gmock/gmock.h>

#include "api/handle_table.h"
#include "blocks/handles.h"
#include "request/request.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using testing::ElementsAre;

TEST(DriverLocators, AreFreedWithTheNextRequestAndOnlyTheDriversOwn) {
  ScriptedServer server;
  Env env;
  Dbc dbc(env);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString())));
  cliDbc* connection = findConnection(connectionNumber(SQL_HANDLE_DBC, dbc));
  ASSERT_TRUE(connection);
  Stmt stmt(dbc);
  cliStmt& internal = *CLI_dstLookupStmt(*connection, valueOf(stmt));

  internal.pLocatorList.entries = {
      {11, {LocatorFlag::Blob, LocatorFlag::MustFree}},
      {12, {LocatorFlag::Clob}},  // the application's: it frees it itself
      {13, {LocatorFlag::Clob, LocatorFlag::MustFree}},
      {14, {LocatorFlag::Dbclob, LocatorFlag::MustFree}},
  };
  internal.iLocatorsToFree = 3;
  server.forgetRequests();
  EXPECT_EQ(CLI_sqlFreeLocators(internal, internal.diag), SQL_SUCCESS);
  EXPECT_EQ(internal.iLocatorsToFree, 0);
  EXPECT_TRUE(internal.pLocatorList.entries.empty());
  EXPECT_TRUE(server.requests(drda::EXCSQLSTT).empty()) << "nothing is sent on their own";

  ASSERT_EQ(SQLExecDirect(stmt, sqlText("UPDATE t SET a = 1"), SQL_NTS), SQL_SUCCESS)
      << stmt.message();
  std::vector<std::pair<WireType, int64_t>> freed;
  for (const ReceivedRequest& request : server.requests(drda::EXCSQLSTT)) {
    if (request.sql.find("FREE LOCATOR") == std::string::npos) continue;
    ASSERT_EQ(request.parameters.size(), 1u);
    freed.emplace_back(request.parameters[0].type, request.parameters[0].integer());
  }
  EXPECT_THAT(
      freed, ElementsAre(std::pair(WireType::BlobLocator, 11), std::pair(WireType::ClobLocator, 13),
                         std::pair(WireType::DbclobLocator, 14)));
  EXPECT_THAT(server.statements(), testing::Contains("UPDATE t SET a = 1"));
}

}  // namespace
}  // namespace zn8::test
