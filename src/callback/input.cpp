// The bind-in callback: writes one row of a statement's parameter set into the request.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "callback/frame.h"
#include "callback/lob_files.h"
#include "callback/parameter_values.h"
#include "platform/log/log.h"
#include "platform/sqlca.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

// Counts the UTF-16 units of text of a code page, piece by piece: a character of four bytes in
// UTF-8 takes two, any other character one.
class TextUnits {
 public:
  explicit TextUnits(CodePage page) : utf8_(page == cpUtf8), map_(page) {}

  uint64_t count(ByteView piece) {
    if (utf8_) {
      for (const uint8_t byte : piece) total_ += (byte & 0xC0) != 0x80 ? (byte >= 0xF0 ? 2 : 1) : 0;
      return total_;
    }
    // A character that the piece's end cuts is counted with the piece that ends it.
    carried_.append(asText(piece));
    std::string_view rest(carried_);
    while (!rest.empty()) {
      const size_t width = rest.size() >= longestCharacter ? map_.widthAt(rest) : wholeWidth(rest);
      if (width > rest.size()) break;
      rest.remove_prefix(width);
      ++total_;
    }
    carried_.erase(0, carried_.size() - rest.size());
    return total_;
  }
  uint64_t total() const { return total_ + (carried_.empty() ? 0 : 1); }

 private:
  // The width that the character's first byte asks for, whatever the text holds of it.
  size_t wholeWidth(std::string_view text) const {
    String padded(text);
    padded.append(longestCharacter, '\0');
    return map_.widthAt(padded);
  }

  static constexpr size_t longestCharacter = 4;

  bool utf8_;
  CharMap map_;
  String carried_;
  uint64_t total_ = 0;
};

// Leads the eight bytes of a LOB's length in a row, where the server takes such lengths.
constexpr uint8_t longLobLengthMark = 0x02;
// The length of a LOB value that is sent before its last byte is known: all bits set.
constexpr int64_t lengthNotKnownAhead = -1;
// Statements that can have parameters which only receive a value.
constexpr bool mayHaveOutput(StmtType type) {
  switch (type) {
    case StmtType::Call:
    case StmtType::SelectInto:
    case StmtType::SetCurrentQueryOpt:
    case StmtType::SetSchema:
    case StmtType::SetSqlid:
    case StmtType::SetPackagePath:
    case StmtType::Set:
    case StmtType::SetDecfloatRounding:
    case StmtType::SetImplicitXmlparse: return true;
    default: return false;
  }
}

SQLLEN loadOr(const SQLLEN* bound, SQLLEN absent) {
  return bound ? loadNumber<SQLLEN>(reinterpret_cast<const uint8_t*>(bound)) : absent;
}

// A marker that only takes a procedure's return value has no entry in the data descriptor.
int32_t firstParameterRecord(const cliStmt& stmt) {
  const bool skipsReturnValue =
      stmt.sStmtType == StmtType::Call && stmt.fReturnMarker && !stmt.stmtOptions.fCallRetValAsParm;
  return stmt.iParamOffset + (skipsReturnValue ? 2 : 1);
}

// The row to write, from 0. Rows that are to be ignored are passed over, except the last.
size_t takeRow(cliStmt& stmt) {
  const cliDescriptor& apd = *stmt.pAPD;
  if (apd.uiArraySize <= 1) {
    stmt.iParamSetCounter = 2;
    return 0;
  }
  const bool isCall = stmt.sStmtType == StmtType::Call;
  auto row =
      size_t(isCall ? stmt.iCurrentParamRow : std::max<int64_t>(stmt.iParamSetCounter, 1) - 1);
  while (apd.pArrayStatusPtr && row + 1 < apd.uiArraySize && apd.pArrayStatusPtr[row] != 0) ++row;
  stmt.iParamSetCounter = int64_t(row) + 2;
  return row;
}

// The settings of the connection and the statement that the converters read.
void takeInputOptions(CLIENTBI_PARMS& parms, const cliDbc& dbc, const cliStmt& stmt) {
  const cliConnectOptions& options = dbc.options;
  parms.InputOptions.assign(InputOption::CharCodePageOverride,
                            options.iOverrideCharacterCodepage > 0);
  parms.InputOptions.assign(InputOption::CodePageOverride, options.iOverrideCodepage == 1);
  parms.iDecfloatRounding = options.iDecfloatRoundingMode;
  parms.fTimestampTruncWarning = dbc.fTimestampTruncErrToWarning;
  parms.clientTimeZone = stmt.stmtOptions.szClientTimeZone;
}

