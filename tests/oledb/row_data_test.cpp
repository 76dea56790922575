// SQLGetRowDataOLEDB on the real server: a row's values into bindings of every OLE DB type, with
// their statuses and lengths, the values that the interface hands out and their release, and the
// data errors that make the call fail while the other bindings are still served.
#include <gmock/gmock.h>

#include <cmath>
#include <functional>

#include "oledb/support.h"

namespace zn8::test {
namespace {

// The values are column ordinals, which count from 1 in the order of the CREATE TABLE below. A
// column added to one must be added at the same place in the other.
enum Column : DBORDINAL {
  Small = 1,
  Int,
  Big,
  Real,
  Double,
  Decimal,
  Char,
  VarChar,
  Date,
  Time,
  Timestamp,
  Bytes,
  Null,
  Large,
  LongText,
};

// The provider's callbacks: buffers from the C heap, and an "object" that is the buffer itself.
struct Provider {
  int created = 0;
  // Both start at -1, so a callback that didn't run can be told from one given 0.
  int32_t lastLength = -1;
  int32_t lastWide = -1;

  // malloc(0) may return null, which would look like a failed allocation, so an empty buffer still
  // gets one byte.
  static void* allocBuffer(void*, uint32_t size) { return std::malloc(size == 0 ? 1 : size); }
  static void* createObject(void* context, SQLHSTMT, int32_t inMemory, void* data, int32_t length,
                            int32_t, int32_t wide) {
    auto& self = *static_cast<Provider*>(context);
    ++self.created;
    self.lastLength = length;
    self.lastWide = wide;
    // The data buffer itself becomes the object, so whoever reads it from the row must release it
    // with std::free, to match allocBuffer.
    return inMemory ? data : nullptr;
  }
};

class RowData : public testing::Test {
 protected:
  // Runs once for the whole suite, on a connection of its own. The tests read the table and don't
  // change it, so they can share it.
  static void SetUpTestSuite() {
    Env env;
    OleDbConnection dbc(env);
    // The result is ignored, since on a first run there is no table to drop.
    run(dbc, "DROP TABLE OLEDB_TYPES");
    ASSERT_EQ(run(dbc,
                  "CREATE TABLE OLEDB_TYPES (si SMALLINT, i INTEGER, bi BIGINT, r REAL, d DOUBLE, "
                  "amount DECIMAL(31,2), c CHAR(10), vc VARCHAR(10), dt DATE, tm TIME, "
                  "ts TIMESTAMP, vb VARCHAR(8) FOR BIT DATA, nul INTEGER, big INTEGER, "
                  "lt VARCHAR(40))"),
              SQL_SUCCESS);
    // A single row, with values picked for the cases below: 70000 is beyond a SMALLINT, the last
    // text has 29 characters, and the decimal 12345.67 is stored as 1234567 with scale 2.
    ASSERT_EQ(run(dbc,
                  "INSERT INTO OLEDB_TYPES VALUES (12, 123456, 9000000000, 1.5, 2.25, 12345.67, "
                  "'abc', 'hello', '2024-02-29', '13:45:07', '2024-02-29 13:45:07.123456', "
                  "X'DEADBEEF', NULL, 70000, 'a long text that will not fit')"),
              SQL_SUCCESS);
  }

  // Leaves each test with an open cursor, one fetched row, and that row's handle in `row`, which
  // read() depends on.
  void SetUp() override {
    ASSERT_EQ(SQLExecDirect(stmt, sqlText("SELECT * FROM OLEDB_TYPES"), SQL_NTS), SQL_SUCCESS);
    // The fetch writes the handle through this pointer, so it is set first.
    info.rghRows = &row;
    ASSERT_EQ(SQLFetchOLEDB(stmt, 0, 0, 1, &info, 0), SQL_SUCCESS) << stmt.message();
    ASSERT_EQ(info.cRowsObtained, 1U);
  }

