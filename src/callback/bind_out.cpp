// The fetched-row bind-out: moves the rows of the current rowset from the cursor manager's buffers
// into the columns that the statement's ARD binds, with lengths, indicators, row statuses and the
// diagnostics of each row and column.
#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <utility>

#include "callback/output.h"
#include "callback/values.h"
#include "convert/convert.h"
#include "csm/ccb.h"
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

SQLUSMALLINT rowStatusOf(Flags<RowFlag> flags) {
  if (flags.has(RowFlag::Deleted)) return SQL_ROW_DELETED;
  if (flags.has(RowFlag::Error)) return SQL_ROW_ERROR;
  if (flags.has(RowFlag::WithInfo)) return SQL_ROW_SUCCESS_WITH_INFO;
  if (flags.has(RowFlag::Updated)) return SQL_ROW_UPDATED;
  if (flags.has(RowFlag::Added)) return SQL_ROW_ADDED;
  return SQL_ROW_SUCCESS;
}

SQLUSMALLINT* rowStatusArray(const BindOut& call) {
  SQLUSMALLINT* statuses = call.dbc.boParms.rowStatus;
  return statuses ? statuses : call.stmt.pIRD->pArrayStatusPtr;
}

const cliAppDescRecord* boundRecord(const cliDescriptor& ard, size_t column) {
  if (column > size_t(std::max<int16_t>(ard.sCount, 0)) || column >= ard.app.size()) return nullptr;
  return &ard.app[column];
}

// The addresses of a column's values move by the same distance from each row to the next, so
// a rowset works out a column's binding once, from its first two rows, and steps it along.
struct SteppedBinding {
  bool known = false;
  const cliAppDescRecord* record = nullptr;  // and its C type, which it was worked out for
  CType cType = CType::None;
  OutputBinding first;
  SQLLEN* cardinality = nullptr;
  uintptr_t dataStep = 0, octetLengthStep = 0, indicatorStep = 0, cardinalityStep = 0;

  template <class T>
  static T* step(T* address, uintptr_t distance, int64_t row) {
    if (!address) return nullptr;
    return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(address) + distance * uintptr_t(row));
  }
  [[gnu::always_inline]] OutputBinding at(int64_t row, SQLLEN** rowCardinality) const {
    OutputBinding binding = first;
    binding.data = {step(first.data.data(), dataStep, row), first.data.size()};
    binding.octetLength = step(first.octetLength, octetLengthStep, row);
    binding.indicator = step(first.indicator, indicatorStep, row);
    if (rowCardinality) *rowCardinality = step(cardinality, cardinalityStep, row);
    return binding;
  }
};

// What every value of a column shares in a plain rowset: one with no SQL ARRAY, LOB, locator
// that the statement keeps, XML bound as binary XML or code page to check, bound to what it is
// converted into. Its values skip the checks that the general path makes for each of them.
struct PlainColumn {
  ColumnPlan plan;  // its own copy: the general path may plan the column afresh for a row
  bool nullable = false;
  bool receives = false;  // some row of the column has a buffer, a length or an indicator
  NumberCopy copy = NumberCopy::None;  // a number delivered as it came, of `bytes` bytes
  uint32_t bytes = 0;
};

// What a fetch that steps to a row in hand does with a column of a plain rowset, decided when the
// rowset is planned: the addresses of the rowset's one row, and what its value and its null take.
struct StepColumn {
  enum class Value : uint8_t { Pass, IndicatorOnly, Copy, Convert };
  WireLayout layout;
  bool nullable = false;
  Value value = Value::Pass;
  NumberCopy copy = NumberCopy::None;
  bool nullByIndicator = false;  // else a null of a column that receives needs the bind-out
  // A value converted by the column's kept conversion, into `room` bytes at `data`.
  const DDEntry* entry = nullptr;
  const CLIENT_CONV_ENTRY* cell = nullptr;
  OutputConverter converter = nullptr;
  uint8_t* data = nullptr;
  size_t room = 0;
  SQLLEN* octetLength = nullptr;
  SQLLEN* indicator = nullptr;  // set apart from `octetLength`, which then gets no zero
  SQLLEN* nullIndicator = nullptr;
};

// A value of the rowset's first row as the fetch's walk found it: where its bytes lie in the
// cursor's buffer (without a length prefix), or that it is null.
struct NotedValue {
  enum class Kind : uint8_t { Unknown, Null, Value };
  ByteView bytes;
  Kind kind = Kind::Unknown;
};

}  // namespace

