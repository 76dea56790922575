// LOB columns read through the exports on the real server, whose LOB values follow the rows: bound
// columns by row and by column, NULLs and cuts, SQLGetData in pieces, files that SQLBindFileToCol
// names and columns bound to locators; and the commit that CommitOnEOF makes at the last row.
#include <gmock/gmock.h>

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "support/derby_connection.h"
#include "support/odbc.h"
#include "support/tables.h"

namespace zn8::test {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;

using Connection = DerbyConnection;

// Rows 1 to 4 of (id, c CLOB, b BLOB): row 2 is NULL, row 4 holds a text longer than any buffer.
class Lobs : public testing::TestWithParam<std::string> {
 protected:
  // In UTF-8 this is 357 bytes for 355 characters, because ö and ß take two bytes each. The 300
  // leading x's put every short cut that the tests expect, after 7 or 15 bytes, inside plain
  // ASCII.
  static inline const std::string longText = std::string(300, 'x') + "Größe" + std::string(50, 'y');

  // A failed ASSERT here makes googletest skip the test body, so the tests can count on all four
  // rows.
  void SetUp() override {
    table = ownName("L");
    // CLOB(1M) leaves room for the text that a later test doubles ten times: 355 characters become
    // 363,520.
    ASSERT_EQ(
        runAfterClose(stmt, "CREATE TABLE " + table + " (id INTEGER, c CLOB(1M), b BLOB(1K))"),
        SQL_SUCCESS)
        << stmt.message();
    // Each string is the inside of a VALUES list, and row 3 is empty where row 2 is NULL, so that
    // a length of 0 and SQL_NULL_DATA are told apart. The s suffixes make every element a
    // std::string, without which the braced list has no single type to loop over.
    for (const std::string& row :
         {"1, 'one', CAST(X'0102' AS BLOB(1K))"s, "2, NULL, NULL"s, "3, '', CAST(X'' AS BLOB(1K))"s,
          "4, '"s + longText + "', CAST(X'FFEE' AS BLOB(1K))"}) {
      ASSERT_EQ(runAfterClose(stmt, "INSERT INTO " + table + " VALUES (" + row + ")"), SQL_SUCCESS)
          << stmt.message();
    }
  }

  // The order of these members matters: each is built from the one before it, and destruction runs
  // backwards, so the statement goes before its connection and the connection before its
  // environment.
  Env env;
  Connection dbc{env, GetParam()};
  Stmt stmt{dbc};
  std::string table;
};

// No bind type is set, so binding is by column: the driver steps through each array by the buffer
// length given to SQLBindCol. One rowset of four takes the whole table, which puts a NULL, an
// empty value and a cut one side by side.
TEST_P(Lobs, BoundLobColumnsReceiveTheValuesThatFollowTheRows) {
  SQLINTEGER ids[4] = {};
  char texts[4][16] = {};
  SQLLEN textLengths[4] = {};
  unsigned char bytes[4][4] = {};
  SQLLEN byteLengths[4] = {};
  SQLUSMALLINT statuses[4] = {};
  SQLULEN fetched = 0;
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(4), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
  SQLBindCol(stmt, 1, SQL_C_LONG, ids, 0, nullptr);
  // The size of one element is both the room for a value and the distance to the next row's: 16
  // bytes hold 15 of text and the terminator.
  SQLBindCol(stmt, 2, SQL_C_CHAR, texts, sizeof texts[0], textLengths);
  SQLBindCol(stmt, 3, SQL_C_BINARY, bytes, sizeof bytes[0], byteLengths);
  ASSERT_EQ(runAfterClose(stmt, "SELECT id, c, b FROM " + table + " ORDER BY id"), SQL_SUCCESS)
      << stmt.message();

  // The cut in row 4 alone turns the result into SQL_SUCCESS_WITH_INFO; the status array below
  // shows the other rows untouched by it.
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS_WITH_INFO) << stmt.message();
  EXPECT_EQ(stmt.sqlstate(), "01004");
  EXPECT_EQ(fetched, 4u);
  EXPECT_THAT(ids, ElementsAre(1, 2, 3, 4));
  EXPECT_EQ(std::string(texts[0]), "one");
  // For the cut value the length is that of the whole text, 357, not the 15 bytes that were
  // delivered.
  EXPECT_THAT(textLengths, ElementsAre(3, SQL_NULL_DATA, 0, SQLLEN(longText.size())));
  EXPECT_EQ(std::string(texts[2]), "");
  EXPECT_EQ(std::string(texts[3]), longText.substr(0, 15)) << "cut and terminated";
  EXPECT_THAT(byteLengths, ElementsAre(2, SQL_NULL_DATA, 0, 2));
  EXPECT_EQ(std::tuple(bytes[0][0], bytes[0][1], bytes[3][0]), std::tuple(1, 2, 0xFF));
  EXPECT_THAT(statuses, ElementsAre(SQL_ROW_SUCCESS, SQL_ROW_SUCCESS, SQL_ROW_SUCCESS,
                                    SQL_ROW_SUCCESS_WITH_INFO));
  EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
}

