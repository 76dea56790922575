// The workers of the catalog functions, SQLTables, SQLColumns and their kin. Each reads its name
// arguments, builds the call of the server's catalog procedure and runs it on the application's
// statement, whose result set is then the answer.
#include "api/frame.h"
#include "catalog/catalog.h"
#include "catalog/query.h"
#include "catalog/workers.h"
#include "config/keyword.h"
#include "csm/csm.h"
#include "platform/nls/nls.h"
#include "platform/text.h"

namespace zn8 {
namespace {

constexpr SQLULEN nameSize = 128;
constexpr SQLULEN patternSize = 256;
constexpr SQLULEN listSize = 4000;
constexpr std::string_view allSchemas = "*ALL";

// Reads the name arguments one after another, in the call's page of names; the first failure
// stops the rest.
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
void defaultSchema(const cliStmt& stmt, CatalogName& schema) {
  if (isGiven(schema)) return;
  const cliDbc& dbc = *stmt.pDbcInfo;
  String name = defaultSchemaOf(dbc);
  const CodePage page = catalogNamesPage(stmt);
  if (page != dbc.cpLocalChar) name = convertText(name, dbc.cpLocalChar, page).value_or(name);
  schema = std::move(name);
}

// A server without catalog procedures is asked with a SELECT of its catalog.
bool hasCatalogProcedures(const cliStmt& stmt) {
  return stmt.pDbcInfo->can(Capability::CatalogProcs);
}

// Derby's catalog procedures take patterns without escapes: an escaped character goes as itself,
// so the server's answer holds every row that the pattern matches and some that its escapes
// exclude, which the client drops.
bool proceduresTakeEscapes(const cliDbc& dbc) { return !dbc.serverIs(ServerType::Derby); }

// A name that a column of the answer must hold, as a pattern that matches it alone.
struct ExactName {
  std::string_view column;
  String pattern;
};

class RowFilters {
 public:
  explicit RowFilters(const cliStmt& stmt) : dbc_(*stmt.pDbcInfo), page_(catalogNamesPage(stmt)) {}

  // `pattern` is matched against result column `column` (from 1).
  void pattern(CatalogName& pattern, int column) {
    if (proceduresTakeEscapes(dbc_) || !pattern || pattern->find('\\') == String::npos) return;
    const NameCharacters characters(*pattern, page_);
    String sent;
    bool escaped = false;
    for (size_t i = 0; i < pattern->size(); i += characters.widthAt(i)) {
      if (characters.is(i, '\\') && i + 1 < pattern->size()) {
        escaped = true;
        ++i;
      }
      sent += pattern->substr(i, characters.widthAt(i));
    }
    if (!escaped) return;
    filters_.push_back({column, *pattern});
    pattern = std::move(sent);
  }
  // An ordinary argument is one name, which a server's procedure may take as a pattern: where it
  // holds a wildcard, the rows kept are those whose column `column` (by its name) holds it exactly.
  void exact(const CatalogName& name, std::string_view column) {
    if (!name || name->find_first_of("_%") == String::npos) return;
    String literal = literalPattern(*name, page_);
    if (literal.size() != name->size()) exact_.push_back({column, std::move(literal)});
  }
  std::span<const RowFilter> list() const { return filters_; }
  std::span<const ExactName> exactNames() const { return exact_; }

