// The OLE DB columns rowset: one row for each column of another statement's result, in the
// columns of the DBCOLUMN family that the provider asks for. Also the provider's other small
// entries: a further statement, the empty schema rowsets and the connection's OLE DB switches.
// None of them is exported; the product's provider reaches them directly.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include <zn8oledb.h>

#include "oledb/key_columns.h"
#include "request/client_result.h"

namespace zn8 {

inline constexpr uint32_t dbkindGuidPropid = 1;

// The property id of a column id of kind DBKIND_GUID_PROPID, which names a DBCOLUMN column.
constexpr uint32_t propidOf(const DBID& id) { return uint32_t(id.uName.ulPropid); }

// The DBCOLUMN GUID and the special-column GUID, in their memory form.
inline constexpr std::array<uint8_t, 16> dbcolumnGuid = {
    0x81, 0x3a, 0x73, 0x0c, 0x1c, 0x2a, 0xce, 0x11, 0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3d};
inline constexpr std::array<uint8_t, 16> specialColumnGuid = {
    0x32, 0x22, 0xb5, 0xc8, 0xf3, 0x5c, 0xce, 0x11, 0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3d};

// OLE DB's type numbers, as the rowsets report them.
namespace DbType {
inline constexpr uint16_t I2 = 2, I4 = 3, Date = 7, Bool = 11, IUnknown = 13, UI2 = 18, UI4 = 19,
                          I8 = 20, UI8 = 21, Guid = 72, Bytes = 128, Str = 129, WStr = 130;
}

// The twenty columns that a columns rowset may have, in table order; the first eleven are in
// every columns rowset.
enum class RowsetColumn : uint8_t {
  IdName,
  Guid,
  PropId,
  Name,
  Number,
  Type,
  TypeInfo,
  ColumnSize,
  Precision,
  Scale,
  ColumnFlags,
  BaseCatalogName,
  BaseColumnName,
  BaseSchemaName,
  BaseTableName,
  IsAutoIncrement,
  IsCaseSensitive,
  IsSearchable,
  OctetLength,
  KeyColumn,
};
inline constexpr size_t rowsetColumnCount = 20;
inline constexpr size_t mandatoryRowsetColumns = 11;

// What the provider is told of each column of a columns rowset, when the rowset describes one.
struct RowsetColumnMeta {
  RowsetColumn column;
  uint32_t propid;
  uint16_t dbType;
  uint32_t size;
  uint32_t precision;
  uint32_t flags;  // DBCOLUMNFLAGS
};

inline constexpr CLI_frsColumnDef OleDbColumnsRowsetColumns[rowsetColumnCount] = {
    {"DBCOLUMN_IDNAME", nullable(SQLDD_VCSBCS), 0, 128},
    {"DBCOLUMN_GUID", nullable(SQLDD_FBYTES), 0, 16},
    {"DBCOLUMN_PROPID", nullable(SQLDD_INT4_LE), 0, 4},
    {"DBCOLUMN_NAME", nullable(SQLDD_VCSBCS), 0, 128},
    {"DBCOLUMN_NUMBER", SQLDD_INT4_LE, 0, 4},
    {"DBCOLUMN_TYPE", SQLDD_INT2_LE, 0, 2},
    {"DBCOLUMN_TYPEINFO", nullable(SQLDD_FBYTES), 0, 8},
    {"DBCOLUMN_COLUMNSIZE", SQLDD_INT4_LE, 0, 4},
    {"DBCOLUMN_PRECISION", nullable(SQLDD_INT2_LE), 0, 2},
    {"DBCOLUMN_SCALE", nullable(SQLDD_INT2_LE), 0, 2},
    {"DBCOLUMN_FLAGS", SQLDD_INT4_LE, 0, 4},
    {"DBCOLUMN_BASECATALOGNAME", nullable(SQLDD_VCSBCS), 0, 128},
    {"DBCOLUMN_BASECOLUMNNAME", nullable(SQLDD_VCSBCS), 0, 128},
    {"DBCOLUMN_BASESCHEMANAME", nullable(SQLDD_VCSBCS), 0, 128},
    {"DBCOLUMN_BASETABLENAME", nullable(SQLDD_VCSBCS), 0, 128},
    {"DBCOLUMN_ISAUTOINCREMENT", nullable(SQLDD_BOOL), 0, 2},
    {"DBCOLUMN_ISCASESENSITIVE", nullable(SQLDD_BOOL), 0, 2},
    {"DBCOLUMN_ISSEARCHABLE", nullable(SQLDD_INT4_LE), 0, 4},
    {"DBCOLUMN_OCTETLENGTH", nullable(SQLDD_INT4_LE), 0, 4},
    {"DBCOLUMN_KEYCOLUMN", SQLDD_BOOL, 0, 2},
};
extern const RowsetColumnMeta OleDbColumnsRowsetMeta[rowsetColumnCount];

// The columns of the schema rowsets 1 to 12 (COLUMN_PRIVILEGES to SOURCES), for a source that
// holds one.
struct OleDbSchemaColumn {
  const char* name;
  uint16_t dbType;
  uint16_t size;
  uint8_t precision;  // 255: none
  uint32_t flags;
};
inline constexpr uint16_t schemaRowsetKinds = 12;
// The columns of kind `kind`; empty for a kind that is not one of the twelve.
std::span<const OleDbSchemaColumn> OleDbSchemaRowsetColumns(uint16_t kind);

// ---- The row writers, which append to the target's client-built result set ----

// The rowset's columns, in its order.
using RowsetColumns = std::span<const RowsetColumn>;

// One row for each column of an ordinary result. `parsed`: the description comes from the
// statement's own query analysis. With `keyColumns` and a list, a column is a key column when
// key discovery marked it; with `keyColumns` and no list, when the server said so.
SQLRETURN CLI_oledbWriteColumnRows(cliStmt& source, cliStmt& target,
                                   const dataDescriptor& description, bool parsed,
                                   RowsetColumns columns, bool keyColumns,
                                   OleDbBaseTableList* tables);
// The row of the bookmark column, ordinal 0.
SQLRETURN CLI_oledbWriteBookmarkRow(cliStmt& source, cliStmt& target,
                                    const dataDescriptor& description, RowsetColumns columns);
// One row for each column of a source that is itself a columns rowset. A source column that is
// not one of the twenty is refused with HY009.
SQLRETURN CLI_oledbWriteMetaColumnRows(cliStmt& source, cliStmt& target,
                                       const dataDescriptor& description, RowsetColumns columns);
// One row for each column of a source that holds the schema rowset `kind`. An ordinal beyond
// the kind's columns is refused with HY009.
SQLRETURN CLI_oledbWriteSchemaColumnRows(cliStmt& source, cliStmt& target,
                                         const dataDescriptor& description, uint16_t kind,
                                         RowsetColumns columns);

// ---- The provider's entries ----

// What the source holds, in SQLGetColumnsRowsetOLEDB's flags.
namespace ColumnsSource {
inline constexpr uint32_t ColumnsRowset = 0x8;
constexpr uint16_t schemaKindOf(uint32_t flags) { return uint16_t((flags >> 8) & 0xF); }
}  // namespace ColumnsSource

// Opens on `hStmt1` the columns rowset of `hStmt2`'s current result, in the mandatory columns and
// the optional ones asked for (all twenty when none is asked for). `fKeyColumns`: find which
// columns are keys of their tables.
SQLRETURN SQLGetColumnsRowsetOLEDB(SQLHSTMT hStmt1, SQLHSTMT hStmt2, uint32_t fSourceFlags,
                                   uint64_t cOptColumns, const DBID* rgOptColumns,
                                   uint16_t fKeyColumns);

// A further application statement on the connection of `hStmt`.
SQLRETURN SQLAllocStmtOLEDB(SQLHSTMT hStmt, SQLHSTMT* phStmt);

// Opens on `hStmt` an empty result in the columns of a schema rowset, built on the client.
enum class EmptyRowset : int32_t { PrimaryKeys = 0, ForeignKeys = 1, ColumnPrivileges = 2 };
SQLRETURN SQLCreateEmptyRowsetOLEDB(SQLHSTMT hStmt, int32_t rowsetType);

// The connection's OLE DB switches, each 0 or 1.
struct OleDbKeywordAttrs {
  uint32_t returnCharAsWChar;
  uint32_t sqlColumnsSortByOrdinal;
  uint32_t reportIsLongForLongTypes;
};
static_assert(sizeof(OleDbKeywordAttrs) == 12);
SQLRETURN SQLGetKeywordAttrsOLEDB(SQLHDBC hDbc, OleDbKeywordAttrs* pKeywordAttrs);

}  // namespace zn8
