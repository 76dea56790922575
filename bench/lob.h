// One large binary value from a file to the server and back into a file, with the peak of the
// client's memory. The driver binds both files with its own functions; the yardstick, which has
// none, sends the file with SQLPutData and reads the value with SQLGetData, a piece at a time.
#pragma once

#include <optional>
#include <string>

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

inline constexpr const char* lobOption = "--lob-child";

}  // namespace bench
