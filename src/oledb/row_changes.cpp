// Rows of an open rowset inserted, updated and deleted for the OLE DB provider. The statements
// are those that SQLSetPos generates against the cursor's base table, on the same internal
// statements; the consumer's bindings are bound to their markers, and the row handles that the
// rowset fetches handed out name the rows.
#include <algorithm>

#include "convert/byte_order.h"
#include "convert/convert.h"
#include "csm/csm.h"
#include "diag/diag.h"
#include "exec/exec.h"
#include "fetch/fetch.h"
#include "oledb/bindings.h"
#include "oledb/internal.h"
#include "oledb/rowset.h"
#include "request/request.h"

namespace zn8 {
namespace {

bool hasStatus(const DBBINDING& binding) { return (binding.dwPart & DBPART_STATUS) != 0; }

DBSTATUS statusOf(const DBBINDING& binding, const uint8_t* data) {
  return hasStatus(binding) ? loadNumber<uint32_t>(data + binding.obStatus)
                            : DBSTATUS(DBSTATUS_S_OK);
}

void setStatus(const DBBINDING& binding, uint8_t* data, DBSTATUS status) {
  if (hasStatus(binding)) storeNumber(data + binding.obStatus, uint32_t(status));
}

// The row of the rowset that a handle names; a null handle names the cursor's current row.
std::optional<int64_t> rowOf(const cliStmt& stmt, HROW hRow) {
  const CCB* ccb = stmt.pCCB;
  if (!ccb) return std::nullopt;
  if (hRow == 0) return ccb->iCurrentRow + 1;
  return CLI_oledbRowOf(stmt, hRow);
}

// ---- Matching the bindings with the columns ----

// What a change makes of the consumer's bindings: the columns its statement names, and for each
// binding that takes a marker a parameter row.
struct ChangePlan {
  Vector<ChangedColumn> columns;
  Vector<uint16_t> markedColumns;    // those of `columns` that take a marker
  Vector<cliOledbParamInfo> params;  // one for each binding
  int32_t markers = 0;
};

// A binding that can't be matched: its status says why, later bindings are not looked at.
SQLRETURN refuseBinding(const ConsumerRow& row, size_t index, DBSTATUS status, Msg message,
                        cliDiagArea& diag) {
  setStatus(*row.bindings[index], row.data, status);
  for (size_t later = index + 1; later < row.bindings.size(); ++later)
    setStatus(*row.bindings[later], row.data, DBSTATUS_E_UNAVAILABLE);
  CLI_errPostMsg(message, diag, unknownRow, int32_t(index));
  return SQL_ERROR;
}

void describeParameter(const cliStmt& stmt, const dataDescriptor& description, uint16_t column,
                       DBSTATUS status, cliOledbParamInfo& param) {
  const ColumnParameter sent = CLI_scrolColumnParameter(stmt, description, column);
  const bool decimal = typeDesc(*stmt.pDbcInfo, sent.type).flags.has(TypeFlag::PrecisionAndScale);
  param.info.ulParamSize = DBLENGTH(sent.size);
  param.info.bPrecision = decimal ? uint8_t(sent.size) : 0;
  param.info.bScale = decimal ? uint8_t(sent.digits) : 0;
  param.sSqlddType = int16_t(sent.type);
  param.cbValue = status == DBSTATUS_S_ISNULL ? SQL_NULL_DATA : 0;
}

// Matches the bindings, in ascending ordinal order, with the columns that the statement may
// name. A binding that names no such column, or comes out of order, is refused: it would take
// another column's marker.
SQLRETURN planColumns(cliStmt& stmt, RowChangeKind kind, const dataDescriptor& description,
                      const ConsumerRow& row, ChangePlan& plan, cliDiagArea& diag) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  const bool takesDefault = kind == RowChangeKind::Insert ? dbc.can(Capability::InsertDefault)
                                                          : dbc.can(Capability::UpdateDefault);
  const size_t columns = description.size();
  if (row.bindings.empty()) {
    // Every column the statement may name takes its default.
    for (size_t c = 1; c <= columns; ++c)
      if (CLI_scrolIsChangeable(stmt, description, c))
        plan.columns.push_back({uint16_t(c), ValueForm::Default});
    return SQL_SUCCESS;
  }
  plan.params.assign(row.bindings.size(), cliOledbParamInfo{});
  DBORDINAL previous = 0;
  for (size_t i = 0; i < row.bindings.size(); ++i) {
    const DBBINDING& binding = *row.bindings[i];
    const DBORDINAL ordinal = binding.iOrdinal;
    if (ordinal <= previous || ordinal > columns ||
        !CLI_scrolIsChangeable(stmt, description, size_t(ordinal))) {
      return refuseBinding(row, i, DBSTATUS_E_BADACCESSOR, Msg::InvalidColumnNumber, diag);
    }
    previous = ordinal;
    const auto column = uint16_t(ordinal);
    const DBSTATUS status = statusOf(binding, row.data);
    if (status == DBSTATUS_S_IGNORE && kind == RowChangeKind::Update) continue;
    if (status == DBSTATUS_S_DEFAULT || status == DBSTATUS_S_IGNORE) {
      if (!takesDefault)
        return refuseBinding(row, i, DBSTATUS_E_BADSTATUS, Msg::InvalidArgument, diag);
      plan.columns.push_back({column, ValueForm::Default});
      continue;
    }
    plan.columns.push_back({column, ValueForm::Marker});
    plan.markedColumns.push_back(column);
    describeParameter(stmt, description, column, status, plan.params[i]);
    ++plan.markers;
  }
  return SQL_SUCCESS;
}

// Frees the driver's buffers of the parameter rows whatever becomes of the change.
class ParamRows {
 public:
  explicit ParamRows(Vector<cliOledbParamInfo>& rows) : rows_(rows) {}
  ParamRows(const ParamRows&) = delete;
  ~ParamRows() { CLI_oledbFreeParamBuffers(rows_); }

