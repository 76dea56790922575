// Reading and writing the static capture file. The file comes from outside: every value is
// checked against its limit, and a refused file changes nothing.
#include "capture/static_file.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace zn8 {
namespace {

// Every written line ends in CR LF. The reader is more lenient and takes lines that end in a bare
// LF as well.
constexpr std::string_view lineEnd = "\r\n";
// This is textLimit plus keyLimit, 2,097,152 + 30, so a line with the longest allowed statement
// text still fits whatever its key. A longer line refuses the whole file, even inside a statement
// section.
constexpr size_t lineLimit = 2'097'182;  // bytes of a line without its LF
constexpr size_t textLimit = 2'097'152;
constexpr size_t keyLimit = 30;  // "=" must be one of a line's first 30 characters
constexpr size_t nameLimit = 128;
constexpr size_t varValueLimit = 180;
// Most INVAR lines of one statement. Its five digits are also the longest number that takeHostVar
// accepts after the key name.
constexpr size_t inputLimit = 32'767;
constexpr size_t outputLimit = 1'012;
// Written as CLIVERSION whatever the header in memory holds, which is why the header check passes
// over that key.
constexpr std::string_view writtenCliVersion = "10.01.0000";
// The leading semicolon makes the reader skip this line as a comment, so the time in it is for
// people and is never parsed.
constexpr std::string_view headerFormatStart = "; Static capture file written ";

// None stands for the lines before the first header, where a key line refuses the file. The values
// also index FileReader::sectionLines_, so a new section needs a larger array there.
enum class CapSection : uint8_t { None, Common, BindOptions, Statement };

// What a key's value fills.
enum class Field : uint8_t {
  Text,    // a header text
  Number,  // a header number, empty for not set
  Token,   // a consistency token
  SqlId,
  SectNo,
  Isolation,
  StmtText,
  StmtType,
  Cursor,
  InVar,
  OutVar,
};

// HeaderReader::complete applies these levels to the header keys. For statement keys the demands
// are spelled out in StatementReader::complete, so changing a level in a Statement row of the
// table alone does not change what is accepted.
enum class Need : uint8_t { Optional, Required, RequiredInMatch };

// One row drives both directions: the reader finds the key and checks the value's length by it,
// and the writer takes the key name and the order from it. Which of the last three members counts
// depends on the field: `text` for Text, `number` for Number and `token`, an index into
// CapHeader::tokens, for Token.
struct KeyRule {
  CapSection section;
  std::string_view name;
  Field field;
  size_t limit;
  Need need = Need::Optional;
  String CapHeader::*text = nullptr;
  int32_t CapHeader::*number = nullptr;
  size_t token = 0;
};

// Every key of the file, in the order written; a key read is the first whose name it begins.
constexpr KeyRule keyRules[] = {
    {CapSection::Common, "CREATOR", Field::Text, nameLimit, Need::RequiredInMatch,
     &CapHeader::creator},
    {CapSection::Common, "CLIVERSION", Field::Text, 20, Need::Required, &CapHeader::cliVersion},
    {CapSection::Common, "CONTOKENUR", Field::Token, 16, Need::Optional, nullptr, nullptr, 0},
    {CapSection::Common, "CONTOKENCS", Field::Token, 16, Need::Optional, nullptr, nullptr, 1},
    {CapSection::Common, "CONTOKENRS", Field::Token, 16, Need::Optional, nullptr, nullptr, 2},
    {CapSection::Common, "CONTOKENRR", Field::Token, 16, Need::Optional, nullptr, nullptr, 3},
    {CapSection::Common, "CONTOKENNC", Field::Token, 16, Need::Optional, nullptr, nullptr, 4},
    {CapSection::BindOptions, "COLLECTION", Field::Text, nameLimit, Need::Required,
     &CapHeader::collection},
    {CapSection::BindOptions, "PACKAGE", Field::Text, nameLimit, Need::Required,
     &CapHeader::package},
    {CapSection::BindOptions, "DEGREE", Field::Number, 5, Need::Optional, nullptr,
     &CapHeader::degree},
    {CapSection::BindOptions, "FUNCPATH", Field::Text, 2'048, Need::Optional, &CapHeader::funcPath},
    {CapSection::BindOptions, "GENERIC", Field::Text, 4'096, Need::Optional, &CapHeader::generic},
    {CapSection::BindOptions, "OWNER", Field::Text, nameLimit, Need::Required, &CapHeader::owner},
    {CapSection::BindOptions, "QUALIFIER", Field::Text, nameLimit, Need::Required,
     &CapHeader::qualifier},
    {CapSection::BindOptions, "QUERYOPT", Field::Number, 3, Need::Optional, nullptr,
     &CapHeader::queryOpt},
    {CapSection::BindOptions, "TEXT", Field::Text, textLimit, Need::Optional, &CapHeader::text},
    {CapSection::Statement, "SQLID", Field::SqlId, nameLimit},
    {CapSection::Statement, "SECTNO", Field::SectNo, 5, Need::RequiredInMatch},
    {CapSection::Statement, "ISOLATION", Field::Isolation, 2, Need::Required},
    {CapSection::Statement, "STMTTEXT", Field::StmtText, textLimit, Need::Required},
    {CapSection::Statement, "STMTTYPE", Field::StmtType, 22, Need::Required},
    {CapSection::Statement, "CURSOR", Field::Cursor, nameLimit},
    {CapSection::Statement, "INVAR", Field::InVar, varValueLimit},
    {CapSection::Statement, "OUTVAR", Field::OutVar, varValueLimit},
};

// Gives the first row with that field, so it suits the statement fields, which have one row each,
// and not Text, Number or Token, which several rows share. The result is dereferenced unchecked: a
// field without a row must not be passed.
const KeyRule& ruleOf(Field field) { return *std::ranges::find(keyRules, field, &KeyRule::field); }

// The position of a word is the value of its CapIsolation: takeIsolation casts the index to the
// enum and the writer indexes with the enum. The order must therefore follow the enum's.
constexpr std::string_view isolationWords[capIsolationCount] = {"UR", "CS", "RS", "RR", "NC"};

// Ties a STMTTYPE word to a statement type. `hold` tells the two SELECT words apart and is not
// looked at for the other types.
struct StmtTypeWord {
  std::string_view word;
  CapStmtType type;
  bool hold;
};
constexpr StmtTypeWord stmtTypeWords[] = {
    {"SELECT_CURSOR_NOHOLD", CapStmtType::Select, false},
    {"SELECT_CURSOR_WITHHOLD", CapStmtType::Select, true},
    {"UPDATE_POSITIONED", CapStmtType::PositionedUpdate, false},
    {"DELETE_POSITIONED", CapStmtType::PositionedDelete, false},
    {"OTHER", CapStmtType::Other, false},
};

// How fields 2 to 4 of a host-variable line go with a type.
enum class LengthField : uint8_t {
  None,       // fixed length, field 2 empty
  Required,   // field 2 is the length
  Optional,   // field 2 may be empty for the default length
  Precision,  // fields 2 and 3 are precision and scale
};

// The row is found by name when reading and by code when writing, so both must stay unique.
// `defaultLength` is what a host variable gets when its line leaves the length empty.
struct TypeRule {
  int32_t code;
  std::string_view name;
  LengthField lengthField;
  int32_t defaultLength;
  bool characterData;  // field 4 says FOR BIT DATA
};

// The types a host-variable line can name, compared exactly, case included.
constexpr TypeRule typeRules[] = {
    {500, "SMALLINT", LengthField::None, 2, false},
    {496, "INTEGER", LengthField::None, 4, false},
    {492, "BIGINT", LengthField::None, 8, false},
    {452, "CHAR", LengthField::Optional, 1, true},
    {448, "VARCHAR", LengthField::Required, 0, true},
    {456, "LONG VARCHAR", LengthField::None, 32'700, true},
    {392, "TIMESTAMP", LengthField::None, 26, false},
    {384, "DATE", LengthField::None, 10, false},
    {388, "TIME", LengthField::None, 8, false},
    {484, "DECIMAL", LengthField::Precision, 5, false},
    {480, "FLOAT", LengthField::Required, 0, false},
    {504, "NUMERIC", LengthField::Precision, 5, false},
    {404, "BLOB", LengthField::Optional, 0, false},
    {408, "CLOB", LengthField::Optional, 0, false},
    {988, "XML", LengthField::Optional, 0, false},
    {468, "GRAPHIC", LengthField::Optional, 1, false},
    {464, "VARGRAPHIC", LengthField::Required, 0, false},
    {472, "LONG VARGRAPHIC", LengthField::None, 16'350, false},
    {412, "DBCLOB", LengthField::Optional, 0, false},
    {920, "CLOB FILE", LengthField::Optional, 0, false},
    {916, "BLOB FILE", LengthField::Optional, 0, false},
    {924, "DBCLOB FILE", LengthField::Optional, 0, false},
    {964, "CLOB LOCATOR", LengthField::Optional, 0, false},
    {960, "BLOB LOCATOR", LengthField::Optional, 0, false},
    {968, "DBLOB LOCATOR", LengthField::Optional, 0, false},
    {996, "DECFLOAT", LengthField::Required, 0, false},
};

// The nullable bit is masked off first, so the nullable and the not nullable form of a type find
// the same row. Null means that the file has no name for the type; hostVarValue relies on its
// caller having ruled that out.
const TypeRule* typeRuleOf(int32_t sqlType) {
  const auto rule = std::ranges::find(typeRules, sqlType & ~capNullableBit, &TypeRule::code);
  return rule == std::end(typeRules) ? nullptr : &*rule;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }
// The same six characters as C's isspace in the "C" locale, but independent of the locale that the
// process has set.
bool isSpace(char c) { return isBlank(c) || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The result is a view into the argument, so it lives no longer than the text it was cut from.
std::string_view trim(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Whether `text`, without regard to case, is the start of `name`.
bool beginsName(std::string_view name, std::string_view text) {
  // An empty text begins every name, and a text longer than the name begins none. With "PACKAGE",
  // "pack" matches and "PACKAGES" does not.
  return text.size() <= name.size() &&
         std::ranges::equal(text, name.substr(0, text.size()), {}, upper, upper);
}

// Read as a C program's atoi reads: leading blanks, a sign, digits up to the first other byte.
int32_t leadingNumber(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int64_t value = 0;
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    // Capping at each digit keeps the product far inside 64 bits however many digits follow.
    // "99999999999" gives 2147483647, and "12x" gives 12 because the loop stops at the x.
    value = std::min<int64_t>(value * 10 + (c - '0'), INT32_MAX);
  }
  return static_cast<int32_t>(negative ? -value : value);
}

uint8_t hexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
  return 0;  // any other character counts as 0
}

// Two digits make one byte, the high half first: "1F" gives 0x1F. The text must be empty or hold
// two digits for each byte of the token, since the loop does not check its length;
// HeaderReader::take ensures that before the call.
CapToken readToken(std::string_view digits) {
  CapToken token{};
  if (digits.empty()) return token;
  for (size_t i = 0; i < token.size(); ++i) {
    token[i] = static_cast<uint8_t>(hexDigit(digits[2 * i]) << 4 | hexDigit(digits[2 * i + 1]));
  }
  return token;
}

// ---- Lines ----

enum class LineKind : uint8_t { Skipped, Header, Key };

// The text is a view into the file's text. The number counts from 1 and includes skipped lines, so
// that a logged fault points at the line an editor shows.
struct Line {
  LineKind kind = LineKind::Skipped;
  std::string_view text;  // without its line end
  size_t number = 0;
};

// The file as lines, each without its LF or CR LF.
class Lines {
 public:
  explicit Lines(std::string_view text) : rest_(text) {}
  bool next(Line& line) {
    if (rest_.empty()) return false;
    // A last line without LF runs to the end of the text. When the text does end in LF, nothing is
    // left after it and no extra empty line is reported.
    const size_t end = std::min(rest_.find('\n'), rest_.size());
    std::string_view text = rest_.substr(0, end);
    rest_.remove_prefix(std::min(end + 1, rest_.size()));
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    line.text = text;
    line.number = ++number_;
    // The first character alone decides the kind. An indented line is therefore skipped like a
    // comment, even if a key or a section header follows the blanks.
    line.kind = text.empty() || isBlank(text.front()) || text.front() == ';' ? LineKind::Skipped
                : text.front() == '['                                        ? LineKind::Header
                                                                             : LineKind::Key;
    return true;
  }

 private:
  std::string_view rest_;
  size_t number_ = 0;
};

// The reason without a place; FileReader adds the line number when it turns a refusal into a
// CapFault.
struct Refusal {
  String reason;
};

[[nodiscard]] Refusal refuse(std::string_view reason) { return {String(reason)}; }

// The section that a header line opens.
std::optional<CapSection> sectionOf(std::string_view line, Refusal& refusal) {
  const size_t close = line.find(']');
  if (close == std::string_view::npos) {
    refusal = refuse("a section header without \"]\"");
    return std::nullopt;
  }
  // Text after the closing bracket is ignored. The first two names may be shortened and written in
  // either case, so "[bind]" opens the bind options.
  const std::string_view name = line.substr(1, close - 1);
  if (beginsName("COMMON", name)) return CapSection::Common;
  if (beginsName("BINDOPTIONS", name)) return CapSection::BindOptions;
  // Statement headers are "STATEMENT" and a number.
  String upperName(name);
  std::ranges::transform(upperName, upperName.begin(), upper);
  constexpr std::string_view statement = "STATEMENT";
  // The comparison runs over the length of the header's own name. "STATEMENT1" is compared over
  // ten characters, where the constant's terminating NUL sorts before the "1", so it passes;
  // "STATEMENT" without a number compares equal and does not.
  if (std::strncmp(statement.data(), upperName.c_str(), upperName.size()) < 0) {
    return CapSection::Statement;
  }
  refusal = refuse("an unknown section name");
  return std::nullopt;
}

// A null rule means that the line has the form of a key line but the section knows no such key.
// Header sections refuse the file for that, while statement sections pass over the line. Both
// views point into the line.
struct KeyLine {
  const KeyRule* rule;
  std::string_view key;
  std::string_view value;
};

std::optional<KeyLine> keyLineOf(std::string_view line, CapSection section, Refusal& refusal) {
  // The first "=" ends the key, so later ones belong to the value: "STMTTEXT=UPDATE T SET A=1" has
  // the key "STMTTEXT" and the value "UPDATE T SET A=1".
  const size_t equals = line.substr(0, keyLimit).find('=');
  if (equals == std::string_view::npos) {
    refusal = refuse("a line that is neither a key, a section header nor a comment");
    return std::nullopt;
  }
  KeyLine keyLine{nullptr, line.substr(0, equals), line.substr(equals + 1)};
  // The first match wins, so the table's order settles short keys: in a statement "S" is SQLID,
  // "ST" is STMTTEXT and "STMTTY" is STMTTYPE. A row put in earlier can change what a shortened
  // key means.
  for (const KeyRule& rule : keyRules) {
    if (rule.section != section) continue;
    // INVAR and OUTVAR carry a number after the name, so they must be written in full and only the
    // part before the number is compared. takeHostVar checks the number itself.
    const bool numbered = rule.field == Field::InVar || rule.field == Field::OutVar;
    const bool found = numbered ? keyLine.key.size() >= rule.name.size() &&
                                      beginsName(rule.name, keyLine.key.substr(0, rule.name.size()))
                                : beginsName(rule.name, keyLine.key);
    if (found) {
      keyLine.rule = &rule;
      break;
    }
  }
  std::string_view& value = keyLine.value;
  // Blanks around a statement's text are kept, because captured statements are looked up by their
  // exact text. Other values lose theirs.
  if (keyLine.rule && keyLine.rule->field == Field::StmtText) {
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.remove_suffix(1);
    return keyLine;
  }
  while (!value.empty() && isBlank(value.front())) value.remove_prefix(1);
  while (!value.empty() && isSpace(value.back())) value.remove_suffix(1);
  return keyLine;
}

// ---- The header sections ----

struct HeaderReader {
  // Gathers the values of [COMMON] and [BINDOPTIONS]. FileReader calls take for each key line and
  // complete once after the last line, so the keys of a section may come in any order and a
  // section may be opened again; a later value replaces an earlier one.
  CapMode mode;
  CapHeader header;
  // Indexed by the key's row in keyRules. True means that the last line with the key had a value,
  // so a later empty line clears it.
  std::array<bool, std::size(keyRules)> given{};
  std::array<size_t, std::size(keyRules)> givenAt{};  // the line of each key; 0: not in the file

  bool take(const KeyLine& line, size_t number, Refusal& refusal) {
    const KeyRule& rule = *line.rule;
    if (line.value.size() > rule.limit) {
      refusal = refuse(String(rule.name) + " is too long");
      return false;
    }
    // The rule must be a reference into keyRules itself, not a copy, as its address gives the
    // index.
    given[&rule - keyRules] = !line.value.empty();
    givenAt[&rule - keyRules] = number;
    switch (rule.field) {
      case Field::Text: header.*rule.text = line.value; return true;
      case Field::Number:
        // An empty number is kept apart from 0: it becomes capNotSet, which the writer turns back
        // into an empty value.
        header.*rule.number = line.value.empty() ? capNotSet : leadingNumber(line.value);
        return true;
      case Field::Token:
        // A token is given in full or left empty. The length limit has already refused longer
        // values, so this catches the short ones, which readToken would read past.
        if (!line.value.empty() && line.value.size() != 2 * sizeof(CapToken)) {
          refusal = refuse(String(rule.name) + " is not 16 hexadecimal digits");
          return false;
        }
        header.tokens[rule.token] = readToken(line.value);
        return true;
      default: return true;
    }
  }

  // A key that is missing is refused at its section's header, one given empty at its own line
  // (`refusedAt`, 0 otherwise).
  bool complete(Refusal& refusal, CapSection& missingFrom, size_t& refusedAt) const {
    // One token for any isolation level is enough in match mode; a capture needs none.
    bool anyToken = false;
    missingFrom = CapSection::Common;
    refusedAt = 0;
    for (size_t i = 0; i < std::size(keyRules); ++i) {
      const KeyRule& rule = keyRules[i];
      if (rule.section == CapSection::Statement) continue;
      if (rule.field == Field::Token) {
        anyToken = anyToken || given[i];
        // Remembers the first token key that stands in the file, in table order, as the place to
        // report if all tokens turn out empty. A missing required key overwrites it below, and on
        // success the caller does not use it.
        if (refusedAt == 0) refusedAt = givenAt[i];
      }
      const bool needed = rule.need == Need::Required ||
                          (rule.need == Need::RequiredInMatch && mode == CapMode::Match);
      if (needed && !given[i]) {
        missingFrom = rule.section;
        refusedAt = givenAt[i];
        refusal = refuse(String(rule.name) + " is missing or empty");
        return false;
      }
    }
    if (mode == CapMode::Match && !anyToken) {
      refusal = refuse("no consistency token is given");
      return false;
    }
    return true;
  }
};

// ---- Statement sections ----

// Cuts a host-variable value into its seven fields. The name may hold commas: the naming word
// is the text after the last one.
bool splitFields(std::string_view value, std::array<std::string_view, 7>& fields) {
  // The last comma is cut off first, then five fields from the front, and what remains is the
  // name. "VARCHAR,20,,FALSE,TRUE,A,B,SQL_NAMED" gives the name "A,B" and the word "SQL_NAMED".
  // Fewer than six commas make the value invalid.
  const size_t last = value.rfind(',');
  if (last == std::string_view::npos) return false;
  fields[6] = value.substr(last + 1);
  std::string_view rest = value.substr(0, last);
  for (size_t i = 0; i < 5; ++i) {
    const size_t comma = rest.find(',');
    if (comma == std::string_view::npos) return false;
    fields[i] = rest.substr(0, comma);
    rest.remove_prefix(comma + 1);
  }
  fields[5] = rest;
  for (std::string_view& field : fields) field = trim(field);
  return true;
}

// Exact words only: "true" or an empty text gives no value, which callers treat as a fault or, for
// the bit data field, exclude beforehand.
std::optional<bool> truth(std::string_view word) {
  if (word == "TRUE") return true;
  if (word == "FALSE") return false;
  return std::nullopt;
}

// Turns one INVAR or OUTVAR value into a host variable, or gives nothing at the first field that
// does not suit the type. "DECIMAL,9,2,,TRUE,PRICE,SQL_NAMED" becomes type 484 with the nullable
// bit, length 9, scale 2 and the name PRICE.
std::optional<CapHostVar> CLI_capParseHostVar(std::string_view value) {
  std::array<std::string_view, 7> fields;
  if (!splitFields(value, fields)) return std::nullopt;
  const auto rule = std::ranges::find(typeRules, fields[0], &TypeRule::name);
  if (rule == std::end(typeRules)) return std::nullopt;
  const std::string_view length = fields[1], scale = fields[2], bitData = fields[3];
  CapHostVar var{.sqlType = rule->code, .length = rule->defaultLength};
  switch (rule->lengthField) {
    case LengthField::None:
      if (!length.empty()) return std::nullopt;
      break;
    case LengthField::Required:
      if (length.empty()) return std::nullopt;
      [[fallthrough]];
    case LengthField::Optional:
      if (!length.empty()) var.length = leadingNumber(length);
      break;
    case LengthField::Precision:
      // Precision and scale come together or not at all; without them the default precision stays.
      if (length.empty() != scale.empty()) return std::nullopt;
      if (!length.empty()) {
        var.length = leadingNumber(length);
        // The scale is stored in 16 bits, so the number is clamped before the cast instead of
        // wrapping around.
        var.scale = static_cast<int16_t>(std::clamp(leadingNumber(scale), -32768, 32767));
      }
      break;
  }
  // For types without a scale the third field has to be empty, whatever the length field allows.
  if (rule->lengthField != LengthField::Precision && !scale.empty()) return std::nullopt;
  // An empty field is accepted for all types and leaves the flag at its default. A value is
  // accepted for character types alone.
  if (!bitData.empty()) {
    const auto forBitData = truth(bitData);
    if (!rule->characterData || !forBitData) return std::nullopt;
    var.forBitData = *forBitData;
  }
  const auto nullable = truth(fields[4]);
  if (!nullable) return std::nullopt;
  if (*nullable) var.sqlType |= capNullableBit;
  var.name = fields[5].substr(0, nameLimit);
  if (fields[6] != "SQL_NAMED" && fields[6] != "SQL_UNNAMED") return std::nullopt;
  var.unnamed = fields[6] == "SQL_UNNAMED";
  return var;
}

// Gathers one statement section. FileReader makes a new one at each statement header and drops it
// at the first fault, so a statement is taken whole or not at all.
struct StatementReader {
  CapMode mode;
  cliCapStmt stmt;
  std::array<bool, std::size(keyRules)> given{};
  // Whether STMTTYPE named a cursor SELECT; complete holds it against the CURSOR key and the
  // result columns.
  bool cursorType = false;

  bool take(const KeyLine& line, Refusal& refusal) {
    const KeyRule& rule = *line.rule;
    const std::string_view value = line.value;
    const bool numbered = rule.field == Field::InVar || rule.field == Field::OutVar;
    // These keys count as not given when empty; all others refuse the statement.
    const bool mayBeEmpty =
        rule.field == Field::SqlId || rule.field == Field::SectNo || rule.field == Field::Cursor;
    if (value.empty() && !mayBeEmpty) {
      refusal = refuse(String(rule.name) + " is empty");
      return false;
    }
    if (value.size() > rule.limit) {
      refusal = refuse(String(rule.name) + " is too long");
      return false;
    }
    // STMTTEXT arrives with its blanks, so a text of blanks alone passes the test for an empty
    // value and has to be caught here.
    if (rule.field == Field::StmtText && trim(value).empty()) {
      refusal = refuse("STMTTEXT is blank");
      return false;
    }
    given[&rule - keyRules] = !value.empty();
    // The line is passed on whole because the number stands in the key, not in the value.
    if (numbered) return takeHostVar(line, refusal);
    switch (rule.field) {
      case Field::SqlId: stmt.sqlid = value; break;
      case Field::SectNo: stmt.section = value.empty() ? capNotSet : leadingNumber(value); break;
      case Field::Isolation: return takeIsolation(value, refusal);
      case Field::StmtText: stmt.text = value; break;
      case Field::StmtType: takeType(value); break;
      case Field::Cursor: stmt.cursor = value; break;
      default: break;
    }
    return true;
  }

  bool takeIsolation(std::string_view value, Refusal& refusal) {
    // Compared exactly: "cs" is refused, though key names may be in either case.
    const auto word = std::ranges::find(isolationWords, value);
    if (word == std::end(isolationWords)) {
      refusal = refuse("ISOLATION is none of UR, CS, RS, RR and NC");
      return false;
    }
    stmt.isolation = static_cast<CapIsolation>(word - isolationWords);
    return true;
  }

  // A word it does not know leaves the type as it was.
  void takeType(std::string_view value) {
    const auto word = std::ranges::find(stmtTypeWords, value, &StmtTypeWord::word);
    if (word == std::end(stmtTypeWords)) return;
    stmt.type = word->type;
    // The positioned types and OTHER leave `hold` alone, as it describes the cursor of a SELECT.
    if (word->type == CapStmtType::Select) stmt.hold = word->hold;
    if (word->type == CapStmtType::Select || word->type == CapStmtType::Other) {
      cursorType = word->type == CapStmtType::Select;
    }
  }

  bool takeHostVar(const KeyLine& line, Refusal& refusal) {
    const bool input = line.rule->field == Field::InVar;
    cliCapHostVars& vars = input ? stmt.inputs : stmt.outputs;
    const size_t limit = input ? inputLimit : outputLimit;
    const std::string_view number = line.key.substr(line.rule->name.size());
    // The number must be one more than what the list holds, with inputs and outputs counted apart:
    // after INVAR1 and INVAR2 the next input has to be INVAR3. Gaps, repeats and a key without a
    // number, which reads as 0, are refused, so a list's order is the order of the parameters or
    // columns.
    if (vars.size() == limit || line.key.size() > line.rule->name.size() + 5 ||
        leadingNumber(number) != static_cast<int32_t>(vars.size() + 1)) {
      refusal = refuse(String(line.rule->name) + " lines are not numbered 1, 2, 3 ...");
      return false;
    }
    auto var = CLI_capParseHostVar(line.value);
    if (!var) {
      refusal = refuse(String(line.rule->name) + " is not a valid host-variable description");
      return false;
    }
    vars.push_back(std::move(*var));
    return true;
  }

  // Whether the last line with that key had a value.
  bool was(Field field) const { return given[&ruleOf(field) - keyRules]; }

  // Whether the statement is complete enough to be taken.
  bool complete(Refusal& refusal) const {
    for (const Field field : {Field::Isolation, Field::StmtText, Field::StmtType}) {
      if (!was(field)) {
        refusal = refuse(String(ruleOf(field).name) + " is missing");
        return false;
      }
    }
    // A SELECT needs both a cursor name and at least one OUTVAR, and other types may have neither.
    // The writer's check of a statement demands the same of a SELECT.
    if (cursorType != was(Field::Cursor) || cursorType != !stmt.outputs.empty()) {
      refusal = refuse("a cursor name and result columns go with a SELECT only, and it needs both");
      return false;
    }
    // A match runs the statement from its section of the package, so the section number must be
    // there. A statement with an SQLID of its own is refused here and ends up among the refused
    // statements, without failing the file.
    if (mode == CapMode::Match && (was(Field::SqlId) || !was(Field::SectNo))) {
      refusal = refuse("a statement to run from the package needs SECTNO and no SQLID");
      return false;
    }
    return true;
  }
};

// Drives one read: lines go to the header reader or to the open statement, depending on the
// section. Header faults end the read, while a statement's fault is noted and the rest of its
// section is passed over. An object serves a single read, since its results are moved out at the
// end; the text must outlive it.
class FileReader {
 public:
  FileReader(std::string_view text, CapMode mode) : lines_(text), mode_(mode), header_{mode} {}

  CapReadResult read(CapFile& file) {
    for (Line line; lines_.next(line);) {
      if (auto refusal = take(line)) return fileFault(line.number, std::move(*refusal));
    }
    // No header follows the last statement, so it has to be closed here or it would be lost.
    finishStatement();
    Refusal refusal;
    CapSection missingFrom = CapSection::None;
    size_t refusedAt = 0;
    if (!header_.complete(refusal, missingFrom, refusedAt)) {
      // Without a line for the key itself, the fault is put at its section's header. That is 0
      // when the file never opened the section, and the log then names no line.
      const size_t line = refusedAt ? refusedAt : sectionLines_[static_cast<size_t>(missingFrom)];
      return fileFault(line, std::move(refusal));
    }
    // The caller's file is filled only now, after the last check that can fail.
    file.header = std::move(header_.header);
    file.statements = std::move(statements_);
    return std::move(result_);
  }

 private:
  // A refusal of the whole file, or nothing.
  std::optional<Refusal> take(const Line& line) {
    if (line.text.size() > lineLimit) return refuse("a line is longer than 2,097,182 bytes");
    if (line.kind == LineKind::Skipped) return std::nullopt;
    if (line.kind == LineKind::Header) return openSection(line);
    Refusal refusal;
    if (section_ == CapSection::None) return refuse("a key line before the first section");
    const auto keyLine = keyLineOf(line.text, section_, refusal);
    // Problems inside a statement, a line without "=" included, never become a refusal of the
    // file.
    if (section_ == CapSection::Statement) {
      takeStatementKey(line, keyLine, refusal);
      return std::nullopt;
    }
    if (!keyLine) return refusal;
    if (!keyLine->rule) return refuse("a key that this section does not have");
    if (!header_.take(*keyLine, line.number, refusal)) return refusal;
    return std::nullopt;
  }

  std::optional<Refusal> openSection(const Line& line) {
    Refusal refusal;
    const auto section = sectionOf(line.text, refusal);
    if (!section) return refusal;
    // The previous statement is closed before sectionStart_ moves on, because an incomplete one is
    // reported at the line of its own header.
    finishStatement();
    section_ = *section;
    sectionStart_ = line.number;
    sectionLines_[static_cast<size_t>(section_)] = line.number;
    if (section_ == CapSection::Statement) statement_.emplace(StatementReader{mode_});
    return std::nullopt;
  }

  // A statement's other keys are passed over; its first fault refuses it.
  void takeStatementKey(const Line& line, const std::optional<KeyLine>& keyLine, Refusal& refusal) {
    // After a refusal statement_ is empty, so the remaining keys of that section fall through here
    // and each statement is reported once at most.
    if (!statement_ || (keyLine && !keyLine->rule)) return;
    if (!keyLine || !statement_->take(*keyLine, refusal)) {
      result_.refusedStatements.push_back({line.number, std::move(refusal.reason)});
      // Dropping the reader also keeps finishStatement from adding the half-read statement.
      statement_.reset();
    }
  }

  // Runs at each new header and at the end of the file, and does nothing if no statement is open
  // or it was refused already.
  void finishStatement() {
    if (!statement_) return;
    Refusal refusal;
    if (statement_->complete(refusal)) {
      // CLI_capWriteCaptureFile keeps a statement with this mark even if the application did not
      // run it again.
      statement_->stmt.readFromFile = true;
      statement_->stmt.executed = mode_ == CapMode::Capture;
      statements_.push_back(std::move(statement_->stmt));
    } else {
      result_.refusedStatements.push_back({sectionStart_, std::move(refusal.reason)});
    }
    statement_.reset();
  }

  // Starts from an empty result, so statement refusals gathered so far are not reported beside a
  // fault of the file.
  CapReadResult fileFault(size_t line, Refusal refusal) {
    CapReadResult result;
    result.fileFault = CapFault{line, std::move(refusal.reason)};
    return result;
  }

  Lines lines_;
  CapMode mode_;
  HeaderReader header_;
  std::optional<StatementReader> statement_;  // none once its section was refused
  Vector<cliCapStmt> statements_;
  CapReadResult result_;
  CapSection section_ = CapSection::None;
  size_t sectionStart_ = 1;
  std::array<size_t, 4> sectionLines_{};  // where each kind of section was opened last
};

// ---- Writing ----

String decimal(int64_t value) {
  // Room for the longest 64-bit number, 20 characters with its sign, so the conversion cannot
  // fail.
  std::array<char, 24> digits;
  const auto end = std::to_chars(digits.begin(), digits.end(), value).ptr;
  return String(digits.begin(), end);
}

// Parameters are written nullable, as any of them may be sent as null.
String hostVarValue(const CapHostVar& var, bool parameter) {
  // The type must have a row in typeRules; the statement check tests that before it calls this and
  // before the writer does.
  const TypeRule& rule = *typeRuleOf(var.sqlType);
  String text(rule.name);
  text += ',';
  switch (rule.lengthField) {
    case LengthField::None: text += ",,"; break;
    case LengthField::Optional:
      // A length equal to the default is left out, so CHAR of length 1 starts "CHAR,,,". Types
      // whose default is 0 get their length written even when it is 0.
      if (var.length != rule.defaultLength || rule.defaultLength == 0) text += decimal(var.length);
      text += ",,";
      break;
    case LengthField::Required: text += decimal(var.length) + ",,"; break;
    case LengthField::Precision:
      text += decimal(var.length) + ',' + decimal(var.scale) + ',';
      break;
  }
  if (rule.characterData) text += var.forBitData ? "TRUE" : "FALSE";
  text += parameter || (var.sqlType & capNullableBit) != 0 ? ",TRUE," : ",FALSE,";
  text += var.name;
  text += var.unnamed ? ",SQL_UNNAMED" : ",SQL_NAMED";
  return text;
}

// Builds the file's text in memory, in the order of the calls: the comment line, the header
// sections, then each statement. It checks nothing itself, so values that the reader would refuse
// must be held back by the two `unwritable` functions first.
class FileWriter {
 public:
  void header(std::string_view written) {
    text_ += headerFormatStart;
    text_ += written;
    text_ += lineEnd;
  }

  void headerSections(const CapHeader& header) {
    CapSection section = CapSection::None;
    for (const KeyRule& rule : keyRules) {
      // Counts on the table's order: the Statement rows come last, and the rows of a section stand
      // together, since each change of section writes a new header line.
      if (rule.section == CapSection::Statement) break;
      if (rule.section != section) {
        section = rule.section;
        sectionHeader(section == CapSection::Common ? "[COMMON]" : "[BINDOPTIONS]");
      }
      switch (rule.field) {
        case Field::Text:
          key(rule, rule.text == &CapHeader::cliVersion ? writtenCliVersion
                                                        : std::string_view(header.*rule.text));
          break;
        case Field::Number: number(rule, header.*rule.number); break;
        case Field::Token: token(rule, header.tokens[rule.token]); break;
        default: break;
      }
    }
  }

  void statement(size_t number, const cliCapStmt& stmt) {
    sectionHeader("[STATEMENT" + decimal(number) + "]");
    if (!stmt.sqlid.empty()) key(ruleOf(Field::SqlId), stmt.sqlid);
    // A section number of 0 or less is written as an empty SECTNO. A capture reads that back, but
    // a match refuses such a statement.
    this->number(ruleOf(Field::SectNo), stmt.section > 0 ? stmt.section : capNotSet);
    key(ruleOf(Field::Isolation), isolationWords[static_cast<size_t>(stmt.isolation)]);
    key(ruleOf(Field::StmtText), stmt.text);
    key(ruleOf(Field::StmtType), typeWord(stmt));
    // A cursor name on another type is left out, as the reader refuses a statement that has one
    // without being a SELECT.
    if (stmt.type == CapStmtType::Select) key(ruleOf(Field::Cursor), stmt.cursor);
    hostVars(ruleOf(Field::InVar), stmt.inputs);
    hostVars(ruleOf(Field::OutVar), stmt.outputs);
  }

  // Moves the text out, so this is the last call on the writer.
  String take() { return std::move(text_); }

 private:
  static std::string_view typeWord(const cliCapStmt& stmt) {
    for (const StmtTypeWord& word : stmtTypeWords) {
      // For a SELECT the hold flag has to agree as well, which picks between its two words.
      if (word.type == stmt.type && (word.type != CapStmtType::Select || word.hold == stmt.hold)) {
        return word.word;
      }
    }
    return "OTHER";
  }

  void sectionHeader(std::string_view name) {
    // The empty line in front only sets the sections apart; the reader skips it.
    text_ += lineEnd;
    text_ += name;
    text_ += lineEnd;
  }

  // The suffix goes between name and "=", which is how a host variable gets its number, as in
  // "INVAR1=".
  void key(const KeyRule& rule, std::string_view value, std::string_view suffix = {}) {
    text_ += rule.name;
    text_ += suffix;
    text_ += '=';
    text_ += value;
    text_ += lineEnd;
  }

  void number(const KeyRule& rule, int32_t value) {
    key(rule, value == capNotSet ? String() : decimal(value));
  }

  void token(const KeyRule& rule, const CapToken& token) {
    // A token of zero bytes only is written as an empty value, which the reader takes as not given
    // rather than as a token.
    if (std::ranges::all_of(token, [](uint8_t byte) { return byte == 0; })) return key(rule, {});
    constexpr std::string_view digits = "0123456789ABCDEF";
    String text;
    for (const uint8_t byte : token) {
      text += digits[byte >> 4];
      text += digits[byte & 0xF];
    }
    key(rule, text);
  }

  void hostVars(const KeyRule& rule, const cliCapHostVars& vars) {
    for (size_t i = 0; i < vars.size(); ++i)
      key(rule, hostVarValue(vars[i], rule.field == Field::InVar), decimal(int64_t(i + 1)));
  }

  String text_;
};

// Why the writer cannot put a statement into the file, or nothing when it can.
std::string_view unwritable(const cliCapStmt& stmt) {
  // The reasons are views of string literals, so they stay valid in the report after the statement
  // is gone.
  if (stmt.text.size() > textLimit) return "its text is too long for the capture file";
  // A line break would end the STMTTEXT line early, and the rest of the text would be read as
  // lines of their own.
  if (stmt.text.find_first_of("\r\n") != String::npos) return "its text holds a line break";
  if (trim(stmt.text).empty()) return "its text is blank";
  if (stmt.text.find('\0') != String::npos) return "its text holds a NUL byte";
  if (stmt.sqlid.size() > nameLimit || stmt.cursor.size() > nameLimit ||
      stmt.sqlid.find_first_of("\r\n") != String::npos ||
      stmt.cursor.find_first_of("\r\n") != String::npos) {
    return "its qualifier or cursor name cannot be written";
  }
  if (stmt.type == CapStmtType::Select && (stmt.cursor.empty() || stmt.outputs.empty())) {
    return "a SELECT needs a cursor name and result columns";
  }
  if (stmt.type != CapStmtType::Select && !stmt.outputs.empty()) {
    return "only a SELECT has result columns";
  }
  // SECTNO has room for five digits, so 99999 is the largest number that can be written.
  if (stmt.section > 0 && decimal(stmt.section).size() > ruleOf(Field::SectNo).limit) {
    return "its section number is too large for the capture file";
  }
  if (stmt.inputs.size() > inputLimit || stmt.outputs.size() > outputLimit) {
    return "it has too many host variables";
  }
  for (const cliCapHostVars* vars : {&stmt.inputs, &stmt.outputs}) {
    for (const CapHostVar& var : *vars) {
      // This test has to come before hostVarValue, which dereferences the type's row without
      // looking.
      if (!typeRuleOf(var.sqlType)) return "a host variable's type has no name in the file";
      // Blanks at either end of a name would be trimmed away by the reader, so the name would not
      // come back as it was.
      if (var.name.size() > nameLimit || var.name.find_first_of("\r\n") != String::npos ||
          trim(var.name) != std::string_view(var.name) ||
          hostVarValue(var, true).size() > varValueLimit) {
        return "a host variable's name cannot be written";
      }
    }
  }
  return {};
}

// Why the header sections cannot be written so that the reader takes them, or nothing.
std::string_view unwritable(const CapHeader& header) {
  for (const KeyRule& rule : keyRules) {
    if (rule.section == CapSection::Statement) break;
    // The length counts a minus sign too: DEGREE takes up to five characters, so 99999 fits and
    // 100000 does not.
    if (rule.field == Field::Number && header.*rule.number != capNotSet &&
        decimal(header.*rule.number).size() > rule.limit) {
      return rule.name;
    }
    if (rule.field != Field::Text || rule.text == &CapHeader::cliVersion) continue;
    const std::string_view value = header.*rule.text;
    // A Required key must have a value here, but CREATOR may be empty, since only a match demands
    // it. The reader trims these values, hence the test for blanks at the ends.
    if (value.size() > rule.limit || value.find('\n') != std::string_view::npos ||
        trim(value) != value || (rule.need == Need::Required && value.empty())) {
      return rule.name;
    }
  }
  return {};
}

}  // namespace

// On a fault of the file `file` is left as it was. Refused statements are no such fault: they are
// listed in the result, and the others are delivered, so callers that cannot accept a loss must
// look at the list.
CapReadResult readCaptureText(std::string_view text, CapMode mode, CapFile& file) {
  return FileReader(text, mode).read(file);
}

std::optional<String> writeCaptureText(const CapFile& file, std::string_view written,
                                       CapWriteReport& report) {
  // A header that cannot be written stops everything, as no statement is of use without it. The
  // report then holds the name of the key, and the caller gets no text.
  report.headerFault = unwritable(file.header);
  if (!report.headerFault.empty()) return std::nullopt;
  FileWriter writer;
  writer.header(written);
  writer.headerSections(file.header);
  size_t number = 0;
  // Statements are grouped by isolation level and keep their order within a level. With levels CS,
  // UR, CS in memory, the second becomes STATEMENT1, and the first and third become STATEMENT2 and
  // STATEMENT3.
  for (const CapIsolation isolation :
       {CapIsolation::UR, CapIsolation::CS, CapIsolation::RS, CapIsolation::RR, CapIsolation::NC}) {
    for (size_t i = 0; i < file.statements.size(); ++i) {
      const cliCapStmt& stmt = file.statements[i];
      if (stmt.isolation != isolation) continue;
      if (const std::string_view reason = unwritable(stmt); !reason.empty()) {
        // The index is the position in file.statements, not the number in the file, so the caller
        // can find the statement for its log.
        report.skipped.push_back({i, reason});
        continue;
      }
      // The number grows only for statements that are written, so those left out make no gaps.
      writer.statement(++number, stmt);
    }
  }
  return writer.take();
}

// The file's name for a type code, with or without the nullable bit; empty for a type that has
// none. The view points into the constant table and stays valid.
std::string_view capTypeName(int32_t sqlType) {
  const TypeRule* rule = typeRuleOf(sqlType);
  return rule ? rule->name : std::string_view();
}

}  // namespace zn8
