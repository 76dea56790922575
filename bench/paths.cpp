// The benchmark's array insert and one-row query, with the library linked directly (no driver
// manager between), for callgrind to count: only the work itself is collected, so that the
// instructions it reports, over the rows or queries this program prints, are the driver's cost
// of one. Built as zn8managed, the same program reaches the driver through the driver manager,
// for the connect and disconnect as an application pays them.
//
//   valgrind --tool=callgrind --collect-atstart=no zn8paths insert|query [--rows N] CONNECTION
//   valgrind --tool=callgrind --collect-atstart=no zn8managed connect [--rows N] [--holding]
//       CONNECTION
//   zn8managed connect [--rows N] --rounds R [--holding] CONNECTION
//
// With --holding one more connection stays open throughout, as an application that pools its
// connections' transports keeps one: a driver manager frees the driver's environment, and with it
// the pools, with the last connection. With --rounds, outside callgrind, the connects are timed in
// R rounds of N, and the medians of the rounds' wall and CPU milliseconds a connect are printed.
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workload.h"

namespace {

constexpr long tableRows = 5000, defaultRows = 5000, defaultQueries = 500, defaultConnects = 20;

int usage() {
  std::fprintf(stderr,
               "usage: zn8paths insert|query|connect [--rows N] [--rounds R] [--holding] "
               "CONNECTION\n");
  return 2;
}

// A connection made and dropped: its handle, the connect, the disconnect and the handle's free.
// In `rounds` rounds of `times`, each timed, where rounds are asked for.
void connectAndDisconnect(const char* connectionString, long times, long rounds, bool holding) {
  std::optional<bench::Connection> held;
  if (holding) held.emplace(connectionString);
  // Once untimed, so that the loads of the libraries and of the settings are not counted.
  { const bench::Connection made(connectionString); }
  if (rounds == 0) {
    CALLGRIND_TOGGLE_COLLECT;
    for (long time = 0; time < times; ++time) const bench::Connection made(connectionString);
    CALLGRIND_TOGGLE_COLLECT;
    return;
  }
  std::vector<double> walls, cpus;
  for (long round = 0; round < rounds; ++round) {
    const bench::Meter meter;
    for (long time = 0; time < times; ++time) const bench::Connection made(connectionString);
    const bench::Usage used = meter.stop(times);
    walls.push_back(used.wallSeconds * 1000 / double(times));
    cpus.push_back(used.cpuSeconds * 1000 / double(times));
  }
  std::printf("%.3f %.3f\n", bench::medianOf(walls), bench::medianOf(cpus));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string work = argv[1];
  if (work != "insert" && work != "query" && work != "connect") return usage();
  long count = work == "insert" ? defaultRows : work == "query" ? defaultQueries : defaultConnects;
  int at = 2;
  if (std::strcmp(argv[at], "--rows") == 0 && argc > at + 2) {
    count = std::atol(argv[at + 1]);
    at += 2;
  }
  long rounds = 0;
  if (std::strcmp(argv[at], "--rounds") == 0 && argc > at + 2) {
    rounds = std::atol(argv[at + 1]);
    at += 2;
  }
  const bool holding = std::strcmp(argv[at], "--holding") == 0 && argc > at + 1;
  if (holding) ++at;
  const std::string_view connection = argv[at];
  bench::stampsToTheMillisecond = connection.starts_with("DRIVER=sqlite;");
  try {
    if (work == "connect") {
      connectAndDisconnect(argv[at], count, rounds, holding);
      if (rounds == 0) std::printf("%ld\n", count);
      return 0;
    }
    bench::Connection connection(argv[at]);
    bench::createTables(connection, 1);
    bench::insertRows(connection, tableRows);
    // Once untimed, so that what the first execute sets up once is not counted as a row's.
    if (work == "insert") {
      bench::insertRows(connection, bench::arrayRows, bench::insertTable);
      CALLGRIND_TOGGLE_COLLECT;
      bench::insertRows(connection, count, bench::insertTable);
      CALLGRIND_TOGGLE_COLLECT;
    } else {
      bench::queryOneRow(connection, 1, tableRows);
      connection.commit();
      CALLGRIND_TOGGLE_COLLECT;
      bench::queryOneRow(connection, count, tableRows);
      CALLGRIND_TOGGLE_COLLECT;
      connection.commit();
    }
    std::printf("%ld\n", count);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zn8paths: %s\n", e.what());
    return 1;
  }
  return 0;
}
