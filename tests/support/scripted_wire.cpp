// Reading the requests of the wire protocol and writing its replies.
#include "support/scripted_wire.h"

#include <iconv.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace zn8::test {

// Reads a little-endian two's complement integer of up to eight bytes. The last byte carries the
// sign, so it is extended first and the others are shifted in below it: 2C 01 gives 300, FE FF
// gives -2. A null value throws from value(); an empty one must not be passed.
int64_t ReceivedValue::integer() const {
  const std::string& sent = bytes.value();
  int64_t number = static_cast<int8_t>(sent.back());
  for (size_t i = sent.size() - 1; i-- > 0;) number = number << 8 | static_cast<uint8_t>(sent[i]);
  return number;
}

namespace scripted {
namespace {

using namespace drda;

// A segment's length has 15 bits, since the top bit is the continuation flag, and it counts the
// segment's own header.
constexpr size_t longestSegment = 0x7FFF;
constexpr uint16_t lengthFlag = 0x8000;  // a segment is continued; an object's length is extended
// A structure's header is length (2), mark (1), format (1) and correlator (2); an object's is
// length (2) and code point (2). Both lengths include these bytes.
constexpr size_t structureHeaderSize = 6, objectHeaderSize = 4;
// The format byte holds the chaining flags in its high half and the structure's type in its low
// half, hence the mask.
constexpr uint8_t structureMark = 0xD0, chained = 0x40, sameCorrelator = 0x10, typeMask = 0x0F;
constexpr uint8_t requestStructure = 1, replyStructure = 2, objectStructure = 3;
constexpr uint8_t encipheredStructure = 4;

constexpr uint8_t groupTriplet = 0x76, continuationTriplet = 0x7F, layoutTriplet = 0x71;
// A triplet opens with its length, kind and identifier, one byte each. A member of a group is a
// type byte and two bytes of length.
constexpr size_t tripletHeaderSize = 3, memberSize = 3;

// Strings rather than characters, so that they join with + in long concatenations and also serve
// as padding.
const std::string absent(1, static_cast<char>(nullIndicator));
const std::string present(1, '\0');

enum class Shape { Fixed, Varying, Packed, Zoned, Lob };
enum class Content { Integer, Float, Bytes, SingleByte, Mixed, Graphic };

struct TypeRow {
  WireType type;
  uint16_t sqlType;  // in a describe
  Shape shape;
  Content content;
  // Used when a column states no length, and for LOBs in all cases. It counts digits for decimals
  // and two-byte characters for graphic types.
  uint16_t usualLength;

