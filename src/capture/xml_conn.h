// What a connection keeps of client optimization.
#pragma once

#include <cctype>
#include <string_view>

#include "capture/xml.h"

namespace zn8 {

struct cliCoLogFile;

struct cliCoConnInfo {
  bool literalSubstitution = false;  // literals of the statements become parameter markers
  cliCoCaptureDoc* document = nullptr;
  cliCoLogFile* log = nullptr;  // shared with the other connections that name its file
  int32_t traceLevel = 0;       // the categories of lines written to it
};

// The level text of the capture document's origin and of the log's banner.
inline constexpr std::string_view driverLevel = "ZN8 v10.5.6";

inline bool coSameKeyword(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace zn8
