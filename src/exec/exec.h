// Preparing and executing statements.
#pragma once

#include <zn8cli.h>

#include <string_view>

#include "blocks/functions.h"
#include "blocks/handles.h"
#include "blocks/text.h"
#include "platform/function_ref.h"
#include "platform/os/os.h"

namespace zn8 {

struct cliDbc;
struct cliDiagArea;
struct cliStmt;

// ---- Making, closing and releasing statements ----

// A statement for the application, which driver/ makes; null, with HY014 on the connection, when
// no handle is left.
cliStmt* CLI_allocNewStmt(cliDbc& dbc);
// A statement of the driver's own, which no handle reaches, made the same way. It is ended by
// SQL_DROP.
cliStmt& CLI_allocInternalStmt(cliDbc& dbc);
// The options that a new statement starts with: its connection's defaults, fitted to the server
// and to MultiConnect, and the collection of its packages.
void CLI_execInitStmtOptions(cliStmt& stmt);

// A drop ends the statement even when its close fails, so `diag` must outlive the statement.
SQLRETURN CLI_allocFreeStmt(cliStmt& stmt, FreeStmt option, cliDiagArea& diag);

// Drops a statement of the application, and keeps its handle for the next if none is kept yet.
SQLRETURN CLI_allocCacheStmt(cliStmt& stmt);
SQLRETURN closeCursor(cliStmt& stmt);

// The collection of the packages that a statement of this REOPT setting runs in: those that
// re-optimise have collections of their own.
String CLI_optReoptCollection(const cliDbc& dbc, int32_t reopt);

// ---- Preparing and executing ----
//
// Each takes the diagnostics area that receives the records of the call: the statement's own from
// the exports, the caller's for the driver's own statements.

// Scans `text` into the statement, and prepares it at once, later with its first execution, or on
// the client alone. `page` is the text's code page (sqlTextPage); 0: the application's 8-bit page.
SQLRETURN CLI_execPrepare(cliStmt& stmt, std::string_view text, cliDiagArea& diag,
                          CodePage page = 0);
// The driver's own "CALL name(?,...)" on an application's statement, prepared as it stands.
SQLRETURN CLI_execPrepareOwnCall(cliStmt& stmt, std::string_view text, cliDiagArea& diag);
// The same CALL again, where the caller knows that the statement's section still holds it prepared
// on the server: the statement is set up as for its prepare, and the execution sends none.
SQLRETURN CLI_execTakeOwnCallAgain(cliStmt& stmt, std::string_view text, cliDiagArea& diag);

// SQLExtendedPrepare: the caller gives the statement's kind and markers, and attributes to set
// before the prepare. The text is prepared as given, never cut; a warning of an attribute is kept.
struct ExtendedAttribute {
  SQLINTEGER id;
  SQLINTEGER value;
};
struct ExtendedPrepare {
  AppText text;
  int32_t markers;
  StmtType type;
  std::span<const ExtendedAttribute> attributes;
};
SQLRETURN CLI_execExtendedPrepare(cliStmt& stmt, const ExtendedPrepare& call, cliDiagArea& diag);

// SQLJPrepare: a statement of a package bound beforehand, run in the package's section when one is
// given. A failed prepare leaves the statement's prepared state as it was.
struct StaticSection {
  String collection;
  String package;
  String token;  // the consistency token, 8 bytes
  uint16_t number;
};
struct StaticPrepare {
  AppText text;
  StmtType type;
  int32_t markers;
  std::optional<StaticSection> section;
};
SQLRETURN CLI_execStaticPrepare(cliStmt& stmt, const StaticPrepare& call, cliDiagArea& diag);

// Runs a prepared statement with the request that its kind asks for.
SQLRETURN CLI_execExecute(cliStmt& stmt, cliDiagArea& diag);

// Runs the prepared statement as SQLExecute does: a batch whose later members SQLMoreResults has
// run begins again at its first, which is prepared anew.
SQLRETURN CLI_execRunPrepared(cliStmt& stmt);

// Prepares and executes; a warning of the prepare stays among the records only.
SQLRETURN CLI_execExecDirect(cliStmt& stmt, std::string_view text, cliDiagArea& diag,
                             CodePage page = 0);

// Allocates a statement that no handle reaches, and drops it at the end of the scope.
class InternalStatement {
 public:
  explicit InternalStatement(cliDbc& dbc) : stmt_(CLI_allocInternalStmt(dbc)) {}
  InternalStatement(const InternalStatement&) = delete;
  ~InternalStatement() {
    cliDiagArea ignored;
    CLI_allocFreeStmt(stmt_, FreeStmt::Drop, ignored);
  }
  cliStmt& operator*() const { return stmt_; }

