/*
 * Sets up the state of one data callback and runs its body, turning the outcome into a return code
 * and a posted diagnostic. A callback constructs a BindOut or BindIn and hands it with its body to
 * runBindOut or runBindIn. A bind-out body takes its values through call.reader, fed by one of the
 * two accessors defined here. The LOB helpers read a value's header first and then record it,
 * sharing the counts in the data descriptor and the list in pLobList.
 */
#include "callback/frame.h"

#include <new>

#include "callback/output.h"
#include "platform/log/log.h"

namespace zn8 {
namespace {

Zrc CLI_boGetReadPtr(zn8UCinterface& uci, RowData& next) {
  return sqljcReadGetPtrInt(uci, next.bytes);
}

void CLI_boAdjBytesRead(zn8UCinterface& uci, size_t consumed) { uci.readWindow.next += consumed; }

template <class Call>
Zrc guarded(Call& call, FunctionRef<Zrc(Call&)> body) {
  // Running out of memory in a body becomes NoMemory, so the run functions report it like any
  // other failed code.
  try {
    return body(call);
  } catch (const std::bad_alloc&) {
    return Zrc::NoMemory;
  }
}

void registerLob(BindOut& call, const LobHeader& header, bool bound) {
  using enum DataInfoFlag;
  // An empty value has no bytes to follow the rows, so it is never counted as deferred, whatever
  // its mode.
  const bool deferred = !header.isEmpty() && header.mode == LobMode::FollowsRows;
  // Counted before the check of pLobList, because a caller without a list still needs the number.
  if (deferred) ++call.dd.deferredLobCount;
  if (!call.pLobList) return;

  Flags<DataInfoFlag> flags = header.isEmpty() ? Empty : LengthKnown;
  if (deferred) {
    flags.assign(HasData, !call.RowFlags.has(RowFlag::Unbound));
    ++call.iDeferredLobCount;
    if (call.pRowEntry) ++call.pRowEntry->lobValues;
  } else if (!header.isEmpty() && header.mode == LobMode::Reference) {
    flags.set(ReadByGetData);
  }
  DataInfo& entry = call.pLobList->entries.emplace_back();
  // The call counts from 0 and the entry from 1: iRow 0 and iCol 2 give row 1, column 3.
  entry.row = call.iRow + 1;
  entry.column = int64_t(call.iCol) + 1;
  entry.bfFlags = flags;
  entry.uiMode = header.mode;
  entry.reference = header.reference;
  entry.bytesLeft = header.byteLength;
  // A bound column gets its value before the fetch returns.
  if (bound && flags.has(ReadByGetData) && !call.RowFlags.has(RowFlag::Unbound))
    call.pLobList->readAtFetch.push_back(call.pLobList->entries.size() - 1);
}

// Posted where the request reports, which for the driver's own statement that changes a row for
// SQLSetPos is the application's statement.
void reportInputFailure(BindIn& call, Zrc rc) {
  const int64_t row = call.iRow + 1;
  cliDiagArea& diag = call.dbc.pRequestDiag ? *call.dbc.pRequestDiag : call.stmt.diag;
  // A filled SQLCA wins over rc. runBindIn empties it before the body, so a nonzero sqlcode here
  // belongs to this call.
  if (sqlca* const ca = call.uci.pSqlca; ca && ca->sqlcode != 0)
    CLI_errPostServerError(*ca, diag, {.kind = call.stmt.sStmtType, .row = row});
  else
    CLI_errPostMsg(rc, diag, row, call.column);
  call.dbc.flReplyStatus.set(ReplyStatus::Error);
}

}  // namespace

cliStmt& CLI_boReceivingStmt(cliDbc& dbc) {
  const cliReplyEntry next = dbc.replyQueue.next();
  return next.pStmt && next.ulKind == cliReplyKind::Execute ? *next.pStmt : *dbc.pCurrentStmt;
}

const ReadAccessor replyAccessor{CLI_boGetReadPtr, CLI_boAdjBytesRead};
const ReadAccessor cursorAccessor{csmGetNextRowData};

// The members are initialized in the order of their declaration: dbc must come before stmt and
// reader, which are built from it.
BindOut::BindOut(zn8UCinterface& interface, ReadAccessor accessor)
    : uci(interface),
      dbc(*uci.owner),
      stmt(CLI_boReceivingStmt(dbc)),
      dd(*uci.replyDD),
      reader(uci, accessor, dbc.boParms.gathered),
      fetchFunction(FetchFunction(dbc.boParms.fetchFunction)) {
  // The mode may have changed since the last rows, by attribute or by a SET statement.
  dbc.boParms.iDecfloatRounding = dbc.options.iDecfloatRoundingMode;
  // boParms belongs to the connection, so the statement's own option is copied in for each call.
  dbc.boParms.fXmlDeclaration = stmt.stmtOptions.iXmlDeclaration;
}

BindIn::BindIn(zn8UCinterface& interface)
    : uci(interface), dbc(*uci.owner), stmt(*dbc.pCurrentStmt), dd(*uci.inputDD), writer(uci) {}

void CLI_boRegisterLob(BindOut& call, const LobHeader& header, bool bound) {
  registerLob(call, header, bound);
}

Zrc CLI_boReadLobHeader(BindOut& call, LobHeader& header) {
  if (Zrc rc = call.reader.lobHeader(call.entry(), header); failed(rc)) return rc;
  // Only an inline value is refused for a negative length; with any other mode the header is
  // returned as read.
  if (header.mode == LobMode::Inline && header.byteLength < 0)
    return call.reader.refuse("Invalid data length = ", header.byteLength);
  return Zrc::Ok;
}

Zrc CLI_boReadArrayCount(BindOut& call, int64_t& count) {
  if (Zrc rc = call.reader.number(count, call.dd.byteOrder); failed(rc)) return rc;
  return count < 0 ? call.reader.refuse("Invalid array count = ", count) : Zrc::Ok;
}

Zrc CLI_boLocateValue(BindOut& call, LobNotice notice) {
  const WireLayout layout = wireLayout(call.entry());
  if (layout.kind == WireLayout::Unknown)
    return call.reader.refuse("Invalid SQLDD type = ", call.entry().type);
  // Reading the value is what moves past it; the view itself is dropped.
  if (ByteView ignored; layout.kind != WireLayout::Lob) return call.reader.value(layout, ignored);

  LobHeader header;
  if (Zrc rc = CLI_boReadLobHeader(call, header); failed(rc)) return rc;
  if (notice == LobNotice::Register) registerLob(call, header, false);
  return call.reader.skip(header.inlineBytes());
}

Zrc runBindOut(BindOut& call, FunctionRef<Zrc(BindOut&)> body) {
  const Probe probe("bind-out");
  const Zrc rc = guarded(call, body);
  // Reached only after success; a failed body leaves the reader unfinished.
  if (!failed(rc)) call.reader.finish();
  if (!failed(rc) || isEndOfData(rc) || call.fFailureReported) return rc;

  // However many rows were good, the rest of the reply has been lost.
  const Zrc result = CLI_boPostConvDiag(call, rc);
  // The result can be Ok although rc failed, so the reply status keeps the error.
  if (!isWarning(rc)) call.dbc.flReplyStatus.set(ReplyStatus::Error);
  return result;
}

Zrc runBindIn(BindIn& call, FunctionRef<Zrc(BindIn&)> body) {
  const Probe probe("bind-in");
  if (call.stmt.fCancelPending) return Zrc::Cancelled;
  // An earlier reply's condition must not pass for this call's.
  if (call.uci.pSqlca) *call.uci.pSqlca = emptySqlca();
  const Zrc rc = guarded(call, body);
  if (failed(rc) && rc != Zrc::NeedData) reportInputFailure(call, rc);
  // Checked again because a cancel may arrive while the body runs; it then replaces even an Ok,
  // after a failure has been posted.
  return call.stmt.fCancelPending ? Zrc::Cancelled : rc;
}

}  // namespace zn8
