// The request functions: each writes its commands into the queue and says how they complete.
#include <algorithm>
#include <memory>
#include <utility>

#include "platform/drda/commands.h"
#include "platform/drda/derby.h"
#include "platform/drda/parameters.h"

namespace zn8 {
namespace {

using namespace drda;

template <class Bit>
struct Clause {
  Bit bit;
  std::string_view text;
};

constexpr Clause<CursorAttr> cursorClauses[] = {
    {CursorAttr::WithHold, "WITH HOLD "},
    {CursorAttr::OptLockColumns, "WITH ROW CHANGE COLUMNS POSSIBLY DISTINCT "},
    {CursorAttr::OptLockColumnsNoFalseNegatives, "WITH ROW CHANGE COLUMNS ALWAYS DISTINCT "},
    {CursorAttr::WaitForOutcome, "WAIT FOR OUTCOME "},
    {CursorAttr::CurrentlyCommitted, "USE CURRENTLY COMMITTED "},
    {CursorAttr::SkipLockedData, "SKIP LOCKED DATA "},
};

constexpr Clause<PrepareOption> optionClauses[] = {
    {PrepareOption::MultipleRows, "FOR MULTIPLE ROWS "},
    {PrepareOption::ConcentratorOff, "CONCENTRATE STATEMENTS OFF "},
    {PrepareOption::ConcentratorWithLiterals, "CONCENTRATE STATEMENTS WITH LITERALS "},
    {PrepareOption::ExtendedIndicators, "WITH EXTENDED INDICATORS "},
    {PrepareOption::ForUpdate, "FOR UPDATE "},
};

constexpr Clause<ClientInfoType> clientInfoNames[] = {
    {ClientInfoType::UserId, "USERID"},
    {ClientInfoType::Workstation, "WRKSTNNAME"},
    {ClientInfoType::Application, "APPLNAME"},
    {ClientInfoType::Accounting, "ACCTNG"},
    {ClientInfoType::CorrelationToken, "CORR_TOKEN"},
    {ClientInfoType::DebugInfo, "DEBUGINFO"},
};

uint16_t statementPageOf(const zn8UCinterface& uci) {
  return uci.statementPage != 0 ? uci.statementPage : uci.codePages.mixed;
}

// What Derby's prepare does not take.
constexpr Flags<PrepareOption> multiRowOptions{PrepareOption::MultipleRows,
                                               PrepareOption::NotAtomic};

// Only the cursors that the server announced, and then only the kinds it has.
bool canOpen(const zn8UCinterface& uci, Flags<CursorAttr> attributes) {
  if (!attributes.has(CursorAttr::Scrollable)) return true;
  return uci.server.features.has(ServerFeature::ScrollableCursors) &&
         (!uci.session->derby || !attributes.has(CursorAttr::Dynamic));
}

// A scrollable cursor is named by how it sees changes made while it is open.
std::string_view scrollClause(Flags<CursorAttr> attributes) {
  if (!attributes.has(CursorAttr::Scrollable)) return {};
  if (attributes.has(CursorAttr::Dynamic)) return "SENSITIVE DYNAMIC SCROLL ";
  return attributes.any(CursorAttr::Sensitive) ? "SENSITIVE STATIC SCROLL " : "INSENSITIVE SCROLL ";
}

String attributeText(const cliRequestOptions& options) {
  String text(scrollClause(options.cursorAttributes));
  for (const auto& [bit, clause] : cursorClauses) {
    if (options.cursorAttributes.has(bit)) text += clause;
  }
  for (const auto& [bit, clause] : optionClauses) {
    if (options.prepareOptions.has(bit)) text += clause;
  }
  if (options.prepareOptions.has(PrepareOption::MultipleRows)) {
    text += options.prepareOptions.has(PrepareOption::NotAtomic)
                ? "NOT ATOMIC CONTINUE ON SQLEXCEPTION "
                : "ATOMIC ";
  }
  return text;
}

String quoted(std::string_view value) {
  String literal = "'";
  for (char c : value) literal.append(c == '\'' ? 2 : 1, c);
  return literal + '\'';
}

bool isStaticPackage(const cliSectionId& section) {
  return trimRight(section.package) == staticPackageName;
}

constexpr std::string_view takeSavepoint = "SAVEPOINT ZN8GIVEN ON ROLLBACK RETAIN CURSORS";
constexpr std::string_view releaseSavepoint = "RELEASE SAVEPOINT ZN8GIVEN";
constexpr std::string_view rollBackToSavepoint = "ROLLBACK TO SAVEPOINT ZN8GIVEN";

// Writes one request into the queue. Unless it is submitted or suspended, the queue is left as it
// was found, but for the settings that go ahead of it.
class Builder {
 public:
  Builder(zn8UCinterface& uci, Request::Kind kind)
      : commands(uci, uci.session->queue().writer), uci_(uci), queue_(uci.session->queue()) {
    auto& suspended = uci.session->suspended;
    resumed = suspended && suspended->request.kind == kind;
    outOfTurn = suspended && !resumed;
    // A switch of user goes ahead of the first request that nothing is queued before.
    if (!resumed && !outOfTurn && queue_.requests.empty() && uci.session->userSwitch) {
      if (const Zrc rc = switchPendingUser(uci); rc != Zrc::Ok) {
        refusal_ = rc;
        settled_ = true;
        return;
      }
    }
    if (resumed) {
      draft = *std::exchange(suspended, std::nullopt);
      firstCommand_ = draft.firstCommand;
      requestCount_ = queue_.requests.size();
    } else if (!outOfTurn) {
      queueClientInfo();
      // Made anew in place: a copy of a section's strings costs less than their assignment over
      // the draft's. A close names its cursor in its command, and its completion reads no section.
      draft.request.kind = kind;
      if (kind != Request::Close) takeSection(uci.section ? *uci.section : internalSection());
      keepSettings();
    }
    settled_ = outOfTurn;
  }

