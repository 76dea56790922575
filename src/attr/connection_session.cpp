// Connection attributes that are session settings: sent to the server at once when connected.
#include "attr/connection_rows.h"

namespace zn8::connattr {

// ---- Session settings, sent at once when connected ----

SQLRETURN setCurrentSchema(Set set) {
  if (failed(set.checkLength())) return SQL_ERROR;  // before the old value goes
  set.options.pszCurrentSchema = set.text;
  return SQL_SUCCESS;
}

SQLRETURN setCliSchema(Set set) {
  if (failed(set.checkLength())) return SQL_ERROR;
  set.options.pszCliSchema = set.text;
  return SQL_SUCCESS;
}

SQLRETURN setExplain(Set set) {
  if (!set.dbc.isConnected() || !set.serverHas(ServerFeature::Explain))
    return set.refuse(Msg::NotCapable);
  if (set.dbc.serverIs(ServerType::Host) && (set.number == 1 || set.number == 3))
    return set.refuse(Msg::NotCapable);
  if (set.number > 3 || set.number < 0) return set.badValue();
  if (set.number != set.options.iZn8Explain) {
    if (const SQLRETURN rc = CLI_csiSetExplain(set.dbc, static_cast<int32_t>(set.number), set.diag);
        failed(rc))
      return rc;
  }
  set.options.iZn8Explain = static_cast<int32_t>(set.number);
  return SQL_SUCCESS;
}

SQLRETURN setMaxConn(Set set) {
  cliEnv& env = *set.dbc.pEnvInfo;
  // The connections already open were counted against the limit they met.
  if (env.fConnectTypeLocked) return set.refuse(Msg::InvalidAtThisTime);
  env.iMaxConn = static_cast<uint32_t>(set.number);
  return SQL_SUCCESS;
}

SQLRETURN setEnvironmentWord(Set set) {
  cliEnv& env = *set.dbc.pEnvInfo;
  (set.attribute == SQL_ATTR_CONNECTTYPE ? env.sConnectType : env.sSyncPoint) =
      static_cast<int16_t>(set.number);
  return SQL_SUCCESS;
}

SQLRETURN setPackageSet(Set set) {
  if (set.defaults.iReopt != Defaults::reoptNone) return set.refuse(Msg::InvalidAtThisTime);
  const bool blocked = set.anyStatement([](const cliStmt& stmt) {
    return stmt.stmtOptions.fSqljPackage || stmt.stmtOptions.iReopt != Defaults::reoptNone ||
           stmt.isCursorOpen();
  });
  if (blocked) return set.refuse(Msg::InvalidAtThisTime);
  if (failed(set.checkLength())) return SQL_ERROR;
  if (set.text.size() > longestPackageSet) return set.refuse(Msg::InvalidLength);
  set.options.szCurrentPackageSet = set.text;
  // The statements' sections now belong to another collection: they are prepared again.
  set.forEachStatement([&](cliStmt& stmt) {
    stmt.pszCollection = set.text;
    if (stmt.flState.has(cliStmtState::Prepared)) stmt.flState.set(cliStmtState::DefPrep);
  });
  return SQL_SUCCESS;
}

namespace {

// A literal of its own, so that a quote in a name can't end it early.
String quotedLiteral(std::string_view text) {
  String literal;
  literal.reserve(2 * text.size() + 2);
  literal += '\'';
  for (const char c : text) {
    literal += c;
    if (c == '\'') literal += '\'';
  }
  literal += '\'';
  return literal;
}

}  // namespace

SQLRETURN setPackagePath(Set set) {
  if (failed(set.checkLength())) return SQL_ERROR;
  set.options.pszCurrentPackagePath = quotedLiteral(set.text);
  set.dbc.flReapply.set(ReapplyRegister::PackagePath);
  if (!set.dbc.isConnected()) return SQL_SUCCESS;
  return CLI_csiSetPackagePath(set.dbc, set.diag);
}

namespace {

// A transform group is an SQL identifier; anything else would become part of the SQL around it.
bool isIdentifier(std::string_view text) {
  constexpr size_t longestIdentifier = 128;
  if (text.empty() || text.size() > longestIdentifier) return false;
  const auto letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
  const auto rest = [&](char c) {
    return letter(c) || std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '_';
  };
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    const std::string_view inside = text.substr(1, text.size() - 2);
    return !inside.empty() && inside.find('"') == std::string_view::npos;
  }
  return letter(text.front()) && std::ranges::all_of(text.substr(1), rest);
}

}  // namespace

