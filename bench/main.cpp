// Measures the driver of one connection string against a yardstick driver of another, and prints
// the table of what was measured beside its target. Every timed line gives the median of its
// rounds and their spread: a median within the target is met, one over it whose rounds reach
// under it is within the noise, and one whose every round is over it is missed.
//
//   zn8bench [--rows N] [--inserts N] [--big N] [--small N] [--queries N] [--threads N]
//            [--repeats N] [--lob BYTES] [--wide N] [--singles N] [--stream BYTES]
//            [--catalog N] [--scrolls N] [--warm-up N]
//            [--only catalog|scroll|threads|shapes|fetch] [--embedded CONNECTION] CONNECTION
//            [YARDSTICK]
//
// A server's first answers to a query or a procedure new to it come slowly, and the client's code
// after each slow answer runs on colder caches: so the works whose figures showed it (the catalog
// calls, the scrolled fetches, the one-row query) are run `--warm-up` times untimed on each driver
// before their timed repeats, as they are timed. Each shape's reads beside its bare client take
// at least twice `--repeats` rounds of a read and a replay each, and as many more as fit in 15
// seconds of them, up to 40; they are held by the median of the rounds' ratios.
// With `--only catalog` only the catalog calls are measured and printed; with `--only scroll` only
// the scrolled fetches (the open timed with them), their exchanges over rows held, and the peak
// memory of a static cursor scrolled over the big count's rows against the line for peak memory;
// with `--only threads` only the fetch on several threads against the fetch on one; with
// `--only shapes` only the shapes of results, each beside its bare client; with `--only fetch` only
// the fetch of the whole table, through SQLFetch and SQLFetchScroll, and its unconverted read.
// With `--embedded`, the catalog calls under autocommit run on a third driver too, one of an
// embedded engine (whose work runs inside its driver's calls), in turn with the other two, and its
// CPU a call is printed beside theirs.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalog.h"
#include "lob.h"
#include "odbc.h"
#include "proxy.h"
#include "shapes.h"
#include "workload.h"

extern char** environ;

