// The bind-in callback on its own: SQL ARRAY counts, and values that must fit their column or the
// server, as they reach the request.
#include <gmock/gmock.h>

#include "callback/frame.h"
#include "callback/parameter_values.h"
#include "convert/codes.h"
#include "convert/convert.h"
#include "convert/input_source.h"
#include "platform/text.h"
#include "support/unit/blocks.h"

namespace zn8 {
namespace {

using namespace std::string_literals;

class ParameterInput : public testing::Test {
 protected:
  ParameterInput() {
    dbc.pCurrentStmt = &stmt;
    stmt.sStmtType = StmtType::Insert;
    uci.owner = &dbc;
    uci.pSqlca = &dbc.sqlcaConn;
    uci.inputDD = &dd;
    uci.writeWindow = {request.data(), request.data() + request.size()};
    bind(DDEntry{.type = SQLDD_INT4_LE, .length = 4, .cardinality = 2}, CType::Long,
         baseTemplate()[SQLDD_INT4_LE][CType::Long], elements.data());
    stmt.pAPD->app[1].iBufferLength = sizeof(SQLINTEGER);  // as binding sets it for a fixed type
    stmt.pAPD->app[1].Cardinality = 2;
    stmt.pAPD->app[1].CardinalityPtr = &count;
  }

  // The statement's one parameter.
  void bind(DDEntry entry, CType type, const CLIENT_CONV_ENTRY& cell, void* data) {
    dd.reset(1);
    dd[0] = entry;
    cliDescriptor& apd = *stmt.pAPD;
    apd.app.assign(2, {});
    apd.sCount = 1;
    cliAppDescRecord& record = apd.app[1];
    record.CType = type;
    record.iDDEntry = &cell;
    record.pBuffer = data;
  }

  Zrc run() {
    uci.writeWindow.next = request.data();
    stmt.diag.records.clear();
    stmt.iParamSetCounter = 0;
    return CLI_callbDrdaInput(uci);
  }

  // What the callback wrote for the one row.
  std::string written() const {
    return std::string(asText({request.data(), uci.writeWindow.next}));
  }

  std::vector<std::string> states() const {
    std::vector<std::string> all;
    for (const cliDiagRecord& record : stmt.diag.records)
      all.emplace_back(CLI_errGetSqlstate(stmt.diag, record));
    return all;
  }

