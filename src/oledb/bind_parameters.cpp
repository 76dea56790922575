// The consumer's bindings of one row become the parameters of a statement: each binding one
// application and one implementation record, with the value where the conversion layer can read
// it. OLE DB forms that it can't read as they stand (BSTR lengths, byte arrays, VARIANTs,
// VARNUMERIC, storage objects, output space) are measured, unwrapped or copied first.
#include <algorithm>
#include <cstring>

#include "blocks/oledb.h"
#include "convert/byte_order.h"
#include "convert/convert.h"
#include "descr/descr.h"
#include "diag/diag.h"
#include "exec/bind.h"
#include "exec/exec.h"
#include "oledb/bindings.h"
#include "oledb/oledb.h"

namespace zn8 {
namespace {

constexpr DBTYPE modifiers = DBTYPE_RESERVED | DBTYPE_ARRAY | DBTYPE_VECTOR;
constexpr DBTYPE byteArray = DBTYPE_ARRAY | DBTYPE_UI1;  // a SAFEARRAY of bytes
constexpr DBTYPE bytesByReference = DBTYPE_BYREF | DBTYPE_BYTES;
constexpr DBTYPE textByReference = DBTYPE_BYREF | DBTYPE_STR;
constexpr DBTYPE wideTextByReference = DBTYPE_BYREF | DBTYPE_WSTR;
constexpr SQLLEN unknownSize = -1;
constexpr int32_t nullValue = SQL_NULL_DATA;
constexpr int32_t valueAtExecution = SQL_DATA_AT_EXEC;

uint8_t lowByte(DBTYPE type) { return uint8_t(type & 0xFF); }

// The C type that a DBTYPE is bound as, by its low byte; a GUID is bound as its bytes.
CType cTypeOf(DBTYPE type) {
  if ((type & modifiers) == 0 && lowByte(type) == DBTYPE_GUID) return CType::Binary;
  return CLI_oledbMapType(type).cType;
}

enum class Direction : uint8_t { Input, InputOutput, Output };

Direction directionOf(DBPARAMIO io) {
  if ((io & DBPARAMIO_OUTPUT) == 0) return Direction::Input;  // also DBPARAMIO_NOTPARAM
  return (io & DBPARAMIO_INPUT) != 0 ? Direction::InputOutput : Direction::Output;
}

SQLSMALLINT parameterTypeOf(Direction direction) {
  switch (direction) {
    case Direction::Input: return SQL_PARAM_INPUT;
    case Direction::InputOutput: return SQL_PARAM_INPUT_OUTPUT;
    case Direction::Output: return SQL_PARAM_OUTPUT;
  }
  return SQL_PARAM_INPUT;
}

// The BSTR's byte length lies in the 32 bits before its text.
uint32_t bstrByteLength(const void* text) {
  return loadNumber<uint32_t>(static_cast<const uint8_t*>(text) - sizeof(uint32_t));
}

size_t wideTextBytes(const uint8_t* text) {
  size_t units = 0;
  while (loadNumber<uint16_t>(text + 2 * units) != 0) ++units;
  return 2 * units;
}

// The size of a storage object's buffer: twice and two more for the wide forms of CLOB and
// DBCLOB locators.
bool isCharacterLocator(SqlddType type) {
  const SqlddType base = baseType(type);
  return base == SQLDD_LOBCLOC || base == SQLDD_LOBCDBCSLOC;
}

// What went wrong with one binding: its status, and the record for the call.
struct Refusal {
  DBSTATUS status;
  std::optional<Msg> message;  // none where a service has posted its own
  SQLRETURN rc = SQL_ERROR;
};

// One binding on its way to its records.
class Binding {
 public:
  Binding(cliStmt& stmt, const ConsumerRow& row, size_t index, SQLUSMALLINT number,
          StorageBuffers storage)
      : stmt_(stmt),
        dbc_(*stmt.pDbcInfo),
        binding_(*row.bindings[index]),
        param_(row.params[index]),
        data_(row.data),
        number_(number),
        storage_(storage),
        type_(binding_.wType),
        length_(SQLLEN(int32_t(uint32_t(binding_.cbMaxLen)))),
        direction_(directionOf(binding_.eParamIO)),
        precision_(binding_.bPrecision),
        scale_(binding_.bScale) {}

