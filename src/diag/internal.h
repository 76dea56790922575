// What the files of this folder share.
#pragma once

#include "blocks/handles.h"
#include "blocks/strings.h"
#include "diag/diag.h"
#include "diag/reading.h"
#include "platform/sqlcode.h"

namespace zn8 {

namespace Sqlcode {
inline constexpr int32_t duplicateKey = -803;
}  // namespace Sqlcode

inline bool isAdoNet(const cliDiagArea& area) {
  return area.pEnv != nullptr && area.pEnv->sAppType == AppType::AdoNet;
}
inline bool isVelmoran(const cliDiagArea& area) {
  return area.pDbc != nullptr && area.pDbc->serverIs(ServerType::Velmoran);
}
inline AppCodePages codePagesOf(const cliDiagArea& area) {
  return area.pDbc != nullptr ? AppCodePages(*area.pDbc) : AppCodePages(*area.pEnv);
}

// The SQLCODE, or the code of another server that it passes on.
int32_t effectiveSqlcode(const sqlca& ca);

// Throws when memory runs out.
cliDiagRecord& appendRecord(cliDiagArea& area, cliDiagRecord&& record, Ordering ordering);
cliDiagRecord* postCondition(cliCondition&& condition, cliDiagArea& area, int64_t row,
                             int32_t column, Ordering ordering);

// The tokens of an SQLCA, each converted to `target` where that is possible.
Vector<String> splitTokens(std::string_view tokens, CodePage source, CodePage target);

// Asks the connection's message procedure for a text, in UTF-8.
std::optional<String> askServerForText(cliDbc& dbc, const sqlca& ca, std::string_view tokens,
                                       CodePage tokensPage);

// Builds a record's text and hands it to the application.
SQLRETURN writeMessageText(cliDiagArea& area, cliDiagRecord& record, const OutText& out,
                           TextMode mode = TextMode::Normal);

// Lets the application see SQLCODE +100 after a call that ended with SQL_NO_DATA and no record.
void postEndOfData(const DiagTarget& target, std::string_view module);

// The identifiers that show or change the state of other parts of the driver.
SQLRETURN CLI_diagDriverState(const DiagTarget& target, const FieldRequest& request);
// Those that are not built yet.
SQLRETURN CLI_diagPendingState(const DiagTarget& target, const FieldRequest& request);
// SQL_DIAG_INTERNAL_DIAGNOSTICS: the record number names the item.
SQLRETURN CLI_diagInternalItem(const DiagTarget& target, const FieldRequest& request);
// "      Internal State :" and the statement's state words; what fputs answers.
int CLI_diagWriteStmtState(const cliStmt& stmt, FILE* stream);
// The return code or the messages of a load that has ended; nothing before then.
SQLRETURN CLI_diagLoadResult(const cliStmt& stmt, const FieldRequest& request);

}  // namespace zn8
