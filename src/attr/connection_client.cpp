// Connection attributes of client information, messages, transport and security, and those that
// are only read.
#include "attr/connection_rows.h"
#include "attr/members.h"
#include "conn/conn.h"
#include "conn/xa.h"

namespace zn8::connattr {

// ---- Client information, messages, transport and security ----

namespace {

// A longer text is cut, with a warning.
SQLRETURN storeCut(Set set, String& field, size_t longest) {
  // Cuts by bytes. With a limit of 20, a text of 25 bytes is stored as its first 20 and returns
  // the warning; one of exactly 20 is stored whole, without one.
  const std::string_view text = std::string_view(set.text).substr(0, longest);
  field = text;
  return text.size() < set.text.size() ? warn(set.diag, Msg::DataTruncated) : SQL_SUCCESS;
}

}  // namespace

SQLRETURN setProgramId(Set set) {
  // Marks the identifier as given by the caller, even if the text is then cut or empty.
  set.options.fProgramIdSet = true;
  return storeCut(set, set.options.pszInfoProgramId, longestProgramId);
}

SQLRETURN setProgramName(Set set) {
  return storeCut(set, set.options.pszInfoProgramName, longestProgramName);
}

SQLRETURN setArmCorrelator(Set set) {
  constexpr SQLLEN longest = 255;
  // The correlator is binary and may contain zero bytes, so only the given length counts: 1 to 255
  // are taken, while 0, 256 and SQL_NTS, which is negative, are refused.
  const SQLLEN length = set.given.length();
  if (length < 1 || length > longest) return set.refuse(Msg::IndicatorRequired);
  const auto* bytes = static_cast<const uint8_t*>(set.pointer);
  set.options.pArmCorrelator.assign(bytes, bytes + length);  // sized for this value
  return SQL_SUCCESS;
}

// An empty correlator reads as SQL_NULL_DATA. Without a buffer the call still reports the size, so
// a caller can ask for it first and then read.
SQLRETURN armCorrelator(Get get) {
  const Bytes& correlator = get.options.pArmCorrelator;
  get.kind = ValueKind::String;
  if (correlator.empty()) {
    get.out.setLength(SQL_NULL_DATA);
    return SQL_SUCCESS;
  }
  const auto size = static_cast<SQLLEN>(correlator.size());
  if (get.out.data() != nullptr) {
    // Half a correlator would be useless, so a buffer that is too small is refused before a byte
    // is written. It is never cut, unlike the program texts above.
    if (get.out.capacityInBytes() < size) return get.refuse(Msg::IndicatorRequired);
    std::memcpy(get.out.data(), correlator.data(), correlator.size());
  }
  get.out.setLength(size);
  return SQL_SUCCESS;
}

SQLRETURN setMessageProcedure(Set set) {
  if (failed(set.checkLength())) return SQL_ERROR;
  // A null or empty name restores the host's procedure and leaves fUseServerMsgSp as it is; only a
  // real name turns that flag on.
  if (set.given.isNull() || set.given.length() == 0) {
    set.options.pszServerMsgTxtSp = Options::hostMessageProcedure;
    return SQL_SUCCESS;
  }
  set.options.pszServerMsgTxtSp = set.text;
  set.options.fUseServerMsgSp = true;
  return SQL_SUCCESS;
}

SQLRETURN setReceiveTimeout(Set set) {
  set.options.iReceiveTimeout = static_cast<int32_t>(set.number);
  // The session keeps its own copy of the timeout, so an open one has to be told. Without a
  // session only the option is stored.
  if (set.hasSession()) set.dbc.pConHandle->receiveTimeout = std::chrono::seconds(set.number);
  return SQL_SUCCESS;
}

SQLRETURN setFetchBufferSize(Set set) {
  // A size out of range is replaced by 0, which the rounding leaves at 0 and which fetchBufferSize
  // reports as the smallest size.
  if (!within<smallestFetchBuffer, largestFetchBuffer>(set.number)) set.replace(0);
  const auto size = static_cast<uint32_t>(set.apply);
  // Rounds up to a whole number of units. Were the unit 4, a size of 9 would give (9 + 3) / 4 * 4
  // = 12, and 12 would stay 12. A rounded size is passed to replace, so that it does not go
  // unreported.
  const uint32_t rounded = (size + fetchBufferUnit - 1) / fetchBufferUnit * fetchBufferUnit;
  if (rounded != size) set.replace(rounded);
  set.dbc.fetchBufferSize = rounded;
  return SQL_SUCCESS;
}

SQLRETURN fetchBufferSize(Get get) {
  const uint32_t size = get.dbc.fetchBufferSize;
  // The stored 0 stands for the smallest buffer, and the caller sees that size and not the 0.
  return get.value(size != 0 ? size : smallestFetchBuffer);
}

SQLRETURN setNetworkStatistics(Set set) {
  Options& options = set.options;
  // The plain and the extended statistics cannot be exchanged directly: from 1 to 2, or back, the
  // application must set 0 in between. Repeating the value in force is allowed.
  if ((set.number == 1 && options.fNetworkStatisticsExtended) ||
      (set.number == 2 && options.fNetworkStatistics && !options.fNetworkStatisticsExtended))
    return set.refuse(Msg::InvalidAtThisTime);
  if (set.number != 0) {
    options.stmtOptionFlags.set({ConnOption::CollectCommCounters, ConnOption::NetworkStatistics});
    options.fNetworkStatistics = true;
    options.fNetworkStatisticsExtended = set.number == 2;
    return SQL_SUCCESS;
  }
  options.fNetworkStatistics = options.fNetworkStatisticsExtended = false;
  options.stmtOptionFlags.clear(ConnOption::NetworkStatistics);
  // A trace and a running asynchronous call use the same counters, so these go on being collected
  // while either needs them.
  if (!isTracing() && !set.dbc.isAsyncCallRunning())
    options.stmtOptionFlags.clear(ConnOption::CollectCommCounters);
  return SQL_SUCCESS;
}

SQLRETURN networkStatistics(Get get) {
  if (get.options.fNetworkStatisticsExtended) return get.value(2);
  return get.value(get.options.fNetworkStatistics);
}

SQLRETURN setPrimaryAffinity(Set set) {
  if (failed(set.checkLength())) return SQL_ERROR;
  // A null pointer passes no value at all, which differs from an empty text: the latter goes on as
  // a text of length 0.
  if (set.given.isNull()) return CLI_optSetPrimaryAffinity(set.dbc, std::nullopt);
  return CLI_optSetPrimaryAffinity(set.dbc, set.text);
}

SQLRETURN setUseTrustedContext(Set set) {
  set.options.fUseTrustedContext = set.number == 1;
  return SQL_SUCCESS;
}

namespace {

constexpr size_t longestTrustedUser = 255;

bool isTrusted(const ConnAccess& access) {
  // The test for a session must come first, as the handle is followed right after it.
  return access.hasSession() && access.dbc.pConHandle->server.trusted;
}

}  // namespace

// With a connection, whether the server trusts it.
SQLRETURN useTrustedContext(Get get) {
  // Before a connect this reads back what was asked for, afterwards what the server granted. A 1
  // can therefore turn into a 0 once the connection is made.
  if (!get.hasSession()) return get.value(get.options.fUseTrustedContext);
  return get.value(isTrusted(get) ? 1 : 0);
}

// The user changes only between units of work, on a connection that the server trusts; its
// password, when it needs one, follows it.
SQLRETURN setTrustedContext(Set set) {
  // The unit of work is tested first, so within a transaction that message appears even on a
  // connection that is not trusted.
  if (set.inUnitOfWork()) return set.refuse(Msg::UserSwitchInTransaction);
  if (!isTrusted(set)) return set.refuse(Msg::NotTrustedConnection);
  if (failed(set.checkLength())) return SQL_ERROR;
  // The password branches off before the limit of 255 bytes, which holds for the user name alone.
  if (set.attribute == SQL_ATTR_TRUSTED_CONTEXT_PASSWORD)
    return CLI_conSetTrustedPassword(set.dbc, set.text, set.diag);
  if (set.text.size() > longestTrustedUser) return set.refuse(Msg::InvalidArgument);
  // A null and an empty name mean the same here: both switch with no user given.
  if (set.given.isNull() || set.text.empty())
    return CLI_conSwitchTrustedUser(set.dbc, std::nullopt);
  return CLI_conSwitchTrustedUser(set.dbc, set.text);
}

// The user that the next request runs as: the one of the switch still to be made, else the one
// that the server accepted last.
SQLRETURN trustedUser(Get get) {
  // isTrusted is false without a session too, so the missing connection is tested separately to
  // get its own message.
  if (!get.hasSession()) return get.refuse(Msg::ConnectionClosed);
  if (!isTrusted(get)) return get.refuse(Msg::NotTrustedConnection);
  const zn8UCinterface& uci = *get.dbc.pConHandle;
  // After a switch that has not reached the server yet, the pending name is reported; once none is
  // pending, the name that the server holds.
  return get.text(drdaPendingUser(uci).value_or(std::string_view(uci.server.authId)));
}

SQLRETURN setUserRegistry(Set set) {
  if (failed(set.checkLength())) return SQL_ERROR;
  set.options.pszUserRegistryName = set.text;
  return SQL_SUCCESS;
}

SQLRETURN userRegistry(Get get) {
  // The connection's own name wins, then that of the environment, which may be absent or empty.
  // With neither, the length is SQL_NULL_DATA and the result is still a success.
  if (!get.options.pszUserRegistryName.empty()) return get.text(get.options.pszUserRegistryName);
  const auto& inEnvironment = get.dbc.pEnvInfo->pszUserRegistryName;
  if (inEnvironment && !inEnvironment->empty()) return get.text(*inEnvironment);
  get.out.setLength(SQL_NULL_DATA);
  return SQL_SUCCESS;
}

// A page is taken only when texts can be converted to it, which the connect needs at once.
SQLRETURN setClientCodePage(Set set) {
  if (set.number == 0) {  // the application's own page again
    set.options.iClientCodepage = 0;
    return SQL_SUCCESS;
  }
  // The range is checked before the cast to CodePage, which could otherwise turn 65536 into
  // another page.
  if (set.number < 0 || set.number > UINT16_MAX) return set.badValue();
  const CodePage page = sqlnlsGetEquivalentCP(static_cast<CodePage>(set.number));
  // The page must have an equivalent, be known, and pass a trial conversion of one letter. What is
  // stored below is the number that the application gave, not the equivalent.
  if (page == 0 || !isKnownCodePage(page) || !convertText("A", cpUtf8, page)) return set.badValue();
  set.options.iClientCodepage = static_cast<int32_t>(set.number);
  return SQL_SUCCESS;
}

namespace {

// A server without the setting still takes the value in force, which changes nothing.
SQLRETURN keptOrNotCapable(Set set, int64_t inForce) {
  return set.number == inForce ? SQL_SUCCESS : set.refuse(Msg::NotCapable);
}

bool hasStatements(Set set) {
  // Any allocated statement counts, whatever its state, so the predicate accepts them all.
  return set.anyStatement([](const cliStmt&) { return true; });
}

}  // namespace

SQLRETURN setOverrideCharacterCodePage(Set set) {
  if (!set.dbc.can(Capability::OverrideCharacterCodePage))
    return keptOrNotCapable(set, set.options.iOverrideCharacterCodepage);
  if (static_cast<int32_t>(set.number) < 0) return set.badValue();
  if (hasStatements(set)) return set.refuse(Msg::InvalidAtThisTime);
  // The two overrides exclude each other. While iOverrideCodepage is 1, a request for page 1208 is
  // refused and this option is set to 0.
  if (set.options.iOverrideCodepage == 1) {
    set.options.iOverrideCharacterCodepage = 0;
    return set.refuse(Msg::InvalidAtThisTime);
  }
  set.options.iOverrideCharacterCodepage = static_cast<int32_t>(set.number);
  return SQL_SUCCESS;
}

SQLRETURN setOverrideCodePage(Set set) {
  if (!set.dbc.can(Capability::OverrideCodePage))
    return keptOrNotCapable(set, set.options.iOverrideCodepage);
  if (!flag(set.number)) return set.badValue();
  if (hasStatements(set)) return set.refuse(Msg::InvalidAtThisTime);
  // The counterpart of the test in setOverrideCharacterCodePage: a character page above 0 refuses
  // the request and leaves this option at 0.
  if (set.options.iOverrideCharacterCodepage > 0) {
    set.options.iOverrideCodepage = 0;
    return set.refuse(Msg::InvalidAtThisTime);
  }
  set.options.iOverrideCodepage = static_cast<int32_t>(set.number);
  return SQL_SUCCESS;
}

namespace {

SQLRETURN rebuildTypes(cliDbc& dbc) {
  // The type tables depend on the options that the callers change. Without a handle there is
  // nothing to rebuild, and the set still succeeds.
  if (dbc.pConHandle) CLI_typSetTypeTables(dbc);
  return SQL_SUCCESS;
}

}  // namespace

SQLRETURN setLongDataCompat(Set set) {
  // Setting the value already in force returns early, which spares a rebuild of the type tables.
  if ((set.number == 1) == set.options.fLongDataCompat) return SQL_SUCCESS;
  set.options.fLongDataCompat = set.number == 1;
  return rebuildTypes(set.dbc);
}

SQLRETURN setMapGraphic(Set set) {
  using enum DescribeMap;
  Flags<DescribeMap>& word = set.dbc.describeMapWord;
  // A keyword chose already: a request for another mapping is noted, and changes nothing.
  if (word.has(GraphicGiven)) {
    // Set to -1 by an application that isn't Unicode, or set to 0, the request counts as another
    // mapping. If the keyword chose GraphicAsChar, every request does. setAttribute turns
    // `changed` into a warning.
    const bool otherMapping = set.number == 0 || (set.number == -1 && !set.dbc.fUnicodeApp);
    if (otherMapping || word.has(GraphicAsChar)) set.changed = true;
    return SQL_SUCCESS;
  }
  // Kept for the comparison at the end, so the type tables are rebuilt only if the mapping really
  // changed.
  const Flags<DescribeMap> before = word;
  // 0 asks for the native type and 1 for the wide one, while -1 follows the application: wide for
  // a Unicode one, native otherwise. Each branch clears the old mapping before it sets the new
  // one, so that two are never in force together.
  if (set.number == 0) {
    word.clear(Graphic);
    word.set(GraphicNative);
  } else if (set.number == 1 || (set.number == -1 && set.dbc.fUnicodeApp)) {
    word.clear(Graphic);
    word.set(GraphicAsWChar);
  } else if (set.number == -1) {
    word.clear(Graphic);
    word.set(GraphicNative);
  }
  return word == before ? SQL_SUCCESS : rebuildTypes(set.dbc);
}

SQLRETURN mapGraphic(Get get) {
  using enum DescribeMap;
  const Flags<DescribeMap> word = get.dbc.describeMapWord;
  // Reports -1 whenever the mapping is the usual one for the application or came from a keyword. A
  // Unicode application that sets 1 therefore reads back -1, and one that isn't Unicode reads back
  // 1.
  if (word.has(GraphicGiven)) return get.value(-1);
  if (word.has(GraphicAsWChar) && !get.dbc.fUnicodeApp) return get.value(1);
  if (word.has(GraphicNative) && get.dbc.fUnicodeApp) return get.value(0);
  return get.value(-1);
}

SQLRETURN setMapChar(Set set) {
  Flags<DescribeMap>& word = set.dbc.describeMapWord;
  const Flags<DescribeMap> before = word;
  // Clears whatever mapping was chosen before; unless the number is 1, none is put in its place.
  word.clear(DescribeMap::Char);
  if (set.number == 1) word.set(DescribeMap::CharAsWChar);
  return word == before ? SQL_SUCCESS : rebuildTypes(set.dbc);
}

SQLRETURN mapChar(Get get) {
  return get.value(get.dbc.describeMapWord.has(DescribeMap::CharAsWChar));
}

SQLRETURN setKeepDynamic(Set set) {
  // Turning it on grants survival of a commit only. Turning it off takes away survival of a
  // rollback as well, so the two directions do not mirror each other.
  if (set.number == 1) {
    set.dbc.cliCapability.set(Capability::PreparedSurvivesCommit);
  } else {
    set.dbc.cliCapability.clear(
        {Capability::PreparedSurvivesCommit, Capability::PreparedSurvivesRollback});
  }
  return SQL_SUCCESS;
}

SQLRETURN keepDynamic(Get get) {
  // Without a session the answer is 1, whatever was set; with one, the capability decides.
  return get.value(!get.hasSession() || get.dbc.can(Capability::PreparedSurvivesCommit));
}

SQLRETURN setReplaceLiterals(Set set) {
  cliDbc& dbc = set.dbc;
  // Turning it off clears this one flag. What turning it on did to the other flags, the deferred
  // prepares and the describe level is not undone.
  if (set.number == 0) {
    dbc.patchFlags.clear(Patch2::SubstituteLiterals);
    return SQL_SUCCESS;
  }
  dbc.patchFlags.set(Patch2::SubstituteLiterals);
  dbc.patchFlags.clear({Patch2::NoScan, Patch2::SubstituteInsertValues});
  set.defaults.stopDeferringPrepares();
  Flags<DescribeBehavior>& word = set.options.flDescribeBehavior;
  word.clear(DescribeBehavior::InputLevel);
  word.set(DescribeBehavior::InputLevel1);
  return SQL_SUCCESS;
}

SQLRETURN replaceLiterals(Get get) {
  return get.value(get.dbc.patchFlags.has(Patch2::SubstituteLiterals));
}

SQLRETURN setNonAtomicBufferInsert(Set set) {
  if (set.number == 1) set.dbc.patchFlags.set(Patch2::NonAtomicBufferInsert);
  return SQL_SUCCESS;
}

SQLRETURN setInterleavedStreamPutData(Set set) {
  // Turning it on is possible only before there is a session, and turning it off only while there
  // is one.
  if (set.number == 1 && set.hasSession()) return set.refuse(Msg::ConnectionInUse);
  if (set.number == 0 && !set.hasSession()) return set.refuse(Msg::ConnectionClosed);
  set.options.fInterleavedStreamPutData = set.number == 1;
  return SQL_SUCCESS;
}

SQLRETURN setSqljPackage(Set set) {
  if (set.pointer == nullptr || set.given.length() != sqljPackageLength) return set.badValue();
  return SQL_SUCCESS;
}

// ---- Read only ----

SQLRETURN ansiApp(Get get) { return get.value(!get.dbc.fUnicodeApp); }

SQLRETURN environmentWord(Get get) {
  const cliEnv& env = *get.dbc.pEnvInfo;
  // One getter serves several attributes of the environment; any identifier besides the two tested
  // reads the connection limit.
  if (get.attribute == SQL_ATTR_CONNECTTYPE) return get.value(env.sConnectType);
  if (get.attribute == SQL_ATTR_SYNC_POINT) return get.value(env.sSyncPoint);
  return get.value(env.iMaxConn);
}

SQLRETURN connectNode(Get get) { return get.value(get.dbc.connectNode); }

SQLRETURN xaResource(Get get) {
  // The application gets the address of the table as an integer and has to convert it back to a
  // pointer.
  return get.value(reinterpret_cast<intptr_t>(&CLI_xaResourceTable()));
}

SQLRETURN connectWithXa(Get get) {
  // With no XA connect and no buffer the call succeeds without passing on a value.
  if (!get.dbc.fConnectWithXa && get.out.data() == nullptr) return SQL_SUCCESS;
  return get.value(get.dbc.fConnectWithXa);
}

SQLRETURN currentCatalog(Get get) {
  if (get.dbc.patchFlags.has(Patch2::HideCurrentCatalog)) return get.refuse(Msg::NotCapable);
  return get.text(get.dbc.databaseName);
}

SQLRETURN serverProduct(Get get) {
  if (!get.hasSession()) return get.text({});
  // At most the first 8 bytes of the product identifier are reported. Without a session the text
  // is empty, which is not an error.
  return get.text(std::string_view(get.dbc.pConHandle->server.productId).substr(0, 8));
}

// The session record of this protocol layer names no application; there is nothing to report.
SQLRETURN applicationId(Get get) { return get.text({}); }

SQLRETURN pingDatabase(Get get) {
  int32_t elapsed = 0;
  // This read goes to the server. If the ping fails, its result is returned and no time is
  // written.
  if (const SQLRETURN rc = CLI_sqlPingServer(get.dbc, elapsed, get.diag); failed(rc)) return rc;
  return get.value(elapsed);
}

// Unless the application or a keyword gave one, the server's own option is asked for.
SQLRETURN currentImplicitXmlParse(Get get) {
  if (get.dbc.isConnected() && !get.dbc.can(Capability::SetXmlParse))
    return get.refuse(Msg::NotCapable);
  // The server is asked only while the option is empty; a text that is already there is returned
  // without a request. Before a connect the option is returned as it is, even if empty.
  if (get.dbc.isConnected() && get.options.pszImplicitXmlParseOption.empty()) {
    const SQLRETURN rc = CLI_csiQueryRegisters(get.dbc, RegisterQuery::ImplicitXmlParse, get.diag);
    if (failed(rc)) return rc;
  }
  return get.text(get.options.pszImplicitXmlParseOption);
}

SQLRETURN encryptionAlgorithm(Get get) {
  return get.value(static_cast<int64_t>(get.dbc.clientEncAlg));
}

SQLRETURN readOnlyDetection(Get get) { return get.value(get.options.iReadOnlyDetection == 1); }

// Each keyword in force counts, and the longest "name=value" sizes the buffer; passwords don't.
// So do the parameters of the configuration file that are no keywords.
SQLRETURN countConfigKeywords(Get get) {
  int32_t count = 0;
  size_t longest = 0;
  const auto add = [&](std::string_view name, std::string_view value) {
    ++count;
    // The 1 is for the equals sign: "WLB" with the value "on" counts 3 + 1 + 2 = 6, and the NUL
    // added at the end makes the reported length 7.
    longest = std::max(longest, name.size() + 1 + value.size());
  };
  for (const cliKeywordEntry& entry : get.dbc.keywordList) {
    // Keywords that were not set are left out. Passwords are skipped entirely, so they add neither
    // to the count nor to the length.
    if (entry.fValueSet && !entry.row->traits.has(KeywordTrait::Password))
      add(entry.row->keyword(), entry.value.view());
  }
  const String path = CLI_utlGetCfgFilePath();
  // A missing configuration file is normal and leaves the keywords alone to count, but one that
  // exists and yields no configuration is an error.
  if (!path.empty() && ossPathExists(path)) {
    const std::optional<rccConfig> config = CLI_rccGetConfig();
    if (!config) return get.refuse(Msg::UnexpectedFailure);
    for (const rccParamEntry& element : config->ldapParameters.elements)
      add(element.name, element.value);
    if (const std::optional<rccList> own = CLI_rccGetConnParams(get.dbc)) {
      for (std::string_view name : {"WLB", "ACR", "SPECIALREGISTERS", "SESSIONGLOBALVARIABLES"}) {
        // A group may be missing from the file; it then adds nothing.
        if (const rccGroup* group = own->getGroup(name)) {
          for (const rccParamEntry& element : group->elements) add(element.name, element.value);
        }
      }
    }
  }
  // Stored only when the whole count has succeeded. After a failure both fields keep their old
  // values, so the next read can count again.
  get.options.iConfigKeywordCount = count;
  get.options.iConfigKeywordMaxLen = static_cast<int32_t>(longest + 1);
  return SQL_SUCCESS;
}

SQLRETURN configKeywords(Get get) {
  const Options& options = get.options;
  // Both at zero means not counted yet. A finished count that found nothing stores 0 and 1, the 1
  // being the NUL, so it is not repeated. Both attributes share one count.
  if (options.iConfigKeywordCount == 0 && options.iConfigKeywordMaxLen == 0) {
    if (const SQLRETURN rc = countConfigKeywords(get); failed(rc)) return rc;
  }
  return get.value(get.attribute == SQL_ATTR_CONFIG_KEYWORDS_ARRAY_SIZE
                       ? options.iConfigKeywordCount
                       : options.iConfigKeywordMaxLen);
}

SQLRETURN programText(Get get) {
  const String& text = get.attribute == SQL_ATTR_INFO_PROGRAMID ? get.options.pszInfoProgramId
                                                                : get.options.pszInfoProgramName;
  // An empty text is reported as SQL_NULL_DATA, so the caller can tell a program text that was
  // never given from one that was.
  if (!text.empty()) return get.text(text);
  get.out.setLength(SQL_NULL_DATA);
  return SQL_SUCCESS;
}

}  // namespace zn8::connattr
