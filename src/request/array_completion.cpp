// The completion of an execute that sent an array of parameter sets: per-set statuses, row numbers
// on the diagnostics, the row count and the chain counters.
#include <algorithm>
#include <new>

#include "api/util.h"
#include "request/internal.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

// Conditions that only describe the others; a set's outcome never rests on them.
constexpr int32_t passedOverSqlcodes[] = {252, -253, -254};

// Where the server counts the rows that a set changed.
constexpr size_t rowsFigure = 2;

// What the sets of the reply came to, all together.
struct ArrayOutcome {
  bool errorSeen = false;
  bool warningSeen = false;
  bool everySetFoundNoRow = true;  // each set's condition was that it matched no row
};

// A condition that was not posted, being ignored, leaves no outcome behind.
SQLRETURN outcomeOf(int32_t sqlcode, SQLRETURN posted) {
  return sqlcode == Sqlcode::noData && posted != SQL_SUCCESS ? SQLRETURN{SQL_NO_DATA} : posted;
}

class ArrayCompletion {
 public:
  ArrayCompletion(zn8UCinterface& uci, cliStmt& stmt, std::span<const sqlca> rows, bool wholeArray)
      : uci_(uci),
        dbc_(*uci.owner),
        stmt_(stmt),
        rows_(rows),
        wholeArray_(wholeArray),
        ca_(uci.pSqlca ? *uci.pSqlca : dbc_.sqlcaConn),
        sets_(std::max<size_t>(stmt.pAPD->uiArraySize, 1)),
        info_(std::move(uci.diagnostics)) {}

  void run() {
    if (!hasSqlca() || ca_.sqlcode >= 0) followTransactionState();
    const bool endFailed = followUnitOfWork();
    const bool refused = hasSqlca() && ca_.sqlcode < 0;
    bool post = false;
    if (refused && !endFailed && !info_) {
      // The whole array was refused: nothing of the sets is known.
      post = !(dbc_.flReplyStatus.has(ReplyStatus::Error) && !requestDiag(dbc_).records.empty());
    } else {
      if (!endFailed && !info_ && (hasSqlca() || wholeArray_)) {
        post = hasSqlca() && !dbc_.fIgnoreWarnings &&
               (ca_.sqlcode > 0 || ca_.sqlwarn[0] == warningFlag);
        takeArrayRowCount();
      }
      processRows();
    }
    if (post) postArraySqlca();
    finishCounts();
    finishRows();
  }

  bool hasSqlca() const { return uci_.replyInfo.has(ReplyInfo::HasSqlca); }
  Reply reply() { return {uci_, dbc_, &stmt_, cliReplyKind::Execute, ca_}; }

  void followTransactionState() {
    Reply answer = reply();
    updateStatement(answer);
  }

  // Whether a commit or rollback that came with the reply could not be followed: the reply's
  // SQLCA is then not reported, but the sets are still completed.
  bool followUnitOfWork() {
    const bool committed = uci_.replyInfo.has(ReplyInfo::Committed);
    const bool rolledBack = uci_.replyInfo.has(ReplyInfo::RolledBack);
    if (!committed && !rolledBack) return false;
    SQLRETURN rc = SQL_SUCCESS;
    if (rolledBack) {
      traceNote("ROLLBACK REPLY RECEIEVED", 1);
      dbc_.fSavepointSet = false;
      rc = CLI_utlEndTransaction(dbc_, {.rollback = true}, requestDiag(dbc_));
    } else {
      traceNote("COMMIT REPLY RECEIVED", 1);
      rc = CLI_utlEndTransaction(dbc_, {}, requestDiag(dbc_));
    }
    if (!failed(rc)) return false;
    traceNote("Transaction end failed", rc);
    return true;
  }

  void takeArrayRowCount() {
    stmt_.iRowCount = ca_.sqlerrd[rowsFigure];
    stmt_.iResultSetSize = cliStmt::unknownCount;
  }

