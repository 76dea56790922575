// SQLPrepare, SQLExecDirect and SQLExecute, and the UTF-16 forms of the first two.
#include <cstring>

#include "api/frame.h"
#include "csm/csm.h"
#include "exec/internal.h"

namespace zn8 {

// After SQLMoreResults has run later members of a batch, the batch begins again at its first,
// which is prepared anew; SQL_ATTR_PREPARE_BATCH_ONLY asks for the prepare alone.
SQLRETURN CLI_execRunPrepared(cliStmt& stmt) {
  const size_t count = stmt.splitStmts.size();
  // An index equal to the member count means the batch stands whole, so it is executed as it is.
  // With three members, an index of 1 takes the restart below, while 3, or an empty list, goes
  // straight to CLI_execExecute.
  if (count == 0 || stmt.iBatchIndex == int32_t(count)) return CLI_execExecute(stmt, stmt.diag);
  // Set before the prepare, so that the next run finds the batch whole and takes the early return
  // above, for as long as the index stays at the count.
  stmt.iBatchIndex = int32_t(count);
  stmt.iParamOffset = 0;
  // The list is held in a local while the first member is prepared: the prepare reads its text by
  // way of members.front(), which must stay alive whatever happens to stmt.splitStmts meanwhile.
  // It goes back on success and on failure alike.
  Vector<cliSplitStmt> members = std::move(stmt.splitStmts);
  // The marker count is saved here and put back at the end, so a count that the prepare sets for
  // the first member alone does not outlast this call.
  const int32_t markers = stmt.iNumParams;
  stmt.fBatchIdle = false;
  SQLRETURN rc = CLI_execPrepare(stmt, members.front().text, stmt.diag, stmt.cpSqlText);
  stmt.splitStmts = std::move(members);
  // The prepare's result survives only a plain success of the execute: SQL_SUCCESS_WITH_INFO
  // followed by SQL_SUCCESS returns SQL_SUCCESS_WITH_INFO, but followed by SQL_NO_DATA it returns
  // SQL_NO_DATA. After a failed prepare, or with prepare only, rc is the prepare's own.
  if (rc != SQL_ERROR && !stmt.stmtOptions.fPrepareBatchOnly) {
    const SQLRETURN executed = CLI_execExecute(stmt, stmt.diag);
    rc = executed == SQL_SUCCESS ? rc : executed;
  }
  // Reached on each path that cleared the flag, a failed prepare included, so the batch is never
  // left marked as busy.
  stmt.fBatchIdle = true;
  stmt.iNumParams = markers;
  return rc;
}

namespace {

constexpr StateCheck<cliStmt> noStreamedInputWaiting = Check::noDataNeeded;

// The chain's owner is recorded on the connection, so one statement's chain holds back the others
// on it. The owner itself passes, as does any statement when there is no chain.
constexpr StateCheck<cliStmt> noChainOfAnother{[](const cliStmt& stmt) {
                                                 const cliStmt* owner = stmt.pDbcInfo->pChainStmt;
                                                 return !owner || owner == &stmt;
                                               },
                                               Msg::FunctionSequenceError};

// A nonzero iCloseOpen lets the call through although a cursor is open; notFetched makes the same
// exception.
constexpr StateCheck<cliStmt> noOpenCursor{
    [](const cliStmt& stmt) { return !stmt.isCursorOpen() || stmt.stmtOptions.iCloseOpen != 0; },
    Msg::InvalidCursorState};

// While a compound statement's members are prepared, other statements wait.
constexpr StateCheck<cliStmt> noCompoundOfAnother{
    [](const cliStmt& stmt) {
      // The call is refused only if a compound is open, its members are prepared, an owner is
      // known and that owner is another statement. If any one of these does not hold, the
      // statement may go on.
      const cliDbc& dbc = *stmt.pDbcInfo;
      const cliCompoundBlock& block = dbc.compoundBlock;
      return !dbc.fCompoundOpen || !block.fMembersPrepared || !block.pOwner ||
             block.pOwner == &stmt;
    },
    Msg::FunctionSequenceError};

// Asked by SQLExecute alone, beside noOpenCursor: the Fetched flag is tested by itself, whether or
// not a cursor is still open.
constexpr StateCheck<cliStmt> notFetched{[](const cliStmt& stmt) {
                                           return !stmt.flState.has(cliStmtState::Fetched) ||
                                                  stmt.stmtOptions.iCloseOpen != 0;
                                         },
                                         Msg::InvalidCursorState};

// Either flag is enough. SQLExecDirect clears Prepared once its statement has run, so a later
// SQLExecute is refused here unless DefPrep is set.
constexpr StateCheck<cliStmt> isPrepared{
    [](const cliStmt& stmt) {
      return stmt.flState.any({cliStmtState::Prepared, cliStmtState::DefPrep});
    },
    Msg::FunctionSequenceError};

// Shared by SQLExecute and SQLExecDirect. The prepare calls name just Asynchronous and Reroutes,
// as they produce neither a row count nor a cursor.
constexpr Flags<Trait> executes{Trait::Asynchronous, Trait::Reroutes, Trait::Monitored,
                                Trait::ReportsRowCount, Trait::OpensCursor};

// The rows of a procedure's result set come in blocks of the size that the statement asks for.
void blockResultSetRows(cliStmt& stmt) {
  const int32_t rows = stmt.stmtOptions.iBlockForNRows;
  // An anonymous block counts as a call only on a connection whose server can treat it as one.
  const bool call =
      stmt.sStmtType == StmtType::Call || (stmt.sStmtType == StmtType::AnonymousBlock &&
                                           stmt.pDbcInfo->can(Capability::AnonBlockAsCall));
  // This has to follow the execute, which is what opens the cursor. Testing rows > 0 first also
  // keeps a negative setting from becoming a huge unsigned block size in the cast below, and
  // scrollable cursors keep the block size they have.
  if (rows > 0 && call && stmt.isCursorOpen() && stmt.pCCB &&
      !stmt.stmtOptions.flOpenCursorAttrs.has(CursorAttr::Scrollable)) {
    stmt.pCCB->iBlockForNRows = uint32_t(rows);
  }
}

// The argument checks, after those of the statement's state.
SQLRETURN readText(cliStmt& stmt, const AppText& text, String& sql) {
  // The order decides which message a caller gets: a null pointer is InvalidArgument whatever the
  // length, a bad length is InvalidLength, and an empty text is InvalidArgument again. The length
  // is used only after it has passed its check.
  if (text.isNull()) return fail(stmt.diag, Msg::InvalidArgument);
  if (text.hasBadLength()) return fail(stmt.diag, Msg::InvalidLength);
  if (text.length() == 0) return fail(stmt.diag, Msg::InvalidArgument);
  const cliDbc& dbc = *stmt.pDbcInfo;
  // The text is converted to the page that textPageOf names. Callers must hand that same page to
  // CLI_execPrepare with the string, or its bytes would be read in the wrong encoding.
  return postText(stmt.diag, text.read(AppCodePages(dbc), textPageOf(dbc, text), sql));
}

// Drops what an earlier use of the handle left behind: the bound package and the mark of
// SQLExtendedPrepare. It runs before the text is checked, so even a call refused for its arguments
// has made these changes.
void startPrepare(cliStmt& stmt, bool direct) {
  leaveBoundPackage(stmt);
  stmt.flState.clear(cliStmtState::ExtendedPrepare);
  stmt.flState.assign(cliStmtState::ExecDirect, direct);
}

SQLRETURN prepareText(cliStmt& stmt, const AppText& text) {
  startPrepare(stmt, false);
  String sql;
  if (const SQLRETURN rc = readText(stmt, text, sql); failed(rc)) return rc;
  return CLI_execPrepare(stmt, sql, stmt.diag, textPageOf(*stmt.pDbcInfo, text));
}

// The block size is set after the run and does not alter the return code. A run that failed and
// left no open cursor passes through blockResultSetRows unchanged.
SQLRETURN executeAndBlock(cliStmt& stmt) {
  const SQLRETURN rc = CLI_execRunPrepared(stmt);
  blockResultSetRows(stmt);
  return rc;
}

// It captures nothing, so the same worker serves both the immediate and the kept form: SQLExecute
// has no caller's buffers to copy.
constexpr auto executeWorker = [](cliStmt& stmt) { return executeAndBlock(stmt); };

// Unlike the prepares, which ask Check::noOpenChain, this asks noChainOfAnother, so the statement
// that owns the chain may still execute.
constexpr Call<cliStmt> executeChecks{
    Api::Execute,
    {Check::sessionAlive, noChainOfAnother, noStreamedInputWaiting, noOpenCursor, notFetched,
     isPrepared},
    executes};
// A statement executed again asks the same checks each time: a constant, built once.
constexpr Call<cliStmt> executeCall = withDirectChecks<executeChecks>();

// Serves both the narrow and the UTF-16 entry point, which differ only in the api value and the
// AppText they pass. cbSqlStr is here for the trace; the length that counts is already within
// text.
SQLRETURN prepare(const ApiFunction& api, SQLHSTMT hStmt, const AppText& text,
                  SQLINTEGER cbSqlStr) {
  return onStatement(
      {api,
       {Check::sessionAlive, Check::noOpenChain, noStreamedInputWaiting, noOpenCursor,
        noCompoundOfAnother},
       {Trait::Asynchronous, Trait::Reroutes}},
      hStmt,
      [&](TraceArgs& t) {
        t.handle("hStmt", hStmt).text("pszSqlStr", text).integer("cbSqlStr", cbSqlStr);
      },
      KeptStatementWorker{[&](cliStmt& stmt) { return prepareText(stmt, text); },
                          [&] {
                            // The first worker reads the caller's buffer in place. This one takes
                            // a copy, because it may run after the API call has returned and the
                            // application has reused its buffer.
                            return KeptWorker([kept = KeptText(text)](cliStmt& stmt) {
                              return prepareText(stmt, kept.text());
                            });
                          }});
}

// The attribute arrays, checked and copied, so that a call that goes to the listener thread owns
// what it sets.
struct AttributeList {
  // A bad argument is recorded here instead of being posted at once, since the list is built
  // without a statement at hand; extendedPrepare posts it when the worker runs.
  std::optional<Msg> refusal;
  Vector<ExtendedAttribute> items;
};

AttributeList attributeList(SQLINTEGER count, const SQLINTEGER* ids, const SQLINTEGER* values) {
  if (count < 0) return {Msg::InvalidLength, {}};
  // Null arrays are fine with a count of 0 and give an empty list. A count of 2 with either array
  // null is refused, and a count of -1 has already been refused without a look at the pointers.
  if (count > 0 && (!ids || !values)) return {Msg::InvalidArgument, {}};
  AttributeList list;
  for (SQLINTEGER i = 0; i < count; ++i) list.items.push_back({ids[i], values[i]});
  return list;
}

SQLRETURN extendedPrepare(cliStmt& stmt, const AppText& text, SQLINTEGER markers, SQLSMALLINT type,
                          const AttributeList& attributes) {
  // A refusal of the attributes comes before any check of the text, so with both wrong the caller
  // hears of the attributes.
  if (attributes.refusal) return fail(stmt.diag, *attributes.refusal);
  return CLI_execExtendedPrepare(
      stmt, {text, markers, static_cast<StmtType>(type), attributes.items}, stmt.diag);
}

SQLRETURN extendedPrepare(const ApiFunction& api, SQLHSTMT hStmt, const AppText& text,
                          SQLINTEGER cbSqlStr, SQLINTEGER cPars, SQLSMALLINT sStmtType,
                          SQLINTEGER cStmtAttrs, const SQLINTEGER* piStmtAttr,
                          const SQLINTEGER* pvParams) {
  const auto arguments = [&](TraceArgs& t) {
    t.handle("hStmt", hStmt).text("pszSqlStr", text).integer("cbSqlStr", cbSqlStr);
    t.integer("cPars", cPars).symbol("sStmtType", ConstKind::CliStmtType, sStmtType);
    t.integer("cStmtAttrs", cStmtAttrs);
    // The trace works on the caller's raw arguments, before attributeList has judged them, so it
    // must guard against null arrays itself. A negative count simply runs the loop zero times.
    if (!piStmtAttr || !pvParams) return;
    for (SQLINTEGER i = 0; i < cStmtAttrs; ++i) {
      // Attributes are numbered from 1 in the trace: piStmtAttr[0] appears as Attribute 1.
      t.integer("Attribute", i + 1).symbol("piStmtAttr", ConstKind::Attribute, piStmtAttr[i]);
      t.integer("pvParams", pvParams[i]);
    }
  };
  // No noOpenCursor among these checks: CLI_execExtendedPrepare tests the cursor itself, because
  // the answer depends on the statement type, and a CALL is allowed while one is open.
  return onStatement(
      {api,
       {Check::sessionAlive, Check::noOpenChain, noStreamedInputWaiting, noCompoundOfAnother},
       {Trait::Asynchronous, Trait::Reroutes}},
      hStmt, arguments,
      KeptStatementWorker{[&](cliStmt& stmt) {
                            return extendedPrepare(stmt, text, cPars, sStmtType,
                                                   attributeList(cStmtAttrs, piStmtAttr, pvParams));
                          },
                          [&] {
                            // The arrays are copied while this worker is being made, when the
                            // caller's pointers are still valid; the worker then holds only values
                            // of its own.
                            return KeptWorker([kept = KeptText(text), cPars, sStmtType,
                                               list = attributeList(cStmtAttrs, piStmtAttr,
                                                                    pvParams)](cliStmt& stmt) {
                              return extendedPrepare(stmt, kept.text(), cPars, sStmtType, list);
                            });
                          }});
}

// The package identity of SQLJPrepare, read at its offsets: the caller's record may be unaligned.
namespace PackageIdentity {
// Each name is a two-byte length followed by up to 128 bytes. The collection's length is at 32 and
// its name at 34, so the field ends at 34 + 128 = 162, just where the package's length begins. The
// token fills bytes 8 to 15.
constexpr size_t tokenAt = 8, tokenSize = 8, collectionAt = 32, packageAt = 162, longestName = 128;
}

uint16_t identityLength(const unsigned char* identity, size_t at) {
  uint16_t length = 0;
  // Copied bytewise because a direct uint16_t read could be misaligned. The length is taken in the
  // machine's own byte order.
  std::memcpy(&length, identity + at, sizeof length);
  return length;
}

std::optional<String> identityName(const unsigned char* identity, size_t at) {
  const uint16_t length = identityLength(identity, at);
  // A length of 128 is accepted and 129 is not, which keeps the read within the field. A length of
  // 0 gives an empty name, which is distinct from the nullopt of a refusal.
  if (length > PackageIdentity::longestName) return std::nullopt;
  return String(reinterpret_cast<const char*>(identity) + at + sizeof length, length);
}

// The trace shows the record as the caller filled it, each name within its field.
void tracePackageIdentity(TraceArgs& t, const void* identity) {
  if (!identity) {
    t.pointer("pPid", identity);
    return;
  }
  const auto* bytes = static_cast<const unsigned char*>(identity);
  const auto name = [&](const char* label, size_t at) {
    // The trace is written even for a record that staticPrepare will refuse, so the length is
    // capped here: a stated length of 500 shows 128 bytes of name, while the length traced beside
    // it still reads 500.
    const size_t length = std::min<size_t>(identityLength(bytes, at), PackageIdentity::longestName);
    t.text(label,
           std::string_view(reinterpret_cast<const char*>(bytes) + at + sizeof(uint16_t), length));
  };
  t.integer("pPid->length", identityLength(bytes, 0));
  t.integer("pPid->planname_len", identityLength(bytes, PackageIdentity::packageAt));
  name("pPid->planname", PackageIdentity::packageAt);
  t.integer("pPid->sqluser_len", identityLength(bytes, PackageIdentity::collectionAt));
  name("pPid->sqluser", PackageIdentity::collectionAt);
}

SQLRETURN staticPrepare(cliStmt& stmt, const AppText& text, SQLSMALLINT type, SQLINTEGER markers,
                        SQLINTEGER sectionNumber, const void* identity) {
  // The section starts out as nullopt and stays so when the caller gives no identity; the prepare
  // then goes ahead without one.
  StaticPrepare call{text, static_cast<StmtType>(type), markers, std::nullopt};
  if (identity) {
    const auto* bytes = static_cast<const unsigned char*>(identity);
    const auto collection = identityName(bytes, PackageIdentity::collectionAt);
    const auto package = identityName(bytes, PackageIdentity::packageAt);
    // One name that is too long refuses the whole call, before CLI_execStaticPrepare is reached.
    if (!collection || !package) return fail(stmt.diag, Msg::InvalidLength);
    call.section =
        StaticSection{*collection, *package,
                      String(reinterpret_cast<const char*>(bytes) + PackageIdentity::tokenAt,
                             PackageIdentity::tokenSize),
                      static_cast<uint16_t>(sectionNumber)};
  }
  return CLI_execStaticPrepare(stmt, call, stmt.diag);
}

SQLRETURN execDirect(cliStmt& stmt, const AppText& text) {
  startPrepare(stmt, true);
  String sql;
  if (const SQLRETURN rc = readText(stmt, text, sql); failed(rc)) {
    // startPrepare has already set ExecDirect. Without this, a refused text would leave the handle
    // marked as in a direct execution.
    stmt.flState.clear(cliStmtState::ExecDirect);
    return rc;
  }
  const SQLRETURN prepared =
      CLI_execPrepare(stmt, sql, stmt.diag, textPageOf(*stmt.pDbcInfo, text));
  SQLRETURN rc = prepared;
  // A refusal that WarningList reports as a warning leaves nothing to execute.
  if (prepared != SQL_ERROR && !stmt.fPrepareRefused) {
    rc = CLI_execExecute(stmt, stmt.diag);
    // A warning from the prepare must not be hidden by a plain success of the execute. Any other
    // result of the execute stands as it is.
    if (rc == SQL_SUCCESS && prepared == SQL_SUCCESS_WITH_INFO) rc = SQL_SUCCESS_WITH_INFO;
  }
  // A statement run once is not left prepared: SQLExecute has nothing to repeat. One that waits
  // for its values keeps its state until SQLParamData has run it.
  if (rc != SQL_STILL_EXECUTING && rc != SQL_NEED_DATA)
    stmt.flState.clear({cliStmtState::ExecDirect, cliStmtState::Prepared});
  return rc;
}

SQLRETURN execDirect(const ApiFunction& api, SQLHSTMT hStmt, const AppText& text,
                     SQLINTEGER cbSqlStr) {
  return onStatement(
      {api,
       {Check::sessionAlive, Check::noOpenChain, noStreamedInputWaiting, noOpenCursor,
        noCompoundOfAnother},
       executes},
      hStmt,
      [&](TraceArgs& t) {
        t.handle("hStmt", hStmt).text("pszSqlStr", text).integer("cbSqlStr", cbSqlStr);
      },
      KeptStatementWorker{[&](cliStmt& stmt) { return execDirect(stmt, text); },
                          [&] {
                            // As for SQLPrepare, the kept form owns a copy of the text, while the
                            // immediate one reads the caller's buffer.
                            return KeptWorker([kept = KeptText(text)](cliStmt& stmt) {
                              return execDirect(stmt, kept.text());
                            });
                          }});
}

}  // namespace
}  // namespace zn8

