/* The OLE DB support interface: the records, values and allocators that an OLE DB provider
 * exchanges with the driver, and the driver's OLE DB entry points.
 *
 * Every record here has the fixed 64-bit little-endian layout that the provider shares with the
 * driver; the offsets are checked below. Values that the driver hands out (BSTR, task memory,
 * SAFEARRAY) are made by the allocators declared here and must be freed by their own free
 * function: SysFreeString, CoTaskMemFree, SafeArrayDestroy (or VariantClear for a VARIANT). */
#ifndef ZN8OLEDB_H
#define ZN8OLEDB_H

#include <sql.h>
#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#define ZN8OLEDB_LAYOUT(condition, what) static_assert(condition, what)
#else
#define ZN8OLEDB_LAYOUT(condition, what) _Static_assert(condition, what)
#endif

ZN8OLEDB_LAYOUT(sizeof(void*) == 8, "the OLE DB records have their 64-bit layout only");

/* ---- Scalars ---------------------------------------------------------------------------- */

typedef int32_t HRESULT;
typedef char16_t OLECHAR;
typedef OLECHAR* BSTR; /* 32-bit byte length stored just before the text; NUL-terminated */
typedef uint16_t VARTYPE;
typedef int16_t VARIANT_BOOL;
typedef uint16_t DBTYPE;
typedef uint32_t DBSTATUS;
typedef uint32_t DBPART;
typedef uint32_t DBMEMOWNER;
typedef uint32_t DBPARAMIO;
typedef uint32_t DBPARAMFLAGS;
typedef uint64_t DBLENGTH;
typedef uint64_t DBBYTEOFFSET;
typedef uint64_t DBORDINAL;
typedef uint64_t DBCOUNTITEM;
typedef int64_t DBROWOFFSET;
typedef int64_t DBROWCOUNT;
typedef uintptr_t HROW; /* names a row of the rowset that the fetch handed it out with */
typedef int64_t CY;     /* currency: the value times 10000 */
typedef double DATE;    /* days since 1899-12-30, the time as the fraction */

#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL ((HRESULT)0x80004001u)
#define E_NOINTERFACE ((HRESULT)0x80004002u)
#define E_POINTER ((HRESULT)0x80004003u)
#define E_FAIL ((HRESULT)0x80004005u)
#define E_OUTOFMEMORY ((HRESULT)0x8007000Eu)
#define E_INVALIDARG ((HRESULT)0x80070057u)
#define DISP_E_BADINDEX ((HRESULT)0x8002000Bu)
#define DISP_E_ARRAYISLOCKED ((HRESULT)0x8002000Du)
#define DB_E_BADBINDINFO ((HRESULT)0x80040E08u)
#define DB_E_UNSUPPORTEDCONVERSION ((HRESULT)0x80040E1Du)
#define DB_E_ERRORSOCCURRED ((HRESULT)0x80040E21u)
#define DB_E_CANTCONVERTVALUE ((HRESULT)0x80040E07u)
#define DB_E_DATAOVERFLOW ((HRESULT)0x80040E57u)
#define DB_S_ERRORSOCCURRED ((HRESULT)0x00040EDAu)
#define SUCCEEDED(hr) ((HRESULT)(hr) >= 0)
#define FAILED(hr) ((HRESULT)(hr) < 0)

#ifndef GUID_DEFINED
#define GUID_DEFINED
typedef struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
} GUID;
#endif
typedef GUID IID;
typedef GUID CLSID;

/* ---- Type indicators and statuses -------------------------------------------------------- */

enum {
  DBTYPE_EMPTY = 0,
  DBTYPE_NULL = 1,
  DBTYPE_I2 = 2,
  DBTYPE_I4 = 3,
  DBTYPE_R4 = 4,
  DBTYPE_R8 = 5,
  DBTYPE_CY = 6,
  DBTYPE_DATE = 7,
  DBTYPE_BSTR = 8,
  DBTYPE_IDISPATCH = 9,
  DBTYPE_ERROR = 10,
  DBTYPE_BOOL = 11,
  DBTYPE_VARIANT = 12,
  DBTYPE_IUNKNOWN = 13,
  DBTYPE_DECIMAL = 14,
  DBTYPE_I1 = 16,
  DBTYPE_UI1 = 17,
  DBTYPE_UI2 = 18,
  DBTYPE_UI4 = 19,
  DBTYPE_I8 = 20,
  DBTYPE_UI8 = 21,
  DBTYPE_FILETIME = 64,
  DBTYPE_GUID = 72,
  DBTYPE_BYTES = 128,
  DBTYPE_STR = 129,
  DBTYPE_WSTR = 130,
  DBTYPE_NUMERIC = 131,
  DBTYPE_UDT = 132,
  DBTYPE_DBDATE = 133,
  DBTYPE_DBTIME = 134,
  DBTYPE_DBTIMESTAMP = 135,
  DBTYPE_HCHAPTER = 136,
  DBTYPE_PROPVARIANT = 138,
  DBTYPE_VARNUMERIC = 139,
  /* modifiers */
  DBTYPE_VECTOR = 0x1000,
  DBTYPE_ARRAY = 0x2000,
  DBTYPE_BYREF = 0x4000,
  DBTYPE_RESERVED = 0x8000
};

