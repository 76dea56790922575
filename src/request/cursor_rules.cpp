// Reconciling the four cursor attributes with the few kinds of cursor that a server has.
#include "request/cursor_rules.h"

#include "blocks/handles.h"
#include "request/request.h"

namespace zn8 {
namespace {

// What an application can ask for, one bit for each value, so that a rule can serve several
// requests at once. The low four bits are cursor types, the next three sensitivities, then come
// four for concurrency and two for scrolling.
enum class Ask : uint32_t {
  AskForward = 0x1,
  AskStatic = 0x2,
  AskKeyset = 0x4,
  AskDynamic = 0x8,
  AskUnspecified = 0x10,
  AskSensitive = 0x20,
  AskInsensitive = 0x40,
  AskReadOnly = 0x100,
  AskLock = 0x200,
  AskValues = 0x400,
  AskRowVersions = 0x800,
  AskNoScroll = 0x1000,
  AskScroll = 0x2000,
};

using enum Ask;
using enum CursorKind;

// All six kinds, for rules that apply whatever the present kind is.
constexpr Flags<CursorKind> anyKind{ForwardOnly, Static,          KeysetValues,
                                    KeysetLock,  ForwardOnlyLock, Dynamic};
// An empty target: the rule leaves the present kind as it is.
constexpr std::optional<CursorKind> current;

// The first rule that fits the request and the present kind decides.
struct Rule {
  // A rule fits when the request is among requests and the present kind is in from. It then moves
  // to the kind in to, or stays if that is empty, and outcome tells the application whether it got
  // something else or nothing at all.
  Flags<Ask> requests;
  Flags<CursorKind> from;
  std::optional<CursorKind> to;
  Msg outcome = Msg::None;
};

// For servers whose one scrollable kind is static. Locking is available only forward-only here, so
// AskLock on a Static cursor gives up scrolling, and keyset-driven or dynamic requests end up
// Static with a warning. No rule here leads to a keyset or dynamic kind.
constexpr Rule cursorRulesStatic[] = {
    {AskForward, {ForwardOnly, Static, ForwardOnlyLock}, ForwardOnly},
    {AskStatic, Static, current},
    {AskStatic, {ForwardOnly, ForwardOnlyLock}, Static},
    {{AskKeyset, AskDynamic}, Static, current, Msg::OptionValueChanged},
    {{AskKeyset, AskDynamic}, {ForwardOnly, ForwardOnlyLock}, Static, Msg::OptionValueChanged},
    {AskUnspecified, anyKind, current},
    {AskInsensitive, Static, current},
    {AskInsensitive, {ForwardOnly, ForwardOnlyLock}, Static},
    {AskSensitive, anyKind, current, Msg::NotCapable},
    {AskReadOnly, {ForwardOnly, ForwardOnlyLock}, ForwardOnly},
    {AskReadOnly, Static, current},
    {AskLock, {ForwardOnly, Static, ForwardOnlyLock}, ForwardOnlyLock},
    {{AskValues, AskRowVersions},
     {ForwardOnly, Static, ForwardOnlyLock},
     ForwardOnlyLock,
     Msg::OptionValueChanged},
    {AskNoScroll, {ForwardOnly, ForwardOnlyLock}, current},
    {AskNoScroll, Static, ForwardOnly},
    {AskScroll, {ForwardOnly, ForwardOnlyLock}, Static},
    {AskScroll, Static, current},
};

// Where the keyset-driven cursor is the one scrollable cursor that lets rows be changed: a
// scrollable request for changes gets it, and a keyset-driven request without them a static one.
constexpr Rule cursorRulesKeysetForUpdate[] = {
    {AskForward, {ForwardOnly, Static}, ForwardOnly},
    {AskForward, {KeysetValues, ForwardOnlyLock}, ForwardOnlyLock},
    {AskStatic, {ForwardOnly, Static}, Static},
    {AskStatic, {KeysetValues, ForwardOnlyLock}, KeysetValues, Msg::OptionValueChanged},
    {AskKeyset, {KeysetValues, ForwardOnlyLock}, KeysetValues},
    {AskKeyset, {ForwardOnly, Static}, Static, Msg::OptionValueChanged},
    {AskDynamic, {KeysetValues, ForwardOnlyLock}, KeysetValues, Msg::OptionValueChanged},
    {AskDynamic, {ForwardOnly, Static}, Static, Msg::OptionValueChanged},
    {AskUnspecified, anyKind, current},
    {AskInsensitive, Static, current},
    {AskInsensitive, {ForwardOnly, KeysetValues, ForwardOnlyLock}, Static},
    {AskSensitive, anyKind, current, Msg::NotCapable},
    {AskReadOnly, {ForwardOnly, ForwardOnlyLock}, ForwardOnly},
    {AskReadOnly, {Static, KeysetValues}, Static},
    {AskLock, {ForwardOnly, ForwardOnlyLock}, ForwardOnlyLock},
    {AskLock, {Static, KeysetValues}, KeysetValues, Msg::OptionValueChanged},
    {{AskValues, AskRowVersions},
     {ForwardOnly, ForwardOnlyLock},
     ForwardOnlyLock,
     Msg::OptionValueChanged},
    {AskValues, {Static, KeysetValues}, KeysetValues},
    {AskRowVersions, {Static, KeysetValues}, KeysetValues, Msg::OptionValueChanged},
    {AskNoScroll, {ForwardOnly, Static}, ForwardOnly},
    {AskNoScroll, {KeysetValues, ForwardOnlyLock}, ForwardOnlyLock},
    {AskScroll, {ForwardOnly, Static}, Static},
    {AskScroll, {KeysetValues, ForwardOnlyLock}, KeysetValues},
};

// The fallback when nothing scrolls. Another cursor type is met with the present kind and a
// warning, while asking for scrolling or a definite sensitivity is refused.
constexpr Rule cursorRulesForwardOnly[] = {
    {AskForward, {ForwardOnly, ForwardOnlyLock}, ForwardOnly},
    {{AskStatic, AskKeyset, AskDynamic}, anyKind, current, Msg::OptionValueChanged},
    {AskUnspecified, anyKind, current},
    {AskInsensitive, anyKind, current, Msg::NotCapable},
    {AskSensitive, anyKind, current, Msg::NotCapable},
    {AskReadOnly, {ForwardOnly, ForwardOnlyLock}, ForwardOnly},
    {AskLock, {ForwardOnly, ForwardOnlyLock}, ForwardOnlyLock},
    {{AskValues, AskRowVersions}, anyKind, ForwardOnlyLock, Msg::OptionValueChanged},
    {AskNoScroll, anyKind, current},
    {AskScroll, anyKind, current, Msg::NotCapable},
};

// The table that tells KeysetLock from KeysetValues. Moves between forward-only and keyset-driven
// keep the lock: ForwardOnlyLock becomes KeysetLock on AskKeyset and goes back on AskForward.
// Asking for read-only turns either keyset kind into Static.
constexpr Rule cursorRulesKeysetLock[] = {
    {AskForward, {ForwardOnly, ForwardOnlyLock}, current},
    {AskForward, {Static, KeysetValues}, ForwardOnly},
    {AskForward, KeysetLock, ForwardOnlyLock},
    {AskStatic, Static, current},
    {AskStatic, {ForwardOnly, KeysetValues, KeysetLock, ForwardOnlyLock}, Static},
    {AskKeyset, {KeysetValues, KeysetLock}, current},
    {AskKeyset, {ForwardOnly, Static}, KeysetValues},
    {AskKeyset, ForwardOnlyLock, KeysetLock},
    {AskDynamic, {ForwardOnly, Static, KeysetValues}, KeysetValues, Msg::OptionValueChanged},
    {AskDynamic, {KeysetLock, ForwardOnlyLock}, KeysetLock, Msg::OptionValueChanged},
    {AskUnspecified, anyKind, current},
    {AskInsensitive, Static, current},
    {AskInsensitive, {ForwardOnly, KeysetValues, KeysetLock, ForwardOnlyLock}, Static},
    {AskSensitive, {KeysetValues, KeysetLock}, current},
    {AskSensitive, {ForwardOnly, Static}, KeysetValues},
    {AskSensitive, ForwardOnlyLock, KeysetLock},
    {AskReadOnly, {ForwardOnly, Static}, current},
    {AskReadOnly, ForwardOnlyLock, ForwardOnly},
    {AskReadOnly, {KeysetValues, KeysetLock}, Static},
    {AskLock, {KeysetLock, ForwardOnlyLock}, current},
    {AskLock, KeysetValues, KeysetLock},
    {AskLock, {ForwardOnly, Static}, ForwardOnlyLock},
    {AskValues, KeysetValues, current},
    {AskValues, {ForwardOnly, Static, KeysetLock, ForwardOnlyLock}, KeysetValues},
    {AskRowVersions,
     {ForwardOnly, Static, KeysetValues, KeysetLock, ForwardOnlyLock},
     KeysetValues,
     Msg::OptionValueChanged},
    {AskNoScroll, {ForwardOnly, ForwardOnlyLock}, current},
    {AskNoScroll, {Static, KeysetValues}, ForwardOnly},
    {AskNoScroll, KeysetLock, ForwardOnlyLock},
    {AskScroll, {Static, KeysetValues, KeysetLock}, current},
    {AskScroll, ForwardOnly, Static},
    {AskScroll, ForwardOnlyLock, KeysetLock},
};

// Keyset-driven cursors compare values here; a request for locking goes to ForwardOnlyLock even
// from a scrollable kind. AskForward and AskNoScroll differ: from ForwardOnlyLock the first yields
// ForwardOnly, the second keeps the lock, so that KeysetValues survives a trip through AskNoScroll
// and AskScroll.
constexpr Rule cursorRulesKeyset[] = {
    {AskForward, {ForwardOnly, Static, KeysetValues, ForwardOnlyLock}, ForwardOnly},
    {AskStatic, Static, current},
    {AskStatic, {ForwardOnly, KeysetValues, ForwardOnlyLock}, Static},
    {AskKeyset, {ForwardOnly, Static, KeysetValues, ForwardOnlyLock}, KeysetValues},
    {AskDynamic,
     {ForwardOnly, Static, KeysetValues, ForwardOnlyLock},
     KeysetValues,
     Msg::OptionValueChanged},
    {AskUnspecified, anyKind, current},
    {AskInsensitive, Static, current},
    {AskInsensitive, {ForwardOnly, KeysetValues, ForwardOnlyLock}, Static},
    {AskSensitive, {ForwardOnly, Static, KeysetValues, ForwardOnlyLock}, KeysetValues},
    {AskReadOnly, {ForwardOnly, ForwardOnlyLock}, ForwardOnly},
    {AskReadOnly, KeysetValues, Static},
    {AskReadOnly, Static, current},
    {AskLock, {ForwardOnly, Static, KeysetValues, ForwardOnlyLock}, ForwardOnlyLock},
    {AskValues, {ForwardOnly, Static, KeysetValues, ForwardOnlyLock}, KeysetValues},
    {AskRowVersions,
     {ForwardOnly, Static, KeysetValues, ForwardOnlyLock},
     KeysetValues,
     Msg::OptionValueChanged},
    {AskNoScroll, {ForwardOnly, Static}, ForwardOnly},
    {AskNoScroll, {KeysetValues, ForwardOnlyLock}, ForwardOnlyLock},
    {AskScroll, ForwardOnly, Static},
    {AskScroll, ForwardOnlyLock, KeysetValues},
    {AskScroll, {Static, KeysetValues}, current},
};

// Follows the keyset table with Dynamic added as a source, and as the target of AskDynamic.
// Dynamic does not survive losing its scrolling: AskNoScroll makes it ForwardOnlyLock, from which
// AskScroll leads to KeysetValues.
constexpr Rule cursorRulesDynamic[] = {
    {AskForward, {ForwardOnly, Static, KeysetValues, ForwardOnlyLock, Dynamic}, ForwardOnly},
    {AskStatic, Static, current},
    {AskStatic, {ForwardOnly, KeysetValues, ForwardOnlyLock, Dynamic}, Static},
    {AskKeyset, {ForwardOnly, Static, KeysetValues, ForwardOnlyLock, Dynamic}, KeysetValues},
    {AskDynamic, {ForwardOnly, Static, KeysetValues, ForwardOnlyLock, Dynamic}, Dynamic},
    {AskUnspecified, anyKind, current},
    {AskInsensitive, Static, current},
    {AskInsensitive, {ForwardOnly, KeysetValues, ForwardOnlyLock, Dynamic}, Static},
    {AskSensitive, {ForwardOnly, Static, KeysetValues, ForwardOnlyLock}, KeysetValues},
    {AskSensitive, Dynamic, current},
    {AskReadOnly, {ForwardOnly, ForwardOnlyLock}, ForwardOnly},
    {AskReadOnly, {KeysetValues, Dynamic}, Static},
    {AskReadOnly, Static, current},
    {AskLock, {ForwardOnly, Static, KeysetValues, ForwardOnlyLock, Dynamic}, ForwardOnlyLock},
    {AskValues, {ForwardOnly, Static, KeysetValues, ForwardOnlyLock}, KeysetValues},
    {AskValues, Dynamic, Dynamic},
    {AskRowVersions,
     {ForwardOnly, Static, KeysetValues, ForwardOnlyLock},
     KeysetValues,
     Msg::OptionValueChanged},
    {AskRowVersions, Dynamic, Dynamic},
    {AskNoScroll, {ForwardOnly, Static}, ForwardOnly},
    {AskNoScroll, {KeysetValues, ForwardOnlyLock, Dynamic}, ForwardOnlyLock},
    {AskScroll, ForwardOnly, Static},
    {AskScroll, ForwardOnlyLock, KeysetValues},
    {AskScroll, {Static, KeysetValues, Dynamic}, current},
};

// Picks the table for the connection. The tests run from the richest set of cursors down, so their
// order matters: a server with dynamic cursors gets that table even if it could also satisfy a
// later test. The tables are static, so the span stays valid.
std::span<const Rule> rulesOf(const cliDbc& dbc) {
  if (dbc.can(Capability::DynamicCursors)) return cursorRulesDynamic;
  // Both the capability and the patch flag are needed; with one alone the choice falls through to
  // the tests below.
  if (dbc.can(Capability::ScrollKeyset2) && dbc.patchFlags.has(Patch2::ConcurrencyLock)) {
    return cursorRulesKeysetLock;
  }
  if (dbc.hasKeysetCursors()) return cursorRulesKeyset;
  if (dbc.hasKeysetCursorsForUpdate()) return cursorRulesKeysetForUpdate;
  if (dbc.can(Capability::ScrollStatic)) return cursorRulesStatic;
  return cursorRulesForwardOnly;
}

// Ties one ODBC attribute to the places that hold it: the member with the value requested, the
// member of a kind's entry with the value in force, and the state bit saying that the value
// follows from the kind. The functions below can then treat all four attributes alike.
struct Aspect {
  SQLINTEGER attribute;
  int16_t cliStmtOptions::*requested;
  int16_t cliCursorKindEntry::*actual;
  CursorKindState fromKind;
  // The attributes that may change along with this one without counting as a substitution.
  Flags<CursorKindState> affects;
  // Indexed by the ODBC value: SQL_CURSOR_STATIC is 3 and finds AskStatic in the fourth place.
  // Places without a request are empty, such as 0 for concurrency, whose values start at 1, and
  // mark a value as invalid.
  std::array<Flags<Ask>, 5> asks;  // by value
};

using enum CursorKindState;

// clang-format off
constexpr Aspect aspects[] = {
    {SQL_ATTR_CURSOR_TYPE, &cliStmtOptions::sReqCursorType, &cliCursorKindEntry::type,
     TypeFromKind, {ScrollableFromKind, SensitivityFromKind},
     {AskForward, AskKeyset, AskDynamic, AskStatic}},
    {SQL_ATTR_CONCURRENCY, &cliStmtOptions::sReqConcurrency, &cliCursorKindEntry::concurrency,
     ConcurrencyFromKind, SensitivityFromKind,
     {Flags<Ask>(), AskReadOnly, AskLock, AskRowVersions, AskValues}},
    {SQL_ATTR_CURSOR_SCROLLABLE, &cliStmtOptions::sReqScrollable, &cliCursorKindEntry::scrollable,
     ScrollableFromKind, {TypeFromKind, SensitivityFromKind},
     {AskNoScroll, AskScroll}},
    {SQL_ATTR_CURSOR_SENSITIVITY, &cliStmtOptions::sReqSensitivity,
     &cliCursorKindEntry::sensitivity,
     SensitivityFromKind, {TypeFromKind, ConcurrencyFromKind, ScrollableFromKind},
     {AskUnspecified, AskInsensitive, AskSensitive}},
};
// clang-format on

const Aspect* aspectOf(SQLINTEGER attribute) {
  // Gives null for an attribute that is not one of the four.
  const Aspect* aspect = std::ranges::find(aspects, attribute, &Aspect::attribute);
  return aspect == std::end(aspects) ? nullptr : aspect;
}

// A value that the application asked for and had, which this change took away: the change of
// one attribute carries those of the attributes that ODBC ties to it, but no other.
bool substitutesAnother(const cliStmtOptions& options, const cliCursorKindEntry& before,
                        const Aspect& changed) {
  // Compares the entry from before the change with options.pCursorKind, which must already point
  // to the new kind. Example: on a server with static cursors, an application asked for a
  // scrollable cursor and now asks for locking. The kind goes from Static to ForwardOnlyLock,
  // scrolling is lost, and concurrency does not list it among what it affects, so this is true.
  return std::ranges::any_of(aspects, [&](const Aspect& other) {
    const int16_t requested = options.*other.requested;
    const int16_t now = options.pCursorKind->*other.actual;
    return &other != &changed && !changed.affects.has(other.fromKind) &&
           requested != cliStmtOptions::notRequested && before.*other.actual == requested &&
           now != requested;
  });
}

// Stricter than substitutesAnother: any other requested value that the new kind does not meet
// counts, even one that is tied to the changed attribute or was not met before.
bool othersDisagree(const cliStmtOptions& options, const Aspect& changed) {
  return std::ranges::any_of(aspects, [&](const Aspect& other) {
    const int16_t requested = options.*other.requested;
    return &other != &changed && requested != cliStmtOptions::notRequested &&
           requested != options.pCursorKind->*other.actual;
  });
}

}  // namespace

// Turns a prepared statement back into one whose preparation is deferred, since it was prepared
// for the cursor asked for earlier. In any other state it is left alone.
void prepareAgain(cliStmt& stmt) {
  if (!stmt.flState.has(cliStmtState::Prepared)) return;
  stmt.flState.clear(cliStmtState::Prepared);
  stmt.flState.set(cliStmtState::DefPrep);
}

// Maps the attribute and value to a request, finds the rule for the present kind and moves the
// options to the kind it names. Each return before the state is taken leaves the options
// untouched. A Tentative change moves the present kind but not the applied one; an Applied change
// moves both and records the requested value.
Msg CLI_optAdjustCursorAttrs(const cliDbc& dbc, cliStmtOptions& options, SQLINTEGER attribute,
                             int64_t value, KindChange change) {
  const Aspect* aspect = aspectOf(attribute);
  if (aspect == nullptr) return Msg::InvalidOption;
  // The range test has to come before the index. Cursor type 4 passes it, as each array has five
  // places, but is then refused because its place is empty.
  if (value < 0 || value >= std::ssize(aspect->asks) || aspect->asks[value].none())
    return Msg::InvalidAttributeValue;
  const auto rules = rulesOf(dbc);
  // The search starts from the present kind, which may be a tentative one. With the static table,
  // AskKeyset from ForwardOnly skips the rule for Static and takes the next: Static, with
  // OptionValueChanged.
  const auto rule = std::ranges::find_if(rules, [&](const Rule& candidate) {
    return candidate.requests.any(aspect->asks[value]) && candidate.from.has(options.ulCursorKind);
  });
  // No rule for this pair: the kind stays and the value is not recorded as requested.
  if (rule == rules.end()) return Msg::None;
  // A refusal must leave before the first write below, so that the options keep their old kind.
  if (rule->outcome == Msg::NotCapable) return rule->outcome;

  Flags<CursorKindState>& state = options.flCursorKindState;
  // Read from the applied kind, which is what the application had, and before that kind is
  // overwritten further down.
  const cliCursorKindEntry before = cursorKindEntry(dbc, options.ulCursorKindApplied);
  options.ulCursorKind = rule->to.value_or(options.ulCursorKind);
  // Must follow ulCursorKind at once, because both checks below read the new kind through this
  // pointer.
  options.pCursorKind = &cursorKindEntry(dbc, options.ulCursorKind);
  Msg outcome = rule->outcome;
  // The rule may report nothing although a value requested earlier was lost; this raises the
  // warning in that case. A tentative change is not checked.
  if (change == KindChange::Applied && substitutesAnother(options, before, *aspect))
    outcome = Msg::OptionValueChanged;
  if (outcome == Msg::OptionValueChanged) state.set(ValueChanged);
  // Under this patch flag a disagreement is recorded as Inconsistent in place of ValueChanged. The
  // outcome returned does not change.
  if (dbc.patchFlags.has(Patch2::CheckCursorAttrs) && othersDisagree(options, *aspect)) {
    state.set(Inconsistent);
    state.clear(ValueChanged);
  }
  if (change == KindChange::Tentative) {
    // The applied kind and the requested values are left as they were, which lets
    // CLI_optCommitCursorKind go back to them.
    state.set(Tentative);
  } else {
    options.ulCursorKindApplied = options.ulCursorKind;
    options.*aspect->requested = int16_t(value);
    // The attributes tied to this one now follow from the kind, while this one was asked for by
    // name. Setting the cursor type, for instance, marks scrollability and sensitivity and clears
    // TypeFromKind.
    state.set(aspect->affects);
    state.clear(aspect->fromKind);
  }
  return outcome;
}

// The same change for a statement, which may also have to be prepared again.
Msg CLI_optAdjustCursorAttrs(cliStmt& stmt, SQLINTEGER attribute, int64_t value,
                             KindChange change) {
  const Msg outcome =
      CLI_optAdjustCursorAttrs(*stmt.pDbcInfo, stmt.stmtOptions, attribute, value, change);
  // These two outcomes may have changed the kind. The refusals did not, so a prepared statement
  // stays prepared after them.
  if (outcome == Msg::None || outcome == Msg::OptionValueChanged) prepareAgain(stmt);
  return outcome;
}

// Ends a tentative change by going back to the applied kind. If none is pending it does nothing,
// so flags left by an applied change are kept.
void CLI_optCommitCursorKind(cliStmt& stmt) {
  cliStmtOptions& options = stmt.stmtOptions;
  if (!options.flCursorKindState.has(Tentative)) return;
  // Inconsistent and ValueChanged go together with Tentative, as they may describe the kind now
  // being given up.
  options.flCursorKindState.clear({Inconsistent, ValueChanged, Tentative});
  options.ulCursorKind = options.ulCursorKindApplied;
  options.pCursorKind = &cursorKindEntry(*stmt.pDbcInfo, options.ulCursorKind);
}

// What reads back is the kind that the statement will ask for.
int32_t CLI_optGetCursorAttr(const cliDbc& dbc, const cliStmtOptions& options,
                             SQLINTEGER attribute) {
  // Uses the applied kind, so a tentative change does not show. The attribute must be one of the
  // four in aspects.
  return cursorKindEntry(dbc, options.ulCursorKindApplied).*aspectOf(attribute)->actual;
}

// While a cursor is open, the answer comes from the attributes it was opened with, which can
// differ from the kind requested; otherwise it comes from the options.
int32_t CLI_optGetCursorAttr(const cliStmt& stmt, SQLINTEGER attribute) {
  if (stmt.isCursorOpen())
    return describeCursor(stmt.stmtOptions.flOpenCursorAttrs).*aspectOf(attribute)->actual;
  return CLI_optGetCursorAttr(*stmt.pDbcInfo, stmt.stmtOptions, attribute);
}

}  // namespace zn8
