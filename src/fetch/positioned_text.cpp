// The texts of the INSERT, UPDATE and DELETE statements that carry out positioned operations.
// Names come from the server's description or from the application's query, so each is written
// delimited; values are always markers.
#include "fetch/positioned.h"

namespace zn8 {
namespace {

constexpr char quote = '"';

String qualified(const BaseTable& table) {
  String out;
  if (!table.schema.empty()) out.append(delimitedIdentifier(table.schema)).append(".");
  return out.append(delimitedIdentifier(table.table));
}

String joined(std::span<const String> names, std::string_view each, std::string_view separator) {
  String out;
  for (const String& name : names) {
    if (!out.empty()) out.append(separator);
    out.append(delimitedIdentifier(name)).append(each);
  }
  return out;
}

}  // namespace

String delimitedIdentifier(std::string_view name) {
  String out;
  out.reserve(name.size() + 2);
  out += quote;
  for (const char c : name) {
    out += c;
    if (c == quote) out += quote;
  }
  out += quote;
  return out;
}

String insertText(const BaseTable& table, std::span<const String> columns) {
  String markers;
  for (size_t i = 0; i < columns.size(); ++i) markers.append(i == 0 ? "?" : ",?");
  return String("INSERT INTO ")
      .append(qualified(table))
      .append(" (")
      .append(joined(columns, "", ","))
      .append(") VALUES (")
      .append(markers)
      .append(")");
}

String updateText(const BaseTable& table, std::span<const String> columns,
                  std::string_view condition) {
  return String("UPDATE ")
      .append(qualified(table))
      .append(" SET ")
      .append(joined(columns, "=?", ","))
      .append(condition);
}

String deleteText(const BaseTable& table, std::string_view condition) {
  return String("DELETE FROM ").append(qualified(table)).append(condition);
}

String currentOfCondition(std::string_view cursorName) {
  return String(" WHERE CURRENT OF ").append(delimitedIdentifier(cursorName));
}

String keyCondition(std::span<const String> keys) {
  return String(" WHERE ").append(joined(keys, "=?", " AND "));
}

}  // namespace zn8
