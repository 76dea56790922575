// SQLGetRowDataOLEDB's worker: one fetched row into the consumer's bindings. For each binding it
// chooses where the value goes, converts it with the one output dispatch, and hands it out in the
// form that OLE DB expects: in place, in a VARIANT, as a BSTR or SAFEARRAY, by reference in task
// memory, or as an object that the provider makes.
#include <algorithm>
#include <array>

#include "callback/output.h"
#include "convert/convert.h"
#include "csm/csm.h"
#include "diag/diag.h"
#include "exec/exec.h"
#include "fetch/fetch.h"
#include "oledb/internal.h"

namespace zn8 {
namespace {

// A scratch buffer is never smaller than this.
constexpr size_t minimumScratchBytes = 32768;
constexpr uint64_t variantBytes = sizeof(VARIANT);
constexpr uint64_t pointerBytes = sizeof(void*);
constexpr uint32_t wideRequestBits = 0x0F00;  // of dwRowDataFlags
constexpr uint8_t widestNumeric = 38;

// Bytes of a column's value as text, for the buffers that hold it before it is handed out.
uint64_t columnBytes(const DDEntry& entry, const SQLDD_TYPE_DESC& desc) {
  if (desc.flags.has(TypeFlag::PrecisionAndScale)) return uint64_t(entry.precision()) + 2;
  if (desc.flags.has(TypeFlag::Graphic)) return uint64_t(entry.length) * 2;
  if (!desc.flags.has(TypeFlag::HasLength)) return std::max<uint64_t>(desc.displaySize, 64);
  return entry.length;
}

// The VARIANT type that a server type's values are handed out as.
VARTYPE variantTypeOf(OleDbType type) {
  switch (type) {
    case OleDbType::Bytes: return VT_ARRAY | VT_UI1;
    case OleDbType::Str:
    case OleDbType::WStr: return VT_BSTR;
    case OleDbType::Numeric:
    case OleDbType::I8: return VT_DECIMAL;
    case OleDbType::DbDate:
    case OleDbType::DbTime:
    case OleDbType::DbTimestamp: return VT_DATE;
    default: return VARTYPE(type);
  }
}

// The status that a conversion's code leaves, and whether the code ends the pass.
struct Outcome {
  DBSTATUS status = DBSTATUS_S_OK;
  Zrc dataError = Zrc::Ok;  // remembered when it is the row's first
  Zrc endsPass = Zrc::Ok;
};

Outcome outcomeOf(Zrc rc) {
  if (!failed(rc) || rc == Zrc::FractionDropped) return {};
  const Zrc code = withoutComponent(rc);
  if (isWarning(rc) && reasonOf(rc) == reasonOf(Zrc::Truncated)) return {DBSTATUS_S_TRUNCATED};
  if (code == withoutComponent(Zrc::OutOfRange)) return {DBSTATUS_E_DATAOVERFLOW, Zrc::OutOfRange};
  if (code == withoutComponent(Zrc::UnsupportedConversion))
    return {DBSTATUS_E_CANTCONVERTVALUE, Zrc::UnsupportedConversion};
  if (isWarning(rc)) return {};
  return {DBSTATUS_E_CANTCONVERTVALUE, Zrc::Ok, rc};
}

// What is done with a converted value before the consumer sees it.
enum class Delivery : uint8_t { InPlace, Bstr, ByteArray, Object, LocatorObject, VarNumeric };

// The destination of one binding, chosen before its value is converted.
struct Destination {
  CType cType = CType::None;
  ByteSpan target;  // empty: the value is only measured
  Delivery delivery = Delivery::InPlace;
  VARIANT* variant = nullptr;      // the value goes into it
  VARTYPE variantType = VT_EMPTY;  // its tag, written only once a value is in it
  bool terminate = false;          // text is NUL-terminated
  uint64_t reportedLength = 0;     // for the length part; 0: the value's own length
  uint8_t precision = 0;
  int8_t scale = 0;
  bool throughLocator = false;  // the value behind the column's LOB locator
};

class RowReader {
 public:
  RowReader(cliStmt& stmt, const RowDataArguments& read, const RowHandle& row)
      : stmt_(stmt), dbc_(*stmt.pDbcInfo), read_(read), ccb_(*stmt.pCCB), row_(row) {}

