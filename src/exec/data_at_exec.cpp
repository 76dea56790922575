// Values given at execution. The execute lists the parameters that wait for a value and returns
// SQL_NEED_DATA; SQLParamData offers them one at a time and SQLPutData collects their pieces: a
// value of an ordinary type end to end, a LOB value converted once, as its pieces come, into a
// client buffer that spills to a file. When every value is in, the execute runs again and the
// bind-in takes the collected values in place of the bound ones.
#include "exec/data_at_exec.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "blocks/convert_types.h"
#include "callback/parameter_values.h"
#include "convert/convert.h"
#include "exec/internal.h"
#include "request/request.h"

namespace zn8 {
namespace {

bool asksAtExecution(const SQLLEN* length) {
  if (!length) return false;
  SQLLEN given;
  std::memcpy(&given, length, sizeof given);
  return isDataAtExecution(given);
}

// As the bind-in reads it: the indicator or the octet length may ask for it.
bool waitsForValue(const BoundValue& value) {
  return asksAtExecution(value.indicator) || asksAtExecution(value.octetLength);
}

bool isOutputOnly(const cliStmt& stmt, size_t number) {
  const cliDescriptor& ipd = *stmt.pIPDExternal;
  return ipd.hasParamTypes && number <= size_t(std::max<int16_t>(ipd.sCount, 0)) &&
         ipd.imp[number].ParamType == SQL_PARAM_OUTPUT;
}

// Whether a parameter's lengths or indicators, from the first set's to the second's at `next` and
// on by the same step, ask for a value at execution in any of the first `sets` sets.
bool anyAsksAtExecution(const SQLLEN* first, const SQLLEN* next, SQLULEN sets) {
  if (!first) return false;
  auto at = reinterpret_cast<uintptr_t>(first);
  const uintptr_t step = reinterpret_cast<uintptr_t>(next) - at;
  for (SQLULEN set = 0; set < sets; ++set, at += step) {
    if (asksAtExecution(reinterpret_cast<const SQLLEN*>(at))) return true;
  }
  return false;
}

// Whether any value of the first `sets` parameter sets waits for its value at execution, as
// `waitsForValue` tells, read a parameter at a time: the usual set, which has none, costs a load
// and a test a value.
bool anyWaitsForValue(const cliStmt& stmt, size_t end, SQLULEN sets) {
  const cliDescriptor& apd = *stmt.pAPD;
  for (size_t number = 1; number < end; ++number) {
    if (isOutputOnly(stmt, number)) continue;
    const BoundValue first = apd.addressesOf(apd.app[number], 0);
    const BoundValue second = apd.addressesOf(apd.app[number], 1);
    if (anyAsksAtExecution(first.indicator, second.indicator, sets)) return true;
    if (first.octetLength != first.indicator &&
        anyAsksAtExecution(first.octetLength, second.octetLength, sets))
      return true;
  }
  return false;
}

// The data descriptor's entry of a parameter (from 1), where it has one.
const DDEntry* ddEntryOf(const cliStmt& stmt, int64_t number) {
  if (!stmt.pInputDD) return nullptr;
  const bool skipsReturnValue =
      stmt.sStmtType == StmtType::Call && stmt.fReturnMarker && !stmt.stmtOptions.fCallRetValAsParm;
  const int64_t index = number - stmt.iParamOffset - (skipsReturnValue ? 2 : 1);
  const auto& entries = stmt.pInputDD->entries;
  return index >= 0 && size_t(index) < entries.size() ? &entries[size_t(index)] : nullptr;
}

bool isLob(const cliStmt& stmt, const DDEntry* entry) {
  return entry && (wireLayout(*entry).kind == WireLayout::Lob ||
                   typeDesc(*stmt.pDbcInfo, entry->type).flags.any({TypeFlag::Lob, TypeFlag::Xml}));
}

// Pieces make one value of text or bytes; a number, a date or a time comes in one.
bool joinsPieces(const cliStmt& stmt, const DDEntry* entry) {
  constexpr Flags<TypeFlag> joined{TypeFlag::Character, TypeFlag::Graphic, TypeFlag::Binary,
                                   TypeFlag::Lob, TypeFlag::Xml};
  return !entry || typeDesc(*stmt.pDbcInfo, entry->type).flags.any(joined);
}

// Whether the application bound a parameter (from 1) as a LOB or XML value.
bool bindsLob(const cliStmt& stmt, size_t number) {
  const cliDescriptor& ipd = *stmt.pIPDExternal;
  if (number >= ipd.imp.size()) return false;
  return typeDesc(*stmt.pDbcInfo, ipd.imp[number].SQLDDType)
      .flags.any({TypeFlag::Lob, TypeFlag::Xml});
}

// A LOB or XML value given at execution is sent as the server describes its parameter, which a
// prepare brings before the first value is asked for. A statement described already, one whose
// values go out while they come, a statement of a package bound beforehand, a CREATE PACKAGE and a
// CALL that runs by name are left as they are.
bool preparesForLobs(const cliStmt& stmt) {
  return !stmt.stmtOptions.fInterleavedStreamPutData && !stmt.pDescribedInputDD &&
         !stmt.fStaticStmt && stmt.sStmtType != StmtType::CreatePackage &&
         (stmt.sStmtType != StmtType::Call || stmt.fCallAsExecute);
}

// The statement is prepared now, with its markers described, and is from then on prepared at once
// and describes its markers; the connection describes the markers of every prepare.
SQLRETURN prepareForLobs(cliStmt& stmt, cliDiagArea& diag) {
  cliStmtOptions& options = stmt.stmtOptions;
  options.fDeferredPrepare = false;
  Flags<DescribeBehavior>& behavior = stmt.pDbcInfo->options.flDescribeBehavior;
  behavior.clear(DescribeBehavior::InputLevel);
  behavior.set(DescribeBehavior::InputLevel1);
  const SQLRETURN rc = CLI_sqlPrepare(stmt, diag);
  if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) return rc;
  options.fEnableAutoIpd = true;
  return SQL_SUCCESS;
}

cliDataAtExecEntry& nextEntry(cliDataAtExecState& state) {
  if (state.iCount == state.pEntries.size()) state.pEntries.emplace_back();
  cliDataAtExecEntry& entry = state.pEntries[state.iCount++];
  entry.pValue.clear();  // its room stays for the next value
  entry.iValueLen = 0;
  entry.pClientBuff.reset();
  entry.pConvParms.reset();
  entry.sServerType = SQLDD_NONE;
  entry.sCodePage = 0;
  entry.fBufferedLater = false;
  entry.fOnTheWire = entry.fEnded = entry.fGivenUp = entry.fWaited = false;
  entry.pSender = nullptr;
  entry.pPiece = {};
  return entry;
}

// ---- LOB values that go out as they come ----

// A request that waits in its sender is driven to its end: what the application has not given
// is given up, the value that was going out ends short, and the connection loses the request.
void endSender(cliStmt& stmt) {
  cliDataAtExecState& state = stmt.dataAtExec;
  // The execution inside the sender ends its own sequence as well: the sender is then left to the
  // call that drives it.
  if (state.pSender && state.pSender->running()) return;
  if (state.pSender && !state.pSender->finished()) {
    for (cliDataAtExecEntry& entry : std::span(state.pEntries).first(state.iCount)) {
      if (entry.fOnTheWire && !entry.fEnded) entry.fGivenUp = entry.fEnded = true;
    }
    while (!state.pSender->finished()) state.pSender->resume();
  }
  state.pSender.reset();
}

// The end of a sequence, whatever its outcome: the values and their files go.
void closeSequence(cliStmt& stmt) {
  cliDataAtExecState& state = stmt.dataAtExec;
  endSender(stmt);
  for (cliDataAtExecEntry& entry : std::span(state.pEntries).first(state.iCount)) {
    entry.pClientBuff.reset();
    entry.pConvParms.reset();
    entry.pValue.clear();
  }
  state.iCount = 0;
  state.iCurrent = 0;
  state.iStreamed = 0;
  state.sStreamedLater = false;
  state.flNeedData = {};
  stmt.fNeedData = false;
  if (std::exchange(state.fConnectionState, false)) stmt.pDbcInfo->fNeedData = false;
}

// ---- SQLParamData ----

// A call out of sequence says when a failed SQLPutData ended the sequence.
Msg outOfSequence(const cliDataAtExecState& state) {
  return state.fEndedByFailure ? Msg::PutDataEndedSequence : Msg::FunctionSequenceError;
}

// The last piece of a LOB value is in: its buffer turns to reading, and a character or a
// hexadecimal digit that it cut short makes the value incomplete.
SQLRETURN CLI_execParamEndClientBuffer(cliDataAtExecEntry& entry, cliDiagArea& diag) {
  if (!entry.pClientBuff || !entry.pClientBuff->writing()) return SQL_SUCCESS;
  if (const Zrc rc = entry.pClientBuff->clientbuffEndWrite(); failed(rc)) {
    CLI_errPostMsg(rc, diag, entry.iRow + 1, int32_t(entry.iParam));
    return SQL_ERROR;
  }
  if (!entry.pConvParms || !entry.pConvParms->carries()) return SQL_SUCCESS;
  CLI_errPostMsg(entry.pConvParms->incompleteEnd(), diag, entry.iRow + 1, int32_t(entry.iParam));
  return SQL_ERROR;
}

// Whether parameter `number` (from 1) of parameter set `row` waits for its value at execution.
bool givenAtExecution(const cliStmt& stmt, int64_t number, int64_t row) {
  const cliDescriptor& apd = *stmt.pAPD;
  if (number < 1 || number > stmt.iNumParams || size_t(number) >= apd.app.size()) return false;
  return !isOutputOnly(stmt, size_t(number)) &&
         waitsForValue(apd.addressesOf(apd.app[size_t(number)], size_t(row)));
}

// The execution that waited for the values ends the sequence; a statement run once by
// SQLExecDirect is not left prepared.
SQLRETURN endWithExecution(cliStmt& stmt, SQLRETURN rc) {
  closeSequence(stmt);
  if (stmt.flState.has(cliStmtState::ExecDirect)) {
    stmt.flState.clear({cliStmtState::ExecDirect, cliStmtState::Prepared});
  }
  return rc;
}

// Runs the sender on until the request waits for the pieces of `entry`, starting it at the first
// value that goes out as it comes. A request that ended first, or that waits for another value,
// ends the sequence.
SQLRETURN sendUpTo(cliStmt& stmt, cliDataAtExecEntry& entry, cliDiagArea& diag) {
  cliDataAtExecState& state = stmt.dataAtExec;
  if (!state.pSender) {
    state.pSender = make<Coroutine>([&stmt, &diag] {
      cliDataAtExecState& running = stmt.dataAtExec;
      const Flags<NeedData> offered = running.flNeedData;
      running.flNeedData.set(NeedData::Resuming);
      stmt.pDbcInfo->fSeamlessFailoverOccurred = false;
      // Nothing unwinds past the sender's own stack: memory that ran out is the request's result.
      try {
        running.iResult = CLI_execExecute(stmt, diag);
      } catch (const std::bad_alloc&) {
        running.iResult = fail(diag, Msg::OutOfMemory);
      }
      running.flNeedData = offered;
    });
    for (cliDataAtExecEntry& given : std::span(state.pEntries).first(state.iCount)) {
      if (given.fOnTheWire) given.pSender = state.pSender.get();
    }
  }
  const Flags<NeedData> offered = state.flNeedData;
  if (!entry.fWaited && !state.pSender->finished() && !state.pSender->resume()) {
    return endWithExecution(stmt, fail(diag, Msg::OutOfMemory));
  }
  state.flNeedData = offered;
  if (state.pSender->finished()) return endWithExecution(stmt, state.iResult);
  if (!entry.fWaited) return endWithExecution(stmt, fail(diag, Msg::FunctionSequenceError));
  return SQL_NEED_DATA;
}

// A converted piece of a value that goes out as it comes: the request takes it at once.
Zrc handOver(cliDataAtExecState& state, cliDataAtExecEntry& entry, ByteView bytes) {
  if (bytes.empty()) return Zrc::Ok;
  entry.pPiece = bytes;
  const Flags<NeedData> offered = state.flNeedData;
  state.pSender->resume();
  state.flNeedData = offered;
  return state.pSender->finished() ? Zrc::CommunicationError : Zrc::Ok;
}

// The last piece of a value that goes out as it comes is in: the request goes on to the next
// value, or to its end.
SQLRETURN endValueOnTheWire(cliStmt& stmt, cliDataAtExecEntry& entry, SQLPOINTER* pValue,
                            cliDiagArea& diag) {
  cliDataAtExecState& state = stmt.dataAtExec;
  if (!state.pSender) {
    if (const SQLRETURN rc = sendUpTo(stmt, entry, diag); rc != SQL_NEED_DATA) return rc;
  }
  if (entry.pConvParms) {
    // A unit that the last piece cut leaves the value incomplete; the end of the conversion would
    // replace it.
    const bool cut = entry.pConvParms->carries();
    const Zrc rc = cut ? Zrc::Ok : entry.pConvParms->convert({}, true, [&](ByteView bytes) {
      return handOver(state, entry, bytes);
    });
    if (cut || failed(rc) || entry.pConvParms->carries()) {
      CLI_errPostMsg(entry.pConvParms->incompleteEnd(), diag, entry.iRow + 1,
                     int32_t(entry.iParam));
      return endWithExecution(stmt, SQL_ERROR);
    }
  }
  entry.fEnded = true;
  if (++state.iCurrent < state.iCount) {
    cliDataAtExecEntry& next = state.pEntries[state.iCurrent];
    if (pValue) *pValue = next.pToken;
    state.flNeedData = NeedData::Offered;
    return sendUpTo(stmt, next, diag);
  }
  const Flags<NeedData> offered = state.flNeedData;
  while (!state.pSender->finished()) state.pSender->resume();
  state.flNeedData = offered;
  return endWithExecution(stmt, state.iResult);
}

// Under SQL_ATTR_ENABLE_EXTENDED_PARAMDATA the application names, in the low half of `*pValue`,
// the parameter of the set being given whose pieces come next, in place of being told a token.
// Only a parameter whose value is given at execution can be named.
SQLRETURN offer(cliStmt& stmt, SQLPOINTER* pValue, cliDiagArea& diag) {
  cliDataAtExecState& state = stmt.dataAtExec;
  cliDataAtExecEntry& entry = state.pEntries[state.iCurrent];
  if (stmt.stmtOptions.fExtendedParamData) {
    const int64_t named = pValue ? int32_t(reinterpret_cast<uintptr_t>(*pValue)) : 0;
    if (!givenAtExecution(stmt, named, entry.iRow)) {
      closeSequence(stmt);
      return fail(diag, Msg::InvalidArgument);
    }
    entry.iParam = named;
  } else if (pValue) {
    *pValue = entry.pToken;
  }
  state.flNeedData = NeedData::Offered;
  // The request starts at the first piece of its first value, so that a NULL there is in the row.
  if (entry.fOnTheWire && state.pSender) return sendUpTo(stmt, entry, diag);
  return SQL_NEED_DATA;
}

// Every value is in: the execution that waited for them runs, and the sequence ends with it.
SQLRETURN resume(cliStmt& stmt, cliDiagArea& diag) {
  stmt.dataAtExec.flNeedData.set(NeedData::Resuming);
  stmt.pDbcInfo->fSeamlessFailoverOccurred = false;
  const SQLRETURN rc = CLI_execExecute(stmt, diag);
  closeSequence(stmt);
  // A statement run once by SQLExecDirect is not left prepared.
  if (stmt.flState.has(cliStmtState::ExecDirect)) {
    stmt.flState.clear({cliStmtState::ExecDirect, cliStmtState::Prepared});
  }
  return rc;
}

// The entries of the parameter set of entry `index`: they are listed set by set.
std::span<cliDataAtExecEntry> setOf(cliDataAtExecState& state, size_t index) {
  const int64_t row = state.pEntries[index].iRow;
  size_t first = index;
  size_t end = index + 1;
  while (first > 0 && state.pEntries[first - 1].iRow == row) --first;
  while (end < state.iCount && state.pEntries[end].iRow == row) ++end;
  return std::span(state.pEntries).subspan(first, end - first);
}

size_t indexOf(const cliDataAtExecState& state, const cliDataAtExecEntry& entry) {
  return size_t(&entry - state.pEntries.data());
}

// The entry of parameter `number` in the set; only a parameter given at execution has one.
cliDataAtExecEntry* entryNamed(std::span<cliDataAtExecEntry> set, int64_t number) {
  const auto found = std::ranges::find(set, number, &cliDataAtExecEntry::iParam);
  return found == set.end() ? nullptr : &*found;
}

// The parameter named by the low half of `*pValue`, as the interleaved modes read it.
int64_t namedParameter(const SQLPOINTER* pValue) {
  return pValue ? int32_t(reinterpret_cast<uintptr_t>(*pValue)) : 0;
}

// A failure ends the sequence, as it does in every mode.
SQLRETURN refuse(cliStmt& stmt, cliDiagArea& diag, Msg message) {
  closeSequence(stmt);
  return fail(diag, message);
}

SQLRETURN endValuesOf(cliStmt& stmt, std::span<cliDataAtExecEntry> set, cliDiagArea& diag) {
  for (cliDataAtExecEntry& entry : set) {
    if (CLI_execParamEndClientBuffer(entry, diag) == SQL_ERROR) {
      closeSequence(stmt);
      return SQL_ERROR;
    }
  }
  return SQL_SUCCESS;
}

// In interleaved put mode the application names, in the low half of `*pValue`, the parameter of
// the set whose pieces come next, any number of times, and 0 once the set's values are in; the
// next set follows, and after the last the execution runs. Only a parameter whose value is given
// at execution can be named.
SQLRETURN offerByName(cliStmt& stmt, SQLPOINTER* pValue, cliDiagArea& diag) {
  cliDataAtExecState& state = stmt.dataAtExec;
  const int64_t named = pValue ? namedParameter(pValue) : -1;
  const std::span<cliDataAtExecEntry> set = setOf(state, state.iCurrent);
  if (named == 0 && state.flNeedData.has(NeedData::Put)) {
    if (endValuesOf(stmt, set, diag) == SQL_ERROR) return SQL_ERROR;
    const size_t next = indexOf(state, set.back()) + 1;
    if (next == state.iCount) return resume(stmt, diag);
    state.iCurrent = next;
    state.flNeedData = {};
    return SQL_NEED_DATA;
  }
  cliDataAtExecEntry* entry = named > 0 ? entryNamed(set, named) : nullptr;
  if (!entry) return refuse(stmt, diag, Msg::InvalidArgument);
  state.iCurrent = indexOf(state, *entry);
  state.flNeedData = NeedData::Offered;
  return SQL_NEED_DATA;
}

// Interleaved streaming. The request takes the values of a parameter set in their order, and the
// low half of `*pValue` names what comes next: the parameter that the request waits for, whose
// token `*pValue` receives; a later parameter of the set, whose pieces wait in the driver until
// the request reaches it; minus a later parameter, which then comes when the request asks for it,
// or minus the one that it waits for, which has had all its pieces; or 0 when the application has
// given what it means to. The request then goes on through the set, asking for each value
// announced for later, and on to the next set; after the last set the execution runs.
SQLRETURN offerStreamed(cliStmt& stmt, size_t index, SQLPOINTER* pValue) {
  cliDataAtExecState& state = stmt.dataAtExec;
  state.iStreamed = state.iCurrent = index;
  state.flNeedData = NeedData::Offered;
  if (pValue) *pValue = state.pEntries[index].pToken;
  return SQL_NEED_DATA;
}

SQLRETURN streamRestOfSet(cliStmt& stmt, SQLPOINTER* pValue, cliDiagArea& diag) {
  cliDataAtExecState& state = stmt.dataAtExec;
  const std::span<cliDataAtExecEntry> set = setOf(state, state.iStreamed);
  state.sStreamedLater = false;
  for (size_t index = state.iStreamed + 1; index <= indexOf(state, set.back()); ++index) {
    if (std::exchange(state.pEntries[index].fBufferedLater, false)) {
      return offerStreamed(stmt, index, pValue);
    }
  }
  if (endValuesOf(stmt, set, diag) == SQL_ERROR) return SQL_ERROR;
  const size_t next = indexOf(state, set.back()) + 1;
  if (next == state.iCount) return resume(stmt, diag);
  return offerStreamed(stmt, next, pValue);
}

SQLRETURN streamInOrder(cliStmt& stmt, SQLPOINTER* pValue, cliDiagArea& diag) {
  cliDataAtExecState& state = stmt.dataAtExec;
  const int64_t named = namedParameter(pValue);
  if (named == 0) return streamRestOfSet(stmt, pValue, diag);
  cliDataAtExecEntry* entry = entryNamed(setOf(state, state.iStreamed), named < 0 ? -named : named);
  if (!entry) return refuse(stmt, diag, Msg::InvalidArgument);
  const size_t index = indexOf(state, *entry);
  if (named < 0) {
    entry->fBufferedLater = true;
    if (index == state.iStreamed) state.sStreamedLater = true;
    state.flNeedData = {};  // nothing is offered until a parameter is named
    return SQL_NEED_DATA;
  }
  if (index == state.iStreamed) {
    if (state.sStreamedLater) return refuse(stmt, diag, Msg::FunctionSequenceError);
    return offerStreamed(stmt, index, pValue);
  }
  // The request has passed it, or it was announced for later.
  if (entry->fBufferedLater || index < state.iStreamed) {
    return refuse(stmt, diag, Msg::FunctionSequenceError);
  }
  // The one announced for later gives way to the next, which the request now takes.
  if (index == state.iStreamed + 1 && state.sStreamedLater) {
    state.iStreamed = index;
    state.sStreamedLater = false;
  }
  state.iCurrent = index;
  state.flNeedData = NeedData::Offered;
  return SQL_NEED_DATA;
}

// ---- SQLPutData ----

// A piece refused ends the sequence, and nothing of the execution is stored: a request that has
// begun is given up, and rolls back to its savepoint.
SQLRETURN abandon(cliStmt& stmt, cliDiagArea& diag, std::optional<Msg> message = std::nullopt) {
  if (message) CLI_errPostMsg(*message, diag);
  closeSequence(stmt);
  stmt.dataAtExec.fEndedByFailure = true;
  return SQL_ERROR;
}

// The length of a piece by the C type of its parameter; nothing when it is refused.
std::optional<int64_t> pieceLength(const cliDbc& dbc, CType cType, const uint8_t* data,
                                   int64_t length) {
  if (const int32_t fixed = fixedSizeOf(cType); fixed > 0 && length != SQL_NULL_DATA) {
    return fixed;
  }
  if (length == SQL_NTS && data) {
    if (cType == CType::WChar) {
      return int64_t(2 *
                     std::char_traits<char16_t>::length(reinterpret_cast<const char16_t*>(data)));
    }
    return int64_t(std::strlen(reinterpret_cast<const char*>(data)));
  }
  if (length < 0 && length != SQL_NULL_DATA) return std::nullopt;
  if (length == 0 && dbc.flPatch1.has(Patch1::EmptyPutDataIsNull)) return SQL_NULL_DATA;
  return length;
}

// A LOB piece is converted at once into the parameter's client buffer, or into the request that
// waits for it.
Zrc CLI_execStreamInputData(cliStmt& stmt, cliDataAtExecEntry& entry,
                            const cliAppDescRecord& record, const DDEntry& ddEntry,
                            ByteView piece) {
  cliDbc& dbc = *stmt.pDbcInfo;
  if (!record.iDDEntry) return Zrc::UnsupportedConversion;
  if (entry.fOnTheWire) {
    if (!entry.pConvParms)
      entry.pConvParms = make<cliLobPieceConverter>(*record.iDDEntry, dbc.biParms, ddEntry.ccsid,
                                                    LobValueForm::InPieces);
    return entry.pConvParms->convert(
        piece, false, [&](ByteView bytes) { return handOver(stmt.dataAtExec, entry, bytes); });
  }
  if (!entry.pClientBuff) {
    entry.pClientBuff =
        make<CLIENTBUFF>(dbc.tempDir, uint64_t(std::max(dbc.iLobFileThreshold, 0)), record.CType);
    entry.pConvParms = make<cliLobPieceConverter>(*record.iDDEntry, dbc.biParms, ddEntry.ccsid,
                                                  LobValueForm::InPieces);
  }
  CLIENTBUFF& buffer = *entry.pClientBuff;
  return entry.pConvParms->convert(piece, false,
                                   [&](ByteView bytes) { return buffer.clientbuffWrite(bytes); });
}

// Only the default order lets the driver choose it, and only a request that is sent at once can
// wait for the values; earlier sets of an array, and every other mode, wait on the client in
// bounded buffers until the last value is in.
bool sendsLobsAsTheyCome(const cliStmt& stmt) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  const cliStmtOptions& options = stmt.stmtOptions;
  if (options.fInterleavedStreamPutData || options.fInterleavedPutData ||
      options.fExtendedParamData || stmt.sStmtType == StmtType::Call || stmt.fPreparedMultiRow) {
    return false;
  }
  if (dbc.pChainStmt || dbc.fArrayInputChain || dbc.fColumnWiseMRI || dbc.fCompoundOpen ||
      !stmt.pInputDD) {
    return false;
  }
  const cliDataAtExecState& state = stmt.dataAtExec;
  return std::ranges::any_of(std::span(state.pEntries).first(state.iCount), [&](const auto& entry) {
    return isLob(stmt, ddEntryOf(stmt, entry.iParam));
  });
}

