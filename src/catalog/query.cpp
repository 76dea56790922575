// The name arguments, the option string and the statement of the catalog functions.
#include "catalog/query.h"

#include <charconv>

#include "api/util.h"
#include "attr/statement.h"
#include "blocks/text.h"
#include "catalog/info_tables.h"
#include "config/keyword.h"
#include "descr/descr.h"
#include "diag/diag.h"
#include "exec/bind.h"
#include "exec/exec.h"
#include "request/request.h"
#include "request/statement.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

constexpr size_t longestOptionString = 4000;
constexpr size_t longestOptionName = 32;  // CLISchema and SysSchema longer than this stay home
constexpr std::string_view currentSqlId = "CURRENT SQLID";
constexpr std::string_view blanksAndTabs = " \t";

bool sameText(std::string_view a, std::string_view b) { return a.size() == b.size() && a == b; }

// Patch2 item 3: names as a host application types them, trimmed and in upper case.
String normalized(const cliDbc& dbc, String text, CodePage page) {
  if (!dbc.patchFlags.has(Patch2::NormalizeCatalogNames)) return text;
  return sqlnlstoup(trimRight(trimLeft(text, blanksAndTabs), blanksAndTabs), page);
}

// Under SQL_ATTR_METADATA_ID an argument is an identifier: a delimited one as it stands between
// its quotes, any other in upper case; as a pattern it matches that one name.
String identifier(std::string_view text, NameKind kind, CodePage page) {
  text = trimRight(trimLeft(text, blanksAndTabs), blanksAndTabs);
  String name;
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    const std::string_view inner = text.substr(1, text.size() - 2);
    for (size_t i = 0; i < inner.size(); ++i) {
      name += inner[i];
      if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"') ++i;
    }
  } else {
    name = sqlnlstoup(text, page);
  }
  return kind == NameKind::Pattern ? literalPattern(name, page) : name;
}

// The rules of the catalog argument: dropped where the application asks for the database it is
// connected to, or where it told the driver to ignore catalogs.
std::optional<Msg> applyCatalogRules(const cliDbc& dbc, CatalogName& name) {
  if (dbc.patchFlags.has(Patch2::IgnoreCatalog)) name.reset();
  if (name && sameText(*name, dbc.databaseName)) name.reset();
  if (name && !name->empty() && dbc.patchFlags.has(Patch2::RefuseCatalog)) return Msg::NotCapable;
  return std::nullopt;
}

bool isOn(const cliDbc& dbc, std::string_view keyword) {
  const auto value = keywordValue(dbc.keywordList, keyword);
  return value &&
         (CLI_utlStrTrim(*value) == "1" || equalsIgnoringCase(CLI_utlStrTrim(*value), "TRUE"));
}

bool isOff(const cliDbc& dbc, std::string_view keyword) {
  const auto value = keywordValue(dbc.keywordList, keyword);
  return value && CLI_utlStrTrim(*value) == "0";
}

std::string_view keywordText(const cliDbc& dbc, std::string_view keyword) {
  return CLI_utlStrTrim(keywordValue(dbc.keywordList, keyword).value_or(""));
}

// The list of schemas that limits the answers, with CURRENT SQLID standing for the current schema
// (or, without one, the user whom the server accepted). An item *ALL lifts the limit.
String schemaListOf(const cliDbc& dbc) {
  String list(schemaListText(dbc));
  if (list.empty()) return list;
  const size_t all = list.find("*ALL");
  if (all != String::npos && (all + 4 == list.size() || list[all + 4] == ',')) return {};
  const size_t at = list.find(currentSqlId);
  if (at == String::npos) return list;
  String quoted = concat("'", defaultSchemaOf(dbc), "'");
  const size_t comma = list.find(',', at + currentSqlId.size());
  const String rest = comma == String::npos ? String() : list.substr(comma);
  String replaced = list.substr(0, at) + quoted + rest;
  // The list that the server takes has room for 2,048 characters.
  constexpr size_t longestSchemaList = 2048;
  if (replaced.size() > longestSchemaList) {
    traceNote("SchemaList",
              "CURRENT SQLID not replaced with actual SQLID. The actual sqlid value is too long to "
              "insert into the Schemalist.");
    return list;
  }
  return replaced;
}

std::string_view dataTypeOption(const cliDbc& dbc, CatalogFunction function) {
  switch (dbc.pEnvInfo->sAppType) {
    case AppType::OleDb: return "DATATYPE='OLEDB';";
    case AppType::Jdbc:
      if (function != CatalogFunction::Tables && function != CatalogFunction::ForeignKeys)
        return "DATATYPE='JDBC';";
      return "DATATYPE='ODBC';";
    default: return "DATATYPE='ODBC';";
  }
}

// The type pairs that tell the server how to describe types that the application can't take.
struct TypeMapping {
  DescribeMap when;
  std::string_view from, to;
};