SQLRETURN setTransformGroup(Set set) {
  if (failed(set.checkLength())) return SQL_ERROR;
  if (!set.given.isNull() && set.given.length() != 0 && !isIdentifier(set.text))
    return set.badValue();
  set.options.pszTransformGroup = set.given.length() == 0 ? std::string_view() : set.text;
  if (!set.dbc.isConnected() || set.options.pszTransformGroup.empty()) return SQL_SUCCESS;
  return CLI_csiSetTransformGroup(set.dbc, set.diag);
}

SQLRETURN setImplicitXmlParse(Set set) {
  if (set.dbc.isConnected() && !set.dbc.can(Capability::SetXmlParse))
    return set.refuse(Msg::NotCapable);
  if (failed(set.checkLength())) return SQL_ERROR;
  String old = std::exchange(set.options.pszImplicitXmlParseOption,
                             set.given.length() == 0 ? std::string_view() : set.text);
  if (!set.dbc.isConnected()) return SQL_SUCCESS;
  const SQLRETURN rc = CLI_csiSetImplicitXmlParseOption(set.dbc, set.diag);
  if (failed(rc)) set.options.pszImplicitXmlParseOption.clear();
  return rc;
}

SQLRETURN setRoundingMode(Set set) {
  const bool sends =
      set.serverHas(ServerFeature::Decfloat) &&
      (set.number != set.options.iDecfloatRoundingMode || set.dbc.serverIs(ServerType::OpenV95));
  if (sends) {
    const SQLRETURN rc =
        CLI_csiSetDecfloatRoundingMode(set.dbc, static_cast<int32_t>(set.number), set.diag);
    if (failed(rc)) return rc;
  }
  set.options.iDecfloatRoundingMode = static_cast<int32_t>(set.number);
  set.options.fDecfloatRoundingModeSet = true;
  set.dbc.flReapply.set(ReapplyRegister::RoundingMode);
  return SQL_SUCCESS;
}

SQLRETURN roundingMode(Get get) {
  if (!get.serverHas(ServerFeature::Decfloat)) return get.refuse(Msg::NotCapable);
  return get.value(get.options.iDecfloatRoundingMode);
}

SQLRETURN setForceRollback(Set set) {
  if (set.number == 1 && !set.dbc.serverIs(ServerType::Host)) return set.refuse(Msg::NotCapable);
  set.options.iForceRollback = static_cast<int32_t>(set.number);
  return SQL_SUCCESS;
}

SQLRETURN setSessionTimeZone(Set set) {
  if (!set.serverHas(ServerFeature::TimeZones)) return set.refuse(Msg::NotCapable);
  if (set.given.isNull()) return SQL_ERROR;
  set.dbc.sessionTimeZone = CLI_optSetTimeZone(set.text.substr(0, longestTimeZone));
  return set.hasSession() ? CLI_csiSetSessionTimeZone(set.dbc, set.diag) : SQL_SUCCESS;
}

SQLRETURN setSqlcodeMap(Set set) {
  cliDbc& dbc = set.dbc;
  if (!dbc.serverAddress) dbc.serverAddress.emplace();
  dbc.serverAddress->fSqlcodeMap = set.number == 1 ? SqlcodeMap::NoMap : SqlcodeMap::Map;
  dbc.fSqlcodeMapGiven = true;
  return SQL_SUCCESS;
}

SQLRETURN sqlcodeMap(Get get) {
  const auto& address = get.dbc.serverAddress;
  return get.value(address ? static_cast<int64_t>(address->fSqlcodeMap)
                           : static_cast<int64_t>(SqlcodeMap::Map));
}

SQLRETURN setSysNaming(Set set) {
  const bool on = set.number == 1;
  if (set.dbc.connState != ConnState::Allocated && on != set.options.fSysNaming) {
    if (const SQLRETURN rc = CLI_csiSetSysNaming(set.dbc, on, set.diag); failed(rc)) return rc;
  }
  return storeBoth<&Options::fSysNaming>(set);
}

SQLRETURN setSsa(Set set) {
  const SQLRETURN rc = CLI_csiSetSSA(set.dbc, set.number == 1, set.diag);
  if (!failed(rc)) set.options.stmtOptionFlags.assign(ConnOption::Ssa, set.number == 1);
  return rc;
}

SQLRETURN setQueryVargold(Set set) {
  if (set.dbc.isConnected()) return CLI_csiSetQueryTrap(set.dbc, set.diag);
  set.options.iQueryVargold = static_cast<int32_t>(set.number);
  return SQL_SUCCESS;
}

