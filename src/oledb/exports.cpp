// The exported functions of the OLE DB support interface: each is its frame around one worker.
// None runs asynchronously, none is repeated after a reroute, and none raises monitoring events.
#include "oledb/internal.h"

namespace zn8 {

namespace Check {

const StateCheck<cliStmt> oleDbSession{[](const cliStmt& stmt) {
                                         const cliDbc& dbc = *stmt.pDbcInfo;
                                         return dbc.connState != ConnState::Lost &&
                                                dbc.pConHandle != nullptr;
                                       },
                                       Msg::CommunicationLinkFailure};

const StateCheck<cliStmt> noOpenCursor{[](const cliStmt& stmt) { return !stmt.isCursorOpen(); },
                                       Msg::InvalidCursorState};

}  // namespace Check

namespace {

SQLHSTMT rowsetStatement(void* pRowset) { return static_cast<SQLHSTMT>(pRowset); }

}  // namespace

SQLRETURN SQLGetRowsetSizeOLEDB(SQLHSTMT hStmt, int64_t* siRowsetSize) {
  return onStatement(
      {Api::GetRowsetSizeOleDb, {Check::oleDbSession}}, hStmt,
      [&](TraceArgs& t) {
        t.handle("hStmt", hStmt)
            .outInteger("siRowsetSize", reinterpret_cast<SQLLEN*>(siRowsetSize));
      },
      [&](cliStmt& stmt) -> SQLRETURN {
        if (!siRowsetSize) return fail(stmt.diag, Msg::InvalidArgument);
        return CLI_oledbGetRowsetSize(stmt, *siRowsetSize);
      });
}

extern "C" {

SQLRETURN SQL_API SQLExecuteOLEDB(SQLHSTMT hStmt, uint64_t ulNumBindings, DBBINDING** rgpBindings,
                                  cliOledbParamInfo* rgParamInfo, void* pRowData,
                                  void* pCallbackContext, zn8OleDbCreateObject pfnCreateObject,
                                  zn8OleDbAllocBuffer pfnAllocBuffer, uint64_t* pColCount,
                                  int64_t* pRowsAffected) {
  const CommandArguments command{ulNumBindings,    rgpBindings,     rgParamInfo,   pRowData,
                                 pCallbackContext, pfnCreateObject, pfnAllocBuffer};
  uint64_t columns = 0;
  int64_t rows = -1;
  const auto deliver = [&](SQLRETURN rc) {
    if (pColCount) *pColCount = SQL_SUCCEEDED(rc) ? columns : 0;
    if (pRowsAffected) *pRowsAffected = rows;
  };
  const SQLRETURN rc = onStatement(
      {Api::ExecuteOleDb, {Check::oleDbSession, Check::noOpenCursor, Check::noDataNeeded}}, hStmt,
      [&](TraceArgs& t) {
        t.handle("hStmt", hStmt)
            .integer("ulNumBindings", int32_t(ulNumBindings))
            .pointer("rgpBindings", rgpBindings)
            .pointer("rgParamInfo", rgParamInfo)
            .pointer("pRowData", pRowData)
            .outInteger("pColCount", reinterpret_cast<SQLLEN*>(pColCount))
            .outInteger("pRowsAffected", reinterpret_cast<SQLLEN*>(pRowsAffected));
      },
      [&](cliStmt& stmt) {
        // Before the frame traces the call's end, which shows the outputs as the call left them.
        const SQLRETURN rc = CLI_oledbExecute(stmt, command, columns, rows);
        deliver(rc);
        return rc;
      });
  // Also where the frame's checks refused the call, but never for a handle that is none.
  if (rc != SQL_INVALID_HANDLE) deliver(rc);
  return rc;
}

SQLRETURN SQL_API SQLCanConvertOLEDB(SQLHSTMT hStmt, DBTYPE wFromType, DBTYPE wToType,
                                     uint16_t wDirection, uint16_t* pfConvert) {
  return onStatement(
      {Api::CanConvertOleDb}, hStmt,
      [&](TraceArgs& t) {
        t.handle("hStmt", hStmt)
            .integer("wFromType", wFromType)
            .integer("wToType", wToType)
            .pointer("pfConvert", pfConvert);
      },
      [&](cliStmt& stmt) {
        if (pfConvert)
          *pfConvert = CLI_oledbCanConvert(*stmt.pDbcInfo, wFromType, wToType, wDirection) ? 1 : 0;
        return SQL_SUCCESS;
      });
}

SQLRETURN SQL_API SQLFetchOLEDB(SQLHSTMT hStmt, int16_t sFetchType, int64_t lRowsOffset,
                                int64_t cRows, cliOledbFetchInfo* pFetchInfo,
                                uint8_t fSkipDeletedRows) {
  const FetchArguments fetch{sFetchType, lRowsOffset, cRows, fSkipDeletedRows != 0};
  return onStatement(
      {Api::FetchOleDb, {Check::oleDbSession, Check::noDataNeeded}}, hStmt,
      [&](TraceArgs& t) {
        t.handle("hStmt", hStmt)
            .integer("sFetchType", sFetchType)
            .integer("lRowsOffset", int32_t(lRowsOffset))
            .integer("cRows", int32_t(cRows))
            .pointer("pFetchInfo", pFetchInfo);
      },
      [&](cliStmt& stmt) {
        if (!pFetchInfo) return fail(stmt.diag, Msg::InvalidArgument);
        return CLI_oledbFetchRows(stmt, fetch, *pFetchInfo);
      });
}

SQLRETURN SQL_API SQLGetRowDataOLEDB(SQLHSTMT hStmt, uint32_t dwRowDataFlags, HROW hRow,
                                     uint64_t ulNumBindings, DBBINDING** rgpBindings,
                                     void* pRowData, void* pCallbackContext,
                                     zn8OleDbCreateObject pfnCreateObject,
                                     zn8OleDbAllocBuffer pfnAllocBuffer) {
  const RowDataArguments read{dwRowDataFlags,  hRow,          ulNumBindings,
                              rgpBindings,     pRowData,      pCallbackContext,
                              pfnCreateObject, pfnAllocBuffer};
  return onStatement(
      {Api::GetRowDataOleDb, {Check::oleDbSession}}, hStmt,
      [&](TraceArgs& t) {
        t.handle("hStmt", hStmt)
            .pointer("hRow", reinterpret_cast<const void*>(hRow))
            .integer("ulNumBindings", int32_t(ulNumBindings))
            .pointer("rgpBindings", rgpBindings)
            .pointer("pRowData", pRowData);
      },
      [&](cliStmt& stmt) { return CLI_oledbGetRowData(stmt, read); });
}

SQLRETURN SQL_API SQLGetTypeInfoOLEDB(SQLHSTMT hStmt, uint16_t wTypeIn, uint16_t fBestMatchIn) {
  return onStatement(
      {Api::GetTypeInfoOleDb, {Check::oleDbSession, Check::noOpenCursor}}, hStmt,
      [&](TraceArgs& t) {
        t.handle("hStmt", hStmt).integer("wTypeIn", wTypeIn).integer("fBestMatchIn", fBestMatchIn);
      },
      [&](cliStmt& stmt) { return CLI_oledbGetTypeInfo(stmt, wTypeIn, fBestMatchIn); });
}

SQLRETURN SQL_API SQLGetCursorAttrOLEDB(SQLHSTMT hStmt, uint64_t* pAttr) {
  return onStatement(
      {Api::GetCursorAttrOleDb, {}, Trait::ReadsDiagnostics}, hStmt,
      [&](TraceArgs& t) {
        t.handle("hStmt", hStmt).outInteger("pAttr", reinterpret_cast<SQLLEN*>(pAttr));
      },
      [&](cliStmt& stmt) -> SQLRETURN {
        if (!pAttr) return SQL_ERROR;
        *pAttr = CLI_oledbCursorAttributes(stmt);
        return SQL_SUCCESS;
      });
}

SQLRETURN SQL_API SQLEnumConnectOLEDB(SQLHDBC hDbc) {
  return onConnection(
      {Api::EnumConnectOleDb}, hDbc, [&](TraceArgs& t) { t.handle("hDbc", hDbc); },
      [](cliDbc& dbc) { return CLI_oledbEnumConnect(dbc); });
}

SQLRETURN SQL_API SQLSetupEnumRowsetOLEDB(SQLHSTMT hStmt, void** ppRowset) {
  return onStatement(
      {Api::SetupEnumRowsetOleDb, {Check::oleDbSession}}, hStmt,
      [&](TraceArgs& t) { t.handle("hStmt", hStmt).pointer("ppRowset", ppRowset); },
      [&](cliStmt& stmt) {
        if (!ppRowset) return fail(stmt.diag, Msg::InvalidArgument);
        const SQLRETURN rc = CLI_oledbSetupEnumRowset(stmt);
        // The rowset is named by its statement's handle, which the later calls resolve again.
        if (SQL_SUCCEEDED(rc)) *ppRowset = hStmt;
        return rc;
      });
}

SQLRETURN SQL_API SQLAppendEnumRowOLEDB(void* pRowset, const char* name, const char* parseName,
                                        const char* description, uint16_t type,
                                        VARIANT_BOOL isParent) {
  const SQLHSTMT hStmt = rowsetStatement(pRowset);
  return onStatement(
      {Api::AppendEnumRowOleDb, {Check::oleDbSession}}, hStmt,
      [&](TraceArgs& t) {
        t.handle("hStmt", hStmt).text("name", name ? std::string_view(name) : "");
      },
      [&](cliStmt& stmt) {
        return CLI_oledbAppendEnumRow(stmt, name, parseName, description, type, isParent);
      });
}

SQLRETURN SQL_API SQLFinalizeEnumRowsetOLEDB(void* pRowset, uint8_t bOpenResultSet) {
  const SQLHSTMT hStmt = rowsetStatement(pRowset);
  return onStatement(
      {Api::FinalizeEnumRowsetOleDb, {Check::oleDbSession}}, hStmt,
      [&](TraceArgs& t) { t.handle("hStmt", hStmt).integer("bOpenResultSet", bOpenResultSet); },
      [&](cliStmt& stmt) { return CLI_oledbFinalizeEnumRowset(stmt, bOpenResultSet != 0); });
}

SQLRETURN SQL_API SQLEnumDisconnectOLEDB(SQLHDBC hDbc) {
  return onConnection(
      {Api::EnumDisconnectOleDb}, hDbc, [&](TraceArgs& t) { t.handle("hDbc", hDbc); },
      [](cliDbc& dbc) { return CLI_oledbEnumDisconnect(dbc); });
}

}  // extern "C"

}  // namespace zn8