  cliEnv env;
  StartedDbc dbc{env, 1};
  StartedStmt stmt{dbc, 0};
  dataDescriptor dd;
  zn8UCinterface uci;
  std::array<uint8_t, 64> request{};
  std::array<SQLINTEGER, 3> elements{7, 8, 9};  // one more than is bound, to show an overrun
  SQLLEN count = 0;
};

// The count may be anything from -1 (a null array) to the bound cardinality; beyond either end
// nothing of the application's arrays is read and the row fails with 22003.
TEST_F(ParameterInput, TheCountIsWrittenWithinItsBoundAndRefusedBeyondIt) {
  struct Case {
    SQLLEN count;
    Zrc rc;
    std::string wire;  // after the row's own indicator
  };
  const Case cases[] = {
      {2, Zrc::Ok, "\0\2\0\0\0\0\0\0\0\7\0\0\0\x8\0\0\0"s},
      {1, Zrc::Ok, "\0\1\0\0\0\0\0\0\0\7\0\0\0"s},
      {0, Zrc::Ok, "\0\0\0\0\0\0\0\0\0"s},
      {-1, Zrc::Ok, "\xFF"s},
      {3, Zrc::OutOfRange, ""},
      {-2, Zrc::OutOfRange, ""},
  };
  for (const Case& c : cases) {
    count = c.count;
    EXPECT_EQ(run(), c.rc) << c.count;
    if (c.rc == Zrc::Ok) {
      EXPECT_EQ(written(), "\0"s + c.wire) << c.count;
      EXPECT_THAT(states(), testing::IsEmpty()) << c.count;
    } else {
      EXPECT_THAT(states(), testing::ElementsAre("22003")) << c.count;
    }
  }
}

// A DATALINK structure gives the lengths of its link and its comment; their total must fit the
// column and the 16-bit length of the value, or nothing is copied and the value fails with 22001.
TEST_F(ParameterInput, ADatalinkStructureFitsItsColumnOrIsRefused) {
  struct Link {
    uint32_t version = 1;
    char type[4] = {'U', 'R', 'L', '\0'};
    uint32_t linkLength = 0;
    uint32_t commentLength = 0;
    char reserved[8] = {};
    char data[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
  };
  struct Case {
    uint32_t linkLength, commentLength, columnLength;
    Zrc rc;
  };
  const Case cases[] = {
      {3, 2, 27, Zrc::Ok},  // 22 bytes of fields and 5 of link and comment
      {3, 3, 27, Zrc::ValueTooLong},
      {32760, 8, 70000, Zrc::ValueTooLong},
      {0xFFFFFFF0, 0x20, 70000, Zrc::ValueTooLong},  // a total that 32 bits would wrap
  };
  static const CLIENT_CONV_ENTRY cell{convCode("MIXEDDLINK_X_DATALINK"),
                                      convCode("MIXEDDLINK_X_DATALINK")};
  for (const Case& c : cases) {
    Link link;
    link.linkLength = c.linkLength;
    link.commentLength = c.commentLength;
    bind(DDEntry{.type = SQLDD_MIXEDDLINK, .length = c.columnLength, .ccsid = 1208},
         CType::Datalink, cell, &link);
    const std::string label = std::to_string(c.linkLength) + "+" + std::to_string(c.commentLength);
    EXPECT_EQ(run(), c.rc) << label;
    if (c.rc == Zrc::Ok) {
      EXPECT_EQ(written(),
                "\0\0\x1B"
                "00001URL 00003        abcde"s)
          << label;
    } else {
      EXPECT_THAT(states(), testing::ElementsAre("22001")) << label;
      EXPECT_EQ(written(), "\0"s) << label << ": only the row's indicator";
    }
  }
}

// A zoned timestamp needs the server's twelve fraction digits; a structure without a zone takes
// the statement's client time zone, brought to the form +hh:mm.
TEST_F(ParameterInput, AZonedTimestampIsSentWholeOrRefused) {
  struct Case {
    CType type;
    bool timestamp12;
    Zrc rc;
    std::string zone;  // what ends the text
  };
  const Case cases[] = {
      {CType::TimestampExtTz, false, Zrc::UnsupportedConversion, ""},
      {CType::TimestampExt, false, Zrc::UnsupportedConversion, ""},
      {CType::Timestamp, false, Zrc::UnsupportedConversion, ""},
      {CType::TimestampExtTz, true, Zrc::Ok, "-05:30"},
      {CType::TimestampExt, true, Zrc::Ok, "+02:00"},
      {CType::Timestamp, true, Zrc::Ok, "+02:00"},
  };
  const TimestampExtTzStruct value{{{2024, 1, 2, 3, 4, 5, 123456789}, 7}, -5, -30};
  stmt.stmtOptions.szClientTimeZone = "+2:00";
  for (const Case& c : cases) {
    const std::string label = std::to_string(int(c.type)) + (c.timestamp12 ? " twelve" : "");
    dbc.biParms.fTimestamp12 = c.timestamp12;
    bind(DDEntry{.type = SQLDD_TIMESTAMP_TIMEZONE, .length = 160, .ccsid = 1208}, c.type,
         baseTemplate()[SQLDD_TIMESTAMP_TIMEZONE][c.type],
         const_cast<TimestampExtTzStruct*>(&value));
    EXPECT_EQ(run(), c.rc) << label;
    if (c.rc == Zrc::Ok) {
      const std::string sent = written();
      EXPECT_TRUE(sent.ends_with(c.zone)) << label << ": " << sent;
      EXPECT_NE(sent.find("2024-01-02-03.04.05.123456789"), std::string::npos) << label;
    } else {
      EXPECT_THAT(states(), testing::ElementsAre("07006")) << label;
    }
  }
}

// The parameter-wise callback writes a set column after column, records where each begins, leaves
// out a row to be ignored from every column, and hands the LOB values that follow the data on in
// the order of the rows, whatever the order of the columns.
TEST(ParameterWiseInput, WritesColumnsAndLeavesLobValuesInRowOrder) {
  cliEnv env;
  StartedDbc dbc{env, 1};
  StartedStmt stmt{dbc, 0};
  dataDescriptor dd;
  zn8UCinterface uci;
  std::array<uint8_t, 128> request{};
  dbc.pCurrentStmt = &stmt;
  stmt.sStmtType = StmtType::InsertValues;
  uci.owner = &dbc;
  uci.pSqlca = &dbc.sqlcaConn;
  uci.inputDD = &dd;
  uci.writeWindow = {request.data(), request.data() + request.size()};

  SQLINTEGER keys[3] = {7, 8, 9};
  SQLCHAR blobs[2][3][2] = {{"a", "b", "c"}, {"x", "y", "z"}};
  SQLLEN lengths[3] = {1, 1, 1};
  SQLUSMALLINT operations[3] = {SQL_PARAM_PROCEED, SQL_PARAM_IGNORE, SQL_PARAM_PROCEED};
  dd.reset(3);
  dd[0] = {.type = SQLDD_INT4_LE, .length = 4};
  cliDescriptor& apd = *stmt.pAPD;
  apd.app.assign(4, {});
  apd.sCount = 3;
  apd.uiArraySize = 3;
  apd.pArrayStatusPtr = operations;
  apd.app[1].CType = CType::Long;
  apd.app[1].pBuffer = keys;
  apd.app[1].iBufferLength = sizeof(SQLINTEGER);
  apd.app[1].iDDEntry = &baseTemplate()[SQLDD_INT4_LE][CType::Long];
  for (size_t p = 1; p <= 2; ++p) {
    dd[p] = {.type = SQLDD_LOBBYTES, .length = 4, .lobHeaderSize = 4};
    cliAppDescRecord& record = apd.app[p + 1];
    record.CType = CType::Binary;
    record.pBuffer = blobs[p - 1];
    record.iBufferLength = 2;
    record.OctetLengthPtr = lengths;
    record.IndicatorPtr = lengths;
    record.iDDEntry = &baseTemplate()[SQLDD_LOBBYTES][CType::Binary];
  }

  ASSERT_EQ(CLI_callbDrdaParamWiseArrayInput(uci), Zrc::Ok);
  using namespace std::string_literals;
  const std::string expected =
      "\0"s + "\7\0\0\0\x9\0\0\0"s + "\0\0\0\1\0\0\0\1"s + "\0\0\0\1\0\0\0\1"s;
  EXPECT_EQ(std::string(asText({request.data(), uci.writeWindow.next})), expected);
  ASSERT_NE(uci.columnPositions, nullptr);
  EXPECT_THAT(std::span(uci.columnPositions, 3), testing::ElementsAre(0, 8, 16));

  std::string order;
  const cliLobInputSlots& slots = dbc.pLobInputSlots;
  for (size_t i = 0; i < slots.used; ++i) order += char(*slots.slots[i].source);
  EXPECT_EQ(order, "axcz");
}

}  // namespace
}  // namespace zn8
