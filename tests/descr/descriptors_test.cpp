// Descriptors as an application sees them.
#include <thread>

#include "support/derby.h"
#include "support/odbc.h"
#include "support/scripted_server.h"
#include "support/tables.h"

namespace zn8::test {
namespace {

// Drives the driver's descriptor calls through the public ODBC API and checks values, SQLSTATEs
// and handle lifetimes. The Descriptors fixture runs against a scripted server and works on the
// four implicit descriptors of one statement, while DescriptorsOnDerby runs against a real Derby
// database and checks what descriptor fields do to fetched rows and reported columns. Both lean on
// small helpers that turn a field access into one comparable value: set gives a SQLSTATE, get a
// number, textField a string. Where a failed read must be told from a real number, get answers
// with the sentinel below, so no case may expect that value from a field.
constexpr SQLLEN unreadable = -999;

SQLPOINTER number(SQLLEN value) { return reinterpret_cast<SQLPOINTER>(value); }

// The SQLSTATE that setting a field gives; empty for plain success.
std::string set(SQLHDESC desc, SQLSMALLINT record, SQLSMALLINT field, SQLLEN value) {
  // SQL_SUCCESS_WITH_INFO also goes on to the diagnostics, which is how a case can expect a
  // warning such as 01S02. The at(0) throws when a call failed without leaving a diagnostic, so
  // that can't pass as success.
  if (SQLSetDescField(desc, record, field, number(value), 0) == SQL_SUCCESS) return "";
  return diagnosticsOf(SQL_HANDLE_DESC, desc).at(0).sqlstate;
}

// Fields differ in width, so the reported width decides how the result is read. A 2-byte -1 fills
// just the low bytes of the zeroed value and would read as 65535; the cast to SQLSMALLINT makes it
// -1 again. Any outcome but SQL_SUCCESS, a warning or SQL_NO_DATA included, gives the sentinel.
SQLLEN get(SQLHDESC desc, SQLSMALLINT record, SQLSMALLINT field) {
  SQLLEN value = 0;
  SQLINTEGER width = 0;
  if (SQLGetDescField(desc, record, field, &value, 0, &width) != SQL_SUCCESS) return unreadable;
  return width == 2 ? SQLSMALLINT(value) : width == 4 ? SQLINTEGER(value) : value;
}

SQLLEN address(const void* pointer) { return reinterpret_cast<SQLLEN>(pointer); }

struct Connected {
  // A constructor can't hold an ASSERT, which returns from its function, so a failed connect is
  // recorded here and the test goes on.
  explicit Connected(const ScriptedServer& server) {
    EXPECT_EQ(driverConnect(dbc, server.connectionString()), SQL_SUCCESS) << dbc.message();
  }
  // The environment comes before the connection that is built from it, and so is destroyed after
  // it.
  Env env;
  Dbc dbc{env};
};

class Descriptors : public testing::Test {
 protected:
  // Computes an implicit descriptor's handle from the statement's, without a driver call. The four
  // attributes run from 10010 to 10013, so the kind is 0 to 3 and lands in bits 14 and 15, with
  // bit 31 as the mark of an implicit descriptor. For a statement 0x00010001 the IPD, kind 3, is
  // 0x8001C001.
  SQLHDESC implicit(SQLINTEGER attribute) const {
    const auto kind = uintptr_t(attribute - SQL_ATTR_APP_ROW_DESC);
    return SQLHDESC(uintptr_t(SQLHANDLE(stmt)) | 0x80000000 | kind << 14);
  }

