// What the interrupt request needs of a connection, kept when the connection is made.
#pragma once

#include <mutex>

#include "platform/drda/connect_parameters.h"
#include "platform/os/memory.h"

namespace zn8::drda {

// The interrupt goes on a connection of its own, so that it never mixes with the replies of the
// request that it ends. Another thread reads this while the connection's own thread runs a request.
struct InterruptAddress {
  String host;
  String service;
  String serverCertificate;
  ProtocolCode protocol = ProtocolCode::NotGiven;
  bool tls = false;
  uint16_t nameCodePage = 0;
  String databaseName;  // padded, in `nameCodePage`
  Bytes token;          // the server's interrupt token; empty when it gave none
};

struct InterruptTarget {
  mutable std::mutex latch;  // guards `address`
  InterruptAddress address;
};

// Called by the connect once the server has accepted it; `access` is its ACCRDBRM.
void rememberInterruptTarget(InterruptTarget& target, const ConnectParameters& parameters,
                             uint16_t nameCodePage, std::string_view databaseName, ByteView access);

}  // namespace zn8::drda
