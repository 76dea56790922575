// What the catalog functions share: their name arguments, the option string of the server's catalog
// procedures, and the statement that runs the catalog query on the application's statement.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "blocks/descr.h"
#include "blocks/handles.h"
#include "blocks/internal_parameter.h"
#include "blocks/text.h"
#include "platform/function_ref.h"
#include "request/client_result.h"

namespace zn8 {

// A name argument after its checks: absent means no restriction.
using CatalogName = std::optional<String>;

inline constexpr size_t longestCatalogName = 128;

// The kinds of name argument, for the rules that differ between them.
enum class NameKind : uint8_t {
  Catalog,  // dropped when it names the connection's own database
  Ordinary,
  Pattern,  // `%` and `_` are wildcards, a backslash takes them literally
  List,     // a list of table types: no length limit
};

// The code page of a catalog call's names and of the answer that the client rebuilds from the
// server's (StmtCatalog::cpCatalogNames), for as long as the call runs: the application's 8-bit
// page for an 8-bit call where that page holds every name as the server is to receive it
// (upper-cased under SQL_ATTR_METADATA_ID); else, and for every UTF-16 call, the page of UTF-16
// text, so that no character of the names or of the answer is lost on its way.
class CatalogCallPage {
 public:
  CatalogCallPage(cliStmt& stmt, std::span<const AppText> names);
  CatalogCallPage(const CatalogCallPage&) = delete;
  CatalogCallPage& operator=(const CatalogCallPage&) = delete;
  ~CatalogCallPage();

 private:
  cliStmt& stmt_;
};
CodePage catalogNamesPage(const cliStmt& stmt);

// Reads a name argument into the call's code page of names: HY090 for a bad length or a name that
// is too long once its escapes are discounted. The length is checked before anything is kept.
SQLRETURN readCatalogName(cliStmt& stmt, const AppText& argument, NameKind kind, CatalogName& name,
                          cliDiagArea& diag);

// Whether the driver names catalogs (SQL_CATALOG_NAME): where it doesn't, a catalog argument
// restricts nothing and no result names a catalog.
bool namesCatalogs(const cliDbc& dbc);

// The schema that stands for an absent one: the current schema, or else the user whom the server
// accepted; in upper case, as the server names it.
String defaultSchemaOf(const cliDbc& dbc);

// Steps through a name in the application's code page a character at a time, so that a trail
// byte that looks like the escape or a wildcard (Shift-JIS has them) is never taken for one. A
// name of ASCII alone steps a byte at a time, as any page would.
class NameCharacters {
 public:
  NameCharacters(std::string_view text, CodePage page);
  // The width of the character at `at`, a place where a character starts.
  size_t widthAt(size_t at) const { return map_ ? map_->widthAt(text_.substr(at)) : 1; }
  // Whether the character at `at` is the one-byte character `c`.
  bool is(size_t at, char c) const { return text_[at] == c && widthAt(at) == 1; }

