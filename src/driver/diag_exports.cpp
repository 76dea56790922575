// The exported functions that read diagnostics, on the frame. They neither clear an area nor post
// about themselves; what they read is diag's.
#include "api/frame.h"
#include "blocks/descr.h"
#include "diag/reading.h"

namespace zn8 {
namespace {

struct TypedHandle {
  SQLSMALLINT type;
  SQLHANDLE handle;
};

TypedHandle innermost(SQLHENV hEnv, SQLHDBC hDbc, SQLHSTMT hStmt) {
  if (hStmt != SQL_NULL_HSTMT) return {SQL_HANDLE_STMT, hStmt};
  if (hDbc != SQL_NULL_HDBC) return {SQL_HANDLE_DBC, hDbc};
  return {SQL_HANDLE_ENV, hEnv};
}

SQLRETURN onDiagnostics(const ApiFunction& api, TypedHandle of, TraceArguments arguments,
                        FunctionRef<SQLRETURN(const DiagTarget&)> read) {
  constexpr Flags<Trait> traits{Trait::ReadsDiagnostics, Trait::DuringAsync};
  const auto readArea = [&](auto& block) { return read({block.diag}); };
  switch (of.type) {
    case SQL_HANDLE_ENV: return onEnvironment({api, {}, traits}, of.handle, arguments, readArea);
    case SQL_HANDLE_DBC: return onConnection({api, {}, traits}, of.handle, arguments, readArea);
    case SQL_HANDLE_STMT:
      return onStatement({api, {}, traits}, of.handle, arguments, [&](cliStmt& stmt) {
        return read({stmt.diag, &stmt});
      });
    case SQL_HANDLE_DESC: return onDescriptor({api, {}, traits}, of.handle, arguments, readArea);
    default: return onProcess(api, arguments, []() -> SQLRETURN { return SQL_INVALID_HANDLE; });
  }
}

SQLRETURN getRecord(const ApiFunction& api, TypedHandle of, SQLSMALLINT number,
                    const RecordOutput& out) {
  const auto arguments = [&](TraceArgs& t) {
    t.symbol("fHandleType", ConstKind::HandleType, of.type).handle("hHandle", of.handle);
    out.trace(t.integer("iRecNumber", number));
  };
  return onDiagnostics(api, of, arguments, [&](const DiagTarget& target) -> SQLRETURN {
    const bool wide = out.text.isWide();
    if (target.isRunningAsynchronously() || (wide && number < 1)) return SQL_NO_DATA;
    if (!wide && (number < 1 || out.text.capacity() < 0)) return SQL_ERROR;
    return CLI_miscGetDiagRec(target, number, out);
  });
}

SQLRETURN getNextRecord(const ApiFunction& api, SQLHENV hEnv, SQLHDBC hDbc, SQLHSTMT hStmt,
                        const RecordOutput& out) {
  const auto arguments = [&](TraceArgs& t) {
    out.trace(t.handle("hEnv", hEnv).handle("hDbc", hDbc).handle("hStmt", hStmt));
  };
  const auto read = [&](const DiagTarget& target) -> SQLRETURN {
    if (target.isRunningAsynchronously()) return SQL_NO_DATA;
    if (out.text.isWide() && target.stmt == nullptr && isConnectionBusy(target)) {
      return fail(target.area, Msg::FunctionSequenceError);
    }
    return CLI_miscGetDiagRec(target, nextRecord, out);
  };
  return onDiagnostics(api, innermost(hEnv, hDbc, hStmt), arguments, read);
}

void traceFieldValue(TraceArgs& t, const FieldRequest& request) {
  void* value = request.out.data();
  if (isTextField(request.identifier)) {
    t.outText("pDiagInfo", request.out);
  } else if (request.identifier == SQL_DIAG_SQLCA) {
    t.pointer("pDiagInfo", value);
  } else {
    switch (integerWidthOf(request.identifier)) {
      case IntegerWidth::Small: t.outInteger("pDiagInfo", static_cast<SQLSMALLINT*>(value)); break;
      case IntegerWidth::Integer: t.outInteger("pDiagInfo", static_cast<SQLINTEGER*>(value)); break;
      case IntegerWidth::Length: t.outInteger("pDiagInfo", static_cast<SQLLEN*>(value)); break;
    }
  }
}

SQLRETURN getField(const ApiFunction& api, TypedHandle of, const FieldRequest& request) {
  // The items of SQL_DIAG_INTERNAL_DIAGNOSTICS that report on an asynchronous call.
  constexpr SQLSMALLINT statementProgress = 5;
  constexpr SQLSMALLINT connectionProgress = 6;

  const auto arguments = [&](TraceArgs& t) {
    t.symbol("fHandleType", ConstKind::HandleType, of.type).handle("hHandle", of.handle);
    t.integer("iRecNumber", request.record);
    t.symbol("fDiagIdentifier", ConstKind::DiagField, request.identifier);
    traceFieldValue(t, request);
    t.integer("cbDiagInfoMax", request.out.capacity());
    t.outInteger("pcbDiagInfo", request.out.lengthPtr());
  };
  return onDiagnostics(api, of, arguments, [&](const DiagTarget& target) -> SQLRETURN {
    if (target.stmt != nullptr && request.identifier == SQL_DIAG_SQLCA) return SQL_ERROR;
    const bool servedWhileRunning = request.record == 0 || request.record == statementProgress ||
                                    request.record == connectionProgress;
    if (target.isRunningAsynchronously() && !servedWhileRunning) return SQL_NO_DATA;
    return CLI_miscGetDiagField(target, request);
  });
}

}  // namespace
}  // namespace zn8

