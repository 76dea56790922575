// Describing, binding, fetching and SQLGetData through the exports, on statements whose
// description or rows the test gives them: the states, orders of checks and pieces that the real
// server cannot be made to show on demand.
#include <gmock/gmock.h>

#include "api/handle_table.h"
#include "csm/csm.h"
#include "fetch/fetch.h"
#include "platform/drda/drda.h"
#include "support/app_code_page.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;

// Tests here go in through the exported ODBC calls but prepare the statement by writing its
// control block directly through `stmt`. A test picks `prepareSelect` when a description is enough
// and `executeSelect` when it needs rows. Fields set by hand skip the checks that the matching
// call would make, so they must agree with each other.
class Results : public testing::Test {
 protected:
  // Runs inside the initializer of `hStmt`, so `server`, `env` and `hDbc` must already be
  // constructed. It returns a value, which rules out ASSERT_EQ here: a failed connection is
  // recorded and the construction goes on.
  SQLHDBC connected() {
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    EXPECT_EQ(driverConnect(hDbc, server.connectionString()), SQL_SUCCESS) << hDbc.message();
    return hDbc;
  }
  // Resolves the application's handle to the driver's own block, first the connection and then the
  // statement within it. Both lookups are dereferenced unchecked, so the handle must be live and
  // belong to `hDbc`.
  cliStmt& blockOf(SQLHSTMT handle) {
    return *CLI_dstLookupStmt(*findConnection(valueOf(hDbc)), valueOf(handle));
  }

  // A prepared SELECT whose prepare described these columns.
  void prepareSelect(const Vector<DDEntry>& columns, std::vector<std::string> names = {}) {
    // The state, the statement type and the description are set together, because the describing
    // calls look at more than one of them: without the state they answer HY010, and with a type
    // that yields no rows 07005.
    stmt.flState.set(cliStmtState::Prepared);
    stmt.sStmtType = StmtType::Select;
    stmt.pDescribeDD = makeShared<dataDescriptor>();
    stmt.pDescribeDD->entries = columns;
    // `extended` runs parallel to `entries` and must have its size before names are stored. Fewer
    // names than columns are allowed, and the rest stay unnamed; more names than columns would
    // write past the end.
    stmt.pDescribeDD->extended.resize(columns.size());
    stmt.pDescribeDD->describeLevel = DescribeLevel::Standard;
    stmt.pDescribeDD->nameCodePage = cpUtf8;
    for (size_t i = 0; i < names.size(); ++i) stmt.pDescribeDD->extended[i].name = names[i];
  }

  // An executed SELECT whose cursor holds these rows, each given as its columns' bytes.
  void executeSelect(const std::vector<DDEntry>& columns, const std::vector<std::string>& rows) {
    auto dd = std::make_shared<dataDescriptor>();
    // The row bytes are not checked against `columns`. The caller must lay them out to match: a
    // nullable column starts with one byte, 00 for a value or FF for NULL, and a varying string
    // has a two-byte length, high byte first.
    dd->entries = {columns.begin(), columns.end()};
    for (const std::string& row : rows) {
      // The `s` suffix keeps the zero byte: as a plain C string the prefix would end after FF, and
      // each row would be framed one byte short.
      const std::string framed = "\xFF\x00"s + row;
      data.insert(data.end(), framed.begin(), framed.end());
    }
    // The end of data follows the last row, so fetches reach SQL_NO_DATA from these bytes alone.
    drdaAppendEndOfData(data, *dd);
    zn8UCinterface& uci = *stmt.pDbcInfo->pConHandle;
    CCB& ccb = csmOpenClientResultSet(uci, dd, {}, data);
    // The cursor is opened on the connection and then tied to the statement. The type and the
    // state flags below complete the picture of an executed SELECT, which SQLFetch asks for before
    // it looks for rows.
    csmSetCursorOwner(ccb, stmt);
    stmt.sStmtType = StmtType::Select;
    stmt.flState.set({cliStmtState::Prepared, cliStmtState::Executed});
  }

  std::string state() const { return hStmt.sqlstate(); }

  // "SQLSTATE column" of each record.
  std::vector<std::string> records() const {
    // Walks the records from 1 until SQLGetDiagRec no longer succeeds, so a statement without
    // diagnostics gives an empty vector. The order is the driver's, which lets tests compare the
    // list as a whole.
    std::vector<std::string> all;
    for (SQLSMALLINT n = 1;; ++n) {
      SQLCHAR sqlstate[6] = {};
      SQLINTEGER column = 0;
      if (!SQL_SUCCEEDED(
              SQLGetDiagRec(SQL_HANDLE_STMT, hStmt, n, sqlstate, nullptr, nullptr, 0, nullptr)))
        return all;
      SQLGetDiagField(SQL_HANDLE_STMT, hStmt, n, SQL_DIAG_COLUMN_NUMBER, &column, 0, nullptr);
      all.push_back(reinterpret_cast<char*>(sqlstate) + " "s + std::to_string(column));
    }
  }

  // Members are constructed in this order and destroyed in reverse. `hStmt` calls `connected()`,
  // which uses the server, the environment and the connection, and `stmt` needs `hStmt`; moving
  // one of them up would use an object before its construction.
  ScriptedServer server;
  // Names beyond ASCII are compared as an application of UTF-8 has them.
  const CodePageVariable utf8{"1208"};
  Env env;
  Dbc hDbc{env};
  Stmt hStmt{connected()};
  // A reference into the driver's block, valid while `hStmt` lives. A change made through it is
  // seen by the next exported call on the handle.
  cliStmt& stmt = blockOf(hStmt);
  Bytes data;
};

// ---- Describing ----