enum {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000
};

enum {
  DBSTATUS_S_OK = 0,
  DBSTATUS_E_BADACCESSOR = 1,
  DBSTATUS_E_CANTCONVERTVALUE = 2,
  DBSTATUS_S_ISNULL = 3,
  DBSTATUS_S_TRUNCATED = 4,
  DBSTATUS_E_SIGNMISMATCH = 5,
  DBSTATUS_E_DATAOVERFLOW = 6,
  DBSTATUS_E_CANTCREATE = 7,
  DBSTATUS_E_UNAVAILABLE = 8,
  DBSTATUS_E_PERMISSIONDENIED = 9,
  DBSTATUS_E_INTEGRITYVIOLATION = 10,
  DBSTATUS_E_SCHEMAVIOLATION = 11,
  DBSTATUS_E_BADSTATUS = 12,
  DBSTATUS_S_DEFAULT = 13,
  DBSTATUS_S_IGNORE = 15,
  DBSTATUS_E_DOESNOTEXIST = 16 /* the binding's row no longer exists: it was deleted */
};

enum { DBPART_INVALID = 0, DBPART_VALUE = 1, DBPART_LENGTH = 2, DBPART_STATUS = 4 };
enum { DBMEMOWNER_CLIENTOWNED = 0, DBMEMOWNER_PROVIDEROWNED = 1 };
enum { DBPARAMIO_NOTPARAM = 0, DBPARAMIO_INPUT = 1, DBPARAMIO_OUTPUT = 2 };
enum {
  DBPARAMFLAGS_ISINPUT = 0x1,
  DBPARAMFLAGS_ISOUTPUT = 0x2,
  DBPARAMFLAGS_ISSIGNED = 0x10,
  DBPARAMFLAGS_ISNULLABLE = 0x40,
  DBPARAMFLAGS_ISLONG = 0x80
};
enum { DBDATACONVERT_DEFAULT = 0, DBDATACONVERT_SETDATABEHAVIOR = 0x1 };
enum {
  DBKIND_GUID_NAME = 0,
  DBKIND_GUID_PROPID = 1,
  DBKIND_NAME = 2,
  DBKIND_PGUID_NAME = 3,
  DBKIND_PGUID_PROPID = 4,
  DBKIND_PROPID = 5,
  DBKIND_GUID = 6
};

/* ---- Value records ------------------------------------------------------------------------ */

typedef struct DBDATE {
  int16_t year;
  uint16_t month;
  uint16_t day;
} DBDATE;

typedef struct DBTIME {
  uint16_t hour;
  uint16_t minute;
  uint16_t second;
} DBTIME;

typedef struct DBTIMESTAMP {
  int16_t year;
  uint16_t month;
  uint16_t day;
  uint16_t hour;
  uint16_t minute;
  uint16_t second;
  uint32_t fraction; /* nanoseconds */
} DBTIMESTAMP;

#define DB_NUMERIC_VALUE_BYTES 16
typedef struct DB_NUMERIC {
  uint8_t precision;
  uint8_t scale;
  uint8_t sign;                        /* 1 positive, 0 negative */
  uint8_t val[DB_NUMERIC_VALUE_BYTES]; /* little-endian magnitude */
} DB_NUMERIC;

/* A numeric of any length: as many value bytes follow as the binding's length says. */
typedef struct DB_VARNUMERIC {
  uint8_t precision;
  int8_t scale;
  uint8_t sign;
  uint8_t val[1];
} DB_VARNUMERIC;

/* The 96-bit decimal of OLE Automation; inside a VARIANT it covers the whole record and
 * wReserved holds the type tag. */
