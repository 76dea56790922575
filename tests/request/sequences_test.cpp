// What one call leaves for the next: a few probes, each an application's everyday use of a
// connection, answer on a fresh connection and again after seeded random prefixes of other calls
// (catalog functions read whole, in part or not at all and then closed, freed or left for later;
// failed statements, cancels, SQLSetPos and SQLBulkOperations, values left half read, commits and
// rollbacks, autocommit switched, data at execution, arrays of parameters, a disconnect and a
// connect, plain or pooled). The prefix runs on the probe's own handle, on another handle of the
// connection, or on one freed before the probe; either way the probe's description, rows, counts,
// return codes and states must be those of the fresh run. They run for an application of UTF-8
// and one of ISO-8859-1, and again with every connect taking a transport of a pool.
// ZN8_SEQUENCES and ZN8_SEQUENCE_SEED choose how many sequences run and from which seed.
#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "monitor/monitored.h"
#include "support/app_code_page.h"
#include "support/derby.h"
#include "support/odbc.h"
#include "support/tables.h"

namespace zn8::test {
namespace {

// The tables of the probes, which only the probes and their restoring change, and the scratch
// table that the prefixes change.
struct Tables {
  std::string main, keyset, inserted, scratch;
};

const char* const mainColumns =
    "id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20), amount DECIMAL(9,2)";
const char* const mainRows =
    "(1, 'caf\u00e9', 10.50), (2, 'two', -3.25), (3, NULL, 0), (4, '\u00fcber', 7), (5, 'five', "
    "NULL)";
const char* const keysetRows = "(1, 'one'), (2, 'two'), (3, 'three'), (4, 'four')";
const char* const scratchRows = "(1, 'a', 1), (2, 'b', 2), (3, 'c', 3)";
// Rows that the prefixes add to the scratch table have keys from here on; the base rows stay.
constexpr int addedKeys = 100;

std::u16string utf16(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }

// What a probe or a prefix saw, one line a call, with the states and native codes of its records.
class Transcript {
 public:
  SQLRETURN call(SQLSMALLINT type, SQLHANDLE handle, const std::string& what, SQLRETURN rc) {
    out_ << what << " -> " << rc;
    if (rc != SQL_SUCCESS && rc != SQL_NO_DATA && rc != SQL_NEED_DATA) {
      for (const Diagnostic& record : diagnosticsOf(type, handle))
        out_ << " [" << record.sqlstate << " " << record.nativeError << "]";
    }
    out_ << "\n";
    return rc;
  }
  SQLRETURN stmt(SQLHSTMT handle, const std::string& what, SQLRETURN rc) {
    return call(SQL_HANDLE_STMT, handle, what, rc);
  }
  std::ostream& line() { return out_; }
  std::string text() const { return out_.str(); }

 private:
  std::ostringstream out_;
};

// Another connection, which reads back what the probes changed and puts their tables back.
class Reader {
 public:
  explicit Reader(SQLHENV env) : dbc_(env) {
    EXPECT_EQ(driverConnect(dbc_, Derby::shared().connectionString()), SQL_SUCCESS)
        << dbc_.message();
  }

  // Every row of the query, its values as text, one line a row.
  std::string rows(const std::string& query) {
    Stmt stmt(dbc_);
    std::string text;
    if (SQLExecDirect(stmt, sqlText(query), SQL_NTS) != SQL_SUCCESS) return "read failed\n";
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    while (SQLFetch(stmt) == SQL_SUCCESS) {
      for (SQLUSMALLINT column = 1; column <= columns; ++column) {
        char value[64] = {};
        SQLLEN length = 0;
        SQLGetData(stmt, column, SQL_C_CHAR, value, sizeof value, &length);
        text += length == SQL_NULL_DATA ? std::string("NULL") : std::string(value);
        text += column < columns ? "|" : "\n";
      }
    }
    return text;
  }

  void run(const std::string& sql) {
    Stmt stmt(dbc_);
    const SQLRETURN rc = SQLExecDirect(stmt, sqlText(sql), SQL_NTS);
    EXPECT_TRUE(SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) << sql << ": " << stmt.message();
  }

 private:
  Dbc dbc_;
};

// The statement attributes that a probe relies on, set as an application that takes a handle
// over sets them: whatever the prefix left on the handle is the application's own to set again.
void takeOver(SQLHSTMT stmt) {
  SQLFreeStmt(stmt, SQL_CLOSE);
  SQLFreeStmt(stmt, SQL_UNBIND);
  SQLFreeStmt(stmt, SQL_RESET_PARAMS);
  SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_FORWARD_ONLY), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, SQLPOINTER(SQL_CONCUR_READ_ONLY), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(1), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, SQLPOINTER(SQL_BIND_BY_COLUMN), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_OPERATION_PTR, nullptr, 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(1), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, nullptr, 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, nullptr, 0);
}