// The plan of a cursor's bind-out, and what it was made for: the descriptors, and a copy of each
// column's binding record. A fetch whose bindings all match takes the plan as it stands.
struct BindOutPlan {
  // What the plan is for, but for the records of the columns.
  struct Shape {
    const dataDescriptor* dd = nullptr;
    const cliDescriptor* ard = nullptr;
    size_t columns = 0;
    size_t boundColumns = 0;  // the first so many columns have a record
    SQLLEN bindOffset = 0;
    int32_t bindType = 0;
    int32_t overridePage = 0;
    int16_t count = 0;
    bool hasPrecision = false;
    bool measureOnly = false;
    bool operator==(const Shape&) const = default;
  } shape;
  size_t columns = 0;
  Vector<cliAppDescRecord> records;  // of the bound columns, in their order
  Vector<ColumnPlan> plans;
  Vector<SteppedBinding> bindings;
  Vector<PlainColumn> plainColumns;  // empty: the rowset is not a plain one
  Vector<StepColumn> steps;          // empty: no fetch steps to a row in hand without the bind-out
  // SQLGetData's conversions of the current data descriptor's columns, by column from 0.
  const dataDescriptor* getDataDD = nullptr;
  Vector<ColumnPlan> getDataPlans;
  // The values of the first row of the rowset that began at `notedRowsetStart`, by column from 0,
  // for SQLGetData, which then need not walk the row again. Any bind-out forgets them; only a
  // plain rowset's walk notes them, once SQLGetData has asked for them on the cursor.
  bool notesWanted = false;
  Vector<NotedValue> noted;
  const dataDescriptor* notedDD = nullptr;
  int64_t notedRowsetStart = -1;
  bool notedValid = false;
  // The code-page converters of the conversions made outside a bind-out: those of the steps to a
  // row in hand and of the noted values.
  Owned<ConverterCache> converters;
  // The columns that the plan was made for. A cursor that closes sets its plan aside, and the next
  // cursor of the connection whose columns are the same takes it, so that a query opened again and
  // again plans its columns once.
  struct Columns {
    Vector<DDEntry> entries;
    ByteOrder byteOrder = ByteOrder::LittleEndian;
    CodePageSet codePages;
    bool mixedCodePages = false;

    void take(const dataDescriptor& dd) {
      entries.assign(dd.entries.begin(), dd.entries.end());
      byteOrder = dd.byteOrder;
      codePages = dd.codePages;
      mixedCodePages = dd.mixedCodePages;
    }
    bool sameAs(const dataDescriptor& dd) const {
      return std::ranges::equal(entries, dd.entries) && byteOrder == dd.byteOrder &&
             codePages == dd.codePages && mixedCodePages == dd.mixedCodePages;
    }
  } madeFor;
  bool setAside = false;
};

void BindOutPlanDelete::operator()(BindOutPlan* plan) const noexcept { PoolDelete()(plan); }

// Nothing of the closed cursor's descriptors or rows stays reachable: a plan set aside stands for
// no descriptor until a cursor of the same columns takes it.
void setBindOutPlanAside(BindOutPlan& plan) noexcept {
  plan.setAside = plan.shape.dd != nullptr;
  plan.shape.dd = nullptr;
  plan.getDataDD = nullptr;
  plan.notedDD = nullptr;
  plan.notedValid = false;
}