TEST_P(Lobs, RowWiseBindingPutsEachRowsValueInItsOwnRow) {
  // One rowset row. The compiler may pad between text and textLength, so the step between rows has
  // to come from sizeof(Row), not from a sum of the members.
  struct Row {
    SQLINTEGER id;
    char text[8];
    SQLLEN textLength;
  } rows[2] = {};
  // This size is added to every bound address for each further row, to the length pointers too.
  // That is why the bindings below name the members of rows[0] alone.
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, SQLPOINTER(sizeof(Row)), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(2), 0);
  SQLBindCol(stmt, 1, SQL_C_LONG, &rows[0].id, 0, nullptr);
  SQLBindCol(stmt, 2, SQL_C_CHAR, rows[0].text, sizeof rows[0].text, &rows[0].textLength);
  ASSERT_EQ(runAfterClose(stmt, "SELECT id, c FROM " + table + " ORDER BY id"), SQL_SUCCESS)
      << stmt.message();
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(std::tuple(rows[0].id, std::string(rows[0].text), rows[1].id, rows[1].textLength),
            std::tuple(1, "one"s, 2, SQL_NULL_DATA));
  // The second rowset lands in the same two structs, so rows[0] now holds table row 3 and rows[1]
  // row 4, cut to 7 bytes and a terminator.
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS_WITH_INFO) << stmt.message();
  EXPECT_EQ(std::tuple(rows[0].id, rows[0].textLength, rows[1].id, std::string(rows[1].text)),
            std::tuple(3, 0, 4, longText.substr(0, 7)));
  EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
}

// The query starts at row 2, so three fetches meet a NULL, an empty value and the long text in
// turn. Column 1 stays bound throughout, while the LOB columns are left to SQLGetData.
TEST_P(Lobs, GetDataReadsALobValueInPieces) {
  SQLINTEGER id = 0;
  SQLBindCol(stmt, 1, SQL_C_LONG, &id, 0, nullptr);
  ASSERT_EQ(runAfterClose(stmt, "SELECT id, c, b FROM " + table + " WHERE id >= 2 ORDER BY id"),
            SQL_SUCCESS)
      << stmt.message();
  char text[64];
  SQLLEN length = 0;
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  // A NULL is a successful read that shows in the length alone; the buffer says nothing about it.
  EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_CHAR, text, sizeof text, &length), SQL_SUCCESS)
      << stmt.message();
  EXPECT_EQ(length, SQL_NULL_DATA);

  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_CHAR, text, sizeof text, &length), SQL_SUCCESS)
      << stmt.message();
  EXPECT_EQ(length, 0);

  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(id, 4);
  unsigned char two[4] = {};
  // Column 3 is read before column 2, so the LOB values of a row need not be taken in the order of
  // the columns. Binary data gets no terminator, and the length is a plain 2.
  EXPECT_EQ(SQLGetData(stmt, 3, SQL_C_BINARY, two, sizeof two, &length), SQL_SUCCESS)
      << stmt.message();
  EXPECT_EQ(std::tuple(length, two[0], two[1]), std::tuple(2, 0xFF, 0xEE));
  std::string whole;
  SQLRETURN rc;
  // A buffer of 33 takes 32 bytes and a terminator, so 357 bytes come as eleven full pieces and
  // one of 5, and the call after that gives SQL_NO_DATA. Appending text as a C string relies on
  // each piece being terminated. The ASSERT inside also ends the loop on an error, which would
  // otherwise repeat without end.
  while ((rc = SQLGetData(stmt, 2, SQL_C_CHAR, text, 33, &length)) != SQL_NO_DATA) {
    ASSERT_TRUE(SQL_SUCCEEDED(rc)) << stmt.message();
    whole += text;
  }
  EXPECT_EQ(whole, longText);
  EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);

  // As UTF-16, which is how many applications ask for text.
  SQLFreeStmt(stmt, SQL_UNBIND);
  // Column 1 is the CLOB in this query, so the integer binding of id had to go first: the fetch
  // would have tried to turn 'one' into a number.
  ASSERT_EQ(runAfterClose(stmt, "SELECT c FROM " + table + " WHERE id = 1"), SQL_SUCCESS)
      << stmt.message();
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  SQLWCHAR wide[8] = {};
  EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_WCHAR, wide, sizeof wide, &length), SQL_SUCCESS)
      << stmt.message();
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(wide)), u"one");
  // Lengths are in bytes for wide text too: three UTF-16 units of two bytes, terminator not
  // counted.
  EXPECT_EQ(length, 6);
}

