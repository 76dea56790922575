// What the protocol layer's connect needs to reach a Derby of the tests, for tests that run below
// the exported functions.
#pragma once

#include <chrono>

#include "platform/drda/connect_parameters.h"
#include "support/derby.h"

namespace zn8::test {

inline ConnectParameters parametersOf(const Derby& server) {
  return {.host = server.host(),
          .service = server.port(),
          .database = server.database(),
          .user = Derby::user,
          .password = Derby::password,
          .connectTimeout = std::chrono::seconds(60)};
}

}  // namespace zn8::test
