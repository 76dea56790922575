// Connection attributes: one worker sets them and one reads them, for every export and the driver.
#pragma once

#include <zn8cli.h>

#include "blocks/text.h"
#include "platform/sqlca.h"

namespace zn8 {

struct cliDbc;
struct cliDiagArea;

// Who is asking: the application (and the keywords and environment acting for it) is held to the
// accepted values; the connect worker has a refused or unsupported value replaced silently.
enum class Strictness : bool { Lenient, Strict };

// `value` is the integer itself, or a pointer; `text` carries a string value with its encoding.
struct ConnAttrValue {
  SQLPOINTER pointer;
  AppText text;
};

SQLRETURN CLI_optSetConnectAttr(cliDbc& dbc, SQLINTEGER attribute, ConnAttrValue value,
                                Strictness strict, sqlca& ca, cliDiagArea& diag);
// For the driver's own callers: an integer value, or a NUL-terminated 8-bit text.
SQLRETURN CLI_optSetConnectAttr(cliDbc& dbc, SQLINTEGER attribute, SQLPOINTER value,
                                SQLINTEGER length, Strictness strict, sqlca& ca, cliDiagArea& diag);

// What a getter wrote: an integer, or a string (whose length is its byte count).
enum class ValueKind : uint8_t { Integer = 1, Pointer = 3, String = 4 };

// Writes into `out`; its capacity is the buffer length in bytes, and its length receives the
// reported length. A null buffer writes nothing and still reports the length.
SQLRETURN CLI_optGetConnectAttr(cliDbc& dbc, SQLINTEGER attribute, const OutText& out,
                                ValueKind& kind, cliDiagArea& diag);

}  // namespace zn8
