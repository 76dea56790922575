// Environment attributes, and the settings of the whole process that are reached through them.
#include <cstring>

#include "api/alloc.h"
#include "api/frame.h"
#include "api/handle_table.h"
#include "api/startup.h"
#include "attr/environment.h"
#include "config/files.h"
#include "config/keyword.h"
#include "conn/conn.h"
#include "platform/log/log.h"
#include "request/client_info.h"

namespace zn8 {
namespace {

// Attributes for the driver's own tools.
constexpr SQLINTEGER attrIgnored = 1289;
constexpr SQLINTEGER attrService = -42;  // writes an ini entry; reads the count of memory blocks
constexpr SQLINTEGER attrSecondBlockCount = -43;
constexpr SQLINTEGER attrBuildDate = -13;

// `env` is null only for the attributes that need none.
struct SetRequest {
  cliEnv* env;
  SQLHENV hEnv;
  SQLINTEGER attribute;
  SQLPOINTER value;
  SQLINTEGER length;
  bool wide = false;              // a text attribute's value is UTF-16, its length in bytes
  const String* given = nullptr;  // such a value, in the environment's code page

  int32_t number() const { return static_cast<int32_t>(reinterpret_cast<intptr_t>(value)); }
  AppText appText() const {
    return wide ? AppText::wideBytes(value, length) : AppText::narrow(value, length);
  }
  std::string_view text() const {
    return given ? std::string_view(*given) : asText(AppText::narrow(value, length).bytes());
  }
  SQLRETURN refuse(Msg why) const { return env != nullptr ? fail(env->diag, why) : SQL_ERROR; }
};

struct GetRequest {
  cliEnv* env;
  OutText out;