  // A request that was neither sent nor held takes back all it queued, the replies it expects
  // included, or the next request would carry it to the server.
  ~Builder() {
    if (settled_) return;
    queue_.dropAfter(firstCommand_);
    auto& requests = queue_.requests;
    if (requests.size() > requestCount_)
      requests.erase(requests.begin() + ptrdiff_t(requestCount_), requests.end());
  }

  const cliSectionId& section() const { return draft.request.section; }

  // Why the request can't be written: another is suspended, or the switch of user ahead of it
  // failed.
  std::optional<Zrc> refusal() const {
    if (outOfTurn) return Zrc::ProtocolError;
    return refusal_;
  }

  // The statement's program identifier goes ahead of its first request that changes it. Derby
  // has no such setting, nor any use for it.
  void markProgram() {
    if (resumed || outOfTurn || uci_.session->derby) return;
    if (uci_.programId != uci_.session->programId) setProgram();
  }

  // The execute just written changes nothing (RequestFlag::ChangesNothing).
  void noteUnchanging() { queue_.unchanging.push_back(queue_.writer.commandCount() - 1); }

  // A statement with substitutes for some of its characters would be another statement.
  std::optional<String> statementText() {
    auto text = recodeExactly(uci_.statementText, statementPageOf(uci_), utf8);
    if (text && uci_.session->derby) derby::qualifyProcedure(uci_, *text);
    return text;
  }

  // Adds a completion for the commands written since the last one.
  void expect(Request::Kind kind) {
    // A close's completion reads nothing of its request but its kind.
    if (kind == Request::Close) {
      queue_.requests.emplace_back().kind = kind;
    } else {
      queue_.requests.push_back(draft.request);
    }
    queue_.requests.back().kind = kind;
    draft.firstCommand = queue_.writer.commandCount();
  }
  // The same for the request's last commands: the draft's request goes to the queue.
  void expectLast(Request::Kind kind) {
    queue_.requests.push_back(std::move(draft.request));
    queue_.requests.back().kind = kind;
    draft.firstCommand = queue_.writer.commandCount();
  }

  void prepare(const cliSectionId& into, std::string_view text, std::string_view attributes = {},
               DescribeLevel output = DescribeLevel::None) {
    commands.prepare(into, text, attributes, output);
    queue_.lastPrepare = {into, queue_.breaks.size()};
  }

  // After a failed prepare Derby skips the executes and opens of the whole exchange, of whatever
  // section, and reports success. So only the prepared statement's own may share its exchange.
  void keepApartFromOtherPrepares() {
    if (uci_.session->derby && queue_.lastPrepare) keepApartFromLastPrepare();
  }