constexpr TypeMapping typeMappings[] = {
    {DescribeMap::BitDataAsChar, "BINARY", "CHAR"},
    {DescribeMap::BitDataAsChar, "VARBINARY", "VARCHAR"},
    {DescribeMap::BitDataAsChar, "LONGVARBINARY", "LONGVARCHAR"},
    {DescribeMap::BitDataAsChar, "BLOB", "CLOB"},
    {DescribeMap{}, "UDT", "LUWUDT"},
    {DescribeMap{}, "ROWID", "VARBINARY"},
    {DescribeMap::DateAsChar, "DATE", "CHAR"},
    {DescribeMap::DateAsWChar, "DATE", "WCHAR"},
    {DescribeMap::TimeAsChar, "TIME", "CHAR"},
    {DescribeMap::TimeAsWChar, "TIME", "WCHAR"},
    {DescribeMap::TimestampAsChar, "TIMESTAMP", "CHAR"},
    {DescribeMap::TimestampAsWChar, "TIMESTAMP", "WCHAR"},
    {DescribeMap::GraphicAsWChar, "GRAPHIC", "WCHAR"},
    {DescribeMap::GraphicAsWChar, "VARGRAPHIC", "WVARCHAR"},
    {DescribeMap::GraphicAsWChar, "LONGVARGRAPHIC", "WLONGVARCHAR"},
    {DescribeMap::XmlAsClob, "XML", "CLOB"},
    {DescribeMap::XmlAsBlob, "XML", "BLOB"},
    {DescribeMap::XmlAsDbclob, "XML", "DBCLOB"},
};

// Pairs whose target is itself mapped take that mapping's target: BLOB to CLOB and CLOB to
// LONGVARCHAR make BLOB to LONGVARCHAR.
String mappingList(const cliDbc& dbc) {
  Vector<std::pair<std::string_view, std::string_view>> pairs;
  const bool longData = isOn(dbc, "LONGDATACOMPAT");
  for (const TypeMapping& row : typeMappings) {
    if (row.when != DescribeMap{} && !dbc.describeMapWord.has(row.when)) continue;
    if (row.from == "XML" && std::ranges::count(pairs, "XML", &decltype(pairs)::value_type::first))
      continue;
    pairs.emplace_back(row.from, row.to);
    if (longData && row.from == "BLOB") pairs.emplace_back("CLOB", "LONGVARCHAR");
  }
  if (longData && !dbc.describeMapWord.has(DescribeMap::BitDataAsChar)) {
    pairs.emplace(pairs.begin(), "CLOB", "LONGVARCHAR");
    pairs.emplace(pairs.begin() + 1, "BLOB", "LONGVARBINARY");
    pairs.emplace(pairs.begin() + 2, "DBCLOB", "LONGVARGRAPHIC");
  }
  for (bool changed = true; changed;) {
    changed = false;
    for (auto& pair : pairs) {
      const auto next = std::ranges::find(pairs, pair.second, &decltype(pairs)::value_type::first);
      if (next != pairs.end() && next->second != pair.second && next->second != pair.first) {
        pair.second = next->second;
        changed = true;
      }
    }
  }
  String list;
  for (const auto& [from, to] : pairs) list += concat(list.empty() ? "" : ",", from, ":", to);
  return list + ";";
}

void appendTypeOptions(const cliDbc& dbc, String& options) {
  constexpr std::string_view newTypes = "SUPPORTEDNEWTYPES=XML,DECFLOAT,VARBINARY";
  const std::string_view extra = keywordText(dbc, "SUPPORTEDNEWTYPES");
  const String supported = concat(newTypes, extra.empty() ? "" : ",", extra, ";");
  // A connection string can't hold the semicolon that ends the item.
  if (const std::string_view given = keywordText(dbc, "TYPEMAPPINGS"); !given.empty()) {
    options += concat("TYPEMAPPINGS=", given, given.ends_with(';') ? "" : ";", supported);
    return;
  }
  if (dbc.can(Capability::TypeMappings)) {
    options += concat("TYPEMAPPINGS=", mappingList(dbc), supported);
    return;
  }
  const Flags<DescribeMap> word = dbc.describeMapWord;
  if (word.has(DescribeMap::BitDataAsChar)) options += "BITDATA=0;";
  if (word.has(DescribeMap::GraphicAsWChar)) options += "UNICODE=1;";
  if (isOn(dbc, "LONGDATACOMPAT")) options += "LONGDATACOMPAT=1;";
  const auto mapped = [&](DescribeMap asChar, DescribeMap asWide, std::string_view key) {
    if (word.has(asChar)) options += concat(key, "=1;");
    if (word.has(asWide)) options += concat(key, "=2;");
  };
  mapped(DescribeMap::TimeAsChar, DescribeMap::TimeAsWChar, "MAPTIME");
  mapped(DescribeMap::DateAsChar, DescribeMap::DateAsWChar, "MAPDATE");
  mapped(DescribeMap::TimestampAsChar, DescribeMap::TimestampAsWChar, "MAPTIMESTAMP");
  options += "LUWUDT=1;ZN8LUW=1;";
}

