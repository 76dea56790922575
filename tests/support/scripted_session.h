// The scripted server's conversation with one client.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "support/scripted_security.h"
#include "support/scripted_server.h"
#include "support/scripted_wire.h"

struct ssl_ctx_st;

namespace zn8::test::scripted {

// What the test and the sessions share.
struct Script {
  std::mutex mutex;  // guards the rest

  ServerIdentity identity;
  std::optional<std::pair<std::string, std::string>> login;
  std::optional<std::string> database;
  std::vector<std::pair<std::string, Answer>> answers;
  std::multimap<CodePoint, Status> failures;
  std::multimap<CodePoint, Fault> faults;
  std::vector<std::string> boundPackages;        // their sections run without a prepare
  std::vector<uint16_t> mechanisms = {3, 4, 5};  // the security mechanisms offered
  std::vector<uint16_t> refusedAtCheck;          // offered, then refused when the credentials come
  std::vector<ScriptedServer::ListedServer> alternates;  // named in the answer to a connect
  bool trusting = false;                                 // a connect that asks for trust gets it
  std::set<std::string> trustedUsers;   // a trusted connection switches to them without password
  std::vector<std::string> switchedTo;  // the users of the switches made, in turn
  std::shared_ptr<TicketAcceptor> tickets;  // for Kerberos and the plugin mechanism
  size_t encipheredObjects = 0;             // received and sent
  std::shared_ptr<ssl_ctx_st> tls;          // connections begin with a TLS handshake

  bool recording = false;
  std::map<size_t, std::vector<SentExchange>> recordings;  // by connection
  std::optional<std::vector<SentExchange>> replay;         // for the next connection

  // Statements that run until interrupted, by connection, and the interrupts that reached them.
  std::set<size_t> runningLong;
  std::set<size_t> interrupted;
  std::condition_variable interruptSignal;

  std::vector<ReceivedRequest> requests;
  ReceivedLogin lastLogin;
  size_t exchanges = 0;
};

// Answers until the connection ends. A request that breaks the protocol fails the running test.
void serve(Script& script, int socket, size_t connection);

}  // namespace zn8::test::scripted
