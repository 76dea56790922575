// The bind options of SQLCreatePkg, and the removal of a collection's packages, which nothing
// exports and is called here directly.
#include <gmock/gmock.h>

#include "api/handle_table.h"
#include "conn/packages.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Checks how an option text is parsed into typed entries or refused, and how schema and name
// patterns end up as DROP PACKAGE statements. The parser tests compare the parsed options through
// Entry, a copy that owns its text and has plain equality; a keyword's value lands either in the
// number or in the text. The drop tests script the server's answer to the catalog query, connect
// as a chosen server family, make the call and then read back the statements that the server
// received.
struct Entry {
  uint32_t type;
  int64_t number;
  std::string text;
  bool operator==(const Entry&) const = default;
};

// Keeps the order of the entries, since the tests compare whole lists.
std::vector<Entry> entriesOf(const BindOptions& options) {
  std::vector<Entry> entries;
  for (const BindOption& option : options.entries)
    entries.push_back({option.type, option.number, std::string(option.text)});
  return entries;
}

TEST(BindOptions, PairsBecomeTypedEntriesAndTheLastOfAKeywordWins) {
  struct Case {
    const char* text;
    std::vector<Entry> entries;
  };
  // Keywords match in either case and blanks around names and values are dropped. An unquoted
  // collection is folded to upper case, a quoted one keeps its case. BLOCKING=ALL gives 1 and NO
  // gives 2, so the repeated keyword leaves one entry with 2. A piece without "=" is passed over
  // when a semicolon follows it, as "stray" is.
  const Case cases[] = {
      {"BLOCKING=all; ISOLATION = SQL_TXN_READ_COMMITTED ;", {{5, 1, ""}, {4, 1, ""}}},
      {"COLLECTION='MixedCase'", {{31, 0, "MixedCase"}}},
      {"collection=MixedCase", {{31, 0, "MIXEDCASE"}}},
      {"BLOCKING=ALL;BLOCKING=NO", {{5, 2, ""}}},
      {"ENCODING=1208;REOPT=once", {{80, 1208, ""}, {83, 3, ""}}},
      {"ENCODING=0", {{80, 0, ""}}},
      {";;stray;ACTION=replace", {{42, 1, ""}}},
      // A semicolon inside quotes is part of the value.
      {"GENERIC=\"a;b\";GRANT=PUBLIC", {{12, 0, "a;b"}, {6, 0, "PUBLIC"}}},
  };
  for (const Case& c : cases) {
    BindOptions options;
    EXPECT_EQ(CLI_conParseBindOptions(c.text, options), Msg::None) << c.text;
    EXPECT_EQ(entriesOf(options), c.entries) << c.text;
  }
}

TEST(BindOptions, TheMessageFileTakesNoEntryAndAnEmptyOneIsNone) {
  BindOptions options;
  ASSERT_EQ(CLI_conParseBindOptions("MSGFILE= Bind Log.txt;KEEPDYNAMIC=yes", options), Msg::None);
  EXPECT_EQ(options.messageFile.value_or("none"), "Bind Log.txt");
  EXPECT_THAT(entriesOf(options), ElementsAre(Entry{76, 1, ""}));
  // The same options are parsed into again, so this also shows that the file name of the earlier
  // text does not linger.
  ASSERT_EQ(CLI_conParseBindOptions("MSGFILE=", options), Msg::None);
  EXPECT_FALSE(options.messageFile.has_value());
}

TEST(BindOptions, TheFirstPairThatCannotBeTakenRefusesTheText) {
  // Nine different keywords, so none replaces another. The text is refused with InvalidArgument,
  // not with the InvalidAttributeValue that a bad value gets.
  const std::string nine =
      "BLOCKING=ALL;ENCODING=1;ISOLATION=SQL_TXN_NOCOMMIT;KEEPDYNAMIC=NO;REOPT=NONE;COLLECTION=C;"
      "RELEASE=COMMIT;ACTION=ADD;GRANT=U";
  struct Case {
    std::string text;
    Msg refusal;
  };
  // A last piece without "=" is refused, even if it is only blanks, unlike one that a semicolon
  // ends. Overlong values are refused rather than cut: 129 characters for COLLECTION, 4097 for
  // GENERIC, 261 for MSGFILE.
  const Case cases[] = {
      {"BLOCKING=ALL;ISOLATION", Msg::InvalidArgument},
      {"BLOCKING=ALL;  ", Msg::InvalidArgument},
      {"NOSUCH=1", Msg::InvalidArgument},
      {nine, Msg::InvalidArgument},
      {"BLOCKING=SOMETIMES", Msg::InvalidAttributeValue},
      {"ENCODING=-5", Msg::InvalidAttributeValue},
      {"GRANT=", Msg::InvalidAttributeValue},
      {"COLLECTION=" + std::string(129, 'c'), Msg::InvalidAttributeValue},
      {"GENERIC=" + std::string(4097, 'g'), Msg::InvalidAttributeValue},
      {"MSGFILE=" + std::string(261, 'm'), Msg::InvalidAttributeValue},
  };
  for (const Case& c : cases) {
    BindOptions options;
    EXPECT_EQ(CLI_conParseBindOptions(c.text, options), c.refusal) << c.text.substr(0, 40);
  }
}

// There is no SetUp that connects: each test calls connect() itself, because the server family
// decides which catalog is asked, if any.
class DropPackages : public ::testing::Test {
 protected:
  cliDbc& connect(ServerIdentity identity) {
    // The identity has to be set before the connect, during which the driver learns it. The
    // requests of the connect are forgotten afterwards, so that statements() holds only what the
    // tested call sent.
    server.claimToBe(std::move(identity));
    EXPECT_EQ(driverConnect(dbc, server.connectionString()), SQL_SUCCESS) << dbc.message();
    server.forgetRequests();
    // The internal function takes this block and the exported ones take the handle. Both mean the
    // same connection, so errors are read through `dbc` in either case.
    return *findConnection(valueOf(dbc));
  }

