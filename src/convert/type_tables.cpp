// A connection's type table and type-info list, adjusted to its server and its mapping options.
#include "blocks/handles.h"
#include "convert/convert.h"
#include "convert/server_features.h"
#include "convert/templates.h"

namespace zn8 {
namespace {

constexpr int16_t standardTypes[] = {
    SQL_XML,       SQL_DECFLOAT,       SQL_CLOB,
    SQL_BLOB,      SQL_LONGVARBINARY,  SQL_VARBINARY,
    SQL_BINARY,    SQL_LONGVARCHAR,    SQL_CHAR,
    SQL_NUMERIC,   SQL_DECIMAL,        SQL_INTEGER,
    SQL_SMALLINT,  SQL_FLOAT,          SQL_REAL,
    SQL_DOUBLE,    SQL_VARCHAR,        SQL_TYPE_DATE,
    SQL_TYPE_TIME, SQL_TYPE_TIMESTAMP, SQL_VARGRAPHIC,
    SQL_GRAPHIC,   SQL_LONGVARGRAPHIC, SQL_DBCLOB,
    SQL_DATALINK,  SQL_BIGINT,         SQL_TYPE_TIMESTAMP_WITH_TIMEZONE};

// Replaces the standard list outright, so a type missing here, such as SQL_XML, is not listed at
// all instead of being listed as unsupported. SQL_BOOLEAN appears in this list only, and
// CLI_typTruthValueType depends on that entry.
constexpr int16_t velmoranTypes[] = {
    SQL_CLOB,      SQL_BLOB,           SQL_BOOLEAN, SQL_CHAR,       SQL_DECIMAL, SQL_INTEGER,
    SQL_SMALLINT,  SQL_FLOAT,          SQL_DOUBLE,  SQL_TYPE_DATE,  SQL_VARCHAR, SQL_LONGVARCHAR,
    SQL_TYPE_TIME, SQL_TYPE_TIMESTAMP, SQL_GRAPHIC, SQL_VARGRAPHIC, SQL_BIGINT};

// Derby has XML columns, which its catalog describes, though it takes and gives their values only
// through XMLPARSE and XMLSERIALIZE: the type is listed, as its LOBs are.
bool hasXmlColumns(const cliDbc& dbc) {
  return serverHas(dbc, ServerFeature::Xml) || dbc.serverIs(ServerType::Derby);
}

// A type without a case counts as supported, so one added to either list needs a case here if some
// servers lack it.
bool supportsType(const cliDbc& dbc, int16_t sqlType) {
  switch (sqlType) {
    case SQL_CLOB:
    case SQL_BLOB:
    case SQL_DBCLOB: return serverHas(dbc, ServerFeature::Lobs);
    case SQL_BIGINT: return serverHas(dbc, ServerFeature::Bigint);
    case SQL_XML: return hasXmlColumns(dbc);
    case SQL_DECFLOAT: return serverHas(dbc, ServerFeature::Decfloat);
    case SQL_DATALINK: return dbc.can(Capability::Datalink);
    default: return true;
  }
}

// Unsupported types stay in the list with their flag false, so a reader must check the flag as
// well as the type.
CLI_TYPEINFO_LIST listTypes(const cliDbc& dbc) {
  std::span<const int16_t> types = standardTypes;
  if (dbc.serverIs(ServerType::Velmoran)) types = velmoranTypes;
  CLI_TYPEINFO_LIST list;
  list.reserve(types.size());
  for (int16_t type : types) list.push_back({type, supportsType(dbc, type)});
  return list;
}

// Changes maxLength alone; columnSize, displaySize and the other lengths stay as they were.
void limit(TypeTable& table, TypeList types, uint32_t maxLength) {
  for (SqlddType type : types) table[type].maxLength = maxLength;
}

// Both limits are in bytes, and the graphic rows get half, as they count characters: 32704 bytes
// give 16352. The LOB, null-terminated and ROWID rows are not touched.
void limitStrings(TypeTable& table, uint32_t fixedBytes, uint32_t varyingBytes) {
  limit(table, {SQLDD_FBYTES, SQLDD_FCSBCS, SQLDD_FCMIXED, SQLDD_BINARY}, fixedBytes);
  limit(table, {SQLDD_FCDBCS}, fixedBytes / 2);
  limit(table, {SQLDD_VBYTES, SQLDD_VCSBCS, SQLDD_VCMIXED, SQLDD_VARBINARY}, varyingBytes);
  limit(table, {SQLDD_LVBYTES, SQLDD_LVCSBCS, SQLDD_LVCMIXED}, varyingBytes);
  limit(table, {SQLDD_VCDBCS, SQLDD_LVCDBCS}, varyingBytes / 2);
}

// A server that matches none of these branches keeps the static limits.
void setFamilyLimits(const cliDbc& dbc, TypeTable& table) {
  if (dbc.serverIs(ServerType::Host)) {
    limitStrings(table, 255, 32704);
  } else if (dbc.serverIs(ServerType::Midrange)) {
    limitStrings(table, 32766, maxMidrangeVaryingBytes);
  } else if (dbc.serverIs(ServerType::Velmoran)) {
    // Set row by row and not through limitStrings, because here the graphic rows take the same
    // number as the character rows: SQLDD_VCDBCS gets 255, where limitStrings would give it 127.
    // The binary rows keep their static limits.
    limit(table, {SQLDD_VCSBCS, SQLDD_VCMIXED, SQLDD_VCDBCS}, 255);
    limit(table, {SQLDD_FCSBCS, SQLDD_FCMIXED, SQLDD_FCDBCS}, 32767);
    limit(table, {SQLDD_LVCSBCS, SQLDD_LVCMIXED}, 32739);
    limit(table, {SQLDD_BOOLEAN}, 1);
  }
}

void describe(TypeTable& table, TypeList types, int16_t as) {
  for (SqlddType type : types) table[type].describedType = as;
}

// The three lengths of one kind of text.
struct TextTypes {
  int16_t fixed, varying, longVarying;
};
constexpr TextTypes narrowText{SQL_CHAR, SQL_VARCHAR, SQL_LONGVARCHAR};
constexpr TextTypes wideText{SQL_WCHAR, SQL_WVARCHAR, SQL_WLONGVARCHAR};

// Leaves family.lob alone; a caller that wants the LOB row described differently must do so
// itself.
void describe(TypeTable& table, const CharFamily& family, TextTypes as) {
  table[family.fixed].describedType = as.fixed;
  table[family.varying].describedType = as.varying;
  table[family.longVarying].describedType = as.longVarying;
}

void mapStrings(TypeTable& table, Flags<DescribeMap> map, bool lobsAsLong) {
  using enum DescribeMap;
  // Follows whatever the long binary row is described as, so that LOBs treated as long data match
  // it at the end.
  int16_t longBinary = SQL_LONGVARBINARY;
  // BitData switches the mapping on and BitDataAsChar only picks the kind of text: without it the
  // rows become wide. Binary LOBs become SQL_CLOB in either case.
  if (map.has(BitData)) {
    const TextTypes as = map.has(BitDataAsChar) ? narrowText : wideText;
    describe(table, {SQLDD_FBYTES, SQLDD_BINARY}, as.fixed);
    describe(table, {SQLDD_VBYTES, SQLDD_VARBINARY}, as.varying);
    describe(table, {SQLDD_LVBYTES}, as.longVarying);
    describe(table, {SQLDD_LOBBLOC, SQLDD_LOBBYTES}, SQL_CLOB);
    longBinary = as.longVarying;
  }
  // GraphicAsChar wins if both bits are set. The wide choice leaves the DBCLOB rows as they are.
  if (map.has(GraphicAsChar)) {
    describe(table, graphicFamily, narrowText);
    describe(table, {SQLDD_LOBCDBCS, SQLDD_LOBCDBCSLOC}, SQL_CLOB);
  } else if (map.has(GraphicAsWChar)) {
    describe(table, graphicFamily, wideText);
  }
  // Only the mixed rows change; single-byte columns keep their narrow types.
  if (map.has(CharAsWChar)) describe(table, mixedFamily, wideText);

  if (!lobsAsLong) return;
  // Has to come last, because it copies what the long rows have become. With CharAsWChar set,
  // SQLDD_LVCMIXED is SQL_WLONGVARCHAR by now, and so the CLOB rows become SQL_WLONGVARCHAR too.
  describe(table, {SQLDD_LOBCLOC, SQLDD_LOBCSBCS, SQLDD_LOBCMIXED},
           table[SQLDD_LVCMIXED].describedType);
  describe(table, {SQLDD_LOBBLOC, SQLDD_LOBBYTES}, longBinary);
  describe(table, {SQLDD_LOBCDBCSLOC, SQLDD_LOBCDBCS}, table[SQLDD_LVCDBCS].describedType);
}

void mapDatesAndTimes(TypeTable& table, Flags<DescribeMap> map) {
  using enum DescribeMap;
  constexpr struct {
    SqlddType type;
    DescribeMap group, asOdbc2, asChar;
    int16_t odbc2Type;
  } rules[] = {
      {SQLDD_DATE, Date, DateOdbc2, DateAsChar, SQL_DATE},
      {SQLDD_TIME, Time, TimeOdbc2, TimeAsChar, SQL_TIME},
      {SQLDD_TIMESTAMP, Timestamp, TimestampOdbc2, TimestampAsChar, SQL_TIMESTAMP},
  };
  // Without its group bit a type keeps its static description, whatever its other bits say. With
  // it, the ODBC 2 type comes before text, and text is wide unless the asChar bit is set: Date
  // alone gives SQL_WCHAR, Date with DateAsChar gives SQL_CHAR, and adding DateOdbc2 gives
  // SQL_DATE.
  for (const auto& rule : rules) {
    if (!map.has(rule.group)) continue;
    const int16_t text = map.has(rule.asChar) ? SQL_CHAR : SQL_WCHAR;
    table[rule.type].describedType = map.has(rule.asOdbc2) ? rule.odbc2Type : text;
  }
}

// XML takes the type that the chosen LOB has after the other mappings.
void mapXml(TypeTable& table, Flags<DescribeMap> map) {
  using enum DescribeMap;
  // If several bits are set, BLOB comes before CLOB and CLOB before DBCLOB.
  const SqlddType lob = map.has(XmlAsBlob)     ? SQLDD_LOBBYTES
                        : map.has(XmlAsClob)   ? SQLDD_LOBCMIXED
                        : map.has(XmlAsDbclob) ? SQLDD_LOBCDBCS
                                               : SQLDD_NONE;
  for (SqlddType type : {SQLDD_XMLSTR_INTENC, SQLDD_XMLSTR_EXTENC}) {
    SQLDD_TYPE_DESC& xml = table[type];
    // The type and the length come from the same row but need not look alike. With XmlAsClob and
    // LOBs treated as long data, XML is described as SQL_LONGVARCHAR, yet all five lengths are the
    // CLOB's 2147483647.
    if (lob != SQLDD_NONE) {
      xml.describedType = table[lob].describedType;
      xml.fixedLength = xml.cBufferSize = xml.columnSize = xml.displaySize = xml.maxLength =
          table[lob].maxLength;
    } else if (map.has(XmlAsSsXml)) {
      xml.describedType = SQL_SS_XML;
    }
  }
}

// DecimalAsNumeric turns all three decimal rows into NUMERIC. Without it, an OLE DB application
// still gets NUMERIC for the zoned rows, unless the Decimal bit is set.
void mapDecimals(const cliDbc& dbc, TypeTable& table) {
  const auto asNumeric = [&](TypeList types) {
    describe(table, types, SQL_NUMERIC);
    for (SqlddType type : types) table[type].oledbType = OleDbType::Numeric;
  };
  if (dbc.decimalMapWord.has(DecimalMap::DecimalAsNumeric))
    asNumeric({SQLDD_DECIMAL, SQLDD_ZONED, SQLDD_ZONED2});
  else if (!dbc.decimalMapWord.has(DecimalMap::Decimal) && dbc.pEnvInfo->sAppType == AppType::OleDb)
    asNumeric({SQLDD_ZONED, SQLDD_ZONED2});
}

// The described type and the default C type are chosen from separate option words, so they may
// differ. If a word has none of the three bits, the static value stays: SQL_DECFLOAT or
// CType::Char.
void mapDecfloat(const cliDbc& dbc, SQLDD_TYPE_DESC& decfloat) {
  using enum DecimalMap;
  struct Choice {
    DecimalMap bit;
    int16_t described;
    CType cType;
  };
  constexpr Choice choices[] = {
      {DecfloatAsChar, SQL_VARCHAR, CType::Char},
      {DecfloatAsGraphic, SQL_VARGRAPHIC, CType::DbChar},
      {DecfloatAsDouble, SQL_DOUBLE, CType::Double},
  };
  // A server without DECFLOAT overrides both option words, and the type is treated as a double
  // throughout.
  const bool supported = serverHas(dbc, ServerFeature::Decfloat);
  const auto described = supported ? dbc.decimalMapWord : DecfloatAsDouble;
  const auto cDefault = supported ? dbc.decimalCDefaultMapWord : DecfloatAsDouble;
  // The loop does not stop at a match, so the last matching choice wins: with the char and double
  // bits both set, the result is SQL_DOUBLE.
  for (const Choice& choice : choices) {
    if (described.has(choice.bit)) decfloat.describedType = choice.described;
    if (cDefault.has(choice.bit)) decfloat.defaultCType = choice.cType;
  }
}

void mapDefaultCTypes(TypeTable& table, Flags<CDefaultMap> map) {
  using enum CDefaultMap;
  // The group bit turns the mapping on; asChar then picks narrow text over wide.
  const auto asText = [&](TypeList types, CDefaultMap group, CDefaultMap asChar) {
    if (!map.has(group)) return;
    for (SqlddType type : types)
      table[type].defaultCType = map.has(asChar) ? CType::Char : CType::WChar;
  };
  asText({SQLDD_TIME}, Time, TimeAsChar);
  asText({SQLDD_TIMESTAMP}, Timestamp, TimestampAsChar);
  asText({SQLDD_DATE}, Date, DateAsChar);
  asText({SQLDD_INT8_BE, SQLDD_INT8_LE}, Bigint, BigintAsChar);
  // XmlAsBinary overrules the Xml bit and leaves the static default, CType::Binary.
  if (!map.has(XmlAsBinary)) asText({SQLDD_XMLSTR_INTENC, SQLDD_XMLSTR_EXTENC}, Xml, XmlAsChar);
}

}  // namespace

// Starts afresh from the static table each time, so mappings from an earlier call do not pile up.
// mapXml must follow mapStrings, whose LOB descriptions it copies; the new table replaces the old
// one only when all the mappings are done.
void CLI_typSetTypeTables(cliDbc& dbc) {
  auto table = make<TypeTable>(staticTypeTable());
  setFamilyLimits(dbc, *table);
  mapStrings(*table, dbc.describeMapWord, dbc.options.fLongDataCompat);
  mapDatesAndTimes(*table, dbc.describeMapWord);
  mapXml(*table, dbc.describeMapWord);
  mapDecimals(dbc, *table);
  mapDecfloat(dbc, (*table)[SQLDD_DECFLOAT]);
  mapDefaultCTypes(*table, dbc.cDefaultMapWord);

  dbc.typeInfoList = listTypes(dbc);
  dbc.typeTable = std::move(table);
  ++dbc.tablesMade;
}

// Needs the list that CLI_typSetTypeTables makes: while it is empty, the answer is SQLDD_INT2_LE.
// A boolean is chosen only if the server offers the type and the connection can also convert
// SQL_C_BIT to it; otherwise truth values go as small integers.
SqlddType CLI_typTruthValueType(const DbcConversion& dbc) {
  const bool offered = std::ranges::any_of(dbc.typeInfoList, [](const TypeInfoEntry& entry) {
    return entry.sqlType == SQL_BOOLEAN && entry.supported;
  });
  const bool takesBits = inputCell(dbc, SQLDD_BOOLEAN, CType::Bit).convertible();
  return offered && takesBits ? SQLDD_BOOLEAN : SQLDD_INT2_LE;
}

}  // namespace zn8
