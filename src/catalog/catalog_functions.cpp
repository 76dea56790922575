// The catalog functions: SQLTables, SQLColumns and their kin, and their UTF-16 twins. Each reads
// its name arguments, builds the call of the server's catalog procedure and runs it on the
// application's statement, whose result set is then the answer.
#include "api/frame.h"
#include "catalog/catalog.h"
#include "catalog/query.h"
#include "config/keyword.h"
#include "platform/text.h"

namespace zn8 {
namespace {

constexpr SQLULEN nameSize = 128;
constexpr SQLULEN patternSize = 256;
constexpr SQLULEN listSize = 4000;
constexpr std::string_view allSchemas = "*ALL";

// The arguments of one call, in the order of the function's parameter list.
using Names = std::span<const AppText>;

// Reads the name arguments one after another; the first failure stops the rest.
class NameReader {
 public:
  NameReader(cliStmt& stmt, cliDiagArea& diag) : stmt_(stmt), diag_(diag) {}

  CatalogName read(const AppText& argument, NameKind kind) {
    CatalogName name;
    if (!failed(rc_)) rc_ = readCatalogName(stmt_, argument, kind, name, diag_);
    return name;
  }
  // A schema *ALL asks for every schema.
  CatalogName schema(const AppText& argument, NameKind kind) {
    CatalogName name = read(argument, kind);
    schemaWasAll_ = name && *name == allSchemas;
    if (schemaWasAll_) name.reset();
    return name;
  }
  bool schemaWasAll() const { return schemaWasAll_; }
  SQLRETURN result() const { return rc_; }

 private:
  bool schemaWasAll_ = false;
  cliStmt& stmt_;
  cliDiagArea& diag_;
  SQLRETURN rc_ = SQL_SUCCESS;
};

bool isGiven(const CatalogName& name) { return name && !name->empty(); }

// Where a function needs one schema, an absent one is the current schema, or else the user.
void defaultSchema(const cliDbc& dbc, CatalogName& schema) {
  if (!isGiven(schema)) schema = asciiUpper(defaultSchemaOf(dbc));
}

// A server without catalog procedures is asked with a SELECT of its catalog.
bool hasCatalogProcedures(const cliStmt& stmt) {
  return stmt.pDbcInfo->can(Capability::CatalogProcs);
}

// Derby's catalog procedures take patterns without escapes: an escaped character goes as itself,
// so the server's answer holds every row that the pattern matches and some that its escapes
// exclude, which the client drops.
bool proceduresTakeEscapes(const cliDbc& dbc) { return !dbc.serverIs(ServerType::Derby); }

class RowFilters {
 public:
  explicit RowFilters(const cliDbc& dbc) : dbc_(dbc) {}

  // `pattern` is matched against result column `column` (from 1).
  void pattern(CatalogName& pattern, int column) {
    if (proceduresTakeEscapes(dbc_) || !pattern || pattern->find('\\') == String::npos) return;
    filters_.push_back({column, *pattern});
    String sent;
    for (size_t i = 0; i < pattern->size(); ++i) {
      if ((*pattern)[i] == '\\' && i + 1 < pattern->size()) ++i;
      sent += (*pattern)[i];
    }
    pattern = std::move(sent);
  }
  std::span<const RowFilter> list() const { return filters_; }