  size_t unit() const { return content == Content::Graphic ? 2 : 1; }
};

// Found by wire type alone. Several rows share an SQL type: Double and Real are both 480 and
// differ only in their length.
constexpr TypeRow typeRows[] = {
    {WireType::Integer, 496, Shape::Fixed, Content::Integer, 4},
    {WireType::Smallint, 500, Shape::Fixed, Content::Integer, 2},
    {WireType::Bigint, 492, Shape::Fixed, Content::Integer, 8},
    {WireType::Double, 480, Shape::Fixed, Content::Float, 8},
    {WireType::Real, 480, Shape::Fixed, Content::Float, 4},
    {WireType::Decimal, 484, Shape::Packed, Content::Bytes, 15},
    {WireType::Zoned, 488, Shape::Zoned, Content::Bytes, 15},
    {WireType::Decfloat, 996, Shape::Fixed, Content::Bytes, 16},
    {WireType::Boolean, 2436, Shape::Fixed, Content::Integer, 1},
    {WireType::BlobLocator, 960, Shape::Fixed, Content::Integer, 4},
    {WireType::ClobLocator, 964, Shape::Fixed, Content::Integer, 4},
    {WireType::DbclobLocator, 968, Shape::Fixed, Content::Integer, 4},
    {WireType::RowId, 904, Shape::Varying, Content::Bytes, 40},
    {WireType::Date, 384, Shape::Fixed, Content::SingleByte, 10},
    {WireType::Time, 388, Shape::Fixed, Content::SingleByte, 8},
    {WireType::Timestamp, 392, Shape::Fixed, Content::SingleByte, 26},
    {WireType::TimestampWithZone, 2448, Shape::Varying, Content::SingleByte, 148},
    {WireType::BitChar, 452, Shape::Fixed, Content::Bytes, 1},
    {WireType::BitVarchar, 448, Shape::Varying, Content::Bytes, 254},
    {WireType::BitLongVarchar, 456, Shape::Varying, Content::Bytes, 32700},
    {WireType::Binary, 912, Shape::Fixed, Content::Bytes, 1},
    {WireType::Varbinary, 908, Shape::Varying, Content::Bytes, 254},
    {WireType::SingleByteChar, 452, Shape::Fixed, Content::SingleByte, 1},
    {WireType::SingleByteVarchar, 448, Shape::Varying, Content::SingleByte, 254},
    {WireType::SingleByteLongVarchar, 456, Shape::Varying, Content::SingleByte, 32700},
    {WireType::Char, 452, Shape::Fixed, Content::Mixed, 1},
    {WireType::Varchar, 448, Shape::Varying, Content::Mixed, 254},
    {WireType::LongVarchar, 456, Shape::Varying, Content::Mixed, 32700},
    {WireType::Graphic, 468, Shape::Fixed, Content::Graphic, 1},
    {WireType::Vargraphic, 464, Shape::Varying, Content::Graphic, 127},
    {WireType::LongVargraphic, 472, Shape::Varying, Content::Graphic, 16350},
    {WireType::Datalink, 396, Shape::Varying, Content::Mixed, 254},
    // Sent in the row: a mode byte that says so, then eight bytes of length.
    {WireType::Xml, 988, Shape::Lob, Content::Mixed, lengthFlag | 9},
    {WireType::Blob, 404, Shape::Lob, Content::Bytes, lengthFlag | 9},
    {WireType::Clob, 408, Shape::Lob, Content::Mixed, lengthFlag | 9},
    {WireType::SingleByteClob, 408, Shape::Lob, Content::SingleByte, lengthFlag | 4},
    {WireType::Dbclob, 412, Shape::Lob, Content::Graphic, lengthFlag | 4},
};

// The nullable bit must be cleared from a type code before the lookup, as readRow does, or the
// type is not found and this throws.
const TypeRow& rowOf(WireType type) {
  const auto* row = std::ranges::find(typeRows, type, &TypeRow::type);
  if (row == std::end(typeRows)) throw std::runtime_error("unknown data type");
  return *row;
}

bool isDecimal(const TypeRow& row) {
  return row.shape == Shape::Packed || row.shape == Shape::Zoned;
}

// A column length of 0 means that none was given. A LOB keeps the table's value whatever the
// column says, because dataGroup compares it with the flagged form.
uint16_t lengthOf(const Column& column) {
  const TypeRow& row = rowOf(column.type);
  return column.length != 0 && row.shape != Shape::Lob ? column.length : row.usualLength;
}

// What a describe tells of a column's length.
uint64_t describedLength(const Column& column) {
  // A describe tells the longest value a LOB may have, whereas the row descriptor tells only the
  // form of its length field. A decimal packs precision and scale into one number: DECIMAL(15,2)
  // gives 15 * 256 + 2 = 3842.
  constexpr uint64_t longestLob = INT32_MAX;
  const TypeRow& row = rowOf(column.type);
  if (row.shape == Shape::Lob) return longestLob;
  const uint16_t length = lengthOf(column);
  return isDecimal(row) ? length << 8 | column.scale : length;
}

// The count is of bytes and has 16 bits, so a longer text than 65535 bytes would get a wrapped
// count.
std::string counted(std::string_view bytes) { return bigEndian(bytes.size(), 2).append(bytes); }

// The pad may be several bytes long, as a UTF-16 blank is, so the loop can overshoot and the
// resize trims it. The resize also cuts a text that is too long. An empty pad would never end the
// loop.
std::string padded(std::string text, size_t width, std::string_view pad = " ") {
  while (text.size() < width) text += pad;
  text.resize(width);
  return text;
}

// Collects half bytes from the right, then joins them in pairs from the left. Packed -123 with
// precision 3 collects D, 3, 2, 1 and gives 12 3D; zoned 12 with precision 2 gives F1 C2. Digits
// beyond the precision are dropped from the left.
std::string decimal(int64_t number, Shape shape, size_t precision) {
  constexpr uint8_t plus = 0xC, minus = 0xD, zone = 0xF;
  const uint8_t sign = number < 0 ? minus : plus;
  std::vector<uint8_t> nibbles;  // from the right
  if (shape == Shape::Packed) nibbles.push_back(sign);
  for (size_t i = 0; i < precision; ++i, number /= 10) {
    // The remainder of a negative number is negative. Taking the absolute value digit by digit
    // also works for the smallest int64_t, which cannot be negated.
    nibbles.push_back(static_cast<uint8_t>(std::abs(number % 10)));
    if (shape == Shape::Zoned) nibbles.push_back(i == 0 ? sign : zone);
  }
  // A packed number of even precision has an odd count of half bytes with its sign. Without the
  // leading zero the loop below, which steps by two, would run past the start.
  if (nibbles.size() % 2 != 0) nibbles.push_back(0);
  std::string bytes;
  for (size_t i = nibbles.size(); i > 0; i -= 2)
    bytes += static_cast<char>(nibbles[i - 1] << 4 | nibbles[i - 2]);
  return bytes;
}

// A sign, an exponent of 16 in excess 64, and a fraction.
uint64_t hexadecimalFloat(double value) {
  // Zero, negative zero included, is all zero bits; the steps below would give it an exponent of
  // 64.
  if (value == 0) return 0;
  constexpr int fractionBits = 56, excess = 64;
  int binary = 0;
  const double fraction = std::frexp(std::abs(value), &binary);
  // Rounds a quarter of the binary exponent up, for negative exponents too, which keeps the
  // fraction between 1/16 and 1. For 1.0, frexp gives 0.5 and 1, the exponent becomes 1, and the
  // result is 0x4110000000000000.
  const int exponent = (binary + 3) >> 2;
  return uint64_t{value < 0} << 63 | static_cast<uint64_t>(exponent + excess) << fractionBits |
         static_cast<uint64_t>(std::ldexp(fraction, fractionBits + binary - 4 * exponent));
}

// Names a code page as iconv knows it, with at least three digits: 37 becomes CP037.
std::string characterSet(uint16_t codePage) {
  if (codePage == utf8) return "UTF-8";
  if (codePage == 1200) return "UTF-16BE";
  return (codePage < 100 ? "CP0" : "CP") + std::to_string(codePage);
}

// Splits a body into segments, of which only the first has the full header; the others have just a
// length. A body of 40000 bytes goes as 32761 bytes under length 0xFFFF, then 7239 bytes under
// length 7241. The test of `first` makes an empty body still produce a header.
std::string structure(uint8_t format, uint16_t correlator, std::string_view body) {
  std::string out;
  for (bool first = true; first || !body.empty(); first = false) {
    const size_t header = first ? structureHeaderSize : 2;
    const size_t count = std::min(body.size(), longestSegment - header);
    out += bigEndian((count + header) | (count < body.size() ? lengthFlag : 0), 2);
    if (first) out += bigEndian(structureMark, 1) + bigEndian(format, 1) + bigEndian(correlator, 2);
    out += body.substr(0, count);
    body.remove_prefix(count);
  }
  return out;
}

}  // namespace

// Text whose two code pages are equal is returned as it is, without a check that it is valid.
std::string recode(std::string_view text, uint16_t from, uint16_t to) {
  if (from == to || text.empty()) return std::string(text);
  const iconv_t converter = iconv_open(characterSet(to).c_str(), characterSet(from).c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("unknown code page");
  std::string in(text), out(4 * text.size(), '\0');
  char *source = in.data(), *target = out.data();
  size_t left = in.size(), room = out.size();
  // The result is not looked at: iconv stops at the first character it cannot convert, and also
  // when the output is full, and either leaves input over, which is tested below.
  iconv(converter, &source, &left, &target, &room);
  iconv_close(converter);
  if (left != 0) throw std::runtime_error("a text does not fit the code page");
  out.resize(out.size() - room);
  return out;
}

// Keeps the low `size` bytes, at most 8, and drops the rest, so a negative number converted to
// uint64_t comes out in two's complement at the narrower width.
std::string bigEndian(uint64_t value, size_t size) {
  std::string bytes;
  while (size-- > 0) bytes += static_cast<char>(value >> (8 * size));
  return bytes;
}

// The result points into the data given to the reader, which must outlive it. The check comes
// before the move, so a failed take leaves the position unchanged.
std::string_view Reader::take(size_t count) {
  if (count > rest_.size()) throw std::runtime_error("a request ends in the middle of a field");
  const std::string_view field = rest_.substr(0, count);
  rest_.remove_prefix(count);
  return field;
}

// A size of 0 gives 0; beyond eight bytes only the last eight would count.
uint64_t Reader::number(size_t size) {
  uint64_t value = 0;
  for (char byte : take(size)) value = value << 8 | static_cast<uint8_t>(byte);
  return value;
}

// Up to 32763 bytes of data fit the plain form. Longer data set the flag, state a header of 8
// bytes (0x8008) and put the size of the data alone in four more bytes.
std::string Object::encoded() const {
  if (data.size() + objectHeaderSize <= longestSegment)
    return bigEndian(data.size() + objectHeaderSize, 2) + bigEndian(codePoint, 2) + data;
  return bigEndian(lengthFlag | (objectHeaderSize + 4), 2) + bigEndian(codePoint, 2) +
         bigEndian(data.size(), 4) + data;
}

// Splits one level only. The data of an object that is itself a collection stay raw until the
// caller parses them again.
Objects parseObjects(std::string_view data) {
  Objects objects;
  for (Reader reader(data); !reader.atEnd();) {
    const size_t stated = reader.number(2);
    const auto codePoint = static_cast<CodePoint>(reader.number(2));
    // For a flagged length this is the width of the extended length: 0x8008 gives 4, and 0x8004
    // gives 0, which means that the object takes all that is left. A stated length below 4 wraps
    // to a huge size, which the reader then refuses.
    const size_t size = (stated & ~lengthFlag) - objectHeaderSize;
    const std::string_view body = (stated & lengthFlag) == 0 ? reader.take(size)
                                  : size == 0                ? reader.rest()
                                                             : reader.take(reader.number(size));
    objects.push_back({codePoint, std::string(body)});
  }
  return objects;
}

Object collection(CodePoint codePoint, const Objects& members) {
  Object whole{codePoint, {}};
  for (const Object& member : members) whole.data += member.encoded();
  return whole;
}

std::string find(const Objects& objects, CodePoint codePoint) {
  const auto found = std::ranges::find(objects, codePoint, &Object::codePoint);
  return found == objects.end() ? std::string() : found->data;
}

// The width is that of the parameter itself, and a missing parameter reads as 0. The bytes need a
// name of their own because the reader only views them.
uint64_t Command::number(CodePoint which) const {
  const std::string bytes = parameter(which);
  return Reader(bytes).number(bytes.size());
}

std::string Channel::receive(size_t count) {
  // Callers subtract a header size from the length they were sent. A length shorter than the
  // header wraps to a huge count, which is caught here before the buffer is allocated.
  if (count > longestSegment) throw std::runtime_error("a segment is shorter than its header");
  std::string bytes(count, '\0');
  for (size_t done = 0; done < count;) {
    const ssize_t got = tls_ ? SSL_read(tls_, bytes.data() + done, static_cast<int>(count - done))
                             : recv(socket_, bytes.data() + done, count - done, 0);
    if (got < 0 && errno == EINTR) continue;
    // An orderly end and a failed read are treated alike, even in the middle of a message.
    if (got <= 0) throw Closed();
    done += static_cast<size_t>(got);
  }
  received_ += count;
  return bytes;
}

// Reads structures until one lacks the chaining flag. A request structure opens a new command, and
// the object structures after it are attached to that command if they carry its correlator.
std::vector<Command> Channel::receiveChain() {
  std::vector<Command> commands;
  for (bool more = true; more;) {
    const std::string headerBytes = receive(structureHeaderSize);
    Reader header(headerBytes);
    size_t length = header.number(2);
    if (header.number(1) != structureMark) {
      std::string shown;
      for (const unsigned char byte : headerBytes) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", byte);
        shown += digits;
      }
      throw std::runtime_error("a request has no D0 mark: " + shown + " after " +
                               std::to_string(received_) + " bytes");
    }
    const uint64_t format = header.number(1);
    const auto correlator = static_cast<uint16_t>(header.number(2));
    std::string body = receive((length & ~lengthFlag) - structureHeaderSize);
    while ((length & lengthFlag) != 0) {
      // The temporary string lives until the end of this statement, long enough for the reader
      // that views it. A continuation's length counts its own two bytes, hence the subtraction
      // below.
      length = Reader(receive(2)).number(2);
      body += receive((length & ~lengthFlag) - 2);
    }
    uint64_t type = format & typeMask;
    if (cipher_ && type == objectStructure)
      throw std::runtime_error("an object came in clear on a connection that encrypts data");
    if (cipher_ && type == encipheredStructure) {
      // Deciphered only once the segments are joined, as frame() enciphers an object before it is
      // cut into segments. From here on it is handled like an object that came in clear.
      body = cipher_->decrypt(body);
      type = objectStructure;
      ++deciphered_;
    }

    for (Object& object : parseObjects(body)) {
      // A request's data are its parameters, so they are split a second time; a data object is
      // kept raw for whoever knows its layout.
      if (type == requestStructure)
        commands.push_back({object.codePoint, correlator, parseObjects(object.data), {}});
      else if (!commands.empty() && commands.back().correlator == correlator)
        commands.back().objects.push_back(std::move(object));
      else
        throw std::runtime_error("an object belongs to no command");
    }
    more = (format & chained) != 0;
  }
  return commands;
}

// A write may take only part of the bytes, so the loop goes on with the remainder.
void Channel::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // Without MSG_NOSIGNAL, writing to a socket that the client has closed would raise SIGPIPE and
    // by default end the test process.
    const ssize_t sent = tls_ ? SSL_write(tls_, bytes.data(), static_cast<int>(bytes.size()))
                              : ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0) throw Closed();
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
}

