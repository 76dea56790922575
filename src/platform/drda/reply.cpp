// Taking replies apart, the server's refusals, and the conversation that sends and receives.
#include "platform/drda/reply.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <tuple>

#include "platform/drda/commands.h"
#include "platform/drda/derby.h"
#include "platform/drda/types.h"

namespace zn8::drda {
namespace {

// The parameters of a reply message that a reader wants, found in one walk through it; the first
// of each code point counts, as it does for findParameter.
template <size_t count>
struct ParameterSet {
  std::array<std::optional<ByteView>, count> found;

  ParameterSet(ByteView collection, const CodePoint (&wanted)[count]) {
    for (FieldReader members(collection); !members.atEnd();) {
      const Parameter member = nextParameter(members);
      const auto* at = std::ranges::find(wanted, member.codePoint);
      if (at != std::end(wanted) && !found[size_t(at - wanted)]) {
        found[size_t(at - wanted)] = member.data;
      }
    }
  }

  template <class Integer>
  Integer valueOr(size_t index, Integer absent) const {
    return found[index] ? FieldReader(*found[index]).bigEndian<Integer>() : absent;
  }
};

struct Refusal {
  CodePoint message;
  std::string_view name;
  Condition condition;
  bool endsConnection;
};

constexpr Refusal refusals[] = {
    {SYNTAXRM, "SYNTAXRM", protocolError, true},
    {PRCCNVRM, "PRCCNVRM", protocolError, true},
    {AGNPRMRM, "AGNPRMRM", protocolError, true},
    {CMDCHKRM, "CMDCHKRM", protocolError, true},
    {RDBNACRM, "RDBNACRM", protocolError, true},
    {MGRLVLRM, "MGRLVLRM", protocolError, true},
    {RSCLMTRM, "RSCLMTRM", {-30040, "57012"}, false},
    {CMDNSPRM, "CMDNSPRM", {-30070, "58014"}, false},
    {OBJNSPRM, "OBJNSPRM", {-30071, "58015"}, false},
    {PRMNSPRM, "PRMNSPRM", {-30072, "58016"}, false},
    {VALNSPRM, "VALNSPRM", settingRefused, false},
    {CMDATHRM, "CMDATHRM", notAuthorized, false},
    {CMDVLTRM, "CMDVLTRM", {-30000, "58008"}, false},
    {DSCINVRM, "DSCINVRM", {-30000, "58008"}, false},
    {DTAMCHRM, "DTAMCHRM", {-30000, "58008"}, false},
    {SQLERRRM, "SQLERRRM", {-30000, "58008"}, false},
    {OPNQFLRM, "OPNQFLRM", {-30000, "58008"}, false},
    {ABNUOWRM, "ABNUOWRM", {-30000, "58008"}, false},
    {QRYNOPRM, "QRYNOPRM", {-501, "24501"}, false},
    {QRYPOPRM, "QRYPOPRM", {-502, "24502"}, false},
};

struct TypeDefinition {
  std::string_view name;
  ByteOrder byteOrder;
  bool hexadecimalFloats;
};

constexpr TypeDefinition typeDefinitions[] = {
    {"QTDSQLASC", ByteOrder::BigEndian, false},    {"QTDSQLJVM", ByteOrder::BigEndian, false},
    {"QTDSQL400", ByteOrder::BigEndian, false},    {"QTDSQL370", ByteOrder::BigEndian, true},
    {"QTDSQLX86", ByteOrder::LittleEndian, false},
};

constexpr uint16_t accessDamage = 32;  // the severity from which a connection is useless
constexpr uint8_t dispositionCommitted = 1;
constexpr uint8_t deletable = 2;
constexpr uint8_t updatable = 4;

// A scrollable cursor's sensitivity to changes made while it is open.
enum class Sensitivity : uint8_t {
  Unknown = 0,
  Insensitive = 1,
  SensitiveStatic = 2,
  SensitiveDynamic = 3
};

Flags<CursorAttr> scrollingAttributes(uint8_t sensitivity) {
  switch (static_cast<Sensitivity>(sensitivity)) {
    case Sensitivity::SensitiveStatic:
      return {CursorAttr::Scrollable, CursorAttr::Static, CursorAttr::SensitiveToAllChanges};
    case Sensitivity::SensitiveDynamic:
      return {CursorAttr::Scrollable, CursorAttr::Dynamic, CursorAttr::SensitiveToAllChanges};
    default: return {CursorAttr::Scrollable, CursorAttr::Static};
  }
}

const Refusal* findRefusal(CodePoint message) {
  const Refusal* row = std::ranges::find(refusals, message, &Refusal::message);
  return row == std::end(refusals) ? nullptr : row;
}

// An SQLCA of a reply, and the conditions of its diagnostics group, which stay with it.
std::pair<sqlca, std::shared_ptr<zn8UCdiagnosticsInfo>> readReplySqlca(zn8UCinterface& uci,
                                                                       FieldReader& reader) {
  zn8UCdiagnosticsInfo conditions;
  const sqlca ca = readSqlca(uci, reader, &conditions);
  if (conditions.elements.empty()) return {ca, nullptr};
  return {ca, makeShared<zn8UCdiagnosticsInfo>(std::move(conditions))};
}

// How the server says that it ended the unit of work.
Flags<ReplyInfo> endOfUnitOfWork(ByteView message) {
  const bool committed = parameterOr<uint8_t>(message, UOWDSP, 0) == dispositionCommitted;
  return committed ? ReplyInfo::Committed : ReplyInfo::RolledBack;
}

// What an SQLCA that a reply ends with tells of the unit of work and the connection.
void noteConsequences(const zn8UCinterface& uci, Reply& reply) {
  if (uci.session->derby && reply.ca) reply.info.set(derby::consequencesOf(*reply.ca));
}

class ReplyParser {
 public:
  ReplyParser(zn8UCinterface& uci, bool continuesQuery, ByteView command)
      : uci_(uci), representation_(uci.session->representation), check_(command) {
    if (continuesQuery) reply_.queries.emplace_back();
  }

