// The query parser and the analysis that pairs a result's columns with the select list: what a
// query's text is read as, what is refused, and the base names that each column gets.
#include <gmock/gmock.h>

#include "api/handle_table.h"
#include "blocks/handles.h"
#include "scan/query.h"
#include "support/odbc.h"
#include "support/unit/blocks.h"

namespace zn8::test {
namespace {

using enum QueryRefusal;

// One line for a parse: the items, then the tables after a bar.
std::string shown(const cliKeyQuery& query) {
  // Indexed by the value of ItemKind, so the order must follow the enumerators. A plain column has
  // no prefix.
  constexpr const char* kinds[] = {"", "lit ", "expr ", "reg "};
  std::string line;
  for (const cliKeySelectItem& item : query.items) {
    if (!line.empty()) line += ", ";
    line += kinds[static_cast<int>(item.kind)];
    // A kind of 0 prints no number, as with NULL; a character string shows as 2: and a hex string
    // as 3:.
    if (item.kind == ItemKind::Literal && item.literalKind != 0)
      line += std::to_string(item.literalKind) + ":";
    if (!item.schema.empty()) line += std::string(item.schema) + ".";
    if (!item.table.empty()) line += std::string(item.table) + ".";
    line += item.name;
    if (!item.alias.empty()) line += " AS " + std::string(item.alias);
    // A zero-based index into query.tables, present when a qualifier was matched to a table: X.D
    // from T AS X shows @0, while a bare A shows nothing.
    if (item.tableRef) line += " @" + std::to_string(*item.tableRef);
  }
  line += " |";
  for (const cliKeyTableRef& table : query.tables) {
    line += " " + std::string(table.schema.empty() ? "" : table.schema + ".") +
            std::string(table.table);
    if (!table.correlation.empty()) line += " " + std::string(table.correlation);
    line += ";";
  }
  return line;
}

// A refusal becomes text with its number, so a table of expected lines also reports an unexpected
// refusal in full.
std::string parsed(std::string_view text, CodePage page = cpUtf8) {
  cliKeyQuery query;
  const QueryRefusal refused = CLI_keyParseStmt(text, page, query);
  if (refused != None) return "refused " + std::to_string(static_cast<int>(refused));
  return shown(query);
}

// Unquoted names are folded to capitals and quoted ones kept, with a doubled quote read as one.
// Parentheses around a lone name still give a column, so (A) is A but (A+1) is an expression. Two
// tables parse here, although the analysis later declines them, and nothing after a semicolon is
// read. Note that shown() prints a quoted "S.T" and a schema S with table T alike, so these lines
// cannot tell the two apart.
TEST(QueryParser, ReadsTheSelectListAndTheOneTable) {
  const struct {
    std::string_view text;
    std::string_view read;
  } cases[] = {
      {"select a, b as x, c + 1, 'k' from s.t", "A, B AS X, expr C+1, lit 2:k | S.T;"},
      {"SELECT A, B FROM T WHERE C = 1 ORDER BY A DESC FOR UPDATE OF A", "A, B | T;"},
      {"SELECT X.D FROM T AS X", "X.D @0 | T X;"},
      {"SELECT Q.A FROM T Q", "Q.A @0 | T Q;"},
      {"SELECT S.T.C FROM S.T", "S.T.C @0 | S.T;"},
      {"SELECT A+B C, MAX(D) FROM T", "expr A+B AS C, expr MAX(D) | T;"},
      {"SELECT (A), (A+1), ( T.B ) FROM T", "A, expr (A+1), T.B @0 | T;"},
      {"SELECT 'X', X'FF', CURRENT DATE, USER FROM T",
       "lit 2:X, lit 3:FF, reg CURRENT DATE, reg USER | T;"},
      {"SELECT CURRENT QUERY OPTIMIZATION, USER U FROM T",
       "reg CURRENT QUERY OPTIMIZATION, reg USER AS U | T;"},
      {"SELECT USER FROM T", "reg USER | T;"},
      {"SELECT A FROM \"S.T\"", "A | S.T;"},
      {"SELECT \"low\", \"a\"\"b\" AS \"x y\" FROM \"s\".\"t\"", "low, a\"b AS x y | s.t;"},
      {"SELECT LEFT(A, 2) FROM T", "expr LEFT(A, 2) | T;"},
      {"SELECT A FROM T FETCH FIRST 10 ROWS ONLY OPTIMIZE FOR 10 ROWS", "A | T;"},
      {"SELECT A FROM T FOR READ ONLY", "A | T;"},
      {"SELECT A FROM T, U", "A | T; U;"},
      {"SELECT * FROM T", "expr * | T;"},
      {"SELECT T.* FROM T", "T.* @0 | T;"},
      // Not identifiers: ALL, concatenation, numbers in exponent form, NULL.
      {"SELECT ALL A FROM T", "A | T;"},
      {"SELECT A||B, A || B FROM T", "expr A||B, expr A||B | T;"},
      {"SELECT 1E5, NULL, ? FROM T", "expr 1E5, lit NULL, expr ? | T;"},
      // Line breaks and comments are white space, and a quote in a comment opens nothing.
      {"SELECT A, -- it's a comment\r\n\tB\fFROM /* don't */ t\n", "A, B | T;"},
      {"SELECT A FROM T; SELECT B FROM U", "A | T;"},
  };
  for (const auto& [text, read] : cases) EXPECT_EQ(parsed(text), read) << text;
}

TEST(QueryParser, RefusesWhatItCannotVouchFor) {
  // One character over the limit, used both as a column and as a table name.
  const std::string longName(longestQueryName + 1, 'A');
  // The 70 parentheses are balanced, so depth alone is what gets refused.
  const std::string deep = std::string(70, '(') + "A" + std::string(70, ')');
  const struct {
    std::string text;
    QueryRefusal refusal;
  } cases[] = {
      {"SELECT S.T.C, X.D FROM S.T", UnknownQualifier},
      {"SELECT T.D FROM T X", UnknownQualifier},
      {"SELECT X.A FROM T X, U X", AmbiguousCorrelation},
      {"SELECT S.T.A FROM S.T, S.T", AmbiguousTable},
      {"SELECT CURRENT DATE AS D FROM T", BadItemStart},
      {"SELECT CURRENT MOON FROM T", BadSpecialRegister},
      {"SELECT USER AS U FROM T", BadSpecialRegister},
      {"SELECT A FROM T JOIN U ON T.A = U.A", Join},
      {"SELECT A FROM T X LEFT OUTER JOIN U", Join},
      {"SELECT A FROM (SELECT A FROM T)", NestedTable},
      {"SELECT A FROM T AS X (A)", OutOfMemory},
      {"SELECT A FROM T GROUP BY A", GroupBy},
      {"SELECT A FROM T UNION SELECT B FROM U", Union},
      {"WITH X (A) AS (VALUES 1) SELECT A FROM X", With},
      {"VALUES 1", NotAClause},
      {"SELECT A FROM T FETCH FIRST 10 ROWS ONLY WITH UR", With},
      {"SELECT A FROM T WHERE LEFT(A, 2) = 'X'", UnknownClause},
      {"SELECT A+B", EndInSelectList},
      {"SELECT A", BadAfterItem},
      {"SELECT A 'x' FROM T", LiteralAfterItem},
      {"SELECT A AS 'x' FROM T", LiteralAlias},
      {"SELECT FROM FROM T", NotDistinct},
      {"SELECT DISTINCT FROM T", None},  // an empty list; the analysis pairs nothing with it
      {"SELECT A FROM T FOR READ", ReadWithoutOnly},
      {"SELECT A FROM T FOR UPDATE OF 1", UpdateOfWhat},
      {"SELECT A FROM T FOR ORDER", ForWhat},
      {"SELECT A FROM T OPTIMIZE FOR ALL ROWS", OptimizeWithoutNumber},
      {"SELECT A FROM T FETCH NEXT 1 ROW ONLY", FetchWithoutFirst},
      {"SELECT A FROM T ORDER BY A DESC 3", BadAfterDirection},
      {"SELECT A FROM T ORDER BY A.'X'", BadOrderQualifier},
      {"SELECT " + longName + " FROM T", TooLong},
      {"SELECT A FROM " + longName, TooLong},
      {"SELECT " + deep + " FROM T", NestedTooDeeply},
  };
  // A fresh query for each case keeps one parse from influencing the next, and EXPECT lets the
  // rest of the table run after a mismatch.
  for (const auto& [text, refusal] : cases) {
    cliKeyQuery query;
    EXPECT_EQ(CLI_keyParseStmt(text, cpUtf8, query), refusal) << text;
  }
}

TEST(QueryParser, ReadsForUpdateOfItsColumns) {
  cliKeyQuery query;
  ASSERT_EQ(CLI_keyParseStmt("select a from t for update of a, \"b\"", cpUtf8, query), None);
  EXPECT_TRUE(query.forUpdate);
  EXPECT_THAT(query.updateColumns, testing::ElementsAre("A", "b"));
  // Reuses the same query on purpose: forUpdate was set by the first parse, so finding it false
  // shows that parsing clears the earlier result. FOR FETCH ONLY sets the read-only mark.
  ASSERT_EQ(CLI_keyParseStmt("SELECT A FROM T FOR FETCH ONLY", cpUtf8, query), None);
  EXPECT_FALSE(query.forUpdate);
  EXPECT_TRUE(query.readOnly);
}

// In a double-byte code page a trail byte may look like a small letter; it stays as it is.
TEST(QueryParser, NeverFoldsPartOfACharacterOfSeveralBytes) {
  // The trail byte \x61 has the value of a small a. Folding byte by byte would turn it into \x41
  // and so change the character.
  EXPECT_EQ(parsed("select \x83\x61 from t", 943), "\x83\x61 | T;");
  // Only the ASCII letters are folded; the bytes of the two accented letters stay. The literal is
  // split before the final e because a hex escape takes in every hex digit that follows, and e is
  // one.
  EXPECT_EQ(parsed("select gr\xC3\xB6\xC3\x9F"
                   "e from t"),
            "GR\xC3\xB6\xC3\x9F"
            "E | T;");
}

// ---- The analysis of a statement ----

class QueryAnalysis : public ::testing::Test {
 protected:
  cliDbc& dbc() { return *findConnection(valueOf(hdbc)); }