  bool skipped(size_t set) const {
    const SQLUSMALLINT* operations = stmt_.pAPD->pArrayStatusPtr;
    return operations && operations[set] != SQL_PARAM_PROCEED;
  }

  void setStatus(size_t set, SQLUSMALLINT status) {
    if (SQLUSMALLINT* statuses = stmt_.pIPDExternal->pArrayStatusPtr; statuses && set < sets_) {
      statuses[set] = status;
    }
  }

  // Passes over sets that are not sent, from `set` on; gives the next one that was.
  size_t nextSent(size_t set) {
    for (; set < sets_ && skipped(set); ++set) setStatus(set, SQL_PARAM_UNUSED);
    return set;
  }

  size_t firstSet() const {
    return dbc_.pChainStmt ? size_t(std::max(dbc_.iChainSuccessCount, 0)) : 0;
  }

  void processRows() {
    if (!stmt_.pDescribedInputDD && uci_.describedInput) {
      stmt_.pDescribedInputDD = std::move(uci_.describedInput);
    }
    if (dbc_.flReplyStatus.has(ReplyStatus::Error) && !stmt_.flState.has(cliStmtState::Prepared)) {
      return markUnreported();
    }
    if (wholeArray_) {
      dbc_.flReplyStatus.clear();
      if (info_) postAllElements();
      return;
    }

    stmt_.iResultSetSize = cliStmt::unknownCount;
    stmt_.iRowCount = 0;
    stmt_.rowSqlcodes.assign(sets_, 0);
    ArrayOutcome outcome;
    size_t set = nextSent(firstSet());
    for (size_t row = 0; row < rows_.size() && set < sets_; ++row) {
      completeSet(row, set, outcome);
      set = nextSent(set + 1);
    }
    dbc_.flReplyStatus.clear();
    if (outcome.errorSeen) {
      dbc_.flReplyStatus.set(ReplyStatus::Error);
    } else if (outcome.warningSeen && outcome.everySetFoundNoRow && stmt_.iRowCount == 0) {
      // A statement that changes no row has no data, with an array as with one set.
      dbc_.flReplyStatus.set(ReplyStatus::NoData);
    } else if (outcome.warningSeen) {
      dbc_.flReplyStatus.set(ReplyStatus::Warning);
    }
  }

  // An error before the statement was prepared: the first set is blamed, the rest are unknown.
  void markUnreported() {
    size_t set = nextSent(firstSet());
    setStatus(set, SQL_PARAM_ERROR);
    for (size_t row = 1; row < rows_.size(); ++row) {
      set = nextSent(set + 1);
      setStatus(set, SQL_PARAM_DIAG_UNAVAILABLE);
    }
  }

  // A set that the server answered with success and whose values posted nothing, as nearly every
  // set of an array is: its count and status, with none of the checks below. False for any other.
  bool completePlainSet(size_t row, size_t set, ArrayOutcome& outcome) {
    const sqlca& ca = rows_[row];
    const auto& posted = stmt_.pRowInputStatus;
    if (info_ || ca.sqlcode != Sqlcode::success || (set < posted.size() && posted[set].any()))
      return false;
    dbc_.flReplyStatus.clear();
    stmt_.rowSqlcodes[set] = 0;
    outcome.everySetFoundNoRow = false;
    const int32_t changed = ca.sqlerrd[rowsFigure];
    stmt_.iRowCount += changed;
    storeRowCount(set, changed);
    setStatus(set, SQL_PARAM_SUCCESS);
    return true;
  }

