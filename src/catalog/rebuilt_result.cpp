// The answer of a catalog procedure read whole and given again as a result set of the client's
// own: in ODBC's shape where the server answers in another, and without the rows that a pattern
// with escapes excludes where the server's procedure knows no escapes.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <utility>

#include "blocks/catalog.h"
#include "catalog/query.h"
#include "convert/byte_order.h"
#include "convert/convert.h"
#include "convert/converters.h"
#include "csm/csm.h"
#include "descr/descr.h"
#include "exec/exec.h"
#include "fetch/fetch.h"
#include "platform/nls/nls.h"
#include "platform/os/memory.h"
#include "platform/sqlcode.h"
#include "request/client_result.h"

namespace zn8 {
namespace {

constexpr size_t longestValue = 32767;

// A varying text column's length counts characters, as the server's names do; its room is in
// bytes of the page that the rows are kept in, four at the most for each character.
size_t varyingTextRoom(const RebuiltColumn& column) {
  constexpr size_t widestCharacterBytes = 4;
  return widestCharacterBytes * size_t(column.length);
}

// A server's wider integer in a column of 32 bits keeps to its range.
int32_t clamped(int64_t n) { return int32_t(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX)); }

int32_t textNumber(std::string_view text) {
  int64_t n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error == std::errc::result_out_of_range) return text.starts_with('-') ? INT32_MIN : INT32_MAX;
  return clamped(n);
}

inline std::optional<int32_t> number(const CatalogValue& value) {
  if (!value) return std::nullopt;
  if (value.isInteger()) return clamped(value.integerValue());
  return textNumber(*value);
}

// An integer's decimal digits, written into `room`.
using DigitsRoom = std::array<char, 24>;
std::string_view digitsOf(int64_t n, DigitsRoom& room) {
  const auto [end, error] = std::to_chars(room.data(), room.data() + room.size(), n);
  return {room.data(), size_t(end - room.data())};
}

bool isRebuiltNumber(SqlddType type) {
  const SqlddType base = baseType(type);
  return base == SQLDD_INT2_LE || base == SQLDD_INT4_LE;
}

// The width of an integer type's values, and the order of their bytes; a width of 0 for any other.
struct IntegerForm {
  size_t bytes = 0;
  ByteOrder order = ByteOrder::LittleEndian;
};

IntegerForm integerForm(SqlddType type) {
  using enum ByteOrder;
  switch (baseType(type)) {
    case SQLDD_INT2_LE: return {sizeof(int16_t), LittleEndian};
    case SQLDD_INT2_BE: return {sizeof(int16_t), BigEndian};
    case SQLDD_INT4_LE: return {sizeof(int32_t), LittleEndian};
    case SQLDD_INT4_BE: return {sizeof(int32_t), BigEndian};
    case SQLDD_INT8_LE: return {sizeof(int64_t), LittleEndian};
    case SQLDD_INT8_BE: return {sizeof(int64_t), BigEndian};
    default: return {};
  }
}

bool isInteger(SqlddType type) { return integerForm(type).bytes != 0; }

// Whether the row at the start of `bytes` is the end of the data: an SQLCA whose SQLCODE, its
// first field, says so, as the close at the end of the data tells it.
bool endsTheData(ByteView bytes, ByteOrder order) {
  constexpr size_t sqlcode = 1;  // after the SQLCA's null indicator
  if (bytes.size() < sqlcode + sizeof(int32_t) || int8_t(bytes[0]) < 0) return false;
  return loadNumber<int32_t>(bytes.data() + sqlcode, order) == Sqlcode::noData;
}

int64_t loadInteger(ByteView bytes, ByteOrder order) {
  switch (bytes.size()) {
    case sizeof(int16_t): return loadNumber<int16_t>(bytes.data(), order);
    case sizeof(int32_t): return loadNumber<int32_t>(bytes.data(), order);
    default: return loadNumber<int64_t>(bytes.data(), order);
  }
}

// The statement's result read where its rows lie in the cursor's buffers, each value converted
// straight from there by the conversion that a bound column would make of it. The first rows, a
// row that begins in one buffer and ends in the next, and any row or value that needs more than a
// clean conversion are read through columns that the driver binds, in place of the application's
// bindings and rowset settings, which are back when the reading ends: a block of rows at a time,
// so that what a fetch decides once (its plan, its checks) is paid once a block, not once a row.
// The block is as many rows as fit the room that the statement keeps for them from call to call.
class AnswerReader {
 public:
  static constexpr size_t mostRows = 32, keptBytes = 64 << 10;