  void take(ReplyObject& object) {
    check_.take(object.codePoint);
    FieldReader reader(object.data, representation_);
    switch (object.codePoint) {
      case TYPDEFNAM:
      case TYPDEFOVR:
        return applyTypeDefinition(*uci_.session, {object.codePoint, object.data}, representation_);
      case SQLCARD: return takeSqlca(reader, object.data);
      case SQLDARD:
        if (reader.present()) keepSqlca(readSqlcaOfReply(reader));
        if (reply_.isError()) return;
        // A server that compiled the query again since its prepare (another connection changed
        // what it reads) describes it afresh with the open: that names the cursor's columns.
        if (check_.command() == OPNQRY) {
          query().cursor.pDescription = uci_.session->descriptions.readKept(reader);
        } else {
          reply_.description = uci_.session->descriptions.read(reader);
        }
        return;
      case SQLDTARD: return takeOutputValues(object.data);
      case RDBUPDRM: reply_.updated = true; return;
      case ENDUOWRM: return takeEndOfUnitOfWork(object.data);
      case RSLSETRM: return takeResultSetSections(object.data);
      case SQLRSLRD: return takeResultSetNames(reader);
      case OPNQRYRM: return takeOpen(object.data);
      case SQLCINRD:
        query().cursor.pDescription = uci_.session->descriptions.readKept(reader);
        return;
      case QRYDSC: return takeRowDescriptor(object.data);
      case QRYDTA:
        if (!object.data.empty()) {
          query().blocks.push_back({std::move(object.data), std::exchange(object.pieces, {})});
        }
        return;
      case EXTDTA: return takeLobValue(*object.value);
      case ENDQRYRM: return query().info.set(ReplyInfo::QueryClosed);
      case MONITORRD: return takeMonitoring(object.data);
      default: return takeOther(object);
    }
  }