 private:
  const cliDbc& dbc_;
  CodePage page_;  // of the names, and of the answer that the filters read
  Vector<RowFilter> filters_;
  Vector<ExactName> exact_;
};

// The filters of a call, with its exact names at their columns in the answer. An answer without
// a column of that name (in another shape than ODBC's) isn't filtered by it.
Vector<RowFilter> filtersOf(const cliStmt& stmt, std::span<const RowFilter> patterns,
                            std::span<const ExactName> exact) {
  Vector<RowFilter> filters(patterns.begin(), patterns.end());
  if (!stmt.pResultDD) return filters;
  for (const ExactName& name : exact) {
    for (size_t i = 0; i < stmt.pResultDD->size(); ++i) {
      const ExtendedDDInfo* info = sqlddGetExtendedDDEntry(*stmt.pResultDD, i);
      if (info && info->name == name.column) filters.push_back({int(i + 1), name.pattern});
    }
  }
  return filters;
}

struct ProcedureCall {
  std::string_view procedure;
  CatalogFunction function;
  std::string_view firstOption = {};
  std::span<const RowFilter> filters = {};
  std::string_view lastOption = {};
  // The answer keeps the server's shape: for the driver's own reading of it, or an enumeration.
  bool serverShape = false;
  bool primaryTableNamed = false;
  std::span<const ExactName> exact = {};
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
  const Vector<RowFilter> filters = filtersOf(stmt, what.filters, what.exact);
  if (!what.serverShape && wantsOdbcShape(stmt)) {
    return giveOdbcShape(stmt, {what.function, what.primaryTableNamed}, filters, diag);
  }
  if (!what.serverShape && wantsOleDbColumnsShape(stmt, what.function))
    return giveOleDbColumnsShape(stmt, filters, diag);
  if (!filters.empty()) return rebuildResult(stmt, diag, {}, filters);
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

const Odbc2Name* odbc2NameOf(const ExtendedDDInfo& info, CatalogFunction function) {
  for (const Odbc2Name& row : odbc2Names) {
    if (info.name == row.odbc3 && (!row.only || *row.only == function)) return &row;
  }
  return nullptr;
}

void renameForOdbc2(dataDescriptor& dd, CatalogFunction function) {
  for (ExtendedDDInfo& info : dd.extended) {
    if (const Odbc2Name* row = odbc2NameOf(info, function)) info.name = row->odbc2;
  }
}

// A server's procedure may answer in ODBC 3's names whatever the application's version. A result
// rebuilt on the client is the statement's own and is renamed where it lies; the server's answer
// in its own shape is described by the descriptor that the connection keeps for the next open of
// the same result, shared, so the cursor is given a copy with the names changed.
void nameForTheApplication(cliStmt& stmt, CatalogFunction function) {
  const cliEnv& env = *stmt.pDbcInfo->pEnvInfo;
  if (env.fOdbc3 || env.sAppType != AppType::Cli || !stmt.pResultDD) return;
  if (stmt.pDescribeDD == stmt.pResultDD) return renameForOdbc2(*stmt.pDescribeDD, function);
  const auto& columns = stmt.pResultDD->extended;
  if (std::ranges::none_of(columns, [&](const auto& info) { return odbc2NameOf(info, function); }))
    return;
  auto renamed = makeShared<dataDescriptor>(*stmt.pResultDD);
  renameForOdbc2(*renamed, function);
  if (stmt.pCCB && stmt.pCCB->pResultDD == stmt.pResultDD) stmt.pCCB->pResultDD = renamed;
  stmt.pResultDD = std::move(renamed);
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
  // An answer in the server's shape is the driver's own to read, or is shaped by its caller, which
  // names it.
  if (SQL_SUCCEEDED(rc) && !what.serverShape) nameForTheApplication(stmt, what.function);
  return rc;
}

// The end of a call that binds its arguments itself.
SQLRETURN answered(cliStmt& stmt, cliDiagArea& diag, SQLRETURN rc, CatalogFunction function,
                   std::span<const ExactName> exact = {}) {
  if (!SQL_SUCCEEDED(rc)) return rc;
  if (const SQLRETURN shaped = shapeAnswer(stmt, diag, {.function = function, .exact = exact});
      shaped != SQL_SUCCESS)
    rc = shaped;
  if (SQL_SUCCEEDED(rc)) nameForTheApplication(stmt, function);
  return rc;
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

}  // namespace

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
  RowFilters filters(stmt);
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
  if (SQL_SUCCEEDED(shaped)) nameForTheApplication(stmt, CatalogFunction::Tables);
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
  RowFilters filters(stmt);
  filters.pattern(schema, 2);
  filters.pattern(table, 3);
  filters.pattern(column, 4);
  return callProcedure(
      stmt, diag, {"SQLCOLUMNS", CatalogFunction::Columns, {}, filters.list()},
      {{catalog, nameSize}, {schema, patternSize}, {table, patternSize}, {column, patternSize}});
}

namespace {

// The catalog, schema and table of a function that describes one table: the schema defaults, and
// a table is required.
SQLRETURN readOneTable(cliStmt& stmt, Names a, cliDiagArea& diag, OneTableQuery& out) {
  NameReader in(stmt, diag);
  out.catalog = in.read(a[0], NameKind::Catalog);
  out.schema = in.schema(a[1], NameKind::Ordinary);
  out.table = in.read(a[2], NameKind::Ordinary);
  if (failed(in.result())) return in.result();
  defaultSchema(stmt, out.schema);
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
                              SQLRETURN rc, std::span<const ExactName> exact) {
  if (!stmt.pResultDD) return rc;
  const Vector<RebuiltColumn> serverColumns = columnsOf(*stmt.pResultDD);
  const Vector<RowFilter> filters = filtersOf(stmt, {}, exact);
  Vector<Values> rows;
  const SQLRETURN read = readCatalogRows(stmt, diag, rows);
  if (failed(read)) return read;
  const CodePage page = catalogNamesPage(stmt);
  std::erase_if(rows, [&](const Values& row) { return !keepsRow(row, filters, page); });
  if (rows.empty()) {
    bool exists = false;
    if (const SQLRETURN asked = tableExists(stmt, names, diag, exists); failed(asked)) return asked;
    if (exists) rows.push_back(tableStatisticsRow(serverColumns.size(), names.schema, names.table));
  }
  openInOdbcShape(stmt, {CatalogFunction::Statistics}, serverColumns, std::move(rows));
  nameForTheApplication(stmt, CatalogFunction::Statistics);
  return worse(rc, read);
}

}  // namespace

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
    call.bind(String(catalogOptions(stmt, CatalogFunction::Statistics)), listSize);
    call.callProcedure("SQLSTATISTICS");
    rc = call.run(StmtType::Call);
  }
  RowFilters filters(stmt);
  filters.exact(names.schema, "TABLE_SCHEM");
  filters.exact(names.table, "TABLE_NAME");
  if (SQL_SUCCEEDED(rc) && wantsOdbcShape(stmt))
    return withTableStatistics(stmt, names, diag, rc, filters.exactNames());
  return answered(stmt, diag, rc, CatalogFunction::Statistics, filters.exactNames());
}

