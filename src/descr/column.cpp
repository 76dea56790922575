// From a data-descriptor entry and its row of the type table to the values that ODBC asks for.
#include "descr/column.h"

#include "convert/convert.h"
#include "descr/internal.h"
#include "scan/query.h"

namespace zn8 {
namespace {

// Turns one record of an implementation descriptor into the values that ODBC reports: type codes,
// sizes, names and literal affixes. The constructor chooses the source once (result description,
// parameter description or the descriptor's own record) and leaves a normalised entry, its row of
// the type table and the extended info. The getters then combine these with settings of the
// connection and the statement, without fetching a description themselves. Sizes build on
// lengthInUnits and numberCharacters, and precision calls scale and radix so that the three agree.
// The object points into the connection, statement and description, so it must not outlive them.
constexpr AppType appTypeWithParameterNames{6};

// A row covers the range from first to last with both ends included, so one row can serve several
// encodings of a type; a type with a single code has it twice.
struct TypeName {
  SqlddType first;
  SqlddType last;
  std::string_view name;
};

// The lookup takes the first row that matches, so the order counts if ranges ever overlap.
// velmoranTypeName compares some of these texts literally: a change to INTEGER, BIGINT, LONG
// VARCHAR or TIMESTAMP here needs the same change there.
constexpr TypeName typeNames[] = {
    {SQLDD_NONE, SQLDD_NONE, " "},
    {SQLDD_INT4_BE, SQLDD_INT4_LE, "INTEGER"},
    {SQLDD_INT2_BE, SQLDD_INT2_LE, "SMALLINT"},
    {SQLDD_FLT16_QXR, SQLDD_FLT8_IEEE_LE, "DOUBLE"},
    {SQLDD_FLT4_QXR, SQLDD_FLT4_IEEE_LE, "REAL"},
    {SQLDD_DECIMAL, SQLDD_ZONED2, "DECIMAL"},
    {SQLDD_INT8_BE, SQLDD_INT8_LE, "BIGINT"},
    {SQLDD_LOBBLOC, SQLDD_LOBBLOC, "BLOB"},
    {SQLDD_LOBCLOC, SQLDD_LOBCLOC, "CLOB"},
    {SQLDD_LOBCDBCSLOC, SQLDD_LOBCDBCSLOC, "DBCLOB"},
    {SQLDD_ROWID, SQLDD_ROWID, "ROWID"},
    {SQLDD_DATE, SQLDD_DATE, "DATE"},
    {SQLDD_TIME, SQLDD_TIME, "TIME"},
    {SQLDD_TIMESTAMP, SQLDD_TIMESTAMP, "TIMESTAMP"},
    {SQLDD_FBYTES, SQLDD_FBYTES, "CHAR () FOR BIT DATA"},
    {SQLDD_VBYTES, SQLDD_VBYTES, "VARCHAR () FOR BIT DATA"},
    {SQLDD_LVBYTES, SQLDD_LVBYTES, "LONG VARCHAR FOR BIT DATA"},
    {SQLDD_FCSBCS, SQLDD_FCSBCS, "CHAR"},
    {SQLDD_VCSBCS, SQLDD_VCSBCS, "VARCHAR"},
    {SQLDD_LVCSBCS, SQLDD_LVCSBCS, "LONG VARCHAR"},
    {SQLDD_FCDBCS, SQLDD_FCDBCS, "GRAPHIC"},
    {SQLDD_VCDBCS, SQLDD_VCDBCS, "VARGRAPHIC"},
    {SQLDD_LVCDBCS, SQLDD_LVCDBCS, "LONG VARGRAPHIC"},
    {SQLDD_FCMIXED, SQLDD_FCMIXED, "CHAR"},
    {SQLDD_VCMIXED, SQLDD_VCMIXED, "VARCHAR"},
    {SQLDD_LVCMIXED, SQLDD_LVCMIXED, "LONG VARCHAR"},
    {SQLDD_SBCSDLINK, SQLDD_MIXEDDLINK, "DATALINK"},
    {SQLDD_LOBBYTES, SQLDD_LOBBYTES, "BLOB"},
    {SQLDD_LOBCSBCS, SQLDD_LOBCSBCS, "CLOB"},
    {SQLDD_LOBCDBCS, SQLDD_LOBCDBCS, "DBCLOB"},
    {SQLDD_LOBCMIXED, SQLDD_LOBCMIXED, "CLOB"},
    {SQLDD_XMLSTR_INTENC, SQLDD_XMLSTR_EXTENC, "XML"},
    {SQLDD_DECFLOAT, SQLDD_DECFLOAT, "DECFLOAT"},
    {SQLDD_BINARY, SQLDD_BINARY, "BINARY"},
    {SQLDD_VARBINARY, SQLDD_VARBINARY, "VARBINARY"},
    {SQLDD_BOOLEAN, SQLDD_BOOLEAN, "BOOL"},
    {SQLDD_XMLBIN, SQLDD_XMLBIN, "XML"},
    {SQLDD_TIMESTAMP_TIMEZONE, SQLDD_TIMESTAMP_TIMEZONE, "TIMESTAMP() WITH TIME ZONE"},
};

// For texts that the driver supplies itself; texts from the server go through named(), which finds
// their code page.
FieldText ownText(std::string_view text) { return {String(text), cpUtf8}; }

// Relies on the numeric order of the type codes: whatever lies between the two ends counts as
// having no length.
bool hasNoLength(SqlddType type) { return isBetween(type, SQLDD_ROW, SQLDD_BOOLEAN); }

// The result views a literal or the given name, never a text inside info, so it doesn't depend on
// the lifetime of info.
std::string_view velmoranTypeName(std::string_view name, const ExtendedDDInfo& info) {
  if (info.udtKind == UdtKind::Distinct) {
    for (std::string_view own : {"MONEY", "BYTE", "TEXT"})
      if (info.udtName == own) return own;
  }
  if (name == "LONG VARCHAR") return "LVARCHAR";
  if (name == "TIMESTAMP") return "DATETIME YEAR TO FRACTION(5)";
  // Only an always-generated identity column gets a serial name: INTEGER becomes SERIAL and BIGINT
  // becomes BIGSERIAL, while an identity column of another type, such as DECIMAL, keeps its name.
  if (info.generated != Generated::IdentityAlways) return name;
  if (name == "INTEGER") return "SERIAL";
  return name == "BIGINT" ? "BIGSERIAL" : name;
}

}  // namespace

const dataDescriptor* parameterDescription(const cliDescriptor& ipd) {
  // A nested description goes before the statement's. Null tells describeParameter to build the
  // entry from the descriptor's own record instead.
  if (ipd.pNestedDD) return ipd.pNestedDD.get();
  return ipd.pStmt ? ipd.pStmt->pDescribedInputDD.get() : nullptr;
}

DescribedColumn::DescribedColumn(const cliDescriptor& desc, size_t record)
    : dbc_(*desc.pDbc),
      stmt_(desc.pStmt),
      isResult_(desc.sDescrType == DescKind::IRD),
      info_(&noExtendedInfo()) {
  // The entry must be filled before its type can be looked up. Until the next line has run type_
  // is unset, so the two describe methods may use is(), which reads the entry, but not has() or
  // isNumeric().
  isResult_ ? describeResultColumn(desc, record) : describeParameter(desc, record);
  type_ = &typeDesc(dbc_, entry_.type);
}

void DescribedColumn::describeResultColumn(const cliDescriptor& desc, size_t record) {
  description_ = resultDescription(desc);
  // Record 0 is the bookmark column, which has no entry in the description. It gets a made-up
  // four-byte integer entry and keeps the blank extended info.
  isBookmark_ = record == 0;
  if (isBookmark_) {
    entry_ = {.type = SQLDD_INT4_BE, .length = sizeof(int32_t)};
    return;
  }
  // Records count from 1 and entries from 0, so record 1 is entry 0.
  entry_ = (*description_)[record - 1];
  if (const auto* info = sqlddGetExtendedDDEntry(*description_, record - 1)) info_ = info;
}

void DescribedColumn::describeParameter(const cliDescriptor& desc, size_t record) {
  description_ = parameterDescription(desc);
  if (!description_) {
    // No shift by one here: the descriptor's own records keep a slot for record 0.
    const cliImpDescRecord& own = desc.imp[record];
    entry_ = {.type = own.SQLDDType, .length = lengthWordOf(dbc_, own.SQLDDType, own)};
    // Entries carry this bias in their length and descriptor records don't. It is added here so
    // that lengthInUnits can treat both sources alike and take it off again.
    if (is(SQLDD_TIMESTAMP_TIMEZONE)) entry_.length += timeZoneLengthBias;
    return;
  }
  entry_ = (*description_)[record - 1];
  // This comes before the column size, which would otherwise be wiped for a type that has one in
  // the type table.
  if (hasNoLength(entry_.type)) entry_.length = 0;
  if (const uint32_t size = typeDesc(dbc_, entry_.type).columnSize) entry_.length = size;
  // For other application types info_ stays blank, so parameters then report no names from the
  // server.
  if (dbc_.pEnvInfo->sAppType != appTypeWithParameterNames) return;
  if (const auto* info = sqlddGetExtendedDDEntry(*description_, record - 1)) info_ = info;
}

// Decided by exclusion: any type without a sizedByLength flag counts as numeric, which is why
// displaySize still sorts out the types that have no length.
bool DescribedColumn::isNumeric() const { return !type_->flags.any(sizedByLength); }

// DBCLOB isn't among these, so length() has to name it separately.
bool DescribedColumn::isGraphic() const {
  const int16_t sqlType = type_->sqlType;
  return sqlType == SQL_GRAPHIC || sqlType == SQL_VARGRAPHIC || sqlType == SQL_LONGVARGRAPHIC;
}

bool DescribedColumn::showsUserType() const {
  return stmt_ && stmt_->stmtOptions.fReturnUserDefinedTypes && info_->udtKind != UdtKind::None;
}

// Only result columns are reported as user-defined; a parameter keeps its built-in type code here,
// even when typeName gives the user type's name.
int64_t DescribedColumn::conciseType() const {
  return isResult_ && showsUserType() ? SQL_USER_DEFINED_TYPE : type_->describedType;
}

// The date and time flag is tested first and so wins over a user-defined type. intervalCode then
// tells the date and time types apart.
int64_t DescribedColumn::verboseType() const {
  return has(TypeFlag::DateTime) ? SQL_DATETIME : conciseType();
}

int64_t DescribedColumn::intervalCode() const {
  if (is(SQLDD_DATE)) return SQL_CODE_DATE;
  if (is(SQLDD_TIME)) return SQL_CODE_TIME;
  return is(SQLDD_TIMESTAMP) ? SQL_CODE_TIMESTAMP : type_->describedType;
}

int64_t DescribedColumn::decfloatCharacters() const {
  // The entry's length is in bytes here and selects the format; any length but the short one
  // counts as Decimal128.
  return cTypeDesc(entry_.length == shortDecfloat.bytes ? CType::Decimal64 : CType::Decimal128)
      .displayLength;
}

int64_t DescribedColumn::numberCharacters() const {
  if (!is(SQLDD_DECFLOAT)) return entry_.precision() + signAndPoint;
  return decfloatIs(DecimalMap::DecfloatAsDouble) ? doubleTextLength : decfloatCharacters();
}

int64_t DescribedColumn::lengthInUnits() const {
  // A length below the bias is taken as it stands, so the subtraction can't go below zero.
  const bool biased = is(SQLDD_TIMESTAMP_TIMEZONE) && entry_.length >= timeZoneLengthBias;
  return biased ? entry_.length - timeZoneLengthBias : entry_.length;
}

int64_t DescribedColumn::length() const {
  if (type_->displaySize != 0) return type_->displaySize;
  if (isNumeric()) return numberCharacters();
  // With either setting lengths count bytes: a GRAPHIC column of 10 gives 20, while a VARCHAR of
  // 10 stays 10. This return comes first, so code units of 32 bits play no part then.
  if (dbc_.fGraphicLengthInBytes || dbc_.describeMapWord.has(DescribeMap::GraphicAsChar))
    return (isGraphic() || type_->sqlType == SQL_DBCLOB ? 2 : 1) * lengthInUnits();
  // Converts to characters of four bytes. A VARCHAR entry of 40 bytes gives 10, and so does a
  // graphic entry of 20 two-byte units.
  if (entry_.formatCode == codeUnits32) return lengthInUnits() / (has(TypeFlag::Graphic) ? 2 : 4);
  return lengthInUnits();
}

int64_t DescribedColumn::octetLength() const {
  // A date or time arrives in its C structure, whatever its form on the wire.
  if (has(TypeFlag::DateTime)) return type_->cBufferSize;
  if (type_->fixedLength != 0) return type_->fixedLength;
  // Graphic lengths count two-byte units, so a VARGRAPHIC of 10 takes 20 bytes.
  if (!isNumeric()) return (has(TypeFlag::Graphic) ? 2 : 1) * lengthInUnits();
  if (!is(SQLDD_DECFLOAT)) return numberCharacters();
  // Without a decfloat mapping the value keeps its own format and its byte length. With one, the
  // size is that of the C form: a double, or text of one or two bytes a character.
  if (!decfloatIs(DecimalMap::Decfloat)) return entry_.length;
  if (decfloatIs(DecimalMap::DecfloatAsDouble)) return sizeof(double);
  return (decfloatIs(DecimalMap::DecfloatAsChar) ? 1 : 2) * decfloatCharacters();
}

int64_t DescribedColumn::displaySize() const {
  if (type_->displaySize != 0) return type_->displaySize;
  // Bytes are shown as two hexadecimal digits each, so 10 bytes need 20 characters.
  if (type_->flags.any({TypeFlag::Binary, TypeFlag::BinaryXml})) return 2 * lengthInUnits();
  if (isNumeric()) return hasNoLength(entry_.type) ? 0 : numberCharacters();
  return (has(TypeFlag::Graphic) ? 2 : 1) * lengthInUnits();
}

int64_t DescribedColumn::precision() const {
  if (has(TypeFlag::PrecisionAndScale)) return entry_.precision();
  // This test must stay ahead of the next one: with nanosecond timestamps the precision is the
  // number of fraction digits, with extended timestamps alone it is the whole length in
  // characters.
  if (is(SQLDD_TIMESTAMP) && serverHas(dbc_, ServerFeature::NanosecondTimestamps)) return scale();
  if (is(SQLDD_TIMESTAMP))
    return serverHas(dbc_, ServerFeature::ExtendedTimestamps) ? entry_.length
                                                              : defaultFractionDigits;
  // With a radix of 2 a floating-point precision counts bits.
  if (type_->radix == binaryRadix && radix() == binaryRadix)
    return type_->sqlType == SQL_REAL ? realMantissaBits : doubleMantissaBits;
  // The table's value stands for every type but DECFLOAT, even when it is 0. An unmapped DECFLOAT
  // reports the digits of its format, one mapped to double those of a double, and one mapped to
  // text 0.
  if (type_->precision != 0 || !is(SQLDD_DECFLOAT)) return type_->precision;
  if (!decfloatIs(DecimalMap::Decfloat)) return decfloatDigits(entry_.length);
  return decfloatIs(DecimalMap::DecfloatAsDouble) ? doubleDigits : 0;
}

int64_t DescribedColumn::scale() const {
  if (has(TypeFlag::PrecisionAndScale)) return entry_.scale();
  const bool hasFraction = is(SQLDD_TIMESTAMP) &&
                           (serverHas(dbc_, ServerFeature::ExtendedTimestamps) ||
                            serverHas(dbc_, ServerFeature::NanosecondTimestamps)) &&
                           entry_.length >= timestampCharactersBeforeFraction;
  // An entry that is six characters longer than the part before the fraction has scale 6. The
  // length test above keeps a shorter one from giving a negative scale.
  return hasFraction ? entry_.length - timestampCharactersBeforeFraction : 0;
}

int64_t DescribedColumn::radix() const {
  if (is(SQLDD_DECFLOAT) && decfloatIs(DecimalMap::Decfloat))
    return decfloatIs(DecimalMap::DecfloatAsDouble) ? binaryRadix : 0;
  // Binary radix is reported only if the connection asks for it. precision() calls this method, so
  // that it counts bits exactly when the radix says so.
  if (type_->radix == binaryRadix && dbc_.floatPrecRadix != binaryRadix) return decimalRadix;
  return type_->radix;
}

int64_t DescribedColumn::updatable() const {
  const bool isSelect = stmt_ && stmt_->sStmtType == StmtType::Select;
  // Below the extended level the description doesn't settle whether a column can be updated, so a
  // query answers unknown and any other statement read-only.
  if (description_->describeLevel != DescribeLevel::Extended)
    return isSelect ? SQL_ATTR_READWRITE_UNKNOWN : SQL_ATTR_READONLY;
  // The patch flag makes a query's columns unknown too, except those whose values the server
  // writes itself; these keep the server's answer.
  if (isSelect && dbc_.patchFlags.has(Patch2::UpdatableUnknown) &&
      !isServerWritten(info_->generated))
    return SQL_ATTR_READWRITE_UNKNOWN;
  return info_->updatable ? SQL_ATTR_WRITE : SQL_ATTR_READONLY;
}

FieldText DescribedColumn::named(std::string_view text) const {
  if (description_ && description_->nameCodePage != 0)
    return {String(text), description_->nameCodePage};
  // A client code page of 0 or less counts as not set, and the connection's local one is used.
  const int32_t clientCodePage = dbc_.options.iClientCodepage;
  return {String(text), clientCodePage > 0 ? CodePage(clientCodePage) : dbc_.cpLocalChar};
}

FieldText DescribedColumn::name() const { return isBookmark_ ? ownText("0") : named(info_->name); }

FieldText DescribedColumn::label() const {
  // A bookmark has a blank label too, so it ends up with the name "0".
  return info_->label.empty() ? name() : named(info_->label);
}

FieldText DescribedColumn::baseColumnName() const {
  // Without extended describe there are no base column names to be had, so the column's own name
  // stands in.
  if (!dbc_.can(Capability::ExtendedDescribe)) return name();
  // A server may name a column's base column by the result column's own name, an alias among
  // them: the query's text tells which. The analysis keeps what it finds on the statement.
  const bool mayBeAlias = !info_->baseColumnName.empty() && info_->baseColumnName == info_->name;
  if (!mayBeAlias || !isResult_ || !stmt_ || !description_ || isBookmark_)
    return named(info_->baseColumnName);
  const dataDescriptor& analysed =
      *CLI_scrolNameBaseColumns(const_cast<cliStmt&>(*stmt_), *description_);
  // The position comes from pointer arithmetic, which needs info_ to point into this description.
  // It does here: the base name isn't empty, so info_ isn't the shared blank.
  const auto index = size_t(info_ - description_->extended.data());
  const ExtendedDDInfo* base = sqlddGetExtendedDDEntry(analysed, index);
  // Getting the same description back means that the analysis added nothing; the server's name is
  // then kept.
  if (&analysed == description_ || !base) return named(info_->baseColumnName);
  // The analysed description may have another code page, so named() would mislabel this text.
  return {base->baseColumnName, analysed.nameCodePage};
}

std::string_view CLI_ddBuiltInTypeName(SqlddType type) {
  for (const TypeName& row : typeNames)
    if (isBetween(type, row.first, row.last)) return row.name;
  return "N/A";
}

std::string_view DescribedColumn::builtInTypeName() const {
  return CLI_ddBuiltInTypeName(entry_.type);
}

FieldText DescribedColumn::typeName() const {
  if (showsUserType() && !info_->udtName.empty()) {
    // Cuts trailing blanks. For a schema of blanks only, find_last_not_of gives npos, and adding 1
    // wraps to 0, which leaves an empty schema.
    const String schema = info_->udtSchema.substr(0, info_->udtSchema.find_last_not_of(' ') + 1);
    // Schema "ABC  " and type T give "ABC"."T" in quotes; without a schema the bare name is
    // returned.
    return named(schema.empty() ? info_->udtName : '"' + schema + "\".\"" + info_->udtName + '"');
  }
  const std::string_view name = builtInTypeName();
  return ownText(dbc_.serverIs(ServerType::Velmoran) ? velmoranTypeName(name, *info_) : name);
}

// Unlike typeName this ignores the statement's option and neither trims nor quotes: schema ABC and
// type T give ABC.T. Any other kind gives an empty text.
FieldText DescribedColumn::userTypeName(UdtKind kind) const {
  if (info_->udtKind != kind) return ownText("");
  return named(info_->udtSchema.empty() ? info_->udtName : info_->udtSchema + '.' + info_->udtName);
}

// Prefix and suffix both ask this first, so a type has either both or neither.
bool DescribedColumn::hasLiteral() const {
  return type_->flags.any({TypeFlag::HasLength, TypeFlag::DateTime}) && !is(SQLDD_LOBBYTES);
}

bool DescribedColumn::isTrueBinary() const {
  return (type_->sqlType == SQL_BINARY || type_->sqlType == SQL_VARBINARY) &&
         serverHas(dbc_, ServerFeature::BinaryTypes);
}

FieldText DescribedColumn::literalPrefix() const {
  if (!hasLiteral()) return ownText("");
  if (isTrueBinary()) return ownText(type_->sqlType == SQL_BINARY ? "BINARY(X'" : "VARBINARY(X'");
  // Derby takes bytes only as a hexadecimal literal.
  if (type_->flags.has(TypeFlag::Binary) && dbc_.serverIs(ServerType::Derby)) return ownText("X'");
  return ownText(isGraphic() ? "G'" : "'");
}

FieldText DescribedColumn::literalSuffix() const {
  if (!hasLiteral()) return ownText("");
  // Each prefix ends with an opening quote, closed here. Only the BINARY and VARBINARY forms also
  // opened a parenthesis, so this test must match the one in literalPrefix.
  return ownText(isTrueBinary() ? "')" : "'");
}

}  // namespace zn8
