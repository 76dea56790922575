// The exported descriptor functions and their UTF-16 twins.
#include "api/frame.h"
#include "api/handle_table.h"
#include "descr/fields.h"
#include "descr/internal.h"
#include "platform/log/log.h"

namespace zn8 {
namespace {

// An application of this type may set fields in the middle of a request.
constexpr AppType appTypeWithoutSequenceChecks{6};

bool isLost(const cliDescriptor& desc) { return desc.pDbc->connState == ConnState::Lost; }

// Concerns the whole connection: a statement waiting for data or an open compound blocks its
// descriptors too.
bool isConnectionBusy(const cliDescriptor& desc) {
  return desc.pDbc->fNeedData || desc.pDbc->fCompoundOpen;
}

bool isBusy(const cliDescriptor& desc) {
  // A descriptor without a statement is held up only by its connection.
  return isConnectionBusy(desc) || (desc.pStmt && !Check::noDataNeeded.holds(*desc.pStmt));
}

constexpr StateCheck<cliDescriptor> sessionAlive{
    [](const cliDescriptor& desc) { return !isLost(desc); }, Msg::CommunicationLinkFailure};
constexpr StateCheck<cliDescriptor> notAnIRD{
    [](const cliDescriptor& desc) { return desc.sDescrType != DescKind::IRD; },
    Msg::CannotModifyIrd};
constexpr StateCheck<cliDescriptor> notBusy{[](const cliDescriptor& desc) { return !isBusy(desc); },
                                            Msg::FunctionSequenceError};

// Reading an IRD may first need a describe from the server, so the reading functions can run
// asynchronously and be rerouted. The setters go without these traits.
constexpr Flags<Trait> mayDescribe{Trait::Asynchronous, Trait::Reroutes};

// Only a statement's implementation row descriptor is posted to the listener, with its statement.
KeptWorker keptOnRowDescriptor(const std::function<SQLRETURN(cliDescriptor&)>& worker) {
  // The IRD is looked up from the statement when the worker runs, so no reference to a descriptor
  // has to be kept. The worker itself is captured by copy.
  return [worker](cliStmt& stmt) { return worker(*stmt.pIRD); };
}

// A descriptor that the application has changed is shown whole in the product trace.
SQLRETURN traced(const cliDescriptor& desc, SQLRETURN rc) {
  // The setter is evaluated as an argument before this runs, so the trace shows the state after
  // the change, also when the setter failed. The return code passes through untouched.
  CLI_descrTrace(desc);
  return rc;
}

// ---- Reading ----

void traceValue(TraceArgs& trace, SQLSMALLINT fieldId, const OutText& value) {
  const DescField* field = findField(fieldId);
  constexpr const char* name = "rgbValue";
  // The type of an unknown field isn't known either, so only the address is traced and nothing is
  // read through it.
  if (!field) {
    trace.pointer(name, value.data());
    return;
  }
  // Each cast must match the width that the field is written with; a wrong one would read past the
  // application's buffer. Pointer fields are traced as integers of SQLLEN size.
  switch (field->type) {
    case ValueType::Small: trace.outInteger(name, static_cast<SQLSMALLINT*>(value.data())); break;
    case ValueType::Integer: trace.outInteger(name, static_cast<SQLINTEGER*>(value.data())); break;
    case ValueType::Length:
    case ValueType::Pointer: trace.outInteger(name, static_cast<SQLLEN*>(value.data())); break;
    case ValueType::Text: trace.outText(name, value); break;
  }
}

SQLRETURN getDescField(const ApiFunction& api, SQLHDESC hDesc, SQLSMALLINT record,
                       SQLSMALLINT field, const OutText& value) {
  // Captures by reference, as the arguments are traced while this frame exists; only the worker
  // may have to run later.
  const auto arguments = [&](TraceArgs& trace) {
    trace.handle("hDesc", hDesc).integer("sRecNumber", record);
    trace.symbol("sFieldId", ConstKind::DescField, field);
    traceValue(trace, field, value);
    trace.integer("cbValueMax", value.capacity()).outInteger("pcbValue", value.lengthPtr());
  };
  // A kept worker outlives this frame, so it holds copies; the buffers stay the application's.
  const auto worker = [=](cliDescriptor& desc) {
    // Clears the reported length first, so a call that fails doesn't leave an old value there.
    value.setLength(0);
    return CLI_descrGetField(desc, record, field, value, desc.diag);
  };
  // The second worker is made by a function, so the copy for the listener is built only when it is
  // asked for.
  return onDescriptor({api, {sessionAlive}, mayDescribe}, hDesc, arguments,
                      KeptDescriptorWorker{worker, [&] { return keptOnRowDescriptor(worker); }});
}

// Holds addresses in the application's memory. The worker copies this struct, not the buffers, so
// these must stay valid until an asynchronous call has ended.
struct RecordOutputs {
  OutText name;
  SQLSMALLINT* type;
  SQLSMALLINT* subType;
  SQLLEN* length;
  SQLSMALLINT* precision;
  SQLSMALLINT* scale;
  SQLSMALLINT* nullable;
};

SQLRETURN CLI_descrGetRec(cliDescriptor& desc, SQLSMALLINT record, const RecordOutputs& out) {
  const Probe probe("CLI_descrGetRec");
  // SQL_DESC_NULLABLE must stay last: the loop below ends at it for an application descriptor, and
  // a field placed after it would be skipped.
  const std::pair<SQLSMALLINT, void*> numbers[] = {
      {SQL_DESC_TYPE, out.type},           {SQL_DESC_DATETIME_INTERVAL_CODE, out.subType},
      {SQL_DESC_OCTET_LENGTH, out.length}, {SQL_DESC_PRECISION, out.precision},
      {SQL_DESC_SCALE, out.scale},         {SQL_DESC_NULLABLE, out.nullable},
  };
  out.name.setLength(0);
  SQLRETURN rc = SQL_SUCCESS;
  // An application descriptor has no column name to give; its name length stays at the 0 set
  // above.
  if (!desc.isApplication())
    rc = CLI_descrGetField(desc, record, SQL_DESC_NAME, out.name, desc.diag);
  for (const auto& [field, value] : numbers) {
    // The first failure ends the loop, and so does SQL_NO_DATA, which SQL_SUCCEEDED doesn't
    // accept. Outputs after that point aren't written.
    if (!SQL_SUCCEEDED(rc) || (field == SQL_DESC_NULLABLE && desc.isApplication())) break;
    // Capacity 0 and no length pointer will do, since these count only for texts.
    const OutText number = OutText::narrow(value, 0, static_cast<SQLINTEGER*>(nullptr));
    // Keeps the graver code, so a warning such as a truncated name isn't lost when the numbers
    // after it succeed.
    rc = worse(rc, CLI_descrGetField(desc, record, field, number, desc.diag));
  }
  return rc;
}

SQLRETURN getDescRec(const ApiFunction& api, SQLHDESC hDesc, SQLSMALLINT record,
                     const RecordOutputs& out) {
  const auto arguments = [&](TraceArgs& trace) {
    trace.handle("hDesc", hDesc).integer("sRecNumber", record).outText("pszName", out.name);
    trace.integer("cbNameMax", out.name.capacity()).outInteger("pcbName", out.name.lengthPtr());
    trace.outSymbol("pfType", ConstKind::SqlType, out.type);
    trace.outSymbol("pfSubType", ConstKind::SqlType, out.subType);
    trace.outInteger("piLength", out.length).outInteger("psPrecision", out.precision);
    trace.outInteger("psScale", out.scale).outInteger("psNullable", out.nullable);
  };
  const auto worker = [=](cliDescriptor& desc) { return CLI_descrGetRec(desc, record, out); };
  return onDescriptor({api, {sessionAlive}, mayDescribe}, hDesc, arguments,
                      KeptDescriptorWorker{worker, [&] { return keptOnRowDescriptor(worker); }});
}

// ---- Setting ----

// No text is kept, so the two forms differ only in the exemption of one application type.
SQLRETURN setDescField(const ApiFunction& api, SQLHDESC hDesc, SQLSMALLINT record,
                       SQLSMALLINT field, SQLPOINTER value, SQLINTEGER length) {
  const auto arguments = [&](TraceArgs& trace) {
    trace.handle("hDesc", hDesc).integer("sRecNumber", record);
    trace.symbol("sFieldId", ConstKind::DescField, field);
    trace.pointer("rgbValue", value).integer("cbValueMax", length);
  };
  return onDescriptor({api, {sessionAlive}}, hDesc, arguments, [&](cliDescriptor& desc) {
    // Two header fields of an IRD belong to the application, the row status array and the count of
    // rows processed. That is why this check looks at the field, where SQLSetDescRec refuses every
    // IRD.
    if (desc.sDescrType == DescKind::IRD && field != SQL_DESC_ARRAY_STATUS_PTR &&
        field != SQL_DESC_ROWS_PROCESSED_PTR)
      return fail(desc.diag, Msg::CannotModifyIrd);
    // Compares the address of the function's entry, not its contents, so the exemption holds for
    // SQLSetDescField and not for SQLSetDescFieldW.
    const bool exempt =
        &api == &Api::SetDescField && desc.pDbc->pEnvInfo->sAppType == appTypeWithoutSequenceChecks;
    if (!exempt && isBusy(desc)) return fail(desc.diag, Msg::FunctionSequenceError);
    // Runs within this frame, unlike the reading functions, so the surrounding lambda can capture
    // by reference.
    return traced(desc, CLI_descrSetField(desc, record, field, value, length, desc.diag));
  });
}

// Carries the arguments of SQLSetDescRec. The pointers are stored in the descriptor as deferred
// buffers and aren't read here.
struct RecordInputs {
  SQLSMALLINT type;
  SQLSMALLINT subType;
  SQLLEN length;
  SQLSMALLINT precision;
  SQLSMALLINT scale;
  SQLPOINTER data;
  SQLLEN* octetLength;
  SQLLEN* indicator;
};

SQLRETURN CLI_descrSetRec(cliDescriptor& desc, SQLSMALLINT record, const RecordInputs& in) {
  // CLI_descrSetField takes integers in its pointer argument; this packs them by value, so the
  // result must not be dereferenced.
  const auto number = [](SQLLEN value) { return reinterpret_cast<SQLPOINTER>(value); };
  // For other types the precision and scale that the caller passed are ignored without a message.
  const bool isDecimal = in.type == SQL_NUMERIC || in.type == SQL_DECIMAL;
  // The rows are applied from top to bottom. The type comes first because in ODBC setting it gives
  // the fields that depend on it their defaults, which would undo values set earlier.
  const struct {
    bool applies;
    SQLSMALLINT field;
    SQLPOINTER value;
  } changes[] = {
      {true, SQL_DESC_TYPE, number(in.type)},
      {in.type == SQL_DATETIME, SQL_DESC_DATETIME_INTERVAL_CODE, number(in.subType)},
      {true, SQL_DESC_OCTET_LENGTH, number(in.length)},
      {isDecimal, SQL_DESC_PRECISION, number(in.precision)},
      {isDecimal, SQL_DESC_SCALE, number(in.scale)},
      {desc.isApplication(), SQL_DESC_OCTET_LENGTH_PTR, in.octetLength},
      {desc.isApplication(), SQL_DESC_INDICATOR_PTR, in.indicator},
      {true, SQL_DESC_DATA_PTR, in.data},  // last, as the others unbind it
  };
  // Setting a field may raise the count to include this record. With a count of 2 and a change to
  // record 5 that fails, the count goes back to 2.
  const int16_t countBefore = desc.sCount;
  for (const auto& [applies, field, value] : changes) {
    if (!applies) continue;
    const SQLRETURN rc = CLI_descrSetField(desc, record, field, value, SQL_IS_POINTER, desc.diag);
    // Only plain success goes on: a warning also ends the loop, restores the count and is
    // returned. Fields set before that keep their new values.
    if (rc == SQL_SUCCESS) continue;
    desc.sCount = countBefore;
    return rc;
  }
  return SQL_SUCCESS;
}

// ---- Copying ----

bool isPrepared(const cliStmt* stmt) {
  // A deferred prepare isn't enough here, though describeResult accepts one: copying doesn't start
  // a describe, so the description must already be possible to find.
  return stmt && stmt->flState.any({cliStmtState::Prepared, cliStmtState::Executed});
}

SQLRETURN copy(cliDescriptor& source, cliDescriptor& target) {
  // Messages go to the target, also when the source is the cause.
  cliDiagArea& diag = target.diag;
  if (source.pDbc->isAsyncCallRunning()) return fail(diag, Msg::FunctionSequenceError);
  if (isLost(source) || isLost(target)) return fail(diag, Msg::CommunicationLinkFailure);
  // Looks at the two connections only, not at the state of the descriptors' own statements as
  // isBusy does.
  if (isConnectionBusy(source) || isConnectionBusy(target))
    return fail(diag, Msg::FunctionSequenceError);
  if (source.sDescrType == DescKind::IRD && !isPrepared(source.pStmt))
    return fail(diag, Msg::StatementNotPrepared);
  if (target.sDescrType == DescKind::IRD) return fail(diag, Msg::CannotModifyIrd);
  // Two implicit descriptors must both be application or both implementation ones: ARD to APD is
  // accepted, ARD to IPD isn't. If either is explicit the kinds may differ, and CLI_descrCopy
  // converts the records.
  if (!source.isExplicit() && !target.isExplicit() &&
      source.isApplication() != target.isApplication())
    return fail(diag, Msg::InvalidDescriptorField);
  return traced(target, CLI_descrCopy(source, target, diag));
}

// The frame is the target's. The source's latch is taken before or within it, so that two
// connections are always latched in the order of their numbers.
SQLRETURN copyDesc(SQLHDESC hSource, SQLHDESC hTarget) {
  // The numbers are taken from the handles alone, before any latch is held, as the order of
  // latching depends on them.
  const HandleValue from = connectionNumber(SQL_HANDLE_DESC, hSource);
  const HandleValue to = connectionNumber(SQL_HANDLE_DESC, hTarget);
  // Takes the latch or returns an empty holder, so that both places below can keep the result in a
  // variable. If both handles are on one connection neither place latches, as the frame already
  // holds that latch.
  const auto latchSourceIf = [&](bool now) {
    return now ? CLI_dstRequestHLatch(from, true) : HeldLatch();
  };
  const auto arguments = [&](TraceArgs& trace) {
    trace.handle("hDescSource", hSource).handle("hDescTarget", hTarget);
  };
  // The variable must be named: it holds the latch until the function returns. With source 3 and
  // target 5 the latch is taken here; with 5 and 3 it is taken inside the frame.
  const HeldLatch before = latchSourceIf(from < to);
  return onDescriptor({Api::CopyDesc}, hTarget, arguments, [&](cliDescriptor& target) -> SQLRETURN {
    const HeldLatch within = latchSourceIf(from > to);
    // The source is looked up only once its connection is latched, so it can't be released between
    // the lookup and the copy.
    cliDbc* dbc = findConnection(from);
    cliDescriptor* source = dbc ? CLI_descrGetDescriptor(*dbc, hSource) : nullptr;
    // A source that isn't found gives SQL_INVALID_HANDLE without a message, as ODBC has it for a
    // bad handle.
    return source ? copy(*source, target) : SQL_INVALID_HANDLE;
  });
}

}  // namespace
}  // namespace zn8

