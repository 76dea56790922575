// Client optimization on a connection: its log, the capture document it joins at connect,
// the statements it records and the save at disconnect.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

#include "blocks/handles.h"
#include "blocks/server_offers.h"
#include "blocks/text.h"
#include "capture/capture.h"
#include "capture/static_capture.h"
#include "capture/xml.h"
#include "capture/xml_conn.h"
#include "capture/xml_words.h"
#include "config/files.h"
#include "diag/diag.h"
#include "monitor/monitor.h"
#include "platform/nls/nls.h"
#include "platform/os/os.h"
#include "platform/text.h"
#include "request/statement.h"

namespace zn8 {

struct cliCoLogFile {
  String name;
  File file;
  std::mutex latch;  // one line at a time
  uint32_t users = 0;
};

namespace {

// ---- The log ----

constexpr size_t logSlots = 25;
constexpr size_t maxLogText = 254;
constexpr size_t longestLogFileName = 255;

std::mutex logFilesLatch;
Lasting<std::array<Owned<cliCoLogFile>, logSlots>> logFiles;

// The shared record of `name`, with one more user; null when it cannot be opened.
cliCoLogFile* joinLogFile(std::string_view name) {
  std::scoped_lock hold(logFilesLatch);
  for (Owned<cliCoLogFile>& slot : *logFiles) {
    if (slot && slot->name == name) {
      ++slot->users;
      return slot.get();
    }
  }
  auto free = std::ranges::find_if(*logFiles, [](const auto& slot) { return !slot; });
  if (free == logFiles->end()) return nullptr;
  auto record = make<cliCoLogFile>();
  record->name = String(name.substr(0, longestLogFileName));
  record->file = File(record->name, File::Mode::AppendPrivate);
  if (!record->file) return nullptr;
  record->users = 1;
  *free = std::move(record);
  return free->get();
}

void leaveLogFile(cliCoLogFile* log) {
  std::scoped_lock hold(logFilesLatch);
  if (--log->users > 0) return;
  for (Owned<cliCoLogFile>& slot : *logFiles) {
    if (slot.get() == log) slot.reset();
  }
}

String timeText() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  std::array<char, 32> text{};
  std::strftime(text.data(), text.size(), "%Y-%m-%d-%H.%M.%S", &parts);
  return String(text.data());
}

}  // namespace

void coWriteLog(const cliDbc& dbc, int category, std::string_view text) {
  const cliCoConnInfo* info = dbc.pCoInfo.get();
  if (!info || !info->log) return;
  if (category != categoryAlways && (info->traceLevel & category) != category) return;
  const String line =
      "[Time: " + timeText() + "][Process: " + String(std::to_string(getpid())) + "][Thread: " +
      String(std::to_string(
          static_cast<long>(std::hash<std::thread::id>{}(std::this_thread::get_id())))) +
      "][hDbc: " + String(std::to_string(static_cast<long>(dbc.hDbc))) +
      "]: " + String(text.substr(0, maxLogText)) + "\n";
  std::scoped_lock hold(info->log->latch);
  (void)info->log->file.write(line);
}

namespace {

String given(std::string_view value) { return value.empty() ? String("NULL") : String(value); }

}  // namespace

void coLogSettings(const cliDbc& dbc, std::string_view heading) {
  const cliConnectOptions& o = dbc.options;
  std::array<char, 512> text{};
  std::snprintf(text.data(), text.size(),
                "%.*s: ExecutionMode=%d;AllowDynamicSql=%d;CaptureMode=%d;"
                "EnableDynamicSQLReplacement=%d;SqlLiteralSubstitution=%d;capturedOnly=%d;"
                "StackTraceDepth=%d;TraceLevel=%d;repositoryRequired=%d;",
                static_cast<int>(heading.size()), heading.data(),
                static_cast<int>(o.sExecutionMode), o.fAllowDynamicSql, o.sCaptureMode,
                o.fEnableDynamicSqlReplacement, static_cast<int>(o.sSqlLiteralSubstitution),
                o.fCapturedOnly, o.sStackTraceDepth, o.sCaptureTraceLevel, o.sRepositoryRequired);
  coWriteLog(dbc, categoryConfig, text.data());
  String files = String(heading) + "[CONT.]: brixelXml=" + given(o.pszBrixelXml) +
                 ";brixelXmlRepository=" + given(coMaskPasswords(o.pszBrixelXmlRepository)) +
                 ";propertiesGroupId=" + given(o.pszPropertiesGroupId);
  coWriteLog(dbc, categoryConfig, files);
}

