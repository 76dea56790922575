// An application that speaks only UTF-16 to the driver, on the real server: names and data beyond
// Latin-1 and beyond the Basic Multilingual Plane, truncation of every output at every size, and
// 8-bit calls that follow failed UTF-16 calls.
#include <gmock/gmock.h>

#include <stdlib.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/app_code_page.h"
#include "support/derby.h"
#include "support/odbc.h"
#include "support/scripted_server.h"
#include "support/tables.h"

namespace zn8::test {
namespace {

// The casts between SQLWCHAR and char16_t in the helpers below rest on this; with a four-byte
// SQLWCHAR the tests must not compile.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t));

// Widens each byte to one unit without decoding, so it is right only for ASCII: the two UTF-8
// bytes of "ü" would become two wrong units.
std::u16string utf16(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }

// Const is cast away only to fit the ODBC signatures. The pointer is into the string itself, so a
// temporary serves for an argument read during the call, while a bound parameter needs a string
// that lives until the execute.
SQLWCHAR* wide(const std::u16string& text) {
  return reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(text.c_str()));
}

// Copies up to the first zero unit, so the buffer must hold a terminator. A zero unit is the same
// in either byte order, which lets the big-endian tests use this too.
std::u16string fromBuffer(const SQLWCHAR* buffer) {
  return reinterpret_cast<const char16_t*>(buffer);
}

// Gives the SQLSTATE of the handle's first diagnostic record, or an empty string when there is
// none. A message too long for the buffer still counts as success here, since SQL_SUCCEEDED
// accepts SQL_SUCCESS_WITH_INFO and the state is complete regardless.
std::u16string wideState(SQLSMALLINT type, SQLHANDLE handle) {
  SQLWCHAR state[6] = {};
  SQLINTEGER native = 0;
  SQLWCHAR message[512];
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(SQLGetDiagRecW(type, handle, 1, state, &native, message, 512, &length))) {
    return u"";
  }
  return fromBuffer(state);
}

