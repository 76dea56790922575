// SQLGetTypeInfo: the server's data types, as a result set that the driver builds without asking.
#include <algorithm>
#include <span>

#include "api/frame.h"
#include "attr/statement.h"
#include "catalog/catalog.h"
#include "convert/convert.h"
#include "descr/types.h"
#include "request/client_result.h"
#include "request/request.h"

namespace zn8 {
namespace {

// Has no row in typeInfoRows: checkType admits it for JDBC alone, and distinctRow writes its row.
constexpr int16_t distinctType = 2001;  // of JDBC applications

// ODBC fixes the order of these columns. typeRow appends its values by position, so a column
// added, moved or retyped here needs the same change there; distinctRow walks this table for its
// nulls. The first two columns are not nullable, which is why the rows pass false with those
// values.
constexpr CLI_frsColumnDef typeInfoColumns[] = {
    {"TYPE_NAME", SQLDD_VCSBCS, 0, 128},
    {"DATA_TYPE", SQLDD_INT2_LE, 0, 2},
    {"COLUMN_SIZE", nullable(SQLDD_INT4_LE), 0, 4},
    {"LITERAL_PREFIX", nullable(SQLDD_VCSBCS), 0, 128},
    {"LITERAL_SUFFIX", nullable(SQLDD_VCSBCS), 0, 128},
    {"CREATE_PARAMS", nullable(SQLDD_VCSBCS), 0, 128},
    {"NULLABLE", nullable(SQLDD_INT2_LE), 0, 2},
    {"CASE_SENSITIVE", nullable(SQLDD_INT2_LE), 0, 2},
    {"SEARCHABLE", nullable(SQLDD_INT2_LE), 0, 2},
    {"UNSIGNED_ATTRIBUTE", nullable(SQLDD_INT2_LE), 0, 2},
    {"FIXED_PREC_SCALE", nullable(SQLDD_INT2_LE), 0, 2},
    {"AUTO_UNIQUE_VALUE", nullable(SQLDD_INT2_LE), 0, 2},
    {"LOCAL_TYPE_NAME", nullable(SQLDD_VCSBCS), 0, 128},
    {"MINIMUM_SCALE", nullable(SQLDD_INT2_LE), 0, 2},
    {"MAXIMUM_SCALE", nullable(SQLDD_INT2_LE), 0, 2},
    {"SQL_DATA_TYPE", nullable(SQLDD_INT2_LE), 0, 2},
    {"SQL_DATETIME_SUB", nullable(SQLDD_INT2_LE), 0, 2},
    {"NUM_PREC_RADIX", nullable(SQLDD_INT4_LE), 0, 4},
    {"INTERVAL_PRECISION", nullable(SQLDD_INT2_LE), 0, 2},
};

constexpr size_t oneTypeCapacity = 94;
constexpr size_t allTypesCapacity = 1600;

// Where a row of the table holds: every bit of its mask must describe the connection.
enum Where : uint8_t {
  // Has no bits, so a row with this mask passes the test in findRow on every connection.
  Anywhere = 0,
  OnVelmoran = 0x1,
  OffVelmoran = 0x2,
  WithBinary = 0x4,  // the server has BINARY and VARBINARY of their own
  WithoutBinary = 0x8,
  OnDerby = 0x10,
};

enum class Create : uint8_t { None, Length, PrecisionScale, Precision };
// None and Zero differ in the result: None leaves both scale columns null, Zero reports 0 in both.
enum class Scale : uint8_t { None, Decimal, Zero, Timestamp };
enum class Radix : uint8_t { None, Decimal, Float };

struct TypeInfoRow {
  int16_t sqlType;
  uint8_t where;
  const char* name;
  const char* prefix;  // null: the type has no literal form
  const char* suffix;
  Create create;
  Scale scale;
  Radix radix;
  int16_t datetimeSub;  // 0: no date or time type
};

constexpr const char* quote = "'";
// Derby takes bytes only as a hexadecimal literal, and has no BLOB function to make one a BLOB.
constexpr const char* hexQuote = "X'";

// The first row that holds for the connection describes a type.
constexpr TypeInfoRow typeInfoRows[] = {
    {SQL_XML, Anywhere, "XML", nullptr, nullptr, Create::None, Scale::None, Radix::None, 0},
    {SQL_DECFLOAT, Anywhere, "DECFLOAT", nullptr, nullptr, Create::Precision, Scale::Zero,
     Radix::Decimal, 0},
    {SQL_CLOB, Anywhere, "CLOB", quote, quote, Create::Length, Scale::None, Radix::None, 0},
    {SQL_BLOB, OnVelmoran, "BLOB", nullptr, nullptr, Create::Length, Scale::None, Radix::None, 0},
    {SQL_BLOB, OnDerby, "BLOB", "CAST(X'", "' AS BLOB)", Create::Length, Scale::None, Radix::None,
     0},
    {SQL_BLOB, Anywhere, "BLOB", "BLOB(X'", "')", Create::Length, Scale::None, Radix::None, 0},
    {SQL_LONGVARBINARY, OnDerby, "LONG VARCHAR FOR BIT DATA", hexQuote, quote, Create::None,
     Scale::None, Radix::None, 0},
    {SQL_LONGVARBINARY, Anywhere, "LONG VARCHAR FOR BIT DATA", quote, quote, Create::None,
     Scale::None, Radix::None, 0},
    {SQL_VARBINARY, WithBinary, "VARBINARY", "VARBINARY(X'", "')", Create::Length, Scale::None,
     Radix::None, 0},
    {SQL_VARBINARY, WithoutBinary | OnDerby, "VARCHAR () FOR BIT DATA", hexQuote, quote,
     Create::Length, Scale::None, Radix::None, 0},
    {SQL_VARBINARY, WithoutBinary, "VARCHAR () FOR BIT DATA", quote, quote, Create::Length,
     Scale::None, Radix::None, 0},
    {SQL_BINARY, WithBinary, "BINARY", "BINARY(X'", "')", Create::Length, Scale::None, Radix::None,
     0},
    {SQL_BINARY, WithoutBinary | OnDerby, "CHAR () FOR BIT DATA", hexQuote, quote, Create::Length,
     Scale::None, Radix::None, 0},
    {SQL_BINARY, WithoutBinary, "CHAR () FOR BIT DATA", quote, quote, Create::Length, Scale::None,
     Radix::None, 0},
    {SQL_LONGVARCHAR, OnVelmoran, "LVARCHAR", quote, quote, Create::None, Scale::None, Radix::None,
     0},
    {SQL_LONGVARCHAR, Anywhere, "LONG VARCHAR", quote, quote, Create::None, Scale::None,
     Radix::None, 0},
    {SQL_CHAR, Anywhere, "CHAR", quote, quote, Create::Length, Scale::None, Radix::None, 0},
    {SQL_NUMERIC, Anywhere, "NUMERIC", nullptr, nullptr, Create::PrecisionScale, Scale::Decimal,
     Radix::Decimal, 0},
    {SQL_DECIMAL, Anywhere, "DECIMAL", nullptr, nullptr, Create::PrecisionScale, Scale::Decimal,
     Radix::Decimal, 0},
    {SQL_INTEGER, Anywhere, "INTEGER", nullptr, nullptr, Create::None, Scale::Zero, Radix::Decimal,
     0},
    {SQL_SMALLINT, Anywhere, "SMALLINT", nullptr, nullptr, Create::None, Scale::Zero,
     Radix::Decimal, 0},
    {SQL_BIGINT, Anywhere, "BIGINT", nullptr, nullptr, Create::None, Scale::Zero, Radix::Decimal,
     0},
    {SQL_FLOAT, Anywhere, "FLOAT", nullptr, nullptr, Create::None, Scale::None, Radix::Float, 0},
    {SQL_REAL, Anywhere, "REAL", nullptr, nullptr, Create::None, Scale::None, Radix::Float, 0},
    {SQL_DOUBLE, OnVelmoran, "DOUBLE PRECISION", nullptr, nullptr, Create::None, Scale::None,
     Radix::Float, 0},
    {SQL_DOUBLE, Anywhere, "DOUBLE", nullptr, nullptr, Create::None, Scale::None, Radix::Float, 0},
    {SQL_VARCHAR, Anywhere, "VARCHAR", quote, quote, Create::Length, Scale::None, Radix::None, 0},
    {SQL_TYPE_DATE, Anywhere, "DATE", quote, quote, Create::None, Scale::None, Radix::None, 1},
    {SQL_TYPE_TIME, Anywhere, "TIME", quote, quote, Create::None, Scale::Zero, Radix::None, 2},
    {SQL_TYPE_TIMESTAMP, OnVelmoran, "DATETIME YEAR TO FRACTION(5)", quote, quote, Create::None,
     Scale::Timestamp, Radix::None, 3},
    {SQL_TYPE_TIMESTAMP, Anywhere, "TIMESTAMP", quote, quote, Create::None, Scale::Timestamp,
     Radix::None, 3},
    {SQL_TYPE_TIMESTAMP_WITH_TIMEZONE, Anywhere, "TIMESTAMP() WITH TIME ZONE", nullptr, nullptr,
     Create::None, Scale::Timestamp, Radix::None, 4},
    {SQL_VARGRAPHIC, OnVelmoran, "NVARCHAR", nullptr, nullptr, Create::Length, Scale::None,
     Radix::None, 0},
    {SQL_VARGRAPHIC, Anywhere, "VARGRAPHIC", "G'", quote, Create::Length, Scale::None, Radix::None,
     0},
    {SQL_GRAPHIC, OnVelmoran, "NCHAR", nullptr, nullptr, Create::Length, Scale::None, Radix::None,
     0},
    {SQL_GRAPHIC, Anywhere, "GRAPHIC", "G'", quote, Create::Length, Scale::None, Radix::None, 0},
    {SQL_LONGVARGRAPHIC, OnVelmoran, "LONG VARGRAPHIC", nullptr, nullptr, Create::None, Scale::None,
     Radix::None, 0},
    {SQL_LONGVARGRAPHIC, Anywhere, "LONG VARGRAPHIC", "G'", quote, Create::None, Scale::None,
     Radix::None, 0},
    {SQL_DBCLOB, OnVelmoran, "DBCLOB", nullptr, nullptr, Create::Length, Scale::None, Radix::None,
     0},
    {SQL_DBCLOB, Anywhere, "DBCLOB", "G'", quote, Create::Length, Scale::None, Radix::None, 0},
    {SQL_DATALINK, Anywhere, "DATALINK", nullptr, nullptr, Create::None, Scale::None, Radix::None,
     0},
    {SQL_BOOLEAN, Anywhere, "BOOL", nullptr, nullptr, Create::None, Scale::None, Radix::None, 0},
};

bool serverHas(const cliDbc& dbc, ServerFeature feature) {
  return dbc.pConHandle && dbc.pConHandle->server.has(feature);
}

// Sets one bit of each opposed pair, and OnDerby besides. A Derby server without binary types
// gives 0x2 | 0x8 | 0x10 = 0x1A.
uint8_t whereOf(const cliDbc& dbc) {
  const bool velmoran = dbc.serverIs(ServerType::Velmoran);
  const bool binary = serverHas(dbc, ServerFeature::BinaryTypes);
  return (velmoran ? OnVelmoran : OffVelmoran) | (binary ? WithBinary : WithoutBinary) |
         (dbc.serverIs(ServerType::Derby) ? OnDerby : Anywhere);
}

// A row holds when the bits of its mask are a subset of the connection's. For 0x1A and
// SQL_VARBINARY, the WithBinary row fails (0x4), and the row with 0x18 is found ahead of the plain
// WithoutBinary row, which would hold too. A special row must therefore stand above a general one.
// The result is null for a type without a row, such as SQL_BIT, and otherwise points into the
// constant table.
const TypeInfoRow* findRow(const cliDbc& dbc, int16_t sqlType) {
  const uint8_t where = whereOf(dbc);
  for (const TypeInfoRow& row : typeInfoRows)
    if (row.sqlType == sqlType && (row.where & where) == row.where) return &row;
  return nullptr;
}

bool isGraphic(int16_t type) {
  return type == SQL_GRAPHIC || type == SQL_VARGRAPHIC || type == SQL_LONGVARGRAPHIC ||
         type == SQL_DBCLOB;
}

bool isLocator(int16_t type) {
  return type == SQL_BLOB_LOCATOR || type == SQL_CLOB_LOCATOR || type == SQL_DBCLOB_LOCATOR;
}

// The ODBC 2 and wide names of types, as the rows know them.
int16_t mapRequested(int16_t type) {
  // Codes not named here pass unchanged, for checkType to judge. The table needs just one code per
  // type this way; without this step SQL_WVARCHAR, say, would find no row.
  switch (type) {
    case SQL_WCHAR: return SQL_GRAPHIC;
    case SQL_WVARCHAR: return SQL_VARGRAPHIC;
    case SQL_WLONGVARCHAR: return SQL_LONGVARGRAPHIC;
    case SQL_DATE: return SQL_TYPE_DATE;
    case SQL_TIME: return SQL_TYPE_TIME;
    case SQL_TIMESTAMP: return SQL_TYPE_TIMESTAMP;
    case SQL_BLOB_LOCATOR - 1: return SQL_BLOB;  // 30
    case SQL_CLOB_LOCATOR - 1: return SQL_CLOB;  // 40
    default: return type;
  }
}

// XML and DECFLOAT are what the describe options make of them.
std::optional<int16_t> describedAs(const cliDbc& dbc, int16_t type) {
  // The first option set in this order wins, so XmlAsClob beats XmlAsBlob. An empty result means
  // that the type stands as itself. CLI_getTypeInfo uses the value to answer a request for one
  // type, while listed uses its presence to leave the type out of the full list.
  if (type == SQL_XML) {
    if (dbc.describeMapWord.has(DescribeMap::XmlAsClob)) return SQL_CLOB;
    if (dbc.describeMapWord.has(DescribeMap::XmlAsBlob)) return SQL_BLOB;
    if (dbc.describeMapWord.has(DescribeMap::XmlAsDbclob)) return SQL_DBCLOB;
  } else if (type == SQL_DECFLOAT) {
    if (dbc.decimalMapWord.has(DecimalMap::DecfloatAsChar)) return SQL_VARCHAR;
    if (dbc.decimalMapWord.has(DecimalMap::DecfloatAsGraphic)) return SQL_VARGRAPHIC;
    if (dbc.decimalMapWord.has(DecimalMap::DecfloatAsDouble)) return SQL_DOUBLE;
  }
  return std::nullopt;
}

// ODBC's types that no server family of the driver has: a GUID and the intervals.
bool isOdbcTypeOfNoServer(int16_t type) {
  // The range test works because ODBC numbers its interval types without gaps between these two.
  return type == SQL_GUID || (type >= SQL_INTERVAL_YEAR && type <= SQL_INTERVAL_MINUTE_TO_SECOND);
}

// Msg::None when the type is one to answer for. A type of ODBC's that the server lacks is
// answered with no rows.
Msg checkType(const cliDbc& dbc, int16_t type) {
  if (isLocator(type)) return Msg::FunctionSequenceError;
  // Graphic types are accepted even where the server offers none: oneType then adds no row, and
  // the application gets an empty result set, not an error.
  if (isGraphic(type) || isOdbcTypeOfNoServer(type)) return Msg::None;
  switch (type) {
    case SQL_ALL_TYPES:
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_REAL:
    case SQL_LONGVARCHAR:
    case SQL_LONGVARBINARY:
    case SQL_CLOB:
    case SQL_BLOB:
    case SQL_XML:
    case SQL_DECFLOAT:
    case SQL_BIGINT:
    case SQL_DATALINK:
    case SQL_CURSORHANDLE:
    case SQL_BOOLEAN: return Msg::None;
    case distinctType:
      return dbc.pEnvInfo->sAppType == AppType::Jdbc ? Msg::None : Msg::InvalidSqlType;
    default: return sqlddTypeOf(dbc, type) != SQLDD_NONE ? Msg::None : Msg::InvalidSqlType;
  }
}

// With LongDataCompat the long types are described as the LOBs that stand for them.
struct RowTypes {
  int16_t described, reported;
};
// Both types of a pair give the same answer. With the option set, SQL_LONGVARCHAR and SQL_CLOB are
// each named CLOB, with the size of a CLOB, under the code SQL_LONGVARCHAR. For that reason listed
// drops the LOB codes, or the full list could show the row twice.
RowTypes rowTypesOf(const cliDbc& dbc, int16_t type) {
  if (!dbc.options.fLongDataCompat) return {type, type};
  switch (type) {
    case SQL_LONGVARCHAR:
    case SQL_CLOB: return {SQL_CLOB, SQL_LONGVARCHAR};
    case SQL_LONGVARBINARY:
    case SQL_BLOB: return {SQL_BLOB, SQL_LONGVARBINARY};
    case SQL_LONGVARGRAPHIC:
    case SQL_DBCLOB: return {SQL_DBCLOB, SQL_LONGVARGRAPHIC};
    default: return {type, type};
  }
}

}  // namespace

int32_t typeInfoColumnSize(const cliDbc& dbc, int16_t type) {
  const SQLDD_TYPE_DESC& desc = typeDesc(dbc, baseType(sqlddTypeOf(dbc, type)));
  const bool decimalRadix = dbc.floatPrecRadix == 10;
  const int32_t lobSize = dbc.iLobMaxColumnSize;
  switch (type) {
    case SQL_FLOAT:
    // Must agree with radixOf, which reports 10 or 2 from the same floatPrecRadix: a size in
    // digits beside a radix of 2 would mislead the application.
    case SQL_DOUBLE: return decimalRadix ? doubleDigits : doubleMantissaBits;
    case SQL_REAL: return decimalRadix ? desc.precision : realMantissaBits;
    case SQL_TYPE_TIMESTAMP:
      // The date and time take 19 characters and the point one, so 12, 9 and 6 fraction digits
      // give 32, 29 and 26. typeRow tests the features in the same order for the scales.
      return serverHas(dbc, ServerFeature::ExtendedTimestamps)     ? 32
             : serverHas(dbc, ServerFeature::NanosecondTimestamps) ? 29
                                                                   : 26;
    case SQL_TYPE_TIMESTAMP_WITH_TIMEZONE: return 38;
    case SQL_CLOB:
    case SQL_BLOB:
      if (lobSize > 0) return lobSize;
      break;
    case SQL_DBCLOB:
      // Halved because a DBCLOB is measured in two-byte characters: a setting of 1000 reports 500.
      if (lobSize > 0) return lobSize / 2;
      break;
    // An XML value has no length of its own: it is as long as a LOB's can be, as the server's
    // catalog describes an XML column.
    case SQL_XML: return lobSize > 0 ? lobSize : INT32_MAX;
    default: break;
  }
  // The comparison is unsigned, so a length above 2147483647 is cut to that value; a bare cast
  // could turn it negative.
  return static_cast<int32_t>(std::min<uint32_t>(desc.maxLength, INT32_MAX));
}

namespace {

// Writes rows straight into a client result set, which must have been begun beforehand and is
// opened after the last row. An object holds references to the connection and the result set, so
// it must not outlive them.
class TypeInfoBuilder {
 public:
  TypeInfoBuilder(const cliDbc& dbc, cliClientResultSet& block) : dbc_(dbc), block_(block) {}