namespace {

// Derby's procedure gives a number's buffer length as its size and its precision as its digits,
// and loses a decimal's scale.
bool specialColumnsMisdescribe(const cliDbc& dbc) { return dbc.serverIs(ServerType::Derby); }

bool holdsWildcard(const CatalogName& name) {
  return name && name->find_first_of("_%") != String::npos;
}

// The columns of the table's primary key, in their order, found by the exact names.
SQLRETURN keyColumnsOf(cliStmt& stmt, const OneTableQuery& names, cliDiagArea& diag,
                       Vector<Values>& key) {
  RowFilters filters(stmt);
  filters.exact(names.schema, "TABLE_SCHEM");
  filters.exact(names.table, "TABLE_NAME");
  const SQLRETURN asked =
      callProcedure(stmt, diag,
                    {.procedure = "SQLPRIMARYKEYS",
                     .function = CatalogFunction::PrimaryKeys,
                     .serverShape = true,
                     .exact = filters.exactNames()},
                    {{names.catalog, nameSize}, {names.schema, nameSize}, {names.table, nameSize}});
  if (!SQL_SUCCEEDED(asked) || !stmt.pResultDD) return asked;
  const SQLRETURN read = readCatalogRows(stmt, diag, key);
  constexpr size_t keySequence = 4;
  std::ranges::stable_sort(key, {}, [](const Values& row) {
    return row.size() > keySequence ? row[keySequence].number().value_or(0) : 0;
  });
  return worse(asked, read);
}

// Derby's procedure takes the schema as a pattern and answers for one of the tables that the
// names match. Where they hold a wildcard, a keyed table's identifier is its key, which lasts the
// session as Derby's own answer for a key does; the rows are `width` wide.
SQLRETURN identifiersOfAKey(cliStmt& stmt, const OneTableQuery& names, cliDiagArea& diag,
                            size_t width, Vector<Values>& identifiers) {
  Vector<Values> key;
  const SQLRETURN read = keyColumnsOf(stmt, names, diag, key);
  if (failed(read) || key.empty()) return read;
  constexpr size_t scope = 0, column = 1, pseudoColumn = 7, keyColumn = 3;
  identifiers.clear();
  for (const Values& part : key) {
    Values& row = identifiers.emplace_back(std::max(width, pseudoColumn + 1));
    row[scope] = CatalogValue::integer(SQL_SCOPE_SESSION);
    row[column] = part[keyColumn];
    row[pseudoColumn] = CatalogValue::integer(SQL_PC_NOT_PSEUDO);
  }
  return read;
}

// The type, size and digits of each row identifier's column as SQLColumns describes it, so that
// a column is described alike in every catalog result. Where a wildcard in the names lets the
// answer be another table's, only the columns of the table named stay.
SQLRETURN describedAsColumns(cliStmt& stmt, const OneTableQuery& names, SQLUSMALLINT kind,
                             cliDiagArea& diag, SQLRETURN rc) {
  if (!stmt.pResultDD) return rc;
  const Vector<RebuiltColumn> serverColumns = columnsOf(*stmt.pResultDD);
  Vector<Values> identifiers, described;
  SQLRETURN read = readCatalogRows(stmt, diag, identifiers);
  if (failed(read)) return read;
  const bool lookAlikes = holdsWildcard(names.schema) || holdsWildcard(names.table);
  if (lookAlikes && kind == SQL_BEST_ROWID) {
    read = worse(read, identifiersOfAKey(stmt, names, diag, serverColumns.size(), identifiers));
    if (failed(read)) return read;
  }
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
    if (same == described.end() || row.size() < identifierType + types) {
      if (lookAlikes) row.clear();
      continue;
    }
    std::copy_n(same->begin() + firstType, types, row.begin() + identifierType);
  }
  std::erase_if(identifiers, [](const Values& row) { return row.empty(); });
  openInOdbcShape(stmt, {CatalogFunction::SpecialColumns}, serverColumns, std::move(identifiers));
  nameForTheApplication(stmt, CatalogFunction::SpecialColumns);
  return worse(rc, read);
}

}  // namespace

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
    defaultSchema(stmt, names.schema);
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
    call.bind(String(catalogOptions(stmt, CatalogFunction::SpecialColumns)), listSize);
    call.callProcedure("SQLSPECIALCOLUMNS");
    rc = call.run(StmtType::Call);
  }
  if (SQL_SUCCEEDED(rc) && wantsOdbcShape(stmt) && specialColumnsMisdescribe(*stmt.pDbcInfo))
    return describedAsColumns(stmt, names, identifierType, diag, rc);
  return answered(stmt, diag, rc, CatalogFunction::SpecialColumns);
}

