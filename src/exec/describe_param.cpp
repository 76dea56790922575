// SQLDescribeParam: the type, size and scale of a parameter marker, as the server describes it.
#include "api/frame.h"
#include "convert/convert.h"
#include "descr/descr.h"
#include "exec/call.h"
#include "exec/exec.h"
#include "exec/internal.h"
#include "exec/procedure_cache.h"
#include "exec/upcalls.h"
#include "request/request.h"

namespace zn8 {
namespace {

// What a parameter is said to be when nothing better is known.
struct ParameterShape {
  SQLSMALLINT sqlType = SQL_INTEGER;
  SQLULEN size = 10;
  SQLSMALLINT scale = 0;
};

// A CALL's return value is always an integer.
constexpr ParameterShape returnValueShape{};

constexpr SQLSMALLINT graphicTypes[] = {SQL_GRAPHIC, SQL_VARGRAPHIC, SQL_LONGVARGRAPHIC,
                                        SQL_DBCLOB};

SqlddType baseOf(SqlddType type) { return SqlddType(type & ~1); }

bool isCall(const cliStmt& stmt) { return stmt.sStmtType == StmtType::Call; }

// The DescribeParam keyword switches every description off; the server family only those of
// statements other than CALL. Whether the IPD is filled at prepare (SQL_ATTR_AUTO_IPD, off under
// MultiConnect) has no part in it: the describe goes on the connection that the statement runs on.
bool isDescribable(const cliStmt& stmt) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  if (!isCall(stmt)) return CLI_execDescribesParams(dbc);
  return dbc.options.fDescribesParams && dbc.options.iDescribeCall != 0;
}

SQLULEN decfloatSize(const cliDbc& dbc, uint32_t length) {
  const Flags<DecimalMap> mapping = dbc.decimalMapWord & DecimalMap::Decfloat;
  const bool asDouble = mapping.has(DecimalMap::DecfloatAsDouble);
  if (mapping.none()) return decfloatDigits(length);
  if (asDouble) return doubleDigits;
  return decfloatSizes(length).textLength;
}

SQLULEN sizeOf(const cliDbc& dbc, const DDEntry& entry, const SQLDD_TYPE_DESC& row) {
  const SqlddType type = baseOf(entry.type);
  SQLULEN size = 0;
  if (row.columnSize != 0) {
    size = row.columnSize;
  } else if (row.flags.any(sizedByLength)) {
    size = type == SQLDD_TIMESTAMP_TIMEZONE ? entry.length - timeZoneLengthBias : entry.length;
  } else if (type == SQLDD_DECFLOAT) {
    size = decfloatSize(dbc, entry.length);
  } else if (type >= SQLDD_ROW && type <= SQLDD_BOOLEAN) {
    size = 0;
  } else {
    size = entry.precision();
  }
  const bool graphic = std::ranges::count(graphicTypes, row.sqlType) > 0;
  if (graphic && dbc.describeMapWord.has(DescribeMap::GraphicAsChar)) size *= 2;
  return size;
}

SQLSMALLINT scaleOf(const DDEntry& entry, const SQLDD_TYPE_DESC& row) {
  if (row.flags.has(TypeFlag::PrecisionAndScale)) return entry.scale();
  if (row.sqlType == SQL_TYPE_TIMESTAMP) {
    return entry.length >= timestampCharactersBeforeFraction
               ? SQLSMALLINT(entry.length - timestampCharactersBeforeFraction)
               : 0;
  }
  if (row.sqlType == SQL_TYPE_TIMESTAMP_WITH_TIMEZONE) {
    const bool fractional = entry.length >= timeZoneCharactersBeforeFraction;
    return fractional ? SQLSMALLINT(entry.length - timeZoneCharactersBeforeFraction) : 0;
  }
  return 0;
}

ParameterShape shapeOf(const cliDbc& dbc, const DDEntry& entry) {
  const SQLDD_TYPE_DESC& row = typeDesc(dbc, baseOf(entry.type));
  return {row.describedType, sizeOf(dbc, entry, row), scaleOf(entry, row)};
}

// A CALL that runs by name is described from the catalog, as no prepare told of it.
bool describedFromCatalog(const cliStmt& stmt) { return isCall(stmt) && !stmt.fCallAsExecute; }

// What the server said of a prepared CALL's parameters saves a describe the next time.
SQLRETURN fileInCache(cliStmt& stmt, cliDiagArea& diag) {
  if (!isCall(stmt) || !stmt.fCallAsExecute || !stmt.pDescribedInputDD || stmt.fDescFromCache) {
    return SQL_SUCCESS;
  }
  stmt.fDescFromCache = true;
  if (CLI_stpFindCachedProc(stmt)) return SQL_SUCCESS;
  return CLI_stpCacheProc(stmt, false, diag);
}

template <class T>
void store(T* to, T value) {
  if (to) *to = value;
}

}  // namespace

