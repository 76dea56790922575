// StaticMode=CAPTURE records each statement that runs, with the shapes of its parameters and
// result columns; StaticMode=MATCH gives a statement found in the capture its static section, so
// that it runs without a prepare.
#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

#include "blocks/handles.h"
#include "blocks/server_offers.h"
#include "capture/capture.h"
#include "capture/static_capture.h"
#include "platform/drda/drda.h"
#include "platform/text.h"
#include "request/request.h"
#include "scan/scan.h"

namespace zn8 {
namespace {

// The isolation levels that a static package can be bound under, by the attribute's value.
struct IsolationRule {
  Isolation attribute;  // SQL_ATTR_TXN_ISOLATION
  CapIsolation isolation;
  std::string_view code;
};
constexpr IsolationRule isolationRules[] = {
    {Isolation::ReadUncommitted, CapIsolation::UR, "UR"},
    {Isolation::ReadCommitted, CapIsolation::CS, "CS"},
    {Isolation::RepeatableRead, CapIsolation::RS, "RS"},
    {Isolation::Serializable, CapIsolation::RR, "RR"},
    {Isolation::NoCommit, CapIsolation::NC, "NC"},
};

const IsolationRule* isolationOf(const cliStmt& stmt) {
  const auto level = static_cast<Isolation>(stmt.stmtOptions.fTxnIsolation);
  const auto rule = std::ranges::find(isolationRules, level, &IsolationRule::attribute);
  return rule == std::end(isolationRules) ? nullptr : rule;
}

// SET statements run as they are: no package holds them. A first word that runs to the end of the
// text is not taken for one.
bool isSetStatement(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  const auto start = std::ranges::find_if_not(text, space);
  const auto end = std::find_if(start, text.end(), space);
  if (end == text.end() || end - start != 3) return false;
  return asciiUpper(std::string_view(start, end)) == "SET";
}

bool withHold(const cliStmt& stmt) {
  return stmt.stmtOptions.stmtDefaultWord.has(CursorAttr::WithHold);
}

CapStmtType typeOf(const cliStmt& stmt) {
  switch (stmt.sStmtType) {
    case StmtType::Select: return CapStmtType::Select;
    case StmtType::UpdatePositioned: return CapStmtType::PositionedUpdate;
    case StmtType::DeletePositioned: return CapStmtType::PositionedDelete;
    default: return CapStmtType::Other;
  }
}

// The SQL type codes of descriptor types, each span from its first to its last type (both even).
struct TypeSpan {
  SqlddType first;
  SqlddType last;
  int16_t sqlType;
  bool binary = false;  // character data FOR BIT DATA
};
constexpr TypeSpan ddTypeToSqlType[] = {
    {SQLDD_INT4_BE, SQLDD_INT4_LE, 496},
    {SQLDD_INT2_BE, SQLDD_INT2_LE, 500},
    {SQLDD_FLT16_QXR, SQLDD_FLT4_IEEE_LE, 480},
    {SQLDD_DECIMAL, SQLDD_DECIMAL, 484},
    {SQLDD_ZONED, SQLDD_ZONED2, 488},
    {SQLDD_NUMCHAR, SQLDD_NUMCHAR, 504},
    {SQLDD_INT8_BE, SQLDD_INT8_LE, 492},
    {SQLDD_LOBBLOC, SQLDD_LOBBLOC, 960},
    {SQLDD_LOBCLOC, SQLDD_LOBCLOC, 964},
    {SQLDD_LOBCDBCSLOC, SQLDD_LOBCDBCSLOC, 968},
    {SQLDD_ROWID, SQLDD_ROWID, 448},
    {SQLDD_DATE, SQLDD_DATE, 384},
    {SQLDD_TIME, SQLDD_TIME, 388},
    {SQLDD_TIMESTAMP, SQLDD_TIMESTAMP, 392},
    {SQLDD_FBYTES, SQLDD_FBYTES, 452, true},
    {SQLDD_VBYTES, SQLDD_VBYTES, 448, true},
    {SQLDD_LVBYTES, SQLDD_LVBYTES, 456, true},
    {SQLDD_NTBYTES, SQLDD_NTBYTES, 460, true},
    {SQLDD_NTSBCS, SQLDD_NTSBCS, 460},
    {SQLDD_FCSBCS, SQLDD_FCSBCS, 452},
    {SQLDD_VCSBCS, SQLDD_VCSBCS, 448},
    {SQLDD_LVCSBCS, SQLDD_LVCSBCS, 456},
    {SQLDD_FCDBCS, SQLDD_FCDBCS, 468},
    {SQLDD_VCDBCS, SQLDD_VCDBCS, 464},
    {SQLDD_LVCDBCS, SQLDD_LVCDBCS, 472},
    {SQLDD_FCMIXED, SQLDD_FCMIXED, 452},
    {SQLDD_VCMIXED, SQLDD_VCMIXED, 448},
    {SQLDD_LVCMIXED, SQLDD_LVCMIXED, 456},
    {SQLDD_NTMIXED, SQLDD_NTMIXED, 460},
    {SQLDD_PASLSBYTES, SQLDD_PASLSMIXED, 476},
    {SQLDD_SBCSDLINK, SQLDD_MIXEDDLINK, 396},
    {SQLDD_LOBBYTES, SQLDD_LOBBYTES, 404},
    {SQLDD_LOBCSBCS, SQLDD_LOBCSBCS, 408},
    {SQLDD_LOBCDBCS, SQLDD_LOBCDBCS, 412},
    {SQLDD_LOBCMIXED, SQLDD_LOBCMIXED, 408},
    {SQLDD_XMLSTR_INTENC, SQLDD_XMLSTR_EXTENC, 988},
    {SQLDD_DECFLOAT, SQLDD_DECFLOAT, 996},
};

const TypeSpan* spanOf(SqlddType type) {
  const SqlddType base = baseType(type);
  const auto span = std::ranges::find_if(
      ddTypeToSqlType, [&](const TypeSpan& row) { return row.first <= base && base <= row.last; });
  return span == std::end(ddTypeToSqlType) ? nullptr : span;
}

enum class HostVarSide : bool { Input, Output };

// The host variables of a description; none when one of its types has no SQL type code of a
// package, and the statement is then not captured.
std::optional<cliCapHostVars> hostVarsOf(const dataDescriptor* dd, HostVarSide side,
                                         String& fault) {
  cliCapHostVars vars;
  if (!dd) return vars;
  for (size_t i = 0; i < dd->size(); ++i) {
    auto var = CLI_capHostVarOf(*dd, i, side == HostVarSide::Input);
    if (!var) {
      fault = "the descriptor type " + String(std::to_string((*dd)[i].type)) + " has no SQL type";
      return std::nullopt;
    }
    vars.push_back(std::move(*var));
  }
  return vars;
}

std::optional<cliCapHostVars> CLI_capBuildInputHostVars(const cliStmt& stmt, String& fault) {
  return hostVarsOf(CLI_capParameterDescription(stmt), HostVarSide::Input, fault);
}

std::optional<cliCapHostVars> CLI_capBuildOutputHostVars(const cliStmt& stmt, String& fault) {
  return hostVarsOf(CLI_capResultDescription(stmt), HostVarSide::Output, fault);
}

// The qualifier that the statement runs under: the connection's SQLID, else the capture's own.
String qualifierOf(const cliDbc& dbc, const cliCapInfo& data) {
  if (dbc.currentSqlId.empty()) return data.file.header.qualifier;
  return asciiUpper(std::string_view(dbc.currentSqlId).substr(0, capLongestName));
}

cliCapStmt* recordAt(cliCapCtl& ctl, const StmtCapture& link) {
  if (!link.linked() || link.capDataId != ctl.id || !ctl.data) return nullptr;
  Vector<cliCapStmt>& records = ctl.data->file.statements;
  const auto at = static_cast<size_t>(link.iCapRecord);
  return at < records.size() ? &records[at] : nullptr;
}

void link(cliStmt& stmt, const cliCapCtl& ctl, const cliCapStmt& record) {
  stmt.capDataId = ctl.id;
  stmt.iCapRecord = static_cast<int32_t>(&record - ctl.data->file.statements.data());
}

// The record of the cursor that a positioned statement names, if that cursor's statement has one.
const cliCapStmt* cursorRecordOf(const cliStmt& stmt) {
  if (!stmt.pCursorSectionId) return nullptr;
  for (const Owned<cliStmt>& other : stmt.pDbcInfo->stmtSlots) {
    if (other && other.get() != &stmt && other->linked() &&
        other->sectionId == *stmt.pCursorSectionId) {
      return CLI_capLinkedRecord(*other);
    }
  }
  return nullptr;
}

// A positioned statement is recorded naming the cursor by its captured name, which the package
// declares. Only the whole name after WHERE CURRENT OF is replaced.
String withCapturedCursor(const cliStmt& stmt, std::string_view text, const cliCapStmt& cursor) {
  const std::optional<std::string_view> name = CLI_scnCursorNameAt(text, stmt.iCursorNamePos);
  if (!name) return String(text);
  const auto start = static_cast<size_t>(name->data() - text.data());
  String rewritten(text.substr(0, start));
  rewritten += cursor.cursor;
  rewritten += text.substr(start + name->size());
  while (!rewritten.empty() && rewritten.back() == ' ') rewritten.pop_back();
  return rewritten;
}

String cursorNameFor(cliCapInfo& data, const IsolationRule& isolation) {
  return "SQLCURCAP" + String(isolation.code) + String(std::to_string(data.cursorCounter++));
}

bool sameShape(const cliCapStmt& record, const cliCapHostVars& inputs,
               const cliCapHostVars& outputs, bool hold) {
  return record.inputs.size() == inputs.size() && record.outputs.size() == outputs.size() &&
         (record.type != CapStmtType::Select || record.hold == hold);
}

// What the statement does to a record that serves it.
// A captured query without a cursor name of the application's is known by its captured name, by
// which the positioned statements that the capture records name it.
void nameCursor(cliStmt& stmt, const cliCapStmt& record) {
  if (record.type == CapStmtType::Select && !stmt.fAppCursorName) stmt.pCursorName = record.cursor;
}

void useRecord(cliStmt& stmt, cliCapCtl& ctl, cliCapStmt& record, CaptureStage stage) {
  if (!stmt.linked()) link(stmt, ctl, record);
  nameCursor(stmt, record);
  // A query's record is its handle's while the handle holds it: another handle that prepares the
  // same query gets a record, and a cursor name, of its own.
  if (record.type == CapStmtType::Select) record.inUse = true;
  if (!record.executed && stage == CaptureStage::Execute) {
    record.executed = true;
    if (!record.readFromFile) ++ctl.data->executedCount;
  }
}

struct Recording {
  String text;
  const IsolationRule& isolation;
  String qualifier;
  cliCapHostVars inputs;
  cliCapHostVars outputs;
  bool hold;
};

cliCapStmt* lookUp(cliCapInfo& data, const Recording& recording, std::string_view text) {
  const CapLookup lookup{text,
                         recording.isolation.isolation,
                         &recording.inputs,
                         &recording.outputs,
                         recording.qualifier,
                         false};
  return CLI_capFindStatement(data, lookup);
}

// A record of the statement that is there already; none when a new one is to be made. `done`
// tells that the statement is recorded with nothing more to do.
cliCapStmt* existingRecord(cliStmt& stmt, cliCapCtl& ctl, const Recording& recording, bool& done) {
  if (cliCapStmt* linked = recordAt(ctl, stmt)) {
    if (linked->superseded) {
      done = true;
      return nullptr;
    }
    if (sameShape(*linked, recording.inputs, recording.outputs, recording.hold)) return linked;
    linked->superseded = true;
    return nullptr;
  }
  cliCapStmt* found = lookUp(*ctl.data, recording, recording.text);
  if (found && found->type == CapStmtType::Select && found->hold != recording.hold) {
    found->superseded = true;
    return nullptr;
  }
  if (found && found->superseded) {
    done = true;
    return nullptr;
  }
  return found;
}

void addRecord(cliStmt& stmt, cliCapCtl& ctl, Recording& recording, CaptureStage stage) {
  cliCapInfo& data = *ctl.data;
  cliCapStmt record{.type = typeOf(stmt), .hold = recording.hold};
  record.text = std::move(recording.text);
  if (record.type == CapStmtType::PositionedUpdate ||
      record.type == CapStmtType::PositionedDelete) {
    if (const cliCapStmt* cursor = cursorRecordOf(stmt)) {
      record.text = withCapturedCursor(stmt, record.text, *cursor);
      if (lookUp(data, recording, record.text)) return;
    }
  }
  record.isolation = recording.isolation.isolation;
  if (recording.qualifier != data.file.header.qualifier) record.sqlid = recording.qualifier;
  if (record.type == CapStmtType::Select) record.cursor = cursorNameFor(data, recording.isolation);
  record.inputs = std::move(recording.inputs);
  record.outputs = std::move(recording.outputs);
  if (stage == CaptureStage::Execute) {
    record.executed = true;
    ++data.executedCount;
  }
  record.inUse = record.type == CapStmtType::Select;
  CLI_capUnlinkStatement(stmt);
  data.add(std::move(record));
  link(stmt, ctl, data.file.statements.back());
  nameCursor(stmt, data.file.statements.back());
}

// ---- Match ----

constexpr size_t packageNameLength = 8;
constexpr size_t packageStemLength = 7;

// The package of an isolation level: the stem of the capture's package and the level's digit.
String packageFor(std::string_view package, CapIsolation isolation) {
  String name(package.substr(0, packageStemLength));
  name += static_cast<char>('0' + static_cast<int>(isolation));
  name.resize(packageNameLength, ' ');
  return name;
}

SharedDD describedBy(const cliDbc& dbc, const cliCapHostVars& vars) {
  Vector<CapturedValue> values;
  for (const CapHostVar& var : vars) {
    values.push_back({var.sqlType, var.length, var.scale, var.forBitData, var.name, var.unnamed});
  }
  return CLI_capBuildDataDescriptor(dbc, values);
}

void logUnmatched(const cliCapInfo& data, const IsolationRule& isolation, std::string_view text,
                  std::string_view why) {
  if (data.logFile.empty()) return;
  CLI_capLog(data, "Statement run dynamically (" + String(why) + "), isolation " +
                       String(isolation.code) + ": " + String(text));
}

// Gives the statement the record's section and the descriptions that the record holds. False when
// the record's types cannot be described, and the statement then runs dynamically.
bool takeSection(cliStmt& stmt, const cliCapCtl& ctl, const cliCapStmt& record) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  SharedDD inputs, outputs;
  if (!record.inputs.empty() && !(inputs = describedBy(dbc, record.inputs))) return false;
  if (!record.outputs.empty() && !(outputs = describedBy(dbc, record.outputs))) return false;
  const CapHeader& header = ctl.data->file.header;
  const CapToken& token = header.tokens[static_cast<size_t>(record.isolation)];
  CLI_capRunInSection(stmt,
                      {.collection = header.collection,
                       .package = packageFor(header.package, record.isolation),
                       .token = String(reinterpret_cast<const char*>(token.data()), token.size()),
                       .number = static_cast<uint16_t>(record.section)},
                      std::move(inputs), std::move(outputs));
  // The package declares the query's cursor under its captured name.
  if (record.type == CapStmtType::Select && !stmt.fAppCursorName) stmt.pCursorName = record.cursor;
  return true;
}

}  // namespace

