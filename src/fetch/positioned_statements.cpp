// The statements that carry out positioned INSERT, UPDATE and DELETE: generated from the base
// names of the result columns and the columns that the application has bound, prepared on
// internal statements of the connection, and bound to the application's buffers and to the key
// of the row they change.
#include <algorithm>
#include <cstring>
#include <memory>

#include "convert/byte_order.h"
#include "convert/datetime.h"
#include "exec/bind.h"
#include "exec/exec.h"
#include "fetch/fetch.h"
#include "fetch/positioned.h"
#include "platform/sqlca.h"
#include "scan/query.h"

namespace zn8 {
namespace {

constexpr std::string_view insertModule = "SQLCLISP";
constexpr std::string_view updateModule = "SQLCLISU";
constexpr std::string_view deleteModule = "SQLCLISD";
constexpr int32_t notUpdatable = -510;

std::string_view moduleOf(RowChangeKind kind) {
  switch (kind) {
    case RowChangeKind::Insert: return insertModule;
    case RowChangeKind::Update: return updateModule;
    case RowChangeKind::Delete: return deleteModule;
  }
  return insertModule;
}

const char* traceNameOf(RowChangeKind kind) {
  switch (kind) {
    case RowChangeKind::Insert: return "Insert Statement";
    case RowChangeKind::Update: return "Update Statement";
    case RowChangeKind::Delete: return "Delete Statement";
  }
  return "Insert Statement";
}

// ---- What the statements are built from ----

// The description that names each column's base table and column: the server's, where its
// describe tells them, else what the query's own text tells.
const dataDescriptor* baseDescription(cliStmt& stmt, cliDiagArea& diag, SQLRETURN& rc) {
  rc = SQL_SUCCESS;
  if (stmt.pDbcInfo->can(Capability::ExtendedDescribe)) {
    const dataDescriptor* described =
        chooseDescription(stmt, Asker::ColAttribute, DescribeLevel::Extended, rc);
    if (!described) return nullptr;
    if (described->describeLevel == DescribeLevel::Extended &&
        described->extended.size() == described->size()) {
      return CLI_scrolNameBaseColumns(stmt, *described);
    }
  }
  if (stmt.sStmtType == StmtType::Call) {
    rc = fail(diag, Msg::NotCapable);
    return nullptr;
  }
  if (!stmt.analysedDescriptor) {
    const size_t posted = stmt.diag.records.size();
    // Whatever the analysis refuses, it is an error; one that it did not explain is a text that
    // the driver cannot take apart.
    if (CLI_scrolParseQuery(stmt) != 0) {
      rc = SQL_ERROR;
      if (stmt.diag.records.size() == posted) fail(diag, Msg::NotCapable);
      return nullptr;
    }
  }
  return stmt.analysedDescriptor.get();
}

// A column of the base table: one that a generated statement may name.
bool isBaseColumn(const ExtendedDDInfo& info, bool dynamic) {
  if (info.baseColumnName.empty() || info.baseTableName.empty()) return false;
  return info.updatable || dynamic;
}

bool takesPart(const BoundValue& value) {
  if (!value.data) return false;
  const SQLLEN* indicator = value.indicator ? value.indicator : value.octetLength;
  return !indicator ||
         loadNumber<SQLLEN>(reinterpret_cast<const uint8_t*>(indicator)) != SQL_COLUMN_IGNORE;
}

std::optional<BaseTable> baseTableOf(const cliStmt& stmt, const dataDescriptor& description) {
  for (const ExtendedDDInfo& info : description.extended) {
    if (info.baseTableName.empty()) continue;
    std::optional<String> schema = textName(stmt, description, info.schemaName);
    std::optional<String> table = textName(stmt, description, info.baseTableName);
    if (!schema || !table) return std::nullopt;
    return BaseTable{std::move(*schema), std::move(*table)};
  }
  return BaseTable{};
}

// ---- Building and preparing ----

struct StatementPlan {
  String text;
  StmtType type = StmtType::Insert;
  int32_t markers = 0;
  int32_t cursorNamePos = -1;
};

// The result columns (from 1) that the server's describe marks as the key of a row, which the
// statements of a dynamic cursor name in place of the cursor.
Vector<uint16_t> keyColumnsOf(const dataDescriptor& description) {
  Vector<uint16_t> keys;
  for (size_t i = 0; i < description.extended.size(); ++i)
    if (description.extended[i].keyColumn) keys.push_back(uint16_t(i + 1));
  return keys;
}

std::optional<Vector<String>> baseNames(const cliStmt& stmt, const dataDescriptor& description,
                                        std::span<const uint16_t> columns) {
  Vector<String> names;
  for (const uint16_t column : columns) {
    std::optional<String> name =
        textName(stmt, description, description.extended[column - 1].baseColumnName);
    if (!name) return std::nullopt;
    names.push_back(std::move(*name));
  }
  return names;
}

SQLRETURN planStatement(cliStmt& stmt, RowChangeKind kind, const dataDescriptor& description,
                        std::span<const uint16_t> columns, StatementPlan& plan, cliDiagArea& diag,
                        std::span<const ValueForm> forms = {}) {
  cliDbc& dbc = *stmt.pDbcInfo;
  const std::optional<BaseTable> table = baseTableOf(stmt, description);
  if (!table) return fail(diag, Zrc::Unconvertible);
  if (table->table.empty()) return refuseChange(dbc, moduleOf(kind), notUpdatable, diag);
  const std::optional<Vector<String>> names = baseNames(stmt, description, columns);
  if (!names) return fail(diag, Zrc::Unconvertible);
  const auto defaults = std::ranges::count(forms, ValueForm::Default);
  plan.markers = kind == RowChangeKind::Delete ? 0 : int32_t(names->size() - size_t(defaults));
  if (kind == RowChangeKind::Insert) {
    plan.text = insertText(*table, *names, forms);
    plan.type = StmtType::Insert;
    return SQL_SUCCESS;
  }

  const bool keyed = usesKeys(stmt, kind);
  String condition;
  if (keyed) {
    const Vector<uint16_t> keys = keyColumnsOf(description);
    if (keys.empty()) return refuseChange(dbc, updateModule, notUpdatable, diag);
    const std::optional<Vector<String>> keyNames = baseNames(stmt, description, keys);
    if (!keyNames) return fail(diag, Zrc::Unconvertible);
    condition = keyCondition(*keyNames);
    plan.markers += int32_t(keys.size());
  } else {
    condition = currentOfCondition(stmt.pCursorName.value_or(String()));
  }
  if (kind == RowChangeKind::Update) {
    plan.text = updateText(*table, *names, condition, forms);
    plan.type = keyed ? StmtType::UpdateSearched : StmtType::UpdatePositioned;
  } else {
    plan.text = deleteText(*table, condition);
    plan.type = keyed ? StmtType::DeleteSearched : StmtType::DeletePositioned;
  }
  // The reference to the cursor begins after WHERE CURRENT OF.
  if (!keyed)
    plan.cursorNamePos = int32_t(plan.text.size() - condition.size() + condition.find(" OF ") + 3);
  return SQL_SUCCESS;
}

cliStmt& internalStatement(cliStmt& stmt, cliGeneratedStmt& generated) {
  if (!generated.stmt) {
    generated.stmt = &CLI_allocInternalStmt(*stmt.pDbcInfo);
    generated.rebuild = true;
    // An added row joins the cursor in the form in which its values were sent.
    generated.stmt->keptValues.keep = &generated == &stmt.positioned.insert;
  }
  // The change is the application's: autocommit commits it as it would the application's own,
  // with the row or after the operation's last row.
  generated.stmt->fAppStmt = stmt.fAppStmt && !stmt.positioned.fCommitAfterRows;
  return *generated.stmt;
}

// Builds the statement for `columns` and prepares it on the internal statement of its kind.
SQLRETURN prepareGenerated(cliStmt& stmt, RowChangeKind kind, const dataDescriptor& description,
                           std::span<const uint16_t> columns, std::span<const ValueForm> forms,
                           cliDiagArea& diag) {
  cliGeneratedStmt& generated = generatedFor(stmt, kind);
  StatementPlan plan;
  if (const SQLRETURN rc = planStatement(stmt, kind, description, columns, plan, diag, forms);
      failed(rc)) {
    return rc;
  }
  if (isTracing()) traceNote(traceNameOf(kind), plan.text);
  cliStmt& internal = internalStatement(stmt, generated);
  CLI_allocFreeStmt(internal, FreeStmt::ResetParams, diag);
  internal.sStmtType = plan.type;
  internal.sStmtSubType = plan.type;
  internal.iNumParams = plan.markers;
  internal.iParamsExpected = plan.markers;
  internal.iCursorNamePos = plan.cursorNamePos;
  internal.fCursorRefResolved = false;
  const SQLRETURN rc = CLI_execPrepare(internal, plan.text, diag);
  if (failed(rc)) return rc;
  generated.columns.assign(columns.begin(), columns.end());
  generated.rebuild = false;
  return SQL_SUCCESS;
}

// ---- Binding ----

// The length the parameter is bound with: SQL_NULL_DATA where the row's indicator says NULL,
// whatever the octet length holds.
SQLLEN* lengthOf(const BoundValue& value) {
  static SQLLEN nullData = SQL_NULL_DATA;
  if (value.indicator && value.indicator != value.octetLength &&
      loadNumber<SQLLEN>(reinterpret_cast<const uint8_t*>(value.indicator)) == SQL_NULL_DATA) {
    return &nullData;
  }
  return value.octetLength ? value.octetLength : value.indicator;
}

// ---- The key of a row of a dynamic cursor ----

// A key value of the current row, read as SQLGetData reads it, in the C type that its column is
// delivered in by default.
SQLRETURN readKey(cliStmt& stmt, const dataDescriptor& description, uint16_t column,
                  cliKeyValue& key) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  const DDEntry& entry = description.entries[column - 1];
  key.cType = typeDesc(dbc, entry.type).defaultCType;
  const int32_t fixed = fixedSizeOf(key.cType);
  // Characters by the column's size, which a number read as text passes by its sign, its point
  // and an exponent at most; the length that a decimal is described with packs its precision and
  // scale, and is no count of anything.
  constexpr size_t bytesPerCharacter = 4;
  constexpr size_t beyondTheDigits = 8;
  const auto characters = size_t(std::max<int64_t>(columnSizeOf(dbc, entry), 0));
  const size_t capacity =
      fixed > 0 ? size_t(fixed) : bytesPerCharacter * (characters + beyondTheDigits + 1);
  key.value.assign(capacity, 0);
  const GetDataTarget target{sqlCTypeOf(key.cType), key.value.data(), SQLLEN(capacity),
                             &key.length};
  return CLI_getdataGetData(stmt, column, target, /*truncationIsSuccess=*/false);
}

}  // namespace

