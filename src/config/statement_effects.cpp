// Keywords that say how statements are prepared and run, and how their cursors and LOBs behave.
#include "blocks/handles.h"
#include "config/effects.h"
#include "config/upcalls.h"
#include "trace/trace.h"

namespace zn8::effects {
namespace {

using enum KeywordOutcome;
using namespace values;
using Options = cliConnectOptions;
using Stmt = cliStmtOptions;

// These bits say that a level was given, apart from which level it is.
constexpr Flags<DescribeBehavior> levelsGiven{DescribeBehavior::InputLevelGiven,
                                              DescribeBehavior::OutputLevelGiven};

// The digits are listed as text beside the names, so one lookup serves both. A value that isn't
// listed leaves the resolution not set.
constexpr Word<AccessResolution> accessResolutions[] = {
    {"CurrentlyCommitted", AccessResolution::CurrentlyCommitted},
    {"1", AccessResolution::CurrentlyCommitted},
    {"WaitForOutcome", AccessResolution::WaitForOutcome},
    {"2", AccessResolution::WaitForOutcome},
    {"SkipLockedData", AccessResolution::SkipLockedData},
    {"3", AccessResolution::SkipLockedData},
};

// Works on the statement defaults of each option set, so that a reset of the options doesn't bring
// deferral back.
void stopDeferringPrepares(KeywordProcessing& processing) {
  for (Options* options : processing.optionSets()) options->stmtDefaults.stopDeferringPrepares();
}

// An unusable value leaves only a note in the trace: no diagnostic is posted, and the keyword
// stays open.
KeywordOutcome ignored(std::string_view message) {
  traceNote("Connection Keyword Processing Message", message);
  return Open;
}

AppType appType(const KeywordProcessing& processing) { return processing.dbc.pEnvInfo->sAppType; }

}  // namespace

KeywordOutcome earlyClose(KeywordProcessing& processing, std::string_view value) {
  // The value is the index: 0 sets the off bit, 1 the early close bit, and 2 clears both. Other
  // values change nothing, yet the keyword is recorded.
  constexpr Flags<CursorAttr> choices[] = {CursorAttr::EarlyCloseOff, CursorAttr::EarlyClose, {}};
  if (const auto choice = within<0, 2>(value)) {
    processing.choose(&Stmt::stmtDefaultWord, choices[0] | choices[1], choices[*choice]);
  }
  return Recorded;
}

KeywordOutcome deferredPrepare(KeywordProcessing& processing, std::string_view value) {
  // Clearing fDeferredPrepare is not all that a zero does: the statement defaults are also told to
  // stop deferring. A nonzero value only stores the flag.
  if (!lowByteNonZero(value)) stopDeferringPrepares(processing);
  return set<&Stmt::fDeferredPrepare, lowByteNonZero>(processing, value);
}

KeywordOutcome describeCall(KeywordProcessing& processing, std::string_view value) {
  // Only 1 ends deferral. A number outside -1 to 2 is stored as -1, so "5" has the same effect as
  // "-1".
  if (isOne(value)) stopDeferringPrepares(processing);
  return set<&Options::iDescribeCall, orElse<within<-1, 2>, -1>>(processing, value);
}

KeywordOutcome describeParam(KeywordProcessing& processing, std::string_view value) {
  // One test feeds three settings, the connection's own flag and two options, which must agree.
  processing.dbc.fDescribeParam = lowByteIsOne(value);
  processing.store(&Options::fDescribesParams, lowByteIsOne(value));
  return set<&Options::fAutoIpd, lowByteIsOne>(processing, value);
}

KeywordOutcome describeLevel(KeywordProcessing& processing, std::string_view value) {
  // The number is taken as the flag word itself and replaces the whole of it, so levels set by
  // earlier describe keywords are lost. The two given bits are added whatever the number holds.
  const auto word = Flags<DescribeBehavior>::fromBits(static_cast<uint32_t>(number(value)));
  processing.store(&Options::flDescribeBehavior, word | levelsGiven);
  return Recorded;
}

KeywordOutcome describeInputOnPrepare(KeywordProcessing& processing, std::string_view value) {
  using enum DescribeBehavior;
  // Only the input bits change; the output level stays. Zero still records that an input level was
  // given.
  processing.choose(&Options::flDescribeBehavior, InputLevel,
                    nonZero(value) ? InputLevel1 : InputLevelGiven);
  return Recorded;
}

KeywordOutcome describeOutputLevel(KeywordProcessing& processing, std::string_view value) {
  using enum DescribeBehavior;
  constexpr Flags<DescribeBehavior> levels[] = {{}, OutputLevel1, OutputLevel2, OutputLevel3};
  // The value indexes the table, and one outside 0 to 3 counts as 2: "9" gives OutputLevel2, while
  // "0" gives no level but still the given bit.
  processing.choose(&Options::flDescribeBehavior, OutputLevel,
                    levels[within<0, 3>(value).value_or(2)] | OutputLevelGiven);
  // The copy must come after the choice above, or it would hold the previous output level.
  processing.dbc.options.flDescribeOutput = processing.dbc.options.flDescribeBehavior;
  return Recorded;
}

KeywordOutcome retryOnError(KeywordProcessing& processing, std::string_view value) {
  // Both levels are marked as given whatever the value, even 0; the level bits themselves are not
  // changed.
  processing.assign(&Options::flDescribeBehavior, levelsGiven, true);
  return set<&Options::fRetryOnError, lowByteIsOne>(processing, value);
}

KeywordOutcome appendForFetchOnly(KeywordProcessing& processing, std::string_view value) {
  processing.assign(&Options::stmtOptionFlags, ConnOption::AppendForFetchOnly, lowByteIsOne(value));
  // Tells an explicit 0 from a keyword that was not given.
  processing.assign(&Options::stmtOptionFlags, ConnOption::AppendForFetchOnlyGiven, true);
  return Recorded;
}

KeywordOutcome commitOnEof(KeywordProcessing& processing, std::string_view value) {
  // Set for either value, so that an explicit 0 also counts as the application's choice.
  processing.dbc.connKeywordFlags.set(ConnKeywordFlag::CommitOnEofGiven);
  return set<&Stmt::sCommitOnEof, isOne>(processing, value);
}

KeywordOutcome accessResolution(KeywordProcessing& processing, std::string_view value) {
  // Indexed by the numeric value of AccessResolution, so the order here must follow that of the
  // enumeration, with NotSet first.
  constexpr Flags<CursorAttr> bits[] = {
      {}, CursorAttr::CurrentlyCommitted, CursorAttr::WaitForOutcome, CursorAttr::SkipLockedData};
  const auto choice = oneOf<accessResolutions>(value).value_or(AccessResolution::NotSet);
  processing.store(&Options::iConcurrentAccessResolution, choice);
  // The old bits are cleared before the new one is set, so at most one resolution is in force.
  // NotSet clears them all.
  processing.choose(&Stmt::stmtDefaultWord, CursorAttr::AccessResolution,
                    bits[static_cast<size_t>(choice)]);
  return Recorded;
}

KeywordOutcome queryTimeout(KeywordProcessing& processing, std::string_view value) {
  const int32_t seconds = number(value);
  // A negative timeout is passed over and the option keeps its value.
  if (seconds < 0) return Open;
  processing.store(&Stmt::iQueryTimeout, seconds);
  // Zero is stored but needs no thread. A positive timeout depends on the timeout thread, so the
  // keyword fails if that can't be started.
  if (seconds == 0) return Recorded;
  return failed(configUpcalls.startQueryTimeoutThread(processing.dbc.diag))
             ? processing.failNamingKeyword()
             : Recorded;
}

// "0" or "1", or a list in which 420 asks for the retry on SQLCODE -420 and -420 forbids it.
KeywordOutcome retryParameterBinding(KeywordProcessing& processing, std::string_view value) {
  constexpr int32_t badCharacterSqlcode = -420;
  if (is<"0", "1">(value)) return set<&Options::fRetryParmBindOnError, isOne>(processing, value);

  // Lets 420 appear once only: "420,420" is refused at the second item, though the first has been
  // stored by then. A repeated -420 is accepted.
  bool stored = false;
  while (!value.empty()) {
    const size_t comma = std::min(value.find(','), value.size());
    const std::string_view item = CLI_utlStrTrim(value.substr(0, comma));
    // The last item has no comma, so the count is held to what is left; removing more than the
    // view holds is undefined.
    value.remove_prefix(std::min(comma + 1, value.size()));
    // The first character may be a sign, so only the rest is checked for digits. The test for an
    // empty item must come first, because substr(1) throws on an empty view. An item that isn't a
    // number becomes 0 and is refused.
    const int32_t code = !item.empty() && allOf(item.substr(1), digits) ? number(item) : 0;
    if (code == badCharacterSqlcode) {
      processing.dbc.connKeywordFlags.set(ConnKeywordFlag::NoRetryOnBadCharacter);
    } else if (code == -badCharacterSqlcode && !std::exchange(stored, true)) {
      // Stored with the minus sign, as the server returns the SQLCODE, although the list asks for
      // it as 420.
      processing.store(&Options::iRetryBindSqlcode, badCharacterSqlcode);
    } else {
      return Refused;
    }
  }
  return Recorded;
}

KeywordOutcome insertBuffering(KeywordProcessing& processing, std::string_view value) {
  // -1 sets a switch of its own and leaves the buffering mode alone. Other numbers go to the mode,
  // where those outside 0 to 2 become 0.
  if (number(value) != -1) {
    return set<&Stmt::iInsertBuffering, orElse<within<0, 2>, 0>>(processing, value);
  }
  processing.store(&Options::fInsertBufferingOff, true);
  return Recorded;
}

KeywordOutcome arrayInputChain(KeywordProcessing& processing, std::string_view value) {
  cliDbc& dbc = processing.dbc;
  const int32_t count = number(value);
  dbc.fArrayInputChain = count != 0;
  // Zero switches chaining off but keeps the count that was there.
  if (count != 0) dbc.iArrayInputChain = count;
  return Recorded;
}

KeywordOutcome lobCacheSize(KeywordProcessing& processing, std::string_view value) {
  const int32_t size = number(value);
  // INT32_MAX counts as a real size only if its digits stand in the text: "2147483647" is
  // accepted, while "99999999999", if held to that limit, is ignored as too large.
  const bool tooLarge = size == INT32_MAX && value.find(concat(size)) == std::string_view::npos;
  if (size < 0 || tooLarge) return ignored("Invalid LobCacheSize - ignored");
  processing.store(&Stmt::ulLobCacheSize, size);
  // The size is kept twice, in the statement defaults and in the connection options, and the two
  // must match.
  processing.store(&Options::iLobCacheSize, size);
  return Recorded;
}

KeywordOutcome lobInlineSize(KeywordProcessing& processing, std::string_view value) {
  constexpr int32_t largest = 10485760;
  // The limits are inclusive: 10485760 is stored, and 10485761 is ignored with a trace note.
  const auto size = within<0, largest>(value);
  if (!size) return ignored("Invalid LobInlineSize - ignored");
  processing.store(&Stmt::ulLobInlineSize, *size);
  return Recorded;
}

KeywordOutcome dynamicDataFormat(KeywordProcessing& processing, std::string_view value) {
  const bool allowed =
      appType(processing) != AppType::OleDb && appType(processing) != AppType::Jdbc;
  // For OLE DB and JDBC the flag is stored as false even when the value is 1, and the keyword is
  // left open.
  processing.store(&Stmt::fLobCacheAllowed, allowed && isOne(value));
  return allowed ? Recorded : Open;
}

KeywordOutcome streamGetData(KeywordProcessing& processing, std::string_view value) {
  if (appType(processing) == AppType::AdoNet) return Open;
  return set<&Stmt::fStreamGetData, isOne>(processing, value);
}

KeywordOutcome streamPutData(KeywordProcessing& processing, std::string_view value) {
  // This is a capability of the connection and not one of its options, so it doesn't go through
  // store.
  processing.dbc.cliCapability.assign(Capability::StreamPutData, lowByteNonZero(value));
  return Recorded;
}

KeywordOutcome allowInterleavedGetData(KeywordProcessing& processing, std::string_view value) {
  // The active flag starts out equal to the allowed one, so both are set from the same test.
  processing.store(&Stmt::fInterleavedGetDataActive, isOne(value));
  return set<&Stmt::fAllowInterleavedGetData, isOne>(processing, value);
}

KeywordOutcome longDataCompat(KeywordProcessing& processing, std::string_view value) {
  // A JDBC application must give 2 where others give 1; a 1 from JDBC switches the option off.
  const bool on = number(value) == (appType(processing) == AppType::Jdbc ? 2 : 1);
  processing.store(&Options::fLongDataCompat, on);
  // Switching the option on also ends deferral. A later value that switches it off doesn't bring
  // deferral back.
  if (on) stopDeferringPrepares(processing);
  return Recorded;
}

}  // namespace zn8::effects