  AnswerReader(cliStmt& stmt, size_t columns)
      : stmt_(stmt),
        ard_(std::exchange(stmt.pARD, &catalogParametersOf(stmt).ard)),
        statuses_(std::exchange(stmt.pIRD->pArrayStatusPtr, nullptr)),
        processed_(std::exchange(stmt.pIRD->pRowsProcessedPtr, &fetched_)),
        buffer_(catalogParametersOf(stmt).readBuffer),
        values_(columns),
        rooms_(columns),
        integers_(columns),
        page_(catalogNamesPage(stmt)),
        wide_(page_ != stmt.pDbcInfo->cpLocalChar),
        endsInHand_(stmt.pDbcInfo->options.fAutoCommit) {
    CLI_descrUnbindRecords(*stmt.pARD);
  }
  AnswerReader(const AnswerReader&) = delete;
  ~AnswerReader() {
    if (columnsBound_) CLI_descrUnbindRecords(*stmt_.pARD);
    stmt_.pARD = ard_;
    stmt_.pIRD->pArrayStatusPtr = statuses_;
    stmt_.pIRD->pRowsProcessedPtr = processed_;
    // A row too wide for the kept room had one of its own, which goes.
    if (buffer_.size() > keptBytes) Bytes().swap(buffer_);
  }

  // An integer column as a 64-bit integer; every other as text, with room for its longest value
  // in the application's code page, or as UTF-16 where the call's page is another.
  void plan(const dataDescriptor& described) {
    constexpr size_t widestCharacter = 4, shortest = 64;
    const size_t terminator = wide_ ? 2 : 1;
    // UTF-16 takes up to two bytes for each byte of the longest value.
    const size_t longest = wide_ ? 2 * longestValue : longestValue;
    size_t row = 0;
    for (size_t i = 0; i < values_.size(); ++i) {
      integers_[i] = isInteger(described[i].type);
      rooms_[i] = integers_[i] ? sizeof(int64_t)
                               : std::clamp<size_t>(
                                     size_t(described[i].length) * widestCharacter + terminator,
                                     shortest, longest + terminator);
      row += rooms_[i];
    }
    blockRows_ = std::clamp<size_t>(keptBytes / std::max<size_t>(row, 1), 1, mostRows);
    stmt_.pARD->uiArraySize = blockRows_;
    size_t bytes = 0;
    for (size_t i = 0; i < values_.size(); ++i) {
      values_[i] = bytes;
      bytes += rooms_[i] * blockRows_;
    }
    if (buffer_.size() < bytes) buffer_.resize(bytes);
    planRowsInHand(described);
    sizeNextFetch();
  }

  // The columns are bound before the first fetch that reads through them: an answer read in hand
  // to its end binds none.
  SQLRETURN bindColumns(cliDiagArea& diag) {
    if (std::exchange(columnsBound_, true)) return SQL_SUCCESS;
    lengths_.resize(values_.size() * blockRows_);
    for (size_t i = 0; i < values_.size(); ++i) {
      const SQLSMALLINT type = integers_[i] ? SQL_C_SBIGINT
                               : wide_      ? SQLSMALLINT(SQL_C_WCHAR)
                                            : SQLSMALLINT(SQL_C_CHAR);
      const SQLRETURN rc = CLI_retrBindCol(stmt_, SQLSMALLINT(i + 1), type, valueAt(i, 0),
                                           SQLLEN(rooms_[i]), &lengths_[i * blockRows_], diag);
      if (failed(rc)) return rc;
    }
    return SQL_SUCCESS;
  }

  size_t fetched() const { return size_t(fetched_); }
  // The rows read in hand have reached the end of the data.
  bool ended() const { return ended_; }

  // The values of row `at` of the block, into the room of `row`.
  void take(size_t at, Values& row) const {
    row.resize(values_.size());
    for (size_t i = 0; i < values_.size(); ++i) {
      const SQLLEN length = lengths_[i * blockRows_ + at];
      if (length == SQL_NULL_DATA) {
        row[i].reset();
        continue;
      }
      const uint8_t* value = valueAt(i, at);
      if (integers_[i]) {
        int64_t n = 0;
        std::memcpy(&n, value, sizeof n);
        row[i] = CatalogValue::integer(n);
      } else if (wide_) {
        const std::string_view units = textAt(i, at, size_t(length));
        row[i].assign(convertText(units, stmt_.pDbcInfo->cpUnicode, page_).value_or(String()));
      } else {
        row[i].assign(textAt(i, at, size_t(length)));
      }
    }
  }

