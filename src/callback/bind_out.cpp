// The fetched-row bind-out: moves the rows of the current rowset from the cursor manager's buffers
// into the columns that the statement's ARD binds, with lengths, indicators, row statuses and the
// diagnostics of each row and column.
#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <utility>

#include "callback/bind_out_walk.h"
#include "platform/sqlca.h"
#include "platform/sqlcode.h"
#include "trace/trace.h"

namespace zn8 {

namespace {

// A server may mark a row that was updated through the cursor with an SQLCA of its own, whose
// SQLSTATE is no SQLSTATE: it is the row's status, and no condition.
constexpr std::string_view updatedRowMarker = "rwupd";

bool marksUpdatedRow(const sqlca& ca) {
  return ca.sqlcode > 0 && sqlstateOf(ca) == updatedRowMarker;
}

// The gap that a row deleted through the cursor leaves comes with a warning of the server's, which
// is the row's status too, and no condition of the fetch.
constexpr std::string_view holeMarker = "02502";

bool marksHole(const sqlca& ca) { return ca.sqlcode > 0 && sqlstateOf(ca) == holeMarker; }

SQLUSMALLINT rowStatusOf(Flags<RowFlag> flags) {
  if (flags.has(RowFlag::Deleted)) return SQL_ROW_DELETED;
  if (flags.has(RowFlag::Error)) return SQL_ROW_ERROR;
  if (flags.has(RowFlag::WithInfo)) return SQL_ROW_SUCCESS_WITH_INFO;
  if (flags.has(RowFlag::Updated)) return SQL_ROW_UPDATED;
  return SQL_ROW_SUCCESS;
}

class RowsetBinder final : private WalkGeneralPath {
 public:
  explicit RowsetBinder(BindOut& call)
      : call_(call),
        stmt_(call.stmt),
        ard_(*call.stmt.pARD),
        ccb_(*call.uci.pCsrMgrCB),
        measureOnly_(ccb_.bfState2.has(CursorState2::MeasureOnly)),
        locatorColumns_(!measureOnly_ && stmt_.pLocatorList.iLocatorColumns > 0),
        kept_(ResultPlanner::keptPlan(ccb_, call.dd)),
        plans_(kept_.plans),
        bindings_(kept_.bindings),
        plainColumns_(kept_.plainColumns),
        statuses_(measureOnly_ ? nullptr : rowStatusArray(call)),
        conditionsTold_(!measureOnly_ &&
                        !ccb_.bfState.any({CursorState::Rebinding, CursorState::OnOneRow}) &&
                        !ccb_.reader.inserted),
        heldConditions_(conditionsTold_ && ccb_.bfState2.has(CursorState2::BindsHeldRows)),
        holdsAhead_(measureOnly_ && ccb_.bfState2.has(CursorState2::HoldsAhead)),
        bookmarked_(!measureOnly_ && stmt_.stmtOptions.iUseBookmarks != SQL_UB_OFF &&
                    !ard_.app.empty() && ard_.app[0].pBuffer),
        changesTold_(!measureOnly_ && changesAreTold(ccb_.bfAttributes)),
        moneyFormat_(call.dbc.moneyFormat.has_value()),
        walk_(call, *this, statuses_, moneyFormat_) {}

