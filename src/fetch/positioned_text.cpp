// The texts of the INSERT, UPDATE and DELETE statements that carry out positioned operations.
// Names come from the server's description or from the application's query, so each is written
// delimited; values are markers, or the keyword DEFAULT.
#include "fetch/positioned.h"

namespace zn8 {
namespace {

// Builds each statement's text from the table, names and condition that the caller passes in, and
// keeps no state between calls. The UPDATE and DELETE builders append the condition as it stands,
// so it must bring its own leading space and WHERE, as the two condition builders here do. Markers
// are bound by their place in the text: an UPDATE's assigned values come first, then its
// condition's keys.
constexpr char quote = '"';

String qualified(const BaseTable& table) {
  String out;
  if (!table.schema.empty()) out.append(delimitedIdentifier(table.schema)).append(".");
  return out.append(delimitedIdentifier(table.table));
}

// An empty result marks the first name, since even an empty name adds two quotes. Keys A and B
// with "=?" and " AND " give "A"=? AND "B"=?.
String joined(std::span<const String> names, std::string_view each, std::string_view separator) {
  String out;
  for (const String& name : names) {
    if (!out.empty()) out.append(separator);
    out.append(delimitedIdentifier(name)).append(each);
  }
  return out;
}

// A marker, or the keyword that gives the column its default.
std::string_view valueOf(std::span<const ValueForm> forms, size_t i) {
  // A list shorter than the columns, or empty, leaves the rest as markers. A DEFAULT takes no
  // marker, so the values after it move up one place.
  return i < forms.size() && forms[i] == ValueForm::Default ? "DEFAULT" : "?";
}

}  // namespace

String delimitedIdentifier(std::string_view name) {
  String out;
  out.reserve(name.size() + 2);
  out += quote;
  for (const char c : name) {
    out += c;
    // A quote within the name is doubled so that it doesn't end the identifier: a"b becomes
    // "a""b".
    if (c == quote) out += quote;
  }
  out += quote;
  return out;
}

String insertText(const BaseTable& table, std::span<const String> columns,
                  std::span<const ValueForm> forms) {
  String values;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i != 0) values.append(",");
    values.append(valueOf(forms, i));
  }
  return String("INSERT INTO ")
      .append(qualified(table))
      .append(" (")
      .append(joined(columns, "", ","))
      .append(") VALUES (")
      .append(values)
      .append(")");
}

String updateText(const BaseTable& table, std::span<const String> columns,
                  std::string_view condition, std::span<const ValueForm> forms) {
  String assignments;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i != 0) assignments.append(",");
    assignments.append(delimitedIdentifier(columns[i])).append("=").append(valueOf(forms, i));
  }
  return String("UPDATE ")
      .append(qualified(table))
      .append(" SET ")
      .append(assignments)
      .append(condition);
}

String deleteText(const BaseTable& table, std::string_view condition) {
  return String("DELETE FROM ").append(qualified(table)).append(condition);
}

String currentOfCondition(std::string_view cursorName) {
  return String(" WHERE CURRENT OF ").append(delimitedIdentifier(cursorName));
}

// Needs at least one key, as WHERE is written regardless.
String keyCondition(std::span<const String> keys) {
  return String(" WHERE ").append(joined(keys, "=?", " AND "));
}

String countText(const BaseTable& table, std::span<const ComparedColumn> columns) {
  String condition;
  for (const ComparedColumn& column : columns) {
    if (!condition.empty()) condition.append(" AND ");
    const String name = delimitedIdentifier(column.name);
    switch (column.how) {
      case Comparison::Equal: condition.append(name).append("=?"); break;
      // An equality with null is never true, so this test takes no marker.
      case Comparison::Null: condition.append(name).append(" IS NULL"); break;
      case Comparison::Within:
        // Two markers for one column: the lower bound is included, the upper one is not.
        condition.append(name).append(">=? AND ").append(name).append("<?");
        break;
      case Comparison::EqualAndBlanks:
        // The second marker is the count of trailing blanks, which a blank-padded comparison
        // ignores: "ab" with two blanks gives 4-2=2.
        condition.append(name).append("=? AND LENGTH(").append(name).append(")-LENGTH(RTRIM(");
        condition.append(name).append("))=?");
        break;
      case Comparison::EqualAndLength:
        condition.append(name).append("=? AND LENGTH(").append(name).append(")=?");
        break;
    }
  }
  String out = String("SELECT COUNT(*) FROM ").append(qualified(table));
  // Without columns, every row of the table is counted.
  if (!condition.empty()) out.append(" WHERE ").append(condition);
  return out;
}

}  // namespace zn8
