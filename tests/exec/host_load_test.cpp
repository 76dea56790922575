// The host's load utility against the scripted server: the utility statement and the data go in
// one exchange at the end, and the load's messages are kept in the statement and in a file.
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using drda::CodePoint;
using ::testing::ElementsAre;
namespace fs = std::filesystem;

// ODBC takes an integer attribute in the pointer argument itself, so the number is cast and not
// passed by address. The length of 0 has no meaning for such attributes.
SQLRETURN setNumber(SQLHSTMT stmt, SQLINTEGER attribute, intptr_t value) {
  return SQLSetStmtAttr(stmt, attribute, reinterpret_cast<SQLPOINTER>(value), 0);
}

// The length is passed explicitly, so the driver is told where the text ends and need not look for
// a terminator.
SQLRETURN setText(SQLHSTMT stmt, SQLINTEGER attribute, const std::string& text) {
  return SQLSetStmtAttr(stmt, attribute, sqlText(text), SQLINTEGER(text.size()));
}

// A null parameter becomes the text "<null>", so a comparison with the expected text fails
// readably where reading an empty optional would throw.
std::string textOf(const ReceivedValue& value) { return value.bytes.value_or("<null>"); }

class HostLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    // The three texts come back null and RETCODE comes back as 4. The same 4 must later be read
    // through SQL_DIAG_ZLOAD_RETCODE.
    server.on("DSNUTILU", {.parameters = {{"UTILITY_ID", WireType::Varchar, 16, 0, true, 1},
                                          {"RESTART", WireType::Varchar, 8, 0, true, 1},
                                          {"UTSTMT", WireType::Varchar, 32704, 0, true, 1},
                                          {"RETCODE", WireType::Integer, 0, 0, true, 4}},
                           .outputValues = {null, null, null, int64_t{4}}});
    // The load's messages are rows of a result set, one line to a row, and the driver has to join
    // them into one text.
    ResultSet messages{.columns = {{"SEQNO", WireType::Integer}, {"TEXT", WireType::Varchar, 254}}};
    messages.rows = {{int64_t{1}, std::string("DSNU000I LOAD BEGINS")},
                     {int64_t{2}, std::string("DSNU010I LOAD ENDED, HIGHEST RC=4")}};
    // The call answers with a warning state of class 01, yet the first test expects plain
    // SQL_SUCCESS from the attribute that ends the load.
    server.on("ZLOAD", {.status = {466, "0100C"}, .resultSets = {messages}});
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString()))) << dbc.message();
    // A statement needs an open connection, so it is made here and not as a plain member.
    stmt = std::make_unique<Stmt>(dbc);
    // The process id keeps test processes that run at the same time from sharing a file. A file
    // left by an earlier run is removed, since its old permissions could otherwise decide the
    // check of the mode.
    messageFile = fs::temp_directory_path() / ("zn8load" + std::to_string(::getpid()) + ".msg");
    fs::remove(messageFile);
  }
  void TearDown() override { fs::remove(messageFile); }

  // Gives everything the load needs except a file type, which the driver takes from the record
  // delimiter. The assertions leave only this function when they fail, so the calling test still
  // goes on.
  void describeLoad() {
    ASSERT_EQ(setText(*stmt, SQL_ATTR_ZN8ZLOAD_LOADSTMT, "LOAD DATA INTO TABLE T"), SQL_SUCCESS);
    ASSERT_EQ(setNumber(*stmt, SQL_ATTR_ZN8ZLOAD_RECDELIM, 1), SQL_SUCCESS) << stmt->message();
    ASSERT_EQ(setText(*stmt, SQL_ATTR_ZN8ZLOAD_MSGFILE, messageFile.string()), SQL_SUCCESS);
    ASSERT_EQ(setText(*stmt, SQL_ATTR_ZN8ZLOAD_UTILITYID, "MYLOAD"), SQL_SUCCESS);
  }

  // Reads the joined messages from the header record, number 0. The buffer starts empty, so a
  // failed call yields "" beside its reported failure.
  std::string loadMessages() {
    char text[512] = "";
    SQLSMALLINT length = 0;
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, *stmt, 0, SQL_DIAG_ZLOAD_MSGTEXT, text, sizeof text,
                              &length),
              SQL_SUCCESS);
    return text;
  }

  // The order of the members matters: they are destroyed from the last to the first, so the
  // statement goes before its connection, then the environment, and the server last.
  ScriptedServer server{ServerIdentity::host()};
  Env env;
  Dbc dbc{env};
  std::unique_ptr<Stmt> stmt;
  fs::path messageFile;
};