  bool hasPart(DBPART part) const { return (binding_.dwPart & part) != 0; }

  DBSTATUS status() const {
    return hasPart(DBPART_STATUS) ? loadNumber<uint32_t>(data_ + binding_.obStatus)
                                  : DBSTATUS(DBSTATUS_S_OK);
  }
  void setStatus(DBSTATUS status) {
    if (hasPart(DBPART_STATUS)) storeNumber(data_ + binding_.obStatus, uint32_t(status));
  }

  std::optional<Refusal> prepare() {
    isNull_ = status() == DBSTATUS_S_ISNULL;
    param_.cbValue = isNull_ ? nullValue : 0;
    if (isNull_ &&
        isAnyOf<uint8_t>(lowByte(type_), {DBTYPE_VARIANT, DBTYPE_IUNKNOWN, DBTYPE_VARNUMERIC}))
      cType_ = defaultCType();
    if (auto refused = locateValue()) return refused;
    if (takesInput() && !isNull_) {
      if (auto refused = measureInput()) return refused;
    }
    if (direction_ == Direction::Output || (direction_ == Direction::InputOutput && isNull_)) {
      if (auto refused = makeOutputSpace()) return refused;
    } else if (direction_ == Direction::InputOutput && value_) {
      if (auto refused = copyInputOutput()) return refused;
    }
    return chooseCType();
  }

  std::optional<Refusal> bind(SQLLEN& length) {
    length = param_.cbValue;
    const bool decimal = baseType(sqlddType()) == SQLDD_DECIMAL;
    SQLULEN size = decimal ? SQLULEN(param_.info.bPrecision) : SQLULEN(param_.info.ulParamSize);
    if (!decimal && param_.info.ulParamSize == DBLENGTH(unknownSize)) size = SQLULEN(length);
    SQLLEN* const octets = octetLength(length);
    const InternalParameter parameter{parameterTypeOf(direction_),
                                      0,
                                      typeDesc(dbc_, sqlddType()).sqlType,
                                      SQLULEN(uint32_t(size)),
                                      SQLSMALLINT(decimal ? param_.info.bScale : 0),
                                      value_,
                                      length_,
                                      &length};
    if (const SQLRETURN rc = CLI_execBindDriverParameter(stmt_, number_, parameter, cType_, diag());
        failed(rc)) {
      return Refusal{DBSTATUS_E_CANTCONVERTVALUE, std::nullopt, rc};
    }
    // The indicator is always the row's; the octet length may be the consumer's, or none for a
    // terminated text.
    cliAppDescRecord record = stmt_.pAPD->app[number_];
    record.OctetLengthPtr = octets;
    record.IndicatorPtr = &length;
    if (cType_ == CType::Numeric || cType_ == CType::PackedDecimal) {
      // The value was converted at this precision and scale, by which the input converter
      // scales it.
      if (precision_ != 0) record.Precision = precision_;
      record.Scale = int16_t(scale_);
    }
    CLI_descrSetAppRec(*stmt_.pAPD, int16_t(number_), record);
    return std::nullopt;
  }

  void setDiag(cliDiagArea& diag) { diag_ = &diag; }

 private:
  cliDiagArea& diag() { return *diag_; }
  bool takesInput() const { return direction_ != Direction::Output; }
  SqlddType sqlddType() const { return SqlddType(uint16_t(param_.sSqlddType)); }

