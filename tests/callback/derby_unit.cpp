// Rows of the real server reach bound columns and SQLGetData through the driver's bind-out, the
// same to the byte whether the cursor keeps its data whole or cut into buffers of 8 bytes.
#include <gmock/gmock.h>

#include "callback/frame.h"
#include "callback/output.h"
#include "csm/cursor_client.h"
#include "support/derby_parameters.h"
#include "support/unit/blocks.h"

namespace zn8::test {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;

constexpr int64_t rowset = 3;

// Every bound buffer of one fetch, and what the fetch reported.
struct BoundRowset {
  Zrc rc = Zrc::Ok;
  int64_t rows = 0;
  std::array<char, 6 * rowset> names{};
  std::array<uint8_t, 8 * rowset> wide{};
  std::array<int32_t, rowset> numbers{};
  std::array<double, rowset> reals{};
  std::array<uint8_t, 6 * rowset> dates{};
  std::array<uint8_t, 16 * rowset> stamps{};
  std::array<char, 5 * rowset> hex{};
  std::array<SQLLEN, 7 * rowset> lengths{};
  std::array<SQLUSMALLINT, rowset> statuses{};
  std::vector<std::string> records;
  std::string gotText;
  SQLLEN gotLength = 0;

  bool operator==(const BoundRowset&) const = default;
};

class DerbyRows : public testing::Test, protected CursorClient {
 protected:
  static void SetUpTestSuite() {
    CursorClient client;
    ASSERT_EQ(client.connect(parametersOf(Derby::shared())), Zrc::Ok);
    client.run("DROP TABLE out_values");
    ASSERT_EQ(client.run("CREATE TABLE out_values (k INT, name VARCHAR(20), n INT, r DOUBLE, "
                         "d DATE, t TIMESTAMP, b VARCHAR(4) FOR BIT DATA)"),
              "00000");
    ASSERT_EQ(client.run("INSERT INTO out_values VALUES "
                         "(1, 'h\xC3\xA9', 7, 1.5, '2024-12-25', '2024-12-25-10.11.12.123456', "
                         "X'01AB'), "
                         "(2, 'a longer name', NULL, -2.25, NULL, NULL, X'FF00FF'), "
                         "(3, NULL, -9, 0, '2000-02-29', '2000-02-29-00.00.00.000001', NULL)"),
              "00000")
        << tokensOf(client.ca);
    drdaCommit(client);
    sqleUCappConnectReset(client, client.ca, DisconnectMode::Commit);
  }

  DerbyRows() {
    env.fOdbc3 = true;
    dbc.pCurrentStmt = &stmt;
    dbc.boParms.AppCodepage = cpUtf8;
    dbc.boParms.WideCodepage = cpUtf16LE;
    owner = &dbc;
  }

  void TearDown() override { sqleUCappConnectReset(*this, ca, DisconnectMode::Rollback); }

  void bind(int16_t column, CType type, void* data, SQLLEN length, SQLLEN* octetLength) {
    cliDescriptor& ard = *stmt.pARD;
    if (ard.app.size() <= size_t(column)) ard.app.resize(size_t(column) + 1);
    ard.sCount = std::max(ard.sCount, column);
    ard.app[size_t(column)] = {
        .CType = type, .pBuffer = data, .iBufferLength = length, .OctetLengthPtr = octetLength};
  }

