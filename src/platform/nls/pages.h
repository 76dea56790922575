// What the converter needs of the table of code pages.
#pragma once

#include "platform/nls/nls.h"

namespace zn8 {

// The name under which the C library would know the page.
String iconvName(CodePage page);

}  // namespace zn8