// Makes text printable in a failed check. Each unit beyond ASCII turns into "?", so a surrogate
// pair shows as two of them; the result is for reading, never for comparing.
std::string narrowOf(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// A buffer of `units` UTF-16 units between guards that no call may touch.
struct Guarded {
  // Both bytes are 0xFE, so the tests can check half a unit against 0xFE whatever the byte order,
  // and the value is no terminator.
  static constexpr char16_t guard = 0xFEFE;
  static constexpr int margin = 4;

  // The usable part is filled with the guard value as well, so a text the call forgot to terminate
  // does not end by luck at a zero. With 0 units, data() still gives a valid, non-null pointer,
  // straight to the rear guard.
  explicit Guarded(size_t units) : space(units + 2 * margin, guard) {}
  SQLWCHAR* data() { return reinterpret_cast<SQLWCHAR*>(space.data() + margin); }
  // Must be given the same `units` as the constructor. With 3 units the vector has 11 elements: 0
  // to 3 are the front guard, 4 to 6 the buffer, 7 to 10 the rear guard.
  bool guardsIntact(size_t units) const {
    for (int i = 0; i < margin; ++i) {
      if (space[i] != guard || space[margin + units + i] != guard) return false;
    }
    return true;
  }
  // Reads to the first zero unit, and the vector adds none of its own. Call it only where the
  // driver had room for a terminator, which is why the tests skip it for capacities under two
  // bytes.
  std::u16string text() const { return space.data() + margin; }

  std::vector<char16_t> space;
};

// Three units for two characters, as the second one is a surrogate pair. The fixture appends a
// suffix of its own.
const std::u16string table = u"\u8868\U0001F600";  // 表😀
// Also three units: 6 bytes in UTF-16, 7 in UTF-8. The expected lengths in the tests come from
// these numbers.
const std::u16string nameColumn = u"\u540D\U0001F600";
// Seven units, 14 bytes: two characters of one unit, two surrogate pairs side by side, and one
// last unit. Cuts at successive sizes therefore fall both between characters and inside pairs.
const std::u16string data = u"\u00FC\u8868\U0001F600\U0001F4A9z";  // ü表😀💩z

// These names, passwords and statements hold characters beyond most 8-bit pages, in which the
// driver holds a connection string of a W call: under such a page a password is refused with
// 57017. Here the application's page is UTF-8, which holds them all.
constexpr const char* utf8 = "1208";

// The names and the password that SQLConnectW is given reach the server as they stand: no ";" in
// them is read as a keyword.
TEST(WideConnect, CredentialsAreNeverReadAsKeywords) {
  ScriptedServer server;
  // mkdtemp writes the unique name over the X's in place, so `folder` names the real directory
  // only after the call.
  std::string folder = (std::filesystem::temp_directory_path() / "zn8-wide-XXXXXX").string();
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  // The stream is a temporary that closes at the end of the statement, so the file is complete on
  // disk before the driver looks for it.
  std::ofstream(folder + "/zn8cli.ini")
      << "[SOURCE]\nDatabase=SAMPLE\nHostname=127.0.0.1\nPort=" << server.port() << "\n";
  setenv("ZN8_CLI_INI_PATH", folder.c_str(), 1);
  {
    const CodePageVariable page{utf8};
    Env env;
    Dbc dbc(env);
    // If the arguments were pasted unquoted into a connection string, the user name would change
    // the port and the password the database. The connection would then miss the scripted server
    // or name OTHER.
    EXPECT_EQ(SQLConnectW(dbc, wide(u"SOURCE"), SQL_NTS, wide(u"joe;PORT=1"), SQL_NTS,
                          wide(u"a\U0001F600;DATABASE=OTHER"), SQL_NTS),
              SQL_SUCCESS)
        << dbc.message();
  }
  unsetenv("ZN8_CLI_INI_PATH");
  std::filesystem::remove_all(folder);
  // The server saw each ";" as part of the value. The password arrives in UTF-8, where U+1F600 is
  // the four bytes F0 9F 98 80, and the database is still the one from the ini file.
  EXPECT_EQ(server.lastLogin().user, "joe;PORT=1");
  EXPECT_EQ(server.lastLogin().password, "a\xF0\x9F\x98\x80;DATABASE=OTHER");
  EXPECT_EQ(server.lastLogin().database, "SAMPLE");
}

// The connection string that comes back is cut like any other output; a cut one still connects.
TEST(WideConnectionStrings, TheStringThatComesBackCutsWithinItsBuffer) {
  Env env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
  const std::u16string in = utf16(Derby::shared().connectionString());
  SQLWCHAR whole[1024];
  SQLSMALLINT full = 0;
  {
    // This connection lives only in its own block; it provides the uncut string and length against
    // which each shorter buffer is measured.
    Dbc dbc{env};
    ASSERT_EQ(
        SQLDriverConnectW(dbc, nullptr, wide(in), SQL_NTS, whole, 1024, &full, SQL_DRIVER_NOPROMPT),
        SQL_SUCCESS);
  }
  const std::u16string back = fromBuffer(whole);
  ASSERT_EQ(back.size(), static_cast<size_t>(full));
  // 1 has room for the terminator alone, `full` lacks just the terminator and so still cuts, and
  // full + 1 is the first size that fits. The cast to int gives the list a single element type,
  // without which it would not compile.
  for (SQLSMALLINT units : {1, 2, 9, static_cast<int>(full), full + 1}) {
    SCOPED_TRACE(units);
    Dbc dbc{env};
    Guarded buffer(units);
    SQLSMALLINT length = 0;
    const SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, wide(in), SQL_NTS, buffer.data(), units,
                                           &length, SQL_DRIVER_NOPROMPT);
    EXPECT_EQ(rc, units > full ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(length, full);
    EXPECT_TRUE(buffer.guardsIntact(units));
    // The cut is expected at exactly units - 1, because this string is plain ASCII and has no
    // surrogate pair that might have to be left out.
    EXPECT_EQ(buffer.text(), back.substr(0, units - 1));
  }

  // What a browse asks for next.
  Dbc browsing{env};
  // The string lacks what is needed to finish connecting, so the driver answers with SQL_NEED_DATA
  // and a string of the keywords it still wants.
  const std::u16string partial = u"HOSTNAME=127.0.0.1;PROTOCOL=TCPIP";
  SQLWCHAR asked[512];
  SQLSMALLINT askedLength = 0;
  ASSERT_EQ(SQLBrowseConnectW(browsing, wide(partial), SQL_NTS, asked, 512, &askedLength),
            SQL_NEED_DATA);
  const std::u16string next = fromBuffer(asked);
  ASSERT_EQ(next.size(), static_cast<size_t>(askedLength));
  // Each size gets a connection handle of its own, since a browse that returned SQL_NEED_DATA is
  // still in progress and a second call on the same handle would continue it. The return code
  // stays SQL_NEED_DATA even when the text is cut, so only the length tells of the cut.
  for (SQLSMALLINT units = 1; units <= askedLength + 1; ++units) {
    SCOPED_TRACE(units);
    Dbc dbc{env};
    Guarded buffer(units);
    SQLSMALLINT length = 0;
    EXPECT_EQ(SQLBrowseConnectW(dbc, wide(partial), SQL_NTS, buffer.data(), units, &length),
              SQL_NEED_DATA);
    EXPECT_EQ(length, askedLength);
    EXPECT_TRUE(buffer.guardsIntact(units));
    EXPECT_EQ(buffer.text(), next.substr(0, units - 1));
  }
}

// Gives each test an open connection, a statement and a fresh table with an integer ID and a
// VARCHAR(40) whose name lies beyond Latin-1. Tests fill the table with insert(), run queries with
// exec(), and read errors from `stmt` through wideState().
class Wide : public testing::Test {
 protected:
  void SetUp() override {
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    const std::u16string in = utf16(Derby::shared().connectionString());
    SQLWCHAR out[1024];
    SQLSMALLINT outLength = 0;
    ASSERT_EQ(SQLDriverConnectW(dbc, nullptr, wide(in), SQL_NTS, out, 1024, &outLength,
                                SQL_DRIVER_NOPROMPT),
              SQL_SUCCESS)
        << narrowOf(wideState(SQL_HANDLE_DBC, dbc));
    // The returned length counts units without the terminator, so it must match the string as read
    // back.
    EXPECT_EQ(outLength, static_cast<SQLSMALLINT>(fromBuffer(out).size()));
    // `statement` owns the handle and `stmt` is a plain copy of it for the ODBC calls, valid as
    // long as the optional holds its value.
    stmt = statement.emplace(dbc);

    // The quotes are part of `name`, so it can be pasted into SQL as it stands; a test that
    // compares it with a reported table name has to strip them first.
    name = u"\"" + table + utf16(ownName("")) + u"\"";
    ASSERT_EQ(exec(u"CREATE TABLE " + name + u" (ID INTEGER NOT NULL, \"" + nameColumn +
                   u"\" VARCHAR(40))"),
              SQL_SUCCESS)
        << narrowOf(wideState(SQL_HANDLE_STMT, stmt));
  }

  // An earlier result may still be open, and executing over an open cursor is an error, so it is
  // closed first; with none open the close does nothing. Diagnostics of the execute stay on `stmt`
  // for the caller.
  SQLRETURN exec(const std::u16string& sql) {
    SQLFreeStmt(stmt, SQL_CLOSE);
    return SQLExecDirectW(stmt, wide(sql), SQL_NTS);
  }

  // Binds by address, and the driver reads `id`, `value` and the lengths only at SQLExecute; all
  // of them live until then. A failed ASSERT leaves only this function, so the calling test goes
  // on.
  void insert(SQLINTEGER id, const std::u16string& value) {
    const std::u16string sql = u"INSERT INTO " + name + u" VALUES (?, ?)";
    ASSERT_EQ(SQLPrepareW(stmt, wide(sql), SQL_NTS), SQL_SUCCESS)
        << narrowOf(wideState(SQL_HANDLE_STMT, stmt));
    // The length of SQL_C_WCHAR data is in bytes, whereas the 40 in the bind below is the column
    // size in characters: `data` gives 14 here.
    SQLLEN idLength = 0, valueLength = static_cast<SQLLEN>(value.size() * 2);
    ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0,
                               &idLength),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 40, 0,
                               wide(value), valueLength, &valueLength),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << narrowOf(wideState(SQL_HANDLE_STMT, stmt));
    // The bindings point at locals and parameters of this function, so they are dropped before it
    // returns; a later execute would otherwise read dead memory.
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
  }

  // The order of these members matters. The page is set before the environment and connection are
  // made, and destruction runs backwards: statement, connection, environment, then the page.
  const CodePageVariable page{utf8};
  Env env;
  Dbc dbc{env};
  std::optional<Stmt> statement;  // made once the connection is open
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  std::u16string name;
};

