// The fields of SQLGetDiagField: what each needs, and how it is answered.
#include <cstdio>
#include <cstring>

#include "diag/internal.h"
#include "diag/upcalls.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

enum class Needs : uint8_t {
  Statement = 0x1,
  Connection = 0x2,
  Record = 0x4,
  TextBuffer = 0x8,
  IdleConnection = 0x10,  // it uses what an asynchronous call owns while it runs
};

struct Query : DiagTarget, FieldRequest {
  cliDiagRecord* current = nullptr;            // set for the fields of a record
  IntegerWidth width = IntegerWidth::Integer;  // of the field's type

  const sqlca* ca() const { return current->condition ? &current->condition->ca : nullptr; }

  template <class T>
  SQLRETURN value(const T& answer) const {
    if (out.data() != nullptr) std::memcpy(out.data(), &answer, sizeof answer);
    return SQL_SUCCESS;
  }
  SQLRETURN integer(int64_t answer) const {
    writeInteger(out.data(), answer, width);
    return SQL_SUCCESS;
  }
  SQLRETURN text(std::string_view answer, CodePage source = cpUtf8) const {
    const SQLRETURN rc = out.write(codePagesOf(area), answer, source).rc();
    return out.data() == nullptr && !failed(rc) ? SQL_SUCCESS : rc;
  }
};

struct DynamicFunction {
  std::string_view text;
  int32_t code;
};

DynamicFunction dynamicFunctionOf(const cliStmt& stmt) {
  using enum StmtType;
  struct Row {
    DynamicFunction function;
    std::initializer_list<StmtType> types;
  };
  static const Row rows[] = {
      {{"ALTER TABLE", SQL_DIAG_ALTER_TABLE}, {AlterTable}},
      {{"CREATE INDEX", SQL_DIAG_CREATE_INDEX}, {CreateIndex}},
      {{"CREATE TABLE", SQL_DIAG_CREATE_TABLE}, {CreateTable}},
      {{"CREATE VIEW", SQL_DIAG_CREATE_VIEW}, {CreateView}},
      {{"SELECT CURSOR", SQL_DIAG_SELECT_CURSOR},
       {Select, SelectForUpdate, With, SelectForFetch, Values}},
      {{"DYNAMIC DELETE CURSOR", SQL_DIAG_DYNAMIC_DELETE_CURSOR}, {DeletePositioned}},
      {{"DELETE WHERE", SQL_DIAG_DELETE_WHERE}, {DeleteSearched}},
      {{"DROP INDEX", SQL_DIAG_DROP_INDEX}, {DropIndex}},
      {{"DROP TABLE", SQL_DIAG_DROP_TABLE}, {DropTable}},
      {{"DROP VIEW", SQL_DIAG_DROP_VIEW}, {DropView}},
      {{"GRANT", SQL_DIAG_GRANT}, {Grant}},
      {{"INSERT", SQL_DIAG_INSERT}, {Insert, InsertValues, InsertOther}},
      {{"MERGE", SQL_DIAG_MERGE}, {Merge}},
      {{"CALL", SQL_DIAG_CALL}, {Call}},
      {{"REVOKE", SQL_DIAG_REVOKE}, {Revoke}},
      {{"DYNAMIC UPDATE CURSOR", SQL_DIAG_DYNAMIC_UPDATE_CURSOR}, {UpdatePositioned}},
      {{"UPDATE WHERE", SQL_DIAG_UPDATE_WHERE}, {UpdateSearched}},
  };
  for (const Row& row : rows) {
    if (std::ranges::count(row.types, stmt.sStmtType) != 0) return row.function;
  }
  return {"", SQL_DIAG_UNKNOWN_STATEMENT};
}

SQLRETURN emptyText(const Query& q) { return q.text(""); }

// Who defined the record's SQLSTATE: ODBC its class IM and the subclasses that it added to the
// standard's classes; the standard every other one, the server's own subclasses too.
constexpr std::string_view odbcOrigin = "ODBC 3.0", standardOrigin = "ISO 9075";

bool odbcClass(std::string_view sqlstate) { return sqlstate.starts_with("IM"); }

SQLRETURN classOrigin(const Query& q) {
  const std::string_view sqlstate = CLI_errGetSqlstate(q.area, *q.current);
  return q.text(odbcClass(sqlstate) ? odbcOrigin : standardOrigin);
}

