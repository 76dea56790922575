// SQLGetColumnsRowsetOLEDB: the columns rowset of one statement's result, opened on another as
// a result set built on the client, fully read and scrollable.
#include "oledb/columns_rowset.h"
#include "api/frame.h"
#include "api/handle_table.h"
#include "fetch/fetch.h"
#include "scan/query.h"

namespace zn8 {
namespace {

constexpr size_t firstRowCapacity = 1024;

// What the source statement holds.
enum class SourceKind { Ordinary, SchemaRowset, ColumnsRowset };

SourceKind kindOf(uint32_t flags) {
  if ((flags & ColumnsSource::ColumnsRowset) != 0) return SourceKind::ColumnsRowset;
  return ColumnsSource::schemaKindOf(flags) != 0 ? SourceKind::SchemaRowset : SourceKind::Ordinary;
}

const StateCheck<cliStmt> preparedOrExecuted{
    [](const cliStmt& stmt) {
      using enum cliStmtState;
      return stmt.flState.any({Prepared, DefPrep, Executed});
    },
    Msg::FunctionSequenceError};

const StateCheck<cliStmt> noOpenCompound{
    [](const cliStmt& stmt) { return !stmt.pDbcInfo->fCompoundOpen; }, Msg::FunctionSequenceError};

// The description of the source's result, if it has one. A query is described again where the
// prepare's description is not enough; a CALL takes what it has.
const dataDescriptor* describeSource(cliStmt& source, SQLRETURN& rc) {
  rc = SQL_SUCCESS;
  switch (source.sStmtType) {
    case StmtType::Call:
      return source.pDescribeDD ? source.pDescribeDD.get() : source.pResultDD.get();
    case StmtType::ClientResultSet:
      return source.pResultDD ? source.pResultDD.get() : source.pDescribeDD.get();
    case StmtType::Select: {
      const bool extended = source.pDbcInfo->can(Capability::ExtendedDescribe);
      return CLI_retrDescribeResult(
          source, extended ? DescribeLevel::Extended : DescribeLevel::Standard, rc);
    }
    default: return nullptr;
  }
}

// Where the server names no base columns, the query's own text may: the analysis is tried, and
// what it would have posted on a refusal is taken back, as the server's description serves then.
const dataDescriptor* analysedSource(cliStmt& source) {
  if (source.analysedDescriptor) return source.analysedDescriptor.get();
  if (source.sStmtType == StmtType::Call) return nullptr;
  const size_t posted = source.diag.records.size();
  if (CLI_scrolParseQuery(source) == 0) return source.analysedDescriptor.get();
  while (source.diag.records.size() > posted)
    CLI_errDeleteRecord(source.diag, source.diag.records.size() - 1);
  return nullptr;
}

// The base tables of the result and their keys, where the server did not mark the keys itself.
SQLRETURN discoverKeys(cliStmt& source, cliStmt& target, const dataDescriptor& description,
                       bool parsed, Owned<OleDbBaseTableList>& tables) {
  tables = CLI_oledbBuildBaseTableList(source, target, description);
  if (!parsed && tables->tables.size() == 1) return CLI_oledbFindUniqueIndexKeys(*tables);
  const SQLRETURN rc = CLI_oledbFindPrimaryKeys(*tables);
  return rc == SQL_SUCCESS ? CLI_oledbFindUniqueIndexKeys(*tables) : rc;
}

// The mandatory columns, then each optional one asked for, matched by its property id alone.
Vector<RowsetColumn> chooseColumns(uint64_t count, const DBID* asked) {
  Vector<RowsetColumn> chosen;
  const size_t mandatory = count == 0 ? rowsetColumnCount : mandatoryRowsetColumns;
  for (size_t i = 0; i < mandatory; ++i) chosen.push_back(OleDbColumnsRowsetMeta[i].column);
  for (uint64_t i = 0; i < count && asked; ++i) {
    for (size_t row = mandatoryRowsetColumns; row < rowsetColumnCount; ++row) {
      if (OleDbColumnsRowsetMeta[row].propid == propidOf(asked[i]))
        chosen.push_back(OleDbColumnsRowsetMeta[row].column);
    }
  }
  return chosen;
}

Vector<CLI_frsColumnDef> definitionsOf(std::span<const RowsetColumn> columns) {
  Vector<CLI_frsColumnDef> definitions;
  for (const RowsetColumn column : columns)
    definitions.push_back(OleDbColumnsRowsetColumns[size_t(column)]);
  return definitions;
}

struct ColumnsRowsetCall {
  uint32_t sourceFlags;
  uint64_t optionalCount;
  const DBID* optional;
  bool keyColumns;
};

SQLRETURN writeRows(cliStmt& source, cliStmt& target, const dataDescriptor& description,
                    const ColumnsRowsetCall& call, std::span<const RowsetColumn> columns,
                    bool parsed, OleDbBaseTableList* tables) {
  if (hasBookmarkColumn(source) && hasFixedBookmarks(source)) {
    if (const SQLRETURN rc = CLI_oledbWriteBookmarkRow(source, target, description, columns);
        failed(rc)) {
      return rc;
    }
  }
  switch (kindOf(call.sourceFlags)) {
    case SourceKind::Ordinary:
      return CLI_oledbWriteColumnRows(source, target, description, parsed, columns, call.keyColumns,
                                      tables);
    case SourceKind::SchemaRowset:
      return CLI_oledbWriteSchemaColumnRows(source, target, description,
                                            ColumnsSource::schemaKindOf(call.sourceFlags), columns);
    case SourceKind::ColumnsRowset:
      return CLI_oledbWriteMetaColumnRows(source, target, description, columns);
  }
  return SQL_SUCCESS;
}

SQLRETURN columnsRowset(cliStmt& source, cliStmt& target, const ColumnsRowsetCall& call) {
  const SourceKind kind = kindOf(call.sourceFlags);
  if (kind == SourceKind::SchemaRowset &&
      ColumnsSource::schemaKindOf(call.sourceFlags) > schemaRowsetKinds) {
    return fail(source.diag, Msg::InvalidArgument);
  }
  const bool ordinary = kind == SourceKind::Ordinary;
  // Every name of an ordinary result lands in the rowset as UTF-8.
  const ApplicationCodePage page(*target.pDbcInfo, ordinary ? std::optional(cpUtf8) : std::nullopt);

  SQLRETURN rc = SQL_SUCCESS;
  const dataDescriptor* description = describeSource(source, rc);
  if (failed(rc)) {
    // A procedure that cannot be described has no columns to report.
    if (source.sStmtType != StmtType::Call) return rc;
    rc = SQL_SUCCESS;
  }
  const bool extended = source.pDbcInfo->can(Capability::ExtendedDescribe);
  bool parsed = false;
  if (ordinary && description && !extended) {
    if (const dataDescriptor* analysed = analysedSource(source)) {
      description = analysed;
      parsed = true;
    }
  }

  Owned<OleDbBaseTableList> tables;
  const bool serverMarksKeys = description && description->describeLevel == DescribeLevel::Extended;
  if (ordinary && description && call.keyColumns && (parsed || !serverMarksKeys)) {
    if (const SQLRETURN found = discoverKeys(source, target, *description, parsed, tables);
        failed(found)) {
      return found;
    }
  }

  const Vector<RowsetColumn> columns = chooseColumns(call.optionalCount, call.optional);
  const Vector<CLI_frsColumnDef> definitions = definitionsOf(columns);
  cliClientResultSet& block = beginClientResultSet(target, definitions, firstRowCapacity);
  block.cursorAttributes.set({CursorAttr::Static, CursorAttr::Scrollable});
  if (description) {
    const SQLRETURN written =
        writeRows(source, target, *description, call, columns, parsed, tables.get());
    if (failed(written)) return written;
  }
  CLI_frsOpenResultSet(target);
  return rc;
}

}  // namespace

SQLRETURN SQLGetColumnsRowsetOLEDB(SQLHSTMT hStmt1, SQLHSTMT hStmt2, uint32_t fSourceFlags,
                                   uint64_t cOptColumns, const DBID* rgOptColumns,
                                   uint16_t fKeyColumns) {
  const ColumnsRowsetCall call{fSourceFlags, cOptColumns, rgOptColumns, fKeyColumns != 0};
  return onStatement(
      {Api::GetColumnsRowsetOLEDB,
       {Check::sessionAlive, Check::noDataNeeded, preparedOrExecuted, noOpenCompound}},
      hStmt2,
      [&](TraceArgs& t) {
        t.handle("hStmt1", hStmt1)
            .handle("hStmt2", hStmt2)
            .integer("cOptColumns", int64_t(cOptColumns))
            .pointer("rgOptColumns", rgOptColumns);
      },
      [&](cliStmt& source) -> SQLRETURN {
        // The target must be another statement of the same connection, whose latch is held.
        cliDbc& dbc = *source.pDbcInfo;
        const HandleValue target = valueOf(hStmt1);
        cliStmt* stmt = connectionOf(target) == dbc.hDbc ? CLI_dstLookupStmt(dbc, target) : nullptr;
        if (!stmt) return SQL_INVALID_HANDLE;
        if (stmt == &source) return fail(source.diag, Msg::InvalidArgument);
        return columnsRowset(source, *stmt, call);
      });
}

}  // namespace zn8