namespace {

void openLog(cliDbc& dbc, cliCoConnInfo& info) {
  if (dbc.options.pszCaptureTraceFile.empty()) return;
  info.log = joinLogFile(dbc.options.pszCaptureTraceFile);
  info.traceLevel = dbc.options.sCaptureTraceLevel;
  if (!info.log) {
    dbc.options.pszCaptureTraceFile.clear();
    return;
  }
  coWriteLog(dbc, categoryAlways, "JVQ CLI Client Optimization " + String(driverLevel));
  coLogSettings(dbc, "Config Details");
}

// ---- Joining the capture document ----

// A capture document is never read through a symbolic link, nor written through one.
std::optional<String> readWhole(const String& path, bool& missing) {
  missing = false;
  if (ossIsLink(path)) return std::nullopt;
  std::ifstream file(path.c_str(), std::ios::binary);
  missing = !file;
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) return std::nullopt;
  return String(text.str());
}

// The origin of a new document: the driver's level, and whether the .NET provider captures.
CoOrigin originOf(const cliDbc& dbc) {
  CoOrigin origin;
  origin.driverVersion = String(driverLevel);
  origin.dotNet = dbc.pEnvInfo->sAppType == AppType::AdoNet;
  return origin;
}

SQLRETURN corrupt(cliDbc& dbc, const CaptureFault& fault, Msg message) {
  coWriteLog(dbc, categoryAlways, "File Corrupted: " + describe(fault));
  return fail(dbc.diag, message);
}

// Gives the record the document of its file: read, or new when the file is missing or empty. A
// document fetched from a repository comes as `fetched`, and no file is read.
SQLRETURN loadDocument(cliDbc& dbc, cliCoCaptureDoc& record, bool capture,
                       std::optional<String> fetched) {
  bool missing = false;
  std::optional<String> text = fetched ? std::move(fetched) : readWhole(record.path, missing);
  if (!text && !(missing && capture)) {
    coWriteLog(dbc, categoryErrors, "Error opening capture file: " + record.path);
    return fail(dbc.diag, Msg::CaptureXmlNotOpened);
  }
  bool created = missing;
  if (text) {
    bool versionFault = false;
    if (auto fault = coParseDocument(record.path, *text, record.document, created, versionFault)) {
      if (versionFault) {
        coWriteLog(dbc, categoryErrors, "Invalid brixelXML capture file version.");
        return fail(dbc.diag, Msg::CaptureXmlVersion);
      }
      return corrupt(dbc, *fault, Msg::CaptureXmlCorrupt);
    }
  }
  if (created) {
    coCreateDocument(record.document, originOf(dbc));
    record.source.clear();
  } else {
    record.source = std::move(*text);
  }
  record.hasDocument = true;
  record.statementsElement = {};
  coLoadSurvivingValues(record);
  return SQL_SUCCESS;
}

}  // namespace

bool coHoldsDocument(std::string_view path) {
  std::scoped_lock hold(coDocumentsLatch());
  const cliCoCaptureDoc* record = coFindDocument(path);
  return record && record->executionTables;
}