SQLRETURN subclassOrigin(const Query& q) {
  static constexpr std::string_view odbcSubclasses[] = {
      "01S00", "01S01", "01S02", "01S06", "01S07", "07S01", "08S01", "21S01",
      "21S02", "25S01", "25S02", "25S03", "42S01", "42S02", "42S11", "42S12",
      "42S21", "42S22", "HY095", "HY097", "HY098", "HY099", "HY100", "HY101",
      "HY105", "HY107", "HY109", "HY110", "HY111", "HYT00", "HYT01"};
  const std::string_view sqlstate = CLI_errGetSqlstate(q.area, *q.current);
  const bool odbc = odbcClass(sqlstate) || std::ranges::count(odbcSubclasses, sqlstate) != 0;
  return q.text(odbc ? odbcOrigin : standardOrigin);
}
SQLRETURN driverState(const Query& q) { return CLI_diagDriverState(q, q); }
SQLRETURN loadResult(const Query& q) { return CLI_diagLoadResult(*q.stmt, q); }

// The record number is the command; only whole lines are given, so nothing is cut.
SQLRETURN procedureCache(const Query& q) {
  const auto room = size_t(std::max<SQLLEN>(q.out.capacity(), 0));
  return q.text(diagUpcalls.dumpProcCache(*q.stmt, q.record, room));
}

SQLRETURN recordCount(const Query& q) {
  return q.integer(q.isRunningAsynchronously() ? 0 : q.area.records.size());
}

SQLRETURN rowCount(const Query& q) {
  return q.integer(q.area.lRowCount == cliStmt::noRowCount ? -1 : q.area.lRowCount);
}

SQLRETURN cursorRowCount(const Query& q) {
  if (q.out.data() == nullptr) return SQL_SUCCESS;
  const bool open = q.stmt->isCursorOpen();
  const cliStmtOptions& options = q.stmt->stmtOptions;
  const Flags<CursorAttr> cursor = open ? options.flOpenCursorAttrs : options.stmtDefaultWord;
  if (cursor.all({CursorAttr::Scrollable, CursorAttr::Dynamic})) return q.integer(-1);

  int64_t rows = q.stmt->iResultSetSize;
  SQLRETURN rc = SQL_SUCCESS;
  // The cursor manager knows the size, or asks the server for it without moving the cursor.
  if (open && cursor.has(CursorAttr::Scrollable))
    rc = diagUpcalls.queryRowCount(*q.stmt, q.area, rows);
  if (!failed(rc)) q.integer(std::max<int64_t>(rows, -1));
  return rc;
}

SQLRETURN costEstimate(const Query& q) {
  const bool known = q.stmt->flState.any({cliStmtState::Prepared, cliStmtState::Executed});
  return q.integer(known ? q.stmt->iCostEstimate : 0);
}

SQLRETURN statementType(const Query& q) {
  char text[24];
  std::snprintf(text, sizeof text, "%d, %d", static_cast<int>(q.stmt->sStmtSubType),
                static_cast<int>(q.stmt->sStmtType));
  return q.text(text);
}

SQLRETURN deferredPrepareError(const Query& q) {
  if (q.stmt == nullptr || q.isRunningAsynchronously() || q.area.records.empty()) {
    return q.integer(false);
  }
  const auto& first = q.area.records[0].condition;
  return q.integer(first && first->ca.sqlcaid[sqlcaidDeferredPrepare] == deferredPrepareFailed);
}

SQLRETURN serverName(const Query& q) {
  if (q.area.pDbc == nullptr) return emptyText(q);
  return q.text(q.area.pDbc->databaseName, q.area.pDbc->cpLocalChar);
}

SQLRETURN secondaryText(const Query& q) {
  constexpr int16_t firstVersion = 11;
  const sqlca* ca = q.ca();
  const bool exists = isVelmoran(q.area) && q.area.pDbc->serverVersion >= firstVersion && ca &&
                      ca->sqlcode < 0 && ca->sqlerrd[0] != 0 &&
                      std::string_view(ca->sqlerrp, sizeof ca->sqlerrp).starts_with("VMN");
  return exists ? writeMessageText(q.area, *q.current, q.out, TextMode::Secondary) : emptyText(q);
}

// The text lasts until the next such call on the connection.
SQLRETURN messageTextPointer(const Query& q) {
  constexpr SQLLEN capacity = 4096;
  q.out.setLength(sizeof(void*));
  if (q.area.pDbc == nullptr) return SQL_SUCCESS_WITH_INFO;

  Bytes& buffer = q.area.pDbc->messageTextBuffer;
  buffer.resize(capacity);
  const auto makeOut = q.out.isWide() ? OutText::wideBytes : OutText::narrow;
  const SQLRETURN rc = writeMessageText(q.area, *q.current, makeOut(buffer.data(), capacity, {}));
  if (!failed(rc)) q.value(buffer.data());
  return rc;
}

