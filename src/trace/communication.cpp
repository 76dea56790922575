// TraceComm: a connection's traffic, between the lines of the call that causes it.
#include "blocks/handles.h"
#include "platform/drda/drda.h"
#include "platform/text.h"
#include "trace/values.h"

namespace zn8 {
namespace {

// Traffic outside the CLI, such as the connection of an interrupt, shows no counts or times.
String beginningLines(const zn8UCinterface& uci, const Traffic& traffic) {
  // The same field holds the time limit while traffic begins and the time taken once it has ended,
  // which is how endLine reads it.
  const String limit = sqlrxf2a(traffic.time.count());
  const String handle = padded(uci.owner->hDbc, 16);
  switch (traffic.kind) {
    case Traffic::Connect:
      return concat("    sqlccconnr( timeout - ", limit, ", protocol - 0x01 )\n");
    case Traffic::Receive: return concat("    sqlccrecv( timeout - ", limit, " )\n");
    // Server time is reported once, by endLine, so its beginning has no text.
    case Traffic::ServerTime: return {};
    case Traffic::Send: break;
  }
  if (traffic.outsideCli)
    return concat("    sqlccsend( non-CLI interface Handle - ", handle, " )\n");
  return concat("    sqlccsend( Handle - ", handle, " )\n", "    sqlccsend( ulBytes - ",
                traffic.bytes, " )\n");
}

String endLine(const Traffic& traffic) {
  const String elapsed = sqlrxf2a(traffic.time.count());
  // Completed alone gives 0; any other stage that gets here shows as -1. The connect and server
  // time lines carry no such code.
  const int rc = traffic.stage == Traffic::Completed ? 0 : -1;
  switch (traffic.kind) {
    case Traffic::Connect: return concat("    sqlccconnr( ) - time elapsed - ", elapsed, '\n');
    case Traffic::ServerTime: return concat("    Elapsed Server Processing Time - ", elapsed, '\n');
    case Traffic::Send:
      if (traffic.outsideCli) return "    sqlccsend( ) non-CLI interface return \n";
      return concat("    sqlccsend( ) rc - ", rc, ", time elasped - ", elapsed, '\n');
    case Traffic::Receive: break;
  }
  if (traffic.outsideCli) return "    sqlccrecv( ) - non-CLIinterface return \n";
  return concat("    sqlccrecv( ulBytes - ", traffic.bytes, " ) - rc - ", rc, ", time elapsed - ",
                elapsed, '\n');
}

void CLI_utlTraceComm(const zn8UCinterface& uci, const Traffic& traffic) noexcept {
  // Tested at each message, since this callback stays on the connection after the trace has been
  // switched off.
  if (!isTracing()) return;
  ignoringFailure([&] {
    const TraceRecord record = CLI_utlGetThreadTraceRec();
    // The record is that of the thread now running, which may be null if the trace ended after the
    // test above, and whose settings decide whether traffic is shown.
    if (!record || !record->settings.comm) return;
    record->write(traffic.stage == Traffic::Begins ? beginningLines(uci, traffic)
                                                   : endLine(traffic));
  });
}

}  // namespace

void CLI_utlTraceEnableComm(cliDbc& dbc) noexcept {
  if (!isSwitchedOn(&TraceSettings::comm)) return;
  // The bit goes into the options in force and the saved ones alike, so that the two agree on it.
  dbc.options.stmtOptionFlags.set(ConnOption::CollectCommCounters);
  dbc.savedOptions.stmtOptionFlags.set(ConnOption::CollectCommCounters);
  // Without a connection handle there is nothing to hang the callback on, and only the option bits
  // are set.
  if (dbc.pConHandle) dbc.pConHandle->onTraffic = CLI_utlTraceComm;
}

}  // namespace zn8