// A LOB is read again after another column, as the columns that lie in the row are, in any order.
TEST_P(Lobs, ALobIsReadAgainAfterAnotherColumnAsTheOtherColumnsAre) {
  ASSERT_EQ(runAfterClose(stmt, "SELECT id, c FROM " + table + " WHERE id = 1"), SQL_SUCCESS)
      << stmt.message();
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  char text[16] = {};
  SQLINTEGER id = 0;
  SQLLEN length = 0;
  EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_CHAR, text, sizeof text, &length), SQL_SUCCESS)
      << stmt.message();
  EXPECT_EQ(std::string(text), "one");
  // Two reads in a row of the same integer column both succeed. A fixed-size value has no pieces
  // to run out of, unlike the LOB, whose second read in a row ends in SQL_NO_DATA below.
  for (int read = 0; read < 2; ++read) {
    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_SLONG, &id, 0, &length), SQL_SUCCESS) << stmt.message();
    EXPECT_EQ(id, 1);
  }
  // Cleared so that the "one" left from the first read cannot pass for the second.
  text[0] = '\0';
  EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_CHAR, text, sizeof text, &length), SQL_SUCCESS)
      << stmt.message();
  EXPECT_EQ(std::string(text), "one");
  EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_CHAR, text, sizeof text, &length), SQL_NO_DATA);

  // Streamed, the value is read again from the server.
  Env streamingEnv;
  // The keyword is appended directly, which works because each test parameter is either empty or
  // ends in a semicolon.
  Connection streaming(streamingEnv, GetParam() + "StreamGetData=1;");
  Stmt streamed(streaming);
  ASSERT_EQ(runAfterClose(streamed, "SELECT id, c FROM " + table + " WHERE id = 4"), SQL_SUCCESS)
      << streamed.message();
  ASSERT_EQ(SQLFetch(streamed), SQL_SUCCESS) << streamed.message();
  // Reading column 1 at the end of a pass is what lets the next pass start the LOB from its first
  // byte. Without it the second pass would go on after the end of the value.
  for (int read = 0; read < 2; ++read) {
    std::string whole;
    SQLRETURN rc = SQL_SUCCESS_WITH_INFO;
    // Pieces are 15 bytes, so the 357 bytes take 24 calls, the last giving 12 bytes and
    // SQL_SUCCESS. Stopping there, not at SQL_NO_DATA, keeps rc for the check below, and an error
    // ends the loop as well.
    while (rc == SQL_SUCCESS_WITH_INFO) {
      rc = SQLGetData(streamed, 2, SQL_C_CHAR, text, sizeof text, &length);
      if (SQL_SUCCEEDED(rc)) whole += text;
    }
    EXPECT_EQ(rc, SQL_SUCCESS) << streamed.message();
    EXPECT_EQ(whole, longText);
    EXPECT_EQ(SQLGetData(streamed, 1, SQL_C_SLONG, &id, 0, &length), SQL_SUCCESS);
  }
}