  // Takes the rows that lie whole in the buffer at hand, up to one that needs the bound columns,
  // each written straight where `straight` takes it, or else into the room of `row` and then to
  // `each`.
  void takeRowsInHand(Values& row, CatalogRowSink each, const StraightRows* straight) {
    if (inHand_.empty()) return;
    CCB* ccb = stmt_.pCCB;
    // The first row too is read in hand, as a step to it reads it, where the cursor lets it.
    if (ccb && fetched_ == 0 && !refused_) CLI_retrReadyFirstStep(stmt_, *ccb);
    // Rows that come in other types than the described ones are the bound columns' to read.
    if (!ccb || ccb->pResultDD.get() != described_) refused_ = true;
    size_t taken = 0;
    for (; !refused_; ++taken) {
      const ByteView rest = csmRowsInHand(*ccb);
      if (rest.empty()) break;
      // Rows that come out of order are the values' to sort.
      const bool writes = straight && straight->rows.inOrder();
      const std::optional<size_t> bytes =
          writes ? writeRowInHand(rest, *straight) : readRowInHand(rest, row);
      if (!bytes) {
        ended_ = endsInHand_ && endsTheData(rest, ccb->pResultDD->byteOrder);
        break;
      }
      csmStepOverRow(*ccb, rest.first(*bytes));
      if (!writes) each(row);
    }
    if (ended_) return;
    // A cursor whose rows aren't in hand right after a fetch won't have them later either, and
    // values that convert with a warning, or not at all, may well come again: the rest of the
    // rows go through the bound columns, a block at a time.
    if (taken == 0 && fetched_ > 0) refused_ = true;
    if (refused_) inHand_.clear();
    sizeNextFetch();
  }

 private:
  // How a row in hand reads a column: an integer by its form, any other value by the
  // conversion into text that its bound column makes, or as it lies where that conversion would
  // copy it as it stands.
  struct ColumnInHand {
    WireLayout layout;
    bool nullable = false;
    IntegerForm integer;
    const CLIENT_CONV_ENTRY* cell = nullptr;
    OutputConverter converter = nullptr;
    CodePage page = 0;  // of the server's text
    bool copiesText = false;
    // The last value converted, and the bytes that it came as.
    Bytes lastSource;
    CatalogValue lastValue;
  };

  // A value of the row read in hand, before it is written.
  struct ValueInHand {
    bool null = true;
    int64_t integer = 0;
    // Where the server's bytes lie, or the column's last value converted.
    std::string_view text;
  };

  // While rows are read in hand, the bound columns fetch only the row that the reading in hand
  // stopped at (the first, one with an SQLCA of its own, one across two buffers).
  void sizeNextFetch() { stmt_.pARD->uiArraySize = inHand_.empty() ? blockRows_ : 1; }

  // Rows are read in hand where each value's end is found without reading it, and where the
  // conversion into text depends on nothing but the value and the connection.
  void planRowsInHand(const dataDescriptor& described) {
    inHand_.clear();
    const cliDbc& dbc = *stmt_.pDbcInfo;
    // The conversions in hand write the application's 8-bit page alone.
    if (wide_ || dbc.moneyFormat || dbc.options.iOverrideCharacterCodepage > 0 ||
        dbc.options.iOverrideCodepage == 1)
      return;
    inHand_.resize(values_.size());
    for (size_t i = 0; i < values_.size(); ++i) {
      const DDEntry& entry = described[i];
      ColumnInHand& column = inHand_[i];
      column.layout = wireLayout(entry);
      column.nullable = isNullable(entry.type);
      if (column.layout.kind != WireLayout::Fixed && column.layout.kind != WireLayout::Varying)
        return inHand_.clear();
      if (integers_[i]) {
        column.integer = integerForm(entry.type);
        if (column.layout.kind != WireLayout::Fixed || column.layout.bytes != column.integer.bytes)
          return inHand_.clear();
      } else {
        column.cell = &outputCell(dbc, entry.type, CType::Char);
        column.converter = outputConverterFor(*column.cell);
        column.page = entry.ccsid;
        column.copiesText = copiesTextAsItStands(column.converter);
      }
    }
    described_ = &described;
  }

  // The bytes that the row at the start of `bytes` takes, once its values are found, each given
  // to `take(column, value)` as it is; nothing for a row that has an SQLCA of its own or no data,
  // ends beyond `bytes`, or holds a value that doesn't convert cleanly.
  template <class Take>
  std::optional<size_t> findValuesInHand(ByteView bytes, const Take& take) {
    constexpr size_t lead = 2;  // the null indicators of the row's SQLCA and of its data
    if (bytes.size() < lead || int8_t(bytes[0]) >= 0 || int8_t(bytes[1]) < 0) return std::nullopt;
    const size_t columns = inHand_.size();
    found_.resize(columns);
    size_t at = lead;
    for (size_t i = 0; i < columns; ++i) {
      const ColumnInHand& column = inHand_[i];
      ValueInHand& found = found_[i];
      ByteView value;
      const WireValue walked = walkValue(bytes, at, column.layout, column.nullable, value);
      found.null = walked == WireValue::Null;
      if (!found.null) {
        if (walked != WireValue::Value) return std::nullopt;
        if (column.integer.bytes != 0)
          found.integer = loadInteger(value, column.integer.order);
        else if (!textInHand(i, value, found.text))
          return std::nullopt;
      }
      take(i, found);
    }
    return at;
  }

