// Framing. Commands and objects travel in data stream structures (DSS), which are chained into one
// exchange and continued in segments when they are long.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "platform/drda/code_points.h"
#include "platform/drda/drda.h"
#include "platform/drda/transport.h"
#include "platform/os/lob_bytes.h"

namespace zn8::drda {

// The layout of a DSS, which the transport of the encrypted-data mechanisms takes apart too.
namespace dss {
// A DSS header: length, magic byte, format, correlator.
inline constexpr size_t headerSize = 6;
inline constexpr size_t formatOffset = 3;
inline constexpr size_t correlatorOffset = 4;
inline constexpr uint8_t magic = 0xD0;

inline constexpr uint8_t chained = 0x40;
inline constexpr uint8_t continueOnError = 0x20;
inline constexpr uint8_t sameCorrelator = 0x10;
inline constexpr uint8_t typeMask = 0x0F;
inline constexpr uint8_t requestType = 1;
inline constexpr uint8_t replyType = 2;
inline constexpr uint8_t objectType = 3;
inline constexpr uint8_t encryptedObjectType = 4;

inline constexpr size_t longestLength = 0x7FFF;
inline constexpr uint16_t moreFollows = 0x8000;  // another segment, or an extended length
inline constexpr size_t segmentHeaderSize = 2;
inline constexpr size_t objectHeaderSize = 4;
}  // namespace dss

// Builds a chain of commands, each with its objects, in one buffer. A long value can be left out
// of the buffer: its bytes are pumped from their source into the socket as the exchange is sent.
class RequestWriter {
 public:
  void beginCommand(CodePoint command);
  // A whole command of one segment, as `beginCommand` and its `end` wrote it before.
  void putCommand(ByteView written);
  // An object that belongs to the last command.
  void beginObject(CodePoint object);
  // A parameter inside a command or object.
  void begin(CodePoint parameter);
  void end();

  void putBytes(ByteView bytes);
  // The open object, the last of its structure, ends with `length` bytes that `pump` gives when
  // the exchange is sent, in continuation segments as they come. With `openEnded` the length is
  // not known before the last byte: the object then runs to the end of its structure.
  static constexpr uint64_t openEnded = UINT64_MAX;
  void streamRest(uint64_t length, ValuePump pump);
  // The open object's rest is to be pumped.
  bool streaming() const { return opening_.has_value(); }
  template <class Integer>
  void put(Integer value) {
    store(extend(sizeof value), value);
  }
  // Writes over an integer that was put at `offset`.
  template <class Integer>
  void putAt(size_t offset, Integer value) {
    store(&buffer_[offset], value);
  }

  // A pump of an open-ended value that answers Zrc::Cancelled gives the value up: it ends short,
  // and `replacement` is written over the bytes at `offset`, which follow it, to undo what the
  // request did.
  void undoGivenUpWith(size_t offset, ByteView replacement) {
    undo_ = {offset, Bytes(replacement.begin(), replacement.end())};
  }
  void bytesParameter(CodePoint parameter, ByteView bytes);
  template <class Integer>
  void parameter(CodePoint codePoint, Integer value) {
    begin(codePoint);
    put(value);
    end();
  }

  // Lends the free space, at least `room` bytes, to a writer that `commit`s what it used.
  WriteWindow window(size_t room) {
    if (buffer_.size() - size_ < room) grow(room);
    return {buffer_.data() + size_, buffer_.data() + buffer_.size()};
  }
  void commit(const WriteWindow& used) { size_ = static_cast<size_t>(used.next - buffer_.data()); }

  size_t size() const { return size_; }
  ByteView since(size_t offset) const { return ByteView(buffer_).first(size_).subspan(offset); }
  void truncate(size_t offset);

  size_t commandCount() const { return commands_.size(); }

  // The last command as far as it is written, its parameters that are still open included. The
  // rows of an array differ only in their values: each writes its command's head again by one copy.
  struct Head {
    Bytes bytes;
    Vector<size_t> structures;  // the offsets in `bytes` of its DSS headers
    Vector<size_t> open;        // and of the lengths still to be filled in
  };
  // None while a value of the command is pumped: its bytes are not all here.
  std::optional<Head> headOfLastCommand() const;
  // Begins a command with `head`, which it continues as its own; with `bytes`, of the head's
  // size, in place of the head's own.
  void repeat(const Head& head);
  void repeat(const Head& head, ByteView bytes);
  // The last command whole, where it has `structures` structures, all ended, none streamed and
  // none cut into segments; empty where it is not such a one.
  ByteView lastCommandEnded(size_t structures) const;
  // Ends what is open of the last command where its lengths are already those that `end` would
  // write: a command copied from one that ended where this one ends.
  void endAsWritten() { open_.clear(); }
  // A command as written: its length, code point and parameters, as far as its first segment goes.
  ByteView command(size_t index) const;
  // That command's code point alone.
  CodePoint codePoint(size_t index) const {
    const uint8_t* at = &buffer_[structures_[commands_[index]] + dss::headerSize + 2];
    return static_cast<CodePoint>(at[0] << 8 | at[1]);
  }
  // Keeps only the first `count` commands.
  void dropAfter(size_t count);
  // Numbers and chains the commands from `first` up to `last` as one exchange.
  ByteView chain(size_t first, size_t last);
  // Sends the exchange that `chain` made of them, with the values that are pumped; gives the
  // bytes sent. A pump that fails or gives other than its length leaves the stream unusable.
  uint64_t send(size_t first, size_t last, Transport& transport);