SQLRETURN lineNumber(const Query& q) {
  const bool hasLine = q.ca() && q.ca()->sqlcaid[sqlcaidLineNumber] == lineNumberMark;
  return q.integer(hasLine ? q.ca()->sqlerrd[2] : 0);
}

// The separator is no character, so the tokens are converted one by one.
SQLRETURN messageTokens(const Query& q) {
  if (q.ca() == nullptr) return emptyText(q);
  const AppCodePages pages = codePagesOf(q.area);
  const CodePage target = q.out.isWide() ? cpUtf8 : pages.narrow;
  const std::string_view separator = q.out.isWide() ? "\u00FF" : "\xFF";
  String joined;
  const Vector<String> tokens =
      splitTokens(tokensOf(*q.ca()), q.current->condition->iCodePage, target);
  for (const String& token : tokens) {
    joined.append(&token == tokens.data() ? "" : separator).append(token);
  }
  return q.text(joined, target);
}

SQLRETURN secondSqlca(const Query& q) {
  if (q.out.data() != nullptr && isTracing())
    CLI_utlTraceSqlca(q.area.pDbc->sqlca2, /*force=*/true);
  return q.value(q.area.pDbc->sqlca2);
}

// No server reports a quiesce through the protocol layer.
SQLRETURN quiesceState(const Query& q) {
  q.out.setLength(sizeof(int32_t));
  return q.integer(0);
}

struct Field {
  SQLSMALLINT identifier;
  Flags<Needs> needs;
  SQLRETURN (*answer)(const Query&);
  IntegerWidth width = IntegerWidth::Integer;  // of an integer value
};

using enum Needs;
using enum IntegerWidth;

// clang-format off
constexpr Field fields[] = {
    {SQL_DIAG_RETURNCODE, {}, [](const Query& q) { return q.integer(q.area.sReturnCode); }, Small},
    {SQL_DIAG_NUMBER, {}, recordCount},
    {SQL_DIAG_DEFERRED_PREPARE_ERROR, {}, deferredPrepareError},
    {SQL_DIAG_CONV_TABLE_PTR, {}, driverState},
    {SQL_DIAG_INTERNAL_DIAGNOSTICS, {}, driverState},
    {SQL_DIAG_CSC, TextBuffer, driverState},

    {SQL_DIAG_ROW_COUNT, Statement, rowCount, Length},
    {SQL_DIAG_CURSOR_ROW_COUNT, {Statement, IdleConnection}, cursorRowCount, Length},
    {SQL_DIAG_DYNAMIC_FUNCTION, {Statement, TextBuffer},
     [](const Query& q) { return q.text(dynamicFunctionOf(*q.stmt).text); }},
    {SQL_DIAG_DYNAMIC_FUNCTION_CODE, Statement,
     [](const Query& q) { return q.integer(dynamicFunctionOf(*q.stmt).code); }},
    {SQL_DIAG_SQL_STMT, {Statement, TextBuffer},
     [](const Query& q) { return q.text(q.stmt->pszSqlStmt, sqlTextPage(*q.stmt)); }},
    {SQL_DIAG_STMT_TYPE, {Statement, TextBuffer}, statementType},
    {SQL_DIAG_RELATIVE_COST_ESTIMATE, Statement, costEstimate},
    {SQL_DIAG_ROW_COUNT_ESTIMATE, Statement,
     [](const Query& q) { return q.integer(std::max<int64_t>(q.stmt->iRowCountEstimate, -1)); }},
    {SQL_DIAG_TOLERATED_ERROR, Statement,
     [](const Query& q) { return q.integer(q.stmt->flCursor.has(CursorFlag::ToleratedError)); }},
    {SQL_DIAG_CURSOR_MGR, {Statement, TextBuffer, IdleConnection}, driverState},
    {SQL_DIAG_SP_CACHE, {Statement, TextBuffer}, procedureCache},
    {SQL_DIAG_OVERRIDE_SQLSTATE, Statement, driverState},
    {SQL_DIAG_OVERRIDE_OUTPARAM_BUFF_SIZE, Statement, driverState},
    {SQL_DIAG_CLIENT_TORVEX, {Statement, TextBuffer, IdleConnection}, driverState},
    {SQL_DIAG_SYSMON_INFO, {Statement, TextBuffer, IdleConnection}, driverState},
    {SQL_DIAG_TRANSPORT_POOL_METRICS, {Statement, IdleConnection}, driverState},
    {SQL_DIAG_ZLOAD_RETCODE, Statement, loadResult},
    {SQL_DIAG_ZLOAD_MSGTEXT, {Statement, TextBuffer}, loadResult},

    {SQL_DIAG_SQLCA, Connection, secondSqlca},
    {SQL_DIAG_QUIESCE, Connection, quiesceState},
    {SQL_DIAG_TORVEX_STATISTICS, {Connection, TextBuffer, IdleConnection}, driverState},
    {SQL_DIAG_ELAPSED_SERVER_TIME, Connection, driverState, Length},
    {SQL_DIAG_ELAPSED_NETWORK_TIME, Connection, driverState, Length},
    {SQL_DIAG_ACCUMULATED_SERVER_TIME, Connection, driverState, Length},
    {SQL_DIAG_ACCUMULATED_NETWORK_TIME, Connection, driverState, Length},
    {SQL_DIAG_NETWORK_STATISTICS, Connection, driverState},

    {SQL_DIAG_SQLSTATE, {Record, TextBuffer},
     [](const Query& q) { return q.text(CLI_errGetSqlstate(q.area, *q.current)); }},
    {SQL_DIAG_NATIVE, Record, [](const Query& q) { return q.integer(nativeErrorOf(*q.current)); }},
    {SQL_DIAG_MESSAGE_TEXT, {Record, TextBuffer},
     [](const Query& q) { return writeMessageText(q.area, *q.current, q.out); }},
    {SQL_DIAG_MESSAGE_TEXT_PTR, Record, messageTextPointer, Length},
    {SQL_DIAG_SECONDARY_ERROR_TEXT, {Record, TextBuffer}, secondaryText},
    {SQL_DIAG_CLASS_ORIGIN, {Record, TextBuffer}, classOrigin},
    {SQL_DIAG_SUBCLASS_ORIGIN, {Record, TextBuffer}, subclassOrigin},
    {SQL_DIAG_CONNECTION_NAME, {Record, TextBuffer}, emptyText},
    {SQL_DIAG_SERVER_NAME, {Record, TextBuffer}, serverName},
    {SQL_DIAG_ROW_NUMBER, Record, [](const Query& q) { return q.integer(q.current->iRowNumber); },
     Length},
    {SQL_DIAG_COLUMN_NUMBER, Record,
     [](const Query& q) { return q.integer(q.current->iColumnNumber); }},
    {SQL_DIAG_BYTES_PROCESSED, Record,
     [](const Query& q) { return q.integer(q.current->iBytesProcessed); }},
    {SQL_DIAG_LINE_NUMBER, Record, lineNumber},
    {SQL_DIAG_ERRMC, {Record, TextBuffer}, messageTokens},
};
// clang-format on