SQLRETURN coJoinDocument(cliDbc& dbc, std::string_view path, std::optional<String> fetched) {
  cliCoConnInfo& info = *dbc.pCoInfo;
  const cliConnectOptions& options = dbc.options;
  const CoModes modes{options.sCaptureMode, true};
  std::scoped_lock hold(coDocumentsLatch());
  cliCoCaptureDoc* record = coFindDocument(path);
  const bool known = record != nullptr;
  if (!known) record = &coAddDocument(path);
  const bool needsReading = !known || (modes.capture && !record->hasDocument) ||
                            (fetched.has_value() && !record->executionTables);
  if (needsReading) {
    SQLRETURN rc = loadDocument(dbc, *record, modes.capture, std::move(fetched));
    if (!failed(rc)) {
      if (auto fault = CLI_coReadStatementSets(*record, modes)) {
        rc = corrupt(dbc, *fault, Msg::CaptureXmlCorrupt);
      }
    }
    if (failed(rc)) {
      record->document.reset();
      record->hasDocument = false;
      record->source.clear();
      return rc;
    }
    if (!modes.capture && record->captureUsers == 0) {
      record->document.reset();  // only the execution side stays in memory
      record->hasDocument = false;
      record->source.clear();
    }
  }
  if (modes.capture && options.sSqlLiteralSubstitution != LiteralSubstitution::NotSet) {
    record->recordedLiteralSubstitution =
        options.sSqlLiteralSubstitution == LiteralSubstitution::Enable ? LiteralSetting::Enable
                                                                       : LiteralSetting::Disable;
  }
  info.literalSubstitution = options.sSqlLiteralSubstitution == LiteralSubstitution::Enable ||
                             (options.sSqlLiteralSubstitution == LiteralSubstitution::NotSet &&
                              record->recordedLiteralSubstitution == LiteralSetting::Enable);
  info.document = record;
  if (modes.capture) {
    std::scoped_lock capture(record->captureLatch);
    ++record->captureUsers;
  }
  std::scoped_lock execution(record->executionLatch);
  ++record->executionUsers;
  return SQL_SUCCESS;
}

