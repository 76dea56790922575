// What a reply tells its statement: counts, descriptions, a cursor, the status of its parameters.
#include <algorithm>
#include <array>
#include <charconv>

#include "csm/csm.h"
#include "request/internal.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

// The words of `sqlerrd`.
enum Figure : size_t {
  ReturnValue = 0,
  Rows = 2,
  Cost = 3,
  SerialFirstHalf = 3,  // these three: of an insert on a Velmoran server
  SerialSecondHalf = 4,
  GeneratedValue = 5,
};

constexpr StmtType readOnlyTypes[] = {
    StmtType::Select,
    StmtType::ClientResultSet,
    StmtType::SelectForFetch,
    StmtType::SelectOptimizeForNrows,
    StmtType::SelectInto,
    StmtType::SelectForUpdateOptimize,
    StmtType::SelectForFetchOptimize,
    StmtType::SelectIntoTemp,
};

// The same looked up by the type's number, as every reply of a statement asks it.
constexpr auto readsOnly = [] {
  std::array<bool, 128> table{};
  for (const StmtType type : readOnlyTypes) table.at(size_t(type)) = true;
  return table;
}();

bool onlyReads(StmtType type) {
  const auto number = size_t(uint16_t(type));
  return number < readsOnly.size() && readsOnly[number];
}

String decimalText(int64_t value) {
  char digits[20];
  return {digits, std::to_chars(std::begin(digits), std::end(digits), value).ptr};
}

void takeCallResult(Reply& reply) {
  cliStmt& stmt = *reply.stmt;
  const int32_t sqlcode = reply.ca.sqlcode;
  const bool withResultSets =
      sqlcode == Sqlcode::tooManyResultSets || sqlcode == Sqlcode::resultSetsReturned;
  // Otherwise the return value comes with the output parameters.
  const bool onlyReturnMarker =
      stmt.iNumParams == 1 && stmt.fReturnMarker && !stmt.stmtOptions.fCallRetValAsParm;
  if (stmt.iNumParams == 0 || onlyReturnMarker) {
    const bool given =
        sqlcode == Sqlcode::success || (withResultSets && reply.dbc.serverIs(ServerType::Midrange));
    stmt.stmtOptions.iCallReturn = given ? reply.ca.sqlerrd[ReturnValue] : 0;
  }
  if (sqlcode == Sqlcode::resultSetsReturned ||
      (withResultSets && reply.dbc.patchFlags.has(Patch2::IgnoreTooManyResults))) {
    reply.ca = emptySqlca();
    reply.toPost = false;
  }
}

void takeEstimates(const Reply& reply) {
  cliStmt& stmt = *reply.stmt;
  const bool counted = stmt.sStmtType == StmtType::Select && isScrollable(stmt);
  stmt.iResultSetSize = counted ? reply.ca.sqlerrd[Rows] : cliStmt::unknownCount;
  stmt.iRowCountEstimate = reply.ca.sqlerrd[Rows];
  stmt.iCostEstimate = reply.ca.sqlerrd[Cost];
}

void takeRowCount(Reply& reply) {
  cliDbc& dbc = reply.dbc;
  reply.stmt->iRowCount = reply.ca.sqlerrd[Rows];
  const int32_t rows = std::max(reply.ca.sqlerrd[Rows], 0);
  if (dbc.fCompoundOpen) {
    dbc.compoundBlock.rowsAffected += rows;
    ++dbc.compoundBlock.replies;
  }
  if (dbc.pChainStmt) {
    dbc.iChainRowCount += rows;
    ++dbc.iChainSuccessCount;
    reply.counted = true;
  }
}

void takeGeneratedValues(const Reply& reply) {
  uint64_t high = static_cast<uint32_t>(reply.ca.sqlerrd[SerialFirstHalf]);
  uint64_t low = static_cast<uint32_t>(reply.ca.sqlerrd[SerialSecondHalf]);
  if (reply.uci.server.byteOrder == ByteOrder::LittleEndian) std::swap(high, low);
  reply.stmt->stmtOptions.pszGeneratedValue = decimalText(reply.ca.sqlerrd[GeneratedValue]);
  reply.stmt->stmtOptions.pszSerialValue = decimalText(static_cast<int64_t>(high << 32 | low));
}

// The warning flags say whether the database just opened has transactions, and follows ANSI rules.
void CLI_utlSetConnFlagsFromSqlwarn(cliDbc& dbc, const sqlca& ca) {
  const bool logged = ca.sqlwarn[0] == warningFlag && ca.sqlwarn[1] == warningFlag;
  const bool ansi = ca.sqlwarn[2] == warningFlag;
  dbc.txnIsolationOptions = logged ? Isolation::Standard : Isolation::ReadUncommitted;
  dbc.options.stmtDefaults.fTxnIsolation = !logged ? SQL_TXN_READ_UNCOMMITTED
                                           : ansi  ? SQL_TXN_REPEATABLE_READ
                                                   : SQL_TXN_READ_COMMITTED;
  dbc.cliCapability.assign(Capability::Transactions, logged);
  dbc.cliCapability.assign(Capability::AtomicArray, logged);
  if (!logged) dbc.options.fAutoCommit = false;
}

