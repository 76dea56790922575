// The checks and type adjustments of a parameter bind. Nothing is sent to the server.
#include "exec/bind.h"

#include <algorithm>

#include "api/frame.h"
#include "convert/convert.h"
#include "descr/descr.h"
#include "platform/drda/drda.h"

namespace zn8 {
namespace {

// One row of the table that typeOf searches: the SQL type that the application names and the
// server type that the bind starts from.
struct BoundType {
  SQLSMALLINT sqlType;
  SqlddType type;
};

// These are only starting types. Bind may still exchange one for a locator, a LOB, a native binary
// type or binary XML, once it knows the C type, the options and the server.
constexpr BoundType boundTypes[] = {
    {SQL_CHAR, SQLDD_FCMIXED},
    {SQL_VARCHAR, SQLDD_VCMIXED},
    {SQL_LONGVARCHAR, SQLDD_LVCMIXED},
    {SQL_WCHAR, SQLDD_FCDBCS},
    {SQL_GRAPHIC, SQLDD_FCDBCS},
    {SQL_WVARCHAR, SQLDD_VCDBCS},
    {SQL_VARGRAPHIC, SQLDD_VCDBCS},
    {SQL_WLONGVARCHAR, SQLDD_LVCDBCS},
    {SQL_LONGVARGRAPHIC, SQLDD_LVCDBCS},
    {SQL_BINARY, SQLDD_FBYTES},
    {SQL_VARBINARY, SQLDD_VBYTES},
    {SQL_LONGVARBINARY, SQLDD_LVBYTES},
    {SQL_BIT, SQLDD_INT2_LE},  // or BOOLEAN: chooseServerType
    {SQL_TINYINT, SQLDD_FCSBCS},
    {SQL_BIGINT, SQLDD_INT8_LE},
    {SQL_NUMERIC, SQLDD_DECIMAL},
    {SQL_DECIMAL, SQLDD_DECIMAL},
    {SQL_INTEGER, SQLDD_INT4_LE},
    {SQL_SMALLINT, SQLDD_INT2_LE},
    {SQL_FLOAT, SQLDD_FLT8_IEEE_LE},
    {SQL_DOUBLE, SQLDD_FLT8_IEEE_LE},
    {SQL_REAL, SQLDD_FLT4_IEEE_LE},
    {SQL_DATE, SQLDD_DATE},
    {SQL_TYPE_DATE, SQLDD_DATE},
    {SQL_TIME, SQLDD_TIME},
    {SQL_TYPE_TIME, SQLDD_TIME},
    {SQL_TIMESTAMP, SQLDD_TIMESTAMP},
    {SQL_TYPE_TIMESTAMP, SQLDD_TIMESTAMP},
    {SQL_TYPE_TIMESTAMP_WITH_TIMEZONE, SQLDD_TIMESTAMP_TIMEZONE},
    {SQL_BLOB, SQLDD_LOBBYTES},
    {SQL_CLOB, SQLDD_LOBCMIXED},
    {SQL_DBCLOB, SQLDD_LOBCDBCS},
    {SQL_BLOB_LOCATOR, SQLDD_LOBBLOC},
    {SQL_CLOB_LOCATOR, SQLDD_LOBCLOC},
    {SQL_DBCLOB_LOCATOR, SQLDD_LOBCDBCSLOC},
    {SQL_DATALINK, SQLDD_SBCSDLINK},
    {SQL_XML, SQLDD_XMLSTR_EXTENC},
    {SQL_DECFLOAT, SQLDD_DECFLOAT},
    {SQL_BOOLEAN, SQLDD_BOOLEAN},
    {SQL_CURSORHANDLE, SQLDD_CURSOR_LE},
};

// A type that gives way to another, for some C type or for all.
struct Replacement {
  SqlddType from;
  SqlddType to;
  // None makes the replacement hold for every C type, as in the rows of longTypesAsLobs, which
  // leave it out.
  CType cType = CType::None;
};

// A LOB turns into a locator only when the C type is the locator of the same kind; with any other
// C type its value itself is bound.
constexpr Replacement locatorTypes[] = {
    {SQLDD_LOBCMIXED, SQLDD_LOBCLOC, CType::ClobLocator},
    {SQLDD_LOBBYTES, SQLDD_LOBBLOC, CType::BlobLocator},
    {SQLDD_LOBCDBCS, SQLDD_LOBCDBCSLOC, CType::DbclobLocator},
};
// Applied only when the connection's fLongDataCompat option is on.
constexpr Replacement longTypesAsLobs[] = {{SQLDD_LVCMIXED, SQLDD_LOBCMIXED},
                                           {SQLDD_LVCDBCS, SQLDD_LOBCDBCS},
                                           {SQLDD_LVBYTES, SQLDD_LOBBYTES}};

constexpr SQLSMALLINT microsecondDigits = 6;
constexpr SQLSMALLINT nanosecondDigits = 9;
constexpr SQLSMALLINT picosecondDigits = 12;

bool isAnyOf(auto value, std::initializer_list<decltype(value)> choices) {
  return std::ranges::count(choices, value) != 0;
}

// SQLDD_NONE marks an SQL type without a row; chooseServerType turns it into a refusal.
SqlddType typeOf(SQLSMALLINT sqlType) {
  const auto* row = std::ranges::find(boundTypes, sqlType, &BoundType::sqlType);
  return row == std::end(boundTypes) ? SQLDD_NONE : row->type;
}

// Without a server connection every feature counts as absent.
bool serverHas(const cliDbc& dbc, ServerFeature feature) {
  return dbc.pConHandle && dbc.pConHandle->server.has(feature);
}

bool isDateTimeStructure(CType type) {
  return isAnyOf(type, {CType::Date, CType::Time, CType::Timestamp, CType::OleDate,
                        CType::TimestampExt, CType::TimestampExtTz});
}

// Posts the message with the parameter's number, so that the application can tell which bind was
// refused. The row stays unknown, as a bind concerns no single row.
SQLRETURN refuse(cliDiagArea& diag, Msg message, SQLUSMALLINT iPar) {
  CLI_errPostMsg(message, diag, unknownRow, iPar);
  return SQL_ERROR;
}

// The checks run in order and the first that fails names the message, so a dead session is
// reported ahead of a statement that still waits for data.
std::optional<Msg> stateRefusal(const cliStmt& stmt) {
  for (const auto* check : {&Check::sessionAlive, &Check::noDataNeeded}) {
    if (!check->holds(stmt)) return check->otherwise;
  }
  return std::nullopt;
}

// Writes the application's and the server's side of a parameter under the same number, so that the
// two descriptors stay in step. Callers must have passed iPar through isParameterNumber first,
// since it is narrowed to 16 bits here.
void store(cliStmt& stmt, SQLUSMALLINT iPar, const cliAppDescRecord& app,
           const cliImpDescRecord& imp) {
  const auto number = static_cast<int16_t>(iPar);
  CLI_descrSetAppRec(*stmt.pAPD, number, app);
  CLI_descrSetImpRec(*stmt.pIPDExternal, number, imp);
  // The count only grows: binding parameter 5 and then parameter 2 leaves it at 5.
  stmt.cParams = std::max(stmt.cParams, number);
}

// Numbers start at 1 and end at 32767, the largest that the descriptors' 16-bit record number can
// hold.
bool isParameterNumber(SQLUSMALLINT iPar) { return iPar >= 1 && iPar <= INT16_MAX; }

// One bind. Each step adjusts the types and sizes, and names the message if it refuses them.
class Bind {
 public:
  using Refusal = std::optional<Msg>;

