// The exported catalog functions and their UTF-16 twins: each traces its arguments and runs its
// worker on the statement in the frame of a catalog call.
#include "api/frame.h"
#include "catalog/query.h"
#include "catalog/workers.h"

namespace zn8 {
namespace {

// Runs the ODBC catalog calls: each exported function hands its arguments to a template that its
// 8-bit and UTF-16 forms share, and the pointer type picks the form. The template turns each
// pointer and length into an AppText through arg() and adds the trace labels and the worker. From
// there the calls go through onNames, which opens the page of names around the worker, and
// onCatalog, which gives them one set of checks and traits. Names travel by position, so the order
// of the arguments, the labels and the worker's reading of them must agree.
const StateCheck<cliStmt> noOpenCursor{
    [](const cliStmt& stmt) { return !stmt.isCursorOpen() || stmt.stmtOptions.iCloseOpen != 0; },
    Msg::InvalidCursorState};

// The flag is read from the statement's connection and not from the statement, so a compound
// statement open there holds back catalog calls on the connection's other statements too.
const StateCheck<cliStmt> noCompoundStatement{
    [](const cliStmt& stmt) { return !stmt.pDbcInfo->fCompoundOpen; }, Msg::FunctionSequenceError};

// The trace names of an argument, the text and then its length, in the 8-bit form and in the
// UTF-16 form, which names them as ODBC 2 did.
struct ArgumentNames {
  // Chosen for a name whose AppText is not wide; the choice follows the argument itself, not the
  // function that was called.
  const char* text;
  const char* length;
  // Often differs from the 8-bit name in more than its prefix, so it cannot be derived from `text`
  // and is spelled out.
  const char* wideText;
  const char* wideLength;
};

// The four strings follow the order of the fields: text, length, wideText, wideLength. They share
// one type, so a swapped pair compiles and shows up only in the trace.
constexpr ArgumentNames catalogArg{"pszCatalogName", "sCatalogNameByteCount", "szTableQualifier",
                                   "cbTableQualifier"};
constexpr ArgumentNames schemaArg{"pszSchemaName", "sSchemaNameByteCount", "szTableOwner",
                                  "cbTableOwner"};
constexpr ArgumentNames tableArg{"pszTableName", "sTableNameByteCount", "szTableName",
                                 "cbTableName"};
constexpr ArgumentNames tableTypeArg{"pszTableType", "sTableTypeByteCount", "szTableType",
                                     "cbTableType"};
constexpr ArgumentNames columnArg{"pszColumnName", "sColumnNameByteCount", "szColumnName",
                                  "cbColumnName"};
// Has the same 8-bit names as catalogArg; only the UTF-16 names tell a procedure's catalog from a
// table's.
constexpr ArgumentNames procCatalogArg{"pszCatalogName", "sCatalogNameByteCount", "szProcCatalog",
                                       "cbProcCatalog"};
constexpr ArgumentNames procSchemaArg{"pszSchemaName", "sSchemaNameByteCount", "szProcSchema",
                                      "cbProcSchema"};
constexpr ArgumentNames procedureArg{"pszProcName", "sProcNameByteCount", "szProcName",
                                     "cbProcName"};
// The exported functions call this argument szColumnName. The UTF-16 trace keeps that name, while
// the 8-bit trace calls it pszParamName.
constexpr ArgumentNames parameterArg{"pszParamName", "sParamNameByteCount", "szColumnName",
                                     "cbColumnName"};
// Serves SQLExtendedProcedureColumns and its twin; SQLExtendedProcedures and its twin take
// procModuleArg, which differs in the UTF-16 names alone.
constexpr ArgumentNames moduleArg{"pszModuleName", "sModuleNameByteCount", "szModuleName",
                                  "cbModuleName"};
// SQLExtendedProceduresW traces its module under the names of a procedure's own module.
constexpr ArgumentNames procModuleArg{"pszModuleName", "sModuleNameByteCount", "szProcModule",
                                      "cbProcModule"};

// Pairs names with labels by index and stops at the shorter list, so three names against four
// labels trace three pairs and read nothing past either end.
void traceNames(TraceArgs& t, Names names, std::span<const ArgumentNames> labels) {
  for (size_t i = 0; i < names.size() && i < labels.size(); ++i) {
    // Asked for each name, so this one loop serves both forms of a function and needs no flag from
    // the caller.
    const bool wide = names[i].isWide();
    // The length is asked of the AppText, after arg() has passed it through toTerminator, and is
    // not the raw argument of the call.
    t.text(wide ? labels[i].wideText : labels[i].text, names[i])
        .integer(wide ? labels[i].wideLength : labels[i].length, names[i].length());
  }
}

// The names copied, for a call that may run on the listener thread.
Vector<KeptText> keptNames(Names names) { return {names.begin(), names.end()}; }
// Workers take consecutive AppText elements, so kept names must be turned back into such a list
// before a worker can run. The texts are made from `kept`, which the caller holds until the worker
// is done.
Vector<AppText> textsOf(const Vector<KeptText>& kept) {
  Vector<AppText> names;
  // Keeps the order, since a worker has nothing but the position to tell a schema from a table.
  for (const KeptText& name : kept) names.push_back(name.text());
  return names;
}

// The one place where the catalog functions get their checks and traits; a change here reaches
// every exported function above and below. The worker comes in both its forms, the direct one and
// the one to keep, because the call may be run either way.
SQLRETURN onCatalog(const ApiFunction& api, SQLHSTMT hStmt, TraceArguments arguments,
                    KeptStatementWorker worker) {
  // Two of the checks belong to this file. noOpenCursor lets a statement with an open cursor
  // through when its iCloseOpen option is not 0, and refuses it with InvalidCursorState otherwise;
  // noCompoundStatement refuses with FunctionSequenceError.
  return onStatement({api,
                      {Check::sessionAlive, Check::noOpenChain, Check::noLoadRunning,
                       noCompoundStatement, Check::noDataNeeded, noOpenCursor},
                      {Trait::Asynchronous, Trait::Reroutes}},
                     hStmt, arguments, worker);
}

// Runs a catalog worker on `names`, in the call's page of names. A call that goes to the listener
// keeps its own copy of the names, and of `run` with whatever else it captured.
template <class Run>
SQLRETURN onNames(const ApiFunction& api, SQLHSTMT hStmt, Names names, TraceArguments arguments,
                  Run run) {
  // Captures nothing and takes the worker as a parameter, so a copy of it inside the kept closure
  // carries no reference back into this frame.
  const auto inPage = [](cliStmt& stmt, Names given, const Run& worker) {
    // A named local, so the page lasts until the worker has returned; an unnamed temporary would
    // be gone at the end of this line, before the worker started.
    const CatalogCallPage page(stmt, given);
    return worker(stmt, given);
  };
  // The first lambda runs the worker directly and may refer to this frame. The second is a
  // factory: it too refers to this frame and so must be called before onNames returns, but what it
  // makes holds copies only.
  return onCatalog(api, hStmt, arguments,
                   KeptStatementWorker{[&](cliStmt& stmt) { return inPage(stmt, names, run); },
                                       [&] {
                                         // The names are copied here, when the factory is called,
                                         // so a call that runs directly pays for no copy.
                                         return KeptWorker(
                                             [kept = keptNames(names), run, inPage](cliStmt& stmt) {
                                               // Rebuilt on each run from the closure's own `kept`,
                                               // and alive until the worker has returned.
                                               const Vector<AppText> given = textsOf(kept);
                                               // `run` is the closure's copy here, not the
                                               // parameter of onNames, which may be gone by now.
                                               // For the same reason a worker passed to onNames
                                               // must capture by value whatever it needs.
                                               return inPage(stmt, given, run);
                                             });
                                       }});
}

using NamesWorker = SQLRETURN (*)(cliStmt&, Names, cliDiagArea&);

// A function whose every argument after the handle is a name.
SQLRETURN namesOnly(const ApiFunction& api, SQLHSTMT hStmt, std::initializer_list<AppText> names,
                    std::span<const ArgumentNames> labels, NamesWorker worker) {
  // A view over the caller's braced list and not a copy. The array behind that list lasts until
  // the caller's full expression ends, which covers this whole call.
  const Names list(names.begin(), names.size());
  // The tracing lambda refers to this frame, but the worker lambda captures its function pointer
  // by value, since onNames may copy it into a closure that outlives the frame. The diagnostics
  // area is taken from the statement that the worker is given, so it is right in both cases.
  return onNames(
      api, hStmt, list,
      [&](TraceArgs& t) {
        // Traced first and the names after it, which is the order of the function's own arguments.
        t.handle("hStmt", hStmt);
        traceNames(t, list, labels);
      },
      [worker](cliStmt& stmt, Names given) { return worker(stmt, given, stmt.diag); });
}

// Makes the AppText of one name from its pointer and length. The size of the character decides the
// form: SQLCHAR is one byte and goes to narrow(), anything larger goes to wide().
template <class Char>
AppText arg(Char* text, SQLSMALLINT length) {
  // Decided at compile time, so only the chosen branch is instantiated and neither factory has to
  // accept the other form's pointer.
  if constexpr (sizeof(Char) == 1) {
    return AppText::narrow(text, length).toTerminator();
  } else {
    return AppText::wide(text, length).toTerminator();
  }
}

// The labels of the functions' names, in the order of their arguments.
constexpr ArgumentNames tableLabels[] = {catalogArg, schemaArg, tableArg};
// Parallel to tableLabels, with the procedure's UTF-16 names; both have three entries, so the
// compiler would accept either one in a three-name call.
constexpr ArgumentNames procedureLabels[] = {procCatalogArg, procSchemaArg, procedureArg};
// Fourth comes the table type, which no other function here takes.
constexpr ArgumentNames tablesLabels[] = {catalogArg, schemaArg, tableArg, tableTypeArg};
// Shared by SQLColumns and SQLColumnPrivileges, whose arguments are the same.
constexpr ArgumentNames tableColumnLabels[] = {catalogArg, schemaArg, tableArg, columnArg};
constexpr ArgumentNames procedureColumnLabels[] = {procCatalogArg, procSchemaArg, procedureArg,
                                                   parameterArg};
// The fourth name is a module here and a parameter in procedureColumnLabels; fourNamesCall treats
// the two alike, so the array passed must fit the worker passed.
constexpr ArgumentNames extendedProcedureLabels[] = {procCatalogArg, procSchemaArg, procedureArg,
                                                     procModuleArg};
// Parameter first and module last, as the arguments of SQLExtendedProcedureColumns stand.
constexpr ArgumentNames extendedProcedureColumnLabels[] = {procCatalogArg, procSchemaArg,
                                                           procedureArg, parameterArg, moduleArg};
// Entries 0 to 2 describe the primary key's table and 3 to 5 the foreign key's, the same split in
// which foreignKeysCall passes the names.
constexpr ArgumentNames foreignKeyLabels[] = {
    {"pszPKCatalogName", "sPKCatalogNameByteCount", "szPkTableQualifier", "cbPkTableQualifier"},
    {"pszPKSchemaName", "sPKSchemaNameByteCount", "szPkTableOwner", "cbPkTableOwner"},
    {"pszPKTableName", "sPKTableNameByteCount", "szPkTableName", "cbPkTableName"},
    {"pszFKCatalogName", "sFKCatalogNameByteCount", "szFkTableQualifier", "cbFkTableQualifier"},
    {"pszFKSchemaName", "sFKSchemaNameByteCount", "szFkTableOwner", "cbFkTableOwner"},
    {"pszFKTableName", "sFKTableNameByteCount", "szFkTableName", "cbFkTableName"}};

// A function of three names: a table's or a procedure's catalog, schema and name.
template <class Char>
SQLRETURN threeNamesCall(const ApiFunction& api, SQLHSTMT hStmt, Char* catalog,
                         SQLSMALLINT catalogLength, Char* schema, SQLSMALLINT schemaLength,
                         Char* name, SQLSMALLINT nameLength,
                         std::span<const ArgumentNames, 3> labels, NamesWorker worker) {
  // The fixed extent of `labels` makes an array of any other size than three fail to compile, so
  // no name can miss its label. One Char for all three pointers also rules out a call that mixes
  // 8-bit and UTF-16 names.
  return namesOnly(api, hStmt,
                   {arg(catalog, catalogLength), arg(schema, schemaLength), arg(name, nameLength)},
                   labels, worker);
}

// A function of those three names and one more.
template <class Char>
SQLRETURN fourNamesCall(const ApiFunction& api, SQLHSTMT hStmt, Char* catalog,
                        SQLSMALLINT catalogLength, Char* schema, SQLSMALLINT schemaLength,
                        Char* name, SQLSMALLINT nameLength, Char* fourth, SQLSMALLINT fourthLength,
                        std::span<const ArgumentNames, 4> labels, NamesWorker worker) {
  // What the fourth name means, be it a table type, a column, a parameter or a module, is known
  // only to the labels and the worker; the two must be chosen together.
  return namesOnly(api, hStmt,
                   {arg(catalog, catalogLength), arg(schema, schemaLength), arg(name, nameLength),
                    arg(fourth, fourthLength)},
                   labels, worker);
}

// Takes no labels or worker from its callers, because only the two forms of one function use it
// and they differ in nothing but the Api entry and the character type.
template <class Char>
SQLRETURN extendedProcedureColumnsCall(const ApiFunction& api, SQLHSTMT hStmt, Char* catalog,
                                       SQLSMALLINT catalogLength, Char* schema,
                                       SQLSMALLINT schemaLength, Char* procedure,
                                       SQLSMALLINT procedureLength, Char* column,
                                       SQLSMALLINT columnLength, Char* module,
                                       SQLSMALLINT moduleLength) {
  // The worker finds the parameter's name at index 3 and the module at index 4. namesOnly takes
  // labels of any length, so here the match of five names to five labels rests on this list.
  return namesOnly(
      api, hStmt,
      {arg(catalog, catalogLength), arg(schema, schemaLength), arg(procedure, procedureLength),
       arg(column, columnLength), arg(module, moduleLength)},
      extendedProcedureColumnLabels, extendedProcedureColumns);
}

// The twelve name arguments are six pairs of the same two types, so an exchange of the two tables
// would compile; keep the primary key's three pairs first.
template <class Char>
SQLRETURN foreignKeysCall(const ApiFunction& api, SQLHSTMT hStmt, Char* pkCatalog,
                          SQLSMALLINT pkCatalogLength, Char* pkSchema, SQLSMALLINT pkSchemaLength,
                          Char* pkTable, SQLSMALLINT pkTableLength, Char* fkCatalog,
                          SQLSMALLINT fkCatalogLength, Char* fkSchema, SQLSMALLINT fkSchemaLength,
                          Char* fkTable, SQLSMALLINT fkTableLength) {
  // The six names go to the worker as one flat list: 0 to 2 are the primary key's catalog, schema
  // and table, 3 to 5 the foreign key's.
  return namesOnly(
      api, hStmt,
      {arg(pkCatalog, pkCatalogLength), arg(pkSchema, pkSchemaLength), arg(pkTable, pkTableLength),
       arg(fkCatalog, fkCatalogLength), arg(fkSchema, fkSchemaLength), arg(fkTable, fkTableLength)},
      foreignKeyLabels, foreignKeys);
}

// Calls onNames itself and not namesOnly, because two numbers follow the names and a NamesWorker
// has no place for them.
template <class Char>
SQLRETURN statisticsCall(const ApiFunction& api, SQLHSTMT hStmt, Char* catalog,
                         SQLSMALLINT catalogLength, Char* schema, SQLSMALLINT schemaLength,
                         Char* table, SQLSMALLINT tableLength, SQLUSMALLINT unique,
                         SQLUSMALLINT accuracy) {
  // A local array that the names' view points into; it lives until onNames returns, and a worker
  // that is kept longer has its own copies.
  const AppText names[] = {arg(catalog, catalogLength), arg(schema, schemaLength),
                           arg(table, tableLength)};
  return onNames(
      api, hStmt, names,
      [&](TraceArgs& t) {
        t.handle("hStmt", hStmt);
        // Uses the table labels of the three-name functions; the numbers are then added by hand
        // below.
        traceNames(t, names, tableLabels);
        // The numbers have one trace name for both forms, unlike the names, which change with the
        // width of the text.
        t.integer("fUniqueIn", unique).integer("fAccuracyIn", accuracy);
      },
      [unique, accuracy](cliStmt& stmt, Names given) {
        // The numbers were captured by value, so they are still there when a kept copy of this
        // lambda runs after statisticsCall has returned.
        return statistics(stmt, given, unique, accuracy, stmt.diag);
      });
}

// Like statisticsCall, but one of its numbers stands before the names, and both the trace and the
// worker's arguments keep it there.
template <class Char>
SQLRETURN specialColumnsCall(const ApiFunction& api, SQLHSTMT hStmt, SQLUSMALLINT identifierType,
                             Char* catalog, SQLSMALLINT catalogLength, Char* schema,
                             SQLSMALLINT schemaLength, Char* table, SQLSMALLINT tableLength,
                             SQLUSMALLINT scope, SQLUSMALLINT nullable) {
  const AppText names[] = {arg(catalog, catalogLength), arg(schema, schemaLength),
                           arg(table, tableLength)};
  return onNames(
      api, hStmt, names,
      [&](TraceArgs& t) {
        // The type is traced ahead of the names because it is the second argument of the function.
        t.handle("hStmt", hStmt).integer("fColType", identifierType);
        traceNames(t, names, tableLabels);
        t.integer("fScope", scope).integer("fNullable", nullable);
      },
      [identifierType, scope, nullable](cliStmt& stmt, Names given) {
        // Three of these arguments share one type, so their order is not checked by the compiler:
        // the identifier type goes before the names, scope and then nullable after them. All three
        // were captured by value for a kept run.
        return specialColumns(stmt, identifierType, given, scope, nullable, stmt.diag);
      });
}

}  // namespace
}  // namespace zn8

