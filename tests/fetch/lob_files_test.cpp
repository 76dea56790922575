// LOB values into the files that SQLBindFileToCol names, on the real server: every size to the
// byte, the three ways of opening a file, private new files, and clear failures for paths that
// cannot be written.
#include <gmock/gmock.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/app_code_page.h"
#include "support/derby.h"
#include "support/memory.h"
#include "support/odbc.h"
#include "support/tables.h"

namespace zn8::test {
namespace {

using testing::HasSubstr;

// A file that cannot be opened reads as an empty string, so for the value of size 0 this
// comparison alone does not prove that the file was made.
std::string contentsOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Text of exactly `size` bytes with a two-byte character every nine bytes, or bytes of every value.
std::string valueOf(size_t size, bool text) {
  std::string value;
  while (value.size() < size) {
    const size_t at = value.size();
    // The character takes offsets 7 and 8 of each nine, and the second half of the test keeps it
    // from running past the end. For 32768 bytes the last place is 32767, where 32767 % 9 is 7 but
    // only one byte is left, so the letter 'h' goes there instead.
    if (text && at % 9 == 7 && at + 2 <= size) {
      value += "é";
    } else {
      // Since 7 is odd, any 256 bytes in a row hold every value once: place 1 gives 7 and place 37
      // gives 259 % 256 = 3.
      value += text ? char('a' + at % 26) : char(at * 7 % 256);
    }
  }
  return value;
}

// Gives each test its own connection, directory and table. The members from names down to
// indicator are bound to the statement by address and are used again when a row is fetched, so
// they must live as long as the statement's bindings do.
class LobFiles : public testing::Test {
 protected:
  void SetUp() override {
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
    // A statement handle can be allocated only on an open connection, so it is made here and not
    // as a plain member.
    statement = std::make_unique<Stmt>(dbc);
    directory = testing::TempDir() + ownName("lobfiles");
    ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
    table = ownName("F");
    ASSERT_EQ(run("CREATE TABLE " + table + " (id INTEGER, b BLOB(2M), c CLOB(2M))"), SQL_SUCCESS)
        << statement->message();
  }
  // This runs even when SetUp stopped early. The directory may then be an empty name or never have
  // been made, and remove_all takes both as nothing to do.
  void TearDown() override { std::filesystem::remove_all(directory); }

  // Closes the cursor, since a statement with an open one cannot be executed again, and drops the
  // parameters, since append binds its own locals, which are gone once it returns. Column bindings
  // stay in place, and the 200 MB test relies on that.
  SQLRETURN run(const std::string& sql) {
    SQLFreeStmt(*statement, SQL_CLOSE);
    SQLFreeStmt(*statement, SQL_RESET_PARAMS);
    return SQLExecDirect(*statement, sqlText(sql), SQL_NTS);
  }

  // Built from pieces that each fit a VARCHAR parameter, cut between characters.
  void store(int id, const std::string& bytes, const std::string& text) {
    // The row starts with empty values and not with NULL, because NULL || x is NULL and the
    // updates in append would then never add anything.
    ASSERT_EQ(run("INSERT INTO " + table + " VALUES (" + std::to_string(id) +
                  ", CAST(X'' AS BLOB(2M)), CAST('' AS CLOB(2M)))"),
              SQL_SUCCESS)
        << statement->message();
    constexpr size_t piece = 32000;
    // Bytes may be cut anywhere, so the pieces are simply 32000 long: a value of 1000000 bytes
    // takes 32 updates, the last with 8000. An empty value takes none and stays as inserted.
    for (size_t at = 0; at < bytes.size(); at += piece)
      append(id, "b", SQL_C_BINARY, SQL_VARBINARY, bytes.substr(at, piece));
    for (size_t at = 0; at < text.size();) {
      // The end moves back while it stands on a UTF-8 continuation byte (10xxxxxx), so that each
      // piece is valid text by itself. In the text of 1000000 bytes the seventh cut, at 224000,
      // falls on the second byte of a character and becomes 223999. The last piece ends with the
      // value and needs no such step.
      size_t end = std::min(at + piece, text.size());
      while (end < text.size() && (uint8_t(text[end]) & 0xC0) == 0x80) --end;
      append(id, "c", SQL_C_CHAR, SQL_VARCHAR, text.substr(at, end - at));
      at = end;
    }
  }
  // The piece is taken by value because the binding needs a writable buffer that stays alive until
  // the statement has been executed, as does the length beside it.
  void append(int id, const char* column, SQLSMALLINT cType, SQLSMALLINT sqlType,
              std::string piece) {
    SQLLEN length = SQLLEN(piece.size());
    SQLFreeStmt(*statement, SQL_RESET_PARAMS);
    ASSERT_EQ(SQLBindParameter(*statement, 1, SQL_PARAM_INPUT, cType, sqlType, piece.size(), 0,
                               piece.data(), length, &length),
              SQL_SUCCESS);
    // The cast gives the parameter marker a LOB type, so that the concatenation is a LOB too and
    // can grow beyond what a VARCHAR holds.
    const std::string cast = sqlType == SQL_VARBINARY ? "BLOB(2M)" : "CLOB(2M)";
    const std::string sql = "UPDATE " + table + " SET " + column + " = " + column +
                            " || CAST(? AS " + cast + ") WHERE id = " + std::to_string(id);
    ASSERT_EQ(SQLExecDirect(*statement, sqlText(sql), SQL_NTS), SQL_SUCCESS)
        << statement->message();
  }