  Reply finish() {
    finishQuery();
    if (refusal_ && !reply_.isError()) {
      reply_.ca = sqlcaOf(uci_, *refusal_);
      reply_.diagnostics.reset();
    }
    if (endsConnection_ && !reply_.isError()) damaged("the server has ended the conversation");
    if (endsConnection_) reply_.info.set(ReplyInfo::ConnectionLost);
    noteConsequences(uci_, reply_);
    check_.finish(reply_.ca);
    if (lostFirstRows()) damaged("an open lacks its first rows");
    return std::move(reply_);
  }

 private:
  QueryReply& query() {
    if (reply_.queries.empty()) damaged("query data came without a query");
    return reply_.queries.back();
  }

  // A blocked query sends its first rows with the open, unless they have LOB values to follow.
  bool lostFirstRows() const {
    if (check_.command() != OPNQRY || reply_.isError() || reply_.queries.size() != 1) return false;
    const QueryReply& opened = reply_.queries.front();
    const auto& rows = opened.cursor.pResultDD;
    return opened.info.has(ReplyInfo::BlockCursor) && rows && rows->lobCount == 0 &&
           !check_.saw(ReplyPart::Rows) && !check_.saw(ReplyPart::EndOfQuery);
  }

  // An SQLCA after a query's rows or its end belongs to that query.
  // The conditions of a diagnostics group stay with their SQLCA until it is kept or dropped.
  sqlca readSqlcaOfReply(FieldReader& reader) {
    auto [ca, conditions] = readReplySqlca(uci_, reader);
    conditions_ = std::move(conditions);
    return ca;
  }

  void keepSqlca(const sqlca& ca) {
    reply_.ca = ca;
    reply_.diagnostics = std::move(conditions_);
  }

  void takeSqlca(FieldReader& reader, const Bytes& group) {
    if (!reader.present()) return;
    const sqlca ca = readSqlcaOfReply(reader);
    QueryReply* const last = reply_.queries.empty() ? nullptr : &query();
    const bool stopsRows = ca.sqlcode < 0 && last && !last->blocks.empty() &&
                           !reply_.info.has(ReplyInfo::RolledBack) && !endsConnection_ &&
                           !(uci_.session->derby && derby::consequencesOf(ca).any());
    if (last && !last->ending && (stopsRows || last->info.has(ReplyInfo::QueryClosed))) {
      last->ending = ca;
      last->endingRow = group;
      last->endingRow.push_back(nullIndicator);
      refusal_.reset();
    } else if (!reply_.isError()) {
      keepSqlca(ca);
    }
  }

  // A LOB value follows the rows of the last query, or else the output values of an execute.
  void takeLobValue(LobBytes& value) {
    if (!reply_.queries.empty()) return query().lobValues.push_back(std::move(value));
    if (reply_.outputDD) return reply_.outputLobValues.push_back(std::move(value));
    if (check_.command() == GETNXTCHK) reply_.chunks.push_back(std::move(value));
  }

  void takeOutputValues(ByteView collection) {
    const auto descriptor = findParameter(collection, FDODSC);
    const auto values = findParameter(collection, FDODTA);
    if (!descriptor || !values) damaged("output values came without their descriptor");
    reply_.outputDD = readRowDescriptor(*descriptor, representation_);
    reply_.outputValues.assign(values->begin(), values->end());
  }

  void takeEndOfUnitOfWork(ByteView message) { reply_.info.set(endOfUnitOfWork(message)); }

  // In microseconds.
  void takeMonitoring(ByteView monitored) {
    if (const auto identifier = findParameter(monitored, SRVSTTID)) {
      reply_.statementIdentifier.assign(identifier->begin(), identifier->end());
    }
    const auto elapsed = findParameter(monitored, ELAPSEDTIME);
    if (!elapsed) return;
    const auto microseconds = std::chrono::microseconds(FieldReader(*elapsed).bigEndian<int64_t>());
    uci_.times.elapsedServer = static_cast<uint64_t>(std::max<int64_t>(microseconds.count(), 0));
    uci_.times.accumulatedServer += uci_.times.elapsedServer;
    uci_.statistics.serverTime += std::chrono::microseconds(uci_.times.elapsedServer);
    if (uci_.onTraffic)
      uci_.onTraffic(uci_, {Traffic::ServerTime, Traffic::Completed, 0, microseconds});
  }

