// Scanning a statement's text: escape clauses, markers, the statement's kind and added clauses.
#pragma once

#include <zn8cli.h>

#include <optional>
#include <string_view>

#include "blocks/scan.h"
#include "platform/nls/nls.h"
#include "platform/os/memory.h"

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
  int32_t cursorNamePos = -1;   // of the name after WHERE CURRENT OF; -1: none
  bool fQuery = false;          // a query or a data change
  bool fReturnMarker = false;   // a {? = call ...} clause: the first marker takes the return value
  int32_t updateClauseAt = -1;  // where the FOR UPDATE that the scan added begins; -1: none
  int32_t totalMarkers = 0;  // in the whole text; `markers` counts only the first of split pieces
};

// Turns the application's `text`, in code page `page`, into the text for the server of `dbc`, in
// the same page. `stmt` is null for SQLNativeSql; with `escapeScanning` off, escape clauses pass
// as they are.
SQLRETURN CLI_scnScanStatement(cliDbc& dbc, cliStmt* stmt, std::string_view text, CodePage page,
                               bool escapeScanning, ScanResult& result, cliDiagArea& diag);

// Tells INSERT ... SELECT (or ... WITH) from other inserts: InsertFullselect, Insert, or
// Undefined for a text that is no INSERT.
enum class InsertPattern { Select, With };
StmtType CLI_scnMatchInsertPattern(const cliDbc& dbc, std::string_view text, InsertPattern form);

// The cursor name that begins at `at` (the scan's `cursorNamePos`), blanks before it passed over:
// a delimited name through its closing quote, doubled quotes included, or an ordinary name up to
// a blank, ";", ")" or the end. Nothing when there is no name, or a delimited name has no closing
// quote (CLI0117, 34000, for the caller).
std::optional<std::string_view> CLI_scnCursorNameAt(std::string_view text, int32_t at);

// What SQLNativeSql shows: an XQUERY text gets its prefix, any other text is scanned as a
// prepare would scan it, without a statement.
SQLRETURN CLI_scnNativeText(cliDbc& dbc, std::string_view text, CodePage page, ScanResult& result,
                            cliDiagArea& diag);

// An XQuery expression, with "XQUERY " in front unless it has it.
SQLRETURN CLI_scnPrefixXQuery(cliDbc& dbc, cliStmt* stmt, std::string_view text, ScanResult& result,
                              cliDiagArea& diag);

// The target of an INSERT, for loading: from the table name up to VALUES (`valuesForm`) or
// SELECT, column list included.
struct InsertTarget {
  size_t offset;
  std::string_view text;
};
std::optional<InsertTarget> CLI_scnGetInsertTable(const cliDbc& dbc, std::string_view text,
                                                  bool valuesForm);

// Adds, replaces or removes the row-limit and optimization clauses that the statement's
// attributes and the connection ask for (`stmt` null: only the connection's OptimizeForNRows) to
// `text`, in code page `page`. `changed` tells whether a clause of the driver's changed, so that
// the text is prepared again.
SQLRETURN CLI_scnAddRowLimitClause(cliDbc& dbc, cliStmt* stmt, String& text, CodePage page,
                                   StmtType type, bool& changed);

}  // namespace zn8