  // Declaration order matters: the connection needs the server's connection string, the statement
  // needs the connection, and the four handles below are computed from the finished statement.
  // Destruction runs the other way round.
  ScriptedServer server;
  Connected connection{server};
  Stmt stmt{connection.dbc};
  SQLHDESC ard = implicit(SQL_ATTR_APP_ROW_DESC);
  SQLHDESC apd = implicit(SQL_ATTR_APP_PARAM_DESC);
  SQLHDESC ird = implicit(SQL_ATTR_IMP_ROW_DESC);
  SQLHDESC ipd = implicit(SQL_ATTR_IMP_PARAM_DESC);
};

TEST_F(Descriptors, BadFieldsAndValuesAreRefused) {
  // Record 1 gets a type in both parameter descriptors first, so that the precision and scale
  // cases below meet a numeric record. The IPD's precision of 5 is what makes a scale of 6 too
  // large.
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
      {ard, 0, SQL_DESC_COUNT, 32768, "07009"},  // its low 16 bits are negative
      {ard, 1, SQL_DESC_TYPE, 4711, "HY021"},
      {ard, 9, SQL_DESC_DATA_PTR, 8, "HY021"},
      {apd, 1, SQL_DESC_PRECISION, 39, "HY104"},
      {apd, 1, SQL_DESC_SCALE, -1, "HY094"},
      {ipd, 1, SQL_DESC_SCALE, 6, "HY094"},
      {ipd, 1, SQL_DESC_PARAMETER_TYPE, 3, "HY105"},
      // A value that a field doesn't take: HY092, the state that SQLSetDescField lists for it.
      {apd, 1, SQL_DESC_CARDINALITY, -1, "HY092"},
      {ard, 0, SQL_DESC_BIND_TYPE, -1, "HY092"},
      {ipd, 1, SQL_DESC_UNNAMED, SQL_NAMED, "HY092"},
      {ipd, 1, SQL_DESC_NAME, address("p"), "01S02"},
      {ird, 0, SQL_DESC_COUNT, 1, "HY016"},
      {ird, 0, SQL_DESC_ROWS_PROCESSED_PTR, 8, ""},
      {ard, 500, SQL_DESC_BIND_TYPE, 8, ""},
  };
  // The cases run in order on the same descriptors, so a refused value must leave no trace that
  // would change the answer to a later one.
  for (const auto& [desc, record, field, value, sqlstate] : cases)
    EXPECT_EQ(set(desc, record, field, value), sqlstate) << "field " << field << " = " << value;
  // Record 9 was named in a refused setting and record 500 in a successful one, but
  // SQL_DESC_BIND_TYPE belongs to the header, where the record number is ignored. Neither may
  // raise the count.
  EXPECT_EQ(get(ard, 0, SQL_DESC_COUNT), 0) << "neither a failure nor a header field counts";
}

// Each header field starts at its default and reads back what was set. (Reading the IRD of a
// statement describes it first, so its fields are read as statement attributes here.)
TEST_F(Descriptors, HeaderFieldsStartAtTheirDefaultsAndReadBack) {
  SQLUSMALLINT statuses[4];
  SQLULEN processed = 0;
  SQLLEN offset = 0;
  const struct {
    SQLHDESC desc;
    SQLSMALLINT field;
    SQLLEN initially, value;
  } cases[] = {
      {ard, SQL_DESC_ALLOC_TYPE, SQL_DESC_ALLOC_AUTO, unreadable},
      {ard, SQL_DESC_ARRAY_SIZE, 1, 20},
      {apd, SQL_DESC_ARRAY_SIZE, 1, 3},
      {ard, SQL_DESC_BIND_TYPE, SQL_BIND_BY_COLUMN, 16},
      {apd, SQL_DESC_BIND_TYPE, SQL_PARAM_BIND_BY_COLUMN, 24},
      {ard, SQL_DESC_BIND_OFFSET_PTR, 0, address(&offset)},
      {apd, SQL_DESC_BIND_OFFSET_PTR, 0, address(&offset)},
      {ard, SQL_DESC_ARRAY_STATUS_PTR, 0, address(statuses)},
      {ipd, SQL_DESC_ARRAY_STATUS_PTR, 0, address(statuses)},
      {ipd, SQL_DESC_ROWS_PROCESSED_PTR, 0, address(&processed)},
      {ard, SQL_DESC_COUNT, 0, 3},
      {ipd, SQL_DESC_COUNT, 0, 2},
  };
  // The values stay set after the loop; the checks on statement attributes further down rely on
  // them.
  for (const auto& [desc, field, initially, value] : cases) {
    SCOPED_TRACE(testing::Message() << "field " << field);
    EXPECT_EQ(get(desc, 0, field), initially);
    // Here the sentinel marks a field that is read but not set, as SQL_DESC_ALLOC_TYPE can't be
    // written.
    if (value == unreadable) continue;
    EXPECT_EQ(set(desc, 0, field, value), "");
    EXPECT_EQ(get(desc, 0, field), value);
  }
  // The statement attributes are the same fields.
  SQLULEN rows = 0;
  // The 20 was set as SQL_DESC_ARRAY_SIZE of the ARD, and the processed pointer below as a field
  // of the IPD.
  SQLGetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, &rows, 0, nullptr);
  EXPECT_EQ(rows, 20u);
  SQLPOINTER pointer = nullptr;
  SQLGetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &pointer, 0, nullptr);
  EXPECT_EQ(pointer, &processed);
  // These two attributes are fields of the IRD, which the loop left alone. The ARD's own status
  // array was set to statuses, so a null here shows that the two status pointers are kept apart.
  for (const SQLINTEGER attribute : {SQL_ATTR_ROW_STATUS_PTR, SQL_ATTR_ROWS_FETCHED_PTR}) {
    SQLGetStmtAttr(stmt, attribute, &pointer, 0, nullptr);
    EXPECT_EQ(pointer, nullptr) << attribute;
  }
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
  SQLGetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, &pointer, 0, nullptr);
  EXPECT_EQ(pointer, statuses);
}