  void clear();
  // For a buffer that held a password.
  void wipe();

 private:
  // In the protocol's byte order, big-endian: one swap and one store.
  template <class Integer>
  static void store(uint8_t* to, Integer value) {
    static_assert(std::endian::native == std::endian::little);
    auto word = static_cast<std::make_unsigned_t<Integer>>(value);
    if constexpr (sizeof word == 2) {
      word = __builtin_bswap16(word);
    } else if constexpr (sizeof word == 4) {
      word = __builtin_bswap32(word);
    } else if constexpr (sizeof word == 8) {
      word = __builtin_bswap64(word);
    }
    std::memcpy(to, &word, sizeof word);
  }
  uint8_t* extend(size_t count) {
    uint8_t* start = window(count).next;
    size_ += count;
    return start;
  }
  void grow(size_t room);
  // The end of what is written moves back; the furthest it reached is kept for `wipe`.
  void shrinkTo(size_t offset) {
    written_ = std::max(written_, size_);
    size_ = offset;
  }
  void insertGap(size_t offset, size_t count);
  void beginStructure(uint8_t type);
  void endStructure();

  struct Streamed {
    size_t structure = 0;  // index into `structures_`; its bytes follow the stored ones
    uint64_t length = 0;
    ValuePump pump;
  };
  void sendStreamed(Transport& transport, const Streamed& value, size_t stored);
  uint64_t sendOpenEnded(Transport& transport, const Streamed& value, ByteView stored);
  size_t endOf(size_t structure) const;

  Bytes buffer_;
  size_t size_ = 0;
  size_t written_ = 0;  // the furthest `size_` reached before it last moved back
  Vector<Streamed> streamed_;
  std::optional<Streamed> opening_;  // the value of the object being written, until it ends
  std::optional<std::pair<size_t, Bytes>> undo_;
  Vector<size_t> structures_;  // offsets of the DSS headers
  Vector<size_t> commands_;    // indexes into `structures_`
  Vector<size_t> open_;        // offsets of the lengths still to be filled in
};

// Where the data of an object lie in a receive buffer that the object took whole, rather than
// have them copied out: a segment's share each, in their order. None: the data fill `data` alone.
struct DataPieces {
  struct Piece {
    uint32_t offset = 0;
    uint32_t length = 0;
  };
  // A buffer of a read's room holds at most so many segments' shares of one object.
  static constexpr size_t most = 4;
  std::array<Piece, most> pieces{};
  uint8_t count = 0;
};

// Moves the pieces of `data` together to its start, so that it holds the object's data alone.
void joinPieces(Bytes& data, DataPieces& pieces) noexcept;

struct ReplyObject {
  size_t command = 0;  // its command's position in the exchange
  CodePoint codePoint{};
  Bytes data;
  // Where a query block that took the receive buffer has its data in `data`.
  DataPieces pieces;
  // The data of an EXTDTA, which may be spilled beyond memory; apart, so that the many objects
  // of other kinds stay small to move and to destroy.
  Owned<LobBytes> value;
};

// A query block as its reply brought it: its bytes, or the receive buffer that holds them where
// they were received, to be joined once whatever had to go ahead of the copy has gone.
struct QueryBlock {
  Bytes bytes;
  DataPieces pieces;
  Bytes& joined() {
    joinPieces(bytes, pieces);
    return bytes;
  }
};

// Reads the replies of an exchange. Large objects are received straight into their own buffers;
// a LOB value beyond a threshold goes on from the socket into a spill file.
class ReplyReader {
 public:
  // A LOB value that outgrows memory's share goes to a spill file in `spillDirectory`.
  explicit ReplyReader(Transport& transport, std::string_view spillDirectory = lobSpillDirectory())
      : transport_(transport), spillDirectory_(spillDirectory) {
    growForOverwrite(readAhead_, readRoom);
  }