std::optional<CapHostVar> CLI_capHostVarOf(const dataDescriptor& dd, size_t index, bool parameter) {
  const DDEntry& entry = dd[index];
  const TypeSpan* span = spanOf(entry.type);
  if (!span) return std::nullopt;
  CapHostVar var{.sqlType = span->sqlType, .forBitData = span->binary};
  // Parameters are nullable whatever the description says: any value may be sent as null.
  if (parameter || isNullable(entry.type)) var.sqlType |= capNullableBit;
  if (capIsDecimal(var.sqlType)) {
    var.length = entry.precision();
    var.scale = entry.scale();
  } else {
    var.length = static_cast<int32_t>(std::min<uint32_t>(entry.length, INT32_MAX));
  }
  if (const ExtendedDDInfo* info = sqlddGetExtendedDDEntry(dd, index)) {
    var.name = String(std::string_view(info->name).substr(0, capLongestName));
    var.unnamed = info->unnamed;
  }
  return var;
}

const dataDescriptor* CLI_capParameterDescription(const cliStmt& stmt) {
  if (stmt.pDescribedInputDD) return stmt.pDescribedInputDD.get();
  return stmt.iNumParams > 0 ? stmt.pInputDD.get() : nullptr;
}

// A describe names the columns; the rows' own description serves where none was made.
const dataDescriptor* CLI_capResultDescription(const cliStmt& stmt) {
  return stmt.pDescribeDD ? stmt.pDescribeDD.get() : stmt.pResultDD.get();
}

