// What is known of each server type before a connection adjusts it.
#include <zn8cli.h>

#include "convert/convert.h"
#include "convert/templates.h"

namespace zn8 {
namespace {

using enum TypeFlag;
using Ole = OleDbType;

// A row under construction. Unless told otherwise, a value is sent under its own type.
struct Desc : SQLDD_TYPE_DESC {
  // describedType starts equal to sqlType. The two part only where a later step overwrites
  // describedType, as the locator rows do here and a connection's mappings do in its own copy of
  // the table.
  constexpr Desc(int16_t sql, int16_t sqlda, CType cType, Ole ole, Flags<TypeFlag> typeFlags) {
    sqlType = describedType = sql;
    sqldaType = sqlda;
    defaultCType = cType;
    oledbType = ole;
    flags = typeFlags;
    // Long is tested first because the long types carry HasLength too. With the tests swapped,
    // SQL_LONGVARCHAR would come out as SQL_SEARCHABLE instead of SQL_PRED_CHAR.
    searchable = flags.has(Long)        ? SQL_PRED_CHAR
                 : flags.has(HasLength) ? SQL_SEARCHABLE
                                        : SQL_PRED_BASIC;
  }

  // Returns a changed copy, so calls can be chained in constant expressions and a shared base row
  // such as smallint stays as it was. When two calls in a chain set the same field, the later one
  // wins. The cast lets a plain int constant fill an unsigned or enum field.
  template <class Field, class Value>
  constexpr Desc with(Field SQLDD_TYPE_DESC::*field, Value value) const {
    Desc desc = *this;
    desc.*field = Field(value);
    return desc;
  }
  constexpr Desc upTo(uint32_t length) const { return with(&Desc::maxLength, length); }
  constexpr Desc unsearchable() const { return with(&Desc::searchable, SQL_PRED_NONE); }
  // The length on the wire and the length of the C buffer are separate because they can differ: a
  // date is 10 bytes on the wire but sizeof(DATE_STRUCT) in the application.
  constexpr Desc sized(uint32_t wireBytes, uint32_t cBytes) const {
    return with(&Desc::fixedLength, wireBytes).with(&Desc::cBufferSize, cBytes);
  }
  constexpr Desc shown(uint32_t size) const {
    return with(&Desc::columnSize, size).with(&Desc::displaySize, size);
  }
  // Without asGraphic, graphic input is sent under the same type as other input.
  constexpr Desc sentAs(SqlddType type, SqlddType asGraphic = SQLDD_NONE) const {
    return with(&Desc::inputType, nullable(type))
        .with(&Desc::inputGraphicType, nullable(asGraphic != SQLDD_NONE ? asGraphic : type));
  }
  // The digits serve as maxLength, precision and columnSize alike, while display also leaves room
  // for a sign: a smallint has 5 digits but needs 6 characters for -32768.
  constexpr Desc number(uint32_t bytes, uint32_t digits, uint32_t base, uint32_t display) const {
    return sized(bytes, bytes)
        .upTo(digits)
        .with(&Desc::precision, digits)
        .with(&Desc::radix, base)
        .with(&Desc::columnSize, digits)
        .with(&Desc::displaySize, display);
  }
};

// The fallback is worked out for each type and not once for desc, so one description can fill
// several rows and still have each sent as itself. Both XMLSTR rows get their own type this way,
// while the two INT2 rows share the INT2_LE that their description names. The whole row is
// replaced, so anything put there earlier is lost.
constexpr void put(TypeTable& table, TypeList types, const Desc& desc) {
  for (SqlddType type : types)
    table[type] = desc.inputType == SQLDD_NONE ? desc.sentAs(type) : desc;
}

constexpr void addNumbers(TypeTable& t) {
  constexpr Desc smallint = Desc(SQL_SMALLINT, sqlda::smallint, CType::Short, Ole::I2, Number)
                                .number(2, 5, 10, 6)
                                .sentAs(SQLDD_INT2_LE);
  put(t, {SQLDD_INT2_BE, SQLDD_INT2_LE}, smallint);
  // Starts from the finished smallint, so it is still described as SQL_SMALLINT, takes 2 bytes and
  // is sent as SQLDD_INT2_LE.
  put(t, {SQLDD_BOOL},
      smallint.with(&Desc::defaultCType, CType::OleBool)
          .with(&Desc::oledbType, Ole::Bool)
          .with(&Desc::radix, 0));
  put(t, {SQLDD_INT4_BE, SQLDD_INT4_LE},
      Desc(SQL_INTEGER, sqlda::integer, CType::Long, Ole::I4, Number)
          .number(4, 10, 10, 11)
          .sentAs(SQLDD_INT4_LE));
  put(t, {SQLDD_INT8_BE, SQLDD_INT8_LE},
      Desc(SQL_BIGINT, sqlda::bigint, CType::BigInt, Ole::I8, Number)
          .number(8, 19, 10, 20)
          .sentAs(SQLDD_INT8_LE));

  // Left without an input type because the two groups of rows below need different ones: the QXR
  // form is sent as an 8-byte IEEE value, the IEEE forms as a 4-byte one.
  constexpr Desc real =
      Desc(SQL_REAL, sqlda::floating, CType::Float, Ole::R4, Number).number(4, 7, 2, 13);
  put(t, {SQLDD_FLT4_QXR}, real.sentAs(SQLDD_FLT8_IEEE_LE));
  put(t, {SQLDD_FLT4_IEEE_BE, SQLDD_FLT4_IEEE_LE}, real.sentAs(SQLDD_FLT4_IEEE_LE));
  put(t, {SQLDD_FLT8_QXR, SQLDD_FLT8_IEEE_BE, SQLDD_FLT8_IEEE_LE},
      Desc(SQL_DOUBLE, sqlda::floating, CType::Double, Ole::R8, Number)
          .number(8, 15, 2, 22)
          .sentAs(SQLDD_FLT8_IEEE_LE));

  constexpr Flags<TypeFlag> scaled{Number, Varying, PrecisionAndScale};
  // Only the radix and the 31-digit limit are fixed here, since the size of a decimal depends on
  // the precision and scale of its column.
  put(t, {SQLDD_DECIMAL, SQLDD_ZONED, SQLDD_ZONED2},
      Desc(SQL_DECIMAL, sqlda::decimal, CType::Char, Ole::Decimal, scaled)
          .with(&Desc::radix, 10)
          .upTo(31)
          .sentAs(SQLDD_DECIMAL));
  // Has no sentAs, so put makes it its own input type.
  put(t, {SQLDD_DECFLOAT},
      Desc(SQL_DECFLOAT, sqlda::decfloat, CType::Char, Ole::R8, Number)
          .with(&Desc::radix, 10)
          .upTo(34));
}

constexpr void addDatesAndTimes(TypeTable& t) {
  put(t, {SQLDD_DATE},
      Desc(SQL_TYPE_DATE, sqlda::date, CType::Date, Ole::DbDate, DateTime)
          .sized(10, sizeof(DATE_STRUCT))
          .shown(10)
          .upTo(10));
  put(t, {SQLDD_TIME},
      Desc(SQL_TYPE_TIME, sqlda::time, CType::Time, Ole::DbTime, DateTime)
          .sized(8, sizeof(TIME_STRUCT))
          .shown(8)
          .upTo(8));
  put(t, {SQLDD_TIMESTAMP},
      Desc(SQL_TYPE_TIMESTAMP, sqlda::timestamp, CType::Timestamp, Ole::DbTimestamp, DateTime)
          .sized(32, sizeof(TIMESTAMP_STRUCT))
          .upTo(32));
  put(t, {SQLDD_TIMESTAMP_TIMEZONE},
      Desc(SQL_TYPE_TIMESTAMP_WITH_TIMEZONE, sqlda::timestampTz, CType::TimestampExtTz,
           Ole::DbTimestamp, DateTime)
          .sized(38, 24)
          .upTo(38));
}

constexpr void addStrings(TypeTable& t) {
  // These are the limits for a server that setFamilyLimits does not name; for the others it
  // overwrites many of them in the connection's copy.
  constexpr uint32_t maxFixed = maxFixedBytes, maxVarying = 32672, maxLong = 32700;
  constexpr Flags<TypeFlag> fixed{HasLength, Character};
  // Each set adds to the one before, so a LOB built from lob also counts as Long and is given
  // SQL_PRED_CHAR by the constructor.
  constexpr auto varying = fixed | Varying, longVarying = varying | Long, lob = longVarying | Lob;

  constexpr auto text = [](int16_t sql, int16_t sqlda, Flags<TypeFlag> flags, uint32_t max) {
    return Desc(sql, sqlda, CType::Char, Ole::Str, flags).upTo(max);
  };
  // In the four text groups that follow, single-byte and mixed columns are both sent as the mixed
  // type of their length class, or as its double-byte type for graphic input.
  put(t, {SQLDD_FCSBCS, SQLDD_FCMIXED},
      text(SQL_CHAR, sqlda::character, fixed, maxFixed).sentAs(SQLDD_FCMIXED, SQLDD_FCDBCS));
  put(t, {SQLDD_VCSBCS, SQLDD_VCMIXED, SQLDD_NTSBCS, SQLDD_NTMIXED},
      text(SQL_VARCHAR, sqlda::varchar, varying, maxVarying).sentAs(SQLDD_VCMIXED, SQLDD_VCDBCS));
  put(t, {SQLDD_LVCSBCS, SQLDD_LVCMIXED},
      text(SQL_LONGVARCHAR, sqlda::longVarchar, longVarying, maxLong)
          .sentAs(SQLDD_LVCMIXED, SQLDD_LVCDBCS));
  put(t, {SQLDD_LOBCSBCS, SQLDD_LOBCMIXED},
      text(SQL_CLOB, sqlda::clob, lob, maxLobBytes).sentAs(SQLDD_LOBCMIXED, SQLDD_LOBCDBCS));
  // The flags leave out Character but keep HasLength, from which the constructor makes the type
  // searchable, so unsearchable has to undo that.
  put(t, {SQLDD_SBCSDLINK, SQLDD_MIXEDDLINK},
      text(SQL_DATALINK, sqlda::datalink, {HasLength, Varying}, maxFixed)
          .unsearchable()
          .sentAs(SQLDD_MIXEDDLINK));

  // Takes its limit in bytes, as the other helpers do, and stores it in two-byte characters: 254
  // bytes become 127 and 32672 become 16336. Callers must not halve the value themselves.
  constexpr auto graphic = [](int16_t sql, int16_t sqlda, Flags<TypeFlag> flags, uint32_t bytes) {
    return Desc(sql, sqlda, CType::DbChar, Ole::WStr, flags | Graphic).upTo(bytes / 2);
  };
  put(t, {SQLDD_FCDBCS}, graphic(SQL_GRAPHIC, sqlda::graphic, fixed, maxFixed));
  put(t, {SQLDD_VCDBCS}, graphic(SQL_VARGRAPHIC, sqlda::vargraphic, varying, maxVarying));
  put(t, {SQLDD_LVCDBCS}, graphic(SQL_LONGVARGRAPHIC, sqlda::longVargraphic, longVarying, maxLong));
  put(t, {SQLDD_LOBCDBCS}, graphic(SQL_DBCLOB, sqlda::dbclob, lob, maxLobBytes));

  constexpr auto bytes = [](int16_t sql, int16_t sqlda, Flags<TypeFlag> flags, uint32_t max) {
    return Desc(sql, sqlda, CType::Binary, Ole::Bytes, flags | Binary).upTo(max);
  };
  // The first three binary rows reuse the character flag sets, so they carry both Character and
  // Binary. LOBBYTES, BINARY and VARBINARY spell out their flags to leave Character out.
  put(t, {SQLDD_FBYTES}, bytes(SQL_BINARY, sqlda::character, fixed, maxFixed));
  put(t, {SQLDD_VBYTES}, bytes(SQL_VARBINARY, sqlda::varchar, varying, maxVarying));
  put(t, {SQLDD_LVBYTES}, bytes(SQL_LONGVARBINARY, sqlda::longVarchar, longVarying, maxLong));
  put(t, {SQLDD_LOBBYTES},
      bytes(SQL_BLOB, sqlda::blob, {HasLength, Varying, Long, Lob}, maxLobBytes));
  put(t, {SQLDD_BINARY}, bytes(SQL_BINARY, sqlda::binary, HasLength, maxFixed));
  put(t, {SQLDD_VARBINARY},
      bytes(SQL_VARBINARY, sqlda::varbinary, {HasLength, Varying}, maxVarying));
  constexpr uint32_t rowIdBytes = 40;
  put(t, {SQLDD_ROWID},
      bytes(SQL_VARBINARY, sqlda::varchar, {HasLength, Varying}, rowIdBytes)
          .with(&Desc::columnSize, rowIdBytes)
          .sentAs(SQLDD_VBYTES));
}

constexpr void addOthers(TypeTable& t) {
  // describedType names the LOB, so a column fetched by locator is still described as the LOB
  // itself. Only the 4-byte locator travels, yet the sizes shown are those of the LOB, which for a
  // DBCLOB means characters: 2147483647 / 2 = 1073741823.
  constexpr auto locator = [](int16_t sql, int16_t lob, int16_t sqlda, CType cType, uint32_t size) {
    return Desc(sql, sqlda, cType, Ole::IUnknown, Locator)
        .with(&Desc::describedType, lob)
        .sized(4, 4)
        .shown(size);
  };
  put(t, {SQLDD_LOBBLOC},
      locator(SQL_BLOB_LOCATOR, SQL_BLOB, sqlda::blobLocator, CType::BlobLocator, maxLobBytes));
  put(t, {SQLDD_LOBCLOC},
      locator(SQL_CLOB_LOCATOR, SQL_CLOB, sqlda::clobLocator, CType::ClobLocator, maxLobBytes));
  put(t, {SQLDD_LOBCDBCSLOC},
      locator(SQL_DBCLOB_LOCATOR, SQL_DBCLOB, sqlda::dbclobLocator, CType::DbclobLocator,
              maxLobGraphicChars));

  // No lengths are set here; mapXml fills them in when a connection describes XML as a LOB.
  put(t, {SQLDD_XMLSTR_INTENC, SQLDD_XMLSTR_EXTENC},
      Desc(SQL_XML, sqlda::xml, CType::Binary, Ole::Str, {Xml, Character}).unsearchable());
  // With no HasLength flag the constructor would choose SQL_PRED_BASIC, so the searchability is
  // set outright.
  put(t, {SQLDD_XMLBIN},
      Desc(SQL_XML, sqlda::xml, CType::BinaryXml, Ole::Bytes, {BinaryXml, Binary})
          .with(&Desc::searchable, SQL_SEARCHABLE)
          .sized(maxLobBytes, maxLobBytes)
          .shown(maxLobBytes)
          .upTo(maxLobBytes));

  put(t, {SQLDD_ROW},
      Desc(SQL_ROW, sqlda::row, CType::Default, Ole::Numeric, Number).unsearchable());
  put(t, {SQLDD_CURSOR_BE, SQLDD_CURSOR_LE},
      Desc(SQL_CURSORHANDLE, sqlda::cursor, CType::CursorHandle, Ole::Numeric, Number)
          .unsearchable()
          .sized(4, 0));
  // Naming the input types directly stops put from calling sentAs, so this row holds the plain
  // type and not the result of nullable.
  put(t, {SQLDD_BOOLEAN},
      Desc(SQL_BOOLEAN, sqlda::boolean, CType::Default, Ole::Bool, Number)
          .unsearchable()
          .with(&Desc::inputType, SQLDD_BOOLEAN)
          .with(&Desc::inputGraphicType, SQLDD_BOOLEAN));
}

// Built at compile time, so it is ready before any dynamic initialization runs. No row is put by
// two of the functions, so their order is free; a row that none of them puts keeps the values of a
// new TypeTable.
constexpr TypeTable descriptions = [] {
  TypeTable table;
  addNumbers(table);
  addDatesAndTimes(table);
  addStrings(table);
  addOthers(table);
  return table;
}();

}  // namespace

// All connections share this one table. An adjustment must be made on a copy, as
// CLI_typSetTypeTables does.
const TypeTable& staticTypeTable() { return descriptions; }

}  // namespace zn8
