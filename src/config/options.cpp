// The defaults that a connection takes from its environment and from the process.
#include "config/options.h"

#include "blocks/handles.h"

namespace zn8 {
namespace {

constexpr AppType namedParameterApp{6};

// Sets what differs from the type's own defaults on options as the type makes them.
void setDefaults(const cliDbc& dbc, cliConnectOptions& options) {
  using enum DescribeBehavior;
  const cliEnv& env = *dbc.pEnvInfo;

  if (cliGlobalCB.fMultiConnect) {
    options.flDescribeBehavior = {InputLevel1, InputLevelGiven, OutputLevelGiven};
    options.flDescribeOutput = InputLevel1;
    options.fAutoIpd = false;
  } else {
    if (env.fSqldaFlags.has(OutputLevelGiven)) options.flDescribeBehavior = OutputLevelGiven;
    options.flDescribeBehavior.set(env.fSqldaFlags & InputLevelGiven);
  }

  options.fAutoCommit = env.sConnectType == 1;
  options.fOutputNts = env.fOutputNts;
  options.sDateFmt = env.sDateFmt;
  options.sTimeFmt = env.sTimeFmt;
  options.sDateSep = env.sDateSep;
  options.sTimeSep = env.sTimeSep;
  options.sDecimalSep = env.sDecimalSep;

  const bool oleDb = env.sAppType == AppType::OleDb;
  options.fRetCatalogAsCurrServer = oleDb && !dbc.can(Capability::FixedCatalogName);
  options.stmtDefaults.fLobCacheAllowed = !oleDb && env.sAppType != AppType::Jdbc;
  if (env.sAppType == namedParameterApp) options.iNamedParameterSupport = NamedParameters::On;
}

void setKeywordDefaults(cliDbc& dbc) {
  const cliEnv& env = *dbc.pEnvInfo;
  const bool jdbc = env.sAppType == AppType::Jdbc;
  const bool multiConnect = cliGlobalCB.fMultiConnect;
  dbc.patchFlags.assign(Patch2::TokenWithRowOffset, jdbc);
  dbc.patchFlags.assign(Patch2::UpdatableUnknown, !jdbc);
  dbc.patchFlags.assign(Patch2::TrustBoundCount, multiConnect);
  dbc.fIgnoreWarnings = multiConnect;
  dbc.fRetainCursorsOnRollback = multiConnect;
  if (!env.fOdbc3) {
    dbc.describeMapWord = {DescribeMap::DateOdbc2, DescribeMap::TimeOdbc2,
                           DescribeMap::TimestampOdbc2};
  }
  if (env.sAppType == AppType::OleDb) dbc.decimalMapWord.set(DecimalMap::DecimalAsNumeric);
}

}  // namespace

void CLI_optInitConnectOptions(cliDbc& dbc) {
  // Each set holds some thirty texts: a new block's are set where they stand, not copied.
  setDefaults(dbc, dbc.options);
  setDefaults(dbc, dbc.savedOptions);
  setKeywordDefaults(dbc);
}

void CLI_optResetConnectOptions(cliDbc& dbc) {
  dbc.savedOptions = cliConnectOptions();
  setDefaults(dbc, dbc.savedOptions);
  dbc.options = dbc.savedOptions;
  setKeywordDefaults(dbc);
}

}  // namespace zn8
