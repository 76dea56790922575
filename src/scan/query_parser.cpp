// The query parser: a single-table SELECT with a select list of columns, literals, special
// registers and simple expressions, one FROM clause, and the trailing clauses that leave a
// cursor's rows and columns as they are. Whatever it cannot vouch for it refuses.
#include <algorithm>
#include <array>

#include "platform/text.h"
#include "scan/internal.h"
#include "scan/query_tokens.h"

namespace zn8 {
namespace {

using enum QueryRefusal;
using enum cliKeyTokenKind;
using Word = QueryKeyword;

constexpr QueryRefusal ok = QueryRefusal::None;

// CURRENT and the words that may follow it: one word, or one of two that the second must follow.
struct RegisterForm {
  std::string_view first;
  std::array<std::string_view, 2> second;  // empty: the first word ends it
};
constexpr RegisterForm currentRegisters[] = {
    {"DATE", {}},
    {"DEGREE", {}},
    {"NODE", {}},
    {"PATH", {}},
    {"SCHEMA", {}},
    {"SERVER", {}},
    {"TIME", {}},
    {"TIMESTAMP", {}},
    {"TIMEZONE", {}},
    {"EXPLAIN", {"SNAPSHOT", "MODE"}},
    {"QUERY", {"OPTIMIZATION", ""}},
    {"REFRESH", {"AGE", ""}},
};

bool isJoinWord(const cliKeyToken& token) {
  using enum QueryKeyword;
  return token.kind == Keyword &&
         (token.keyword == Inner || token.keyword == Outer || token.keyword == Left ||
          token.keyword == Right || token.keyword == Full || token.keyword == Join);
}

bool isComma(const cliKeyToken& token) { return token.kind == Char && token.text == ","; }

// A word that may name a column: letters, digits and the identifier marks, a letter first.
bool isOrdinaryName(std::string_view word) {
  if (word.empty() || !isAsciiLetter(word.front())) {
    // Letters of other scripts are names too.
    return !word.empty() && static_cast<uint8_t>(word.front()) >= 0x80;
  }
  return std::ranges::all_of(word, [](char c) {
    return isAsciiLetter(c) || isAsciiDigit(c) || c == '_' || c == '#' || c == '$' || c == '@' ||
           static_cast<uint8_t>(c) >= 0x80;
  });
}

// The name of a group that holds only a name, such as (A) or ( S.T.C ).
std::optional<std::string_view> lonePartsOf(std::string_view group) {
  if (group.size() < 2 || group.back() != ')') return std::nullopt;
  std::string_view inner = trimRight(trimLeft(group.substr(1, group.size() - 2)));
  const bool plain = !inner.empty() && std::ranges::all_of(inner, [](char c) {
    return isAsciiLetter(c) || isAsciiDigit(c) || c == '.' || c == '_';
  });
  return plain ? std::optional(inner) : std::nullopt;
}

class Parser {
 public:
  Parser(cliKeyParseCtx& tokens, cliKeyQuery& query) : tokens_(tokens), query_(query) {}

  QueryRefusal statement() {
    for (;;) {
      const cliKeyToken& token = tokens_.next();
      if (tokens_.tooDeep) return NestedTooDeeply;
      if (token.kind == End) return ok;
      if (token.kind != Keyword) return NotAClause;
      if (const QueryRefusal refused = clause(token.keyword); refused != ok) return refused;
      if (tokens_.tooDeep) return NestedTooDeeply;
    }
  }

 private:
  QueryRefusal clause(Word word) {
    switch (word) {
      case Word::Select: return selectList();
      case Word::From: return fromClause();
      case Word::Where: return skipToNextClause();
      case Word::Order: return orderBy();
      case Word::Fetch: return fetchFirst();
      case Word::Optimize: return optimizeFor();
      case Word::For: return forClause();
      case Word::With: return With;
      case Word::Group: return GroupBy;
      case Word::Union: return Union;
      case Word::Except: return Except;
      case Word::Intersect: return Intersect;
      default: return UnknownClause;
    }
  }

  // ---- Select list ----

