// The transport pools, one a target, under one latch. A transport goes back to its pool only from a
// connection that ended with its unit of work ended and nothing left on the wire; the next connect
// to the target takes the transport that went idle last, checked, and signs on to it afresh, so
// the server checks that connect's user and password and gives it a session of its own. A connect
// that has no password to prove its user with opens a transport of its own.
#include "platform/drda/transport_pool.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>

#include "platform/drda/drda.h"
#include "platform/drda/failure.h"
#include "platform/drda/security.h"
#include "platform/drda/session.h"
#include "platform/drda/traffic.h"
#include "platform/os/os.h"
#include "platform/os/service_thread.h"
#include "platform/sqlcode.h"
#include "platform/text.h"

namespace zn8 {
namespace {

using namespace drda;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr std::string_view poolModule = "SQLEUPOL";
constexpr int32_t settingOutOfRange = -1152;  // name, value

constexpr Condition poolExhausted{-1040, "08001"};  // database, address, seconds, transports

using Member = sqleuTransportPoolMember;

class PooledTransport;

struct Idle {
  Owned<PooledTransport> transport;
  Clock::time_point since;
};

struct Group {
  String database, host, port;  // as the settings named them
  TransportPoolSettings settings;
  bool forgotten = false;    // the pools ended, with the last environment
  Vector<Idle> idle;         // the one that went idle last at the back
  int64_t open = 0;          // in use and idle
  int64_t waitsCounted = 0;  // of the connects that waited, those whose wait the counters hold
  Map<String, Member> members;
  sqleuTransportPoolGroup counts;  // its counters; the rest is filled in by a collection

  Member& member(std::string_view address) {
    auto found = members.find(address);
    if (found == members.end()) {
      found = members.emplace(String(address), Member{String(address), port}).first;
    }
    return found->second;
  }
  bool full() const { return settings.maxTransports >= 0 && open >= settings.maxTransports; }
};

struct Pools {
  std::mutex latch;
  std::condition_variable freed;  // a transport went idle or was closed
  Map<String, std::shared_ptr<Group>> groups;
};

Pools& pools() {
  static Lasting<Pools> pools;
  return *pools;
}

ServiceThread& sweeper() {
  static LastingServiceThread thread;
  return *thread;
}

// A target's database, host and port, a line each, the names in upper case. A host is known by its
// name in any case; the loopback names are the machine's own name, as a monitor names it, asked of
// the system once. Built in one text, which a short key keeps in place.
String targetKey(std::string_view database, std::string_view host, std::string_view port) {
  if (equalsIgnoringCase(host, "localhost") || host == "127.0.0.1" || host == "::1") {
    static const Lasting<String> own(asciiUpper(hostName()));
    if (!own->empty()) host = *own;
  }
  while (database.ends_with(' ')) database.remove_suffix(1);
  String key(database.size() + host.size() + port.size() + 2, '\n');
  const auto upper = [](char c) { return asciiUpper(c); };
  char* end = std::ranges::transform(database, key.data(), upper).out + 1;
  end = std::ranges::transform(host, end, upper).out + 1;
  std::ranges::copy(port, end);
  return key;
}

// The same of a target as a connect names it: its database, host and port, a line each.
String targetKey(std::string_view target) {
  const size_t host = target.find('\n');
  const size_t port = target.find('\n', host + 1);
  return targetKey(target.substr(0, host), target.substr(host + 1, port - host - 1),
                   target.substr(port + 1));
}

// Whether any target pools, read without the latch: until one does, a connect asks no more.
std::atomic<bool> anyPool = false;

// A transport that counts in its pool from its connect to its close, and its member's counts.
class PooledTransport final : public Transport {
 public:
  explicit PooledTransport(std::shared_ptr<Group> group) : group_(std::move(group)) {}
  ~PooledTransport() override {
    {
      const std::lock_guard lock(pools().latch);
      --group_->open;
      if (member_) --(inUse_ ? member_->inUseTransportCount : member_->freeTransportCount);
    }
    pools().freed.notify_all();
  }

  // Called with the pool's latch held, as are the moves between in use and idle.
  void carry(Owned<Transport> socket) {
    socket_ = std::move(socket);
    member_ = &group_->member(socket_->peerAddress());
    ++member_->inUseTransportCount;
    noteHighs();
  }
  void goIdle() {
    inUse_ = false;
    if (!member_) return;
    --member_->inUseTransportCount;
    ++member_->freeTransportCount;
  }
  void goInUse() {
    inUse_ = true;
    if (!member_) return;
    ++member_->inUseTransportCount;
    --member_->freeTransportCount;
    noteHighs();
  }

