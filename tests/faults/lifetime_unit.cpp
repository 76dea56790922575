// Threads on the real server, and the traces that long use and unloading might leave: threads on
// connections of their own and sharing one, a thousand cycles of connecting, using and
// disconnecting, and the library loaded and unloaded again and again. They run under the thread
// sanitizer as well.
#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "platform/os/memory.h"
#include "support/derby.h"
#include "support/odbc.h"
#include "support/paths.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define ZN8_LEAK_CHECKED 1
#else
#define ZN8_LEAK_CHECKED 0
#endif

namespace zn8::test {
namespace {

size_t entriesOf(const char* folder) {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}

struct Footprint {
  size_t descriptors = entriesOf("/proc/self/fd");
  size_t threads = entriesOf("/proc/self/task");
  size_t heap = mallinfo2().uordblks;
};

// The functions of whichever copy of the driver a test uses.
struct Driver {
  decltype(&SQLAllocHandle) allocHandle = SQLAllocHandle;
  decltype(&SQLSetEnvAttr) setEnvAttr = SQLSetEnvAttr;
  decltype(&SQLDriverConnect) driverConnect = SQLDriverConnect;
  decltype(&SQLExecDirect) execDirect = SQLExecDirect;
  decltype(&SQLFetch) fetch = SQLFetch;
  decltype(&SQLGetData) getData = SQLGetData;
  decltype(&SQLTables) tables = SQLTables;
  decltype(&SQLFreeHandle) freeHandle = SQLFreeHandle;
  decltype(&SQLDisconnect) disconnect = SQLDisconnect;
  decltype(&SQLGetDiagRec) getDiagRec = SQLGetDiagRec;

