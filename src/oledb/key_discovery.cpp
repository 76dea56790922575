// Which result columns make up a key of their base table: the catalog is asked, on the work
// statement, for each table's primary key and then for the unique indexes of the tables whose
// primary key is not wholly in the result. The first key found whole supplies the marks.
#include "attr/statement.h"
#include "catalog/catalog.h"
#include "exec/exec.h"
#include "fetch/fetch.h"
#include "oledb/key_columns.h"
#include "request/request.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

// Bound names are 127 bytes at most, so that the terminator lands in the 128 bound.
constexpr SQLLEN boundNameLength = oledbNameField - 1;

// A NULL name reads as empty.
std::string_view boundName(const OleDbName& buffer, SQLLEN length) {
  if (length < 0) return {};
  return {buffer.data(), size_t(std::min(length, boundNameLength - 1))};
}

AppText nameArgument(const OleDbName& name) {
  const std::string_view text = nameOf(name);
  return AppText::narrow(text.data(), SQLLEN(text.size()));
}

// The catalog's answer on the work statement: closed and unbound however the step ends, as its
// columns are bound to the step's own buffers.
class CatalogCursor {
 public:
  explicit CatalogCursor(cliStmt& work) : work_(work) {}
  ~CatalogCursor() {
    if (open_) close();
  }
  CatalogCursor(const CatalogCursor&) = delete;
  CatalogCursor& operator=(const CatalogCursor&) = delete;

  SQLRETURN bind(SQLSMALLINT column, OleDbName& buffer, SQLLEN& length) {
    return CLI_retrBindCol(work_, column, SQL_C_CHAR, buffer.data(), boundNameLength, &length,
                           work_.diag);
  }
  // The next row, one at a time whatever rowset the statement asks for.
  SQLRETURN fetch() {
    CLI_getdataResetForFetch(work_);
    int64_t rows = 0;
    return CLI_sqlFetch(work_, {FetchType::Next}, 1, &rows, nullptr, work_.pDbcInfo->sqlcaConn,
                        work_.diag);
  }
  SQLRETURN close() {
    open_ = false;
    const SQLRETURN closed = CLI_allocFreeStmt(work_, FreeStmt::Close, work_.diag);
    const SQLRETURN unbound = CLI_allocFreeStmt(work_, FreeStmt::Unbind, work_.diag);
    return failed(closed) ? closed : unbound;
  }

 private:
  cliStmt& work_;
  bool open_ = true;
};

SQLRETURN traced(SQLRETURN rc, const char* step) {
  if (failed(rc) && isTracing()) traceNote(step, int64_t{rc});
  return rc;
}

bool isRefusal(Msg answer) { return answer != Msg::None && answer != Msg::OptionValueChanged; }

// The catalog requests run on a forward-only cursor; the work statement is scrollable again
// afterwards, for the rowset that it will hold.
template <class Step>
SQLRETURN forEachTable(OleDbBaseTableList& list, Step&& step) {
  cliStmt& work = list.work;
  // Names are compared as UTF-8, so the catalog is asked and answers in it.
  const ApplicationCodePage names(*work.pDbcInfo, cpUtf8);
  if (const Msg refused =
          CLI_optAdjustCursorAttrs(work, SQL_ATTR_CURSOR_SCROLLABLE, SQL_NONSCROLLABLE);
      isRefusal(refused)) {
    return fail(work.diag, refused);
  }
  SQLRETURN rc = SQL_SUCCESS;
  list.tables.find([&](Owned<OleDbBaseTable>& table) {
    if (nameOf(table->names.name).empty()) return false;  // expressions have no table to ask
    rc = step(*table);
    return failed(rc);
  });
  const Msg restored = CLI_optAdjustCursorAttrs(work, SQL_ATTR_CURSOR_SCROLLABLE, SQL_SCROLLABLE);
  if (failed(rc)) return rc;
  return isRefusal(restored) ? fail(work.diag, restored) : SQL_SUCCESS;
}