  Zrc run() {
    kept_.notedValid = false;
    prepareParameters();
    // A rowset that goes on into the rows added on the client is bound in two parts.
    const bool continues = !ccb_.is(CursorState::OnOneRow) && ccb_.iRowsBound > 0;
    usePointerScratch(call_, /*afresh=*/!ccb_.is(CursorState::OnOneRow) && !continues);
    int64_t first = continues ? ccb_.iRowsBound : 0;
    call_.iNumRows = call_.uci.rowLimit;
    if (ccb_.is(CursorState::OnOneRow)) {
      first = ccb_.iCurrentRow;
      call_.iNumRows = first + 1;
    }
    call_.uci.rowLimit = continues ? first : 0;
    // A walk that binds nothing leaves the LOB values of its rows to the fetches that bind them.
    call_.pLobList = measureOnly_ ? nullptr : ccb_.pDataInfoList;
    call_.dd.deferredLobCount = 0;
    if (ResultPlanner planner = this->planner(); !planner.holds()) planner.replan();
    if (call_.iNumRows - first > 1) {
      // A walk that binds nothing converts nothing: its columns have no converter to view.
      if (!plainColumns_.empty() && !measureOnly_) walk_.prepareViews(plainColumns_, bindings_);
      // The walk takes the rows of a plain rowset that reach nothing but their values and
      // statuses: no bookmark, no change told, no conditions held with them.
      if (!plainColumns_.empty() && !bookmarked_ && !changesTold_ && !heldConditions_)
        walk_.prepare(plainColumns_, bindings_);
    }

    Zrc rc = Zrc::Ok;
    for (int64_t row = first; row < call_.iNumRows; ++row) {
      // Most rows lie whole in the window, and are walked there; the walk stops before a row that
      // it leaves to the general path.
      if (walks(row)) {
        rc = walk_.walkRows(row);
        if (call_.fFailureReported) return rc;
        if (failed(rc) || row == call_.iNumRows) break;
      }
      rc = bindRow(row);
      if (call_.fFailureReported) return rc;  // the rowset stops where it stands
      if (failed(rc)) break;
      ++call_.uci.rowLimit;
    }
    if (failed(rc) && !isEndOfData(rc)) return rc;
    csmPrepareBindOutRows(call_.uci, call_.reader.unread().size());
    return rc;
  }

 private:
  Zrc walkedValue(int64_t row, size_t column) final {
    return bindPlainValue(row, plainColumns_[column], bindings_[column]);
  }
  Zrc walkedRowRest(int64_t row, size_t from) final { return bindPlainRow(row, from); }
  void walkedRowStatus(int64_t row) final { writeStatus(row, rowStatusOf(call_.RowFlags)); }

  // The planner of the rowset's columns, for the plan that the binder walks by.
  ResultPlanner planner() const { return {call_, kept_, measureOnly_, locatorColumns_}; }

  const cliAppDescRecord* recordOf(size_t column) const { return boundRecord(ard_, column); }

  // A column keeps one C type for a whole rowset, unless a row leaves it unbound.
  const ColumnPlan& planOf(CType cType) { return columnPlanOf(call_, plans_, cType); }

  void prepareParameters() {
    CLIENTBO_PARMS& parms = call_.dbc.boParms;
    const cliConnectOptions& options = call_.dbc.options;
    if (options.iOverrideCharacterCodepage > 0)
      parms.OutputModes.set(OutputMode::CharCodePageOverride);
    if (options.iOverrideCodepage == 1) parms.OutputModes.set(OutputMode::CodePageOverride);
  }

  csmRowsetEntry* positionEntry(int64_t row) {
    return size_t(row) < ccb_.pPositionArray.size() ? &ccb_.pPositionArray[size_t(row)] : nullptr;
  }

  Zrc bindRow(int64_t row) {
    // A row that begins a new buffer is noted where it begins, not at the end of the last one.
    if (Zrc rc = call_.reader.fill(); failed(rc)) return rc;
    call_.iRow = row;
    call_.RowFlags.clear();
    call_.pRowEntry = positionEntry(row);
    if (call_.pRowEntry)
      *call_.pRowEntry = {call_.reader.unread().data(), call_.reader.bufferNumber(), 0, {}};

    // Most rows come without an SQLCA of their own, and without conditions.
    const RowConditions conditions = nextRowConditions(row);
    if (!call_.reader.skipAbsentGroup()) [[unlikely]] {
      if (Zrc rc = takeRowSqlca(row, conditions); rc != Zrc::Ok) return rc;
    } else if (conditions.info) [[unlikely]] {
      for (size_t i = conditions.first; i < conditions.end; ++i)
        CLI_boPostConvDiag(call_, *conditions.info, i);
    }
    int8_t hasData = 0;
    if (Zrc rc = call_.reader.indicator(hasData); failed(rc)) return rc;
    if (hasData < 0) return rowWithoutData(row);

    if (bookmarked_) bindBookmark(row);
    const bool noting = row == 0 && kept_.notesWanted && notesFirstRow();
    if (Zrc rc = noting || plainColumns_.empty() ? bindColumns(row, noting) : bindPlainRow(row);
        failed(rc))
      return rc;
    if (changesTold_) takeRowChange(row);
    if (call_.RowFlags.none()) [[likely]] {
      if (statuses_)
        storeNumber(reinterpret_cast<uint8_t*>(statuses_ + row), SQLUSMALLINT{SQL_ROW_SUCCESS});
      return Zrc::Ok;
    }
    writeStatus(row, rowStatusOf(call_.RowFlags));
    return Zrc::Ok;
  }