typedef struct DECIMAL {
  uint16_t wReserved;
  uint8_t scale;
  uint8_t sign; /* 0x80 negative */
  uint32_t Hi32;
  uint64_t Lo64;
} DECIMAL;
#define DECIMAL_NEG ((uint8_t)0x80)

typedef struct SAFEARRAYBOUND {
  uint32_t cElements;
  int32_t lLbound;
} SAFEARRAYBOUND;

typedef struct SAFEARRAY {
  uint16_t cDims;
  uint16_t fFeatures;
  uint32_t cbElements;
  uint32_t cLocks;
  uint32_t reserved;
  void* pvData;
  SAFEARRAYBOUND rgsabound[1]; /* cDims bounds */
} SAFEARRAY;

struct IUnknown;

typedef struct VARIANT {
  VARTYPE vt;
  uint16_t wReserved1;
  uint16_t wReserved2;
  uint16_t wReserved3;
  union {
    int64_t llVal;
    uint64_t ullVal;
    int32_t lVal;
    uint32_t ulVal;
    int16_t iVal;
    uint16_t uiVal;
    int8_t cVal;
    uint8_t bVal;
    float fltVal;
    double dblVal;
    VARIANT_BOOL boolVal;
    CY cyVal;
    DATE date;
    BSTR bstrVal;
    struct IUnknown* punkVal;
    SAFEARRAY* parray;
    void* byref;
    struct {
      void* pvRecord;
      void* pRecInfo;
    } record;
  } value;
} VARIANT;

/* ---- COM interfaces ------------------------------------------------------------------------ */

typedef struct IUnknownVtbl {
  HRESULT (*QueryInterface)(struct IUnknown* self, const IID* iid, void** object);
  uint32_t (*AddRef)(struct IUnknown* self);
  uint32_t (*Release)(struct IUnknown* self);
} IUnknownVtbl;

typedef struct IUnknown {
  const IUnknownVtbl* lpVtbl;
} IUnknown;

struct ISequentialStream;
typedef struct ISequentialStreamVtbl {
  HRESULT (*QueryInterface)(struct ISequentialStream* self, const IID* iid, void** object);
  uint32_t (*AddRef)(struct ISequentialStream* self);
  uint32_t (*Release)(struct ISequentialStream* self);
  /* S_OK with *read < size, or S_FALSE, ends the stream; a failing HRESULT is an error. */
  HRESULT (*Read)(struct ISequentialStream* self, void* buffer, uint32_t size, uint32_t* read);
  HRESULT(*Write)
  (struct ISequentialStream* self, const void* buffer, uint32_t size, uint32_t* written);
} ISequentialStreamVtbl;

typedef struct ISequentialStream {
  const ISequentialStreamVtbl* lpVtbl;
} ISequentialStream;

struct IDataConvert;
typedef struct IDataConvertVtbl {
  HRESULT (*QueryInterface)(struct IDataConvert* self, const IID* iid, void** object);
  uint32_t (*AddRef)(struct IDataConvert* self);
  uint32_t (*Release)(struct IDataConvert* self);
  HRESULT(*DataConvert)
  (struct IDataConvert* self, DBTYPE sourceType, DBTYPE targetType, DBLENGTH sourceLength,
   DBLENGTH* targetLength, void* source, void* target, DBLENGTH targetCapacity,
   DBSTATUS sourceStatus, DBSTATUS* targetStatus, uint8_t precision, uint8_t scale, uint32_t flags);
  HRESULT (*CanConvert)(struct IDataConvert* self, DBTYPE sourceType, DBTYPE targetType);
  HRESULT(*GetConversionSize)
  (struct IDataConvert* self, DBTYPE sourceType, DBTYPE targetType, DBLENGTH* sourceLength,
   DBLENGTH* targetLength, void* source);
} IDataConvertVtbl;

typedef struct IDataConvert {
  const IDataConvertVtbl* lpVtbl;
} IDataConvert;

/* ---- Binding records ----------------------------------------------------------------------- */

typedef struct DBOBJECT {
  uint32_t dwFlags;
  IID iid;
} DBOBJECT;

typedef struct DBBINDEXT {
  uint8_t* pExtension;
  DBCOUNTITEM ulExtension;
} DBBINDEXT;