namespace {

bool usesCaptureFile(const cliConnectOptions& options) {
  return options.sCaptureMode || options.sExecutionMode == ExecutionMode::Static ||
         options.fEnableDynamicSqlReplacement || options.fCapturedOnly;
}

// ---- Recording ----

cliCoCursorShape shapeOf(const cliStmt& stmt) {
  const Flags<CursorAttr> attributes = requestedCursorAttributes(stmt);
  cliCoCursorShape shape;
  shape.holdable = attributes.has(CursorAttr::WithHold);
  shape.scrollKind = attributes.has(CursorAttr::Scrollable) ? 1 : 0;
  shape.sensitiveMark =
      attributes.any({CursorAttr::ConcurrencyLock, CursorAttr::ConcurrencyValues}) ? 1 : 0;
  return shape;
}

pugi::xml_node statementsOfThisRun(cliCoCaptureDoc& record) {
  if (record.statementsElement) return record.statementsElement;
  pugi::xml_node set = record.document.document_element().append_child("statementSet");
  set.append_attribute("configureStatus").set_value("REQUIRED");
  record.statementsElement = set.append_child("statements");
  pugi::xml_node package = set.append_child("package");
  for (const char* name : {"bindOptions", "collection", "consistencyToken"}) {
    package.append_attribute(name).set_value("");
  }
  package.append_attribute("isBindable").set_value("true");
  package.append_attribute("name").set_value("");
  package.append_attribute("version").set_value("");
  return record.statementsElement;
}

// The full count, however many digits it takes.
uint64_t raiseCount(pugi::xml_node statement) {
  pugi::xml_node count =
      statement.child("statementMetadata").child("captureStatistics").child("executionCount");
  if (!count) return 0;
  const uint64_t raised = count.text().as_ullong() + 1;
  count.text().set(static_cast<unsigned long long>(raised));
  return raised;
}

// Names of 1 to 33 characters are written, others as empty values.
constexpr size_t longestWrittenName = 33;
const char* writtenName(const String& name) {
  return name.size() <= longestWrittenName ? name.c_str() : "";
}

// The types whose length attribute is the descriptor's length of the entry.
constexpr int32_t plainLengthTypes[] = {500, 496, 492, 480, 996, 452, 448,
                                        468, 464, 472, 384, 388, 392};

enum class Described : bool { Parameters, Columns };

// The descriptions of the parameters or the result columns, one element each; nothing when
// there are none, or one of their types has no SQL type code.
void addDescriptions(pugi::xml_node descriptor, const cliStmt& stmt, Described what) {
  const bool parameters = what == Described::Parameters;
  const dataDescriptor* dd =
      parameters ? CLI_capParameterDescription(stmt) : CLI_capResultDescription(stmt);
  if (!dd || dd->size() == 0) return;
  Vector<CapHostVar> vars;
  for (size_t i = 0; i < dd->size(); ++i) {
    auto var = CLI_capHostVarOf(*dd, i, parameters);
    if (!var) return;
    vars.push_back(std::move(*var));
  }
  const cliDbc& dbc = *stmt.pDbcInfo;
  const String schema = asciiUpper(std::string_view(dbc.currentSchema));
  const uint64_t arraySize = parameters ? stmt.pAPD->uiArraySize : stmt.pARD->uiArraySize;
  pugi::xml_node list =
      descriptor.append_child(parameters ? "parameterMetadata" : "resultSetMetadata");
  for (size_t i = 0; i < vars.size(); ++i) {
    const CapHostVar& var = vars[i];
    const ExtendedDDInfo* info = sqlddGetExtendedDDEntry(*dd, i);
    const ExtendedDDInfo& extended = info ? *info : noExtendedInfo();
    pugi::xml_node item = list.append_child(parameters ? "parameter" : "column");
    const auto add = [&](const char* name, const auto& value) {
      item.append_attribute(name).set_value(value);
    };
    add("ccsid", static_cast<unsigned>(dbc.cpServer));
    add("columnLabel", writtenName(extended.label));
    add("columnName", writtenName(var.name));
    if (!parameters) {
      add("columnNameX", writtenName(extended.baseColumnName));
      add("databaseName", dbc.databaseName.c_str());
      add("databaseSchema", schema.c_str());
    }
    add("zn8type", var.sqlType);
    const int32_t base = var.sqlType & ~capNullableBit;
    if (capIsDecimal(base)) {
      add("length", 0);
      add("precision", var.length);
      add("scale", var.scale);
    } else if (std::ranges::count(plainLengthTypes, base) > 0 ||
               std::ranges::count(lobTypes, base) > 0) {
      add("length", var.length);
    }
    add("isArray", arraySize != 1 ? "true" : "false");
    add("nullable", (var.sqlType & capNullableBit) != 0 ? "true" : "false");
    if (!parameters) add("optimisticLock", 0);
    add("parameterMode", static_cast<int>(extended.parameterMode));
    if (!parameters) add("tableName", writtenName(extended.baseTableName));
    add("unnamedColumn", var.unnamed ? 1 : 0);
    if (!parameters) add("updatable", extended.updatable ? 1 : 0);
  }
}

pugi::xml_node addStatement(cliCoCaptureDoc& record, const cliStmt& stmt, std::string_view text,
                            const cliCoCursorShape& shape) {
  const auto type = static_cast<int16_t>(stmt.sStmtType);
  const CoTypeGroup& group = statementTypeGroup(type);
  pugi::xml_node statement = statementsOfThisRun(record).append_child("statement");
  const uint32_t id = ++record.lastSqlIndex;
  statement.append_attribute("id").set_value(id);
  statement.append_attribute("sectionNumber").set_value(0);
  pugi::xml_node descriptor = statement.append_child("statementDescriptor");
  descriptor.append_child("prepareSql").text().set(String(text).c_str());
  descriptor.append_child("statementType").text().set(String(group.word).c_str());
  addDescriptions(descriptor, stmt, Described::Parameters);
  addDescriptions(descriptor, stmt, Described::Columns);
  pugi::xml_node attributes = descriptor.append_child("statementAttributes");
  if (group.word == "QUERY") {
    const String cursor = "DB_KWX_SPC" + String(std::to_string(++record.lastCursorIndex));
    attributes.append_attribute("cursorName").set_value(cursor.c_str());
  }
  attributes.append_attribute("isBindable").set_value(group.bindable ? "true" : "false");
  attributes.append_attribute("parameterType")
      .set_value(stmt.iNumParams > 0 ? "SINGLE_ROW_PARAMETERS" : "NO_PARAMETERS");
  attributes.append_attribute("resultSetConcurrency")
      .set_value(shape.sensitiveMark == 1 ? "CONCUR_UPDATABLE" : "CONCUR_READ_ONLY");
  attributes.append_attribute("resultSetHoldability")
      .set_value(shape.holdable ? "HOLD_CURSORS_OVER_COMMIT" : "CLOSE_CURSORS_AT_COMMIT");
  attributes.append_attribute("resultSetType")
      .set_value(shape.scrollKind == 1 ? "TYPE_SCROLL_SENSITIVE" : "TYPE_FORWARD_ONLY");
  descriptor.append_child("processedSql");
  pugi::xml_node metadata = statement.append_child("statementMetadata");
  pugi::xml_node trace = metadata.append_child("traceInfo");
  for (const char* kind : {"sqlDefinitionStackTraces", "sqlExecutionStackTraces"}) {
    trace.append_child(kind)
        .append_child("trace")
        .append_child("traceEntry")
        .append_attribute("method")
        .set_value("");
  }
  metadata.append_child("captureStatistics").append_child("executionCount").text().set(1);

  auto entry = make<cliCoStmtEntry>();
  entry->text = String(text);
  entry->shape = shape;
  entry->bindable = group.bindable;
  entry->id = static_cast<int32_t>(id);
  entry->element = statement;
  record.capturedStatements.add(std::move(entry));
  return statement;
}

// Lowers the record's users; a capturing connection writes the document, also while others
// still capture into it, under the latch that recording takes.
SQLRETURN leaveDocument(cliDbc& dbc, cliCoCaptureDoc& record) {
  {
    std::scoped_lock execution(record.executionLatch);
    if (record.executionUsers > 0) --record.executionUsers;
  }
  if (!dbc.options.sCaptureMode) return SQL_SUCCESS;
  std::scoped_lock capture(record.captureLatch);
  if (record.captureUsers > 0) --record.captureUsers;
  if (!record.hasDocument) return SQL_SUCCESS;
  // A document that can't be saved costs the file, never the disconnect.
  try {
    if (auto fault = coWriteDocument(record)) {
      coWriteLog(dbc, categoryErrors, "Capture file not written: " + describe(*fault));
      return warn(dbc.diag, Msg::DisconnectError);
    }
  } catch (const std::bad_alloc&) {
    return warn(dbc.diag, Msg::DisconnectError);
  }
  return SQL_SUCCESS;
}

}  // namespace