  // The parameter's default C type, wide where the connection asks character data to be wide.
  CType defaultCType() const {
    CType type = typeDesc(dbc_, sqlddType()).defaultCType;
    const bool wide = dbc_.options.fReturnCharAsWcharOledb
                          ? isAnyOf(type, {CType::Char, CType::WChar, CType::DbChar})
                          : type == CType::DbChar;
    return wide ? CType::WChar : type;
  }

  template <class T>
  static bool isAnyOf(T value, std::initializer_list<T> choices) {
    return std::ranges::find(choices, value) != choices.end();
  }

  uint8_t* pointerAt(size_t offset) const {
    return static_cast<uint8_t*>(loadNumber<void*>(data_ + offset));
  }

  // Where the value lies; a VARIANT gives its type and the address of what it holds.
  std::optional<Refusal> locateValue() {
    if (!hasPart(DBPART_VALUE)) {
      if (isNull_ || direction_ == Direction::Output) return std::nullopt;
      return Refusal{DBSTATUS_E_BADACCESSOR, Msg::InvalidArgument};
    }
    if (isNull_ && direction_ == Direction::Input) return std::nullopt;
    const bool byAddress = (type_ & DBTYPE_BYREF) != 0 ||
                           isAnyOf<uint8_t>(lowByte(type_), {DBTYPE_IUNKNOWN, DBTYPE_BSTR});
    value_ = byAddress ? pointerAt(binding_.obValue) : data_ + binding_.obValue;
    if (lowByte(type_) == DBTYPE_VARIANT && (type_ & modifiers) == 0 && value_) unwrapVariant();
    return std::nullopt;
  }

  void unwrapVariant() {
    variant_ = reinterpret_cast<VARIANT*>(value_);
    type_ = variant_->vt;
    uint8_t* held = value_ + offsetof(VARIANT, value);
    if ((type_ & VT_BYREF) != 0 || type_ == VT_BSTR || type_ == byteArray) {
      value_ = static_cast<uint8_t*>(loadNumber<void*>(held));
      if (type_ == byteArray) array_ = reinterpret_cast<SAFEARRAY*>(value_);
    } else if (type_ == VT_DECIMAL || type_ == DBTYPE_NUMERIC) {
      // A DECIMAL covers the whole variant.
    } else if (type_ == VT_EMPTY) {
      if (!isAnyOf<DBTYPE>(param_.info.wType, {DBTYPE_DECIMAL, DBTYPE_NUMERIC})) value_ = held;
    } else {
      value_ = held;
    }
  }

  std::optional<Refusal> measureInput() {
    if (!value_) return Refusal{DBSTATUS_E_UNAVAILABLE, Msg::InvalidArgument};
    const uint8_t low = lowByte(type_);
    if (type_ == byteArray) return measureArray();
    if (low == DBTYPE_BSTR && (type_ & DBTYPE_BYREF) == 0) {
      setLength(SQLLEN(bstrByteLength(value_)));
    } else if (type_ == textByReference || type_ == wideTextByReference) {
      const bool wide = type_ == wideTextByReference;
      setLength(hasPart(DBPART_LENGTH) ? consumerLength()
                : wide                 ? SQLLEN(wideTextBytes(value_))
                                       : SQLLEN(std::strlen(reinterpret_cast<char*>(value_))));
    } else if (type_ == bytesByReference) {
      // Without its length, a value by reference has no end.
      if (!hasPart(DBPART_LENGTH)) return Refusal{DBSTATUS_E_UNAVAILABLE, Msg::InvalidArgument};
      setLength(consumerLength());
    } else if (low == DBTYPE_IUNKNOWN) {
      param_.cbValue = valueAtExecution;
      cType_ = defaultCType();
    } else if (low == DBTYPE_VARNUMERIC) {
      return convertVarNumeric();
    }
    return std::nullopt;
  }

  SQLLEN consumerLength() const {
    return SQLLEN(uint32_t(loadNumber<uint64_t>(data_ + binding_.obLength)));
  }
  void setLength(SQLLEN length) {
    length_ = length;
    param_.cbValue = int32_t(length);
  }

