// SQLExtendedBind: all columns or all parameters of a statement in one call.
#include "api/frame.h"
#include "convert/convert.h"
#include "descr/internal.h"

namespace zn8 {
namespace {

// The application's arrays: element i belongs to record i + 1.
struct Bindings {
  SQLSMALLINT count;
  // Required when count is above 0, as are bufferLengths and, for parameters, sqlTypes. The other
  // arrays may be null, and elementOf then supplies a default for each record.
  const SQLSMALLINT* cTypes;
  const SQLPOINTER* buffers;
  const SQLINTEGER* bufferLengths;
  const SQLUINTEGER* cPrecisions;
  const SQLSMALLINT* cScales;
  SQLLEN* const* octetLengths;
  SQLLEN* const* indicators;
  const SQLSMALLINT* parameterTypes;
  const SQLSMALLINT* sqlTypes;
  const SQLUINTEGER* columnSizes;
  const SQLSMALLINT* scales;
};

// Records count from 1, so record 3 reads array[2]. A null array gives absent, which is zero or a
// null pointer unless the caller passes something else. The record isn't checked here, so callers
// keep it within 1 to count.
template <class T>
T elementOf(const T* array, int record, T absent = {}) {
  return array ? array[record - 1] : absent;
}

CType cTypeOf(const Bindings& in, int record) { return cTypeIndex(elementOf(in.cTypes, record)); }

cliAppDescRecord bindingOf(const Bindings& in, int record) {
  const CType type = cTypeOf(in, record);
  // A fixed length is also the distance between the rows of a column-wise array.
  const SQLLEN fixed = cTypeDesc(type).fixedLength;
  // A type with fixed length 4 stores iBufferLength 4 even where the application passed 100; a
  // type with fixed length 0 stores the 100. Precision and scale are zeroed for types that don't
  // take them, whatever the arrays hold.
  return {.CType = type,
          .Scale = takesPrecision(type) ? elementOf(in.cScales, record) : SQLSMALLINT{0},
          .Precision = takesPrecision(type) ? elementOf(in.cPrecisions, record) : 0,
          .pBuffer = elementOf(in.buffers, record),
          .iBufferLength = fixed != 0 ? fixed : elementOf(in.bufferLengths, record),
          .OctetLengthPtr = elementOf(in.octetLengths, record),
          .IndicatorPtr = elementOf(in.indicators, record),
          .digitsSet = takesPrecision(type)};
}

// A locator matches only its own family of LOB: ClobLocator fits SQLDD_LOBCMIXED but not
// SQLDD_LOBBYTES. On a mismatch parameterOf keeps the type that the SQL type gave.
bool isLocatorOf(CType cType, SqlddType type) {
  switch (baseType(type)) {
    case SQLDD_LOBCSBCS:
    case SQLDD_LOBCMIXED: return cType == CType::ClobLocator;
    case SQLDD_LOBBYTES: return cType == CType::BlobLocator;
    case SQLDD_LOBCDBCS: return cType == CType::DbclobLocator;
    default: return false;
  }
}

cliImpDescRecord parameterOf(const cliDbc& dbc, const Bindings& in, int record) {
  const CType cType = cTypeOf(in, record);
  const SqlddType type = sqlddTypeOf(dbc, elementOf(in.sqlTypes, record));
  // The explicit template argument is needed because SQL_PARAM_INPUT is an int literal, which
  // would clash with the element type of the array during deduction.
  return {.SQLDDType = isLocatorOf(cType, type) ? locatorTypeOf(cType) : type,
          .Scale = elementOf(in.scales, record),
          .ParamType = elementOf<SQLSMALLINT>(in.parameterTypes, record, SQL_PARAM_INPUT),
          .truthValue = elementOf(in.sqlTypes, record) == SQL_BIT,
          .Length = elementOf(in.columnSizes, record)};
}

// The requests of an open chain share one description of their parameters.
bool breaksChain(const cliStmt& stmt, const Bindings& in, int record) {
  if (stmt.pDbcInfo->pChainStmt != &stmt) return false;
  if (record > stmt.pAPD->sCount || record > stmt.pIPDExternal->sCount) return false;
  const cliAppDescRecord& held = stmt.pAPD->app[size_t(record)];
  const cliAppDescRecord wanted = bindingOf(in, record);
  // Buffers, their lengths and the length and indicator pointers aren't compared, so a chained
  // request may move its data. Changing a precision from 10 to 12 does break the chain if the C
  // type takes one.
  return held.CType != wanted.CType ||
         (takesPrecision(held.CType) &&
          (held.Precision != wanted.Precision || held.Scale != wanted.Scale)) ||
         stmt.pIPDExternal->imp[size_t(record)].SQLDDType !=
             parameterOf(*stmt.pDbcInfo, in, record).SQLDDType;
}

// SQLDD_NONE is ruled out before typeDesc looks the type up. Where a type has precision and scale,
// Length 5 admits scales 0 to 5 and refuses 6 or -1. The chain comes last, so a bad argument is
// reported ahead of a sequence error.
Msg faultOfParameter(const cliStmt& stmt, const Bindings& in, int record) {
  if (cTypeOf(in, record) == CType::None) return Msg::InvalidCType;
  const cliImpDescRecord parameter = parameterOf(*stmt.pDbcInfo, in, record);
  if (parameter.SQLDDType == SQLDD_NONE) return Msg::InvalidSqlType;
  if (typeDesc(*stmt.pDbcInfo, parameter.SQLDDType).flags.has(TypeFlag::PrecisionAndScale) &&
      (parameter.Scale < 0 || parameter.Scale > int32_t(parameter.Length)))
    return Msg::InvalidScale;
  return breaksChain(stmt, in, record) ? Msg::FunctionSequenceError : Msg::None;
}

// A record is stored whole, so a failure further on never leaves a new type with an old buffer.
void store(cliDescriptor& desc, const Bindings& in, int record) {
  // The count is put back because it may change only once all records are accepted. Until then
  // breaksChain also has to see the old APD count.
  const int16_t count = desc.sCount;
  if (in.indicators) separateIndicators(desc);
  CLI_descrSetAppRec(desc, int16_t(record), bindingOf(in, record));
  desc.sCount = count;
}

SQLRETURN bindColumns(cliStmt& stmt, const Bindings& in) {
  // The counter is an int because count can be 32767, a limit that an int16_t could never pass to
  // end the loop.
  for (int record = 1; record <= in.count; ++record) {
    if (cTypeOf(in, record) == CType::None)
      return failOnRecord(stmt.diag, Msg::InvalidCType, size_t(record));
    store(*stmt.pARD, in, record);
  }
  // The new count replaces the old one: after five bound columns, a call with 3 leaves three and a
  // call with 0 leaves none.
  stmt.pARD->sCount = in.count;
  stmt.pARD->bindGeneration.bump();
  return SQL_SUCCESS;
}

SQLRETURN bindParameters(cliStmt& stmt, const Bindings& in) {
  // Noted before the first store, so a call that fails halfway has still marked the descriptor as
  // changed.
  noteChange(*stmt.pAPD);
  // Records run downwards, so with faults in 1 and 3 the error names 3. Each record is checked
  // before it is stored, since breaksChain compares the request with what the record still holds.
  for (int record = in.count; record >= 1; --record) {
    if (const Msg fault = faultOfParameter(stmt, in, record); fault != Msg::None)
      return failOnRecord(stmt.diag, fault, size_t(record));
    store(*stmt.pAPD, in, record);
    CLI_descrSetImpRec(*stmt.pIPDExternal, int16_t(record),
                       parameterOf(*stmt.pDbcInfo, in, record));
    if (cTypeDesc(cTypeOf(in, record)).typeClass == CTypeClass::Locator)
      stmt.flDescState.set(DescState::LocatorBound);
  }
  stmt.pAPD->sCount = in.count;
  return SQL_SUCCESS;
}

SQLRETURN extendedBind(cliStmt& stmt, bool columns, const Bindings& in) {
  if (in.count < 0) return fail(stmt.diag, Msg::InvalidDescriptorIndex);
  if (in.count > 0 && (!in.cTypes || !in.bufferLengths || (!columns && !in.sqlTypes)))
    return fail(stmt.diag, Msg::InvalidArgument);
  return columns ? bindColumns(stmt, in) : bindParameters(stmt, in);
}

void traceRecords(TraceArgs& trace, const Bindings& in, bool columns) {
  for (int record = 1; record <= in.count; ++record) {
    const auto integer = [&](const char* name, const auto* array) {
      if (array) trace.integer(name, elementOf(array, record));
    };
    const auto pointer = [&](const char* name, const auto* array) {
      if (array) trace.pointer(name, elementOf(array, record));
    };
    const auto symbol = [&](const char* name, ConstKind kind, const SQLSMALLINT* array) {
      if (array) trace.symbol(name, kind, elementOf(array, record));
    };
    trace.integer("Record", record);
    symbol("fCType", ConstKind::CType, in.cTypes);
    pointer("rgbValue", in.buffers);
    integer("cbValueMax", in.bufferLengths);
    integer("puiPrecisionCType", in.cPrecisions);
    integer("psScaleCType", in.cScales);
    pointer("pcbValue", in.octetLengths);
    pointer("piIndicatorPtr", in.indicators);
    // The remaining arrays describe parameters. bindColumns doesn't use them, so they aren't read
    // for columns either.
    if (columns) continue;
    symbol("pfParamType", ConstKind::ParamType, in.parameterTypes);
    symbol("pfSQLType", ConstKind::SqlType, in.sqlTypes);
    integer("pcbColDef", in.columnSizes);
    integer("pibScale", in.scales);
  }
}

// The statement's own chain passes, and breaksChain then judges each parameter. A chain held by
// another statement of the connection refuses columns and parameters alike.
constexpr StateCheck<cliStmt> noOtherChain{[](const cliStmt& stmt) {
                                             return !stmt.pDbcInfo->pChainStmt ||
                                                    stmt.pDbcInfo->pChainStmt == &stmt;
                                           },
                                           Msg::FunctionSequenceError};

}  // namespace
}  // namespace zn8

