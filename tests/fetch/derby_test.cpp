// A query's result read through the exports on the real server: its description, rowsets bound
// by row and by column, NULLs, truncation, SQLGetData in pieces and in any order, row counts and
// text beyond ASCII both ways.
#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "support/app_code_page.h"
#include "support/derby_connection.h"
#include "support/odbc.h"
#include "support/tables.h"

namespace zn8::test {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;

using Connection = DerbyConnection;

// Rows 1 to 5 of (id, name, note): row 3 has NULLs, row 5 a long note with text beyond ASCII.
class Results : public testing::TestWithParam<std::string> {
 protected:
  // The text is 32 characters but 44 bytes in UTF-8, since ten letters take two bytes and the dash
  // takes three. Tests that read it in pieces therefore cut some characters in half, and only the
  // joined bytes can be compared with it.
  static constexpr const char* longNote = "Größe über alles: äöü ÄÖÜ ß — ok";

  // Makes the table and its five rows anew for each test, so a test may update or delete them
  // freely. A failed statement ends the set-up through ASSERT_EQ with the server's message.
  void SetUp() override {
    table = ownName("R");
    ASSERT_EQ(exec("CREATE TABLE " + table +
                   " (id INTEGER NOT NULL, name VARCHAR(20), note VARCHAR(100), price "
                   "DECIMAL(9,2))"),
              SQL_SUCCESS)
        << stmt.message();
    // The s suffix makes the elements std::string like the concatenated last one; a braced list in
    // a range-for needs one element type. Each string is the inside of a VALUES clause.
    for (const std::string& row :
         {"1, 'one', 'first', 1.50"s, "2, 'two', 'second', 2.25"s, "3, NULL, NULL, NULL"s,
          "4, 'four', 'fourth', 4.00"s, "5, 'fünf', '"s + longNote + "', 5.75"}) {
      ASSERT_EQ(exec("INSERT INTO " + table + " VALUES (" + row + ")"), SQL_SUCCESS)
          << stmt.message();
    }
  }

  SQLRETURN exec(const std::string& sql) { return exec(stmt, sql); }
  // Closing first lets one statement run query after query, because executing over an open cursor
  // is a sequence error in ODBC. SQL_CLOSE does nothing when no cursor is open, and it keeps
  // column bindings and parameters, which several tests rely on.
  SQLRETURN exec(SQLHSTMT on, const std::string& sql) {
    SQLFreeStmt(on, SQL_CLOSE);
    return SQLExecDirect(on, sqlText(sql), SQL_NTS);
  }
  // The ORDER BY is what lets the tests expect row n of the result to be id n.
  SQLRETURN query() { return exec("SELECT id, name, note, price FROM " + table + " ORDER BY id"); }

  // The rows hold UTF-8 literals, sent and compared as an application of UTF-8 has them.
  const CodePageVariable utf8{"1208"};
  // The handles are built in the order declared, each from the one before it, and destroyed in
  // reverse, so the statement goes before its connection and the connection before its
  // environment. The code page above comes first and so is in place while they are made.
  Env env;
  // The test parameter goes to the connection as extra keywords: nothing for the default run, or a
  // buffer size of 8 bytes for the other.
  Connection dbc{env, GetParam()};
  Stmt stmt{dbc};
  std::string table;
};

// Asks for the description twice, after the prepare and again after the execute, so that both
// sources of it are held to the CREATE TABLE in SetUp.
TEST_P(Results, TheQueryIsDescribedAsTheTableDeclaresIt) {
  // The fourth column is an expression with no column of the table behind it; it counts towards
  // the 4 all the same. Column 5 is then the first number out of range, refused below with 07009.
  ASSERT_EQ(SQLPrepare(stmt, sqlText("SELECT id, name, price, id + 1 FROM " + table), SQL_NTS),
            SQL_SUCCESS)
      << stmt.message();
  SQLSMALLINT count = 0;
  ASSERT_EQ(SQLNumResultCols(stmt, &count), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(count, 4);

  SQLCHAR name[32];
  SQLSMALLINT length, type, digits, nullable;
  SQLULEN size;
  ASSERT_EQ(SQLDescribeCol(stmt, 3, name, sizeof name, &length, &type, &size, &digits, &nullable),
            SQL_SUCCESS)
      << stmt.message();
  // Names written without quotes are folded to upper case by the server, so price comes back as
  // PRICE.
  EXPECT_EQ(reinterpret_cast<char*>(name), "PRICE"s);
  // For DECIMAL(9,2) the size is the precision, 9, and the digits are the scale, 2. For the
  // INTEGER below the size is 10, the decimal digits that a 32-bit number can need.
  EXPECT_EQ(std::tuple(type, size, digits, nullable), std::tuple(SQL_DECIMAL, 9, 2, SQL_NULLABLE));
  ASSERT_EQ(SQLDescribeCol(stmt, 1, name, sizeof name, &length, &type, &size, &digits, &nullable),
            SQL_SUCCESS);
  EXPECT_EQ(std::tuple(type, size, nullable), std::tuple(SQL_INTEGER, 10, SQL_NO_NULLS));

  SQLLEN value = 0;
  ASSERT_EQ(SQLColAttribute(stmt, 2, SQL_DESC_OCTET_LENGTH, nullptr, 0, nullptr, &value),
            SQL_SUCCESS);
  EXPECT_EQ(value, 20);
  EXPECT_EQ(SQLColAttribute(stmt, 5, SQL_DESC_TYPE, nullptr, 0, nullptr, &value), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "07009");

  // The open brings the same description.
  ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << stmt.message();
  ASSERT_EQ(SQLDescribeCol(stmt, 2, name, sizeof name, &length, &type, &size, &digits, &nullable),
            SQL_SUCCESS);
  EXPECT_EQ(std::tuple(std::string(reinterpret_cast<char*>(name)), type, size),
            std::tuple("NAME"s, SQL_VARCHAR, 20));
}

// Reads five rows in rowsets of three through two layouts on one open cursor: ids 1 to 3 into an
// array of structures, then ids 4 and 5 into separate arrays, with the third place left empty.
TEST_P(Results, RowsetsBoundByRowAndByColumnCarryStatusesNullsAndCuts) {
  struct Row {
    SQLINTEGER id;
    SQLLEN idLength;
    char name[4];
    SQLLEN nameLength;
  } rows[3] = {};
  SQLUSMALLINT statuses[3] = {};
  SQLULEN fetched = 0;
  // The structure's size is the stride from row to row: the address for row n is the bound address
  // plus n times sizeof(Row). That is why binding the members of rows[0] is enough to fill rows[1]
  // and rows[2], lengths included.
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, SQLPOINTER(sizeof(Row)), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(3), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
  SQLBindCol(stmt, 1, SQL_C_LONG, &rows[0].id, 0, &rows[0].idLength);
  SQLBindCol(stmt, 2, SQL_C_CHAR, rows[0].name, sizeof rows[0].name, &rows[0].nameLength);
  ASSERT_EQ(query(), SQL_SUCCESS) << stmt.message();

  // Names of three letters just fit in the 4 bytes with their terminator, so this rowset gives
  // plain success; the NULL in row 3 is told by its length and is no warning.
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(fetched, 3u);
  EXPECT_EQ(std::tuple(rows[0].id, std::string(rows[0].name), rows[1].id, rows[2].id),
            std::tuple(1, "one"s, 2, 3));
  EXPECT_EQ(rows[2].nameLength, SQL_NULL_DATA);
  EXPECT_THAT(statuses, ElementsAre(SQL_ROW_SUCCESS, SQL_ROW_SUCCESS, SQL_ROW_SUCCESS));

  // By column for the rest: "four" and "fünf" do not fit in 4 bytes.
  SQLINTEGER ids[3] = {};
  SQLLEN idLengths[3] = {}, nameLengths[3] = {};
  char names[3][4] = {};
  // With column-wise binding the stride is the element size instead: the buffer length of 4 for
  // the names and the size of the C type for the ids. Both columns must be bound again before the
  // next fetch, as the old addresses point into the structures.
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, SQL_BIND_BY_COLUMN, 0);
  SQLBindCol(stmt, 1, SQL_C_LONG, ids, 0, idLengths);
  SQLBindCol(stmt, 2, SQL_C_CHAR, names, 4, nameLengths);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS_WITH_INFO) << stmt.message();
  EXPECT_EQ(stmt.sqlstate(), "01004");
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(std::tuple(ids[0], ids[1]), std::tuple(4, 5));
  // A cut value keeps its terminator, so 3 bytes of "four" arrive, while the length still tells
  // the 4 bytes that were there to read.
  EXPECT_EQ(std::tuple(std::string(names[0]), nameLengths[0]), std::tuple("fou"s, 4));
  EXPECT_EQ(nameLengths[1], 5) << "bytes of fünf in UTF-8";
  // Truncation marks the row's own status as well as the return code. The third place had no row
  // to hold, so it is SQL_ROW_NOROW rather than left with the status of the first rowset.
  EXPECT_THAT(statuses,
              ElementsAre(SQL_ROW_SUCCESS_WITH_INFO, SQL_ROW_SUCCESS_WITH_INFO, SQL_ROW_NOROW));
  EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
  EXPECT_EQ(fetched, 0u);
}

