// One large binary value from a file to the server and back into a file, with the peak of the
// client's memory. The driver binds both files with its own functions; the yardstick, which has
// none, sends the file with SQLPutData and reads the value with SQLGetData, a piece at a time.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "odbc.h"
#include "workload.h"

namespace bench {

struct LobFigures {
  double toServerSeconds = 0;  // wall time of the INSERT, from the file
  double fromServerSeconds = 0;
  double cpuSeconds = 0;  // of both directions, this process's user and system time
  double peakMiB = 0;     // VmHWM of the process that moved the value
  bool identical = false;
};

// Runs in a process of its own, so that the peak is this work's alone; prints its figures.
int reportLob(long long bytes, bool throughFiles, const std::string& connectionString);
// Starts such a process (`self` is this program) and reads its figures.
std::optional<LobFigures> measureLob(const char* self, long long bytes, bool throughFiles,
                                     const std::string& connectionString);

// A smaller value streamed through the calls that most client libraries use, on a connection of the
// caller's: a value of `bytes` pseudo-random bytes.
std::vector<char> streamedValue(long bytes);
// Makes the table of the streamed value afresh, a BLOB on the driver's server and bytea on
// PostgreSQL.
void createStreamTable(Connection& connection);
// The value given at execution in pieces of streamPiece bytes (SQLPutData) and committed, then
// read back by SQLGetData in pieces of the same size, each compared with what was sent. The
// usage's rows are the value's bytes.
Usage streamValue(Connection& connection, const std::vector<char>& value);
inline constexpr size_t streamPiece = 64 << 10;

inline constexpr const char* lobOption = "--lob-child";

}  // namespace bench
