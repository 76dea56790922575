// Turning what a bind-out meets into diagnostics, row flags and the reply status.
#include "callback/frame.h"
#include "platform/log/log.h"
#include "platform/sqlcode.h"
#include "platform/text.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

// Failures of one value, after which the callback goes on.
bool concernsOneValue(Zrc rc) {
  constexpr uint32_t reasons[] = {0x8000001A, 0x80000048, 0x8000005F};
  constexpr uint32_t firstLobFileError = 0x800000E1, lastLobFileError = 0x800000E5;
  const auto code = uint32_t(withoutComponent(rc));
  return std::ranges::count(reasons, code) != 0 ||
         (code >= firstLobFileError && code <= lastLobFileError);
}

class Report {
 public:
  explicit Report(BindOut& call) : call_(call), area_(call.stmt.diag), row_(call.iRow + 1) {}

  Zrc message(Zrc rc) {
    announceRow();
    cliDiagRecord* record = CLI_errPostMsg(rc, area_, row_, column(), ordering());
    if (record && isWarning(rc)) record->iBytesProcessed = int32_t(call_.iSourceBytesConsumed);
    settle(isWarning(rc) ? SQL_SUCCESS_WITH_INFO : SQL_ERROR, rc);
    return withoutComponent(rc) == withoutComponent(Zrc::MalformedValue) ? rc : Zrc::Ok;
  }

  Zrc condition(sqlca& ca, Zrc rc) {
    if (isPosted(ca)) return rc;
    announceRow();
    const SQLRETURN posted = CLI_errPostServerError(ca, area_, context());
    ca = emptySqlca();
    const bool withdrawn = posted == SQL_SUCCESS && announced_;
    settle(posted, rc);
    return withdrawn || concernsOneValue(rc) ? Zrc::Ok : rc;
  }

  // The element numbers its row among the rows of its reply; the record gets the row's number in
  // the rowset.
  void element(const zn8UCdiagnosticsInfo& info, size_t index) {
    announceRow();
    zn8UCdiagnosticsInfo one;
    one.elements.push_back(info.elements[index]);
    one.elements.front().row = 0;
    settle(CLI_errPostServerError(one, 0, area_, context()), Zrc::Ok);
  }

 private:
  // ODBC 2 leads the records of a row with 01S01, and keeps them in their order.
  bool followsOdbc2() const {
    return call_.fetchFunction == FetchFunction::ExtendedFetch ||
           (call_.fetchFunction == FetchFunction::FetchScroll && !call_.dbc.pEnvInfo->fOdbc3);
  }
  Ordering ordering() const { return followsOdbc2() ? Ordering::AsPosted : Ordering::ErrorsFirst; }

  bool isPosted(const sqlca& ca) const {
    return CLI_errFindSqlcaRecord(area_, ca, row_, unknownColumn);
  }

  ServerErrorContext context() const {
    const cliStmt& stmt = call_.stmt;
    return {.kind = stmt.sStmtType,
            .row = row_,
            .cancelled = stmt.fCancelPending && !stmt.fTimedOut,
            .ordering = ordering()};
  }

  // A server's bookmark is the first value of the row, and column 0.
  int32_t column() const {
    const cliStmt& stmt = call_.stmt;
    const bool leadsWithBookmark =
        stmt.stmtOptions.iUseBookmarks != SQL_UB_OFF && !stmt.stmtOptions.fUseBookmarksAux &&
        stmt.pCCB && stmt.pCCB->bfAttributes.all({CursorAttr::Scrollable, CursorAttr::Static});
    return int32_t(call_.iCol) + (leadsWithBookmark ? 0 : 1);
  }

  void announceRow() {
    const DataInfo* lob = call_.pLobEntry;
    if (!followsOdbc2() || call_.RowFlags.any()) return;
    if (lob && lob->bfFlags.has(DataInfoFlag::LengthKnown)) return;
    announced_ = CLI_errPostMsg(Msg::ErrorInRow, area_, row_, 0, Ordering::AsPosted) != nullptr;
  }

  // A rowset fails only when every one of its rows has.
  void countError() {
    if (!call_.RowFlags.has(RowFlag::Error)) ++call_.errorRows;
    const bool allFailed = call_.errorRows >= call_.iNumRows && !followsOdbc2();
    call_.dbc.flReplyStatus.set(call_.iNumRows <= 1 || allFailed ? ReplyStatus::Error
                                                                 : ReplyStatus::Warning);
    call_.RowFlags.set({RowFlag::Error, RowFlag::Unbound});
  }