namespace {

// The columns that have a record in `ard`: always the first ones.
size_t boundColumns(const cliDescriptor& ard, size_t columns) {
  if (ard.app.empty()) return 0;
  return std::min({columns, size_t(std::max<int16_t>(ard.sCount, 0)), ard.app.size() - 1});
}

BindOutPlan::Shape shapeOf(const dataDescriptor& dd, const cliDescriptor& ard, bool measureOnly,
                           const cliDbc& dbc) {
  return {.dd = &dd,
          .ard = &ard,
          .columns = dd.size(),
          .boundColumns = boundColumns(ard, dd.size()),
          .bindOffset = ard.pBindOffsetPtr ? *ard.pBindOffsetPtr : 0,
          .bindType = ard.iBindType,
          .overridePage = dbc.options.iOverrideCharacterCodepage,
          .count = ard.sCount,
          .hasPrecision = ard.hasPrecision,
          .measureOnly = measureOnly};
}

// Whether the plan of the last fetch holds for this one: the same columns, bound alike.
bool planStandsFor(const BindOutPlan& plan, const dataDescriptor& dd, const cliDescriptor& ard,
                   bool measureOnly, const cliDbc& dbc) {
  if (!(plan.shape == shapeOf(dd, ard, measureOnly, dbc))) return false;
  const size_t bound = plan.shape.boundColumns;
  return bound == 0 ||
         std::memcmp(&ard.app[1], plan.records.data(), bound * sizeof(cliAppDescRecord)) == 0;
}

// The C types that a value is converted into with nothing of the bind-out but the value and the
// connection's parameters: text, binary, numbers but NUMERIC, dates and times. The fetch that steps
// to a row in hand and SQLGetData of a noted value convert into these.
constexpr bool convertsInHand(CType cType) {
  return (cType >= CType::Char && cType <= CType::WChar) ||
         (cType >= CType::Short && cType <= CType::Double) ||
         (cType >= CType::Date && cType <= CType::Timestamp);
}

// Notes the value at `at`, before it is read: a null, or a value that is no LOB and lies whole in
// the buffer at hand, which stays while the row is current. Any other, and any of a column that
// isn't plain, is unknown.
void noteValue(NotedValue& noted, const PlainColumn* column, ByteView at) {
  noted.kind = NotedValue::Kind::Unknown;
  if (!column) return;
  if (column->nullable) {
    if (at.empty()) return;
    if (int8_t(at[0]) < 0) {
      noted.kind = NotedValue::Kind::Null;
      return;
    }
    at = at.subspan(1);
  }
  const WireLayout layout = column->plan.layout;
  size_t size = layout.bytes;
  if (layout.kind == WireLayout::Varying) {
    constexpr size_t prefix = sizeof(int16_t);
    if (at.size() < prefix) return;
    const auto units = loadNumber<int16_t>(at.data(), ByteOrder::BigEndian);
    if (units < 0) return;
    size *= size_t(units);
    at = at.subspan(prefix);
  } else if (layout.kind != WireLayout::Fixed) {
    return;
  }
  if (at.size() < size) return;
  noted.bytes = at.first(size);
  noted.kind = NotedValue::Kind::Value;
}

class RowsetBinder {
 public:
  explicit RowsetBinder(BindOut& call)
      : call_(call),
        stmt_(call.stmt),
        ard_(*call.stmt.pARD),
        ccb_(*call.uci.pCsrMgrCB),
        measureOnly_(ccb_.bfState2.has(CursorState2::MeasureOnly)),
        locatorColumns_(!measureOnly_ && stmt_.pLocatorList.iLocatorColumns > 0),
        kept_(keptPlan(ccb_)),
        plans_(kept_.plans),
        bindings_(kept_.bindings),
        plainColumns_(kept_.plainColumns) {}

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
    takePlanSetAside();
    if (!planStands()) replan();