  // The caller binds its columns first; prepare() then yields the binding pointers for the call.
  // Several reads may follow one fetch, since the row is named by its handle.
  SQLRETURN read(ConsumerRow& buffer, uint32_t flags = 0) {
    DBBINDING** bindings = buffer.prepare();
    return SQLGetRowDataOLEDB(stmt, flags, row, buffer.count(), bindings, buffer.data(), &provider,
                              Provider::createObject, Provider::allocBuffer);
  }

  Env env;
  OleDbConnection dbc{env};
  Stmt stmt{dbc};
  cliOledbFetchInfo info{};
  HROW row = 0;
  Provider provider;
};

// Takes a count so that a terminator inside the range takes part in the comparison.
std::u16string wide(const char16_t* text, size_t characters) { return {text, characters}; }

TEST_F(RowData, EveryTypeGetsItsValueStatusAndLength) {
  struct Case {
    const char* what;
    DBORDINAL column;
    DBTYPE type;
    // The room offered to the value. By-reference cases give 0, because the row then holds a
    // pointer to memory that the interface allocates.
    DBLENGTH maxLength;
    // The length reported is that of the whole converted value, without a terminator. The text cut
    // to 5 bytes arrives as "a lo" and a terminator, yet reports 29.
    DBLENGTH length;
    // Checks the value part, and frees what the interface handed out.
    std::function<void(ConsumerRow&)> check;
    DBSTATUS status = DBSTATUS_S_OK;
  };
  // CY counts ten-thousandths, so 123456 becomes 1234560000. DATE counts days from 30 December
  // 1899, which makes 29 February 2024 day 45351. BSTR, VARIANT and array cases report the size of
  // what sits in the row, 8 or 24, not the size of the text or bytes behind it.
  const std::vector<Case> cases = {
      {"I2", Small, DBTYPE_I2, 2, 2, [](ConsumerRow& r) { EXPECT_EQ(r.valueAs<int16_t>(0), 12); }},
      {"I4", Int, DBTYPE_I4, 4, 4,
       [](ConsumerRow& r) { EXPECT_EQ(r.valueAs<int32_t>(0), 123456); }},
      {"I8", Big, DBTYPE_I8, 8, 8,
       [](ConsumerRow& r) { EXPECT_EQ(r.valueAs<int64_t>(0), 9000000000); }},
      {"UI1", Small, DBTYPE_UI1, 1, 1,
       [](ConsumerRow& r) { EXPECT_EQ(r.valueAs<uint8_t>(0), 12); }},
      {"I1", Small, DBTYPE_I1, 1, 1, [](ConsumerRow& r) { EXPECT_EQ(r.valueAs<int8_t>(0), 12); }},
      {"UI2", Small, DBTYPE_UI2, 2, 2,
       [](ConsumerRow& r) { EXPECT_EQ(r.valueAs<uint16_t>(0), 12); }},
      {"UI4", Int, DBTYPE_UI4, 4, 4,
       [](ConsumerRow& r) { EXPECT_EQ(r.valueAs<uint32_t>(0), 123456U); }},
      {"UI8", Big, DBTYPE_UI8, 8, 8,
       [](ConsumerRow& r) { EXPECT_EQ(r.valueAs<uint64_t>(0), 9000000000U); }},
      {"R4", Real, DBTYPE_R4, 4, 4, [](ConsumerRow& r) { EXPECT_EQ(r.valueAs<float>(0), 1.5F); }},
      {"R8", Double, DBTYPE_R8, 8, 8,
       [](ConsumerRow& r) { EXPECT_EQ(r.valueAs<double>(0), 2.25); }},
      {"BOOL", Small, DBTYPE_BOOL, 2, 2,
       [](ConsumerRow& r) { EXPECT_EQ(r.valueAs<VARIANT_BOOL>(0), VARIANT_TRUE); }},
      {"CY", Int, DBTYPE_CY, 8, 8, [](ConsumerRow& r) { EXPECT_EQ(r.valueAs<CY>(0), 1234560000); }},
      {"DATE", Date, DBTYPE_DATE, 8, 8,
       [](ConsumerRow& r) { EXPECT_EQ(r.valueAs<DATE>(0), 45351.0); }},
      {"STR", VarChar, DBTYPE_STR, 20, 5,
       [](ConsumerRow& r) { EXPECT_STREQ(reinterpret_cast<char*>(r.value(0)), "hello"); }},
      {"STR of CHAR", Char, DBTYPE_STR, 20, 10,
       [](ConsumerRow& r) { EXPECT_STREQ(reinterpret_cast<char*>(r.value(0)), "abc       "); }},
      {"WSTR", VarChar, DBTYPE_WSTR, 20, 10,
       [](ConsumerRow& r) {
         // Six characters are compared, to include the terminator that the reported length of 10
         // bytes leaves out.
         EXPECT_EQ(wide(reinterpret_cast<char16_t*>(r.value(0)), 6), std::u16string(u"hello\0", 6));
       }},
      {"BYTES", Bytes, DBTYPE_BYTES, 8, 4,
       [](ConsumerRow& r) {
         EXPECT_EQ(std::memcmp(r.value(0), "\xDE\xAD\xBE\xEF", 4), 0);
         // Bytes get no terminator: the one after the fourth still has the buffer's fill.
         EXPECT_EQ(r.value(0)[4], 0xEE);
       }},
      {"DBDATE", Date, DBTYPE_DBDATE, 6, 6,
       [](ConsumerRow& r) {
         const auto d = r.valueAs<DBDATE>(0);
         EXPECT_EQ(d.year, 2024);
         EXPECT_EQ(d.month, 2);
         EXPECT_EQ(d.day, 29);
       }},
      {"DBTIME", Time, DBTYPE_DBTIME, 6, 6,
       [](ConsumerRow& r) {
         const auto t = r.valueAs<DBTIME>(0);
         EXPECT_EQ(t.hour, 13);
         EXPECT_EQ(t.minute, 45);
         EXPECT_EQ(t.second, 7);
       }},
      {"DBTIMESTAMP", Timestamp, DBTYPE_DBTIMESTAMP, 16, 16,
       [](ConsumerRow& r) {
         const auto ts = r.valueAs<DBTIMESTAMP>(0);
         EXPECT_EQ(ts.day, 29);
         EXPECT_EQ(ts.second, 7);
         // The fraction is in nanoseconds, so .123456 seconds reads 123456000.
         EXPECT_EQ(ts.fraction, 123456000U);
       }},
      {"NUMERIC", Decimal, DBTYPE_NUMERIC, 19, 19,
       [](ConsumerRow& r) {
         const auto n = r.valueAs<DB_NUMERIC>(0);
         uint64_t magnitude = 0;
         // The magnitude is a 16-byte little-endian integer. Its low 8 bytes are enough for
         // 1234567.
         std::memcpy(&magnitude, n.val, sizeof magnitude);
         EXPECT_EQ(n.scale, 2);
         // In a DB_NUMERIC 1 means positive; the DECIMAL case below has 0 for the same sign.
         EXPECT_EQ(n.sign, 1);
         EXPECT_EQ(magnitude, 1234567U);
       }},
      {"DECIMAL", Decimal, DBTYPE_DECIMAL, 16, 16,
       [](ConsumerRow& r) {
         const auto d = r.valueAs<DECIMAL>(0);
         EXPECT_EQ(d.scale, 2);
         EXPECT_EQ(d.sign, 0);
         EXPECT_EQ(d.Lo64, 1234567U);
       }},
      {"VARNUMERIC", Decimal, DBTYPE_VARNUMERIC, 20, 6,
       [](ConsumerRow& r) {
         const uint8_t* v = r.value(0);
         EXPECT_EQ(v[1], 2);
         EXPECT_EQ(v[2], 1);
         // 1234567 is 0x12D687, stored as 87 D6 12. Three header bytes and these three give the
         // expected length of 6.
         EXPECT_EQ(v[3] | v[4] << 8 | v[5] << 16, 1234567);
       }},
      {"BSTR", VarChar, DBTYPE_BSTR, 8, 8,
       [](ConsumerRow& r) {
         BSTR text = r.valueAs<BSTR>(0);
         // Counts characters, unlike the reported length, which is the 8 bytes of the pointer.
         EXPECT_EQ(SysStringLen(text), 5U);
         EXPECT_EQ(std::u16string(text), u"hello");
         SysFreeString(text);
       }},
      {"VARIANT of INTEGER", Int, DBTYPE_VARIANT, 24, 24,
       [](ConsumerRow& r) {
         auto v = r.valueAs<VARIANT>(0);
         EXPECT_EQ(v.vt, VT_I4);
         EXPECT_EQ(v.value.lVal, 123456);
       }},
      {"VARIANT of VARCHAR", VarChar, DBTYPE_VARIANT, 24, 24,
       [](ConsumerRow& r) {
         auto v = r.valueAs<VARIANT>(0);
         // The tag must be right before the union member is used as a pointer, so a mismatch
         // leaves the check here.
         ASSERT_EQ(v.vt, VT_BSTR);
         EXPECT_EQ(std::u16string(v.value.bstrVal), u"hello");
         EXPECT_EQ(VariantClear(&v), S_OK);
       }},
      {"VARIANT of DECIMAL", Decimal, DBTYPE_VARIANT, 24, 24,
       [](ConsumerRow& r) {
         auto v = r.valueAs<VARIANT>(0);
         EXPECT_EQ(v.vt, VT_DECIMAL);
         DECIMAL d;
         // A DECIMAL shares the whole VARIANT, its first two bytes lying under the tag, so it is
         // copied from the start of the variant and not from the value union.
         std::memcpy(&d, &v, sizeof d);
         EXPECT_EQ(d.Lo64, 1234567U);
         EXPECT_EQ(d.scale, 2);
       }},
      {"VARIANT of bytes", Bytes, DBTYPE_VARIANT, 24, 24,
       [](ConsumerRow& r) {
         auto v = r.valueAs<VARIANT>(0);
         ASSERT_EQ(v.vt, VT_ARRAY | VT_UI1);
         int32_t upper = 0;
         EXPECT_EQ(SafeArrayGetUBound(v.value.parray, 1, &upper), S_OK);
         EXPECT_EQ(upper, 3);
         EXPECT_EQ(VariantClear(&v), S_OK);
       }},
      {"ARRAY of UI1", Bytes, DBTYPE_ARRAY | DBTYPE_UI1, 8, 8,
       [](ConsumerRow& r) {
         SAFEARRAY* array = r.valueAs<SAFEARRAY*>(0);
         void* data = nullptr;
         ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
         EXPECT_EQ(std::memcmp(data, "\xDE\xAD\xBE\xEF", 4), 0);
         // An array whose data is being accessed can't be destroyed. The refused call leaves it
         // intact, so it is destroyed again after the unlock.
         EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
         SafeArrayUnaccessData(array);
         EXPECT_EQ(SafeArrayDestroy(array), S_OK);
       }},
      {"STR by reference", VarChar, DBTYPE_STR | DBTYPE_BYREF, 0, 5,
       [](ConsumerRow& r) {
         auto* text = r.valueAs<char*>(0);
         EXPECT_STREQ(text, "hello");
         // The interface writes this back into the binding: the memory is now the consumer's, to
         // be freed with CoTaskMemFree.
         EXPECT_EQ(r.binding(0).dwMemOwner, DBMEMOWNER_CLIENTOWNED);
         CoTaskMemFree(text);
       }},
      {"I4 by reference", Int, DBTYPE_I4 | DBTYPE_BYREF, 0, 4,
       [](ConsumerRow& r) {
         auto* number = r.valueAs<int32_t*>(0);
         // A fixed-size value by reference comes from the same allocator as text does.
         EXPECT_EQ(*number, 123456);
         CoTaskMemFree(number);
       }},
      {"NULL", Null, DBTYPE_I4, 4, 0, [](ConsumerRow& r) { EXPECT_EQ(r.value(0)[0], 0xEE); },
       DBSTATUS_S_ISNULL},
      // The consumer's VARIANT is left as it was, tag and all, so that VariantClear is safe.
      {"NULL into a VARIANT", Null, DBTYPE_VARIANT, 24, 0,
       [](ConsumerRow& r) {
         for (size_t i = 0; i < sizeof(VARIANT); ++i) EXPECT_EQ(r.value(0)[i], 0xEE) << i;
       },
       DBSTATUS_S_ISNULL},
      {"text cut to its buffer", LongText, DBTYPE_STR, 5, 29,
       [](ConsumerRow& r) { EXPECT_STREQ(reinterpret_cast<char*>(r.value(0)), "a lo"); },
       DBSTATUS_S_TRUNCATED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new buffer for each case, so the fill that some checks look for isn't disturbed by the
    // case before.
    ConsumerRow buffer;
    buffer.bind(c.column, c.type, c.maxLength);
    EXPECT_EQ(read(buffer), SQL_SUCCESS) << stmt.message();
    EXPECT_EQ(buffer.status(0), c.status);
    EXPECT_EQ(buffer.length(0), c.length);
    // Most checks read or free a pointer from the row. After an unexpected status it might be just
    // fill bytes, so the check is skipped.
    if (buffer.status(0) == c.status) c.check(buffer);
  }
}

TEST_F(RowData, AnObjectIsMadeFromAProviderBuffer) {
  ConsumerRow buffer;
  buffer.bind(VarChar, DBTYPE_IUNKNOWN, 8);
  ASSERT_EQ(read(buffer), SQL_SUCCESS) << stmt.message();
  ASSERT_EQ(buffer.status(0), DBSTATUS_S_OK);
  EXPECT_EQ(provider.created, 1);
  EXPECT_EQ(provider.lastWide, 1);  // character data as wide characters, by default
  // The length is in bytes: five characters of two bytes.
  EXPECT_EQ(provider.lastLength, 10);
  auto* object = buffer.valueAs<char16_t*>(0);
  // Built from a count, so it doesn't rely on a terminator in the provider's buffer.
  EXPECT_EQ(std::u16string(object, 5), u"hello");
  std::free(object);
}

TEST_F(RowData, ADataErrorFailsTheCallWhileTheRowIsStillServed) {
  struct Case {
    const char* what;
    DBORDINAL column;
    DBTYPE type;
    DBSTATUS status;
    const char* sqlstate;
  };
  // The first case fails on its value, 70000 against a limit of 32767. The others fail on the pair
  // of types whatever the value, which is why their SQLSTATE and status differ.
  const Case cases[] = {
      {"a value out of range", Large, DBTYPE_I2, DBSTATUS_E_DATAOVERFLOW, "22003"},
      {"a type that converts to nothing", Int, DBTYPE_FILETIME, DBSTATUS_E_CANTCONVERTVALUE,
       "07006"},
      {"an array of another type", Int, DBTYPE_ARRAY | DBTYPE_I4, DBSTATUS_E_CANTCONVERTVALUE,
       "07006"},
      // A decimal has no currency, truth value or OLE Automation date form.
      {"a decimal as currency", Decimal, DBTYPE_CY, DBSTATUS_E_CANTCONVERTVALUE, "07006"},
      {"a decimal as a truth value", Decimal, DBTYPE_BOOL, DBSTATUS_E_CANTCONVERTVALUE, "07006"},
      {"a decimal as a date", Decimal, DBTYPE_DATE, DBSTATUS_E_CANTCONVERTVALUE, "07006"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConsumerRow buffer;
    buffer.bind(Small, DBTYPE_I4, 4);
    // The failing binding stands between two good ones, to show that the columns on both sides of
    // it are still delivered.
    buffer.bind(c.column, c.type, 8);
    buffer.bind(LongText, DBTYPE_STR, 40);
    EXPECT_EQ(read(buffer), SQL_ERROR);
    EXPECT_EQ(stmt.sqlstate(), c.sqlstate);
    EXPECT_EQ(buffer.status(0), DBSTATUS_S_OK);
    EXPECT_EQ(buffer.status(1), c.status);
    EXPECT_EQ(buffer.status(2), DBSTATUS_S_OK);
    EXPECT_STREQ(reinterpret_cast<char*>(buffer.value(2)), "a long text that will not fit");
  }
}

TEST_F(RowData, BindingsOutOfOrderOrBeyondTheRowAreRefused) {
  ConsumerRow buffer;
  buffer.bind(Int, DBTYPE_I4, 4);
  buffer.bind(Int, DBTYPE_STR, 10);  // the same column again: a second walk of the row
  buffer.bind(Small, DBTYPE_I4, 4);  // behind the walk
  buffer.bind(LongText + 1, DBTYPE_I4, 4);
  // A bad accessor is reported in the binding's status alone and the call succeeds, unlike the
  // data errors of the test above.
  EXPECT_EQ(read(buffer), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(buffer.status(0), DBSTATUS_S_OK);
  EXPECT_EQ(buffer.status(1), DBSTATUS_S_OK);
  EXPECT_STREQ(reinterpret_cast<char*>(buffer.value(1)), "123456");
  EXPECT_EQ(buffer.status(2), DBSTATUS_E_BADACCESSOR);
  EXPECT_EQ(buffer.status(3), DBSTATUS_E_BADACCESSOR);
}

TEST_F(RowData, OnlyTheLengthOfTextIsItsConvertedLength) {
  ConsumerRow buffer;
  // Without a value part the room of 0 truncates nothing: the interface measures "hello" as five
  // UTF-16 characters, 10 bytes.
  buffer.bind(VarChar, DBTYPE_WSTR, 0, DBPART_LENGTH | DBPART_STATUS);
  buffer.bind(Timestamp, DBTYPE_BSTR, 0, DBPART_LENGTH | DBPART_STATUS);
  EXPECT_EQ(read(buffer), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(buffer.status(0), DBSTATUS_S_OK);
  EXPECT_EQ(buffer.length(0), 10U);
  EXPECT_EQ(buffer.length(1), 8U);  // the size of a BSTR, and none is made
}

}  // namespace
}  // namespace zn8::test

namespace zn8::test {
namespace {

// LOB columns into the bindings that a consumer gives them: whole, by reference, as a BSTR, as an
// object, and cut to a buffer.
TEST(RowDataOfLobs, AreServedWholeInEachForm) {
  Env env;
  OleDbConnection dbc(env);
  run(dbc, "DROP TABLE OLEDB_LOBS");
  ASSERT_EQ(run(dbc, "CREATE TABLE OLEDB_LOBS (note CLOB(1M), body BLOB(1M))"), SQL_SUCCESS);
  std::string note(40000, 'n');
  // Every 101st character differs from the 'n' around it, so a piece that is lost, repeated or
  // shifted shows up in the comparison.
  for (size_t i = 0; i < note.size(); i += 101) note[i] = char('a' + i % 26);
  std::string body(50000, '\0');
  // The values wrap modulo 256 and include zero bytes, the first at index 0, so the bytes have to
  // be compared by length and not as text.
  for (size_t i = 0; i < body.size(); ++i) body[i] = char(i * 7);
  {
    Stmt insert(dbc);
    // Bound by address and read at execution, so these must live until SQLExecDirect returns.
    SQLLEN noteLength = SQLLEN(note.size()), bodyLength = SQLLEN(body.size());
    SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CLOB, note.size(), 0, note.data(),
                     0, &noteLength);
    SQLBindParameter(insert, 2, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BLOB, body.size(), 0,
                     body.data(), 0, &bodyLength);
    ASSERT_EQ(SQLExecDirect(insert, sqlText("INSERT INTO OLEDB_LOBS VALUES (?, ?)"), SQL_NTS),
              SQL_SUCCESS)
        << insert.message();
  }
  Stmt stmt(dbc);
  ASSERT_EQ(SQLExecDirect(stmt, sqlText("SELECT note, body FROM OLEDB_LOBS"), SQL_NTS),
            SQL_SUCCESS);
  HROW row = 0;
  cliOledbFetchInfo info{};
  info.rghRows = &row;
  ASSERT_EQ(SQLFetchOLEDB(stmt, 0, 0, 1, &info, 0), SQL_SUCCESS) << stmt.message();
  Provider provider;

  ConsumerRow buffer;
  // Column 1 is bound three times and column 2 twice, without going back to a lower ordinal, which
  // the walk of the row would refuse.
  buffer.bind(1, DBTYPE_STR | DBTYPE_BYREF, 0);
  buffer.bind(1, DBTYPE_BSTR, 8);
  buffer.bind(1, DBTYPE_STR, 11);
  buffer.bind(2, DBTYPE_BYTES | DBTYPE_BYREF, 0);
  buffer.bind(2, DBTYPE_IUNKNOWN, 8);
  DBBINDING** bindings = buffer.prepare();
  ASSERT_EQ(SQLGetRowDataOLEDB(stmt, 0, row, buffer.count(), bindings, buffer.data(), &provider,
                               Provider::createObject, Provider::allocBuffer),
            SQL_SUCCESS)
      << stmt.message();

  auto* text = buffer.valueAs<char*>(0);
  EXPECT_EQ(buffer.status(0), DBSTATUS_S_OK);
  EXPECT_EQ(buffer.length(0), note.size());
  // The pointer is tested before it is read, and a plain truth check keeps 40000 characters out of
  // a failure message.
  EXPECT_TRUE(text && std::string(text) == note);
  CoTaskMemFree(text);

  BSTR wideText = buffer.valueAs<BSTR>(1);
  EXPECT_EQ(buffer.status(1), DBSTATUS_S_OK);
  EXPECT_EQ(SysStringLen(wideText), note.size());
  EXPECT_TRUE(std::u16string(wideText) == std::u16string(note.begin(), note.end()));
  SysFreeString(wideText);

  EXPECT_EQ(buffer.status(2), DBSTATUS_S_TRUNCATED);
  EXPECT_EQ(buffer.length(2), note.size());
  // Eleven bytes of room hold ten characters and the terminator, while the length is still that of
  // the whole 40000.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.value(2))), note.substr(0, 10));

  auto* bytes = buffer.valueAs<uint8_t*>(3);
  EXPECT_EQ(buffer.status(3), DBSTATUS_S_OK);
  EXPECT_EQ(buffer.length(3), body.size());
  EXPECT_TRUE(bytes && std::memcmp(bytes, body.data(), body.size()) == 0);
  CoTaskMemFree(bytes);

  auto* object = buffer.valueAs<uint8_t*>(4);
  EXPECT_EQ(buffer.status(4), DBSTATUS_S_OK);
  // Binary data is measured in bytes and isn't widened, so the length equals the BLOB's.
  EXPECT_EQ(provider.lastLength, int32_t(body.size()));
  EXPECT_TRUE(object && std::memcmp(object, body.data(), body.size()) == 0);
  std::free(object);
  run(dbc, "DROP TABLE OLEDB_LOBS");
}

}  // namespace
}  // namespace zn8::test
