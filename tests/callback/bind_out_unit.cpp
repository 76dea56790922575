// Rows that the cursor manager holds reach the application's bound columns and SQLGetData, also
// when the cursor's buffers cut every value into pieces.
#include <gmock/gmock.h>

#include "callback/frame.h"
#include "callback/output.h"
#include "csm/csm.h"
#include "fetch/fetch.h"
#include "platform/text.h"
#include "support/unit/blocks.h"

namespace zn8 {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;

template <class Array>
ByteSpan bytesOf(Array& array) {
  return {reinterpret_cast<uint8_t*>(array.data()), sizeof array};
}

template <class Array>
std::string textOf(const Array& array) {
  return {reinterpret_cast<const char*>(array.data()), sizeof array};
}

class Rows : public testing::TestWithParam<uint32_t> {
 protected:
  Rows() {
    env.fOdbc3 = true;
    dbc.pCurrentStmt = &stmt;
    dbc.boParms.AppCodepage = cpUtf8;
    dbc.boParms.WideCodepage = cpUtf16LE;
    dbc.boParms.GraphicCodepage = cpUtf16BE;
    uci.owner = &dbc;
    uci.pSqlca = &dbc.sqlcaConn;
    uci.callbacks = &callbacks;
    if (GetParam() != 0) csmSetBufferSize(uci, GetParam());
  }

  // Rows without an SQLCA, each with its data group.
  void open(std::vector<DDEntry> columns, const std::vector<std::string>& rows,
            Flags<CursorAttr> attributes = {}) {
    auto dd = std::make_shared<dataDescriptor>();
    dd->entries = {columns.begin(), columns.end()};
    for (const std::string& row : rows) {
      const std::string framed = "\xFF\x00"s + row;
      data.insert(data.end(), framed.begin(), framed.end());
    }
    drdaAppendEndOfData(data, *dd);
    CCB& ccb = csmOpenClientResultSet(uci, dd, attributes, data);
    csmSetCursorOwner(ccb, stmt);
    uci.pCsrMgrCB = &ccb;
  }

  void bind(int16_t column, CType type, void* data, SQLLEN length, SQLLEN* octetLength,
            SQLLEN* indicator = nullptr) {
    cliDescriptor& ard = *stmt.pARD;
    if (ard.app.size() <= size_t(column)) ard.app.resize(size_t(column) + 1);
    ard.sCount = std::max(ard.sCount, column);
    ard.app[size_t(column)] = {.CType = type,
                               .pBuffer = data,
                               .iBufferLength = length,
                               .OctetLengthPtr = octetLength,
                               .IndicatorPtr = indicator};
  }

  Zrc fetch(int64_t rows) {
    uci.rowLimit = rows;
    return csmFetch(uci, {FetchType::Next});
  }

  // "SQLSTATE row column" of each record.
  std::vector<std::string> records() const {
    std::vector<std::string> all;
    for (const cliDiagRecord& record : stmt.diag.records)
      all.emplace_back(concat(CLI_errGetSqlstate(stmt.diag, record), ' ', record.iRowNumber, ' ',
                              record.iColumnNumber));
    return all;
  }

