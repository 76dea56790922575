// A connection's state, its exchanges, and the SQLCAs that it reports through.
#include "platform/drda/session.h"

#include <algorithm>
#include <cstring>
#include <ranges>

#include "platform/drda/derby.h"
#include "platform/drda/resource_manager.h"
#include "platform/sqlca.h"

namespace zn8 {
namespace drda {
namespace {

constexpr size_t ticketWord = 5;
constexpr size_t tokensRemembered = 256;

// The separators are no characters, so they must not pass through the conversion.
String recodeTokens(std::string_view tokens, uint16_t from, uint16_t to) {
  String result;
  for (;;) {
    const size_t end = tokens.find(sqlcaTokenSeparator);
    result += recode(tokens.substr(0, end), from, to);
    if (end == tokens.npos) return result;
    result += sqlcaTokenSeparator;
    tokens.remove_prefix(end + 1);
  }
}

constexpr size_t commandHeaderSize = 4;  // length and code point

// The fetch that the block read ahead answers.
ByteView fetchReadAhead(const ReadAhead& ahead) {
  return ByteView(ahead.request).subspan(dss::headerSize);
}

// The query instance that a fetch or a close names.
uint64_t queryOf(ByteView command) {
  return parameterOr<uint64_t>(command.subspan(commandHeaderSize), QRYINSID, 0);
}

// A close of the cursor read ahead, or the end of the unit of work that closes it, makes its next
// block of no use; any other request leaves it for the cursor's next fetch.
bool endsReadAhead(const ReadAhead& ahead, ByteView command) {
  switch (codePointOf(command)) {
    case RDBCMM:
    case RDBRLLBCK: return true;
    case CLSQRY: return queryOf(command) == queryOf(fetchReadAhead(ahead));
    default: return false;
  }
}

// `to` as a copy of `from`, made in one copy: a vector of our allocator would build it byte by
// byte.
void copyInto(Bytes& to, ByteView from) {
  to.clear();
  if (!from.empty())
    std::memcpy(growForOverwrite(to, from.size()).data(), from.data(), from.size());
}

// A fetch of the cursor read ahead takes the block, whatever it asks: the cursor only moves
// forward, so the block is the next one of its rows. Most often it asks, byte for byte, what the
// block answers, and nothing needs parsing.
bool continuesReadAhead(const ReadAhead& ahead, ByteView command) {
  if (codePointOf(command) != CNTQRY) return false;
  const ByteView fetched = fetchReadAhead(ahead);
  if (std::ranges::equal(command, fetched)) return true;
  const auto section = findParameter(command.subspan(commandHeaderSize), PKGNAMCSN);
  const ByteView sectionAhead =
      findParameter(fetched.subspan(commandHeaderSize), PKGNAMCSN).value_or(ByteView());
  return queryOf(command) == queryOf(fetched) && section &&
         std::ranges::equal(*section, sectionAhead);
}

// What the exchange has of the block read ahead.
struct Settled {
  std::optional<Vector<ReplyObject>> replies;  // the exchange's own, when it asks for the block
  uint64_t bytesSent = 0;                      // of those
  uint64_t bytesReceivedBefore = 0;            // of those, by an exchange that went first
  uint64_t bytesKept = 0;                      // received now for a later exchange, or for none
};

// The replies of the block read ahead when the exchange asks for it again. Before any other
// exchange they are taken in, so that its replies come next on the stream, and kept, unless the
// exchange makes them of no use.
Settled settleReadAhead(Session& session, RequestWriter& writer, size_t first, size_t last) {
  ReadAhead& ahead = *session.readAhead;
  const bool repeats = last == first + 1 && continuesReadAhead(ahead, writer.command(first));
  Settled settled;
  if (ahead.replies) {
    settled.bytesReceivedBefore = ahead.bytesReceived;
  } else {
    ReplyReader& reader = *session.reader;
    const uint64_t before = reader.bytesReceived();
    // The fetch that asked for it sends the next one ahead before it reads the rows.
    ahead.replies = reader.readChain(1, ReplyReader::Blocks::Lent);
    ahead.bytesReceived = reader.bytesReceived() - before;
    if (!repeats) settled.bytesKept = ahead.bytesReceived;
  }
  if (repeats) {
    settled.bytesSent = ahead.request.size();
    const ByteView answered = ByteView(ahead.request).subspan(dss::headerSize);
    if (!std::ranges::equal(answered, writer.command(first)))
      copyInto(session.answeredInstead, answered);
    settled.replies = std::move(*ahead.replies);
    // Its request's room serves the next block's.
    session.spareAheadRequest = std::move(ahead.request);
    session.readAhead.reset();
    return settled;
  }
  settled.bytesReceivedBefore = 0;
  for (size_t command = first; command < last; ++command) {
    if (endsReadAhead(ahead, writer.command(command))) {
      session.readAhead.reset();
      break;
    }
  }
  return settled;
}

void readSqlcaExtension(zn8UCinterface& uci, FieldReader& reader, sqlca& ca) {
  for (auto& word : ca.sqlerrd) word = reader.number<int32_t>();
  reader.fixedTextInto(ca.sqlwarn);
  reader.take(reader.length());  // the database
  const CodePageSet& from = reader.representation().codePages;
  String tokens, tokensInUtf8;
  for (uint16_t codePage : {from.mixed, from.singleByte}) {
    // Most areas have none: a success answers each row of an array so.
    const std::string_view part = asText(reader.take(reader.length()));
    if (part.empty()) continue;
    tokens += recodeTokens(part, codePage, uci.codePages.mixed);
    if (uci.codePages.mixed != utf8) tokensInUtf8 += recodeTokens(part, codePage, utf8);
  }
  uci.session->longTokens.store(ca, tokens);
  if (uci.codePages.mixed != utf8 &&
      recodeTokens(tokens, uci.codePages.mixed, utf8) != tokensInUtf8)
    uci.session->longTokens.keepInUtf8(tokens, tokensInUtf8);
}

// A nullable varying text: its indicator, then, when present, its length and bytes.
String nullableText(FieldReader& reader, uint16_t codePage) {
  if (!reader.present()) return {};
  return recode(asText(reader.take(reader.length())), codePage, utf8);
}

// A mixed and a single-byte text that may each be null; at most one is filled.
String nullableTextPair(FieldReader& reader) {
  const CodePageSet& pages = reader.representation().codePages;
  String mixed = nullableText(reader, pages.mixed);
  return mixed + nullableText(reader, pages.singleByte);
}

// The statement's part of a diagnostics group: the function, its cost, counts and flags.
void readStatementDiagnostics(FieldReader& reader, zn8UCdiagnosticsInfo& info) {
  constexpr size_t leadingCounters = 7, trailingRowCounts = 2, flags = 8;
  for (size_t i = 0; i < leadingCounters; ++i) reader.number<int32_t>();
  info.rowCount = reader.number<int64_t>();
  for (size_t i = 0; i < trailingRowCounts; ++i) reader.number<int64_t>();
  reader.take(flags);
}

// One condition: its code and state, the row it concerns, its message, and the names that it
// involves, of which only the message is kept.
void readCondition(FieldReader& reader, zn8UCdiagnosticsInfo::Element& condition) {
  constexpr size_t errorWords = 4, messageId = 10, module = 8, procedureModule = 5;
  constexpr size_t namePairs = 3, extendedNamePairs = 13;
  condition.sqlcode = reader.number<int32_t>();
  condition.sqlstate = reader.fixedText(sizeof(sqlca::sqlstate));
  reader.number<int32_t>();  // reason
  reader.number<int32_t>();  // line
  condition.row = reader.number<int64_t>();
  for (size_t i = 0; i < errorWords; ++i) reader.number<int32_t>();
  reader.number<int32_t>();  // partition
  reader.number<int32_t>();  // partition population
  reader.take(messageId + module + procedureModule);
  reader.take(reader.length());  // the database
  if (reader.present()) {
    for (int count = reader.bigEndian<int16_t>(); count > 0; --count) nullableTextPair(reader);
  }
  condition.message = nullableTextPair(reader);
  for (size_t i = 0; i < namePairs; ++i) nullableTextPair(reader);  // column, cursor, package
  if (reader.present()) {
    for (size_t i = 0; i < 2 * extendedNamePairs; ++i) nullableText(reader, utf8);
  }
}

// The connections that the statement involved: state, status, types, product and names.
void skipConnection(FieldReader& reader) {
  constexpr size_t words = 2, types = 2, product = 8, names = 3;
  for (size_t i = 0; i < words; ++i) reader.number<int32_t>();
  reader.take(types + product);
  for (size_t i = 0; i < names; ++i) reader.take(reader.length());
}

// Statement part, conditions and connections, each of them nullable.
void readDiagnosticsGroup(FieldReader& reader, zn8UCdiagnosticsInfo& info) {
  if (reader.present()) readStatementDiagnostics(reader, info);
  if (reader.present()) {
    for (int count = reader.bigEndian<int16_t>(); count > 0; --count) {
      readCondition(reader, info.elements.emplace_back());
    }
  }
  if (reader.present()) {
    for (int count = reader.bigEndian<int16_t>(); count > 0; --count) skipConnection(reader);
  }
}

// Most areas are plain: whole in hand, from a sender of UTF-8 texts, with no tokens and no
// diagnostics group, as a success answers each row of an array. Such one is read at its fixed
// places after one look at its lengths; any other is left to the reader of every field.
class PlainSqlca {
 public:
  explicit PlainSqlca(const FieldReader& reader) : bytes_(reader.rest()) {
    if (reader.representation().codePages.singleByte != utf8 || !fits(extendedAt + 1)) return;
    size_t end = extendedAt + 1;
    extended_ = static_cast<int8_t>(bytes_[extendedAt]) >= 0;
    if (extended_) {
      end += extensionSize;
      if (!fits(end + 2)) return;
      end += 2 + loadBigEndian16(end);  // the database
      if (!fits(end + 2 * 2 + 1) || loadBigEndian16(end) != 0 || loadBigEndian16(end + 2) != 0)
        return;
      end += 2 * 2;
    }
    if (!fits(end + 1) || static_cast<int8_t>(bytes_[end]) >= 0) return;  // a diagnostics group
    size_ = end + 1;
  }

