// What the scanner's files share: tokens, clause kinds, the statement-type tables and the steps
// that other files of the scanner carry out.
#pragma once

#include <zn8cli.h>

#include <array>
#include <span>
#include <string_view>

#include "blocks/scan.h"
#include "platform/nls/nls.h"
#include "platform/os/memory.h"

namespace zn8 {

struct cliDbc;
struct cliDiagArea;
struct cliStmt;

// ---- Tokens and clauses ----

// Takes the next SQL token off the front of `text`, passing over blanks and comments before it;
// empty when the text has ended.
std::string_view CLI_scnNextToken(const cliDbc& dbc, std::string_view& text, const CharMap& map);

enum class ClauseKind : uint32_t {
  None = 0,
  Select = 1,
  From = 2,
  Where = 3,
  GroupBy = 4,
  Having = 5,
  OrderBy = 6,
  FetchFirst = 7,
  InsertInto = 8,
  Values = 10,
  Update = 11,
  Set = 12,
  DeleteFrom = 13,
  TypedString = 14,
  Marker = 15,
  EndOfStatement = 16,
  Function = 17,
  CurrentOf = 18,
  Escape = 19,
  On = 20,
  Exists = 22,
};

// Which clause `word` opens, given the token that follows it (empty: none).
ClauseKind CLI_scnClassifyClause(std::string_view word, std::string_view next);

// ---- Statement-type tables ----

constexpr size_t maxTypeKeywords = 5;
struct cliStmtTypeRow {
  std::array<std::string_view, maxTypeKeywords> keyword;  // upper case; the first empty one ends it
  std::array<bool, maxTypeKeywords - 1> adjacent;  // keyword k + 1 must follow keyword k directly
  StmtType type;
  bool query;  // queries and data changes
};

extern const std::span<const cliStmtTypeRow> statementTypeTableFull;
extern const std::span<const cliStmtTypeRow> statementTypeTable;  // under MultiConnect
extern const std::span<const cliStmtTypeRow> cliSelectIntoTempPatterns;
extern const std::span<const cliStmtTypeRow> cliInsertSelectPatterns;
extern const std::span<const cliStmtTypeRow> cliInsertWithPatterns;

// The table that classifies statements in this process.
std::span<const cliStmtTypeRow> CLI_scnTypeTable();

// ---- Classification ----

struct Classification {
  StmtType type = StmtType::Undefined;
  bool query = false;
  size_t endOfMatch = 0;  // just after the last token that the matching row read
  size_t clauseStart = std::string_view::npos;  // where literal substitution starts; npos: none
};

// Classifies `text` by `table`. Reading tokens may rewrite BETWEEN in `text` when the connection
// asks for it, and notes where literal substitution would start.
Classification CLI_scnClassify(const cliDbc& dbc, String& text, const CharMap& map,
                               std::span<const cliStmtTypeRow> table);

// Whether the whole of `text` matches `row`: the pattern matching that clause rules use.
bool CLI_scnMatchRow(const cliDbc& dbc, std::string_view text, const CharMap& map,
                     const cliStmtTypeRow& row);

// ---- Escape clauses ----

struct EscapeScan {
  cliDbc& dbc;
  cliStmt* stmt;
  const CharMap& map;
  cliDiagArea& diag;
  bool fReturnMarker = false;  // the text had a {? = call ...} clause
};

// Translates the escape clauses of `text` for the connection's server into `out`.
SQLRETURN CLI_scnTranslateEscapes(EscapeScan& scan, std::string_view text, String& out);

// ---- Appended clauses ----

// Completes a SELECT with the read-only or update clause, the row limit and the optimization
// clause; leaves `type` at Select for the statements that it completes.
SQLRETURN CLI_scnAddCursorClause(cliStmt& stmt, String& text, StmtType& type, const CharMap& map);

// ---- Markers and literals ----

// Records a marker, or a literal that travels as a parameter value; a malformed literal is
// CLI0118 on `diag` when one is given.
SQLRETURN CLI_scnAddParamMarker(cliStmt* stmt, cliScanInfo* info, int32_t column,
                                std::string_view text, const CharMap& map, cliDiagArea* diag);

// Replaces the literals of the search conditions, SET clauses and VALUES lists from `from` on by
// markers. `cursorNameAt` is where the cursor name of WHERE CURRENT OF now begins, from `from`.
SQLRETURN CLI_scnSubstituteLiterals(cliDbc& dbc, cliStmt& stmt, String& text, size_t from,
                                    const CharMap& map, int32_t& cursorNameAt);
// Replaces the single literals of the rows of INSERT ... VALUES; `from` is at VALUES.
SQLRETURN CLI_scnSubstituteInsertValues(cliStmt& stmt, String& text, size_t from,
                                        const CharMap& map, cliDiagArea& diag);

// ---- Special forms ----

// Notes the value that a SET statement of a tracked special register assigns.
SQLRETURN CLI_scnNoteSpecialRegister(cliStmt& stmt, std::string_view text, StmtType type,
                                     const CharMap& map);

// Reads the argument list of a client-information CALL, which begins at `arguments`.
void CLI_scnScanClientInfoCall(cliDbc& dbc, cliStmt& stmt, std::string_view arguments,
                               const CharMap& map);

// ---- Small tools ----

constexpr bool isSqlBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
constexpr bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool startsWithWord(std::string_view text, std::string_view word);  // ignoring case, whole word

}  // namespace zn8
