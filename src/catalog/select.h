// What the SELECT forms of the catalog functions share: how a pattern argument is compared, the
// conditions and their bound values, where the rows are read from, and the expressions that
// describe a column's type as the driver will describe it.
#pragma once

#include "catalog/query.h"
#include "platform/text.h"

namespace zn8 {

inline constexpr SQLULEN selectNameSize = 128;

inline size_t lengthOf(const CatalogName& name) { return name ? name->size() : 0; }

// How a pattern argument restricts the rows: not at all, as one name, or with LIKE.
enum class Match : uint8_t { None, Exact, Like };

// Classifies a pattern and rewrites it for its comparison: an exact name loses its escapes; where
// "_" is no wildcard, a pattern of underscores alone is a name, and in one with "%" each
// underscore and backslash is taken literally.
Match classify(const cliDbc& dbc, CatalogName& pattern);

// The conditions, each opened by WHERE or AND; the names they compare with are bound.
class Conditions {
 public:
  Conditions(String& text, CatalogStatement& select) : text_(text), select_(select) {}

  void add(std::string_view condition) {
    text_ += concat(first_ ? "WHERE " : "AND ", condition);
    first_ = false;
  }
  void add(std::string_view condition, const CatalogName& value, SQLULEN size = selectNameSize) {
    add(condition);
    select_.bind(value, size);
  }
  void name(std::string_view column, Match match, const CatalogName& value) {
    if (match == Match::Exact) add(concat(column, " = ? "), value);
    if (match == Match::Like) add(concat(column, " LIKE ? ESCAPE '\\' "), value);
  }

 private:
  String& text_;
  CatalogStatement& select_;
  bool first_ = true;
};

// A catalog view: its name in CLISchema's schema, its name in the server's catalog, and how it is
// defined inline where the server has no catalog views.
struct CatalogView {
  std::string_view schemaTable;  // TABLES, PROCEDURES ...
  std::string_view viewName;     // SQLTABLES, SQLPROCEDURES ...
  std::string_view header;       // " SYSJVQ.SQLTABLES ( TABLE_CAT, ... ) "
  std::string_view preamble;     // " WITH ..." that the body needs, or empty
  std::span<const std::string_view> body;
};

// The select list and its source, in the first form that the connection takes: CLISchema's
// table, the server's catalog view, or the view defined inline. The conditions follow.
String selectFrom(const cliDbc& dbc, std::string_view list, const CatalogView& view);

// The view defined inline: "WITH <view> AS ( <body> ) ", after the expressions that its body needs.
String inlineView(const CatalogView& view);

// Whether the rows come from the server's catalog view, which alone has a DBNAME to compare.
bool readsCatalogView(const cliDbc& dbc);

// The select list of a table's privileges: GRANTOR and GRANTEE first, and IS_GRANTABLE as a
// truth value, for an OLE DB application.
inline constexpr std::string_view grantableAsTruth =
    "CAST( CASE IS_GRANTABLE               WHEN 'YES' THEN -1               ELSE 0             END "
    "AS SMALLINT ) AS IS_GRANTABLE ";

// ---- Type descriptions ----

// The settings that change how a column's type is described.
struct TypeDescribe {
  Flags<DescribeMap> map;
  bool bitDataAsChar, longData, graphicAsChar, wide, odbc3, sourceTypes;

  // `sourceTypes`: the view has SOURCE_DATA_TYPE, which describes a distinct type by its source
  // type unless the application asked for user-defined types or reads CLISchema's table.
  TypeDescribe(const cliStmt& stmt, bool sourceTypes);

  bool datetimeMapped() const {
    return map.any(
        Flags<DescribeMap>{DescribeMap::Time, DescribeMap::Timestamp, DescribeMap::Date});
  }
};

String dataTypeExpression(const TypeDescribe& d, const cliDbc& dbc);
String typeNameExpression(const TypeDescribe& d, AppType app);
// Source types count here whatever CLISchema says.
String sqlDataTypeExpression(TypeDescribe d, const cliStmt& stmt, bool sourceTypes);

// A datetime described as CHAR has the lengths of its text and no subcode: `column` as it is, or
// its value for a timestamp and a time; named `label`.
String charDatetimePiece(const TypeDescribe& d, std::string_view column, std::string_view timestamp,
                         std::string_view time, std::string_view type, std::string_view label = {});

// BUFFER_LENGTH as SQLColumns names it: LENGTH for an application of neither ODBC nor JDBC,
// unless the describe settings rewrite it.
String columnsBufferLength(const TypeDescribe& d, AppType app);

// COLUMN_SIZE: REAL and DOUBLE in decimal digits, and graphic sizes in bytes, where the
// connection asks for them; named `label`.
String columnSizePiece(const cliDbc& dbc, std::string_view label);

}  // namespace zn8
