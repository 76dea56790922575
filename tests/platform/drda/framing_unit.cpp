// Framing of long values: a value pumped into the socket as the exchange goes out is cut into the
// same segments as one written whole, and a long value in a reply passes through a spill file to
// come back to the byte. A chain of replies is read into the objects of the one before it.
#include <gmock/gmock.h>

#include "platform/drda/code_points.h"
#include "platform/drda/failure.h"
#include "platform/drda/framing.h"

namespace zn8::test {
namespace {

using drda::RequestWriter;

// Keeps what is sent; hands out what it was given, `piece` bytes at most at a time, and where
// asked, what follows into a second buffer in the same call, as a socket does. Counts its reads.
class MemoryTransport : public drda::Transport {
 public:
  explicit MemoryTransport(Bytes replies = {}, size_t piece = 5000)
      : replies_(std::move(replies)), piece_(piece) {}
  void send(ByteView bytes) override { sent.insert(sent.end(), bytes.begin(), bytes.end()); }
  size_t receiveSome(ByteSpan buffer) override {
    ++reads;
    const size_t count = std::min({buffer.size(), replies_.size() - read_, piece_});
    if (count == 0) throw drda::Failure(drda::communicationError, {"recv"});
    std::copy_n(replies_.begin() + ptrdiff_t(read_), count, buffer.begin());
    read_ += count;
    return count;
  }
  size_t receiveAhead(ByteSpan buffer, ByteSpan after) override {
    const size_t count = receiveSome(buffer);
    if (count < buffer.size() || read_ == replies_.size()) return count;
    --reads;  // the same call
    return count + receiveSome(after);
  }
  Bytes sent;
  int reads = 0;

