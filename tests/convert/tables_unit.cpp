// The type tables and conversion matrices of a connection.
#include <gtest/gtest.h>

#include "blocks/handles.h"
#include "convert/codes.h"
#include "convert/convert.h"
#include "platform/drda/drda.h"
#include "support/unit/blocks.h"

namespace zn8 {
namespace {

using enum ServerFeature;

// Builds the type tables and conversion matrices of a started connection and checks single cells,
// descriptions and offered types. SetUp gives a connection with code pages 819 and 941, one server
// type and four server features. A test changes the connection, its environment or its server's
// features, calls build() again and then reads the result through in(), out(), described() and
// offers(). Settings last until the test ends, so later steps in a test add to earlier ones unless
// they assign the whole value.
class Tables : public testing::Test {
 protected:
  void SetUp() override {
    dbc.cpLocalChar = 819;
    dbc.cpLocalGraphic = 941;
    dbc.cliServerType = ServerType::OpenV11;
    dbc.cliCapability = {};
    dbc.pConHandle = make<zn8UCinterface>();
    features() = {Lobs, Bigint, Xml, Decfloat};
  }

  // Reaches through pConHandle, so it must not be called once a test has reset that handle.
  Flags<ServerFeature>& features() { return dbc.pConHandle->server.features; }
  // Type tables come first, then the matrix. A changed setting shows only after another call; a
  // test that reads descriptions alone may run just the first step.
  void build() {
    CLI_typSetTypeTables(dbc);
    CLI_typBuildConvMatrix(dbc);
  }
  const CLIENT_CONV_ENTRY& in(SqlddType type, CType cType) { return inputCell(dbc, type, cType); }
  const CLIENT_CONV_ENTRY& out(SqlddType type, CType cType) { return outputCell(dbc, type, cType); }
  int described(SqlddType type) { return typeDesc(dbc, type).describedType; }
  // A type that is listed but not marked as supported counts as not offered, the same as one that
  // is absent.
  bool offers(int16_t sqlType) {
    return std::ranges::any_of(dbc.typeInfoList, [&](const TypeInfoEntry& entry) {
      return entry.sqlType == sqlType && entry.supported;
    });
  }

