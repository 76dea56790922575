// The XML capture document of client optimization: what it holds in memory, how it is read from
// and written to its file, and the records that connections capturing into one file share.
#pragma once

#include <zn8cli.h>
#include <pugixml.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/os/memory.h"

namespace zn8 {

struct cliDbc;
struct cliStmt;

// What a reader or writer of a capture document could not do, with where in the file.
struct CaptureFault {
  String file;
  size_t line = 0;  // 0 when the fault is not at one place of the file
  String reason;
};

// The text of a fault for the log: "<file> line <n>: <reason>".
String describe(const CaptureFault& fault);

struct cliCoPackage {
  String collection;  // at most 127 characters
  std::array<uint8_t, 8> consistencyToken{};
  bool forceSingleBindIsolation = false;
  String name;     // at most 127 characters
  String version;  // at most 19 characters

  bool operator==(const cliCoPackage&) const = default;
};

// One described parameter or result column of a captured statement.
struct cliCoHostVar {
  String name;
  int32_t sqlType = 0;    // with the low bit marking a nullable entry
  int32_t length = 0;     // precision and scale for decimals: precision low, scale high byte
  int32_t lobLength = 0;  // for the large-object types
  bool characterData = false;
};

// The cursor properties that tell two captures of one text apart. The writer and the lookup both
// take them from the statement's cursor attributes (coCursorShape), so that what is written is
// found.
struct cliCoCursorShape {
  bool holdable = false;
  int16_t scrollKind = 0;     // 0 forward only, 1 scroll sensitive, 2 scroll insensitive
  int16_t sensitiveMark = 0;  // 0 read only, 1 updatable

  bool operator==(const cliCoCursorShape&) const = default;
};

struct cliCoStmtEntry {
  String text;  // the key
  cliCoCursorShape shape;
  bool bindable = false;
  Vector<cliCoHostVar> parameters;
  Vector<cliCoHostVar> results;
  int32_t id = -1;
  const cliCoPackage* package = nullptr;
  pugi::xml_node element;  // capture side: the statement element, for later updates
  // Execution side.
  int32_t sectionNumber = -1;
  int32_t numReservedSections = -1;
  std::optional<String> processedSql;
  int16_t statementType = -1;
};

// The statements of one side, by text; entries of one text keep their order.
class cliCoStmtTable {
 public:
  void add(Owned<cliCoStmtEntry> entry);
  // The entries whose text is `text`, in the order they were added.
  Vector<cliCoStmtEntry*> find(std::string_view text) const;
  size_t size() const { return count_; }

 private:
  static constexpr size_t bucketCount = 100;
  std::array<Vector<Owned<cliCoStmtEntry>>, bucketCount> buckets_;
  size_t count_ = 0;
};

// The bucket of a text, by the two-byte hash that insertion and lookup share.
size_t coTextBucket(std::string_view text);

// The execution side of a document, read for static execution and replacement.
struct cliCoStatementSet {
  Vector<Owned<cliCoPackage>> packages;
  cliCoStmtTable statements;
};

enum class LiteralSetting : int16_t { NotSet = 0, Enable = 1, Disable = 2 };

// A capture document, shared by every connection of the process that names its file.
struct cliCoCaptureDoc {
  explicit cliCoCaptureDoc(std::string_view filePath) : path(filePath) {}

  const String path;  // compared exactly, as file names are here

  std::mutex captureLatch;  // the fields below, up to the execution side, and the whole document
  pugi::xml_document document;
  bool hasDocument = false;
  String source;  // the file's text when it was read, for the lines that faults name
  pugi::xml_node statementsElement;  // of the statement set of this run; none until one is recorded
  int16_t captureUsers = 0;
  LiteralSetting recordedLiteralSubstitution = LiteralSetting::NotSet;
  uint32_t lastCursorIndex = 0;
  uint32_t lastSqlIndex = 0;
  uint32_t nonParameterizedSqlCount = 0;
  uint32_t nonCapturedNonParameterSqlCount = 0;
  Vector<Owned<cliCoPackage>> capturePackages;
  cliCoStmtTable capturedStatements;

  std::mutex executionLatch;  // every lookup and change of the execution side
  Owned<cliCoStatementSet> executionTables;
  int16_t executionUsers = 0;
};

enum class CoMode : uint8_t { Capture = 0x1, Execution = 0x2 };
struct CoModes {
  bool capture = false;
  bool execution = false;
};

// The values of the origin header that come from the connection.
struct CoOrigin {
  bool dotNet = false;
  String driverVersion;  // "ZN8 v" and the dotted version
  String dbProductName;
  int version = 0, release = 0, modification = 0;
  String hostName, port, dataSource, userName;
};

// ---- The document alone ----

// The deepest nesting of elements that a document may have; the format itself needs a dozen.
constexpr size_t coDeepestDocument = 1000;

// Parses `bytes` (the content of `path`) into `doc`. An empty text gives a fresh document and
// `created`; text that is no XML, a document nested deeper than coDeepestDocument, or a document
// of another format version, is a fault.
std::optional<CaptureFault> coParseDocument(std::string_view path, std::string_view bytes,
                                            pugi::xml_document& doc, bool& created,
                                            bool& versionFault);

// Builds a new document: the root, its version and the origin header.
void coCreateDocument(pugi::xml_document& doc, const CoOrigin& origin);

// Takes the capture-time literal setting and the counters from the document into the record.
void coLoadSurvivingValues(cliCoCaptureDoc& record);

// Reads the statement sets of the record's document into the sides that `modes` name. A fault
// leaves the record's tables as they were.
std::optional<CaptureFault> CLI_coReadStatementSets(cliCoCaptureDoc& record, CoModes modes);

// Puts the record's counters and literal setting into the document and writes it to its file:
// to a private temporary file beside it, renamed over the old one once whole.
std::optional<CaptureFault> coWriteDocument(cliCoCaptureDoc& record);

// ---- The process's records ----

// The process's record of `path`, if any, and a new one for it. The caller holds coDocumentsLatch.
std::mutex& coDocumentsLatch();
cliCoCaptureDoc* coFindDocument(std::string_view path);
cliCoCaptureDoc& coAddDocument(std::string_view path);
// Frees every record; when the last environment goes.
void coForgetDocuments() noexcept;

// ---- Connections ----

// Releases the connection's share of its log and document; writes the document when the
// connection captured. SQL_SUCCESS_WITH_INFO with 01002 when the document could not be written.
SQLRETURN CLI_coSaveCaptureFile(cliDbc& dbc);

// Values of the password keywords in `text` (connection-string text) as "*****".
String coMaskPasswords(std::string_view text);

}  // namespace zn8
