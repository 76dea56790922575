// What the descriptor fields report of one described column or parameter.
#pragma once

#include <string_view>

#include "blocks/handles.h"

namespace zn8 {

struct FieldText {
  String text;
  CodePage codePage = 0;
};

class DescribedColumn {
 public:
  // The record must exist and be typed.
  DescribedColumn(const cliDescriptor& desc, size_t record);

  const DDEntry& entry() const { return entry_; }
  const SQLDD_TYPE_DESC& type() const { return *type_; }
  const ExtendedDDInfo& info() const { return *info_; }  // blank when the server told nothing
  bool has(TypeFlag flag) const { return type_->flags.has(flag); }

  int64_t conciseType() const;
  int64_t verboseType() const;
  int64_t intervalCode() const;
  int64_t length() const;
  int64_t octetLength() const;
  int64_t displaySize() const;
  int64_t precision() const;
  int64_t scale() const;
  int64_t radix() const;
  int64_t updatable() const;
  bool isUnnamed() const { return !description_ || info_->unnamed; }

  // A text of `info()`, with its code page.
  FieldText named(std::string_view text) const;
  FieldText name() const;
  FieldText label() const;
  FieldText baseColumnName() const;
  FieldText typeName() const;
  FieldText userTypeName(UdtKind kind) const;
  FieldText literalPrefix() const;
  FieldText literalSuffix() const;

 private:
  void describeResultColumn(const cliDescriptor& desc, size_t record);
  void describeParameter(const cliDescriptor& desc, size_t record);

  bool is(SqlddType base) const { return baseType(entry_.type) == base; }
  bool isNumeric() const;
  bool isGraphic() const;
  bool isTrueBinary() const;
  bool hasLiteral() const;
  bool showsUserType() const;
  bool decfloatIs(DecimalMap mapping) const { return dbc_.decimalMapWord.has(mapping); }
  int64_t decfloatCharacters() const;
  int64_t numberCharacters() const;
  int64_t lengthInUnits() const;
  std::string_view builtInTypeName() const;

  const cliDbc& dbc_;
  const cliStmt* stmt_;
  bool isResult_;
  bool isBookmark_ = false;
  const dataDescriptor* description_ = nullptr;
  DDEntry entry_;
  const SQLDD_TYPE_DESC* type_;
  const ExtendedDDInfo* info_;
};

// The server's description of the parameters, when that is what an IPD reports.
const dataDescriptor* parameterDescription(const cliDescriptor& ipd);

}  // namespace zn8
