// The one output dispatch as the callbacks run it, and SQLGetData's conversion of one column of
// the current row, straight from the cursor manager's buffers.
#include "callback/output.h"

#include "callback/values.h"
#include "convert/codes.h"
#include "convert/convert.h"
#include "csm/ccb.h"
#include "platform/sqlcode.h"
#include "trace/trace.h"

namespace zn8 {

CType defaultCTypeOf(const cliDbc& dbc, SqlddType type) { return typeDesc(dbc, type).defaultCType; }

ByteSpan targetOf(CType cType, void* data, SQLLEN bufferLength) {
  if (!data) return {};
  const int32_t fixed = fixedSizeOf(cType);
  const size_t size = fixed != 0 ? size_t(fixed) : size_t(std::max<SQLLEN>(bufferLength, 0));
  return {static_cast<uint8_t*>(data), size};
}

void usePointerScratch(BindOut& call, bool afresh) {
  call.pointerScratch = &call.stmt.pointerScratch;
  if (afresh) call.pointerScratch->reset();
}

void traceArrayCount(const BindOut& call, int32_t parameter, int64_t count, int64_t bound) {
  if (!isTracing() || (count > 0 && count <= bound)) return;
  traceItems([&](TraceArgs& items) {
    items.integer("Row", call.iRow + 1).integer("iPar", parameter);
    if (count > 0) {
      items
          .integer(
              "WARNING: Number of Elements Returned exceeds SQL_DESC_CARDINALITY; Elements "
              "Returned",
              count)
          .integer("SQL_DESC_CARDINALITY", bound);
    } else {
      items.text("Array Element", count == 0 ? "Empty Array" : "NULL Array");
    }
  });
}

std::optional<uint64_t> CLI_boLengthLimit(const cliStmt& stmt, SqlddType type, CType cType) {
  const uint64_t limit = stmt.stmtOptions.ulMaxLength;
  if (limit == 0 || cType < CType::Char || cType > CType::DbChar) return std::nullopt;
  const Flags<TypeFlag> flags = typeDesc(*stmt.pDbcInfo, type).flags;
  if (!flags.any({TypeFlag::Character, TypeFlag::Graphic, TypeFlag::Binary}) ||
      flags.any({TypeFlag::Xml, TypeFlag::BinaryXml}))
    return std::nullopt;
  const bool twoByteUnits = cType == CType::WChar || cType == CType::DbChar;
  // Binary data as text is cut at a whole byte: two hexadecimal digits, of one or two bytes each.
  const bool hexDigits = flags.has(TypeFlag::Binary) && cType != CType::Binary;
  if (hexDigits) return limit & ~uint64_t(twoByteUnits ? 3 : 1);
  return twoByteUnits ? limit & ~uint64_t{1} : limit;
}

namespace {

size_t terminatorOf(const CLIENTBO_PARMS& parms, CType cType) {
  if (cType == CType::Binary) return 0;
  return size_t(cType == CType::Char ? parms.NulSize() : parms.WideNulSize());
}

// A bound column under a length limit is converted into no more room than the limit and its
// terminator take, so that the converter itself cuts the value at a whole character.
void limitTarget(const BindOut& call, OutputBinding& binding) {
  const std::optional<uint64_t> limit =
      CLI_boLengthLimit(call.stmt, call.entry().type, binding.cType);
  if (!limit || *limit >= binding.data.size()) return;
  const size_t room = size_t(*limit) + terminatorOf(call.dbc.boParms, binding.cType);
  if (room < binding.data.size()) binding.data = binding.data.first(room);
}

}  // namespace

namespace {

// A converter that cuts a text fills what is left of its room with blanks, fewer than the next
// character's bytes: under the limit the text ends at its last whole character instead. The blanks
// of the value itself stay: a CHAR column's are data.
size_t withoutCutsBlanks(const BindOut& call, CType cType, ByteSpan target, size_t written,
                         size_t cutBlanks) {
  const ByteSpan text = target.first(written);
  const size_t unit = cType == CType::Char ? 1 : 2;
  const CodePage page =
      cType == CType::Char ? call.dbc.boParms.AppCodepage : call.dbc.boParms.WideCodepage;
  const size_t nul = terminatorOf(call.dbc.boParms, cType);
  size_t size = text.size() - std::min(cutBlanks, text.size());
  // A wide text keeps no half of a surrogate pair.
  if (unit == 2 && size >= 2) {
    const bool littleEndian = page == cpUtf16LE;
    const uint8_t highByte = littleEndian ? text[size - 1] : text[size - 2];
    if (highByte >= 0xD8 && highByte <= 0xDB) size -= 2;
  }
  std::fill(target.begin() + ptrdiff_t(size),
            target.begin() + ptrdiff_t(std::min(size + nul, target.size())), 0);
  return size;
}

}  // namespace

void CLI_boSettleLengthLimit(const BindOut& call, CType cType, ByteSpan target, size_t written,
                             size_t cutBlanks, Zrc& rc, int64_t& length) {
  const std::optional<uint64_t> limit = CLI_boLengthLimit(call.stmt, call.entry().type, cType);
  if (!limit || length < 0 || uint64_t(length) <= *limit) return;
  // Where the target held the value as far as the limit lets it go, the value is whole as the
  // application asked for it; where the application's buffer held less, the value was cut there,
  // and its length is that of the limit.
  const size_t targetSize = target.size();
  if (targetSize != 0 && targetSize >= *limit + terminatorOf(call.dbc.boParms, cType)) {
    if (rc == Zrc::Truncated) rc = Zrc::Ok;
    const bool text = cType == CType::Char || cType == CType::WChar;
    const bool binary = typeDesc(call.dbc, call.entry().type).flags.has(TypeFlag::Binary);
    if (text && !binary && target.data() && written == *limit)
      written = withoutCutsBlanks(call, cType, target, written, cutBlanks);
    length = int64_t(written);
  } else {
    length = int64_t(*limit);
  }
}

OutputBinding CLI_boBindingOf(const BindOut& call, const cliDescriptor& descriptor,
                              const cliAppDescRecord* record, size_t row, size_t element,
                              SQLLEN** cardinality) {
  const DDEntry& entry = call.entry();
  OutputBinding binding{defaultCTypeOf(call.dbc, entry.type)};
  if (cardinality) *cardinality = nullptr;
  if (!record || !record->isTyped() || call.RowFlags.has(RowFlag::Unbound)) return binding;

  const BoundValue bound = descriptor.addressesOf(*record, row, element);
  if (cardinality) *cardinality = bound.cardinality;
  if (entry.isArray() && SQLLEN(element) >= std::max<SQLLEN>(record->Cardinality, 1))
    return binding;
  binding.octetLength = bound.octetLength;
  binding.indicator = bound.indicator;
  if (record->CType != CType::Default && bound.data) binding.cType = record->CType;
  binding.data = targetOf(binding.cType, bound.data, record->iBufferLength);
  if (call.stmt.stmtOptions.ulMaxLength != 0 && &descriptor == call.stmt.pARD) [[unlikely]]
    limitTarget(call, binding);
  if (binding.cType == CType::Numeric || binding.cType == CType::PackedDecimal) {
    const bool own = descriptor.hasPrecision && record->Precision != 0;
    binding.precision = own ? uint8_t(record->Precision) : entry.precision();
    binding.scale = own ? int8_t(record->Scale) : int8_t(entry.scale());
  }
  return binding;
}

void CLI_boStoreNull(BindOut& call, const OutputBinding& binding) {
  const bool bound = binding.data.data() || binding.indicator;
  if (bound && !outputCell(call.dbc, call.entry().type, binding.cType).convertible()) {
    CLI_boPostConvDiag(call, Zrc::UnsupportedConversion);
  } else if (binding.indicator) {
    storeLength(binding.indicator, SQL_NULL_DATA);
  } else if (binding.data.data()) {
    CLI_boPostConvDiag(call, Zrc::IndicatorRequired);
  }
}

namespace {

// A text is copied as it stands where its page is the target's, or an option says so: the rule
// of the whole-value conversion of LOB text.
bool copiesAsItStands(const CLIENTBO_PARMS& parms, const DDEntry& entry, CodePage target) {
  return entry.ccsid == 0 || entry.ccsid == target ||
         parms.OutputOptions.has(OutputOption::RawCopy) ||
         parms.OutputModes.any({OutputMode::CodePageOverride, OutputMode::CharCodePageOverride});
}

// Bidirectional text is reordered whole, so it is converted whole.
std::optional<LobPiecePlan> textPlan(const CLIENTBO_PARMS& parms, const DDEntry& entry,
                                     CodePage target) {
  if (parms.pBidiScratch && entry.ccsid != 0) return std::nullopt;
  if (copiesAsItStands(parms, entry, target)) return LobPiecePlan{};
  return LobPiecePlan{PieceMode::Convert, target};
}

std::optional<LobPiecePlan> xmlPlan(std::optional<LobPiecePlan> plan, CodePage declarationPage) {
  if (plan) plan->xml = declarationPage;
  return plan;
}

OutputOutcome convertWhole(OutputValue& value, ByteView source) {
  value.source = source;
  OutputOutcome outcome;
  outcome.rc = outputConverterFor(value.cell)(value);
  outcome.iValueLength = value.iValueLength;
  outcome.iTargetBytesWritten = value.iTargetBytesWritten;
  outcome.substituted = value.substituted;
  outcome.cutBlanks = value.cutBlanks;
  return outcome;
}

// The first `count` bytes of a range, which must have so many.
Zrc readPrefix(const LobRange& range, uint64_t count, Bytes& bytes) {
  for (uint64_t at = 0; at < count;) {
    const std::optional<ByteView> piece = range.at(at, size_t(count - at));
    if (!piece || piece->empty()) return Zrc::SpillFileFailed;
    bytes.insert(bytes.end(), piece->begin(), piece->end());
    at += piece->size();
  }
  return Zrc::Ok;
}

// A value in a spill file converts from the part that the target can hold, and the length is the
// whole value's. Where its conversion takes byte by byte (copied, or as digits), a few bytes more
// than the target holds tell a cut value from one that fits. Text in another code page takes
// enough to fill the target whatever its characters become, and the rest is only measured. Any
// other conversion reads it back whole.
OutputOutcome convertRange(BindOut& call, OutputValue& value, CType cType, const LobRange& range) {
  if (range.inMemory()) return convertWhole(value, range.memory());
  constexpr size_t beyondTarget = 8;  // more than a character or a terminator takes
  constexpr uint64_t mostSourcePerTargetByte = 4;
  const std::optional<LobPiecePlan> plan = CLI_boLobPiecePlan(call.dbc, call.entry(), cType);
  Bytes bytes;
  if (plan && !plan->xml && plan->mode != PieceMode::Convert) {
    const uint64_t perByte = plan->mode == PieceMode::Copy ? 1 : 2 * plan->digitWidth;
    const uint64_t wanted =
        std::min<uint64_t>(range.size(), value.target.size() / perByte + beyondTarget);
    if (const Zrc rc = readPrefix(range, wanted, bytes); failed(rc)) return {rc};
    OutputOutcome outcome = convertWhole(value, bytes);
    outcome.iValueLength = int64_t(range.size() * perByte);
    return outcome;
  }
  const uint64_t filling = value.target.size() * mostSourcePerTargetByte + 4 * beyondTarget;
  if (plan && !plan->xml && filling < range.size()) {
    if (const Zrc rc = readPrefix(range, filling, bytes); failed(rc)) return {rc};
    OutputOutcome outcome = convertWhole(value, bytes);
    if (failed(outcome.rc) && !isWarning(outcome.rc)) return outcome;
    Converter converter(call.entry().ccsid, plan->target);
    bool substituted = false;
    const int64_t whole = CLI_boMeasureLob(converter, range, substituted);
    if (whole == -2) return {Zrc::SpillFileFailed};
    if (whole >= 0) {
      outcome.iValueLength = whole;
      outcome.substituted |= substituted;
      return outcome;
    }
    bytes.clear();
  }
  if (const Zrc rc = range.copyInto(bytes); failed(rc)) return {rc};
  return convertWhole(value, bytes);
}

// A LOB value: its header is in the row; an inline value is converted at once. One that follows
// the rows is left to the LOB callback while the rows are bound, and is read from the cursor's
// values once it has come.
OutputOutcome lobValue(BindOut& call, const OutputBinding& binding, OutputValue& value,
                       bool registerLobs) {
  const bool toFile = binding.cType == CType::FileHandle && binding.data.data();
  const auto deliverWhole = [&](const LobRange& whole) {
    return toFile ? CLI_boLobIntoFile(call, binding, whole)
                  : convertRange(call, value, binding.cType, whole);
  };
  LobHeader header;
  OutputOutcome outcome;
  if (outcome.rc = CLI_boReadLobHeader(call, header); failed(outcome.rc)) return outcome;
  if (registerLobs) CLI_boRegisterLob(call, header, binding.data.data() || binding.octetLength);
  const bool followed = header.mode == LobMode::FollowsRows || header.mode == LobMode::Reference;
  if (!registerLobs && followed && !header.isEmpty()) {
    LobRange arrived;
    outcome.rc = csmReadInlineLob(call.uci, call.iRow + 1, int64_t(call.iCol) + 1, arrived);
    if (failed(outcome.rc)) return outcome;
    return deliverWhole(arrived);
  }
  if (toFile && header.isEmpty()) return deliverWhole(LobRange());
  if (header.mode != LobMode::Inline || header.isEmpty()) {
    outcome.lengthKnown = header.isEmpty();
    if (header.isEmpty() && value.target.data()) {
      // An empty value is delivered as one: terminated when the target is text.
      value.source = {};
      outcome.rc = outputConverterFor(value.cell)(value);
      if (outcome.rc == Zrc::NotSupported) outcome.rc = Zrc::Ok;
    }
    return outcome;
  }
  ByteView bytes;
  if (outcome.rc = call.reader.view(header.inlineBytes(), bytes); failed(outcome.rc))
    return outcome;
  return deliverWhole(LobRange(bytes));
}

}  // namespace

int64_t CLI_boMeasureLob(Converter& converter, const LobRange& text, bool& substituted) {
  return CLI_boMeasureText(
      converter, text.size(), [&](uint64_t offset, size_t count) { return text.at(offset, count); },
      substituted);
}

int64_t CLI_boMeasureText(Converter& converter, uint64_t size, const TextWindow& at,
                          bool& substituted) {
  constexpr size_t measuringRoom = 16 * 1024;
  std::array<uint8_t, measuringRoom> discarded;
  int64_t length = 0;
  converter.reset();
  uint64_t offset = 0;
  for (;;) {
    const std::optional<ByteView> window = at(offset, LobBytes::windowSize);
    if (!window) return -2;
    const bool last = offset + window->size() >= size;
    const Converted step = converter.sqlocpcv(*window, discarded, last);
    if (step.status == ConvertStatus::Unsupported) return -1;
    length += int64_t(step.written);
    substituted |= step.substituted;
    offset += step.consumed;
    if (step.status != ConvertStatus::TargetFull && last) break;
  }
  converter.reset();
  return length;
}

std::optional<LobPiecePlan> CLI_boLobPiecePlan(const cliDbc& dbc, const DDEntry& entry,
                                               CType cType) {
  const CLIENT_CONV_ENTRY& cell = outputCell(dbc, entry.type, cType);
  const CLIENTBO_PARMS& parms = dbc.boParms;
  const Flags<OutputOption> options = parms.OutputOptions;
  const bool hex = options.has(OutputOption::BinaryAsHex) && !options.has(OutputOption::RawCopy);
  switch (int32_t{cell.conv}) {
    case convCode("LOBBYTES_X_BINARY"):
    case convCode("LOBCSBCS_X_BINARY"):
    case convCode("LOBCDBCS_X_BINARY"):
    case convCode("LOBCMIXED_X_BINARY"): return LobPiecePlan{};
    case convCode("LOBBYTES_X_CHAR"): return hex ? LobPiecePlan{PieceMode::Hex} : LobPiecePlan{};
    case convCode("LOBBYTES_X_WCHAR"):
      if (options.has(OutputOption::RawCopy)) return std::nullopt;  // refused whole
      if (!hex) return LobPiecePlan{};
      return LobPiecePlan{PieceMode::Hex, 0, 2, parms.wideOrder() == ByteOrder::BigEndian};
    case convCode("LOBCSBCS_X_CHAR"):
    case convCode("LOBCMIXED_X_CHAR"):
    case convCode("LOBCDBCS_X_CHAR"): return textPlan(parms, entry, parms.AppCodepage);
    case convCode("LOBCSBCS_X_WCHAR"):
    case convCode("LOBCMIXED_X_WCHAR"):
    case convCode("LOBCDBCS_X_WCHAR"): return textPlan(parms, entry, parms.WideCodepage);
    case convCode("XMLSTR_EXTENC_X_BINARY"): return xmlPlan(LobPiecePlan{}, entry.ccsid);
    case convCode("XMLSTR_EXTENC_X_CHAR"):
      return xmlPlan(textPlan(parms, entry, parms.AppCodepage), parms.AppCodepage);
    case convCode("XMLSTR_EXTENC_X_WCHAR"):
      return xmlPlan(textPlan(parms, entry, parms.WideCodepage), parms.WideCodepage);
    default: return std::nullopt;
  }
}

OutputOutcome CLI_boConvertLob(BindOut& call, const OutputBinding& binding, const LobRange& value) {
  if (binding.cType == CType::FileHandle) return CLI_boLobIntoFile(call, binding, value);
  OutputValue converted =
      outputValueOf(call, binding, outputCell(call.dbc, call.entry().type, binding.cType));
  return convertRange(call, converted, binding.cType, value);
}

// Under a DBMONEY setting a number shown as text takes the setting's separator.
void useMoneySeparator(const cliDbc& dbc, const CLIENT_CONV_CODE conv, ByteSpan written) {
  static constexpr CLIENT_CONV_CODE numbersAsText[] = {
      convCode("FLT8_IEEE_X_CHAR"),  convCode("FLT8_IEEE_X_WCHAR"), convCode("FLT4_IEEE_X_CHAR"),
      convCode("FLT4_IEEE_X_WCHAR"), convCode("DECIMAL_X_CHAR"),    convCode("DECIMAL_X_WCHAR"),
      convCode("DECFLOAT_X_CHAR"),   convCode("DECFLOAT_X_WCHAR")};
  if (!dbc.moneyFormat || std::ranges::count(numbersAsText, conv) == 0) return;
  const auto point = std::ranges::find(written, uint8_t(dbc.boParms.cDecimalSeparator));
  if (point != written.end()) *point = uint8_t(dbc.moneyFormat->separator);
}

ColumnPlan planColumn(const BindOut& call, CType cType) {
  const DDEntry& entry = call.entry();
  const CLIENT_CONV_ENTRY& cell = outputCell(call.dbc, entry.type, cType);
  return {cType, &cell, outputConverterFor(cell), wireLayout(entry)};
}

OutputOutcome CLI_boConvertValue(BindOut& call, const OutputBinding& binding, bool registerLobs) {
  return CLI_boConvertValue(call, binding, registerLobs, planColumn(call, binding.cType));
}

OutputOutcome CLI_boConvertRareValue(BindOut& call, const OutputBinding& binding, bool registerLobs,
                                     OutputValue& value, WireLayout layout) {
  if (layout.kind == WireLayout::Unknown)
    return {call.reader.refuse("Invalid SQLDD type = ", call.entry().type)};
  return lobValue(call, binding, value, registerLobs);
}

Zrc CLI_boPassOverValue(BindOut& call) { return CLI_boLocateValue(call, LobNotice::Skip); }

// ---- SQLGetData ----

namespace {

class ColumnReader {
 public:
  ColumnReader(BindOut& call, CCB& ccb) : call_(call), ccb_(ccb) {}

