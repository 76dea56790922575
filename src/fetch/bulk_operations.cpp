// SQLBulkOperations: adds the rows of the bound arrays, and changes or reads the rows whose
// bookmarks the bound bookmark column holds, on a keyset-driven or dynamic cursor.
#include "fetch/positioned.h"
#include "request/request.h"

namespace zn8 {
namespace {

const StateCheck<cliStmt> keysetOrDynamic{[](const cliStmt& stmt) {
                                            const Flags<CursorAttr> word = cursorAttributes(stmt);
                                            return isKeysetDriven(word) ||
                                                   isDynamicScrollable(word);
                                          },
                                          Msg::NotCapable};

const StateCheck<cliStmt> notReadOnly{
    [](const cliStmt& stmt) { return !refusesForConcurrency(stmt); }, Msg::InvalidOption};

bool isChange(SQLSMALLINT operation) {
  return operation == SQL_ADD || operation == SQL_UPDATE_BY_BOOKMARK ||
         operation == SQL_DELETE_BY_BOOKMARK;
}

// For the fetch of one row: the bindings of every column point at one element of the arrays, so
// that the row lands there.
class BindingsAtElement {
 public:
  BindingsAtElement(cliDescriptor& ard, int64_t element)
      : ard_(ard), saved_(ard.app), offset_(ard.pBindOffsetPtr) {
    for (cliAppDescRecord& record : ard.app) {
      const BoundValue bound = ard.addressesOf(record, size_t(element - 1));
      record.pBuffer = bound.data;
      record.OctetLengthPtr = bound.octetLength;
      record.IndicatorPtr = record.IndicatorPtr ? bound.indicator : nullptr;
      record.CardinalityPtr = bound.cardinality;
    }
    ard.pBindOffsetPtr = nullptr;
    ard.bindGeneration.bump();
  }
  BindingsAtElement(const BindingsAtElement&) = delete;
  ~BindingsAtElement() {
    ard_.app = std::move(saved_);
    ard_.pBindOffsetPtr = offset_;
    ard_.bindGeneration.bump();
  }

 private:
  cliDescriptor& ard_;
  cliAppDescRecords saved_;
  SQLLEN* offset_;
};

SQLUSMALLINT* statusOf(const cliStmt& stmt, int64_t element) {
  SQLUSMALLINT* statuses = stmt.pIRD->pArrayStatusPtr;
  return statuses ? statuses + element - 1 : nullptr;
}

// Each row is fetched alone, on its bookmark, into its own element of the bound arrays. A bookmark
// past the rows finds none: when no bookmark finds a row there is no data, and when only some do,
// each of the others is a row in error and its status says no row.
SQLRETURN fetchByBookmark(cliStmt& stmt) {
  cliDbc& dbc = *stmt.pDbcInfo;
  const auto rows = int64_t(std::max<SQLULEN>(stmt.pARD->uiArraySize, 1));
  SQLRETURN rc = SQL_SUCCESS;
  bool warned = false;
  Vector<int64_t> notFound;
  for (int64_t element = 1; element <= rows; ++element) {
    const std::optional<int64_t> bookmark = CLI_scrolBookmarkOf(stmt, element);
    if (!bookmark || *bookmark < 1) {
      CLI_errPostMsg(Msg::InvalidBookmark, stmt.diag, element);
      rc = SQL_ERROR;
      break;
    }
    stmt.sLastFetch = FetchKind::BulkOperations;
    const BindingsAtElement bindings(*stmt.pARD, element);
    SQLUSMALLINT* status = statusOf(stmt, element);
    rc = CLI_sqlFetch(stmt, {FetchType::Absolute, *bookmark}, 1, nullptr, status, dbc.sqlcaConn,
                      stmt.diag);
    if (rc == SQL_NO_DATA) {
      notFound.push_back(element);
      if (status) *status = SQL_ROW_NOROW;
    } else if (failed(rc)) {
      break;
    }
    warned = warned || rc == SQL_SUCCESS_WITH_INFO;
  }
  if (SQLULEN* processed = stmt.pIRD->pRowsProcessedPtr) *processed = SQLULEN(rows);
  if (stmt.isCursorOpen()) stmt.sLastFetch = FetchKind::BulkOperations;
  if (failed(rc)) return rc;
  if (notFound.size() == size_t(rows)) return SQL_NO_DATA;
  for (const int64_t element : notFound) CLI_errPostMsg(Msg::ErrorInRow, stmt.diag, element);
  return warned || !notFound.empty() ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

// The bookmark column is record 0, which the descriptor's count leaves out: bound alone, it counts
// 0.
bool bookmarkBound(const cliStmt& stmt) {
  const cliDescriptor& ard = *stmt.pARD;
  return !ard.app.empty() && ard.app[0].pBuffer;
}

// The worker of SQLBulkOperations, also for the asynchronous listener.
SQLRETURN CLI_bulkOperations(cliStmt& stmt, SQLSMALLINT operation) {
  const bool byBookmark = operation == SQL_UPDATE_BY_BOOKMARK ||
                          operation == SQL_DELETE_BY_BOOKMARK || operation == SQL_FETCH_BY_BOOKMARK;
  if (byBookmark && !bookmarkBound(stmt)) return fail(stmt.diag, Msg::FunctionSequenceError);
  stmt.positioned.rowErrorCount = 0;
  stmt.positioned.operatedOn = true;
  SQLRETURN rc = SQL_SUCCESS;
  switch (operation) {
    case SQL_ADD: rc = CLI_bulkFinishAdd(stmt, stmt.diag); break;
    case SQL_UPDATE_BY_BOOKMARK: rc = CLI_bulkUpdateByBookmark(stmt, stmt.diag); break;
    case SQL_DELETE_BY_BOOKMARK: rc = CLI_bulkDeleteByBookmark(stmt, stmt.diag); break;
    case SQL_FETCH_BY_BOOKMARK: rc = fetchByBookmark(stmt); break;
    default: return fail(stmt.diag, Msg::InvalidOption);
  }
  if (!stmt.isCursorOpen()) CLI_scrolReleaseContext(stmt);
  return rc;
}

}  // namespace
}  // namespace zn8

using namespace zn8;

extern "C" {

SQLRETURN SQL_API SQLBulkOperations(SQLHSTMT hStmt, SQLSMALLINT Operation) {
  const auto worker = [=](cliStmt& stmt) { return CLI_bulkOperations(stmt, Operation); };
  const auto run = [&](const Call<cliStmt>& call) {
    return onStatement(
        call, hStmt,
        [&](TraceArgs& t) { t.handle("hStmt", hStmt).integer("sOperation", Operation); },
        KeptStatementWorker{worker, [&] { return KeptWorker(worker); }});
  };
  // A change through a read-only cursor is refused for its concurrency, whatever its kind.
  if (isChange(Operation)) {
    return run({Api::BulkOperations,
                {Check::sessionAlive, Check::noOpenChain, Check::noLoadRunning, notReadOnly,
                 keysetOrDynamic, Check::noDataNeeded, Check::noOpenCompound, Check::executedOrOpen,
                 Check::cursorOpen},
                {Trait::Asynchronous}});
  }
  return run(
      {Api::BulkOperations,
       {Check::sessionAlive, Check::noOpenChain, Check::noLoadRunning, keysetOrDynamic,
        Check::noDataNeeded, Check::noOpenCompound, Check::executedOrOpen, Check::cursorOpen},
       {Trait::Asynchronous}});
}
}
