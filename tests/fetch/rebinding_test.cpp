// A binding or a statement attribute changed between two fetches of one cursor: the fetch after
// the change delivers into what is bound then, as the statement asks then, although the fetches
// before it stepped to their rows by a plan and conditions kept from before the change.
#include <gmock/gmock.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <string>

#include "support/derby.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

// Where the rows may land: the first binding, and the places that a change moves them to.
struct Buffers {
  SQLINTEGER first = 0, second = 0;
  SQLINTEGER array[2] = {};
  SQLLEN firstLength = 0, secondLength = 0;
  SQLLEN lengths[2] = {};
  char text[8] = {};
  SQLLEN offset = 0;
};

struct Rebinding {
  const char* name;
  std::function<void(SQLHDBC, SQLHSTMT, Buffers&)> change;
  // After the fetch that begins with row `row`: 3, then the one after it.
  std::function<void(const Buffers&, SQLINTEGER row)> expect;
  SQLINTEGER rowsetSize = 1;
};

void PrintTo(const Rebinding& rebinding, std::ostream* out) { *out << rebinding.name; }

void bindFirst(SQLHSTMT stmt, Buffers& b) {
  ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, &b.first, sizeof b.first, &b.firstLength),
            SQL_SUCCESS);
}

void setArd(SQLHSTMT stmt, SQLSMALLINT record, SQLSMALLINT field, SQLPOINTER value) {
  SQLHDESC ard = SQL_NULL_HDESC;
  SQLGetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr);
  EXPECT_EQ(SQLSetDescField(ard, record, field, value, 0), SQL_SUCCESS);
}

// An explicit descriptor that binds column 1 to `second`; it lives as long as the connection.
SQLHDESC secondDescriptor(SQLHDBC dbc, Buffers& b) {
  SQLHDESC desc = SQL_NULL_HDESC;
  EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DESC, dbc, &desc), SQL_SUCCESS);
  EXPECT_EQ(SQLSetDescRec(desc, 1, SQL_C_SLONG, 0, sizeof b.second, 0, 0, &b.second,
                          &b.secondLength, &b.secondLength),
            SQL_SUCCESS);
  return desc;
}

