// Keeping the records of an area: their storage, their order, and their trace.
#include <algorithm>

#include "diag/internal.h"
#include "trace/trace.h"

namespace zn8 {

// Keeps an area's records in inline slots and moves them to a larger vector when those run out, so
// growing invalidates references to records. appendRecord places and traces a new record,
// discardRecords traces the unread ones before it empties the area, and CLI_errMergeDiags moves
// records between areas. Vacated slots are reset at once.
void cliDiagRecords::reserve(size_t count) {
  if (count <= std::max(inline_.size(), spilled_.size())) return;
  Vector<cliDiagRecord> slots(std::max(count, 2 * count_));
  // Must come before spilled_ is replaced, while begin() and end() still mean the old slots.
  std::move(begin(), end(), slots.begin());
  spilled_ = std::move(slots);
}

cliDiagRecord& cliDiagRecords::append(cliDiagRecord&& record) {
  // If this throws, the record has not been moved from.
  reserve(count_ + 1);
  return begin()[count_++] = std::move(record);
}

// The index must be below the count. The move ends at the last slot, now vacant, which is reset.
void cliDiagRecords::erase(size_t index) noexcept {
  *std::move(begin() + index + 1, end(), begin() + index) = {};
  --count_;
}

void cliDiagRecords::clear() noexcept {
  for (cliDiagRecord& record : *this) record = {};
  count_ = 0;
}

namespace {

void traceRecord(const char* label, cliDiagArea& area, cliDiagRecord& record) noexcept {
  try {
    traceNote(label, CLI_errGetMsgText(area, record, TextMode::Local));
  } catch (const std::bad_alloc&) {
    // The trace goes without the line.
  }
}

}  // namespace

cliDiagRecord& appendRecord(cliDiagArea& area, cliDiagRecord&& record, Ordering ordering) {
  cliDiagRecord* placed = &area.records.append(std::move(record));
  if (ordering == Ordering::ErrorsFirst && !placed->fWarning) {
    // E1 W1 W2 with a new E2 becomes E1 E2 W2 W1: errors lead, but warnings may change their
    // order.
    cliDiagRecord* warning = std::ranges::find_if(area.records, &cliDiagRecord::fWarning);
    if (warning != area.records.end()) {
      std::swap(*warning, *placed);
      placed = warning;
    }
  }
  if (isTracing()) {
    if (tracesErrorsImmediately()) traceRecord("Diagnostic record generated", area, *placed);
    traceFlushOnError();
  }
  return *placed;
}

void discardRecords(cliDiagArea& area) noexcept {
  if (isTracing()) {
    for (cliDiagRecord& record : area.records) {
      if (!record.fRetrieved) traceRecord("Unretrieved error message", area, record);
    }
  }
  area.records.clear();
  area.iNextRec = 0;
  area.sReturnCode = SQL_SUCCESS;
}

void CLI_errDeleteRecord(cliDiagArea& area, size_t index) noexcept {
  if (index >= area.records.size()) return;
  area.records.erase(index);
  if (area.records.empty()) area.iNextRec = 0;
}

void CLI_errMergeDiags(cliDiagArea& target, cliDiagArea& source) {
  // Appending an area to itself would change the records under the loop.
  if (&target == &source) return;
  if (!source.records.empty()) {
    // Memory can run out only here, before any record has moved.
    target.records.reserve(target.records.size() + source.records.size());
    for (cliDiagRecord& record : source.records) target.records.append(std::move(record));
    source.records.clear();
  }
  source.iNextRec = 0;

  if (target.iApiFunction == 0) target.iApiFunction = source.iApiFunction;
  // An error replaces success or a warning, but a warning doesn't replace an error.
  if (target.sReturnCode == SQL_SUCCESS ||
      (!failed(target.sReturnCode) && failed(source.sReturnCode))) {
    target.sReturnCode = source.sReturnCode;
  }
}

bool CLI_errFindSqlcaRecord(const cliDiagArea& area, const sqlca& ca, int64_t row, int64_t column) {
  const auto matches = [](int64_t own, int64_t wanted) {
    // An unknown place matches all: a record for row 5 matches 5 or 0 but not 6, and one without a
    // row matches 6 too.
    return own < 0 || own == wanted || wanted < 1;
  };
  return std::ranges::any_of(area.records, [&](const cliDiagRecord& record) {
    return record.condition && record.condition->ca.sqlcode == ca.sqlcode &&
           matches(record.iRowNumber, row) && matches(record.iColumnNumber, column);
  });
}

}  // namespace zn8
