// Any text as a query for the parser behind updatable cursors, in a code page of one byte, of two
// and of several.
#include <new>

#include "scan/query.h"

using namespace zn8;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the text's code page; the rest is the query.
  constexpr CodePage pages[] = {cpUtf8, 943, 1252, 1386};
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  cliKeyQuery query;
  try {
    const QueryRefusal refused = CLI_keyParseStmt(text, pages[data[0] % std::size(pages)], query);
    // A parse that succeeds resolves every qualified column to a table that it read.
    if (refused == QueryRefusal::None) {
      for (const cliKeySelectItem& item : query.items) {
        if (item.tableRef && *item.tableRef >= query.tables.size()) __builtin_trap();
        if (item.name.size() > longestQueryName) __builtin_trap();
      }
    }
  } catch (const std::bad_alloc&) {
  }
  return 0;
}
