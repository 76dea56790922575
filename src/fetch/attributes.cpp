// One field of one result column: SQLColAttribute and SQLColAttributes, and their UTF-16 twins.
// Both generations of field identifiers share one table; an ODBC 2 identifier and the ODBC 3 one
// of the same number are the same question.
#include <charconv>
#include <memory>

#include "descr/column.h"
#include "fetch/positioned.h"
#include "scan/query.h"

namespace zn8 {
namespace {

// Answers one attribute of one result column for the four exported entry points at the end. They
// all go through colAttribute, whose worker runs checkedAttribute, and that checks the statement
// and the arguments and picks a description detailed enough for the field.
// CLI_retrColAttributeValue then deals with counts, the bookmark column and columns out of range,
// has the query text analysed where answersFromText asks for it, and builds a ColumnAnswers for
// the one call. The field's row in fieldRules decides whether number() or text() answers, and
// isString carries that choice back to the trace.
enum class Answer : uint8_t { Number, Text };

// A field of our own: the type as described, without the user-defined-type rule.
constexpr SQLUSMALLINT describedTypeField = 1254;

// A row settles, before the column is looked at, which of number() and text() is asked and how
// detailed a description chooseDescription has to supply.
struct FieldRule {
  SQLUSMALLINT field;
  Answer answer;
  DescribeLevel level;  // the description that the answer needs
};

using enum DescribeLevel;
// A new field needs a row here and a case in number() or text(): without the row it is refused as
// an invalid field, without the case it quietly answers 0 or an empty text. The two count fields
// have no case, because countAnswer takes them first. Their rows still matter, as checkedAttribute
// reads the level and the kind of answer from them.
constexpr FieldRule fieldRules[] = {
    {SQL_DESC_COUNT, Answer::Number, Light},
    {SQL_COLUMN_COUNT, Answer::Number, Light},
    {SQL_COLUMN_NAME, Answer::Text, Standard},
    {SQL_DESC_LABEL, Answer::Text, Standard},
    {SQL_DESC_NAME, Answer::Text, Standard},
    {SQL_DESC_UNNAMED, Answer::Number, Standard},
    {SQL_DESC_CONCISE_TYPE, Answer::Number, Light},
    {SQL_DESC_TYPE, Answer::Number, Light},
    {describedTypeField, Answer::Number, Standard},
    {SQL_DESC_OCTET_LENGTH, Answer::Number, Light},
    {SQL_COLUMN_LENGTH, Answer::Number, Light},
    {SQL_DESC_LENGTH, Answer::Number, Light},
    {SQL_COLUMN_PRECISION, Answer::Number, Light},
    {SQL_DESC_PRECISION, Answer::Number, Light},
    {SQL_COLUMN_SCALE, Answer::Number, Light},
    {SQL_DESC_SCALE, Answer::Number, Light},
    {SQL_DESC_DISPLAY_SIZE, Answer::Number, Light},
    {SQL_COLUMN_NULLABLE, Answer::Number, Light},
    {SQL_DESC_NULLABLE, Answer::Number, Light},
    {SQL_DESC_UNSIGNED, Answer::Number, Light},
    {SQL_DESC_FIXED_PREC_SCALE, Answer::Number, Light},
    {SQL_DESC_UPDATABLE, Answer::Number, Extended},
    {SQL_DESC_AUTO_UNIQUE_VALUE, Answer::Number, Extended},
    {SQL_DESC_IDENTITY_VALUE, Answer::Number, Extended},
    {SQL_DESC_CASE_SENSITIVE, Answer::Number, Light},
    {SQL_DESC_SEARCHABLE, Answer::Number, Light},
    {SQL_DESC_TYPE_NAME, Answer::Text, Standard},
    {SQL_DESC_DISTINCT_TYPE, Answer::Text, Standard},
    {SQL_DESC_USER_TYPE, Answer::Text, Standard},
    {SQL_DESC_REFERENCE_TYPE, Answer::Text, Standard},
    {SQL_DESC_STRUCTURED_TYPE, Answer::Text, Standard},
    {SQL_DESC_USER_DEFINED_TYPE_CODE, Answer::Number, Standard},
    {SQL_DESC_LOCAL_TYPE_NAME, Answer::Text, Standard},
    {SQL_DESC_TABLE_NAME, Answer::Text, Extended},
    {SQL_DESC_BASE_TABLE_NAME, Answer::Text, Extended},
    {SQL_DESC_SCHEMA_NAME, Answer::Text, Extended},
    {SQL_DESC_CATALOG_NAME, Answer::Text, Extended},
    {SQL_DESC_BASE_COLUMN_NAME, Answer::Text, Extended},
    {SQL_DESC_LITERAL_PREFIX, Answer::Text, Light},
    {SQL_DESC_LITERAL_SUFFIX, Answer::Text, Light},
    {SQL_DESC_KEY_MEMBER, Answer::Number, Extended},
    {SQL_DESC_NUM_PREC_RADIX, Answer::Number, Standard},
};

// The result points into the constant table, so it stays valid and nobody frees it. Null means
// that the field is unknown, and callers turn that into InvalidDescriptorField.
const FieldRule* ruleOf(SQLUSMALLINT field) {
  for (const FieldRule& rule : fieldRules)
    if (rule.field == field) return &rule;
  return nullptr;
}

// A count belongs to the whole result, so callers test this before they judge the column number,
// which a count ignores.
bool isCount(SQLUSMALLINT field) { return field == SQL_COLUMN_COUNT || field == SQL_DESC_COUNT; }

bool isAnyOf(int64_t value, std::span<const int64_t> choices) {
  return std::ranges::count(choices, value) != 0;
}
// Lets a call pass a braced list directly, while the span form serves the named constant arrays.
bool isAnyOf(int64_t value, std::initializer_list<int64_t> choices) {
  return std::ranges::count(choices, value) != 0;
}

constexpr std::string_view placeholderTableName = "PATCH2_35";

// The column as the query's own text describes it, where the server names no base columns.
struct AnalysedColumn {
  // With null here text() answers the base names as empty and updatable() answers unknown. Neither
  // falls back to what the server told.
  const ExtendedDDInfo* info = nullptr;  // none: the text could not be taken apart
  CodePage codePage = 0;
};

// What one column answers, from its entry, its row of the type table and what the server told.
class ColumnAnswers {
 public:
  // The column counts from 1 and must lie within the description: 0 would wrap round in column - 1
  // and index far outside. The caller maps a bookmark column 0 to 1 and has checked the upper
  // bound. The object keeps references to the statement and the description, so it must not
  // outlive either.
  ColumnAnswers(cliStmt& stmt, const dataDescriptor& description, size_t column,
                std::optional<AnalysedColumn> analysed = std::nullopt)
      : stmt_(stmt),
        dbc_(*stmt.pDbcInfo),
        description_(description),
        column_(column),
        entry_(description[column - 1]),
        type_(typeDesc(dbc_, entry_.type)),
        info_(sqlddGetExtendedDDEntry(description, column - 1)),
        analysed_(analysed) {}

