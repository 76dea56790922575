/* The driver's extensions to ODBC. Include it beside <sql.h> and <sqlext.h>, from C or C++. */
#ifndef ZN8CLI_H
#define ZN8CLI_H

#include <stdint.h>

#include <sql.h>
#include <sqlext.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- The SQL communication area ---- */

struct sqlca {
  char sqlcaid[8];    /* "SQLCA   " */
  int32_t sqlcabc;    /* size of this structure */
  int32_t sqlcode;    /* negative for an error, positive for a warning */
  int16_t sqlerrml;   /* bytes used in sqlerrmc */
  char sqlerrmc[70];  /* message tokens, separated by 0xFF */
  char sqlerrp[8];    /* the product or module that reports */
  int32_t sqlerrd[6]; /* counts and diagnostic words */
  char sqlwarn[11];   /* warning flags */
  char sqlstate[5];
};

/* ---- Function numbers ---- */

#define SQL_API_SQLGETDATAINTERNAL 174
#define SQL_API_SQLGETLENGTH 1022
#define SQL_API_SQLGETPOSITION 1023
#define SQL_API_SQLGETSUBSTRING 1024
#define SQL_API_SQLEXTENDEDPROCEDURES 1025
#define SQL_API_SQLEXTENDEDPROCEDURECOLUMNS 1026
#define SQL_API_SQLBINDFILETOCOL 1250
#define SQL_API_SQLBINDFILETOPARAM 1251
#define SQL_API_SQLSETCOLATTRIBUTES 1252
#define SQL_API_SQLGETSQLCA 1253
#define SQL_API_SQLSETCONNECTION 1254
#define SQL_API_SQLGETDATALINKATTR 1255
#define SQL_API_SQLBUILDDATALINK 1256
#define SQL_API_SQLNEXTRESULT 1257
#define SQL_API_SQLCREATEDB 1258
#define SQL_API_SQLDROPDB 1259
#define SQL_API_SQLCREATEPKG 1260
#define SQL_API_SQLDROPPKG 1261
#define SQL_API_SQLEXTENDEDPREPARE 1296
#define SQL_API_SQLEXTENDEDBIND 1297
#define SQL_API_SQLEXTENDEDDESCRIBE 1298
#define SQL_API_SQLRELOADCONFIG 1299

/* ---- SQL and C data types ---- */

#define SQL_BOOLEAN 16
#define SQL_ROW 19
#define SQL_BLOB_LOCATOR 31
#define SQL_CLOB_LOCATOR 41
#define SQL_TYPE_TIMESTAMP_WITH_TIMEZONE 95
#define SQL_GRAPHIC (-95)
#define SQL_VARGRAPHIC (-96)
#define SQL_LONGVARGRAPHIC (-97)
#define SQL_BLOB (-98)
#define SQL_CLOB (-99)
#define SQL_SS_XML (-152)
#define SQL_DBCLOB (-350)
#define SQL_DBCLOB_LOCATOR (-351)
#define SQL_DECFLOAT (-360)
#define SQL_XML (-370)
#define SQL_CURSORHANDLE (-380)
#define SQL_DATALINK (-400)

#define SQL_C_DECIMAL_JVQ SQL_DECIMAL
#define SQL_C_BLOB_LOCATOR SQL_BLOB_LOCATOR
#define SQL_C_CLOB_LOCATOR SQL_CLOB_LOCATOR
#define SQL_C_DBCLOB_LOCATOR SQL_DBCLOB_LOCATOR
#define SQL_C_DBCHAR (-350)
#define SQL_C_DECIMAL64 (-360)
#define SQL_C_DECIMAL128 (-361)
#define SQL_C_TYPE_TIMESTAMP_EXT (-362)
#define SQL_C_BINARYXML (-363)
#define SQL_C_TYPE_TIMESTAMP_EXT_TZ (-364)
#define SQL_C_CURSORHANDLE (-365)
#define SQL_C_PTR 2463
#define SQL_C_DECIMAL_OLEDB 2514

/* ---- Environment attributes ---- */

/* ---- Connection attributes ---- */

/* ---- Statement attributes ---- */

/* ---- Descriptor fields and column attributes ---- */

/* ---- Diagnostics ---- */

/* ---- Driver information ---- */

/* ---- Connection functions ---- */

/* ---- Statement functions ---- */

/* ---- Ini files ---- */

/* "zn8cli.ini" and "zn8cli.opt" name the driver's own files; any other name is a path. A null
   section lists the sections and a null keyword the keywords: each name ends in a NUL, and the list
   in one more. A scope is 0 for the user's copy and then the system's, 1 for the user's, 2 for the
   system's. A character map may be null. The writes return 0 or -1; a blank value deletes. */
int32_t CLI_iniReadStr(const char* file, const char* section, const char* keyword, char* buffer,
                       int32_t length, const char* fallback, const unsigned char* charMap);
int32_t CLI_iniReadStrNew(const char* file, const char* section, const char* keyword, char* buffer,
                          int32_t length, const char* fallback, const unsigned char* charMap,
                          int16_t* scope, int16_t* userSectionCount);
int32_t CLI_iniReadLong(const char* file, const char* section, const char* keyword,
                        int32_t fallback, const unsigned char* charMap, int16_t* scope,
                        int16_t* userSectionCount);
int32_t CLI_iniWriteStr(const char* file, const char* section, const char* keyword,
                        const char* value, const unsigned char* charMap);
int32_t CLI_iniWriteStrNew(const char* file, const char* section, const char* keyword,
                           const char* value, const unsigned char* charMap, int16_t scope);
/* Forgets the files that have been read. */
void CLI_iniTerm(void);

/* ---- Utilities ---- */

/* The first occurrence of the pattern in the buffer, or NULL. */
char* CLI_utlStrSearch(char* buffer, int32_t bufferLength, const char* pattern,
                       int32_t patternLength);

/* Lists the bind files of the driver's packages, and gives a block of bind options with room for
 * more, which lives as long as the connection handle. */
SQLRETURN SQL_API CLI_utlGetBindFiles(SQLHDBC hDbc, char* list, int32_t listSize, void** options,
                                      int32_t extraOptions);

/* ---- Memory for the JDBC driver ---- */

int32_t CLI_memAllocJDBC(void** block, int32_t size);
int32_t CLI_memReAllocJDBC(void** block, int32_t size);
int32_t CLI_memFreeJDBC(void** block);

#ifdef __cplusplus
}
#endif

#endif