  std::vector<std::string> drops() const {
    std::vector<std::string> sent;
    for (const std::string& text : server.statements()) {
      if (text.starts_with("DROP PACKAGE")) sent.push_back(text);
    }
    return sent;
  }

  // Declared first and so destroyed last: the server outlives the connection and the environment
  // that use it.
  ScriptedServer server;
  Env env;
  Dbc dbc{env};
};

// Names from the catalog go into the statement as delimited identifiers, so none can name
// another package or add to the SQL.
TEST_F(DropPackages, EachPackageFoundIsDroppedByItsDelimitedName) {
  // Three rows give two drops: the blanks after "APP" are trimmed, the quote inside my"coll is
  // doubled, and the row with an empty schema is skipped.
  server.on("FROM SYSCAT.PACKAGES",
            {.query = {.columns = {{"PKGSCHEMA", WireType::Varchar, 128},
                                   {"PKGNAME", WireType::Varchar, 128}},
                       .rows = {{"APP   ", "P1"}, {"my\"coll", "p.2 x"}, {"", "skipped"}}}});
  cliDbc& block = connect(ServerIdentity::open());
  // A quote in the pattern is doubled inside the SQL literal, and a package pattern that is not
  // given becomes '%'.
  EXPECT_EQ(CLI_conDropPkgInt(block, "it's%", std::nullopt), SQL_SUCCESS) << dbc.message();
  EXPECT_THAT(server.statements(),
              Contains(HasSubstr(
                  "FROM SYSCAT.PACKAGES WHERE PKGSCHEMA LIKE 'it''s%' AND PKGNAME LIKE '%'")));
  EXPECT_THAT(drops(),
              ElementsAre("DROP PACKAGE \"APP\".\"P1\"", "DROP PACKAGE \"my\"\"coll\".\"p.2 x\""));
}

TEST_F(DropPackages, AFailedDropEndsTheCallAndTheFamilyChoosesTheCatalog) {
  server.on("FROM SYSPACKAGE",
            {.query = {.columns = {{"S", WireType::Varchar, 128}, {"N", WireType::Varchar, 128}},
                       .rows = {{"A", "P1"}, {"A", "P2"}, {"A", "P3"}}}});
  // Matches the drop of P2 alone, as the catalog query holds no "P2" in double quotes. Both
  // statuses are set so that the drop fails whether it is prepared or executed directly.
  server.on("\"P2\"",
            {.status = {-551, "42501", {"ann"}}, .prepareStatus = {-551, "42501", {"ann"}}});
  cliDbc& block = connect(ServerIdentity::midrange());
  EXPECT_EQ(CLI_conDropPkgInt(block, "A", "P%"), SQL_ERROR);
  EXPECT_THAT(server.statements(),
              Contains(HasSubstr("PACKAGE_SCHEMA LIKE 'A' AND PACKAGE_NAME LIKE 'P%'")));
  // P2 is listed because it was sent before it failed; P3 is never tried.
  EXPECT_THAT(drops(), ElementsAre("DROP PACKAGE \"A\".\"P1\"", "DROP PACKAGE \"A\".\"P2\""));
}

// The two entries run in the frame of every call: UTF-16 patterns are read as the 8-bit ones,
// and a bad length or a missing collection is refused before the server is asked.
TEST_F(DropPackages, TheEntriesTakeTheirPatternsInEitherForm) {
  server.on("FROM SYSCAT.PACKAGES", {.query = {.columns = {{"PKGSCHEMA", WireType::Varchar, 128},
                                                           {"PKGNAME", WireType::Varchar, 128}},
                                               .rows = {{"C\u00c4", "P1"}}}});
  connect(ServerIdentity::open());
  std::u16string collection = u"C\u00c4%", package = u"P_";
  // The package length counts UTF-16 units, not bytes: 2 covers all of "P_", where two bytes would
  // give only "P".
  EXPECT_EQ(SQLDropPkgW(dbc, reinterpret_cast<SQLWCHAR*>(collection.data()), SQL_NTS,
                        reinterpret_cast<SQLWCHAR*>(package.data()), 2),
            SQL_SUCCESS)
      << dbc.message();
  EXPECT_THAT(server.statements(),
              Contains(HasSubstr("PKGSCHEMA LIKE 'C\u00c4%' AND PKGNAME LIKE 'P_'")));
  EXPECT_THAT(drops(), ElementsAre("DROP PACKAGE \"C\u00c4\".\"P1\""));

  // Without this the drops above would still be listed, and the check for no statements would
  // fail.
  server.forgetRequests();
  char narrow[] = "A%";
  // -7 is neither a length nor SQL_NTS, which is -3.
  EXPECT_EQ(SQLDropPkg(dbc, reinterpret_cast<SQLCHAR*>(narrow), -7, nullptr, 0), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "HY090");
  EXPECT_EQ(SQLDropPkg(dbc, nullptr, SQL_NTS, nullptr, 0), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "HY009");
  EXPECT_THAT(server.statements(), IsEmpty());
}

TEST_F(DropPackages, AFamilyWithoutAPackageCatalogIsRefusedBeforeAnythingIsSent) {
  cliDbc& block = connect(ServerIdentity::velmoran());
  EXPECT_EQ(CLI_conDropPkgInt(block, "A", std::nullopt), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "HYC00");
  EXPECT_THAT(server.statements(), IsEmpty());
}

}  // namespace
}  // namespace zn8::test
