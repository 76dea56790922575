// Environments. Those allocated in the ODBC 2 style share one block; the others have their own.
#include "api/alloc.h"
#include "api/handle_table.h"
#include "api/upcalls.h"
#include "api/util.h"
#include "config/files.h"
#include "diag/diag.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

// Hands out environment handles and takes them back. An allocation either builds a new block and
// fills it from the host and the common settings, or takes one more reference on the block in
// cliGlobalCB.pSharedEnv. cSharedEnvRefs counts the references to that block, while cEnv counts
// allocations of both kinds. Freeing drops a reference while others remain, and otherwise deals
// with the connections first. A later choice of ODBC version can end the sharing or move a handle
// onto the shared block.
constexpr int32_t multiConnectOn = 3;
constexpr size_t odbcVersionLength = 5;  // "03.80"

void readEnvironmentKeywords(cliEnv& env) {
  auto& process = cliGlobalCB;
  const CommonSettings common;
  if (!process.fPerConnectionLatching) {
    process.fMultiConnect = common.number("MULTICONNECT", 0) == multiConnectOn;
  }
  env.szReportDriverOdbcVer = common.text("ReportDriverODBCVer").substr(0, odbcVersionLength);
  env.fIniOverwrite = common.number("zn8inioverwrite", 0) == 1;
  process.iMemDebug = Flags<MemDebug>::fromBits(common.number("MemDebug", 0));
}

// A block that fails here keeps its handle, so that the application can read why.
SQLRETURN initialise(cliEnv& env) {
  try {
    env.pszInfoWrkstnName = hostName();
    env.fWrkstnFromHost = !env.pszInfoWrkstnName.empty();
    env.fInfoSet.assign(ClientInfo::WrkstnName, env.fWrkstnFromHost);
    readEnvironmentKeywords(env);
    env.cpApp = sqlogetcpcc();
    if (isKnownCodePage(env.cpApp)) return SQL_SUCCESS;
    fail(env.diag, Msg::UnexpectedFailure);
  } catch (const std::bad_alloc&) {
    fail(env.diag, Msg::OutOfMemory);
  }
  // Both failures arrive here with their record already posted: an unknown code page and exhausted
  // memory.
  env.fInitFailed = true;
  return SQL_ERROR;
}

bool isShared(const cliEnv& env) { return &env == cliGlobalCB.pSharedEnv; }

void addSharedReference(cliEnv& env) {
  cliGlobalCB.pSharedEnv = &env;
  ++cliGlobalCB.cSharedEnvRefs;
}

void stopSharing() {
  cliGlobalCB.pSharedEnv = nullptr;
  cliGlobalCB.cSharedEnvRefs = 0;
}

// Under MultiConnect an environment takes its connections with it.
SQLRETURN freeConnections(cliEnv& env) {
  if (env.dbcList.empty()) return SQL_SUCCESS;
  if (!cliGlobalCB.fMultiConnect) return fail(env.diag, Msg::FunctionSequenceError);
  SQLRETURN rc = SQL_SUCCESS;
  // The connections of shared sets go with their sets, once no logical connection rides on them.
  forEachConnection(env, [&](cliDbc& dbc) {
    if (!dbc.fSetMember) rc = worse(rc, apiUpcalls.freeConnection(dbc));
  });
  // The sets are cleared only after the loop, because the logical connections freed there may ride
  // on them.
  env.connSets.clear();
  return rc;
}

}  // namespace

cliEnv::cliEnv() { diag.pEnv = this; }

SQLRETURN CLI_allocNewEnv(EnvStyle style, SQLHENV* phEnv) {
  if (phEnv == nullptr) return SQL_ERROR;
  auto& process = cliGlobalCB;
  // With mixed versions each call's own style decides. Otherwise the choice made for the first
  // environment, further down, holds for the later ones.
  if (process.fMixedOdbcVersion) process.fSeparateEnv = style == EnvStyle::Odbc3;

  SQLRETURN rc = SQL_SUCCESS;
  cliEnv* env = process.fSeparateEnv ? nullptr : process.pSharedEnv;
  if (env == nullptr) {
    auto block = makeShared<cliEnv>();
    env = block.get();
    env->hEnv = addEnvironment(std::move(block));
    *phEnv = toHandle(env->hEnv);
    rc = initialise(*env);
  } else {
    *phEnv =
        toHandle(process.fMixedOdbcVersion ? addEnvironment(shareEnvironment(*env)) : env->hEnv);
  }

  // A block whose initialisation failed is counted as well, since its handle stays in the table
  // and has to be freed like the others.
  if (!process.fSeparateEnv) addSharedReference(*env);
  if (++process.cEnv == 1) process.fSeparateEnv = style == EnvStyle::Odbc3;
  if (style == EnvStyle::Odbc3) env->fOdbc3 = true;
  // The test of rc comes first, so a failed allocation leaves the flag set and the next successful
  // one reports it, once.
  if (!failed(rc) && std::exchange(process.fTraceSizeNotApplied, false)) {
    rc = warn(env->diag, Msg::TraceBufferSizeKept);
  }
  return env->diag.sReturnCode = rc;
}

SQLRETURN CLI_allocFreeEnv(SQLHENV hEnv, cliEnv& env) {
  auto& process = cliGlobalCB;
  const bool staysInUse = isShared(env) && process.cSharedEnvRefs > 1;
  if (staysInUse) {
    --process.cSharedEnvRefs;
  } else {
    // This comes before the slot and the counts are touched, so a refusal leaves the environment
    // as allocated and the application can free it again later.
    if (const SQLRETURN rc = freeConnections(env); failed(rc)) return rc;
    if (isShared(env)) stopSharing();
  }
  // Without mixed versions, the other references use this very handle.
  if (!staysInUse || process.fMixedOdbcVersion) CLI_dstSetEnvSlot(valueOf(hEnv), nullptr);
  --process.cEnv;
  return SQL_SUCCESS;
}

SQLRETURN CLI_allocFreeEnvEx(SQLHENV hEnv, cliEnv& env, SQLINTEGER odbcVersion) {
  auto& process = cliGlobalCB;
  if (odbcVersion == SQL_OV_ODBC3 || odbcVersion == SQL_OV_ODBC3_80) {
    if (isShared(env)) {
      // A change of version would reach every handle on the block, so it is refused while another
      // reference exists.
      if (process.cSharedEnvRefs > 1) return fail(env.diag, Msg::InvalidAtThisTime);
      stopSharing();
    }
    env.fOdbc3 = true;
    env.fOdbc380 = odbcVersion == SQL_OV_ODBC3_80;
  } else if (odbcVersion == SQL_OV_ODBC2 && !isShared(env)) {
    // If no block is shared yet, this environment becomes the shared one.
    cliEnv& shared = process.pSharedEnv ? *process.pSharedEnv : env;
    shared.fOdbc3 = shared.fOdbc380 = false;
    // The slot may let go of its former block here, so the code after this uses `shared` and not
    // `env`.
    CLI_dstSetEnvSlot(valueOf(hEnv), shareEnvironment(shared));
    addSharedReference(shared);
  }
  return SQL_SUCCESS;
}

}  // namespace zn8