// An OLE DB application's statistics are its indexes unless it asked for the tables' own rows.
void appendStatisticsMode(const cliStmt& stmt, String& options) {
  constexpr int16_t notSet = 0, indexes = 1, tableStatistics = 2;
  const int16_t mode = stmt.stmtOptions.sOledbStatsMode;
  if (mode == notSet || mode == indexes) options += "SQLINDEX=1;";
  if (mode == tableStatistics) options += "SQLINDEX=0;";
}

bool cursorHolds(const cliStmt& stmt) {
  const cliStmtOptions& options = stmt.stmtOptions;
  const Flags<CursorAttr> word = stmt.isCursorOpen()
                                     ? options.flOpenCursorAttrs
                                     : cursorKindOf(options).word | options.stmtDefaultWord;
  return word.has(CursorAttr::WithHold);
}

// The items of the catalog procedures' option strings. Each function sends its own, in its own
// order.
enum class OptionItem : uint8_t {
  DataType,
  ReportPublic,
  Dynamic,
  CursorHold,
  Underscore,
  SchemaList,
  TableType,
  CliSchema,
  GrantLists,
  OdbcVersion,
  FloatRadix,
  Graphic,
  GraphicAsChar,
  OleDbColumns,
  ReportUdts,
  StatisticsMode,
  DbName,
  SysSchema,
  ReturnAlias,
  RetCat,
  Generic,
  ReturnSynonym,
  ExtendedTableInfo,
  ConvertToLong,
  OleDbNumeric,
  TypeMappings,
};

using enum OptionItem;

constexpr OptionItem tablesOptions[] = {DataType,   Dynamic,       CursorHold,       Underscore,
                                        SchemaList, TableType,     CliSchema,        OdbcVersion,
                                        DbName,     SysSchema,     ReturnAlias,      RetCat,
                                        Generic,    ReturnSynonym, ExtendedTableInfo};
constexpr OptionItem columnsOptions[] = {
    DataType,  Underscore,   DbName,       CursorHold,  Dynamic,       SchemaList,
    CliSchema, FloatRadix,   OdbcVersion,  Graphic,     GraphicAsChar, OleDbColumns,
    RetCat,    ReportUdts,   SysSchema,    ReturnAlias, ConvertToLong, OleDbNumeric,
    Generic,   TypeMappings, ReturnSynonym};
constexpr OptionItem statisticsOptions[] = {DataType,  Dynamic,     CursorHold, CliSchema,
                                            RetCat,    OdbcVersion, DbName,     StatisticsMode,
                                            SysSchema, ReturnAlias, Generic,    ReturnSynonym};
constexpr OptionItem specialColumnsOptions[] = {
    DataType,   Dynamic,       DbName,        CursorHold,   CliSchema,    OdbcVersion,
    FloatRadix, Graphic,       GraphicAsChar, ReportUdts,   SysSchema,    ReturnAlias,
    RetCat,     ConvertToLong, Generic,       TypeMappings, ReturnSynonym};
constexpr OptionItem keysOptions[] = {DataType,  Dynamic,     DbName, CursorHold, CliSchema,
                                      SysSchema, ReturnAlias, RetCat, Generic,    ReturnSynonym};
// The privileges name SYSSCHEMA and RETURNALIAS twice.
constexpr OptionItem tablePrivilegesOptions[] = {
    DataType,    ReportPublic, Underscore, DbName,       SchemaList,  Dynamic,
    CliSchema,   CursorHold,   GrantLists, SysSchema,    ReturnAlias, SysSchema,
    ReturnAlias, RetCat,       Generic,    ReturnSynonym};
constexpr OptionItem columnPrivilegesOptions[] = {
    DataType,    ReportPublic, DbName,     Underscore,   SchemaList,  Dynamic,
    CliSchema,   CursorHold,   GrantLists, SysSchema,    ReturnAlias, SysSchema,
    ReturnAlias, RetCat,       Generic,    ReturnSynonym};
constexpr OptionItem proceduresOptions[] = {DataType,  DbName,    Underscore,  CursorHold, Dynamic,
                                            CliSchema, SysSchema, ReturnAlias, RetCat,     Generic};
constexpr OptionItem procedureColumnsOptions[] = {
    DataType,    DbName,     Underscore,    CursorHold,    Dynamic,     CliSchema,
    OdbcVersion, FloatRadix, Graphic,       GraphicAsChar, ReportUdts,  SysSchema,
    ReturnAlias, RetCat,     ConvertToLong, Generic,       TypeMappings};

std::span<const OptionItem> optionItemsOf(CatalogFunction function) {
  switch (function) {
    case CatalogFunction::Tables: return tablesOptions;
    case CatalogFunction::Columns: return columnsOptions;
    case CatalogFunction::Statistics: return statisticsOptions;
    case CatalogFunction::SpecialColumns: return specialColumnsOptions;
    case CatalogFunction::PrimaryKeys:
    case CatalogFunction::ForeignKeys: return keysOptions;
    case CatalogFunction::TablePrivileges: return tablePrivilegesOptions;
    case CatalogFunction::ColumnPrivileges: return columnPrivilegesOptions;
    case CatalogFunction::Procedures: return proceduresOptions;
    case CatalogFunction::ProcedureColumns: return procedureColumnsOptions;
  }
  return {};
}