TEST_F(Results, ColumnsAreDescribedFromThePreparesDescription) {
  // The two timestamps differ in length to show where the digits come from: 19 characters reach
  // the seconds, and 32 are those 19, a point and 12 fractional digits. The second and fourth
  // columns are unnamed or beyond the given names, so their ordinals serve as names.
  prepareSelect({{nullable(SQLDD_DECIMAL), decimalLength(31, 5)},
                 {SQLDD_VCMIXED, 20},
                 {nullable(SQLDD_TIMESTAMP), 32},
                 {SQLDD_TIMESTAMP, 19}},
                {"PRICE", "", "WHEN"});
  SQLSMALLINT count = 0;
  ASSERT_EQ(SQLNumResultCols(hStmt, &count), SQL_SUCCESS);
  EXPECT_EQ(count, 4);

  struct Expected {
    SQLUSMALLINT column;
    std::string name;
    SQLSMALLINT type;
    SQLULEN size;
    SQLSMALLINT digits, nullable;
  };
  for (const Expected& want : {Expected{1, "PRICE", SQL_DECIMAL, 31, 5, SQL_NULLABLE},
                               Expected{2, "2", SQL_VARCHAR, 20, 0, SQL_NO_NULLS},
                               Expected{3, "WHEN", SQL_TYPE_TIMESTAMP, 32, 12, SQL_NULLABLE},
                               Expected{4, "4", SQL_TYPE_TIMESTAMP, 19, 0, SQL_NO_NULLS}}) {
    SQLCHAR name[16];
    // The outputs start at values that no expected answer has, except for `type` and `size` where
    // 0 is already wrong, so an output left unwritten shows up as a failure.
    SQLSMALLINT nameLength = -1, type = 0, digits = -1, nullable = -1;
    SQLULEN size = 0;
    ASSERT_EQ(SQLDescribeCol(hStmt, want.column, name, sizeof name, &nameLength, &type, &size,
                             &digits, &nullable),
              SQL_SUCCESS)
        << want.column << state();
    EXPECT_EQ(reinterpret_cast<char*>(name), want.name);
    EXPECT_EQ(nameLength, SQLSMALLINT(want.name.size()));
    EXPECT_EQ(std::tuple(type, size, digits, nullable),
              std::tuple(want.type, want.size, want.digits, want.nullable))
        << want.column;
  }
}