// The bind-out keeps what it worked out for the columns from one fetch to the next: every change
// of the bindings in between is seen, however small.
TEST_P(Results, EachFetchTakesTheBindingsAsTheyStandThen) {
  // The five rows are used one per fetch, each under another binding, so the number of fetches
  // before SQL_NO_DATA below matters. Values left from earlier fetches show whether an old address
  // was written again.
  SQLINTEGER first[2] = {}, second = 0;
  SQLLEN length = 0, offset = 0;
  char text[8] = {};
  double price = 0;
  ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_LONG, &first[0], 0, &length), SQL_SUCCESS);
  ASSERT_EQ(query(), SQL_SUCCESS) << stmt.message();
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(first[0], 1);

  // Another buffer of the same type.
  SQLBindCol(stmt, 1, SQL_C_LONG, &second, 0, &length);
  // Row 2 must land in second alone: first[0] still holding 1 shows that the former address was
  // not used.
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(std::tuple(first[0], second), std::tuple(1, 2));

  // The same binding, moved by the bind offset; the offset would move a length pointer too.
  SQLBindCol(stmt, 1, SQL_C_LONG, &first[0], 0, nullptr);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_OFFSET_PTR, &offset, 0);
  // The attribute holds a pointer, and the offset is read through it at fetch time, so setting the
  // value after the attribute still counts. With an offset of 4 bytes, row 3 goes to first[1]
  // while the binding still names first[0].
  offset = sizeof(SQLINTEGER);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(std::tuple(first[0], first[1]), std::tuple(1, 3));
  // The offset is taken away again before the next bindings; it applies to every bound address and
  // would shift text, length and price as well.
  offset = 0;
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_OFFSET_PTR, nullptr, 0);

  // Another C type, and a second column bound.
  SQLBindCol(stmt, 1, SQL_C_CHAR, text, sizeof text, &length);
  SQLBindCol(stmt, 4, SQL_C_DOUBLE, &price, 0, nullptr);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(std::tuple(std::string(text), length, price), std::tuple("4"s, SQLLEN{1}, 4.0));

  // Nothing bound: the buffers stay as they were, and SQLGetData reads the row in any type.
  SQLFreeStmt(stmt, SQL_UNBIND);
  // This fetch moves to row 5 without writing anything, so text and price still hold the values of
  // row 4. The cursor's position is all that SQLGetData needs afterwards.
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(std::tuple(std::string(text), price), std::tuple("4"s, 4.0));
  ASSERT_EQ(SQLGetData(stmt, 4, SQL_C_CHAR, text, sizeof text, &length), SQL_SUCCESS)
      << stmt.message();
  EXPECT_EQ(std::string(text), "5.75");
  // Column 1 is read after column 4 and as a floating-point number, so neither the order of the
  // columns nor the earlier C types bind SQLGetData.
  ASSERT_EQ(SQLGetData(stmt, 1, SQL_C_DOUBLE, &price, 0, nullptr), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(price, 5.0);
  EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);

  // A new cursor of other columns at the same place is planned afresh.
  ASSERT_EQ(exec("SELECT price, id FROM " + table + " WHERE id = 2"), SQL_SUCCESS)
      << stmt.message();
  // Column 1 is now the DECIMAL price where the former query had the INTEGER id. Conversion steps
  // kept from that query would misread it; "2.25" shows that they were worked out again.
  SQLBindCol(stmt, 1, SQL_C_CHAR, text, sizeof text, &length);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(std::string(text), "2.25");
  ASSERT_EQ(SQLGetData(stmt, 2, SQL_C_CHAR, text, sizeof text, &length), SQL_SUCCESS)
      << stmt.message();
  EXPECT_EQ(std::string(text), "2");
}

// However a column of a rowset is bound (a buffer with its length, an indicator apart from the
// length, a length alone, an indicator alone), every row gets what its binding asks for, the row
// whose values are NULL included, and nothing else is written.
TEST_P(Results, EveryWayOfBindingAColumnIsFilledForEachRowOfARowset) {
  enum class Way { BufferAndLength, IndicatorApart, LengthOnly, IndicatorOnly };
  // A length that nothing wrote must differ from those a fetch can write here, which are 4, 0 and
  // SQL_NULL_DATA, so that a stray write shows up.
  constexpr SQLLEN untouched = -77;
  constexpr SQLINTEGER unwritten = -1;
  constexpr SQLLEN null = SQL_NULL_DATA;
  struct Case {
    Way way;
    std::vector<SQLINTEGER> numbers;
    std::vector<std::string> prices;
    std::vector<SQLLEN> lengths, indicators;  // the same for both columns
  };
  // The third entry stays unwritten because a NULL leaves the data buffer alone and is told
  // through the indicator. The ids run from 1 to 5, so -1 cannot be mistaken for a value.
  const std::vector<SQLINTEGER> keys = {1, 2, unwritten, 4, 5}, none(5, unwritten);
  const std::vector<std::string> prices = {"1.50", "2.25", "", "4.00", "5.75"}, noText(5, "");
  // One list of lengths serves both columns: an INTEGER takes 4 bytes, and every price here has 4
  // characters, such as "1.50".
  const std::vector<SQLLEN> lengths = {4, 4, null, 4, 4}, notSet(5, untouched);
  // With the indicator apart, a value sets its length to 4 and its indicator to 0, while a NULL
  // sets the indicator and leaves the length untouched. When one address serves as both, it gets 4
  // for a value and SQL_NULL_DATA for a NULL.
  const Case cases[] = {
      // way                  numbers  prices  lengths               indicators
      {Way::BufferAndLength, keys, prices, lengths, lengths},
      {Way::IndicatorApart, keys, prices, {4, 4, untouched, 4, 4}, {0, 0, null, 0, 0}},
      {Way::LengthOnly, none, noText, lengths, lengths},
      {Way::IndicatorOnly, none, noText, notSet, {0, 0, null, 0, 0}},
  };
  // SQLBindCol gives a column one address for both length and indicator. Splitting them, or
  // binding an indicator alone, needs the fields of the application row descriptor.
  SQLHDESC ard = nullptr;
  ASSERT_EQ(SQLGetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr), SQL_SUCCESS);
  SQLULEN fetched = 0;
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(5), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.way));
    SQLINTEGER numbers[5];
    char texts[5][8] = {};
    SQLLEN numberLengths[5], numberIndicators[5], textLengths[5], textIndicators[5];
    std::fill_n(numbers, 5, unwritten);
    for (SQLLEN* array : {numberLengths, numberIndicators, textLengths, textIndicators})
      std::fill_n(array, 5, untouched);
    // Without this the bindings of the case before would remain, pointing at arrays that went out
    // of scope with its pass of the loop.
    SQLFreeStmt(stmt, SQL_UNBIND);
    const bool buffers = c.way == Way::BufferAndLength || c.way == Way::IndicatorApart;
    // Here SQLBindCol is not called at all, since it would set a length address too. The
    // descriptor records get just a C type, and their indicators below.
    if (c.way == Way::IndicatorOnly) {
      for (SQLSMALLINT column : {1, 2}) {
        SQLSetDescField(ard, column, SQL_DESC_CONCISE_TYPE,
                        SQLPOINTER(SQLLEN(column == 1 ? SQL_C_SLONG : SQL_C_CHAR)), 0);
      }
    } else {
      // A null buffer with a length address is the case of the length alone: no data is delivered,
      // yet the lengths are still reported for each row.
      SQLBindCol(stmt, 1, SQL_C_SLONG, buffers ? numbers : nullptr, 0, numberLengths);
      SQLBindCol(stmt, 2, SQL_C_CHAR, buffers ? texts : nullptr, sizeof texts[0], textLengths);
    }
    // When length and indicator are not apart, the indicator is set to the length's own address,
    // which is what SQLBindCol had already made it.
    SQLLEN* const numberIndicator = c.way == Way::IndicatorApart || c.way == Way::IndicatorOnly
                                        ? numberIndicators
                                        : numberLengths;
    SQLLEN* const textIndicator =
        numberIndicator == numberIndicators ? textIndicators : textLengths;
    // These come after SQLBindCol, which would otherwise overwrite the indicator addresses with
    // those of the lengths.
    ASSERT_EQ(SQLSetDescField(ard, 1, SQL_DESC_INDICATOR_PTR, numberIndicator, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetDescField(ard, 2, SQL_DESC_INDICATOR_PTR, textIndicator, 0), SQL_SUCCESS);
    // NULLIF turns id 3 into NULL, so that the number column, declared NOT NULL in the table, has
    // its NULL in the same row as price and both can share the expected lists.
    ASSERT_EQ(exec("SELECT NULLIF(id, 3), price FROM " + table + " ORDER BY id"), SQL_SUCCESS)
        << stmt.message();
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
    EXPECT_EQ(fetched, 5u);
    std::vector<std::string> gotTexts;
    // The texts start zeroed, so a buffer that nothing was written to reads as an empty string,
    // matching the expected "" of the NULL row and of the cases without buffers.
    for (const auto& text : texts) gotTexts.emplace_back(text);
    EXPECT_THAT(numbers, testing::ElementsAreArray(c.numbers));
    EXPECT_THAT(gotTexts, testing::ElementsAreArray(c.prices));
    const bool apart = numberIndicator == numberIndicators;
    // With a shared address the array holds what the indicators say; otherwise it holds the
    // lengths alone. For the indicator alone the expected lengths are all untouched, which checks
    // that the arrays never bound were not written.
    EXPECT_THAT(numberLengths, testing::ElementsAreArray(apart ? c.lengths : c.indicators));
    EXPECT_THAT(textLengths, testing::ElementsAreArray(apart ? c.lengths : c.indicators));
    if (apart) {
      EXPECT_THAT(numberIndicators, testing::ElementsAreArray(c.indicators));
      EXPECT_THAT(textIndicators, testing::ElementsAreArray(c.indicators));
    }
  }
}