  cliEnv env;
  StartedDbc dbc{env, 1};
  StartedStmt stmt{dbc, 0};
  zn8UCcallbackFps callbacks{.appBindOut = CLI_callbDrdaOutput};
  zn8UCinterface uci;
  Bytes data;
};

TEST_P(Rows, ColumnsAreConvertedTruncatedAndNulled) {
  open({{nullable(SQLDD_VCMIXED), 20, cpUtf8}, {nullable(SQLDD_INT4_LE), 4}},
       {"\0\0\x05hello\0\x07\0\0\0"s, "\0\0\x0Blonger text\xFF"s});
  std::array<char, 12> text[2]{};
  std::array<int32_t, 2> numbers{-1, -1};
  SQLLEN textLength[2] = {}, numberIndicator[2] = {};
  bind(1, CType::Char, text, 6, textLength);
  bind(2, CType::Long, numbers.data(), 4, numberIndicator);
  stmt.pARD->iBindType = SQL_BIND_BY_COLUMN;

  // Column-wise: the text buffers are 6 bytes apart.
  stmt.pARD->app[1].iBufferLength = 6;
  EXPECT_EQ(fetch(2), Zrc::Ok);
  EXPECT_EQ(uci.rowLimit, 2);
  const char* first = text[0].data();
  EXPECT_STREQ(first, "hello");
  EXPECT_STREQ(first + 6, "longe");
  EXPECT_THAT(textLength, ElementsAre(5, 11));
  EXPECT_EQ(numbers[0], 7);
  EXPECT_THAT(numberIndicator, ElementsAre(4, SQL_NULL_DATA));
  EXPECT_THAT(records(), ElementsAre("01004 2 1"));
}

TEST_P(Rows, WideAndBinaryTargetsAreAlwaysTerminatedWhole) {
  open({{SQLDD_VCMIXED, 20, cpUtf8}, {SQLDD_VBYTES, 8}, {SQLDD_VCMIXED, 20, cpUtf8}},
       {"\0\x04h\xC3\xA9"
        "y\0\x03\x01\xAB\xFF\0\x02"
        "ab"s});
  std::array<uint8_t, 7> wide;
  std::array<char, 6> hex;
  std::array<uint8_t, 5> dbchar;
  wide.fill('#'), hex.fill('#'), dbchar.fill('#');
  SQLLEN lengths[3] = {};
  bind(1, CType::WChar, wide.data(), 7, &lengths[0]);
  bind(2, CType::Char, hex.data(), 6, &lengths[1]);
  bind(3, CType::DbChar, dbchar.data(), 5, &lengths[2]);
  EXPECT_EQ(fetch(1), Zrc::Ok);
  // Room for two whole units and the terminator; the odd byte is left.
  EXPECT_EQ(textOf(wide), "h\0\xE9\0\0\0#"s);
  EXPECT_EQ(textOf(hex), "01AB\0#"s);
  EXPECT_EQ(textOf(dbchar), "\0a\0\0#"s);
  EXPECT_THAT(lengths, ElementsAre(6, 6, 4));
  EXPECT_THAT(records(), ElementsAre("01004 1 1", "01004 1 2", "01004 1 3"));
}

TEST_P(Rows, ANullWithoutIndicatorFailsOnlyItsRow) {
  open({{nullable(SQLDD_INT2_LE), 2}}, {"\xFF"s, "\0\x05\0"s});
  std::array<int16_t, 2> numbers{};
  std::array<SQLUSMALLINT, 2> statuses{};
  stmt.pIRD->pArrayStatusPtr = statuses.data();
  bind(1, CType::Short, numbers.data(), 2, nullptr);
  EXPECT_EQ(fetch(2), Zrc::Ok);
  EXPECT_THAT(statuses, ElementsAre(SQL_ROW_ERROR, SQL_ROW_SUCCESS));
  EXPECT_EQ(numbers[1], 5);
  EXPECT_THAT(records(), ElementsAre("22002 1 1"));
}

// Numbers in the server's byte order are swapped as they are copied, beside numbers shown as text,
// lengths without data and a row whose failed value leaves the rest of it unbound.
TEST_P(Rows, NumbersInTheServersOrderArriveSwappedWhateverSurroundsThem) {
  open({{nullable(SQLDD_INT2_BE), 2},
        {SQLDD_INT4_BE, 4},
        {nullable(SQLDD_INT8_BE), 8},
        {SQLDD_FLT8_IEEE_BE, 8},
        {SQLDD_INT4_BE, 4}},
       {// a null without an indicator, and what it leaves unbound
        "\xFF"
        "\0\0\0\x01"
        "\xFF"
        "\x40\0\0\0\0\0\0\0"
        "\0\0\0\x05"s,
        "\0\xFF\xFE"
        "\0\0\x01\x02"
        "\0\0\x01\x02\x03\x04\x05\x06\x07"
        "\xC0\x04\0\0\0\0\0\0"
        "\xFF\xFF\xFF\xF6"s,
        "\0\0\x07"
        "\0\0\0\x03"
        "\xFF"
        "\x3F\xF0\0\0\0\0\0\0"
        "\0\0\0\x2A"s});
  std::array<int16_t, 3> shorts{};
  std::array<int32_t, 3> longs{};
  std::array<int64_t, 3> bigs{};
  std::array<std::array<char, 8>, 3> texts{};
  SQLLEN longLengths[3] = {}, bigLengths[3] = {}, bigIndicators[3] = {}, doubleLengths[3] = {},
         textLengths[3] = {};
  std::array<SQLUSMALLINT, 3> statuses{};
  stmt.pIRD->pArrayStatusPtr = statuses.data();
  bind(1, CType::Short, shorts.data(), 2, nullptr);
  bind(2, CType::Long, longs.data(), 4, longLengths);
  bind(3, CType::BigInt, bigs.data(), 8, bigLengths, bigIndicators);
  bind(4, CType::Double, nullptr, 8, doubleLengths);
  bind(5, CType::Char, texts.data(), 8, textLengths);
  EXPECT_EQ(fetch(3), Zrc::Ok);
  EXPECT_THAT(statuses, ElementsAre(SQL_ROW_ERROR, SQL_ROW_SUCCESS, SQL_ROW_SUCCESS));
  EXPECT_THAT(records(), ElementsAre("22002 1 1"));
  // The first row stops at its null: nothing after it is delivered.
  EXPECT_THAT(longs, ElementsAre(0, 258, 3));
  EXPECT_THAT(longLengths, ElementsAre(0, 4, 4));
  EXPECT_THAT(shorts, ElementsAre(0, -2, 7));
  EXPECT_THAT(bigs, ElementsAre(0, 0x01020304050607, 0));
  EXPECT_THAT(bigLengths, ElementsAre(0, 8, 0));
  EXPECT_THAT(bigIndicators, ElementsAre(0, 0, SQL_NULL_DATA));
  EXPECT_THAT(doubleLengths, ElementsAre(0, 8, 8));
  EXPECT_STREQ(texts[1].data(), "-10");
  EXPECT_STREQ(texts[2].data(), "42");
  EXPECT_THAT(textLengths, ElementsAre(0, 3, 2));
}

TEST_P(Rows, TheEndOfTheDataEndsTheRowset) {
  open({{SQLDD_INT4_LE, 4}}, {"\1\0\0\0"s, "\2\0\0\0"s});
  std::array<int32_t, 5> numbers{};
  bind(1, CType::Long, numbers.data(), 4, nullptr);
  EXPECT_EQ(fetch(5), Zrc::Ok);
  EXPECT_EQ(uci.rowLimit, 2);
  EXPECT_THAT(numbers, ElementsAre(1, 2, 0, 0, 0));
}

TEST_P(Rows, RowsChangedThroughTheCursorTellTheirChangeOnce) {
  open({{SQLDD_INT4_LE, 4}}, {"\1\0\0\0"s, "\2\0\0\0"s, "\3\0\0\0"s, "\4\0\0\0"s},
       {CursorAttr::Scrollable, CursorAttr::Static});
  // As a keyset cursor of the server would be: rows built here are never sensitive.
  uci.pCsrMgrCB->bfAttributes.set(CursorAttr::SensitiveToOwnChanges);
  std::array<int32_t, 3> numbers{};
  constexpr SQLUSMALLINT untouched = 0xAAAA;
  std::array<SQLUSMALLINT, 4> statuses{0, 0, 0, untouched};
  stmt.pIRD->pArrayStatusPtr = statuses.data();
  bind(1, CType::Long, numbers.data(), 4, nullptr);
  for (const auto& [row, change] : {std::pair(2, RowChange::Updated),
                                    {3, RowChange::Updated},
                                    {4, RowChange::Updated},
                                    {2 + 64, RowChange::Updated}})
    CLI_scrolHashRowStatus(stmt, row, change);
  CLI_scrolHashRowStatus(stmt, 2, RowChange::Deleted);  // the later change counts

  ASSERT_EQ(fetch(3), Zrc::Ok);
  EXPECT_THAT(statuses, ElementsAre(SQL_ROW_SUCCESS, SQL_ROW_DELETED, SQL_ROW_UPDATED, untouched))
      << "reading all rows ahead writes no status beyond the rowset";
  EXPECT_THAT(numbers, ElementsAre(1, 2, 3));
  ASSERT_EQ(fetch(3), Zrc::Ok);
  EXPECT_EQ(statuses[0], SQL_ROW_UPDATED) << "a row met later still finds its change";
  uci.rowLimit = 3;
  ASSERT_EQ(csmFetch(uci, {FetchType::First}), Zrc::Ok);
  EXPECT_THAT(statuses, ElementsAre(SQL_ROW_SUCCESS, SQL_ROW_SUCCESS, SQL_ROW_SUCCESS, untouched))
      << "told once";
  EXPECT_EQ(stmt.changedRows.size(), 1U);
}

TEST_P(Rows, GetDataReadsAnyColumnInAnyOrder) {
  open({{nullable(SQLDD_VCMIXED), 20, cpUtf8},
        {nullable(SQLDD_INT8_LE), 8},
        {SQLDD_VCMIXED, 20, cpUtf8}},
       {"\0\0\x03one\xFF\0\x05three"s});
  EXPECT_EQ(fetch(1), Zrc::Ok);
  std::array<char, 8> text{};
  SQLLEN length = 0;
  EXPECT_EQ(CLI_getdataConvertColumn(uci, stmt, bytesOf(text), CType::Char, 3, &length),
            SQL_SUCCESS);
  EXPECT_STREQ(text.data(), "three");
  EXPECT_EQ(length, 5);
  EXPECT_EQ(CLI_getdataConvertColumn(uci, stmt, {}, CType::BigInt, 2, &length), SQL_SUCCESS);
  EXPECT_EQ(length, SQL_NULL_DATA);
  EXPECT_EQ(CLI_getdataConvertColumn(uci, stmt, bytesOf(text).first(3), CType::Char, 1, &length),
            SQL_SUCCESS_WITH_INFO);
  EXPECT_STREQ(text.data(), "on");
  EXPECT_EQ(length, 3);
  EXPECT_THAT(records(), ElementsAre("01004 -2 1"));
}

TEST_P(Rows, RowWiseBindingMovesEveryPointerByTheRowAndTheOffset) {
  open({{SQLDD_INT2_LE, 2}, {nullable(SQLDD_VCMIXED), 8, cpUtf8}},
       {"\x0A\0\0\0\x01x"s, "\x0B\0\xFF"s});
  struct Row {
    uint32_t bookmark;
    SQLLEN bookmarkLength;
    int16_t number;
    char text[4];
    SQLLEN textLength;
    SQLLEN textIndicator;
  };
  std::array<Row, 3> rows{};
  const SQLLEN offset = sizeof(Row);  // the first row is left alone
  stmt.pARD->iBindType = sizeof(Row);
  stmt.pARD->pBindOffsetPtr = const_cast<SQLLEN*>(&offset);
  stmt.stmtOptions.iUseBookmarks = SQL_UB_VARIABLE;
  bind(0, CType::ULong, &rows[0].bookmark, 4, &rows[0].bookmarkLength);
  bind(1, CType::Short, &rows[0].number, 2, nullptr);
  bind(2, CType::Char, rows[0].text, 4, &rows[0].textLength, &rows[0].textIndicator);
  EXPECT_EQ(fetch(2), Zrc::Ok);
  EXPECT_EQ(rows[0].bookmark, 0U);
  EXPECT_EQ(rows[1].bookmark, 1U);
  EXPECT_EQ(rows[2].bookmark, 2U);
  EXPECT_EQ(rows[2].bookmarkLength, 4);
  EXPECT_EQ(rows[1].number, 10);
  EXPECT_EQ(rows[2].number, 11);
  EXPECT_STREQ(rows[1].text, "x");
  EXPECT_EQ(rows[1].textLength, 1);
  EXPECT_EQ(rows[1].textIndicator, 0);
  EXPECT_EQ(rows[2].textIndicator, SQL_NULL_DATA);
  EXPECT_EQ(rows[2].textLength, 0) << "a null leaves the length alone";
}

TEST_P(Rows, AnArrayDeliversTheElementsThatItsBufferHolds) {
  const DDEntry array{.type = nullable(SQLDD_INT4_LE), .length = 4, .cardinality = 5};
  open({array, {SQLDD_INT2_LE, 2}}, {"\0\3\0\0\0\0\0\0\0"
                                     "\0\1\0\0\0"
                                     "\xFF"
                                     "\0\3\0\0\0"
                                     "\x2A\0"s,
                                     "\xFF"
                                     "\x2B\0"s});
  std::array<int32_t, 4> elements{};
  std::array<SQLLEN, 4> indicators{};
  std::array<SQLLEN, 4> counts{};  // in the shape of the elements, as the indicators are
  std::array<int16_t, 2> after{};
  bind(1, CType::Long, elements.data(), 4, indicators.data());
  stmt.pARD->app[1].Cardinality = 2;
  stmt.pARD->app[1].CardinalityPtr = counts.data();
  bind(2, CType::Short, after.data(), 2, nullptr);
  EXPECT_EQ(fetch(2), Zrc::Ok);
  EXPECT_THAT(counts, ElementsAre(3, 0, SQL_NULL_DATA, 0));
  EXPECT_THAT(elements, ElementsAre(1, 0, 0, 0));
  EXPECT_THAT(indicators, ElementsAre(4, SQL_NULL_DATA, 0, 0));
  EXPECT_THAT(after, ElementsAre(42, 43)) << "the third element is read past";
  EXPECT_THAT(records(), ElementsAre("01004 1 1"));
}

TEST_P(Rows, AnArrayOfANegativeCountIsRefusedAndReachesNoBuffer) {
  const DDEntry array{.type = SQLDD_INT4_LE, .length = 4, .cardinality = 5};
  open({array}, {"\0\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF"s});
  std::array<int32_t, 5> elements{};
  SQLLEN count = 0;
  bind(1, CType::Long, elements.data(), 4, nullptr);
  stmt.pARD->app[1].Cardinality = 5;
  stmt.pARD->app[1].CardinalityPtr = &count;
  EXPECT_TRUE(failed(fetch(1)));
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(stmt.diag.records.empty());
}

TEST_P(Rows, GetDataGivesTheBookmarkInItsTypesSizeAndRefusesAColumnBeyondTheRow) {
  open({{SQLDD_INT2_LE, 2}}, {"\x05\0"s});
  EXPECT_EQ(fetch(1), Zrc::Ok);
  stmt.stmtOptions.iUseBookmarks = SQL_UB_VARIABLE;
  std::array<uint8_t, 8> bookmark;
  bookmark.fill(0xEE);
  SQLLEN length = 0;
  EXPECT_EQ(CLI_getdataConvertColumn(uci, stmt, bytesOf(bookmark), CType::ULong, 0, &length),
            SQL_SUCCESS);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(textOf(bookmark), "\1\0\0\0\xEE\xEE\xEE\xEE"s);
  EXPECT_EQ(CLI_getdataConvertColumn(uci, stmt, bytesOf(bookmark), CType::BigInt, 0, &length),
            SQL_SUCCESS);
  EXPECT_EQ(length, 8);
  EXPECT_EQ(CLI_getdataConvertColumn(uci, stmt, bytesOf(bookmark), CType::Short, 2, &length),
            SQL_ERROR);
  EXPECT_THAT(records(), ElementsAre("07009 -2 -2"));
}

TEST_P(Rows, AColumnOutsideTheCodePageOverrideStopsTheRowset) {
  open({{SQLDD_INT2_LE, 2}, {SQLDD_VCMIXED, 8, cpUtf8}}, {"\1\0\0\1x"s});
  dbc.options.iOverrideCharacterCodepage = int32_t(cpLatin1);
  std::array<char, 4> text{};
  bind(2, CType::Char, text.data(), 4, nullptr);
  EXPECT_NE(fetch(1), Zrc::Ok);
  EXPECT_THAT(records(), ElementsAre("HY000 -1 2"));
  EXPECT_EQ(text[0], 0);
}

TEST_P(Rows, TextInAnotherCodePageIsConvertedValueByValue) {
  open({{SQLDD_VCSBCS, 10, cpLatin1}, {SQLDD_VCSBCS, 10, cpLatin1}},
       {"\0\3\xE9t\xE9\0\1\xFC"s, "\0\2ab\0\0"s});
  std::array<char, 16> first{}, second{};
  SQLLEN lengths[4] = {};
  bind(1, CType::Char, first.data(), 8, lengths);
  bind(2, CType::Char, second.data(), 8, lengths + 2);
  EXPECT_EQ(fetch(2), Zrc::Ok);
  EXPECT_STREQ(first.data(), "\xC3\xA9t\xC3\xA9");
  EXPECT_STREQ(first.data() + 8, "ab");
  EXPECT_STREQ(second.data(), "\xC3\xBC");
  EXPECT_STREQ(second.data() + 8, "");
  EXPECT_THAT(lengths, ElementsAre(5, 2, 2, 0));
}

TEST_P(Rows, NumbersShownAsTextTakeTheMoneySeparator) {
  const std::string half = "\0\0\0\0\0\0\xF8\x3F"s;  // 1.5
  open({{SQLDD_FLT8_IEEE_LE, 8}, {SQLDD_INT4_LE, 4}}, {half + "\x0C\0\0\0"s});
  dbc.moneyFormat = MoneyFormat{.separator = ','};
  std::array<char, 32> real{}, integer{};
  bind(1, CType::Char, real.data(), 32, nullptr);
  bind(2, CType::Char, integer.data(), 32, nullptr);
  EXPECT_EQ(fetch(1), Zrc::Ok);
  EXPECT_THAT(records(), ElementsAre());
  EXPECT_STREQ(real.data(), "1,50000000000000E+000");
  EXPECT_STREQ(integer.data(), "12");
}

// A rowset of more rows than one walks its rows in the reply: under a money format each value
// shown as text goes through the frame of its conversion there too, into a buffer with a length or
// without one.
TEST_P(Rows, NumbersShownAsTextTakeTheMoneySeparatorInEveryRowOfARowset) {
  const std::string half = "\0\0\0\0\0\0\xF8\x3F"s;  // 1.5
  open({{SQLDD_FLT8_IEEE_LE, 8}, {SQLDD_INT4_LE, 4}},
       {half + "\x0C\0\0\0"s, half + "\x0D\0\0\0"s, half + "\x0E\0\0\0"s});
  dbc.moneyFormat = MoneyFormat{.separator = ','};
  std::array<char, 3 * 32> real{};
  std::array<char, 3 * 8> integer{};
  SQLLEN lengths[3] = {};
  bind(1, CType::Char, real.data(), 32, nullptr);
  bind(2, CType::Char, integer.data(), 8, lengths);
  EXPECT_EQ(fetch(3), Zrc::Ok);
  EXPECT_THAT(records(), ElementsAre());
  for (size_t row = 0; row < 3; ++row) {
    EXPECT_STREQ(real.data() + 32 * row, "1,50000000000000E+000") << row;
    EXPECT_STREQ(integer.data() + 8 * row, std::to_string(12 + row).c_str()) << row;
  }
  EXPECT_THAT(lengths, ElementsAre(2, 2, 2));
}

TEST_P(Rows, APointerTargetLeadsToTheWholeValueAlsoWhenItWasCut) {
  open({{SQLDD_VBYTES, 20}, {SQLDD_VBYTES, 20}}, {"\0\x0Bhello world\0\x03"
                                                  "abc"s});
  std::array<const char*, 2> pointers{};
  SQLLEN lengths[2] = {};
  bind(1, CType::Ptr, &pointers[0], 8, &lengths[0]);
  bind(2, CType::Ptr, &pointers[1], 8, &lengths[1]);
  EXPECT_EQ(fetch(1), Zrc::Ok);
  EXPECT_THAT(records(), ElementsAre());
  ASSERT_TRUE(pointers[0] && pointers[1]);
  EXPECT_EQ(std::string_view(pointers[0], size_t(lengths[0])), "hello world");
  EXPECT_EQ(std::string_view(pointers[1], size_t(lengths[1])), "abc");
}

// Columns asked for as locators: a locator that reaches the application's buffer is the
// application's to free; one that no buffer takes, also for a column bound since to a type that it
// does not convert into, is the driver's.
TEST_P(Rows, LocatorsThatNoBufferTakesAreListedForTheDriverToFree) {
  open({{nullable(SQLDD_LOBBLOC), 4}, {nullable(SQLDD_LOBBLOC), 4}},
       {"\0\x0B\0\0\0\0\x0C\0\0\0"s, "\xFF\0\x0D\0\0\0"s});
  stmt.pLocatorList.iLocatorColumns = 2;
  std::array<uint32_t, 2> locators{};
  SQLLEN locatorLengths[2] = {};
  std::array<char, 16> text{};
  SQLLEN textLength = 0;
  bind(1, CType::BlobLocator, locators.data(), 4, locatorLengths);
  bind(2, CType::Char, text.data(), 0, &textLength);
  stmt.pARD->iBindType = SQL_BIND_BY_COLUMN;
  ASSERT_EQ(fetch(2), Zrc::Ok);
  EXPECT_THAT(locators, ElementsAre(11, 0));
  EXPECT_THAT(locatorLengths, ElementsAre(4, SQL_NULL_DATA));
  EXPECT_THAT(records(), ElementsAre("07006 1 2", "07006 2 2"));

  std::vector<std::pair<uint32_t, bool>> listed;
  for (const cliLocatorToFree& entry : stmt.pLocatorList.entries)
    listed.emplace_back(entry.locator, entry.flags.has(LocatorFlag::MustFree));
  EXPECT_THAT(listed, ElementsAre(std::pair(11u, false), std::pair(12u, true), std::pair(0u, false),
                                  std::pair(13u, true)));
  EXPECT_EQ(stmt.iLocatorsToFree, 2);
}

INSTANTIATE_TEST_SUITE_P(Buffers, Rows, testing::Values(0U, 8U),
                         [](const auto& info) { return info.param ? "Split" : "Whole"; });

}  // namespace
}  // namespace zn8

