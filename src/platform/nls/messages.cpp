// Putting tokens into catalogue texts, and breaking texts into lines.
#include "platform/nls/messages.h"

namespace zn8 {

String insertTokens(std::string_view pattern, TokenList tokens) {
  String text;
  for (size_t at = 0; at < pattern.size(); ++at) {
    // A '%' that ends the pattern sees '\0' here, matches neither placeholder and is copied as it
    // is.
    const char next = at + 1 < pattern.size() ? pattern[at + 1] : '\0';
    if (pattern[at] == '%' && next == '*') {
      for (size_t i = 0; i < tokens.size(); ++i) text.append(i == 0 ? "" : ", ").append(tokens[i]);
      ++at;
    } else if (pattern[at] == '%' && next >= '1' && next <= '9') {
      // Placeholders count from 1 and tokens from 0. One without a token leaves nothing behind:
      // with two tokens, "%3" disappears.
      if (const size_t index = next - '1'; index < tokens.size()) text += tokens[index];
      ++at;
    } else {
      text += pattern[at];
    }
  }
  return text;
}

void wrapLines(String& text, size_t width) {
  if (width == 0) return;
  size_t lineStart = 0;
  while (text.size() - lineStart > width) {
    size_t blank = text.rfind(' ', lineStart + width);
    // No blank lies within the width, so the long word stays whole and its line ends at the next
    // blank.
    if (blank == String::npos || blank < lineStart) blank = text.find(' ', lineStart + width);
    if (blank == String::npos) return;
    text[blank] = '\n';
    lineStart = blank + 1;
  }
}

}  // namespace zn8
