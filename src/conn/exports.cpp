// The exported functions that open and close connections and end their units of work.
#include <cstring>

#include "api/frame.h"
#include "blocks/descr.h"
#include "config/config.h"
#include "config/keyword.h"
#include "conn/conn.h"
#include "conn/internal.h"
#include "conn/packages.h"
#include "conn/session.h"
#include "conn/xa.h"
#include "exec/transaction.h"
#include "platform/text.h"

namespace zn8 {
namespace {

// Both conditions must hold: a connection back in the Allocated state that still owns a pConHandle
// is refused as in use. The three connecting calls (connect, driverConnect and browseConnect) put
// this check in their frame, so their workers can assume an unconnected dbc.
constexpr StateCheck<cliDbc> unconnected{
    [](const cliDbc& dbc) { return dbc.connState == ConnState::Allocated && !dbc.pConHandle; },
    Msg::ConnectionInUse};

// The string arguments of a call, in the application's code page. They may hold passwords.
template <size_t count>
class Texts {
 public:
  // The array reference lets count be deduced from the braces at the call, so three arguments make
  // a Texts<3>. Reading stops at the first text that fails, and the later ones are left unread. A
  // caller must therefore ask refused() before it uses any element.
  Texts(cliDbc& dbc, const AppText (&arguments)[count]) {
    for (size_t i = 0; i < count && !failed(rc_); ++i) {
      rc_ = postText(dbc.diag, arguments[i].read(dbc, dbc.cpLocalChar, texts_[i]));
      // Kept apart from the text, so that given() can tell an argument left out from one that is
      // merely empty.
      null_[i] = arguments[i].isNull();
    }
  }
  // A copy would be a second holder of texts that may be passwords. Deleting it also leaves the
  // class without a move, so the strings stay in the object that wipes them.
  Texts(const Texts&) = delete;
  // Runs on each way out of the caller, the early returns included, and so also wipes what was
  // read before a later argument failed. The views handed out by operator[] and given() end here:
  // a worker has to be called while the object lives and must not keep them.
  ~Texts() {
    for (String& text : texts_) wipe(text);
  }

  bool refused() const { return failed(rc_); }
  // The index isn't checked; it has to be below count.
  std::string_view operator[](size_t index) const { return texts_[index]; }
  // An argument that a call may leave out: none where the application passed a null pointer.
  std::optional<std::string_view> given(size_t index) const {
    // A null pointer gives nullopt, while an empty string gives an optional that holds an empty
    // view. Workers that treat the two differently need given(); operator[] can't show the
    // difference.
    return null_[index] ? std::nullopt : std::optional(operator[](index));
  }

 private:
  std::array<String, count> texts_;
  // Set to false at once, because the constructor may stop before it reaches the later elements.
  std::array<bool, count> null_{};
  SQLRETURN rc_ = SQL_SUCCESS;
};

// One wide call marks the connection as Unicode, and a narrow call never takes the mark away.
// Nothing is set when fAnsiAppSet or fDisableUnicode is on.
void noteEncoding(cliDbc& dbc, AppText argument) {
  if (argument.isWide() && !dbc.fAnsiAppSet && !dbc.fDisableUnicode) {
    dbc.fUnicodeApp = dbc.fUnicodeClient = true;
  }
}

// The narrow and the wide export share this body, since AppText carries the character width. The
// arguments are traced in their own form and converted only inside the frame, where the connection
// and its code page are at hand.
SQLRETURN connect(const ApiFunction& api, SQLHDBC hDbc, AppText dsn, AppText user,
                  AppText password) {
  const auto arguments = [&](TraceArgs& t) {
    t.handle("hDbc", hDbc).text("szDSN", dsn).integer("cbDSN", dsn.length());
    t.text("szUID", user).integer("cbUID", user.length());
    // The password has a trace call of its own, which takes the text and both names together.
    // Passing it to text(), as is done for the DSN and the user, would treat it as an ordinary
    // string.
    t.password("szAuthStr", "cbAuthStr", password);
  };
  return onConnection({api, {unconnected}, Trait::Connects}, hDbc, arguments,
                      [&](cliDbc& dbc) -> SQLRETURN {
                        // The DSN speaks for all three arguments: the exports build them all
                        // narrow or all wide.
                        noteEncoding(dbc, dsn);
                        const Texts texts(dbc, {dsn, user, password});
                        if (texts.refused()) return SQL_ERROR;
                        // The three views point into texts, which outlives this call and is wiped
                        // right after it.
                        return CLI_conConnectInt(dbc, {texts[0], texts[1], texts[2], {}});
                      });
}

// The driver's own keywords. The trace shows no value of another, whose name need not say that it
// holds a secret.
bool isDriverKeyword(std::string_view keyword) {
  // The name is trimmed and put in upper case before the lookup, so "uid \t" is looked up as
  // "UID". Only whether something was found leaves the function, so the temporary upper-case
  // string may end with the statement.
  return findKeyword(asciiUpper(trimRight(trimLeft(keyword), " \t"))) != nullptr;
}

// The connection string that an application gives, and the buffer for the one it gets back.
struct ConnectionStrings {
  AppText in;
  OutText out;

