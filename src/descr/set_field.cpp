// Setting descriptor fields.
#include <algorithm>
#include <utility>

#include "convert/convert.h"
#include "descr/fields.h"
#include "descr/internal.h"
#include "descr/upcalls.h"
#include "diag/diag.h"

namespace zn8 {

// Sets one descriptor field by its id. CLI_descrSetField packs the request into a FieldChange,
// checks the value's range and hands it to the setter of the field's entry. Header fields go there
// directly; record fields pass through setRecordField, which first makes the record exist and
// afterwards raises the count and tells the statements. Setters read what earlier calls stored, so
// type, then precision, then scale, then data pointer is an order that works. A new array size
// reaches the statements through descrUpcalls.
DescrUpcalls descrUpcalls;

namespace {

constexpr uint32_t defaultNumericPrecision = 31;

// Posts with the record's number as the column, which fail() leaves unknown.
SQLRETURN refuse(const FieldChange& change, Msg message) {
  CLI_errPostMsg(message, change.diag, unknownRow, change.record);
  return SQL_ERROR;
}

// Goes by the SQL type that the record has now, so the type must be set before the fields that
// depend on it.
const SQLDD_TYPE_DESC& typeOf(const FieldChange& change) {
  return typeDesc(*change.desc.pDbc, change.imp().SQLDDType);
}

bool exceedsNumeric(const FieldChange& change) {
  // The unsigned comparison refuses negative values too, as -1 becomes the largest number.
  return change.app().CType == CType::Numeric && uint64_t(change.value) > numericStructDigits;
}

// A chain's requests all have one array size, and a load sends single rows in a chain.
SQLRETURN followArraySize(cliStmt& stmt, cliDiagArea& diag) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  const SQLULEN size = stmt.pAPD->uiArraySize;
  stmt.fArrayInput = size > 1 && serverHas(dbc, ServerFeature::MultiRowInput);
  // A chain that the statement holds ends whatever the new size is. Setting 1 again under the load
  // option therefore ends one chain and begins another, and setting 100 only ends it.
  if (dbc.pChainStmt == &stmt) {
    const SQLRETURN rc = descrUpcalls.endChain(stmt, diag);
    if (rc != SQL_SUCCESS) return rc;
  }
  if (dbc.options.stmtDefaults.iUseLoadApi == 0 || size != 1) return SQL_SUCCESS;
  return descrUpcalls.beginChain(stmt, diag);
}

bool isInUse(cliDescriptor& desc) {
  // An implicit descriptor has its statement from the start, so it counts as used even when that
  // statement has switched to another.
  bool used = desc.pStmt != nullptr;
  forEachUser(desc, [&](cliStmt&) { used = true; });
  return used;
}

void growRecords(cliDescriptor& desc, size_t number) {
  if (desc.isApplication()) {
    CLI_descrGrowAppRecords(desc, number);
  } else {
    CLI_descrGrowImpRecords(desc, number);
  }
}

// An unknown field counts as not writable, which spares the callers a test of their own.
bool isWritable(const DescField* field, const cliDescriptor& desc) {
  return field && field->writable.has(bitOf(desc.sDescrType));
}

SQLRETURN setRecordField(const DescField* field, const FieldChange& change) {
  cliDescriptor& desc = change.desc;
  // Record 0, the bookmark, exists for an ARD alone.
  if (change.record < (desc.sDescrType == DescKind::ARD ? 0 : 1))
    return refuse(change, Msg::InvalidDescriptorIndex);
  // The setters write into the record, so it must exist first. It stays even if the field is
  // refused below.
  growRecords(desc, size_t(change.record));

  // Happens before the check for writability, so a refused field unbinds the record as well. The
  // data pointer must therefore be set after such fields.
  if (desc.isApplication() && field && !field->traits.has(FieldTrait::KeepsBinding))
    change.app().pBuffer = nullptr;
  if (!isWritable(field, desc)) return refuse(change, Msg::InvalidDescriptorField);
  // SQL_SUCCESS_WITH_INFO also returns here, so a field that setWithoutEffect answers doesn't
  // raise the count.
  if (const SQLRETURN rc = field->set(change); rc != SQL_SUCCESS) return rc;

  // Setting the data pointer completes the record's description and clears the mark; other fields
  // set it, and the cardinality leaves it alone.
  if (!desc.isApplication() && field->id != SQL_DESC_CARDINALITY)
    change.imp().fChanged = field->id != SQL_DESC_DATA_PTR;
  desc.sCount = std::max(desc.sCount, change.record);
  noteChange(desc);
  return SQL_SUCCESS;
}

// A small or integer field holds what its type holds, given signed or unsigned; a value beyond
// both would be stored as another.
bool fitsItsType(const DescField& field, int64_t value) {
  switch (field.type) {
    // 65535 passes and is kept as -1 in 16 bits; 65536 would be kept as 0 and is refused.
    case ValueType::Small: return value >= INT16_MIN && value <= UINT16_MAX;
    case ValueType::Integer: return value >= INT32_MIN && value <= UINT32_MAX;
    default: return true;
  }
}

}  // namespace

