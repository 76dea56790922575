// The statement scanner: from the application's text to the text for the server, with the
// statement's type and its markers.
#include "api/util.h"
#include "blocks/handles.h"
#include "diag/diag.h"
#include "monitor/monitor.h"
#include "platform/text.h"
#include "request/cursor_rules.h"
#include "request/request.h"
#include "scan/internal.h"
#include "scan/scan.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

using enum StmtType;

constexpr bool isAnyOf(StmtType type, std::initializer_list<StmtType> types) {
  return std::ranges::count(types, type) != 0;
}

// Statements whose text goes to the server as written, by the connection's pass-through word.
constexpr std::pair<StmtType, PassThrough> passThroughTypes[] = {
    {CreateProcedure, PassThrough::CreateProcedure}, {CreateFunction, PassThrough::CreateFunction},
    {CreateTrigger, PassThrough::CreateTrigger},     {CreateMethod, PassThrough::CreateMethod},
    {AlterProcedure, PassThrough::AlterProcedure},   {AlterModule, PassThrough::AlterModule},
    {CreatePackage, PassThrough::CreatePackage},     {AlterFunction, PassThrough::AlterFunction},
};

// Bodies of routines and blocks keep their semicolons and line breaks.
constexpr std::initializer_list<StmtType> keepsSemicolons = {
    CreateTrigger,  CreateProcedure, CreateFunction, CreateMethod,   BeginAtomic,
    AlterProcedure, DeclareBegin,    CreatePackage,  AnonymousBlock, AlterFunction};
constexpr std::initializer_list<StmtType> keepsLineBreaks = {CreateView, BeginAtomic, DeclareBegin,
                                                             AnonymousBlock};

constexpr std::initializer_list<StmtType> trackedRegisters = {
    SetCurrentQueryOpt,  SetSchema,           SetSqlid, SetPackagePath,
    SetDecfloatRounding, SetImplicitXmlparse, SetPath};

constexpr std::initializer_list<StmtType> substitutedTypes = {DeleteSearched,
                                                              DeletePositioned,
                                                              Insert,
                                                              Select,
                                                              UpdateSearched,
                                                              UpdatePositioned,
                                                              SelectForUpdate,
                                                              SelectForFetch,
                                                              SelectOptimizeForNrows,
                                                              SelectInto,
                                                              InsertValues,
                                                              SelectFetchFirst,
                                                              SelectFetchFirstOne,
                                                              Merge,
                                                              InsertFullselect};

// Blanks and tabs, then CR LF pairs, come off the front.
std::string_view withoutLeadingSpace(std::string_view text) {
  text = trimLeft(text, " \t");
  while (text.size() > 2 && text.starts_with("\r\n")) text.remove_prefix(2);
  return text;
}

bool endsInsideLineComment(std::string_view text) {
  return CLI_utlFindLineComment(text).commentRunsToEnd;
}

// Characters that may stand before a named parameter and after its name.
constexpr std::string_view namedParameterNeighbours = "\t\n\r ()*+,-/;<=>";

bool isNameByte(const CharMap& map, std::string_view text) {
  const char c = text.front();
  return map.widthAt(text) > 1 || isAsciiLetter(c) || isAsciiDigit(c) || c == '#' || c == '$' ||
         c == '@' || c == '_';
}

class Scanner {
 public:
  Scanner(cliDbc& dbc, cliStmt* stmt, CodePage page, ScanResult& result, cliDiagArea& diag)
      : dbc_(dbc), stmt_(stmt), page_(page), map_(page), result_(result), diag_(diag) {}

  SQLRETURN run(std::string_view text, bool escapeScanning);

 private:
  String& text() { return result_.text; }
  bool startStatement(std::string_view input, bool escapeScanning);
  SQLRETURN translate(std::string_view text);
  void classify();
  SQLRETURN substituteLiterals();
  bool passesThrough() const;
  SQLRETURN characterPass();
  bool skipWhole(size_t& at, char& previous, bool insideDoubleQuotes);
  void leaveApplicationMarkers();
  SQLRETURN noteSpecialRegister();
  void doubleQuote(size_t at, bool& insideDoubleQuotes, size_t& openingQuote);
  void countNamedParameter(size_t& at, char previous);
  SQLRETURN semicolon(size_t at, bool insideDoubleQuotes);
  SQLRETURN addPiece(size_t from, size_t to);
  void finishSplit();
  void multiConnectEnding();
  SQLRETURN appendClauses();
  SQLRETURN callAsFunction();
  SQLRETURN callWithStatement();
  void noteProcedure();
  void appendInClause();
  void addMarker() {
    ++result_.markers;
    ++result_.totalMarkers;
  }

