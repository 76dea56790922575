// The protocol layer: a DRDA requester that reaches the driver only through `zn8UCcallbackFps`.
//
// To make a request, set the interface's request fields and call one of the request functions.
// It builds the request at once (calling `input` for parameter values) and adds it to the queue.
// Unless RequestFlag::Chain is set, it then sends the whole queue in as few exchanges as it can.
//
// Completion. Before the sending call returns, `complete` runs once for each expected reply of each
// queued request, in order, even when the server skipped the request or the connection was lost:
//
//   drdaPrepare                    1, and 1 more when `describeInput` is set
//   drdaDescribe                   1 when `describeOutput` is set, then 1 when `describeInput` is
//   drdaSet                        1 when RequestFlag::ReportSet is set
//   drdaExecuteArray               1 call of `completeArray` instead
//   drdaBeginAtomic                1, after the replies of the chain's requests
//   every other request            1
//   RequestFlag::EndUnitOfWork     1 more, after an execute of any kind, a close or a flush
//
// Each time `replyInfo` and `*pSqlca` describe that one reply. No exchange is under way while a
// callback runs, so a completion may itself make requests. A reply out of step with its request
// (one that answers no request or another's, lacks what its command must get, or repeats it) is
// never believed: it loses the connection, as a protocol error.
//
// Results. A server's error is a reply like any other: the call returns Ok. Otherwise it returns
//   CommunicationError  the connection is gone: ReplyInfo::ConnectionLost, and `*pSqlca` says why
//   NeedData            `input` said so; the request is suspended until the same call is repeated
//   another failure     of `input`, of a callback, or NotSupported. A request that could not be
//                       built is dropped without completion; those queued before it stay queued.
#pragma once

#include <zn8cli.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "platform/drda/connect_parameters.h"
#include "platform/drda/cursor.h"
#include "platform/drda/data_descriptor.h"
#include "platform/flags.h"
#include "platform/function_ref.h"
#include "platform/os/lob_bytes.h"
#include "platform/os/memory.h"
#include "platform/zrc.h"

namespace zn8 {

struct cliDbc;
struct CCB;
struct csmConnectionBlock;
struct zn8UCinterface;
namespace drda {
struct Session;
}

// What both the server and this layer can do. The low half is the first attribute word.
enum class ServerFeature : uint64_t {
  Lobs = 0x4,
  ScrollableCursors = 0x40,
  Savepoints = 0x100,
  // The server's system-monitor request; this layer doesn't send it, so no server has it here.
  SystemMonitor = 0x2000,
  Bigint = 0x8000,
  PackagePath = 0x20000,
  UnicodeClients = 0x100000,
  MultiRowInput = 0x800000,
  CloseBehavior = 0x4000000,
  Xml = 0x10000000,
  Decfloat = 0x1ULL << 32,  // and its rounding mode
  BinaryTypes = 0x2ULL << 32,
  BinaryXml = 0x100ULL << 32,
  ExtendedTimestamps = 0x800ULL << 32,
  // Its TIMESTAMP holds nine fraction digits, which it takes as a timestamp's text.
  NanosecondTimestamps = 0x1000ULL << 32,
  TimeZones = 0x8000ULL << 32,
  Explain = 0x100000ULL << 32,
  AccessResolution = 0x200000ULL << 32,
  StatementConcentrator = 0x400000ULL << 32,
  ExtendedIndicators = 0x800000ULL << 32,
  CommitOnEof = 0x4000000ULL << 32,
  SkipLockedData = 0x80000000ULL << 32,
};

// The size that an unset fetch buffer reads back as. Each block costs an exchange, and a long row
// pays for it: blocks of 64 KiB read long text with half the exchanges of blocks of 32 KiB.
constexpr uint32_t defaultQueryBlockSize = 65536;

// Filled by the connect. The texts are in the connection's code page.
struct ServerAttributes {
  Flags<ServerFeature> features;
  String productId;  // three letters, then version, release and modification: "CSS10140"
  String className;
  String databaseName;
  String authId;          // the user that was accepted, the switched one on a trusted connection
  bool trusted = false;   // the server trusts the connection: its user may be switched
  CodePageSet codePages;  // of its data; `graphic` is 0 when it has none
  ByteOrder byteOrder = ByteOrder::BigEndian;
  uint16_t level = 0;  // of the SQL protocol
  uint32_t queryBlockSize = 0;
  int64_t maxLobBlockSize = 0;
  // The access to the database that the connection holds, numbered anew at each connect and each
  // switch of user, across the process: what the server keeps prepared belongs to one access.
  uint64_t access = 0;

