/* A C consumer of the OLE DB support interface: the enumerator's rowset read into bindings built
 * in C, as BSTR, VARIANT and by-reference values, each freed by its own free function. */
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zn8oledb.h>

/* The calls under test sit inside the condition, so, unlike with assert, they run whether or not
   NDEBUG is defined. */
#define CHECK(condition) check(condition, #condition, __LINE__)

static void check(int holds, const char* what, int line) {
  if (holds) return;
  fprintf(stderr, "line %d failed: %s\n", line, what);
  exit(1);
}

/* One slot of the row buffer a binding: the value, then its length and status. */
enum { slot = 48, lengthAt = 32, statusAt = 40 };

static DBBINDING binding(DBORDINAL ordinal, DBTYPE type, int index) {
  DBBINDING b;
  memset(&b, 0, sizeof b);
  b.iOrdinal = ordinal;
  /* Index 2 puts the value at 96, its length at 128 and its status at 136, so two slots never
     overlap. */
  b.obValue = (DBBYTEOFFSET)index * slot;
  b.obLength = b.obValue + lengthAt;
  b.obStatus = b.obValue + statusAt;
  b.dwPart = DBPART_VALUE | DBPART_LENGTH | DBPART_STATUS;
  b.cbMaxLen = 24;
  b.wType = type;
  return b;
}

static DBSTATUS statusOf(const unsigned char* row, int index) {
  DBSTATUS status;
  /* The row is a plain byte array with no promised alignment, so the status is copied out instead
     of being read through a cast pointer. */
  memcpy(&status, row + index * slot + statusAt, sizeof status);
  return status;
}

static int equalsAscii(const OLECHAR* text, const char* ascii) {
  size_t i = 0;
  /* A shorter text stops the loop at its own terminator, which equals no character of ascii; a
     longer one fails the final test for zero. */
  for (; ascii[i]; ++i)
    if (text[i] != (OLECHAR)ascii[i]) return 0;
  return text[i] == 0;
}

static void allocators(void) {
  static const OLECHAR hello[] = {'h', 'e', 'l', 'l', 'o', 0};
  BSTR text = SysAllocString(hello);
  CHECK(SysStringLen(text) == 5 && SysStringByteLen(text) == 10 && equalsAscii(text, "hello"));
  SysFreeString(text);

  /* Ten elements counted from 1, so the upper bound is 1 + 10 - 1 = 10. */
  SAFEARRAYBOUND bound = {10, 1};
  SAFEARRAY* array = SafeArrayCreate(VT_UI1, 1, &bound);
  int32_t lower = 0, upper = 0;
  CHECK(SafeArrayGetLBound(array, 1, &lower) == S_OK && lower == 1);
  CHECK(SafeArrayGetUBound(array, 1, &upper) == S_OK && upper == 10);
  /* Dimensions are numbered from 1 and this array has a single one, so 2 is a bad index. */
  CHECK(SafeArrayGetLBound(array, 2, &lower) == DISP_E_BADINDEX);
  VARIANT v;
  VariantInit(&v);
  /* With this tag, VariantClear destroys the array along with the variant; a SafeArrayDestroy as
     well would free it twice. */
  v.vt = VT_ARRAY | VT_UI1;
  v.value.parray = array;
  CHECK(VariantClear(&v) == S_OK && v.vt == VT_EMPTY);

  void* memory = CoTaskMemAlloc(16);
  CHECK(memory != NULL);
  CoTaskMemFree(memory);
}

static void enumeratorRowset(void) {
  SQLHANDLE env, dbc, stmt;
  CHECK(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env) == SQL_SUCCESS);
  CHECK(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0) == SQL_SUCCESS);
  CHECK(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc) == SQL_SUCCESS);
  CHECK(SQLEnumConnectOLEDB(dbc) == SQL_SUCCESS);
  CHECK(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt) == SQL_SUCCESS);

  void* rowset = NULL;
  /* The rowset is set up, filled and finalized first; after that the statement is fetched from
     like one with an ordinary result. */
  CHECK(SQLSetupEnumRowsetOLEDB(stmt, &rowset) == SQL_SUCCESS);
  CHECK(SQLAppendEnumRowOLEDB(rowset, "SAMPLE", "SAMPLE::1", "A database", 1, VARIANT_FALSE) ==
        SQL_SUCCESS);
  CHECK(SQLFinalizeEnumRowsetOLEDB(rowset, 1) == SQL_SUCCESS);

  HROW row = 0;
  cliOledbFetchInfo info;
  memset(&info, 0, sizeof info);
  info.rghRows = &row;
  CHECK(SQLFetchOLEDB(stmt, 0, 0, 1, &info, 0) == SQL_SUCCESS && info.cRowsObtained == 1);

  DBBINDING bindings[4] = {binding(1, DBTYPE_BSTR, 0), binding(2, DBTYPE_VARIANT, 1),
                           binding(3, DBTYPE_STR | DBTYPE_BYREF, 2), binding(4, DBTYPE_I2, 3)};
  DBBINDING* pointers[4] = {&bindings[0], &bindings[1], &bindings[2], &bindings[3]};
  unsigned char buffer[4 * slot];
  memset(buffer, 0, sizeof buffer);
  /* No binding is DBTYPE_IUNKNOWN, so the call is made without a provider context or callbacks. */
  CHECK(SQLGetRowDataOLEDB(stmt, 0, row, 4, pointers, buffer, NULL, NULL, NULL) == SQL_SUCCESS);
  for (int i = 0; i < 4; ++i) CHECK(statusOf(buffer, i) == DBSTATUS_S_OK);

  BSTR name;
  memcpy(&name, buffer, sizeof name);
  CHECK(equalsAscii(name, "SAMPLE"));
  SysFreeString(name);

  VARIANT parseName;
  /* The bitwise copy takes over the BSTR inside. It is cleared once, through the copy, and the
     bytes left in the buffer are not used again. */
  memcpy(&parseName, buffer + slot, sizeof parseName);
  CHECK(parseName.vt == VT_BSTR && equalsAscii(parseName.value.bstrVal, "SAMPLE::1"));
  VariantClear(&parseName);

  char* description;
  memcpy(&description, buffer + 2 * slot, sizeof description);
  CHECK(strcmp(description, "A database") == 0 && bindings[2].dwMemOwner == DBMEMOWNER_CLIENTOWNED);
  CoTaskMemFree(description);

  int16_t type;
  memcpy(&type, buffer + 3 * slot, sizeof type);
  CHECK(type == 1);

  CHECK(SQLEnumDisconnectOLEDB(dbc) == SQL_SUCCESS);
  CHECK(SQLFreeHandle(SQL_HANDLE_DBC, dbc) == SQL_SUCCESS);
  CHECK(SQLFreeHandle(SQL_HANDLE_ENV, env) == SQL_SUCCESS);
}

int main(void) {
  allocators();
  enumeratorRowset();
  return 0;
}
