// Repairing a statement whose execution the server refused, and running it once more.
#include <algorithm>

#include "exec/internal.h"
#include "platform/log/log.h"
#include "request/request.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

enum class Repair {
  RePrepare,          // the statement is prepared again
  OnQueryConnection,  // the statement belongs on the query connection of its connection set
  ServerConverts,     // the server converts the text of the parameters itself
  DescribeParams,     // the parameters are described and converted again
  BindingRepair,      // likewise, where RetryParameterBindingOnError allows it
  DescribeIfNewer,    // a newer open server describes the parameters; re-run in any case
  ReopenQuery,        // the cursor went with a lost connection: closed, and opened again
};

struct RetryRule {
  int32_t sqlcode;
  Repair repair;
};

// The SQLCODEs whose causes a second execution may not meet again, and how they are mended.
constexpr RetryRule retryRules[] = {
    {-514, Repair::RePrepare},         {-518, Repair::RePrepare},
    {-118, Repair::RePrepare},         {-243, Repair::RePrepare},
    {-270, Repair::RePrepare},         {-511, Repair::RePrepare},
    {-228, Repair::RePrepare},         {-312, Repair::RePrepare},
    {-423, Repair::OnQueryConnection}, {-332, Repair::ServerConverts},
    {-331, Repair::ServerConverts},    {-330, Repair::ServerConverts},
    {-189, Repair::ServerConverts},    {-181, Repair::BindingRepair},
    {-180, Repair::BindingRepair},     {-305, Repair::BindingRepair},
    {-304, Repair::BindingRepair},     {-303, Repair::BindingRepair},
    {-302, Repair::BindingRepair},     {-301, Repair::BindingRepair},
    {-404, Repair::BindingRepair},     {-461, Repair::BindingRepair},
    {-171, Repair::BindingRepair},     {-433, Repair::BindingRepair},
    {-804, Repair::BindingRepair},     {-408, Repair::DescribeIfNewer},
    {-30002, Repair::ReopenQuery},
};

// The records that a chain's lost member leaves behind it.
constexpr std::string_view chainBrokenState = "57057";

// Open servers that describe parameters from version 9.7 on.
constexpr Flags<ServerType> describingOpenServers{ServerType::OpenV97, ServerType::OpenV10,
                                                  ServerType::OpenV11};

constexpr const char* reconversionRefused =
    "Not retrying this execution since data-at-exec parameters cannot be reconverted.  Fix "
    "application bindings or use DeferredPrepare=0 to avoid the error.  SQLCODE";

std::optional<Repair> ruleFor(int32_t sqlcode) {
  const auto found = std::ranges::find(retryRules, sqlcode, &RetryRule::sqlcode);
  return found == std::end(retryRules) ? std::nullopt : std::optional(found->repair);
}

bool isBindingError(int32_t sqlcode) { return ruleFor(sqlcode) == Repair::BindingRepair; }

// The first SQLCODE among the records that is not 0, as the server gives it in 16 bits.
int32_t decidingSqlcode(const cliDbc& dbc, const cliDiagArea& diag) {
  for (const cliDiagRecord& record : diag.records) {
    if (!record.condition) continue;
    if (const auto sqlcode = int16_t(refusalCodeOf(dbc, record)); sqlcode != 0) return sqlcode;
  }
  return 0;
}

class Retry {
 public:
  Retry(cliStmt& stmt, cliDiagArea& diag) : stmt_(stmt), dbc_(*stmt.pDbcInfo), diag_(diag) {
    saved_.pEnv = diag.pEnv;
    saved_.pDbc = diag.pDbc;
  }

  ~Retry() {
    CLI_errClearDiags(saved_);
    dbc_.fRetrying = false;
  }

  SQLRETURN run() {
    dbc_.fRetrying = true;
    sqlcode_ = commonSqlcode(dbc_, decidingSqlcode(dbc_, diag_));
    const std::optional<Repair> repair = chooseRepair();
    return repair ? mend(*repair) : SQL_ERROR;
  }

 private:
  std::optional<Repair> chooseRepair() const {
    const cliConnectOptions& options = dbc_.options;
    const int32_t ownCode = options.iRetryBindSqlcode;
    if (!options.fRetryOnError) {
      if (!options.fRetryParmBindOnError) return std::nullopt;
      const bool listed = ownCode != 0 && sqlcode_ == ownCode && !stmt_.stmtOptions.fEnableAutoIpd;
      if (isBindingError(sqlcode_) || listed) return Repair::DescribeParams;
      return std::nullopt;
    }
    if (const std::optional<Repair> rule = ruleFor(sqlcode_)) {
      if (rule != Repair::BindingRepair) return rule;
      if (options.fRetryParmBindOnError) return Repair::DescribeParams;
      return std::nullopt;
    }
    if (ownCode != 0 && sqlcode_ == ownCode && options.fRetryParmBindOnError) {
      return Repair::DescribeParams;
    }
    // A value that failed to convert to the type that the application declared is reported as
    // such: the records keep the driver's message, not the code of the step that failed.
    return std::nullopt;
  }

