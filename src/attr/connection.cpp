// Connection attributes: one row each says when it may be set, to what, where it is kept, whether
// the connection's statements take it too, and how it is read. The set, get and option exports and
// their W twins all read the same rows.
#include "attr/connection_rows.h"

namespace zn8 {
namespace {

using namespace connattr;

// ---- The worker ----

bool waitsForData(const cliDbc& dbc) {
  // With this capability the connection's own flag gives the whole answer, and the statements are
  // not looked at. Without it, one waiting statement is enough.
  if (dbc.can(Capability::StreamPutData)) return dbc.fNeedData;
  for (const Owned<cliStmt>& stmt : dbc.stmtSlots) {
    // A slot may be empty, so the pointer is tested before the statement is read.
    if (stmt && stmt->fNeedData) return true;
  }
  return false;
}

// Set while any connection of the environment is connected; the frame holds this one's latch.
bool anyConnectionOfEnvironment(const cliEnv& env) { return env.fConnectTypeLocked; }

// The first state rule that the attribute breaks, or Msg::None.
Msg brokenStateRule(cliDbc& dbc, const ConnAttribute& attribute) {
  // The order of the tests decides which message is reported when several rules are broken. The
  // checks for a lost and for a missing connection come first, so the later rules need not tell
  // those cases apart.
  const Flags<When> when = attribute.when;
  // A lost connection still takes an attribute marked WhileLost, but only while its handle exists;
  // one without the other ends in a link failure.
  if (dbc.connState == ConnState::Lost && !(when.has(WhileLost) && dbc.pConHandle))
    return Msg::CommunicationLinkFailure;
  if (dbc.connState == ConnState::Allocated && when.has(Connected)) return Msg::ConnectionClosed;
  // This attribute is refused as soon as there is a handle, whatever its row says.
  if (attribute.id == SQL_ATTR_CONN_CONTEXT && dbc.pConHandle) return Msg::FunctionSequenceError;
  if (!when.has(DuringNeedData) && waitsForData(dbc)) return Msg::FunctionSequenceError;
  // BeforeAnyConnect only sharpens BeforeConnect: on a row without BeforeConnect it is not looked
  // at. With both, another connection of the same environment is enough to refuse the set.
  if (when.has(BeforeConnect) && (dbc.isConnected() || (when.has(BeforeAnyConnect) &&
                                                        anyConnectionOfEnvironment(*dbc.pEnvInfo))))
    return Msg::InvalidAtThisTime;
  // Without a handle there can be no unit of work, so the handle is tested before it is read.
  const bool inUnitOfWork = dbc.pConHandle && dbc.pConHandle->unitOfWork != UnitOfWork::None;
  if (when.has(OutsideUnitOfWork) && inUnitOfWork) return Msg::InvalidAtThisTime;
  // The attach rules look at the handle, while ConnectedOnly looks at the connection state, so a
  // row can ask for one without the other.
  if (when.has(BeforeAttach) && dbc.pConHandle) return Msg::InvalidAtThisTime;
  if (when.has(AfterAttach) && !dbc.pConHandle) return Msg::ConnectionClosed;
  if (when.has(ConnectedOnly) && !dbc.isConnected()) return Msg::InvalidAtThisTime;
  return Msg::None;
}

bool anyStatementPrepared(const cliDbc& dbc) {
  for (const Owned<cliStmt>& stmt : dbc.stmtSlots) {
    if (stmt && stmt->flState.any({cliStmtState::Prepared, cliStmtState::Executed})) return true;
  }
  return false;
}

// The connection's statements take the attribute too; the first that refuses ends the walk.
SQLRETURN handOn(const ConnAttribute& attribute, const ConnSetting& set) {
  // Tested before the loop, so that a prepared or executed statement refuses the attribute before
  // any statement has been given it.
  if (attribute.rules.has(Unprepared) && anyStatementPrepared(set.dbc))
    return set.refuse(Msg::InvalidAtThisTime);
  const bool asGiven = attribute.rules.has(CallerValue);
  // A local copy gives the statements a writable, NUL-terminated text; it must live until the loop
  // ends, as `value` points into it.
  String text(set.text);
  // A text goes as the copy, a CallerValue attribute as the pointer that the application passed,
  // and the rest as `apply`. That is the number after the setter's replacements, so the statements
  // get what the connection took and not what was asked for.
  SQLPOINTER value = attribute.rules.has(Text) ? text.data()
                     : asGiven                 ? set.pointer
                                               : reinterpret_cast<SQLPOINTER>(set.apply);
  SQLRETURN rc = SQL_SUCCESS;
  for (const Owned<cliStmt>& stmt : set.dbc.stmtSlots) {
    if (!stmt) continue;
    const SQLRETURN own = CLI_optSetStmtAttr(*stmt, attribute.id, value,
                                             attribute.rules.has(Text) ? SQL_NTS : 0, set.diag);
    if (failed(own)) return own;
    // Keeps the worst result so far, so a warning from one statement is not lost when a later one
    // succeeds.
    rc = worse(rc, own);
  }
  return rc;
}

bool handsOn(const ConnAttribute& attribute, const cliDbc& dbc) {
  if (!attribute.rules.has(HandOn)) return false;
  // The two isolation attributes need more than the HandOn rule: handsOnIsolation must agree for
  // this connection as well.
  const bool isIsolation =
      attribute.id == SQL_ATTR_TXN_ISOLATION || attribute.id == SQL_STMTTXN_ISOLATION;
  return !isIsolation || handsOnIsolation(dbc);
}

// Whether an integer attribute reads as `number`. A default that no application may choose
// is still the value in force, and a set that asks for it changes nothing.
bool readsAs(cliDbc& dbc, const ConnAttribute& attribute, int64_t number) {
  if (attribute.get == nullptr || attribute.rules.has(Text)) return false;
  // The getter is run only to compare, so its messages go to a scratch area and never reach the
  // application. The area still needs the environment of the real one.
  cliDiagArea unreported;
  unreported.pEnv = dbc.diag.pEnv;
  SQLLEN value = 0;
  ValueKind kind{};
  // Asks for the integer at the width of SQLLEN, the type of `value`, so that the comparison with
  // the 64-bit number covers the whole of it.
  const OutText out = OutText::narrow(&value, sizeof value, {});
  const SQLRETURN rc =
      attribute.get({{dbc, attribute.id, unreported}, out, kind, IntegerWidth::Length});
  // Only a plain success with an integer counts. A getter that warns, fails or answers with a
  // string means that the value is not the one in force.
  return rc == SQL_SUCCESS && kind == ValueKind::Integer && value == number;
}

// The worker behind both CLI_optSetConnectAttr overloads and the set exports. It checks the state,
// then whether the attribute can be set, then the value; only then does the row's setter run, and
// the statements follow last. A refusal before the setter therefore leaves the options as they
// were.
SQLRETURN setAttribute(cliDbc& dbc, SQLINTEGER id, ConnAttrValue value, Strictness strict,
                       sqlca& ca, cliDiagArea& diag) {
  const ConnAttribute& attribute = findAttribute(id);
  // The state comes before the test for a setter, so on a lost connection even an attribute that
  // cannot be set reports the link failure.
  if (const Msg broken = brokenStateRule(dbc, attribute); broken != Msg::None)
    return fail(diag, broken);
  if (attribute.set == nullptr) return fail(diag, Msg::InvalidOption);

  // A negative length is never a size to copy.
  String text;
  if (attribute.rules.has(Text) && value.text.hasBadLength()) return fail(diag, Msg::InvalidLength);
  // The text is converted to the connection's local code page here, once, so setters and
  // statements work on the converted form. Other attributes leave `text` empty.
  if (attribute.rules.has(Text) &&
      failed(postText(diag, value.text.read(dbc, dbc.cpLocalChar, text))))
    return SQL_ERROR;
  const ConnSetting setting{{dbc, id, diag}, strict, ca, value.pointer, value.text, text};
  // Suppose that 7 is in force but not among the accepted values. A set to 7 succeeds without
  // running the setter or reaching the statements, while a set to 8 goes to badValue.
  if (!attribute.accepts(setting.number))
    return readsAs(dbc, attribute, setting.number) ? SQL_SUCCESS : setting.badValue();
  // A limit of 0 means that the row sets none. The size is that of the converted text: with a
  // limit of 10, a text that grows to 11 bytes in conversion is a bad value.
  if (attribute.longestText != 0 && text.size() > attribute.longestText) return setting.badValue();

  // A refused level is put back for the statements that would not take it.
  const int32_t oldLevel = dbc.options.stmtDefaults.fTxnIsolation;
  SQLRETURN rc = attribute.set(setting);
  if (failed(rc)) return rc;
  // The setter reports through `changed` that it took another value than the one asked for. The
  // attribute is set all the same, so this is a warning and the work goes on.
  if (setting.changed) rc = worse(rc, warn(diag, Msg::OptionValueChanged));
  if (handsOn(attribute, dbc)) {
    const SQLRETURN own = handOn(attribute, setting);
    // Only SQL_STMTTXN_ISOLATION is rolled back. Otherwise statements allocated later could start
    // with a level that an existing statement has just refused.
    if (failed(own) && id == SQL_STMTTXN_ISOLATION)
      dbc.options.stmtDefaults.fTxnIsolation = oldLevel;
    // A failure of a statement replaces any warning gathered so far; otherwise the worse of the
    // two results is returned.
    rc = failed(own) ? own : worse(rc, own);
  }
  return rc;
}

// These have no answer before a connect.
constexpr SQLINTEGER readNeedsConnection[] = {SQL_ATTR_CONFIG_KEYWORDS_MAXLEN,
                                              SQL_ATTR_CONFIG_KEYWORDS_ARRAY_SIZE,
                                              SQL_ATTR_GET_LATEST_MEMBER_NAME,
                                              SQL_ATTR_OVERRIDE_PRIMARY_AFFINITY,
                                              SQL_ATTR_GET_LATEST_MEMBER,
                                              SQL_ATTR_DECFLOAT_ROUNDING_MODE,
                                              SQL_ATTR_GATEWAY_CONNECTED,
                                              SQL_ATTR_STREAM_GETDATA,
                                              SQL_ATTR_LOB_CACHE_SIZE,
                                              SQL_ATTR_REOPT,
                                              SQL_ZN8ESTIMATE,
                                              SQL_ATTR_ZN8_SQLERRP,
                                              SQL_ATTR_PING_DB,
                                              SQL_ATTR_CONNECTION_DEAD,
                                              SQL_ATTR_ZN8EXPLAIN};

// Tells the ODBC 3 calls from the ODBC 2 ones. The form decides which arguments are traced,
// whether the option refusals apply, and the width at which an integer is read.
enum class Form : bool { Attribute, Option };

SQLRETURN getAttribute(cliDbc& dbc, SQLINTEGER id, Form form, const OutText& out, ValueKind& kind,
                       cliDiagArea& diag) {
  const ConnAttribute& attribute = findAttribute(id);
  // Answered ahead of the test for a lost connection, since a lost connection is what this
  // attribute is there to report. Without a buffer, or before a connect, it goes through the
  // ordinary checks below.
  if (id == SQL_ATTR_CONNECTION_DEAD && out.data() != nullptr &&
      dbc.connState != ConnState::Allocated) {
    const int32_t dead = dbc.isConnected() ? SQL_CD_FALSE : SQL_CD_TRUE;
    std::memcpy(out.data(), &dead, sizeof dead);
    return SQL_SUCCESS;
  }
  if (dbc.connState == ConnState::Lost) {
    if (id != SQL_ATTR_PING_DB) return fail(dbc.diag, Msg::CommunicationLinkFailure);
    // A ping of a lost connection succeeds and reads as 0 without asking the server. Every other
    // attribute that gets this far fails.
    if (out.data() != nullptr) std::memset(out.data(), 0, sizeof(int32_t));
    return SQL_SUCCESS;
  }
  if (dbc.connState == ConnState::Allocated && std::ranges::count(readNeedsConnection, id) != 0)
    return fail(dbc.diag, Msg::ConnectionClosed);
  // A row without a getter describes an attribute that can only be set.
  if (attribute.get == nullptr) return fail(diag, Msg::InvalidOption);
  return attribute.get({{dbc, id, diag}, out, kind, attribute.widthThrough(form == Form::Option)});
}

// ---- The exports ----

// SQL_IS_INTEGER and its kind name a size; SQL_IS_POINTER a text that runs to its NUL.
SQLINTEGER mappedLength(SQLINTEGER length) {
  // Turns the ODBC markers, which are negative, into usable lengths: SQL_IS_INTEGER (-6) becomes
  // 4. A byte count such as 12, and SQL_NTS itself, pass unchanged.
  switch (length) {
    case SQL_IS_SMALLINT:
    case SQL_IS_USMALLINT: return sizeof(SQLSMALLINT);
    case SQL_IS_INTEGER:
    case SQL_IS_UINTEGER: return sizeof(SQLINTEGER);
    case SQL_IS_POINTER: return SQL_NTS;
    default: return length;
  }
}

bool refusedAsOption(const cliDbc& dbc, const ConnAttribute& attribute, Rule which) {
  // The rule counts only while the connection has fSqlOptionPtrError on; with it off, the ODBC 2
  // calls take these attributes like the ODBC 3 ones.
  return dbc.fSqlOptionPtrError && attribute.rules.has(which);
}

SQLRETURN setConnectAttr(const ApiFunction& api, Form form, SQLHDBC hDbc, SQLINTEGER id,
                         SQLPOINTER value, AppText text) {
  const auto arguments = [&](TraceArgs& t) {
    t.handle("hDbc", hDbc).symbol("fOption", ConstKind::Attribute, id);
    if (form == Form::Option) {
      t.integer("vParam", reinterpret_cast<intptr_t>(value));
    } else {
      t.pointer("pvParam", value).integer("iStrLen", text.length());
    }
  };
  return onConnection({api}, hDbc, arguments, [&](cliDbc& dbc) {
    if (form == Form::Option && refusedAsOption(dbc, findAttribute(id), Rule::NotASetOption))
      return CLI_optRefuseAsOption(api.name, dbc.diag);
    // A wide text with a bad length is refused here for every attribute, even one that takes an
    // integer. A narrow one is looked at in setAttribute, and only if the attribute is a text.
    if (text.isWide() && text.hasBadLength()) return fail(dbc.diag, Msg::InvalidLength);
    // Applications are held to the accepted values, hence Strict.
    return setAttribute(dbc, id, {value, text}, Strictness::Strict, dbc.sqlcaConn, dbc.diag);
  });
}

// The ODBC 2 reader checks the states that the worker would let through.
Msg optionStateFault(const cliDbc& dbc, SQLINTEGER id) {
  // Of these identifiers only SQL_ATTR_TXN_ISOLATION is absent from readNeedsConnection. Before a
  // connect it is therefore refused to the ODBC 2 call, while the ODBC 3 call goes on to its
  // getter.
  if (dbc.connState != ConnState::Allocated) return Msg::None;
  constexpr SQLINTEGER needConnection[] = {
      SQL_ATTR_TXN_ISOLATION,     SQL_ATTR_CONNECTION_DEAD, SQL_ATTR_ZN8EXPLAIN, SQL_ZN8ESTIMATE,
      SQL_ATTR_GATEWAY_CONNECTED, SQL_ATTR_PING_DB,         SQL_ATTR_REOPT};
  return std::ranges::count(needConnection, id) != 0 ? Msg::ConnectionClosed : Msg::None;
}

SQLRETURN getConnectAttr(const ApiFunction& api, Form form, SQLHDBC hDbc, SQLINTEGER id,
                         const OutText& out) {
  const auto arguments = [&](TraceArgs& t) {
    t.handle("hDbc", hDbc).symbol("fOption", ConstKind::Attribute, id);
    // The row tells how to trace the buffer: as a bare address for a text, as an integer to be
    // read for the rest.
    if (findAttribute(id).rules.has(Rule::Text)) {
      t.pointer("pvParam", out.data());  // a text that isn't set writes nothing
    } else {
      t.outInteger("pvParam", static_cast<SQLINTEGER*>(out.data()));
    }
    if (form == Form::Attribute)
      t.integer("cbParamMax", out.capacity()).outInteger("pcbParam", out.lengthPtr());
  };
  return onConnection({api}, hDbc, arguments, [&](cliDbc& dbc) {
    // Cleared before any check, so that a read that fails leaves a length of 0 and not what the
    // caller had there.
    out.setLength(0);
    if (form == Form::Option) {
      if (const Msg fault = optionStateFault(dbc, id); fault != Msg::None)
        return fail(dbc.diag, fault);
      if (refusedAsOption(dbc, findAttribute(id), Rule::NotAGetOption))
        return CLI_optRefuseAsOption(api.name, dbc.diag);
    }
    // The getter fills this in for callers inside the driver; an application is not told the kind,
    // so it is dropped here.
    ValueKind kind = ValueKind::Integer;
    return getAttribute(dbc, id, form, out, kind, dbc.diag);
  });
}

}  // namespace

SQLRETURN CLI_optSetConnectAttr(cliDbc& dbc, SQLINTEGER attribute, ConnAttrValue value,
                                Strictness strict, sqlca& ca, cliDiagArea& diag) {
  return setAttribute(dbc, attribute, value, strict, ca, diag);
}

SQLRETURN CLI_optSetConnectAttr(cliDbc& dbc, SQLINTEGER attribute, SQLPOINTER value,
                                SQLINTEGER length, Strictness strict, sqlca& ca,
                                cliDiagArea& diag) {
  // The same address is passed both as the value and as a text. The attribute's row decides which
  // one is read, so an integer is never followed as a pointer.
  return setAttribute(dbc, attribute, {value, AppText::narrow(value, mappedLength(length))}, strict,
                      ca, diag);
}

SQLRETURN CLI_optGetConnectAttr(cliDbc& dbc, SQLINTEGER attribute, const OutText& out,
                                ValueKind& kind, cliDiagArea& diag) {
  return getAttribute(dbc, attribute, Form::Attribute, out, kind, diag);
}

}  // namespace zn8