  // The bindings in runs; a run serves each column once, in ascending order.
  SQLRETURN run() {
    Zrc kept = Zrc::Ok;
    for (uint64_t first = 0; first < read_.bindings;) {
      uint64_t last = first;
      while (last + 1 < read_.bindings &&
             read_.rgpBindings[last + 1]->iOrdinal != read_.rgpBindings[last]->iOrdinal)
        ++last;
      const Zrc rc = pass(first, last + 1);
      if (failed(rc) && (!failed(kept) || classOf(rc) == errorClass)) kept = rc;
      if (classOf(rc) == errorClass) break;
      first = last + 1;
    }
    if (!failed(kept)) return SQL_SUCCESS;
    // A failed service, such as a read through a locator, has posted its own reason already.
    if (kept != Zrc::ServiceFailed)
      CLI_errPostMsg(kept, stmt_.diag, unknownRow, unknownColumn, Ordering::AsPosted);
    if (classOf(kept) == errorClass) return SQL_ERROR;
    return classOf(kept) == warningClass ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
  }

 private:
  // One pass over the row for the bindings [first, end).
  Zrc pass(uint64_t first, uint64_t end) {
    rowIndex_ = row_.offset - 1;
    firstDataError_ = Zrc::Ok;
    uint64_t lastColumn = 0;
    for (uint64_t i = first; i < end; ++i) {
      DBBINDING& binding = *read_.rgpBindings[i];
      const bool reachable = binding.iOrdinal == 0 ? i == first
                                                   : binding.iOrdinal > lastColumn &&
                                                         binding.iOrdinal <= ccb_.pResultDD->size();
      if (!reachable) {
        writeStatus(binding, DBSTATUS_E_BADACCESSOR);
        continue;
      }
      const Zrc rc = binding.iOrdinal == 0 ? bookmark(binding) : serve(binding);
      lastColumn = binding.iOrdinal;
      if (failed(rc)) {
        for (uint64_t j = i + 1; j < end; ++j)
          writeStatus(*read_.rgpBindings[j], DBSTATUS_E_BADACCESSOR);
        return rc;
      }
    }
    return firstDataError_;
  }

  void writeStatus(const DBBINDING& binding, DBSTATUS status) {
    if (hasPart(binding, DBPART_STATUS)) storeAt(read_.pRowData, binding.obStatus, status);
  }
  void writeLength(const DBBINDING& binding, uint64_t length) {
    if (hasPart(binding, DBPART_LENGTH))
      storeAt<DBLENGTH>(read_.pRowData, binding.obLength, length);
  }
  uint8_t* valuePlace(const DBBINDING& binding) const {
    return static_cast<uint8_t*>(read_.pRowData) + binding.obValue;
  }

  bool bookmarksOn() const { return stmt_.stmtOptions.iUseBookmarks != SQL_UB_OFF; }

  // The bookmark is the row's number in the result set, as an 8-byte value.
  Zrc bookmark(const DBBINDING& binding) {
    const uint64_t word = CLI_oledbCursorAttributes(stmt_);
    const bool scrollable = (word & ZN8OLEDB_CURSOR_SCROLLABLE) && (word & ZN8OLEDB_CURSOR_STATIC);
    const bool fits = binding.wType == DBTYPE_I8 ||
                      (binding.wType == DBTYPE_BYTES && binding.cbMaxLen >= sizeof(int64_t));
    if (!bookmarksOn() || !scrollable || !fits) {
      writeStatus(binding, bookmarksOn() && scrollable ? DBSTATUS_E_CANTCONVERTVALUE
                                                       : DBSTATUS_E_BADACCESSOR);
      return Zrc::Ok;
    }
    const int64_t number = ccb_.iRowSetStart + rowIndex_;
    if (hasPart(binding, DBPART_VALUE)) storeAt(read_.pRowData, binding.obValue, number);
    writeLength(binding, sizeof number);
    writeStatus(binding, DBSTATUS_S_OK);
    return Zrc::Ok;
  }

