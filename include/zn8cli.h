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

#define SQL_ATTR_CONNECTTYPE 1255
#define SQL_ATTR_SYNC_POINT 1256
#define SQL_ATTR_MAXCONN 1262
#define SQL_ATTR_MINMEMORY_USAGE 1263
#define SQL_ATTR_EARLYCLOSE 1268
#define SQL_ATTR_JDBC_TRACE_ON 1271
#define SQL_ATTR_JDBC_TRACE_PATHNAME 1272
#define SQL_ATTR_JDBC_TRACE_FLUSH 1273
#define SQL_ATTR_PID 1274
#define SQL_ATTR_FORCE_CONVERSION_ON_CLIENT 1275
#define SQL_ATTR_PROCESSCTL 1278
#define SQL_ATTR_INFO_USERID 1281
#define SQL_ATTR_INFO_WRKSTNNAME 1282
#define SQL_ATTR_INFO_APPLNAME 1283
#define SQL_ATTR_INFO_ACCTSTR 1284
#define SQL_ATTR_USE_LIGHT_OUTPUT_SQLDA 1298
#define SQL_ATTR_LITTLE_ENDIAN_UNICODE 2457
#define SQL_ATTR_USE_LIGHT_INPUT_SQLDA 2458
#define SQL_ATTR_APP_TYPE 2473
#define SQL_ATTR_PRESERVE_LOCALE 2479
#define SQL_ATTR_INFO_KEYWORDLIST 2500
#define SQL_ATTR_HANDLE_XA_ASSOCIATED 2535
#define SQL_ATTR_USER_REGISTRY_NAME 2564
#define SQL_ATTR_DIAGLEVEL 2574
#define SQL_ATTR_NOTIFYLEVEL 2575
#define SQL_ATTR_DIAGPATH 2576
#define SQL_ATTR_MESSAGE_LINE_LENGTH 2580
#define SQL_ATTR_ENABLE_VMNENV 2585
#define SQL_ATTR_TRACENOHEADER 2598
#define SQL_ATTR_ZN8TRC_STARTUP_SIZE 3019
#define SQL_ATTR_INFO_CRRTKN 3024
#define SQL_ATTR_DATE_FMT 3025
#define SQL_ATTR_DATE_SEP 3026
#define SQL_ATTR_TIME_FMT 3027
#define SQL_ATTR_TIME_SEP 3028
#define SQL_ATTR_DECIMAL_SEP 3029
#define SQL_PROCESSCTL_NOTHREAD 0x1
#define SQL_PROCESSCTL_NOFORK 0x2
#define SQL_PROCESSCTL_MULTICONNECT 0x8

/* ---- Connection attributes ---- */

