/* The interface between the driver and a monitoring library.
 *
 * A monitoring library is a shared object named, by absolute path, with the global parameter
 * connectionSupervisorLibrary of the driver configuration file. The driver opens it when the
 * process allocates its first environment and closes it with the last. The library exports the
 * record cscGlobalInfo, the function zn8MonitorInterfaceVersion (which must return
 * ZN8_MONITOR_VERSION) and every function declared below; a library that lacks one of them is not
 * used. Every text passed either way is UTF-8. Every call returns 0 on success; -2 switches
 * monitoring off for the environment of the connection, -3 for the connection alone. */
#ifndef ZN8MONITOR_H
#define ZN8MONITOR_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZN8_MONITOR_VERSION 2

/* The header is C, which has no alias declarations. */
/* NOLINTBEGIN(modernize-use-using) */

/* The record that the library exports as cscGlobalInfo. It keeps it; the driver only reads it,
 * without a lock. */
typedef struct cscGlobalRecord {
  uint8_t active;      /* the library is loaded and working */
  uint8_t switchedOff; /* monitoring is switched off for the whole process */
  uint8_t reserved1[2];
  int32_t monitorLevel; /* the level of the events that the library understands */
  int32_t monitorSubLevel;
  uint8_t reserved2[4];
  char configuredName[727];
  char libraryName[129];
  char libraryVersion[152];
  int32_t monitorPropsPending; /* 1: an undecided connection counts as monitored */
  int32_t propertiesMode;      /* nonzero: the library pushes settings down */
  char refusalToken[256];      /* names the library in the error of a refused connect */
} cscGlobalRecord;

/* What a statement cost, handed over once, when the statement is complete. */
typedef struct cliCscStmtData {
  int64_t reserved0;
  int32_t APPLTIMETYPE; /* 1: APPLTIME in milliseconds */
  int32_t reserved1;
  int64_t APPLTIME;       /* from the start of the statement to its completion; 0 within one call */
  int32_t DRIVERTIMETYPE; /* 2: microseconds */
  int32_t reserved2;
  int64_t DRIVERTIME; /* spent inside the statement's calls */
  int32_t NETWORKTIMETYPE;
  int32_t reserved3;
  int64_t NETWORKTIME;
  int32_t SERVERTIMETYPE;
  int32_t reserved4;
  int64_t SERVERTIME;
  int64_t BYTESSENT;
  int64_t BYTESRECEIVED;
  int32_t ROUNDTRIPS;
  int32_t NUMQRYROWS; /* rows fetched */
  int32_t FIRSTNEGSQLCODE;
  int32_t TOTNEGSQLCODE;
  int64_t UOWSEQ;
  int32_t STMTTYPE; /* 0 hash of the text, 1 server's identifier, 2 static, 3 routine text */
  int32_t identifierLength;
  int32_t serverNameLength;
  int32_t correlationTokenLength;
  char STATEMENTID[511];
  char PRDID[9];
  char SRVNAM[256];
  char CORTKN[256];
  char* collection;
  char* packagePath;
  char* staticKey;
  uint8_t consistencyToken[8];
  uint8_t tokenFlag;
  char packageName[129];
  uint8_t reserved5[2];
  int32_t sectionNumber;
  int32_t secondStmtType;
  char secondStatementId[512];
  int32_t secondIdentifierLength;
  uint64_t identityFlags;
} cliCscStmtData;

/* A text of the transaction record and the bytes that its block holds. */
typedef struct cliCscText {
  char* text;
  uint32_t capacity;
  uint32_t reserved;
} cliCscText;

/* Who works in a unit of work, handed over at its start and at its end. */
typedef struct cliCscTxnData {
  cliCscText AUTHID;
  cliCscText CLIENTUSER;
  cliCscText CLIENTWRKSTN;
  cliCscText CLIENTAPPL;
  cliCscText CLIENTACCOUNTING;
  cliCscText packagePath;
  cliCscText currentSchema;
  cliCscText functionPath;
  char* pushed[4][2]; /* [k][0]: client information that the library sets; unused */
  char* returnedText1;
  char* reserved0;
  char* returnedText2;
  int32_t reserved1;
  int32_t returnedNumber;
  uint8_t clientInfoFilled;
  uint8_t reserved2[7];
} cliCscTxnData;