  QueryRefusal selectList() {
    tokens_.leftRightAsNames = true;
    if (const QueryRefusal refused = quantifier(); refused != ok) return refused;
    bool inExpression = false;
    bool afterOperator = false;
    for (;;) {
      const cliKeyToken token = tokens_.next();
      if (token.kind == End) return EndInSelectList;
      if (isComma(token)) {
        inExpression = false;
        continue;
      }
      if (token.is(Word::From)) {
        tokens_.pushBack();
        tokens_.leftRightAsNames = false;
        return ok;
      }
      const QueryRefusal refused = inExpression ? continueExpression(token, afterOperator)
                                                : item(token, inExpression, afterOperator);
      if (refused != ok) return refused;
    }
  }

  // DISTINCT, or ALL, which changes nothing; a column named ALL has to be delimited.
  QueryRefusal quantifier() {
    const cliKeyToken& first = tokens_.next();
    if (first.kind == Keyword) return first.is(Word::Distinct) ? ok : NotDistinct;
    if (first.kind != Name || first.text != "ALL") tokens_.pushBack();
    return ok;
  }

  // A name right after the name that follows an operator is the expression's alias: A+B C.
  QueryRefusal continueExpression(const cliKeyToken& token, bool& afterOperator) {
    cliKeySelectItem& current = query_.items.back();
    if (token.kind == Keyword) {
      if (!token.is(Word::As)) return BadAfterItem;
      return setAlias(current, tokens_.next());
    }
    const bool afterName = lastInExpression_ == Name || lastInExpression_ == Delimited;
    if (afterOperator && afterName && (token.kind == Name || token.kind == Literal)) {
      afterOperator = false;
      return setAlias(current, token);
    }
    if (token.kind == Operator) afterOperator = true;
    return extend(current, token);
  }

  QueryRefusal extend(cliKeySelectItem& current, const cliKeyToken& token) {
    lastInExpression_ = token.kind;
    return append(current.name, token.text);
  }

  QueryRefusal item(const cliKeyToken& first, bool& inExpression, bool& afterOperator) {
    cliKeyToken token = first;
    if (token.kind == Parens) {
      if (const auto name = lonePartsOf(token.text)) token = {Name, *name};
    }
    cliKeySelectItem& added = query_.items.emplace_back();
    switch (token.kind) {
      case Name:
        if (token.text == "CURRENT") return currentRegister(added);
        if (token.text == "USER") return userRegister(added);
        if (token.text == "NULL") {
          added.kind = ItemKind::Literal;
          return afterItem(added, inExpression, afterOperator, token.text);
        }
        if (!isOrdinaryName(token.text.substr(0, token.text.find('.')))) {
          added.kind = ItemKind::Expression;
          inExpression = true;
          return extend(added, token);
        }
        return column(added, token, inExpression, afterOperator);
      case Delimited: return column(added, token, inExpression, afterOperator);
      case Literal:
      case HexString:
      case NString:
      case GString:
      case GxString:
        added.kind = ItemKind::Literal;
        added.literalKind = static_cast<int32_t>(token.kind);
        return afterItem(added, inExpression, afterOperator, unquoted(token.text));
      case Parens:
      case Number:
      case Operator:
        added.kind = ItemKind::Expression;
        inExpression = true;
        afterOperator = token.kind == Operator;
        return extend(added, token);
      default: return BadItemStart;
    }
  }

  static String nameOf(const cliKeyToken& token) {
    return token.kind == Delimited ? unquoted(token.text) : String(token.text);
  }

  // A column, with up to two qualifiers; a name from a group may carry its periods with it.
  QueryRefusal column(cliKeySelectItem& added, const cliKeyToken& first, bool& inExpression,
                      bool& afterOperator) {
    Vector<String> parts;
    if (first.kind == Name && first.text.find('.') != std::string_view::npos) {
      for (std::string_view rest = first.text; !rest.empty();) {
        const size_t period = rest.find('.');
        parts.emplace_back(rest.substr(0, period));
        rest = period == rest.npos ? std::string_view() : rest.substr(period + 1);
      }
    } else {
      parts.push_back(nameOf(first));
    }
    while (parts.size() < 3) {
      if (tokens_.next().kind != Period) {
        tokens_.pushBack();
        break;
      }
      const cliKeyToken& part = tokens_.next();
      const bool star = part.kind == Operator && part.text == "*";
      if (!part.isName() && !star) return BadItemStart;
      parts.push_back(nameOf(part));
    }
    if (parts.size() > 3) return BadItemStart;
    if (parts.size() == 3) added.schema = String(trimRight(parts[0]));
    if (parts.size() >= 2) added.table = std::move(parts[parts.size() - 2]);
    if (added.schema.size() > longestQueryName || added.table.size() > longestQueryName)
      return TooLong;
    return afterItem(added, inExpression, afterOperator, parts.back());
  }

