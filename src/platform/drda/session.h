// The layer's own state of a connection, and the queue of requests that wait to be sent.
#pragma once

#include <array>
#include <deque>

#include "platform/drda/failure.h"
#include "platform/drda/fields.h"
#include "platform/drda/framing.h"
#include "platform/drda/interrupt.h"
#include "platform/drda/types.h"

namespace zn8 {
struct zn8UCdiagnosticsInfo;
}

namespace zn8::drda {

// Commands that the driver sees as one reply.
struct Request {
  enum Kind : uint8_t {
    Unreported,  // no completion
    Prepare,
    DescribeOutput,
    DescribeInput,
    Execute,
    ExecuteImmediate,
    Array,
    Open,
    Fetch,
    Close,
    Chunk,
    EndUnitOfWork,
  };
  enum Atomicity : uint8_t { RowByRow, ByChain, BySavepoint };

  Kind kind = Unreported;
  cliSectionId section;
  bool hiddenPrepare = false;  // a prepare of the static package's text goes first
  Flags<CursorAttr> attributes;
  size_t rows = 0;         // of an array
  bool multiRow = false;   // the array's rows went in one execute, which has one reply
  bool undivided = false;  // and they take effect all or none
  Atomicity atomicity = RowByRow;
  std::shared_ptr<const dataDescriptor> knownDescription;  // a describe that needs no command
  LobBytes* chunk = nullptr;     // receives the piece of a value that a chunk request brings
  bool readAhead = false;        // a fetch whose next block may be asked for before it is wanted
  bool outputNeeded = false;     // an execute's success brings output values (RequestFlag)
  bool outputRefused = false;    // an execute's reply brings none (RequestFlag::NoOutput)
  uint64_t sectionIdentity = 0;  // an open's: the keeping of its section that it was written from
};

struct Queue {
  RequestWriter writer;
  Vector<Request> requests;
  Vector<size_t> breaks;      // commands that wait for the replies to those before them
  Vector<size_t> unchanging;  // executes that change nothing (RequestFlag::ChangesNothing)
  // The last prepare: its section, and the number of breaks before it.
  std::optional<std::pair<cliSectionId, size_t>> lastPrepare;

  void breakHere() { breaks.push_back(writer.commandCount()); }
  void dropAfter(size_t commandCount);
  void clear();
};

// A request whose commands are being written.
// The descriptor of a row of parameters, with the entries that it describes.
struct ParameterDescriptor {
  Vector<DDEntry> entries;
  Bytes bytes;
};

// How the parameters of a request go out: as the driver writes them, and as the server takes them.
// Every request with the same input entries in the same code pages has the same plan: it is made
// once, and the connection keeps the last one made.
struct ParameterPlan {
  Vector<DDEntry> input;  // the input descriptor's entries that it was made from
  CodePageSet inputCodePages;
  CodePageSet connectionCodePages;
  bool toDerby = false;
  Vector<DDEntry> given;  // the parameters as the driver writes them
  Vector<DDEntry> sent;   // and as the server takes them
  bool sentAsGiven = true;
};

struct Draft {
  Request request;
  size_t firstCommand = 0;
  size_t rowCommand = 0;  // the command of the row that is being written
  bool rowOpen = false;
  size_t rowStart = 0;         // the offset of its values
  bool rowsShareData = false;  // the rows of a multi-row execute follow each other in one object
  size_t rowCountAt = 0;       // and the offset of their count in its command
  std::shared_ptr<const ParameterPlan> plan;                 // none: no parameters
  std::shared_ptr<const ParameterDescriptor> rowDescriptor;  // of the plan's `sent`, in every row
  // The rows of an array of executes begin alike: the first row's command and data object, as far
  // as its values, are kept and copied for each row after it.
  bool keepsRowHead = false;
  std::optional<RequestWriter::Head> rowHead;
  bool rowHeadCopied = false;  // the row being written began by the copy