  // Leaves the reader at the start of `column` (from 1), or at the nearest noted column before it.
  Zrc start(int32_t column, size_t& first) {
    cache_ = csmGetColumnOffsetCache(ccb_, call_.dd.size());
    if (!cache_.empty()) {
      if (const auto noted = csmFindColumnOffset(ccb_, size_t(column))) {
        call_.reader.resumeAt(noted->bytes);
        first = noted->column;
        return Zrc::Ok;
      }
    }
    first = 1;
    std::optional<sqlca> rowSqlca;
    if (Zrc rc = call_.reader.rowSqlca(call_.dd, rowSqlca); failed(rc)) return rc;
    if (rowSqlca) call_.dbc.sqlcaConn = *rowSqlca;
    int8_t hasData = 0;
    if (Zrc rc = call_.reader.indicator(hasData); failed(rc)) return rc;
    if (hasData < 0) return Zrc::MalformedValue;
    return Zrc::Ok;
  }

  // Notes where the current column begins, and reads its null indicator.
  Zrc enter(bool& isNull) {
    isNull = false;
    if (Zrc rc = call_.reader.fill(); failed(rc)) return rc;
    if (call_.iCol < cache_.size()) cache_[call_.iCol] = call_.reader.unread().data();
    if (!isNullable(call_.entry().type)) return Zrc::Ok;
    int8_t indicator = 0;
    const Zrc rc = call_.reader.indicator(indicator);
    isNull = indicator < 0;
    return rc;
  }