namespace zn8 {
namespace {

// A statement of its own connection that receives an execute's output values.
class ExecuteOutput : public testing::Test {
 protected:
  ExecuteOutput() {
    dbc.pCurrentStmt = &stmt;
    uci.owner = &dbc;
    uci.pSqlca = &dbc.sqlcaConn;
    uci.replyDD = &dd;
  }

  cliEnv env;
  StartedDbc dbc{env, 1};
  StartedStmt stmt{dbc, 0};
  zn8UCinterface uci;
  dataDescriptor dd;
};

TEST_F(ExecuteOutput, OutputParametersReceiveTheirValuesAndInputsAreReadPast) {
  dbc.boParms.AppCodepage = cpUtf8;
  dd.entries = {{nullable(SQLDD_INT4_LE), 4},
                {SQLDD_VCMIXED, 10, cpUtf8},
                {nullable(SQLDD_VCMIXED), 10, cpUtf8}};
  const std::string reply = "\xFF\x00"s + "\0\x09\0\0\0"s + "\0\x02hi"s + "\xFF"s;
  uci.readWindow = {asBytes(reply).data(), asBytes(reply).data() + reply.size()};

  int32_t number = 0;
  std::array<char, 4> text{'#', '#', '#', '#'};
  SQLLEN lengths[3] = {0, 0, 0};
  cliDescriptor& apd = *stmt.pAPD;
  apd.app.resize(4);
  apd.sCount = 3;
  apd.app[1] = {.CType = CType::Long, .pBuffer = &number, .OctetLengthPtr = &lengths[0]};
  apd.app[2] = {.CType = CType::Char,
                .pBuffer = text.data(),
                .iBufferLength = 4,
                .OctetLengthPtr = &lengths[1]};
  apd.app[3] = {.CType = CType::Char,
                .pBuffer = text.data(),
                .iBufferLength = 4,
                .OctetLengthPtr = &lengths[2]};
  cliDescriptor& ipd = *stmt.pIPDExternal;
  ipd.imp.resize(4);
  ipd.hasParamTypes = true;
  ipd.imp[1].ParamType = SQL_PARAM_OUTPUT;
  ipd.imp[2].ParamType = SQL_PARAM_INPUT;
  ipd.imp[3].ParamType = SQL_PARAM_INPUT_OUTPUT;

  EXPECT_EQ(CLI_callbDrdaExecuteOutput(uci), Zrc::Ok);
  EXPECT_EQ(uci.readWindow.left(), 0U);
  EXPECT_EQ(number, 9);
  EXPECT_EQ(lengths[0], 4);
  EXPECT_EQ(std::string(text.data(), 4), "####") << "an input parameter keeps its value";
  EXPECT_EQ(lengths[1], 0);
  EXPECT_EQ(lengths[2], SQL_NULL_DATA);
  EXPECT_TRUE(stmt.diag.records.empty());
}

// Only the length is wanted: it moves with the parameter set and the bind offset, while the data
// pointer stays null and nothing is written through it.
TEST_F(ExecuteOutput, ANullDataPointerStaysNullWhileItsLengthMovesWithTheRow) {
  dd.entries = {{SQLDD_VCMIXED, 10, cpUtf8}};
  const std::string reply = "\xFF\x00"s + "\0\x05hello"s;
  uci.readWindow = {asBytes(reply).data(), asBytes(reply).data() + reply.size()};

  SQLLEN lengths[5] = {};
  SQLLEN offset = sizeof(SQLLEN);
  cliDescriptor& apd = *stmt.pAPD;
  apd.app.resize(2);
  apd.sCount = 1;
  apd.pBindOffsetPtr = &offset;
  apd.app[1] = {.CType = CType::Char, .iBufferLength = 10, .OctetLengthPtr = &lengths[0]};
  stmt.pIPDExternal->imp.resize(2);
  stmt.pIPDExternal->hasParamTypes = true;
  stmt.pIPDExternal->imp[1].ParamType = SQL_PARAM_OUTPUT;
  stmt.iCurrentParamRow = 2;

  EXPECT_EQ(CLI_callbDrdaExecuteOutput(uci), Zrc::Ok);
  EXPECT_THAT(lengths, ElementsAre(0, 0, 0, 5, 0));
  EXPECT_TRUE(stmt.diag.records.empty());
}

// Under SQL_ATTR_STREAM_OUTPUTLOB_ON_CALL a CALL's LOB outputs that no buffer receives are kept for
// SQLGetData, NULLs too; the fetch of the CALL's result sets lets go of them with a warning.
TEST_F(ExecuteOutput, UnboundLobOutputsOfAStreamingCallAreKept) {
  dd.entries = {
      {.type = nullable(SQLDD_LOBCMIXED), .length = 1000, .ccsid = cpUtf8, .lobHeaderSize = 4},
      {.type = nullable(SQLDD_LOBBYTES), .length = 1000, .lobHeaderSize = 4},
      {.type = nullable(SQLDD_LOBBYTES), .length = 1000, .lobHeaderSize = 4}};
  // The first is NULL; the others follow the row.
  const std::string reply = "\xFF\x00"s + "\xFF"s + "\x00\x80\x00\x00\x04"s + "\xFF"s;
  SQLLEN indicators[3] = {7, 7, 7};
  cliDescriptor& apd = *stmt.pAPD;
  apd.app.resize(4);
  apd.sCount = 3;
  for (size_t i = 1; i <= 3; ++i) {
    apd.app[i] = {.CType = CType::Char, .iBufferLength = 0, .OctetLengthPtr = &indicators[i - 1]};
  }
  stmt.pIPDExternal->imp.resize(4);
  stmt.pIPDExternal->hasParamTypes = true;
  stmt.pIPDExternal->imp[1].ParamType = SQL_PARAM_OUTPUT;
  stmt.pIPDExternal->imp[2].ParamType = SQL_PARAM_OUTPUT;
  stmt.pIPDExternal->imp[3].ParamType = SQL_PARAM_INPUT_OUTPUT;  // not kept
  stmt.sStmtType = StmtType::Call;

  const auto execute = [&] {
    uci.readWindow = {asBytes(reply).data(), asBytes(reply).data() + reply.size()};
    return CLI_callbDrdaExecuteOutput(uci);
  };
  EXPECT_EQ(execute(), Zrc::Ok);
  EXPECT_TRUE(stmt.pStreamOutList.empty()) << "without the attribute nothing is kept";

  stmt.stmtOptions.fStreamOutputLobOnCall = true;
  EXPECT_EQ(execute(), Zrc::Ok);
  ASSERT_EQ(stmt.pStreamOutList.size(), 2u);
  const cliKeptOutput& none = stmt.pStreamOutList[0];
  const cliKeptOutput& value = stmt.pStreamOutList[1];
  EXPECT_EQ(std::tuple(none.iCol, none.iIndicator, none.sqlddType),
            std::tuple(0, SQL_NULL_DATA, nullable(SQLDD_LOBCMIXED)));
  // Kept in the C type it was bound as, though no buffer was given.
  EXPECT_EQ(std::tuple(value.iCol, value.iIndicator, value.cType, value.value.size()),
            std::tuple(1, 0, CType::Char, uint64_t{0}));
  EXPECT_EQ(indicators[0], SQL_NULL_DATA);
  EXPECT_EQ(execute(), Zrc::Ok);
  EXPECT_EQ(stmt.pStreamOutList.size(), 2u) << "an execution keeps only its own";
}

}  // namespace
}  // namespace zn8