  void settle(SQLRETURN posted, Zrc rc) {
    if (posted == SQL_ERROR) {
      countError();
    } else if (posted == SQL_SUCCESS_WITH_INFO) {
      call_.dbc.flReplyStatus.set(ReplyStatus::Warning);
      call_.RowFlags.set(RowFlag::WithInfo);
    } else if (announced_) {
      CLI_errDeleteRecord(area_, area_.records.size() - 1);
    }
    if (isTracing() && call_.dbc.flReplyStatus.has(ReplyStatus::Error)) traceFailure(rc);
  }

  void traceFailure(Zrc rc) const {
    const BindOut::FailedConversion failed = std::exchange(call_.failedConversion, {});
    const ByteView window = call_.reader.window();
    CLI_utlTraceBoConvFailure(
        {.iConvFunction = failed.cell ? int32_t(failed.cell->convFunction) : 0,
         .iConv = failed.cell ? int32_t(failed.cell->conv) : 0,
         .iCol = int64_t(call_.iCol),
         .iRow = call_.iRow,
         .pSourceBuff = failed.source,
         .pTargetBuff = failed.target.data(),
         .sourceBuffer = window,
         .iSourceBytesLeft = int64_t(call_.reader.unread().size()),
         .iTargetBuffSize = int64_t(failed.target.size()),
         .iTargetBytesWritten = int64_t(failed.written),
         .rc = uint32_t(rc),
         .pSqldd = &call_.dd});
  }

  BindOut& call_;
  cliDiagArea& area_;
  const int64_t row_;
  bool announced_ = false;
};

bool isNull(const TracedParameter& parameter) {
  const SQLLEN* indicator =
      parameter.piIndicatorPtr ? parameter.piIndicatorPtr : parameter.pcbValue;
  return indicator && *indicator == SQL_NULL_DATA;
}

// Never more than the buffer holds: after a truncation the reported length is larger.
ByteView deliveredBytes(const TracedParameter& parameter) {
  const ByteView buffer = parameter.rgbValue;
  if (isNull(parameter)) return {};
  if (parameter.pcbValue && *parameter.pcbValue >= 0)
    return buffer.first(std::min(buffer.size(), size_t(*parameter.pcbValue)));
  if (parameter.fCType != CType::Char) return buffer;
  return {buffer.begin(), std::ranges::find(buffer, 0)};
}

}  // namespace

Zrc CLI_boPostConvDiag(BindOut& call, Zrc rc) {
  if (isDriverMessage(rc)) return Report(call).message(rc);

  // The interface's SQLCA is preferred where it tells of the same failure: it may have tokens.
  sqlca fresh = emptySqlca();
  sqlzRcToSqlca(fresh, "sqlclibo", rc);
  sqlca* ca = call.uci.pSqlca;
  const bool filled =
      withoutComponent(rc) == Zrc::SqlcaFilled || call.uci.replyInfo.has(ReplyInfo::HasSqlca);
  if (!ca || !(ca->sqlcode == fresh.sqlcode || (filled && ca->sqlcode < 0))) ca = &fresh;
  sqlofica(*ca);
  return Report(call).condition(*ca, rc);
}

Zrc CLI_boPostConvDiag(BindOut& call, sqlca& rowSqlca) {
  return Report(call).condition(rowSqlca, Zrc::Ok);
}

Zrc CLI_boPostConvDiag(BindOut& call, const zn8UCdiagnosticsInfo& info, size_t element) {
  Report(call).element(info, element);
  return Zrc::Ok;
}

void CLI_boTraceParam(const BindOut& call, const TracedParameter& parameter) {
  const ByteView value = deliveredBytes(parameter);
  if (isTracing()) {
    traceItems([&](TraceArgs& items) {
      items.integer("Row", call.iRow + 1).integer("iPar", parameter.iPar);
      if (call.entry().isArray()) items.integer("Array Element", call.iElement + 1);
      items.symbol("fCType", ConstKind::CTypeIndex, int64_t(parameter.fCType));
      items.value("rgbValue", {.type = parameter.fCType,
                               .data = parameter.rgbValue.data(),
                               .length = isNull(parameter) ? SQL_NULL_DATA : SQLLEN(value.size()),
                               .bufferLength = SQLLEN(parameter.rgbValue.size()),
                               .alsoHex = true});
      if (parameter.pcbValue) items.integer("pcbValue", *parameter.pcbValue);
      if (parameter.piIndicatorPtr) items.integer("piIndicatorPtr", *parameter.piIndicatorPtr);
    });
  }
  if (isProbing()) {
    constexpr size_t longestProbe = 1023;
    pdtData("output parameter",
            concat(call.iRow + 1, ' ', parameter.iPar, ' ', call.iElement + 1, ' ',
                   int32_t(parameter.fCType), ' ', asText(value).substr(0, longestProbe)));
  }
}

}  // namespace zn8
