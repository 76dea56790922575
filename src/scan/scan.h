// Scanning a statement's text: escape clauses, markers, the statement's kind and added clauses.
#pragma once

#include <zn8cli.h>

#include <string_view>

#include "platform/os/memory.h"
#include "scan/state.h"

namespace zn8 {

struct cliDbc;
struct cliDiagArea;
struct cliStmt;

// What a scan gives back to its caller.
struct ScanResult {
  String text;  // what is sent to the server
  StmtType type = StmtType::Undefined;
  StmtType subType = StmtType::Undefined;
  int32_t markers = 0;
  int32_t cursorNamePos = -1;  // of the name after WHERE CURRENT OF; -1: none
  bool fQuery = false;         // a query or a data change
  bool fReturnMarker = false;  // a {? = call ...} clause: the first marker takes the return value
  int32_t totalMarkers = 0;    // in the whole text; `markers` counts only the first of split pieces
};

// Turns the application's `text` into the text for the server of `dbc`. `stmt` is null for
// SQLNativeSql; with `escapeScanning` off, escape clauses pass as they are.
SQLRETURN CLI_scnScanStatement(cliDbc& dbc, cliStmt* stmt, std::string_view text,
                               bool escapeScanning, ScanResult& result, cliDiagArea& diag);

}  // namespace zn8
