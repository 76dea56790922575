// What a test tells the scripted server to say, and what it reads back from it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/drda/code_points.h"

namespace zn8::test {

// Who the server claims to be.
struct ServerIdentity {
  std::string className;
  std::string productId;                     // three letters, then vvrrm
  std::string typeDefinition = "QTDSQLASC";  // QTDSQLX86 answers little-endian
  uint16_t singleByteCodePage = 1208;
  uint16_t mixedCodePage = 1208;    // 0: none
  uint16_t graphicCodePage = 1200;  // 0: none
  bool unicodeNames = true;         // agrees to names and credentials in UTF-8, in place of EBCDIC

  // `level` is vvrrm: "11058" is version 11, release 5, modification 8.
  static ServerIdentity open(const std::string& level = "11058");
  static ServerIdentity host(const std::string& level = "12015");      // EBCDIC, hexadecimal floats
  static ServerIdentity midrange(const std::string& level = "07030");  // EBCDIC
  static ServerIdentity altHost(const std::string& level = "07050");
  static ServerIdentity velmoran(const std::string& level = "12100");
  static ServerIdentity derby(const std::string& level = "10140");
};

// The contents of an SQLCA.
struct Status {
  int32_t sqlcode = 0;
  std::string sqlstate = "00000";
  std::vector<std::string> tokens = {};
  int32_t rowCount = 0;
  int32_t rowsOfCursor = 0;  // the second counter: the rows of a scrollable cursor's result set
  std::string warningFlags = {};  // the first so many of the eleven
};

// The values are the types' codes in row descriptors.
enum class WireType : uint8_t {
  Integer = 0x02,
  Smallint = 0x04,
  Double = 0x0A,
  Real = 0x0C,
  Decimal = 0x0E,
  Zoned = 0x10,
  Bigint = 0x16,
  BlobLocator = 0x18,
  ClobLocator = 0x1A,
  DbclobLocator = 0x1C,
  RowId = 0x1E,
  Date = 0x20,
  Time = 0x22,
  Timestamp = 0x24,
  BitChar = 0x26,
  BitVarchar = 0x28,
  BitLongVarchar = 0x2A,
  SingleByteChar = 0x30,
  SingleByteVarchar = 0x32,
  SingleByteLongVarchar = 0x34,
  Graphic = 0x36,
  Vargraphic = 0x38,
  LongVargraphic = 0x3A,
  Char = 0x3C,
  Varchar = 0x3E,
  LongVarchar = 0x40,
  Datalink = 0x4E,
  TimestampWithZone = 0xB6,
  Decfloat = 0xBA,
  Boolean = 0xBE,
  Binary = 0xC0,
  Varbinary = 0xC2,
  // Sent in the row.
  Xml = 0xC6,  // in external encoding, the mixed code page
  Blob = 0xC8,
  SingleByteClob = 0xCA,  // the LOB types of parameters: their values follow the row
  Dbclob = 0xCC,
  Clob = 0xCE,
};

// A column or a parameter.
struct Column {
  std::string name;
  WireType type = WireType::Integer;
  uint16_t length = 0;  // characters, or a decimal's precision; 0: the type's usual one
  uint8_t scale = 0;
  bool nullable = true;
  int16_t parameterMode = 0;  // as ODBC numbers them
  std::string table = {};
  std::string schema = {};
  bool key = false;      // of the rows of its table, as a describe marks it
  bool asGiven = false;  // a string goes as the bytes given, already in the column's code page
};

// Null; a number for a binary number or, as its unscaled digits, for a decimal; or a string. For a
// type with a code page the string is UTF-8 text, which is converted; for any other it is the
// value's bytes. Length prefixes and padding are added.
using Value = std::variant<std::monostate, int64_t, double, std::string>;
using Row = std::vector<Value>;
inline constexpr std::monostate null;

// The columns of the result of the server's procedure behind SQLTables, its names of
// `nameLength` characters.
inline std::vector<Column> tablesColumns(uint16_t nameLength = 128) {
  return {{"TABLE_CAT", WireType::Varchar, 128},
          {"TABLE_SCHEM", WireType::Varchar, 128},
          {"TABLE_NAME", WireType::Varchar, nameLength},
          {"TABLE_TYPE", WireType::Varchar, 128},
          {"REMARKS", WireType::Varchar, 254}};
}

// A condition that the server reports for one row, when the client asks for them.
struct RowCondition {
  size_t row = 1;  // of the result set, from 1
  Status status;
  std::string message = {};
};

// How the cursor of a result set scrolls, as the open's reply says; its values are the sensitivity
// that the reply sends.
enum class Scrolling : uint8_t {
  None = 0xFF,  // forward only
  Insensitive = 1,
  SensitiveStatic = 2,  // keyset-driven
  SensitiveDynamic = 3,
};

// What the cursor lets a positioned statement do, as the open's reply says.
enum class RowChanges : uint8_t { ReadOnly = 0, Delete = 2, Update = 4 };

struct ResultSet {
  std::vector<Column> columns = {};
  std::vector<Row> rows = {};
  // Sent, for the rows of each block, in the diagnostics group of an SQLCA that follows the block.
  std::vector<RowCondition> rowConditions = {};
  Status end = {100, "02000"};  // follows the last row
  bool held = false;
  bool closedAtEnd = false;  // the server closes the cursor with its last block
  size_t blockSize = 0;      // bytes of rows in a block; 0: as many as the client takes
  // Each continue of the query runs this long before its block, or until the client interrupts it.
  std::chrono::seconds continuesFor{0};
  std::string cursorName = {};
  // A scrollable cursor sends no rows with its open, and each fetch the rows that it asks for, from
  // where it asks; the end of the data is not marked by a close. None: the cursor scrolls as the
  // prepare's attributes ask, and moves forward only where they ask nothing.
  Scrolling scrolling = Scrolling::None;
  // The open says that the cursor stands on its rowset: after each fetch, on the rowset's first
  // row.
  bool onRowset = false;
  // A scrollable cursor's rows come in blocks whose rows stay valid after the next fetch, as a
  // cursor's of limited blocks do; otherwise each fetch's rows replace the last one's.
  bool rowsStayValid = false;
  RowChanges changes = RowChanges::ReadOnly;
  // Where the open lets it, a LOB value of so many bytes or more (0: none) stays at the server,
  // which sends a reference in its place and the value in pieces as they are asked for.
  size_t referencesFrom = 0;
};

// The answer to one statement.
struct Answer {
  ResultSet query = {};  // without columns: the statement is no query
  Status status = {};    // of its execute or open
  Status prepareStatus = {};
  std::vector<Column> parameters = {};
  Row outputValues = {};                   // one for each parameter of a CALL
  bool lobOutputsFollow = false;           // LOB outputs come after the output values
  std::vector<ResultSet> resultSets = {};  // of a CALL
  // The statement runs this long, or until the client interrupts it (SQLCODE -952).
  std::chrono::seconds runsFor{0};
  // It begins only this long after it came, as on a busy server: an interrupt meanwhile finds
  // nothing running, and is lost.
  std::chrono::milliseconds startsAfter{0};
  std::string statementId = {};  // the server's identifier of the statement, for a client that asks
  // The description of its prepare follows a type definition that names this mixed code page for
  // the description's bytes, which are written as ever (0: none, the connection's pages hold).
  uint16_t descriptionMixedCodePage = 0;
};

// What the server does in place of answering.
enum class Fault {
  Close,       // the connection
  Silence,     // until the client gives up
  Garbage,     // bytes that are not the protocol
  Truncated,   // half of the right reply, then it closes
  HugeLength,  // an object that claims two gigabytes, then it closes
  Unsupported  // the reply to a command that it does not know
};

struct ReceivedValue {
  WireType type{};
  uint16_t length = 0;               // as described; a decimal's is precision * 256 + scale
  std::optional<std::string> bytes;  // as sent, without a length prefix; nothing: null