// The server refuses a change, in its own words.
SQLRETURN refuseChange(cliDbc& dbc, std::string_view module, int32_t sqlcode, cliDiagArea& diag) {
  dbc.sqlcaConn = CLI_errInitSqlca(module, sqlcode);
  CLI_errPostSqlca(dbc.sqlcaConn, diag);
  return SQL_ERROR;
}

cliGeneratedStmt& generatedFor(cliStmt& stmt, RowChangeKind kind) {
  cliPositionedContext& context = stmt.positioned;
  context.operatedOn = true;
  switch (kind) {
    case RowChangeKind::Insert: return context.insert;
    case RowChangeKind::Update: return context.update;
    case RowChangeKind::Delete: return context.remove;
  }
  return context.insert;
}

// A name of the description in the code page of the statement's text.
std::optional<String> textName(const cliStmt& stmt, const dataDescriptor& description,
                               std::string_view name) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  return convertText(name, nameCodePageOf(dbc, description), dbc.cpLocalChar);
}

// A changed column's length says what its value is: a length, NULL, a text to its end or a value
// given at execution; a default or no value only where the statement takes extended indicators.
bool namesAValue(const cliStmt& stmt, const BoundValue& value) {
  const auto valid = [&](const SQLLEN* at) {
    if (!at) return true;
    const SQLLEN given = loadNumber<SQLLEN>(reinterpret_cast<const uint8_t*>(at));
    if (given >= 0 || given == SQL_NULL_DATA || given == SQL_NTS || given == SQL_DATA_AT_EXEC ||
        given <= SQL_LEN_DATA_AT_EXEC_OFFSET) {
      return true;
    }
    return stmt.stmtOptions.fExtendedIndicators &&
           (given == SQL_DEFAULT_PARAM || given == unassignedIndicator);
  };
  if (!valid(value.indicator)) return false;
  const bool isNull =
      value.indicator &&
      loadNumber<SQLLEN>(reinterpret_cast<const uint8_t*>(value.indicator)) == SQL_NULL_DATA;
  return isNull || value.octetLength == value.indicator || valid(value.octetLength);
}