  bool has(ServerFeature feature) const { return features.has(feature); }
};

enum class UnitOfWork : uint8_t { None = 1, Open = 2, Updated = 3 };

// Running totals of the connection.
struct NetworkStatistics {
  uint64_t exchanges = 0;
  uint64_t bytesSent = 0;
  uint64_t bytesReceived = 0;
  std::chrono::microseconds elapsed{0};
  std::chrono::microseconds serverTime{0};  // as the server reports it
};

// The times of the last exchange and their sums, in microseconds. The server's are those that it
// reports, which Derby never does.
struct RequestTimes {
  uint64_t elapsedServer = 0;
  uint64_t elapsedNetwork = 0;
  uint64_t accumulatedServer = 0;
  uint64_t accumulatedNetwork = 0;
};

// The beginning or the end of an operation on the network.
struct Traffic {
  using Seconds = std::chrono::duration<double>;
  enum Kind : uint8_t {
    Connect,
    Send,
    Receive,
    ServerTime,  // Completed only: what the server says it spent on a request
  };
  enum Stage : uint8_t { Begins, Completed, Failed };

  Kind kind;
  Stage stage;
  size_t bytes;
  Seconds time;             // at the beginning its limit, or 0; at the end what it took
  bool outsideCli = false;  // of a connection that carries no request of the driver's
};

enum class RequestFlag : uint32_t {
  Chain = 0x1,            // queue requests without sending them
  OutputExpected = 0x8,   // the execute returns output values
  OutputNeeded = 0x10,    // and must, where it succeeds plainly
  NoOutput = 0x20,        // the execute changes rows and has no output values to give
  MultiRow = 0x200,       // an array's rows go in one execute, as the prepare announced
  ParameterWise = 0x400,  // with MultiRow: `arrayInputParameterWise` writes the whole set at once
  EndUnitOfWork = 0x800,  // a commit follows the request
  EndOfArray = 0x8000,    // set by `input`: there is no further row; what it wrote is discarded
  Call = 0x20000,         // the execute may return result sets
  ReportSet = 0x100000,   // drdaSet has a completion
  ResumeRow = 0x2000000,  // for `input`; the layer sets it when it continues a suspended row
  // Values go out as the application gives them: the request runs inside a savepoint, so that a
  // value whose pump gives it up (Zrc::Cancelled) ends short and leaves nothing behind.
  GivenAsItComes = 0x4000000,
  // The execute changes nothing at the server, as a catalog procedure reads alone: a commit after
  // it commits no change of its, and where the reply is lost the request can be made again.
  ChangesNothing = 0x8000000,
};

enum class ReplyInfo : uint32_t {
  Committed = 0x1,
  RolledBack = 0x2,
  QueryClosed = 0x4,  // the server has closed the cursor: it needs no close request
  CursorHeld = 0x8,
  BlockCursor = 0x10,    // rows are sent ahead of the fetches
  HasSqlca = 0x40,       // in `*pSqlca`
  SqlcaReported = 0x80,  // for the driver's own use
  ConnectionLost = 0x100,
};

// Several conditions of one reply, from servers that send them. The texts are in UTF-8.
struct zn8UCdiagnosticsInfo {
  struct Element {
    int32_t sqlcode = 0;
    String sqlstate;
    String message;
    int64_t row = 0;     // 0: none
    int32_t column = 0;  // 0: none
  };
  Vector<Element> elements;
  int64_t rowCount = 0;
};

// Only `complete` is mandatory. An exception from a callback passes through the layer, which drops
// the rest of the replies and stays usable.
struct zn8UCcallbackFps {
  // Writes one row of `*inputDD` through `writeWindow`: a zero byte, then the values. Integers and
  // floats are little-endian; length prefixes and DECFLOAT values are big-endian.
  Zrc (*input)(zn8UCinterface&) = nullptr;
  // Writes the next LOB value that the last row announced, through `writeWindow`: its null
  // indicator where the value is nullable, then its bytes, exactly as many as the row announced.
  // The layer has opened the data object that holds it. Needed only where a row holds LOB values.
  Zrc (*inputLob)(zn8UCinterface&) = nullptr;
  // Writes the whole parameter set of a multi-row execute through `writeWindow`: a zero byte, then
  // parameter after parameter the values of every row, each as `input` writes it. Entry p of
  // `columnPositions`, which it points at, is the offset of parameter p's first value from the
  // set's first value. The layer puts the rows together from the columns.
  Zrc (*arrayInputParameterWise)(zn8UCinterface&) = nullptr;
  // Reads the output values of an execute from `readWindow`, which holds all of them: an SQLCA
  // group and a row of `*replyDD`. The completion that follows has no SQLCA.
  Zrc (*executeBindOut)(zn8UCinterface&) = nullptr;
  // Takes, in order and after `executeBindOut`, each LOB output value of the execute that followed
  // its output values; `replyDD` is still set. Without it such values are discarded.
  Zrc (*executeBindOutLob)(zn8UCinterface&, LobBytes&& value) = nullptr;
  // For the cursor manager's use; the layer never calls them. The second delivers a LOB value that
  // followed the rows, of a row of the rowset and a column (both from 1), once it has come whole.
  Zrc (*appBindOut)(zn8UCinterface&) = nullptr;
  Zrc (*appBindOutLob)(zn8UCinterface&, int64_t row, int64_t column) = nullptr;
  // `rc` is what reading the reply and the other callbacks came to.
  Zrc (*complete)(zn8UCinterface&, Zrc rc) = nullptr;
  // One SQLCA for each row that was sent. With `wholeArray` none of the rows took effect and
  // `*pSqlca` says why.
  Zrc (*completeArray)(zn8UCinterface&, std::span<const sqlca> rows, bool wholeArray,
                       Zrc rc) = nullptr;