  // The SQLCA of a row, or Ok for a row without one. A row that ends the data or fails stops the
  // rowset.
  [[gnu::noinline]] Zrc takeRowSqlca(int64_t row, const RowConditions& conditions) {
    std::optional<sqlca> rowSqlca;
    if (Zrc rc = call_.reader.rowSqlca(call_.dd, rowSqlca); failed(rc)) return rc;
    if (!rowSqlca) {
      for (size_t i = conditions.first; i < conditions.end; ++i)
        CLI_boPostConvDiag(call_, *conditions.info, i);
      return Zrc::Ok;
    }
    if (rowSqlca->sqlcode == Sqlcode::noData) return Zrc::EndOfData;
    // The fetch that delivers the row tells what its SQLCA says; the rows held end at an error.
    if (holdsAhead_) {
      if (rowSqlca->sqlcode >= 0) return Zrc::Ok;
      if (call_.pRowEntry) call_.pRowEntry->bfFlags.set(RowFlag::Error);
      return Zrc::EndOfData;
    }
    if (marksUpdatedRow(*rowSqlca)) {
      call_.RowFlags.set(RowFlag::Updated);
    } else if (marksHole(*rowSqlca)) {
      call_.RowFlags.set(RowFlag::Deleted);
    } else if (rowSqlca->sqlcode != 0 || rowSqlca->sqlwarn[0] == 'W') {
      // The interface keeps it, so that the caller knows why the rowset stopped.
      if (call_.uci.pSqlca && rowSqlca->sqlcode < 0) *call_.uci.pSqlca = *rowSqlca;
      CLI_boPostConvDiag(call_, *rowSqlca);
      if (call_.RowFlags.has(RowFlag::Error)) {
        call_.dbc.flReplyStatus.set(ReplyStatus::Error);
        call_.fFailureReported = true;
        writeStatus(row, SQL_ROW_ERROR);
        return Zrc::SqlcaFilled;
      }
    }
    return Zrc::Ok;
  }

  // The values of a row of a plain rowset. A value that fails leaves the rest of its row unbound,
  // which the general path knows.
  Zrc bindPlainRow(int64_t row, size_t from = 0) {
    const std::span<const PlainColumn> columns = plainColumns_;
    const SteppedBinding* const bindings = bindings_.data();
    for (size_t column = from; column < columns.size(); ++column) {
      call_.iCol = column;
      if (call_.RowFlags.has(RowFlag::Unbound)) [[unlikely]]
        return bindColumns(row, /*noting=*/false, column);
      if (Zrc rc = bindPlainValue(row, columns[column], bindings[column]); failed(rc)) return rc;
    }
    return Zrc::Ok;
  }

  // The values of a row from `from` on, each by the plain path while its row allows it, noting
  // them as they are found if `noting`.
  Zrc bindColumns(int64_t row, bool noting, size_t from = 0) {
    if (noting && kept_.noted.size() != call_.dd.size()) kept_.noted.resize(call_.dd.size());
    for (call_.iCol = from; call_.iCol < call_.dd.size(); ++call_.iCol) {
      const bool plain = !plainColumns_.empty() && !call_.RowFlags.has(RowFlag::Unbound);
      if (noting)
        noteValue(kept_.noted[call_.iCol], plain ? &plainColumns_[call_.iCol] : nullptr,
                  call_.reader.unread());
      if (Zrc rc = plain ? bindPlainValue(row, plainColumns_[call_.iCol], bindings_[call_.iCol])
                         : bindColumn(row);
          failed(rc))
        return rc;
    }
    if (noting) {
      kept_.notedDD = &call_.dd;
      kept_.notedRowsetStart = ccb_.iRowSetStart;
      kept_.notedValid = true;
    }
    return Zrc::Ok;
  }

  // Only a fetch of the cursor's own rows in a plain rowset notes its first row: a refresh, a
  // rebinding or the rows added on the client leave the values unnoted.
  bool notesFirstRow() const {
    return !plainColumns_.empty() && !measureOnly_ &&
           !ccb_.bfState.any({CursorState::Rebinding, CursorState::OnOneRow}) &&
           !ccb_.reader.inserted;
  }