RowValues rowValues(const cliStmt& stmt, const dataDescriptor& description, int64_t row) {
  RowValues out;
  const cliDescriptor& ard = *stmt.pARD;
  const bool dynamic = isDynamicScrollable(cursorAttributes(stmt));
  const size_t bound =
      std::min<size_t>(size_t(std::max<int16_t>(ard.sCount, 0)) + 1, ard.app.size());
  for (size_t column = 1; column <= description.size() && column < bound; ++column) {
    const BoundValue value = ard.addressesOf(ard.app[column], size_t(row - 1));
    if (!takesPart(value)) continue;
    if (!isBaseColumn(description.extended[column - 1], dynamic)) {
      out.unsettable.push_back(uint16_t(column));
      continue;
    }
    out.columns.push_back(uint16_t(column));
    out.values.push_back(value);
  }
  return out;
}

bool usesKeys(const cliStmt& stmt, RowChangeKind kind) {
  return kind != RowChangeKind::Insert && isDynamicScrollable(cursorAttributes(stmt));
}

// Builds and prepares the statement for the columns of this row, unless it is prepared for them.
SQLRETURN prepareFor(cliStmt& stmt, RowChangeKind kind, const dataDescriptor& description,
                     const RowValues& row, cliDiagArea& diag) {
  const cliGeneratedStmt& generated = generatedFor(stmt, kind);
  const bool sameColumns = std::ranges::equal(generated.columns, row.columns);
  if (generated.stmt && !generated.rebuild && sameColumns) return SQL_SUCCESS;
  if (kind != RowChangeKind::Delete && row.columns.empty())
    return refuseChange(*stmt.pDbcInfo, moduleOf(kind), notUpdatable, diag);
  return prepareGenerated(stmt, kind, description, row.columns, {}, diag);
}

