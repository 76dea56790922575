// Handles without a server: their numbering, their sharing, and what is refused.
#include <fstream>

#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

// Checks the numbers that handles get, how freed numbers are used again, and which calls are
// refused. The Handles tests run in the test process and may compare handles with integers made by
// numbered; the one that fetches rows uses a ScriptedServer. The ProcessSettings tests hand a
// scenario to expectInNewProcess, which runs it in a child process with a settings file of its own
// and turns its result into an exit code.
SQLHANDLE numbered(uintptr_t value) { return reinterpret_cast<SQLHANDLE>(value); }

TEST(Handles, NullStaleAndMadeUpHandlesAreInvalid) {
  const Env env;
  const Dbc live(env);
  SQLHANDLE stale = SQL_NULL_HANDLE;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &stale), SQL_SUCCESS);
  ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, stale), SQL_SUCCESS);

  int local = 0;
  for (SQLHANDLE bad :
       {numbered(0), stale, numbered(0x10000), numbered(0x10001), numbered(0x80010001),
        numbered(0x100000001), numbered(UINTPTR_MAX), SQLHANDLE(&local)}) {
    for (SQLSMALLINT type : {SQL_HANDLE_ENV, SQL_HANDLE_DBC, SQL_HANDLE_STMT, SQL_HANDLE_DESC}) {
      SCOPED_TRACE(testing::Message() << "type " << type << ", handle " << bad);
      EXPECT_EQ(SQLFreeHandle(type, bad), SQL_INVALID_HANDLE);
      EXPECT_EQ(SQLGetDiagRec(type, bad, 1, nullptr, nullptr, nullptr, 0, nullptr),
                SQL_INVALID_HANDLE);
      // For the other types the bad handle is the parent to allocate from; an environment has
      // none.
      if (type == SQL_HANDLE_ENV) continue;
      // Starts out non-null, so the check below proves that the refused call cleared it.
      SQLHANDLE output = &local;
      EXPECT_EQ(SQLAllocHandle(type, bad, &output), SQL_INVALID_HANDLE);
      EXPECT_EQ(output, nullptr);
    }
  }
}

TEST(Handles, RefusalsLeaveTheHandleUsable) {
  const Env env;
  const Dbc dbc(env);
  SQLHANDLE output = nullptr;
  EXPECT_EQ(SQLAllocHandle(5, env, &output), SQL_ERROR);
  EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, nullptr), SQL_ERROR);
  EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, nullptr), SQL_ERROR);
  EXPECT_EQ(env.sqlstate(), "HY009");
  EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, nullptr), SQL_ERROR);
  // The connection was never opened, and that is reported ahead of the null output pointer.
  EXPECT_EQ(dbc.sqlstate(), "08003");
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_ERROR);
  EXPECT_EQ(env.sqlstate(), "HY010");
  // A call that succeeds on the same environment also clears the record of the one before.
  const Dbc another(env);
  EXPECT_EQ(env.sqlstate(), "");
}

TEST(Handles, TheConnectionTableFillsAndReusesTheLowestSlot) {
  const Env env;
  std::vector<SQLHDBC> all(16384);
  // Every allocation has to succeed, so no connection of another test may still be held.
  for (SQLHDBC& dbc : all) ASSERT_EQ(SQLAllocConnect(env, &dbc), SQL_SUCCESS);
  SQLHDBC extra = nullptr;
  EXPECT_EQ(SQLAllocConnect(env, &extra), SQL_ERROR);
  EXPECT_EQ(env.sqlstate(), "HY014");
  ASSERT_EQ(SQLFreeConnect(all[512]), SQL_SUCCESS);
  ASSERT_EQ(SQLAllocConnect(env, &extra), SQL_SUCCESS);
  // Numbers start at 1, so index 512 held handle 513.
  EXPECT_EQ(extra, numbered(513));
  // all[512] still holds 513, now the handle of extra, so this loop frees that one too.
  for (SQLHDBC dbc : all) ASSERT_EQ(SQLFreeConnect(dbc), SQL_SUCCESS);
}