  // The server's conditions of a row are told the first time that the row is delivered.
  // A reply that brings more rows may bring their conditions, so the list is looked at for each.
  // Rows served again from those held have the conditions that came with them.
  RowConditions nextRowConditions(int64_t row) {
    if (heldConditions_) [[unlikely]]
      return csmHeldRowConditions(ccb_, ccb_.iRowSetStart + row);
    if (!conditionsTold_ || ccb_.rowConditions.empty() || call_.reader.unread().empty()) [[likely]]
      return {};
    return csmNextRowConditions(ccb_, call_.reader.bufferNumber());
  }

  static bool keepsRows(Flags<CursorAttr> attributes) {
    return attributes.all({CursorAttr::Scrollable, CursorAttr::Static}) &&
           attributes.any(CursorAttr::Sensitive);
  }
  static bool changesAreTold(Flags<CursorAttr> attributes) {
    return keepsRows(attributes) || attributes.all({CursorAttr::Scrollable, CursorAttr::Dynamic});
  }

  // A change made through a cursor that keeps its rows, or a dynamic one, is told once.
  void takeRowChange(int64_t row) {
    const bool keyed = keepsRows(ccb_.bfAttributes);
    if (stmt_.changedRows.empty()) return;
    const auto found = stmt_.changedRows.find(ccb_.iRowSetStart + row);
    if (found == stmt_.changedRows.end()) return;
    switch (found->second) {
      case RowChange::Updated: call_.RowFlags.set(RowFlag::Updated); break;
      case RowChange::Deleted:
        if (keyed) call_.RowFlags.set(RowFlag::Deleted);
        break;
    }
    stmt_.changedRows.erase(found);
  }

  Zrc rowWithoutData(int64_t row) {
    writeStatus(row, stmt_.stmtOptions.fRetrieveData ? SQL_ROW_DELETED : SQL_ROW_SUCCESS);
    if (call_.pRowEntry) call_.pRowEntry->bfFlags.set(RowFlag::Hole);
    return Zrc::Ok;
  }

  void writeStatus(int64_t row, SQLUSMALLINT status) {
    if (statuses_) storeNumber(reinterpret_cast<uint8_t*>(statuses_ + row), status);
    // The LOB values that follow the rows are not delivered into a row that failed.
    if (call_.pRowEntry && call_.RowFlags.has(RowFlag::Error))
      call_.pRowEntry->bfFlags.set(RowFlag::Error);
  }

  // The driver's bookmark is the row's number, in the size of the bound C type.
  void bindBookmark(int64_t row) {
    const cliAppDescRecord& record = ard_.app[0];
    const BoundValue bound = ard_.addressesOf(record, size_t(row));
    if (!bound.data) return;  // nothing to receive it
    const int64_t number = ccb_.iRowSetStart + row;
    const size_t size = bookmarkSize(record.CType);
    storeBookmark(bound.data, size, number);
    storeLength(bound.octetLength, int64_t(size));
    if (bound.indicator && bound.indicator != bound.octetLength) storeLength(bound.indicator, 0);
  }

  // The binding of the current column, for an element of the row. A walk binds nothing. It runs
  // for every value, so it is kept in line with its caller.
  [[gnu::always_inline]] OutputBinding bindingOf(int64_t row, size_t element,
                                                 const cliAppDescRecord* record,
                                                 SQLLEN** cardinality) {
    if (measureOnly_) record = nullptr;
    if (element != 0 || call_.entry().isArray() || call_.RowFlags.has(RowFlag::Unbound))
      return CLI_boBindingOf(call_, ard_, record, size_t(row), element, cardinality);
    SteppedBinding& column = bindings_[call_.iCol];
    if (!column.known || column.record != record || (record && column.cType != record->CType))
      column = planner().stepsOf(record);
    return column.at(row, cardinality);
  }