const Rebinding rebindings[] = {
    {"another buffer",
     [](SQLHDBC, SQLHSTMT stmt, Buffers& b) {
       SQLBindCol(stmt, 1, SQL_C_SLONG, &b.second, sizeof b.second, &b.secondLength);
     },
     [](const Buffers& b, SQLINTEGER row) {
       EXPECT_EQ(b.first, 2);
       EXPECT_EQ(b.second, row);
       EXPECT_EQ(b.secondLength, SQLLEN{sizeof(SQLINTEGER)});
     }},
    {"another C type",
     [](SQLHDBC, SQLHSTMT stmt, Buffers& b) {
       SQLBindCol(stmt, 1, SQL_C_CHAR, b.text, sizeof b.text, &b.secondLength);
     },
     [](const Buffers& b, SQLINTEGER row) {
       EXPECT_EQ(b.text, std::to_string(row));
       EXPECT_EQ(b.secondLength, 1);
       EXPECT_EQ(b.first, 2);
     }},
    {"unbound", [](SQLHDBC, SQLHSTMT stmt, Buffers&) { SQLFreeStmt(stmt, SQL_UNBIND); },
     [](const Buffers& b, SQLINTEGER) { EXPECT_EQ(b.first, 2); }},
    {"the count set to 0",
     [](SQLHDBC, SQLHSTMT stmt, Buffers&) { setArd(stmt, 0, SQL_DESC_COUNT, SQLPOINTER(0)); },
     [](const Buffers& b, SQLINTEGER) { EXPECT_EQ(b.first, 2); }},
    {"the data pointer set",
     [](SQLHDBC, SQLHSTMT stmt, Buffers& b) { setArd(stmt, 1, SQL_DESC_DATA_PTR, &b.second); },
     [](const Buffers& b, SQLINTEGER row) {
       EXPECT_EQ(b.first, 2);
       EXPECT_EQ(b.second, row);
     }},
    {"the record set whole",
     [](SQLHDBC, SQLHSTMT stmt, Buffers& b) {
       SQLHDESC ard = SQL_NULL_HDESC;
       SQLGetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr);
       EXPECT_EQ(SQLSetDescRec(ard, 1, SQL_C_CHAR, 0, sizeof b.text, 0, 0, b.text, &b.secondLength,
                               &b.secondLength),
                 SQL_SUCCESS);
     },
     [](const Buffers& b, SQLINTEGER row) {
       EXPECT_EQ(b.text, std::to_string(row));
       EXPECT_EQ(b.first, 2);
     }},
    {"the length pointers set",
     [](SQLHDBC, SQLHSTMT stmt, Buffers& b) {
       b.secondLength = -7;
       setArd(stmt, 1, SQL_DESC_OCTET_LENGTH_PTR, &b.secondLength);
       setArd(stmt, 1, SQL_DESC_INDICATOR_PTR, &b.secondLength);
     },
     [](const Buffers& b, SQLINTEGER row) {
       EXPECT_EQ(b.first, row);
       EXPECT_EQ(b.secondLength, SQLLEN{sizeof(SQLINTEGER)});
     }},
    {"a descriptor copied in",
     [](SQLHDBC dbc, SQLHSTMT stmt, Buffers& b) {
       SQLHDESC ard = SQL_NULL_HDESC;
       SQLGetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr);
       EXPECT_EQ(SQLCopyDesc(secondDescriptor(dbc, b), ard), SQL_SUCCESS);
     },
     [](const Buffers& b, SQLINTEGER row) {
       EXPECT_EQ(b.first, 2);
       EXPECT_EQ(b.second, row);
     }},
    {"another descriptor as the ARD",
     [](SQLHDBC dbc, SQLHSTMT stmt, Buffers& b) {
       SQLSetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, secondDescriptor(dbc, b), 0);
     },
     [](const Buffers& b, SQLINTEGER row) {
       EXPECT_EQ(b.first, 2);
       EXPECT_EQ(b.second, row);
     }},
    {"the bind offset's value moved",
     [](SQLHDBC, SQLHSTMT, Buffers& b) {
       // The offset was bound before the cursor's first fetch; the application moves its value
       // without a call.
       b.offset = reinterpret_cast<char*>(&b.second) - reinterpret_cast<char*>(&b.first);
     },
     [](const Buffers& b, SQLINTEGER row) {
       EXPECT_EQ(b.first, 2);
       EXPECT_EQ(b.second, row);
     }},
    {"data no longer retrieved",
     [](SQLHDBC, SQLHSTMT stmt, Buffers&) {
       SQLSetStmtAttr(stmt, SQL_ATTR_RETRIEVE_DATA, SQLPOINTER(SQL_RD_OFF), 0);
     },
     [](const Buffers& b, SQLINTEGER) { EXPECT_EQ(b.first, 2); }},
    {"a rowset of two",
     [](SQLHDBC, SQLHSTMT stmt, Buffers& b) {
       SQLBindCol(stmt, 1, SQL_C_SLONG, b.array, sizeof b.array[0], b.lengths);
       SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(2), 0);
     },
     [](const Buffers& b, SQLINTEGER row) {
       EXPECT_EQ(b.array[0], row);
       EXPECT_EQ(b.first, 2);
     },
     2},
    {"bound by rows",
     [](SQLHDBC, SQLHSTMT stmt, Buffers& b) {
       // Rows of one SQLINTEGER each: the rowset's second row lands in `array[1]`.
       SQLBindCol(stmt, 1, SQL_C_SLONG, b.array, 0, nullptr);
       SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, SQLPOINTER(sizeof(SQLINTEGER)), 0);
       SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(2), 0);
     },
     [](const Buffers& b, SQLINTEGER row) {
       EXPECT_EQ(b.array[0], row);
       if (row == 3) {
         EXPECT_EQ(b.array[1], 4);
       }
     },
     2},
};

class Rebound : public testing::TestWithParam<Rebinding> {};

TEST_P(Rebound, TheNextFetchDeliversIntoWhatIsBoundThen) {
  const Env env;
  ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0), SQL_SUCCESS);
  const Dbc dbc(env);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, Derby::shared().connectionString())));
  const Stmt stmt(dbc);
  Buffers b;
  bindFirst(stmt, b);
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_OFFSET_PTR, &b.offset, 0), SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(stmt, sqlText("VALUES 1, 2, 3, 4, 5"), SQL_NTS), SQL_SUCCESS);
  // The second fetch steps to its row, by the plan that the first one made.
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  ASSERT_EQ(b.first, 2);

  const Rebinding& rebinding = GetParam();
  rebinding.change(dbc, stmt, b);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.sqlstate();
  rebinding.expect(b, 3);
  // And the fetch after it, which steps by the plan made for the change where its rowset is one
  // row.
  std::memset(b.array, 0, sizeof b.array);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.sqlstate();
  rebinding.expect(b, 3 + rebinding.rowsetSize);
}

INSTANTIATE_TEST_SUITE_P(Changes, Rebound, testing::ValuesIn(rebindings), [](const auto& info) {
  std::string name = info.param.name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

}  // namespace
}  // namespace zn8::test
