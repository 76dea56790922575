// The types that a cursor's first fetch asks for: LOB columns as locators where the application
// binds a locator, XML columns as streamed data; both kinds in the one descriptor.
#include <gmock/gmock.h>

#include "blocks/handles.h"
#include "request/internal.h"
#include "support/unit/blocks.h"

namespace zn8 {
namespace {

using testing::ElementsAre;

// Gives CLI_sqlChooseOutputOverrides a described row and some bindings, and checks which column
// types it would ask for instead; no server takes part. The row has an integer, two LOBs, an XML
// column and a third LOB, in that order. bind writes to the ARD as an application's binding would,
// and the choice is made afresh from all bindings so far at each call.
class Overrides : public testing::Test {
 protected:
  Overrides() {
    env.fOdbc3 = true;
    for (SqlddType type :
         {nullable(SQLDD_INT4_BE), nullable(SQLDD_LOBBYTES), nullable(SQLDD_LOBCMIXED),
          nullable(SQLDD_XMLSTR_INTENC), nullable(SQLDD_LOBCDBCS)}) {
      rows.entries.push_back({.type = type, .length = 1000, .lobHeaderSize = 8});
    }
    // The XML column counts along with the three LOBs.
    rows.lobCount = 4;
  }

  void bind(int16_t column, CType type) {
    cliDescriptor& ard = *stmt.pARD;
    // Records are indexed by column number, so column 5 needs six elements. A lower column bound
    // later must not shrink the array.
    if (ard.app.size() <= size_t(column)) ard.app.resize(size_t(column) + 1);
    ard.sCount = std::max(ard.sCount, column);
    ard.app[size_t(column)] = {.CType = type, .pBuffer = &buffer, .iBufferLength = 8};
  }

  std::vector<SqlddType> chosen() {
    const auto overrides = CLI_sqlChooseOutputOverrides(stmt, rows);
    // No descriptor at all becomes an empty list, distinct from one whose entries are all
    // SQLDD_NONE.
    if (!overrides) return {};
    std::vector<SqlddType> types;
    for (const DDEntry& entry : overrides->entries) types.push_back(entry.type);
    return types;
  }

  cliEnv env;
  StartedDbc dbc{env, 1};
  StartedStmt stmt{dbc, 0};
  dataDescriptor rows;
  char buffer[8] = {};
};

TEST_F(Overrides, BoundLocatorTypesAskForLocatorsOfTheColumnsKind) {
  EXPECT_THAT(chosen(), ElementsAre()) << "nothing bound, and unbound LOBs stay data";
  bind(2, CType::BlobLocator);
  bind(3, CType::ClobLocator);
  bind(5, CType::DbclobLocator);
  // Once one column is overridden, the descriptor has an entry for each column, and SQLDD_NONE
  // leaves a column as it was described.
  EXPECT_THAT(chosen(), ElementsAre(SQLDD_NONE, nullable(SQLDD_LOBBLOC), nullable(SQLDD_LOBCLOC),
                                    SQLDD_NONE, nullable(SQLDD_LOBCDBCSLOC)));
  EXPECT_EQ(stmt.pLocatorList.iLocatorColumns, 3);

  // The bindings stay in place; the option alone turns locators off, and the count from the last
  // choice must go back to 0.
  stmt.stmtOptions.fAppUsesLobLocator = false;
  EXPECT_THAT(chosen(), ElementsAre());
  EXPECT_EQ(stmt.pLocatorList.iLocatorColumns, 0);
}

TEST_F(Overrides, StreamedXmlAndLocatorsShareOneDescriptor) {
  bind(2, CType::BlobLocator);
  bind(4, CType::BinaryXml);
  stmt.fBinaryXmlRequested = true;
  const auto overrides = CLI_sqlChooseOutputOverrides(stmt, rows);
  ASSERT_TRUE(overrides);
  EXPECT_EQ(overrides->entries[1].type, nullable(SQLDD_LOBBLOC));
  // The length is now that of a locator, not the 1000 of the described column.
  EXPECT_EQ(overrides->entries[1].length, 4u);
  EXPECT_EQ(overrides->entries[3].type, nullable(SQLDD_XMLBIN));
  EXPECT_EQ(overrides->entries[3].lobHeaderSize, 9);

  // Column 4 is still bound as BinaryXml, but without the request it keeps its described type,
  // while the locator of column 2 is unaffected.
  stmt.fBinaryXmlRequested = false;
  EXPECT_THAT(chosen(),
              ElementsAre(SQLDD_NONE, nullable(SQLDD_LOBBLOC), SQLDD_NONE, SQLDD_NONE, SQLDD_NONE));
}

}  // namespace
}  // namespace zn8
