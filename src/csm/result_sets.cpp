// The result sets that a CALL leaves on its connection until a statement takes them.
#include <algorithm>

#include "csm/internal.h"

namespace zn8 {
namespace {

// Finds the cursors that carry the current CALL's section id and are not yet Taken, and hands them
// out, counts, renumbers or closes them. Being Taken is what moves the search on to the next
// result set, in the order of the connection's cursor list.
CCB* firstWaiting(const zn8UCinterface& uci) {
  for (const Owned<CCB>& ccb : cursorsOf(uci)) {
    if (belongsToCurrentCall(uci, *ccb)) return ccb.get();
  }
  return nullptr;
}

}  // namespace

bool belongsToCurrentCall(const zn8UCinterface& uci, const CCB& ccb) {
  return uci.section && waitsForCall(ccb, *uci.section);
}

bool waitsForCall(const CCB& ccb, const cliSectionId& section) {
  // A cursor without a CallSectionId equals no section, so ordinary cursors are passed over.
  return ccb.CallSectionId == section && !ccb.is(CursorState::Taken);
}

bool csmProcedureResultSetsWait(const zn8UCinterface& uci, const cliSectionId& section) {
  return std::ranges::any_of(cursorsOf(uci),
                             [&](const Owned<CCB>& ccb) { return waitsForCall(*ccb, section); });
}

Zrc csmNextProcedureResultSet(zn8UCinterface& uci) {
  if (uci.pchain) uci.pchain->fResultSetsWaiting = false;
  CCB* ccb = firstWaiting(uci);
  if (!ccb) return Zrc::NoMoreRows;
  ccb->stateChanged();
  ccb->bfState.set(CursorState::Taken);
  uci.pCsrMgrCB = ccb;
  uci.replyDD = ccb->pResultDD.get();
  return Zrc::Ok;
}

int64_t csmCountProcedureResultSets(const zn8UCinterface& uci) {
  return std::ranges::count_if(
      cursorsOf(uci), [&](const Owned<CCB>& ccb) { return belongsToCurrentCall(uci, *ccb); });
}

void csmRekeyProcedureResultSets(zn8UCinterface& uci, uint16_t number) {
  if (number == 0) return;
  for (const Owned<CCB>& ccb : cursorsOf(uci)) {
    // From here on these cursors match only a section with the new number, so uci.section has to
    // carry it too.
    if (belongsToCurrentCall(uci, *ccb)) ccb->CallSectionId->number = number;
  }
}

Zrc csmCloseProcedureResultSets(zn8UCinterface& uci) {
  Zrc result = Zrc::Ok;
  // The search restarts from the front each time, relying on the close to take the cursor off the
  // list. It leaves pCsrMgrCB null.
  while ((uci.pCsrMgrCB = firstWaiting(uci))) {
    if (const Zrc rc = csmCloseAndFreeCursor(uci); failed(rc)) result = rc;
  }
  return result;
}

}  // namespace zn8
