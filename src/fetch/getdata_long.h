// SQLGetData of LOB and XML values in pieces, straight from the bytes that the cursor holds: each
// call converts only what its piece needs, so no copy of the whole value is made unless the
// caller asks for one. The driver's own readers of a value share it with SQLGetData.
#pragma once

#include <optional>

#include "blocks/fetch.h"
#include "callback/output.h"
#include "csm/csm.h"
#include "fetch/fetch.h"

namespace zn8 {

struct zn8UCinterface;

// One call for a value of a LOB or XML column of the current row.
struct LongRead {
  cliStmt& stmt;
  zn8UCinterface& uci;
  cliGetDataState& state;
  SQLUSMALLINT column;  // from 1
  CType cType;          // a variable-length C type
  void* value;          // the application's buffer, or null
  SQLLEN room;          // its effective length: 0 without a buffer
  SQLLEN terminator;    // bytes of zeros that end a piece of text
  // A driver's own reader: the whole value goes, terminated, into the state's `savedCopy`, whose
  // bytes it then reads; the application's buffer is not used.
  bool intoKept = false;
  // A value held elsewhere than in the cursor's row, such as a CALL's kept output.
  const LobSource* source = nullptr;
  // The whole length is wanted with the first piece, even where pieces would go without it.
  bool wantsTotal = false;
  // What SQL_ATTR_MAX_LENGTH lets the value hand out from this piece on; -1: no limit. Text under
  // a limit goes in pieces of whole characters, and ends before a character that the limit cuts.
  int64_t limitLeft = -1;
  SQLLEN length = 0;    // out: what the length/indicator receives
  SQLLEN written = -1;  // out: what a cut piece holds, where whole characters leave it short
};

// Starts a value. Nothing comes back when the value is not one that is handed out in pieces
// straight from the cursor's bytes, and the caller converts it whole. A NULL value reports the
// length SQL_NULL_DATA and SQL_SUCCESS, and the caller finishes it.
std::optional<SQLRETURN> CLI_getdataStartLongValue(LongRead& read);

// The next piece of a value started above (`GetDataFlag::Streamed` is set).
SQLRETURN CLI_getdataNextLongPiece(LongRead& read);

// The value behind the locator of a column of locator type `type`, read in pieces as SQLGetData
// asks for them: each piece asks the server for what the application's buffer takes, so no more
// than one window of the value is held. `started`: the next piece of the value. Nothing comes back
// when the conversion cannot go in pieces, and the caller reads the value whole.
std::optional<SQLRETURN> CLI_getdataReadLocatorPiece(LongRead& read, SqlddType type, bool started);

// The locator in the current row's column of locator type `type`; none for a NULL value.
Zrc CLI_getdataLocatorOf(cliStmt& stmt, SQLUSMALLINT column, SqlddType type,
                         std::optional<SQLINTEGER>& locator);
SQLSMALLINT CLI_getdataLocatorCType(SqlddType type);
// How the LOB behind a locator column is described: as the described LOB column where the fetch
// asked for the locator, else as a LOB of the locator's kind in the server's code pages.
DDEntry CLI_getdataLobBehindLocator(const cliStmt& stmt, SQLUSMALLINT column, SqlddType type);

// A value that the server keeps by reference (`entry`, of the current cursor), read in pieces as
// SQLGetData asks for them: each request brings what the application's buffer can take, as many
// bytes for binary data and three times as many for text. A piece that the buffer cannot hold
// whole reports SQL_NO_TOTAL. `started`: the next piece of the value. Nothing comes back when the
// conversion cannot go in pieces, and the caller reads the value whole.
std::optional<SQLRETURN> CLI_getdataReadLobChunk(LongRead& read, DataInfo& entry, bool started);

}  // namespace zn8