TEST_F(Descriptors, ARecordIsBoundUntilAnotherOfItsFieldsIsSet) {
  char buffer[11];
  SQLLEN length, indicator;
  // Binding record 300 directly raises the count to 300, though no lower record was set. The
  // deferred pointers are stored as given and read back unchanged.
  ASSERT_EQ(SQLSetDescRec(ard, 300, SQL_C_CHAR, 0, 11, 0, 0, buffer, &length, &indicator), 0);
  EXPECT_EQ(get(ard, 0, SQL_DESC_COUNT), 300);
  EXPECT_EQ(get(ard, 300, SQL_DESC_DATA_PTR), address(buffer));
  EXPECT_EQ(get(ard, 300, SQL_DESC_OCTET_LENGTH_PTR), address(&length));
  EXPECT_EQ(get(ard, 300, SQL_DESC_INDICATOR_PTR), address(&indicator));
  // The buffer has 11 bytes, and the length in characters leaves out the terminator: 11 - 1 = 10.
  EXPECT_EQ(get(ard, 300, SQL_DESC_LENGTH), 10);

  set(ard, 300, SQL_DESC_TYPE, SQL_C_NUMERIC);
  // A new type clears the data pointer, which unbinds the column until the pointer is set again.
  // Code that changes several fields must therefore set SQL_DESC_DATA_PTR last.
  EXPECT_EQ(get(ard, 300, SQL_DESC_DATA_PTR), 0);
  // The precision wasn't given, so this is the default that the new type brings with it.
  EXPECT_EQ(get(ard, 300, SQL_DESC_PRECISION), 31);

  // A record past the count gives SQL_NO_DATA, while record 0 asked for a record field below is an
  // error with a diagnostic.
  EXPECT_EQ(SQLGetDescField(ard, 301, SQL_DESC_TYPE, buffer, 0, nullptr), SQL_NO_DATA);
  EXPECT_EQ(get(apd, 0, SQL_DESC_TYPE), unreadable);
  EXPECT_EQ(diagnosticsOf(SQL_HANDLE_DESC, apd).at(0).sqlstate, "HY021");
  // SQL_UNBIND drops the records by taking the count back to 0.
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
  // The cases reuse record 1, and the type goes in before the octets because it decides what they
  // mean. Five bytes of packed decimal hold 2 * 5 - 1 = 9 digits, and 20 bytes of SQL_GRAPHIC are
  // 10 double-byte characters. An SQL_INTEGER stays 4 bytes long whatever it is given, here 99.
  for (const auto& [type, octets, field, expected] : cases) {
    set(ipd, 1, SQL_DESC_CONCISE_TYPE, type);
    set(ipd, 1, SQL_DESC_OCTET_LENGTH, octets);
    EXPECT_EQ(get(ipd, 1, field), expected) << "SQL type " << type;
  }

  // Record 1 is still the time type of the last case, so its name is TIME. Six bytes hold two
  // UTF-16 units and the terminator, hence the truncation warning, while the length reports the
  // whole name: 4 units of 2 bytes, 8.
  char16_t name[3];
  SQLINTEGER bytes = 0;
  EXPECT_EQ(SQLGetDescFieldW(ipd, 1, SQL_DESC_TYPE_NAME, name, sizeof name, &bytes),
            SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(std::u16string(name), u"TI");
  EXPECT_EQ(bytes, 8);
}

// An explicit descriptor may change its kind; records of the other layout go, and a descriptor
// that a statement owns or uses keeps its kind.
TEST_F(Descriptors, ANewKindFreesTheRecordsOfTheOtherLayout) {
  // An explicit descriptor, allocated on the connection and not yet used by a statement, so its
  // kind is free to change.
  Desc own(connection.dbc);
  SQLINTEGER data = 0;
  ASSERT_EQ(SQLSetDescRec(own, 1, SQL_C_LONG, 0, 4, 0, 0, &data, nullptr, nullptr), SQL_SUCCESS);
  EXPECT_EQ(set(own, 0, SQL_DESC_DESCRIPTOR_TYPE, SQL_ATTR_APP_PARAM_DESC), "");
  EXPECT_EQ(get(own, 0, SQL_DESC_COUNT), 1) << "the same layout keeps its records";
  EXPECT_EQ(get(own, 1, SQL_DESC_DATA_PTR), address(&data));
  // An implementation record has another layout than an application record, so the change empties
  // the descriptor and the count falls from 1 to 0.
  EXPECT_EQ(set(own, 0, SQL_DESC_DESCRIPTOR_TYPE, SQL_ATTR_IMP_PARAM_DESC), "");
  EXPECT_EQ(get(own, 0, SQL_DESC_DESCRIPTOR_TYPE), SQL_ATTR_IMP_PARAM_DESC);
  EXPECT_EQ(get(own, 0, SQL_DESC_COUNT), 0);
  EXPECT_EQ(set(own, 0, SQL_DESC_DESCRIPTOR_TYPE, SQL_ATTR_APP_ROW_DESC), "");
  // One past the last of the four descriptor attributes, 10013, so it names no kind.
  EXPECT_EQ(set(own, 0, SQL_DESC_DESCRIPTOR_TYPE, 10014), "HY091");

  // The descriptor was put back to the ARD kind just above. From here on a statement uses it, and
  // the same change that succeeded before is refused.
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, own, 0), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(set(own, 0, SQL_DESC_DESCRIPTOR_TYPE, SQL_ATTR_IMP_PARAM_DESC), "HY091");
  EXPECT_EQ(set(apd, 0, SQL_DESC_DESCRIPTOR_TYPE, SQL_ATTR_IMP_PARAM_DESC), "HY091");
  // Even a change between the two application kinds, which would keep the records, is refused for
  // an implicit descriptor.
  EXPECT_EQ(set(apd, 0, SQL_DESC_DESCRIPTOR_TYPE, SQL_ATTR_APP_ROW_DESC), "HY091");
  EXPECT_EQ(get(apd, 0, SQL_DESC_DESCRIPTOR_TYPE), SQL_ATTR_APP_PARAM_DESC);
}

TEST_F(Descriptors, ACopyTakesTheTargetsLayout) {
  SQL_NUMERIC_STRUCT value;
  SQLSetDescRec(apd, 2, SQL_C_NUMERIC, 0, 0, 10, 2, &value, nullptr, nullptr);
  set(apd, 0, SQL_DESC_ARRAY_SIZE, 7);
  // Source and target are the same descriptor here. The copy must succeed and leave the record and
  // the array size whole, since the next copy reads them.
  ASSERT_EQ(SQLCopyDesc(apd, apd), SQL_SUCCESS);

  Desc copy(connection.dbc);
  ASSERT_EQ(SQLCopyDesc(apd, copy), SQL_SUCCESS);
  EXPECT_EQ(get(copy, 0, SQL_DESC_ARRAY_SIZE), 7);
  // The header is copied except for how the descriptor was allocated: the source is implicit, and
  // the target remains a user's.
  EXPECT_EQ(get(copy, 0, SQL_DESC_ALLOC_TYPE), SQL_DESC_ALLOC_USER);
  EXPECT_EQ(get(copy, 2, SQL_DESC_DATA_PTR), address(&value));

  // An application record becomes an implementation record: SQL_C_NUMERIC turns into SQL_DECIMAL
  // and keeps precision 10 and scale 2. The explicit descriptor in between matters, for the direct
  // copy from the implicit APD to the IPD is refused below.
  ASSERT_EQ(SQLCopyDesc(copy, ipd), SQL_SUCCESS);
  EXPECT_EQ(get(ipd, 2, SQL_DESC_TYPE), SQL_DECIMAL);
  EXPECT_EQ(get(ipd, 2, SQL_DESC_PRECISION), 10);
  EXPECT_EQ(get(ipd, 2, SQL_DESC_SCALE), 2);

  // The IRD fails as a source because its statement was not prepared, and as a target because it
  // can't be modified.
  for (auto [source, target, sqlstate] :
       {std::tuple(apd, ipd, "HY091"), {ird, apd, "HY007"}, {ipd, ird, "HY016"}}) {
    EXPECT_EQ(SQLCopyDesc(source, target), SQL_ERROR);
    // The diagnostic of a failed copy is found on the target's handle, not the source's.
    EXPECT_EQ(diagnosticsOf(SQL_HANDLE_DESC, target).at(0).sqlstate, sqlstate);
  }
  EXPECT_EQ(SQLCopyDesc(nullptr, copy), SQL_INVALID_HANDLE);
}

