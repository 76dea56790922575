// Descriptors as an application sees them.
#include <thread>

#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

constexpr SQLLEN unreadable = -999;

SQLPOINTER number(SQLLEN value) { return reinterpret_cast<SQLPOINTER>(value); }

// The SQLSTATE that setting a field gives; empty for plain success.
std::string set(SQLHDESC desc, SQLSMALLINT record, SQLSMALLINT field, SQLLEN value) {
  if (SQLSetDescField(desc, record, field, number(value), 0) == SQL_SUCCESS) return "";
  return diagnosticsOf(SQL_HANDLE_DESC, desc).at(0).sqlstate;
}

SQLLEN get(SQLHDESC desc, SQLSMALLINT record, SQLSMALLINT field) {
  SQLLEN value = 0;
  SQLINTEGER width = 0;
  if (SQLGetDescField(desc, record, field, &value, 0, &width) != SQL_SUCCESS) return unreadable;
  return width == 2 ? SQLSMALLINT(value) : width == 4 ? SQLINTEGER(value) : value;
}

SQLLEN address(const void* pointer) { return reinterpret_cast<SQLLEN>(pointer); }

struct Connected {
  explicit Connected(const ScriptedServer& server) {
    EXPECT_EQ(driverConnect(dbc, server.connectionString()), SQL_SUCCESS) << dbc.message();
  }
  Env env;
  Dbc dbc{env};
};

class Descriptors : public testing::Test {
 protected:
  SQLHDESC implicit(SQLINTEGER attribute) const {
    const auto kind = uintptr_t(attribute - SQL_ATTR_APP_ROW_DESC);
    return SQLHDESC(uintptr_t(SQLHANDLE(stmt)) | 0x80000000 | kind << 14);
  }

  ScriptedServer server;
  Connected connection{server};
  Stmt stmt{connection.dbc};
  SQLHDESC ard = implicit(SQL_ATTR_APP_ROW_DESC);
  SQLHDESC apd = implicit(SQL_ATTR_APP_PARAM_DESC);
  SQLHDESC ird = implicit(SQL_ATTR_IMP_ROW_DESC);
  SQLHDESC ipd = implicit(SQL_ATTR_IMP_PARAM_DESC);
};

TEST_F(Descriptors, BadFieldsAndValuesAreRefused) {
  ASSERT_EQ(set(apd, 1, SQL_DESC_TYPE, SQL_C_NUMERIC), "");
  ASSERT_EQ(set(ipd, 1, SQL_DESC_TYPE, SQL_DECIMAL), "");
  ASSERT_EQ(set(ipd, 1, SQL_DESC_PRECISION, 5), "");
  const struct {
    SQLHDESC desc;
    SQLSMALLINT record, field;
    SQLLEN value;
    const char* sqlstate;
  } cases[] = {
      {ard, 0, SQL_DESC_ALLOC_TYPE, 2, "HY091"},
      {ard, 1, 4711, 0, "HY091"},
      {apd, 1, SQL_DESC_NAME, address("p"), "HY091"},
      {ipd, 0, SQL_DESC_ARRAY_SIZE, 2, "HY091"},
      {ard, 0, SQL_DESC_DESCRIPTOR_TYPE, SQL_ATTR_IMP_ROW_DESC, "HY091"},
      {ard, 0, SQL_DESC_ARRAY_SIZE, 0, "HY092"},
      {ard, 1, SQL_DESC_DATETIME_INTERVAL_CODE, 4, "HY092"},
      {ard, -1, SQL_DESC_TYPE, SQL_C_CHAR, "07009"},
      {apd, 0, SQL_DESC_TYPE, SQL_C_CHAR, "07009"},
      {ard, 0, SQL_DESC_COUNT, -1, "07009"},
      {ard, 0, SQL_DESC_COUNT, 65537, "HY021"},
      {ard, 1, SQL_DESC_TYPE, 4711, "HY021"},
      {ard, 9, SQL_DESC_DATA_PTR, 8, "HY021"},
      {apd, 1, SQL_DESC_PRECISION, 39, "HY104"},
      {apd, 1, SQL_DESC_SCALE, -1, "HY094"},
      {ipd, 1, SQL_DESC_SCALE, 6, "HY094"},
      {ipd, 1, SQL_DESC_PARAMETER_TYPE, 3, "HY105"},
      {apd, 1, SQL_DESC_CARDINALITY, -1, "HY024"},
      {ipd, 1, SQL_DESC_NAME, address("p"), "01S02"},
      {ird, 0, SQL_DESC_COUNT, 1, "HY016"},
      {ird, 0, SQL_DESC_ROWS_PROCESSED_PTR, 8, ""},
      {ard, 500, SQL_DESC_BIND_TYPE, 8, ""},
  };
  for (const auto& [desc, record, field, value, sqlstate] : cases)
    EXPECT_EQ(set(desc, record, field, value), sqlstate) << "field " << field << " = " << value;
  EXPECT_EQ(get(ard, 0, SQL_DESC_COUNT), 0) << "neither a failure nor a header field counts";
}