  const DDEntry& entryOf(const DBBINDING& binding) const {
    return entryOf(int32_t(binding.iOrdinal));
  }
  const DDEntry& entryOf(int32_t column) const { return (*ccb_.pResultDD)[size_t(column - 1)]; }
  const SQLDD_TYPE_DESC& descOf(const DDEntry& entry) const { return typeDesc(dbc_, entry.type); }

  ByteSpan scratch(uint64_t bytes) {
    const size_t size = std::max<size_t>(size_t(bytes), minimumScratchBytes);
    if (scratch_.size() < size) scratch_.resize(size);
    return {scratch_.data(), size_t(bytes)};
  }

  // The length of the value in a C type, read without a target. Behind a locator only the length
  // is asked for, or the value is converted a window at a time to be measured.
  Zrc measure(int32_t column, CType cType, ColumnValue& value, Destination& to) {
    if (!to.throughLocator)
      return CLI_boReadRowColumn(*dbc_.pConHandle, stmt_, rowIndex_, column, {}, cType, 0, 0,
                                 value);
    Destination measured = to;
    measured.target = {};
    measured.cType = cType;
    return readThroughLocator(column, measured, value);
  }

  // The locator readers read the statement's current row; for them it is the row being served.
  class OnRow {
   public:
    OnRow(cliStmt& stmt, int64_t index) : stmt_(stmt), saved_(stmt.iSetPosRow) {
      stmt.iSetPosRow = index + 1;
    }
    OnRow(const OnRow&) = delete;
    ~OnRow() { stmt_.iSetPosRow = saved_; }

   private:
    cliStmt& stmt_;
    int64_t saved_;
  };

  // The value behind the locator, into the destination chosen for it: a text is terminated, and a
  // value longer than the room is cut, as the conversions do.
  Zrc readThroughLocator(int32_t column, const Destination& to, ColumnValue& value) {
    const CType cType = to.cType == CType::None ? CType::Char : to.cType;
    const bool text = cType == CType::Char || cType == CType::WChar || cType == CType::DbChar;
    const size_t terminator = !to.terminate || !text ? 0 : cType == CType::Char ? 1 : 2;
    const OnRow onRow(stmt_, rowIndex_);
    const size_t recordsBefore = stmt_.diag.records.size();
    SQLLEN length = 0;
    Zrc rc = CLI_getdataGetLongData(stmt_, SQLUSMALLINT(column), cType, entryOf(column).type,
                                    to.target.empty() ? nullptr : to.target.data(),
                                    SQLLEN(to.target.size()), &length, stmt_.diag);
    // A cut is the binding's status, not a diagnostic of the call.
    if (rc == Zrc::Truncated) {
      while (stmt_.diag.records.size() > recordsBefore)
        CLI_errDeleteRecord(stmt_.diag, stmt_.diag.records.size() - 1);
      if (to.target.empty()) rc = Zrc::Ok;  // only measured
    }
    if (failed(rc) && rc != Zrc::Truncated) return rc;
    value.isNull = length == SQL_NULL_DATA;
    value.length = value.isNull ? 0 : length;
    const size_t room = to.target.size() > terminator ? to.target.size() - terminator : 0;
    value.written = value.isNull ? 0 : std::min(size_t(length), room);
    return rc;
  }

  // What was made for a value and not handed out goes again.
  void dropHeld() {
    SysFreeString(std::exchange(heldBstr_, nullptr));
    SafeArrayDestroy(std::exchange(heldArray_, nullptr));
  }

  Zrc serve(DBBINDING& binding) {
    const Zrc rc = serveValue(binding);
    dropHeld();
    return rc;
  }

