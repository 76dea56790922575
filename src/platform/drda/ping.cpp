// The ping: one exchange that does nothing at the server. EXCSAT without parameters asks the
// server for its attributes and changes none of them, and every server answers it in any state of
// the conversation, so it costs one round trip and leaves the unit of work as it was.
#include "platform/drda/code_points.h"
#include "platform/drda/drda.h"
#include "platform/drda/framing.h"
#include "platform/drda/reply.h"
#include "platform/drda/session.h"

namespace zn8 {

Zrc drdaPing(zn8UCinterface& uci) {
  using namespace drda;
  Session& session = *uci.session;
  // The ping goes alone: what is queued belongs to the caller's own requests.
  if (session.suspended || !session.queue().requests.empty()) return Zrc::ProtocolError;
  RequestWriter writer;
  writer.beginCommand(EXCSAT);
  writer.end();
  try {
    for (const ReplyObject& object : exchange(uci, writer, 0, 1)) {
      if (object.codePoint == EXCSATRD) return Zrc::Ok;
      if (auto refusal = refusalOf(object)) throw Failure(std::move(*refusal));
    }
    damaged("the server did not answer EXCSAT");
  } catch (const Failure& failure) {
    // The stream is at an unknown place once an answer is missing, so the connection goes.
    session.close();
    session.loss = failure;
    uci.unitOfWork = UnitOfWork::None;
    *uci.pSqlca = sqlcaOf(uci, failure);
    uci.replyInfo.set(ReplyInfo::ConnectionLost);
    return Zrc::CommunicationError;
  }
}

}  // namespace zn8