// Walks rows 3, 4 and 5 for three things in turn: NULLs, columns read out of order, and long
// values read in pieces until SQL_NO_DATA.
TEST_P(Results, GetDataHandsOutPiecesInAnyColumnOrder) {
  ASSERT_EQ(exec("SELECT id, name, note, price FROM " + table + " WHERE id >= 3 ORDER BY id"),
            SQL_SUCCESS)
      << stmt.message();
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  char text[64];
  SQLLEN length = 0;
  EXPECT_EQ(SQLGetData(stmt, 3, SQL_C_CHAR, text, sizeof text, &length), SQL_SUCCESS);
  EXPECT_EQ(length, SQL_NULL_DATA);
  // A NULL can be told only through the length pointer. Without one the call has no way to report
  // it and fails with 22002 rather than handing back an empty text.
  EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_CHAR, text, sizeof text, nullptr), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "22002");

  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  SQLINTEGER id = 0;
  EXPECT_EQ(SQLGetData(stmt, 4, SQL_C_CHAR, text, sizeof text, &length), SQL_SUCCESS)
      << stmt.message();
  EXPECT_EQ(std::string(text), "4.00");
  EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_LONG, &id, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(id, 4);
  EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_CHAR, text, sizeof text, &length), SQL_SUCCESS);
  EXPECT_EQ(std::string(text), "four");

  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  std::string note;
  std::vector<SQLLEN> lengths;
  SQLRETURN rc;
  // Each call continues where the last stopped, and the one after the final piece gives
  // SQL_NO_DATA. Of the 8 bytes one is for the terminator, so the 44 bytes come as six pieces of 7
  // and one of 2.
  while ((rc = SQLGetData(stmt, 3, SQL_C_CHAR, text, 8, &length)) != SQL_NO_DATA) {
    ASSERT_TRUE(SQL_SUCCEEDED(rc)) << stmt.message();
    note += text;
    lengths.push_back(length);
  }
  EXPECT_EQ(note, longNote) << "pieces of 7 bytes, cut wherever they fall";
  // The length tells what was left before each call, not what the call delivered: 44, 37, 30, 23,
  // 16, 9 and 2. The first is thus the whole value and the last the size of the final piece; a
  // remainder of 0 would mean a full piece of 7.
  EXPECT_EQ(lengths.front(), SQLLEN(std::strlen(longNote)));
  EXPECT_EQ(lengths.back(), SQLLEN(note.size() % 7 == 0 ? 7 : note.size() % 7));

  // The same value as UTF-16, in pieces of three characters and a terminator.
  std::u16string wide;
  SQLWCHAR piece[4];
  // Four units hold three characters and the terminator, so the word arrives as "fün" and then
  // "f". Column 2 starts from its beginning although column 3 was read piecemeal just before.
  while ((rc = SQLGetData(stmt, 2, SQL_C_WCHAR, piece, sizeof piece, &length)) != SQL_NO_DATA) {
    ASSERT_TRUE(SQL_SUCCEEDED(rc)) << stmt.message();
    wide += reinterpret_cast<char16_t*>(piece);
  }
  EXPECT_EQ(wide, u"fünf");
  EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
}

// Sends wide text as a parameter and reads it back by both routes, as UTF-16 through a bound
// column and as UTF-8 through SQLGetData, so that a loss on either way in or out is seen.
TEST_P(Results, TextBeyondAsciiGoesInAndComesBackTheSame) {
  const std::u16string wide = u"Ünïcødé ✓ 漢字";
  // Parameter lengths are in bytes: 12 UTF-16 units make 24. The variable is read when the
  // statement executes, not when it is bound, so it and the id must live until then.
  SQLLEN wideLength = SQLLEN(wide.size() * 2);
  SQLINTEGER id = 9;
  ASSERT_EQ(
      SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &id, 0, nullptr),
      SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_VARCHAR, 100, 0,
                             const_cast<char16_t*>(wide.data()), wideLength, &wideLength),
            SQL_SUCCESS);
  ASSERT_EQ(exec("INSERT INTO " + table + " (id, note) VALUES (?, ?)"), SQL_SUCCESS)
      << stmt.message();
  // Drops the parameter bindings, which closing the statement would keep, before queries that have
  // no markers.
  SQLFreeStmt(stmt, SQL_RESET_PARAMS);

  ASSERT_EQ(exec("SELECT note FROM " + table + " WHERE id = 9"), SQL_SUCCESS) << stmt.message();
  SQLWCHAR back[32] = {};
  SQLLEN length = 0;
  SQLBindCol(stmt, 1, SQL_C_WCHAR, back, sizeof back, &length);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(back)), wide);
  // The reported length counts bytes and leaves out the terminator, so it equals the 24 bytes
  // sent.
  EXPECT_EQ(length, SQLLEN(wide.size() * 2));

  // The column binding outlives the closed cursor; it is taken away so that the next fetch
  // delivers nothing and SQLGetData alone reads the value.
  SQLFreeStmt(stmt, SQL_UNBIND);
  ASSERT_EQ(exec("SELECT note FROM " + table + " WHERE id = 9"), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  char utf8[64] = {};
  ASSERT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, utf8, sizeof utf8, &length), SQL_SUCCESS);
  EXPECT_EQ(std::string(utf8), "Ünïcødé ✓ 漢字");
}

// The count belongs to the latest execution on the statement: 2 for ids 1 and 2, then 0, so the
// former number does not linger.
TEST_P(Results, RowCountsFollowTheLastStatement) {
  SQLLEN count = 0;
  ASSERT_EQ(exec("UPDATE " + table + " SET price = price + 1 WHERE id < 3"), SQL_SUCCESS)
      << stmt.message();
  ASSERT_EQ(SQLRowCount(stmt, &count), SQL_SUCCESS);
  EXPECT_EQ(count, 2);
  // In ODBC 3 a searched DELETE that finds no row returns SQL_NO_DATA, not success; the count of 0
  // can still be asked afterwards.
  ASSERT_EQ(exec("DELETE FROM " + table + " WHERE id = 99"), SQL_NO_DATA);
  ASSERT_EQ(SQLRowCount(stmt, &count), SQL_SUCCESS);
  EXPECT_EQ(count, 0);

  Stmt prepared(dbc);
  ASSERT_EQ(SQLPrepare(prepared, sqlText("DELETE FROM " + table), SQL_NTS), SQL_SUCCESS);
  // A statement that is prepared but not executed has no count. The call fails with HY010, yet
  // sets the output to -1, so the 0 from the other statement does not pass for an answer.
  EXPECT_EQ(SQLRowCount(prepared, &count), SQL_ERROR);
  EXPECT_EQ(std::tuple(count, prepared.sqlstate()), std::tuple(-1, "HY010"s));
  EXPECT_EQ(SQLFetch(prepared), SQL_ERROR);
  EXPECT_EQ(prepared.sqlstate(), "HY010") << "not executed";
}