// A row begins with no LOB value to follow it, and with its own indicator.
void startWithoutLobs(cliDbc& dbc, dataDescriptor& dd) {
  dd.deferredLobCount = 0;
  dbc.pLobInputSlots.used = dbc.pLobInputSlots.streamed = 0;
}

void startRow(cliDbc& dbc, dataDescriptor& dd, ValueWriter& writer) {
  startWithoutLobs(dbc, dd);
  writer.indicator(WireIndicator::Present);
}

// The plan of the statement's inputs that a single row may take, kept from the last execute while
// neither descriptor of their bindings has changed and the data descriptor was not built again.
const PlainInput* keptSingleRowPlan(const cliStmt& stmt, const dataDescriptor& dd) {
  const bool holds = stmt.plainInputsApd == stmt.pAPD->bindGeneration.value() &&
                     stmt.plainInputsIpd == stmt.pIPDExternal->bindGeneration.value() &&
                     stmt.plainInputs.size() == dd.size();
  return holds ? stmt.plainInputs.data() : nullptr;
}

// The value of a plain input that goes as the application stores it, where nothing but its bytes
// is to be written: a value with a null or other indicator, or with a length of its own kind, goes
// the general way.
const uint8_t* storedValueOf(const PlainInput& input) {
  if (!input.record || input.storedBytes == 0 || !input.data) return nullptr;
  const SQLLEN length = loadOr(input.octetLength, SQL_NTS);
  const SQLLEN indicator = loadOr(input.indicator, SQL_NTS);
  if ((indicator < 0 && indicator != SQL_NTS) || (length < 0 && length != SQL_NTS)) return nullptr;
  return input.data;
}

// The bytes of a stored value, which are those of a fixed-size C type: the common sizes by a copy
// of their own.
[[gnu::always_inline]] inline uint8_t* copyStored(uint8_t* to, const uint8_t* from, size_t bytes) {
  switch (bytes) {
    case 1: *to = *from; break;
    case 2: std::memcpy(to, from, 2); break;
    case 4: std::memcpy(to, from, 4); break;
    case 8: std::memcpy(to, from, 8); break;
    default: std::memcpy(to, from, bytes);
  }
  return to + bytes;
}

// A single row whose values all go as the application stores them (an INTEGER bound as
// SQL_C_SLONG), while nothing traces or probes the values and no cancel waits: the row is written
// as the general way writes it, but for its values' converters, which would only copy them.
// Nothing where the row is not such a one; it has then written nothing.
std::optional<Zrc> writeStoredRow(zn8UCinterface& uci) {
  if (isTracing() || isProbing()) return std::nullopt;
  cliDbc& dbc = *uci.owner;
  cliStmt& stmt = *dbc.pCurrentStmt;
  const cliDescriptor& apd = *stmt.pAPD;
  if (stmt.fCancelPending || apd.uiArraySize > 1 || apd.pBindOffsetPtr ||
      mayHaveOutput(stmt.sStmtType) || stmt.keptValues.keep) {
    return std::nullopt;
  }
  dataDescriptor& dd = *uci.inputDD;
  const PlainInput* plan = keptSingleRowPlan(stmt, dd);
  if (!plan) return std::nullopt;
  size_t rowSize = sizeof(WireIndicator);
  for (size_t index = 0; index < dd.size(); ++index) {
    if (!storedValueOf(plan[index])) return std::nullopt;
    rowSize += (isNullable(dd[index].type) ? sizeof(WireIndicator) : 0) + plan[index].storedBytes;
  }

  if (stmt.iParamSetCounter <= 1) stmt.pRowInputStatus.clear();
  stmt.iParamSetCounter = 2;
  // An earlier reply's condition must not pass for this call's.
  if (uci.pSqlca) *uci.pSqlca = emptySqlca();
  takeInputOptions(dbc.biParms, dbc, stmt);
  startWithoutLobs(dbc, dd);
  // The row's size is known, so its room is taken once and its bytes stored straight.
  uint8_t* to = sqljcWriteGetPtrInt(uci, rowSize).next;
  *to++ = uint8_t(WireIndicator::Present);
  for (size_t index = 0; index < dd.size(); ++index) {
    if (isNullable(dd[index].type)) *to++ = uint8_t(WireIndicator::Present);
    to = copyStored(to, plan[index].data, plan[index].storedBytes);
  }
  uci.writeWindow.next = to;
  return Zrc::Ok;
}

