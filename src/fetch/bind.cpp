// Where the columns of fetched rows go: SQLBindCol and SQLBindFileToCol. A binding is a record of
// the statement's ARD; nothing is sent, and the result set is not looked at.
#include "descr/descr.h"
#include "fetch/internal.h"

namespace zn8 {
namespace {

// Posts the message against the column and returns SQL_ERROR, so a caller can refuse in one
// statement. The row defaults to unknownRow; the file binding passes SQL_NO_ROW_NUMBER instead.
SQLRETURN refuseColumn(cliDiagArea& diag, Msg message, SQLSMALLINT column,
                       int64_t row = unknownRow) {
  CLI_errPostMsg(message, diag, row, column);
  return SQL_ERROR;
}

// The file-reference block of a column: the one it is bound to already, or the next of the list.
cliFileRefBlock& fileRefBlockFor(cliStmt& stmt, SQLSMALLINT column) {
  const cliDescriptor& ard = *stmt.pARD;
  // Both bounds are tested: sCount is what the descriptor counts, while app.size() is what can
  // really be indexed. The caller has already refused columns below 1, so the cast to size_t
  // cannot wrap.
  if (column <= ard.sCount && size_t(column) < ard.app.size()) {
    const cliAppDescRecord& bound = ard.app[size_t(column)];
    // Binding a column to files again reuses its block. Binding column 3 twice therefore raises
    // iFileRefBlocksUsed by one, not two.
    if (bound.CType == CType::FileHandle && bound.pBuffer)
      return *static_cast<cliFileRefBlock*>(bound.pBuffer);
  }
  auto& blocks = stmt.fileRefBlocks;
  // Blocks past iFileRefBlocksUsed are handed out before a new one is made: with two blocks and
  // one used, the second is taken; with both used, a third is appended. The list holds pointers,
  // so growing it does not move blocks that ARD records already point at.
  if (stmt.iFileRefBlocksUsed == blocks.size()) blocks.push_back(make<cliFileRefBlock>());
  return *blocks[stmt.iFileRefBlocksUsed++];
}

}  // namespace

SQLRETURN CLI_retrBindCol(cliStmt& stmt, SQLSMALLINT column, SQLSMALLINT cType, SQLPOINTER value,
                          SQLLEN capacity, SQLLEN* length, cliDiagArea& diag) {
  // Column 0, the bookmark column, passes. A number above 32767 arrives here negative through the
  // cast in SQLBindCol, as 40000 becomes -25536, and is refused too.
  if (column < 0) return fail(diag, Msg::InvalidColumnNumber);
  const CType index = cTypeIndex(cType);
  if (index == CType::None) return refuseColumn(diag, Msg::InvalidCType, column);
  // A negative capacity matters only where the length varies; for a type of fixed size the
  // capacity is replaced below.
  if (capacity < 0 && hasVariableLength(index))
    return refuseColumn(diag, Msg::InvalidLength, column);
  // A packed decimal needs a precision, which only a descriptor can give.
  if (index == CType::PackedDecimal) return refuseColumn(diag, Msg::FunctionSequenceError, column);

  // This only notes the wish on the statement. Where the server does not offer binary XML the
  // column is bound all the same.
  if (index == CType::BinaryXml && serverOffers(*stmt.pDbcInfo, ServerFeature::BinaryXml))
    stmt.fBinaryXmlRequested = true;
  const bool isNumeric = index == CType::Numeric;
  // The ARD is touched only here, after the checks, so a refused call leaves the earlier binding
  // as it was. A fixed size wins over the caller's capacity: a 4-byte type bound with capacity 0
  // is recorded with length 4.
  CLI_descrSetAppRec(*stmt.pARD, column,
                     {.CType = index,
                      .Scale = 0,
                      .Precision = isNumeric ? numericStructDigits : 0,
                      .pBuffer = value,
                      .iBufferLength = fixedSizeOf(index) != 0 ? fixedSizeOf(index) : capacity,
                      .OctetLengthPtr = length});
  return SQL_SUCCESS;
}

SQLRETURN CLI_retrBindFileToCol(cliStmt& stmt, SQLSMALLINT column, const FileBinding& files,
                                cliDiagArea& diag) {
  if (!serverOffers(*stmt.pDbcInfo, ServerFeature::Lobs)) return fail(diag, Msg::NotCapable);
  // SQLBindFileToCol hands onStatement only the session check, so these two states are tested
  // here. Coming after the server's capability, they leave NotCapable as the answer of a server
  // without LOBs, whatever the statement's state.
  if (!Check::noDataNeeded.holds(stmt) || !Check::noOpenCompound.holds(stmt))
    return fail(diag, Msg::FunctionSequenceError);
  // The bookmark column cannot go to a file.
  if (column <= 0) return fail(diag, Msg::InvalidColumnNumber);
  // The names and the options are required; the string lengths and the indicators may be null.
  if (!files.names || !files.options)
    return refuseColumn(diag, Msg::InvalidArgument, column, SQL_NO_ROW_NUMBER);
  if (files.longestName < 0)
    return refuseColumn(diag, Msg::InvalidLength, column, SQL_NO_ROW_NUMBER);

  // The block is taken after the last refusal, so a failed call uses none up.
  cliFileRefBlock& block = fileRefBlockFor(stmt, column);
  block = {files.names, files.nameLengths, files.options, files.longestName};
  // An indicator array is recorded only when it is separate from the string lengths. If both
  // pointers are equal, the length pointer alone stands for them.
  const bool ownIndicators = files.indicators && files.indicators != files.stringLengths;
  // The record's buffer is the driver's block, not memory of the application, whose arrays are
  // reached through it. FileHandle marks this, and fileRefBlockFor relies on it when it casts
  // pBuffer back.
  CLI_descrSetAppRec(*stmt.pARD, column,
                     {.CType = CType::FileHandle,
                      .pBuffer = &block,
                      .iBufferLength = files.longestName,
                      .OctetLengthPtr = files.stringLengths,
                      .IndicatorPtr = ownIndicators ? files.indicators : nullptr});
  return SQL_SUCCESS;
}

}  // namespace zn8