  Zrc serveValue(DBBINDING& binding) {
    DBSTATUS status = DBSTATUS_S_OK;
    Destination to;
    if (const Zrc rc = choose(binding, to, status); failed(rc)) {
      writeStatus(binding, status);
      return rc;
    }
    ColumnValue value;
    Zrc rc;
    if (to.throughLocator) {
      // The locator statements convert with the connection's own settings.
      rc = readThroughLocator(int32_t(binding.iOrdinal), to, value);
    } else {
      const TerminationSetting termination(dbc_.boParms, to.terminate);
      rc = CLI_boReadRowColumn(*dbc_.pConHandle, stmt_, rowIndex_, int32_t(binding.iOrdinal),
                               to.target, to.cType == CType::None ? CType::Char : to.cType,
                               to.precision, to.scale, value);
    }
    if (value.isNull) {
      writeLength(binding, 0);
      writeStatus(binding, DBSTATUS_S_ISNULL);
      return Zrc::Ok;
    }
    if (to.cType == CType::None) {
      // A type that converts to nothing is a data error like any other.
      noteDataError(Zrc::UnsupportedConversion);
      writeStatus(binding, DBSTATUS_E_CANTCONVERTVALUE);
      return Zrc::Ok;
    }
    writeLength(binding, to.reportedLength ? to.reportedLength : uint64_t(value.length));
    const Outcome outcome = outcomeOf(rc);
    if (status == DBSTATUS_S_OK) status = outcome.status;
    noteDataError(outcome.dataError);
    if (failed(outcome.endsPass)) {
      writeStatus(binding, status);
      return outcome.endsPass;
    }
    const bool delivered = status == DBSTATUS_S_OK || status == DBSTATUS_S_TRUNCATED;
    Zrc ended = Zrc::Ok;
    if (delivered && hasPart(binding, DBPART_VALUE)) ended = deliver(binding, to, value, status);
    // A VARIANT without a value keeps the consumer's own tag, so that its VariantClear is safe.
    const bool deliveredAfter = status == DBSTATUS_S_OK || status == DBSTATUS_S_TRUNCATED;
    if (to.variant && delivered && deliveredAfter) storeAt<VARTYPE>(to.variant, 0, to.variantType);
    writeStatus(binding, status);
    return ended;
  }

  void noteDataError(Zrc rc) {
    if (failed(rc) && !failed(firstDataError_)) firstDataError_ = rc;
  }

  // NUL termination is the binding's choice, for the length of one conversion.
  class TerminationSetting {
   public:
    TerminationSetting(CLIENTBO_PARMS& parms, bool on)
        : parms_(parms), saved_(parms.OutputOptions) {
      parms.OutputOptions.assign(OutputOption::NulTerminate, on);
      parms.OutputOptions.set({OutputOption::OleDbTextCut, OutputOption::OleDbDates});
    }
    TerminationSetting(const TerminationSetting&) = delete;
    ~TerminationSetting() { parms_.OutputOptions = saved_; }

   private:
    CLIENTBO_PARMS& parms_;
    Flags<OutputOption> saved_;
  };

  bool wantsWide(const SQLDD_TYPE_DESC& desc) const {
    return dbc_.options.fReturnCharAsWcharOledb || (read_.flags & wideRequestBits) != 0 ||
           desc.flags.has(TypeFlag::Graphic);
  }

  Zrc choose(DBBINDING& binding, Destination& to, DBSTATUS& status) {
    const DDEntry& entry = entryOf(binding);
    const SQLDD_TYPE_DESC& desc = descOf(entry);
    DBTYPE type = binding.wType;
    to.cType = CLI_oledbMapType(type).cType;
    // A LOB that comes as a locator is read through it, except by the object that reads it itself.
    to.throughLocator = desc.flags.has(TypeFlag::Locator) && uint8_t(type) != DBTYPE_IUNKNOWN;
    if (!hasPart(binding, DBPART_VALUE)) return chooseWithoutValue(entry, desc, type, to, status);

    uint8_t* place = valuePlace(binding);
    if (uint8_t(type) == DBTYPE_VARIANT) type = chooseVariant(type, desc, place, to);
    const uint8_t base = uint8_t(type);
    choosePrecision(binding, entry, desc, base, to);
    to.terminate = base == DBTYPE_STR || base == DBTYPE_WSTR;

    if (type == (DBTYPE_ARRAY | DBTYPE_UI1)) return chooseByteArray(binding, to, status);
    switch (base) {
      case DBTYPE_BSTR:
        to.cType = CType::WChar;
        to.delivery = Delivery::Bstr;
        if (!to.variant) to.reportedLength = pointerBytes;
        if (to.throughLocator) return locatorBstr(binding, to, status);
        return sizeScratch(binding, to, status, CType::WChar);
      case DBTYPE_IUNKNOWN: return chooseObject(binding, desc, to, status);
      case DBTYPE_VARNUMERIC:
        // Through the decimal text of the value, which the data conversion object reads.
        to.cType = CType::Char;
        to.delivery = Delivery::VarNumeric;
        to.terminate = false;
        to.target = scratch(columnBytes(entry, desc) + 2);
        return Zrc::Ok;
      default: break;
    }
    if (to.variant) return Zrc::Ok;
    if (!(type & DBTYPE_BYREF)) {
      // A fixed C type has its own size, whatever the binding says.
      const int32_t fixed = fixedSizeOf(to.cType);
      to.target = {place, fixed != 0 ? size_t(fixed) : size_t(binding.cbMaxLen)};
      return Zrc::Ok;
    }
    return chooseByReference(binding, entry, desc, base, to, status);
  }

