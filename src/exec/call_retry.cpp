// A CALL that failed runs once more where its error says that another way may work: by the name
// as the server resolves it, as a prepared statement, or with its parameters described first.
#include <algorithm>
#include <utility>

#include "blocks/handles.h"
#include "diag/diag.h"
#include "exec/call.h"
#include "exec/exec.h"
#include "exec/procedure_cache.h"
#include "exec/upcalls.h"
#include "request/request.h"
#include "trace/trace.h"

namespace zn8 {

// Takes the first negative code among the records that carry a condition, in record order.
// Warnings have positive codes and are passed over: +100, -301, -440 gives -301. The result is 0
// when there is no such error, and planFor then looks at the driver's own messages.
int32_t firstServerError(const cliDiagArea& area) {
  for (const cliDiagRecord& record : area.records) {
    if (!record.condition) continue;
    if (const int32_t sqlcode = nativeErrorOf(record); sqlcode < 0) return sqlcode;
  }
  return 0;
}
namespace {

// Which of the retry's conditions an error sets.
enum class When : uint8_t { Never, Always, IfDynamic, IfMidrange, IfDescribableCall };

// The three When columns are conditions rather than answers, because the table is constant.
// planFor evaluates them against the statement and the server at hand.
struct CallRetryRule {
  int32_t sqlcode;
  bool needsBindingRetry;  // only with RetryParameterBindingOnError on
  When describe;
  When dynamic;
  When autoIpd;
};

// The SQLCODEs after which a second CALL may succeed, and what it does differently.
constexpr CallRetryRule callRetryRules[] = {
    {-332, true, When::IfMidrange, When::IfDynamic, When::IfDynamic},
    {-181, true, When::Never, When::IfDynamic, When::IfDynamic},
    {-171, true, When::Never, When::IfDynamic, When::IfDynamic},
    {-301, true, When::Never, When::IfDynamic, When::IfDynamic},
    {-302, true, When::Never, When::IfDynamic, When::IfDynamic},
    {-303, true, When::Never, When::IfDynamic, When::IfDynamic},
    {-408, false, When::Never, When::IfDescribableCall, When::IfDescribableCall},
};

// A syntax error never goes away by itself.
constexpr int32_t neverRetried = -104;

// The driver's own refusals of a parameter value, which the server's description may mend.
constexpr Msg conversionFailures[] = {
    Msg::InvalidConversion, Msg::StringRightTruncation, Msg::NumericOutOfRange,
    Msg::ErrorInAssignment, Msg::InvalidDatetimeFormat, Msg::DatetimeOverflow,
    Msg::InvalidLength,     Msg::InvalidScale,          Msg::InvalidPrecision,
};

constexpr Flags<ServerType> describingOpenServers{ServerType::OpenV97, ServerType::OpenV10,
                                                  ServerType::OpenV11};
// No routine of the name and arguments, and no program for the routine: what a retry does for
// these depends on how the CALL ran and on what the server can do.
constexpr int32_t noSuchRoutine = -440;
// As the first error it still gets one retry. When the retry ends with it as well, the caller is
// given the first execution's records.
constexpr int32_t retryIsHopeless = -444;

// The counterpart of firstServerError: it looks only at records without a condition, and skips
// those that have no message number.
Msg firstDriverError(const cliDiagArea& area) {
  for (const cliDiagRecord& record : area.records) {
    if (!record.condition && record.iMsgNo != Msg::None) return record.iMsgNo;
  }
  return Msg::None;
}

// A plan with all three flags false is still a retry, normally by name. No retry at all is
// expressed by an empty optional.
struct Plan {
  bool describe = false;
  bool dynamic = false;
  bool autoIpd = false;
};

// Carries out one retry. The failed execution's records are set aside in first_, those of the
// second collect in retry_, and finish() decides which of them the caller sees in diag_.
class CallRetry {
 public:
  CallRetry(cliStmt& stmt, cliDiagArea& diag) : stmt_(stmt), dbc_(*stmt.pDbcInfo), diag_(diag) {
    first_.pEnv = retry_.pEnv = diag.pEnv;
    first_.pDbc = retry_.pDbc = diag.pDbc;
  }

  SQLRETURN run() {
    if (const SQLRETURN rc = consultCache(); failed(rc)) return rc;
    // The former value is put back instead of false, so that a retry inside another leaves the
    // outer one's mark standing.
    const bool wasRetrying = std::exchange(dbc_.fRetrying, true);
    const SQLRETURN rc = retry();
    dbc_.fRetrying = wasRetrying;
    return rc;
  }

