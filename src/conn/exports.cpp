// The exported functions that open and close connections and end their units of work.
#include "api/frame.h"
#include "config/config.h"
#include "conn/internal.h"
#include "conn/session.h"
#include "descr/state.h"

namespace zn8 {
namespace {

constexpr StateCheck<cliDbc> unconnected{
    [](const cliDbc& dbc) { return dbc.connState == ConnState::Allocated && !dbc.pConHandle; },
    Msg::ConnectionInUse};

// The string arguments of a call, in the application's code page. They may hold passwords.
template <size_t count>
class Texts {
 public:
  Texts(cliDbc& dbc, const AppText (&arguments)[count]) {
    for (size_t i = 0; i < count && !failed(rc_); ++i) {
      rc_ = arguments[i].read(dbc, dbc.cpLocalChar, texts_[i], dbc.diag);
    }
  }
  Texts(const Texts&) = delete;
  ~Texts() {
    for (String& text : texts_) wipe(text);
  }

  bool refused() const { return failed(rc_); }
  std::string_view operator[](size_t index) const { return texts_[index]; }

 private:
  std::array<String, count> texts_;
  SQLRETURN rc_ = SQL_SUCCESS;
};

void noteEncoding(cliDbc& dbc, AppText argument) {
  if (argument.isWide() && !dbc.fAnsiAppSet && !dbc.fDisableUnicode) {
    dbc.fUnicodeApp = dbc.fUnicodeClient = true;
  }
}

SQLRETURN connect(const ApiFunction& api, SQLHDBC hDbc, AppText dsn, AppText user,
                  AppText password) {
  const auto arguments = [&](TraceArgs& t) {
    t.handle("hDbc", hDbc).text("szDSN", dsn).integer("cbDSN", dsn.length());
    t.text("szUID", user).integer("cbUID", user.length());
    t.password("szAuthStr", password).integer("cbAuthStr", password.length());
  };
  return onConnection({api, {unconnected}, Trait::Connects}, hDbc, arguments,
                      [&](cliDbc& dbc) -> SQLRETURN {
                        noteEncoding(dbc, dsn);
                        const Texts texts(dbc, {dsn, user, password});
                        if (texts.refused()) return SQL_ERROR;
                        return CLI_conConnectInt(dbc, {texts[0], texts[1], texts[2], {}});
                      });
}

// The connection string that an application gives, and the buffer for the one it gets back.
struct ConnectionStrings {
  AppText in;
  OutText out;

  void trace(TraceArgs& t) const {
    t.connectionString("szConnStrIn", in).integer("cbConnStrIn", in.length());
    t.outConnectionString("szConnStrOut", out).integer("cbConnStrOutMax", out.capacity());
    t.outInteger("pcbConnStrOut", out.lengthPtr());
  }

  SQLRETURN use(cliDbc& dbc, FunctionRef<SQLRETURN(std::string_view)> worker) const {
    noteEncoding(dbc, in);
    out.setLength(0);
    if (out.data() != nullptr && out.capacity() < 0) return fail(dbc.diag, Msg::InvalidLength);
    const Texts texts(dbc, {in});
    if (texts.refused()) return SQL_ERROR;
    return worker(texts[0]);
  }
};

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
      given.connStrOut = &strings.out;
      given.hwnd = hwnd;
      given.fDriverCompletion = fDriverCompletion;
      return CLI_conProcessKeywords(dbc, given);
    });
  });
}

SQLRETURN browseConnect(const ApiFunction& api, SQLHDBC hDbc, ConnectionStrings strings) {
  const auto arguments = [&](TraceArgs& t) { strings.trace(t.handle("hDbc", hDbc)); };
  return onConnection({api, {unconnected}, Trait::Connects}, hDbc, arguments, [&](cliDbc& dbc) {
    return strings.use(dbc, [&](std::string_view connStrIn) {
      return CLI_conBrowseConnectInt(dbc, connStrIn, strings.out);
    });
  });
}