// Derby reads a text value that follows the row without a length as a stream even when it is
// NULL, and fails on it: there a NULL text value must be known when the row goes.
bool takesNullTextOnlyInTheRow(const cliDbc& dbc) { return dbc.serverIs(ServerType::Derby); }

// The request takes a set's ordinary values in its row and the LOB values after it, so they are
// offered in that order, each by number. The LOB values of the last set go out as they come; the
// request starts at the first piece of the first, so a NULL is in the row as long as none has
// gone. Where only the row can say that a text value is NULL, a text value after the first waits
// on the client with the ordinary values, ahead of the request.
void sendLastSetAsItComes(cliStmt& stmt) {
  cliDataAtExecState& state = stmt.dataAtExec;
  const auto entries = std::span(state.pEntries).first(state.iCount);
  const auto lob = [&](const cliDataAtExecEntry& entry) {
    return isLob(stmt, ddEntryOf(stmt, entry.iParam));
  };
  for (size_t first = 0; first < entries.size();) {
    const std::span<cliDataAtExecEntry> set = setOf(state, first);
    std::ranges::stable_partition(set, [&](const auto& entry) { return !lob(entry); });
    first += set.size();
  }
  const bool textWaits = takesNullTextOnlyInTheRow(*stmt.pDbcInfo);
  bool first = true;
  for (cliDataAtExecEntry& entry : setOf(state, entries.size() - 1)) {
    if (!lob(entry)) continue;
    const DDEntry* ddEntry = ddEntryOf(stmt, entry.iParam);
    const bool text = !typeDesc(*stmt.pDbcInfo, ddEntry->type).flags.has(TypeFlag::Binary);
    entry.fOnTheWire = first || !text || !textWaits;
    first = false;
  }
  std::ranges::stable_partition(setOf(state, entries.size() - 1),
                                [](const auto& entry) { return !entry.fOnTheWire; });
}

}  // namespace