// Each copy involves descriptors of two connections, and the two threads name them in opposite
// order. If each held its source while waiting for its target, both could wait for ever, so a
// failure shows as a test that hangs and not as a failed expectation.
TEST_F(Descriptors, OppositeCopiesBetweenConnectionsDoNotDeadlock) {
  Connected other(server);
  Desc far(other.dbc);
  const auto copyOften = [](SQLHDESC source, SQLHDESC target) {
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(SQLCopyDesc(source, target), SQL_SUCCESS);
  };
  // Declared last, so the thread is joined at the end of the scope before the far descriptor and
  // its connection are destroyed.
  std::jthread there(copyOften, ard, SQLHDESC(far));
  copyOften(far, ard);
}

TEST_F(Descriptors, HandlesEndWithTheirOwners) {
  SQLHDESC own = nullptr;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DESC, connection.dbc, &own), SQL_SUCCESS);
  ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_DESC, own), SQL_SUCCESS);
  ASSERT_EQ(SQLFreeStmt(stmt, SQL_DROP), SQL_SUCCESS);
  // Covers a freed explicit handle, two implicit ones whose statement was dropped, a null handle
  // and two made-up values. Each must be turned away as an invalid handle, including 0x8001FFFF,
  // which has bit 31 set as an implicit handle does.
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
  // Binds the first count parameters from the arrays above and gives the SQLSTATE, empty on
  // success. The arrays are captured by reference, so a change to one of them counts at the next
  // call.
  const auto bind = [&](SQLSMALLINT count, SQLSMALLINT* types) {
    SQLExtendedBind(stmt, 0, count, cTypes, buffers, lengths, nullptr, nullptr, nullptr, nullptr,
                    modes, types, sizes, scales);
    return stmt.sqlstate();
  };
  EXPECT_EQ(bind(-1, sqlTypes), "07009");
  EXPECT_EQ(bind(2, nullptr), "HY009");
  // The second parameter is a DECIMAL with precision 3 and scale 4, which can't be. The first is
  // valid, yet the APD's count stays 0: the call binds all parameters or none.
  EXPECT_EQ(bind(2, sqlTypes), "HY094");
  EXPECT_EQ(get(apd, 0, SQL_DESC_COUNT), 0);

  scales[1] = 1;
  ASSERT_EQ(bind(2, sqlTypes), "");
  // A locator parameter is described by its LOB type, and carries the locator's four bytes.
  EXPECT_EQ(get(ipd, 1, SQL_DESC_TYPE), SQL_CLOB);
  // The size given for the CLOB was 100, but what travels is the locator, so the octet length is
  // 4.
  EXPECT_EQ(get(ipd, 1, SQL_DESC_OCTET_LENGTH), 4);
  EXPECT_EQ(get(ipd, 2, SQL_DESC_PARAMETER_TYPE), SQL_PARAM_OUTPUT);

  // Record 40 lies far beyond the two just bound, so the records must be able to grow after an
  // extended bind. Clearing the pointer of record 1 then must leave record 2 bound to its text.
  ASSERT_EQ(set(apd, 40, SQL_DESC_TYPE, SQL_C_LONG), "");
  ASSERT_EQ(set(apd, 1, SQL_DESC_DATA_PTR, 0), "");
  EXPECT_EQ(get(apd, 2, SQL_DESC_DATA_PTR), address(text));
  EXPECT_EQ(buffers[0], &locator) << "the application's arrays are never written";
}

// On the real server: what descriptor fields change in the rows that an application gets.
class DescriptorsOnDerby : public testing::Test {
 protected:
  // Each test starts from a fresh table of two rows. The first DROP goes unchecked, since the
  // table is normally absent and exists just when an earlier run didn't reach its TearDown.
  void SetUp() override {
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
    const Stmt setup(dbc);
    SQLExecDirect(setup, sqlText("DROP TABLE descr_t"), SQL_NTS);
    for (const char* sql : {"CREATE TABLE descr_t (n INT, d DECIMAL(9,3))",
                            "INSERT INTO descr_t VALUES (1, 12.345), (2, -0.5)"}) {
      ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(setup, sqlText(sql), SQL_NTS))) << setup.message();
    }
  }
  // Runs after the test body has ended, when the statements local to it, and with them their
  // cursors, are gone.
  void TearDown() override {
    const Stmt setup(dbc);
    SQLExecDirect(setup, sqlText("DROP TABLE descr_t"), SQL_NTS);
  }
  static SQLRETURN open(SQLHSTMT stmt, const char* sql) {
    return SQLExecDirect(stmt, sqlText(sql), SQL_NTS);
  }

  Env env;
  Dbc dbc{env};
};