SQLRETURN bindRow(cliStmt& stmt, cliStmt& internal, const dataDescriptor& description,
                  const RowValues& row, cliDiagArea& diag) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  for (size_t i = 0; i < row.columns.size(); ++i) {
    const uint16_t column = row.columns[i];
    const DDEntry& entry = description.entries[column - 1];
    const cliAppDescRecord& record = stmt.pARD->app[column];
    const SQLDD_TYPE_DESC& type = typeDesc(dbc, entry.type);
    const CType cType = record.CType == CType::Default ? type.defaultCType : record.CType;
    const InternalParameter parameter{SQL_PARAM_INPUT,
                                      sqlCTypeOf(cType),
                                      type.sqlType,
                                      SQLULEN(std::max<int64_t>(columnSizeOf(dbc, entry), 0)),
                                      SQLSMALLINT(decimalDigitsOf(dbc, entry)),
                                      row.values[i].data,
                                      record.iBufferLength,
                                      lengthOf(row.values[i])};
    const auto number = SQLUSMALLINT(i + 1);
    if (const SQLRETURN rc = CLI_execBindParameter(internal, number, parameter, diag); failed(rc))
      return rc;
    if (cType == CType::Numeric && number < internal.pAPD->app.size()) {
      internal.pAPD->app[number].Precision = record.Precision;
      internal.pAPD->app[number].Scale = record.Scale;
      internal.pAPD->hasPrecision = true;
    }
  }
  return SQL_SUCCESS;
}

// A column whose delivered value a condition can compare with the table's: a base column of a
// type that takes '=', not a long one.
bool isComparable(const cliStmt& stmt, const dataDescriptor& description, size_t column) {
  const SQLDD_TYPE_DESC& type = typeDesc(*stmt.pDbcInfo, description.entries[column - 1].type);
  constexpr Flags<TypeFlag> long_{TypeFlag::Lob, TypeFlag::Locator, TypeFlag::Xml,
                                  TypeFlag::BinaryXml, TypeFlag::Long};
  return !type.flags.any(long_) &&
         (type.searchable == SQL_SEARCHABLE || type.searchable == SQL_PRED_BASIC);
}

// The delivered values of the row that the cursor stands on, in the columns given.
SQLRETURN readDelivered(cliStmt& stmt, const dataDescriptor& description, int64_t rowsetRow,
                        std::span<const uint16_t> columns, Vector<cliKeyValue>& values) {
  values.resize(columns.size());
  stmt.iSetPosRow = rowsetRow;
  CLI_getdataResetForFetch(stmt);
  // The row that a bookmark positioned on is read as a fetched one.
  const FetchKind fetched = std::exchange(stmt.sLastFetch, FetchKind::Fetch);
  SQLRETURN rc = SQL_SUCCESS;
  for (size_t i = 0; i < columns.size() && !failed(rc); ++i)
    rc = readKey(stmt, description, columns[i], values[i]);
  stmt.sLastFetch = fetched;
  CLI_getdataResetForFetch(stmt);
  return rc;
}