TEST_F(Wide, NamesAndDataBeyondTheBasicPlaneGoInAndComeBack) {
  insert(1, data);
  // A single unit, shorter than the first row's value, so the second fetch into the same bound
  // buffer also shows that the text is terminated anew.
  insert(2, u"\u0416");

  const std::u16string query = u"SELECT ID, \"" + nameColumn + u"\" FROM " + name + u" ORDER BY ID";
  ASSERT_EQ(SQLPrepareW(stmt, wide(query), SQL_NTS), SQL_SUCCESS)
      << narrowOf(wideState(SQL_HANDLE_STMT, stmt));

  SQLWCHAR column[32];
  SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
  SQLULEN size = 0;
  ASSERT_EQ(SQLDescribeColW(stmt, 2, column, 32, &length, &type, &size, &digits, &nullable),
            SQL_SUCCESS);
  EXPECT_EQ(fromBuffer(column), nameColumn);
  // Counted in UTF-16 units, so 3 for the two characters of the name.
  EXPECT_EQ(length, static_cast<SQLSMALLINT>(nameColumn.size()));  // in characters
  EXPECT_EQ(size, 40u);

  // Attributes count bytes.
  SQLSMALLINT bytes = 0;
  ASSERT_EQ(SQLColAttributeW(stmt, 2, SQL_DESC_NAME, column, sizeof column, &bytes, nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(fromBuffer(column), nameColumn);
  EXPECT_EQ(bytes, static_cast<SQLSMALLINT>(nameColumn.size() * 2));
  ASSERT_EQ(
      SQLColAttributeW(stmt, 1, SQL_DESC_BASE_TABLE_NAME, column, sizeof column, &bytes, nullptr),
      SQL_SUCCESS);
  // The server reports the bare name; the first and last characters of `name` are the quotes used
  // in SQL.
  EXPECT_EQ(fromBuffer(column), name.substr(1, name.size() - 2));

  ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << narrowOf(wideState(SQL_HANDLE_STMT, stmt));
  SQLINTEGER id = 0;
  // Forty units for the column's declared size and one for the terminator.
  SQLWCHAR bound[41];
  SQLLEN idLength = 0, boundLength = 0;
  ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, &id, 0, &idLength), SQL_SUCCESS);
  ASSERT_EQ(SQLBindCol(stmt, 2, SQL_C_WCHAR, bound, sizeof bound, &boundLength), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << narrowOf(wideState(SQL_HANDLE_STMT, stmt));
  EXPECT_EQ(id, 1);
  EXPECT_EQ(fromBuffer(bound), data);
  EXPECT_EQ(boundLength, static_cast<SQLLEN>(data.size() * 2));
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  EXPECT_EQ(fromBuffer(bound), u"\u0416");
  EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
}

TEST_F(Wide, GetDataCutsAtEveryBufferSizeWithinItsBuffer) {
  insert(1, data);
  const std::u16string query = u"SELECT \"" + nameColumn + u"\" FROM " + name;
  const SQLLEN full = static_cast<SQLLEN>(data.size() * 2);
  // `full` is 14, so the capacities run from 0 to 16, and 16 is the first that holds the text with
  // its terminator.
  for (SQLLEN bytes = 0; bytes <= full + 2; ++bytes) {
    SCOPED_TRACE(bytes);
    // SQLGetData moves on through a value with each call, so the row is selected and fetched
    // afresh for each size to start at the beginning.
    ASSERT_EQ(exec(query), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    // Rounded up, so an odd capacity gets a whole unit: 5 bytes take 3 units, of which byte 5 is
    // marked below and must stay untouched. For an even capacity the marked byte is the first of
    // the rear guard, which already holds that value.
    const size_t units = static_cast<size_t>(bytes + 1) / 2;
    Guarded buffer(units);
    // The byte past an odd capacity belongs to the guard.
    reinterpret_cast<unsigned char*>(buffer.data())[bytes] = 0xFE;
    SQLLEN length = 0;
    const SQLRETURN rc = SQLGetData(stmt, 1, SQL_C_WCHAR, buffer.data(), bytes, &length);
    EXPECT_EQ(rc, bytes >= full + 2 ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO);
    // The first call tells the length of the whole value, however little of it fitted.
    EXPECT_EQ(length, full);
    EXPECT_TRUE(buffer.guardsIntact(units));
    if (bytes % 2 == 1) {
      EXPECT_EQ(reinterpret_cast<unsigned char*>(buffer.data())[bytes], 0xFE);
    }
    // Under two bytes there is no room for a terminator, so there is no text to read back.
    if (bytes >= 2) {
      const std::u16string got = buffer.text();
      EXPECT_LE(got.size() * 2 + 2, static_cast<size_t>(bytes));
      EXPECT_EQ(got, data.substr(0, got.size()));
      // A lower bound, so that a driver returning too little fails. With 9 bytes it asks for at
      // least 3 units, and the check above allows no more: "ü", "表" and the first half of the
      // emoji. SQLGetData may thus split a surrogate pair, unlike the outputs checked by
      // expectCutsAtEverySize.
      EXPECT_GE(got.size() * 2 + 4, std::min<size_t>(bytes, full + 2)) << "cut too early";
    }
    if (rc == SQL_SUCCESS_WITH_INFO) {
      EXPECT_EQ(wideState(SQL_HANDLE_STMT, stmt), u"01004");
    }
  }
}

TEST_F(Wide, GetDataInPiecesOfEverySizeGivesTheWholeValue) {
  insert(1, data);
  const std::u16string query = u"SELECT \"" + nameColumn + u"\" FROM " + name;
  // With 4 bytes one unit fits beside the terminator, so each pair has to arrive as two halves in
  // successive calls. 5 adds an odd capacity whose last byte cannot be used.
  for (SQLLEN bytes : {4, 5, 6, 8}) {
    SCOPED_TRACE(bytes);
    ASSERT_EQ(exec(query), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    std::u16string joined;
    std::vector<SQLWCHAR> piece(static_cast<size_t>(bytes + 1) / 2);
    SQLLEN length = 0;
    SQLRETURN rc;
    // The piece that completes the value returns SQL_SUCCESS, and only the call after it gives
    // SQL_NO_DATA. At 4 bytes that makes seven pieces and an eighth call.
    while ((rc = SQLGetData(stmt, 1, SQL_C_WCHAR, piece.data(), bytes, &length)) != SQL_NO_DATA) {
      ASSERT_TRUE(SQL_SUCCEEDED(rc)) << narrowOf(wideState(SQL_HANDLE_STMT, stmt));
      joined += fromBuffer(piece.data());
      // Stops a driver that hands out the same piece again and again; the real value has only 7
      // units.
      ASSERT_LT(joined.size(), 64u);
    }
    EXPECT_EQ(joined, data);
  }
}

TEST_F(Wide, DescriptionsAndDiagnosticsCutAtEveryBufferSize) {
  const std::u16string query = u"SELECT \"" + nameColumn + u"\" FROM " + name;
  ASSERT_EQ(SQLPrepareW(stmt, wide(query), SQL_NTS), SQL_SUCCESS);
  // In units, so 3; with the terminator the name needs 4.
  const SQLSMALLINT characters = static_cast<SQLSMALLINT>(nameColumn.size());
  for (SQLSMALLINT units = 0; units <= characters + 1; ++units) {
    SCOPED_TRACE(units);
    Guarded buffer(units);
    SQLSMALLINT length = 0;
    const SQLRETURN rc =
        SQLDescribeColW(stmt, 1, buffer.data(), units, &length, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(buffer.guardsIntact(units));
    if (units == 0) {  // a buffer with no room takes nothing, and the length is told, as in 8 bits
      EXPECT_EQ(rc, SQL_SUCCESS_WITH_INFO);
      EXPECT_EQ(wideState(SQL_HANDLE_STMT, stmt), u"01004");
      EXPECT_EQ(length, characters);
      continue;
    }
    EXPECT_EQ(rc, units > characters ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(length, characters);
    {
      // The exact cut is left open, as a pair may be dropped whole: with 3 units there is room for
      // two of text, but the second would be half of the emoji. Only a true beginning of the name,
      // with space left for the terminator, is required.
      EXPECT_EQ(buffer.text(), nameColumn.substr(0, buffer.text().size()));
      EXPECT_LT(buffer.text().size(), static_cast<size_t>(units));
    }
  }
  for (SQLSMALLINT bytes = 0; bytes <= characters * 2 + 2; ++bytes) {
    SCOPED_TRACE(bytes);
    Guarded buffer(static_cast<size_t>(bytes + 1) / 2);
    // With an odd capacity the last allocated unit is only half the driver's: at 7 bytes, four
    // units are allocated and byte 7 must keep this mark.
    if (bytes % 2 == 1) reinterpret_cast<unsigned char*>(buffer.data())[bytes] = 0xFE;
    SQLSMALLINT length = 0;
    const SQLRETURN rc =
        SQLColAttributeW(stmt, 1, SQL_DESC_LABEL, buffer.data(), bytes, &length, nullptr);
    // Three units and the terminator make 8 bytes, so 7 still cuts. The length stays 6 at each
    // size.
    EXPECT_EQ(rc, bytes >= characters * 2 + 2 ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(length, characters * 2);
    EXPECT_TRUE(buffer.guardsIntact(static_cast<size_t>(bytes + 1) / 2));
    if (bytes % 2 == 1) {
      EXPECT_EQ(reinterpret_cast<unsigned char*>(buffer.data())[bytes], 0xFE);
    }
    if (bytes >= 2) {
      EXPECT_EQ(buffer.text(), nameColumn.substr(0, buffer.text().size()));
    }
  }

  // An error, read in UTF-16 with every buffer size.
  const std::u16string missing = u"SELECT * FROM \"\u8868\U0001F600_MISSING\"";
  ASSERT_EQ(exec(missing), SQL_ERROR);
  SQLWCHAR state[6] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT full = 0;
  // A null buffer of size 0 asks only for the length and state. That may come with
  // SQL_SUCCESS_WITH_INFO, so success is tested loosely here.
  ASSERT_TRUE(
      SQL_SUCCEEDED(SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, 1, state, &native, nullptr, 0, &full)));
  EXPECT_EQ(fromBuffer(state), u"42X05");
  ASSERT_GT(full, 0);
  // `full` leaves out the terminator, so both the buffer and the capacity passed below are one
  // larger.
  std::vector<SQLWCHAR> whole(full + 1);
  ASSERT_EQ(SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, 1, state, &native, whole.data(), full + 1, &full),
            SQL_SUCCESS);
  const std::u16string message = fromBuffer(whole.data());
  EXPECT_EQ(message.size(), static_cast<size_t>(full));
  EXPECT_NE(message.find(u"\u8868\U0001F600_MISSING"), std::u16string::npos) << narrowOf(message);
  // Reading a record with SQLGetDiagRecW does not remove it, so the one failed statement serves
  // all sizes, and the SQLGetDiagFieldW calls after them.
  for (SQLSMALLINT units = 0; units <= full + 1; ++units) {
    SCOPED_TRACE(units);
    Guarded buffer(units);
    SQLSMALLINT length = 0;
    const SQLRETURN rc =
        SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, 1, state, &native, buffer.data(), units, &length);
    EXPECT_EQ(rc, units > full ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(length, full);
    EXPECT_TRUE(buffer.guardsIntact(units));
    if (units > 0) {
      EXPECT_EQ(buffer.text(), message.substr(0, buffer.text().size()));
    }
  }
  // SQLGetDiagFieldW counts bytes.
  for (SQLSMALLINT bytes :
       std::vector<SQLSMALLINT>{0, 1, 2, 3, 10, 11, static_cast<SQLSMALLINT>(full * 2),
                                static_cast<SQLSMALLINT>(full * 2 + 2)}) {
    // The list has the smallest capacities, an even and odd neighbour further on, the size that
    // lacks only the terminator, and the first that fits everything.
    SCOPED_TRACE(bytes);
    Guarded buffer(static_cast<size_t>(bytes + 1) / 2);
    if (bytes % 2 == 1) reinterpret_cast<unsigned char*>(buffer.data())[bytes] = 0xFE;
    SQLSMALLINT length = 0;
    const SQLRETURN rc = SQLGetDiagFieldW(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_MESSAGE_TEXT,
                                          buffer.data(), bytes, &length);
    EXPECT_EQ(rc, bytes >= full * 2 + 2 ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(length, full * 2);
    EXPECT_TRUE(buffer.guardsIntact(static_cast<size_t>(bytes + 1) / 2));
    if (bytes % 2 == 1) {
      EXPECT_EQ(reinterpret_cast<unsigned char*>(buffer.data())[bytes], 0xFE);
    }
    if (bytes >= 2) {
      EXPECT_EQ(buffer.text(), message.substr(0, buffer.text().size()));
    }
  }
  // Six units are the 12 bytes passed below: five characters and the terminator. The returned
  // length leaves the terminator out, hence 10.
  Guarded sqlstate(6);
  SQLSMALLINT length = 0;
  ASSERT_EQ(
      SQLGetDiagFieldW(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_SQLSTATE, sqlstate.data(), 12, &length),
      SQL_SUCCESS);
  EXPECT_EQ(sqlstate.text(), u"42X05");
  EXPECT_EQ(length, 10);
}

TEST_F(Wide, BuffersBeyondSixteenBitsOfBytesAreTakenWhole) {
  ASSERT_EQ(exec(u"SELECT * FROM \"\U0001F600_NONE\""), SQL_ERROR);
  // The capacity fits an SQLSMALLINT as characters but not as bytes: held in 16 signed bits,
  // 40,000 would turn into -25,536 and the buffer would look invalid. Each call below takes its
  // capacity in characters and must get past that conversion.
  constexpr SQLSMALLINT units = 20000;  // 40,000 bytes
  Guarded buffer(units);
  SQLWCHAR state[6] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  ASSERT_EQ(SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, 1, state, &native, buffer.data(), units, &length),
            SQL_SUCCESS);
  EXPECT_GT(length, 0);
  // Equal sizes show that the message came whole and terminated.
  EXPECT_EQ(buffer.text().size(), static_cast<size_t>(length));
  EXPECT_NE(buffer.text().find(u"\U0001F600_NONE"), std::u16string::npos);
  EXPECT_TRUE(buffer.guardsIntact(units));

  const std::u16string query = u"SELECT \"" + nameColumn + u"\" FROM " + name;
  ASSERT_EQ(SQLPrepareW(stmt, wide(query), SQL_NTS), SQL_SUCCESS);
  Guarded column(units);
  SQLSMALLINT nameLength = 0;
  ASSERT_EQ(SQLDescribeColW(stmt, 1, column.data(), units, &nameLength, nullptr, nullptr, nullptr,
                            nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(column.text(), nameColumn);

  // The row descriptor describes the prepared query's columns, so the same name can be fetched by
  // a second function that counts in characters.
  SQLHDESC ird = nullptr;
  ASSERT_EQ(SQLGetStmtAttrW(stmt, SQL_ATTR_IMP_ROW_DESC, &ird, 0, nullptr), SQL_SUCCESS);
  Guarded record(units);
  ASSERT_EQ(SQLGetDescRecW(ird, 1, record.data(), units, &nameLength, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(record.text(), nameColumn);
  EXPECT_EQ(nameLength, static_cast<SQLSMALLINT>(nameColumn.size()));
  EXPECT_TRUE(record.guardsIntact(units));
}

TEST_F(Wide, SettingADescriptorFieldRaisesTheCountOnlyForARecordField) {
  SQLHDESC ard = nullptr;
  ASSERT_EQ(SQLGetStmtAttrW(stmt, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr), SQL_SUCCESS);
  // Reads the header's count. It starts at -1, which no valid count has, so a call that leaves the
  // value unwritten is noticed.
  const auto count = [&] {
    SQLSMALLINT value = -1;
    EXPECT_EQ(SQLGetDescFieldW(ard, 0, SQL_DESC_COUNT, &value, 0, nullptr), SQL_SUCCESS);
    return value;
  };
  // The array size belongs to the header, where a record number means nothing; the 5 must not
  // create five records.
  ASSERT_EQ(SQLSetDescFieldW(ard, 5, SQL_DESC_ARRAY_SIZE, SQLPOINTER(4), 0), SQL_SUCCESS);
  EXPECT_EQ(count(), 0);
  // The type belongs to a record, so setting it on record 3 raises the count from 0 to 3.
  ASSERT_EQ(SQLSetDescFieldW(ard, 3, SQL_DESC_TYPE, SQLPOINTER(SQL_C_SLONG), 0), SQL_SUCCESS);
  EXPECT_EQ(count(), 3);
  // Another header field, now with a number above the current count: 7 must not raise the 3.
  ASSERT_EQ(SQLSetDescFieldW(ard, 7, SQL_DESC_BIND_TYPE, SQLPOINTER(0), 0), SQL_SUCCESS);
  EXPECT_EQ(count(), 3);
}

// An output of a UTF-16 function: `call` fills `buffer` of `capacity` (in characters or in bytes,
// as the function counts) and gives back the full length in the same unit.
struct Output {
  const char* what;
  // Tells whether `capacity` and `length` are bytes; otherwise they are UTF-16 units.
  bool countsBytes;
  // `length` is an SQLLEN so that functions reporting in SQLSMALLINT and in SQLINTEGER fit the
  // same shape; each lambda widens its own result into it.
  std::function<SQLRETURN(SQLWCHAR* buffer, SQLINTEGER capacity, SQLLEN& length)> call;
};

// Every capacity from 0 to past the whole text: the full length, a terminated text that begins the
// whole one, and nothing written beyond the capacity.
void expectCutsAtEverySize(const Output& output, const std::u16string& whole) {
  SCOPED_TRACE(output.what);
  // Steps of capacity per UTF-16 unit. For a text of 3 units, a function that counts bytes has a
  // full length of 6 and is tried from 0 to 10, one that counts characters has 3 and is tried from
  // 0 to 5.
  const SQLINTEGER unit = output.countsBytes ? 2 : 1;
  const SQLINTEGER full = static_cast<SQLINTEGER>(whole.size()) * unit;
  for (SQLINTEGER capacity = 0; capacity <= full + 2 * unit; ++capacity) {
    SCOPED_TRACE(capacity);
    // The capacity in bytes either way: 3 characters give 6, 5 bytes stay 5. Only functions that
    // count bytes can produce an odd number, and thus need the marked byte.
    const size_t bytes = static_cast<size_t>(capacity * 2 / unit);
    Guarded buffer((bytes + 1) / 2);
    if (bytes % 2 == 1) reinterpret_cast<unsigned char*>(buffer.data())[bytes] = 0xFE;
    SQLLEN length = -5;
    const SQLRETURN rc = output.call(buffer.data(), capacity, length);
    EXPECT_TRUE(buffer.guardsIntact((bytes + 1) / 2));
    if (bytes % 2 == 1) {
      EXPECT_EQ(reinterpret_cast<unsigned char*>(buffer.data())[bytes], 0xFE);
    }
    // An error is allowed here, not demanded: a function that answers a tiny buffer with a warning
    // instead goes on to the length check.
    if (rc == SQL_ERROR) {  // no room even for a terminator
      EXPECT_LT(bytes, 2u);
      continue;
    }
    EXPECT_EQ(length, full);
    EXPECT_EQ(rc, bytes >= whole.size() * 2 + 2 ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO);
    // The last check is tight. For "名😀" in 7 bytes, three units fit, one of them the terminator;
    // half of the emoji is not allowed, so one unit of text remains, and 1 * 2 + 5 just reaches
    // the 7 required.
    if (bytes >= 2) {
      const std::u16string got = buffer.text();
      EXPECT_LT(got.size() * 2, bytes);
      EXPECT_EQ(got, whole.substr(0, got.size()));
      // A character is cut whole, never half of a surrogate pair.
      EXPECT_TRUE(got.empty() || got.back() < 0xD800 || got.back() > 0xDBFF);
      // At most a pair that does not fit, the terminator and an odd byte are left over.
      EXPECT_GE(got.size() * 2 + 5, std::min(bytes, whole.size() * 2 + 2)) << "cut too early";
    }
  }
}

TEST(WideDataSources, NamesAndDescriptionsCutWithinTheirBuffers) {
  std::string folder = (std::filesystem::temp_directory_path() / "zn8-wide-XXXXXX").string();
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  // The bytes are the UTF-8 form of the names expected below, and each name is four units long in
  // UTF-16.
  std::ofstream(folder + "/zn8cli.ini")
      << "[S\xE8\xA1\xA8\xF0\x9F\x98\x80]\nDescription=D\xF0\x9F\x98\x80x\nDatabase=SAMPLE\n";
  // Set before the environment is made, so the driver finds this file and its single source.
  setenv("ZN8_CLI_INI_PATH", folder.c_str(), 1);
  const CodePageVariable page{utf8};  // the file's names are UTF-8, the application's text
  Env env;
  SQLWCHAR other[64];
  SQLSMALLINT otherLength = 0;
  // SQL_FETCH_FIRST restarts the list, so each capacity sees the same source. The output not being
  // measured goes to a roomy buffer; otherwise its own cut could cause the warning.
  expectCutsAtEverySize({"name", false,
                         [&](SQLWCHAR* buffer, SQLINTEGER capacity, SQLLEN& length) {
                           SQLSMALLINT got = 0;
                           const SQLRETURN rc = SQLDataSourcesW(env, SQL_FETCH_FIRST, buffer,
                                                                static_cast<SQLSMALLINT>(capacity),
                                                                &got, other, 64, &otherLength);
                           length = got;
                           return rc;
                         }},
                        u"S\u8868\U0001F600");
  expectCutsAtEverySize({"description", false,
                         [&](SQLWCHAR* buffer, SQLINTEGER capacity, SQLLEN& length) {
                           SQLSMALLINT got = 0;
                           const SQLRETURN rc =
                               SQLDataSourcesW(env, SQL_FETCH_FIRST, other, 64, &otherLength,
                                               buffer, static_cast<SQLSMALLINT>(capacity), &got);
                           length = got;
                           return rc;
                         }},
                        u"D\U0001F600x");
  unsetenv("ZN8_CLI_INI_PATH");
  std::filesystem::remove_all(folder);
}

TEST_F(Wide, EveryTextOutputCutsWithinItsBuffer) {
  // Set with quotes and expected back without them, so the name to compare is this bare one of
  // four units.
  const std::u16string cursor = u"C\u8868\U0001F600";
  ASSERT_EQ(SQLSetCursorNameW(stmt, wide(u"\"" + cursor + u"\""), SQL_NTS), SQL_SUCCESS)
      << narrowOf(wideState(SQL_HANDLE_STMT, stmt));
  // Only passed through SQLNativeSqlW and never executed; it must come back unchanged, so it also
  // serves as the expected text.
  const std::u16string sql =
      u"SELECT * FROM " + name + u" WHERE \"" + nameColumn + u"\" = '\u00FC'";
  const std::u16string query = u"SELECT \"" + nameColumn + u"\" FROM " + name;
  ASSERT_EQ(SQLPrepareW(stmt, wide(query), SQL_NTS), SQL_SUCCESS);
  SQLHDESC ird = nullptr;
  ASSERT_EQ(SQLGetStmtAttrW(stmt, SQL_ATTR_IMP_ROW_DESC, &ird, 0, nullptr), SQL_SUCCESS);

  // The lambdas hold references to this test's locals and to the fixture, so they may run only
  // while the test does. They need the prepared query: its one column supplies the name for the
  // last three.
  const Output outputs[] = {
      {"SQLGetCursorNameW", false,
       [&](SQLWCHAR* buffer, SQLINTEGER capacity, SQLLEN& length) {
         SQLSMALLINT got = 0;
         const SQLRETURN rc =
             SQLGetCursorNameW(stmt, buffer, static_cast<SQLSMALLINT>(capacity), &got);
         length = got;
         return rc;
       }},
      {"SQLNativeSqlW", false,
       [&](SQLWCHAR* buffer, SQLINTEGER capacity, SQLLEN& length) {
         SQLINTEGER got = 0;
         const SQLRETURN rc = SQLNativeSqlW(dbc, wide(sql), SQL_NTS, buffer, capacity, &got);
         length = got;
         return rc;
       }},
      {"SQLGetDescRecW", false,
       [&](SQLWCHAR* buffer, SQLINTEGER capacity, SQLLEN& length) {
         SQLSMALLINT got = 0;
         const SQLRETURN rc =
             SQLGetDescRecW(ird, 1, buffer, static_cast<SQLSMALLINT>(capacity), &got, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr);
         length = got;
         return rc;
       }},
      {"SQLGetDescFieldW", true,
       [&](SQLWCHAR* buffer, SQLINTEGER capacity, SQLLEN& length) {
         SQLINTEGER got = 0;
         const SQLRETURN rc = SQLGetDescFieldW(ird, 1, SQL_DESC_NAME, buffer, capacity, &got);
         length = got;
         return rc;
       }},
      {"SQLColAttributesW", true,
       [&](SQLWCHAR* buffer, SQLINTEGER capacity, SQLLEN& length) {
         SQLSMALLINT got = 0;
         const SQLRETURN rc = SQLColAttributesW(stmt, 1, SQL_COLUMN_NAME, buffer,
                                                static_cast<SQLSMALLINT>(capacity), &got, nullptr);
         length = got;
         return rc;
       }},
  };
  for (const Output& output : outputs) {
    // `what` is a char pointer, so one side is made a std::string; comparing two pointers would
    // compare addresses rather than text.
    expectCutsAtEverySize(output, output.what == std::string("SQLGetCursorNameW") ? cursor
                                  : output.what == std::string("SQLNativeSqlW")   ? sql
                                                                                  : nameColumn);
  }

  // Information and attributes count bytes.
  SQLWCHAR whole[64];
  SQLSMALLINT infoLength = 0;
  // The product name is not written into the test; it is read once into an ample buffer and that
  // reading becomes the whole text.
  ASSERT_EQ(SQLGetInfoW(dbc, SQL_DBMS_NAME, whole, sizeof whole, &infoLength), SQL_SUCCESS);
  expectCutsAtEverySize({"SQLGetInfoW", true,
                         [&](SQLWCHAR* buffer, SQLINTEGER capacity, SQLLEN& length) {
                           SQLSMALLINT got = 0;
                           const SQLRETURN rc =
                               SQLGetInfoW(dbc, SQL_DBMS_NAME, buffer,
                                           static_cast<SQLSMALLINT>(capacity), &got);
                           length = got;
                           return rc;
                         }},
                        fromBuffer(whole));
  const std::u16string schema = u"\"S\u8868\U0001F600\"";
  ASSERT_EQ(exec(u"CREATE SCHEMA " + schema), SQL_SUCCESS)
      << narrowOf(wideState(SQL_HANDLE_STMT, stmt));
  // Passes the name without its quotes: four units starting after the first quote, with the length
  // in bytes, hence 4 * 2.
  ASSERT_EQ(SQLSetConnectAttrW(dbc, SQL_ATTR_CURRENT_SCHEMA, wide(schema.substr(1, 4)), 4 * 2),
            SQL_SUCCESS)
      << narrowOf(wideState(SQL_HANDLE_DBC, dbc));
  expectCutsAtEverySize({"SQLGetConnectAttrW", true,
                         [&](SQLWCHAR* buffer, SQLINTEGER capacity, SQLLEN& length) {
                           SQLINTEGER got = 0;
                           const SQLRETURN rc = SQLGetConnectAttrW(dbc, SQL_ATTR_CURRENT_SCHEMA,
                                                                   buffer, capacity, &got);
                           length = got;
                           return rc;
                         }},
                        schema.substr(1, 4));
}

TEST_F(Wide, AnEightBitCallAfterAFailedWideCallIsUnaffected) {
  insert(1, data);
  // A UTF-16 statement that fails on the server, and one that the driver refuses.
  ASSERT_EQ(exec(u"SELECT * FROM \"\u8868_NONE\""), SQL_ERROR);
  SQLFreeStmt(stmt, SQL_CLOSE);
  // -7 is neither a length nor SQL_NTS, so the call is refused with HY090.
  EXPECT_EQ(SQLExecDirectW(stmt, wide(u"VALUES 1"), -7), SQL_ERROR);
  EXPECT_EQ(wideState(SQL_HANDLE_STMT, stmt), u"HY090");

  ASSERT_EQ(SQLExecDirect(stmt, sqlText("VALUES CAST('plain' AS VARCHAR(10))"), SQL_NTS),
            SQL_SUCCESS)
      << statement->message();
  // The 8-bit call must start with clean diagnostics; a record left by the refused call would show
  // up here.
  EXPECT_TRUE(diagnosticsOf(SQL_HANDLE_STMT, stmt).empty());
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  SQLCHAR text[16] = {};
  SQLLEN length = 0;
  ASSERT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &length), SQL_SUCCESS);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text)), "plain");

  // An 8-bit description after a UTF-16 one that was cut.
  SQLFreeStmt(stmt, SQL_CLOSE);
  const std::u16string query = u"SELECT \"" + nameColumn + u"\" FROM " + name;
  ASSERT_EQ(SQLPrepareW(stmt, wide(query), SQL_NTS), SQL_SUCCESS);
  // Room for one unit and the terminator, so the name is cut before its surrogate pair.
  SQLWCHAR small[2];
  SQLSMALLINT nameLength = 0;
  EXPECT_EQ(SQLDescribeColW(stmt, 1, small, 2, &nameLength, nullptr, nullptr, nullptr, nullptr),
            SQL_SUCCESS_WITH_INFO);
  SQLCHAR narrow[32] = {};
  ASSERT_EQ(SQLDescribeCol(stmt, 1, narrow, sizeof narrow, &nameLength, nullptr, nullptr, nullptr,
                           nullptr),
            SQL_SUCCESS);
  // Whole again and in UTF-8: three bytes for the first character and four for the second. The
  // length is now 7 bytes, where the UTF-16 call counted 3 units.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(narrow)), "\xE5\x90\x8D\xF0\x9F\x98\x80");
  EXPECT_EQ(nameLength, 7);
}

// Set on the environment before its connections are made, the byte order holds for every string
// that crosses the API, the data of SQL_C_WCHAR included.
TEST(WideBigEndian, EveryStringIsInBigEndianOrder) {
  // Works on its own copy and swaps the bytes of each unit: 0x8868 becomes 0x6888, as the cast
  // drops what the shift pushed above 16 bits. Swapping twice restores the text.
  const auto swapped = [](std::u16string text) {
    for (char16_t& unit : text) unit = static_cast<char16_t>((unit << 8) | (unit >> 8));
    return text;
  };
  const CodePageVariable page{utf8};
  Env env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
  ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_LITTLE_ENDIAN_UNICODE, SQLPOINTER(0), 0), SQL_SUCCESS);
  Dbc dbc{env};
  const std::u16string in = swapped(utf16(Derby::shared().connectionString()));
  ASSERT_EQ(
      SQLDriverConnectW(dbc, nullptr, wide(in), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
      SQL_SUCCESS)
      << dbc.message();
  Stmt stmt{dbc};
  // Kept in the host's order. Each statement is put together first and swapped once as a whole; a
  // part swapped beforehand would be turned back.
  const std::u16string tableName = u"\"BE" + table + utf16(std::to_string(::getpid())) + u"\"";
  ASSERT_EQ(SQLExecDirectW(stmt,
                           wide(swapped(u"CREATE TABLE " + tableName + u" (\"" + nameColumn +
                                        u"\" VARCHAR(20))")),
                           SQL_NTS),
            SQL_SUCCESS)
      << stmt.message();
  SQLLEN length = static_cast<SQLLEN>(data.size() * 2);
  // A named string, because the driver reads the bound buffer only at the execute further down.
  // Swapping leaves the number of bytes as it was.
  const std::u16string value = swapped(data);
  ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 20, 0,
                             wide(value), length, &length),
            SQL_SUCCESS);
  ASSERT_EQ(
      SQLExecDirectW(stmt, wide(swapped(u"INSERT INTO " + tableName + u" VALUES (?)")), SQL_NTS),
      SQL_SUCCESS)
      << stmt.message();
  // The parameter is unbound before `length` is used again for SQLGetData.
  SQLFreeStmt(stmt, SQL_RESET_PARAMS);

  ASSERT_EQ(SQLExecDirectW(stmt, wide(swapped(u"SELECT * FROM " + tableName)), SQL_NTS),
            SQL_SUCCESS)
      << stmt.message();
  SQLWCHAR column[16];
  SQLSMALLINT nameLength = 0;
  ASSERT_EQ(SQLDescribeColW(stmt, 1, column, 16, &nameLength, nullptr, nullptr, nullptr, nullptr),
            SQL_SUCCESS);
  // The driver writes names in the application's order too, so the expected text is swapped rather
  // than the result.
  EXPECT_EQ(fromBuffer(column), swapped(nameColumn));
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  SQLWCHAR got[21];
  ASSERT_EQ(SQLGetData(stmt, 1, SQL_C_WCHAR, got, sizeof got, &length), SQL_SUCCESS);
  EXPECT_EQ(fromBuffer(got), swapped(data));
  EXPECT_EQ(length, static_cast<SQLLEN>(data.size() * 2));

  SQLFreeStmt(stmt, SQL_CLOSE);
  ASSERT_EQ(SQLExecDirectW(stmt, wide(swapped(u"DROP TABLE " + tableName)), SQL_NTS), SQL_SUCCESS);
  // The table is already gone, so this drop is meant to fail: it provides a diagnostic, whose
  // SQLSTATE must be swapped like other strings.
  EXPECT_EQ(SQLExecDirectW(stmt, wide(swapped(u"DROP TABLE " + tableName)), SQL_NTS), SQL_ERROR);
  SQLWCHAR state[6] = {};
  SQLINTEGER native = 0;
  ASSERT_TRUE(
      SQL_SUCCEEDED(SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, 1, state, &native, nullptr, 0, nullptr)));
  EXPECT_EQ(fromBuffer(state), swapped(u"42Y55"));
}