  void completeSet(size_t row, size_t set, ArrayOutcome& outcome) {
    if (completePlainSet(row, set, outcome)) return;
    Flags<ReplyStatus>& status = dbc_.flReplyStatus;
    status = set < stmt_.pRowInputStatus.size() ? stmt_.pRowInputStatus[set] : Flags<ReplyStatus>{};
    const sqlca& ca = rows_[row];
    int32_t& rowSqlcode = stmt_.rowSqlcodes[set];
    rowSqlcode = 0;
    if (info_) {
      postElementsOfRow(row, set, rowSqlcode);
    } else {
      rowSqlcode = postRowSqlca(ca, set);
    }
    if (rowSqlcode != Sqlcode::noData || !status.has(ReplyStatus::Warning))
      outcome.everySetFoundNoRow = false;

    const int32_t changed = ca.sqlerrd[rowsFigure];
    if (status.has(ReplyStatus::Error)) {
      outcome.errorSeen = true;
      setStatus(set, SQL_PARAM_ERROR);
      return;
    }
    stmt_.iRowCount += changed;
    if (status.any({ReplyStatus::Warning, ReplyStatus::NoData})) {
      outcome.warningSeen = true;
      setStatus(set, SQL_PARAM_SUCCESS_WITH_INFO);
      return;
    }
    rowSqlcode = 0;
    storeRowCount(set, changed);
    setStatus(set, SQL_PARAM_SUCCESS);
  }

  // Only where the execution made an array for them.
  void storeRowCount(size_t set, int32_t changed) {
    if (set >= stmt_.pRowCounts.size()) return;
    stmt_.pRowCounts[set] = static_cast<uint32_t>(std::max(changed, 0));
  }

  void noteOutcome(SQLRETURN rc) {
    if (rc == SQL_ERROR) dbc_.flReplyStatus.set(ReplyStatus::Error);
    if (rc == SQL_SUCCESS_WITH_INFO) dbc_.flReplyStatus.set(ReplyStatus::Warning);
    if (rc == SQL_NO_DATA) dbc_.flReplyStatus.set(ReplyStatus::NoData);
  }

  // The conditions of one reply row, which the block lists in row order.
  void postElementsOfRow(size_t row, size_t set, int32_t& rowSqlcode) {
    const auto& elements = info_->elements;
    for (; nextElement_ < elements.size(); ++nextElement_) {
      const auto& element = elements[nextElement_];
      if (element.row != 0 && element.row != int64_t(row) + 1) return;
      if (std::ranges::count(passedOverSqlcodes, element.sqlcode) > 0) continue;
      const int64_t number = element.row == 0 ? 0 : int64_t(set) + 1;
      const ServerErrorContext context{.kind = stmt_.sStmtType, .row = number};
      const SQLRETURN rc = CLI_errPostServerError(*info_, nextElement_, requestDiag(dbc_), context);
      rowSqlcode = element.sqlcode;
      noteOutcome(outcomeOf(element.sqlcode, rc));
      postedElements_ = true;
    }
  }

  bool isOfNoInterest(const sqlca& ca) const {
    if (ca.sqlcode == Sqlcode::cursorNotOpen && cliGlobalCB.fMultiConnect) return true;
    const bool consequence = ca.sqlcode == Sqlcode::cursorNotPrepared ||
                             ca.sqlcode == Sqlcode::statementNotPrepared ||
                             ca.sqlcode == Sqlcode::implicitPrepareFailed;
    return consequence && dbc_.flReplyStatus.has(ReplyStatus::Error) &&
           !requestDiag(dbc_).records.empty();
  }

  // Gives the set's SQLCODE as posted. Only an SQLCA that is posted is copied: most are plain.
  int32_t postRowSqlca(const sqlca& given, size_t set) {
    if (given.sqlcode == Sqlcode::success && dbc_.flReplyStatus.none()) return given.sqlcode;
    sqlca ca = given;
    const ServerErrorContext context{.kind = stmt_.sStmtType, .row = int64_t(set) + 1};
    // A set that changed no rows has a warning, unless the settings ignore it whole.
    if (ca.sqlcode == Sqlcode::noData) {
      if (CLI_errPostServerError(ca, requestDiag(dbc_), context) != SQL_SUCCESS) {
        dbc_.flReplyStatus.set(ReplyStatus::Warning);
      }
      return ca.sqlcode;
    }
    if (!isOfNoInterest(ca)) postSqlca(dbc_, ca, context);
    return ca.sqlcode;
  }