// Bytes as UTF-16 hexadecimal text grow beyond the room first set aside for them: the value is
// converted again, not cut. The connection is new, so nothing larger was set aside before.
TEST_P(Lobs, GetDataMakesRoomForAValueThatGrowsInItsConversion) {
  // The two bytes FF EE become four hexadecimal digits of two bytes each: 8 bytes, four times the
  // value's size. The application's buffer of 16 bytes has room for them, so SQL_SUCCESS without a
  // warning is expected.
  ASSERT_EQ(runAfterClose(stmt, "SELECT b FROM " + table + " WHERE id = 4"), SQL_SUCCESS)
      << stmt.message();
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  SQLWCHAR wide[8] = {};
  SQLLEN length = 0;
  EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_WCHAR, wide, sizeof wide, &length), SQL_SUCCESS)
      << stmt.message();
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(wide)), u"FFEE");
  EXPECT_EQ(length, 8);
}

// Ten doublings make 1,024 copies of the text, 365,568 bytes.
TEST_P(Lobs, AValueOfManyBlocksArrivesWholeBoundAndInPieces) {
  for (int doubling = 0; doubling < 10; ++doubling) {
    ASSERT_EQ(runAfterClose(stmt, "UPDATE " + table + " SET c = c || c WHERE id = 4"), SQL_SUCCESS)
        << stmt.message();
  }
  std::string expected;
  for (int copy = 0; copy < 1024; ++copy) expected += longText;
  // One byte more than the text, for the terminator; without it the fetch would report a cut.
  std::vector<char> whole(expected.size() + 1);
  SQLLEN length = 0;
  SQLBindCol(stmt, 1, SQL_C_CHAR, whole.data(), SQLLEN(whole.size()), &length);
  // The same column is selected twice, so that one copy arrives through the binding and the other
  // through SQLGetData, from a single row.
  ASSERT_EQ(runAfterClose(stmt, "SELECT c, c FROM " + table + " WHERE id = 4"), SQL_SUCCESS)
      << stmt.message();
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(length, SQLLEN(expected.size()));
  // Compared inside EXPECT_TRUE so that a failure does not print both texts of several hundred
  // thousand bytes.
  EXPECT_TRUE(std::string(whole.data()) == expected);

  std::string pieces;
  char piece[4096];
  SQLRETURN rc;
  while ((rc = SQLGetData(stmt, 2, SQL_C_CHAR, piece, sizeof piece, &length)) != SQL_NO_DATA) {
    ASSERT_TRUE(SQL_SUCCEEDED(rc)) << stmt.message();
    pieces += piece;
  }
  EXPECT_TRUE(pieces == expected) << pieces.size();
}

// A file that cannot be opened gives an empty string, just as an empty file does. Where a file
// must not exist, the test therefore tries to open it instead.
std::string contentsOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

