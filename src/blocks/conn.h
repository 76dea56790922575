// What a connection knows of its server and keeps for its session. A disconnect resets both.
#pragma once

#include <zn8cli.h>

#include <cstdint>
#include <optional>

#include "blocks/connection_set.h"
#include "blocks/secret.h"
#include "blocks/server.h"
#include "blocks/server_offers.h"
#include "platform/cfg/cfg.h"
#include "platform/drda/connect_parameters.h"
#include "platform/flags.h"
#include "platform/os/memory.h"

namespace zn8 {

struct zn8UCinterface;

struct DbcServer {
  bool can(Capability which) const { return cliCapability.has(which); }
  bool hasKeysetCursors() const {
    return can(Capability::ScrollKeyset) || can(Capability::ScrollKeyset2);
  }
  // Takes a level, a family, or a list of either.
  bool serverIs(Flags<ServerType> types) const { return cliServerType.any(types); }
  // A Velmoran database that keeps no log has no units of work: every change stands at once.
  bool keepsNoLog() const {
    return serverIs(ServerType::Velmoran) && !can(Capability::Transactions);
  }
  // Derby offers no keyset-driven cursor type, but its scrollable cursor over a query FOR UPDATE
  // is sensitive to changes, and so keyset-driven.
  bool hasKeysetCursorsForUpdate() const {
    return serverIs(ServerType::Derby) && can(Capability::ScrollStatic);
  }
  // Whether statements can run in sections of packages bound beforehand: Derby prepares every
  // statement it runs.
  bool keepsBoundPackages() const { return !serverIs(ServerType::Derby); }

  Flags<ServerType> cliServerType;  // none before the connect, then exactly one bit
  Capabilities cliCapability;

  String serverProductId;      // pppvvrrm
  String serverSignatureText;  // the DBMS name, shown in brackets in the server's messages
  int16_t serverVersion = 0;
  int16_t serverRelease = 0;
  int16_t serverModification = 0;
  int32_t serverToken10Value = 0;
  String currentAuthId;  // the user whom the server accepted

  Flags<Isolation> txnIsolationOptions{Isolation::Standard, Isolation::NoCommit};
  Flags<PassThrough> scanFeatureMask;
  CursorKinds cursorAttrTable = CursorKinds::Standard;
  int32_t lobSearchMax = 0;  // the longest text that SQLGetPosition searches for
  DoubleQuoteMode doubleQuoteMode = DoubleQuoteMode::Off;
  bool fGraphicUnicodeServer = false;  // SQL_ATTR_GRAPHIC_UNICODESERVER: graphic data is UTF-16
};

// SQL_ATTR_ENLIST_IN_DTC_DOTNET sets the whole word.
enum class DtcState : uint32_t {
  LocalMode = 0x1,
  DeferredConnect = 0x4,  // the connect is made for the enlistment
  AutoCommitSaved = 0x8,  // these three: switched off by the enlistment, to be restored after it
  CursorHoldSaved = 0x10,
  AsyncSaved = 0x20,
};

// Registers that the application set, and that are sent again after a reroute.
enum class ReapplyRegister : uint32_t { PackagePath = 0x1, RoundingMode = 0x2 };

// DBMONEY, of a Velmoran server.
struct MoneyFormat {
  String front;
  char separator = '.';
  String back;
};

// Where the connection may move when its server is lost, gathered at each connect from the
// keywords and the driver configuration file.
struct DbcReroute {
  Vector<rccAlternateServer> servers;  // named members of the database, then AltHostName
  Vector<AlternateServer> addresses;   // of `servers`, for the protocol layer
  RerouteSettings settings;
  bool enabled = false;  // alternates are configured, or enableAcr asks for reroute
  bool refused = false;  // enableAcr switches it off, also for the servers that the server lists
  // The configuration file outside its reroute sections, as the connect read it; nothing when it
  // could not be read. A reload may change only what this leaves out.
  std::optional<String> fixedConfiguration;
};

struct DbcSession {
  // Credentials
  String databaseName;  // the data source that was connected to, in upper case
  String userId;
  Secret password;  // wiped by a connect that has kept it
  std::optional<Secret> newPassword;
  Secret keptPassword;  // for the further connections that statements open

  // Connecting
  bool fConnectInProgress = false;
  bool fNullConnect = false;  // neither data source, user nor password was given
  bool fCounted = false;      // among the open connections of the environment
  bool fAnsiAppSet = false;   // SQL_ATTR_ANSI_APP, not the connect function, tells the encoding

  // Distributed transactions
  bool fConnectWithXa = false;  // SQL_ATTR_CONNECT_WITH_XA
  bool fXaConHandle = true;     // SQL_ATTR_HANDLE_XA_ASSOCIATED; the connect clears it without XA
  bool fXaAutoCommitSuspended = false;  // by the start of a branch, until its end
  bool fXaBranchActive = false;         // started and not ended: the server holds its work open
  Flags<DtcState> flDtcState;
  bool fEnlisted = false;                               // so a local commit or rollback is refused
  struct zn8DtcTransaction* pDtcTransaction = nullptr;  // the coordinator's, while enlisted
  bool fDtcLocalMode = false;

  // Session settings
  bool fSettingsPending = false;  // all are to be sent before the next request
  // The schema as the keywords gave it, before the application's SET SCHEMA replaced it.
  String schemaAtConnect;
  bool fSchemaGivenAtConnect = false;
  Flags<ReapplyRegister> flReapply;
  bool fReapplyPending = false;
  bool fSessionRestartPending = false;  // a reroute gave a new session, which lacks the settings
  int32_t iPendingRoundingMode = 0;
  bool fSavepointSet = false;  // the internal savepoint exists on the server
  bool fReportCancel = false;  // the rollback to it reports SQLCODE -952

  DbcReroute reroute;

  // Shared connections (MultiConnect)
  std::shared_ptr<cliConnSet> pConnSet;  // the set that it rides on; null when it has none
  cliConnSet* pConnSetActive = nullptr;  // the set while its new statements still run there
  bool fSetMember = false;      // one of a set's connections, which no application handle reaches
  Vector<String> pReplayStmts;  // its SETs of special registers, for each connection it moves to
  cliDbc* pLentFrom = nullptr;  // the set's connection whose session it has for the present call
  Owned<zn8UCinterface> pOwnSession;  // its own session, if any, while it has another's

  // The environment of a Velmoran server
  bool fDbAnsiWarn = false;
  std::optional<MoneyFormat> moneyFormat;
};

}  // namespace zn8