  // Under SQL_ATTR_OVERRIDE_CHARACTER_CODEPAGE every character column must be in that page.
  Zrc checkOverride() {
    const DDEntry& entry = call_.entry();
    const int32_t page = call_.dbc.options.iOverrideCharacterCodepage;
    if (page <= 0 || entry.ccsid == 0 || entry.ccsid == CodePage(page)) return Zrc::Ok;
    if (typeDesc(call_.dbc, entry.type).flags.any({TypeFlag::Binary, TypeFlag::DateTime}))
      return Zrc::Ok;
    if (entry.ccsid == sqlnlsGetEquivalentCP(CodePage(page))) return Zrc::Ok;
    CLI_errPostMsg(Msg::CodepageMismatch, stmt_.diag, SQL_NO_ROW_NUMBER, int32_t(call_.iCol) + 1,
                   Ordering::AsPosted);
    call_.dbc.flReplyStatus.set(ReplyStatus::Error);
    call_.fFailureReported = true;
    return Zrc::UnsupportedConversion;
  }

  Zrc bindColumn(int64_t row) {
    const DDEntry& entry = call_.entry();
    if (Zrc rc = checkOverride(); failed(rc)) return rc;
    const cliAppDescRecord* record = recordOf(call_.iCol + 1);
    // Without binary XML on the connection, XML bound as binary XML is delivered as text from
    // now on.
    if (record && record->CType == CType::BinaryXml &&
        typeDesc(call_.dbc, entry.type).flags.has(TypeFlag::Xml)) {
      ard_.app[call_.iCol + 1].CType = CType::Char;
      ard_.bindGeneration.bump();
    }
    call_.iElement = 0;
    if (!entry.isArray()) return bindElement(row, record, 0);

    int8_t present = 0;
    if (Zrc rc = call_.reader.indicator(present); failed(rc)) return rc;
    SQLLEN* cardinality = nullptr;
    bindingOf(row, 0, record, &cardinality);
    const SQLLEN bound = record && record->Cardinality > 0 ? record->Cardinality : 1;
    const int32_t column = int32_t(call_.iCol) + 1;
    if (present < 0) {
      storeLength(cardinality, SQL_NULL_DATA);
      traceArrayCount(call_, column, SQL_NULL_DATA, bound);
      return Zrc::Ok;
    }
    int64_t count = 0;
    if (Zrc rc = CLI_boReadArrayCount(call_, count); failed(rc)) return rc;
    storeLength(cardinality, count);
    traceArrayCount(call_, column, count, bound);
    if (count > bound && record && !measureOnly_) CLI_boPostConvDiag(call_, Zrc::Truncated);
    for (; call_.iElement < count; ++call_.iElement) {
      if (Zrc rc = bindElement(row, record, size_t(call_.iElement)); failed(rc)) return rc;
    }
    return Zrc::Ok;
  }

  [[gnu::always_inline]] Zrc bindElement(int64_t row, const cliAppDescRecord* record,
                                         size_t element) {
    const DDEntry& entry = call_.entry();
    SQLLEN* cardinality = nullptr;
    const OutputBinding binding = bindingOf(row, element, record, &cardinality);
    if (isNullable(entry.type)) {
      int8_t indicator = 0;
      if (Zrc rc = call_.reader.indicator(indicator); failed(rc)) return rc;
      if (indicator < 0) return nullValue(row, binding);
    }
    if (binding.indicator && binding.indicator != binding.octetLength)
      storeLength(binding.indicator, 0);
    if (locatorColumns_ && isLocatorType(entry.type)) [[unlikely]]
      return bindLocator(binding);
    // Nothing receives a value that is not bound: it is only passed over.
    if (!binding.data.data() && !binding.octetLength) return CLI_boLocateValue(call_);
    return convertValue(binding, planOf(binding.cType));
  }

  // A value that is not null, into a binding that receives it.
  [[gnu::always_inline]] Zrc convertValue(const OutputBinding& binding, const ColumnPlan& plan) {
    OutputOutcome outcome = CLI_boConvertValue(call_, binding, /*registerLobs=*/true, plan);
    if (call_.reader.hasFailed()) return outcome.rc;
    if (outcome.rc == Zrc::Truncated || !binding.data.data()) [[unlikely]]
      CLI_boSettleLengthLimit(call_, binding.cType, binding.data, outcome.iTargetBytesWritten,
                              outcome.cutBlanks, outcome.rc, outcome.iValueLength);
    if ((!failed(outcome.rc) || isWarning(outcome.rc)) && outcome.lengthKnown)
      storeLength(binding.octetLength, outcome.iValueLength);
    if (failed(outcome.rc)) CLI_boPostConvDiag(call_, outcome.rc);
    if (outcome.substituted) postSubstitution(call_);
    return Zrc::Ok;
  }

