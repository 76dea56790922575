// The environment attribute calls that nothing exports: the UTF-16 forms, for the driver's own
// callers. Their texts are UTF-16 with lengths in bytes, as those of the other W attribute calls.
#pragma once

#include <zn8cli.h>

namespace zn8 {

SQLRETURN SQLSetEnvAttrW(SQLHENV hEnv, SQLINTEGER id, SQLPOINTER value, SQLINTEGER length);
SQLRETURN SQLGetEnvAttrW(SQLHENV hEnv, SQLINTEGER id, SQLPOINTER value, SQLINTEGER capacity,
                         SQLINTEGER* length);

}  // namespace zn8
