// The static capture data of one connection: what StaticMode=CAPTURE has recorded, or what
// StaticMode=MATCH runs from the static package.
#pragma once

#include <memory>
#include <optional>
#include <span>

#include "capture/static_file.h"
#include "platform/drda/cursor.h"

namespace zn8 {

struct cliDbc;
struct cliStmt;
using SharedDD = std::shared_ptr<dataDescriptor>;

struct cliCapInfo {
  String captureFile;
  String logFile;  // empty: no log
  CapFile file;
  int32_t executedCount = 0;
  int32_t cursorCounter = 0;
  // Where each statement lies in file.statements, by isolation and text.
  Map<std::pair<CapIsolation, String>, Vector<size_t>> index;

  void add(cliCapStmt stmt);
};

struct cliCapCtl {
  cliCapCtl();

  const uint64_t id;  // that statements' links name; no two in the process share one
  CapMode mode = CapMode::Capture;
  bool matchesNothing = false;     // a match read that loaded no statement
  std::optional<cliCapInfo> data;  // none in match mode when the capture file did not open
  int32_t statementsMatched = 0;   // distinct records
  int32_t resolutionsAttempted = 0;
};

// How the host variables of a captured statement compare with the statement's own.
struct CapComparison {
  bool compatible = true;  // the same types, but perhaps for nullability and lengths
  bool equal = true;
  bool nullabilityDiffers = false;
  bool lengthDiffers = false;
};
CapComparison CLI_capCompareHostVars(const cliCapHostVars& captured, const cliCapHostVars& given);

struct CapLookup {
  std::string_view text;
  CapIsolation isolation;
  const cliCapHostVars* inputs = nullptr;  // null: host variables are not compared
  const cliCapHostVars* outputs = nullptr;
  std::string_view qualifier;  // under which the statement runs
  bool allowInUse = false;
};

// The record that serves the statement, if the capture has one.
cliCapStmt* CLI_capFindStatement(cliCapInfo& data, const CapLookup& lookup);

// Appends a line to the capture's log file, when it has one.
void CLI_capLog(const cliCapInfo& data, std::string_view line);

// The record that the statement links, while the capture data it belongs to is the connection's.
cliCapStmt* CLI_capLinkedRecord(const cliStmt& stmt);

// The host variable of a description's entry as captures record it; none for a type that has no
// SQL type code of a package.
std::optional<CapHostVar> CLI_capHostVarOf(const dataDescriptor& dd, size_t index, bool parameter);
// What describes the statement's parameters and its result columns now; null: nothing.
const dataDescriptor* CLI_capParameterDescription(const cliStmt& stmt);
const dataDescriptor* CLI_capResultDescription(const cliStmt& stmt);

// The longest cursor, qualifier or host variable name that a capture file keeps.
constexpr size_t capLongestName = 128;

constexpr bool capIsDecimal(int32_t sqlType) {
  const int32_t base = sqlType & ~capNullableBit;
  return base == 484 || base == 488 || base == 504;
}

// Gives the statement a section of a bound package, with the descriptions of its parameters and
// result columns that the capture holds (null: none), so that it runs without a prepare.
void CLI_capRunInSection(cliStmt& stmt, cliSectionId section, SharedDD inputs, SharedDD outputs);

// The description of captured host variables on the connection; null when one of their types is
// none that a server describes.
struct CapturedValue {
  int32_t sqlType;  // with its nullable bit
  int32_t length;   // a decimal's precision
  int32_t scale;
  bool forBitData;
  std::string_view name;
  bool unnamed;
};
SharedDD CLI_capBuildDataDescriptor(const cliDbc& dbc, std::span<const CapturedValue> values);

// The collection and package of a StaticPackage value "COLLECTION.PACKAGE"; none for dots only.
std::optional<std::pair<String, String>> splitPackage(std::string_view package);

}  // namespace zn8
