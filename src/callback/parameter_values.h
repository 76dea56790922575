// The callbacks through which the protocol layer asks for parameter values, LOB values among them,
// and what the statement learns of the values that they wrote.
#pragma once

#include <optional>

#include "blocks/input.h"
#include "blocks/input_lob.h"

namespace zn8 {

struct cliStmt;
struct zn8UCinterface;

// Writes the next row of the current statement's parameter set, and advances `iParamSetCounter`.
Zrc CLI_callbDrdaInput(zn8UCinterface& uci);
// Writes the whole parameter set of a multi-row execute, parameter by parameter, and records where
// each parameter's values begin. LOB values that follow the data are left in the order of the rows.
Zrc CLI_callbDrdaParamWiseArrayInput(zn8UCinterface& uci);

// The value that the application gave with SQLPutData for a parameter (from 1) of a parameter set
// (from 0); null when it gave none.
const cliDataAtExecEntry* CLI_biPutDataAtExecution(const cliStmt& stmt, int64_t row,
                                                   int32_t parameter);

// The bytes that a value of the application's will have on the wire, which the row announces; a
// conversion that changes the length is run once to count them.
Zrc CLI_biLobWireLength(const CLIENT_CONV_ENTRY& cell, const CLIENTBI_PARMS& parms,
                        uint16_t targetCcsid, ByteView value, int64_t& length);
// The same for the file of `fileLength` bytes that SQLBindFileToParam names: its text is read
// through once where it converts. A file that can't be read says why; a conversion that fails
// leaves its code in `failure`.
std::optional<FileInputFailure> CLI_biLobFileWireLength(
    const CLIENT_CONV_ENTRY& cell, const CLIENTBI_PARMS& parms, uint16_t targetCcsid,
    const LobInputFile& file, uint64_t fileLength, int64_t& length, Zrc& failure);

// Reports that a LOB value of a parameter (from 1) of a parameter set (from 0) had a character
// replaced: 01517.
void CLI_biPostLobSubstitution(cliDiagArea& diag, int64_t row, int32_t parameter);

// Streams the next LOB value of the connection's list into the data object that the protocol layer
// has opened for it.
Zrc CLI_callbDrdaInputLob(zn8UCinterface& uci);

}  // namespace zn8