  // The parameter is copied into given_, so the steps may change its size and scale while the
  // caller's argument stays as it was.
  Bind(cliStmt& stmt, SQLUSMALLINT iPar, const InternalParameter& given,
       CType driverCType = CType::None)
      : stmt_(stmt), dbc_(*stmt.pDbcInfo), iPar_(iPar), given_(given), driverCType_(driverCType) {}

  // The order matters. The default C type comes from the server type, the replacements need both,
  // and the size must be fitted before precision and scale are judged by it. The steps change only
  // this object, so a refusal leaves the statement's earlier bind in place.
  Refusal check() {
    for (auto step : {&Bind::chooseServerType, &Bind::checkCursorHandle, &Bind::chooseCType,
                      &Bind::checkConversion, &Bind::checkArguments, &Bind::checkPrecision,
                      &Bind::checkBufferLength, &Bind::checkScale}) {
      if (const Refusal refusal = (this->*step)()) return refusal;
    }
    return std::nullopt;
  }

  // The executions of a chain share one data descriptor.
  bool changesChainedParameter() const {
    // Outside a chain a parameter may be rebound with other types at will.
    if (!dbc_.pChainStmt) return false;
    const cliDescriptor& apd = *stmt_.pAPD;
    const cliDescriptor& ipd = *stmt_.pIPDExternal;
    // The descriptor holds the nullable form of the type, as record() stores it, so the new type
    // must be put in that form before the two are compared.
    if (iPar_ <= ipd.sCount && ipd.imp[iPar_].SQLDDType != nullable(type_)) return true;
    if (iPar_ > apd.sCount) return false;
    const cliAppDescRecord& held = apd.app[iPar_];
    // Precision and scale count only for C types made of digits. The new bind is taken to have
    // scale 0, so a held scale of 2 makes even an otherwise equal bind a change.
    const bool hasDigits = cType_ == CType::Numeric || cType_ == CType::PackedDecimal;
    return held.CType != cType_ ||
           (hasDigits && (held.Precision != precision() || held.Scale != 0));
  }

