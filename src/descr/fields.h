// The table of descriptor fields, which setting and reading share.
#pragma once

#include <optional>
#include <variant>

#include "descr/column.h"
#include "descr/descr.h"

namespace zn8 {

enum class KindBit : uint8_t { ARD = 0x1, APD = 0x2, IRD = 0x4, IPD = 0x8 };
using Kinds = Flags<KindBit>;

constexpr KindBit bitOf(DescKind kind) { return KindBit(1 << (int(kind) - int(DescKind::ARD))); }

// What the application's buffer receives.
enum class ValueType : uint8_t { Small, Integer, Length, Pointer, Text };

enum class FieldTrait : uint8_t {
  Header = 0x1,
  KeepsBinding = 0x2,  // any other record field unbinds the data pointer when it is set
  AnyRecord = 0x4,     // can be read before the record has a type
};

// One field being set. Its record exists.
struct FieldChange {
  cliDescriptor& desc;
  int16_t record;
  int64_t value;
  int32_t bufferLength;
  cliDiagArea& diag;
  FieldSetter setter = FieldSetter::DescriptorCall;

  // A value that the field doesn't take.
  Msg refusedValue() const {
    return setter == FieldSetter::StatementAttribute ? Msg::InvalidAttributeValue
                                                     : Msg::InvalidOption;
  }
  cliAppDescRecord& app() const { return desc.app[size_t(record)]; }
  cliImpDescRecord& imp() const { return desc.imp[size_t(record)]; }
  template <class T>
  T* pointer() const {
    return reinterpret_cast<T*>(value);
  }
};

// One field being read. Its record exists, and is typed unless the field says otherwise.
struct FieldQuery {
  cliDescriptor& desc;
  size_t record;
  cliDiagArea& diag;

  const cliAppDescRecord& app() const { return desc.app[record]; }
  DescribedColumn column() const { return {desc, record}; }
};

struct FieldFailed {};  // the error has been posted
using FieldValue = std::variant<int64_t, const void*, FieldText, FieldFailed>;

struct DescField {
  int16_t id;
  ValueType type;
  Flags<FieldTrait> traits;
  DescribeLevel level;  // that an IRD needs for it
  Kinds readable;
  FieldValue (*get)(const FieldQuery&);
  Kinds writable = {};
  SQLRETURN (*set)(const FieldChange&) = nullptr;

  bool isHeader() const { return traits.has(FieldTrait::Header); }
};

const DescField* findField(int16_t id);

// SQL_DESC_COUNT: of the description where there is one, else of the records.
size_t recordCount(const cliDescriptor& desc);

// The setters and getters that are more than an expression.
namespace field {

SQLRETURN setArraySize(const FieldChange& change);
SQLRETURN setBindType(const FieldChange& change);
SQLRETURN setCount(const FieldChange& change);
SQLRETURN setKind(const FieldChange& change);
SQLRETURN setType(const FieldChange& change);
SQLRETURN setConciseType(const FieldChange& change);
SQLRETURN setIntervalCode(const FieldChange& change);
SQLRETURN setLength(const FieldChange& change);
SQLRETURN setOctetLength(const FieldChange& change);
SQLRETURN setPrecision(const FieldChange& change);
SQLRETURN setScale(const FieldChange& change);
SQLRETURN setDataPtr(const FieldChange& change);
SQLRETURN setIndicatorPtr(const FieldChange& change);
SQLRETURN setOctetLengthPtr(const FieldChange& change);
SQLRETURN setName(const FieldChange& change);
SQLRETURN setUnnamed(const FieldChange& change);
SQLRETURN setParameterType(const FieldChange& change);
SQLRETURN setCardinality(const FieldChange& change);
SQLRETURN setWithoutEffect(const FieldChange& change);

FieldValue descriptionKind(const FieldQuery& query);
FieldValue type(const FieldQuery& query);
FieldValue conciseType(const FieldQuery& query);
FieldValue intervalCode(const FieldQuery& query);
FieldValue length(const FieldQuery& query);
FieldValue octetLength(const FieldQuery& query);
FieldValue precision(const FieldQuery& query);
FieldValue scale(const FieldQuery& query);
FieldValue radix(const FieldQuery& query);
FieldValue fixedPrecScale(const FieldQuery& query);
FieldValue parameterType(const FieldQuery& query);
FieldValue cardinality(const FieldQuery& query);
FieldValue nestedDescriptor(const FieldQuery& query);

}  // namespace field
}  // namespace zn8
