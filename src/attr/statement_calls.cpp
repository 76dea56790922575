// Setting and reading statement attributes: the checks that every attribute passes before its
// row's rule, the exports and their ODBC 2 forms, and lists of attributes from the configuration.
#include "attr/statement_rows.h"

namespace zn8 {
namespace {

using namespace stmtattr;

// The driver's own statement attributes lie between ODBC's first range and its descriptor handles.
constexpr bool isDriverAttribute(SQLINTEGER id) { return id >= 1200 && id < SQL_ATTR_APP_ROW_DESC; }

// Whether an integer attribute reads as `number`. A default that no application may choose
// is still the value in force, and a set that asks for it changes nothing.
bool readsAs(cliStmt& stmt, const StmtAttribute& attribute, int64_t number) {
  if (attribute.get == nullptr || attribute.rules.any({Text, Address})) return false;
  cliDiagArea unreported;
  unreported.pEnv = stmt.diag.pEnv;
  SQLLEN value = 0;
  const OutText out = OutText::narrow(&value, sizeof value, {});
  const SQLRETURN rc =
      attribute.get({{stmt, attribute.id, unreported}, out, IntegerWidth::Length, false});
  return rc == SQL_SUCCESS && value == number;
}

// `value` says how a text is encoded; any other value is the pointer itself.
SQLRETURN setAttribute(cliStmt& stmt, SQLINTEGER id, AppText value, cliDiagArea& diag) {
  // While a load's data come in, only its end may be asked for.
  if (stmt.hostLoad.iZloadState == LoadState::Data && id != SQL_ATTR_ZN8ZLOAD_END) {
    return fail(diag, Msg::FunctionSequenceError);
  }
  const StmtAttribute& attribute = findAttribute(id);
  if (attribute.set == nullptr) return fail(diag, Msg::InvalidOption);
  if (attribute.rules.has(CursorClosed) && stmt.isCursorOpen())
    return fail(diag, Msg::FunctionSequenceError);

  String text;
  const cliDbc& dbc = *stmt.pDbcInfo;
  if (attribute.rules.has(Text) && failed(postText(diag, value.read(dbc, dbc.cpLocalChar, text))))
    return SQL_ERROR;
  const StmtSetting setting{
      {stmt, id, diag}, const_cast<void*>(value.data()), text, value.length()};
  if (setting.number < attribute.range.lowest || setting.number > attribute.range.highest) {
    return readsAs(stmt, attribute, setting.number) ? SQL_SUCCESS
                                                    : fail(diag, Msg::InvalidAttributeValue);
  }
  return attribute.set(setting);
}

SQLRETURN CLI_optGetStmtAttr(cliStmt& stmt, SQLINTEGER id, const OutText& out, bool optionForm) {
  if (stmt.hostLoad.iZloadState == LoadState::Data)
    return fail(stmt.diag, Msg::FunctionSequenceError);
  const StmtAttribute& attribute = findAttribute(id);
  out.setLength(0);
  const IntegerWidth width =
      optionForm && attribute.narrowAsOption ? IntegerWidth::Integer : IntegerWidth::Length;
  return attribute.get ? attribute.get({{stmt, id, stmt.diag}, out, width, isDriverAttribute(id)})
                       : fail(stmt.diag, Msg::InvalidOption);
}

// ---- The exports ----

SQLINTEGER textLength(SQLINTEGER length) { return length == SQL_IS_POINTER ? SQL_NTS : length; }

// A load's data phase is a wait for data that its end completes.
constexpr StateCheck<cliStmt> noDataNeededOutsideLoad{
    [](const cliStmt& stmt) {
      const cliDbc& dbc = *stmt.pDbcInfo;
      const bool waiting = dbc.can(Capability::StreamPutData) ? dbc.fNeedData : stmt.fNeedData;
      return !waiting || stmt.hostLoad.iZloadState == LoadState::Data;
    },
    Msg::FunctionSequenceError};

constexpr StateCheck<cliStmt> noOtherWorkOpen{
    [](const cliStmt& stmt) {
      const cliDbc& dbc = *stmt.pDbcInfo;
      return !dbc.fCompoundOpen && (dbc.pChainStmt == nullptr || dbc.pChainStmt == &stmt);
    },
    Msg::FunctionSequenceError};

SQLRETURN onAttribute(const ApiFunction& api, SQLHSTMT hStmt, SQLINTEGER id, TraceArguments rest,
                      Worker<cliStmt> worker) {
  const auto arguments = [&](TraceArgs& t) {
    rest(t.handle("hStmt", hStmt).symbol("fOption", ConstKind::Attribute, id));
  };
  const bool isOption = &api == &Api::SetStmtOption || &api == &Api::GetStmtOption;
  return onStatement({api, {Check::sessionAlive, noOtherWorkOpen, noDataNeededOutsideLoad}}, hStmt,
                     arguments, [&](cliStmt& stmt) {
                       const bool refuse = isOption && stmt.pDbcInfo->fSqlOptionPtrError &&
                                           findAttribute(id).rules.has(NotAnOption);
                       return refuse ? CLI_optRefuseAsOption(api.name, stmt.diag) : worker(stmt);
                     });
}

SQLRETURN setStmtAttr(const ApiFunction& api, SQLHSTMT hStmt, SQLINTEGER id, AppText value) {
  return onAttribute(
      api, hStmt, id,
      [&](TraceArgs& t) { t.pointer("pvParam", value.data()).integer("uiStrLen", value.length()); },
      [&](cliStmt& stmt) { return setAttribute(stmt, id, value, stmt.diag); });
}

SQLRETURN getStmtAttr(const ApiFunction& api, SQLHSTMT hStmt, SQLINTEGER id, const OutText& out) {
  const auto arguments = [&](TraceArgs& t) {
    if (findAttribute(id).rules.has(Text)) {
      t.pointer("pvParam", out.data());  // a text that isn't set writes nothing
    } else {
      t.outInteger("pvParam", static_cast<SQLLEN*>(out.data()));
    }
    t.integer("cbParamMax", out.capacity()).outInteger("pcbParam", out.lengthPtr());
  };
  const bool optionForm = &api == &Api::GetStmtOption;
  return onAttribute(api, hStmt, id, arguments,
                     [&](cliStmt& stmt) { return CLI_optGetStmtAttr(stmt, id, out, optionForm); });
}

}  // namespace

SQLRETURN CLI_optRefuseAsOption(std::string_view function, cliDiagArea& diag) {
  if (isTracing()) {
    traceBlock("", [&](TraceArgs& t) {
      t.text("64-bit Enforcement Message",
             concat("Attributes that require pointers cannot be specified for ", function, "()"));
    });
  }
  return fail(diag, Msg::InvalidOption);
}

SQLRETURN CLI_optSetStmtAttr(cliStmt& stmt, SQLINTEGER attribute, SQLPOINTER value,
                             SQLINTEGER length, cliDiagArea& diag) {
  return setAttribute(stmt, attribute, AppText::narrow(value, textLength(length)), diag);
}

void CLI_optApplyStmtAttrList(cliStmt& stmt, std::string_view list) {
  for (size_t equals; (equals = list.find('=')) != std::string_view::npos;) {
    const std::string_view name = list.substr(0, equals);
    const intptr_t value = leadingInteger(list.substr(equals + 1));
    list.remove_prefix(std::min(list.find(';', equals), list.size() - 1) + 1);

    // A name that is unknown gives 0, which is also the query time-out.
    const SQLINTEGER id = CLI_utlGetConstValue(ConstKind::Attribute, name);
    if (id == SQL_ATTR_QUERY_TIMEOUT && !name.ends_with("_QUERY_TIMEOUT")) continue;
    if (findAttribute(id).rules.any({Text, Address})) continue;
    cliDiagArea unreported;
    unreported.pEnv = stmt.diag.pEnv;
    CLI_optSetStmtAttr(stmt, id, reinterpret_cast<SQLPOINTER>(value), 0, unreported);
  }
}

}  // namespace zn8

