// The connection's static capture data: read from the capture file at connect, looked up at a
// prepare, written back when a capturing connection ends.
#include "capture/static_capture.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <mutex>

#include "blocks/handles.h"
#include "capture/capture.h"
#include "diag/diag.h"
#include "platform/os/os.h"

namespace zn8 {
namespace {

// Reads and rewrites of capture files are one at a time in the process, whatever the file.
std::mutex captureFileLatch;
std::atomic<uint64_t> lastCapDataId = 0;

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

String upperCased(std::string_view text, size_t limit = 128) {
  String result(text.substr(0, limit));
  std::ranges::transform(result, result.begin(), upper);
  return result;
}

void appendToLog(std::string_view logFile, std::string_view line) {
  if (logFile.empty()) return;
  const File log(logFile, File::Mode::AppendPrivate);
  if (log) (void)log.write(String(line) + '\n');
}

// A fault of a section that the file lacks stands at no line of it.
String faultText(std::string_view file, const CapFault& fault) {
  const String line = fault.line > 0 ? ", line " + String(std::to_string(fault.line)) : String();
  return String(file) + line + ": " + fault.reason;
}

// The capture data that a new capture begins with, from the connection's values.
cliCapInfo newCapData(const cliDbc& dbc, const StaticFiles& files, CapMode mode) {
  cliCapInfo data{.captureFile = String(files.captureFile), .logFile = String(files.logFile)};
  CapHeader& header = data.file.header;
  if (auto names = splitPackage(files.package)) {
    header.collection = std::move(names->first);
    header.package = std::move(names->second);
  }
  header.owner = upperCased(files.userName);
  const bool schema = mode == CapMode::Capture && !dbc.currentSchema.empty();
  header.qualifier = upperCased(schema ? std::string_view(dbc.currentSchema) : files.userName);
  if (mode == CapMode::Capture && !dbc.degree.empty()) {
    header.degree = std::atoi(dbc.degree.c_str());
  }
  return data;
}

constexpr std::string_view capturedCursorMark = "SQLCURCAP";
constexpr size_t capturedCursorStem = capturedCursorMark.size() + 2;  // and the isolation code

// A captured cursor's name with the next number of the capture: names stay unique however many
// files and runs the capture gathers.
String CLI_capRenumberCursorName(cliCapInfo& data, std::string_view name) {
  const size_t at = name.find(capturedCursorMark);
  if (at == std::string_view::npos) return String(name);
  String result(name.substr(0, std::min(name.size(), at + capturedCursorStem)));
  result += String(std::to_string(data.cursorCounter++));
  if (result.size() > capLongestName) result.resize(capLongestName);
  return result;
}

// Where the cursor name of a positioned statement stands: the whole name after its last
// CURRENT OF, a delimited one through its closing quote.
std::optional<std::pair<size_t, size_t>> cursorNameIn(std::string_view text) {
  const String upper = upperCased(text, text.size());
  size_t at = upper.rfind("CURRENT OF");
  if (at == String::npos) return std::nullopt;
  at += std::string_view("CURRENT OF").size();
  const size_t start = text.find_first_not_of(" \t\r\n", at);
  if (start == std::string_view::npos || start == at) return std::nullopt;
  size_t end =
      text[start] == '"' ? text.find('"', start + 1) : text.find_first_of(" \t\r\n;)", start);
  if (text[start] == '"') end = end == std::string_view::npos ? end : end + 1;
  if (end == std::string_view::npos) end = text.size();
  return std::pair{start, end - start};
}

bool isPositioned(const cliCapStmt& stmt) {
  return stmt.type == CapStmtType::PositionedUpdate || stmt.type == CapStmtType::PositionedDelete;
}

CapLookup lookupOf(const cliCapInfo& data, const cliCapStmt& stmt) {
  // A statement of its own SQLID is looked up under that, and only one of none under the default.
  const std::string_view qualifier =
      stmt.sqlid.empty() ? std::string_view(data.file.header.qualifier) : stmt.sqlid;
  return {stmt.text, stmt.isolation, &stmt.inputs, &stmt.outputs, qualifier, true};
}

// Adds a capture file's statements to capture data, leaving out those that it holds already. The
// file's queries get the next cursor names of the capture, or the name of the query they are
// merged into, and its positioned statements are pointed at those names.
void CLI_capReadStatements(cliCapInfo& data, Vector<cliCapStmt>& statements) {
  Map<String, String> names;  // the file's cursor names, and what they are now
  Vector<bool> merged(statements.size(), false);
  for (size_t i = 0; i < statements.size(); ++i) {
    cliCapStmt& stmt = statements[i];
    if (stmt.type != CapStmtType::Select) continue;
    if (cliCapStmt* found = CLI_capFindStatement(data, lookupOf(data, stmt))) {
      found->taken = true;
      names[stmt.cursor] = found->cursor;
      merged[i] = true;
    } else {
      String name = CLI_capRenumberCursorName(data, stmt.cursor);
      names[stmt.cursor] = name;
      stmt.cursor = std::move(name);
    }
  }
  for (size_t i = 0; i < statements.size(); ++i) {
    cliCapStmt& stmt = statements[i];
    if (merged[i]) continue;
    if (isPositioned(stmt)) {
      if (const auto name = cursorNameIn(stmt.text)) {
        const auto renamed = names.find(String(stmt.text.substr(name->first, name->second)));
        if (renamed != names.end()) stmt.text.replace(name->first, name->second, renamed->second);
      }
    }
    if (stmt.type != CapStmtType::Select && CLI_capFindStatement(data, lookupOf(data, stmt))) {
      continue;
    }
    data.add(std::move(stmt));
  }
  for (cliCapStmt& stmt : data.file.statements) stmt.taken = false;
}

struct LoadedFile {
  std::optional<cliCapInfo> data;
  String refusal;  // why the file was not taken, for the log
};

// Reads the capture file; an absent file gives no data and no refusal.
LoadedFile loadCaptureFile(const StaticFiles& files, CapMode mode) {
  LoadedFile loaded;
  if (!ossIsFile(files.captureFile)) return loaded;
  const auto text = readFile(files.captureFile, File::Mode::ReadPrivate);
  if (!text) {
    loaded.refusal = String(files.captureFile) + ": the file cannot be read";
    return loaded;
  }
  CapFile file;
  const CapReadResult result = readCaptureText(*text, mode, file);
  if (!result.ok()) {
    loaded.refusal = faultText(files.captureFile, *result.fileFault);
    return loaded;
  }
  // In capture mode one refused statement drops the file: it would be lost at the rewrite.
  if (mode == CapMode::Capture && !result.refusedStatements.empty()) {
    loaded.refusal = faultText(files.captureFile, result.refusedStatements.front());
    return loaded;
  }
  for (const CapFault& fault : result.refusedStatements) {
    appendToLog(files.logFile, "Statement left out: " + faultText(files.captureFile, fault));
  }
  cliCapInfo data{.captureFile = String(files.captureFile), .logFile = String(files.logFile)};
  data.file.header = std::move(file.header);
  if (mode == CapMode::Capture) {
    CLI_capReadStatements(data, file.statements);
  } else {
    for (cliCapStmt& stmt : file.statements) data.add(std::move(stmt));
  }
  loaded.data = std::move(data);
  return loaded;
}

// A file of collection C and package P serves the StaticPackage values that begin with "C.P".
bool servesPackage(const CapHeader& header, std::string_view package) {
  const String joined = header.collection + '.' + header.package;
  return package.starts_with(joined);
}

String writtenAt() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::array<char, 32> text{};
  const size_t size = std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M:%S", &local);
  return String(text.data(), size);
}

cliCapCtl* captureOf(const cliDbc& dbc) { return dbc.pCapCtl.get(); }

}  // namespace