SQLRETURN CLI_execOpenDataAtExecution(cliStmt& stmt, cliDiagArea& diag) {
  cliDataAtExecState& state = stmt.dataAtExec;
  if (stmt.fNeedData && state.flNeedData.has(NeedData::Resuming)) return SQL_SUCCESS;
  closeSequence(stmt);
  state.fEndedByFailure = false;
  const cliDescriptor& apd = *stmt.pAPD;
  const bool tokenWithRow = stmt.pDbcInfo->patchFlags.has(Patch2::TokenWithRowOffset);
  const size_t end = std::min(size_t(std::max(stmt.iNumParams, 0)) + 1, apd.app.size());
  // The set count is the application's to give even where there is nothing to set.
  const SQLULEN sets = end > 1 ? std::max<SQLULEN>(apd.uiArraySize, 1) : 0;
  if (!anyWaitsForValue(stmt, end, sets)) return SQL_SUCCESS;
  bool lobs = false;
  for (size_t row = 0; row < sets; ++row) {
    for (size_t number = 1; number < end; ++number) {
      const cliAppDescRecord& record = apd.app[number];
      const BoundValue value = apd.addressesOf(record, row);
      if (isOutputOnly(stmt, number) || !waitsForValue(value)) continue;
      cliDataAtExecEntry& entry = nextEntry(state);
      entry.iRow = int64_t(row);
      entry.iParam = int64_t(number);
      entry.pToken = tokenWithRow ? static_cast<void*>(value.data) : record.pBuffer;
      lobs = lobs || bindsLob(stmt, number);
    }
  }
  if (state.iCount == 0) return SQL_SUCCESS;
  if (lobs && preparesForLobs(stmt)) {
    if (const SQLRETURN rc = prepareForLobs(stmt, diag); rc != SQL_SUCCESS) {
      closeSequence(stmt);
      return rc;
    }
  }
  if (const SQLRETURN rc = CLI_sqlBuildInputDD(stmt, diag); failed(rc)) {
    closeSequence(stmt);
    return rc;
  }
  stmt.fNeedData = true;
  // Streamed put data makes the sequence the connection's, and sends the LOB values of the last
  // parameter set as they come.
  if (stmt.pDbcInfo->can(Capability::StreamPutData)) {
    state.fConnectionState = true;
    stmt.pDbcInfo->fNeedData = true;
    if (sendsLobsAsTheyCome(stmt)) sendLastSetAsItComes(stmt);
  }
  return SQL_NEED_DATA;
}

