// SQLExecuteOLEDB's worker: a command run with the consumer's bindings as its parameters, its
// stream values fed from the consumer's storage objects, and its output values copied back in the
// forms that OLE DB hands out.
#include "convert/convert.h"
#include "exec/data_at_exec.h"
#include "exec/exec.h"
#include "oledb/bindings.h"
#include "oledb/internal.h"

namespace zn8 {
namespace {

// The value bytes of a DB_NUMERIC: what a DBTYPE_VARNUMERIC output holds at most.
constexpr uint64_t numericBytes = sizeof(DB_NUMERIC);

// ---- The copy-back of output values ----

class OutputCopy {
 public:
  OutputCopy(cliStmt& stmt, const CommandArguments& command) : stmt_(stmt), command_(command) {}

  // From the last binding to the first; an error stops it, leaving the earlier ones untouched.
  SQLRETURN run() {
    for (uint64_t i = command_.bindings; i-- > 0;) {
      cliOledbParamInfo& row = command_.rgParamInfo[i];
      const SQLRETURN rc = copy(*command_.rgpBindings[i], row);
      if (rc == SQL_ERROR) return rc;
    }
    return SQL_SUCCESS;
  }

 private:
  SQLRETURN copy(const DBBINDING& binding, cliOledbParamInfo& row) {
    if ((binding.eParamIO & DBPARAMIO_OUTPUT) == 0) {
      CLI_oledbReleaseParamBuffer(row);
      return SQL_SUCCESS;
    }
    DBSTATUS status = DBSTATUS_S_OK;
    // A NULL keeps the row's buffers until the next binding releases them.
    if (row.cbValue == SQL_NULL_DATA) {
      writeStatus(binding, DBSTATUS_S_ISNULL);
      return SQL_SUCCESS;
    }
    if (hasPart(binding, DBPART_LENGTH))
      storeAt<int64_t>(command_.pRowData, binding.obLength, row.cbValue);
    if (!hasPart(binding, DBPART_VALUE)) {
      writeStatus(binding, DBSTATUS_E_BADACCESSOR);
      return fail(stmt_.diag, Msg::InvalidParameterNumber);
    }
    const SQLRETURN rc = deliver(binding, row, status);
    writeStatus(binding, status);
    if (rc != SQL_ERROR) CLI_oledbReleaseParamBuffer(row);
    return rc;
  }

  void writeStatus(const DBBINDING& binding, DBSTATUS status) {
    if (hasPart(binding, DBPART_STATUS))
      storeAt<DBSTATUS>(command_.pRowData, binding.obStatus, status);
  }

  // Where the value goes: the binding's place, the address stored there for a by-reference
  // type, and inside a VARIANT its value field for the values kept in place.
  struct Place {
    uint8_t* location = nullptr;
    VARIANT* variant = nullptr;
    DBTYPE type = DBTYPE_EMPTY;
  };

  Place placeOf(const DBBINDING& binding) {
    Place place{static_cast<uint8_t*>(command_.pRowData) + binding.obValue, nullptr, binding.wType};
    if (binding.wType & DBTYPE_BYREF) place.location = loadAt<uint8_t*>(place.location, 0);
    if (uint8_t(binding.wType) == DBTYPE_VARIANT && place.location) {
      place.variant = reinterpret_cast<VARIANT*>(place.location);
      place.type = loadAt<VARTYPE>(place.location, 0);
    }
    return place;
  }

  // A pointer kept in place goes into the VARIANT's value field, else to the binding's place.
  void storeInPlace(const DBBINDING& binding, const Place& place, const void* pointer) {
    if (place.variant)
      storeAt(place.variant, offsetof(VARIANT, value), pointer);
    else
      storeAt(command_.pRowData, binding.obValue, pointer);
  }

