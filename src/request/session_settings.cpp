// The special registers that a connection sends to its server: after the connect, when the
// application changes them, again after a reroute, and the optimization level ahead of a request.
#include <array>

#include "platform/text.h"
#include "request/internal.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

// Sections of the driver's static package.
enum Section : uint16_t {
  // These numbers are positions in a package the server already holds, so changing one runs a
  // different statement instead of failing to build.
  SetSqlIdSection = 12,
  ServerPathSection = 14,
  SetDegreeSection = 16,
  ExplainSnapshotOn = 31,
  ExplainSnapshotOff = 32,
  SetSchemaSection = 34,
  ExplainModeOn = 35,
  ExplainModeOff = 36,
  SetRefreshAgeSection = 37,
};

constexpr uint16_t queryOptimizationSection = 33;

// Bits of the explain option, so they combine: 1 asks for the snapshot, 2 for explain mode, 3 for
// both.
enum class Explain : int32_t { Snapshot = 0x1, Mode = 0x2 };

constexpr int32_t packagePathUnknownSqlcode = -30005;
constexpr int32_t functionPathRefusedSqlcode = -713;
constexpr size_t longestPath = 2048;
constexpr std::string_view anyRefreshAge = "99999999999999";

// The option's mode number is the index into this array, so the order matters: 0 sends
// ROUND_HALF_EVEN, 3 ROUND_CEILING, 6 ROUND_UP. Moving an entry would quietly send another mode.
constexpr std::array roundingModes{"ROUND_HALF_EVEN", "ROUND_HALF_UP", "ROUND_DOWN",
                                   "ROUND_CEILING",   "ROUND_FLOOR",   "ROUND_HALF_DOWN",
                                   "ROUND_UP"};

// Joins the fixed words and the value into one statement text, so "SET LOCK TIMEOUT = " and a
// value become a single string. The value goes in exactly as given. Callers must already have
// turned it into valid SQL, with sqlRegisterValue, sqlLiteral or sqlIdentifier where it needs
// quoting.
SQLRETURN sendText(cliDbc& dbc, std::string_view fixed, std::string_view value, SendAs how,
                   cliDiagArea& diag) {
  SessionStatement statement(dbc);
  String text(fixed);
  text += value;
  return statement.runText(std::move(text), how, diag);
}

// Here the value travels as a parameter of a prepared section, not as part of the SQL text, so
// callers pass it without SQL quoting.
SQLRETURN sendVarchar(cliDbc& dbc, Section section, SQLULEN size, std::string_view value,
                      cliDiagArea& diag) {
  SessionStatement statement(dbc);
  const SectionParameter parameter{SQL_VARCHAR, size, 0, value};
  return statement.runSection(section, &parameter, diag);
}

// For sections that take no input: the null parameter tells them apart from the sections that set
// a register to a value.
SQLRETURN sendSection(cliDbc& dbc, Section section, cliDiagArea& diag) {
  SessionStatement statement(dbc);
  return statement.runSection(section, nullptr, diag);
}

constexpr size_t longestIdentifier = 128;

SQLRETURN setSchema(cliDbc& dbc, std::string_view schema) {
  return sendVarchar(dbc, SetSchemaSection, longestIdentifier, schema, dbc.diag);
}

// An id given between single quotes is sent without them.
SQLRETURN setSqlId(cliDbc& dbc, std::string_view id) {
  // The size check keeps a lone quote from counting as both the opening and the closing one. 'PAY'
  // has 5 characters, so substr(1, 3) leaves PAY, while an id quoted on one side only is sent
  // unchanged.
  if (id.size() >= 2 && id.front() == '\'' && id.back() == '\'') id = id.substr(1, id.size() - 2);
  return sendVarchar(dbc, SetSqlIdSection, longestIdentifier, id, dbc.diag);
}

// ---- The settings, in the order in which they are sent ----

bool packagePathGiven(const cliDbc& dbc) { return !dbc.options.pszCurrentPackagePath.empty(); }