// Binds the values, in their order, from marker `first` on.
SQLRETURN bindDelivered(const cliStmt& stmt, cliStmt& internal, const dataDescriptor& description,
                        std::span<const uint16_t> columns, std::span<cliKeyValue> values,
                        SQLUSMALLINT first, cliDiagArea& diag) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  auto number = first;
  for (size_t i = 0; i < columns.size(); ++i) {
    cliKeyValue& value = values[i];
    const DDEntry& entry = description.entries[columns[i] - 1];
    const InternalParameter parameter{SQL_PARAM_INPUT,
                                      sqlCTypeOf(value.cType),
                                      typeDesc(dbc, entry.type).sqlType,
                                      SQLULEN(std::max<int64_t>(columnSizeOf(dbc, entry), 0)),
                                      SQLSMALLINT(decimalDigitsOf(dbc, entry)),
                                      value.value.data(),
                                      SQLLEN(value.value.size()),
                                      &value.length};
    if (const SQLRETURN rc = CLI_execBindParameter(internal, number++, parameter, diag); failed(rc))
      return rc;
  }
  return SQL_SUCCESS;
}

namespace {

// The values that a row is compared by: those that a change through the cursor left in it, else
// those that the cursor delivered.
SQLRETURN comparedValues(cliStmt& stmt, const dataDescriptor& description, int64_t rowsetRow,
                         int64_t resultRow, std::span<const uint16_t> columns,
                         Vector<cliKeyValue>& values) {
  const Map<int64_t, Vector<cliKeyValue>>& changed = stmt.positioned.changedValues;
  if (const auto found = changed.find(resultRow);
      resultRow > 0 && found != changed.end() && found->second.size() == columns.size()) {
    values = found->second;
    return SQL_SUCCESS;
  }
  return readDelivered(stmt, description, rowsetRow, columns, values);
}

// The varying strings by the SQL types that they are described as. Some servers describe a fixed
// string as a varying one, whose delivered value holds its padding; a value that the application
// gave holds none, and is compared by equality alone.
constexpr int16_t varyingTexts[] = {SQL_VARCHAR, SQL_WVARCHAR, SQL_VARGRAPHIC};
constexpr int16_t varyingBytes[] = {SQL_VARBINARY};
constexpr int32_t nanosecondDigits = 9;

bool isOneOf(int16_t type, std::span<const int16_t> types) {
  return std::ranges::find(types, type) != types.end();
}

Comparison comparisonOf(const cliStmt& stmt, const DDEntry& entry, const cliKeyValue& value) {
  if (value.length == SQL_NULL_DATA) return Comparison::Null;
  const CType cType = value.cType;
  if (baseType(entry.type) == SQLDD_TIMESTAMP && cType == CType::Timestamp &&
      decimalDigitsOf(*stmt.pDbcInfo, entry) < nanosecondDigits) {
    return Comparison::Within;
  }
  const int16_t sqlType = typeDesc(*stmt.pDbcInfo, entry.type).sqlType;
  if (value.given) return Comparison::Equal;
  if (isOneOf(sqlType, varyingTexts) && (cType == CType::Char || cType == CType::WChar))
    return Comparison::EqualAndBlanks;
  if (isOneOf(sqlType, varyingBytes) && cType == CType::Binary) return Comparison::EqualAndLength;
  return Comparison::Equal;
}

// The blanks at the end of a text, in its own units.
int32_t trailingBlanks(const cliKeyValue& value) {
  const std::span bytes(value.value.data(), size_t(std::max<SQLLEN>(value.length, 0)));
  int32_t blanks = 0;
  if (value.cType == CType::WChar) {
    for (size_t at = bytes.size() & ~size_t{1}; at >= 2; at -= 2) {
      if (loadNumber<char16_t>(bytes.data() + at - 2) != u' ') break;
      ++blanks;
    }
    return blanks;
  }
  for (size_t at = bytes.size(); at > 0 && bytes[at - 1] == ' '; --at) ++blanks;
  return blanks;
}

// A marker of the compare: the value that it takes, and the type it is bound as.
struct CompareMarker {
  cliKeyValue value;
  int16_t sqlType = 0;
  SQLULEN size = 0;
  SQLSMALLINT digits = 0;
};

CompareMarker countMarker(int32_t count) {
  CompareMarker marker{{CType::Long, Bytes(sizeof count), sizeof count}, SQL_INTEGER};
  storeNumber(marker.value.value.data(), count);
  return marker;
}

// A timestamp's value with no digits of its fraction beyond `digits`, or the first moment after
// every value that shares them: its last digit one more, carried into the seconds and on into the
// date.
uint32_t fractionStep(int32_t digits) {
  uint32_t step = 1;
  for (int32_t d = digits; d < nanosecondDigits; ++d) step *= 10;
  return step;
}

cliKeyValue withFraction(const cliKeyValue& value, int32_t digits, bool after) {
  cliKeyValue out = value;
  SQL_TIMESTAMP_STRUCT ts{};
  if (value.value.size() < sizeof ts) return out;
  std::memcpy(&ts, value.value.data(), sizeof ts);
  const uint32_t step = fractionStep(digits);
  constexpr uint32_t second = 1'000'000'000;
  ts.fraction = ts.fraction / step * step + (after ? step : 0);
  if (ts.fraction >= second) {
    ts.fraction -= second;
    if (++ts.second == 60) {
      ts.second = 0;
      if (++ts.minute == 60) {
        ts.minute = 0;
        if (++ts.hour == 24) {
          ts.hour = 0;
          if (++ts.day > daysInMonth(ts.year, ts.month)) {
            ts.day = 1;
            if (++ts.month > 12) {
              ts.month = 1;
              ++ts.year;
            }
          }
        }
      }
    }
  }
  std::memcpy(out.value.data(), &ts, sizeof ts);
  return out;
}

// The markers of one compared column, in the order of its condition's markers.
void addMarkers(const cliStmt& stmt, const DDEntry& entry, Comparison how, const cliKeyValue& value,
                Vector<CompareMarker>& markers) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  const auto digits = SQLSMALLINT(decimalDigitsOf(dbc, entry));
  const CompareMarker own{value, typeDesc(dbc, entry.type).sqlType,
                          SQLULEN(std::max<int64_t>(columnSizeOf(dbc, entry), 0)), digits};
  switch (how) {
    case Comparison::Null: return;
    case Comparison::Equal: markers.push_back(own); return;
    case Comparison::Within: {
      // The digits that the value brought, and no more: the server may hold others beyond them.
      CompareMarker from = own, to = own;
      from.value = withFraction(value, digits, false);
      to.value = withFraction(value, digits, true);
      markers.push_back(std::move(from));
      markers.push_back(std::move(to));
      return;
    }
    case Comparison::EqualAndBlanks:
      markers.push_back(own);
      markers.push_back(countMarker(trailingBlanks(value)));
      return;
    case Comparison::EqualAndLength:
      markers.push_back(own);
      markers.push_back(countMarker(int32_t(std::max<SQLLEN>(value.length, 0))));
      return;
  }
}