/* Those that are also statement attributes give the default for the connection's statements. */
#define SQL_ATTR_RETRYONERROR 121
#define SQL_ATTR_CURSOR_HOLD 1250
#define SQL_NODESCRIBE 1251
#define SQL_ATTR_WCHARTYPE 1252
#define SQL_ATTR_LONGDATA_COMPAT 1253
#define SQL_ATTR_CURRENT_SCHEMA 1254
#define SQL_ATTR_CLOSE_BEHAVIOR 1257
#define SQL_ATTR_ZN8EXPLAIN 1258
#define SQL_ZN8ESTIMATE 1259
#define SQL_ATTR_PARAMOPT_ATOMIC 1260
#define SQL_STMTTXN_ISOLATION 1261
#define SQL_ATTR_NODESCRIBE_INPUT 1264
#define SQL_ATTR_CLOSEOPEN 1265
#define SQL_ATTR_CONN_CONTEXT 1269
#define SQL_ATTR_INHERIT_NULL_CONNECT 1270
#define SQL_ATTR_CURRENT_PACKAGE_SET 1276
#define SQL_ATTR_DEFERRED_PREPARE 1277
#define SQL_ATTR_CLISCHEMA 1280
#define SQL_ATTR_PREFETCH 1285
#define SQL_ATTR_ENABLE_IPD_SETTING 1286
#define SQL_ATTR_CONNECT_NODE 1290
#define SQL_ATTR_CONNECT_WITH_XA 1291
#define SQL_ATTR_GET_XA_RESOURCE 1292
#define SQL_ATTR_QUERY_OPTIMIZATION_LEVEL 1293
#define SQL_ATTR_OPTIMIZE_FOR_NROWS 2450
#define SQL_ATTR_ZN8_SQLERRP 2451
#define SQL_ATTR_SERVER_MSGTXT_SP 2452
#define SQL_ATTR_SERVER_MSGTXT_MASK 2455
#define SQL_ATTR_BLOCK_FOR_NROWS 2459
#define SQL_ATTR_AUTOCOMMIT_NOCOMMIT 2462
#define SQL_ATTR_QUERY_VARGOLD 2466
#define SQL_ATTR_STATICMODE 2467
#define SQL_ATTR_ZN8_MESSAGE_PREFIX 2468
#define SQL_ATTR_CALL_RETVAL_AS_PARM 2469
#define SQL_ATTR_RETURN_USER_DEFINED_TYPES 2471
#define SQL_ATTR_ENABLE_EXTENDED_PARAMDATA 2472
#define SQL_ATTR_TRANSFORM_GROUP 2474
#define SQL_ATTR_EXTENDEDBIND 2475
#define SQL_ATTR_DESCRIBE_CALL 2476
#define SQL_ATTR_MAPGRAPHIC 2480
#define SQL_ATTR_ZN8_NOBINDOUT 2494
#define SQL_ATTR_DESCRIBE_BEHAVIOR 2495
#define SQL_ATTR_CLIENT_LOB_BUFFERING 2498
#define CLI_ATTR_SQLJ_PID 2499
#define SQL_ATTR_GRAPHIC_UNICODESERVER 2503
#define SQL_ATTR_DESCRIBE_INPUT_ON_PREPARE 2505
#define SQL_ATTR_DESCRIBE_OUTPUT_LEVEL 2506
#define SQL_ATTR_CURRENT_PACKAGE_PATH 2509
#define SQL_ATTR_INFO_PROGRAMID 2511
#define SQL_ATTR_ENLIST_IN_DTC_DOTNET 2515
#define SQL_ATTR_INFO_PROGRAMNAME 2516
#define SQL_ATTR_RETURN_CHAR_AS_WCHAR_OLEDB 2517
#define SQL_ATTR_FREE_LOCATORS_ON_FETCH 2518
#define SQL_ATTR_KEEP_DYNAMIC 2522
#define SQL_ATTR_SET_SSA 2531
#define SQL_ATTR_ZN8_APPLICATION_ID 2532
#define SQL_ATTR_ZN8_APPLICATION_HANDLE 2533
#define SQL_ATTR_GATEWAY_CONNECTED 2537
#define SQL_ATTR_SQLCOLUMNS_SORT_BY_ORDINAL_OLEDB 2542
#define SQL_ATTR_REPORT_ISLONG_FOR_LONGTYPES_OLEDB 2543
#define SQL_ATTR_PING_DB 2545
#define SQL_ATTR_MAPCHAR 2546
#define SQL_ATTR_RECEIVE_TIMEOUT 2547
#define SQL_ATTR_REOPT 2548
#define SQL_ATTR_XML_DECLARATION 2552
#define SQL_ATTR_CURRENT_IMPLICIT_XMLPARSE_OPTION 2553
#define SQL_ATTR_ARM_CORRELATOR 2554
#define SQL_ATTR_LOB_CACHE_SIZE 2555
#define SQL_ATTR_CLIENT_DEBUGINFO 2556
#define SQL_ATTR_STREAM_GETDATA 2558
#define SQL_ATTR_APP_USES_LOB_LOCATOR 2559
#define SQL_ATTR_MAX_LOB_BLOCK_SIZE 2560
#define SQL_ATTR_USE_TRUSTED_CONTEXT 2561
#define SQL_ATTR_TRUSTED_CONTEXT_USERID 2562
#define SQL_ATTR_TRUSTED_CONTEXT_PASSWORD 2563
#define SQL_ATTR_DECFLOAT_ROUNDING_MODE 2565
#define SQL_ATTR_LOAD_LOBFILE_FETCH 2570
#define SQL_ATTR_APPEND_FOR_FETCH_ONLY 2573
#define SQL_ATTR_ONLY_USE_BIG_PACKAGES 2577
#define SQL_ATTR_REPLACE_QUOTED_LITERALS 2586
#define SQL_ATTR_REPORT_TIMESTAMP_TRUNC_AS_WARN 2587
#define SQL_ATTR_NONATMOIC_BUFFER_INSERT 2588
#define SQL_ATTR_CLIENT_ENCALG 2589
#define SQL_ATTR_DISABLE_TORVEX 2590
#define SQL_ATTR_PING_REQUEST_PACKET_SIZE 2593
#define SQL_ATTR_PING_NTIMES 2594
#define SQL_ATTR_CONCURRENT_ACCESS_RESOLUTION 2595
#define SQL_ATTR_FORCE_ROLLBACK 2596
#define SQL_ATTR_STMT_CONCENTRATOR 2597
#define SQL_ATTR_ALLOW_INTERLEAVED_GETDATA 2599
#define SQL_ATTR_REPORT_SEAMLESSFAILOVER_WARNING 2605
#define SQL_ATTR_INTERLEAVED_STREAM_PUTDATA 3000
#define SQL_ATTR_FET_BUF_SIZE 3001
#define SQL_ATTR_CLIENT_CODEPAGE 3002
#define SQL_ATTR_EXTENDED_INDICATORS 3003
#define SQL_ATTR_SESSION_TIME_ZONE 3004
#define SQL_ATTR_CLIENT_TIME_ZONE 3005
#define SQL_ATTR_NETWORK_STATISTICS 3006
#define SQL_ATTR_OVERRIDE_CHARACTER_CODEPAGE 3007
#define SQL_ATTR_GET_LATEST_MEMBER 3008
#define SQL_ATTR_RETRY_PARAMETER_BINDING 3010
#define SQL_ATTR_COMMITONEOF 3011
#define SQL_ATTR_PARC_BATCH 3012
#define SQL_ATTR_COLUMNWISE_MRI 3013
#define SQL_ATTR_OVERRIDE_CODEPAGE 3014
#define SQL_ATTR_SQLCODEMAP 3015
#define SQL_ATTR_DBC_SYS_NAMING 3017
#define SQL_ATTR_FREE_MEMORY_ON_STMTCLOSE 3018
#define SQL_ATTR_OVERRIDE_PRIMARY_AFFINITY 3020
#define SQL_ATTR_STREAM_OUTPUTLOB_ON_CALL 3021
// Asks the catalog to expand the library list of SchemaList again: 1 every time, 2 once.
#define SQL_ATTR_SCHEMALIST_RESTORE 3022
// The same attribute under the name of its keyword, CacheUsrLibL.
#define SQL_ATTR_CACHE_USRLIBL SQL_ATTR_SCHEMALIST_RESTORE
#define SQL_ATTR_GET_LATEST_MEMBER_NAME 3023
#define SQL_ATTR_READ_ONLY_CONNECTION 3030
#define SQL_ATTR_CONFIG_KEYWORDS_ARRAY_SIZE 3031
#define SQL_ATTR_CONFIG_KEYWORDS_MAXLEN 3032
#define SQL_ATTR_RETRY_ON_MERGE 3033
#define SQL_ATTR_DETECT_READ_ONLY_TXN 3034
#define SQL_ATTR_IGNORE_SERVER_LIST 3035
#define SQL_ATTR_BYTES_SEND 20011
#define SQL_ATTR_BYTES_RECEIVE 20012
#define SQL_ATTR_COUNT_SENDS 20013
#define SQL_ATTR_COUNT_RECEIVES 20014
#define SQL_ATTR_TRACK_COMMUNICATION_COST 20015

