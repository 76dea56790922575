// The parameters of a CALL that runs by name, described from the server's catalog: no prepare
// tells of them. Unqualified names are resolved through the current function path.
#include <algorithm>
#include <array>
#include <cstring>

#include "api/util.h"
#include "blocks/handles.h"
#include "catalog/catalog.h"
#include "catalog/proc_describe.h"
#include "convert/convert.h"
#include "descr/types.h"
#include "diag/diag.h"
#include "exec/bind.h"
#include "exec/call.h"
#include "exec/exec.h"
#include "exec/procedure_cache.h"
#include "fetch/fetch.h"
#include "platform/log/log.h"
#include "request/request.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

constexpr uint16_t currentPathSection = 14;
constexpr size_t longestPath = 2048;
constexpr SQLUSMALLINT procedureColumnsColumns = 18;

// The bytes of the types whose values have one size.
uint32_t fixedLengthOf(SqlddType type) {
  switch (baseType(type)) {
    case SQLDD_INT1_BE:
    case SQLDD_INT1_LE:
    case SQLDD_BOOLEAN: return 1;
    case SQLDD_INT2_BE:
    case SQLDD_INT2_LE: return 2;
    case SQLDD_INT4_BE:
    case SQLDD_INT4_LE:
    case SQLDD_FLT4_IEEE_BE:
    case SQLDD_FLT4_IEEE_LE: return 4;
    case SQLDD_INT8_BE:
    case SQLDD_INT8_LE:
    case SQLDD_FLT8_IEEE_BE:
    case SQLDD_FLT8_IEEE_LE: return 8;
    case SQLDD_DATE: return 10;
    case SQLDD_TIME: return 8;
    case SQLDD_TIMESTAMP: return 26;
    default: return 0;
  }
}

bool isBinary(SQLSMALLINT sqlType) {
  return sqlType == SQL_BINARY || sqlType == SQL_VARBINARY || sqlType == SQL_LONGVARBINARY;
}

ParameterMode modeOf(SQLSMALLINT columnType) {
  if (columnType == SQL_PARAM_INPUT) return ParameterMode::Input;
  if (columnType == SQL_PARAM_INPUT_OUTPUT) return ParameterMode::InputOutput;
  return ParameterMode::Output;
}

// The name of an entry of a function path, without its quotes, for comparing.
std::string_view pathEntry(std::string_view entry) {
  entry = CLI_utlStrTrim(entry);
  if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"') {
    entry = entry.substr(1, entry.size() - 2);
  }
  return entry;
}

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

// One parameter's wire type, length and code page, from its row of the procedure's columns.
void describeParameter(const ProcColumnRow& row, const ProcDescribeRules& rules, DDEntry& entry) {
  entry.type = sqlddTypeOf(row.dataType, rules.binaryStrings);
  if (entry.type != SQLDD_NONE && row.nullable != SQL_NULLABLE) entry.type = baseType(entry.type);
  const int64_t length = row.columnSize.value_or(row.bufferLength);
  if (const uint32_t fixed = fixedLengthOf(entry.type); fixed != 0) {
    entry.length = fixed;
  } else if (baseType(entry.type) == SQLDD_DECFLOAT) {
    entry.length = decfloatBytes(length);
  } else if (baseType(entry.type) == SQLDD_DECIMAL) {
    entry.length = decimalLength(uint8_t(length), uint8_t(row.decimalDigits));
  } else {
    entry.length = uint32_t(std::max<int64_t>(length, 0));
  }
  entry.ccsid = isBinary(row.dataType) ? 0 : rules.serverCodePage;
}

}  // namespace

std::optional<size_t> CLI_stpPathRank(std::string_view path, std::string_view schema) {
  size_t rank = 0;
  while (!path.empty()) {
    const size_t comma = std::min(path.find(','), path.size());
    if (sameName(pathEntry(path.substr(0, comma)), schema)) return rank;
    path.remove_prefix(std::min(comma + 1, path.size()));
    ++rank;
  }
  return std::nullopt;
}