// A server without the register would fail the connect for a keyword it cannot honour.
bool packagePathToSend(const cliDbc& dbc) {
  return packagePathGiven(dbc) && dbc.pConHandle->server.has(ServerFeature::PackagePath);
}

SQLRETURN sendPackagePath(cliDbc& dbc) { return CLI_csiSetPackagePath(dbc, dbc.diag); }

// A current schema counts only if fCurrentSchemaGiven is set, because currentSchema can also be
// filled in by this code from the SQLID or the user id. Without the flag, a later pass would send
// such a filled-in value as if it had been asked for.
bool schemaOrSqlIdGiven(const cliDbc& dbc) {
  return (!dbc.currentSchema.empty() && dbc.fCurrentSchemaGiven) || !dbc.currentSqlId.empty();
}

// Servers take SET SCHEMA, SET SQLID, both or neither; one stands in for the other.
SQLRETURN sendSchemaAndSqlId(cliDbc& dbc) {
  const bool schemaGiven = !dbc.currentSchema.empty() && dbc.fCurrentSchemaGiven;
  const bool sqlIdGiven = !dbc.currentSqlId.empty();
  const bool takesSchema = dbc.can(Capability::SetSchema);
  const bool takesSqlId = dbc.can(Capability::SetSqlId);
  SQLRETURN rc = SQL_SUCCESS;
  // With both registers available, each value goes to its own register, and the SQLID is sent only
  // after the schema step returned plain success.
  if (takesSchema && takesSqlId) {
    if (schemaGiven) rc = setSchema(dbc, dbc.currentSchema);
    if (rc == SQL_SUCCESS && sqlIdGiven) rc = setSqlId(dbc, dbc.currentSqlId);
  } else if (takesSqlId) {
    // Only one register is available here, so its own value wins and the other fills in. With
    // schema PAY and no SQLID, SET SQLID gets PAY; with both given, the schema is not sent. The
    // caller's check that at least one was given keeps this value from being empty.
    rc = setSqlId(dbc, sqlIdGiven ? dbc.currentSqlId : dbc.currentSchema);
  } else if (takesSchema) {
    rc = setSchema(dbc, schemaGiven ? dbc.currentSchema : dbc.currentSqlId);
  }
  // Remembers the SQLID as the schema when none was set. This happens before the function path is
  // considered, so schemaNeedsPath sees the new value in the same pass.
  if (sqlIdGiven && dbc.currentSchema.empty()) dbc.currentSchema = dbc.currentSqlId;
  return rc;
}

// A path given explicitly always wins. Otherwise the current schema leads to a path, but only on
// servers that take both SET SCHEMA and SET SQLID.
bool schemaNeedsPath(const cliDbc& dbc) {
  return dbc.currentFunctionPath.empty() && !dbc.currentSchema.empty() &&
         dbc.can(Capability::SetSchema) && dbc.can(Capability::SetSqlId);
}

bool functionPathToSend(const cliDbc& dbc) {
  return !dbc.currentFunctionPath.empty() || schemaNeedsPath(dbc);
}

SQLRETURN readServerPath(cliDbc& dbc, String& path, cliDiagArea& diag) {
  return SessionStatement(dbc).selectText(ServerPathSection, longestPath, path, diag);
}

// Both sides are folded to upper case in copies, so the caller's text keeps its case.
bool containsCaseless(std::string_view text, std::string_view part) {
  return asciiUpper(text).find(asciiUpper(part)) != String::npos;
}

// The server's path, with the schema added unless it is there already.
SQLRETURN pathWithSchema(cliDbc& dbc, String& path, cliDiagArea& diag) {
  if (const SQLRETURN rc = readServerPath(dbc, path, diag); failed(rc)) return rc;
  const String& schema = dbc.currentSchema;
  // The quotes are part of the search so that only a whole name matches: schema PAY looks for
  // "PAY" and is not found inside "PAYROLL". A schema that already starts with a quote is searched
  // for as it stands.
  const String searched = schema.starts_with('"') ? schema : '"' + schema + '"';
  if (containsCaseless(path, searched)) return SQL_SUCCESS;
  // The comma goes in only after an existing entry, so an empty server path yields just the schema
  // with no leading comma.
  if (!path.empty()) path += ',';
  path += sqlIdentifier(schema);
  return SQL_SUCCESS;
}