 private:
  cliStmt& stmt_;
};

// Repairs a statement whose execution failed with one of the server errors that a re-prepare, a
// new description of its parameters or another connection may cure, and runs it once more. `diag`
// holds the failed execution's records. SQL_ERROR when it did not retry or the repair failed, with
// the first execution's records; otherwise the second execution's result.
SQLRETURN CLI_execRetryExecute(cliStmt& stmt, cliDiagArea& diag);

// Whether the parameters of a statement other than CALL are described on this connection: the
// DescribeParam keyword and the server family allow it, and the connection doesn't share its
// server connections.
bool CLI_execDescribesParams(const cliDbc& dbc);

// The SQL type, size and scale of parameter `usPar`, described by the server when the statement
// has no description yet. A null pointer is not written; nothing is written on failure.
SQLRETURN CLI_execDescribeParam(cliStmt& stmt, SQLUSMALLINT usPar, SQLSMALLINT* psSQLType,
                                SQLULEN* puiParamDef, SQLSMALLINT* psScale,
                                SQLSMALLINT* psNullable);

// Stops the connection's listener thread, if it has one, once its call has ended.
void CLI_asyncStopListener(cliDbc& dbc) noexcept;
// Whether calls can run asynchronously at all; what the driver claims follows it.
bool CLI_asyncAvailable() noexcept;

// Before the first attempt of a call that the gate below decides on: what it decides by.
void CLI_execBeginReroutableCall(cliDbc& dbc);
// The state of the unit of work and of the transport, as the gate reads them.
void CLI_dbcRefreshRequestFlags(cliDbc& dbc);
// Whether the call just made is to be repeated on a rerouted connection. A request that met the
// reroute after its commit of changes had gone out never is: it fails with 40003, as the lost
// server may have done it.
bool CLI_execSeamlessFailoverCheck(cliDbc& dbc, cliDiagArea& diag, int16_t& attempts);

// After a call that is never repeated: a reroute that met a request after its commit of changes
// had gone out fails the call with 40003 in place of the -30108's rolled back, as the lost server
// may have committed them.
void CLI_execReportUnrepeatedReroute(cliDbc& dbc, cliDiagArea& diag);

// SQL_ATTR_CHAINING_BEGIN and SQL_ATTR_CHAINING_END.
SQLRETURN CLI_execBeginChain(cliStmt& stmt, cliDiagArea& diag);
SQLRETURN CLI_execEndChain(cliStmt& stmt, cliDiagArea& diag);
// Closes the statement's chain without sending what it holds: the statement goes without a word
// to the server.
void CLI_execForgetChain(cliStmt& stmt) noexcept;
// A prepare, reset or release forgets the host's load (attr/host_load.cpp), dropping its utility
// statement.
void CLI_execForgetHostLoad(cliStmt& stmt) noexcept;
void CLI_execReleaseLoadUtility(cliHostLoad& load) noexcept;

// Whether requests can be held in a chain and sent together, as a CALL's parameter sets are.
bool CLI_execChainsAvailable() noexcept;

// Completes a cancel: ends a sequence of values given at execution and, for applications of ODBC
// 2, closes the cursor (SQL_SUCCESS_WITH_INFO, 01S05). With no area the records are dropped, as
// when a call completes the cancel that arrived while it ran.
SQLRETURN CLI_miscCancelStmt(cliStmt& stmt, cliDiagArea* diag) noexcept;

// Ends an open sequence of values given at execution without running its execution: a cancel, a
// free or a forced rollback.
void CLI_execEndDataAtExecution(cliStmt& stmt);

}  // namespace zn8
