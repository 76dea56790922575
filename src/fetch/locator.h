// The questions that the driver asks of the value behind a LOB locator: its length, where a pattern
// first occurs in it, and a piece of it. Each runs a statement of the driver's own on a statement
// that no handle reaches, so that the application's statement keeps its bindings and its state.
#pragma once

#include "blocks/handles.h"

namespace zn8 {

// The pattern of a search: a literal of `bytes` bytes (SQL_NTS: up to its NUL) in `patternCType`,
// or, with `usePatternLocator`, the value behind `locator`.
struct LobPattern {
  SQLINTEGER locator = 0;
  const void* literal = nullptr;
  SQLINTEGER bytes = 0;
  SQLSMALLINT patternCType = SQL_C_BINARY;
  bool usePatternLocator = false;
};

// Where a piece goes: a buffer of `capacity` bytes in `cType`, or a new locator of that type.
struct LobPieceTarget {
  SQLSMALLINT cType;
  void* value;
  SQLINTEGER capacity;
  SQLINTEGER* length;     // of the piece in the target's bytes; may be null
  SQLINTEGER* indicator;  // may be null
};

// The length, by the static section of the locator's type; -1 for a NULL value.
SQLRETURN CLI_lobGetLength(cliDbc& dbc, SQLSMALLINT locatorType, SQLINTEGER locator,
                           SQLINTEGER& length, cliDiagArea& diag);
// The same answer by a query, for servers that the long-data reader asks so.
SQLRETURN CLI_lobGetLengthByQuery(cliDbc& dbc, SQLSMALLINT locatorType, SQLINTEGER locator,
                                  SQLINTEGER& length, cliDiagArea& diag);

// The position of the pattern from `start` on, by sections when the server has them, else by a
// query; a NULL source or pattern sets the indicator to SQL_NULL_DATA.
SQLRETURN CLI_lobGetPosition(cliDbc& dbc, SQLSMALLINT locatorType, SQLINTEGER locator,
                             const LobPattern& pattern, SQLINTEGER start, SQLUINTEGER& locatedAt,
                             SQLINTEGER* indicator, cliDiagArea& diag);

// `count` units from `from` on. `lobLength` is the value's length when the caller knows it, else
// -1; `row` goes into the diagnostics that the call posts.
SQLRETURN CLI_lobGetSubString(cliDbc& dbc, SQLSMALLINT locatorType, SQLINTEGER locator,
                              SQLINTEGER from, SQLINTEGER count, const LobPieceTarget& target,
                              SQLINTEGER lobLength, int64_t row, cliDiagArea& diag);

// Whether `type` is one of the three locator C types.
bool isLocatorCType(SQLSMALLINT type);

}  // namespace zn8
