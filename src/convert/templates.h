// The conversion matrices before a connection adjusts them. Private to this folder.
#pragma once

#include <initializer_list>

#include "blocks/convert_types.h"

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

const CLIENT_CONV_MATRIX& adoNetOutputTemplate();
const CLIENT_CONV_MATRIX& oleDbOutputTemplate();

}  // namespace zn8