 private:
  Bytes replies_;
  size_t read_ = 0;
  size_t piece_;
};

Bytes valueOf(size_t size) {
  Bytes value(size);
  for (size_t i = 0; i < size; ++i) value[i] = uint8_t(i * 7 + i / 251);
  return value;
}

// A command and its LOB value, then a second command, as one exchange.
void beginExchange(RequestWriter& writer) {
  writer.beginCommand(drda::EXCSQLSTT);
  writer.parameter(drda::OUTEXP, uint8_t{0xF1});
  writer.end();
  writer.beginObject(drda::EXTDTA);
  writer.put(uint8_t{0});  // the value's null indicator
}

void endExchange(RequestWriter& writer) {
  writer.end();
  writer.beginCommand(drda::RDBCMM);
  writer.end();
}

TEST(Framing, APumpedValueGoesOutInTheSegmentsOfAWrittenOne) {
  // Around the ends of the first and the second segment, and far beyond.
  for (size_t size : {1, 32752, 32753, 65518, 65519, 300000}) {
    SCOPED_TRACE(size);
    const Bytes value = valueOf(size);
    RequestWriter whole;
    beginExchange(whole);
    whole.putBytes(value);
    endExchange(whole);
    const ByteView expected = whole.chain(0, 2);

    for (size_t piece : {size_t(1), size_t(7777), size}) {
      if (piece == 1 && size > 70000) continue;
      RequestWriter pumped;
      beginExchange(pumped);
      pumped.streamRest(size, [&](FunctionRef<Zrc(ByteView)> sink) {
        for (size_t at = 0; at < size; at += piece) {
          const Zrc rc = sink(ByteView(value).subspan(at, std::min(piece, size - at)));
          if (failed(rc)) return rc;
        }
        return Zrc::Ok;
      });
      endExchange(pumped);
      MemoryTransport transport;
      EXPECT_EQ(pumped.send(0, 2, transport), expected.size());
      EXPECT_TRUE(std::ranges::equal(transport.sent, expected)) << "in pieces of " << piece;
    }
  }
}

TEST(Framing, APumpThatGivesOtherThanItsLengthLeavesTheStreamUnusable) {
  for (const int64_t given : {99999, 100001}) {
    const Bytes value = valueOf(size_t(given));
    RequestWriter writer;
    beginExchange(writer);
    writer.streamRest(100000, [&](FunctionRef<Zrc(ByteView)> sink) { return sink(value); });
    endExchange(writer);
    MemoryTransport transport;
    EXPECT_THROW(writer.send(0, 2, transport), drda::Failure) << given;
  }
}

// A reply of one object of `size` bytes in one DSS, in continuation segments when it is long.
Bytes replyOf(uint16_t codePoint, ByteView data) {
  RequestWriter writer;
  writer.beginCommand(drda::CodePoint(codePoint));
  writer.putBytes(data);
  writer.end();
  const ByteView chained = writer.chain(0, 1);
  Bytes reply(chained.begin(), chained.end());
  reply[3] = uint8_t((reply[3] & 0xF0) | 2);  // a reply, not a request
  return reply;
}

TEST(Framing, ALongValueInAReplyPassesThroughASpillFileToTheByte) {
  for (size_t size :
       {size_t(1), LobBytes::spillThreshold, LobBytes::spillThreshold + 1, size_t(3'000'000)}) {
    SCOPED_TRACE(size);
    const Bytes value = valueOf(size);
    MemoryTransport transport(replyOf(drda::EXTDTA, value));
    drda::ReplyReader reader(transport);
    Vector<drda::ReplyObject> objects = reader.readChain(1);
    ASSERT_EQ(objects.size(), 1u);
    ASSERT_TRUE(objects[0].value);
    const LobBytes& arrived = *objects[0].value;
    EXPECT_EQ(arrived.spilled(), size > LobBytes::spillThreshold);
    ASSERT_EQ(arrived.size(), size);
    // Read back in windows that begin anywhere, past the leading byte.
    const LobRange range(arrived, 1);
    Bytes back;
    ASSERT_EQ(range.copyInto(back), Zrc::Ok);
    EXPECT_TRUE(std::ranges::equal(back, ByteView(value).subspan(1)));
    if (size > 1) {
      const std::optional<ByteView> middle = range.at(size / 2, 10);
      ASSERT_TRUE(middle);
      EXPECT_EQ((*middle)[0], value[size / 2 + 1]);
    }
  }
}

// A reply chain of one object for each of `objects`, each in a structure of its own, which its
// continuation segments follow where it is long.
Bytes chainOf(std::span<const std::pair<drda::CodePoint, Bytes>> objects) {
  RequestWriter writer;
  for (const auto& [codePoint, data] : objects) {
    writer.beginCommand(codePoint);
    writer.putBytes(data);
    writer.end();
  }
  const ByteView chained = writer.chain(0, objects.size());
  Bytes reply(chained.begin(), chained.end());
  const auto lengthAt = [&](size_t at) { return size_t(reply[at] << 8 | reply[at + 1]); };
  for (size_t at = 0; at < reply.size();) {
    reply[at + 3] = uint8_t((reply[at + 3] & 0xF0) | 2);  // a reply, not a request
    bool continued = (lengthAt(at) & 0x8000) != 0;
    at += lengthAt(at) & 0x7FFF;
    for (; continued; at += lengthAt(at) & 0x7FFF) continued = (lengthAt(at) & 0x8000) != 0;
  }
  return reply;
}

// A chain is read into the objects of the chain given back before it, which hold that chain's
// buffers and bytes: each object still has its own bytes alone, whatever stood in its place.
TEST(Framing, EachChainReadsItsOwnBytesIntoTheObjectsOfTheChainBefore) {
  using Objects = std::vector<std::pair<drda::CodePoint, Bytes>>;
  const std::vector<Objects> chains = {
      {{drda::SQLCARD, valueOf(40)}, {drda::QRYDSC, valueOf(12)}, {drda::QRYDTA, valueOf(300)}},
      // In the same places: shorter, longer, empty; the block's data in a buffer kept for it.
      {{drda::SQLCARD, valueOf(7)}, {drda::QRYDSC, valueOf(100)}, {drda::QRYDTA, {}}},
      // Fewer objects, then more, a value among them where data stood.
      {{drda::OPNQRYRM, valueOf(20)}},
      {{drda::SQLCARD, valueOf(40)},
       {drda::EXTDTA, valueOf(30)},
       {drda::QRYDTA, valueOf(600)},
       {drda::SQLCARD, valueOf(3)}},
      {{drda::SQLCARD, valueOf(2)}, {drda::QRYDSC, valueOf(12)}, {drda::SQLCARD, valueOf(9)}},
  };
  Bytes replies;
  for (const Objects& chain : chains) {
    const Bytes reply = chainOf(chain);
    replies.insert(replies.end(), reply.begin(), reply.end());
  }
  MemoryTransport transport(replies);
  drda::ReplyReader reader(transport);
  for (size_t number = 0; number < chains.size(); ++number) {
    SCOPED_TRACE(number);
    if (number == 1) {
      Bytes block;
      block.reserve(1000);
      ASSERT_TRUE(reader.keepBlockBuffer(block));
    }
    const Objects& chain = chains[number];
    Vector<drda::ReplyObject> objects = reader.readChain(chain.size());
    ASSERT_EQ(objects.size(), chain.size());
    for (size_t at = 0; at < chain.size(); ++at) {
      const auto& [codePoint, data] = chain[at];
      EXPECT_EQ(objects[at].command, at);
      EXPECT_EQ(objects[at].codePoint, codePoint);
      if (codePoint == drda::EXTDTA) {
        ASSERT_TRUE(objects[at].value);
        Bytes value;
        ASSERT_EQ(LobRange(*objects[at].value, 0).copyInto(value), Zrc::Ok);
        EXPECT_EQ(value, data);
        EXPECT_TRUE(objects[at].data.empty());
      } else {
        EXPECT_FALSE(objects[at].value);
        EXPECT_EQ(objects[at].data, data);
      }
    }
    reader.recycle(objects);
    EXPECT_TRUE(objects.empty());
  }
}

// A reply of a whole default query block spans segments; when all its bytes have arrived it is
// taken in one read, and when they come a piece at a time it still comes to the byte.
TEST(Framing, AWholeBlockThatHasArrivedIsTakenInOneRead) {
  const Bytes block = valueOf(defaultQueryBlockSize);
  for (const size_t piece : {SIZE_MAX, size_t(5000)}) {
    SCOPED_TRACE(piece);
    MemoryTransport transport(replyOf(drda::QRYDTA, block), piece);
    drda::ReplyReader reader(transport);
    Vector<drda::ReplyObject> objects = reader.readChain(1);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].data, block);
    if (piece == SIZE_MAX) {
      EXPECT_EQ(transport.reads, 1);
    }
  }
}