// Marks the table's primary key when every column of it is among the result's.
SQLRETURN markPrimaryKey(cliStmt& work, OleDbBaseTable& table) {
  constexpr SQLSMALLINT columnName = 4;  // in the ODBC shape and in the OLE DB shape alike
  const SQLRETURN asked = CLI_sys2QueryPrimaryKeys(work, AppText::narrow(nullptr, 0),
                                                   nameArgument(table.names.qualifier),
                                                   nameArgument(table.names.name), work.diag);
  if (!SQL_SUCCEEDED(asked)) return asked;
  CatalogCursor cursor(work);
  OleDbName column{};
  SQLLEN length = 0;
  if (failed(cursor.bind(columnName, column, length))) return SQL_ERROR;
  bool whole = true, any = false;
  SQLRETURN rc = SQL_SUCCESS;
  while (whole && SQL_SUCCEEDED(rc = cursor.fetch())) {
    any = true;
    OleDbKeyColumn* item = table.findColumn(boundName(column, length));
    if (item) {
      item->isKey = 1;
    } else {
      whole = false;
    }
  }
  if (whole && rc != SQL_NO_DATA) return rc;
  if (whole && any) {
    table.keyComplete = 1;
  } else {
    table.clearKeys();
  }
  return cursor.close();
}

// Where a unique index's schema, name and column are: the OLE DB INDEXES shape has the column
// in 18, the ODBC shape, which a server's procedure may answer with, in 9.
struct IndexColumns {
  SQLSMALLINT schema = 5, name = 6, column = 18;
};
IndexColumns indexColumnsOf(const cliStmt& work) {
  constexpr size_t indexesShape = 18;
  const dataDescriptor* result = work.pResultDD ? work.pResultDD.get() : work.pDescribeDD.get();
  if (result && result->size() < indexesShape) return {5, 6, 9};
  return {};
}

// Marks the columns of the first unique index, of those whose first row came last, that the
// result holds whole.
SQLRETURN markUniqueIndex(cliStmt& work, OleDbBaseTable& table) {
  const SQLRETURN asked = CLI_sysQueryStatistics(
      work, AppText::narrow(nullptr, 0), nameArgument(table.names.qualifier),
      nameArgument(table.names.name), SQL_INDEX_UNIQUE, SQL_QUICK, work.diag);
  if (!SQL_SUCCEEDED(asked)) return asked;
  OleDbIndexGroups groups(work.diag);
  CatalogCursor cursor(work);
  const IndexColumns where = indexColumnsOf(work);
  OleDbNamePair bound;
  OleDbName column{};
  SQLLEN lengths[3] = {};
  if (failed(cursor.bind(where.schema, bound.qualifier, lengths[0])) ||
      failed(cursor.bind(where.name, bound.name, lengths[1])) ||
      failed(cursor.bind(where.column, column, lengths[2]))) {
    return SQL_ERROR;
  }
  SQLRETURN rc = SQL_SUCCESS;
  while (SQL_SUCCEEDED(rc = cursor.fetch())) {
    if (lengths[1] == SQL_NULL_DATA) continue;  // the row of the table's own statistics
    OleDbNamePair index;
    copyName(index.qualifier, boundName(bound.qualifier, lengths[0]));
    copyName(index.name, boundName(bound.name, lengths[1]));
    OleDbKeyColumn item;
    copyName(item.name, boundName(column, lengths[2]));
    if (!CLI_oledbAddIndexColumn(groups, index, item)) return SQL_ERROR;
  }
  if (rc != SQL_NO_DATA) return rc;
  groups.find([&](Owned<OleDbColumnGroup>& index) { return CLI_oledbMarkIndexKey(table, *index); });
  return cursor.close();
}

}  // namespace

SQLRETURN CLI_oledbFindPrimaryKeys(OleDbBaseTableList& list) {
  const SQLRETURN rc =
      forEachTable(list, [&](OleDbBaseTable& table) { return markPrimaryKey(list.work, table); });
  return traced(rc, "Primary key discovery");
}

SQLRETURN CLI_oledbFindUniqueIndexKeys(OleDbBaseTableList& list) {
  const SQLRETURN rc = forEachTable(list, [&](OleDbBaseTable& table) {
    return table.keyComplete == 1 ? SQL_SUCCESS : markUniqueIndex(list.work, table);
  });
  return traced(rc, "Unique index discovery");
}

SQLRETURN CLI_oledbFindKeyColumns(OleDbBaseTableList& list) {
  const SQLRETURN rc = CLI_oledbFindPrimaryKeys(list);
  return rc == SQL_SUCCESS ? CLI_oledbFindUniqueIndexKeys(list) : rc;
}

}  // namespace zn8