std::optional<dataDescriptor> CLI_stpDescribeFromRows(std::span<const ProcColumnRow> rows,
                                                      const ProcDescribeRules& rules) {
  const size_t n = rules.parameters;
  if (n == 0) return std::nullopt;
  struct Group {
    dataDescriptor description;
    size_t rows = 0;
    std::optional<size_t> rank;  // in the path; none: outside it, which every schema in it beats
  };
  std::optional<Group> best;
  Group current;
  std::string_view schema;
  const auto start = [&](std::string_view of) {
    current = Group{};
    current.description.reset(n);
    current.description.codePages = rules.codePages;
    current.description.extended.resize(n);
    current.rank = rules.path ? CLI_stpPathRank(*rules.path, of) : std::nullopt;
    schema = of;
  };
  const auto close = [&] {
    if (current.rows != n) return;
    const bool better = !best || (current.rank && (!best->rank || *current.rank < *best->rank));
    if (better) best = std::move(current);
  };

  start(rows.empty() ? std::string_view() : std::string_view(rows.front().schema));
  for (const ProcColumnRow& row : rows) {
    if (rules.path && std::string_view(row.schema) != schema) {
      close();
      start(row.schema);
    }
    if (++current.rows > n) continue;
    if (row.ordinal < 1) continue;
    const size_t index = size_t(row.ordinal) - 1;
    dataDescriptor& dd = current.description;
    if (index >= dd.size()) {
      dd.entries.resize(index + 4);
      dd.extended.resize(index + 4);
    }
    DDEntry& entry = dd[index];
    describeParameter(row, rules, entry);
    if (wireLayout(entry).kind == WireLayout::Lob) ++dd.lobCount;
    dd.extended[index].parameterMode = modeOf(row.columnType);
  }
  close();
  if (!best) return std::nullopt;
  best->description.entries.resize(n);
  best->description.extended.resize(n);
  return std::move(best->description);
}

SQLRETURN CLI_stpQueryServerValue(cliStmt& stmt, cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  CLI_sqlSetStaticSection(stmt, currentPathSection);
  stmt.flState.set({cliStmtState::Allocated, cliStmtState::Prepared});
  stmt.sStmtType = StmtType::SelectInto;
  stmt.iNumParams = 1;
  std::array<char, longestPath + 1> buffer{};
  SQLLEN length = SQL_NTS;
  const InternalParameter out{.direction = SQL_PARAM_OUTPUT,
                              .cType = SQL_C_CHAR,
                              .sqlType = SQL_VARCHAR,
                              .size = longestPath,
                              .scale = 0,
                              .value = buffer.data(),
                              .capacity = static_cast<SQLLEN>(buffer.size()),
                              .indicator = &length};
  cliDiagArea own;
  own.pEnv = diag.pEnv;
  own.pDbc = diag.pDbc;
  SQLRETURN rc = CLI_execBindParameter(stmt, 1, out, own);
  if (!failed(rc)) rc = CLI_sqlExecute(stmt, own);
  if (!failed(rc)) dbc.pszCurrentPath.assign(buffer.data(), std::strlen(buffer.data()));
  CLI_errMergeDiags(diag, own);
  return rc;
}

namespace {

// The driver's statement for the catalog query, and the connection settings that would change
// what the query answers, for the length of one description.
class DescribeScope {
 public:
  explicit DescribeScope(cliDbc& dbc)
      : dbc_(dbc), stmt_(CLI_allocInternalStmt(dbc)), autoCommit_(dbc.options.fAutoCommit) {
    dbc.options.fAutoCommit = false;
    stmt_.stmtOptions.fDeferredPrepare = true;
  }
  DescribeScope(const DescribeScope&) = delete;
  ~DescribeScope() {
    cliDiagArea ignored;
    CLI_allocFreeStmt(stmt_, FreeStmt::Drop, ignored);
    dbc_.options.fAutoCommit = autoCommit_;
  }
  cliStmt& stmt() { return stmt_; }