  SQLRETURN number(int64_t answer) const {
    const auto value = static_cast<int32_t>(answer);
    if (out.data() != nullptr) std::memcpy(out.data(), &value, sizeof value);
    return nothing();
  }
  SQLRETURN nothing(SQLLEN length = sizeof(int32_t)) const {
    out.setLength(length);
    return SQL_SUCCESS;
  }
  SQLRETURN text(std::string_view answer) const {
    if (env == nullptr) return out.write(AppCodePages(), answer, cpUtf8).rc();
    return postText(env->diag, out.write(*env, answer, env->cpApp));
  }
};

// ---- Accepted values ----

bool anyValue(int32_t) { return true; }
template <int32_t lowest, int32_t highest = INT32_MAX>
bool within(int32_t value) {
  return value >= lowest && value <= highest;
}
template <int32_t... values>
bool oneOf(int32_t value) {
  return ((value == values) || ...);
}
constexpr auto flag = within<0, 1>;

// ---- Plain values ----

SQLRETURN ignore(const SetRequest&) { return SQL_SUCCESS; }

template <auto field>
SQLRETURN store(const SetRequest& set) {
  set.env->*field = static_cast<std::remove_cvref_t<decltype(set.env->*field)>>(set.number());
  return SQL_SUCCESS;
}
template <auto field>
SQLRETURN stored(const GetRequest& get) {
  return get.number(static_cast<int64_t>(get.env->*field));
}
template <auto field>
SQLRETURN storedText(const GetRequest& get) {
  return get.text(get.env->*field);
}

template <auto field>
SQLRETURN storeForProcess(const SetRequest& set) {
  cliGlobalCB.*field = set.number();
  return SQL_SUCCESS;
}
template <auto field>
SQLRETURN storedForProcess(const GetRequest& get) {
  return get.number(cliGlobalCB.*field);
}

template <DescribeBehavior light, DescribeBehavior levels>
SQLRETURN setLightSqlda(const SetRequest& set) {
  if (set.number() == SQL_TRUE) set.env->fSqldaFlags.clear(levels);
  set.env->fSqldaFlags.assign(light, set.number() == SQL_TRUE);
  return SQL_SUCCESS;
}
template <DescribeBehavior light>
SQLRETURN lightSqlda(const GetRequest& get) {
  return get.number(get.env->fSqldaFlags.has(light));
}

// The standard formats, which come first, have separators of their own.
template <auto separator, auto format, int16_t firstFreeFormat, Msg formatMissing>
SQLRETURN setSeparator(const SetRequest& set) {
  if (set.env->*format == 0) return set.refuse(formatMissing);
  return set.env->*format >= firstFreeFormat ? store<separator>(set) : SQL_SUCCESS;
}

// ---- The ODBC version ----

bool hasConnections(cliEnv& env) {
  const std::lock_guard lock(cliGlobalCB.connListLatch);
  return !env.dbcList.empty();
}

int32_t odbcVersionOf(const cliEnv& env) {
  if (env.fOdbc380) return SQL_OV_ODBC3_80;
  return env.fOdbc3 ? SQL_OV_ODBC3 : SQL_OV_ODBC2;
}

SQLRETURN setOdbcVersion(const SetRequest& set) {
  cliEnv& env = *set.env;
  const int32_t version = set.number();
  if (!cliGlobalCB.fMixedOdbcVersion) {
    env.fOdbc3 = version != SQL_OV_ODBC2;
    env.fOdbc380 = version == SQL_OV_ODBC3_80;
    if (cliGlobalCB.cEnv == 1) cliGlobalCB.fSeparateEnv = true;
    return SQL_SUCCESS;
  }
  if (version == odbcVersionOf(env)) return SQL_SUCCESS;
  if (hasConnections(env)) return set.refuse(Msg::InvalidAtThisTime);
  return CLI_allocFreeEnvEx(set.hEnv, env, version);
}

// ---- What the connections of the environment take over ----

template <ClientInfo kind, auto field, auto option>
SQLRETURN setClientInfo(const SetRequest& set) {
  cliEnv& env = *set.env;
  env.*field = set.text();
  env.fInfoSet.set(kind);
  if (kind == ClientInfo::WrkstnName) env.fWrkstnFromHost = false;

  SQLRETURN rc = SQL_SUCCESS;
  forEachConnection(env, [&](cliDbc& dbc) {
    if (dbc.isAsyncCallRunning()) {
      rc = set.refuse(Msg::FunctionSequenceError);
      return;
    }
    dbc.options.*option = env.*field;
    dbc.options.flClientInfoSet.set(kind);
    if (kind == ClientInfo::WrkstnName) dbc.options.fWrkstnNameDefaulted = false;
    if (dbc.isConnected()) CLI_utlSetClientInfoFromEnv(dbc);
  });
  return rc;
}

SQLRETURN setUserRegistry(const SetRequest& set) {
  set.env->pszUserRegistryName = set.text();
  return SQL_SUCCESS;
}

SQLRETURN userRegistry(const GetRequest& get) {
  const auto& name = get.env->pszUserRegistryName;
  return name ? get.text(*name) : get.nothing(SQL_NULL_DATA);
}

// ---- The process ----

SQLRETURN setProcessControl(const SetRequest& set) {
  const int32_t bits = set.number();
  if ((bits & SQL_PROCESSCTL_NOTHREAD) != 0 && !cliGlobalCB.fProcessInit) {
    declareSingleThreaded();
    cliGlobalCB.fProcessInit = true;
  }
  if ((bits & SQL_PROCESSCTL_NOFORK) != 0) {
    cliGlobalCB.fCheckForFork = false;
    settleLatchingConditions();
  }
  if ((bits & SQL_PROCESSCTL_MULTICONNECT) != 0 && !cliGlobalCB.fPerConnectionLatching) {
    cliGlobalCB.fMultiConnect = true;
  }
  return SQL_SUCCESS;
}

SQLRETURN processControl(const GetRequest& get) {
  if (cliGlobalCB.cThreadMode == ThreadMode::None && !cliGlobalCB.fPerConnectionLatching) {
    return get.text("SQL_PROCESSCTL_NOTHREAD");
  }
  return cliGlobalCB.fCheckForFork ? get.nothing() : get.text("SQL_PROCESSCTL_NOFORK");
}

// A driver manager passes SQL_OPT_TRACE_OFF or _ON where the driver expects keywords.
SQLRETURN addTraceSettings(const SetRequest& set) {
  const bool isSwitch = reinterpret_cast<uintptr_t>(set.value) <= SQL_OPT_TRACE_ON;
  if (isSwitch) return SQL_SUCCESS;
  if (const TraceOpened trace = CLI_utlTraceInitFromAttr(set.text(), traceFiles()); trace.opened) {
    traceOpenConnections(trace.showsTraffic);
  }
  return SQL_SUCCESS;
}

SQLRETURN restartTrace(const SetRequest& set) {
  CLI_iniTerm();
  CLI_utlTraceTerm();
  return addTraceSettings(set);
}

// The value is section:keyword=value.
SQLRETURN writeIniEntry(const SetRequest& set) {
  if (set.value == nullptr) return set.refuse(Msg::InvalidAttributeValue);
  const std::string_view entry = static_cast<const char*>(set.value);
  const size_t colon = entry.find(':');
  const size_t equals = entry.find('=', colon);
  if (equals == std::string_view::npos) return set.refuse(Msg::InvalidAttributeValue);
  const bool written =
      iniWrite(iniFileName, entry.substr(0, colon), entry.substr(colon + 1, equals - colon - 1),
               entry.substr(equals + 1));
  return written ? SQL_SUCCESS : set.refuse(Msg::FileIoFailed);
}

bool isLogLevel(int32_t level) {
  return level >= 0 && level <= static_cast<int32_t>(LogLevel::Info);
}

SQLRETURN setLogLevel(const SetRequest& set) {
  if (!isLogLevel(set.number())) return set.refuse(Msg::InvalidAttributeValue);
  (set.attribute == SQL_ATTR_DIAGLEVEL ? setDiagLevel : setNotifyLevel)(set.number());
  return SQL_SUCCESS;
}

SQLRETURN setLogPath(const SetRequest& set) {
  setDiagPath(set.text());
  return SQL_SUCCESS;
}

int64_t traceBufferMegabytes() {
  constexpr int bytesToMegabytes = 20;
  return static_cast<int64_t>(sqltInquireTraceBufferSize() >> bytesToMegabytes);
}

// A buffer that exists keeps its size.
SQLRETURN setTraceStartupSize(const SetRequest& set) {
  const bool exists = sqltInquireTraceBufferSize() > 0;
  cliGlobalCB.iTraceStartupSize = exists ? 0 : set.number();
  if (!exists || set.number() < 2 * traceBufferMegabytes()) return SQL_SUCCESS;
  if (set.env != nullptr) warn(set.env->diag, Msg::TraceBufferSizeKept);
  return SQL_SUCCESS_WITH_INFO;
}

SQLRETURN traceStartupSize(const GetRequest& get) {
  if (sqltInquireTraceBufferSize() > 0) return get.number(traceBufferMegabytes());
  return get.number(cliGlobalCB.iTraceStartupSize);
}

// ---- The table ----

enum class Rule : uint8_t {
  Text = 0x1,
  WithConnections = 0x2,  // may be set while the environment has connections
  SetWithoutHandle = 0x4,
  GetWithoutHandle = 0x8,
};

struct EnvAttribute {
  SQLINTEGER id;
  Flags<Rule> rules;
  bool (*accepts)(int32_t);
  SQLRETURN (*set)(const SetRequest&);            // null: it can't be set
  SQLRETURN (*get)(const GetRequest&) = nullptr;  // null: it can't be read
};

template <auto field>
constexpr EnvAttribute plain(SQLINTEGER id, bool (*accepts)(int32_t), Flags<Rule> rules = {}) {
  return {id, rules, accepts, store<field>, stored<field>};
}

template <ClientInfo kind, auto field, auto option>
constexpr EnvAttribute clientInfo(SQLINTEGER id) {
  return {id,
          {Rule::Text, Rule::WithConnections},
          anyValue,
          setClientInfo<kind, field, option>,
          storedText<field>};
}

constexpr EnvAttribute readOnly(SQLINTEGER id, SQLRETURN (*get)(const GetRequest&),
                                Flags<Rule> rules = {}) {
  return {id, rules, anyValue, nullptr, get};
}

using enum Rule;
using enum DescribeBehavior;
using Options = cliConnectOptions;
using Process = ProcessControlBlock;
using Set = const SetRequest&;
using Get = const GetRequest&;

constexpr Flags<Rule> anyHandle{SetWithoutHandle, GetWithoutHandle};

// clang-format off
constexpr EnvAttribute attributes[] = {
    {SQL_ATTR_ODBC_VERSION, WithConnections, oneOf<SQL_OV_ODBC2, SQL_OV_ODBC3, SQL_OV_ODBC3_80>,
     setOdbcVersion, [](Get get) { return get.number(odbcVersionOf(*get.env)); }},
    {SQL_ATTR_CONNECTION_POOLING, {}, anyValue, [](Set set) { return set.refuse(Msg::NotCapable); }},
    {SQL_ATTR_CP_MATCH, {}, flag, ignore},
    {SQL_ATTR_MINMEMORY_USAGE, {}, anyValue, ignore},
    {SQL_ATTR_EARLYCLOSE, {}, anyValue, ignore},
    {SQL_ATTR_ENABLE_VMNENV, WithConnections, within<0>, store<&cliEnv::fEnableVmnEnv>},
    plain<&cliEnv::fOutputNts>(SQL_ATTR_OUTPUT_NTS, flag),
    plain<&cliEnv::fForceConvOnClient>(SQL_ATTR_FORCE_CONVERSION_ON_CLIENT, flag),
    plain<&cliEnv::sConnectType>(SQL_ATTR_CONNECTTYPE, within<1, 2>),
    plain<&cliEnv::sSyncPoint>(SQL_ATTR_SYNC_POINT, within<1, 2>),
    plain<&cliEnv::iMaxConn>(SQL_ATTR_MAXCONN, within<0>),
    plain<&cliEnv::fLittleEndianUnicode>(SQL_ATTR_LITTLE_ENDIAN_UNICODE, flag, WithConnections),
    plain<&cliEnv::sAppType>(SQL_ATTR_APP_TYPE, within<1, 6>, WithConnections),
    {SQL_ATTR_USE_LIGHT_OUTPUT_SQLDA, WithConnections, flag,
     setLightSqlda<OutputLevelGiven, OutputLevel>, lightSqlda<OutputLevelGiven>},
    {SQL_ATTR_USE_LIGHT_INPUT_SQLDA, WithConnections, flag,
     setLightSqlda<InputLevelGiven, InputLevel>, lightSqlda<InputLevelGiven>},

    plain<&cliEnv::sDateFmt>(SQL_ATTR_DATE_FMT, oneOf<1, 2, 3, 4, 5, 6, 7, 8, 10>),
    plain<&cliEnv::sTimeFmt>(SQL_ATTR_TIME_FMT, oneOf<1, 2, 3, 4, 9>),
    plain<&cliEnv::sDecimalSep>(SQL_ATTR_DECIMAL_SEP, oneOf<3, 4, 7>),
    {SQL_ATTR_DATE_SEP, {}, oneOf<1, 2, 3, 4, 5, 7>,
     setSeparator<&cliEnv::sDateSep, &cliEnv::sDateFmt, 5, Msg::DateSeparatorWithoutFormat>,
     stored<&cliEnv::sDateSep>},
    {SQL_ATTR_TIME_SEP, {}, within<3, 7>,
     setSeparator<&cliEnv::sTimeSep, &cliEnv::sTimeFmt, 9, Msg::TimeSeparatorWithoutFormat>,
     stored<&cliEnv::sTimeSep>},

    clientInfo<ClientInfo::UserId, &cliEnv::pszInfoUserId, &Options::pszInfoUserid>(
        SQL_ATTR_INFO_USERID),
    clientInfo<ClientInfo::WrkstnName, &cliEnv::pszInfoWrkstnName, &Options::pszInfoWrkstnName>(
        SQL_ATTR_INFO_WRKSTNNAME),
    clientInfo<ClientInfo::ApplName, &cliEnv::pszInfoApplName, &Options::pszInfoApplName>(
        SQL_ATTR_INFO_APPLNAME),
    clientInfo<ClientInfo::AcctStr, &cliEnv::pszInfoAcctStr, &Options::pszInfoAcctStr>(
        SQL_ATTR_INFO_ACCTSTR),
    clientInfo<ClientInfo::CorrelationToken, &cliEnv::pszInfoCrrTkn, &Options::pszInfoCrrtkn>(
        SQL_ATTR_INFO_CRRTKN),
    {SQL_ATTR_USER_REGISTRY_NAME, Text, anyValue, setUserRegistry, userRegistry},

    {SQL_ATTR_PROCESSCTL, anyHandle, anyValue, setProcessControl, processControl},
    {attrIgnored, {SetWithoutHandle, WithConnections}, anyValue, ignore},
    // The driver reads the application's locale and never sets one, so there is none to keep.
    {SQL_ATTR_PRESERVE_LOCALE, {SetWithoutHandle, WithConnections}, flag, ignore},
    {SQL_ATTR_MESSAGE_LINE_LENGTH, {}, within<0>, storeForProcess<&Process::iMsgLineLength>},
    {SQL_ATTR_HANDLE_XA_ASSOCIATED, WithConnections, flag,
     storeForProcess<&Process::fXaAssociated>, storedForProcess<&Process::fXaAssociated>},

    {SQL_ATTR_DIAGLEVEL, {}, anyValue, setLogLevel,
     [](Get get) { return get.number(getDiagLevel()); }},
    {SQL_ATTR_NOTIFYLEVEL, {}, anyValue, setLogLevel,
     [](Get get) { return get.number(getNotifyLevel()); }},
    {SQL_ATTR_DIAGPATH, Text, anyValue, setLogPath,
     [](Get get) { return get.text(sqltGetDiagPath()); }},

    {SQL_ATTR_TRACE, anyHandle | WithConnections, anyValue, restartTrace,
     [](Get get) { return get.nothing(); }},
    {SQL_ATTR_TRACEFILE, {SetWithoutHandle, WithConnections}, anyValue, addTraceSettings},
    {SQL_ATTR_TRACENOHEADER, anyHandle | WithConnections, flag,
     storeForProcess<&Process::fTraceNoHeader>, storedForProcess<&Process::fTraceNoHeader>},
    {SQL_ATTR_ZN8TRC_STARTUP_SIZE, anyHandle, within<1, 1024>, setTraceStartupSize, traceStartupSize},

    readOnly(SQL_ATTR_JDBC_TRACE_ON, [](Get get) {
      return get.number(iniNumber(iniFileName, commonSection, "JDBCTrace", 0));
    }),
    readOnly(SQL_ATTR_JDBC_TRACE_FLUSH, [](Get get) {
      return get.number(iniNumber(iniFileName, commonSection, "JDBCTraceFlush", 1));
    }),
    readOnly(SQL_ATTR_JDBC_TRACE_PATHNAME, [](Get get) {
      return get.text(iniValue(iniFileName, commonSection, "JDBCTracePathName").value_or(""));
    }, Text),
    readOnly(SQL_ATTR_PID, [](Get get) { return get.number(processId()); }),
    readOnly(SQL_ATTR_INFO_KEYWORDLIST, [](Get get) { return get.text(CLI_conSupportedKeywords()); },
             Text),

    {attrService, anyHandle | WithConnections, anyValue, writeIniEntry,
     [](Get get) { return get.number(CLI_memBlockCount()); }},
    readOnly(attrSecondBlockCount, [](Get get) { return get.number(0); }),
    readOnly(attrBuildDate, [](Get get) { return get.text("01/10/17"); }, Text),
};
// clang-format on

const EnvAttribute& findAttribute(SQLINTEGER id) {
  static constexpr EnvAttribute unknown = readOnly(0, nullptr);
  const auto* attribute = std::ranges::find(attributes, id, &EnvAttribute::id);
  return attribute == std::end(attributes) ? unknown : *attribute;
}

SQLRETURN CLI_optSetEnvAttr(const EnvAttribute& attribute, const SetRequest& set) {
  if (set.env != nullptr && !attribute.rules.has(WithConnections) && hasConnections(*set.env)) {
    return set.refuse(Msg::InvalidAtThisTime);
  }
  if (attribute.set == nullptr) return set.refuse(Msg::InvalidOption);
  if (!attribute.accepts(set.number())) return set.refuse(Msg::InvalidAttributeValue);
  if (!attribute.rules.has(Text)) return attribute.set(set);
  if (set.appText().hasBadLength()) return set.refuse(Msg::InvalidLength);
  // Every text attribute is the environment's.
  if (!set.wide || set.value == nullptr || set.env == nullptr) return attribute.set(set);
  String given;
  const SQLRETURN rc =
      postText(set.env->diag, set.appText().read(AppCodePages(*set.env), set.env->cpApp, given));
  if (failed(rc)) return rc;
  SetRequest converted = set;
  converted.given = &given;
  return attribute.set(converted);
}

SQLRETURN setEnvAttr(const ApiFunction& api, SQLHENV hEnv, SQLINTEGER id, SQLPOINTER value,
                     SQLINTEGER length, bool wide) {
  const EnvAttribute& attribute = findAttribute(id);
  const auto arguments = [&](TraceArgs& t) {
    t.handle("hEnv", hEnv).symbol("fAttribute", ConstKind::Attribute, id);
    t.integer("vParam", reinterpret_cast<intptr_t>(value)).integer("cbParam", length);
  };
  const auto set = [&](cliEnv* env) {
    return CLI_optSetEnvAttr(attribute, {env, hEnv, id, value, length, wide});
  };
  if (!attribute.rules.has(SetWithoutHandle)) {
    return onEnvironment({api}, hEnv, arguments, [&](cliEnv& env) { return set(&env); });
  }
  return onProcess(api, arguments, [&] {
    cliEnv* env = id == SQL_ATTR_PRESERVE_LOCALE ? nullptr : findEnvironment(hEnv);
    if (env == nullptr) return set(nullptr);
    env->diag.iApiFunction = api.number;
    CLI_errClearDiags(env->diag);
    return env->diag.sReturnCode = set(env);
  });
}

SQLRETURN getEnvAttr(const ApiFunction& api, SQLHENV hEnv, SQLINTEGER id, SQLPOINTER value,
                     SQLINTEGER capacity, const OutText& out) {
  const EnvAttribute& attribute = findAttribute(id);
  const auto arguments = [&](TraceArgs& t) {
    t.handle("hEnv", hEnv).symbol("fAttribute", ConstKind::Attribute, id);
    if (attribute.rules.has(Text)) {
      t.outText("pParam", out);
    } else if (id == SQL_ATTR_PROCESSCTL || id == SQL_ATTR_TRACE) {
      t.pointer("pParam", value);  // they may write nothing
    } else {
      t.outInteger("pParam", static_cast<SQLINTEGER*>(value));
    }
    t.integer("cbParamMax", capacity).outInteger("pcbParam", out.lengthPtr());
  };
  if (attribute.rules.has(GetWithoutHandle)) {
    return onProcess(api, arguments, [&] { return attribute.get({nullptr, out}); });
  }
  return onEnvironment({api}, hEnv, arguments, [&](cliEnv& env) {
    return attribute.get != nullptr ? attribute.get({&env, out})
                                    : fail(env.diag, Msg::InvalidOption);
  });
}

}  // namespace
}  // namespace zn8

