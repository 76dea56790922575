// The connect worker: from settled credentials to a session that is ready for the application.
#include <cstdio>

#include "api/util.h"
#include "conn/internal.h"
#include "conn/session.h"
#include "platform/sqlcode.h"
#include "request/request.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

// Takes one of the environment's connections before the connect starts, so that threads that
// connect at the same time cannot exceed SQL_ATTR_MAXCONN together.
class ConnectInProgress {
 public:
  // The outcome is left in fCounted, which CLI_conDoConnect tests right after making this object.
  explicit ConnectInProgress(cliDbc& dbc) : dbc_(dbc) {
    dbc.fConnectInProgress = true;
    if (dbc.fCounted) return;  // connected again on its own handle
    cliEnv& env = *dbc.pEnvInfo;
    const std::lock_guard latch(cliGlobalCB.connListLatch);
    // A limit of 0 means none. With a limit of 2 and one connection open, 1 < 2 holds and the
    // count becomes 2; the next connect is refused. The test and the increment stay under one hold
    // of the latch, or two threads could both take the last place.
    dbc.fCounted = env.iMaxConn == 0 || env.cOpenConnections < env.iMaxConn;
    if (dbc.fCounted) ++env.cOpenConnections;
  }
  ConnectInProgress(const ConnectInProgress&) = delete;

  // Runs on each way out of CLI_conDoConnect, so neither password stays in the block after the
  // attempt. A block that is still Allocated never connected and gives its place back; otherwise
  // the place is kept until uncount is called for it.
  ~ConnectInProgress() {
    dbc_.fConnectInProgress = false;
    dbc_.password = Secret();
    dbc_.newPassword.reset();
    if (dbc_.connState == ConnState::Allocated) uncount(dbc_);
  }

 private:
  cliDbc& dbc_;
};

// Builds the SQLCA on the client and posts it as a server error, so the application sees the same
// kind of diagnostic as for a refusal by the server, though no connect was tried.
SQLRETURN refusePasswordChange(cliDbc& dbc, std::string_view reason, std::string_view text) {
  constexpr int32_t sqlcodePasswordChangeFailed = -30083;
  sqlzSqlcodeToSqlca(dbc.sqlcaConn, "CLI", sqlcodePasswordChangeFailed, {dbc.userId, reason, text});
  CLI_errPostServerError(dbc.sqlcaConn, dbc.diag, {.kind = StmtType::Connect});
  return SQL_ERROR;
}

SQLRETURN storeCredentials(cliDbc& dbc, const Credentials& given) {
  // Judged on the values as given, before trimming: a user ID of blanks alone still counts as
  // given here.
  dbc.fNullConnect =
      given.dataSource.empty() && given.userId.empty() && given.password.empty() && !dbc.fAttach;
  // Set this early because refusePasswordChange puts the user ID into its message. The form
  // without quotes replaces it further down.
  dbc.userId = CLI_utlStrTrim(given.userId);
  dbc.password = Secret(given.password);
  if (!given.newPassword.empty()) {
    if (dbc.userId.empty()) return refusePasswordChange(dbc, "5", "USERID MISSING");
    if (given.password.empty()) return refusePasswordChange(dbc, "3", "CURRENT PASSWORD MISSING");
  }
  // With fNewPasswordGiven an empty new password is stored too, which keeps it distinct from none
  // at all.
  if (!given.newPassword.empty() || dbc.fNewPasswordGiven) {
    dbc.newPassword.emplace(given.newPassword);
  }

  const auto dataSource = unquotedName(given.dataSource);
  const auto userId = unquotedName(given.userId);
  if (!dataSource || !userId) return fail(dbc.diag, Msg::InvalidArgument);
  dbc.userId = *userId;
  // An alias is taken as it stands; only the name from the credentials is folded to upper case.
  dbc.databaseName = dbc.pszDbAlias.empty() ? asciiUpper(*dataSource) : dbc.pszDbAlias;
  return SQL_SUCCESS;
}

