// The encrypted-data mechanisms encipher the objects of requests and replies, each whole, in a
// structure of its own type, so that commands and reply messages stay readable. This transport does
// it below the framing: it takes the structures apart, enciphers or deciphers the body of each
// object structure, and frames the result again.
#include <algorithm>
#include <cstring>

#include "platform/drda/failure.h"
#include "platform/drda/framing.h"
#include "platform/drda/security.h"

namespace zn8::drda {
namespace {

using namespace dss;

uint16_t load16(const uint8_t* from) { return static_cast<uint16_t>(from[0] << 8 | from[1]); }

// High byte first, the order that `load16` reads.
void append16(Bytes& to, size_t value) {
  to.push_back(static_cast<uint8_t>(value >> 8));
  to.push_back(static_cast<uint8_t>(value));
}

// One structure: its header, with the length and the type to be set, and its whole body.
struct Structure {
  // The length bytes in here go stale once the body is enciphered or deciphered; `appendFramed`
  // works the length out anew from the body.
  uint8_t header[headerSize] = {};
  Bytes body;

  uint8_t type() const { return header[formatOffset] & typeMask; }
  void setType(uint8_t type) {
    header[formatOffset] = static_cast<uint8_t>((header[formatOffset] & ~typeMask) | type);
  }
};

// Frames a body again, in segments when it is long.
void appendFramed(Bytes& to, const Structure& structure) {
  // The first length word counts the header as well as the data. A body of exactly `longestLength`
  // bytes therefore does not fit: its last `headerSize` bytes go into a second segment, whose
  // length word is `headerSize + segmentHeaderSize` without `moreFollows`.
  const size_t total = headerSize + structure.body.size();
  const size_t first = std::min(total, longestLength);
  append16(to, total <= longestLength ? total : moreFollows | longestLength);
  // Starts at 2 to skip the old length, which has just been written afresh.
  to.insert(to.end(), structure.header + 2, structure.header + headerSize);
  ByteView rest(structure.body);
  to.insert(to.end(), rest.begin(), rest.begin() + static_cast<ptrdiff_t>(first - headerSize));
  rest = rest.subspan(first - headerSize);
  while (!rest.empty()) {
    const size_t size = std::min(rest.size(), longestLength - segmentHeaderSize);
    const bool more = size < rest.size();
    append16(to, (size + segmentHeaderSize) | (more ? moreFollows : 0));
    to.insert(to.end(), rest.begin(), rest.begin() + static_cast<ptrdiff_t>(size));
    rest = rest.subspan(size);
  }
}

size_t segmentSize(uint16_t length, size_t sizeOfHeader) {
  // A length word with nothing but the `moreFollows` bit stands for a full segment.
  const size_t size = length == moreFollows ? longestLength : length & longestLength;
  // Without this check the subtraction below would wrap round to a huge size.
  if (size < sizeOfHeader) damaged("a structure is shorter than its header");
  return size - sizeOfHeader;
}

// Sits between the framing and the inner transport. Both directions take a structure apart into
// one joined body, run the cipher over object structures only, and frame the result again, since
// its length may have changed. The views `pending_` and `unread_` point into the object's own
// buffers, so it must not be copied or moved.
class EncryptingTransport final : public Transport {
 public:
  EncryptingTransport(Owned<Transport> inner, SessionCipher cipher)
      : inner_(std::move(inner)), cipher_(std::move(cipher)) {}

  ~EncryptingTransport() override {
    if (!plain_.empty()) explicit_bzero(plain_.data(), plain_.size());
  }

  // `bytes` must hold whole structures. The output is gathered before anything is sent, so a
  // damaged request fails without a part of it reaching the server.
  void send(ByteView bytes) override {
    Bytes out;
    while (!bytes.empty()) {
      Structure structure;
      const auto take = [&](ByteSpan to) {
        if (bytes.size() < to.size()) damaged("a request ends inside a structure");
        std::memcpy(to.data(), bytes.data(), to.size());
        bytes = bytes.subspan(to.size());
      };
      readStructure(structure, take);
      if (structure.type() == objectType) {
        structure.body = cipher_.encrypt(structure.body);
        // The changed type is what tells the receiver to decipher the body; structures of other
        // types go out with body and type as they were.
        structure.setType(encryptedObjectType);
      }
      appendFramed(out, structure);
    }
    inner_->send(out);
  }

  void ensureOpen() override { inner_->ensureOpen(); }

  // Hands out at most the rest of one structure, so a caller may get fewer bytes than it has room
  // for and has to ask again.
  size_t receiveSome(ByteSpan buffer) override {
    if (unread_.empty()) receiveStructure();
    const size_t count = std::min(buffer.size(), unread_.size());
    std::memcpy(buffer.data(), unread_.data(), count);
    unread_ = unread_.subspan(count);
    return count;
  }

 private:
  // Joins all segments into one body, because the cipher works on a whole object and not on its
  // segments. `take` fills exactly the span it is given or throws, whether from a request in
  // memory or from the inner transport.
  template <class Take>
  static void readStructure(Structure& structure, Take take) {
    take(structure.header);
    if (structure.header[2] != magic) damaged("the peer does not speak DRDA");
    uint16_t length = load16(structure.header);
    size_t size = segmentSize(length, headerSize);
    for (;;) {
      const size_t at = structure.body.size();
      structure.body.resize(at + size);
      take(ByteSpan(structure.body).subspan(at));
      if ((length & moreFollows) == 0) return;
      uint8_t next[segmentHeaderSize];
      take(next);
      length = load16(next);
      size = segmentSize(length, segmentHeaderSize);
    }
  }

  // Called only when `unread_` is empty, as `plain_` is overwritten here.
  void receiveStructure() {
    Structure structure;
    readStructure(structure, [&](ByteSpan to) { receiveExactly(to); });
    if (structure.type() == encryptedObjectType) {
      structure.body = cipher_.decrypt(structure.body);
      structure.setType(objectType);
    }
    // The wipe must come before `clear`, which sets the size to 0 and would leave nothing for it
    // to cover.
    if (!plain_.empty()) explicit_bzero(plain_.data(), plain_.size());
    plain_.clear();
    appendFramed(plain_, structure);
    // Set last, because appending may move the storage of `plain_`.
    unread_ = plain_;
  }

  void receiveExactly(ByteSpan to) {
    while (!to.empty()) {
      if (pending_.empty()) {
        // The inner transport may deliver the start of the next structure too; those bytes wait in
        // `pending_`, and `readAhead_` is filled again only when they are used up.
        pending_ = ByteView(readAhead_).first(inner_->receiveSome(readAhead_));
      }
      const size_t count = std::min(to.size(), pending_.size());
      std::memcpy(to.data(), pending_.data(), count);
      pending_ = pending_.subspan(count);
      to = to.subspan(count);
    }
  }

  Owned<Transport> inner_;
  SessionCipher cipher_;
  std::array<uint8_t, 4096> readAhead_{};
  ByteView pending_;  // received, not yet taken apart
  Bytes plain_;
  ByteView unread_;  // of `plain_`
};

}  // namespace

Owned<Transport> encryptingData(Owned<Transport> transport, SessionCipher cipher) {
  return make<EncryptingTransport>(std::move(transport), std::move(cipher));
}

}  // namespace zn8::drda
