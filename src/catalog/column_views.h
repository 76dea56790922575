// The inline definitions of the base catalog's views of columns.
#pragma once

#include <string_view>

#include "platform/os/memory.h"

namespace zn8 {

// SQLColumns' SYSJVQ.SQLCOLUMNS: the common table expression that it needs, its header and its
// body.
const String& columnsPreamble();
std::string_view columnsViewHeader();
const String& columnsViewBody();

// SQLSpecialColumns' SYSJVQ.SQLSPECIALCOLUMNS: the reduced view of columns and the indexes that
// identify rows, before its own body.
const String& specialColumnsPreamble();
const String& specialColumnsViewBody();

}  // namespace zn8
