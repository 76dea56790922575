// SQLGetData of LOB and XML values in pieces. A value that needs no conversion is copied from the
// cursor's bytes at the piece's offset; bytes asked as text are rendered digit by digit from their
// position; text in another code page goes through one converter that lives as long as the value,
// so that a character that a piece has no room for is carried into the next. Under
// SQL_ATTR_MAX_LENGTH the pieces of narrow text end at whole characters, and the value ends before
// a character that the limit would cut.
#include "fetch/getdata_long.h"

#include <algorithm>
#include <cstring>

#include "callback/frame.h"
#include "callback/output.h"
#include "convert/codes.h"
#include "convert/convert.h"
#include "descr/types.h"
#include "fetch/locator.h"
#include "platform/text.h"

namespace zn8 {
namespace {

// The bytes of a value that the cursor holds.
class HeldBytes {
 public:
  explicit HeldBytes(const LobRange& range) : range_(range) {}
  uint64_t size() const { return range_.size(); }
  std::optional<ByteView> at(uint64_t offset, size_t count) const {
    return range_.at(offset, count);
  }
  Zrc failure() const { return Zrc::SpillFileFailed; }

 private:
  const LobRange& range_;
};

// The bytes of a value that the server keeps, asked for a piece at a time as the reader passes
// the end of the piece before. The reader never goes back.
class ChunkedBytes {
 public:
  ChunkedBytes(zn8UCinterface& uci, DataInfo& entry, uint64_t pieceLength)
      : uci_(uci), entry_(entry), pieceLength_(pieceLength) {}
  uint64_t size() const { return entry_.totalLength(); }
  std::optional<ByteView> at(uint64_t offset, size_t count) {
    while (offset >= entry_.chunkAt + entry_.chunk.size()) {
      if (entry_.bytesLeft <= 0) return ByteView();
      failure_ = csmGetNextLobChunk(uci_, entry_, pieceLength_);
      if (failed(failure_)) return std::nullopt;
    }
    if (offset < entry_.chunkAt) {
      failure_ = Zrc::LobValueUnexpected;
      return std::nullopt;
    }
    return entry_.chunk.at(offset - entry_.chunkAt, count);
  }
  Zrc failure() const { return failure_; }

 private:
  zn8UCinterface& uci_;
  DataInfo& entry_;
  const uint64_t pieceLength_;
  Zrc failure_ = Zrc::Ok;
};

// The bytes behind a locator, asked for a window at a time from where the reader stands: each
// request brings what the piece in hand needs and at most `window` bytes, so a value of any length
// costs one window of memory. A window that ends inside a character is read again from there.
class LocatorBytes {
 public:
  LocatorBytes(cliStmt& stmt, const cliLocatorRead& value, size_t window)
      : stmt_(stmt), value_(value), window_(window), bytes_(stmt.pDbcInfo->getDataScratch) {}
  uint64_t size() const { return value_.bytes(); }
  std::optional<ByteView> at(uint64_t offset, size_t count) {
    if (offset >= size()) return ByteView();
    constexpr uint64_t longestCharacter = 4;
    const uint64_t end = windowAt_ + held_;
    const uint64_t ahead = offset >= windowAt_ && offset < end ? end - offset : 0;
    const bool enough =
        ahead >= std::min<uint64_t>(count, longestCharacter) || (ahead > 0 && end == size());
    if (!enough && !read(offset)) return std::nullopt;
    const auto from = size_t(offset - windowAt_);
    return ByteView(bytes_.data() + from, std::min(count, held_ - from));
  }
  Zrc failure() const { return Zrc::ServiceFailed; }