  // Must follow a check() without refusal, because it stores the types and sizes that the steps
  // settled on.
  void record() {
    // In a chain the data descriptor is shared and changesChainedParameter has ruled out a change
    // of type, so it is kept; otherwise it has to be built anew.
    if (!dbc_.pChainStmt) stmt_.invalidateInputDD();
    if (isLocator(cType_) ||
        (hasVariableLength(cType_) && is(TypeFlag::HasLength) && is(TypeFlag::Binary))) {
      stmt_.flDescState.set(DescState::LocatorBound);
    }
    if (type_ == SQLDD_XMLBIN) stmt_.fBinaryXmlSent = true;
    // A C type of fixed size brings its own buffer length and the application's capacity is
    // ignored; only the others use the capacity. truthValue remembers that SQL_BIT was asked for,
    // which the server type alone may not show.
    store(stmt_, iPar_,
          {.CType = cType_,
           .Precision = precision(),
           .pBuffer = given_.value,
           .iBufferLength = fixedSizeOf(cType_) != 0 ? fixedSizeOf(cType_) : given_.capacity,
           .OctetLengthPtr = given_.indicator},
          {.SQLDDType = nullable(type_),
           .Scale = given_.scale,
           .ParamType = given_.direction,
           .truthValue = given_.sqlType == SQL_BIT,
           .Length = static_cast<SQLLEN>(given_.size)});
  }

 private:
  // Looked up afresh at each call, so it follows type_: after a replacement, the flags and the
  // largest length are those of the new type.
  const SQLDD_TYPE_DESC& description() const { return typeDesc(dbc_, type_); }
  bool is(TypeFlag flag) const { return description().flags.has(flag); }
  // Only the numeric structure gets a precision here; every other C type, packed decimal included,
  // is stored with 0.
  uint32_t precision() const { return cType_ == CType::Numeric ? numericStructDigits : 0; }

  void replace(std::span<const Replacement> replacements) {
    for (const auto& [from, to, cType] : replacements) {
      if (type_ == from && (cType == CType::None || cType == cType_)) type_ = to;
    }
  }

  Refusal chooseServerType() {
    // The interval test has to come before the test for SQLDD_NONE: interval types have no row in
    // the table and would otherwise be reported as invalid rather than as not supported.
    type_ = typeOf(given_.sqlType);
    // ODBC's interval types are valid, but no server family that the driver serves holds one.
    if (isIntervalSqlType(given_.sqlType)) return Msg::NotCapable;
    if (type_ == SQLDD_NONE) return Msg::InvalidSqlType;
    if (given_.sqlType == SQL_BIT) type_ = CLI_typTruthValueType(dbc_);
    // A server with true binary types gets them in place of the byte-string types that the table
    // gives.
    if (serverHas(dbc_, ServerFeature::BinaryTypes)) {
      if (given_.sqlType == SQL_BINARY) type_ = SQLDD_BINARY;
      if (given_.sqlType == SQL_VARBINARY) type_ = SQLDD_VARBINARY;
    }
    // Binary XML needs both the application's binary C type and a server that takes it; otherwise
    // the value goes as XML text.
    if (given_.sqlType == SQL_XML && given_.cType == SQL_C_BINARYXML &&
        serverHas(dbc_, ServerFeature::BinaryXml)) {
      type_ = SQLDD_XMLBIN;
    }
    const bool lacksZones = !serverHas(dbc_, ServerFeature::TimeZones);
    return type_ == SQLDD_TIMESTAMP_TIMEZONE && lacksZones ? Refusal(Msg::NotCapable) : Refusal();
  }