cliCapCtl::cliCapCtl() : id(++lastCapDataId) {}

void CLI_capLog(const cliCapInfo& data, std::string_view line) { appendToLog(data.logFile, line); }

void cliCapInfo::add(cliCapStmt stmt) {
  index[{stmt.isolation, stmt.text}].push_back(file.statements.size());
  file.statements.push_back(std::move(stmt));
}

std::optional<std::pair<String, String>> splitPackage(std::string_view package) {
  while (package.starts_with('.')) package.remove_prefix(1);
  if (package.empty()) return std::nullopt;
  const size_t dot = std::min(package.find('.'), package.size());
  const std::string_view rest = package.substr(std::min(dot + 1, package.size()));
  return std::pair{upperCased(package.substr(0, dot)), upperCased(rest)};
}

CapComparison CLI_capCompareHostVars(const cliCapHostVars& captured, const cliCapHostVars& given) {
  CapComparison result;
  if (captured.size() != given.size()) return {.compatible = false, .equal = false};
  for (size_t i = 0; i < captured.size(); ++i) {
    const CapHostVar& a = captured[i];
    const CapHostVar& b = given[i];
    if ((a.sqlType & ~capNullableBit) != (b.sqlType & ~capNullableBit)) {
      return {.compatible = false, .equal = false};
    }
    if (a.sqlType != b.sqlType) result.nullabilityDiffers = true;
    if (a.length != b.length || a.scale != b.scale) result.lengthDiffers = true;
  }
  result.equal = !result.nullabilityDiffers && !result.lengthDiffers;
  return result;
}