/* ---- Statement attributes ---- */

#define SQL_ATTR_OPTIMIZE_SQLCOLUMNS 1288
#define SQL_ATTR_CURSOR_BLOCK_NUM_ROWS 2453
#define SQL_ATTR_CURSOR_BLOCK_EARLY_CLOSE 2454
#define SQL_ATTR_CHAINING_BEGIN 2464
#define SQL_ATTR_CHAINING_END 2465
#define SQL_ATTR_CALL_RETURN 2470
#define SQL_ATTR_INSERT_BUFFERING 2481
#define SQL_ATTR_USE_LOAD_API 2482
#define SQL_ATTR_LOAD_RECOVERABLE 2483
#define SQL_ATTR_LOAD_COPY_LOCATION 2484
#define SQL_ATTR_LOAD_MESSAGE_FILE 2485
#define SQL_ATTR_LOAD_SAVECOUNT 2486
#define SQL_ATTR_LOAD_CPU_PARALLELISM 2487
#define SQL_ATTR_LOAD_DISK_PARALLELISM 2488
#define SQL_ATTR_LOAD_INDEXING_MODE 2489
#define SQL_ATTR_LOAD_STATS_MODE 2490
#define SQL_ATTR_LOAD_TEMP_FILES_PATH 2491
#define SQL_ATTR_LOAD_DATA_BUFFER_SIZE 2492
#define SQL_ATTR_LOAD_MODIFIED_BY 2493
#define SQL_ATTR_FETCH_SENSITIVITY 2496
#define SQL_ATTR_LOAD_INFO 2501
#define SQL_ATTR_OLEDB_STATSMODE 2502
#define SQL_ATTR_PREPARE_BATCH_ONLY 2510
#define SQL_ATTR_LOAD_ROWS_READ_PTR 2524
#define SQL_ATTR_LOAD_ROWS_SKIPPED_PTR 2525
#define SQL_ATTR_LOAD_ROWS_COMMITTED_PTR 2526
#define SQL_ATTR_LOAD_ROWS_LOADED_PTR 2527
#define SQL_ATTR_LOAD_ROWS_REJECTED_PTR 2528
#define SQL_ATTR_LOAD_ROWS_DELETED_PTR 2529
#define SQL_ATTR_LOAD_INFO_VER 2530
#define SQL_ATTR_BLOCK_LOBS 2534
#define SQL_ATTR_LOAD_ACCESS_LEVEL 2536
#define SQL_ATTR_DISABLE_CAPTURE 2544
#define SQL_ATTR_XQUERY_STATEMENT 2557
#define SQL_ATTR_SQLDD 2571
#define SQL_ATTR_RETURN_OPTLOCK_COLUMNS 2579
#define SQL_ATTR_GET_GENERATED_VALUE 2583
#define SQL_ATTR_GET_SERIAL_VALUE 2584
#define SQL_ATTR_INTERLEAVED_PUTDATA 2591
#define SQL_ATTR_ROWCOUNT_PREFETCH 2592
#define SQL_ATTR_ISREADONLYSQL 3016
#define SQL_ATTR_LOAD_REPLACE_OPTION 3036
#define SQL_ATTR_ZN8ZLOAD_LOADSTMT 3037
#define SQL_ATTR_ZN8ZLOAD_RECDELIM 3038
#define SQL_ATTR_ZN8ZLOAD_BEGIN 3039
#define SQL_ATTR_ZN8ZLOAD_END 3040
#define SQL_ATTR_ZN8ZLOAD_FILETYPE 3041
#define SQL_ATTR_ZN8ZLOAD_MSGFILE 3042
#define SQL_ATTR_ZN8ZLOAD_UTILITYID 3043

