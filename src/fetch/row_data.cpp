// SQLGetRowDataInternal: the current row as one packed buffer, each column behind a 4-byte
// length (-1 for a null), character data in the connection's UTF-16 code page and decimals as
// their text. The buffer is the connection's and lasts until the next such call.
#include <cstring>

#include "fetch/internal.h"

namespace zn8 {
namespace {

// The most that one packed row may take.
constexpr int64_t packingLimit = 0x20000A;
constexpr int32_t nullField = -1;

enum class Packing : uint8_t { Copied, Text, Unsupported };

struct FieldRule {
  int16_t sqldaType;  // without its nullable bit
  Packing packing;
};

constexpr FieldRule fieldRules[] = {
    {sqlda::character, Packing::Text},  {sqlda::date, Packing::Text},
    {sqlda::time, Packing::Text},       {sqlda::timestamp, Packing::Text},
    {sqlda::varchar, Packing::Text},    {sqlda::longVarchar, Packing::Text},
    {sqlda::decimal, Packing::Text},  // as its text
    {sqlda::integer, Packing::Copied},  {sqlda::smallint, Packing::Copied},
    {sqlda::floating, Packing::Copied}, {sqlda::decfloat, Packing::Copied},
};

Packing packingOf(int16_t sqldaType) {
  for (const FieldRule& rule : fieldRules)
    if (rule.sqldaType == (sqldaType & ~1)) return rule.packing;
  return Packing::Unsupported;
}

// The C type that hands a copied field over in the bytes that the column's length names.
SQLSMALLINT copiedCType(int16_t sqldaType, uint32_t length) {
  switch (sqldaType & ~1) {
    case sqlda::integer: return SQL_C_SLONG;
    case sqlda::smallint: return SQL_C_SSHORT;
    case sqlda::floating: return length == sizeof(float) ? SQL_C_FLOAT : SQL_C_DOUBLE;
    default: return length == shortDecfloat.bytes ? SQL_C_DECIMAL64 : SQL_C_DECIMAL128;
  }
}

// A forward-only cursor whose last fetch brought several rows has no one current row.
bool onOneRow(const cliStmt& stmt) {
  if (cursorAttributes(stmt).has(CursorAttr::Scrollable)) return true;
  if (stmt.sLastFetch == FetchKind::FetchScroll) return stmt.pARD->uiArraySize <= 1;
  if (stmt.sLastFetch == FetchKind::ExtendedFetch) return stmt.stmtOptions.iRowsetSize <= 1;
  return true;
}

bool hasRow(const cliStmt& stmt) {
  using enum StmtType;
  switch (stmt.sStmtType) {
    case Select:
    case Call:
    case ClientResultSet: return true;
    case AnonymousBlock: return stmt.pDbcInfo->can(Capability::AnonBlockAsCall);
    case SelectInto: return stmt.pCCB != nullptr;
    default: return false;
  }
}

std::optional<Msg> refusal(const cliStmt& stmt) {
  if (stmt.pDbcInfo->connState == ConnState::Lost) return Msg::CommunicationLinkFailure;
  if (!stmt.pCCB) return Msg::FunctionSequenceError;
  if (!onOneRow(stmt)) return Msg::InvalidCursorPosition;
  if (!hasRow(stmt) || !stmt.pResultDD || !stmt.flState.has(cliStmtState::Fetched))
    return Msg::InvalidCursorState;
  return std::nullopt;
}

// Packs the columns one after another. A field that does not fit is left out with every field
// after it, but each still counts, so that the total tells the room that the row needs.
class RowPacker {
 public:
  explicit RowPacker(Bytes& buffer) : buffer_(buffer) { buffer_.clear(); }

  void add(std::optional<ByteView> value) {
    const int64_t needs = 4 + (value ? int64_t(value->size()) : 0);
    if (!cut_ && total_ + needs < packingLimit) {
      const int32_t length = value ? int32_t(value->size()) : nullField;
      const auto* bytes = reinterpret_cast<const uint8_t*>(&length);
      buffer_.insert(buffer_.end(), bytes, bytes + sizeof length);
      if (value) buffer_.insert(buffer_.end(), value->begin(), value->end());
    } else {
      cut_ = true;
    }
    total_ += needs;
  }

