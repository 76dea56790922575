// The driver writes values straight into the request. Only a row with values in a form that the
// server doesn't take is written a second time.
#include "platform/drda/parameters.h"

#include <algorithm>
#include <utility>

#include "platform/drda/derby.h"
#include "platform/drda/types.h"

namespace zn8::drda {
namespace {

// Writes the values of a statement's parameters into the request as SQLDTA objects. A plan pairs
// the description each parameter is given in with the one it is sent in. Callbacks write into the
// request's own buffer through uci.writeWindow, and a finished row is rewritten in place when the
// two descriptions differ. The Draft carries an unfinished row from call to call, while the
// session keeps the last plan and row descriptor for reuse. Large-object values follow their row
// as EXTDTA objects.
constexpr size_t firstRoom = 1024;
constexpr uint16_t firstLevelWithLobIndicator = 7;

bool isString(const DDEntry& entry) {
  return baseType(entry.type) >= SQLDD_NTSBCS && baseType(entry.type) <= SQLDD_PASLSMIXED &&
         textClassOf(entry.type) != TextClass::None;
}

// The length is the largest a varying field can announce, because the size after conversion isn't
// known yet. Nullability is kept, since rewriteRow copies the indicator byte unchanged.
DDEntry retyped(const DDEntry& entry, SqlddType type, uint16_t ccsid) {
  return {
      .type = isNullable(entry.type) ? nullable(type) : type, .length = INT16_MAX, .ccsid = ccsid};
}

// The connect declared UTF-8 for character data and UTF-16 for graphic data.
DDEntry sentForm(const DDEntry& entry, bool toDerby) {
  // Derby's rules come first, so an entry that one of them claims never reaches the code page
  // rules below.
  if (toDerby && derby::wantsVaryingBytes(entry)) return retyped(entry, SQLDD_VBYTES, 0);
  if (toDerby && derby::wantsText(entry)) return retyped(entry, SQLDD_VCMIXED, utf8);
  if (toDerby && derby::wantsWiderTimestamp(entry)) {
    DDEntry wider = entry;
    wider.length = derby::timestampWidth;
    return wider;
  }
  if (!isString(entry)) return entry;
  // Graphic text keeps to UTF-16 except for Derby, where it falls through and is sent as UTF-8
  // like other text.
  if (textClassOf(entry.type) == TextClass::Graphic && !toDerby) {
    return entry.ccsid == utf16 ? entry : retyped(entry, SQLDD_VCDBCS, utf16);
  }
  const bool fits = entry.ccsid == utf8 && (!toDerby || derby::takesString(entry));
  return fits ? entry : retyped(entry, SQLDD_VCMIXED, utf8);
}

// Takes a value, and returns it without its length or terminator.
ByteView takeValue(FieldReader& row, const DDEntry& entry) {
  const WireLayout layout = wireLayout(entry);
  switch (layout.kind) {
    // The length field counts units, not bytes: a length of 5 with two-byte units takes 10 bytes.
    case WireLayout::Varying: return row.take(size_t{row.length()} * layout.bytes);
    case WireLayout::ShortVarying: return row.take(row.byte());
    case WireLayout::NulTerminated: {
      const auto size = static_cast<size_t>(std::ranges::find(row.rest(), 0) - row.rest().begin());
      // Takes the terminator too, so that the next value starts behind it, but returns only the
      // text. With no terminator in the row, `size` is all that remains and this asks for one byte
      // more.
      return row.take(size + 1).first(size);
    }
    default: return row.take(layout.bytes);
  }
}

Zrc putVarying(RequestWriter& writer, ByteView value, const DDEntry& given, const DDEntry& sent,
               size_t longest) {
  std::optional<String> converted;
  // Bytes go unchanged when either side has no code page or both have the same one.
  if (sent.ccsid != 0 && given.ccsid != sent.ccsid && given.ccsid != noCodePage) {
    converted = recodeExactly(asText(value), given.ccsid, sent.ccsid);
    if (!converted) return Zrc::Unconvertible;
    value = asBytes(*converted);
  }
  // Counted after the conversion, which can change the size: 20000 one-byte characters that need
  // two bytes each in UTF-8 make 40000, over a limit of 32767. The length field holds units of the
  // sent form, so 10 bytes of UTF-16 are written as 5.
  const size_t count = value.size() / wireLayout(sent).bytes;
  if (count > longest) return Zrc::ValueTooLong;
  writer.put(static_cast<uint16_t>(count));
  writer.putBytes(value);
  return Zrc::Ok;
}

// A timestamp's text with zeros after its fraction, to the width of the sent field.
void putWidened(RequestWriter& writer, ByteView value, const DDEntry& sent) {
  writer.putBytes(value);
  for (size_t at = value.size(); at < sent.length; ++at) writer.put(uint8_t{'0'});
}

// Reads the row by the given entries and writes it by the sent ones. The row is first moved to
// session.scratch and cut from the request, because the new form goes to the same place and may be
// longer. Needs draft.rowStart to be where the row begins and the row to be the last thing
// written.
Zrc rewriteRow(Session& session, const Draft& draft) {
  RequestWriter& writer = session.queue().writer;
  const ByteView written = writer.since(draft.rowStart);
  session.scratch.assign(written.begin(), written.end());
  writer.truncate(draft.rowStart);

  const size_t longest = session.derby ? derby::longestParameter : INT16_MAX;
  FieldReader row(session.scratch);
  // The row's own leading byte, ahead of the first parameter's indicator.
  writer.put(row.byte());
  const auto sent = draft.sent();
  for (size_t i = 0; const DDEntry& given : draft.given()) {
    const DDEntry& form = sent[i++];
    if (isNullable(given.type)) {
      const uint8_t indicator = row.byte();
      writer.put(indicator);
      // A negative indicator, such as 0xFF, is a null, and no value bytes follow it.
      if (static_cast<int8_t>(indicator) < 0) continue;
    }
    const ByteView start = row.rest();
    const ByteView value = takeValue(row, given);
    if (given == form) {
      // Copies from `start` rather than `value`, because takeValue has stripped the length field
      // or terminator that belongs on the wire.
      writer.putBytes(start.first(start.size() - row.rest().size()));
    } else if (baseType(given.type) == SQLDD_TIMESTAMP && baseType(form.type) == SQLDD_TIMESTAMP) {
      // A timestamp has no length field, so it can't go through putVarying, which writes one.
      putWidened(writer, value, form);
    } else if (Zrc rc = putVarying(writer, value, given, form, longest); failed(rc)) {
      return rc;
    }
  }
  return Zrc::Ok;
}

// Every row of an array, and every request with the same parameters, has the same descriptor: it
// is made once, and the connection keeps the last one made.
std::shared_ptr<const ParameterDescriptor> rowDescriptorOf(Session& session, RequestWriter& writer,
                                                           std::span<const DDEntry> entries) {
  const auto& kept = session.parameterDescriptor;
  if (kept && std::ranges::equal(kept->entries, entries)) return kept;
  // The end of the request serves as a workspace: the descriptor is written there, copied out and
  // cut off again. The caller then writes it from the copy, whether new or kept.
  const size_t start = writer.size();
  std::shared_ptr<const ParameterDescriptor> made;
  if (writeRowDescriptor(writer, entries)) {
    const ByteView bytes = writer.since(start);
    made = makeShared<ParameterDescriptor>(Vector<DDEntry>(entries.begin(), entries.end()),
                                           Bytes(bytes.begin(), bytes.end()));
    session.parameterDescriptor = made;
  }
  writer.truncate(start);
  return made;
}

Zrc beginRow(Session& session, RequestWriter& writer, Draft& draft) {
  // A copied head serves one row only, so the mark is cleared as it is read.
  const bool copied = std::exchange(draft.rowHeadCopied, false);
  // The head is already in the request: either it was copied, or an earlier row opened the data
  // object that this one shares. Only the row's start has to be noted.
  if (copied || (draft.rowsShareData && draft.request.rows > 0)) {
    draft.rowStart = writer.size();
    draft.rowOpen = true;
    return Zrc::Ok;
  }
  writer.beginObject(SQLDTA);
  writer.begin(FDODSC);
  if (!draft.rowDescriptor) draft.rowDescriptor = rowDescriptorOf(session, writer, draft.sent());
  if (!draft.rowDescriptor) return Zrc::NotSupported;
  writer.putBytes(draft.rowDescriptor->bytes);
  writer.end();
  writer.begin(FDODTA);
  // Taken after the descriptor and before any value, so the kept head can go before other rows.
  if (draft.keepsRowHead && !draft.rowHead) draft.rowHead = writer.headOfLastCommand();
  draft.rowStart = writer.size();
  draft.rowOpen = true;
  return Zrc::Ok;
}

// The row just written in the form that the server takes.
Zrc sendAsPlanned(Session& session, const Draft& draft) {
  try {
    return draft.sentAsGiven() ? Zrc::Ok : rewriteRow(session, draft);
  } catch (const Failure&) {
    return Zrc::ProtocolError;  // the row does not match its descriptor
  }
}

// Ends a row's data object; where its command was copied with the lengths of a row that ended at
// `lengthsHoldAt`, and this one ends there too, those are already written.
void endData(RequestWriter& writer, size_t lengthsHoldAt) {
  // Zero means that no lengths were copied. The two ends below then close FDODTA and SQLDTA, in
  // that order.
  if (lengthsHoldAt != 0 && writer.size() == lengthsHoldAt) {
    writer.endAsWritten();
    return;
  }
  writer.end();
  writer.end();
}

Zrc endRow(Session& session, Draft& draft) {
  draft.rowOpen = false;
  if (const Zrc rc = sendAsPlanned(session, draft); failed(rc)) return rc;
  // Shared objects stay open for the next row; endSharedRows closes them.
  if (draft.rowsShareData) return Zrc::Ok;
  endData(session.queue().writer, 0);
  return Zrc::Ok;
}

// Has the input callback write from where the request stands.
Zrc callInput(zn8UCinterface& uci, RequestWriter& writer) {
  // The callback moves uci.writeWindow on as it writes, and commit takes over what it wrote. The
  // window may have been replaced by then through drdaGrowRequest, so it is read back from uci.
  // Clearing it keeps a later call from using an old one.
  uci.writeWindow = writer.window(firstRoom);
  const Zrc rc = uci.callbacks->input(uci);
  writer.commit(uci.writeWindow);
  uci.writeWindow = {};
  return rc;
}

// Takes one value of a column as it stands: its indicator, and unless it is null its bytes.
ByteView takeWhole(FieldReader& column, const DDEntry& entry) {
  const ByteView start = column.rest();
  // The order of the test matters: a column that can't be null has no indicator, and reading one
  // would eat the first byte of its value.
  if (!isNullable(entry.type) || static_cast<int8_t>(column.byte()) >= 0) takeValue(column, entry);
  return start.first(start.size() - column.rest().size());
}

// Writes the rows of a set that was written parameter by parameter, each as the row-wise callback
// would have written it, and in the form the server takes.
Zrc interleaveColumns(Session& session, Draft& draft, ByteView columns, const int32_t* positions,
                      size_t rows) {
  RequestWriter& writer = session.queue().writer;
  // The set starts with a single zero byte for all rows, and the positions count from the byte
  // after it.
  if (columns.empty() || columns[0] != 0) return Zrc::ProtocolError;
  const ByteView values = columns.subspan(1);
  const auto given = draft.given();
  Vector<FieldReader> readers;
  for (size_t p = 0; p < given.size(); ++p) {
    // Each parameter's values run up to the next one's position: positions 0 and 40 in 100 bytes
    // give 0 to 40 and 40 to 100. A negative position turns into a huge size_t and fails the check
    // below.
    const size_t from = size_t(positions[p]);
    const size_t to = p + 1 < given.size() ? size_t(positions[p + 1]) : values.size();
    if (from > to || to > values.size()) return Zrc::ProtocolError;
    readers.emplace_back(values.subspan(from, to - from));
  }
  for (size_t row = 0; row < rows; ++row) {
    // Set for each row, so that rewriteRow converts this row and leaves the finished ones alone.
    draft.rowStart = writer.size();
    writer.put(uint8_t{0});
    for (size_t p = 0; p < given.size(); ++p) writer.putBytes(takeWhole(readers[p], given[p]));
    if (!draft.sentAsGiven()) {
      if (Zrc rc = rewriteRow(session, draft); failed(rc)) return rc;
    }
  }
  // Bytes left over mean that the callback wrote more values than `rows` accounts for.
  const bool allTaken = std::ranges::all_of(readers, &FieldReader::atEnd);
  draft.request.rows = rows;
  draft.rowOpen = false;
  return allTaken ? Zrc::Ok : Zrc::ProtocolError;
}

// Compares everything the plan was made from. Anything new that parameterPlanOf or sentForm
// depends on must be compared here too, or an outdated plan is reused.
bool isPlanOf(const ParameterPlan& plan, const Session& session, const dataDescriptor& input,
              const CodePageSet& connectionCodePages) {
  return plan.toDerby == session.derby && plan.inputCodePages == input.codePages &&
         plan.connectionCodePages == connectionCodePages &&
         std::ranges::equal(plan.input, input.entries);
}

std::shared_ptr<const ParameterPlan> parameterPlanOf(Session& session, const dataDescriptor& input,
                                                     const CodePageSet& connectionCodePages) {
  const auto& kept = session.parameterPlan;
  if (kept && isPlanOf(*kept, session, input, connectionCodePages)) return kept;
  auto plan = makeShared<ParameterPlan>();
  plan->input = input.entries;
  plan->inputCodePages = input.codePages;
  plan->connectionCodePages = connectionCodePages;
  plan->toDerby = session.derby;
  plan->given = input.entries;
  for (DDEntry& entry : plan->given) {
    const TextClass textClass = textClassOf(entry.type);
    // The entry's own code page wins, then the input descriptor's, then the connection's: an entry
    // with 0 under a descriptor with 1252 is read as 1252.
    if (entry.ccsid == 0) entry.ccsid = codePageOf(textClass, input.codePages);
    if (entry.ccsid == 0) entry.ccsid = codePageOf(textClass, connectionCodePages);
    plan->sent.push_back(sentForm(entry, session.derby));
  }
  plan->sentAsGiven = plan->given == plan->sent;
  // Replaces the session's plan; drafts that hold the old one keep it alive through their shared
  // pointer.
  session.parameterPlan = plan;
  return plan;
}

}  // namespace

// Without parameters the plan stays null, and the write functions take that as nothing to write.
void planParameters(const zn8UCinterface& uci, Draft& draft) {
  draft.rowDescriptor.reset();
  draft.plan.reset();
  if (!uci.inputDD || uci.inputDD->entries.empty()) return;
  draft.plan = parameterPlanOf(*uci.session, *uci.inputDD, uci.codePages);
}

bool plansAs(const zn8UCinterface& uci, const ParameterPlan* plan) {
  if (!uci.inputDD || uci.inputDD->entries.empty()) return plan == nullptr;
  // The plan must be the very one the session still keeps, and must still fit the present
  // descriptor and code pages.
  return plan && plan == uci.session->parameterPlan.get() &&
         isPlanOf(*plan, *uci.session, *uci.inputDD, uci.codePages);
}

Zrc writeParameterRow(zn8UCinterface& uci, Draft& draft) {
  if (!draft.plan) return Zrc::Ok;
  if (!uci.callbacks->input || !uci.inputDD) return Zrc::NotSupported;
  RequestWriter& writer = uci.session->queue().writer;
  // Tells the callback whether it goes on with a row that NeedData interrupted or starts a new
  // one.
  uci.request.assign(RequestFlag::ResumeRow, draft.rowOpen);
  uci.request.clear(RequestFlag::EndOfArray);
  if (Zrc rc = draft.rowOpen ? Zrc::Ok : beginRow(*uci.session, writer, draft); failed(rc))
    return rc;

  const Zrc rc = callInput(uci, writer);
  // The row stays open with its bytes committed, so the next call skips beginRow and writes on
  // behind them.
  if (withoutComponent(rc) == Zrc::NeedData) return Zrc::NeedData;
  if (failed(rc) || uci.request.has(RequestFlag::EndOfArray)) return rc;
  const bool hasLobs = uci.inputDD->deferredLobCount > 0;
  // The values of a row follow its data object, which the rows of a multi-row execute share.
  if (hasLobs && draft.rowsShareData) return Zrc::NotSupported;
  if (Zrc ended = endRow(*uci.session, draft); failed(ended) || !hasLobs) return ended;
  return writeLobValues(uci);
}

// Writes a row whose head is already in the request, so beginRow isn't called. No Draft is needed
// unless the row must be rewritten or waits for data.
Zrc writeRowOfImage(zn8UCinterface& uci, const std::shared_ptr<const ParameterPlan>& plan,
                    size_t lengthsHoldAt, std::optional<Draft>& waiting) {
  if (!uci.callbacks->input || !uci.inputDD) return Zrc::NotSupported;
  Session& session = *uci.session;
  RequestWriter& writer = session.queue().writer;
  uci.request.clear({RequestFlag::ResumeRow, RequestFlag::EndOfArray});
  const size_t rowStart = writer.size();
  const Zrc rc = callInput(uci, writer);
  if (withoutComponent(rc) == Zrc::NeedData) {
    // Leaves a draft with an open row, with which writeParameterRow can carry on where the
    // callback stopped.
    Draft& draft = waiting.emplace();
    draft.plan = plan;
    draft.rowOpen = true;
    draft.rowStart = rowStart;
    return Zrc::NeedData;
  }
  if (failed(rc) || uci.request.has(RequestFlag::EndOfArray)) return rc;
  if (!plan->sentAsGiven) {
    // Holds just what rewriteRow reads: the plan and the row's start.
    Draft draft;
    draft.plan = plan;
    draft.rowStart = rowStart;
    if (const Zrc sent = sendAsPlanned(session, draft); failed(sent)) return sent;
  }
  endData(writer, lengthsHoldAt);
  return uci.inputDD->deferredLobCount > 0 ? writeLobValues(uci) : Zrc::Ok;
}

Zrc writeParameterColumns(zn8UCinterface& uci, Draft& draft, size_t rows) {
  if (!draft.plan) return Zrc::Ok;
  if (!uci.callbacks->arrayInputParameterWise || !uci.inputDD) return Zrc::NotSupported;
  RequestWriter& writer = uci.session->queue().writer;
  if (Zrc rc = beginRow(*uci.session, writer, draft); failed(rc)) return rc;
  const size_t start = writer.size();
  // Cleared so that a callback which sets no positions is noticed below, instead of an earlier
  // call's positions being used.
  uci.columnPositions = nullptr;
  uci.writeWindow = writer.window(firstRoom);
  const Zrc rc = uci.callbacks->arrayInputParameterWise(uci);
  writer.commit(uci.writeWindow);
  uci.writeWindow = {};
  if (failed(rc)) return rc;
  if (!uci.columnPositions) return Zrc::NotSupported;

  const ByteView written = writer.since(start);
  // A copy of its own, since the rows are written over the same part of the request and rewriteRow
  // overwrites session.scratch.
  const Vector<uint8_t> columns(written.begin(), written.end());
  writer.truncate(start);
  try {
    return interleaveColumns(*uci.session, draft, columns, uci.columnPositions, rows);
  } catch (const Failure&) {
    return Zrc::ProtocolError;  // the columns do not match their descriptor
  }
}

// Whether the value written from `start` is a null: its indicator, where it leads with one, says.
bool isNullValue(const RequestWriter& writer, const Session::LobValueWritten& value) {
  const ByteView written = writer.since(value.start);
  return value.leadsWithIndicator && !written.empty() && static_cast<int8_t>(written[0]) < 0;
}

Zrc writeLobValues(zn8UCinterface& uci) {
  if (!uci.callbacks->inputLob) return Zrc::NotSupported;
  Session& session = *uci.session;
  RequestWriter& writer = session.queue().writer;
  // The values follow in the order of their entries.
  const auto& entries = uci.inputDD->entries;
  auto entry = entries.begin();
  for (uint32_t value = 0; value < uci.inputDD->deferredLobCount; ++value) {
    // The search goes on behind the entry found last, which pairs the second value with the second
    // large-object entry. If the entries run out, the value counts as not nullable.
    entry = std::find_if(entry, entries.end(),
                         [](const DDEntry& e) { return wireLayout(e).kind == WireLayout::Lob; });
    const bool nullable = entry != entries.end() && isNullable(entry->type);
    if (entry != entries.end()) ++entry;
    writer.beginObject(EXTDTA);
    // Records where the value starts and whether an indicator leads it. isNullValue and
    // drdaStreamLobValue depend on this, so it is set before the callback runs.
    session.lobValue = {writer.size(), nullable && uci.server.level >= firstLevelWithLobIndicator};
    uci.writeWindow = writer.window(firstRoom);
    const Zrc rc = uci.callbacks->inputLob(uci);
    writer.commit(uci.writeWindow);
    uci.writeWindow = {};
    if (failed(rc)) return rc;
    // A pumped value's status follows it out of its pump.
    if (session.derby && !writer.streaming() && !isNullValue(writer, session.lobValue))
      writer.put(derby::lobValueWhole);
    writer.end();
  }
  return Zrc::Ok;
}

void endSharedRows(zn8UCinterface& uci, Draft& draft) {
  // The exchange makes a second call do nothing.
  if (!std::exchange(draft.rowsShareData, false) || draft.request.rows == 0) return;
  RequestWriter& writer = uci.session->queue().writer;
  // A row still open here was begun but never finished. It is cut off and the row count set to the
  // finished ones: with three whole rows and a fourth begun, the count becomes 3.
  if (std::exchange(draft.rowOpen, false)) {
    writer.truncate(draft.rowStart);
    writer.putAt(draft.rowCountAt, static_cast<uint32_t>(draft.request.rows));
  }
  // Closes the FDODTA and SQLDTA that endRow left open.
  writer.end();
  writer.end();
}

}  // namespace zn8::drda

