// A reading made again with the process's trace on, for tests that hold the traced calls, which
// take the general lane, to what the plain calls gave.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "support/odbc.h"

namespace zn8::test {

template <class Result>
struct Traced {
  Result result;
  std::string trace;  // the trace's text
};

// Runs `reading` with the trace written to a file of its own, named after `name`; the trace is
// off and its file gone afterwards.
template <class Reading>
auto readTraced(const std::string& name, Reading reading) -> Traced<decltype(reading())> {
  namespace fs = std::filesystem;
  const fs::path file =
      fs::temp_directory_path() / ("zn8" + name + std::to_string(getpid()) + ".trc");
  const std::string on = "trace=1;TraceFileName=" + file.string();
  EXPECT_EQ(SQLSetEnvAttr(SQL_NULL_HENV, SQL_ATTR_TRACE, sqlText(on), SQL_NTS), SQL_SUCCESS);
  auto result = reading();
  SQLSetEnvAttr(SQL_NULL_HENV, SQL_ATTR_TRACE, sqlText("TRACE=0"), SQL_NTS);
  std::ostringstream trace;
  trace << std::ifstream(file).rdbuf();
  fs::remove(file);
  return {std::move(result), trace.str()};
}

}  // namespace zn8::test