  // The same, the values into `row`.
  std::optional<size_t> readRowInHand(ByteView bytes, Values& row) {
    row.resize(inHand_.size());
    return findValuesInHand(bytes, [&](size_t i, const ValueInHand& found) {
      if (found.null)
        row[i].reset();
      else if (inHand_[i].integer.bytes != 0)
        row[i] = CatalogValue::integer(found.integer);
      else
        row[i].assign(found.text);
    });
  }

  // The same, the row written straight into the rebuilt rows: each of their columns takes its
  // source's value, a number as a number and text as text, as a row of values would be written.
  // Nothing is written of a row that isn't read.
  std::optional<size_t> writeRowInHand(ByteView bytes, const StraightRows& straight) {
    const std::optional<size_t> at = findValuesInHand(bytes, [](size_t, const ValueInHand&) {});
    if (!at || !keepsFound(straight)) return at;
    const size_t columns = found_.size();
    RebuiltRows& rows = straight.rows;
    const std::span<const RebuiltColumn> targets = rows.columns();
    if (rows.size() == 0) rows.reserveBytes(bytes.size());
    uint8_t* out = rows.beginRow();
    for (size_t j = 0; j < targets.size(); ++j) {
      const int source = straight.sources[j];
      const RebuiltColumn& target = targets[j];
      uint8_t* const from = out;
      if (source <= 0 || size_t(source) > columns || found_[size_t(source - 1)].null) {
        out = RebuiltRows::putNull(out);
      } else {
        const size_t i = size_t(source - 1);
        const ValueInHand& found = found_[i];
        const bool integer = inHand_[i].integer.bytes != 0;
        if (isRebuiltNumber(target.type)) {
          out = RebuiltRows::putNumber(integer ? clamped(found.integer) : textNumber(found.text),
                                       target, out);
        } else if (integer) {
          DigitsRoom digits;
          out = RebuiltRows::putText(digitsOf(found.integer, digits), target, out);
        } else {
          out = RebuiltRows::putText(found.text, target, out);
        }
      }
      rows.noteWritten(j, from, out);
    }
    rows.endRow(out, /*compared=*/true, /*keysNoted=*/true);
    return at;
  }

  // Whether every filter keeps the row found, as keepsRow() would keep its values.
  bool keepsFound(const StraightRows& straight) const {
    return std::ranges::all_of(straight.filters, [&](const RowFilter& filter) {
      const auto column = size_t(filter.column - 1);
      if (column >= found_.size() || found_[column].null) return false;
      if (inHand_[column].integer.bytes == 0)
        return matchesPattern(found_[column].text, filter.pattern, straight.page);
      DigitsRoom digits;
      return matchesPattern(digitsOf(found_[column].integer, digits), filter.pattern,
                            straight.page);
    });
  }

  // A text value as its bound column would receive it: where the conversion would copy it as it
  // stands, the server's bytes where they lie; else converted, as convertInHand() converts it.
  [[gnu::always_inline]] bool textInHand(size_t column, ByteView source, std::string_view& text) {
    const ColumnInHand& plan = inHand_[column];
    if (plan.copiesText &&
        textStandsAsItIs(stmt_.pDbcInfo->boParms, plan.page, source.size(), rooms_[column])) {
      text = {reinterpret_cast<const char*>(source.data()), source.size()};
      return true;
    }
    const CatalogValue* converted = convertInHand(column, source);
    if (converted) text = **converted;
    return converted != nullptr;
  }

  // Into the room of the column's first bound row, which is free between two fetches. A
  // catalog's rows repeat their schemas, tables and types from one row to the next: a value that
  // comes as the column's last one came is the value that one became.
  [[gnu::always_inline]] const CatalogValue* convertInHand(size_t column, ByteView source) {
    ColumnInHand& plan = inHand_[column];
    if (plan.lastValue && std::ranges::equal(source, plan.lastSource)) return &plan.lastValue;
    OutputValue out{stmt_.pDbcInfo->boParms,
                    (*described_)[column],
                    *plan.cell,
                    {valueAt(column, 0), rooms_[column]},
                    0,
                    0,
                    described_->byteOrder,
                    0,
                    nullptr,
                    &converters_};
    out.source = source;
    if (plan.converter(out) != Zrc::Ok || out.substituted) {
      refused_ = true;
      return nullptr;
    }
    plan.lastValue.assign(textAt(column, 0, size_t(out.iValueLength)));
    plan.lastSource.assign(source.begin(), source.end());
    return &plan.lastValue;
  }