  // The bytes it takes, or none when it isn't plain.
  size_t size() const { return size_; }

  void readInto(sqlca& ca, ByteOrder order, LongTokens& tokens) const {
    ca.sqlcode = number(0, order);
    std::memcpy(ca.sqlstate, &bytes_[sizeof ca.sqlcode], sizeof ca.sqlstate);
    std::memcpy(ca.sqlerrp, &bytes_[sizeof ca.sqlcode + sizeof ca.sqlstate], sizeof ca.sqlerrp);
    if (!extended_) return;
    size_t at = extendedAt + 1;
    for (auto& word : ca.sqlerrd) {
      word = number(at, order);
      at += sizeof word;
    }
    std::memcpy(ca.sqlwarn, &bytes_[at], sizeof ca.sqlwarn);
    tokens.store(ca, {});
  }

 private:
  static constexpr size_t extendedAt =
      sizeof sqlca::sqlcode + sizeof sqlca::sqlstate + sizeof sqlca::sqlerrp;
  static constexpr size_t extensionSize = sizeof sqlca::sqlerrd + sizeof sqlca::sqlwarn;

  bool fits(size_t size) const { return size <= bytes_.size(); }
  size_t loadBigEndian16(size_t at) const { return size_t(bytes_[at]) << 8 | bytes_[at + 1]; }
  int32_t number(size_t at, ByteOrder order) const {
    uint32_t word;
    std::memcpy(&word, &bytes_[at], sizeof word);
    return static_cast<int32_t>(order == ByteOrder::LittleEndian ? word : __builtin_bswap32(word));
  }