  // Declared before dbc, which is constructed from it and so is also destroyed first.
  cliEnv env;
  StartedDbc dbc{env, 1};
};

TEST_F(Tables, CellsHoldTheirCodesAndDescriptions) {
  build();
  // The function and the code differ where one function serves several codes: 42 stands with both
  // 603 and 45 in the XML rows. The expected code pages 819 and 941 are the ones that SetUp put
  // into cpLocalChar and cpLocalGraphic.
  const struct {
    SqlddType type;
    CType cType;
    std::array<int, 6> cell;  // function, code, length, type, code page, bits
  } cases[] = {
      {SQLDD_INT4_BE, CType::Long, {14, 14, 4, 3, 0, 0}},
      {nullable(SQLDD_INT4_LE), CType::Default, {2, 2, 4, 5, 0, 0}},
      {SQLDD_INT4_BE, CType::DbChar, {29, 127, 4, 3, 0, 0}},
      {SQLDD_FLT4_IEEE_LE, CType::Char, {33, 272, 4, 25, 0, 1}},
      {SQLDD_BOOL, CType::Default, {30, 155, 2, 9, 0, 0}},
      {SQLDD_ZONED2, CType::Default, {35, 340, 0, 33, 0, 0}},
      {SQLDD_DECFLOAT, CType::OleDecimal, {44, 627, 0, 117, 0, 0}},
      {SQLDD_TIME, CType::TimestampExtTz, {36, 643, 8, 59, 819, 0}},
      {SQLDD_TIMESTAMP_TIMEZONE, CType::Timestamp, {645, 645, 38, 133, 819, 0}},
      {SQLDD_FCSBCS, CType::Ptr, {68, 68, 254, 87, 819, 1}},
      {SQLDD_LVCMIXED, CType::DbChar, {26, 526, 32767, 87, 819, 0}},
      {SQLDD_VCMIXED, CType::UBigInt, {27, 50, 32767, 87, 819, 0}},
      {SQLDD_FCDBCS, CType::WChar, {21, 21, 127, 81, 941, 1}},
      {SQLDD_VARBINARY, CType::Default, {9, 635, 32767, 121, 0, 0}},
      {SQLDD_LOBCDBCS, CType::FileHandle, {38, 574, 1073741823, 107, 941, 0}},
      {SQLDD_XMLSTR_INTENC, CType::WChar, {42, 603, 0, 115, 1200, 1}},
      {SQLDD_XMLSTR_EXTENC, CType::ClientBuffer, {42, 45, 0, 115, 0, 0}},
  };
  for (const auto& [type, cType, expected] : cases) {
    const auto& cell = in(type, cType);
    // Gathering the six fields into one array makes a failure print the whole cell, not just the
    // first field that differs.
    const std::array<int, 6> actual{cell.convFunction, cell.conv,       cell.ddLength,
                                    cell.ddType,       cell.ddCodepage, cell.bitmask.bits()};
    EXPECT_EQ(actual, expected) << type << " as " << cTypeName(cType);
  }
}

TEST_F(Tables, PairsWithoutAConversionAreEmpty) {
  build();
  EXPECT_FALSE(out(SQLDD_ROWID, CType::Date).convertible());
  EXPECT_FALSE(out(SQLDD_INT8_BE, CType::Timestamp).convertible());
  EXPECT_FALSE(out(SQLDD_VCDBCS, CType::Decimal64).convertible());
  // The last two lookups use a C type and a column type that the tables don't know; they must give
  // an empty cell, not read past the matrix.
  EXPECT_FALSE(out(SQLDD_INT4_BE, cTypeIndex(12345)).convertible());
  EXPECT_FALSE(out(SqlddType(0xFFFE), CType::Char).convertible());
}

TEST_F(Tables, SomeApplicationTypesHaveANarrowerOutputMatrix) {
  env.sAppType = AppType::AdoNet;
  build();
  // Only the output side is narrowed: the same pair stays convertible for input.
  EXPECT_FALSE(out(SQLDD_INT4_BE, CType::Char).convertible());
  EXPECT_TRUE(in(SQLDD_INT4_BE, CType::Char).convertible());

  env.sAppType = AppType::OleDb;
  build();
  EXPECT_TRUE(out(SQLDD_INT4_BE, CType::Char).convertible());
  EXPECT_FALSE(out(SQLDD_DECIMAL, CType::Binary).convertible());
  EXPECT_EQ(described(SQLDD_ZONED), SQL_NUMERIC);

  env.sAppType = AppType::Cli;
  build();
  // Compares addresses, not contents: for this application type the output lookup must return the
  // very cell that the input lookup returns.
  EXPECT_EQ(&out(SQLDD_DECIMAL, CType::Binary), &in(SQLDD_DECIMAL, CType::Binary));
}

TEST_F(Tables, TypesThatTheServerLacksAreReplacedOrRefused) {
  build();
  EXPECT_TRUE(offers(SQL_CLOB) && offers(SQL_BIGINT) && offers(SQL_XML) && offers(SQL_DECFLOAT));
  EXPECT_FALSE(offers(SQL_DATALINK));

  // Without a handle there are no server features at all, and build() must cope with that.
  // Datalink comes from a capability of the connection instead, so it is offered even now.
  dbc.pConHandle.reset();
  dbc.cliCapability.set(Capability::Datalink);
  build();
  EXPECT_FALSE(offers(SQL_CLOB) || offers(SQL_BIGINT) || offers(SQL_XML) || offers(SQL_DECFLOAT));
  EXPECT_TRUE(offers(SQL_DATALINK));
  // A BIGINT travels as a decimal of 19 digits and no fraction, enough for the largest value,
  // 9223372036854775807.
  const auto& bigint = in(SQLDD_INT8_LE, CType::BigInt);
  EXPECT_EQ(convCodeName(bigint.conv), "CLIENT_CONV_DECIMAL_X_BIGINT");
  EXPECT_EQ(bigint.ddLength, int32_t(decimalLength(19, 0)));
  // DECFLOAT falls back to the cell of an eight-byte float, compared by value, and is described as
  // SQL_DOUBLE. XML has no such replacement, so its cell is empty.
  EXPECT_EQ(in(SQLDD_DECFLOAT, CType::Char), in(SQLDD_FLT8_IEEE_LE, CType::Char));
  EXPECT_EQ(described(SQLDD_DECFLOAT), SQL_DOUBLE);
  EXPECT_FALSE(in(SQLDD_XMLSTR_EXTENC, CType::Char).convertible());
}

TEST_F(Tables, WideTextTravelsAsUnicodeWhereTheServerTakesIt) {
  // The feature alone changes nothing: wide text still goes out in 819 until the connection can
  // also override code pages.
  features().set(UnicodeClients);
  build();
  EXPECT_EQ(in(SQLDD_VCSBCS, CType::WChar).ddCodepage, 819);

  dbc.cliCapability.set(Capability::CodePageOverrides);
  build();
  EXPECT_EQ(in(SQLDD_VCSBCS, CType::WChar).ddCodepage, 1208);
  // Bits 5 is 4 + 1, so two separate flags are set in this cell.
  EXPECT_EQ(in(SQLDD_FCMIXED, CType::WChar).bitmask.bits(), 5);
  EXPECT_EQ(in(SQLDD_VCDBCS, CType::WChar).ddCodepage, 1200);

  // Added to the settings above, not in place of them. Wide input for a mixed character LOB now
  // goes out as a graphic LOB, in its nullable form.
  dbc.cliCapability.set(Capability::CharToGraphic);
  dbc.fNoMultiByteToGraphicConv = true;
  build();
  EXPECT_EQ(in(SQLDD_LOBCMIXED, CType::WChar).ddType, nullable(SQLDD_LOBCDBCS));
  EXPECT_EQ(in(SQLDD_LVCDBCS, CType::Char).conv, convCode("VCDBCS_X_CHAR_NOCONV"));
}

TEST_F(Tables, LimitsFollowTheServerFamily) {
  const struct {
    ServerType server;
    // Fixed character, varying character and varying graphic, in that order. In the first three
    // rows the graphic limit is half the varying character one, as it counts two-byte characters:
    // 32672 / 2 = 16336. The last row has 255 for both.
    std::array<uint32_t, 3> limits;
  } cases[] = {
      {ServerType::OpenV97, {254, 32672, 16336}},
      {ServerType::HostV12, {255, 32704, 16352}},
      {ServerType::MidrangeV6, {32766, 32740, 16370}},
      {ServerType::Velmoran, {32767, 255, 255}},
  };
  for (const auto& [server, limits] : cases) {
    // The same connection serves every round, so a build must replace all limits that the previous
    // server type left.
    dbc.cliServerType = server;
    build();
    EXPECT_EQ(
        (std::array{typeDesc(dbc, SQLDD_FCMIXED).maxLength, typeDesc(dbc, SQLDD_VCMIXED).maxLength,
                    typeDesc(dbc, SQLDD_VCDBCS).maxLength}),
        limits);
    EXPECT_EQ(offers(SQL_BOOLEAN), server == ServerType::Velmoran);
  }
}

TEST_F(Tables, MappingOptionsChangeTheDescribedTypes) {
  using enum DescribeMap;
  const struct {
    Flags<DescribeMap> map;
    bool longDataCompat;
    SqlddType type;
    int expected;
  } cases[] = {
      {DateOdbc2, false, SQLDD_DATE, SQL_DATE},
      {TimeAsWChar, false, SQLDD_TIME, SQL_WCHAR},
      {BitDataAsChar, false, SQLDD_VARBINARY, SQL_VARCHAR},
      {BitDataAsChar, true, SQLDD_LOBBYTES, SQL_LONGVARCHAR},
      {GraphicAsChar, false, SQLDD_LOBCDBCS, SQL_CLOB},
      {GraphicAsWChar, true, SQLDD_LOBCDBCS, SQL_WLONGVARCHAR},
      {GraphicNative, true, SQLDD_LOBCDBCS, SQL_LONGVARGRAPHIC},
      {CharAsWChar, true, SQLDD_LOBCSBCS, SQL_WLONGVARCHAR},
      {XmlAsBlob, true, SQLDD_XMLSTR_EXTENC, SQL_LONGVARBINARY},
      {XmlAsSsXml, false, SQLDD_XMLSTR_INTENC, SQL_SS_XML},
      {{}, false, SQLDD_DATE, SQL_TYPE_DATE},
  };
  for (const auto& [map, longDataCompat, type, expected] : cases) {
    // Assigned, not added, so each case has just its own mapping. The last case has an empty map
    // and expects SQL_TYPE_DATE again, which shows that nothing of the earlier maps remains.
    dbc.describeMapWord = map;
    dbc.options.fLongDataCompat = longDataCompat;
    CLI_typSetTypeTables(dbc);
    EXPECT_EQ(described(type), expected) << std::hex << map.bits();
  }

  // The loop ended with an empty describe map and fLongDataCompat off, so the results below come
  // from the default C type map alone.
  dbc.cDefaultMapWord = {CDefaultMap::BigintAsWChar, CDefaultMap::BinaryAsChar};
  build();
  EXPECT_EQ(typeDesc(dbc, SQLDD_INT8_BE).defaultCType, CType::WChar);
  EXPECT_EQ(in(SQLDD_LVCMIXED, CType::Binary).convFunction, 596);
  EXPECT_EQ(in(SQLDD_LVCMIXED, CType::Binary).conv, 524);
}

}  // namespace
}  // namespace zn8