// The items that describe how types are described.
void appendDescribeItem(const cliStmt& stmt, CatalogFunction function, OptionItem item,
                        String& options) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  const bool oleDb = dbc.pEnvInfo->sAppType == AppType::OleDb;
  switch (item) {
    case FloatRadix:
      if (dbc.floatPrecRadix != 2) options += "FLTPRECRADIX=10;";
      break;
    case Graphic: {
      const int graphic = (dbc.graphicEnabled ? 1 : 0) + (dbc.fGraphicLengthInBytes ? 2 : 0);
      options += concat("GRAPHIC=", std::to_string(graphic), ";");
      break;
    }
    case GraphicAsChar: {
      // SQLColumns follows the patch itself, the others the describe setting that it also sets.
      const bool asChar = function == CatalogFunction::Columns
                              ? dbc.patchFlags.has(Patch2::GraphicAsChar)
                              : dbc.describeMapWord.has(DescribeMap::GraphicAsChar);
      if (asChar) options += "PATCH2=7;";
      break;
    }
    case OleDbColumns:
      if (oleDb && dbc.options.fSqlColumnsSortByOrdinalOledb) options += "SORT=1;";
      if (oleDb && dbc.options.fReportIsLongForLongTypesOledb) options += "LONGTYPES=1;";
      break;
    case ReportUdts:
      if (!stmt.stmtOptions.fReturnUserDefinedTypes) options += "REPORTUDTS=0;";
      break;
    case ConvertToLong:
      if (isOff(dbc, "CONVERTTOLONG")) options += "CONVERTTOLONG=0;";
      break;
    case OleDbNumeric:
      if (oleDb && dbc.serverIs(ServerType::HostV8OrLater)) options += "OLEDBNUMERIC=1;";
      break;
    case TypeMappings: appendTypeOptions(dbc, options); break;
    default: break;
  }
}

// The items that carry the connection's names and lists.
void appendNamedItem(const cliDbc& dbc, OptionItem item, String& options,
                     bool schemaListWanted = true) {
  switch (item) {
    case SchemaList:
      if (!schemaListWanted) break;
      if (const String list = schemaListOf(dbc); !list.empty())
        options += concat("SCHEMALIST=\"", list, "\";");
      break;
    case TableType:
      if (const std::string_view types = keywordText(dbc, "TABLETYPE"); !types.empty())
        options += concat("TABLETYPE=\"", types, "\";");
      break;
    case CliSchema: {
      const String& cliSchema = dbc.options.pszCliSchema;
      if (!cliSchema.empty() && cliSchema.size() <= longestOptionName)
        options += concat("CLISCHEMA=\"", cliSchema, "\";");
      break;
    }
    case GrantLists:
      for (const std::string_view list : {"GRANTORLIST", "GRANTEELIST"}) {
        if (const std::string_view value = keywordText(dbc, list); !value.empty())
          options += concat(list, "=\"", value, "\";");
      }
      break;
    case DbName:
      if (const std::string_view name = CLI_utlStrTrim(dbc.szDbName); !name.empty())
        options += concat("DBNAME=", name, ";");
      break;
    case SysSchema:
      if (const std::string_view schema = keywordText(dbc, "SYSSCHEMA");
          !schema.empty() && schema.size() <= longestOptionName) {
        options += concat("SYSSCHEMA=", schema, ";");
      }
      break;
    case Generic:
      if (const std::string_view generic = keywordText(dbc, "GENERICSCHEMAKEYWORDS");
          !generic.empty()) {
        options += concat(generic, ";");
      }
      break;
    default: break;
  }
}

// Patch2 68 leaves the schema list out; SQLColumns keeps it while the schema argument names no
// schema of its own (none, or only the one-character wildcard).
bool schemaListWanted(const cliDbc& dbc, CatalogFunction function, const CatalogName& schema) {
  if (!dbc.patchFlags.has(Patch2::NoSchemaListOption)) return true;
  if (function != CatalogFunction::Columns) return false;
  const bool blankIsWildcard = dbc.flPatch1.has(Patch1::BlankIsWildcardSchema);
  return !schema || *schema == "%" || (blankIsWildcard && *schema == " ");
}

