// Making and ending the physical connection of a connection block.
#include "config/keyword.h"
#include "conn/code_sets.h"
#include "conn/internal.h"
#include "conn/session.h"
#include "exec/exec.h"
#include "platform/sqlcode.h"
#include "request/request.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

constexpr size_t maxAliasLength = 8;
constexpr size_t maxCredentialLength = 255;
constexpr int32_t sqlcodeUnknownDataSource = -1013;
constexpr std::string_view connectModule = "cliconct";

std::string_view newPasswordOf(const cliDbc& dbc) {
  return dbc.newPassword ? dbc.newPassword->view() : std::string_view();
}

bool credentialsFit(const cliDbc& dbc) {
  return (dbc.serverAddress || dbc.databaseName.size() <= maxAliasLength) &&
         std::max({dbc.userId.size(), dbc.password.view().size(), newPasswordOf(dbc).size()}) <=
             maxCredentialLength;
}

CodePage chosenCodePage(const cliDbc& dbc) {
  if (const auto ofLocale = codePageOfLocale(dbc.pszClientLocale)) return *ofLocale;
  const int32_t ofAttribute = dbc.options.iClientCodepage;
  return ofAttribute > 0 ? static_cast<CodePage>(ofAttribute) : dbc.cpLocalChar;
}

}  // namespace

ConnectParameters CLI_conConnectParameters(const cliDbc& dbc) {
  using namespace std::chrono;
  const cliServerAddress& address = *dbc.serverAddress;
  const cliConnectOptions& options = dbc.options;
  return {.host = address.szHostName,
          .service = address.szServiceName,
          .database = address.szDatabase,
          .user = dbc.userId,
          .password = dbc.password.view(),
          .newPassword = newPasswordOf(dbc),
          .programName = options.pszInfoProgramName,
          .codePage = static_cast<uint16_t>(chosenCodePage(dbc)),
          .protocol = address.protocolCode,
          .authentication = address.fAuthentication,
          .tls = address.fSecurity == Security::Ssl,
          .serverCertificate = dbc.pszSslServerCertificate,
          .aes = dbc.clientEncAlg == ClientEncAlg::Aes,
          .targetPrincipal = address.szTargetPrincipal,
          .clientKeystore = address.szSslKeystoreDb,
          .clientKeystash = address.szSslKeystash,
          .clientKeystorePassword = address.abSslKeystorePassword.view(),
          .clientLabel = address.szSslClientLabel,
          .trustedContext = options.fUseTrustedContext,
          .readOnly = options.sReadOnlyConnection != 0,
          .connectTimeout = ceil<milliseconds>(seconds(options.iLoginTimeout) +
                                               microseconds(options.iConnectTimeoutAux)),
          .queryBlockSize = dbc.fetchBufferSize,
          .reroute = CLI_conRerouteSettings(dbc),
          .spillDirectory = dbc.tempDir};
}

namespace {

SQLRETURN postConnectSqlca(sqlca& ca, cliDiagArea& diag) {
  sqlofica(ca);
  return CLI_errPostServerError(ca, diag, {.kind = StmtType::Connect});
}

SQLRETURN failConnect(sqlca& ca, cliDiagArea& diag) {
  postConnectSqlca(ca, diag);
  return SQL_ERROR;  // even when WarningList names its SQLSTATE
}

void followCodePage(cliDbc& dbc, CodePage application) {
  dbc.cpLocalChar = application;
  dbc.cpLocalGraphic = graphicCodePageOf(application);
  if (dbc.fUnicodeClient && !dbc.pConHandle->server.has(ServerFeature::UnicodeClients)) {
    dbc.fUnicodeClient = false;
  }
}

void traceUnicodeOutcome(const cliDbc& dbc, bool askedForUnicode) {
  if (!askedForUnicode || dbc.fUnicodeClient) return;
  traceNote(
      dbc.can(Capability::ConvertWCharToDbCodePage)
          ? "Unicode request was terminated and re-connected in server codepage. Server Codepage "
          : "Unicode request was terminated and re-connected in local codepage. Server Codepage ",
      dbc.cpServer);
}

// The client reads three of the server's environment settings; none of them reaches the server.
// A Velmoran server would read the others, so the connect says that they can't be honoured.
SQLRETURN reportUnsentEnvironment(cliDbc& dbc, cliDiagArea& diag) {
  const bool velmoran = dbc.serverIs(ServerType::Velmoran);
  // Another server's connect gathers the settings only for the trace's note.
  if (!velmoran && !notesAreTraced()) return SQL_SUCCESS;
  const String environment = velmoranEnvironment(&dbc, velmoran);
  if (!environment.empty()) traceNote("Server environment not passed on", environment);
  if (!velmoran) return SQL_SUCCESS;
  const Vector<std::string_view> unsent = velmoranSettingsForServerOnly(dbc);
  for (std::string_view keyword : unsent) {
    if (cliDiagRecord* record = CLI_errPostMsg(Msg::SettingNotPassedOn, diag))
      record->keyword = keyword;
  }
  return unsent.empty() ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO;
}

SQLRETURN reportWarnings(cliDbc& dbc, sqlca& ca, cliDiagArea& diag) {
  const SQLRETURN environment = reportUnsentEnvironment(dbc, diag);
  if (dbc.serverIs(ServerType::Velmoran)) {
    if (ca.sqlwarn[0] == 'W' && !dbc.fIgnoreWarnings && dbc.fDbAnsiWarn) {
      CLI_utlMapSqlwarnToSqlca(ca, StmtType::Connect);
    }
  }
  const SQLRETURN rc = ca.sqlcode > 0 ? postConnectSqlca(ca, diag) : SQLRETURN{SQL_SUCCESS};
  return rc == SQL_SUCCESS ? environment : rc;
}

}  // namespace

