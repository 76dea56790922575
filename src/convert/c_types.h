// The C types by index: their names and SQL_C_ values. Private to this folder.
#pragma once

#include <zn8cli.h>

#include <string_view>

#include "blocks/c_types.h"

namespace zn8 {

// Ties each C type's index to its name and its SQL_C_ values, in a table that is fixed at compile
// time. A row's position in cTypeRows is its CType, so nothing in the row repeats the index. The
// names also serve the conversion codes: form() cuts "SQL_C_CHAR" to "CHAR", which is matched
// against the end of a code's name.
struct CTypeRow {
  std::string_view name;
  int16_t value = 0;  // 0: only the driver binds such buffers
  // A second SQL_C_ value for the same type, as SQL_C_SLONG is for SQL_C_LONG; 0 where there is
  // none.
  int16_t alias = 0;

  // As conversion codes spell it: without "SQL_C_" or "CLI_C_".
  constexpr std::string_view form() const { return name.substr(name.find("_C_") + 3); }
};

// Keep the rows in the order of CType. Row 0 has no name, and form() must not be called on it: the
// search fails, and substr would start beyond the end.
inline constexpr CTypeRow cTypeRows[] = {
    {""},
    {"SQL_C_CHAR", SQL_C_CHAR},
    {"SQL_C_BINARY", SQL_C_BINARY},
    {"SQL_C_WCHAR", SQL_C_WCHAR},
    {"SQL_C_DBCHAR", SQL_C_DBCHAR},
    {"SQL_C_SHORT", SQL_C_SHORT, SQL_C_SSHORT},
    {"SQL_C_USHORT", SQL_C_USHORT},
    {"SQL_C_LONG", SQL_C_LONG, SQL_C_SLONG},
    {"SQL_C_ULONG", SQL_C_ULONG},
    {"SQL_C_BIGINT", SQL_C_SBIGINT},
    {"SQL_C_UBIGINT", SQL_C_UBIGINT},
    {"SQL_C_TINYINT", SQL_C_TINYINT, SQL_C_STINYINT},
    {"SQL_C_UTINYINT", SQL_C_UTINYINT},
    {"SQL_C_BIT", SQL_C_BIT},
    {"SQL_C_FLOAT", SQL_C_FLOAT},
    {"SQL_C_DOUBLE", SQL_C_DOUBLE},
    {"SQL_C_NUMERIC", SQL_C_NUMERIC},
    {"SQL_C_TYPE_DATE", SQL_C_TYPE_DATE, SQL_C_DATE},
    {"SQL_C_TYPE_TIME", SQL_C_TYPE_TIME, SQL_C_TIME},
    {"SQL_C_TYPE_TIMESTAMP", SQL_C_TYPE_TIMESTAMP, SQL_C_TIMESTAMP},
    {"SQL_C_DECIMAL_JVQ", SQL_C_DECIMAL_JVQ},
    {"SQL_C_DATALINK"},
    {"SQL_C_CLOB_LOCATOR", SQL_C_CLOB_LOCATOR},
    {"SQL_C_BLOB_LOCATOR", SQL_C_BLOB_LOCATOR},
    {"SQL_C_DBCLOB_LOCATOR", SQL_C_DBCLOB_LOCATOR},
    {"SQL_C_DEFAULT", SQL_C_DEFAULT},
    {"CLI_C_DECIMAL_OLEDB", SQL_C_DECIMAL_OLEDB},
    {"CLI_C_DATE_OLEDB"},
    {"SQL_C_PTR", SQL_C_PTR},
    {"CLI_C_FILEHANDLE"},
    {"CLI_C_BOOL_OLEDB"},
    {"CLI_C_CY_OLEDB"},
    {"CLI_C_CLIENT_BUFFER"},
    {"SQL_C_DECIMAL64", SQL_C_DECIMAL64},
    {"SQL_C_DECIMAL128", SQL_C_DECIMAL128},
    {"SQL_C_TYPE_TIMESTAMP_EXT", SQL_C_TYPE_TIMESTAMP_EXT},
    {"SQL_C_BINARYXML", SQL_C_BINARYXML},
    {"SQL_C_TYPE_TIMESTAMP_EXT_TZ", SQL_C_TYPE_TIMESTAMP_EXT_TZ},
    {"SQL_C_CURSORHANDLE", SQL_C_CURSORHANDLE, int16_t(CType::CursorHandle)},
};
// Catches a missing or surplus row, but not two rows that have changed places.
static_assert(std::size(cTypeRows) == cTypeCount);

}  // namespace zn8