void takeExecutionFigures(Reply& reply) {
  switch (reply.stmt->sStmtType) {
    case StmtType::Insert:
    case StmtType::InsertValues:
    case StmtType::InsertSelect:
      if (reply.dbc.serverIs(ServerType::Velmoran)) takeGeneratedValues(reply);
      [[fallthrough]];
    case StmtType::DeleteSearched:
    case StmtType::DeletePositioned:
    case StmtType::UpdateSearched:
    case StmtType::UpdatePositioned:
    case StmtType::BeginAtomic:
    case StmtType::Merge:
    case StmtType::SelectIntoTemp:
    case StmtType::DeclareBegin: return takeRowCount(reply);
    case StmtType::CreateDatabase:
    case StmtType::Database: return CLI_utlSetConnFlagsFromSqlwarn(reply.dbc, reply.ca);
    case StmtType::Call:
      if (reply.kind == cliReplyKind::Execute) takeCallResult(reply);
      return;
    default: return;
  }
}

// Derby sends some columns otherwise at a query's open than its prepare described them, each the
// same column all the same: character data in its single-byte or its mixed form, a fixed-length
// value in its varying form, binary data (FOR BIT DATA, a binary literal) at twice its length, and
// a LOB at the greatest length or as its locator.
enum class Family : uint8_t { None, Character, Binary };
enum class Shape : uint8_t { Fixed, Varying, Long };
struct Form {
  Family family = Family::None;
  Shape shape = Shape::Fixed;
};

constexpr Form formOf(SqlddType base) {
  switch (base) {
    case SQLDD_FCSBCS:
    case SQLDD_FCMIXED: return {Family::Character, Shape::Fixed};
    case SQLDD_VCSBCS:
    case SQLDD_VCMIXED: return {Family::Character, Shape::Varying};
    case SQLDD_LVCSBCS:
    case SQLDD_LVCMIXED: return {Family::Character, Shape::Long};
    case SQLDD_FBYTES: return {Family::Binary, Shape::Fixed};
    case SQLDD_VBYTES: return {Family::Binary, Shape::Varying};
    case SQLDD_LVBYTES: return {Family::Binary, Shape::Long};
    default: return {};
  }
}

constexpr bool isLob(SqlddType base) { return base >= SQLDD_LOBBYTES && base <= SQLDD_LOBCMIXED; }

// The forms that a LOB's column may have at the open.
constexpr bool isLobOpenedAs(SqlddType prepared, SqlddType opened) {
  switch (prepared) {
    case SQLDD_LOBBYTES: return opened == SQLDD_LOBBYTES || opened == SQLDD_LOBBLOC;
    case SQLDD_LOBCDBCS: return opened == SQLDD_LOBCDBCS || opened == SQLDD_LOBCDBCSLOC;
    default:
      return opened == SQLDD_LOBCSBCS || opened == SQLDD_LOBCMIXED || opened == SQLDD_LOBCLOC;
  }
}

// Whether the open describes a column that its prepare described otherwise on the wire as the
// prepare did, as far as an application sees it: its SQL type, length, precision, scale and
// nullability.
bool describedAlike(const DDEntry& prepared, const DDEntry& opened) {
  if (isNullable(prepared.type) != isNullable(opened.type)) return false;
  const SqlddType before = baseType(prepared.type), after = baseType(opened.type);
  if (isLob(before)) return isLobOpenedAs(before, after);
  if (const Form form = formOf(before); form.family != Family::None) {
    const Form sent = formOf(after);
    const bool sameForm =
        sent.family == form.family &&
        (sent.shape == form.shape || (form.shape == Shape::Fixed && sent.shape == Shape::Varying));
    const bool sameLength = prepared.length == opened.length ||
                            (form.family == Family::Binary && opened.length == 2 * prepared.length);
    return sameForm && sameLength;
  }
  return before == after && prepared.length == opened.length;
}

bool describesAsOpened(const dataDescriptor& prepared, const dataDescriptor& opened) {
  if (prepared.size() != opened.size()) return false;
  for (size_t column = 0; column < prepared.size(); ++column) {
    const DDEntry& before = prepared[column];
    const DDEntry& after = opened[column];
    if ((before.type != after.type || before.length != after.length) &&
        !describedAlike(before, after)) {
      return false;
    }
  }
  return true;
}