  void commitIfAsked() {
    if (!uci_.request.has(RequestFlag::EndUnitOfWork)) return;
    commands.plain(RDBCMM);
    expect(Request::EndUnitOfWork);
  }

  // A request whose values go out as they come can't be recalled once it has begun, so it runs
  // inside a savepoint: released after it, or rolled back to when a value was given up.
  void takeSavepointIfGiven() {
    if (!uci_.request.has(RequestFlag::GivenAsItComes)) return;
    commands.executeImmediate(internalSection(), takeSavepoint);
    expect(Request::Unreported);
  }

  void endSavepointIfGiven() {
    if (!uci_.request.has(RequestFlag::GivenAsItComes)) return;
    // As long as the text that may take its place.
    String text;
    text.reserve(2 * rollBackToSavepoint.size());
    text.append(releaseSavepoint);
    text.append(rollBackToSavepoint.size() - releaseSavepoint.size(), ' ');
    commands.executeImmediate(internalSection(), text);
    // The text, then its null indicator, end the command.
    queue_.writer.undoGivenUpWith(queue_.writer.size() - 1 - text.size(),
                                  asBytes(rollBackToSavepoint));
    expect(Request::Unreported);
  }

  Zrc submit() { return uci_.request.has(RequestFlag::Chain) ? hold() : send(); }

  Zrc hold() {
    settled_ = true;
    return Zrc::Ok;
  }

  // A request that an interrupt came before is left unsettled, so it takes back what it queued.
  Zrc send() {
    const RequestUnderWay underWay(uci_.session->interruptTarget);
    if (underWay.interrupted()) return Zrc::Cancelled;
    settled_ = true;
    return sendQueue(uci_);
  }

  // After a row that could not be finished.
  Zrc stop(Zrc rc) {
    if (rc != Zrc::NeedData) return rc;
    uci_.session->suspended = std::move(draft);
    settled_ = true;
    return rc;
  }

  CommandWriter commands;
  Draft draft;
  bool resumed = false;
  bool outOfTurn = false;  // another request is suspended

 private:
  [[gnu::noinline]] void setProgram() {
    const String value = recode(uci_.programId, uci_.codePages.mixed, utf8);
    commands.set(internalSection(), "SET CLIENT PROGRAMID " + quoted(value));
    queue_.requests.emplace_back();
    uci_.session->programId = uci_.programId;
    keepSettings();
  }

  [[gnu::noinline]] void keepApartFromLastPrepare() {
    if (*queue_.lastPrepare != std::pair(section(), queue_.breaks.size())) queue_.breakHere();
  }

  void takeSection(const cliSectionId& section) {
    cliSectionId& taken = draft.request.section;
    std::destroy_at(&taken);
    try {
      std::construct_at(&taken, section);
    } catch (...) {
      std::construct_at(&taken);  // for the draft's end
      throw;
    }
  }

  void queueClientInfo() {
    if (uci_.session->derby) return;  // it has no use for it
    for (const auto& [type, name] : clientInfoNames) {
      const auto found = uci_.session->clientInfo.find(type);
      if (found == uci_.session->clientInfo.end() || !found->second.unsent) continue;
      const String value = recode(found->second.text, uci_.codePages.mixed, utf8);
      commands.set(internalSection(), "SET CLIENT " + String(name) + ' ' + quoted(value));
      queue_.requests.emplace_back();
      found->second.unsent = false;
    }
  }

  // The settings queued so far stay queued, whatever becomes of the request: the session counts
  // them as sent, so dropping them would leave the server without them.
  void keepSettings() {
    draft.firstCommand = firstCommand_ = queue_.writer.commandCount();
    requestCount_ = queue_.requests.size();
  }

