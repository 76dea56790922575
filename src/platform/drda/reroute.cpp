// Client reroute: a connection lost between or during requests is made again, to the next server of
// its list that takes it, and the request that met the loss ends with SQLCODE -30108.
#include <arpa/inet.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/drda/session.h"
#include "platform/sqlca.h"

namespace zn8::drda {
namespace {

inline constexpr Condition rerouted{-30108, "08506"};  // host, port, reason

// The third token of the -30108: why the connection moved. A server that reroutes on its own may
// send 3 or 4 (a member's routing asked for it).
constexpr std::string_view reasonLost = "1";

bool sameServer(const ReroutePlan::Server& server, const AlternateServer& other) {
  return server.host.size() == other.host.size() &&
         strncasecmp(server.host.data(), other.host.data(), server.host.size()) == 0 &&
         server.service == other.service;
}

String copyOf(std::string_view text) { return String(text); }

// The primary first, unless it is the server that was lost; that one comes last.
Vector<size_t> tryingOrder(const ReroutePlan& plan) {
  const size_t count = plan.servers.size();
  Vector<size_t> order;
  if (plan.primary != plan.current) order.push_back(plan.primary);
  for (size_t step = 1; step <= count; ++step) {
    const size_t next = (plan.current + step) % count;
    if (std::ranges::count(order, next) == 0) order.push_back(next);
  }
  return order;
}

AlternateServer viewOf(const ReroutePlan::Server& server) { return {server.host, server.service}; }

bool sameServer(const ReroutePlan::Server& one, const ReroutePlan::Server& other) {
  return sameServer(one, viewOf(other));
}

// An address of 4 or 16 bytes as text; nothing for any other size.
std::optional<String> addressText(ByteView address) {
  char text[INET6_ADDRSTRLEN] = {};
  const int family = address.size() == 4 ? AF_INET : address.size() == 16 ? AF_INET6 : AF_UNSPEC;
  if (family == AF_UNSPEC || !inet_ntop(family, address.data(), text, sizeof text))
    return std::nullopt;
  return String(text);
}

// One entry of the list: its priority, then its address and its port, in any order.
struct ListedServer {
  uint16_t priority = 0;
  std::optional<String> host;
  std::optional<uint16_t> port;
};

}  // namespace

Vector<ReroutePlan::Server> readServerList(ByteView access) {
  Vector<ReroutePlan::Server> servers;
  const std::optional<ByteView> list = findParameter(access, SRVLST);
  if (!list) return servers;
  Vector<ListedServer> entries;
  for (FieldReader members(*list); !members.atEnd();) {
    const Parameter member = nextParameter(members);
    FieldReader value(member.data);
    switch (member.codePoint) {
      case SRVPRTY: entries.push_back({.priority = value.bigEndian<uint16_t>()}); break;
      case IPADDR:
        if (!entries.empty()) entries.back().host = addressText(member.data);
        break;
      case TCPPORTHOST:
        if (!entries.empty()) entries.back().port = value.bigEndian<uint16_t>();
        break;
      default: break;  // the count, and what a later level adds
    }
  }
  std::ranges::stable_sort(entries, std::greater{}, &ListedServer::priority);
  for (const ListedServer& entry : entries) {
    if (entry.host && entry.port && *entry.port != 0)
      servers.push_back({*entry.host, concat(*entry.port)});
  }
  return servers;
}

void ReroutePlan::takeServerList(std::span<const Server> given) {
  listed.assign(given.begin(), given.end());
  const Server own = servers.front();
  const Server on = servers[current];
  const Server first = servers[primary];
  Vector<Server> arranged{own};
  const auto add = [&](const Server& server) {
    if (std::ranges::none_of(arranged,
                             [&](const Server& known) { return sameServer(known, server); }))
      arranged.push_back(server);
  };
  for (const Server& server : listed) add(server);
  for (const Server& server : configured) add(server);
  add(on);
  const auto indexOf = [&](const Server& server) {
    const auto found = std::ranges::find_if(
        arranged, [&](const Server& known) { return sameServer(known, server); });
    return found == arranged.end() ? size_t{0} : size_t(found - arranged.begin());
  };
  current = indexOf(on);
  primary = indexOf(first);
  servers = std::move(arranged);
}

ReroutePlan::ReroutePlan(const ConnectParameters& parameters, const RerouteSettings& given)
    : settings(given),
      connect(parameters),
      database(copyOf(parameters.database)),
      user(copyOf(parameters.user)),
      programName(copyOf(parameters.programName)),
      serverCertificate(copyOf(parameters.serverCertificate)) {
  servers.push_back({String(parameters.host), String(parameters.service)});
  for (const AlternateServer& alternate : given.alternates) {
    if (!alternate.host.empty())
      configured.push_back({String(alternate.host), String(alternate.service)});
  }
  takeServerList({});
  settings.alternates = {};
  settings.rounds = std::max<uint32_t>(settings.rounds, 1);
  // A new password is the password once the server has taken it.
  const std::string_view accepted =
      parameters.newPassword.empty() ? parameters.password : parameters.newPassword;
  password.assign(accepted.begin(), accepted.end());
  connect.database = database;
  connect.user = user;
  connect.password = {password.data(), password.size()};
  connect.newPassword = {};
  connect.programName = programName;
  connect.serverCertificate = serverCertificate;
  connect.reroute = nullptr;
}

ReroutePlan::~ReroutePlan() {
  if (!password.empty()) explicit_bzero(password.data(), password.size());
}

ConnectParameters ReroutePlan::parametersFor(const Server& server) const {
  ConnectParameters parameters = connect;
  parameters.host = server.host;
  parameters.service = server.service;
  return parameters;
}

std::optional<sqlca> reroute(zn8UCinterface& uci, const Failure& failure) {
  Session& session = *uci.session;
  // A wait that the application broke ends the connection: it asked to stop, not to go elsewhere.
  if (!session.reroute || failure.condition.sqlcode != communicationError.sqlcode ||
      failure.osError == ECANCELED) {
    return std::nullopt;
  }
  // The connect forgets the session's state, and the plan with it; it is put back on success.
  Owned<ReroutePlan> plan = std::move(session.reroute);
  const Vector<size_t> order = tryingOrder(*plan);
  for (uint32_t round = 0; round < plan->settings.rounds; ++round) {
    if (round > 0) std::this_thread::sleep_for(plan->settings.interval);
    for (const size_t next : order) {
      const ReroutePlan::Server& server = plan->servers[next];
      sqlca ca = emptySqlca();
      const ReroutePlan::Server reached = server;
      if (connectSession(uci, plan->parametersFor(reached), ca) != Zrc::Ok) continue;
      plan->current = next;
      // The new server's own list replaces the one that the lost server gave.
      plan->takeServerList(session.serverList);
      session.reroute = std::move(plan);
      return sqlcaOf(uci, Failure(rerouted, {reached.host, reached.service, reasonLost}));
    }
  }
  session.reroute = std::move(plan);
  session.close();
  session.loss = failure;
  return std::nullopt;
}

Zrc connectToAlternate(zn8UCinterface& uci, const ConnectParameters& parameters, sqlca& ca) {
  // A password that is being changed goes to one server only.
  const RerouteSettings* settings = parameters.reroute;
  if (!settings || ca.sqlcode != communicationError.sqlcode || !parameters.newPassword.empty()) {
    return Zrc::SqlcaFilled;
  }
  Session& session = *uci.session;
  Owned<ReroutePlan> plan = make<ReroutePlan>(parameters, *settings);
  for (uint32_t round = 0; round < plan->settings.rounds; ++round) {
    if (round > 0) std::this_thread::sleep_for(plan->settings.interval);
    for (size_t next = 1; next < plan->servers.size(); ++next) {
      sqlca reached = emptySqlca();
      if (connectSession(uci, plan->parametersFor(plan->servers[next]), reached) != Zrc::Ok) {
        // A server that answers and refuses says why the connect failed.
        if (reached.sqlcode == communicationError.sqlcode) continue;
        ca = reached;
        return Zrc::SqlcaFilled;
      }
      plan->current = next;
      plan->takeServerList(session.serverList);
      session.reroute = std::move(plan);
      session.movedAtConnect = true;
      ca = reached;
      return Zrc::Ok;
    }
  }
  return Zrc::SqlcaFilled;
}

}  // namespace zn8::drda

