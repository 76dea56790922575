// SQLGetData of the output values that a CALL keeps under SQL_ATTR_STREAM_OUTPUTLOB_ON_CALL: each
// call hands out the next bytes of the kept pieces, and a piece goes as soon as it is handed out.
#include <algorithm>
#include <cstring>
#include <numeric>

#include "fetch/getdata_long.h"
#include "fetch/internal.h"
#include "fetch/pending.h"
#include "platform/drda/data_descriptor.h"

namespace zn8 {
namespace {

SQLRETURN refuse(cliStmt& stmt, Msg message) {
  CLI_errPostMsg(message, stmt.diag, unknownRow, unknownColumn);
  return SQL_ERROR;
}

SQLRETURN truncated(cliStmt& stmt) {
  CLI_errPostMsg(Msg::DataTruncated, stmt.diag, unknownRow, unknownColumn);
  return SQL_SUCCESS_WITH_INFO;
}

// The C type asked for, as the kept value knows it: the default is the column type's own.
std::optional<Msg> keptCType(const cliDbc& dbc, const cliKeptOutput& kept, SQLSMALLINT given,
                             CType& cType) {
  if (given == SQL_C_DECIMAL_JVQ) return Msg::InvalidConversion;
  cType = given == SQL_C_DEFAULT ? typeDesc(dbc, kept.sqlddType).defaultCType : cTypeIndex(given);
  if (cType == CType::None) return Msg::InvalidCType;
  if (cType != kept.cType) return Msg::ErrorInAssignment;
  return std::nullopt;
}

SQLLEN terminatorOf(const cliDbc& dbc, CType cType) {
  if (!dbc.options.fOutputNts) return 0;
  if (cType == CType::Char) return 1;
  return cType == CType::WChar || cType == CType::DbChar ? 2 : 0;
}

int64_t bytesLeft(const cliKeptOutput& kept) {
  return std::accumulate(kept.chunks.begin(), kept.chunks.end(), int64_t{0},
                         [](int64_t sum, const cliKeptChunk& chunk) {
                           return sum + std::ssize(chunk.data) - int64_t(chunk.taken);
                         });
}

// As much as the buffer holds before its terminator; handed-out pieces are let go of.
int64_t copyPieces(cliKeptOutput& kept, uint8_t* out, int64_t room) {
  int64_t copied = 0;
  while (copied < room && !kept.chunks.empty()) {
    cliKeptChunk& chunk = kept.chunks.front();
    const int64_t count = std::min(room - copied, std::ssize(chunk.data) - int64_t(chunk.taken));
    std::memcpy(out + copied, chunk.data.data() + chunk.taken, size_t(count));
    copied += count;
    chunk.taken += size_t(count);
    if (chunk.taken == chunk.data.size()) kept.chunks.erase(kept.chunks.begin());
  }
  return copied;
}

// A value kept as it came is converted as it is handed out, piece by piece, by the reader of LOB
// columns; a buffer too small for anything tells the length and takes nothing.
SQLRETURN handOutAsItCame(cliStmt& stmt, cliKeptOutput& kept, SQLUSMALLINT parameter,
                          const GetDataTarget& target, SQLLEN capacity, SQLLEN terminator) {
  const DDEntry entry{.type = kept.sqlddType, .ccsid = kept.ccsid};
  const LobSource source{.entry = &entry,
                         .isNull = false,
                         .known = true,
                         .bytes = LobRange(kept.value, kept.valueOffset)};
  cliGetDataState& state = *kept.reading;
  LongRead read{stmt,       *stmt.pDbcInfo->pConHandle,
                state,      parameter,
                kept.cType, target.value,
                capacity,   terminator,
                false,      &source};
  const bool started = state.flags.has(GetDataFlag::Streamed);
  std::optional<SQLRETURN> rc;
  if (started) {
    rc = CLI_getdataNextLongPiece(read);
  } else if (rc = CLI_getdataStartLongValue(read); !rc) {
    return refuse(stmt, Msg::UnexpectedFailure);  // its plan was made when it was kept
  }
  if (target.length && SQL_SUCCEEDED(*rc)) *target.length = read.length;
  if (!SQL_SUCCEEDED(*rc)) return *rc;
  if (state.flags.has(GetDataFlag::AllReturned)) {
    kept.state = KeptState::Read;
  } else if (target.value) {
    kept.state = KeptState::Reading;
  }
  return *rc;
}

}  // namespace

SQLRETURN CLI_getdataReadStreamedOutput(cliStmt& stmt, SQLUSMALLINT parameter,
                                        const GetDataTarget& target) {
  auto& list = stmt.pStreamOutList;
  const auto found = std::ranges::find_if(
      list, [&](const cliKeptOutput& kept) { return kept.iCol + 1 == int64_t(parameter); });
  if (found == list.end()) return refuse(stmt, Msg::InvalidColumnNumber);
  cliKeptOutput& kept = *found;
  const cliDbc& dbc = *stmt.pDbcInfo;
  CType cType = CType::None;
  if (auto refusal = keptCType(dbc, kept, target.cType, cType)) return refuse(stmt, *refusal);

  if (!target.value && (!kept.fAsItCame || kept.iIndicator == SQL_NULL_DATA)) {
    if (target.length)
      *target.length = kept.iIndicator == SQL_NULL_DATA ? SQL_NULL_DATA : SQLLEN(bytesLeft(kept));
    return truncated(stmt);
  }
  if (kept.iIndicator == SQL_NULL_DATA || kept.state == KeptState::Read) return SQL_NO_DATA;
  const SQLLEN capacity = target.capacity < 0 && target.capacity != SQL_NTS ? 0 : target.capacity;
  const SQLLEN terminator = terminatorOf(dbc, cType);
  if (kept.fAsItCame) return handOutAsItCame(stmt, kept, parameter, target, capacity, terminator);
  const int64_t before = bytesLeft(kept);
  if (before == 0) {
    kept.state = KeptState::Read;
    if (target.length) *target.length = 0;
    return SQL_SUCCESS;
  }
  int64_t copied = 0;
  if (capacity > 0 && capacity >= terminator) {
    auto* out = static_cast<uint8_t*>(target.value);
    copied = copyPieces(kept, out, capacity - terminator);
    // The last byte copied is followed by a terminator, whether the buffer is full or not.
    std::memset(out + copied, 0, size_t(terminator));
    kept.state = KeptState::Reading;
  }
  if (target.length) *target.length = SQLLEN(before);
  if (before - copied > 0) return truncated(stmt);
  kept.state = KeptState::Read;
  return SQL_SUCCESS;
}

}  // namespace zn8
