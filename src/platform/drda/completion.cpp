// Sending the queue, and handing each reply to the driver's callbacks.
#include <algorithm>
#include <memory>
#include <new>
#include <utility>

#include "platform/drda/commands.h"
#include "platform/drda/derby.h"
#include "platform/drda/reply.h"
#include "platform/sqlca.h"

namespace zn8::drda {
namespace {

// A cursor stands on its rowset only where the server says so: elsewhere it stands on the last row
// sent, whatever kind of cursor was asked for.
constexpr Flags<CursorAttr> grantedByServer{CursorAttr::WithHold, CursorAttr::BlockedRows,
                                            CursorAttr::Updatable, CursorAttr::Deletable,
                                            CursorAttr::Rowset};
constexpr Flags<ReplyInfo> endsUnitOfWork{ReplyInfo::Committed, ReplyInfo::RolledBack,
                                          ReplyInfo::ConnectionLost};

// A reply that says its cursor scrolls says of what kind: static, keyset-driven or dynamic.
constexpr Flags<CursorAttr> scrollingKind{CursorAttr::Scrollable, CursorAttr::Static,
                                          CursorAttr::Dynamic, CursorAttr::Sensitive};

// The attributes of a cursor that the server does not report are as the request asked.
Flags<CursorAttr> unreported(const Request& request, Flags<CursorAttr> reported) {
  Flags<CursorAttr> asked = request.attributes;
  asked.clear(grantedByServer);
  if (reported.has(CursorAttr::Scrollable)) asked.clear(scrollingKind);
  return asked;
}

class Completer {
 public:
  Completer(zn8UCinterface& uci, Queue& queue)
      : uci_(uci), callbacks_(*uci.callbacks), conversation_(uci, queue) {}

  // Every request of the queue, in its order.
  void run(std::span<Request> requests) {
    if (completeCloseAndOpenInHand(requests)) return;
    for (Request& request : requests) run(request);
  }

  // A request is completed once: what it holds may move into its reply's cursor.
  void run(Request& request) {
    switch (request.kind) {
      case Request::Unreported: conversation_.next(); return;
      case Request::Prepare:
      case Request::DescribeOutput:
      case Request::DescribeInput: return completeDescription(request);
      case Request::Execute:
      case Request::ExecuteImmediate: return completeExecute(request);
      case Request::Array: return completeArray(request);
      case Request::Open: return completeOpen(request);
      case Request::Fetch: return completeFetch(request);
      case Request::Close: return completeClose();
      case Request::Chunk: return completeChunk(request);
      case Request::EndUnitOfWork: return complete(next());
    }
  }

  Zrc result() {
    if (drdaIsConnected(uci_)) return result_;
    publish(conversation_.next());
    return Zrc::CommunicationError;
  }

 private:
  // The next reply, with the state of the unit of work brought up to date.
  Reply next(bool continuesQuery = false) {
    Reply reply = conversation_.next(continuesQuery);
    followUnitOfWork(reply.info, reply.updated);
    return reply;
  }

  // The state of the unit of work after a reply that tells `info`, and `updated` where it says so.
  void followUnitOfWork(Flags<ReplyInfo> info, bool updated) {
    if (info.any(endsUnitOfWork)) {
      uci_.unitOfWork = UnitOfWork::None;
    } else if (updated) {
      uci_.unitOfWork = UnitOfWork::Updated;
    } else if (uci_.unitOfWork == UnitOfWork::None) {
      uci_.unitOfWork = UnitOfWork::Open;
    }
  }

  // After a failed prepare a section may still hold its earlier statement, and some servers answer
  // the requests that they skip with plain success.
  Reply nextOfStatement(const Request& request) {
    if (std::ranges::count(unprepared_, request.section) == 0) return next();
    Reply reply = conversation_.skipIfUnsent() ? Reply() : next();
    if (reply.isError()) return reply;
    return {.ca = sqlcaOf(uci_, Failure(requestSkipped, {})), .info = reply.info};
  }

  // Each part is written in place: a reply without an SQLCA or an identifier of the statement, as
  // most are, copies none.
  void publish(const Reply& reply) {
    publish(reply.info, reply.ca ? &*reply.ca : nullptr);
    uci_.diagnostics = reply.diagnostics;
    if (!reply.statementIdentifier.empty() || !uci_.statementIdentifier.empty())
      uci_.statementIdentifier = reply.statementIdentifier;
  }