void CLI_conLearnServer(cliDbc& dbc) {
  followCodePage(dbc, chosenCodePage(dbc));
  CLI_csiInitServerInfo(dbc);
}

SQLRETURN CLI_conConnectHandle(cliDbc& dbc, sqlca& ca, cliDiagArea& diag, PhysicalConnect how) {
  dbc.pConHandle = make<zn8UCinterface>();
  // A server that accepts and then says nothing must not hold the connect for ever.
  dbc.pConHandle->receiveTimeout = std::chrono::seconds(dbc.options.iReceiveTimeout);
  CLI_sqlInstallInterface(dbc);
  CLI_utlTraceEnableComm(dbc);
  CLI_conGatherAlternates(dbc);
  const ConnectParameters parameters = CLI_conConnectParameters(dbc);
  const Zrc code = how(*dbc.pConHandle, parameters, ca);
  if (failed(code) && ca.sqlcode >= 0) sqlzRcToSqlca(ca, connectModule, code);
  dbc.sqlca2 = ca;
  if (failed(code) || ca.sqlcode < 0) return failConnect(ca, diag);

  const bool askedForUnicode = dbc.fUnicodeClient;
  dbc.sqlcaConn = ca;
  CLI_conLearnServer(dbc);
  traceUnicodeOutcome(dbc, askedForUnicode);
  dbc.keptPassword = Secret(dbc.password.view());
  return reportWarnings(dbc, ca, diag);
}

namespace {

SQLRETURN resetConnection(cliDbc& dbc, sqlca& ca, cliDiagArea& diag) {
  // A caller that lets a unit of work with changes get this far has not asked to keep them.
  const bool keepsWork =
      dbc.can(Capability::Transactions) && (dbc.options.fAutoCommit || cliGlobalCB.fMultiConnect);
  const Zrc code = sqleUCappConnectReset(
      *dbc.pConHandle, ca, keepsWork ? DisconnectMode::Commit : DisconnectMode::Rollback);
  if (ca.sqlcode == 0) return failed(code) ? fail(diag, Msg::UnexpectedFailure) : SQL_SUCCESS;
  const SQLRETURN rc = CLI_errPostServerError(ca, diag, {.kind = disconnectOperation});
  return failed(code) ? SQL_ERROR : rc;
}

// Open cursors and a unit of work end with the session they belong to.
SQLRETURN closeCursors(cliDbc& dbc, cliDiagArea& diag) {
  SQLRETURN rc = SQL_SUCCESS;
  for (const Owned<cliStmt>& stmt : dbc.stmtSlots) {
    if (stmt && stmt->isCursorOpen())
      rc = worse(rc, CLI_allocFreeStmt(*stmt, FreeStmt::Close, diag));
  }
  return rc;
}

}  // namespace

// What the old session held goes with it: the registers that the application's own SET
// statements changed go back to the keywords', and the internal savepoint is to be set again.
void CLI_conForgetOldSession(cliDbc& dbc) {
  dbc.currentSchema = dbc.schemaAtConnect;
  dbc.fCurrentSchemaGiven = dbc.fSchemaGivenAtConnect;
  dbc.pszCurrentPath = dbc.currentFunctionPath;
  dbc.flReapply = {};
  dbc.fReapplyPending = false;
  dbc.fSavepointSet = false;
  dbc.fReportCancel = false;
}

