// SQLGetData's export, and what it tries first: a value of a column that an earlier call read the
// general way, taken from what the fetch noted of the row. It lies in line with the export, so that
// the common call costs no frame of its own; the rest is the general worker's (getdata.cpp).
#include "callback/output.h"
#include "fetch/internal.h"
#include "fetch/pending.h"

namespace zn8 {
namespace {

// What taking a value from the noted row needs of the statement that only a call on the general
// lane changes: the rowset's first row of an open forward-only cursor that changes nothing, read
// one row at a time, with no time-out, asynchronous call, locator or kept output to serve.
bool readsNotedRows(const cliStmt& stmt) {
  const cliStmtOptions& options = stmt.stmtOptions;
  return stmt.isCursorOpen() && stmt.pCCB && stmt.pResultDD && stmt.iSetPosRow == 0 &&
         options.iQueryTimeout == 0 && !options.fAsyncEnable &&
         stmt.pLocatorList.iLocatorColumns == 0 && stmt.pARD->uiArraySize <= 1 &&
         options.iRowsetSize <= 1 && !CLI_getdataHasStreamedOutput(stmt) &&
         !stmt.pDbcInfo->moneyFormat &&
         !options.flOpenCursorAttrs.any(
             {CursorAttr::Scrollable, CursorAttr::Updatable, CursorAttr::Deletable});
}

// Worked out once for the cursor, and again after any call on the general lane, as the
// connection's count of them stands at `generalCalls` (generalCallsOf()).
[[gnu::always_inline]] inline const GetDataConditions& heldConditions(cliStmt& stmt,
                                                                      uint64_t generalCalls) {
  GetDataConditions& held = stmt.getDataConditions;
  if (held.heldAt != generalCalls || held.cursor != stmt.pCCB) [[unlikely]]
    held = {generalCalls, stmt.pCCB, held.epoch + 1, readsNotedRows(stmt)};
  return held;
}

// The value of `column` taken from the noted row into the export's buffer, its record `state`
// started for it; `rowTaken` where an earlier take found the row current under `epoch`, which a
// take now marks. Nothing, the record left free, where the noted row can't give it cleanly or
// whole.
[[gnu::always_inline]] inline std::optional<SQLRETURN> takeNoted(
    cliStmt& stmt, cliGetDataState& state, bool rowTaken, uint64_t epoch, SQLUSMALLINT column,
    CType cType, SQLPOINTER value, SQLLEN room, SQLLEN* length) {
  auto* const to = static_cast<uint8_t*>(value);
  // The texts' C types come before the fixed-size ones, and no other variable one is kept. A text
  // taken from the noted row is handed out whole: a later call for the column finds no data. Its
  // length goes to the record, and from there to the application. A room of a terminator or less
  // holds no text to speak of: the general way tells its length.
  if (cType <= CType::DbChar) [[unlikely]] {
    if (room > SQLLEN{widestTerminator}) {
      switch (rowTaken
                  ? CLI_boTakeNotedTextOfCurrentRow(stmt, column, cType, to, size_t(room),
                                                    &state.returned)
                  : CLI_boTakeNotedText(stmt, column, cType, to, size_t(room), &state.returned)) {
        case NotedTake::Value:
          if (length) *length = state.returned;
          state.flags.set(GetDataFlag::AllReturned);
          state.notedTakeEpoch = epoch;
          return SQL_SUCCESS;
        case NotedTake::Null:
          state.returned = 0;
          if (!length) break;  // refused the general way, with its record
          *length = SQL_NULL_DATA;
          state.flags.set(GetDataFlag::AllReturned);
          state.notedTakeEpoch = epoch;
          return SQL_SUCCESS;
        case NotedTake::NotTaken: state.returned = 0; break;
      }
    }
  } else {
    cliDbc& dbc = *stmt.pDbcInfo;
    CCB& ccb = *stmt.pCCB;
    switch (rowTaken ? CLI_boTakeNotedFixedOfCurrentRow(dbc, ccb, column, cType, to, length)
                     : CLI_boTakeNotedFixed(dbc, ccb, column, cType, to, length)) {
      case NotedTake::Value: state.notedTakeEpoch = epoch; return SQL_SUCCESS;
      case NotedTake::Null:
        state.flags.set(GetDataFlag::AllReturned);
        state.notedTakeEpoch = epoch;
        return SQL_SUCCESS;
      case NotedTake::NotTaken: break;
    }
  }
  state.column = cliGetDataState::free;
  return std::nullopt;
}

// The common SQLGetData: a fixed-size value or a text that the column's kept choice says is taken
// from the noted row, of a column not yet read in this row. Nothing when any of that doesn't hold,
// or the noted row can't give the value cleanly or whole: the general way then reads it and reports
// why. The buffer comes as the export's arguments, which stay in registers: a GetDataTarget in
// memory is built only for the general way. `generalCalls` is the connection's count of calls on
// the general lane, and `traced` whether the trace writes this call, both of one moment.
[[gnu::always_inline]] inline std::optional<SQLRETURN> readNoted(
    cliStmt& stmt, uint64_t generalCalls, bool traced, SQLUSMALLINT column, SQLSMALLINT asked,
    SQLPOINTER value, SQLLEN room, SQLLEN* length) {
  const GetDataConditions& held = heldConditions(stmt, generalCalls);
  const auto& choices = stmt.getDataChoices;
  if (column >= choices.size()) return std::nullopt;
  const cliGetDataChoice& kept = choices[column];
  if (kept.notedAt != held.epoch || kept.asked != asked || !value || traced) return std::nullopt;
  cliGetDataState* const state = stmt.pGetDataState.get();
  if (!state) return std::nullopt;
  // The conditions hold for the cursor as it stands, which a kept choice of their epoch says is
  // there. A column already read in the row is read again the general way.
  const CCB& ccb = *stmt.pCCB;
  const bool sameRow = state->rowsetStart == ccb.iRowSetStart && state->ccb == &ccb;
  if (sameRow && state->column == column) return std::nullopt;
  // A row that an earlier take of this epoch found on the cursor, noted and current, with nothing
  // but takes since (any other read forgets it: forgetNotedTake()), is all of that still.
  const bool rowTaken = sameRow && state->notedTakeEpoch == held.epoch;
  if (!rowTaken) {
    const bool onRow = stmt.flState.has(cliStmtState::Fetched) && stmt.isCursorOpen();
    if (!onRow || stmt.sLastFetch == FetchKind::BulkOperations) return std::nullopt;
  }
  // Read before the record's stores, which the compiler can't tell from the choice's.
  const CType cType = kept.cType;
  const uint64_t epoch = held.epoch;
  // The record is the value's before the value is taken, so that the call keeps nothing across
  // it; a value not taken leaves the column's record free, as the general way then starts it. A
  // row taken from already has its place in the record.
  state->restart(cType);
  state->column = column;
  if (!rowTaken) {
    state->row = 1;
    state->ccb = &ccb;
    state->rowsetStart = ccb.iRowSetStart;
  }
  return takeNoted(stmt, *state, rowTaken, epoch, column, cType, value, room, length);
}

// A read the general way may read the row through a bind-out, which forgets its notes: the next
// take looks at the row afresh.
[[gnu::always_inline]] inline void forgetNotedTake(cliStmt& stmt) {
  if (cliGetDataState* state = stmt.pGetDataState.get()) state->notedTakeEpoch = 0;
}

// The export's worker, under a frame that has run the connection's and the statement's state
// checks. In line with the export, so that the common call costs no frame of its own.
[[gnu::always_inline]] inline SQLRETURN CLI_getdataGetDataApi(cliStmt& stmt, SQLUSMALLINT column,
                                                              SQLSMALLINT cType, SQLPOINTER value,
                                                              SQLLEN room, SQLLEN* length) {
  // The word is read once: what it says of the trace and of the count is of one moment.
  const uint64_t conditions = callConditions.load(std::memory_order_relaxed);
  const bool traced = (conditions & uint64_t(CallCondition::Traced)) != 0;
  if (const std::optional<SQLRETURN> rc =
          readNoted(stmt, generalCallsOf(*stmt.pDbcInfo, conditions), traced, column, cType, value,
                    room, length))
    return *rc;
  forgetNotedTake(stmt);
  return CLI_getdataGeneral(stmt, column, {cType, value, room, length});
}

// The same on the fast lane, which read the word of call conditions for the call and found none of
// them: nothing traces the call, and the count is the one that the lane's grant was checked
// against.
[[gnu::always_inline]] inline SQLRETURN CLI_getdataGetDataApi(cliStmt& stmt, PlainCall plain,
                                                              SQLUSMALLINT column,
                                                              SQLSMALLINT cType, SQLPOINTER value,
                                                              SQLLEN room, SQLLEN* length) {
  if (const std::optional<SQLRETURN> rc =
          readNoted(stmt, plain.generalCalls, /*traced=*/false, column, cType, value, room, length))
    return *rc;
  forgetNotedTake(stmt);
  return CLI_getdataGeneral(stmt, column, {cType, value, room, length});
}

}  // namespace

// A value asked for as binary XML, which a server that offers it sends so.
[[gnu::cold]] SQLRETURN getBinaryXml(cliStmt& stmt, SQLUSMALLINT column, SQLPOINTER value,
                                     SQLLEN room, SQLLEN* length) {
  if (serverOffers(*stmt.pDbcInfo, ServerFeature::BinaryXml)) stmt.fBinaryXmlRequested = true;
  return CLI_getdataGetDataApi(stmt, column, SQL_C_BINARYXML, value, room, length);
}

// SQLGetData's worker and trace, from the export's arguments. The worker is kept in line with the
// export, so that the common call has no frame of its own.
struct GetDataWorker {
  [[gnu::always_inline]] SQLRETURN operator()(cliStmt& stmt, SQLUSMALLINT iCol, SQLSMALLINT fCType,
                                              SQLPOINTER rgbValue, SQLLEN cbValueMax,
                                              SQLLEN* pcbValue) const {
    if (fCType == SQL_C_BINARYXML) return getBinaryXml(stmt, iCol, rgbValue, cbValueMax, pcbValue);
    return CLI_getdataGetDataApi(stmt, iCol, fCType, rgbValue, cbValueMax, pcbValue);
  }
  [[gnu::always_inline]] SQLRETURN operator()(cliStmt& stmt, PlainCall plain, SQLUSMALLINT iCol,
                                              SQLSMALLINT fCType, SQLPOINTER rgbValue,
                                              SQLLEN cbValueMax, SQLLEN* pcbValue) const {
    if (fCType == SQL_C_BINARYXML) return getBinaryXml(stmt, iCol, rgbValue, cbValueMax, pcbValue);
    return CLI_getdataGetDataApi(stmt, plain, iCol, fCType, rgbValue, cbValueMax, pcbValue);
  }
  static RecordPlace refusedPlace(SQLUSMALLINT iCol, auto...) { return aboutGetDataColumn(iCol); }
};

constexpr auto getDataTrace = [](TraceArgs& t, SQLHSTMT hStmt, SQLUSMALLINT iCol,
                                 SQLSMALLINT fCType, SQLPOINTER rgbValue, SQLLEN cbValueMax,
                                 SQLLEN* pcbValue) {
  traceColumnBuffer(t, hStmt, iCol, fCType, rgbValue, cbValueMax, pcbValue);
  if (t.phase() != TraceArgs::Phase::Success) return;
  const SQLLEN given = pcbValue ? *pcbValue : SQL_NTS;
  const SQLLEN shown = given < 0 || cbValueMax < 0 ? given : std::min(given, cbValueMax);
  t.outValue("rgbValue", {cTypeIndex(fCType), rgbValue, shown, cbValueMax})
      .outInteger("pcbValue", pcbValue);
};

}  // namespace zn8

using namespace zn8;

extern "C" {

SQLRETURN SQL_API SQLGetData(SQLHSTMT hStmt, SQLUSMALLINT iCol, SQLSMALLINT fCType,
                             SQLPOINTER rgbValue, SQLLEN cbValueMax, SQLLEN* pcbValue) {
  static constexpr Call<cliStmt> call{
      Api::GetData,
      {getDataStateChecks[0], getDataStateChecks[1], getDataStateChecks[2], getDataStateChecks[3],
       getDataStateChecks[4], getDataStateChecks[5]},
      {Trait::Asynchronous}};
  return onLaneStatement(call, hStmt, GetDataWorker{}, getDataTrace, iCol, fCType, rgbValue,
                         cbValueMax, pcbValue);
}
}
