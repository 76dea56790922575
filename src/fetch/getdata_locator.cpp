// The value behind a LOB locator of the current row: where its locator is, what it stands for, and
// the value read whole with the locator questions of the driver's own statements, converted to the
// C type asked for, for the readers that take it whole.
#include <algorithm>
#include <cstring>

#include "blocks/fetch.h"
#include "callback/output.h"
#include "convert/byte_order.h"
#include "convert/convert.h"
#include "diag/diag.h"
#include "fetch/getdata_long.h"
#include "fetch/locator.h"

namespace zn8 {
namespace {

constexpr size_t locatorSize = sizeof(uint32_t);

CType locatorIndexOf(SqlddType type) { return cTypeIndex(CLI_getdataLocatorCType(type)); }

// Bytes that the text of one unit of the value takes at most, so that one read mostly suffices.
size_t bytesPerUnit(SqlddType type, CType cType) {
  // An underestimate costs only a second read in CLI_getdataReadThroughLocator, and an
  // overestimate only memory. A BLOB of 10 units read as SQL_C_WCHAR counts 4 bytes a unit, two
  // hexadecimal digits of two bytes each, so 40 bytes before the terminator.
  const bool binary = baseType(type) == SQLDD_LOBBLOC;
  const bool wide = cType == CType::WChar || cType == CType::DbChar;
  if (cType == CType::Binary) return binary ? 1 : 2;
  if (binary) return wide ? 4 : 2;  // hexadecimal digits
  return wide ? 2 : 3;
}

}  // namespace

SQLSMALLINT CLI_getdataLocatorCType(SqlddType type) {
  switch (baseType(type)) {
    case SQLDD_LOBBLOC: return SQL_C_BLOB_LOCATOR;
    case SQLDD_LOBCLOC: return SQL_C_CLOB_LOCATOR;
    default: return SQL_C_DBCLOB_LOCATOR;
  }
}

// A column that is itself described as a LOB keeps its own description. For one described
// otherwise, such as a locator, an entry is built from the locator type, with the server's mixed
// or graphic code page for character data. The column number counts from 1.
DDEntry CLI_getdataLobBehindLocator(const cliStmt& stmt, SQLUSMALLINT column, SqlddType type) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  const DDEntry& described = (*stmt.pResultDD)[column - 1];
  if (typeDesc(dbc, described.type).flags.has(TypeFlag::Lob)) return described;
  const CodePageSet& pages = dbc.pConHandle->server.codePages;
  switch (baseType(type)) {
    case SQLDD_LOBBLOC: return {.type = SQLDD_LOBBYTES};
    case SQLDD_LOBCLOC: return {.type = SQLDD_LOBCMIXED, .ccsid = pages.mixed};
    default: return {.type = SQLDD_LOBCDBCS, .ccsid = pages.graphic};
  }
}

// An empty locator with Ok means that the column is NULL. Warnings from the row read are dropped,
// and nothing is posted here, so the caller has to report a failure.
Zrc CLI_getdataLocatorOf(cliStmt& stmt, SQLUSMALLINT column, SqlddType type,
                         std::optional<SQLINTEGER>& locator) {
  std::array<uint8_t, locatorSize> bytes{};
  ColumnValue value;
  // iSetPosRow counts from 1 and 0 means that no row is set, so both 0 and 1 read row 0.
  const int64_t row = stmt.iSetPosRow != 0 ? stmt.iSetPosRow - 1 : 0;
  const Zrc rc = CLI_boReadRowColumn(*stmt.pDbcInfo->pConHandle, stmt, row, column, bytes,
                                     locatorIndexOf(type), 0, 0, value);
  if (failed(rc) && !isWarning(rc)) return rc;
  locator.reset();
  if (!value.isNull) locator = SQLINTEGER(loadNumber<uint32_t>(bytes.data()));
  return Zrc::Ok;
}

// On Ok, length tells NULL from a value: it is SQL_NULL_DATA or the byte count of whole, without a
// terminator. After NULL the content of whole means nothing, since it may still have the size of
// the estimate.
Zrc CLI_getdataReadThroughLocator(cliStmt& stmt, SQLUSMALLINT column, CType cType, SqlddType type,
                                  Bytes& whole, SQLLEN& length, cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  std::optional<SQLINTEGER> locator;
  if (const Zrc rc = CLI_getdataLocatorOf(stmt, column, type, locator); failed(rc)) {
    CLI_errPostMsg(rc, diag, unknownRow, column);
    return Zrc::ServiceFailed;
  }
  whole.clear();
  length = SQL_NULL_DATA;
  if (!locator) return Zrc::Ok;
  // The caller wants the locator itself, so its number is the value and the server is not asked.
  if (isLocator(cType)) {
    whole.resize(locatorSize);
    storeNumber(whole.data(), uint32_t(*locator));
    length = SQLLEN(locatorSize);
    return Zrc::Ok;
  }
  const SQLSMALLINT locatorType = CLI_getdataLocatorCType(type);
  SQLINTEGER units = 0;
  if (!SQL_SUCCEEDED(CLI_lobGetLength(dbc, locatorType, *locator, units, diag)))
    return Zrc::ServiceFailed;
  if (units == SQL_NULL_DATA) return Zrc::Ok;

  constexpr size_t terminatorRoom = 2;
  // Computed in 64 bits because units times 4 can exceed 32. A CLOB of 100 units read as
  // SQL_C_CHAR gives 100 * 3 + 2 = 302 bytes. The cap keeps the size within the SQLINTEGER that
  // the target takes.
  const uint64_t estimate = uint64_t(units) * bytesPerUnit(type, cType) + terminatorRoom;
  whole.resize(size_t(std::min<uint64_t>(estimate, INT32_MAX)));
  for (;;) {
    SQLINTEGER piece = 0, indicator = 0;
    // Marks where this read's own records begin, so that a repeated read removes those and leaves
    // earlier ones alone.
    const size_t recordsBefore = diag.records.size();
    const LobPieceTarget target{sqlCTypeOf(cType), whole.data(), SQLINTEGER(whole.size()), &piece,
                                &indicator};
    const SQLRETURN rc =
        CLI_lobGetSubString(dbc, locatorType, *locator, 1, units, target, units, unknownRow, diag);
    if (!SQL_SUCCEEDED(rc)) return Zrc::ServiceFailed;
    if (indicator == SQL_NULL_DATA) return Zrc::Ok;
    const size_t needed = size_t(piece) + terminatorRoom;
    // With 302 bytes of room and a piece of 310, needed is 312, so the buffer grows to 312 and the
    // read is repeated. Each repeat has a larger buffer, and at INT32_MAX the loop ends with what
    // fitted.
    if (needed <= whole.size() || whole.size() >= size_t(INT32_MAX)) {
      whole.resize(std::min(size_t(piece), whole.size()));
      length = SQLLEN(whole.size());
      return Zrc::Ok;
    }
    // Longer than the estimate: read again with room for all of it, without the cut's warning.
    while (diag.records.size() > recordsBefore) CLI_errDeleteRecord(diag, diag.records.size() - 1);
    whole.resize(std::min<size_t>(needed, INT32_MAX));
  }
}