  cliDbc& dbc_;
  cliStmt* stmt_;
  const CodePage page_;
  const CharMap map_;
  ScanResult& result_;
  cliDiagArea& diag_;
  String inputCopy_;
  std::string_view input_;  // after the leading blanks
  bool convertNames_ = false;
  // Splitting at semicolons
  size_t firstSemicolon_ = std::string_view::npos;
  size_t pieceStart_ = 0;
  int32_t markersBeforePiece_ = 0;
  int32_t firstPieceMarkers_ = 0;
  bool droppedLastSemicolon_ = false;
  bool nested_ = false;
  size_t clauseStart_ = std::string_view::npos;  // where literal substitution begins
  bool substituted_ = false;                     // the second scan of a wrapped CALL
};

// Takes the text and clears what the statement's last scan left; says whether escapes are scanned.
bool Scanner::startStatement(std::string_view input, bool escapeScanning) {
  inputCopy_.assign(input);  // the caller's text may be the result's own
  input_ = inputCopy_;
  if (stmt_) {
    input_ = withoutLeadingSpace(inputCopy_);
    if (escapeScanning && !input_.starts_with('{') && dbc_.patchFlags.has(Patch2::NoScan)) {
      escapeScanning = false;
    }
    stmt_->fQuery = false;
    stmt_->fReturnMarker = false;
    stmt_->splitStmts.clear();
    stmt_->scanInfo.reset();
    stmt_->fRescanCall = false;
  }
  result_ = ScanResult{.text = String(result_.text.get_allocator())};
  return escapeScanning;
}

SQLRETURN Scanner::run(std::string_view input, bool escapeScanning) {
  escapeScanning = startStatement(input, escapeScanning);
  if (escapeScanning) {
    if (auto rc = translate(input_); rc != SQL_SUCCESS) return rc;
  } else {
    text().assign(input_);
  }
  if (result_.fReturnMarker) addMarker();
  if (stmt_) stmt_->fReturnMarker = result_.fReturnMarker;

  classify();
  if (auto rc = substituteLiterals(); rc != SQL_SUCCESS) return rc;
  if (passesThrough()) {
    text().assign(input_);
    return SQL_SUCCESS;
  }
  if (!dbc_.patchFlags.has(Patch2::TrustBoundCount)) {
    if (auto rc = characterPass(); rc != SQL_SUCCESS) return rc;
  }
  if (dbc_.flPatch1.has(Patch1::RewriteCount) && escapeScanning) {
    const String once = text();
    if (auto rc = translate(once); rc != SQL_SUCCESS) return rc;
  }
  if (cliGlobalCB.fMultiConnect) {
    multiConnectEnding();
    return SQL_SUCCESS;
  }
  if (auto rc = appendClauses(); rc != SQL_SUCCESS) return rc;
  appendInClause();
  leaveApplicationMarkers();
  if (auto rc = noteSpecialRegister(); rc != SQL_SUCCESS) return rc;
  if (result_.type == Call) return stmt_ ? callWithStatement() : callAsFunction();
  return SQL_SUCCESS;
}

// The markers that stand for literals are not the application's, and an EXPLAIN takes none.
void Scanner::leaveApplicationMarkers() {
  if (substituted_) {
    result_.markers -= stmt_->scanInfo.literalCount;
    result_.totalMarkers -= stmt_->scanInfo.literalCount;
  } else if (result_.type == Explain) {
    result_.markers = result_.totalMarkers = 0;
  }
}

SQLRETURN Scanner::noteSpecialRegister() {
  if (!stmt_ || !isAnyOf(result_.type, trackedRegisters)) return SQL_SUCCESS;
  if (auto rc = CLI_scnNoteSpecialRegister(*stmt_, text(), result_.type, map_); rc != SQL_SUCCESS) {
    return rc;
  }
  if (result_.type == SetPath) result_.type = result_.subType = Set;
  return SQL_SUCCESS;
}

