// Every scalar cell of the input matrix reaches a converter, and every empty cell gives 07006.
#include "blocks/handles.h"
#include "convert/input_cases.h"
#include "platform/drda/drda.h"
#include "support/unit/blocks.h"

namespace zn8 {
namespace {

// LOB, XML, file, pointer and client-buffer values come with later features.
bool comesLater(const CLIENT_CONV_ENTRY& cell) {
  // These are matched against convFunction, which stands for a whole group of conversions; the
  // codes below are matched against conv, one conversion each. walk() expects NotSupported for all
  // of them, so a conversion that gains a converter must leave this test.
  constexpr CLIENT_CONV_CODE later[] = {
      CLIENT_CONV_LOB_CONVERSIONS, CLIENT_CONV_LOB_FILE_CONVERSIONS,
      CLIENT_CONV_XML_STRING_CONVERSIONS, CLIENT_CONV_XML_STRING_FILE_CONVERSIONS,
      CLIENT_CONV_BINARY_CHAR_LOB_CONVERSIONS};
  return std::ranges::count(later, cell.convFunction) != 0 ||
         cell.conv == convCode("NONLOB_X_CLIENT_BUFFER") ||
         cell.conv == convCode("LOB_X_CLIENT_BUFFER") || cell.conv == convCode("FIXED_X_CPTR") ||
         cell.conv == convCode("VARIABLE_X_CPTR");
}

// Walks one matrix; returns the number of cells that reached a converter.
int walk(const CLIENT_CONV_MATRIX& matrix) {
  int reached = 0;
  for (size_t row = 0; row < sqlddTypeRows; ++row) {
    for (size_t column = 0; column < cTypeCount; ++column) {
      const CLIENT_CONV_ENTRY& cell = matrix.rows[row].cells[column];
      SCOPED_TRACE(testing::Message()
                   << "row " << row << " column " << column << " " << convCodeName(cell.conv));
      // Each cell gets its own request buffer and writer, so neither output nor a failure carries
      // over to the next.
      std::array<uint8_t, 1024> request{};
      zn8UCinterface uci;
      uci.writeWindow = {request.data(), request.data() + request.size()};
      ValueWriter writer(uci);
      CLIENTBI_PARMS parms;
      // Enough readable zero bytes for a converter to take its C value from, whatever the column's
      // C type.
      static const std::array<uint8_t, 64> zeros{};
      // A cell without a type of its own takes that of its row. A row serves a type and its
      // nullable form, so row 3 gives type 6, the even and not nullable one of the pair.
      const DDEntry entry{cell.ddType == SQLDD_NONE ? SqlddType(2 * row) : cell.ddType, 8, 1208};
      InputValue value{parms, entry, cell, writer, zeros.data(), 0};
      const Zrc rc = inputConverterFor(cell)(value);
      if (!cell.convertible()) {
        EXPECT_EQ(rc, Zrc::UnsupportedConversion);
      } else if (comesLater(cell)) {
        EXPECT_EQ(rc, Zrc::NotSupported);
      } else {
        // Zero bytes aren't a valid value for every type, so a converter may well refuse them. Any
        // result but NotSupported proves that one was reached.
        EXPECT_NE(rc, Zrc::NotSupported);
        ++reached;
      }
    }
  }
  return reached;
}

// The lower bound keeps the walk from passing on a matrix whose cells are mostly empty, since
// those only have to give UnsupportedConversion.
TEST(InputWalk, EveryScalarCellReachesAConverter) { EXPECT_GT(walk(baseTemplate()), 500); }

// A connection adjusts the cells to its server: each family's matrix is walked as well.
TEST(InputWalk, EveryServersMatrixReachesItsConverters) {
  using enum ServerFeature;
  const std::pair<ServerType, Flags<ServerFeature>> servers[] = {
      {ServerType::OpenV11, {Lobs, Bigint, Xml, Decfloat, BinaryTypes, ExtendedTimestamps}},
      {ServerType::HostV12, {Lobs, Bigint, Decfloat, TimeZones, ExtendedTimestamps}},
      {ServerType::MidrangeV6, {Lobs}},
      {ServerType::Derby, {Lobs, Bigint}},
      {ServerType::Velmoran, {}},
  };
  for (const auto& [type, features] : servers) {
    SCOPED_TRACE(uint32_t(type));
    // A new environment and connection for each server, so no table of the previous one is left.
    cliEnv env;
    StartedDbc dbc{env, 1};
    dbc.cpLocalChar = 819;
    dbc.cpLocalGraphic = 1200;
    dbc.cliServerType = type;
    dbc.pConHandle = make<zn8UCinterface>();
    dbc.pConHandle->server.features = features;
    CLI_typSetTypeTables(dbc);
    CLI_typBuildConvMatrix(dbc);
    // Stops the test here if no matrix was built, as the next line dereferences it.
    ASSERT_TRUE(dbc.inputMatrix);
    EXPECT_GT(walk(*dbc.inputMatrix), 300);
  }
}

}  // namespace
}  // namespace zn8