std::string Channel::clientCertificateName() const {
  // The call adds a reference, so each path below frees it; X509_free accepts null. The null test
  // matters because the verify result is also X509_V_OK when the client sent no certificate.
  X509* peer = tls_ ? SSL_get1_peer_certificate(tls_) : nullptr;
  if (!peer || SSL_get_verify_result(tls_) != X509_V_OK) {
    X509_free(peer);
    return "";
  }
  // Zeroed, so that a certificate without a common name gives an empty string. A longer name is
  // cut to 255 characters.
  char name[256] = {};
  X509_NAME_get_text_by_NID(X509_get_subject_name(peer), NID_commonName, name, sizeof name);
  X509_free(peer);
  return name;
}

// Discards whatever still arrives; the loop is left only by the Closed that receive throws.
void Channel::waitForClose() {
  while (true) receive(1);
}

// Reply messages, unlike data objects, begin with a severity.
bool isReplyMessage(const Object& object) {
  // Compares the start of the data with an encoded SVRCOD of two bytes: length 6, then the code
  // point. The severity must therefore be the first parameter of a reply message.
  return object.data.starts_with(bigEndian(objectHeaderSize + 2, 2) + bigEndian(SVRCOD, 2));
}

// Puts each reply into a structure of its own and chains all but the last. Data objects in clear
// with correlators 1, 1, 2 get the formats 0x53, 0x43 and 0x03: chained with the same correlator,
// chained with another, and last.
std::string frame(const std::vector<Reply>& replies, const ObjectCipher* cipher) {
  std::string out;
  for (size_t i = 0; i < replies.size(); ++i) {
    const auto& [correlator, object] = replies[i];
    const bool message = isReplyMessage(object);
    uint8_t format = message ? replyStructure : cipher ? encipheredStructure : objectStructure;
    if (i + 1 < replies.size())
      format |= replies[i + 1].correlator == correlator ? chained | sameCorrelator : chained;
    const std::string body = object.encoded();
    // The cipher covers the whole encoded object with its header, so the lengths of the segments
    // count enciphered bytes.
    out += structure(format, correlator, message || !cipher ? body : cipher->encrypt(body));
  }
  return out;
}