// One explicit row descriptor serves two statements: a binding set on it reaches both, and each
// falls back to its own implicit one when it lets go.
TEST_F(DescriptorsOnDerby, AnExplicitDescriptorBindsTheColumnsOfEveryStatementThatUsesIt) {
  const Stmt first(dbc), second(dbc);
  const Desc shared(dbc);
  SQLINTEGER n = 0;
  SQLLEN indicator = 0;
  // One pointer serves as both length and indicator, the way SQLBindCol binds them.
  ASSERT_EQ(SQLSetDescRec(shared, 1, SQL_C_LONG, 0, sizeof n, 0, 0, &n, &indicator, &indicator),
            SQL_SUCCESS);
  for (SQLHSTMT stmt : {SQLHSTMT(first), SQLHSTMT(second)}) {
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, SQLHDESC(shared), 0), SQL_SUCCESS);
    SQLHDESC used = nullptr;
    SQLGetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, &used, 0, nullptr);
    EXPECT_EQ(used, SQLHDESC(shared));
  }
  ASSERT_EQ(open(first, "SELECT n FROM descr_t WHERE n = 1"), SQL_SUCCESS) << first.message();
  ASSERT_EQ(open(second, "SELECT n * 10 FROM descr_t WHERE n = 2"), SQL_SUCCESS);
  // Both cursors write into the same variable, so each value is checked before the other statement
  // fetches: first 1, then 2 * 10 = 20.
  ASSERT_EQ(SQLFetch(first), SQL_SUCCESS) << first.message();
  EXPECT_EQ(n, 1);
  ASSERT_EQ(SQLFetch(second), SQL_SUCCESS) << second.message();
  EXPECT_EQ(n, 20);

  // A field set on the shared descriptor while both cursors are open applies to the next fetch.
  SQLBIGINT wide = 0;
  // The type goes first, because setting it unbinds the record; the pointer set afterwards binds
  // it again to the wider variable. In the opposite order the fetch would have nowhere to write
  // and the value would stay 0.
  SQLSetDescField(shared, 1, SQL_DESC_CONCISE_TYPE, SQLPOINTER(SQL_C_SBIGINT), 0);
  SQLSetDescField(shared, 1, SQL_DESC_DATA_PTR, &wide, 0);
  SQLCloseCursor(first);
  ASSERT_EQ(open(first, "SELECT n FROM descr_t WHERE n = 2"), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(first), SQL_SUCCESS) << first.message();
  EXPECT_EQ(wide, 2);

  // Freed, it leaves both statements with their implicit descriptors, which bind nothing.
  SQLCloseCursor(first);
  SQLCloseCursor(second);
  ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_DESC, shared), SQL_SUCCESS);
  SQLHDESC used = nullptr;
  SQLGetStmtAttr(second, SQL_ATTR_APP_ROW_DESC, &used, 0, nullptr);
  EXPECT_NE(used, SQLHDESC(shared));
  // Starts at -1, so that the 0 must come from the call.
  SQLSMALLINT count = -1;
  SQLGetDescField(used, 0, SQL_DESC_COUNT, &count, 0, nullptr);
  EXPECT_EQ(count, 0);
}

// Gives a text field as a string, or the word error when the call fails. A field longer than 127
// bytes would come back cut, since a warning counts as success here.
std::string textField(SQLHDESC desc, SQLSMALLINT record, SQLSMALLINT field) {
  char text[128] = {};
  SQLINTEGER length = 0;
  const SQLRETURN rc = SQLGetDescField(desc, record, field, text, sizeof text, &length);
  return SQL_SUCCEEDED(rc) ? std::string(text) : "error";
}

