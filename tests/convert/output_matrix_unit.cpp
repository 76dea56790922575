// Every cell of the three output matrices reaches a converter, or says that it has none.
#include <set>

#include "convert/codes.h"
#include "convert/templates.h"
#include "output_support.h"

namespace zn8 {
namespace {

// LOB and XML values, and values that the application supplies, take other roads.
bool takesAnotherRoad(const CLIENT_CONV_ENTRY& cell) {
  // A cell is skipped when either of its two codes is on this list, so one that names such a
  // conversion in only one field is skipped too.
  constexpr CLIENT_CONV_CODE others[] = {CLIENT_CONV_LOB_CONVERSIONS,
                                         CLIENT_CONV_LOB_FILE_CONVERSIONS,
                                         CLIENT_CONV_XML_STRING_CONVERSIONS,
                                         CLIENT_CONV_XML_STRING_FILE_CONVERSIONS,
                                         CLIENT_CONV_BINARY_CHAR_LOB_CONVERSIONS,
                                         convCode("NONLOB_X_CLIENT_BUFFER"),
                                         convCode("LOB_X_CLIENT_BUFFER")};
  return std::ranges::find(others, cell.convFunction) != std::end(others) ||
         std::ranges::find(others, cell.conv) != std::end(others);
}

// Any code but NotSupported passes for a convertible cell, because zeros are no valid value of
// some types. What counts is that the dispatch found a converter.
TEST(OutputMatrices, EveryScalarCellReachesAConverterAndEveryEmptyOneRefuses) {
  const CLIENTBO_PARMS parms;
  const std::array<uint8_t, 32> zeros{};
  std::set<std::string> unserved;
  for (const CLIENT_CONV_MATRIX* matrix :
       {&baseTemplate(), &adoNetOutputTemplate(), &oleDbOutputTemplate()}) {
    for (size_t row = 0; row < sqlddTypeRows; ++row) {
      // Type codes are even, so row 3 stands for type 6.
      const auto type = SqlddType(2 * row);
      constexpr SqlddType lobs[] = {SQLDD_LOBBYTES, SQLDD_LOBCSBCS, SQLDD_LOBCDBCS,
                                    SQLDD_LOBCMIXED};
      if (std::ranges::find(lobs, type) != std::end(lobs)) continue;
      const bool decimal = type == SQLDD_DECIMAL || type == SQLDD_ZONED || type == SQLDD_ZONED2;
      const DDEntry entry{type, decimal ? decimalLength(5, 2) : 16, cpUtf8};
      for (size_t column = 0; column < cTypeCount; ++column) {
        const CLIENT_CONV_ENTRY& cell = (*matrix)[type].cells[column];
        if (takesAnotherRoad(cell)) continue;
        OutputValue value{parms, entry, cell, {}};
        // A packed decimal of precision 5 has five digits and a sign, six half bytes, and so takes
        // 3 bytes.
        value.source = ByteView(zeros).first(decimal ? 3 : 16);
        const Zrc rc = outputConverterFor(cell)(value);
        // The target is empty, so an empty cell has to refuse by its code alone, before any
        // question of room.
        if (!cell.convertible()) {
          EXPECT_EQ(rc, Zrc::UnsupportedConversion) << type << " " << column;
        } else if (rc == Zrc::NotSupported) {
          unserved.insert(std::string(convCodeName(cell.conv)));
        }
      }
    }
  }
  // Names are collected in a set rather than failed one by one, so a conversion that several cells
  // share is reported once, and one run lists them all.
  EXPECT_TRUE(unserved.empty()) << testing::PrintToString(unserved);
}

}  // namespace
}  // namespace zn8