void zn8::drdaStreamLobValue(zn8UCinterface& uci, uint64_t length, ValuePump pump) {
  drda::RequestWriter& writer = uci.session->queue().writer;
  // What the callback has written so far must be committed first, because the comparison below
  // uses the request's size to tell whether the indicator has gone.
  writer.commit(uci.writeWindow);
  if (uci.session->derby) {
    // A value whose indicator is still to come may yet be a null, which has no status.
    const bool indicatorPumped =
        uci.session->lobValue.leadsWithIndicator && writer.size() == uci.session->lobValue.start;
    // Makes room for the status byte, so 1000 becomes 1001. The open-ended mark is no number of
    // bytes and must stay as it is.
    if (length != openEndedLobValue) ++length;
    pump = [value = std::move(pump), indicatorPumped](FunctionRef<Zrc(ByteView)> sink) {
      static constexpr uint8_t whole[] = {drda::derby::lobValueWhole},
                               givenUp[] = {drda::derby::lobValueGivenUp}, present[] = {0};
      bool first = true, isNull = false;
      // Looks at the first byte that passes, skipping empty pieces, to learn whether a pumped
      // indicator says null.
      const auto noting = [&](ByteView bytes) {
        if (first && !bytes.empty()) {
          isNull = indicatorPumped && static_cast<int8_t>(bytes[0]) < 0;
          first = false;
        }
        return sink(bytes);
      };
      const Zrc rc = value(noting);
      // A value given up before its indicator went is still a value, so that the status is read
      // as one.
      if (rc == Zrc::Cancelled && first && indicatorPumped) sink(present);
      if (rc == Zrc::Cancelled) sink(givenUp);
      // A null or a failed value gets no closing status; a cancelled one has had its own above,
      // and its code still goes back to the caller.
      return failed(rc) || isNull ? rc : sink(whole);
    };
  }
  writer.streamRest(length, std::move(pump));
  // The callback's caller commits uci.writeWindow once it returns, so a valid window has to be in
  // place.
  uci.writeWindow = writer.window(1);
}

// Commits what is written and opens a window behind it with the room asked for. The callback must
// go on from the new uci.writeWindow, not from pointers into the old one.
void zn8::drdaGrowRequest(zn8UCinterface& uci, size_t room) {
  drda::RequestWriter& writer = uci.session->queue().writer;
  writer.commit(uci.writeWindow);
  uci.writeWindow = writer.window(room);
}
