// Packages: creating them from a bind file, and dropping those of a collection.
#pragma once

#include <optional>
#include <string_view>

#include "blocks/handles.h"

namespace zn8 {

// One option of a bind: its type code, and its number or text.
struct BindOption {
  uint32_t type;
  int64_t number;
  String text;
};

struct BindOptions {
  Vector<BindOption> entries;  // at most 8, one for each keyword; a keyword given again is replaced
  std::optional<String> messageFile;
};

// Reads KEYWORD=value;... into `options`. Msg::None, or the refusal of the first pair that can't be
// taken: InvalidArgument for a pair without "=", an unknown keyword or a ninth one,
// InvalidAttributeValue for a value that the keyword does not take.
Msg CLI_conParseBindOptions(std::string_view text, BindOptions& options);

// A null bind file name, or options that can't be read, are refused before the server is asked.
SQLRETURN CLI_conCreatePkgInt(cliDbc& dbc, std::optional<std::string_view> bindFile,
                              std::optional<std::string_view> options);

// Drops the packages whose collection and name are LIKE the patterns (every name without a
// package pattern), as the server's package catalog lists them. Each is named as a delimited
// identifier. A failed DROP ends the call.
SQLRETURN CLI_conDropPkgInt(cliDbc& dbc, std::optional<std::string_view> collection,
                            std::optional<std::string_view> package);

// The calls of the driver's own tools, in the frame of every call but not exported: the patterns
// in the application's code page, or in UTF-16.
SQLRETURN SQLDropPkg(SQLHDBC hDbc, SQLCHAR* szCollection, SQLINTEGER cbCollection,
                     SQLCHAR* szPackage, SQLINTEGER cbPackage);
SQLRETURN SQLDropPkgW(SQLHDBC hDbc, SQLWCHAR* szCollection, SQLINTEGER cbCollection,
                      SQLWCHAR* szPackage, SQLINTEGER cbPackage);

}  // namespace zn8