  int64_t number(SQLUSMALLINT field) const;
  NamedText text(SQLUSMALLINT field) const;

 private:
  // Compares the base type, because the entry's type also tells whether the column is nullable,
  // which number() reads from it with isNullable.
  bool is(SqlddType type) const { return baseType(entry_.type) == type; }
  bool has(TypeFlag flag) const { return type_.flags.has(flag); }
  bool decfloatMapped(DecimalMap mapping) const { return dbc_.decimalMapWord.has(mapping); }
  const ExtendedDDInfo& info() const { return info_ ? *info_ : noExtendedInfo(); }
  int64_t length() const { return entry_.length; }
  // The length of a timestamp with time zone carries a bias, which has to come off before it can
  // serve as a count of characters.
  int64_t unbiasedLength() const {
    return is(SQLDD_TIMESTAMP_TIMEZONE) ? length() - timeZoneLengthBias : length();
  }
  DecfloatSizes decfloat() const { return decfloatSizes(length()); }
  bool isDoubleByte() const {
    return isBetween(entry_.type, SQLDD_FCDBCS, SQLDD_LVCDBCS) || is(SQLDD_LOBCDBCS);
  }

  // A user-defined type is reported as such only if the statement option asks for it and the
  // extended entry names a kind. Otherwise the type table's described type stands.
  int64_t conciseType() const {
    const bool userType =
        stmt_.stmtOptions.fReturnUserDefinedTypes && info().udtKind != UdtKind::None;
    return userType ? SQL_USER_DEFINED_TYPE : type_.describedType;
  }
  int64_t octetLength() const;
  int64_t descLength() const;
  int64_t odbc3Precision() const;
  int64_t displaySize() const;
  int64_t updatable() const;
  int64_t searchable() const;
  NamedText literal(bool prefix) const;
  NamedText named(const String& text) const;

