// The shapes of results, each read bound in rowsets, bound a row at a time, and through SQLGetData.
#include "shapes.h"

#include <cstring>
#include <stdexcept>

namespace bench {
namespace {

constexpr int wideLength = 1000, wideFilled = 900, mixedColumns = 6, manyColumns = 50;
constexpr SQLLEN decimalText = 24;

// How one column is read: its C type and the width of its buffer.
struct Column {
  SQLSMALLINT cType;
  SQLLEN width;
};

Column columnOf(SQLSMALLINT sqlType, SQLULEN size) {
  switch (sqlType) {
    case SQL_INTEGER:
    case SQL_SMALLINT: return {SQL_C_SLONG, sizeof(SQLINTEGER)};
    case SQL_BIGINT: return {SQL_C_SBIGINT, sizeof(SQLBIGINT)};
    case SQL_DOUBLE:
    case SQL_FLOAT:
    case SQL_REAL: return {SQL_C_DOUBLE, sizeof(double)};
    case SQL_TYPE_TIMESTAMP: return {SQL_C_TYPE_TIMESTAMP, sizeof(SQL_TIMESTAMP_STRUCT)};
    case SQL_DECIMAL:
    case SQL_NUMERIC: return {SQL_C_CHAR, decimalText};
    default: return {SQL_C_CHAR, static_cast<SQLLEN>(size) + 1};
  }
}

std::vector<Column> describe(Statement& stmt) {
  SQLSMALLINT count = 0;
  check(SQLNumResultCols(stmt.handle(), &count), SQL_HANDLE_STMT, stmt.handle(),
        "SQLNumResultCols");
  std::vector<Column> columns;
  for (SQLUSMALLINT at = 1; at <= count; ++at) {
    SQLSMALLINT type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    check(SQLDescribeCol(stmt.handle(), at, nullptr, 0, nullptr, &type, &size, &digits, &nullable),
          SQL_HANDLE_STMT, stmt.handle(), "SQLDescribeCol");
    columns.push_back(columnOf(type, size));
  }
  return columns;
}

// Buffers for `rows` rows of every column, bound column-wise, or row-wise: a row's values and
// lengths together, each value at its column's offset in the row.
struct Buffers {
  Buffers(const std::vector<Column>& columns, size_t rows, Binding binding) : columns(columns) {
    if (binding == Binding::RowWise) {
      for (const Column& column : columns) {
        valueAt.push_back(rowBytes);
        rowBytes += (column.width + alignof(SQLLEN) - 1) / alignof(SQLLEN) * alignof(SQLLEN);
        lengthAt.push_back(rowBytes);
        rowBytes += sizeof(SQLLEN);
      }
      values.emplace_back(rowBytes * rows);
      return;
    }
    for (const Column& column : columns) {
      values.emplace_back(column.width * rows);
      lengths.emplace_back(rows);
    }
  }
  void bind(Statement& stmt) {
    if (rowBytes > 0) {
      stmt.setAttr(SQL_ATTR_ROW_BIND_TYPE, static_cast<SQLULEN>(rowBytes));
      for (size_t at = 0; at < columns.size(); ++at) {
        stmt.bindCol(static_cast<SQLUSMALLINT>(at + 1), columns[at].cType,
                     values.front().data() + valueAt[at], columns[at].width,
                     reinterpret_cast<SQLLEN*>(values.front().data() + lengthAt[at]));
      }
      return;
    }
    for (size_t at = 0; at < columns.size(); ++at) {
      stmt.bindCol(static_cast<SQLUSMALLINT>(at + 1), columns[at].cType, values[at].data(),
                   columns[at].width, lengths[at].data());
    }
  }
  // Reads the current row's values into the buffers' first row.
  void getData(Statement& stmt) {
    for (size_t at = 0; at < columns.size(); ++at) {
      check(SQLGetData(stmt.handle(), static_cast<SQLUSMALLINT>(at + 1), columns[at].cType,
                       values[at].data(), columns[at].width, lengths[at].data()),
            SQL_HANDLE_STMT, stmt.handle(), "SQLGetData");
    }
  }
  // Each shape's first column is the key, or the long text: what it holds is checked for every
  // row, so that a reading that lost or bent values would stop the run.
  void tally(size_t row, long& keys) const {
    const char* value = rowBytes > 0 ? values.front().data() + row * rowBytes + valueAt.front()
                                     : values.front().data() + row * columns.front().width;
    SQLLEN length = 0;
    if (rowBytes > 0) {
      std::memcpy(&length, values.front().data() + row * rowBytes + lengthAt.front(),
                  sizeof length);
    } else {
      length = lengths.front()[row];
    }
    if (columns.front().cType == SQL_C_SLONG) {
      SQLINTEGER key;
      std::memcpy(&key, value, sizeof key);
      keys += key;
    } else if (length != wideFilled) {
      throw std::runtime_error("a long text came back " + std::to_string(length) + " bytes long");
    } else {
      keys += 1;
    }
  }
  std::vector<Column> columns;
  std::vector<std::vector<char>> values;  // row-wise: one array of all the rows
  std::vector<std::vector<SQLLEN>> lengths;
  size_t rowBytes = 0;  // row-wise: the bytes of a row, and where each column lies in it
  std::vector<size_t> valueAt, lengthAt;
};

void fillWide(Connection& connection, long rows) {
  Statement stmt(connection);
  stmt.tryExecDirect("DROP TABLE bench_wide");
  stmt.execDirect("CREATE TABLE bench_wide (w VARCHAR(" + std::to_string(wideLength) + "))");
  connection.setAutocommit(false);
  stmt.prepare("INSERT INTO bench_wide VALUES (?)");
  std::vector<char> texts(arrayRows * (wideFilled + 1));
  for (long at = 0; at < arrayRows; ++at) {
    for (int c = 0; c < wideFilled; ++c) texts[at * (wideFilled + 1) + c] = 'a' + (at + c) % 26;
  }
  std::vector<SQLLEN> lengths(arrayRows, wideFilled);
  stmt.bindParameter(1, SQL_C_CHAR, SQL_VARCHAR, wideLength, 0, texts.data(), wideFilled + 1,
                     lengths.data());
  for (long first = 0; first < rows; first += arrayRows) {
    stmt.setAttr(SQL_ATTR_PARAMSET_SIZE, static_cast<SQLULEN>(std::min(arrayRows, rows - first)));
    stmt.execute();
    connection.commit();
  }
}

}  // namespace

const char* nameOf(Reading reading) {
  switch (reading) {
    case Reading::Rowsets: return "bound, rowset 1000";
    case Reading::RowAtATime: return "bound, rowset 1";
    case Reading::GetData: return "SQLGetData";
  }
  return "";
}

std::vector<Shape> createShapes(Connection& connection, long wideRows) {
  fillWide(connection, wideRows);
  std::string many;
  const char* mixed[mixedColumns] = {"i", "b", "d", "f", "v", "t"};
  for (int at = 0; at < manyColumns; ++at) {
    many += std::string(at ? ", " : "") + mixed[at % mixedColumns];
  }
  return {{"1 INTEGER", "SELECT i FROM bench_rows"},
          {"6 mixed", "SELECT i, b, d, f, v, t FROM bench_rows"},
          {"50 columns", "SELECT " + many + " FROM bench_rows"},
          {"VARCHAR(1000)", "SELECT w FROM bench_wide"}};
}

Usage readShape(Connection& connection, const Shape& shape, Reading reading, Binding binding) {
  connection.setAutocommit(false);
  Statement stmt(connection);
  const size_t rowset = reading == Reading::Rowsets ? arrayRows : 1;
  SQLULEN fetched = 0;
  stmt.setAttr(SQL_ATTR_ROW_ARRAY_SIZE, static_cast<SQLULEN>(rowset));
  stmt.setAttr(SQL_ATTR_ROWS_FETCHED_PTR, &fetched);
  Meter meter;
  stmt.execDirect(shape.sql);
  Buffers buffers(describe(stmt), rowset, binding);
  if (reading != Reading::GetData) buffers.bind(stmt);
  long rows = 0, keys = 0;
  while (stmt.fetch()) {
    if (reading == Reading::GetData) buffers.getData(stmt);
    for (size_t row = 0; row < fetched; ++row) buffers.tally(row, keys);
    rows += static_cast<long>(fetched);
  }
  stmt.closeCursor();
  connection.commit();
  const long expected = buffers.columns.front().cType == SQL_C_SLONG ? rows * (rows - 1) / 2 : rows;
  if (keys != expected) throw std::runtime_error(shape.name + " came back changed");
  return meter.stop(rows);
}

}  // namespace bench
