// SQLGetLength, SQLGetPosition and SQLGetSubString: what the application asks of the value behind
// a LOB locator, without moving the value. The statement handle only lends its diagnostics: the
// statements that answer run on a statement of the driver's own.
#include <algorithm>

#include "api/frame.h"
#include "fetch/internal.h"
#include "fetch/locator.h"

namespace zn8 {
namespace {

// Both fixed limits count in the units of the length argument, and longestPattern uses them for
// DBCLOB searches alone.
constexpr SQLINTEGER shortestGraphicPatternLimit = 16350;
constexpr SQLINTEGER midrangeGraphicPatternLimit = 16370;
constexpr Flags<ServerType> hostFromV7 = ServerType(0xFC);
// SQLGetLength alone tests these states, on top of what stateRefusal refuses for all the functions
// here.
constexpr Flags<cliStmtState> preparedOrRun{cliStmtState::Prepared, cliStmtState::DefPrep,
                                            cliStmtState::Executed, cliStmtState::Fetched};

// The states in which every locator function is refused, in the order they are tested.
std::optional<Msg> stateRefusal(const cliStmt& stmt) {
  // The first check that doesn't hold decides the message, so a statement that breaks two of them
  // reports the earlier one.
  for (const auto* check :
       {&Check::sessionAlive, &Check::noOpenChain, &Check::noLoadRunning, &Check::noDataNeeded})
    if (!check->holds(stmt)) return check->otherwise;
  // A result that is still to be read would be lost to the answering statement's reply.
  if (stmt.isCursorOpen()) return Msg::FunctionSequenceError;
  // The server's ability is asked about last, so a call out of sequence is reported as such even
  // where locators aren't supported.
  if (!stmt.pDbcInfo->can(Capability::LobLocators)) return Msg::NotCapable;
  return std::nullopt;
}

SQLRETURN refuse(cliStmt& stmt, Msg message) { return fail(stmt.diag, message); }

// Only the function for the other drivers never goes to the listener.
Flags<Trait> traitsOf(const ApiFunction& api) {
  // The function is recognised by the address of its Api member, so callers must pass that member
  // itself; a copy of it would get the asynchronous trait.
  return &api == &Api::GetSubStringInt ? Flags<Trait>{} : Flags<Trait>{Trait::Asynchronous};
}

// The longest literal that a search takes, in the units of its length argument.
SQLINTEGER longestPattern(const cliDbc& dbc, SQLSMALLINT locatorType) {
  const auto searchMax = SQLINTEGER(dbc.lobSearchMax);
  if (locatorType != SQL_DBCLOB_LOCATOR) return searchMax;
  // A double-byte character takes two bytes of the search limit: with a lobSearchMax of 4000, the
  // literal may have 2000 units.
  if (dbc.serverIs(hostFromV7)) return searchMax / 2;
  // A MidrangeV4 server is kept out here and falls through to the shorter limit, with the servers
  // that neither test matches.
  if (dbc.serverIs(ServerType::Midrange) && !dbc.serverIs(ServerType::MidrangeV4))
    return midrangeGraphicPatternLimit;
  return shortestGraphicPatternLimit;
}

// A literal of no text stands for the pattern locator; one whose length is out of range is
// refused.
std::optional<Msg> choosePattern(const cliDbc& dbc, SQLSMALLINT locatorType, AppText literal,
                                 bool& usePatternLocator) {
  // Only a null pointer or an empty NUL-terminated text selects the locator. A literal with an
  // explicit length of 0 doesn't, and the range test below refuses it.
  usePatternLocator = literal.isNull() || (literal.length() == SQL_NTS && literal.bytes().empty());
  // SQL_NTS is negative, so it has to leave before the range test, which would refuse it. With a
  // null pointer the length argument doesn't matter.
  if (literal.isNull() || literal.length() == SQL_NTS) return std::nullopt;
  // With a limit of 2000, lengths 1 to 2000 pass, while 0, 2001 and negative lengths other than
  // SQL_NTS are refused.
  if (literal.length() < 1 || literal.length() > longestPattern(dbc, locatorType))
    return Msg::InvalidLength;
  return std::nullopt;
}

// The arguments of one search, gathered so that the worker can copy them as a whole. The output
// pointers still lead to the application's variables, which must stay valid until the call has
// finished.
struct PositionCall {
  SQLSMALLINT locatorType;
  SQLINTEGER source;
  SQLINTEGER patternLocator;
  AppText literal;
  SQLUINTEGER start;
  SQLUINTEGER* locatedAt;
  SQLINTEGER* indicator;
};

// The pattern as the search binds it: a CLOB's literal in the application's code page, the
// others as they stand, with their length in bytes.
SQLRETURN patternOf(cliStmt& stmt, const PositionCall& call, String& converted,
                    LobPattern& pattern) {
  // choosePattern must have set usePatternLocator before this runs. The literal may end up
  // pointing into `converted`, so the caller has to keep that string alive and unchanged until the
  // search is over.
  const AppText literal = call.literal;
  const bool graphic = call.locatorType == SQL_DBCLOB_LOCATOR;
  pattern.locator = call.patternLocator;
  pattern.patternCType = call.locatorType == SQL_CLOB_LOCATOR ? SQL_C_CHAR
                         : graphic                            ? SQL_C_DBCHAR
                                                              : SQL_C_BINARY;
  // With a pattern locator the literal stays null with 0 bytes; the C type is already set, from
  // the type of the source locator.
  if (pattern.usePatternLocator) return SQL_SUCCESS;
  if (!literal.isWide()) {
    pattern.literal = literal.data();
    pattern.bytes = SQLINTEGER(literal.length());
    return SQL_SUCCESS;
  }
  if (call.locatorType == SQL_CLOB_LOCATOR) {
    const cliDbc& dbc = *stmt.pDbcInfo;
    // Only a failed conversion ends the call. Any other return code is dropped here and the search
    // goes on.
    if (SQLRETURN rc =
            postText(stmt.diag, literal.read(AppCodePages(dbc), dbc.cpLocalChar, converted));
        failed(rc))
      return rc;
    // The length is that of the converted text, which can differ from what the application passed:
    // "né" takes 4 bytes in UTF-16 but 3 in a UTF-8 code page.
    pattern.literal = converted.data();
    pattern.bytes = SQLINTEGER(converted.size());
    return SQL_SUCCESS;
  }
  // A wide literal for a BLOB keeps SQL_C_BINARY, so its bytes are searched for without
  // conversion.
  if (graphic) pattern.patternCType = SQL_C_WCHAR;
  pattern.literal = literal.data();
  // For a BLOB, SQL_NTS is replaced by the real byte count: UTF-16 text has zero bytes inside its
  // ASCII characters, so a search for a single NUL byte would end too early.
  pattern.bytes =
      graphic && literal.length() == SQL_NTS ? SQL_NTS : SQLINTEGER(literal.bytes().size());
  return SQL_SUCCESS;
}

SQLRETURN getPosition(cliStmt& stmt, const PositionCall& call) {
  if (auto refusal = stateRefusal(stmt)) return refuse(stmt, *refusal);
  // The cast makes a start above 2147483647 negative, so the one test for less than 1 refuses it
  // along with 0.
  const auto start = SQLINTEGER(call.start);
  if (!call.locatedAt || start < 1) return refuse(stmt, Msg::InvalidArgument);
  if (!isLocatorCType(call.locatorType)) return refuse(stmt, Msg::InvalidCType);
  LobPattern pattern;
  if (auto refusal =
          choosePattern(*stmt.pDbcInfo, call.locatorType, call.literal, pattern.usePatternLocator))
    return refuse(stmt, *refusal);
  // Declared here, not in patternOf, because the pattern may point into it during the search
  // below.
  String converted;
  if (SQLRETURN rc = patternOf(stmt, call, converted, pattern); failed(rc)) return rc;
  // This must come before the search, which sets SQL_NULL_DATA for a NULL source or pattern;
  // clearing it afterwards would erase that answer.
  if (call.indicator) *call.indicator = 0;

  // The step after the search turns an answer of 9 into 0 when the start is 10, and leaves 10 as
  // it is. With a start of 1, a missing pattern needs no such step.
  const SQLRETURN rc = CLI_lobGetPosition(*stmt.pDbcInfo, call.locatorType, call.source, pattern,
                                          start, *call.locatedAt, call.indicator, stmt.diag);
  // A search from a later start answers below the start when the pattern is missing.
  if (start != 1 && SQLINTEGER(*call.locatedAt) < start) *call.locatedAt = 0;
  return rc;
}

// A pattern may be long: the trace shows its start.
AppText tracedPart(AppText literal) {
  constexpr SQLLEN tracedBytes = 2048;
  if (literal.length() == SQL_NTS || literal.isNull()) return literal;
  // The lower bound turns a negative length into 0. A length of 5000 is cut to 2048, which a wide
  // literal then passes on as 1024 units.
  const SQLLEN units = std::clamp<SQLLEN>(literal.length(), 0, tracedBytes);
  return literal.isWide() ? AppText::wide(literal.data(), units / 2)
                          : AppText::narrow(literal.data(), units);
}

void tracePosition(TraceArgs& t, SQLHSTMT hStmt, const PositionCall& call) {
  t.handle("hStmt", hStmt)
      .symbol("fCType", ConstKind::CType, call.locatorType)
      .integer("iLocator", call.source)
      .integer("iPatternLocator", call.patternLocator)
      .text("pszPatternLiteral", tracedPart(call.literal))
      .integer("cbPatternLiteral", call.literal.length())
      .integer("iStartSearchAt", call.start)
      .pointer("piLocatedAt", call.locatedAt)
      .pointer("piIndicatorValue", call.indicator);
  // The outputs are read only after success, since before that they may hold nothing that this
  // call wrote.
  if (t.phase() != TraceArgs::Phase::Success) return;
  t.outInteger("piLocatedAt", reinterpret_cast<SQLINTEGER*>(call.locatedAt))
      .outInteger("piIndicatorValue", call.indicator);
}

SQLRETURN positionExport(const ApiFunction& api, SQLHSTMT hStmt, const PositionCall& call) {
  // The worker takes the arguments by value because `call` refers to a temporary of the exported
  // function, which is gone once that function returns. The trace lambda can do with a reference.
  const auto worker = [call](cliStmt& stmt) { return getPosition(stmt, call); };
  return onStatement(
      {api, {}, traitsOf(api)}, hStmt, [&](TraceArgs& t) { tracePosition(t, hStmt, call); },
      KeptStatementWorker{worker, [&] { return KeptWorker(worker); }});
}

// `from` and `count` stay unsigned, as the application passes them, until getSubString has checked
// that they fit a signed integer. `lobLength` is -1 when the caller doesn't know it.
struct SubStringCall {
  SQLSMALLINT locatorType;
  SQLINTEGER locator;
  SQLUINTEGER from;
  SQLUINTEGER count;
  SQLINTEGER lobLength;
  LobPieceTarget target;
};

// The target may be a locator of any of the three types, whatever the source's type; this test
// doesn't compare the two.
bool isPieceTarget(SQLSMALLINT cType) {
  constexpr SQLSMALLINT buffers[] = {SQL_C_CHAR, SQL_C_WCHAR, SQL_C_BINARY, SQL_C_DBCHAR};
  return isLocatorCType(cType) || std::ranges::find(buffers, cType) != std::end(buffers);
}

SQLRETURN getSubString(cliStmt& stmt, const SubStringCall& call) {
  if (auto refusal = stateRefusal(stmt)) return refuse(stmt, *refusal);
  // Values above 2147483647 turn negative in the cast and are refused. Zero passes for both,
  // unlike the start of a search.
  if (SQLINTEGER(call.from) < 0 || SQLINTEGER(call.count) < 0)
    return refuse(stmt, Msg::InvalidArgument);
  if (!isLocatorCType(call.locatorType)) return refuse(stmt, Msg::InvalidCType);
  if (!isPieceTarget(call.target.cType)) return refuse(stmt, Msg::InvalidConversion);
  // The capacity is tested only when there is a buffer.
  if (call.target.value && call.target.capacity < 0) return refuse(stmt, Msg::InvalidLength);
  // The piece belongs to no row of a result, so the diagnostics are given unknownRow.
  return CLI_lobGetSubString(*stmt.pDbcInfo, call.locatorType, call.locator, SQLINTEGER(call.from),
                             SQLINTEGER(call.count), call.target, call.lobLength, unknownRow,
                             stmt.diag);
}

SQLRETURN subStringExport(const ApiFunction& api, SQLHSTMT hStmt, const SubStringCall& call) {
  const LobPieceTarget& target = call.target;
  const auto worker = [call](cliStmt& stmt) { return getSubString(stmt, call); };
  return onStatement(
      {api, {}, traitsOf(api)}, hStmt,
      [&](TraceArgs& t) {
        t.handle("hStmt", hStmt)
            .symbol("fCType", ConstKind::CType, call.locatorType)
            .integer("iLocator", call.locator)
            .integer("iFrom", call.from)
            .integer("iLength", call.count);
        // Only this function has the parameter; for SQLGetSubString the field holds the -1 that
        // its export fills in.
        if (&api == &Api::GetSubStringInt) t.integer("iLobLength", call.lobLength);
        t.symbol("fCTypeTarget", ConstKind::CType, target.cType)
            .pointer("rgbValue", target.value)
            .integer("cbValueMax", target.capacity)
            .pointer("pcbValue", target.length)
            .pointer("piIndicatorValue", target.indicator);
        if (t.phase() != TraceArgs::Phase::Success) return;
        const SQLLEN length = target.length ? *target.length : SQL_NTS;
        // The reported length can exceed the buffer, so the trace stops at the capacity: a length
        // of 100 with a capacity of 20 shows 20. Negative values such as SQL_NULL_DATA pass
        // unchanged.
        const SQLLEN shown = length < 0 ? length : std::min<SQLLEN>(length, target.capacity);
        t.outValue("rgbValue", {cTypeIndex(target.cType), target.value, shown, target.capacity})
            .outInteger("pcbValue", target.length)
            .outInteger("piIndicatorValue", target.indicator);
      },
      KeptStatementWorker{worker, [&] { return KeptWorker(worker); }});
}

}  // namespace
}  // namespace zn8