  // A reply of no diagnostics and no identifier of the statement.
  void publishPlain(Flags<ReplyInfo> info, const sqlca* ca) {
    publish(info, ca);
    uci_.diagnostics.reset();
    if (!uci_.statementIdentifier.empty()) uci_.statementIdentifier.clear();
  }

  void publish(Flags<ReplyInfo> info, const sqlca* ca) {
    uci_.replyInfo = info;
    uci_.replyInfo.assign(ReplyInfo::HasSqlca, ca != nullptr);
    *uci_.pSqlca = ca ? *ca : emptySqlca();
  }

  Zrc codeOf(const Reply& reply, Zrc rc) const { return codeOf(reply.info, rc); }
  static Zrc codeOf(Flags<ReplyInfo> info, Zrc rc) {
    return info.has(ReplyInfo::ConnectionLost) ? Zrc::CommunicationError : rc;
  }

  void keep(Zrc rc) {
    if (!failed(result_) || isWarning(result_)) result_ = failed(rc) ? rc : result_;
  }

  void complete(const Reply& reply, Zrc rc = Zrc::Ok) {
    publish(reply);
    keep(callbacks_.complete(uci_, codeOf(reply, rc)));
    keep(rc);
  }

  void completeDescription(const Request& request) {
    Reply reply;
    if (request.knownDescription) {
      reply.description = makeShared<dataDescriptor>(*request.knownDescription);
    } else if (request.kind == Request::Prepare) {
      reply = next();
      std::erase(unprepared_, request.section);
      if (reply.isError()) unprepared_.push_back(request.section);
    } else {
      reply = nextOfStatement(request);
    }
    auto& described =
        request.kind == Request::DescribeInput ? uci_.describedInput : uci_.describedOutput;
    described = reply.description;
    complete(reply);
  }

  void completeExecute(const Request& request) {
    const Reply prepared = request.hiddenPrepare ? next() : Reply();
    Reply reply = request.kind == Request::Execute ? nextOfStatement(request) : next();
    if (prepared.isError()) return complete(prepared);
    // An SQLCA alone that fails, warns or found no row (a SELECT INTO's) may stand for them.
    const bool answeredAlone = reply.ca && reply.ca->sqlcode != 0;
    if (request.outputRefused && reply.outputDD && drdaIsConnected(uci_)) {
      return complete(conversation_.lose(Failure(
          protocolError, {"a reply brought output values (0x2413) to a request that asked none"})));
    }
    if (request.outputNeeded && !reply.outputDD && !answeredAlone && drdaIsConnected(uci_)) {
      return complete(conversation_.lose(Failure(
          protocolError, {"a reply lacks the output values (0x2413) that its request needs"})));
    }

    Zrc rc = Zrc::Ok;
    for (QueryReply& query : reply.queries) {
      query.cursor.CallSectionId = request.section;
      query.cursor.bfAttributes.set(unreported(request, query.cursor.bfAttributes));
      if (!failed(rc)) rc = openCursor(query);
    }
    if (reply.outputDD && !failed(rc)) rc = bindOut(reply);
    complete(reply, rc);
  }

  Zrc bindOut(Reply& reply) {
    if (!callbacks_.executeBindOut) return Zrc::NotSupported;
    publish(reply);
    uci_.replyDD = reply.outputDD.get();
    const uint8_t* values = reply.outputValues.data();
    uci_.readWindow = {values, values + reply.outputValues.size()};
    Zrc rc = callbacks_.executeBindOut(uci_);
    uci_.readWindow = {};
    for (LobBytes& value : reply.outputLobValues) {
      if ((failed(rc) && !isWarning(rc)) || !callbacks_.executeBindOutLob) break;
      if (Zrc delivered = callbacks_.executeBindOutLob(uci_, std::move(value)); failed(delivered))
        rc = delivered;
    }
    uci_.replyDD = nullptr;
    return rc;
  }

