// SQLGetData readers that are not built yet: LOB values read in chunks from the server, and
// locators.
#include "fetch/pending.h"
#include "diag/diag.h"

namespace zn8 {

// Until the long-data reader reads through locators, unbound LOB columns are fetched as data.
bool CLI_getdataReadsLocators(const cliStmt&) { return false; }

SQLRETURN CLI_getdataReadLobChunk(cliStmt& stmt, SQLUSMALLINT, CType, const GetDataTarget&,
                                  SQLLEN&) {
  return fail(stmt.diag, Msg::NotCapable);
}

Zrc CLI_getdataGetLongData(cliStmt&, SQLUSMALLINT, CType, SqlddType, void*, SQLLEN, SQLLEN*,
                           cliDiagArea& diag) {
  fail(diag, Msg::NotCapable);
  return Zrc::NotSupported;
}

}  // namespace zn8
