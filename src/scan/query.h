// What a query's own text tells of its result columns: the one table they come from, which of
// them are plain columns that a positioned change may set, and whether it asks FOR UPDATE. It
// serves servers whose descriptions carry no base names. The text is never changed: the parser
// reads an upper-cased copy of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/nls/nls.h"
#include "platform/os/memory.h"

namespace zn8 {

struct cliStmt;
struct dataDescriptor;

// Why a text is not a query that the parser vouches for. The numbers are the analysis's results.
enum class QueryRefusal : int16_t {
  None = 0,
  OutOfMemory = 1,  // also a derived column list after a correlation name
  ForWhat = 97,     // FOR followed by a keyword other than UPDATE, READ or FETCH
  UnknownClause = 98,
  NotAClause = 99,
  EndInSelectList = 102,
  NotDistinct = 103,       // a keyword other than DISTINCT or ALL right after SELECT
  UnknownQualifier = 104,  // a qualifier names no table reference
  LiteralAfterItem = 106,
  BadItemStart = 107,
  LiteralAlias = 108,
  BadAfterItem = 109,
  BadSpecialRegister = 111,
  TooLong = 113,  // a name or expression longer than 320 bytes
  BadTableReference = 201,
  BadCorrelation = 203,
  AmbiguousCorrelation = 206,
  AmbiguousTable = 208,
  BadOrderQualifier = 317,
  BadOrderRegister = 320,
  BadAfterDirection = 321,
  BadAfterOrderItem = 322,
  FetchWithoutFirst = 400,
  FetchFirstWhat = 401,
  FetchFirstWithoutOnly = 402,
  OptimizeWithoutFor = 500,
  OptimizeWithoutNumber = 501,
  OptimizeWithoutRows = 502,
  UpdateOfWhat = 600,
  ReadWithoutOnly = 700,
  FetchWithoutOnly = 800,
  OnlyInFrom = 1301,
  OuterInFrom = 1302,
  TableInFrom = 1303,
  NestedTable = 1304,
  Join = 1305,
  GroupBy = 1306,
  Union = 1307,
  Except = 1308,
  Intersect = 1309,
  With = 1310,
  NestedTooDeeply = 1311,  // parentheses within parentheses beyond the parser's limit
};

inline constexpr size_t longestQueryName = 320;  // bytes of a name or an expression's text

enum class ItemKind : uint8_t { Column, Literal, Expression, SpecialRegister };

struct cliKeyTableRef {
  String schema;  // as written; empty when unqualified
  String table;
  String correlation;  // empty when none
};

struct cliKeySelectItem {
  ItemKind kind = ItemKind::Column;
  String schema;  // S of S.T.C
  String table;   // T of T.C or S.T.C: a table or a correlation name
  // The column (or "*"), a literal without its quotes, a special register's words, or an
  // expression's tokens as they were met, without separators.
  String name;
  String alias;
  int32_t literalKind = 0;         // a literal's token kind, or 0 for NULL
  std::optional<size_t> tableRef;  // in `cliKeyQuery::tables`, once resolved
  bool isPlainColumn() const { return kind == ItemKind::Column; }
};

struct cliKeyQuery {
  Vector<cliKeySelectItem> items;
  Vector<cliKeyTableRef> tables;
  bool forUpdate = false;        // FOR UPDATE, with or without OF
  Vector<String> updateColumns;  // after FOR UPDATE OF; empty: every column
  bool readOnly = false;         // FOR READ ONLY or FOR FETCH ONLY
};

// Parses a single-table query and resolves the qualifiers of its select list. Names keep their
// case when delimited and are upper case otherwise. `page` is the text's code page, whose
// characters of several bytes are never folded or cut. Memory that runs out throws bad_alloc.
QueryRefusal CLI_keyParseStmt(std::string_view text, CodePage page, cliKeyQuery& query);
// Points each qualified plain column at the table reference that its qualifier names; the parse
// does this itself.
QueryRefusal CLI_keyResolveQualifiers(cliKeyQuery& query);

// The statement's result columns with their base names and updatable flags, derived from its own
// text, in `stmt.analysedDescriptor`, which a successful analysis replaces. 0 on success; -1 when
// the query reads more than one table, or names fewer items than it has columns, or a name could
// not be converted (posted); otherwise the parser's refusal (nothing posted) or 1 when memory ran
// out (HY001 posted). `parsed` receives what the parser read.
int CLI_scrolParseQuery(cliStmt& stmt, cliKeyQuery* parsed = nullptr);

// The server's description `described` with the base names of its columns as the query's text
// gives them, where the server names a column's base column by the result column's own name,
// which may be an alias, an expression's text or a literal's. It is `described` itself where no
// column needs it or the text can't be analysed, else `stmt.analysedDescriptor`.
const dataDescriptor* CLI_scrolNameBaseColumns(cliStmt& stmt, const dataDescriptor& described);

}  // namespace zn8