TEST_F(Results, ACutNameReportsItsWholeLengthAndTheColumn) {
  prepareSelect({{SQLDD_INT4_LE, 4}, {SQLDD_VCMIXED, 10}}, {"ID", "Größe"});
  // The single byte has room for the terminator alone. It starts as '#', so finding 0 there proves
  // that the driver wrote it.
  SQLCHAR one[1] = {'#'};
  SQLSMALLINT length = 0;
  EXPECT_EQ(SQLDescribeCol(hStmt, 2, one, 1, &length, nullptr, nullptr, nullptr, nullptr),
            SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(one[0], 0);
  // In UTF-8 `ö` and `ß` take two bytes each: 1 + 1 + 2 + 2 + 1 = 7.
  EXPECT_EQ(length, 7) << "bytes of the UTF-8 name";
  EXPECT_THAT(records(), ElementsAre("01004 2"));

  // Capacity counts characters in this call: four leave room for three and the terminator, which
  // cuts the name to "Grö".
  SQLWCHAR wide[4];
  EXPECT_EQ(SQLDescribeColW(hStmt, 2, wide, 4, &length, nullptr, nullptr, nullptr, nullptr),
            SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(length, 5) << "characters of the UTF-16 name";
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(wide)), u"Grö");
  SQLWCHAR whole[8];
  ASSERT_EQ(SQLDescribeColW(hStmt, 2, whole, 8, &length, nullptr, nullptr, nullptr, nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(whole)), u"Größe");

  EXPECT_EQ(SQLDescribeCol(hStmt, 1, nullptr, 0, &length, nullptr, nullptr, nullptr, nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(length, 2) << "no buffer: the name's whole length, for the caller to make room";
}

TEST_F(Results, DescribingRefusesWhatCannotBeDescribed) {
  SQLSMALLINT count = -1;
  SQLCHAR name[8];
  // Yields the SQLSTATE instead of the return code, since an error and a mere warning are told
  // apart by it here.
  const auto describe = [&](SQLUSMALLINT column, SQLSMALLINT capacity = 8) {
    SQLSMALLINT length;
    SQLDescribeCol(hStmt, column, name, capacity, &length, nullptr, nullptr, nullptr, nullptr);
    return state();
  };
  EXPECT_EQ(SQLNumResultCols(hStmt, &count), SQL_ERROR);
  EXPECT_EQ(state(), "HY010") << "nothing prepared";
  EXPECT_EQ(describe(1), "HY010");

  prepareSelect({{SQLDD_INT4_LE, 4}});
  EXPECT_EQ(SQLNumResultCols(hStmt, nullptr), SQL_SUCCESS);
  EXPECT_EQ(describe(2), "07009");
  EXPECT_EQ(describe(0), "07009") << "no bookmarks";
  // A buffer that exists but has capacity 0 counts as a cut name, unlike a null pointer with
  // capacity 0, which merely asks for the length and succeeds.
  EXPECT_EQ(describe(1, 0), "01004") << "a buffer of no room takes nothing of the name";
  EXPECT_EQ(describe(1, -1), "HY090");

  // An INSERT has a valid answer to the number of columns, namely 0, but no column to describe.
  // The two calls therefore part ways on the same statement, although the old description is still
  // attached.
  stmt.sStmtType = StmtType::Insert;
  ASSERT_EQ(SQLNumResultCols(hStmt, &count), SQL_SUCCESS);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(describe(1), "07005");

  stmt.sStmtType = StmtType::Select;
  // The statement is valid again by now, so the lost connection is the one reason left for
  // refusal.
  stmt.pDbcInfo->connState = ConnState::Lost;
  EXPECT_EQ(describe(1), "40003") << "the lost connection is told first";
  // Restored because the fixture's handles are freed after the test body, through this same
  // connection block.
  stmt.pDbcInfo->connState = ConnState::Connected;
}

TEST_F(Results, ColumnAttributesAnswerBothGenerations) {
  prepareSelect({{nullable(SQLDD_TIMESTAMP), 26}, {SQLDD_VCMIXED, 160}, {SQLDD_INT4_LE, 4}},
                {"T", "V", "N"});
  // The length of column 2 is kept in bytes, and this format says that its characters are counted
  // in units of four: 160 / 4 = 40. Octet length goes on answering 160.
  stmt.pDescribeDD->entries[1].formatCode = codeUnits32;
  stmt.pDescribeDD->describeLevel = DescribeLevel::Extended;
  // Folds both outcomes into one string, the number on success and the SQLSTATE otherwise. The odd
  // starting value would appear in the result if a call succeeded without writing its answer.
  const auto number = [&](SQLUSMALLINT column, SQLUSMALLINT field, bool odbc2 = false) {
    SQLLEN value = -12345;
    const SQLRETURN rc = odbc2 ? SQLColAttributes(hStmt, column, field, nullptr, 0, nullptr, &value)
                               : SQLColAttribute(hStmt, column, field, nullptr, 0, nullptr, &value);
    return rc == SQL_SUCCESS ? std::to_string(value) : state();
  };
  // The same column answers differently by field: the verbose type is the datetime family, the
  // concise type the exact timestamp. The older SQLColAttributes gives the concise type for its
  // type field.
  EXPECT_EQ(number(1, SQL_DESC_TYPE), std::to_string(SQL_DATETIME));
  EXPECT_EQ(number(1, SQL_DESC_CONCISE_TYPE), std::to_string(SQL_TYPE_TIMESTAMP));
  EXPECT_EQ(number(1, SQL_COLUMN_TYPE, true), std::to_string(SQL_TYPE_TIMESTAMP));
  EXPECT_EQ(number(1, SQL_DESC_NULLABLE), std::to_string(SQL_NULLABLE));
  EXPECT_EQ(number(2, SQL_DESC_LENGTH), "40") << "counted in 32-bit units";
  EXPECT_EQ(number(2, SQL_DESC_OCTET_LENGTH), "160");
  EXPECT_EQ(number(2, SQL_DESC_SEARCHABLE), std::to_string(SQL_SEARCHABLE));
  EXPECT_EQ(number(3, SQL_DESC_UNSIGNED), "0");
  EXPECT_EQ(number(3, SQL_DESC_UPDATABLE), std::to_string(SQL_ATTR_READWRITE_UNKNOWN));
  EXPECT_EQ(number(99, SQL_DESC_COUNT), "3") << "the count needs no column";
  EXPECT_EQ(number(3, 19), "HY091");
  // Both arguments are wrong here, column 9 of 3 and the field refused just above, so the SQLSTATE
  // reveals which check comes first.
  EXPECT_EQ(number(9, 19), "07009") << "the column is checked before the field";
  EXPECT_EQ(number(0, SQL_DESC_TYPE), "0") << "no bookmark column: nothing to tell";
  EXPECT_EQ(number(0, SQL_COLUMN_TYPE, true), "07009");

  SQLCHAR text[8];
  SQLSMALLINT length = 0;
  EXPECT_EQ(SQLColAttribute(hStmt, 2, SQL_DESC_TYPE_NAME, text, sizeof text, &length, nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(reinterpret_cast<char*>(text), "VARCHAR"s);
  // The prefix is one character long, but a capacity of 1 is used up by the terminator. Hence the
  // warning, with the whole length still reported.
  EXPECT_EQ(SQLColAttribute(hStmt, 1, SQL_DESC_LITERAL_PREFIX, text, 1, &length, nullptr),
            SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(length, 1);
  EXPECT_EQ(SQLColAttribute(hStmt, 2, SQL_DESC_NAME, nullptr, 0, &length, nullptr), SQL_SUCCESS);
  EXPECT_EQ(SQLColAttribute(hStmt, 2, SQL_DESC_NAME, text, -1, &length, nullptr), SQL_ERROR);
  EXPECT_EQ(state(), "HY090");

  SQLWCHAR wide[8];
  // Lengths of this wide call are bytes in both directions, whereas SQLDescribeColW counts
  // characters. One UTF-16 character makes the 2 below.
  ASSERT_EQ(SQLColAttributeW(hStmt, 3, SQL_DESC_LABEL, wide, sizeof wide, &length, nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(length, 2) << "bytes";
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(wide)), u"N");
}

TEST_F(Results, SizesFollowTheMappingsOfGraphicAndDecimalFloatTypes) {
  prepareSelect({{SQLDD_VCDBCS, 10}, {SQLDD_DECFLOAT, 8}, {SQLDD_DECFLOAT, 16}});
  // Only the size is asked for; the null pointers for the other outputs must not make the call
  // fail.
  const auto size = [&](SQLUSMALLINT column) {
    SQLULEN value = 0;
    EXPECT_EQ(SQLDescribeCol(hStmt, column, nullptr, 0, nullptr, nullptr, &value, nullptr, nullptr),
              SQL_SUCCESS)
        << state();
    return value;
  };
  cliDbc& dbc = *stmt.pDbcInfo;
  // Ten double-byte characters, then the 16 and 34 digits that decimal floats of 8 and 16 bytes
  // can hold.
  EXPECT_EQ(std::tuple(size(1), size(2), size(3)), std::tuple(10, 16, 34));
  // The mappings are read when a column is described, so changing them on the connection alters
  // the answers without preparing again. Ten graphic characters become 20 bytes, and a double
  // gives 15 digits for both decimal floats.
  dbc.fGraphicLengthInBytes = true;
  dbc.decimalMapWord.set(DecimalMap::DecfloatAsDouble);
  EXPECT_EQ(std::tuple(size(1), size(2), size(3)), std::tuple(20, 15, 15));
  // The earlier mapping is cleared before the new one is set, so that the word does not ask for
  // two mappings of the same type.
  dbc.decimalMapWord.clear(DecimalMap::Decfloat);
  dbc.decimalMapWord.set(DecimalMap::DecfloatAsChar);
  // As text, the digits need room for a sign, a point, an E, the exponent's sign and its digits:
  // 16 + 4 + 3 = 23 and 34 + 4 + 4 = 42.
  EXPECT_EQ(std::tuple(size(2), size(3)), std::tuple(23, 42));
}

// ---- Binding ----

TEST_F(Results, BindingWritesTheRowDescriptorAndChecksOnlyTheArguments) {
  SQLINTEGER number;
  SQLCHAR text[10];
  SQLLEN length;
  // Gives the first record as "SQLSTATE column", or an empty string when the binding was accepted
  // without a warning.
  const auto bind = [&](SQLUSMALLINT column, SQLSMALLINT type, SQLPOINTER value, SQLLEN capacity) {
    SQLBindCol(hStmt, column, type, value, capacity, &length);
    return records().empty() ? "" : records().front();
  };
  // 40000 does not fit a signed 16-bit column number, so the record carries -2, the ODBC value for
  // an unknown column, in its place.
  EXPECT_EQ(bind(40000, SQL_C_CHAR, text, 10), "07009 -2");
  EXPECT_EQ(bind(1, 12, text, 10), "HY003 1");
  EXPECT_EQ(bind(2, SQL_C_CHAR, text, -5), "HY090 2");
  EXPECT_EQ(bind(2, SQL_C_DECIMAL_JVQ, text, 10), "HY010 2");
  EXPECT_EQ(stmt.pARD->sCount, 0) << "a refused binding changes nothing";

  // A negative length is refused for character data, as above, but ignored for a fixed-size type,
  // whose own size is stored instead.
  EXPECT_EQ(bind(3, SQL_C_LONG, &number, -5), "");
  // Nothing has been prepared, so there is no result to hold the column number against: 500 is
  // accepted and raises the descriptor's count.
  EXPECT_EQ(bind(500, SQL_C_NUMERIC, text, 0), "");
  EXPECT_EQ(bind(0, SQL_C_ULONG, &number, 0), "");
  const cliDescriptor& ard = *stmt.pARD;
  EXPECT_EQ(ard.sCount, 500);
  EXPECT_EQ(ard.app[3].iBufferLength, 4) << "a fixed type keeps its own size";
  EXPECT_EQ(ard.app[0].CType, CType::ULong);
  EXPECT_EQ(ard.app[500].Precision, 38u);
  // The size of SQL_NUMERIC_STRUCT: precision, scale and sign take a byte each, and the value 16.
  EXPECT_EQ(ard.app[500].iBufferLength, 19);

  EXPECT_EQ(bind(500, SQL_C_CHAR, nullptr, 0), "");
  EXPECT_EQ(ard.sCount, 500) << "unbinding keeps the count";
  EXPECT_EQ(ard.app[500].pBuffer, nullptr);

  // With the flag set, arguments that are otherwise fine are refused, and the record names no
  // column.
  stmt.pDbcInfo->fCompoundOpen = true;
  EXPECT_EQ(bind(1, SQL_C_CHAR, text, 10), "HY010 -2");
  stmt.pDbcInfo->fCompoundOpen = false;
}

// ---- Fetching and getting data ----

TEST_F(Results, RowsetsFillBoundColumnsRowWiseAndColumnWise) {
  // Row 1 reads as not null, the integer 1 low byte first, not null, length 3, "one". Row 2 has a
  // NULL integer, which takes up no further bytes, and 11 characters of text. Row 3 is the integer
  // 3 and a NULL text.
  executeSelect({{nullable(SQLDD_INT4_LE), 4}, {nullable(SQLDD_VCMIXED), 20, cpUtf8}},
                {"\0\x01\0\0\0\0\0\x03one"s, "\xFF\0\0\x0Bsome longer"s, "\0\x03\0\0\0\xFF"s});
  struct Row {
    SQLINTEGER id;
    SQLLEN idIndicator;
    char text[6];
    SQLLEN textLength;
  } rows[2] = {};
  SQLUSMALLINT statuses[2] = {};
  SQLULEN fetched = 0;
  // The size of the structure is the step from one row to the next for values and indicators
  // alike. Only the addresses in `rows[0]` are bound; the second row lands one `Row` further.
  SQLSetStmtAttr(hStmt, SQL_ATTR_ROW_BIND_TYPE, SQLPOINTER(sizeof(Row)), 0);
  SQLSetStmtAttr(hStmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(2), 0);
  SQLSetStmtAttr(hStmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
  SQLSetStmtAttr(hStmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
  SQLBindCol(hStmt, 1, SQL_C_LONG, &rows[0].id, 0, &rows[0].idIndicator);
  SQLBindCol(hStmt, 2, SQL_C_CHAR, rows[0].text, sizeof rows[0].text, &rows[0].textLength);

  // One cut value in the second row turns the whole call into success with information; the status
  // array tells which row it was.
  ASSERT_EQ(SQLFetch(hStmt), SQL_SUCCESS_WITH_INFO) << state();
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(std::tuple(rows[0].id, rows[0].idIndicator, std::string(rows[0].text)),
            std::tuple(1, 4, "one"s));
  EXPECT_EQ(rows[1].idIndicator, SQL_NULL_DATA);
  // Six bytes hold five characters and the terminator, while the length reports the 11 that were
  // there before the cut.
  EXPECT_EQ(std::tuple(std::string(rows[1].text), rows[1].textLength), std::tuple("some "s, 11));
  EXPECT_THAT(statuses, ElementsAre(SQL_ROW_SUCCESS, SQL_ROW_SUCCESS_WITH_INFO));

  // Column-wise for the rest.
  SQLINTEGER ids[2] = {};
  SQLLEN idIndicators[2] = {}, textLengths[2] = {};
  char texts[2][6] = {};
  // Now each array advances by its own element: 4 bytes for the integers, and the buffer length of
  // 6 for the texts. Binding again between fetches applies from the next one, and the cursor keeps
  // its position.
  SQLSetStmtAttr(hStmt, SQL_ATTR_ROW_BIND_TYPE, SQL_BIND_BY_COLUMN, 0);
  SQLBindCol(hStmt, 1, SQL_C_LONG, ids, 0, idIndicators);
  SQLBindCol(hStmt, 2, SQL_C_CHAR, texts, 6, textLengths);
  // One row is left for a rowset of two. That is still plain success, and the unused place is
  // marked as having no row.
  ASSERT_EQ(SQLFetch(hStmt), SQL_SUCCESS) << state();
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(ids[0], 3);
  EXPECT_EQ(textLengths[0], SQL_NULL_DATA);
  EXPECT_THAT(statuses, ElementsAre(SQL_ROW_SUCCESS, SQL_ROW_NOROW));
  EXPECT_EQ(SQLFetch(hStmt), SQL_NO_DATA);
  EXPECT_EQ(fetched, 0u);

  // The kind of the last fetch is set by hand to reach the check that keeps the two fetch calls
  // from mixing. Once the cursor is dropped, the missing cursor is the error reported.
  stmt.sLastFetch = FetchKind::ExtendedFetch;
  EXPECT_EQ(SQLFetch(hStmt), SQL_ERROR);
  EXPECT_EQ(state(), "HY010") << "not after SQLExtendedFetch on the same cursor";
  csmDropCursor(stmt);
  EXPECT_EQ(SQLFetch(hStmt), SQL_ERROR);
  EXPECT_EQ(state(), "24000") << "the cursor that SQLExtendedFetch moved is gone";
}

TEST_F(Results, LongTextComesInPiecesThenNoData) {
  // A length of 25, the letters a to y, then the integer 42. The literal is split after \x19
  // because a to f are hex digits and would otherwise be read as part of the escape.
  executeSelect({{SQLDD_VCMIXED, 40, cpUtf8}, {SQLDD_INT4_LE, 4}},
                {"\0\x19"
                 "abcdefghijklmnopqrstuvwxy\x2A\0\0\0"s});
  ASSERT_EQ(SQLFetch(hStmt), SQL_SUCCESS) << state();

  struct Piece {
    SQLRETURN rc;
    std::string text;
    SQLLEN length;
  };
  // Reads column 1 until it is used up and keeps each call's outcome. The bound of six calls ends
  // the loop even if SQL_NO_DATA never comes.
  const auto pieces = [&](SQLSMALLINT cType, SQLLEN capacity) {
    std::vector<Piece> all;
    for (int i = 0; i < 6; ++i) {
      char buffer[16] = {};
      // Shows whether a call wrote the length: the last call expects -7 unchanged, since
      // SQL_NO_DATA delivers neither data nor a length.
      SQLLEN length = -7;
      const SQLRETURN rc = SQLGetData(hStmt, 1, cType, buffer, capacity, &length);
      // UTF-16 text contains zero bytes, so the whole capacity is kept for it. For the other types
      // the zeroed buffer ends the piece, also for binary data, which brings no terminator.
      const size_t bytes = cType == SQL_C_WCHAR ? size_t(capacity) : strnlen(buffer, 16);
      all.push_back({rc, std::string(buffer, std::min<size_t>(bytes, 16)), length});
      if (rc == SQL_NO_DATA) break;
    }
    return all;
  };
  const auto text = [](const std::vector<Piece>& all) {
    std::vector<std::string> out;
    for (const Piece& piece : all)
      out.push_back(std::to_string(piece.rc) + " " + piece.text + " " +
                    std::to_string(piece.length));
    return out;
  };
  // Ten bytes hold nine letters and the terminator, and the length tells what remained before the
  // call: 25, then 16, then 7.
  EXPECT_THAT(text(pieces(SQL_C_CHAR, 10)),
              ElementsAre("1 abcdefghi 25", "1 jklmnopqr 16", "0 stuvwxy 7", "100  -7"));

  // Another column starts anew, and returning starts the first again.
  SQLINTEGER number = 0;
  EXPECT_EQ(SQLGetData(hStmt, 2, SQL_C_LONG, &number, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(number, 42);
  EXPECT_EQ(SQLGetData(hStmt, 2, SQL_C_LONG, &number, 0, nullptr), SQL_SUCCESS)
      << "a fixed-size value may be read again";
  std::vector<Piece> binary = pieces(SQL_C_BINARY, 10);
  // Binary pieces of 10, 10 and 5 bytes, then the call that finds nothing left.
  ASSERT_EQ(binary.size(), 4u);
  EXPECT_EQ(std::tuple(binary[2].rc, binary[2].length), std::tuple(SQL_SUCCESS, SQLLEN(5)))
      << "no terminator: 10 bytes a piece";

  // Read for its side effect: turning to column 2 makes column 1 start over.
  SQLGetData(hStmt, 2, SQL_C_LONG, &number, 0, nullptr);
  const std::vector<Piece> wide = pieces(SQL_C_WCHAR, 10);
  ASSERT_GE(wide.size(), 2u);
  EXPECT_EQ(wide[0].text, "a\0b\0c\0d\0\0\0"s);
  // 25 characters are 50 bytes in UTF-16. A piece takes 10 - 2 = 8 of them, so the next one starts
  // with 42 left.
  EXPECT_EQ(wide[0].length, 50);
  EXPECT_EQ(wide[1].length, 42) << "each piece moves on by the room less the terminator";

  SQLGetData(hStmt, 2, SQL_C_LONG, &number, 0, nullptr);
  const std::vector<Piece> odd = pieces(SQL_C_WCHAR, 9);
  ASSERT_GE(odd.size(), 2u);
  EXPECT_EQ(odd[0].text, "a\0b\0c\0\0\0\0"s) << "whole characters, then the terminator";
  // Of 9 bytes, 2 go to the terminator and the odd one cannot hold a character, so three
  // characters are delivered: 50 - 6 = 44.
  EXPECT_EQ(odd[1].length, 44);
}

TEST_F(Results, GetDataKnowsWhatWasAlreadyHandedOut) {
  executeSelect({{nullable(SQLDD_VCMIXED), 40, cpUtf8}, {nullable(SQLDD_INT4_LE), 4}},
                {"\0\0\x05hello\xFF"s});
  char buffer[8] = {};
  SQLLEN length = 0;
  EXPECT_EQ(SQLGetData(hStmt, 1, SQL_C_CHAR, buffer, sizeof buffer, &length), SQL_ERROR);
  EXPECT_EQ(state(), "24000") << "before the first fetch";
  ASSERT_EQ(SQLFetch(hStmt), SQL_SUCCESS);

  SQLINTEGER number = 0;
  // "hello" is not a number. Asking twice shows that the failure did not use the value up: the
  // second call repeats the error instead of answering SQL_NO_DATA.
  EXPECT_EQ(SQLGetData(hStmt, 1, SQL_C_LONG, &number, 0, &length), SQL_ERROR);
  const std::string failure = state();
  EXPECT_EQ(SQLGetData(hStmt, 1, SQL_C_LONG, &number, 0, &length), SQL_ERROR);
  EXPECT_EQ(state(), failure) << "a failed conversion leaves nothing to continue";
  // Asking for the length with no buffer does not count as handing out data, which is why the next
  // call may choose another type.
  EXPECT_EQ(SQLGetData(hStmt, 1, SQL_C_CHAR, nullptr, 0, &length), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(length, 5);
  EXPECT_EQ(SQLGetData(hStmt, 1, SQL_C_WCHAR, buffer, sizeof buffer, &length),
            SQL_SUCCESS_WITH_INFO)
      << "nothing was handed out yet, so the type may change";
  // The call before delivered "hel" in 8 bytes. The rest cannot be continued as another type,
  // because the position is kept in terms of the first.
  EXPECT_EQ(SQLGetData(hStmt, 1, SQL_C_CHAR, buffer, sizeof buffer, &length), SQL_ERROR);
  EXPECT_EQ(state(), "07006") << "half of it went out as UTF-16";

  // A NULL can be reported only through the indicator. Without one the call fails, and the NULL
  // stays available for the next call, which passes a pointer; after that it counts as handed out.
  EXPECT_EQ(SQLGetData(hStmt, 2, SQL_C_LONG, buffer, 0, nullptr), SQL_ERROR);
  EXPECT_THAT(records(), ElementsAre("22002 2"));
  EXPECT_EQ(SQLGetData(hStmt, 2, SQL_C_LONG, buffer, 0, &length), SQL_SUCCESS);
  EXPECT_EQ(length, SQL_NULL_DATA);
  EXPECT_EQ(SQLGetData(hStmt, 2, SQL_C_LONG, buffer, 0, &length), SQL_NO_DATA);

  EXPECT_EQ(SQLGetData(hStmt, 3, SQL_C_CHAR, buffer, 8, &length), SQL_ERROR);
  EXPECT_THAT(records(), ElementsAre("07009 3"));
  EXPECT_EQ(SQLGetData(hStmt, 1, 12, buffer, 8, &length), SQL_ERROR);
  EXPECT_EQ(state(), "HY003");
  EXPECT_EQ(SQLGetData(hStmt, 1, SQL_ARD_TYPE, buffer, 8, &length), SQL_ERROR);
  EXPECT_EQ(state(), "07009") << "not bound";
  SQLWCHAR bound[8];
  // Column 2 was read in the meantime, so column 1 begins anew and arrives whole despite the half
  // delivered earlier.
  SQLBindCol(hStmt, 1, SQL_C_WCHAR, bound, sizeof bound, nullptr);
  EXPECT_EQ(SQLGetData(hStmt, 1, SQL_ARD_TYPE, bound, sizeof bound, &length), SQL_SUCCESS)
      << state();
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(bound)), u"hello") << "as it is bound";

  EXPECT_EQ(SQLFetch(hStmt), SQL_NO_DATA);
  EXPECT_EQ(SQLGetData(hStmt, 1, SQL_C_CHAR, buffer, 8, &length), SQL_ERROR);
  EXPECT_EQ(state(), "24000");
}

TEST_F(Results, FetchAndRowCountRefuseStatementsWithoutRows) {
  SQLLEN count = 0;
  EXPECT_EQ(SQLFetch(hStmt), SQL_ERROR);
  EXPECT_EQ(state(), "HY010");
  stmt.flState.set(cliStmtState::Prepared);
  stmt.sStmtType = StmtType::Insert;
  // Prepared but never executed: the count is refused, yet the output is still written, as -1.
  stmt.iRowCount = StmtExecution::noRowCount;
  EXPECT_EQ(SQLRowCount(hStmt, &count), SQL_ERROR);
  EXPECT_EQ(std::tuple(count, state()), std::tuple(-1, "HY010"s));

  stmt.flState.set(cliStmtState::Executed);
  stmt.iRowCount = 3;
  EXPECT_EQ(SQLRowCount(hStmt, &count), SQL_SUCCESS);
  EXPECT_EQ(count, 3);
  // Executed, but without a cursor, so the state differs from the HY010 of a statement that was
  // never prepared.
  EXPECT_EQ(SQLFetch(hStmt), SQL_ERROR);
  EXPECT_EQ(state(), "24000");

  // The stored count is still 3 from above; the statement type alone makes the answer -1.
  stmt.sStmtType = StmtType::CreateTable;
  EXPECT_EQ(SQLRowCount(hStmt, &count), SQL_SUCCESS);
  EXPECT_EQ(count, -1);
}

TEST_F(Results, TheDriversOwnFetchesStopAtTheRowLimitWithoutAsking) {
  executeSelect({{SQLDD_INT4_LE, 4}}, {"\x01\0\0\0"s, "\x02\0\0\0"s, "\x03\0\0\0"s});
  SQLINTEGER number = 0;
  cliDiagArea& diag = stmt.diag;
  // The driver's internal binding and fetching are called directly, with the statement's own
  // diagnostic area, instead of going through the exports.
  ASSERT_EQ(CLI_retrBindCol(stmt, 1, SQL_C_LONG, &number, 0, nullptr, diag), SQL_SUCCESS);
  stmt.stmtOptions.ulMaxRows = 2;
  EXPECT_EQ(CLI_retrFetchBlock(stmt, diag), SQL_SUCCESS);
  EXPECT_EQ(number, 1);
  EXPECT_EQ(CLI_retrFetchBlock(stmt, diag), SQL_SUCCESS);
  EXPECT_EQ(number, 2);
  // The third row is present in the data, but the limit of two ends the fetches before it. The
  // bound number keeps the value of row 2.
  EXPECT_EQ(CLI_retrFetchBlock(stmt, diag), SQL_NO_DATA);
  EXPECT_EQ(number, 2);
  EXPECT_FALSE(stmt.flState.has(cliStmtState::Fetched));
  EXPECT_EQ(CLI_retrBindCol(stmt, -1, SQL_C_LONG, &number, 0, nullptr, diag), SQL_ERROR);
}

TEST_F(Results, TheFetchThatMeetsTheEndCommitsWhenAsked) {
  executeSelect({{SQLDD_INT4_LE, 4}}, {"\x01\0\0\0"s, "\x02\0\0\0"s});
  stmt.stmtOptions.sCommitOnEof = 1;
  zn8UCinterface& uci = *stmt.pDbcInfo->pConHandle;
  // Marked open by hand, so that the switch to `None` can be seen as the sign of the commit.
  uci.unitOfWork = UnitOfWork::Open;
  SQLSetStmtAttr(hStmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(1), 0);
  ASSERT_EQ(SQLFetch(hStmt), SQL_SUCCESS) << state();
  // This fills the rowset of one with the last row and needs to look no further, so the end is
  // still unmet and the work stays open.
  ASSERT_EQ(SQLFetch(hStmt), SQL_SUCCESS) << state();
  EXPECT_EQ(uci.unitOfWork, UnitOfWork::Open) << "the end is not known yet";

  // A rowset that reaches past the last row meets the end with it.
  executeSelect({{SQLDD_INT4_LE, 4}}, {"\x01\0\0\0"s, "\x02\0\0\0"s});
  // Five rows are asked for and two exist, so the same call that delivers them runs into the end
  // and commits, while still returning success.
  SQLSetStmtAttr(hStmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(5), 0);
  ASSERT_EQ(SQLFetch(hStmt), SQL_SUCCESS) << state();
  EXPECT_EQ(uci.unitOfWork, UnitOfWork::None);
  EXPECT_EQ(SQLFetch(hStmt), SQL_NO_DATA);
}

TEST_F(Results, TheBookmarkColumnIsAnIntegerOfTheDrivers) {
  prepareSelect({{SQLDD_INT4_LE, 4}}, {"ID"});
  // The capability is granted by hand so that the static cursor type is accepted as asked, without
  // a substitute and its warning.
  stmt.pDbcInfo->cliCapability.set(Capability::ScrollStatic);
  ASSERT_EQ(SQLSetStmtAttr(hStmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_STATIC), 0),
            SQL_SUCCESS)
      << state();
  stmt.stmtOptions.iUseBookmarks = SQL_UB_VARIABLE;
  SQLCHAR name[4];
  SQLSMALLINT length, type, digits, nullable;
  SQLULEN size;
  ASSERT_EQ(SQLDescribeCol(hStmt, 0, name, sizeof name, &length, &type, &size, &digits, &nullable),
            SQL_SUCCESS)
      << state();
  // Column 0 is not among the prepared columns, and its description does not come from them: the
  // name is its ordinal, and 10 digits is the precision of a 32-bit integer.
  EXPECT_EQ(std::tuple(std::string(reinterpret_cast<char*>(name)), type, size, digits, nullable),
            std::tuple("0"s, SQL_INTEGER, 10, 0, SQL_NO_NULLS));
  // Four bytes of storage, and a display size of 11 for the 10 digits and a sign.
  for (const auto& [field, expected] : {std::pair(SQL_DESC_OCTET_LENGTH, 4),
                                        {SQL_DESC_DISPLAY_SIZE, 11},
                                        {SQL_DESC_PRECISION, 10},
                                        {SQL_DESC_SCALE, 0}}) {
    SQLLEN answer = -1;
    ASSERT_EQ(SQLColAttribute(hStmt, 0, field, nullptr, 0, nullptr, &answer), SQL_SUCCESS);
    EXPECT_EQ(answer, expected) << field;
  }
}

TEST_F(Results, FilesAreBoundThroughBlocksThatBindingAgainReuses) {
  // File binding depends on this feature of the server; the end of the test clears it to see the
  // refusal.
  stmt.pDbcInfo->pConHandle->server.features.set(ServerFeature::Lobs);
  SQLCHAR names[2][16] = {};
  SQLSMALLINT nameLengths[2] = {};
  SQLUINTEGER options[2] = {};
  SQLLEN lengths[2] = {}, indicators[2] = {};
  EXPECT_EQ(SQLBindFileToCol(hStmt, 0, names[0], nameLengths, options, 16, lengths, indicators),
            SQL_ERROR);
  EXPECT_EQ(state(), "07009") << "no file for the bookmark";
  EXPECT_EQ(SQLBindFileToCol(hStmt, 2, names[0], nameLengths, nullptr, 16, lengths, indicators),
            SQL_ERROR);
  EXPECT_THAT(records(), ElementsAre("HY009 2"));
  EXPECT_EQ(SQLBindFileToCol(hStmt, 2, names[0], nameLengths, options, -3, lengths, indicators),
            SQL_ERROR);
  EXPECT_THAT(records(), ElementsAre("HY090 2"));

  SQLINTEGER number;
  SQLLEN numberLength;
  // An ordinary binding placed beside the file bindings, to check that they leave its shared
  // length and indicator pointer alone.
  ASSERT_EQ(SQLBindCol(hStmt, 1, SQL_C_LONG, &number, 0, &numberLength), SQL_SUCCESS);
  ASSERT_EQ(SQLBindFileToCol(hStmt, 2, names[0], nameLengths, options, 16, lengths, indicators),
            SQL_SUCCESS);
  const cliDescriptor& ard = *stmt.pARD;
  // The descriptor points to a block for the file binding. Binding column 2 again must keep that
  // address, and column 3 must get a block of its own.
  const void* block = ard.app[2].pBuffer;
  EXPECT_EQ(ard.app[2].CType, CType::FileHandle);
  EXPECT_EQ(ard.app[2].IndicatorPtr, indicators);
  EXPECT_EQ(ard.app[1].IndicatorPtr, &numberLength) << "the others keep one pointer for both";
  ASSERT_EQ(SQLBindFileToCol(hStmt, 2, names[1], nameLengths, options, 16, lengths, nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(ard.app[2].pBuffer, block);
  ASSERT_EQ(SQLBindFileToCol(hStmt, 3, names[1], nameLengths, options, 16, lengths, nullptr),
            SQL_SUCCESS);
  EXPECT_NE(ard.app[3].pBuffer, block);

  stmt.pDbcInfo->pConHandle->server.features.clear(ServerFeature::Lobs);
  EXPECT_EQ(SQLBindFileToCol(hStmt, 2, names[0], nameLengths, options, 16, lengths, indicators),
            SQL_ERROR);
  EXPECT_EQ(state(), "HYC00");
}

TEST_F(Results, GetDataWantsOneRowUnlessTheCursorScrolls) {
  // The literals are split because a, b, c and d are hex digits and would extend the \x02 escape.
  executeSelect({{SQLDD_VCMIXED, 10, cpUtf8}}, {"\0\x02"
                                                "ab"s,
                                                "\0\x02"
                                                "cd"s});
  ASSERT_EQ(SQLFetch(hStmt), SQL_SUCCESS);
  char text[4];
  SQLLEN length = 0;
  EXPECT_EQ(SQLGetData(hStmt, 1, SQL_C_CHAR, text, SQL_NTS, &length), SQL_SUCCESS_WITH_INFO)
      << "a buffer length of SQL_NTS has no room";
  EXPECT_EQ(length, 2);
  EXPECT_EQ(SQLGetData(hStmt, 1, SQL_C_CHAR, text, sizeof text, &length), SQL_SUCCESS);
  EXPECT_EQ(std::string(text), "ab") << "the value starts where nothing was handed out";

  // Array size and fetch kind are set by hand, since one row was really fetched. The pair gives
  // HY109 after SQLFetchScroll.
  stmt.pARD->uiArraySize = 2;
  stmt.sLastFetch = FetchKind::FetchScroll;
  EXPECT_EQ(SQLGetData(hStmt, 1, SQL_C_CHAR, text, sizeof text, &length), SQL_ERROR);
  EXPECT_EQ(state(), "HY109");
  stmt.sLastFetch = FetchKind::Fetch;
  // After SQLFetch the same array size passes that check, and the call gets as far as the value,
  // which was already handed out whole.
  EXPECT_EQ(SQLGetData(hStmt, 1, SQL_C_CHAR, text, sizeof text, &length), SQL_NO_DATA);
  stmt.stmtOptions.fRetrieveData = false;
  EXPECT_EQ(SQLGetData(hStmt, 1, SQL_C_CHAR, text, sizeof text, &length), SQL_ERROR);
  EXPECT_EQ(state(), "HY010");
}

}  // namespace
}  // namespace zn8::test