 private:
  const cliDbc& dbc_;
  Vector<RowFilter> filters_;
};

struct ProcedureCall {
  std::string_view procedure;
  CatalogFunction function;
  std::string_view firstOption = {};
  std::span<const RowFilter> filters = {};
  std::string_view lastOption = {};
  // The answer keeps the server's shape: for the driver's own reading of it, or an enumeration.
  bool serverShape = false;
  bool primaryTableNamed = false;
};

// An ODBC application gets ODBC's shape; the other kinds of application have shapes of their own,
// which the server's procedure answers in.
bool wantsOdbcShape(const cliStmt& stmt) {
  return stmt.pDbcInfo->pEnvInfo->sAppType == AppType::Cli;
}

// A server's procedure that answers an OLE DB application's SQLColumns in ODBC's columns (Derby's
// does, whatever the application) leaves the rowset's shape to the driver.
bool wantsOleDbColumnsShape(const cliStmt& stmt, CatalogFunction function) {
  if (function != CatalogFunction::Columns || !stmt.pResultDD ||
      stmt.pDbcInfo->pEnvInfo->sAppType != AppType::OleDb) {
    return false;
  }
  const ExtendedDDInfo* first = sqlddGetExtendedDDEntry(*stmt.pResultDD, 0);
  return first && first->name == "TABLE_CAT";
}

// The result of a catalog procedure in the shape that the application reads, without the rows
// that the filters drop.
SQLRETURN shapeAnswer(cliStmt& stmt, cliDiagArea& diag, const ProcedureCall& what) {
  if (!what.serverShape && wantsOdbcShape(stmt)) {
    return giveOdbcShape(stmt, {what.function, what.primaryTableNamed}, what.filters, diag);
  }
  if (!what.serverShape && wantsOleDbColumnsShape(stmt, what.function))
    return giveOleDbColumnsShape(stmt, what.filters, diag);
  if (!what.filters.empty()) return rebuildResult(stmt, diag, {}, what.filters);
  return SQL_SUCCESS;
}

// The names that ODBC 2 gave the columns that ODBC 3 renamed.
struct Odbc2Name {
  std::string_view odbc3, odbc2;
  std::optional<CatalogFunction> only = std::nullopt;
};

constexpr Odbc2Name odbc2Names[] = {
    {"TABLE_CAT", "TABLE_QUALIFIER"},
    {"TABLE_SCHEM", "TABLE_OWNER"},
    {"PKTABLE_CAT", "PKTABLE_QUALIFIER"},
    {"PKTABLE_SCHEM", "PKTABLE_OWNER"},
    {"FKTABLE_CAT", "FKTABLE_QUALIFIER"},
    {"FKTABLE_SCHEM", "FKTABLE_OWNER"},
    {"PROCEDURE_CAT", "PROCEDURE_QUALIFIER"},
    {"PROCEDURE_SCHEM", "PROCEDURE_OWNER"},
    {"COLUMN_SIZE", "PRECISION"},
    {"BUFFER_LENGTH", "LENGTH"},
    {"DECIMAL_DIGITS", "SCALE"},
    {"NUM_PREC_RADIX", "RADIX"},
    {"ORDINAL_POSITION", "SEQ_IN_INDEX", CatalogFunction::Statistics},
    {"ASC_OR_DESC", "COLLATION", CatalogFunction::Statistics},
};

// A server's procedure may answer in ODBC 3's names whatever the application's version.
void nameForTheApplication(cliStmt& stmt, CatalogFunction function) {
  const cliEnv& env = *stmt.pDbcInfo->pEnvInfo;
  if (env.fOdbc3 || env.sAppType != AppType::Cli || !stmt.pResultDD) return;
  for (ExtendedDDInfo& info : stmt.pResultDD->extended) {
    for (const Odbc2Name& row : odbc2Names) {
      if (info.name == row.odbc3 && (!row.only || *row.only == function)) info.name = row.odbc2;
    }
  }
}

// Binds the names, then the option string, and runs the procedure.
SQLRETURN callProcedure(cliStmt& stmt, cliDiagArea& diag, const ProcedureCall& what,
                        std::initializer_list<std::pair<const CatalogName&, SQLULEN>> names) {
  SQLRETURN rc = SQL_SUCCESS;
  {
    CatalogStatement call(stmt, diag);
    for (const auto& [name, size] : names) call.bind(name, size);
    // Every procedure takes the catalog first and the schema second.
    const CatalogName& schema = names.size() > 1 ? names.begin()[1].first : CatalogName();
    call.bind(
        concat(what.firstOption, catalogOptions(stmt, what.function, schema), what.lastOption),
        listSize);
    call.callProcedure(what.procedure);
    rc = call.run(StmtType::Call);
  }
  if (SQL_SUCCEEDED(rc)) {
    const SQLRETURN shaped = shapeAnswer(stmt, diag, what);
    if (shaped != SQL_SUCCESS) rc = shaped;
  }
  if (SQL_SUCCEEDED(rc)) nameForTheApplication(stmt, what.function);
  return rc;
}

// The end of a call that binds its arguments itself.
SQLRETURN answered(cliStmt& stmt, cliDiagArea& diag, SQLRETURN rc, CatalogFunction function) {
  if (!SQL_SUCCEEDED(rc)) return rc;
  if (const SQLRETURN shaped = shapeAnswer(stmt, diag, {{}, function}); shaped != SQL_SUCCESS)
    rc = shaped;
  if (SQL_SUCCEEDED(rc)) nameForTheApplication(stmt, function);
  return rc;
}

SQLRETURN callProcedure(cliStmt& stmt, cliDiagArea& diag, std::string_view procedure,
                        CatalogFunction function,
                        std::initializer_list<std::pair<const CatalogName&, SQLULEN>> names) {
  return callProcedure(stmt, diag, {procedure, function}, names);
}

// ---- The workers ----

// The list of table types is the server's to read; the TableType keyword may stand in for it.
CatalogName tableTypes(const cliDbc& dbc, CatalogName given) {
  const auto keyword = keywordValue(dbc.keywordList, "TABLETYPE");
  if (dbc.patchFlags.has(Patch2::TableTypeOverrides) && keyword && !keyword->empty())
    return String(*keyword);
  if (given) given = asciiUpper(*given);
  return given;
}

size_t lengthOf(const CatalogName& name) { return name ? name->size() : 0; }

constexpr std::string_view catalogsEnumeration = "GETCATALOGS=1;";

// ODBC's three enumerations of SQLTables, which the procedure is asked for by name: "%" as the
// only argument, in the place of the catalog, the schema or the table type.
std::string_view enumeration(const CatalogName& catalog, const CatalogName& schema,
                             const CatalogName& table, const CatalogName& types) {
  if (lengthOf(table) != 0) return {};
  const bool noCatalog = lengthOf(catalog) == 0, noSchema = lengthOf(schema) == 0;
  if (catalog == "%" && noSchema) return catalogsEnumeration;
  if (noCatalog && schema == "%") return "GETSCHEMAS=1;";
  if (noCatalog && noSchema && types == "%") return "GETTABLETYPES=1;";
  return {};
}

// The columns of SQLTables, which a server may answer an enumeration without.
const RebuiltColumn tablesColumns[] = {
    {"TABLE_CAT", nullable(SQLDD_VCSBCS), 128},  {"TABLE_SCHEM", nullable(SQLDD_VCSBCS), 128},
    {"TABLE_NAME", nullable(SQLDD_VCSBCS), 128}, {"TABLE_TYPE", nullable(SQLDD_VCSBCS), 128},
    {"REMARKS", nullable(SQLDD_VCSBCS), 254},
};

// Each column takes the server's column of its name, or of the same name in JDBC's words.
SQLRETURN giveTablesShape(cliStmt& stmt, cliDiagArea& diag) {
  if (!stmt.pResultDD || stmt.pResultDD->size() >= std::size(tablesColumns)) return SQL_SUCCESS;
  Vector<RebuiltColumn> shape(std::begin(tablesColumns), std::end(tablesColumns));
  for (size_t i = 0; i < stmt.pResultDD->size(); ++i) {
    const ExtendedDDInfo* info = sqlddGetExtendedDDEntry(*stmt.pResultDD, i);
    const std::string_view name = info ? std::string_view(info->name) : "";
    for (RebuiltColumn& column : shape) {
      if (name == column.name || (name == "TABLE_CATALOG" && column.name == "TABLE_CAT"))
        column.source = int(i + 1);
    }
  }
  return rebuildResult(stmt, diag, shape, {});
}

SQLRETURN tables(cliStmt& stmt, Names a, cliDiagArea& diag) {
  NameReader in(stmt, diag);
  const CatalogName catalog = in.read(a[0], NameKind::Catalog);
  CatalogName schema = in.schema(a[1], NameKind::Pattern);
  CatalogName table = in.read(a[2], NameKind::Pattern);
  const CatalogName types = tableTypes(*stmt.pDbcInfo, in.read(a[3], NameKind::List));
  if (failed(in.result())) return in.result();
  if (!hasCatalogProcedures(stmt)) return selectTables(stmt, {catalog, schema, table, types}, diag);
  if (const SQLRETURN rc = prepareSchemaArgument(stmt, schema, in.schemaWasAll(), diag); failed(rc))
    return rc;
  const std::string_view enumerated = enumeration(catalog, schema, table, types);
  RowFilters filters(*stmt.pDbcInfo);
  filters.pattern(schema, 2);
  filters.pattern(table, 3);
  // An enumeration is first given the columns of SQLTables, which its answer may lack.
  const SQLRETURN rc = callProcedure(
      stmt, diag,
      {"SQLTABLES", CatalogFunction::Tables, enumerated, filters.list(), {}, !enumerated.empty()},
      {{catalog, patternSize}, {schema, patternSize}, {table, patternSize}, {types, listSize}});
  if (!SQL_SUCCEEDED(rc) || enumerated.empty()) return rc;
  SQLRETURN shaped = giveTablesShape(stmt, diag);
  // The list of catalogs is the catalogs' own column, which the ODBC shape would empty.
  if (shaped == SQL_SUCCESS && wantsOdbcShape(stmt) && enumerated != catalogsEnumeration)
    shaped = giveOdbcShape(stmt, {CatalogFunction::Tables}, {}, diag);
  return shaped == SQL_SUCCESS ? rc : shaped;
}

SQLRETURN columns(cliStmt& stmt, Names a, cliDiagArea& diag) {
  NameReader in(stmt, diag);
  const CatalogName catalog = in.read(a[0], NameKind::Catalog);
  CatalogName schema = in.schema(a[1], NameKind::Pattern);
  CatalogName table = in.read(a[2], NameKind::Pattern);
  CatalogName column = in.read(a[3], NameKind::Pattern);
  if (failed(in.result())) return in.result();
  if (!hasCatalogProcedures(stmt))
    return selectColumns(stmt, {catalog, schema, table, column}, diag);
  if (const SQLRETURN rc = prepareSchemaArgument(stmt, schema, in.schemaWasAll(), diag); failed(rc))
    return rc;
  RowFilters filters(*stmt.pDbcInfo);
  filters.pattern(schema, 2);
  filters.pattern(table, 3);
  filters.pattern(column, 4);
  return callProcedure(
      stmt, diag, {"SQLCOLUMNS", CatalogFunction::Columns, {}, filters.list()},
      {{catalog, nameSize}, {schema, patternSize}, {table, patternSize}, {column, patternSize}});
}

// The catalog, schema and table of a function that describes one table: the schema defaults, and
// a table is required.
SQLRETURN readOneTable(cliStmt& stmt, Names a, cliDiagArea& diag, OneTableQuery& out) {
  NameReader in(stmt, diag);
  out.catalog = in.read(a[0], NameKind::Catalog);
  out.schema = in.schema(a[1], NameKind::Ordinary);
  out.table = in.read(a[2], NameKind::Ordinary);
  if (failed(in.result())) return in.result();
  defaultSchema(*stmt.pDbcInfo, out.schema);
  if (!out.table) {
    // A JDBC application asks for every table with a blank.
    if (stmt.pDbcInfo->pEnvInfo->sAppType != AppType::Jdbc) return fail(diag, Msg::InvalidArgument);
    out.table = " ";
  }
  return SQL_SUCCESS;
}

// Whether the table exists, as SQLTables finds it. The statement's result is its answer.
SQLRETURN tableExists(cliStmt& stmt, const OneTableQuery& names, cliDiagArea& diag, bool& exists) {
  exists = false;
  const CatalogName anyType;
  const SQLRETURN asked = callProcedure(
      stmt, diag,
      {.procedure = "SQLTABLES", .function = CatalogFunction::Tables, .serverShape = true},
      {{names.catalog, patternSize},
       {names.schema, patternSize},
       {names.table, patternSize},
       {anyType, listSize}});
  if (!SQL_SUCCEEDED(asked)) return asked;
  if (!stmt.pResultDD) return SQL_SUCCESS;
  Vector<Values> tables;
  if (const SQLRETURN rc = readCatalogRows(stmt, diag, tables); failed(rc)) return rc;
  // A name goes as a pattern, which may match more tables than the one named.
  constexpr size_t schema = 1, table = 2;
  exists = std::ranges::any_of(tables, [&](const Values& row) {
    return row.size() > table && row[schema] == CatalogValue(names.schema) &&
           row[table] == CatalogValue(names.table);
  });
  return SQL_SUCCESS;
}

// ODBC's statistics begin with the table's own row, which a table without indexes has too: where
// the server's procedure gives no row at all, SQLTables tells whether the table is there.
SQLRETURN withTableStatistics(cliStmt& stmt, const OneTableQuery& names, cliDiagArea& diag,
                              SQLRETURN rc) {
  if (!stmt.pResultDD) return rc;
  const Vector<RebuiltColumn> serverColumns = columnsOf(*stmt.pResultDD);
  Vector<Values> rows;
  const SQLRETURN read = readCatalogRows(stmt, diag, rows);
  if (failed(read)) return read;
  if (rows.empty()) {
    bool exists = false;
    if (const SQLRETURN asked = tableExists(stmt, names, diag, exists); failed(asked)) return asked;
    if (exists) rows.push_back(tableStatisticsRow(serverColumns.size(), names.schema, names.table));
  }
  openInOdbcShape(stmt, {CatalogFunction::Statistics}, serverColumns, std::move(rows));
  nameForTheApplication(stmt, CatalogFunction::Statistics);
  return worse(rc, read);
}

SQLRETURN statistics(cliStmt& stmt, Names a, SQLUSMALLINT unique, SQLUSMALLINT accuracy,
                     cliDiagArea& diag) {
  if (unique != SQL_INDEX_UNIQUE && unique != SQL_INDEX_ALL)
    return fail(diag, Msg::InvalidUniqueness);
  if (accuracy != SQL_ENSURE && accuracy != SQL_QUICK) return fail(diag, Msg::InvalidAccuracy);
  OneTableQuery names;
  if (const SQLRETURN rc = readOneTable(stmt, a, diag, names); failed(rc)) return rc;
  if (!hasCatalogProcedures(stmt)) {
    return selectStatistics(stmt, names, unique == SQL_INDEX_UNIQUE, diag);
  }
  SQLRETURN rc = SQL_SUCCESS;
  {
    CatalogStatement call(stmt, diag);
    call.bind(names.catalog, nameSize);
    call.bind(names.schema, nameSize);
    call.bind(names.table, nameSize);
    call.bind(int16_t(unique));
    call.bind(int16_t(accuracy));
    call.bind(catalogOptions(stmt, CatalogFunction::Statistics), listSize);
    call.callProcedure("SQLSTATISTICS");
    rc = call.run(StmtType::Call);
  }
  if (SQL_SUCCEEDED(rc) && wantsOdbcShape(stmt)) return withTableStatistics(stmt, names, diag, rc);
  return answered(stmt, diag, rc, CatalogFunction::Statistics);
}

// Derby's procedure gives a number's buffer length as its size and its precision as its digits,
// and loses a decimal's scale.
bool specialColumnsMisdescribe(const cliDbc& dbc) { return dbc.serverIs(ServerType::Derby); }

// The type, size and digits of each row identifier's column as SQLColumns describes it, so that
// a column is described alike in every catalog result.
SQLRETURN describedAsColumns(cliStmt& stmt, const OneTableQuery& names, cliDiagArea& diag,
                             SQLRETURN rc) {
  if (!stmt.pResultDD) return rc;
  const Vector<RebuiltColumn> serverColumns = columnsOf(*stmt.pResultDD);
  Vector<Values> identifiers, described;
  SQLRETURN read = readCatalogRows(stmt, diag, identifiers);
  if (failed(read)) return read;
  if (!identifiers.empty()) {
    const CatalogName anyColumn;
    const SQLRETURN asked = callProcedure(
        stmt, diag,
        {.procedure = "SQLCOLUMNS", .function = CatalogFunction::Columns, .serverShape = true},
        {{names.catalog, nameSize},
         {names.schema, patternSize},
         {names.table, patternSize},
         {anyColumn, patternSize}});
    if (!SQL_SUCCEEDED(asked)) return asked;
  }
  if (!identifiers.empty() && stmt.pResultDD) {
    read = worse(read, readCatalogRows(stmt, diag, described));
    if (failed(read)) return read;
  }
  // SQLColumns: schema 2, table 3, column 4, then type, name, size, buffer and digits from 5;
  // the identifiers have the same five from their column 3.
  constexpr size_t schema = 1, table = 2, column = 3, firstType = 4, types = 5;
  constexpr size_t identifierColumn = 1, identifierType = 2;
  for (Values& row : identifiers) {
    const auto same = std::ranges::find_if(described, [&](const Values& each) {
      return each.size() > firstType + types && each[schema] == CatalogValue(names.schema) &&
             each[table] == CatalogValue(names.table) && each[column] == row[identifierColumn];
    });
    if (same == described.end() || row.size() < identifierType + types) continue;
    std::copy_n(same->begin() + firstType, types, row.begin() + identifierType);
  }
  openInOdbcShape(stmt, {CatalogFunction::SpecialColumns}, serverColumns, std::move(identifiers));
  nameForTheApplication(stmt, CatalogFunction::SpecialColumns);
  return worse(rc, read);
}

SQLRETURN specialColumns(cliStmt& stmt, SQLUSMALLINT identifierType, Names a, SQLUSMALLINT scope,
                         SQLUSMALLINT nullable, cliDiagArea& diag) {
  if (identifierType != SQL_BEST_ROWID && identifierType != SQL_ROWVER)
    return fail(diag, Msg::InvalidColumnType);
  if (scope > SQL_SCOPE_SESSION) return fail(diag, Msg::InvalidScope);
  if (nullable != SQL_NO_NULLS && nullable != SQL_NULLABLE) return fail(diag, Msg::InvalidNullable);
  OneTableQuery names;
  if (const SQLRETURN rc = readOneTable(stmt, a, diag, names); failed(rc)) return rc;
  // Under Patch1 0x8000 a schema of one blank is no schema, so the default one.
  if (stmt.pDbcInfo->flPatch1.has(Patch1::BlankIsWildcardSchema) && names.schema == " ") {
    names.schema.reset();
    defaultSchema(*stmt.pDbcInfo, names.schema);
  }
  if (!hasCatalogProcedures(stmt))
    return selectSpecialColumns(stmt, {names, identifierType, scope, nullable}, diag);
  SQLRETURN rc = SQL_SUCCESS;
  {
    CatalogStatement call(stmt, diag);
    call.bind(int16_t(identifierType));
    call.bind(names.catalog, nameSize);
    call.bind(names.schema, nameSize);
    call.bind(names.table, nameSize);
    call.bind(int16_t(scope));
    call.bind(int16_t(nullable));
    call.bind(catalogOptions(stmt, CatalogFunction::SpecialColumns), listSize);
    call.callProcedure("SQLSPECIALCOLUMNS");
    rc = call.run(StmtType::Call);
  }
  if (SQL_SUCCEEDED(rc) && wantsOdbcShape(stmt) && specialColumnsMisdescribe(*stmt.pDbcInfo))
    return describedAsColumns(stmt, names, diag, rc);
  return answered(stmt, diag, rc, CatalogFunction::SpecialColumns);
}

SQLRETURN primaryKeys(cliStmt& stmt, Names a, cliDiagArea& diag) {
  OneTableQuery names;
  if (const SQLRETURN rc = readOneTable(stmt, a, diag, names); failed(rc)) return rc;
  if (!hasCatalogProcedures(stmt))
    return selectPrimaryKeys(stmt, names.catalog, names.schema, names.table, diag);
  return callProcedure(
      stmt, diag, "SQLPRIMARYKEYS", CatalogFunction::PrimaryKeys,
      {{names.catalog, nameSize}, {names.schema, nameSize}, {names.table, nameSize}});
}

// Either side may be left out, not both; a side with a table has a schema.
SQLRETURN foreignKeys(cliStmt& stmt, Names a, cliDiagArea& diag) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  NameReader in(stmt, diag);
  CatalogName sides[2][3];
  for (int side = 0; side < 2; ++side) {
    sides[side][0] = in.read(a[side * 3], NameKind::Catalog);
    sides[side][1] = in.read(a[side * 3 + 1], NameKind::Ordinary);
    sides[side][2] = in.read(a[side * 3 + 2], NameKind::Ordinary);
  }
  if (failed(in.result())) return in.result();
  for (auto& side : sides) {
    if (isGiven(side[2])) defaultSchema(dbc, side[1]);
    if (side[1] && *side[1] == allSchemas) side[1].reset();
  }
  if (!isGiven(sides[0][2]) && !isGiven(sides[1][2])) return fail(diag, Msg::InvalidArgument);
  if (!dbc.can(Capability::CatalogProcs)) {
    return selectForeignKeys(stmt, {sides[0][0], sides[0][1], sides[0][2]},
                             {sides[1][0], sides[1][1], sides[1][2]}, diag);
  }
  const bool primaryTableNamed = isGiven(sides[0][2]);
  return callProcedure(stmt, diag,
                       {.procedure = "SQLFOREIGNKEYS",
                        .function = CatalogFunction::ForeignKeys,
                        .primaryTableNamed = primaryTableNamed},
                       {{sides[0][0], nameSize},
                        {sides[0][1], nameSize},
                        {sides[0][2], nameSize},
                        {sides[1][0], nameSize},
                        {sides[1][1], nameSize},
                        {sides[1][2], nameSize}});
}

SQLRETURN tablePrivileges(cliStmt& stmt, Names a, cliDiagArea& diag) {
  NameReader in(stmt, diag);
  const CatalogName catalog = in.read(a[0], NameKind::Catalog);
  CatalogName schema = in.schema(a[1], NameKind::Pattern);
  CatalogName table = in.read(a[2], NameKind::Pattern);
  if (failed(in.result())) return in.result();
  if (!hasCatalogProcedures(stmt))
    return selectTablePrivileges(stmt, {catalog, schema, table}, diag);
  if (const SQLRETURN rc = prepareSchemaArgument(stmt, schema, in.schemaWasAll(), diag); failed(rc))
    return rc;
  RowFilters filters(*stmt.pDbcInfo);
  filters.pattern(schema, 2);
  filters.pattern(table, 3);
  return callProcedure(stmt, diag,
                       {"SQLTABLEPRIVILEGES", CatalogFunction::TablePrivileges, {}, filters.list()},
                       {{catalog, nameSize}, {schema, patternSize}, {table, patternSize}});
}

// The schema list is prepared before an absent schema becomes the default one.
SQLRETURN columnPrivileges(cliStmt& stmt, Names a, cliDiagArea& diag) {
  NameReader in(stmt, diag);
  OneTableQuery names;
  names.catalog = in.read(a[0], NameKind::Catalog);
  names.schema = in.schema(a[1], NameKind::Ordinary);
  names.table = in.read(a[2], NameKind::Ordinary);
  CatalogName column = in.read(a[3], NameKind::Pattern);
  if (failed(in.result())) return in.result();
  const bool procedure = hasCatalogProcedures(stmt);
  if (procedure) {
    if (const SQLRETURN rc = prepareSchemaArgument(stmt, names.schema, in.schemaWasAll(), diag);
        failed(rc)) {
      return rc;
    }
  }
  defaultSchema(*stmt.pDbcInfo, names.schema);
  if (!names.table) return fail(diag, Msg::InvalidArgument);
  if (!procedure) {
    return selectColumnPrivileges(stmt, {names.catalog, names.schema, names.table, column}, diag);
  }
  RowFilters filters(*stmt.pDbcInfo);
  filters.pattern(column, 4);
  return callProcedure(stmt, diag,
                       {"SQLCOLPRIVILEGES", CatalogFunction::ColumnPrivileges, {}, filters.list()},
                       {{names.catalog, nameSize},
                        {names.schema, nameSize},
                        {names.table, nameSize},
                        {column, patternSize}});
}

// The module of an extended call travels inside the option string, where these would start
// another option; an extended call without a module still names none.
SQLRETURN moduleOption(std::optional<std::string_view> module, String& option, cliDiagArea& diag) {
  const std::string_view name = module.value_or("");
  if (name.find_first_of(";\"=") != std::string_view::npos) return fail(diag, Msg::InvalidArgument);
  if (lengthWithoutEscapes(name) > longestCatalogName) return fail(diag, Msg::InvalidLength);
  option = concat("MODULENAME=", name, ";");
  return SQL_SUCCESS;
}

// Modules are a feature of the open family's servers from version 9.7 on.
bool servesModules(const cliDbc& dbc) {
  return dbc.serverIs({ServerType::OpenV97, ServerType::OpenV10, ServerType::OpenV11});
}

// The catalog comes first: its rules are checked before an extended call's server is.
SQLRETURN procedures(cliStmt& stmt, Names a, cliDiagArea& diag, bool extended) {
  NameReader in(stmt, diag);
  const CatalogName catalog = in.read(a[0], NameKind::Catalog);
  if (failed(in.result())) return in.result();
  if (extended && !servesModules(*stmt.pDbcInfo)) return fail(diag, Msg::NotCapable);
  CatalogName schema = in.schema(a[1], NameKind::Pattern);
  CatalogName procedure = in.read(a[2], NameKind::Pattern);
  const CatalogName module = extended ? in.read(a[3], NameKind::Ordinary) : CatalogName();
  if (failed(in.result())) return in.result();
  String option;
  if (extended) {
    if (const SQLRETURN rc = moduleOption(module, option, diag); failed(rc)) return rc;
  }
  if (!hasCatalogProcedures(stmt))
    return selectProcedures(stmt, {catalog, schema, procedure}, diag);
  RowFilters filters(*stmt.pDbcInfo);
  filters.pattern(schema, 2);
  filters.pattern(procedure, 3);
  return callProcedure(stmt, diag,
                       {"SQLPROCEDURES", CatalogFunction::Procedures, {}, filters.list(), option},
                       {{catalog, nameSize}, {schema, patternSize}, {procedure, patternSize}});
}

SQLRETURN procedures(cliStmt& stmt, Names a, cliDiagArea& diag) {
  return procedures(stmt, a, diag, false);
}

SQLRETURN extendedProcedures(cliStmt& stmt, Names a, cliDiagArea& diag) {
  return procedures(stmt, a, diag, true);
}

// `app` shapes the SELECT's result: the driver's own description of a procedure reads ODBC's
// columns whatever the application is.
SQLRETURN procedureColumns(cliStmt& stmt, CatalogName (&names)[4], cliDiagArea& diag, AppType app,
                           std::string_view moduleOption, bool forApplication) {
  if (!hasCatalogProcedures(stmt))
    return selectProcedureColumns(stmt, {names[0], names[1], names[2], names[3]}, app, diag);
  RowFilters filters(*stmt.pDbcInfo);
  filters.pattern(names[1], 2);
  filters.pattern(names[2], 3);
  filters.pattern(names[3], 4);
  return callProcedure(stmt, diag,
                       {"SQLPROCEDURECOLS",
                        CatalogFunction::ProcedureColumns,
                        {},
                        filters.list(),
                        moduleOption,
                        !forApplication},
                       {{names[0], nameSize},
                        {names[1], patternSize},
                        {names[2], patternSize},
                        {names[3], patternSize}});
}

SQLRETURN procedureColumns(cliStmt& stmt, Names a, cliDiagArea& diag, bool extended) {
  NameReader in(stmt, diag);
  CatalogName names[4];
  names[0] = in.read(a[0], NameKind::Catalog);
  if (failed(in.result())) return in.result();
  if (extended && !servesModules(*stmt.pDbcInfo)) return fail(diag, Msg::NotCapable);
  names[1] = in.schema(a[1], NameKind::Pattern);
  names[2] = in.read(a[2], NameKind::Pattern);
  names[3] = in.read(a[3], NameKind::Pattern);
  const CatalogName module = extended ? in.read(a[4], NameKind::Ordinary) : CatalogName();
  if (failed(in.result())) return in.result();
  String option;
  if (extended) {
    if (const SQLRETURN rc = moduleOption(module, option, diag); failed(rc)) return rc;
  }
  return procedureColumns(stmt, names, diag, stmt.pDbcInfo->pEnvInfo->sAppType, option, true);
}

SQLRETURN procedureColumns(cliStmt& stmt, Names a, cliDiagArea& diag) {
  return procedureColumns(stmt, a, diag, false);
}

SQLRETURN extendedProcedureColumns(cliStmt& stmt, Names a, cliDiagArea& diag) {
  return procedureColumns(stmt, a, diag, true);
}

// ---- The frame ----

const StateCheck<cliStmt> noOpenCursor{
    [](const cliStmt& stmt) { return !stmt.isCursorOpen() || stmt.stmtOptions.iCloseOpen != 0; },
    Msg::InvalidCursorState};

const StateCheck<cliStmt> noCompoundStatement{
    [](const cliStmt& stmt) { return !stmt.pDbcInfo->fCompoundOpen; }, Msg::FunctionSequenceError};

// The trace names of an argument, the text and then its length, in the 8-bit form and in the
// UTF-16 form, which names them as ODBC 2 did.
struct ArgumentNames {
  const char* text;
  const char* length;
  const char* wideText;
  const char* wideLength;
};

constexpr ArgumentNames catalogArg{"pszCatalogName", "sCatalogNameByteCount", "szTableQualifier",
                                   "cbTableQualifier"};
constexpr ArgumentNames schemaArg{"pszSchemaName", "sSchemaNameByteCount", "szTableOwner",
                                  "cbTableOwner"};
constexpr ArgumentNames tableArg{"pszTableName", "sTableNameByteCount", "szTableName",
                                 "cbTableName"};
constexpr ArgumentNames tableTypeArg{"pszTableType", "sTableTypeByteCount", "szTableType",
                                     "cbTableType"};
constexpr ArgumentNames columnArg{"pszColumnName", "sColumnNameByteCount", "szColumnName",
                                  "cbColumnName"};
constexpr ArgumentNames procCatalogArg{"pszCatalogName", "sCatalogNameByteCount", "szProcCatalog",
                                       "cbProcCatalog"};
constexpr ArgumentNames procSchemaArg{"pszSchemaName", "sSchemaNameByteCount", "szProcSchema",
                                      "cbProcSchema"};
constexpr ArgumentNames procedureArg{"pszProcName", "sProcNameByteCount", "szProcName",
                                     "cbProcName"};
constexpr ArgumentNames parameterArg{"pszParamName", "sParamNameByteCount", "szColumnName",
                                     "cbColumnName"};

void traceNames(TraceArgs& t, Names names, std::span<const ArgumentNames> labels) {
  for (size_t i = 0; i < names.size() && i < labels.size(); ++i) {
    const bool wide = names[i].isWide();
    t.text(wide ? labels[i].wideText : labels[i].text, names[i])
        .integer(wide ? labels[i].wideLength : labels[i].length, names[i].length());
  }
}

// The names copied, for a call that may run on the listener thread.
Vector<KeptText> keptNames(Names names) { return {names.begin(), names.end()}; }
Vector<AppText> textsOf(const Vector<KeptText>& kept) {
  Vector<AppText> names;
  for (const KeptText& name : kept) names.push_back(name.text());
  return names;
}

SQLRETURN onCatalog(const ApiFunction& api, SQLHSTMT hStmt, TraceArguments arguments,
                    KeptStatementWorker worker) {
  return onStatement({api,
                      {Check::sessionAlive, Check::noOpenChain, Check::noLoadRunning,
                       noCompoundStatement, Check::noDataNeeded, noOpenCursor},
                      {Trait::Asynchronous, Trait::Reroutes}},
                     hStmt, arguments, worker);
}

// Runs a catalog worker on `names`. A call that goes to the listener keeps its own copy of the
// names, and of `run` with whatever else it captured.
template <class Run>
SQLRETURN onNames(const ApiFunction& api, SQLHSTMT hStmt, Names names, TraceArguments arguments,
                  Run run) {
  return onCatalog(
      api, hStmt, arguments,
      KeptStatementWorker{[&](cliStmt& stmt) { return run(stmt, names); },
                          [&] {
                            return KeptWorker([kept = keptNames(names), run](cliStmt& stmt) {
                              return run(stmt, textsOf(kept));
                            });
                          }});
}

using NamesWorker = SQLRETURN (*)(cliStmt&, Names, cliDiagArea&);

// A function whose every argument after the handle is a name.
SQLRETURN namesOnly(const ApiFunction& api, SQLHSTMT hStmt, std::initializer_list<AppText> names,
                    std::initializer_list<ArgumentNames> labels, NamesWorker worker) {
  const Names list(names.begin(), names.size());
  return onNames(
      api, hStmt, list,
      [&](TraceArgs& t) {
        t.handle("hStmt", hStmt);
        traceNames(t, list, {labels.begin(), labels.size()});
      },
      [worker](cliStmt& stmt, Names given) { return worker(stmt, given, stmt.diag); });
}

template <class Char>
AppText arg(Char* text, SQLSMALLINT length) {
  if constexpr (sizeof(Char) == 1) {
    return AppText::narrow(text, length);
  } else {
    return AppText::wide(text, length);
  }
}

template <class Char>
SQLRETURN tablesCall(const ApiFunction& api, SQLHSTMT hStmt, Char* catalog,
                     SQLSMALLINT catalogLength, Char* schema, SQLSMALLINT schemaLength, Char* table,
                     SQLSMALLINT tableLength, Char* types, SQLSMALLINT typesLength) {
  return namesOnly(api, hStmt,
                   {arg(catalog, catalogLength), arg(schema, schemaLength), arg(table, tableLength),
                    arg(types, typesLength)},
                   {catalogArg, schemaArg, tableArg, tableTypeArg}, tables);
}

// SQLColumns and SQLColumnPrivileges: a table's catalog, schema and name, and a column name.
template <class Char>
SQLRETURN tableColumnCall(const ApiFunction& api, SQLHSTMT hStmt, Char* catalog,
                          SQLSMALLINT catalogLength, Char* schema, SQLSMALLINT schemaLength,
                          Char* table, SQLSMALLINT tableLength, Char* column,
                          SQLSMALLINT columnLength, NamesWorker worker) {
  return namesOnly(api, hStmt,
                   {arg(catalog, catalogLength), arg(schema, schemaLength), arg(table, tableLength),
                    arg(column, columnLength)},
                   {catalogArg, schemaArg, tableArg, columnArg}, worker);
}

template <class Char>
SQLRETURN procedureColumnsCall(const ApiFunction& api, SQLHSTMT hStmt, Char* catalog,
                               SQLSMALLINT catalogLength, Char* schema, SQLSMALLINT schemaLength,
                               Char* procedure, SQLSMALLINT procedureLength, Char* column,
                               SQLSMALLINT columnLength) {
  return namesOnly(api, hStmt,
                   {arg(catalog, catalogLength), arg(schema, schemaLength),
                    arg(procedure, procedureLength), arg(column, columnLength)},
                   {procCatalogArg, procSchemaArg, procedureArg, parameterArg}, procedureColumns);
}

constexpr ArgumentNames moduleArg{"pszModuleName", "sModuleNameByteCount", "szModuleName",
                                  "cbModuleName"};
// SQLExtendedProceduresW traces its module under the names of a procedure's own module.
constexpr ArgumentNames procModuleArg{"pszModuleName", "sModuleNameByteCount", "szProcModule",
                                      "cbProcModule"};

template <class Char>
SQLRETURN extendedProceduresCall(const ApiFunction& api, SQLHSTMT hStmt, Char* catalog,
                                 SQLSMALLINT catalogLength, Char* schema, SQLSMALLINT schemaLength,
                                 Char* procedure, SQLSMALLINT procedureLength, Char* module,
                                 SQLSMALLINT moduleLength) {
  return namesOnly(api, hStmt,
                   {arg(catalog, catalogLength), arg(schema, schemaLength),
                    arg(procedure, procedureLength), arg(module, moduleLength)},
                   {procCatalogArg, procSchemaArg, procedureArg, procModuleArg},
                   extendedProcedures);
}

template <class Char>
SQLRETURN extendedProcedureColumnsCall(const ApiFunction& api, SQLHSTMT hStmt, Char* catalog,
                                       SQLSMALLINT catalogLength, Char* schema,
                                       SQLSMALLINT schemaLength, Char* procedure,
                                       SQLSMALLINT procedureLength, Char* column,
                                       SQLSMALLINT columnLength, Char* module,
                                       SQLSMALLINT moduleLength) {
  return namesOnly(
      api, hStmt,
      {arg(catalog, catalogLength), arg(schema, schemaLength), arg(procedure, procedureLength),
       arg(column, columnLength), arg(module, moduleLength)},
      {procCatalogArg, procSchemaArg, procedureArg, parameterArg, moduleArg},
      extendedProcedureColumns);
}

template <class Char>
SQLRETURN threeNamesCall(const ApiFunction& api, SQLHSTMT hStmt, Char* catalog,
                         SQLSMALLINT catalogLength, Char* schema, SQLSMALLINT schemaLength,
                         Char* name, SQLSMALLINT nameLength, NamesWorker worker,
                         bool ofProcedures = false) {
  return namesOnly(
      api, hStmt, {arg(catalog, catalogLength), arg(schema, schemaLength), arg(name, nameLength)},
      ofProcedures
          ? std::initializer_list<ArgumentNames>{procCatalogArg, procSchemaArg, procedureArg}
          : std::initializer_list<ArgumentNames>{catalogArg, schemaArg, tableArg},
      worker);
}

template <class Char>
SQLRETURN foreignKeysCall(const ApiFunction& api, SQLHSTMT hStmt, Char* pkCatalog,
                          SQLSMALLINT pkCatalogLength, Char* pkSchema, SQLSMALLINT pkSchemaLength,
                          Char* pkTable, SQLSMALLINT pkTableLength, Char* fkCatalog,
                          SQLSMALLINT fkCatalogLength, Char* fkSchema, SQLSMALLINT fkSchemaLength,
                          Char* fkTable, SQLSMALLINT fkTableLength) {
  return namesOnly(
      api, hStmt,
      {arg(pkCatalog, pkCatalogLength), arg(pkSchema, pkSchemaLength), arg(pkTable, pkTableLength),
       arg(fkCatalog, fkCatalogLength), arg(fkSchema, fkSchemaLength), arg(fkTable, fkTableLength)},
      {{"pszPKCatalogName", "sPKCatalogNameByteCount", "szPkTableQualifier", "cbPkTableQualifier"},
       {"pszPKSchemaName", "sPKSchemaNameByteCount", "szPkTableOwner", "cbPkTableOwner"},
       {"pszPKTableName", "sPKTableNameByteCount", "szPkTableName", "cbPkTableName"},
       {"pszFKCatalogName", "sFKCatalogNameByteCount", "szFkTableQualifier", "cbFkTableQualifier"},
       {"pszFKSchemaName", "sFKSchemaNameByteCount", "szFkTableOwner", "cbFkTableOwner"},
       {"pszFKTableName", "sFKTableNameByteCount", "szFkTableName", "cbFkTableName"}},
      foreignKeys);
}

template <class Char>
SQLRETURN statisticsCall(const ApiFunction& api, SQLHSTMT hStmt, Char* catalog,
                         SQLSMALLINT catalogLength, Char* schema, SQLSMALLINT schemaLength,
                         Char* table, SQLSMALLINT tableLength, SQLUSMALLINT unique,
                         SQLUSMALLINT accuracy) {
  const AppText names[] = {arg(catalog, catalogLength), arg(schema, schemaLength),
                           arg(table, tableLength)};
  return onNames(
      api, hStmt, names,
      [&](TraceArgs& t) {
        t.handle("hStmt", hStmt);
        traceNames(t, names, std::initializer_list<ArgumentNames>{catalogArg, schemaArg, tableArg});
        t.integer("fUniqueIn", unique).integer("fAccuracyIn", accuracy);
      },
      [unique, accuracy](cliStmt& stmt, Names given) {
        return statistics(stmt, given, unique, accuracy, stmt.diag);
      });
}

template <class Char>
SQLRETURN specialColumnsCall(const ApiFunction& api, SQLHSTMT hStmt, SQLUSMALLINT identifierType,
                             Char* catalog, SQLSMALLINT catalogLength, Char* schema,
                             SQLSMALLINT schemaLength, Char* table, SQLSMALLINT tableLength,
                             SQLUSMALLINT scope, SQLUSMALLINT nullable) {
  const AppText names[] = {arg(catalog, catalogLength), arg(schema, schemaLength),
                           arg(table, tableLength)};
  return onNames(
      api, hStmt, names,
      [&](TraceArgs& t) {
        t.handle("hStmt", hStmt).integer("fColType", identifierType);
        traceNames(t, names, std::initializer_list<ArgumentNames>{catalogArg, schemaArg, tableArg});
        t.integer("fScope", scope).integer("fNullable", nullable);
      },
      [identifierType, scope, nullable](cliStmt& stmt, Names given) {
        return specialColumns(stmt, identifierType, given, scope, nullable, stmt.diag);
      });
}

}  // namespace