// Goes through the states in turn: nothing executed, an UPDATE without a result, a cursor before
// its first row, and a cursor on a row. After each refusal the same statement is used again, which
// shows that an error does not disturb it.
TEST_P(Results, EveryCallInTheWrongStateIsRefusedAndTheStatementGoesOn) {
  char text[8];
  SQLLEN length;
  Stmt fresh(dbc);
  EXPECT_EQ(SQLFetch(fresh), SQL_ERROR);
  EXPECT_EQ(fresh.sqlstate(), "HY010");
  ASSERT_EQ(exec("UPDATE " + table + " SET price = 0 WHERE id = 1"), SQL_SUCCESS);
  // The statement has been executed, so this is no sequence error as for the fresh one; what it
  // lacks is a cursor, hence 24000 instead of HY010.
  EXPECT_EQ(SQLFetch(stmt), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "24000") << "an UPDATE has no rows";
  SQLSMALLINT count = -1;
  ASSERT_EQ(SQLNumResultCols(stmt, &count), SQL_SUCCESS);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(SQLDescribeCol(stmt, 1, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr),
            SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "07005");

  ASSERT_EQ(query(), SQL_SUCCESS);
  EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &length), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "24000") << "not on a row yet";
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  // The query has four columns, so 5 is out of range. The cursor stays on row 1, and the next call
  // still reads its name.
  EXPECT_EQ(SQLGetData(stmt, 5, SQL_C_CHAR, text, sizeof text, &length), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "07009");
  EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_CHAR, text, sizeof text, &length), SQL_SUCCESS)
      << "the error left the statement as it was";
  EXPECT_EQ(std::string(text), "one");
}

// Checks a column whose quoted name has letters outside ASCII and whose bytes begin with a zero,
// which code treating either as plain C text would get wrong.
TEST_P(Results, NamesBeyondAsciiAndBinaryValuesComeOutWhole) {
  ASSERT_EQ(exec("CREATE TABLE " + table + "_B (\"Größe\" VARCHAR(10) FOR BIT DATA)"), SQL_SUCCESS)
      << stmt.message();
  ASSERT_EQ(exec("INSERT INTO " + table + "_B VALUES (X'00FF10203040506070')"), SQL_SUCCESS)
      << stmt.message();
  ASSERT_EQ(exec("SELECT \"Größe\" FROM " + table + "_B"), SQL_SUCCESS) << stmt.message();

  SQLWCHAR wide[8];
  SQLSMALLINT length = 0, type = 0;
  // The wide call counts in characters, both the 8 given and the 5 returned. The narrow call below
  // counts in bytes, where the same name takes 7 and, with its terminator, fills the 8-byte buffer
  // exactly.
  ASSERT_EQ(SQLDescribeColW(stmt, 1, wide, 8, &length, &type, nullptr, nullptr, nullptr),
            SQL_SUCCESS)
      << stmt.message();
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(wide)), u"Größe");
  EXPECT_EQ(std::tuple(length, type), std::tuple(5, SQL_VARBINARY));
  SQLCHAR narrow[8];
  ASSERT_EQ(SQLColAttribute(stmt, 1, SQL_DESC_NAME, narrow, sizeof narrow, &length, nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(narrow)), "Größe");
  EXPECT_EQ(length, 7);

  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  unsigned char bytes[4];
  SQLLEN size = 0;
  EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_BINARY, bytes, sizeof bytes, nullptr), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "22002") << "binary data needs its length";
  std::string all;
  SQLRETURN rc;
  // The default C type of a binary column is binary, so pieces fill all 4 bytes and have no
  // terminator. For the 9 bytes the calls report 9, 5 and 1 left; taking the smaller of that and
  // the buffer appends 4, 4 and 1.
  while ((rc = SQLGetData(stmt, 1, SQL_C_DEFAULT, bytes, sizeof bytes, &size)) != SQL_NO_DATA) {
    ASSERT_TRUE(SQL_SUCCEEDED(rc)) << stmt.message();
    all.append(reinterpret_cast<char*>(bytes), size_t(std::min<SQLLEN>(size, sizeof bytes)));
  }
  // The s suffix keeps the literal's full length; as a plain C string it would end at its first
  // byte, which is zero.
  EXPECT_EQ(all, "\x00\xFF\x10\x20\x30\x40\x50\x60\x70"s);
}

TEST_P(Results, ARowCountAheadOfTheFetchesLeavesTheRowsToFetch) {
  // With this attribute the number of rows of a query is known before the first fetch. The test
  // then reads the rows, since counting them must not use them up.
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROWCOUNT_PREFETCH, SQLPOINTER(SQL_TRUE), 0), SQL_SUCCESS)
      << stmt.message();
  ASSERT_EQ(query(), SQL_SUCCESS) << stmt.message();
  SQLLEN count = 0;
  ASSERT_EQ(SQLRowCount(stmt, &count), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(count, 5);
  SQLINTEGER id = 0;
  SQLBindCol(stmt, 1, SQL_C_LONG, &id, 0, nullptr);
  std::vector<SQLINTEGER> ids;
  while (SQLFetch(stmt) == SQL_SUCCESS) ids.push_back(id);
  EXPECT_THAT(ids, ElementsAre(1, 2, 3, 4, 5));
}

// Interleaves two cursors on one connection, so that the position within a half-read value has to
// be kept per statement and survive the other's fetches.
TEST_P(Results, TwoCursorsOfOneConnectionKeepTheirOwnPieces) {
  Stmt other(dbc);
  ASSERT_EQ(query(), SQL_SUCCESS) << stmt.message();
  ASSERT_EQ(exec(other, "SELECT note FROM " + table + " WHERE id = 5"), SQL_SUCCESS)
      << other.message();
  ASSERT_EQ(SQLFetch(other), SQL_SUCCESS) << other.message();
  std::string note;
  char piece[6];
  SQLLEN length = 0;
  // Each pass moves the first cursor on by a row and takes 5 bytes of the other's note. That makes
  // 25 of its 44 bytes; the loop after it takes the remaining 19 as 5, 5, 5 and 4.
  for (int id = 1; id <= 5; ++id) {
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
    char name[8] = {};
    ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(stmt, 2, SQL_C_CHAR, name, sizeof name, &length)));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(other, 1, SQL_C_CHAR, piece, sizeof piece, &length)));
    note += piece;
  }
  SQLRETURN rc;
  while ((rc = SQLGetData(other, 1, SQL_C_CHAR, piece, sizeof piece, &length)) != SQL_NO_DATA) {
    ASSERT_TRUE(SQL_SUCCEEDED(rc)) << other.message();
    note += piece;
  }
  EXPECT_EQ(note, longNote);
  EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
}

// A value read in part before the end of the unit of work closed its cursor is none of the next
// cursor's: that one's SQLGetData starts its own value from the first byte, whether the
// application closed the statement in between or opened the next cursor at once.
TEST_P(Results, PiecesReadBeforeTheUnitsEndAreNoneOfTheNextCursors) {
  for (const bool closedFirst : {true, false}) {
    SCOPED_TRACE(closedFirst ? "closed first" : "opened at once");
    ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_OFF), 0),
              SQL_SUCCESS);
    // With autocommit off and the cursor not held, the commit below closes the cursor while its
    // value is partly read, without any call of the application on the statement.
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_HOLD, SQLPOINTER(0), 0), SQL_SUCCESS);
    const std::string note = "SELECT note FROM " + table + " WHERE id = 5";
    ASSERT_EQ(exec(note), SQL_SUCCESS) << stmt.message();
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
    char piece[6];
    SQLLEN length = 0;
    // Five of the 44 bytes are delivered, so the call warns of truncation, and a position inside
    // the value is left behind for the commit to overtake.
    ASSERT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, piece, sizeof piece, &length), SQL_SUCCESS_WITH_INFO);
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS) << dbc.message();
    if (closedFirst) {
      ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS) << stmt.message();
    }
    // Calls SQLExecDirect itself because exec would close the statement first, and the case opened
    // at once would then be the same as the other.
    ASSERT_EQ(SQLExecDirect(stmt, sqlText(note), SQL_NTS), SQL_SUCCESS) << stmt.message();
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
    char whole[100] = {};
    // The buffer holds the whole note, so plain success and the full text show a start at the
    // first byte. A leftover position would give the text from its sixth byte on.
    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, whole, sizeof whole, &length), SQL_SUCCESS)
        << stmt.message();
    EXPECT_STREQ(whole, longNote);
    SQLFreeStmt(stmt, SQL_CLOSE);
    // Puts the connection back as it was before the next case, which turns autocommit off for
    // itself.
    ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_ON), 0),
              SQL_SUCCESS);
  }
}