  uint8_t* valueAt(size_t column, size_t at) const {
    return buffer_.data() + values_[column] + at * rooms_[column];
  }
  std::string_view textAt(size_t column, size_t at, size_t length) const {
    const size_t terminator = wide_ ? 2 : 1;
    return {reinterpret_cast<const char*>(valueAt(column, at)),
            std::min(length, rooms_[column] - terminator)};
  }

  cliStmt& stmt_;
  cliDescriptor* ard_;
  SQLUSMALLINT* statuses_;
  SQLULEN* processed_;
  SQLULEN fetched_ = 0;
  size_t blockRows_ = 1;
  Bytes& buffer_;
  Vector<size_t> values_;  // where each column's values begin in the buffer
  Vector<size_t> rooms_;
  Vector<bool> integers_;  // the columns read as integers
  CodePage page_;          // of the text values read
  bool wide_;              // read as UTF-16, in a page other than the application's
  Vector<SQLLEN> lengths_;
  Vector<ColumnInHand> inHand_;  // empty: every row is read through the bound columns
  Vector<ValueInHand> found_;    // of the row written straight, by the server's column
  const dataDescriptor* described_ = nullptr;
  bool refused_ = false;  // the rest of the rows are the bound columns' to read
  bool columnsBound_ = false;
  // Under autocommit the close that follows the reading carries the commit and goes at once, so
  // the end of the data met in hand ends the reading. Without autocommit a close after the end
  // would wait for the next exchange, so the reading goes on to a fetch that meets the end, which
  // closes the cursor at once.
  const bool endsInHand_;
  bool ended_ = false;
  ConverterCache converters_;
};

}  // namespace

SQLRETURN readCatalogRows(cliStmt& stmt, cliDiagArea& diag, CatalogRowSink each,
                          const StraightRows* straight) {
  const size_t columns = stmt.pResultDD ? stmt.pResultDD->size() : 0;
  SQLRETURN read = SQL_SUCCESS;
  {
    AnswerReader answer(stmt, columns);
    if (columns > 0) answer.plan(*stmt.pResultDD);
    Values row;  // each row's values, in the room of the one before
    for (;;) {
      answer.takeRowsInHand(row, each, straight);
      if (answer.ended()) break;
      if (const SQLRETURN rc = answer.bindColumns(diag); failed(rc)) return rc;
      const SQLRETURN rc = CLI_retrFetchBlock(stmt, diag);
      if (rc == SQL_NO_DATA) break;
      if (failed(rc)) return rc;
      read = worse(read, rc);
      for (size_t at = 0; at < answer.fetched(); ++at) {
        answer.take(at, row);
        each(row);
      }
    }
  }
  return worse(CLI_allocFreeStmt(stmt, FreeStmt::Close, diag), read);
}

SQLRETURN readCatalogRows(cliStmt& stmt, cliDiagArea& diag, Vector<Values>& rows) {
  return readCatalogRows(stmt, diag, [&](const Values& row) { rows.push_back(row); });
}

Vector<RebuiltColumn> columnsOf(const dataDescriptor& described) {
  Vector<RebuiltColumn> columns;
  columns.reserve(described.size());
  for (size_t i = 0; i < described.size(); ++i) {
    const SqlddType base = baseType(described[i].type);
    const bool small = base == SQLDD_INT2_LE || base == SQLDD_INT2_BE;
    const bool integer = base == SQLDD_INT4_LE || base == SQLDD_INT4_BE;
    const SqlddType type = small ? SQLDD_INT2_LE : integer ? SQLDD_INT4_LE : SQLDD_VCSBCS;
    const int32_t length = small     ? 2
                           : integer ? 4
                                     : int32_t(std::max<uint32_t>(described[i].length, 1));
    const ExtendedDDInfo* info = sqlddGetExtendedDDEntry(described, i);
    columns.push_back({.name = info ? info->name : String(),
                       .type = nullable(type),
                       .length = length,
                       .source = int(i + 1)});
  }
  return columns;
}

bool keepsRow(const Values& row, std::span<const RowFilter> filters, CodePage page) {
  return std::ranges::all_of(filters, [&](const RowFilter& filter) {
    const auto& value = row.at(size_t(filter.column - 1));
    return value && matchesPattern(*value, filter.pattern, page);
  });
}

