// Classifying a statement by its leading keywords, and the rewrites made while they are read.
#include <optional>

#include "blocks/handles.h"
#include "platform/text.h"
#include "scan/internal.h"
#include "scan/scan.h"

namespace zn8 {
namespace {

// Offsets into text_ rather than a view, because rewriteBetween replaces part of text_ while
// tokens are held: a view could then dangle, while an offset can be shifted.
struct Token {
  size_t start = 0;
  size_t length = 0;
  size_t end() const { return start + length; }
};

// Words after which a comparison's left operand begins.
constexpr std::string_view operandOpeners[] = {"WHERE", "AND",    "OR",  "ON",   "HAVING",
                                               "WHEN",  "SELECT", "SET", "THEN", "ELSE"};

// run reads the first token, then tryRow walks one table row at a time and pulls further tokens
// through read. Each token that read returns has passed noteClause and betweenStep, so the clause
// offset and the BETWEEN rewrite are by-products of matching and reach only as far as some row has
// read.
class Classifier {
 public:
  Classifier(const cliDbc& dbc, String& text, const CharMap& map)
      : dbc_(dbc), text_(text), map_(map) {}

  Classification run(std::span<const cliStmtTypeRow> table);

 private:
  std::optional<Token> read();
  bool equals(const std::optional<Token>& token, std::string_view keyword) const {
    return token && equalsIgnoringCase(view(*token), keyword);
  }
  std::string_view view(Token token) const {
    return std::string_view(text_).substr(token.start, token.length);
  }
  bool tryRow(const cliStmtTypeRow& row, Classification& result);
  void noteClause(Token token);
  void betweenStep(Token& token);
  std::optional<Token> leftOperand(size_t between) const;
  void rewriteBetween(Token& secondMarker);