using namespace zn8;

extern "C" {

SQLRETURN SQL_API SQLPrepare(SQLHSTMT hStmt, SQLCHAR* pszSqlStr, SQLINTEGER cbSqlStr) {
  return prepare(Api::Prepare, hStmt, AppText::narrow(pszSqlStr, cbSqlStr).toTerminator(),
                 cbSqlStr);
}

SQLRETURN SQL_API SQLPrepareW(SQLHSTMT hStmt, SQLWCHAR* pszSqlStr, SQLINTEGER cbSqlStr) {
  return prepare(Api::PrepareW, hStmt, AppText::wide(pszSqlStr, cbSqlStr).toTerminator(), cbSqlStr);
}

SQLRETURN SQL_API SQLExecDirect(SQLHSTMT hStmt, SQLCHAR* pszSqlStr, SQLINTEGER cbSqlStr) {
  return execDirect(Api::ExecDirect, hStmt, AppText::narrow(pszSqlStr, cbSqlStr).toTerminator(),
                    cbSqlStr);
}

SQLRETURN SQL_API SQLExecDirectW(SQLHSTMT hStmt, SQLWCHAR* pszSqlStr, SQLINTEGER cbSqlStr) {
  return execDirect(Api::ExecDirectW, hStmt, AppText::wide(pszSqlStr, cbSqlStr).toTerminator(),
                    cbSqlStr);
}

// Uses the constant executeCall instead of building the checks for each call, as the other entry
// points do.
SQLRETURN SQL_API SQLExecute(SQLHSTMT hStmt) {
  return onStatement(
      executeCall, hStmt, [&](TraceArgs& t) { t.handle("hStmt", hStmt); },
      KeptStatementWorker{executeWorker, [] { return KeptWorker(executeWorker); }});
}

SQLRETURN SQL_API SQLExtendedPrepare(SQLHSTMT hStmt, SQLCHAR* pszSqlStr, SQLINTEGER cbSqlStr,
                                     SQLINTEGER cPars, SQLSMALLINT sStmtType, SQLINTEGER cStmtAttrs,
                                     SQLINTEGER* piStmtAttr, SQLINTEGER* pvParams) {
  return extendedPrepare(Api::ExtendedPrepare, hStmt,
                         AppText::narrow(pszSqlStr, cbSqlStr).toTerminator(), cbSqlStr, cPars,
                         sStmtType, cStmtAttrs, piStmtAttr, pvParams);
}

SQLRETURN SQL_API SQLExtendedPrepareW(SQLHSTMT hStmt, SQLWCHAR* pszSqlStr, SQLINTEGER cbSqlStr,
                                      SQLINTEGER cPars, SQLSMALLINT sStmtType,
                                      SQLINTEGER cStmtAttrs, SQLINTEGER* piStmtAttr,
                                      SQLINTEGER* pvParams) {
  return extendedPrepare(Api::ExtendedPrepareW, hStmt,
                         AppText::wide(pszSqlStr, cbSqlStr).toTerminator(), cbSqlStr, cPars,
                         sStmtType, cStmtAttrs, piStmtAttr, pvParams);
}

SQLRETURN SQL_API SQLJPrepare(SQLHSTMT hStmt, SQLWCHAR* pszSqlStr, SQLINTEGER cbSqlStr,
                              SQLSMALLINT sStmtType, SQLINTEGER iNumParams,
                              SQLINTEGER iSectionNumber, SQLPOINTER pPid) {
  // The text is taken without toTerminator, unlike in the other entry points.
  const AppText text = AppText::wide(pszSqlStr, cbSqlStr);
  const auto arguments = [&](TraceArgs& t) {
    t.handle("hStmt", hStmt).text("pszSqlStr", text).integer("cbSqlStr", cbSqlStr);
    t.symbol("sStmtType", ConstKind::CliStmtType, sStmtType).integer("iNumParams", iNumParams);
    t.integer("iSectionNumber", iSectionNumber);
    tracePackageIdentity(t, pPid);
  };
  // The worker is a plain one with no kept form, and Asynchronous is not among the traits: it
  // reads the text and the identity record directly from the caller's memory, which must stay
  // valid until the call returns.
  return onStatement({Api::JPrepare, {Check::sessionAlive}, Trait::KeepsDiagnostics}, hStmt,
                     arguments, [&](cliStmt& stmt) {
                       return staticPrepare(stmt, text, sStmtType, iNumParams, iSectionNumber,
                                            pPid);
                     });
}

}  // extern "C"
