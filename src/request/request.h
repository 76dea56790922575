// Requests to the server, and what their replies do to a connection and its statements.
#pragma once

#include "api/handles.h"
#include "platform/drda/drda.h"

namespace zn8 {

// The frame of every request. Making it readies the interface, which the connection must have; its
// end leaves the connection ready for the next request.
class Request {
 public:
  Request(cliDbc& dbc, cliDiagArea& diag, cliStmt* stmt = nullptr);
  Request(const Request&) = delete;
  ~Request();

  zn8UCinterface& uci() const { return *dbc_.pConHandle; }

  // Announces a reply, before the call of the protocol layer that causes it.
  void expect(cliReplyKind kind);
  // Lets a commit ride with the next call of the protocol layer.
  void endUnitOfWork();
  // Makes that call send the queue, unless one of these reasons holds it back.
  void endChainUnless(Flags<ChainReason> reasons);

  // Sends what is still queued, unless a chain is open, and gives the result. `rc` is what the
  // protocol layer returned; a failure that no reply has explained is posted in the name of
  // `module`, as an operation of `kind`.
  SQLRETURN finish(Zrc rc, std::string_view module, StmtType kind);

 private:
  void withdrawEntries() noexcept;
  void complete() noexcept;

  cliDbc& dbc_;
  cliDiagArea& diag_;
  cliStmt* stmt_;
  cliDiagArea* outerDiag_;
  cliStmt* outerStmt_;
  size_t firstEntry_;  // of its own in the reply queue
  bool completed_ = false;
};

// Makes the connection the owner of its interface and gives it the driver's callbacks.
void CLI_sqlInstallInterface(cliDbc& dbc);

// Holds requests back from now on, until one is made with no reason left to wait.
void CLI_sqlOpenChain(cliDbc& dbc, ChainReason reason);
// Ends a chain by sending what is queued. The outcome is in `flReplyStatus`.
void CLI_sqlFlushRequests(cliDbc& dbc);
void CLI_sqlFreePendingStmts(cliDbc& dbc) noexcept;

// What the replies so far amount to.
SQLRETURN replyResult(const cliDbc& dbc);

SQLRETURN CLI_sqlCommit(cliDbc& dbc, cliDiagArea& diag);
SQLRETURN CLI_sqlRollback(cliDbc& dbc, cliDiagArea& diag);

// Asks the server for `stmt.pDescribeDD`, at the connection's describe level.
SQLRETURN CLI_sqlDescribe(cliStmt& stmt, cliDiagArea& diag);

// Closes and releases the statement's cursor, and commits if autocommit asks for it.
SQLRETURN CLI_sqlCloseQuery(cliStmt& stmt, cliDiagArea& diag);

// Frees the LOB locators that the statement's last fetch left.
SQLRETURN CLI_sqlFreeLocators(cliStmt& stmt, cliDiagArea& diag);

// Turns one reply into diagnostics, status bits and statement state.
Zrc CLI_sqlCompleteCallback(zn8UCinterface& uci, Zrc rc);

// Makes cursors and prepared statements follow the server at the end of a unit of work.
struct TransactionEnd {
  bool rollback = false;
  bool processCursors = true;
  bool forceReset = false;  // no statement stays prepared
  bool afterReroute = false;
};
SQLRETURN CLI_utlEndTransaction(cliDbc& dbc, TransactionEnd end, cliDiagArea& diag);

// The server is gone: leaves the connection unconnected, and says so unless `diag` does already.
// The interface stays, without a session, until the disconnect. Always SQL_ERROR.
SQLRETURN CLI_sqlTerminateReply(cliDbc& dbc, cliDiagArea& diag);

// Logs the state of the connection when the SQLCODE is one that Zn8DumpSQLCodes lists.
void CLI_sqlConnInfoReport(cliDbc& dbc, const sqlca& ca);

}  // namespace zn8

extern "C" int32_t CLIO_CALLBACK_COMPLETE(zn8::zn8UCinterface* uci, int32_t rc);