  zn8UCinterface& uci_;
  Queue& queue_;
  size_t firstCommand_ = 0;
  size_t requestCount_ = 0;
  bool settled_ = false;
  std::optional<Zrc> refusal_;
};

Zrc writeExecute(zn8UCinterface& uci, Builder& builder) {
  const cliSectionId& section = builder.section();
  const std::string_view staticText =
      isStaticPackage(section) ? staticStatement(section.number) : "";
  if (!staticText.empty()) {
    builder.draft.request.hiddenPrepare = true;
    builder.prepare(internalSection(), staticText);
    builder.commands.execute(internalSection(), uci.request);
    return Zrc::Ok;
  }

  String procedure;
  if (isStaticPackage(section) || section.package.starts_with('$')) {
    if (uci.procedureName.empty()) return Zrc::NotSupported;
    procedure = recode(uci.procedureName, statementPageOf(uci), utf8);
    if (uci.session->derby) derby::qualifyProcedureName(uci, procedure);
  }
  builder.keepApartFromOtherPrepares();
  builder.commands.execute(section, uci.request, procedure);
  return Zrc::Ok;
}

void beginArray(zn8UCinterface& uci, Builder& builder, bool atomic) {
  planParameters(uci, builder.draft);
  builder.keepApartFromOtherPrepares();
  if (!atomic || uci.session->atomicChainOpen) return;
  if (uci.session->derby) {
    builder.draft.request.atomicity = Request::BySavepoint;
    builder.commands.executeImmediate(internalSection(), derby::beginArray);
  } else {
    builder.draft.request.atomicity = Request::ByChain;
    builder.commands.plain(BGNATMCHN);
  }
}

// What follows an array waits for its replies, as a failed array may have to be undone first.
void endArray(zn8UCinterface& uci, Builder& builder) {
  Queue& queue = uci.session->queue();
  Draft& draft = builder.draft;
  const Request::Atomicity atomicity = draft.request.atomicity;
  // An array that a flush ends has the rows that are complete. A multi-row execute without any
  // goes, and so does the one reply that the array would wait for.
  if (draft.request.multiRow && draft.request.rows > 0) {
    endSharedRows(uci, draft);
  } else if (draft.rowOpen) {
    queue.writer.dropAfter(draft.rowCommand);
    draft.request.multiRow = false;
  }
  if (atomicity == Request::ByChain) builder.commands.plain(ENDATMCHN);
  if (!uci.session->atomicChainOpen) queue.breakHere();
  if (atomicity == Request::BySavepoint) {
    builder.commands.executeImmediate(internalSection(), derby::endArray);
  }
  builder.expect(Request::Array);
}

bool continuesForward(const FetchRequest& fetch) {
  const bool byOffset = fetch.type == FetchType::Absolute || fetch.type == FetchType::Relative;
  return fetch.type == FetchType::None || fetch.type == FetchType::Next ||
         (byOffset && fetch.offset == 1);
}

Zrc endUnitOfWork(zn8UCinterface& uci, CodePoint command) {
  Builder builder(uci, Request::EndUnitOfWork);
  if (const auto refused = builder.refusal()) return *refused;
  if (std::exchange(uci.session->atomicChainOpen, false)) {
    builder.commands.plain(ENDATMCHN);
    builder.expect(Request::Unreported);
  }
  builder.commands.plain(command);
  builder.expect(Request::EndUnitOfWork);
  return builder.send();
}

}  // namespace

Zrc drdaPrepare(zn8UCinterface& uci, const cliRequestOptions& options) {
  if (!canOpen(uci, options.cursorAttributes)) return Zrc::NotSupported;
  Builder builder(uci, Request::Prepare);
  if (const auto refused = builder.refusal()) return *refused;
  builder.markProgram();
  const auto text = builder.statementText();
  if (!text) return Zrc::Unconvertible;

  cliRequestOptions sent = options;
  sent.prepareOptions.clear(uci.session->derby ? multiRowOptions : derby::ownOptions);
  if (uci.session->derby) sent.cursorAttributes.clear(derby::unofferedAttributes);
  builder.prepare(builder.section(), *text, attributeText(sent), uci.describeOutput);
  builder.expect(Request::Prepare);
  if (uci.describeInput != DescribeLevel::None) {
    builder.commands.describe(builder.section(), uci.describeInput, true);
    builder.expect(Request::DescribeInput);
  }
  return builder.submit();
}

Zrc drdaDescribe(zn8UCinterface& uci, const ServerCursor* cursor) {
  Builder builder(uci, Request::DescribeOutput);
  if (const auto refused = builder.refusal()) return *refused;
  Request& request = builder.draft.request;
  if (cursor) request.section = cursor->SectionId;

  if (uci.describeOutput != DescribeLevel::None) {
    if (cursor) request.knownDescription = cursor->pDescription;
    if (!request.knownDescription) {
      builder.commands.describe(request.section, uci.describeOutput, false);
    }
    builder.expect(Request::DescribeOutput);
    request.knownDescription.reset();
  }
  if (uci.describeInput != DescribeLevel::None) {
    builder.commands.describe(request.section, uci.describeInput, true);
    builder.expect(Request::DescribeInput);
  }
  return builder.submit();
}

Zrc drdaExecute(zn8UCinterface& uci) {
  Builder builder(uci, Request::Execute);
  if (const auto refused = builder.refusal()) return *refused;
  builder.markProgram();
  if (!builder.resumed) {
    if (uci.request.has(RequestFlag::Call))
      builder.draft.request.attributes = uci.resultSetAttributes;
    builder.draft.request.outputNeeded = uci.request.has(RequestFlag::OutputNeeded);
    builder.draft.request.outputRefused = uci.request.has(RequestFlag::NoOutput);
    planParameters(uci, builder.draft);
    builder.takeSavepointIfGiven();
    if (Zrc rc = writeExecute(uci, builder); failed(rc)) return rc;
    if (uci.request.has(RequestFlag::ChangesNothing)) builder.noteUnchanging();
  }
  if (Zrc rc = writeParameterRow(uci, builder.draft); failed(rc)) return builder.stop(rc);
  builder.expect(Request::Execute);
  builder.endSavepointIfGiven();
  builder.commitIfAsked();
  return builder.submit();
}

Zrc drdaExecuteArray(zn8UCinterface& uci, size_t rows, bool atomic) {
  Builder builder(uci, Request::Array);
  if (const auto refused = builder.refusal()) return *refused;
  builder.markProgram();
  Draft& draft = builder.draft;
  // Derby takes no multi-row execute, so there the rows go one by one, atomic as asked.
  const bool multiRow = uci.request.has(RequestFlag::MultiRow) && !uci.session->derby;
  if (!builder.resumed) {
    builder.takeSavepointIfGiven();
    // The prepare told the server how a multi-row execute's rows hang together.
    beginArray(uci, builder, atomic && !multiRow);
    if (multiRow) {
      draft.rowsShareData = draft.request.multiRow = true;
      draft.request.undivided = atomic;
      draft.rowCommand = uci.session->queue().writer.commandCount();
      draft.rowCountAt =
          builder.commands.execute(builder.section(), {}, {}, static_cast<uint32_t>(rows));
    }
  }

  if (multiRow && uci.request.has(RequestFlag::ParameterWise) && !builder.resumed) {
    if (Zrc rc = writeParameterColumns(uci, draft, rows); failed(rc)) return builder.stop(rc);
  }
  draft.keepsRowHead = !multiRow;
  for (; draft.request.rows < rows; ++draft.request.rows) {
    if (!draft.rowOpen && !multiRow) {
      RequestWriter& writer = uci.session->queue().writer;
      draft.rowCommand = writer.commandCount();
      if (draft.rowHead) {
        writer.repeat(*draft.rowHead);
        draft.rowHeadCopied = true;
      } else {
        builder.commands.execute(builder.section(), {});
      }
    }
    if (Zrc rc = writeParameterRow(uci, draft); failed(rc)) return builder.stop(rc);
    if (!draft.rowOpen) continue;
    // The callback has no more rows, which a multi-row execute has announced already.
    if (multiRow) return Zrc::NotSupported;
    break;
  }
  endSharedRows(uci, draft);
  // The LOB values of a multi-row execute follow all its rows, row after row.
  if (multiRow && uci.inputDD && uci.inputDD->deferredLobCount > 0) {
    if (Zrc rc = writeLobValues(uci); failed(rc)) return builder.stop(rc);
  }
  uci.request.clear(RequestFlag::EndOfArray);
  endArray(uci, builder);
  builder.endSavepointIfGiven();
  builder.commitIfAsked();
  return builder.submit();
}

Zrc drdaExecuteImmediate(zn8UCinterface& uci, const cliRequestOptions& options) {
  Builder builder(uci, Request::ExecuteImmediate);
  if (const auto refused = builder.refusal()) return *refused;
  builder.markProgram();
  const auto text = builder.statementText();
  if (!text) return Zrc::Unconvertible;

  const cliRequestOptions relevant{options.cursorAttributes & CursorAttr::AccessResolution,
                                   options.prepareOptions};
  builder.commands.executeImmediate(builder.section(), *text, attributeText(relevant));
  builder.expect(Request::ExecuteImmediate);
  builder.commitIfAsked();
  return builder.submit();
}

Zrc drdaSet(zn8UCinterface& uci) {
  Builder builder(uci, Request::ExecuteImmediate);
  if (const auto refused = builder.refusal()) return *refused;
  const auto text = builder.statementText();
  if (!text) return Zrc::Unconvertible;

  if (uci.session->derby) {
    builder.commands.executeImmediate(builder.section(), *text);  // its SET command ignores them
  } else {
    builder.commands.set(builder.section(), *text);
  }
  const bool reported = uci.request.has(RequestFlag::ReportSet);
  builder.expect(reported ? Request::ExecuteImmediate : Request::Unreported);
  return builder.submit();
}

Zrc drdaBeginAtomic(zn8UCinterface& uci) {
  if (uci.session->derby) return Zrc::NotSupported;
  Builder builder(uci, Request::Unreported);
  if (const auto refused = builder.refusal()) return *refused;
  if (uci.session->atomicChainOpen) return Zrc::ProtocolError;
  builder.commands.plain(BGNATMCHN);
  builder.expect(Request::Unreported);
  uci.session->atomicChainOpen = true;
  return builder.hold();
}

namespace {

// Whether a request would be written after nothing but what is queued: no request suspended or
// kept apart from a prepare, no switch of user, client information or program identifier to go
// ahead of it. The Builder would then only copy the statement's section into its draft.
bool goesAsQueued(const zn8UCinterface& uci) {
  Session& session = *uci.session;
  if (session.suspended || session.userSwitch || session.queue().lastPrepare) return false;
  return session.derby || (!sqle_info_unsent(uci) && uci.programId == session.programId);
}

// Takes back the commands written since it was made, unless the request was sent or held.
class Unsettled {
 public:
  explicit Unsettled(Queue& queue) : queue_(queue), firstCommand_(queue.writer.commandCount()) {}
  Unsettled(const Unsettled&) = delete;
  ~Unsettled() {
    if (!settled_) queue_.dropAfter(firstCommand_);
  }
  size_t firstCommand() const { return firstCommand_; }
  void settle() { settled_ = true; }