namespace bench {
namespace {

// How much of each work; the defaults are the targets' own counts.
struct Counts {
  long rows = 200000;     // rows of the table that is fetched
  long big = 5000000;     // rows fetched for the peak of memory
  long small = 100000;    // rows fetched for the peak it is compared with
  long inserted = 50000;  // rows of each timed array insert
  long queries = 2000;    // one-row queries timed in each repeat
  long counted = 50;      // one-row queries whose exchanges are counted
  int threads = 4;
  int repeats = 5;  // each work is timed this often, and the median kept
  // Untimed runs of a warmed work before its timed ones: on a server started just before, a
  // catalog call's answer came 3 to 10 times as slowly for its first 350 to 450 calls (7 to 9
  // runs of 50), a scrolled fetch's for its first 5 to 7 runs, a one-row query's for its first 3.
  int warmUps = 10;
  long lobBytes = 1000000000;  // of the value that goes to the server and back; 0: none
  long wide = 50000;           // rows of the shape of long texts
  long singles = 10000;        // rows of each timed insert by single-row executes
  long streamed = 10000000;    // bytes of the value given and read in pieces
  long catalogCalls = 50;      // of each catalog function, timed in each repeat
  long scrolls = 2000;         // scrolled fetches timed in each repeat
  long scrolledRows = 10000;   // of the result that is scrolled over
  bool catalogOnly = false;    // `--only catalog`: the catalog calls alone
  bool scrollOnly = false;     // `--only scroll`: the scrolled fetches and the scrolled peak alone
  bool threadsOnly = false;    // `--only threads`: the fetch on several threads and on one alone
  bool shapesOnly = false;     // `--only shapes`: the shapes and their bare clients alone
  bool fetchOnly = false;  // `--only fetch`: the fetch of the table, its two ways and unconverted
  std::string embedded;    // `--embedded`: an embedded engine's driver, for the catalog calls
};

constexpr double microsecondsASecond = 1e6, kibibytesAMebibyte = 1024;
constexpr const char* peakMemoryOption = "--peak-memory";
constexpr const char* scrolledPeakMemoryOption = "--peak-memory-scrolled";

// A bare client's replays of what the driver sent to read one shape one way, each in a round with
// one of the driver's reads of it.
struct BareFloor {
  double wall = 0;        // the median of the replays' wall seconds
  double cpu = 0;         // the least CPU seconds of the replays: what receiving the replies costs
  double spread = 0;      // the slowest replay over the fastest: how far the server's answers moved
  double driverWall = 0;  // the median of the driver's reads' wall seconds, one a round
  double ratio = 0;       // the median of the rounds' ratios: the driver's read over the replay's
  double error = 0;       // the standard error of those ratios
  double lowest = 0;      // the least of those ratios
  double highest = 0;     // and the greatest
  size_t rounds = 0;
};

// The standard error of the values' mean: how far a load that moves them leaves it uncertain.
double standardErrorOf(const std::vector<double>& values) {
  const size_t count = values.size();
  if (count < 2) return 0;
  double mean = 0, squares = 0;
  for (const double value : values) mean += value / double(count);
  for (const double value : values) squares += (value - mean) * (value - mean);
  return std::sqrt(squares / double(count - 1) / double(count));
}

// The figures of one driver.
struct Figures {
  std::string server;
  Usage insert, fetch, scrolled, unconverted, query, oneAtATime, threads;
  std::vector<double> fetchPairs;    // CPU of each SQLFetchScroll over the SQLFetch just before it
  std::vector<double> threadRounds;  // CPU of each round's fetches at once over the same one by one
  Usage chained, columnWise;         // the same inserts as single rows in chains; the driver's only
  Usage single;                      // single-row executes without a chain
  Usage streamed, tables, columns, scrolling;
  Usage committedTables;  // SQLTables under autocommit
  Usage committedKeys;    // SQLPrimaryKeys under autocommit
  // The same two of the embedded engine's driver, measured in turn with these.
  std::optional<Usage> embeddedCommittedTables, embeddedCommittedKeys;
  std::optional<double> exchanges;  // a query's, if the connection string names its server
  // Those of SQLTables under autocommit: the first call on a server new to the process, a later
  // connection's first call, and its next.
  std::optional<double> newServerCatalogExchanges, firstCatalogExchanges, catalogExchanges;
  std::optional<double> bigMiB, smallMiB;
  std::optional<double> scrolledBigMiB;  // of a static cursor scrolled over the big count's rows
  std::optional<double> heldScrollExchanges;  // of a scrolled fetch over rows the client holds
  std::optional<LobFigures> lob;
  std::vector<std::string> shapeNames;
  std::vector<Usage> shapes;  // each shape read each way, in the order of `readings`
  // The bare client that replays what the driver sent for each of them, beside the driver's reads.
  std::vector<std::optional<BareFloor>> bareFloors;
  // The driver's reads of each shape's rowsets of 1,000 bound row-wise, the same values in the
  // same instructions written row by row, where the reading is a rowset's; nothing for others.
  std::vector<std::optional<Usage>> rowWise;
};

double perRow(const Usage& usage) { return usage.cpuSeconds * microsecondsASecond / usage.rows; }

// The runs' median CPU and median wall, with each run's kept beside them for the lines' spreads.
Usage medianRun(const std::vector<Usage>& runs) {
  Usage median = runs.front();
  median.cpuRounds.clear();
  median.wallRounds.clear();
  for (const Usage& run : runs) {
    median.cpuRounds.push_back(run.cpuSeconds);
    median.wallRounds.push_back(run.wallSeconds);
  }
  median.cpuSeconds = medianOf(median.cpuRounds);
  median.wallSeconds = medianOf(median.wallRounds);
  return median;
}

// One run of those that a median was taken of, as a figure's function reads a run.
Usage roundOf(const Usage& usage, size_t round) {
  Usage one = usage;
  one.cpuSeconds = usage.cpuRounds[round];
  one.wallSeconds = usage.wallRounds[round];
  return one;
}

std::optional<double> exchangesAQuery(const std::string& connectionString, const Counts& counts) {
  auto counter = ExchangeCounter::around(connectionString);
  if (!counter) return std::nullopt;
  Connection connection(counter->connectionString());
  // The prepare and the first executions may cost exchanges of their own, which an application
  // that repeats a query pays once: so two runs that differ only in their number of queries are
  // counted, and their difference is what the extra queries cost.
  const auto run = [&](long times) {
    const long before = counter->exchanges();
    queryOneRow(connection, times, counts.rows);
    const long exchanges = counter->exchanges() - before;
    connection.commit();
    return exchanges;
  };
  constexpr long warmUp = 2;
  const long few = run(warmUp), many = run(warmUp + counts.counted);
  return static_cast<double>(many - few) / counts.counted;
}

// SQLTables under autocommit, each with its rows and its close, through a relay that the process
// has not reached before: the first call of the first connection, which learns where the server
// keeps its catalog procedures; the first call of a second connection; and that one's next call.
void countCatalogExchanges(const std::string& connectionString, Figures& figures) {
  auto counter = ExchangeCounter::around(connectionString);
  if (!counter) return;
  const auto counted = [&](Statement& stmt) {
    const long before = counter->exchanges();
    callCatalog(stmt, CatalogCall::tables);
    return static_cast<double>(counter->exchanges() - before);
  };
  {
    Connection first(counter->connectionString());
    first.setAutocommit(true);
    Statement stmt(first);
    figures.newServerCatalogExchanges = counted(stmt);
  }
  Connection connection(counter->connectionString());
  connection.setAutocommit(true);
  Statement stmt(connection);
  figures.firstCatalogExchanges = counted(stmt);
  figures.catalogExchanges = counted(stmt);
}

// The scrolled fetches of the scrolling work, a second time over the same static cursor, through a
// relay that counts their exchanges: a fetch a cursor's rows have brought needs none.
std::optional<double> exchangesOfAHeldScroll(const std::string& connectionString, long rows,
                                             long fetches) {
  auto counter = ExchangeCounter::around(connectionString);
  if (!counter) return std::nullopt;
  Connection connection(counter->connectionString());
  connection.setAutocommit(false);
  const long exchanges =
      scrollHeldRows(connection, rows, fetches, [&] { return counter->exchanges(); });
  return static_cast<double>(exchanges) / fetches;
}

// The peak is the whole process's, so it is taken in a child of its own for each count.
std::optional<double> peakMiB(const char* self, const std::string& connectionString, long rows,
                              bool scrolled = false) {
  int output[2];
  if (pipe(output) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, output[0]);
  std::string count = std::to_string(rows);
  const char* arguments[] = {self, scrolled ? scrolledPeakMemoryOption : peakMemoryOption,
                             count.c_str(), connectionString.c_str(), nullptr};
  pid_t child = 0;
  int failed = posix_spawn(&child, self, &actions, nullptr, const_cast<char**>(arguments), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(output[1]);
  char reply[64] = {};
  ssize_t got = failed ? 0 : read(output[0], reply, sizeof reply - 1);
  close(output[0]);
  int status = 0;
  if (!failed) waitpid(child, &status, 0);
  if (failed || got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return std::strtod(reply, nullptr) / kibibytesAMebibyte;
}

// The peak of this process's own memory. getrusage's maximum is kept across exec, so a child that
// a large parent starts would report the parent's peak; the kernel's high-water mark of the
// process's memory map starts afresh with the program.
long peakResidentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + std::strlen("VmHWM:"));
  }
  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  return self.ru_maxrss;
}

int reportPeakMemory(long rows, const std::string& connectionString, bool scrolled) {
  Connection connection(connectionString);
  connection.setAutocommit(false);
  Usage usage = scrolled ? scrollWhole(connection, selectMultiplied(rows), rows)
                         : fetchRows(connection, selectMultiplied(rows), true);
  if (usage.rows != rows) throw std::runtime_error("the multiplied query gave too few rows");
  std::printf("%ld\n", peakResidentKiB());
  return 0;
}

// One driver under measurement: its connection string, its connection, and its figures so far.
struct Side {
  std::string connectionString;
  std::unique_ptr<Connection> connection;
  Figures figures;
};

// Each repeat runs `work` on every side in turn, so that a load on the machine that comes and goes
// falls on all of them alike; the median of each side's repeats is kept, with each repeat's
// figures. `warmUps` runs of it on every side in turn come first, untimed: the server's first
// answers to it, not the driver's work.
template <class Work>
void alternate(std::vector<Side>& sides, int repeats, Usage Figures::*into, Work work,
               int warmUps = 0) {
  for (int time = 0; time < warmUps; ++time) {
    for (Side& side : sides) work(side);
  }
  std::vector<std::vector<Usage>> runs(sides.size());
  for (int time = 0; time < repeats; ++time) {
    for (size_t at = 0; at < sides.size(); ++at) runs[at].push_back(work(sides[at]));
  }
  for (size_t at = 0; at < sides.size(); ++at) sides[at].figures.*into = medianRun(runs[at]);
}

// What the driver sent to read a shape, recorded once through the relay, for a bare client to
// replay; nothing if the relay failed.
struct Recording {
  std::unique_ptr<ExchangeCounter> counter;
  std::vector<Exchange> exchanges;
  size_t untimed = 0;  // the connect and what came before the query
};

std::optional<Recording> record(const std::string& connectionString, const Shape& shape,
                                Reading reading) {
  Recording recording{ExchangeCounter::around(connectionString), {}, 0};
  if (!recording.counter) return std::nullopt;
  Connection connection(recording.counter->connectionString());
  recording.untimed = recording.counter->recorded().size();
  readShape(connection, shape, reading);
  recording.exchanges = recording.counter->recorded();
  return recording;
}

// Every shape, read every way, on each side in turn, and the bare client's replay of what the
// driver sent set beside the driver's reads. The server's answers move from one read to the next by
// more than the margin the driver is held to: so the driver's read and a replay make a round, the
// one that goes first taking turns so that neither always follows the other, at least twice as
// many rounds as another work's repeats and as many more as fit in `roundSeconds` of their reads
// (a quick shape has more, a fixed count whatever its ratios), and the driver is held to the median
// of the rounds' ratios. The
// yardstick's reads, and the driver's row-wise ones, come after the first three rounds (twelve
// works over the whole table: three repeats of each keep the run short), and the CPU lines take the
// driver's reads of those rounds, as the yardstick's beside them. The floor is nothing if a replay
// failed.
constexpr double roundSeconds = 15;
constexpr int mostRounds = 40;

void measureShapes(std::vector<Side>& sides, const Counts& counts) {
  std::vector<Shape> shapes;
  for (Side& side : sides) shapes = createShapes(*side.connection, counts.wide);
  const int besideYardstick = std::min(counts.repeats, 3);
  for (const Shape& shape : shapes) {
    for (Side& side : sides) side.figures.shapeNames.push_back(shape.name);
    for (Reading reading : readings) {
      std::optional<Recording> recording = record(sides.front().connectionString, shape, reading);
      std::vector<std::vector<Usage>> runs(sides.size());
      std::vector<Usage> rowWise;
      std::vector<double> driverWalls, bareWalls, ratios;
      double cpuFloor = 0, paired = 0;
      bool replayed = recording.has_value();
      const int fewest = std::max(2 * counts.repeats, besideYardstick);
      for (int round = 0; round < fewest || (round < mostRounds && paired < roundSeconds);
           ++round) {
        std::optional<double> bareWall;
        double cpu = 0;
        const auto replay = [&] {
          if (!replayed) return;
          bareWall = replayExchanges(recording->counter->host(), recording->counter->port(),
                                     recording->exchanges, recording->untimed, &cpu);
          replayed = bareWall.has_value();
        };
        if (round % 2 != 0) replay();
        const Usage read = readShape(*sides.front().connection, shape, reading);
        if (round % 2 == 0) replay();
        driverWalls.push_back(read.wallSeconds);
        paired += read.wallSeconds + bareWall.value_or(0);
        if (bareWall) {
          bareWalls.push_back(*bareWall);
          ratios.push_back(read.wallSeconds / *bareWall);
          cpuFloor = bareWalls.size() == 1 ? cpu : std::min(cpuFloor, cpu);
        }
        if (round >= besideYardstick) continue;
        runs.front().push_back(read);
        for (size_t at = 1; at < sides.size(); ++at) {
          runs[at].push_back(readShape(*sides[at].connection, shape, reading));
        }
        if (reading == Reading::Rowsets) {
          rowWise.push_back(readShape(*sides.front().connection, shape, reading, Binding::RowWise));
        }
      }
      for (size_t at = 0; at < sides.size(); ++at) {
        sides[at].figures.shapes.push_back(medianRun(runs[at]));
      }
      Figures& mine = sides.front().figures;
      mine.rowWise.push_back(rowWise.empty() ? std::nullopt : std::optional(medianRun(rowWise)));
      std::optional<BareFloor> floor;
      if (replayed && !bareWalls.empty()) {
        const auto [fastest, slowest] = std::minmax_element(bareWalls.begin(), bareWalls.end());
        const auto [lowest, highest] = std::minmax_element(ratios.begin(), ratios.end());
        floor = BareFloor{.wall = medianOf(bareWalls),
                          .cpu = cpuFloor,
                          .spread = *fastest > 0 ? *slowest / *fastest : 0,
                          .driverWall = medianOf(driverWalls),
                          .ratio = medianOf(ratios),
                          .error = standardErrorOf(ratios),
                          .lowest = *lowest,
                          .highest = *highest,
                          .rounds = ratios.size()};
      }
      mine.bareFloors.push_back(floor);
    }
  }
}

// The file of an embedded engine's connection string (its Database), with `suffix`.
std::string besideDatabase(const std::string& connectionString, const char* suffix) {
  std::string lower = connectionString;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  const std::string key = "database=";
  size_t at = lower.find(key);
  while (at != std::string::npos && at > 0 && lower[at - 1] != ';') at = lower.find(key, at + 1);
  if (at == std::string::npos)
    throw std::runtime_error("the embedded connection names no Database");
  const size_t start = at + key.size(), end = connectionString.find(';', start);
  return connectionString.substr(start, end == std::string::npos ? end : end - start) + suffix;
}

// The catalog calls, on tables of their own; those under autocommit on the embedded engine's
// driver too, if there is one, in turn with the others.
void measureCatalog(std::vector<Side>& sides, const Counts& counts) {
  for (Side& side : sides) createCatalog(*side.connection);
  alternate(
      sides, counts.repeats, &Figures::tables,
      [&](Side& side) { return listTables(*side.connection, counts.catalogCalls); },
      counts.warmUps);
  alternate(
      sides, counts.repeats, &Figures::columns,
      [&](Side& side) { return listColumns(*side.connection, counts.catalogCalls); },
      counts.warmUps);
  const bool embedded = !counts.embedded.empty();
  if (embedded) {
    sides.push_back({counts.embedded, std::make_unique<Connection>(counts.embedded), {}});
    createEmbeddedCatalog(*sides.back().connection, besideDatabase(counts.embedded, "-keys"));
  }
  alternate(
      sides, counts.repeats, &Figures::committedTables,
      [&](Side& side) { return listTables(*side.connection, counts.catalogCalls, true); },
      counts.warmUps);
  alternate(
      sides, counts.repeats, &Figures::committedKeys,
      [&](Side& side) { return listPrimaryKeys(*side.connection, counts.catalogCalls); },
      counts.warmUps);
  if (embedded) {
    Figures& mine = sides.front().figures;
    mine.embeddedCommittedTables = sides.back().figures.committedTables;
    mine.embeddedCommittedKeys = sides.back().figures.committedKeys;
    sides.pop_back();
  }
  for (Side& side : sides) countCatalogExchanges(side.connectionString, side.figures);
}

// A value streamed in pieces, and the catalog calls, each on tables of their own.
void measureNewerPaths(std::vector<Side>& sides, const Counts& counts) {
  const std::vector<char> value = streamedValue(counts.streamed);
  for (Side& side : sides) createStreamTable(*side.connection);
  alternate(sides, counts.repeats, &Figures::streamed,
            [&](Side& side) { return streamValue(*side.connection, value); });
  measureCatalog(sides, counts);
}

// The scrolled fetches, the open timed with them, and their exchanges over rows held.
void measureScrolling(std::vector<Side>& sides, const Counts& counts) {
  const long scrolled = std::min(counts.scrolledRows, counts.rows);
  alternate(
      sides, counts.repeats, &Figures::scrolling,
      [&](Side& side) { return scrollRows(*side.connection, scrolled, counts.scrolls); },
      counts.warmUps);
  for (Side& side : sides) {
    side.figures.heldScrollExchanges =
        exchangesOfAHeldScroll(side.connectionString, scrolled, counts.scrolls);
  }
}

// The same fetches, each on a thread and a connection of its own, one at a time and all at once,
// in turn within each round, and each way first in every other round, so that a load that comes
// and goes, and what ran just before, fall on both: only their overlap differs. Twice the repeats
// of rounds, each giving its own ratio: a figure of a tenth of a microsecond a row moves with the
// machine by more than the margin between one way's best and the other's.
void measureThreads(std::vector<Side>& sides, const Counts& counts) {
  std::vector<std::vector<Usage>> inTurn(sides.size()), atOnce(sides.size());
  for (int time = 0; time < 2 * counts.repeats; ++time) {
    for (size_t at = 0; at < sides.size(); ++at) {
      for (const bool together : {time % 2 != 0, time % 2 == 0}) {
        (together ? atOnce : inTurn)[at].push_back(
            fetchOnThreads(sides[at].connectionString, counts.threads, together));
      }
      sides[at].figures.threadRounds.push_back(atOnce[at].back().cpuSeconds /
                                               inTurn[at].back().cpuSeconds);
    }
  }
  for (size_t at = 0; at < sides.size(); ++at) {
    sides[at].figures.oneAtATime = medianRun(inTurn[at]);
    sides[at].figures.threads = medianRun(atOnce[at]);
  }
}

// The whole table read unconverted, and into the bound columns by SQLFetch and by
// SQLFetchScroll(SQL_FETCH_NEXT). The two ways do the same work a row, so their runs take turns,
// twice as many as another work's repeats, and each SQLFetchScroll is set beside the SQLFetch just
// before it: a load that comes and goes, the server's answers growing faster as it warms to the
// query, and the caches that the other way's code leaves fall on both of a pair alike (a way that
// ran just before itself runs faster). The median of each way is kept, and the pairs' ratios.
void measureFetch(std::vector<Side>& sides, const Counts& counts) {
  alternate(sides, counts.repeats, &Figures::unconverted,
            [](Side& side) { return fetchRows(*side.connection, selectAll(), false); });
  std::vector<std::vector<Usage>> fetched(sides.size()), scrolled(sides.size());
  for (int time = 0; time < 2 * counts.repeats; ++time) {
    for (size_t at = 0; at < sides.size(); ++at) {
      Connection& connection = *sides[at].connection;
      fetched[at].push_back(fetchRows(connection, selectAll(), true));
      scrolled[at].push_back(fetchRows(connection, selectAll(), true, true));
      sides[at].figures.fetchPairs.push_back(scrolled[at].back().cpuSeconds /
                                             fetched[at].back().cpuSeconds);
    }
  }
  for (size_t at = 0; at < sides.size(); ++at) {
    sides[at].figures.fetch = medianRun(fetched[at]);
    sides[at].figures.scrolled = medianRun(scrolled[at]);
  }
  for (Side& side : sides) {
    if (side.figures.fetch.rows != counts.rows || side.figures.scrolled.rows != counts.rows)
      throw std::runtime_error("the fetch lost rows");
  }
}

void measure(std::vector<Side>& sides, const Counts& counts) {
  const long copies = (std::max(counts.big, counts.small) + counts.rows - 1) / counts.rows;
  for (Side& side : sides) {
    side.connection = std::make_unique<Connection>(side.connectionString);
    side.figures.server = side.connection->serverName();
    if (!counts.catalogOnly) createTables(*side.connection, copies);
  }
  if (counts.catalogOnly) return measureCatalog(sides, counts);
  for (Side& side : sides) insertRows(*side.connection, counts.rows);
  if (counts.scrollOnly) return measureScrolling(sides, counts);
  if (counts.threadsOnly) {
    for (Side& side : sides) side.connection.reset();
    return measureThreads(sides, counts);
  }
  if (counts.shapesOnly) return measureShapes(sides, counts);
  if (counts.fetchOnly) return measureFetch(sides, counts);
  alternate(sides, counts.repeats, &Figures::insert,
            [&](Side& side) { return insertRows(*side.connection, counts.inserted, insertTable); });
  // The yardstick has no chains, so these run on the driver alone.
  std::vector<Side> mine(1);
  mine.front().connection = std::move(sides.front().connection);
  alternate(mine, counts.repeats, &Figures::chained, [&](Side& side) {
    return insertRowByRow(*side.connection, counts.inserted, Chaining::chained);
  });
  alternate(mine, counts.repeats, &Figures::columnWise, [&](Side& side) {
    return insertRowByRow(*side.connection, counts.inserted, Chaining::columnWise);
  });
  sides.front().connection = std::move(mine.front().connection);
  sides.front().figures.chained = mine.front().figures.chained;
  sides.front().figures.columnWise = mine.front().figures.columnWise;
  // What an application without chains does for the same rows, on both.
  alternate(sides, counts.repeats, &Figures::single, [&](Side& side) {
    return insertRowByRow(*side.connection, counts.singles, Chaining::none);
  });
  measureFetch(sides, counts);
  measureScrolling(sides, counts);
  measureNewerPaths(sides, counts);
  measureShapes(sides, counts);
  alternate(
      sides, counts.repeats, &Figures::query,
      [&](Side& side) {
        Usage usage = queryOneRow(*side.connection, counts.queries, counts.rows);
        side.connection->commit();
        return usage;
      },
      counts.warmUps);
  for (Side& side : sides) {
    side.connection.reset();
    side.figures.exchanges = exchangesAQuery(side.connectionString, counts);
  }
  measureThreads(sides, counts);
}

std::string number(std::optional<double> value, const char* unit, int decimals = 2) {
  if (!value) return "-";
  char text[64];
  std::snprintf(text, sizeof text, "%.*f%s", decimals, *value, unit);
  return text;
}

// One line: what, the driver's figure, what it is compared with, their ratio, the target, how the
// figure stands against it, and what else stands beside them.
void printLine(const std::string& what, std::optional<double> mine, std::optional<double> against,
               std::optional<double> ratio, const char* unit, const std::string& target,
               const char* verdict, const std::string& after) {
  std::printf("%-44s %12s %12s %7s  %-22s %s%s%s\n", what.c_str(), number(mine, unit).c_str(),
              number(against, unit).c_str(), number(ratio, "").c_str(), target.c_str(), verdict,
              after.empty() || after.starts_with(' ') ? "" : "  ", after.c_str());
}

// A line whose ratio is given, not the one figure over the other: the median of paired ratios.
void line(const std::string& what, std::optional<double> mine, std::optional<double> against,
          std::optional<double> ratio, const char* unit, const std::string& target,
          std::optional<bool> met, const std::string& after = "") {
  printLine(what, mine, against, ratio, unit, target, !met ? "-" : *met ? "met" : "MISSED", after);
}

void line(const std::string& what, std::optional<double> mine, std::optional<double> against,
          const char* unit, const std::string& target, std::optional<bool> met,
          const std::string& after = "") {
  std::optional<double> ratio;
  if (mine && against && *against > 0) ratio = *mine / *against;
  line(what, mine, against, ratio, unit, target, met, after);
}

// How a timed figure stands against its limit. Its rounds move with the machine's load: the
// median decides, and a median over the limit whose rounds reach under it is a figure that the
// load moved by more than it is over, within the noise rather than missed.
const char* verdictOf(double median, double lowest, double limit) {
  if (median <= limit) return "met";
  return lowest <= limit ? "within the noise" : "MISSED";
}

// The rounds of a figure, lowest to highest, for the end of its line.
std::string spreadOf(const std::vector<double>& rounds, size_t count = 0) {
  if (rounds.size() < 2) return "";
  const auto [lowest, highest] = std::minmax_element(rounds.begin(), rounds.end());
  char text[64];
  std::snprintf(text, sizeof text, "%zu rounds %.2f to %.2f", count ? count : rounds.size(),
                *lowest, *highest);
  return text;
}

std::string joined(const std::string& first, std::string second) {
  second.erase(0, second.find_first_not_of(' '));
  return first.empty() || second.empty() ? first + second : first + "; " + second;
}

// Runs that took turns are set beside each other round by round; those that did not, each run of
// the one beside each of the other's, so that the spread is the widest that the two give.
enum class Pairing : bool { Unpaired, ByRound };

// A line of timed runs: the driver's median figure and that of what it is set against, the median
// of the rounds' ratios with their spread, and, where there is a limit, how the rounds stand
// against it. Without anything to set it against, the spread is the driver's own rounds'.
template <class Figure>
void timedLine(const std::string& what, const Usage& mine, const Usage* against, Figure figure,
               const std::string& target, std::optional<double> limit, Pairing pairing,
               const std::string& after = "") {
  std::vector<double> ratios, own;
  for (size_t round = 0; round < mine.cpuRounds.size(); ++round) {
    const double value = figure(roundOf(mine, round));
    own.push_back(value);
    if (!against) continue;
    for (size_t other = 0; other < against->cpuRounds.size(); ++other) {
      if (pairing == Pairing::ByRound && other != round) continue;
      const double otherValue = figure(roundOf(*against, other));
      if (otherValue > 0) ratios.push_back(value / otherValue);
    }
  }
  const double value = figure(mine);
  const std::optional<double> otherValue = against ? std::optional(figure(*against)) : std::nullopt;
  std::optional<double> ratio;
  if (!ratios.empty()) {
    ratio = medianOf(ratios);
  } else if (otherValue && *otherValue > 0) {
    ratio = value / *otherValue;
  }
  const char* verdict = "-";
  if (limit && ratio) {
    verdict =
        verdictOf(*ratio, ratios.empty() ? *ratio : *std::ranges::min_element(ratios), *limit);
  }
  printLine(what, value, otherValue, ratio, "", target, verdict,
            joined(spreadOf(against ? ratios : own), after));
}

// The same figure of the yardstick's, where there is one.
const Usage* yardsticks(const std::optional<Figures>& yardstick, Usage Figures::*field) {
  return yardstick ? &(*yardstick.*field) : nullptr;
}

std::string sizeText(long bytes) {
  return bytes >= 1000000 ? std::to_string(bytes / 1000000) + " MB"
                          : std::to_string(bytes) + " byte";
}

// Bytes a second over both directions, and each direction's time.
std::optional<double> lobMiBps(const std::optional<LobFigures>& lob, long bytes) {
  if (!lob || !lob->identical) return std::nullopt;
  return double(bytes) / (1 << 20) / (lob->toServerSeconds + lob->fromServerSeconds);
}

void printLob(const Figures& mine, const std::optional<Figures>& yardstick, const Counts& counts) {
  const std::string size = sizeText(counts.lobBytes);
  const auto other = yardstick ? lobMiBps(yardstick->lob, counts.lobBytes) : std::nullopt;
  line(size + " BLOB file<->server, MiB/s (yardstick)", lobMiBps(mine.lob, counts.lobBytes), other,
       "", "beside the yardstick", std::nullopt);
  const auto peak = mine.lob ? std::optional(mine.lob->peakMiB) : std::nullopt;
  line("the same, client peak MiB", peak, std::nullopt, "", "< 64",
       peak && mine.lob->identical ? std::optional(*peak < 64) : std::nullopt);
  const auto describe = [](const char* who, const std::optional<LobFigures>& lob) {
    if (!lob) return std::printf("%s: the large value could not be moved\n", who), void();
    std::printf("%s: to the server %.2f s, back %.2f s, CPU %.2f s, peak %.1f MiB, %s\n", who,
                lob->toServerSeconds, lob->fromServerSeconds, lob->cpuSeconds, lob->peakMiB,
                lob->identical ? "identical" : "NOT IDENTICAL");
  };
  describe("driver, large value", mine.lob);
  if (yardstick) describe("yardstick, large value", yardstick->lob);
}

double perCall(const Usage& usage) { return usage.cpuSeconds * microsecondsASecond / usage.rows; }
double wallPerCall(const Usage& usage) {
  return usage.wallSeconds * microsecondsASecond / usage.rows;
}

// The catalog calls, beside the yardstick.
void printCatalog(const Figures& mine, const std::optional<Figures>& yardstick) {
  const std::string tables = std::to_string(catalogTables) + " tables",
                    columns = std::to_string(catalogTables * catalogColumns) + " columns";
  timedLine("SQLTables, " + tables + ", CPU a call", mine.tables,
            yardsticks(yardstick, &Figures::tables), perCall, "beside the yardstick", std::nullopt,
            Pairing::ByRound);
  timedLine("the same, wall a call (yardstick)", mine.tables,
            yardsticks(yardstick, &Figures::tables), wallPerCall, "beside the yardstick",
            std::nullopt, Pairing::ByRound);
  // The embedded engine's driver's figure, after the line's own: its engine does inside the call
  // what a server does for the others, and it has no exchanges to count.
  const bool embedded = mine.embeddedCommittedTables.has_value();
  const auto embeddedCpu = [&](const std::optional<Usage>& usage) {
    return embedded ? "  SQLite's driver " +
                          number(usage ? std::optional(perCall(*usage)) : std::nullopt, "") +
                          " (its engine inside the call)"
                    : std::string();
  };
  const std::string noExchanges = embedded ? "  SQLite's driver - (an embedded engine)" : "";
  timedLine("SQLTables under autocommit, CPU a call", mine.committedTables,
            yardsticks(yardstick, &Figures::committedTables), perCall, "<= 0.90 of yardstick", 0.90,
            Pairing::ByRound, embeddedCpu(mine.embeddedCommittedTables));
  const auto exchangesWithin = [](std::optional<double> exchanges) -> std::optional<bool> {
    if (!exchanges) return std::nullopt;
    return *exchanges <= 1;
  };
  line("the same, exchanges, first on a new server", mine.newServerCatalogExchanges,
       yardstick ? yardstick->newServerCatalogExchanges : std::nullopt, "", "beside the yardstick",
       std::nullopt, noExchanges);
  line("the same, exchanges, a connection's first call", mine.firstCatalogExchanges,
       yardstick ? yardstick->firstCatalogExchanges : std::nullopt, "", "<= 1",
       exchangesWithin(mine.firstCatalogExchanges), noExchanges);
  line("the same, exchanges, its next call", mine.catalogExchanges,
       yardstick ? yardstick->catalogExchanges : std::nullopt, "", "<= 1",
       exchangesWithin(mine.catalogExchanges), noExchanges);
  timedLine("SQLColumns, " + columns + ", CPU a call", mine.columns,
            yardsticks(yardstick, &Figures::columns), perCall, "beside the yardstick", std::nullopt,
            Pairing::ByRound);
  timedLine("the same, wall a call (yardstick)", mine.columns,
            yardsticks(yardstick, &Figures::columns), wallPerCall, "beside the yardstick",
            std::nullopt, Pairing::ByRound);
  timedLine("SQLPrimaryKeys under autocommit, CPU a call", mine.committedKeys,
            yardsticks(yardstick, &Figures::committedKeys), perCall, "<= 0.90 of yardstick", 0.90,
            Pairing::ByRound, embeddedCpu(mine.embeddedCommittedKeys));
}

// The scrolled fetches, the open timed with them, beside the yardstick, and their exchanges over
// rows held.
void printScrolling(const Figures& mine, const std::optional<Figures>& yardstick) {
  const Usage* other = yardsticks(yardstick, &Figures::scrolling);
  timedLine("scrolled fetch, CPU a fetch (yardstick)", mine.scrolling, other, perCall,
            "<= 0.50 of yardstick", 0.50, Pairing::ByRound);
  timedLine("the same, wall a fetch (yardstick)", mine.scrolling, other, wallPerCall,
            "beside the yardstick", std::nullopt, Pairing::ByRound);
  line("the same over rows held, exchanges a fetch", mine.heldScrollExchanges,
       yardstick ? yardstick->heldScrollExchanges : std::nullopt, "", "0",
       mine.heldScrollExchanges ? std::optional(*mine.heldScrollExchanges == 0) : std::nullopt);
}

// The peak of a static cursor scrolled over the big count's rows, against the line for peak memory.
void printScrolledPeak(const Figures& mine, const std::string& what) {
  line(what, mine.scrolledBigMiB, mine.smallMiB, "", "< 32, <= 1.10 of it",
       mine.scrolledBigMiB && mine.smallMiB
           ? std::optional(*mine.scrolledBigMiB < 32 &&
                           *mine.scrolledBigMiB <= *mine.smallMiB * 1.10)
           : std::nullopt);
}

// The value streamed in pieces, the catalog calls and the scrolled fetches, beside the yardstick.
void printNewerPaths(const Figures& mine, const std::optional<Figures>& yardstick,
                     const Counts& counts) {
  const auto mebibytes = [](const Usage& usage) { return usage.rows / double(1 << 20); };
  const auto cpuAMiB = [&](const Usage& usage) {
    return usage.cpuSeconds * 1e3 / mebibytes(usage);
  };
  const auto mibASecond = [&](const Usage& usage) { return mebibytes(usage) / usage.wallSeconds; };
  const std::string value =
      sizeText(counts.streamed) + " in " + std::to_string(streamPiece >> 10) + " KiB pieces";
  const Usage* other = yardsticks(yardstick, &Figures::streamed);
  timedLine(value + ", CPU ms a MiB", mine.streamed, other, cpuAMiB, "<= 0.20 of yardstick", 0.20,
            Pairing::ByRound);
  timedLine("the same, MiB/s both ways (yardstick)", mine.streamed, other, mibASecond,
            "beside the yardstick", std::nullopt, Pairing::ByRound);
  printCatalog(mine, yardstick);
  printScrolling(mine, yardstick);
}

// How much slower than the bare client a shape may read.
constexpr double bareMargin = 1.05;

// Client CPU a row of each shape and reading, against the yardstick's.
void printShapes(const Figures& mine, const std::optional<Figures>& yardstick) {
  size_t at = 0;
  for (const std::string& shape : mine.shapeNames) {
    for (Reading reading : readings) {
      if (at >= mine.shapes.size()) return;
      const double limit = reading == Reading::Rowsets ? 0.10 : 0.50;
      const double cpu = perRow(mine.shapes[at]);
      auto other = yardstick ? std::optional(perRow(yardstick->shapes[at])) : std::nullopt;
      const std::optional<BareFloor> floor =
          at < mine.bareFloors.size() ? mine.bareFloors[at] : std::nullopt;
      // What receiving the replies alone costs, without a value converted or an ODBC call: where
      // it is over the limit, no driver's fetch can meet it, and the target says so.
      std::optional<double> bareCpu;
      if (floor && mine.shapes[at].rows > 0)
        bareCpu = floor->cpu * microsecondsASecond / double(mine.shapes[at].rows);
      const bool underReceiving = bareCpu && other && *bareCpu > *other * limit;
      // The same values bound row-wise take the same instructions: where they meet the limit and
      // the rows bound column-wise don't, what is over it is the writes scattered over the
      // columns' arrays, and the target says so.
      const std::optional<Usage> rowWise =
          at < mine.rowWise.size() ? mine.rowWise[at] : std::nullopt;
      const std::optional<double> rowWiseCpu =
          rowWise ? std::optional(perRow(*rowWise)) : std::nullopt;
      const bool scattered =
          rowWiseCpu && other && cpu > *other * limit && *rowWiseCpu <= *other * limit;
      char target[112];
      std::snprintf(target, sizeof target, "<= %.2f of yardstick%s%s", limit,
                    underReceiving ? "; receiving alone is over it" : "",
                    scattered ? "; row-wise meets it: column-wise's scattered writes" : "");
      timedLine(shape + ", " + nameOf(reading) + ", CPU a row", mine.shapes[at],
                yardstick ? &yardstick->shapes[at] : nullptr, perRow, target, limit,
                Pairing::ByRound);
      // A row a call, or a value a call, the driver makes calls that the bare client has nothing
      // of: their CPU is this reading's over the same shape's rowsets of 1,000, which convert the
      // same values. Where it is over the margin by itself, the driver's wall is held to the margin
      // and the calls' CPU on top, and the target says so with the figure.
      std::optional<double> callsCpu;
      if (reading != Reading::Rowsets && floor) {
        const Usage& rowsets = mine.shapes[at - (reading == Reading::RowAtATime ? 1 : 2)];
        const double seconds = (perRow(mine.shapes[at]) - perRow(rowsets)) *
                               double(mine.shapes[at].rows) / microsecondsASecond;
        if (seconds > floor->wall * (bareMargin - 1)) callsCpu = seconds;
      }
      // The walls are the medians of the driver's reads and of the replays, the ratio the median
      // of the rounds' own ratios, which the target holds. Where the replays themselves moved by
      // more than the margin, the target says so, with how far: the rounds' ratios then spread
      // by as much, and only their median tells the driver's cost apart. A median over the margin
      // by less than twice its error is a miss that the server's answers moving can't tell from
      // the driver's cost, and the target says that too.
      const double allowed = bareMargin + (callsCpu && floor ? *callsCpu / floor->wall : 0);
      char bareTarget[176];
      int written = callsCpu ? std::snprintf(bareTarget, sizeof bareTarget,
                                             "<= %.2f + its calls' %.3f s", bareMargin, *callsCpu)
                             : std::snprintf(bareTarget, sizeof bareTarget,
                                             "<= %.2f of bare client", bareMargin);
      if (floor) {
        written += std::snprintf(bareTarget + written, sizeof bareTarget - size_t(written),
                                 "; %zu rounds, 2 errors %.2f", floor->rounds, 2 * floor->error);
      }
      if (floor && floor->spread > bareMargin) {
        written += std::snprintf(bareTarget + written, sizeof bareTarget - size_t(written),
                                 " (its replays moved %.2f)", floor->spread);
      }
      if (floor && floor->ratio > allowed && floor->ratio - 2 * floor->error <= allowed) {
        std::snprintf(bareTarget + written, sizeof bareTarget - size_t(written),
                      ", over it within 2 errors: the server's answers moved");
      }
      printLine("  the same, wall s (bare client)",
                floor ? floor->driverWall : mine.shapes[at].wallSeconds,
                floor ? std::optional(floor->wall) : std::nullopt,
                floor ? std::optional(floor->ratio) : std::nullopt, "", bareTarget,
                floor ? verdictOf(floor->ratio, floor->lowest, allowed) : "-",
                floor ? spreadOf({floor->lowest, floor->highest}, floor->rounds) : "");
      if (reading == Reading::Rowsets) {
        line("  receiving alone, CPU a row (bare client)", bareCpu, other, "",
             "beside the yardstick", std::nullopt);
        // Read in the same rounds as the yardstick's.
        if (rowWise) {
          timedLine("  bound row-wise, CPU a row (yardstick)", *rowWise,
                    yardstick ? &yardstick->shapes[at] : nullptr, perRow, "beside the yardstick",
                    std::nullopt, Pairing::ByRound);
        }
      }
      ++at;
    }
  }
}

// Against the same threads' fetches one at a time, so that only their overlap differs: the median
// of each way, and the rounds' median ratio held to the margin, with twice the ratios' standard
// error and the ratios' spread.
void printThreads(const Figures& mine, const Counts& counts) {
  const double threadCpu = perRow(mine.threads), aloneCpu = perRow(mine.oneAtATime);
  const std::vector<double>& rounds = mine.threadRounds;
  const double median = medianOf(rounds);
  char target[80];
  std::snprintf(target, sizeof target, "<= 1.20 of one by one; %zu rounds, 2 errors %.2f",
                rounds.size(), 2 * standardErrorOf(rounds));
  printLine(std::to_string(counts.threads) + " threads, CPU a row (one by one)", threadCpu,
            aloneCpu, median, "", target,
            verdictOf(median, *std::ranges::min_element(rounds), 1.20), spreadOf(rounds));
}

// The fetch of the whole table, beside the yardstick, its SQLFetchScroll beside its SQLFetch, and
// its wall beside the unconverted read.
void printFetch(const Figures& mine, const std::optional<Figures>& yardstick,
                const Counts& counts) {
  timedLine("fetch " + std::to_string(counts.rows) + " rows, CPU a row (yardstick)", mine.fetch,
            yardsticks(yardstick, &Figures::fetch), perRow, "<= 0.10 of yardstick", 0.10,
            Pairing::ByRound);
  // The pairs' median ratio, against 1.00 and twice the ratios' standard error: the two ways do the
  // same work a row, and a load that moves the pairs' ratios more than that can't tell them apart.
  const std::vector<double>& pairs = mine.fetchPairs;
  const size_t count = pairs.size();
  const double median = medianOf(pairs);
  const double error = standardErrorOf(pairs);
  char target[64];
  std::snprintf(target, sizeof target, "<= 1.00, +%.2f (2 errors of %zu pairs)", 2 * error, count);
  printLine("the same by SQLFetchScroll, CPU (SQLFetch)", median, 1.0, median, "", target,
            verdictOf(median, *std::ranges::min_element(pairs), 1.00 + 2 * error), spreadOf(pairs));
  // The unconverted reads took turns with the yardstick's, not with these.
  timedLine(
      "the same, wall s (unconverted read)", mine.fetch, &mine.unconverted,
      [](const Usage& usage) { return usage.wallSeconds; }, "<= 1.30 of unconverted", 1.30,
      Pairing::Unpaired);
}

void print(const Figures& mine, const std::optional<Figures>& yardstick, const Counts& counts) {
  auto other = [&](auto field) -> std::optional<double> {
    return yardstick ? std::optional(field(*yardstick)) : std::nullopt;
  };
  std::printf("driver on %s; yardstick on %s; arrays of %ld rows; times in microseconds\n\n",
              mine.server.c_str(), yardstick ? yardstick->server.c_str() : "none", arrayRows);
  std::printf("%-44s %12s %12s %7s  %-22s %s\n", "work", "driver", "against", "ratio", "target",
              "");
  if (counts.catalogOnly) return printCatalog(mine, yardstick);
  if (counts.scrollOnly) {
    printScrolling(mine, yardstick);
    return printScrolledPeak(mine, "peak MiB, static, " + std::to_string(counts.big) +
                                       " rows scrolled (" + std::to_string(counts.small) + ")");
  }
  if (counts.threadsOnly) {
    printThreads(mine, counts);
    if (yardstick) {
      std::printf("\nyardstick: %d threads CPU a row %.2f (one by one %.2f)\n", counts.threads,
                  perRow(yardstick->threads), perRow(yardstick->oneAtATime));
    }
    return;
  }
  if (counts.shapesOnly) return printShapes(mine, yardstick);
  printFetch(mine, yardstick, counts);
  if (counts.fetchOnly) return;

  const Usage* otherInsert = yardsticks(yardstick, &Figures::insert);
  const Usage* otherSingle = yardsticks(yardstick, &Figures::single);
  timedLine("array insert, CPU a row (yardstick)", mine.insert, otherInsert, perRow,
            "<= 0.25 of yardstick", 0.25, Pairing::ByRound);
  const auto rowsASecond = [](const Usage& usage) { return usage.rows / usage.wallSeconds; };
  timedLine("single-row insert, CPU a row (yardstick)", mine.single, otherSingle, perRow,
            "beside the yardstick", std::nullopt, Pairing::ByRound);
  timedLine("the same, rows a second (yardstick)", mine.single, otherSingle, rowsASecond,
            "beside the yardstick", std::nullopt, Pairing::ByRound);
  // The chains ran on the driver alone, after the array insert: no round of theirs took turns
  // with another's.
  for (const auto& [name, usage] :
       {std::pair{"chained", &mine.chained}, std::pair{"column-wise", &mine.columnWise}}) {
    timedLine(std::string(name) + " insert, rows a second (array insert)", *usage, &mine.insert,
              rowsASecond, "beside the array insert", std::nullopt, Pairing::Unpaired);
    timedLine(std::string(name) + " insert, rows a second (single rows)", *usage, &mine.single,
              rowsASecond, "beside single rows", std::nullopt, Pairing::Unpaired);
    timedLine(std::string(name) + " insert, CPU a row (yardstick array)", *usage, otherInsert,
              perRow, "beside the yardstick", std::nullopt, Pairing::Unpaired);
    timedLine(std::string(name) + " insert, CPU a row (yardstick single)", *usage, otherSingle,
              perRow, "beside the yardstick", std::nullopt, Pairing::Unpaired);
  }
  auto otherExchanges = other([](const Figures& f) { return f.exchanges.value_or(0); });
  line("one-row query, exchanges (yardstick)", mine.exchanges, otherExchanges, "", "1",
       mine.exchanges ? std::optional(*mine.exchanges <= 1.0) : std::nullopt);
  timedLine("one-row query, CPU a query (yardstick)", mine.query,
            yardsticks(yardstick, &Figures::query), perRow, "<= 0.60 of yardstick", 0.60,
            Pairing::ByRound);
  line("peak MiB, " + std::to_string(counts.big) + " rows (" + std::to_string(counts.small) +
           " rows)",
       mine.bigMiB, mine.smallMiB, "", "< 32, <= 1.10 of it",
       mine.bigMiB && mine.smallMiB
           ? std::optional(*mine.bigMiB < 32 && *mine.bigMiB <= *mine.smallMiB * 1.10)
           : std::nullopt);
  printScrolledPeak(mine, "the same, a static cursor scrolled over them");
  printThreads(mine, counts);
  printNewerPaths(mine, yardstick, counts);
  printShapes(mine, yardstick);
  if (counts.lobBytes > 0) printLob(mine, yardstick, counts);
  if (yardstick) {
    std::printf(
        "\nyardstick: fetch wall %.2f s (unconverted %.2f s), insert %.2f s, %s threads "
        "CPU a row %.2f (one by one %.2f)\n",
        yardstick->fetch.wallSeconds, yardstick->unconverted.wallSeconds,
        yardstick->insert.wallSeconds, std::to_string(counts.threads).c_str(),
        perRow(yardstick->threads), perRow(yardstick->oneAtATime));
  }
  std::printf(
      "driver: insert %.2f s, one-row query %.1f us wall, unconverted read CPU a row %.2f\n",
      mine.insert.wallSeconds, mine.query.wallSeconds * microsecondsASecond / mine.query.rows,
      perRow(mine.unconverted));
}

[[noreturn]] void usage(const char* self) {
  std::fprintf(
      stderr,
      "usage: %s [--rows N] [--inserts N] [--big N] [--small N] [--queries N] [--threads N] "
      "[--repeats N] [--lob BYTES] [--wide N] [--singles N] [--stream BYTES] [--catalog N] "
      "[--scrolls N] [--warm-up N] [--only catalog|scroll|threads|shapes|fetch] "
      "[--embedded CONNECTION] "
      "CONNECTION [YARDSTICK]\n",
      self);
  std::exit(2);
}

int run(int argc, char** argv) {
  if (argc == 4 && (std::strcmp(argv[1], peakMemoryOption) == 0 ||
                    std::strcmp(argv[1], scrolledPeakMemoryOption) == 0)) {
    return reportPeakMemory(std::atol(argv[2]), argv[3],
                            std::strcmp(argv[1], scrolledPeakMemoryOption) == 0);
  }
  if (argc == 5 && std::strcmp(argv[1], lobOption) == 0) {
    return reportLob(std::atoll(argv[2]), std::strcmp(argv[3], "files") == 0, argv[4]);
  }
  Counts counts;
  const std::map<std::string, long*> longs = {
      {"--rows", &counts.rows},        {"--big", &counts.big},
      {"--small", &counts.small},      {"--queries", &counts.queries},
      {"--inserts", &counts.inserted}, {"--lob", &counts.lobBytes},
      {"--wide", &counts.wide},        {"--singles", &counts.singles},
      {"--stream", &counts.streamed},  {"--catalog", &counts.catalogCalls},
      {"--scrolls", &counts.scrolls}};
  const std::map<std::string, int*> ints = {{"--threads", &counts.threads},
                                            {"--repeats", &counts.repeats},
                                            {"--warm-up", &counts.warmUps}};
  const std::map<std::string, bool*> parts = {{"catalog", &counts.catalogOnly},
                                              {"scroll", &counts.scrollOnly},
                                              {"threads", &counts.threadsOnly},
                                              {"shapes", &counts.shapesOnly},
                                              {"fetch", &counts.fetchOnly}};
  std::vector<std::string> connections;
  for (int at = 1; at < argc; ++at) {
    std::string argument = argv[at];
    if (longs.count(argument) && at + 1 < argc) {
      *longs.at(argument) = std::atol(argv[++at]);
    } else if (argument == "--embedded" && at + 1 < argc) {
      counts.embedded = argv[++at];
    } else if (argument == "--only" && at + 1 < argc && parts.count(argv[at + 1])) {
      *parts.at(argv[++at]) = true;
    } else if (ints.count(argument) && at + 1 < argc) {
      *ints.at(argument) = std::atoi(argv[++at]);
    } else if (argument.starts_with("--")) {
      usage(argv[0]);
    } else {
      connections.push_back(argument);
    }
  }
  if (connections.empty() || connections.size() > 2 || counts.rows <= 0 || counts.queries <= 0 ||
      counts.inserted <= 0 || counts.wide <= 0 || counts.threads <= 0 || counts.repeats <= 0 ||
      counts.singles <= 0 || counts.streamed <= 0 || counts.catalogCalls <= 0 ||
      counts.scrolls <= 0 || counts.warmUps < 0) {
    usage(argv[0]);
  }
  counts.counted = std::min(counts.counted, counts.queries);
  // The children that measure memory run this same program.
  const char* self = "/proc/self/exe";
  std::vector<Side> sides;
  for (const std::string& connection : connections) sides.push_back({connection, nullptr, {}});
  measure(sides, counts);
  // Only the driver's peak counts; the yardstick may keep a whole result in memory.
  Figures& mine = sides.front().figures;
  const bool part = counts.catalogOnly || counts.scrollOnly || counts.threadsOnly ||
                    counts.shapesOnly || counts.fetchOnly;
  if (part) counts.lobBytes = 0;
  if (!counts.catalogOnly && !counts.threadsOnly && !counts.shapesOnly && !counts.fetchOnly) {
    if (!counts.scrollOnly) mine.bigMiB = peakMiB(self, connections[0], counts.big);
    mine.smallMiB = peakMiB(self, connections[0], counts.small);
    mine.scrolledBigMiB = peakMiB(self, connections[0], counts.big, true);
  }
  if (counts.lobBytes > 0) {
    // The driver binds its files; the yardstick has no such functions.
    for (Side& side : sides) {
      const bool driver = &side == &sides.front();
      side.figures.lob = measureLob(self, counts.lobBytes, driver, side.connectionString);
    }
  }
  std::optional<Figures> yardstick;
  if (sides.size() == 2) yardstick = sides.back().figures;
  print(mine, yardstick, counts);
  return 0;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  try {
    return bench::run(argc, argv);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "zn8bench: %s\n", failure.what());
    return 1;
  }
}