 private:
  // A description from the cache may be what failed; one that the cache has may mend it.
  SQLRETURN consultCache() {
    if (dbc_.fProcCacheOff) return SQL_SUCCESS;
    // The description in use came from the cache, so the entry is dropped and not looked up again,
    // which could bring the same description back.
    if (stmt_.fDescFromCache) {
      CLI_stpUncacheProc(stmt_);
      return SQL_SUCCESS;
    }
    if (CLI_stpProcParamCount(stmt_) == 0) return SQL_SUCCESS;
    return CLI_stpLoadCachedProc(stmt_, diag_);
  }

  bool holds(When when) const {
    switch (when) {
      case When::Never: return false;
      case When::Always: return true;
      // planFor runs before either way of calling changes fCallAsExecute, so the flag still tells
      // how the failed CALL ran.
      case When::IfDynamic: return stmt_.fCallAsExecute;
      case When::IfMidrange: return dbc_.serverIs(ServerType::Midrange);
      case When::IfDescribableCall:
        return stmt_.fCallAsExecute && dbc_.serverIs(describingOpenServers);
    }
    return false;
  }

  // The order decides: fixed codes first, then the table, then the code set by iRetryBindSqlcode,
  // and the driver's conversion failures last. Setting that option to -104 therefore has no
  // effect.
  std::optional<Plan> planFor(int32_t sqlcode) const {
    const cliConnectOptions& options = dbc_.options;
    const bool asIs = dbc_.can(Capability::CallDescribe);
    const bool dynamicCall = dbc_.can(Capability::DynamicCall);
    if (sqlcode == neverRetried) return std::nullopt;
    if (sqlcode == noSuchRoutine) {
      // With CallDescribe both flags are false and the CALL is repeated without them. With
      // DynamicCall alone it is prepared. With neither, it runs by name, described first if the
      // failed one was prepared.
      return Plan{.describe = stmt_.fCallAsExecute && !dynamicCall && !asIs,
                  .dynamic = dynamicCall && !asIs};
    }
    if (sqlcode == retryIsHopeless) return Plan{.describe = !stmt_.fCallAsExecute};
    const auto rule = std::ranges::find(callRetryRules, sqlcode, &CallRetryRule::sqlcode);
    if (rule != std::end(callRetryRules)) {
      if (rule->needsBindingRetry && !options.fRetryParmBindOnError) return std::nullopt;
      const Plan plan{.describe = holds(rule->describe), .dynamic = holds(rule->dynamic)};
      // IfDynamic in the last column follows the plan's own dynamic flag. For -301 a prepared CALL
      // gets dynamic and autoIpd, while a CALL by name gets neither and is repeated by name.
      return Plan{plan.describe, plan.dynamic,
                  rule->autoIpd == When::IfDynamic ? plan.dynamic : holds(rule->autoIpd)};
    }
    // The test for 0 matters: a failure without a server error would otherwise match an option of
    // 0 and never reach the conversion failures below.
    if (sqlcode != 0 && sqlcode == options.iRetryBindSqlcode) {
      if (!options.fRetryParmBindOnError) return std::nullopt;
      return Plan{.dynamic = stmt_.fCallAsExecute, .autoIpd = stmt_.fCallAsExecute};
    }
    if (std::ranges::count(conversionFailures, firstDriverError(diag_)) > 0) {
      return Plan{.dynamic = stmt_.fCallAsExecute, .autoIpd = true};
    }
    return std::nullopt;
  }

  SQLRETURN retry() {
    const int32_t sqlcode = firstServerError(diag_);
    // The plan is made while diag_ still holds the failed execution's records, which are merged
    // into first_ further down.
    std::optional<Plan> plan = planFor(sqlcode);
    if (!plan) return SQL_ERROR;
    const cliConnectOptions& options = dbc_.options;
    // Only the describing is dropped here; the rest of the plan goes ahead. An existing described
    // input makes a second description needless.
    if (stmt_.pDescribedInputDD || !dbc_.fDescribeParam || options.iDescribeCall == 0) {
      plan->describe = false;
    }
    if (plan->autoIpd) describeFromNowOn();
    if (stmt_.pInputDD != stmt_.pDescribedInputDD) stmt_.pInputDD.reset();
    stmt_.invalidateInputDD();
    CLI_errMergeDiags(first_, diag_);

    // A static statement takes the dynamic path even when the plan does not ask for it.
    const bool statically = !plan->dynamic && !stmt_.fStaticStmt;
    SQLRETURN rc = statically ? callStatically(*plan, sqlcode) : callDynamically(*plan, sqlcode);
    if (rc == SQL_ERROR && !restoreFirst_) {
      const int32_t again = firstServerError(retry_);
      traceNote("Retrying call got SQLCODE=", again);
      restoreFirst_ = again == retryIsHopeless;
    }
    return finish(rc);
  }

