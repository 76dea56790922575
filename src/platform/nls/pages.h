// What the converter needs of the table of code pages.
#pragma once

#include "platform/nls/nls.h"

namespace zn8 {

// The name under which the C library would know the page.
String iconvName(CodePage page);

// What stands for bytes that are no character.
inline constexpr char32_t invalidCharacter = 0xFFFFFFFF;

struct Decoded {
  char32_t character;
  size_t width;  // 0: the text ends inside the character
};

// The first character of a UTF-8 text that isn't empty.
Decoded decodeUtf8(ByteView text);
// Writes a character in UTF-8; gives its width, or 0 where it doesn't fit.
size_t encodeUtf8(char32_t c, ByteSpan out);

// The upper case of a character, where that is one character; else the character itself.
char32_t upperCaseOf(char32_t c);
// The upper case of a character where that is more than one character; else nothing.
std::u32string_view longerUpperCaseOf(char32_t c);

}  // namespace zn8
