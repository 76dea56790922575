// The conversion matrices before a connection adjusts them. Private to this folder.
#pragma once

#include <initializer_list>

#include "blocks/convert_types.h"
#include "convert/codes.h"

namespace zn8 {

// What a template holds in `ddCodepage` in place of a connection's code pages.
enum CodePageSelector : uint16_t {
  NoCodePage = 0,
  CharSelector = 1,
  MixedSelector = 2,
  GraphicSelector = 3,
  Utf16Selector = 4,
};

// The four rows of one kind of character data.
struct CharFamily {
  SqlddType fixed, varying, longVarying, lob;

  constexpr std::array<SqlddType, 4> rows() const { return {fixed, varying, longVarying, lob}; }
};
inline constexpr CharFamily singleByteFamily{SQLDD_FCSBCS, SQLDD_VCSBCS, SQLDD_LVCSBCS,
                                             SQLDD_LOBCSBCS};
inline constexpr CharFamily mixedFamily{SQLDD_FCMIXED, SQLDD_VCMIXED, SQLDD_LVCMIXED,
                                        SQLDD_LOBCMIXED};
inline constexpr CharFamily graphicFamily{SQLDD_FCDBCS, SQLDD_VCDBCS, SQLDD_LVCDBCS,
                                          SQLDD_LOBCDBCS};

using TypeList = std::initializer_list<SqlddType>;
using CTypeList = std::initializer_list<CType>;

inline constexpr int32_t maxFixedBytes = 254;
inline constexpr int32_t maxMidrangeVaryingBytes = 32740;
inline constexpr int32_t maxStringBytes = 32767;
inline constexpr int32_t maxGraphicChars = maxStringBytes / 2;
inline constexpr int32_t maxLobBytes = 2147483647;
inline constexpr int32_t maxLobGraphicChars = maxLobBytes / 2;

// GUIDs and intervals have no conversions of their own: a cell of one is its neighbour's cell of
// the same server type, SQL_C_CHAR for text and SQL_C_SBIGINT for a number's single field, whose
// codes it keeps to run through it. Run on the template and again on each connection's adjusted
// matrix, so that a GUID or an interval is described to the server as its neighbour is.
constexpr void stageThroughNeighbours(CLIENT_CONV_MATRIX& m) {
  constexpr SqlddType textRows[] = {SQLDD_FCSBCS,  SQLDD_VCSBCS,   SQLDD_LVCSBCS, SQLDD_FCMIXED,
                                    SQLDD_VCMIXED, SQLDD_LVCMIXED, SQLDD_FCDBCS,  SQLDD_VCDBCS,
                                    SQLDD_LVCDBCS, SQLDD_NTSBCS,   SQLDD_NTMIXED};
  constexpr SqlddType numberRows[] = {SQLDD_INT2_BE, SQLDD_INT2_LE, SQLDD_INT4_BE,
                                      SQLDD_INT4_LE, SQLDD_INT8_BE, SQLDD_INT8_LE,
                                      SQLDD_DECIMAL, SQLDD_ZONED,   SQLDD_ZONED2};
  constexpr auto guid = CLIENT_CONV_GUID_CONVERSIONS, interval = CLIENT_CONV_INTERVAL_CONVERSIONS;
  // NEIGHBOUR_X_GUID and the interval codes that follow it are in the order of their C types.
  constexpr int32_t firstOwnCode = convCode("NEIGHBOUR_X_GUID");
  static_assert(convCode("NEIGHBOUR_X_INTERVAL_MINUTE_TO_SECOND") - firstOwnCode ==
                int32_t(CType::IntervalMinuteToSecond) - int32_t(CType::Guid));
  const auto stage = [&](SqlddType type, CType column, CType through) {
    const CLIENT_CONV_ENTRY& near = m[type][through];
    CLIENT_CONV_ENTRY& cell = m[type][column];
    if (!near.convertible()) return;
    cell = near;
    cell.convFunction = column == CType::Guid ? guid : interval;
    cell.conv = CLIENT_CONV_CODE(firstOwnCode + int32_t(column) - int32_t(CType::Guid));
    cell.neighbour = {near.convFunction, near.conv, through};
  };
  for (SqlddType type : textRows)
    for (auto column = size_t(CType::Guid); column < cTypeCount; ++column)
      stage(type, CType(column), CType::Char);
  for (SqlddType type : numberRows)
    for (auto column = size_t(CType::IntervalYear); column <= size_t(CType::IntervalSecond);
         ++column)
      stage(type, CType(column), CType::BigInt);
}

const CLIENT_CONV_MATRIX& adoNetOutputTemplate();
const CLIENT_CONV_MATRIX& oleDbOutputTemplate();

}  // namespace zn8