void CatalogValue::writeDigits() const {
  DigitsRoom digits;
  text_.emplace(digitsOf(integer_, digits));
}

const String& CatalogValue::noText() {
  static const Lasting<String> none;
  return *none;
}

std::optional<int64_t> CatalogValue::textNumber() const {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text_->data(), text_->data() + text_->size(), value);
  if (error != std::errc()) return std::nullopt;
  return value;
}

namespace {

// Whether the value from `v` on matches the pattern from `p` on.
struct PatternMatch {
  std::string_view value, pattern;
  NameCharacters valueCharacters, patternCharacters;

  bool from(size_t v, size_t p) const {
    if (p == pattern.size()) return v == value.size();
    if (patternCharacters.is(p, '%')) {
      for (;; v += valueCharacters.widthAt(v)) {
        if (from(v, p + 1)) return true;
        if (v == value.size()) return false;
      }
    }
    if (v == value.size()) return false;
    const size_t valueWidth = valueCharacters.widthAt(v);
    if (patternCharacters.is(p, '_')) return from(v + valueWidth, p + 1);
    if (patternCharacters.is(p, '\\') && p + 1 < pattern.size()) ++p;
    const size_t width = patternCharacters.widthAt(p);
    return value.substr(v, valueWidth) == pattern.substr(p, width) &&
           from(v + valueWidth, p + width);
  }
};

}  // namespace

bool matchesPattern(std::string_view value, std::string_view pattern, CodePage page) {
  const PatternMatch match{value, pattern, {value, page}, {pattern, page}};
  return match.from(0, 0);
}

SQLRETURN rebuildResult(cliStmt& stmt, cliDiagArea& diag, std::span<const RebuiltColumn> shape,
                        std::span<const RowFilter> filters) {
  if (!stmt.pResultDD) return SQL_SUCCESS;  // the server opened no result set
  const Vector<RebuiltColumn> own =
      shape.empty() ? columnsOf(*stmt.pResultDD) : Vector<RebuiltColumn>{};
  const std::span<const RebuiltColumn> columns = shape.empty() ? std::span(own) : shape;
  Vector<Values> rows;
  const SQLRETURN read = readCatalogRows(stmt, diag, rows);
  if (failed(read)) return read;
  const CodePage page = catalogNamesPage(stmt);
  std::erase_if(rows, [&](const Values& row) { return !keepsRow(row, filters, page); });
  openCatalogRows(stmt, columns, rows);
  return read;
}

RebuiltRows::RebuiltRows(std::span<const RebuiltColumn> columns, std::span<const SortKey> order)
    : columns_(columns), order_(order) {
  constexpr size_t indicator = 1, count = 2;
  for (const RebuiltColumn& column : columns) {
    const SqlddType type = baseType(column.type);
    const size_t widest = type == SQLDD_INT2_LE   ? sizeof(int16_t)
                          : type == SQLDD_INT4_LE ? sizeof(int32_t)
                          : type == SQLDD_FCSBCS  ? size_t(column.length)
                                                  : count + varyingTextRoom(column);
    longestRow_ += indicator + widest;
  }
  for (const SortKey& key : order)
    keyColumns_ = std::max(keyColumns_, std::min(size_t(key.column) + 1, columns.size()));
  keyColumns_ = std::min(keyColumns_, mostKeyColumns);
}

inline uint8_t* RebuiltRows::putNull(uint8_t* out) {
  *out = valueNull;
  return out + 1;
}

inline uint8_t* RebuiltRows::putNumber(std::optional<int32_t> n, const RebuiltColumn& column,
                                       uint8_t* out) {
  if (!n) return putNull(out);
  *out++ = valuePresent;
  if (baseType(column.type) == SQLDD_INT2_LE) {
    storeNumber(out, int16_t(*n));
    return out + sizeof(int16_t);
  }
  storeNumber(out, *n);
  return out + sizeof(int32_t);
}

inline uint8_t* RebuiltRows::putText(std::string_view text, const RebuiltColumn& column,
                                     uint8_t* out) {
  *out++ = valuePresent;
  const size_t length = size_t(column.length);
  if (baseType(column.type) != SQLDD_FCSBCS)
    return putVaryingText(out, text.substr(0, varyingTextRoom(column)));
  text = text.substr(0, length);
  // Fixed characters take their length whole, padded with blanks.
  std::memcpy(out, text.data(), text.size());
  std::memset(out + text.size(), ' ', length - text.size());
  return out + length;
}

