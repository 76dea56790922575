// The transport pool: transports to a database at a server that their connections have given back,
// kept idle for a later connect to the same database at the same server, which signs on afresh.
// A target has a pool only once its settings were pushed down; the connections of any other
// target open and close their transports as they always did.
#pragma once

#include <zn8cli.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/drda/connect_parameters.h"
#include "platform/drda/transport.h"
#include "platform/os/memory.h"

namespace zn8 {

struct zn8UCinterface;

// The settings of a pool, in force: seconds, and counts. -1 lifts a limit.
struct TransportPoolSettings {
  int32_t maxTransportIdleTime = 60;  // an idle transport is closed after this; -1: never
  int32_t maxTransportWaitTime = -1;  // a connect waits this long for a transport; -1: as long
                                      // as it takes, 0: not at all
  int32_t maxTransports = -1;         // open at once, in use and idle; -1: no limit
  int32_t maxRefreshInterval = 10;    // the idle transports are checked at least this often

  bool operator==(const TransportPoolSettings&) const = default;
};

// The settings that a monitor pushes down for one target. Each setter checks its value: one out of
// range is refused with an SQLCA that says why (SQLCODE -1152), and the setting stays unset.
class sqeuTransportPoolConfig {
 public:
  struct Setting {
    int32_t value = 0;
    bool isSet = false;
  };

  int SetMaxTransportIdleTime(int32_t seconds, sqlca& ca);
  int SetMaxTransportWaitTime(int32_t seconds, sqlca& ca);
  int SetMaxRefreshInterval(int32_t seconds, sqlca& ca);
  int SetMaxTransports(int32_t count, sqlca& ca);

  Setting maxTransportIdleTime;
  Setting maxTransportWaitTime;
  Setting maxRefreshInterval;
  Setting maxTransports;
  String database;  // upper case, padded with blanks to 18 characters
  String host;
  String port;
};

// Applies the settings that are set to the target's pool, which begins to pool from now on; the
// others keep their values (the defaults, for a pool that is new). 0, or the SQLCODE of an SQLCA
// that says why not.
int sqleuPushDownTransportPoolConfig(const sqeuTransportPoolConfig& config, sqlca& ca);

// The settings in force for a target: its pool's, or the defaults where it has none.
TransportPoolSettings sqleuTransportPoolSettings(std::string_view database, std::string_view host,
                                                 std::string_view port);

// What a collection of a pool's metrics finds for its target.
struct sqleuTransportPoolMember {
  String memberIPAddr;  // an address that the target's host reached
  String port;
  int64_t inUseTransportCount = 0;
  int64_t freeTransportCount = 0;
  int64_t totalTransportCountHWM = 0;
  int64_t inUseTransportCountHWM = 0;
  int64_t memberConnectTimeoutCount = 0;  // sign-ons on its transports that ran out of time
  int64_t receiveTimeoutCount = 0;        // waits for a reply on them that ran out of time
};

struct sqleuTransportPoolGroup {
  bool active = false;  // its target pools
  String dbname;
  String groupIPAddr;  // the target's host as the connections name it
  String port;
  int64_t agedOutTransportCount = 0;  // idle ones closed after the idle time
  int64_t createdTransportCount = 0;
  int64_t hwReuseTransportCount = 0;  // handed to a connect of another user than its last
  int64_t lwReuseTransportCount = 0;  // handed to a connect of the same user
  int64_t blockedTransportPoolRequestCount = 0;  // connects that waited for one
  int64_t transportRemovedFromPoolCount = 0;     // closed where they would have been kept
  int64_t successfulTransportPoolRequestCount = 0;
  int64_t transportPoolRequestsTotal = 0;
  int64_t currentTransportsInPoolTotal = 0;  // idle now
  int64_t transportsInPoolHWM = 0;
  int64_t transportWaitTimeLWM = 0;  // milliseconds, of the connects that waited
  int64_t transportWaitTimeTotal = 0;
  int64_t transportWaitTimeHWM = 0;
  int64_t rlsconvDeniedCount = 0;                      // reuses whose sign-on the server refused
  int64_t failedBlockedTransportPoolRequestCount = 0;  // connects that waited in vain
  int64_t groupIpRequestCount = 0;                     // TCP connects to the target's address
  int64_t groupIpTcpipConnectTimeoutCount = 0;         // those that ran out of time
  Vector<sqleuTransportPoolMember> members;
};

// The request names the target; the collection fills in its group, when it has one.
struct sqleuTransportPoolMetrics {
  String database;  // the collection compares it without trailing blanks and case
  String host;
  String port;
  Vector<sqleuTransportPoolGroup> groups;
};

// 0, or the SQLCODE of an SQLCA that says why not.
int sqleuCollectTransportPoolMetrics(sqleuTransportPoolMetrics& metrics, sqlca& ca);

// Closes every idle transport and forgets every pool: with the last environment.
void drdaCloseTransportPools();

namespace drda {

// The transport of a connect: from the pool of its target where it has one, else opened. One that
// had served another connection comes with the server's answer to the exchange of attributes
// that began it, in `attributes`, which is otherwise left empty. A connect that finds its pool at
// its limit waits for a transport, and fails when none comes in time.
Owned<Transport> takeTransport(zn8UCinterface& uci, const ConnectParameters& parameters,
                               const Waiter& waiter, Bytes& attributes);

// A sign-on on a transport that had served another connection was refused.
void noteSignOnRefused(zn8UCinterface& uci);
// The connect's sign-on has ended: a wait that runs out of time from now on is a request's.
void noteSignedOn(zn8UCinterface& uci);

// Gives the transport of a connection that ends with its unit of work ended back to the pool of its
// target, when it pools, or closes it. The caller then forgets the connection.
void giveTransportBack(zn8UCinterface& uci);

}  // namespace drda
}  // namespace zn8
