// After the connect reply: who the server is, and the settings that follow from that.
#include <array>
#include <limits>

#include "api/util.h"
#include "config/files.h"
#include "config/keyword.h"
#include "conn/identify.h"
#include "conn/internal.h"
#include "convert/convert.h"
#include "request/client_info.h"

namespace zn8 {
namespace {

using enum ServerType;

constexpr std::string_view ownProductName = "ZN8/LINUXX8664";

// The tokens of the connect reply, numbered from 1.
class ConnectTokens {
 public:
  explicit ConnectTokens(std::string_view text) {
    for (size_t end = 0; end != text.npos && count_ < tokens_.size(); text.remove_prefix(end + 1)) {
      end = text.find(sqlcaTokenSeparator);
      tokens_[count_++] = text.substr(0, end);
    }
  }

  CodePage codePage() const { return isFull() ? static_cast<CodePage>(leadingInteger(at(2))) : 0; }
  std::string_view database() const { return CLI_utlStrTrim(at(isFull() ? 4 : 2)); }
  std::string_view className() const { return at(5); }
  int32_t tenth() const { return leadingInteger(at(10)); }

 private:
  bool isFull() const { return count_ >= 4; }
  std::string_view at(size_t number) const { return tokens_[number - 1]; }

  std::array<std::string_view, 11> tokens_;
  size_t count_ = 0;
};

ServerLevel readLevel(cliDbc& dbc) {
  const sqlca& ca = dbc.sqlcaConn;
  dbc.serverProductId.assign(ca.sqlerrp, sizeof ca.sqlerrp);
  ServerLevel level = levelOfProduct(dbc.serverProductId);
  level.version = iniNumber(iniFileName, commonSection, "Version", level.version);
  dbc.serverVersion = static_cast<int16_t>(level.version);
  dbc.serverRelease = static_cast<int16_t>(level.release);
  dbc.serverModification = static_cast<int16_t>(level.modification);
  return level;
}

void readCodePages(cliDbc& dbc, const ConnectTokens& tokens) {
  const CodePageSet& pages = dbc.pConHandle->server.codePages;
  dbc.cpServer = tokens.codePage() != 0 ? tokens.codePage() : pages.mixed;
  if (dbc.cpServer == cpUtf8 && dbc.fGraphicUnicodeServer) dbc.cpLocalGraphic = cpUtf16BE;
  if (!keywordValue(dbc.keywordList, "GRAPHIC")) dbc.graphicEnabled = pages.graphic != 0;
}

// ---- Settings by family ----

// Both the options in force and those that a reset restores.
std::array<cliConnectOptions*, 2> bothOptions(cliDbc& dbc) {
  return {&dbc.options, &dbc.savedOptions};
}

Flags<PassThrough> passedThrough(const ServerFacts& server) {
  using enum PassThrough;
  constexpr Flags<PassThrough> procedures{CreateProcedure, AlterProcedure};
  constexpr Flags<PassThrough> routines{CreateProcedure, CreateFunction, CreateTrigger};
  constexpr Flags<PassThrough> openRoutines = routines | CreateMethod;
  switch (server.type) {
    case HostV9:
    case HostV10: return procedures | AlterFunction;
    case HostV11:
    case HostV12: return procedures;
    case MidrangeV4:
    case MidrangeV5:
    case MidrangeV6: return CreateProcedure;
    case Velmoran: return routines | procedures | AlterFunction;
    case OpenV7: return server.level >= ServerLevel{7, 2} ? openRoutines : CreateProcedure;
    case OpenV8: return openRoutines;
    case OpenV91:
    case OpenV95: return openRoutines | procedures;
    case HostV5:
    case OpenV97:
    case OpenV10:
    case OpenV11: return openRoutines | procedures | AlterModule | CreatePackage | AlterFunction;
    default: return {};
  }
}

// The oldest hosts are treated like open systems.
bool isHost(const cliDbc& dbc) { return dbc.serverIs(Host) && !dbc.serverIs(HostV5); }

void applyCommonSettings(cliDbc& dbc, const ServerFacts& server) {
  dbc.txnIsolationOptions = Isolation::Standard;
  dbc.scanFeatureMask = passedThrough(server);
  dbc.cursorAttrTable = CursorKinds::Standard;
  dbc.lobSearchMax = std::numeric_limits<int32_t>::max();
  dbc.fArrayInputChain = server.isModernMidrange();
  dbc.cDefaultMapWord.clear(CDefaultMap::BinaryAsChar);
  if (!dbc.serverIs(HostV10OrLater)) dbc.patchFlags.set(Patch2::NonAtomicBufferInsert);

  for (cliConnectOptions* options : bothOptions(dbc)) {
    if (!dbc.options.stmtOptionFlags.has(ConnOption::AppendForFetchOnlyGiven)) {
      options->stmtOptionFlags.assign(ConnOption::AppendForFetchOnly,
                                      isHost(dbc) || dbc.serverIs(Midrange));
    }
    if (!dbc.connKeywordFlags.has(ConnKeywordFlag::CommitOnEofGiven)) {
      options->stmtDefaults.sCommitOnEof = dbc.serverIs({HostV9, HostV10OrLater});
    }
  }
}

void applyHostSettings(cliDbc& dbc) {
  constexpr int32_t sqlcodeBadCharacter = -420;
  dbc.cursorAttrTable = CursorKinds::WithDynamic;
  constexpr int32_t longestHostSearchPattern = 4000;
  dbc.lobSearchMax = longestHostSearchPattern;
  if (dbc.serverIs(HostV10OrLater) && dbc.options.iRetryBindSqlcode == 0 &&
      !dbc.connKeywordFlags.has(ConnKeywordFlag::NoRetryOnBadCharacter)) {
    dbc.options.iRetryBindSqlcode = sqlcodeBadCharacter;
  }
}

void useServerMessages(cliDbc& dbc) {
  constexpr int32_t errorsAndWarnings = -1;
  const bool chosen = dbc.connKeywordFlags.has(ConnKeywordFlag::ServerMessagesGiven);
  for (cliConnectOptions* options : bothOptions(dbc)) {
    if (!chosen) options->fUseServerMsgSp = true;
    options->pszServerMsgTxtSp = cliConnectOptions::commonMessageProcedure;
    options->iServerMsgTxtMask = errorsAndWarnings;
  }
}

void applyVelmoranSettings(cliDbc& dbc, bool logged) {
  const bool ansiMode = dbc.sqlcaConn.sqlwarn[2] == 'W';
  constexpr int32_t longestVelmoranSearchPattern = 32700;
  dbc.lobSearchMax = longestVelmoranSearchPattern;
  useServerMessages(dbc);

  int32_t isolation = ansiMode ? SQL_TXN_REPEATABLE_READ : SQL_TXN_READ_COMMITTED;
  dbc.txnIsolationOptions.set({Isolation::CursorStability, Isolation::LastCommitted});
  if (!logged) {
    isolation = SQL_TXN_READ_UNCOMMITTED;
    dbc.txnIsolationOptions = Isolation::ReadUncommitted;
    dbc.options.fAutoCommit = false;
  }
  cliStmtOptions& defaults = dbc.options.stmtDefaults;
  if (!defaults.fTxnIsolationSet) defaults.fTxnIsolation = isolation;
}

void applyFamilySettings(cliDbc& dbc, const ServerFacts& server) {
  applyCommonSettings(dbc, server);
  if (isHost(dbc)) {
    applyHostSettings(dbc);
  } else if (dbc.serverIs(AltHost)) {
    dbc.txnIsolationOptions.clear(Isolation::RepeatableRead);
    dbc.fDescribeParam = false;
  } else if (dbc.serverIs(Midrange)) {
    dbc.txnIsolationOptions.set(Isolation::NoCommit);
    if (server.isModernMidrange()) dbc.cursorAttrTable = CursorKinds::StaticOnly;
    dbc.fDescribeParam = true;
  } else if (dbc.serverIs(Derby)) {
    dbc.cursorAttrTable = CursorKinds::KeysetForUpdate;
    useServerMessages(dbc);
    dbc.options.stmtDefaults.sClientLobBuffering = 1;
  } else if (dbc.serverIs(Velmoran)) {
    applyVelmoranSettings(dbc, server.logged);
  } else if (dbc.serverIs(OpenV7) && !dbc.can(Capability::CatalogProcs)) {
    dbc.fDescribeParam = false;
  }
}

void identify(cliDbc& dbc, std::string_view signature, ServerLevel level) {
  const std::optional<ServerType> type = serverTypeOf(signature, level);
  if (!type) {
    dbc.cliServerType = Flags<ServerType>::fromBits(dbc.defaultServerType);
    dbc.serverSignatureText = ownProductName;
    return;
  }
  dbc.cliServerType = *type;
  dbc.serverSignatureText = signature.substr(signature.starts_with('Q') ? 1 : 0);

  const ServerAttributes& attributes = dbc.pConHandle->server;
  const char* sqlwarn = dbc.sqlcaConn.sqlwarn;
  const ServerFacts server{.type = *type,
                           .level = level,
                           .scrollableCursors = attributes.has(ServerFeature::ScrollableCursors),
                           .atomicArrays = attributes.has(ServerFeature::Savepoints),
                           .logged = sqlwarn[0] == 'W' && sqlwarn[1] == 'W',
                           .underXa = dbc.fConnectWithXa,
                           .useStaticCall = dbc.fUseStaticCall,
                           .adoNet = dbc.pEnvInfo->sAppType == AppType::AdoNet};
  applyServerCapabilities(dbc.cliCapability, server);
  applyFamilySettings(dbc, server);
}

// ---- Settings by what the server announced ----

Flags<CursorAttr> grantedResolution(AccessResolution wanted, const ServerAttributes& server) {
  const auto ifServerHas = [&](ServerFeature feature, CursorAttr choice) {
    return server.has(feature) ? choice : Flags<CursorAttr>();
  };
  switch (wanted) {
    case AccessResolution::CurrentlyCommitted:
      return ifServerHas(ServerFeature::AccessResolution, CursorAttr::CurrentlyCommitted);
    case AccessResolution::WaitForOutcome:
      return ifServerHas(ServerFeature::AccessResolution, CursorAttr::WaitForOutcome);
    case AccessResolution::SkipLockedData:
      return ifServerHas(ServerFeature::SkipLockedData, CursorAttr::SkipLockedData);
    default: return {};
  }
}

void applyServerFeatures(cliDbc& dbc, const ServerAttributes& server) {
  cliStmtOptions& defaults = dbc.options.stmtDefaults;
  defaults.stmtDefaultWord.clear(CursorAttr::AccessResolution);
  defaults.stmtDefaultWord.set(grantedResolution(dbc.options.iConcurrentAccessResolution, server));
  if (dbc.fConnectWithXa) defaults.stmtDefaultWord.clear(CursorAttr::WithHold);

  if (server.has(ServerFeature::StatementConcentrator)) {
    applyConcentrator(defaults.flExecOptions, defaults.iStmtConcentrator, true);
  }
  if (defaults.ulMaxLobBlockSize == cliStmtOptions::sizeNotSet) {
    defaults.ulMaxLobBlockSize = server.maxLobBlockSize;
  }
  dbc.biParms.fTimestamp12 = server.has(ServerFeature::ExtendedTimestamps);
  dbc.biParms.fTimestamp9 = server.has(ServerFeature::NanosecondTimestamps);
  dbc.boParms.fTimestamp9 = server.has(ServerFeature::NanosecondTimestamps);
  if (sqlnls_Encoding2(dbc.cpServer) != Encoding::EbcdicMixed) {
    dbc.cliCapability.set(Capability::LikeEscape);
  }
}

void applyApplicationType(cliDbc& dbc, const ServerAttributes& server) {
  const AppType type = dbc.pEnvInfo->sAppType;
  if (type == AppType::OleDb) {
    dbc.fUnderscore = false;
    dbc.describeMapWord.clear(DescribeMap::BitData);
  }
  if ((type == AppType::OleDb || type == AppType::Jdbc) && server.has(ServerFeature::Decfloat)) {
    for (Flags<DecimalMap>* word : {&dbc.decimalMapWord, &dbc.decimalCDefaultMapWord}) {
      word->clear(DecimalMap::Decfloat);
      word->set(DecimalMap::DecfloatAsDouble);
    }
  }
}

void buildTypeTables(cliDbc& dbc) {
  if (!dbc.describeMapWord.any(DescribeMap::Graphic)) {
    dbc.describeMapWord.set(dbc.fUnicodeApp ? DescribeMap::GraphicAsWChar
                                            : DescribeMap::GraphicNative);
  }
  if (dbc.serverIs(Velmoran) && dbc.pConHandle->server.codePages.mixed == cpUtf8 &&
      !dbc.patchFlags2.has(Patch2Extra::KeepAnsiCodePage)) {
    dbc.cpLocalChar = cpUtf8;
  }
  CLI_typSetTypeTables(dbc);
  CLI_typBuildConvMatrix(dbc);
}

}  // namespace

void CLI_csiInitServerInfo(cliDbc& dbc) {
  zn8UCinterface& uci = *dbc.pConHandle;
  const ConnectTokens tokens(drdaWholeTokens(uci, dbc.sqlcaConn));
  const ServerLevel level = readLevel(dbc);
  if (dbc.currentAuthId.empty()) dbc.currentAuthId = CLI_utlStrTrim(uci.server.authId);
  if (dbc.databaseName.empty()) dbc.databaseName = tokens.database();
  dbc.serverToken10Value = tokens.tenth();
  uci.receiveTimeout = std::chrono::seconds(dbc.options.iReceiveTimeout);
  readCodePages(dbc, tokens);

  identify(dbc, tokens.className().empty() ? dbc.serverProductId : tokens.className(), level);
  applyServerFeatures(dbc, uci.server);
  applyApplicationType(dbc, uci.server);
  applyPatches(dbc);
  buildTypeTables(dbc);
  CLI_utlSetClientInfoFromEnv(dbc);
}

}  // namespace zn8