  // A binding of the length or status alone.
  Zrc chooseWithoutValue(const DDEntry& entry, const SQLDD_TYPE_DESC& desc, DBTYPE type,
                         Destination& to, DBSTATUS& status) {
    // Text is converted all the same, so that its length is the converted one.
    const bool text =
        desc.flags.has(TypeFlag::HasLength) && !desc.flags.any({TypeFlag::Binary, TypeFlag::Lob});
    if (text && uint8_t(type) != DBTYPE_VARIANT) to.target = scratch(columnBytes(entry, desc) * 2);
    if (uint8_t(type) == DBTYPE_VARIANT) to.reportedLength = variantBytes;
    if (uint8_t(type) == DBTYPE_BSTR) to.reportedLength = pointerBytes;
    if (uint8_t(type) == DBTYPE_VARIANT)
      to.cType = CLI_oledbMapType(variantTypeOf(desc.oledbType)).cType;
    if (to.cType == CType::None) status = DBSTATUS_E_CANTCONVERTVALUE;
    return Zrc::Ok;
  }

  // The VARIANT at `place` takes the column's own type, and the value goes inside it. Gives the
  // type that the value is converted to.
  DBTYPE chooseVariant(DBTYPE type, const SQLDD_TYPE_DESC& desc, uint8_t*& place, Destination& to) {
    if (type & DBTYPE_BYREF) place = loadAt<uint8_t*>(place, 0);
    to.variant = reinterpret_cast<VARIANT*>(place);
    type = variantTypeOf(desc.oledbType);
    to.variantType = type;
    to.reportedLength = variantBytes;
    to.cType = CLI_oledbMapType(type).cType;
    if (uint8_t(type) == DBTYPE_IUNKNOWN) to.throughLocator = false;
    // A VT_DECIMAL is the whole record; anything else lies in the value field.
    if (type == VT_DECIMAL)
      to.target = {place, sizeof(DECIMAL)};
    else
      to.target = {place + offsetof(VARIANT, value), sizeof(VARIANT::value)};
    return type;
  }

  // A numeric without a precision of its own takes the column's, or the widest for a column that
  // has none.
  static void choosePrecision(const DBBINDING& binding, const DDEntry& entry,
                              const SQLDD_TYPE_DESC& desc, uint8_t base, Destination& to) {
    if (base != DBTYPE_NUMERIC && base != DBTYPE_VARNUMERIC) return;
    const bool decimal = desc.flags.has(TypeFlag::PrecisionAndScale);
    to.precision = binding.bPrecision ? binding.bPrecision
                   : decimal          ? entry.precision()
                                      : widestNumeric;
    to.scale = int8_t(binding.bPrecision ? binding.bScale : decimal ? entry.scale() : 0);
  }

