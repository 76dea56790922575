// The clauses that a SELECT is completed with: read-only or FOR UPDATE, the row limit and the
// optimization clause. The tail is rebuilt in the order FETCH FIRST, FOR, OPTIMIZE FOR, WITH.
#include "blocks/handles.h"
#include "platform/text.h"
#include "request/request.h"
#include "scan/internal.h"
#include "scan/scan.h"

namespace zn8 {
namespace {

using enum StmtType;
constexpr size_t none = std::string_view::npos;

constexpr bool isAnyOf(StmtType type, std::initializer_list<StmtType> types) {
  return std::ranges::count(types, type) != 0;
}

// Where the trailing clauses stand: only outside parentheses, literals and comments.
struct Tail {
  size_t fetch = none;
  size_t forClause = none;
  StmtType forType = Undefined;
  size_t optimize = none;
  size_t with = none;       // the isolation clause WITH UR, CS, RS or RR
  size_t selectEnd = none;  // just after the statement's first SELECT
  size_t first = none;      // Velmoran: FIRST n after SELECT, from the blank before FIRST
  size_t firstEnd = none;   // through the number and the blank after it
  size_t directive = none;  // Velmoran: {+ FIRST_ROWS }
  size_t directiveEnd = none;

  // The offset of the next clause after `at`, or the end of the text.
  size_t nextAfter(size_t at, size_t end) const {
    for (size_t clause : {fetch, forClause, optimize, with}) {
      if (clause != none && clause > at) end = std::min(end, clause);
    }
    return end;
  }
};

bool isIsolation(std::string_view word) {
  constexpr std::string_view levels[] = {"UR", "CS", "RS", "RR", "NC"};
  return std::ranges::any_of(levels,
                             [word](auto level) { return equalsIgnoringCase(word, level); });
}

// Reads the raw text, not tokens. A {+ ... } of other content is passed over, and an unclosed one
// ends the search.
void findDirective(std::string_view text, Tail& tail) {
  for (size_t at = text.find("{+"); at != none; at = text.find("{+", at + 1)) {
    const size_t end = text.find('}', at);
    if (end == none) return;
    if (asciiUpper(text.substr(at, end - at)).find("FIRST_ROWS") != none) {
      tail.directive = at;
      tail.directiveEnd = end + 1;
      return;
    }
  }
}

// Collects the words outside parentheses, then matches each with its successor. In (SELECT C1 FROM
// T) FETCH FIRST 5 ROWS ONLY, SELECT is kept because only a bracket precedes it, C1 to T are
// dropped at depth 1, and FETCH is back at depth 0. The offsets hold only until the text is
// changed.
Tail findTail(const cliDbc& dbc, std::string_view text, const CharMap& map) {
  struct Word {
    std::string_view text;
    size_t start;
  };
  Vector<Word> words;
  int depth = 0;
  bool opening = true;  // only "(" so far: (SELECT ...) is a SELECT too
  // CLI_scnNextToken moves rest past the token it returns, which is what advances this loop.
  for (std::string_view rest = text;;) {
    const std::string_view token = CLI_scnNextToken(dbc, rest, map);
    if (token.empty()) break;
    if (token == "(") ++depth;
    if (token == ")") --depth;
    if (depth == 0 || (opening && token != "(")) {
      words.push_back({token, static_cast<size_t>(token.data() - text.data())});
    }
    opening = opening && token == "(";
  }
  Tail tail;
  for (size_t k = 0; k < words.size(); ++k) {
    const std::string_view word = words[k].text;
    const std::string_view next = k + 1 < words.size() ? words[k + 1].text : std::string_view{};
    const size_t at = words[k].start;
    if (tail.selectEnd == none && equalsIgnoringCase(word, "SELECT")) {
      tail.selectEnd = at + word.size();
      if (dbc.serverIs(ServerType::Velmoran) && equalsIgnoringCase(next, "FIRST") &&
          k + 2 < words.size()) {
        const Word& number = words[k + 2];
        tail.first = tail.selectEnd;
        // Takes in the blank after the number, but stops at the end of the text when nothing
        // follows.
        tail.firstEnd = std::min(number.start + number.text.size() + 1, text.size());
      }
    } else if (tail.fetch == none && equalsIgnoringCase(word, "FETCH") &&
               equalsIgnoringCase(next, "FIRST")) {
      tail.fetch = at;
    } else if (tail.forClause == none && equalsIgnoringCase(word, "FOR") &&
               (equalsIgnoringCase(next, "UPDATE") || equalsIgnoringCase(next, "FETCH") ||
                equalsIgnoringCase(next, "READ"))) {
      tail.forClause = at;
      tail.forType = equalsIgnoringCase(next, "UPDATE") ? SelectForUpdate : SelectForFetch;
    } else if (tail.optimize == none && equalsIgnoringCase(word, "OPTIMIZE") &&
               equalsIgnoringCase(next, "FOR")) {
      tail.optimize = at;
    } else if (equalsIgnoringCase(word, "WITH") && isIsolation(next)) {
      // Unlike the other clauses, a later isolation clause replaces an earlier one here.
      tail.with = at;
    }
  }
  if (dbc.serverIs(ServerType::Velmoran)) findDirective(text, tail);
  return tail;
}

// A trailing /*+ ... */ stays last: clauses go in front of it.
String detachTrailingHint(String& text) {
  const std::string_view trimmed = trimRight(text, " \t\r\n");
  if (!trimmed.ends_with("*/")) return {};
  const size_t open = trimmed.rfind("/*", trimmed.size() - 2);
  if (open == none || trimmed.substr(open).size() < 4 || trimmed[open + 2] != '+') return {};
  String hint(std::string_view(text).substr(open));
  text.resize(open);
  return hint;
}

// The clause starts with a blank but does not end in one. Going in front of the existing blank
// gives T FOR UPDATE WITH UR from T WITH UR, with single blanks throughout.
void placeBefore(String& text, size_t at, std::string_view clause) {
  if (at == none) {
    text += clause;
    return;
  }
  if (at > 0 && text[at - 1] == ' ') --at;  // the clause brings its own blank
  text.insert(at, clause);
}

String numbered(std::string_view before, uint64_t value, std::string_view after) {
  return concat(" ", before, " ", value, " ", after);
}

// Fits the row limit and optimization clauses to the statement's options. fRowLimitAdded and
// fOptimizeAdded on the statement remember which clauses in the text the driver put there: those
// may be replaced, while the application's own are kept. run picks the form for the server.
// Outside Velmoran, findTail locates the clauses, replacedFrom and inOrder decide what to cut,
// rebuildTail writes the new tail, and refine records the kind of statement.
class RowLimit {
 public:
  RowLimit(cliDbc& dbc, cliStmt* stmt, String& text, const CharMap& map)
      : dbc_(dbc), stmt_(stmt), text_(text), map_(map) {}

