// The results of the catalog functions as ODBC defines them. A server's catalog procedure answers
// in its own terms (JDBC's type codes, wider integers, varying characters, rows in its own
// order); the driver reads the answer whole and gives it again in ODBC's columns and order.
#include <algorithm>
#include <array>

#include "blocks/server.h"
#include "catalog/catalog.h"
#include "catalog/query.h"
#include "convert/convert.h"
#include "descr/types.h"

namespace zn8 {
namespace {

// The kinds of column in ODBC's definitions of the catalog results.
enum class Kind : uint8_t { Name, Text, Smallint, Integer, Flag, Guid };

struct OdbcColumn {
  std::string_view name;
  Kind kind;
};

constexpr int32_t nameLength = 128;
constexpr int32_t textLength = 254;
constexpr int32_t guidLength = 16;

using enum Kind;

// How SQLColumns and SQLProcedureColumns describe a column's type: the columns that end both
// results, after those that name the column.
constexpr OdbcColumn typeDescription[] = {
    {"DATA_TYPE", Smallint},        {"TYPE_NAME", Name},
    {"COLUMN_SIZE", Integer},       {"BUFFER_LENGTH", Integer},
    {"DECIMAL_DIGITS", Smallint},   {"NUM_PREC_RADIX", Smallint},
    {"NULLABLE", Smallint},         {"REMARKS", Text},
    {"COLUMN_DEF", Text},           {"SQL_DATA_TYPE", Smallint},
    {"SQL_DATETIME_SUB", Smallint}, {"CHAR_OCTET_LENGTH", Integer},
    {"ORDINAL_POSITION", Integer},  {"IS_NULLABLE", Name}};

template <size_t N>
constexpr auto withTypeDescription(const OdbcColumn (&leading)[N]) {
  std::array<OdbcColumn, N + std::size(typeDescription)> columns{};
  std::ranges::copy(typeDescription, std::ranges::copy(leading, columns.begin()).out);
  return columns;
}

constexpr OdbcColumn tablesColumns[] = {{"TABLE_CAT", Name},
                                        {"TABLE_SCHEM", Name},
                                        {"TABLE_NAME", Name},
                                        {"TABLE_TYPE", Name},
                                        {"REMARKS", Text}};

constexpr OdbcColumn columnsLeading[] = {
    {"TABLE_CAT", Name}, {"TABLE_SCHEM", Name}, {"TABLE_NAME", Name}, {"COLUMN_NAME", Name}};
constexpr auto columnsColumns = withTypeDescription(columnsLeading);

constexpr OdbcColumn statisticsColumns[] = {
    {"TABLE_CAT", Name},       {"TABLE_SCHEM", Name},          {"TABLE_NAME", Name},
    {"NON_UNIQUE", Smallint},  {"INDEX_QUALIFIER", Name},      {"INDEX_NAME", Name},
    {"TYPE", Smallint},        {"ORDINAL_POSITION", Smallint}, {"COLUMN_NAME", Name},
    {"ASC_OR_DESC", Flag},     {"CARDINALITY", Integer},       {"PAGES", Integer},
    {"FILTER_CONDITION", Text}};

constexpr OdbcColumn specialColumnsColumns[] = {
    {"SCOPE", Smallint},          {"COLUMN_NAME", Name},      {"DATA_TYPE", Smallint},
    {"TYPE_NAME", Name},          {"COLUMN_SIZE", Integer},   {"BUFFER_LENGTH", Integer},
    {"DECIMAL_DIGITS", Smallint}, {"PSEUDO_COLUMN", Smallint}};

constexpr OdbcColumn primaryKeysColumns[] = {{"TABLE_CAT", Name},   {"TABLE_SCHEM", Name},
                                             {"TABLE_NAME", Name},  {"COLUMN_NAME", Name},
                                             {"KEY_SEQ", Smallint}, {"PK_NAME", Name}};

constexpr OdbcColumn foreignKeysColumns[] = {
    {"PKTABLE_CAT", Name},     {"PKTABLE_SCHEM", Name},    {"PKTABLE_NAME", Name},
    {"PKCOLUMN_NAME", Name},   {"FKTABLE_CAT", Name},      {"FKTABLE_SCHEM", Name},
    {"FKTABLE_NAME", Name},    {"FKCOLUMN_NAME", Name},    {"KEY_SEQ", Smallint},
    {"UPDATE_RULE", Smallint}, {"DELETE_RULE", Smallint},  {"FK_NAME", Name},
    {"PK_NAME", Name},         {"DEFERRABILITY", Smallint}};

constexpr OdbcColumn tablePrivilegesColumns[] = {
    {"TABLE_CAT", Name}, {"TABLE_SCHEM", Name}, {"TABLE_NAME", Name},  {"GRANTOR", Name},
    {"GRANTEE", Name},   {"PRIVILEGE", Name},   {"IS_GRANTABLE", Name}};

constexpr OdbcColumn columnPrivilegesColumns[] = {
    {"TABLE_CAT", Name}, {"TABLE_SCHEM", Name}, {"TABLE_NAME", Name}, {"COLUMN_NAME", Name},
    {"GRANTOR", Name},   {"GRANTEE", Name},     {"PRIVILEGE", Name},  {"IS_GRANTABLE", Name}};

constexpr OdbcColumn proceduresColumns[] = {{"PROCEDURE_CAT", Name},
                                            {"PROCEDURE_SCHEM", Name},
                                            {"PROCEDURE_NAME", Name},
                                            {"NUM_INPUT_PARAMS", Integer},
                                            {"NUM_OUTPUT_PARAMS", Integer},
                                            {"NUM_RESULT_SETS", Integer},
                                            {"REMARKS", Text},
                                            {"PROCEDURE_TYPE", Smallint}};

constexpr OdbcColumn procedureColumnsLeading[] = {{"PROCEDURE_CAT", Name},
                                                  {"PROCEDURE_SCHEM", Name},
                                                  {"PROCEDURE_NAME", Name},
                                                  {"COLUMN_NAME", Name},
                                                  {"COLUMN_TYPE", Smallint}};
constexpr auto procedureColumnsColumns = withTypeDescription(procedureColumnsLeading);

constexpr int none = -1;

// Where a result describes a type: the columns (from 0) of the code and of what depends on it.
struct TypeColumns {
  int dataType = none, size = none, bufferLength = none, digits = none, radix = none,
      sqlDataType = none, datetimeSub = none, octetLength = none;
};

// Where a column of typeDescription stands in a result that has `first` columns before them. A
// name that it lacks stops the build.
consteval int typeColumn(size_t first, std::string_view name) {
  const auto column = std::ranges::find(typeDescription, name, &OdbcColumn::name);
  if (column == std::end(typeDescription)) throw "not a column of typeDescription";
  return int(first + size_t(column - std::begin(typeDescription)));
}

consteval TypeColumns typeDescriptionAt(size_t first) {
  return {.dataType = typeColumn(first, "DATA_TYPE"),
          .size = typeColumn(first, "COLUMN_SIZE"),
          .bufferLength = typeColumn(first, "BUFFER_LENGTH"),
          .digits = typeColumn(first, "DECIMAL_DIGITS"),
          .radix = typeColumn(first, "NUM_PREC_RADIX"),
          .sqlDataType = typeColumn(first, "SQL_DATA_TYPE"),
          .datetimeSub = typeColumn(first, "SQL_DATETIME_SUB"),
          .octetLength = typeColumn(first, "CHAR_OCTET_LENGTH")};
}

constexpr KeyCompare Number = KeyCompare::Number;

struct OdbcShape {
  CatalogFunction function;
  std::span<const OdbcColumn> columns;
  std::initializer_list<int> catalogs;
  TypeColumns types;
  std::initializer_list<SortKey> order;
};

const OdbcShape odbcShapes[] = {
    {CatalogFunction::Tables, tablesColumns, {0}, {}, {{3}, {0}, {1}, {2}}},
    {CatalogFunction::Columns,
     columnsColumns,
     {0},
     typeDescriptionAt(std::size(columnsLeading)),
     {{0}, {1}, {2}, {16, Number}}},
    {CatalogFunction::Statistics,
     statisticsColumns,
     {0},
     {},
     {{3, Number}, {6, Number}, {4}, {5}, {7, Number}}},
    {CatalogFunction::SpecialColumns,
     specialColumnsColumns,
     {},
     {.dataType = 2, .size = 4, .bufferLength = 5, .digits = 6},
     {{0, Number}}},
    {CatalogFunction::PrimaryKeys, primaryKeysColumns, {0}, {}, {{0}, {1}, {2}, {4, Number}}},
    // The order of the foreign keys depends on the side named: see orderOf.
    {CatalogFunction::ForeignKeys, foreignKeysColumns, {0, 4}, {}, {}},
    {CatalogFunction::TablePrivileges, tablePrivilegesColumns, {0}, {}, {{0}, {1}, {2}, {5}, {4}}},
    {CatalogFunction::ColumnPrivileges,
     columnPrivilegesColumns,
     {0},
     {},
     {{0}, {1}, {2}, {3}, {6}}},
    {CatalogFunction::Procedures, proceduresColumns, {0}, {}, {{0}, {1}, {2}}},
    {CatalogFunction::ProcedureColumns,
     procedureColumnsColumns,
     {0},
     typeDescriptionAt(std::size(procedureColumnsLeading)),
     {{0}, {1}, {2}, {4, KeyCompare::ColumnRole}, {17, Number}}},
};

const OdbcShape& shapeOf(CatalogFunction function) {
  return *std::ranges::find(odbcShapes, function, &OdbcShape::function);
}

std::optional<int64_t> number(const CatalogValue& value) { return value.number(); }

CatalogValue text(std::optional<int64_t> value) {
  if (!value) return std::nullopt;
  return CatalogValue::integer(*value);
}

// ---- Type codes ----

// JDBC's codes for types that ODBC numbers otherwise. A Java object (JAVA_OBJECT, of a
// user-defined type or of a system table's column) comes as the bytes of its serialized form.
struct JdbcCode {
  int16_t jdbc, odbc;
};
constexpr JdbcCode jdbcCodes[] = {{2004, SQL_BLOB},
                                  {2005, SQL_CLOB},
                                  {2009, SQL_XML},
                                  {70, SQL_DATALINK},
                                  {2000, SQL_LONGVARBINARY}};

bool isDatetime(int64_t code) {
  return code == SQL_TYPE_DATE || code == SQL_TYPE_TIME || code == SQL_TYPE_TIMESTAMP ||
         code == SQL_DATE || code == SQL_TIME || code == SQL_TIMESTAMP ||
         code == SQL_TYPE_TIMESTAMP_WITH_TIMEZONE;
}

bool isLongOrLob(int64_t code) {
  return code == SQL_LONGVARCHAR || code == SQL_CLOB || code == SQL_LONGVARBINARY ||
         code == SQL_BLOB || code == SQL_LONGVARGRAPHIC || code == SQL_DBCLOB ||
         code == SQL_WLONGVARCHAR;
}

// ODBC 3's code of a type as the server's catalog gives it.
int64_t odbcCodeOf(int64_t code) {
  for (const JdbcCode& row : jdbcCodes)
    if (row.jdbc == code) return row.odbc;
  switch (code) {
    case SQL_DATE: return SQL_TYPE_DATE;
    case SQL_TIME: return SQL_TYPE_TIME;
    case SQL_TIMESTAMP: return SQL_TYPE_TIMESTAMP;
    default: return code;
  }
}

// The code that SQLDescribeCol gives for a column of the type, with the describe settings of the
// connection (LongDataCompat among them) applied; in ODBC 2's codes for an ODBC 2 application.
// `type` is the driver's type of the code.
int64_t describedCodeOf(const cliDbc& dbc, int64_t code, SqlddType type) {
  const int64_t described = type == SQLDD_NONE ? code : typeDesc(dbc, type).describedType;
  if (dbc.pEnvInfo->fOdbc3) return described;
  switch (described) {
    case SQL_TYPE_DATE: return SQL_DATE;
    case SQL_TYPE_TIME: return SQL_TIME;
    case SQL_TYPE_TIMESTAMP: return SQL_TIMESTAMP;
    default: return described;
  }
}

int16_t datetimeSubOf(int64_t code) {
  switch (code) {
    case SQL_TYPE_DATE: return SQL_CODE_DATE;
    case SQL_TYPE_TIME: return SQL_CODE_TIME;
    case SQL_TYPE_TIMESTAMP: return SQL_CODE_TIMESTAMP;
    default: return 4;  // with a time zone
  }
}

bool isApproximate(int64_t odbc) {
  return odbc == SQL_REAL || odbc == SQL_FLOAT || odbc == SQL_DOUBLE;
}

// Derby sends a BOOLEAN value as a SMALLINT, and the driver describes it so.
bool booleansComeAsSmallint(const cliDbc& dbc) { return dbc.serverIs(ServerType::Derby); }

// The size, digits, radix and lengths of a column as the driver describes it, where a server's
// catalog counts otherwise: a number's size is its precision and its buffer that of its C type; a
// timestamp has the fraction digits that the server sends, six unless it sends more; characters
// and bytes take the octets of the application's code page, not of the server's catalog; and a
// length left unknown is that of the longest value. A date's or time's buffer stays the catalog's,
// the length of its structure.
void describeSize(const cliDbc& dbc, const TypeColumns& at, int64_t odbc, SqlddType driverType,
                  Values& row) {
  const SQLDD_TYPE_DESC& type = typeDesc(dbc, driverType);
  auto& size = row[size_t(at.size)];
  auto& buffer = row[size_t(at.bufferLength)];
  const auto serverHas = [&](ServerFeature feature) {
    return dbc.pConHandle && dbc.pConHandle->server.has(feature);
  };
  if (odbc == SQL_TYPE_TIMESTAMP && !serverHas(ServerFeature::ExtendedTimestamps)) {
    constexpr int64_t nanosecondDigits = 9;
    const int64_t mostDigits =
        serverHas(ServerFeature::NanosecondTimestamps) ? nanosecondDigits : defaultFractionDigits;
    const int64_t longest = timestampCharactersBeforeFraction + mostDigits;
    if (const auto given = number(size)) size = text(std::min(*given, longest));
    auto& digits = row[size_t(at.digits)];
    if (const auto given = number(digits)) digits = text(std::min(*given, mostDigits));
  } else if (type.flags.has(TypeFlag::PrecisionAndScale)) {
    constexpr int64_t signAndPoint = 2;
    if (const auto given = number(size)) buffer = text(*given + signAndPoint);
  } else if (type.flags.has(TypeFlag::Number) && isApproximate(odbc)) {
    // An approximate number counts bits or digits as its radix says, as SQLGetTypeInfo does.
    constexpr int16_t decimalRadix = 10, binaryRadix = 2;
    size = text(typeInfoColumnSize(dbc, int16_t(odbc)));
    if (type.fixedLength != 0) buffer = text(type.fixedLength);
    if (at.radix != none)
      row[size_t(at.radix)] = text(dbc.floatPrecRadix == decimalRadix ? decimalRadix : binaryRadix);
  } else if (type.flags.has(TypeFlag::Number)) {
    if (type.precision != 0) size = text(type.precision);
    if (type.fixedLength != 0) buffer = text(type.fixedLength);
    if (at.radix != none && !row[size_t(at.radix)] && type.radix != 0)
      row[size_t(at.radix)] = text(type.radix);
  } else if (!type.flags.has(TypeFlag::DateTime)) {
    const int64_t unit = type.flags.has(TypeFlag::Graphic) ? 2 : 1;
    if (const auto given = number(size); given && *given < 0) size = text(type.maxLength);
    if (const auto given = number(size)) buffer = text(*given * unit);
    if (at.octetLength != none && !type.flags.has(TypeFlag::Xml))
      row[size_t(at.octetLength)] = buffer;
  }
  if (const auto given = number(buffer); given && *given < 0) buffer = size;
}

void mapTypeCode(const cliDbc& dbc, const TypeColumns& at, Values& row) {
  const auto given = number(row[size_t(at.dataType)]);
  if (!given) return;
  const int64_t odbc =
      *given == SQL_BOOLEAN && booleansComeAsSmallint(dbc) ? SQL_SMALLINT : odbcCodeOf(*given);
  const SqlddType type = sqlddTypeOf(dbc, odbc);
  const int64_t described = describedCodeOf(dbc, odbc, type);
  describeSize(dbc, at, odbc, type, row);
  row[size_t(at.dataType)] = text(described);
  const bool datetime = isDatetime(described);
  if (at.sqlDataType != none)
    row[size_t(at.sqlDataType)] = text(datetime ? SQL_DATETIME : described);
  if (at.datetimeSub != none)
    row[size_t(at.datetimeSub)] =
        datetime ? text(datetimeSubOf(odbcCodeOf(described))) : std::nullopt;
  // A date or time has no radix.
  if (at.radix != none && datetime) row[size_t(at.radix)].reset();
  // The octets of a long character or binary value are those of its buffer.
  if (at.octetLength != none && at.bufferLength != none && isLongOrLob(odbc) &&
      !row[size_t(at.octetLength)]) {
    row[size_t(at.octetLength)] = row[size_t(at.bufferLength)];
  }
}

// ---- Order ----

Vector<SortKey> orderOf(const OdbcShape& shape, const OdbcShapeCall& call) {
  if (call.function != CatalogFunction::ForeignKeys)
    return {shape.order.begin(), shape.order.end()};
  const int first = call.primaryTableNamed ? 4 : 0;  // the other side's catalog
  return {{first}, {first + 1}, {first + 2}, {8, Number}};
}

int64_t rankOf(const SortKey& key, const CatalogValue& value) {
  return keyRank(key.compare, number(value).value_or(0));
}

bool comesBefore(const Values& a, const Values& b, std::span<const SortKey> keys) {
  for (const SortKey& key : keys) {
    const auto& x = a[size_t(key.column)];
    const auto& y = b[size_t(key.column)];
    if (!x || !y) {
      if (x.has_value() != y.has_value()) return !x;
      continue;
    }
    if (key.compare == KeyCompare::Text) {
      if (const int order = x->compare(*y); order != 0) return order < 0;
      continue;
    }
    if (const int64_t m = rankOf(key, x), n = rankOf(key, y); m != n) return m < n;
  }
  return false;
}

// A server's answer mostly comes in order already, and then it is only checked.
void sortRows(Vector<Values>& rows, std::span<const SortKey> order) {
  const auto before = [&](const Values& a, const Values& b) { return comesBefore(a, b, order); };
  if (!std::ranges::is_sorted(rows, before)) std::ranges::stable_sort(rows, before);
}

// ---- Statistics ----

constexpr size_t statisticsSchema = 1, statisticsTable = 2, statisticsQualifier = 4,
                 statisticsType = 6;

bool isTableStatistics(const Values& row) {
  return number(row[statisticsType]) == std::optional<int64_t>(SQL_TABLE_STAT);
}

// ODBC's statistics begin with a row of the table's own, which a server's procedure may leave
// out.
void addTableStatistics(Vector<Values>& rows, size_t width) {
  if (rows.empty()) return;
  const bool has = std::ranges::any_of(rows, isTableStatistics);
  if (has) return;
  rows.insert(rows.begin(), tableStatisticsRow(width, rows.front()[statisticsSchema],
                                               rows.front()[statisticsTable]));
}

// Where the driver names no catalogs, no result does either; RetCatalogAsCurrServer asks for the
// server's name in their place.
bool showsCatalogs(const cliDbc& dbc) {
  return namesCatalogs(dbc) || dbc.options.fRetCatalogAsCurrServer;
}

RebuiltColumn columnOf(const OdbcColumn& column, int source, const RebuiltColumn* server) {
  const int32_t serverLength = server ? server->length : 0;
  switch (column.kind) {
    case Smallint: return {String(column.name), nullable(SQLDD_INT2_LE), 2, source};
    case Integer: return {String(column.name), nullable(SQLDD_INT4_LE), 4, source};
    case Flag: return {String(column.name), nullable(SQLDD_FCSBCS), 1, source};
    case Guid: return {String(column.name), nullable(SQLDD_VCSBCS), guidLength, source};
    case Name:
      return {String(column.name), nullable(SQLDD_VCSBCS), std::max(nameLength, serverLength),
              source};
    case Text:
      return {String(column.name), nullable(SQLDD_VCSBCS), std::max(textLength, serverLength),
              source};
  }
  return {};
}

// ---- OLE DB's COLUMNS rowset ----

// The rowset's columns, as the SELECT of the catalog views gives them.
constexpr OdbcColumn oleDbColumnsColumns[] = {{"TABLE_CATALOG", Name},
                                              {"TABLE_SCHEMA", Name},
                                              {"TABLE_NAME", Name},
                                              {"COLUMN_NAME", Name},
                                              {"COLUMN_GUID", Guid},
                                              {"COLUMN_PROPID", Integer},
                                              {"ORDINAL_POSITION", Integer},
                                              {"COLUMN_HASDEFAULT", Smallint},
                                              {"COLUMN_DEFAULT", Text},
                                              {"COLUMN_FLAGS", Integer},
                                              {"IS_NULLABLE", Smallint},
                                              {"DATA_TYPE", Smallint},
                                              {"TYPE_GUID", Guid},
                                              {"CHAR_MAXIMUM_LEN", Integer},
                                              {"CHAR_OCTET_LENGTH", Integer},
                                              {"NUMERIC_PRECISION", Smallint},
                                              {"NUMERIC_SCALE", Smallint},
                                              {"DATETIME_PRECISION", Integer},
                                              {"CHAR_SET_CATALOG", Name},
                                              {"CHAR_SET_SCHEMA", Name},
                                              {"CHARACTER_SET_NAME", Name},
                                              {"COLLATION_CATALOG", Name},
                                              {"COLLATION_SCHEMA", Name},
                                              {"COLLATION_NAME", Name},
                                              {"DOMAIN_CATALOG", Name},
                                              {"DOMAIN_SCHEMA", Name},
                                              {"DOMAIN_NAME", Name},
                                              {"DESCRIPTION", Text}};

// Where the values of SQLColumns' row stand, from 0.
namespace odbcColumns {
constexpr size_t catalog = 0, column = 3, dataType = 4, size = 6, digits = 8, radix = 9,
                 nullable = 10, remarks = 11, defaultValue = 12, octets = 15, ordinal = 16;
}

// Where the rowset's values stand, from 0.
namespace oleDbColumns {
constexpr size_t ordinal = 6, hasDefault = 7, defaultValue = 8, flags = 9, nullable = 10,
                 dataType = 11, characters = 13, octets = 14, precision = 15, scale = 16,
                 datetimePrecision = 17;
}

// DBCOLUMNFLAGS.
constexpr int64_t fixedLengthFlag = 0x10, nullableFlags = 0x20 | 0x40, longFlag = 0x80;

constexpr int16_t oledbTrue = -1, oledbFalse = 0;

bool hasCharacterLength(int64_t code) {
  return code == SQL_CHAR || code == SQL_VARCHAR || code == SQL_DATALINK ||
         (code < 0 && code != SQL_BIGINT);
}

// The row of OLE DB's COLUMNS rowset for SQLColumns' row of ODBC 3's code `code`: the type and
// flags that the rowset's column information gives a column of that type.
Values oleDbColumnsRow(const cliDbc& dbc, const Values& odbc, int64_t code) {
  namespace at = odbcColumns;
  namespace to = oleDbColumns;
  const SQLDD_TYPE_DESC& type = typeDesc(dbc, sqlddTypeOf(dbc, code));
  const bool nullable = number(odbc[at::nullable]) == std::optional<int64_t>(SQL_NULLABLE);
  int64_t flags = nullable ? nullableFlags : 0;
  if (oleDbFixedLength(type)) flags |= fixedLengthFlag;
  if (oleDbLong(type, dbc.options.fReportIsLongForLongTypesOledb)) flags |= longFlag;
  Values row(std::size(oleDbColumnsColumns));
  std::copy_n(odbc.begin(), at::column + 1, row.begin());
  row[to::ordinal] = odbc[at::ordinal];
  row[to::hasDefault] = text(odbc[at::defaultValue] ? oledbTrue : oledbFalse);
  row[to::defaultValue] = odbc[at::defaultValue];
  row[to::flags] = text(flags);
  row[to::nullable] = text(nullable ? oledbTrue : oledbFalse);
  row[to::dataType] = text(reportedOleDbType(type, dbc.options.fReturnCharAsWcharOledb));
  if (hasCharacterLength(code)) row[to::characters] = odbc[at::size];
  row[to::octets] = odbc[at::octets];
  // OLE DB counts a floating type's precision in decimal digits.
  constexpr int64_t realDigits = 7, doubleDigits = 15;
  if (odbc[at::radix]) {
    row[to::precision] = code == SQL_REAL                          ? text(realDigits)
                         : code == SQL_FLOAT || code == SQL_DOUBLE ? text(doubleDigits)
                                                                   : odbc[at::size];
  }
  if (code == SQL_DECIMAL || code == SQL_NUMERIC) row[to::scale] = odbc[at::digits];
  if (isDatetime(code))
    row[to::datetimePrecision] = code == SQL_TYPE_TIMESTAMP ? odbc[at::digits] : text(0);
  row.back() = odbc[at::remarks];
  return row;
}

}  // namespace

int64_t keyRank(KeyCompare compare, int64_t n) {
  if (compare != KeyCompare::ColumnRole) return n;
  if (n == SQL_RETURN_VALUE) return 0;
  if (n == SQL_RESULT_COL) return 2;
  return 1;
}

Values tableStatisticsRow(size_t width, const CatalogValue& schema, const CatalogValue& table) {
  Values row(std::max<size_t>(width, statisticsType + 1));
  row[statisticsSchema] = schema;
  row[statisticsTable] = table;
  row[statisticsType] = text(SQL_TABLE_STAT);
  return row;
}

namespace {

// Derby's SQLColumns adds SCOPE_CATLOG, misspelt, after the SCOPE_CATALOG that it repeats.
constexpr std::string_view misspeltScopeCatalog = "SCOPE_CATLOG", scopeCatalog = "SCOPE_CATALOG";

// Where the server's answer has a column that repeats another under a misspelt name, its place.
std::optional<size_t> repeatedColumnOf(std::span<const RebuiltColumn> serverColumns) {
  const auto named = [&](std::string_view name) {
    return std::ranges::find(serverColumns, name, &RebuiltColumn::name);
  };
  const auto misspelt = named(misspeltScopeCatalog);
  if (misspelt == serverColumns.end() || named(scopeCatalog) == serverColumns.end())
    return std::nullopt;
  return size_t(misspelt - serverColumns.begin());
}

// ODBC's columns first, by their place in the server's answer, then the server's own but one
// that repeats another.
Vector<RebuiltColumn> odbcColumnsOf(const OdbcShape& shape,
                                    std::span<const RebuiltColumn> serverColumns) {
  const size_t odbc = shape.columns.size();
  const std::optional<size_t> repeated = repeatedColumnOf(serverColumns);
  Vector<RebuiltColumn> columns;
  columns.reserve(std::max(odbc, serverColumns.size()));
  for (size_t i = 0; i < odbc; ++i) {
    const RebuiltColumn* server = i < serverColumns.size() ? &serverColumns[i] : nullptr;
    columns.push_back(columnOf(shape.columns[i], int(i + 1), server));
  }
  for (size_t i = odbc; i < serverColumns.size(); ++i)
    if (i != repeated) columns.push_back(serverColumns[i]);
  for (size_t i = 0; i < columns.size(); ++i) columns[i].source = int(i + 1);
  return columns;
}

// Derby keeps an index in its table's schema, and names no qualifier for it.
bool indexesAreInTheirTablesSchema(const cliDbc& dbc) { return dbc.serverIs(ServerType::Derby); }

// An index's qualifier is its schema; the table's own row has none.
void qualifyIndex(const cliDbc& dbc, Values& row) {
  CatalogValue& qualifier = row[statisticsQualifier];
  if (isTableStatistics(row)) return qualifier.reset();
  if (qualifier && qualifier->empty() && indexesAreInTheirTablesSchema(dbc))
    qualifier = row[statisticsSchema];
}

// A row of the server's answer in ODBC's columns, catalogs and type codes.
struct RowShaping {
  RowShaping(const cliDbc& dbc, const OdbcShape& shape,
             std::span<const RebuiltColumn> serverColumns, size_t width)
      : dbc(dbc), shape(shape), width(width), repeated(repeatedColumnOf(serverColumns)) {}

