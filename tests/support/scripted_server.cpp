// Accepting connections on loopback, and a session for each.
#include "support/scripted_server.h"
#include "support/paths.h"
#include "support/ports.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/ssl.h>

#include <condition_variable>
#include <map>
#include <set>
#include <system_error>
#include <thread>

#include "support/scripted_session.h"

namespace zn8::test {

namespace {
// Listens on loopback with one accepting thread, and gives each accepted socket a thread of its
// own that runs scripted::serve on it. The public members mostly set or copy fields of one shared
// Script under its mutex; the sessions read the same fields as they answer, so a rule takes effect
// from the next command that looks it up. The Listener has a second mutex of its own, for the
// sockets, the threads and the count of connections. The Script is made before the Listener and
// destroyed after it, because the threads hold references to it.
constexpr uint16_t usEbcdic = 37, utf16 = 1200;
}

// The level is appended to the product's prefix as it stands, so "11058" gives the product
// "SQL11058"; the fields not listed keep their defaults.
ServerIdentity ServerIdentity::open(const std::string& level) {
  return {"QZN8/LINUXX8664", "SQL" + level, "QTDSQLX86"};
}
// A mixed or graphic code page of 0 is left out of the answer to the connect, so the client is
// told of no such code page.
ServerIdentity ServerIdentity::host(const std::string& level) {
  return {"QZN8", "DSN" + level, "QTDSQL370", scripted::ebcdic, 0, utf16, false};
}
ServerIdentity ServerIdentity::midrange(const std::string& level) {
  return {"QZN8/MIDRANGE", "QSQ" + level, "QTDSQL400", usEbcdic, 0, utf16, false};
}
ServerIdentity ServerIdentity::altHost(const std::string& level) {
  return {"QZN8/ALTHOST", "ARI" + level, "QTDSQL370", scripted::ebcdic, 0, 0, false};
}
ServerIdentity ServerIdentity::velmoran(const std::string& level) {
  return {"Velmoran/UNIX64", "VEL" + level};
}
ServerIdentity ServerIdentity::derby(const std::string& level) {
  return {.className = "Apache Derby", .productId = "CSS" + level, .graphicCodePage = 0};
}

// One thread accepts, and each connection has a thread of its own, joined once its connection
// ends: a server that serves thousands of connections in turn holds no thread for each.
struct ScriptedServer::Listener {
  // The thread starts in the constructor's body, when all members have been initialised, because
  // acceptAll uses the mutex and the containers at once.
  explicit Listener(scripted::Script& script) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (listening < 0 || getsockname(listening, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      throw std::system_error(errno, std::generic_category(), "scripted server");
    port = ntohs(address.sin_port);
    acceptor = std::thread([this, &script] { acceptAll(script); });
  }

  ~Listener() {
    // Shutting the socket down wakes the thread that waits in accept4. The descriptor is closed
    // only after the join, so its number can't be reused while that thread may still use it.
    shutdown(listening, SHUT_RDWR);
    acceptor.join();
    close(listening);
    dropConnections();
    // Joined without the mutex, which each ending session still needs in release. With the
    // acceptor gone, nothing else changes the map.
    for (auto& [number, session] : sessions) session.join();
  }

  void acceptAll(scripted::Script& script) {
    while (true) {
      const int client = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0 && (errno == EINTR || errno == ECONNABORTED)) continue;
      // Any other error ends the accepting, and so does the shutdown in the destructor.
      if (client < 0) return;
      const int on = 1;
      setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      // Held until the new thread is in the map, so that a connection that ends at once can't
      // report its number in release before its entry exists.
      const std::lock_guard lock(mutex);
      joinEnded();
      clients.insert(client);
      const size_t number = accepted++;
      sessions.emplace(number, std::thread([this, &script, client, number] {
                         scripted::serve(script, client, number);
                         release(client, number);
                       }));
    }
  }

  // Erasing and closing happen under one lock: dropConnections can't then shut down a descriptor
  // number that already belongs to another connection.
  void release(int client, size_t number) {
    const std::lock_guard lock(mutex);
    clients.erase(client);
    close(client);
    ended.push_back(number);
    closed.notify_all();
  }