class RowWriter {
 public:
  explicit RowWriter(BindIn& call)
      : call_(call), stmt_(call.stmt), parms_(call.dbc.biParms), writer_(call.writer) {}

  Zrc write() {
    const bool firstRow = stmt_.iParamSetCounter <= 1;
    if (firstRow) stmt_.pRowInputStatus.clear();
    row_ = takeRow(stmt_);
    call_.iRow = int64_t(row_);
    if (row_ >= std::max<SQLULEN>(stmt_.pAPD->uiArraySize, 1)) return Zrc::InvalidArgument;
    setUp();
    planValues(firstRow);
    return stmt_.keptValues.keep ? writeKeepingValues(stmt_.keptValues) : writeValues();
  }

  // Each value of the row, a plain input's by its short way in line with the loop.
  Zrc writeValues() {
    const std::span<const DDEntry> entries(call_.dd.entries);
    for (size_t index = 0; index < entries.size(); ++index, ++call_.column) {
      const Zrc rc = plain_ && plain_[index].record ? writePlainValue(entries[index], plain_[index])
                                                    : writeParameter(index);
      if (failed(rc)) return markFailedRow(rc);
    }
    return Zrc::Ok;
  }

  // The same, each value's bytes also kept for the statement.
  Zrc writeKeepingValues(cliKeptValues& kept) {
    kept.values.clear();
    kept.entries.clear();
    kept.byteOrder = call_.dd.byteOrder;
    for (size_t index = 0; index < call_.dd.size(); ++index, ++call_.column) {
      const size_t writtenBefore = writer_.written();
      if (Zrc rc = writeParameter(index); failed(rc)) return markFailedRow(rc);
      keep(kept, call_.dd[index], writer_.written() - writtenBefore);
    }
    return Zrc::Ok;
  }

  // The whole set, parameter by parameter. Rows to be ignored are absent from every column. Values
  // given at execution must all have been taken before the request: a column has no place where
  // the request could wait for one and go on.
  Zrc writeColumns() {
    byColumns_ = true;
    stmt_.pRowInputStatus.clear();
    const cliDescriptor& apd = *stmt_.pAPD;
    const size_t rows = std::max<SQLULEN>(apd.uiArraySize, 1);
    const bool isCall = stmt_.sStmtType == StmtType::Call;
    const auto first =
        size_t(isCall ? stmt_.iCurrentParamRow : std::max<int64_t>(stmt_.iParamSetCounter, 1) - 1);
    setUp();
    planValues(true);
    Vector<int32_t>& positions = stmt_.columnPositions;
    positions.assign(call_.dd.size(), 0);
    call_.uci.columnPositions = positions.data();
    const Zrc rc = writeEachColumn(first, rows);
    clientbiSortParamsByAddress();
    if (!failed(rc)) stmt_.iParamSetCounter = int64_t(rows) + 1;
    return rc;
  }

 private:
  Zrc writeEachColumn(size_t first, size_t rows) {
    const auto* operations = stmt_.pAPD->pArrayStatusPtr;
    for (size_t index = 0; index < call_.dd.size(); ++index, ++call_.column) {
      stmt_.columnPositions[index] = int32_t(writer_.written()) - 1;
      for (row_ = first; row_ < rows; ++row_) {
        if (operations && operations[row_] != 0) continue;
        call_.iRow = int64_t(row_);
        if (Zrc rc = writeParameter(index); failed(rc)) return markFailedRow(rc);
      }
    }
    return Zrc::Ok;
  }

  // The values that follow the data go in the order of the rows, and within a row in the order of
  // the parameters; the elements of one SQL ARRAY value keep theirs.
  void clientbiSortParamsByAddress() {
    cliLobInputSlots& slots = call_.dbc.pLobInputSlots;
    if (slots.used < 2) return;
    std::stable_sort(slots.slots.begin(), slots.slots.begin() + ptrdiff_t(slots.used),
                     [](const cliLobInputSlot& a, const cliLobInputSlot& b) {
                       return std::pair(a.row, a.ddIndex) < std::pair(b.row, b.ddIndex);
                     });
  }

  void setUp() {
    takeInputOptions(parms_, call_.dbc, stmt_);
    if (stmt_.inputConverters.size() < call_.dd.size())
      stmt_.inputConverters.resize(call_.dd.size());
    startRow(call_.dbc, call_.dd, writer_);
    call_.column = firstParameterRecord(stmt_);
  }