  // The held close of a query and its open again, alone in the queue, whose replies are both read
  // in hand: each completed as `completeClose` and `completeOpen` complete it, from what the
  // conversation read, without a reply made of it. False, with nothing completed, for any other.
  bool completeCloseAndOpenInHand(std::span<Request> requests) {
    if (requests.size() != 2 || requests[0].kind != Request::Close ||
        requests[1].kind != Request::Open || !conversation_.closesAndOpensInHand()) {
      return false;
    }
    // The close: a success that leaves the unit of work as it was.
    publishPlain(ReplyInfo::QueryClosed, &conversation_.closedInHand());
    keep(callbacks_.complete(uci_, Zrc::Ok));

    Request& request = requests[1];
    uci_.pCsrMgrCB = nullptr;
    // The cursor is written where the cursor manager keeps it, when it can take it so: a query
    // opened again takes the block of the one closed before it.
    ServerCursor* inPlace = callbacks_.cursorInPlace && callbacks_.openCursorInPlace
                                ? callbacks_.cursorInPlace(uci_)
                                : nullptr;
    std::optional<ServerCursor> made;
    ServerCursor& cursor = inPlace ? *inPlace : made.emplace();
    Bytes rows;
    Flags<ReplyInfo> info;
    try {
      info = conversation_.openedInHand(cursor, rows);
    } catch (const Failure& failure) {
      const Reply reply = conversation_.failed(failure);
      followUnitOfWork(reply.info, reply.updated);
      complete(reply);
      return true;
    }
    followUnitOfWork({}, false);
    takeRequest(cursor, request);
    Zrc rc = Zrc::NotSupported;
    if (inPlace || callbacks_.openCursor) {
      uci_.replyInfo = info;
      rc = inPlace ? callbacks_.openCursorInPlace(uci_)
                   : callbacks_.openCursor(uci_, std::move(cursor));
      if (!failed(rc)) rc = storeBlock(info, rows);
    }
    publishPlain(info, nullptr);
    keep(callbacks_.complete(uci_, codeOf(info, rc)));
    keep(rc);
    return true;
  }

  // What the cursor of an open takes from its request. Its section is made anew in place: an
  // assignment of a section's strings costs more than their making.
  static void takeRequest(ServerCursor& cursor, Request& request) noexcept {
    cursor.bfAttributes.set(unreported(request, cursor.bfAttributes));
    std::destroy_at(&cursor.SectionId);
    std::construct_at(&cursor.SectionId, std::move(request.section));
    cursor.iSectionIdentity = request.sectionIdentity;
  }

  // An open's one block, as `storeRows` stores a query's blocks.
  Zrc storeBlock(Flags<ReplyInfo> info, Bytes& rows) {
    if (!callbacks_.storeQueryBlock) return Zrc::NotSupported;
    uci_.replyInfo = info;
    return rows.empty() ? Zrc::Ok : callbacks_.storeQueryBlock(uci_, std::move(rows));
  }

  void completeOpen(Request& request) {
    uci_.pCsrMgrCB = nullptr;
    Reply reply = nextOfStatement(request);
    if (reply.isError()) return complete(reply);
    if (reply.queries.size() != 1) {
      return complete(conversation_.lose(Failure(protocolError, {"an open returned no query"})));
    }

    QueryReply& query = reply.queries.front();
    takeRequest(query.cursor, request);
    const Zrc rc = openCursor(query);
    reply.info.set(query.info);
    complete(reply, rc);
    conversation_.recycle(std::move(reply.queries));
  }

  Zrc openCursor(QueryReply& query) {
    if (!callbacks_.openCursor) return Zrc::NotSupported;
    uci_.replyInfo = query.info;
    const Zrc rc = callbacks_.openCursor(uci_, std::move(query.cursor));
    return failed(rc) ? rc : storeRows(query);
  }

  Zrc storeRows(QueryReply& query) {
    if (!callbacks_.storeQueryBlock) return Zrc::NotSupported;
    uci_.replyInfo = query.info;
    // A block left where it was received is joined here, after any request read ahead has gone.
    for (QueryBlock& block : query.blocks) {
      if (Zrc rc = callbacks_.storeQueryBlock(uci_, std::move(block.joined())); failed(rc))
        return rc;
    }
    // The row that ends the query comes after its blocks.
    if (query.ending) {
      if (Zrc rc = callbacks_.storeQueryBlock(uci_, std::move(query.endingRow)); failed(rc))
        return rc;
    }
    if (!callbacks_.storeLobValue) return Zrc::Ok;
    for (LobBytes& value : query.lobValues) {
      if (Zrc rc = callbacks_.storeLobValue(uci_, std::move(value)); failed(rc)) return rc;
    }
    return Zrc::Ok;
  }