using namespace zn8;

extern "C" {

SQLRETURN SQL_API SQLBindCol(SQLHSTMT hStmt, SQLUSMALLINT iCol, SQLSMALLINT fCType,
                             SQLPOINTER rgbValue, SQLLEN cbValueMax, SQLLEN* pcbValue) {
  return onStatement(
      {Api::BindCol,
       {Check::noOpenChain, Check::noLoadRunning, Check::sessionAlive, Check::noDataNeeded,
        Check::noOpenCompound}},
      hStmt,
      [&](TraceArgs& t) {
        traceColumnBuffer(t, hStmt, iCol, fCType, rgbValue, cbValueMax, pcbValue);
      },
      [&](cliStmt& stmt) {
        return CLI_retrBindCol(stmt, static_cast<SQLSMALLINT>(iCol), fCType, rgbValue, cbValueMax,
                               pcbValue, stmt.diag);
      });
}

SQLRETURN SQL_API SQLBindFileToCol(SQLHSTMT hStmt, SQLUSMALLINT iCol, SQLCHAR* pszFileRefName,
                                   SQLSMALLINT* pcbFileRefNameLength, SQLUINTEGER* piFileRefOptions,
                                   SQLSMALLINT cbFileNameMax, SQLLEN* piStringLength,
                                   SQLLEN* piIndicatorValue) {
  // Only the pointers are gathered here; the arrays behind them are not read.
  const FileBinding files{pszFileRefName, pcbFileRefNameLength, piFileRefOptions,
                          cbFileNameMax,  piStringLength,       piIndicatorValue};
  return onStatement(
      {Api::BindFileToCol, {Check::sessionAlive}}, hStmt,
      [&](TraceArgs& t) {
        t.handle("hStmt", hStmt)
            .integer("iCol", iCol)
            .pointer("pszFileRefName", pszFileRefName)
            .pointer("pcbFileRefNameLength", pcbFileRefNameLength)
            .pointer("piFileRefOptions", piFileRefOptions)
            .integer("cbFileNameMax", cbFileNameMax)
            .pointer("piStringLength", piStringLength)
            .pointer("piIndicatorValue", piIndicatorValue);
      },
      [&](cliStmt& stmt) {
        return CLI_retrBindFileToCol(stmt, static_cast<SQLSMALLINT>(iCol), files, stmt.diag);
      });
}
}