void appendOption(const cliStmt& stmt, CatalogFunction function, OptionItem item,
                  const CatalogName& schema, String& options) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  const cliEnv& env = *dbc.pEnvInfo;
  switch (item) {
    case DataType: options += dataTypeOption(dbc, function); break;
    case ReportPublic:
      options += keywordText(dbc, "REPORTPUBLICPRIVILEGES") == "1" ? "REPORTPUBLICPRIVILEGES=1;"
                                                                   : "REPORTPUBLICPRIVILEGES=0;";
      break;
    case Dynamic:
      if (isOn(dbc, "DYNAMIC")) options += "DYNAMIC=1;";
      break;
    case CursorHold:
      if (!cursorHolds(stmt)) options += "CURSORHOLD=0;";
      break;
    case Underscore:
      if (!dbc.fUnderscore) options += "UNDERSCORE=0;";
      break;
    case OdbcVersion:
      if (env.sAppType == AppType::Cli && !env.fOdbc3) options += "ODBCVER=2;";
      break;
    case StatisticsMode:
      if (env.sAppType == AppType::OleDb) appendStatisticsMode(stmt, options);
      break;
    case ReturnAlias:
      if (!dbc.options.fReturnAliases) options += "RETURNALIAS=0;";
      break;
    case RetCat:
      if (dbc.options.fRetCatalogAsCurrServer && env.sAppType != AppType::Jdbc)
        options += "RETCAT=1;";
      break;
    case ReturnSynonym:
      if (isOff(dbc, "RETURNSYNONYMSCHEMA")) options += "RETURNSYNONYMSCHEMA=0;";
      break;
    case ExtendedTableInfo:
      if (dbc.serverIs({ServerType::HostV10, ServerType::HostV11, ServerType::HostV12}))
        options += isOn(dbc, "EXTENDEDTABLEINFO") ? "EXTENDEDTABLEINFO=1;" : "EXTENDEDTABLEINFO=0;";
      break;
    case SchemaList:
      appendNamedItem(dbc, item, options, schemaListWanted(dbc, function, schema));
      break;
    case TableType:
    case CliSchema:
    case GrantLists:
    case DbName:
    case SysSchema:
    case Generic: appendNamedItem(dbc, item, options); break;
    default: appendDescribeItem(stmt, function, item, options); break;
  }
}

}  // namespace

bool namesCatalogs(const cliDbc& dbc) {
  return stringInfo(SQL_CATALOG_NAME, dbc.cliServerType) == "Y";
}

String defaultSchemaOf(const cliDbc& dbc) {
  const std::string_view schema = !dbc.options.pszCurrentSchema.empty()
                                      ? dbc.options.pszCurrentSchema
                                  : !dbc.currentSchema.empty() ? dbc.currentSchema
                                                               : dbc.currentAuthId;
  return sqlnlstoup(schema, dbc.cpLocalChar);
}

NameCharacters::NameCharacters(std::string_view text, CodePage page) : text_(text) {
  if (std::ranges::any_of(text, [](char c) { return uint8_t(c) >= 0x80; })) map_.emplace(page);
}

String literalPattern(std::string_view name, CodePage page) {
  const NameCharacters characters(name, page);
  String literal;
  for (size_t i = 0, width = 0; i < name.size(); i += width) {
    width = characters.widthAt(i);
    if (characters.is(i, '%') || characters.is(i, '_') || characters.is(i, '\\')) literal += '\\';
    literal += name.substr(i, width);
  }
  return literal;
}

size_t charactersOf(std::string_view name, CodePage page, NameKind kind) {
  const NameCharacters characters(name, page);
  size_t length = 0;
  for (size_t i = 0; i < name.size(); i += characters.widthAt(i), ++length) {
    // The escape and what it escapes count as what it escapes.
    if (kind == NameKind::Pattern && characters.is(i, '\\') && i + 1 < name.size()) ++i;
  }
  return length;
}

namespace {

// Whether the application's page holds the name as given and as the server is to receive it,
// upper-cased where it is an identifier. A name that can't be read is refused by its reading.
bool pageHoldsName(const cliStmt& stmt, const AppText& argument) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  if (argument.isNull() || argument.hasBadLength()) return true;
  const auto read = convertTextExactly(
      asText(argument.bytes()), argument.isWide() ? dbc.cpUnicode : dbc.cpLocalChar, wideTextPage);
  if (!read) return true;
  const auto held = [&](std::string_view name) {
    return convertTextExactly(name, wideTextPage, dbc.cpLocalChar).has_value();
  };
  return held(*read) && (!stmt.stmtOptions.fMetadataId || held(sqlnlstoup(*read, wideTextPage)));
}

}  // namespace

CatalogCallPage::CatalogCallPage(cliStmt& stmt, std::span<const AppText> names) : stmt_(stmt) {
  const auto wide = [](const AppText& name) { return name.isWide(); };
  const auto held = [&](const AppText& name) { return pageHoldsName(stmt, name); };
  const bool eightBit = stmt.pDbcInfo->cpLocalChar == wideTextPage ||
                        (std::ranges::none_of(names, wide) && std::ranges::all_of(names, held));
  stmt.cpCatalogNames = eightBit ? 0 : wideTextPage;
}

CatalogCallPage::~CatalogCallPage() { stmt_.cpCatalogNames = 0; }

CodePage catalogNamesPage(const cliStmt& stmt) {
  return stmt.cpCatalogNames != 0 ? stmt.cpCatalogNames : stmt.pDbcInfo->cpLocalChar;
}

