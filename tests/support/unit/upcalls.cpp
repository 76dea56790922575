// Unit programs and fuzz targets make their handles without the environment's export, so the tables
// through which the lower folders reach the workers are filled in here, before any test runs.
#include "driver/driver.h"

namespace {

[[maybe_unused]] const bool installed = (zn8::CLI_installUpcalls(), true);

}  // namespace