TEST_F(HostLoad, TheUtilityAndTheDataGoTogetherAndTheMessagesAreKept) {
  describeLoad();
  // The exchanges of connecting are dropped here, so that what the server lists afterwards belongs
  // to the load alone.
  server.forgetRequests();
  ASSERT_EQ(setNumber(*stmt, SQL_ATTR_ZN8ZLOAD_BEGIN, 1), SQL_SUCCESS) << stmt->message();
  EXPECT_THAT(server.requests(), ::testing::IsEmpty()) << "the data come first";
  // Only the end may be asked for while the data come in.
  EXPECT_EQ(setNumber(*stmt, SQL_ATTR_ZN8ZLOAD_FILETYPE, 2), SQL_ERROR);
  EXPECT_EQ(stmt->sqlstate(), "HY010");
  // The first record has 8 bytes and the second 9, 17 in all. That is 0x11, the last of the four
  // length bytes checked below, so the announced length must cover both pieces and not just one.
  const std::string data = "1,first\n2,second\n";
  ASSERT_EQ(SQLPutData(*stmt, sqlText(data.substr(0, 8)), 8), SQL_SUCCESS) << stmt->message();
  ASSERT_EQ(SQLPutData(*stmt, sqlText(data.substr(8)), SQLLEN(data.size() - 8)), SQL_SUCCESS);
  ASSERT_EQ(setNumber(*stmt, SQL_ATTR_ZN8ZLOAD_END, 1), SQL_SUCCESS) << stmt->message();

  // The first call is the utility with its three input texts and the return code, and the second
  // is the load with file type, delimiter and data. An equal exchange number shows that the driver
  // did not wait for the first answer before it sent the second call.
  const auto calls = server.requests(CodePoint::EXCSQLSTT);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].exchange, calls[1].exchange) << "one exchange";
  ASSERT_EQ(calls[0].parameters.size(), 4u);
  EXPECT_EQ(textOf(calls[0].parameters[0]), "MYLOAD");
  // No test sets a restart value; the driver fills in "NO" by itself.
  EXPECT_EQ(textOf(calls[0].parameters[1]), "NO");
  EXPECT_EQ(textOf(calls[0].parameters[2]), "LOAD DATA INTO TABLE T");
  ASSERT_EQ(calls[1].parameters.size(), 3u);
  EXPECT_EQ(textOf(calls[1].parameters[0]), std::string(1, '\1')) << "file type 1";
  EXPECT_EQ(textOf(calls[1].parameters[1]), std::string(1, '\1')) << "record delimiter 1";
  // The data follow the call as a value of their own, announced with the length of all pieces.
  EXPECT_EQ(textOf(calls[1].parameters[2]), std::string("\0\0\0\x11", 4)) << data.size();

  // Starting at -1 tells a field that the driver never wrote from a return code of 0.
  SQLINTEGER utilityRc = -1;
  EXPECT_EQ(
      SQLGetDiagField(SQL_HANDLE_STMT, *stmt, 0, SQL_DIAG_ZLOAD_RETCODE, &utilityRc, 0, nullptr),
      SQL_SUCCESS);
  EXPECT_EQ(utilityRc, 4);
  // The same two rows are joined with a line feed in the diagnostic field and with a carriage
  // return and line feed in the file. Each line is ended, the last one too.
  EXPECT_EQ(loadMessages(), "DSNU000I LOAD BEGINS\nDSNU010I LOAD ENDED, HIGHEST RC=4\n");
  std::ifstream file(messageFile, std::ios::binary);
  std::stringstream written;
  written << file.rdbuf();
  EXPECT_EQ(written.str(), "DSNU000I LOAD BEGINS\r\nDSNU010I LOAD ENDED, HIGHEST RC=4\r\n");
  struct stat status {};
  ASSERT_EQ(::stat(messageFile.c_str(), &status), 0);
  // The mask keeps the nine permission bits; 0600 lets the owner read and write and gives group
  // and others nothing.
  EXPECT_EQ(status.st_mode & 0777, 0600u) << "the messages are the user's alone";
}