// Asks the server for the statement's parameters; a warning of that request is kept.
SQLRETURN CLI_execObtainParamDescription(cliStmt& stmt, cliDiagArea& diag) {
  if (stmt.pDescribedInputDD) return SQL_SUCCESS;
  if (isCall(stmt) && CLI_stpProcParamCount(stmt) > 0) {
    if (const SQLRETURN rc = CLI_stpLoadCachedProc(stmt, diag); failed(rc)) return rc;
    if (stmt.pDescribedInputDD) return SQL_SUCCESS;
  }
  if (describedFromCatalog(stmt)) {
    if (CLI_stpProcParamCount(stmt) <= 0) return SQL_SUCCESS;
    if (failed(execUpcalls.describeCallParameters(stmt, diag))) return fail(diag, Msg::NotCapable);
    return SQL_SUCCESS;
  }
  const bool counted = CLI_sqlCountsMarkers(*stmt.pDbcInfo);
  if (counted && stmt.iNumParams <= 0) return fail(diag, Msg::InvalidParameterNumber);
  if (stmt.sStmtType == StmtType::SelectInto) return fail(diag, Msg::NotCapable);
  CLI_execDescribeMarkersWithPrepares(*stmt.pDbcInfo);
  // The describe request asks for the parameters, whatever the prepares of the connection ask.
  Flags<DescribeBehavior>& behavior = stmt.pDbcInfo->options.flDescribeBehavior;
  const Flags<DescribeBehavior> saved = behavior;
  behavior.clear(DescribeBehavior::InputLevel);
  behavior.set(DescribeBehavior::InputLevel2);
  SQLRETURN rc = CLI_sqlDescribe(stmt, diag);
  // Markers that nothing counted are not asked for by a deferred prepare, which the describe sent
  // first: their description is asked for after it.
  if (!counted && !failed(rc) && !stmt.pDescribedInputDD)
    rc = worse(rc, CLI_sqlDescribe(stmt, diag));
  behavior = saved;
  if (!counted && stmt.pDescribedInputDD) {
    stmt.iNumParams = static_cast<int32_t>(stmt.pDescribedInputDD->size());
  }
  return rc;
}

void CLI_execDescribeMarkersWithPrepares(cliDbc& dbc) noexcept {
  Flags<DescribeBehavior>& behavior = dbc.options.flDescribeBehavior;
  if (behavior.any(DescribeBehavior::InputLevel) ||
      behavior.has(DescribeBehavior::InputLevelGiven)) {
    return;
  }
  behavior.set(DescribeBehavior::InputLevel1);
}

bool CLI_execDescribesParams(const cliDbc& dbc) {
  return dbc.options.fDescribesParams && dbc.fDescribeParam;
}

SQLRETURN CLI_execDescribeParam(cliStmt& stmt, SQLUSMALLINT usPar, SQLSMALLINT* psSQLType,
                                SQLULEN* puiParamDef, SQLSMALLINT* psScale,
                                SQLSMALLINT* psNullable) {
  cliDiagArea& diag = stmt.diag;
  const cliDbc& dbc = *stmt.pDbcInfo;
  if (!isDescribable(stmt)) return fail(diag, Msg::NotCapable);
  if (stmt.fNeedData) return fail(diag, Msg::FunctionSequenceError);
  if (!stmt.flState.any({cliStmtState::Prepared, cliStmtState::DefPrep, cliStmtState::Executed})) {
    return fail(diag, Msg::FunctionSequenceError);
  }
  if (dbc.fCompoundOpen) return fail(diag, Msg::FunctionSequenceError);

  const SQLRETURN described = CLI_execObtainParamDescription(stmt, diag);
  if (failed(described)) return described;
  CLI_sqlKeepMarkerDescription(stmt);
  if (const SQLRETURN rc = fileInCache(stmt, diag); failed(rc)) return rc;
  const bool onlyReturnValue = stmt.fReturnMarker && stmt.iNumParams <= 1;
  if (!stmt.pDescribedInputDD && !onlyReturnValue) return fail(diag, Msg::NotCapable);
  if (usPar < 1 || usPar > stmt.iNumParams) return fail(diag, Msg::InvalidParameterNumber);

  ParameterShape shape = returnValueShape;
  if (!(isCall(stmt) && stmt.fReturnMarker && usPar == 1)) {
    const dataDescriptor& dd = *stmt.pDescribedInputDD;
    const size_t entry = usPar - 1;
    if (entry >= dd.size()) return fail(diag, Msg::InvalidParameterNumber);
    shape = shapeOf(dbc, dd[entry]);
  }
  store(psSQLType, shape.sqlType);
  store(puiParamDef, shape.size);
  store(psScale, shape.scale);
  store<SQLSMALLINT>(psNullable, SQL_NULLABLE_UNKNOWN);
  return described == SQL_SUCCESS_WITH_INFO ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

}  // namespace zn8

using namespace zn8;

SQLRETURN SQL_API SQLDescribeParam(SQLHSTMT hStmt, SQLUSMALLINT usPar, SQLSMALLINT* psSQLType,
                                   SQLULEN* puiParamDef, SQLSMALLINT* psScale,
                                   SQLSMALLINT* psNullable) {
  const auto worker = [=](cliStmt& stmt) {
    return CLI_execDescribeParam(stmt, usPar, psSQLType, puiParamDef, psScale, psNullable);
  };
  return onStatement(
      {Api::DescribeParam,
       {Check::sessionAlive, Check::noOpenChain, Check::noLoadRunning},
       {Trait::Asynchronous, Trait::Reroutes}},
      hStmt,
      [&](TraceArgs& t) {
        t.handle("hStmt", hStmt)
            .integer("usPar", usPar)
            .outSymbol("psSQLType", ConstKind::SqlType, psSQLType)
            .pointer("puiParamDef", puiParamDef)
            .pointer("psScale", psScale)
            .outSymbol("psNullable", ConstKind::Nullable, psNullable);
      },
      KeptStatementWorker{worker, [&] { return KeptWorker(worker); }});
}