  void operator()(Values& row) const {
    if (repeated && *repeated < row.size()) row.erase(row.begin() + ptrdiff_t(*repeated));
    row.resize(width);
    if (!catalogs)
      for (const int column : shape.catalogs) row[size_t(column)].reset();
    if (shape.types.dataType != none) mapTypeCode(dbc, shape.types, row);
    if (shape.function == CatalogFunction::Statistics) qualifyIndex(dbc, row);
  }

  const cliDbc& dbc;
  const OdbcShape& shape;
  size_t width;
  std::optional<size_t> repeated;
  bool catalogs = showsCatalogs(dbc);
};

// The rows of a server's answer, shaped as they are read and written as they come while they
// come in ODBC's order, as a server's answer mostly does; each is compared with the one before
// where it lies. Once one comes out of order the rows written so far are read back, and all of
// them are put in order once they are in.
class OdbcRows {
 public:
  OdbcRows(std::span<const RebuiltColumn> columns, std::span<const SortKey> order)
      : written_(columns, order), order_(order) {}

  // Where the rows that come in order are written.
  RebuiltRows& written() { return written_; }

  void take(Values& row) {
    if (!written_.inOrder()) {
      spill();
      return unordered_.push_back(row);
    }
    tableStatistics_ = tableStatistics_ || (row.size() > statisticsType && isTableStatistics(row));
    // A row after one of values is compared by their values; one after a row written straight,
    // where it lies.
    const bool afterValues = !previous_.empty() && written_.size() == previousAt_;
    written_.append(row, /*compared=*/!afterValues);
    if (afterValues && comesBefore(row, previous_, order_)) written_.comesOutOfOrder();
    previous_.swap(row);  // the reader's room for the next row is the one before's
    previousAt_ = written_.size();
  }