void traceServer(const cliDbc& dbc) {
  if (!isTracing()) return;
  char version[32];
  // Version 11, release 5, modification 9 gives 11.05.0009.
  std::snprintf(version, sizeof version, "%2.2d.%2.2d.%4.4d", dbc.serverVersion, dbc.serverRelease,
                dbc.serverModification);
  traceItems([&](TraceArgs& t) {
    t.text("DBMS NAME", AppText::narrow(dbc.serverSignatureText.c_str(), SQL_NTS))
        .text("Version", AppText::narrow(version, SQL_NTS))
        .text("Fixpack", AppText::narrow("0x0", SQL_NTS));
  });
  // Needs pConHandle, so this may run only after CLI_sqlConnect has succeeded.
  const CodePageSet& sent = dbc.pConHandle->codePages;
  traceItems([&](TraceArgs& t) {
    t.integer("Application Codepage", dbc.cpLocalChar)
        .integer("Database  Codepage", dbc.cpServer)
        .integer("Database XML Codepage", cpUtf8)
        .integer("Char Send/Recv Codepage", sent.mixed)
        .integer("Graphic Send/Recv Codepage", sent.graphic)
        .integer("XML Send/Recv Codepage", cpUtf8);
  });
}

}  // namespace

SQLRETURN CLI_conFitStatementDefaults(cliDbc& dbc) {
  cliStmtOptions& defaults = dbc.options.stmtDefaults;
  // Can only be switched off here: a default that is already off stays off even if the server can
  // describe parameters.
  if (defaults.fEnableAutoIpd) defaults.fEnableAutoIpd = dbc.fDescribeParam;
  if (!dbc.can(Capability::AtomicArray)) defaults.flExecOptions.set(ExecOption::NonAtomic);

  int32_t& level = defaults.fTxnIsolation;
  if (dbc.options.iAccessMode == SQL_MODE_READ_ONLY) {
    // NoCommit, where the server offers it, replaces even a level that was set explicitly. The
    // fallback to read committed below respects fTxnIsolationSet.
    if (dbc.txnIsolationOptions.has(Isolation::NoCommit)) {
      level = static_cast<int32_t>(Isolation::NoCommit);
    } else if (!dbc.can(Capability::KeepsReadOnlyIsolation) && !defaults.fTxnIsolationSet) {
      level = SQL_TXN_READ_COMMITTED;
    }
  }
  const bool offered = dbc.txnIsolationOptions.has(static_cast<Isolation>(level));
  // The level must be one that the server offers, including one chosen just above. Only a
  // replacement made here is reported with OptionValueChanged.
  if (!offered) {
    level = dbc.keepsNoLog() ? SQL_TXN_READ_UNCOMMITTED : SQL_TXN_READ_COMMITTED;
  }
  // Also marks a level that was chosen here, so that another run for a read-only connection does
  // not take it back to read committed in the branch above.
  if (level != SQL_TXN_READ_COMMITTED) defaults.fTxnIsolationSet = true;
  return offered ? SQLRETURN{SQL_SUCCESS} : warn(dbc.diag, Msg::OptionValueChanged);
}

