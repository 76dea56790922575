// The catalog calls of the benchmark's schema, with the library linked directly (no driver
// manager between): under callgrind, only the second to the sixth call on one statement are
// collected, the first having set up what the statement keeps; otherwise the CPU a call over many,
// the system's share of it, and the times a call that the process slept and was woken (waits) or
// was set aside for another (preemptions).
// Each call is the call and the fetch of every row of its result; with --autocommit each call ends
// with its commit, as the benchmark's calls under autocommit do.
//
//   valgrind --tool=callgrind --collect-atstart=no zn8catalog tables|columns|keys [--autocommit]
//       CONNECTION
//   zn8catalog tables|columns|keys [--autocommit] --calls N CONNECTION
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <optional>
#include <string>

#include "catalog.h"

namespace {

constexpr long countedCalls = 5, defaultCalls = 200;

int usage() {
  std::fprintf(stderr,
               "usage: zn8catalog tables|columns|keys [--autocommit] [--calls N] CONNECTION\n");
  return 2;
}

// The process's peak resident size, in KiB.
long peakKib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string work = argv[1];
  using enum bench::CatalogCall;
  const auto which = work == "tables"    ? std::optional(tables)
                     : work == "columns" ? std::optional(columns)
                     : work == "keys"    ? std::optional(primaryKeys)
                                         : std::nullopt;
  if (!which) return usage();
  long calls = defaultCalls;
  int at = 2;
  const bool autocommit = std::strcmp(argv[at], "--autocommit") == 0 && argc > at + 1;
  if (autocommit) ++at;
  if (std::strcmp(argv[at], "--calls") == 0 && argc > at + 2) {
    calls = std::atol(argv[at + 1]);
    at += 2;
  }
  try {
    bench::Connection connection(argv[at]);
    bench::createCatalog(connection);
    connection.setAutocommit(autocommit);
    bench::Statement stmt(connection);
    bench::callCatalog(stmt, *which);
    if (RUNNING_ON_VALGRIND) {
      CALLGRIND_TOGGLE_COLLECT;
      for (long time = 0; time < countedCalls; ++time) bench::callCatalog(stmt, *which);
      CALLGRIND_TOGGLE_COLLECT;
      std::printf("%ld\n", countedCalls);
    } else {
      bench::Meter meter;
      for (long time = 0; time < calls; ++time) bench::callCatalog(stmt, *which);
      const bench::Usage usage = meter.stop(calls);
      const double each = double(calls);
      std::printf(
          "%s: %.1f us of CPU a call (%.1f of it the system's), %.2f waits and %.2f "
          "preemptions a call, over %ld calls, peak resident %ld KiB\n",
          work.c_str(), usage.cpuSeconds * 1e6 / each, usage.systemSeconds * 1e6 / each,
          double(usage.waits) / each, double(usage.preemptions) / each, calls, peakKib());
    }
    connection.commit();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zn8catalog: %s\n", e.what());
    return 1;
  }
  return 0;
}