// Uses the path from the connection if there is one, and otherwise builds it from the server's own
// path plus the schema. The local copy keeps a built path out of currentFunctionPath, so the next
// call reads the server again.
SQLRETURN sendFunctionPath(cliDbc& dbc, cliDiagArea& diag) {
  String path = dbc.currentFunctionPath;
  if (path.empty()) {
    if (const SQLRETURN rc = pathWithSchema(dbc, path, diag); failed(rc)) return rc;
  }
  if (path.empty()) return SQL_SUCCESS;
  // The SET reports into dbc.diag, because that is the area in which the settings loop looks for
  // the tolerated SQLCODE.
  return CLI_csiSetFunctionPath(dbc, path, dbc.diag);
}

bool always(const cliDbc&) { return true; }

// Sends nothing; it only fills in currentSchema. It stands after the function path in the table
// because a user id filled in earlier would make schemaNeedsPath true in the same pass and send a
// path nobody asked for.
SQLRETURN defaultSchemaToUser(cliDbc& dbc) {
  if (dbc.currentSchema.empty()) dbc.currentSchema = dbc.userId;
  return SQL_SUCCESS;
}

// An option of 0 sends nothing at all here, not even the OFF sections; CLI_csiSetExplain called
// directly with 0 does send them.
bool explainToSend(const cliDbc& dbc) {
  return dbc.options.iZn8Explain != 0 && dbc.pConHandle->server.has(ServerFeature::Explain);
}

SQLRETURN sendExplain(cliDbc& dbc) {
  return CLI_csiSetExplain(dbc, dbc.options.iZn8Explain, dbc.diag);
}

bool degreeToSend(const cliDbc& dbc) {
  return !dbc.degree.empty() && dbc.can(Capability::SetDegree);
}

SQLRETURN sendDegree(cliDbc& dbc) {
  return sendVarchar(dbc, SetDegreeSection, 5, dbc.degree, dbc.diag);
}

bool refreshAgeToSend(const cliDbc& dbc) {
  return !dbc.currentRefreshAge.empty() && dbc.can(Capability::SetRefreshAge);
}

SQLRETURN sendRefreshAge(cliDbc& dbc) {
  const String& age = dbc.currentRefreshAge;
  // The register takes a number, so ANY is replaced by the largest age, 14 nines, which fits the
  // 20 digits of the parameter. Only these two spellings are recognised; "Any" would go to the
  // server as it is.
  const std::string_view value = age == "ANY" || age == "any" ? anyRefreshAge : age;
  SessionStatement statement(dbc);
  const SectionParameter parameter{SQL_DECIMAL, 20, 0, value};
  return statement.runSection(SetRefreshAgeSection, &parameter, dbc.diag);
}

bool transformGroupGiven(const cliDbc& dbc) { return !dbc.options.pszTransformGroup.empty(); }
SQLRETURN sendTransformGroup(cliDbc& dbc) { return CLI_csiSetTransformGroup(dbc, dbc.diag); }

bool lockTimeoutToSend(const cliDbc& dbc) {
  return !dbc.lockTimeout.empty() && dbc.can(Capability::SetLockTimeout);
}
SQLRETURN sendLockTimeout(cliDbc& dbc) { return CLI_csiSetLockTimeout(dbc, dbc.diag); }

bool optimizationProfileToSend(const cliDbc& dbc) {
  return !dbc.currentOptimizationProfile.empty() && dbc.can(Capability::SetOptProfile);
}
SQLRETURN sendOptimizationProfile(cliDbc& dbc) {
  return sendText(dbc, "SET CURRENT OPTIMIZATION PROFILE = ",
                  sqlRegisterValue(dbc.currentOptimizationProfile), SendAs::Immediate, dbc.diag);
}