String coMaskPasswords(std::string_view text) {
  String masked;
  while (!text.empty()) {
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
      masked += text;
      break;
    }
    std::string_view keyword = text.substr(0, equals);
    masked += text.substr(0, equals + 1);
    text.remove_prefix(equals + 1);
    // A braced or quoted value runs through its closing character, semicolons and all.
    size_t end = 0;
    if (!text.empty() && (text.front() == '{' || text.front() == '"' || text.front() == '\'')) {
      const char closing = text.front() == '{' ? '}' : text.front();
      end = text.find(closing, 1);
      end = end == std::string_view::npos ? text.size() : end + 1;
    }
    end = std::min(text.find(';', end), text.size());
    while (!keyword.empty() && keyword.front() == ' ') keyword.remove_prefix(1);
    while (!keyword.empty() && keyword.back() == ' ') keyword.remove_suffix(1);
    const bool secret = isPasswordKeyword(keyword) || coSameKeyword(keyword, "NEWPWD") ||
                        coSameKeyword(keyword, "SSLCLIENTKEYSTOREDBPASSWORD");
    masked += secret ? std::string_view("*****") : text.substr(0, end);
    text.remove_prefix(end);
    if (!text.empty()) {
      masked += ';';
      text.remove_prefix(1);
    }
  }
  return masked;
}

SQLRETURN CLI_coInitConnection(cliDbc& dbc) {
  if (dbc.pCoInfo) return SQL_ERROR;
  dbc.pCoInfo = make<cliCoConnInfo>();
  cliCoConnInfo& info = *dbc.pCoInfo;
  openLog(dbc, info);
  const cliConnectOptions& options = dbc.options;
  const String& repository = options.pszBrixelXmlRepository;
  if (!repository.empty() && !coSameKeyword(repository, "NULL")) {
    const SQLRETURN rc = coJoinRepositoryDocument(dbc);
    if (failed(rc)) CLI_coSaveCaptureFile(dbc);
    return rc;
  }
  if (options.pszBrixelXml.empty()) {
    // Literal substitution alone needs no capture file.
    info.literalSubstitution = options.sSqlLiteralSubstitution == LiteralSubstitution::Enable;
    return SQL_SUCCESS;
  }
  const SQLRETURN rc = coJoinDocument(dbc, options.pszBrixelXml, std::nullopt);
  if (!failed(rc)) return rc;
  if (usesCaptureFile(options) || info.document) {
    CLI_coSaveCaptureFile(dbc);
    return rc;
  }
  // A missing file costs only the literal substitution's memory of earlier runs.
  info.literalSubstitution = options.sSqlLiteralSubstitution == LiteralSubstitution::Enable;
  return SQL_SUCCESS_WITH_INFO;
}