  BoundRowset fetchAll(uint32_t bufferSize) {
    EXPECT_EQ(connect(parametersOf(Derby::shared()), bufferSize), Zrc::Ok) << tokensOf(ca);
    callbacks = &driverTable;
    CCB* ccb = open("SELECT name, name, n, r, d, t, b FROM out_values ORDER BY k");
    BoundRowset got;
    if (!ccb) return got;
    SQLLEN* lengths = got.lengths.data();
    bind(1, CType::Char, got.names.data(), 6, lengths);
    bind(2, CType::WChar, got.wide.data(), 8, lengths + rowset);
    bind(3, CType::Long, got.numbers.data(), 4, lengths + 2 * rowset);
    bind(4, CType::Double, got.reals.data(), 8, lengths + 3 * rowset);
    bind(5, CType::Date, got.dates.data(), 6, lengths + 4 * rowset);
    bind(6, CType::Timestamp, got.stamps.data(), 16, lengths + 5 * rowset);
    bind(7, CType::Char, got.hex.data(), 5, lengths + 6 * rowset);
    stmt.pIRD->pArrayStatusPtr = got.statuses.data();

    pCsrMgrCB = ccb;
    rowLimit = rowset;
    got.rc = csmFetch(*this, {FetchType::Next});
    got.rows = rowLimit;
    for (const cliDiagRecord& record : stmt.diag.records)
      got.records.emplace_back(concat(CLI_errGetSqlstate(stmt.diag, record), ' ', record.iRowNumber,
                                      ' ', record.iColumnNumber));

    // The first row again, by SQLGetData, out of order.
    stmt.pCCB = ccb;
    ccb->pOwner = &stmt;
    std::array<char, 16> text{};
    EXPECT_EQ(CLI_getdataConvertColumn(*this, stmt, {}, CType::Long, 3, &got.gotLength),
              SQL_SUCCESS);
    EXPECT_EQ(got.gotLength, 4);
    EXPECT_EQ(CLI_getdataConvertColumn(*this, stmt,
                                       {reinterpret_cast<uint8_t*>(text.data()), text.size()},
                                       CType::Char, 2, &got.gotLength),
              SQL_SUCCESS);
    ccb->pOwner = nullptr;
    stmt.pCCB = nullptr;
    got.gotText = text.data();
    return got;
  }

  cliEnv env;
  StartedDbc dbc{env, 1};
  StartedStmt stmt{dbc, 0};
  const zn8UCcallbackFps driverTable{
      .appBindOut = CLI_callbDrdaOutput,
      .complete = [](zn8UCinterface&, Zrc rc) { return rc; },
      .openCursor = csmInitCursor,
      .storeQueryBlock = csmReceiveQueryData,
      .storeLobValue = csmStoreLobData,
  };
};

TEST_F(DerbyRows, ARowsetReachesItsColumnsWithNullsTruncationAndWideText) {
  const BoundRowset got = fetchAll(0);
  ASSERT_EQ(got.rows, rowset);
  EXPECT_EQ(std::string(got.names.data()), "h\xC3\xA9");
  EXPECT_EQ(std::string(got.names.data() + 6), "a lon");
  EXPECT_THAT(got.lengths, ElementsAre(3, 13, SQL_NULL_DATA,   // name
                                       4, 26, SQL_NULL_DATA,   // wide name
                                       4, SQL_NULL_DATA, 4,    // n
                                       8, 8, 8,                // r
                                       6, SQL_NULL_DATA, 6,    // d
                                       16, SQL_NULL_DATA, 16,  // t
                                       4, 6, SQL_NULL_DATA));  // b as hex
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.wide.data()), 6), "h\0\xE9\0\0\0"s);
  EXPECT_THAT(got.numbers, ElementsAre(7, 0, -9));
  EXPECT_THAT(got.reals, ElementsAre(1.5, -2.25, 0.0));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.dates.data()), 6),
            "\xE8\x07\x0C\0\x19\0"s);
  uint32_t fraction = 0;
  std::memcpy(&fraction, got.stamps.data() + 16 * 2 + 12, 4);
  EXPECT_EQ(fraction, 1000U);
  EXPECT_EQ(std::string(got.hex.data()), "01AB");
  EXPECT_EQ(std::string(got.hex.data() + 5), "FF00");
  EXPECT_THAT(got.statuses,
              ElementsAre(SQL_ROW_SUCCESS, SQL_ROW_SUCCESS_WITH_INFO, SQL_ROW_SUCCESS));
  EXPECT_THAT(got.records, ElementsAre("01004 2 1", "01004 2 2", "01004 2 7"));
  EXPECT_EQ(got.gotText, "h\xC3\xA9");
  EXPECT_EQ(got.gotLength, 3);
}

TEST_F(DerbyRows, ValuesCutAcrossBuffersGiveTheSameBytes) {
  const BoundRowset whole = fetchAll(0);
  sqleUCappConnectReset(*this, ca, DisconnectMode::Rollback);
  stmt.diag.records.clear();
  const BoundRowset split = fetchAll(8);
  EXPECT_TRUE(whole == split);
  EXPECT_EQ(split.rows, rowset);
}

}  // namespace
}  // namespace zn8::test