SharedDD CLI_capBuildDataDescriptor(const cliDbc& dbc, std::span<const CapturedValue> values) {
  Vector<KnownValue> known;
  for (const CapturedValue& value : values) {
    // A damaged or foreign file may hold any number here.
    if (value.sqlType < 0 || value.sqlType > UINT16_MAX || value.length < 0) return nullptr;
    known.push_back({.sqlType = static_cast<uint16_t>(value.sqlType),
                     .length = static_cast<uint32_t>(value.length),
                     .scale = static_cast<uint8_t>(std::clamp<int32_t>(value.scale, 0, UINT8_MAX)),
                     .forBitData = value.forBitData,
                     .name = value.name,
                     .unnamed = value.unnamed});
  }
  return drdaKnownDescription(*dbc.pConHandle, known);
}

void CLI_capRunInSection(cliStmt& stmt, cliSectionId section, SharedDD inputs, SharedDD outputs) {
  stmt.pProgramId = cliProgramId{section.package, section.token};
  stmt.Section = static_cast<int16_t>(section.number);
  stmt.sectionId = std::move(section);
  if (inputs) stmt.pDescribedInputDD = std::move(inputs);
  if (outputs) stmt.pDescribeDD = std::move(outputs);
}

cliCapStmt* CLI_capLinkedRecord(const cliStmt& stmt) {
  cliCapCtl* ctl = stmt.pDbcInfo->pCapCtl.get();
  return ctl ? recordAt(*ctl, stmt) : nullptr;
}