  void trace(TraceArgs& t) const {
    t.connectionString("szConnStrIn", "cbConnStrIn", in, isDriverKeyword);
    t.outConnectionString("szConnStrOut", "cbConnStrOutMax", "pcbConnStrOut", out, isDriverKeyword);
  }

  // Runs the steps that both string-based connects need, then hands the converted string to the
  // worker. The view given to the worker is good only until it returns, because the text behind it
  // is wiped on the way out.
  SQLRETURN use(cliDbc& dbc, FunctionRef<SQLRETURN(std::string_view)> worker) const {
    noteEncoding(dbc, in);
    // Done before anything can fail, so that a refused call reports a length of 0 and not whatever
    // the application's variable held.
    out.setLength(0);
    // A negative capacity matters only when there is a buffer to write to. With a null buffer the
    // call goes on, whatever capacity was passed.
    if (out.data() != nullptr && out.capacity() < 0) return fail(dbc.diag, Msg::InvalidLength);
    const Texts texts(dbc, {in});
    if (texts.refused()) return SQL_ERROR;
    return worker(texts[0]);
  }
};

// The strings come by value and the lambdas refer to this copy, which stays alive until
// onConnection returns.
SQLRETURN driverConnect(const ApiFunction& api, SQLHDBC hDbc, SQLHWND hwnd,
                        ConnectionStrings strings, SQLUSMALLINT fDriverCompletion) {
  const auto arguments = [&](TraceArgs& t) {
    strings.trace(t.handle("hDbc", hDbc).pointer("hwnd", hwnd));
    t.symbol("fDriverCompletion", ConstKind::DriverCompletion, fDriverCompletion);
  };
  return onConnection({api, {unconnected}, Trait::Connects}, hDbc, arguments, [&](cliDbc& dbc) {
    return strings.use(dbc, [&](std::string_view connStrIn) {
      ConnectArguments given;
      given.connStrIn = connStrIn;
      // Points at this function's own parameter, so the worker may write through it during the
      // call but mustn't store it.
      given.connStrOut = &strings.out;
      given.hwnd = hwnd;
      given.fDriverCompletion = fDriverCompletion;
      return CLI_conProcessKeywords(dbc, given);
    });
  });
}

// The state check applies to each call of a browse, not just the first: every round has to find
// the connection still Allocated and without a pConHandle.
SQLRETURN browseConnect(const ApiFunction& api, SQLHDBC hDbc, ConnectionStrings strings) {
  const auto arguments = [&](TraceArgs& t) { strings.trace(t.handle("hDbc", hDbc)); };
  return onConnection({api, {unconnected}, Trait::Connects}, hDbc, arguments, [&](cliDbc& dbc) {
    return strings.use(dbc, [&](std::string_view connStrIn) {
      return CLI_conBrowseConnectInt(dbc, connStrIn, strings.out);
    });
  });
}

// The order of the tests decides which answer the application gets. The connection is taken down
// only after all of them have passed, so a refusal leaves the session as it was.
SQLRETURN disconnect(cliDbc& dbc) {
  // Comes first because a browse may be pending on a connection that is still Allocated, which the
  // next test would refuse as closed. Clearing the flag is all that ending the browse takes here;
  // a second disconnect then goes through the ordinary tests.
  if (std::exchange(dbc.fBrowsePending, false)) return SQL_SUCCESS;
  if (dbc.connState == ConnState::Allocated) return fail(dbc.diag, Msg::ConnectionClosed);
  // Work in progress has to be finished or cancelled by the application first; it isn't ended on
  // its behalf.
  if (isInBatch(dbc) || isWaitingForData(dbc)) return fail(dbc.diag, Msg::FunctionSequenceError);
  // A branch that isn't settled would keep its locks at the server after the disconnect, where no
  // manager finds it: its manager settles it first, as an application ends its own transaction.
  if (dbc.isConnected() && CLI_xaHoldsOpenBranch(dbc)) {
    return fail(dbc.diag, Msg::InvalidTransactionState);
  }
  const SQLRETURN rc = CLI_conDisconnectInt(dbc);
  // Only after a disconnect that worked. When it fails, the connection may still be needed to
  // settle its branches, so they stay on record.
  if (!failed(rc)) CLI_xaForgetBranchesOf(dbc);
  return rc;
}

// Calls don't depend on a current connection, so there is nothing to switch.
SQLRETURN setConnection(cliDbc& dbc) {
  // The only test made: a connection in any other state succeeds, and nothing in it changes.
  if (dbc.connState == ConnState::Allocated) return fail(dbc.diag, Msg::ConnectionClosed);
  return SQL_SUCCESS;
}

// Each known handle type goes through the frame of its own block, so the call is traced and a
// diagnostic lands on the handle that was passed. An unknown type has no block to hold a record,
// so it gets SQL_INVALID_HANDLE with no frame entered.
SQLRETURN endTran(const ApiFunction& api, SQLSMALLINT handleType, SQLHANDLE handle,
                  SQLSMALLINT fType, TraceArguments arguments) {
  // A generic lambda, so that one refusal serves both the statement and the descriptor, whose
  // blocks are different types with a diag each.
  const auto refuse = [](auto& block) { return fail(block.diag, Msg::InvalidOption); };
  switch (handleType) {
    case SQL_HANDLE_ENV:
      return onEnvironment({api}, handle, arguments,
                           [&](cliEnv& env) { return endTransaction(env, fType); });
    case SQL_HANDLE_DBC:
      return onConnection({api}, handle, arguments, [&](cliDbc& dbc) {
        // Only the path for a single connection hands over CLI_conEndSharedWork; the environment's
        // overload gets the completion type alone.
        return endTransaction(dbc, fType, CLI_conEndSharedWork);
      });
    case SQL_HANDLE_STMT: return onStatement({api}, handle, arguments, refuse);
    case SQL_HANDLE_DESC: return onDescriptor({api}, handle, arguments, refuse);
    default: return SQL_INVALID_HANDLE;
  }
}

// A string argument of the administrative calls, with the names that the trace gives it.
struct NamedText {
  // Plain pointers that aren't copied: the exports fill them with literals, which last as long as
  // the program.
  const char* name;
  const char* lengthName;
  AppText text;