SQLRETURN disconnect(cliDbc& dbc) {
  if (std::exchange(dbc.fBrowsePending, false)) return SQL_SUCCESS;
  if (dbc.connState == ConnState::Allocated) return fail(dbc.diag, Msg::ConnectionClosed);
  if (isInBatch(dbc) || isWaitingForData(dbc)) return fail(dbc.diag, Msg::FunctionSequenceError);
  return CLI_conDisconnectInt(dbc);
}

// Calls don't depend on a current connection, so there is nothing to switch.
SQLRETURN setConnection(cliDbc& dbc) {
  if (dbc.connState == ConnState::Allocated) return fail(dbc.diag, Msg::ConnectionClosed);
  return SQL_SUCCESS;
}

SQLRETURN endTran(const ApiFunction& api, SQLSMALLINT handleType, SQLHANDLE handle,
                  SQLSMALLINT fType, TraceArguments arguments) {
  const auto end = [&](auto& block) { return endTransaction(block, fType); };
  const auto refuse = [](auto& block) { return fail(block.diag, Msg::InvalidOption); };
  switch (handleType) {
    case SQL_HANDLE_ENV: return onEnvironment({api}, handle, arguments, end);
    case SQL_HANDLE_DBC: return onConnection({api}, handle, arguments, end);
    case SQL_HANDLE_STMT: return onStatement({api}, handle, arguments, refuse);
    case SQL_HANDLE_DESC: return onDescriptor({api}, handle, arguments, refuse);
    default: return SQL_INVALID_HANDLE;
  }
}

}  // namespace