  // A value of a plain column. What its binding is like was decided with the plan, so a row only
  // steps the addresses that it writes to.
  [[gnu::always_inline]] Zrc bindPlainValue(int64_t row, const PlainColumn& column,
                                            const SteppedBinding& stepped) {
    using enum PlainColumn::Take;
    // Most values lie whole in the window: their indicator, length and data are read at once.
    if (ReadValue read; column.readsWhole && call_.reader.wholeInWindow(
                                                 column.nullable, column.varying,
                                                 column.plan.layout.bytes, read.bytes)) [[likely]] {
      if (column.indicatorApart)
        storeLength(stepAlong(stepped.first.indicator, stepped.indicatorStep, row), 0);
      switch (column.take) {
        case Nothing:
        case IndicatorOnly: return Zrc::Ok;
        case Copy: return copyPlainNumber(row, column, stepped, read.bytes);
        case Convert: return convertReadValue(column, stepped, targetOf(stepped, row), &read);
      }
    }
    if (column.nullable) {
      int8_t indicator = 0;
      if (Zrc rc = call_.reader.indicator(indicator); failed(rc)) return rc;
      // A null that nothing receives has nothing to store, and no plain column holds a LOB to note.
      if (indicator < 0) [[unlikely]]
        return column.take == Nothing ? Zrc::Ok : nullValue(row, stepped.at(row, nullptr));
    }
    if (column.indicatorApart)
      storeLength(stepAlong(stepped.first.indicator, stepped.indicatorStep, row), 0);
    switch (column.take) {
      // A plain column holds no LOB, so a value that nothing receives is passed over by its layout.
      case Nothing:
      case IndicatorOnly: return call_.reader.passOver(column.plan.layout);
      case Copy: {
        ByteView bytes;
        if (Zrc rc = call_.reader.view(column.bytes, bytes); failed(rc)) return rc;
        return copyPlainNumber(row, column, stepped, bytes);
      }
      case Convert: break;
    }
    return convertReadValue(column, stepped, targetOf(stepped, row), nullptr);
  }

  static Target targetOf(const SteppedBinding& stepped, int64_t row) {
    return {stepAlong(stepped.first.data.data(), stepped.dataStep, row),
            stepAlong(stepped.first.octetLength, stepped.octetLengthStep, row)};
  }

  // A number delivered as it came, of the column's size.
  [[gnu::always_inline]] Zrc copyPlainNumber(int64_t row, const PlainColumn& column,
                                             const SteppedBinding& stepped, ByteView bytes) {
    copyNumberBytes(bytes, stepAlong(stepped.first.data.data(), stepped.dataStep, row),
                    column.copy);
    storeLength(stepAlong(stepped.first.octetLength, stepped.octetLengthStep, row), column.bytes);
    call_.iSourceBytesConsumed = column.bytes;
    return Zrc::Ok;
  }

  // A value that is not null converted as its column's plan says; `read`: the value, where it has
  // been read already.
  [[gnu::always_inline]] Zrc convertReadValue(const PlainColumn& column,
                                              const SteppedBinding& stepped, Target target,
                                              const ReadValue* read) {
    PlainValues& values = walk_;
    if (moneyFormat_) [[unlikely]]
      return values.convert(column.plan, stepped, target, read);
    if (column.copiesText)
      return values.copyText(column, stepped, target, read, call_.entry().ccsid);
    if (column.readsTimestamp) return values.readTimestamp(column, stepped, target, read);
    return values.convert(column.plan, stepped, target, read);
  }

  // Whether the walk takes the rows from `row` on: the values of the first row are noted by the
  // general path, and a row may come with conditions once the list of them holds any.
  bool walks(int64_t row) const {
    return !walk_.empty() && (row != 0 || !kept_.notesWanted) &&
           (!conditionsTold_ || ccb_.rowConditions.empty()) &&
           ccb_.pPositionArray.size() >= size_t(call_.iNumRows);
  }

  Zrc nullValue(int64_t row, const OutputBinding& binding) {
    const DDEntry& entry = call_.entry();
    const Flags<TypeFlag> flags = typeDesc(call_.dbc, entry.type).flags;
    if (call_.pLobList && flags.any({TypeFlag::Lob, TypeFlag::Xml})) {
      DataInfo& info = call_.pLobList->entries.emplace_back();
      info.row = row + 1;
      info.column = int64_t(call_.iCol) + 1;
      info.uiMode = LobMode::Inline;
      info.bfFlags = DataInfoFlag::Empty;
    }
    if (locatorColumns_ && isLocatorType(entry.type)) {
      if (Zrc rc = recordLocator(0, {}); failed(rc)) return rc;
    }
    CLI_boStoreNull(call_, binding);
    return Zrc::Ok;
  }

