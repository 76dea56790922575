// Values as the trace shows them. Private to the folder.
#pragma once

#include "trace/record.h"

namespace zn8 {

String padded(int64_t number, size_t digits);  // with leading zeros
String handleText(uint32_t handle);            // connection:object
String CLI_utlFormatValue(const TraceValue& value, const TraceSettings& settings);

}  // namespace zn8