  void takeResultSetSections(ByteView message) {
    for (FieldReader list(findParameter(message, PKGSNLST).value_or(ByteView())); !list.atEnd();) {
      sections_.push_back(readSection(*uci_.session, nextParameter(list).data));
    }
  }

  void takeResultSetNames(FieldReader& reader) {
    for (int count = reader.number<int16_t>(); count > 0; --count) {
      reader.number<int32_t>();  // locator
      names_.push_back(recode(reader.textPair(), utf8, uci_.codePages.mixed));
      reader.number<int32_t>();  // rows
    }
  }

  void takeOpen(ByteView message) {
    finishQuery();
    const size_t index = reply_.queries.size();
    QueryReply& opened = reply_.queries.emplace_back();
    opening_ = true;
    ServerCursor& cursor = opened.cursor;
    if (index < sections_.size()) cursor.SectionId = sections_[index];
    if (index < names_.size()) cursor.szCursorName = names_[index];
    enum Wanted : size_t { Token, Held, Processing, Changes, Scrolls, Sensitivity, OnRowset };
    static constexpr CodePoint wanted[] = {QRYINSID,  SQLCSRHLD, QRYPRCTYP, QRYATTUPD,
                                           QRYATTSCR, QRYATTSNS, QRYATTSET};
    const ParameterSet parameters(message, wanted);
    cursor.iQueryToken = parameters.valueOr<uint64_t>(Token, 0);

    const bool held = parameters.valueOr(Held, wireFalse) == wireTrue;
    const bool blocked = parameters.valueOr<uint16_t>(Processing, 0) == LMTBLKPRC;
    const auto changes = parameters.valueOr<uint8_t>(Changes, 0);
    opened.info.assign(ReplyInfo::CursorHeld, held);
    opened.info.assign(ReplyInfo::BlockCursor, blocked);
    cursor.bfAttributes.assign(CursorAttr::WithHold, held);
    cursor.bfAttributes.assign(CursorAttr::BlockedRows, blocked);
    cursor.bfAttributes.assign(CursorAttr::Updatable, changes == updatable);
    cursor.bfAttributes.assign(CursorAttr::Deletable, changes == updatable || changes == deletable);
    if (parameters.valueOr(Scrolls, wireFalse) == wireTrue) {
      cursor.bfAttributes.set(scrollingAttributes(parameters.valueOr<uint8_t>(Sensitivity, 0)));
      cursor.bfAttributes.assign(CursorAttr::Rowset,
                                 parameters.valueOr(OnRowset, wireFalse) == wireTrue);
    }
    // Only a query opened on its own: a result set's cursor has its section and name too.
    const bool alone = index == 0 && sections_.empty() && names_.empty();
    if (alone && check_.command() == OPNQRY) keepOpened(message, parameters.found[Token], opened);
  }

  // What the next open's reply is compared with.
  void keepOpened(ByteView message, std::optional<ByteView> token, const QueryReply& opened) {
    auto& kept = uci_.session->lastOpened;
    if (!token || token->size() != sizeof opened.cursor.iQueryToken) return kept.reset();
    if (!kept) kept = Session::OpenedQuery{};  // see CommandWriter::keepOpen
    kept->message.assign(message.begin(), message.end());
    kept->tokenAt = size_t(token->data() - message.data());
    kept->info = opened.info;
    kept->attributes = opened.cursor.bfAttributes;
  }

  // A query's row descriptor mostly comes in one object, which outlives the parser: it is read
  // where it lies, and only one in several pieces is put together.
  void takeRowDescriptor(ByteView piece) {
    query();
    if (rowDescriptor_.empty() && joined_.empty()) {
      rowDescriptor_ = piece;
      return;
    }
    if (joined_.empty()) joined_.assign(rowDescriptor_.begin(), rowDescriptor_.end());
    joined_.insert(joined_.end(), piece.begin(), piece.end());
    rowDescriptor_ = joined_;
  }