SQLRETURN CLI_sys2QueryPrimaryKeys(cliStmt& stmt, const AppText& catalog, const AppText& schema,
                                   const AppText& table, cliDiagArea& diag) {
  const AppText names[] = {catalog, schema, table};
  return primaryKeys(stmt, names, diag);
}

SQLRETURN CLI_sysQueryStatistics(cliStmt& stmt, const AppText& catalog, const AppText& schema,
                                 const AppText& table, SQLUSMALLINT unique, SQLUSMALLINT accuracy,
                                 cliDiagArea& diag) {
  const AppText names[] = {catalog, schema, table};
  return statistics(stmt, names, unique, accuracy, diag);
}

// For the driver's own description of a procedure's parameters.
SQLRETURN CLI_sys3QueryExtProcedureColumns(cliStmt& stmt, const ProcedureColumnsQuery& query,
                                           cliDiagArea& diag) {
  const auto name = [](std::optional<std::string_view> text) -> CatalogName {
    return text ? CatalogName(String(*text)) : std::nullopt;
  };
  CatalogName names[4] = {name(query.catalog), name(query.schema), name(query.procedure),
                          name(query.column)};
  for (const CatalogName& each : names) {
    if (each && each->size() > longestCatalogName) return fail(diag, Msg::InvalidLength);
  }
  String moduleText;
  if (query.module) {
    if (const SQLRETURN rc = moduleOption(query.module, moduleText, diag); failed(rc)) return rc;
  }
  const std::string_view moduleOption = moduleText;
  return procedureColumns(stmt, names, diag, AppType(query.appType), moduleOption, false);
}

}  // namespace zn8