 private:
  bool read(uint64_t offset) {
    const uint64_t unit = value_.unitBytes;
    const uint64_t start = offset / unit * unit;
    const uint64_t length =
        std::max(std::min<uint64_t>(window_, size() - start) / unit, 1ul) * unit;
    if (bytes_.size() < length) bytes_.resize(size_t(length));
    held_ = 0;
    SQLINTEGER piece = 0, indicator = 0;
    const LobPieceTarget target{SQL_C_BINARY, bytes_.data(), SQLINTEGER(length), &piece,
                                &indicator};
    cliDiagArea& diag = stmt_.diag;
    const size_t recordsBefore = diag.records.size();
    const SQLRETURN rc = CLI_lobGetSubString(
        *stmt_.pDbcInfo, value_.locatorType, value_.locator, SQLINTEGER(start / unit + 1),
        SQLINTEGER(length / unit), target, value_.units, unknownRow, diag);
    if (!SQL_SUCCEEDED(rc)) return false;
    while (diag.records.size() > recordsBefore) CLI_errDeleteRecord(diag, diag.records.size() - 1);
    if (indicator == SQL_NULL_DATA || uint64_t(piece) != length) {
      CLI_errPostMsg(Zrc::LobValueUnexpected, diag, unknownRow);
      return false;
    }
    windowAt_ = start;
    held_ = size_t(length);
    return true;
  }

  cliStmt& stmt_;
  const cliLocatorRead& value_;
  const size_t window_;
  Bytes& bytes_;
  uint64_t windowAt_ = 0;
  size_t held_ = 0;
};

template <class Source>
class Pieces {
 public:
  // `wholePage`: the page of text whose pieces end at its whole characters; 0 for none.
  // `limitLeft`: what SQL_ATTR_MAX_LENGTH lets such text hand out from this piece on; -1: no limit.
  Pieces(cliLongPieces& state, Source& source, CodePage wholePage = 0, int64_t limitLeft = -1)
      : state_(state), source_(source), wholePage_(wholePage), limitLeft_(limitLeft) {}

  // Fills `out` as far as the value goes; gives the bytes written.
  size_t fill(ByteSpan out) {
    out_ = out;
    written_ = 0;
    takeCarried();
    takePrefix();
    // Carried bytes that this piece left wait for the next, before any others.
    const bool waits = state_.carriedAt < state_.carriedCount;
    if (written_ < out_.size() && !waits) {
      switch (state_.mode) {
        case PieceMode::Copy: copy(); break;
        case PieceMode::Hex: hex(); break;
        case PieceMode::Convert: convert(); break;
      }
    }
    if (wholePage_ != 0) endAtWholeCharacter();
    state_.handedOut += int64_t(written_);
    return written_;
  }
  // The value's spill file could not be read.
  bool unreadable() const { return unreadable_; }
  // The limit falls inside the character after this piece, which ends the value.
  bool endedByLimit() const { return endedByLimit_; }

  bool isComplete() const {
    if (state_.carriedAt < state_.carriedCount) return false;
    if (state_.mode == PieceMode::Hex) return state_.handedOut >= state_.total;
    return state_.handedOut >= std::ssize(state_.prefix) &&
           uint64_t(state_.sourceOffset) >= source_.size();
  }

 private:
  size_t roomLeft() const { return out_.size() - written_; }

  void put(ByteView bytes) {
    if (bytes.empty()) return;  // an empty value or piece may have no storage at all
    std::memcpy(out_.data() + written_, bytes.data(), bytes.size());
    written_ += bytes.size();
  }

  // Converted bytes that waited for this piece; in a page that ends its pieces at whole
  // characters, as far as those go, unless the room holds no whole one.
  void takeCarried() {
    const ByteView waiting =
        ByteView(state_.carried).subspan(state_.carriedAt, state_.carriedCount - state_.carriedAt);
    size_t count = std::min(roomLeft(), waiting.size());
    if (wholePage_ != 0 && count < waiting.size()) {
      const size_t whole = sqlnlsFixDangling(waiting.first(count), wholePage_);
      if (whole > 0 || written_ > 0) count = whole;
    }
    put(waiting.first(count));
    state_.carriedAt = uint8_t(state_.carriedAt + count);
  }