  std::span<const DDEntry> given() const { return plan ? plan->given : std::span<const DDEntry>(); }
  std::span<const DDEntry> sent() const { return plan ? plan->sent : std::span<const DDEntry>(); }
  bool sentAsGiven() const { return !plan || plan->sentAsGiven; }
};

// What a reply brought for one query.
struct QueryReply {
  ServerCursor cursor;
  Flags<ReplyInfo> info;
  Vector<QueryBlock> blocks;
  Vector<LobBytes> lobValues;
  std::optional<sqlca> ending;  // why the rows have stopped
  Bytes endingRow;              // the same, as a row
};

// Tokens that were too long for their SQLCA, which carries a ticket for them.
class LongTokens {
 public:
  void store(sqlca& ca, std::string_view tokens);
  std::string_view find(const sqlca& ca) const;
  void forgetOld();

  // Tokens that the client's page can't hold whole, in UTF-8 beside their form in that page, for
  // the diagnostics that hand them to a UTF-16 caller.
  void keepInUtf8(std::string_view inClientPage, std::string_view inUtf8);
  std::optional<std::string_view> inUtf8(std::string_view inClientPage) const;

 private:
  struct BothForms {
    String inClientPage, inUtf8;
  };
  std::deque<String, Allocator<String>> kept_;
  std::deque<BothForms, Allocator<BothForms>> keptInUtf8_;
  uint32_t firstTicket_ = 1;
};

// The next block of a forward-only cursor, asked for as soon as a fetch's reply came and before
// the driver asks, so that the server makes it while the driver converts the block in hand.
struct ReadAhead {
  Bytes request;  // the exchange as sent, whose fetch names the cursor's query and section
  // Taken in when another exchange had to go first, and kept for the cursor's next fetch.
  std::optional<Vector<ReplyObject>> replies;
  uint64_t bytesReceived = 0;  // of those replies
};

struct ClientInfoValue {
  String text;
  bool unsent = false;
};

// What a reroute needs to connect again: the servers, in their order, and copies of the connect's
// parameters. The password is wiped when the plan goes.
struct ReroutePlan {
  struct Server {
    String host;
    String service;
  };

  ReroutePlan(const ConnectParameters& parameters, const RerouteSettings& settings);
  ~ReroutePlan();
  ReroutePlan(const ReroutePlan&) = delete;
  ReroutePlan& operator=(const ReroutePlan&) = delete;

  ConnectParameters parametersFor(const Server& server) const;
  // The servers that the last connect's server listed come after the connect's own, and before
  // the configured ones; the connection stays on its server, and the primary stays the primary.
  void takeServerList(std::span<const Server> listed);

  Vector<Server> servers;     // the connect's own first
  Vector<Server> listed;      // by the server, at the last connect
  Vector<Server> configured;  // by the settings
  size_t current = 0;         // the one that the connection is on
  size_t primary = 0;         // the one that a reroute tries first
  RerouteSettings settings;
  ConnectParameters connect;  // its texts are those below
  String database;
  String user;
  Vector<char> password;
  String programName;
  String serverCertificate;
};

struct Session {
  Waiter waiter;
  Owned<Transport> transport;
  std::optional<ReplyReader> reader;
  std::optional<Failure> loss;  // why there is no transport any more