 private:
  std::string_view text_;
  std::optional<CharMap> map_;
};

// The pattern that matches the name alone: its wildcards and backslashes escaped.
String literalPattern(std::string_view name, CodePage page);

// How many characters a name has; in a pattern, an escaping backslash is not counted.
size_t charactersOf(std::string_view name, CodePage page, NameKind kind);

// The connection's SchemaList as the catalog functions use it.
std::string_view schemaListText(const cliDbc& dbc);

// Before a catalog procedure of SQLTables, SQLColumns or the privileges is called: *ALL lifts the
// list's restriction, a schema argument outweighs the list, and on a midrange server the list's
// *USRLIBL becomes the schemas of the library list. The argument may become *USRLIBL, for the
// server to expand, or absent. HYC00 for a *USRLIBL argument where the server can't expand it.
SQLRETURN prepareSchemaArgument(cliStmt& stmt, CatalogName& schema, bool schemaWasAll,
                                cliDiagArea& diag);

// The options that tell the server's catalog procedure how to answer, KEY=value; each. `schema`
// is the schema argument as it is sent, which decides whether SQLColumns sends the schema list.
// Made once and kept with the connection, until what they are made of changes; the view lasts
// until the next call of the function on the connection.
std::string_view catalogOptions(const cliStmt& stmt, CatalogFunction function,
                                const CatalogName& schema = std::nullopt);

// ---- The SELECT forms, for servers without catalog procedures ----

struct TablesQuery {
  CatalogName catalog, schema, table, types;
};

SQLRETURN selectTables(cliStmt& stmt, const TablesQuery& query, cliDiagArea& diag);
struct ColumnsQuery {
  CatalogName catalog, schema, table, column;
};

SQLRETURN selectColumns(cliStmt& stmt, const ColumnsQuery& query, cliDiagArea& diag);
struct OneTableQuery {
  CatalogName catalog, schema, table;
};

// `uniqueOnly`: the rows of unique indexes, and the table's own.
SQLRETURN selectStatistics(cliStmt& stmt, const OneTableQuery& query, bool uniqueOnly,
                           cliDiagArea& diag);
SQLRETURN selectForeignKeys(cliStmt& stmt, const OneTableQuery& primary,
                            const OneTableQuery& foreign, cliDiagArea& diag);
SQLRETURN selectPrimaryKeys(cliStmt& stmt, const CatalogName& catalog, const CatalogName& schema,
                            const CatalogName& table, cliDiagArea& diag);

// SQLTablePrivileges takes patterns of schema and table, SQLColumnPrivileges one table and a
// pattern of columns.
SQLRETURN selectTablePrivileges(cliStmt& stmt, const OneTableQuery& query, cliDiagArea& diag);
SQLRETURN selectColumnPrivileges(cliStmt& stmt, const ColumnsQuery& query, cliDiagArea& diag);

// Patterns of schema and procedure name; for the parameters, the procedure in `table` and a
// pattern of parameter names in `column`, the result shaped for the application type `app`.
SQLRETURN selectProcedures(cliStmt& stmt, const OneTableQuery& query, cliDiagArea& diag);
SQLRETURN selectProcedureColumns(cliStmt& stmt, const ColumnsQuery& query, AppType app,
                                 cliDiagArea& diag);

struct SpecialColumnsQuery {
  OneTableQuery names;
  SQLUSMALLINT identifierType, scope, nullable;
};

SQLRETURN selectSpecialColumns(cliStmt& stmt, const SpecialColumnsQuery& query, cliDiagArea& diag);

// A list of table types as SQL strings, each in quotes; HY090 beyond 4,000 bytes.
SQLRETURN quoteTypeList(std::string_view list, String& quoted, cliDiagArea& diag);

// ---- Result sets rebuilt on the client ----

// A column of a rebuilt result set, and the column of the server's answer (from 1) whose values it
// takes; 0: always null.
struct RebuiltColumn {
  String name;
  SqlddType type;
  int32_t length;
  int source = 0;
};

// A row stays when the value of `column` (from 1) matches `pattern`.
struct RowFilter {
  int column;
  String pattern;
};

// Whether a name matches an ODBC search pattern, with its escapes; both are in `page`, where
// an underscore stands for one character.
bool matchesPattern(std::string_view value, std::string_view pattern, CodePage page);

// Reads the open result of the statement whole and opens in its place one built on the client,
// of the columns `shape` (the server's own when empty) and the rows that every filter keeps.
SQLRETURN rebuildResult(cliStmt& stmt, cliDiagArea& diag, std::span<const RebuiltColumn> shape,
                        std::span<const RowFilter> filters);

// A value of a catalog row: null, an integer as the server sent it, or text in the application's
// code page. Read as text, an integer is its decimal digits, written out when first asked for.
class CatalogValue {
 public:
  CatalogValue() = default;
  // Made from what an optional text is made from, and from one.
  CatalogValue(std::nullopt_t) {}
  CatalogValue(String text) : text_(std::move(text)), kind_(Kind::Text) {}
  CatalogValue(const std::optional<String>& text)
      : text_(text), kind_(text ? Kind::Text : Kind::Null) {}
  static CatalogValue integer(int64_t value) {
    CatalogValue made;
    made.integer_ = value;
    made.kind_ = Kind::Integer;
    return made;
  }

  // Makes it the text, in the room that it has.
  void assign(std::string_view text) {
    if (text_)
      text_->assign(text);
    else
      text_.emplace(text);
    kind_ = Kind::Text;
  }

  bool has_value() const { return kind_ != Kind::Null; }
  explicit operator bool() const { return has_value(); }
  void reset() { *this = CatalogValue(); }
  bool isInteger() const { return kind_ == Kind::Integer; }
  // An integer's value; 0 for any other.
  int64_t integerValue() const { return integer_; }
  // The value as text; only for a value that isn't null.
  const String& operator*() const {
    if (kind_ == Kind::Integer && !text_) writeDigits();
    return text_ ? *text_ : noText();
  }
  const String* operator->() const { return &**this; }
  String value_or(std::string_view otherwise) const {
    return has_value() ? **this : String(otherwise);
  }
  // The integer, or the one that the text begins with; none for a null or text of no digits.
  std::optional<int64_t> number() const {
    if (kind_ == Kind::Integer) return integer_;
    return kind_ == Kind::Text ? textNumber() : std::nullopt;
  }

  // Alike when both are null or their texts are the same.
  friend bool operator==(const CatalogValue& a, const CatalogValue& b) {
    return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
  }

 private:
  enum class Kind : uint8_t { Null, Integer, Text };
  void writeDigits() const;
  static const String& noText();
  std::optional<int64_t> textNumber() const;