using namespace zn8;

extern "C" {

SQLRETURN SQL_API SQLGetDescField(SQLHDESC hDesc, SQLSMALLINT record, SQLSMALLINT field,
                                  SQLPOINTER value, SQLINTEGER capacity, SQLINTEGER* length) {
  return getDescField(Api::GetDescField, hDesc, record, field,
                      OutText::narrow(value, capacity, length));
}

SQLRETURN SQL_API SQLGetDescFieldW(SQLHDESC hDesc, SQLSMALLINT record, SQLSMALLINT field,
                                   SQLPOINTER value, SQLINTEGER capacity, SQLINTEGER* length) {
  // ODBC gives this function's capacity in bytes, also for UTF-16 text, whereas SQLGetDescRecW
  // counts characters; hence wideBytes here and wide there.
  return getDescField(Api::GetDescFieldW, hDesc, record, field,
                      OutText::wideBytes(value, capacity, length));
}

SQLRETURN SQL_API SQLGetDescRec(SQLHDESC hDesc, SQLSMALLINT record, SQLCHAR* name,
                                SQLSMALLINT capacity, SQLSMALLINT* nameLength, SQLSMALLINT* type,
                                SQLSMALLINT* subType, SQLLEN* length, SQLSMALLINT* precision,
                                SQLSMALLINT* scale, SQLSMALLINT* nullable) {
  return getDescRec(Api::GetDescRec, hDesc, record,
                    {OutText::narrow(name, capacity, nameLength), type, subType, length, precision,
                     scale, nullable});
}

SQLRETURN SQL_API SQLGetDescRecW(SQLHDESC hDesc, SQLSMALLINT record, SQLWCHAR* name,
                                 SQLSMALLINT capacity, SQLSMALLINT* nameLength, SQLSMALLINT* type,
                                 SQLSMALLINT* subType, SQLLEN* length, SQLSMALLINT* precision,
                                 SQLSMALLINT* scale, SQLSMALLINT* nullable) {
  return getDescRec(Api::GetDescRecW, hDesc, record,
                    {OutText::wide(name, capacity, nameLength), type, subType, length, precision,
                     scale, nullable});
}

SQLRETURN SQL_API SQLSetDescField(SQLHDESC hDesc, SQLSMALLINT record, SQLSMALLINT field,
                                  SQLPOINTER value, SQLINTEGER length) {
  return setDescField(Api::SetDescField, hDesc, record, field, value, length);
}

SQLRETURN SQL_API SQLSetDescFieldW(SQLHDESC hDesc, SQLSMALLINT record, SQLSMALLINT field,
                                   SQLPOINTER value, SQLINTEGER length) {
  // The value is passed on unconverted; only the function's entry tells this call from the narrow
  // one.
  return setDescField(Api::SetDescFieldW, hDesc, record, field, value, length);
}

SQLRETURN SQL_API SQLSetDescRec(SQLHDESC hDesc, SQLSMALLINT record, SQLSMALLINT type,
                                SQLSMALLINT subType, SQLLEN length, SQLSMALLINT precision,
                                SQLSMALLINT scale, SQLPOINTER data, SQLLEN* octetLength,
                                SQLLEN* indicator) {
  const auto arguments = [&](TraceArgs& trace) {
    trace.handle("hDesc", hDesc).integer("RecNumber", record).integer("Type", type);
    trace.integer("SubType", subType).integer("Length", length).integer("Precision", precision);
    trace.integer("Scale", scale).pointer("Data", data).pointer("StringLength", octetLength);
    trace.pointer("Indicator", indicator);
  };
  // Lives in this frame and is captured by reference, which works because no kept worker is handed
  // over that could run after the return.
  const RecordInputs fields{type, subType, length, precision, scale, data, octetLength, indicator};
  return onDescriptor(
      {Api::SetDescRec, {sessionAlive, notAnIRD, notBusy}}, hDesc, arguments,
      [&](cliDescriptor& desc) { return traced(desc, CLI_descrSetRec(desc, record, fields)); });
}

SQLRETURN SQL_API SQLCopyDesc(SQLHDESC hSource, SQLHDESC hTarget) {
  return copyDesc(hSource, hTarget);
}

}  // extern "C"
