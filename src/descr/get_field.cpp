// Reading descriptor fields.
#include <cstring>

#include "blocks/text.h"
#include "convert/convert.h"
#include "descr/fields.h"
#include "descr/internal.h"
#include "diag/diag.h"
#include "platform/log/log.h"

namespace zn8 {
namespace {

// A nested IRD passes this test as well, because nestedDescriptor copies both the kind and the
// statement from its parent.
bool isResultOfStatement(const cliDescriptor& desc) {
  return desc.sDescrType == DescKind::IRD && desc.pStmt;
}

DescribeLevel levelFor(const DescField* field, const cliDbc& dbc) {
  // A null field still gets a level, since CLI_descrGetField describes the result before readField
  // turns the unknown identifier into an error.
  if (!field) return DescribeLevel::Standard;
  // There the name depends on whether the column is an identity.
  if (field->id == SQL_DESC_TYPE_NAME && dbc.serverIs(ServerType::Velmoran))
    return DescribeLevel::Extended;
  return field->level;
}

bool hasBookmarkColumn(const cliStmt* stmt) {
  if (!stmt || stmt->stmtOptions.iUseBookmarks == SQL_UB_OFF) return false;
  const cliStmtOptions& options = stmt->stmtOptions;
  // An open cursor is judged by the attributes it really has, and needs both of them. Without one,
  // the cursor kind held in the options decides, and one match among the three kinds is enough.
  if (stmt->isCursorOpen())
    return options.flOpenCursorAttrs.all({CursorAttr::Scrollable, CursorAttr::Static});
  return Flags{CursorKind::Static, CursorKind::KeysetValues, CursorKind::KeysetLock}.has(
      options.ulCursorKindApplied);
}

// The description whose ROW values the records of `desc` may stand for.
const dataDescriptor* descriptionOf(const cliDescriptor& desc) {
  if (desc.sDescrType == DescKind::IPD) return parameterDescription(desc);
  // An application descriptor takes part only while it belongs to a statement whose pDescribeDD is
  // set. Both pointers are tested here so that the fall-through below is reached with a result to
  // look at.
  if (desc.isApplication() && !(desc.pStmt && desc.pStmt->pDescribeDD)) return nullptr;
  return resultDescription(desc);
}

bool isRowValue(const cliDescriptor& desc, size_t record) {
  const dataDescriptor* description = descriptionOf(desc);
  // Records count from 1 and description entries from 0, so record 3 reads entry 2. The test for
  // record >= 1 must come before the subtraction, as record 0 would wrap around to a huge index.
  return description && record >= 1 && record <= description->size() &&
         baseType((*description)[record - 1].type) == SQLDD_ROW;
}

// Tells whether a record has a type yet. The source differs by kind: an application record answers
// for itself, an IRD needs no more than a description, and an IPD prefers the server's description
// to its own records.
SQLRETURN checkTyped(const cliDescriptor& desc, size_t record, cliDiagArea& diag) {
  bool typed = true;
  if (desc.isApplication()) {
    typed = record < desc.app.size() && desc.app[record].isTyped();
  } else if (desc.sDescrType == DescKind::IRD) {
    if (!resultDescription(desc)) return fail(diag, Msg::UnexpectedFailure);
  } else if (const dataDescriptor* description = parameterDescription(desc)) {
    // Record 0 must not get this far, because the next line subtracts 1. checkRecord has already
    // turned it away for an IPD.
    if (record > description->size()) return SQL_NO_DATA;
    typed = (*description)[record - 1].type != SQLDD_NONE;
  } else {
    typed = record < desc.imp.size() && desc.imp[record].SQLDDType != SQLDD_NONE;
  }
  return typed ? SQL_SUCCESS : fail(diag, Msg::InconsistentDescriptor);
}

SQLRETURN checkRecord(const cliDescriptor& desc, int16_t number, const DescField& field,
                      cliDiagArea& diag) {
  // This has to precede the cast: -1 as a size_t would exceed the record count and come out as
  // SQL_NO_DATA instead of an error.
  if (number < 0) return fail(diag, Msg::InvalidDescriptorIndex);
  const auto record = size_t(number);
  // An ARD has a record for a ROW column, bound or not, so that its fields can be bound.
  const bool isRowColumn = desc.sDescrType == DescKind::ARD && isRowValue(desc, record);
  // A record past the end is the normal way for a caller's loop to finish, so it gives SQL_NO_DATA
  // and posts nothing.
  if (record > recordCount(desc) && !isRowColumn) return SQL_NO_DATA;
  // Record 0 is the bookmark record. Application descriptors accept it, an IRD does so while its
  // statement has a bookmark column, and an IPD refuses it.
  if (record == 0 && !desc.isApplication() &&
      !(desc.sDescrType == DescKind::IRD && hasBookmarkColumn(desc.pStmt)))
    return fail(diag, Msg::InvalidDescriptorIndex);
  return field.traits.has(FieldTrait::AnyRecord) ? SQL_SUCCESS : checkTyped(desc, record, diag);
}

// Copies with memcpy because the caller's buffer need not be aligned for T. With a null buffer the
// length is still set, so a caller can ask for the size alone.
template <class T>
SQLRETURN deliver(const OutText& out, T value) {
  if (out.data()) std::memcpy(out.data(), &value, sizeof value);
  out.setLength(sizeof value);
  return SQL_SUCCESS;
}

SQLRETURN deliver(const FieldQuery& query, const DescField& field, const OutText& out) {
  const FieldValue value = field.get(query);
  // Nothing is posted here: a getter that fails has query.diag at hand and reports through it, as
  // nestedDescriptor does.
  if (std::holds_alternative<FieldFailed>(value)) return SQL_ERROR;
  // The getter must return the alternative that field.type calls for, since std::get throws on a
  // mismatch. Integers arrive as int64_t and are narrowed here to the width that the caller's
  // buffer expects, for example 2 bytes for SQLSMALLINT.
  switch (field.type) {
    case ValueType::Small: return deliver(out, SQLSMALLINT(std::get<int64_t>(value)));
    case ValueType::Integer: return deliver(out, SQLINTEGER(std::get<int64_t>(value)));
    case ValueType::Length: return deliver(out, SQLLEN(std::get<int64_t>(value)));
    case ValueType::Pointer: return deliver(out, std::get<const void*>(value));
    case ValueType::Text: break;
  }
  const auto& [text, codePage] = std::get<FieldText>(value);
  return postText(query.diag, out.write(*query.desc.pDbc, text, codePage));
}

SQLRETURN readField(cliDescriptor& desc, int16_t record, const DescField* field, const OutText& out,
                    cliDiagArea& diag) {
  if (!field) return fail(diag, Msg::InvalidDescriptorField);
  // A negative capacity matters just for text that is really to be written. A null buffer asks for
  // the length, so its capacity is ignored.
  if (field->type == ValueType::Text && out.data() && out.capacity() < 0)
    return fail(diag, Msg::InvalidLength);
  if (!field->isHeader()) {
    // Passes SQL_NO_DATA on as well as errors. As this comes before the test of readability, a
    // missing record gives SQL_NO_DATA even for a field that this kind of descriptor doesn't
    // offer.
    if (const SQLRETURN rc = checkRecord(desc, record, *field, diag); rc != SQL_SUCCESS) return rc;
  }
  if (!field->readable.has(bitOf(desc.sDescrType))) {
    CLI_errPostMsg(Msg::InvalidDescriptorField, diag, unknownRow,
                   field->isHeader() ? unknownColumn : record);
    return SQL_ERROR;
  }
  return deliver({desc, size_t(record), diag}, *field, out);
}

// Grows the records first so that `record` exists, then returns a reference into it. Assigning
// through the reference is how nestedDescriptor remembers the handle.
SQLHDESC& nestedHandleOf(cliDescriptor& desc, size_t record) {
  return desc.isApplication() ? CLI_descrGrowAppRecords(desc, record).phNestedDescr
                              : CLI_descrGrowImpRecords(desc, record).phNestedDescr;
}

// An IPD record that only the server has described has no record of its own.
cliImpDescRecord ownRecord(const FieldQuery& query) {
  return query.record < query.desc.imp.size() ? query.desc.imp[query.record] : cliImpDescRecord();
}

}  // namespace

// For an IRD with a statement the description is the authority and sCount is not consulted. Before
// there is a description the count is 0.
size_t recordCount(const cliDescriptor& desc) {
  if (!isResultOfStatement(desc)) return size_t(desc.sCount);
  const dataDescriptor* description = resultDescription(desc);
  return description ? description->size() : 0;
}

SQLRETURN CLI_descrGetField(cliDescriptor& desc, int16_t record, int16_t fieldId,
                            const OutText& value, cliDiagArea& diag) {
  const Probe probe("CLI_descrGetField");
  if (desc.pDbc->fCompoundOpen) return fail(diag, Msg::FunctionSequenceError);
  const DescField* field = findField(fieldId);
  SQLRETURN described = SQL_SUCCESS;
  if (isResultOfStatement(desc)) {
    described = describeResult(desc, levelFor(field, *desc.pDbc), diag);
    // SQL_NO_DATA, for a statement without a result, leaves here too. SQL_SUCCESS_WITH_INFO goes
    // on, and worse() below keeps that warning from being lost when the field itself is read
    // without trouble.
    if (!SQL_SUCCEEDED(described)) return described;
  }
  return worse(described, readField(desc, record, field, value, diag));
}

namespace field {

FieldValue descriptionKind(const FieldQuery& query) {
  const dataDescriptor* description = resultDescription(query.desc);
  // keyKind counts only in an extended description, so a lesser one reports 0 rather than whatever
  // the member holds.
  if (!description || description->describeLevel != DescribeLevel::Extended) return 0;
  return int64_t(description->keyKind);
}

FieldValue conciseType(const FieldQuery& query) {
  return query.desc.isApplication() ? sqlCTypeOf(query.app().CType) : query.column().conciseType();
}

// An application record splits its type in two: for CType::Timestamp this gives SQL_DATETIME and
// intervalCode gives SQL_CODE_TIMESTAMP.
FieldValue type(const FieldQuery& query) {
  if (!query.desc.isApplication()) return query.column().verboseType();
  const bool isDateTime = cTypeDesc(query.app().CType).typeClass == CTypeClass::DateTime;
  if (isInterval(query.app().CType)) return SQL_INTERVAL;
  return isDateTime ? SQL_DATETIME : conciseType(query);
}

FieldValue intervalCode(const FieldQuery& query) {
  if (!query.desc.isApplication()) return query.column().intervalCode();
  switch (query.app().CType) {
    case CType::Date: return SQL_CODE_DATE;
    case CType::Time: return SQL_CODE_TIME;
    case CType::Timestamp: return SQL_CODE_TIMESTAMP;
    default:
      // SQL_C_INTERVAL_YEAR onwards are SQL_CODE_YEAR onwards above SQL_INTERVAL's base.
      if (isInterval(query.app().CType))
        return sqlCTypeOf(query.app().CType) - SQL_C_INTERVAL_YEAR + SQL_CODE_YEAR;
      return conciseType(query);
  }
}

FieldValue length(const FieldQuery& query) {
  if (!query.desc.isApplication()) return query.column().length();
  const CLI_CTYPE_DESC type = cTypeDesc(query.app().CType);
  const SQLLEN bytes = query.app().iBufferLength;
  // A type with a display length of its own ignores the buffer. Otherwise a 20-byte double-byte
  // buffer counts as 10 characters, and a 20-byte text buffer as 19 when output is
  // null-terminated. An empty buffer stays 0 instead of becoming -1.
  if (type.displayLength != 0) return type.displayLength;
  if (type.typeClass == CTypeClass::DoubleByteText) return bytes / 2;
  const bool terminated = type.typeClass == CTypeClass::Text && query.desc.pDbc->options.fOutputNts;
  return terminated && bytes > 0 ? bytes - 1 : bytes;
}

FieldValue octetLength(const FieldQuery& query) {
  if (!query.desc.isApplication()) return query.column().octetLength();
  const SQLLEN fixed = cTypeDesc(query.app().CType).fixedLength;
  return fixed != 0 ? fixed : query.app().iBufferLength;
}

FieldValue precision(const FieldQuery& query) {
  if (!query.desc.isApplication()) return query.column().precision();
  const cliAppDescRecord& record = query.app();
  // Character data reports 0 even if the record has a precision. For other types 0 in the record
  // means unset, and the type's default stands in.
  if (record.CType == CType::Char) return 0;
  return record.Precision != 0 ? record.Precision : cTypeDesc(record.CType).precision;
}

FieldValue scale(const FieldQuery& query) {
  return query.desc.isApplication() ? query.app().Scale : query.column().scale();
}

FieldValue radix(const FieldQuery& query) {
  if (!query.desc.isApplication()) return query.column().radix();
  const CType type = query.app().CType;
  // Approximate types follow the connection's setting, so the radix agrees with how precision is
  // counted there. They must be handled before the general test, which gives decimalRadix for
  // number types.
  if (type == CType::Float || type == CType::Double)
    return query.desc.pDbc->floatPrecRadix == decimalRadix ? decimalRadix : binaryRadix;
  return cTypeDesc(type).typeClass == CTypeClass::Number ? decimalRadix : 0;
}

FieldValue fixedPrecScale(const FieldQuery& query) {
  const DescribedColumn column = query.column();
  // DECIMAL(10,2) gives true and DECIMAL(10,0) gives false.
  return column.has(TypeFlag::PrecisionAndScale) && column.scale() > 0;
}

FieldValue parameterType(const FieldQuery& query) {
  // hasParamTypes is set by CLI_ddFillImpDescriptor, among others, once the records hold modes.
  // Until then the server's description answers, and an unknown mode is reported as input.
  if (query.desc.hasParamTypes) return ownRecord(query).ParamType;
  const ParameterMode mode = query.column().info().parameterMode;
  return mode == ParameterMode::Unknown ? SQL_PARAM_INPUT : int64_t(mode);
}

FieldValue cardinality(const FieldQuery& query) {
  if (query.desc.isApplication()) return query.app().Cardinality;
  if (query.desc.sDescrType == DescKind::IRD) return query.column().entry().cardinality;
  return ownRecord(query).Cardinality;
}

// Has three outcomes: an error for an application descriptor with no described result,
// SQL_NULL_HDESC for a record that isn't a ROW value, and otherwise a handle that is created on
// first use and found again afterwards.
FieldValue nestedDescriptor(const FieldQuery& query) {
  cliDescriptor& desc = query.desc;
  const dataDescriptor* description = descriptionOf(desc);
  if (desc.isApplication() && !description) {
    CLI_errPostMsg(Msg::InvalidDescriptorField, query.diag, unknownRow, int32_t(query.record));
    return FieldFailed();
  }
  // isRowValue is true only if descriptionOf returned a description, so the dereference needs no
  // test of its own.
  const ExtendedDDInfo* info = isRowValue(desc, query.record)
                                   ? sqlddGetExtendedDDEntry(*description, query.record - 1)
                                   : nullptr;
  if (!info || !info->rowFields) return static_cast<const void*>(SQL_NULL_HDESC);

  SQLHDESC& handle = nestedHandleOf(desc, query.record);
  // The stored handle is looked up instead of being trusted: when no descriptor answers to it, a
  // new one is allocated and its handle replaces the old one below.
  cliDescriptor* nested = CLI_descrGetDescriptor(*desc.pDbc, handle);
  if (!nested) nested = CLI_descrAllocDescriptor(*desc.pDbc, query.diag);
  if (!nested) return FieldFailed();
  nested->sDescrType = desc.sDescrType;
  nested->pStmt = desc.pStmt;
  nested->pParent = &desc;
  handle = nested->hDescr;
  // The statement may have been described again since the handle was given out.
  if (nested->pNestedDD != info->rowFields) {
    // Called for its growth alone; the returned handle is not used. The records must exist before
    // sCount announces them.
    nestedHandleOf(*nested, info->rowFields->size());
    nested->sCount = int16_t(info->rowFields->size());
    nested->pNestedDD = info->rowFields;
  }
  return static_cast<const void*>(handle);
}

}  // namespace field
}  // namespace zn8
