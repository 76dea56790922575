// Conversions that are not built yet.
#include "convert/converters.h"

namespace zn8 {

// These families have no converters yet, so each of their cells fails with HYC00.
OutputConverter numericOutputConverter(const CLIENT_CONV_ENTRY&) { return nullptr; }
OutputConverter datetimeOutputConverter(const CLIENT_CONV_ENTRY&) { return nullptr; }
InputConverter datetimeInputConverter(const CLIENT_CONV_ENTRY&) { return nullptr; }

}  // namespace zn8