// The description of the open result, column by column, and its rows read as text.
void describeAndRead(Transcript& out, SQLHSTMT stmt) {
  SQLSMALLINT columns = 0;
  out.stmt(stmt, "columns", SQLNumResultCols(stmt, &columns));
  out.line() << "  count " << columns << "\n";
  for (SQLUSMALLINT column = 1; column <= columns; ++column) {
    SQLCHAR name[64] = {};
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    out.stmt(stmt, "describe " + std::to_string(column),
             SQLDescribeCol(stmt, column, name, sizeof name, &nameLength, &type, &size, &digits,
                            &nullable));
    out.line() << "  " << name << " " << type << " " << size << " " << digits << " " << nullable
               << "\n";
    for (const SQLUSMALLINT field :
         {SQL_DESC_LABEL, SQL_DESC_NAME, SQL_DESC_BASE_COLUMN_NAME, SQL_DESC_TYPE_NAME}) {
      SQLCHAR text[64] = {};
      SQLSMALLINT length = 0;
      out.stmt(stmt, "attribute " + std::to_string(field),
               SQLColAttribute(stmt, column, field, text, sizeof text, &length, nullptr));
      out.line() << "  " << text << "\n";
    }
    SQLWCHAR wide[64] = {};
    SQLSMALLINT wideLength = 0;
    out.stmt(
        stmt, "wide label",
        SQLColAttributeW(stmt, column, SQL_DESC_LABEL, wide, sizeof wide, &wideLength, nullptr));
    out.line() << "  " << wideLength << "\n";
  }
  for (SQLRETURN rc; (rc = out.stmt(stmt, "fetch", SQLFetch(stmt))) == SQL_SUCCESS ||
                     rc == SQL_SUCCESS_WITH_INFO;) {
    for (SQLUSMALLINT column = 1; column <= columns; ++column) {
      char value[64] = {};
      SQLLEN length = 0;
      out.stmt(stmt, "get " + std::to_string(column),
               SQLGetData(stmt, column, SQL_C_CHAR, value, sizeof value, &length));
      out.line() << "  (" << length << ") " << value << "\n";
    }
  }
  out.stmt(stmt, "close", SQLCloseCursor(stmt));
}

// A query of aliases and expressions.
void aliasesProbe(Transcript& out, SQLHSTMT stmt, Reader&, const Tables& tables) {
  out.stmt(stmt, "aliases",
           SQLExecDirect(stmt,
                         sqlText("SELECT COUNT(*) AS N, MAX(id) AS K, SUM(amount) * 2 AS DOUBLED, "
                                 "MIN(name) || '!' AS FIRST_NAME, 7 FROM " +
                                 tables.main),
                         SQL_NTS));
  describeAndRead(out, stmt);
}

// Every column of a table, by its own names.
void everyColumnProbe(Transcript& out, SQLHSTMT stmt, Reader&, const Tables& tables) {
  out.stmt(stmt, "prepare star",
           SQLPrepare(stmt, sqlText("SELECT * FROM " + tables.main + " ORDER BY id"), SQL_NTS));
  out.stmt(stmt, "execute star", SQLExecute(stmt));
  describeAndRead(out, stmt);
}

// A keyset-driven cursor that changes one row of its rowset and deletes another through
// SQLSetPos; another connection reads the table back.
void keysetProbe(Transcript& out, SQLHSTMT stmt, Reader& reader, const Tables& tables) {
  constexpr SQLULEN rowset = 3;
  SQLINTEGER ids[rowset] = {};
  SQLCHAR names[rowset][21] = {};
  SQLLEN idLengths[rowset] = {}, nameLengths[rowset] = {};
  SQLUSMALLINT statuses[rowset] = {};
  SQLULEN fetched = 0;
  SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_KEYSET_DRIVEN), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, SQLPOINTER(SQL_CONCUR_VALUES), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(rowset), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
  out.stmt(stmt, "open keyset",
           SQLExecDirect(stmt, sqlText("SELECT id, name FROM " + tables.keyset + " FOR UPDATE"),
                         SQL_NTS));
  SQLULEN type = 0, concurrency = 0;
  SQLGetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, &type, 0, nullptr);
  SQLGetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, &concurrency, 0, nullptr);
  out.line() << "  cursor " << type << " " << concurrency << "\n";
  out.stmt(stmt, "bind id", SQLBindCol(stmt, 1, SQL_C_SLONG, ids, 0, idLengths));
  out.stmt(stmt, "bind name", SQLBindCol(stmt, 2, SQL_C_CHAR, names, sizeof names[0], nameLengths));
  const auto rowsetRead = [&](const std::string& what, SQLRETURN rc) {
    out.stmt(stmt, what, rc);
    out.line() << "  fetched " << fetched << "\n";
    for (SQLULEN row = 0; row < rowset; ++row)
      out.line() << "  " << statuses[row] << " " << ids[row] << " " << names[row] << "\n";
  };
  rowsetRead("fetch first", SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0));
  // The delete first, as it is the first change that needs its own description of the row.
  out.stmt(stmt, "delete 3", SQLSetPos(stmt, 3, SQL_DELETE, SQL_LOCK_NO_CHANGE));
  out.line() << "  status " << statuses[2] << "\n";
  std::strcpy(reinterpret_cast<char*>(names[1]), "changed");
  nameLengths[1] = SQL_NTS;
  out.stmt(stmt, "update 2", SQLSetPos(stmt, 2, SQL_UPDATE, SQL_LOCK_NO_CHANGE));
  out.line() << "  status " << statuses[1] << "\n";
  rowsetRead("fetch first again", SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0));
  out.stmt(stmt, "close", SQLFreeStmt(stmt, SQL_CLOSE));
  SQLFreeStmt(stmt, SQL_UNBIND);
  out.line() << reader.rows("SELECT id, name FROM " + tables.keyset + " ORDER BY id");
  reader.run("DELETE FROM " + tables.keyset);
  reader.run("INSERT INTO " + tables.keyset + " VALUES " + keysetRows);
}

