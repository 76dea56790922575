// How cursors begin and end: opening, their link to a statement, closing, and transaction ends.
#include <algorithm>

#include "blocks/handles.h"
#include "csm/internal.h"

namespace zn8 {
namespace {

// A procedure's result set can only be read.
constexpr Flags<CursorAttr> updateAttributes{CursorAttr::ConcurrencyLock,
                                             CursorAttr::ConcurrencyValues, CursorAttr::Deletable,
                                             CursorAttr::Updatable, CursorAttr::Sensitive};

// The plan kept standing for the last cursor's row descriptor stands for no other.
void keepPlanFor(CCB& taken, const dataDescriptor* kept) {
  if (taken.pBindOutPlan && taken.pResultDD.get() != kept) setBindOutPlanAside(*taken.pBindOutPlan);
}

// A block that an open written in place left half-way waits for the next open as a closed one does,
// with what was written of the server's cursor let go of; its plan is planned again.
void settleOpening(csmConnectionBlock& block) {
  if (!block.opening) [[likely]]
    return;
  Owned<CCB> left = std::move(block.opening);
  block.openingKeptDD.reset();
  if (left->pBindOutPlan) setBindOutPlanAside(*left->pBindOutPlan);
  static_cast<ServerCursor&>(*left) = {};
  if (!block.closed) block.closed = std::move(left);
}

// A query opened again and again takes the block of the one closed before it, and allocates
// neither the block nor its lists.
Owned<CCB> takeBlock(csmConnectionBlock& block, ServerCursor&& opened) {
  settleOpening(block);
  if (!block.closed) return make<CCB>(std::move(opened));
  Owned<CCB> taken = std::move(block.closed);
  keepPlanFor(*taken, opened.pResultDD.get());
  static_cast<ServerCursor&>(*taken) = std::move(opened);
  return taken;
}

CCB& addCursor(zn8UCinterface& uci, csmConnectionBlock& block, Owned<CCB> taken) {
  CCB& ccb = *block.cursors.emplace_back(std::move(taken));
  ccb.stateChanged();
  ccb.bfState.assign(CursorState::HasLobs, ccb.pResultDD && ccb.pResultDD->lobCount != 0);
  ccb.bfState2.set(CursorState2::ColumnCache);
  ccb.bfState2.assign(CursorState2::StoreMayFail, block.fStoreFailureArmed);
  uci.pCsrMgrCB = &ccb;
  return ccb;
}

CCB& csmAllocCCB(zn8UCinterface& uci, ServerCursor&& opened) {
  csmConnectionBlock& block = csmAllocConnectionBlock(uci);
  return addCursor(uci, block, takeBlock(block, std::move(opened)));
}

void takeAttributesOfReply(CCB& ccb, Flags<ReplyInfo> reply) {
  if (reply.has(ReplyInfo::CursorHeld)) ccb.bfAttributes.set(CursorAttr::WithHold);
  if (reply.has(ReplyInfo::BlockCursor) ||
      (ccb.bfAttributes.has(CursorAttr::Rowset) && !ccb.isScrollable())) {
    ccb.bfAttributes.set(CursorAttr::RowsStayValid);
  }
  ccb.bfState.assign(CursorState::DiscardAtFetch, !ccb.bfAttributes.has(CursorAttr::RowsStayValid));
  ccb.bfState.assign(CursorState::Closed, reply.has(ReplyInfo::QueryClosed));
}

// The code that sent a request for the cursor still refers to it, and releases it afterwards.
void endCursor(zn8UCinterface& uci, CCB& ccb) {
  ccb.stateChanged();
  ccb.bfState.set(CursorState::Closed);
  if (!ccb.is(CursorState::RequestInFlight)) return csmFreeCCB(uci, ccb);
  ccb.bfState.set(CursorState::Ended);
  ccb.detach();
}

}  // namespace

void CCB::clear() {
  stateChanged();
  detach();
  // Only a scrollable cursor holds rows (holdsRows()), and a cursor stays scrollable.
  const bool mayHoldRows = isScrollable();
  // The next open gives the block the whole of what the server said of its cursor (ServerCursor),
  // which is not set back here but for what holds memory.
  if (CallSectionId) CallSectionId.reset();
  // A row descriptor as the server described it is shared and never changed: the block keeps it
  // for the plan that stands for it, which the next cursor of the same descriptor steps by.
  const dataDescriptor* described = iRowLayout != 0 ? pResultDD.get() : nullptr;
  if (!pBindOutPlan || !keepBindOutPlanStanding(*pBindOutPlan, described)) pResultDD.reset();
  pDescription.reset();
  pOverrideDD.reset();
  static_cast<RowsetPosition&>(*this) = {};
  bfState = {};
  bfState2 = {};
  iResultSetSize = unknownSize;
  iCurrentRow = 0;
  savedPosition = {};
  iMaxRows = 0;
  iBlockForNRows = 0;
  iRowsDelivered = 0;
  iRowsWanted = 0;
  iRowsRequested = 0;
  iRowsBound = 0;
  receivedData.clear();
  insertedData.clear();
  reader = {};
  iRowPiece = 0;
  lobValues.clear();
  iLobValuesLeft = 0;
  iReplyFirstBuffer = 1;
  // Of each what the cursor used: most use none, which a clear would pay for all the same.
  if (!rowConditions.empty()) rowConditions.clear();
  pPositionArray.clear();
  pRowHandles.clear();
  pPrefetchRows.clear();
  iFirstPrefetched = 1;
  insertedRowHandles.clear();
  if (mayHoldRows) {
    heldRows.clear(receivedData);
    heldConditions.clear();
  }
  heldEnd = {};
  iMarkedCDBNumber = 0;
  pColumnCache.clear();
  if (pOtherBindOutPlan) setBindOutPlanAside(*pOtherBindOutPlan);
  pBindDD.reset();
  if (!rowMarks.empty()) rowMarks.clear();
  pSavedSqlca.reset();
  iFreeRefRequests = 0;
  // The history is read up to its first empty entry, and every fetch writes its first two.
  fetchHistory[0] = {};
  fetchHistory[1] = {};
}

namespace {

// Out of the detach's own frame: most cursors leave no value's record to let go of.
[[gnu::noinline]] void clearDataInfo(DataInfoList& list) noexcept { list.clear(); }

}  // namespace

void CCB::detach() noexcept {
  if (DataInfoList* list = std::exchange(pDataInfoList, nullptr);
      list && (!list->entries.empty() || !list->readAtFetch.empty()))
    clearDataInfo(*list);
  if (cliStmt* stmt = std::exchange(pOwner, nullptr)) {
    stmt->pCCB = nullptr;
    stmt->pResultDD.reset();
    stmt->flCursor.clear();
  }
}

csmConnectionBlock& csmAllocConnectionBlock(zn8UCinterface& uci) {
  if (!uci.pchain) uci.pchain = makeShared<csmConnectionBlock>();
  return *uci.pchain;
}

Zrc csmSetBufferSize(zn8UCinterface& uci, uint32_t size) {
  if (size < csmConnectionBlock::minBufferSize) return Zrc::InvalidCursorRequest;
  csmAllocConnectionBlock(uci).iBufferSize = size;
  return Zrc::Ok;
}

namespace {

// What the server said of the cursor, as the reply under way tells it.
Zrc initCursor(zn8UCinterface& uci, CCB& ccb) {
  if (ccb.CallSectionId) {
    uci.pchain->fResultSetsWaiting = true;
    ccb.bfAttributes.clear(updateAttributes);
  }
  takeAttributesOfReply(ccb, uci.replyInfo);
  ccb.bfState.assign(CursorState::RowsetMode,
                     uci.rowLimit != allRows ||
                         ccb.bfAttributes.all({CursorAttr::Scrollable, CursorAttr::RowsStayValid}));
  return Zrc::Ok;
}

}  // namespace

Zrc csmInitCursor(zn8UCinterface& uci, ServerCursor&& opened) {
  return initCursor(uci, csmAllocCCB(uci, std::move(opened)));
}

// The block's section stays for the layer to make anew, and its row descriptor for the plan that
// stands for it until the cursor is made: the rest is as the block's clear left it.
ServerCursor* csmCursorInPlace(zn8UCinterface& uci) {
  csmConnectionBlock& block = csmAllocConnectionBlock(uci);
  settleOpening(block);
  if (!block.closed) return nullptr;
  block.opening = std::move(block.closed);
  CCB& ccb = *block.opening;
  block.openingKeptDD = std::move(ccb.pResultDD);
  if (!ccb.szCursorName.empty()) ccb.szCursorName.clear();
  return &ccb;
}

Zrc csmInitCursorInPlace(zn8UCinterface& uci) {
  csmConnectionBlock& block = csmAllocConnectionBlock(uci);
  if (!block.opening) return Zrc::InvalidCursorRequest;
  Owned<CCB> taken = std::move(block.opening);
  // Let go of once compared, so that no other descriptor can have taken its place.
  const std::shared_ptr<const dataDescriptor> kept = std::move(block.openingKeptDD);
  keepPlanFor(*taken, kept.get());
  return initCursor(uci, addCursor(uci, block, std::move(taken)));
}

Zrc csmOpenQuery(zn8UCinterface& uci, Flags<CursorAttr> attributes) {
  return drdaOpenQuery(uci, attributes);
}

CCB& csmOpenClientResultSet(zn8UCinterface& uci, std::shared_ptr<dataDescriptor> columns,
                            Flags<CursorAttr> attributes, ByteView rows) {
  attributes.set(CursorAttr::RowsStayValid);
  attributes.clear({CursorAttr::Sensitive, CursorAttr::Dynamic});
  CCB& ccb = csmAllocCCB(uci, {.bfAttributes = attributes, .pResultDD = std::move(columns)});
  ccb.bfState.set({CursorState::Closed, CursorState::ClientBuilt});
  ccb.receivedData.refer(rows);
  return ccb;
}

void csmSetCursorOwner(CCB& ccb, cliStmt& stmt) {
  ccb.stateChanged();
  ccb.detach();
  if (stmt.pCCB) stmt.pCCB->detach();
  ccb.pOwner = &stmt;
  ccb.pDataInfoList = &stmt.dataInfoList;
  stmt.pCCB = &ccb;
  stmt.pResultDD = ccb.pResultDD;
  stmt.flCursor.set(CursorFlag::Open);
}

bool csmSetOverrideDescriptor(CCB& ccb, std::shared_ptr<const dataDescriptor> overrides) {
  if (ccb.is(CursorState::Closed) || ccb.is(CursorState::ClientBuilt) ||
      csmGetReceivedLength(ccb) > 0) {
    return false;
  }
  const auto isLob = [](const DDEntry& entry) { return wireLayout(entry).kind == WireLayout::Lob; };
  ccb.stateChanged();
  auto rows = makeShared<dataDescriptor>(*ccb.pResultDD);
  for (size_t i = 0; i < rows->entries.size() && i < overrides->entries.size(); ++i) {
    const DDEntry& wanted = overrides->entries[i];
    if (wanted.type == SQLDD_NONE) continue;
    if (isLob(rows->entries[i]) && !isLob(wanted)) --rows->lobCount;
    rows->entries[i] = wanted;
  }
  ccb.pResultDD = std::move(rows);
  ccb.iRowLayout = 0;
  ccb.bfState.assign(CursorState::HasLobs, ccb.pResultDD->lobCount != 0);
  ccb.pOverrideDD = std::move(overrides);
  return true;
}

void csmSetNoBindOut(CCB& ccb) {
  ccb.stateChanged();
  ccb.bfState.set(CursorState::NoBindOut);
  ccb.bfState.clear(CursorState::DiscardAtFetch);
  ccb.bfAttributes.set({CursorAttr::ReturnToCaller, CursorAttr::RowsStayValid});
}

Zrc csmSetMaxRows(CCB& ccb, uint64_t limit) {
  if (limit != 0 && !ccb.keepsPositions()) return Zrc::InvalidCursorRequest;
  ccb.stateChanged();
  ccb.iMaxRows = static_cast<int64_t>(std::min<uint64_t>(limit, INT64_MAX));
  return Zrc::Ok;
}

namespace {

// A close whose SQLCA tells of an error failed.
Zrc closeOutcome(const zn8UCinterface& uci, Zrc rc) {
  return !failed(rc) && uci.pSqlca && uci.pSqlca->sqlcode < 0 ? Zrc::CursorSqlcaFilled : rc;
}

}  // namespace

Zrc csmSendCloseQuery(zn8UCinterface& uci, CCB& ccb) {
  if (ccb.is(CursorState::Closed)) return Zrc::Ok;
  ccb.stateChanged();
  ccb.bfState.set(CursorState::Closed);
  ScopedFlag inFlight(ccb.bfState, CursorState::RequestInFlight);
  return closeOutcome(uci, drdaCloseQuery(uci, ccb));
}

Zrc csmQueueCloseAndFreeCursor(zn8UCinterface& uci) {
  CCB& ccb = *uci.pCsrMgrCB;
  Zrc rc = Zrc::Ok;
  if (!ccb.is(CursorState::Closed)) {
    ccb.stateChanged();
    ccb.bfState.set(CursorState::Closed);
    // Nothing is sent, so no reply can end the cursor under the close: it is no request in flight.
    rc = closeOutcome(uci, drdaQueueCloseAlone(uci, ccb));
  }
  csmFreeCCB(uci, ccb);
  return rc;
}

Zrc csmCloseAndFreeCursor(zn8UCinterface& uci) {
  if (!uci.pCsrMgrCB) return Zrc::Ok;
  CCB& ccb = *uci.pCsrMgrCB;
  const Zrc rc = csmSendCloseQuery(uci, ccb);
  csmFreeCCB(uci, ccb);
  return rc;
}

void csmFreeCCB(zn8UCinterface& uci, CCB& ccb) {
  if (uci.pCsrMgrCB == &ccb) uci.pCsrMgrCB = nullptr;
  if (uci.replyDD == ccb.pResultDD.get() || uci.replyDD == ccb.pBindDD.get()) uci.replyDD = nullptr;
  Vector<Owned<CCB>>& cursors = uci.pchain->cursors;
  Owned<CCB> block;
  // Mostly the newest cursor is the one freed.
  if (!cursors.empty() && cursors.back().get() == &ccb) {
    block = std::move(cursors.back());
    cursors.pop_back();
  } else {
    const auto freed =
        std::ranges::find_if(cursors, [&](const Owned<CCB>& each) { return each.get() == &ccb; });
    if (freed == cursors.end()) return;
    block = std::move(*freed);
    cursors.erase(freed);
  }
  // Its rows and descriptors go now; the storage of its lists waits for the next open, and that
  // of its last block for the next reply's rows.
  block->receivedData.offerNewest([&](Bytes& buffer) { return drdaKeepBlockBuffer(uci, buffer); });
  block->clear();
  uci.pchain->closed = std::move(block);
}

void csmDropCursor(cliStmt& stmt) {
  if (stmt.pCCB) endCursor(*stmt.pDbcInfo->pConHandle, *stmt.pCCB);
}

void csmEndTransactionCursors(zn8UCinterface& uci, CursorEvent event) {
  // Backwards, as ending a cursor takes it off the list.
  for (size_t index = cursorsOf(uci).size(); index-- > 0;) {
    CCB& ccb = *uci.pchain->cursors[index];
    ccb.stateChanged();
    const bool held = ccb.bfAttributes.has(CursorAttr::WithHold) && !ccb.is(CursorState::Ended);
    if (event == CursorEvent::Commit && held) {
      ccb.bfState2.set(CursorState2::RefetchRow);
    } else if (!uci.pchain->fResultSetsWaiting || !belongsToCurrentCall(uci, ccb)) {
      endCursor(uci, ccb);
    }
  }
}

bool csmNoActiveCursors(const zn8UCinterface& uci) {
  return std::ranges::all_of(cursorsOf(uci), [](const Owned<CCB>& ccb) {
    const bool exhausted =
        ccb->is(CursorState::EndOfData) || ccb->bfState2.has(CursorState2::FetchedToEnd);
    return ccb->is(CursorState::Closed) || (exhausted && !ccb->isScrollable());
  });
}

void csmMarkAllCursorsClosed(zn8UCinterface& uci) {
  for (const Owned<CCB>& ccb : cursorsOf(uci)) {
    ccb->stateChanged();
    ccb->bfState.set(CursorState::Closed);
  }
}

}  // namespace zn8