TEST_F(Descriptors, ARecordIsBoundUntilAnotherOfItsFieldsIsSet) {
  char buffer[11];
  SQLLEN length, indicator;
  ASSERT_EQ(SQLSetDescRec(ard, 300, SQL_C_CHAR, 0, 11, 0, 0, buffer, &length, &indicator), 0);
  EXPECT_EQ(get(ard, 0, SQL_DESC_COUNT), 300);
  EXPECT_EQ(get(ard, 300, SQL_DESC_DATA_PTR), address(buffer));
  EXPECT_EQ(get(ard, 300, SQL_DESC_OCTET_LENGTH_PTR), address(&length));
  EXPECT_EQ(get(ard, 300, SQL_DESC_INDICATOR_PTR), address(&indicator));
  EXPECT_EQ(get(ard, 300, SQL_DESC_LENGTH), 10);

  set(ard, 300, SQL_DESC_TYPE, SQL_C_NUMERIC);
  EXPECT_EQ(get(ard, 300, SQL_DESC_DATA_PTR), 0);
  EXPECT_EQ(get(ard, 300, SQL_DESC_PRECISION), 31);

  EXPECT_EQ(SQLGetDescField(ard, 301, SQL_DESC_TYPE, buffer, 0, nullptr), SQL_NO_DATA);
  EXPECT_EQ(get(apd, 0, SQL_DESC_TYPE), unreadable);
  EXPECT_EQ(diagnosticsOf(SQL_HANDLE_DESC, apd).at(0).sqlstate, "HY021");
  ASSERT_EQ(SQLFreeStmt(stmt, SQL_UNBIND), SQL_SUCCESS);
  EXPECT_EQ(get(ard, 0, SQL_DESC_COUNT), 0);
}

TEST_F(Descriptors, AParameterIsDescribedInItsTypesUnits) {
  const struct {
    SQLSMALLINT type;
    SQLLEN octets;
    SQLSMALLINT field;
    SQLLEN expected;
  } cases[] = {
      {SQL_DECFLOAT, 8, SQL_DESC_PRECISION, 16},       {SQL_DECFLOAT, 16, SQL_DESC_PRECISION, 34},
      {SQL_DECIMAL, 5, SQL_DESC_PRECISION, 9},         {SQL_GRAPHIC, 20, SQL_DESC_LENGTH, 10},
      {SQL_VARCHAR, 20, SQL_DESC_LENGTH, 20},          {SQL_INTEGER, 99, SQL_DESC_OCTET_LENGTH, 4},
      {SQL_TYPE_TIME, 0, SQL_DESC_TYPE, SQL_DATETIME},
  };
  for (const auto& [type, octets, field, expected] : cases) {
    set(ipd, 1, SQL_DESC_CONCISE_TYPE, type);
    set(ipd, 1, SQL_DESC_OCTET_LENGTH, octets);
    EXPECT_EQ(get(ipd, 1, field), expected) << "SQL type " << type;
  }

  char16_t name[3];
  SQLINTEGER bytes = 0;
  EXPECT_EQ(SQLGetDescFieldW(ipd, 1, SQL_DESC_TYPE_NAME, name, sizeof name, &bytes),
            SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(std::u16string(name), u"TI");
  EXPECT_EQ(bytes, 8);
}

TEST_F(Descriptors, ACopyTakesTheTargetsLayout) {
  SQL_NUMERIC_STRUCT value;
  SQLSetDescRec(apd, 2, SQL_C_NUMERIC, 0, 0, 10, 2, &value, nullptr, nullptr);
  set(apd, 0, SQL_DESC_ARRAY_SIZE, 7);
  ASSERT_EQ(SQLCopyDesc(apd, apd), SQL_SUCCESS);

  Desc copy(connection.dbc);
  ASSERT_EQ(SQLCopyDesc(apd, copy), SQL_SUCCESS);
  EXPECT_EQ(get(copy, 0, SQL_DESC_ARRAY_SIZE), 7);
  EXPECT_EQ(get(copy, 0, SQL_DESC_ALLOC_TYPE), SQL_DESC_ALLOC_USER);
  EXPECT_EQ(get(copy, 2, SQL_DESC_DATA_PTR), address(&value));

  ASSERT_EQ(SQLCopyDesc(copy, ipd), SQL_SUCCESS);
  EXPECT_EQ(get(ipd, 2, SQL_DESC_TYPE), SQL_DECIMAL);
  EXPECT_EQ(get(ipd, 2, SQL_DESC_PRECISION), 10);
  EXPECT_EQ(get(ipd, 2, SQL_DESC_SCALE), 2);

  for (auto [source, target, sqlstate] :
       {std::tuple(apd, ipd, "HY091"), {ird, apd, "HY007"}, {ipd, ird, "HY016"}}) {
    EXPECT_EQ(SQLCopyDesc(source, target), SQL_ERROR);
    EXPECT_EQ(diagnosticsOf(SQL_HANDLE_DESC, target).at(0).sqlstate, sqlstate);
  }
  EXPECT_EQ(SQLCopyDesc(nullptr, copy), SQL_INVALID_HANDLE);
}

TEST_F(Descriptors, OppositeCopiesBetweenConnectionsDoNotDeadlock) {
  Connected other(server);
  Desc far(other.dbc);
  const auto copyOften = [](SQLHDESC source, SQLHDESC target) {
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(SQLCopyDesc(source, target), SQL_SUCCESS);
  };
  std::jthread there(copyOften, ard, SQLHDESC(far));
  copyOften(far, ard);
}

TEST_F(Descriptors, HandlesEndWithTheirOwners) {
  SQLHDESC own = nullptr;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DESC, connection.dbc, &own), SQL_SUCCESS);
  ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_DESC, own), SQL_SUCCESS);
  ASSERT_EQ(SQLFreeStmt(stmt, SQL_DROP), SQL_SUCCESS);
  for (SQLHDESC stale : {own, ard, ipd, SQLHDESC(), SQLHDESC(0x8001FFFF), SQLHDESC(0x3FFF0000)})
    EXPECT_EQ(SQLGetDescField(stale, 0, SQL_DESC_COUNT, nullptr, 0, nullptr), SQL_INVALID_HANDLE);
}