  // Rows that stop short of the end of the query, and nothing but rows.
  static bool queryGoesOn(const Reply& reply) {
    if (reply.ca || reply.info.any(endsUnitOfWork) || reply.updated) return false;
    const QueryReply& query = reply.queries.front();
    return !query.blocks.empty() && query.lobValues.empty() && !query.ending &&
           !query.info.has(ReplyInfo::QueryClosed);
  }

  void completeFetch(const Request& request) {
    Reply reply = next(true);
    if (reply.queryNotOpen) reply.info.set(ReplyInfo::QueryClosed);
    if (reply.isError()) return complete(reply, Zrc::SqlcaFilled);
    if (request.readAhead && queryGoesOn(reply)) conversation_.readAhead();

    QueryReply& query = reply.queries.front();
    reply.info.set(query.info);
    const bool endsInError = query.ending && query.ending->sqlcode < 0;
    const bool ended = query.info.has(ReplyInfo::QueryClosed) && !endsInError;
    if (!query.blocks.empty()) {
      const Zrc rc = storeRows(query);
      return complete(reply, !failed(rc) && ended ? Zrc::EndOfData : rc);
    }
    if (endsInError) {
      reply.ca = query.ending;
      return complete(reply, Zrc::SqlcaFilled);
    }
    if (ended || (reply.ca && reply.ca->sqlcode == noData)) {
      reply.ca.reset();
      return complete(reply, Zrc::EndOfData);
    }
    // Asking again and again for rows that never come would be a hang.
    complete(conversation_.lose(Failure(protocolError, {"a fetch returned nothing"})));
  }

  void completeChunk(const Request& request) {
    Reply reply = next();
    if (reply.isError()) return complete(reply, Zrc::SqlcaFilled);
    if (reply.chunks.size() != 1) {
      return complete(conversation_.lose(Failure(protocolError, {"a chunk request got no data"})));
    }
    *request.chunk = std::move(reply.chunks.front());
    complete(reply);
  }

  void completeClose() {
    const UnitOfWork before = uci_.unitOfWork;
    Reply reply = next();
    if (before == UnitOfWork::None) uci_.unitOfWork = before;
    if (reply.queryNotOpen) reply.ca.reset();
    reply.info.set(ReplyInfo::QueryClosed);
    complete(reply);
  }

  void completeArray(const Request& request) {
    if (request.multiRow) return completeMultiRow(request);
    const bool guarded =
        request.atomicity != Request::RowByRow && !nextOfStatement(request).isError();
    Vector<sqlca> rows;
    rows.reserve(request.rows);
    Reply whole;
    const auto note = [&](const sqlca* ca, Flags<ReplyInfo> info) {
      const bool spoilsAll = info.any(endsUnitOfWork) || (guarded && ca && ca->sqlcode < 0);
      if (spoilsAll && !whole.isError()) whole.ca = ca ? std::optional(*ca) : std::nullopt;
      whole.info.set(info);
    };
    // Most rows are answered by the same plain SQLCA: a run of them is taken at once, each as any
    // row would be, without a reply of its own.
    const bool prepared = std::ranges::count(unprepared_, request.section) == 0;
    for (size_t i = 0; i < request.rows;) {
      if (const auto alike =
              prepared ? conversation_.takeAlike(request.rows - i) : Conversation::Alike();
          alike.count != 0) {
        rows.insert(rows.end(), alike.count, *alike.ca);
        followUnitOfWork(alike.info, false);
        note(alike.ca, alike.info);
        i += alike.count;
        continue;
      }
      const Reply row = nextOfStatement(request);
      rows.push_back(row.ca.value_or(emptySqlca()));
      note(row.ca ? &*row.ca : nullptr, row.info);
      ++i;
    }

    // Rows that ran after the server rolled back would otherwise be all that is left of the array.
    if (whole.info.has(ReplyInfo::RolledBack)) {
      undo([](CommandWriter& commands) { commands.plain(RDBRLLBCK); });
    } else if (whole.isError() && request.atomicity == Request::BySavepoint) {
      undo([](CommandWriter& commands) {
        commands.executeImmediate(internalSection(), derby::undoArray);
      });
    }
    if (request.atomicity != Request::RowByRow) {
      const Reply end = conversation_.next();
      // The savepoint is the driver's own, but the unit of work that holds it is the
      // application's: a loss at its release took the array's rows and the unit with them.
      const bool counts =
          (request.atomicity == Request::ByChain && guarded) || end.info.any(endsUnitOfWork);
      if (counts && end.isError() && !whole.isError()) whole = {.ca = end.ca, .info = end.info};
    }
    if (whole.info.any(endsUnitOfWork)) uci_.unitOfWork = UnitOfWork::None;
    completeRows(whole, rows);
  }