  // Fetches column `column` of row `id` into the file `name` with `option`.
  SQLRETURN fetchInto(int id, const char* column, const std::string& name, SQLUINTEGER option,
                      SQLLEN* length = nullptr) {
    SQLFreeStmt(*statement, SQL_CLOSE);
    SQLFreeStmt(*statement, SQL_UNBIND);
    // The name is copied into a member because the driver is given its address here but opens the
    // file only at SQLFetch.
    names = name;
    nameLength = SQL_NTS;
    options = option;
    // The checks are EXPECT because ASSERT cannot be used in a function that returns a value. The
    // bind is expected to succeed even for a bad path or option, as those are reported by the
    // fetch.
    EXPECT_EQ(SQLBindFileToCol(*statement, 1, sqlText(names), &nameLength, &options,
                               SQLSMALLINT(names.size() + 1), length, &indicator),
              SQL_SUCCESS);
    const std::string sql =
        "SELECT " + std::string(column) + " FROM " + table + " WHERE id = " + std::to_string(id);
    EXPECT_EQ(SQLExecDirect(*statement, sqlText(sql), SQL_NTS), SQL_SUCCESS)
        << statement->message();
    // The file is opened and written here, so the result goes back unchecked: some callers expect
    // success and others an error.
    return SQLFetch(*statement);
  }