  const cliDbc& dbc_;
  String& text_;
  const CharMap& map_;
  size_t pos_ = 0;
  // One slot per keyword of the row being tried. Slot 0 is read once by run and serves every row;
  // the others are refilled for each.
  std::array<std::optional<Token>, maxTypeKeywords> kept_;
  size_t clauseStart_ = std::string_view::npos;
  // How much of BETWEEN ? AND ? the last words have been.
  enum class Between { Looking, AfterBetween, AfterLow, AfterAnd };
  Between betweenState_ = Between::Looking;
  Token betweenToken_;
};

// Returns the next token from pos_ on, or nullopt at the end of the text. The view that
// CLI_scnNextToken returns points into text_, hence the pointer difference that turns it into an
// offset.
std::optional<Token> Classifier::read() {
  for (;;) {
    std::string_view rest = std::string_view(text_).substr(pos_);
    const std::string_view token = CLI_scnNextToken(dbc_, rest, map_);
    if (token.empty()) return std::nullopt;
    Token read{static_cast<size_t>(token.data() - text_.data()), token.size()};
    // Set before betweenStep, which may rewrite the text and move pos_ to the end of the new
    // marker.
    pos_ = read.end();
    // Both are invisible to the rows and to the BETWEEN steps: a row with adjacent keywords still
    // matches across a bracket.
    if (token == "(" || token == "=") continue;
    noteClause(read);
    betweenStep(read);
    return read;
  }
}

void Classifier::noteClause(Token token) {
  if (clauseStart_ != std::string_view::npos) return;
  const bool substituting =
      dbc_.patchFlags.any({Patch2::SubstituteInsertValues, Patch2::SubstituteLiterals}) ||
      dbc_.options.sSqlLiteralSubstitution == LiteralSubstitution::Enable;
  if (!substituting) return;
  const ClauseKind kind = CLI_scnClassifyClause(view(token), {});
  if (kind == ClauseKind::Where || kind == ClauseKind::Values || kind == ClauseKind::Set ||
      kind == ClauseKind::On) {
    clauseStart_ = token.start;
  }
}

// BETWEEN ? AND ? becomes >= ? AND operand <= ?, for servers that cannot type the markers.
void Classifier::betweenStep(Token& token) {
  if (!dbc_.patchFlags.has(Patch2::RewriteBetween)) return;
  const std::string_view word = view(token);
  switch (betweenState_) {
    case Between::Looking:
      if (equalsIgnoringCase(word, "BETWEEN")) {
        betweenToken_ = token;
        betweenState_ = Between::AfterBetween;
      }
      return;
    case Between::AfterBetween:
      betweenState_ = word.starts_with('?') ? Between::AfterLow : Between::Looking;
      return;
    case Between::AfterLow:
      betweenState_ = equalsIgnoringCase(word, "AND") ? Between::AfterAnd : Between::Looking;
      return;
    case Between::AfterAnd:
      betweenState_ = Between::Looking;
      if (word.starts_with('?')) rewriteBetween(token);
      return;
  }
}

// The word or parenthesized group before BETWEEN, when it is the whole left operand.
std::optional<Token> Classifier::leftOperand(size_t between) const {
  const std::string_view text = text_;
  size_t at = between;  // one past the operand's last character
  while (at > 0 && isSqlBlank(text[at - 1])) --at;
  if (at == 0) return std::nullopt;
  const size_t end = at;
  // Walks back to the bracket that balances the last one. For COALESCE(A, B) this leaves (A, B) as
  // the operand, and the letters in front of it then fail the opener test below, so a function
  // call is refused.
  if (text[at - 1] == ')') {
    int depth = 0;
    while (at > 0) {
      const char c = text[--at];
      if (c == ')') ++depth;
      if (c == '(' && --depth == 0) break;
    }
    if (depth != 0) return std::nullopt;
  } else {
    while (at > 0 && !isSqlBlank(text[at - 1]) && text[at - 1] != '(') --at;
  }
  const Token operand{at, end - at};
  // In C1 NOT BETWEEN ? AND ? the word before BETWEEN is no operand, and repeating it would change
  // the condition.
  if (equalsIgnoringCase(view(operand), "NOT")) return std::nullopt;
  // Only what stands alone between an opening word or bracket and BETWEEN is the operand.
  size_t before = at;
  while (before > 0 && isSqlBlank(text[before - 1])) --before;
  if (before == 0 || text[before - 1] == '(' || text[before - 1] == ',') return operand;
  size_t wordStart = before;
  while (wordStart > 0 && isAsciiLetter(text[wordStart - 1])) --wordStart;
  const std::string_view opener = text.substr(wordStart, before - wordStart);
  if (wordStart > 0 && !isSqlBlank(text[wordStart - 1]) && text[wordStart - 1] != ')' &&
      text[wordStart - 1] != '(') {
    return std::nullopt;
  }
  for (std::string_view word : operandOpeners) {
    if (equalsIgnoringCase(opener, word)) return operand;
  }
  // Reached by NOT C1 BETWEEN ? AND ?, for instance, where NOT would bind to the first comparison
  // alone after a rewrite.
  return std::nullopt;
}

// With C1 BETWEEN ? AND ? the 15 characters from BETWEEN to the second marker become the 16 of >=
// ? AND C1 <= ?, so shift is 1. The count and order of the markers stay the same. Without a clear
// operand the text is left as it is.
void Classifier::rewriteBetween(Token& secondMarker) {
  const std::optional<Token> operand = leftOperand(betweenToken_.start);
  if (!operand) return;
  const String replacement = concat(">= ? AND ", view(*operand), " <= ?");
  const size_t from = betweenToken_.start;
  const size_t to = secondMarker.end();
  text_.replace(from, to - from, replacement);
  const ptrdiff_t shift = static_cast<ptrdiff_t>(replacement.size()) - ptrdiff_t(to - from);
  for (auto& kept : kept_) {
    // An offset past the replaced range moves with the text; one inside it names a word that is
    // gone, so the slot is emptied.
    if (kept && kept->start >= to)
      kept->start += shift;
    else if (kept && kept->start >= from)
      kept.reset();
  }
  secondMarker = Token{from + replacement.size() - 1, 1};
  pos_ = secondMarker.end();
}

// Each row reads the text afresh after the first token, so a row that ran to the end of the
// text leaves nothing behind that hides a later row's keywords.
bool Classifier::tryRow(const cliStmtTypeRow& row, Classification& result) {
  pos_ = kept_[0]->end();
  std::fill(kept_.begin() + 1, kept_.end(), std::nullopt);
  size_t k = 0;
  bool adjacent = true;
  for (;;) {
    if (equals(kept_[k], row.keyword[k])) {
      if (k + 1 == maxTypeKeywords || row.keyword[k + 1].empty()) {
        result.type = row.type;
        result.query = row.query;
        result.endOfMatch = pos_;
        return true;
      }
      // adjacent[k] tells whether keyword k + 1 has to be the very next token; if not, tokens are
      // read into the same slot until one fits or the text ends. There is no stepping back to an
      // earlier keyword.
      adjacent = row.adjacent[k];
      ++k;
    } else if (adjacent) {
      return false;
    }
    kept_[k] = read();
    if (!kept_[k]) return false;
  }
}

// The first row that matches wins, so the order of the table decides between rows that share their
// leading keywords.
Classification Classifier::run(std::span<const cliStmtTypeRow> table) {
  Classification result;
  kept_[0] = read();
  if (kept_[0]) {
    for (const cliStmtTypeRow& row : table) {
      if (tryRow(row, result)) break;
    }
  }
  result.clauseStart = clauseStart_;
  return result;
}

}  // namespace

Classification CLI_scnClassify(const cliDbc& dbc, String& text, const CharMap& map,
                               std::span<const cliStmtTypeRow> table) {
  return Classifier(dbc, text, map).run(table);
}

StmtType CLI_scnMatchInsertPattern(const cliDbc& dbc, std::string_view text, InsertPattern form) {
  const CharMap map(dbc.fUnicodeApp ? cpUtf8 : dbc.cpLocalChar);
  // A copy, because classifying may rewrite BETWEEN in the string it is given.
  String copy(text);
  const auto table =
      form == InsertPattern::Select ? cliInsertSelectPatterns : cliInsertWithPatterns;
  return Classifier(dbc, copy, map).run(table).type;
}

bool CLI_scnMatchRow(const cliDbc& dbc, std::string_view text, const CharMap& map,
                     const cliStmtTypeRow& row) {
  String copy(text);
  Classifier classifier(dbc, copy, map);
  return classifier.run(std::span(&row, 1)).type == row.type;
}

}  // namespace zn8