  // In the order of DATA_TYPE, as ODBC has it; the list's order ranks the rows of one code.
  void allTypes() {
    Vector<int16_t> types;
    for (const TypeInfoEntry& entry : dbc_.typeInfoList)
      if (listed(entry)) types.push_back(entry.sqlType);
    // Sorts by the code that the row will report, not by the list's own: for an ODBC 2 application
    // SQL_TYPE_DATE (91) ranks as SQL_DATE (9). An unstable sort could swap types that report the
    // same code, such as SQL_CHAR and SQL_GRAPHIC on Velmoran under ODBC 2.
    std::ranges::stable_sort(types, {}, [&](int16_t type) { return dataTypeOf(type); });
    for (const int16_t type : types) typeRow(type);
    if (dbc_.pEnvInfo->sAppType == AppType::Jdbc) distinctRow();
  }

  // A type that is unsupported, or not in the list, adds no row and raises no error. Unlike the
  // full list, a request for a LOB is answered even with LongDataCompat, under the long type's
  // code.
  void oneType(int16_t type) {
    if (type == distinctType) return distinctRow();
    if (!offersGraphic() && isGraphic(type)) return;
    const auto entry = std::ranges::find(dbc_.typeInfoList, type, &TypeInfoEntry::sqlType);
    if (entry != dbc_.typeInfoList.end() && entry->supported) typeRow(type);
  }

