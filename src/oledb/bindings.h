// The consumer's bindings as the parameters of a statement, and the storage objects that stream
// values into it: what the OLE DB command and row-change workers share. Private to this folder.
#pragma once

#include <zn8oledb.h>

#include <span>

#include "blocks/handles.h"

namespace zn8 {

// One row of the consumer's data: its bindings, with a parameter row for each.
struct ConsumerRow {
  std::span<DBBINDING* const> bindings;
  std::span<cliOledbParamInfo> params;  // params[i] belongs to bindings[i]
  uint8_t* data = nullptr;              // the consumer's row buffer
};

// Where the buffers of output storage objects come from: the provider's callback.
struct StorageBuffers {
  void* context = nullptr;
  zn8OleDbAllocBuffer alloc = nullptr;  // may be null where no such binding is output
};

// A binding whose status asks for the column's default or for no value at all: the row changes
// leave it out of their statements, so it takes no marker; a command's parameters are matched
// by position, so there it is refused.
enum class SkippedBindings : uint8_t { Refused, LeftOut };

// Binds the row's bindings, from the last to the first, as parameters `lastParam`, lastParam - 1,
// ... of `stmt`; errors go to `diag`. Stops at the first binding that fails, whose status then
// says why. Values that the conversion layer can't take as they stand are measured, unwrapped or
// copied into driver buffers (`pBuffer`, from CLI_oledbAllocParamBuffer), which
// CLI_oledbFreeParamBuffers() frees once the statement has run.
SQLRETURN CLI_oledbBindParameters(cliStmt& stmt, cliDiagArea& diag, const ConsumerRow& row,
                                  int32_t lastParam, StorageBuffers storage,
                                  SkippedBindings skipped);

// The same for a command's parameters, which are matched by position: as SQLExecuteOLEDB binds
// them, with `lastParameter` the number of bindings. Each row's pBuffer goes back through
// CLI_oledbReleaseParamBuffer.
SQLRETURN CLI_oledbBindParameters(cliStmt& stmt, cliDbc& dbc, cliDiagArea& diag, uint64_t bindings,
                                  uint64_t lastParameter, DBBINDING** rgpBindings,
                                  cliOledbParamInfo* rgParamInfo, void* pRowData,
                                  void* pCallbackContext, zn8OleDbCreateObject pfnCreateObject,
                                  zn8OleDbAllocBuffer pfnAllocBuffer);

// After the execution: the lengths that the parameters were bound with, which output parameters
// have changed, go back into the parameter rows' `cbValue`.
void CLI_oledbTakeParamLengths(const cliStmt& stmt, std::span<cliOledbParamInfo> params);
void CLI_oledbFreeParamBuffers(std::span<cliOledbParamInfo> params) noexcept;

// ---- Storage objects ----

enum class StreamRead : uint8_t { Data, End, Failed };
// One Read of a consumer's stream into `buffer`, whose count is in `read`. A failing HRESULT, or
// a count larger than the buffer, is a failure; S_FALSE or no bytes ends the stream, S_FALSE
// after the bytes it delivers.
StreamRead CLI_oledbReadStream(ISequentialStream& stream, std::span<uint8_t> buffer,
                               uint32_t& read);

// Runs the statement's data-at-execution sequence: each parameter that waits is the consumer's
// storage object, read in pieces and passed on. A stream that fails cancels the execution
// (58004). The result is the execution's; a warning of a piece is kept.
SQLRETURN CLI_oledbSendStreams(cliStmt& stmt, cliDiagArea& diag);

}  // namespace zn8