  // Bytes as a SAFEARRAY: converted as binary, then copied into the array.
  Zrc chooseByteArray(const DBBINDING& binding, Destination& to, DBSTATUS& status) {
    to.cType = CType::Binary;
    to.delivery = Delivery::ByteArray;
    ColumnValue measured;
    if (const Zrc rc = measure(int32_t(binding.iOrdinal), CType::Binary, measured, to);
        failed(rc) && !isWarning(rc))
      return status = DBSTATUS_E_CANTCONVERTVALUE, rc;
    if (!to.variant) to.reportedLength = pointerBytes;
    const auto bytes = uint64_t(std::max<int64_t>(measured.length, 0));
    if (!to.throughLocator || measured.isNull) {
      to.target = scratch(bytes);
      return Zrc::Ok;
    }
    // The value behind a locator goes straight into the array that is handed out.
    SAFEARRAYBOUND bound{uint32_t(std::min<uint64_t>(bytes, UINT32_MAX)), 0};
    heldArray_ = SafeArrayCreate(VT_UI1, 1, &bound);
    if (!heldArray_) return status = DBSTATUS_E_CANTCREATE, Zrc::Ok;
    to.target = {static_cast<uint8_t*>(heldArray_->pvData), bound.cElements};
    return Zrc::Ok;
  }

  // A scratch buffer that holds the whole value in `cType`.
  Zrc sizeScratch(const DBBINDING& binding, Destination& to, DBSTATUS& status, CType cType) {
    ColumnValue measured;
    const Zrc rc = measure(int32_t(binding.iOrdinal), cType, measured, to);
    if (failed(rc) && !isWarning(rc)) {
      status = DBSTATUS_E_CANTCONVERTVALUE;
      return rc;
    }
    to.target = scratch(uint64_t(std::max<int64_t>(measured.length, 0)) + 2);
    return Zrc::Ok;
  }

  // The value behind a locator as UTF-16 text, read straight into the BSTR that is handed out.
  Zrc locatorBstr(const DBBINDING& binding, Destination& to, DBSTATUS& status) {
    ColumnValue measured;
    const Zrc rc = measure(int32_t(binding.iOrdinal), CType::WChar, measured, to);
    if (failed(rc) && !isWarning(rc)) {
      status = DBSTATUS_E_CANTCONVERTVALUE;
      return rc;
    }
    if (measured.isNull) return Zrc::Ok;
    const auto units = uint32_t(std::clamp<int64_t>(measured.length / 2, 0, INT32_MAX));
    heldBstr_ = SysAllocStringLen(nullptr, units);
    if (!heldBstr_) {
      status = DBSTATUS_E_CANTCREATE;
      return Zrc::Ok;
    }
    // Its terminator lies after the text.
    to.target = {reinterpret_cast<uint8_t*>(heldBstr_), size_t(units) * 2 + 2};
    return Zrc::Ok;
  }

  Zrc chooseObject(const DBBINDING& binding, const SQLDD_TYPE_DESC& desc, Destination& to,
                   DBSTATUS& status) {
    to.cType = desc.defaultCType;
    if (desc.flags.has(TypeFlag::Locator)) {
      // The object reads the LOB through its locator, on a statement of its own.
      to.delivery = Delivery::LocatorObject;
      to.target = locator_;
      return Zrc::Ok;
    }
    if (wantsWide(desc) && to.cType == CType::Char) to.cType = CType::WChar;
    to.delivery = Delivery::Object;
    ColumnValue measured;
    const Zrc rc = measure(int32_t(binding.iOrdinal), to.cType, measured, to);
    if (failed(rc) && !isWarning(rc)) {
      status = DBSTATUS_E_CANTCONVERTVALUE;
      return rc;
    }
    const auto size = uint32_t(std::clamp<int64_t>(measured.length, 0, INT32_MAX));
    void* buffer =
        read_.pfnAllocBuffer ? read_.pfnAllocBuffer(read_.pCallbackContext, size) : nullptr;
    if (!buffer) {
      status = DBSTATUS_E_CANTCREATE;
      return Zrc::NoMemory;
    }
    to.target = {static_cast<uint8_t*>(buffer), size};
    if (!to.variant) to.reportedLength = 0;
    return Zrc::Ok;
  }