// The trace reads a big-endian application's strings in its byte order: its statements are
// readable and its passwords masked.
TEST(WideBigEndian, TheTraceReadsTheApplicationsByteOrder) {
  const auto swapped = [](std::u16string text) {
    for (char16_t& unit : text) unit = static_cast<char16_t>((unit << 8) | (unit >> 8));
    return text;
  };
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("zn8widetrace" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string file = (folder / "cli.trc").string();
  const std::string keywords = "trace=1;TracePidTid=0;TraceFileName=" + file;
  // Set on the null environment before any handle is made, so the trace is already running when
  // the environment and connection below appear. The keywords are 8-bit text, unaffected by the
  // byte order chosen later.
  ASSERT_EQ(SQLSetEnvAttr(SQL_NULL_HENV, SQL_ATTR_TRACE, sqlText(keywords), SQL_NTS), SQL_SUCCESS);
  {
    const CodePageVariable page{utf8};
    Env env;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_LITTLE_ENDIAN_UNICODE, SQLPOINTER(0), 0), SQL_SUCCESS);
    Dbc dbc{env};
    // The added password has a ";" within braces. Its halves are searched for separately at the
    // end, so masking only up to the ";" would not pass.
    const std::u16string in = swapped(utf16(Derby::shared().connectionString() + "PWD={qq9;zz7};"));
    // The results of this call and of the statement are not checked, as only what the trace
    // recorded of them matters.
    SQLDriverConnectW(dbc, nullptr, wide(in), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    Stmt stmt{dbc};
    SQLExecDirectW(stmt, wide(swapped(u"VALUES 'tr\u00E4ced'")), SQL_NTS);
  }
  // The trace is switched off once the handles are gone and before the file is read.
  SQLSetEnvAttr(SQL_NULL_HENV, SQL_ATTR_TRACE, sqlText("TRACE=0"), SQL_NTS);
  std::ostringstream text;
  text << std::ifstream(file).rdbuf();
  // Removed before the checks, so that a failed one leaves no files behind.
  std::filesystem::remove_all(folder);
  // The "ä" stands in the trace as the UTF-8 bytes C3 A4. The literal is split because c, e and d
  // are hex digits and would otherwise be taken into the \xA4 escape.
  EXPECT_THAT(text.str(), testing::HasSubstr("pszSqlStr=\"VALUES 'tr\xC3\xA4"
                                             "ced'"));
  // Shows that the connection string was recorded readably; without it, the missing passwords
  // could simply mean that nothing was logged.
  EXPECT_THAT(text.str(), testing::HasSubstr("PROTOCOL=TCPIP"));
  EXPECT_THAT(text.str(), testing::HasSubstr("PWD=*"));
  EXPECT_THAT(text.str(), testing::Not(testing::HasSubstr(Derby::password)));
  EXPECT_THAT(text.str(), testing::Not(testing::HasSubstr("qq9")));
  EXPECT_THAT(text.str(), testing::Not(testing::HasSubstr("zz7")));
}

}  // namespace
}  // namespace zn8::test
