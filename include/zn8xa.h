/* The XA verbs of a connection, for a transaction manager.
 *
 * A connection made with SQL_ATTR_CONNECT_WITH_XA set is a resource of a global transaction.
 * SQLGetConnectAttr with SQL_ATTR_GET_XA_RESOURCE gives the address of a zn8XaResourceTable,
 * whose functions take the connection handle and return an XA code. */
#ifndef ZN8XA_H
#define ZN8XA_H

#include <sql.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifndef XIDDATASIZE
#define XIDDATASIZE 128
#define MAXGTRIDSIZE 64
#define MAXBQUALSIZE 64
struct xid_t {
  long formatID; /* -1: the null XID */
  long gtrid_length;
  long bqual_length;
  char data[XIDDATASIZE];
};
typedef struct xid_t XID;

#define TMNOFLAGS 0x00000000L
#define TMJOIN 0x00200000L
#define TMENDRSCAN 0x00800000L
#define TMSTARTRSCAN 0x01000000L
#define TMSUSPEND 0x02000000L
#define TMSUCCESS 0x04000000L
#define TMRESUME 0x08000000L
#define TMFAIL 0x20000000L
#define TMONEPHASE 0x40000000L

#define XA_RBBASE 100
#define XA_RBROLLBACK XA_RBBASE
#define XA_RBEND 107
#define XA_RDONLY 3
#define XA_RETRY 4
#define XA_OK 0
#define XAER_RMERR (-3)
#define XAER_NOTA (-4)
#define XAER_INVAL (-5)
#define XAER_PROTO (-6)
#define XAER_RMFAIL (-7)
#define XAER_DUPID (-8)
#define XAER_OUTSIDE (-9)
#endif

/* With this flag, an end marks the branch rollback-only and posts no diagnostics. */
#define ZN8XA_END_FAILED 0x100L

typedef struct {
  int (*commit)(SQLHDBC connection, XID* xid, long flags);
  int (*end)(SQLHDBC connection, XID* xid, long flags);
  int (*forget)(SQLHDBC connection, XID* xid);
  int (*noOp)(void);
  int (*prepare)(SQLHDBC connection, XID* xid);
  /* The number of XIDs written to `xids` (at most `count`), or an error below 0. */
  int (*recover)(SQLHDBC connection, XID* xids, long count, long flags);
  int (*rollback)(SQLHDBC connection, XID* xid);
  int (*noOpValue)(SQLHDBC connection, int* value);
  int (*start)(SQLHDBC connection, XID* xid, long flags);
} zn8XaResourceTable;

/* A transaction of a distributed transaction coordinator, as SQL_ATTR_ENLIST_IN_DTC takes it (a
 * null pointer ends the enlistment). The driver calls `enlist` to join the connection to the
 * transaction and `leave` when the enlistment ends; each returns 0 on success, and anything else
 * is reported as the coordinator's error (SQLCODE -998). The coordinator drives the connection's
 * work through the zn8XaResourceTable, so only a connection made with SQL_ATTR_CONNECT_WITH_XA can
 * be enlisted. Inside `enlist` and `leave` the coordinator may call the table's verbs on the
 * connection it is given; the connection's ODBC functions answer HY010 until the driver's call
 * returns. */
typedef struct zn8DtcTransaction zn8DtcTransaction;
struct zn8DtcTransaction {
  int (*enlist)(zn8DtcTransaction* transaction, SQLHDBC connection);
  int (*leave)(zn8DtcTransaction* transaction, SQLHDBC connection);
};

#ifdef __cplusplus
}
#endif

#endif