  // Applies as soon as either side of the bind is a cursor. The parameter must be able to return
  // something, so plain input is refused, while input-output passes.
  Refusal checkCursorHandle() {
    const bool isCursor = given_.sqlType == SQL_CURSORHANDLE;
    if (!isCursor && given_.cType != SQL_C_CURSORHANDLE) return std::nullopt;
    const bool returnsCursors = dbc_.serverIs(ServerType::OpenV97) ||
                                dbc_.serverIs(ServerType::OpenV10) ||
                                dbc_.serverIs(ServerType::OpenV11);
    if (!returnsCursors || given_.direction == SQL_PARAM_INPUT) return Msg::NotCapable;
    if (given_.cType == SQL_C_CURSORHANDLE || given_.cType == SQL_C_DEFAULT) return std::nullopt;
    return Msg::InvalidConversion;
  }

  // A C type given by the driver wins over the application's. SQL_C_DEFAULT takes the default of
  // the server type already chosen, so it can differ between servers for the same SQL type.
  Refusal chooseCType() {
    if (driverCType_ != CType::None) {
      cType_ = driverCType_;
    } else {
      cType_ =
          given_.cType == SQL_C_DEFAULT ? description().defaultCType : cTypeIndex(given_.cType);
    }
    if (cType_ == CType::None) return Msg::InvalidCType;
    replace(locatorTypes);
    if (dbc_.options.fLongDataCompat) replace(longTypesAsLobs);
    return std::nullopt;
  }

  // Graphic text can become a number only if the server can convert it, the client's Unicode page
  // is UTF-16 and the server's own page is UTF-8.
  bool takesGraphicNumbers() const {
    return dbc_.can(Capability::GraphicToNumber) && isUtf16(dbc_.cpUnicode) &&
           dbc_.cpServer == cpUtf8;
  }

  Refusal checkConversion() {
    // SQL_TINYINT is sent as a character type, so it is recognised by its SQL type in the date and
    // time test.
    const bool isTiny = given_.sqlType == SQL_TINYINT;
    const bool toNumber = isAnyOf(type_, {SQLDD_INT2_LE, SQLDD_INT4_LE, SQLDD_INT8_LE,
                                          SQLDD_DECIMAL, SQLDD_FLT4_IEEE_LE, SQLDD_FLT8_IEEE_LE});
    if (((isTiny || is(TypeFlag::Number)) && isDateTimeStructure(cType_)) ||
        (toNumber && cType_ == CType::DbChar && !takesGraphicNumbers()) ||
        !inputCell(dbc_, type_, cType_).convertible()) {
      return Msg::InvalidConversion;
    }
    // The size that the application gave for SQL_TINYINT is ignored.
    if (isTiny) given_.size = 1;
    if (is(TypeFlag::HasLength) || is(TypeFlag::Xml)) fitStringType();
    return std::nullopt;
  }

  void fitStringType() {
    // An output parameter without a size takes it from its buffer, less one byte for the
    // terminator if output is null-terminated: a capacity of 100 gives 99.
    if (given_.size == 0 && given_.direction != SQL_PARAM_INPUT && given_.capacity > 0) {
      given_.size = static_cast<SQLULEN>(given_.capacity - (dbc_.options.fOutputNts ? 1 : 0));
    }
    // LOBs and XML have no wider type to go to, and a C type of fixed size is judged by
    // checkPrecision instead.
    const bool canWiden = !is(TypeFlag::Lob) && !is(TypeFlag::Xml) && hasVariableLength(cType_);
    if (canWiden && given_.size > description().maxLength) widen();
    given_.size = static_cast<uint32_t>(given_.size);
  }