  // Members are initialised in this order, whatever the constructor's list says. type_ is looked
  // up through dbc_ and entry_, so both must stay declared before it.
  cliStmt& stmt_;
  const cliDbc& dbc_;
  const dataDescriptor& description_;
  size_t column_;
  const DDEntry& entry_;
  const SQLDD_TYPE_DESC& type_;
  const ExtendedDDInfo* info_;
  std::optional<AnalysedColumn> analysed_;
};

// The tests run from the particular to the general, and the first match wins. A graphic length
// counts double-byte characters, so a graphic column of length 10 answers 20 bytes. What no test
// catches is sized by its precision plus signAndPoint.
int64_t ColumnAnswers::octetLength() const {
  // A date or time arrives in its C structure, whatever its form on the wire.
  if (has(TypeFlag::DateTime)) return type_.cBufferSize;
  if (type_.fixedLength != 0) return type_.fixedLength;
  if (type_.flags.any({TypeFlag::HasLength, TypeFlag::Xml}))
    return has(TypeFlag::Graphic) ? 2 * length() : length();
  if (is(SQLDD_DECFLOAT)) {
    // The mapping decides the form in which the application gets the value: 8 bytes as a double,
    // the text length as characters, twice that as graphic. Without one of these mappings the
    // column's own length is the answer.
    if (decfloatMapped(DecimalMap::DecfloatAsDouble)) return sizeof(double);
    if (decfloatMapped(DecimalMap::DecfloatAsChar)) return decfloat().textLength;
    if (decfloatMapped(DecimalMap::DecfloatAsGraphic)) return 2 * decfloat().textLength;
    return length();
  }
  return entry_.precision() + signAndPoint;
}

// Finds the length in the units of the description first, and only then converts it for a column
// declared in CODEUNITS32. A display size of 0 in the type table means that the type has no fixed
// one.
int64_t ColumnAnswers::descLength() const {
  int64_t units;
  if (type_.displaySize != 0) {
    units = type_.displaySize;
  } else if (type_.flags.any(sizedByLength)) {
    units = unbiasedLength();
  } else if (is(SQLDD_DECFLOAT)) {
    units = decfloatMapped(DecimalMap::DecfloatAsDouble) ? doubleTextLength : decfloat().textLength;
  } else {
    units = entry_.precision() + signAndPoint;
  }
  if (entry_.formatCode != codeUnits32) return units;
  // Such a column's units are divided by 4, or by 2 for a double-byte type: 40 becomes 10 or 20.
  // The division drops any remainder.
  return units / (isDoubleByte() ? 2 : 4);
}

// Used only when the environment is an ODBC 3 one; otherwise number() answers this field with the
// column size. For a timestamp the precision is the number of fractional digits, for a decimal its
// total digits.
int64_t ColumnAnswers::odbc3Precision() const {
  if (has(TypeFlag::PrecisionAndScale)) return entry_.precision();
  // This test has to come before the plain timestamp test below, which would match the same
  // columns. The length here counts the characters of the whole timestamp, so the part before the
  // fraction is taken off, and max keeps a timestamp without a fraction at 0 instead of a negative
  // count.
  if (is(SQLDD_TIMESTAMP) && serverOffers(dbc_, ServerFeature::NanosecondTimestamps))
    return std::max<int64_t>(length() - timestampCharactersBeforeFraction, 0);
  if (is(SQLDD_TIMESTAMP))
    return serverOffers(dbc_, ServerFeature::ExtendedTimestamps) ? length() : defaultFractionDigits;
  // With a radix of 2 a floating-point precision counts bits.
  if (type_.radix == binaryRadix && dbc_.floatPrecRadix != decimalRadix)
    return type_.sqlType == SQL_REAL ? realMantissaBits : doubleMantissaBits;
  if (type_.precision != 0) return type_.precision;
  if (is(SQLDD_DECFLOAT)) {
    if (decfloatMapped(DecimalMap::DecfloatAsDouble)) return doubleDigits;
    if (decfloatMapped(DecimalMap::Decfloat)) return 0;
    return decfloat().digits;
  }
  return 0;
}

int64_t ColumnAnswers::displaySize() const {
  if (type_.displaySize != 0) return type_.displaySize;
  // Binary data is shown as two hexadecimal digits a byte, so 10 bytes need 20 characters. The
  // test must precede the general one by length, which would answer 10 for a type that carries
  // both kinds of flag.
  if (type_.flags.any({TypeFlag::Binary, TypeFlag::BinaryXml})) return 2 * length();
  if (type_.flags.any(sizedByLength))
    return has(TypeFlag::Graphic) ? 2 * length() : unbiasedLength();
  if (is(SQLDD_DECFLOAT))
    return decfloatMapped(DecimalMap::DecfloatAsDouble) ? doubleTextLength : decfloat().textLength;
  // These types have no display form here. Without this line they would fall through to the
  // precision rule below.
  if (isBetween(entry_.type, SQLDD_ROW, SQLDD_BOOLEAN)) return 0;
  return entry_.precision() + signAndPoint;
}

// Each test that fails ends in the most careful answer still true: read-only for anything but a
// select, unknown where no extended information was asked for or came back. Only after them is the
// entry's own updatable flag believed.
int64_t ColumnAnswers::updatable() const {
  if (stmt_.sStmtType != StmtType::Select) return SQL_ATTR_READONLY;
  if (!dbc_.options.flDescribeBehavior.any(DescribeBehavior::OutputLevel))
    return SQL_ATTR_READWRITE_UNKNOWN;
  // An analysis, once made, replaces the server's entry even if it found nothing, and it needs no
  // extended describe level. A null entry then gives unknown.
  const ExtendedDDInfo* info = analysed_ ? analysed_->info : info_;
  if (!info || (!analysed_ && description_.describeLevel != DescribeLevel::Extended))
    return SQL_ATTR_READWRITE_UNKNOWN;
  // With this patch a column is reported as unknown unless the server itself writes its values.
  // For those the updatable flag still decides.
  if (dbc_.patchFlags.has(Patch2::UpdatableUnknown) && !isServerWritten(info->generated)) {
    return SQL_ATTR_READWRITE_UNKNOWN;
  }
  return info->updatable ? SQL_ATTR_WRITE : SQL_ATTR_READONLY;
}

// Goes by the type table's sqlType, while the sign and case answers in number() go by
// describedType. Long and LOB types can be searched with LIKE only, links and XML not at all, and
// types not listed with everything except LIKE.
int64_t ColumnAnswers::searchable() const {
  using enum StmtType;
  const bool procedural =
      stmt_.sStmtType == ClientResultSet || stmt_.sStmtType == Call ||
      (stmt_.sStmtType == AnonymousBlock && dbc_.can(Capability::AnonBlockAsCall));
  if (procedural) return SQL_PRED_NONE;
  const int64_t sqlType = type_.sqlType;
  if (isAnyOf(sqlType,
              {SQL_CHAR, SQL_VARCHAR, SQL_BINARY, SQL_VARBINARY, SQL_GRAPHIC, SQL_VARGRAPHIC}))
    return SQL_SEARCHABLE;
  if (isAnyOf(sqlType, {SQL_LONGVARCHAR, SQL_LONGVARBINARY, SQL_LONGVARGRAPHIC, SQL_BLOB, SQL_CLOB,
                        SQL_DBCLOB}))
    return SQL_PRED_CHAR;
  if (isAnyOf(sqlType, {SQL_DATALINK, SQL_XML})) return SQL_PRED_NONE;
  return SQL_PRED_BASIC;
}

// Expects a field whose row says Number. Fields that share one numeric value cannot both have a
// case, so an ODBC 2 name is listed only where its number differs from the ODBC 3 one.
int64_t ColumnAnswers::number(SQLUSMALLINT field) const {
  static constexpr int64_t nonNumeric[] = {
      SQL_CHAR,       SQL_VARCHAR,        SQL_LONGVARCHAR, SQL_DATE,           SQL_TIME,
      SQL_TIMESTAMP,  SQL_TYPE_DATE,      SQL_TYPE_TIME,   SQL_TYPE_TIMESTAMP, SQL_GRAPHIC,
      SQL_VARGRAPHIC, SQL_LONGVARGRAPHIC, SQL_BINARY,      SQL_VARBINARY,      SQL_LONGVARBINARY,
      SQL_BLOB,       SQL_CLOB,           SQL_DBCLOB,      SQL_DATALINK,       SQL_XML};
  static constexpr int64_t caseSensitive[] = {SQL_CHAR,        SQL_VARCHAR,  SQL_CLOB, SQL_DBCLOB,
                                              SQL_LONGVARCHAR, SQL_DATALINK, SQL_XML};
  const int64_t described = type_.describedType;
  switch (field) {
    case SQL_DESC_UNNAMED: return info().unnamed ? SQL_UNNAMED : SQL_NAMED;
    case SQL_DESC_CONCISE_TYPE: return conciseType();
    case SQL_DESC_TYPE: {
      const bool dateTime = isAnyOf(described, {SQL_DATE, SQL_TIME, SQL_TIMESTAMP, SQL_TYPE_DATE,
                                                SQL_TYPE_TIME, SQL_TYPE_TIMESTAMP});
      const int64_t concise = conciseType();
      // The verbose type folds all date and time types into one: a column whose concise type is
      // SQL_TYPE_DATE (91) answers SQL_DATETIME (9) here. A user-defined type keeps its own code
      // even if it is built on a date.
      return dateTime && concise != SQL_USER_DEFINED_TYPE ? SQL_DATETIME : concise;
    }
    case describedTypeField: return described;
    case SQL_DESC_OCTET_LENGTH: return octetLength();
    case SQL_COLUMN_LENGTH:
      // With timestamps handed over as characters, the length must be that of the text and not of
      // the timestamp structure that octetLength() would report.
      if (dbc_.flPatch1.has(Patch1::TimestampAsChar) && is(SQLDD_TIMESTAMP))
        return type_.displaySize != 0 ? type_.displaySize : length();
      return octetLength();
    case SQL_DESC_LENGTH: return descLength();
    case SQL_COLUMN_PRECISION: return columnSizeOf(dbc_, entry_);
    case SQL_DESC_PRECISION:
      return dbc_.pEnvInfo->fOdbc3 ? odbc3Precision() : columnSizeOf(dbc_, entry_);
    case SQL_COLUMN_SCALE:
    case SQL_DESC_SCALE: return decimalDigitsOf(dbc_, entry_);
    case SQL_DESC_DISPLAY_SIZE: return displaySize();
    case SQL_COLUMN_NULLABLE:
    case SQL_DESC_NULLABLE: return isNullable(entry_.type) ? SQL_NULLABLE : SQL_NO_NULLS;
    // ODBC wants true for a type that is not numeric as well as for an unsigned one. The numeric
    // types answer false, as they are signed.
    case SQL_DESC_UNSIGNED: return isAnyOf(described, nonNumeric) ? SQL_TRUE : SQL_FALSE;
    case SQL_DESC_FIXED_PREC_SCALE: return SQL_FALSE;
    case SQL_DESC_UPDATABLE: return updatable();
    case SQL_DESC_AUTO_UNIQUE_VALUE: return info().generated == Generated::IdentityAlways;
    case SQL_DESC_IDENTITY_VALUE:
      return info().generated == Generated::IdentityAlways ||
             info().generated == Generated::IdentityByDefault;
    case SQL_DESC_CASE_SENSITIVE: return isAnyOf(described, caseSensitive) ? SQL_TRUE : SQL_FALSE;
    case SQL_DESC_SEARCHABLE: return searchable();
    case SQL_DESC_USER_DEFINED_TYPE_CODE: return int64_t(info().udtKind);
    case SQL_DESC_KEY_MEMBER: return info().keyColumn ? SQL_TRUE : SQL_FALSE;
    case SQL_DESC_NUM_PREC_RADIX:
      if (is(SQLDD_DECFLOAT) && decfloatMapped(DecimalMap::Decfloat))
        return decfloatMapped(DecimalMap::DecfloatAsDouble) ? binaryRadix : 0;
      // The type table holds radix 2 for floating point, but a connection set to decimal is told
      // 10, to match the decimal digits that odbc3Precision() then gives.
      if (type_.radix == binaryRadix && dbc_.floatPrecRadix == decimalRadix) return decimalRadix;
      return type_.radix;
    default: return 0;
  }
}

// Names from the description are in that description's code page, which must travel with them so
// that copyOut can convert them.
NamedText ColumnAnswers::named(const String& text) const {
  return {text, nameCodePageOf(dbc_, description_)};
}

// Prefix and suffix have to pair up round a value: BINARY(X' goes with '), G' and X' with a single
// quote. A type without quotes, such as an integer, answers an empty text for both.
NamedText ColumnAnswers::literal(bool prefix) const {
  const int64_t described = type_.describedType;
  const bool trueBinary = serverOffers(dbc_, ServerFeature::BinaryTypes);
  const bool quoted = isAnyOf(
      described, {SQL_CHAR, SQL_VARCHAR, SQL_LONGVARCHAR, SQL_LONGVARBINARY, SQL_DATE, SQL_TIME,
                  SQL_TIMESTAMP, SQL_TYPE_DATE, SQL_TYPE_TIME, SQL_TYPE_TIMESTAMP});
  const bool graphic = isAnyOf(described, {SQL_GRAPHIC, SQL_VARGRAPHIC, SQL_LONGVARGRAPHIC});
  // Derby takes bytes only as a hexadecimal literal.
  const bool bytes = isAnyOf(described, {SQL_BINARY, SQL_VARBINARY, SQL_LONGVARBINARY});
  if (bytes && !trueBinary && dbc_.serverIs(ServerType::Derby))
    return {prefix ? "X'" : "'", cpUtf8};
  // On a server without true binary types these are written as ordinary quoted strings, so prefix
  // and suffix are both one quote.
  if (described == SQL_BINARY || described == SQL_VARBINARY) {
    if (!trueBinary) return {"'", cpUtf8};
    if (!prefix) return {"')", cpUtf8};
    return {described == SQL_BINARY ? "BINARY(X'" : "VARBINARY(X'", cpUtf8};
  }
  if (graphic) return {prefix ? "G'" : "'", cpUtf8};
  return {quoted ? "'" : "", cpUtf8};
}

NamedText ColumnAnswers::text(SQLUSMALLINT field) const {
  const bool extended = dbc_.can(Capability::ExtendedDescribe);
  const bool placeholders = dbc_.patchFlags.has(Patch2::PlaceholderTableName);
  // Type names are read from the statement's implementation row descriptor, while the column and
  // table names below come from the description that was passed in.
  const DescribedColumn described(*stmt_.pIRD, column_);
  auto fromField = [](FieldText&& field) {
    return NamedText{"", field.codePage, std::move(field.text)};
  };
  // Only an extended describe names the tables; a patch asks for a placeholder without one.
  auto table = [&](const String& name) {
    return extended ? named(name) : NamedText{placeholders ? placeholderTableName : "", cpUtf8};
  };
  // The query's text names base tables and columns, in the text's code page.
  if (analysed_) {
    const ExtendedDDInfo& info = analysed_->info ? *analysed_->info : noExtendedInfo();
    const auto ofText = [&](const String& name) { return NamedText{name, analysed_->codePage}; };
    // Only the base names are taken from the analysis. All other fields leave this switch and are
    // answered below from the description, as if no analysis had run.
    switch (field) {
      case SQL_DESC_BASE_TABLE_NAME: return ofText(info.baseTableName);
      case SQL_DESC_SCHEMA_NAME: return ofText(info.schemaName);
      case SQL_DESC_CATALOG_NAME: return ofText(info.catalogName);
      case SQL_DESC_BASE_COLUMN_NAME: return ofText(info.baseColumnName);
      default: break;
    }
  }
  switch (field) {
    case SQL_COLUMN_NAME:
    case SQL_DESC_LABEL:
    case SQL_DESC_NAME: return columnName(stmt_, description_, column_);
    case SQL_DESC_TYPE_NAME: return fromField(described.typeName());
    case SQL_DESC_DISTINCT_TYPE:
    case SQL_DESC_USER_TYPE: return fromField(described.userTypeName(UdtKind::Distinct));
    case SQL_DESC_REFERENCE_TYPE: return fromField(described.userTypeName(UdtKind::Reference));
    case SQL_DESC_STRUCTURED_TYPE: return fromField(described.userTypeName(UdtKind::Structured));
    case SQL_DESC_LOCAL_TYPE_NAME: return named(info().udtName);
    // A table that the query gives no correlation name of its own is named as its descriptor
    // record names it, by its base table.
    case SQL_DESC_TABLE_NAME:
      return table(info().tableName.empty() ? info().baseTableName : info().tableName);
    case SQL_DESC_BASE_TABLE_NAME: return table(info().baseTableName);
    case SQL_DESC_SCHEMA_NAME: return named(info().schemaName);
    case SQL_DESC_CATALOG_NAME: return named(info().catalogName);
    // Without an extended describe no base name is known, so the result column's own name stands
    // in.
    case SQL_DESC_BASE_COLUMN_NAME: return named(extended ? info().baseColumnName : info().name);
    case SQL_DESC_LITERAL_PREFIX: return literal(true);
    case SQL_DESC_LITERAL_SUFFIX: return literal(false);
    default: return {"", cpUtf8};
  }
}

// The bookmark column is a non-nullable 4-byte integer, answered from the type table's INTEGER.
SQLRETURN answerBookmark(const cliStmt& stmt, const dataDescriptor& description, SQLUSMALLINT field,
                         SQLLEN* number, bool& isString) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  const SQLDD_TYPE_DESC& integer = typeDesc(dbc, SQLDD_INT4_BE);
  isString = false;
  int64_t value = 0;
  switch (field) {
    case SQL_DESC_TYPE:
    case SQL_DESC_CONCISE_TYPE: value = SQL_INTEGER; break;
    case SQL_DESC_OCTET_LENGTH: value = integer.fixedLength; break;
    case SQL_COLUMN_LENGTH: {
      const bool asText = dbc.flPatch1.has(Patch1::TimestampAsChar) &&
                          !description.entries.empty() &&
                          baseType(description[0].type) == SQLDD_TIMESTAMP;
      value = asText ? integer.displaySize : integer.fixedLength;
      break;
    }
    case SQL_DESC_DISPLAY_SIZE:
    case SQL_DESC_LENGTH: value = integer.displaySize; break;
    case SQL_DESC_PRECISION:
    case SQL_COLUMN_PRECISION: value = integer.precision; break;
    default: value = 0;  // the scale, and what an integer does not have
  }
  // The caller may pass no place for the number, and the call still succeeds. A text field also
  // lands here and answers 0 with an empty text.
  if (number) *number = value;
  return SQL_SUCCESS;
}

// Columns are counted only when the statement has a result to fetch. A call that opened no cursor
// answers 0, even if the description has entries for it. The column number plays no part.
SQLRETURN countAnswer(const cliStmt& stmt, const dataDescriptor& description, SQLLEN* number) {
  using enum StmtType;
  bool counts = false;
  switch (stmt.sStmtType) {
    case Select:
    case ClientResultSet: counts = true; break;
    case Call: counts = stmt.isCursorOpen(); break;
    case AnonymousBlock:
      counts = stmt.isCursorOpen() && stmt.pDbcInfo->can(Capability::AnonBlockAsCall);
      break;
    case SelectInto: counts = stmt.pCCB != nullptr; break;
    default: break;
  }
  if (number) *number = counts ? SQLLEN(description.size()) : 0;
  return SQL_SUCCESS;
}

// The order of the tests decides which error an application sees. Column 5 of a three-column
// result with an unknown field reports the column number, because that is tested before the field.
SQLRETURN checkedAttribute(cliStmt& stmt, SQLUSMALLINT column, SQLUSMALLINT field,
                           const OutText& text, SQLLEN* number, bool& isString) {
  if (!mayHaveResult(stmt)) return fail(stmt.diag, Msg::NoResultSet);
  if (!Check::noOpenCompound.holds(stmt)) return fail(stmt.diag, Msg::FunctionSequenceError);

  const FieldRule* rule = ruleOf(field);
  SQLRETURN rc = SQL_SUCCESS;
  // An unknown field still needs a description for the column test, so it asks for the Standard
  // level. If null comes back, rc already holds the code to return.
  const dataDescriptor* description = chooseDescription(
      stmt, Asker::ColAttribute, rule ? rule->level : DescribeLevel::Standard, rc);
  if (!description) return rc;
  if (!isCount(field) && column > description->size())
    return fail(stmt.diag, Msg::InvalidColumnNumber);
  if (!rule) return fail(stmt.diag, Msg::InvalidDescriptorField);

  // Without a buffer a text's length is still told, so that it can be asked for first.
  if (rule->answer == Answer::Text) {
    if (text.data() && text.capacity() < 0) return fail(stmt.diag, Msg::InvalidLength);
  } else if (!number) {
    // A numeric answer with nowhere to go is a success, but only after the column and the field
    // have been found valid.
    return SQL_SUCCESS;
  }
  // Without bookmarks column 0 does not exist, yet the answer is an empty one with success.
  // colAttribute has already refused this for the ODBC 2 functions.
  if (column == 0 && !isCount(field) && !hasBookmarkColumn(stmt)) {
    text.setLength(0);
    if (number) *number = 0;
    isString = false;
    return SQL_SUCCESS;
  }
  return CLI_retrColAttributeValue(stmt, *description, column, field, text, number, isString);
}

// Where the server's describe names no base columns, an application of the ADO.NET kind has the
// query's text name them, and a keyset-driven cursor whose rows the client holds learns from it
// which columns can be set.
bool answersFromText(const cliStmt& stmt, const dataDescriptor& description, SQLUSMALLINT column,
                     SQLUSMALLINT field) {
  if (stmt.sStmtType != StmtType::Select) return false;
  if (stmt.pDbcInfo->can(Capability::ExtendedDescribe)) {
    // A server may name a column's base column by the result column's name, an alias among them.
    const ExtendedDDInfo* server = sqlddGetExtendedDDEntry(description, column - 1);
    const bool baseName = field == SQL_DESC_BASE_COLUMN_NAME || field == SQL_DESC_BASE_TABLE_NAME;
    // For SELECT A AS B a server may give B as the base column, and then the equal names send the
    // question to the query text. A column without an alias matches too and is analysed in the
    // same way. Different names show that the server did know the base column, so its answer
    // stands.
    return baseName && server && server->baseColumnName == server->name;
  }
  switch (field) {
    case SQL_DESC_BASE_TABLE_NAME:
    case SQL_DESC_SCHEMA_NAME:
    case SQL_DESC_CATALOG_NAME:
    case SQL_DESC_BASE_COLUMN_NAME: return stmt.pDbcInfo->pEnvInfo->sAppType == AppType::AdoNet;
    case SQL_DESC_UPDATABLE: {
      // The extended entries count only if there is one for each column. A partial set is treated
      // as no description, so the query text is asked.
      const bool described = description.describeLevel == DescribeLevel::Extended &&
                             description.extended.size() == description.size();
      return !described && stmt.isCursorOpen() && isKeysetDriven(cursorAttributes(stmt)) &&
             stmt.pDbcInfo->options.flDescribeBehavior.any(DescribeBehavior::OutputLevel);
    }
    default: return false;
  }
}

// The analysis runs for the text as it stands. A text that it can't take apart leaves the column
// without base names; what it posted is a failure.
SQLRETURN analyse(cliStmt& stmt, const dataDescriptor& described, size_t column,
                  std::optional<AnalysedColumn>& analysed) {
  if (stmt.pDbcInfo->can(Capability::ExtendedDescribe)) {
    const dataDescriptor& named = *CLI_scrolNameBaseColumns(stmt, described);
    analysed = AnalysedColumn{sqlddGetExtendedDDEntry(named, column - 1),
                              nameCodePageOf(*stmt.pDbcInfo, named)};
    return SQL_SUCCESS;
  }
  // The number of diagnostic records before the parse tells two outcomes apart. If it has grown,
  // the parse reported an error and the call fails; if not, the text was merely beyond the parser,
  // and the column goes on with no base names.
  const size_t posted = stmt.diag.records.size();
  if (CLI_scrolParseQuery(stmt) != 0) {
    if (stmt.diag.records.size() != posted) return SQL_ERROR;
    analysed = AnalysedColumn{nullptr, stmt.pDbcInfo->cpLocalChar};
    return SQL_SUCCESS;
  }
  // Read only after the parse has succeeded. Its entries are taken to stand in the same order as
  // the result columns, so the same index serves both.
  const dataDescriptor& description = *stmt.analysedDescriptor;
  analysed = AnalysedColumn{sqlddGetExtendedDDEntry(description, column - 1),
                            nameCodePageOf(*stmt.pDbcInfo, description)};
  return SQL_SUCCESS;
}

}  // namespace