 private:
  // Velmoran counts without graphicEnabled because its NCHAR and NVARCHAR stand in the table under
  // the graphic codes.
  bool offersGraphic() const { return dbc_.graphicEnabled || dbc_.serverIs(ServerType::Velmoran); }

  bool listed(const TypeInfoEntry& entry) const {
    const int16_t type = entry.sqlType;
    if (!entry.supported) return false;
    if (dbc_.options.fLongDataCompat &&
        (type == SQL_CLOB || type == SQL_BLOB || type == SQL_DBCLOB))
      return false;
    if (isGraphic(type) && !offersGraphic()) return false;
    // A type that the options describe as another is left out, since the application sees its
    // columns as that other type.
    if (type == SQL_XML || type == SQL_DECFLOAT) return !describedAs(dbc_, type);
    if (type == SQL_TYPE_TIMESTAMP_WITH_TIMEZONE) return serverHas(dbc_, ServerFeature::TimeZones);
    return true;
  }

  void append(const ClientRow& row) { CLI_frsAppendData(block_, row.bytes(), startsRow); }

  // A name and a number; every later column is a null of its own type.
  void distinctRow() {
    ClientRow row;
    row.text("DISTINCT", false).smallint(distinctType, false);
    // Skips the two columns already written and takes the types from typeInfoColumns, so this part
    // follows a change of the table. The default branch serves the four-byte integers; a column of
    // another type would need a case of its own.
    for (const CLI_frsColumnDef& column : std::span(typeInfoColumns).subspan(2)) {
      switch (baseType(column.type)) {
        case SQLDD_VCSBCS: row.text({}); break;
        case SQLDD_INT2_LE: row.smallint({}); break;
        default: row.integer({}); break;
      }
    }
    append(row);
  }