SQLRETURN readCatalogName(cliStmt& stmt, const AppText& argument, NameKind kind, CatalogName& name,
                          cliDiagArea& diag) {
  name.reset();
  cliDbc& dbc = *stmt.pDbcInfo;
  if (argument.isNull()) return SQL_SUCCESS;
  if (argument.hasBadLength()) return fail(diag, Msg::InvalidLength);
  const CodePage page = catalogNamesPage(stmt);
  String text;
  if (const SQLRETURN rc = postText(diag, argument.read(AppCodePages(dbc), page, text));
      failed(rc)) {
    return rc;
  }
  // An OLE DB application passes an empty name for none.
  if (text.empty() && dbc.pEnvInfo->sAppType == AppType::OleDb) return SQL_SUCCESS;
  name = stmt.stmtOptions.fMetadataId && kind != NameKind::List
             ? identifier(text, kind, page)
             : normalized(dbc, std::move(text), page);
  if (kind == NameKind::Catalog) {
    if (const auto refusal = applyCatalogRules(dbc, name)) return fail(diag, *refusal);
    // The server's procedure is sent the catalog, and finds no catalog to restrict.
    if (name && !name->empty() && !namesCatalogs(dbc))
      traceNote("The server has no catalogs; the catalog argument is ignored", *name);
  }
  // The limit is the server's, in characters, whatever their bytes in the application's page.
  const size_t length = name ? charactersOf(*name, page, kind) : 0;
  if (kind != NameKind::List && length > longestCatalogName) return fail(diag, Msg::InvalidLength);
  if (kind == NameKind::List && name && name->size() > longestOptionString)
    return fail(diag, Msg::InvalidLength);
  return SQL_SUCCESS;
}

namespace {

cliCatalogOptionInputs optionInputsOf(const cliStmt& stmt, CatalogFunction function,
                                      const CatalogName& schema) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  const cliEnv& env = *dbc.pEnvInfo;
  const cliConnectOptions& options = dbc.options;
  return {.access = dbc.pConHandle ? dbc.pConHandle->server.access : 0,
          .appType = env.sAppType,
          .odbc3 = env.fOdbc3,
          .page = dbc.cpLocalChar,
          .server = dbc.cliServerType,
          .typeMappings = dbc.can(Capability::TypeMappings),
          .patch1 = dbc.flPatch1,
          .patch2 = dbc.patchFlags,
          .describeMap = dbc.describeMapWord,
          .floatPrecRadix = dbc.floatPrecRadix,
          .graphic = dbc.graphicEnabled,
          .graphicLengthInBytes = dbc.fGraphicLengthInBytes,
          .underscore = dbc.fUnderscore,
          .returnAliases = options.fReturnAliases,
          .catalogAsServer = options.fRetCatalogAsCurrServer,
          .columnsByOrdinal = options.fSqlColumnsSortByOrdinalOledb,
          .longForLongTypes = options.fReportIsLongForLongTypesOledb,
          .currentSchemaAttribute = options.pszCurrentSchema,
          .currentSchema = dbc.currentSchema,
          .authId = dbc.currentAuthId,
          .cliSchema = options.pszCliSchema,
          .schemaListInForce = dbc.schemaListInForce,
          .cursorHolds = cursorHolds(stmt),
          .userDefinedTypes = stmt.stmtOptions.fReturnUserDefinedTypes,
          .schemaListWanted = schemaListWanted(dbc, function, schema),
          .statisticsMode = stmt.stmtOptions.sOledbStatsMode};
}

void keepInputs(cliKeptCatalogOptions& kept, const cliCatalogOptionInputs& inputs) {
  kept.inputs = inputs;
  size_t copy = 0;
  kept.inputs.eachText([&](std::string_view& text) {
    String& held = kept.copies.at(copy++);
    held.assign(text);
    text = held;
  });
}

}  // namespace

std::string_view catalogOptions(const cliStmt& stmt, CatalogFunction function,
                                const CatalogName& schema) {
  Owned<cliKeptCatalogOptionsSet>& all = stmt.pDbcInfo->keptCatalogOptions;
  if (!all) all = make<cliKeptCatalogOptionsSet>();
  cliKeptCatalogOptions& kept = all->at(size_t(function));
  const cliCatalogOptionInputs inputs = optionInputsOf(stmt, function, schema);
  // A trace shows the notes that the making of a string leaves, so a traced call makes it.
  if (kept.made && kept.inputs == inputs && !isTracing()) return kept.options;
  kept.made = false;
  kept.options.clear();
  for (const OptionItem item : optionItemsOf(function))
    appendOption(stmt, function, item, schema, kept.options);
  keepInputs(kept, inputs);
  kept.made = true;
  return kept.options;
}

