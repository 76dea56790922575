// The SQLCODEs that the driver raises, and common ones of servers: SQLSTATE and sentence.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/nls/messages.h"

namespace zn8 {
namespace {

// Turns a SQLCODE into the text and the SQLSTATE that go with it, both out of one constant table.
// A lookup by code finds the row. The text is then a label made from the number, followed by the
// row's sentence with the caller's tokens put in, while the SQLSTATE is taken from the row as it
// stands. The two public lookups part ways on a code without a row: the text is absent, but an
// SQLSTATE is given all the same, chosen by the sign of the code. The table is never written to,
// so the functions need no order of calls.
struct SqlMessage {
  // The key of the row, with its sign: 100 and -100 would be different rows. Below zero the code
  // is labelled as an error, otherwise as a warning.
  int32_t sqlcode;
  // Five characters. Like the sentence, it views a string literal, so it stays valid for as long
  // as the program runs.
  std::string_view sqlstate;
  // A template: %1, %2 and so on mark the places that `insertTokens` is to fill. The numbers
  // belong to the order of the caller's tokens and not to the order of the words. The row of
  // -1152, for one, names %2 before %1, so a sentence may be reworded freely as long as each
  // number keeps its meaning.
  std::string_view text;
};

// The codes run upwards from 0 and then downwards from -36, which helps a reader; the lookup goes
// from top to bottom and doesn't depend on it. A code should have one row, since a second one
// would never be reached. An SQLSTATE may recur: -1336 and -1337 both have 08001, so the table
// can't be read backwards from SQLSTATE to SQLCODE. Where a sentence spans two lines, its adjacent
// literals join into one string, so the space at the break has to be inside the quotes.
constexpr SqlMessage sqlMessages[] = {
    {0, "00000", "The operation succeeded."},
    {100, "02000", "No row was found, or no more rows remain."},
    {222, "02502", "The row has been deleted or no longer satisfies the query."},
    {231, "01S06", "The rowset would begin before the first row, so it begins with that row."},
    {236, "01005", "The descriptor has too few entries for the columns."},
    {354, "01668", "Some rows of the rowset have warnings."},
    {434, "01608", "An unsupported value was replaced by \"%1\"."},
    {437, "01602", "The query may not perform well (reason %1)."},
    {464, "0100E", "The procedure \"%1\" returned more result sets than it declares."},
    {466, "0100C", "The procedure \"%1\" returned result sets."},
    {513, "01504", "The statement changes every row of the table."},
    {802, "01519", "An arithmetic error occurred, so the value is null."},
    {20383, "02506", "Errors were tolerated, as the statement allows."},
    {36003, "01003", "Null values were left out of an aggregate."},
    {36004, "01004", "A value was truncated."},
    {36006, "01006", "The privilege was not revoked."},
    {36106, "01I01", "The database has transactions."},
    {36108, "01I03", "The database follows ANSI rules."},
    {36109, "01I04", "The database server has been selected."},
    {36110, "01I05", "Floating-point values are converted to decimal."},
    {36111, "01I07", "The statement has no WHERE clause, or uses an extension to ANSI SQL."},
    {36112, "01I06", "The statement uses an extension to ANSI SQL."},
    {36114, "01I09", "The number of columns differs from the number of targets."},
    {36115, "01I10", "The server is a secondary server."},
    {36116, "01I11", "Unavailable data was skipped."},
    {36117, "01007", "The privilege was not granted."},
    {79511, "01I10", "The database's locale differs from the client's."},
    {-36, "58030", "The bind file name \"%1\" is not valid."},
    {-83, "57011", "Memory could not be allocated."},
    {-101, "54001", "The statement is too long or too complex."},
    {-102, "54002", "The string beginning with \"%1\" is too long."},
    {-104, "42601", "The token \"%1\" was not expected after \"%2\"."},
    {-117, "42802", "The number of values differs from the number of columns."},
    {-151, "42808", "The column \"%1\" cannot be updated."},
    {-198, "42617", "The statement is empty."},
    {-201, "42601", "The statement for \"%1\" has a syntax error."},
    {-204, "42704", "The name \"%1\" is not defined."},
    {-206, "42703", "The column \"%1\" is not valid where it is used."},
    {-225, "24000", "The cursor cannot make this move from where it stands."},
    {-244, "428F4", "A sensitive fetch needs a sensitive cursor."},
    {-270, "42997", "The function is not supported (reason %1)."},
    {-301, "07006", "The value of parameter %1 has a data type that cannot be used."},
    {-302, "22001", "The value of an input parameter is too long or too large."},
    {-303, "42806", "The value of column %1 cannot be assigned to a variable of this type."},
    {-304, "22003", "The value is out of range for its variable."},
    {-305, "22002", "The value is null, but its variable has no indicator."},
    {-311, "22501", "The length of an input string is negative or too large."},
    {-312, "42618", "The host variable \"%1\" is not defined."},
    {-313, "07001", "The number of values differs from the number of parameter markers."},
    {-330, "22021", "A string contains a character that cannot be converted."},
    {-332, "57017", "Characters cannot be converted from code page %1 to code page %2."},
    {-334, "22524", "A string became too long when converted to another code page."},
    {-390, "42887", "The function \"%1\" is not valid where it is used."},
    {-407, "23502", "The column \"%1\" cannot be null."},
    {-413, "22003", "A number overflowed while it was being converted."},
    {-420, "22018", "A string is not a valid value of its target type."},
    {-423, "0F001", "The locator does not stand for a value."},
    {-452, "428A1", "The file of value %1 cannot be used (reason %2)."},
    {-501, "24501", "The cursor is not open."},
    {-502, "24502", "The cursor is already open."},
    {-508, "24504", "The cursor is not positioned on a row."},
    {-510, "42828", "The cursor does not allow its rows to be updated or deleted."},
    {-514, "26501", "The statement of the cursor is not prepared."},
    {-517, "07005", "The prepared statement is not a query."},
    {-518, "07003", "The statement is not prepared."},
    {-519, "24506", "The statement cannot be prepared while its cursor is open."},
    {-551, "42501", "The user \"%1\" lacks the privilege \"%2\" on \"%3\"."},
    {-601, "42710", "An object named \"%1\" already exists."},
    {-713, "42815", "The value is not valid for the special register \"%1\"."},
    {-803, "23505", "The row would duplicate a value of a unique key."},
    {-804, "07002", "An argument of the request is not valid (reason %1)."},
    {-805, "51002", "The package \"%1\" was not found."},
    {-900, "08003", "There is no connection to a server."},
    {-901, "58004",
     "The request failed with an internal error that does not affect later requests: %1"},
    {-902, "58005", "An internal error ended the connection: %1"},
    {-903, "40504", "The commit failed, and the transaction was rolled back (reason %1)."},
    {-911, "40001",
     "The transaction was rolled back after a deadlock or a lock time-out (reason %1)."},
    {-930, "57011", "There is not enough memory to process the request."},
    {-952, "57014", "The request was cancelled."},
    {-969, "58004", "The server reported error %1."},
    {-998, "58005", "The transaction manager reported an error (reason %1, subcode %2)."},
    {-1001, "2E000", "The database name \"%1\" is not valid."},
    {-1005, "58031", "The database \"%1\" already exists."},
    {-1013, "42705", "The database or data source \"%1\" was not found."},
    {-1024, "08003", "There is no connection to a database."},
    {-1031, "58031", "The database directory was not found."},
    {-1040, "08001",
     "The transport pool of database \"%1\" at %2 gave no transport within %3 seconds: %4 are "
     "open, as many as it allows."},
    {-1042, "58004", "An unexpected system error occurred; see zn8diag.log."},
    {-1152, "22023", "The value %2 of the transport pool's setting %1 is out of its range."},
    {-1224, "55032", "The server is not accepting requests, or has ended the connection."},
    {-1336, "08001", "The host \"%1\" was not found."},
    {-1337, "08001", "The service \"%1\" was not found."},
    {-1403, "08004", "The user ID or the password is wrong."},
    {-1404, "08004", "The password has expired."},
    {-1427, "08003", "There is no attachment to an instance."},
    {-1531, "08001",
     "The data source \"%1\" has no database in zn8cli.ini and is not in the configuration file "
     "\"%2\"."},
    {-1532, "08001", "The configuration file \"%1\" can't be used. Line %2: %3."},
    {-1533, "08001",
     "The data source \"%1\" in \"%2\" has another host or port than the connection names. Name "
     "a database too, or leave them out."},
    {-4011, "42601", "The statement is not valid in a compound statement."},
    {-5194, "08004", "The monitor \"%1\" refused the connection (reason %2)."},
    {-20542, "54068", "The request was rerouted too many times."},
    {-30000, "58008",
     "The server reported a protocol error that does not affect later requests (reason %1)."},
    {-30002, "57057", "The request was not run because an earlier one in its chain failed."},
    {-30005, "56072", "The server does not support the function (reason %1)."},
    {-30020, "58009", "A protocol error ended the connection (reason %1)."},
    {-30021, "58010", "The server does not support level %2 of manager %1."},
    {-30040, "57012", "A resource at the server is unavailable (reason %1)."},
    {-30041, "57013", "An unavailable resource at the server ended the connection (reason %1)."},
    {-30060, "08004", "The user \"%1\" is not authorized to use the database."},
    {-30061, "08004", "The database \"%1\" was not found at the server."},
    {-30070, "58014", "The server does not support the command %1."},
    {-30071, "58015", "The server does not support the object %1."},
    {-30072, "58016", "The server does not support the parameter %1."},
    {-30073, "58017", "The setting or value \"%1\" is not supported."},
    {-30074, "58018", "The server sent the unsupported reply %1."},
    {-30080, "08001", "Communication with the server failed (reason %1)."},
    {-30081, "08001", "Communication with the server failed: %*."},
    {-30082, "08001", "The server refused to authenticate the connection, for reason %1 (%2)."},
    {-30083, "08001", "The password of user \"%1\" could not be changed, for reason %2 (%3)."},
    {-30090, "58005", "The XA verb was refused with code %1: %2."},
    {-30108, "08506",
     "The connection failed and was made again to host \"%1\", port \"%2\"; the transaction was "
     "rolled back."},
    {-79760, "2E000", "The database name \"%1\" is not valid."},
};

// Gives a pointer into the constant table, which the caller doesn't own and which never dangles,
// or null for a code without a row. Both public lookups go through here, so they agree on which
// codes are known.
const SqlMessage* find(int32_t sqlcode) {
  // The projection makes the search compare only the `sqlcode` member of a row with the argument.
  const auto* message = std::ranges::find(sqlMessages, sqlcode, &SqlMessage::sqlcode);
  // The end of the array is no row and must not be read, so it becomes a null that callers can
  // test for.
  return message == std::end(sqlMessages) ? nullptr : message;
}

}  // namespace

// The sign turns into a letter and the digits are padded to at least four: -204 gives "SQL0204N",
// 100 gives "SQL0100W", and -30081 keeps its five digits as "SQL30081N". Zero counts as not
// negative and gives "SQL0000W". Two spaces follow the letter, so that a sentence can be appended
// directly.
String sqlcodeLabel(int32_t sqlcode) {
  // The longest label has 3 letters, 10 digits, the sign's letter and 2 spaces, 16 characters and
  // the closing null, so 24 bytes hold any 32-bit code.
  char label[24];
  // The absolute value is taken in `long long` because that of the lowest 32-bit code, 2147483648,
  // doesn't fit in 32 bits. The `lld` in the format has to match that type.
  std::snprintf(label, sizeof label, "SQL%04lld%c  ", std::llabs(sqlcode), sqlcode < 0 ? 'N' : 'W');
  return label;
}

// Joins label and sentence: for -501 the label "SQL0501N" and its two spaces come before "The
// cursor is not open."
std::optional<String> sqlcodeText(int32_t sqlcode, TokenList tokens) {
  const SqlMessage* message = find(sqlcode);
  // An unknown code gives no text at all, not even its label, and the tokens are dropped. The
  // caller has to check for this and find other words.
  if (message == nullptr) return std::nullopt;
  return sqlcodeLabel(sqlcode) + insertTokens(message->text, tokens);
}

// Unlike `sqlcodeText`, this has an answer for every code. The view refers to a literal, so it may
// be kept without copying.
std::string_view sqlstateOfSqlcode(int32_t sqlcode) {
  // A row's own SQLSTATE goes first, as it is more exact than the sign: -803 gives 23505, which
  // tells of a duplicate key, where the sign alone would only tell of an error.
  if (const SqlMessage* message = find(sqlcode)) return message->sqlstate;
  // Codes without a row get the general SQLSTATEs of ODBC: HY000 for an error, 01000 for a
  // warning. Zero doesn't come this far, because it has a row with 00000; without that row,
  // success would be reported as a warning.
  return sqlcode < 0 ? "HY000" : "01000";
}

}  // namespace zn8
