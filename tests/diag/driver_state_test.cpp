// The identifiers of SQLGetDiagField that hand out the driver's counters and reports, on Derby.
#include <gmock/gmock.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/derby.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

class DriverState : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0), SQL_SUCCESS);
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, Derby::shared().connectionString())))
        << dbc.message();
  }
  void query() {
    const Stmt stmt(dbc);
    ASSERT_EQ(SQLExecDirect(stmt, sqlText("SELECT * FROM SYS.SYSTABLES"), SQL_NTS), SQL_SUCCESS);
    while (SQLFetch(stmt) == SQL_SUCCESS) {
    }
  }
  SQLRETURN field(SQLSMALLINT identifier, void* out, SQLSMALLINT record = 0, SQLSMALLINT length = 0,
                  SQLSMALLINT* written = nullptr) {
    return SQLGetDiagField(SQL_HANDLE_DBC, dbc, record, identifier, out, length, written);
  }

  Env env;
  Dbc dbc{env};
};

// Each read hands the value over and starts it again from 0; a read without a buffer leaves it.
TEST_F(DriverState, TimesAreReadAndSetBackToZero) {
  for (const SQLSMALLINT identifier :
       {SQL_DIAG_ELAPSED_NETWORK_TIME, SQL_DIAG_ACCUMULATED_NETWORK_TIME}) {
    query();
    ASSERT_EQ(field(identifier, nullptr), SQL_SUCCESS);
    uint64_t first = 0;
    uint64_t second = 1;
    ASSERT_EQ(field(identifier, &first), SQL_SUCCESS);
    ASSERT_EQ(field(identifier, &second), SQL_SUCCESS);
    EXPECT_GT(first, 0U) << identifier;
    EXPECT_EQ(second, 0U) << identifier;
  }
  // Derby reports no time of its own.
  uint64_t server = 1;
  ASSERT_EQ(field(SQL_DIAG_ACCUMULATED_SERVER_TIME, &server), SQL_SUCCESS);
  EXPECT_EQ(server, 0U);
}

TEST_F(DriverState, NetworkStatisticsKeepTheApplicationsFirstWordAndStartAgain) {
  query();
  uint64_t words[6];
  std::memset(words, 0xA5, sizeof words);
  const uint32_t request = 0x12345678;
  std::memcpy(words, &request, sizeof request);
  ASSERT_EQ(field(SQL_DIAG_NETWORK_STATISTICS, words), SQL_SUCCESS);
  EXPECT_EQ(words[0], uint64_t{5} << 32 | request);
  EXPECT_GE(words[1], 1U);  // exchanges
  EXPECT_GT(words[2], 0U);  // bytes sent
  EXPECT_GT(words[3], 0U);  // bytes received
  EXPECT_GT(words[4], 0U);  // microseconds on the network

  // A read without a buffer sets them back too.
  query();
  ASSERT_EQ(field(SQL_DIAG_NETWORK_STATISTICS, nullptr), SQL_SUCCESS);
  ASSERT_EQ(field(SQL_DIAG_NETWORK_STATISTICS, words), SQL_SUCCESS);
  EXPECT_EQ(words[1], 0U);
  EXPECT_EQ(words[3], 0U);
}

// The report is the application's to free. Its length is never cut: one longer than the 16-bit
// length field holds is given as SQL_NTS, to be read to its terminator.
TEST_F(DriverState, TheConversionReportIsHandedOverInABufferOfItsOwn) {
  char* report = nullptr;
  SQLSMALLINT length = 0;
  ASSERT_EQ(field(SQL_DIAG_CONV_TABLE_PTR, &report, 0, 0, &length), SQL_SUCCESS);
  ASSERT_NE(report, nullptr);
  const size_t size = std::strlen(report);
  EXPECT_GT(size, 100000U);
  EXPECT_EQ(length, SQL_NTS);
  EXPECT_THAT(report, testing::HasSubstr("</p>\n"));
  std::free(report);

  // Without a connection there is no conversion to report.
  const Dbc idle(env);
  EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_DBC, idle, 0, SQL_DIAG_CONV_TABLE_PTR, &report, 0, nullptr),
            SQL_ERROR);
}