/* ---- Descriptor fields and column attributes ---- */

#define SQL_DESC_CARDINALITY 1040
#define SQL_DESC_CARDINALITY_PTR 1043
#define SQL_DESC_ROW_DESC 1044 /* the descriptor of a ROW value's fields */
#define SQL_DESC_USER_DEFINED_TYPE_CODE 1098
#define SQL_DESC_DISTINCT_TYPE 1250
#define SQL_DESC_REFERENCE_TYPE 1251
#define SQL_DESC_STRUCTURED_TYPE 1252
#define SQL_DESC_USER_TYPE 1253
#define SQL_DESC_DESCRIPTION_KIND 1255
#define SQL_DESC_KEY_MEMBER 1266
#define SQL_DESC_IDENTITY_VALUE 1267
#define SQL_DESC_DESCRIPTOR_TYPE 1287 /* SQL_ATTR_APP_ROW_DESC and the like */
#define SQL_USER_DEFINED_TYPE (-450)

/* ---- Diagnostics ---- */

#define SQL_DIAG_SECONDARY_ERROR_TEXT 13
#define SQL_DIAG_DEFERRED_PREPARE_ERROR 1279
#define SQL_DIAG_MESSAGE_TEXT_PTR 2456
#define SQL_DIAG_LINE_NUMBER 2461
#define SQL_DIAG_ERRMC 2467
#define SQL_DIAG_BYTES_PROCESSED 2477
#define SQL_DIAG_CURSOR_MGR 2482
#define SQL_DIAG_SP_CACHE 2483
#define SQL_DIAG_OVERRIDE_SQLSTATE 2484
#define SQL_DIAG_SQL_STMT 2502
#define SQL_DIAG_RELATIVE_COST_ESTIMATE 2504
#define SQL_DIAG_ROW_COUNT_ESTIMATE 2507
#define SQL_DIAG_CONV_TABLE_PTR 2509
#define SQL_DIAG_STMT_TYPE 2512
#define SQL_DIAG_INTERNAL_DIAGNOSTICS 2523
#define SQL_DIAG_CLIENT_TORVEX 2524
#define SQL_DIAG_SYSMON_INFO 2525
#define SQL_DIAG_CSC 2526
#define SQL_DIAG_TRANSPORT_POOL_METRICS 2527
#define SQL_DIAG_TORVEX_STATISTICS 2528
#define SQL_DIAG_ZLOAD_RETCODE 2529
#define SQL_DIAG_ZLOAD_MSGTEXT 2530
#define SQL_DIAG_ELAPSED_SERVER_TIME 2538
#define SQL_DIAG_ELAPSED_NETWORK_TIME 2539
#define SQL_DIAG_ACCUMULATED_SERVER_TIME 2540
#define SQL_DIAG_ACCUMULATED_NETWORK_TIME 2541
#define SQL_DIAG_QUIESCE 2549
#define SQL_DIAG_TOLERATED_ERROR 2559
#define SQL_DIAG_NETWORK_STATISTICS 2560
#define SQL_DIAG_OVERRIDE_OUTPARAM_BUFF_SIZE 2572
#define SQL_DIAG_SQLCA 3037
#define SQL_DIAG_MERGE 128 /* a value of SQL_DIAG_DYNAMIC_FUNCTION_CODE */