  // The options stay changed after the retry, so later executions of the statement are affected as
  // well. If automatic description is already on, the deferred prepare setting is left alone.
  void describeFromNowOn() {
    cliStmtOptions& options = stmt_.stmtOptions;
    if (options.fEnableAutoIpd) return;
    options.fEnableAutoIpd = true;
    options.fDeferredPrepare = false;
  }

  SQLRETURN callStatically(const Plan& plan, int32_t sqlcode) {
    stmt_.fCallAsExecute = false;
    // The prepared CALL's section is released, since the CALL now runs by name.
    if (stmt_.Section > 0) CLI_csrFreeSection(stmt_);
    if (plan.describe && execUpcalls.describeCallParameters(stmt_, retry_) == SQL_ERROR)
      return giveUp();
    describeFromNowOn();
    traceNote("Retrying Call Statically since original call got SQLCODE=", sqlcode);
    return CLI_stpCallByName(stmt_, retry_);
  }

  // A CALL that ran by name is prepared first.
  SQLRETURN callDynamically(const Plan& plan, int32_t sqlcode) {
    // A CALL that was prepared and still has its section goes on with it; any other is prepared
    // now.
    if (!stmt_.fCallAsExecute || stmt_.Section == 0) {
      stmt_.fCallAsExecute = true;
      if (failed(CLI_sqlPrepare(stmt_, retry_))) return giveUp();
    }
    if (plan.describe) {
      // Only a static statement on a server without DynamicCall is described through the upcall.
      const bool byServer = !stmt_.fStaticStmt || dbc_.can(Capability::DynamicCall);
      const SQLRETURN rc = byServer ? CLI_sqlDescribe(stmt_, retry_)
                                    : execUpcalls.describeCallParameters(stmt_, retry_);
      if (rc == SQL_ERROR) return giveUp();
    }
    // retry() invalidated the input description, so it has to be built again before the execute.
    if (failed(CLI_sqlBuildInputDD(stmt_, retry_))) return giveUp();
    traceNote("Retrying Call Dynamically since original call got SQLCODE", sqlcode);
    return CLI_sqlExecute(stmt_, retry_);
  }

  // For a step that failed before the second CALL could run. Its records would only hide the real
  // error, so the first ones are restored.
  SQLRETURN giveUp() {
    restoreFirst_ = true;
    return SQL_ERROR;
  }

  SQLRETURN finish(SQLRETURN rc) {
    // A success is reported as SQL_SUCCESS_WITH_INFO here, because the records of the first
    // failure follow those of the retry. SQL_NO_DATA does not count as success and falls through
    // to the end.
    if (SQL_SUCCEEDED(rc) && dbc_.fReportRetryErrors) {
      CLI_errMergeDiags(diag_, retry_);
      CLI_errMergeDiags(diag_, first_);
      return SQL_SUCCESS_WITH_INFO;
    }
    if (rc == SQL_ERROR && restoreFirst_) {
      CLI_errClearDiags(retry_);
      CLI_errMergeDiags(diag_, first_);
      return SQL_ERROR;
    }
    // Reached by a success that is not to be reported, by SQL_NO_DATA, and by a retry that failed
    // with an error of its own: only the retry's records remain.
    CLI_errClearDiags(first_);
    CLI_errMergeDiags(diag_, retry_);
    return rc;
  }

  cliStmt& stmt_;
  cliDbc& dbc_;
  cliDiagArea& diag_;
  cliDiagArea first_;  // of the failed execution
  cliDiagArea retry_;
  bool restoreFirst_ = false;
};

}  // namespace

SQLRETURN CLI_stpRetryCall(cliStmt& stmt, cliDiagArea& diag) { return CallRetry(stmt, diag).run(); }

}  // namespace zn8
