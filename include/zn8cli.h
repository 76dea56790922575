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