  // What holds for every row of an array is looked at for its first row only. A single row's plan
  // is kept for the next execute (keptSingleRowPlan); with a bind offset, whose value may move
  // without either descriptor changing, or with parameters that may only receive a value, a single
  // row is written without one.
  void planValues(bool firstRow) {
    Vector<PlainInput>& plain = stmt_.plainInputs;
    const cliDescriptor& apd = *stmt_.pAPD;
    const bool singleRow = std::max<SQLULEN>(apd.uiArraySize, 1) == 1;
    if (singleRow && (apd.pBindOffsetPtr || mayHaveOutput(stmt_.sStmtType))) return;
    const bool holds = singleRow ? keptSingleRowPlan(stmt_, call_.dd) != nullptr : !firstRow;
    if (holds && plain.size() == call_.dd.size()) {
      plain_ = plain.data();
      return;
    }
    planAfresh(plain);
  }

  // The plan of each input, made for the first row of an array, and for a single row whose
  // bindings changed; out of line, so that the rows that keep it stay short.
  [[gnu::noinline]] void planAfresh(Vector<PlainInput>& plain) {
    const cliDescriptor& apd = *stmt_.pAPD;
    plain.assign(call_.dd.size(), {});
    plain_ = plain.data();
    stmt_.plainInputsApd = apd.bindGeneration.value();
    stmt_.plainInputsIpd = stmt_.pIPDExternal->bindGeneration.value();
    int32_t column = call_.column;
    for (size_t index = 0; index < plain.size(); ++index, ++column) {
      if (isPlainInput(index, column)) plain[index] = planInput(index, stmt_.pAPD->app[column]);
    }
  }

  PlainInput planInput(size_t index, const cliAppDescRecord& record) const {
    const cliDescriptor& apd = *stmt_.pAPD;
    const BoundValue first = apd.addressesOf(record, 0), next = apd.addressesOf(record, 1);
    const auto distance = [](const void* from, const void* to) {
      return reinterpret_cast<uintptr_t>(to) - reinterpret_cast<uintptr_t>(from);
    };
    const InputConverter converter =
        inputConverterFor(*record.iDDEntry, stmt_.inputConverters[index]);
    return {.record = &record,
            .data = first.data,
            .octetLength = first.octetLength,
            .indicator = first.indicator,
            .dataStep = distance(first.data, next.data),
            .octetLengthStep = distance(first.octetLength, next.octetLength),
            .indicatorStep = distance(first.indicator, next.indicator),
            .converter = converter,
            .storedBytes = uint8_t(bytesCopiedAsStored(converter))};
  }

  bool isPlainInput(size_t index, int32_t column) const {
    const DDEntry& entry = call_.dd[index];
    if (column > stmt_.pAPD->sCount || isOutputOnly(index, column) || entry.isArray()) return false;
    const cliAppDescRecord& record = stmt_.pAPD->app[column];
    return record.CType != CType::FileHandle && record.iDDEntry &&
           wireLayout(entry).kind != WireLayout::Lob && !boundWithoutPrecision(column) &&
           !isTruthValue(column);
  }

  // The bytes of a value lie together before the writer's position, wherever the request moved.
  void keep(cliKeptValues& kept, const DDEntry& entry, size_t written) const {
    const uint8_t* end = writer_.position();
    kept.values.emplace_back(end - written, end);
    kept.entries.push_back(entry);
  }

  bool isOutputOnly(size_t index, int32_t column) const {
    if (!mayHaveOutput(stmt_.sStmtType)) return false;
    const cliDescriptor& ipd = *stmt_.pIPDExternal;
    if (ipd.hasParamTypes) {
      return column <= ipd.sCount && ipd.imp[column].ParamType == SQL_PARAM_OUTPUT;
    }
    const auto* described = stmt_.pDescribedInputDD
                                ? sqlddGetExtendedDDEntry(*stmt_.pDescribedInputDD, index)
                                : nullptr;
    return described && described->parameterMode == ParameterMode::Output;
  }

  Zrc writeParameter(size_t index) {
    const DDEntry& entry = call_.dd[index];
    if (plain_ && plain_[index].record) return writePlainValue(entry, plain_[index]);
    if (isOutputOnly(index, call_.column)) return writeIndicator(WireIndicator::Null);
    if (call_.column > stmt_.pAPD->sCount) return Zrc::InvalidArgument;
    const cliAppDescRecord& record = stmt_.pAPD->app[call_.column];
    if (!entry.isArray()) return writeValue(entry, record, 0);

    const SQLLEN count = loadOr(stmt_.pAPD->addressesOf(record, row_).cardinality, 1);
    if (count > std::max<SQLLEN>(record.Cardinality, 1)) return Zrc::OutOfRange;
    Zrc rc = writer_.CLI_biPutNullableInt64(count);
    for (SQLLEN element = 0; element < count && !failed(rc); ++element) {
      rc = writeValue(entry, record, size_t(element));
    }
    return rc;
  }