// The row descriptor of a prepared query reads the server's description; one of another statement
// has no records, and one of a statement never prepared none to give.
TEST_F(DescriptorsOnDerby, TheRowDescriptorTellsWhatTheServerDescribed) {
  const Stmt stmt(dbc);
  SQLHDESC ird = nullptr;
  // The handle is fetched before the prepare and kept throughout: the same IRD follows the
  // statement from undescribed to described and on to its next SQL text.
  SQLGetStmtAttr(stmt, SQL_ATTR_IMP_ROW_DESC, &ird, 0, nullptr);
  EXPECT_EQ(get(ird, 0, SQL_DESC_COUNT), unreadable);
  EXPECT_EQ(diagnosticsOf(SQL_HANDLE_DESC, ird).at(0).sqlstate, "HY007");

  ASSERT_EQ(SQLPrepare(stmt,
                       sqlText("SELECT n, d, CAST('x' AS VARCHAR(20)) AS v, "
                               "CURRENT_TIMESTAMP AS t FROM descr_t"),
                       SQL_NTS),
            SQL_SUCCESS)
      << stmt.message();
  EXPECT_EQ(get(ird, 0, SQL_DESC_COUNT), 4);
  const struct {
    SQLSMALLINT record;
    SQLSMALLINT field;
    SQLLEN value;
  } numbers[] = {
      {1, SQL_DESC_CONCISE_TYPE, SQL_INTEGER},
      {1, SQL_DESC_NULLABLE, SQL_NULLABLE},
      {1, SQL_DESC_UNSIGNED, SQL_FALSE},
      {2, SQL_DESC_TYPE, SQL_DECIMAL},
      {2, SQL_DESC_PRECISION, 9},
      {2, SQL_DESC_SCALE, 3},
      {2, SQL_DESC_OCTET_LENGTH, 11},
      {3, SQL_DESC_CONCISE_TYPE, SQL_VARCHAR},
      {3, SQL_DESC_LENGTH, 20},
      {3, SQL_DESC_NULLABLE, SQL_NO_NULLS},
      {4, SQL_DESC_TYPE, SQL_DATETIME},
      {4, SQL_DESC_CONCISE_TYPE, SQL_TYPE_TIMESTAMP},
      {4, SQL_DESC_DATETIME_INTERVAL_CODE, SQL_CODE_TIMESTAMP},
  };
  for (const auto& [record, field, value] : numbers) {
    // The DECIMAL(9,3) column has an octet length of 11, its 9 digits with a sign and a decimal
    // point. The timestamp shows the two ways to read a type: the verbose SQL_DATETIME with a
    // subcode, or the concise type alone.
    EXPECT_EQ(get(ird, record, field), value) << "column " << record << ", field " << field;
  }
  // An unquoted name is folded to upper case, so n is reported as N.
  EXPECT_EQ(textField(ird, 1, SQL_DESC_NAME), "N");
  EXPECT_EQ(textField(ird, 3, SQL_DESC_LABEL), "V");
  EXPECT_EQ(textField(ird, 2, SQL_DESC_TYPE_NAME), "DECIMAL");
  EXPECT_EQ(textField(ird, 3, SQL_DESC_LITERAL_PREFIX), "'");
  EXPECT_EQ(textField(ird, 1, SQL_DESC_LITERAL_PREFIX), "");
  EXPECT_EQ(textField(ird, 1, SQL_DESC_BASE_TABLE_NAME), "DESCR_T");
  EXPECT_EQ(textField(ird, 1, SQL_DESC_BASE_COLUMN_NAME), "N");
  EXPECT_EQ(textField(ird, 1, SQL_DESC_SCHEMA_NAME), "APP");
  EXPECT_EQ(textField(ird, 1, SQL_DESC_TABLE_NAME), "DESCR_T");
  // SQLColAttribute answers as the record does, the table's name too where the query gives the
  // table no name of its own.
  for (const SQLUSMALLINT field : {SQL_DESC_TABLE_NAME, SQL_DESC_BASE_TABLE_NAME,
                                   SQL_DESC_SCHEMA_NAME, SQL_DESC_BASE_COLUMN_NAME}) {
    char text[128] = {};
    SQLSMALLINT length = 0;
    EXPECT_EQ(SQLColAttribute(stmt, 1, field, text, sizeof text, &length, nullptr), SQL_SUCCESS);
    EXPECT_EQ(std::string(text), textField(ird, 1, field)) << "field " << field;
  }
  EXPECT_EQ(get(ird, 1, SQL_DESC_UPDATABLE), SQL_ATTR_READWRITE_UNKNOWN);
  EXPECT_EQ(get(ird, 5, SQL_DESC_TYPE), unreadable);
  // The get above can't tell an error from a missing record, so this call checks the return code
  // itself.
  EXPECT_EQ(SQLGetDescField(ird, 5, SQL_DESC_TYPE, nullptr, 0, nullptr), SQL_NO_DATA);

  // A statement without a result: while its prepare waits for the execute it counts no columns,
  // and once it has run there is nothing to read.
  ASSERT_EQ(SQLPrepare(stmt, sqlText("DELETE FROM descr_t WHERE n = 2"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(get(ird, 0, SQL_DESC_COUNT), 0);
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt))) << stmt.message();
  EXPECT_EQ(SQLGetDescField(ird, 0, SQL_DESC_COUNT, nullptr, 0, nullptr), SQL_NO_DATA);
}

// A description the server gives again in the same bytes is not read again; one that differs in
// any way, the same text after its table changed among them, is read afresh, however the
// statements alternate.
TEST_F(DescriptorsOnDerby, AStatementIsDescribedAsTheServerDescribesItNow) {
  const Stmt stmt(dbc), other(dbc);
  // Prepares the text and sums up the result as the column count with the last column's name and
  // type code. For SELECT * that is "2 D 3": two columns, the last one D, of type 3, SQL_DECIMAL.
  // It returns a string, so it uses EXPECT, as ASSERT needs a void function.
  const auto described = [&](const char* sql) {
    EXPECT_EQ(SQLPrepare(stmt, sqlText(sql), SQL_NTS), SQL_SUCCESS) << sql << stmt.message();
    SQLSMALLINT count = 0;
    SQLNumResultCols(stmt, &count);
    SQLHDESC ird = nullptr;
    SQLGetStmtAttr(stmt, SQL_ATTR_IMP_ROW_DESC, &ird, 0, nullptr);
    return std::to_string(count) + " " + textField(ird, count, SQL_DESC_NAME) + " " +
           std::to_string(get(ird, count, SQL_DESC_CONCISE_TYPE));
  };
  const char* all = "SELECT * FROM descr_t";
  const struct {
    const char* change;  // run on another statement first, when given
    const char* sql;
    std::string description;
  } cases[] = {
      {nullptr, all, "2 D 3"},
      {nullptr, "SELECT n FROM descr_t", "1 N 4"},
      {nullptr, "SELECT d, n AS m FROM descr_t", "2 M 4"},
      {nullptr, "SELECT CAST(n AS SMALLINT) AS s FROM descr_t", "1 S 5"},
      // The same length, and the same bytes but for the last column's name.
      {nullptr, "SELECT n AS a, d AS b FROM descr_t", "2 B 3"},
      {nullptr, "SELECT n AS a, d AS c FROM descr_t", "2 C 3"},
      {nullptr, all, "2 D 3"},
      {"ALTER TABLE descr_t ADD COLUMN extra VARCHAR(10)", all, "3 EXTRA 12"},
      {nullptr, "SELECT n FROM descr_t", "1 N 4"},
      {"ALTER TABLE descr_t DROP COLUMN extra", all, "2 D 3"},
      {nullptr, all, "2 D 3"},
  };
  // The order of the cases is the point: each text is prepared over whatever description the one
  // before it left on the same statement. The ALTERs run on the other statement, so this one gets
  // no local hint that its table changed.
  for (const auto& [change, sql, description] : cases) {
    if (change) {
      ASSERT_TRUE(SQL_SUCCEEDED(open(other, change))) << change << other.message();
    }
    EXPECT_EQ(described(sql), description) << sql << " after " << (change ? change : "nothing");
  }
}