  Group& group() const { return *group_; }
  const std::shared_ptr<Group>& sharedGroup() const { return group_; }
  String lastUser;
  Bytes attributes;       // the server's answer to the exchange of attributes that began it
  bool signedOn = false;  // its connection's sign-on has ended

  void send(ByteView bytes) override { socket_->send(bytes); }
  size_t receiveSome(ByteSpan buffer) override { return receiveAhead(buffer, {}); }
  size_t receiveAhead(ByteSpan buffer, ByteSpan after) override {
    try {
      return socket_->receiveAhead(buffer, after);
    } catch (const Failure& failure) {
      if (failure.osError == ETIMEDOUT) {
        const std::lock_guard lock(pools().latch);
        ++(signedOn ? member_->receiveTimeoutCount : member_->memberConnectTimeoutCount);
      }
      throw;
    }
  }
  void waitWith(const Waiter& waiter) override { socket_->waitWith(waiter); }
  bool quiet() const override { return socket_->quiet(); }
  String peerAddress() const override { return socket_->peerAddress(); }

 private:
  std::shared_ptr<Group> group_;
  Owned<Transport> socket_;
  Member* member_ = nullptr;  // the group's, which keeps it as long as the group lives
  bool inUse_ = true;

  void noteHighs() {
    Member& m = *member_;
    m.inUseTransportCountHWM = std::max(m.inUseTransportCountHWM, m.inUseTransportCount);
    m.totalTransportCountHWM =
        std::max(m.totalTransportCountHWM, m.inUseTransportCount + m.freeTransportCount);
  }
};

std::shared_ptr<Group> findGroup(std::string_view key) {
  const auto found = pools().groups.find(key);
  return found == pools().groups.end() ? nullptr : found->second;
}

// Idle transports past their time or no longer quiet leave the pool into `closing`, to be closed
// once the latch is released (a transport's close takes it). The time until the next is due.
milliseconds sweep(Clock::time_point now, Vector<Owned<PooledTransport>>& closing) {
  milliseconds wait = std::chrono::hours(1);
  for (auto& [key, group] : pools().groups) {
    const TransportPoolSettings& settings = group->settings;
    std::erase_if(group->idle, [&](Idle& idle) {
      const bool aged = settings.maxTransportIdleTime >= 0 &&
                        now - idle.since >= seconds(settings.maxTransportIdleTime);
      if (!aged && idle.transport->quiet()) return false;
      ++(aged ? group->counts.agedOutTransportCount : group->counts.transportRemovedFromPoolCount);
      closing.push_back(std::move(idle.transport));
      return true;
    });
    if (group->idle.empty()) continue;
    wait = std::min<milliseconds>(wait, seconds(std::max(settings.maxRefreshInterval, 1)));
    if (settings.maxTransportIdleTime < 0) continue;
    for (const Idle& idle : group->idle) {
      const auto due = idle.since + seconds(settings.maxTransportIdleTime);
      wait = std::min(wait, std::chrono::ceil<milliseconds>(due - now));
    }
  }
  return std::max(wait, milliseconds(1));
}

// The sweeper's wait is decided at its last wake, or sooner when a transport goes idle; it is due
// to look again at `plannedSweep`.
milliseconds nextSweep = std::chrono::hours(1);
Clock::time_point plannedSweep = Clock::time_point::max();

void sweepPools() {
  Vector<Owned<PooledTransport>> closing;  // closed once the latch is released
  const std::lock_guard lock(pools().latch);
  nextSweep = sweep(Clock::now(), closing);
}

// Whether the sweeper was started since the pools last ended, read without its latch.
std::atomic<bool> sweeping = false;

void startSweeper() {
  if (sweeping.load(std::memory_order_relaxed)) return;
  sweeping = sweeper().start(
      [] {
        const std::lock_guard lock(pools().latch);
        plannedSweep = Clock::now() + nextSweep;
        return nextSweep;
      },
      sweepPools);
}

// Whether the sweeper must look at a group sooner than it plans to, for a transport that has just
// gone idle in it. Called with the latch held.
bool sweepDueSooner(const TransportPoolSettings& settings, Clock::time_point now) {
  seconds due(std::max(settings.maxRefreshInterval, 1));
  if (settings.maxTransportIdleTime >= 0)
    due = std::min(due, seconds(settings.maxTransportIdleTime));
  return now + due < plannedSweep;
}

sqlca refusal(std::string_view name, int32_t value) {
  sqlca ca = emptySqlca();
  sqlzSqlcodeToSqlca(ca, poolModule, settingOutOfRange, {name, String(concat(value))});
  return ca;
}

int setChecked(sqeuTransportPoolConfig::Setting& setting, std::string_view name, int32_t value,
               int32_t lowest, sqlca& ca) {
  if (value < lowest) {
    ca = refusal(name, value);
    return ca.sqlcode;
  }
  setting = {value, true};
  return 0;
}

}  // namespace

// A limit of -1 is lifted; a pool of no transports, and a refresh of no interval, are not pools.
int sqeuTransportPoolConfig::SetMaxTransportIdleTime(int32_t seconds, sqlca& ca) {
  return setChecked(maxTransportIdleTime, "maxTransportIdleTime", seconds, -1, ca);
}
int sqeuTransportPoolConfig::SetMaxTransportWaitTime(int32_t seconds, sqlca& ca) {
  return setChecked(maxTransportWaitTime, "maxTransportWaitTime", seconds, -1, ca);
}
int sqeuTransportPoolConfig::SetMaxRefreshInterval(int32_t seconds, sqlca& ca) {
  return setChecked(maxRefreshInterval, "maxRefreshInterval", seconds, 1, ca);
}
int sqeuTransportPoolConfig::SetMaxTransports(int32_t count, sqlca& ca) {
  if (count == 0) {
    ca = refusal("maxTransports", count);
    return ca.sqlcode;
  }
  return setChecked(maxTransports, "maxTransports", count, -1, ca);
}

int sqleuPushDownTransportPoolConfig(const sqeuTransportPoolConfig& config, sqlca& ca) {
  ca = emptySqlca();
  const String key = targetKey(config.database, config.host, config.port);
  {
    const std::lock_guard lock(pools().latch);
    std::shared_ptr<Group>& group = pools().groups[key];
    if (!group) {
      group = makeShared<Group>();
      group->database = String(trimRight(config.database, " "));
      group->host = config.host;
      group->port = config.port;
    }
    TransportPoolSettings settings = group->settings;
    const auto apply = [](int32_t& value, const sqeuTransportPoolConfig::Setting& setting) {
      if (setting.isSet) value = setting.value;
    };
    apply(settings.maxTransportIdleTime, config.maxTransportIdleTime);
    apply(settings.maxTransportWaitTime, config.maxTransportWaitTime);
    apply(settings.maxRefreshInterval, config.maxRefreshInterval);
    apply(settings.maxTransports, config.maxTransports);
    // A monitor pushes its settings at every connect: the same again changes nothing.
    if (group->counts.active && settings == group->settings) return 0;
    group->settings = settings;
    group->counts.active = true;
    anyPool = true;
    nextSweep = milliseconds(1);
  }
  // The sweeper looks at the new settings at once; a connect that waits, at the new limit.
  sweeper().wakeEarly();
  pools().freed.notify_all();
  return 0;
}

TransportPoolSettings sqleuTransportPoolSettings(std::string_view database, std::string_view host,
                                                 std::string_view port) {
  const std::lock_guard lock(pools().latch);
  const std::shared_ptr<Group> group = findGroup(targetKey(database, host, port));
  return group ? group->settings : TransportPoolSettings{};
}

int sqleuCollectTransportPoolMetrics(sqleuTransportPoolMetrics& metrics, sqlca& ca) {
  ca = emptySqlca();
  metrics.groups.clear();
  const std::lock_guard lock(pools().latch);
  const std::shared_ptr<Group> group =
      findGroup(targetKey(metrics.database, metrics.host, metrics.port));
  if (!group) return 0;
  sqleuTransportPoolGroup& found = metrics.groups.emplace_back(group->counts);
  found.dbname = group->database;
  found.groupIPAddr = group->host;
  found.port = group->port;
  found.currentTransportsInPoolTotal = static_cast<int64_t>(group->idle.size());
  for (const auto& [address, member] : group->members) found.members.push_back(member);
  return 0;
}

void drdaCloseTransportPools() {
  sweeper().stop();
  sweeping = false;
  Vector<Owned<PooledTransport>> closing;
  Map<String, std::shared_ptr<Group>> groups;
  {
    const std::lock_guard lock(pools().latch);
    for (auto& [key, group] : pools().groups) {
      for (Idle& idle : group->idle) closing.push_back(std::move(idle.transport));
      group->idle.clear();
      group->forgotten = true;
    }
    groups.swap(pools().groups);
    anyPool = false;
  }
  closing.clear();
}

namespace drda {
namespace {

// Only a transport of plain TCP goes from one connection to another: a TLS session's checks of
// its peer were one connection's, and a transaction manager's or a trusted connection's session is
// not another's to take.
bool poolable(const ConnectParameters& parameters) {
  return !parameters.tls && !parameters.xa && !parameters.trustedContext &&
         parameters.protocol != ProtocolCode::Ipc;
}

struct Taken {
  Owned<PooledTransport> transport;
  bool reused = false;
};

// An idle transport of the group, the one that went idle last, that is still quiet; the others
// found on the way go into `closing`. Called with the latch held.
Owned<PooledTransport> takeIdle(Group& group, Vector<Owned<PooledTransport>>& closing) {
  while (!group.idle.empty()) {
    Owned<PooledTransport> transport = std::move(group.idle.back().transport);
    group.idle.pop_back();
    if (transport->quiet()) return transport;
    ++group.counts.transportRemovedFromPoolCount;
    closing.push_back(std::move(transport));
  }
  return nullptr;
}

// The idle transport that has waited longest gives its place up to a connect that takes none: it
// goes into `closing`. False when none is idle. Called with the latch held.
bool giveUpOldestIdle(Group& group, Vector<Owned<PooledTransport>>& closing) {
  if (group.idle.empty()) return false;
  closing.push_back(std::move(group.idle.front().transport));
  group.idle.erase(group.idle.begin());
  ++group.counts.transportRemovedFromPoolCount;
  return true;
}

Failure exhausted(const Group& group, const ConnectParameters& parameters) {
  return Failure(poolExhausted, {group.database, addressOf(parameters),
                                 concat(group.settings.maxTransportWaitTime),
                                 concat(group.settings.maxTransports)});
}

// A transport of the pool, or a place in it for one to be opened; nothing where the target has no
// pool. A connect that names its user without proving it gets a place only: the server would take
// that name on a transport where it took the user before, and it must check the connect as it
// checks one on a new transport. Waits while the pool is at its limit, for as long as its settings
// allow.
std::optional<Taken> takeFromPool(const ConnectParameters& parameters, std::string_view user,
                                  Vector<Owned<PooledTransport>>& closing) {
  if (!anyPool) return std::nullopt;
  const String key = targetKey(parameters.database, parameters.host, parameters.service);
  Pools& all = pools();
  std::unique_lock lock(all.latch);
  const std::shared_ptr<Group> group = findGroup(key);
  if (!group) return std::nullopt;
  sqleuTransportPoolGroup& counts = group->counts;
  ++counts.transportPoolRequestsTotal;
  const Clock::time_point start = Clock::now();
  bool blocked = false;
  // The wait of a connect that waited, whatever it came to.
  const auto noteWait = [&] {
    if (!blocked) return;
    const int64_t waited = std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
    // Others may have begun to wait meanwhile: the first wait that ends sets the shortest.
    const bool first = group->waitsCounted++ == 0;
    counts.transportWaitTimeLWM = first ? waited : std::min(counts.transportWaitTimeLWM, waited);
    counts.transportWaitTimeTotal += waited;
    counts.transportWaitTimeHWM = std::max(counts.transportWaitTimeHWM, waited);
  };
  const bool reuses = provesUser(parameters);
  for (;;) {
    if (Owned<PooledTransport> idle = reuses ? takeIdle(*group, closing) : nullptr) {
      noteWait();
      idle->goInUse();
      ++(idle->lastUser == user ? counts.lwReuseTransportCount : counts.hwReuseTransportCount);
      ++counts.successfulTransportPoolRequestCount;
      return Taken{std::move(idle), true};
    }
    if (!group->full()) break;
    if (reuses || !giveUpOldestIdle(*group, closing)) {
      if (!blocked) ++counts.blockedTransportPoolRequestCount;
      blocked = true;
    }
    const int32_t limit = group->settings.maxTransportWaitTime;
    // Those closed on the way free places too.
    if (!closing.empty()) {
      lock.unlock();
      closing.clear();
      lock.lock();
      continue;
    }
    if (limit < 0) {
      all.freed.wait(lock);
    } else if (all.freed.wait_until(lock, start + seconds(limit)) == std::cv_status::timeout &&
               group->full() && group->idle.empty()) {
      noteWait();
      ++counts.failedBlockedTransportPoolRequestCount;
      throw exhausted(*group, parameters);
    }
  }
  noteWait();
  ++group->open;
  return Taken{make<PooledTransport>(group), false};
}

PooledTransport* pooledOf(const Session& session) {
  Transport* carried = session.transport ? session.transport->carried() : nullptr;
  return dynamic_cast<PooledTransport*>(carried);
}

}  // namespace

Owned<Transport> takeTransport(zn8UCinterface& uci, const ConnectParameters& parameters,
                               const Waiter& waiter, Bytes& attributes) {
  Session& session = *uci.session;
  attributes.clear();
  session.poolTarget.clear();
  session.poolUser.clear();
  if (!poolable(parameters)) return openTransport(uci, parameters, waiter);
  // The user as the connect names it; none names the process's user.
  session.poolUser = String(parameters.user);
  session.poolTarget = concat(parameters.database, '\n', parameters.host, '\n', parameters.service);
  Vector<Owned<PooledTransport>> closing;
  std::optional<Taken> taken = takeFromPool(parameters, session.poolUser, closing);
  closing.clear();
  if (!taken) return openTransport(uci, parameters, waiter);

  if (taken->reused) {
    taken->transport->waitWith(waiter);
    attributes = std::move(taken->transport->attributes);
    return observe(uci, std::move(taken->transport));
  }
  Group& group = taken->transport->group();
  try {
    Owned<Transport> socket = connectTransport(uci, parameters, waiter);
    const std::lock_guard lock(pools().latch);
    ++group.counts.groupIpRequestCount;
    ++group.counts.createdTransportCount;
    ++group.counts.successfulTransportPoolRequestCount;
    taken->transport->carry(std::move(socket));
  } catch (const Failure& failure) {
    const std::lock_guard lock(pools().latch);
    ++group.counts.groupIpRequestCount;
    if (failure.osError == ETIMEDOUT) ++group.counts.groupIpTcpipConnectTimeoutCount;
    throw;  // the place that it held goes with it
  }
  return observe(uci, std::move(taken->transport));
}

void noteSignOnRefused(zn8UCinterface& uci) {
  if (PooledTransport* pooled = pooledOf(*uci.session)) {
    const std::lock_guard lock(pools().latch);
    ++pooled->group().counts.rlsconvDeniedCount;
  }
}

void noteSignedOn(zn8UCinterface& uci) {
  if (PooledTransport* pooled = pooledOf(*uci.session)) pooled->signedOn = true;
}

void giveTransportBack(zn8UCinterface& uci) {
  Session& session = *uci.session;
  if (session.poolTarget.empty() || !session.transport || !anyPool) return;
  const bool settled = !session.poolAttributes.empty() && !session.loss && !session.readAhead &&
                       !session.suspended && !session.atomicChainOpen &&
                       session.queue().requests.empty() && uci.unitOfWork == UnitOfWork::None &&
                       session.transport->quiet();
  // A pooled transport knows its group; one opened before its target pooled, only the target.
  PooledTransport* const pooledBefore = pooledOf(session);
  Owned<PooledTransport> kept;
  Vector<Owned<PooledTransport>> closing;
  bool wakeSweeper = false;
  {
    const std::lock_guard lock(pools().latch);
    const std::shared_ptr<Group> group =
        pooledBefore ? pooledBefore->sharedGroup() : findGroup(targetKey(session.poolTarget));
    if (!group || group->forgotten || !group->counts.active) return;
    Owned<Transport> carried = session.transport->release();
    if (pooledBefore) {
      kept.reset(pooledBefore);
      static_cast<void>(carried.release());
    } else if (carried) {
      // A transport opened before its target pooled joins the pool now.
      ++group->open;
      kept = make<PooledTransport>(group);
      kept->carry(std::move(carried));
      ++group->counts.createdTransportCount;
      ++group->counts.groupIpRequestCount;  // its TCP connect, made before the group was there
    }
    if (!kept) return;
    kept->lastUser = std::move(session.poolUser);
    kept->signedOn = false;
    kept->attributes = std::move(session.poolAttributes);
    kept->goIdle();
    const TransportPoolSettings& settings = group->settings;
    const bool fits = settings.maxTransports < 0 || group->open <= settings.maxTransports;
    if (!settled || !fits || settings.maxTransportIdleTime == 0) {
      ++group->counts.transportRemovedFromPoolCount;
      closing.push_back(std::move(kept));
    } else {
      const Clock::time_point now = Clock::now();
      group->idle.push_back({std::move(kept), now});
      group->counts.transportsInPoolHWM =
          std::max(group->counts.transportsInPoolHWM, int64_t(group->idle.size()));
      wakeSweeper = sweepDueSooner(settings, now);
      if (wakeSweeper) nextSweep = std::min(nextSweep, milliseconds(1));
    }
  }
  session.close();
  closing.clear();
  pools().freed.notify_all();
  startSweeper();
  if (wakeSweeper) sweeper().wakeEarly();
}

}  // namespace drda
}  // namespace zn8