bool maintainedTypesToSend(const cliDbc& dbc) {
  return !dbc.currentMaintainedTableTypes.empty() && dbc.can(Capability::SetMaintainedTypes);
}
SQLRETURN sendMaintainedTypes(cliDbc& dbc) {
  return sendText(dbc, "SET CURRENT MAINTAINED TABLE TYPES FOR OPTIMIZATION = ",
                  sqlRegisterValue(dbc.currentMaintainedTableTypes), SendAs::Immediate, dbc.diag);
}

bool xmlParseToSend(const cliDbc& dbc) {
  return !dbc.options.pszImplicitXmlParseOption.empty() && dbc.can(Capability::SetXmlParse);
}
SQLRETURN sendXmlParse(cliDbc& dbc) { return CLI_csiSetImplicitXmlParseOption(dbc, dbc.diag); }

// One family takes the mode only when it was chosen; the others whenever it is not the default.
bool roundingModeToSend(const cliDbc& dbc) {
  if (!dbc.pConHandle->server.has(ServerFeature::Decfloat)) return false;
  // On this family an explicit choice of mode 0 is sent too, whereas the check below treats 0 as
  // the default and leaves it out.
  if (dbc.serverIs(ServerType::OpenV95)) return dbc.options.fDecfloatRoundingModeSet;
  return dbc.options.iDecfloatRoundingMode != 0;
}
SQLRETURN sendRoundingMode(cliDbc& dbc) {
  return CLI_csiSetDecfloatRoundingMode(dbc, dbc.options.iDecfloatRoundingMode, dbc.diag);
}

bool timeZoneToSend(const cliDbc& dbc) {
  return !dbc.sessionTimeZone.empty() && dbc.pConHandle->server.has(ServerFeature::TimeZones);
}
SQLRETURN sendTimeZone(cliDbc& dbc) { return CLI_csiSetSessionTimeZone(dbc, dbc.diag); }

// Whether a failure of the setting stops the others.
struct Tolerance {
  bool always = false;
  int32_t sqlcode = 0;  // else only a failure with this SQLCODE is tolerated
};
constexpr Tolerance stops{};
constexpr Tolerance tolerated{.always = true};
constexpr Tolerance toleratedFor(int32_t sqlcode) { return {.sqlcode = sqlcode}; }

// One row of the table below. The applies check runs just before its own send, after the earlier
// rows have been sent, so it sees what they changed in the connection.
struct SessionSetting {
  bool (*applies)(const cliDbc&);
  SQLRETURN (*send)(cliDbc& dbc, cliDiagArea& given);
  Tolerance tolerance;
};

// Gives a sender with one argument the signature the table needs. The caller's area is dropped on
// purpose: these senders report into dbc.diag, where isTolerated looks. Taking the function as a
// template argument yields a plain function pointer, which a constexpr table can hold.
template <SQLRETURN (*send)(cliDbc&)>
SQLRETURN onOwnArea(cliDbc& dbc, cliDiagArea&) {
  return send(dbc);
}

// The order is part of the behaviour: the schema row may fill in currentSchema, the function path
// row reads it, and the user id becomes the default only after both. A new setting that depends on
// one of these values must be placed accordingly.
constexpr SessionSetting sessionSettings[] = {
    {packagePathToSend, onOwnArea<sendPackagePath>, toleratedFor(packagePathUnknownSqlcode)},
    {schemaOrSqlIdGiven, onOwnArea<sendSchemaAndSqlId>, stops},
    {functionPathToSend, sendFunctionPath, toleratedFor(functionPathRefusedSqlcode)},
    {always, onOwnArea<defaultSchemaToUser>, stops},
    {explainToSend, onOwnArea<sendExplain>, stops},
    {degreeToSend, onOwnArea<sendDegree>, tolerated},
    {refreshAgeToSend, onOwnArea<sendRefreshAge>, stops},
    {transformGroupGiven, onOwnArea<sendTransformGroup>, stops},
    {lockTimeoutToSend, onOwnArea<sendLockTimeout>, tolerated},
    {optimizationProfileToSend, onOwnArea<sendOptimizationProfile>, tolerated},
    {maintainedTypesToSend, onOwnArea<sendMaintainedTypes>, tolerated},
    {xmlParseToSend, onOwnArea<sendXmlParse>, tolerated},
    {roundingModeToSend, onOwnArea<sendRoundingMode>, stops},
    {timeZoneToSend, onOwnArea<sendTimeZone>, tolerated},
};

