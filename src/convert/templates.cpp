// The three conversion templates, computed from their row rules by the compiler.
#include "convert/templates.h"

#include "convert/c_types.h"
#include "convert/codes.h"
#include "convert/convert.h"

namespace zn8 {
namespace {

using enum CLI_CTYPE_INDEX;
using Matrix = CLIENT_CONV_MATRIX;

class Columns {
 public:
  constexpr Columns(CType type) : bits_(uint64_t{1} << size_t(type)) {}
  constexpr Columns(CTypeList types) {
    for (CType type : types) bits_ |= Columns(type).bits_;
  }
  constexpr bool has(size_t column) const { return (bits_ >> column & 1) != 0; }
  constexpr Columns operator+(Columns other) const { return Columns(bits_ | other.bits_); }
  constexpr Columns operator-(Columns other) const { return Columns(bits_ & ~other.bits_); }

 private:
  constexpr explicit Columns(uint64_t bits) : bits_(bits) {}
  uint64_t bits_ = 0;
};

constexpr Columns oleOnlyNumbers{OleBool, OleCurrency};
constexpr Columns decfloats{Decimal64, Decimal128};
constexpr Columns numbers =
    Columns{Short,    UShort, Long,  ULong,  BigInt,  UBigInt,       TinyInt,
            UTinyInt, Bit,    Float, Double, Numeric, PackedDecimal, OleDecimal} +
    oleOnlyNumbers + decfloats;
constexpr Columns dates{Date, Time, Timestamp, OleDate};
constexpr Columns extendedTimestamps{TimestampExt, TimestampExtTz};
constexpr Columns texts{Char, WChar};
constexpr Columns strings = texts + Binary;

constexpr Flags<CellFlag> follows = CellFlag::LengthFollowsValue;

// How the values of a row are described to the server.
struct Described {
  int32_t length;
  SqlddType type;
  CodePageSelector codePage = NoCodePage;
  Flags<CellFlag> flags{};
};

// Fills the cells of one row, whose codes are named after the server form `form`.
class Row {
 public:
  consteval Row(Matrix& matrix, SqlddType type, std::string_view form, Described described)
      : row_(matrix[type]), form_(form), described_(described) {}

  consteval Row& cells(Columns columns, CLIENT_CONV_CODE function, CLIENT_CONV_CODE conv) {
    for (size_t column = 0; column < cTypeCount; ++column)
      if (columns.has(column)) set(column, function, conv);
    return *this;
  }

  // Each column gets the code of its own C type, served by the family's converter.
  consteval Row& family(CLIENT_CONV_CODE function, Columns columns) {
    for (size_t column = 0; column < cTypeCount; ++column)
      if (columns.has(column)) set(column, function, ownCode(column));
    return *this;
  }

  // Each column gets the code of its own C type, served by the dispatch itself.
  consteval Row& direct(Columns columns) {
    for (size_t column = 0; column < cTypeCount; ++column)
      if (columns.has(column)) set(column, ownCode(column), ownCode(column));
    return *this;
  }

  consteval Row& direct(CType column, CLIENT_CONV_CODE conv) { return cells(column, conv, conv); }

  consteval Row& alias(CType column, CType original) {
    row_[column] = row_[original];
    return *this;
  }

  // These two hold for the cells that follow.
  consteval Row& form(std::string_view form) {
    form_ = form;
    return *this;
  }
  consteval Row& described(Described described) {
    described_ = described;
    return *this;
  }

  consteval Row& fromClientBuffer() {
    return cells(ClientBuffer, CLIENT_CONV_STRING_CONVERSIONS, convCode("NONLOB_X_CLIENT_BUFFER"));
  }

 private:
  consteval CLIENT_CONV_CODE ownCode(size_t column) const {
    return convCode(form_, cTypeRows[column].form());
  }
  consteval void set(size_t column, CLIENT_CONV_CODE function, CLIENT_CONV_CODE conv) {
    const Described& as = described_;
    row_.cells[column] = {function, conv, as.length, nullable(as.type), as.codePage, as.flags};
  }

