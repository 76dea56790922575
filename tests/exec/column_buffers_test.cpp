// Column-wise multi-row input against the scripted server: what the chain's buffers send, and the
// rows that run by themselves, in the order in which the application executed them.
#include <gmock/gmock.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using drda::CodePoint;

class BufferedRows : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString() + "ColumnwiseMRI=ON;")))
        << dbc.message();
    stmt = std::make_unique<Stmt>(dbc);
    ASSERT_EQ(SQLPrepare(*stmt, sqlText("INSERT INTO t VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS)
        << stmt->message();
    ASSERT_EQ(SQLBindParameter(*stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, text,
                               bufferLength, &textLength),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(*stmt, 2, SQL_PARAM_INPUT, SQL_C_NUMERIC, SQL_DECIMAL, 5, 2, &number,
                               0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(*stmt, SQL_ATTR_CHAINING_BEGIN, SQLPOINTER(1), 0), SQL_SUCCESS)
        << stmt->message();
    server.forgetRequests();
  }

  // Executes once with the text, given as SQL_NTS or with `length`, and the number.
  void execute(const char* value, SQLLEN length = SQL_NTS) {
    std::memset(text, 'x', sizeof text);
    std::memcpy(text, value, std::min(std::strlen(value) + 1, sizeof text));
    textLength = length;
    EXPECT_EQ(SQLExecute(*stmt), SQL_SUCCESS) << value << ": " << stmt->message();
  }

  // The texts that the server received, exchange by exchange.
  std::vector<std::vector<std::string>> textsSent() const {
    std::map<size_t, std::vector<std::string>> sent;
    for (const ReceivedRequest& request : server.requests(CodePoint::EXCSQLSTT)) {
      for (size_t at = 0; at < request.parameters.size(); at += 2) {
        sent[request.exchange].push_back(request.parameters[at].bytes.value_or("<null>"));
      }
    }
    std::vector<std::vector<std::string>> texts;
    for (auto& [exchange, values] : sent) texts.push_back(values);
    return texts;
  }

  ScriptedServer server{ServerIdentity::host()};
  Env env;
  Dbc dbc{env};
  std::unique_ptr<Stmt> stmt;
  static constexpr SQLLEN bufferLength = 10;
  char text[16] = {};
  SQLLEN textLength = SQL_NTS;
  SQL_NUMERIC_STRUCT number{5, 2, 1, {0x7D}};  // 1.25
};

// A text longer than its buffer can't be buffered: the rows before it are sent first, then it
// runs alone, and the rows after it are buffered again. Texts given as SQL_NTS go up to their
// terminator, those with a length as long as it says.
TEST_F(BufferedRows, ARowThatCannotBeBufferedRunsAfterTheRowsBeforeIt) {
  execute("ab");
  execute("cdef", 3);
  EXPECT_THAT(server.requests(CodePoint::EXCSQLSTT), ::testing::IsEmpty()) << "only buffered";
  execute("0123456789AB", 12);  // longer than the buffer
  execute("gh");
  ASSERT_EQ(SQLSetStmtAttr(*stmt, SQL_ATTR_CHAINING_END, SQLPOINTER(1), 0), SQL_SUCCESS)
      << stmt->message();
  using Texts = std::vector<std::string>;
  EXPECT_THAT(textsSent(),
              ::testing::ElementsAre(Texts{"ab", "cde"}, Texts{"0123456789AB"}, Texts{"gh"}));
  // The number went as its structure holds it, in every row.
  for (const ReceivedRequest& request : server.requests(CodePoint::EXCSQLSTT)) {
    for (size_t at = 1; at < request.parameters.size(); at += 2) {
      EXPECT_EQ(request.parameters[at].length, 5 * 256 + 2);
      EXPECT_EQ(request.parameters[at].bytes, std::string("\x00\x12\x5C", 3)) << "1.25";
    }
  }
}

}  // namespace
}  // namespace zn8::test