  // What may follow an item that is not an expression.
  QueryRefusal afterItem(cliKeySelectItem& added, bool& inExpression, bool& afterOperator,
                         std::string_view name) {
    if (const QueryRefusal refused = append(added.name, name); refused != ok) return refused;
    const cliKeyToken token = tokens_.next();
    switch (token.kind) {
      case Char:
        if (!isComma(token)) return BadAfterItem;
        tokens_.pushBack();
        return ok;
      case Keyword:
        if (!token.is(Word::As)) {
          tokens_.pushBack();
          return ok;
        }
        return setAlias(added, tokens_.next());
      case Name:
      case Delimited: return setAlias(added, token);
      case Literal: return LiteralAfterItem;
      case Parens:
        added.kind = ItemKind::Expression;
        inExpression = true;
        return extend(added, token);
      case Operator:
        // The qualifier becomes part of the expression's text.
        if (!added.table.empty()) {
          String qualified = added.table + "." + added.name;
          added.name = std::move(qualified);
          added.table.clear();
          added.schema.clear();
        }
        added.kind = ItemKind::Expression;
        inExpression = afterOperator = true;
        return extend(added, token);
      default: return BadAfterItem;
    }
  }

  QueryRefusal setAlias(cliKeySelectItem& item, const cliKeyToken& token) {
    if (token.kind == Literal) return LiteralAlias;
    if (!token.isName()) return BadAfterItem;
    item.alias = nameOf(token);
    return item.alias.size() > longestQueryName ? TooLong : ok;
  }

  static QueryRefusal append(String& to, std::string_view text) {
    if (to.size() + text.size() > longestQueryName) return TooLong;
    to += text;
    return ok;
  }

  // CURRENT DATE, CURRENT QUERY OPTIMIZATION and the like: one item, taking no alias.
  QueryRefusal currentRegister(cliKeySelectItem& added, bool mayEnd = false) {
    added.kind = ItemKind::SpecialRegister;
    added.name = "CURRENT";
    const cliKeyToken& word = tokens_.next();
    const auto* form = std::ranges::find(currentRegisters, word.text, &RegisterForm::first);
    if (word.kind != Name || form == std::end(currentRegisters)) return BadSpecialRegister;
    added.name += " " + String(word.text);
    if (!form->second[0].empty()) {
      const cliKeyToken& second = tokens_.next();
      if (second.kind != Name ||
          std::ranges::find(form->second, second.text) == form->second.end() ||
          second.text.empty()) {
        return BadSpecialRegister;
      }
      added.name += " " + String(second.text);
    }
    const cliKeyToken& after = tokens_.next();
    if (after.kind != Keyword && after.kind != Char && !(mayEnd && after.kind == End)) {
      return form->first == "EXPLAIN" && added.name.ends_with("MODE") ? BadOrderRegister
                                                                      : BadSpecialRegister;
    }
    tokens_.pushBack();
    return ok;
  }

  // USER, with an alias written without AS; it may end the list.
  QueryRefusal userRegister(cliKeySelectItem& added) {
    added.kind = ItemKind::SpecialRegister;
    added.name = "USER";
    const cliKeyToken& after = tokens_.next();
    if (after.kind == Char || after.is(Word::From)) {
      tokens_.pushBack();
      return ok;
    }
    if (after.kind != Name) return BadSpecialRegister;
    added.alias = String(after.text);
    const cliKeyToken& end = tokens_.next();
    if (end.kind != Keyword && end.kind != Char) return BadSpecialRegister;
    tokens_.pushBack();
    return ok;
  }

  // ---- FROM ----