// The byte order follows the type definition: 300 in four bytes is 2C 01 00 00 for QTDSQLX86 and
// 00 00 01 2C otherwise. Fields that stay big-endian for all servers are written with bigEndian
// instead.
std::string Encoder::number(uint64_t value, size_t size) const {
  std::string bytes = bigEndian(value, size);
  if (identity_.typeDefinition == "QTDSQLX86") std::ranges::reverse(bytes);
  return bytes;
}

std::string Encoder::singleByte(std::string_view text) const {
  return recode(text, utf8, identity_.singleByteCodePage);
}

// Each text has two slots, mixed then single-byte. Just one is filled, by whether the server has a
// mixed code page, and the other gets a count of zero.
std::string Encoder::textPair(std::string_view text) const {
  if (identity_.mixedCodePage == 0) return counted("") + counted(singleByte(text));
  return counted(recode(text, utf8, identity_.mixedCodePage)) + counted("");
}

std::string Encoder::sqlca(const Status& status) const {
  // The second and third are places among the six counters, counted from 0; the counters without a
  // value of their own are sent as 0.
  constexpr size_t counters = 6, rowsOfCursorAt = 1, rowCountAt = 2, warningFlags = 11;
  std::string out = present + number(status.sqlcode, 4) + singleByte(padded(status.sqlstate, 5)) +
                    singleByte(padded(identity_.productId, 8)) + present;
  for (size_t i = 0; i < counters; ++i) {
    const int32_t counter = i == rowCountAt       ? status.rowCount
                            : i == rowsOfCursorAt ? status.rowsOfCursor
                                                  : 0;
    out += number(counter, 4);
  }
  out += singleByte(padded(status.warningFlags, warningFlags)) + counted("");

  const bool mixed = identity_.mixedCodePage != 0;
  const char separator = identity_.className == ServerIdentity::derby().className ? '\x14' : '\xFF';
  std::string tokens;
  // Tokens are recoded one at a time and the separator is added afterwards, so that it goes out as
  // the raw byte. The one after the last token is dropped below.
  for (const std::string& token : status.tokens)
    tokens +=
        (mixed ? recode(token, utf8, identity_.mixedCodePage) : singleByte(token)) + separator;
  if (!tokens.empty()) tokens.pop_back();
  return out + counted(mixed ? tokens : "") + counted(mixed ? "" : tokens) + absent;
}

