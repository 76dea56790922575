// What SQLSTATEs mean, for conditions whose SQLCODE says too little.
#include "platform/nls/messages.h"

namespace zn8 {
namespace {

// Finds a sentence for an SQLSTATE by comparing its beginning with a constant list of prefixes,
// from top to bottom, and taking the first that fits. Full SQLSTATEs stand ahead of the
// two-character class they belong to, so a state with no row of its own still gets the sentence of
// its class. What fits no prefix gets a general sentence, so the caller always has something to
// show.
struct StateMessage {
  std::string_view prefix;  // an SQLSTATE, or a class after its SQLSTATEs
  // Returned exactly as it stands, so it can't hold places for tokens as the SQLCODE sentences do.
  std::string_view text;
};

// The order of the rows decides the result. "08001" must stay above "08": below it, the class
// would match first and the closer sentence would never be used. A new SQLSTATE therefore goes
// above the row of its class. Some states, such as "X0Y32", have no class row after them, so their
// neighbours fall through to the general sentence.
constexpr StateMessage stateMessages[] = {
    {"00", "The operation succeeded."},
    {"01003", "Null values were left out of an aggregate."},
    {"01004", "A value was truncated."},
    {"01504", "The statement changes every row of the table."},
    {"01J01", "The database already exists, so the connection was made to it."},
    {"01", "The operation succeeded with a warning."},
    {"02", "No row was found, or no more rows remain."},
    {"07", "The parameters or columns do not match the statement."},
    {"08001", "The connection could not be made."},
    {"08003", "There is no connection."},
    {"08004", "The server rejected the connection."},
    {"08", "The connection failed."},
    {"0A", "The feature is not supported."},
    {"0F", "The locator is not valid."},
    {"21", "The query returned more rows or columns than are allowed here."},
    {"22001", "The string is too long for its target."},
    {"22003", "The numeric value is out of range."},
    {"22007", "The date, time or timestamp is not in a valid format."},
    {"22008", "A field of the date, time or timestamp is out of range."},
    {"22012", "A division by zero was attempted."},
    {"22018", "A string is not a valid value of its target type."},
    {"22", "A value is not valid."},
    {"23502", "The column cannot be null."},
    {"23503", "The change would violate a foreign key."},
    {"23505", "The row would duplicate a value of a unique key."},
    {"23513", "The row would violate a check constraint."},
    {"23", "The change would violate a constraint."},
    {"24", "The state of the cursor does not allow this operation."},
    {"25", "The state of the transaction does not allow this operation."},
    {"26", "The statement is not prepared."},
    {"28", "The user ID or the password is not valid."},
    {"2D", "The transaction cannot be ended here."},
    {"2E", "The database name is not valid."},
    {"34", "The cursor name is not valid."},
    {"38", "A routine failed."},
    {"39", "A routine was called wrongly."},
    {"3B", "The savepoint is not valid."},
    {"3C", "The cursor name is ambiguous."},
    {"40001", "The transaction was rolled back after a deadlock."},
    {"40XL1", "The transaction was rolled back because a lock could not be obtained in time."},
    {"40", "The transaction was rolled back."},
    {"42601", "The statement has a syntax error."},
    {"42802", "The number of values differs from the number of columns."},
    {"42821", "A value of this type cannot be assigned to the column."},
    {"42X01", "The statement has a syntax error."},
    {"42X04", "The column is not in any table of the statement."},
    {"42X05", "The table or view does not exist."},
    {"42X14", "The column is not in the table."},
    {"42Y03", "The function or procedure does not exist."},
    {"42Y07", "The schema does not exist."},
    {"42Y55", "The object does not exist."},
    {"42", "The statement has a syntax error, or breaks an access rule."},
    {"44", "The row does not satisfy the view's check option."},
    {"51", "The state of the application does not allow this operation."},
    {"53", "An operand is not valid."},
    {"54", "A limit was exceeded."},
    {"55", "An object is not in the state that the operation needs."},
    {"56", "The server cannot carry out the request."},
    {"57", "A resource is unavailable, or the request was interrupted."},
    {"58", "A system error occurred."},
    {"X0Y32", "The object already exists."},
    {"XJ040", "The database could not be started."},
    {"XJ041", "The database could not be created."},
};

}  // namespace

// The result views a literal and is never empty. An empty SQLSTATE is allowed and gets the general
// sentence, since no prefix in the list is empty.
std::string_view sqlstateText(std::string_view sqlstate) {
  for (const StateMessage& message : stateMessages) {
    // 22012 passes by 22001 to 22008 and stops at its own row, while 22011 matches none of the
    // full states and stops at "22". The comparison is by exact characters, so letters must be
    // upper case to match.
    if (sqlstate.starts_with(message.prefix)) return message.text;
  }
  // HY000, which `sqlstateOfSqlcode` gives for unknown errors, ends here because no row begins
  // with HY; its counterpart 01000 is caught earlier by "01".
  return "The server reported an error.";
}

}  // namespace zn8