void CLI_capUnlinkStatement(cliStmt& stmt) noexcept {
  if (cliCapStmt* record = CLI_capLinkedRecord(stmt)) record->inUse = false;
  stmt.iCapRecord = StmtCapture::noRecord;
  stmt.capDataId = 0;
}

std::optional<String> CLI_capDeclaredCursorName(const cliStmt& stmt) {
  if (!stmt.flState.has(cliStmtState::StmtMatched)) return std::nullopt;
  const cliCapStmt* record = CLI_capLinkedRecord(stmt);
  if (!record || record->type != CapStmtType::Select || record->cursor.empty()) {
    return std::nullopt;
  }
  return record->cursor;
}

void CLI_capCaptureStatement(cliStmt& stmt, CaptureStage stage) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  cliCapCtl* ctl = dbc.pCapCtl.get();
  if (!ctl || ctl->mode != CapMode::Capture || !ctl->data) return;
  const std::string_view text = stmt.pszSqlStmt;
  if (stmt.sStmtType == StmtType::AnonymousBlock || text.empty()) return;
  cliCapInfo& data = *ctl->data;
  const std::string_view refusal = isSetStatement(text)
                                       ? std::string_view("a SET statement is never captured")
                                       : CLI_sqlStaticPackageRefusal(stmt);
  if (!refusal.empty()) {
    // Named once, when it runs.
    if (stage == CaptureStage::Execute)
      CLI_capLog(data, "Statement not captured: " + String(refusal) + ": " + String(text));
    return;
  }
  const IsolationRule* isolation = isolationOf(stmt);
  if (!isolation) {
    // No package is bound under such a level: what was captured so far cannot be written.
    CLI_capLog(data, "Capture ended: the isolation level " +
                         String(std::to_string(stmt.stmtOptions.fTxnIsolation)) +
                         " has no package, at: " + String(text));
    CLI_capUnlinkStatement(stmt);
    ctl->data.reset();
    return;
  }
  String fault;
  auto inputs = CLI_capBuildInputHostVars(stmt, fault);
  auto outputs = inputs ? CLI_capBuildOutputHostVars(stmt, fault) : std::nullopt;
  if (!outputs) {
    CLI_capLog(data, "Statement not captured: " + fault + ": " + String(text));
    return;
  }
  if (stmt.sStmtType == StmtType::Select && outputs->empty()) return;
  Recording recording{String(text),       *isolation,          qualifierOf(dbc, data),
                      std::move(*inputs), std::move(*outputs), withHold(stmt)};
  bool done = false;
  if (cliCapStmt* record = existingRecord(stmt, *ctl, recording, done)) {
    useRecord(stmt, *ctl, *record, stage);
  } else if (!done) {
    addRecord(stmt, *ctl, recording, stage);
  }
}