/* The SQLCA behind the last call on the innermost handle that is given. */
SQLRETURN SQL_API SQLGetSQLCA(SQLHENV hEnv, SQLHDBC hDbc, SQLHSTMT hStmt, struct sqlca* out);

/* ---- Driver information ---- */

#define SQL_CONFIG_KEYWORDS 174
#define SQL_INFO_DRIVER_START 1000
#define SQL_DATABASE_CODEPAGE 2519
#define SQL_APPLICATION_CODEPAGE 2520
#define SQL_CONNECT_CODEPAGE 2521
#define SQL_ZN8_DRIVER_VER 2550
#define SQL_ZN8_DRIVER_TYPE 2567
#define SQL_INPUT_CHAR_CONVFACTOR 2581
#define SQL_OUTPUT_CHAR_CONVFACTOR 2582
#define SQL_DROP_MODULE 2600
#define SQL_MODULE_USAGE 2601
#define SQL_CREATE_MODULE 2602
#define SQL_MAX_MODULE_NAME_LEN 2603
#define SQL_DRIVER_BLDLEVEL 2604

/* ---- Connection functions ---- */

SQLRETURN SQL_API SQLSetConnection(SQLHDBC hDbc);
/* Another name of SQLConnectW. */
SQLRETURN SQL_API SQLConnectWInt(SQLHDBC hDbc, SQLWCHAR* szDSN, SQLSMALLINT cbDSN, SQLWCHAR* szUID,
                                 SQLSMALLINT cbUID, SQLWCHAR* szAuthStr, SQLSMALLINT cbAuthStr);
/* Create and drop a database through a connection to a Velmoran server. szModeIn names its
   logging: LOG, BUFFERED or ANSI (by their first letters), or nothing. Other servers refuse both
   with HYC00. */
SQLRETURN SQL_API SQLCreateDb(SQLHDBC hDbc, SQLCHAR* szDBIn, SQLINTEGER cbDBIn,
                              SQLCHAR* szCodesetIn, SQLINTEGER cbCodesetIn, SQLCHAR* szModeIn,
                              SQLINTEGER cbModeIn);
SQLRETURN SQL_API SQLDropDb(SQLHDBC hDbc, SQLCHAR* szDBIn, SQLINTEGER cbDBIn);
SQLRETURN SQL_API SQLCreateDbW(SQLHDBC hDbc, SQLWCHAR* pszDBW, SQLINTEGER cbDB,
                               SQLWCHAR* pszCodeSetW, SQLINTEGER cbCodeSet, SQLWCHAR* pszModeW,
                               SQLINTEGER cbMode);
SQLRETURN SQL_API SQLDropDbW(SQLHDBC hDbc, SQLWCHAR* pszDBW, SQLINTEGER cbDB);

/* Checks the bind options (KEYWORD=value;...) of a package to be made from a bind file. The bind
   itself needs the server's own binder, which the driver does not have: after the checks the call
   is refused with HYC00. */
SQLRETURN SQL_API SQLCreatePkg(SQLHDBC hDbc, SQLCHAR* szBindFileNameIn, SQLINTEGER cbBindFileNameIn,
                               SQLCHAR* szBindOpts, SQLINTEGER cbBindOpts);
SQLRETURN SQL_API SQLCreatePkgW(SQLHDBC hDbc, SQLWCHAR* szBindFileNameIn,
                                SQLINTEGER cbBindFileNameIn, SQLWCHAR* szBindOpts,
                                SQLINTEGER cbBindOpts);

/* Reads the client reroute sections of the driver configuration file again and applies them to
   the open connections. It is refused when other parts of the file differ from what an open
   connection read at its connect, and leaves every setting as it was when the file can't be read
   or parsed. The outcome is a text in DiagInfoString; *StringLengthPtr is its whole length in
   bytes (the W form's text is UTF-16). */
