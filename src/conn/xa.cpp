// XA connections: the open and close of a connection made for a transaction manager, and the
// verbs that the manager calls on it through the resource table. Each verb goes to the resource
// manager's switch under the connection's latch, and a failure is posted on the connection.
#include "conn/xa.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

#include "api/handle_table.h"
#include "blocks/secret.h"
#include "config/files.h"
#include "conn/internal.h"
#include "conn/session.h"
#include "platform/drda/resource_manager.h"
#include "platform/log/log.h"
#include "platform/sqlcode.h"
#include "request/request.h"

namespace zn8 {
namespace {

constexpr int rmidBase = 10000;
constexpr size_t longestOpenString = 256;
constexpr long endFailed = ZN8XA_END_FAILED;
constexpr std::string_view iniFileName = "zn8cli.ini";

int rmidOf(const cliDbc& dbc) { return static_cast<int>(dbc.hDbc) + rmidBase; }

// The branches that the server holds open with their locks (associated, suspended, or ended and
// not yet prepared, committed or rolled back), each with the connection that started it. A manager
// may settle a branch through any connection, so the record is the process's.
struct OpenBranch {
  XID xid;
  HandleValue connection;
};

std::mutex openBranchesLatch;
Lasting<std::vector<OpenBranch>> openBranches;

bool sameBranch(const XID& one, const XID& other) {
  const auto length = [](const XID& xid) {
    return static_cast<size_t>(
        std::clamp(xid.gtrid_length + xid.bqual_length, 0L, static_cast<long>(XIDDATASIZE)));
  };
  return one.formatID == other.formatID && one.gtrid_length == other.gtrid_length &&
         one.bqual_length == other.bqual_length &&
         std::equal(one.data, one.data + length(one), other.data);
}

bool isRealBranch(const XID* xid) { return xid && xid->formatID != -1; }

// Made room for before the start, so that a branch the server opened is always recorded.
bool roomForBranch() {
  const std::lock_guard latch(openBranchesLatch);
  try {
    openBranches->reserve(openBranches->size() + 1);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void recordBranch(const XID& xid, HandleValue connection) {
  const std::lock_guard latch(openBranchesLatch);
  const auto known = std::ranges::find_if(
      *openBranches, [&](const OpenBranch& open) { return sameBranch(open.xid, xid); });
  if (known == openBranches->end()) openBranches->push_back({xid, connection});
}

void forgetBranch(const XID& xid) {
  const std::lock_guard latch(openBranchesLatch);
  std::erase_if(*openBranches, [&](const OpenBranch& open) { return sameBranch(open.xid, xid); });
}

void forgetBranchesOf(HandleValue connection) {
  const std::lock_guard latch(openBranchesLatch);
  std::erase_if(*openBranches,
                [&](const OpenBranch& open) { return open.connection == connection; });
}

// The resource manager's account of its last failure, as a server's error. A verb runs on a link
// that was made, so a link that fails under it is no connect that failed.
void postResourceManagerError(int rmid, cliDiagArea& diag, StmtType kind) {
  sqlca ca = emptySqlca();
  if (!zn8XaGetInfo(rmid, 0, ca) || ca.sqlcode >= 0) {
    fail(diag, Msg::UnexpectedFailure);
    return;
  }
  CLI_errPostServerError(ca, diag, {.kind = kind});
}

// The resource manager's connection is gone: so is the connection's.
void loseConnection(cliDbc& dbc) {
  dbc.connState = ConnState::Lost;
  dbc.fXaBranchActive = false;
  forgetBranchesOf(dbc.hDbc);
  xaWithdrawConnection(rmidOf(dbc));
  dbc.pConHandle.reset();
  fail(dbc.diag, Msg::ConnectionFailedInTransaction);
}

bool isRollbackOnly(int code) { return code >= XA_RBBASE && code <= XA_RBEND; }

// Whether the server holds nothing of the branch open after a prepare, commit, rollback or forget
// answered `code`: it is prepared and left for recovery, finished, rolled back, or unknown there.
bool settles(int code) {
  return code == XA_OK || code == XA_RDONLY || code == XAER_NOTA || isRollbackOnly(code);
}

void noteOutcome(XID* xid, int code) {
  if (isRealBranch(xid) && settles(code)) forgetBranch(*xid);
}

void postVerbFailure(cliDbc& dbc, XID* xid, int code) {
  const int rmid = rmidOf(dbc);
  postResourceManagerError(rmid, dbc.diag, StmtType::Undefined);
  if (code == XAER_RMFAIL || code == XAER_RMERR) loseConnection(dbc);
  if (isRollbackOnly(code)) noteOutcome(xid, zn8xaSwitch->xa_rollback(xid, rmid, TMNOFLAGS));
}

enum class Failing : uint8_t { NonZero, NonZeroOrNotFound, Negative, NotOkOrReadOnly, Never };

bool fails(Failing rule, int code) {
  switch (rule) {
    case Failing::NonZero: return code != XA_OK;
    case Failing::NonZeroOrNotFound: return code != XA_OK && code != XAER_NOTA;
    case Failing::Negative: return code < 0;
    case Failing::NotOkOrReadOnly: return code != XA_OK && code != XA_RDONLY;
    case Failing::Never: return false;
  }
  return true;
}

// The frame of a verb: the latch, the connection, the switch, the diagnostics. A verb that a
// coordinator calls from inside the driver's callback runs under the latch that the driver's call
// holds for it.
template <class Call, class After>
int runVerb(SQLHDBC handle, XID* xid, Failing rule, Call call, After after) {
  const HandleValue number = connectionNumber(SQL_HANDLE_DBC, handle);
  if (number == 0) return XAER_INVAL;
  const HeldLatch latch = CLI_dstRequestHLatch(number, false);
  cliDbc* dbc = findConnection(number);
  if (!dbc) return XAER_INVAL;
  if (!dbc->fConnectWithXa) {
    after(*dbc, XAER_INVAL);
    return XAER_INVAL;
  }
  // What a verb reports is of this verb alone.
  CLI_errClearDiags(dbc->diag);
  if (dbc->pConHandle) CLI_sqlInstallInterface(*dbc);
  int code = XAER_RMFAIL;
  try {
    code = call(rmidOf(*dbc));
  } catch (const std::bad_alloc&) {
    // Memory that ran out within the verb leaves unknown where the conversation stands.
    fail(dbc->diag, Msg::OutOfMemory);
    loseConnection(*dbc);
    after(*dbc, code);
    return code;
  }
  if (fails(rule, code)) postVerbFailure(*dbc, xid, code);
  after(*dbc, code);
  return code;
}

template <class Call>
int runVerb(SQLHDBC handle, XID* xid, Failing rule, Call call) {
  return runVerb(handle, xid, rule, call, [](cliDbc&, int) {});
}

int xaCommit(SQLHDBC handle, XID* xid, long flags) {
  return runVerb(handle, xid, Failing::NonZeroOrNotFound, [&](int rmid) {
    const int code = zn8xaSwitch->xa_commit(xid, rmid, flags);
    if (code == XAER_RMERR) {
      pdLog(LogLevel::Severe, "CLI_xaCommit", "xa_commit returned " + std::to_string(code));
    }
    noteOutcome(xid, code);
    // A branch whose outcome is unknown is never reported as committed.
    return code == XAER_RMERR || code == XA_RETRY ? XAER_RMFAIL : code;
  });
}

// A failed end marks the branch rollback-only and reports nothing. An end with TMFAIL asks the
// same: XA answers it with the rollback code that says the branch is now rollback-only, which is
// no failure of the end, and the branch waits for the manager's rollback. After any end the
// connection commits on its own again, as it did before the start.
Failing endFailureRule(long flags) {
  if ((flags & endFailed) != 0) return Failing::Never;
  return (flags & TMFAIL) != 0 ? Failing::Negative : Failing::NonZero;
}

int xaEnd(SQLHDBC handle, XID* xid, long flags) {
  const bool failing = (flags & endFailed) != 0;
  return runVerb(
      handle, xid, endFailureRule(flags),
      [&](int rmid) { return zn8xaSwitch->xa_end(xid, rmid, failing ? TMFAIL : flags); },
      [&](cliDbc& dbc, int code) {
        // An ended or suspended branch keeps its work and locks until the manager settles it.
        if (code == XAER_NOTA && isRealBranch(xid)) forgetBranch(*xid);
        dbc.fXaBranchActive = false;
        if (!std::exchange(dbc.fXaAutoCommitSuspended, false)) return;
        dbc.options.fAutoCommit = true;
      });
}

int xaForget(SQLHDBC handle, XID* xid) {
  return runVerb(handle, xid, Failing::NonZero, [&](int rmid) {
    const int code = zn8xaSwitch->xa_forget(xid, rmid, TMNOFLAGS);
    noteOutcome(xid, code);
    return code;
  });
}

int xaNoOp() { return XA_OK; }

int xaPrepare(SQLHDBC handle, XID* xid) {
  return runVerb(handle, xid, Failing::NotOkOrReadOnly, [&](int rmid) {
    const int code = zn8xaSwitch->xa_prepare(xid, rmid, TMNOFLAGS);
    noteOutcome(xid, code);
    return code;
  });
}

int xaRecover(SQLHDBC handle, XID* xids, long count, long flags) {
  return runVerb(handle, nullptr, Failing::Negative,
                 [&](int rmid) { return zn8xaSwitch->xa_recover(xids, count, rmid, flags); });
}

int xaRollback(SQLHDBC handle, XID* xid) {
  return runVerb(handle, xid, Failing::NonZero, [&](int rmid) {
    const int code = zn8xaSwitch->xa_rollback(xid, rmid, TMNOFLAGS);
    noteOutcome(xid, code);
    return code;
  });
}

int xaNoOpValue(SQLHDBC, int*) { return XA_OK; }

// The work of a branch is the manager's to commit: the connection stops committing on its own.
int xaStart(SQLHDBC handle, XID* xid, long flags) {
  return runVerb(
      handle, xid, Failing::NonZero,
      [&](int rmid) {
        if (isRealBranch(xid) && !roomForBranch()) return XAER_RMERR;
        return zn8xaSwitch->xa_start(xid, rmid, flags);
      },
      [&](cliDbc& dbc, int code) {
        if (code != XA_OK || !isRealBranch(xid)) return;
        recordBranch(*xid, dbc.hDbc);
        dbc.fXaBranchActive = true;
        if (!dbc.options.fAutoCommit) return;
        dbc.options.fAutoCommit = false;
        dbc.fXaAutoCommitSuspended = true;
      });
}

constexpr zn8XaResourceTable resourceTable{
    .commit = xaCommit,
    .end = xaEnd,
    .forget = xaForget,
    .noOp = xaNoOp,
    .prepare = xaPrepare,
    .recover = xaRecover,
    .rollback = xaRollback,
    .noOpValue = xaNoOpValue,
    .start = xaStart,
};

bool given(std::string_view part) { return !part.empty(); }

// A comma or an equals sign would end the value and start another option.
bool fitsOpenString(std::string_view part) { return part.find_first_of(",=") == part.npos; }

int32_t iniSetting(std::string_view keyword, std::string_view dataSource) {
  const int32_t common = iniNumber(iniFileName, commonSection, keyword, 0);
  return common != 0 ? common : iniNumber(iniFileName, dataSource, keyword, 0);
}

}  // namespace

const zn8XaResourceTable& CLI_xaResourceTable() { return resourceTable; }

bool CLI_xaHoldsOpenBranch(const cliDbc& dbc) {
  const std::lock_guard latch(openBranchesLatch);
  return std::ranges::any_of(*openBranches,
                             [&](const OpenBranch& open) { return open.connection == dbc.hDbc; });
}

void CLI_xaForgetBranchesOf(const cliDbc& dbc) { forgetBranchesOf(dbc.hDbc); }

std::optional<String> CLI_xaOpenString(const XaOpenParts& parts) {
  if (!fitsOpenString(parts.dataSource) || !fitsOpenString(parts.user) ||
      !fitsOpenString(parts.password)) {
    return std::nullopt;
  }
  String text = "DB=";
  text += parts.dataSource;
  if (given(parts.user)) {
    text += ",UID=";
    text += parts.user;
  }
  if (given(parts.password)) {
    text += ",PWD=";
    text += parts.password;
  }
  text += ",TPM=JTA";
  text += parts.localCommits ? ",LCS=T" : ",LCS=F";
  if (parts.timeout != 0) {
    text += ",XT=";
    text += std::to_string(parts.timeout);
  }
  if (parts.node) {
    text += ",NODE=";
    text += std::to_string(*parts.node);
  }
  if (parts.convertWideToDbCodePage) text += ",DBCP=T";
  if (text.size() > longestOpenString) return std::nullopt;
  return text;
}

SQLRETURN CLI_xaOpen(cliDbc& dbc, cliDiagArea& diag) {
  const std::string_view dataSource = dbc.databaseName;
  if (dataSource.empty()) return fail(diag, Msg::InvalidArgument);
  XaOpenParts parts{.dataSource = dataSource,
                    .user = dbc.userId,
                    .password = dbc.password.view(),
                    .localCommits = iniSetting("XALCS", dataSource) != 0,
                    .timeout = iniSetting("XATIMEOUT", dataSource),
                    .convertWideToDbCodePage = dbc.can(Capability::ConvertWCharToDbCodePage)};
  if (dbc.fConnectNodeGiven) {
    if (dbc.connectNode != DbcConfig::catalogNode) parts.node = dbc.connectNode;
    dbc.fConnectNodeGiven = parts.node.has_value();
  }
  std::optional<String> info = CLI_xaOpenString(parts);
  if (!info) return fail(diag, Msg::InvalidArgument);

  const int rmid = rmidOf(dbc);
  const auto open = [&](zn8UCinterface& uci, const ConnectParameters& parameters, sqlca& ca) {
    xaOfferConnection(rmid, uci, parameters);
    const int code = zn8xaSwitch->xa_open(info->c_str(), rmid, TMNOFLAGS);
    // The connect's own SQLCA names the server's product, by which its replies are known.
    if (code == XA_OK) {
      zn8XaGetInfo(rmid, 0, ca);
      return Zrc::Ok;
    }
    if (!zn8XaGetInfo(rmid, 0, ca) || ca.sqlcode >= 0) {
      sqlzRcToSqlca(ca, "clixaopn", Zrc::ProtocolError);
    }
    xaWithdrawConnection(rmid);
    return Zrc::SqlcaFilled;
  };
  sqlca& ca = dbc.sqlcaConn;
  const SQLRETURN rc = CLI_conConnectHandle(dbc, ca, diag, open);
  wipe(*info);
  if (failed(rc)) {
    dbc.connState = ConnState::Lost;
    return rc;
  }
  forgetBranchesOf(dbc.hDbc);
  dbc.fXaConHandle = false;
  dbc.options.fAutoCommit = true;
  dbc.fXaAutoCommitSuspended = false;
  dbc.fAsyncAllowed = false;
  dbc.options.stmtDefaults.stmtDefaultWord.clear(CursorAttr::WithHold);
  return rc;
}

SQLRETURN CLI_xaClose(cliDbc& dbc, cliDiagArea& diag) {
  const int rmid = rmidOf(dbc);
  CLI_sqlInstallInterface(dbc);
  if (zn8xaSwitch->xa_close(nullptr, rmid, TMNOFLAGS) != XA_OK) {
    dbc.connState = ConnState::Lost;
    postResourceManagerError(rmid, diag, StmtType::Connect);
    return SQL_ERROR;
  }
  dbc.fConnectWithXa = false;
  return SQL_SUCCESS;
}

}  // namespace zn8
