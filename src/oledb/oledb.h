// The OLE DB support interface: what the other folders call of it.
#pragma once

#include <zn8oledb.h>

#include "blocks/convert_types.h"
#include "blocks/handles.h"

namespace zn8 {

// The C type and the server type that stand for an OLE DB type. Both are None for a type with no
// mapping, and for any array, vector or reserved type; the by-reference bit is ignored.
struct OleDbTypeMapping {
  CType cType = CType::None;
  SqlddType sqlddType = SQLDD_NONE;  // the nullable form
};
OleDbTypeMapping CLI_oledbMapType(DBTYPE type);

// A row deleted through the provider keeps its place in the rowset with RowFlag::Hole set, as a
// row that the server no longer has; fetches that skip deleted rows leave both out.

// A parameter row's driver buffer: the one it holds is freed first.
void* CLI_oledbAllocParamBuffer(cliOledbParamInfo& row, size_t size);
void CLI_oledbReleaseParamBuffer(cliOledbParamInfo& row) noexcept;

// Not exported, and called by nothing in the driver: the number of rows of the statement's open
// result, which it learns where it is not known yet. Without an open cursor: 24000.
SQLRETURN SQLGetRowsetSizeOLEDB(SQLHSTMT hStmt, int64_t* siRowsetSize);

// The process's data conversion object, made on first use and kept; null if it cannot be had.
IDataConvert* CLI_oledbDataConvert();

}  // namespace zn8
