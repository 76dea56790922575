// The composition root: what fills in the tables through which a folder reaches those above it.
#pragma once

namespace zn8 {

// Fills in every table of calls up, once, before the first environment is made (the environment's
// export calls it; unit programs and fuzz targets call it before their first test).
void CLI_installUpcalls();

}  // namespace zn8
