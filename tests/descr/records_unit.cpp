// What needs a described statement or a request: IRD fields, input data descriptors, addresses.
#include "api/handle_table.h"
#include "descr/descr.h"
#include "diag/diag.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

// Checks descriptor behaviour that needs a look behind the handles: the fixture connects to a
// scripted server, resolves its statement handle to the driver's own block, and lets tests plant
// state there and call internal functions beside the ODBC ones. For result columns, prepareSelect
// plants a description that is then read through the IRD. For parameters, bind fills an
// application and an implementation record, and build turns the pairs into the input description.
// The last test needs no connection and computes bound addresses on a bare descriptor.
class Records : public testing::Test {
 protected:
  SQLHDBC connected() {
    EXPECT_EQ(driverConnect(hDbc, server.connectionString()), SQL_SUCCESS) << hDbc.message();
    return hDbc;
  }
  cliStmt& blockOf(SQLHSTMT handle) {
    return *CLI_dstLookupStmt(*findConnection(valueOf(hDbc)), valueOf(handle));
  }

  // Puts the statement into the state that a prepare leaves, without a server. Each call makes a
  // new description, and its extended entries are sized to match the columns because tests index
  // them by the same number.
  void prepareSelect(const Vector<DDEntry>& columns) {
    stmt.flState.set(cliStmtState::Prepared);
    stmt.sStmtType = StmtType::Select;
    stmt.pDescribeDD = makeShared<dataDescriptor>();
    stmt.pDescribeDD->entries = columns;
    stmt.pDescribeDD->extended.resize(columns.size());
    stmt.pDescribeDD->describeLevel = DescribeLevel::Extended;
  }
  SQLLEN get(SQLHDESC desc, SQLSMALLINT record, SQLSMALLINT field) {
    SQLLEN value = 0;
    EXPECT_EQ(SQLGetDescField(desc, record, field, &value, 0, nullptr), SQL_SUCCESS) << field;
    return value;
  }

  // Parameter numbers start at 1, and the statement's count grows to the highest number bound, so
  // binding an earlier one again doesn't lower it.
  void bind(int16_t number, CType cType, SqlddType type, SQLLEN length, int16_t scale = 0) {
    CLI_descrSetAppRec(*stmt.pAPD, number, {.CType = cType});
    CLI_descrSetImpRec(*stmt.pIPDExternal, number,
                       {.SQLDDType = nullable(type), .Scale = scale, .Length = length});
    stmt.iNumParams = std::max<int32_t>(stmt.iNumParams, number);
  }
  // Clears the diagnostics first, so the SQLSTATE belongs to this build alone; it is empty on
  // success.
  std::string build() {
    CLI_errClearDiags(stmt.diag);
    CLI_ddBuildParamDD(stmt, stmt.diag);
    return hStmt.sqlstate();
  }

  ScriptedServer server;
  Env env;
  Dbc hDbc{env};
  // Initialising this member is what connects hDbc, so the server, environment and connection must
  // be declared above it, and the block and IRD handle taken from it below.
  Stmt hStmt{connected()};
  cliStmt& stmt = blockOf(hStmt);
  SQLHDESC ird = stmt.pIRD->hDescr;
};

TEST_F(Records, TheIRDReportsTheServersDescription) {
  EXPECT_EQ(SQLGetDescField(ird, 0, SQL_DESC_COUNT, nullptr, 0, nullptr), SQL_ERROR);
  prepareSelect({{nullable(SQLDD_DECIMAL), decimalLength(10, 2)},
                 {SQLDD_VCDBCS, 20},
                 {SQLDD_TIMESTAMP_TIMEZONE, timeZoneLengthBias + 32}});
  stmt.pDescribeDD->extended[0].name = "PRICE";
  EXPECT_EQ(get(ird, 0, SQL_DESC_COUNT), 3);
  // The 20 counts double-byte characters, so the column has 40 octets. Its type was given without
  // nullable(), hence SQL_NO_NULLS.
  EXPECT_EQ(get(ird, 2, SQL_DESC_OCTET_LENGTH), 40);
  EXPECT_EQ(get(ird, 2, SQL_DESC_NULLABLE), SQL_NO_NULLS);
  EXPECT_EQ(get(ird, 3, SQL_DESC_LENGTH), 32);

  SQLCHAR name[4];
  SQLSMALLINT nameLength, type, precision, scale, isNullable;
  SQLLEN octets;
  EXPECT_EQ(SQLGetDescRec(ird, 1, name, sizeof name, &nameLength, &type, nullptr, &octets,
                          &precision, &scale, &isNullable),
            SQL_SUCCESS_WITH_INFO);
  // Four bytes hold three characters and the terminator, while the name length still reports all 5
  // of PRICE. The 12 octets are 10 digits, a sign and a decimal point.
  EXPECT_STREQ(reinterpret_cast<char*>(name), "PRI");
  EXPECT_EQ(std::tuple(nameLength, type, octets, precision, scale, isNullable),
            std::tuple(5, SQL_DECIMAL, 12, 10, 2, SQL_NULLABLE));

  ASSERT_EQ(SQLCopyDesc(ird, stmt.pIPDExternal->hDescr), SQL_SUCCESS);
  EXPECT_EQ(get(stmt.pIPDExternal->hDescr, 2, SQL_DESC_LENGTH), 20);

  // The description is still in place; the statement type alone turns the answer into SQL_NO_DATA.
  stmt.sStmtType = StmtType::Insert;
  EXPECT_EQ(SQLGetDescField(ird, 0, SQL_DESC_COUNT, nullptr, 0, nullptr), SQL_NO_DATA);
}

