// How the readers of a LOB or XML value convert it a piece at a time.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/nls/nls.h"

namespace zn8 {

// How a LOB or XML value converts into a C type a piece at a time.
enum class PieceMode : uint8_t {
  Copy,     // the bytes as they are
  Hex,      // two digits a byte
  Convert,  // characters into another code page
};
struct LobPiecePlan {
  PieceMode mode = PieceMode::Copy;
  CodePage target = 0;  // of a conversion
  uint8_t digitWidth = 1;
  bool bigEndian = false;
  std::optional<CodePage> xml;  // an XML value: the page of its declaration
};

}  // namespace zn8