 private:
  cliDbc& dbc_;
  cliStmt& stmt_;
  bool autoCommit_;
};

// The rows of the catalog query's result, column by column as the description needs them.
SQLRETURN readRows(cliStmt& query, bool pathMode, Vector<ProcColumnRow>& rows, bool& anyRow,
                   cliDiagArea& diag) {
  if (!query.pResultDD) {
    pdLog(LogLevel::Error, "CLI_stpDescribeCallParams",
          "Pointer to output data descriptor is unexpectedly NULL");
    return fail(diag, Msg::UnexpectedFailure);
  }
  if (query.pResultDD->size() < procedureColumnsColumns) {
    traceNote("SQLProcedureColumns returned only %d columns", int64_t(query.pResultDD->size()));
    return fail(diag, Msg::UnexpectedFailure);
  }
  SQLINTEGER ordinal = 0, columnSize = 0, bufferLength = 0;
  SQLSMALLINT columnType = 0, dataType = 0, digits = 0, nullable = 0;
  SQLLEN sizeIndicator = 0;
  // A type without digits or an octet length has nulls there.
  SQLLEN lengthIndicator = 0, digitsIndicator = 0;
  char schema[129] = "";
  struct Binding {
    SQLSMALLINT column;
    SQLSMALLINT cType;
    void* value;
    SQLLEN capacity;
    SQLLEN* indicator;
  };
  const Binding bindings[] = {
      {18, SQL_C_SLONG, &ordinal, 0, nullptr},
      {5, SQL_C_SSHORT, &columnType, 0, nullptr},
      {6, SQL_C_SSHORT, &dataType, 0, nullptr},
      {8, SQL_C_SLONG, &columnSize, 0, &sizeIndicator},
      {9, SQL_C_SLONG, &bufferLength, 0, &lengthIndicator},
      {10, SQL_C_SSHORT, &digits, 0, &digitsIndicator},
      {12, SQL_C_SSHORT, &nullable, 0, nullptr},
      {2, SQL_C_CHAR, schema, sizeof schema, nullptr},
  };
  for (const Binding& binding : bindings) {
    if (binding.column == 2 && !pathMode) continue;
    const SQLRETURN rc = CLI_retrBindCol(query, binding.column, binding.cType, binding.value,
                                         binding.capacity, binding.indicator, diag);
    if (failed(rc)) return rc;
  }
  for (;;) {
    const SQLRETURN rc = CLI_retrFetchBlock(query, diag);
    if (rc == SQL_NO_DATA) return SQL_SUCCESS;
    if (failed(rc)) return rc;
    anyRow = true;
    if (lengthIndicator == SQL_NULL_DATA) bufferLength = 0;
    if (digitsIndicator == SQL_NULL_DATA) digits = 0;
    rows.push_back(
        {.schema = String(schema),
         .ordinal = ordinal,
         .columnType = columnType,
         .dataType = dataType,
         .columnSize = sizeIndicator == SQL_NULL_DATA ? std::nullopt : std::optional(columnSize),
         .bufferLength = bufferLength,
         .decimalDigits = digits,
         .nullable = nullable});
  }
}

// A qualified name names its schema; an unqualified one is looked for along the path, which is
// read from the server when the connection does not know it.
SQLRETURN placeProcedure(cliDbc& dbc, std::string_view name, ProcedureColumnsQuery& query,
                         bool& pathMode, cliDiagArea& diag) {
  if (!dbc.can(Capability::SysjvqQualifier)) return SQL_SUCCESS;
  if (const size_t dot = name.find('.'); dot != std::string_view::npos) {
    query.schema = name.substr(0, dot);
    query.procedure = name.substr(dot + 1);
    return SQL_SUCCESS;
  }
  pathMode = true;
  if (!dbc.pszCurrentPath.empty() && !dbc.patchFlags.has(Patch2::RereadCurrentPath))
    return SQL_SUCCESS;
  DescribeScope reader(dbc);
  return CLI_stpQueryServerValue(reader.stmt(), diag);
}

// The description made from the catalog is filed in the cache, which holds every parameter; the
// application describes its markers by its own numbering, without the literals.
SQLRETURN keepDescription(cliStmt& stmt, dataDescriptor described, cliDiagArea& diag) {
  stmt.pDescribedInputDD = makeShared<dataDescriptor>(std::move(described));
  if (stmt.fDescFromCache) return SQL_SUCCESS;
  const SQLRETURN rc = CLI_stpCacheProc(stmt, false, diag);
  if (failed(rc)) {
    stmt.pDescribedInputDD.reset();
    return rc;
  }
  if (stmt.scanInfo.literalCount > 0) {
    stmt.scanInfo.pArgumentsDD = std::exchange(stmt.pDescribedInputDD, nullptr);
    stmt.pDescribedInputDD = CLI_stpCompactCallParamDD(stmt, *stmt.scanInfo.pArgumentsDD);
  }
  return rc;
}

// The catalog's rows for the procedure's parameters, read on a statement of the driver's own.
SQLRETURN readProcedureColumns(cliDbc& dbc, const ProcedureColumnsQuery& query, bool pathMode,
                               Vector<ProcColumnRow>& rows, bool& anyRow, cliDiagArea& diag) {
  DescribeScope scope(dbc);
  cliDiagArea own;
  own.pEnv = diag.pEnv;
  own.pDbc = diag.pDbc;
  SQLRETURN rc = CLI_sys3QueryExtProcedureColumns(scope.stmt(), query, own);
  if (!failed(rc)) rc = readRows(scope.stmt(), pathMode, rows, anyRow, own);
  CLI_errMergeDiags(diag, own);
  return rc;
}

ProcDescribeRules describeRules(const cliDbc& dbc, size_t parameters, bool pathMode) {
  const zn8UCinterface* uci = dbc.pConHandle.get();
  return {.parameters = parameters,
          .path = pathMode ? std::optional<std::string_view>(dbc.pszCurrentPath) : std::nullopt,
          .binaryStrings = uci && uci->server.has(ServerFeature::BinaryTypes),
          .serverCodePage = uint16_t(dbc.cpServer),
          .codePages = uci ? uci->codePages : CodePageSet{}};
}

}  // namespace