TEST_P(Lobs, FileBindingsWriteEachRowsValueIntoItsOwnFile) {
  const std::string directory = testing::TempDir() + ownName("files");
  ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
  // Removes the directory on every way out of the test, including the early return of a failed
  // ASSERT. It refers to the path, which is declared before it and so outlives it.
  struct Removal {
    const std::string& path;
    ~Removal() { std::filesystem::remove_all(path); }
  } removal{directory};
  char names[4][64] = {};
  SQLSMALLINT nameLengths[4];
  SQLUINTEGER options[4] = {SQL_FILE_OVERWRITE, SQL_FILE_OVERWRITE, SQL_FILE_APPEND,
                            SQL_FILE_CREATE};
  SQLLEN lengths[4] = {}, indicators[4] = {};
  for (int row = 0; row < 4; ++row) {
    // snprintf returns the length without the terminator, which is the form that the binding
    // expects for a name.
    nameLengths[row] = SQLSMALLINT(
        std::snprintf(names[row], sizeof names[row], "%s/%d.txt", directory.c_str(), row + 1));
  }
  nameLengths[3] = SQL_NTS;
  SQLUSMALLINT statuses[4] = {};
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(4), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
  // Names, their lengths and options are arrays with one element a row, and names are sizeof
  // names[0] apart. They are read when a fetch runs: the second half of the test changes two
  // elements and does not bind again.
  ASSERT_EQ(SQLBindFileToCol(stmt, 1, reinterpret_cast<SQLCHAR*>(names[0]), nameLengths, options,
                             sizeof names[0], lengths, indicators),
            SQL_SUCCESS)
      << stmt.message();
  {
    // The inner scope closes the stream, so that "kept:" is on disk before the fetch opens the
    // file to append.
    std::ofstream before(directory + "/3.txt");
    before << "kept:";
  }
  ASSERT_EQ(runAfterClose(stmt, "SELECT c FROM " + table + " ORDER BY id"), SQL_SUCCESS)
      << stmt.message();
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  // The indicator tells NULL from a value and the length is reported apart from it, so an empty
  // value shows as 0 in both.
  EXPECT_THAT(indicators, ElementsAre(0, SQL_NULL_DATA, 0, 0));
  EXPECT_THAT(lengths, ElementsAre(3, 0, 0, SQLLEN(longText.size())));
  EXPECT_EQ(contentsOf(directory + "/1.txt"), "one");
  EXPECT_FALSE(std::ifstream(directory + "/2.txt")) << "a NULL writes no file";
  EXPECT_EQ(contentsOf(directory + "/3.txt"), "kept:") << "an empty value appends nothing";
  EXPECT_EQ(contentsOf(directory + "/4.txt"), longText);

  // A name must have a length that fits, an option must be one of the three, and a file that is
  // to be created must not exist. Each fails its own row.
  nameLengths[0] = 0;
  // Row 4 needs no change to fail: it still asks for SQL_FILE_CREATE, and the first fetch has
  // already made its file. Row 2 is NULL and succeeds, which keeps the fetch at
  // SQL_SUCCESS_WITH_INFO.
  options[2] = 4;
  ASSERT_EQ(runAfterClose(stmt, "SELECT c FROM " + table + " ORDER BY id"), SQL_SUCCESS)
      << stmt.message();
  EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS_WITH_INFO) << stmt.message();
  std::vector<std::string> failures;
  // Diagnostic records count from 1 and the vector from 0, hence the record - 1 below.
  for (SQLSMALLINT record = 1; record <= SQLSMALLINT(stmt.diagnostics().size()); ++record) {
    SQLLEN row = 0;
    SQLGetDiagField(SQL_HANDLE_STMT, stmt, record, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr);
    const Diagnostic found = stmt.diagnostics()[size_t(record - 1)];
    failures.push_back(found.sqlstate + " " + std::to_string(found.nativeError) + " row " +
                       std::to_string(row));
  }
  EXPECT_THAT(failures, testing::UnorderedElementsAre("428A1 -452 row 1", "428A1 -452 row 3",
                                                      "428A1 -452 row 4"));
  EXPECT_THAT(statuses, ElementsAre(SQL_ROW_ERROR, SQL_ROW_SUCCESS, SQL_ROW_ERROR, SQL_ROW_ERROR));
  // The refused create left the earlier contents as they were.
  EXPECT_EQ(contentsOf(directory + "/4.txt"), longText);
}

