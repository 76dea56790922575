// Reading, building and writing the XML capture document.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <list>

#include "capture/xml.h"
#include "capture/xml_words.h"

namespace zn8 {
namespace {

constexpr int formatVersion = 3;

bool sameName(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// Leading decimal digits, as "03" and "3 " both give 3; none gives 0.
int64_t leadingNumber(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

String cut(std::string_view text, size_t most) { return String(text.substr(0, most)); }

constexpr size_t longestPackageName = 127;  // of a package and of its collection
constexpr size_t longestPackageVersion = 19;

pugi::xml_attribute attributeOf(pugi::xml_node element, std::string_view name) {
  for (pugi::xml_attribute attribute : element.attributes()) {
    if (sameName(attribute.name(), name)) return attribute;
  }
  return {};
}

// The first element of that name below `top`, in document order.
pugi::xml_node firstBelow(pugi::xml_node top, std::string_view name) {
  return top.find_node([name](pugi::xml_node node) {
    return node.type() == pugi::node_element && sameName(node.name(), name);
  });
}

template <typename Visit>
void forEachElement(pugi::xml_node parent, Visit visit) {
  for (pugi::xml_node child : parent.children()) {
    if (child.type() == pugi::node_element) visit(child);
  }
}

// Where a node stands in its file, counting lines from 1.
class Locator {
 public:
  Locator(std::string_view path, std::string_view text) : path_(path), text_(text) {}

  CaptureFault fault(pugi::xml_node node, std::string_view reason) const {
    return at(node.offset_debug(), reason);
  }
  CaptureFault at(ptrdiff_t offset, std::string_view reason) const {
    size_t line = 0;
    if (offset >= 0 && static_cast<size_t>(offset) <= text_.size()) {
      line = 1 + static_cast<size_t>(std::count(text_.begin(), text_.begin() + offset, '\n'));
    }
    return {String(path_), line, String(reason)};
  }

 private:
  std::string_view path_;
  std::string_view text_;
};

// A digit pair gives a byte, the first digit in the high half; other characters count 0.
std::optional<std::array<uint8_t, 8>> readToken(std::string_view text) {
  std::array<uint8_t, 8> token{};
  if (text.empty()) return token;  // the driver writes the attribute empty: no token yet
  if (text.size() != 16) return std::nullopt;
  auto digit = [](char c) -> std::optional<uint8_t> {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return std::nullopt;
  };
  for (size_t i = 0; i < token.size(); ++i) {
    const auto high = digit(text[2 * i]);
    const auto low = digit(text[2 * i + 1]);
    if (!high || !low) return std::nullopt;
    token[i] = static_cast<uint8_t>(*high << 4 | *low);
  }
  return token;
}

// ---- Reading statements ----

struct ReadContext {
  const Locator& where;
  CoModes modes;
  std::optional<CaptureFault> fault;

  bool failAt(pugi::xml_node node, std::string_view reason) {
    if (!fault) fault = where.fault(node, reason);
    return false;
  }
};

bool isLobGroup(int32_t type) { return std::ranges::count(lobTypes, type & ~1) > 0; }

bool readDescriptions(pugi::xml_node metadata, std::string_view itemName,
                      Vector<cliCoHostVar>& into) {
  forEachElement(metadata, [&](pugi::xml_node item) {
    if (!sameName(item.name(), itemName)) return;
    cliCoHostVar entry;
    entry.name = cut(attributeOf(item, "columnName").value(), maxHostVarName);
    entry.sqlType = static_cast<int32_t>(leadingNumber(attributeOf(item, "zn8type").value()));
    const auto length = static_cast<int32_t>(leadingNumber(attributeOf(item, "length").value()));
    const auto precision =
        static_cast<uint8_t>(leadingNumber(attributeOf(item, "precision").value()));
    const auto scale = static_cast<uint8_t>(leadingNumber(attributeOf(item, "scale").value()));
    const int32_t base = entry.sqlType & ~1;
    if (isLobGroup(entry.sqlType)) {
      entry.lobLength = length;
    } else if (base == sqlDecimal || base == sqlDecimalAlt) {
      entry.length = precision | scale << 8;
    } else {
      entry.length = length;
    }
    entry.characterData = std::ranges::count(characterTypes, base) > 0;
    into.push_back(std::move(entry));
  });
  return true;
}

void readCursorAttributes(pugi::xml_node attributes, cliCoStmtEntry& entry) {
  for (pugi::xml_attribute attribute : attributes.attributes()) {
    const std::string_view name = attribute.name();
    const std::string_view value = attribute.value();
    if (sameName(name, "resultSetHoldability")) {
      if (const auto code = wordCode(holdabilityWords, value)) entry.shape.holdable = *code == 1;
    } else if (sameName(name, "resultSetType")) {
      if (const auto code = wordCode(scrollWords, value)) entry.shape.scrollKind = *code;
    } else if (sameName(name, "resultSetConcurrency")) {
      if (const auto code = wordCode(concurrencyWords, value)) entry.shape.sensitiveMark = *code;
    } else if (sameName(name, "isBindable")) {
      if (const auto code = wordCode(booleanWords, value)) entry.bindable = *code == 1;
    }
  }
}

bool readDescriptor(ReadContext& context, pugi::xml_node statement, cliCoStmtEntry& entry) {
  bool haveText = false;
  bool ok = true;
  forEachElement(statement, [&](pugi::xml_node part) {
    if (!ok || !sameName(part.name(), "statementDescriptor")) return;
    forEachElement(part, [&](pugi::xml_node item) {
      if (!ok) return;
      const std::string_view name = item.name();
      if (sameName(name, "prepareSql")) {
        if (haveText) ok = context.failAt(item, "a second prepareSql in one statement");
        entry.text = item.text().get();
        haveText = true;
      } else if (sameName(name, "processedSql")) {
        const std::string_view text = item.text().get();
        if (context.modes.execution && !entry.processedSql && !text.empty()) {
          entry.processedSql = String(text);
        }
      } else if (sameName(name, "statementAttributes")) {
        readCursorAttributes(item, entry);
      } else if (sameName(name, "statementType")) {
        const auto code = wordCode(statementTypeWords, item.text().get());
        if (!code)
          ok = context.failAt(item, "a statementType that is not known");
        else if (context.modes.execution)
          entry.statementType = *code;
      } else if (sameName(name, "resultSetMetadata")) {
        ok = readDescriptions(item, "column", entry.results);
      } else if (sameName(name, "parameterMetadata")) {
        ok = readDescriptions(item, "parameter", entry.parameters);
      }
    });
  });
  if (ok && !haveText) return context.failAt(statement, "a statement without prepareSql");
  return ok;
}

int32_t numberAttribute(pugi::xml_node element, std::string_view name) {
  const pugi::xml_attribute attribute = attributeOf(element, name);
  return attribute ? static_cast<int32_t>(leadingNumber(attribute.value())) : -1;
}

// The statements of one set, into tables that replace the record's only once all is read.
struct ReadTables {
  Vector<Owned<cliCoPackage>> capturePackages;
  Vector<Owned<cliCoStmtEntry>> captured;
  Owned<cliCoStatementSet> execution;
};

bool readStatements(ReadContext& context, ReadTables& tables, const cliCoPackage* package,
                    pugi::xml_node statements) {
  bool ok = true;
  forEachElement(statements, [&](pugi::xml_node statement) {
    if (!ok) return;
    for (const bool execution : {false, true}) {
      if (execution ? !context.modes.execution : !context.modes.capture) continue;
      auto entry = make<cliCoStmtEntry>();
      entry->id = numberAttribute(statement, "id");
      entry->package = package;
      if (!readDescriptor(context, statement, *entry)) {
        ok = false;
        return;
      }
      if (execution) {
        entry->sectionNumber = numberAttribute(statement, "sectionNumber");
        entry->numReservedSections = numberAttribute(statement, "numReservedSections");
        tables.execution->statements.add(std::move(entry));
      } else {
        entry->element = statement;
        tables.captured.push_back(std::move(entry));
      }
    }
  });
  return ok;
}

std::optional<cliCoPackage> readPackage(ReadContext& context, pugi::xml_node element) {
  cliCoPackage package;
  package.collection = cut(attributeOf(element, "collection").value(), longestPackageName);
  package.name = cut(attributeOf(element, "name").value(), longestPackageName);
  package.version = cut(attributeOf(element, "version").value(), longestPackageVersion);
  package.forceSingleBindIsolation =
      sameName(attributeOf(element, "forceSingleBindIsolation").value(), "true");
  const auto token = readToken(attributeOf(element, "consistencyToken").value());
  if (!token) {
    context.failAt(element, "a consistencyToken that is not 16 hexadecimal digits");
    return std::nullopt;
  }
  package.consistencyToken = *token;
  return package;
}

// The package of a set, registered once for all sets that name it.
const cliCoPackage* registerPackage(Vector<Owned<cliCoPackage>>& packages, cliCoPackage package) {
  for (const Owned<cliCoPackage>& known : packages) {
    if (*known == package) return known.get();
  }
  packages.push_back(make<cliCoPackage>(std::move(package)));
  return packages.back().get();
}

bool readStatementSet(ReadContext& context, ReadTables& tables, pugi::xml_node set) {
  if (!set.first_child()) return context.failAt(set, "a statementSet without content");
  const cliCoPackage* package = nullptr;
  pugi::xml_node earlyStatements;
  bool ok = true;
  forEachElement(set, [&](pugi::xml_node child) {
    if (!ok) return;
    if (sameName(child.name(), "package")) {
      if (package) {
        ok = context.failAt(child, "a second package in one statementSet");
        return;
      }
      auto read = readPackage(context, child);
      if (!read) {
        ok = false;
        return;
      }
      package = registerPackage(
          context.modes.execution ? tables.execution->packages : tables.capturePackages, *read);
      if (earlyStatements) ok = readStatements(context, tables, package, earlyStatements);
    } else if (sameName(child.name(), "statements")) {
      if (package)
        ok = readStatements(context, tables, package, child);
      else
        earlyStatements = child;
    }
  });
  return ok;
}

// ---- Building the document ----

void addText(pugi::xml_node parent, const char* name, std::string_view text) {
  pugi::xml_node element = parent.append_child(name);
  if (!text.empty()) element.text().set(String(text).c_str());
}

void addOrigin(pugi::xml_node root, const CoOrigin& origin) {
  pugi::xml_node header = root.append_child("origin");
  addText(header, "originType", origin.dotNet ? "brixelCaptureDotNET" : "brixelCaptureCLI");
  addText(header, "originVersion", editionName);
  pugi::xml_node environment = header.append_child("originEnvironment");
  pugi::xml_node driver = environment.append_child("driver");
  int major = 0;
  int minor = 0;
  std::sscanf(origin.driverVersion.c_str(), "ZN8 v%d.%d", &major, &minor);
  addText(driver, "driverType", origin.dotNet ? "dotNet" : "CLI");
  addText(driver, "driverName", editionName);
  addText(driver, "driverVersion", origin.driverVersion);
  addText(driver, "driverMajorVersion", std::to_string(major));
  addText(driver, "driverMinorVersion", std::to_string(minor));
  pugi::xml_node database = environment.append_child("database");
  std::array<char, 32> version{};
  std::snprintf(version.data(), version.size(), "%2.2d.%2.2d.%4.4d", origin.version, origin.release,
                origin.modification);
  addText(database, "dbProductName", origin.dbProductName);
  addText(database, "dbProductVersion", version.data());
  addText(database, "dbProductMajorVersion", std::to_string(origin.version));
  addText(database, "dbProductMinorVersion", std::to_string(origin.release));
  pugi::xml_node connection = environment.append_child("connection");
  connection.append_child("urlString");
  pugi::xml_node url = connection.append_child("url");
  addText(url, "ipName", origin.hostName);
  if (!origin.port.empty()) addText(url, "port", origin.port);
  addText(url, "databaseName", origin.dataSource);
  addText(connection, "connectionUserName", origin.userName);
  connection.append_child("captureTimeProperties")
      .append_attribute("sqlLiteralSubstitution")
      .set_value("NOT_SET");
  pugi::xml_node record = header.append_child("captureRecord");
  for (const char* name : {"lastCursorIndex", "lastSqlIndex", "nonCapturedNonParameterSqlCount",
                           "nonParameterizedSqlCount"}) {
    record.append_attribute(name).set_value("0");
  }
}

uint32_t* counterNamed(cliCoCaptureDoc& record, std::string_view name) {
  if (sameName(name, "lastCursorIndex")) return &record.lastCursorIndex;
  if (sameName(name, "lastSqlIndex")) return &record.lastSqlIndex;
  if (sameName(name, "nonParameterizedSqlCount")) return &record.nonParameterizedSqlCount;
  if (sameName(name, "nonCapturedNonParameterSqlCount")) {
    return &record.nonCapturedNonParameterSqlCount;
  }
  return nullptr;
}

void updateSurvivingValues(cliCoCaptureDoc& record) {
  pugi::xml_node root = record.document.document_element();
  if (pugi::xml_node properties = firstBelow(root, "captureTimeProperties")) {
    for (pugi::xml_attribute attribute : properties.attributes()) {
      if (sameName(attribute.name(), "sqlLiteralSubstitution")) {
        attribute.set_value(literalWord(record.recordedLiteralSubstitution));
      }
    }
  }
  if (pugi::xml_node counters = firstBelow(root, "captureRecord")) {
    for (pugi::xml_attribute attribute : counters.attributes()) {
      if (const uint32_t* counter = counterNamed(record, attribute.name())) {
        attribute.set_value(std::to_string(*counter).c_str());
      }
    }
  }
}

// The levels of elements below and including `top`, counted without recursion: a document may be
// nested far deeper than a stack allows.
size_t depthOf(pugi::xml_node top) {
  size_t deepest = 0;
  size_t depth = 0;
  pugi::xml_node node = top.first_child();
  while (node) {
    if (node.type() == pugi::node_element) deepest = std::max(deepest, depth + 1);
    if (node.first_child()) {
      node = node.first_child();
      ++depth;
      continue;
    }
    while (node && !node.next_sibling() && node != top) {
      node = node.parent();
      --depth;
    }
    if (!node || node == top) break;
    node = node.next_sibling();
  }
  return deepest;
}

// Writes straight to the file, so that the document is never held twice in memory.
struct FileWriter : pugi::xml_writer {
  explicit FileWriter(int descriptor) : fd(descriptor) {}
  void write(const void* data, size_t size) override {
    for (auto rest = std::string_view(static_cast<const char*>(data), size);
         whole && !rest.empty();) {
      const ssize_t written = ::write(fd, rest.data(), rest.size());
      whole = written > 0;
      if (whole) rest.remove_prefix(static_cast<size_t>(written));
    }
  }
  int fd;
  bool whole = true;
};

// Documents up to this depth are indented, a level a line; deeper ones are written a line per
// element without indentation, so that the file grows with the document and not with its depth.
constexpr size_t deepestIndented = 16;

// Writes the document whole to a private file beside `path` and puts it in the place of `path`.
std::optional<String> replaceFile(const String& path, const pugi::xml_document& doc) {
  String temporary = path + ".XXXXXX";
  const int fd = mkstemp(temporary.data());  // created 0600
  if (fd < 0) return String("cannot create a file beside it");
  FileWriter writer(fd);
  const char* indent = depthOf(doc) <= deepestIndented ? "  " : "";
  try {
    doc.save(writer, indent, pugi::format_default, pugi::encoding_utf8);
  } catch (const std::bad_alloc&) {
    writer.whole = false;
  }
  bool whole = writer.whole && fsync(fd) == 0;
  whole = (::close(fd) == 0) && whole;
  if (!whole || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return String(whole ? "cannot replace it" : "cannot write it whole");
  }
  return std::nullopt;
}

std::mutex documentsLatch;
std::list<Owned<cliCoCaptureDoc>>& documents() {
  static Lasting<std::list<Owned<cliCoCaptureDoc>>> list;
  return *list;
}

}  // namespace

String describe(const CaptureFault& fault) {
  String text = fault.file;
  if (fault.line > 0) text += " line " + String(std::to_string(fault.line));
  return text + ": " + fault.reason;
}

size_t coTextBucket(std::string_view text) {
  uint8_t lo = 1;
  uint8_t hi = 1;
  for (const char c : text) {
    lo = hashLow[lo ^ static_cast<uint8_t>(c)];
    hi = hashHigh[hi ^ static_cast<uint8_t>(c)];
  }
  return (lo + 256u * hi) % 100;
}

void cliCoStmtTable::add(Owned<cliCoStmtEntry> entry) {
  buckets_[coTextBucket(entry->text)].push_back(std::move(entry));
  ++count_;
}

Vector<cliCoStmtEntry*> cliCoStmtTable::find(std::string_view text) const {
  Vector<cliCoStmtEntry*> found;
  for (const Owned<cliCoStmtEntry>& entry : buckets_[coTextBucket(text)]) {
    if (entry->text == text) found.push_back(entry.get());
  }
  return found;
}

std::optional<CaptureFault> coParseDocument(std::string_view path, std::string_view bytes,
                                            pugi::xml_document& doc, bool& created,
                                            bool& versionFault) {
  const Locator where(path, bytes);
  created = false;
  versionFault = false;
  doc.reset();
  if (bytes.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    created = true;
    return std::nullopt;
  }
  const pugi::xml_parse_result parsed = doc.load_buffer(bytes.data(), bytes.size());
  if (!parsed) {
    doc.reset();
    return where.at(parsed.offset, parsed.description());
  }
  const pugi::xml_node root = doc.document_element();
  if (!root) return where.at(0, "no root element");
  if (depthOf(doc) > coDeepestDocument) {
    doc.reset();
    return where.at(0,
                    "elements nested deeper than " + std::to_string(coDeepestDocument) + " levels");
  }
  if (!sameName(root.name(), "programSet") ||
      leadingNumber(attributeOf(root, "version").value()) != formatVersion) {
    versionFault = true;
    const CaptureFault fault = where.fault(root, "not a capture document of format version 3");
    doc.reset();
    return fault;
  }
  return std::nullopt;
}

void coCreateDocument(pugi::xml_document& doc, const CoOrigin& origin) {
  doc.reset();
  pugi::xml_node root = doc.append_child("programSet");
  root.append_attribute("version").set_value(formatVersion);
  addOrigin(root, origin);
}

void coLoadSurvivingValues(cliCoCaptureDoc& record) {
  const pugi::xml_node root = record.document.document_element();
  record.recordedLiteralSubstitution = LiteralSetting::NotSet;
  if (pugi::xml_node properties = firstBelow(root, "captureTimeProperties")) {
    for (pugi::xml_attribute attribute : properties.attributes()) {
      if (!sameName(attribute.name(), "sqlLiteralSubstitution")) continue;
      const std::string_view value = attribute.value();
      record.recordedLiteralSubstitution = sameName(value, "ENABLE")    ? LiteralSetting::Enable
                                           : sameName(value, "DISABLE") ? LiteralSetting::Disable
                                                                        : LiteralSetting::NotSet;
    }
  }
  for (uint32_t* counter :
       {&record.lastCursorIndex, &record.lastSqlIndex, &record.nonParameterizedSqlCount,
        &record.nonCapturedNonParameterSqlCount}) {
    *counter = 0;
  }
  if (pugi::xml_node counters = firstBelow(root, "captureRecord")) {
    for (pugi::xml_attribute attribute : counters.attributes()) {
      if (uint32_t* counter = counterNamed(record, attribute.name())) {
        *counter = static_cast<uint32_t>(
            std::clamp<int64_t>(leadingNumber(attribute.value()), 0, UINT32_MAX));
      }
    }
  }
}

std::optional<CaptureFault> CLI_coReadStatementSets(cliCoCaptureDoc& record, CoModes modes) {
  if (!record.hasDocument) return CaptureFault{record.path, 0, "no document"};
  const Locator where(record.path, std::string_view(record.source));
  ReadContext context{where, modes, {}};
  ReadTables tables;
  if (modes.execution) tables.execution = make<cliCoStatementSet>();
  const pugi::xml_node root = record.document.document_element();
  for (pugi::xpath_node found : root.select_nodes(".//*")) {
    const pugi::xml_node set = found.node();
    if (!sameName(set.name(), "statementSet")) continue;
    if (!readStatementSet(context, tables, set)) return context.fault;
  }
  if (modes.capture) {
    std::scoped_lock hold(record.captureLatch);
    record.capturePackages = std::move(tables.capturePackages);
    record.capturedStatements = {};
    for (Owned<cliCoStmtEntry>& entry : tables.captured) {
      record.capturedStatements.add(std::move(entry));
    }
  }
  if (modes.execution) {
    std::scoped_lock hold(record.executionLatch);
    record.executionTables = std::move(tables.execution);
  }
  return std::nullopt;
}

std::optional<CaptureFault> coWriteDocument(cliCoCaptureDoc& record) {
  updateSurvivingValues(record);
  if (auto failure = replaceFile(record.path, record.document)) {
    return CaptureFault{record.path, 0, std::move(*failure)};
  }
  return std::nullopt;
}

std::mutex& coDocumentsLatch() { return documentsLatch; }

cliCoCaptureDoc* coFindDocument(std::string_view path) {
  for (const Owned<cliCoCaptureDoc>& record : documents()) {
    if (record->path == path) return record.get();
  }
  return nullptr;
}

cliCoCaptureDoc& coAddDocument(std::string_view path) {
  return *documents().emplace_back(make<cliCoCaptureDoc>(path));
}

void coForgetDocuments() noexcept { documents().clear(); }

}  // namespace zn8