  SQLRETURN deliver(const DBBINDING& binding, cliOledbParamInfo& row, DBSTATUS& status) {
    const Place place = placeOf(binding);
    const uint64_t length = uint64_t(row.cbValue);
    const uint64_t capacity = row.cbBuffer;
    const bool cut = length > capacity;
    const uint64_t kept = cut ? capacity : length;
    switch (place.type) {
      case DBTYPE_BYREF | DBTYPE_BYTES: return taskMemory(binding, row, 0, status);
      case DBTYPE_BYREF | DBTYPE_STR: return taskMemory(binding, row, 1, status);
      case DBTYPE_BYREF | DBTYPE_WSTR: return taskMemory(binding, row, 2, status);
      case DBTYPE_ARRAY | DBTYPE_UI1: {
        SAFEARRAYBOUND bound{uint32_t(kept), 0};
        SAFEARRAY* array = SafeArrayCreate(VT_UI1, 1, &bound);
        void* data = nullptr;
        if (array && SUCCEEDED(SafeArrayAccessData(array, &data))) {
          if (kept) std::memcpy(data, row.pBuffer, kept);
          SafeArrayUnaccessData(array);
          if (cut) status = DBSTATUS_S_TRUNCATED;
        } else {
          SafeArrayDestroy(array);
          array = nullptr;
          status = DBSTATUS_E_CANTCREATE;
        }
        storeInPlace(binding, place, array);
        return SQL_SUCCESS;
      }
      default: break;
    }
    switch (uint8_t(place.type)) {
      case DBTYPE_BSTR: {
        const bool bstrCut = row.cbValue > int64_t(capacity) - 2;
        const uint64_t characters = bstrCut ? (capacity >= 2 ? capacity / 2 - 1 : 0) : length / 2;
        BSTR text =
            SysAllocStringLen(static_cast<const OLECHAR*>(row.pBuffer), uint32_t(characters));
        if (bstrCut) status = DBSTATUS_S_TRUNCATED;
        if (!text) status = DBSTATUS_E_CANTCREATE;
        storeInPlace(binding, place, text);
        return SQL_SUCCESS;
      }
      case DBTYPE_IUNKNOWN: {
        const cliDbc& dbc = *stmt_.pDbcInfo;
        const SQLDD_TYPE_DESC& desc = typeDesc(dbc, SqlddType(row.sSqlddType));
        void* object =
            command_.pfnCreateObject
                ? command_.pfnCreateObject(command_.pCallbackContext, nullptr, 1, row.pObjectBuffer,
                                           int32_t(kept), desc.sqlType,
                                           dbc.options.fReturnCharAsWcharOledb ? 1 : 0)
                : nullptr;
        row.pObjectBuffer = nullptr;  // the object owns it now
        if (cut) status = DBSTATUS_S_TRUNCATED;
        if (!object) status = DBSTATUS_E_CANTCREATE;
        storeInPlace(binding, place, object);
        return SQL_SUCCESS;
      }
      case DBTYPE_VARNUMERIC: return varNumeric(binding, row, place, status);
      default: return SQL_SUCCESS;  // the execution wrote the consumer's buffer itself
    }
  }

  // A by-reference value in task memory, with a terminator of `terminator` bytes when it fits.
  SQLRETURN taskMemory(const DBBINDING& binding, const cliOledbParamInfo& row, uint64_t terminator,
                       DBSTATUS& status) {
    const uint64_t length = uint64_t(row.cbValue);
    const bool cut = length + terminator > row.cbBuffer;
    const uint64_t size = cut ? row.cbBuffer : length + terminator;
    void* memory = CoTaskMemAlloc(size);
    if (memory && size) std::memcpy(memory, row.pBuffer, size);
    if (cut) status = DBSTATUS_S_TRUNCATED;
    if (!memory) status = DBSTATUS_E_CANTCREATE;
    storeAt(command_.pRowData, binding.obValue, memory);
    return SQL_SUCCESS;
  }

  SQLRETURN varNumeric(const DBBINDING& binding, const cliOledbParamInfo& row, const Place& place,
                       DBSTATUS& status) {
    const auto* value = static_cast<const uint8_t*>(row.pBuffer);
    const uint64_t room = binding.cbMaxLen;
    const uint64_t size = std::min(room, numericBytes);
    for (uint64_t i = size; i < numericBytes; ++i) {
      if (value[i] != 0) {
        status = DBSTATUS_E_DATAOVERFLOW;
        return fail(stmt_.diag, Msg::NumericOutOfRange);
      }
    }
    std::memcpy(place.location, value, size);
    if (hasPart(binding, DBPART_LENGTH))
      storeAt<int64_t>(command_.pRowData, binding.obLength, int64_t(size));
    return SQL_SUCCESS;
  }