  SAFEARRAY* consumerArray() const {
    if (array_) return array_;
    return value_ ? reinterpret_cast<SAFEARRAY*>(loadNumber<void*>(value_)) : nullptr;
  }

  std::optional<Refusal> measureArray() {
    SAFEARRAY* array = consumerArray();
    arrayHolder_ =
        array_ ? reinterpret_cast<uint8_t*>(variant_) + offsetof(VARIANT, value) : value_;
    array_ = array;
    value_ = nullptr;
    length_ = 0;
    if (!array || array->cDims < 1) return Refusal{DBSTATUS_E_UNAVAILABLE, Msg::InvalidArgument};
    value_ = static_cast<uint8_t*>(array->pvData);
    setLength(SQLLEN(array->rgsabound[0].cElements));
    return std::nullopt;
  }

  // The value at the precision and scale of the parameter, or at its own.
  std::optional<Refusal> convertVarNumeric() {
    cType_ = CType::Numeric;
    const auto* source = reinterpret_cast<const DB_VARNUMERIC*>(value_);
    int32_t precision = param_.info.bPrecision;
    int32_t scale = param_.info.bScale;
    if (precision == 0) {
      precision = source->precision;
      scale = source->scale;
      if (scale < 0) {
        precision -= scale;
        scale = 0;
      }
    }
    const bool decimal = typeDesc(dbc_, sqlddType()).flags.has(TypeFlag::PrecisionAndScale);
    param_.info.bPrecision = decimal ? uint8_t(precision) : 0;
    param_.info.bScale = decimal ? uint8_t(scale) : 0;
    const size_t length =
        hasPart(DBPART_LENGTH) ? size_t(loadNumber<uint64_t>(data_ + binding_.obLength)) : 0;
    IDataConvert* convert = CLI_oledbDataConvert();
    if (!convert) return Refusal{DBSTATUS_E_CANTCONVERTVALUE, Msg::InvalidConversion};
    uint8_t* buffer = driverBuffer(sizeof(DB_NUMERIC));
    DBLENGTH converted = 0;
    DBSTATUS status = DBSTATUS_S_OK;
    const HRESULT hr = convert->lpVtbl->DataConvert(
        convert, DBTYPE_VARNUMERIC, DBTYPE_NUMERIC, length, &converted, value_, buffer,
        sizeof(DB_NUMERIC), DBSTATUS_S_OK, &status, uint8_t(precision), uint8_t(scale), 0);
    if (FAILED(hr)) {
      return Refusal{status, hr == DB_E_UNSUPPORTEDCONVERSION ? Msg::InvalidConversion
                                                              : Msg::NumericOutOfRange};
    }
    value_ = buffer;
    length_ = SQLLEN(converted);
    precision_ = uint32_t(precision);
    scale_ = scale;
    return std::nullopt;
  }

  uint8_t* driverBuffer(size_t size) {
    return static_cast<uint8_t*>(CLI_oledbAllocParamBuffer(param_, size));
  }

  // The size of a value of variable length: the parameter's, else what the server describes.
  // The length part of a binding whose value comes back is where its length goes, not a size.
  std::optional<SQLULEN> variableSize() {
    const DBLENGTH size = param_.info.ulParamSize;
    if (size != 0 && size != DBLENGTH(unknownSize)) return SQLULEN(size);
    SQLULEN described = 0;
    if (failed(CLI_execDescribeParam(stmt_, number_, nullptr, &described, nullptr, nullptr)))
      return std::nullopt;
    return std::max<SQLULEN>(described, textSize(described));
  }

  // Characters of the text of a value of that column size: a number's also has its sign and
  // point.
  SQLULEN textSize(SQLULEN columnSize) const {
    const SQLDD_TYPE_DESC& desc = typeDesc(dbc_, sqlddType());
    if (desc.flags.any(sizedByLength)) return columnSize;
    if (desc.flags.has(TypeFlag::PrecisionAndScale)) return columnSize + 2;
    return desc.displaySize;
  }