// SQLNativeSql shows {? = call f(...)} as the query that gives the function's value.
SQLRETURN Scanner::callAsFunction() {
  std::string_view call = CLI_utlStrTrim(input_);
  if (call.starts_with('{') && call.ends_with('}')) {
    call = CLI_utlStrTrim(call.substr(1, call.size() - 2));
  }
  if (!call.starts_with('?')) return SQL_SUCCESS;
  call = trimLeft(call.substr(1), " \t");
  if (!call.starts_with('=')) return SQL_SUCCESS;
  call = trimLeft(call.substr(1), " \t");
  constexpr std::string_view word = "CALL";
  if (call.size() < word.size() || !equalsIgnoringCase(call.substr(0, word.size()), word)) {
    return SQL_SUCCESS;
  }
  const std::string_view function = call.substr(std::min(word.size() + 1, call.size()));
  result_.type = result_.subType = Undefined;
  String& sql = text();
  if (dbc_.can(Capability::ValuesQuery)) {
    sql = concat(CLI_utlStrTrim(concat("VALUES ", function)), " INTO ?");
  } else {
    sql = concat(CLI_utlStrTrim(concat("SELECT ", function)), " INTO ? FROM SYSJVQ.SYSDUMMY1");
  }
  for (std::string_view rest = sql; !rest.empty();) {
    if (CLI_scnSkipCommentOrQuote(map_, rest, true) != Region::None) continue;
    const size_t at = sql.size() - rest.size();
    if (std::string_view("\t\n\r;").find(rest.front()) != std::string_view::npos) sql[at] = ' ';
    CLI_scnStepChar(map_, rest);
  }
  return SQL_SUCCESS;
}

// Procedures with handling of their own, by name.
constexpr std::pair<std::string_view, SpecialCall> specialProcedures[] = {
    {"SQLJ.INSTALL_JAR", SpecialCall::InstallJar},
    {"SQLJ.REPLACE_JAR", SpecialCall::ReplaceJar},
    {"SQLJ.UPDATEJARINFO", SpecialCall::UpdateJarInfo},
    {"SQLJ.REMOVE_JAR", SpecialCall::RemoveJar},
    {"SQLJ.RECOVERJAR", SpecialCall::RecoverJar},
};
constexpr std::string_view clientInfoProcedures[] = {"SYSPROC.WLM_SET_CLIENT_INFO",
                                                     "WLM_SET_CLIENT_INFO"};

void Scanner::noteProcedure() {
  const std::string_view sql = text();
  stmt_->specialCall = SpecialCall::None;
  stmt_->fClientInfoCall = false;
  const size_t bang = sql.find('!');
  if (stmt_->fCallDescribe && dbc_.can(Capability::CallDescribe) && bang != sql.npos &&
      sql.substr(0, bang).find_first_of("(\"") == sql.npos) {
    stmt_->fCallDescribe = false;
  }
  // CALL name, ? = CALL name, or EXECUTE PROCEDURE name
  size_t at = 0;
  const size_t equals = sql.find('=');
  if (equals != sql.npos && equals < sql.find('(')) at = equals + 1;
  std::string_view rest = std::string_view(sql).substr(at);
  const std::string_view verb = CLI_scnNextToken(dbc_, rest, map_);
  if (equalsIgnoringCase(verb, "EXECUTE")) CLI_scnNextToken(dbc_, rest, map_);
  at = std::min(sql.find_first_not_of(" \t", sql.size() - rest.size()), sql.size());
  const size_t end = std::min(sql.find_first_of(" (", at), sql.size());
  stmt_->iProcNameAt = static_cast<int32_t>(at);
  stmt_->iProcNameLength = static_cast<int32_t>(end - at);
  const String name = asciiUpper(sql.substr(at, end - at));  // matched to ASCII names
  for (const auto& [procedure, kind] : specialProcedures) {
    if (name == procedure) {
      stmt_->specialCall = kind;
      stmt_->fCallDescribe = false;
    }
  }
  stmt_->fClientInfoCall = std::ranges::count(clientInfoProcedures, std::string_view(name)) != 0;
  if (stmt_->fClientInfoCall && !nested_) {
    // Arguments read while nobody watched are not known, and must not pass for known.
    stmt_->clientInfoArgs = {};
    stmt_->clientInfoArgs.captureFailed = true;
    if (CLI_cscIsActive(dbc_)) CLI_scnScanClientInfoCall(dbc_, *stmt_, sql.substr(end), map_);
  }
}