// A prepared insert with parameters, once with one set of values and once with an array of them,
// each with its row count; another connection reads the table back.
void insertProbe(Transcript& out, SQLHSTMT stmt, Reader& reader, const Tables& tables) {
  out.stmt(stmt, "prepare insert",
           SQLPrepare(stmt,
                      sqlText("INSERT INTO " + tables.inserted +
                              " (id, name, amount) VALUES (?, ?, ? + 1)"),
                      SQL_NTS));
  SQLSMALLINT parameters = 0;
  out.stmt(stmt, "parameters", SQLNumParams(stmt, &parameters));
  out.line() << "  " << parameters << "\n";
  for (SQLUSMALLINT parameter = 1; parameter <= parameters; ++parameter) {
    SQLSMALLINT type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    out.stmt(stmt, "describe parameter",
             SQLDescribeParam(stmt, parameter, &type, &size, &digits, &nullable));
    out.line() << "  " << type << " " << size << " " << digits << " " << nullable << "\n";
  }
  constexpr SQLULEN sets = 3;
  SQLINTEGER ids[sets] = {1, 2, 3};
  SQLCHAR names[sets][12] = {"first", "second", "third"};
  SQLDOUBLE amounts[sets] = {1.5, -2.25, 100};
  SQLLEN idLengths[sets] = {}, nameLengths[sets] = {SQL_NTS, SQL_NTS, SQL_NULL_DATA},
         amountLengths[sets] = {};
  out.stmt(stmt, "bind 1",
           SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids, 0,
                            idLengths));
  out.stmt(stmt, "bind 2",
           SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, names,
                            sizeof names[0], nameLengths));
  out.stmt(stmt, "bind 3",
           SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DECIMAL, 9, 2, amounts, 0,
                            amountLengths));
  const auto counted = [&](const std::string& what) {
    out.stmt(stmt, what, SQLExecute(stmt));
    SQLLEN count = -7;
    out.stmt(stmt, "row count", SQLRowCount(stmt, &count));
    out.line() << "  " << count << "\n";
  };
  counted("execute one");
  for (SQLINTEGER& id : ids) id += 10;
  SQLUSMALLINT setStatuses[sets] = {};
  SQLULEN processed = 0;
  SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(sets), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, setStatuses, 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
  counted("execute array");
  out.line() << "  processed " << processed << ": " << setStatuses[0] << " " << setStatuses[1]
             << " " << setStatuses[2] << "\n";
  takeOver(stmt);
  out.line() << reader.rows("SELECT id, name, amount FROM " + tables.inserted + " ORDER BY id");
  reader.run("DELETE FROM " + tables.inserted);
}

using Probe = void (*)(Transcript&, SQLHSTMT, Reader&, const Tables&);

struct ProbeRow {
  const char* name;
  Probe run;
};

constexpr ProbeRow probes[] = {
    {"aliases", aliasesProbe},
    {"every column", everyColumnProbe},
    {"keyset", keysetProbe},
    {"insert", insertProbe},
};

// Where the prefix runs: on the probe's handle, on another handle of the connection that lives on
// beside the probe, or on one freed before the probe's handle is made.
enum class Place { ProbeHandle, OtherHandle, FreedHandle };

const char* nameOf(Place place) {
  return place == Place::ProbeHandle   ? "on the probe's handle"
         : place == Place::OtherHandle ? "on another handle"
                                       : "on a freed handle";
}

// The connection and the statement handle that the prefix works on, with the buffers that the
// handle's bindings point at, which live as long as the sequence.
struct Scene {
  SQLHENV env;
  SQLHDBC dbc = SQL_NULL_HANDLE;
  SQLHSTMT work = SQL_NULL_HANDLE;
  const Tables& tables;
  std::mt19937& random;
  uint32_t seed;
  Transcript& out;
  int nextKey = addedKeys;
  SQLINTEGER ids[3] = {};
  SQLCHAR names[3][21] = {};
  SQLLEN idLengths[3] = {}, nameLengths[3] = {};
  SQLUSMALLINT statuses[3] = {};
  SQLLEN atExecution = 0;

  uint32_t pick(uint32_t count) { return random() % count; }

  SQLHSTMT renewed() {
    SQLFreeHandle(SQL_HANDLE_STMT, work);
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &work);
    return work;
  }
  // Most calls close what the handle had open, as applications do; some leave it for the call to
  // meet.
  void mostlyClose() {
    if (pick(5) != 0) SQLFreeStmt(work, SQL_CLOSE);
  }
  SQLRETURN run(const std::string& what, const std::string& sql) {
    return out.stmt(work, what, SQLExecDirect(work, sqlText(sql), SQL_NTS));
  }
};

// A catalog function in its 8-bit and its UTF-16 form, on the tables of the probes.
struct CatalogCall {
  const char* name;
  std::function<SQLRETURN(SQLHSTMT, const std::string& table)> narrow;
  std::function<SQLRETURN(SQLHSTMT, const std::u16string& table)> wide;
};

SQLCHAR* narrowText(const std::string& text) { return sqlText(text); }
SQLWCHAR* wideText(const std::u16string& text) {
  return reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(text.c_str()));
}