// The server's text of a date or time, asked as bytes, arrives whole even when it straddles
// buffers; one too big for the buffer is refused and read past, so the next column is right.
TEST_P(Results, DatesAndTimesAsBinaryArriveAsTheServersText) {
  ASSERT_EQ(exec("CREATE TABLE " + table + "_D (d DATE, t TIME, ts TIMESTAMP, n INTEGER)"),
            SQL_SUCCESS)
      << stmt.message();
  ASSERT_EQ(exec("INSERT INTO " + table +
                 "_D VALUES ('2024-12-25', '10:11:12', '2024-12-25 10:11:12.5', 77)"),
            SQL_SUCCESS)
      << stmt.message();
  const std::string select = "SELECT d, t, ts, n FROM " + table + "_D";
  ASSERT_EQ(exec(select), SQL_SUCCESS) << stmt.message();
  char date[16] = {}, stamp[48] = {};
  SQLLEN dateLength = 0, stampLength = 0;
  SQLINTEGER n = 0;
  // Binary data gets no terminator, so the strings below are built from the reported lengths.
  // Column 2 is left unbound, which makes the fetch step over it to reach column 3.
  SQLBindCol(stmt, 1, SQL_C_BINARY, date, sizeof date, &dateLength);
  SQLBindCol(stmt, 3, SQL_C_BINARY, stamp, sizeof stamp, &stampLength);
  SQLBindCol(stmt, 4, SQL_C_LONG, &n, 0, nullptr);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(std::string(date, size_t(dateLength)), "2024-12-25");
  const std::string stampText(stamp, size_t(stampLength));
  // The server writes a timestamp with a dash before the time and dots within it, unlike the
  // literal inserted. The first 21 characters reach the first digit of the fraction; zeros that
  // may follow are not compared.
  EXPECT_EQ(stampText.substr(0, 21), "2024-12-25-10.11.12.5") << stampText;
  // The number after the three texts is right only if each of them was consumed at its exact
  // length.
  EXPECT_EQ(n, 77);

  SQLFreeStmt(stmt, SQL_UNBIND);
  ASSERT_EQ(exec(select), SQL_SUCCESS) << stmt.message();
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  // The time's text "10:11:12" has 8 characters, twice what fits. Unlike binary column data, it is
  // not handed out in pieces: the call fails with 22003.
  char time[4];
  SQLLEN timeLength = 0;
  EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_BINARY, time, sizeof time, &timeLength), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "22003");
  EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_BINARY, time, sizeof time, &timeLength), SQL_ERROR)
      << "a failed conversion leaves no piece to continue from";
  EXPECT_EQ(stmt.sqlstate(), "22003");
  // A call with no room asks just for the length and gets 8 with a truncation warning. It must not
  // count as a first piece, which the next call checks.
  EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_BINARY, nullptr, 0, &timeLength), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(timeLength, 8);
  EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_BINARY, time, sizeof time, &timeLength), SQL_ERROR)
      << "nor is it cut after its length was asked";
  EXPECT_EQ(stmt.sqlstate(), "22003");
  // The time was refused several times but the row is still readable past it.
  ASSERT_EQ(SQLGetData(stmt, 4, SQL_C_LONG, &n, 0, nullptr), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(n, 77);

  // Executes again to read the time on a row with no earlier attempt on it, now with a buffer that
  // has room.
  ASSERT_EQ(exec(select), SQL_SUCCESS) << stmt.message();
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  char whole[16];
  ASSERT_EQ(SQLGetData(stmt, 2, SQL_C_BINARY, whole, sizeof whole, &timeLength), SQL_SUCCESS)
      << stmt.message();
  EXPECT_EQ(std::string(whole, size_t(timeLength)), "10:11:12");
}

// Another connection's index on the table makes the server compile the prepared query again at
// its next open, which then describes the query afresh before its rows.
TEST_P(Results, AQueryThatTheServerCompiledAgainStillOpens) {
  // With autocommit off, closing the cursor does not end the unit of work; the explicit commit in
  // the loop does, so that this connection's locks are gone before the other one creates an index.
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_OFF), 0),
            SQL_SUCCESS);
  ASSERT_EQ(SQLPrepare(stmt, sqlText("SELECT id FROM " + table + " ORDER BY id"), SQL_NTS),
            SQL_SUCCESS)
      << stmt.message();
  SQLINTEGER id = 0;
  SQLLEN idLength = 0;
  ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, &id, 0, &idLength), SQL_SUCCESS);
  Connection other(env);
  Stmt change(other);
  // Each pass reads the rows first and changes the table afterwards. The second pass thus opens
  // after index A, and the execute behind the loop opens after index B.
  for (const std::string index : {"A", "B"}) {
    ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << stmt.message();
    std::vector<SQLINTEGER> ids;
    while (SQLFetch(stmt) == SQL_SUCCESS) ids.push_back(id);
    EXPECT_THAT(ids, ElementsAre(1, 2, 3, 4, 5)) << "before index " << index;
    ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS);
    const std::string create = "CREATE INDEX " + table + index + " ON " + table + " (id, " +
                               (index == "A" ? "name" : "note") + ")";
    ASSERT_EQ(exec(change, create), SQL_SUCCESS) << change.message();
  }
  // The last open is checked by its description instead of its rows: the column's name must still
  // be there after the query was compiled again.
  ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << stmt.message();
  SQLCHAR name[32];
  SQLSMALLINT nameLength = 0;
  EXPECT_EQ(SQLColAttribute(stmt, 1, SQL_DESC_NAME, name, sizeof name, &nameLength, nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name), size_t(nameLength)), "ID");
}

// With buffers of 8 bytes every value is cut across buffers; the results stay the same.
INSTANTIATE_TEST_SUITE_P(Buffers, Results, testing::Values("", "CSMBufferSize=8;"),
                         [](const auto& info) { return info.index == 0 ? "Default" : "Tiny"; });

// A value read as the C type that its column's description leads an application to: a whole
// number as one, anything else as wide text (ASCII here).
std::string readAsDescribed(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT type) {
  // Turns a failed read into a text such as "fails 22002", so that it goes into the compared list
  // and the test's message shows the SQLSTATE instead of a missing value.
  const auto failure = [&] {
    const auto records = diagnosticsOf(SQL_HANDLE_STMT, stmt);
    return "fails " + (records.empty() ? std::string() : records.front().sqlstate);
  };
  SQLLEN length = 0;
  if (type == SQL_INTEGER || type == SQL_SMALLINT) {
    SQLINTEGER number = 0;
    SQLSMALLINT small = 0;
    const bool isSmall = type == SQL_SMALLINT;
    // Each C type has a variable of its own width. Reading a SMALLINT into the 4-byte number would
    // set just two of its bytes.
    const SQLRETURN rc = isSmall ? SQLGetData(stmt, column, SQL_C_SSHORT, &small, 0, &length)
                                 : SQLGetData(stmt, column, SQL_C_SLONG, &number, 0, &length);
    if (rc != SQL_SUCCESS) return failure();
    return std::to_string(isSmall ? small : number);
  }
  SQLWCHAR text[32] = {};
  // Requires plain success, so a value cut at the 31 characters that fit counts as a failure too.
  if (SQLGetData(stmt, column, SQL_C_WCHAR, text, sizeof text, &length) != SQL_SUCCESS)
    return failure();
  std::string narrow;
  // Narrows unit by unit, which is right for ASCII alone; a larger unit would lose its upper bits.
  for (const SQLWCHAR* unit = text; *unit != 0; ++unit) narrow += char(*unit);
  return narrow;
}

// What SQLDescribeCol says of a column, and its value read as text.
struct DescribedColumn {
  std::string name;
  SQLSMALLINT type;
  SQLULEN size;
  SQLSMALLINT digits;
  SQLSMALLINT nullable;
  std::string value;
  // Comparing all members lets a whole result be checked as one vector, and the operator below
  // lets the test print the columns that differ.
  bool operator==(const DescribedColumn&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const DescribedColumn& c) {
    return out << c.name << " type " << c.type << " size " << c.size << " digits " << c.digits
               << " nullable " << c.nullable << " value " << c.value;
  }
};