  std::string message(SQLSMALLINT kind, SQLHANDLE handle) const {
    SQLCHAR sqlstate[6] = {}, text[512] = {};
    SQLINTEGER native = 0;
    getDiagRec(kind, handle, 1, sqlstate, &native, text, sizeof text, nullptr);
    return std::string(reinterpret_cast<char*>(sqlstate)) + " " + reinterpret_cast<char*>(text);
  }
};

// Connects, reads a query's three rows and checks them, makes a catalog call, whose first one
// notes what the server showed for the process, and disconnects.
void connectQueryDisconnect(const Driver& driver, SQLHENV env) {
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  ASSERT_EQ(driver.allocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
  const std::string text = Derby::shared().connectionString();
  ASSERT_EQ(driver.driverConnect(dbc, nullptr, sqlText(text), SQL_NTS, nullptr, 0, nullptr,
                                 SQL_DRIVER_NOPROMPT),
            SQL_SUCCESS);
  ASSERT_EQ(driver.allocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
  ASSERT_EQ(driver.execDirect(stmt, sqlText("VALUES 1, 2, 3"), SQL_NTS), SQL_SUCCESS);
  SQLINTEGER sum = 0;
  while (driver.fetch(stmt) == SQL_SUCCESS) {
    SQLINTEGER value = 0;
    ASSERT_EQ(driver.getData(stmt, 1, SQL_C_SLONG, &value, 0, nullptr), SQL_SUCCESS);
    sum += value;
  }
  EXPECT_EQ(sum, 6);
  EXPECT_EQ(driver.freeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
  ASSERT_EQ(driver.allocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
  ASSERT_EQ(driver.tables(stmt, nullptr, 0, sqlText("SYS"), SQL_NTS, sqlText("SYSTABLES"), SQL_NTS,
                          nullptr, 0),
            SQL_SUCCESS)
      << driver.message(SQL_HANDLE_STMT, stmt);
  EXPECT_EQ(driver.fetch(stmt), SQL_SUCCESS);
  EXPECT_EQ(driver.fetch(stmt), SQL_NO_DATA);
  EXPECT_EQ(driver.freeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
  EXPECT_EQ(driver.disconnect(dbc), SQL_SUCCESS);
  EXPECT_EQ(driver.freeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
}

// Runs a query on a statement of its own and checks every row: the sum of 1 to `rows`.
void sumOnStatement(SQLHDBC dbc, int rows, int rounds) {
  Stmt stmt(dbc);
  const std::string text = "SELECT COUNT(*), SUM(tablenumber) FROM (VALUES 1" + [&] {
    std::string more;
    for (int n = 2; n <= rows; ++n) more += ", " + std::to_string(n);
    return more;
  }() + ") AS numbers (tablenumber)";
  for (int round = 0; round < rounds; ++round) {
    ASSERT_EQ(SQLExecDirect(stmt, sqlText(text), SQL_NTS), SQL_SUCCESS) << stmt.message();
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
    SQLINTEGER count = 0, sum = 0;
    SQLGetData(stmt, 1, SQL_C_SLONG, &count, 0, nullptr);
    SQLGetData(stmt, 2, SQL_C_SLONG, &sum, 0, nullptr);
    EXPECT_EQ(count, rows);
    EXPECT_EQ(sum, rows * (rows + 1) / 2);
    ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
  }
}

void inThreads(int count, const std::function<void(int)>& work) {
  std::vector<std::jthread> threads;
  for (int n = 0; n < count; ++n) threads.emplace_back(work, n);
}

TEST(Threads, SixteenOnTheirOwnConnectionsAndFourSharingOne) {
  Env env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
  inThreads(16, [&](int n) {
    Dbc dbc(env);
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
    sumOnStatement(dbc, 5 + n, 20);
  });

  Dbc shared(env);
  ASSERT_EQ(driverConnect(shared, Derby::shared().connectionString()), SQL_SUCCESS);
  inThreads(4, [&](int n) { sumOnStatement(shared, 10 + n, 40); });
}

SQLCHAR* arg(const char* text) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text)); }

// The rows of the table of the cycles below, each with a CLOB that a cycle rewrites.
constexpr int cycleRows = 5;

// A connection used as an application uses one: a catalog call, a CLOB written by parameter and
// read back in pieces, a scrolling fetch, and the disconnect.
void connectAndUseEverything(SQLHENV env, int round) {
  Dbc dbc(env);
  ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
  Stmt stmt(dbc);
  ASSERT_EQ(SQLPrimaryKeys(stmt, nullptr, 0, arg("APP"), SQL_NTS, arg("CYCLES"), SQL_NTS),
            SQL_SUCCESS)
      << stmt.message();
  char column[129] = "";
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  ASSERT_EQ(SQLGetData(stmt, 4, SQL_C_CHAR, column, sizeof column, nullptr), SQL_SUCCESS);
  EXPECT_STREQ(column, "ID");
  ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);

  const std::string text = std::string(12000 + round % 100, 'a' + char(round % 26)) + "é";
  SQLLEN length = SQLLEN(text.size());
  SQLINTEGER id = round % cycleRows + 1;
  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CLOB, 65536, 0,
                   const_cast<char*>(text.data()), 0, &length);
  SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, nullptr);
  ASSERT_EQ(SQLExecDirect(stmt, arg("UPDATE cycles SET c = ? WHERE id = ?"), SQL_NTS), SQL_SUCCESS)
      << stmt.message();
  ASSERT_EQ(SQLFreeStmt(stmt, SQL_RESET_PARAMS), SQL_SUCCESS);
  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, nullptr);
  ASSERT_EQ(SQLExecDirect(stmt, arg("SELECT c FROM cycles WHERE id = ?"), SQL_NTS), SQL_SUCCESS)
      << stmt.message();
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  std::string back;
  char piece[4001];
  SQLRETURN rc;
  while ((rc = SQLGetData(stmt, 1, SQL_C_CHAR, piece, sizeof piece, &length)) != SQL_NO_DATA) {
    ASSERT_TRUE(SQL_SUCCEEDED(rc)) << stmt.message();
    back += piece;
  }
  EXPECT_EQ(back, text);
  ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
  ASSERT_EQ(SQLFreeStmt(stmt, SQL_RESET_PARAMS), SQL_SUCCESS);

