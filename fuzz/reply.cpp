// Feeds arbitrary bytes to the protocol layer as a server's replies. The first byte chooses the
// request that they answer, and the kind of server.
#include <algorithm>
#include <cstring>

#include "platform/drda/session.h"
#include "platform/sqlca.h"

namespace zn8 {
namespace {

// Stands in for the server's side of the connection: what the session sends is dropped, and what
// it receives comes from the input in order, so replies never depend on the request.
class Recording final : public drda::Transport {
 public:
  explicit Recording(ByteView bytes) : rest_(bytes) {}

  void send(ByteView) override {}

  // Gives at most what the buffer holds and keeps the rest for the next call. Once the input is
  // used up it throws instead of returning 0, so a request that wants more bytes ends there.
  size_t receiveSome(ByteSpan buffer) override {
    if (rest_.empty()) throw drda::Failure(drda::communicationError, {"end of the input"});
    const size_t count = std::min(buffer.size(), rest_.size());
    std::memcpy(buffer.data(), rest_.data(), count);
    rest_ = rest_.subspan(count);
    return count;
  }

 private:
  // A view that shrinks from the front; the bytes belong to the caller and must outlive the last
  // receive.
  ByteView rest_;
};

// Reads the SQLCA group at the start of row data, as a bind-out would.
Zrc readRowSqlca(zn8UCinterface& uci, ByteView row) {
  const dataDescriptor dd{.codePages = uci.session->representation.codePages};
  // Takes each field off the front of the row, so calls continue where the last one ended. A field
  // longer than what is left fails and consumes nothing.
  const auto read = [&](ByteSpan field) {
    if (field.size() > row.size()) return Zrc::ProtocolError;
    std::memcpy(field.data(), row.data(), field.size());
    row = row.subspan(field.size());
    return Zrc::Ok;
  };
  uint8_t indicator[1];
  sqlca ca = emptySqlca();
  // On an empty row the parse is skipped and the SQLCA stays as emptySqlca made it. Ok is returned
  // either way, so a damaged group doesn't stop the request.
  if (!failed(read(indicator))) sqljClientBoParseDrdaSqlca(uci, dd, ca, read);
  drdaWholeTokens(uci, ca);
  return Zrc::Ok;
}

constexpr zn8UCcallbackFps callbacks{
    .executeBindOut =
        [](zn8UCinterface& uci) {
          return readRowSqlca(uci, {uci.readWindow.next, uci.readWindow.end});
        },
    .complete = [](zn8UCinterface&, Zrc rc) { return rc; },
    .completeArray = [](zn8UCinterface&, std::span<const sqlca>, bool, Zrc rc) { return rc; },
    .openCursor =
        [](zn8UCinterface&, ServerCursor&& cursor) {
          // The layouts are computed only to run that code on descriptors that the input made up.
          for (const DDEntry& entry : cursor.pResultDD->entries) wireLayout(entry);
          return Zrc::Ok;
        },
    .storeQueryBlock = [](zn8UCinterface& uci, Bytes&& block) { return readRowSqlca(uci, block); },
};

// Indexed by the low three bits of the choice, so it needs exactly eight entries. Reordering them
// changes what a saved input exercises.
constexpr Zrc (*requests[])(zn8UCinterface&) = {
    [](zn8UCinterface& uci) { return drdaPrepare(uci); },
    [](zn8UCinterface& uci) { return drdaDescribe(uci); },
    [](zn8UCinterface& uci) { return drdaExecute(uci); },
    [](zn8UCinterface& uci) { return drdaExecuteArray(uci, 3, true); },
    [](zn8UCinterface& uci) { return drdaOpenQuery(uci, {}); },
    [](zn8UCinterface& uci) { return drdaFetch(uci, {}, {}); },
    [](zn8UCinterface& uci) { return drdaCloseQuery(uci, {}); },
    [](zn8UCinterface& uci) { return drdaCommit(uci); },
};

// For example, 0x5A picks entry 2 (drdaExecute), a Derby server, little-endian data and framed
// replies.
enum Choice : uint8_t {
  RequestBits = 0x07,
  Derby = 0x08,
  LittleEndian = 0x10,
  Ebcdic = 0x20,
  Unframed = 0xC0,
};

// Few random inputs get past the framing, so most are given theirs. Each object is then a byte that
// picks its code point and may move on to the next command, a length byte, and its data.
Bytes framed(ByteView input) {
  using namespace drda;
  constexpr CodePoint objects[] = {SQLCARD,  SQLDARD,  SQLDTARD,  SQLCINRD, SQLRSLRD, QRYDSC,
                                   QRYDTA,   EXTDTA,   OPNQRYRM,  ENDQRYRM, RSLSETRM, ENDUOWRM,
                                   ABNUOWRM, QRYNOPRM, TYPDEFNAM, TYPDEFOVR};
  constexpr uint8_t nextCommand = 0x80, magic = 0xD0, lastObject = 0x03, chainedObject = 0x43;
  // The longest data keeps both lengths within one byte: 245 + 4 = 249 for the object, and 249 + 6
  // = 255 for the structure.
  constexpr uint8_t structureHeader = 6, objectHeader = 4, longest = 245;
  Bytes stream;
  for (uint8_t correlator = 1; input.size() >= 2;) {
    const CodePoint object = objects[input[0] % std::size(objects)];
    if (input[0] >= nextCommand) ++correlator;
    // A length byte that promises more than is left is cut to the rest.
    const ByteView data = input.subspan(2, std::min<size_t>({input[1], longest, input.size() - 2}));
    input = input.subspan(2 + data.size());
    const auto size = uint8_t(objectHeader + data.size());
    // The chaining flag uses the loop's own condition, so it is set only when another object
    // follows. Input 81 02 AA BB gives SQLDARD under correlator 2, with lengths 6 and 12.
    stream.insert(stream.end(), {0, uint8_t(structureHeader + size), magic,
                                 input.size() >= 2 ? chainedObject : lastObject, 0, correlator, 0,
                                 size, uint8_t(object >> 8), uint8_t(object)});
    stream.insert(stream.end(), data.begin(), data.end());
  }
  return stream;
}

void answerWith(uint8_t choice, ByteView replies) {
  zn8UCinterface uci;
  uci.callbacks = &callbacks;
  uci.codePages = {drda::utf8, drda::utf8};
  uci.statementText = "CALL SYSJVQ.P()";
  uci.describeOutput = DescribeLevel::Extended;

  drda::Session& session = *uci.session;
  const uint16_t page = (choice & Ebcdic) != 0 ? drda::ebcdic : drda::utf8;
  session.derby = (choice & Derby) != 0;
  session.nameCodePage = page;
  session.representation.codePages = {page, page};
  if ((choice & LittleEndian) != 0) session.representation.byteOrder = ByteOrder::LittleEndian;
  // Raw bytes go through only when both top bits are clear; the other three combinations are
  // framed.
  const Bytes stream =
      (choice & Unframed) != 0 ? framed(replies) : Bytes(replies.begin(), replies.end());
  session.attach(make<Recording>(stream));
  // The result is ignored, since a refusal is a proper answer to bad replies.
  requests[choice & RequestBits](uci);
}

}  // namespace
}  // namespace zn8

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0) zn8::answerWith(data[0], {data + 1, size - 1});
  return 0;
}