// Statement part, conditions, connections; every varying text in a condition is nullable.
std::string Encoder::sqlca(const Status& status,
                           const std::vector<std::pair<size_t, RowCondition>>& conditions) const {
  // Extends the short form, which must end in exactly one indicator byte for the diagnostics,
  // since that byte is taken off and replaced.
  std::string out = sqlca(status);
  out.pop_back();  // the null diagnostics group
  out += present + present;
  for (int i = 0; i < 7; ++i) out += number(0, 4);  // function, cost, last row, counts
  out += number(conditions.size(), 8) + number(0, 8) + number(0, 8);
  out += singleByte("NNNNNNNN");
  // Unlike in textPair, the unused slot is marked null rather than given a zero count.
  const auto pair = [&](std::string_view text) {
    if (identity_.mixedCodePage == 0) return absent + present + counted(singleByte(text));
    return present + counted(recode(text, utf8, identity_.mixedCodePage)) + absent;
  };
  out += present + bigEndian(conditions.size(), 2);
  for (const auto& [row, condition] : conditions) {
    out += number(condition.status.sqlcode, 4) + singleByte(padded(condition.status.sqlstate, 5));
    out += number(0, 4) + number(0, 4) + number(row, 8);  // reason, line, row
    for (int i = 0; i < 6; ++i) out += number(0, 4);      // error words, partition, population
    out += singleByte(padded("", 10 + 8 + 5)) + counted(singleByte("SAMPLE"));
    out += present + bigEndian(condition.status.tokens.size(), 2);
    for (const std::string& token : condition.status.tokens) out += pair(token);
    out += pair(condition.message);
    out += absent + absent + absent + absent + absent + absent;  // column, cursor, package
    out += absent;                                               // no extended names
  }
  return out + absent;  // no connections
}

