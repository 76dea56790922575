// The three message catalogues: the driver's messages, SQLCODEs and SQLSTATEs. All texts are ASCII;
// "%1" to "%9" stand for tokens, which are copied as they are, and "%*" for a list of them all.
#pragma once

#include <optional>
#include <span>

#include "platform/os/memory.h"

namespace zn8 {

using TokenList = std::span<const std::string_view>;

// "CLI0124E  ..."; empty for a number without a text.
String cliMessageText(int32_t number, TokenList tokens = {});

// The label that leads the text of an SQLCODE: "SQL0204N  ".
String sqlcodeLabel(int32_t sqlcode);
// The label and the sentence of an SQLCODE that the catalogue has.
std::optional<String> sqlcodeText(int32_t sqlcode, TokenList tokens = {});
// The SQLSTATE that goes with an SQLCODE; a general one when the catalogue lacks it.
std::string_view sqlstateOfSqlcode(int32_t sqlcode);

// The sentence for an SQLSTATE, or else for its class.
std::string_view sqlstateText(std::string_view sqlstate);

String insertTokens(std::string_view pattern, TokenList tokens);

// Turns blanks into line ends so that lines keep within `width` where words allow; 0 is no limit.
void wrapLines(String& text, size_t width);

}  // namespace zn8