void CLI_coLog(const cliDbc& dbc, int level, std::string_view first, std::string_view second) {
  if (!dbc.pCoInfo || !dbc.pCoInfo->log) return;
  coWriteLog(dbc, level, String(first) + " " + String(second));
}

namespace {

// Whether another statement of the connection holds the query under the same isolation.
bool queryHeldElsewhere(const cliStmt& stmt, std::string_view text) {
  for (const Owned<cliStmt>& other : stmt.pDbcInfo->stmtSlots) {
    if (other && other.get() != &stmt && other->coCaptureUse &&
        other->coCaptureUse->isolation == stmt.stmtOptions.fTxnIsolation &&
        other->coCaptureUse->text == text) {
      return true;
    }
  }
  return false;
}

}  // namespace

void CLI_coReleaseStmtEntry(cliStmt& stmt) noexcept { stmt.coCaptureUse.reset(); }

namespace {

// What no statement of the document can stand for.
enum class PassedOver : uint8_t { No, Silently, Named };

// Positioned changes name a cursor of the application's run, and a query for update is recorded
// by the statements that change its rows; none of them is a statement of its own to capture, and
// the log names each. Nor is one that the application keeps out, or one without text.
PassedOver passedOver(const cliStmt& stmt, std::string_view& reason) {
  if (stmt.captureDisabled || stmt.pszSqlStmt.empty()) return PassedOver::Silently;
  if (stmt.sStmtType == StmtType::DeletePositioned ||
      stmt.sStmtType == StmtType::UpdatePositioned) {
    reason = "a positioned change names a cursor of this run";
    return PassedOver::Named;
  }
  if (stmt.sStmtType == StmtType::SelectForUpdate ||
      stmt.sStmtSubType == StmtType::SelectForUpdate) {
    reason = "a query FOR UPDATE is recorded by the changes made through its cursor";
    return PassedOver::Named;
  }
  if (stmt.sStmtType != StmtType::Select) return PassedOver::No;
  const dataDescriptor* columns = CLI_capResultDescription(stmt);
  if (columns && columns->size() != 0) return PassedOver::No;
  reason = "a query without result columns";
  return PassedOver::Named;
}

// Only data statements without markers that are not queries count against maxNonParmSQL.
bool countsAsNonParameterized(const cliStmt& stmt) {
  return stmt.fQuery && stmt.sStmtType != StmtType::Select && stmt.iNumParams == 0;
}

// The captured query's cursor takes the name that the document records for it, unless the
// application named the cursor.
void useRecordedCursorName(cliStmt& stmt, pugi::xml_node statement) {
  if (stmt.fAppCursorName) return;
  const char* name = statement.child("statementDescriptor")
                         .child("statementAttributes")
                         .attribute("cursorName")
                         .value();
  if (*name != '\0') stmt.pCursorName = String(name);
}

// The document is UTF-8; a statement's text is in the page of the connection's statement texts.
CodePage statementCodePage(const cliDbc& dbc) {
  return dbc.pConHandle ? CodePage(dbc.pConHandle->codePages.mixed) : dbc.cpLocalChar;
}

std::optional<String> documentTextOf(const cliStmt& stmt) {
  return convertText(stmt.pszSqlStmt, sqlTextPage(stmt), cpUtf8);
}

}  // namespace