  void takePrefix() {
    const auto done = size_t(std::min<int64_t>(state_.handedOut, std::ssize(state_.prefix)));
    const size_t count = std::min(roomLeft(), state_.prefix.size() - done);
    if (count > 0) put(ByteView(state_.prefix).subspan(done, count));
  }

  // The next bytes of the value from `offset`, at most `count`; empty at the end.
  ByteView window(uint64_t offset, size_t count) {
    const std::optional<ByteView> bytes = source_.at(offset, count);
    if (!bytes) unreadable_ = true;
    return bytes.value_or(ByteView());
  }

  void copy() {
    while (roomLeft() > 0) {
      const ByteView bytes = window(uint64_t(state_.sourceOffset), roomLeft());
      if (bytes.empty()) return;
      put(bytes);
      copied_ += bytes.size();
      state_.sourceOffset += std::ssize(bytes);
    }
  }

  // A character that the piece holds a part of waits, whole, for the next piece, unless the piece
  // holds nothing else; under a limit, one that would end beyond it ends the value instead.
  void endAtWholeCharacter() {
    const size_t whole = sqlnlsFixDangling(ByteView(out_.data(), written_), wholePage_);
    if (whole == written_) return;
    const size_t part = written_ - whole;
    holdBack(part);
    const ByteView waiting =
        ByteView(state_.carried).subspan(state_.carriedAt, state_.carriedCount - state_.carriedAt);
    const auto length = int64_t(characterLength(waiting));
    const bool beyondLimit = limitLeft_ >= 0 && int64_t(whole) + length > limitLeft_;
    if (whole == 0 && !beyondLimit) {
      state_.carriedAt = uint8_t(state_.carriedAt + part);  // the piece holds no whole character
      return;
    }
    written_ = whole;
    endedByLimit_ = beyondLimit;
  }

  // The last `part` bytes of the piece, a part of a character, are carried to the next piece with
  // the rest of the character: bytes copied from the value are followed by those after them, and
  // carried bytes are carried again.
  void holdBack(size_t part) {
    if (copied_ < part) {
      state_.carriedAt = uint8_t(state_.carriedAt - part);
      return;
    }
    auto& carried = state_.carried;
    std::memcpy(carried.data(), out_.data() + written_ - part, part);
    size_t count = part;
    while (count < carried.size() &&
           sqlnlsFixDangling({carried.data(), count}, wholePage_) < count) {
      const ByteView next = window(uint64_t(state_.sourceOffset), 1);
      if (next.empty()) break;
      carried[count++] = next[0];
      ++state_.sourceOffset;
    }
    state_.carriedAt = 0;
    state_.carriedCount = uint8_t(count);
  }

  // The bytes of the first character of `text`.
  size_t characterLength(ByteView text) const {
    for (size_t count = 1; count < text.size(); ++count)
      if (sqlnlsFixDangling(text.first(count), wholePage_) == count) return count;
    return text.size();
  }

  // Every output byte is found from its place in the text, so a piece may end anywhere.
  void hex() {
    const size_t width = state_.digitWidth;
    const int64_t at = state_.handedOut + int64_t(written_) - std::ssize(state_.prefix);
    const auto count = size_t(std::min<int64_t>(int64_t(roomLeft()), state_.total - at));
    const size_t digitByte = state_.bigEndian ? width - 1 : 0;
    ByteView bytes;
    uint64_t bytesAt = 0;
    for (size_t i = 0; i < count; ++i) {
      const auto place = size_t(at) + i;
      const size_t digit = place / width;
      const uint64_t index = digit / 2;
      if (index < bytesAt || index >= bytesAt + bytes.size()) {
        bytesAt = index;
        bytes = window(index, LobBytes::windowSize);
        if (bytes.empty()) return;
      }
      const uint8_t byte = bytes[size_t(index - bytesAt)];
      const bool isDigit = place % width == digitByte;
      out_[written_ + i] = isDigit ? uint8_t(hexDigit(digit % 2 == 0 ? byte >> 4 : byte)) : 0;
    }
    written_ += count;
  }