  // How a query block whose bytes have all been received in the buffer that the reader reads
  // into, and end there, is taken: copied out, or (`Lent`) in that buffer, which the block then
  // takes with it, its segments' shares in place, for the reader to read on into another. A reply
  // that the caller will answer with another request before it reads the rows is read so: the
  // copy then waits until the request has gone (see `joinPieces`).
  enum class Blocks : uint8_t { Copied, Lent };
  Vector<ReplyObject> readChain(size_t commandCount, Blocks blocks = Blocks::Copied);
  uint64_t bytesReceived() const { return bytesReceived_; }
  // Takes back the buffers of replies that have been read, for the objects of the next chains:
  // a request of many rows has a small reply to each.
  void recycle(Vector<ReplyObject>& objects) noexcept;
  // Takes `buffer`, of a query block whose rows are no longer needed, for the next block's data,
  // unless one is kept already: a cursor's blocks are then received without an allocation each.
  // Gives whether it took it.
  bool keepBlockBuffer(Bytes& buffer) noexcept {
    if (spareBlock_.capacity() != 0) return false;
    buffer.clear();
    spareBlock_ = std::move(buffer);
    return true;
  }

 private:
  // Most reads are met by the bytes already received, in the segment at hand.
  void receive(ByteSpan to) {
    if (to.size() > unread_.size()) return receiveMore(to);
    if (to.empty()) return;
    bytesReceived_ += to.size();
    std::memcpy(to.data(), unread_.data(), to.size());
    unread_ = unread_.subspan(to.size());
  }
  void receiveMore(ByteSpan to);
  // The buffer that the reader reads into, at its whole size again after a block took it.
  void restoreReadRoom() {
    if (readAhead_.size() != readRoom) [[unlikely]]
      takeReadRoom();
  }
  void takeReadRoom();
  // Gives `object` the buffer that holds its data, whole in the bytes at hand and ending them.
  bool lendReadRoom(ReplyObject& object, uint64_t left);
  void beginSegment(uint16_t length, size_t headerSize);
  bool structureHasMore();
  void read(ByteSpan to) {
    if (to.size() > segmentLeft_) return readAcrossSegments(to);
    receive(to);
    segmentLeft_ -= to.size();
  }
  void readAcrossSegments(ByteSpan to);
  // Into `object`, which is new or kept in place, its data's bytes of no more use.
  void readObject(ReplyObject& object);
  // The data of an EXTDTA and of any other object, `left` bytes of it; false when the structure
  // ends first.
  bool readLobValue(ReplyObject& object, uint64_t left);
  bool readObjectData(ReplyObject& object, uint64_t left);
  // Gives `object` a buffer kept for its kind, where it has none of its own.
  void takeBuffer(ReplyObject& object);
  // `data` cut or grown to `whole` bytes, of which none is kept.
  static ByteSpan roomOf(Bytes& data, size_t whole);
  // Where a chain's reading stands: the objects used, and the command whose replies come, with
  // its correlator.
  struct ChainPlace {
    size_t commandCount = 0;
    size_t used = 0;
    size_t command = 0;
    size_t correlator = 0;
  };
  enum class InHand : uint8_t {
    ChainEnded,   // the last structure of the chain was taken
    InStructure,  // the general way goes on inside the structure whose header was taken
    Apart,        // it goes on from the next structure's header
  };
  // Takes what it can of the chain from the bytes at hand, into `objects`; `format` is the format
  // byte of the last structure whose header it took.
  InHand takeInHand(Vector<ReplyObject>& objects, ChainPlace& place, uint8_t& format);
  template <class Sink>
  bool readData(uint64_t left, Sink&& into);
  // Takes `buffer` among the spares when it is small and there is room for it.
  void keepBuffer(Bytes& buffer) noexcept;

  static constexpr size_t largestSpare = 512, mostSpares = 1024;
  // Room for a whole reply to a fetch of one default query block, with its headers and its
  // segments' headers: a chain whose bytes have all arrived is taken in one read.
  static constexpr size_t readRoom = defaultQueryBlockSize + 4096;

  Transport& transport_;
  std::string_view spillDirectory_;
  Bytes readAhead_;  // its whole size, not cleared: the bytes read and not yet taken lie in it
  ByteView unread_;
  size_t segmentLeft_ = 0;
  bool continued_ = false;
  Blocks blocks_ = Blocks::Copied;  // of the chain being read
  uint64_t bytesReceived_ = 0;
  Vector<Bytes> spareBuffers_;  // each small and empty, for the data of an object
  // The last chain's objects, whose bytes are of no more use, those of them first with small
  // buffers of their own.
  Vector<ReplyObject> spareChain_;
  // Empty, for the data of the next query block, or of the reader's room after a block took it.
  Bytes spareBlock_;
};

}  // namespace zn8::drda