// A CALL with literal arguments is scanned once more as an escape clause, which records them.
SQLRETURN Scanner::callWithStatement() {
  noteProcedure();
  if (nested_) return SQL_SUCCESS;
  const bool split = !stmt_->splitStmts.empty();
  const bool literals = !split && CLI_sqlHasLiteralArguments(input_);
  const bool wrap =
      literals && (!dbc_.can(Capability::DynamicCall) || stmt_->specialCall != SpecialCall::None);
  if (!wrap && stmt_->specialCall == SpecialCall::None) {
    stmt_->fRescanCall = literals;
    return SQL_SUCCESS;
  }
  String again(input_);
  if (wrap) {
    const bool semicolon = again.ends_with(';');
    if (semicolon) again.pop_back();
    again = concat("{", again, "}", semicolon ? ";" : "");
  }
  stmt_->fCallDescribe = false;
  Scanner rescan(dbc_, stmt_, page_, result_, diag_);
  rescan.nested_ = true;
  const SQLRETURN rc = rescan.run(again, true);
  stmt_->fRescanCall = literals && !wrap;
  return rc;
}

SQLRETURN Scanner::translate(std::string_view input) {
  String copy(input, text().get_allocator());
  if (stmt_ && endsInsideLineComment(copy)) copy += '\n';
  EscapeScan scan{dbc_, stmt_, map_, diag_};
  const SQLRETURN rc = CLI_scnTranslateEscapes(scan, copy, text());
  result_.fReturnMarker = result_.fReturnMarker || scan.fReturnMarker;
  return rc;
}

void Scanner::classify() {
  const Classification found = CLI_scnClassify(dbc_, text(), map_, CLI_scnTypeTable());
  result_.type = found.type;
  result_.fQuery = found.query;
  if (found.type == DeletePositioned || found.type == UpdatePositioned) {
    result_.cursorNamePos = static_cast<int32_t>(found.endOfMatch);
  }
  if (found.type == Select && dbc_.serverIs(ServerType::Velmoran) &&
      CLI_scnMatchRow(dbc_, text(), map_, cliSelectIntoTempPatterns.front())) {
    result_.type = SelectIntoTemp;
  }
  result_.subType = result_.type;
  if (stmt_) stmt_->fQuery = result_.fQuery;
  convertNames_ = !CLI_utlNamedParmsOff(dbc_, result_.type);
  clauseStart_ = found.clauseStart;
}

// Literals of the search conditions, SET clauses and VALUES lists travel as parameter values
// when the connection asks for that. The values are the application's 8-bit text: the literals
// of a text in another page stay where they stand.
SQLRETURN Scanner::substituteLiterals() {
  if (!stmt_ || clauseStart_ == std::string_view::npos) return SQL_SUCCESS;
  if (page_ != dbc_.cpLocalChar) return SQL_SUCCESS;
  const bool clientOptimization =
      dbc_.options.sSqlLiteralSubstitution == LiteralSubstitution::Enable;
  const bool valuesRoutine =
      dbc_.patchFlags.has(Patch2::SubstituteInsertValues) || clientOptimization;
  const bool general = dbc_.patchFlags.has(Patch2::SubstituteLiterals) || clientOptimization;
  const StmtType type = result_.type;
  if (general && isAnyOf(type, substitutedTypes) && !(type == InsertValues && valuesRoutine)) {
    int32_t cursorNameAt = -1;
    if (auto rc = CLI_scnSubstituteLiterals(dbc_, *stmt_, text(), clauseStart_, map_, cursorNameAt);
        rc != SQL_SUCCESS) {
      return rc;
    }
    substituted_ = stmt_->scanInfo.valuesStored;
    if ((type == DeletePositioned || type == UpdatePositioned) && cursorNameAt >= 0) {
      result_.cursorNamePos = static_cast<int32_t>(clauseStart_) + cursorNameAt;
    }
  }
  if (type == InsertValues && valuesRoutine) {
    if (auto rc = CLI_scnSubstituteInsertValues(*stmt_, text(), clauseStart_, map_, diag_);
        rc != SQL_SUCCESS) {
      return rc;
    }
    substituted_ = stmt_->scanInfo.valuesStored;
  }
  return SQL_SUCCESS;
}

bool Scanner::passesThrough() const {
  for (const auto& [type, bit] : passThroughTypes) {
    if (type == result_.type) return dbc_.scanFeatureMask.has(bit);
  }
  return false;
}