  // Whole characters into the room; where the next one does not fit whole, it is converted aside,
  // and the piece takes what of it may end the piece.
  void convert() {
    Converter& converter = *state_.converter;
    Converted step{ConvertStatus::Complete};
    do {
      const ByteView text = rest();
      if (unreadable_) return;
      step = converter.sqlocpcv(text, out_.subspan(written_), isLastWindow(text));
      state_.sourceOffset += int64_t(step.consumed);
      written_ += step.written;
    } while (step.status != ConvertStatus::TargetFull && roomLeft() > 0 && !atEnd());
    if (step.status != ConvertStatus::TargetFull || roomLeft() == 0 || atEnd()) return;
    const ByteView text = rest();
    const Converted aside = converter.sqlocpcv(text, state_.carried, isLastWindow(text));
    state_.sourceOffset += int64_t(aside.consumed);
    state_.carriedAt = 0;
    state_.carriedCount = uint8_t(aside.written);
    takeCarried();
  }

  ByteView rest() { return window(uint64_t(state_.sourceOffset), LobBytes::windowSize); }
  bool atEnd() const { return uint64_t(state_.sourceOffset) >= source_.size(); }
  bool isLastWindow(ByteView text) const {
    return uint64_t(state_.sourceOffset) + text.size() >= source_.size();
  }