  Stmt scrolling(dbc);
  SQLSetStmtAttr(scrolling, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_STATIC), 0);
  ASSERT_EQ(SQLExecDirect(scrolling, arg("SELECT id FROM cycles ORDER BY id"), SQL_NTS),
            SQL_SUCCESS)
      << scrolling.message();
  SQLINTEGER seen = 0;
  SQLBindCol(scrolling, 1, SQL_C_SLONG, &seen, 0, nullptr);
  std::vector<SQLINTEGER> ids;
  for (const auto& [orientation, offset] : {std::pair{SQL_FETCH_LAST, 0},
                                            {SQL_FETCH_PRIOR, 0},
                                            {SQL_FETCH_ABSOLUTE, 2},
                                            {SQL_FETCH_RELATIVE, 2},
                                            {SQL_FETCH_FIRST, 0}}) {
    ASSERT_EQ(SQLFetchScroll(scrolling, SQLSMALLINT(orientation), offset), SQL_SUCCESS)
        << scrolling.message();
    ids.push_back(seen);
  }
  EXPECT_EQ(ids, (std::vector<SQLINTEGER>{5, 4, 2, 4, 1}));
}

// Each cycle makes a connection of its own and frees it; the environment stays, as an
// application's does.
TEST(Lifetime, AThousandCyclesOfUseLeaveNoMemoryDescriptorOrThreadBehind) {
  {
    Env env;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    {
      Dbc dbc(env);
      ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS);
      Stmt stmt(dbc);
      ASSERT_EQ(
          SQLExecDirect(stmt, arg("CREATE TABLE cycles (id INTEGER PRIMARY KEY, c CLOB(64K))"),
                        SQL_NTS),
          SQL_SUCCESS)
          << stmt.message();
      for (int id = 1; id <= cycleRows; ++id) {
        const std::string insert = "INSERT INTO cycles VALUES (" + std::to_string(id) + ", '')";
        ASSERT_EQ(SQLExecDirect(stmt, sqlText(insert), SQL_NTS), SQL_SUCCESS) << stmt.message();
      }
    }
    // The first cycles fill the caches of the C library and of the name lookup.
    for (int round = 0; round < 20 && !HasFailure(); ++round) connectAndUseEverything(env, round);
    const uint32_t blocks = CLI_memBlockCount();
    const Footprint before;
    for (int round = 0; round < 1000 && !HasFailure(); ++round) connectAndUseEverything(env, round);
    const Footprint after;
    EXPECT_EQ(CLI_memBlockCount(), blocks);
    EXPECT_EQ(after.descriptors, before.descriptors);
    EXPECT_EQ(after.threads, before.threads);
    EXPECT_LT(after.heap, before.heap + 64 * 1024) << "from " << before.heap;
  }
  EXPECT_EQ(CLI_memBlockCount(), 0U);
}

