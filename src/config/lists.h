// The keywords whose values become lists: of SQLSTATEs, of SQLCODEs, and of statement overrides.
#pragma once

#include <zn8cli.h>

#include <string_view>

namespace zn8 {

struct cliDbc;
struct cliDiagArea;

// The value is a list of quoted SQLSTATEs: '01004','01S02'.
void CLI_conParseWarningList(cliDbc& dbc, std::string_view value);
void CLI_conParseIgnoreWarnList(cliDbc& dbc, std::string_view value);

// The value is "off", "default" or a list of SQLCODEs without their signs.
SQLRETURN CLI_conParseDumpSqlcodes(cliDbc& dbc, std::string_view value, cliDiagArea& diag);

// Whether a listed SQLCODE is due for a report at `now`, in seconds. If so, no connection of the
// process reports it again within `interval`.
bool claimSqlcodeReport(int32_t sqlcode, int64_t now, int64_t interval);

void CLI_conReadOverrideFile(cliDbc& dbc, std::string_view path);

}  // namespace zn8