// An error changes places with earlier warnings, so its record is looked for, not counted to.
bool isTolerated(const Tolerance& tolerance, const cliDiagArea& area) {
  if (tolerance.always) return true;
  // Zero means no code was named. Without this test, a record whose native error is 0 would match
  // and excuse a failure that should stop the sequence.
  return tolerance.sqlcode != 0 &&
         std::ranges::any_of(area.records, [&](const cliDiagRecord& record) {
           return nativeErrorOf(record) == tolerance.sqlcode;
         });
}

// The registers of the configuration file, once a connection, and never during the connect.
SQLRETURN applyConfiguredRegisters(cliDbc& dbc, cliDiagArea& diag) {
  if (dbc.fConnectInProgress || dbc.connKeywordFlags.has(ConnKeywordFlag::ConfigRegistersApplied)) {
    return SQL_SUCCESS;
  }
  return CLI_csiApplyCfgRegisters(dbc, diag);
}

}  // namespace

void CLI_sqlSetStaticSection(cliStmt& stmt, uint16_t section) {
  // Only the collection can vary by statement, with NULLID standing in for an empty one. Package
  // name and token are the same for each static section, so the number alone selects the
  // statement.
  stmt.sectionId = {
      .collection = stmt.pszCollection.empty() ? String("NULLID") : stmt.pszCollection,
      .package = String(staticPackageName) + ' ',
      .token = String(staticPackageToken),
      .number = section,
  };
}

// Walks the table in order and keeps the outcome of the whole pass in result. The first failure
// that is not tolerated ends it: later settings stay unsent and the configured registers are not
// applied.
SQLRETURN CLI_csiSendSessionSettings(cliDbc& dbc, cliDiagArea& diag) {
  if (!dbc.pConHandle) return fail(diag, Msg::ConnectionClosed);
  SQLRETURN result = SQL_SUCCESS;
  for (const SessionSetting& setting : sessionSettings) {
    if (!setting.applies(dbc)) continue;
    const SQLRETURN rc = setting.send(dbc, diag);
    if (rc == SQL_SUCCESS) continue;
    // A warning is no reason to leave the others unsent.
    if (rc == SQL_SUCCESS_WITH_INFO || isTolerated(setting.tolerance, dbc.diag)) {
      // A tolerated failure is reported as a warning too. If the lock timeout is refused, for
      // example, the pass goes on and the caller gets SQL_SUCCESS_WITH_INFO at best.
      result = SQL_SUCCESS_WITH_INFO;
      continue;
    }
    return rc;
  }
  const SQLRETURN rc = applyConfiguredRegisters(dbc, diag);
  // The configured registers cannot hide an earlier warning: their success combined with a kept
  // SQL_SUCCESS_WITH_INFO still gives the warning.
  return failed(rc) ? rc : worse(result, rc);
}