SQLRETURN bindMarkers(cliStmt& query, std::span<CompareMarker> markers, cliDiagArea& diag) {
  SQLUSMALLINT number = 1;
  for (CompareMarker& marker : markers) {
    cliKeyValue& value = marker.value;
    const InternalParameter parameter{
        SQL_PARAM_INPUT,    sqlCTypeOf(value.cType),    marker.sqlType, marker.size, marker.digits,
        value.value.data(), SQLLEN(value.value.size()), &value.length};
    if (const SQLRETURN rc = CLI_execBindParameter(query, number++, parameter, diag); failed(rc))
      return rc;
  }
  return SQL_SUCCESS;
}

}  // namespace

// The key values of a row follow the SET values as parameters.
SQLRETURN CLI_scrolBindKeyValues(cliStmt& stmt, cliStmt& internal,
                                 const dataDescriptor& description, int64_t rowsetRow,
                                 SQLUSMALLINT first, cliDiagArea& diag) {
  const Vector<uint16_t> keys = keyColumnsOf(description);
  Vector<cliKeyValue>& values = stmt.positioned.keyValues;
  stmt.positioned.operatedOn = true;
  if (const SQLRETURN rc = readDelivered(stmt, description, rowsetRow, keys, values); failed(rc))
    return rc;
  return bindDelivered(stmt, internal, description, keys, values, first, diag);
}