using namespace zn8;

extern "C" {

SQLRETURN SQL_API SQLTables(SQLHSTMT hStmt, SQLCHAR* szCatalogName, SQLSMALLINT cbCatalogName,
                            SQLCHAR* szSchemaName, SQLSMALLINT cbSchemaName, SQLCHAR* szTableName,
                            SQLSMALLINT cbTableName, SQLCHAR* szTableType,
                            SQLSMALLINT cbTableType) {
  return tablesCall(Api::Tables, hStmt, szCatalogName, cbCatalogName, szSchemaName, cbSchemaName,
                    szTableName, cbTableName, szTableType, cbTableType);
}

SQLRETURN SQL_API SQLTablesW(SQLHSTMT hStmt, SQLWCHAR* szCatalogName, SQLSMALLINT cbCatalogName,
                             SQLWCHAR* szSchemaName, SQLSMALLINT cbSchemaName,
                             SQLWCHAR* szTableName, SQLSMALLINT cbTableName, SQLWCHAR* szTableType,
                             SQLSMALLINT cbTableType) {
  return tablesCall(Api::TablesW, hStmt, szCatalogName, cbCatalogName, szSchemaName, cbSchemaName,
                    szTableName, cbTableName, szTableType, cbTableType);
}

SQLRETURN SQL_API SQLColumns(SQLHSTMT hStmt, SQLCHAR* szCatalogName, SQLSMALLINT cbCatalogName,
                             SQLCHAR* szSchemaName, SQLSMALLINT cbSchemaName, SQLCHAR* szTableName,
                             SQLSMALLINT cbTableName, SQLCHAR* szColumnName,
                             SQLSMALLINT cbColumnName) {
  return tableColumnCall(Api::Columns, hStmt, szCatalogName, cbCatalogName, szSchemaName,
                         cbSchemaName, szTableName, cbTableName, szColumnName, cbColumnName,
                         columns);
}

SQLRETURN SQL_API SQLColumnsW(SQLHSTMT hStmt, SQLWCHAR* szCatalogName, SQLSMALLINT cbCatalogName,
                              SQLWCHAR* szSchemaName, SQLSMALLINT cbSchemaName,
                              SQLWCHAR* szTableName, SQLSMALLINT cbTableName,
                              SQLWCHAR* szColumnName, SQLSMALLINT cbColumnName) {
  return tableColumnCall(Api::ColumnsW, hStmt, szCatalogName, cbCatalogName, szSchemaName,
                         cbSchemaName, szTableName, cbTableName, szColumnName, cbColumnName,
                         columns);
}

SQLRETURN SQL_API SQLColumnPrivileges(SQLHSTMT hStmt, SQLCHAR* szCatalogName,
                                      SQLSMALLINT cbCatalogName, SQLCHAR* szSchemaName,
                                      SQLSMALLINT cbSchemaName, SQLCHAR* szTableName,
                                      SQLSMALLINT cbTableName, SQLCHAR* szColumnName,
                                      SQLSMALLINT cbColumnName) {
  return tableColumnCall(Api::ColumnPrivileges, hStmt, szCatalogName, cbCatalogName, szSchemaName,
                         cbSchemaName, szTableName, cbTableName, szColumnName, cbColumnName,
                         columnPrivileges);
}

SQLRETURN SQL_API SQLColumnPrivilegesW(SQLHSTMT hStmt, SQLWCHAR* szCatalogName,
                                       SQLSMALLINT cbCatalogName, SQLWCHAR* szSchemaName,
                                       SQLSMALLINT cbSchemaName, SQLWCHAR* szTableName,
                                       SQLSMALLINT cbTableName, SQLWCHAR* szColumnName,
                                       SQLSMALLINT cbColumnName) {
  return tableColumnCall(Api::ColumnPrivilegesW, hStmt, szCatalogName, cbCatalogName, szSchemaName,
                         cbSchemaName, szTableName, cbTableName, szColumnName, cbColumnName,
                         columnPrivileges);
}

SQLRETURN SQL_API SQLProcedureColumns(SQLHSTMT hStmt, SQLCHAR* szCatalogName,
                                      SQLSMALLINT cbCatalogName, SQLCHAR* szSchemaName,
                                      SQLSMALLINT cbSchemaName, SQLCHAR* szProcName,
                                      SQLSMALLINT cbProcName, SQLCHAR* szColumnName,
                                      SQLSMALLINT cbColumnName) {
  return procedureColumnsCall(Api::ProcedureColumns, hStmt, szCatalogName, cbCatalogName,
                              szSchemaName, cbSchemaName, szProcName, cbProcName, szColumnName,
                              cbColumnName);
}

SQLRETURN SQL_API SQLProcedureColumnsW(SQLHSTMT hStmt, SQLWCHAR* szCatalogName,
                                       SQLSMALLINT cbCatalogName, SQLWCHAR* szSchemaName,
                                       SQLSMALLINT cbSchemaName, SQLWCHAR* szProcName,
                                       SQLSMALLINT cbProcName, SQLWCHAR* szColumnName,
                                       SQLSMALLINT cbColumnName) {
  return procedureColumnsCall(Api::ProcedureColumnsW, hStmt, szCatalogName, cbCatalogName,
                              szSchemaName, cbSchemaName, szProcName, cbProcName, szColumnName,
                              cbColumnName);
}

SQLRETURN SQL_API SQLPrimaryKeys(SQLHSTMT hStmt, SQLCHAR* szCatalogName, SQLSMALLINT cbCatalogName,
                                 SQLCHAR* szSchemaName, SQLSMALLINT cbSchemaName,
                                 SQLCHAR* szTableName, SQLSMALLINT cbTableName) {
  return threeNamesCall(Api::PrimaryKeys, hStmt, szCatalogName, cbCatalogName, szSchemaName,
                        cbSchemaName, szTableName, cbTableName, primaryKeys);
}

SQLRETURN SQL_API SQLPrimaryKeysW(SQLHSTMT hStmt, SQLWCHAR* szCatalogName,
                                  SQLSMALLINT cbCatalogName, SQLWCHAR* szSchemaName,
                                  SQLSMALLINT cbSchemaName, SQLWCHAR* szTableName,
                                  SQLSMALLINT cbTableName) {
  return threeNamesCall(Api::PrimaryKeysW, hStmt, szCatalogName, cbCatalogName, szSchemaName,
                        cbSchemaName, szTableName, cbTableName, primaryKeys);
}

SQLRETURN SQL_API SQLTablePrivileges(SQLHSTMT hStmt, SQLCHAR* szCatalogName,
                                     SQLSMALLINT cbCatalogName, SQLCHAR* szSchemaName,
                                     SQLSMALLINT cbSchemaName, SQLCHAR* szTableName,
                                     SQLSMALLINT cbTableName) {
  return threeNamesCall(Api::TablePrivileges, hStmt, szCatalogName, cbCatalogName, szSchemaName,
                        cbSchemaName, szTableName, cbTableName, tablePrivileges);
}

SQLRETURN SQL_API SQLTablePrivilegesW(SQLHSTMT hStmt, SQLWCHAR* szCatalogName,
                                      SQLSMALLINT cbCatalogName, SQLWCHAR* szSchemaName,
                                      SQLSMALLINT cbSchemaName, SQLWCHAR* szTableName,
                                      SQLSMALLINT cbTableName) {
  return threeNamesCall(Api::TablePrivilegesW, hStmt, szCatalogName, cbCatalogName, szSchemaName,
                        cbSchemaName, szTableName, cbTableName, tablePrivileges);
}

SQLRETURN SQL_API SQLProcedures(SQLHSTMT hStmt, SQLCHAR* szCatalogName, SQLSMALLINT cbCatalogName,
                                SQLCHAR* szSchemaName, SQLSMALLINT cbSchemaName,
                                SQLCHAR* szProcName, SQLSMALLINT cbProcName) {
  return threeNamesCall(Api::Procedures, hStmt, szCatalogName, cbCatalogName, szSchemaName,
                        cbSchemaName, szProcName, cbProcName, procedures, true);
}

SQLRETURN SQL_API SQLProceduresW(SQLHSTMT hStmt, SQLWCHAR* szCatalogName, SQLSMALLINT cbCatalogName,
                                 SQLWCHAR* szSchemaName, SQLSMALLINT cbSchemaName,
                                 SQLWCHAR* szProcName, SQLSMALLINT cbProcName) {
  return threeNamesCall(Api::ProceduresW, hStmt, szCatalogName, cbCatalogName, szSchemaName,
                        cbSchemaName, szProcName, cbProcName, procedures, true);
}

SQLRETURN SQL_API SQLForeignKeys(SQLHSTMT hStmt, SQLCHAR* szPkCatalogName,
                                 SQLSMALLINT cbPkCatalogName, SQLCHAR* szPkSchemaName,
                                 SQLSMALLINT cbPkSchemaName, SQLCHAR* szPkTableName,
                                 SQLSMALLINT cbPkTableName, SQLCHAR* szFkCatalogName,
                                 SQLSMALLINT cbFkCatalogName, SQLCHAR* szFkSchemaName,
                                 SQLSMALLINT cbFkSchemaName, SQLCHAR* szFkTableName,
                                 SQLSMALLINT cbFkTableName) {
  return foreignKeysCall(Api::ForeignKeys, hStmt, szPkCatalogName, cbPkCatalogName, szPkSchemaName,
                         cbPkSchemaName, szPkTableName, cbPkTableName, szFkCatalogName,
                         cbFkCatalogName, szFkSchemaName, cbFkSchemaName, szFkTableName,
                         cbFkTableName);
}

SQLRETURN SQL_API SQLStatistics(SQLHSTMT hStmt, SQLCHAR* szCatalogName, SQLSMALLINT cbCatalogName,
                                SQLCHAR* szSchemaName, SQLSMALLINT cbSchemaName,
                                SQLCHAR* szTableName, SQLSMALLINT cbTableName, SQLUSMALLINT fUnique,
                                SQLUSMALLINT fAccuracy) {
  return statisticsCall(Api::Statistics, hStmt, szCatalogName, cbCatalogName, szSchemaName,
                        cbSchemaName, szTableName, cbTableName, fUnique, fAccuracy);
}

SQLRETURN SQL_API SQLSpecialColumns(SQLHSTMT hStmt, SQLUSMALLINT fColType, SQLCHAR* szCatalogName,
                                    SQLSMALLINT cbCatalogName, SQLCHAR* szSchemaName,
                                    SQLSMALLINT cbSchemaName, SQLCHAR* szTableName,
                                    SQLSMALLINT cbTableName, SQLUSMALLINT fScope,
                                    SQLUSMALLINT fNullable) {
  return specialColumnsCall(Api::SpecialColumns, hStmt, fColType, szCatalogName, cbCatalogName,
                            szSchemaName, cbSchemaName, szTableName, cbTableName, fScope,
                            fNullable);
}

SQLRETURN SQL_API SQLForeignKeysW(SQLHSTMT hStmt, SQLWCHAR* szPkCatalogName,
                                  SQLSMALLINT cbPkCatalogName, SQLWCHAR* szPkSchemaName,
                                  SQLSMALLINT cbPkSchemaName, SQLWCHAR* szPkTableName,
                                  SQLSMALLINT cbPkTableName, SQLWCHAR* szFkCatalogName,
                                  SQLSMALLINT cbFkCatalogName, SQLWCHAR* szFkSchemaName,
                                  SQLSMALLINT cbFkSchemaName, SQLWCHAR* szFkTableName,
                                  SQLSMALLINT cbFkTableName) {
  return foreignKeysCall(Api::ForeignKeysW, hStmt, szPkCatalogName, cbPkCatalogName, szPkSchemaName,
                         cbPkSchemaName, szPkTableName, cbPkTableName, szFkCatalogName,
                         cbFkCatalogName, szFkSchemaName, cbFkSchemaName, szFkTableName,
                         cbFkTableName);
}

SQLRETURN SQL_API SQLStatisticsW(SQLHSTMT hStmt, SQLWCHAR* szCatalogName, SQLSMALLINT cbCatalogName,
                                 SQLWCHAR* szSchemaName, SQLSMALLINT cbSchemaName,
                                 SQLWCHAR* szTableName, SQLSMALLINT cbTableName,
                                 SQLUSMALLINT fUnique, SQLUSMALLINT fAccuracy) {
  return statisticsCall(Api::StatisticsW, hStmt, szCatalogName, cbCatalogName, szSchemaName,
                        cbSchemaName, szTableName, cbTableName, fUnique, fAccuracy);
}

SQLRETURN SQL_API SQLSpecialColumnsW(SQLHSTMT hStmt, SQLUSMALLINT fColType, SQLWCHAR* szCatalogName,
                                     SQLSMALLINT cbCatalogName, SQLWCHAR* szSchemaName,
                                     SQLSMALLINT cbSchemaName, SQLWCHAR* szTableName,
                                     SQLSMALLINT cbTableName, SQLUSMALLINT fScope,
                                     SQLUSMALLINT fNullable) {
  return specialColumnsCall(Api::SpecialColumnsW, hStmt, fColType, szCatalogName, cbCatalogName,
                            szSchemaName, cbSchemaName, szTableName, cbTableName, fScope,
                            fNullable);
}

SQLRETURN SQL_API SQLExtendedProcedures(SQLHSTMT hStmt, SQLCHAR* szCatalogName,
                                        SQLSMALLINT cbCatalogName, SQLCHAR* szSchemaName,
                                        SQLSMALLINT cbSchemaName, SQLCHAR* szProcName,
                                        SQLSMALLINT cbProcName, SQLCHAR* szModuleName,
                                        SQLSMALLINT cbModuleName) {
  return extendedProceduresCall(Api::ExtendedProcedures, hStmt, szCatalogName, cbCatalogName,
                                szSchemaName, cbSchemaName, szProcName, cbProcName, szModuleName,
                                cbModuleName);
}

SQLRETURN SQL_API SQLExtendedProceduresW(SQLHSTMT hStmt, SQLWCHAR* szCatalogName,
                                         SQLSMALLINT cbCatalogName, SQLWCHAR* szSchemaName,
                                         SQLSMALLINT cbSchemaName, SQLWCHAR* szProcName,
                                         SQLSMALLINT cbProcName, SQLWCHAR* szModuleName,
                                         SQLSMALLINT cbModuleName) {
  return extendedProceduresCall(Api::ExtendedProceduresW, hStmt, szCatalogName, cbCatalogName,
                                szSchemaName, cbSchemaName, szProcName, cbProcName, szModuleName,
                                cbModuleName);
}

SQLRETURN SQL_API SQLExtendedProcedureColumns(SQLHSTMT hStmt, SQLCHAR* szCatalogName,
                                              SQLSMALLINT cbCatalogName, SQLCHAR* szSchemaName,
                                              SQLSMALLINT cbSchemaName, SQLCHAR* szProcName,
                                              SQLSMALLINT cbProcName, SQLCHAR* szColumnName,
                                              SQLSMALLINT cbColumnName, SQLCHAR* szModuleName,
                                              SQLSMALLINT cbModuleName) {
  return extendedProcedureColumnsCall(
      Api::ExtendedProcedureColumns, hStmt, szCatalogName, cbCatalogName, szSchemaName,
      cbSchemaName, szProcName, cbProcName, szColumnName, cbColumnName, szModuleName, cbModuleName);
}

SQLRETURN SQL_API SQLExtendedProcedureColumnsW(SQLHSTMT hStmt, SQLWCHAR* szCatalogName,
                                               SQLSMALLINT cbCatalogName, SQLWCHAR* szSchemaName,
                                               SQLSMALLINT cbSchemaName, SQLWCHAR* szProcName,
                                               SQLSMALLINT cbProcName, SQLWCHAR* szColumnName,
                                               SQLSMALLINT cbColumnName, SQLWCHAR* szModuleName,
                                               SQLSMALLINT cbModuleName) {
  return extendedProcedureColumnsCall(
      Api::ExtendedProcedureColumnsW, hStmt, szCatalogName, cbCatalogName, szSchemaName,
      cbSchemaName, szProcName, cbProcName, szColumnName, cbColumnName, szModuleName, cbModuleName);
}

}  // extern "C"