// Sends again only the registers marked in flReapply, and only to a host server, outside a unit of
// work and while a reapply is pending. In every other case, including a closed connection, it
// succeeds without sending anything.
SQLRETURN CLI_csiReapplyRegisters(cliDbc& dbc, cliDiagArea& diag) {
  const zn8UCinterface* uci = dbc.pConHandle.get();
  if (!uci || !dbc.serverIs(ServerType::Host) || isInUnitOfWork(dbc) || !dbc.fReapplyPending) {
    return SQL_SUCCESS;
  }
  // The mark alone is not enough. An empty path option or a server without the register skips this
  // step and goes on to the rounding mode.
  if (packagePathGiven(dbc) && dbc.flReapply.has(ReapplyRegister::PackagePath) &&
      uci->server.has(ServerFeature::PackagePath)) {
    if (const SQLRETURN rc = CLI_csiSetPackagePath(dbc, diag); failed(rc)) return rc;
  }
  if (dbc.flReapply.has(ReapplyRegister::RoundingMode) &&
      uci->server.has(ServerFeature::Decfloat)) {
    return CLI_csiSetDecfloatRoundingMode(dbc, dbc.options.iDecfloatRoundingMode, diag);
  }
  return SQL_SUCCESS;
}

// ---- One setting each ----

SQLRETURN CLI_csiSetPackagePath(cliDbc& dbc, cliDiagArea& diag) {
  return sendText(dbc, "SET CURRENT PACKAGE PATH = ",
                  sqlRegisterValue(dbc.options.pszCurrentPackagePath), SendAs::Set, diag);
}

SQLRETURN CLI_csiSetLockTimeout(cliDbc& dbc, cliDiagArea& diag) {
  return sendText(dbc, "SET LOCK TIMEOUT = ", sqlRegisterValue(dbc.lockTimeout), SendAs::Immediate,
                  diag);
}

SQLRETURN CLI_csiSetTransformGroup(cliDbc& dbc, cliDiagArea& diag) {
  return sendText(dbc, "SET CURRENT DEFAULT TRANSFORM GROUP = ",
                  sqlIdentifier(dbc.options.pszTransformGroup), SendAs::Immediate, diag);
}

SQLRETURN CLI_csiSetFunctionPath(cliDbc& dbc, std::string_view path, cliDiagArea& diag) {
  return sendText(dbc, "SET CURRENT FUNCTION PATH = ", sqlRegisterValue(path), SendAs::Immediate,
                  diag);
}

SQLRETURN CLI_csiSetImplicitXmlParseOption(cliDbc& dbc, cliDiagArea& diag) {
  return sendText(dbc, "SET CURRENT IMPLICIT XMLPARSE OPTION = ",
                  sqlLiteral(dbc.options.pszImplicitXmlParseOption), SendAs::Immediate, diag);
}

SQLRETURN CLI_csiSetSessionTimeZone(cliDbc& dbc, cliDiagArea& diag) {
  return sendText(dbc, "SET SESSION TIME ZONE = ", sqlLiteral(dbc.sessionTimeZone),
                  SendAs::Immediate, diag);
}

SQLRETURN CLI_csiSetDecfloatRoundingMode(cliDbc& dbc, int32_t mode, cliDiagArea& diag) {
  // Checked before the array is indexed, since the mode is the caller's number. With 7 entries, 6
  // is the last valid mode; 7 or -1 fails with InvalidAttributeValue and nothing is sent.
  if (mode < 0 || static_cast<size_t>(mode) >= roundingModes.size()) {
    return fail(diag, Msg::InvalidAttributeValue);
  }
  return sendText(dbc, "SET CURRENT DECFLOAT ROUNDING MODE = ", roundingModes[size_t(mode)],
                  SendAs::Set, diag);
}

// The level is passed as decimal text for an integer parameter; 10 digits are enough for the
// largest 32-bit value, 2147483647. The note is traced only once the server has accepted the
// level.
SQLRETURN CLI_csiSetQueryOptimization(cliDbc& dbc, cliDiagArea& diag) {
  const String level(std::to_string(dbc.options.iServerQueryOptLevel));
  SessionStatement statement(dbc);
  const SectionParameter parameter{SQL_INTEGER, 10, 0, level};
  const SQLRETURN rc = statement.runSection(queryOptimizationSection, &parameter, diag,
                                            StmtType::SetCurrentQueryOpt);
  if (SQL_SUCCEEDED(rc)) traceNote("CURRENT QUERY OPTIMIZATION", dbc.options.iServerQueryOptLevel);
  return rc;
}

