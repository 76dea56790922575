// The static capture file: the text file in which StaticMode=CAPTURE records the statements that
// ran, with the package and bind options they are bound under, and which StaticMode=MATCH reads
// to run them from that package. One reader and one writer share the key table of static_file.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/os/memory.h"

namespace zn8 {

// Isolation levels in the order of the file's lists and consistency tokens.
enum class CapIsolation : int8_t { UR = 0, CS = 1, RS = 2, RR = 3, NC = 4 };
constexpr size_t capIsolationCount = 5;

// The scanner's statement type codes that the capture tells apart.
enum class CapStmtType : int16_t {
  Other = 0,
  PositionedDelete = 9,
  Select = 18,
  PositionedUpdate = 20
};

using CapToken = std::array<uint8_t, 8>;

constexpr int32_t capNotSet = -1;  // DEGREE, QUERYOPT and SECTNO left empty
constexpr int32_t capNullableBit = 1;

// One parameter or result column of a captured statement.
struct CapHostVar {
  int32_t sqlType = 0;  // with its nullable bit
  int32_t length = 0;   // precision for DECIMAL and NUMERIC
  int16_t scale = 0;
  bool forBitData = false;  // character types only
  bool unnamed = false;
  String name;
  bool operator==(const CapHostVar&) const = default;
};
using cliCapHostVars = Vector<CapHostVar>;

struct cliCapStmt {
  String text;
  String sqlid;  // empty: the capture's default qualifier
  CapStmtType type = CapStmtType::Other;
  bool hold = false;
  String cursor;  // SELECT only
  int32_t section = capNotSet;
  CapIsolation isolation = CapIsolation::UR;
  cliCapHostVars inputs;
  cliCapHostVars outputs;
  // Marks kept while a connection uses the record.
  bool readFromFile = false;
  bool executed = false;
  bool superseded = false;
  bool inUse = false;
  bool matchedOnce = false;
  bool taken = false;  // a query that a query of the file being loaded was merged into
};

// The [COMMON] and [BINDOPTIONS] sections.
struct CapHeader {
  String creator;
  String cliVersion;
  std::array<CapToken, capIsolationCount> tokens{};
  String collection;
  String package;
  int32_t degree = capNotSet;
  String funcPath;
  String generic;
  String owner;
  String qualifier;
  int32_t queryOpt = capNotSet;
  String text;
};

struct CapFile {
  CapHeader header;
  Vector<cliCapStmt> statements;
};

// The reader's rules differ a little between the two modes.
enum class CapMode : int8_t { Capture = 1, Match = 2 };

// Where and why a file or one of its statement sections was refused.
struct CapFault {
  size_t line = 0;  // from 1
  String reason;
};

struct CapReadResult {
  std::optional<CapFault> fileFault;   // the file is refused as a whole
  Vector<CapFault> refusedStatements;  // sections that were left out, the others were read
  bool ok() const { return !fileFault; }
};

// Reads a whole file into `file`, which is left untouched when the file is refused.
CapReadResult readCaptureText(std::string_view text, CapMode mode, CapFile& file);

// A statement that the writer left out, and why.
struct CapSkipped {
  size_t index;  // in CapFile::statements
  std::string_view reason;
};

struct CapWriteReport {
  std::string_view
      headerFault;  // the key whose value the file cannot hold; then nothing is written
  Vector<CapSkipped> skipped;
};

// The file's text, with CR LF line ends; `written` is the date and time of the header line.
// Statements that the file cannot hold are left out and listed.
std::optional<String> writeCaptureText(const CapFile& file, std::string_view written,
                                       CapWriteReport& report);

// The name of an SQL type in the file, without its nullable bit; empty for a type it cannot hold.
std::string_view capTypeName(int32_t sqlType);

}  // namespace zn8