  // The threads of connections that ended; they have nothing left to do but return.
  void joinEnded() {
    for (const size_t number : ended) {
      const auto session = sessions.find(number);
      session->second.join();
      sessions.erase(session);
    }
    ended.clear();
  }

  // Shuts the sockets down without closing them, since each session's thread closes its own; the
  // shutdown ends the read on which that thread may be waiting.
  void dropConnections() {
    const std::lock_guard lock(mutex);
    for (int client : clients) shutdown(client, SHUT_RDWR);
  }

  const int listening = listenOnLoopback(SOMAXCONN);
  uint16_t port = 0;
  std::mutex mutex;  // guards the next four
  std::condition_variable closed;
  std::set<int> clients;
  std::map<size_t, std::thread> sessions;  // by the number of their connection, until joined
  std::vector<size_t> ended;               // of those, the connections that ended
  size_t accepted = 0;
  std::thread acceptor;
};

ScriptedServer::ScriptedServer(ServerIdentity identity)
    : script_(std::make_unique<scripted::Script>()),
      listener_(std::make_unique<Listener>(*script_)) {
  // Connections may already be accepted at this point, so the identity is set through the locked
  // member.
  claimToBe(std::move(identity));
}

ScriptedServer::~ScriptedServer() = default;

uint16_t ScriptedServer::port() const { return listener_->port; }

std::string ScriptedServer::connectionString() const {
  return "DATABASE=SAMPLE;HOSTNAME=127.0.0.1;PORT=" + std::to_string(port()) +
         ";PROTOCOL=TCPIP;UID=tester;PWD=secret;" + extraKeywords();
}

void ScriptedServer::claimToBe(ServerIdentity identity) {
  const std::lock_guard lock(script_->mutex);
  script_->identity = std::move(identity);
}

void ScriptedServer::acceptOnly(std::string user, std::string password) {
  const std::lock_guard lock(script_->mutex);
  script_->login.emplace(std::move(user), std::move(password));
}

void ScriptedServer::serveOnly(std::string database) {
  const std::lock_guard lock(script_->mutex);
  script_->database = std::move(database);
}

void ScriptedServer::on(std::string fragment, Answer answer) {
  const std::lock_guard lock(script_->mutex);
  // Appended, never replaced: the sessions search from the back, which is what makes the latest
  // rule win.
  script_->answers.emplace_back(std::move(fragment), std::move(answer));
}

void ScriptedServer::listAlternates(std::vector<ListedServer> servers) {
  const std::lock_guard lock(script_->mutex);
  script_->alternates = std::move(servers);
}

std::vector<std::string> ScriptedServer::switchedTo() const {
  const std::lock_guard lock(script_->mutex);
  return script_->switchedTo;
}

void ScriptedServer::trustConnections(std::vector<std::string> withoutPassword) {
  const std::lock_guard lock(script_->mutex);
  script_->trusting = true;
  script_->trustedUsers = {withoutPassword.begin(), withoutPassword.end()};
}

void ScriptedServer::bindPackage(std::string package) {
  const std::lock_guard lock(script_->mutex);
  script_->boundPackages.push_back(std::move(package));
}

void ScriptedServer::failNext(drda::CodePoint command, Status status) {
  const std::lock_guard lock(script_->mutex);
  // Several failures for one command wait in the order of the calls, and each occurrence of the
  // command uses up one; the faults of breakNext do likewise.
  script_->failures.emplace(command, std::move(status));
}

void ScriptedServer::breakNext(drda::CodePoint command, Fault fault) {
  const std::lock_guard lock(script_->mutex);
  script_->faults.emplace(command, fault);
}

void ScriptedServer::dropConnections() { listener_->dropConnections(); }

std::vector<ReceivedRequest> ScriptedServer::requests() const {
  const std::lock_guard lock(script_->mutex);
  return script_->requests;
}

std::vector<ReceivedRequest> ScriptedServer::requests(drda::CodePoint command) const {
  auto all = requests();
  std::erase_if(all, [&](const ReceivedRequest& request) { return request.command != command; });
  return all;
}

std::vector<drda::CodePoint> ScriptedServer::commands() const {
  std::vector<drda::CodePoint> all;
  for (const ReceivedRequest& request : requests()) all.push_back(request.command);
  return all;
}

// A request that set several values at once gives one text for each statement in it, because the
// session records it once for each.
std::vector<std::string> ScriptedServer::statements() const {
  std::vector<std::string> texts;
  for (const ReceivedRequest& request : requests())
    if (request.command == drda::PRPSQLSTT || request.command == drda::EXCSQLIMM ||
        request.command == drda::EXCSQLSET)
      texts.push_back(request.sql);
  return texts;
}

void ScriptedServer::forgetRequests() {
  const std::lock_guard lock(script_->mutex);
  // The count of exchanges goes on, so the exchange numbers of later requests don't start again
  // from 0.
  script_->requests.clear();
}

void ScriptedServer::record() {
  const std::lock_guard lock(script_->mutex);
  // A session copies this flag when it begins, so connections already open stay unrecorded.
  script_->recording = true;
}

std::vector<SentExchange> ScriptedServer::recorded(size_t connection) const {
  const std::lock_guard lock(script_->mutex);
  const auto found = script_->recordings.find(connection);
  return found == script_->recordings.end() ? std::vector<SentExchange>() : found->second;
}

void ScriptedServer::replay(std::vector<SentExchange> exchanges) {
  const std::lock_guard lock(script_->mutex);
  // The next session to begin takes this away with it; a second call before then replaces the
  // first.
  script_->replay = std::move(exchanges);
}

void ScriptedServer::offerMechanisms(std::vector<uint16_t> mechanisms) {
  const std::lock_guard lock(script_->mutex);
  script_->mechanisms = std::move(mechanisms);
}

void ScriptedServer::refuseAtCheck(std::vector<uint16_t> mechanisms) {
  const std::lock_guard lock(script_->mutex);
  script_->refusedAtCheck = std::move(mechanisms);
}

void ScriptedServer::acceptTickets(const std::string& keytab) {
  // Built before the lock is taken, so that its construction holds up no session.
  auto acceptor = std::make_shared<scripted::TicketAcceptor>(keytab);
  const std::lock_guard lock(script_->mutex);
  script_->tickets = std::move(acceptor);
}

void ScriptedServer::serveTls(const std::string& certificate, const std::string& key,
                              const std::string& trustedClients) {
  // Shared, because a connection takes its own reference: a later call may replace the context
  // while older connections still use theirs.
  std::shared_ptr<SSL_CTX> context(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
  const bool ready =
      SSL_CTX_use_certificate_chain_file(context.get(), certificate.c_str()) == 1 &&
      SSL_CTX_use_PrivateKey_file(context.get(), key.c_str(), SSL_FILETYPE_PEM) == 1 &&
      SSL_CTX_load_verify_locations(context.get(), trustedClients.c_str(), nullptr) == 1;
  if (!ready) throw std::runtime_error("the scripted server's TLS files do not load");
  // A client without a certificate gets in; the certificate mechanism then refuses it.
  SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, [](int, X509_STORE_CTX*) { return 1; });
  const std::lock_guard lock(script_->mutex);
  script_->tls = std::move(context);
}

size_t ScriptedServer::encipheredObjects() const {
  const std::lock_guard lock(script_->mutex);
  return script_->encipheredObjects;
}

ReceivedLogin ScriptedServer::lastLogin() const {
  const std::lock_guard lock(script_->mutex);
  return script_->lastLogin;
}

size_t ScriptedServer::connectionsAccepted() const {
  const std::lock_guard lock(listener_->mutex);
  return listener_->accepted;
}

bool ScriptedServer::awaitAllClosed() const {
  // True at once when no client is connected. A connection counts from its acceptance until
  // release has closed its socket.
  std::unique_lock lock(listener_->mutex);
  return listener_->closed.wait_for(lock, std::chrono::seconds(5),
                                    [&] { return listener_->clients.empty(); });
}

}  // namespace zn8::test