    Zrc rc = Zrc::Ok;
    for (int64_t row = first; row < call_.iNumRows; ++row) {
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
  static BindOutPlan& keptPlan(CCB& ccb) {
    if (!ccb.pBindOutPlan) ccb.pBindOutPlan.reset(make<BindOutPlan>().release());
    return *ccb.pBindOutPlan;
  }

  bool planStands() const {
    return planStandsFor(kept_, call_.dd, ard_, measureOnly_, call_.dbc) && !locatorColumns_;
  }

  // The plan that the connection's last cursor set aside is this cursor's, when its columns are
  // the same: its steps then refer to this cursor's descriptor.
  void takePlanSetAside() {
    if (!std::exchange(kept_.setAside, false) || !kept_.madeFor.sameAs(call_.dd)) return;
    kept_.shape.dd = &call_.dd;
    for (size_t column = 0; column < kept_.steps.size(); ++column)
      if (kept_.steps[column].entry) kept_.steps[column].entry = &call_.dd[column];
  }

  // Plans every column afresh, and notes what the plan is for.
  void replan() {
    BindOutPlan& plan = kept_;
    const size_t columns = call_.dd.size();
    plan = {};
    plan.shape = shapeOf(call_.dd, ard_, measureOnly_, call_.dbc);
    plan.madeFor.take(call_.dd);
    plan.columns = columns;
    const size_t bound = plan.shape.boundColumns;
    if (bound > 0)
      plan.records.assign(ard_.app.begin() + 1, ard_.app.begin() + 1 + ptrdiff_t(bound));
    plans_.assign(columns, {});
    bindings_.assign(columns, {});
    planPlainRowset();
  }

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

    const RowConditions conditions = nextRowConditions();
    std::optional<sqlca> rowSqlca;
    if (Zrc rc = call_.reader.rowSqlca(call_.dd, rowSqlca); failed(rc)) return rc;
    if (rowSqlca) {
      if (rowSqlca->sqlcode == Sqlcode::noData) return Zrc::EndOfData;
      if (marksUpdatedRow(*rowSqlca)) {
        call_.RowFlags.set(RowFlag::Updated);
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
    } else {
      for (size_t i = conditions.first; i < conditions.end; ++i)
        CLI_boPostConvDiag(call_, *conditions.info, i);
    }
    int8_t hasData = 0;
    if (Zrc rc = call_.reader.indicator(hasData); failed(rc)) return rc;
    if (hasData < 0) return rowWithoutData(row);

    if (Zrc rc = bindBookmark(row); failed(rc)) return rc;
    const bool noting = row == 0 && kept_.notesWanted && notesFirstRow();
    if (noting && kept_.noted.size() != call_.dd.size()) kept_.noted.resize(call_.dd.size());
    for (call_.iCol = 0; call_.iCol < call_.dd.size(); ++call_.iCol) {
      // A value that fails leaves the rest of its row unbound, which the general path knows.
      const bool plain = !plainColumns_.empty() && !call_.RowFlags.has(RowFlag::Unbound);
      if (noting)
        noteValue(kept_.noted[call_.iCol], plain ? &plainColumns_[call_.iCol] : nullptr,
                  call_.reader.unread());
      if (Zrc rc = plain ? bindPlainValue(row, plainColumns_[call_.iCol]) : bindColumn(row);
          failed(rc))
        return rc;
    }
    if (noting) {
      kept_.notedDD = &call_.dd;
      kept_.notedRowsetStart = ccb_.iRowSetStart;
      kept_.notedValid = true;
    }
    takeRowChange(row);
    writeStatus(row, rowStatusOf(call_.RowFlags));
    return Zrc::Ok;
  }

  // Only a fetch of the cursor's own rows in a plain rowset notes its first row: a refresh, a
  // rebinding or the rows added on the client leave the values unnoted.
  bool notesFirstRow() const {
    return !plainColumns_.empty() &&
           !ccb_.bfState.any({CursorState::Rebinding, CursorState::OnOneRow}) &&
           !ccb_.reader.inserted;
  }

  // The server's conditions of a row are told the first time that the row is delivered.
  RowConditions nextRowConditions() {
    if (measureOnly_ || ccb_.rowConditions.empty() || call_.reader.unread().empty() ||
        ccb_.bfState.any({CursorState::Rebinding, CursorState::OnOneRow}) || ccb_.reader.inserted)
      return {};
    return csmNextRowConditions(ccb_, call_.reader.bufferNumber());
  }

  // A change made through a cursor that keeps its rows, or a dynamic one, is told once.
  void takeRowChange(int64_t row) {
    const Flags<CursorAttr> attributes = ccb_.bfAttributes;
    const bool keyed = attributes.all({CursorAttr::Scrollable, CursorAttr::Static}) &&
                       attributes.any(CursorAttr::Sensitive);
    const bool dynamic = attributes.all({CursorAttr::Scrollable, CursorAttr::Dynamic});
    if (measureOnly_ || (!keyed && !dynamic) || stmt_.changedRows.empty()) return;
    const auto found = stmt_.changedRows.find(ccb_.iRowSetStart + row);
    if (found == stmt_.changedRows.end()) return;
    switch (found->second) {
      case RowChange::Updated: call_.RowFlags.set(RowFlag::Updated); break;
      case RowChange::Added: call_.RowFlags.set(RowFlag::Added); break;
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
    // A walk that binds nothing has no rowset: its rows reach no status array.
    SQLUSMALLINT* statuses = measureOnly_ ? nullptr : rowStatusArray(call_);
    if (statuses) storeNumber(reinterpret_cast<uint8_t*>(statuses + row), status);
    // The LOB values that follow the rows are not delivered into a row that failed.
    if (call_.pRowEntry && call_.RowFlags.has(RowFlag::Error))
      call_.pRowEntry->bfFlags.set(RowFlag::Error);
  }

  // The driver's bookmark is the row's number, in the size of the bound C type.
  Zrc bindBookmark(int64_t row) {
    if (measureOnly_ || stmt_.stmtOptions.iUseBookmarks == SQL_UB_OFF || ard_.app.empty())
      return Zrc::Ok;
    const cliAppDescRecord& record = ard_.app[0];
    if (!record.pBuffer) return Zrc::Ok;
    const BoundValue bound = ard_.addressesOf(record, size_t(row));
    const int64_t number = ccb_.iRowSetStart + row;
    const size_t size = bookmarkSize(record.CType);
    storeBookmark(bound.data, size, number);
    storeLength(bound.octetLength, int64_t(size));
    if (bound.indicator && bound.indicator != bound.octetLength) storeLength(bound.indicator, 0);
    return Zrc::Ok;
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
      column = stepsOf(record);
    return column.at(row, cardinality);
  }

  SteppedBinding stepsOf(const cliAppDescRecord* record) const {
    SteppedBinding column{.known = true, .record = record};
    if (record) column.cType = record->CType;
    SQLLEN* nextCardinality = nullptr;
    column.first = CLI_boBindingOf(call_, ard_, record, 0, 0, &column.cardinality);
    const OutputBinding next = CLI_boBindingOf(call_, ard_, record, 1, 0, &nextCardinality);
    const auto distance = [](const void* from, const void* to) {
      return reinterpret_cast<uintptr_t>(to) - reinterpret_cast<uintptr_t>(from);
    };
    column.dataStep = distance(column.first.data.data(), next.data.data());
    column.octetLengthStep = distance(column.first.octetLength, next.octetLength);
    column.indicatorStep = distance(column.first.indicator, next.indicator);
    column.cardinalityStep = distance(column.cardinality, nextCardinality);
    return column;
  }

  const cliAppDescRecord* recordOf(size_t column) const { return boundRecord(ard_, column); }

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
        typeDesc(call_.dbc, entry.type).flags.has(TypeFlag::Xml))
      ard_.app[call_.iCol + 1].CType = CType::Char;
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
    const OutputOutcome outcome = CLI_boConvertValue(call_, binding, /*registerLobs=*/true, plan);
    if (call_.reader.hasFailed()) return outcome.rc;
    if ((!failed(outcome.rc) || isWarning(outcome.rc)) && outcome.lengthKnown)
      storeLength(binding.octetLength, outcome.iValueLength);
    if (failed(outcome.rc)) CLI_boPostConvDiag(call_, outcome.rc);
    if (outcome.substituted) postSubstitution();
    return Zrc::Ok;
  }