void CLI_coCaptureStatement(cliStmt& stmt, CaptureStage) {
  const cliCoConnInfo* info = stmt.pDbcInfo->pCoInfo.get();
  if (!info || !info->document) return;
  std::string_view reason;
  if (const PassedOver left = passedOver(stmt, reason); left != PassedOver::No) {
    if (left == PassedOver::Named)
      coWriteLog(*stmt.pDbcInfo, categoryAlways,
                 "Statement not captured: " + String(reason) + ": " + stmt.pszSqlStmt);
    return;
  }
  cliCoCaptureDoc& record = *info->document;
  const std::optional<String> converted = documentTextOf(stmt);
  if (!converted) return;
  const std::string_view text = *converted;
  const cliCoCursorShape shape = shapeOf(stmt);
  const cliDbc& dbc = *stmt.pDbcInfo;
  coWriteLog(dbc, categoryInfo, "Searching query in the capture file: " + String(text));
  std::scoped_lock hold(record.captureLatch);
  if (!record.hasDocument) return;
  // A second cursor open on the same query is captured as a statement of its own.
  const bool heldElsewhere = stmt.sStmtType == StmtType::Select && queryHeldElsewhere(stmt, text);
  if (!heldElsewhere) {
    stmt.coCaptureUse = CoStmtUse{stmt.stmtOptions.fTxnIsolation, String(text)};
  }
  for (cliCoStmtEntry* entry : record.capturedStatements.find(text)) {
    if (entry->shape == shape && !heldElsewhere) {
      const uint64_t count = raiseCount(entry->element);
      coWriteLog(dbc, categoryDetail,
                 "Query already captured in the capture file: " + String(text));
      coWriteLog(dbc, categoryDetail,
                 "Current execution count is " + String(std::to_string(count)));
      useRecordedCursorName(stmt, entry->element);
      return;
    }
  }
  const int16_t limit = stmt.pDbcInfo->options.sMaxNonParmSql;
  const bool limited = countsAsNonParameterized(stmt);
  if (limited && limit >= 0 && record.nonParameterizedSqlCount >= static_cast<uint32_t>(limit)) {
    ++record.nonCapturedNonParameterSqlCount;
    return;
  }
  if (limited) ++record.nonParameterizedSqlCount;
  useRecordedCursorName(stmt, addStatement(record, stmt, text, shape));
  if (stmt.iNumParams > 0) {
    coWriteLog(dbc, categoryDetail,
               "Found " + String(std::to_string(stmt.iNumParams)) +
                   " parameter list in the query: " + String(text));
  }
  coWriteLog(dbc, categoryInfo, "Added query to the capture file: " + String(text));
}

namespace {

constexpr size_t coNameLimit = 127;

// The package of the statement's isolation level: the name and the level's digit, unless the
// package is bound under one level for all.
String packageOf(const cliCoPackage& package, int32_t isolation) {
  if (package.forceSingleBindIsolation) return package.name;
  const char* digit = "2";
  switch (static_cast<Isolation>(isolation)) {
    case Isolation::ReadUncommitted: digit = "1"; break;
    case Isolation::RepeatableRead: digit = "3"; break;
    case Isolation::Serializable: digit = "4"; break;
    case Isolation::NoCommit: digit = "0"; break;
    default: break;
  }
  String name = package.name + digit;
  if (name.size() > coNameLimit) name.resize(coNameLimit);
  return name;
}

SharedDD describedBy(const cliDbc& dbc, const Vector<cliCoHostVar>& vars) {
  Vector<CapturedValue> values;
  for (const cliCoHostVar& var : vars) {
    const int32_t base = var.sqlType & ~capNullableBit;
    const bool decimal = base == sqlDecimal || base == sqlDecimalAlt;
    const bool lob = std::ranges::count(lobTypes, base) > 0;
    values.push_back({.sqlType = var.sqlType,
                      .length = decimal ? var.length & 0xFF
                                : lob   ? var.lobLength
                                        : var.length,
                      .scale = decimal ? (var.length >> 8) & 0xFF : 0,
                      .forBitData = false,
                      .name = var.name,
                      .unnamed = false});
  }
  return CLI_capBuildDataDescriptor(dbc, values);
}

bool sectionHeldElsewhere(const cliStmt& stmt, const cliCoPackage& package,
                          std::string_view packageName, int32_t section) {
  for (const Owned<cliStmt>& other : stmt.pDbcInfo->stmtSlots) {
    if (other && other.get() != &stmt && other->flState.has(cliStmtState::StmtMatched) &&
        other->Section == section && other->sectionId.collection == package.collection &&
        other->sectionId.package == packageName) {
      return true;
    }
  }
  return false;
}

// The document's entry of the statement's text and cursor shape, and the last of its text.
struct FoundStatement {
  const cliCoStmtEntry* match = nullptr;
  const cliCoStmtEntry* sameText = nullptr;
};

FoundStatement findStatement(const cliCoCaptureDoc& record, std::string_view text,
                             const cliCoCursorShape& shape) {
  FoundStatement found;
  for (const cliCoStmtEntry* entry : record.executionTables->statements.find(text)) {
    found.sameText = entry;
    if (entry->shape == shape) {
      found.match = entry;
      break;
    }
  }
  return found;
}

// A statement that the document knows but cannot run statically runs as one without a package,
// when the application allows it.
SQLRETURN runDynamically(const cliDbc& dbc, std::string_view text, cliDiagArea& diag) {
  if (!dbc.options.fAllowDynamicSql) return fail(diag, Msg::DynamicSqlNotAllowed);
  coWriteLog(dbc, categoryDetail, "Query will be run dynamically: " + String(text));
  return SQL_SUCCESS;
}

}  // namespace