const std::vector<CatalogCall>& catalogCalls() {
  static const std::vector<CatalogCall> calls = {
      {"SQLTables",
       [](SQLHSTMT s, const std::string& t) {
         return SQLTables(s, nullptr, 0, nullptr, 0, narrowText(t), SQL_NTS, nullptr, 0);
       },
       [](SQLHSTMT s, const std::u16string& t) {
         return SQLTablesW(s, nullptr, 0, nullptr, 0, wideText(t), SQL_NTS, nullptr, 0);
       }},
      {"SQLColumns",
       [](SQLHSTMT s, const std::string& t) {
         return SQLColumns(s, nullptr, 0, nullptr, 0, narrowText(t), SQL_NTS, nullptr, 0);
       },
       [](SQLHSTMT s, const std::u16string& t) {
         return SQLColumnsW(s, nullptr, 0, nullptr, 0, wideText(t), SQL_NTS, nullptr, 0);
       }},
      {"SQLPrimaryKeys",
       [](SQLHSTMT s, const std::string& t) {
         return SQLPrimaryKeys(s, nullptr, 0, nullptr, 0, narrowText(t), SQL_NTS);
       },
       [](SQLHSTMT s, const std::u16string& t) {
         return SQLPrimaryKeysW(s, nullptr, 0, nullptr, 0, wideText(t), SQL_NTS);
       }},
      {"SQLForeignKeys",
       [](SQLHSTMT s, const std::string& t) {
         return SQLForeignKeys(s, nullptr, 0, nullptr, 0, narrowText(t), SQL_NTS, nullptr, 0,
                               nullptr, 0, nullptr, 0);
       },
       [](SQLHSTMT s, const std::u16string& t) {
         return SQLForeignKeysW(s, nullptr, 0, nullptr, 0, wideText(t), SQL_NTS, nullptr, 0,
                                nullptr, 0, nullptr, 0);
       }},
      {"SQLStatistics",
       [](SQLHSTMT s, const std::string& t) {
         return SQLStatistics(s, nullptr, 0, nullptr, 0, narrowText(t), SQL_NTS, SQL_INDEX_ALL,
                              SQL_QUICK);
       },
       [](SQLHSTMT s, const std::u16string& t) {
         return SQLStatisticsW(s, nullptr, 0, nullptr, 0, wideText(t), SQL_NTS, SQL_INDEX_ALL,
                               SQL_QUICK);
       }},
      {"SQLSpecialColumns",
       [](SQLHSTMT s, const std::string& t) {
         return SQLSpecialColumns(s, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, narrowText(t), SQL_NTS,
                                  SQL_SCOPE_SESSION, SQL_NULLABLE);
       },
       [](SQLHSTMT s, const std::u16string& t) {
         return SQLSpecialColumnsW(s, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, wideText(t), SQL_NTS,
                                   SQL_SCOPE_SESSION, SQL_NULLABLE);
       }},
      {"SQLTablePrivileges",
       [](SQLHSTMT s, const std::string& t) {
         return SQLTablePrivileges(s, nullptr, 0, nullptr, 0, narrowText(t), SQL_NTS);
       },
       [](SQLHSTMT s, const std::u16string& t) {
         return SQLTablePrivilegesW(s, nullptr, 0, nullptr, 0, wideText(t), SQL_NTS);
       }},
      {"SQLColumnPrivileges",
       [](SQLHSTMT s, const std::string& t) {
         return SQLColumnPrivileges(s, nullptr, 0, nullptr, 0, narrowText(t), SQL_NTS, nullptr, 0);
       },
       [](SQLHSTMT s, const std::u16string& t) {
         return SQLColumnPrivilegesW(s, nullptr, 0, nullptr, 0, wideText(t), SQL_NTS, nullptr, 0);
       }},
      {"SQLProcedures",
       [](SQLHSTMT s, const std::string&) {
         return SQLProcedures(s, nullptr, 0, narrowText("SYSCS_UTIL"), SQL_NTS,
                              narrowText("SYSCS_CHECK%"), SQL_NTS);
       },
       [](SQLHSTMT s, const std::u16string&) {
         return SQLProceduresW(s, nullptr, 0, wideText(u"SYSCS_UTIL"), SQL_NTS,
                               wideText(u"SYSCS_CHECK%"), SQL_NTS);
       }},
      {"SQLProcedureColumns",
       [](SQLHSTMT s, const std::string&) {
         return SQLProcedureColumns(s, nullptr, 0, narrowText("SYSCS_UTIL"), SQL_NTS,
                                    narrowText("SYSCS_CHECK_TABLE"), SQL_NTS, nullptr, 0);
       },
       [](SQLHSTMT s, const std::u16string&) {
         return SQLProcedureColumnsW(s, nullptr, 0, wideText(u"SYSCS_UTIL"), SQL_NTS,
                                     wideText(u"SYSCS_CHECK_TABLE"), SQL_NTS, nullptr, 0);
       }},
      {"SQLGetTypeInfo",
       [](SQLHSTMT s, const std::string&) { return SQLGetTypeInfo(s, SQL_ALL_TYPES); },
       [](SQLHSTMT s, const std::u16string&) { return SQLGetTypeInfoW(s, SQL_VARCHAR); }},
  };
  return calls;
}

// The rows of a result read whole, in part or not at all, and then the cursor closed, the handle
// freed, or the cursor left open for whatever meets it next.
void readAndEnd(Scene& scene, const std::string& what) {
  // All of them, none, or the first one or two.
  const uint32_t reading = scene.pick(3);
  const int rows = reading == 0 ? 1 << 20 : reading == 1 ? 0 : int(1 + scene.pick(2));
  SQLSMALLINT columns = 0;
  SQLNumResultCols(scene.work, &columns);
  for (int row = 0; row < rows && SQL_SUCCEEDED(SQLFetch(scene.work)); ++row) {
    char value[256];
    SQLLEN length = 0;
    for (SQLUSMALLINT column = 1; column <= columns; ++column)
      SQLGetData(scene.work, column, SQL_C_CHAR, value, sizeof value, &length);
  }
  switch (scene.pick(5)) {
    case 0: scene.out.stmt(scene.work, what + " closed", SQLFreeStmt(scene.work, SQL_CLOSE)); break;
    case 1: scene.out.stmt(scene.work, what + " cursor closed", SQLCloseCursor(scene.work)); break;
    case 2:
      scene.out.line() << what << " freed\n";
      scene.renewed();
      break;
    case 3:
      // Reused at once by a statement of the application's.
      SQLFreeStmt(scene.work, SQL_CLOSE);
      scene.run(what + " reused", "VALUES 1");
      break;
    default: scene.out.line() << what << " left open\n";
  }
}

