// The large-value benchmark: a file of pseudo-random bytes goes into one row and comes back into
// another file, which must be the same to the byte.
#include "lob.h"

#include <dlfcn.h>
#include <link.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "odbc.h"

// Times one large value on its way to the server and back, and a smaller one streamed on a
// caller's connection. For the large value, measureLob starts this program again as a child; there
// reportLob writes the source file, moves it through files or pieces, compares the copy and prints
// one line, which measureLob parses from a pipe. createStreamTable must run before streamValue,
// which looks up the column's type in that table. Both values come from the same seeded generator,
// and the loops that read them back size their pieces the same way.
extern char** environ;

namespace bench {
namespace {

// Also the buffer size for writing the source and comparing the files, so those steps add little
// to the process's peak memory.
constexpr size_t pieceBytes = 1 << 20;  // what the yardstick sends and reads at a time
constexpr const char* lobTable = "bench_lob";
constexpr SQLUINTEGER fileRead = 2, fileOverwrite = 16;  // the driver's file options
constexpr SQLSMALLINT blobType = -98;                    // SQL_BLOB of the driver's header
constexpr double kibibytesAMebibyte = 1024;

// The driver's own file functions, which the driver manager does not know: they are called with
// the driver's handle of the statement.
using BindFileToParam = SQLRETURN (*)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLCHAR*, SQLSMALLINT*,
                                      SQLUINTEGER*, SQLSMALLINT, SQLLEN*);
using BindFileToCol = SQLRETURN (*)(SQLHSTMT, SQLUSMALLINT, SQLCHAR*, SQLSMALLINT*, SQLUINTEGER*,
                                    SQLSMALLINT, SQLLEN*, SQLLEN*);

// fileFunctionsOf hands this out only with both pointers set, so moveThroughFiles calls them
// without a test.
struct FileFunctions {
  BindFileToParam toParam = nullptr;
  BindFileToCol toCol = nullptr;
};

// Gets the driver's file name from the driver manager, finds the loaded object of that name and
// looks both functions up in it. The result is empty if the library is not loaded or lacks either
// function.
std::optional<FileFunctions> fileFunctionsOf(Connection& connection) {
  char name[256] = {};
  SQLSMALLINT length = 0;
  check(SQLGetInfo(connection.handle(), SQL_DRIVER_NAME, name, sizeof name, &length),
        SQL_HANDLE_DBC, connection.handle(), "SQLGetInfo");
  // The driver manager loaded the driver by a path: find it among the loaded objects.
  struct Search {
    // The callback has a single data pointer, so the name sought and the path found travel
    // together.
    std::string name, path;
  } search{name, {}};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto& wanted = *static_cast<Search*>(data);
        const std::string path = info->dlpi_name ? info->dlpi_name : "";
        // The slash makes the whole file name match: libx.so is found in /opt/libx.so but not in
        // /opt/mylibx.so.
        if (path.ends_with("/" + wanted.name)) wanted.path = path;
        // Zero tells dl_iterate_phdr to go on, so if several objects match, the last one's path is
        // kept.
        return 0;
      },
      &search);
  // RTLD_NOLOAD yields a handle only for a library already in the process, so no second copy of
  // the driver is loaded here. Without a path found, the bare name is tried.
  void* library = dlopen(search.path.empty() ? name : search.path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!library) return std::nullopt;
  FileFunctions functions{reinterpret_cast<BindFileToParam>(dlsym(library, "SQLBindFileToParam")),
                          reinterpret_cast<BindFileToCol>(dlsym(library, "SQLBindFileToCol"))};
  dlclose(library);  // the driver manager keeps it loaded
  if (!functions.toParam || !functions.toCol) return std::nullopt;
  return functions;
}

// Pseudo-random bytes, the same for every run: `state` carries on from one piece to the next.
void fillRandom(std::vector<char>& piece, uint64_t& state) {
  // A xorshift generator: each step depends on the last state, and its low byte is kept. The state
  // must not be zero, since zero would stay zero and give only zero bytes.
  for (char& byte : piece) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    byte = static_cast<char>(state);
  }
}

constexpr uint64_t randomSeed = 0x9E3779B97F4A7C15ULL;

