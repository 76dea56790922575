// The parameter values of a command.
#pragma once

#include "platform/drda/session.h"

namespace zn8::drda {

// Records the parameters of `uci.inputDD` in the draft, and the forms that they are sent in.
void planParameters(const zn8UCinterface& uci, Draft& draft);

// Whether planParameters would give the draft `plan` (null: none, for no parameters) as the
// connection keeps it, with no plan made anew.
bool plansAs(const zn8UCinterface& uci, const ParameterPlan* plan);

// Has the input callback write a row for the last command, or go on with the row that it left.
Zrc writeParameterRow(zn8UCinterface& uci, Draft& draft);

// The same for the row of an open copied whole from the last one's image, with the lengths of a
// row that ended at `lengthsHoldAt` (CommandWriter::openAsLastEnded): with no draft, unless the row
// is left for values given at execution, which `waiting` then holds as writeParameterRow would
// have left its draft.
Zrc writeRowOfImage(zn8UCinterface& uci, const std::shared_ptr<const ParameterPlan>& plan,
                    size_t lengthsHoldAt, std::optional<Draft>& waiting);

// Has the parameter-wise callback write the whole set of a multi-row execute, and puts its columns
// together into `rows` rows.
Zrc writeParameterColumns(zn8UCinterface& uci, Draft& draft, size_t rows);

// Ends the data object of the rows of a multi-row execute, once. A row still open is left out, of
// the data and of their count.
void endSharedRows(zn8UCinterface& uci, Draft& draft);

// Sends the LOB values that a row announced.
Zrc writeLobValues(zn8UCinterface& uci);

}  // namespace zn8::drda