extern "C" {

SQLRETURN SQL_API SQLConnect(SQLHDBC hDbc, SQLCHAR* szDSN, SQLSMALLINT cbDSN, SQLCHAR* szUID,
                             SQLSMALLINT cbUID, SQLCHAR* szAuthStr, SQLSMALLINT cbAuthStr) {
  return connect(Api::Connect, hDbc, AppText::narrow(szDSN, cbDSN), AppText::narrow(szUID, cbUID),
                 AppText::narrow(szAuthStr, cbAuthStr));
}

SQLRETURN SQL_API SQLConnectW(SQLHDBC hDbc, SQLWCHAR* szDSN, SQLSMALLINT cbDSN, SQLWCHAR* szUID,
                              SQLSMALLINT cbUID, SQLWCHAR* szAuthStr, SQLSMALLINT cbAuthStr) {
  return connect(Api::ConnectW, hDbc, AppText::wide(szDSN, cbDSN), AppText::wide(szUID, cbUID),
                 AppText::wide(szAuthStr, cbAuthStr));
}

SQLRETURN SQL_API SQLConnectWInt(SQLHDBC, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*,
                                 SQLSMALLINT) __attribute__((alias("SQLConnectW")));

SQLRETURN SQL_API SQLDriverConnect(SQLHDBC hDbc, SQLHWND hwnd, SQLCHAR* szConnStrIn,
                                   SQLSMALLINT cbConnStrIn, SQLCHAR* szConnStrOut,
                                   SQLSMALLINT cbConnStrOutMax, SQLSMALLINT* pcbConnStrOut,
                                   SQLUSMALLINT fDriverCompletion) {
  return driverConnect(Api::DriverConnect, hDbc, hwnd,
                       {AppText::narrow(szConnStrIn, cbConnStrIn),
                        OutText::narrow(szConnStrOut, cbConnStrOutMax, pcbConnStrOut)},
                       fDriverCompletion);
}

SQLRETURN SQL_API SQLDriverConnectW(SQLHDBC hDbc, SQLHWND hwnd, SQLWCHAR* szConnStrIn,
                                    SQLSMALLINT cbConnStrIn, SQLWCHAR* szConnStrOut,
                                    SQLSMALLINT cbConnStrOutMax, SQLSMALLINT* pcbConnStrOut,
                                    SQLUSMALLINT fDriverCompletion) {
  return driverConnect(Api::DriverConnectW, hDbc, hwnd,
                       {AppText::wide(szConnStrIn, cbConnStrIn),
                        OutText::wide(szConnStrOut, cbConnStrOutMax, pcbConnStrOut)},
                       fDriverCompletion);
}

SQLRETURN SQL_API SQLBrowseConnect(SQLHDBC hDbc, SQLCHAR* szConnStrIn, SQLSMALLINT cbConnStrIn,
                                   SQLCHAR* szConnStrOut, SQLSMALLINT cbConnStrOutMax,
                                   SQLSMALLINT* pcbConnStrOut) {
  return browseConnect(Api::BrowseConnect, hDbc,
                       {AppText::narrow(szConnStrIn, cbConnStrIn),
                        OutText::narrow(szConnStrOut, cbConnStrOutMax, pcbConnStrOut)});
}

SQLRETURN SQL_API SQLBrowseConnectW(SQLHDBC hDbc, SQLWCHAR* szConnStrIn, SQLSMALLINT cbConnStrIn,
                                    SQLWCHAR* szConnStrOut, SQLSMALLINT cbConnStrOutMax,
                                    SQLSMALLINT* pcbConnStrOut) {
  return browseConnect(Api::BrowseConnectW, hDbc,
                       {AppText::wide(szConnStrIn, cbConnStrIn),
                        OutText::wide(szConnStrOut, cbConnStrOutMax, pcbConnStrOut)});
}

SQLRETURN SQL_API SQLDisconnect(SQLHDBC hDbc) {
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
  return endTran(Api::Transact, hDbc ? SQL_HANDLE_DBC : SQL_HANDLE_ENV, hDbc ? hDbc : hEnv,
                 static_cast<SQLSMALLINT>(fType), [&](TraceArgs& t) {
                   t.handle("hEnv", hEnv).handle("hDbc", hDbc);
                   t.symbol("fType", ConstKind::CompletionType, fType);
                 });
}

SQLRETURN SQL_API SQLCreateDbW(SQLHDBC hDbc, SQLWCHAR* pszDBW, SQLINTEGER cbDB,
                               SQLWCHAR* pszCodeSetW, SQLINTEGER cbCodeSet, SQLWCHAR* pszModeW,
                               SQLINTEGER cbMode) {
  const AppText name = AppText::wide(pszDBW, cbDB);
  const AppText codeSet = AppText::wide(pszCodeSetW, cbCodeSet);
  const AppText mode = AppText::wide(pszModeW, cbMode);
  const auto arguments = [&](TraceArgs& t) {
    t.handle("hDbc", hDbc).text("pszDBW", name).integer("cbDB", cbDB);
    t.text("pszCodeSetW", codeSet).integer("cbCodeSet", cbCodeSet);
    t.text("pszModeW", mode).integer("cbMode", cbMode);
  };
  return onConnection({Api::CreateDbW}, hDbc, arguments, [&](cliDbc& dbc) -> SQLRETURN {
    const Texts texts(dbc, {name, codeSet, mode});
    return texts.refused() ? SQL_ERROR : CLI_conCreateDbInt(dbc, texts[0], texts[1], texts[2]);
  });
}

SQLRETURN SQL_API SQLDropDbW(SQLHDBC hDbc, SQLWCHAR* pszDBW, SQLINTEGER cbDB) {
  const AppText name = AppText::wide(pszDBW, cbDB);
  const auto arguments = [&](TraceArgs& t) {
    t.handle("hDbc", hDbc).text("pszDBW", name).integer("cbDB", cbDB);
  };
  return onConnection({Api::DropDbW}, hDbc, arguments, [&](cliDbc& dbc) -> SQLRETURN {
    const Texts texts(dbc, {name});
    return texts.refused() ? SQL_ERROR : CLI_conDropDbInt(dbc, texts[0]);
  });
}

}  // extern "C"

}  // namespace zn8