  cliStmt& stmt_;
  const CommandArguments& command_;
};

// A command's bindings are its parameters for the call alone: whatever became of it, the
// driver's buffers go back and the parameters are unbound when it ends, so that no later call
// takes a value from a buffer that its consumer may since have freed.
class CallParameters {
 public:
  CallParameters(cliStmt& stmt, const CommandArguments& command) : stmt_(stmt), command_(command) {
    // Nor does a parameter that this call has no binding for keep one of an earlier call's.
    if (command_.bindings != 0) unbind();
  }
  CallParameters(const CallParameters&) = delete;
  ~CallParameters() {
    for (uint64_t i = 0; i < command_.bindings; ++i)
      CLI_oledbReleaseParamBuffer(command_.rgParamInfo[i]);
    if (command_.bindings != 0) unbind();
  }

 private:
  void unbind() {
    cliDiagArea ignored;
    CLI_allocFreeStmt(stmt_, FreeStmt::ResetParams, ignored);
  }

  cliStmt& stmt_;
  const CommandArguments& command_;
};

uint64_t resultColumns(const cliStmt& stmt) {
  return stmt.isCursorOpen() && stmt.pResultDD ? stmt.pResultDD->size() : 0;
}

}  // namespace

SQLRETURN CLI_oledbCopyOutputs(cliStmt& stmt, const CommandArguments& command) {
  return OutputCopy(stmt, command).run();
}

void* CLI_oledbAllocParamBuffer(cliOledbParamInfo& row, size_t size) {
  CLI_oledbReleaseParamBuffer(row);
  row.pBuffer = CLI_memAlloc(size == 0 ? 1 : size);
  row.cbBuffer = size;
  return row.pBuffer;
}

void CLI_oledbReleaseParamBuffer(cliOledbParamInfo& row) noexcept {
  CLI_memFree(row.pBuffer);
  row.pBuffer = nullptr;
  row.cbBuffer = 0;
}

SQLRETURN CLI_oledbExecute(cliStmt& stmt, const CommandArguments& command, uint64_t& columns,
                           int64_t& rowsAffected) {
  // A trace of statements alone still shows the text that a command runs.
  if (isTracingStatementsOnly() && !isTracing()) {
    traceBlock(
        Api::ExecuteOleDb.name, [&](TraceArgs& t) { t.text("pszSqlStr", stmt.pszOrigSqlStmt); },
        /*evenForStatementsOnly=*/true);
  }
  columns = 0;
  // The rows of a command's cursor are none that an earlier handle names.
  CLI_oledbNewRowset(stmt);
  const CallParameters parameters(stmt, command);
  SQLRETURN rc = SQL_SUCCESS;
  if (command.bindings != 0) {
    rc = CLI_oledbBindParameters(stmt, *stmt.pDbcInfo, stmt.diag, command.bindings,
                                 command.bindings, command.rgpBindings, command.rgParamInfo,
                                 command.pRowData, command.pCallbackContext,
                                 command.pfnCreateObject, command.pfnAllocBuffer);
  }
  bool transferred = false;
  if (SQL_SUCCEEDED(rc)) {
    rc = CLI_execRunPrepared(stmt);
    if (rc == SQL_NEED_DATA) rc = CLI_oledbSendStreams(stmt, stmt.diag), transferred = true;
    CLI_oledbTakeParamLengths(stmt, {command.rgParamInfo, size_t(command.bindings)});
  }
  rowsAffected = stmt.iRowCount >= 0 ? stmt.iRowCount : -1;
  if (rc < 0) return SQL_ERROR;
  // An execution that touched no row has no output values, and is no failure; the code that
  // ends a transfer of stream values is the call's, whatever it is.
  if (!transferred && !SQL_SUCCEEDED(rc)) return SQL_SUCCESS;
  if (command.bindings != 0) {
    if (CLI_oledbCopyOutputs(stmt, command) == SQL_ERROR) return SQL_ERROR;
  }
  if (!SQL_SUCCEEDED(rc)) return rc;
  columns = resultColumns(stmt);
  return rc;
}

}  // namespace zn8