SQLRETURN CLI_descrSetField(cliDescriptor& desc, int16_t record, int16_t fieldId, SQLPOINTER value,
                            int32_t bufferLength, cliDiagArea& diag, FieldSetter setter) {
  const FieldChange change{desc,         record, reinterpret_cast<int64_t>(value),
                           bufferLength, diag,   setter};
  // Comes before the checks, because even a refused field may have grown or unbound a record.
  desc.bindGeneration.bump();
  const DescField* field = findField(fieldId);
  // The count answers a record count that it can't hold as an inconsistent descriptor itself.
  if (field && field->set != field::setCount && !fitsItsType(*field, change.value)) {
    return fail(diag, change.refusedValue());
  }
  // An unknown field takes the record path, so a bad record number is reported ahead of the bad
  // field.
  if (!field || !field->isHeader()) return setRecordField(field, change);
  return isWritable(field, desc) ? field->set(change) : fail(diag, Msg::InvalidDescriptorField);
}

namespace field {

SQLRETURN setArraySize(const FieldChange& change) {
  if (change.value == 0) return fail(change.diag, change.refusedValue());
  change.desc.uiArraySize = SQLULEN(change.value);
  SQLRETURN rc = SQL_SUCCESS;
  // The size stays set even if a statement's chain fails; the gravest result of all is returned.
  // Statements that use the descriptor only as their ARD have nothing to follow.
  forEachUser(change.desc, [&](cliStmt& stmt) {
    if (stmt.pAPD == &change.desc) rc = worse(rc, followArraySize(stmt, change.diag));
  });
  return rc;
}

// A row's size, or SQL_BIND_BY_COLUMN; no nearest size would bind the same rows, and the
// statement's attributes of the same field come here.
SQLRETURN setBindType(const FieldChange& change) {
  if (change.value < 0 || change.value > INT32_MAX) return fail(change.diag, change.refusedValue());
  change.desc.iBindType = int32_t(change.value);
  return SQL_SUCCESS;
}

SQLRETURN setCount(const FieldChange& change) {
  // Looks at the low 16 bits first: 40000 reads as -25536 and is a bad index, while 70000 reads as
  // 4464 and fails the next test instead.
  if (int16_t(change.value) < 0) return fail(change.diag, Msg::InvalidDescriptorIndex);
  if (!std::in_range<int16_t>(change.value)) return fail(change.diag, Msg::InconsistentDescriptor);
  // A lower count drops no records; those beyond it keep their contents.
  growRecords(change.desc, size_t(change.value));
  change.desc.sCount = int16_t(change.value);
  noteChange(change.desc);
  return SQL_SUCCESS;
}

SQLRETURN setKind(const FieldChange& change) {
  cliDescriptor& desc = change.desc;
  if (change.value < int(DescKind::ARD) || change.value > int(DescKind::IPD))
    return fail(change.diag, Msg::InvalidDescriptorField);
  const auto kind = DescKind(change.value);
  // Application and implementation descriptors keep different records, so a change between them
  // frees the records and is refused while a statement has the descriptor. Within one family only
  // an explicit descriptor may change.
  if (isApplication(kind) != desc.isApplication()) {
    if (isInUse(desc)) return fail(change.diag, Msg::InvalidDescriptorField);
    CLI_descrFreeRecords(desc);
  } else if (kind != desc.sDescrType && !desc.isExplicit()) {
    return fail(change.diag, Msg::InvalidDescriptorField);
  }
  desc.sDescrType = kind;
  return SQL_SUCCESS;
}

SQLRETURN setConciseType(const FieldChange& change) {
  const auto value = int16_t(change.value);
  if (!change.desc.isApplication()) {
    const SqlddType type = sqlddTypeOf(*change.desc.pDbc, value);
    if (type == SQLDD_NONE) return refuse(change, Msg::InconsistentDescriptor);
    change.imp().SQLDDType = type;
    // SQL_BIT and SQL_BINARY can map to the same SQLDD type, so this flag keeps them apart.
    change.imp().truthValue = value == SQL_BIT;
    return SQL_SUCCESS;
  }
  const CType type = cTypeIndex(value);
  if (type == CType::None) return refuse(change, Msg::InconsistentDescriptor);
  change.app().CType = type;
  // Setting the type again discards an earlier precision and scale.
  if (type == CType::Numeric) {
    change.desc.hasPrecision = true;
    change.app().Precision = defaultNumericPrecision;
    change.app().Scale = 0;
    change.app().digitsSet = false;
  }
  return SQL_SUCCESS;
}

SQLRETURN setType(const FieldChange& change) {
  // SQL_DATETIME has the value of SQL_DATE; which type is meant, the interval code will tell.
  if (!change.desc.isApplication() && change.value == SQL_DATETIME) return SQL_SUCCESS;
  return setConciseType(change);
}

SQLRETURN setIntervalCode(const FieldChange& change) {
  if (change.value < SQL_CODE_DATE || change.value > SQL_CODE_TIMESTAMP)
    return refuse(change, change.refusedValue());
  FieldChange concise = change;
  // The two sets of codes run in parallel: SQL_CODE_TIMESTAMP is 3, so 91 + (3 - 1) gives 93,
  // SQL_TYPE_TIMESTAMP.
  concise.value = SQL_TYPE_DATE + (change.value - SQL_CODE_DATE);
  return setConciseType(concise);
}

SQLRETURN setLength(const FieldChange& change) {
  (change.desc.isApplication() ? change.app().iBufferLength : change.imp().Length) = change.value;
  return SQL_SUCCESS;
}

// Turns bytes into the unit of the type's Length. A fixed-length type ignores the value given.
SQLRETURN setOctetLength(const FieldChange& change) {
  if (change.desc.isApplication()) return setLength(change);
  const SQLDD_TYPE_DESC& type = typeOf(change);
  SQLLEN& length = change.imp().Length;
  if (type.fixedLength != 0) {
    length = type.fixedLength;
  } else if (baseType(change.imp().SQLDDType) == SQLDD_DECFLOAT) {
    length = decfloatDigits(change.value);
  } else if (!type.flags.any({TypeFlag::HasLength, TypeFlag::Xml})) {
    // 16 bytes give 31 digits.
    length = 2 * SQLLEN{int32_t(change.value)} - 1;  // packed digits, less the sign
  } else {
    // Graphic characters take two bytes, so 20 bytes are a length of 10.
    length = type.flags.has(TypeFlag::Graphic) ? change.value / 2 : change.value;
  }
  return SQL_SUCCESS;
}

SQLRETURN setPrecision(const FieldChange& change) {
  if (!change.desc.isApplication()) {
    // An implementation record keeps its precision in Length, where setScale looks for the upper
    // limit.
    change.imp().Length = uint32_t(change.value);
    return SQL_SUCCESS;
  }
  if (exceedsNumeric(change)) return refuse(change, Msg::InvalidPrecision);
  change.desc.hasPrecision = true;
  change.app().Precision = uint32_t(change.value);
  change.app().digitsSet = true;
  return SQL_SUCCESS;
}

SQLRETURN setScale(const FieldChange& change) {
  if (change.desc.isApplication()) {
    if (exceedsNumeric(change)) return refuse(change, Msg::InvalidScale);
    change.desc.hasPrecision = true;
    change.app().Scale = int16_t(change.value);
    change.app().digitsSet = true;
    return SQL_SUCCESS;
  }
  const Flags<TypeFlag> flags = typeOf(change).flags;
  if (!flags.has(TypeFlag::Number)) return SQL_SUCCESS;
  // The precision must be there first: with Length still 0, a scale of 2 is refused.
  if (flags.has(TypeFlag::PrecisionAndScale) &&
      (change.value < 0 || change.value > change.imp().Length))
    return refuse(change, Msg::InvalidScale);
  change.imp().Scale = int16_t(change.value);
  return SQL_SUCCESS;
}

SQLRETURN setDataPtr(const FieldChange& change) {
  // An implementation record stores no pointer; the call only checks that the record has a type.
  if (!change.desc.isApplication()) {
    const bool typed = change.imp().SQLDDType != SQLDD_NONE;
    return typed ? SQL_SUCCESS : refuse(change, Msg::InconsistentDescriptor);
  }
  cliAppDescRecord& record = change.app();
  if (!record.isTyped()) return refuse(change, Msg::InconsistentDescriptor);
  // The length is also the distance between the rows of a column-wise array.
  if (const SQLLEN fixed = cTypeDesc(record.CType).fixedLength) record.iBufferLength = fixed;
  record.pBuffer = change.pointer<void>();
  return SQL_SUCCESS;
}

SQLRETURN setIndicatorPtr(const FieldChange& change) {
  // Before the store, so that a null indicator given here isn't replaced by the length pointer.
  separateIndicators(change.desc);
  change.app().IndicatorPtr = change.pointer<SQLLEN>();
  return SQL_SUCCESS;
}

SQLRETURN setOctetLengthPtr(const FieldChange& change) {
  // Before the store, so that a record without an indicator of its own keeps the old length
  // pointer as its indicator, and only the length moves.
  separateIndicators(change.desc);
  change.app().OctetLengthPtr = change.pointer<SQLLEN>();
  return SQL_SUCCESS;
}

SQLRETURN setName(const FieldChange& change) {
  if (change.value == 0) return refuse(change, Msg::InvalidArgument);
  if (change.bufferLength < 0 && change.bufferLength != SQL_NTS)
    return refuse(change, Msg::InvalidLength);
  // The name is checked but not kept.
  return setWithoutEffect(change);
}

SQLRETURN setUnnamed(const FieldChange& change) {
  return change.value == SQL_NAMED ? refuse(change, change.refusedValue()) : SQL_SUCCESS;
}

SQLRETURN setParameterType(const FieldChange& change) {
  if (change.value != SQL_PARAM_INPUT && change.value != SQL_PARAM_INPUT_OUTPUT &&
      change.value != SQL_PARAM_OUTPUT)
    return refuse(change, Msg::InvalidParameterType);
  // Set for plain input too, unlike in CLI_descrSetImpRec.
  change.desc.hasParamTypes = true;
  change.imp().ParamType = int16_t(change.value);
  return SQL_SUCCESS;
}

SQLRETURN setCardinality(const FieldChange& change) {
  if (change.value < 0) return refuse(change, change.refusedValue());
  (change.desc.isApplication() ? change.app().Cardinality : change.imp().Cardinality) =
      change.value;
  return SQL_SUCCESS;
}

SQLRETURN setWithoutEffect(const FieldChange& change) {
  CLI_errPostMsg(Msg::OptionValueChanged, change.diag, unknownRow, change.record);
  return SQL_SUCCESS_WITH_INFO;
}

}  // namespace field
}  // namespace zn8