  // A result of `columns` integers, named by the server as given.
  void describe(std::initializer_list<std::string> names) {
    // Stands in for the server's description of a result. The two lists grow together, so an index
    // means the same column in both.
    auto result = makeShared<dataDescriptor>();
    for (const std::string& name : names) {
      result->entries.push_back({.type = SQLDD_INT4_LE, .length = 4});
      result->extended.push_back({.name = String(name)});
    }
    stmt.pResultDD = result;
  }

  // Holds copies as strings, and the defaulted comparison is what lets ElementsAre match whole
  // columns.
  struct Column {
    std::string name, baseColumn, baseTable, schema;
    bool updatable;
    bool operator==(const Column&) const = default;
  };
  // Dereferences analysedDescriptor without a check, so call it only after an analysis has
  // succeeded.
  std::vector<Column> columns() const {
    std::vector<Column> all;
    for (const ExtendedDDInfo& entry : stmt.analysedDescriptor->extended) {
      all.push_back({std::string(entry.name), std::string(entry.baseColumnName),
                     std::string(entry.baseTableName), std::string(entry.schemaName),
                     entry.updatable});
    }
    return all;
  }

  // The analysis takes its text from the statement block, so that is set first. It returns 0 on
  // success, -1 when the parsed query cannot be paired with the columns, and otherwise the
  // parser's refusal as a number.
  int analyse(std::string_view text) {
    stmt.pszSqlStmt = String(text);
    return CLI_scrolParseQuery(stmt);
  }