 private:
  Vector<cliOledbParamInfo>& rows_;
};

// Prepares the change's statement and binds the consumer's values to it.
SQLRETURN prepareAndBind(cliStmt& stmt, RowChangeKind kind, const dataDescriptor& description,
                         const ConsumerRow& consumer, ChangePlan& plan, cliStmt*& internal,
                         cliDiagArea& diag) {
  if (const SQLRETURN rc =
          CLI_scrolPrepareChange(stmt, kind, description, plan.columns, internal, diag);
      failed(rc)) {
    return rc;
  }
  const ConsumerRow row{consumer.bindings, plan.params, consumer.data};
  return CLI_oledbBindParameters(*internal, diag, row, plan.markers, {}, SkippedBindings::LeftOut);
}

// Runs the change; the values of storage objects follow in pieces.
SQLRETURN execute(cliStmt& internal, cliDiagArea& diag) {
  const SQLRETURN rc = CLI_execExecute(internal, diag);
  return rc == SQL_NEED_DATA ? CLI_oledbSendStreams(internal, diag) : rc;
}

struct Described {
  const dataDescriptor* description = nullptr;
  SQLRETURN rc = SQL_SUCCESS;
};

Described describe(cliStmt& stmt, RowChangeKind kind, cliDiagArea& diag) {
  if (const std::optional<SQLRETURN> refused = CLI_scrolRefuseChange(stmt, kind, diag))
    return {nullptr, *refused};
  Described out;
  out.description = CLI_scrolBaseDescription(stmt, diag, out.rc);
  return out;
}

// ---- Insertion ----

// The new row, which the server's cursor doesn't hold, becomes the rowset and its handle the
// consumer's.
SQLRETURN makeInsertedRowCurrent(cliStmt& stmt, cliOledbFetchInfo& info, cliDiagArea& diag) {
  CLI_oledbSaveRowsetPosition(stmt, info);
  cliDbc& dbc = *stmt.pDbcInfo;
  const SQLRETURN rc =
      CLI_sqlFetch(stmt, {FetchType::Last}, 1, nullptr, nullptr, dbc.sqlcaConn, diag);
  if (!SQL_SUCCEEDED(rc)) return rc;
  CLI_oledbNewRowset(stmt);
  info.eLastFetchKind = ZN8OLEDB_FETCH_INSERTED;
  const Vector<RowHandle*> rows = csmListRowsetRows(*stmt.pCCB, {});
  if (info.rghRows) {
    for (size_t i = 0; i < rows.size(); ++i) info.rghRows[i] = CLI_oledbHandleOf(stmt, *rows[i]);
  }
  info.cRowsObtained = rows.size();
  return rc;
}

SQLRETURN insertRow(cliStmt& stmt, const ConsumerRow& consumer, cliOledbFetchInfo& info) {
  cliDiagArea& diag = stmt.diag;
  const Described described = describe(stmt, RowChangeKind::Insert, diag);
  if (!described.description) return described.rc;
  // The new row joins the rows that the client keeps, which only a cursor that scrolls has; a
  // dynamic cursor meets it at the server, where a later fetch finds it. Elsewhere the consumer
  // could never be handed the row it inserted.
  const CCB* ccb = stmt.pCCB;
  if (!ccb || !ccb->isScrollable()) return fail(diag, Msg::NotCapable);
  if (const SQLRETURN rc = CLI_scrolCountRowsBeforeAdding(stmt, diag); failed(rc)) return rc;

  ChangePlan plan;
  if (const SQLRETURN rc =
          planColumns(stmt, RowChangeKind::Insert, *described.description, consumer, plan, diag);
      failed(rc)) {
    return rc;
  }
  const ParamRows freed(plan.params);
  if (plan.columns.empty()) return fail(diag, Msg::FunctionSequenceError);
  cliStmt* internal = nullptr;
  if (const SQLRETURN rc = prepareAndBind(stmt, RowChangeKind::Insert, *described.description,
                                          consumer, plan, internal, diag);
      failed(rc)) {
    return rc;
  }
  const SQLRETURN rc = execute(*internal, diag);
  if (!SQL_SUCCEEDED(rc)) return rc;
  int64_t resultRow = 0;
  if (const SQLRETURN kept = CLI_scrolKeepInsertedRow(stmt, plan.markedColumns, resultRow, diag);
      failed(kept)) {
    return kept;
  }
  info.cRowsObtained = 0;
  if (resultRow == 0) return rc;  // inserted, but not among the rows the cursor keeps
  const SQLRETURN current = makeInsertedRowCurrent(stmt, info, diag);
  return failed(current) ? current : rc;
}

// ---- Update ----

SQLRETURN updateRow(cliStmt& stmt, HROW hRow, const ConsumerRow& consumer) {
  cliDiagArea& diag = stmt.diag;
  const std::optional<int64_t> row = rowOf(stmt, hRow);
  if (!row || hRow == 0) return fail(diag, Msg::InvalidCursorPosition);
  const Described described = describe(stmt, RowChangeKind::Update, diag);
  if (!described.description) return described.rc;

  ChangePlan plan;
  if (const SQLRETURN rc =
          planColumns(stmt, RowChangeKind::Update, *described.description, consumer, plan, diag);
      failed(rc)) {
    return rc;
  }
  const ParamRows freed(plan.params);
  SQLRETURN rc = SQL_SUCCESS;
  if (!plan.columns.empty()) {
    cliStmt* internal = nullptr;
    rc = prepareAndBind(stmt, RowChangeKind::Update, *described.description, consumer, plan,
                        internal, diag);
    if (failed(rc)) return rc;
    CLI_getdataResetForFetch(stmt);
    rc = CLI_scrolPositionForChange(stmt, *row, diag);
    if (failed(rc)) return rc;
    // A dynamic cursor's row is named by its key, whose values follow those of the SET.
    rc = CLI_scrolBindRowKey(stmt, RowChangeKind::Update, *described.description, *row,
                             SQLUSMALLINT(plan.markers + 1), diag);
    if (failed(rc)) return rc;
    rc = execute(*internal, diag);
  }
  // Each update is followed by one fetch of the row's new values.
  if (SQL_SUCCEEDED(rc))
    csmMarkRow(*stmt.pCCB, *row, RowFlag::ChangedByConsumer, RowFlag::Refreshed);
  return rc;
}

// ---- Deletion ----

SQLRETURN deleteRow(cliStmt& stmt, HROW hRow, bool rebuild) {
  cliDiagArea& diag = stmt.diag;
  const std::optional<int64_t> row = rowOf(stmt, hRow);
  if (!row) return fail(diag, Msg::InvalidCursorPosition);
  const Described described = describe(stmt, RowChangeKind::Delete, diag);
  if (!described.description) return described.rc;

  cliStmt* internal = CLI_scrolChangeStatement(stmt, RowChangeKind::Delete);
  if (!internal || rebuild) {
    if (const SQLRETURN rc = CLI_scrolPrepareChange(stmt, RowChangeKind::Delete,
                                                    *described.description, {}, internal, diag);
        failed(rc)) {
      return rc;
    }
  }
  if (const SQLRETURN rc = CLI_scrolPositionForChange(stmt, *row, diag); failed(rc)) return rc;
  if (const SQLRETURN rc =
          CLI_scrolBindRowKey(stmt, RowChangeKind::Delete, *described.description, *row, 1, diag);
      failed(rc)) {
    return rc;
  }
  const SQLRETURN rc = CLI_execExecute(*internal, diag);
  if (SQL_SUCCEEDED(rc) && hRow != 0) csmMarkRow(*stmt.pCCB, *row, RowFlag::Hole);
  return rc;
}

ConsumerRow consumerRow(uint64_t count, DBBINDING** bindings, void* data) {
  if (count == 0 || !bindings) return {{}, {}, static_cast<uint8_t*>(data)};
  return {{bindings, size_t(count)}, {}, static_cast<uint8_t*>(data)};
}

// Bindings that name values need the row buffer they lie in.
bool bindingsAreSound(uint64_t count, DBBINDING** bindings, const void* data) {
  if (count == 0) return true;
  if (!bindings || !data || count > uint64_t(INT16_MAX)) return false;
  return std::all_of(bindings, bindings + count, [](const DBBINDING* b) { return b != nullptr; });
}

}  // namespace

SQLRETURN CLI_oledbInsertRow(cliStmt& stmt, uint64_t count, DBBINDING** bindings, void* data,
                             cliOledbFetchInfo* info) {
  if (!info || !bindingsAreSound(count, bindings, data))
    return fail(stmt.diag, Msg::InvalidArgument);
  return insertRow(stmt, consumerRow(count, bindings, data), *info);
}

SQLRETURN CLI_oledbUpdateRow(cliStmt& stmt, HROW hRow, uint64_t count, DBBINDING** bindings,
                             void* data) {
  if (!bindingsAreSound(count, bindings, data)) return fail(stmt.diag, Msg::InvalidArgument);
  return updateRow(stmt, hRow, consumerRow(count, bindings, data));
}

SQLRETURN CLI_oledbDeleteRow(cliStmt& stmt, HROW hRow, bool rebuild) {
  return deleteRow(stmt, hRow, rebuild);
}

}  // namespace zn8
