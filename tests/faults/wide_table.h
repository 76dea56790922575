// The answer of a server's catalog procedure to SQLColumns for a wide table, in blocks of a few
// rows, for the tests that cut or starve the reading of its rows.
#pragma once

#include <sql.h>

#include <string>

#include "support/scripted_data.h"

namespace zn8::test {

// The answer of the server's procedure to SQLColumns for a table of `count` INTEGER columns, in
// ODBC's columns and in blocks of a few rows.
inline ResultSet columnsOfAWideTable(int64_t count) {
  using enum WireType;
  ResultSet answer{.columns = {{"TABLE_CAT", Varchar, 128},
                               {"TABLE_SCHEM", Varchar, 128},
                               {"TABLE_NAME", Varchar, 128},
                               {"COLUMN_NAME", Varchar, 128},
                               {"DATA_TYPE", Smallint},
                               {"TYPE_NAME", Varchar, 128},
                               {"COLUMN_SIZE", Integer},
                               {"BUFFER_LENGTH", Integer},
                               {"DECIMAL_DIGITS", Smallint},
                               {"NUM_PREC_RADIX", Smallint},
                               {"NULLABLE", Smallint},
                               {"REMARKS", Varchar, 254},
                               {"COLUMN_DEF", Varchar, 254},
                               {"SQL_DATA_TYPE", Smallint},
                               {"SQL_DATETIME_SUB", Smallint},
                               {"CHAR_OCTET_LENGTH", Integer},
                               {"ORDINAL_POSITION", Integer},
                               {"IS_NULLABLE", Varchar, 3}},
                   .blockSize = 500};
  for (int64_t n = 1; n <= count; ++n) {
    answer.rows.push_back({null, "APP", "WIDE", "C" + std::to_string(n), int64_t{SQL_INTEGER},
                           "INTEGER", 10, 4, 0, 10, 1, null, null, int64_t{SQL_INTEGER}, null, null,
                           n, "YES"});
  }
  return answer;
}

}  // namespace zn8::test