  // Makes a cursor and sets `pCsrMgrCB` to it: for an open, and for each result set of a CALL.
  // `replyInfo` has CursorHeld, BlockCursor and QueryClosed as they apply to it.
  Zrc (*openCursor)(zn8UCinterface&, ServerCursor&& opened) = nullptr;
  // The same for an open that the layer reads in hand, written in place: `cursorInPlace` gives the
  // fields of the server's cursor in the block that the cursor is to take, each as a cursor made
  // for no query has it but its section, which the layer makes anew; null where there is no such
  // block. `openCursorInPlace` then makes the cursor of what was written there.
  ServerCursor* (*cursorInPlace)(zn8UCinterface&) = nullptr;
  Zrc (*openCursorInPlace)(zn8UCinterface&) = nullptr;
  // Takes an unparsed query block for `pCsrMgrCB`. Rows may span blocks. Each row is an SQLCA group
  // and a data group, both nullable. When the server ends a query after sending rows, the last row
  // is the SQLCA that ends it, +100 or an error.
  Zrc (*storeQueryBlock)(zn8UCinterface&, Bytes&& block) = nullptr;
  // Takes the next LOB value that follows the rows. Without it such values are discarded.
  Zrc (*storeLobValue)(zn8UCinterface&, LobBytes&& value) = nullptr;
};

// The unread part of a reply's values.
struct ReadWindow {
  const uint8_t* next = nullptr;
  const uint8_t* end = nullptr;
  size_t left() const { return static_cast<size_t>(end - next); }
};

// The free part of the request. Advance `next` past what is written.
struct WriteWindow {
  uint8_t* next = nullptr;
  uint8_t* end = nullptr;
  size_t room() const { return static_cast<size_t>(end - next); }
};

// One connection. Destroying it closes the socket.
struct zn8UCinterface {
  zn8UCinterface();
  ~zn8UCinterface();

