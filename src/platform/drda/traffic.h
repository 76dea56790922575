// Tells the driver of each connect, send and receive, for the communication trace.
#pragma once

#include "platform/drda/drda.h"
#include "platform/drda/transport.h"

namespace zn8::drda {

// Opens the connection's transport, which reports to `uci.onTraffic` whenever that is set; with
// `outsideCli`, a transport of its own that carries none of the driver's requests.
Owned<Transport> openTransport(const zn8UCinterface& uci, const ConnectParameters& parameters,
                               const Waiter& waiter, bool outsideCli = false);
// The two halves of it: the connect, reported, and the reports of what goes over the transport.
Owned<Transport> connectTransport(const zn8UCinterface& uci, const ConnectParameters& parameters,
                                  const Waiter& waiter, bool outsideCli = false);
Owned<Transport> observe(const zn8UCinterface& uci, Owned<Transport> transport,
                         bool outsideCli = false);

}  // namespace zn8::drda