  ConvRow& row_;
  std::string_view form_;
  Described described_;
};

// The C type of the same representation is copied, with its bytes reversed if need be.
consteval void addBinaryNumbers(Matrix& m) {
  struct Rule {
    SqlddType type;
    std::string_view form;
    int32_t length;
    CLIENT_CONV_CODE family;
    CType native;
    std::string_view copy;
    Columns columns = numbers + dates + strings;
  };
  constexpr Columns dateless = numbers + strings;
  constexpr auto int2 = CLIENT_CONV_INT2_CONVERSIONS, int4 = CLIENT_CONV_INT4_CONVERSIONS,
                 int8 = CLIENT_CONV_INT8_CONVERSIONS, flt4 = CLIENT_CONV_FLOAT4_CONVERSIONS,
                 flt8 = CLIENT_CONV_FLOAT8_CONVERSIONS;
  constexpr Rule rules[] = {
      {SQLDD_INT2_BE, "INT2", 2, int2, Short, "SHORT_BR"},
      {SQLDD_INT2_LE, "INT2", 2, int2, Short, "SHORT"},
      {SQLDD_INT4_BE, "INT4", 4, int4, Long, "LONG_BR"},
      {SQLDD_INT4_LE, "INT4", 4, int4, Long, "LONG"},
      {SQLDD_INT8_BE, "INT8", 8, int8, BigInt, "BIGINT_BR", dateless},
      {SQLDD_INT8_LE, "INT8", 8, int8, BigInt, "BIGINT", dateless},
      {SQLDD_FLT4_QXR, "FLT4_QXR", 4, flt4, Float, "FLOAT"},
      {SQLDD_FLT4_IEEE_BE, "FLT4_IEEE", 4, flt4, Float, "FLOAT_BR"},
      {SQLDD_FLT4_IEEE_LE, "FLT4_IEEE", 4, flt4, Float, "FLOAT"},
      {SQLDD_FLT8_QXR, "FLT8_QXR", 8, flt8, Double, "DOUBLE"},
      {SQLDD_FLT8_IEEE_BE, "FLT8_IEEE", 8, flt8, Double, "DOUBLE_BR"},
      {SQLDD_FLT8_IEEE_LE, "FLT8_IEEE", 8, flt8, Double, "DOUBLE"},
  };
  for (const Rule& rule : rules)
    Row(m, rule.type, rule.form, {rule.length, rule.type})
        .family(rule.family, rule.columns - rule.native)
        .direct(rule.native, convCode(rule.form, rule.copy))
        .alias(Default, rule.native)
        .alias(DbChar, WChar);

  // Text for a REAL is sent as a DOUBLE.
  for (auto [real, wider] : {std::pair{SQLDD_FLT4_IEEE_BE, SQLDD_FLT8_IEEE_BE},
                             std::pair{SQLDD_FLT4_IEEE_LE, SQLDD_FLT8_IEEE_LE}})
    Row(m, real, "FLT4_IEEE", {4, wider, NoCodePage, follows})
        .family(flt4, texts)
        .alias(DbChar, WChar);
}

// The server's truth values, which travel as integers.
consteval void addTruthValues(Matrix& m) {
  constexpr auto int2 = CLIENT_CONV_INT2_CONVERSIONS;
  Row(m, SQLDD_BOOL, "INT2", {2, SQLDD_INT2_LE})
      .family(int2, numbers + dates + Binary - Short - decfloats)
      .direct(Short, convCode("INT2_X_SHORT_BR"))
      .alias(Default, OleBool)
      .form("BOOL")
      .family(int2, texts);

  // A truth value of one byte, from numbers and text; the SHORT cell is named in another form, as
  // its own would copy two bytes.
  Row(m, SQLDD_BOOLEAN, "INT2", {1, SQLDD_BOOLEAN})
      .family(int2, numbers + texts + Binary - Short - decfloats)
      .alias(Default, Bit)
      .alias(DbChar, WChar)
      .form("INT4")
      .family(int2, Short);
}

// A procedure's cursor comes as a handle of four bytes.
consteval void addCursorHandles(Matrix& m) {
  for (SqlddType type : {SQLDD_CURSOR_BE, SQLDD_CURSOR_LE})
    Row(m, type, "INT4", {4, type})
        .cells({ULong, Default, CursorHandle}, CLIENT_CONV_INT4_CONVERSIONS,
               convCode("INT4_X_ULONG"));
}

consteval void addDecimals(Matrix& m) {
  constexpr Columns columns = numbers + strings - oleOnlyNumbers;
  Row(m, SQLDD_DECIMAL, "DECIMAL", {0, SQLDD_DECIMAL})
      .family(CLIENT_CONV_DECIMAL_CONVERSIONS, columns)
      .direct(PackedDecimal);
  Row(m, SQLDD_ZONED, "ZONED", {0, SQLDD_DECIMAL}).family(CLIENT_CONV_ZONED_CONVERSIONS, columns);
  Row(m, SQLDD_ZONED2, "ZONED2", {0, SQLDD_DECIMAL}).family(CLIENT_CONV_ZONED_CONVERSIONS, columns);
  Row(m, SQLDD_DECFLOAT, "DECFLOAT", {0, SQLDD_DECFLOAT})
      .family(CLIENT_CONV_DECFLOAT_CONVERSIONS, columns - Binary);

  for (SqlddType type : {SQLDD_DECIMAL, SQLDD_ZONED, SQLDD_ZONED2, SQLDD_DECFLOAT}) {
    m[type][DbChar] = m[type][WChar];
    m[type][Default] = m[type][Char];
  }
}

consteval void addDatesAndTimes(Matrix& m) {
  constexpr auto datetime = CLIENT_CONV_DATETIME_CONVERSIONS;
  constexpr Columns widened = extendedTimestamps + Columns{WChar, Timestamp, OleDate};
  Row(m, SQLDD_DATE, "DATE", {10, SQLDD_DATE, CharSelector})
      .family(datetime, widened)
      .direct({Char, Binary, Date})
      .alias(Default, Date);
  Row(m, SQLDD_TIME, "TIME", {8, SQLDD_TIME, CharSelector})
      .family(datetime, widened)
      .direct({Char, Binary, Time})
      .alias(Default, Time);
  Row(m, SQLDD_TIMESTAMP, "TIMESTAMP", {32, SQLDD_TIMESTAMP, CharSelector})
      .family(datetime, {WChar, Date, Time, OleDate})
      .direct(extendedTimestamps + Columns{Char, Binary, Timestamp})
      .alias(Default, Timestamp);
  Row(m, SQLDD_TIMESTAMP_TIMEZONE, "TIMESTAMP_TZ", {38, SQLDD_TIMESTAMP_TIMEZONE, CharSelector})
      .family(datetime, {WChar, Date, Time})
      .direct(extendedTimestamps + Columns{Char, Timestamp})
      .alias(Default, TimestampExtTz);
}

constexpr auto fixedPointer = convCode("FIXED_X_CPTR");
constexpr auto varyingPointer = convCode("VARIABLE_X_CPTR");

consteval void addBytes(Matrix& m) {
  Row(m, SQLDD_ROWID, "VBYTES", {maxStringBytes, SQLDD_VBYTES}).direct(strings);
  Row(m, SQLDD_FBYTES, "FBYTES", {maxStringBytes, SQLDD_VBYTES, NoCodePage, follows})
      .direct(strings)
      .alias(Default, Binary)
      .direct(Ptr, fixedPointer);
  for (SqlddType type : {SQLDD_VBYTES, SQLDD_LVBYTES})
    Row(m, type, "VBYTES", {maxStringBytes, SQLDD_VBYTES})
        .direct(strings)
        .alias(Default, Binary)
        .direct(Ptr, varyingPointer)
        .fromClientBuffer();
  Row(m, SQLDD_BINARY, "BINARY", {maxStringBytes, SQLDD_VARBINARY, NoCodePage, follows})
      .direct(strings)
      .alias(Default, Binary)
      .direct(Ptr, fixedPointer);
  Row(m, SQLDD_VARBINARY, "VARBINARY", {maxStringBytes, SQLDD_VARBINARY})
      .direct(strings)
      .cells(Default, convCode("VBYTES_X_BINARY"), convCode("VARBINARY_X_BINARY"))
      .direct(Ptr, varyingPointer)
      .fromClientBuffer();
}

consteval void addCharacters(Matrix& m) {
  constexpr auto string = CLIENT_CONV_STRING_CONVERSIONS;
  constexpr Described single{maxStringBytes, SQLDD_VCMIXED, CharSelector, follows};
  constexpr Described mixed{maxStringBytes, SQLDD_VCMIXED, MixedSelector};
  constexpr Described fixedMixed{maxStringBytes, SQLDD_VCMIXED, MixedSelector, follows};
  constexpr Described graphic{maxGraphicChars, SQLDD_VCDBCS, GraphicSelector};
  constexpr Described fixedGraphic{maxGraphicChars, SQLDD_VCDBCS, GraphicSelector, follows};

  struct Rule {
    SqlddType type;
    std::string_view form;
    Described described;
    CType native;
    Columns converted;
    Columns parsedNumbers = numbers;
  };
  constexpr Rule rules[] = {
      {SQLDD_FCSBCS, "FCSBCS", single, Char, WChar},
      {SQLDD_VCSBCS, "VCSBCS", single, Char, WChar},
      {SQLDD_LVCSBCS, "VCSBCS", single, Char, WChar},
      {SQLDD_FCMIXED, "FCMIXED", fixedMixed, Char, {WChar, DbChar}},
      {SQLDD_VCMIXED, "VCMIXED", mixed, Char, {WChar, DbChar}},
      {SQLDD_LVCMIXED, "VCMIXED", mixed, Char, {WChar, DbChar}},
      {SQLDD_FCDBCS, "FCDBCS", fixedGraphic, DbChar, Char, numbers - decfloats},
      {SQLDD_VCDBCS, "VCDBCS", graphic, DbChar, Char, numbers - decfloats},
      {SQLDD_LVCDBCS, "VCDBCS", graphic, DbChar, Char},
  };
  for (const Rule& rule : rules) {
    Row row(m, rule.type, rule.form, rule.described);
    row.direct(strings + rule.native - rule.converted)
        .family(string, rule.converted)
        .alias(Default, rule.native)
        .form("STRING")
        .family(CLIENT_CONV_STRINGNUM_CONVERSIONS, rule.parsedNumbers)
        .family(CLIENT_CONV_STRINGDATE_CONVERSIONS, dates + extendedTimestamps);
    const bool varying = rule.form.starts_with('V');
    if (varying) row.fromClientBuffer();
    if (rule.described.codePage == CharSelector)
      row.direct(Ptr, varying ? varyingPointer : fixedPointer);
  }

  Row(m, SQLDD_NTSBCS, "NTSBCS", single).family(string, texts);
  Row(m, SQLDD_NTMIXED, "NTMIXED", fixedMixed).family(string, texts);

  for (auto [type, form] :
       {std::pair{SQLDD_SBCSDLINK, "SBCSDLINK"}, std::pair{SQLDD_MIXEDDLINK, "MIXEDDLINK"}})
    Row(m, type, form, {maxStringBytes, SQLDD_MIXEDDLINK, MixedSelector})
        .family(CLIENT_CONV_DATALINK_CONVERSIONS, texts)
        .alias(Default, Char);
}

constexpr auto lobFromClientBuffer = convCode("LOB_X_CLIENT_BUFFER");

consteval void addLobs(Matrix& m) {
  Row(m, SQLDD_LOBBLOC, "LOBBLOC", {4, SQLDD_LOBBLOC})
      .direct(BlobLocator)
      .alias(Default, BlobLocator);
  Row(m, SQLDD_LOBCLOC, "LOBCLOC", {4, SQLDD_LOBCLOC})
      .direct(ClobLocator)
      .alias(Default, ClobLocator);
  Row(m, SQLDD_LOBCDBCSLOC, "LOBCDBCSLOC", {4, SQLDD_LOBCDBCSLOC})
      .direct(DbclobLocator)
      .alias(Default, DbclobLocator);

  struct Rule {
    SqlddType type;
    std::string_view form;
    Described described;
    CType native;
    CType locator;
    std::string_view file;
  };
  constexpr Described bytes{maxLobBytes, SQLDD_LOBBYTES};
  constexpr Described single{maxLobBytes, SQLDD_LOBCMIXED, CharSelector, follows};
  constexpr Described mixed{maxLobBytes, SQLDD_LOBCMIXED, MixedSelector};
  constexpr Described graphic{maxLobGraphicChars, SQLDD_LOBCDBCS, GraphicSelector};
  constexpr Rule rules[] = {
      {SQLDD_LOBBYTES, "LOBBYTES", bytes, Binary, BlobLocator, "BLOB_FILE"},
      {SQLDD_LOBCSBCS, "LOBCSBCS", single, Char, ClobLocator, "CLOB_FILE"},
      {SQLDD_LOBCMIXED, "LOBCMIXED", mixed, Char, ClobLocator, "CLOB_FILE"},
      {SQLDD_LOBCDBCS, "LOBCDBCS", graphic, DbChar, DbclobLocator, "DBCLOB_FILE"},
  };
  for (const Rule& rule : rules)
    Row(m, rule.type, rule.form, rule.described)
        .family(CLIENT_CONV_LOB_CONVERSIONS, strings + rule.native)
        .alias(Default, rule.native)
        .direct(rule.locator)
        .cells(FileHandle, CLIENT_CONV_LOB_FILE_CONVERSIONS, convCode(rule.form, rule.file))
        .cells(ClientBuffer, CLIENT_CONV_LOB_CONVERSIONS, lobFromClientBuffer);
}

// Bytes are sent as XML that declares its own encoding, text as XML with an external one.
consteval void addXml(Matrix& m) {
  constexpr auto xml = CLIENT_CONV_XML_STRING_CONVERSIONS;
  for (SqlddType type : {SQLDD_XMLSTR_INTENC, SQLDD_XMLSTR_EXTENC}) {
    const bool internal = type == SQLDD_XMLSTR_INTENC;
    const std::string_view form = internal ? "XMLSTR_INTENC" : "XMLSTR_EXTENC";
    const Flags<CellFlag> asBytes = internal ? Flags<CellFlag>{} : follows;
    const Flags<CellFlag> asText = internal ? follows : Flags<CellFlag>{};
    Row(m, type, form, {0, SQLDD_XMLSTR_INTENC, NoCodePage, asBytes})
        .family(xml, Binary)
        .alias(Default, Binary)
        .cells(FileHandle, CLIENT_CONV_XML_STRING_FILE_CONVERSIONS, convCode(form, "BLOB_FILE"))
        .described({0, type})
        .cells(ClientBuffer, xml, lobFromClientBuffer)
        .described({0, SQLDD_XMLSTR_EXTENC, MixedSelector, asText})
        .family(xml, Char)
        .described({0, SQLDD_XMLSTR_EXTENC, Utf16Selector, asText})
        .family(xml, WChar)
        .described({0, SQLDD_XMLSTR_EXTENC, GraphicSelector, asText})
        .family(xml, DbChar);
  }
  Row(m, SQLDD_XMLBIN, "", {0, SQLDD_XMLBIN})
      .cells(BinaryXml, CLIENT_CONV_BINARY_CHAR_LOB_CONVERSIONS, convCode("LOBBYTES_X_BINARY"));
}

consteval Matrix withoutConversions() {
  Matrix m;
  for (ConvRow& row : m.rows) row[None].convFunction = row[None].conv = CLIENT_CONV_NONE;
  return m;
}

consteval Matrix makeBase() {
  Matrix m = withoutConversions();
  addBinaryNumbers(m);
  addTruthValues(m);
  addCursorHandles(m);
  addDecimals(m);
  addDatesAndTimes(m);
  addBytes(m);
  addCharacters(m);
  addLobs(m);
  addXml(m);
  stageThroughNeighbours(m);
  return m;
}

constexpr Matrix base = makeBase();

consteval void copyCells(Matrix& to, const Matrix& from, TypeList types, Columns columns) {
  for (SqlddType type : types)
    for (size_t column = 0; column < cTypeCount; ++column)
      if (columns.has(column)) to[type].cells[column] = from[type].cells[column];
}

consteval Matrix makeAdoNet() {
  Matrix m = withoutConversions();
  const struct {
    TypeList types;
    Columns columns;
  } kept[] = {
      {{SQLDD_INT4_BE}, {Short, Long, Default}},
      {{SQLDD_INT4_LE}, {Long, Default}},
      {{SQLDD_INT2_BE, SQLDD_INT2_LE}, {Short, Default}},
      {{SQLDD_BOOL}, {Short, OleBool, Default}},
      {{SQLDD_INT8_BE, SQLDD_INT8_LE}, {BigInt, Default}},
      {{SQLDD_FLT8_QXR}, {Double, OleDecimal, Default}},
      {{SQLDD_FLT8_IEEE_BE, SQLDD_FLT8_IEEE_LE}, {Double, Default}},
      {{SQLDD_FLT4_QXR}, {Float, Double, Default}},
      {{SQLDD_FLT4_IEEE_BE, SQLDD_FLT4_IEEE_LE}, {Float, Default}},
      {{SQLDD_DECIMAL, SQLDD_ZONED, SQLDD_ZONED2}, {Char, OleDecimal, Default}},
      {{SQLDD_DECFLOAT}, numbers + texts + Default - OleDecimal},
      {{SQLDD_LOBBLOC, SQLDD_LOBCLOC, SQLDD_LOBCDBCSLOC},
       {BlobLocator, ClobLocator, DbclobLocator, Default}},
      {{SQLDD_ROWID}, strings},
      {{SQLDD_DATE}, {Date, Timestamp, TimestampExt, Default}},
      {{SQLDD_TIME}, {Time, Default}},
      {{SQLDD_TIMESTAMP, SQLDD_TIMESTAMP_TIMEZONE}, extendedTimestamps + Timestamp + Default},
      {{SQLDD_FBYTES, SQLDD_VBYTES, SQLDD_LVBYTES}, {Binary, Default}},
      {{SQLDD_BINARY, SQLDD_VARBINARY}, strings + Columns{Default, Ptr, ClientBuffer}},
      {{SQLDD_NTSBCS, SQLDD_FCSBCS, SQLDD_VCSBCS, SQLDD_LVCSBCS}, texts + Default},
      {{SQLDD_NTMIXED, SQLDD_FCMIXED, SQLDD_VCMIXED, SQLDD_LVCMIXED}, texts + Default},
      {{SQLDD_FCDBCS, SQLDD_VCDBCS, SQLDD_LVCDBCS}, {WChar, DbChar, Default}},
      {{SQLDD_LOBBYTES}, {Binary, BlobLocator}},
      {{SQLDD_LOBCSBCS, SQLDD_LOBCMIXED}, texts + ClobLocator},
      {{SQLDD_LOBCDBCS}, {WChar, DbChar, DbclobLocator}},
      {{SQLDD_XMLSTR_INTENC, SQLDD_XMLSTR_EXTENC}, {Binary, Default, FileHandle, ClientBuffer}},
      {{SQLDD_XMLSTR_EXTENC}, texts + DbChar},
      {{SQLDD_CURSOR_BE, SQLDD_CURSOR_LE}, CursorHandle},
      {{SQLDD_XMLBIN}, BinaryXml},
  };
  for (const auto& [types, columns] : kept) copyCells(m, base, types, columns);
  return m;
}

consteval Matrix makeOleDb() {
  Matrix m = base;
  const Matrix empty;
  constexpr Columns notFromText = extendedTimestamps + Binary + OleDecimal;
  const struct {
    TypeList types;
    Columns columns;
  } dropped[] = {
      {{SQLDD_INT4_BE, SQLDD_INT4_LE, SQLDD_INT8_BE, SQLDD_INT8_LE}, DbChar},
      {{SQLDD_ZONED, SQLDD_ZONED2}, DbChar},
      {{SQLDD_INT2_BE, SQLDD_INT2_LE, SQLDD_DECIMAL}, {Binary, DbChar}},
      {{SQLDD_FLT4_QXR, SQLDD_FLT4_IEEE_BE, SQLDD_FLT4_IEEE_LE}, {Binary, DbChar}},
      {{SQLDD_FLT8_QXR, SQLDD_FLT8_IEEE_BE, SQLDD_FLT8_IEEE_LE}, {Binary, DbChar}},
      {{SQLDD_DECFLOAT}, {DbChar, OleDecimal}},
      {{SQLDD_DATE, SQLDD_TIME, SQLDD_TIMESTAMP}, extendedTimestamps + Binary},
      {{SQLDD_FCSBCS, SQLDD_VCSBCS, SQLDD_LVCSBCS}, notFromText},
      {{SQLDD_FCMIXED, SQLDD_VCMIXED, SQLDD_LVCMIXED}, notFromText},
      {{SQLDD_FCDBCS, SQLDD_VCDBCS, SQLDD_LVCDBCS}, notFromText},
      {{SQLDD_LOBCSBCS, SQLDD_LOBCDBCS, SQLDD_LOBCMIXED}, Binary},
      {{SQLDD_XMLSTR_INTENC}, texts + DbChar},
  };
  for (const auto& [types, columns] : dropped) copyCells(m, empty, types, columns);
  for (size_t row = typeRow(SQLDD_ROW); row < sqlddTypeRows; ++row) m.rows[row] = {};
  return m;
}

constexpr Matrix adoNet = makeAdoNet();
constexpr Matrix oleDb = makeOleDb();

}  // namespace

const CLIENT_CONV_MATRIX& baseTemplate() { return base; }
const CLIENT_CONV_MATRIX& adoNetOutputTemplate() { return adoNet; }
const CLIENT_CONV_MATRIX& oleDbOutputTemplate() { return oleDb; }

}  // namespace zn8