#define KVT_ACR_AFFINITY 1
SQLRETURN SQL_API SQLReloadConfig(SQLUINTEGER ConfigProperty, SQLCHAR* DiagInfoString,
                                  SQLSMALLINT BufferLength, SQLSMALLINT* StringLengthPtr);
SQLRETURN SQL_API SQLReloadConfigW(SQLUINTEGER ConfigProperty, SQLWCHAR* DiagInfoString,
                                   SQLSMALLINT BufferLength, SQLSMALLINT* StringLengthPtr);

/* ---- Result columns ---- */

/* Under SQL_NODESCRIBE: the application's description of a result column. It is checked, and
   otherwise has no effect. */
SQLRETURN SQL_API SQLSetColAttributes(SQLHSTMT hStmt, SQLUSMALLINT iCol, SQLCHAR* pszColName,
                                      SQLSMALLINT cbColName, SQLSMALLINT fSQLType,
                                      SQLUINTEGER cbColDef, SQLSMALLINT ibScale,
                                      SQLSMALLINT fNullable);

/* The current row packed into one buffer of the connection's: per column a 4-byte length (-1 for
 * a null) and the value, character data in UTF-16 and decimals as text. The buffer lasts until the
 * next call; 01004 says that fields were left out, and the length is then the room they need. */
SQLRETURN SQL_API SQLGetRowDataInternal(SQLHSTMT hStmt, SQLPOINTER* prgbValue,
                                        SQLINTEGER* pcbValue);

/* ---- File bindings ---- */

/* The options of the file that SQLBindFileToCol or SQLBindFileToParam names for each row. A
   parameter's file is read; a column's is created (one that exists is refused), overwritten or
   appended to. */
#define SQL_FILE_READ 2
#define SQL_FILE_CREATE 8
#define SQL_FILE_OVERWRITE 16
#define SQL_FILE_APPEND 32

/* ---- Statement functions ---- */

/* Binds columns (fBindCol is not 0) or parameters 1 to cRecords; element i of each array belongs to
   record i + 1. pfCType, pcbValueMax and, for parameters, pfSQLType are needed; the rest may be
   null. The last four arrays are for parameters only. */
SQLRETURN SQL_API SQLExtendedBind(SQLHSTMT hStmt, SQLSMALLINT fBindCol, SQLSMALLINT cRecords,
                                  SQLSMALLINT* pfCType, SQLPOINTER* prgbValue,
                                  SQLINTEGER* pcbValueMax, SQLUINTEGER* puiPrecisionCType,
                                  SQLSMALLINT* psScaleCType, SQLLEN** ppcbValue,
                                  SQLLEN** ppiIndicatorPtr, SQLSMALLINT* pfParamType,
                                  SQLSMALLINT* pfSQLType, SQLUINTEGER* pcbColDef,
                                  SQLSMALLINT* pibScale);

/* The kinds of statement that SQLExtendedPrepare is told. */
#define SQL_CLI_STMT_UNDEFINED 0
#define SQL_CLI_STMT_ALTER_TABLE 1
#define SQL_CLI_STMT_CREATE_INDEX 5
#define SQL_CLI_STMT_CREATE_TABLE 6
#define SQL_CLI_STMT_CREATE_VIEW 7
#define SQL_CLI_STMT_DELETE_SEARCHED 8
#define SQL_CLI_STMT_DELETE_POSITIONED 9
#define SQL_CLI_STMT_DROP_PACKAGE 10
#define SQL_CLI_STMT_DROP_INDEX 11
#define SQL_CLI_STMT_DROP_TABLE 12
#define SQL_CLI_STMT_DROP_VIEW 13
#define SQL_CLI_STMT_GRANT 14
#define SQL_CLI_STMT_INSERT 15
#define SQL_CLI_STMT_REVOKE 16
#define SQL_CLI_STMT_SELECT 18
#define SQL_CLI_STMT_UPDATE_SEARCHED 19
#define SQL_CLI_STMT_UPDATE_POSITIONED 20
#define SQL_CLI_STMT_CALL 24
#define SQL_CLI_STMT_SELECT_FOR_UPDATE 29
#define SQL_CLI_STMT_WITH 30
#define SQL_CLI_STMT_SELECT_FOR_FETCH 31
#define SQL_CLI_STMT_VALUES 32
#define SQL_CLI_STMT_CREATE_TRIGGER 34
#define SQL_CLI_STMT_SELECT_OPTIMIZE_FOR_NROWS 39
#define SQL_CLI_STMT_SELECT_INTO 40
#define SQL_CLI_STMT_CREATE_PROCEDURE 41
#define SQL_CLI_STMT_CREATE_FUNCTION 42
#define SQL_CLI_STMT_INSERT_VALUES 45
#define SQL_CLI_STMT_SET_CURRENT_QUERY_OPT 46
#define SQL_CLI_STMT_MERGE 56
#define SQL_CLI_STMT_XQUERY 59
#define SQL_CLI_STMT_ANONYMOUS_BLOCK 72

