// The workers of the OLE DB functions over an open rowset: row changes, bookmark fetches and the
// repeat of a fetch. Private to this folder.
#pragma once

#include <zn8oledb.h>

#include "blocks/handles.h"

namespace zn8 {

// A row handle names a row of the current rowset; a null one, for deletion, the current row.
SQLRETURN CLI_oledbInsertRow(cliStmt& stmt, uint64_t count, DBBINDING** bindings, void* data,
                             cliOledbFetchInfo* info);
SQLRETURN CLI_oledbUpdateRow(cliStmt& stmt, HROW hRow, uint64_t count, DBBINDING** bindings,
                             void* data);
SQLRETURN CLI_oledbDeleteRow(cliStmt& stmt, HROW hRow, bool rebuild);

SQLRETURN CLI_oledbFetchRowsAt(cliStmt& stmt, int64_t bookmark, int64_t offset, int64_t rows,
                               cliOledbFetchInfo* info, bool skipDeleted);
SQLRETURN CLI_oledbRedoLastFetch(cliStmt& stmt, HROW hRow, cliOledbFetchInfo* info);

// A fetch that leaves the consumer's rowset, for rows at a bookmark or for a row inserted, first
// saves where the rowset stood, once, so that the next positioned fetch returns there.
void CLI_oledbSaveRowsetPosition(cliStmt& stmt, cliOledbFetchInfo& info);

}  // namespace zn8