inline uint8_t* RebuiltRows::put(const CatalogValue& value, const RebuiltColumn& column,
                                 uint8_t* out) {
  if (isRebuiltNumber(column.type)) return putNumber(number(value), column, out);
  if (!value) return putNull(out);
  return putText(*value, column, out);
}

uint8_t* RebuiltRows::beginRow() {
  constexpr uint8_t noSqlca = valueNull;
  // The room ahead grows by doubling, and the rows are written into it without clearing it.
  if (bytes_.size() - end_ < longestRow_)
    growForOverwrite(bytes_, std::max(end_ + longestRow_ - bytes_.size(), bytes_.size()));
  uint8_t* row = bytes_.data() + end_;
  row[0] = noSqlca;
  row[1] = valuePresent;  // the row's data
  return row + 2;
}

namespace {

// A written value of these types has a count of its bytes ahead of them.
bool isVaryingRebuilt(SqlddType type) {
  const SqlddType base = baseType(type);
  return base != SQLDD_INT2_LE && base != SQLDD_INT4_LE && base != SQLDD_FCSBCS;
}

}  // namespace

inline void RebuiltRows::noteWritten(size_t column, const uint8_t* from, const uint8_t* to) {
  if (column >= keyColumns_) return;
  WrittenValue& value = keys_[1 - lastKeys_][column];
  value.null = *from == valueNull;
  if (value.null) return;
  constexpr size_t indicator = 1, count = 2;
  const size_t lead = indicator + (isVaryingRebuilt(columns_[column].type) ? count : 0);
  value.at = size_t(from - bytes_.data()) + lead;
  value.length = size_t(to - from) - lead;
}

void RebuiltRows::endRow(const uint8_t* end, bool compared, bool keysNoted) {
  const size_t row = end_;
  end_ = size_t(end - bytes_.data());
  lastLocated_ = lastLocated_ && compared;
  if (compared && inOrder_ && !order_.empty()) {
    // The keys of the row before are kept where they were found.
    const std::span<WrittenValue> last = std::span(keys_[lastKeys_]).first(keyColumns_);
    if (count_ > 0 && !lastLocated_) locateKeys(lastRow_, last);
    const std::span<WrittenValue> values = std::span(keys_[1 - lastKeys_]).first(keyColumns_);
    if (!keysNoted) locateKeys(row, values);
    if (count_ > 0) inOrder_ = !comesBeforeLast(values, last);
    lastKeys_ = 1 - lastKeys_;
    lastLocated_ = true;
  }
  lastRow_ = row;
  ++count_;
}

void RebuiltRows::append(const Values& row, bool compared) {
  uint8_t* out = beginRow();
  for (const RebuiltColumn& column : columns_) {
    const bool sourced = column.source > 0 && size_t(column.source) <= row.size();
    out = sourced ? put(row[size_t(column.source - 1)], column, out) : putNull(out);
  }
  endRow(out, compared);
}

namespace {

// A written value as text, and as a number, as its values would read it: an integer is its digits,
// and text the number that it begins with (none is 0).
std::string_view writtenText(const uint8_t* at, size_t length, SqlddType type, DigitsRoom& digits) {
  if (!isRebuiltNumber(type)) return {reinterpret_cast<const char*>(at), length};
  return digitsOf(length == sizeof(int16_t) ? loadNumber<int16_t>(at) : loadNumber<int32_t>(at),
                  digits);
}

int64_t writtenNumber(const uint8_t* at, size_t length, SqlddType type) {
  if (baseType(type) == SQLDD_INT2_LE) return loadNumber<int16_t>(at);
  if (baseType(type) == SQLDD_INT4_LE) return loadNumber<int32_t>(at);
  int64_t n = 0;
  const char* text = reinterpret_cast<const char*>(at);
  const auto [end, error] = std::from_chars(text, text + length, n);
  return error == std::errc() ? n : 0;
}

}  // namespace

void RebuiltRows::locateKeys(size_t row, std::span<WrittenValue> values) const {
  constexpr size_t lead = 2;  // the row's marker and its data's indicator
  size_t at = row + lead;
  for (size_t i = 0; i < values.size(); ++i) {
    WrittenValue& value = values[i];
    value.null = bytes_[at++] == valueNull;
    if (value.null) continue;
    const RebuiltColumn& column = columns_[i];
    switch (baseType(column.type)) {
      case SQLDD_INT2_LE: value.length = sizeof(int16_t); break;
      case SQLDD_INT4_LE: value.length = sizeof(int32_t); break;
      case SQLDD_FCSBCS: value.length = size_t(column.length); break;
      default:
        value.length = size_t(bytes_[at] << 8 | bytes_[at + 1]);
        at += 2;
        break;
    }
    value.at = at;
    at += value.length;
  }
}

