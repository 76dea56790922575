// The delivery of a LOB value that followed the rows into its bound column, once it has come
// whole.
#include <algorithm>

#include "callback/bind_out_planner.h"

namespace zn8 {
namespace {

// A LOB value that followed the rows, delivered into its bound column once it has come whole.
class LobDelivery {
 public:
  // Dereferences `pCsrMgrCB` and `pARD` at once, so the cursor block must be known to exist before
  // this is built; CLI_callbDrdaOutputLob() tests it first.
  LobDelivery(BindOut& call, int64_t row, int64_t column)
      : call_(call), ard_(*call.stmt.pARD), ccb_(*call.uci.pCsrMgrCB), row_(row), column_(column) {}

  // Only a failure to read the value goes back to the caller; a failed conversion is posted as a
  // diagnostic and the result is still Ok.
  Zrc run() {
    const cliAppDescRecord* record = boundRecord(ard_, size_t(column_));
    // An unbound column, or a row already in error, ends here with the value unread.
    if (!record || column_ < 1 || size_t(column_) > call_.dd.size() || rowFailed()) return Zrc::Ok;
    // Row and column arrive counted from 1 and are kept from 0 in the call: row 3, column 2
    // becomes `iRow` 2, `iCol` 1.
    call_.iRow = row_ - 1;
    call_.iCol = size_t(column_ - 1);
    // A rowset size of 0 counts as one row.
    call_.iNumRows = std::max<int64_t>(ccb_.iRowSetSize, 1);
    usePointerScratch(call_, /*afresh=*/false);
    const OutputBinding binding = CLI_boBindingOf(call_, ard_, record, size_t(call_.iRow), 0);
    if (!binding.data.data() && !binding.octetLength) return Zrc::Ok;

    LobRange value;
    if (Zrc rc = csmReadInlineLob(call_.uci, row_, column_, value); failed(rc)) return rc;
    OutputOutcome outcome = CLI_boConvertLob(call_, binding, value);
    if (outcome.rc == Zrc::Truncated)
      CLI_boSettleLengthLimit(call_, binding.cType, binding.data, outcome.iTargetBytesWritten,
                              outcome.cutBlanks, outcome.rc, outcome.iValueLength);
    // A warning still stores the length; any other failure leaves the application's length as it
    // was.
    if (!failed(outcome.rc) || isWarning(outcome.rc))
      storeLength(binding.octetLength, outcome.iValueLength);
    if (failed(outcome.rc)) CLI_boPostConvDiag(call_, outcome.rc);
    updateStatus();
    return Zrc::Ok;
  }

 private:
  bool rowFailed() const {
    // For row 0 this wraps to a huge index, but the `row_ < 1` test returns before it is used.
    const auto index = size_t(row_ - 1);
    return row_ < 1 || (index < ccb_.pPositionArray.size() &&
                        ccb_.pPositionArray[index].bfFlags.has(RowFlag::Error));
  }

  // The row's status already stands; the value can only make it worse.
  void updateStatus() {
    SQLUSMALLINT* statuses = rowStatusArray(call_);
    if (!statuses || !call_.RowFlags.any({RowFlag::Error, RowFlag::WithInfo})) return;
    auto* place = reinterpret_cast<uint8_t*>(statuses + call_.iRow);
    const auto status = loadNumber<SQLUSMALLINT>(place);
    if (status == SQL_ROW_DELETED || status == SQL_ROW_ERROR) return;
    // With both flags set, the error wins over the warning.
    storeNumber(place, call_.RowFlags.has(RowFlag::Error)
                           ? SQLUSMALLINT{SQL_ROW_ERROR}
                           : SQLUSMALLINT{SQL_ROW_SUCCESS_WITH_INFO});
    // Marks the row itself, so that rowFailed() turns away a later LOB of the same row.
    if (call_.RowFlags.has(RowFlag::Error) && size_t(call_.iRow) < ccb_.pPositionArray.size())
      ccb_.pPositionArray[size_t(call_.iRow)].bfFlags.set(RowFlag::Error);
  }

  BindOut& call_;
  cliDescriptor& ard_;
  CCB& ccb_;
  // Both count from 1.
  const int64_t row_;
  const int64_t column_;
};

}  // namespace

Zrc CLI_callbDrdaOutputLob(zn8UCinterface& uci, int64_t row, int64_t column) {
  if (!uci.pCsrMgrCB || !uci.replyDD || !uci.owner || !uci.owner->pCurrentStmt) return Zrc::Ok;
  BindOut call(uci, cursorAccessor);
  return runBindOut(call,
                    [&](BindOut& running) { return LobDelivery(running, row, column).run(); });
}

}  // namespace zn8