  void typeRow(int16_t type) {
    // Two codes run through this method: described finds the name, literal form, size and flags,
    // and reported goes into the type columns. The calls on row below follow typeInfoColumns one
    // for one.
    const auto [described, reported] = rowTypesOf(dbc_, type);
    const TypeInfoRow* info = findRow(dbc_, described);
    if (!info) return;  // a type of no server family
    const SQLDD_TYPE_DESC& desc = typeDesc(dbc_, baseType(sqlddTypeOf(dbc_, described)));
    const bool velmoran = dbc_.serverIs(ServerType::Velmoran);
    const bool numeric = desc.flags.has(TypeFlag::Number);
    const TimestampFraction fraction =
        serverHas(dbc_, ServerFeature::ExtendedTimestamps)     ? TimestampFraction::Free
        : serverHas(dbc_, ServerFeature::NanosecondTimestamps) ? TimestampFraction::Nanoseconds
                                                               : TimestampFraction::Microseconds;

    const int16_t dataType = dataTypeOf(type);
    // ODBC splits a datetime into a general code and a subcode. SQL_TYPE_TIME gives SQL_DATETIME
    // (9) here and 2 in SQL_DATETIME_SUB, while DATA_TYPE has 92, or 10 for ODBC 2.
    int16_t sqlDataType = info->datetimeSub ? int16_t{SQL_DATETIME} : reported;
    // Applies under ODBC 3 as well, whereas DATA_TYPE makes this change for ODBC 2 applications
    // alone.
    if (velmoran && reported == SQL_GRAPHIC) sqlDataType = SQL_CHAR;
    if (velmoran && reported == SQL_VARGRAPHIC) sqlDataType = SQL_VARCHAR;

    ClientRow row;
    row.text(info->name, false)
        .smallint(dataType, false)
        .integer(typeInfoColumnSize(dbc_, described));
    row.text(optionalText(info->prefix)).text(optionalText(info->suffix));
    row.text(createParams(info->create));
    row.smallint(SQL_NULLABLE);
    row.smallint(desc.flags.has(TypeFlag::Character) ? 1 : 0);
    row.smallint(desc.searchable);
    // Zero says signed; a type that is no number gets null, as the question does not apply to it.
    row.smallint(numeric ? std::optional<int16_t>(0) : std::nullopt);
    row.smallint(
        described == SQL_BIGINT || described == SQL_INTEGER || described == SQL_SMALLINT ? 1 : 0);
    row.smallint(numeric ? std::optional<int16_t>(0) : std::nullopt);
    row.text({});
    const auto [minimum, maximum] = scalesOf(info->scale, fraction);
    row.smallint(minimum).smallint(maximum);
    row.smallint(sqlDataType);
    row.smallint(info->datetimeSub ? std::optional<int16_t>(info->datetimeSub) : std::nullopt);
    row.integer(radixOf(info->radix));
    row.smallint({});
    append(row);
  }