/* Which connection was made, handed over right after the connect. */
typedef struct cliCscConnData {
  uint64_t timeMs;
  char dbmsName[129];
  char applicationToken[129];
  char driverName[129];
  char driverVersion[129];
  uint8_t reserved1[4];
  char* keywords; /* the connection's keywords, passwords masked */
  char* driverProperties;
  char* gateway;
  int32_t gatewayLevel;
  uint8_t reserved2[4];
} cliCscConnData;

/* A list of name=value settings. */
typedef struct cscProperties_1 {
  struct cscProperties_1* next;
  int32_t kind;
  int32_t reserved;
  char* name;
  char* value;
} cscProperties_1;

/* An error that an application met, handed over after a failed statement. */
typedef struct cscAppError_1 {
  struct cscAppError_1* next;
  char* message;       /* the record's text as the application reads it, at most 1,024 bytes */
  char* sqlstate;      /* at most 11 characters */
  int32_t nativeError; /* -99999 for an error that the driver raised itself */
  int32_t reserved;
} cscAppError_1;

/* A setting that the library pushed down and the driver could not apply. */
typedef struct cscPushDownErrors_1 {
  struct cscPushDownErrors_1* next;
  int32_t code; /* 0 a keyword or a special register, 2 a client-information value */
  int32_t reserved1;
  char* name; /* the keyword, the SET statement or the property's name */
  int32_t kind;
  int32_t reserved2;
  cscAppError_1* details; /* what the driver reported, or null */
} cscPushDownErrors_1;

/* NOLINTEND(modernize-use-using) */

int zn8MonitorInterfaceVersion(void);

/* Releases a text that the library handed out. */
void sqlofmblkEx(void* block);

/* Before a connect: the library may give the connection an id (left at -1 for none), an initial
 * monitoring state, and a reply text; setting *refused fails the connect. globals holds the
 * [COMMON] section of zn8cli.ini, keywords the connection's keywords, passwords masked in both. */
int sqle_cscDoPreConnectProcessing(int version, int32_t* connectionId, int32_t* state,
                                   uint16_t codePage, int16_t dataSourceLength,
                                   const char* dataSource, const char* database,
                                   int16_t databaseLength, const char* host, const char* port,
                                   char** reply, const cscProperties_1* globals,
                                   const cscProperties_1* keywords, const char* keywordText,
                                   void* connection, int32_t* refused, int16_t reserved1,
                                   int16_t reserved2);
/* Gives back an id that a connect which then failed had obtained. */
int sqle_cscInvokeFreeConnectionToken(int32_t connectionId);

int sqle_cscInvokeIsMonitorEnabled(int32_t connectionId, int32_t* state, int64_t* identityFlags,
                                   int64_t* identityMask, const char* database, const char* host,
                                   int32_t port);
int sqle_cscInvokeConnectCompleted(int32_t connectionId, cliCscConnData* data);
int sqle_cscInvokeTxnStart(int32_t connectionId, cliCscTxnData* data, int32_t* state,
                           int64_t* identityMask, int64_t* identityFlags);
int sqle_cscInvokeTxnComplete(int32_t connectionId, cliCscTxnData* data);
int sqle_cscInvokeStmtComplete(int32_t connectionId, cliCscStmtData* data);

/* The calls below are optional: a library that lacks one is still used, and the driver does
 * without what the call would carry. */

/* The errors of a failed statement, while the library works with connection properties; kind 2.
 * The list is valid during the call only. */
int sqle_cscInvokeSendApplicationErrors(int32_t connectionId, const cscAppError_1* errors,
                                        int32_t kind);