  void postAllElements() {
    const ServerErrorContext context{.kind = stmt_.sStmtType, .row = SQL_NO_ROW_NUMBER};
    for (size_t index = 0; index < info_->elements.size(); ++index) {
      const SQLRETURN rc = CLI_errPostServerError(*info_, index, requestDiag(dbc_), context);
      noteOutcome(outcomeOf(info_->elements[index].sqlcode, rc));
    }
    postedElements_ = true;
    Flags<ReplyStatus>& status = dbc_.flReplyStatus;
    if (status.any({ReplyStatus::Error, ReplyStatus::NoData})) status.clear(ReplyStatus::Warning);
    if (status.has(ReplyStatus::Error)) status.clear(ReplyStatus::NoData);
  }

  void postArraySqlca() {
    if (info_) return postAllElements();
    postSqlca(dbc_, ca_, {.kind = stmt_.sStmtType, .row = SQL_NO_ROW_NUMBER});
  }

  void finishCounts() {
    if (info_) stmt_.iRowCount = info_->rowCount;
    if (!dbc_.fArrayInputChain) dbc_.iChainRowCount += std::max<int64_t>(stmt_.iRowCount, 0);
    if (dbc_.fCompoundOpen && stmt_.iRowCount > 0) {
      dbc_.compoundBlock.rowsAffected += uint64_t(stmt_.iRowCount);
    }
  }

  void finishRows() {
    if (!wholeArray_) {
      if (dbc_.pChainStmt) dbc_.iChainSuccessCount += int32_t(rows_.size());
      return;
    }
    size_t set = nextSent(firstSet());
    for (size_t row = 0; row < rows_.size() && set < sets_; ++row) {
      setStatus(set, SQL_PARAM_DIAG_UNAVAILABLE);
      set = nextSent(set + 1);
    }
    if (SQLULEN* processed = stmt_.pIPDExternal->pRowsProcessedPtr) *processed = rows_.size();
  }

  zn8UCinterface& uci_;
  cliDbc& dbc_;
  cliStmt& stmt_;
  std::span<const sqlca> rows_;
  bool wholeArray_;
  sqlca& ca_;
  size_t sets_;
  std::shared_ptr<zn8UCdiagnosticsInfo> info_;
  size_t nextElement_ = 0;
  bool postedElements_ = false;
};

}  // namespace

Zrc CLI_sqlCompleteArrayInputCallback(zn8UCinterface& uci, std::span<const sqlca> rows,
                                      bool wholeArray, Zrc rc) {
  cliDbc& dbc = *uci.owner;
  const cliReplyEntry entry = dbc.replyQueue.next();
  // Nothing waits for the reply: it is completed as the connection's own.
  if (!dbc.replyQueue.isWaiting() || !entry.pStmt) return CLI_sqlCompleteCallback(uci, rc);
  dbc.replyQueue.advance();
  ArrayCompletion(uci, *entry.pStmt, rows, wholeArray).run();
  uci.diagnostics.reset();
  return rc;
}

}  // namespace zn8

int32_t CLIO_CALLBACK_COMPLETEARRAY(zn8::zn8UCinterface* uci, const sqlca* rows, int64_t rowCount,
                                    int64_t wholeArray, int32_t rc) {
  using zn8::Zrc;
  if (!uci || !uci->owner || rowCount < 0 || (rowCount > 0 && !rows)) {
    return static_cast<int32_t>(Zrc::ProtocolError);
  }
  try {
    const std::span<const sqlca> sets(rows, size_t(rowCount));
    return static_cast<int32_t>(
        CLI_sqlCompleteArrayInputCallback(*uci, sets, wholeArray != 0, static_cast<Zrc>(rc)));
  } catch (const std::bad_alloc&) {
    return static_cast<int32_t>(Zrc::NoMemory);
  }
}