  // Memory that the consumer owns, for a value asked for by reference.
  Zrc chooseByReference(DBBINDING& binding, const DDEntry& entry, const SQLDD_TYPE_DESC& desc,
                        uint8_t base, Destination& to, DBSTATUS& status) {
    uint64_t size = uint64_t(fixedSizeOf(to.cType));
    if (base == DBTYPE_BYTES || base == DBTYPE_STR || base == DBTYPE_WSTR) {
      uint64_t bytes = desc.displaySize ? desc.displaySize : columnBytes(entry, desc);
      if (desc.flags.any({TypeFlag::Lob, TypeFlag::Locator})) {
        // A LOB is given room for what it holds, not for what its column could hold.
        ColumnValue measured;
        const Zrc rc = measure(int32_t(binding.iOrdinal), to.cType, measured, to);
        if (failed(rc) && !isWarning(rc)) return status = DBSTATUS_E_CANTCONVERTVALUE, rc;
        if (measured.isNull) return Zrc::Ok;  // nothing to hand out
        bytes = uint64_t(std::max<int64_t>(measured.length, 0));
      }
      size = base == DBTYPE_WSTR && !desc.flags.has(TypeFlag::Graphic) ? 2 * bytes + 4 : bytes + 2;
    }
    if (size == 0) return Zrc::Ok;
    void* memory = CoTaskMemAlloc(size);
    if (!memory) {
      status = DBSTATUS_E_CANTCREATE;
      return Zrc::Ok;
    }
    storeAt(read_.pRowData, binding.obValue, memory);
    binding.dwMemOwner = DBMEMOWNER_CLIENTOWNED;
    to.target = {static_cast<uint8_t*>(memory), size_t(size)};
    return Zrc::Ok;
  }

  // A pointer that is handed out lies in the VARIANT's value field, or at the binding's place.
  void storePointer(const DBBINDING& binding, const Destination& to, const void* pointer) {
    if (to.variant)
      storeAt(to.variant, offsetof(VARIANT, value), pointer);
    else
      storeAt(read_.pRowData, binding.obValue, pointer);
  }

  Zrc deliver(DBBINDING& binding, const Destination& to, const ColumnValue& value,
              DBSTATUS& status) {
    const size_t written = std::min(value.written, to.target.size());
    switch (to.delivery) {
      case Delivery::InPlace: return Zrc::Ok;
      case Delivery::Bstr: {
        if (heldBstr_ && written == size_t(SysStringLen(heldBstr_)) * sizeof(OLECHAR)) {
          storePointer(binding, to, std::exchange(heldBstr_, nullptr));
          return Zrc::Ok;
        }
        BSTR text = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(to.target.data()),
                                      uint32_t(written / sizeof(OLECHAR)));
        if (!text) status = DBSTATUS_E_CANTCREATE;
        storePointer(binding, to, text);
        return Zrc::Ok;
      }
      case Delivery::ByteArray: {
        if (heldArray_ && written == heldArray_->rgsabound[0].cElements) {
          storePointer(binding, to, std::exchange(heldArray_, nullptr));
          return Zrc::Ok;
        }
        SAFEARRAYBOUND bound{uint32_t(written), 0};
        SAFEARRAY* array = SafeArrayCreate(VT_UI1, 1, &bound);
        void* data = nullptr;
        if (array && SUCCEEDED(SafeArrayAccessData(array, &data))) {
          if (written) std::memcpy(data, to.target.data(), written);
          SafeArrayUnaccessData(array);
        } else {
          SafeArrayDestroy(array);
          array = nullptr;
          status = DBSTATUS_E_CANTCREATE;
        }
        storePointer(binding, to, array);
        return Zrc::Ok;
      }
      case Delivery::Object: {
        const SQLDD_TYPE_DESC& desc = descOf(entryOf(binding));
        void* object = read_.pfnCreateObject
                           ? read_.pfnCreateObject(read_.pCallbackContext, nullptr, 1,
                                                   to.target.data(), int32_t(written), desc.sqlType,
                                                   dbc_.options.fReturnCharAsWcharOledb ? 1 : 0)
                           : nullptr;
        if (!object) status = DBSTATUS_E_CANTCREATE;
        storePointer(binding, to, object);
        return Zrc::Ok;
      }
      case Delivery::LocatorObject: return locatorObject(binding, to, status);
      case Delivery::VarNumeric: return varNumeric(binding, to, written, status);
    }
    return Zrc::Ok;
  }