/* The settings that the library keeps for the database of a connection, in its pushdown mode, by
 * *group: 0 connection keywords for the connect about to be made (asked before it, with the id
 * that the pre-connect gave, and firstConnection 1 when the library knows no connection to the
 * target yet), with the target that the connect is to reach instead (*host, *port, *database;
 * each left alone for none); 1 the transport pool; 2 the special registers, each property's name
 * the register's and its value an SQL expression. The driver gives the list back with
 * sqle_cscInvokeFreeCSCProperties and the texts with sqlofmblkEx. */
int sqle_cscGetDatabaseProperties(int32_t connectionId, char** host, int32_t* port, char** database,
                                  cscProperties_1** properties, int32_t firstConnection,
                                  int32_t kind, int64_t* group);
/* How many connections the library knows to the target of a connect about to be made. */
int sqle_cscGetConnCount(const char* database, const char* host, const char* port, int32_t* count);
int sqle_cscInvokeFreeCSCProperties(cscProperties_1* properties);
/* In the pushdown mode, before a connect that has an id: connection keywords that the library
 * sets for the data source and for every connection. With those of the database (group 0 above)
 * they override the application's: the driver's over the database's over the data source's. */
int sqle_cscGetDataSourceProperties(int32_t connectionId, cscProperties_1** properties,
                                    int32_t kind);
int sqle_cscGetDriverProperties(cscProperties_1** properties, int32_t kind);
/* Whether the library knows the routine that a procedure call of the driver's own static package
 * ran by the identifier, in hexadecimal digits, that the server gave the call. */
bool sqle_cscIsRoutineIdPresent(const char* identifier, int32_t length);
/* The settings that could not be applied; kind 2. */
int sqle_cscInvokeSendPushDownErrors(int32_t connectionId, int64_t* exchange,
                                     const cscPushDownErrors_1* errors, int32_t kind);
/* At a transaction start, in the pushdown mode: the library may set pushed[k][0] of the record to
 * client information for the connection (user, workstation, application, accounting), which the
 * driver applies when it sets bit 0x1 of *flags. The driver asks with flags 0x2, adding 0x8 when
 * the connection's client information has not changed through a pushdown since it last asked. */
int sqle_cscInvokeGetConnectionProperties(int32_t connectionId, cliCscTxnData* data,
                                          cscProperties_1** properties, int64_t* flags,
                                          int32_t kind);

/* In the pushdown mode, once a connect has succeeded: the target that the connection reached, with
 * the settings of its transport pool in force (maxTransportIdleTime, maxTransportWaitTime,
 * maxTransports, maxRefreshInterval, as decimal text; null without them). The library
 * gives the connection's monitoring state, and sets 0x4 in *flags to have the driver read the
 * monitor properties that the database keeps. */
int sqle_cscInvokeUpdateConnectionProperties(const char* database, const char* host, int32_t port,
                                             int32_t* state, int32_t connectionId, int64_t* flags,
                                             const cscProperties_1* poolSettings, void* connection);
/* Otherwise, once a connect has succeeded and the library watches it: the reply text that the
 * library gave before the connect, and the connection's keywords in braces, sorted by name,
 * passwords masked. The library gives the connection's id and monitoring state, and may set 0x4
 * in *flags as above. */
int sqle_cscInvokeGetConnectionToken(const char* reply, const char* dataSource,
                                     const char* database, const char* host, int32_t port,
                                     const char* keywordText, int32_t* state, int32_t* connectionId,
                                     int64_t* flags, void* connection);
/* Once a connect has succeeded: the monitor's settings for the database that the driver
 * configuration file keeps (its parameter connectionSupervisorDatabaseProperties), as they stand.
 */
int sqle_cscInvokeUpdateConfiguration(const char* database, const char* host, int32_t port,
                                      const char* properties);
/* The monitor properties that the database keeps, read with its procedure VRL.ZN8MON_LOC; empty
 * when it has none or the call failed. */
int sqle_cscInvokeUpdateMonitorProperties(int32_t connectionId, const char* properties,
                                          int32_t* state, int64_t* flags);

#ifdef __cplusplus
}
#endif

#endif