  // Set by the driver, once.
  cliDbc* owner = nullptr;
  const zn8UCcallbackFps* callbacks = nullptr;
  std::chrono::milliseconds receiveTimeout{0};  // the longest silence; 0: no limit
  void (*onTraffic)(const zn8UCinterface&, const Traffic&) noexcept = nullptr;
  bool identifyStatements = false;  // ask the server for its identifier of each statement

  // Kept by the layer.
  ServerAttributes server;
  CodePageSet codePages;  // the client's; `mixed` is that of statement texts and SQLCA tokens
  UnitOfWork unitOfWork = UnitOfWork::None;
  NetworkStatistics statistics;
  RequestTimes times;

  // The request; read only while it is built.
  Flags<RequestFlag> request;
  const cliSectionId* section = nullptr;
  std::string_view statementText;
  std::string_view procedureName;     // of a CALL in sections 1 and 2 of the static package
  uint16_t statementPage = 0;         // of the two above; 0: codePages.mixed
  std::string_view programId;         // marks the statement's work at the server; empty: none
  dataDescriptor* inputDD = nullptr;  // null: no parameters
  DescribeLevel describeInput = DescribeLevel::None;
  DescribeLevel describeOutput = DescribeLevel::None;
  int64_t rowLimit = -1;                  // rows wanted; -1: as many as fit
  Flags<CursorAttr> resultSetAttributes;  // a CALL's wishes for its result sets, as for an open
  WriteWindow writeWindow;
  const int32_t* columnPositions = nullptr;  // set by `arrayInputParameterWise`

  // The reply.
  sqlca* pSqlca = nullptr;  // set by the driver; when null, the layer points it at one of its own
  Flags<ReplyInfo> replyInfo;
  CCB* pCsrMgrCB = nullptr;                           // the current cursor; an open clears it first
  std::shared_ptr<dataDescriptor> describedOutput;    // for the completion to take
  std::shared_ptr<dataDescriptor> describedInput;     // likewise
  std::shared_ptr<zn8UCdiagnosticsInfo> diagnostics;  // likewise
  Bytes statementIdentifier;  // the server's for the statement; empty when it gave none
  const dataDescriptor* replyDD = nullptr;  // of the values that a bind-out reads
  ReadWindow readWindow;

