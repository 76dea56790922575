// The OLE DB functions over an open rowset: row insertion, update and deletion, the fetch at a
// bookmark and the repeat of the last fetch. The row changes are refused in the states in which
// SQLSetPos is.
#include "api/frame.h"
#include "oledb/rowset.h"

namespace zn8 {
namespace {

// Insert and update share this, so the two traces give these arguments the same names and order.
// The count is unsigned and is cast for the trace alone; from 2^63 up it would turn negative
// there, while the worker still gets the full value.
void traceBindings(TraceArgs& t, uint64_t count, DBBINDING** bindings, void* data) {
  t.integer("ulNumBindings", int64_t(count))
      .pointer("rgpBindings", bindings)
      .pointer("pRowData", data);
}

// The trace takes a handle as a pointer, but an HROW is a number and no address: place 2 of rowset
// 3 is 0x300000002. The result is for display and must not be followed.
SQLHANDLE rowHandle(HROW hRow) { return reinterpret_cast<SQLHANDLE>(hRow); }

}  // namespace
}  // namespace zn8

using namespace zn8;

extern "C" {

SQLRETURN SQL_API SQLInsertRowOLEDB(SQLHSTMT hStmt, uint64_t ulNumBindings, DBBINDING** rgpBindings,
                                    void* pRowData, cliOledbFetchInfo* pFetchInfo) {
  // Update and delete list the same seven checks, so a change to one list has to be made in all
  // three if the row changes are to stay refused in the same states.
  return onStatement(
      {Api::InsertRowOLEDB,
       {Check::noOpenChain, Check::noLoadRunning, Check::sessionAlive, Check::noDataNeeded,
        Check::noOpenCompound, Check::executedOrOpen, Check::cursorOpen}},
      hStmt,
      [&](TraceArgs& t) {
        t.handle("hStmt", hStmt);
        traceBindings(t, ulNumBindings, rgpBindings, pRowData);
        t.pointer("pFetchInfo", pFetchInfo);
      },
      [&](cliStmt& stmt) {
        return CLI_oledbInsertRow(stmt, ulNumBindings, rgpBindings, pRowData, pFetchInfo);
      });
}

SQLRETURN SQL_API SQLUpdateRowOLEDB(SQLHSTMT hStmt, HROW hRow, uint64_t ulNumBindings,
                                    DBBINDING** rgpBindings, void* pRowData) {
  return onStatement(
      {Api::UpdateRowOLEDB,
       {Check::noOpenChain, Check::noLoadRunning, Check::sessionAlive, Check::noDataNeeded,
        Check::noOpenCompound, Check::executedOrOpen, Check::cursorOpen}},
      hStmt,
      [&](TraceArgs& t) {
        t.handle("hStmt", hStmt).pointer("hRow", rowHandle(hRow));
        traceBindings(t, ulNumBindings, rgpBindings, pRowData);
      },
      [&](cliStmt& stmt) {
        return CLI_oledbUpdateRow(stmt, hRow, ulNumBindings, rgpBindings, pRowData);
      });
}

SQLRETURN SQL_API SQLDeleteRowOLEDB(SQLHSTMT hStmt, HROW hRow, uint8_t bRebuildStatement) {
  // Only a flag of exactly 1 asks for the rebuild; 2 counts as no. The skip flag of
  // SQLFetchRowsAtOLEDB differs: there any value but 0 means yes.
  return onStatement(
      {Api::DeleteRowOLEDB,
       {Check::noOpenChain, Check::noLoadRunning, Check::sessionAlive, Check::noDataNeeded,
        Check::noOpenCompound, Check::executedOrOpen, Check::cursorOpen}},
      hStmt, [&](TraceArgs& t) { t.handle("hStmt", hStmt).pointer("hRow", rowHandle(hRow)); },
      [&](cliStmt& stmt) { return CLI_oledbDeleteRow(stmt, hRow, bRebuildStatement == 1); });
}

SQLRETURN SQL_API SQLFetchRowsAtOLEDB(SQLHSTMT hStmt, int64_t bookmark, int64_t lRowsOffset,
                                      int64_t cRows, cliOledbFetchInfo* pFetchInfo,
                                      uint8_t bSkipDeletedRows) {
  // A fetch changes no row, and it asks for three of the checks of the row changes: a live
  // session, no data awaited and an open cursor. Load, chain, compound and execution state are not
  // asked about here.
  return onStatement(
      {Api::FetchRowsAtOLEDB, {Check::sessionAlive, Check::noDataNeeded, Check::cursorOpen}}, hStmt,
      [&](TraceArgs& t) {
        t.handle("hStmt", hStmt)
            .integer("bookmark", bookmark)
            .integer("lRowsOffset", lRowsOffset)
            .integer("cRows", cRows)
            .pointer("pFetchInfo", pFetchInfo);
      },
      [&](cliStmt& stmt) {
        return CLI_oledbFetchRowsAt(stmt, bookmark, lRowsOffset, cRows, pFetchInfo,
                                    bSkipDeletedRows != 0);
      });
}

SQLRETURN SQL_API SQLRedoLastFetchOLEDB(SQLHSTMT hStmt, HROW hRow, cliOledbFetchInfo* pFetchInfo) {
  return onStatement(
      {Api::RedoLastFetchOLEDB, {Check::sessionAlive, Check::noDataNeeded, Check::cursorOpen}},
      hStmt,
      [&](TraceArgs& t) {
        t.handle("hStmt", hStmt).pointer("hRow", rowHandle(hRow)).pointer("pFetchInfo", pFetchInfo);
      },
      [&](cliStmt& stmt) { return CLI_oledbRedoLastFetch(stmt, hRow, pFetchInfo); });
}
}