namespace zn8 {

bool drdaTakeConnectReroute(zn8UCinterface& uci) {
  return std::exchange(uci.session->movedAtConnect, false);
}

bool drdaTakeCommitLostInReroute(zn8UCinterface& uci) {
  return std::exchange(uci.session->commitLostInReroute, false);
}

const RerouteSettings* drdaRerouteSettings(const zn8UCinterface& uci) {
  const auto& plan = uci.session->reroute;
  return plan ? &plan->settings : nullptr;
}

std::optional<AlternateServer> drdaCurrentServer(const zn8UCinterface& uci) {
  const auto& plan = uci.session->reroute;
  if (!plan) return std::nullopt;
  return drda::viewOf(plan->servers[plan->current]);
}

std::optional<AlternateServer> drdaPrimaryServer(const zn8UCinterface& uci) {
  const auto& plan = uci.session->reroute;
  if (!plan) return std::nullopt;
  return drda::viewOf(plan->servers[plan->primary]);
}

PrimaryChange drdaSetPrimaryServer(zn8UCinterface& uci, const AlternateServer& server) {
  auto& plan = uci.session->reroute;
  if (!plan) return server.host.empty() ? PrimaryChange::AlreadyThere : PrimaryChange::NotListed;
  size_t index = 0;
  if (!server.host.empty()) {
    const auto found = std::ranges::find_if(plan->servers, [&](const drda::ReroutePlan::Server& s) {
      return drda::sameServer(s, server);
    });
    if (found == plan->servers.end()) return PrimaryChange::NotListed;
    index = static_cast<size_t>(found - plan->servers.begin());
  }
  plan->primary = index;
  return index == plan->current ? PrimaryChange::AlreadyThere : PrimaryChange::AtNextReroute;
}

void drdaReplaceReroute(zn8UCinterface& uci, const RerouteSettings* given) {
  using drda::ReroutePlan;
  auto& plan = uci.session->reroute;
  if (!plan) return;
  if (!given) {
    plan.reset();
    return;
  }
  plan->configured.clear();
  for (const AlternateServer& alternate : given->alternates) {
    if (!alternate.host.empty())
      plan->configured.push_back({String(alternate.host), String(alternate.service)});
  }
  // The connection stays where it is, whether the new list names its server or not.
  const Vector<ReroutePlan::Server> listed = plan->listed;
  plan->takeServerList(listed);
  plan->settings = *given;
  plan->settings.alternates = {};
  plan->settings.rounds = std::max<uint32_t>(plan->settings.rounds, 1);
}

bool drdaCanReuseTransport(const zn8UCinterface& uci) {
  const drda::Session& session = *uci.session;
  return session.reroute && session.transport && !session.suspended;
}

}  // namespace zn8