using namespace zn8;

SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV hEnv, SQLINTEGER id, SQLPOINTER value, SQLINTEGER length) {
  return setEnvAttr(Api::SetEnvAttr, hEnv, id, value, length, false);
}

SQLRETURN SQL_API SQLGetEnvAttr(SQLHENV hEnv, SQLINTEGER id, SQLPOINTER value, SQLINTEGER capacity,
                                SQLINTEGER* length) {
  return getEnvAttr(Api::GetEnvAttr, hEnv, id, value, capacity,
                    OutText::narrow(value, capacity, length));
}

namespace zn8 {

// ODBC has no UTF-16 form of the environment calls, so a driver manager never calls these: they
// are not exported.
SQLRETURN SQLSetEnvAttrW(SQLHENV hEnv, SQLINTEGER id, SQLPOINTER value, SQLINTEGER length) {
  return setEnvAttr(Api::SetEnvAttrW, hEnv, id, value, length, true);
}

SQLRETURN SQLGetEnvAttrW(SQLHENV hEnv, SQLINTEGER id, SQLPOINTER value, SQLINTEGER capacity,
                         SQLINTEGER* length) {
  return getEnvAttr(Api::GetEnvAttrW, hEnv, id, value, capacity,
                    OutText::wideBytes(value, capacity, length));
}

}  // namespace zn8