  // A multi-row execute answers once for all its rows: its error is the whole array's when the
  // rows take effect together, and else the first row's.
  void completeMultiRow(const Request& request) {
    const Reply reply = nextOfStatement(request);
    Vector<sqlca> rows(request.rows, emptySqlca());
    if (!rows.empty()) rows.front() = reply.ca.value_or(emptySqlca());
    Reply whole{.info = reply.info, .diagnostics = reply.diagnostics};
    if (request.undivided && reply.isError()) whole.ca = reply.ca;
    completeRows(whole, rows);
  }

  // An array's one completion, with the reply that it failed with as a whole, if it did.
  void completeRows(const Reply& whole, std::span<const sqlca> rows) {
    publish(whole);
    if (!callbacks_.completeArray) return keep(Zrc::NotSupported);
    keep(callbacks_.completeArray(uci_, rows, whole.isError(), codeOf(whole, Zrc::Ok)));
  }

  // Work that cannot be undone must never be committed, so failing to costs the connection.
  template <class Write>
  void undo(Write write) {
    Queue queue;
    CommandWriter commands(uci_, queue.writer);
    write(commands);
    if (Conversation(uci_, queue).next().isError() && drdaIsConnected(uci_)) {
      conversation_.lose(Failure(protocolError, {"a failed array could not be undone"}));
    }
  }

  zn8UCinterface& uci_;
  const zn8UCcallbackFps& callbacks_;
  Conversation conversation_;
  Vector<cliSectionId> unprepared_;
  Zrc result_ = Zrc::Ok;
};

// Completes each request of `queue`, whose commands go out as their replies are wanted.
Zrc complete(zn8UCinterface& uci, Queue& queue) {
  Completer completer(uci, queue);
  try {
    completer.run(queue.requests);
  } catch (const std::bad_alloc&) {
    if (drdaIsConnected(uci)) throw;
    // The replies went with the memory, and the connection with them: the caller hears both now,
    // rather than the next call finding the connection gone.
    uci.replyInfo = ReplyInfo::ConnectionLost;
    return Zrc::NoMemory;
  }
  return completer.result();
}

// A queue sent while another is being completed is moved out of the session for its completion,
// which may make requests of its own.
Zrc sendMoved(zn8UCinterface& uci) {
  Session& session = *uci.session;
  Queue queue = std::exchange(session.queue(), {});
  const Zrc rc = complete(uci, queue);
  if (session.queue().writer.commandCount() == 0 && session.queue().requests.empty()) {
    queue.clear();
    session.queue() = std::move(queue);
  }
  return rc;
}

}  // namespace

Zrc sendQueue(zn8UCinterface& uci) {
  Session& session = *uci.session;
  if (session.queue().requests.empty()) return Zrc::Ok;
  if (!uci.pSqlca) uci.pSqlca = &session.ownSqlca;
  session.longTokens.forgetOld();
  if (session.completing) return sendMoved(uci);

  // The requests that a completion makes go into the other queue, which is empty; once all are
  // completed, those are the session's queue again, in the first one's place.
  Queue& queue = session.queue();
  Queue& other = session.queues[session.queueInUse ^ 1];
  session.queueInUse ^= 1;
  session.completing = true;
  struct Restore {
    Session& session;
    Queue& queue;
    Queue& other;
    ~Restore() {
      queue.clear();
      if (other.writer.commandCount() != 0 || !other.requests.empty()) std::swap(queue, other);
      session.queueInUse ^= 1;
      session.completing = false;
    }
  } restore{session, queue, other};
  return complete(uci, queue);
}

}  // namespace zn8::drda