 private:
  Queue& queue_;
  size_t firstCommand_;
  bool settled_ = false;
};

// An open that differs from the last one written by its values alone, written as the general way
// writes it, but with none of its steps that would write or decide nothing: the image of the last
// open is copied and the values written after it. None where the open is not such a one; nothing
// is then written.
std::optional<Zrc> openAsKept(zn8UCinterface& uci, Flags<CursorAttr> attributes) {
  Session& session = *uci.session;
  const auto& kept = session.lastOpen;
  if (!kept || !goesAsQueued(uci)) return std::nullopt;
  if (session.derby) attributes.clear(derby::unusableAttributes);
  if (!kept->kind.asks(attributes, uci.rowLimit, uci.server.queryBlockSize, session.derby) ||
      !plansAs(uci, kept->kind.plan.get())) {
    return std::nullopt;
  }
  Queue& queue = session.queue();
  const cliSectionId& section = uci.section ? *uci.section : internalSection();
  Unsettled unsettled(queue);
  const auto lengthsHoldAt = CommandWriter(uci, queue.writer).openAsLastEnded(section);
  if (!lengthsHoldAt) return std::nullopt;

  const auto describe = [&](Request& request) {
    request.kind = Request::Open;
    request.attributes = attributes;
    request.sectionIdentity = kept->section.identity;
  };
  std::optional<Draft> waiting;
  const Zrc rc =
      kept->kind.plan ? writeRowOfImage(uci, kept->kind.plan, *lengthsHoldAt, waiting) : Zrc::Ok;
  if (waiting) {
    waiting->firstCommand = unsettled.firstCommand();
    describe(waiting->request);
    waiting->request.section = section;
    session.suspended = std::move(waiting);
    unsettled.settle();
    return rc;
  }
  if (failed(rc)) return rc;
  // Made in the queue with its section, whose copy would otherwise follow a default one's making.
  describe(queue.requests.emplace_back(Request::Open, section));
  if (uci.request.has(RequestFlag::Chain)) {
    unsettled.settle();
    return Zrc::Ok;
  }
  const RequestUnderWay underWay(session.interruptTarget);
  if (underWay.interrupted()) {
    queue.requests.pop_back();
    return Zrc::Cancelled;
  }
  unsettled.settle();
  return sendQueue(uci);
}

}  // namespace

Zrc drdaOpenQuery(zn8UCinterface& uci, Flags<CursorAttr> attributes) {
  if (!canOpen(uci, attributes)) return Zrc::NotSupported;
  if (const auto rc = openAsKept(uci, attributes)) return *rc;
  Builder builder(uci, Request::Open);
  if (const auto refused = builder.refusal()) return *refused;
  builder.markProgram();
  Draft& draft = builder.draft;
  // An open written afresh is kept: its command, and with parameters the head of their row as
  // far as its values, which the row's first write takes.
  std::optional<Session::OpenKind> written;
  if (!builder.resumed) {
    if (uci.session->derby) attributes.clear(derby::unusableAttributes);
    draft.request.attributes = attributes;
    planParameters(uci, draft);
    builder.keepApartFromOtherPrepares();
    const Session::OpenKind asked{.attributes = attributes,
                                  .rowLimit = uci.rowLimit,
                                  .blockSize = uci.server.queryBlockSize,
                                  .toDerby = uci.session->derby,
                                  .plan = draft.plan};
    if (builder.commands.openAsLast(builder.section(), asked)) {
      draft.rowHeadCopied = draft.plan != nullptr;
      draft.request.sectionIdentity = uci.session->lastOpen->section.identity;
    } else {
      builder.commands.open(builder.section(), attributes, uci.rowLimit);
      written = asked;
      draft.keepsRowHead = draft.plan != nullptr;
      if (!draft.plan) draft.rowHead = uci.session->queue().writer.headOfLastCommand();
    }
  }
  const Zrc rc = writeParameterRow(uci, draft);
  if (written && draft.rowHead) {
    draft.request.sectionIdentity = builder.commands.keepOpen(
        builder.section(), std::move(*written), std::move(*draft.rowHead), rc == Zrc::Ok);
    draft.rowHead.reset();
  }
  if (failed(rc)) return builder.stop(rc);
  builder.expectLast(Request::Open);
  return builder.submit();
}

// A cursor that only moves forward over rows that can't change through it, whose blocks hold all
// that it reads, and of which a communication trace shows no request that the driver didn't make.
bool mayReadAhead(const zn8UCinterface& uci, const ServerCursor& cursor,
                  const FetchRequest& fetch) {
  constexpr Flags<CursorAttr> excluded{CursorAttr::Scrollable,        CursorAttr::WithHold,
                                       CursorAttr::Updatable,         CursorAttr::Deletable,
                                       CursorAttr::ConcurrencyLock,   CursorAttr::ConcurrencyValues,
                                       CursorAttr::CommitAtEarlyClose};
  return cursor.bfAttributes.has(CursorAttr::ReadAhead) && !cursor.bfAttributes.any(excluded) &&
         cursor.pResultDD && cursor.pResultDD->lobCount == 0 && !cursor.pOverrideDD &&
         fetch.flags.none() && !uci.onTraffic;
}

Zrc drdaFetch(zn8UCinterface& uci, const ServerCursor& cursor, const FetchRequest& fetch) {
  const bool scrolls = cursor.bfAttributes.has(CursorAttr::Scrollable);
  if (!scrolls && !continuesForward(fetch)) return Zrc::NotSupported;
  Builder builder(uci, Request::Fetch);
  if (const auto refused = builder.refusal()) return *refused;
  if (!builder.commands.fetch(cursor, fetch, uci.rowLimit)) return Zrc::NotSupported;
  builder.draft.request.readAhead = mayReadAhead(uci, cursor, fetch);
  builder.expect(Request::Fetch);
  return builder.submit();
}

bool drdaKeepBlockBuffer(zn8UCinterface& uci, Bytes& buffer) noexcept {
  return uci.session && uci.session->reader && uci.session->reader->keepBlockBuffer(buffer);
}

std::string_view drdaSpillDirectory(const zn8UCinterface& uci) {
  return uci.session ? std::string_view(uci.session->spillDirectory) : lobSpillDirectory();
}

bool drdaClosesAlone(const zn8UCinterface& uci) {
  Session& session = *uci.session;
  return uci.request.has(RequestFlag::Chain) && !uci.request.has(RequestFlag::EndUnitOfWork) &&
         !session.suspended && (!session.userSwitch || !session.queue().requests.empty()) &&
         !sqle_info_unsent(uci);
}

Zrc drdaQueueCloseAlone(zn8UCinterface& uci, const ServerCursor& cursor) {
  Queue& queue = uci.session->queue();
  const size_t commands = queue.writer.commandCount();
  try {
    CommandWriter(uci, queue.writer).close(cursor);
    queue.requests.emplace_back().kind = Request::Close;
  } catch (...) {
    queue.dropAfter(commands);
    throw;
  }
  return Zrc::Ok;
}

Zrc drdaCloseQuery(zn8UCinterface& uci, const ServerCursor& cursor) {
  if (drdaClosesAlone(uci)) return drdaQueueCloseAlone(uci, cursor);
  Builder builder(uci, Request::Close);
  if (const auto refused = builder.refusal()) return *refused;
  builder.commands.close(cursor);
  builder.expect(Request::Close);
  builder.commitIfAsked();
  return builder.submit();
}

Zrc drdaGetNextChunk(zn8UCinterface& uci, const ServerCursor& cursor, uint64_t reference,
                     uint64_t length, LobBytes& chunk) {
  Builder builder(uci, Request::Chunk);
  if (builder.outOfTurn) return Zrc::ProtocolError;
  builder.commands.getNextChunk(cursor, reference, length);
  builder.draft.request.chunk = &chunk;
  builder.expect(Request::Chunk);
  return builder.send();
}

Zrc drdaFreeReference(zn8UCinterface& uci, const ServerCursor& cursor, uint64_t reference) {
  Builder builder(uci, Request::Unreported);
  if (builder.outOfTurn) return Zrc::ProtocolError;
  builder.commands.freeReference(cursor, reference);
  builder.expect(Request::Unreported);
  return builder.submit();
}

Zrc drdaCommit(zn8UCinterface& uci) { return endUnitOfWork(uci, RDBCMM); }

Zrc drdaRollback(zn8UCinterface& uci) {
  drdaDropRequest(uci);
  return endUnitOfWork(uci, RDBRLLBCK);
}

Zrc drdaFlush(zn8UCinterface& uci) {
  Session& session = *uci.session;
  if (!session.suspended && session.queue().requests.empty()) return Zrc::Ok;
  Builder builder(uci, Request::Array);
  if (const auto refused = builder.refusal()) return *refused;
  if (builder.resumed) endArray(uci, builder);
  if (std::exchange(session.atomicChainOpen, false)) {
    builder.commands.plain(ENDATMCHN);
    builder.expect(Request::ExecuteImmediate);
  }
  const auto& requests = session.queue().requests;
  if (requests.back().kind != Request::EndUnitOfWork) builder.commitIfAsked();
  return builder.send();
}

void drdaDropRequest(zn8UCinterface& uci) {
  if (const auto draft = std::exchange(uci.session->suspended, std::nullopt)) {
    uci.session->queue().dropAfter(draft->firstCommand);
  }
}

void sqle_set_info_opt(zn8UCinterface& uci, ClientInfoType type, std::string_view value) {
  uci.session->clientInfo[type] = {String(value), true};
}

bool sqle_info_unsent(const zn8UCinterface& uci) {
  if (uci.session->derby) return false;  // it is never sent
  return std::ranges::any_of(uci.session->clientInfo,
                             [](const auto& entry) { return entry.second.unsent; });
}

std::string_view sqle_qry_info_opt(const zn8UCinterface& uci, ClientInfoType type) {
  const auto found = uci.session->clientInfo.find(type);
  return found == uci.session->clientInfo.end() ? std::string_view() : found->second.text;
}

}  // namespace zn8