  bool run(StmtType type, bool allowHint);

 private:
  bool otherFamilies(bool allowHint);
  size_t replacedFrom(const Tail& tail, bool optimizeIsOurs) const;
  static bool inOrder(const Tail& tail);
  bool rebuildTail(const Tail& tail, bool optimizeIsOurs, String& rebuilt);
  bool velmoran();
  bool appendOnly() const { return dbc_.can(Capability::AppendClausesOnly); }
  // Zero without a statement, so a result above zero also proves that stmt_ may be dereferenced;
  // rebuildTail and velmoran rely on that.
  uint64_t maxRows() const {
    return stmt_ && dbc_.can(Capability::RowLimit) ? stmt_->stmtOptions.ulMaxRows : 0;
  }
  int32_t optimizeFor() const { return stmt_ ? stmt_->stmtOptions.iOptimizeForNRows : 0; }
  bool rowLimitAdded() const { return stmt_ && stmt_->fRowLimitAdded; }
  bool optimizeAdded() const { return stmt_ && stmt_->fOptimizeAdded; }
  void refine(bool changed, const Tail& tail);

  cliDbc& dbc_;
  cliStmt* stmt_;
  String& text_;
  const CharMap& map_;
};

bool RowLimit::run(StmtType type, bool allowHint) {
  if (!isAnyOf(type, {Undefined, Select, SelectForUpdate, With, SelectForFetch,
                      SelectOptimizeForNrows, SelectInto, SelectFetchFirst, SelectFetchFirstOne}) ||
      text_.empty()) {
    return false;
  }
  return dbc_.serverIs(ServerType::Velmoran) ? velmoran() : otherFamilies(allowHint);
}

bool RowLimit::otherFamilies(bool allowHint) {
  const Tail tail = findTail(dbc_, text_, map_);
  if (tail.selectEnd == none) return false;
  // Without a statement there is no record of who wrote OPTIMIZE FOR, so it is left alone. So is a
  // text that has both clauses when neither is the driver's: nothing is left to add.
  if ((!stmt_ && tail.optimize != none) ||
      (tail.fetch != none && tail.optimize != none && !rowLimitAdded() && !optimizeAdded())) {
    return false;
  }
  const bool optimizeIsOurs = tail.optimize != none && optimizeAdded();
  const size_t cut = replacedFrom(tail, optimizeIsOurs);
  if (cut != none && !appendOnly() && !inOrder(tail)) return false;  // out of order: left alone

  String rebuilt;
  // Built in a string of its own before text_ is cut, because the kept clauses are copied out of
  // text_.
  if (!rebuildTail(tail, optimizeIsOurs, rebuilt)) {
    refine(false, tail);
    return false;
  }
  String hint;
  if (allowHint && dbc_.can(Capability::DetachHints) && cut == none)
    hint = detachTrailingHint(text_);
  // Each rebuilt clause begins with a blank, so the one before the cut goes as well.
  if (cut != none) text_.resize(cut > 0 && text_[cut - 1] == ' ' ? cut - 1 : cut);
  text_ += rebuilt;
  text_ += hint;
  refine(true, tail);
  return true;
}

// Where the clauses that the rebuilt tail replaces begin: all of them, or only ours when the
// server takes appended clauses alone.
size_t RowLimit::replacedFrom(const Tail& tail, bool optimizeIsOurs) const {
  const bool fetchIsOurs = tail.fetch != none && rowLimitAdded();
  size_t cut = none;
  for (auto [at, ours] : {std::pair{tail.fetch, fetchIsOurs},
                          {tail.forClause, false},
                          {tail.optimize, optimizeIsOurs},
                          {tail.with, false}}) {
    // With a foreign FETCH FIRST at 20 and the driver's OPTIMIZE FOR at 46, the cut is at 20, and
    // FETCH FIRST is copied back by rebuildTail. A server that takes appended clauses alone gets
    // 46, and the foreign text is not touched.
    if (at != none && (!appendOnly() || ours)) cut = std::min(cut, at);
  }
  return cut;
}

// Whether the clauses that are there stand in the order in which the tail is rebuilt.
bool RowLimit::inOrder(const Tail& tail) {
  size_t previous = 0;
  for (const size_t at : {tail.fetch, tail.forClause, tail.optimize, tail.with}) {
    if (at == none) continue;
    if (at < previous) return false;
    previous = at;
  }
  return true;
}

// The tail that follows the fullselect, in `rebuilt`; whether it differs from the text's.
bool RowLimit::rebuildTail(const Tail& tail, bool optimizeIsOurs, String& rebuilt) {
  const std::string_view text = text_;
  const auto clauseText = [&](size_t at) {
    return concat(" ", trimRight(text.substr(at, tail.nextAfter(at, text.size()) - at), " "));
  };
  bool changed = false;
  // Entered for a new limit and for a clause of the driver's. In the second case a maximum of zero
  // writes nothing and clears the flag, so the old clause, already inside the cut, disappears. An
  // application's FETCH FIRST is kept, and ulMaxRows then has no effect on the text.
  if ((tail.fetch == none && maxRows() > 0) || rowLimitAdded()) {
    changed = true;
    stmt_->fRowLimitAdded = maxRows() > 0;
    if (maxRows() > 0) rebuilt += numbered("FETCH FIRST", maxRows(), "ROWS ONLY");
  } else if (tail.fetch != none && !appendOnly()) {
    rebuilt += clauseText(tail.fetch);
  }
  if (tail.forClause != none && !appendOnly()) rebuilt += clauseText(tail.forClause);
  const bool optimizing = dbc_.can(Capability::OptimizeFor);
  // The statement's number comes before the connection's. fOptimizeAdded is set for the
  // statement's number alone, so a clause written for the connection's is not taken for
  // replaceable later.
  if ((tail.optimize == none || optimizeIsOurs) && optimizing && optimizeFor() > 0) {
    rebuilt += numbered("OPTIMIZE FOR", static_cast<uint64_t>(optimizeFor()), "ROWS");
    stmt_->fOptimizeAdded = changed = true;
  } else if ((tail.optimize == none || optimizeIsOurs) && optimizing &&
             dbc_.iOptimizeForNRows > 0) {
    rebuilt += numbered("OPTIMIZE FOR", static_cast<uint64_t>(dbc_.iOptimizeForNRows), "ROWS");
    if (stmt_) stmt_->fOptimizeAdded = false;
    changed = true;
  } else if (optimizeIsOurs) {
    stmt_->fOptimizeAdded = false;
    changed = true;
  } else if (tail.optimize != none && !appendOnly()) {
    rebuilt += clauseText(tail.optimize);
  }
  // Runs to the end of the text, so whatever follows the isolation level is kept.
  if (tail.with != none && !appendOnly()) rebuilt += concat(" ", text.substr(tail.with));
  return changed;
}

// A changed text first resets the subtype from the two flags. Whatever is then still Select is
// narrowed by the clauses found, with FETCH FIRST before OPTIMIZE FOR before the FOR clause; any
// other subtype stays.
void RowLimit::refine(bool changed, const Tail& tail) {
  if (!stmt_) return;
  StmtType& refined = stmt_->sStmtSubType;
  if (changed) {
    refined = stmt_->fRowLimitAdded   ? SelectFetchFirst
              : stmt_->fOptimizeAdded ? SelectOptimizeForNrows
                                      : Select;
  }
  if (refined != Select) return;
  if (tail.fetch != none) {
    refined = SelectFetchFirst;
  } else if (tail.optimize != none) {
    refined = SelectOptimizeForNrows;
  } else if (tail.forClause != none) {
    refined = tail.forType;
  }
}

// Velmoran servers take FIRST n after SELECT, and the directive {+ FIRST_ROWS }.
bool RowLimit::velmoran() {
  const Tail tail = findTail(dbc_, text_, map_);
  if (tail.selectEnd == none) return false;
  const bool directiveIsOurs = tail.directive != none && optimizeAdded();
  if ((!stmt_ && tail.directive != none) ||
      (tail.first != none && tail.directive != none && !rowLimitAdded() && !directiveIsOurs)) {
    return false;
  }
  bool changed = false;
  String prepared;
  size_t firstFrom = none, firstTo = none;
  if ((tail.first == none && maxRows() > 0) || rowLimitAdded()) {
    if (tail.first != none) {
      firstFrom = tail.first;
      firstTo = tail.firstEnd;
    }
    if (maxRows() > 0) prepared += concat(" FIRST ", maxRows(), " ");
    stmt_->fRowLimitAdded = maxRows() > 0;
    changed = true;
  }
  constexpr std::string_view directive = " {+ FIRST_ROWS } ";
  size_t directiveFrom = none;
  if (tail.directive == none || directiveIsOurs) {
    if (directiveIsOurs) directiveFrom = tail.directive;
    // The directive carries no number, so any positive row count of the statement or the
    // connection leads to the same text.
    const bool asked = dbc_.can(Capability::OptimizeFor) && optimizeFor() > 0;
    if (asked || dbc_.iOptimizeForNRows > 0) {
      prepared += directive;
      changed = true;
    }
    if (stmt_ && (asked || directiveIsOurs)) {
      stmt_->fOptimizeAdded = asked;
      changed = true;
    }
  }
  if (!changed) return false;
  // Take out the driver's own clauses, the later one first.
  if (directiveFrom != none) {
    // Takes one blank on each side, which undoes exactly what inserting the directive put in.
    size_t from = directiveFrom;
    size_t to = tail.directiveEnd;
    if (from > 0 && text_[from - 1] == ' ') --from;
    if (to < text_.size() && text_[to] == ' ') ++to;
    text_.erase(from, to - from);
  }
  size_t insertAt = tail.selectEnd;
  if (firstFrom != none) text_.erase(firstFrom, firstTo - firstFrom);
  // The new clauses bring blanks on both sides: SELECT C1 with a maximum of 10 becomes SELECT, two
  // blanks, FIRST 10 C1.
  if (insertAt < text_.size() && text_[insertAt] == ' ') ++insertAt;
  text_.insert(insertAt, prepared);
  return true;
}

}  // namespace

SQLRETURN CLI_scnAddRowLimitClause(cliDbc& dbc, cliStmt* stmt, String& text, CodePage page,
                                   StmtType type, bool& changed) {
  const CharMap map(page);
  changed = RowLimit(dbc, stmt, text, map).run(type, true);
  return SQL_SUCCESS;
}

// Adds the FOR clause that the cursor attributes call for, then the row limit. type comes back as
// Select for every kind accepted here, while the finer kind goes to sStmtSubType.
SQLRETURN CLI_scnAddCursorClause(cliStmt& stmt, String& text, StmtType& type, const CharMap& map) {
  cliDbc& dbc = *stmt.pDbcInfo;
  if (!isAnyOf(type, {Select, SelectForUpdate, With, SelectForFetch, Values, SelectOptimizeForNrows,
                      SelectInto, SelectFetchFirst, SelectFetchFirstOne})) {
    return SQL_SUCCESS;
  }
  const Tail tail = findTail(dbc, text, map);
  const bool appendOnly = dbc.can(Capability::AppendClausesOnly);
  // The clause goes in front of OPTIMIZE FOR or WITH, which end a statement.
  const size_t before = appendOnly ? none : tail.optimize != none ? tail.optimize : tail.with;
  const Flags<CursorAttr> requested =
      cursorKindOf(stmt.stmtOptions).word | stmt.stmtOptions.stmtDefaultWord;
  const bool scrollable = requested.has(CursorAttr::Scrollable);
  stmt.fUpdateAdded = false;
  stmt.iUpdateClauseAt = -1;
  String hint;
  const auto place = [&](std::string_view clause) {
    if (dbc.can(Capability::DetachHints) && before == none) hint = detachTrailingHint(text);
    // Measured after the hint is detached, and with the same step back over a blank as
    // placeBefore, so the value is the offset at which the clause goes in.
    const size_t at = before == none
                          ? text.size()
                          : (before > 0 && text[before - 1] == ' ' ? before - 1 : before);
    placeBefore(text, before, clause);
    return static_cast<int32_t>(at);
  };

  const bool readOnly = type == Select && !scrollable &&
                        dbc.options.stmtOptionFlags.has(ConnOption::AppendForFetchOnly);
  const bool keysetUpdatable =
      scrollable && requested.has(CursorAttr::Static) && requested.any(CursorAttr::Sensitive);
  const bool mayUpdate = dbc.can(Capability::ScrollKeyset) || dbc.can(Capability::ScrollKeyset2);
  if (readOnly) {
    place(dbc.serverIs(ServerType::Velmoran) ? " FOR READ ONLY" : " FOR FETCH ONLY");
    stmt.sStmtSubType = SelectForFetch;
  } else if (keysetUpdatable && mayUpdate && !dbc.patchFlags.has(Patch2::NoForUpdate) &&
             isAnyOf(type, {Select, SelectOptimizeForNrows, SelectFetchFirst})) {
    stmt.iUpdateClauseAt = place(" FOR UPDATE");
    stmt.sStmtSubType = SelectForUpdate;
    stmt.fUpdateAdded = true;
  } else {
    stmt.sStmtSubType = type;
  }

  // The text is taken as new: limits already in it count as the application's, whatever an earlier
  // call added. This must precede the run below, which reads both flags.
  stmt.fRowLimitAdded = stmt.fOptimizeAdded = false;
  // An empty hint means that nothing was detached above, so RowLimit may detach one itself;
  // otherwise it is held here and goes back last.
  RowLimit(dbc, &stmt, text, map).run(type, hint.empty());
  text += hint;
  type = Select;
  return SQL_SUCCESS;
}

}  // namespace zn8