/* Prepares a statement of the kind sStmtType with cPars parameter markers, after setting the
   cStmtAttrs statement attributes piStmtAttr[i] to the integers pvParams[i]. The text goes to the
   server as given: it is not scanned for escape clauses or markers. A warning of an attribute is
   returned once the statement is prepared; an error ends the call before the prepare. */
SQLRETURN SQL_API SQLExtendedPrepare(SQLHSTMT hStmt, SQLCHAR* pszSqlStr, SQLINTEGER cbSqlStr,
                                     SQLINTEGER cPars, SQLSMALLINT sStmtType, SQLINTEGER cStmtAttrs,
                                     SQLINTEGER* piStmtAttr, SQLINTEGER* pvParams);
SQLRETURN SQL_API SQLExtendedPrepareW(SQLHSTMT hStmt, SQLWCHAR* pszSqlStr, SQLINTEGER cbSqlStr,
                                      SQLINTEGER cPars, SQLSMALLINT sStmtType,
                                      SQLINTEGER cStmtAttrs, SQLINTEGER* piStmtAttr,
                                      SQLINTEGER* pvParams);

/* The prepare of a static statement of an SQLJ program's package, bound beforehand. pPid, when it
   is not null, names the package: at byte 8 its 8-byte consistency token, at 32 the 16-bit length
   and then the characters of its collection, at 162 those of its name (at most 128 each); the
   statement then runs in section iSectionNumber of that package. Only positioned updates and
   deletes and CALL statements are prepared at the server; the others are ready at once. */
SQLRETURN SQL_API SQLJPrepare(SQLHSTMT hStmt, SQLWCHAR* pszSqlStr, SQLINTEGER cbSqlStr,
                              SQLSMALLINT sStmtType, SQLINTEGER iNumParams,
                              SQLINTEGER iSectionNumber, SQLPOINTER pPid);

/* ---- Catalog functions ---- */

/* SQLProcedures and SQLProcedureColumns of one module: a server of the open family from version
   9.7 on, else HYC00. A module name holding ';', '"' or '=' is refused with HY009. */
SQLRETURN SQL_API SQLExtendedProcedures(SQLHSTMT hStmt, SQLCHAR* szCatalogName,
                                        SQLSMALLINT cbCatalogName, SQLCHAR* szSchemaName,
                                        SQLSMALLINT cbSchemaName, SQLCHAR* szProcName,
                                        SQLSMALLINT cbProcName, SQLCHAR* szModuleName,
                                        SQLSMALLINT cbModuleName);
SQLRETURN SQL_API SQLExtendedProceduresW(SQLHSTMT hStmt, SQLWCHAR* szCatalogName,
                                         SQLSMALLINT cbCatalogName, SQLWCHAR* szSchemaName,
                                         SQLSMALLINT cbSchemaName, SQLWCHAR* szProcName,
                                         SQLSMALLINT cbProcName, SQLWCHAR* szModuleName,
                                         SQLSMALLINT cbModuleName);
SQLRETURN SQL_API SQLExtendedProcedureColumns(SQLHSTMT hStmt, SQLCHAR* szCatalogName,
                                              SQLSMALLINT cbCatalogName, SQLCHAR* szSchemaName,
                                              SQLSMALLINT cbSchemaName, SQLCHAR* szProcName,
                                              SQLSMALLINT cbProcName, SQLCHAR* szColumnName,
                                              SQLSMALLINT cbColumnName, SQLCHAR* szModuleName,
                                              SQLSMALLINT cbModuleName);
SQLRETURN SQL_API SQLExtendedProcedureColumnsW(SQLHSTMT hStmt, SQLWCHAR* szCatalogName,
                                               SQLSMALLINT cbCatalogName, SQLWCHAR* szSchemaName,
                                               SQLSMALLINT cbSchemaName, SQLWCHAR* szProcName,
                                               SQLSMALLINT cbProcName, SQLWCHAR* szColumnName,
                                               SQLSMALLINT cbColumnName, SQLWCHAR* szModuleName,
                                               SQLSMALLINT cbModuleName);

/* ---- Ini files ---- */