cliCapStmt* CLI_capFindStatement(cliCapInfo& data, const CapLookup& lookup) {
  if (lookup.qualifier.empty()) return nullptr;
  const auto bucket = data.index.find({lookup.isolation, String(lookup.text)});
  if (bucket == data.index.end()) return nullptr;
  const String qualifier = upperCased(lookup.qualifier);
  const bool byDefault = qualifier == data.file.header.qualifier;
  for (const size_t i : bucket->second) {
    cliCapStmt& stmt = data.file.statements[i];
    if (byDefault ? !stmt.sqlid.empty() : stmt.sqlid != qualifier) continue;
    // Lists that differ only in nullability or lengths still serve.
    if (lookup.inputs && !CLI_capCompareHostVars(stmt.inputs, *lookup.inputs).compatible) continue;
    if (lookup.outputs && !CLI_capCompareHostVars(stmt.outputs, *lookup.outputs).compatible)
      continue;
    if (!lookup.allowInUse && stmt.type == CapStmtType::Select && stmt.inUse) continue;
    if (stmt.taken) continue;
    return &stmt;
  }
  return nullptr;
}

SQLRETURN CLI_capReadCaptureFile(cliDbc& dbc, const StaticFiles& files) {
  if (files.package.empty() || files.captureFile.empty() || dbc.pCapCtl ||
      !splitPackage(files.package)) {
    return SQL_ERROR;
  }
  const std::scoped_lock latch(captureFileLatch);
  LoadedFile loaded = loadCaptureFile(files, CapMode::Capture);
  if (loaded.data && !servesPackage(loaded.data->file.header, files.package)) {
    loaded.refusal = String(files.captureFile) + ": the file holds another package";
    loaded.data.reset();
  }
  if (!loaded.refusal.empty())
    appendToLog(files.logFile, "Capture file dropped: " + loaded.refusal);
  auto ctl = std::make_shared<cliCapCtl>();
  ctl->mode = CapMode::Capture;
  ctl->data = loaded.data ? std::move(*loaded.data) : newCapData(dbc, files, CapMode::Capture);
  const CapHeader& header = ctl->data->file.header;
  appendToLog(files.logFile, "Capturing for " + String(files.dataSource) + " into package " +
                                 header.collection + '.' + header.package + " of user " +
                                 String(files.userName) + ", file " + String(files.captureFile));
  dbc.pCapCtl = std::move(ctl);
  return SQL_SUCCESS;
}