// The load is checked before anything runs; a delimiter makes a file of the first type.
TEST_F(HostLoad, ALoadThatIsNotDescribedWholeIsRefusedBeforeAnythingRuns) {
  // Each step supplies one missing piece and finds the next. The delimiter settles the file type,
  // after which BEGIN still fails for want of a utility statement.
  server.forgetRequests();
  EXPECT_EQ(setNumber(*stmt, SQL_ATTR_ZN8ZLOAD_BEGIN, 1), SQL_ERROR);
  EXPECT_EQ(stmt->sqlstate(), "HY024") << "no file type";
  ASSERT_EQ(setNumber(*stmt, SQL_ATTR_ZN8ZLOAD_RECDELIM, 2), SQL_SUCCESS);
  SQLINTEGER fileType = 0;
  ASSERT_EQ(SQLGetStmtAttr(*stmt, SQL_ATTR_ZN8ZLOAD_FILETYPE, &fileType, SQL_IS_INTEGER, nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(fileType, 1);
  EXPECT_EQ(setNumber(*stmt, SQL_ATTR_ZN8ZLOAD_BEGIN, 1), SQL_ERROR);
  EXPECT_EQ(stmt->sqlstate(), "HY024") << "no utility statement";
  EXPECT_EQ(setNumber(*stmt, SQL_ATTR_ZN8ZLOAD_RECDELIM, 4), SQL_ERROR);
  // The id has 17 characters, one more than the 16 that UTILITY_ID holds.
  EXPECT_EQ(setText(*stmt, SQL_ATTR_ZN8ZLOAD_UTILITYID, "SEVENTEEN_LETTERS"), SQL_ERROR);
  EXPECT_EQ(stmt->sqlstate(), "HY024");
  EXPECT_THAT(server.requests(), ::testing::IsEmpty());
  // The statement is none the worse.
  EXPECT_EQ(SQLExecDirect(*stmt, sqlText("DELETE FROM t"), SQL_NTS), SQL_SUCCESS)
      << stmt->message();
}

TEST_F(HostLoad, AnIdThatWasNotGivenIsMadeOnceAndKept) {
  char first[20] = "", second[20] = "";
  SQLINTEGER length = 0;
  ASSERT_EQ(SQLGetStmtAttr(*stmt, SQL_ATTR_ZN8ZLOAD_UTILITYID, first, sizeof first, &length),
            SQL_SUCCESS);
  // The 16 characters are "ZLOAD", three digits for the day, six for the time and two for the
  // fraction. With the terminator they need 17 bytes of the 20.
  EXPECT_EQ(length, 16);
  EXPECT_THAT(first, ::testing::StartsWith("ZLOAD"));
  // The id is made from the clock, so one made anew in a later hundredth of a second would differ
  // from the first.
  ASSERT_EQ(SQLGetStmtAttr(*stmt, SQL_ATTR_ZN8ZLOAD_UTILITYID, second, sizeof second, &length),
            SQL_SUCCESS);
  EXPECT_STREQ(first, second);
}

// Stands outside the fixture because it needs a server of another identity. There the attribute is
// refused with HYC00, the state for an optional feature that is not implemented.
TEST(HostLoadElsewhere, IsNotCapable) {
  ScriptedServer server{ServerIdentity::host("11015")};
  Env env;
  Dbc dbc(env);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString()))) << dbc.message();
  Stmt stmt(dbc);
  EXPECT_EQ(setNumber(stmt, SQL_ATTR_ZN8ZLOAD_BEGIN, 1), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HYC00");
}

}  // namespace
}  // namespace zn8::test
