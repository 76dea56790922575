// The scripted server's side of the wire. It shares no code with the driver's protocol layer, so
// that each checks the other. Malformed input throws std::runtime_error.
#pragma once

#include <functional>
#include <string_view>

#include "support/scripted_data.h"

struct ssl_st;

namespace zn8::test::scripted {

using drda::CodePoint;

inline constexpr uint16_t utf8 = 1208;
inline constexpr uint16_t ebcdic = 500;

std::string recode(std::string_view text, uint16_t from, uint16_t to);
std::string bigEndian(uint64_t value, size_t size);

class Reader {
 public:
  explicit Reader(std::string_view data) : rest_(data) {}

  bool atEnd() const { return rest_.empty(); }
  std::string_view take(size_t count);
  uint64_t number(size_t size);  // big-endian
  bool present() { return static_cast<int8_t>(number(1)) >= 0; }
  std::string_view rest() { return take(rest_.size()); }

 private:
  std::string_view rest_;
};

// A command, a reply message, a data object or a parameter of one.
struct Object {
  CodePoint codePoint{};
  std::string data;

  std::string encoded() const;
};
using Objects = std::vector<Object>;

Objects parseObjects(std::string_view data);
Object collection(CodePoint codePoint, const Objects& members);
// The data of the first such object; empty when there is none.
std::string find(const Objects& objects, CodePoint codePoint);

struct Command {
  CodePoint codePoint{};
  uint16_t correlator = 0;
  Objects parameters;
  Objects objects;

  std::string parameter(CodePoint which) const { return find(parameters, which); }
  uint64_t number(CodePoint which) const;
};

// Enciphers and deciphers the objects of a connection whose mechanism encrypts data.
struct ObjectCipher {
  std::function<std::string(std::string_view)> encrypt, decrypt;
};

// Thrown when a connection ends, whichever side ends it.
struct Closed {};

// The socket of one connection, which stays its caller's, and its TLS session, if any.
class Channel {
 public:
  explicit Channel(int socket, ssl_st* tls = nullptr) : socket_(socket), tls_(tls) {}

  // The commands of one exchange.
  std::vector<Command> receiveChain();
  void send(std::string_view bytes);
  [[noreturn]] void waitForClose();

  // From now on every object that arrives must come enciphered; each is counted.
  void decipherObjects(ObjectCipher cipher) { cipher_ = std::move(cipher); }
  size_t decipheredObjects() const { return deciphered_; }
  // The common name of the client's certificate, which TLS verified; empty without one.
  std::string clientCertificateName() const;

 private:
  std::optional<ObjectCipher> cipher_;
  size_t deciphered_ = 0;
  std::string receive(size_t count);
  int socket_;
  ssl_st* tls_;
  size_t received_ = 0;  // bytes of requests so far, to place a fault
};

struct Reply {
  uint16_t correlator = 0;
  Object object;
};
bool isReplyMessage(const Object& object);
// With a cipher, the objects go enciphered and the reply messages in clear.
std::string frame(const std::vector<Reply>& replies, const ObjectCipher* cipher = nullptr);

// Writes data as the server of an identity represents them.
class Encoder {
 public:
  explicit Encoder(ServerIdentity identity) : identity_(std::move(identity)) {}

  std::string number(uint64_t value, size_t size) const;
  std::string textPair(std::string_view text) const;
  std::string sqlca(const Status& status) const;
  // The same, with a diagnostics group that holds `conditions`, numbered from 1 among the rows of
  // one reply.
  std::string sqlca(const Status& status,
                    const std::vector<std::pair<size_t, RowCondition>>& conditions) const;
  std::string description(const std::vector<Column>& columns) const;
  std::string rowDescriptor(const std::vector<Column>& columns) const;
  // With `following`, LOB values are left out of the row, which says that they follow it, and
  // are given there, each as the object that follows the row carries it.
  // Gives a reference for the bytes of a LOB value that the server keeps; none: it is sent.
  using KeepValue = std::function<std::optional<uint64_t>(const std::string& bytes)>;
  std::string dataGroup(const std::vector<Column>& columns, const Row& row,
                        std::vector<std::string>* following = nullptr,
                        const KeepValue& keep = {}) const;
  // The bytes of a LOB value as the server holds it, in the column's code page.
  std::string lobBytes(const Column& column, const Value& value) const;

 private:
  std::string singleByte(std::string_view text) const;
  uint16_t codePageOf(const Column& column) const;
  std::string floating(double value, size_t size) const;
  std::string value(const Column& column, const Value& value) const;

  ServerIdentity identity_;
};

// The text of an SQLSTT or SQLATTR object.
std::string statementText(std::string_view data);
// The types of the columns of a row descriptor, without their nullable bit.
std::vector<WireType> describedTypes(std::string_view triplets);
// The values of an SQLDTA object.
// The values of `rows` rows, one row after the other.
std::vector<ReceivedValue> parameterValues(std::string_view data, size_t rows = 1);

}  // namespace zn8::test::scripted