  // Bytes stay bytes: as a character type they would be converted on their way.
  void widen() {
    // `from` is the long type tried first and `to` the LOB behind it. The later tests override the
    // earlier ones, so graphic text sent as UTF-8 ends with the mixed character pair.
    Replacement wider{SQLDD_LVCSBCS, SQLDD_LOBCSBCS};
    if (is(TypeFlag::Binary)) wider = {SQLDD_LVBYTES, SQLDD_LOBBYTES};
    if (is(TypeFlag::Graphic)) wider = {SQLDD_LVCDBCS, SQLDD_LOBCDBCS};
    if (is(TypeFlag::Graphic) && sendsWideTextAsUtf8()) wider = {SQLDD_LVCMIXED, SQLDD_LOBCMIXED};
    type_ = wider.from;
    // Measured against the long type just set. A size that still doesn't fit moves on to the LOB
    // if the server allows the promotion; otherwise the size is cut to what the long type holds.
    if (given_.size <= description().maxLength) return;
    if (dbc_.can(Capability::PromoteLongVar)) {
      type_ = wider.to;
    } else {
      given_.size = description().maxLength;
    }
  }

  // Wide text longer than a graphic field holds goes to a server whose own page is UTF-8 as UTF-8
  // text, whose field holds twice the characters of ASCII, so that the target's own length
  // decides what fits.
  bool sendsWideTextAsUtf8() const {
    return cType_ == CType::WChar && dbc_.cpServer == cpUtf8 &&
           !dbc_.can(Capability::CharToGraphic);
  }

  Refusal checkArguments() {
    // An input parameter needs a value or at least an indicator, which can say NULL by itself. A
    // pure output parameter may have neither.
    if (given_.direction != SQL_PARAM_OUTPUT && !given_.value && !given_.indicator) {
      return Msg::InvalidArgument;
    }
    return isParameterNumber(iPar_) ? Refusal() : Msg::InvalidParameterNumber;
  }

  Refusal checkPrecision() {
    const SQLULEN size = given_.size;
    const SQLULEN largest = description().maxLength;
    bool valid = true;
    if (is(TypeFlag::PrecisionAndScale)) {
      // A NULL needs no precision: a value with digits is refused when it is sent.
      valid = size <= largest;
    } else if (is(TypeFlag::HasLength)) {
      // Sizes of variable-length C types have been through fitStringType; a value of fixed size
      // can't be widened, so it has to fit.
      valid = hasVariableLength(cType_) || size <= largest;
    } else if (type_ == SQLDD_DECFLOAT) {
      // Only the two exact digit counts are valid; a size between them is refused, not rounded up.
      valid = size == shortDecfloat.digits || size == longDecfloat.digits;
    } else if (!is(TypeFlag::Xml) && (!hasFreeFraction() || size > largest)) {
      // For types of fixed length the application's size is replaced, not refused. A timestamp
      // with a free fraction keeps its size unless that exceeds the largest.
      given_.size = description().fixedLength;
    }
    return valid ? Refusal() : Msg::InvalidPrecision;
  }

  // Whether the server lets a timestamp's fraction vary in length. Timestamps with a time zone
  // always do; plain ones need one of the two server features.
  bool hasFreeFraction() const {
    return type_ == SQLDD_TIMESTAMP_TIMEZONE ||
           (type_ == SQLDD_TIMESTAMP && (serverHas(dbc_, ServerFeature::ExtendedTimestamps) ||
                                         serverHas(dbc_, ServerFeature::NanosecondTimestamps)));
  }

  Refusal checkBufferLength() {
    const bool isBuffer = hasVariableLength(cType_) && cType_ != CType::Datalink;
    // SQL_SETPARAM_VALUE_MAX is -1 in ODBC, so -1 and 0 pass and -2 is refused.
    return isBuffer && given_.capacity < SQL_SETPARAM_VALUE_MAX ? Msg::InvalidLength : Refusal();
  }

  Refusal checkScale() {
    std::optional<SQLULEN> largest;
    if (is(TypeFlag::PrecisionAndScale)) {
      // With precision 5 a scale from 0 to 5 is valid and 6 is refused. A precision of 0 sets no
      // limit, in keeping with checkPrecision, which lets it through for NULLs.
      if (given_.size != 0) largest = given_.size;
    } else if (is(TypeFlag::HasLength) &&
               isAnyOf(cType_, {CType::Timestamp, CType::TimestampExt})) {
      // A timestamp structure written into a character type may show no more fraction digits than
      // both the structure and the server hold: TimestampExt gets 12 with extended timestamps, 9
      // with nanosecond ones and 6 otherwise.
      const SQLSMALLINT inStructure =
          cType_ == CType::Timestamp ? nanosecondDigits : picosecondDigits;
      largest = serverHas(dbc_, ServerFeature::ExtendedTimestamps)     ? inStructure
                : serverHas(dbc_, ServerFeature::NanosecondTimestamps) ? nanosecondDigits
                                                                       : microsecondDigits;
    }
    if (largest && (given_.scale < 0 || SQLULEN(given_.scale) > *largest)) return Msg::InvalidScale;
    // Where the fraction can't vary, the scale that the application gave is overwritten with 6.
    if (type_ == SQLDD_TIMESTAMP && !hasFreeFraction()) given_.scale = microsecondDigits;
    return std::nullopt;
  }

