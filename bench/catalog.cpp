// The schema is named in quotes, so that it and its tables keep the same lower-case names on any
// server, and a catalog call can name them as they were made.
#include "catalog.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace bench {
namespace {

constexpr const char* schema = "bench_catalog";
// A table with a primary key of one column, in a schema of its own, which leaves the tables and
// columns of the other schema as they are.
constexpr const char* keySchema = "bench_catalog_keys";
constexpr const char* keyTable = "keyed";
constexpr SQLLEN nameWidth = 129;
constexpr int tableNameColumn = 3, columnNameColumn = 4;  // of each call's result
constexpr const char* columnTypes[] = {
    "INTEGER", "VARCHAR(40)",      "DECIMAL(15,2)", "TIMESTAMP", "BIGINT",
    "CHAR(8)", "DOUBLE PRECISION", "VARCHAR(1000)", "SMALLINT",  "DATE"};

SQLCHAR* text(const char* value) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(value)); }

// The table's name in the schema; an embedded engine has none of our schemas, and keeps its tables
// in its database's main file.
std::string tableName(int table, bool embedded = false) {
  char name[32];
  if (embedded) {
    std::snprintf(name, sizeof name, "\"t%02d\"", table);
  } else {
    std::snprintf(name, sizeof name, "\"%s\".\"t%02d\"", schema, table);
  }
  return name;
}

// The columns of each of the schema's tables.
std::string columnList() {
  std::string columns;
  for (int column = 0; column < catalogColumns; ++column) {
    char name[16];
    std::snprintf(name, sizeof name, "\"c%02d\" ", column);
    columns +=
        (column ? ", " : "") + std::string(name) + columnTypes[column % std::size(columnTypes)];
  }
  return columns;
}

std::string keyedName() { return "\"" + std::string(keySchema) + "\".\"" + keyTable + "\""; }

constexpr const char* keyedColumns = " (\"k\" INTEGER NOT NULL PRIMARY KEY, \"v\" VARCHAR(40))";

// Fetches the result of a catalog call to its end, reading each row's name into a bound column.
long countRows(Statement& stmt, SQLUSMALLINT nameColumn) {
  char name[nameWidth] = {};
  SQLLEN length = 0;
  stmt.bindCol(nameColumn, SQL_C_CHAR, name, nameWidth, &length);
  long rows = 0;
  while (stmt.fetch()) {
    if (length <= 0 || name[0] == '\0')
      throw std::runtime_error("a catalog row came without its name");
    ++rows;
  }
  stmt.closeCursor();
  stmt.unbind();
  return rows;
}

Usage callRepeatedly(Connection& connection, long calls, CatalogCall which, bool autocommit) {
  connection.setAutocommit(autocommit);
  Statement stmt(connection);
  Meter meter;
  for (long time = 0; time < calls; ++time) callCatalog(stmt, which);
  const Usage usage = meter.stop(calls);
  if (autocommit) {
    connection.setAutocommit(false);
  } else {
    connection.commit();
  }
  return usage;
}

}  // namespace

void createCatalog(Connection& connection) {
  connection.setAutocommit(true);
  Statement stmt(connection);
  for (int table = 0; table < catalogTables; ++table)
    stmt.tryExecDirect("DROP TABLE " + tableName(table));
  stmt.tryExecDirect("DROP SCHEMA \"" + std::string(schema) + "\" RESTRICT");
  stmt.execDirect("CREATE SCHEMA \"" + std::string(schema) + "\"");
  const std::string columns = columnList();
  for (int table = 0; table < catalogTables; ++table)
    stmt.execDirect("CREATE TABLE " + tableName(table) + " (" + columns + ")");
  stmt.tryExecDirect("DROP TABLE " + keyedName());
  stmt.tryExecDirect("DROP SCHEMA \"" + std::string(keySchema) + "\" RESTRICT");
  stmt.execDirect("CREATE SCHEMA \"" + std::string(keySchema) + "\"");
  stmt.execDirect("CREATE TABLE " + keyedName() + keyedColumns);
  connection.setAutocommit(false);
}

void createEmbeddedCatalog(Connection& connection, const std::string& keysFile) {
  connection.setAutocommit(true);
  Statement stmt(connection);
  const std::string columns = columnList();
  for (int table = 0; table < catalogTables; ++table) {
    stmt.execDirect("DROP TABLE IF EXISTS " + tableName(table, true));
    stmt.execDirect("CREATE TABLE " + tableName(table, true) + " (" + columns + ")");
  }
  // The engine lists the tables of its main file alone, whatever schema a call names: the keyed
  // table goes into a file attached under the keys' schema, so that the list stays the same.
  std::string quoted;
  for (char c : keysFile) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  stmt.execDirect("ATTACH DATABASE '" + quoted + "' AS \"" + keySchema + "\"");
  stmt.execDirect("DROP TABLE IF EXISTS " + keyedName());
  stmt.execDirect("CREATE TABLE " + keyedName() + keyedColumns);
  connection.setAutocommit(false);
}

void callCatalog(Statement& stmt, CatalogCall which) {
  if (which == CatalogCall::tables) {
    check(SQLTables(stmt.handle(), nullptr, 0, text(schema), SQL_NTS, text("%"), SQL_NTS,
                    text("TABLE"), SQL_NTS),
          SQL_HANDLE_STMT, stmt.handle(), "SQLTables");
    if (countRows(stmt, tableNameColumn) != catalogTables)
      throw std::runtime_error("SQLTables gave another number of rows");
  } else if (which == CatalogCall::primaryKeys) {
    check(SQLPrimaryKeys(stmt.handle(), nullptr, 0, text(keySchema), SQL_NTS, text(keyTable),
                         SQL_NTS),
          SQL_HANDLE_STMT, stmt.handle(), "SQLPrimaryKeys");
    if (countRows(stmt, columnNameColumn) != 1)
      throw std::runtime_error("SQLPrimaryKeys gave another number of rows");
  } else {
    check(SQLColumns(stmt.handle(), nullptr, 0, text(schema), SQL_NTS, text("%"), SQL_NTS,
                     text("%"), SQL_NTS),
          SQL_HANDLE_STMT, stmt.handle(), "SQLColumns");
    if (countRows(stmt, columnNameColumn) != catalogTables * catalogColumns)
      throw std::runtime_error("SQLColumns gave another number of rows");
  }
}

Usage listTables(Connection& connection, long calls, bool autocommit) {
  return callRepeatedly(connection, calls, CatalogCall::tables, autocommit);
}

Usage listColumns(Connection& connection, long calls) {
  return callRepeatedly(connection, calls, CatalogCall::columns, false);
}

Usage listPrimaryKeys(Connection& connection, long calls) {
  return callRepeatedly(connection, calls, CatalogCall::primaryKeys, true);
}

}  // namespace bench
