// Whole structures in the trace: SQLCAs, descriptors and statements.
#include "blocks/handles.h"
#include "platform/log/log.h"
#include "platform/text.h"
#include "trace/record.h"

namespace zn8 {
namespace {

// The SQLCA's character fields have a fixed width and no closing zero, so the length must come
// from the field itself.
std::string_view whole(std::span<const char> field) { return {field.data(), field.size()}; }

// Entries are numbered from 1, each on a line of its own below the count. Cardinality appears for
// arrays only, and a name only where the descriptor has an extended entry at that index.
String sqlddFormatDDToString(const dataDescriptor& dd) {
  String text = concat(dd.size(), " entries");
  for (size_t i = 0; i < dd.size(); ++i) {
    const DDEntry& entry = dd[i];
    text += concat("\n    ", i + 1, ": type ", int{entry.type}, ", length ", entry.length,
                   ", ccsid ", entry.ccsid);
    if (entry.isArray()) text += concat(", cardinality ", entry.cardinality);
    if (const auto* info = sqlddGetExtendedDDEntry(dd, i)) text += concat(", name ", info->name);
  }
  return text;
}

// The overload follows the record's type, as it does for descrTraceRecord, which lists the same
// fields for the product trace. A field added to one belongs in the other as well. The
// descriptor's flags decide whether the optional fields are shown.
void listRecord(TraceArgs& t, const cliDescriptor& desc, const cliAppDescRecord& record) {
  t.integer("CLI C Type", static_cast<int16_t>(record.CType))
      .pointer("pBuffer", record.pBuffer)
      .integer("iBufferLength", static_cast<int32_t>(record.iBufferLength))
      .pointer("OctetLengthPtr", record.OctetLengthPtr);
  if (desc.hasIndicators) t.pointer("IndicatorPtr", record.IndicatorPtr);
  if (desc.hasPrecision) t.integer("Precision", record.Precision).integer("Scale", record.Scale);
}

void listRecord(TraceArgs& t, const cliDescriptor& desc, const cliImpDescRecord& record) {
  t.integer("SQLLDDType", record.SQLDDType)
      .integer("Length", static_cast<int32_t>(record.Length))
      .integer("Scale", record.Scale);
  if (desc.hasParamTypes) t.integer("ParamType", record.ParamType);
}

void CLI_utlTraceDescriptor(std::string_view label, const cliDescriptor& desc) {
  // The label leads the block's name, as in "pStmtInfo->pAPD:Descriptor Header:", because the
  // blocks of the records below have an empty name and are told apart by their place after it.
  traceBlock(concat(label, ":Descriptor Header:"), [&](TraceArgs& t) {
    t.handle("hDescr", desc.hDescr)
        .integer("sAllocType", desc.sAllocType)
        .integer("sUsageCount", desc.sUsageCount)
        .integer("sCount", desc.sCount)
        .integer("sDescrType", static_cast<int16_t>(desc.sDescrType))
        .integer("uiArraySize", static_cast<int32_t>(desc.uiArraySize))
        .integer("iBindType", desc.iBindType)
        .integer("iAlloc", static_cast<int64_t>(desc.iAlloc()));
  });
  // Runs to iAlloc and not to sCount, so the records listed are those allocated, whatever the
  // count says.
  for (size_t i = 0; i < desc.iAlloc(); ++i) {
    traceBlock("", [&](TraceArgs& t) {
      t.integer("Element", static_cast<int64_t>(i));
      // isApplication decides which of the two arrays is read. Both overloads return void, which
      // lets the conditional stand as a statement.
      desc.isApplication() ? listRecord(t, desc, desc.app[i]) : listRecord(t, desc, desc.imp[i]);
    });
  }
}

// Addresses as the product trace shows them: bare hexadecimal digits.
String hex(const void* address) {
  // Two digits for each byte of an address: 16 characters where pointers have 8 bytes. The value
  // always fits, so the error code of to_chars needs no test. It writes no closing zero, hence the
  // string is built from the two ends. A null address gives "0".
  char digits[2 * sizeof(uintptr_t)];
  const auto value = reinterpret_cast<uintptr_t>(address);
  return String(digits, std::to_chars(digits, std::end(digits), value, 16).ptr);
}

// The product trace tells its data items apart by number.
enum class DescrTraceItem { Header = 1, AppRecord = 2, ImpRecord = 3 };

void descrTraceItem(DescrTraceItem item, std::string_view text) {
  // The number becomes part of the name, so an application record goes out as "CLI_descrTrace data
  // 2".
  pdtData(concat("CLI_descrTrace data ", static_cast<int>(item)), text);
}

// Puts the whole record on one line, with the index counted from 0 as in "Var[0]".
String descrTraceRecord(const cliDescriptor& desc, size_t index, const cliAppDescRecord& record) {
  String text = concat("Var[", index, "], CType=", static_cast<int16_t>(record.CType),
                       ", pBuffer=", hex(record.pBuffer), ", iBufferLength=", record.iBufferLength,
                       ", OctetLengthPtr=", hex(record.OctetLengthPtr));
  if (desc.hasIndicators) text += concat(", IndicatorPtr=", hex(record.IndicatorPtr));
  if (desc.hasPrecision) text += concat(", Precision=", record.Precision, ", Scale=", record.Scale);
  return text;
}

String descrTraceRecord(const cliDescriptor& desc, size_t index, const cliImpDescRecord& record) {
  String text = concat("Var[", index, "], SQLDDType=", int{record.SQLDDType},
                       ", Length=", record.Length, ", Scale=", record.Scale);
  if (desc.hasParamTypes) text += concat(", ParamType=", record.ParamType);
  return text;
}

// The open cursor's word while there is one, else the word that the next open asks for.
Flags<CursorAttr> cursorWordInForce(const cliStmt& stmt) {
  // With a cursor open, a later change to the statement's default word doesn't show, since that
  // change doesn't affect the open cursor.
  const auto& options = stmt.stmtOptions;
  return stmt.isCursorOpen() ? options.flOpenCursorAttrs : options.stmtDefaultWord;
}

void traceStatement(const cliStmt& stmt) {
  traceBlock("", [&](TraceArgs& t) {
    const String& sql = stmt.pszSqlStmt;
    t.handle("hStmt", toHandle(stmt.hStmt))
        .text("pszSqlStmt", AppText::narrow(sql.empty() ? nullptr : sql.data(), std::ssize(sql)))
        .integer("Section", stmt.Section)
        .integer("fTxnIsolation", stmt.stmtOptions.fTxnIsolation)
        .integer("fWithHold", cursorWordInForce(stmt).has(CursorAttr::WithHold))
        .integer("flState", stmt.flState.bits());
  });
  // Comes after the statement's own block, so that the descriptors follow the handle they belong
  // to. It tests its own setting and may add nothing.
  CLI_utlTraceStmtDescriptors(stmt);
}

}  // namespace

void CLI_utlTraceSqlca(const sqlca& ca, bool force) noexcept {
  // Force overrides this one setting. traceBlock still asks whether a trace is on at all.
  if (!force && !isSwitchedOn(&TraceSettings::sqlca)) return;
  traceBlock("", [&](TraceArgs& t) {
    // A copy, since the SQLCA is const and the separators between its tokens have to become blanks
    // for reading.
    String tokens(tokensOf(ca));
    std::ranges::replace(tokens, sqlcaTokenSeparator, ' ');
    t.text("sqlcaid", whole(ca.sqlcaid))
        .integer("sqlcabc", ca.sqlcabc)
        .integer("sqlcode", ca.sqlcode)
        .integer("sqlerrml", ca.sqlerrml)
        .text("sqlerrmc", tokens)
        .text("sqlerrp", whole(ca.sqlerrp));
    for (size_t i = 0; i < std::size(ca.sqlerrd); ++i) {
      // The temporary name lives to the end of the statement, and item() has copied it into the
      // list by then, so c_str() doesn't dangle.
      t.integer(concat("sqlerrd[", i, ']').c_str(), ca.sqlerrd[i]);
    }
    t.text("sqlwarn", whole(ca.sqlwarn)).text("sqlstate", sqlstateOf(ca));
  });
}

void CLI_utlTraceSqldd(const char* name, const dataDescriptor* dd, bool force) noexcept {
  if (!force && !isSwitchedOn(&TraceSettings::sqldd)) return;
  // A descriptor too large for the memory left is named as such, and the trace goes on.
  String text;
  // Formatting happens outside traceBlock for two reasons: a lack of memory can then be reported
  // by name, and the text is built once even when traceBlock runs its callback for both traces.
  // The catch must be here, as an exception leaving a noexcept function ends the process.
  try {
    text = dd ? sqlddFormatDDToString(*dd) : String("NULL");
  } catch (const std::bad_alloc&) {
    traceBlock("",
               [&](TraceArgs& t) { t.text(name, "Could not allocate memory for tracing sqldd"); });
    return;
  }
  traceBlock("", [&](TraceArgs& t) { t.text(name, text); });
}

// A failed conversion's block begins on a line of its own, and the names that begin with a line
// feed break it into lines. Its data descriptor follows, whatever TraceSqldd says.
void CLI_utlTraceBoConvFailure(const OutputConversionState& state) noexcept {
  const std::span<const uint8_t> buffer = state.sourceBuffer;
  traceBlock("\n", [&](TraceArgs& t) {
    t.integer("iConvFunction", state.iConvFunction)
        .integer("iConv", state.iConv)
        .integer("iCol", state.iCol + 1)
        .integer("iRow", state.iRow + 1)
        .pointer("\npSourceBuff", state.pSourceBuff)
        .pointer("pTargetBuff", state.pTargetBuff)
        .integer("\niSourceBuffSize", static_cast<int32_t>(buffer.size()))
        .integer("iSourceBytesLeft", state.iSourceBytesLeft)
        .integer("iTargetBuffSize", state.iTargetBuffSize)
        .integer("iTargetBytesWritten", state.iTargetBytesWritten)
        .integer("\nrc", static_cast<int32_t>(state.rc))
        .pointer("\nCurrent Source Buffer Address", buffer.data())
        .value("\nCurrent Source Buffer Contents (Data)",
               {CType::Binary, buffer.data(), static_cast<SQLLEN>(buffer.size())});
  });
  // Force gets past the setting for descriptors, but the descriptor still needs a trace that is
  // on.
  CLI_utlTraceSqldd("pBoParms->pSqldd", state.pSqldd, /*force=*/true);
}

void CLI_utlTraceBiConvFailure(const InputConversionState& state) noexcept {
  // The count below serves as the length of a dump, so it must not be negative. A target 12 bytes
  // past its start gives 12; a missing start, or a target that lies before it, gives 0.
  const bool hasStart = state.pTargetBuffStart && state.pTargetBuff >= state.pTargetBuffStart;
  const int64_t written = hasStart ? state.pTargetBuff - state.pTargetBuffStart : 0;
  // Cast to the type that componentOf takes; the code itself is shown as a plain number.
  const auto rc = static_cast<Zrc>(state.rc);
  // The last argument lets this block through when only statements are being traced, a case in
  // which traceBlock otherwise returns early.
  traceBlock(
      "\n",
      [&](TraceArgs& t) {
        t.integer("iConvFunction", state.iConvFunction)
            .integer("iConv", state.iConv)
            .integer("iPar", state.iPar)
            .integer("iRow", state.iRow + 1)
            .pointer("\npSourceBuff", state.pSourceBuff)
            .pointer("pTargetBuff", state.pTargetBuff)
            .pointer("pTargetBuffStart", state.pTargetBuffStart)
            .integer("\niTargetBytesLeft", state.iTargetBytesLeft)
            .integer("uiTotalBytesWritten", written)
            .integer("iSourceByteLength", state.iSourceByteLength)
            .integer("\nrc", static_cast<int32_t>(state.rc))
            .integer("iTraceComponent", componentOf(rc))
            .value("\npTargetBuffStart (Data)",
                   {CType::Binary, state.pTargetBuffStart, static_cast<SQLLEN>(written)});
      },
      /*evenForStatementsOnly=*/true);
  CLI_utlTraceSqldd("pBiParms->pSqldd", state.pSqldd, /*force=*/true);
}

void CLI_utlTraceStmtDescriptors(const cliStmt& stmt) noexcept {
  if (!isSwitchedOn(&TraceSettings::descriptors)) return;
  // CLI_utlTraceDescriptor builds its labels in memory and isn't noexcept, while this function is,
  // so the calls need this guard around them. The statement must have all four descriptors by now,
  // since each pointer is dereferenced without a test.
  ignoringFailure([&] {
    CLI_utlTraceDescriptor("pStmtInfo->pAPD", *stmt.pAPD);
    CLI_utlTraceDescriptor("pStmtInfo->pIPDExternal", *stmt.pIPDExternal);
    CLI_utlTraceDescriptor("pStmtInfo->pARD", *stmt.pARD);
    CLI_utlTraceDescriptor("pStmtInfo->pIRD", *stmt.pIRD);
  });
}

void CLI_descrTrace(const cliDescriptor& desc) noexcept {
  // Asks about the product trace alone; the settings of the CLI trace have no say here.
  if (!isProbing()) return;
  const Probe probe("CLI_descrTrace");
  ignoringFailure([&] {
    // The header goes out first, as item 1, with iAlloc telling how many records to expect after
    // it. A descriptor with none allocated gives just this item.
    descrTraceItem(DescrTraceItem::Header,
                   concat("hDescr=", valueOf(desc.hDescr), ", sAllocType=", desc.sAllocType,
                          ", sUsageCount=", desc.sUsageCount, ", sCount=", desc.sCount,
                          ", sDescrType=", static_cast<int16_t>(desc.sDescrType),
                          ", uiArraySize=", desc.uiArraySize, ", iBindType=", desc.iBindType,
                          ", iAlloc=", desc.iAlloc(), ' '));
    for (size_t i = 0; i < desc.iAlloc(); ++i) {
      // One descriptor holds records of one kind, so its items are all numbered 2 or all numbered
      // 3.
      if (desc.isApplication()) {
        descrTraceItem(DescrTraceItem::AppRecord, descrTraceRecord(desc, i, desc.app[i]));
      } else {
        descrTraceItem(DescrTraceItem::ImpRecord, descrTraceRecord(desc, i, desc.imp[i]));
      }
    }
  });
}

void CLI_utlTraceConnStmts(const cliDbc& dbc) {
  for (const auto& stmt : dbc.stmtSlots) {
    // A slot may be empty, and is then passed over.
    if (stmt) traceStatement(*stmt);
  }
}

}  // namespace zn8