  // The code that the row reports for a type of the list.
  int16_t dataTypeOf(int16_t type) const {
    const auto [described, reported] = rowTypesOf(dbc_, type);
    // Codes exchanged by rowTypesOf are the same in both ODBC versions, so the translation is
    // needed just where nothing was exchanged. allTypes sorts by this result too, which keeps the
    // order and the column in step.
    if (reported == described && !dbc_.pEnvInfo->fOdbc3) return odbc2TypeOf(reported);
    return reported;
  }

  int16_t odbc2TypeOf(int16_t type) const {
    // Undoes mapRequested for the datetimes: a request for SQL_DATE becomes SQL_TYPE_DATE for the
    // lookup and is reported as SQL_DATE again to an ODBC 2 application.
    switch (type) {
      case SQL_TYPE_DATE: return SQL_DATE;
      case SQL_TYPE_TIME: return SQL_TIME;
      case SQL_TYPE_TIMESTAMP: return SQL_TIMESTAMP;
      default: break;
    }
    if (dbc_.serverIs(ServerType::Velmoran) && type == SQL_GRAPHIC) return SQL_CHAR;
    if (dbc_.serverIs(ServerType::Velmoran) && type == SQL_VARGRAPHIC) return SQL_VARCHAR;
    return type;
  }

  std::optional<std::string_view> createParams(Create create) const {
    switch (create) {
      case Create::Length: return "LENGTH";
      case Create::PrecisionScale:
        return dbc_.patchFlags.has(Patch2::SpacedCreateParams) ? "PRECISION, SCALE"
                                                               : "PRECISION,SCALE";
      case Create::Precision: return "PRECISION";
      case Create::None: break;
    }
    return std::nullopt;
  }

