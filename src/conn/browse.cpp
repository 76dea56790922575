// The workers of SQLConnect and SQLBrowseConnect, which lead into keyword processing.
#include "api/util.h"
#include "blocks/text.h"
#include "config/config.h"
#include "conn/internal.h"

namespace zn8 {
namespace {

// The first keyword that the application may still supply.
const KeywordRow* nextToAskFor(const cliDbc& dbc) {
  // The list is walked in order and the first entry that qualifies ends the search, so the
  // application is asked for one keyword per call. Entries that already have a value are passed
  // over, as are those whose row is not marked BrowseOffered.
  for (const cliKeywordEntry& entry : dbc.keywordList) {
    if (entry.fValueSet || !entry.row->traits.has(KeywordTrait::BrowseOffered)) continue;
    // NEWPWD is asked for only when the SQLCA of the attempt just made reports an expired
    // password; otherwise the search goes on past it.
    if (entry.row->keyword() != "NEWPWD" || passwordHasExpired(dbc.sqlcaConn)) return entry.row;
  }
  return nullptr;
}

// A keyword that may be left out is marked with a star: an optional NEWPWD gives *NEWPWD:NEWPWD=
// followed by its browse text and a semicolon.
String browseResult(const KeywordRow& row) {
  const std::string_view mark = row.traits.has(KeywordTrait::BrowseRequired) ? "" : "*";
  return concat(mark, row.keyword(), ':', row.keyword(), '=', row.pszBrowseText, ';');
}

}  // namespace

SQLRETURN CLI_conConnectInt(cliDbc& dbc, const Credentials& given) {
  const auto dataSource = unquotedName(given.dataSource);
  const auto userId = unquotedName(given.userId);
  if (!dataSource || !userId) return fail(dbc.diag, Msg::InvalidArgument);

  // Only the data source is folded to upper case; the user ID keeps its case.
  const String upperName = asciiUpper(*dataSource);
  ConnectArguments arguments;
  arguments.dataSource = upperName;
  arguments.userId = *userId;
  arguments.password = CLI_utlStrTrim(given.password);
  return CLI_conProcessKeywords(dbc, arguments);
}

SQLRETURN CLI_conBrowseConnectInt(cliDbc& dbc, std::string_view connStrIn, OutText& connStrOut) {
  dbc.fBrowsePending = false;
  // nextToAskFor reads this SQLCA, so one left from an earlier attempt must not remain in it.
  dbc.sqlcaConn = emptySqlca();
  ConnectArguments arguments;
  arguments.connStrIn = connStrIn;
  arguments.connStrOut = &connStrOut;
  arguments.fBrowse = true;
  const SQLRETURN rc = CLI_conProcessKeywords(dbc, arguments);
  const KeywordRow* missing = rc == SQL_ERROR ? nextToAskFor(dbc) : nullptr;
  if (!missing) return rc;

  if (failed(postText(dbc.diag, connStrOut.write(dbc, browseResult(*missing), dbc.cpLocalChar)))) {
    return SQL_ERROR;
  }
  dbc.fBrowsePending = true;
  CLI_errClearDiags(dbc.diag);
  return SQL_NEED_DATA;
}

}  // namespace zn8
