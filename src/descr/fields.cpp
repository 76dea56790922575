// Every descriptor field: its value type, who may read and set it, and how.
#include "descr/fields.h"

#include <algorithm>

namespace zn8 {
namespace {

using enum DescribeLevel;
using enum FieldTrait;
using enum KindBit;
using enum ValueType;
using Change = const FieldChange&;
using Query = const FieldQuery&;
using Value = FieldValue;

// These sets also guard the getters and setters in the table. Inline code that calls app() stands
// in entries limited to this set, or tests isApplication() first as SQL_DESC_DATA_PTR does,
// because that entry can be read on an IPD too.
constexpr Kinds app{ARD, APD};
constexpr Kinds imp{IRD, IPD};
// As bits, app is 0x1 | 0x2 = 0x3 and imp is 0x4 | 0x8 = 0xC, so this is 0xF.
constexpr Kinds all = app | imp;
// The usual writable set, 0xB: the IRD describes the columns of a result, which the application
// mostly reads and doesn't set. Entries writable for all or imp let an IRD through to their
// setter.
constexpr Kinds allButIRD = app | IPD;

// For fields that take any value and need no further work. T is deduced from both arguments, so
// the type given to c.pointer<>() has to match the field exactly or the entry won't compile. A
// value of 0 stores a null pointer, which clears the field.
template <class T>
SQLRETURN store(T& field, T value) {
  field = value;
  return SQL_SUCCESS;
}

// SQL_DESC_IDENTITY_VALUE uses this wider test, while SQL_DESC_AUTO_UNIQUE_VALUE accepts
// IdentityAlways alone. A column generated as IdentityByDefault therefore answers 1 to the first
// and 0 to the second.
bool isIdentity(Generated kind) {
  return kind == Generated::IdentityAlways || kind == Generated::IdentityByDefault;
}

// The member is a template argument, not a parameter, so each instance is a plain function whose
// address fits DescField::get. A lambda that captured the member couldn't be stored there.
template <String ExtendedDDInfo::*text>
Value infoText(Query query) {
  // Query::column() builds a new DescribedColumn on each call, so one is kept for both uses.
  const DescribedColumn column = query.column();
  return column.named(column.info().*text);
}

// The kind is fixed at compile time for the same reason as in infoText. SQL_DESC_DISTINCT_TYPE and
// SQL_DESC_USER_TYPE share the Distinct instance, so they give the same answer.
template <UdtKind kind>
Value userTypeName(Query query) {
  return query.column().userTypeName(kind);
}

// An entry reads: id, value type, traits, level, readable kinds, getter, then writable kinds and
// setter. Leaving out the last two gives an empty set and a null setter, so a caller must check
// writable before it calls set. Empty traits on a writable record field mean that setting it
// unbinds the data pointer; a new field that shouldn't do so needs KeepsBinding. Getters that
// yield a bool reach the variant as int64_t 0 or 1. An unsigned size_t, as from recordCount, needs
// the explicit int64_t, because the variant refuses a narrowing conversion.
constexpr DescField descFields[] = {
    // The header
    {SQL_DESC_ALLOC_TYPE, Small, Header, Standard, all,
     [](Query q) -> Value { return q.desc.sAllocType; }},
    {SQL_DESC_ARRAY_SIZE, Length, Header, Standard, all,
     [](Query q) -> Value { return int64_t(q.desc.uiArraySize); }, app, field::setArraySize},
    {SQL_DESC_ARRAY_STATUS_PTR, Pointer, Header, Standard, all,
     [](Query q) -> Value { return q.desc.pArrayStatusPtr; }, all,
     [](Change c) { return store(c.desc.pArrayStatusPtr, c.pointer<SQLUSMALLINT>()); }},
    {SQL_DESC_BIND_OFFSET_PTR, Pointer, Header, Standard, all,
     [](Query q) -> Value { return q.desc.pBindOffsetPtr; }, app,
     [](Change c) { return store(c.desc.pBindOffsetPtr, c.pointer<SQLLEN>()); }},
    {SQL_DESC_BIND_TYPE, Integer, Header, Standard, all,
     [](Query q) -> Value { return q.desc.iBindType; }, app, field::setBindType},
    {SQL_DESC_ROWS_PROCESSED_PTR, Pointer, Header, Standard, all,
     [](Query q) -> Value { return q.desc.pRowsProcessedPtr; }, imp,
     [](Change c) { return store(c.desc.pRowsProcessedPtr, c.pointer<SQLULEN>()); }},
    {SQL_DESC_COUNT, Small, Header, Light, all,
     [](Query q) -> Value { return int64_t(recordCount(q.desc)); }, all, field::setCount},
    {SQL_DESC_DESCRIPTOR_TYPE, Small, Header, Standard, all,
     [](Query q) -> Value { return int64_t(q.desc.sDescrType); }, all, field::setKind},
    {SQL_DESC_DESCRIPTION_KIND, Small, Header, Extended, IRD, field::descriptionKind},

    // Types and sizes
    {SQL_DESC_TYPE, Small, {}, Light, all, field::type, allButIRD, field::setType},
    {SQL_DESC_CONCISE_TYPE,
     Small,
     {},
     Light,
     all,
     field::conciseType,
     allButIRD,
     field::setConciseType},
    {SQL_DESC_DATETIME_INTERVAL_CODE,
     Small,
     {},
     Standard,
     all,
     field::intervalCode,
     all,
     field::setIntervalCode},
    {SQL_DESC_DATETIME_INTERVAL_PRECISION,
     Integer,
     {},
     Standard,
     all,
     [](Query) -> Value { return 0; },
     allButIRD,
     field::setWithoutEffect},
    {SQL_DESC_LENGTH, Length, {}, Light, all, field::length, all, field::setLength},
    {SQL_DESC_OCTET_LENGTH,
     Length,
     {},
     Light,
     all,
     field::octetLength,
     allButIRD,
     field::setOctetLength},
    {SQL_DESC_DISPLAY_SIZE,
     Length,
     {},
     Light,
     IRD,
     [](Query q) -> Value { return q.column().displaySize(); }},
    {SQL_DESC_PRECISION, Small, {}, Light, all, field::precision, allButIRD, field::setPrecision},
    {SQL_DESC_SCALE, Small, {}, Light, all, field::scale, allButIRD, field::setScale},
    {SQL_DESC_NUM_PREC_RADIX,
     Integer,
     {},
     Standard,
     all,
     field::radix,
     allButIRD,
     field::setWithoutEffect},
    {SQL_DESC_CARDINALITY, Length, KeepsBinding, Standard, all, field::cardinality, allButIRD,
     field::setCardinality},
    {SQL_DESC_ROW_DESC, Pointer, AnyRecord, Standard, all, field::nestedDescriptor},

    // Bindings
    {SQL_DESC_DATA_PTR, Pointer, KeepsBinding, Standard, allButIRD,
     [](Query q) -> Value { return q.desc.isApplication() ? q.app().pBuffer : nullptr; }, allButIRD,
     field::setDataPtr},
    {SQL_DESC_OCTET_LENGTH_PTR, Pointer, KeepsBinding, Standard, app,
     [](Query q) -> Value { return q.app().OctetLengthPtr; }, app, field::setOctetLengthPtr},
    {SQL_DESC_INDICATOR_PTR, Pointer, KeepsBinding, Standard, app,
     [](Query q) -> Value { return q.desc.hasIndicators ? q.app().IndicatorPtr : nullptr; }, app,
     field::setIndicatorPtr},
    {SQL_DESC_CARDINALITY_PTR, Pointer, KeepsBinding, Standard, app,
     [](Query q) -> Value { return q.app().CardinalityPtr; }, app,
     [](Change c) { return store(c.app().CardinalityPtr, c.pointer<SQLLEN>()); }},
    {SQL_DESC_PARAMETER_TYPE, Small, KeepsBinding, Standard, IPD, field::parameterType, IPD,
     field::setParameterType},

    // Properties of a column
    {SQL_DESC_FIXED_PREC_SCALE, Small, {}, Light, imp, field::fixedPrecScale},
    {SQL_DESC_UNSIGNED,
     Small,
     {},
     Light,
     imp,
     [](Query q) -> Value { return !q.column().has(TypeFlag::Number); }},
    {SQL_DESC_CASE_SENSITIVE,
     Integer,
     {},
     Light,
     imp,
     [](Query q) -> Value { return q.column().has(TypeFlag::Character); }},
    {SQL_DESC_SEARCHABLE,
     Small,
     {},
     Light,
     IRD,
     [](Query q) -> Value { return q.column().type().searchable; }},
    {SQL_DESC_NULLABLE,
     Small,
     {},
     Light,
     imp,
     [](Query q) -> Value { return isNullable(q.column().entry().type); }},
    {SQL_DESC_UNNAMED,
     Small,
     {},
     Standard,
     imp,
     [](Query q) -> Value { return q.column().isUnnamed(); },
     IPD,
     field::setUnnamed},
    {SQL_DESC_AUTO_UNIQUE_VALUE,
     Integer,
     {},
     Extended,
     IRD,
     [](Query q) -> Value { return q.column().info().generated == Generated::IdentityAlways; }},
    {SQL_DESC_IDENTITY_VALUE,
     Integer,
     {},
     Extended,
     IRD,
     [](Query q) -> Value { return isIdentity(q.column().info().generated); }},
    {SQL_DESC_KEY_MEMBER,
     Small,
     {},
     Extended,
     IRD,
     [](Query q) -> Value { return q.column().info().keyColumn; }},
    {SQL_DESC_UPDATABLE,
     Small,
     {},
     Extended,
     IRD,
     [](Query q) -> Value { return q.column().updatable(); }},
    {SQL_DESC_USER_DEFINED_TYPE_CODE,
     Small,
     {},
     Standard,
     IRD,
     [](Query q) -> Value { return int64_t(q.column().info().udtKind); }},

    // Names
    {SQL_DESC_NAME,
     Text,
     {},
     Standard,
     imp,
     [](Query q) -> Value { return q.column().name(); },
     IPD,
     field::setName},
    {SQL_DESC_LABEL, Text, {}, Standard, IRD, [](Query q) -> Value { return q.column().label(); }},
    {SQL_DESC_BASE_COLUMN_NAME,
     Text,
     {},
     Extended,
     IRD,
     [](Query q) -> Value { return q.column().baseColumnName(); }},
    {SQL_DESC_TABLE_NAME, Text, {}, Extended, IRD, infoText<&ExtendedDDInfo::baseTableName>},
    {SQL_DESC_BASE_TABLE_NAME, Text, {}, Extended, IRD, infoText<&ExtendedDDInfo::baseTableName>},
    {SQL_DESC_SCHEMA_NAME, Text, {}, Extended, IRD, infoText<&ExtendedDDInfo::schemaName>},
    {SQL_DESC_CATALOG_NAME, Text, {}, Extended, IRD, infoText<&ExtendedDDInfo::catalogName>},
    {SQL_DESC_LOCAL_TYPE_NAME, Text, {}, Standard, imp, infoText<&ExtendedDDInfo::udtName>},
    {SQL_DESC_TYPE_NAME,
     Text,
     {},
     Standard,
     imp,
     [](Query q) -> Value { return q.column().typeName(); }},
    {SQL_DESC_DISTINCT_TYPE, Text, {}, Standard, IRD, userTypeName<UdtKind::Distinct>},
    {SQL_DESC_USER_TYPE, Text, {}, Standard, IRD, userTypeName<UdtKind::Distinct>},
    {SQL_DESC_REFERENCE_TYPE, Text, {}, Standard, IRD, userTypeName<UdtKind::Reference>},
    {SQL_DESC_STRUCTURED_TYPE, Text, {}, Standard, IRD, userTypeName<UdtKind::Structured>},
    {SQL_DESC_LITERAL_PREFIX,
     Text,
     {},
     Light,
     IRD,
     [](Query q) -> Value { return q.column().literalPrefix(); }},
    {SQL_DESC_LITERAL_SUFFIX,
     Text,
     {},
     Light,
     IRD,
     [](Query q) -> Value { return q.column().literalSuffix(); }},
};

}  // namespace

// Null means that the id isn't a known field, so callers test the result before they use it.
// Otherwise the pointer leads into the constant table, stays valid for the life of the program and
// isn't to be freed.
const DescField* findField(int16_t id) {
  // A linear search by id, so entries may stand in any order and are grouped for the reader. The
  // first match wins: a second entry with the same id would never be reached.
  const DescField* found = std::ranges::find(descFields, id, &DescField::id);
  // Without a match the search returns the end of the array, which is no entry and mustn't be
  // dereferenced.
  return found == std::end(descFields) ? nullptr : found;
}

}  // namespace zn8