  QueryRefusal fromClause() {
    for (;;) {
      const cliKeyToken& first = tokens_.next();
      if (first.kind == Keyword) {
        if (first.is(Word::Only)) return OnlyInFrom;
        if (first.is(Word::Outer)) return OuterInFrom;
        if (first.is(Word::Table)) return TableInFrom;
      }
      if (first.kind == Keyword || first.kind == End) break;
      if (first.kind == Parens) return NestedTable;
      if (!first.isName()) return BadTableReference;
      cliKeyTableRef& ref = query_.tables.emplace_back();
      ref.table = nameOf(first);
      if (tokens_.next().kind == Period) {
        const cliKeyToken& second = tokens_.next();
        if (!second.isName()) return BadTableReference;
        ref.schema = String(trimRight(ref.table));
        ref.table = nameOf(second);
      } else {
        tokens_.pushBack();
      }
      if (ref.table.size() > longestQueryName || ref.schema.size() > longestQueryName)
        return TooLong;
      bool more = false;
      if (const QueryRefusal refused = afterTable(ref, more); refused != ok) return refused;
      if (!more) break;
    }
    tokens_.pushBack();
    splitDelimitedQualifiers();
    return ok;
  }

  // After a table's name: a correlation name, then a comma or the end of the clause.
  QueryRefusal afterTable(cliKeyTableRef& ref, bool& more) {
    const cliKeyToken* token = &tokens_.next();
    if (token->is(Word::As)) {
      token = &tokens_.next();
      if (token->kind == End) return ok;
      if (!token->isName()) return BadCorrelation;
    }
    if (token->isName()) {
      ref.correlation = nameOf(*token);
      if (ref.correlation.size() > longestQueryName) return TooLong;
      token = &tokens_.next();
      if (token->kind == Parens) return OutOfMemory;  // a derived column list
    }
    if (isJoinWord(*token)) return Join;
    if (token->kind == Char) {
      more = true;
      return ok;
    }
    if (token->kind == Keyword || token->kind == End) {
      tokens_.pushBack();
      return ok;
    }
    if (ref.correlation.empty()) return BadCorrelation;
    tokens_.pushBack();  // read as the next table reference
    more = true;
    return ok;
  }

  // A delimited S.T names table T of schema S.
  void splitDelimitedQualifiers() {
    for (cliKeyTableRef& ref : query_.tables) {
      const size_t period = ref.table.find('.');
      if (period == String::npos) continue;
      ref.schema = String(trimRight(std::string_view(ref.table).substr(0, period)));
      ref.table.erase(0, period + 1);
    }
  }

  // ---- The other clauses ----

  QueryRefusal skipToNextClause() {
    for (;;) {
      const cliKeyToken& token = tokens_.next();
      if (token.kind == Keyword || token.kind == End) {
        tokens_.pushBack();
        return ok;
      }
    }
  }

  QueryRefusal orderBy() {
    tokens_.next();  // BY
    for (;;) {
      const cliKeyToken& token = tokens_.next();
      if (token.kind == Keyword || token.kind == End) {
        tokens_.pushBack();
        return ok;
      }
      if (token.kind == Char) continue;
      if (token.kind == Operator) return BadAfterOrderItem;
      if (const QueryRefusal refused = orderItem(token); refused != ok) return refused;
      if (const QueryRefusal refused = afterOrderItem(); refused != ok) return refused;
    }
  }

  QueryRefusal orderItem(const cliKeyToken& first) {
    if (first.kind == Name && (first.text == "CURRENT" || first.text == "USER")) {
      if (first.text == "CURRENT") {
        cliKeySelectItem scratch;
        if (currentRegister(scratch, true) != ok) return BadOrderRegister;
      }
      const cliKeyToken& after = tokens_.next();
      tokens_.pushBack();
      return after.kind == Keyword || after.kind == Char || after.kind == End ? ok
                                                                              : BadOrderRegister;
    }
    if (!first.isName()) return ok;  // a number, a group, a literal
    for (int parts = 1; parts < 3; ++parts) {
      if (tokens_.next().kind != Period) {
        tokens_.pushBack();
        return ok;
      }
      if (!tokens_.next().isName()) return BadOrderQualifier;
    }
    return ok;
  }

  QueryRefusal afterOrderItem() {
    const cliKeyToken& token = tokens_.next();
    if (token.is(Word::Asc) || token.is(Word::Desc)) {
      const cliKeyToken& after = tokens_.next();
      tokens_.pushBack();
      return after.kind == Keyword || after.kind == Char || after.kind == End ? ok
                                                                              : BadAfterDirection;
    }
    if (token.kind == Operator) {
      // The rest of an expression, up to the next item.
      for (;;) {
        const cliKeyToken& part = tokens_.next();
        if (part.kind == Char || part.kind == Keyword || part.kind == End) break;
      }
      tokens_.pushBack();
      return ok;
    }
    if (token.kind == Keyword || token.kind == Char || token.kind == End) {
      tokens_.pushBack();
      return ok;
    }
    return BadAfterOrderItem;
  }