// Before a connect there is nothing to send: the connect takes the option as it stands.
SQLRETURN CLI_csiSetSSA(cliDbc& dbc, bool on, cliDiagArea& diag) {
  if (!dbc.isConnected()) return SQL_SUCCESS;
  return sendText(dbc, "SET SSA ", on ? "ON" : "OFF", SendAs::SetInChain, diag);
}

// The server keeps a package whose two sections switch the session to system naming
// (library/object) and back to SQL naming. Hosts, the open-systems servers and Velmoran know only
// SQL naming; Derby has no packages, and ends the conversation at a section it never prepared.
SQLRETURN CLI_csiSetSysNaming(cliDbc& dbc, bool on, cliDiagArea& diag) {
  constexpr Flags<ServerType> sqlNamingOnly{ServerType::Host, ServerType::Open,
                                            ServerType::Velmoran, ServerType::Derby};
  // The server type is consulted only while connected. Without a connection handle, the next check
  // reports the closed connection instead.
  if (dbc.isConnected() && dbc.serverIs(sqlNamingOnly)) return fail(diag, Msg::NotCapable);
  if (!dbc.pConHandle) return fail(diag, Msg::ConnectionClosed);
  // Section numbers inside the naming package, a different package from the one the Section values
  // belong to.
  constexpr uint16_t systemNaming = 1, sqlNaming = 2;
  const cliSectionId section{.collection = String(namingPackageCollection),
                             .package = String(namingPackageName),
                             .token = String(namingPackageToken),
                             .number = on ? systemNaming : sqlNaming};
  SessionStatement session(dbc);
  const SQLRETURN rc = session.runBoundSection(section, "SELECT * FROM DUMMY", diag);
  // Any failure code is reduced to SQL_ERROR, while success and warnings pass through unchanged.
  return failed(rc) ? SQL_ERROR : rc;
}

namespace {
constexpr std::string_view queryTrapAttribute = "SQL_ATTR_QUERY_VARGOLD";
}

// Always refuses the attribute and sends nothing. The record is named after the attribute only if
// one was posted; the return code does not depend on that.
SQLRETURN CLI_csiSetQueryTrap(cliDbc&, cliDiagArea& diag) {
  if (cliDiagRecord* record = CLI_errPostMsg(Msg::NotCapable, diag))
    record->keyword = queryTrapAttribute;
  return SQL_ERROR;
}

// Unlike CLI_csiSetQueryTrap, this posts a warning that the setting was not passed on, so the
// caller can carry on.
SQLRETURN CLI_csiReportQueryTrap(cliDbc&, cliDiagArea& diag) {
  if (cliDiagRecord* record = CLI_errPostMsg(Msg::SettingNotPassedOn, diag))
    record->keyword = queryTrapAttribute;
  return SQL_SUCCESS_WITH_INFO;
}

// Explain mode is always switched on or off explicitly, and the snapshot as well on Open servers.
// There, mode 1 runs sections 36 and 31, mode 2 runs 35 and 32, and mode 0 runs 36 and 32.
SQLRETURN CLI_csiSetExplain(cliDbc& dbc, int32_t mode, cliDiagArea& diag) {
  const Flags<Explain> explain{static_cast<Explain>(mode)};
  SQLRETURN rc =
      sendSection(dbc, explain.has(Explain::Mode) ? ExplainModeOn : ExplainModeOff, diag);
  if (SQL_SUCCEEDED(rc) && dbc.serverIs(ServerType::Open)) {
    const Section snapshot =
        explain.has(Explain::Snapshot) ? ExplainSnapshotOn : ExplainSnapshotOff;
    // The snapshot is tried only after the mode section succeeded, and the worse of the two
    // results is returned so that a warning from the first is not lost.
    rc = worse(rc, sendSection(dbc, snapshot, diag));
  }
  return rc;
}

}  // namespace zn8