  Representation representation;   // of the server's replies
  uint16_t nameCodePage = ebcdic;  // of the names in commands and reply messages
  String databaseName;             // in `nameCodePage`
  bool derby = false;
  std::optional<String> procedureSchema;
  // The server's address, database and release: what a thing learnt once for every connection to
  // the same server, such as the schema of its catalog procedures, is kept under.
  String serverKey;
  // Bytes written for a section, with what they were written from: the section, and the
  // connection's code pages and database name, which a connect forgets the keeping with.
  struct EncodedSection {
    std::optional<cliSectionId> section;
    Vector<uint8_t> bytes;
    // Which of the session's keepings it holds: two kept alike bear the same number, and a keeping
    // anew gets a number of its own. 0: none.
    uint64_t identity = 0;
  };
  uint64_t lastIdentity = 0;  // the number that the last keeping anew got
  // The last command's package and section as they travel: most commands name the section of
  // the one before, and an array's rows name one again and again.
  EncodedSection lastSection;
  // The last close of a cursor, whole: the next of the same section differs by its token alone.
  // It is kept apart from `lastSection`, since a procedure's result set has a section other than
  // its call's, and the two alternate.
  EncodedSection lastClose;
  // What an open's command and its row's head are written from, beside its section.
  struct OpenKind {
    Flags<CursorAttr> attributes;
    int64_t rowLimit = 0;
    uint32_t blockSize = 0;
    bool toDerby = false;
    std::shared_ptr<const ParameterPlan> plan;  // none: an open without parameters
    bool operator==(const OpenKind&) const = default;
    // The same but for the plan, without a kind made to compare.
    bool asks(Flags<CursorAttr> asked, int64_t limit, uint32_t size, bool derby) const {
      return attributes == asked && rowLimit == limit && blockSize == size && toDerby == derby;
    }
  };
  // The last open of a query, as far as its values: the command, and with parameters the head of
  // their row. The next open of the same section, blocking, attributes and parameters' plan
  // differs by its values alone, and copies it.
  struct OpenImage {
    EncodedSection section;  // what its section's bytes were written from; the head holds them
    OpenKind kind;
    RequestWriter::Head head;
    // The head's bytes with the lengths that the last open's row of values gave them, and the
    // size of that open: a row of the same size leaves them as they are. Empty: not kept.
    Bytes headAsEnded;
    size_t endedSize = 0;
  };
  std::optional<OpenImage> lastOpen;

  // The section that a reply named last, with its bytes: a procedure called again names the same
  // sections for its result sets.
  struct ReadSection {
    Vector<uint8_t> bytes;
    uint16_t nameCodePage = 0;
    cliSectionId section;
  } lastSectionRead;

  InterruptTarget interruptTarget;
  std::optional<InterruptRepeat> interruptRepeat;  // the waiter's errand

  // The queue that requests are written into. While one queue's replies are completed, the requests
  // that the completions make go into the other, so that neither is moved.
  Queue& queue() { return queues[queueInUse]; }
  std::array<Queue, 2> queues;
  uint8_t queueInUse = 0;
  bool completing = false;  // the first queue's replies are being completed
  std::optional<Draft> suspended;
  std::optional<ReadAhead> readAhead;
  Bytes spareAheadRequest;  // the room of the last block read ahead's request, for the next one
  // The command that the last exchange's replies answer, when a block read ahead for an earlier
  // form of the fetch stood in for it; empty when they answer the command sent.
  Bytes answeredInstead;
  bool atomicChainOpen = false;
  Map<ClientInfoType, ClientInfoValue> clientInfo;
  String programId;  // as the server has it, in the client's code page
  LongTokens longTokens;
  RowDescriptorReader rowDescriptors;  // of the queries that the server opens
  // The reply message of the last query opened on its own, and what was read from it: a query
  // opened again is answered by the same bytes but for its query's token.
  struct OpenedQuery {
    Bytes message;
    size_t tokenAt = 0;  // the offset of the token's value in `message`
    Flags<ReplyInfo> info;
    Flags<CursorAttr> attributes;
  };
  std::optional<OpenedQuery> lastOpened;
  Vector<QueryReply> spareQuery;   // none, or one emptied, for the next reply of that kind
  DescriptionReader descriptions;  // of the statements that the server describes
  // The last descriptor of a row of parameters made: a request with the same entries copies it.
  std::shared_ptr<const ParameterDescriptor> parameterDescriptor;
  std::shared_ptr<const ParameterPlan> parameterPlan;  // the last one made
  // The LOB value of a request being written: where its object's bytes begin, and whether they
  // begin with the value's own null indicator.
  struct LobValueWritten {
    size_t start = 0;
    bool leadsWithIndicator = false;
  } lobValue;
  String spillDirectory;  // where LOB values of replies beyond memory's share go
  sqlca ownSqlca{};
  // The last SQLCA read that held no more than its codes, as its bytes came: servers send the same
  // one again and again (a close's, a commit's), which is then not read again.
  struct KeptSqlca {
    Bytes bytes;  // empty: none
    ByteOrder byteOrder{};
    bool derby = false;
    sqlca ca{};
  } lastPlainSqlca;
  Bytes scratch;
  Owned<ReroutePlan> reroute;   // none: a lost connection stays lost
  bool movedAtConnect = false;  // the connect's own server was out of reach; until taken
  // The request that met the last reroute had sent a commit of changes; until taken.
  bool commitLostInReroute = false;
  // The -30108 of a reroute that an exchange of the layer's own met while a request was being
  // written: the requests queued then were never sent to the new server, and end with it.
  std::optional<sqlca> reroutedAside;
  // A command that may change data has gone out in the unit of work, which the server need not
  // have said; read while the unit of work is open.
  bool changeSent = false;
  // The alternates that the server named at the connect, most preferred first.
  Vector<ReroutePlan::Server> serverList;
  // What a switch of user on a trusted connection sends again, as the connect sent it.
  struct TrustedLogin {
    uint16_t codePage = 0;
    bool readOnly = false;
    String database;
  } trustedLogin;
  struct UserSwitch {
    String user;
    Vector<char> password;
    ~UserSwitch();
  };
  Owned<UserSwitch> userSwitch;  // to be made ahead of the next request
  // The target whose pool the transport may go back to, and the user signed on to it; empty when
  // it may go to none.
  String poolTarget;
  String poolUser;
  // The server's answer to the exchange of attributes that began the transport.
  Bytes poolAttributes;