TEST_F(Records, ANestedDescriptorOutlivesItsDescriptionButNotItsParent) {
  prepareSelect({{SQLDD_ROW}, {SQLDD_INT4_BE, 4}});
  auto fields = makeShared<dataDescriptor>();
  fields->entries = {{SQLDD_VCMIXED, 7}};
  stmt.pDescribeDD->extended[0].rowFields = std::move(fields);
  EXPECT_EQ(get(ird, 2, SQL_DESC_ROW_DESC), 0);
  const auto nested = SQLHDESC(get(ird, 1, SQL_DESC_ROW_DESC));
  // Asking twice must give the same handle, not a second descriptor.
  EXPECT_EQ(SQLHDESC(get(ird, 1, SQL_DESC_ROW_DESC)), nested);

  prepareSelect({{SQLDD_INT4_BE, 4}});
  EXPECT_EQ(get(nested, 1, SQL_DESC_LENGTH), 7);
  // This ends the statement's block, so stmt and ird must not be used after it.
  SQLFreeStmt(hStmt, SQL_DROP);
  EXPECT_EQ(SQLGetDescField(nested, 0, SQL_DESC_COUNT, nullptr, 0, nullptr), SQL_INVALID_HANDLE);
}

TEST_F(Records, ParametersAreDescribedFromTheirBindings) {
  bind(1, CType::Long, SQLDD_INT4_LE, 0);
  bind(2, CType::PackedDecimal, SQLDD_DECIMAL, 10, 2);
  bind(3, CType::Char, SQLDD_LOBCMIXED, 100000);
  ASSERT_EQ(build(), "");
  const dataDescriptor& dd = *stmt.pInputDD;
  // The description counts from 0 and the records from 1, so parameter 1 is dd[0] and parameter 3
  // is app[3]. The integer was bound with length 0 and gets its 4 bytes from its type.
  EXPECT_EQ(dd[0], (DDEntry{nullable(SQLDD_INT4_LE), 4}));
  EXPECT_EQ(dd[1], (DDEntry{nullable(SQLDD_DECIMAL), decimalLength(10, 2)}));
  EXPECT_EQ(dd.lobCount, 1u);
  EXPECT_TRUE(stmt.pAPD->app[3].iDDEntry->convertible());

  SQLSetDescField(stmt.pIPDExternal->hDescr, 2, SQL_DESC_SCALE, SQLPOINTER(1), 0);
  EXPECT_FALSE(stmt.flDescState.any(inputDDValid));
  EXPECT_EQ(build(), "07001") << "a changed record counts only once it is confirmed";
  bind(2, CType::Long, SQLDD_DATE, 0);
  EXPECT_EQ(build(), "07006");
}

TEST_F(Records, DescribedParametersKeepTheServersPrecision) {
  bind(1, CType::PackedDecimal, SQLDD_INT4_LE, 0);
  stmt.pDescribedInputDD = makeShared<dataDescriptor>();
  stmt.pDescribedInputDD->entries = {{nullable(SQLDD_DECIMAL), decimalLength(7, 3)}};
  ASSERT_EQ(CLI_ddBuildDescribedParamDD(stmt, stmt.diag), SQL_SUCCESS);
  // The binding called the parameter an integer, but the server's DECIMAL(7,3) decides.
  EXPECT_EQ((*stmt.pInputDD)[0].length, decimalLength(7, 3));

  stmt.sStmtType = StmtType::Call;
  // The return marker takes record 1 and keeps its bound type, so the first described parameter
  // moves to record 2.
  stmt.fReturnMarker = true;
  CLI_ddFillImpDescriptor(*stmt.pDescribedInputDD, *stmt.pIPDExternal, stmt);
  EXPECT_EQ(stmt.pIPDExternal->imp[1].SQLDDType, nullable(SQLDD_INT4_LE));
  EXPECT_EQ(stmt.pIPDExternal->imp[2].Scale, 3);
}

