// A server on loopback that speaks the wire protocol and answers from a script. It runs no SQL.
//
//   ScriptedServer server(ServerIdentity::host());
//   server.on("FROM staff", {.query = {.columns = {{"ID", WireType::Integer}}, .rows = {{7}}}});
//   ... connect with server.connectionString(), run statements ...
//   EXPECT_THAT(server.statements(), ElementsAre("SELECT id FROM staff"));
#pragma once

#include <memory>

#include "support/scripted_data.h"

namespace zn8::test {

namespace scripted {
struct Script;
}

// Serves any number of connections at once. Every member may be called while they run.
class ScriptedServer {
 public:
  explicit ScriptedServer(ServerIdentity identity = ServerIdentity::open());
  ~ScriptedServer();

  uint16_t port() const;
  // For the database SAMPLE, the user "tester" and the password "secret"; it ends in ";".
  std::string connectionString() const;

  // ---- The script ----

  void claimToBe(ServerIdentity identity);
  // Until these two are called, any login and any database are accepted.
  void acceptOnly(std::string user, std::string password);
  void serveOnly(std::string database);
  // The security mechanisms offered; 3, 4 and 5 until this is called.
  void offerMechanisms(std::vector<uint16_t> mechanisms);
  // These mechanisms are taken at the access, and refused as unsupported at the security check.
  void refuseAtCheck(std::vector<uint16_t> mechanisms);
  // Kerberos and the plugin mechanism accept the tickets for the keys of this keytab.
  void acceptTickets(const std::string& keytab);
  // Connections begin with TLS, with the server's certificate and key from these PEM files; a
  // client's certificate is verified against `trustedClients`.
  void serveTls(const std::string& certificate, const std::string& key,
                const std::string& trustedClients);
  // For statements that contain `fragment`; the latest rule wins. Others succeed and touch no rows.
  void on(std::string fragment, Answer answer);
  // A connect that asks for trust is trusted; its user may then be switched, to `withoutPassword`
  // without a password and to any other user with the password that the login accepts.
  void trustConnections(std::vector<std::string> withoutPassword);
  // The sections of this package run as bound ones, without a prepare.
  void bindPackage(std::string package);
  // The next `command` (a connect's ACCRDB, RDBCMM, EXCSQLSTT ...) reports `status`.
  void failNext(drda::CodePoint command, Status status);
  void breakNext(drda::CodePoint command, Fault fault);
  // Closes the present connections, as a server that restarts does.
  void dropConnections();
  // The alternates that the answer to a connect names: IPv4 or IPv6 addresses with their ports
  // and priorities, in the order given.
  struct ListedServer {
    std::string address;
    uint16_t port = 0;
    uint16_t priority = 0;
  };
  void listAlternates(std::vector<ListedServer> servers);

  // ---- What it received ----

  // A request is recorded before it is answered.
  std::vector<ReceivedRequest> requests() const;
  std::vector<ReceivedRequest> requests(drda::CodePoint command) const;
  std::vector<drda::CodePoint> commands() const;
  // The texts that were prepared, executed immediately or sent as settings.
  std::vector<std::string> statements() const;
  // The users that switches of trusted connections went to, in turn.
  std::vector<std::string> switchedTo() const;
  void forgetRequests();

  // ---- Recording and replaying ----

  // Keeps the replies to the connections made from now on.
  void record();
  // What connection `connection` (counted from 0) was sent, exchange by exchange.
  std::vector<SentExchange> recorded(size_t connection) const;
  // The next connection is answered from `exchanges`, one for each exchange, whatever it asks;
  // after the last one it is closed. Its requests are recorded as usual.
  void replay(std::vector<SentExchange> exchanges);

  ReceivedLogin lastLogin() const;
  // The objects that crossed enciphered, both ways, on connections that encrypt data.
  size_t encipheredObjects() const;
  size_t connectionsAccepted() const;
  // False if a client still holds a connection after a few seconds.
  bool awaitAllClosed() const;

 private:
  struct Listener;
  std::unique_ptr<scripted::Script> script_;
  std::unique_ptr<Listener> listener_;
};

}  // namespace zn8::test