const Field* findField(SQLSMALLINT identifier) {
  const Field* field = std::ranges::find(fields, identifier, &Field::identifier);
  return field == std::end(fields) ? nullptr : field;
}

}  // namespace

bool isTextField(SQLSMALLINT identifier) {
  const Field* field = findField(identifier);
  return field != nullptr && field->needs.has(TextBuffer);
}

IntegerWidth integerWidthOf(SQLSMALLINT identifier) {
  const Field* field = findField(identifier);
  return field != nullptr ? field->width : IntegerWidth::Integer;
}

SQLRETURN CLI_miscGetDiagField(const DiagTarget& target, const FieldRequest& request) {
  const bool lengthIsInput = request.identifier == SQL_DIAG_OVERRIDE_SQLSTATE ||
                             request.identifier == SQL_DIAG_OVERRIDE_OUTPARAM_BUFF_SIZE;
  if (!lengthIsInput) request.out.setLength(0);
  postEndOfData(target, "SQLGetDiF");

  const Field* field = findField(request.identifier);
  if (field == nullptr) return SQL_ERROR;
  const Flags<Needs> needs = field->needs;
  cliDiagArea& area = target.area;
  if (needs.has(Statement) && target.stmt == nullptr) return SQL_ERROR;
  if (needs.has(Connection) && area.pDbc == nullptr) return SQL_ERROR;
  if (needs.has(IdleConnection) && area.pDbc->isAsyncCallRunning()) return SQL_ERROR;

  Query query{target, request};
  query.width = field->width;
  if (needs.has(Record)) {
    if (request.record < 1) return SQL_ERROR;
    const size_t index = request.record - 1;
    if (target.isRunningAsynchronously() || index >= area.records.size()) return SQL_NO_DATA;
    query.current = &area.records[index];
  }
  if (needs.has(TextBuffer) && request.out.capacity() < 0) return SQL_ERROR;
  return field->answer(query);
}

}  // namespace zn8