using namespace zn8;

extern "C" {

// The SQLCHAR pointers make the template's Char a one-byte type, and with it every name is read as
// 8-bit text.
SQLRETURN SQL_API SQLTables(SQLHSTMT hStmt, SQLCHAR* szCatalogName, SQLSMALLINT cbCatalogName,
                            SQLCHAR* szSchemaName, SQLSMALLINT cbSchemaName, SQLCHAR* szTableName,
                            SQLSMALLINT cbTableName, SQLCHAR* szTableType,
                            SQLSMALLINT cbTableType) {
  return fourNamesCall(Api::Tables, hStmt, szCatalogName, cbCatalogName, szSchemaName, cbSchemaName,
                       szTableName, cbTableName, szTableType, cbTableType, tablesLabels, tables);
}

// Differs from SQLTables in the Api entry and the pointer type alone; the labels array and the
// worker are the same, since each label holds the names of both forms.
SQLRETURN SQL_API SQLTablesW(SQLHSTMT hStmt, SQLWCHAR* szCatalogName, SQLSMALLINT cbCatalogName,
                             SQLWCHAR* szSchemaName, SQLSMALLINT cbSchemaName,
                             SQLWCHAR* szTableName, SQLSMALLINT cbTableName, SQLWCHAR* szTableType,
                             SQLSMALLINT cbTableType) {
  return fourNamesCall(Api::TablesW, hStmt, szCatalogName, cbCatalogName, szSchemaName,
                       cbSchemaName, szTableName, cbTableName, szTableType, cbTableType,
                       tablesLabels, tables);
}

// The fourth name is a column's, hence tableColumnLabels; the Api entry is what names the function
// to the frame.
SQLRETURN SQL_API SQLColumns(SQLHSTMT hStmt, SQLCHAR* szCatalogName, SQLSMALLINT cbCatalogName,
                             SQLCHAR* szSchemaName, SQLSMALLINT cbSchemaName, SQLCHAR* szTableName,
                             SQLSMALLINT cbTableName, SQLCHAR* szColumnName,
                             SQLSMALLINT cbColumnName) {
  return fourNamesCall(Api::Columns, hStmt, szCatalogName, cbCatalogName, szSchemaName,
                       cbSchemaName, szTableName, cbTableName, szColumnName, cbColumnName,
                       tableColumnLabels, columns);
}

SQLRETURN SQL_API SQLColumnsW(SQLHSTMT hStmt, SQLWCHAR* szCatalogName, SQLSMALLINT cbCatalogName,
                              SQLWCHAR* szSchemaName, SQLSMALLINT cbSchemaName,
                              SQLWCHAR* szTableName, SQLSMALLINT cbTableName,
                              SQLWCHAR* szColumnName, SQLSMALLINT cbColumnName) {
  return fourNamesCall(Api::ColumnsW, hStmt, szCatalogName, cbCatalogName, szSchemaName,
                       cbSchemaName, szTableName, cbTableName, szColumnName, cbColumnName,
                       tableColumnLabels, columns);
}

// Has the labels of SQLColumns, so only the Api entry and the worker tell the two calls apart.
SQLRETURN SQL_API SQLColumnPrivileges(SQLHSTMT hStmt, SQLCHAR* szCatalogName,
                                      SQLSMALLINT cbCatalogName, SQLCHAR* szSchemaName,
                                      SQLSMALLINT cbSchemaName, SQLCHAR* szTableName,
                                      SQLSMALLINT cbTableName, SQLCHAR* szColumnName,
                                      SQLSMALLINT cbColumnName) {
  return fourNamesCall(Api::ColumnPrivileges, hStmt, szCatalogName, cbCatalogName, szSchemaName,
                       cbSchemaName, szTableName, cbTableName, szColumnName, cbColumnName,
                       tableColumnLabels, columnPrivileges);
}

SQLRETURN SQL_API SQLColumnPrivilegesW(SQLHSTMT hStmt, SQLWCHAR* szCatalogName,
                                       SQLSMALLINT cbCatalogName, SQLWCHAR* szSchemaName,
                                       SQLSMALLINT cbSchemaName, SQLWCHAR* szTableName,
                                       SQLSMALLINT cbTableName, SQLWCHAR* szColumnName,
                                       SQLSMALLINT cbColumnName) {
  return fourNamesCall(Api::ColumnPrivilegesW, hStmt, szCatalogName, cbCatalogName, szSchemaName,
                       cbSchemaName, szTableName, cbTableName, szColumnName, cbColumnName,
                       tableColumnLabels, columnPrivileges);
}

// szColumnName is the name of a parameter of the procedure, and this form traces it as
// pszParamName.
SQLRETURN SQL_API SQLProcedureColumns(SQLHSTMT hStmt, SQLCHAR* szCatalogName,
                                      SQLSMALLINT cbCatalogName, SQLCHAR* szSchemaName,
                                      SQLSMALLINT cbSchemaName, SQLCHAR* szProcName,
                                      SQLSMALLINT cbProcName, SQLCHAR* szColumnName,
                                      SQLSMALLINT cbColumnName) {
  return fourNamesCall(Api::ProcedureColumns, hStmt, szCatalogName, cbCatalogName, szSchemaName,
                       cbSchemaName, szProcName, cbProcName, szColumnName, cbColumnName,
                       procedureColumnLabels, procedureColumns);
}

// Traces the procedure's names as szProcCatalog, szProcSchema and szProcName, and the fourth as
// szColumnName.
SQLRETURN SQL_API SQLProcedureColumnsW(SQLHSTMT hStmt, SQLWCHAR* szCatalogName,
                                       SQLSMALLINT cbCatalogName, SQLWCHAR* szSchemaName,
                                       SQLSMALLINT cbSchemaName, SQLWCHAR* szProcName,
                                       SQLSMALLINT cbProcName, SQLWCHAR* szColumnName,
                                       SQLSMALLINT cbColumnName) {
  return fourNamesCall(Api::ProcedureColumnsW, hStmt, szCatalogName, cbCatalogName, szSchemaName,
                       cbSchemaName, szProcName, cbProcName, szColumnName, cbColumnName,
                       procedureColumnLabels, procedureColumns);
}

// A three-name call: there is no fourth argument to narrow the answer, so it goes through
// threeNamesCall with the table labels.
SQLRETURN SQL_API SQLPrimaryKeys(SQLHSTMT hStmt, SQLCHAR* szCatalogName, SQLSMALLINT cbCatalogName,
                                 SQLCHAR* szSchemaName, SQLSMALLINT cbSchemaName,
                                 SQLCHAR* szTableName, SQLSMALLINT cbTableName) {
  return threeNamesCall(Api::PrimaryKeys, hStmt, szCatalogName, cbCatalogName, szSchemaName,
                        cbSchemaName, szTableName, cbTableName, tableLabels, primaryKeys);
}

SQLRETURN SQL_API SQLPrimaryKeysW(SQLHSTMT hStmt, SQLWCHAR* szCatalogName,
                                  SQLSMALLINT cbCatalogName, SQLWCHAR* szSchemaName,
                                  SQLSMALLINT cbSchemaName, SQLWCHAR* szTableName,
                                  SQLSMALLINT cbTableName) {
  return threeNamesCall(Api::PrimaryKeysW, hStmt, szCatalogName, cbCatalogName, szSchemaName,
                        cbSchemaName, szTableName, cbTableName, tableLabels, primaryKeys);
}

// Same arguments and labels as SQLPrimaryKeys, with a worker of its own.
SQLRETURN SQL_API SQLTablePrivileges(SQLHSTMT hStmt, SQLCHAR* szCatalogName,
                                     SQLSMALLINT cbCatalogName, SQLCHAR* szSchemaName,
                                     SQLSMALLINT cbSchemaName, SQLCHAR* szTableName,
                                     SQLSMALLINT cbTableName) {
  return threeNamesCall(Api::TablePrivileges, hStmt, szCatalogName, cbCatalogName, szSchemaName,
                        cbSchemaName, szTableName, cbTableName, tableLabels, tablePrivileges);
}

SQLRETURN SQL_API SQLTablePrivilegesW(SQLHSTMT hStmt, SQLWCHAR* szCatalogName,
                                      SQLSMALLINT cbCatalogName, SQLWCHAR* szSchemaName,
                                      SQLSMALLINT cbSchemaName, SQLWCHAR* szTableName,
                                      SQLSMALLINT cbTableName) {
  return threeNamesCall(Api::TablePrivilegesW, hStmt, szCatalogName, cbCatalogName, szSchemaName,
                        cbSchemaName, szTableName, cbTableName, tableLabels, tablePrivileges);
}

// The third name is a procedure's, so the labels are procedureLabels; tableLabels would fit the
// template as well and trace the wrong names.
SQLRETURN SQL_API SQLProcedures(SQLHSTMT hStmt, SQLCHAR* szCatalogName, SQLSMALLINT cbCatalogName,
                                SQLCHAR* szSchemaName, SQLSMALLINT cbSchemaName,
                                SQLCHAR* szProcName, SQLSMALLINT cbProcName) {
  return threeNamesCall(Api::Procedures, hStmt, szCatalogName, cbCatalogName, szSchemaName,
                        cbSchemaName, szProcName, cbProcName, procedureLabels, procedures);
}

SQLRETURN SQL_API SQLProceduresW(SQLHSTMT hStmt, SQLWCHAR* szCatalogName, SQLSMALLINT cbCatalogName,
                                 SQLWCHAR* szSchemaName, SQLSMALLINT cbSchemaName,
                                 SQLWCHAR* szProcName, SQLSMALLINT cbProcName) {
  return threeNamesCall(Api::ProceduresW, hStmt, szCatalogName, cbCatalogName, szSchemaName,
                        cbSchemaName, szProcName, cbProcName, procedureLabels, procedures);
}

// The primary key's three names come first and the foreign key's after them, and foreignKeysCall
// expects them in just this order.
SQLRETURN SQL_API SQLForeignKeys(SQLHSTMT hStmt, SQLCHAR* szPkCatalogName,
                                 SQLSMALLINT cbPkCatalogName, SQLCHAR* szPkSchemaName,
                                 SQLSMALLINT cbPkSchemaName, SQLCHAR* szPkTableName,
                                 SQLSMALLINT cbPkTableName, SQLCHAR* szFkCatalogName,
                                 SQLSMALLINT cbFkCatalogName, SQLCHAR* szFkSchemaName,
                                 SQLSMALLINT cbFkSchemaName, SQLCHAR* szFkTableName,
                                 SQLSMALLINT cbFkTableName) {
  return foreignKeysCall(Api::ForeignKeys, hStmt, szPkCatalogName, cbPkCatalogName, szPkSchemaName,
                         cbPkSchemaName, szPkTableName, cbPkTableName, szFkCatalogName,
                         cbFkCatalogName, szFkSchemaName, cbFkSchemaName, szFkTableName,
                         cbFkTableName);
}

// fUnique and fAccuracy have one type and are passed on as given, in this order.
SQLRETURN SQL_API SQLStatistics(SQLHSTMT hStmt, SQLCHAR* szCatalogName, SQLSMALLINT cbCatalogName,
                                SQLCHAR* szSchemaName, SQLSMALLINT cbSchemaName,
                                SQLCHAR* szTableName, SQLSMALLINT cbTableName, SQLUSMALLINT fUnique,
                                SQLUSMALLINT fAccuracy) {
  return statisticsCall(Api::Statistics, hStmt, szCatalogName, cbCatalogName, szSchemaName,
                        cbSchemaName, szTableName, cbTableName, fUnique, fAccuracy);
}

// fColType stands before the names, fScope and fNullable after them; specialColumnsCall has the
// same order.
SQLRETURN SQL_API SQLSpecialColumns(SQLHSTMT hStmt, SQLUSMALLINT fColType, SQLCHAR* szCatalogName,
                                    SQLSMALLINT cbCatalogName, SQLCHAR* szSchemaName,
                                    SQLSMALLINT cbSchemaName, SQLCHAR* szTableName,
                                    SQLSMALLINT cbTableName, SQLUSMALLINT fScope,
                                    SQLUSMALLINT fNullable) {
  return specialColumnsCall(Api::SpecialColumns, hStmt, fColType, szCatalogName, cbCatalogName,
                            szSchemaName, cbSchemaName, szTableName, cbTableName, fScope,
                            fNullable);
}

// The UTF-16 pointers choose the wide labels at run time, through each name's isWide(), from the
// same foreignKeyLabels as the 8-bit form.
SQLRETURN SQL_API SQLForeignKeysW(SQLHSTMT hStmt, SQLWCHAR* szPkCatalogName,
                                  SQLSMALLINT cbPkCatalogName, SQLWCHAR* szPkSchemaName,
                                  SQLSMALLINT cbPkSchemaName, SQLWCHAR* szPkTableName,
                                  SQLSMALLINT cbPkTableName, SQLWCHAR* szFkCatalogName,
                                  SQLSMALLINT cbFkCatalogName, SQLWCHAR* szFkSchemaName,
                                  SQLSMALLINT cbFkSchemaName, SQLWCHAR* szFkTableName,
                                  SQLSMALLINT cbFkTableName) {
  return foreignKeysCall(Api::ForeignKeysW, hStmt, szPkCatalogName, cbPkCatalogName, szPkSchemaName,
                         cbPkSchemaName, szPkTableName, cbPkTableName, szFkCatalogName,
                         cbFkCatalogName, szFkSchemaName, cbFkSchemaName, szFkTableName,
                         cbFkTableName);
}

SQLRETURN SQL_API SQLStatisticsW(SQLHSTMT hStmt, SQLWCHAR* szCatalogName, SQLSMALLINT cbCatalogName,
                                 SQLWCHAR* szSchemaName, SQLSMALLINT cbSchemaName,
                                 SQLWCHAR* szTableName, SQLSMALLINT cbTableName,
                                 SQLUSMALLINT fUnique, SQLUSMALLINT fAccuracy) {
  return statisticsCall(Api::StatisticsW, hStmt, szCatalogName, cbCatalogName, szSchemaName,
                        cbSchemaName, szTableName, cbTableName, fUnique, fAccuracy);
}

// Only the names have a second form; the three numbers are the same in both functions.
SQLRETURN SQL_API SQLSpecialColumnsW(SQLHSTMT hStmt, SQLUSMALLINT fColType, SQLWCHAR* szCatalogName,
                                     SQLSMALLINT cbCatalogName, SQLWCHAR* szSchemaName,
                                     SQLSMALLINT cbSchemaName, SQLWCHAR* szTableName,
                                     SQLSMALLINT cbTableName, SQLUSMALLINT fScope,
                                     SQLUSMALLINT fNullable) {
  return specialColumnsCall(Api::SpecialColumnsW, hStmt, fColType, szCatalogName, cbCatalogName,
                            szSchemaName, cbSchemaName, szTableName, cbTableName, fScope,
                            fNullable);
}

// The fourth name is the module, which goes last here as it does in SQLExtendedProcedureColumns.
SQLRETURN SQL_API SQLExtendedProcedures(SQLHSTMT hStmt, SQLCHAR* szCatalogName,
                                        SQLSMALLINT cbCatalogName, SQLCHAR* szSchemaName,
                                        SQLSMALLINT cbSchemaName, SQLCHAR* szProcName,
                                        SQLSMALLINT cbProcName, SQLCHAR* szModuleName,
                                        SQLSMALLINT cbModuleName) {
  return fourNamesCall(Api::ExtendedProcedures, hStmt, szCatalogName, cbCatalogName, szSchemaName,
                       cbSchemaName, szProcName, cbProcName, szModuleName, cbModuleName,
                       extendedProcedureLabels, extendedProcedures);
}

SQLRETURN SQL_API SQLExtendedProceduresW(SQLHSTMT hStmt, SQLWCHAR* szCatalogName,
                                         SQLSMALLINT cbCatalogName, SQLWCHAR* szSchemaName,
                                         SQLSMALLINT cbSchemaName, SQLWCHAR* szProcName,
                                         SQLSMALLINT cbProcName, SQLWCHAR* szModuleName,
                                         SQLSMALLINT cbModuleName) {
  return fourNamesCall(Api::ExtendedProceduresW, hStmt, szCatalogName, cbCatalogName, szSchemaName,
                       cbSchemaName, szProcName, cbProcName, szModuleName, cbModuleName,
                       extendedProcedureLabels, extendedProcedures);
}

// Five names, so fourNamesCall does not fit; the column's name comes before the module's.
SQLRETURN SQL_API SQLExtendedProcedureColumns(SQLHSTMT hStmt, SQLCHAR* szCatalogName,
                                              SQLSMALLINT cbCatalogName, SQLCHAR* szSchemaName,
                                              SQLSMALLINT cbSchemaName, SQLCHAR* szProcName,
                                              SQLSMALLINT cbProcName, SQLCHAR* szColumnName,
                                              SQLSMALLINT cbColumnName, SQLCHAR* szModuleName,
                                              SQLSMALLINT cbModuleName) {
  return extendedProcedureColumnsCall(
      Api::ExtendedProcedureColumns, hStmt, szCatalogName, cbCatalogName, szSchemaName,
      cbSchemaName, szProcName, cbProcName, szColumnName, cbColumnName, szModuleName, cbModuleName);
}

// Its module is traced as szModuleName, where SQLExtendedProceduresW has szProcModule for the same
// kind of argument.
SQLRETURN SQL_API SQLExtendedProcedureColumnsW(SQLHSTMT hStmt, SQLWCHAR* szCatalogName,
                                               SQLSMALLINT cbCatalogName, SQLWCHAR* szSchemaName,
                                               SQLSMALLINT cbSchemaName, SQLWCHAR* szProcName,
                                               SQLSMALLINT cbProcName, SQLWCHAR* szColumnName,
                                               SQLSMALLINT cbColumnName, SQLWCHAR* szModuleName,
                                               SQLSMALLINT cbModuleName) {
  return extendedProcedureColumnsCall(
      Api::ExtendedProcedureColumnsW, hStmt, szCatalogName, cbCatalogName, szSchemaName,
      cbSchemaName, szProcName, cbProcName, szColumnName, cbColumnName, szModuleName, cbModuleName);
}

}  // extern "C"