  // Notes where the column after the current one begins, once the current value has been read,
  // so that reading the next column goes on from there instead of walking the row again.
  void noteNext() {
    const size_t next = call_.iCol + 1;
    if (next < cache_.size() && !call_.reader.unread().empty() && !call_.reader.hasFailed())
      cache_[next] = call_.reader.unread().data();
  }

 private:
  BindOut& call_;
  CCB& ccb_;
  std::span<const uint8_t*> cache_;
};

uint8_t numericPrecision(const cliStmt& stmt, int32_t column, int8_t& scale) {
  scale = 0;
  const cliDescriptor& ard = *stmt.pARD;
  if (!ard.hasPrecision || column > ard.sCount || size_t(column) >= ard.app.size())
    return numericStructDigits;
  const cliAppDescRecord& record = ard.app[size_t(column)];
  if (record.Precision == 0) return numericStructDigits;
  scale = int8_t(std::max<int16_t>(record.Scale, 0));
  return uint8_t(record.Precision);
}

// The row number, in the size of the C type that asks for it.
SQLRETURN bookmark(const cliStmt& stmt, const CCB& ccb, ByteSpan target, CType cType,
                   SQLLEN* length) {
  if (stmt.stmtOptions.iUseBookmarks == SQL_UB_OFF) return SQL_SUCCESS;
  const int64_t row = ccb.iRowSetStart + ccb.iCurrentRow;
  const size_t size = bookmarkSize(cType);
  if (target.data() && target.size() >= size) storeBookmark(target.data(), size, row);
  storeLength(length, int64_t(size));
  return SQL_SUCCESS;
}

SQLRETURN postOutcome(BindOut& call, Zrc rc, int32_t column) {
  if (isDriverMessage(rc)) {
    CLI_errPostMsg(rc, call.stmt.diag, unknownRow, column, Ordering::AsPosted);
    return isWarning(rc) ? SQL_SUCCESS_WITH_INFO : SQL_ERROR;
  }
  sqlca fresh = emptySqlca();
  sqlzRcToSqlca(fresh, "sqlcligd", rc);
  sqlca* ca = call.uci.pSqlca;
  if (withoutComponent(rc) != Zrc::SqlcaFilled && (!ca || ca->sqlcode != fresh.sqlcode))
    ca = &fresh;
  if (!ca) ca = &fresh;
  sqlofica(*ca);
  return CLI_errPostServerError(*ca, call.stmt.diag,
                                {.kind = call.stmt.sStmtType, .row = call.iRow + 1});
}

// Leaves the call at the value of `column` (from 1), past its null indicator. An earlier column is
// passed over by its length on the wire, whatever its type.
Zrc walkTo(BindOut& call, ColumnReader& columns, size_t first, int32_t column, bool& isNull) {
  for (call.iCol = first - 1;; ++call.iCol) {
    if (Zrc rc = columns.enter(isNull); failed(rc)) return rc;
    if (call.iCol + 1 == size_t(column)) return Zrc::Ok;
    if (isNull) continue;
    if (Zrc rc = CLI_boPassOverValue(call); failed(rc)) return rc;
  }
}

SQLRETURN convertColumn(BindOut& call, CCB& ccb, ByteSpan target, CType cType, int32_t column,
                        SQLLEN* pLength) {
  ColumnReader columns(call, ccb);
  size_t first = 1;
  if (Zrc rc = columns.start(column, first); failed(rc)) return postOutcome(call, rc, column);
  if (column == 0) return bookmark(call.stmt, ccb, target, cType, pLength);

  bool isNull = false;
  if (Zrc rc = walkTo(call, columns, first, column, isNull); failed(rc))
    return postOutcome(call, rc, column);
  if (isNull) {
    columns.noteNext();
    storeLength(pLength, SQL_NULL_DATA);
    return SQL_SUCCESS;
  }
  OutputBinding binding{cType, target};
  if (cType == CType::Numeric)
    binding.precision = numericPrecision(call.stmt, column, binding.scale);
  else if (cType == CType::PackedDecimal)
    binding.precision = call.entry().precision(), binding.scale = int8_t(call.entry().scale());
  const ColumnPlan& plan = CLI_boKeptPlan(call, ccb, cType);
  const OutputOutcome outcome = CLI_boConvertValue(call, binding, /*registerLobs=*/false, plan);
  // A value that is no LOB has been read to its end, where the next column begins.
  if (plan.layout.kind != WireLayout::Lob && !failed(outcome.rc)) columns.noteNext();
  const bool delivered = !failed(outcome.rc) || isWarning(outcome.rc);
  if (delivered && outcome.lengthKnown) storeLength(pLength, outcome.iValueLength);
  const SQLRETURN rc = failed(outcome.rc) ? postOutcome(call, outcome.rc, column) : SQL_SUCCESS;
  if (!delivered || !outcome.substituted) return rc;
  // A character without an equivalent in the application's code page was replaced.
  CLI_errPostSqlca(substitutionSqlca(), call.stmt.diag, unknownRow, column, Ordering::AsPosted);
  return SQL_SUCCESS_WITH_INFO;
}

// The bytes of a LOB or XML value: in the row, or among the values that followed the rows.
Zrc lobBytes(BindOut& call, LobRange& bytes, bool& known) {
  LobHeader header;
  if (Zrc rc = CLI_boReadLobHeader(call, header); failed(rc)) return rc;
  known = true;
  if (header.isEmpty()) return Zrc::Ok;
  if (header.mode == LobMode::FollowsRows)
    return csmReadInlineLob(call.uci, call.iRow + 1, int64_t(call.iCol) + 1, bytes);
  if (header.mode == LobMode::Inline) {
    ByteView inRow;
    const Zrc rc = call.reader.view(header.inlineBytes(), inRow);
    bytes = LobRange(inRow);
    return rc;
  }
  // The server keeps it, unless it has been read whole already.
  const Zrc rc = csmReadInlineLob(call.uci, call.iRow + 1, int64_t(call.iCol) + 1, bytes);
  known = !failed(rc);
  return rc == Zrc::NoInlineLob ? Zrc::Ok : rc;
}

// Runs `body` on the cursor's current row, whose columns are counted from `lowest` on.
SQLRETURN onCurrentRow(zn8UCinterface& uci, cliStmt& stmt, int32_t column, int32_t lowest,
                       FunctionRef<SQLRETURN(BindOut&, CCB&)> body) {
  CCB* ccb = stmt.pCCB;
  if (!ccb || !ccb->pResultDD) return fail(stmt.diag, Msg::InvalidCursorState);
  if (column < lowest || size_t(column) > ccb->pResultDD->size())
    return fail(stmt.diag, Msg::InvalidDescriptorIndex);
  ScopedSetting<cliStmt*> current(uci.owner->pCurrentStmt, &stmt);
  ScopedSetting<CCB*> cursor(uci.pCsrMgrCB, ccb);
  ScopedSetting<const dataDescriptor*> columns(uci.replyDD, csmCurrentRowDescription(*ccb));

  BindOut call(uci, cursorAccessor);
  call.iRow = ccb->iCurrentRow;
  if (Zrc rc = csmPositionInRowset(uci, ccb->iCurrentRow, Refetch::Never); failed(rc))
    return postOutcome(call, rc, column);
  try {
    return body(call, *ccb);
  } catch (const std::bad_alloc&) {
    return fail(stmt.diag, Msg::OutOfMemory);
  }
}

}  // namespace

SQLRETURN CLI_getdataLocateLob(zn8UCinterface& uci, cliStmt& stmt, int32_t column,
                               LobSource& source) {
  source = {};
  return onCurrentRow(uci, stmt, column, 1, [&](BindOut& call, CCB& ccb) {
    source.entry = &(*ccb.pResultDD)[size_t(column) - 1];
    ColumnReader reader(call, ccb);
    size_t first = 1;
    Zrc rc = reader.start(column, first);
    if (!failed(rc)) rc = walkTo(call, reader, first, column, source.isNull);
    if (!failed(rc) && !source.isNull) rc = lobBytes(call, source.bytes, source.known);
    return failed(rc) ? postOutcome(call, rc, column) : SQL_SUCCESS;
  });
}

Zrc CLI_boReadRowColumn(zn8UCinterface& uci, cliStmt& stmt, int64_t row, int32_t column,
                        ByteSpan target, CType cType, uint8_t precision, int8_t scale,
                        ColumnValue& value) {
  value = {};
  CCB* ccb = stmt.pCCB;
  if (!ccb || !ccb->pResultDD || column < 1 || size_t(column) > ccb->pResultDD->size())
    return Zrc::InvalidCursorRequest;
  ScopedSetting<cliStmt*> current(uci.owner->pCurrentStmt, &stmt);
  ScopedSetting<CCB*> cursor(uci.pCsrMgrCB, ccb);
  ScopedSetting<const dataDescriptor*> columns(uci.replyDD, ccb->pResultDD.get());

  if (Zrc rc = csmPositionInRowset(uci, row, Refetch::Never); failed(rc)) return rc;
  uci.replyDD = csmCurrentRowDescription(*ccb);
  BindOut call(uci, cursorAccessor);
  call.iRow = ccb->iCurrentRow;
  usePointerScratch(call, /*afresh=*/false);
  ColumnReader reader(call, *ccb);
  size_t first = 1;
  if (Zrc rc = reader.start(column, first); failed(rc)) return rc;
  if (Zrc rc = walkTo(call, reader, first, column, value.isNull); failed(rc)) return rc;
  if (value.isNull) return Zrc::Ok;
  OutputBinding binding{cType, target};
  binding.precision = precision;
  binding.scale = scale;
  const OutputOutcome outcome = CLI_boConvertValue(call, binding, /*registerLobs=*/false);
  value.lengthKnown = outcome.lengthKnown;
  value.length = outcome.iValueLength;
  value.written = outcome.iTargetBytesWritten;
  return outcome.rc;
}

SQLRETURN CLI_getdataConvertColumn(zn8UCinterface& uci, cliStmt& stmt, ByteSpan target, CType cType,
                                   int32_t column, SQLLEN* pLengthOrIndicator) {
  return onCurrentRow(uci, stmt, column, 0, [&](BindOut& call, CCB& ccb) {
    usePointerScratch(call, /*afresh=*/false);
    return convertColumn(call, ccb, target, cType, column, pLengthOrIndicator);
  });
}

}  // namespace zn8