// The server may have compiled the query again since its prepare (another connection made its
// table anew). Where it then described the query with the open, that description, with the names
// and the exact types of the columns, is the statement's from now on. Otherwise a prepare's
// description of other columns than the open's, in count or as the application would see them,
// is dropped, and the server describes the statement again when the application asks. Rows of the
// layout that the description last agreed with, or was taken from, are not compared.
void followRecompiledQuery(cliStmt& stmt, const CCB& ccb) {
  const bool known = ccb.iRowLayout != 0 && ccb.iRowLayout == stmt.iAlikeLayout &&
                     stmt.pDescribeDD && !stmt.pAlikeDD.owner_before(stmt.pDescribeDD) &&
                     !stmt.pDescribeDD.owner_before(stmt.pAlikeDD);
  if (known) return;
  if (ccb.pDescription) {
    stmt.pDescribeDD = makeShared<dataDescriptor>(*ccb.pDescription);
    stmt.flDescribeState.clear({DescribeState::Needed, DescribeState::Outdated});
  } else if (!stmt.pDescribeDD) {
    return;
  } else if (!describesAsOpened(*stmt.pDescribeDD, *ccb.pResultDD)) {
    stmt.pDescribeDD.reset();
    stmt.flDescribeState.set({DescribeState::Needed, DescribeState::Outdated});
    return;
  }
  stmt.pAlikeDD = stmt.pDescribeDD;
  stmt.iAlikeLayout = ccb.iRowLayout;
}

// The reply says what cursor the server granted; keysets may lock only where both allow it. A
// statement executed again with nothing changed asks what it asked, and its trace notes nothing.
cliGrantedCursor::Ask askOf(const cliStmt& stmt, const CCB& ccb) {
  const cliStmtOptions& options = stmt.stmtOptions;
  const cliDbc& dbc = *stmt.pDbcInfo;
  return {.requested = cursorKindOf(options).word | options.stmtDefaultWord,
          .reply = ccb.bfAttributes,
          .kind = options.ulCursorKindApplied,
          .table = dbc.cursorAttrTable,
          .keysetsMayLock =
              dbc.can(Capability::ScrollKeyset2) && dbc.patchFlags.has(Patch2::ConcurrencyLock),
          .keysetsForUpdate = dbc.hasKeysetCursorsForUpdate()};
}

cliGrantedCursor grantCursor(const cliStmt& stmt, const cliGrantedCursor::Ask& ask) {
  Flags<CursorAttr> opened = CLI_scrolSetCursorAttrs(ask.requested, ask.reply, ask.keysetsMayLock);
  if (ask.keysetsForUpdate) {
    // This keyset-driven cursor reads its rows from the copy that it made at the open: it sees
    // the changes made through it, and none of others.
    if (opened.has(CursorAttr::SensitiveToAllChanges)) {
      opened.clear(CursorAttr::SensitiveToAllChanges);
      opened.set(CursorAttr::SensitiveToOwnChanges);
    }
    // Its reply says whether the query could be opened for changes, whatever was asked; one that
    // can't be is the static cursor that a read-only keyset-driven one is given as.
    if (!opened.any({CursorAttr::Updatable, CursorAttr::Deletable})) {
      opened.clear(
          {CursorAttr::ConcurrencyLock, CursorAttr::ConcurrencyValues, CursorAttr::Sensitive});
    }
  }
  return {.ask = ask, .opened = opened, .another = opensAnotherCursor(stmt, opened)};
}

void linkCursor(cliStmt& stmt, CCB& ccb) {
  cliStmtOptions& options = stmt.stmtOptions;
  csmSetCursorOwner(ccb, stmt);
  if (stmt.sStmtType == StmtType::Select && ccb.pResultDD) followRecompiledQuery(stmt, ccb);
  cliGrantedCursor& granted = stmt.grantedCursor;
  if (const cliGrantedCursor::Ask ask = askOf(stmt, ccb); granted.ask != ask || isTracing())
    granted = grantCursor(stmt, ask);
  options.flOpenCursorAttrs = granted.opened;
  // The kind granted lasts while the cursor is open: each open that grants another than was asked
  // says so again.
  if (granted.another) {
    stmt.fOptionChanged = true;
    stmt.fOptionChangeReported = false;
  }
  if (!ccb.bfAttributes.has(CursorAttr::ProgressiveLobs)) options.fLobCacheAllowed = false;
  if (options.fZn8NoBindOut) csmSetNoBindOut(ccb);
  csmSetMaxRows(ccb, options.ulMaxRows);
  ccb.iBlockForNRows = static_cast<uint32_t>(std::max(options.iBlockForNRows, 0));
  stmt.flState.set(cliStmtState::Executed);
}