typedef struct DBBINDING {
  DBORDINAL iOrdinal;    /* column number from 1; 0 is the bookmark */
  DBBYTEOFFSET obValue;  /* offsets into the consumer's row buffer */
  DBBYTEOFFSET obLength; /* the length part: a 64-bit DBLENGTH */
  DBBYTEOFFSET obStatus; /* the status part: a 32-bit DBSTATUS */
  void* pTypeInfo;
  DBOBJECT* pObject;
  DBBINDEXT* pBindExt;
  DBPART dwPart;
  DBMEMOWNER dwMemOwner;
  DBPARAMIO eParamIO;
  uint32_t reserved;
  DBLENGTH cbMaxLen;
  uint32_t dwFlags;
  DBTYPE wType;
  uint8_t bPrecision;
  uint8_t bScale;
} DBBINDING;

typedef struct DBPARAMINFO {
  DBPARAMFLAGS dwFlags;
  uint32_t reserved;
  DBORDINAL iOrdinal;
  OLECHAR* pwszName;
  void* pTypeInfo;
  DBLENGTH ulParamSize; /* all ones: the size is not given */
  DBTYPE wType;
  uint8_t bPrecision;
  uint8_t bScale;
  uint32_t reserved2;
} DBPARAMINFO;

/* A column's identifier: a GUID (or its address) with a name or a property id. */
typedef struct DBID {
  union {
    GUID guid;
    GUID* pguid;
  } uGuid;
  uint32_t eKind;
  uint32_t reserved;
  union {
    OLECHAR* pwszName;
    uint64_t ulPropid;
  } uName;
} DBID;

/* One parameter of a command, parallel to its binding. The provider fills the description and
 * sSqlddType; the driver owns pBuffer between binding and copy-back. */
typedef struct cliOledbParamInfo {
  DBPARAMINFO info;
  uint64_t reserved1;
  int16_t sSqlddType; /* the parameter's server data type code */
  uint16_t reserved2;
  int32_t cbValue;   /* value length in bytes; -1 NULL, -2 sent at execution */
  uint64_t cbBuffer; /* capacity of pBuffer */
  uint64_t reserved3;
  void* pBuffer;       /* driver's value buffer, from the connection's pool */
  void* pObjectBuffer; /* from the provider's buffer callback, for a storage object */
  uint64_t reserved4;
} cliOledbParamInfo;

/* The position of a rowset between fetches; the provider keeps it and passes it each time. */
typedef struct cliOledbFetchInfo {
  HROW* rghRows;            /* receives the row handles; null only counts them */
  uint8_t fPositioned;      /* 0: forward only */
  uint8_t fRestorePosition; /* 1: return to the position a bookmark fetch saved */
  uint8_t reserved1[6];
  int64_t cRowsLastRequest; /* rows the last request of a sequential fetch delivered */
  uint32_t dwEdgeFlags;     /* ZN8OLEDB_BEFORE_FIRST, ZN8OLEDB_AFTER_LAST */
  uint32_t reserved2;
  int64_t cRowsLastFetch;  /* cRows of the last call that delivered rows */
  uint32_t eLastFetchKind; /* ZN8OLEDB_FETCH_SEQUENTIAL, _AT_BOOKMARK, _INSERTED */
  uint32_t reserved3;
  int64_t cRowsLastBookmarkFetch;
  uint64_t cRowsObtained; /* handles written by this call */
  uint64_t reserved4;
} cliOledbFetchInfo;

enum { ZN8OLEDB_BEFORE_FIRST = 0x1, ZN8OLEDB_AFTER_LAST = 0x2 };
enum { ZN8OLEDB_FETCH_SEQUENTIAL = 1, ZN8OLEDB_FETCH_AT_BOOKMARK = 2, ZN8OLEDB_FETCH_INSERTED = 3 };

/* Fetch types of SQLFetchOLEDB. */
enum {
  ZN8OLEDB_FETCH_FIRST = 1,
  ZN8OLEDB_FETCH_LAST = 3,
  ZN8OLEDB_FETCH_ABSOLUTE = 5,
  ZN8OLEDB_FETCH_RELATIVE = 6
};

/* Directions of SQLCanConvertOLEDB. */
enum { ZN8OLEDB_TO_SERVER = 1, ZN8OLEDB_FROM_SERVER = 2 };

/* Bits of the cursor attribute word of SQLGetCursorAttrOLEDB. */
#define ZN8OLEDB_CURSOR_SCROLLABLE 0x80000000u
#define ZN8OLEDB_CURSOR_DYNAMIC 0x00000800u
#define ZN8OLEDB_CURSOR_STATIC 0x00000400u
#define ZN8OLEDB_CURSOR_SENSITIVE 0x00000200u
#define ZN8OLEDB_CURSOR_SENSITIVE_ALT 0x00000100u
#define ZN8OLEDB_CURSOR_CONCUR_VALUES 0x00000020u
#define ZN8OLEDB_CURSOR_CONCUR_LOCK 0x00000010u