cliCatalogParameters& catalogParametersOf(cliStmt& stmt) {
  if (!stmt.pCatalogParameters) {
    stmt.pCatalogParameters = make<cliCatalogParameters>();
    CLI_descrAllocDescriptor(stmt.pCatalogParameters->apd, DescKind::APD, stmt);
    CLI_descrAllocDescriptor(stmt.pCatalogParameters->ipd, DescKind::IPD, stmt);
    CLI_descrAllocDescriptor(stmt.pCatalogParameters->ard, DescKind::ARD, stmt);
  }
  return *stmt.pCatalogParameters;
}

CatalogStatement::CatalogStatement(cliStmt& stmt, cliDiagArea& diag)
    : stmt_(stmt),
      diag_(diag),
      parameters_(catalogParametersOf(stmt)),
      savedApd_(stmt.pAPD),
      savedIpd_(stmt.pIPDExternal) {
  stmt.pAPD = &parameters_.apd;
  stmt.pIPDExternal = &parameters_.ipd;
  stmt.invalidateInputDD();
}

CatalogStatement::~CatalogStatement() {
  stmt_.pAPD = savedApd_;
  stmt_.pIPDExternal = savedIpd_;
  stmt_.invalidateInputDD();
}

void CatalogStatement::callProcedure(std::string_view procedure) {
  const bool qualified = stmt_.pDbcInfo->can(Capability::SysjvqQualifier);
  text_ = concat("CALL ", qualified ? "SYSJVQ." : "", procedure, "(");
  for (size_t i = 0; i < bound_; ++i) text_ += i == 0 ? "?" : ",?";
  text_ += ")";
}

void CatalogStatement::bind(const CatalogName& value, SQLULEN columnSize) {
  cliCatalogValue& slot = parameters_.values.at(bound_);
  // Names that the application's page lacks go as UTF-16, which reaches the server whole.
  const bool wide = stmt_.cpCatalogNames != 0;
  if (value && wide)
    slot.text = convertText(*value, stmt_.cpCatalogNames, stmt_.pDbcInfo->cpUnicode).value_or("");
  else if (value)
    slot.text.assign(*value);
  else
    slot.text.clear();
  slot.indicator = value ? SQLLEN(slot.text.size()) : SQL_NULL_DATA;
  // The value's room, not its length, so that a shorter or longer value that fits keeps the
  // binding. The room is counted in characters, as the server counts a name; a name beyond ASCII
  // takes the room of as many of the widest characters that it is sent in.
  constexpr size_t widestUtf16Character = 2;  // a pair of surrogates
  const bool beyondAscii =
      value && std::ranges::any_of(*value, [](char c) { return uint8_t(c) >= 0x80; });
  const size_t widest = !beyondAscii ? 1
                        : wide       ? widestUtf16Character
                                     : widestCharacter(catalogNamesPage(stmt_));
  wanted_.at(bound_++) = {SQL_PARAM_INPUT,
                          wide ? SQLSMALLINT(SQL_C_WCHAR) : SQLSMALLINT(SQL_C_CHAR),
                          wide ? SQLSMALLINT(SQL_WVARCHAR) : SQLSMALLINT(SQL_VARCHAR),
                          columnSize * widest,
                          0,
                          slot.text.data(),
                          SQLLEN(slot.text.capacity()),
                          &slot.indicator};
}

void CatalogStatement::bind(int16_t value) {
  cliCatalogValue& slot = parameters_.values.at(bound_);
  slot.number = value;
  wanted_.at(bound_++) = {SQL_PARAM_INPUT, SQL_C_SHORT, SQL_SMALLINT, 2, 0,
                          &slot.number,    2,           nullptr};
}

SQLRETURN CatalogStatement::bindParameters() {
  cliCatalogParameters& kept = parameters_;
  if (kept.boundCount != bound_) {
    CLI_descrUnbindRecords(kept.apd);
    CLI_descrFreeRecords(kept.ipd);
    kept.boundCount = 0;
    kept.keptInputDD.reset();
  }
  for (size_t i = 0; i < bound_; ++i) {
    const InternalParameter& wanted = wanted_[i];
    const cliCatalogBinding binding{wanted.cType, wanted.sqlType, wanted.size, wanted.value,
                                    wanted.capacity};
    if (i < kept.boundCount && kept.bindings[i] == binding) continue;
    kept.keptInputDD.reset();
    if (const SQLRETURN rc = CLI_execBindParameter(stmt_, SQLUSMALLINT(i + 1), wanted, diag_);
        failed(rc)) {
      CLI_descrUnbindRecords(kept.apd);
      CLI_descrFreeRecords(kept.ipd);
      kept.boundCount = 0;
      return rc;
    }
    kept.bindings[i] = binding;
  }
  kept.boundCount = bound_;
  return SQL_SUCCESS;
}

SQLRETURN CatalogStatement::runQuery(std::string_view sql, const char* traceName) {
  text_ = sql;
  traceBlock(traceName, [&](TraceArgs& t) { t.text("pszSqlStmt", std::string_view(text_)); });
  return run(StmtType::Select);
}