  int64_t integer() const;  // of a binary number, which the client sends little-endian
};

struct ReceivedRequest {
  drda::CodePoint command{};
  size_t connection = 0;      // counted from 0, as is the next
  size_t exchange = 0;        // over all connections
  std::string database = {};  // that its section names
  std::string collection = {};
  std::string package = {};
  uint16_t section = 0;
  std::string token = {};  // the consistency token, 8 bytes
  std::string sql = {};    // sent with the request or prepared in its section; bytes as sent
  std::string attributes = {};
  std::string procedure = {};
  std::vector<ReceivedValue> parameters = {};  // row after row
  size_t rows = 1;                             // of parameters
  std::vector<std::string> lobValues = {};     // the objects that follow the data, as they came
  bool dynamicFormat = false;                  // an open that lets LOB values stay at the server
  uint64_t reference = 0;                      // of a value that stays there: asked for, or freed
  uint64_t chunkLength = 0;                    // the most that a chunk request asks for
  uint64_t rowset = 0;  // the rows that an open or a fetch asks for at most; 0: it says nothing
};

// One object of a reply, with the correlator of the request that it answers.
struct SentObject {
  uint16_t correlator = 0;
  drda::CodePoint codePoint{};
  std::string data;
};
// The reply objects of one exchange, in the order sent.
using SentExchange = std::vector<SentObject>;

struct ReceivedLogin {
  std::string database;
  std::string user;
  std::string password;
  std::string newPassword;
  std::string productId;
  std::string programName;
  std::string typeDefinition;
  uint16_t securityMechanism = 0;
  uint16_t encryptionAlgorithm = 0;  // 1 DES, 2 AES; 0: none
  std::vector<std::string> tokens;   // the security tokens of the check, as they came
  uint16_t mixedCodePage = 0;
};

}  // namespace zn8::test