  // A locator that no buffer receives is the driver's, which frees it before the next fetch: so is
  // one that its buffer refused.
  Zrc bindLocator(const OutputBinding& binding) {
    const ColumnPlan& plan = planOf(binding.cType);
    ByteView bytes;
    if (Zrc rc = call_.reader.value(plan.layout, bytes); failed(rc)) return rc;
    if (bytes.size() != sizeof(uint32_t))
      return call_.reader.refuse("Invalid locator length = ", int64_t(bytes.size()));
    const auto locator = loadNumber<uint32_t>(bytes.data(), call_.dd.byteOrder);
    if (!binding.data.data()) {
      storeLength(binding.octetLength, sizeof locator);
      return recordLocator(locator, LocatorFlag::MustFree);
    }
    OutputValue value = outputValueOf(call_, binding, *plan.cell);
    value.source = bytes;
    if (const Zrc rc = plan.converter(value); failed(rc)) {
      CLI_boPostConvDiag(call_, rc);
      return recordLocator(locator, LocatorFlag::MustFree);
    }
    storeLength(binding.octetLength, value.iValueLength);
    return recordLocator(locator, {});
  }

  // The list grows by a rowset's worth of entries at a time, and always by one at least.
  Zrc recordLocator(uint32_t locator, Flags<LocatorFlag> flags) {
    cliLocatorList& list = stmt_.pLocatorList;
    switch (baseType(call_.entry().type)) {
      case SQLDD_LOBBLOC: flags.set(LocatorFlag::Blob); break;
      case SQLDD_LOBCLOC: flags.set(LocatorFlag::Clob); break;
      default: flags.set(LocatorFlag::Dbclob); break;
    }
    try {
      if (list.entries.size() == list.entries.capacity()) {
        const auto rowset = size_t(list.iLocatorColumns * std::max<int64_t>(call_.iNumRows, 1));
        list.entries.reserve(std::max(list.entries.size() + 1, rowset));
      }
      list.entries.push_back({locator, flags});
    } catch (const std::bad_alloc&) {
      return Zrc::NoMemory;
    }
    if (flags.has(LocatorFlag::MustFree)) ++stmt_.iLocatorsToFree;
    return Zrc::Ok;
  }

  BindOut& call_;
  cliStmt& stmt_;
  cliDescriptor& ard_;
  CCB& ccb_;
  const bool measureOnly_;
  const bool locatorColumns_;  // some columns come as locators, which are listed
  BindOutPlan& kept_;
  Vector<ColumnPlan>& plans_;
  Vector<SteppedBinding>& bindings_;
  Vector<PlainColumn>& plainColumns_;  // empty: the rowset is not a plain one
  // What holds for every row of the rowset. A walk that binds nothing has no rowset: its rows reach
  // no status array, bookmark or condition, and no change is told.
  SQLUSMALLINT* const statuses_;
  const bool conditionsTold_;  // the server's conditions of a row are told with it
  const bool heldConditions_;  // and are those held with it
  const bool holdsAhead_;      // the walk holds rows for the fetches that deliver them
  const bool bookmarked_;
  const bool changesTold_;
  const bool moneyFormat_;  // a number shown as text takes the money format's separator
  RowsetWalk walk_;         // no steps: the rowset's rows take the general path
};

}  // namespace

Zrc CLI_callbDrdaOutput(zn8UCinterface& uci) {
  BindOut call(uci, cursorAccessor);
  return runBindOut(call, [](BindOut& running) { return RowsetBinder(running).run(); });
}

}  // namespace zn8

extern "C" int32_t CLIO_CALLBACK_APPBINDOUT(zn8::zn8UCinterface* uci) {
  return static_cast<int32_t>(zn8::CLI_callbDrdaOutput(*uci));
}

extern "C" int32_t CLI_callbDrdaOutput(zn8::zn8UCinterface* uci) {
  return static_cast<int32_t>(zn8::CLI_callbDrdaOutput(*uci));
}
