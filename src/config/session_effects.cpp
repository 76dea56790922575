// Keywords that describe the session to the server, and those that filter its catalog.
#include "blocks/handles.h"
#include "blocks/strings.h"
#include "config/effects.h"

namespace zn8::effects {
namespace {

using enum KeywordOutcome;
using namespace values;

// ReadCommitted is not in the table because isolationOf falls back to it.
constexpr Word<Isolation> isolationNames[] = {{"ReadUncommitted", Isolation::ReadUncommitted},
                                              {"RepeatableRead", Isolation::RepeatableRead},
                                              {"Serializable", Isolation::Serializable},
                                              {"NoCommit", Isolation::NoCommit}};

constexpr Word<int32_t> explainModes[] = {
    {"OFF", 0}, {"SNAPSHOT", 1}, {"TABLE", 2}, {"SNAPSHOTANDTABLE", 3}};

// A value matches a level by its number or by its name in either case. Whatever matches no row, a
// misspelt name included, gives ReadCommitted and no error.
Isolation isolationOf(std::string_view value) {
  for (const auto& [name, level] : isolationNames) {
    if (number(value) == static_cast<int32_t>(level) || equalsIgnoringCase(value, name)) {
      return level;
    }
  }
  return Isolation::ReadCommitted;
}

std::string_view interfaceName(AppType type) {
  switch (type) {
    case AppType::Jdbc: return "JDBC";
    case AppType::OleDb: return "OLEDB";
    case AppType::AdoNet: return "ADONET";
    default: return "CLI";
  }
}

}  // namespace

KeywordOutcome txnIsolation(KeywordProcessing& processing, std::string_view value) {
  const auto level = static_cast<uint32_t>(isolationOf(value));
  processing.store(&cliStmtOptions::fTxnIsolation, level);
  // Marks the level as chosen, which the level alone can't show when it equals the default.
  processing.store(&cliStmtOptions::fTxnIsolationSet, true);
  // The keyword list gets the number of the level in place of the text given, so a name and its
  // number are recorded alike.
  processing.recordAs(concat(level));
  return Recorded;
}

KeywordOutcome clientWrkstnName(KeywordProcessing& processing, std::string_view value) {
  // Cleared ahead of the test, because a given name and 'NODEFAULT' both end the use of the
  // default name.
  processing.store(&cliConnectOptions::fWrkstnNameDefaulted, false);
  // The single quotes are part of the value. NODEFAULT without them is taken as an ordinary
  // workstation name.
  if (!is<"'NODEFAULT'">(value)) {
    return clientInfo<&cliConnectOptions::pszInfoWrkstnName, ClientInfo::WrkstnName>(processing,
                                                                                     value);
  }
  // The bit and the text are cleared together, so that an empty name isn't taken for one that was
  // set.
  processing.assign(&cliConnectOptions::flClientInfoSet, ClientInfo::WrkstnName, false);
  processing.store(&cliConnectOptions::pszInfoWrkstnName, "");
  return Recorded;
}

KeywordOutcome programName(KeywordProcessing& processing, std::string_view value) {
  constexpr size_t maxLength = 20;
  String name(value);
  // PID asks for a generated name: the interface, the process id, a colon and the connection
  // handle. In a JDBC application with process 4711 and handle 1 it is "JDBC4711:1".
  if (is<"PID">(value)) {
    name = interfaceName(processing.dbc.pEnvInfo->sAppType);
    name += concat(processId(), ':', processing.dbc.hDbc);
  }
  return setText<&cliConnectOptions::pszInfoProgramName, maxLength>(processing, name);
}

KeywordOutcome programId(KeywordProcessing& processing, std::string_view value) {
  constexpr size_t maxLength = 255;
  processing.store(&cliConnectOptions::fProgramIdSet, true);
  return setText<&cliConnectOptions::pszInfoProgramId, maxLength>(processing, value);
}

KeywordOutcome currentSchema(KeywordProcessing& processing, std::string_view value) {
  // Records that the schema was given by keyword; the name itself is stored in upper case.
  processing.dbc.fCurrentSchemaGiven = true;
  return setUpper<&DbcConfig::currentSchema>(processing, value);
}

KeywordOutcome currentFunctionPath(KeywordProcessing& processing, std::string_view value) {
  constexpr size_t maxLength = 2048;
  // A path beyond 2048 characters is cut without notice. The second field is filled from the cut
  // copy, so the two agree.
  processing.dbc.currentFunctionPath = value.substr(0, maxLength);
  processing.dbc.pszCurrentPath = processing.dbc.currentFunctionPath;
  return Recorded;
}

KeywordOutcome explain(KeywordProcessing& processing, std::string_view value) {
  // The words are tried first, then the numbers 0 to 3, and the rest means off: "SNAPSHOT" gives
  // 1, "2" gives 2, and "7" gives 0.
  processing.store(&cliConnectOptions::iZn8Explain,
                   oneOf<explainModes>(value).value_or(within<0, 3>(value).value_or(0)));
  return Recorded;
}

KeywordOutcome roundingMode(KeywordProcessing& processing, std::string_view value) {
  // For ADO.NET the keyword is left open, and neither the mode nor its marker is touched.
  if (processing.dbc.pEnvInfo->sAppType == AppType::AdoNet) return Open;
  // The marker is set even when the value is out of range: "5" stores mode 0 and still counts as a
  // mode that was set.
  processing.store(&cliConnectOptions::fDecfloatRoundingModeSet, true);
  return set<&cliConnectOptions::iDecfloatRoundingMode, orElse<within<0, 4>, 0>>(processing, value);
}

// The value is cut to seven characters before it is converted, whereas clientTimeZone turns down a
// value that is too long.
KeywordOutcome sessionTimeZone(KeywordProcessing& processing, std::string_view value) {
  constexpr size_t maxLength = 7;
  return setText<&DbcConfig::sessionTimeZone>(processing,
                                              CLI_optSetTimeZone(value.substr(0, maxLength)));
}

// There are three outcomes. A zone that passes the check is stored in its converted form. A short
// value that fails it clears the stored zone. A value of more than six characters leaves the
// stored zone as it was. The last two are noted as a changed value and leave the keyword open.
KeywordOutcome clientTimeZone(KeywordProcessing& processing, std::string_view value) {
  constexpr size_t maxLength = 6;
  if (value.size() <= maxLength) {
    const String zone = CLI_optSetTimeZone(value);
    // The check is made on the converted text, since that is what gets stored.
    if (CLI_utlCheckTimeZone(zone)) {
      return setText<&cliStmtOptions::szClientTimeZone>(processing, zone);
    }
    processing.store(&cliStmtOptions::szClientTimeZone, "");
  }
  processing.noteValueChanged();
  return Open;
}

// It is sent once, so a reset of the options doesn't bring it back.
KeywordOutcome libraryList(KeywordProcessing& processing, std::string_view value) {
  constexpr size_t maxLength = 256;
  // Written straight to the connection's current options and not through store, which is what
  // keeps it out of a later reset.
  processing.dbc.options.pszLibraryList = value.substr(0, maxLength);
  return Recorded;
}

// Kept in the keyword list, where the catalog functions read it; an OwnerList given before it
// gives way.
KeywordOutcome schemaList(KeywordProcessing& processing, std::string_view) {
  // With the test in ownerList, this lets SchemaList win in either order: an earlier OwnerList is
  // unset here, and a later one is left open there.
  if (processing.isSet("OWNERLIST")) processing.entry("OWNERLIST").fValueSet = false;
  return Recorded;
}

// The older name of SchemaList, to which it gives way.
KeywordOutcome ownerList(KeywordProcessing& processing, std::string_view value) {
  return processing.isSet("SCHEMALIST") ? Open : schemaList(processing, value);
}

// The schema whose tables the catalog functions read where the server has no catalog
// procedures, as SQL_ATTR_CLISCHEMA names it; IgnoreCLISchema clears it again.
KeywordOutcome cliSchema(KeywordProcessing& processing, std::string_view value) {
  constexpr size_t longestSchema = 128;
  // A name of more than 128 characters is cut, not refused.
  processing.store(&cliConnectOptions::pszCliSchema, String(value.substr(0, longestSchema)));
  return Recorded;
}

KeywordOutcome retCatalogAsCurrServer(KeywordProcessing& processing, std::string_view value) {
  // Where the catalog name is fixed there is nothing to choose, so the option keeps its value.
  if (processing.dbc.can(Capability::FixedCatalogName)) return Open;
  return set<&cliConnectOptions::fRetCatalogAsCurrServer, lowByteNonZero>(processing, value);
}

}  // namespace zn8::effects
