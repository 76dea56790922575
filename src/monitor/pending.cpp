// Not built yet: no monitoring library is ever loaded.
#include "monitor/monitor.h"

namespace zn8 {

bool CLI_cscIsActive(const cliDbc&) { return false; }
void CLI_cscStmtInit(cliStmt&) {}
void CLI_cscStmtStart(cliStmt&, int16_t) {}
void CLI_cscStmtComplete(cliStmt&, bool) {}
void CLI_cscAddFetchedRows(cliStmt&, int64_t) {}
void CLI_cscNoteReply(cliStmt&) {}
void CLI_cscStmtCompleteAll(cliDbc&, bool) {}
void CLI_cscNoteTxnEnd(cliDbc&) {}
void CLI_cscTxnStart(cliDbc&) {}

void CLI_cscTxnComplete(cliDbc&) noexcept {}

SQLRETURN CLI_cscPreConnect(cliDbc&, std::string_view, Secret&) { return SQL_SUCCESS; }

void CLI_cscConnectCompleted(cliDbc&, SQLRETURN, std::string_view, std::string_view) {}

}  // namespace zn8
