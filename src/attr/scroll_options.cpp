// SQLSetScrollOptions, the ODBC 2 way to choose a cursor: its concurrency, its keyset size (or
// kind) and its rowset size, set as the statement attributes that say the same.
#include <algorithm>

#include "api/frame.h"
#include "attr/statement.h"
#include "blocks/handles.h"

namespace zn8 {
namespace {

// The keyset sizes that name a kind of cursor rather than a size.
struct KeysetKind {
  SQLLEN keysetSize;
  SQLULEN cursorType;
};
constexpr KeysetKind keysetKinds[] = {
    {SQL_SCROLL_FORWARD_ONLY, SQL_CURSOR_FORWARD_ONLY},
    {SQL_SCROLL_KEYSET_DRIVEN, SQL_CURSOR_KEYSET_DRIVEN},
    {SQL_SCROLL_DYNAMIC, SQL_CURSOR_DYNAMIC},
    {SQL_SCROLL_STATIC, SQL_CURSOR_STATIC},
};

const KeysetKind* kindOf(SQLLEN keysetSize) {
  const auto* row = std::ranges::find(keysetKinds, keysetSize, &KeysetKind::keysetSize);
  return row == std::end(keysetKinds) ? nullptr : row;
}

// A keyset smaller than the rowset can't hold it.
bool fitsTheRowset(SQLLEN keysetSize, SQLUSMALLINT rowsetSize) {
  return keysetSize < 0 ? kindOf(keysetSize) != nullptr
                        : keysetSize == 0 || keysetSize >= rowsetSize;
}

// Only a statement that has been neither prepared nor executed takes new scroll options.
bool untouched(const cliStmt& stmt) {
  return !stmt.pDbcInfo->fCompoundOpen && stmt.flState == Flags(cliStmtState::Allocated);
}

SQLRETURN setScrollOptions(cliStmt& stmt, SQLUSMALLINT concurrency, SQLLEN keysetSize,
                           SQLUSMALLINT rowsetSize) {
  if (!fitsTheRowset(keysetSize, rowsetSize)) return fail(stmt.diag, Msg::RowOutOfRange);
  if (!untouched(stmt)) return fail(stmt.diag, Msg::FunctionSequenceError);

  struct Setting {
    SQLINTEGER attribute;
    SQLULEN value;
  };
  // The rowset size goes to the ODBC 3 array size, so SQLExtendedFetch keeps its own.
  const KeysetKind* kind = keysetSize < rowsetSize ? kindOf(keysetSize) : nullptr;
  const Setting settings[] = {
      {SQL_ATTR_CONCURRENCY, concurrency},
      {SQL_ATTR_ROW_ARRAY_SIZE, rowsetSize},
      kind ? Setting{SQL_ATTR_CURSOR_TYPE, kind->cursorType}
           : Setting{SQL_ATTR_KEYSET_SIZE, SQLULEN(keysetSize)},
  };
  SQLRETURN rc = SQL_SUCCESS;
  for (const auto& [attribute, value] : settings) {
    const SQLRETURN set =
        CLI_optSetStmtAttr(stmt, attribute, reinterpret_cast<SQLPOINTER>(value), 0, stmt.diag);
    if (set != SQL_SUCCESS && set != SQL_SUCCESS_WITH_INFO) return set;
    rc = worse(rc, set);
  }
  return rc;
}

}  // namespace
}  // namespace zn8

using namespace zn8;

extern "C" {

SQLRETURN SQL_API SQLSetScrollOptions(SQLHSTMT hStmt, SQLUSMALLINT fConcurrency, SQLLEN crowKeyset,
                                      SQLUSMALLINT crowRowset) {
  return onStatement(
      {Api::SetScrollOptions,
       {Check::sessionAlive, Check::noOpenChain, Check::noLoadRunning, Check::noDataNeeded}},
      hStmt,
      [&](TraceArgs& t) {
        t.handle("hStmt", hStmt)
            .symbol("fConcurrency", ConstKind::Concurrency, fConcurrency)
            .integer("crowKeyset", crowKeyset)
            .integer("crowRowset", crowRowset);
      },
      [&](cliStmt& stmt) { return setScrollOptions(stmt, fConcurrency, crowKeyset, crowRowset); });
}
}
