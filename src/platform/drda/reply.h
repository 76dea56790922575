// The reply to one command, taken apart.
#pragma once

#include "platform/drda/session.h"

namespace zn8::drda {

struct Reply {
  std::optional<sqlca> ca;
  Flags<ReplyInfo> info;
  bool updated = false;
  bool queryNotOpen = false;
  std::shared_ptr<dataDescriptor> description;
  std::shared_ptr<dataDescriptor> outputDD;
  Bytes outputValues;
  Vector<LobBytes> outputLobValues;  // that followed the output values, in their order
  Vector<QueryReply> queries;
  Vector<LobBytes> chunks;  // the pieces of values that the server keeps by reference
  std::shared_ptr<zn8UCdiagnosticsInfo> diagnostics;  // of the SQLCA in `ca`
  Bytes statementIdentifier;  // as the server identified the statement, when asked

  bool isError() const { return ca && ca->sqlcode < 0; }
};

// The kinds of objects that answer particular commands.
enum class ReplyPart : uint32_t {
  EndOfUnitOfWork = 0x1,
  Description = 0x2,
  OutputValues = 0x4,
  Update = 0x8,
  ResultSets = 0x10,
  ResultSetNames = 0x20,
  QueryOpened = 0x40,
  OpenFailed = 0x80,
  AlreadyOpen = 0x100,
  RowDescription = 0x200,
  ColumnsOfResultSet = 0x400,
  Rows = 0x800,
  LobValues = 0x1000,
  EndOfQuery = 0x2000,
  NotOpen = 0x4000,
  Sqlca = 0x8000,
};

struct CommandRule;

// Holds the reply to one command to what that command may get and must get. A reply that brings
// another command's objects, misses its own or repeats them is out of step with its request, and
// `damaged` says so.
class ReplyCheck {
 public:
  // `command` as `RequestWriter::command` gives it.
  explicit ReplyCheck(ByteView command);

  CodePoint command() const { return command_; }
  bool saw(ReplyPart part) const { return seen_.has(part); }
  void take(CodePoint object);
  // After the last object, with the reply's SQLCA; a command that failed need not have got what it
  // exists for.
  void finish(const std::optional<sqlca>& ca) const;

 private:
  CodePoint command_{};
  const CommandRule* rule_ = nullptr;
  ByteView parameters_;  // of the command, which outlives its reply's check
  Flags<ReplyPart> seen_;
  int blocks_ = 0;
};

// Applies a type definition's name or code-page overrides; any other code point changes nothing.
void applyTypeDefinition(const Session& session, Parameter definition, Representation& to);

// The failure that a reply message stands for, if it says that a command was not understood.
std::optional<Failure> refusalOf(const ReplyObject& message);

// Hands out the replies to a queue's commands in order, sending each exchange when it is due.
class Conversation {
 public:
  Conversation(zn8UCinterface& uci, Queue& queue) : uci_(uci), queue_(queue) {}
  Conversation(const Conversation&) = delete;
  Conversation& operator=(const Conversation&) = delete;
  ~Conversation();

  // A lost connection or a skipped command comes back as an error reply.
  Reply next(bool continuesQuery = false);
  // The replies to the next commands, up to `most` of them, that are executes answered by an
  // SQLCA alone in the bytes of the last plain one, from a sender of its kind (`keptAnswers`,
  // `answersAsLast`), as the rows of an array mostly are: taken without a reply made of any.
  // `count` is how many, none where the next reply is of another kind, which `next` then gives.
  struct Alike {
    size_t count = 0;
    const sqlca* ca = nullptr;  // the SQLCA of each
    Flags<ReplyInfo> info;      // what it tells
  };
  Alike takeAlike(size_t most);
  // Passes over the next command, unless it has been sent.
  bool skipIfUnsent();
  // Reports a reply that cannot be used, which ends the connection.
  Reply lose(const Failure& failure);
  // Takes back the query of an open's reply once it is completed: the next open's reply that is
  // read in hand is made in its storage.
  void recycle(Vector<QueryReply>&& queries) noexcept;
  // Asks at once for the next block of the query whose fetch was the last command answered, when
  // nothing was queued after it.
  void readAhead();

  // Whether the queue's commands are a held close and an open alone, sent now in one exchange,
  // whose replies are both read in hand: the close's the last plain SQLCA, of no condition that
  // reaches the unit of work, and the open's the last open's but for its token. A failure to send
  // is handed out by `next`, as ever; so are the replies when this is false.
  bool closesAndOpensInHand();
  // Then, in their order: the close's reply, that SQLCA;
  const sqlca& closedInHand();
  // and the open's query, as `next` would make it: its cursor written into `cursor`, and its block
  // of rows, if it has one, into `rows`. Gives the query's flags.
  Flags<ReplyInfo> openedInHand(ServerCursor& cursor, Bytes& rows);
  // The reply that a failure of the conversation comes to, as `next` hands it out.
  Reply failed(const Failure& failure);
  // The -30108 of the reroute that the conversation met, if it met one.
  const std::optional<sqlca>& rerouted() const { return rerouted_; }

 private:
  void sendNextExchange();
  // Whether the exchange about to go commits changes: a commit, after a change that the unit of
  // work holds (as the server said, or as a command sent in it may have made) or one of the
  // exchange's own.
  bool commitsChanges();
  void recycleReplies() noexcept;
  // The reply to `command`, whose objects are next, from all its objects.
  Reply parse(size_t command, bool continuesQuery, ByteView asked);
  // How many objects that reply has when it is an SQLCA alone (1), or a unit of work's end and an
  // SQLCA (2); else 0.
  size_t briefAnswer(size_t command) const;
  // The reply of those objects, which are next.
  Reply sqlcaAlone(ByteView command, size_t objects);
  // Whether the reply to `command`, whose objects begin at `at`, is an open's that can be read in
  // hand: the command an open (`asked`, its code point), the query opened, its rows' descriptor
  // and one block, and nothing else, the query's message the last one's but for its token.
  bool opensAsLast(size_t command, CodePoint asked, size_t at) const;
  static constexpr size_t openedObjects = 3;
  // That reply, as the parser would make it.
  Reply openedAsLast();
  // Whether the reply to `command`, a close, is an SQLCA alone in the bytes of the last plain one,
  // from a sender of that plain SQLCA's kind; the reply is then that SQLCA's, read in hand.
  bool closesAsLast(size_t command, ByteView asked) const;
  Reply closedAsLast();
  // Whether the last plain SQLCA came from a sender of the present one's kind, which its bytes
  // then stand for.
  bool keptAnswers() const;
  // Whether the reply to `command`, whose objects begin at `at`, is an SQLCA alone in the bytes of
  // the last plain one.
  bool answersAsLast(size_t command, size_t at) const;

  zn8UCinterface& uci_;
  Queue& queue_;
  Vector<ReplyObject> objects_;
  size_t nextObject_ = 0;
  size_t nextCommand_ = 0;
  size_t exchangeStart_ = 0;
  size_t exchangeEnd_ = 0;
  std::optional<sqlca> rerouted_;  // the commands left were never sent to the new server
  std::optional<Failure> unsent_;  // why the exchange sent ahead of `next` failed
  // A commit of changes has begun to go out: a loss from then on leaves its outcome unknown.
  bool commitSent_ = false;
};

}  // namespace zn8::drda