// Another connection makes the table again with other columns between two executes of a prepared
// query, in another count or in the same count of other types, lengths or nullability: the
// execute's result is described, counted and read as the table now stands, and as a statement
// prepared on it now describes it.
TEST_P(Results, AQueryOfATableMadeAgainIsDescribedAsItNowStands) {
  const std::string remade = table + "M";
  ASSERT_EQ(exec("CREATE TABLE " + remade + " (id INTEGER, x INTEGER)"), SQL_SUCCESS);
  ASSERT_EQ(exec("INSERT INTO " + remade + " VALUES (1, 10)"), SQL_SUCCESS);
  ASSERT_EQ(SQLPrepare(stmt, sqlText("SELECT * FROM " + remade), SQL_NTS), SQL_SUCCESS)
      << stmt.message();
  // The table is changed on a connection other than the one with the prepared query, so the
  // query's own connection is not told of it. The fresh statement shares the changing connection.
  Connection other(env);
  Stmt change(other), fresh(other);
  struct Round {
    // The columns of a table of the round's own that the query is prepared and run on first; none
    // for the last round's table and query.
    const char* preparedOn;
    const char* columns;  // the table's columns, made before the execute; none for the first
    const char* row;
    std::vector<DescribedColumn> described;
  };
  constexpr SQLSMALLINT null = SQL_NULLABLE, notNull = SQL_NO_NULLS;
  // The first four rounds share the query prepared above and remake its table; the other five
  // prepare on a table of their own. Expected values follow the column: CHAR(6) pads "six" to six
  // characters, DECIMAL(9,4) shows 4.25 as "4.2500", and two binary bytes read as text become the
  // four hex digits "0102".
  const Round rounds[] = {
      {nullptr,
       nullptr,
       nullptr,
       {{"ID", SQL_INTEGER, 10, 0, null, "1"}, {"X", SQL_INTEGER, 10, 0, null, "10"}}},
      {nullptr,
       "(id VARCHAR(20), x INTEGER)",
       "('one', 11)",
       {{"ID", SQL_VARCHAR, 20, 0, null, "one"}, {"X", SQL_INTEGER, 10, 0, null, "11"}}},
      {nullptr,
       "(id INTEGER, name VARCHAR(20), z SMALLINT)",
       "(2, 'two', 7)",
       {{"ID", SQL_INTEGER, 10, 0, null, "2"},
        {"NAME", SQL_VARCHAR, 20, 0, null, "two"},
        {"Z", SQL_SMALLINT, 5, 0, null, "7"}}},
      {nullptr, "(id VARCHAR(5))", "('3')", {{"ID", SQL_VARCHAR, 5, 0, null, "3"}}},
      // The same count of columns, each time another of what describes a column changed.
      {"(id VARCHAR(5))",
       "(id VARCHAR(12))",
       "('twelve wide')",
       {{"ID", SQL_VARCHAR, 12, 0, null, "twelve wide"}}},
      {"(id DECIMAL(7,2))",
       "(id DECIMAL(9,4))",
       "(4.25)",
       {{"ID", SQL_DECIMAL, 9, 4, null, "4.2500"}}},
      {"(id INTEGER NOT NULL)", "(id INTEGER)", "(5)", {{"ID", SQL_INTEGER, 10, 0, null, "5"}}},
      {"(id INTEGER)",
       "(id DECIMAL(7,2) NOT NULL)",
       "(4.25)",
       {{"ID", SQL_DECIMAL, 7, 2, notNull, "4.25"}}},
      // Made again as it was: the open sends the CHAR column as varying and the FOR BIT DATA one
      // at twice its length, and the prepare's description stands.
      {"(id CHAR(6), b VARCHAR(4) FOR BIT DATA)",
       "(id CHAR(6), b VARCHAR(4) FOR BIT DATA)",
       "('six', X'0102')",
       {{"ID", SQL_CHAR, 6, 0, null, "six   "}, {"B", SQL_VARBINARY, 4, 0, null, "0102"}}},
  };
  // Keeps every table made, for the drops at the end. The size gives the next name its number, so
  // the first table of a round's own ends in 1, and the last entry is the one in use.
  std::vector<std::string> tables{remade};
  for (const Round& round : rounds) {
    SCOPED_TRACE(round.columns ? round.columns : "as prepared");
    if (round.preparedOn) {
      tables.push_back(remade + std::to_string(tables.size()));
      ASSERT_EQ(exec(change, "CREATE TABLE " + tables.back() + " " + round.preparedOn), SQL_SUCCESS)
          << change.message();
      ASSERT_EQ(SQLPrepare(stmt, sqlText("SELECT * FROM " + tables.back()), SQL_NTS), SQL_SUCCESS)
          << stmt.message();
      // Executed and closed once before the change, so that the execute under test is a later one
      // of a query that already ran on the old columns.
      ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << stmt.message();
      ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
    }
    // The reference stays valid for the rest of the round, since the vector grows only in the
    // block above.
    const std::string& current = tables.back();
    if (round.columns) {
      ASSERT_EQ(exec(change, "DROP TABLE " + current), SQL_SUCCESS) << change.message();
      ASSERT_EQ(exec(change, "CREATE TABLE " + current + " " + round.columns), SQL_SUCCESS)
          << change.message();
      ASSERT_EQ(exec(change, "INSERT INTO " + current + " VALUES " + round.row), SQL_SUCCESS)
          << change.message();
    }
    // What a statement prepared on the table as it now stands says of each column.
    ASSERT_EQ(SQLPrepare(fresh, sqlText("SELECT * FROM " + current + " AS fresh"), SQL_NTS),
              SQL_SUCCESS)
        << fresh.message();
    // Executed without another prepare: the statement still has the description of the old table
    // and has to replace it with what this open brings.
    ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << stmt.message();
    SQLSMALLINT count = 0;
    ASSERT_EQ(SQLNumResultCols(stmt, &count), SQL_SUCCESS);
    // Must stop the test on a mismatch, because the loops below index the expected columns by the
    // count received.
    ASSERT_EQ(size_t(count), round.described.size());
    std::vector<DescribedColumn> described;
    for (SQLUSMALLINT column = 1; column <= count; ++column) {
      SQLCHAR name[32];
      SQLSMALLINT nameLength = 0;
      DescribedColumn seen{};
      EXPECT_EQ(SQLDescribeCol(stmt, column, name, sizeof name, &nameLength, &seen.type, &seen.size,
                               &seen.digits, &seen.nullable),
                SQL_SUCCESS)
          << stmt.message();
      seen.name.assign(reinterpret_cast<char*>(name), size_t(nameLength));
      for (const SQLUSMALLINT field :
           {SQL_DESC_CONCISE_TYPE, SQL_DESC_LENGTH, SQL_DESC_OCTET_LENGTH, SQL_DESC_PRECISION,
            SQL_DESC_SCALE, SQL_DESC_NULLABLE, SQL_DESC_DISPLAY_SIZE}) {
        // The two start out different, so a pair of calls that left both unwritten could not pass
        // as equal.
        SQLLEN now = -1, expected = -2;
        EXPECT_EQ(SQLColAttribute(stmt, column, field, nullptr, 0, nullptr, &now), SQL_SUCCESS);
        EXPECT_EQ(SQLColAttribute(fresh, column, field, nullptr, 0, nullptr, &expected),
                  SQL_SUCCESS);
        EXPECT_EQ(now, expected) << "column " << column << ", field " << field;
      }
      described.push_back(seen);
    }
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
    for (SQLUSMALLINT column = 1; column <= count; ++column) {
      SQLCHAR value[32];
      SQLLEN length = 0;
      EXPECT_EQ(SQLGetData(stmt, column, SQL_C_CHAR, value, sizeof value, &length), SQL_SUCCESS)
          << stmt.message();
      // A NULL reports a negative length, which would become a huge size when converted; it is
      // taken as an empty text instead.
      described[column - 1].value.assign(reinterpret_cast<char*>(value),
                                         size_t(std::max<SQLLEN>(length, 0)));
    }
    EXPECT_EQ(described, round.described);
    // One row was inserted after the table was made, so a second would come from elsewhere.
    // Closing the cursor next leaves the statement ready for its second execute.
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
    ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);

    // Read again as a client that binds by the description does: each value as the C type that
    // its column's described type leads to.
    ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << stmt.message();
    std::vector<std::string> values, expected;
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
    for (SQLUSMALLINT column = 1; column <= count; ++column) {
      SQLSMALLINT type = 0;
      // The null arguments ask for the type alone, and that type decides the C type of the read,
      // as in an application that has no other knowledge of the table.
      ASSERT_EQ(SQLDescribeCol(stmt, column, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr),
                SQL_SUCCESS)
          << stmt.message();
      values.push_back(readAsDescribed(stmt, column, type));
      expected.push_back(round.described[column - 1].value);
    }
    EXPECT_EQ(values, expected);
    ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
  }
  for (const std::string& made : tables) exec(change, "DROP TABLE " + made);
}