// Can be entered with a description already chosen, so it does not rely on the checks in
// checkedAttribute. Here a column beyond the description gives an empty answer and success, not an
// error.
SQLRETURN CLI_retrColAttributeValue(cliStmt& stmt, const dataDescriptor& description,
                                    SQLUSMALLINT column, SQLUSMALLINT field, const OutText& text,
                                    SQLLEN* number, bool& isString) {
  if (isCount(field)) return countAnswer(stmt, description, number);
  // Bookmarks of the fixed kind have no entry in the description, so they must be answered before
  // any entry is looked up.
  if (column == 0 && hasBookmarkColumn(stmt) && hasFixedBookmarks(stmt)) {
    text.setLength(0);
    return answerBookmark(stmt, description, field, number, isString);
  }
  const FieldRule* rule = ruleOf(field);
  if (!rule) return fail(stmt.diag, Msg::InvalidDescriptorField);
  if (description.entries.empty() || column > description.size()) {
    text.setLength(0);
    if (number) *number = 0;
    return SQL_SUCCESS;
  }
  // A server's bookmark column is described by the descriptor's first entry.
  std::optional<AnalysedColumn> analysed;
  // Column 0 is mapped to 1 for each lookup that follows, since they all subtract 1 to reach an
  // entry.
  if (answersFromText(stmt, description, column == 0 ? 1 : column, field)) {
    if (const SQLRETURN rc = analyse(stmt, description, column == 0 ? 1 : column, analysed);
        failed(rc))
      return rc;
  }
  const ColumnAnswers answers(stmt, description, column == 0 ? 1 : column, analysed);
  if (rule->answer == Answer::Number) {
    isString = false;
    if (number) *number = SQLLEN(answers.number(field));
    return SQL_SUCCESS;
  }
  // Set before the copy, so that the kind of answer is known whatever copyOut returns. For a text
  // the caller's number is left as it was.
  isString = true;
  // The answer may own its characters, as the type names do, so it has to live until copyOut has
  // read the view.
  const NamedText answer = answers.text(field);
  return copyOut(stmt, text, answer.view(), answer.codePage, column);
}