  bool isVariableText() const {
    return type_ == byteArray || type_ == bytesByReference || type_ == textByReference ||
           type_ == wideTextByReference || type_ == DBTYPE_BSTR;
  }

  std::optional<Refusal> makeOutputSpace() {
    if (type_ == DBTYPE_EMPTY) type_ = param_.info.wType;
    if (variant_) {
      type_ = variantTypeOf(type_);
      variant_->vt = type_;
      cType_ = cTypeOf(type_);
    }
    const uint8_t low = lowByte(type_);
    if (isVariableText()) {
      const std::optional<SQLULEN> size = variableSize();
      if (!size) return Refusal{DBSTATUS_E_CANTCREATE, std::nullopt};
      const bool wide = type_ == DBTYPE_BSTR || low == DBTYPE_WSTR;
      const size_t capacity = wide ? *size * 2 + 2 : low == DBTYPE_STR ? *size + 1 : *size;
      value_ = driverBuffer(capacity);
      length_ = SQLLEN(capacity);
    } else if (low == DBTYPE_DECIMAL || low == DBTYPE_NUMERIC) {
      if (variant_) {
        value_ = reinterpret_cast<uint8_t*>(variant_);
      } else if (value_) {
        storeNumber(value_, uint16_t(VT_DECIMAL));
      }
    } else if (low == DBTYPE_IUNKNOWN) {
      return makeStorageBuffer(false);
    } else if (low == DBTYPE_VARNUMERIC) {
      cType_ = CType::Numeric;
      value_ = driverBuffer(sizeof(DB_NUMERIC));
      length_ = sizeof(DB_NUMERIC);
      precision_ = param_.info.bPrecision;
      scale_ = param_.info.bScale;
    }
    return std::nullopt;
  }

  static DBTYPE variantTypeOf(DBTYPE type) {
    switch (type) {
      case DBTYPE_BYTES: return byteArray;
      case DBTYPE_STR:
      case DBTYPE_WSTR: return VT_BSTR;
      case DBTYPE_NUMERIC:
      case DBTYPE_I8: return VT_DECIMAL;
      case DBTYPE_DBDATE:
      case DBTYPE_DBTIME:
      case DBTYPE_DBTIMESTAMP: return VT_DATE;
      default: return type;
    }
  }

  // A buffer of the provider's for a storage object; an input/output one is filled from the
  // consumer's stream.
  std::optional<Refusal> makeStorageBuffer(bool withInput) {
    if (!storage_.alloc) return Refusal{DBSTATUS_E_CANTCREATE, Msg::InvalidArgument};
    const std::optional<SQLULEN> described = variableSize();
    if (!described) return Refusal{DBSTATUS_E_CANTCREATE, std::nullopt};
    SQLULEN size = *described;
    if (isCharacterLocator(sqlddType())) size = size * 2 + 2;
    if (size > UINT32_MAX) return Refusal{DBSTATUS_E_CANTCREATE, Msg::InvalidArgument};
    auto* buffer = static_cast<uint8_t*>(storage_.alloc(storage_.context, uint32_t(size)));
    if (!buffer) return Refusal{DBSTATUS_E_CANTCREATE, Msg::OutOfMemory};
    param_.pObjectBuffer = buffer;
    param_.cbValue = 0;
    length_ = SQLLEN(size);
    if (cType_ == CType::None) cType_ = defaultCType();
    if (withInput) {
      auto* stream = reinterpret_cast<ISequentialStream*>(value_);
      if (auto refused = readWhole(*stream, {buffer, size_t(size)})) return refused;
    }
    value_ = buffer;
    return std::nullopt;
  }