namespace {

SQLRETURN applyQueryTrap(cliDbc& dbc) {
  if (dbc.options.iQueryVargold == cliConnectOptions::vargoldNotSet) return SQL_SUCCESS;
  return CLI_csiReportQueryTrap(dbc, dbc.diag);
}

bool isDistributed(const cliDbc& dbc) { return dbc.fXaConHandle || dbc.flDtcState.any(); }

// Turns even an error into a warning, for steps whose failure must not end the connect.
SQLRETURN onlyWarns(SQLRETURN rc) { return rc == SQL_SUCCESS ? rc : SQL_SUCCESS_WITH_INFO; }

SQLRETURN sendSettings(cliDbc& dbc) {
  SQLRETURN rc = CLI_csiSendSessionSettings(dbc, dbc.diag);
  if (failed(rc)) return rc;
  // An XA connection starts outside any branch, with nothing of its own left open.
  if (dbc.fConnectWithXa && isInUnitOfWork(dbc)) return worse(rc, CLI_sqlCommit(dbc, dbc.diag));
  if (const String& libraries = dbc.options.pszLibraryList; !libraries.empty()) {
    rc = worse(rc, onlyWarns(CLI_csiSetLibraryList(dbc, dbc.diag, "CHGLIBL", libraries)));
  }
  // On these hosts the connect itself opens a unit of work.
  if (dbc.serverIs(ServerType::HostV8OrLater) && !isDistributed(dbc)) {
    // Distributed connections are left out here, as prepareForDistributedWork commits for them in
    // a later step.
    rc = worse(rc, CLI_sqlCommit(dbc, dbc.diag));
  }
  return rc;
}

SQLRETURN sendFormats(cliDbc& dbc) {
  using Options = cliConnectOptions;
  static constexpr std::array formats{&Options::sDateFmt, &Options::sDateSep, &Options::sTimeFmt,
                                      &Options::sTimeSep, &Options::sDecimalSep};
  // Zero stands for a format that was not set; with all five at zero nothing is sent.
  if (std::ranges::all_of(formats, [&](auto format) { return dbc.options.*format == 0; })) {
    return SQL_SUCCESS;
  }
  const SQLRETURN rc = CLI_csiSetDateTimeFormat(dbc, dbc.diag);
  if (failed(rc)) {
    // Cleared in the saved options as well, so that neither copy names a format that the server
    // did not accept. The failure is still returned and ends the session start.
    for (auto format : formats) dbc.options.*format = dbc.savedOptions.*format = 0;
  }
  return rc;
}

SQLRETURN prepareForDistributedWork(cliDbc& dbc) {
  if (!isDistributed(dbc)) return SQL_SUCCESS;
  const SQLRETURN rc = isInUnitOfWork(dbc) ? CLI_sqlCommit(dbc, dbc.diag) : SQLRETURN{SQL_SUCCESS};
  // Local work is suspended only once the commit has not failed. A failed commit skips this and
  // reaches the caller as a warning.
  if (!failed(rc) && dbc.flDtcState == DtcState::DeferredConnect) CLI_xaSuspendLocalWork(dbc);
  return onlyWarns(rc);
}

// Unless the commit that ended the settings has set it already.
SQLRETURN setInternalSavepoint(cliDbc& dbc) {
  if (!dbc.fRetainCursorsOnRollback || dbc.fSavepointSet) return SQL_SUCCESS;
  return CLI_csiRestartSavepoint(dbc, Savepoint::Set, dbc.diag);
}

// A server that can't switch to system naming leaves the connection with SQL naming.
SQLRETURN applySysNaming(cliDbc& dbc) {
  if (!dbc.options.fSysNaming) return SQL_SUCCESS;
  if (SQL_SUCCEEDED(CLI_csiSetSysNaming(dbc, true, dbc.diag))) return SQL_SUCCESS;
  dbc.options.fSysNaming = dbc.savedOptions.fSysNaming = false;
  return SQL_SUCCESS_WITH_INFO;
}

// The order matters. The savepoint comes last because sendSettings and prepareForDistributedWork
// may commit, and a commit ends the savepoints of its unit of work.
constexpr std::array sessionSteps{
    CLI_conFitStatementDefaults, applyQueryTrap,      sendSettings, sendFormats, applySysNaming,
    prepareForDistributedWork,   setInternalSavepoint};

}  // namespace

SQLRETURN CLI_conStartSession(cliDbc& dbc) {
  SQLRETURN rc = SQL_SUCCESS;
  for (auto step : sessionSteps) {
    // A warning is kept in rc while the remaining steps run; the first failure stops them.
    if (failed(rc = worse(rc, step(dbc)))) break;
  }
  return rc;
}