// 0 means bytes that are not text, which value() then neither recodes nor pads with blanks. Mixed
// text falls back to the single-byte code page on a server without a mixed one.
uint16_t Encoder::codePageOf(const Column& column) const {
  switch (rowOf(column.type).content) {
    case Content::Mixed:
      if (identity_.mixedCodePage != 0) return identity_.mixedCodePage;
      [[fallthrough]];
    case Content::SingleByte: return identity_.singleByteCodePage;
    case Content::Graphic: return identity_.graphicCodePage;
    default: return 0;
  }
}

std::string Encoder::description(const std::vector<Column>& columns) const {
  std::string out = absent + number(columns.size(), 2);
  for (const Column& column : columns) {
    const TypeRow& row = rowOf(column.type);
    const uint16_t length = lengthOf(column);
    // Precision is filled in for decimals only. Adding the nullable flag makes the SQL type odd: a
    // nullable INTEGER is 497, one that is not is 496.
    out += number(isDecimal(row) ? length : 0, 2) + number(column.scale, 2) +
           number(describedLength(column), 8) + number(row.sqlType + column.nullable, 2) +
           bigEndian(codePageOf(column), 2);
    // Its name, label and comments; no user-defined type.
    out += present + number(column.name.empty(), 2) + textPair(column.name) + textPair("") +
           textPair("") + absent;
    // Key or not, updatable, not generated; then where it comes from.
    out += present + number(column.key ? 1 : 0, 2) + number(1, 2) + number(0, 2) +
           number(column.parameterMode, 2) + counted("") + textPair(column.table) +
           textPair(column.table) + textPair(column.schema) + textPair(column.name);
  }
  return out;
}