  void trace(TraceArgs& t) const { t.text(name, text).integer(lengthName, text.length()); }
};

// The trace arguments of an administrative call: the connection, then each string and its length.
auto traced(SQLHDBC hDbc, std::span<const NamedText> texts) {
  // The capture copies the span but not the elements behind it. The texts must therefore outlive
  // the trace; the exports' braced arguments do, as they last until the whole call has ended.
  return [=](TraceArgs& t) {
    t.handle("hDbc", hDbc);
    for (const NamedText& text : texts) text.trace(t);
  };
}

// A length beyond this, as given, is refused before anything is read.
constexpr SQLLEN longestAdministrativeText = 128;

// Stops at the first bad argument and posts one record for it, however many others are wrong too.
SQLRETURN checkLengths(cliDbc& dbc, std::span<const NamedText> texts) {
  for (const NamedText& argument : texts) {
    const AppText& text = argument.text;
    // For a null argument the limit isn't applied, whatever length came with it. A given length of
    // 128 passes and 129 is refused.
    if (text.hasBadLength() || (!text.isNull() && text.length() > longestAdministrativeText))
      return fail(dbc.diag, Msg::InvalidLength);
  }
  return SQL_SUCCESS;
}

// All three lengths are tested before the first text is converted, so a bad third length costs no
// reading. The worker gets plain views, which don't tell it whether an argument was null.
SQLRETURN createDb(const ApiFunction& api, SQLHDBC hDbc, const NamedText (&texts)[3]) {
  const auto arguments = traced(hDbc, texts);
  return onConnection({api}, hDbc, arguments, [&](cliDbc& dbc) -> SQLRETURN {
    if (const SQLRETURN rc = checkLengths(dbc, texts); failed(rc)) return rc;
    const Texts read(dbc, {texts[0].text, texts[1].text, texts[2].text});
    return read.refused() ? SQL_ERROR : CLI_conCreateDbInt(dbc, read[0], read[1], read[2]);
  });
}

SQLRETURN dropDb(const ApiFunction& api, SQLHDBC hDbc, const NamedText& name) {
  // A span over the one argument, so that the same trace helper serves a single text as well as an
  // array.
  const auto arguments = traced(hDbc, {&name, 1});
  return onConnection({api}, hDbc, arguments, [&](cliDbc& dbc) -> SQLRETURN {
    const Texts read(dbc, {name.text});
    if (read.refused()) return SQL_ERROR;
    // The limit is put to the converted name, in bytes of the connection's code page, and so also
    // holds for a name given with SQL_NTS. In UTF-8, 100 wide characters of two bytes each make
    // 200 bytes and are refused.
    if (read[0].size() > size_t(longestAdministrativeText))
      return fail(dbc.diag, Msg::InvalidLength);
    return CLI_conDropDbInt(dbc, read[0]);
  });
}

// Only malformed lengths are refused here: a bind file's path and its options may be longer than
// the 128 that database names are held to.
SQLRETURN createPkg(const ApiFunction& api, SQLHDBC hDbc, const NamedText (&texts)[2]) {
  const auto arguments = traced(hDbc, texts);
  return onConnection({api}, hDbc, arguments, [&](cliDbc& dbc) -> SQLRETURN {
    const AppText& file = texts[0].text;
    const AppText& options = texts[1].text;
    if (file.hasBadLength() || options.hasBadLength()) return fail(dbc.diag, Msg::InvalidLength);
    const Texts read(dbc, {file, options});
    if (read.refused()) return SQL_ERROR;
    std::optional<std::string_view> given;
    // Three cases. Null options, or a length of 0, count as left out and reach the worker as
    // nullopt. Options that were given but turn out empty, such as "" with SQL_NTS, are refused as
    // an invalid argument. Anything else is passed on.
    if (!options.isNull() && options.length() != 0) {
      if (read[1].empty()) return fail(dbc.diag, Msg::InvalidArgument);
      given = read[1];
    }
    // A null file name isn't refused here; it reaches the worker as nullopt, apart from an empty
    // one.
    return CLI_conCreatePkgInt(dbc, read.given(0), given);
  });
}

// Both names go to the worker through given(), so it sees whether the collection or the package
// was left out or passed as an empty string.
SQLRETURN dropPkg(const ApiFunction& api, SQLHDBC hDbc, const NamedText (&texts)[2]) {
  const auto arguments = traced(hDbc, texts);
  return onConnection({api}, hDbc, arguments, [&](cliDbc& dbc) -> SQLRETURN {
    const AppText& collection = texts[0].text;
    const AppText& package = texts[1].text;
    if (collection.hasBadLength() || package.hasBadLength())
      return fail(dbc.diag, Msg::InvalidLength);
    const Texts read(dbc, {collection, package});
    if (read.refused()) return SQL_ERROR;
    return CLI_conDropPkgInt(dbc, read.given(0), read.given(1));
  });
}

// SQLReloadConfig writes its message as text, not as a diagnostic record. The length is the whole
// message's, in bytes, so that a caller can tell a cut; a cut success becomes a warning.
void storeLength(SQLSMALLINT* length, size_t bytes) {
  // The length is optional. Without the cap at 32767, a size of 40000 would come out of the 16-bit
  // type as -25536.
  if (length) *length = static_cast<SQLSMALLINT>(std::min<size_t>(bytes, INT16_MAX));
}

SQLRETURN cutWarns(SQLRETURN rc, bool cut) { return cut ? worse(rc, SQL_SUCCESS_WITH_INFO) : rc; }

// Needs a buffer and a capacity of at least 1, which reloadConfig checks before it calls.
SQLRETURN copyNarrow(const ReloadOutcome& outcome, SQLCHAR* buffer, SQLSMALLINT capacity,
                     SQLSMALLINT* length) {
  const std::string_view text = outcome.message;
  // One byte is held back for the NUL. With a capacity of 10 and a message of 12 bytes, 9 are
  // copied, the length says 12 and a success becomes a warning. A capacity of 0 would wrap round
  // to a huge size here.
  const size_t copied = std::min(text.size(), size_t(capacity) - 1);
  std::memcpy(buffer, text.data(), copied);
  // Clears the whole rest of the buffer, at least one byte, which also ends the string.
  std::memset(buffer + copied, 0, size_t(capacity) - copied);
  storeLength(length, text.size());
  return cutWarns(outcome.rc, copied < text.size());
}

// The messages are ASCII, so each byte is one UTF-16 unit. A cut keeps whole units and a NUL.
SQLRETURN copyWide(const ReloadOutcome& outcome, SQLWCHAR* buffer, SQLSMALLINT capacity,
                   SQLSMALLINT* length) {
  const std::string_view text = outcome.message;
  // Bytes, not units: a message of 20 characters reports 40. It is stored before the early return
  // below, so a buffer too small for anything still learns the size.
  storeLength(length, text.size() * sizeof(char16_t));
  // The capacity is in bytes too, and an odd one loses its last byte: 7 bytes hold 3 units, which
  // is two characters and the NUL.
  const size_t units = size_t(capacity) / sizeof(char16_t);
  // A capacity of 1 has no room even for the NUL, so nothing is written. Without this return,
  // units - 1 would wrap round.
  if (units == 0) return cutWarns(outcome.rc, !text.empty());
  const size_t copied = std::min(text.size(), units - 1);
  auto* out = reinterpret_cast<unsigned char*>(buffer);
  // The bound is inclusive: the pass after the last character writes the NUL. Unlike copyNarrow,
  // nothing beyond it is cleared.
  for (size_t i = 0; i <= copied; ++i) {
    const auto unit = static_cast<char16_t>(i < copied ? static_cast<unsigned char>(text[i]) : 0);
    // Copied bytewise, so the application's buffer needn't be aligned for a 16-bit unit.
    std::memcpy(out + i * sizeof unit, &unit, sizeof unit);
  }
  return cutWarns(outcome.rc, copied < text.size());
}

// Char is the buffer's character type, and it has to agree with the copy function, so a narrow
// buffer can't be paired with copyWide.
template <class Char>
SQLRETURN reloadConfig(const ApiFunction& api, SQLUINTEGER property, Char* buffer,
                       SQLSMALLINT capacity, SQLSMALLINT* length,
                       SQLRETURN (*copy)(const ReloadOutcome&, Char*, SQLSMALLINT, SQLSMALLINT*)) {
  // Declared outside the worker because the trace reads it after the worker has run. It starts as
  // an error with no message, which is what a call refused for its buffer shows.
  ReloadOutcome outcome{SQL_ERROR, {}};
  const auto arguments = [&](TraceArgs& t) {
    t.symbol("config_property", ConstKind::Affinity, property).integer("BufferLength", capacity);
    // On entry there is no message yet, so the text is traced only in the later phases.
    if (t.phase() != TraceArgs::Phase::Entry) t.text("DiagInfoString", outcome.message);
  };
  return onNoLatch(api, arguments, [&]() -> SQLRETURN {
    storeLength(length, 0);
    // Tested before the reload, so a call that could not receive the message changes no
    // configuration. There is no handle to post a record to; the return code is the only answer.
    if (!buffer || capacity < 1) return SQL_ERROR;
    outcome = CLI_execReloadConfig(property);
    return copy(outcome, buffer, capacity, length);
  });
}

}  // namespace

// Not exported: the package removal is for the driver's own tools, which call it directly.
SQLRETURN SQLDropPkg(SQLHDBC hDbc, SQLCHAR* szCollection, SQLINTEGER cbCollection,
                     SQLCHAR* szPackage, SQLINTEGER cbPackage) {
  // The administrative strings are passed without toTerminator(), which the connecting calls do
  // apply. The narrow and wide forms of a call should agree on this.
  return dropPkg(Api::DropPkg, hDbc,
                 {{"szCollection", "cbCollection", AppText::narrow(szCollection, cbCollection)},
                  {"szPackage", "cbPackage", AppText::narrow(szPackage, cbPackage)}});
}

SQLRETURN SQLDropPkgW(SQLHDBC hDbc, SQLWCHAR* szCollection, SQLINTEGER cbCollection,
                      SQLWCHAR* szPackage, SQLINTEGER cbPackage) {
  return dropPkg(Api::DropPkgW, hDbc,
                 {{"szCollection", "cbCollection", AppText::wide(szCollection, cbCollection)},
                  {"szPackage", "cbPackage", AppText::wide(szPackage, cbPackage)}});
}

extern "C" {

SQLRETURN SQL_API SQLConnect(SQLHDBC hDbc, SQLCHAR* szDSN, SQLSMALLINT cbDSN, SQLCHAR* szUID,
                             SQLSMALLINT cbUID, SQLCHAR* szAuthStr, SQLSMALLINT cbAuthStr) {
  return connect(Api::Connect, hDbc, AppText::narrow(szDSN, cbDSN).toTerminator(),
                 AppText::narrow(szUID, cbUID).toTerminator(),
                 AppText::narrow(szAuthStr, cbAuthStr).toTerminator());
}

SQLRETURN SQL_API SQLConnectW(SQLHDBC hDbc, SQLWCHAR* szDSN, SQLSMALLINT cbDSN, SQLWCHAR* szUID,
                              SQLSMALLINT cbUID, SQLWCHAR* szAuthStr, SQLSMALLINT cbAuthStr) {
  return connect(Api::ConnectW, hDbc, AppText::wide(szDSN, cbDSN).toTerminator(),
                 AppText::wide(szUID, cbUID).toTerminator(),
                 AppText::wide(szAuthStr, cbAuthStr).toTerminator());
}

// A second symbol for the same body, so a call through it is traced as SQLConnectW. The alias
// names its target by linker symbol, which works because extern "C" leaves the name unmangled and
// the target is defined here.
SQLRETURN SQL_API SQLConnectWInt(SQLHDBC, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*,
                                 SQLSMALLINT) __attribute__((alias("SQLConnectW")));

SQLRETURN SQL_API SQLDriverConnect(SQLHDBC hDbc, SQLHWND hwnd, SQLCHAR* szConnStrIn,
                                   SQLSMALLINT cbConnStrIn, SQLCHAR* szConnStrOut,
                                   SQLSMALLINT cbConnStrOutMax, SQLSMALLINT* pcbConnStrOut,
                                   SQLUSMALLINT fDriverCompletion) {
  return driverConnect(Api::DriverConnect, hDbc, hwnd,
                       {AppText::narrow(szConnStrIn, cbConnStrIn).toTerminator(),
                        OutText::narrow(szConnStrOut, cbConnStrOutMax, pcbConnStrOut)},
                       fDriverCompletion);
}

SQLRETURN SQL_API SQLDriverConnectW(SQLHDBC hDbc, SQLHWND hwnd, SQLWCHAR* szConnStrIn,
                                    SQLSMALLINT cbConnStrIn, SQLWCHAR* szConnStrOut,
                                    SQLSMALLINT cbConnStrOutMax, SQLSMALLINT* pcbConnStrOut,
                                    SQLUSMALLINT fDriverCompletion) {
  return driverConnect(Api::DriverConnectW, hDbc, hwnd,
                       {AppText::wide(szConnStrIn, cbConnStrIn).toTerminator(),
                        OutText::wide(szConnStrOut, cbConnStrOutMax, pcbConnStrOut)},
                       fDriverCompletion);
}

SQLRETURN SQL_API SQLBrowseConnect(SQLHDBC hDbc, SQLCHAR* szConnStrIn, SQLSMALLINT cbConnStrIn,
                                   SQLCHAR* szConnStrOut, SQLSMALLINT cbConnStrOutMax,
                                   SQLSMALLINT* pcbConnStrOut) {
  return browseConnect(Api::BrowseConnect, hDbc,
                       {AppText::narrow(szConnStrIn, cbConnStrIn).toTerminator(),
                        OutText::narrow(szConnStrOut, cbConnStrOutMax, pcbConnStrOut)});
}

SQLRETURN SQL_API SQLBrowseConnectW(SQLHDBC hDbc, SQLWCHAR* szConnStrIn, SQLSMALLINT cbConnStrIn,
                                    SQLWCHAR* szConnStrOut, SQLSMALLINT cbConnStrOutMax,
                                    SQLSMALLINT* pcbConnStrOut) {
  return browseConnect(Api::BrowseConnectW, hDbc,
                       {AppText::wide(szConnStrIn, cbConnStrIn).toTerminator(),
                        OutText::wide(szConnStrOut, cbConnStrOutMax, pcbConnStrOut)});
}

SQLRETURN SQL_API SQLDisconnect(SQLHDBC hDbc) {
  // The frame has no state check: disconnect() has to see the connection in any state, since it
  // picks a different answer for a pending browse, a closed connection and one that is busy.
  return onConnection(
      {Api::Disconnect}, hDbc, [&](TraceArgs& t) { t.handle("hDbc", hDbc); },
      [](cliDbc& dbc) { return disconnect(dbc); });
}

SQLRETURN SQL_API SQLSetConnection(SQLHDBC hDbc) {
  return onConnection(
      {Api::SetConnection}, hDbc, [&](TraceArgs& t) { t.handle("hDbc", hDbc); },
      [](cliDbc& dbc) { return setConnection(dbc); });
}

SQLRETURN SQL_API SQLEndTran(SQLSMALLINT fHandleType, SQLHANDLE hHandle, SQLSMALLINT fType) {
  return endTran(Api::EndTran, fHandleType, hHandle, fType, [&](TraceArgs& t) {
    t.symbol("fHandleType", ConstKind::HandleType, fHandleType).handle("hHandle", hHandle);
    t.symbol("fType", ConstKind::CompletionType, fType);
  });
}

SQLRETURN SQL_API SQLTransact(SQLHENV hEnv, SQLHDBC hDbc, SQLUSMALLINT fType) {
  // The connection wins when both handles are given, and hEnv is then only traced. With a null
  // hDbc the call ends the work of the whole environment.
  return endTran(Api::Transact, hDbc ? SQL_HANDLE_DBC : SQL_HANDLE_ENV, hDbc ? hDbc : hEnv,
                 static_cast<SQLSMALLINT>(fType), [&](TraceArgs& t) {
                   t.handle("hEnv", hEnv).handle("hDbc", hDbc);
                   t.symbol("fType", ConstKind::CompletionType, fType);
                 });
}

SQLRETURN SQL_API SQLCreateDb(SQLHDBC hDbc, SQLCHAR* szDBIn, SQLINTEGER cbDBIn,
                              SQLCHAR* szCodesetIn, SQLINTEGER cbCodesetIn, SQLCHAR* szModeIn,
                              SQLINTEGER cbModeIn) {
  return createDb(Api::CreateDb, hDbc,
                  {{"szDBIn", "cbDBIn", AppText::narrow(szDBIn, cbDBIn)},
                   {"szCodesetIn", "cbCodesetIn", AppText::narrow(szCodesetIn, cbCodesetIn)},
                   {"szModeIn", "cbModeIn", AppText::narrow(szModeIn, cbModeIn)}});
}

SQLRETURN SQL_API SQLCreateDbW(SQLHDBC hDbc, SQLWCHAR* pszDBW, SQLINTEGER cbDB,
                               SQLWCHAR* pszCodeSetW, SQLINTEGER cbCodeSet, SQLWCHAR* pszModeW,
                               SQLINTEGER cbMode) {
  // The names in the trace follow this function's own parameters, which differ from those of the
  // narrow form.
  return createDb(Api::CreateDbW, hDbc,
                  {{"pszDBW", "cbDB", AppText::wide(pszDBW, cbDB)},
                   {"pszCodeSetW", "cbCodeSet", AppText::wide(pszCodeSetW, cbCodeSet)},
                   {"pszModeW", "cbMode", AppText::wide(pszModeW, cbMode)}});
}

SQLRETURN SQL_API SQLDropDb(SQLHDBC hDbc, SQLCHAR* szDBIn, SQLINTEGER cbDBIn) {
  return dropDb(Api::DropDb, hDbc, {"szDBIn", "cbDBIn", AppText::narrow(szDBIn, cbDBIn)});
}

SQLRETURN SQL_API SQLDropDbW(SQLHDBC hDbc, SQLWCHAR* pszDBW, SQLINTEGER cbDB) {
  return dropDb(Api::DropDbW, hDbc, {"pszDBW", "cbDB", AppText::wide(pszDBW, cbDB)});
}

SQLRETURN SQL_API SQLCreatePkg(SQLHDBC hDbc, SQLCHAR* szBindFileNameIn, SQLINTEGER cbBindFileNameIn,
                               SQLCHAR* szBindOpts, SQLINTEGER cbBindOpts) {
  return createPkg(Api::CreatePkg, hDbc,
                   {{"szBindFileNameIn", "cbBindFileNameIn",
                     AppText::narrow(szBindFileNameIn, cbBindFileNameIn)},
                    {"szBindOpts", "cbBindOpts", AppText::narrow(szBindOpts, cbBindOpts)}});
}

SQLRETURN SQL_API SQLCreatePkgW(SQLHDBC hDbc, SQLWCHAR* szBindFileNameIn,
                                SQLINTEGER cbBindFileNameIn, SQLWCHAR* szBindOpts,
                                SQLINTEGER cbBindOpts) {
  return createPkg(
      Api::CreatePkgW, hDbc,
      {{"szBindFileNameIn", "cbBindFileNameIn", AppText::wide(szBindFileNameIn, cbBindFileNameIn)},
       {"szBindOpts", "cbBindOpts", AppText::wide(szBindOpts, cbBindOpts)}});
}

SQLRETURN SQL_API SQLReloadConfig(SQLUINTEGER ConfigProperty, SQLCHAR* DiagInfoString,
                                  SQLSMALLINT BufferLength, SQLSMALLINT* StringLengthPtr) {
  return reloadConfig(Api::ReloadConfig, ConfigProperty, DiagInfoString, BufferLength,
                      StringLengthPtr, copyNarrow);
}

// BufferLength counts bytes, not characters: a buffer of 100 SQLWCHARs is passed as 200.
SQLRETURN SQL_API SQLReloadConfigW(SQLUINTEGER ConfigProperty, SQLWCHAR* DiagInfoString,
                                   SQLSMALLINT BufferLength, SQLSMALLINT* StringLengthPtr) {
  return reloadConfig(Api::ReloadConfigW, ConfigProperty, DiagInfoString, BufferLength,
                      StringLengthPtr, copyWide);
}

}  // extern "C"

}  // namespace zn8