  void attach(Owned<Transport> opened);
  void close();
};

// Sends the commands from `first` up to `last` and receives their replies.
Vector<ReplyObject> exchange(zn8UCinterface& uci, RequestWriter& writer, size_t first, size_t last);

// The code point of a command as `RequestWriter::command` gives it; none for fewer bytes than its
// header.
CodePoint codePointOf(ByteView command);

// Sends the fetch `command` of `writer` again, on its own, for the cursor's next block; its
// replies are those of the exchange that next repeats it. A failure to send loses the connection,
// as the next exchange would have.
void sendReadAhead(zn8UCinterface& uci, RequestWriter& writer, size_t command);

// An SQLCA for a condition of the layer's own.
sqlca sqlcaOf(zn8UCinterface& uci, const Failure& failure);

// Reads an SQLCA group, after its indicator. The conditions of its diagnostics group, when it has
// one, go to `diagnostics`, or nowhere when that is null.
sqlca readSqlca(zn8UCinterface& uci, FieldReader& reader,
                zn8UCdiagnosticsInfo* diagnostics = nullptr);

// Sends the queue and runs the completions.
Zrc sendQueue(zn8UCinterface& uci);

// Makes the connection; on failure the session is left without one.
Zrc connectSession(zn8UCinterface& uci, const ConnectParameters& parameters, sqlca& ca);

// Makes the switch of user that waits, if one does. A refusal fills the SQLCA; a failure of the
// conversation loses the connection.
Zrc switchPendingUser(zn8UCinterface& uci);

// After the connection was lost with `failure`: connects to the next server that takes it, and
// gives the -30108 that the request which met the loss ends with; nothing when no server did.
std::optional<sqlca> reroute(zn8UCinterface& uci, const Failure& failure);

// After a connect that could not reach its own server (`ca` says why): connects to the first
// alternate of the settings that takes it, as a reroute would, and fills `ca` with its outcome.
// Leaves `ca` as it was when none does.
Zrc connectToAlternate(zn8UCinterface& uci, const ConnectParameters& parameters, sqlca& ca);

// The alternates that a server names in its answer to the access of the database (SRVLST): each
// an address and a port, by their priority. Entries without either are left out.
Vector<ReroutePlan::Server> readServerList(ByteView access);

}  // namespace zn8::drda