/* "zn8cli.ini" and "zn8cli.opt" name the driver's own files; any other name is a path. A null
   section lists the sections and a null keyword the keywords: each name ends in a NUL, and the list
   in one more. A scope is 0 for the user's copy and then the system's, 1 for the user's, 2 for the
   system's. A character map may be null. The writes return 0 or -1; a blank value deletes. A
   write to the user's copy where [COMMON] names an LDAP directory may return the directory's
   failure instead (docs/configuration.md). */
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

/* Binds a LOB or XML parameter to a file, which is read when the statement is executed. */
SQLRETURN SQL_API SQLBindFileToParam(SQLHSTMT hStmt, SQLUSMALLINT iPar, SQLSMALLINT fSQLType,
                                     SQLCHAR* pszFileRefName, SQLSMALLINT* pcbFileRefNameLength,
                                     SQLUINTEGER* piFileRefOptions, SQLSMALLINT cbFileNameMax,
                                     SQLLEN* piIndicatorValue);

/* Binds a LOB or XML column to files, one per row, which a fetch writes. */
SQLRETURN SQL_API SQLBindFileToCol(SQLHSTMT hStmt, SQLUSMALLINT iCol, SQLCHAR* pszFileRefName,
                                   SQLSMALLINT* pcbFileRefNameLength, SQLUINTEGER* piFileRefOptions,
                                   SQLSMALLINT cbFileNameMax, SQLLEN* piStringLength,
                                   SQLLEN* piIndicatorValue);

/* SQLGetData without a buffer: *prgbValue receives the address of the driver's own copy of the
   whole value, terminated, which stays valid until the next SQLGetData on the statement. */
SQLRETURN SQL_API SQLGetDataInternal(SQLHSTMT hStmt, SQLUSMALLINT iCol, SQLSMALLINT fCType,
                                     SQLPOINTER* prgbValue, SQLLEN cbValueMax, SQLLEN* pcbValue);

/* ---- LOB locators ---- */

/* What the server holds behind a locator, asked without moving the value. Lengths and positions
   count bytes of a BLOB or CLOB and characters of a DBCLOB. A pattern literal of SQL_NTS whose
   first character is a NUL, or a null literal, means the pattern locator. */
SQLRETURN SQL_API SQLGetLength(SQLHSTMT hStmt, SQLSMALLINT fCType, SQLINTEGER iLocator,
                               SQLINTEGER* pcbLocator, SQLINTEGER* piIndicatorValue);
SQLRETURN SQL_API SQLGetPosition(SQLHSTMT hStmt, SQLSMALLINT fCType, SQLINTEGER iLocator,
                                 SQLINTEGER iPatternLocator, SQLCHAR* pszPatternLiteral,
                                 SQLINTEGER cbPatternLiteral, SQLUINTEGER iStartSearchAt,
                                 SQLUINTEGER* piLocatedAt, SQLINTEGER* piIndicatorValue);
/* The literal's length counts UTF-16 units. */
SQLRETURN SQL_API SQLGetPositionW(SQLHSTMT hStmt, SQLSMALLINT fCType, SQLINTEGER iLocator,
                                  SQLINTEGER iPatternLocator, SQLWCHAR* pszPatternLiteral,
                                  SQLINTEGER cbPatternLiteral, SQLUINTEGER iStartSearchAt,
                                  SQLUINTEGER* piLocatedAt, SQLINTEGER* piIndicatorValue);
/* A piece of iLength units from iFrom on, as text, bytes or a new locator (fCTypeTarget). */
SQLRETURN SQL_API SQLGetSubString(SQLHSTMT hStmt, SQLSMALLINT fCType, SQLINTEGER iLocator,
                                  SQLUINTEGER iFrom, SQLUINTEGER iLength, SQLSMALLINT fCTypeTarget,
                                  SQLPOINTER rgbValue, SQLINTEGER cbValueMax, SQLINTEGER* pcbValue,
                                  SQLINTEGER* piIndicatorValue);
/* As SQLGetSubString, for a caller that knows the value's length (else -1). */
SQLRETURN SQL_API SQLGetSubStringInt(SQLHSTMT hStmt, SQLSMALLINT fCType, SQLINTEGER iLocator,
                                     SQLUINTEGER iFrom, SQLUINTEGER iLength, SQLINTEGER iLobLength,
                                     SQLSMALLINT fCTypeTarget, SQLPOINTER rgbValue,
                                     SQLINTEGER cbValueMax, SQLINTEGER* pcbValue,
                                     SQLINTEGER* piIndicatorValue);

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