  mutable std::optional<String> text_;  // an integer's once it has been read as text
  int64_t integer_ = 0;
  Kind kind_ = Kind::Null;
};

// The values of one row of a catalog result.
using Values = Vector<CatalogValue>;

// Whether every filter keeps the row.
bool keepsRow(const Values& row, std::span<const RowFilter> filters, CodePage page);

// How a key of a rebuilt result's order compares; a null comes first.
enum class KeyCompare : uint8_t {
  Text,
  Number,
  // A procedure's return value first, then its parameters, then the columns of its results.
  ColumnRole,
};

// A key of the order of a rebuilt result: its column (from 0) and how it compares.
struct SortKey {
  int column;
  KeyCompare compare = KeyCompare::Text;
};

// The rank of a number under the key's comparison.
int64_t keyRank(KeyCompare compare, int64_t n);

// What takes each row of an answer as it is read. The values lie in the reader's room, which the
// next row reuses: a taker that keeps a row copies it, or swaps it for a row of the same width.
using CatalogRowSink = FunctionRef<void(Values&)>;

class RebuiltRows;

// Rows of an answer written straight into `rows` as they are read where they lie, with no values
// between: its column i takes the server's column `sources[i]` (from 1; 0, or one beyond the
// server's, is null), for as long as the rows come in its order. A row that a filter drops, by the
// server's columns, is not written.
struct StraightRows {
  RebuiltRows& rows;
  std::span<const int> sources;
  std::span<const RowFilter> filters;
  CodePage page;
};

// Every row of the open result, each given to `each`; the cursor is closed after the last. Where
// `straight` is given, the rows that it can take go there instead.
SQLRETURN readCatalogRows(cliStmt& stmt, cliDiagArea& diag, CatalogRowSink each,
                          const StraightRows* straight = nullptr);
// The same, the rows kept in `rows`.
SQLRETURN readCatalogRows(cliStmt& stmt, cliDiagArea& diag, Vector<Values>& rows);
// The columns of a server's result as a rebuilt result keeps them: numbers as numbers, the rest
// as text of their described length.
Vector<RebuiltColumn> columnsOf(const dataDescriptor& described);
// The rows of a result to be built on the client, written in the wire form of `columns` as they
// come, each in one pass, and opened as the statement's result once they are all there. Given an
// order, each row is compared with the one before as it is written, where it lies.
class RebuiltRows {
 public:
  explicit RebuiltRows(std::span<const RebuiltColumn> columns, std::span<const SortKey> order = {});

  // A row of values; one whose order its writer checks itself is not compared here.
  void append(const Values& row, bool compared = true);
  // A row written in place: where its values go, after its lead, with room for the longest that
  // the columns make. The row is kept once `endRow` is told where its values end; one never
  // ended is not.
  uint8_t* beginRow();
  // `keysNoted`: the writer noted each of the row's values by noteWritten(), so that the row's
  // keys need not be found again where it lies.
  void endRow(const uint8_t* end, bool compared = true, bool keysNoted = false);
  // The value of column `column` of the row being written, from its indicator at `from` to its
  // end at `to`, noted where the order compares by it.
  [[gnu::always_inline]] void noteWritten(size_t column, const uint8_t* from, const uint8_t* to);
  // A row came before the one before it, by its writer's comparison.
  void comesOutOfOrder() { inOrder_ = false; }
  std::span<const RebuiltColumn> columns() const { return columns_; }
  size_t size() const { return count_; }
  // Every row came after the one before in the order given.
  bool inOrder() const { return inOrder_; }
  // After the first row: room for `rows` like it.
  void reserve(size_t rows);
  // Before the first row: room for rows of about `bytes` in all, as many as a server's rows of as
  // many bytes come to.
  void reserveBytes(size_t bytes);
  // The rows written so far, read back as values; none are left.
  Vector<Values> takeValues();
  // Opens the rows as the statement's result, in place of the one before.
  void open(cliStmt& stmt);

  // Each value written behind its null indicator; where the next one goes.
  [[gnu::always_inline]] static uint8_t* putNull(uint8_t* out);
  [[gnu::always_inline]] static uint8_t* putNumber(std::optional<int32_t> n,
                                                   const RebuiltColumn& column, uint8_t* out);
  [[gnu::always_inline]] static uint8_t* putText(std::string_view text, const RebuiltColumn& column,
                                                 uint8_t* out);

 private:
  // Where a value of a row written lies in the rows' bytes: its offset and length, or a null.
  struct WrittenValue {
    size_t at, length;
    bool null;
  };
  static constexpr size_t mostKeyColumns = 32;

  [[gnu::always_inline]] static uint8_t* put(const CatalogValue& value, const RebuiltColumn& column,
                                             uint8_t* out);
  // The values of the key's columns of the row that begins at `row`.
  void locateKeys(size_t row, std::span<WrittenValue> values) const;
  // Whether the row of the keys `values` comes before the one of `last`.
  bool comesBeforeLast(std::span<const WrittenValue> values,
                       std::span<const WrittenValue> last) const;