// The list of LOB values is sized for the rowset before every fetch, not only at the first.
TEST_P(Lobs, ARowsetThatGrowsOnOneCursorStillGetsEveryValue) {
  SQLINTEGER ids[3] = {};
  char texts[3][8] = {};
  SQLLEN textLengths[3] = {};
  unsigned char bytes[3][4] = {};
  SQLLEN byteLengths[3] = {};
  SQLULEN fetched = 0;
  SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
  SQLBindCol(stmt, 1, SQL_C_LONG, ids, 0, nullptr);
  SQLBindCol(stmt, 2, SQL_C_CHAR, texts, sizeof texts[0], textLengths);
  SQLBindCol(stmt, 3, SQL_C_BINARY, bytes, sizeof bytes[0], byteLengths);
  // No rowset size has been set yet, so the first fetch brings a single row, and the arrays of
  // three have room for the larger rowset that follows.
  ASSERT_EQ(runAfterClose(stmt, "SELECT id, c, b FROM " + table + " ORDER BY id"), SQL_SUCCESS)
      << stmt.message();
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(std::tuple(fetched, ids[0], std::string(texts[0]), byteLengths[0]),
            std::tuple(1u, 1, "one"s, 2));

  // Set while the cursor is open, the size holds from the next fetch on. That fetch continues at
  // row 2 and fills the arrays from their first element again.
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(3), 0);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS_WITH_INFO) << stmt.message();
  EXPECT_EQ(fetched, 3u);
  EXPECT_THAT(ids, ElementsAre(2, 3, 4));
  EXPECT_THAT(textLengths, ElementsAre(SQL_NULL_DATA, 0, SQLLEN(longText.size())));
  EXPECT_EQ(std::string(texts[2]), longText.substr(0, 7));
  EXPECT_THAT(byteLengths, ElementsAre(SQL_NULL_DATA, 0, 2));
  EXPECT_EQ(std::tuple(bytes[2][0], bytes[2][1]), std::tuple(0xFF, 0xEE));
  EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
}

// A column bound to a locator type comes as a locator, while the other LOB columns of the row still
// bring their values; a NULL stays NULL.
TEST_P(Lobs, AColumnBoundToALocatorTypeReceivesALocator) {
  SQLINTEGER ids[3] = {};
  char texts[3][8] = {};
  SQLLEN textLengths[3] = {};
  SQLUINTEGER locators[3] = {};
  SQLLEN locatorLengths[3] = {};
  SQLULEN fetched = 0;
  SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
  SQLBindCol(stmt, 1, SQL_C_LONG, ids, 0, nullptr);
  SQLBindCol(stmt, 2, SQL_C_CHAR, texts, sizeof texts[0], textLengths);
  // A locator has a fixed size, so the buffer length can be 0; the reported length is the 4 bytes
  // of the locator, not the length of the BLOB.
  SQLBindCol(stmt, 3, SQL_C_BLOB_LOCATOR, locators, 0, locatorLengths);
  ASSERT_EQ(runAfterClose(stmt, "SELECT id, c, b FROM " + table + " ORDER BY id"), SQL_SUCCESS)
      << stmt.message();
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(std::tuple(ids[0], std::string(texts[0]), locatorLengths[0]), std::tuple(1, "one"s, 4));
  // Kept aside because the next rowset reuses the array, and the comparison below needs the
  // locator of row 1.
  const SQLUINTEGER first = locators[0];
  EXPECT_NE(first, 0u);

  // A larger rowset on the same cursor lists more locators than the first one did.
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(3), 0);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS_WITH_INFO) << stmt.message();
  EXPECT_EQ(fetched, 3u);
  EXPECT_THAT(ids, ElementsAre(2, 3, 4));
  EXPECT_THAT(textLengths, ElementsAre(SQL_NULL_DATA, 0, SQLLEN(longText.size())));
  // Row 3 has an empty BLOB and still gets a locator, unlike the NULL in row 2.
  EXPECT_THAT(locatorLengths, ElementsAre(SQL_NULL_DATA, 4, 4));
  // locators[0] is left out because its row is NULL. A set drops duplicates, so a size of 3 means
  // that all three differ.
  EXPECT_EQ(std::set<SQLUINTEGER>({first, locators[1], locators[2]}).size(), 3u)
      << "each value has a locator of its own";
  EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
}

// Each test of the fixture runs twice, once with default settings and once with the small
// CSMBufferSize.
INSTANTIATE_TEST_SUITE_P(Buffers, Lobs, testing::Values("", "CSMBufferSize=8;"),
                         [](const auto& info) { return info.index == 0 ? "Default" : "Tiny"; });

