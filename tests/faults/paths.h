// Paths through the driver that both the cut replies and the allocation walk take, written once
// for any session that has a statement and says how each call went: `ok(call, rc)` is true where
// the call succeeded, and `fail(call, rc, why)` notes a call that returned what the path did not
// expect of it.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <functional>
#include <string>

#include "faults/conversation.h"
#include "faults/wide_table.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {

// Each run of a walk costs several times as much under the sanitizers, so there its long paths
// take fewer rows, crossing the same boundaries. Under the thread sanitizer a run costs ten times
// what it costs plain: there the cuts of a path are spread over its replies (see cutsOf).
#if defined(__SANITIZE_THREAD__)
inline constexpr bool underThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool underThreadSanitizer = true;
#else
inline constexpr bool underThreadSanitizer = false;
#endif
#else
inline constexpr bool underThreadSanitizer = false;
#endif
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool underSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool underSanitizer = true;
#else
inline constexpr bool underSanitizer = underThreadSanitizer;
#endif
#else
inline constexpr bool underSanitizer = underThreadSanitizer;
#endif

// The staff of the plain conversation in blocks of 100 bytes: five rows a block.
inline std::function<void(ScriptedServer&)> staffInSmallBlocks() {
  return [](ScriptedServer& server) { server.on("FROM staff", {.query = staff(100)}); };
}

// Reads every row of the forward-only query over `staff`, each either through the bound columns
// or with SQLGetData; rows that end early, out of order or with another name are a failure of
// their own. True when every row was read.
template <class Session>
bool fetchEveryRow(Session& s, bool bound) {
  if (!s.ok("open", SQLExecDirect(s.stmt, sqlText("SELECT id, name FROM staff"), SQL_NTS)))
    return false;
  static SQLINTEGER id = 0;
  static SQLCHAR name[31];
  static SQLLEN idLength = 0, nameLength = 0;
  if (bound && (!s.ok("bind", SQLBindCol(s.stmt, 1, SQL_C_SLONG, &id, 0, &idLength)) ||
                !s.ok("bind", SQLBindCol(s.stmt, 2, SQL_C_CHAR, name, sizeof name, &nameLength)))) {
    return false;
  }
  for (int row = 1;; ++row) {
    const SQLRETURN rc = SQLFetch(s.stmt);
    if (rc == SQL_NO_DATA) {
      if (row <= rowCount)
        return s.fail("fetch", rc, "the rows end early after " + std::to_string(row));
      return true;
    }
    if (!s.ok("fetch", rc)) return false;
    if (!bound &&
        (!s.ok("get data", SQLGetData(s.stmt, 1, SQL_C_SLONG, &id, 0, &idLength)) ||
         !s.ok("get data", SQLGetData(s.stmt, 2, SQL_C_CHAR, name, sizeof name, &nameLength)))) {
      return false;
    }
    if (id != row)
      return s.fail("fetch", rc, "row " + std::to_string(id) + " in place of its turn");
    if (reinterpret_cast<const char*>(name) != staffName(row))
      return s.fail("fetch", rc, "row " + std::to_string(row) + " with another's name");
  }
}

// Some four rows of the answer a block, so that it spans several.
inline constexpr int64_t wideColumns = underSanitizer ? 20 : 40;

// A server of the real one's kind whose catalog procedure answers SQLColumns for the wide table.
inline std::function<void(ScriptedServer&)> wideTableColumns() {
  return [](ScriptedServer& server) {
    server.claimToBe(ServerIdentity::derby());
    Answer answer;
    answer.resultSets.push_back(columnsOfAWideTable(wideColumns));
    server.on("SQLCOLUMNS", std::move(answer));
  };
}

// Every row of SQLColumns of the wide table, each in its turn.
template <class Session>
bool readEveryColumn(Session& s) {
  if (!s.ok("columns", SQLColumns(s.stmt, nullptr, 0, sqlText("APP"), SQL_NTS, sqlText("WIDE"),
                                  SQL_NTS, nullptr, 0))) {
    return false;
  }
  for (SQLINTEGER row = 1;; ++row) {
    const SQLRETURN rc = SQLFetch(s.stmt);
    if (rc == SQL_NO_DATA) {
      if (row <= wideColumns)
        return s.fail("fetch", rc, "the rows end early at " + std::to_string(row));
      return true;
    }
    SQLINTEGER position = 0;
    if (!s.ok("fetch", rc) ||
        !s.ok("get data", SQLGetData(s.stmt, 17, SQL_C_SLONG, &position, 0, nullptr))) {
      return false;
    }
    if (position != row)
      return s.fail("fetch", rc, "column " + std::to_string(position) + " out of turn");
  }
}

inline constexpr SQLULEN rowsetSize = 1000;
// One or two whole rowsets and part of another, some 400 rows a block: each rowset spans blocks.
inline constexpr int64_t manyRows = underSanitizer ? 1300 : 2300;

// A server of the real one's kind, which sends LOBs progressively and whose cursors need no
// overrides, so that they are read ahead: its numbers come in blocks of a few hundred rows.
inline std::function<void(ScriptedServer&)> numbersInBlocks() {
  return [](ScriptedServer& server) {
    ResultSet numbers{.columns = {{"N", WireType::Integer}}, .blockSize = 3000};
    for (int64_t n = 1; n <= manyRows; ++n) numbers.rows.push_back({n});
    server.claimToBe(ServerIdentity::derby());
    server.on("FROM numbers", {.query = numbers});
  };
}

// Every rowset of 1,000 bound INTEGERs, each row in its turn and the rowsets' counts as they are.
template <class Session>
bool fetchEveryRowset(Session& s) {
  static SQLINTEGER numbers[rowsetSize];
  static SQLLEN lengths[rowsetSize];
  static SQLULEN fetched = 0;
  if (!s.ok("rowset", SQLSetStmtAttr(s.stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(rowsetSize), 0)) ||
      !s.ok("fetched", SQLSetStmtAttr(s.stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0)) ||
      !s.ok("bind", SQLBindCol(s.stmt, 1, SQL_C_SLONG, numbers, 0, lengths)) ||
      !s.ok("open", SQLExecDirect(s.stmt, sqlText("SELECT n FROM numbers"), SQL_NTS))) {
    return false;
  }
  for (int64_t next = 1;;) {
    const SQLRETURN rc = SQLFetch(s.stmt);
    if (rc == SQL_NO_DATA) {
      if (next <= manyRows)
        return s.fail("fetch", rc, "the rows end early at " + std::to_string(next));
      return true;
    }
    if (!s.ok("fetch", rc)) return false;
    if (fetched != std::min<SQLULEN>(rowsetSize, SQLULEN(manyRows - next + 1)))
      return s.fail("fetch", rc, std::to_string(fetched) + " rows in a rowset");
    for (SQLULEN i = 0; i < fetched; ++i, ++next) {
      if (numbers[i] != next)
        return s.fail("fetch", rc, "row " + std::to_string(numbers[i]) + " in place of its turn");
    }
  }
}

}  // namespace zn8::test