bool RebuiltRows::comesBeforeLast(std::span<const WrittenValue> values,
                                  std::span<const WrittenValue> last) const {
  const uint8_t* bytes = bytes_.data();
  for (const SortKey& key : order_) {
    const auto column = size_t(key.column);
    // A key beyond what is located leaves the rows to be put in order, as that is always exact.
    if (column >= values.size()) return true;
    const WrittenValue& x = values[column];
    const WrittenValue& y = last[column];
    if (x.null || y.null) {
      if (x.null != y.null) return x.null;
      continue;
    }
    const SqlddType type = columns_[column].type;
    if (key.compare != KeyCompare::Text) {
      const int64_t m = keyRank(key.compare, writtenNumber(bytes + x.at, x.length, type));
      const int64_t n = keyRank(key.compare, writtenNumber(bytes + y.at, y.length, type));
      if (m != n) return m < n;
      continue;
    }
    if (!isRebuiltNumber(type)) {
      const int order = std::memcmp(bytes + x.at, bytes + y.at, std::min(x.length, y.length));
      if (order != 0) return order < 0;
      if (x.length != y.length) return x.length < y.length;
      continue;
    }
    DigitsRoom xDigits, yDigits;
    const std::string_view a = writtenText(bytes + x.at, x.length, type, xDigits);
    const std::string_view b = writtenText(bytes + y.at, y.length, type, yDigits);
    if (const int order = a.compare(b); order != 0) return order < 0;
  }
  return false;
}

void RebuiltRows::reserve(size_t rows) {
  // The rows of a catalog result are much alike: room for all of them as long as the first, and
  // for the longest row beyond.
  constexpr size_t endOfData = 64;
  const size_t wanted = end_ * rows + longestRow_ + endOfData;
  if (count_ == 1 && bytes_.size() < wanted) growForOverwrite(bytes_, wanted - bytes_.size());
}

void RebuiltRows::reserveBytes(size_t bytes) {
  const size_t wanted = end_ + bytes + longestRow_;
  if (bytes_.size() < wanted) growForOverwrite(bytes_, wanted - bytes_.size());
}

Vector<Values> RebuiltRows::takeValues() {
  Vector<Values> rows;
  rows.reserve(count_);
  const ByteView bytes = ByteView(bytes_).first(end_);
  constexpr size_t lead = 2;  // the row's marker and its data's indicator
  for (size_t at = 0; at < bytes.size();) {
    at += lead;
    Values& row = rows.emplace_back(columns_.size());
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (bytes[at++] == valueNull) continue;
      const RebuiltColumn& column = columns_[i];
      const SqlddType type = baseType(column.type);
      if (type == SQLDD_INT2_LE || type == SQLDD_INT4_LE) {
        const bool small = type == SQLDD_INT2_LE;
        row[i] = CatalogValue::integer(small ? loadNumber<int16_t>(bytes.data() + at)
                                             : loadNumber<int32_t>(bytes.data() + at));
        at += small ? sizeof(int16_t) : sizeof(int32_t);
        continue;
      }
      const size_t length =
          type == SQLDD_FCSBCS ? size_t(column.length) : size_t(bytes[at] << 8 | bytes[at + 1]);
      if (type != SQLDD_FCSBCS) at += 2;
      row[i].assign({reinterpret_cast<const char*>(bytes.data() + at), length});
      at += length;
    }
  }
  end_ = 0;
  count_ = 0;
  return rows;
}

void RebuiltRows::open(cliStmt& stmt) {
  Vector<CLI_frsColumnDef> definitions;
  definitions.reserve(columns_.size());
  for (const RebuiltColumn& column : columns_)
    definitions.push_back({column.name.c_str(), column.type, 0, column.length});
  cliClientResultSet& block = beginClientResultSet(stmt, definitions, 0);
  // Rows in the call's page of names are described in it, and converted as they are fetched.
  cliDbc& dbc = *stmt.pDbcInfo;
  if (const CodePage page = catalogNamesPage(stmt); page != dbc.cpLocalChar)
    CLI_frsBuildDescriptor(dbc, block.pDD, definitions, page);
  bytes_.resize(end_);
  block.buffer = std::move(bytes_);
  end_ = 0;
  count_ = 0;
  CLI_frsOpenResultSet(stmt);
}

void openCatalogRows(cliStmt& stmt, std::span<const RebuiltColumn> columns,
                     std::span<const Values> rows) {
  RebuiltRows rebuilt(columns);
  for (const Values& row : rows) {
    rebuilt.append(row);
    rebuilt.reserve(rows.size());
  }
  rebuilt.open(stmt);
}

}  // namespace zn8