// The locks of a serializable query are the server's sign that its unit of work is still open.
class CommitAtEnd : public testing::Test {
 protected:
  void SetUp() override {
    table = ownName("E");
    ASSERT_EQ(runAfterClose(stmt, "CREATE TABLE " + table + " (id INTEGER)"), SQL_SUCCESS)
        << stmt.message();
    ASSERT_EQ(runAfterClose(stmt, "INSERT INTO " + table + " VALUES (1), (2), (3)"), SQL_SUCCESS)
        << stmt.message();
    // Set after the table is filled, for the queries of the tests. A serializable read keeps its
    // locks until the unit of work ends; at a weaker level they might go as the cursor moves on,
    // and their absence would prove no commit.
    SQLSetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION, SQLPOINTER(SQL_TXN_SERIALIZABLE), 0);
  }

  // Asks through a second connection, so that looking does not disturb the unit of work being
  // watched. The filter on the table's name leaves out locks on anything else.
  int locksHeld() {
    Stmt look(watcher);
    const std::string sql =
        "SELECT COUNT(*) FROM SYSCS_DIAG.LOCK_TABLE WHERE TABLENAME = '" + table + "'";
    EXPECT_EQ(runAfterClose(look, sql), SQL_SUCCESS) << look.message();
    // Starts at -1 so that a failed fetch is not mistaken for no locks.
    SQLINTEGER count = -1;
    SQLBindCol(look, 1, SQL_C_LONG, &count, 0, nullptr);
    EXPECT_EQ(SQLFetch(look), SQL_SUCCESS) << look.message();
    return count;
  }

  Env env;
  Connection dbc{env, "CommitOnEOF=1;"};
  Connection watcher{env};
  Stmt stmt{dbc};
  std::string table;
};

// Three rows in rowsets of two: the first fetch leaves one row, and the second returns that one
// and meets the end. The commit is expected with that second fetch, before the application has
// seen SQL_NO_DATA.
TEST_F(CommitAtEnd, TheFetchOfTheLastRowsEndsTheUnitOfWorkHeldOrNot) {
  SQLINTEGER ids[2] = {};
  SQLULEN fetched = 0;
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(2), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
  SQLBindCol(stmt, 1, SQL_C_LONG, ids, 0, nullptr);
  for (const SQLULEN hold : {0, 1}) {  // without and with hold
    SCOPED_TRACE(hold);
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_HOLD, SQLPOINTER(hold), 0), SQL_SUCCESS);
    ASSERT_EQ(runAfterClose(stmt, "SELECT id FROM " + table + " ORDER BY id"), SQL_SUCCESS)
        << stmt.message();
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
    EXPECT_GT(locksHeld(), 0) << "rows are left";
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
    EXPECT_EQ(std::tuple(fetched, ids[0]), std::tuple(1u, 3));
    EXPECT_EQ(locksHeld(), 0) << "committed with the last row";
    // Even without hold, where a commit closes the cursor on the server, the application still
    // gets an ordinary end of data and no error.
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
    EXPECT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
  }
  // The connection works on.
  ASSERT_EQ(runAfterClose(stmt, "SELECT id FROM " + table + " ORDER BY id"), SQL_SUCCESS)
      << stmt.message();
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  // ids[0] held 3 from the last rowset, so 1 can only come from the new query.
  EXPECT_EQ(ids[0], 1);
}

// A warning is a successful fetch: the last rows end the unit of work though a value was cut.
TEST_F(CommitAtEnd, TheLastRowsEndTheUnitOfWorkThoughAValueWasCut) {
  char texts[2][3] = {};
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(2), 0);
  // Without a length pointer the cut shows through the return code and the SQLSTATE alone. An
  // element of 3 bytes holds "lo" and the terminator.
  SQLBindCol(stmt, 1, SQL_C_CHAR, texts, sizeof texts[0], nullptr);
  ASSERT_EQ(runAfterClose(stmt, "SELECT 'long text' FROM " + table), SQL_SUCCESS) << stmt.message();
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS_WITH_INFO) << stmt.message();
  EXPECT_GT(locksHeld(), 0) << "rows are left";
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS_WITH_INFO) << stmt.message();
  EXPECT_EQ(stmt.sqlstate(), "01004");
  EXPECT_STREQ(texts[0], "lo");
  EXPECT_EQ(locksHeld(), 0) << "committed with the last row";
  EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
}

}  // namespace
}  // namespace zn8::test