SQLRETURN primaryKeys(cliStmt& stmt, Names a, cliDiagArea& diag) {
  OneTableQuery names;
  if (const SQLRETURN rc = readOneTable(stmt, a, diag, names); failed(rc)) return rc;
  if (!hasCatalogProcedures(stmt))
    return selectPrimaryKeys(stmt, names.catalog, names.schema, names.table, diag);
  RowFilters filters(stmt);
  filters.exact(names.schema, "TABLE_SCHEM");
  filters.exact(names.table, "TABLE_NAME");
  return callProcedure(
      stmt, diag,
      {.procedure = "SQLPRIMARYKEYS",
       .function = CatalogFunction::PrimaryKeys,
       .exact = filters.exactNames()},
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
    if (isGiven(side[2])) defaultSchema(stmt, side[1]);
    if (side[1] && *side[1] == allSchemas) side[1].reset();
  }
  if (!isGiven(sides[0][2]) && !isGiven(sides[1][2])) return fail(diag, Msg::InvalidArgument);
  if (!dbc.can(Capability::CatalogProcs)) {
    return selectForeignKeys(stmt, {sides[0][0], sides[0][1], sides[0][2]},
                             {sides[1][0], sides[1][1], sides[1][2]}, diag);
  }
  const bool primaryTableNamed = isGiven(sides[0][2]);
  RowFilters filters(stmt);
  filters.exact(sides[0][1], "PKTABLE_SCHEM");
  filters.exact(sides[0][2], "PKTABLE_NAME");
  filters.exact(sides[1][1], "FKTABLE_SCHEM");
  filters.exact(sides[1][2], "FKTABLE_NAME");
  return callProcedure(stmt, diag,
                       {.procedure = "SQLFOREIGNKEYS",
                        .function = CatalogFunction::ForeignKeys,
                        .primaryTableNamed = primaryTableNamed,
                        .exact = filters.exactNames()},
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
  RowFilters filters(stmt);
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
  defaultSchema(stmt, names.schema);
  if (!names.table) return fail(diag, Msg::InvalidArgument);
  if (!procedure) {
    return selectColumnPrivileges(stmt, {names.catalog, names.schema, names.table, column}, diag);
  }
  RowFilters filters(stmt);
  filters.pattern(column, 4);
  filters.exact(names.schema, "TABLE_SCHEM");
  filters.exact(names.table, "TABLE_NAME");
  return callProcedure(stmt, diag,
                       {.procedure = "SQLCOLPRIVILEGES",
                        .function = CatalogFunction::ColumnPrivileges,
                        .filters = filters.list(),
                        .exact = filters.exactNames()},
                       {{names.catalog, nameSize},
                        {names.schema, nameSize},
                        {names.table, nameSize},
                        {column, patternSize}});
}

namespace {

// The module of an extended call travels inside the option string, where these would start
// another option; an extended call without a module still names none.
SQLRETURN moduleOption(std::optional<std::string_view> module, String& option, cliDiagArea& diag) {
  const std::string_view name = module.value_or("");
  if (name.find_first_of(";\"=") != std::string_view::npos) return fail(diag, Msg::InvalidArgument);
  // An ordinary name: its bytes are what the server receives.
  if (name.size() > longestCatalogName) return fail(diag, Msg::InvalidLength);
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
  RowFilters filters(stmt);
  filters.pattern(schema, 2);
  filters.pattern(procedure, 3);
  return callProcedure(stmt, diag,
                       {"SQLPROCEDURES", CatalogFunction::Procedures, {}, filters.list(), option},
                       {{catalog, nameSize}, {schema, patternSize}, {procedure, patternSize}});
}

}  // namespace

SQLRETURN procedures(cliStmt& stmt, Names a, cliDiagArea& diag) {
  return procedures(stmt, a, diag, false);
}

SQLRETURN extendedProcedures(cliStmt& stmt, Names a, cliDiagArea& diag) {
  return procedures(stmt, a, diag, true);
}

namespace {

// `app` shapes the SELECT's result: the driver's own description of a procedure reads ODBC's
// columns whatever the application is.
SQLRETURN procedureColumns(cliStmt& stmt, CatalogName (&names)[4], cliDiagArea& diag, AppType app,
                           std::string_view moduleOption, bool forApplication) {
  if (!hasCatalogProcedures(stmt))
    return selectProcedureColumns(stmt, {names[0], names[1], names[2], names[3]}, app, diag);
  RowFilters filters(stmt);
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

}  // namespace

SQLRETURN procedureColumns(cliStmt& stmt, Names a, cliDiagArea& diag) {
  return procedureColumns(stmt, a, diag, false);
}

SQLRETURN extendedProcedureColumns(cliStmt& stmt, Names a, cliDiagArea& diag) {
  return procedureColumns(stmt, a, diag, true);
}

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