namespace {

// The columns whose delivered values the row is compared by: base columns of comparable types, a
// base column that the query delivers twice only once.
Vector<uint16_t> comparedColumns(const cliStmt& stmt, const dataDescriptor& description) {
  const bool dynamic = isDynamicScrollable(cursorAttributes(stmt));
  Vector<uint16_t> columns;
  for (size_t column = 1; column <= description.extended.size(); ++column) {
    const ExtendedDDInfo& info = description.extended[column - 1];
    if (!isBaseColumn(info, dynamic) || !isComparable(stmt, description, column)) continue;
    const auto same = [&](uint16_t earlier) {
      return description.extended[earlier - 1].baseColumnName == info.baseColumnName;
    };
    if (std::ranges::none_of(columns, same)) columns.push_back(uint16_t(column));
  }
  return columns;
}

// The statement of the count, which stays for the cursor's next rows: one dropped here would leave
// its release to travel with the change. It starts from nothing each time.
cliStmt& countStatement(cliStmt& stmt, size_t markers) {
  cliStmt*& kept = stmt.positioned.check;
  stmt.positioned.operatedOn = true;
  if (!kept) kept = &CLI_allocInternalStmt(*stmt.pDbcInfo);
  cliStmt& query = *kept;
  CLI_allocFreeStmt(query, FreeStmt::Close, query.diag);
  CLI_allocFreeStmt(query, FreeStmt::ResetParams, query.diag);
  CLI_allocFreeStmt(query, FreeStmt::Unbind, query.diag);
  discardRecords(query.diag);
  query.sStmtType = query.sStmtSubType = StmtType::Select;
  query.iNumParams = query.iParamsExpected = int32_t(markers);
  return query;
}

// Runs the count, whose parameters are bound: the row is unchanged where some row of the table
// still holds its values. Read to its end, the query is closed at the server, and its statement
// goes with nothing left to send beside the change, nor does the cursor's close, later, have a
// query of it to close.
SQLRETURN countRows(cliStmt& query, const String& text, bool& unchanged) {
  cliDiagArea& own = query.diag;
  if (const SQLRETURN rc = CLI_execExecDirect(query, text, own); failed(rc)) return rc;
  int64_t count = 0;
  SQLLEN length = 0;
  if (const SQLRETURN rc =
          CLI_retrBindCol(query, 1, SQL_C_SBIGINT, &count, sizeof count, &length, own);
      failed(rc))
    return rc;
  const SQLRETURN rc = CLI_retrFetchBlock(query, own);
  if (failed(rc)) return rc;
  unchanged = rc != SQL_NO_DATA && count > 0;
  if (rc != SQL_NO_DATA) {
    if (const SQLRETURN end = CLI_retrFetchBlock(query, own); failed(end)) return end;
  }
  return CLI_allocFreeStmt(query, FreeStmt::Close, own);
}

}  // namespace

SQLRETURN CLI_scrolRowStillAsDelivered(cliStmt& stmt, const dataDescriptor& description,
                                       int64_t rowsetRow, int64_t resultRow, bool& unchanged,
                                       cliDiagArea& diag) {
  unchanged = true;
  const std::optional<BaseTable> table = baseTableOf(stmt, description);
  if (!table) return fail(diag, Zrc::Unconvertible);
  if (table->table.empty()) return SQL_SUCCESS;
  const Vector<uint16_t> columns = comparedColumns(stmt, description);
  if (columns.empty()) return SQL_SUCCESS;
  Vector<cliKeyValue> values;
  if (const SQLRETURN rc = comparedValues(stmt, description, rowsetRow, resultRow, columns, values);
      failed(rc))
    return rc;
  Vector<ComparedColumn> compared;
  Vector<CompareMarker> markers;
  for (size_t i = 0; i < values.size(); ++i) {
    if (values[i].cType == CType::None) continue;
    const uint16_t column = columns[i];
    std::optional<Vector<String>> name = baseNames(stmt, description, std::span(&column, 1));
    if (!name) return fail(diag, Zrc::Unconvertible);
    const Comparison how = comparisonOf(stmt, description.entries[column - 1], values[i]);
    compared.push_back({std::move(name->front()), how});
    addMarkers(stmt, description.entries[column - 1], how, values[i], markers);
  }
  const String text = countText(*table, compared);
  if (isTracing()) traceNote("Row Check Statement", text);

  cliStmt& query = countStatement(stmt, markers.size());
  if (const SQLRETURN rc = bindMarkers(query, markers, diag); failed(rc)) return rc;
  // What fails on the statement of the count is the change's failure, with its records in the
  // order in which they were posted.
  const SQLRETURN rc = countRows(query, text, unchanged);
  if (failed(rc)) {
    CLI_errMergeDiags(diag, query.diag);
    return rc;
  }
  return SQL_SUCCESS;
}