std::string Encoder::rowDescriptor(const std::vector<Column>& columns) const {
  // A triplet's length is one byte, so (255 - 3) / 3 = 84 columns fit. With 100 columns the group
  // triplet has length 255 and a continuation with the other 16 has length 51.
  constexpr size_t membersPerTriplet = (UINT8_MAX - tripletHeaderSize) / memberSize;
  constexpr uint8_t sqlcaId = 0x54, groupId = 0xD0, rowId = 0xE0, tableId = 0xF0;
  std::vector<uint8_t> out;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i % membersPerTriplet == 0) {
      const size_t members = std::min(membersPerTriplet, columns.size() - i);
      out.insert(out.end(),
                 {uint8_t(tripletHeaderSize + members * memberSize),
                  i == 0 ? groupTriplet : continuationTriplet, i == 0 ? groupId : uint8_t{0}});
    }
    const Column& column = columns[i];
    const uint16_t length =
        isDecimal(rowOf(column.type)) ? lengthOf(column) << 8 | column.scale : lengthOf(column);
    // Nullability is the low bit of the type code, so this relies on even codes; describedTypes
    // and readRow clear the bit again.
    out.insert(out.end(), {uint8_t(uint8_t(column.type) + column.nullable), uint8_t(length >> 8),
                           uint8_t(length)});
  }
  // A row is one SQLCA and one data group; the table is any number of rows.
  out.insert(out.end(), {9, layoutTriplet, rowId, sqlcaId, 0, 1, groupId, 0, 1});
  out.insert(out.end(), {6, layoutTriplet, tableId, rowId, 0, 0});
  return {out.begin(), out.end()};
}

std::string Encoder::floating(double value, size_t size) const {
  // The short form has the same sign and exponent and a shorter fraction, so cutting the long one
  // to four bytes is enough: 1.0 becomes 41 10 00 00. These bytes are not reordered.
  if (identity_.typeDefinition == "QTDSQL370")
    return bigEndian(hexadecimalFloat(value), sizeof(double)).substr(0, size);
  return size == sizeof(float) ? number(std::bit_cast<uint32_t>(static_cast<float>(value)), size)
                               : number(std::bit_cast<uint64_t>(value), size);
}

// The kind of value given is looked at before the column's type, so an integer may fill a decimal
// or floating column. A null must not come here: it would throw at std::get.
std::string Encoder::value(const Column& column, const Value& value) const {
  const TypeRow& row = rowOf(column.type);
  const size_t length = lengthOf(column);
  if (const auto* real = std::get_if<double>(&value)) return floating(*real, length);
  if (const auto* integer = std::get_if<int64_t>(&value)) {
    if (isDecimal(row)) return decimal(*integer, row.shape, length);
    if (row.content == Content::Float) return floating(static_cast<double>(*integer), length);
    return number(*integer, length);
  }

  const uint16_t codePage = codePageOf(column);
  const auto& given = std::get<std::string>(value);
  const std::string bytes =
      codePage != 0 && !column.asGiven ? recode(given, utf8, codePage) : given;
  // The count is in characters for graphic types: three UTF-16 characters are six bytes with a
  // count of 3.
  if (row.shape == Shape::Varying) return bigEndian(bytes.size() / row.unit(), 2) + bytes;
  // This prefix of nine bytes, a mode and eight of length, is what dataGroup and lobBytes cut off
  // again.
  if (row.shape == Shape::Lob) return '\x01' + bigEndian(bytes.size(), 8) + bytes;
  // A decimal given as a string is taken to be encoded already and goes out without padding.
  if (isDecimal(row)) return bytes;
  // Text is filled with the blank of its own code page, other bytes with zeros. A longer value is
  // cut to the column's width.
  return padded(bytes, length * row.unit(), codePage != 0 ? recode(" ", utf8, codePage) : present);
}

// Writes one row. A LOB value goes one of three ways: kept by the server and replaced by a
// reference, put into `following`, or sent in the row. A null adds only its indicator and nothing
// to `following`.
std::string Encoder::dataGroup(const std::vector<Column>& columns, const Row& row,
                               std::vector<std::string>* following, const KeepValue& keep) const {
  constexpr size_t lengthEnd = 9;  // of the mode byte and the length of a LOB value
  constexpr char followsMode = '\x02', referenceMode = '\x03';
  std::string out = present;
  for (size_t i = 0; i < columns.size(); ++i) {
    const bool isNull = std::holds_alternative<std::monostate>(row.at(i));
    if (columns[i].nullable) out += isNull ? absent : present;
    if (isNull) continue;
    std::string encoded = value(columns[i], row[i]);
    // Only LOB types whose length field is the nine-byte form can be replaced by a reference; the
    // others are not offered to `keep`.
    const bool dynamic = lengthOf(columns[i]) == (lengthFlag | lengthEnd);
    if (keep && dynamic && rowOf(columns[i].type).shape == Shape::Lob) {
      if (const auto reference = keep(encoded.substr(lengthEnd))) {
        // The row still tells the true length of the value, followed by the reference in eight
        // bytes in place of the data.
        out += referenceMode + encoded.substr(1, lengthEnd - 1) + bigEndian(*reference, 8);
        continue;
      }
    }
    if (!following || rowOf(columns[i].type).shape != Shape::Lob) {
      out += encoded;
      continue;
    }
    out += followsMode + encoded.substr(1, lengthEnd - 1);
    // A nullable value that follows begins with its own indicator.
    following->push_back((columns[i].nullable ? present : "") + encoded.substr(lengthEnd));
  }
  return out;
}

