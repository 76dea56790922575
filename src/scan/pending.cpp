// Scanning that is not built yet.
#include "diag/diag.h"
#include "scan/internal.h"

namespace zn8 {}  // namespace zn8
