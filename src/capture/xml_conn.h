// Client optimization on a connection: its log, and the capture document that it joins.
#pragma once

#include <cctype>
#include <optional>
#include <string_view>

#include "capture/xml.h"

namespace zn8 {

struct cliDbc;

// The categories of the log's lines, as traceLevel names them.
inline constexpr int categoryErrors = 1;
inline constexpr int categoryInfo = 4;
inline constexpr int categoryConfig = 8;
inline constexpr int categoryDetail = 16;
inline constexpr int categoryAlways = 0xFFFF;  // written whatever traceLevel says

// Writes a line of the connection's log, when it has one and the category is asked for.
void coWriteLog(const cliDbc& dbc, int category, std::string_view text);
// The settings in force, under a heading ("Config Details", "New Config Details").
void coLogSettings(const cliDbc& dbc, std::string_view heading);

// Joins the connection to the process's record of `path`, reading the document from the file, or
// from `fetched` (a repository's) when no connection holds it yet.
SQLRETURN coJoinDocument(cliDbc& dbc, std::string_view path, std::optional<String> fetched);
// Whether a connection of the process holds the document of `path` for execution.
bool coHoldsDocument(std::string_view path);

// Joins the connection to the document that its brixelXmlRepository keeps for its
// propertiesGroupId, or lets it run dynamically when the repository cannot give it.
SQLRETURN coJoinRepositoryDocument(cliDbc& dbc);

inline bool coSameKeyword(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace zn8