// The fast lane finds the statement that it last served by its handle alone: one freed after its
// fetches and reads took the lane leaves nothing behind it, neither for its own stale handle nor
// for the statement that takes the same handle next, nor for a statement of a connection made
// afterwards in the freed connection's slot, whose handle is the same too.
TEST(Handles, AStatementServedByTheFastLaneLeavesNothingForTheNextOfItsHandle) {
  ScriptedServer server;
  const auto rowsOf = [](std::vector<int64_t> ids) {
    ResultSet result{.columns = {{"ID", WireType::Integer}}};
    for (const int64_t id : ids) result.rows.push_back({id});
    return result;
  };
  // The ids of the two results do not overlap, so a value left from the first statement can't pass
  // for one of the second. Five staff rows leave the statement in the middle of its result when it
  // is freed; two crew rows let it run to SQL_NO_DATA.
  server.on("FROM staff", {.query = rowsOf({1, 2, 3, 4, 5})});
  server.on("FROM crew", {.query = rowsOf({7, 8})});
  const Env env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
  // A fetch and a read, each more than once, so that both took the fast lane.
  const auto readTwice = [](SQLHSTMT stmt, const char* query, SQLINTEGER first) {
    ASSERT_EQ(SQLExecDirect(stmt, sqlText(query), SQL_NTS), SQL_SUCCESS);
    for (SQLINTEGER expected = first; expected < first + 2; ++expected) {
      ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
      for (int read = 0; read < 2; ++read) {
        SQLINTEGER id = 0;
        ASSERT_EQ(SQLGetData(stmt, 1, SQL_C_SLONG, &id, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(id, expected);
      }
    }
  };
  // A new statement has run nothing, so it must refuse these reads and not answer from the rows of
  // the earlier holder of its number.
  const auto expectRefused = [](SQLHSTMT stmt) {
    EXPECT_EQ(SQLFetch(stmt), SQL_ERROR);
    EXPECT_EQ(diagnosticsOf(SQL_HANDLE_STMT, stmt).at(0).sqlstate, "HY010");
    SQLINTEGER id = 0;
    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_SLONG, &id, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0), SQL_ERROR);
  };
  SQLHANDLE dbc = nullptr, freed = nullptr;
  for (int connection = 0; connection < 2; ++connection) {
    SCOPED_TRACE(connection == 0 ? "the first connection" : "one made in its slot");
    SQLHANDLE made = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &made), SQL_SUCCESS);
    if (connection == 1) {
      EXPECT_EQ(made, dbc);
    }
    dbc = made;
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString())));
    SQLHANDLE stmt = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
    if (connection == 1) {
      EXPECT_EQ(stmt, freed);
      expectRefused(stmt);
    }
    readTwice(stmt, "SELECT id FROM staff", 1);
    ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
    // Asked twice, in case the first refusal changes what the second call meets.
    for (int call = 0; call < 2; ++call) {
      EXPECT_EQ(SQLFetch(stmt), SQL_INVALID_HANDLE);
      EXPECT_EQ(SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0), SQL_INVALID_HANDLE);
      EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_SLONG, nullptr, 0, nullptr), SQL_INVALID_HANDLE);
    }
    SQLHANDLE next = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &next), SQL_SUCCESS);
    EXPECT_EQ(next, stmt);
    expectRefused(next);
    readTwice(next, "SELECT id FROM crew", 7);
    EXPECT_EQ(SQLFetch(next), SQL_NO_DATA);
    // The statement goes with its connection.
    freed = next;
    // next is not freed by hand: the disconnect frees it, and its handle must be dead below.
    ASSERT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);
    ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
    EXPECT_EQ(SQLFetch(next), SQL_INVALID_HANDLE);
  }
}