  // The stream to its end, which must come within the buffer.
  std::optional<Refusal> readWhole(ISequentialStream& stream, std::span<uint8_t> buffer) {
    size_t filled = 0;
    for (;;) {
      uint8_t spare = 0;
      const std::span<uint8_t> room =
          filled < buffer.size() ? buffer.subspan(filled) : std::span<uint8_t>(&spare, 1);
      uint32_t read = 0;
      const StreamRead result = CLI_oledbReadStream(stream, room, read);
      if (result == StreamRead::Failed)
        return Refusal{DBSTATUS_E_CANTCREATE, Msg::UnexpectedFailure};
      if (read != 0 && filled >= buffer.size())
        return Refusal{DBSTATUS_E_CANTCONVERTVALUE, Msg::StringRightTruncation};
      filled += read;
      if (result == StreamRead::End) break;
    }
    param_.cbValue = int32_t(filled);
    return std::nullopt;
  }

  std::optional<Refusal> copyInputOutput() {
    const uint8_t low = lowByte(type_);
    if (low == DBTYPE_IUNKNOWN) return makeStorageBuffer(true);
    if (!isVariableText()) return std::nullopt;
    const std::optional<SQLULEN> size = variableSize();
    if (!size) return Refusal{DBSTATUS_E_CANTCREATE, std::nullopt};
    const auto given = uint32_t(param_.cbValue);
    const bool hasValue = param_.cbValue != nullValue;
    size_t capacity = 0;
    if (type_ == byteArray) {
      capacity = std::max<size_t>(given, *size);
    } else {
      const size_t needed = low == DBTYPE_BYTES || low == DBTYPE_STR ? *size + 1 : *size * 2 + 2;
      capacity = std::max<size_t>(given, needed);
    }
    uint8_t* buffer = driverBuffer(capacity);
    if (hasValue && value_) std::memcpy(buffer, value_, given);
    // The value that comes back takes the byte array's place, in an array of its own.
    if (type_ == byteArray && hasValue && array_) {
      SafeArrayDestroy(std::exchange(array_, nullptr));
      storeNumber<void*>(arrayHolder_, nullptr);
    }
    value_ = buffer;
    length_ = SQLLEN(capacity);
    return std::nullopt;
  }

  std::optional<Refusal> chooseCType() {
    if (type_ == byteArray) {
      cType_ = CType::Binary;
    } else if (cType_ == CType::None) {
      cType_ = cTypeOf(type_);
    }
    if (cType_ == CType::None) return Refusal{DBSTATUS_E_CANTCONVERTVALUE, Msg::InvalidCType};
    return std::nullopt;
  }

  // The octet length: the parameter row's where the driver measured or owns the value, the
  // consumer's own for an input value that has a length part, read as the statement runs.
  SQLLEN* octetLength(SQLLEN& length) {
    const uint8_t low = lowByte(type_);
    const bool measured = low == DBTYPE_IUNKNOWN || low == DBTYPE_BSTR || type_ == byteArray ||
                          isVariableText() || direction_ == Direction::Output;
    if (measured) return &length;
    if (!hasPart(DBPART_LENGTH)) return nullptr;
    if (direction_ == Direction::Input) return reinterpret_cast<SQLLEN*>(data_ + binding_.obLength);
    if (param_.cbValue != nullValue) {
      param_.cbValue = int32_t(consumerLength());
      length = param_.cbValue;
    }
    return &length;
  }

  cliStmt& stmt_;
  const cliDbc& dbc_;
  const DBBINDING& binding_;
  cliOledbParamInfo& param_;
  uint8_t* const data_;
  const SQLUSMALLINT number_;
  const StorageBuffers storage_;
  cliDiagArea* diag_ = nullptr;