void catalogCall(Scene& scene) {
  const auto& calls = catalogCalls();
  const CatalogCall& call = calls[scene.pick(uint32_t(calls.size()))];
  const bool wide = scene.pick(2) == 0;
  const std::string& table = scene.pick(4) == 0 ? scene.tables.keyset : scene.tables.main;
  scene.mostlyClose();
  const std::string what = std::string(call.name) + (wide ? "W" : "");
  scene.out.stmt(scene.work, what,
                 wide ? call.wide(scene.work, utf16(table)) : call.narrow(scene.work, table));
  readAndEnd(scene, what);
}

// The texts that fail to compile are each sequence's own, as an application's differ.
void failedStatement(Scene& scene) {
  scene.mostlyClose();
  const std::string own = std::to_string(scene.seed);
  switch (scene.pick(3)) {
    case 0: scene.run("no such table", "SELECT nothing FROM nowhere_" + own); break;
    case 1:
      scene.out.stmt(
          scene.work, "bad prepare",
          SQLPrepare(scene.work, sqlText("SELEKT " + own + " FROM " + scene.tables.main), SQL_NTS));
      break;
    default:
      scene.run("division by zero", "SELECT id / 0 FROM " + scene.tables.scratch);
      if (SQL_SUCCEEDED(SQLFetch(scene.work))) SQLFetch(scene.work);
  }
}

void cancel(Scene& scene) {
  if (scene.pick(2) == 0) {
    scene.mostlyClose();
    scene.run("query to cancel", "SELECT id, name FROM " + scene.tables.main);
    if (scene.pick(2) == 0) SQLFetch(scene.work);
  }
  scene.out.stmt(scene.work, "cancel", SQLCancel(scene.work));
}

// SQLSetPos over a keyset-driven cursor of the scratch table's base rows.
void setPos(Scene& scene) {
  SQLHSTMT stmt = scene.work;
  SQLFreeStmt(stmt, SQL_CLOSE);
  SQLFreeStmt(stmt, SQL_UNBIND);
  const SQLULEN rowset = 1 + scene.pick(3);
  SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_KEYSET_DRIVEN), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, SQLPOINTER(SQL_CONCUR_VALUES), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(rowset), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, scene.statuses, 0);
  scene.run("open for set pos",
            "SELECT id, name FROM " + scene.tables.scratch + " WHERE id < 4 FOR UPDATE");
  SQLBindCol(stmt, 1, SQL_C_SLONG, scene.ids, 0, scene.idLengths);
  SQLBindCol(stmt, 2, SQL_C_CHAR, scene.names, sizeof scene.names[0], scene.nameLengths);
  scene.out.stmt(stmt, "fetch for set pos", SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0));
  static constexpr SQLUSMALLINT operations[] = {SQL_POSITION, SQL_REFRESH, SQL_UPDATE};
  const SQLUSMALLINT operation = operations[scene.pick(3)];
  const SQLSETPOSIROW row = scene.pick(uint32_t(rowset + 1));
  for (SQLULEN at = 0; at < rowset; ++at) {
    std::snprintf(reinterpret_cast<char*>(scene.names[at]), sizeof scene.names[at], "v%u",
                  unsigned(scene.pick(1000)));
    scene.nameLengths[at] = SQL_NTS;
  }
  scene.out.stmt(stmt, "set pos " + std::to_string(operation) + " " + std::to_string(row),
                 SQLSetPos(stmt, row, operation, SQL_LOCK_NO_CHANGE));
  if (scene.pick(2) == 0) SQLFreeStmt(stmt, SQL_CLOSE);
  SQLFreeStmt(stmt, SQL_UNBIND);
  if (scene.pick(2) == 0) {
    // The rowset's settings put back, now and then while the cursor is still open.
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(1), 0);
  }
}

void endTransaction(Scene& scene) {
  const SQLSMALLINT completion = scene.pick(2) == 0 ? SQL_COMMIT : SQL_ROLLBACK;
  if (scene.pick(3) == 0) {
    scene.out.call(SQL_HANDLE_ENV, scene.env, "end on the environment",
                   SQLEndTran(SQL_HANDLE_ENV, scene.env, completion));
  } else {
    scene.out.call(SQL_HANDLE_DBC, scene.dbc, "end " + std::to_string(completion),
                   SQLEndTran(SQL_HANDLE_DBC, scene.dbc, completion));
  }
}

void setAutocommit(Scene& scene, SQLULEN value) {
  scene.out.call(SQL_HANDLE_DBC, scene.dbc, "autocommit " + std::to_string(value),
                 SQLSetConnectAttr(scene.dbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(value), 0));
}

// Autocommit off for a change to the scratch table, which is committed, rolled back, or ended by
// switching autocommit on again.
void autocommitSwitched(Scene& scene) {
  setAutocommit(scene, SQL_AUTOCOMMIT_OFF);
  scene.mostlyClose();
  scene.run("change without autocommit",
            "UPDATE " + scene.tables.scratch + " SET name = 'off' WHERE id = 2");
  if (scene.pick(3) != 0) endTransaction(scene);
  setAutocommit(scene, SQL_AUTOCOMMIT_ON);
}

void nativeSql(Scene& scene) {
  static const char* const texts[] = {
      "SELECT {fn UCASE(name)} FROM t WHERE d = {d '2026-01-02'}",
      "{call proc(?, ?)}",
      "SELECT * FROM t {oj t LEFT OUTER JOIN u ON t.id = u.id}",
  };
  const char* text = texts[scene.pick(3)];
  SQLCHAR native[256] = {};
  SQLINTEGER length = 0;
  scene.out.call(SQL_HANDLE_DBC, scene.dbc, "native sql",
                 SQLNativeSql(scene.dbc, sqlText(text), SQL_NTS, native, sizeof native, &length));
}