  std::shared_ptr<csmConnectionBlock> pchain;  // the cursor manager's; made when first needed
  Owned<drda::Session> session;
};

// --- Connections ---

// On success `ca` has the product identifier in `sqlerrp` and, as tokens 2 to 5, the server's code
// page, the user, the database and the server's class name. On failure it says why.
Zrc sqleUCappConnect(zn8UCinterface& uci, const ConnectParameters& parameters, sqlca& ca);

// Ends an open unit of work and closes the connection. No callback runs.
enum class DisconnectMode : uint8_t { Commit = 1, Rollback = 2 };
Zrc sqleUCappConnectReset(zn8UCinterface& uci, sqlca& ca, DisconnectMode mode);

bool drdaIsConnected(const zn8UCinterface& uci);

// The user of a trusted connection (ServerAttributes::trusted) changes ahead of the next request:
// the security check and the access to the database are made again on the connection, for
// `user`, with `password` when it is not empty. A refusal fails that request with the server's
// reason, and the connection goes on as the user before. The texts are in the connect's code
// page; a later call replaces the switch that is still to be made.
void drdaSwitchUser(zn8UCinterface& uci, std::string_view user, std::string_view password);
// The user of the switch still to be made, if there is one.
std::optional<std::string_view> drdaPendingUser(const zn8UCinterface& uci);

// Client reroute. A connection made with RerouteSettings that is lost while a request is sent or
// answered is made again to the next server of its list that takes it. The request, and those
// queued with it, then complete with SQLCODE -30108 and ReplyInfo::RolledBack: the new connection
// has none of the old one's unit of work, cursors or prepared statements. A connect that can't
// reach its own server goes to the alternates of its settings in the same way.
// The settings of the connection's reroute; none when it has none.
const RerouteSettings* drdaRerouteSettings(const zn8UCinterface& uci);
// Whether the connect went to an alternate because its own server was out of reach; the answer
// is given once.
bool drdaTakeConnectReroute(zn8UCinterface& uci);
// Whether the request that met the last reroute had sent a commit of changes before the loss, so
// that the lost server may have done and committed them (and its -30108's ReplyInfo::RolledBack
// speaks only of the new connection); the answer is given once.
bool drdaTakeCommitLostInReroute(zn8UCinterface& uci);
// Whether a reroute now would lose nothing but the unit of work: no request is half sent.
bool drdaCanReuseTransport(const zn8UCinterface& uci);
// The server that the connection is on now, and the one that a reroute tries first; none without
// reroute settings. The views last until the next connect or reroute.
std::optional<AlternateServer> drdaCurrentServer(const zn8UCinterface& uci);
std::optional<AlternateServer> drdaPrimaryServer(const zn8UCinterface& uci);
// Makes a server of the list the one that a reroute tries first, or with an empty host gives the
// first place back to the connect's own server. The connection stays where it is.
enum class PrimaryChange : uint8_t { AlreadyThere, AtNextReroute, NotListed };
PrimaryChange drdaSetPrimaryServer(zn8UCinterface& uci, const AlternateServer& server);
// Gives the reroute of a connection that has one the servers and settings of a reloaded
// configuration; the server that it is on stays in the list. None: the connection stays lost when
// it is lost.
void drdaReplaceReroute(zn8UCinterface& uci, const RerouteSettings* settings);

// Another thread may call this and drdaInterrupt: ends the present or next wait for the server,
// which loses the connection.
void drdaBreakWait(zn8UCinterface& uci);

// Who the server is told its client is. A new value travels with the next request.
enum class ClientInfoType : uint16_t {
  UserId = 1,
  Workstation = 2,
  Application = 3,
  Accounting = 4,
  CorrelationToken = 7,
  DebugInfo = 104,
};
void sqle_set_info_opt(zn8UCinterface& uci, ClientInfoType type, std::string_view value);
std::string_view sqle_qry_info_opt(const zn8UCinterface& uci, ClientInfoType type);
// Whether client information waits to go with the next request.
bool sqle_info_unsent(const zn8UCinterface& uci);

// --- Requests ---

enum class PrepareOption : uint32_t {
  MultipleRows = 0x1,  // the statement's executes bring several rows at once
  NotAtomic = 0x2,     // and a row that fails leaves the others in effect
  ConcentratorOff = 0x4,
  ConcentratorWithLiterals = 0x8,
  ExtendedIndicators = 0x10,
  ForUpdate = 0x20,  // the statement's cursor is meant for changes through it
};

struct cliRequestOptions {
  Flags<CursorAttr> cursorAttributes;
  Flags<PrepareOption> prepareOptions;
};

// `statementText` into `section`. The first completion brings `describedOutput`, if asked for.
Zrc drdaPrepare(zn8UCinterface& uci, const cliRequestOptions& options = {});
// `section`, or the columns of an open `cursor`.
Zrc drdaDescribe(zn8UCinterface& uci, const ServerCursor* cursor = nullptr);

// A value whose description is known without asking the server, as a describe of it would give
// its SQL type code (odd: nullable). `length` is a decimal's precision.
struct KnownValue {
  uint16_t sqlType = 0;
  uint32_t length = 0;
  uint8_t scale = 0;
  bool forBitData = false;
  std::string_view name;
  bool unnamed = false;
};
// The description that a describe of these values on this connection would bring; null when one
// of them has a type code that no describe has.
std::shared_ptr<dataDescriptor> drdaKnownDescription(const zn8UCinterface& uci,
                                                     std::span<const KnownValue> values);
// `section` with one row of parameters; with RequestFlag::Call, a CALL.
Zrc drdaExecute(zn8UCinterface& uci);
// `section` with `rows` rows. If `input` fails for one, none is sent. When `atomic`, a row that the
// server refuses undoes the others. With RequestFlag::MultiRow the rows go in one execute, whose
// atomicity the prepare gave, and whose one reply is that of the first row.
Zrc drdaExecuteArray(zn8UCinterface& uci, size_t rows, bool atomic);
Zrc drdaExecuteImmediate(zn8UCinterface& uci, const cliRequestOptions& options = {});
// The SET statement in `statementText`.
Zrc drdaSet(zn8UCinterface& uci);
// The requests queued from here to the next drdaFlush succeed or fail together.
Zrc drdaBeginAtomic(zn8UCinterface& uci);

Zrc drdaOpenQuery(zn8UCinterface& uci, Flags<CursorAttr> attributes);
// Stores the next blocks of `cursor`, which is `pCsrMgrCB`. Returns EndOfData when the server has
// ended the query (blocks may have come too), and SqlcaFilled when an error came in place of rows.
Zrc drdaFetch(zn8UCinterface& uci, const ServerCursor& cursor, const FetchRequest& fetch);
// Takes `buffer`, of a query block whose rows are no longer needed, to receive a later block into,
// unless the connection keeps one already. Gives whether it took it.
bool drdaKeepBlockBuffer(zn8UCinterface& uci, Bytes& buffer) noexcept;
// Where the connection's spill files go.
std::string_view drdaSpillDirectory(const zn8UCinterface& uci);
// Closing a cursor that the server has closed already succeeds.
Zrc drdaCloseQuery(zn8UCinterface& uci, const ServerCursor& cursor);
// Whether a close held for the next request, which nothing has to go ahead of (no request
// suspended, no switch of user, no client information unsent), is its command and its completion
// alone: nothing is built around it.
bool drdaClosesAlone(const zn8UCinterface& uci);
// Queues the close of a cursor that drdaClosesAlone said is written alone, without asking again.
Zrc drdaQueueCloseAlone(zn8UCinterface& uci, const ServerCursor& cursor);

// Whether the server held the result sets of its catalog procedures over a commit when one last
// came; nothing until one has. Kept for each server until the last environment is freed.
std::optional<bool> drdaCatalogResultSetsHeld(const zn8UCinterface& uci);
void drdaNoteCatalogResultSetsHeld(const zn8UCinterface& uci, bool held);

// These three always send the queue.
Zrc drdaCommit(zn8UCinterface& uci);
Zrc drdaRollback(zn8UCinterface& uci);
// Also ends a suspended array with the rows that are complete.
Zrc drdaFlush(zn8UCinterface& uci);

// Forgets the suspended request, if there is one.
void drdaDropRequest(zn8UCinterface& uci);

// From another thread: stops the request that the connection has under way, or, when it has none,
// the next that it would send, which is then refused with Zrc::Cancelled and not sent.
Zrc drdaInterrupt(zn8UCinterface& uci);
// The call that an interrupt was meant for has ended: the next request goes.
void drdaForgetInterrupt(zn8UCinterface& uci);
// One round trip that changes nothing at the server; refused while requests are queued.
Zrc drdaPing(zn8UCinterface& uci);

// Values of a cursor that the server keeps by reference, when the open let it (a cursor with
// CursorAttr::ProgressiveLobs). The next piece, at most `length` bytes, goes into `chunk`; the
// request is sent at once. A server's refusal returns SqlcaFilled.
Zrc drdaGetNextChunk(zn8UCinterface& uci, const ServerCursor& cursor, uint64_t reference,
                     uint64_t length, LobBytes& chunk);
// A reference whose value is not read to its end is freed, in a request that rides with the next
// one under RequestFlag::Chain. The server frees one whose last byte it has sent by itself.
Zrc drdaFreeReference(zn8UCinterface& uci, const ServerCursor& cursor, uint64_t reference);

// --- For the data callbacks ---

// Moves the request to a larger buffer, so pointers into the old window become stale.
void drdaGrowRequest(zn8UCinterface& uci, size_t room);

// Gives a value's bytes, in order and in pieces of any size, to `sink`; a failure of the sink is
// returned as it is.
using ValuePump = std::function<Zrc(FunctionRef<Zrc(ByteView)> sink)>;
// From the LOB input callback: the rest of the value being written, `length` bytes, is not put in
// the request but pumped into the socket as the exchange goes out, so that it is never whole in
// memory. Only for a request that is sent before the call that builds it returns (no chain
// holds it); a pump that fails then ends the connection.
// With `openEndedLobValue` the length is not known ahead: the value ends its object, and a pump
// of a request with RequestFlag::GivenAsItComes may give it up.
inline constexpr uint64_t openEndedLobValue = UINT64_MAX;
void drdaStreamLobValue(zn8UCinterface& uci, uint64_t length, ValuePump pump);

// The write window, with at least `room` bytes in one piece.
inline WriteWindow& sqljcWriteGetPtrInt(zn8UCinterface& uci, size_t room = 1) {
  if (uci.writeWindow.room() < room) drdaGrowRequest(uci, room);
  return uci.writeWindow;
}

// What is left of the output values. Asking beyond their end means that the reply is damaged.
inline Zrc sqljcReadGetPtrInt(zn8UCinterface& uci, ByteView& window) {
  window = {uci.readWindow.next, uci.readWindow.end};
  return window.empty() ? Zrc::ProtocolError : Zrc::Ok;
}

// Reads the SQLCA group of a row of `dd`, after its indicator byte. `read` fills a span with the
// next bytes of the row data.
Zrc sqljClientBoParseDrdaSqlca(zn8UCinterface& uci, const dataDescriptor& dd, sqlca& ca,
                               FunctionRef<Zrc(ByteSpan)> read);
// The same for an SQLCA that holds no more than its codes and lies whole at the front of `bytes`,
// read where it lies: the bytes it takes, or 0, having read nothing, for any other.
size_t drdaReadPlainSqlca(zn8UCinterface& uci, const dataDescriptor& dd, ByteView bytes, sqlca& ca);
// The same for an SQLCA group that lies whole at the front of `group`, its indicator byte first:
// `ca` is the SQLCA, or nothing where the indicator says null or `group` is empty, and `group`
// becomes what follows the group.
Zrc drdaReadSqlcaGroup(zn8UCinterface& uci, const dataDescriptor& dd, ByteView& group,
                       std::optional<sqlca>& ca);

// Appends the row that ends the data, for a result set that is built on the client.
void drdaAppendEndOfData(Bytes& rows, const dataDescriptor& dd);

// The tokens of an SQLCA that the layer filled, also where they exceed its 70 bytes. The view lasts
// until the next request; the layer remembers the most recent few hundred.
std::string_view drdaWholeTokens(const zn8UCinterface& uci, const sqlca& ca);
// The same in UTF-8, with every character that the server sent, whatever the client's page lacks.
String drdaWholeTokensInUtf8(const zn8UCinterface& uci, const sqlca& ca);

// Whether the layer made `ca` of a reply message of the server's, or of a failed exchange.
bool drdaMadeSqlca(const sqlca& ca);

}  // namespace zn8