std::string Encoder::lobBytes(const Column& column, const Value& given) const {
  constexpr size_t lengthEnd = 9;  // of the mode byte and the length of a LOB value
  // The column must be a LOB and the value not null; for another shape this would cut off nine
  // bytes of the data themselves.
  return value(column, given).substr(lengthEnd);
}

std::vector<WireType> describedTypes(std::string_view triplets) {
  std::vector<WireType> types;
  for (Reader descriptor(triplets); !descriptor.atEnd();) {
    // A triplet's length counts its own byte, which has just been read. A length of 0 wraps and is
    // refused by take.
    Reader triplet(descriptor.take(descriptor.number(1) - 1));
    const uint64_t kind = triplet.number(1);
    if (kind != groupTriplet && kind != continuationTriplet) continue;
    // Skips the group's identifier, then after each type code the two bytes of length. A
    // continuation has the same layout, so its columns simply extend the list.
    for (triplet.take(1); !triplet.atEnd(); triplet.take(2))
      types.push_back(static_cast<WireType>(triplet.number(1) & ~1));
  }
  return types;
}

// The data are a run of nullable texts, each an indicator, a length of four bytes and the text. A
// null one is its indicator alone, and those present are joined.
std::string statementText(std::string_view data) {
  std::string text;
  for (Reader reader(data); !reader.atEnd();)
    if (reader.present()) text += reader.take(reader.number(4));
  return text;
}

namespace {

// Walks the descriptor and the values side by side: each member of the descriptor tells how many
// bytes to take from `values`, which is left at the start of the next row.
void readRow(std::string_view triplets, Reader& values, std::vector<ReceivedValue>& received) {
  for (Reader descriptor(triplets); !descriptor.atEnd();) {
    Reader triplet(descriptor.take(descriptor.number(1) - 1));
    const uint64_t kind = triplet.number(1);
    if (kind != groupTriplet && kind != continuationTriplet) continue;
    for (triplet.take(1); !triplet.atEnd();) {
      const uint64_t code = triplet.number(1);
      const TypeRow& type = rowOf(static_cast<WireType>(code & ~1));
      const auto length = static_cast<uint16_t>(triplet.number(2));
      // Added before the null test, so that a null parameter keeps its place in the list, without
      // bytes. The indicator is read only when the type code says nullable.
      received.push_back({type.type, length, {}});
      if ((code & 1) != 0 && !values.present()) continue;
      const size_t precision = length >> 8;
      if (type.shape == Shape::Lob) {
        received.back().bytes = values.take(length & ~lengthFlag);  // the length of the value
        continue;
      }
      // A packed number holds two digits a byte with the sign in the last half: precision 15 takes
      // 15 / 2 + 1 = 8 bytes. A varying value brings its own count, in characters for graphic
      // types.
      const size_t units = type.shape == Shape::Varying  ? values.number(2)
                           : type.shape == Shape::Packed ? precision / 2 + 1
                           : type.shape == Shape::Zoned  ? precision
                                                         : length;
      received.back().bytes = values.take(units * type.unit());
    }
  }
}

}  // namespace

std::vector<ReceivedValue> parameterValues(std::string_view data, size_t rows) {
  const Objects parts = parseObjects(data);
  // Named copies, because the readers only view them. One descriptor serves all the rows, so its
  // triplets are read afresh for each.
  const std::string triplets = find(parts, FDODSC), row = find(parts, FDODTA);
  Reader values(row);
  std::vector<ReceivedValue> received;
  for (size_t number = 0; number < rows; ++number) {
    // A row marked null is one byte long and adds no values to the result.
    if (!values.present()) continue;
    readRow(triplets, values, received);
  }
  // Too few bytes already threw in the reader; this catches too many, as when the client sent more
  // rows than `rows`.
  if (!values.atEnd()) throw std::runtime_error("the parameter data exceed their descriptor");
  return received;
}

}  // namespace scripted
}  // namespace zn8::test