namespace {

// A value whose conversion cannot go in pieces, read whole and copied as far as it goes.
Zrc getLongDataWhole(cliStmt& stmt, SQLUSMALLINT column, CType cType, SqlddType type, void* value,
                     SQLLEN capacity, SQLLEN* length, cliDiagArea& diag) {
  Bytes whole;
  SQLLEN wholeLength = 0;
  if (const Zrc rc =
          CLI_getdataReadThroughLocator(stmt, column, cType, type, whole, wholeLength, diag);
      failed(rc))
    return rc;
  // Set before any copying, so a truncated call still reports the full length.
  if (length) *length = wholeLength;
  if (wholeLength == SQL_NULL_DATA) {
    if (length) return Zrc::Ok;
    CLI_errPostMsg(Msg::IndicatorRequired, diag, unknownRow, column);
    return Zrc::ServiceFailed;
  }
  const bool text = cType == CType::Char || cType == CType::WChar || cType == CType::DbChar;
  const SQLLEN terminator = !text ? 0 : cType == CType::Char ? 1 : 2;
  const int32_t fixed = fixedSizeOf(cType);
  // A fixed-size C type ignores capacity; for the others a negative capacity counts as none.
  const SQLLEN room = !value ? 0 : fixed != 0 ? fixed : std::max<SQLLEN>(capacity, 0);
  // Without room for the terminator nothing is written.
  if (room < terminator) {
    if (wholeLength == 0 && room == 0 && !value) return Zrc::Ok;
    CLI_errPostMsg(Msg::DataTruncated, diag, unknownRow, column);
    return Zrc::Truncated;
  }
  SQLLEN usable = room - terminator;
  // Keeps two-byte characters whole: a capacity of 7 leaves 5 after the terminator, rounded down
  // to 4, so two characters are copied and the terminator takes bytes 4 and 5.
  if (cType == CType::WChar || cType == CType::DbChar) usable &= ~SQLLEN{1};
  const auto copied = size_t(std::min(usable, wholeLength));
  auto* out = static_cast<uint8_t*>(value);
  if (copied > 0) std::memcpy(out, whole.data(), copied);
  std::memset(out + copied, 0, size_t(terminator));
  if (SQLLEN(copied) == wholeLength) return Zrc::Ok;
  CLI_errPostMsg(Msg::DataTruncated, diag, unknownRow, column);
  return Zrc::Truncated;
}

}  // namespace

Zrc CLI_getdataGetLongData(cliStmt& stmt, SQLUSMALLINT column, CType cType, SqlddType type,
                           void* value, SQLLEN capacity, SQLLEN* length, cliDiagArea& diag) {
  // LongRead carries the statement but no diagnostic area, so a caller with another area takes the
  // whole read below.
  if (!isLocator(cType) && &diag == &stmt.diag) {
    // Only what the buffer takes is asked of the server, where the conversion goes in pieces.
    const bool text = cType == CType::Char || cType == CType::WChar || cType == CType::DbChar;
    const SQLLEN terminator = !text ? 0 : cType == CType::Char ? 1 : 2;
    // Local to this call, so no position is kept and the next call starts again from the
    // beginning.
    cliGetDataState state;
    // The locator questions run statements of their own; the interface is not asked of here.
    LongRead read{stmt,
                  *stmt.pDbcInfo->pConHandle,
                  state,
                  column,
                  cType,
                  value,
                  !value ? 0 : std::max<SQLLEN>(capacity, 0),
                  terminator};
    read.wantsTotal = true;
    // An empty result means that the value was not read in pieces, and control falls through to
    // getLongDataWhole.
    if (const std::optional<SQLRETURN> rc = CLI_getdataReadLocatorPiece(read, type, false)) {
      if (!SQL_SUCCEEDED(*rc)) return Zrc::ServiceFailed;
      if (length) *length = read.length;
      if (read.length == SQL_NULL_DATA && !length) {
        CLI_errPostMsg(Msg::IndicatorRequired, diag, unknownRow, column);
        return Zrc::ServiceFailed;
      }
      return state.flags.has(GetDataFlag::AllReturned) || read.length == SQL_NULL_DATA
                 ? Zrc::Ok
                 : Zrc::Truncated;
    }
  }
  return getLongDataWhole(stmt, column, cType, type, value, capacity, length, diag);
}

}  // namespace zn8