  cliStmt& stmt_;
  cliDbc& dbc_;
  const SQLUSMALLINT iPar_;
  // The steps adjust its size and scale, and record() stores the adjusted values.
  InternalParameter given_;
  const CType driverCType_;  // a C type that only the driver binds, in place of given_.cType
  SqlddType type_ = SQLDD_NONE;
  CType cType_ = CType::None;
};

}  // namespace

SQLRETURN CLI_execBindParameter(cliStmt& stmt, SQLUSMALLINT iPar, InternalParameter parameter,
                                cliDiagArea& diag) {
  // CType::None leaves the choice to the C type within the parameter itself.
  return CLI_execBindDriverParameter(stmt, iPar, parameter, CType::None, diag);
}

SQLRETURN CLI_execBindDriverParameter(cliStmt& stmt, SQLUSMALLINT iPar, InternalParameter parameter,
                                      CType cType, cliDiagArea& diag) {
  if (const auto refusal = stateRefusal(stmt)) return fail(diag, *refusal);
  Bind bind(stmt, iPar, parameter, cType);
  if (const auto refusal = bind.check()) return refuse(diag, *refusal, iPar);
  // Can be asked only after check(), which settles the types to compare, and must come before
  // record(), so that a refused bind leaves the chain's descriptors untouched.
  if (bind.changesChainedParameter()) return fail(diag, Msg::FunctionSequenceError);
  bind.record();
  return SQL_SUCCESS;
}

SQLRETURN CLI_execBindFileToParam(cliStmt& stmt, SQLUSMALLINT iPar, SQLSMALLINT sqlType,
                                  const cliFileRef& file, SQLLEN* indicator, cliDiagArea& diag) {
  // The session is tested by itself first, because the server's features are known only through a
  // connection. A server without LOBs is then reported ahead of a statement that waits for data.
  if (!Check::sessionAlive.holds(stmt)) return fail(diag, Check::sessionAlive.otherwise);
  if (!serverHas(*stmt.pDbcInfo, ServerFeature::Lobs)) return fail(diag, Msg::NotCapable);
  if (const auto refusal = stateRefusal(stmt)) return fail(diag, *refusal);
  if (!file.name || !file.options) return refuse(diag, Msg::InvalidArgument, iPar);
  if (!isAnyOf(int{sqlType}, {SQL_BLOB, SQL_CLOB, SQL_DBCLOB, SQL_XML})) {
    return refuse(diag, Msg::InvalidSqlType, iPar);
  }
  if (!isParameterNumber(iPar)) return fail(diag, Msg::InvalidParameterNumber);
  if (file.longestName < 0) return refuse(diag, Msg::InvalidLength, iPar);

  stmt.invalidateInputDD();
  // The application record points at the statement's own copy, not at the caller's structure, so
  // the entry must stay where it is for as long as the parameter is bound.
  cliFileRef& kept = stmt.pFileRefs[iPar] = file;
  // The caller passes no direction, so it follows from the statement: a CALL may write to the file
  // as well as read it, any other statement only reads it.
  const bool isCall = stmt.sStmtType == StmtType::Call;
  // Files don't pass through Bind: the server type comes straight from the table, and the
  // indicator goes to IndicatorPtr, where an ordinary bind uses OctetLengthPtr.
  store(stmt, iPar,
        {.CType = CType::FileHandle,
         .pBuffer = &kept,
         .iBufferLength = file.longestName,
         .IndicatorPtr = indicator},
        {.SQLDDType = nullable(typeOf(sqlType)),
         .ParamType = int16_t(isCall ? SQL_PARAM_INPUT_OUTPUT : SQL_PARAM_INPUT)});
  return SQL_SUCCESS;
}

}  // namespace zn8
