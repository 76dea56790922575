// One branch of an XA connection, its verbs run in order, for the tests that spoil or cut what
// the server answers them.
#pragma once

#include <gmock/gmock.h>
#include <zn8xa.h>

#include <functional>
#include <string>
#include <vector>

#include "support/odbc.h"
#include "support/xid.h"

namespace zn8::test {

// The verbs of one branch on an XA connection, in order (the insert into `table`): each one's XA
// code (an insert counts XA_OK when it succeeds) up to the first that fails, and the connection's
// SQLSTATEs after it.
struct BranchOutcome {
  std::vector<int> codes;
  std::vector<std::string> sqlstates;
};

inline const char* const branchSteps[] = {"start", "insert", "end", "prepare", "commit"};
// Or, with Ending::RolledBack, a branch that ends in a rollback and a recover after it.
inline const char* const rolledBackSteps[] = {"start", "insert", "end", "rollback", "recover"};
enum class Ending { Committed, RolledBack };

inline BranchOutcome runBranch(const std::string& connectionString, const std::string& table,
                               const std::string& gtrid, Ending ending = Ending::Committed) {
  Env env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
  Dbc dbc(env);
  SQLSetConnectAttr(dbc, SQL_ATTR_CONNECT_WITH_XA, SQLPOINTER(1), 0);
  BranchOutcome outcome;
  if (driverConnect(dbc, connectionString) != SQL_SUCCESS) {
    ADD_FAILURE() << dbc.message();
    return outcome;
  }
  SQLPOINTER resource = nullptr;
  SQLGetConnectAttr(dbc, SQL_ATTR_GET_XA_RESOURCE, &resource, 0, nullptr);
  const auto& verbs = *static_cast<const zn8XaResourceTable*>(resource);
  XID xid = branchXid(4713, gtrid);
  XID recovered[4] = {};
  std::vector<std::function<int()>> steps = {
      [&] { return verbs.start(dbc, &xid, TMNOFLAGS); },
      [&] {
        Stmt stmt(dbc);
        const SQLRETURN rc =
            SQLExecDirect(stmt, sqlText("INSERT INTO " + table + " VALUES (1)"), SQL_NTS);
        return rc == SQL_SUCCESS ? XA_OK : XAER_PROTO;
      },
      [&] { return verbs.end(dbc, &xid, TMSUCCESS); },
  };
  if (ending == Ending::Committed) {
    steps.push_back([&] { return verbs.prepare(dbc, &xid); });
    steps.push_back([&] { return verbs.commit(dbc, &xid, TMNOFLAGS); });
  } else {
    steps.push_back([&] { return verbs.rollback(dbc, &xid); });
    // A count of branches is XA_OK when it is one.
    steps.push_back([&] {
      const int count = verbs.recover(dbc, recovered, 4, TMSTARTRSCAN | TMENDRSCAN);
      return count >= 0 ? XA_OK : count;
    });
  }
  for (const auto& step : steps) {
    outcome.codes.push_back(step());
    if (outcome.codes.back() != XA_OK) break;
  }
  for (const Diagnostic& record : dbc.diagnostics()) outcome.sqlstates.push_back(record.sqlstate);
  SQLDisconnect(dbc);
  return outcome;
}

}  // namespace zn8::test
