// Keywords that shape diagnostics and the trace, and those that name files.
#include "blocks/handles.h"
#include "config/effects.h"
#include "config/files.h"
#include "config/lists.h"
#include "diag/diag.h"
#include "trace/trace.h"

namespace zn8::effects {
namespace {

using enum KeywordOutcome;
using namespace values;

// Both SQLSTATE list keywords parse at most this many characters. What a longer value holds beyond
// them is dropped, with no error.
constexpr size_t maxSqlstateListLength = 1023;

// The flag goes to the connection and also to its environment, so errors raised on either handle
// carry the same suffix. A connection that gives the keyword later changes the environment's flag
// again.
KeywordOutcome messageSuffix(cliDbc& dbc, MsgSuffix suffix, bool on) {
  dbc.diag.fMsgSuffix.assign(suffix, on);
  dbc.pEnvInfo->diag.fMsgSuffix.assign(suffix, on);
  return Recorded;
}

// The path must be longer than the extension, so a bare ".xml" is no match. The same test keeps
// the subtraction from wrapping below zero.
bool hasExtension(std::string_view path, std::string_view extension) {
  return path.size() > extension.size() &&
         equalsIgnoringCase(path.substr(path.size() - extension.size()), extension);
}

}  // namespace

KeywordOutcome warningList(KeywordProcessing& processing, std::string_view value) {
  CLI_conParseWarningList(processing.dbc, value.substr(0, maxSqlstateListLength));
  return Recorded;
}

KeywordOutcome ignoreWarnList(KeywordProcessing& processing, std::string_view value) {
  CLI_conParseIgnoreWarnList(processing.dbc, value.substr(0, maxSqlstateListLength));
  return Recorded;
}

KeywordOutcome appendApiName(KeywordProcessing& processing, std::string_view value) {
  return messageSuffix(processing.dbc, MsgSuffix::ApiName, lowByteIsOne(value));
}

// The test is wider than that of appendApiName: 2 switches this suffix on, but not the API name.
KeywordOutcome appendRowCol(KeywordProcessing& processing, std::string_view value) {
  return messageSuffix(processing.dbc, MsgSuffix::RowAndColumn, lowByteNonZero(value));
}

// The application's choice outlasts the defaults of the server that the connection finds.
KeywordOutcome useServerMsgSp(KeywordProcessing& processing, std::string_view value) {
  processing.dbc.connKeywordFlags.set(ConnKeywordFlag::ServerMessagesGiven);
  return set<&cliConnectOptions::fUseServerMsgSp, lowByteIsOne>(processing, value);
}

KeywordOutcome serverMsgTextSp(KeywordProcessing& processing, std::string_view value) {
  // Naming a procedure also switches its use on, so UseServerMsgSp need not be given as well.
  processing.store(&cliConnectOptions::fUseServerMsgSp, true);
  return setText<&cliConnectOptions::pszServerMsgTxtSp>(processing, value);
}

KeywordOutcome dumpSqlcodes(KeywordProcessing& processing, std::string_view value) {
  cliDbc& dbc = processing.dbc;
  // The parser gets the connection's diagnostics to report into, so nothing more is posted here.
  if (failed(CLI_conParseDumpSqlcodes(dbc, value, dbc.diag))) return Failed;
  return Recorded;
}

// The process has one refresh thread, and the first interval stands: if a connection has started
// it with 30, a later 10 succeeds and changes nothing. A negative value starts it at one second.
KeywordOutcome traceRefreshInterval(KeywordProcessing& processing, std::string_view value) {
  // Zero starts no thread, but doesn't stop one that already runs.
  if (!nonZero(value)) return Recorded;
  const SQLRETURN rc = CLI_utlStartTraceRefreshThread(number(value), processing.dbc.diag);
  return failed(rc) ? processing.failNamingKeyword() : Recorded;
}

KeywordOutcome tempDir(KeywordProcessing& processing, std::string_view value) {
  processing.dbc.tempDir = value;
  // The stored directory ends in a slash, so a file name can be appended as it is: "/tmp" becomes
  // "/tmp/", and "/tmp/" stays.
  if (!value.ends_with('/')) processing.dbc.tempDir += '/';
  return Recorded;
}

KeywordOutcome sqlOverrideFileName(KeywordProcessing& processing, std::string_view value) {
  constexpr size_t maxLength = 255;
  // A path that is too long is passed over, not cut, since a cut path would name another file.
  if (value.size() > maxLength) return Open;
  CLI_conReadOverrideFile(processing.dbc, value);
  return Recorded;
}

KeywordOutcome brixelXml(KeywordProcessing& processing, std::string_view value) {
  // Case doesn't matter: "Capture.XML" passes, while "capture.txt" fails the keyword with a
  // message.
  if (!hasExtension(value, ".xml") && !hasExtension(value, ".kwxxml")) {
    return processing.failWith(Msg::InvalidCaptureXmlName);
  }
  return setText<&cliConnectOptions::pszBrixelXml>(processing, value);
}

}  // namespace zn8::effects
