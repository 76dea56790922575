// Result shapes read three ways: bound in rowsets, bound a row at a time, and value by value
// through SQLGetData, as most client libraries read.
#pragma once

#include <string>
#include <vector>

#include "odbc.h"
#include "workload.h"

namespace bench {

enum class Reading { Rowsets, RowAtATime, GetData };
inline constexpr Reading readings[] = {Reading::Rowsets, Reading::RowAtATime, Reading::GetData};
const char* nameOf(Reading reading);

struct Shape {
  std::string name;  // as the table prints it
  std::string sql;
};

// The shapes, over the rows table and a table of long texts that this creates and fills.
std::vector<Shape> createShapes(Connection& connection, long wideRows);
// How rowsets are bound: each column's values in an array of their own, or each row's values
// together.
enum class Binding { ColumnWise, RowWise };

// Reads the shape's whole result the given way, and checks what it read.
Usage readShape(Connection& connection, const Shape& shape, Reading reading,
                Binding binding = Binding::ColumnWise);

}  // namespace bench