// The result is a view into the argument, which must outlive it. A pair of quotes with nothing
// between them gives an empty name, not a refusal, and a closing quote without an opening one
// stays part of the name.
std::optional<std::string_view> unquotedName(std::string_view name) {
  name = CLI_utlStrTrim(name);
  if (!name.starts_with('"')) return name;
  // A single quote character both starts and ends with a quote; without the size test, size() - 2
  // would wrap around.
  if (name.size() < 2 || !name.ends_with('"')) return std::nullopt;
  return name.substr(1, name.size() - 2);
}

void uncount(cliDbc& dbc) {
  // The exchange makes a second call do nothing, so a connection is never subtracted twice.
  if (!std::exchange(dbc.fCounted, false)) return;
  const std::lock_guard latch(cliGlobalCB.connListLatch);
  cliEnv& env = *dbc.pEnvInfo;
  // When the last connection goes, the connect type may be chosen again; CLI_conOpenSession locks
  // it.
  if (--env.cOpenConnections == 0) env.fConnectTypeLocked = false;
}

void CLI_conConfigureConversions(cliDbc& dbc) {
  for (ConversionSettings* settings :
       std::initializer_list<ConversionSettings*>{&dbc.boParms, &dbc.biParms}) {
    settings->AppCodepage = dbc.cpLocalChar;
    settings->GraphicCodepage = dbc.cpLocalGraphic;
    settings->WideCodepage = dbc.cpUnicode;
    settings->DbCodepage = dbc.cpServer;
    settings->GraphicOption = dbc.options.fWcharType;
  }
  CLI_conUseDecimalSeparator(dbc);
}

void CLI_conUseDecimalSeparator(cliDbc& dbc) {
  const bool comma = dbc.cDecimalSeparator == ',';
  dbc.boParms.cDecimalSeparator = dbc.biParms.cDecimalSeparator = dbc.cDecimalSeparator;
  // Assigned in both cases rather than only set, so that going back to a period clears the mark.
  dbc.boParms.OutputOptions.assign(OutputOption::DecimalComma, comma);
  dbc.biParms.InputOptions.assign(InputOption::DecimalComma, comma);
}

SQLRETURN CLI_conDoConnect(cliDbc& dbc, const Credentials& credentials) {
  // Must be a named object: a temporary would be destroyed at the end of this line and clear the
  // passwords before they are used.
  const ConnectInProgress inProgress(dbc);
  if (!dbc.fCounted) return fail(dbc.diag, Msg::ConnectionLimitReached);
  dbc.sqlcaConn = emptySqlca();
  dbc.fBrowsePending = false;
  // The deferred connect of an enlistment has no arguments: the connection is made again with
  // the login that it has.
  if (dbc.flDtcState.has(DtcState::DeferredConnect)) return CLI_conOpenSession(dbc);

  SQLRETURN rc = storeCredentials(dbc, credentials);
  if (failed(rc)) return rc;
  if (cliGlobalCB.fMultiConnect && CLI_conSharesConnections()) {
    rc = CLI_conGetSecondConnection(dbc, dbc.diag);
    // A data source whose set belongs to another login is connected to on its own.
    if (failed(rc) || dbc.pConnSet) return rc;
  }
  return CLI_conOpenSession(dbc);
}

SQLRETURN CLI_conOpenSession(cliDbc& dbc) {
  SQLRETURN rc = CLI_sqlConnect(dbc, dbc.sqlcaConn, dbc.diag);
  if (failed(rc)) return rc;
  // Set before the session steps, so that if one of them fails the connection still counts as open
  // and keeps its place until it is disconnected.
  dbc.connState = ConnState::Connected;
  dbc.schemaAtConnect = dbc.currentSchema;
  dbc.fSchemaGivenAtConnect = dbc.fCurrentSchemaGiven;
  dbc.pEnvInfo->fConnectTypeLocked = true;
  traceServer(dbc);
  CLI_conConfigureConversions(dbc);
  return worse(rc, CLI_conStartSession(dbc));
}

}  // namespace zn8