  // The digits of a server's timestamps: as many as the type is given, up to twelve, or always
  // six or nine.
  enum class TimestampFraction : uint8_t { Free, Microseconds, Nanoseconds };

  static std::pair<std::optional<int16_t>, std::optional<int16_t>> scalesOf(
      Scale scale, TimestampFraction fraction) {
    switch (scale) {
      case Scale::Decimal: return {0, 31};
      case Scale::Zero: return {0, 0};
      case Scale::Timestamp:
        // A fixed number of digits gives equal bounds: six-digit timestamps report 6 and 6, while
        // a free fraction reports 0 and 12.
        return fraction == TimestampFraction::Free          ? std::pair{0, 12}
               : fraction == TimestampFraction::Nanoseconds ? std::pair{9, 9}
                                                            : std::pair{6, 6};
      case Scale::None: break;
    }
    return {};
  }

  std::optional<int32_t> radixOf(Radix radix) const {
    switch (radix) {
      case Radix::Decimal: return 10;
      case Radix::Float: return dbc_.floatPrecRadix == 10 ? 10 : 2;
      case Radix::None: break;
    }
    return std::nullopt;
  }

  static std::optional<std::string_view> optionalText(const char* text) {
    // A string_view may not be built from a null pointer, so the test must come first; the empty
    // result becomes a null column.
    return text ? std::optional<std::string_view>(text) : std::nullopt;
  }

