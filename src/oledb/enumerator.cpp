// The data source enumerator: a connection that talks to no server, and on its statement the
// SOURCES rowset, whose rows the provider gives.
#include "conn/conn.h"
#include "convert/convert.h"
#include "oledb/internal.h"
#include "request/request.h"

namespace zn8 {
namespace {

constexpr CLI_frsColumnDef sourcesColumns[] = {
    {"SOURCES_NAME", SQLDD_VCSBCS, 0, 128},        {"SOURCES_PARSENAME", SQLDD_VCSBCS, 0, 128},
    {"SOURCES_DESCRIPTION", SQLDD_VCSBCS, 0, 128}, {"SOURCES_TYPE", SQLDD_INT2_LE, 0, 2},
    {"SOURCES_ISPARENT", SQLDD_BOOL, 0, 2},
};
constexpr size_t nameBytes = 128;
constexpr size_t rowsetCapacity = 1024;

bool isBeingLaidOut(const cliStmt& stmt) {
  return stmt.pClientResultSet && !stmt.pClientResultSet->opened && !stmt.isCursorOpen();
}

}  // namespace

// The enumerator's interface reaches no server.
bool isEnumerator(const cliDbc& dbc) { return dbc.pConHandle && !drdaIsConnected(*dbc.pConHandle); }

SQLRETURN CLI_oledbEnumConnect(cliDbc& dbc) {
  if (dbc.pConHandle || dbc.isConnected()) return fail(dbc.diag, Msg::ConnectionInUse);
  dbc.pConHandle = make<zn8UCinterface>();
  CLI_sqlInstallInterface(dbc);
  CLI_typSetTypeTables(dbc);
  CLI_typBuildConvMatrix(dbc);
  CLI_conConfigureConversions(dbc);
  dbc.connState = ConnState::Connected;
  return SQL_SUCCESS;
}

SQLRETURN CLI_oledbSetupEnumRowset(cliStmt& stmt) {
  if (stmt.isCursorOpen()) return fail(stmt.diag, Msg::InvalidCursorState);
  CLI_oledbBeginRowset(stmt, sourcesColumns, rowsetCapacity);
  return SQL_SUCCESS;
}

SQLRETURN CLI_oledbAppendEnumRow(cliStmt& stmt, const char* name, const char* parseName,
                                 const char* description, uint16_t type, VARIANT_BOOL isParent) {
  if (!isBeingLaidOut(stmt)) return fail(stmt.diag, Msg::FunctionSequenceError);
  if (!name || !parseName || !description) return fail(stmt.diag, Msg::InvalidArgument);
  const std::string_view texts[] = {name, parseName, description};
  for (std::string_view text : texts) {
    if (text.size() > nameBytes) return fail(stmt.diag, Msg::StringRightTruncation);
  }
  ClientRow row;
  for (std::string_view text : texts) row.text(text, false);
  row.smallint(int16_t(type), false).smallint(isParent ? VARIANT_TRUE : VARIANT_FALSE, false);
  CLI_frsAppendData(*stmt.pClientResultSet, row.bytes(), startsRow);
  return SQL_SUCCESS;
}

SQLRETURN CLI_oledbFinalizeEnumRowset(cliStmt& stmt, bool open) {
  if (!isBeingLaidOut(stmt)) return fail(stmt.diag, Msg::FunctionSequenceError);
  if (!open) return SQL_SUCCESS;
  return CLI_oledbOpenRowset(stmt);
}

SQLRETURN CLI_oledbEnumDisconnect(cliDbc& dbc) {
  if (!dbc.pConHandle) return fail(dbc.diag, Msg::ConnectionClosed);
  // A connection to a server ends with SQLDisconnect, which settles its work.
  if (!isEnumerator(dbc)) return fail(dbc.diag, Msg::FunctionSequenceError);
  CLI_allocFreeChildren(dbc);
  return CLI_conResetConnBlock(dbc, dbc.diag);
}

}  // namespace zn8