  // The provider's object over the locator, with a new statement of the connection to read with;
  // a statement that no object takes is dropped again.
  Zrc locatorObject(const DBBINDING& binding, const Destination& to, DBSTATUS& status) {
    cliStmt* reader = CLI_allocNewStmt(dbc_);
    void* object = nullptr;
    if (reader && read_.pfnCreateObject) {
      object = read_.pfnCreateObject(read_.pCallbackContext, toHandle(reader->hStmt), 0,
                                     locator_.data(), -1, descOf(entryOf(binding)).sqlType,
                                     dbc_.options.fReturnCharAsWcharOledb ? 1 : 0);
    }
    if (!object) {
      if (reader) CLI_allocFreeStmt(*reader, FreeStmt::Drop, stmt_.diag);
      status = DBSTATUS_E_CANTCREATE;
    }
    storePointer(binding, to, object);
    return Zrc::Ok;
  }

  Zrc varNumeric(const DBBINDING& binding, const Destination& to, size_t written,
                 DBSTATUS& status) {
    IDataConvert* convert = CLI_oledbDataConvert();
    if (!convert) {
      status = DBSTATUS_E_CANTCONVERTVALUE;
      return Zrc::UnsupportedConversion;
    }
    DBLENGTH length = 0;
    const HRESULT hr = convert->lpVtbl->DataConvert(
        convert, DBTYPE_STR, binding.wType, written, &length, to.target.data(), valuePlace(binding),
        binding.cbMaxLen, DBSTATUS_S_OK, &status, binding.bPrecision, binding.bScale,
        DBDATACONVERT_DEFAULT);
    if (FAILED(hr)) {
      if (status == DBSTATUS_S_OK) status = DBSTATUS_E_CANTCONVERTVALUE;
      return hr == DB_E_UNSUPPORTEDCONVERSION ? Zrc::UnsupportedConversion : Zrc::OutOfRange;
    }
    writeLength(binding, length);
    return Zrc::Ok;
  }

  cliStmt& stmt_;
  cliDbc& dbc_;
  const RowDataArguments& read_;
  CCB& ccb_;
  const RowHandle& row_;  // the row that the handle names
  Bytes scratch_;
  std::array<uint8_t, sizeof(uint32_t)> locator_{};
  BSTR heldBstr_ = nullptr;         // made for the value being served, until handed out
  SAFEARRAY* heldArray_ = nullptr;  // likewise
  int64_t rowIndex_ = 0;            // of the row in the rowset
  Zrc firstDataError_ = Zrc::Ok;
};

}  // namespace

SQLRETURN CLI_oledbGetRowData(cliStmt& stmt, const RowDataArguments& read) {
  if (!stmt.isCursorOpen() || !stmt.pCCB || !stmt.pCCB->pResultDD)
    return fail(stmt.diag, Msg::InvalidCursorState);
  if (read.bindings == 0) return SQL_SUCCESS;
  // The handle must name a row of the statement's current rowset.
  const std::optional<int64_t> number = CLI_oledbRowOf(stmt, read.row);
  if (!number) return fail(stmt.diag, Msg::InvalidCursorPosition);
  const RowHandle& row = stmt.pCCB->pRowHandles[size_t(*number - 1)];
  // A row deleted through the provider, or gone at the server, has no values to give: each
  // binding's status says so, and its value stays as the consumer left it.
  if (row.bfFlags.any({RowFlag::Hole, RowFlag::Deleted})) {
    for (uint64_t i = 0; i < read.bindings; ++i) {
      const DBBINDING& binding = *read.rgpBindings[i];
      if (hasPart(binding, DBPART_STATUS))
        storeAt<DBSTATUS>(read.pRowData, binding.obStatus, DBSTATUS_E_DOESNOTEXIST);
    }
    return warn(stmt.diag, Msg::ErrorInRow);
  }
  return RowReader(stmt, read, row).run();
}

}  // namespace zn8