  ByteView bytes_;
  bool extended_ = false;
  size_t size_ = 0;
};

}  // namespace

void Queue::dropAfter(size_t commandCount) {
  writer.dropAfter(commandCount);
  while (!breaks.empty() && breaks.back() > commandCount) breaks.pop_back();
  while (!unchanging.empty() && unchanging.back() >= commandCount) unchanging.pop_back();
}

void Queue::clear() {
  writer.clear();
  requests.clear();
  breaks.clear();
  unchanging.clear();
  lastPrepare.reset();
}

void LongTokens::store(sqlca& ca, std::string_view tokens) {
  setTokens(ca, tokens);
  if (tokens.size() <= sizeof ca.sqlerrmc) return;
  ca.sqlerrd[ticketWord] = static_cast<int32_t>(firstTicket_ + kept_.size());
  kept_.emplace_back(tokens);
}

std::string_view LongTokens::find(const sqlca& ca) const {
  const std::string_view start = tokensOf(ca);
  const uint32_t index = static_cast<uint32_t>(ca.sqlerrd[ticketWord]) - firstTicket_;
  const bool known =
      start.size() == sizeof ca.sqlerrmc && index < kept_.size() && kept_[index].starts_with(start);
  return known ? std::string_view(kept_[index]) : start;
}

void LongTokens::forgetOld() {
  for (; kept_.size() > tokensRemembered; ++firstTicket_) kept_.pop_front();
  while (keptInUtf8_.size() > tokensRemembered) keptInUtf8_.pop_front();
}

void LongTokens::keepInUtf8(std::string_view inClientPage, std::string_view inUtf8) {
  keptInUtf8_.push_back({String(inClientPage), String(inUtf8)});
}

// The latest tokens of that form are those of the SQLCA just read, which diagnostics take at once.
std::optional<std::string_view> LongTokens::inUtf8(std::string_view inClientPage) const {
  for (const BothForms& kept : std::ranges::reverse_view(keptInUtf8_)) {
    if (kept.inClientPage == inClientPage) return std::string_view(kept.inUtf8);
  }
  return std::nullopt;
}

void Session::attach(Owned<Transport> opened) {
  close();
  transport = std::move(opened);
  reader.emplace(*transport, spillDirectory);
  loss.reset();
}

void Session::close() {
  readAhead.reset();
  reader.reset();
  transport.reset();
}

Vector<ReplyObject> exchange(zn8UCinterface& uci, RequestWriter& writer, size_t first,
                             size_t last) {
  Session& session = *uci.session;
  if (!session.transport) throw session.loss.value_or(Failure(notConnected, {}));
  session.waiter.longestSilence = uci.receiveTimeout;
  const auto start = Waiter::Clock::now();

  const uint64_t receivedBefore = session.reader->bytesReceived();
  Settled settled;
  session.answeredInstead.clear();
  // Made where it is returned from: the chain's objects are moved once.
  Vector<ReplyObject> replies = [&] {
    try {
      if (session.readAhead) settled = settleReadAhead(session, writer, first, last);
      if (settled.replies) return std::move(*settled.replies);
      settled.bytesSent = writer.send(first, last, *session.transport);
      return session.reader->readChain(last - first);
    } catch (...) {
      session.close();  // the stream's position is unknown
      throw;
    }
  }();

  NetworkStatistics& totals = uci.statistics;
  ++totals.exchanges;
  totals.bytesSent += settled.bytesSent;
  // Added, not copied, so that the counters can be set back to 0 between two exchanges.
  totals.bytesReceived += session.reader->bytesReceived() - receivedBefore - settled.bytesKept +
                          settled.bytesReceivedBefore;
  const auto took = std::chrono::ceil<std::chrono::microseconds>(Waiter::Clock::now() - start);
  totals.elapsed += took;
  uci.times.elapsedNetwork = static_cast<uint64_t>(took.count());
  uci.times.accumulatedNetwork += uci.times.elapsedNetwork;
  return replies;
}

CodePoint codePointOf(ByteView command) {
  return command.size() < commandHeaderSize ? CodePoint{}
                                            : static_cast<CodePoint>(command[2] << 8 | command[3]);
}

void sendReadAhead(zn8UCinterface& uci, RequestWriter& writer, size_t command) {
  Session& session = *uci.session;
  if (session.readAhead || !session.transport) return;
  const ByteView request = writer.chain(command, command + 1);
  // Kept in the room the last one left before it goes, so that a copy that fails sends nothing
  // that the session would not know it had asked.
  ReadAhead ahead;
  ahead.request = std::move(session.spareAheadRequest);
  copyInto(ahead.request, request);
  try {
    session.transport->send(request);
  } catch (const Failure& failure) {
    session.close();
    session.loss = failure;
    uci.unitOfWork = UnitOfWork::None;
    return;
  }
  session.readAhead = std::move(ahead);
}

sqlca sqlcaOf(zn8UCinterface& uci, const Failure& failure) {
  sqlca ca = emptySqlca();
  ca.sqlcode = failure.condition.sqlcode;
  setField(ca.sqlstate, failure.condition.sqlstate);
  setField(ca.sqlerrp, ownModule);
  uci.session->longTokens.store(ca, failure.tokens);
  return ca;
}

namespace {

// A plain SQLCA at the front of the reader's bytes in hand, read from its own bytes alone in the
// sender's byte order, or nothing, having taken no byte. `keep`: it becomes the session's last
// plain SQLCA, which the next one of the same bytes is then.
std::optional<sqlca> readPlainSqlca(Session& session, FieldReader& reader, bool keep) {
  Session::KeptSqlca& kept = session.lastPlainSqlca;
  const ByteView rest = reader.rest();
  const Representation& sender = reader.representation();
  if (!kept.bytes.empty() && rest.size() >= kept.bytes.size() &&
      std::memcmp(rest.data(), kept.bytes.data(), kept.bytes.size()) == 0 &&
      kept.byteOrder == sender.byteOrder && kept.derby == session.derby &&
      sender.codePages.singleByte == utf8) {
    reader.take(kept.bytes.size());
    return kept.ca;
  }
  const PlainSqlca plain(reader);
  if (plain.size() == 0) return std::nullopt;
  sqlca ca = emptySqlca();
  plain.readInto(ca, sender.byteOrder, session.longTokens);
  if (session.derby) derby::adjustSqlca(ca);
  if (keep) {
    kept.bytes.assign(rest.begin(), rest.begin() + ptrdiff_t(plain.size()));
    kept.byteOrder = sender.byteOrder;
    kept.derby = session.derby;
    kept.ca = ca;
  }
  reader.take(plain.size());
  return ca;
}

}  // namespace

sqlca readSqlca(zn8UCinterface& uci, FieldReader& reader, zn8UCdiagnosticsInfo* diagnostics) {
  if (std::optional<sqlca> plain = readPlainSqlca(*uci.session, reader, /*keep=*/true))
    return *plain;
  sqlca ca = emptySqlca();
  ca.sqlcode = reader.number<int32_t>();
  reader.fixedTextInto(ca.sqlstate);
  reader.fixedTextInto(ca.sqlerrp);
  if (reader.present()) readSqlcaExtension(uci, reader, ca);
  if (reader.present()) {
    zn8UCdiagnosticsInfo unwanted;
    readDiagnosticsGroup(reader, diagnostics ? *diagnostics : unwanted);
  }
  if (uci.session->derby) derby::adjustSqlca(ca);
  return ca;
}

}  // namespace drda

using namespace drda;

zn8UCinterface::zn8UCinterface() : session(make<Session>()) {
  session->interruptRepeat.emplace(*this);
  session->waiter.errand = &*session->interruptRepeat;
}
zn8UCinterface::~zn8UCinterface() { xaForgetHandle(*this); }

bool drdaIsConnected(const zn8UCinterface& uci) { return uci.session->transport != nullptr; }

void drdaBreakWait(zn8UCinterface& uci) { uci.session->waiter.breakWait(); }

bool drdaMadeSqlca(const sqlca& ca) {
  return std::string_view(ca.sqlerrp, sizeof ca.sqlerrp) == ownModule;
}

std::string_view drdaWholeTokens(const zn8UCinterface& uci, const sqlca& ca) {
  return uci.session->longTokens.find(ca);
}

String drdaWholeTokensInUtf8(const zn8UCinterface& uci, const sqlca& ca) {
  const std::string_view whole = drdaWholeTokens(uci, ca);
  if (uci.codePages.mixed == utf8 || uci.codePages.mixed == 0) return String(whole);
  if (const auto kept = uci.session->longTokens.inUtf8(whole)) return String(*kept);
  return recodeTokens(whole, uci.codePages.mixed, utf8);
}

Zrc sqljClientBoParseDrdaSqlca(zn8UCinterface& uci, const dataDescriptor& dd, sqlca& ca,
                               FunctionRef<Zrc(ByteSpan)> read) {
  Bytes field;
  const auto next = [&](size_t count) -> ByteView {
    field.resize(count);
    if (const Zrc rc = count > 0 ? read(field) : Zrc::Ok; failed(rc)) throw Zrc(rc);
    return field;
  };
  try {
    uci.session->longTokens.forgetOld();
    FieldReader reader(FieldReader::Source(next), {dd.byteOrder, dd.codePages});
    ca = readSqlca(uci, reader);
    return Zrc::Ok;
  } catch (Zrc rc) {
    return rc;
  } catch (const Failure&) {
    return Zrc::ProtocolError;
  }
}

size_t drdaReadPlainSqlca(zn8UCinterface& uci, const dataDescriptor& dd, ByteView bytes,
                          sqlca& ca) {
  FieldReader reader(bytes, {dd.byteOrder, dd.codePages});
  uci.session->longTokens.forgetOld();
  const std::optional<sqlca> plain = readPlainSqlca(*uci.session, reader, /*keep=*/false);
  if (!plain) return 0;
  ca = *plain;
  return bytes.size() - reader.rest().size();
}

Zrc drdaReadSqlcaGroup(zn8UCinterface& uci, const dataDescriptor& dd, ByteView& group,
                       std::optional<sqlca>& ca) {
  ca.reset();
  if (group.empty()) return Zrc::Ok;
  const bool isNull = static_cast<int8_t>(group[0]) < 0;
  group = group.subspan(1);
  if (isNull) return Zrc::Ok;
  return sqljClientBoParseDrdaSqlca(uci, dd, ca.emplace(emptySqlca()), [&](ByteSpan into) {
    if (into.size() > group.size()) return Zrc::ProtocolError;
    std::copy_n(group.begin(), into.size(), into.begin());
    group = group.subspan(into.size());
    return Zrc::Ok;
  });
}

void drdaAppendEndOfData(Bytes& rows, const dataDescriptor& dd) {
  uint8_t start[1 + sizeof noData] = {};
  start[dd.byteOrder == ByteOrder::LittleEndian ? 1 : sizeof noData] = noData;
  constexpr std::string_view endState = "02000";
  rows.insert(rows.end(), std::begin(start), std::end(start));
  if (dd.codePages.singleByte == utf8) {
    // Both are plain ASCII, which UTF-8 writes as it stands.
    rows.insert(rows.end(), endState.begin(), endState.end());
    rows.insert(rows.end(), ownModule.begin(), ownModule.end());
  } else {
    const String stateAndModule =
        recode(String(endState) + String(ownModule), utf8, dd.codePages.singleByte);
    rows.insert(rows.end(), stateAndModule.begin(), stateAndModule.end());
  }
  rows.insert(rows.end(), 3, nullIndicator);  // no extension, no diagnostics, no data
}

}  // namespace zn8
