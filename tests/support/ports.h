// A loopback port for a server that a test starts as another program, which binds it later.
#pragma once

#include <cstdint>

namespace zn8::test {

// A port that was free when it was probed, chosen below the range from which the system takes
// the ports of outgoing connections: the tests open and close so many connections that a port
// probed free in that range is soon taken by a connect, before the server binds it or binds it
// again after a restart.
uint16_t freePort();

}  // namespace zn8::test