bool CatalogStatement::holdsKeptCall() const {
  const cliCatalogParameters& kept = parameters_;
  const cliDbc& dbc = *stmt_.pDbcInfo;
  // A prepared statement that a commit or a rollback may take, and settings owed to the server,
  // which go ahead of a prepare, leave nothing to keep.
  return !kept.keptCall.empty() && kept.keptCall == text_ && stmt_.pszSqlStmt == text_ &&
         stmt_.Section > 0 && stmt_.sectionId == kept.keptSection && dbc.pConHandle &&
         dbc.pConHandle->server.access == kept.keptAccess &&
         dbc.can(Capability::PreparedSurvivesCommit) &&
         dbc.can(Capability::PreparedSurvivesRollback) && !dbc.fSettingsPending &&
         !dbc.fReapplyPending && !takesStaticPath(stmt_);
}

void CatalogStatement::keepCall(SQLRETURN executed) {
  cliCatalogParameters& kept = parameters_;
  const bool prepared = stmt_.flState.has(cliStmtState::Prepared) &&
                        !stmt_.flState.has(cliStmtState::DefPrep) && stmt_.Section > 0;
  if (!SQL_SUCCEEDED(executed) || !prepared || !stmt_.pDbcInfo->pConHandle) {
    kept.keptCall.clear();
    return;
  }
  kept.keptCall = text_;
  kept.keptSection = stmt_.sectionId;
  kept.keptAccess = stmt_.pDbcInfo->pConHandle->server.access;
}

cliCatalogInputKey CatalogStatement::inputKey() const {
  const cliDbc& dbc = *stmt_.pDbcInfo;
  return {.access = dbc.pConHandle ? dbc.pConHandle->server.access : 0,
          .tablesMade = dbc.tablesMade,
          .described = stmt_.pDescribedInputDD,
          .paramOffset = stmt_.iParamOffset,
          .procedureParameters = stmt_.iNumProcParams,
          .autoIpd = stmt_.stmtOptions.fEnableAutoIpd,
          .callAsExecute = stmt_.fCallAsExecute,
          .returnMarker = stmt_.fReturnMarker,
          .returnValueAsParameter = stmt_.stmtOptions.fCallRetValAsParm,
          .locatorBound = stmt_.flDescState.has(DescState::LocatorBound)};
}

SQLRETURN CatalogStatement::executeCall(bool keptCall) {
  cliCatalogParameters& kept = parameters_;
  const cliCatalogInputKey key = inputKey();
  if (keptCall && kept.keptInputDD && kept.keptInputKey == key) {
    stmt_.pInputDD = kept.keptInputDD;
    stmt_.flDescState.set(DescState::BuiltFromBindings);
  }
  const SQLRETURN executed = CLI_execExecute(stmt_, diag_);
  const bool built = stmt_.flDescState.has(DescState::BuiltFromBindings) &&
                     !stmt_.flDescState.has(DescState::BuiltFromDescription);
  if (SQL_SUCCEEDED(executed) && built && stmt_.pInputDD) {
    kept.keptInputDD = stmt_.pInputDD;
    kept.keptInputKey = key;
  } else {
    kept.keptInputDD.reset();
  }
  return executed;
}

SQLRETURN CatalogStatement::runCall() {
  const bool kept = holdsKeptCall();
  const SQLRETURN prepared = kept ? CLI_execTakeOwnCallAgain(stmt_, text_, diag_)
                                  : CLI_execPrepareOwnCall(stmt_, text_, diag_);
  if (prepared == SQL_ERROR) return prepared;
  SQLRETURN executed = executeCall(kept);
  if (kept && executed == SQL_ERROR) {
    // Whatever took the kept statement from the server, the call is prepared and run afresh.
    parameters_.keptCall.clear();
    CLI_errClearDiags(diag_);
    return runCall();
  }
  keepCall(executed);
  return executed == SQL_SUCCESS ? prepared : executed;
}

SQLRETURN CatalogStatement::run(StmtType kind) {
  if (const SQLRETURN rc = bindParameters(); failed(rc)) return rc;
  // The driver's own CALL is taken as it stands; its SELECTs are completed as an application's
  // are, with the clauses that the statement's attributes ask for.
  stmt_.sStmtType = kind;
  stmt_.sStmtSubType = kind;
  stmt_.iNumParams = int32_t(bound_);
  stmt_.iParamsExpected = stmt_.iNumParams;
  SQLRETURN rc = SQL_SUCCESS;
  if (kind == StmtType::Call) {
    rc = runCall();
  } else {
    parameters_.keptCall.clear();
    const SQLRETURN prepared = CLI_execPrepare(stmt_, text_, diag_);
    if (prepared == SQL_ERROR) return prepared;
    const SQLRETURN executed = CLI_execExecute(stmt_, diag_);
    rc = executed == SQL_SUCCESS ? prepared : executed;
  }
  // A statement run once is not left prepared: SQLExecute has nothing to repeat.
  if (rc != SQL_STILL_EXECUTING)
    stmt_.flState.clear({cliStmtState::ExecDirect, cliStmtState::Prepared});
  return rc;
}

}  // namespace zn8