  Zrc writeIndicator(WireIndicator indicator) {
    writer_.indicator(indicator);
    return Zrc::Ok;
  }

  template <class T>
  T* atRow(T* first, uintptr_t step) const {
    if (!first) return nullptr;
    return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(first) + step * row_);
  }

  // A value of a plain input, by its row's addresses; a null, a value with a length or indicator
  // of its own kind and any value while tracing go the way of every other value.
  [[gnu::always_inline]] Zrc writePlainValue(const DDEntry& entry, const PlainInput& input) {
    const SQLLEN indicator = loadOr(atRow(input.indicator, input.indicatorStep), SQL_NTS);
    // One buffer is both where the binding gave one for both, as SQLBindParameter does.
    const SQLLEN length = input.octetLength == input.indicator
                              ? indicator
                              : loadOr(atRow(input.octetLength, input.octetLengthStep), SQL_NTS);
    if (indicator < 0 && indicator != SQL_NTS) return writeValue(entry, *input.record, 0, true);
    if (length < 0 && length != SQL_NTS) return writeValue(entry, *input.record, 0, true);
    if (isTracing()) return writeValue(entry, *input.record, 0, true);
    const uint8_t* data = atRow(input.data, input.dataStep);
    if (input.storedBytes != 0 && data) return writeStored(entry, input, data);
    return writeConverted(entry, *input.record, data, length, input.converter);
  }

  // A value that goes as the application stores it (an INTEGER from SQL_C_SLONG): its indicator
  // and its bytes in one piece of room, without the converter, which would only copy them.
  Zrc writeStored(const DDEntry& entry, const PlainInput& input, const uint8_t* data) {
    const bool nullable = isNullable(entry.type);
    uint8_t* to = writer_.claim(size_t(nullable) + input.storedBytes).data();
    if (nullable) *to++ = uint8_t(WireIndicator::Present);
    copyStored(to, data, input.storedBytes);
    return Zrc::Ok;
  }

  // A plain input has passed the checks that hold for all rows.
  Zrc writeValue(const DDEntry& entry, const cliAppDescRecord& record, size_t element,
                 bool plain = false) {
    BoundValue bound = stmt_.pAPD->addressesOf(record, row_, element);
    const SQLLEN length = loadOr(bound.octetLength, SQL_NTS);
    const SQLLEN indicator = loadOr(bound.indicator, SQL_NTS);
    if (isTracing()) trace(record, bound, indicator, element);

    if (indicator == SQL_NULL_DATA) return writeNull(entry);
    if (!plain && record.CType == CType::FileHandle && record.pBuffer)
      return writeFile(entry, record, *static_cast<const cliFileRef*>(record.pBuffer));
    if (stmt_.stmtOptions.fExtendedIndicators) {
      if (indicator == SQL_DEFAULT_PARAM) return writeIndicator(WireIndicator::Default);
      if (indicator == unassignedIndicator) return writeIndicator(WireIndicator::Unassigned);
    }
    if (isDataAtExecution(indicator) || isDataAtExecution(length)) {
      const cliDataAtExecEntry* given =
          CLI_biPutDataAtExecution(stmt_, int64_t(row_), call_.column);
      if (!given) return Zrc::InvalidArgument;
      if (given->fOnTheWire) return writeLobGivenNow(entry, record, *given);
      if (given->iValueLen < 0) return writeNull(entry);
      if (given->pClientBuff) return writeLob(entry, record, {}, given->pClientBuff.get());
      return writeGiven(entry, record, given->pValue.data(), SQLLEN(given->iValueLen));
    }
    return plain ? writeConverted(entry, record, bound.data, length)
                 : writeGiven(entry, record, bound.data, length);
  }

  bool isTruthValue(int32_t column) const {
    const cliDescriptor& ipd = *stmt_.pIPDExternal;
    return column <= ipd.sCount && ipd.imp[column].truthValue;
  }

  // A decimal bound without a precision takes NULLs only, whatever the server described.
  bool boundWithoutPrecision(int32_t column) const {
    const cliDescriptor& ipd = *stmt_.pIPDExternal;
    if (column > ipd.sCount) return false;
    const cliImpDescRecord& bound = ipd.imp[column];
    return baseType(bound.SQLDDType) == SQLDD_DECIMAL && bound.Length == 0;
  }

  Zrc writeNull(const DDEntry& entry) {
    return isNullable(entry.type) ? writeIndicator(WireIndicator::Null) : Zrc::NullNotAllowed;
  }

  Zrc writeGiven(const DDEntry& entry, const cliAppDescRecord& record, const uint8_t* data,
                 SQLLEN length) {
    if (!data && (length != 0 || !hasVariableLength(record.CType))) return Zrc::InvalidArgument;
    if (!record.iDDEntry) return Zrc::UnsupportedConversion;
    if (!data) data = emptyValue;
    if (wireLayout(entry).kind == WireLayout::Lob) {
      ByteView value;
      if (const Zrc rc = measureLob(record, data, length, value); failed(rc)) return rc;
      return writeLob(entry, record, value, nullptr);
    }
    if (boundWithoutPrecision(call_.column)) return Zrc::InvalidPrecision;
    return writeConverted(entry, record, data, length);
  }

  // The value through its converter, into the request.
  Zrc writeConverted(const DDEntry& entry, const cliAppDescRecord& record, const uint8_t* data,
                     SQLLEN length) {
    KeptInputConverter& kept = stmt_.inputConverters[size_t(&entry - &call_.dd[0])];
    return writeConverted(entry, record, data, length, inputConverterFor(*record.iDDEntry, kept),
                          isTruthValue(call_.column));
  }

  // A plain input is no truth value: those take the way above.
  Zrc writeConverted(const DDEntry& entry, const cliAppDescRecord& record, const uint8_t* data,
                     SQLLEN length, InputConverter converter, bool truthValue = false) {
    if (!data && (length != 0 || !hasVariableLength(record.CType))) return Zrc::InvalidArgument;
    if (!data) data = emptyValue;
    if (isNullable(entry.type)) writer_.indicator(WireIndicator::Present);

    InputValue value{parms_,
                     entry,
                     *record.iDDEntry,
                     writer_,
                     data,
                     length,
                     uint8_t(record.Precision),
                     int8_t(record.Scale),
                     record.digitsSet,
                     truthValue};
    const size_t writtenBefore = writer_.written();
    const Zrc rc = converter(value);
    if (rc == Zrc::Ok && !value.substituted) return rc;
    return reportConversion(value, rc, writtenBefore);
  }

  // A value that came with a warning, a substitute or a failure; apart, so that the plain value's
  // way stays short.
  [[gnu::noinline, gnu::cold]] Zrc reportConversion(const InputValue& value, Zrc rc,
                                                    size_t writtenBefore) {
    if (value.substituted && (!failed(rc) || isWarning(rc))) postSubstitution();
    if (failed(rc) && !isWarning(rc)) traceFailure(value, writer_.written() - writtenBefore, rc);
    if (!isWarning(rc)) return rc;
    CLI_errPostMsg(rc, stmt_.diag, call_.iRow + 1, call_.column);
    markWarnedRow();
    return Zrc::Ok;
  }

  // A terminated value is measured in the units of its C type.
  static Zrc measureLob(const cliAppDescRecord& record, const uint8_t* data, SQLLEN length,
                        ByteView& value) {
    if (length == SQL_NTS) {
      length = record.CType == CType::WChar
                   ? SQLLEN(2 * std::char_traits<char16_t>::length(
                                    reinterpret_cast<const char16_t*>(data)))
                   : SQLLEN(std::strlen(reinterpret_cast<const char*>(data)));
    }
    if (length < 0) return Zrc::InvalidArgument;
    value = ByteView(data, size_t(length));
    return Zrc::Ok;
  }

  // The row holds the value's length on the wire; the value follows the row, unless it is empty.
  // The file's length is announced now; its bytes are read when the value is streamed.
  Zrc writeFile(const DDEntry& entry, const cliAppDescRecord& record, const cliFileRef& binding) {
    LobInputFile file;
    uint64_t length = 0;
    std::optional<FileInputFailure> failure = clientbiGetSaneFileName(binding, row_, file);
    if (!failure) failure = clientbiCheckFileReadOption(binding, row_);
    if (!failure) failure = clientbiGetLobFileLength(file, length);
    if (!record.iDDEntry) return Zrc::UnsupportedConversion;
    int64_t wireLength = 0;
    Zrc converted = Zrc::Ok;
    if (!failure) {
      failure = CLI_biLobFileWireLength(*record.iDDEntry, parms_, entry.ccsid, file, length,
                                        wireLength, converted);
    }
    if (failed(converted)) return converted;
    if (failure == FileInputFailure::Changed) return Zrc::ValueTooLong;
    if (failure) {
      if (call_.uci.pSqlca) *call_.uci.pSqlca = lobFileInputSqlca(call_.column, *failure);
      return Zrc::SqlcaFilled;
    }
    return writeLob(entry, record, {}, nullptr, &binding, wireLength);
  }

  Zrc writeLob(const DDEntry& entry, const cliAppDescRecord& record, ByteView value,
               CLIENTBUFF* buffer, const cliFileRef* file = nullptr, int64_t fileLength = 0) {
    if (!record.iDDEntry) return Zrc::UnsupportedConversion;
    if (entry.columnUnits != 0 && !file &&
        unitsOf(entry, record.CType, value, buffer) > uint64_t(entry.columnUnits)) {
      return Zrc::ValueTooLong;
    }
    int64_t wireLength = 0;
    if (file) {
      wireLength = fileLength;
    } else if (buffer) {
      wireLength = int64_t(buffer->size());
    } else if (const Zrc rc =
                   CLI_biLobWireLength(*record.iDDEntry, parms_, entry.ccsid, value, wireLength);
               failed(rc)) {
      return rc;
    }
    if (wireLength > INT32_MAX) return Zrc::ValueTooLong;
    // Where a value of the request goes out as it comes, no LOB value's length is known ahead:
    // the row says so, and each runs to the end of its object, so an empty one is sent too.
    const bool unannounced = call_.uci.request.has(RequestFlag::GivenAsItComes);
    if (wireLength > 0 || unannounced) {
      cliLobInputSlots& slots = call_.dbc.pLobInputSlots;
      if (slots.used == slots.slots.size()) slots.slots.emplace_back();
      cliLobInputSlot& slot = slots.slots[slots.used++];
      slot = {.parameter = uint16_t(call_.column),
              .row = int64_t(row_),
              .ddIndex = size_t(&entry - &call_.dd[0]),
              .source = value.data(),
              .valueLength = int64_t(value.size()),
              .buffer = buffer,
              .file = file,
              .cell = record.iDDEntry,
              .length = wireLength,
              .unannounced = unannounced};
      ++call_.dd.deferredLobCount;
    }
    if (isNullable(entry.type)) writer_.indicator(WireIndicator::Present);
    // Graphic values are announced in characters.
    const bool graphic = baseType(entry.type) == SQLDD_LOBCDBCS;
    const int64_t announced = unannounced ? lengthNotKnownAhead
                              : graphic   ? wireLength / 2
                                          : wireLength;
    if (entry.lobHeaderSize == sizeof(uint32_t)) {
      writer_.number(uint32_t(announced), ByteOrder::BigEndian);
    } else {
      writer_.number(longLobLengthMark);
      writer_.number(uint64_t(announced), ByteOrder::BigEndian);
    }
    return Zrc::Ok;
  }

  // A value that the application is still giving: its object follows the row, and the request
  // waits for its pieces as it is sent. NULL comes in its object too.
  Zrc writeLobGivenNow(const DDEntry& entry, const cliAppDescRecord& record,
                       const cliDataAtExecEntry& given) {
    if (byColumns_ || !call_.uci.request.has(RequestFlag::GivenAsItComes) ||
        call_.uci.request.has(RequestFlag::Chain))
      return Zrc::NotSupported;
    if (const Zrc rc = writeLob(entry, record, {}, nullptr); failed(rc)) return rc;
    cliLobInputSlots& slots = call_.dbc.pLobInputSlots;
    slots.slots[slots.used - 1].given = const_cast<cliDataAtExecEntry*>(&given);
    return Zrc::Ok;
  }

  // The UTF-16 units of a value: the application's text given whole, or that text kept already
  // converted for the server.
  uint64_t unitsOf(const DDEntry& entry, CType cType, ByteView value, CLIENTBUFF* buffer) const {
    if (!buffer && cType == CType::WChar) return value.size() / 2;
    TextUnits units(buffer ? entry.ccsid : call_.dbc.cpLocalChar);
    if (!buffer) return units.count(value);
    std::array<uint8_t, 4096> scratch;
    buffer->rewind();
    ByteView piece;
    while (!failed(buffer->clientbuffRead(piece, scratch)) && !piece.empty()) units.count(piece);
    buffer->rewind();
    return units.total();
  }

  void postSubstitution() {
    const sqlca ca = substitutionSqlca();
    CLI_errPostSqlca(ca, stmt_.diag, call_.iRow + 1, call_.column);
    markWarnedRow();
  }

  void markWarnedRow() {
    call_.dbc.flReplyStatus.set(ReplyStatus::Warning);
    auto& words = stmt_.pRowInputStatus;
    words.resize(std::max(words.size(), size_t(stmt_.pAPD->uiArraySize)));
    words.at(row_).set(ReplyStatus::Warning);
  }

  Zrc markFailedRow(Zrc rc) {
    if (SQLUSMALLINT* status = stmt_.pIPDExternal->pArrayStatusPtr) status[row_] = SQL_PARAM_ERROR;
    return rc;
  }

  void traceFailure(const InputValue& value, size_t written, Zrc rc) const {
    if (!isTracing() && !isTracingStatementsOnly() && !isProbing()) return;
    CLI_utlTraceBiConvFailure({.iConvFunction = int32_t(value.cell.convFunction),
                               .iConv = int32_t(value.cell.conv),
                               .iPar = call_.column,
                               .iRow = call_.iRow,
                               .pSourceBuff = value.pSourceBuff,
                               .pTargetBuff = writer_.position(),
                               .pTargetBuffStart = writer_.position() - written,
                               .iTargetBytesLeft = int64_t(writer_.roomLeft()),
                               .iSourceByteLength = value.iSourceByteLength,
                               .rc = uint32_t(rc),
                               .pSqldd = &call_.dd});
  }

  void trace(const cliAppDescRecord& record, const BoundValue& bound, SQLLEN indicator,
             size_t element) const {
    const SQLLEN length = loadOr(bound.octetLength, SQL_NTS);
    const bool hasValue = indicator >= 0 || indicator == SQL_NTS;
    traceItems([&](TraceArgs& t) {
      t.integer("Row", call_.iRow + 1).integer("iPar", call_.column);
      if (bound.cardinality) t.integer("Array Element", int64_t(element) + 1);
      t.symbol("fCType", ConstKind::CTypeIndex, int64_t(record.CType));
      t.value("rgbValue", {record.CType, bound.data, hasValue ? length : SQL_NULL_DATA});
      if (bound.octetLength) t.integer("pcbValue", length);
      if (bound.indicator) t.integer("piIndicatorPtr", indicator);
    });
  }

  // Where a value of no bytes is read from.
  static constexpr uint8_t emptyValue[32] = {};

  BindIn& call_;
  cliStmt& stmt_;
  CLIENTBI_PARMS& parms_;
  ValueWriter& writer_;
  size_t row_ = 0;
  bool byColumns_ = false;
  const PlainInput* plain_ =
      nullptr;  // of each entry, whether it is a plain input; none: not known
};

}  // namespace