// Each environment has its own handle, yet a connection made under the first lives on when that is
// freed and passes to the second, which can't go until the connection does. S1010 is the ODBC 2
// form of HY010.
TEST(Handles, Odbc2EnvironmentsShareOneBlockUntilTheLastGoes) {
  SQLHENV first = nullptr;
  SQLHENV second = nullptr;
  SQLHDBC dbc = nullptr;
  ASSERT_EQ(SQLAllocEnv(&first), SQL_SUCCESS);
  ASSERT_EQ(SQLAllocEnv(&second), SQL_SUCCESS);
  EXPECT_NE(first, second);
  ASSERT_EQ(SQLAllocConnect(first, &dbc), SQL_SUCCESS);
  EXPECT_EQ(SQLFreeEnv(first), SQL_SUCCESS);
  EXPECT_EQ(SQLFreeEnv(first), SQL_INVALID_HANDLE);
  EXPECT_EQ(SQLFreeEnv(second), SQL_ERROR);  // the connection is now this one's
  EXPECT_EQ(diagnosticsOf(SQL_HANDLE_ENV, second).at(0).sqlstate, "S1010");
  EXPECT_EQ(SQLFreeConnect(dbc), SQL_SUCCESS);
  EXPECT_EQ(SQLFreeEnv(second), SQL_SUCCESS);
}

// The process's settings are read once, so each of these cases needs a process of its own.
void expectInNewProcess(const std::string& commonSection, bool (*scenario)()) {
  // The threadsafe style runs the test program afresh for the child, so the settings have not been
  // read there yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto run = [&] {
    std::string directory = testing::TempDir() + "zn8-XXXXXX";
    // mkdtemp writes the final name into directory itself, which is then used for the variable and
    // the clean-up.
    const std::string file = mkdtemp(directory.data()) + std::string("/zn8cli.ini");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // scenario reads it.
    std::ofstream(file) << "[COMMON]\n" << commonSection << "\n";
    setenv("ZN8_CLI_INI_PATH", directory.c_str(), 1);
    alarm(20);  // a deadlock fails the test
    const bool passed = scenario();
    unlink(file.c_str());
    rmdir(directory.c_str());
    // _exit runs no destructors, so the file and directory are removed before it.
    _exit(passed ? 0 : 1);
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
}

TEST(ProcessSettings, WithoutMixedVersionsTheSharedBlockOutlivesItsFirstFree) {
  expectInNewProcess("MixedOdbcVersion=0", [] {
    SQLHANDLE first, second, dbc;
    SQLAllocEnv(&first);
    SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &second);
    // One block counts both allocations: the first free leaves it usable, the second ends it and
    // the third finds nothing. The && chain keeps the calls in that order.
    return first == second && SQLFreeEnv(first) == SQL_SUCCESS &&
           SQLAllocConnect(second, &dbc) == SQL_SUCCESS && SQLFreeConnect(dbc) == SQL_SUCCESS &&
           SQLFreeEnv(second) == SQL_SUCCESS && SQLFreeEnv(second) == SQL_INVALID_HANDLE;
  });
}

TEST(ProcessSettings, OneLatchForAllIsNeverRequestedTwice) {
  expectInNewProcess("DisableMultiThread=1\nMultiConnect=3", [] {
    SQLHANDLE env, freed, leftOver;
    SQLAllocEnv(&env);
    SQLAllocConnect(env, &freed);
    SQLAllocConnect(env, &leftOver);
    // Here the environment can be freed with a connection still in it, and takes that connection
    // along.
    return SQLFreeConnect(freed) == SQL_SUCCESS && SQLFreeEnv(env) == SQL_SUCCESS &&
           SQLFreeConnect(leftOver) == SQL_INVALID_HANDLE;
  });
}

// Connections can't share one connection to the server yet, so each connects on its own.
TEST(ProcessSettings, UnderMultiConnectEachConnectionConnects) {
  expectInNewProcess("DisableMultiThread=1\nMultiConnect=3", [] {
    const ScriptedServer server;
    SQLHANDLE env, first, second;
    SQLAllocEnv(&env);
    SQLAllocConnect(env, &first);
    SQLAllocConnect(env, &second);
    // The result is kept while both disconnect, so that the environment is then freed with closed
    // connections.
    const bool connected = SQL_SUCCEEDED(driverConnect(first, server.connectionString())) &&
                           SQL_SUCCEEDED(driverConnect(second, server.connectionString()));
    SQLDisconnect(first);
    SQLDisconnect(second);
    return connected && SQLFreeEnv(env) == SQL_SUCCESS;
  });
}

}  // namespace
}  // namespace zn8::test