  const cliDbc& dbc_;
  cliClientResultSet& block_;
};

SQLRETURN CLI_getTypeInfo(cliStmt& stmt, int16_t dataType) {
  cliDbc& dbc = *stmt.pDbcInfo;
  cliStmtOptions& options = stmt.stmtOptions;
  bool cursorTypeChanged = false;
  // A scrollable setting, chosen or default, is turned to forward-only before anything else.
  // Msg::NotCapable and Msg::InvalidAttributeValue end the call; after other outcomes the change
  // is remembered and reported at the end.
  if ((cursorKindOf(options).word | options.stmtDefaultWord).has(CursorAttr::Scrollable)) {
    const Msg outcome =
        CLI_optAdjustCursorAttrs(stmt, SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_FORWARD_ONLY);
    if (outcome == Msg::NotCapable || outcome == Msg::InvalidAttributeValue)
      return fail(stmt.diag, Msg::NotCapable);
    cursorTypeChanged = true;
  }
  if (!Check::noDataNeeded.holds(stmt)) return fail(stmt.diag, Msg::FunctionSequenceError);

  // The checks work on the codes of the rows, so the mapping comes first. The describe options
  // come after the check, so that SQL_XML is checked as itself and then, with XmlAsBlob, looked up
  // as SQL_BLOB.
  int16_t type = mapRequested(dataType);
  if (const Msg refusal = checkType(dbc, type); refusal != Msg::None)
    return fail(stmt.diag, refusal);
  type = describedAs(dbc, type).value_or(type);
  // Tested before beginClientResultSet, so that no new result set is begun on a statement whose
  // cursor is open.
  if (stmt.isCursorOpen()) return fail(stmt.diag, Msg::InvalidCursorState);

  const bool all = type == SQL_ALL_TYPES;
  TypeInfoBuilder builder(
      dbc, beginClientResultSet(stmt, typeInfoColumns, all ? allTypesCapacity : oneTypeCapacity));
  all ? builder.allTypes() : builder.oneType(type);
  // Runs even when no row was added: a type that the server lacks yields an open, empty result
  // set.
  CLI_frsOpenResultSet(stmt);
  // The call succeeded, but the application must learn that its cursor type was changed.
  return cursorTypeChanged ? warn(stmt.diag, Msg::OptionValueChanged) : SQL_SUCCESS;
}

// Both entry points come here. onStatement gets the session check, the trace of the arguments and
// the work itself; the checks that depend on the statement's state are made in CLI_getTypeInfo, in
// its own order.
SQLRETURN getTypeInfo(SQLHSTMT hStmt, SQLSMALLINT dataType) {
  return onStatement(
      {Api::GetTypeInfo, {Check::sessionAlive}}, hStmt,
      [&](TraceArgs& t) {
        t.handle("hStmt", hStmt).symbol("fSqlType", ConstKind::SqlType, dataType);
      },
      [&](cliStmt& stmt) { return CLI_getTypeInfo(stmt, dataType); });
}

}  // namespace

extern "C" {

SQLRETURN SQL_API SQLGetTypeInfo(SQLHSTMT hStmt, SQLSMALLINT fSqlType) {
  return getTypeInfo(hStmt, fSqlType);
}

// No string argument: the same function.
SQLRETURN SQL_API SQLGetTypeInfoW(SQLHSTMT hStmt, SQLSMALLINT fSqlType) {
  return getTypeInfo(hStmt, fSqlType);
}
}

}  // namespace zn8