using namespace zn8;

SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC hDbc, SQLINTEGER id, SQLPOINTER value,
                                    SQLINTEGER length) {
  return setConnectAttr(Api::SetConnectAttr, Form::Attribute, hDbc, id, value,
                        AppText::narrow(value, mappedLength(length)));
}

SQLRETURN SQL_API SQLSetConnectAttrW(SQLHDBC hDbc, SQLINTEGER id, SQLPOINTER value,
                                     SQLINTEGER length) {
  // ODBC gives the length of the W call in bytes, not in characters, hence wideBytes.
  return setConnectAttr(Api::SetConnectAttrW, Form::Attribute, hDbc, id, value,
                        AppText::wideBytes(value, mappedLength(length)));
}

SQLRETURN SQL_API SQLSetConnectOption(SQLHDBC hDbc, SQLUSMALLINT option, SQLULEN value) {
  // An ODBC 2 option has no length: the word is either the integer itself or the address of a
  // text, which has to end in a NUL.
  const auto pointer = reinterpret_cast<SQLPOINTER>(value);
  return setConnectAttr(Api::SetConnectOption, Form::Option, hDbc, static_cast<SQLSMALLINT>(option),
                        pointer, AppText::narrow(pointer, SQL_NTS));
}

SQLRETURN SQL_API SQLSetConnectOptionW(SQLHDBC hDbc, SQLUSMALLINT option, SQLULEN value) {
  const auto pointer = reinterpret_cast<SQLPOINTER>(value);
  return setConnectAttr(Api::SetConnectOptionW, Form::Option, hDbc,
                        static_cast<SQLSMALLINT>(option), pointer, AppText::wide(pointer, SQL_NTS));
}

SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC hDbc, SQLINTEGER id, SQLPOINTER value,
                                    SQLINTEGER capacity, SQLINTEGER* length) {
  return getConnectAttr(Api::GetConnectAttr, Form::Attribute, hDbc, id,
                        OutText::narrow(value, capacity, length));
}

SQLRETURN SQL_API SQLGetConnectAttrW(SQLHDBC hDbc, SQLINTEGER id, SQLPOINTER value,
                                     SQLINTEGER capacity, SQLINTEGER* length) {
  return getConnectAttr(Api::GetConnectAttrW, Form::Attribute, hDbc, id,
                        OutText::wideBytes(value, capacity, length));
}

SQLRETURN SQL_API SQLGetConnectOption(SQLHDBC hDbc, SQLUSMALLINT option, SQLPOINTER value) {
  // The ODBC 2 call passes no buffer size, so the largest SQLINTEGER stands for "no limit". The
  // caller's buffer has to be large enough for the text.
  constexpr SQLINTEGER unbounded = 0x7FFFFFFF;
  return getConnectAttr(Api::GetConnectOption, Form::Option, hDbc, option,
                        OutText::narrow(value, unbounded, {}));
}

SQLRETURN SQL_API SQLGetConnectOptionW(SQLHDBC hDbc, SQLUSMALLINT option, SQLPOINTER value) {
  // The wide twin does set a bound, of 256 bytes and not characters, because wideBytes counts in
  // bytes.
  constexpr SQLINTEGER optionBuffer = 256;
  return getConnectAttr(Api::GetConnectOptionW, Form::Option, hDbc, option,
                        OutText::wideBytes(value, optionBuffer, {}));
}
