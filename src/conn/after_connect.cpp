// The keyword settings that depend on the server, or that its identification would overwrite.
#include "capture/capture.h"
#include "config/processing.h"
#include "conn/internal.h"
#include "exec/cancel.h"
#include "platform/sqlcode.h"

namespace zn8 {
namespace {

using Options = cliConnectOptions;

enum class CursorType : uint32_t { Static = 0x1, Keyset = 0x2, Dynamic = 0x4 };
enum class Interrupt : int32_t { Off = 0, Request = 1, DropConnection = 2 };

constexpr int32_t sqlcodeSettingRefused = -30072;

SQLRETURN checkAgainstServer(cliDbc& dbc) {
  const int32_t isolation = dbc.options.stmtDefaults.fTxnIsolation;
  const bool keepsReadLocks =
      isolation == SQL_TXN_REPEATABLE_READ || isolation == SQL_TXN_SERIALIZABLE;
  if (keepsReadLocks && detectsReadOnlyTransactions(dbc)) {
    sqlzSqlcodeToSqlca(dbc.sqlcaConn, "SQLJRCON", sqlcodeSettingRefused, {"detectReadOnlyTxn"});
    CLI_errPostSqlca(dbc.sqlcaConn, dbc.diag);
    return SQL_ERROR;
  }
  if (dbc.serverIs(ServerType::Velmoran) && dbc.options.sReadOnlyConnection == 1) {
    return fail(dbc.diag, Msg::InvalidOption);
  }
  if (dbc.options.iClientCodepage != 0 && (dbc.fXaConHandle || dbc.fEnlisted)) {
    return fail(dbc.diag, Msg::ClientCodepageWithXa);
  }
  return SQL_SUCCESS;
}

void useDynamicExecution(KeywordProcessing& processing) {
  processing.store(&Options::sCaptureMode, false);
  processing.store(&Options::sExecutionMode, ExecutionMode::Dynamic);
}

// Whether the settings use a capture file, whose statements replace or restrict the application's.
bool readsCaptureFile(const Options& options) {
  return options.sExecutionMode == ExecutionMode::Static || options.fEnableDynamicSqlReplacement;
}

bool needsCaptureFile(const Options& options) {
  return readsCaptureFile(options) || options.sCaptureMode || options.fCapturedOnly;
}

SQLRETURN startClientOptimization(KeywordProcessing& processing) {
  cliDbc& dbc = processing.dbc;
  Options& options = dbc.options;
  const bool file = !options.pszBrixelXml.empty();
  const bool repository = !options.pszBrixelXmlRepository.empty();
  if (!file && !repository && needsCaptureFile(options)) {
    useDynamicExecution(processing);
    return fail(dbc.diag, Msg::CaptureXmlMissing);
  }
  if (processing.pending.staticMode != StaticMode::Disabled) {
    return fail(dbc.diag, Msg::StaticModeConflict);
  }
  if (options.sCaptureMode) {
    options.fCapturedOnly = false;
    if (readsCaptureFile(options)) return fail(dbc.diag, Msg::CaptureSettingsConflict);
  }
  if (repository && options.sRepositoryRequired && options.pszPropertiesGroupId.empty()) {
    return fail(dbc.diag, Msg::CaptureXmlNotOpened);
  }
  if (repository && (options.sCaptureMode || file)) {
    return fail(dbc.diag, Msg::CaptureSettingsConflict);
  }
  return CLI_coInitConnection(dbc);
}

// A capture file that can't be read costs only the static execution, not the connection; one
// that is a symbolic link costs the connection, since its target, which the file's rewrite would
// replace, could be any file of the user's.
SQLRETURN startStaticMode(KeywordProcessing& processing) {
  const PendingSettings& pending = processing.pending;
  if (ossIsLink(pending.staticCaptureFile)) {
    cliDiagRecord* record = CLI_errPostMsg(Msg::CaptureFileNotOpened, processing.dbc.diag);
    if (record) record->token = pending.staticCaptureFile;
    return SQL_ERROR;
  }
  const StaticFiles files{pending.staticCaptureFile, pending.staticPackage, pending.staticLogFile,
                          processing.dataSource, processing.userId};
  const SQLRETURN rc = pending.staticMode == StaticMode::Capture
                           ? CLI_capReadCaptureFile(processing.dbc, files)
                           : CLI_capReadMatchFile(processing.dbc, files);
  if (failed(rc)) return warn(processing.dbc.diag, Msg::CaptureEnded);
  processing.store(&cliStmtOptions::iStaticMode, pending.staticMode);
  return rc;
}

SQLRETURN startStaticSql(KeywordProcessing& processing) {
  const Options& options = processing.dbc.options;
  if (options.pszCaptureTraceFile.empty()) processing.store(&Options::sCaptureTraceLevel, 0);
  if (needsCaptureFile(options) || options.sSqlLiteralSubstitution == LiteralSubstitution::Enable) {
    return startClientOptimization(processing);
  }
  if (processing.pending.staticMode == StaticMode::Disabled) return SQL_SUCCESS;
  return startStaticMode(processing);
}

void applyCallSettings(KeywordProcessing& processing) {
  cliDbc& dbc = processing.dbc;
  std::optional<int32_t> oldCall = processing.pending.useOldStpCall;
  if (oldCall == 1 &&
      dbc.serverIs({ServerType::OpenV97, ServerType::OpenV10, ServerType::OpenV11})) {
    processing.post(Msg::OptionValueChanged, "UseOldStpCall");
    processing.warned = true;
    oldCall = 0;
  }
  if (oldCall == 0) dbc.cliCapability.clear(Capability::CallDescribe);
  if (oldCall == 1) dbc.cliCapability.clear(Capability::DynamicCall);
  if (processing.pending.spCache && !dbc.can(Capability::DynamicCall)) dbc.fProcCacheOff = false;
}

void applyCursorSettings(cliDbc& dbc, const PendingSettings& pending) {
  Capabilities& capabilities = dbc.cliCapability;
  if (pending.cursorTypes) {
    const auto types = Flags<CursorType>::fromBits(static_cast<uint32_t>(*pending.cursorTypes));
    const bool keyset = types.has(CursorType::Keyset);
    const bool withLocks =
        dbc.can(Capability::ScrollKeyset2) && dbc.patchFlags.has(Patch2::ConcurrencyLock);
    capabilities.assign(Capability::ScrollStatic, types.has(CursorType::Static));
    capabilities.assign(Capability::ScrollKeyset, keyset && !withLocks);
    capabilities.assign(Capability::ScrollKeyset2, keyset && withLocks);
    capabilities.assign(Capability::DynamicCursors, types.has(CursorType::Dynamic));
  }
  if (pending.disableKeysetCursor) {
    capabilities.clear({Capability::ScrollKeyset, Capability::ScrollKeyset2});
  }
}

void applyExecutionSettings(KeywordProcessing& processing) {
  cliDbc& dbc = processing.dbc;
  const PendingSettings& pending = processing.pending;
  if (dbc.serverIs(ServerType::Velmoran) && dbc.options.sExecutionMode == ExecutionMode::Static) {
    useDynamicExecution(processing);
    processing.store(&Options::fEnableDynamicSqlReplacement, false);
    processing.post(Msg::OptionValueChanged, "ExecutionMode");
    processing.warned = true;
  }
  if (pending.paramwiseArrayInput) {
    const bool on = pending.paramwiseArrayInput == 1;
    dbc.pConHandle->server.features.assign(ServerFeature::MultiRowInput, on);
    if (!on) {
      dbc.cliCapability.clear(Capability::AtomicArray);
      processing.assign(&cliStmtOptions::flExecOptions, ExecOption::NonAtomic, true);
    }
  }
  if (pending.keepDynamic) {
    dbc.cliCapability.assign(Capability::PreparedSurvivesCommit, *pending.keepDynamic);
    if (!*pending.keepDynamic) dbc.cliCapability.clear(Capability::PreparedSurvivesRollback);
  }
}

// A host server can be interrupted only by dropping the connection, so there that is the default.
void applyInterrupt(KeywordProcessing& processing) {
  const std::optional<int32_t> given = processing.pending.interrupt;
  if (!given && !processing.dbc.serverIs(ServerType::Host)) return;
  const Interrupt mode = given ? Interrupt{*given} : Interrupt::DropConnection;
  processing.assign(&Options::stmtOptionFlags, ConnOption::InterruptEnabled,
                    mode != Interrupt::Off);
  processing.assign(&Options::stmtOptionFlags, ConnOption::InterruptDropsConnection,
                    mode == Interrupt::DropConnection);
}

// A time-out that nothing would enforce is not kept, as the attribute's isn't: the statements read
// back 0, and the connect warns that the keyword's value was changed.
void applyQueryTimeout(KeywordProcessing& processing) {
  if (processing.dbc.options.stmtDefaults.iQueryTimeout == 0) return;
  if (CLI_sqlCanTimeOut(processing.dbc)) return;
  processing.store(&cliStmtOptions::iQueryTimeout, 0);
  processing.post(Msg::OptionValueChanged, "QueryTimeout");
  processing.warned = true;
}

void applyCatalogSettings(KeywordProcessing& processing) {
  cliDbc& dbc = processing.dbc;
  const PendingSettings& pending = processing.pending;
  if (pending.ignoreCliSchema) processing.store(&Options::pszCliSchema, "");
  if (pending.useSchemaQueries && dbc.can(Capability::CatalogViews)) {
    dbc.cliCapability.clear(Capability::CatalogProcs);
  }
  dbc.graphicEnabled = pending.graphicEnabled.value_or(dbc.graphicEnabled);
}

}  // namespace

SQLRETURN applyAfterConnect(KeywordProcessing& processing) {
  cliDbc& dbc = processing.dbc;
  if (auto rc = checkAgainstServer(dbc); failed(rc)) return rc;
  const SQLRETURN rc = startStaticSql(processing);
  if (failed(rc)) return rc;

  applyCallSettings(processing);
  applyCursorSettings(dbc, processing.pending);
  applyExecutionSettings(processing);
  applyInterrupt(processing);
  applyQueryTimeout(processing);
  applyCatalogSettings(processing);

  const String& reportFile = processing.pending.conversionTableFile;
  return reportFile.empty() ? rc : worse(rc, writeConversionReport(dbc, reportFile));
}

void saveConnectedOptions(KeywordProcessing& processing) {
  cliDbc& dbc = processing.dbc;
  if (dbc.options.iClientCodepage != 0) {
    dbc.cpLocalChar = static_cast<CodePage>(dbc.options.iClientCodepage);
  } else {
    processing.store(&Options::iClientCodepage, dbc.pEnvInfo->cpApp);
  }
  if (dbc.options.fUseTrustedContext) dbc.snapshotOptions = dbc.options;

  dbc.savedOptions.flClientInfoSet.set(dbc.options.flClientInfoSet);
  for (String Options::*text :
       {&Options::pszInfoUserid, &Options::pszInfoWrkstnName, &Options::pszInfoApplName,
        &Options::pszInfoAcctStr, &Options::pszInfoCrrtkn, &Options::pszClientDebugInfo}) {
    dbc.savedOptions.*text = dbc.options.*text;
  }
}

// Set through SQL_ATTR_DETECT_READ_ONLY_TXN, it outlives a disconnect, and the next connect checks
// it against the isolation level of that moment.
bool detectsReadOnlyTransactions(const cliDbc& dbc) { return dbc.options.iReadOnlyDetection == 1; }

}  // namespace zn8