  SQLRETURN mend(Repair repair) {
    switch (repair) {
      case Repair::RePrepare: {
        const SQLRETURN rc = CLI_execRePrepare(stmt_, diag_);
        if (failed(rc)) return SQL_ERROR;
        rePrepareWarned_ = rc == SQL_SUCCESS_WITH_INFO;
        return reExecute();
      }
      // The protocol layer keeps one connection a statement: the query connection is its own.
      case Repair::OnQueryConnection: return reExecute();
      // The protocol layer offers no switch for the server's conversion of texts: the parameters
      // are described, so that they are converted to what the server expects.
      case Repair::ServerConverts:
      case Repair::BindingRepair:
      case Repair::DescribeParams: return describeAndReExecute();
      case Repair::DescribeIfNewer:
        if (dbc_.serverIs(describingOpenServers)) describeFromNowOn();
        return reExecute();
      case Repair::ReopenQuery:
        if (stmt_.sStmtType == StmtType::Select) forgetBrokenChain();
        return reExecute();
    }
    return SQL_ERROR;
  }

  void describeFromNowOn() {
    cliStmtOptions& options = stmt_.stmtOptions;
    if (options.fEnableAutoIpd) return;
    options.fEnableAutoIpd = true;
    options.fDeferredPrepare = false;
  }

  SQLRETURN describeAndReExecute() {
    describeFromNowOn();
    return reExecute();
  }

  void forgetBrokenChain() {
    for (size_t index = diag_.records.size(); index-- > 0;) {
      if (CLI_errGetSqlstate(diag_, diag_.records[index]).starts_with(chainBrokenState)) {
        CLI_errDeleteRecord(diag_, index);
      }
    }
    if (stmt_.isCursorOpen()) CLI_sqlCloseQuery(stmt_, diag_);
  }

  SQLRETURN reExecute() {
    CLI_errMergeDiags(saved_, diag_);
    if (const SQLRETURN rc = describeParameters(); failed(rc)) return restoreSaved();
    if (stmt_.pInputDD != stmt_.pDescribedInputDD) stmt_.pInputDD.reset();
    stmt_.invalidateInputDD();
    if (stmt_.flState.has(cliStmtState::DefPrep)) {
      if (const SQLRETURN rc = CLI_sqlPrepare(stmt_, diag_); failed(rc)) return restoreSaved();
    }
    if (failed(CLI_sqlBuildInputDD(stmt_, diag_))) return SQL_ERROR;
    if (!CLI_execStreamedParamsMatch(stmt_)) {
      traceNote(reconversionRefused, sqlcode_);
      return restoreSaved();
    }
    if (!stmt_.flState.has(cliStmtState::Prepared)) return restoreSaved();
    announce();
    CLI_errClearDiags(diag_);
    const SQLRETURN rc = stmt_.sStmtType == StmtType::Select ? CLI_sqlOpenQuery(stmt_, diag_)
                                                             : CLI_sqlExecute(stmt_, diag_);
    return outcome(rc);
  }

  SQLRETURN describeParameters() {
    if (stmt_.pDescribedInputDD || stmt_.iNumParams <= 0) return SQL_SUCCESS;
    CLI_execDescribeMarkersWithPrepares(dbc_);
    return CLI_sqlDescribe(stmt_, diag_);
  }

  void announce() {
    traceNote("Re-executing since original execute got SQLCODE", sqlcode_);
    if (getDiagLevel() < int32_t(LogLevel::Info)) return;
    pdLog(LogLevel::Info, "Retrying the following sql", stmt_.pszSqlStmt);
    for (cliDiagRecord& record : saved_.records) {
      if (!record.condition || int16_t(nativeErrorOf(record)) != sqlcode_) continue;
      pdLog(LogLevel::Info, "Since original execute got the error",
            CLI_errGetMsgText(saved_, record));
      break;
    }
  }

  SQLRETURN outcome(SQLRETURN rc) {
    if (!SQL_SUCCEEDED(rc)) return rc;
    if (dbc_.fReportRetryErrors) {
      CLI_errClearDiags(diag_);
      CLI_errMergeDiags(diag_, saved_);
      return SQL_SUCCESS_WITH_INFO;
    }
    if (rePrepareWarned_) {
      cliDiagArea second;
      second.pEnv = diag_.pEnv;
      second.pDbc = diag_.pDbc;
      CLI_errMergeDiags(second, diag_);
      CLI_errMergeDiags(diag_, saved_);
      CLI_errMergeDiags(diag_, second);
      return SQL_SUCCESS_WITH_INFO;
    }
    return rc;
  }

  // What the repair posted goes; the failed execution's records come back.
  SQLRETURN restoreSaved() {
    CLI_errClearDiags(diag_);
    CLI_errMergeDiags(diag_, saved_);
    return SQL_ERROR;
  }

  cliStmt& stmt_;
  cliDbc& dbc_;
  cliDiagArea& diag_;
  cliDiagArea saved_;
  int32_t sqlcode_ = 0;
  bool rePrepareWarned_ = false;
};

}  // namespace

SQLRETURN CLI_execRetryExecute(cliStmt& stmt, cliDiagArea& diag) { return Retry(stmt, diag).run(); }

}  // namespace zn8
