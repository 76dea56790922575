// What the rest of the driver asks of descriptors. Callers hold the connection's latch.
#pragma once

#include <cstdint>

#include "blocks/descr.h"

namespace zn8 {

class OutText;

// ---- Life cycle ----

// The kind of an implicit descriptor, in two bits of its statement's slot (implicitDescriptorBit).
inline constexpr uint32_t descriptorKindBits = 0xC000;

// Makes `desc` an empty implicit descriptor of `stmt`, whose handle and connection are set.
void CLI_descrAllocDescriptor(cliDescriptor& desc, DescKind kind, cliStmt& stmt);
// A new explicit descriptor in the connection's first free slot; null, with HY014 posted, when
// there is none.
cliDescriptor* CLI_descrAllocDescriptor(cliDbc& dbc, cliDiagArea& diag);
// Sets up the four implicit descriptors of a new statement and makes them current.
void CLI_descrInitStmt(cliStmt& stmt);
// For a statement that is dropped: gives back its explicit descriptors and releases its own.
void CLI_descrReleaseStmt(cliStmt& stmt);

// The descriptor of `dbc` that a handle names, or null.
cliDescriptor* CLI_descrGetDescriptor(cliDbc& dbc, SQLHDESC handle);

// Back to a fresh header without bindings.
void CLI_descrReset(cliDescriptor& desc);
// Clears the records, except an ARD's bookmark column.
void CLI_descrUnbindRecords(cliDescriptor& desc);
// Frees the records and the descriptors nested in them.
void CLI_descrFreeRecords(cliDescriptor& desc);
// Empties a descriptor. An explicit one is taken from every statement that uses it, and destroyed.
void CLI_descrRelease(cliDescriptor& desc);
// Releases all explicit descriptors of a connection.
void CLI_descrReleaseAll(cliDbc& dbc);

// SQL_ATTR_APP_ROW_DESC and SQL_ATTR_APP_PARAM_DESC; a null handle restores the implicit one.
SQLRETURN CLI_descrSetStmtAppDesc(cliStmt& stmt, DescKind kind, SQLHDESC handle, cliDiagArea& diag);

// ---- Records ----

// Record `number`, which is made to exist. `sCount` stays; references to other records may not.
cliAppDescRecord& CLI_descrGrowAppRecords(cliDescriptor& desc, size_t number);
cliImpDescRecord& CLI_descrGrowImpRecords(cliDescriptor& desc, size_t number);

// Store a whole record, keeping its nested descriptor and `iDDEntry`, and raise `sCount`. C types
// that have a precision mark `hasPrecision`, and a parameter that isn't input `hasParamTypes`.
// With one length/indicator pointer, give it as `OctetLengthPtr` alone.
void CLI_descrSetAppRec(cliDescriptor& desc, int16_t number, const cliAppDescRecord& record);
void CLI_descrSetImpRec(cliDescriptor& desc, int16_t number, const cliImpDescRecord& record);

// ---- Fields ----

// Who sets a field, for the state that refuses a value the field doesn't take: the descriptor
// functions answer HY092, as ODBC lists for them; a statement attribute that sets the field
// answers HY024, as SQLSetStmtAttr lists.
enum class FieldSetter : uint8_t { DescriptorCall, StatementAttribute };

// `value` is an integer for numeric fields and an address for the others.
SQLRETURN CLI_descrSetField(cliDescriptor& desc, int16_t record, int16_t field, SQLPOINTER value,
                            int32_t bufferLength, cliDiagArea& diag,
                            FieldSetter setter = FieldSetter::DescriptorCall);

// `value` is the buffer for a value of any type; its capacity and encoding count only for texts.
SQLRETURN CLI_descrGetField(cliDescriptor& desc, int16_t record, int16_t field,
                            const OutText& value, cliDiagArea& diag);

// Gives `target` the header and the records of `source`, in the target's own layout.
SQLRETURN CLI_descrCopy(const cliDescriptor& source, cliDescriptor& target, cliDiagArea& diag);

// ---- Descriptions of results ----

// The name of a column's type as SQL_DESC_TYPE_NAME gives it, for the built-in types.
std::string_view CLI_ddBuiltInTypeName(SqlddType type);

// ---- Data descriptors of requests ----

// Build `stmt.pInputDD` from the APD and IPD, or from `pDescribedInputDD` with them, and choose
// each APD record's `iDDEntry`.
SQLRETURN CLI_ddBuildParamDD(cliStmt& stmt, cliDiagArea& diag);
// Whether text for a character column of `length` characters of type `type` may take more, once
// converted, than the longest character value of the protocol carries: such a value travels as a
// LOB, where the server describes the column.
bool CLI_ddMayOutgrowLongText(const cliDbc& dbc, SqlddType type, uint64_t length);
SQLRETURN CLI_ddBuildDescribedParamDD(cliStmt& stmt, cliDiagArea& diag);

// Fills the records of an implementation descriptor from a server's description.
void CLI_ddFillImpDescriptor(const dataDescriptor& described, cliDescriptor& desc,
                             const cliStmt& stmt);

}  // namespace zn8
