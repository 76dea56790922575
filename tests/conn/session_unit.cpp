// What a connect leaves in the connection's block, and what a disconnect makes of it.
#include "api/handle_table.h"
#include "config/config.h"
#include "conn/conn.h"
#include "platform/drda/drda.h"
#include "support/derby.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

// Members are destroyed in reverse order, so the connection goes before its environment, and both
// before the server they talk to.
class Session : public ::testing::Test {
 protected:
  // Finds the driver's internal block by the value of the connection handle, anew at each call, so
  // that a test can look at state that no ODBC function returns.
  cliDbc& block() { return *findConnection(valueOf(dbc)); }

  ScriptedServer server;
  Env env;
  Dbc dbc{env};
};

TEST_F(Session, TheRealServerIsIdentifiedAsDerby) {
  ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
  EXPECT_TRUE(block().serverIs(ServerType::Derby));
  EXPECT_EQ(block().serverSignatureText, "Apache Derby");
  EXPECT_EQ(block().cpServer, cpUtf8);
  EXPECT_TRUE(block().can(Capability::CatalogProcs));
  // The password was needed only for the login; the block must not hold it once the connect is
  // done.
  EXPECT_TRUE(block().password.empty());
}

TEST_F(Session, EachFamilyGetsItsTypeAndCapabilities) {
  using enum ServerType;
  using enum Capability;
  // A row pairs a server's claim with the type expected of it, one capability it has and one it
  // lacks. The number in the type need not be the claimed version: host "08014" is expected as
  // HostV7, midrange "07030" as MidrangeV6.
  const struct {
    ServerIdentity identity;
    ServerType type;
    Capability has, lacks;
  } cases[] = {
      {ServerIdentity::open("11058"), OpenV11, AnonBlockAsCall, SetSqlId},
      {ServerIdentity::open("08020"), OpenV8, Reopt, SetXmlParse},
      {ServerIdentity::host("12015"), HostV12, SharedImmediateSection, DynamicCall},
      {ServerIdentity::host("08014"), HostV7, SetSqlId, DynamicCursors},
      {ServerIdentity::midrange("07030"), MidrangeV6, Datalink, ScrollKeyset},
      {ServerIdentity::altHost(), AltHost, ValuesQuery, CursorHold},
      {ServerIdentity::velmoran(), Velmoran, LobPositionSections, CatalogViews},
      {ServerIdentity::derby(), Derby, ExtendedDescribe, LobLocators},
  };
  // One connection handle goes through all rows, so whatever a disconnect left behind would show
  // up in the next family. That is why the type and the capability are checked again after each
  // disconnect.
  for (const auto& [identity, type, has, lacks] : cases) {
    SCOPED_TRACE(identity.productId);
    server.claimToBe(identity);
    ASSERT_EQ(driverConnect(dbc, server.connectionString()), SQL_SUCCESS) << dbc.message();
    EXPECT_TRUE(block().cliServerType == type);
    EXPECT_TRUE(block().can(has));
    EXPECT_FALSE(block().can(lacks));
    ASSERT_EQ(SQLDisconnect(dbc), SQL_SUCCESS) << dbc.message();
    EXPECT_TRUE(block().cliServerType.none());
    EXPECT_FALSE(block().can(has));
  }
}

TEST_F(Session, PatchesAdjustTheServerUntilTheDisconnect) {
  const std::string patched = server.connectionString() + "PATCH2=6, junk,42";
  // The list has blanks and a word that is no number, yet the connect returns plain success: the
  // word is passed over without a warning.
  ASSERT_EQ(driverConnect(dbc, patched), SQL_SUCCESS) << dbc.message();
  EXPECT_FALSE(block().can(Capability::ScrollKeyset2));
  EXPECT_TRUE(block().patchFlags.has(Patch2::NoForUpdate));
  EXPECT_EQ(CLI_conMaskedConnStr(block().keywordList, ConnStrForm::Braces).find("secret"),
            String::npos);

  SQLDisconnect(dbc);
  // The same handle connects again without PATCH2, so a flag that is still set could only come
  // from the first connect.
  ASSERT_EQ(driverConnect(dbc, server.connectionString()), SQL_SUCCESS);
  EXPECT_FALSE(block().patchFlags.has(Patch2::NoForUpdate));
}

TEST_F(Session, ADisconnectNeverDropsChanges) {
  ASSERT_EQ(driverConnect(dbc, server.connectionString() + "AUTOCOMMIT=0"), SQL_SUCCESS);
  // Marks the unit of work as updated directly in the block, with no statement run. With
  // autocommit off the disconnect must then refuse with 25000 and leave the connection in place,
  // as the second disconnect below needs it.
  block().pConHandle->unitOfWork = UnitOfWork::Updated;
  EXPECT_EQ(SQLDisconnect(dbc), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "25000");

  // Set in the block rather than through SQLSetConnectAttr, so no other call gets a chance to
  // commit first. The one commit request that the server records is therefore the disconnect's
  // own.
  block().options.fAutoCommit = true;
  EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);
  EXPECT_EQ(server.requests(drda::RDBCMM).size(), 1u);
  EXPECT_TRUE(server.awaitAllClosed());
}

// Each call takes one pair off the front of the text, until none is left. Empty parts and "junk",
// which has no equals sign, give no pair; blanks around the keyword go and it is put in upper
// case. A quoted semicolon counts as text only in the repository value: PWD="p;rest ends at the
// semicolon with the value "p.
TEST(KeywordPairs, AreSplitAtSemicolonsOutsideARepositoryValue) {
  std::string_view text = "dsn=x;;junk; UID = y;BrixelXmlRepository=a';'b;PWD=\"p;rest";
  std::string seen;
  while (const auto pair = CLI_conNextKeywordPair(text)) {
    seen.append(pair->keyword).append("<").append(pair->value()).append(">");
  }
  EXPECT_EQ(seen, "DSN<x>UID<y>BRIXELXMLREPOSITORY<a';'b>PWD<\"p>");
}

// A value that starts with a brace runs to its closing one; "!" marks a pair that ends the reading.
TEST(KeywordPairs, ABracedValueHoldsSemicolonsAndDoubledBraces) {
  // In a braced value }} stands for one brace: {a}}b} gives a}b, and white space after the closing
  // brace is dropped. If the brace never closes, or other text follows it, the rest of the string
  // becomes the value, as in {x}y;B=1. In {x;B=1}} the last two braces are such a pair, so that
  // value never closes either.
  const struct {
    std::string_view text, pairs;
  } cases[] = {
      {"DATABASE={d;create=true};UID=u", "DATABASE<d;create=true>UID<u>"},
      {"PWD= {a}}b} \t;X=1", "PWD<a}b>X<1>"},
      {"PWD={};X={}}}", "PWD<>X<}>"},
      {"A=x{y};B={z", "A<x{y}>B<{z>!"},
      {"A={x}y;B=1", "A<{x}y;B=1>!"},
      {"A={x;B=1}}", "A<{x;B=1}}>!"},
      {"BrixelXmlRepository={DSN=r;PWD=p}", "BRIXELXMLREPOSITORY<DSN=r;PWD=p>"},
  };
  for (const auto& [given, pairs] : cases) {
    std::string_view text = given;
    std::string seen;
    while (const auto pair = CLI_conNextKeywordPair(text)) {
      seen.append(pair->keyword).append("<").append(pair->value()).append(">");
      if (pair->unreadable) seen += '!';
    }
    EXPECT_EQ(seen, pairs) << given;
  }
}

}  // namespace
}  // namespace zn8::test
