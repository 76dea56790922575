// Asking the server for rows, and taking in what it sends.
#include <algorithm>

#include "csm/internal.h"

namespace zn8 {
namespace {

// Turns a request for rows into one exchange with the server and keeps what comes back in the
// cursor's buffer lists. csmRequestRows settles flags and row counts, sends, and then turns the
// outcome into cursor state; csmReceiveQueryData files each block according to the state bits in
// force, such as SizeOnly and IgnoreRows. requestMore adds the check that a request brought
// something. Row conditions are matched to rows through the range of buffer numbers that their
// reply filled, so that range is noted before each request goes out.
constexpr int64_t maxExtraBlocks = 10;

// A block that needs no cutting becomes a buffer as it is, so its rows are never copied.
void csmStoreData(CDBList& list, Bytes&& block, std::optional<uint32_t> bufferSize) {
  if (!bufferSize || block.size() <= *bufferSize) return list.adopt(std::move(block));
  // A block of 10,000 bytes with a buffer size of 4,096 becomes buffers of 4,096, 4,096 and 1,808
  // bytes. The cut ignores row boundaries, so a row can go on in the next buffer number.
  for (ByteView rest = block; !rest.empty();) {
    const ByteView piece = rest.first(std::min<size_t>(rest.size(), *bufferSize));
    list.adopt(Bytes(piece.begin(), piece.end()));
    rest = rest.subspan(piece.size());
  }
}

Zrc readResultSetSize(zn8UCinterface& uci, CCB& ccb, ByteView group) {
  // SizeOnly gives way to IgnoreRows at the first block, so only that one is read as an SQLCA
  // group and later blocks are dropped.
  ccb.bfState.clear(CursorState::SizeOnly);
  ccb.bfState.set(CursorState::IgnoreRows);
  std::optional<sqlca> ca;
  const Zrc rc = drdaReadSqlcaGroup(uci, *ccb.pResultDD, group, ca);
  // With any other outcome the size stays as it was. The count goes through an unsigned type
  // because one above 2,147,483,647 shows as negative in the signed field.
  if (!failed(rc) && ca && ca->sqlcode == 0)
    ccb.iResultSetSize = static_cast<uint32_t>(ca->sqlerrd[1]);
  return rc;
}

// With SQL_ATTR_BLOCK_FOR_NROWS, the rows asked for add up to whole blocks.
int64_t rowsToRequest(CCB& ccb, const FetchRequest& request, int64_t wanted) {
  if (request.type == FetchType::After) return wanted;
  if (!ccb.is(CursorState::RowsetMode)) return allRows;
  const int64_t block = ccb.iBlockForNRows;
  if (block == 0) return wanted;
  // A reposition starts the count of blocks afresh, so the old totals must not reach into it.
  if (request.flags.has(FetchFlag::Reposition)) {
    ccb.iRowsDelivered = ccb.iRowsRequested = 0;
    return block;
  }
  // With blocks of 10, 20 rows requested so far and 25 needed, the total rises to 30 and the 5
  // rows left over are asked for. If exactly 30 are needed nothing is left over, and a whole block
  // is asked for instead of no rows.
  const int64_t needed = ccb.iRowsDelivered + ccb.iRowsWanted;
  if (needed > ccb.iRowsRequested) {
    ccb.iRowsRequested += (needed - ccb.iRowsRequested + block - 1) / block * block;
  }
  return ccb.iRowsRequested == needed ? block : ccb.iRowsRequested - needed;
}

// A rowset that fills several query blocks gets them in one exchange.
int16_t extraBlocksFor(const zn8UCinterface& uci, const CCB& ccb, int64_t rows) {
  if (ccb.is(CursorState::RowsetMode) || uci.server.queryBlockSize == 0 || rows <= 1) return 0;
  // 500 rows of 200 bytes with query blocks of 32,768 bytes give 3.05, so 3 extra blocks. Working
  // in floating point keeps rows times width from overflowing before the cap applies.
  const double blocks = double(rows) * double(widestRowBytes(ccb)) / uci.server.queryBlockSize;
  return static_cast<int16_t>(std::min<double>(blocks, maxExtraBlocks));
}

void recordRequest(CCB& ccb, const FetchRequest& request, int64_t rows) {
  auto& history = ccb.fetchHistory;
  // The shift begins at slot 1, so slot 0 keeps its entry, the oldest request drops off the end
  // and slot 1 is free for the new one.
  std::shift_right(history.begin() + 1, history.end(), 1);
  history[1] = {request.type, request.offset, rows};
}

Zrc send(zn8UCinterface& uci, CCB& ccb, const FetchRequest& request) {
  // The caller reads the rows as soon as this returns, so the request can't wait in a chain.
  ScopedFlag sendNow(uci.request, RequestFlag::Chain, false);
  ScopedFlag inFlight(ccb.bfState, CursorState::RequestInFlight);
  ScopedFlag ignoreRows(ccb.bfState, CursorState::IgnoreRows,
                        ccb.isScrollable() && request.flags.has(FetchFlag::PositionOnly));
  forgetReplySqlca(uci);
  // The number that the next buffer will get marks where this reply begins; csmKeepRowConditions
  // takes it as the start of its range.
  ccb.iReplyFirstBuffer = ccb.receivedData.nextNumber();
  ccb.receivedData.offerSpare([&](Bytes& buffer) { return drdaKeepBlockBuffer(uci, buffer); });
  const Zrc rc = drdaFetch(uci, ccb, request);
  uci.pCsrMgrCB = &ccb;  // a completion may have worked on other cursors
  ccb.pOverrideDD.reset();
  return rc;
}

// The failure that the state dump arms takes the first store of a cursor opened since, and
// only one.
bool armedFailureStrikes(zn8UCinterface& uci, CCB& ccb) {
  if (!ccb.bfState2.has(CursorState2::StoreMayFail)) return false;
  // Cleared before the arming is looked at, so a cursor whose first store went through unarmed is
  // not struck by a later arming.
  ccb.bfState2.clear(CursorState2::StoreMayFail);
  if (!uci.pchain->fStoreFailureArmed) return false;
  uci.pchain->fStoreFailureArmed = false;
  return true;
}

// A lost connection closes the cursor, and so does an SQLCA that came with a commit or rollback.
// Other failures leave an open cursor open.
void noteFailure(zn8UCinterface& uci, CCB& ccb) {
  const bool explained = uci.replyInfo.has(ReplyInfo::HasSqlca);
  if (uci.replyInfo.has(ReplyInfo::ConnectionLost) ||
      (explained && uci.replyInfo.any({ReplyInfo::Committed, ReplyInfo::RolledBack}))) {
    ccb.bfState.set(CursorState::Closed);
  }
  if (!ccb.is(CursorState::Closed)) return;
  ccb.bfState.set(CursorState::Ended);
  // The next request wipes the reply's SQLCA, so a copy is kept for reportEndedCursor to give on
  // later fetches.
  if (explained && uci.pSqlca) ccb.pSavedSqlca = *uci.pSqlca;
  ccb.detach();
}

}  // namespace

int64_t widestRowBytes(const CCB& ccb) {
  int64_t rowLength = 0;
  for (const DDEntry& column : ccb.pResultDD->entries) {
    const WireLayout layout = wireLayout(column);
    const bool varying = layout.kind == WireLayout::Varying;
    // A varying column counts at its full length: 20 units of 2 bytes add 40. The length is
    // widened first so that the product is worked out in 64 bits.
    rowLength += varying ? int64_t{column.length} * layout.bytes : layout.bytes;
  }
  return rowLength;
}

// A cursor that keeps no positions learns from the end of the data at which end it stands.
void noteEndReached(CCB& ccb, const FetchRequest& request) {
  switch (request.type) {
    case FetchType::Prior: ccb.iRowSetStart = beforeFirstRow; break;
    case FetchType::Next: ccb.iRowSetStart = afterLastRow; break;
    case FetchType::Relative:
      // A relative move of 0 names no direction, so the position stays. Otherwise the sign
      // decides: absolute -5 that finds no row leaves the cursor before the first row, and +5
      // after the last.
      if (request.offset == 0) break;
      [[fallthrough]];
    case FetchType::Absolute:
      ccb.iRowSetStart = request.offset > 0 ? afterLastRow : beforeFirstRow;
      break;
    default: break;
  }
}

Zrc csmReceiveQueryData(zn8UCinterface& uci, Bytes&& block) {
  if (!uci.pCsrMgrCB) return Zrc::Ok;
  CCB& ccb = *uci.pCsrMgrCB;
  ccb.stateChanged();
  // This must come before the test of IgnoreRows, which readResultSetSize sets for the blocks that
  // follow.
  if (ccb.is(CursorState::SizeOnly)) return readResultSetSize(uci, ccb, block);
  if (ccb.is(CursorState::IgnoreRows)) return Zrc::Ok;

  const bool inserted = ccb.is(CursorState::CollectingRow);
  if (!block.empty() && armedFailureStrikes(uci, ccb)) return Zrc::NoMemory;
  if (!block.empty()) {
    CDBList& buffers = inserted ? ccb.insertedData : ccb.receivedData;
    // One block may be cut into several buffers, so the first number is noted and each buffer from
    // there on is reported to heldRows.
    const uint32_t first = buffers.nextNumber();
    csmStoreData(buffers, std::move(block), uci.pchain->iBufferSize);
    if (!inserted && holdsRows(ccb)) {
      for (uint32_t number = first; number != buffers.nextNumber(); ++number)
        ccb.heldRows.noteReceived(buffers.find(number)->room());
    }
  }
  if (inserted) return Zrc::Ok;
  if (uci.replyInfo.has(ReplyInfo::QueryClosed)) ccb.bfState.set(CursorState::Closed);
  ccb.bfState2.clear(CursorState2::EndSearched);
  return Zrc::Ok;
}

bool csmKeepRowConditions(zn8UCinterface& uci, std::shared_ptr<const zn8UCdiagnosticsInfo> info) {
  CCB* ccb = uci.pCsrMgrCB;
  if (!ccb || !info) return false;
  ccb->stateChanged();
  const uint32_t end = ccb->receivedData.nextNumber();
  // Without a new buffer there are no rows to tie the conditions to, and the caller learns that
  // they were not kept.
  if (end == ccb->iReplyFirstBuffer) return false;
  constexpr size_t repliesKept = 64;  // of a cursor whose rows are never read
  if (ccb->rowConditions.size() == repliesKept) ccb->rowConditions.pop_front();
  ccb->rowConditions.push_back({std::move(info), ccb->iReplyFirstBuffer, end});
  // The range is half open: a start of 7 and an end of 9 cover buffers 7 and 8. Conditions that
  // come later in the same exchange then begin at 9.
  ccb->iReplyFirstBuffer = end;
  return true;
}

// Counts a row with each call that finds a reply, so it must be called once for every row, in
// order. With elements for rows 2, 2 and 5, the first call gives an empty range, the second gives
// elements 0 up to 2, and the fifth gives the last one. Replies that end at or before the buffer
// are dropped for good.
RowConditions csmNextRowConditions(CCB& ccb, uint32_t buffer) {
  auto& replies = ccb.rowConditions;
  while (!replies.empty() && replies.front().endBuffer <= buffer) replies.pop_front();
  if (replies.empty() || replies.front().firstBuffer > buffer) return {};

  ReplyRowConditions& reply = replies.front();
  const int64_t row = ++reply.rowsSeen;
  const auto& elements = reply.info->elements;
  size_t& next = reply.nextElement;
  while (next < elements.size() && elements[next].row < row) ++next;
  const size_t first = next;
  while (next < elements.size() && elements[next].row == row) ++next;
  return {reply.info.get(), first, next};
}

// Looks up by row number and consumes nothing, so the same row can be asked for again.
RowConditions csmHeldRowConditions(const CCB& ccb, int64_t row) {
  const auto found = ccb.heldConditions.find(row);
  if (found == ccb.heldConditions.end()) return {};
  return {found->second.info.get(), found->second.first, found->second.end};
}

Zrc csmStoreLobData(zn8UCinterface& uci, LobBytes&& value) {
  if (!uci.pCsrMgrCB) return Zrc::Ok;
  uci.pCsrMgrCB->stateChanged();
  // requestMore counts these values too, so a reply that brings only LOB data still passes as
  // progress.
  uci.pCsrMgrCB->lobValues.push_back({std::move(value)});
  return Zrc::Ok;
}

void forgetReplySqlca(zn8UCinterface& uci) {
  uci.replyInfo.clear({ReplyInfo::HasSqlca, ReplyInfo::SqlcaReported});
  if (uci.pSqlca) *uci.pSqlca = emptySqlca();
}

Zrc reportEndedCursor(zn8UCinterface& uci, const CCB& ccb) {
  // With no saved SQLCA, or nowhere to put it, the bare return code has to tell the caller.
  if (!ccb.pSavedSqlca || !uci.pSqlca) return Zrc::CursorEnded;
  *uci.pSqlca = *ccb.pSavedSqlca;
  uci.replyInfo.set({ReplyInfo::HasSqlca, ReplyInfo::SqlcaReported});
  return Zrc::CursorSqlcaFilled;
}

Zrc csmRequestRows(zn8UCinterface& uci, FetchRequest request) {
  CCB& ccb = *uci.pCsrMgrCB;
  ccb.stateChanged();
  ccb.iServerRow = 0;
  // Ended is tested first because noteFailure sets it along with Closed, and the saved error would
  // otherwise pass for a plain end of data.
  if (ccb.is(CursorState::Ended)) return reportEndedCursor(uci, ccb);
  if (ccb.is(CursorState::Closed)) {
    ccb.bfState.set(CursorState::EndOfData);
    return Zrc::NoMoreRows;
  }

  if (request.type != FetchType::After && ccb.bfAttributes.has(CursorAttr::SensitiveToOwnChanges) &&
      !request.flags.any({FetchFlag::PositionOnly, FetchFlag::Insensitive})) {
    request.flags.set(FetchFlag::Sensitive);
  }
  // A cursor that holds its rows asks for them in large rowsets, which may fill many blocks.
  request.extraBlocks = holdsRows(ccb) ? maxExtraBlocks : extraBlocksFor(uci, ccb, uci.rowLimit);
  // The extra blocks are worked out above from the caller's row count, before the limit is
  // replaced by one that may be allRows.
  ScopedValue rowLimit(uci.rowLimit, rowsToRequest(ccb, request, uci.rowLimit));
  recordRequest(ccb, request, uci.rowLimit);

  const Zrc rc = send(uci, ccb, request);
  if (failed(rc)) ccb.bfState.set(CursorState::EndOfData);
  // End of data is not passed on as a failure, since rows may have come with it. EndOfData stays
  // set and stops the next requestMore.
  if (failed(rc) && !isEndOfData(rc)) {
    noteFailure(uci, ccb);
    return rc;
  }
  if (uci.replyInfo.has(ReplyInfo::QueryClosed)) ccb.bfState.set(CursorState::Closed);
  if (isEndOfData(rc) && !ccb.keepsPositions()) noteEndReached(ccb, request);
  if (uci.pSqlca && uci.pSqlca->sqlcode == Sqlcode::noData) forgetReplySqlca(uci);
  return Zrc::Ok;
}

Zrc requestMore(zn8UCinterface& uci, FetchRequest request) {
  const CCB& ccb = *uci.pCsrMgrCB;
  if (ccb.is(CursorState::EndOfData)) {
    return ccb.is(CursorState::Ended) ? reportEndedCursor(uci, ccb) : Zrc::NoMoreRows;
  }
  const auto received = [&] { return ccb.receivedData.nextNumber() + ccb.lobValues.size(); };
  const size_t before = received();
  if (const Zrc rc = csmRequestRows(uci, request); failed(rc)) return rc;
  if (received() != before) return Zrc::Ok;
  if (ccb.is(CursorState::Ended)) return reportEndedCursor(uci, ccb);
  // Asking again after a reply that brought nothing could go on for ever.
  const bool atEnd = ccb.bfState.any({CursorState::EndOfData, CursorState::Closed});
  return atEnd ? Zrc::NoMoreRows : Zrc::ProtocolError;
}

Zrc csmGetResultSetSize(zn8UCinterface& uci) {
  CCB& ccb = *uci.pCsrMgrCB;
  // Success does not mean that the size is known: callers still have to compare it with
  // unknownSize.
  if (ccb.iResultSetSize != unknownSize || ccb.is(CursorState::SizeLookedFor)) return Zrc::Ok;
  // Going to the end would cost a forward-only cursor its rows.
  if (!ccb.isScrollable()) return Zrc::Ok;
  ccb.stateChanged();
  if (ccb.is(CursorState::ClientBuilt)) return csmPrefetchAllRows(uci);

  // SizeLookedFor is set before asking, so a failed search is not repeated. ServerMoved makes the
  // next fetch position itself anew.
  ccb.bfState.set({CursorState::SizeLookedFor, CursorState::ServerMoved});
  ScopedValue oneRow(uci.rowLimit, 1);
  ScopedValue position(ccb.iRowSetStart, ccb.iRowSetStart);
  const int64_t start = ccb.iRowSetStart;
  Zrc rc = Zrc::Ok;
  {
    ScopedFlag sizeOnly(ccb.bfState, CursorState::SizeOnly);
    rc = csmRequestRows(uci, {FetchType::After, 0, FetchFlag::Reposition});
  }
  // A cursor that holds its rows asks for the next of them by number wherever the server stands.
  if (!failed(rc) && start != afterLastRow && !holdsRows(ccb)) {
    rc = csmRequestRows(
        uci, {FetchType::Absolute, start, {FetchFlag::Reposition, FetchFlag::PositionOnly}});
  }
  if (failed(rc)) return rc;

  forgetReplySqlca(uci);
  if (ccb.iMaxRows != 0) ccb.iResultSetSize = std::min(ccb.iResultSetSize, ccb.iMaxRows);
  // The trip to the end may have set this, and requestMore would then refuse to fetch the
  // remaining rows.
  ccb.bfState.clear(CursorState::EndOfData);
  return Zrc::Ok;
}

}  // namespace zn8
