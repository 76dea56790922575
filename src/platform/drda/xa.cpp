// The XA verbs on the wire. A connection that declares the XA manager in its EXCSAT may send
// SYNCCTL; the server answers each with SYNCCRD and its XA code, and a recover with the prepared
// branches it holds.
#include "platform/drda/xa.h"

#include <algorithm>
#include <cstring>

#include "platform/drda/code_points.h"
#include "platform/drda/drda.h"
#include "platform/drda/fields.h"
#include "platform/drda/framing.h"
#include "platform/drda/reply.h"
#include "platform/drda/session.h"
#include "platform/sqlcode.h"

namespace zn8 {
namespace drda {
namespace {

constexpr int32_t xaRefused = -30090;  // the XA code, and what it means

struct XaCodeWords {
  int32_t code;
  std::string_view words;
};

constexpr XaCodeWords xaCodeWords[] = {
    {XAER_RMERR, "the server met an error in the branch"},
    {XAER_NOTA, "the XID is unknown to the server"},
    {XAER_INVAL, "the arguments are not valid"},
    {XAER_PROTO, "the verb is out of sequence for the branch"},
    {XAER_RMFAIL, "the server is unavailable"},
    {XAER_DUPID, "the XID is already in use"},
    {XAER_OUTSIDE, "the connection is doing work outside the global transaction"},
};

std::string_view wordsOf(int32_t code) {
  if (code >= XA_RBBASE && code <= XA_RBEND) return "the branch was rolled back";
  const auto* found = std::ranges::find(xaCodeWords, code, &XaCodeWords::code);
  return found == std::end(xaCodeWords) ? "the server gave no reason" : found->words;
}

void writeXid(RequestWriter& writer, const ::XID& xid) {
  const auto gtrid = static_cast<uint32_t>(xid.gtrid_length);
  const auto bqual = static_cast<uint32_t>(xid.bqual_length);
  writer.begin(XID);
  writer.put(static_cast<int32_t>(xid.formatID));
  writer.put(gtrid);
  writer.put(bqual);
  writer.putBytes(ByteView(reinterpret_cast<const uint8_t*>(xid.data), gtrid + bqual));
  writer.end();
}

bool fits(const ::XID& xid) {
  return xid.gtrid_length >= 0 && xid.gtrid_length <= MAXGTRIDSIZE && xid.bqual_length >= 0 &&
         xid.bqual_length <= MAXBQUALSIZE;
}

::XID readXid(ByteView data) {
  FieldReader reader(data);
  ::XID xid{};
  xid.formatID = reader.bigEndian<int32_t>();
  xid.gtrid_length = reader.bigEndian<int32_t>();
  xid.bqual_length = reader.bigEndian<int32_t>();
  if (!fits(xid)) damaged("an XID longer than its limit");
  const ByteView bytes = reader.take(static_cast<size_t>(xid.gtrid_length + xid.bqual_length));
  std::memcpy(xid.data, bytes.data(), bytes.size());
  return xid;
}

// The branches of a recover: a count, then one XID each.
int32_t readRecovered(ByteView list, std::span<::XID> to) {
  int32_t count = 0;
  for (FieldReader members(list); !members.atEnd();) {
    const Parameter member = nextParameter(members);
    if (member.codePoint != XID) continue;
    if (static_cast<size_t>(count) < to.size())
      to[static_cast<size_t>(count)] = readXid(member.data);
    ++count;
  }
  return std::min(count, static_cast<int32_t>(to.size()));
}

// A reply without the verb's result says nothing of the branch: the conversation is damaged,
// whatever else the reply holds.
int32_t resultCodeOf(ByteView reply) {
  const auto code = findParameter(reply, XARETVAL);
  if (!code || code->size() != sizeof(int32_t)) damaged("an XA reply without its result code");
  return FieldReader(*code).bigEndian<int32_t>();
}

// Only the answer to a recover lists branches, and a recover that succeeds always has that list:
// a reply that is of another kind answers another request, and says nothing of this one.
int32_t readSyncReply(const Vector<ReplyObject>& replies, XaSync type, std::span<::XID> recovered) {
  for (const ReplyObject& object : replies) {
    if (auto refusal = refusalOf(object)) throw Failure(std::move(*refusal));
    if (object.codePoint != SYNCCRD) continue;
    int32_t code = resultCodeOf(object.data);
    const auto list = findParameter(object.data, PRPHRCLST);
    if (type == XaSync::Recover ? !list && code >= 0 : list.has_value())
      damaged("an XA reply that answers another verb");
    if (list && code >= 0) code = readRecovered(*list, recovered);
    return code;
  }
  damaged("the server did not answer SYNCCTL");
}

}  // namespace
}  // namespace drda

sqlca xaRefusal(int32_t code, std::string_view fault) {
  sqlca ca = emptySqlca();
  const String number = String(std::to_string(code));
  const String why = fault.empty() ? String(drda::wordsOf(code)) : String(fault);
  sqlzSqlcodeToSqlca(ca, drda::ownModule, drda::xaRefused, {number, why});
  return ca;
}

int32_t drdaXaSync(zn8UCinterface& uci, XaSync type, const XID* xid, int32_t flags,
                   std::span<XID> recovered, std::chrono::seconds timeout, sqlca& ca) {
  using namespace drda;
  ca = emptySqlca();
  if (xid && !fits(*xid)) return XAER_INVAL;
  if (Zrc rc = drdaFlush(uci); failed(rc)) {
    ca = *uci.pSqlca;
    return XAER_RMFAIL;
  }
  RequestWriter writer;
  writer.beginCommand(SYNCCTL);
  writer.parameter(SYNCTYPE, static_cast<uint8_t>(type));
  if (xid) writeXid(writer, *xid);
  writer.parameter(XAFLAGS, flags);
  if (type == XaSync::Start && timeout.count() > 0) {
    writer.parameter(TIMEOUT, static_cast<int64_t>(timeout.count() * 1000));
  }
  writer.end();
  try {
    const int32_t code = readSyncReply(exchange(uci, writer, 0, 1), type, recovered);
    if (type != XaSync::Start && type != XaSync::Recover) uci.unitOfWork = UnitOfWork::None;
    if (code < 0 || (code >= XA_RBBASE && code <= XA_RBEND)) {
      ca = xaRefusal(code);
    }
    return code;
  } catch (const Failure& failure) {
    uci.session->close();
    uci.session->loss = failure;
    uci.unitOfWork = UnitOfWork::None;
    ca = sqlcaOf(uci, failure);
    return XAER_RMFAIL;
  }
}

}  // namespace zn8