using namespace zn8;

SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT hStmt, SQLINTEGER id, SQLPOINTER value,
                                 SQLINTEGER length) {
  return setStmtAttr(Api::SetStmtAttr, hStmt, id, AppText::narrow(value, textLength(length)));
}

SQLRETURN SQL_API SQLSetStmtAttrW(SQLHSTMT hStmt, SQLINTEGER id, SQLPOINTER value,
                                  SQLINTEGER length) {
  return setStmtAttr(Api::SetStmtAttrW, hStmt, id, AppText::wideBytes(value, textLength(length)));
}

SQLRETURN SQL_API SQLSetStmtOption(SQLHSTMT hStmt, SQLUSMALLINT option, SQLULEN value) {
  return setStmtAttr(Api::SetStmtOption, hStmt, static_cast<SQLSMALLINT>(option),
                     AppText::narrow(reinterpret_cast<SQLPOINTER>(value), SQL_NTS));
}

SQLRETURN SQL_API SQLGetStmtAttr(SQLHSTMT hStmt, SQLINTEGER id, SQLPOINTER value,
                                 SQLINTEGER capacity, SQLINTEGER* length) {
  return getStmtAttr(Api::GetStmtAttr, hStmt, id, OutText::narrow(value, capacity, length));
}

SQLRETURN SQL_API SQLGetStmtAttrW(SQLHSTMT hStmt, SQLINTEGER id, SQLPOINTER value,
                                  SQLINTEGER capacity, SQLINTEGER* length) {
  return getStmtAttr(Api::GetStmtAttrW, hStmt, id, OutText::wideBytes(value, capacity, length));
}

SQLRETURN SQL_API SQLGetStmtOption(SQLHSTMT hStmt, SQLUSMALLINT option, SQLPOINTER value) {
  return getStmtAttr(Api::GetStmtOption, hStmt, option,
                     OutText::narrow(value, SQL_MAX_OPTION_STRING_LENGTH, {}));
}