/* The provider's callbacks. The object callback gets the statement that reads a large object
 * (or 0), 1 when data holds the whole value, the data and its length (-1 for a locator), the
 * value's SQL type and 1 when character data should be wide; it returns the object or null. */
typedef void* (*zn8OleDbCreateObject)(void* context, SQLHSTMT statement, int32_t inMemory,
                                      void* data, int32_t length, int32_t sqlType, int32_t wide);
typedef void* (*zn8OleDbAllocBuffer)(void* context, uint32_t size);

ZN8OLEDB_LAYOUT(sizeof(GUID) == 16, "GUID");
ZN8OLEDB_LAYOUT(sizeof(DBDATE) == 6 && sizeof(DBTIME) == 6 && sizeof(DBTIMESTAMP) == 16,
                "date and time records");
ZN8OLEDB_LAYOUT(sizeof(DB_NUMERIC) == 19, "DB_NUMERIC");
ZN8OLEDB_LAYOUT(sizeof(DECIMAL) == 16 && offsetof(DECIMAL, Lo64) == 8, "DECIMAL");
ZN8OLEDB_LAYOUT(sizeof(SAFEARRAY) == 32 && offsetof(SAFEARRAY, pvData) == 16 &&
                    offsetof(SAFEARRAY, rgsabound) == 24,
                "SAFEARRAY");
ZN8OLEDB_LAYOUT(sizeof(VARIANT) == 24 && offsetof(VARIANT, value) == 8, "VARIANT");
ZN8OLEDB_LAYOUT(sizeof(DBBINDING) == 88 && offsetof(DBBINDING, obStatus) == 24 &&
                    offsetof(DBBINDING, dwPart) == 56 && offsetof(DBBINDING, eParamIO) == 64 &&
                    offsetof(DBBINDING, cbMaxLen) == 72 && offsetof(DBBINDING, wType) == 84 &&
                    offsetof(DBBINDING, bScale) == 87,
                "DBBINDING");
ZN8OLEDB_LAYOUT(sizeof(DBPARAMINFO) == 48 && offsetof(DBPARAMINFO, ulParamSize) == 32 &&
                    offsetof(DBPARAMINFO, wType) == 40 && offsetof(DBPARAMINFO, bScale) == 43,
                "DBPARAMINFO");
ZN8OLEDB_LAYOUT(sizeof(DBID) == 32 && offsetof(DBID, eKind) == 16 && offsetof(DBID, uName) == 24,
                "DBID");
ZN8OLEDB_LAYOUT(sizeof(cliOledbParamInfo) == 104 && offsetof(cliOledbParamInfo, sSqlddType) == 56 &&
                    offsetof(cliOledbParamInfo, cbValue) == 60 &&
                    offsetof(cliOledbParamInfo, cbBuffer) == 64 &&
                    offsetof(cliOledbParamInfo, pBuffer) == 80 &&
                    offsetof(cliOledbParamInfo, pObjectBuffer) == 88,
                "cliOledbParamInfo");
ZN8OLEDB_LAYOUT(sizeof(cliOledbFetchInfo) == 72 &&
                    offsetof(cliOledbFetchInfo, fRestorePosition) == 9 &&
                    offsetof(cliOledbFetchInfo, cRowsLastRequest) == 16 &&
                    offsetof(cliOledbFetchInfo, dwEdgeFlags) == 24 &&
                    offsetof(cliOledbFetchInfo, cRowsLastFetch) == 32 &&
                    offsetof(cliOledbFetchInfo, eLastFetchKind) == 40 &&
                    offsetof(cliOledbFetchInfo, cRowsLastBookmarkFetch) == 48 &&
                    offsetof(cliOledbFetchInfo, cRowsObtained) == 56,
                "cliOledbFetchInfo");

/* ---- Allocators (exported by the driver) --------------------------------------------------- */

void* CoTaskMemAlloc(size_t size);
void* CoTaskMemRealloc(void* memory, size_t size);
void CoTaskMemFree(void* memory);

BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, uint32_t length); /* length in characters */
BSTR SysAllocStringByteLen(const char* bytes, uint32_t length);
void SysFreeString(BSTR text);
uint32_t SysStringLen(BSTR text);     /* characters */
uint32_t SysStringByteLen(BSTR text); /* bytes */

