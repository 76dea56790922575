// The elements that a chain's column-wise buffers give each parameter, and the chains that can't
// use them.
#include <gmock/gmock.h>

#include <optional>

#include "exec/internal.h"
#include "request/driver_connection.h"

namespace zn8 {
namespace {

class ColumnBuffers : public DriverConnection {
 protected:
  void SetUp() override {
    connect();
    handle.emplace(hdbc);
    stmt = &statementOf(*handle);
  }

  int32_t elementOf(SQLSMALLINT cType, SQLLEN bufferLength, SQLULEN precision = 0) {
    EXPECT_TRUE(SQL_SUCCEEDED(SQLBindParameter(*handle, 1, SQL_PARAM_INPUT, cType, SQL_VARCHAR,
                                               precision, 0, buffer, bufferLength, nullptr)));
    if (precision != 0) stmt->pAPD->app[1].Precision = uint32_t(precision);
    return CLI_execColumnElementSize(*stmt, 1);
  }

  std::optional<Stmt> handle;
  cliStmt* stmt = nullptr;
  char buffer[8] = {};
};

TEST_F(ColumnBuffers, AnElementHoldsTheBufferAndItsTerminatorOrTheFixedSize) {
  struct Case {
    SQLSMALLINT cType;
    SQLLEN bufferLength;
    SQLULEN precision;
    int32_t element;
  };
  for (const Case& c : {
           // text buffers take their terminator besides their length
           Case{SQL_C_CHAR, 10, 0, 11},
           Case{SQL_C_WCHAR, 10, 0, 12},
           Case{SQL_C_BINARY, 10, 0, 10},
           // a buffer that is empty or too large can't be buffered
           Case{SQL_C_CHAR, 0, 0, 0},
           Case{SQL_C_BINARY, 131071, 0, 131071},
           Case{SQL_C_BINARY, 131072, 0, 0},
           // fixed types take their size, whatever precision a numeric structure is given
           Case{SQL_C_LONG, 0, 0, 4},
           Case{SQL_C_TYPE_TIMESTAMP, 0, 0, 16},
           Case{SQL_C_NUMERIC, 0, 9, 19},
       }) {
    EXPECT_EQ(elementOf(c.cType, c.bufferLength, c.precision), c.element)
        << c.cType << " " << c.bufferLength;
  }
}

}  // namespace
}  // namespace zn8