  // The order matters: members are destroyed from the last to the first, so the statement goes
  // before its connection, and the connection before its environment.
  Env env;
  Dbc dbc{env};
  std::unique_ptr<Stmt> statement;
  std::string directory, table, names;
  SQLSMALLINT nameLength = SQL_NTS;
  SQLUINTEGER options = 0;
  SQLLEN indicator = 0;
};

TEST_F(LobFiles, EverySizeArrivesInItsFileToTheByte) {
  const size_t sizes[] = {0, 1, 32767, 32768, 1000000};
  for (size_t i = 0; i < std::size(sizes); ++i) {
    SCOPED_TRACE(sizes[i]);
    const std::string bytes = valueOf(sizes[i], false), text = valueOf(sizes[i], true);
    // An ASSERT that fails inside store or append leaves only that function. The macro carries the
    // failure on, so that the test does not go on with a value that was stored in part.
    ASSERT_NO_FATAL_FAILURE(store(int(i), bytes, text));
    // The pairs hold pointers, so the large values are not copied into the list.
    for (const auto& [column, expected] : {std::pair{"b", &bytes}, std::pair{"c", &text}}) {
      const std::string file = directory + "/" + column + std::to_string(i);
      // No real length is negative, so a length that was never written shows up even for the empty
      // value, where a start of 0 would pass.
      SQLLEN length = -7;
      ASSERT_EQ(fetchInto(int(i), column, file, SQL_FILE_CREATE, &length), SQL_SUCCESS)
          << statement->message();
      EXPECT_EQ(length, SQLLEN(expected->size()));
      // Compared as a bool so that a failure prints one word and not a million bytes.
      EXPECT_EQ(contentsOf(file) == *expected, true) << column << " differs";
      struct stat status {};
      ASSERT_EQ(::stat(file.c_str(), &status), 0);
      // With a usual umask of 022, a file opened with mode 0666 would come out as 0644 and fail
      // here.
      EXPECT_EQ(status.st_mode & 0777, 0600u) << "a file the driver creates is private";
    }
  }
}

// Written from a file that SQLBindFileToParam names, read back into one that SQLBindFileToCol
// names.
TEST_F(LobFiles, FileParametersAndFileColumnsCarryEverySizeToTheByte) {
  const size_t sizes[] = {0, 1, 32767, 32768, 1000000};
  for (size_t i = 0; i < std::size(sizes); ++i) {
    SCOPED_TRACE(sizes[i]);
    const std::string bytes = valueOf(sizes[i], false), text = valueOf(sizes[i], true);
    const std::string bytesIn = directory + "/in-b" + std::to_string(i);
    const std::string textIn = directory + "/in-c" + std::to_string(i);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the driver reads it. The same holds for the text below.
    std::ofstream(bytesIn, std::ios::binary) << bytes;
    std::ofstream(textIn, std::ios::binary) << text;
    SQLFreeStmt(*statement, SQL_CLOSE);
    SQLFreeStmt(*statement, SQL_RESET_PARAMS);
    // The driver reads these at execution, so they are declared here, outside the bind calls, and
    // each parameter has its own element.
    SQLSMALLINT lengths[2] = {SQL_NTS, SQL_NTS};
    SQLUINTEGER reads[2] = {SQL_FILE_READ, SQL_FILE_READ};
    SQLLEN indicators[2] = {};
    ASSERT_EQ(SQLBindFileToParam(*statement, 1, SQL_BLOB, sqlText(bytesIn), &lengths[0], &reads[0],
                                 SQLSMALLINT(bytesIn.size() + 1), &indicators[0]),
              SQL_SUCCESS)
        << statement->message();
    ASSERT_EQ(SQLBindFileToParam(*statement, 2, SQL_CLOB, sqlText(textIn), &lengths[1], &reads[1],
                                 SQLSMALLINT(textIn.size() + 1), &indicators[1]),
              SQL_SUCCESS)
        << statement->message();
    const std::string insert =
        "INSERT INTO " + table + " VALUES (" + std::to_string(100 + i) + ", ?, ?)";
    ASSERT_EQ(SQLExecDirect(*statement, sqlText(insert), SQL_NTS), SQL_SUCCESS)
        << statement->message();
    for (const auto& [column, expected] : {std::pair{"b", &bytes}, std::pair{"c", &text}}) {
      const std::string file = directory + "/out-" + column + std::to_string(i);
      ASSERT_EQ(fetchInto(int(100 + i), column, file, SQL_FILE_CREATE), SQL_SUCCESS)
          << statement->message();
      EXPECT_EQ(contentsOf(file) == *expected, true) << column << " differs";
    }
  }
  SQLFreeStmt(*statement, SQL_CLOSE);
  // The parameters still point at locals of the loop that are gone, so they are dropped before the
  // statement is used again.
  SQLFreeStmt(*statement, SQL_RESET_PARAMS);
  SQLSMALLINT length = SQL_NTS;
  SQLUINTEGER read = SQL_FILE_READ;
  const std::string missing = directory + "/none/such";
  ASSERT_EQ(SQLBindFileToParam(*statement, 1, SQL_BLOB, sqlText(missing), &length, &read,
                               SQLSMALLINT(missing.size() + 1), nullptr),
            SQL_SUCCESS);
  // Binding a name in a folder that does not exist succeeds, and the error comes only when
  // execution opens the file. The CLOB is a NULL literal, so the file is the only parameter and is
  // value 1.
  EXPECT_EQ(SQLExecDirect(*statement,
                          sqlText("INSERT INTO " + table + " VALUES (9, ?, CAST(NULL AS CLOB))"),
                          SQL_NTS),
            SQL_ERROR);
  EXPECT_THAT(statement->message(), HasSubstr("The file of value 1 cannot be used (reason 4)"));
}

TEST_F(LobFiles, TheOptionSaysWhetherAFileIsCreatedReplacedOrExtended) {
  ASSERT_NO_FATAL_FAILURE(store(1, "", "value"));
  const std::string file = directory + "/out.txt";
  std::ofstream(file) << "before:";
  ASSERT_EQ(fetchInto(1, "c", file, SQL_FILE_APPEND), SQL_SUCCESS) << statement->message();
  EXPECT_EQ(contentsOf(file), "before:value");
  // The extra read flag must make no difference: the seven bytes of "before:" are gone and only
  // the new value is left.
  ASSERT_EQ(fetchInto(1, "c", file, SQL_FILE_OVERWRITE | SQL_FILE_READ), SQL_SUCCESS)
      << statement->message();
  EXPECT_EQ(contentsOf(file), "value");
  EXPECT_EQ(fetchInto(1, "c", file, SQL_FILE_CREATE), SQL_ERROR)
      << "a file to be created must not exist yet";
  // The refused fetch must also leave the existing file as it was.
  EXPECT_EQ(contentsOf(file), "value");
  ASSERT_EQ(fetchInto(1, "c", directory + "/appended.txt", SQL_FILE_APPEND), SQL_SUCCESS);
  EXPECT_EQ(contentsOf(directory + "/appended.txt"), "value") << "appending creates a new file";
}

// Each failure names the column and the reason as its tokens, and leaves the row in error.
TEST_F(LobFiles, PathsThatCannotBeWrittenFailWithTheirReason) {
  ASSERT_NO_FATAL_FAILURE(store(1, "", "value"));
  std::ofstream(directory + "/plain") << "x";
  const struct {
    std::string path;
    SQLUINTEGER option;
    const char* reason;
  } cases[] = {
      {directory + "/missing/out.txt", SQL_FILE_OVERWRITE, "4"},  // no such folder
      {directory + "/plain/out.txt", SQL_FILE_CREATE, "4"},       // a file where a folder should be
      {directory, SQL_FILE_OVERWRITE, "3"},                       // a folder, not a file
      {directory + "/out.txt", 64, "2"},                          // no such option
      {std::string(256, 'n'), SQL_FILE_CREATE, "1"},              // too long a name
  };
  for (const auto& c : cases) {
    // For the case that is the directory itself, substr starts exactly at the end and gives an
    // empty trace. A start beyond the end would throw, so the name of 256 characters needs a
    // directory path no longer than that.
    SCOPED_TRACE(c.path.substr(directory.size()));
    EXPECT_EQ(fetchInto(1, "c", c.path, c.option), SQL_ERROR) << "its one row failed";
    const auto records = statement->diagnostics();
    // Calling back() on an empty vector is undefined, so the test stops here if there are no
    // records.
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().sqlstate, "428A1");
    EXPECT_EQ(records.back().nativeError, -452);
    EXPECT_THAT(records.back().message,
                HasSubstr(std::string("The file of value 1 cannot be used (reason ") + c.reason));
  }
}

// Only the driver's own file functions are here: the load utility's cannot be asked for.
TEST_F(LobFiles, TheLoadUtilitysFileFunctionsAreNotCapable) {
  int anything = 0;
  EXPECT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_LOAD_LOBFILE_FETCH, &anything, 0), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "HYC00");
  // A null pointer asks for no function at all, so it is accepted where the address above is
  // refused.
  EXPECT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_LOAD_LOBFILE_FETCH, nullptr, 0), SQL_SUCCESS);
}

