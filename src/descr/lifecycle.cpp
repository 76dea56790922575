// The life of a descriptor and its records, and its association with statements.
#include <algorithm>

#include "api/handle_table.h"
#include "blocks/handles.h"
#include "descr/internal.h"
#include "diag/diag.h"

namespace zn8 {
namespace {

// Creates, finds, resets and releases descriptors and keeps the statements' pointers to them
// valid. Implicit descriptors are members of a statement, and their handles are the statement's
// handle with extra bits; explicit ones are owned by the connection's descriptorSlots. A lookup
// takes the slot from the handle, then compares the whole handle with the stored one. Release
// empties the records first, which also releases nested descriptors, then detaches an explicit
// descriptor from its users and parent before its slot is emptied.
constexpr DescKind allKinds[] = {DescKind::ARD, DescKind::APD, DescKind::IRD, DescKind::IPD};
constexpr int kindShift = 14;
constexpr HandleValue slotBits = 0xFFFF;

// Undoes the bits that CLI_descrAllocDescriptor adds, so the result can be compared with an hStmt.
HandleValue statementBitsOf(SQLHDESC handle) {
  return valueOf(handle) & ~(implicitDescriptorBit | descriptorKindBits);
}

bool isImplicitHandle(SQLHDESC handle) { return (valueOf(handle) & implicitDescriptorBit) != 0; }

DescKind kindOfImplicitHandle(SQLHDESC handle) {
  return DescKind(int(DescKind::ARD) + int((valueOf(handle) & descriptorKindBits) >> kindShift));
}

cliDescriptor& implicitDescriptor(cliStmt& stmt, DescKind kind) {
  switch (kind) {
    case DescKind::ARD: return stmt.implicitARD;
    case DescKind::APD: return stmt.implicitAPD;
    case DescKind::IRD: return stmt.implicitIRD;
    case DescKind::IPD: break;
  }
  return stmt.implicitIPD;
}

cliDescriptor* findImplicit(cliDbc& dbc, SQLHDESC handle) {
  // The kind bits start at bit 14, inside the 16 that slotBits keeps, so they must go first: low
  // bits 0x8003 become 3, which is stmtSlots[2].
  const size_t slot = statementBitsOf(handle) & slotBits;  // counts from 1
  if (slot == 0 || slot > dbc.stmtSlots.size()) return nullptr;
  cliStmt* stmt = dbc.stmtSlots[slot - 1].get();
  if (!stmt) return nullptr;
  cliDescriptor& desc = implicitDescriptor(*stmt, kindOfImplicitHandle(handle));
  return desc.hDescr == handle ? &desc : nullptr;
}

// Explicit slots count from 0, unlike the statements' slots.
cliDescriptor* findExplicit(cliDbc& dbc, SQLHDESC handle) {
  const size_t slot = valueOf(handle) & slotBits;
  if (slot >= dbc.descriptorSlots.size()) return nullptr;
  cliDescriptor* desc = dbc.descriptorSlots[slot].get();
  return desc && desc->hDescr == handle ? desc : nullptr;
}

// Makes `desc` the statement's ARD or APD.
void use(cliStmt& stmt, DescKind kind, cliDescriptor& desc) {
  cliDescriptor*& current = kind == DescKind::ARD ? stmt.pARD : stmt.pAPD;
  if (current->isExplicit()) --current->sUsageCount;
  current = &desc;
  // The input DD depends on the parameter bindings, so a new APD makes it stale; a new ARD
  // doesn't.
  if (kind == DescKind::APD) stmt.invalidateInputDD();
}

// Sends the users back to their own implicit descriptors. One statement may have `desc` as both
// its ARD and its APD, so both are tested.
void detachFromStatements(cliDescriptor& desc) {
  forEachUser(desc, [&](cliStmt& stmt) {
    if (stmt.pARD == &desc) use(stmt, DescKind::ARD, stmt.implicitARD);
    if (stmt.pAPD == &desc) use(stmt, DescKind::APD, stmt.implicitAPD);
  });
}

// The slot may be given out again, so the parent must not remember its handle.
void detachFromParent(const cliDescriptor& nested) {
  auto forget = [&](auto& records) {
    for (auto& record : records)
      if (record.phNestedDescr == nested.hDescr) record.phNestedDescr = SQL_NULL_HDESC;
  };
  forget(nested.pParent->app);
  forget(nested.pParent->imp);
}

// Resets the records in place. The nested handle survives, since freeRecords needs it to find the
// nested descriptor later.
template <class Record>
void clearRecords(Vector<Record>& records) {
  for (Record& record : records) record = {.phNestedDescr = record.phNestedDescr};
}

template <class Record>
void freeRecords(cliDbc* dbc, Vector<Record>& records) {
  for (const Record& record : records) {
    if (record.phNestedDescr == SQL_NULL_HDESC) continue;
    // Recurses through the nested descriptor's own records. On its way it may null handles in this
    // vector, but it doesn't resize it, so the loop stays valid.
    if (cliDescriptor* nested = findExplicit(*dbc, record.phNestedDescr)) CLI_descrRelease(*nested);
  }
  records = Vector<Record>();
}

// Sets the count to 0 but keeps the storage, so the size of `app` or `imp` says nothing about
// sCount. Leaves hasIndicators to the callers, because CLI_descrUnbindRecords still reads it
// afterwards.
void clearBindings(cliDescriptor& desc) {
  desc.bindGeneration.bump();
  clearRecords(desc.app);
  clearRecords(desc.imp);
  desc.sCount = 0;
  desc.hasPrecision = false;
  desc.hasParamTypes = false;
}

void resetHeader(cliDescriptor& desc) {
  desc.bindGeneration.bump();
  desc.uiArraySize = 1;
  desc.iBindType = SQL_BIND_BY_COLUMN;
  desc.pArrayStatusPtr = nullptr;
  desc.pBindOffsetPtr = nullptr;
  desc.pRowsProcessedPtr = nullptr;
}

// Reads desc.pDbc, which must be set before.
void initDiagnostics(cliDescriptor& desc) {
  desc.diag.pEnv = desc.pDbc->pEnvInfo;
  desc.diag.pDbc = desc.pDbc;
}

template <class Record>
Record& grow(Vector<Record>& records, size_t number) {
  constexpr size_t step = 8;
  // Rounds up to whole steps with room for the index: 0 gives 8 records, 8 gives 16, 17 gives 24.
  // Growing may move the records, so earlier references to them no longer hold.
  if (number >= records.size()) records.resize((number / step + 1) * step);
  return records[number];
}

}  // namespace

// Reads hStmt and pDbcInfo, so the statement must have both already. The ARD adds no kind bits,
// and a kind one higher adds 0x4000.
void CLI_descrAllocDescriptor(cliDescriptor& desc, DescKind kind, cliStmt& stmt) {
  const HandleValue kindBits = HandleValue(int(kind) - int(DescKind::ARD)) << kindShift;
  desc.hDescr = toHandle(stmt.hStmt | implicitDescriptorBit | kindBits);
  desc.pDbc = stmt.pDbcInfo;
  desc.pStmt = &stmt;
  desc.sDescrType = kind;
  initDiagnostics(desc);
  CLI_descrReset(desc);
}

cliDescriptor* CLI_descrAllocDescriptor(cliDbc& dbc, cliDiagArea& diag) {
  auto& slots = dbc.descriptorSlots;
  // Takes the first empty slot, or the position past the end when all are taken.
  const size_t slot = size_t(std::ranges::find(slots, Owned<cliDescriptor>()) - slots.begin());
  // The handle has 16 bits for the slot, so 65535 is the last one possible.
  if (slot > slotBits) {
    fail(diag, Msg::NoMoreHandles);
    return nullptr;
  }
  if (slot == slots.size()) slots.emplace_back();
  slots[slot] = make<cliDescriptor>();

  cliDescriptor& desc = *slots[slot];
  desc.hDescr = toHandle(statementHandle(dbc.hDbc, HandleValue(slot)));
  desc.pDbc = &dbc;
  desc.sAllocType = SQL_DESC_ALLOC_USER;
  initDiagnostics(desc);
  return &desc;
}

void CLI_descrInitStmt(cliStmt& stmt) {
  for (DescKind kind : allKinds)
    CLI_descrAllocDescriptor(implicitDescriptor(stmt, kind), kind, stmt);
  // Set directly, because use() would first read the descriptor that the pointer has now.
  stmt.pARD = &stmt.implicitARD;
  stmt.pAPD = &stmt.implicitAPD;
  stmt.pIRD = &stmt.implicitIRD;
  stmt.pIPDExternal = &stmt.implicitIPD;
}

// Lets go of explicit descriptors first; they belong to the connection and outlive the statement.
// The implicit ones are then only emptied, as their storage is the statement's.
void CLI_descrReleaseStmt(cliStmt& stmt) {
  use(stmt, DescKind::ARD, stmt.implicitARD);
  use(stmt, DescKind::APD, stmt.implicitAPD);
  for (DescKind kind : allKinds) CLI_descrRelease(implicitDescriptor(stmt, kind));
}

cliDescriptor* CLI_descrGetDescriptor(cliDbc& dbc, SQLHDESC handle) {
  return isImplicitHandle(handle) ? findImplicit(dbc, handle) : findExplicit(dbc, handle);
}

void CLI_descrReset(cliDescriptor& desc) {
  resetHeader(desc);
  clearBindings(desc);
  desc.hasIndicators = false;
  desc.sUsageCount = 1;
}

void CLI_descrUnbindRecords(cliDescriptor& desc) {
  const bool hasBookmark = desc.sDescrType == DescKind::ARD && !desc.app.empty();
  // A copy, since clearBindings overwrites record 0.
  cliAppDescRecord bookmark = hasBookmark ? desc.app[0] : cliAppDescRecord();
  clearBindings(desc);
  // Record 0 of an ARD stays bound although sCount is now 0. It loses its length pointer, and
  // keeps its indicator only where indicators are separate.
  if (bookmark.isTyped()) {
    bookmark.OctetLengthPtr = nullptr;
    if (!desc.hasIndicators) bookmark.IndicatorPtr = nullptr;
    desc.app[0] = bookmark;
  }
  noteChange(desc);
}

void CLI_descrFreeRecords(cliDescriptor& desc) {
  // Must precede clearBindings' work on the count and flags only in effect: the vectors are empty
  // by then, so no record is reset in vain.
  freeRecords(desc.pDbc, desc.app);
  freeRecords(desc.pDbc, desc.imp);
  clearBindings(desc);
  desc.hasIndicators = false;
}

void CLI_descrRelease(cliDescriptor& desc) {
  CLI_descrFreeRecords(desc);
  resetHeader(desc);
  desc.sUsageCount = 0;
  CLI_errClearDiags(desc.diag);
  if (!desc.isExplicit()) return;

  // The descriptor must still exist here: use() reads the one it replaces, and detachFromParent
  // looks for its handle.
  detachFromStatements(desc);
  if (desc.pParent) detachFromParent(desc);
  // Destroys `desc`; the caller's reference is dead after this.
  desc.pDbc->descriptorSlots[valueOf(desc.hDescr) & slotBits].reset();
}

void CLI_descrReleaseAll(cliDbc& dbc) {
  // Releasing one descriptor may empty the slots of others nested in it, hence the test on each.
  // Slots are emptied, not erased, so the loop stays valid.
  for (Owned<cliDescriptor>& desc : dbc.descriptorSlots)
    if (desc) CLI_descrRelease(*desc);
  dbc.descriptorSlots.clear();
}

SQLRETURN CLI_descrSetStmtAppDesc(cliStmt& stmt, DescKind kind, SQLHDESC handle,
                                  cliDiagArea& diag) {
  // Stays the choice for a null handle and for an implicit handle of this same statement.
  cliDescriptor* desc = &implicitDescriptor(stmt, kind);
  if (isImplicitHandle(handle)) {
    if (statementBitsOf(handle) != stmt.hStmt)
      return fail(diag, Msg::InvalidUseOfImplicitDescriptor);
  } else if (handle != SQL_NULL_HDESC) {
    desc = CLI_descrGetDescriptor(*stmt.pDbcInfo, handle);
    if (!desc || !desc->isApplication()) return fail(diag, Msg::InvalidAttributeValue);
  }
  // For an IRD or IPD the handle is checked, but nothing changes.
  if (isApplication(kind)) use(stmt, kind, *desc);
  return SQL_SUCCESS;
}

cliAppDescRecord& CLI_descrGrowAppRecords(cliDescriptor& desc, size_t number) {
  desc.bindGeneration.bump();  // the caller writes the record
  return grow(desc.app, number);
}

cliImpDescRecord& CLI_descrGrowImpRecords(cliDescriptor& desc, size_t number) {
  return grow(desc.imp, number);
}

void CLI_descrSetAppRec(cliDescriptor& desc, int16_t number, const cliAppDescRecord& record) {
  cliAppDescRecord bound = record;  // growing may move the original
  // An indicator apart from the length pointer switches the whole descriptor to separate
  // indicators. From then on a record given only a length pointer gets that pointer as its
  // indicator too.
  if (bound.IndicatorPtr && bound.IndicatorPtr != bound.OctetLengthPtr) separateIndicators(desc);
  if (desc.hasIndicators && !bound.IndicatorPtr) bound.IndicatorPtr = bound.OctetLengthPtr;
  if (takesPrecision(bound.CType)) desc.hasPrecision = true;

  cliAppDescRecord& stored = grow(desc.app, size_t(number));
  desc.bindGeneration.bump();
  // The nested handle and iDDEntry belong to the slot, so the caller's values for them are
  // ignored.
  bound.phNestedDescr = stored.phNestedDescr;
  bound.iDDEntry = stored.iDDEntry;
  stored = bound;
  desc.sCount = std::max(desc.sCount, number);
  if (desc.isExplicit()) noteChange(desc);  // the caller knows only its own statement
}

void CLI_descrSetImpRec(cliDescriptor& desc, int16_t number, const cliImpDescRecord& record) {
  cliImpDescRecord described = record;
  // One parameter that isn't plain input sets the flag; clearBindings takes it back.
  if (described.ParamType != SQL_PARAM_INPUT) desc.hasParamTypes = true;

  cliImpDescRecord& stored = grow(desc.imp, size_t(number));
  described.phNestedDescr = stored.phNestedDescr;
  stored = described;
  desc.sCount = std::max(desc.sCount, number);
}

// Fills in the indicators that the length pointers stood for until now. It happens once, until
// hasIndicators is cleared again.
void separateIndicators(cliDescriptor& desc) {
  if (desc.hasIndicators) return;
  desc.bindGeneration.bump();
  for (cliAppDescRecord& record : desc.app)
    if (!record.IndicatorPtr) record.IndicatorPtr = record.OctetLengthPtr;
  desc.hasIndicators = true;
}

// An explicit descriptor may serve any statement of its connection, an implicit one just its own,
// and then only while that statement points to it. A statement is visited once even if it uses the
// descriptor in two roles.
void forEachUser(cliDescriptor& desc, FunctionRef<void(cliStmt&)> visit) {
  auto visitIfUser = [&](cliStmt& stmt) {
    if (stmt.pARD == &desc || stmt.pAPD == &desc || stmt.pIPDExternal == &desc) visit(stmt);
  };
  if (desc.isExplicit()) {
    for (const Owned<cliStmt>& stmt : desc.pDbc->stmtSlots)
      if (stmt) visitIfUser(*stmt);
  } else if (desc.pStmt) {
    visitIfUser(*desc.pStmt);
  }
}

void noteChange(cliDescriptor& desc) {
  forEachUser(desc, [&](cliStmt& stmt) {
    if (stmt.pAPD == &desc || stmt.pIPDExternal == &desc) stmt.invalidateInputDD();
  });
}

}  // namespace zn8
