// A statement of a connection whose texts the scanner reads, with no server behind them.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "api/handle_table.h"
#include "blocks/handles.h"
#include "diag/diag.h"
#include "scan/scan.h"
#include "support/odbc.h"
#include "support/unit/blocks.h"

namespace zn8::test {

class Scanning : public ::testing::Test {
 protected:
  cliDbc& dbc() { return *findConnection(valueOf(hdbc)); }

  // Without the statement the scan is the connection's alone, as SQLNativeSql's is.
  ScanResult scan(std::string_view text, bool withStatement = true, bool escapes = true) {
    ScanResult result;
    rc = CLI_scnScanStatement(dbc(), withStatement ? &stmt : nullptr, text, dbc().cpLocalChar,
                              escapes, result, diag);
    return result;
  }

  Env env;
  Dbc hdbc{env};
  StartedStmt stmt{dbc(), 0};
  cliDiagArea diag;
  SQLRETURN rc = SQL_SUCCESS;
};

}  // namespace zn8::test