  DBTYPE type_;
  SQLLEN length_;
  Direction direction_;
  uint32_t precision_;  // of a NUMERIC value as it is bound
  int32_t scale_;
  bool isNull_ = false;
  CType cType_ = CType::None;
  uint8_t* value_ = nullptr;
  VARIANT* variant_ = nullptr;
  SAFEARRAY* array_ = nullptr;
  uint8_t* arrayHolder_ = nullptr;  // where the consumer keeps the array's address
};

SQLRETURN refuse(Binding& binding, const Refusal& refusal, cliDiagArea& diag, size_t index) {
  binding.setStatus(refusal.status);
  if (refusal.message) CLI_errPostMsg(*refusal.message, diag, unknownRow, int32_t(index));
  return refusal.rc;
}

}  // namespace

SQLRETURN CLI_oledbBindParameters(cliStmt& stmt, cliDiagArea& diag, const ConsumerRow& row,
                                  int32_t lastParam, StorageBuffers storage,
                                  SkippedBindings skipped) {
  // The next execution maps the parameter records anew.
  stmt.invalidateInputDD();
  if (row.bindings.empty()) return SQL_SUCCESS;
  Vector<SQLLEN>& lengths = stmt.oledbParamLengths;
  lengths.assign(row.bindings.size(), 0);
  int32_t number = lastParam;
  for (size_t i = row.bindings.size(); i-- > 0;) {
    Binding binding(stmt, row, i, SQLUSMALLINT(std::max(number, 0)), storage);
    binding.setDiag(diag);
    const DBSTATUS status = binding.status();
    if (status == DBSTATUS_S_DEFAULT || status == DBSTATUS_S_IGNORE) {
      if (skipped == SkippedBindings::LeftOut) continue;
      return refuse(binding, {DBSTATUS_E_BADSTATUS, Msg::InvalidArgument}, diag, i);
    }
    if (number < 1)
      return refuse(binding, {DBSTATUS_E_BADACCESSOR, Msg::InvalidColumnNumber}, diag, i);
    if (const std::optional<Refusal> refused = binding.prepare())
      return refuse(binding, *refused, diag, i);
    if (const std::optional<Refusal> refused = binding.bind(lengths[i]))
      return refuse(binding, *refused, diag, i);
    --number;
  }
  return SQL_SUCCESS;
}

SQLRETURN CLI_oledbBindParameters(cliStmt& stmt, cliDbc&, cliDiagArea& diag, uint64_t bindings,
                                  uint64_t lastParameter, DBBINDING** rgpBindings,
                                  cliOledbParamInfo* rgParamInfo, void* pRowData,
                                  void* pCallbackContext, zn8OleDbCreateObject,
                                  zn8OleDbAllocBuffer pfnAllocBuffer) {
  if (bindings == 0)
    return CLI_oledbBindParameters(stmt, diag, {}, 0, {}, SkippedBindings::Refused);
  if (!rgpBindings || !rgParamInfo || !pRowData || bindings > uint64_t(INT16_MAX) ||
      lastParameter > uint64_t(INT16_MAX) ||
      std::any_of(rgpBindings, rgpBindings + bindings, [](const DBBINDING* b) { return !b; })) {
    return fail(diag, Msg::InvalidArgument);
  }
  const ConsumerRow row{{rgpBindings, size_t(bindings)},
                        {rgParamInfo, size_t(bindings)},
                        static_cast<uint8_t*>(pRowData)};
  return CLI_oledbBindParameters(stmt, diag, row, int32_t(lastParameter),
                                 {pCallbackContext, pfnAllocBuffer}, SkippedBindings::Refused);
}

void CLI_oledbTakeParamLengths(const cliStmt& stmt, std::span<cliOledbParamInfo> params) {
  const Vector<SQLLEN>& lengths = stmt.oledbParamLengths;
  for (size_t i = 0; i < params.size() && i < lengths.size(); ++i)
    params[i].cbValue = int32_t(std::clamp<SQLLEN>(lengths[i], INT32_MIN, INT32_MAX));
}

void CLI_oledbFreeParamBuffers(std::span<cliOledbParamInfo> params) noexcept {
  for (cliOledbParamInfo& param : params) CLI_oledbReleaseParamBuffer(param);
}

}  // namespace zn8