using namespace zn8;

extern "C" {

SQLRETURN SQL_API SQLGetLength(SQLHSTMT hStmt, SQLSMALLINT fCType, SQLINTEGER iLocator,
                               SQLINTEGER* pcbLocator, SQLINTEGER* piIndicatorValue) {
  const auto worker = [=](cliStmt& stmt) {
    if (auto refusal = stateRefusal(stmt)) return refuse(stmt, *refusal);
    if (!pcbLocator) return refuse(stmt, Msg::InvalidArgument);
    if (!isLocatorCType(fCType)) return refuse(stmt, Msg::InvalidCType);
    // Here a statement that is merely prepared is refused too, which the position and substring
    // functions allow.
    if (stmt.flState.any(preparedOrRun)) return refuse(stmt, Msg::FunctionSequenceError);
    if (piIndicatorValue) *piIndicatorValue = 0;
    const SQLRETURN rc = CLI_lobGetLength(*stmt.pDbcInfo, fCType, iLocator, *pcbLocator, stmt.diag);
    // A NULL value comes back as a length of -1, which is SQL_NULL_DATA. Any code other than plain
    // SQL_SUCCESS is returned without looking at the length.
    if (rc != SQL_SUCCESS || *pcbLocator != SQL_NULL_DATA) return rc;
    // Without an indicator a NULL can't be reported, so the call fails, although the length
    // variable already holds -1.
    if (!piIndicatorValue) return refuse(stmt, Msg::IndicatorRequired);
    *piIndicatorValue = SQL_NULL_DATA;
    return rc;
  };
  return onStatement(
      {Api::GetLength, {}, {Trait::Asynchronous}}, hStmt,
      [&](TraceArgs& t) {
        t.handle("hStmt", hStmt)
            .symbol("fCType", ConstKind::CType, fCType)
            .integer("iLocator", iLocator)
            .pointer("pcbLocator", pcbLocator)
            .pointer("piIndicatorValue", piIndicatorValue);
        if (t.phase() != TraceArgs::Phase::Success) return;
        t.outInteger("pcbLocator", pcbLocator).outInteger("piIndicatorValue", piIndicatorValue);
      },
      KeptStatementWorker{worker, [&] { return KeptWorker(worker); }});
}

SQLRETURN SQL_API SQLGetPosition(SQLHSTMT hStmt, SQLSMALLINT fCType, SQLINTEGER iLocator,
                                 SQLINTEGER iPatternLocator, SQLCHAR* pszPatternLiteral,
                                 SQLINTEGER cbPatternLiteral, SQLUINTEGER iStartSearchAt,
                                 SQLUINTEGER* piLocatedAt, SQLINTEGER* piIndicatorValue) {
  return positionExport(
      Api::GetPosition, hStmt,
      {fCType, iLocator, iPatternLocator, AppText::narrow(pszPatternLiteral, cbPatternLiteral),
       iStartSearchAt, piLocatedAt, piIndicatorValue});
}

// Differs from SQLGetPosition only in the wide literal, which patternOf converts for a CLOB and
// passes as it stands for the other types.
SQLRETURN SQL_API SQLGetPositionW(SQLHSTMT hStmt, SQLSMALLINT fCType, SQLINTEGER iLocator,
                                  SQLINTEGER iPatternLocator, SQLWCHAR* pszPatternLiteral,
                                  SQLINTEGER cbPatternLiteral, SQLUINTEGER iStartSearchAt,
                                  SQLUINTEGER* piLocatedAt, SQLINTEGER* piIndicatorValue) {
  return positionExport(
      Api::GetPositionW, hStmt,
      {fCType, iLocator, iPatternLocator, AppText::wide(pszPatternLiteral, cbPatternLiteral),
       iStartSearchAt, piLocatedAt, piIndicatorValue});
}

SQLRETURN SQL_API SQLGetSubString(SQLHSTMT hStmt, SQLSMALLINT fCType, SQLINTEGER iLocator,
                                  SQLUINTEGER iFrom, SQLUINTEGER iLength, SQLSMALLINT fCTypeTarget,
                                  SQLPOINTER rgbValue, SQLINTEGER cbValueMax, SQLINTEGER* pcbValue,
                                  SQLINTEGER* piIndicatorValue) {
  return subStringExport(Api::GetSubString, hStmt,
                         {fCType,
                          iLocator,
                          iFrom,
                          iLength,
                          -1,
                          {fCTypeTarget, rgbValue, cbValueMax, pcbValue, piIndicatorValue}});
}

// Takes the value's length from the caller, where SQLGetSubString passes -1 for unknown.
SQLRETURN SQL_API SQLGetSubStringInt(SQLHSTMT hStmt, SQLSMALLINT fCType, SQLINTEGER iLocator,
                                     SQLUINTEGER iFrom, SQLUINTEGER iLength, SQLINTEGER iLobLength,
                                     SQLSMALLINT fCTypeTarget, SQLPOINTER rgbValue,
                                     SQLINTEGER cbValueMax, SQLINTEGER* pcbValue,
                                     SQLINTEGER* piIndicatorValue) {
  return subStringExport(Api::GetSubStringInt, hStmt,
                         {fCType,
                          iLocator,
                          iFrom,
                          iLength,
                          iLobLength,
                          {fCTypeTarget, rgbValue, cbValueMax, pcbValue, piIndicatorValue}});
}
}
