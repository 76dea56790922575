// The work that the benchmark measures, each on a connection that the caller opens.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "odbc.h"

namespace bench {

// Every array, of parameters or of fetched rows, holds this many rows.
constexpr long arrayRows = 1000;

struct Usage {
  double cpuSeconds = 0;  // user and system time of this whole process
  double wallSeconds = 0;
  long rows = 0;
  double systemSeconds = 0;  // the kernel's share of cpuSeconds
  long waits = 0;            // voluntary context switches: the process slept, and was woken
  long preemptions = 0;      // involuntary ones
  // Where this is the median of several runs, each run's CPU and wall seconds, in their order.
  std::vector<double> cpuRounds, wallRounds;
};

inline double secondsOf(const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; }

// The middle value, or the mean of the two middle ones; the values are taken by copy.
inline double medianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t count = values.size();
  return (values[(count - 1) / 2] + values[count / 2]) / 2;
}

// Process CPU and wall time from its construction.
class Meter {
 public:
  Meter() : start_(now()), wall_(std::chrono::steady_clock::now()) {}
  Usage stop(long rows) const {
    std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wall_;
    const rusage end = now();
    const double system = secondsOf(end.ru_stime) - secondsOf(start_.ru_stime);
    return {secondsOf(end.ru_utime) - secondsOf(start_.ru_utime) + system,
            wall.count(),
            rows,
            system,
            end.ru_nvcsw - start_.ru_nvcsw,
            end.ru_nivcsw - start_.ru_nivcsw};
  }

 private:
  static rusage now() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage;
  }
  rusage start_;
  std::chrono::steady_clock::time_point wall_;
};

// SQLite's driver keeps a timestamp's fraction to the millisecond only: where it is measured, its
// rows are checked so, and every other value as it went in.
inline bool stampsToTheMillisecond = false;

// Creates the tables, and a table of `copies` rows to multiply the fetched one by.
void createTables(Connection& connection, long copies);
// The table that the fetches read, and one of the same columns that only the timed inserts fill.
inline constexpr const char* rowsTable = "bench_rows";
inline constexpr const char* insertTable = "bench_inserts";

// Empties the table, then inserts rows 0 to rows-1 in arrays, committing each.
Usage insertRows(Connection& connection, long rows, const char* table = rowsTable);
// How insertRowByRow sends its single-row executes: each on its own, or inside the driver's chain
// (SQL_ATTR_CHAINING_BEGIN), which it sends together, ended every arrayRows rows; columnWise has
// the driver copy the chain's rows into arrays of its own (SQL_ATTR_COLUMNWISE_MRI). Only this
// driver has chains.
enum class Chaining { none, chained, columnWise };
// Empties the table, then inserts rows 0 to rows-1 by single-row executes of one prepared insert,
// committing every arrayRows rows.
Usage insertRowByRow(Connection& connection, long rows, Chaining chaining,
                     const char* table = insertTable);
// SELECT of the whole table, or of `rows` rows of it multiplied by the copies.
std::string selectAll();
std::string selectMultiplied(long rows);
// Fetches in arrays, into bound columns that are checked, or with none bound so that the driver
// only reads its replies; through SQLFetch, or through SQLFetchScroll when `scrolling`.
Usage fetchRows(Connection& connection, const std::string& sql, bool bound, bool scrolling = false);
// A scrollable cursor over rows 0 to rows-1 in key order, read a row at a time by SQLFetchScroll:
// `fetches` fetches, each pair an absolute one to a row spread over the result and a relative one
// a few rows on or back, every row checked. The open of the cursor is timed with its fetches.
Usage scrollRows(Connection& connection, long rows, long fetches);
// The exchanges of a second pass of the same scrolled fetches, over rows that the first brought;
// `exchanges` counts them so far.
long scrollHeldRows(Connection& connection, long rows, long fetches,
                    const std::function<long()>& exchanges);
// A static cursor over all the rows of `sql`, which number `rows`, scrolled from end to end and to
// rows spread over the whole result.
Usage scrollWhole(Connection& connection, const std::string& sql, long rows);
// A prepared one-row query, executed, fetched and closed `times` times with autocommit off. The
// unit of work is left open for the caller to end.
Usage queryOneRow(Connection& connection, long times, long tableRows);
// The same fetch on `threads` connections, each on a thread of its own: all at once, or one after
// another.
Usage fetchOnThreads(const std::string& connectionString, int threads, bool atOnce);

}  // namespace bench