using namespace zn8;

extern "C" SQLRETURN SQL_API SQLExtendedBind(SQLHSTMT hStmt, SQLSMALLINT fBindCol,
                                             SQLSMALLINT cRecords, SQLSMALLINT* pfCType,
                                             SQLPOINTER* prgbValue, SQLINTEGER* pcbValueMax,
                                             SQLUINTEGER* puiPrecisionCType,
                                             SQLSMALLINT* psScaleCType, SQLLEN** ppcbValue,
                                             SQLLEN** ppiIndicatorPtr, SQLSMALLINT* pfParamType,
                                             SQLSMALLINT* pfSQLType, SQLUINTEGER* pcbColDef,
                                             SQLSMALLINT* pibScale) {
  // Initialised by position, so the order must follow Bindings. Swapping neighbours of one type,
  // such as pfParamType and pfSQLType, would still compile. Only the pointers are copied; the
  // arrays stay with the application.
  const Bindings bindings{cRecords,          pfCType,      prgbValue, pcbValueMax,
                          puiPrecisionCType, psScaleCType, ppcbValue, ppiIndicatorPtr,
                          pfParamType,       pfSQLType,    pcbColDef, pibScale};
  const auto arguments = [&](TraceArgs& trace) {
    trace.handle("hStmt", hStmt).integer("fBindCol", fBindCol).integer("cRecords", cRecords);
    traceRecords(trace, bindings, fBindCol != 0);
  };
  return onStatement({Api::ExtendedBind, {Check::sessionAlive, noOtherChain}}, hStmt, arguments,
                     [&](cliStmt& stmt) { return extendedBind(stmt, fBindCol != 0, bindings); });
}
