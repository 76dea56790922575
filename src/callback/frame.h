// The frame of the data callbacks. What belongs to one call lives on its stack, so a fetch in the
// middle of a bind-out cannot disturb it.
#pragma once

#include "blocks/handles.h"
#include "convert/converters.h"
#include "diag/diag.h"
#include "platform/sqlca.h"

namespace zn8 {

// The warning that a character without an equivalent in the target code page was replaced: 01517,
// flagged in the eighth warning field as the servers do.
inline sqlca substitutionSqlca() {
  constexpr size_t substitutionWarningFlag = 8;
  sqlca ca = emptySqlca();
  ca.sqlwarn[0] = ca.sqlwarn[substitutionWarningFlag] = 'W';
  setField(ca.sqlstate, "01517");
  return ca;
}

// The output values of an execute, and the rows that the cursor manager holds.
extern const ReadAccessor replyAccessor;
extern const ReadAccessor cursorAccessor;

enum class FetchFunction : int16_t {
  None = 0,
  Fetch = 1,
  FetchScroll = 2,
  ExtendedFetch = 4,
  ByBookmark = 8,
};

// One run of a bind-out callback, for the connection's current statement and `uci.replyDD`.
struct BindOut {
  BindOut(zn8UCinterface& interface, ReadAccessor accessor);

  zn8UCinterface& uci;
  cliDbc& dbc;
  cliStmt& stmt;
  const dataDescriptor& dd;
  ValueReader reader;
  ConverterCache converters;
  PointerScratch* pointerScratch = nullptr;  // the statement's, once a callback starts afresh

  FetchFunction fetchFunction = FetchFunction::None;
  int64_t iNumRows = 1;
  int64_t errorRows = 0;

  // The current value; all count from 0.
  int64_t iRow = 0;
  size_t iCol = 0;
  int64_t iElement = 0;
  Flags<RowFlag> RowFlags;
  size_t iSourceBytesConsumed = 0;  // for a warning's SQL_DIAG_BYTES_PROCESSED
  bool fFailureReported = false;    // the body has posted why it stops

  // The value whose conversion failed last, for the trace's dump of the failure.
  struct FailedConversion {
    const CLIENT_CONV_ENTRY* cell = nullptr;
    ByteSpan target;
    size_t written = 0;
    const uint8_t* source = nullptr;
  } failedConversion;

  DataInfoList* pLobList = nullptr;     // null: LOB values are only counted
  csmRowsetEntry* pRowEntry = nullptr;  // the cursor's note of the current row
  const DataInfo* pLobEntry = nullptr;  // the LOB value that is being delivered
  uint32_t iDeferredLobCount = 0;

  const DDEntry& entry() const { return dd[iCol]; }
};

// Passes over the current value, which is not null. A LOB is registered for SQLGetData unless
// the caller only skips it.
enum class LobNotice : bool { Register, Skip };
Zrc CLI_boLocateValue(BindOut& call, LobNotice notice = LobNotice::Register);
// Reads the header of the current LOB value; a negative length of an inline value is refused.
Zrc CLI_boReadLobHeader(BindOut& call, LobHeader& header);
// Reads the count of elements of the current SQL ARRAY value, whose null indicator has been read; a
// negative count is refused.
Zrc CLI_boReadArrayCount(BindOut& call, int64_t& count);
// Counts a LOB value whose header has been read, and gives it an entry in `pLobList` if set. The
// value of a `bound` column that the server keeps by reference is listed to be read at the fetch.
void CLI_boRegisterLob(BindOut& call, const LobHeader& header, bool bound = false);

// Whether a code names a message of the driver's own, which is posted as it is, rather than one
// that becomes an SQLCA first.
inline bool isDriverMessage(Zrc rc) {
  constexpr uint32_t classMask = 0x7E000000, messageClasses = 0x08000000;
  return (uint32_t(rc) & classMask) == messageClasses;
}

// These report on the current row and keep the reply status and the row's flags in step. The result
// is what a failing callback returns: Ok when the outcome needed only to be recorded.
Zrc CLI_boPostConvDiag(BindOut& call, Zrc rc);
Zrc CLI_boPostConvDiag(BindOut& call, sqlca& rowSqlca);
Zrc CLI_boPostConvDiag(BindOut& call, const zn8UCdiagnosticsInfo& info, size_t element);

// An output parameter as the application will see it.
struct TracedParameter {
  int32_t iPar;  // from 1
  CType fCType;
  ByteView rgbValue;  // the whole buffer, or the size of a fixed C type
  const SQLLEN* pcbValue;
  const SQLLEN* piIndicatorPtr;
};
void CLI_boTraceParam(const BindOut& call, const TracedParameter& parameter);

// One run of a bind-in callback, for the connection's current statement and `uci.inputDD`.
struct BindIn {
  explicit BindIn(zn8UCinterface& interface);

  zn8UCinterface& uci;
  cliDbc& dbc;
  cliStmt& stmt;
  dataDescriptor& dd;
  ValueWriter writer;

  int64_t iRow = 0;                // from 0
  int32_t column = unknownColumn;  // the parameter's number, for a failure's record
};

// Run the body of a callback, and report its failure on the statement.
Zrc runBindOut(BindOut& call, FunctionRef<Zrc(BindOut&)> body);
Zrc runBindIn(BindIn& call, FunctionRef<Zrc(BindIn&)> body);

}  // namespace zn8