  void finishQuery() {
    if (!opening_) return;
    ServerCursor& cursor = query().cursor;
    cursor.pResultDD =
        uci_.session->rowDescriptors.read(rowDescriptor_, representation_, cursor.pDescription);
    cursor.iRowLayout = uci_.session->rowDescriptors.layout();
    rowDescriptor_ = {};
    joined_.clear();
    opening_ = false;
  }

  void takeOther(const ReplyObject& object) {
    const Refusal* refusal = findRefusal(object.codePoint);
    if (!refusal) return;
    refusal_ = refusalOf(object);
    endsConnection_ |=
        refusal->endsConnection || parameterOr<uint16_t>(object.data, SVRCOD, 0) >= accessDamage;
    if (object.codePoint == ABNUOWRM) reply_.info.set(ReplyInfo::RolledBack);
    if (object.codePoint == QRYNOPRM) reply_.queryNotOpen = true;
  }

  zn8UCinterface& uci_;
  Representation representation_;
  Reply reply_;
  ReplyCheck check_;
  std::optional<Failure> refusal_;
  std::shared_ptr<zn8UCdiagnosticsInfo> conditions_;  // of the SQLCA last read
  bool endsConnection_ = false;
  bool opening_ = false;
  ByteView rowDescriptor_;  // of the query being opened: an object's bytes, or `joined_`
  Bytes joined_;
  Vector<cliSectionId> sections_;
  Vector<String> names_;
};

}  // namespace

void applyTypeDefinition(const Session& session, Parameter definition, Representation& to) {
  if (definition.codePoint == TYPDEFNAM) {
    const String name = recode(asText(definition.data), session.nameCodePage, utf8);
    const auto* row = std::ranges::find(typeDefinitions, trimRight(name), &TypeDefinition::name);
    if (row == std::end(typeDefinitions)) damaged("unknown data representation " + name);
    to.byteOrder = row->byteOrder;
    to.hexadecimalFloats = row->hexadecimalFloats;
  } else if (definition.codePoint == TYPDEFOVR) {
    CodePageSet& pages = to.codePages;
    pages.singleByte = parameterOr(definition.data, CCSIDSBC, pages.singleByte);
    pages.mixed = parameterOr(definition.data, CCSIDMBC, pages.mixed);
    pages.graphic = parameterOr(definition.data, CCSIDDBC, pages.graphic);
    pages.xml = parameterOr(definition.data, CCSIDXML, pages.xml);
  }
}

std::optional<Failure> refusalOf(const ReplyObject& message) {
  const Refusal* refusal = findRefusal(message.codePoint);
  if (!refusal) return std::nullopt;
  return Failure(refusal->condition, {refusal->name});
}

Conversation::~Conversation() { recycleReplies(); }

void Conversation::recycleReplies() noexcept {
  if (!objects_.empty() && uci_.session && uci_.session->reader)
    uci_.session->reader->recycle(objects_);
}

void Conversation::sendNextExchange() {
  const auto nextBreak = std::ranges::upper_bound(queue_.breaks, nextCommand_);
  exchangeStart_ = nextCommand_;
  exchangeEnd_ = nextBreak == queue_.breaks.end() ? queue_.writer.commandCount() : *nextBreak;
  if (uci_.session->derby) {
    exchangeEnd_ = std::min(exchangeEnd_, exchangeStart_ + derby::longestChain);
  }
  recycleReplies();
  objects_.clear();
  nextObject_ = 0;
  if (commitsChanges()) {
    // A server that has closed its end already gets none of it, and its loss undid the unit of
    // work; once the commit has gone, no one can tell whether it was done.
    if (uci_.session->transport) uci_.session->transport->ensureOpen();
    commitSent_ = true;
  }
  objects_ = exchange(uci_, queue_.writer, exchangeStart_, exchangeEnd_);
}

bool Conversation::commitsChanges() {
  Session& session = *uci_.session;
  const RequestWriter& writer = queue_.writer;
  bool changes = uci_.unitOfWork == UnitOfWork::Updated ||
                 (uci_.unitOfWork != UnitOfWork::None && session.changeSent);
  bool commits = false;
  for (size_t command = exchangeStart_; command < exchangeEnd_; ++command) {
    const CodePoint codePoint = writer.codePoint(command);
    commits = commits || (codePoint == RDBCMM && changes);
    changes = changes || ((codePoint == EXCSQLIMM || codePoint == EXCSQLSTT) &&
                          !std::ranges::binary_search(queue_.unchanging, command));
  }
  session.changeSent = changes;
  return commits;
}

Reply Conversation::next(bool continuesQuery) {
  Session& session = *uci_.session;
  const size_t command = nextCommand_;
  if (!rerouted_ && session.reroutedAside) rerouted_ = std::exchange(session.reroutedAside, {});
  if (rerouted_) return {.ca = rerouted_, .info = ReplyInfo::RolledBack};
  try {
    if (unsent_) throw Failure(*std::exchange(unsent_, std::nullopt));
    if (!session.transport) throw session.loss.value_or(Failure(notConnected, {}));
    if (command == exchangeEnd_) sendNextExchange();
    ++nextCommand_;

    const ByteView asked = command == exchangeStart_ && !session.answeredInstead.empty()
                               ? ByteView(session.answeredInstead)
                               : queue_.writer.command(command);
    if (!continuesQuery && opensAsLast(command, codePointOf(asked), nextObject_))
      return openedAsLast();
    if (!continuesQuery && closesAsLast(command, asked)) return closedAsLast();
    const size_t brief = continuesQuery ? 0 : briefAnswer(command);
    Reply reply = brief != 0 ? sqlcaAlone(asked, brief) : parse(command, continuesQuery, asked);
    if (reply.info.has(ReplyInfo::ConnectionLost)) {
      lose(Failure(protocolError, {"the server has ended the conversation"}));
    }
    return reply;
  } catch (const Failure& failure) {
    return failed(failure);
  } catch (const std::bad_alloc&) {
    // Memory that ran out in the middle of the replies leaves the stream's position unknown.
    lose(Failure(communicationError, {}));
    throw;
  }
}

Reply Conversation::parse(size_t command, bool continuesQuery, ByteView asked) {
  ReplyParser parser(uci_, continuesQuery, asked);
  const size_t first = nextObject_;
  while (nextObject_ < objects_.size() &&
         objects_[nextObject_].command == command - exchangeStart_) {
    parser.take(objects_[nextObject_++]);
  }
  if (nextObject_ == first) damaged("a request got no reply");
  return parser.finish();
}

size_t Conversation::briefAnswer(size_t command) const {
  const size_t index = command - exchangeStart_;
  const auto answers = [&](size_t at, CodePoint codePoint) {
    return at < objects_.size() && objects_[at].command == index &&
           objects_[at].codePoint == codePoint;
  };
  const auto endsWithSqlca = [&](size_t at) {
    return answers(at, SQLCARD) && (at + 1 == objects_.size() || objects_[at + 1].command != index);
  };
  if (endsWithSqlca(nextObject_)) return 1;
  return answers(nextObject_, ENDUOWRM) && endsWithSqlca(nextObject_ + 1) ? 2 : 0;
}

// The reply that the parser would make of an SQLCA alone, as each row of an array is answered, or
// of a unit of work's end and its SQLCA, as a commit is: made without the parts that other
// replies need.
Reply Conversation::sqlcaAlone(ByteView command, size_t objects) {
  ReplyCheck check(command);
  Reply reply;
  if (objects == 2) {
    const ReplyObject& ended = objects_[nextObject_++];
    check.take(ended.codePoint);
    reply.info.set(endOfUnitOfWork(ended.data));
  }
  const ReplyObject& object = objects_[nextObject_++];
  check.take(object.codePoint);
  FieldReader reader(object.data, uci_.session->representation);
  if (reader.present()) std::tie(reply.ca, reply.diagnostics) = readReplySqlca(uci_, reader);
  noteConsequences(uci_, reply);
  check.finish(reply.ca);
  return reply;
}

Reply Conversation::failed(const Failure& failure) {
  rerouted_ = reroute(uci_, failure);
  if (!rerouted_) return lose(failure);
  uci_.session->commitLostInReroute = commitSent_;
  return {.ca = rerouted_, .info = ReplyInfo::RolledBack};
}

bool Conversation::closesAndOpensInHand() {
  Session& session = *uci_.session;
  constexpr size_t commands = 2;
  if (nextCommand_ != 0 || exchangeEnd_ != 0 || rerouted_ || !session.transport ||
      queue_.writer.commandCount() != commands || !queue_.breaks.empty()) {
    return false;
  }
  try {
    sendNextExchange();
  } catch (const Failure& failure) {
    unsent_ = failure;
    return false;
  } catch (const std::bad_alloc&) {
    lose(Failure(communicationError, {}));
    throw;
  }
  if (exchangeEnd_ != commands || !session.answeredInstead.empty()) return false;
  return queue_.writer.codePoint(0) == CLSQRY && keptAnswers() && answersAsLast(0, 0) &&
         session.lastPlainSqlca.ca.sqlcode == 0 && opensAsLast(1, queue_.writer.codePoint(1), 1);
}

const sqlca& Conversation::closedInHand() {
  ++nextCommand_;
  ++nextObject_;
  return uci_.session->lastPlainSqlca.ca;
}

Flags<ReplyInfo> Conversation::openedInHand(ServerCursor& cursor, Bytes& rows) {
  Session& session = *uci_.session;
  const Session::OpenedQuery& kept = *session.lastOpened;
  try {
    cursor.pResultDD =
        session.rowDescriptors.read(objects_[nextObject_ + 1].data, session.representation, {});
  } catch (const std::bad_alloc&) {
    lose(Failure(communicationError, {}));
    throw;
  }
  cursor.iRowLayout = session.rowDescriptors.layout();
  cursor.bfAttributes = kept.attributes;
  const ByteView message = objects_[nextObject_].data;
  cursor.iQueryToken =
      FieldReader(message.subspan(kept.tokenAt, sizeof(uint64_t))).bigEndian<uint64_t>();
  ReplyObject& block = objects_[nextObject_ + 2];
  joinPieces(block.data, block.pieces);
  rows = std::move(block.data);
  ++nextCommand_;
  nextObject_ += openedObjects;
  return kept.info;
}

bool Conversation::opensAsLast(size_t command, CodePoint asked, size_t at) const {
  const auto& kept = uci_.session->lastOpened;
  const size_t index = command - exchangeStart_;
  const auto answers = [&](size_t object, CodePoint codePoint) {
    return object < objects_.size() && objects_[object].command == index &&
           objects_[object].codePoint == codePoint;
  };
  if (!kept || asked != OPNQRY || !answers(at, OPNQRYRM) || !answers(at + 1, QRYDSC) ||
      !answers(at + 2, QRYDTA) ||
      (at + openedObjects < objects_.size() && objects_[at + openedObjects].command == index)) {
    return false;
  }
  const ByteView message = objects_[at].data;
  const ByteView keptMessage = kept->message;
  const size_t afterToken = kept->tokenAt + sizeof(uint64_t);
  return message.size() == keptMessage.size() &&
         std::memcmp(message.data(), keptMessage.data(), kept->tokenAt) == 0 &&
         std::memcmp(message.data() + afterToken, keptMessage.data() + afterToken,
                     message.size() - afterToken) == 0;
}

Reply Conversation::openedAsLast() {
  Session& session = *uci_.session;
  const Session::OpenedQuery& kept = *session.lastOpened;
  Reply reply;
  reply.queries = std::move(session.spareQuery);
  if (reply.queries.empty()) reply.queries.emplace_back();
  QueryReply& opened = reply.queries.front();
  opened.info = kept.info;
  opened.cursor.bfAttributes = kept.attributes;
  const ByteView message = objects_[nextObject_].data;
  opened.cursor.iQueryToken =
      FieldReader(message.subspan(kept.tokenAt, sizeof(uint64_t))).bigEndian<uint64_t>();
  opened.cursor.pResultDD =
      session.rowDescriptors.read(objects_[nextObject_ + 1].data, session.representation, {});
  opened.cursor.iRowLayout = session.rowDescriptors.layout();
  if (ReplyObject& block = objects_[nextObject_ + 2]; !block.data.empty())
    opened.blocks.push_back({std::move(block.data), std::exchange(block.pieces, {})});
  nextObject_ += openedObjects;
  return reply;
}

bool Conversation::closesAsLast(size_t command, ByteView asked) const {
  return codePointOf(asked) == CLSQRY && keptAnswers() && answersAsLast(command, nextObject_);
}

bool Conversation::keptAnswers() const {
  const Session& session = *uci_.session;
  const Session::KeptSqlca& kept = session.lastPlainSqlca;
  const Representation& sender = session.representation;
  return !kept.bytes.empty() && kept.byteOrder == sender.byteOrder && kept.derby == session.derby &&
         sender.codePages.singleByte == utf8;
}

inline bool Conversation::answersAsLast(size_t command, size_t at) const {
  const Bytes& kept = uci_.session->lastPlainSqlca.bytes;
  const size_t index = command - exchangeStart_;
  if (at >= objects_.size() || objects_[at].command != index || objects_[at].codePoint != SQLCARD ||
      (at + 1 < objects_.size() && objects_[at + 1].command == index)) {
    return false;
  }
  // The SQLCA's null indicator, then its bytes.
  const ByteView ca = objects_[at].data;
  return ca.size() == kept.size() + 1 && static_cast<int8_t>(ca[0]) >= 0 &&
         std::memcmp(ca.data() + 1, kept.data(), kept.size()) == 0;
}

Reply Conversation::closedAsLast() {
  ++nextObject_;
  Reply reply{.ca = uci_.session->lastPlainSqlca.ca};
  noteConsequences(uci_, reply);
  return reply;
}

Conversation::Alike Conversation::takeAlike(size_t most) {
  const Session& session = *uci_.session;
  const size_t first = nextCommand_;
  // The first reply of an exchange, a lost connection and a reroute take the general way.
  if (first == exchangeEnd_ || rerouted_ || !session.transport ||
      (first == exchangeStart_ && !session.answeredInstead.empty()) || !keptAnswers()) {
    return {};
  }
  // A condition that ends the connection is followed as `next` follows it.
  const sqlca& ca = session.lastPlainSqlca.ca;
  const Flags<ReplyInfo> info = session.derby ? derby::consequencesOf(ca) : Flags<ReplyInfo>();
  if (info.has(ReplyInfo::ConnectionLost)) return {};
  const size_t last = std::min(first + most, exchangeEnd_);
  while (nextCommand_ < last && queue_.writer.codePoint(nextCommand_) == EXCSQLSTT &&
         answersAsLast(nextCommand_, nextObject_)) {
    ++nextCommand_;
    ++nextObject_;
  }
  return {.count = nextCommand_ - first, .ca = &ca, .info = info};
}

bool Conversation::skipIfUnsent() {
  if (nextCommand_ != exchangeEnd_) return false;
  exchangeEnd_ = ++nextCommand_;
  return true;
}

void Conversation::readAhead() {
  if (nextCommand_ == exchangeEnd_ && nextCommand_ == queue_.writer.commandCount() && !rerouted_) {
    sendReadAhead(uci_, queue_.writer, nextCommand_ - 1);
  }
}

void Conversation::recycle(Vector<QueryReply>&& queries) noexcept {
  if (queries.size() != 1) return;
  QueryReply& query = queries.front();
  // Made anew in place: the open's completion has moved what the cursor held, and an assignment
  // would make a whole cursor beside it and move it in.
  std::destroy_at(&query.cursor);
  std::construct_at(&query.cursor);
  query.info = {};
  query.blocks.clear();
  query.lobValues.clear();
  query.ending.reset();
  query.endingRow.clear();
  uci_.session->spareQuery = std::move(queries);
}

Reply Conversation::lose(const Failure& failure) {
  uci_.session->close();
  uci_.session->loss = failure;
  uci_.unitOfWork = UnitOfWork::None;
  return {.ca = sqlcaOf(uci_, failure), .info = ReplyInfo::ConnectionLost};
}

}  // namespace zn8::drda