// Counts markers outside literals, comments and delimited names, and makes the small rewrites
// that the connection's settings ask for.
SQLRETURN Scanner::characterPass() {
  String& sql = text();
  sql.resize(trimRight(sql).size());
  bool insideDoubleQuotes = false;
  size_t openingQuote = 0;
  char previous = ' ';
  size_t at = 0;
  while (at < sql.size()) {
    if (skipWhole(at, previous, insideDoubleQuotes)) continue;
    const char c = sql[at];
    switch (c) {
      case '\t':
      case '\n':
      case '\r':
        if (!insideDoubleQuotes && !isAnyOf(result_.type, keepsLineBreaks)) sql[at] = ' ';
        break;
      case '"': doubleQuote(at, insideDoubleQuotes, openingQuote); break;
      case '.':
        if (dbc_.flPatch1.has(Patch1::BlankIsWildcardSchema) && previous == ' ') sql[at] = ' ';
        break;
      case ':':
        if (!insideDoubleQuotes && convertNames_ &&
            namedParameterNeighbours.find(previous) != namedParameterNeighbours.npos) {
          countNamedParameter(at, previous);
          previous = sql[at - 1];
          continue;
        }
        break;
      case ';':
        if (auto rc = semicolon(at, insideDoubleQuotes); rc != SQL_SUCCESS) return rc;
        break;
      case '?':
        if (!insideDoubleQuotes) addMarker();
        break;
      default: break;
    }
    previous = sql[at];
    ++at;
  }
  finishSplit();
  if (droppedLastSemicolon_) sql.resize(trimRight(sql).size());
  return SQL_SUCCESS;
}

// Steps over a multi-byte character, a comment, a literal or a delimited name; says whether it did.
bool Scanner::skipWhole(size_t& at, char& previous, bool insideDoubleQuotes) {
  // Stands before what follows a multi-byte character: a name byte, never a named parameter's
  // neighbour.
  constexpr char afterWideCharacter = 'x';
  const String& sql = text();
  std::string_view rest = std::string_view(sql).substr(at);
  if (const size_t width = map_.widthAt(rest); width > 1) {
    at += width;
    previous = afterWideCharacter;
    return true;
  }
  const bool doubleQuoteDelimits = dbc_.doubleQuoteMode == DoubleQuoteMode::Off;
  if (insideDoubleQuotes ||
      CLI_scnSkipCommentOrQuote(map_, rest, doubleQuoteDelimits) == Region::None) {
    return false;
  }
  at = sql.size() - rest.size();
  previous = sql[at - 1];
  return true;
}

// A double quote, which the connection's setting may turn into a single one: every one, or both of
// a pair whose text is not part of a qualified name.
void Scanner::doubleQuote(size_t at, bool& insideDoubleQuotes, size_t& openingQuote) {
  String& sql = text();
  if (dbc_.doubleQuoteMode == DoubleQuoteMode::Patch1) {
    sql[at] = '\'';
  } else if (!insideDoubleQuotes) {
    openingQuote = at;
  } else {
    const bool qualified = (at + 1 < sql.size() && sql[at + 1] == '.') ||
                           (openingQuote > 0 && sql[openingQuote - 1] == '.');
    if (!qualified) sql[openingQuote] = sql[at] = '\'';
  }
  insideDoubleQuotes = !insideDoubleQuotes;
}

// A name after ":" is a parameter; most servers are sent "?" and blanks in its place.
void Scanner::countNamedParameter(size_t& at, char) {
  String& sql = text();
  size_t end = at + 1;
  size_t characters = 0;
  while (end < sql.size() && isNameByte(map_, std::string_view(sql).substr(end))) {
    end += map_.widthAt(std::string_view(sql).substr(end));
    ++characters;
  }
  constexpr size_t longestName = 127;
  const bool ended = end == sql.size() || sql[end] == ':' ||
                     namedParameterNeighbours.find(sql[end]) != namedParameterNeighbours.npos;
  if (characters == 0 || characters > longestName || !ended) {
    ++at;
    return;
  }
  addMarker();
  if (!dbc_.serverIs({ServerType::OpenV97, ServerType::OpenV10, ServerType::OpenV11})) {
    sql[at] = '?';
    std::fill(sql.begin() + at + 1, sql.begin() + end, ' ');
  }
  at = end;
}