  void planPlainRowset() {
    plainColumns_.clear();
    if (measureOnly_ || call_.dbc.options.iOverrideCharacterCodepage > 0) return;
    const ScopedSetting<size_t> keepColumn(call_.iCol, 0);
    call_.iElement = 0;
    call_.RowFlags.clear();
    plainColumns_.resize(call_.dd.size());
    for (; call_.iCol < call_.dd.size(); ++call_.iCol) {
      const DDEntry& entry = call_.entry();
      const cliAppDescRecord* record = recordOf(call_.iCol + 1);
      const bool locator = locatorColumns_ && isLocatorType(entry.type);
      if (entry.isArray() || locator || (record && record->CType == CType::BinaryXml))
        return plainColumns_.clear();
      SteppedBinding& binding = bindings_[call_.iCol];
      binding = stepsOf(record);
      const ColumnPlan& plan = planOf(binding.first.cType);
      if (plan.layout.kind == WireLayout::Unknown || plan.layout.kind == WireLayout::Lob)
        return plainColumns_.clear();
      PlainColumn& column = plainColumns_[call_.iCol];
      column.plan = plan;
      column.nullable = isNullable(entry.type);
      // The addresses of a column are stepped from its first row's, so without them no row has any.
      column.receives =
          binding.first.data.data() || binding.first.octetLength || binding.first.indicator;
      if (plan.layout.kind == WireLayout::Fixed) {
        column.copy = numberCopyOf(plan.converter);
        column.bytes = plan.layout.bytes;
      }
    }
    planSteps();
  }

  // The steps of a rowset whose every column the walk of a row in hand serves: passed over, or a
  // number copied as it came into a buffer that holds it.
  void planSteps() {
    Vector<StepColumn>& steps = kept_.steps;
    steps.clear();
    steps.resize(call_.dd.size());
    for (size_t column = 0; column < steps.size(); ++column) {
      const PlainColumn& plain = plainColumns_[column];
      const OutputBinding& binding = bindings_[column].first;
      const DDEntry& entry = call_.dd[column];
      StepColumn& step = steps[column];
      step.layout = plain.plan.layout;
      step.nullable = plain.nullable;
      step.copy = plain.copy;
      step.data = binding.data.data();
      step.octetLength = binding.octetLength;
      step.indicator = binding.indicator != binding.octetLength ? binding.indicator : nullptr;
      step.nullIndicator = binding.indicator;
      // A null is given by its indicator alone: no LOB or XML entry to list, no conversion to
      // refuse, no indicator missing.
      step.nullByIndicator =
          !plain.receives ||
          (!typeDesc(call_.dbc, entry.type).flags.any({TypeFlag::Lob, TypeFlag::Xml}) &&
           outputCell(call_.dbc, entry.type, binding.cType).convertible() &&
           (binding.indicator || !binding.data.data()));
      if (!plain.receives) {
        step.value = StepColumn::Value::Pass;
      } else if (!binding.data.data() && !binding.octetLength) {
        step.value = StepColumn::Value::IndicatorOnly;
      } else if (plain.copy != NumberCopy::None && binding.data.size() >= plain.bytes) {
        step.value = StepColumn::Value::Copy;
      } else if (convertsInHand(binding.cType)) {
        step.value = StepColumn::Value::Convert;
        step.entry = &entry;
        step.cell = plain.plan.cell;
        step.converter = plain.plan.converter;
        step.room = binding.data.size();
        if (!kept_.converters) kept_.converters = make<ConverterCache>();
      } else {
        return steps.clear();
      }
    }
  }