TEST_F(DriverState, MonitorAndPoolIdentifiersWithoutAMonitorOrAPool) {
  const Stmt stmt(dbc);
  char text[64] = "untouched";
  SQLSMALLINT length = -1;
  for (const SQLSMALLINT record : {1, 2, 100}) {
    EXPECT_EQ(
        SQLGetDiagField(SQL_HANDLE_STMT, stmt, record, SQL_DIAG_CSC, text, sizeof text, &length),
        SQL_SUCCESS);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(length, 0);
  }
  EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, stmt, 3, SQL_DIAG_CSC, text, sizeof text, &length),
            SQL_ERROR);

  // No application library answers for the client statistics. A read never changes the area
  // that it reads: the refusal adds no record, however often it is read.
  const auto records = [](SQLSMALLINT type, SQLHANDLE handle) {
    SQLINTEGER count = -1;
    EXPECT_EQ(SQLGetDiagField(type, handle, 0, SQL_DIAG_NUMBER, &count, 0, nullptr), SQL_SUCCESS);
    return count;
  };
  for (int read = 0; read < 2; ++read) {
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_CLIENT_TORVEX, text, sizeof text,
                              &length),
              SQL_ERROR);
    EXPECT_EQ(records(SQL_HANDLE_STMT, stmt), 0);
  }
  // Nor does the server answer the system-monitor request, and nothing has given the database a
  // transport pool: a collection of its metrics finds no group of transports, so nothing is
  // written.
  struct Case {
    SQLSMALLINT type;
    SQLSMALLINT identifier;
    SQLSMALLINT record;
    SQLRETURN rc;
  };
  for (const Case c : {
           Case{SQL_HANDLE_STMT, SQL_DIAG_SYSMON_INFO, 1, SQL_SUCCESS},
           Case{SQL_HANDLE_STMT, SQL_DIAG_TRANSPORT_POOL_METRICS, 1, SQL_SUCCESS},
           Case{SQL_HANDLE_DBC, SQL_DIAG_TORVEX_STATISTICS, 1, SQL_SUCCESS_WITH_INFO},
           Case{SQL_HANDLE_DBC, SQL_DIAG_TORVEX_STATISTICS, 2, SQL_SUCCESS_WITH_INFO},
       }) {
    SCOPED_TRACE(c.identifier);
    const SQLHANDLE handle = c.type == SQL_HANDLE_STMT ? SQLHANDLE(stmt) : SQLHANDLE(dbc);
    std::strcpy(text, "untouched");
    length = -1;
    EXPECT_EQ(SQLGetDiagField(c.type, handle, c.record, c.identifier, text, sizeof text, &length),
              c.rc);
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(records(c.type, handle), 0);
  }
  // Without a connection to a server there is nothing to ask.
  const Dbc idle(env);
  EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_DBC, idle, 1, SQL_DIAG_TORVEX_STATISTICS, text, sizeof text,
                            &length),
            SQL_SUCCESS);
}

// The metrics of the transport pool go to the diagnostic log, and name the connection's
// database, host and port. The log's level and folder are the process's.
TEST_F(DriverState, TransportPoolMetricsAreLoggedWithNoGroup) {
  std::string name = std::filesystem::temp_directory_path() / "pool-log-XXXXXX";
  const std::filesystem::path folder = mkdtemp(name.data());
  const Env settings;
  char before[512] = {};
  ASSERT_EQ(SQLGetEnvAttr(settings, SQL_ATTR_DIAGPATH, before, sizeof before, nullptr),
            SQL_SUCCESS);
  constexpr SQLINTEGER info = 4;
  constexpr SQLINTEGER warning = 3;
  ASSERT_EQ(SQLSetEnvAttr(settings, SQL_ATTR_DIAGLEVEL, SQLPOINTER(info), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetEnvAttr(settings, SQL_ATTR_DIAGPATH, sqlText(folder.string()), SQL_NTS),
            SQL_SUCCESS);
  {
    const Stmt stmt(dbc);
    char unused[8] = "";
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_TRANSPORT_POOL_METRICS, unused,
                              sizeof unused, nullptr),
              SQL_SUCCESS);
    EXPECT_STREQ(unused, "");
  }
  ASSERT_EQ(SQLSetEnvAttr(settings, SQL_ATTR_DIAGLEVEL, SQLPOINTER(warning), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetEnvAttr(settings, SQL_ATTR_DIAGPATH, before, SQL_NTS), SQL_SUCCESS);

  std::ifstream file(folder / "zn8diag.log");
  const std::string log{std::istreambuf_iterator<char>(file), {}};
  std::filesystem::remove_all(folder);
  const Derby& derby = Derby::shared();
  std::string database = derby.database();
  for (char& c : database) c = char(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_THAT(log, testing::HasSubstr("Transport pool metrics for database '" + database + "' at " +
                                      derby.host() + ":" + derby.port() + ": 0 groups, 0 members"));
}

// The buffer size asked for output parameters is kept; output values come whole with their
// reply, so it is taken whatever it is.
TEST_F(DriverState, AnOutputParameterBufferSizeIsTaken) {
  const Stmt stmt(dbc);
  for (const SQLSMALLINT kilobytes : {SQLSMALLINT{64}, SQLSMALLINT{0}, SQLSMALLINT{-1}}) {
    SQLSMALLINT size = kilobytes;
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_OVERRIDE_OUTPARAM_BUFF_SIZE,
                              nullptr, 0, &size),
              SQL_SUCCESS);
    EXPECT_EQ(size, kilobytes);
  }
  EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_OVERRIDE_OUTPARAM_BUFF_SIZE, nullptr,
                            0, nullptr),
            SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(stmt, sqlText("VALUES 1"), SQL_NTS), SQL_SUCCESS) << stmt.message();
}

}  // namespace
}  // namespace zn8::test