SQLRETURN setConnectNode(Set set) {
  const auto node = static_cast<uint32_t>(set.number);
  if (node > largestConnectNode && node != DbcConfig::catalogNode) return set.badValue();
  set.dbc.connectNode = node;
  set.dbc.fConnectNodeGiven = true;
  return SQL_SUCCESS;
}

SQLRETURN setEnlistDotNet(Set set) {
  set.options.iEnlistInDtcDotNet = static_cast<uint32_t>(set.number);
  // A value other than 0 is the enlistment word itself; the connect that follows goes through
  // the coordinator's path.
  if (set.number != 0) {
    set.dbc.flDtcState = Flags<DtcState>::fromBits(static_cast<uint32_t>(set.number));
    return SQL_SUCCESS;
  }
  if (set.dbc.flDtcState.any()) {
    set.dbc.fDtcLocalMode = true;
    set.defaults.stmtDefaultWord.set(CursorAttr::WithHold);
  }
  return SQL_SUCCESS;
}

SQLRETURN setEnlist(Set set) {
  const cliDbc& dbc = set.dbc;
  if (set.number == 0 && !dbc.fEnlisted) return SQL_SUCCESS;
  const bool possible = dbc.pEnvInfo->sConnectType == concurrentTransactions &&
                        (set.options.fAutoCommit || dbc.fEnlisted) &&
                        cliGlobalCB.fPerConnectionLatching && !dbc.fXaConHandle;
  if (!possible) return set.refuse(Msg::InvalidAtThisTime);
  return CLI_xaEnlistInDTC(set.dbc, set.pointer, set.diag);
}

// Each format has a field in force and a saved one; a separator counts only with a free format.

SQLRETURN setReadOnlyConnection(Set set) {
  if (set.number == set.options.sReadOnlyConnection) return SQL_SUCCESS;
  return storeBoth<&Options::sReadOnlyConnection>(set);
}

SQLRETURN setReadOnlyDetection(Set set) {
  const cliDbc& dbc = set.dbc;
  const int32_t level = set.defaults.fTxnIsolation;
  const bool possible = dbc.serverIs(ServerType::Host) && level != SQL_TXN_SERIALIZABLE &&
                        level != SQL_TXN_REPEATABLE_READ;
  if (set.number == 1 && !possible) {
    constexpr int32_t notSupported = -30072;
    set.dbc.sqlcaConn = CLI_errInitSqlca("SQLJRCON", notSupported);
    setTokens(set.dbc.sqlcaConn, "detectReadOnlyTxn");
    CLI_errPostSqlca(set.dbc.sqlcaConn, set.diag);
    return SQL_ERROR;
  }
  if (set.inUnitOfWork()) return set.refuse(Msg::InvalidAtThisTime);
  // A reset keeps it, and so does a disconnect: the next connect checks it (CLI_conResetConnBlock).
  set.options.iReadOnlyDetection = set.dbc.savedOptions.iReadOnlyDetection =
      set.number == 1 ? 1 : 2;
  return SQL_SUCCESS;
}

SQLRETURN setReset(Set set) {
  cliDbc& dbc = set.dbc;
  if (dbc.pEnvInfo->fOdbc380) {
    if (set.number != SQL_RESET_CONNECTION_YES) return set.badValue();
    if (dbc.options.fSysNaming) {
      if (const SQLRETURN rc = CLI_csiSetSysNaming(dbc, false, set.diag); failed(rc)) return rc;
      dbc.options.fSysNaming = dbc.savedOptions.fSysNaming = false;
    }
    dbc.options = dbc.savedOptions;
    return CLI_conResetSession(dbc, set.diag);
  }
  if (!dbc.patchFlags2.has(Patch2Extra::ResetReplacesLiterals)) return set.refuse(Msg::NotCapable);
  if (!flag(set.number)) return set.badValue();
  if (set.number == 1) {
    dbc.patchFlags.set(Patch2::SubstituteLiterals);
  } else {
    dbc.patchFlags.clear(Patch2::SubstituteLiterals);
  }
  return SQL_SUCCESS;
}

SQLRETURN reset(Get get) {
  if (get.dbc.pEnvInfo->fOdbc380 || !get.dbc.patchFlags2.has(Patch2Extra::ResetReplacesLiterals))
    return get.refuse(Msg::InvalidOption);
  return get.value(get.dbc.patchFlags.has(Patch2::SubstituteLiterals));
}

}  // namespace zn8::connattr