// The same bytes of a description, from a sender that states another code page for them, are read
// again in that page, and the description kept before them still serves its own statement.
TEST_F(Descriptors, TheSameDescriptionInAnotherCodePageIsReadInThatPage) {
  const std::vector<Column> columns = {{"CAFÉ", WireType::Varchar, 10}};
  // Both statements are answered with the same column, and the second answer also states code page
  // 819, which is ISO-8859-1.
  server.on("FROM menu", {.query = {.columns = columns}});
  server.on("FROM carte", {.query = {.columns = columns}, .descriptionMixedCodePage = 819});
  const auto nameOf = [&](const char* sql) {
    EXPECT_EQ(SQLPrepare(stmt, sqlText(sql), SQL_NTS), SQL_SUCCESS) << sql << stmt.message();
    SQLCHAR name[32] = {};
    SQLSMALLINT length = 0;
    EXPECT_EQ(
        SQLDescribeCol(stmt, 1, name, sizeof name, &length, nullptr, nullptr, nullptr, nullptr),
        SQL_SUCCESS)
        << sql << stmt.message();
    return std::string(reinterpret_cast<char*>(name));
  };
  // The two bytes of É in UTF-8 are two characters of ISO-8859-1, the second a control.
  const struct {
    const char* sql;
    std::string name;
  } cases[] = {
      {"SELECT * FROM menu", "CAFÉ"},
      {"SELECT * FROM carte", "CAF\u00C3\u0089"},
      {"SELECT * FROM menu", "CAFÉ"},
      {"SELECT * FROM carte", "CAF\u00C3\u0089"},
  };
  // The alternation shows that reading the bytes one way doesn't spoil the other. In UTF-8 the
  // second name takes seven bytes: three for CAF and two for each of the two characters that
  // follow.
  for (const auto& [sql, name] : cases) EXPECT_EQ(nameOf(sql), name) << sql;
}

// A date or time is as long as its C structure, and a floating-point precision counts what its
// radix counts: bits with a radix of 2, digits with 10. SQLColAttribute and the row descriptor
// agree.
TEST_F(DescriptorsOnDerby, DatesAndFloatsAreMeasuredInTheUnitsThatOdbcGives) {
  const struct {
    const char* keywords;
    SQLLEN radix, realPrecision, doublePrecision;
  } radixes[] = {{"", 2, 24, 53}, {"FloatPrecRadix=10;", 10, 7, 15}};
  // The radix is chosen by a connection keyword, so each pass opens a connection of its own. A
  // REAL has 24 bits of precision or 7 decimal digits, a DOUBLE 53 or 15.
  for (const auto& r : radixes) {
    SCOPED_TRACE(r.keywords);
    Env otherEnv;
    Dbc other(otherEnv);
    ASSERT_EQ(driverConnect(other, Derby::shared().connectionString() + r.keywords), SQL_SUCCESS)
        << other.message();
    const Stmt stmt(other);
    ASSERT_EQ(SQLPrepare(stmt,
                         sqlText("SELECT CURRENT_DATE, CURRENT_TIME, CURRENT_TIMESTAMP, "
                                 "CAST(1 AS REAL), CAST(1 AS DOUBLE) FROM descr_t"),
                         SQL_NTS),
              SQL_SUCCESS)
        << stmt.message();
    SQLHDESC ird = nullptr;
    SQLGetStmtAttr(stmt, SQL_ATTR_IMP_ROW_DESC, &ird, 0, nullptr);
    const struct {
      SQLUSMALLINT column;
      SQLUSMALLINT field;
      SQLLEN value;
    } cases[] = {
        {1, SQL_DESC_OCTET_LENGTH, sizeof(SQL_DATE_STRUCT)},
        {2, SQL_DESC_OCTET_LENGTH, sizeof(SQL_TIME_STRUCT)},
        {3, SQL_DESC_OCTET_LENGTH, sizeof(SQL_TIMESTAMP_STRUCT)},
        {4, SQL_DESC_OCTET_LENGTH, sizeof(SQLREAL)},
        {5, SQL_DESC_OCTET_LENGTH, sizeof(SQLDOUBLE)},
        {4, SQL_DESC_NUM_PREC_RADIX, r.radix},
        {5, SQL_DESC_NUM_PREC_RADIX, r.radix},
        {4, SQL_DESC_PRECISION, r.realPrecision},
        {5, SQL_DESC_PRECISION, r.doublePrecision},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "column " << c.column << ", field " << c.field);
      SQLLEN attribute = -1;
      ASSERT_EQ(SQLColAttribute(stmt, c.column, c.field, nullptr, 0, nullptr, &attribute),
                SQL_SUCCESS)
          << stmt.message();
      EXPECT_EQ(attribute, c.value) << "SQLColAttribute";
      // The two calls differ in signedness, SQLColAttribute taking unsigned column and field
      // numbers and SQLGetDescField signed ones, hence the casts.
      EXPECT_EQ(get(ird, SQLSMALLINT(c.column), SQLSMALLINT(c.field)), c.value) << "the descriptor";
    }
  }
}

