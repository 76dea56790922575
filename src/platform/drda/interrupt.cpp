// The interrupt request. It opens a connection of its own to the server, names the database and
// the token that the server gave the connection to be interrupted, and sends INTRDBRQS. A server
// that passes the interrupt on closes that connection; one that cannot answers with an error.
#include "platform/drda/interrupt.h"

#include "platform/drda/code_points.h"
#include "platform/drda/drda.h"
#include "platform/drda/fields.h"
#include "platform/drda/framing.h"
#include "platform/drda/session.h"
#include "platform/drda/traffic.h"

namespace zn8 {
namespace drda {
namespace {

constexpr uint16_t protocolLevel = 7;
constexpr auto longestWait = std::chrono::seconds(2);
// The server begins a request it has received within moments; one that doesn't stop within these
// repeats won't be stopped by more.
constexpr auto repeatEvery = std::chrono::milliseconds(250);
constexpr int repeatsAtMost = 8;

constexpr auto underWay = static_cast<uint8_t>(InterruptMark::RequestUnderWay);
constexpr auto wanted = static_cast<uint8_t>(InterruptMark::Wanted);

InterruptAddress copyOf(const InterruptTarget& target) {
  const std::lock_guard lock(target.latch);
  return target.address;
}

void writeAttributes(RequestWriter& writer, uint16_t nameCodePage) {
  writer.beginCommand(EXCSAT);
  writer.begin(MGRLVLLS);
  for (const CodePoint manager : {AGENT, SQLAM, RDB}) {
    writer.put<uint16_t>(manager);
    writer.put(protocolLevel);
  }
  if (nameCodePage == utf8) {
    writer.put<uint16_t>(UNICODEMGR);
    writer.put<uint16_t>(utf8);
  }
  writer.end();
  writer.end();
}

void writeInterrupt(RequestWriter& writer, const InterruptAddress& target) {
  writer.beginCommand(INTRDBRQS);
  writer.bytesParameter(RDBNAM, asBytes(target.databaseName));
  if (!target.token.empty()) writer.bytesParameter(RDBINTTKN, target.token);
  writer.end();
}

bool refuses(const Vector<ReplyObject>& replies, CodePoint expected) {
  return replies.empty() || replies.front().codePoint != expected;
}

// Ok when the server took the interrupt. Its traffic is reported as `uci`'s, outside the CLI.
Zrc sendInterrupt(const zn8UCinterface& uci, const InterruptAddress& target) {
  Waiter waiter;
  waiter.deadline = Waiter::Clock::now() + longestWait;
  const ConnectParameters where{.host = target.host,
                                .service = target.service,
                                .protocol = target.protocol,
                                .tls = target.tls,
                                .serverCertificate = target.serverCertificate};
  Owned<Transport> transport;
  try {
    transport = openTransport(uci, where, waiter, /*outsideCli=*/true);
  } catch (const Failure&) {
    return Zrc::CommunicationError;
  }
  ReplyReader reader(*transport);
  RequestWriter writer;
  try {
    writeAttributes(writer, target.nameCodePage);
    transport->send(writer.chain(0, 1));
    if (refuses(reader.readChain(1), EXCSATRD)) return Zrc::NotSupported;
    writer.clear();
    writeInterrupt(writer, target);
    transport->send(writer.chain(0, 1));
  } catch (const Failure&) {
    return Zrc::CommunicationError;
  }
  try {
    // Any answer is a refusal; the end of the connection, or silence, is the server at work.
    return reader.readChain(1).empty() ? Zrc::Ok : Zrc::NotSupported;
  } catch (const Failure&) {
    return Zrc::Ok;
  }
}

}  // namespace

RequestUnderWay::RequestUnderWay(InterruptTarget& target) : target_(target) {
  const uint8_t before = target.marks.fetch_or(underWay);
  outermost_ = (before & underWay) == 0;
  if (!outermost_ || (before & wanted) == 0) return;
  interrupted_ = true;
  outermost_ = false;
  target.marks.store(0);
}

// An interrupt that came meanwhile was sent for this request, and is spent with it.
RequestUnderWay::~RequestUnderWay() {
  if (outermost_) target_.marks.store(0);
}

InterruptRepeat::InterruptRepeat(const zn8UCinterface& uci) : WaitErrand(repeatEvery), uci_(uci) {}

void InterruptRepeat::arm() { left_.store(repeatsAtMost); }

bool InterruptRepeat::due() const {
  return left_.load() > 0 && uci_.session->interruptTarget.marks.load() == (underWay | wanted);
}

void InterruptRepeat::run() {
  left_.fetch_sub(1);
  InterruptTarget& target = uci_.session->interruptTarget;
  if (failed(sendInterrupt(uci_, copyOf(target))))
    target.marks.fetch_and(static_cast<uint8_t>(~wanted));
}

void rememberInterruptTarget(InterruptTarget& target, const ConnectParameters& parameters,
                             uint16_t nameCodePage, std::string_view databaseName,
                             ByteView access) {
  const std::lock_guard lock(target.latch);
  InterruptAddress& address = target.address;
  address.host = String(parameters.host);
  address.service = String(parameters.service);
  address.serverCertificate = String(parameters.serverCertificate);
  address.protocol = parameters.protocol;
  address.tls = parameters.tls;
  address.nameCodePage = nameCodePage;
  address.databaseName = String(databaseName);
  const ByteView token = findParameter(access, RDBINTTKN).value_or(ByteView());
  address.token.assign(token.begin(), token.end());
}

}  // namespace drda

Zrc drdaInterrupt(zn8UCinterface& uci) {
  using namespace drda;
  InterruptTarget& target = uci.session->interruptTarget;
  const InterruptAddress address = copyOf(target);
  if (address.host.empty()) return Zrc::CommunicationError;
  if ((target.marks.fetch_or(wanted) & underWay) == 0) return Zrc::Ok;
  const Zrc rc = sendInterrupt(uci, address);
  if (failed(rc)) {
    target.marks.fetch_and(static_cast<uint8_t>(~wanted));
    return rc;
  }
  // The wait for the request's replies repeats it from now on.
  uci.session->interruptRepeat->arm();
  uci.session->waiter.wake();
  return rc;
}

void drdaForgetInterrupt(zn8UCinterface& uci) {
  uci.session->interruptTarget.marks.fetch_and(static_cast<uint8_t>(~drda::wanted));
}

}  // namespace zn8