SQLRETURN CLI_capReadMatchFile(cliDbc& dbc, const StaticFiles& files) {
  if (files.captureFile.empty() || dbc.pCapCtl) return SQL_ERROR;
  const std::scoped_lock latch(captureFileLatch);
  // A matched statement would name a section of a bound package, which such a server can't run.
  if (!dbc.keepsBoundPackages()) {
    appendToLog(files.logFile, "Matching refused: the server of " + String(files.dataSource) +
                                   " keeps no bound packages; statements run dynamically");
    return SQL_ERROR;
  }
  auto ctl = std::make_shared<cliCapCtl>();
  ctl->mode = CapMode::Match;
  if (!ossIsFile(files.captureFile)) {
    appendToLog(files.logFile, "Capture file not found: " + String(files.captureFile));
    dbc.pCapCtl = std::move(ctl);
    return SQL_SUCCESS;
  }
  LoadedFile loaded = loadCaptureFile(files, CapMode::Match);
  if (!loaded.data) {
    appendToLog(files.logFile, "Capture file refused: " + loaded.refusal);
    return SQL_ERROR;
  }
  const CapHeader& header = loaded.data->file.header;
  appendToLog(files.logFile, "Matching for " + String(files.dataSource) + " from package " +
                                 header.collection + '.' + header.package + " of user " +
                                 String(files.userName) + ", qualifier " + header.qualifier +
                                 ", owner " + header.owner);
  ctl->matchesNothing = loaded.data->file.statements.empty();
  ctl->data = std::move(loaded.data);
  dbc.pCapCtl = std::move(ctl);
  return SQL_SUCCESS;
}

// Capture mode: the file is rewritten from what the old file of the same package holds and what
// ran; match mode: the log gets the match report. Either way the capture data goes.
SQLRETURN CLI_capWriteCaptureFile(cliDbc& dbc) {
  const std::shared_ptr<cliCapCtl> ctl = std::move(dbc.pCapCtl);
  if (!ctl || !ctl->data) return SQL_SUCCESS;
  cliCapInfo& data = *ctl->data;
  if (ctl->mode == CapMode::Match) {
    appendToLog(
        data.logFile,
        "Statements matched: " + String(std::to_string(ctl->statementsMatched)) +
            ", resolutions attempted: " + String(std::to_string(ctl->resolutionsAttempted)));
    return SQL_SUCCESS;
  }
  const std::scoped_lock latch(captureFileLatch);
  const StaticFiles files{data.captureFile, {}, data.logFile};
  LoadedFile old = loadCaptureFile(files, CapMode::Capture);
  const CapHeader& header = data.file.header;
  if (old.data && old.data->file.header.collection == header.collection &&
      old.data->file.header.package == header.package) {
    CLI_capReadStatements(data, old.data->file.statements);
  } else if (!old.refusal.empty()) {
    appendToLog(data.logFile, "Capture file replaced: " + old.refusal);
  }
  Vector<cliCapStmt> kept;
  for (cliCapStmt& stmt : data.file.statements) {
    if (stmt.readFromFile || (stmt.executed && !stmt.superseded)) kept.push_back(std::move(stmt));
  }
  data.file.statements = std::move(kept);
  CapWriteReport report;
  const auto text = writeCaptureText(data.file, writtenAt(), report);
  for (const CapSkipped& skipped : report.skipped) {
    appendToLog(data.logFile, "Statement not written: " + String(skipped.reason) + ": " +
                                  data.file.statements[skipped.index].text);
  }
  if (!text || !replaceFile(data.captureFile, *text, FileAccess::Private)) {
    appendToLog(
        data.logFile,
        "Capture file not written: " + data.captureFile +
            (text ? String() : ", its " + String(report.headerFault) + " cannot be written"));
    return warn(dbc.diag, Msg::DisconnectError);
  }
  appendToLog(data.logFile,
              "Capture file written: " + data.captureFile + ", statements: " +
                  String(std::to_string(data.file.statements.size() - report.skipped.size())));
  return SQL_SUCCESS;
}

bool CLI_capHasStaticData(const cliDbc& dbc) {
  const cliCapCtl* ctl = captureOf(dbc);
  return ctl && ctl->mode == CapMode::Match && ctl->data && !ctl->matchesNothing;
}

}  // namespace zn8