// Writes whole pieces and then the rest: 2,500,000 bytes go as 1,048,576 twice and 402,848 once.
// The buffer is filled completely even for the short last piece. A count of zero or less leaves an
// empty file.
void writeSource(const std::string& path, long long bytes) {
  std::ofstream out(path, std::ios::binary);
  std::vector<char> piece(pieceBytes);
  uint64_t state = randomSeed;
  for (long long left = bytes; left > 0;) {
    fillRandom(piece, state);
    const auto count = static_cast<std::streamsize>(std::min<long long>(left, pieceBytes));
    out.write(piece.data(), count);
    left -= count;
  }
  if (!out) throw std::runtime_error("the source file could not be written");
}

// Compares piece by piece, so memory does not grow with the files. A file that can't be opened
// reads as empty and so differs from one with content.
bool sameFiles(const std::string& one, const std::string& other) {
  std::ifstream a(one, std::ios::binary), b(other, std::ios::binary);
  std::vector<char> x(pieceBytes), y(pieceBytes);
  for (;;) {
    a.read(x.data(), std::streamsize(x.size()));
    b.read(y.data(), std::streamsize(y.size()));
    if (a.gcount() != b.gcount()) return false;
    if (std::memcmp(x.data(), y.data(), size_t(a.gcount())) != 0) return false;
    // Equal counts of zero mean that both files ended at the same place.
    if (a.gcount() == 0) return true;
  }
}

// User and system time of the whole process, the driver's threads included. Only the difference of
// two calls is of use.
double cpuNow() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Reads the kernel's high-water mark, which never falls back, so a call reports the peak of
// everything done before it. Zero means that the line was not found.
long peakKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + std::strlen("VmHWM:"));
  }
  return 0;
}

// The driver's own handle of a statement of the driver manager's.
SQLHSTMT driverHandleOf(Connection& connection, Statement& statement) {
  // SQL_DRIVER_HSTMT uses this variable both ways: the driver manager's handle goes in, and the
  // driver's comes back in its place.
  SQLHSTMT own = statement.handle();
  check(SQLGetInfo(connection.handle(), SQL_DRIVER_HSTMT, &own, sizeof own, nullptr),
        SQL_HANDLE_DBC, connection.handle(), "SQLGetInfo(SQL_DRIVER_HSTMT)");
  return own;
}

// The driver: both files bound with its own functions.
void moveThroughFiles(Connection& connection, const FileFunctions& files, const std::string& source,
                      const std::string& target, LobFigures& figures) {
  // The bound buffers are read when the statement executes, not when it is bound, so they are
  // declared outside the block and outlive the statement. The name is a copy because the function
  // takes a pointer to writable characters.
  std::string name = source;
  SQLSMALLINT nameLength = SQL_NTS;
  SQLUINTEGER option = fileRead;
  SQLLEN indicator = 0;
  auto start = std::chrono::steady_clock::now();
  {
    // The block ends the statement before the time is taken, so its clean-up counts in the way in.
    Statement insert(connection);
    check(files.toParam(driverHandleOf(connection, insert), 1, blobType,
                        reinterpret_cast<SQLCHAR*>(name.data()), &nameLength, &option,
                        SQLSMALLINT(name.size() + 1), &indicator),
          SQL_HANDLE_STMT, insert.handle(), "SQLBindFileToParam");
    insert.execDirect(std::string("INSERT INTO ") + lobTable + " VALUES (1, ?)");
  }
  figures.toServerSeconds = since(start);
  // Goes to stderr because stdout carries the line of figures that measureLob parses.
  std::fprintf(stderr, "peak after the way in: %ld KiB\n", peakKiB());

  std::string out = target;
  SQLUINTEGER overwrite = fileOverwrite;
  SQLLEN length = 0;
  start = std::chrono::steady_clock::now();
  Statement select(connection);
  check(files.toCol(driverHandleOf(connection, select), 1, reinterpret_cast<SQLCHAR*>(out.data()),
                    &nameLength, &overwrite, SQLSMALLINT(out.size() + 1), &length, &indicator),
        SQL_HANDLE_STMT, select.handle(), "SQLBindFileToCol");
  select.execDirect(std::string("SELECT b FROM ") + lobTable);
  // No later call asks for the value: the fetch delivers it into the bound file, so the time is
  // taken right after.
  if (!select.fetch()) throw std::runtime_error("the value's row did not come back");
  figures.fromServerSeconds = since(start);
}