// An insert whose second value comes in pieces at execution; now and then abandoned by a cancel.
void dataAtExecution(Scene& scene) {
  SQLHSTMT stmt = scene.work;
  scene.mostlyClose();
  SQLFreeStmt(stmt, SQL_RESET_PARAMS);
  scene.ids[0] = scene.nextKey++;
  scene.idLengths[0] = 0;
  scene.atExecution = SQL_LEN_DATA_AT_EXEC(0);
  scene.out.stmt(
      stmt, "prepare at execution",
      SQLPrepare(stmt, sqlText("INSERT INTO " + scene.tables.scratch + " VALUES (?, ?, 0)"),
                 SQL_NTS));
  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, scene.ids, 0,
                   scene.idLengths);
  SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, SQLPOINTER(2), 0,
                   &scene.atExecution);
  if (scene.out.stmt(stmt, "execute at execution", SQLExecute(stmt)) != SQL_NEED_DATA) return;
  SQLPOINTER token = nullptr;
  scene.out.stmt(stmt, "param data", SQLParamData(stmt, &token));
  const int pieces = int(1 + scene.pick(3));
  for (int piece = 0; piece < pieces; ++piece)
    scene.out.stmt(stmt, "put data", SQLPutData(stmt, sqlText("pc"), 2));
  if (scene.pick(4) == 0) {
    scene.out.stmt(stmt, "cancel at execution", SQLCancel(stmt));
  } else {
    scene.out.stmt(stmt, "param data done", SQLParamData(stmt, &token));
  }
  SQLFreeStmt(stmt, SQL_RESET_PARAMS);
}

// A value read in pieces and left half read, its cursor then left open, closed, or closed by the
// commit of a unit of work that doesn't hold it.
void piecesLeft(Scene& scene) {
  SQLHSTMT stmt = scene.work;
  const bool unheld = scene.pick(2) == 0;
  if (unheld) {
    setAutocommit(scene, SQL_AUTOCOMMIT_OFF);
    SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_HOLD, SQLPOINTER(0), 0);
  }
  scene.mostlyClose();
  scene.run("query to read in pieces",
            "SELECT name, id FROM " + scene.tables.main + " ORDER BY id");
  for (int row = 0, rows = int(1 + scene.pick(3)); row < rows; ++row) {
    if (!SQL_SUCCEEDED(SQLFetch(stmt))) break;
    char piece[3];
    SQLLEN length = 0;
    scene.out.stmt(stmt, "piece", SQLGetData(stmt, 1, SQL_C_CHAR, piece, sizeof piece, &length));
  }
  if (unheld) {
    endTransaction(scene);
    SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_HOLD, SQLPOINTER(1), 0);
    setAutocommit(scene, SQL_AUTOCOMMIT_ON);
  } else if (scene.pick(2) == 0) {
    SQLFreeStmt(stmt, SQL_CLOSE);
  }
}

// A row added through SQLBulkOperations on a keyset-driven cursor of the scratch table.
void bulkAdd(Scene& scene) {
  SQLHSTMT stmt = scene.work;
  SQLFreeStmt(stmt, SQL_CLOSE);
  SQLFreeStmt(stmt, SQL_UNBIND);
  SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_KEYSET_DRIVEN), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, SQLPOINTER(SQL_CONCUR_VALUES), 0);
  scene.run("open for bulk add",
            "SELECT id, name FROM " + scene.tables.scratch + " WHERE id < 4 FOR UPDATE");
  SQLBindCol(stmt, 1, SQL_C_SLONG, scene.ids, 0, scene.idLengths);
  SQLBindCol(stmt, 2, SQL_C_CHAR, scene.names, sizeof scene.names[0], scene.nameLengths);
  if (scene.pick(2) == 0) SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0);
  scene.ids[0] = scene.nextKey++;
  scene.idLengths[0] = 0;
  std::strcpy(reinterpret_cast<char*>(scene.names[0]), "bulk");
  scene.nameLengths[0] = SQL_NTS;
  scene.out.stmt(stmt, "bulk add", SQLBulkOperations(stmt, SQL_ADD));
  if (scene.pick(2) == 0) SQLFreeStmt(stmt, SQL_CLOSE);
  SQLFreeStmt(stmt, SQL_UNBIND);
}

void arrayInsert(Scene& scene) {
  SQLHSTMT stmt = scene.work;
  scene.mostlyClose();
  SQLFreeStmt(stmt, SQL_RESET_PARAMS);
  for (int at = 0; at < 3; ++at) {
    scene.ids[at] = scene.nextKey++;
    scene.idLengths[at] = 0;
    std::snprintf(reinterpret_cast<char*>(scene.names[at]), sizeof scene.names[at], "r%d", at);
    scene.nameLengths[at] = SQL_NTS;
  }
  SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(3), 0);
  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, scene.ids, 0,
                   scene.idLengths);
  SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, scene.names,
                   sizeof scene.names[0], scene.nameLengths);
  scene.run("array insert", "INSERT INTO " + scene.tables.scratch + " VALUES (?, ?, 1)");
  SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(1), 0);
  SQLFreeStmt(stmt, SQL_RESET_PARAMS);
}