  [[gnu::always_inline]] Zrc bindPlainValue(int64_t row, const PlainColumn& column) {
    if (!column.receives) return passOver(column);
    const OutputBinding binding = bindings_[call_.iCol].at(row, nullptr);
    if (column.nullable) {
      int8_t indicator = 0;
      if (Zrc rc = call_.reader.indicator(indicator); failed(rc)) return rc;
      if (indicator < 0) return nullValue(row, binding);
    }
    if (binding.indicator && binding.indicator != binding.octetLength)
      storeLength(binding.indicator, 0);
    // A plain column holds no LOB, so a value that nothing receives is passed over by its layout.
    if (!binding.data.data() && !binding.octetLength) {
      ByteView ignored;
      return call_.reader.value(column.plan.layout, ignored);
    }
    if (column.copy == NumberCopy::None || binding.data.size() < column.bytes)
      return convertValue(binding, column.plan);

    ByteView bytes;
    if (Zrc rc = call_.reader.view(column.bytes, bytes); failed(rc)) return rc;
    copyNumberBytes(bytes, binding.data.data(), column.copy);
    storeLength(binding.octetLength, column.bytes);
    call_.iSourceBytesConsumed = column.bytes;
    return Zrc::Ok;
  }

  // A value of a column that nothing receives: a null has nothing to store, and no plain column
  // holds a LOB to note.
  [[gnu::always_inline]] Zrc passOver(const PlainColumn& column) {
    if (column.nullable) {
      int8_t indicator = 0;
      if (Zrc rc = call_.reader.indicator(indicator); failed(rc)) return rc;
      if (indicator < 0) return Zrc::Ok;
    }
    ByteView ignored;
    return call_.reader.value(column.plan.layout, ignored);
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

  static bool isLocatorType(SqlddType type) {
    const SqlddType base = baseType(type);
    return base == SQLDD_LOBBLOC || base == SQLDD_LOBCLOC || base == SQLDD_LOBCDBCSLOC;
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

  // A character without an equivalent in the application's code page was replaced.
  void postSubstitution() {
    const sqlca ca = substitutionSqlca();
    cliDiagRecord* record = CLI_errPostSqlca(ca, stmt_.diag, call_.iRow + 1,
                                             int32_t(call_.iCol) + 1, Ordering::AsPosted);
    if (record) record->iBytesProcessed = int32_t(call_.iSourceBytesConsumed);
    call_.dbc.flReplyStatus.set(ReplyStatus::Warning);
    call_.RowFlags.set(RowFlag::WithInfo);
  }

  // A column keeps one C type for a whole rowset, unless a row leaves it unbound.
  const ColumnPlan& planOf(CType cType) {
    ColumnPlan& plan = plans_[call_.iCol];
    if (!plan.cell || plan.cType != cType) plan = planColumn(call_, cType);
    return plan;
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
};

// A LOB value that followed the rows, delivered into its bound column once it has come whole.
class LobDelivery {
 public:
  LobDelivery(BindOut& call, int64_t row, int64_t column)
      : call_(call), ard_(*call.stmt.pARD), ccb_(*call.uci.pCsrMgrCB), row_(row), column_(column) {}

  Zrc run() {
    const cliAppDescRecord* record = boundRecord(ard_, size_t(column_));
    if (!record || column_ < 1 || size_t(column_) > call_.dd.size() || rowFailed()) return Zrc::Ok;
    call_.iRow = row_ - 1;
    call_.iCol = size_t(column_ - 1);
    call_.iNumRows = std::max<int64_t>(ccb_.iRowSetSize, 1);
    usePointerScratch(call_, /*afresh=*/false);
    const OutputBinding binding = CLI_boBindingOf(call_, ard_, record, size_t(call_.iRow), 0);
    if (!binding.data.data() && !binding.octetLength) return Zrc::Ok;

    LobRange value;
    if (Zrc rc = csmReadInlineLob(call_.uci, row_, column_, value); failed(rc)) return rc;
    const OutputOutcome outcome = CLI_boConvertLob(call_, binding, value);
    if (!failed(outcome.rc) || isWarning(outcome.rc))
      storeLength(binding.octetLength, outcome.iValueLength);
    if (failed(outcome.rc)) CLI_boPostConvDiag(call_, outcome.rc);
    updateStatus();
    return Zrc::Ok;
  }

 private:
  bool rowFailed() const {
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
    storeNumber(place, call_.RowFlags.has(RowFlag::Error)
                           ? SQLUSMALLINT{SQL_ROW_ERROR}
                           : SQLUSMALLINT{SQL_ROW_SUCCESS_WITH_INFO});
    if (call_.RowFlags.has(RowFlag::Error) && size_t(call_.iRow) < ccb_.pPositionArray.size())
      ccb_.pPositionArray[size_t(call_.iRow)].bfFlags.set(RowFlag::Error);
  }

  BindOut& call_;
  cliDescriptor& ard_;
  CCB& ccb_;
  const int64_t row_;
  const int64_t column_;
};

}  // namespace

const ColumnPlan& CLI_boKeptPlan(BindOut& call, CCB& ccb, CType cType) {
  if (!ccb.pBindOutPlan) ccb.pBindOutPlan.reset(make<BindOutPlan>().release());
  BindOutPlan& kept = *ccb.pBindOutPlan;
  if (kept.getDataDD != &call.dd || kept.getDataPlans.size() != call.dd.size()) {
    kept.getDataPlans.assign(call.dd.size(), {});
    kept.getDataDD = &call.dd;
  }
  ColumnPlan& plan = kept.getDataPlans[call.iCol];
  if (!plan.cell || plan.cType != cType) plan = planColumn(call, cType);
  return plan;
}

bool CLI_boConvertNotedValue(cliDbc& dbc, CCB& ccb, int32_t column, CType cType, ByteSpan target,
                             SQLLEN* length) {
  BindOutPlan* kept = ccb.pBindOutPlan.get();
  if (!kept) return false;
  kept->notesWanted = true;
  if (!kept->notedValid || kept->notedRowsetStart != ccb.iRowSetStart || ccb.iCurrentRow != 0 ||
      column < 1 || !convertsInHand(cType) || dbc.moneyFormat)
    return false;
  const dataDescriptor* rows = csmCurrentRowDescription(ccb);
  const auto index = size_t(column - 1);
  if (!rows || kept->notedDD != rows || kept->getDataDD != rows || index >= kept->noted.size() ||
      index >= kept->getDataPlans.size())
    return false;
  const ColumnPlan& plan = kept->getDataPlans[index];
  if (!plan.cell || plan.cType != cType) return false;
  const NotedValue& noted = kept->noted[index];
  if (noted.kind == NotedValue::Kind::Null) {
    storeLength(length, SQL_NULL_DATA);
    return true;
  }
  if (noted.kind != NotedValue::Kind::Value) return false;
  if (const NumberCopy copy = numberCopyOf(plan.converter); copy != NumberCopy::None) {
    if (target.size() < noted.bytes.size()) return false;
    copyNumberBytes(noted.bytes, target.data(), copy);
    storeLength(length, int64_t(noted.bytes.size()));
    return true;
  }
  if (!kept->converters) kept->converters = make<ConverterCache>();
  OutputValue value{dbc.boParms, (*rows)[index],        *plan.cell, target, 0, 0, rows->byteOrder,
                    nullptr,     kept->converters.get()};
  value.source = noted.bytes;
  // Anything but a clean conversion goes the general way, which reports it.
  if (plan.converter(value) != Zrc::Ok || value.substituted) return false;
  storeLength(length, value.iValueLength);
  return true;
}

namespace {

// The walk of a row that lies whole in the bytes at hand, by the steps that the plan decided: it
// gives up, leaving the cursor as it was, on any value that needs more, and the general bind-out
// then reads the row afresh, writing the same buffers again.
class RowInHand {
 public:
  RowInHand(BindOutPlan& plan, const cliDbc& dbc, ByteView values)
      : plan_(plan), dbc_(dbc), values_(values) {}

  std::optional<size_t> walk() {
    const bool noting = plan_.notesWanted;
    if (noting && plan_.noted.size() != plan_.columns) return std::nullopt;
    const size_t columns = plan_.steps.size();
    const StepColumn* steps = plan_.steps.data();
    for (size_t column = 0; column < columns; ++column) {
      if (noting) noteValue(plan_.noted[column], &plan_.plainColumns[column], values_.subspan(at_));
      if (!value(steps[column])) return std::nullopt;
    }
    return at_;
  }

 private:
  [[gnu::always_inline]] bool value(const StepColumn& step) {
    if (step.nullable) {
      if (at_ >= values_.size()) return false;
      if (int8_t(values_[at_++]) < 0) {
        storeLength(step.nullIndicator, SQL_NULL_DATA);
        return step.nullByIndicator;
      }
    }
    size_t size = step.layout.bytes;
    if (step.layout.kind == WireLayout::Varying) {
      if (values_.size() - at_ < sizeof(int16_t)) return false;
      const auto units = loadNumber<int16_t>(values_.data() + at_, ByteOrder::BigEndian);
      if (units < 0) return false;
      size = sizeof(int16_t) + step.layout.bytes * size_t(units);
    } else if (step.layout.kind != WireLayout::Fixed) {
      return false;
    }
    if (values_.size() - at_ < size) return false;
    const ByteView bytes = values_.subspan(at_, size);
    at_ += size;
    switch (step.value) {
      case StepColumn::Value::Pass: return true;
      case StepColumn::Value::IndicatorOnly: storeLength(step.indicator, 0); return true;
      case StepColumn::Value::Copy:
        storeLength(step.indicator, 0);
        copyNumberBytes(bytes, step.data, step.copy);
        storeLength(step.octetLength, int64_t(size));
        return true;
      case StepColumn::Value::Convert:
        storeLength(step.indicator, 0);
        return convert(
            step, step.layout.kind == WireLayout::Varying ? bytes.subspan(sizeof(int16_t)) : bytes);
    }
    return false;
  }

  // Anything but a clean conversion goes the general way, which reports it.
  bool convert(const StepColumn& step, ByteView source) {
    if (dbc_.moneyFormat) return false;
    OutputValue value{dbc_.boParms,
                      *step.entry,
                      *step.cell,
                      {step.data, step.room},
                      0,
                      0,
                      plan_.shape.dd->byteOrder,
                      nullptr,
                      plan_.converters.get()};
    value.source = source;
    if (step.converter(value) != Zrc::Ok || value.substituted) return false;
    storeLength(step.octetLength, value.iValueLength);
    return true;
  }

  BindOutPlan& plan_;
  const cliDbc& dbc_;
  ByteView values_;
  size_t at_ = 0;
};

// The statement's copies of SQL_C_PTR values start afresh with each row, as a bind-out starts them.
void startPointerScratch(const cliStmt& stmt) {
  CLIENTBO_PARMS& parms = stmt.pDbcInfo->boParms;
  if (parms.lastScratchOwner == &stmt) {
    parms.lastScratch->reset();
  } else if (const auto found = parms.pointerScratches.find(&stmt);
             found != parms.pointerScratches.end()) {
    found->second.reset();
  }
}

}  // namespace

std::optional<size_t> CLI_boBindRowInHand(cliStmt& stmt, CCB& ccb, ByteView row,
                                          SQLUSMALLINT* rowStatus) {
  BindOutPlan* kept = ccb.pBindOutPlan.get();
  const cliDescriptor& ard = *stmt.pARD;
  if (!kept || kept->steps.empty() || !ccb.pResultDD ||
      !planStandsFor(*kept, *ccb.pResultDD, ard, /*measureOnly=*/false, *stmt.pDbcInfo))
    return std::nullopt;
  if (stmt.stmtOptions.iUseBookmarks != SQL_UB_OFF && !ard.app.empty() && ard.app[0].pBuffer)
    return std::nullopt;
  // A row leads with the null indicator of its SQLCA and the indicator of its data: a row with an
  // SQLCA of its own, the end of the data among them, or without data is the general path's.
  constexpr size_t lead = 2;
  if (row.size() < lead || int8_t(row[0]) >= 0 || int8_t(row[1]) < 0) return std::nullopt;
  kept->notedValid = false;
  // The modes may have changed since the last rows, as a bind-out knows.
  cliDbc& dbc = *stmt.pDbcInfo;
  dbc.boParms.iDecfloatRounding = dbc.options.iDecfloatRoundingMode;
  dbc.boParms.fXmlDeclaration = stmt.stmtOptions.iXmlDeclaration;
  std::optional<size_t> values;
  try {
    values = RowInHand(*kept, dbc, row.subspan(lead)).walk();
  } catch (const std::bad_alloc&) {
    return std::nullopt;  // the general way reports it
  }
  if (!values) return std::nullopt;
  if (rowStatus) storeNumber(reinterpret_cast<uint8_t*>(rowStatus), SQLUSMALLINT{SQL_ROW_SUCCESS});
  startPointerScratch(stmt);
  if (kept->notesWanted) {
    kept->notedDD = ccb.pResultDD.get();
    // The row becomes the first of the rowset that begins where the reader stands.
    kept->notedRowsetStart = ccb.iNextBindout;
    kept->notedValid = true;
  }
  return lead + *values;
}

Zrc CLI_callbDrdaOutputLob(zn8UCinterface& uci, int64_t row, int64_t column) {
  if (!uci.pCsrMgrCB || !uci.replyDD || !uci.owner || !uci.owner->pCurrentStmt) return Zrc::Ok;
  BindOut call(uci, cursorAccessor);
  return runBindOut(call,
                    [&](BindOut& running) { return LobDelivery(running, row, column).run(); });
}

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