using namespace zn8;

SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                                SQLCHAR* sqlstate, SQLINTEGER* nativeError, SQLCHAR* text,
                                SQLSMALLINT capacity, SQLSMALLINT* length) {
  return getRecord(Api::GetDiagRec, {type, handle}, record,
                   RecordOutput::narrow(sqlstate, nativeError, text, capacity, length));
}

SQLRETURN SQL_API SQLGetDiagRecW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                                 SQLWCHAR* sqlstate, SQLINTEGER* nativeError, SQLWCHAR* text,
                                 SQLSMALLINT capacity, SQLSMALLINT* length) {
  return getRecord(Api::GetDiagRecW, {type, handle}, record,
                   RecordOutput::wide(sqlstate, nativeError, text, capacity, length));
}

SQLRETURN SQL_API SQLError(SQLHENV hEnv, SQLHDBC hDbc, SQLHSTMT hStmt, SQLCHAR* sqlstate,
                           SQLINTEGER* nativeError, SQLCHAR* text, SQLSMALLINT capacity,
                           SQLSMALLINT* length) {
  return getNextRecord(Api::Error, hEnv, hDbc, hStmt,
                       RecordOutput::narrow(sqlstate, nativeError, text, capacity, length));
}

SQLRETURN SQL_API SQLErrorW(SQLHENV hEnv, SQLHDBC hDbc, SQLHSTMT hStmt, SQLWCHAR* sqlstate,
                            SQLINTEGER* nativeError, SQLWCHAR* text, SQLSMALLINT capacity,
                            SQLSMALLINT* length) {
  return getNextRecord(Api::ErrorW, hEnv, hDbc, hStmt,
                       RecordOutput::wide(sqlstate, nativeError, text, capacity, length));
}

SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                                  SQLSMALLINT identifier, SQLPOINTER value, SQLSMALLINT capacity,
                                  SQLSMALLINT* length) {
  return getField(Api::GetDiagField, {type, handle},
                  {record, identifier, OutText::narrow(value, capacity, length), length});
}

SQLRETURN SQL_API SQLGetDiagFieldW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                                   SQLSMALLINT identifier, SQLPOINTER value, SQLSMALLINT capacity,
                                   SQLSMALLINT* length) {
  return getField(Api::GetDiagFieldW, {type, handle},
                  {record, identifier, OutText::wideBytes(value, capacity, length), length});
}

SQLRETURN SQL_API SQLGetSQLCA(SQLHENV hEnv, SQLHDBC hDbc, SQLHSTMT hStmt, sqlca* out) {
  const auto arguments = [&](TraceArgs& t) {
    t.handle("hEnv", hEnv).handle("hDbc", hDbc).handle("hStmt", hStmt).pointer("pSqlcaOut", out);
  };
  return onDiagnostics(Api::GetSQLCA, innermost(hEnv, hDbc, hStmt), arguments,
                       [&](const DiagTarget& target) { return CLI_miscGetSQLCA(target, out); });
}