// A value of 200 MB goes from a file to the server and back into a file, and as text from
// SQLPutData pieces back to SQLGetData pieces, through memory far smaller than itself: it is never
// whole in the request or in the reply.
TEST_F(LobFiles, AValueOf200MBTravelsBothWaysInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "too slow under the sanitizers";
#endif
  // The value makes 191 pieces: 190 of 1048576 bytes and a last one of 770560.
  constexpr size_t size = 200'000'000, piece = 1 << 20;
  // 32 MiB is about a sixth of the value, so a single whole copy of it in either direction breaks
  // the bound.
  constexpr int64_t bound = 32 << 20;
  // Bytes of every value, and text, that no piece boundary lines up with.
  const auto pieceAt = [&](size_t at, bool text) {
    // Any piece can be made again from its offset alone, so the test never holds the whole value,
    // which would itself exceed the bound.
    std::string bytes(std::min(piece, size - at), '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
      const size_t place = at + i;
      // The letters repeat every 23 places, which does not divide a piece: the second piece starts
      // at 1048576 % 23 = 6, with 'g'. A piece that is lost, repeated or out of order therefore
      // shows as a difference.
      bytes[i] = text ? char('a' + place % 23) : char(place * 131 / 7 % 256);
    }
    return bytes;
  };
  ASSERT_EQ(run("CREATE TABLE " + table + "L (id INTEGER, b BLOB(300M), c CLOB(300M))"),
            SQL_SUCCESS)
      << statement->message();
  const std::string in = directory + "/in", out = directory + "/out";
  {
    // The inner block closes the stream, so the file is complete on disk before it is bound.
    std::ofstream file(in, std::ios::binary);
    for (size_t at = 0; at < size; at += piece) file << pieceAt(at, false);
  }
  PeakMemory peak;
  SQLFreeStmt(*statement, SQL_RESET_PARAMS);
  SQLSMALLINT nameLength = SQL_NTS;
  SQLUINTEGER read = SQL_FILE_READ;
  // This indicator tells the driver that the text will come through SQLPutData, while the 0 beside
  // it marks the file parameter as not NULL.
  SQLLEN atExecution = SQL_LEN_DATA_AT_EXEC(0), fileIndicator = 0;
  ASSERT_EQ(SQLBindFileToParam(*statement, 1, SQL_BLOB, sqlText(in), &nameLength, &read,
                               SQLSMALLINT(in.size() + 1), &fileIndicator),
            SQL_SUCCESS);
  // The pointer is no address but a token, which SQLParamData hands back to say which parameter it
  // wants.
  ASSERT_EQ(SQLBindParameter(*statement, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CLOB, size, 0,
                             SQLPOINTER(2), 0, &atExecution),
            SQL_SUCCESS);
  const std::string insert = "INSERT INTO " + table + "L VALUES (1, ?, ?)";
  ASSERT_EQ(SQLExecDirect(*statement, sqlText(insert), SQL_NTS), SQL_NEED_DATA)
      << statement->message();
  SQLPOINTER token = nullptr;
  // Only the second parameter waits for data, so this call asks for it, and the call after the
  // loop ends the value and completes the insert.
  ASSERT_EQ(SQLParamData(*statement, &token), SQL_NEED_DATA);
  for (size_t at = 0; at < size; at += piece) {
    std::string text = pieceAt(at, true);
    ASSERT_EQ(SQLPutData(*statement, text.data(), SQLLEN(text.size())), SQL_SUCCESS);
  }
  ASSERT_EQ(SQLParamData(*statement, &token), SQL_SUCCESS) << statement->message();
  EXPECT_LT(peak.growth(), bound) << "on the way in";

  PeakMemory back;
  names = out;
  options = SQL_FILE_CREATE;
  SQLLEN length = 0;
  SQLFreeStmt(*statement, SQL_CLOSE);
  SQLFreeStmt(*statement, SQL_RESET_PARAMS);
  // The local nameLength above hides the member of that name, hence this->. The member still holds
  // SQL_NTS, as nothing in this test changes it.
  ASSERT_EQ(SQLBindFileToCol(*statement, 1, sqlText(names), &this->nameLength, &options,
                             SQLSMALLINT(names.size() + 1), &length, &indicator),
            SQL_SUCCESS);
  ASSERT_EQ(run("SELECT b, c FROM " + table + "L WHERE id = 1"), SQL_SUCCESS)
      << statement->message();
  // The fetch writes column 1 to its file. Column 2 is unbound and comes after the bound one, so
  // it is left for SQLGetData.
  ASSERT_EQ(SQLFetch(*statement), SQL_SUCCESS) << statement->message();
  EXPECT_EQ(length, SQLLEN(size));
  // The extra byte is for the terminator, so each call yields a full piece of characters and stays
  // in step with the offsets of pieceAt.
  std::string text(piece + 1, '\0');
  bool same = true;
  for (size_t at = 0; at < size; at += piece) {
    SQLLEN got = 0;
    const SQLRETURN rc =
        SQLGetData(*statement, 2, SQL_C_CHAR, text.data(), SQLLEN(text.size()), &got);
    ASSERT_TRUE(SQL_SUCCEEDED(rc)) << statement->message();
    same = same && text.compare(0, std::min(piece, size - at), pieceAt(at, true)) == 0;
  }
  EXPECT_TRUE(same) << "the text differs";
  EXPECT_LT(back.growth(), bound) << "on the way back";

  std::ifstream got(out, std::ios::binary);
  std::string bytes(piece, '\0');
  for (size_t at = 0; at < size && same; at += piece) {
    got.read(bytes.data(), std::streamsize(std::min(piece, size - at)));
    // Only the bytes that were really read are compared, so a file that is too short differs in
    // length and fails.
    same = std::string_view(bytes).substr(0, size_t(got.gcount())) == pieceAt(at, false);
  }
  EXPECT_TRUE(same) << "the file differs";
}