TEST_F(Records, ASharedAPDNeverServesAStaleConversion) {
  Stmt hOther(hDbc);
  cliStmt& other = blockOf(hOther);
  {
    Desc shared(hDbc);
    for (cliStmt* user : {&stmt, &other})
      ASSERT_EQ(CLI_descrSetStmtAppDesc(*user, DescKind::APD, shared, user->diag), SQL_SUCCESS);
    bind(1, CType::Long, SQLDD_INT4_LE, 0);
    // Marked as built by hand, so that the build on the first statement has something to
    // invalidate in the other user of the APD.
    other.flDescState.set(DescState::BuiltFromBindings);
    ASSERT_EQ(build(), "");
    EXPECT_FALSE(other.flDescState.any(inputDDValid));
    SQLSetDescField(shared, 1, SQL_DESC_TYPE, SQLPOINTER(SQL_C_CHAR), 0);
    EXPECT_FALSE(stmt.flDescState.any(inputDDValid));
    // A copy into the descriptor, and using another, change the conversion as much.
    Desc from(hDbc);
    SQLSetDescField(from, 1, SQL_DESC_TYPE, SQLPOINTER(SQL_C_LONG), 0);
    // Every change below needs a valid description to spoil, so it is rebuilt and asserted before
    // each.
    ASSERT_EQ(build(), "");
    ASSERT_TRUE(stmt.flDescState.any(inputDDValid));
    ASSERT_EQ(SQLCopyDesc(from, shared), SQL_SUCCESS);
    EXPECT_FALSE(stmt.flDescState.any(inputDDValid));
    ASSERT_EQ(build(), "");
    ASSERT_TRUE(stmt.flDescState.any(inputDDValid));
    ASSERT_EQ(CLI_descrSetStmtAppDesc(stmt, DescKind::APD, from, stmt.diag), SQL_SUCCESS);
    EXPECT_FALSE(stmt.flDescState.any(inputDDValid));
  }
  // The scope has freed both explicit descriptors, and each statement is back on its own implicit
  // APD. One statement's implicit descriptor can't be lent to another, as the next call shows.
  EXPECT_EQ(stmt.pAPD, &stmt.implicitAPD);
  EXPECT_EQ(other.pAPD, &other.implicitAPD);
  EXPECT_EQ(CLI_descrSetStmtAppDesc(stmt, DescKind::ARD, other.pARD->hDescr, stmt.diag), SQL_ERROR);
  EXPECT_EQ(hStmt.sqlstate(), "HY017");
}

TEST(BoundAddresses, EachPointerMovesOnItsOwn) {
  SQLLEN memory[64];
  SQLLEN offset = 16;
  cliDescriptor desc;
  desc.pBindOffsetPtr = &offset;
  cliAppDescRecord record{.CType = CType::Char, .iBufferLength = 10, .OctetLengthPtr = memory};
  EXPECT_EQ(desc.addressesOf(record, 3).data, nullptr);
  // With no indicator pointer set, the length pointer stands in for it. The offset of 16 bytes is
  // two SQLLENs, and row 3 adds three more. The unset data pointer above stays null in spite of
  // the offset.
  EXPECT_EQ(desc.addressesOf(record, 3).indicator, memory + 2 + 3);

  auto* bytes = reinterpret_cast<uint8_t*>(memory);
  record.pBuffer = bytes;
  record.Cardinality = 4;
  // Bound by column, a row holds 4 elements of 10 bytes, so element 1 of row 3 lies at (3 * 4 + 1)
  // * 10 = 130.
  EXPECT_EQ(desc.addressesOf(record, 3, 1).data, bytes + 16 + 130);
  desc.iBindType = 80;
  // Bound by row, each row is 80 bytes: 3 * 80 = 240, and the element adds 10. For the lengths the
  // same 240 bytes are 30 SQLLENs, and the element adds one.
  EXPECT_EQ(desc.addressesOf(record, 3, 1).data, bytes + 16 + 240 + 10);
  EXPECT_EQ(desc.addressesOf(record, 3, 1).octetLength, memory + 2 + 30 + 1);
}

}  // namespace
}  // namespace zn8::test