TEST_F(Descriptors, ExtendedBindFillsRecordsThatCanThenBeChanged) {
  SQLINTEGER locator;
  char text[20];
  SQLSMALLINT cTypes[] = {SQL_C_CLOB_LOCATOR, SQL_C_CHAR};
  SQLPOINTER buffers[] = {&locator, text};
  SQLINTEGER lengths[] = {4, 20};
  SQLSMALLINT modes[] = {SQL_PARAM_INPUT, SQL_PARAM_OUTPUT};
  SQLSMALLINT sqlTypes[] = {SQL_CLOB, SQL_DECIMAL};
  SQLUINTEGER sizes[] = {100, 3};
  SQLSMALLINT scales[] = {0, 4};
  const auto bind = [&](SQLSMALLINT count, SQLSMALLINT* types) {
    SQLExtendedBind(stmt, 0, count, cTypes, buffers, lengths, nullptr, nullptr, nullptr, nullptr,
                    modes, types, sizes, scales);
    return stmt.sqlstate();
  };
  EXPECT_EQ(bind(-1, sqlTypes), "07009");
  EXPECT_EQ(bind(2, nullptr), "HY009");
  EXPECT_EQ(bind(2, sqlTypes), "HY094");
  EXPECT_EQ(get(apd, 0, SQL_DESC_COUNT), 0);

  scales[1] = 1;
  ASSERT_EQ(bind(2, sqlTypes), "");
  // A locator parameter is described by its LOB type, and carries the locator's four bytes.
  EXPECT_EQ(get(ipd, 1, SQL_DESC_TYPE), SQL_CLOB);
  EXPECT_EQ(get(ipd, 1, SQL_DESC_OCTET_LENGTH), 4);
  EXPECT_EQ(get(ipd, 2, SQL_DESC_PARAMETER_TYPE), SQL_PARAM_OUTPUT);

  ASSERT_EQ(set(apd, 40, SQL_DESC_TYPE, SQL_C_LONG), "");
  ASSERT_EQ(set(apd, 1, SQL_DESC_DATA_PTR, 0), "");
  EXPECT_EQ(get(apd, 2, SQL_DESC_DATA_PTR), address(text));
  EXPECT_EQ(buffers[0], &locator) << "the application's arrays are never written";
}

}  // namespace
}  // namespace zn8::test