// The connection ended and made again on the same handle, its statements freed first.
void reconnect(Scene& scene) {
  SQLFreeHandle(SQL_HANDLE_STMT, scene.work);
  scene.out.call(SQL_HANDLE_DBC, scene.dbc, "disconnect", SQLDisconnect(scene.dbc));
  scene.out.call(SQL_HANDLE_DBC, scene.dbc, "connect",
                 driverConnect(scene.dbc, Derby::shared().connectionString()));
  SQLAllocHandle(SQL_HANDLE_STMT, scene.dbc, &scene.work);
}

// The disconnect and the connect of an application whose driver manager pools connections: the
// statements go, the connection stays, and the next connect asks whether it is alive and sets
// autocommit as a connect leaves it.
void pooledReconnect(Scene& scene) {
  SQLFreeHandle(SQL_HANDLE_STMT, scene.work);
  SQLUINTEGER dead = SQL_CD_TRUE;
  scene.out.call(SQL_HANDLE_DBC, scene.dbc, "connection dead",
                 SQLGetConnectAttr(scene.dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr));
  scene.out.line() << "  " << dead << "\n";
  setAutocommit(scene, SQL_AUTOCOMMIT_ON);
  SQLAllocHandle(SQL_HANDLE_STMT, scene.dbc, &scene.work);
}

struct PrefixCall {
  const char* name;
  void (*run)(Scene&);
  uint32_t weight;
};

// Catalog calls are drawn most often, as they are the most varied.
constexpr PrefixCall prefixCalls[] = {
    {"catalog", catalogCall, 8},
    {"failed statement", failedStatement, 2},
    {"cancel", cancel, 1},
    {"set pos", setPos, 2},
    {"end transaction", endTransaction, 1},
    {"autocommit switched", autocommitSwitched, 1},
    {"native sql", nativeSql, 1},
    {"data at execution", dataAtExecution, 1},
    {"array insert", arrayInsert, 1},
    {"pieces left", piecesLeft, 1},
    {"bulk add", bulkAdd, 1},
    {"reconnect", reconnect, 1},
    {"pooled reconnect", pooledReconnect, 1},
};