SQLRETURN CLI_execParamData(cliStmt& stmt, SQLPOINTER* pValue, cliDiagArea& diag) {
  cliDataAtExecState& state = stmt.dataAtExec;
  const Flags<NeedData> flags = state.flNeedData;
  if (!stmt.fNeedData || flags.has(NeedData::Resuming) ||
      (flags.has(NeedData::Offered) && !flags.has(NeedData::Put))) {
    // The sequence ends with the failure, as it would with any.
    if (stmt.fNeedData && !flags.has(NeedData::Resuming)) closeSequence(stmt);
    return fail(diag, outOfSequence(state));
  }
  if (stmt.stmtOptions.fInterleavedStreamPutData) return streamInOrder(stmt, pValue, diag);
  if (stmt.stmtOptions.fInterleavedPutData) return offerByName(stmt, pValue, diag);
  if (!flags.has(NeedData::Put)) return offer(stmt, pValue, diag);
  if (cliDataAtExecEntry& entry = state.pEntries[state.iCurrent]; entry.fOnTheWire) {
    return endValueOnTheWire(stmt, entry, pValue, diag);
  }
  if (CLI_execParamEndClientBuffer(state.pEntries[state.iCurrent], diag) == SQL_ERROR) {
    closeSequence(stmt);
    return SQL_ERROR;
  }
  if (++state.iCurrent < state.iCount) return offer(stmt, pValue, diag);
  return resume(stmt, diag);
}