SQLRETURN CLI_coChooseExecution(cliStmt& stmt, bool& found, cliDiagArea& diag) {
  found = false;
  const cliDbc& dbc = *stmt.pDbcInfo;
  const cliCoConnInfo* info = dbc.pCoInfo.get();
  if (!info || !info->document) return SQL_SUCCESS;
  cliCoCaptureDoc& record = *info->document;
  const std::optional<String> converted = documentTextOf(stmt);
  if (!converted) return SQL_SUCCESS;
  const std::string_view text = *converted;
  const cliCoCursorShape shape = shapeOf(stmt);
  std::scoped_lock hold(record.executionLatch);
  if (!record.executionTables) return SQL_SUCCESS;
  const auto [match, sameText] = findStatement(record, text, shape);
  found = match != nullptr;
  const cliConnectOptions& options = dbc.options;
  const bool isStatic = options.sExecutionMode == ExecutionMode::Static;
  const cliCoStmtEntry* replacing = match ? match : sameText;
  stmt.pszReplacementSql.clear();
  if (options.fEnableDynamicSqlReplacement && replacing && replacing->processedSql &&
      (!isStatic || (!replacing->bindable && options.fAllowDynamicSql))) {
    // The statement runs dynamically, as the document's text.
    stmt.pszReplacementSql =
        convertText(*replacing->processedSql, cpUtf8, statementCodePage(dbc)).value_or(String());
  }
  if (!found || !isStatic || !match->bindable) return SQL_SUCCESS;
  coWriteLog(dbc, categoryInfo, "Found query in the capture file: " + String(text));
  const cliCoPackage* package = match->package;
  if (!package || package->collection.empty() || package->name.empty()) {
    return runDynamically(dbc, text, diag);
  }
  const String packageName = packageOf(*package, stmt.stmtOptions.fTxnIsolation);
  SharedDD inputs, outputs;
  if ((!match->parameters.empty() && !(inputs = describedBy(dbc, match->parameters))) ||
      (!match->results.empty() && !(outputs = describedBy(dbc, match->results))) ||
      match->sectionNumber <= 0 || match->sectionNumber > INT16_MAX) {
    // The document cannot say how to run it statically.
    return runDynamically(dbc, text, diag);
  }
  // Two cursors cannot be open in one section at once: another handle's query runs dynamically.
  if (stmt.sStmtType == StmtType::Select &&
      sectionHeldElsewhere(stmt, *package, packageName, match->sectionNumber)) {
    found = false;
    return SQL_SUCCESS;
  }
  const CapToken& token = package->consistencyToken;
  CLI_capRunInSection(stmt,
                      {.collection = package->collection,
                       .package = packageName,
                       .token = String(reinterpret_cast<const char*>(token.data()), token.size()),
                       .number = static_cast<uint16_t>(match->sectionNumber)},
                      std::move(inputs), std::move(outputs));
  if (CLI_cscIsActive(dbc)) {
    // The byte after the token says whether the package binds one isolation level only.
    const CapturedToken captured{token, static_cast<uint8_t>(package->forceSingleBindIsolation)};
    CLI_cscSetStaticStmtInfo(stmt, static_cast<uint32_t>(match->sectionNumber), package->name,
                             &captured);
  }
  coWriteLog(dbc, categoryDetail, "Query will be run statically: " + String(text));
  return SQL_SUCCESS;
}

SQLRETURN CLI_coSaveCaptureFile(cliDbc& dbc) {
  if (!dbc.pCoInfo) return SQL_SUCCESS;
  SQLRETURN rc = SQL_SUCCESS;
  if (dbc.pCoInfo->document) rc = leaveDocument(dbc, *dbc.pCoInfo->document);
  const Owned<cliCoConnInfo> info = std::move(dbc.pCoInfo);
  if (info->log) leaveLogFile(info->log);
  return rc;
}

void CLI_coTerminate() {
  std::scoped_lock hold(coDocumentsLatch());
  coForgetDocuments();
}

}  // namespace zn8