  std::span<const RebuiltColumn> columns_;
  std::span<const SortKey> order_;
  size_t keyColumns_ = 0;  // the columns up to the last key's
  // The key's values of the last row written and of the one being written, by turns.
  WrittenValue keys_[2][mostKeyColumns];
  int lastKeys_ = 0;
  size_t lastRow_ = 0;
  bool lastLocated_ = false;  // the last row's keys are those in keys_[lastKeys_]
  Bytes bytes_;               // the rows up to end_; room for more beyond it
  size_t end_ = 0;
  size_t count_ = 0;
  size_t longestRow_ = 2;  // the row's marker and its data's indicator
  bool inOrder_ = true;
};

// Opens a result built on the client of `columns` and `rows`, in their order.
void openCatalogRows(cliStmt& stmt, std::span<const RebuiltColumn> columns,
                     std::span<const Values> rows);

// What the ODBC shape of a result needs to know of the call.
struct OdbcShapeCall {
  CatalogFunction function;
  // SQLForeignKeys named the table of the primary key: its rows go in the foreign tables' order.
  bool primaryTableNamed = false;
};

// Gives the open result of a catalog procedure the shape that ODBC defines for the function: its
// columns, names and types in its order, then those that the server adds; the type codes that
// SQLDescribeCol gives; the rows in its order, those that every filter keeps.
SQLRETURN giveOdbcShape(cliStmt& stmt, const OdbcShapeCall& call,
                        std::span<const RowFilter> filters, cliDiagArea& diag);
// Gives a server's answer to SQLColumns in ODBC's columns the shape of OLE DB's COLUMNS rowset,
// each type the one that the rowset's column information gives, the rows that every filter keeps.
SQLRETURN giveOleDbColumnsShape(cliStmt& stmt, std::span<const RowFilter> filters,
                                cliDiagArea& diag);
// The row of SQLStatistics that describes the table itself, of `width` columns; where the server
// keeps no figures, its CARDINALITY and PAGES are null.
Values tableStatisticsRow(size_t width, const CatalogValue& schema, const CatalogValue& table);
// The same for rows already read, with the server's columns that they came in.
void openInOdbcShape(cliStmt& stmt, const OdbcShapeCall& call,
                     std::span<const RebuiltColumn> serverColumns, Vector<Values> rows);

// The statement's descriptors for the catalog's own parameters and columns, made at first use.
cliCatalogParameters& catalogParametersOf(cliStmt& stmt);

// Runs a catalog query on the application's statement, with parameters of its own: those that the
// application bound stay bound, and are in place again when the call ends, whatever its outcome.
class CatalogStatement {
 public:
  CatalogStatement(cliStmt& stmt, cliDiagArea& diag);
  ~CatalogStatement();
  CatalogStatement(const CatalogStatement&) = delete;
  CatalogStatement& operator=(const CatalogStatement&) = delete;

  // "CALL <schema>.<procedure>(?,...)", with one marker for each parameter bound.
  void callProcedure(std::string_view procedure);

  // A character parameter; an absent name is a null value. A bind that fails fails `run`, which
  // binds them.
  void bind(const CatalogName& value, SQLULEN columnSize);
  void bind(int16_t value);

  // Prepares and executes the text, a statement of the kind given.
  SQLRETURN run(StmtType kind);
  // Runs a SELECT of the catalog, traced as the function's own query `traceName`.
  SQLRETURN runQuery(std::string_view sql, const char* traceName);

 private:
  // Binds each parameter that isn't bound as this call binds it: all of them anew where their
  // number changed.
  SQLRETURN bindParameters();
  // Whether the statement's section still holds this CALL prepared, as the last call left it.
  bool holdsKeptCall() const;
  // Prepares and executes the CALL, without the prepare where the section holds it.
  SQLRETURN runCall();
  // After the CALL ran: keeps it for the next call where the server holds it prepared.
  void keepCall(SQLRETURN executed);
  // What the parameters' descriptor is built from besides the bindings, as it stands now.
  cliCatalogInputKey inputKey() const;
  // Executes the prepared CALL; the kept one under the parameters' descriptor that the last execute
  // built, where the bindings and the rest of what it is built from are the same. Keeps the
  // descriptor that it ran under.
  SQLRETURN executeCall(bool keptCall);

  cliStmt& stmt_;
  cliDiagArea& diag_;
  cliCatalogParameters& parameters_;
  cliDescriptor* savedApd_;
  cliDescriptor* savedIpd_;
  String text_;
  std::array<InternalParameter, cliCatalogParameters::mostParameters> wanted_{};
  size_t bound_ = 0;
};

}  // namespace zn8