TEST(Lifetime, UnloadingTheLibraryLeavesNothingBehind) {
  const std::string path = buildPath("libzn8cli.so");
  const auto useOnce = [&] {
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto find = [&](const char* name) {
      void* function = dlsym(library, name);
      EXPECT_NE(function, nullptr) << name;
      return function;
    };
    Driver driver;
    driver.allocHandle = reinterpret_cast<decltype(driver.allocHandle)>(find("SQLAllocHandle"));
    driver.setEnvAttr = reinterpret_cast<decltype(driver.setEnvAttr)>(find("SQLSetEnvAttr"));
    driver.driverConnect =
        reinterpret_cast<decltype(driver.driverConnect)>(find("SQLDriverConnect"));
    driver.execDirect = reinterpret_cast<decltype(driver.execDirect)>(find("SQLExecDirect"));
    driver.fetch = reinterpret_cast<decltype(driver.fetch)>(find("SQLFetch"));
    driver.getData = reinterpret_cast<decltype(driver.getData)>(find("SQLGetData"));
    driver.tables = reinterpret_cast<decltype(driver.tables)>(find("SQLTables"));
    driver.freeHandle = reinterpret_cast<decltype(driver.freeHandle)>(find("SQLFreeHandle"));
    driver.disconnect = reinterpret_cast<decltype(driver.disconnect)>(find("SQLDisconnect"));
    driver.getDiagRec = reinterpret_cast<decltype(driver.getDiagRec)>(find("SQLGetDiagRec"));
    ASSERT_FALSE(testing::Test::HasFailure());

    SQLHENV env = SQL_NULL_HENV;
    ASSERT_EQ(driver.allocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
    driver.setEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    connectQueryDisconnect(driver, env);
    EXPECT_EQ(driver.freeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
    ASSERT_EQ(dlclose(library), 0);
    EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "it was unloaded";
  };

  for (int round = 0; round < 3; ++round) useOnce();
  const Footprint before;
  for (int round = 0; round < 30 && !HasFailure(); ++round) useOnce();
  const Footprint after;
  EXPECT_EQ(after.descriptors, before.descriptors);
  EXPECT_EQ(after.threads, before.threads);
  EXPECT_LT(after.heap, before.heap + 64 * 1024) << "from " << before.heap;
}

// Allocations made while one lives are never reported as leaks, under the leak checker.
struct LeakCheckPause {
  LeakCheckPause() {
#if ZN8_LEAK_CHECKED
    __lsan_disable();
#endif
  }
  ~LeakCheckPause() {
#if ZN8_LEAK_CHECKED
    __lsan_enable();
#endif
  }
  LeakCheckPause(const LeakCheckPause&) = delete;
  LeakCheckPause& operator=(const LeakCheckPause&) = delete;
};

// An application that forgets its environment leaves the query time-out watchdog and the
// trace-refresh thread running, the watchdog having watched a query; unloading the library stops
// them first, and leaves no descriptor open. Again and again, since a thread or descriptor that
// the static destructors missed would add up.
TEST(Lifetime, UnloadingTheLibraryStopsItsServiceThreads) {
  const std::string path = buildPath("libzn8cli.so");
  const Footprint before;
  const auto useAndForget = [&] {
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto find = [&](const char* name) {
      void* function = dlsym(library, name);
      EXPECT_NE(function, nullptr) << name;
      return function;
    };
    const auto allocHandle = reinterpret_cast<decltype(&SQLAllocHandle)>(find("SQLAllocHandle"));
    const auto driverConnect =
        reinterpret_cast<decltype(&SQLDriverConnect)>(find("SQLDriverConnect"));
    const auto setStmtAttr = reinterpret_cast<decltype(&SQLSetStmtAttr)>(find("SQLSetStmtAttr"));
    const auto execDirect = reinterpret_cast<decltype(&SQLExecDirect)>(find("SQLExecDirect"));
    const auto fetch = reinterpret_cast<decltype(&SQLFetch)>(find("SQLFetch"));
    const auto freeHandle = reinterpret_cast<decltype(&SQLFreeHandle)>(find("SQLFreeHandle"));
    const auto disconnect = reinterpret_cast<decltype(&SQLDisconnect)>(find("SQLDisconnect"));
    ASSERT_FALSE(testing::Test::HasFailure());

    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    {
      // The environment is never freed, on purpose: the leak checker is told so.
      const LeakCheckPause forgotten;
      ASSERT_EQ(allocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
    }
    ASSERT_EQ(allocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
    // Derby stops a timed-out call only by losing the connection: without that the time-out
    // would not be kept, and its thread would not start.
    const std::string text =
        Derby::shared().connectionString() + "TraceRefreshInterval=1;Interrupt=2;";
    ASSERT_EQ(driverConnect(dbc, nullptr, sqlText(text), SQL_NTS, nullptr, 0, nullptr,
                            SQL_DRIVER_NOPROMPT),
              SQL_SUCCESS);
    ASSERT_EQ(allocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
    ASSERT_EQ(setStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, SQLPOINTER(5), 0), SQL_SUCCESS);
    EXPECT_EQ(Footprint().threads, before.threads + 2);
    ASSERT_EQ(execDirect(stmt, sqlText("VALUES 1, 2, 3"), SQL_NTS), SQL_SUCCESS);
    while (fetch(stmt) == SQL_SUCCESS) {
    }
    EXPECT_EQ(freeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
    EXPECT_EQ(disconnect(dbc), SQL_SUCCESS);
    EXPECT_EQ(freeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);

    ASSERT_EQ(dlclose(library), 0);
    EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "it was unloaded";
  };
  for (int round = 0; round < 5 && !HasFailure(); ++round) {
    useAndForget();
    const Footprint after;
    EXPECT_EQ(after.threads, before.threads) << "round " << round;
    EXPECT_EQ(after.descriptors, before.descriptors) << "round " << round;
  }
}

}  // namespace
}  // namespace zn8::test