// What an application asks of a result's column: SQLDescribeCol's answers, SQLColAttribute's texts
// and numbers, and the fields of the column's record in the IRD, each as "field=value".
std::vector<std::string> descriptionOf(SQLHSTMT stmt, SQLUSMALLINT column) {
  // Everything seen goes into a list of texts, return codes included, so that two statements can
  // be compared in one step and a call failing on one of them shows as a difference.
  std::vector<std::string> seen;
  SQLCHAR name[64] = {};
  SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
  SQLULEN size = 0;
  const SQLRETURN rc = SQLDescribeCol(stmt, column, name, sizeof name, &nameLength, &type, &size,
                                      &digits, &nullable);
  seen.push_back(
      "describe=" + std::to_string(rc) + " " +
      std::string(reinterpret_cast<char*>(name), size_t(std::max<SQLSMALLINT>(nameLength, 0))) +
      " " + std::to_string(type) + " " + std::to_string(size) + " " + std::to_string(digits) + " " +
      std::to_string(nullable));
  // These attributes are texts, read through the character buffer; the next loop asks for numbers
  // through the last argument. A number that is not written shows as -1.
  for (const SQLUSMALLINT field :
       {SQL_DESC_NAME, SQL_DESC_LABEL, SQL_DESC_BASE_COLUMN_NAME, SQL_DESC_TABLE_NAME,
        SQL_DESC_BASE_TABLE_NAME, SQL_DESC_TYPE_NAME}) {
    SQLCHAR text[64] = {};
    SQLSMALLINT length = 0;
    const SQLRETURN got = SQLColAttribute(stmt, column, field, text, sizeof text, &length, nullptr);
    seen.push_back(
        std::to_string(field) + "=" + std::to_string(got) + " " +
        std::string(reinterpret_cast<char*>(text), size_t(std::max<SQLSMALLINT>(length, 0))));
  }
  for (const SQLUSMALLINT field :
       {SQL_DESC_CONCISE_TYPE, SQL_DESC_LENGTH, SQL_DESC_OCTET_LENGTH, SQL_DESC_PRECISION,
        SQL_DESC_SCALE, SQL_DESC_NULLABLE, SQL_DESC_DISPLAY_SIZE, SQL_DESC_UNNAMED}) {
    SQLLEN number = -1;
    const SQLRETURN got = SQLColAttribute(stmt, column, field, nullptr, 0, nullptr, &number);
    seen.push_back(std::to_string(field) + "=" + std::to_string(got) + " " +
                   std::to_string(number));
  }
  // And the implementation row descriptor's record, as an application reads it.
  SQLHDESC ird = SQL_NULL_HDESC;
  // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
  // that returns one.
  EXPECT_EQ(SQLGetStmtAttr(stmt, SQL_ATTR_IMP_ROW_DESC, &ird, 0, nullptr), SQL_SUCCESS);
  SQLCHAR irdName[64] = {};
  SQLINTEGER irdNameLength = 0;
  const SQLRETURN named =
      SQLGetDescField(ird, column, SQL_DESC_NAME, irdName, sizeof irdName, &irdNameLength);
  seen.push_back("ird name=" + std::to_string(named) + " " +
                 std::string(reinterpret_cast<char*>(irdName),
                             size_t(std::max<SQLINTEGER>(irdNameLength, 0))));
  // The buffers follow the width of the fields: type and nullability are small integers, while the
  // lengths in the next loop are read into an SQLLEN. A buffer of the wrong width would give
  // partly written numbers.
  for (const SQLSMALLINT field : {SQL_DESC_CONCISE_TYPE, SQL_DESC_NULLABLE}) {
    SQLSMALLINT number = -1;
    const SQLRETURN got = SQLGetDescField(ird, column, field, &number, SQL_IS_SMALLINT, nullptr);
    seen.push_back("ird " + std::to_string(field) + "=" + std::to_string(got) + " " +
                   std::to_string(number));
  }
  for (const SQLSMALLINT field : {SQL_DESC_LENGTH, SQL_DESC_OCTET_LENGTH}) {
    SQLLEN number = -1;
    const SQLRETURN got = SQLGetDescField(ird, column, field, &number, SQL_IS_INTEGER, nullptr);
    seen.push_back("ird " + std::to_string(field) + "=" + std::to_string(got) + " " +
                   std::to_string(number));
  }
  return seen;
}

// Another connection makes the table again under other names and types, in the same count of
// columns: the prepared query's later executes name and type its columns as a statement prepared
// on the table now does (a CHAR column as CHAR, binary data at its own length, a LOB at its own),
// whether the application asks at the first execute after the change or only at a later one, and
// read the same values. Asking costs no exchange.
TEST_P(Results, AQueryOfATableMadeAgainIsNamedAndTypedAsAFreshPrepareHasIt) {
  const std::string remade = table + "N";
  Connection other(env);
  Stmt change(other), fresh(other);
  // Tells the exchanges since it was last called, so a call whose result is dropped sets the
  // starting point for the next.
  const auto sends = [&] { return sendsSinceLastLook(dbc); };
  struct Round {
    const char* columns;
    const char* row;
    bool askedAtOnce;  // at the first execute after the change, or only from the second on
  };
  // Every table has four columns, so the count never reveals the change; names, types, lengths and
  // nullability do. A round with false fetches once under the new table before it asks for a
  // description.
  const Round rounds[] = {
      {"(id INTEGER, x INTEGER, y INTEGER, z INTEGER)", "(1, 2, 3, 4)", true},
      {"(code CHAR(6) NOT NULL, bits CHAR(4) FOR BIT DATA, raw VARCHAR(8) FOR BIT DATA, doc "
       "CLOB(1K))",
       "('abc', X'01020304', X'0A0B', 'some text')", true},
      {"(label CHAR(3), amount DECIMAL(9,3), data BLOB(2K), stamp TIMESTAMP)",
       "('xy', 12.5, CAST(X'FF00' AS BLOB), TIMESTAMP('2026-12-31 07:00:00'))", false},
      {"(a VARCHAR(5), b SMALLINT NOT NULL, c CHAR(10), d DOUBLE)", "('five', 7, 'ten', 2.5)",
       false},
      {"(p CHAR(2), q CHAR(2), r CHAR(2), s CHAR(2))", "('a', 'b', 'c', 'd')", true},
  };
  for (const Round& round : rounds) {
    SCOPED_TRACE(round.columns);
    // Compares addresses, which works because the loop variable refers to the array's own element
    // and is no copy.
    const bool first = &round == &rounds[0];
    if (!first) {
      ASSERT_EQ(exec(change, "DROP TABLE " + remade), SQL_SUCCESS) << change.message();
    }
    ASSERT_EQ(exec(change, "CREATE TABLE " + remade + " " + round.columns), SQL_SUCCESS)
        << change.message();
    ASSERT_EQ(exec(change, "INSERT INTO " + remade + " VALUES " + round.row), SQL_SUCCESS)
        << change.message();
    // The query is prepared in the first round and never again, so the later rounds run it against
    // tables that did not exist when it was prepared.
    if (first) {
      ASSERT_EQ(SQLPrepare(stmt, sqlText("SELECT * FROM " + remade), SQL_NTS), SQL_SUCCESS)
          << stmt.message();
    }
    // The correlation name makes this text differ from that of the query under test, while the
    // columns selected are the same. It is prepared anew after each change and supplies the
    // expected answers.
    ASSERT_EQ(SQLPrepare(fresh, sqlText("SELECT * FROM " + remade + " AS fresh"), SQL_NTS),
              SQL_SUCCESS)
        << fresh.message();
    SQLSMALLINT count = 0, expectedCount = 0;
    ASSERT_EQ(SQLNumResultCols(fresh, &expectedCount), SQL_SUCCESS);
    std::vector<std::vector<std::string>> expected;
    for (SQLUSMALLINT column = 1; column <= expectedCount; ++column)
      expected.push_back(descriptionOf(fresh, column));
    const auto valuesOf = [&](Stmt& on) {
      std::vector<std::string> values;
      for (SQLUSMALLINT column = 1; column <= expectedCount; ++column) {
        char value[64] = {};
        SQLLEN length = 0;
        EXPECT_EQ(SQLGetData(on, column, SQL_C_CHAR, value, sizeof value, &length), SQL_SUCCESS)
            << on.message();
        values.emplace_back(value, size_t(std::max<SQLLEN>(length, 0)));
      }
      return values;
    };
    // The expected values come from the fresh statement as well, so no list of them has to be kept
    // beside the rounds.
    ASSERT_EQ(SQLExecute(fresh), SQL_SUCCESS) << fresh.message();
    ASSERT_EQ(SQLFetch(fresh), SQL_SUCCESS) << fresh.message();
    const std::vector<std::string> expectedValues = valuesOf(fresh);
    // Leaves no cursor of the changing connection open on the table when the next round drops it.
    ASSERT_EQ(SQLFreeStmt(fresh, SQL_CLOSE), SQL_SUCCESS);

    // The first execute meets the changed table, the other two follow on it, so a description that
    // was put right once must also last.
    for (const int execute : {1, 2, 3}) {
      SCOPED_TRACE("execute " + std::to_string(execute));
      ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << stmt.message();
      if (execute > 1 || round.askedAtOnce) {
        // Drops the count of the exchanges made by the execute and whatever came before, so that
        // the check below covers the describing calls alone.
        sends();
        ASSERT_EQ(SQLNumResultCols(stmt, &count), SQL_SUCCESS);
        ASSERT_EQ(count, expectedCount);
        std::vector<std::vector<std::string>> described;
        for (SQLUSMALLINT column = 1; column <= count; ++column)
          described.push_back(descriptionOf(stmt, column));
        EXPECT_EQ(described, expected);
        EXPECT_EQ(sends(), 0) << "exchanges to describe the columns";
      }
      // The fetch follows the describing, so the values also show that asking did not move or
      // disturb the cursor.
      ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
      EXPECT_EQ(valuesOf(stmt), expectedValues);
      ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
    }
  }
  exec(change, "DROP TABLE " + remade);
}

