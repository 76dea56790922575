// What the files of the OLE DB support interface share.
#pragma once

#include <cstring>

#include "api/frame.h"
#include "csm/ccb.h"
#include "oledb/oledb.h"
#include "request/client_result.h"

namespace zn8 {

// The OLE DB exports trace under their own names and stand, in the trace and in the diagnostics,
// for the ODBC function whose work they do.
namespace Api {
inline constexpr ApiFunction ExecuteOleDb{"SQLExecuteOLEDB", 0x195002EC, SQL_API_SQLEXECUTE};
inline constexpr ApiFunction CanConvertOleDb{"SQLCanConvertOLEDB", 0x195002E5, SQL_API_SQLFETCH};
inline constexpr ApiFunction FetchOleDb{"SQLFetchOLEDB", 0x195002A4, SQL_API_SQLFETCH};
inline constexpr ApiFunction GetRowDataOleDb{"SQLGetRowDataOLEDB", 0x195002A5, SQL_API_SQLFETCH};
inline constexpr ApiFunction GetTypeInfoOleDb{"SQLGetTypeInfoOLEDB", 0x195002F1,
                                              SQL_API_SQLGETTYPEINFO};
inline constexpr ApiFunction GetCursorAttrOleDb{"SQLGetCursorAttrOLEDB", 0x19500326,
                                                SQL_API_SQLGETSTMTATTR};
inline constexpr ApiFunction GetRowsetSizeOleDb{"SQLGetRowsetSizeOLEDB", 0x19500375,
                                                SQL_API_SQLGETSTMTATTR};
inline constexpr ApiFunction EnumConnectOleDb{"SQLEnumConnectOLEDB", 0x195002FC,
                                              SQL_API_SQLCONNECT};
inline constexpr ApiFunction SetupEnumRowsetOleDb{"SQLSetupEnumRowsetOLEDB", 0x195002F6,
                                                  SQL_API_SQLGETTYPEINFO};
inline constexpr ApiFunction AppendEnumRowOleDb{"SQLAppendEnumRowOLEDB", 0x195002F8,
                                                SQL_API_SQLGETTYPEINFO};
inline constexpr ApiFunction FinalizeEnumRowsetOleDb{"SQLFinalizeEnumRowsetOLEDB", 0x195302F7,
                                                     SQL_API_SQLGETTYPEINFO};
inline constexpr ApiFunction EnumDisconnectOleDb{"SQLEnumDisconnectOLEDB", 0x195302FD,
                                                 SQL_API_SQLDISCONNECT};
inline constexpr ApiFunction DeleteRowOleDb{"SQLDeleteRowOLEDB", 0x19500328, SQL_API_SQLSETPOS};
inline constexpr ApiFunction InsertRowOleDb{"SQLInsertRowOLEDB", 0x19500329, SQL_API_SQLSETPOS};
inline constexpr ApiFunction UpdateRowOleDb{"SQLUpdateRowOLEDB", 0x1950032a, SQL_API_SQLSETPOS};
inline constexpr ApiFunction FetchRowsAtOleDb{"SQLFetchRowsAtOLEDB", 0x1950032b, SQL_API_SQLFETCH};
inline constexpr ApiFunction RedoLastFetchOleDb{"SQLRedoLastFetchOLEDB", 0x1950032d,
                                                SQL_API_SQLFETCH};
}  // namespace Api

namespace Check {
// The connection has a session with the server, or with the enumerator.
extern const StateCheck<cliStmt> oleDbSession;  // 40003
extern const StateCheck<cliStmt> noOpenCursor;  // 24000
}  // namespace Check

// The consumer's row buffer is read and written at any alignment.
template <class T>
T loadAt(const void* rowData, uint64_t offset) {
  T value;
  std::memcpy(&value, static_cast<const uint8_t*>(rowData) + offset, sizeof value);
  return value;
}
template <class T>
void storeAt(void* rowData, uint64_t offset, T value) {
  std::memcpy(static_cast<uint8_t*>(rowData) + offset, &value, sizeof value);
}

inline bool hasPart(const DBBINDING& binding, DBPART part) { return (binding.dwPart & part) != 0; }

// ---- Row handles ----

// A fetch that hands the provider rows begins a rowset: the handles of the rowsets before it name
// no row from then on.
void CLI_oledbNewRowset(cliStmt& stmt);
// The handle of a row of the statement's current rowset.
HROW CLI_oledbHandleOf(cliStmt& stmt, const RowHandle& row);
// The row of the current rowset (from 1) that a handle names; none for a handle of another rowset.
std::optional<int64_t> CLI_oledbRowOf(const cliStmt& stmt, HROW handle);

// ---- The workers ----

bool CLI_oledbCanConvert(const cliDbc& dbc, DBTYPE from, DBTYPE to, uint16_t direction);

struct CommandArguments {
  uint64_t bindings = 0;
  DBBINDING** rgpBindings = nullptr;
  cliOledbParamInfo* rgParamInfo = nullptr;
  void* pRowData = nullptr;
  void* pCallbackContext = nullptr;
  zn8OleDbCreateObject pfnCreateObject = nullptr;
  zn8OleDbAllocBuffer pfnAllocBuffer = nullptr;
};
SQLRETURN CLI_oledbExecute(cliStmt& stmt, const CommandArguments& command, uint64_t& columns,
                           int64_t& rowsAffected);
// After an execution: the output values that the parameter rows' buffers hold, into the
// consumer's bindings, from the last binding to the first. An error stops it.
SQLRETURN CLI_oledbCopyOutputs(cliStmt& stmt, const CommandArguments& command);

struct FetchArguments {
  int16_t fetchType = 0;
  int64_t offset = 0;
  int64_t rows = 0;
  bool skipDeletedRows = false;
};
SQLRETURN CLI_oledbFetchRows(cliStmt& stmt, const FetchArguments& fetch, cliOledbFetchInfo& info);

struct RowDataArguments {
  uint32_t flags = 0;
  HROW row = 0;
  uint64_t bindings = 0;
  DBBINDING** rgpBindings = nullptr;
  void* pRowData = nullptr;
  void* pCallbackContext = nullptr;
  zn8OleDbCreateObject pfnCreateObject = nullptr;
  zn8OleDbAllocBuffer pfnAllocBuffer = nullptr;
};
SQLRETURN CLI_oledbGetRowData(cliStmt& stmt, const RowDataArguments& read);

SQLRETURN CLI_oledbGetTypeInfo(cliStmt& stmt, uint16_t type, uint16_t bestMatch);

// The rowsets built on the client scroll: the statement's block, emptied, for `columns`; and its
// opening, after which the cursor manager holds every row.
cliClientResultSet& CLI_oledbBeginRowset(cliStmt& stmt, std::span<const CLI_frsColumnDef> columns,
                                         size_t capacity);
SQLRETURN CLI_oledbOpenRowset(cliStmt& stmt);

// The statement's cursor attribute word: the open cursor's, else the one its attributes ask for.
uint64_t CLI_oledbCursorAttributes(const cliStmt& stmt);
// The number of rows of the open result, learnt by scrolling when not known yet.
SQLRETURN CLI_oledbGetRowsetSize(cliStmt& stmt, int64_t& rows);

SQLRETURN CLI_oledbEnumConnect(cliDbc& dbc);
SQLRETURN CLI_oledbSetupEnumRowset(cliStmt& stmt);
SQLRETURN CLI_oledbAppendEnumRow(cliStmt& stmt, const char* name, const char* parseName,
                                 const char* description, uint16_t type, VARIANT_BOOL isParent);
SQLRETURN CLI_oledbFinalizeEnumRowset(cliStmt& stmt, bool open);
SQLRETURN CLI_oledbEnumDisconnect(cliDbc& dbc);

}  // namespace zn8
