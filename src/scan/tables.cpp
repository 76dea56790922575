// The statement-type tables: a statement's leading keywords give its type code.
#include "api/process.h"
#include "platform/text.h"
#include "scan/internal.h"

namespace zn8 {
namespace {

// "SELECT, FOR + UPDATE": "," lets other tokens come between two keywords, "+" does not.
consteval cliStmtTypeRow row(std::string_view words, StmtType type, bool query = false) {
  cliStmtTypeRow result{{}, {}, type, query};
  size_t k = 0;
  while (!words.empty()) {
    const size_t end = std::min(words.find_first_of(",+"), words.size());
    result.keyword[k] = trimRight(trimLeft(words.substr(0, end)));
    if (end == words.size()) break;
    result.adjacent[k] = words[end] == '+';
    words.remove_prefix(end + 1);
    ++k;
  }
  return result;
}

using enum StmtType;
constexpr bool q = true;

constexpr cliStmtTypeRow fullRows[] = {
    row("SELECT, FOR + UPDATE", SelectForUpdate, q),
    row("SELECT, FOR + FETCH", SelectForFetch, q),
    row("SELECT, FOR + READ", SelectForFetch, q),
    row("SELECT, FOR, FOR + FETCH", SelectForFetch, q),
    row("SELECT, FOR, FOR + READ", SelectForFetch, q),
    row("SELECT", Select, q),
    row("XQUERY", Xquery, q),
    row("INSERT + INTO, VALUES", InsertValues, q),
    row("INSERT + INTO", Insert, q),
    row("UPDATE, WHERE + CURRENT + OF", UpdatePositioned, q),
    row("UPDATE, WHERE, WHERE + CURRENT + OF", UpdatePositioned, q),
    row("UPDATE", UpdateSearched, q),
    row("DELETE, WHERE + CURRENT + OF", DeletePositioned, q),
    row("DELETE", DeleteSearched, q),
    row("MERGE", Merge, q),
    row("ALTER + FUNCTION", AlterFunction),
    row("ALTER + MODULE", AlterModule),
    row("ALTER, PROCEDURE", AlterProcedure),
    row("ALTER", AlterTable),
    row("SET + CURRENT + QUERY + OPTIMIZATION", SetCurrentQueryOpt),
    row("COMMIT", Commit),
    row("CONNECT", Connect),
    row("CREATE + UNIQUE", CreateIndex),
    row("CREATE + INDEX", CreateIndex),
    row("CREATE + TABLE, IN", CreateTableIn),
    row("CREATE + TABLE", CreateTable),
    row("CREATE + VIEW", CreateView),
    row("CREATE + TRIGGER", CreateTrigger),
    row("CREATE + PACKAGE", CreatePackage),
    row("CREATE + OR + REPLACE + PACKAGE", CreatePackage),
    row("CREATE + OR + REPLACE + TRIGGER", CreateTrigger),
    row("DROP + PACKAGE", DropPackage),
    row("DROP + PROGRAM", DropPackage),
    row("DROP + INDEX", DropIndex),
    row("DROP + TABLE", DropTable),
    row("DROP + VIEW", DropView),
    row("FETCH, INTO", FetchInto),
    row("FETCH, USING", FetchUsing),
    row("GRANT", Grant),
    row("REVOKE", Revoke),
    row("SAVEPOINT", Savepoint),
    row("ROLLBACK + TO + SAVEPOINT", RollbackToSavepoint),
    row("ROLLBACK", Rollback),
    row("VALUES, INTO", ValuesInto, q),
    row("VALUES", Values, q),
    row("WITH", With, q),
    row("FREE + LOCATOR", FreeLocator),
    row("CALL", Call),
    row("? + CALL", Call),
    row("BEGIN + COMPOUND + NOT + ATOMIC, STOP", BeginCompoundNotAtomicStop),
    row("BEGIN + COMPOUND + NOT + ATOMIC", BeginCompoundNotAtomic),
    row("BEGIN + COMPOUND + ATOMIC, STOP", BeginCompoundAtomicStop),
    row("BEGIN + COMPOUND + ATOMIC", BeginCompoundAtomic),
    row("END + COMPOUND + COMMIT", EndCompoundCommit),
    row("END + COMPOUND", EndCompound),
    row("BEGIN + ATOMIC", BeginAtomic),
    row("BEGIN", AnonymousBlock),
    row("EXPLAIN", Explain),
    row("CREATE + PROCEDURE", CreateProcedure),
    row("CREATE + OR + REPLACE + PROCEDURE", CreateProcedure),
    row("CREATE + FUNCTION", CreateFunction),
    row("CREATE + OR + REPLACE + FUNCTION", CreateFunction),
    row("CREATE + METHOD", CreateMethod),
    row("SET + CURRENT + SQLID", SetSqlid),
    row("SET + CURRENT + PACKAGE + PATH", SetPackagePath),
    row("SET + CURRENT + PATH", SetPath),
    row("SET + CURRENT + FUNCTION + PATH", SetPath),
    row("SET + SCHEMA", SetSchema),
    row("SET + CURRENT + SCHEMA", SetSchema),
    row("SET + CURRENT + DECFLOAT + ROUNDING + MODE", SetDecfloatRounding),
    row("SET + CURRENT + IMPLICIT + XMLPARSE + OPTION", SetImplicitXmlparse),
    row("SET", Set),
    row("CLOSE + DATABASE", CloseDatabase),
    row("CREATE + DATABASE", CreateDatabase),
    row("DROP + DATABASE", DropDatabase),
    row("DATABASE", Database),
    row("EXECUTE + PROCEDURE", Call),
    row("EXECUTE + FUNCTION", Call),
    row("COMMENT + ON", CommentOn),
    row("LABEL + ON", LabelOn),
    row("DECLARE + GLOBAL + TEMPORARY + TABLE", DeclareGlobalTemp),
    row("DECLARE, BEGIN", DeclareBegin),
    row("CREATE + TABLESPACE", CreateTablespace),
};

constexpr cliStmtTypeRow multiConnectRows[] = {
    row("SELECT", Select, q),
    row("INSERT", Insert, q),
    row("UPDATE", UpdateSearched, q),
    row("DELETE", DeleteSearched, q),
    row("SET + CURRENT + QUERY + OPTIMIZATION", SetCurrentQueryOpt),
    row("MERGE", Merge, q),
    row("XQUERY", Select, q),
    row("ALTER + FUNCTION", AlterFunction),
    row("ALTER, PROCEDURE", AlterProcedure),
    row("ALTER", AlterTable),
    row("CREATE + UNIQUE", CreateIndex),
    row("CREATE + INDEX", CreateIndex),
    row("CREATE + TABLE, IN", CreateTableIn),
    row("CREATE + TABLE", CreateTable),
    row("CREATE + VIEW", CreateView),
    row("CREATE + TRIGGER", CreateTrigger),
    row("CREATE + OR + REPLACE + TRIGGER", CreateTrigger),
    row("DROP + PACKAGE", DropPackage),
    row("DROP + PROGRAM", DropPackage),
    row("DROP + INDEX", DropIndex),
    row("DROP + TABLE", DropTable),
    row("DROP + VIEW", DropView),
    row("FETCH, INTO", FetchInto),
    row("FETCH, USING", FetchUsing),
    row("GRANT", Grant),
    row("REVOKE", Revoke),
    row("SAVEPOINT", Savepoint),
    row("ROLLBACK + TO + SAVEPOINT", RollbackToSavepoint),
    row("ROLLBACK", Rollback),
    row("VALUES, INTO", ValuesInto, q),
    row("VALUES", Values, q),
    row("WITH", With, q),
    row("FREE + LOCATOR", FreeLocator),
    row("CALL", Call),
    row("? + CALL", Call),
    row("BEGIN + COMPOUND + NOT + ATOMIC, STOP", BeginCompoundNotAtomicStop),
    row("BEGIN + COMPOUND + NOT + ATOMIC", BeginCompoundNotAtomic),
    row("BEGIN + COMPOUND + ATOMIC, STOP", BeginCompoundAtomicStop),
    row("BEGIN + COMPOUND + ATOMIC", BeginCompoundAtomic),
    row("END + COMPOUND + COMMIT", EndCompoundCommit),
    row("END + COMPOUND", EndCompound),
    row("BEGIN", BeginAtomic),
    row("EXPLAIN", Explain),
    row("CREATE + PROCEDURE", CreateProcedure),
    row("CREATE + OR + REPLACE + PROCEDURE", CreateProcedure),
    row("CREATE + FUNCTION", CreateFunction),
    row("CREATE + OR + REPLACE + FUNCTION", CreateFunction),
    row("CREATE + METHOD", CreateMethod),
    row("SET, SCHEMA", SetSchema),
    row("SET, SQLID", SetSqlid),
    row("DECLARE, BEGIN", DeclareBegin),
    row("CREATE + TABLESPACE", CreateTablespace),
};

constexpr cliStmtTypeRow selectIntoTempRows[] = {
    row("SELECT, INTO + TEMP", SelectIntoTemp, q),
};

// INSERT with a fullselect, in the two forms that the callers look for.
constexpr cliStmtTypeRow insertSelectRows[] = {
    row("INSERT + INTO, SELECT", InsertFullselect, q),
    row("INSERT + INTO", Insert, q),
};
constexpr cliStmtTypeRow insertWithRows[] = {
    row("INSERT + INTO, WITH", InsertFullselect, q),
    row("INSERT + INTO", Insert, q),
};

}  // namespace

const std::span<const cliStmtTypeRow> cliInsertSelectPatterns{insertSelectRows};
const std::span<const cliStmtTypeRow> cliInsertWithPatterns{insertWithRows};
const std::span<const cliStmtTypeRow> statementTypeTableFull{fullRows};
const std::span<const cliStmtTypeRow> statementTypeTable{multiConnectRows};
const std::span<const cliStmtTypeRow> cliSelectIntoTempPatterns{selectIntoTempRows};

std::span<const cliStmtTypeRow> CLI_scnTypeTable() {
  return cliGlobalCB.fMultiConnect ? statementTypeTable : statementTypeTableFull;
}

}  // namespace zn8
