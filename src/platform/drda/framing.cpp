// Writing requests into chained DSS, and reading the objects of a reply out of its DSS.
#include "platform/drda/framing.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/drda/failure.h"

namespace zn8::drda {
namespace {

using namespace dss;

constexpr size_t firstBufferSize = 4096;
constexpr size_t largestKeptBuffer = 256 * 1024;

void store16(uint8_t* to, size_t value) {
  to[0] = static_cast<uint8_t>(value >> 8);
  to[1] = static_cast<uint8_t>(value);
}

uint16_t load16(const uint8_t* from) { return static_cast<uint16_t>(from[0] << 8 | from[1]); }

// Correlators start again when they run out; replies come in order, so that is unambiguous.
size_t correlatorOf(size_t command) { return command % longestLength + 1; }
// The correlator of the command after the one of `correlator`.
size_t nextCorrelator(size_t correlator) {
  return correlator == longestLength ? 1 : correlator + 1;
}

template <class Items>
void growFor(Items& items, size_t count) {
  items.reserve(std::max<size_t>({16, 2 * items.capacity(), items.size() + count}));
}

// Room for `count` more, grown as pushes would grow it. Every command asks; few grow.
template <class Items>
inline void makeRoomFor(Items& items, size_t count) {
  if (items.size() + count > items.capacity()) [[unlikely]]
    growFor(items, count);
}

template <class Items>
void makeRoomForOne(Items& items) {
  makeRoomFor(items, 1);
}

}  // namespace

// The room is not cleared: a request's bytes are written before they are sent, as they are in a
// buffer that an earlier request left.
void RequestWriter::grow(size_t room) {
  const size_t wanted = std::max({size_ + room, 2 * buffer_.size(), firstBufferSize});
  growForOverwrite(buffer_, wanted - buffer_.size());
}

void RequestWriter::insertGap(size_t offset, size_t count) {
  const size_t moved = size_ - offset;
  extend(count);
  std::memmove(&buffer_[offset + count], &buffer_[offset], moved);
}

void RequestWriter::putBytes(ByteView bytes) {
  uint8_t* const to = extend(bytes.size());
  if (!bytes.empty()) std::memcpy(to, bytes.data(), bytes.size());
}

void RequestWriter::bytesParameter(CodePoint parameter, ByteView bytes) {
  begin(parameter);
  putBytes(bytes);
  end();
}

void RequestWriter::beginStructure(uint8_t type) {
  structures_.push_back(size_);
  const uint8_t header[headerSize] = {0, 0, magic, type};
  putBytes(header);
}

// The command is recorded, in room taken first, before it writes a byte: a request that runs out
// of memory half-way then takes back all it wrote, and leaves no header that no command owns for
// the next request to carry to the server.
void RequestWriter::beginCommand(CodePoint command) {
  makeRoomForOne(structures_);
  makeRoomForOne(commands_);
  structures_.push_back(size_);
  commands_.push_back(structures_.size() - 1);
  const uint8_t header[headerSize] = {0, 0, magic, requestType};
  putBytes(header);
  begin(command);
}

void RequestWriter::putCommand(ByteView written) {
  makeRoomForOne(structures_);
  makeRoomForOne(commands_);
  structures_.push_back(size_);
  commands_.push_back(structures_.size() - 1);
  putBytes(written);
}

void RequestWriter::beginObject(CodePoint object) {
  buffer_[structures_.back() + formatOffset] |= sameCorrelator;
  beginStructure(objectType);
  begin(object);
}

void RequestWriter::begin(CodePoint parameter) {
  open_.push_back(size_);
  put(uint32_t{parameter});
}

void RequestWriter::streamRest(uint64_t length, ValuePump pump) {
  opening_ = Streamed{structures_.size() - 1, length, std::move(pump)};
}

void RequestWriter::end() {
  const size_t start = open_.back();
  open_.pop_back();
  const uint64_t pumped = opening_ ? opening_->length : 0;
  if (pumped == openEnded) {
    // An extended length of no bytes: the object runs to the end of its structure.
    store16(&buffer_[start], moreFollows | objectHeaderSize);
  } else if (const size_t length = size_ - start + pumped; length <= longestLength) {
    store16(&buffer_[start], length);
  } else {
    const size_t dataLength = length - objectHeaderSize;
    insertGap(start + objectHeaderSize, sizeof(uint32_t));
    store16(&buffer_[start], moreFollows | (objectHeaderSize + sizeof(uint32_t)));
    store16(&buffer_[start + objectHeaderSize], dataLength >> 16);
    store16(&buffer_[start + objectHeaderSize + 2], dataLength);
  }
  if (open_.empty()) endStructure();
}

// Cuts a long structure into segments, from the back, so that each byte moves once. One that ends
// in a pumped value is cut as it is sent.
void RequestWriter::endStructure() {
  const size_t start = structures_.back();
  if (opening_) {
    const uint64_t whole =
        opening_->length == openEnded ? UINT64_MAX : size_ - start + opening_->length;
    store16(&buffer_[start], whole <= longestLength ? whole : moreFollows | longestLength);
    streamed_.push_back(std::move(*opening_));
    opening_.reset();
    return;
  }
  const size_t length = size_ - start;
  store16(&buffer_[start], length <= longestLength ? length : moreFollows | longestLength);
  if (length <= longestLength) return;

  constexpr size_t capacity = longestLength - segmentHeaderSize;
  const size_t rest = length - longestLength;
  const size_t segments = (rest + capacity - 1) / capacity;
  extend(segments * segmentHeaderSize);
  uint8_t* const base = &buffer_[start + longestLength];
  for (size_t i = segments; i-- > 0;) {
    const size_t size = std::min(capacity, rest - i * capacity);
    uint8_t* const segment = base + i * longestLength;
    std::memmove(segment + segmentHeaderSize, base + i * capacity, size);
    store16(segment, (size + segmentHeaderSize) | (i + 1 < segments ? moreFollows : 0));
  }
}

std::optional<RequestWriter::Head> RequestWriter::headOfLastCommand() const {
  if (commands_.empty() || opening_) return std::nullopt;
  const size_t first = commands_.back(), start = structures_[first];
  if (std::ranges::any_of(streamed_,
                          [&](const Streamed& value) { return value.structure >= first; }))
    return std::nullopt;
  Head head{.bytes = Bytes(buffer_.begin() + ptrdiff_t(start), buffer_.begin() + ptrdiff_t(size_))};
  for (size_t i = first; i < structures_.size(); ++i) {
    const size_t at = structures_[i] - start;
    head.structures.push_back(at);
    // Chaining is the exchange's, and marks the copies afresh.
    head.bytes[at + formatOffset] &= uint8_t(~(chained | continueOnError));
  }
  for (size_t offset : open_) head.open.push_back(offset - start);
  return head;
}

void RequestWriter::repeat(const Head& head) { repeat(head, head.bytes); }

void RequestWriter::repeat(const Head& head, ByteView bytes) {
  // Room first, as for a command begun: a failure leaves nothing of it behind.
  makeRoomForOne(commands_);
  makeRoomFor(structures_, head.structures.size());
  makeRoomFor(open_, head.open.size());
  const size_t start = size_;
  putBytes(bytes);
  commands_.push_back(structures_.size());
  for (size_t at : head.structures) structures_.push_back(start + at);
  for (size_t at : head.open) open_.push_back(start + at);
}

ByteView RequestWriter::lastCommandEnded(size_t structures) const {
  if (commands_.empty() || !open_.empty() || opening_) return {};
  const size_t first = commands_.back();
  if (structures_.size() - first != structures) return {};
  if (std::ranges::any_of(streamed_,
                          [&](const Streamed& value) { return value.structure >= first; }))
    return {};
  const ByteView bytes = since(structures_[first]);
  return bytes.size() <= longestLength ? bytes : ByteView();
}

void RequestWriter::truncate(size_t offset) {
  shrinkTo(offset);
  std::erase_if(streamed_,
                [&](const Streamed& value) { return structures_[value.structure] >= offset; });
}

void RequestWriter::dropAfter(size_t count) {
  open_.clear();
  undo_.reset();
  opening_.reset();
  if (count >= commands_.size()) return;
  shrinkTo(structures_[commands_[count]]);
  structures_.resize(commands_[count]);
  commands_.resize(count);
  std::erase_if(streamed_,
                [&](const Streamed& value) { return value.structure >= structures_.size(); });
}

ByteView RequestWriter::command(size_t index) const {
  const size_t start = structures_[commands_[index]];
  const size_t segment = std::min<size_t>(load16(&buffer_[start]) & longestLength, size_ - start);
  return ByteView(buffer_).subspan(start + headerSize, segment - headerSize);
}

ByteView RequestWriter::chain(size_t first, size_t last) {
  const auto firstStructureOf = [&](size_t command) {
    return command < commands_.size() ? commands_[command] : structures_.size();
  };
  const size_t endStructure = firstStructureOf(last);
  size_t correlator = correlatorOf(0);
  for (size_t command = first; command < last; ++command) {
    for (size_t i = commands_[command], end = firstStructureOf(command + 1); i < end; ++i) {
      uint8_t* header = &buffer_[structures_[i]];
      store16(header + correlatorOffset, uint16_t(correlator));
      if (i + 1 < endStructure) header[formatOffset] |= chained | continueOnError;
    }
    correlator = nextCorrelator(correlator);
  }
  const size_t end = endStructure < structures_.size() ? structures_[endStructure] : size_;
  return ByteView(buffer_).first(end).subspan(structures_[commands_[first]]);
}

size_t RequestWriter::endOf(size_t structure) const {
  return structure + 1 < structures_.size() ? structures_[structure + 1] : size_;
}

uint64_t RequestWriter::send(size_t first, size_t last, Transport& transport) {
  const ByteView request = chain(first, last);
  const size_t base = structures_[commands_[first]];
  const size_t end = base + request.size();
  uint64_t sent = request.size();
  size_t done = base;
  for (const Streamed& value : streamed_) {
    const size_t start = structures_[value.structure];
    if (start < base || start >= end) continue;
    const size_t stored = endOf(value.structure);
    if (value.length == openEnded) {
      transport.send(ByteView(buffer_).subspan(done, start - done));
      sent += sendOpenEnded(transport, value, ByteView(buffer_).subspan(start, stored - start)) -
              (stored - start);
      done = stored;
      continue;
    }
    transport.send(ByteView(buffer_).subspan(done, stored - done));
    sendStreamed(transport, value, stored - start);
    const uint64_t whole = stored - start + value.length;
    constexpr size_t capacity = longestLength - segmentHeaderSize;
    if (whole > longestLength)
      sent += (whole - longestLength + capacity - 1) / capacity * segmentHeaderSize;
    sent += value.length;
    done = stored;
  }
  if (done < end) transport.send(ByteView(buffer_).subspan(done, end - done));
  return sent;
}

// The first segment holds the stored bytes and as many of the value's as fit; each further one a
// header of its own. The segments go out through a bounded buffer.
void RequestWriter::sendStreamed(Transport& transport, const Streamed& value, size_t stored) {
  constexpr size_t capacity = longestLength - segmentHeaderSize;
  constexpr size_t segmentsAtOnce = 8;
  Bytes out;
  out.reserve(segmentsAtOnce * longestLength);
  uint64_t left = value.length;
  size_t segmentLeft = longestLength - stored;  // room in the segment being filled
  const auto flush = [&] {
    transport.send(out);
    out.clear();
  };
  const Zrc rc = value.pump([&](ByteView piece) {
    if (piece.size() > left) return Zrc::ValueTooLong;
    while (!piece.empty()) {
      if (segmentLeft == 0) {
        // Every byte after these that the value still has.
        const uint64_t rest = left;
        const size_t size = size_t(std::min<uint64_t>(rest, capacity));
        uint8_t header[segmentHeaderSize];
        store16(header, (size + segmentHeaderSize) | (rest > capacity ? moreFollows : 0));
        out.insert(out.end(), std::begin(header), std::end(header));
        segmentLeft = size;
      }
      const size_t count = std::min(piece.size(), segmentLeft);
      out.insert(out.end(), piece.begin(), piece.begin() + ptrdiff_t(count));
      piece = piece.subspan(count);
      segmentLeft -= count;
      left -= count;
      if (out.size() >= segmentsAtOnce * longestLength - longestLength) flush();
    }
    return Zrc::Ok;
  });
  if (failed(rc) || left > 0) throw Failure(communicationError, {"send", "a value was cut short"});
  if (!out.empty()) flush();
}

// A value whose length is not known ahead: a segment goes out once the next byte shows that
// another follows, and the last one says that it is the last. Gives the bytes sent.
uint64_t RequestWriter::sendOpenEnded(Transport& transport, const Streamed& value,
                                      ByteView stored) {
  constexpr size_t segmentsAtOnce = 8;
  Bytes out;
  out.reserve((segmentsAtOnce + 1) * longestLength);
  out.assign(stored.begin(), stored.end());
  size_t header = 0;               // where the segment being filled has its length
  size_t segment = stored.size();  // its bytes so far, its header included
  uint64_t sent = 0;
  const Zrc rc = value.pump([&](ByteView piece) {
    while (!piece.empty()) {
      if (segment == longestLength) {
        store16(&out[header], moreFollows | longestLength);
        if (out.size() >= segmentsAtOnce * longestLength) {
          transport.send(out);
          sent += out.size();
          out.clear();
        }
        header = out.size();
        out.resize(out.size() + segmentHeaderSize);
        segment = segmentHeaderSize;
      }
      const size_t count = std::min(piece.size(), longestLength - segment);
      out.insert(out.end(), piece.begin(), piece.begin() + ptrdiff_t(count));
      piece = piece.subspan(count);
      segment += count;
    }
    return Zrc::Ok;
  });
  if (rc == Zrc::Cancelled && undo_) {
    std::ranges::copy(undo_->second, buffer_.begin() + ptrdiff_t(undo_->first));
  } else if (failed(rc)) {
    throw Failure(communicationError, {"send", "a value was cut short"});
  }
  store16(&out[header], segment);
  transport.send(out);
  return sent + out.size();
}

// As `dropAfter(0)`, without the search of the values pumped that it keeps none of.
void RequestWriter::clear() {
  if (buffer_.size() > largestKeptBuffer) *this = RequestWriter();
  open_.clear();
  undo_.reset();
  opening_.reset();
  streamed_.clear();
  if (commands_.empty()) return;
  shrinkTo(structures_[commands_.front()]);
  structures_.erase(structures_.begin() + ptrdiff_t(commands_.front()), structures_.end());
  commands_.clear();
}

// Only the bytes that requests were written into: the rest of the buffer never held any.
void RequestWriter::wipe() {
  const size_t written = std::max(written_, size_);
  if (written != 0) explicit_bzero(buffer_.data(), written);
}

void joinPieces(Bytes& data, DataPieces& pieces) noexcept {
  if (pieces.count == 0) return;
  // Each piece lies after the place it moves to, so each moves towards the start once.
  size_t size = 0;
  for (const DataPieces::Piece& piece : std::span(pieces.pieces).first(pieces.count)) {
    std::memmove(data.data() + size, data.data() + piece.offset, piece.length);
    size += piece.length;
  }
  data.resize(size);
  pieces.count = 0;
}

// A block that took the buffer gives it back through keepBlockBuffer once its rows are read: the
// room is then read into again without an allocation. A smaller spare is grown, so that no more
// buffers go round than a cursor's blocks hold.
void ReplyReader::takeReadRoom() {
  readAhead_.swap(spareBlock_);
  readAhead_.clear();
  growForOverwrite(readAhead_, readRoom);
}

// The block's segments are walked where they lie, as `readData` would read them. One that is not
// at hand whole, or bytes at hand beyond it, leave it to the copy.
bool ReplyReader::lendReadRoom(ReplyObject& object, uint64_t left) {
  // A smaller block is cheap to copy, and would hold the whole room for its few bytes.
  if (left < readRoom / 2 || left > unread_.size()) return false;
  const uint8_t* const start = unread_.data();
  const uint8_t* const end = start + unread_.size();
  const uint8_t* at = start;
  size_t segmentLeft = segmentLeft_;
  bool continued = continued_;
  DataPieces found;
  while (left > 0) {
    if (segmentLeft == 0) {
      if (!continued || size_t(end - at) < segmentHeaderSize) return false;
      const uint16_t length = load16(at);
      const size_t size = length == moreFollows ? longestLength : length & longestLength;
      if (size < segmentHeaderSize) return false;  // the general way says what is wrong with it
      continued = (length & moreFollows) != 0;
      segmentLeft = size - segmentHeaderSize;
      at += segmentHeaderSize;
      continue;
    }
    const size_t count = size_t(std::min<uint64_t>(left, segmentLeft));
    if (count > size_t(end - at) || found.count == DataPieces::most) return false;
    found.pieces[found.count++] = {uint32_t(at - readAhead_.data()), uint32_t(count)};
    at += count;
    segmentLeft -= count;
    left -= count;
  }
  if (segmentLeft != 0 || continued || at != end) return false;

  Bytes former = std::exchange(object.data, std::move(readAhead_));
  readAhead_ = Bytes();
  if (!keepBlockBuffer(former)) keepBuffer(former);
  object.pieces = found;
  bytesReceived_ += size_t(end - start);
  unread_ = {};
  segmentLeft_ = 0;
  continued_ = false;
  return true;
}

void ReplyReader::receiveMore(ByteSpan to) {
  restoreReadRoom();
  bytesReceived_ += to.size();
  while (!to.empty()) {
    // A read as large as the read-ahead goes straight to where it is wanted, and what comes
    // after it, as the next segment's header, into the read-ahead in the same call.
    if (unread_.empty() && to.size() >= readAhead_.size()) {
      const size_t received = transport_.receiveAhead(to, readAhead_);
      unread_ = ByteView(readAhead_).first(received - std::min(received, to.size()));
      to = to.subspan(received - unread_.size());
      continue;
    }
    if (unread_.empty()) unread_ = ByteView(readAhead_).first(transport_.receiveSome(readAhead_));
    const size_t count = std::min(to.size(), unread_.size());
    std::memcpy(to.data(), unread_.data(), count);
    unread_ = unread_.subspan(count);
    to = to.subspan(count);
  }
}

void ReplyReader::beginSegment(uint16_t length, size_t sizeOfHeader) {
  continued_ = (length & moreFollows) != 0;
  const size_t size = length == moreFollows ? longestLength : length & longestLength;
  if (size < sizeOfHeader) damaged("a structure is shorter than its header");
  segmentLeft_ = size - sizeOfHeader;
}

bool ReplyReader::structureHasMore() {
  while (segmentLeft_ == 0 && continued_) {
    uint8_t header[segmentHeaderSize];
    receive(header);
    beginSegment(load16(header), segmentHeaderSize);
  }
  return segmentLeft_ > 0;
}

void ReplyReader::readAcrossSegments(ByteSpan to) {
  while (!to.empty()) {
    if (!structureHasMore()) damaged("an object is longer than its structure");
    const size_t count = std::min(to.size(), segmentLeft_);
    receive(to.first(count));
    segmentLeft_ -= count;
    to = to.subspan(count);
  }
}

void ReplyReader::readObject(ReplyObject& object) {
  object.pieces.count = 0;
  uint8_t header[objectHeaderSize];
  read(header);
  const size_t stated = load16(header) & longestLength;
  if (stated < objectHeaderSize) damaged("an object is shorter than its header");
  uint64_t left = stated - objectHeaderSize;

  const bool extended = (load16(header) & moreFollows) != 0;
  const bool streamed = extended && left == 0;  // it runs to the end of the structure
  if (extended) {
    uint8_t digits[sizeof left];
    if (left > sizeof digits) damaged("an extended length is too long");
    const ByteSpan length(digits, left);
    read(length);
    left = streamed ? UINT64_MAX : 0;
    for (uint8_t digit : length) left = left << 8 | digit;
  }

  // The buffer grows with what arrives, never by what the length claims.
  object.codePoint = static_cast<CodePoint>(load16(header + 2));
  const bool complete =
      object.codePoint == EXTDTA ? readLobValue(object, left) : readObjectData(object, left);
  if (!complete && !streamed) damaged("an object is longer than its structure");
}

bool ReplyReader::readLobValue(ReplyObject& object, uint64_t left) {
  LobBytesBuilder value(spillDirectory_);
  const bool complete = readData(left, [&](size_t count) {
    const ByteSpan room = value.room(count);
    read(room);
    if (!value.keep(room.size())) throw Failure(communicationError, {});
    return room.size();
  });
  object.value = make<LobBytes>(value.finish());
  object.data.clear();
  return complete;
}

inline void ReplyReader::takeBuffer(ReplyObject& object) {
  if (object.codePoint == QRYDTA && spareBlock_.capacity() != 0) {
    // An object kept in place has a small buffer of its own, which waits for another object.
    keepBuffer(object.data);
    object.data = std::move(spareBlock_);
  } else if (object.data.capacity() == 0 && !spareBuffers_.empty()) {
    object.data = std::move(spareBuffers_.back());
    spareBuffers_.pop_back();
  }
}

// An object kept in place mostly stands where one of the same kind and size stood in the last
// chain, and is read over, cut to its length.
inline ByteSpan ReplyReader::roomOf(Bytes& data, size_t whole) {
  if (whole == data.size()) return data;
  if (whole < data.size()) {
    data.resize(whole);
    return data;
  }
  data.clear();
  return growForOverwrite(data, whole, whole);
}

bool ReplyReader::readObjectData(ReplyObject& object, uint64_t left) {
  if (blocks_ == Blocks::Lent && object.codePoint == QRYDTA && lendReadRoom(object, left))
    return true;
  takeBuffer(object);
  // Most objects lie whole in the bytes at hand, within the segment: those are copied at once.
  if (left <= segmentLeft_ && left <= unread_.size()) {
    read(roomOf(object.data, size_t(left)));
    return true;
  }
  object.data.clear();
  // A large object comes a segment at a time. Grown by doubling alone, a query block that a
  // cursor keeps would have near twice the room it needs, and its steps would scatter the heap:
  // the first segment gets room for the length stated, up to a few times its own, and the
  // doubling stops at that length. The buffer still grows only as the bytes arrive.
  constexpr size_t roomForAFirstSegment = 4;
  const size_t whole = size_t(std::min<uint64_t>(left, SIZE_MAX));
  return readData(left, [&](size_t count) {
    if (object.data.empty() && object.data.capacity() < whole) {
      object.data.reserve(std::min(whole, roomForAFirstSegment * count));
    }
    // The bytes are read into at once; if the read fails, the object goes with the exception.
    read(growForOverwrite(object.data, count, whole));
    return count;
  });
}

// Hands the object's bytes to `into`, a segment at a time, which reads as many as it can take.
template <class Sink>
bool ReplyReader::readData(uint64_t left, Sink&& into) {
  while (left > 0 && structureHasMore()) {
    left -= into(size_t(std::min<uint64_t>(left, segmentLeft_)));
  }
  return left == 0;
}

// The structures of the chain that lie whole in the bytes at hand, as a reply's mostly do, each of
// one segment: their objects are taken where they lie, each of a plain length and none a LOB
// value, as `readObject` reads them. At a structure that is not at hand whole, or not as the
// general way would take it, nothing of it is taken; at an object of another kind, or one that
// its structure can't hold, the structure's header is, and the general way goes on from that
// object and says what is wrong with it.
ReplyReader::InHand ReplyReader::takeInHand(Vector<ReplyObject>& objects, ChainPlace& place,
                                            uint8_t& format) {
  const uint8_t* at = unread_.data();
  const uint8_t* const last = at + unread_.size();
  // What was taken, up to `to`, leaves the bytes at hand.
  const auto settle = [&](const uint8_t* to, InHand how) {
    const size_t taken = size_t(to - unread_.data());
    unread_ = unread_.subspan(taken);
    bytesReceived_ += taken;
    return how;
  };
  for (;;) {
    if (size_t(last - at) < headerSize) return settle(at, InHand::Apart);
    const uint16_t length = load16(at);
    const uint8_t type = at[formatOffset] & typeMask;
    if ((length & moreFollows) != 0 || length < headerSize || length > size_t(last - at) ||
        at[2] != magic || (type != replyType && type != objectType)) {
      return settle(at, InHand::Apart);
    }
    size_t command = place.command;
    size_t correlator = place.correlator;
    for (const size_t stated = load16(at + correlatorOffset); correlator != stated;) {
      if (++command == place.commandCount) return settle(at, InHand::Apart);
      correlator = nextCorrelator(correlator);
    }
    place.command = command;
    place.correlator = correlator;
    format = at[formatOffset];
    const uint8_t* const end = at + length;
    at += headerSize;
    while (at != end) {
      const uint16_t stated = load16(at);
      const auto codePoint = static_cast<CodePoint>(load16(at + 2));
      if (size_t(end - at) < objectHeaderSize || (stated & moreFollows) != 0 ||
          stated < objectHeaderSize || stated > size_t(end - at) || codePoint == EXTDTA) {
        segmentLeft_ = size_t(end - at);
        continued_ = false;
        return settle(at, InHand::InStructure);
      }
      ReplyObject& object =
          place.used < objects.size() ? objects[place.used] : objects.emplace_back();
      ++place.used;
      object.command = command;
      object.codePoint = codePoint;
      object.pieces.count = 0;
      takeBuffer(object);
      const ByteSpan room = roomOf(object.data, stated - objectHeaderSize);
      if (!room.empty()) std::memcpy(room.data(), at + objectHeaderSize, room.size());
      at += stated;
    }
    if ((format & chained) == 0) return settle(at, InHand::ChainEnded);
  }
}

Vector<ReplyObject> ReplyReader::readChain(size_t commandCount, Blocks blocks) {
  blocks_ = blocks;
  // The last chain's objects are read into again, with the buffers that they kept.
  Vector<ReplyObject> objects = std::move(spareChain_);
  ChainPlace place{.commandCount = commandCount, .correlator = correlatorOf(0)};
  // The first bytes of the chain come as the general way's first read would bring them.
  if (unread_.empty()) {
    restoreReadRoom();
    unread_ = ByteView(readAhead_).first(transport_.receiveSome(readAhead_));
  }
  uint8_t format = 0;
  for (;;) {
    const InHand taken = takeInHand(objects, place, format);
    if (taken == InHand::ChainEnded) break;
    if (taken == InHand::Apart) {
      uint8_t header[headerSize];
      receive(header);
      const uint8_t type = header[formatOffset] & typeMask;
      if (header[2] != magic || (type != replyType && type != objectType)) {
        damaged("the peer does not speak DRDA");
      }
      for (const size_t stated = load16(header + correlatorOffset); place.correlator != stated;) {
        if (++place.command == commandCount) damaged("a reply belongs to no request");
        place.correlator = nextCorrelator(place.correlator);
      }
      format = header[formatOffset];
      beginSegment(load16(header), headerSize);
    }
    // Each object is read where it is kept: a chain of many rows' replies moves none of them.
    while (structureHasMore()) {
      ReplyObject& object =
          place.used < objects.size() ? objects[place.used] : objects.emplace_back();
      ++place.used;
      object.command = place.command;
      readObject(object);
    }
    if ((format & chained) == 0) break;
  }
  if (place.used < objects.size()) {
    for (ReplyObject& spare : std::span(objects).subspan(place.used)) keepBuffer(spare.data);
    objects.resize(place.used);
  }
  return objects;
}

void ReplyReader::keepBuffer(Bytes& buffer) noexcept {
  if (buffer.capacity() == 0 || buffer.capacity() > largestSpare ||
      spareBuffers_.size() == spareBuffers_.capacity())
    return;
  buffer.clear();
  spareBuffers_.push_back(std::move(buffer));
}

// Only buffers of small objects are kept, and only so many, so that what the connection holds
// between its requests stays small. A chain while none is kept is kept whole, its objects in place
// with their buffers and bytes, for the next chain to be read into; another gives its buffers to
// the spares.
void ReplyReader::recycle(Vector<ReplyObject>& objects) noexcept {
  try {
    if (spareBuffers_.capacity() == 0) spareBuffers_.reserve(mostSpares);
  } catch (const std::bad_alloc&) {
    objects.clear();  // nothing is kept
    return;
  }
  if (!spareChain_.empty() || objects.empty()) {
    for (ReplyObject& object : objects) keepBuffer(object.data);
    objects.clear();
    return;
  }
  size_t index = 0;
  for (ReplyObject& object : objects) {
    object.value.reset();
    if (object.data.capacity() > largestSpare || index++ >= mostSpares) Bytes().swap(object.data);
  }
  spareChain_ = std::move(objects);
  objects.clear();
}

}  // namespace zn8::drda