void takeDescriptions(const Reply& reply) {
  cliStmt& stmt = *reply.stmt;
  SharedDD output = std::move(reply.uci.describedOutput);
  SharedDD input = std::move(reply.uci.describedInput);
  if (reply.is({cliReplyKind::Prepare, cliReplyKind::Describe}) && !stmt.pDescribeDD) {
    stmt.pDescribeDD = std::move(output);
    if (stmt.pDescribeDD) stmt.flDescribeState.clear(DescribeState::Outdated);
  } else if (!input && reply.kind == cliReplyKind::Execute && stmt.sStmtType == StmtType::Call) {
    input = std::move(output);
  }
  if (!stmt.pDescribedInputDD) stmt.pDescribedInputDD = std::move(input);
}

// The parameter set that the reply answers; none where the array's own completion says.
std::optional<int64_t> parameterSetOf(const cliStmt& stmt) {
  if (stmt.pAPD->uiArraySize == 1) return 0;
  if (stmt.sStmtType == StmtType::Call) return stmt.iCurrentParamRow;
  // The counter numbers from one the set that is written next, so the one sent is two below.
  if (stmt.sStmtType == StmtType::Select || runsAsCall(stmt)) return stmt.iParamSetCounter - 2;
  return std::nullopt;
}

SQLUSMALLINT parameterStatusOf(const Reply& reply, Zrc rc) {
  const Flags<ReplyStatus> status = reply.dbc.flReplyStatus;
  // In a loop of calls the status bits still hold the outcomes of the earlier ones.
  if (reply.stmt->fCallArrayLoop) {
    if (failed(rc) || (reply.hasSqlca() && reply.ca.sqlcode < 0)) return SQL_PARAM_ERROR;
    return reply.toPost ? SQL_PARAM_SUCCESS_WITH_INFO : SQL_PARAM_SUCCESS;
  }
  if (status.has(ReplyStatus::Error)) return SQL_PARAM_ERROR;
  return status.has(ReplyStatus::Warning) ? SQL_PARAM_SUCCESS_WITH_INFO : SQL_PARAM_SUCCESS;
}

}  // namespace

void followTransactionState(const Reply& reply) {
  Flags<RerouteState>& state = reply.dbc.flRerouteState;
  if (!reply.is({cliReplyKind::Prepare, cliReplyKind::Describe})) reply.dbc.fAtUowBoundary = false;
  if (!onlyReads(reply.stmt->sStmtType)) {
    state.clear(RerouteState::ReadOnlyTxn);
  } else if (!state.has(RerouteState::InUnitOfWork)) {
    state.set(RerouteState::ReadOnlyTxn);
  }
}

void takeFigures(Reply& reply) {
  if (reply.kind == cliReplyKind::Prepare) takeEstimates(reply);
  if (reply.is({cliReplyKind::Execute, cliReplyKind::Open})) takeExecutionFigures(reply);
}

void updateStatement(Reply& reply) {
  cliStmt& stmt = *reply.stmt;
  if (stmt.sStmtType == StmtType::Call && !reply.hasSqlca()) {
    stmt.iResultSetSize = cliStmt::unknownCount;
    if (reply.kind == cliReplyKind::Execute) stmt.stmtOptions.iCallReturn = 0;
  }
  if (reply.kind == cliReplyKind::Open && reply.uci.pCsrMgrCB && !stmt.pCCB && !runsAsCall(stmt)) {
    linkCursor(stmt, *reply.uci.pCsrMgrCB);
  }
  takeDescriptions(reply);
  if (reply.kind == cliReplyKind::Execute) trackSpecialRegister(reply);
  followTransactionState(reply);
}

void reportParameterStatus(const Reply& reply, Zrc rc) {
  cliStmt& stmt = *reply.stmt;
  const cliDescriptor& ipd = *stmt.pIPDExternal;
  const auto sets = static_cast<int64_t>(stmt.pAPD->uiArraySize);
  if (ipd.pRowsProcessedPtr) {
    *ipd.pRowsProcessedPtr = stmt.iParamSetCounter == 0 ? 1 : stmt.iParamSetCounter - 1;
  }

  // Only a statement with parameters and an array of their statuses has a set to report on.
  const std::optional<int64_t> set =
      stmt.iNumParams > 0 && ipd.pArrayStatusPtr ? parameterSetOf(stmt) : std::nullopt;
  if (set && *set >= 0 && *set < sets) {
    const SQLUSMALLINT status = ipd.pArrayStatusPtr[*set] = parameterStatusOf(reply, rc);
    if (status == SQL_PARAM_ERROR) {
      stmt.rowSqlcodes.resize(sets);
      stmt.rowSqlcodes[*set] = reply.ca.sqlcode;
    }
  }
  if (stmt.fCallArrayLoop && stmt.iCurrentParamRow < sets - 1) ++stmt.iCurrentParamRow;
}

}  // namespace zn8