SQLRETURN CLI_stpDescribeCallParams(cliStmt& stmt, cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  // The literal arguments of a CALL by name count among its parameters once the scan has
  // recorded them.
  if (stmt.fRescanCall && !stmt.fCallAsExecute) {
    if (const SQLRETURN rc = CLI_stpRescanCallAsEscape(stmt, diag); failed(rc)) return rc;
  }
  if (stmt.pszProcName.empty()) {
    if (const SQLRETURN rc = CLI_stpExtractProcName(stmt, true, diag); failed(rc)) return rc;
  }
  const std::string_view name = stmt.pszProcName;
  if (name.find('!') != std::string_view::npos) return SQL_SUCCESS;
  const size_t n = size_t(CLI_stpProcParamCount(stmt));
  // Without parameters there is nothing to describe.
  if (n == 0) return SQL_SUCCESS;

  ProcedureColumnsQuery query{.procedure = name};
  bool pathMode = false;
  if (const SQLRETURN rc = placeProcedure(dbc, name, query, pathMode, diag); failed(rc)) return rc;

  Vector<ProcColumnRow> rows;
  bool anyRow = false;
  if (const SQLRETURN rc = readProcedureColumns(dbc, query, pathMode, rows, anyRow, diag);
      failed(rc)) {
    stmt.pDescribedInputDD.reset();
    return rc;
  }
  // The next description reads the name anew.
  if (!anyRow) stmt.pszProcName.clear();

  std::optional<dataDescriptor> described =
      CLI_stpDescribeFromRows(rows, describeRules(dbc, n, pathMode));
  if (!described) {
    stmt.pDescribedInputDD.reset();
    if (!stmt.fDescFromCache) return CLI_stpCacheProc(stmt, true, diag);
    return SQL_SUCCESS;
  }
  return keepDescription(stmt, std::move(*described), diag);
}

}  // namespace zn8