// UTF-16 holds every character, and the server keeps its text in UTF-8: an application whose own
// page is ISO-8859-1 stores wide text whole, characters beyond its page included, and reads it
// back whole as wide text; as narrow text it gets its page's substitute for those.
TEST(WideText, BeyondTheApplicationsPageIsStoredWhole) {
  // Lives until the end of the test, and is made before the environment and connection so that
  // they start under the application's page.
  const AsApplicationOf application(latin1);
  ASSERT_TRUE(application.active()) << "no application of ISO-8859-1 could be made";
  const std::u16string wide = u"\u00dcn\u00efc\u00f8d\u00e9 \u2713 \u6f22\u5b57";
  // The literal is split because a hex escape takes in every hex digit that follows: "\xef" and
  // "c" written together would be read as one escape. The three characters that ISO-8859-1 lacks
  // each become the substitute 0x1A.
  const std::string narrow =
      "\xdcn\xef"
      "c\xf8"
      "d\xe9 \x1a \x1a\x1a";
  Env env;
  Connection dbc(env);
  Stmt stmt(dbc), reader(dbc);
  // The process id keeps test processes running side by side on one machine from using the same
  // table.
  const std::string table = "W" + std::to_string(::getpid());
  ASSERT_EQ(SQLExecDirect(stmt,
                          sqlText("CREATE TABLE " + table +
                                  " (id INTEGER, v VARCHAR(40), c CHAR(20), l CLOB(1K))"),
                          SQL_NTS),
            SQL_SUCCESS)
      << stmt.message();
  SQLLEN length = SQLLEN(wide.size() * 2);
  // One buffer of 12 units, 24 bytes, is bound to all three markers; the SQL type alone varies, to
  // match VARCHAR, CHAR and CLOB in turn.
  for (SQLUSMALLINT column = 1; column <= 3; ++column) {
    const SQLSMALLINT sqlType = column == 3 ? SQL_CLOB : column == 2 ? SQL_CHAR : SQL_VARCHAR;
    ASSERT_EQ(SQLBindParameter(stmt, column, SQL_PARAM_INPUT, SQL_C_WCHAR, sqlType, 40, 0,
                               const_cast<char16_t*>(wide.data()), length, &length),
              SQL_SUCCESS);
  }
  ASSERT_EQ(SQLExecDirect(stmt, sqlText("INSERT INTO " + table + " VALUES (1, ?, ?, ?)"), SQL_NTS),
            SQL_SUCCESS)
      << stmt.message() << " " << stmt.sqlstate();

  // The CHAR(20) column pads the 12 characters with blanks, so it is trimmed to compare equal to
  // the text that was stored.
  for (const char* column : {"v", "TRIM(c)", "l"}) {
    SCOPED_TRACE(column);
    SQLFreeStmt(reader, SQL_CLOSE);
    // The column is selected twice so that one row gives it both as wide and as narrow text, each
    // read from its own beginning.
    ASSERT_EQ(
        SQLExecDirect(reader,
                      sqlText(std::string("SELECT ") + column + ", " + column + " FROM " + table),
                      SQL_NTS),
        SQL_SUCCESS)
        << reader.message();
    ASSERT_EQ(SQLFetch(reader), SQL_SUCCESS) << reader.message();
    char16_t back[32] = {};
    char text[32] = {};
    SQLLEN backLength = 0, textLength = 0;
    EXPECT_TRUE(SQL_SUCCEEDED(SQLGetData(reader, 1, SQL_C_WCHAR, back, sizeof back, &backLength)));
    EXPECT_EQ(std::u16string(back), wide);
    // Success with a warning is accepted here, as characters are replaced in the conversion; the
    // text itself is compared below.
    EXPECT_TRUE(SQL_SUCCEEDED(SQLGetData(reader, 2, SQL_C_CHAR, text, sizeof text, &textLength)));
    EXPECT_EQ(std::string(text), narrow);
  }
  SQLExecDirect(stmt, sqlText("DROP TABLE " + table), SQL_NTS);
}

// The fetch buffer size that a connection reads back is the size of the blocks that its rows come
// in: 300 rows of 900 bytes come in as many exchanges as blocks of that size hold them, and one
// or two more for the end and the block read ahead.
TEST(FetchBuffer, TheSizeReadBackIsTheSizeOfTheBlocksTheRowsComeIn) {
  struct Case {
    const char* keywords;
    SQLUINTEGER attribute;  // set before the connect when not 0
    SQLUINTEGER size;
  };
  constexpr int rows = 300, filled = 900;
  const std::string table = "B" + std::to_string(::getpid());
  {
    // This connection makes and fills the table and is gone at the end of the block, so its
    // exchanges do not mix with those counted later.
    Env env;
    Connection dbc(env);
    Stmt stmt(dbc);
    ASSERT_EQ(SQLExecDirect(stmt, sqlText("CREATE TABLE " + table + " (w VARCHAR(1000))"), SQL_NTS),
              SQL_SUCCESS)
        << stmt.message();
    const std::string text(filled, 'w');
    for (int row = 0; row < rows; ++row) {
      ASSERT_EQ(SQLExecDirect(stmt, sqlText("INSERT INTO " + table + " VALUES ('" + text + "')"),
                              SQL_NTS),
                SQL_SUCCESS);
    }
  }
  for (const Case& c :
       {Case{"", 0, 65536}, Case{"Fet_buf_size=256K;", 0, 262144}, Case{"", 131072, 131072}}) {
    SCOPED_TRACE(std::string(c.keywords) + std::to_string(c.attribute));
    Env env;
    // Built from the plain handles because the attribute case must set the size between allocating
    // the connection and connecting. The ODBC version in turn has to be set before a connection is
    // allocated.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    Dbc dbc(env);
    if (c.attribute != 0) {
      ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_FET_BUF_SIZE, SQLPOINTER(SQLULEN(c.attribute)), 0),
                SQL_SUCCESS);
    }
    // The three cases give the size by default, by keyword and by attribute; 256K in the keyword
    // reads back as 262144 bytes.
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString() + "CursorHold=0;" + c.keywords),
              SQL_SUCCESS)
        << dbc.message();
    SQLUINTEGER size = 0;
    ASSERT_EQ(SQLGetConnectAttr(dbc, SQL_ATTR_FET_BUF_SIZE, &size, SQL_IS_UINTEGER, nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(size, c.size);
    const auto sends = [&] { return sendsSinceLastLook(dbc); };
    Stmt stmt(dbc);
    // Starts the count after the connect, so that it covers the query and its fetches.
    sends();
    ASSERT_EQ(SQLExecDirect(stmt, sqlText("SELECT w FROM " + table), SQL_NTS), SQL_SUCCESS)
        << stmt.message();
    int read = 0;
    while (SQLFetch(stmt) == SQL_SUCCESS) ++read;
    EXPECT_EQ(read, rows);
    // Rounds up: 300 rows of 904 bytes, the text and 4 more, are 271200 bytes. That takes 5 blocks
    // of 65536, 3 of 131072 or 2 of 262144, so the exchanges allowed are 5 to 7, 3 to 5 and 2 to
    // 4. Blocks of another size than the one read back would fall outside.
    const int blocks = (rows * (filled + 4) + int(c.size) - 1) / int(c.size);
    const SQLINTEGER exchanges = sends();
    EXPECT_GE(exchanges, blocks);
    EXPECT_LE(exchanges, blocks + 2);
  }
  // A new connection drops the table after those of the loop are gone, so none of their cursors is
  // still open on it.
  Env env;
  Connection dbc(env);
  Stmt stmt(dbc);
  SQLExecDirect(stmt, sqlText("DROP TABLE " + table), SQL_NTS);
}

}  // namespace
}  // namespace zn8::test
