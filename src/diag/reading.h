// What the exports that read diagnostics ask of this folder: a record, a field, the latest SQLCA.
#pragma once

#include <zn8cli.h>

#include "blocks/handles.h"
#include "blocks/strings.h"
#include "blocks/text.h"
#include "diag/diag.h"
#include "trace/trace.h"

namespace zn8 {

// The diagnostics that an application asked for.
struct DiagTarget {
  cliDiagArea& area;
  cliStmt* stmt = nullptr;  // set for a statement handle

  bool isRunningAsynchronously() const {
    return stmt && stmt->pDbcInfo->isAsyncCallRunning() && stmt->pDbcInfo->pAsyncStmt == stmt;
  }
};

inline bool isConnectionBusy(const DiagTarget& target) {
  return target.area.pDbc != nullptr && target.area.pDbc->isAsyncCallRunning();
}

// Where SQLGetDiagRec and SQLError write a record: its SQLSTATE, native error and text.
struct RecordOutput {
  static constexpr SQLLEN sqlstateSize = SQL_SQLSTATE_SIZE + 1;

  OutText sqlstate;
  SQLINTEGER* nativeError;
  OutText text;

  static RecordOutput narrow(SQLCHAR* state, SQLINTEGER* native, SQLCHAR* text,
                             SQLSMALLINT capacity, SQLSMALLINT* length) {
    return {OutText::narrow(state, sqlstateSize, {}), native,
            OutText::narrow(text, capacity, length)};
  }
  static RecordOutput wide(SQLWCHAR* state, SQLINTEGER* native, SQLWCHAR* text,
                           SQLSMALLINT capacity, SQLSMALLINT* length) {
    return {OutText::wide(state, sqlstateSize, {}), native, OutText::wide(text, capacity, length)};
  }

  void trace(TraceArgs& t) const {
    t.outText("pszSqlState", sqlstate).outInteger("pfNativeError", nativeError);
    t.outText("pszErrorMsg", text).integer("cbErrorMsgMax", text.capacity());
    t.outInteger("pcbErrorMsg", text.lengthPtr());
  }
};

// The record `number` (from 1), or with `nextRecord` the one after the last that this gave.
inline constexpr SQLSMALLINT nextRecord = 0;
SQLRETURN CLI_miscGetDiagRec(const DiagTarget& target, SQLSMALLINT number, const RecordOutput& out);

struct FieldRequest {
  SQLSMALLINT record;
  SQLSMALLINT identifier;
  OutText out;                  // its buffer also takes the values that aren't text
  SQLSMALLINT* lengthArgument;  // an input to the identifiers that set something
};

SQLRETURN CLI_miscGetDiagField(const DiagTarget& target, const FieldRequest& request);
bool isTextField(SQLSMALLINT identifier);
IntegerWidth integerWidthOf(SQLSMALLINT identifier);  // of a field that isn't text

// SQLGetSQLCA: the SQLCA of the latest condition, or of the connection, with the statement's
// results.
SQLRETURN CLI_miscGetSQLCA(const DiagTarget& target, sqlca* out);

}  // namespace zn8