// A block whose bytes have all arrived, and end the bytes at hand, takes the buffer that they came
// in where the reader lends it: the next chains are read into other buffers, and each block's bytes
// stay its own until it is joined, after them. A block given back gives the reader its room again.
// Any other block is copied out, as where nothing is lent.
TEST(Framing, AWholeBlockAtHandKeepsTheBufferItCameInAcrossTheNextReads) {
  using Objects = std::vector<std::pair<drda::CodePoint, Bytes>>;
  const Bytes whole = valueOf(defaultQueryBlockSize);
  Bytes other = whole;
  std::ranges::reverse(other);
  const size_t oneReply = replyOf(drda::QRYDTA, whole).size();
  const struct {
    const char* what;
    std::vector<Objects> chains;
    size_t piece;  // the most that one read brings
    bool lent;
  } cases[] = {
      {"each reply whole in a read",
       {{{drda::QRYDTA, whole}}, {{drda::QRYDTA, other}}, {{drda::QRYDTA, whole}}},
       oneReply,
       true},
      {"in pieces",
       {{{drda::QRYDTA, whole}}, {{drda::QRYDTA, other}}, {{drda::QRYDTA, whole}}},
       5000,
       false},
      {"more of the chain after the block",
       {{{drda::QRYDTA, whole}, {drda::SQLCARD, valueOf(40)}},
        {{drda::QRYDTA, other}, {drda::SQLCARD, valueOf(9)}},
        {{drda::QRYDTA, whole}, {drda::SQLCARD, valueOf(3)}}},
       SIZE_MAX,
       false},
      {"small blocks",
       {{{drda::QRYDTA, valueOf(3000)}},
        {{drda::QRYDTA, valueOf(2000)}},
        {{drda::QRYDTA, valueOf(1000)}}},
       3100,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes replies;
    for (const Objects& chain : c.chains) {
      const Bytes reply = chainOf(chain);
      replies.insert(replies.end(), reply.begin(), reply.end());
    }
    MemoryTransport transport(replies, c.piece);
    drda::ReplyReader reader(transport);
    std::vector<Vector<drda::ReplyObject>> read;
    const auto readNext = [&] {
      read.push_back(
          reader.readChain(c.chains[read.size()].size(), drda::ReplyReader::Blocks::Lent));
    };
    const auto expectChain = [&](size_t number) {
      SCOPED_TRACE(number);
      Vector<drda::ReplyObject>& objects = read[number];
      ASSERT_EQ(objects.size(), c.chains[number].size());
      EXPECT_EQ(objects[0].pieces.count != 0, c.lent);
      for (size_t at = 0; at < objects.size(); ++at) {
        joinPieces(objects[at].data, objects[at].pieces);
        EXPECT_EQ(objects[at].codePoint, c.chains[number][at].first);
        EXPECT_TRUE(objects[at].data == c.chains[number][at].second);
      }
    };
    readNext();
    readNext();
    expectChain(0);
    reader.keepBlockBuffer(read[0][0].data);
    readNext();
    expectChain(1);
    expectChain(2);
    EXPECT_EQ(reader.bytesReceived(), replies.size());
  }
}

}  // namespace
}  // namespace zn8::test
