// Deciding whether a server's condition is reported, under which SQLSTATE and with what result.
#include "diag/internal.h"
#include "diag/upcalls.h"
#include "platform/drda/drda.h"
#include "platform/sqlcode.h"

namespace zn8 {
namespace {

// Judges a condition from the server: whether it is dropped, and which SQLSTATE and return code it
// gets. judge first applies the override table and then the connection's own lists, which
// therefore see the replaced SQLSTATE. An SQLCA is then posted as a message or as a condition,
// while an element of zn8UCdiagnosticsInfo is made into a condition and goes straight to
// postCondition. CLI_utlPostSqlwarnDiags maps warning flags into the SQLCA before it takes the
// same path. SQL_SUCCESS can mean that nothing was posted, but also that a row of the table asks
// for that result.
constexpr int32_t undefinedColumn = -206;
constexpr int32_t interrupted = -952;
constexpr int32_t packageNotFound = -805;

// A row holds for each of its SQLCODEs in each of its operations, or in all when it names none.
struct StateOverride {
  std::initializer_list<int32_t> sqlcodes;
  std::initializer_list<StmtType> kinds;
  Msg state;
  SQLRETURN result = SQL_ERROR;
};

using enum StmtType;

// Several rows of the table share this list. Those that name operations must stand before the one
// that names none, since the first match decides: -30081 gives ConnectionFailedInTransaction on a
// Commit but CommunicationLinkFailure on a Select.
constexpr std::initializer_list<int32_t> linkFailures = {
    -1024, -1224, -30020, -900, -30080, -30081, -30070, -30071, -30072, -30073, -30074};

// The first row that matches decides.
const StateOverride cliSqlcodeStateMap[] = {
    {{-612}, {AlterTable}, Msg::ColumnExists},
    {{-405}, {}, Msg::NumericOutOfRange},
    {{605}, {}, Msg::IndexExists},
    {{802}, {}, Msg::NumericOutOfRange, SQL_SUCCESS_WITH_INFO},
    {{-161}, {}, Msg::CheckOptionViolation},
    {{-1001}, {Connect}, Msg::InvalidDataSourceName},
    {{-1046, -1003, -10002}, {Connect}, Msg::InvalidAuthorization},
    {{-1403, -1092, -1060}, {Connect}, Msg::ConnectionRejected},
    {{-1336, -1340, -1337, -1338, -1013, -1032}, {Connect}, Msg::UnableToConnect},
    {{-1060, -1402, -1013, -1032}, {disconnectOperation}, Msg::DisconnectError},
    {{-408}, {}, Msg::ErrorInAssignment},
    {{-204}, {DropIndex}, Msg::IndexNotFound},
    {{-204},
     {AlterTable, CreateIndex, DeleteSearched, DeletePositioned, DropTable, DropView, Grant, Insert,
      Revoke, Select, UpdateSearched, UpdatePositioned, InsertValues, InsertOther},
     Msg::TableNotFound},
    {{-205, undefinedColumn}, {}, Msg::ColumnNotFound},
    {{-313}, {}, Msg::WrongParameterCount},
    {{-601}, {CreateIndex}, Msg::IndexExists},
    {{-601}, {CreateTable, CreateView}, Msg::TableExists},
    {{-1022, -10003}, {}, Msg::OutOfMemory},
    {{-1002, -1051, -1056, 1057, -1039, -10004, -1042, -1058, -1059, 1014}, {}, Msg::GeneralError},
    {{-117}, {}, Msg::ValueListMismatch},
    {{-158}, {}, Msg::ColumnListMismatch},
    {linkFailures, {Commit, Rollback}, Msg::ConnectionFailedInTransaction},
    {linkFailures, {Connect}, Msg::UnableToConnect},
    {linkFailures, {disconnectOperation}, Msg::DisconnectError},
    {linkFailures, {}, Msg::CommunicationLinkFailure},
    {{-984}, {Commit, Rollback}, Msg::ConnectionFailedInTransaction},
    {{-504}, {}, Msg::InvalidCursorName},
    {{-1246}, {}, Msg::UnableToConnect},
    {{interrupted}, {}, Msg::TimeoutExpired},
    {{236, 237, 238, 239}, {}, Msg::None, SQL_SUCCESS},
};

bool contains(const auto& list, const auto& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Codes are compared with their sign: 802 finds a row, -802 finds none and gives null.
const StateOverride* findOverride(int32_t code, StmtType kind) {
  for (const StateOverride& row : cliSqlcodeStateMap) {
    if (contains(row.sqlcodes, code) && (row.kinds.size() == 0 || contains(row.kinds, kind))) {
      return &row;
    }
  }
  return nullptr;
}

// Refines the state of a row that has already matched; the row's result stays in force. For
// example, -952 is TimeoutExpired unless the call was cancelled or latching is per connection.
Msg overridingState(const StateOverride& row, int32_t code, const cliDiagArea& area,
                    bool cancelled) {
  if (code == undefinedColumn && isVelmoran(area)) return Msg::TableNotFound;
  if (code == interrupted && (cancelled || cliGlobalCB.fPerConnectionLatching)) {
    return Msg::OperationCancelled;
  }
  return row.state;
}

bool ignoresWarnings(const cliDiagArea& area, const ServerErrorContext& context) {
  // A setting in the context, even false, goes before the connection's. With neither, warnings are
  // reported.
  return context.ignoreWarnings.value_or(area.pDbc != nullptr && area.pDbc->fIgnoreWarnings);
}

struct Verdict {
  std::string_view sqlstate;
  SQLRETURN result;
};

// Nothing when the condition is not to be reported.
std::optional<Verdict> judge(const sqlca& ca, cliDiagArea& area,
                             const ServerErrorContext& context) {
  cliDbc* dbc = area.pDbc;
  // This stands before the filters, so a warning that is then ignored is still passed on to the
  // upcall.
  if (dbc && dbc->options.fDumpSqlcodes && ca.sqlcode != 0 && ca.sqlcode != Sqlcode::rerouted) {
    diagUpcalls.reportConnection(*dbc, ca);
  }

  bool warning = ca.sqlcode >= 0;
  if (warning && ignoresWarnings(area, context)) return std::nullopt;
  Verdict verdict{sqlstateOf(ca), SQL_ERROR};
  if (warning) verdict.result = SQL_SUCCESS_WITH_INFO;

  // The table is searched with the effective code, but whether this is a warning was settled above
  // by the SQLCA's own SQLCODE.
  const int32_t code = effectiveSqlcode(ca);
  // For ADO.NET the table is skipped, and the SQLSTATE of the SQLCA stands.
  if (const StateOverride* row = isAdoNet(area) ? nullptr : findOverride(code, context.kind)) {
    const Msg state = overridingState(*row, code, area, context.cancelled);
    verdict = {CLI_errSqlstateByMsgNo(area.pEnv, state), row->result};
  }
  if (dbc == nullptr) return verdict;

  // An error whose SQLSTATE is in warningList becomes a warning here, in time for the next test:
  // if ignoreWarnList holds it as well, it is not reported at all.
  if (!warning && contains(dbc->warningList, verdict.sqlstate)) {
    warning = true;
    verdict.result = SQL_SUCCESS_WITH_INFO;
  }
  if (warning && contains(dbc->ignoreWarnList, verdict.sqlstate)) return std::nullopt;
  return verdict;
}

// More statements are in use than the bound packages have sections.
bool hasRunOutOfSections(const cliDbc& dbc) {
  constexpr int64_t sectionsPerLargePackage = 381;
  constexpr int64_t sectionsOfSmallPackages = 183;
  // Only occupied slots count. With iCliPkg at 3 the bound is 3 * 381 + 183 = 1326, so 1326
  // statements still fit and 1327 do not.
  return std::ranges::count_if(dbc.stmtSlots, [](const auto& slot) { return slot != nullptr; }) >
         dbc.iCliPkg * sectionsPerLargePackage + sectionsOfSmallPackages;
}

}  // namespace

SQLRETURN CLI_errPostServerError(sqlca& ca, cliDiagArea& area, ServerErrorContext context) {
  sqlofica(ca);
  const auto verdict = judge(ca, area, context);
  if (!verdict) return SQL_SUCCESS;

  // The view leaves out sqlwarn[0], so flags[0] is sqlwarn[1].
  const std::string_view flags(ca.sqlwarn + 1, sizeof ca.sqlwarn - 1);
  // This must come before the next test, which would take the P for a sign of truncated data.
  if (ca.sqlcode == 0 && flags == "P         ") return SQL_SUCCESS;

  cliDiagRecord* record = nullptr;
  if (ca.sqlcode == 0 && flags[0] != ' ' && area.pDbc != nullptr) {
    record = CLI_errPostMsg(Msg::DataTruncated, area, unknownRow, unknownColumn, context.ordering);
  } else if (ca.sqlcode == packageNotFound && area.pDbc && hasRunOutOfSections(*area.pDbc)) {
    // The caller's SQLCA is changed as well, so that it agrees with the message posted next.
    ca.sqlcode = -static_cast<int32_t>(Msg::NoMoreHandles);
    record = CLI_errPostMsg(Msg::NoMoreHandles, area);
  } else {
    record =
        CLI_errPostSqlca(ca, area, unknownRow, unknownColumn, context.ordering, verdict->sqlstate);
  }
  // Set after posting, so that an existing record that CLI_errPostSqlca found as the cause gets
  // the row too. The record is null when memory ran out.
  if (record != nullptr) record->iRowNumber = context.row;
  return verdict->result;
}

SQLRETURN CLI_errPostServerError(const zn8UCdiagnosticsInfo& info, size_t index, cliDiagArea& area,
                                 ServerErrorContext context) {
  const auto& element = info.elements.at(index);
  cliCondition condition;
  // judge needs an SQLCA, so the element's SQLCODE and SQLSTATE are put into the condition's own
  // before it is called.
  condition.ca.sqlcode = element.sqlcode;
  setField(condition.ca.sqlstate, element.sqlstate);
  const auto verdict = judge(condition.ca, area, context);
  if (!verdict) return SQL_SUCCESS;

  setField(condition.szSqlState, verdict->sqlstate);
  condition.text = element.message;
  // Row 0 means that the element names no row: with 7 in the context, the record gets row 7. A
  // column of 0 or less becomes unknownColumn.
  postCondition(std::move(condition), area, element.row != 0 ? element.row : context.row,
                element.column > 0 ? element.column : unknownColumn, context.ordering);
  return verdict->result;
}

SQLRETURN CLI_utlPostSqlwarnDiags(sqlca& ca, cliDiagArea& area, ServerErrorContext context) {
  if (ignoresWarnings(area, context)) return SQL_SUCCESS;
  // An error without the flag in sqlwarn[0] ends here too. One with the flag passes both mappings
  // untouched and is posted as an error.
  if (ca.sqlcode <= 0 && ca.sqlwarn[0] != warningFlag) return SQL_SUCCESS;

  // The flags of an error must not turn it into a warning.
  if (ca.sqlcode == 0 && isVelmoran(area)) {
    CLI_utlMapSqlwarnToSqlca(ca, context.kind);
  } else if (ca.sqlcode >= 0) {
    CLI_utlMapSqlwarnByTable(ca);
  }
  return CLI_errPostServerError(ca, area, context);
}

}  // namespace zn8