  int64_t total() const { return total_; }
  bool cut() const { return cut_; }

 private:
  Bytes& buffer_;
  int64_t total_ = 0;
  bool cut_ = false;
};

// One column's value in its packed form, through the output conversions of SQLGetData; null
// for a null value. A value that cannot be converted fails with 07006.
SQLRETURN packedValue(cliStmt& stmt, SQLUSMALLINT column, Bytes& value, bool& isNull) {
  const DDEntry& entry = (*stmt.pResultDD)[column - 1];
  const SQLDD_TYPE_DESC& type = typeDesc(*stmt.pDbcInfo, entry.type);
  const Packing packing = packingOf(type.sqldaType);
  if (packing == Packing::Unsupported) return fail(stmt.diag, Msg::InvalidConversion);
  GetDataTarget target;
  SQLLEN length = 0;
  target.length = &length;
  if (packing == Packing::Copied) {
    target.cType = copiedCType(type.sqldaType, entry.length);
    value.resize(longDecfloat.bytes);  // the widest of the copied types
  } else {
    // Every character, and a decimal's sign, point and digits, as UTF-16 with its terminator.
    target.cType = SQL_C_WCHAR;
    const size_t characters = std::max(entry.length, uint32_t(entry.precision()));
    value.resize(sizeof(char16_t) * (characters + signAndPoint + 1));
  }
  target.value = value.data();
  target.capacity = SQLLEN(value.size());
  const size_t posted = stmt.diag.records.size();
  const SQLRETURN rc = CLI_getdataGetData(stmt, column, target, false);
  if (failed(rc) || rc == SQL_SUCCESS_WITH_INFO) {
    while (stmt.diag.records.size() > posted)
      CLI_errDeleteRecord(stmt.diag, stmt.diag.records.size() - 1);
    return fail(stmt.diag, Msg::InvalidConversion);
  }
  isNull = length == SQL_NULL_DATA;
  if (!isNull && packing == Packing::Copied) length = SQLLEN(entry.length);
  value.resize(isNull ? 0 : size_t(length));
  return SQL_SUCCESS;
}

SQLRETURN packRow(cliStmt& stmt, SQLPOINTER* packed, SQLINTEGER* packedLength) {
  if (packed) *packed = stmt.pDbcInfo->packedRow.data();
  RowPacker packer(stmt.pDbcInfo->packedRow);
  Bytes value;
  for (size_t column = 1; column <= stmt.pResultDD->size(); ++column) {
    bool isNull = false;
    if (const SQLRETURN rc = packedValue(stmt, SQLUSMALLINT(column), value, isNull); failed(rc))
      return rc;
    packer.add(isNull ? std::nullopt : std::optional<ByteView>(value));
  }
  // The application's own SQLGetData calls start afresh on the row.
  CLI_getdataResetForFetch(stmt);
  // The buffer may have moved while it grew.
  if (packed) *packed = stmt.pDbcInfo->packedRow.data();
  if (packedLength) *packedLength = SQLINTEGER(packer.total());
  if (!packer.cut()) return SQL_SUCCESS;
  CLI_errPostMsg(Msg::DataTruncated, stmt.diag);
  return SQL_SUCCESS_WITH_INFO;
}

}  // namespace
}  // namespace zn8

using namespace zn8;

extern "C" {

SQLRETURN SQL_API SQLGetRowDataInternal(SQLHSTMT hStmt, SQLPOINTER* prgbValue,
                                        SQLINTEGER* pcbValue) {
  return onStatement(
      {Api::GetRowDataInternal}, hStmt,
      [&](TraceArgs& t) {
        t.handle("hStmt", hStmt).pointer("prgbValue", prgbValue).outInteger("pcbValue", pcbValue);
      },
      [&](cliStmt& stmt) -> SQLRETURN {
        if (const std::optional<Msg> refused = refusal(stmt)) return fail(stmt.diag, *refused);
        return packRow(stmt, prgbValue, pcbValue);
      });
}

}  // extern "C"