SAFEARRAY* SafeArrayCreate(VARTYPE type, uint32_t dimensions, SAFEARRAYBOUND* bounds);
HRESULT SafeArrayDestroy(SAFEARRAY* array);
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
HRESULT SafeArrayGetLBound(SAFEARRAY* array, uint32_t dimension, int32_t* bound);
HRESULT SafeArrayGetUBound(SAFEARRAY* array, uint32_t dimension, int32_t* bound);
uint32_t SafeArrayGetDim(SAFEARRAY* array);

void VariantInit(VARIANT* variant);
HRESULT VariantClear(VARIANT* variant); /* frees a BSTR or SAFEARRAY, releases an object */

/* ---- Entry points ----------------------------------------------------------------------- */

SQLRETURN SQL_API SQLExecuteOLEDB(SQLHSTMT hStmt, uint64_t ulNumBindings, DBBINDING** rgpBindings,
                                  cliOledbParamInfo* rgParamInfo, void* pRowData,
                                  void* pCallbackContext, zn8OleDbCreateObject pfnCreateObject,
                                  zn8OleDbAllocBuffer pfnAllocBuffer, uint64_t* pColCount,
                                  int64_t* pRowsAffected);
SQLRETURN SQL_API SQLCanConvertOLEDB(SQLHSTMT hStmt, DBTYPE wFromType, DBTYPE wToType,
                                     uint16_t wDirection, uint16_t* pfConvert);
SQLRETURN SQL_API SQLFetchOLEDB(SQLHSTMT hStmt, int16_t sFetchType, int64_t lRowsOffset,
                                int64_t cRows, cliOledbFetchInfo* pFetchInfo,
                                uint8_t fSkipDeletedRows);
SQLRETURN SQL_API SQLGetRowDataOLEDB(SQLHSTMT hStmt, uint32_t dwRowDataFlags, HROW hRow,
                                     uint64_t ulNumBindings, DBBINDING** rgpBindings,
                                     void* pRowData, void* pCallbackContext,
                                     zn8OleDbCreateObject pfnCreateObject,
                                     zn8OleDbAllocBuffer pfnAllocBuffer);
SQLRETURN SQL_API SQLGetTypeInfoOLEDB(SQLHSTMT hStmt, uint16_t wTypeIn, uint16_t fBestMatchIn);
SQLRETURN SQL_API SQLGetCursorAttrOLEDB(SQLHSTMT hStmt, uint64_t* pAttr);

/* The data source enumerator: connect, lay out the SOURCES rowset on a statement, append the
 * provider's rows to it, open it, fetch it, disconnect. Between Setup and Finalize the calling
 * thread holds the connection and calls nothing else on it. */
SQLRETURN SQL_API SQLEnumConnectOLEDB(SQLHDBC hDbc);
SQLRETURN SQL_API SQLSetupEnumRowsetOLEDB(SQLHSTMT hStmt, void** ppRowset);
/* One row of the SOURCES rowset: name, parse name, description, type, parent flag. */
SQLRETURN SQL_API SQLAppendEnumRowOLEDB(void* pRowset, const char* name, const char* parseName,
                                        const char* description, uint16_t type,
                                        VARIANT_BOOL isParent);
SQLRETURN SQL_API SQLFinalizeEnumRowsetOLEDB(void* pRowset, uint8_t bOpenResultSet);
SQLRETURN SQL_API SQLEnumDisconnectOLEDB(SQLHDBC hDbc);

/* Row changes and bookmark fetches over an open rowset. */
SQLRETURN SQL_API SQLInsertRowOLEDB(SQLHSTMT hStmt, uint64_t ulNumBindings, DBBINDING** rgpBindings,
                                    void* pRowData, cliOledbFetchInfo* pFetchInfo);
SQLRETURN SQL_API SQLUpdateRowOLEDB(SQLHSTMT hStmt, HROW hRow, uint64_t ulNumBindings,
                                    DBBINDING** rgpBindings, void* pRowData);
SQLRETURN SQL_API SQLDeleteRowOLEDB(SQLHSTMT hStmt, HROW hRow, uint8_t bRebuildStatement);
SQLRETURN SQL_API SQLFetchRowsAtOLEDB(SQLHSTMT hStmt, int64_t bookmark, int64_t lRowsOffset,
                                      int64_t cRows, cliOledbFetchInfo* pFetchInfo,
                                      uint8_t bSkipDeletedRows);
SQLRETURN SQL_API SQLRedoLastFetchOLEDB(SQLHSTMT hStmt, HROW hRow, cliOledbFetchInfo* pFetchInfo);

#ifdef __cplusplus
}
#endif

#endif