// The yardstick: the file in pieces with SQLPutData, the value in pieces with SQLGetData.
void moveThroughPieces(Connection& connection, long long bytes, const std::string& source,
                       const std::string& target, LobFigures& figures) {
  std::vector<char> piece(pieceBytes);
  auto start = std::chrono::steady_clock::now();
  {
    Statement insert(connection);
    // The macro encodes the length as a negative number, -(length) - 100: 1,000,000 becomes
    // -1,000,100. It tells the driver that the value comes later and how long it will be.
    SQLLEN atExecution = SQL_LEN_DATA_AT_EXEC(static_cast<SQLLEN>(bytes));
    insert.bindParameter(1, SQL_C_BINARY, SQL_LONGVARBINARY, SQLULEN(bytes), 0, nullptr, 0,
                         &atExecution);
    const std::string sql = std::string("INSERT INTO ") + lobTable + " VALUES (1, ?)";
    SQLRETURN rc = SQLExecDirect(
        insert.handle(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
    // SQL_NEED_DATA is the expected answer here, not an error, so only other codes go to check.
    if (rc != SQL_NEED_DATA) check(rc, SQL_HANDLE_STMT, insert.handle(), "SQLExecDirect");
    SQLPOINTER token = nullptr;
    // The first SQLParamData asks for the parameter's value; SQLPutData is allowed only after it.
    // The call after the loop says that the value is complete and finishes the INSERT.
    rc = SQLParamData(insert.handle(), &token);
    std::ifstream in(source, std::ios::binary);
    while (rc == SQL_NEED_DATA && in) {
      in.read(piece.data(), std::streamsize(piece.size()));
      if (in.gcount() == 0) break;
      check(SQLPutData(insert.handle(), piece.data(), in.gcount()), SQL_HANDLE_STMT,
            insert.handle(), "SQLPutData");
      // A short read is the end of the file, so another read is not needed.
      if (in.gcount() < std::streamsize(piece.size())) break;
    }
    check(SQLParamData(insert.handle(), &token), SQL_HANDLE_STMT, insert.handle(), "SQLParamData");
  }
  figures.toServerSeconds = since(start);

  start = std::chrono::steady_clock::now();
  Statement select(connection);
  select.execDirect(std::string("SELECT b FROM ") + lobTable);
  if (!select.fetch()) throw std::runtime_error("the value's row did not come back");
  std::ofstream out(target, std::ios::binary);
  for (;;) {
    SQLLEN length = 0;
    const SQLRETURN rc =
        SQLGetData(select.handle(), 1, SQL_C_BINARY, piece.data(), SQLLEN(piece.size()), &length);
    if (rc == SQL_NO_DATA) break;
    check(rc, SQL_HANDLE_STMT, select.handle(), "SQLGetData");
    // On a cut-off piece the length is what was left before the call, not what was copied, or
    // SQL_NO_TOTAL if unknown; both mean a full buffer. For 2,500,000 bytes the lengths 2,500,000,
    // 1,451,424 and 402,848 give writes of 1,048,576, 1,048,576 and 402,848.
    const SQLLEN got =
        length == SQL_NO_TOTAL || length > SQLLEN(piece.size()) ? SQLLEN(piece.size()) : length;
    out.write(piece.data(), got);
    // A piece with more to follow returns SQL_SUCCESS_WITH_INFO, so plain success marks the last
    // one.
    if (rc == SQL_SUCCESS) break;
  }
  figures.fromServerSeconds = since(start);
}

constexpr const char* streamTable = "bench_stream";

// Decides the column's type in both tables: BYTEA there, BLOB elsewhere.
bool onPostgres(Connection& connection) {
  return connection.serverName().find("PostgreSQL") != std::string::npos;
}

// The type that the driver describes the column with: the one it takes the column's values as.
// The driver's long binary type holds no more than 32,700 bytes, so a BLOB goes as a BLOB.
SQLSMALLINT describedType(Connection& connection) {
  // The statement is prepared but not executed: describing its one column needs no rows, only the
  // table.
  Statement stmt(connection);
  stmt.prepare(std::string("SELECT b FROM ") + streamTable);
  SQLSMALLINT type = 0;
  check(SQLDescribeCol(stmt.handle(), 1, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr),
        SQL_HANDLE_STMT, stmt.handle(), "SQLDescribeCol");
  return type;
}

}  // namespace

// Starts from the same seed as the source file, so the two begin with the same bytes. The count
// must not be negative, as it becomes a size.
std::vector<char> streamedValue(long bytes) {
  std::vector<char> value(static_cast<size_t>(bytes));
  uint64_t state = randomSeed;
  fillRandom(value, state);
  return value;
}

void createStreamTable(Connection& connection) {
  // With autocommit a failed DROP stands alone; inside a transaction PostgreSQL would refuse the
  // CREATE after it. It is turned off again at the end, since streamValue commits for itself.
  connection.setAutocommit(true);
  Statement setup(connection);
  setup.tryExecDirect(std::string("DROP TABLE ") + streamTable);
  setup.execDirect(std::string("CREATE TABLE ") + streamTable + " (id INTEGER, b " +
                   (onPostgres(connection) ? "BYTEA" : "BLOB(2G)") + ")");
  connection.setAutocommit(false);
}

// Finding the type, emptying the table and binding come before the meter starts, so they are not
// measured. The INSERT, the read, the comparison and both commits are.
Usage streamValue(Connection& connection, const std::vector<char>& value) {
  const auto bytes = static_cast<SQLLEN>(value.size());
  const SQLSMALLINT type = describedType(connection);
  Statement stmt(connection);
  // Leaves the row inserted below as the only one, so the single fetch can't meet an earlier run's
  // value.
  stmt.execDirect(std::string("DELETE FROM ") + streamTable);
  connection.commit();
  SQLLEN atExecution = SQL_LEN_DATA_AT_EXEC(bytes);
  stmt.bindParameter(1, SQL_C_BINARY, type, SQLULEN(bytes), 0, nullptr, 0, &atExecution);
  const std::string insert = std::string("INSERT INTO ") + streamTable + " VALUES (1, ?)";
  Meter meter;
  SQLRETURN rc = SQLExecDirect(
      stmt.handle(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(insert.c_str())), SQL_NTS);
  if (rc != SQL_NEED_DATA) check(rc, SQL_HANDLE_STMT, stmt.handle(), "SQLExecDirect");
  SQLPOINTER token = nullptr;
  if (SQLParamData(stmt.handle(), &token) != SQL_NEED_DATA)
    throw std::runtime_error("the value was not asked for at execution");
  for (SQLLEN sent = 0; sent < bytes;) {
    // The last piece is what remains: 10,000,000 bytes go as 152 pieces of 65,536 and one of
    // 38,528.
    const SQLLEN piece = std::min<SQLLEN>(streamPiece, bytes - sent);
    check(SQLPutData(stmt.handle(), const_cast<char*>(value.data() + sent), piece), SQL_HANDLE_STMT,
          stmt.handle(), "SQLPutData");
    sent += piece;
  }
  check(SQLParamData(stmt.handle(), &token), SQL_HANDLE_STMT, stmt.handle(), "SQLParamData");
  connection.commit();
  // The same statement runs the SELECT next, which has no parameter, so the binding to atExecution
  // is dropped first.
  stmt.resetParameters();

  stmt.execDirect(std::string("SELECT b FROM ") + streamTable);
  if (!stmt.fetch()) throw std::runtime_error("the streamed value's row did not come back");
  std::vector<char> piece(streamPiece);
  SQLLEN received = 0;
  for (;;) {
    SQLLEN length = 0;
    rc = SQLGetData(stmt.handle(), 1, SQL_C_BINARY, piece.data(), SQLLEN(piece.size()), &length);
    if (rc == SQL_NO_DATA) break;
    check(rc, SQL_HANDLE_STMT, stmt.handle(), "SQLGetData");
    const SQLLEN got =
        length == SQL_NO_TOTAL || length > SQLLEN(piece.size()) ? SQLLEN(piece.size()) : length;
    // The length is tested first, so that memcmp never reads past the end of the value sent.
    if (received + got > bytes || std::memcmp(piece.data(), value.data() + received, got) != 0)
      throw std::runtime_error("the streamed value came back changed");
    received += got;
    if (rc == SQL_SUCCESS) break;
  }
  // The loop catches changed or surplus bytes; only this total catches missing ones.
  if (received != bytes) throw std::runtime_error("the streamed value came back short");
  stmt.closeCursor();
  connection.commit();
  return meter.stop(bytes);
}

int reportLob(long long bytes, bool throughFiles, const std::string& connectionString) {
  // The process id keeps the folders of children running at the same time apart.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("zn8bench-lob-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  // Deletes the folder when an exception leaves the function too. It is declared before the
  // connection, so it runs after the connection is gone.
  struct Removal {
    std::filesystem::path path;
    ~Removal() { std::filesystem::remove_all(path); }
  } removal{folder};
  const std::string source = (folder / "source").string(), target = (folder / "target").string();
  writeSource(source, bytes);

  Connection connection(connectionString);
  const bool postgres = onPostgres(connection);
  {
    Statement setup(connection);
    setup.tryExecDirect(std::string("DROP TABLE ") + lobTable);
    setup.execDirect(std::string("CREATE TABLE ") + lobTable + " (id INTEGER, b " +
                     (postgres ? "BYTEA" : "BLOB(2G)") + ")");
  }
  LobFigures figures;
  // Taken after the source is written and the table made, and read again before the files are
  // compared, so the CPU figure covers the move and, for files, the lookup of the functions.
  const double cpu = cpuNow();
  if (throughFiles) {
    const std::optional<FileFunctions> files = fileFunctionsOf(connection);
    if (!files) throw std::runtime_error("the driver's file functions were not found");
    moveThroughFiles(connection, *files, source, target, figures);
  } else {
    moveThroughPieces(connection, bytes, source, target, figures);
  }
  figures.cpuSeconds = cpuNow() - cpu;
  figures.identical = sameFiles(source, target);
  {
    Statement drop(connection);
    drop.tryExecDirect(std::string("DROP TABLE ") + lobTable);
  }
  // measureLob reads these five fields in this order: both times, CPU, peak in KiB, and 1 or 0 for
  // identical. Change both places together.
  std::printf("%.3f %.3f %.3f %ld %d\n", figures.toServerSeconds, figures.fromServerSeconds,
              figures.cpuSeconds, peakKiB(), figures.identical ? 1 : 0);
  return 0;
}

// Any failure, from the pipe to an unreadable reply, gives an empty result rather than an
// exception. The child's stderr is not redirected, so its messages still show.
std::optional<LobFigures> measureLob(const char* self, long long bytes, bool throughFiles,
                                     const std::string& connectionString) {
  int output[2];
  if (pipe(output) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stdout becomes the pipe's write end; its copy of the read end is closed.
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, output[0]);
  const std::string count = std::to_string(bytes);
  // The order must match what the program's start-up expects: the option, the byte count, the word
  // files or pieces, and the connection string.
  const char* arguments[] = {
      self,   lobOption, count.c_str(), throughFiles ? "files" : "pieces", connectionString.c_str(),
      nullptr};
  pid_t child = 0;
  const int failed =
      posix_spawn(&child, self, &actions, nullptr, const_cast<char**>(arguments), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must be closed before reading: while it is open, the loop below would
  // never see the end of the pipe.
  close(output[1]);
  std::string reply;
  char buffer[256];
  for (ssize_t got; !failed && (got = read(output[0], buffer, sizeof buffer)) > 0;)
    reply.append(buffer, size_t(got));
  close(output[0]);
  int status = 0;
  // Waits only after the pipe is drained, so the child can't block on a full pipe while the parent
  // waits for it.
  if (!failed) waitpid(child, &status, 0);
  if (failed || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  LobFigures figures;
  long peak = 0;
  int identical = 0;
  std::istringstream in(reply);
  if (!(in >> figures.toServerSeconds >> figures.fromServerSeconds >> figures.cpuSeconds >> peak >>
        identical))
    return std::nullopt;
  // The child reports KiB: 51,200 becomes 50 MiB.
  figures.peakMiB = double(peak) / kibibytesAMebibyte;
  figures.identical = identical != 0;
  return figures;
}

}  // namespace bench
