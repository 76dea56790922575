// Catalog calls over a schema of tables of the benchmark's own.
#pragma once

#include <string>

#include "odbc.h"
#include "workload.h"

namespace bench {

// The schema's tables, each of as many columns of mixed types.
constexpr int catalogTables = 20, catalogColumns = 10;

// Drops the schema and its tables if they are there, and makes them afresh.
void createCatalog(Connection& connection);
// The same tables on a connection to an embedded engine, which has no schemas of its own: the
// schema's tables in its main file, the keyed table in `keysFile`, attached under the keys' schema
// for as long as the connection lasts. The catalog calls name the same schemas; the engine's
// driver lists what its main file holds.
void createEmbeddedCatalog(Connection& connection, const std::string& keysFile);
enum class CatalogCall { tables, columns, primaryKeys };
// SQLTables of the schema's tables, SQLColumns of all their columns, or SQLPrimaryKeys of a table
// of its own (a key of one column), once on `stmt`: every row fetched and its name read, the count
// of rows checked.
void callCatalog(Statement& stmt, CatalogCall which);
// SQLTables of the schema's tables, `calls` times, every row fetched and its name read; the
// count of rows is checked. Under autocommit each call ends with its commit.
Usage listTables(Connection& connection, long calls, bool autocommit = false);
// SQLColumns of every column of the schema's tables, the same way.
Usage listColumns(Connection& connection, long calls);
// SQLPrimaryKeys of the schema's first table, the same way, under autocommit.
Usage listPrimaryKeys(Connection& connection, long calls);

}  // namespace bench