SQLRETURN CLI_scrolNoteChangedValues(cliStmt& stmt, const dataDescriptor& description,
                                     int64_t rowsetRow, int64_t resultRow, const RowValues& row,
                                     std::span<const cliKeyValue> given) {
  if (resultRow < 1) return SQL_SUCCESS;
  const Vector<uint16_t> columns = comparedColumns(stmt, description);
  Vector<cliKeyValue> values;
  if (const SQLRETURN rc = comparedValues(stmt, description, rowsetRow, resultRow, columns, values);
      failed(rc))
    return rc;
  for (size_t i = 0; i < row.columns.size() && i < given.size(); ++i) {
    const auto at = std::ranges::find(columns, row.columns[i]);
    if (at != columns.end()) values[size_t(at - columns.begin())] = given[i];
  }
  stmt.positioned.changedValues.insert_or_assign(resultRow, std::move(values));
  stmt.positioned.operatedOn = true;
  return SQL_SUCCESS;
}

const dataDescriptor* CLI_scrolBaseDescription(cliStmt& stmt, cliDiagArea& diag, SQLRETURN& rc) {
  return baseDescription(stmt, diag, rc);
}

bool CLI_scrolIsChangeable(const cliStmt& stmt, const dataDescriptor& description, size_t column) {
  return column >= 1 && column <= description.extended.size() &&
         isBaseColumn(description.extended[column - 1],
                      isDynamicScrollable(cursorAttributes(stmt)));
}

ColumnParameter CLI_scrolColumnParameter(const cliStmt& stmt, const dataDescriptor& description,
                                         size_t column) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  const DDEntry& entry = description.entries[column - 1];
  return {typeDesc(dbc, entry.type).inputType, std::max<int64_t>(columnSizeOf(dbc, entry), 0),
          int16_t(decimalDigitsOf(dbc, entry))};
}

SQLRETURN CLI_scrolPrepareChange(cliStmt& stmt, RowChangeKind kind,
                                 const dataDescriptor& description,
                                 std::span<const ChangedColumn> columns, cliStmt*& internal,
                                 cliDiagArea& diag) {
  internal = nullptr;
  Vector<uint16_t> numbers;
  Vector<ValueForm> forms;
  for (const ChangedColumn& changed : columns) {
    numbers.push_back(changed.column);
    forms.push_back(changed.form);
  }
  if (const SQLRETURN rc = prepareGenerated(stmt, kind, description, numbers, forms, diag);
      failed(rc)) {
    return rc;
  }
  cliGeneratedStmt& generated = generatedFor(stmt, kind);
  // SQLSetPos takes a prepared statement again only where every column it names has a marker.
  generated.rebuild = std::ranges::count(forms, ValueForm::Default) != 0;
  internal = generated.stmt;
  // An INSERT without markers sends no values, and must not leave those of the last one kept.
  internal->keptValues.values.clear();
  internal->keptValues.entries.clear();
  return SQL_SUCCESS;
}

cliStmt* CLI_scrolChangeStatement(cliStmt& stmt, RowChangeKind kind) {
  return generatedFor(stmt, kind).stmt;
}

SQLRETURN CLI_scrolBindRowKey(cliStmt& stmt, RowChangeKind kind, const dataDescriptor& description,
                              int64_t row, SQLUSMALLINT firstMarker, cliDiagArea& diag) {
  if (!usesKeys(stmt, kind)) return SQL_SUCCESS;
  cliStmt* internal = generatedFor(stmt, kind).stmt;
  if (!internal) return fail(diag, Msg::FunctionSequenceError);
  return CLI_scrolBindKeyValues(stmt, *internal, description, row, firstMarker, diag);
}

namespace {

// Kept out of the release's own frame, which most closes leave at once.
[[gnu::noinline]] void dropContext(cliStmt& stmt) noexcept {
  cliPositionedContext& context = stmt.positioned;
  for (cliStmt* generated :
       {context.update.stmt, context.remove.stmt, context.insert.stmt, context.check}) {
    if (generated) {
      cliDiagArea ignored;
      CLI_allocFreeStmt(*generated, FreeStmt::Drop, ignored);
    }
  }
  // Made anew in place, without a blank context made beside it and moved in.
  std::destroy_at(&context);
  std::construct_at(&context);
}

}  // namespace

void CLI_scrolReleaseContext(cliStmt& stmt) noexcept {
  if (stmt.analysedDescriptor) stmt.analysedDescriptor.reset();
  if (stmt.positioned.operatedOn) [[unlikely]]
    dropContext(stmt);
}

}  // namespace zn8