const PrefixCall& anyPrefixCall(Scene& scene) {
  uint32_t total = 0;
  for (const PrefixCall& call : prefixCalls) total += call.weight;
  uint32_t at = scene.pick(total);
  for (const PrefixCall& call : prefixCalls) {
    if (at < call.weight) return call;
    at -= call.weight;
  }
  return prefixCalls[0];
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of two transcripts from a little before the first that differs.
std::string firstDifference(const std::string& seen, const std::string& fresh) {
  const std::vector<std::string> lines[2] = {linesOf(seen), linesOf(fresh)};
  size_t at = 0;
  while (at < lines[0].size() && at < lines[1].size() && lines[0][at] == lines[1][at]) ++at;
  std::string text;
  for (int side = 0; side < 2; ++side) {
    text += side == 0 ? "answered, from line " + std::to_string(at + 1) + ":\n"
                      : "where a fresh connection answered:\n";
    for (size_t line = at < 3 ? 0 : at - 3; line < std::min(lines[side].size(), at + 6); ++line)
      text += "  " + lines[side][line] + "\n";
  }
  return text;
}

struct Outcome {
  std::string prefix, probe;
};

// One probe after one prefix of `length` calls drawn by `seed`, on a connection of its own; a
// length of 0 is the fresh run.
Outcome sequence(SQLHENV env, Reader& reader, const Tables& tables, const ProbeRow& probe,
                 Place place, uint32_t seed, int length) {
  std::mt19937 random(seed);
  Transcript prefix, answer;
  Scene scene{.env = env, .tables = tables, .random = random, .seed = seed, .out = prefix};
  SQLAllocHandle(SQL_HANDLE_DBC, env, &scene.dbc);
  EXPECT_EQ(driverConnect(scene.dbc, Derby::shared().connectionString()), SQL_SUCCESS);
  SQLHSTMT probeHandle = SQL_NULL_HANDLE;
  if (place != Place::FreedHandle) SQLAllocHandle(SQL_HANDLE_STMT, scene.dbc, &probeHandle);
  if (place == Place::ProbeHandle) {
    scene.work = probeHandle;
  } else {
    SQLAllocHandle(SQL_HANDLE_STMT, scene.dbc, &scene.work);
  }
  for (int call = 0; call < length; ++call) {
    const PrefixCall& chosen = anyPrefixCall(scene);
    if ((chosen.run == reconnect || chosen.run == pooledReconnect) && place == Place::OtherHandle) {
      // The probe's handle goes with the connection's end, and comes again after it.
      SQLFreeHandle(SQL_HANDLE_STMT, probeHandle);
      chosen.run(scene);
      SQLAllocHandle(SQL_HANDLE_STMT, scene.dbc, &probeHandle);
      continue;
    }
    chosen.run(scene);
  }
  if (place == Place::ProbeHandle) probeHandle = scene.work;
  if (place == Place::FreedHandle) {
    SQLFreeHandle(SQL_HANDLE_STMT, scene.work);
    scene.work = SQL_NULL_HANDLE;
    SQLAllocHandle(SQL_HANDLE_STMT, scene.dbc, &probeHandle);
  }
  takeOver(probeHandle);
  probe.run(answer, probeHandle, reader, tables);
  SQLFreeHandle(SQL_HANDLE_STMT, probeHandle);
  if (scene.work != probeHandle) SQLFreeHandle(SQL_HANDLE_STMT, scene.work);
  SQLDisconnect(scene.dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, scene.dbc);
  if (scene.nextKey != addedKeys)
    reader.run("DELETE FROM " + tables.scratch + " WHERE id >= " + std::to_string(addedKeys));
  return {prefix.text(), answer.text()};
}

uint32_t fromEnvironment(const char* name, uint32_t otherwise) {
  const char* value = std::getenv(name);
  return value ? uint32_t(std::strtoul(value, nullptr, 10)) : otherwise;
}

// After some ten thousand sequences with rows added through SQLBulkOperations the server began to
// fail inside itself (XJ001, a null pointer in its own log, the session closed) and later left a
// request unanswered, whatever the sequence; a database booted afresh now and then keeps the long
// runs to what the driver does.
constexpr uint32_t restartEvery = 3000;

// The probes' tables, made once for the process.
const Tables& sharedTables() {
  static const Tables tables = {
      createOwnTable("SEQMAIN", mainColumns, mainRows),
      createOwnTable("SEQKEYSET", "id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20)", keysetRows),
      createOwnTable("SEQINSERT", "id INTEGER NOT NULL, name VARCHAR(20), amount DECIMAL(9,2)"),
      createOwnTable("SEQSCRATCH", "id INTEGER NOT NULL, name VARCHAR(20), amount INTEGER",
                     scratchRows)};
  return tables;
}

// `count` sequences from `firstSeed`, each of a probe after a prefix in one of the places.
void expectAlike(uint32_t firstSeed, uint32_t count) {
  const Tables& tables = sharedTables();
  Env env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
  std::optional<Reader> kept(env);
  Reader& reader = *kept;
  std::vector<std::string> fresh;
  for (const ProbeRow& probe : probes) {
    fresh.push_back(sequence(env, reader, tables, probe, Place::ProbeHandle, 0, 0).probe);
    // The fresh run must reach what it compares.
    EXPECT_THAT(fresh.back(), testing::Not(testing::HasSubstr("-> -1"))) << fresh.back();
    EXPECT_EQ(sequence(env, reader, tables, probe, Place::OtherHandle, 0, 0).probe, fresh.back())
        << "two fresh runs differ";
  }
  uint32_t differing = 0;
  for (uint32_t seed = firstSeed; seed < firstSeed + count; ++seed) {
    if (seed != firstSeed && (seed - firstSeed) % restartEvery == 0) {
      kept.reset();
      Derby::shared().restartDatabase();
      kept.emplace(env);
    }
    std::mt19937 draw(seed);
    const size_t probe = draw() % std::size(probes);
    const Place place = Place(draw() % 3);
    const int length = int(1 + draw() % 5);
    const Outcome outcome = sequence(env, reader, tables, probes[probe], place, seed, length);
    if (outcome.probe == fresh[probe]) continue;
    if (++differing <= 5) {
      ADD_FAILURE() << "seed " << seed << ": " << probes[probe].name << " " << nameOf(place)
                    << " after\n"
                    << outcome.prefix << firstDifference(outcome.probe, fresh[probe]);
    }
  }
  EXPECT_EQ(differing, 0U) << "of " << count << " sequences";
  std::printf("%u sequences from seed %u: %u differed\n", count, firstSeed, differing);
}

uint32_t firstSeed() { return fromEnvironment("ZN8_SEQUENCE_SEED", 1); }
uint32_t sequenceCount() { return fromEnvironment("ZN8_SEQUENCES", 450); }

TEST(Sequences, AProbeAnswersAsOnAFreshConnectionWhateverCameBefore) {
  const CodePageVariable utf8("1208");
  expectAlike(firstSeed(), sequenceCount());
}

TEST(Sequences, AProbeAnswersAsOnAFreshConnectionWhateverCameBeforeInIso88591) {
  const AsApplicationOf application(latin1);
  ASSERT_TRUE(application.active()) << "no application of ISO-8859-1 could be made";
  expectAlike(firstSeed() + 1000000, sequenceCount() / 3);
}

[[maybe_unused]] const testing::Environment* const logFolder =
    testing::AddGlobalTestEnvironment(new LogFolder);

// Every connect takes a transport of the database's pool, which the disconnects before it gave
// back, and signs on to it afresh: nothing that one connection left on it is the next one's.
class PooledSequences : public Monitored {
 protected:
  PooledSequences() {
    recorder.global().propertiesMode = 1;
    recorder.global().monitorLevel = 6;
    recorder.pool("maxTransports=16");
  }

  static std::map<std::string, std::string> poolCounters(SQLHDBC dbc) {
    char text[2048] = {};
    SQLSMALLINT length = 0;
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_DBC, dbc, 1, SQL_DIAG_TORVEX_STATISTICS, text, sizeof text,
                              &length),
              SQL_SUCCESS);
    std::map<std::string, std::string> counts;
    std::istringstream items(text);
    for (std::string item; std::getline(items, item, ',');) {
      const size_t equals = item.find('=');
      counts[item.substr(0, equals)] = item.substr(equals + 1);
    }
    return counts;
  }

  // Pools last as long as an environment does.
  Env kept;
};

TEST_F(PooledSequences, AProbeAnswersAsOnAFreshConnectionWhateverTheTransportCarriedBefore) {
  const CodePageVariable utf8("1208");
  {
    // The first connect brings the pool's settings, and its transport joins the pool at its end.
    const Session first;
    ASSERT_TRUE(SQL_SUCCEEDED(first.rc)) << first.dbc.message();
  }
  expectAlike(firstSeed() + 2000000, sequenceCount() / 3);
  const Session last;
  ASSERT_TRUE(SQL_SUCCEEDED(last.rc)) << last.dbc.message();
  const auto counts = poolCounters(last.dbc);
  ASSERT_TRUE(counts.contains("lwReuseTransportCount"));
  EXPECT_GT(std::stoi(counts.at("lwReuseTransportCount")), 100) << "the connects took no pooled "
                                                                   "transports";
  recorder.reset();
}

}  // namespace
}  // namespace zn8::test