  cliLongPieces& state_;
  Source& source_;
  ByteSpan out_;
  size_t written_ = 0;
  bool unreadable_ = false;
  size_t copied_ = 0;  // of the piece, from the value's bytes
  bool endedByLimit_ = false;
  const CodePage wholePage_;
  const int64_t limitLeft_;
};

constexpr size_t largestLocatorWindow = 1 << 20;

// Source bytes that fill the application's buffer: as many as it holds, half as many or fewer as
// hexadecimal digits, and twice as many as converted text, which a change of code page may shrink.
size_t windowFor(const LongRead& read, const cliLongPieces& pieces) {
  constexpr uint64_t smallestWindow = 16, aCharacterMore = 4;
  const auto room = uint64_t(std::max<SQLLEN>(read.room - read.terminator, 0));
  uint64_t wanted = room;
  if (pieces.mode == PieceMode::Hex) wanted = room / (2 * pieces.digitWidth) + 1;
  if (pieces.mode == PieceMode::Convert) wanted = 2 * room + aCharacterMore;
  return size_t(std::clamp<uint64_t>(wanted, smallestWindow, largestLocatorWindow));
}

SQLRETURN truncatedPiece(LongRead& read) {
  CLI_errPostMsg(Msg::DataTruncated, read.stmt.diag, unknownRow, read.column);
  return SQL_SUCCESS_WITH_INFO;
}

// Where the value's bytes are now; they move as the cursor reads on, so each call asks again.
SQLRETURN locate(LongRead& read, LobSource& source) {
  if (read.source) {
    source = *read.source;
    return SQL_SUCCESS;
  }
  return CLI_getdataLocateLob(read.uci, read.stmt, read.column, source);
}

// A failure that the server's reply or a service has reported already is not posted again.
SQLRETURN unreadable(LongRead& read, Zrc failure = Zrc::SpillFileFailed) {
  if (failure != Zrc::ServiceFailed && !read.stmt.pDbcInfo->flReplyStatus.has(ReplyStatus::Error))
    CLI_errPostMsg(failure, read.stmt.diag, unknownRow, read.column);
  return SQL_ERROR;
}

// The whole value, terminated, into the kept buffer.
template <class Source>
SQLRETURN intoKept(LongRead& read, Source& bytes) {
  cliGetDataState& state = read.state;
  cliLongPieces& pieces = state.pieces;
  Bytes& kept = state.savedCopy;
  const auto whole = size_t(pieces.total);
  // An empty value without a terminator still has an address to hand out.
  const size_t needed = std::max<size_t>(whole + size_t(read.terminator), 1);
  if (kept.size() < needed) kept.resize(needed);
  Pieces filler(pieces, bytes);
  const size_t written = filler.fill(ByteSpan(kept).first(whole));
  if (filler.unreadable()) return unreadable(read, bytes.failure());
  std::memset(kept.data() + written, 0, size_t(read.terminator));
  read.length = SQLLEN(written);
  state.flags.set(GetDataFlag::AllReturned);
  return SQL_SUCCESS;
}

// A value that is read as it is handed out reports SQL_NO_TOTAL for every piece but the last,
// which reports its own length.
template <class Source>
SQLRETURN handOutPiece(LongRead& read, Source& bytes, bool noTotal = false) {
  cliGetDataState& state = read.state;
  cliLongPieces& pieces = state.pieces;
  read.length = noTotal ? SQL_NO_TOTAL : SQLLEN(pieces.total - pieces.handedOut);
  // Pieces fill their room, as clients that join them expect of a piece that comes with 01004,
  // so that a character may begin in one and end in the next; under a limit, which cuts at a
  // whole character, each piece ends at one.
  const CodePage page = read.stmt.pDbcInfo->boParms.AppCodepage;
  const bool wholeCharacters = read.cType == CType::Char && read.limitLeft >= 0;
  Pieces filler(pieces, bytes, wholeCharacters ? page : 0, read.limitLeft);
  const bool hasRoom = read.value && read.room > 0 && read.room >= read.terminator;
  size_t written = 0;
  if (hasRoom) {
    SQLLEN room = read.room - read.terminator;
    if (read.cType == CType::WChar) room &= ~SQLLEN{1};  // whole UTF-16 units
    auto* out = static_cast<uint8_t*>(read.value);
    written = filler.fill({out, size_t(room)});
    if (filler.unreadable()) return unreadable(read, bytes.failure());
    std::memset(out + written, 0, size_t(read.terminator));
  }
  if (filler.endedByLimit()) {
    read.length = SQLLEN(written);
    state.flags.set(GetDataFlag::AllReturned);
    return SQL_SUCCESS;
  }
  if (!filler.isComplete()) {
    read.written = SQLLEN(written);
    return truncatedPiece(read);
  }
  if (noTotal) read.length = SQLLEN(written);
  state.flags.set(GetDataFlag::AllReturned);
  return SQL_SUCCESS;
}

SQLRETURN handOut(LongRead& read, const LobRange& range) {
  HeldBytes bytes(range);
  if (read.intoKept) return intoKept(read, bytes);
  return handOutPiece(read, bytes);
}

// The declaration that leads an XML value, and the way of the conversion.
SQLRETURN startPieces(LongRead& read, const LobPiecePlan& plan) {
  cliDbc& dbc = *read.stmt.pDbcInfo;
  cliLongPieces& pieces = read.state.pieces;
  pieces.reset();
  if (plan.xml) {
    ByteView prefix;
    const uint32_t parts = read.stmt.stmtOptions.iXmlDeclaration;
    if (Zrc rc = xmlDeclarationOf(dbc.boParms, *plan.xml, parts, prefix); failed(rc)) {
      CLI_errPostMsg(rc, read.stmt.diag, unknownRow, read.column);
      return SQL_ERROR;
    }
    pieces.prefix.assign(prefix.begin(), prefix.end());
  }
  pieces.mode = plan.mode;
  pieces.digitWidth = plan.digitWidth;
  pieces.bigEndian = plan.bigEndian;
  return SQL_SUCCESS;
}

}  // namespace

std::optional<SQLRETURN> CLI_getdataStartLongValue(LongRead& read) {
  cliDbc& dbc = *read.stmt.pDbcInfo;
  LobSource source;
  if (const SQLRETURN rc = locate(read, source); !SQL_SUCCEEDED(rc)) return rc;
  if (source.isNull) {
    read.length = SQL_NULL_DATA;
    return SQL_SUCCESS;
  }
  if (!source.known) return std::nullopt;
  const std::optional<LobPiecePlan> plan = CLI_boLobPiecePlan(dbc, *source.entry, read.cType);
  if (!plan) return std::nullopt;

  cliLongPieces& pieces = read.state.pieces;
  if (const SQLRETURN rc = startPieces(read, *plan); rc != SQL_SUCCESS) return rc;
  const auto length = int64_t(source.bytes.size());
  bool substituted = false;
  switch (plan->mode) {
    case PieceMode::Copy: pieces.total = length; break;
    case PieceMode::Hex: pieces.total = 2 * plan->digitWidth * length; break;
    case PieceMode::Convert:
      pieces.converter.emplace(source.entry->ccsid, plan->target);
      pieces.total = CLI_boMeasureLob(*pieces.converter, source.bytes, substituted);
      if (pieces.total == -2) return unreadable(read);
      if (pieces.total < 0) return std::nullopt;  // the whole conversion reports it
      break;
  }
  pieces.total += std::ssize(pieces.prefix);
  if (substituted && plan->xml) {
    // XML that the target's page cannot hold is refused, not changed.
    CLI_errPostMsg(Zrc::XmlSubstitution, read.stmt.diag, unknownRow, read.column);
    return SQL_ERROR;
  }
  read.state.flags.set(GetDataFlag::Streamed);
  if (substituted) {
    cliDiagRecord* record =
        CLI_errPostSqlca(substitutionSqlca(), read.stmt.diag, unknownRow, read.column);
    if (record) record->iBytesProcessed = int32_t(std::min<int64_t>(length, INT32_MAX));
  }
  const SQLRETURN rc = handOut(read, source.bytes);
  return substituted && rc == SQL_SUCCESS ? SQL_SUCCESS_WITH_INFO : rc;
}

std::optional<SQLRETURN> CLI_getdataReadLobChunk(LongRead& read, DataInfo& entry, bool started) {
  cliDbc& dbc = *read.stmt.pDbcInfo;
  const DDEntry& column = (*read.stmt.pResultDD)[read.column - 1];
  // Room for what the buffer takes: text may grow as its code page changes.
  const auto capacity = uint64_t(std::max<SQLLEN>(read.room, 1));
  ChunkedBytes bytes(read.uci, entry,
                     baseType(column.type) == SQLDD_LOBBYTES ? capacity : 3 * capacity);
  if (started) return handOutPiece(read, bytes, /*noTotal=*/true);

  const std::optional<LobPiecePlan> plan = CLI_boLobPiecePlan(dbc, column, read.cType);
  if (!plan || read.intoKept) return std::nullopt;
  // A value that an earlier reader has begun cannot be read again from its start.
  if (entry.chunkAt != 0 || !entry.chunk.empty()) {
    CLI_errPostMsg(Msg::InvalidAtThisTime, read.stmt.diag, unknownRow, read.column);
    return SQL_ERROR;
  }
  if (const SQLRETURN rc = startPieces(read, *plan); rc != SQL_SUCCESS) return rc;
  cliLongPieces& pieces = read.state.pieces;
  const auto length = int64_t(entry.totalLength());
  switch (plan->mode) {
    case PieceMode::Copy: pieces.total = length; break;
    case PieceMode::Hex: pieces.total = 2 * plan->digitWidth * length; break;
    case PieceMode::Convert:
      pieces.converter.emplace(column.ccsid, plan->target);
      pieces.total = -1;  // known only once all of it has been converted
      break;
  }
  if (pieces.total >= 0) pieces.total += std::ssize(pieces.prefix);
  read.state.flags.set(GetDataFlag::Streamed);
  return handOutPiece(read, bytes, /*noTotal=*/true);
}

std::optional<SQLRETURN> CLI_getdataReadLocatorPiece(LongRead& read, SqlddType type, bool started) {
  cliStmt& stmt = read.stmt;
  cliLocatorRead& value = read.state.locatorRead;
  cliLongPieces& pieces = read.state.pieces;
  const bool noTotal = stmt.stmtOptions.fStreamGetData && !read.intoKept && !read.wantsTotal;
  if (started) {
    LocatorBytes bytes(stmt, value, windowFor(read, pieces));
    return handOutPiece(read, bytes, noTotal);
  }
  const DDEntry lob = CLI_getdataLobBehindLocator(stmt, read.column, type);
  const std::optional<LobPiecePlan> plan = CLI_boLobPiecePlan(*stmt.pDbcInfo, lob, read.cType);
  if (!plan || plan->xml) return std::nullopt;
  std::optional<SQLINTEGER> locator;
  if (const Zrc rc = CLI_getdataLocatorOf(stmt, read.column, type, locator); failed(rc)) {
    CLI_errPostMsg(rc, stmt.diag, unknownRow, read.column);
    return SQL_ERROR;
  }
  read.length = SQL_NULL_DATA;
  if (!locator) return SQL_SUCCESS;
  const SQLSMALLINT locatorType = CLI_getdataLocatorCType(type);
  value = {*locator, locatorType, 0, uint8_t(locatorType == SQL_DBCLOB_LOCATOR ? 2 : 1)};
  if (!SQL_SUCCEEDED(CLI_lobGetLength(*stmt.pDbcInfo, value.locatorType, value.locator, value.units,
                                      stmt.diag)))
    return SQL_ERROR;
  if (value.units == SQL_NULL_DATA) return SQL_SUCCESS;

  if (const SQLRETURN rc = startPieces(read, *plan); rc != SQL_SUCCESS) return rc;
  const auto length = int64_t(value.bytes());
  bool substituted = false;
  switch (plan->mode) {
    case PieceMode::Copy: pieces.total = length; break;
    case PieceMode::Hex: pieces.total = 2 * plan->digitWidth * length; break;
    case PieceMode::Convert: {
      pieces.converter.emplace(lob.ccsid, plan->target);
      if (noTotal) {
        pieces.total = -1;  // known only once all of it has been converted
        break;
      }
      // The whole value is measured through the locator, a window at a time.
      LocatorBytes measured(stmt, value, largestLocatorWindow);
      pieces.total = CLI_boMeasureText(
          *pieces.converter, measured.size(),
          [&](uint64_t offset, size_t count) { return measured.at(offset, count); }, substituted);
      if (pieces.total == -2) return SQL_ERROR;  // the substring request has said why
      if (pieces.total < 0) return std::nullopt;
      break;
    }
  }
  read.state.flags.set(GetDataFlag::Streamed);
  if (substituted) {
    cliDiagRecord* record =
        CLI_errPostSqlca(substitutionSqlca(), stmt.diag, unknownRow, read.column);
    if (record) record->iBytesProcessed = int32_t(std::min<int64_t>(length, INT32_MAX));
  }
  LocatorBytes bytes(stmt, value, read.intoKept ? largestLocatorWindow : windowFor(read, pieces));
  const SQLRETURN rc = read.intoKept ? intoKept(read, bytes) : handOutPiece(read, bytes, noTotal);
  return substituted && rc == SQL_SUCCESS ? SQL_SUCCESS_WITH_INFO : rc;
}

SQLRETURN CLI_getdataNextLongPiece(LongRead& read) {
  LobSource source;
  if (const SQLRETURN rc = locate(read, source); !SQL_SUCCEEDED(rc)) return rc;
  return handOut(read, source.bytes);
}

}  // namespace zn8
