// SQLGetTypeInfoOLEDB's worker: the PROVIDER_TYPES rowset, built on the client from a fixed list
// of types and the connection's own type descriptions, without a word to the server.
#include "blocks/server.h"
#include "catalog/catalog.h"
#include "convert/convert.h"
#include "csm/csm.h"
#include "oledb/internal.h"
#include "request/client_result.h"
#include "request/request.h"

namespace zn8 {
namespace {

constexpr CLI_frsColumnDef providerTypeColumns[] = {
    {"TYPE_NAME", SQLDD_VCSBCS, 0, 128},
    {"DATA_TYPE", SQLDD_INT2_LE, 0, 2},
    {"COLUMN_SIZE", nullable(SQLDD_INT4_LE), 0, 4},
    {"LITERAL_PREFIX", nullable(SQLDD_VCSBCS), 0, 128},
    {"LITERAL_SUFFIX", nullable(SQLDD_VCSBCS), 0, 128},
    {"CREATE_PARAMS", nullable(SQLDD_VCSBCS), 0, 128},
    {"IS_NULLABLE", SQLDD_BOOL, 0, 2},
    {"CASE_SENSITIVE", SQLDD_BOOL, 0, 2},
    {"SEARCHABLE", SQLDD_INT4_LE, 0, 4},
    {"UNSIGNED_ATTRIBUTE", nullable(SQLDD_BOOL), 0, 2},
    {"FIXED_PREC_SCALE", SQLDD_BOOL, 0, 2},
    {"AUTO_UNIQUE_VALUE", nullable(SQLDD_BOOL), 0, 2},
    {"LOCAL_TYPE_NAME", nullable(SQLDD_VCSBCS), 0, 128},
    {"MINIMUM_SCALE", nullable(SQLDD_INT2_LE), 0, 2},
    {"MAXIMUM_SCALE", nullable(SQLDD_INT2_LE), 0, 2},
    {"GUID", nullable(SQLDD_VCSBCS), 0, 16},
    {"TYPELIB", nullable(SQLDD_VCSBCS), 0, 128},
    {"VERSION", nullable(SQLDD_VCSBCS), 0, 128},
    {"IS_LONG", SQLDD_BOOL, 0, 2},
    {"BEST_MATCH", SQLDD_BOOL, 0, 2},
    {"IS_FIXEDLENGTH", SQLDD_BOOL, 0, 2},
};

constexpr size_t rowsetCapacity = 1024;

enum class Literal : uint8_t { None, Quoted, Graphic };
enum class Create : uint8_t { None, Length, PrecisionScale };
enum class Scales : uint8_t { None, Decimal, Timestamp };

struct ProviderType {
  DBTYPE oledbType;
  int16_t sqlType;
  bool bestMatch;
  SqlddType sqlddType;
  const char* name;
  // The same on a server that has BINARY and VARBINARY of its own; no type: as above.
  SqlddType binaryType = SQLDD_NONE;
  const char* binaryName = nullptr;
  Literal literal = Literal::None;
  Create create = Create::None;
  Scales scales = Scales::None;
  bool isLong = false;
};

// Rows of one OLE DB type stand together: the type filter stops at the first row after them.
constexpr ProviderType providerTypes[] = {
    {DBTYPE_I2, SQL_SMALLINT, true, nullable(SQLDD_INT2_LE), "SMALLINT"},
    {DBTYPE_I4, SQL_INTEGER, true, nullable(SQLDD_INT4_LE), "INTEGER"},
    {DBTYPE_R4, SQL_REAL, true, nullable(SQLDD_FLT4_IEEE_LE), "REAL"},
    {DBTYPE_R8, SQL_FLOAT, true, nullable(SQLDD_FLT8_IEEE_LE), "FLOAT"},
    {DBTYPE_R8, SQL_DOUBLE, true, nullable(SQLDD_FLT8_IEEE_LE), "FLOAT"},
    {DBTYPE_DECIMAL, SQL_DECIMAL, false, nullable(SQLDD_DECIMAL), "DECIMAL", SQLDD_NONE, nullptr,
     Literal::None, Create::PrecisionScale, Scales::Decimal},
    {DBTYPE_I8, SQL_BIGINT, true, nullable(SQLDD_INT8_LE), "BIGINT"},
    {DBTYPE_BYTES, SQL_BINARY, true, nullable(SQLDD_FBYTES), "CHAR () FOR BIT DATA",
     nullable(SQLDD_BINARY), "BINARY", Literal::Quoted, Create::Length},
    {DBTYPE_BYTES, SQL_VARBINARY, false, nullable(SQLDD_VBYTES), "VARCHAR () FOR BIT DATA",
     nullable(SQLDD_VARBINARY), "VARBINARY", Literal::Quoted, Create::Length},
    {DBTYPE_BYTES, SQL_LONGVARBINARY, false, nullable(SQLDD_LVBYTES), "LONG VARCHAR FOR BIT DATA",
     SQLDD_NONE, nullptr, Literal::None, Create::None, Scales::None, true},
    {DBTYPE_BYTES, SQL_BLOB, false, nullable(SQLDD_LOBBYTES), "BLOB", SQLDD_NONE, nullptr,
     Literal::None, Create::Length, Scales::None, true},
    {DBTYPE_STR, SQL_CHAR, true, nullable(SQLDD_FCMIXED), "CHAR", SQLDD_NONE, nullptr,
     Literal::Quoted, Create::Length},
    {DBTYPE_STR, SQL_VARCHAR, false, nullable(SQLDD_VCMIXED), "VARCHAR", SQLDD_NONE, nullptr,
     Literal::Quoted, Create::Length},
    {DBTYPE_STR, SQL_LONGVARCHAR, false, nullable(SQLDD_LVCMIXED), "LONG VARCHAR", SQLDD_NONE,
     nullptr, Literal::None, Create::None, Scales::None, true},
    {DBTYPE_STR, SQL_CLOB, false, nullable(SQLDD_LOBCMIXED), "CLOB", SQLDD_NONE, nullptr,
     Literal::None, Create::Length, Scales::None, true},
    {DBTYPE_STR, SQL_DATALINK, false, nullable(SQLDD_SBCSDLINK), "DATALINK"},
    {DBTYPE_WSTR, SQL_GRAPHIC, true, nullable(SQLDD_FCDBCS), "GRAPHIC", SQLDD_NONE, nullptr,
     Literal::Graphic, Create::Length},
    {DBTYPE_WSTR, SQL_VARGRAPHIC, false, nullable(SQLDD_VCDBCS), "VARGRAPHIC", SQLDD_NONE, nullptr,
     Literal::Graphic, Create::Length},
    {DBTYPE_WSTR, SQL_LONGVARGRAPHIC, false, nullable(SQLDD_LVCDBCS), "LONG VARGRAPHIC", SQLDD_NONE,
     nullptr, Literal::Graphic, Create::None, Scales::None, true},
    {DBTYPE_WSTR, SQL_DBCLOB, false, nullable(SQLDD_LOBCDBCS), "DBCLOB", SQLDD_NONE, nullptr,
     Literal::None, Create::Length, Scales::None, true},
    {DBTYPE_DBDATE, SQL_TYPE_DATE, true, nullable(SQLDD_DATE), "DATE", SQLDD_NONE, nullptr,
     Literal::Quoted},
    {DBTYPE_DBTIME, SQL_TYPE_TIME, true, nullable(SQLDD_TIME), "TIME", SQLDD_NONE, nullptr,
     Literal::Quoted},
    {DBTYPE_DBTIMESTAMP, SQL_TYPE_TIMESTAMP, true, nullable(SQLDD_TIMESTAMP), "TIMESTAMP",
     SQLDD_NONE, nullptr, Literal::Quoted, Create::None, Scales::Timestamp},
};

bool isGraphic(int16_t sqlType) {
  return sqlType == SQL_GRAPHIC || sqlType == SQL_VARGRAPHIC || sqlType == SQL_LONGVARGRAPHIC ||
         sqlType == SQL_DBCLOB;
}

std::optional<int16_t> truth(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

class ProviderTypesBuilder {
 public:
  explicit ProviderTypesBuilder(cliStmt& stmt) : stmt_(stmt), dbc_(*stmt.pDbcInfo) {}

  // The type that a row reports, and that the filter compares.
  DBTYPE reportedType(const ProviderType& row) const {
    return row.oledbType == DBTYPE_STR && dbc_.options.fReturnCharAsWcharOledb ? DBTYPE(DBTYPE_WSTR)
                                                                               : row.oledbType;
  }

  bool skips(const ProviderType& row, uint16_t bestMatch) const {
    if (row.sqlType == SQL_DATALINK && !dbc_.can(Capability::Datalink)) return true;
    if (isGraphic(row.sqlType) && !dbc_.graphicEnabled) return true;
    return bestMatch != 1 && int16_t(bestMatch) != (row.bestMatch ? VARIANT_TRUE : VARIANT_FALSE);
  }

  // The size that SQLGetTypeInfo gives, but for the floating types, whose precision OLE DB counts
  // in decimal digits.
  int32_t columnSizeOf(const ProviderType& row, const SQLDD_TYPE_DESC& desc) const {
    if (row.oledbType == DBTYPE_R4 || row.oledbType == DBTYPE_R8) return int32_t(desc.columnSize);
    return typeInfoColumnSize(dbc_, row.sqlType);
  }

  void append(cliClientResultSet& block, const ProviderType& row) const {
    const bool binary = dbc_.pConHandle &&
                        dbc_.pConHandle->server.has(ServerFeature::BinaryTypes) &&
                        row.binaryType != SQLDD_NONE;
    const SQLDD_TYPE_DESC& desc = typeDesc(dbc_, binary ? row.binaryType : row.sqlddType);
    const std::optional<std::string_view> prefix =
        row.literal == Literal::Quoted    ? std::optional<std::string_view>("'")
        : row.literal == Literal::Graphic ? std::optional<std::string_view>("G'")
                                          : std::nullopt;
    const std::optional<std::string_view> suffix =
        row.literal == Literal::None ? std::nullopt : std::optional<std::string_view>("'");
    const std::optional<std::string_view> create =
        row.create == Create::Length           ? std::optional<std::string_view>("length")
        : row.create == Create::PrecisionScale ? std::optional<std::string_view>("precision,scale")
                                               : std::nullopt;
    const bool number = desc.flags.has(TypeFlag::Number);
    const std::optional<int16_t> unsignedOrNull =
        number ? std::optional<int16_t>(VARIANT_FALSE) : std::nullopt;
    std::optional<int16_t> minimum, maximum;
    if (row.scales == Scales::Decimal) minimum = 0, maximum = 31;
    if (row.scales == Scales::Timestamp) minimum = 6, maximum = 6;

    ClientRow values;
    values.text(binary ? row.binaryName : row.name, false)
        .smallint(int16_t(reportedType(row)), false)
        .integer(columnSizeOf(row, desc))
        .text(prefix)
        .text(suffix)
        .text(create)
        .smallint(truth(true), false)
        .smallint(truth(desc.flags.has(TypeFlag::Character)), false)
        .integer(desc.searchable + 1, false)
        .smallint(unsignedOrNull)
        .smallint(truth(false), false)
        .smallint(unsignedOrNull)
        .text(std::nullopt)
        .smallint(minimum)
        .smallint(maximum)
        .text(std::nullopt)
        .text(std::nullopt)
        .text(std::nullopt)
        .smallint(truth(row.isLong), false)
        .smallint(truth(row.bestMatch), false)
        .smallint(truth(!desc.flags.has(TypeFlag::Varying)), false);
    CLI_frsAppendData(block, values.bytes(), startsRow);
  }

  void build(uint16_t type, uint16_t bestMatch) {
    cliClientResultSet& block = CLI_oledbBeginRowset(stmt_, providerTypeColumns, rowsetCapacity);
    bool started = false;
    for (const ProviderType& row : providerTypes) {
      const bool wanted = type == 0 || reportedType(row) == type;
      if (!wanted && started && type != 0) break;
      if (!wanted) continue;
      started = true;
      if (!skips(row, bestMatch)) append(block, row);
    }
  }

 private:
  cliStmt& stmt_;
  const cliDbc& dbc_;
};

}  // namespace

cliClientResultSet& CLI_oledbBeginRowset(cliStmt& stmt, std::span<const CLI_frsColumnDef> columns,
                                         size_t capacity) {
  cliClientResultSet& block = beginClientResultSet(stmt, columns, capacity);
  block.cursorAttributes.set({CursorAttr::Scrollable, CursorAttr::Static});
  return block;
}

SQLRETURN CLI_oledbOpenRowset(cliStmt& stmt) {
  CLI_frsOpenResultSet(stmt);
  stmt.stmtOptions.flOpenCursorAttrs.set({CursorAttr::Scrollable, CursorAttr::Static});
  // The cursor manager holds every row, so that the rowset scrolls and its size is known.
  Request request(*stmt.pDbcInfo, stmt.diag, &stmt);
  zn8UCinterface& uci = request.uci();
  uci.pCsrMgrCB = stmt.pCCB;
  const Zrc rc = csmPrefetchAllRows(uci);
  return request.finish(rc, "sqlcliol", stmt.sStmtType);
}

SQLRETURN CLI_oledbGetTypeInfo(cliStmt& stmt, uint16_t type, uint16_t bestMatch) {
  ProviderTypesBuilder(stmt).build(type, bestMatch);
  return CLI_oledbOpenRowset(stmt);
}

}  // namespace zn8