const cliDataAtExecEntry* CLI_biPutDataAtExecution(const cliStmt& stmt, int64_t row,
                                                   int32_t parameter) {
  const auto given = std::span(stmt.dataAtExec.pEntries).first(stmt.dataAtExec.iCount);
  const auto found = std::ranges::find_if(given, [&](const cliDataAtExecEntry& entry) {
    return entry.iRow == row && entry.iParam == parameter;
  });
  return found == given.end() ? nullptr : &*found;
}

Zrc CLI_callbDrdaInput(zn8UCinterface& uci) {
  // A row of an array is never such a row, and is told apart before the call.
  const bool singleRow = uci.owner->pCurrentStmt->pAPD->uiArraySize <= 1;
  if (const std::optional<Zrc> written = singleRow ? writeStoredRow(uci) : std::nullopt)
    return *written;
  BindIn call(uci);
  return runBindIn(call, [](BindIn& running) { return RowWriter(running).write(); });
}

Zrc CLI_callbDrdaParamWiseArrayInput(zn8UCinterface& uci) {
  BindIn call(uci);
  return runBindIn(call, [](BindIn& running) { return RowWriter(running).writeColumns(); });
}

}  // namespace zn8

extern "C" int32_t CLIO_CALLBACK_INPUT(zn8::zn8UCinterface* uci) {
  return static_cast<int32_t>(zn8::CLI_callbDrdaInput(*uci));
}

extern "C" int32_t CLIO_CALLBACK_ARRAYINPUTPARAMETERWISE(zn8::zn8UCinterface* uci) {
  return static_cast<int32_t>(zn8::CLI_callbDrdaParamWiseArrayInput(*uci));
}