// SQLBindCol gives SQL_C_NUMERIC the default scale 0; the row descriptor's precision and scale
// say what the value is converted to.
TEST_F(DescriptorsOnDerby, TheRowDescriptorGivesANumericItsScale) {
  const Stmt stmt(dbc);
  SQL_NUMERIC_STRUCT value{};
  ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_NUMERIC, &value, sizeof value, nullptr), SQL_SUCCESS);
  SQLHDESC ard = nullptr;
  SQLGetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr);
  // Runs a query, fetches one row and gives the scale, sign and magnitude of the bound numeric.
  // The digits are stored least significant byte first, so the loop goes down from byte 7: 12345
  // is 0x3039, with 0x39 in val[0] and 0x30 in val[1]. The upper eight bytes aren't looked at,
  // which the small values here allow.
  const auto fetched = [&](const char* sql) {
    EXPECT_EQ(open(stmt, sql), SQL_SUCCESS) << stmt.message();
    EXPECT_TRUE(SQL_SUCCEEDED(SQLFetch(stmt))) << stmt.message();
    SQLCloseCursor(stmt);
    uint64_t magnitude = 0;
    for (int i = 7; i >= 0; --i) magnitude = magnitude << 8 | value.val[i];
    return std::tuple(int(value.scale), int(value.sign), magnitude);
  };
  // With scale 0 the fraction of 12.345 is cut off and 12 remains.
  EXPECT_EQ(fetched("SELECT d FROM descr_t WHERE n = 1"), std::tuple(0, 1, 12u));

  const struct {
    SQLSMALLINT precision, scale;
    const char* sql;
    std::tuple<int, int, uint64_t> expected;
  } cases[] = {
      {9, 3, "SELECT d FROM descr_t WHERE n = 1", {3, 1, 12345}},
      {9, 1, "SELECT d FROM descr_t WHERE n = 1", {1, 1, 123}},
      {5, 4, "SELECT d FROM descr_t WHERE n = 2", {4, 0, 5000}},
  };
  // The pointer is set after the precision and scale, since changing either unbinds the column. At
  // scale 1, 12.345 becomes 123, cut and not rounded; at scale 4, -0.5 becomes 5000 with sign 0,
  // which means negative.
  for (const auto& [precision, scale, sql, expected] : cases) {
    SQLSetDescField(ard, 1, SQL_DESC_PRECISION, SQLPOINTER(intptr_t(precision)), 0);
    SQLSetDescField(ard, 1, SQL_DESC_SCALE, SQLPOINTER(intptr_t(scale)), 0);
    SQLSetDescField(ard, 1, SQL_DESC_DATA_PTR, &value, 0);
    EXPECT_EQ(fetched(sql), expected) << "scale " << scale;
  }
}

// Derby sends some columns otherwise at a query's open than its prepare described them, each the
// same column all the same: a fixed-length binary one in the varying form at twice its length, a
// fixed-length character one in the varying form, a LOB at its greatest length. After each
// execute the query is described as its prepare described it, names included.
TEST_F(DescriptorsOnDerby, AQueryIsDescribedAfterItsExecuteAsItsPrepareDescribedIt) {
  const std::string table = createOwnTable(
      "descr_forms_",
      "c CHAR(5), cb CHAR(5) FOR BIT DATA, vb VARCHAR(5) FOR BIT DATA, cl CLOB(1K), bl BLOB(1K), "
      "d DECIMAL(5,2) NOT NULL",
      "('a', X'01', X'02', 'x', NULL, 1.5)");
  const Stmt stmt(dbc);
  // Joins the name, type, size, octet length and nullability of every column into one string, so a
  // single comparison covers the whole description.
  const auto described = [&] {
    SQLSMALLINT count = 0;
    SQLNumResultCols(stmt, &count);
    std::string description;
    for (SQLUSMALLINT column = 1; column <= count; ++column) {
      SQLCHAR name[32] = {};
      SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
      SQLULEN size = 0;
      SQLLEN octets = 0;
      SQLDescribeCol(stmt, column, name, sizeof name, &nameLength, &type, &size, &digits,
                     &nullable);
      SQLColAttribute(stmt, column, SQL_DESC_OCTET_LENGTH, nullptr, 0, nullptr, &octets);
      description += reinterpret_cast<char*>(name) + (" " + std::to_string(type)) + " " +
                     std::to_string(size) + " " + std::to_string(octets) + " " +
                     std::to_string(nullable) + ", ";
    }
    return description;
  };
  for (const char* select : {"*", "cb, X'0A0B' AS lit, X'00' || cb AS joined, 'abc' AS word",
                             "MIN(cb) AS low, MAX(c) AS high, COUNT(*) AS n"}) {
    const std::string sql = std::string("SELECT ") + select + " FROM " + table;
    ASSERT_EQ(SQLPrepare(stmt, sqlText(sql), SQL_NTS), SQL_SUCCESS) << sql << stmt.message();
    // Taken before the first execute, this is the reference for both rounds.
    const std::string prepared = described();
    // The second round executes the same prepared statement after its cursor was closed, so a
    // description altered by the first open would show here too. The fetch makes sure that the row
    // can still be read.
    for (int execute = 1; execute <= 2; ++execute) {
      ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << sql << stmt.message();
      EXPECT_EQ(described(), prepared) << sql << ", execute " << execute;
      EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS) << sql << stmt.message();
      ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
    }
  }
  SQLExecDirect(stmt, sqlText("DROP TABLE " + table), SQL_NTS);
}

}  // namespace
}  // namespace zn8::test