SQLRETURN Scanner::semicolon(size_t at, bool insideDoubleQuotes) {
  String& sql = text();
  const bool splitting = firstSemicolon_ != std::string_view::npos;
  if (!splitting && trimLeft(std::string_view(sql).substr(at + 1), " \t\r\n").empty()) {
    sql[at] = ' ';
    droppedLastSemicolon_ = true;
    return SQL_SUCCESS;
  }
  if (!stmt_ || insideDoubleQuotes || isAnyOf(result_.type, keepsSemicolons)) return SQL_SUCCESS;
  if (!splitting) {
    firstSemicolon_ = at;
    firstPieceMarkers_ = result_.markers;
  }
  if (auto rc = addPiece(pieceStart_, at); rc != SQL_SUCCESS) return rc;
  pieceStart_ = at + 1;
  return SQL_SUCCESS;
}

SQLRETURN Scanner::addPiece(size_t from, size_t to) {
  const std::string_view piece = std::string_view(text()).substr(from, to - from);
  if (!piece.empty()) {
    stmt_->splitStmts.push_back({String(piece), result_.markers - markersBeforePiece_});
  }
  markersBeforePiece_ = result_.markers;
  return SQL_SUCCESS;
}

void Scanner::finishSplit() {
  if (firstSemicolon_ == std::string_view::npos) return;
  const std::string_view rest = CLI_utlStrTrim(std::string_view(text()).substr(pieceStart_));
  if (!rest.empty()) {
    stmt_->splitStmts.push_back({String(rest), result_.markers - markersBeforePiece_});
  }
  text().resize(firstSemicolon_);
  result_.markers = firstPieceMarkers_;
}

// Under MultiConnect no cursor clause is added, so VALUES and WITH become queries here, as the
// clause would make them; a trailing FOR UPDATE is left to the server, but the cursor is updatable.
void Scanner::multiConnectEnding() {
  if (result_.type == Values || result_.type == With) result_.type = Select;
  const std::string_view sql = text();
  if (sql.ends_with("FOR UPDATE") || sql.ends_with("KEEP UPDATE LOCKS")) {
    result_.type = Select;
    if (stmt_) result_.subType = SelectForUpdate;
  }
}

SQLRETURN Scanner::appendClauses() {
  if (!stmt_) {
    bool changed = false;
    return CLI_scnAddRowLimitClause(dbc_, nullptr, text(), page_, result_.type, changed);
  }
  stmt_->fForUpdate = result_.type == SelectForUpdate;
  stmt_->sStmtSubType = result_.subType;
  const SQLRETURN rc = CLI_scnAddCursorClause(*stmt_, text(), result_.type, map_);
  result_.subType = stmt_->sStmtSubType;
  result_.updateClauseAt = stmt_->iUpdateClauseAt;
  // A forward cursor over SELECT ... FOR UPDATE locks the rows that it is on. The lock is this
  // query's: the statement's attributes stay as the application set them, for the next text.
  const Flags<CursorAttr> requested =
      cursorKindOf(stmt_->stmtOptions).word | stmt_->stmtOptions.stmtDefaultWord;
  if (stmt_->fForUpdate && !requested.has(CursorAttr::Scrollable)) {
    CLI_optAdjustCursorAttrs(*stmt_, SQL_ATTR_CONCURRENCY, SQL_CONCUR_LOCK, KindChange::Tentative);
  }
  return rc;
}

// A new table or table space goes where the connection's settings say.
void Scanner::appendInClause() {
  const bool named = !CLI_utlStrTrim(dbc_.szDbName).empty();
  if (result_.type == CreateTable) {
    if (!dbc_.createTableClause.empty()) {
      text() += concat(" IN ", dbc_.createTableClause);
    } else if (named) {
      text() += concat(" IN DATABASE ", dbc_.szDbName);
    }
  } else if (result_.type == CreateTablespace && named && dbc_.serverIs(ServerType::Host)) {
    text() += concat(" IN ", dbc_.szDbName);
  } else if (result_.type == CreateTableIn) {
    result_.type = result_.subType = CreateTable;
  }
}

}  // namespace

SQLRETURN CLI_scnScanStatement(cliDbc& dbc, cliStmt* stmt, std::string_view text, CodePage page,
                               bool escapeScanning, ScanResult& result, cliDiagArea& diag) {
  const SQLRETURN rc = Scanner(dbc, stmt, page, result, diag).run(text, escapeScanning);
  // The trace shows what goes to the server in place of what the application wrote.
  if (isTracing())
    traceItems([&](TraceArgs& t) { t.text("StmtOut", std::string_view(result.text)); });
  return rc;
}

}  // namespace zn8