// A file holds text in the application's page, as it would hold it in memory: an application of
// ISO-8859-1 stores the characters of its file, and reads them back as they were, as UTF-16 and
// into a file; small values and those that go out as the request is sent alike.
TEST(LobFilesInLatin1, AFileParameterIsReadInTheApplicationsPage) {
  // Declared before the handles, so the page is in force when they are made and until after they
  // are destroyed.
  const AsApplicationOf application(latin1);
  ASSERT_TRUE(application.active()) << "no application of ISO-8859-1 could be made";
  Env env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
  Dbc dbc(env);
  ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
  // One statement writes and the other reads, so the file parameter of the first and the cursor
  // and column binding of the second do not get in each other's way.
  Stmt stmt(dbc), reader(dbc);
  const std::string table = ownName("L");
  ASSERT_EQ(
      SQLExecDirect(stmt, sqlText("CREATE TABLE " + table + " (id INTEGER, c CLOB(2M))"), SQL_NTS),
      SQL_SUCCESS)
      << stmt.message();
  const std::string directory = testing::TempDir() + ownName("latin1files");
  ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
  for (const size_t size : {size_t(1000), size_t(300000)}) {
    SCOPED_TRACE(size);
    std::string text, utf8;
    for (size_t at = 0; text.size() < size; ++at) {
      // The literal of the second word is split because a hex escape takes every hex digit after
      // it, and the b and e of "ber" would be read as part of it. Whole words are added, so the
      // text can end a little above its size: 1002 bytes for 1000.
      text += at % 3 == 0   ? "caf\xe9 "
              : at % 3 == 1 ? "\xfc"
                              "ber "
                            : "plain ";
      utf8 += at % 3 == 0   ? "caf\u00e9 "
              : at % 3 == 1 ? "\u00fc"
                              "ber "
                            : "plain ";
    }
    const std::string in = directory + "/in" + std::to_string(size);
    std::ofstream(in, std::ios::binary) << text;
    SQLSMALLINT nameLength = SQL_NTS;
    SQLUINTEGER option = SQL_FILE_READ;
    SQLLEN indicator = 0;
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    ASSERT_EQ(SQLBindFileToParam(stmt, 1, SQL_CLOB, sqlText(in), &nameLength, &option,
                                 SQLSMALLINT(in.size() + 1), &indicator),
              SQL_SUCCESS);
    const std::string insert = "INSERT INTO " + table + " VALUES (" + std::to_string(size) + ", ?)";
    ASSERT_EQ(SQLExecDirect(stmt, sqlText(insert), SQL_NTS), SQL_SUCCESS) << stmt.message();

    const std::string query = "SELECT c FROM " + table + " WHERE id = " + std::to_string(size);
    SQLFreeStmt(reader, SQL_CLOSE);
    // On the second pass column 1 is still bound to the file name and option of the first. It must
    // be unbound before the query runs, so that the value is left for SQLGetData.
    SQLFreeStmt(reader, SQL_UNBIND);
    ASSERT_EQ(SQLExecDirect(reader, sqlText(query), SQL_NTS), SQL_SUCCESS) << reader.message();
    ASSERT_EQ(SQLFetch(reader), SQL_SUCCESS) << reader.message();
    // In this page each character is one byte, and here also one UTF-16 unit, so the byte count
    // plus a terminator is enough to read the value in one call.
    std::vector<char16_t> wide(text.size() + 1);
    SQLLEN length = 0;
    ASSERT_EQ(SQLGetData(reader, 1, SQL_C_WCHAR, wide.data(), SQLLEN(wide.size() * 2), &length),
              SQL_SUCCESS)
        << reader.message();
    EXPECT_TRUE(std::u16string(wide.data()) == utf16Of(utf8)) << "the server holds other text";

    const std::string out = directory + "/out" + std::to_string(size);
    SQLFreeStmt(reader, SQL_CLOSE);
    option = SQL_FILE_CREATE;
    ASSERT_EQ(SQLBindFileToCol(reader, 1, sqlText(out), &nameLength, &option,
                               SQLSMALLINT(out.size() + 1), nullptr, &indicator),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(reader, sqlText(query), SQL_NTS), SQL_SUCCESS) << reader.message();
    ASSERT_EQ(SQLFetch(reader), SQL_SUCCESS) << reader.message();
    EXPECT_TRUE(contentsOf(out) == text) << "the file read back differs";
  }
  // An open cursor on the table can make the server refuse to drop it, so the reader is closed
  // first.
  SQLFreeStmt(reader, SQL_CLOSE);
  SQLExecDirect(stmt, sqlText("DROP TABLE " + table), SQL_NTS);
  std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace zn8::test
