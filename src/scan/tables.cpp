// The statement-type tables: a statement's leading keywords give its type code.
#include <algorithm>
#include <array>

#include "blocks/process.h"
#include "platform/text.h"
#include "scan/internal.h"

namespace zn8 {
namespace {

// "SELECT, FOR + UPDATE": "," lets other tokens come between two keywords, "+" does not.
consteval cliStmtTypeRow row(std::string_view words, StmtType type, bool query = false) {
  // Runs in the compiler, so a row with more keywords than cliStmtTypeRow has room for fails to
  // build instead of writing past the array. Keywords that are not filled stay empty.
  cliStmtTypeRow result{{}, {}, type, query};
  size_t k = 0;
  while (!words.empty()) {
    const size_t end = std::min(words.find_first_of(",+"), words.size());
    // Trimming lets the rows have blanks around the separators; a blank left in a keyword would
    // keep it from ever equalling a token.
    result.keyword[k] = trimRight(trimLeft(words.substr(0, end)));
    // The last keyword has no separator after it, so its `adjacent` entry keeps the value false.
    if (end == words.size()) break;
    // Entry k describes the gap between keyword k and keyword k + 1. "SELECT, FOR + UPDATE" gives
    // the keywords SELECT, FOR and UPDATE, with adjacent[0] false and adjacent[1] true: FOR may
    // come anywhere later, but UPDATE must follow it at once.
    result.adjacent[k] = words[end] == '+';
    words.remove_prefix(end + 1);
    ++k;
  }
  return result;
}

using enum StmtType;
// Shortens the third argument of row() in the tables below; rows without it describe statements
// that are not marked as queries.
constexpr bool q = true;

// Under MultiConnect a process classifies statements by fewer rows, and maps a few otherwise.
enum class Tables : uint8_t {
  // The row goes into both tables.
  Any,
  Full,          // only without MultiConnect
  MultiConnect,  // only under it
};

// Both tables come from one list, so a rule's place in it fixes its place in each table. A longer
// row has to stand before the shorter one that it extends: were "UPDATE" to come before "UPDATE,
// WHERE + CURRENT + OF", a positioned update would be typed UpdateSearched. Under MultiConnect
// that longer row is absent, and UpdateSearched is the type given.
struct TypeRule {
  cliStmtTypeRow row;
  // Read only while the tables are built; the finished rows do not carry it.
  Tables tables;
};

using enum Tables;

// The first row that matches gives the type; only the order of rows that begin with the same
// keyword matters.
constexpr TypeRule typeRules[] = {
    {row("SELECT, FOR + UPDATE", SelectForUpdate, q), Full},
    {row("SELECT, FOR + FETCH", SelectForFetch, q), Full},
    {row("SELECT, FOR + READ", SelectForFetch, q), Full},
    {row("SELECT, FOR, FOR + FETCH", SelectForFetch, q), Full},
    {row("SELECT, FOR, FOR + READ", SelectForFetch, q), Full},
    {row("SELECT", Select, q), Any},
    {row("XQUERY", Xquery, q), Full},
    {row("XQUERY", Select, q), MultiConnect},
    {row("INSERT + INTO, VALUES", InsertValues, q), Full},
    {row("INSERT + INTO", Insert, q), Full},
    {row("INSERT", Insert, q), MultiConnect},
    {row("UPDATE, WHERE + CURRENT + OF", UpdatePositioned, q), Full},
    {row("UPDATE, WHERE, WHERE + CURRENT + OF", UpdatePositioned, q), Full},
    {row("UPDATE", UpdateSearched, q), Any},
    {row("DELETE, WHERE + CURRENT + OF", DeletePositioned, q), Full},
    {row("DELETE", DeleteSearched, q), Any},
    {row("MERGE", Merge, q), Any},
    {row("ALTER + FUNCTION", AlterFunction), Any},
    {row("ALTER + MODULE", AlterModule), Full},
    {row("ALTER, PROCEDURE", AlterProcedure), Any},
    {row("ALTER", AlterTable), Any},
    {row("SET + CURRENT + QUERY + OPTIMIZATION", SetCurrentQueryOpt), Any},
    {row("COMMIT", Commit), Full},
    {row("CONNECT", Connect), Full},
    {row("CREATE + UNIQUE", CreateIndex), Any},
    {row("CREATE + INDEX", CreateIndex), Any},
    {row("CREATE + TABLE, IN", CreateTableIn), Any},
    {row("CREATE + TABLE", CreateTable), Any},
    {row("CREATE + VIEW", CreateView), Any},
    {row("CREATE + TRIGGER", CreateTrigger), Any},
    {row("CREATE + PACKAGE", CreatePackage), Full},
    {row("CREATE + OR + REPLACE + PACKAGE", CreatePackage), Full},
    {row("CREATE + OR + REPLACE + TRIGGER", CreateTrigger), Any},
    {row("DROP + PACKAGE", DropPackage), Any},
    {row("DROP + PROGRAM", DropPackage), Any},
    {row("DROP + INDEX", DropIndex), Any},
    {row("DROP + TABLE", DropTable), Any},
    {row("DROP + VIEW", DropView), Any},
    {row("FETCH, INTO", FetchInto), Any},
    {row("FETCH, USING", FetchUsing), Any},
    {row("GRANT", Grant), Any},
    {row("REVOKE", Revoke), Any},
    {row("SAVEPOINT", Savepoint), Any},
    {row("ROLLBACK + TO + SAVEPOINT", RollbackToSavepoint), Any},
    {row("ROLLBACK", Rollback), Any},
    {row("VALUES, INTO", ValuesInto, q), Any},
    {row("VALUES", Values, q), Any},
    {row("WITH", With, q), Any},
    {row("FREE + LOCATOR", FreeLocator), Any},
    {row("CALL", Call), Any},
    {row("? + CALL", Call), Any},
    {row("BEGIN + COMPOUND + NOT + ATOMIC, STOP", BeginCompoundNotAtomicStop), Any},
    {row("BEGIN + COMPOUND + NOT + ATOMIC", BeginCompoundNotAtomic), Any},
    {row("BEGIN + COMPOUND + ATOMIC, STOP", BeginCompoundAtomicStop), Any},
    {row("BEGIN + COMPOUND + ATOMIC", BeginCompoundAtomic), Any},
    {row("END + COMPOUND + COMMIT", EndCompoundCommit), Any},
    {row("END + COMPOUND", EndCompound), Any},
    {row("BEGIN + ATOMIC", BeginAtomic), Full},
    {row("BEGIN", AnonymousBlock), Full},
    {row("BEGIN", BeginAtomic), MultiConnect},
    {row("EXPLAIN", Explain), Any},
    {row("CREATE + PROCEDURE", CreateProcedure), Any},
    {row("CREATE + OR + REPLACE + PROCEDURE", CreateProcedure), Any},
    {row("CREATE + FUNCTION", CreateFunction), Any},
    {row("CREATE + OR + REPLACE + FUNCTION", CreateFunction), Any},
    {row("CREATE + METHOD", CreateMethod), Any},
    {row("SET + CURRENT + SQLID", SetSqlid), Full},
    {row("SET + CURRENT + PACKAGE + PATH", SetPackagePath), Full},
    {row("SET + CURRENT + PATH", SetPath), Full},
    {row("SET + CURRENT + FUNCTION + PATH", SetPath), Full},
    {row("SET + SCHEMA", SetSchema), Full},
    {row("SET + CURRENT + SCHEMA", SetSchema), Full},
    {row("SET + CURRENT + DECFLOAT + ROUNDING + MODE", SetDecfloatRounding), Full},
    {row("SET + CURRENT + IMPLICIT + XMLPARSE + OPTION", SetImplicitXmlparse), Full},
    {row("SET", Set), Full},
    {row("SET, SCHEMA", SetSchema), MultiConnect},
    {row("SET, SQLID", SetSqlid), MultiConnect},
    {row("CLOSE + DATABASE", CloseDatabase), Full},
    {row("CREATE + DATABASE", CreateDatabase), Full},
    {row("DROP + DATABASE", DropDatabase), Full},
    {row("DATABASE", Database), Full},
    {row("EXECUTE + PROCEDURE", Call), Full},
    {row("EXECUTE + FUNCTION", Call), Full},
    {row("COMMENT + ON", CommentOn), Full},
    {row("LABEL + ON", LabelOn), Full},
    {row("DECLARE + GLOBAL + TEMPORARY + TABLE", DeclareGlobalTemp), Full},
    {row("DECLARE, BEGIN", DeclareBegin), Any},
    {row("CREATE + TABLESPACE", CreateTablespace), Any},
};

// Picks the rules marked Any and those marked with the template argument, in the order of
// typeRules. All of it happens at compile time, so choosing a table later costs no filtering.
template <Tables tables>
consteval auto rowsOf() {
  // The array needs its size as a constant, hence one pass to count and a second to copy. Both
  // must use the same condition: a looser one in the loop would run past the array and fail to
  // build, while a stricter one would leave blank rows at the end of the table.
  constexpr size_t count = std::ranges::count_if(
      typeRules, [](const TypeRule& rule) { return rule.tables == Any || rule.tables == tables; });
  std::array<cliStmtTypeRow, count> rows{};
  size_t k = 0;
  for (const TypeRule& rule : typeRules)
    if (rule.tables == Any || rule.tables == tables) rows[k++] = rule.row;
  return rows;
}

// The spans below point into these arrays, which have static storage, so the views stay valid as
// long as the program runs.
constexpr auto fullRows = rowsOf<Full>();
constexpr auto multiConnectRows = rowsOf<MultiConnect>();

// Kept apart from typeRules, whose tables give such a statement the type of a SELECT row; a caller
// that cares about the form has to match this row itself. TEMP must come directly after INTO,
// while INTO may come anywhere after SELECT.
constexpr cliStmtTypeRow selectIntoTempRows[] = {
    row("SELECT, INTO + TEMP", SelectIntoTemp, q),
};

// INSERT with a fullselect, in the two forms that the callers look for.
constexpr cliStmtTypeRow insertSelectRows[] = {
    row("INSERT + INTO, SELECT", InsertFullselect, q),
    row("INSERT + INTO", Insert, q),
};
// The same pair for a fullselect that opens with WITH. In both pairs the second row catches the
// other INSERT INTO statements, so INSERT INTO T VALUES (1) gives Insert here, although the full
// table types it InsertValues.
constexpr cliStmtTypeRow insertWithRows[] = {
    row("INSERT + INTO, WITH", InsertFullselect, q),
    row("INSERT + INTO", Insert, q),
};

}  // namespace

// The arrays differ in length and are local to this file; spans give callers one type for all of
// them. They are initialized with constants, so they can be used even while other globals are
// being constructed.
const std::span<const cliStmtTypeRow> cliInsertSelectPatterns{insertSelectRows};
const std::span<const cliStmtTypeRow> cliInsertWithPatterns{insertWithRows};
const std::span<const cliStmtTypeRow> statementTypeTableFull{fullRows};
// The name without a suffix belongs to the MultiConnect rows, not to the full set.
const std::span<const cliStmtTypeRow> statementTypeTable{multiConnectRows};
const std::span<const cliStmtTypeRow> cliSelectIntoTempPatterns{selectIntoTempRows};

// The flag is read at each call, so a change to it shows in the next statement that is classified.
// The same text can get another type under the other table: XQUERY gives Xquery in the full one
// and Select under MultiConnect, and COMMIT has no row there at all.
std::span<const cliStmtTypeRow> CLI_scnTypeTable() {
  return cliGlobalCB.fMultiConnect ? statementTypeTable : statementTypeTableFull;
}

}  // namespace zn8