void CLI_capResolveStaticStmt(cliStmt& stmt) {
  if (stmt.linked()) CLI_capUnlinkStatement(stmt);
  const cliDbc& dbc = *stmt.pDbcInfo;
  cliCapCtl* ctl = dbc.pCapCtl.get();
  if (!ctl || ctl->mode != CapMode::Match || !ctl->data || !dbc.pConHandle) return;
  cliCapInfo& data = *ctl->data;
  ++ctl->resolutionsAttempted;
  const std::string_view text = stmt.pszSqlStmt;
  if (isSetStatement(text)) return;
  const IsolationRule* isolation = isolationOf(stmt);
  if (!isolation) return;
  const CapLookup lookup{
      .text = text, .isolation = isolation->isolation, .qualifier = data.file.header.qualifier};
  cliCapStmt* record = CLI_capFindStatement(data, lookup);
  if (!record || (record->type == CapStmtType::Select && record->hold != withHold(stmt))) {
    logUnmatched(data, *isolation, text, "not captured");
    return;
  }
  // The reader takes only statements with a section; this one cannot be held by a statement.
  if (record->section <= 0 || record->section > INT16_MAX) {
    logUnmatched(data, *isolation, text, "no section");
    return;
  }
  if (!takeSection(stmt, *ctl, *record)) {
    logUnmatched(data, *isolation, text, "its host variables cannot be described");
    return;
  }
  link(stmt, *ctl, *record);
  record->inUse = true;
  if (!record->matchedOnce) {
    record->matchedOnce = true;
    ++ctl->statementsMatched;
  }
}

}  // namespace zn8