  Env env;
  Dbc hdbc{env};
  StartedStmt stmt{dbc(), 0};
};

TEST_F(QueryAnalysis, PlainColumnsGetTheirBaseNamesAndOthersNone) {
  // The server names the last two columns 3 and 4, but the analysis reports C+1 and k, taken from
  // the text. The second column keeps its alias X as its name and gets B as its base column.
  // Neither the expression nor the literal is updatable.
  describe({"A", "X", "3", "4"});
  const std::string text = "select a, b as x, c + 1, 'k' from s.t";
  ASSERT_EQ(analyse(text), 0);
  EXPECT_EQ(std::string_view(stmt.pszSqlStmt), text);  // the text is not folded in place
  EXPECT_THAT(columns(), testing::ElementsAre(
                             Column{"A", "A", "T", "S", true}, Column{"X", "B", "T", "S", true},
                             Column{"C+1", "", "", "", false}, Column{"k", "", "", "", false}));
  EXPECT_EQ(stmt.analysedDescriptor->describeLevel, DescribeLevel::Extended);
  EXPECT_TRUE(stmt.pResultDD->extended[0].baseColumnName.empty());  // the server's is untouched

  describe({"A"});
  // The correlation name Q is resolved to its table T, and the schema stays empty because the text
  // names none.
  ASSERT_EQ(analyse("SELECT Q.A FROM T Q"), 0);
  EXPECT_THAT(columns(), testing::ElementsAre(Column{"A", "A", "T", "", true}));
}

TEST_F(QueryAnalysis, EveryColumnUnderAnAsteriskTakesTheServersName) {
  describe({"ID", "NAME"});
  // One item in the text stands for both described columns, so their names can only come from the
  // server's description. The quoted schema keeps its small letter.
  ASSERT_EQ(analyse("SELECT * FROM \"s\".T"), 0);
  EXPECT_THAT(columns(), testing::ElementsAre(Column{"ID", "ID", "T", "s", true},
                                              Column{"NAME", "NAME", "T", "s", true}));
}

// The names are in the application's code page, the text's own: a double-byte name is not
// folded, and the server's names under * are converted to it.
TEST_F(QueryAnalysis, NamesAreInTheApplicationsCodePage) {
  dbc().cpLocalChar = 943;
  describe({"\xC3\x84"});  // U+00C4 in UTF-8
  // With one item per column the name comes from the text, so the server's differing name does not
  // show up here.
  ASSERT_EQ(analyse("select \x83\x61 from t"), 0);
  EXPECT_THAT(columns(), testing::ElementsAre(Column{"\x83\x61", "\x83\x61", "T", "", true}));
  EXPECT_EQ(stmt.analysedDescriptor->nameCodePage, 943);
  dbc().cpLocalChar = 1252;
  // The description from above is still in place. Under the asterisk its name is used, converted
  // from the two UTF-8 bytes \xC3\x84 to the single byte \xC4 of page 1252.
  ASSERT_EQ(analyse("SELECT * FROM T"), 0);
  EXPECT_THAT(columns(), testing::ElementsAre(Column{"\xC4", "\xC4", "T", "", true}));
}

TEST_F(QueryAnalysis, WhatCannotBePairedLeavesTheLastAnalysisAsItWas) {
  describe({"A", "B"});
  ASSERT_EQ(analyse("SELECT A, B FROM T"), 0);
  // Keeps the pointer itself, so the check at the end fails even if an equal descriptor were built
  // anew.
  const auto kept = stmt.analysedDescriptor;
  EXPECT_EQ(analyse("SELECT A, B FROM T, U"), -1);
  EXPECT_EQ(analyse("SELECT A, T.* FROM T"), -1);  // fewer items than columns
  // The parser's own refusals come back by number, unlike the -1 for text that parses but has two
  // tables.
  EXPECT_EQ(analyse("SELECT A, B"), static_cast<int>(BadAfterItem));
  EXPECT_EQ(analyse("SELECT A, B FROM T GROUP BY A, B"), static_cast<int>(GroupBy));
  EXPECT_EQ(stmt.analysedDescriptor, kept);
  // A declined analysis is reported by the return value alone and leaves no diagnostic record on
  // the statement.
  EXPECT_TRUE(stmt.diag.records.empty());
}

}  // namespace
}  // namespace zn8::test
