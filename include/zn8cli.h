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

/* ---- Environment attributes ---- */

/* ---- Connection attributes ---- */

/* ---- Statement attributes ---- */

/* ---- Descriptor fields and column attributes ---- */

/* ---- Diagnostics ---- */

/* ---- Driver information ---- */

/* ---- Connection functions ---- */

/* ---- Statement functions ---- */

/* ---- Memory for the JDBC driver ---- */

int32_t CLI_memAllocJDBC(void** block, int32_t size);
int32_t CLI_memReAllocJDBC(void** block, int32_t size);
int32_t CLI_memFreeJDBC(void** block);

#ifdef __cplusplus
}
#endif

#endif