SQLRETURN CLI_retrColAttribute(cliStmt& stmt, SQLUSMALLINT column, SQLUSMALLINT field,
                               const OutText& text, SQLLEN* number, bool& isString) {
  return checkedAttribute(stmt, column, field, text, number, isString);
}

namespace {

// Separates the two families where they differ: whether column 0 is refused without bookmarks, and
// the argument's name in the trace.
enum class Generation { Odbc2, Odbc3 };

SQLRETURN colAttribute(const ApiFunction& api, Generation generation, SQLHSTMT hStmt,
                       SQLUSMALLINT iCol, SQLUSMALLINT field, SQLPOINTER rgbDesc,
                       SQLSMALLINT cbDescMax, SQLSMALLINT* pcbDesc, SQLLEN* pfDesc, bool wide) {
  // What the worker finds out is its own, as a kept worker outlives this frame.
  struct Found {
    SQLSMALLINT length = 0;
    bool isString = false;
  };
  const auto found = std::make_shared<Found>();
  SQLSMALLINT& length = found->length;
  const bool& isString = found->isString;
  // The length is written to the shared record and not straight to the application's pcbDesc,
  // which the worker fills only on success.
  const OutText text = wide ? OutText::wideBytes(rgbDesc, cbDescMax, &found->length)
                            : OutText::narrow(rgbDesc, cbDescMax, &found->length);
  // Captures by value, so its copy of the shared pointer keeps the record alive, and with it the
  // length that text points to. Inside it the record must be reached through found: the local
  // reference isString would be captured as a separate copy, and the trace would not see the
  // result.
  const auto worker = [=](cliStmt& stmt) {
    if (generation == Generation::Odbc2 && iCol == 0 && field != SQL_COLUMN_COUNT &&
        !hasBookmarkColumn(stmt)) {
      return fail(stmt.diag, Msg::InvalidColumnNumber);
    }
    const SQLRETURN rc = CLI_retrColAttribute(stmt, iCol, field, text, pfDesc, found->isString);
    if (pcbDesc && SQL_SUCCEEDED(rc)) *pcbDesc = found->length;
    return rc;
  };
  const char* fieldName = generation == Generation::Odbc2 ? "sDescType" : "fDescType";
  return onStatement(
      {api,
       {Check::sessionAlive, Check::noDataNeeded, preparedOrExecuted},
       {Trait::Asynchronous, Trait::Reroutes}},
      hStmt,
      [&](TraceArgs& t) {
        t.handle("hStmt", hStmt)
            .integer("iCol", iCol)
            .symbol(fieldName, ConstKind::DescField, field)
            .pointer("rgbDesc", rgbDesc)
            .integer("cbDescMax", cbDescMax)
            .pointer("pcbDesc", pcbDesc)
            .pointer("pfDesc", pfDesc);
        // Before success the outputs hold nothing worth tracing. After it, isString tells whether
        // the text buffer or the number was filled.
        if (t.phase() != TraceArgs::Phase::Success) return;
        if (isString) {
          t.outText("pCharAttribute", text).outInteger("psCharAttributeByteLen", &length);
        } else {
          t.outInteger("psCharAttributeByteLen", &length).outInteger("piNumericAttribute", pfDesc);
        }
      },
      KeptStatementWorker{worker, [&] { return KeptWorker(worker); }});
}

}  // namespace
}  // namespace zn8