  void open(cliStmt& stmt, const OdbcShapeCall& call, std::span<const RebuiltColumn> columns) {
    const bool statistics = call.function == CatalogFunction::Statistics;
    // Statistics that lack the table's own row have it added before the others.
    if (written_.inOrder() && !(statistics && !tableStatistics_)) return written_.open(stmt);
    spill();
    if (statistics) addTableStatistics(unordered_, columns.size());
    sortRows(unordered_, order_);
    openCatalogRows(stmt, columns, unordered_);
  }

 private:
  // The rows written go back to values, before those that came after them.
  void spill() {
    if (written_.size() == 0) return;
    Vector<Values> rows = written_.takeValues();
    rows.insert(rows.end(), std::make_move_iterator(unordered_.begin()),
                std::make_move_iterator(unordered_.end()));
    unordered_ = std::move(rows);
  }

  RebuiltRows written_;
  std::span<const SortKey> order_;
  Values previous_;
  size_t previousAt_ = 0;  // the rows written when previous_ was
  bool tableStatistics_ = false;
  Vector<Values> unordered_;
};

// Where a row of the server's answer needs nothing of its values but their places, the columns of
// the server's that ODBC's take, as RowShaping would place them; none where it needs more.
Vector<int> straightSources(const cliDbc& dbc, const OdbcShape& shape,
                            std::span<const RebuiltColumn> serverColumns, size_t width) {
  if (shape.types.dataType != none || shape.function == CatalogFunction::Statistics ||
      repeatedColumnOf(serverColumns))
    return {};
  Vector<int> sources(width);
  for (size_t i = 0; i < width; ++i) sources[i] = int(i + 1);
  if (!showsCatalogs(dbc))
    for (const int column : shape.catalogs) sources[size_t(column)] = 0;
  return sources;
}

}  // namespace

void openInOdbcShape(cliStmt& stmt, const OdbcShapeCall& call,
                     std::span<const RebuiltColumn> serverColumns, Vector<Values> rows) {
  const OdbcShape& shape = shapeOf(call.function);
  const Vector<RebuiltColumn> columns = odbcColumnsOf(shape, serverColumns);
  const RowShaping shaped(*stmt.pDbcInfo, shape, serverColumns, columns.size());
  for (Values& row : rows) shaped(row);
  if (call.function == CatalogFunction::Statistics) addTableStatistics(rows, columns.size());
  const Vector<SortKey> order = orderOf(shape, call);
  sortRows(rows, order);
  openCatalogRows(stmt, columns, rows);
}

SQLRETURN giveOdbcShape(cliStmt& stmt, const OdbcShapeCall& call,
                        std::span<const RowFilter> filters, cliDiagArea& diag) {
  if (!stmt.pResultDD) return SQL_SUCCESS;  // the server opened no result set
  const OdbcShape& shape = shapeOf(call.function);
  const Vector<RebuiltColumn> serverColumns = columnsOf(*stmt.pResultDD);
  const Vector<RebuiltColumn> columns = odbcColumnsOf(shape, serverColumns);
  const RowShaping shaped(*stmt.pDbcInfo, shape, serverColumns, columns.size());
  const Vector<SortKey> order = orderOf(shape, call);
  OdbcRows rows(columns, order);
  const Vector<int> sources = straightSources(*stmt.pDbcInfo, shape, serverColumns, columns.size());
  const CodePage page = catalogNamesPage(stmt);
  const StraightRows straight{rows.written(), sources, filters, page};
  const SQLRETURN read = readCatalogRows(
      stmt, diag,
      [&](Values& row) {
        if (!keepsRow(row, filters, page)) return;
        shaped(row);
        rows.take(row);
      },
      sources.empty() ? nullptr : &straight);
  if (failed(read)) return read;
  rows.open(stmt, call, columns);
  return read;
}

SQLRETURN giveOleDbColumnsShape(cliStmt& stmt, std::span<const RowFilter> filters,
                                cliDiagArea& diag) {
  if (!stmt.pResultDD) return SQL_SUCCESS;
  const cliDbc& dbc = *stmt.pDbcInfo;
  Vector<Values> rows;
  const SQLRETURN read = readCatalogRows(stmt, diag, rows);
  if (failed(read)) return read;
  const CodePage page = catalogNamesPage(stmt);
  std::erase_if(rows, [&](const Values& row) { return !keepsRow(row, filters, page); });
  const OdbcShape& odbc = shapeOf(CatalogFunction::Columns);
  const bool catalogs = showsCatalogs(dbc);
  for (Values& row : rows) {
    row.resize(odbc.columns.size());
    if (!catalogs) row[odbcColumns::catalog].reset();
    const int64_t code = odbcCodeOf(number(row[odbcColumns::dataType]).value_or(0));
    mapTypeCode(dbc, odbc.types, row);
    row = oleDbColumnsRow(dbc, row, code);
  }
  // By name, or by the columns' places where the connection says so.
  const SortKey byName[] = {{0}, {1}, {2}, {3}},
                byOrdinal[] = {{int(oleDbColumns::ordinal), Number}};
  const auto order = dbc.options.fSqlColumnsSortByOrdinalOledb ? std::span<const SortKey>(byOrdinal)
                                                               : std::span<const SortKey>(byName);
  sortRows(rows, order);
  Vector<RebuiltColumn> columns;
  for (const OdbcColumn& column : oleDbColumnsColumns)
    columns.push_back(columnOf(column, int(columns.size() + 1), nullptr));
  openCatalogRows(stmt, columns, rows);
  return read;
}

}  // namespace zn8