SQLRETURN CLI_execPutData(cliStmt& stmt, const void* data, SQLLEN length, cliDiagArea& diag) {
  cliDataAtExecState& state = stmt.dataAtExec;
  if (!stmt.fNeedData || !state.flNeedData.has(NeedData::Offered) ||
      state.flNeedData.has(NeedData::Resuming)) {
    return fail(diag, outOfSequence(state));
  }
  if (!data && length != 0 && length != SQL_NULL_DATA) {
    return abandon(stmt, diag, Msg::InvalidArgument);
  }
  cliDataAtExecEntry& entry = state.pEntries[state.iCurrent];
  const cliAppDescRecord& record = stmt.pAPD->app[size_t(entry.iParam)];
  const auto* bytes = static_cast<const uint8_t*>(data);
  const std::optional<int64_t> measured = pieceLength(*stmt.pDbcInfo, record.CType, bytes, length);
  if (!measured) return abandon(stmt, diag, Msg::InvalidLength);
  const int64_t size = *measured;
  if (entry.iValueLen < 0 || (size == SQL_NULL_DATA && entry.iValueLen > 0)) {
    return abandon(stmt, diag, Msg::NullConcatenation);
  }
  const int32_t fixed = fixedSizeOf(record.CType);
  if (fixed > 0 && size > 0 && entry.iValueLen + size > fixed) {
    return abandon(stmt, diag, Msg::NonCharacterDataInPieces);
  }
  const DDEntry* ddEntry = ddEntryOf(stmt, entry.iParam);
  if (size > 0 && entry.iValueLen > 0 && !joinsPieces(stmt, ddEntry)) {
    return abandon(stmt, diag, Msg::NonCharacterDataInPieces);
  }
  state.flNeedData.set(NeedData::Put);
  if (size == SQL_NULL_DATA) {
    entry.iValueLen = SQL_NULL_DATA;
    // Before the request starts, the row says it.
    if (entry.fOnTheWire && !state.pSender) entry.fOnTheWire = false;
    return SQL_SUCCESS;
  }
  if (!bytes || size == 0) return SQL_SUCCESS;
  if (entry.fOnTheWire && !state.pSender) {
    if (const SQLRETURN rc = sendUpTo(stmt, entry, diag); rc != SQL_NEED_DATA) return rc;
  }
  const ByteView piece(bytes, size_t(size));
  if (isLob(stmt, ddEntry)) {
    entry.sServerType = ddEntry->type;
    entry.sCodePage = ddEntry->ccsid;
    if (const Zrc rc = CLI_execStreamInputData(stmt, entry, record, *ddEntry, piece); failed(rc)) {
      CLI_errPostMsg(rc, diag, entry.iRow + 1, int32_t(entry.iParam));
      return abandon(stmt, diag);
    }
    if (entry.pConvParms->takeSubstituted()) {
      entry.iValueLen += size;
      CLI_biPostLobSubstitution(diag, entry.iRow, int32_t(entry.iParam));
      return SQL_SUCCESS_WITH_INFO;
    }
  } else {
    entry.pValue.insert(entry.pValue.end(), piece.begin(), piece.end());
  }
  entry.iValueLen += size;
  return SQL_SUCCESS;
}