  QueryRefusal fetchFirst() {
    if (!tokens_.next().is(Word::First)) return FetchWithoutFirst;
    const cliKeyToken& count = tokens_.next();
    if (count.kind == Number) {
      tokens_.next();  // ROW or ROWS
    } else if (!count.is(Word::Row) && !count.is(Word::Rows)) {
      return FetchFirstWhat;
    }
    return tokens_.next().is(Word::Only) ? ok : FetchFirstWithoutOnly;
  }

  QueryRefusal optimizeFor() {
    if (!tokens_.next().is(Word::For)) return OptimizeWithoutFor;
    if (tokens_.next().kind != Number) return OptimizeWithoutNumber;
    const cliKeyToken& rows = tokens_.next();
    return rows.is(Word::Row) || rows.is(Word::Rows) ? ok : OptimizeWithoutRows;
  }

  QueryRefusal forClause() {
    const cliKeyToken& what = tokens_.next();
    if (what.kind != Keyword) return ok;  // dropped
    switch (what.keyword) {
      case Word::Update: query_.forUpdate = true; return updateColumns();
      case Word::Read:
        query_.readOnly = true;
        return tokens_.next().is(Word::Only) ? ok : ReadWithoutOnly;
      case Word::Fetch:
        query_.readOnly = true;
        return tokens_.next().is(Word::Only) ? ok : FetchWithoutOnly;
      default: return ForWhat;
    }
  }

  QueryRefusal updateColumns() {
    if (!tokens_.next().is(Word::Of)) {
      tokens_.pushBack();
      return ok;
    }
    for (;;) {
      const cliKeyToken& name = tokens_.next();
      if (!name.isName()) return UpdateOfWhat;
      query_.updateColumns.push_back(nameOf(name));
      if (tokens_.next().kind != Char) {
        tokens_.pushBack();
        return ok;
      }
    }
  }

  cliKeyParseCtx& tokens_;
  cliKeyQuery& query_;
  cliKeyTokenKind lastInExpression_ = End;  // the kind of the token that an expression last took in
};

// ---- Resolution of the select list's qualifiers ----

QueryRefusal resolveSchemaQualified(cliKeyQuery& query, cliKeySelectItem& item) {
  for (size_t i = 0; i < query.tables.size(); ++i) {
    const cliKeyTableRef& ref = query.tables[i];
    if (!ref.correlation.empty() || ref.schema != item.schema || ref.table != item.table) continue;
    if (item.tableRef) return AmbiguousTable;
    item.tableRef = i;
  }
  return item.tableRef ? ok : UnknownQualifier;
}

QueryRefusal resolveTableQualified(cliKeyQuery& query, cliKeySelectItem& item) {
  for (size_t i = 0; i < query.tables.size(); ++i) {
    if (query.tables[i].correlation != item.table) continue;
    if (item.tableRef) return AmbiguousCorrelation;
    item.tableRef = i;
  }
  if (item.tableRef) return ok;
  for (size_t i = 0; i < query.tables.size(); ++i) {
    const cliKeyTableRef& ref = query.tables[i];
    if (ref.schema.empty() && ref.correlation.empty() && ref.table == item.table) {
      item.tableRef = i;
      return ok;
    }
  }
  return UnknownQualifier;
}

}  // namespace

QueryRefusal CLI_keyResolveQualifiers(cliKeyQuery& query) {
  for (cliKeySelectItem& item : query.items) {
    if (!item.isPlainColumn() || item.table.empty()) continue;
    const QueryRefusal refused = item.schema.empty() ? resolveTableQualified(query, item)
                                                     : resolveSchemaQualified(query, item);
    if (refused != ok) return refused;
  }
  return ok;
}

QueryRefusal CLI_keyParseStmt(std::string_view text, CodePage page, cliKeyQuery& query) {
  query = {};
  const CharMap map(page);
  const String folded = foldQuery(text, map);
  cliKeyParseCtx tokens(folded, map);
  QueryRefusal refused = Parser(tokens, query).statement();
  if (refused == ok) refused = CLI_keyResolveQualifiers(query);
  if (refused != ok) query = {};
  return refused;
}

}  // namespace zn8