// The new session is a connect with the same credentials, followed by the settings that a connect
// sends: on a new physical connection, or on the same one where the target's transport pool takes
// it back and hands it out again (the protocol layer then signs on afresh without the exchange of
// attributes, which Derby answers with SYNTAXRM on a connection that has had one).
SQLRETURN CLI_conResetSession(cliDbc& dbc, cliDiagArea& diag) {
  if (dbc.pConnSetActive) return CLI_conCloseSharedCursors(dbc, diag);
  if (!dbc.isConnected() || !dbc.pConHandle) return SQL_SUCCESS;
  if (const SQLRETURN rc = closeCursors(dbc, diag); failed(rc)) return rc;
  sqlca ca = emptySqlca();
  sqleUCappConnectReset(*dbc.pConHandle, ca, DisconnectMode::Rollback);
  if (const SQLRETURN rc = CLI_conReconnectHandle(dbc, ca, diag); failed(rc)) return rc;
  const SQLRETURN rc = CLI_conStartSession(dbc);
  if (&diag != &dbc.diag) CLI_errMergeDiags(diag, dbc.diag);
  return rc;
}

SQLRETURN CLI_conReconnectHandle(cliDbc& dbc, sqlca& ca, cliDiagArea& diag) {
  ConnectParameters parameters = CLI_conConnectParameters(dbc);
  parameters.password = dbc.keptPassword.view();
  parameters.newPassword = {};
  CLI_conForgetOldSession(dbc);
  ca = emptySqlca();
  const Zrc code = sqleUCappConnect(*dbc.pConHandle, parameters, ca);
  if (failed(code) && ca.sqlcode >= 0) sqlzRcToSqlca(ca, connectModule, code);
  if (failed(code) || ca.sqlcode < 0) {
    dbc.connState = ConnState::Lost;
    return failConnect(ca, diag);
  }
  return SQL_SUCCESS;
}

SQLRETURN CLI_conAttach(cliDbc&, cliDiagArea& diag) {
  if (cliDiagRecord* record = CLI_errPostMsg(Msg::NotCapable, diag)) record->keyword = "Attach";
  return SQL_ERROR;
}

SQLRETURN CLI_sqlConnect(cliDbc& dbc, sqlca& ca, cliDiagArea& diag) {
  ca = emptySqlca();
  // Only a routine that runs inside a server has a default connection to take.
  if (dbc.fNullConnect) return fail(diag, Msg::UnableToConnect);
  if (!credentialsFit(dbc)) return fail(diag, Msg::InvalidArgument);
  if (dbc.fConnectWithXa) {
    if (!dbc.serverAddress) return fail(diag, Msg::InvalidArgument);
    const SQLRETURN rc = CLI_xaOpen(dbc, diag);
    // A connection that fails to be made again for its enlistment stays lost, and may try again.
    if (failed(rc) && !dbc.flDtcState.has(DtcState::DeferredConnect)) dbc.pConHandle.reset();
    return rc;
  }
  dbc.fXaConHandle = false;  // no transaction manager has registered with this process
  if (dbc.flDtcState.any()) return CLI_xaConnectDTC(dbc, ca, diag);
  if (dbc.fAttach) return CLI_conAttach(dbc, diag);
  if (!dbc.serverAddress) {
    sqlzSqlcodeToSqlca(ca, connectModule, sqlcodeUnknownDataSource, {dbc.databaseName});
    return failConnect(ca, diag);
  }

  const SQLRETURN rc = CLI_conConnectHandle(dbc, ca, diag, sqleUCappConnect);
  if (failed(rc)) dbc.pConHandle.reset();
  return rc;
}

SQLRETURN CLI_sqlDisconnect(cliDbc& dbc, sqlca& ca, cliDiagArea& diag) {
  SQLRETURN rc = SQL_SUCCESS;
  ca = emptySqlca();
  if (dbc.pConHandle && dbc.fConnectWithXa) {
    if (rc = CLI_xaClose(dbc, diag); rc != SQL_SUCCESS) return rc;
  } else if (dbc.pConHandle) {
    rc = resetConnection(dbc, ca, diag);
  }
  dbc.pConHandle.reset();
  dbc.fAttach = false;
  ca = emptySqlca();
  return rc;
}

}  // namespace zn8