bool CLI_execStreamedParamsMatch(const cliStmt& stmt) {
  const cliDataAtExecState& state = stmt.dataAtExec;
  bool fits = true;
  for (const cliDataAtExecEntry& entry : std::span(state.pEntries).first(state.iCount)) {
    if (!entry.pClientBuff) continue;
    const DDEntry* ddEntry = ddEntryOf(stmt, entry.iParam);
    if (!ddEntry || ddEntry->type != entry.sServerType || ddEntry->ccsid != entry.sCodePage) {
      fits = false;
    }
  }
  return fits;
}

void CLI_execEndDataAtExecution(cliStmt& stmt) {
  // A row change of SQLSetPos or SQLBulkOperations waits in the driver's own statement.
  if (CLI_scrolHasPendingData(stmt)) CLI_scrolEndPendingData(stmt);
  closeSequence(stmt);
}

bool CLI_scrolHasPendingData(const cliStmt& stmt) { return stmt.positioned.pendingStmt != nullptr; }

void CLI_scrolEndPendingData(cliStmt& stmt) noexcept {
  cliPositionedContext& context = stmt.positioned;
  if (context.pendingStmt) CLI_execEndDataAtExecution(*context.pendingStmt);
  context.pendingStmt = nullptr;
  context.pendingOperation = PendingOperation::None;
  context.pendingRow = 0;
  stmt.fNeedData = false;
}

}  // namespace zn8