using namespace zn8;

extern "C" {

// The ODBC 3 function. Column 0 without bookmarks succeeds here with an empty answer.
SQLRETURN SQL_API SQLColAttribute(SQLHSTMT hStmt, SQLUSMALLINT iCol, SQLUSMALLINT fDescType,
                                  SQLPOINTER rgbDesc, SQLSMALLINT cbDescMax, SQLSMALLINT* pcbDesc,
                                  SQLLEN* pfDesc) {
  return colAttribute(Api::ColAttribute, Generation::Odbc3, hStmt, iCol, fDescType, rgbDesc,
                      cbDescMax, pcbDesc, pfDesc, false);
}

// The last argument makes text answers UTF-16, with the buffer size taken in bytes.
SQLRETURN SQL_API SQLColAttributeW(SQLHSTMT hStmt, SQLUSMALLINT iCol, SQLUSMALLINT fDescType,
                                   SQLPOINTER rgbDesc, SQLSMALLINT cbDescMax, SQLSMALLINT* pcbDesc,
                                   SQLLEN* pfDesc) {
  return colAttribute(Api::ColAttributeW, Generation::Odbc3, hStmt, iCol, fDescType, rgbDesc,
                      cbDescMax, pcbDesc, pfDesc, true);
}

// The ODBC 2 function. Column 0 without bookmarks is an invalid column number here, unless
// SQL_COLUMN_COUNT is asked.
SQLRETURN SQL_API SQLColAttributes(SQLHSTMT hStmt, SQLUSMALLINT iCol, SQLUSMALLINT fDescType,
                                   SQLPOINTER rgbDesc, SQLSMALLINT cbDescMax, SQLSMALLINT* pcbDesc,
                                   SQLLEN* pfDesc) {
  return colAttribute(Api::ColAttributes, Generation::Odbc2, hStmt, iCol, fDescType, rgbDesc,
                      cbDescMax, pcbDesc, pfDesc, false);
}

// Combines the ODBC 2 rule for column 0 with UTF-16 text.
SQLRETURN SQL_API SQLColAttributesW(SQLHSTMT hStmt, SQLUSMALLINT iCol, SQLUSMALLINT fDescType,
                                    SQLPOINTER rgbDesc, SQLSMALLINT cbDescMax, SQLSMALLINT* pcbDesc,
                                    SQLLEN* pfDesc) {
  return colAttribute(Api::ColAttributesW, Generation::Odbc2, hStmt, iCol, fDescType, rgbDesc,
                      cbDescMax, pcbDesc, pfDesc, true);
}
}
