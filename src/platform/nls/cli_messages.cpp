// The texts of the driver's own messages, which blocks/messages.h names.
#include <algorithm>
#include <cstdio>

#include "platform/nls/messages.h"

namespace zn8 {
namespace {

// Turns a message number and its tokens into the finished text of a driver message. The numbers
// and their wording sit in one constant table, and severity is not stored there: it follows from
// the number, with a short list of exceptions. A lookup first sets aside the one text that takes
// no label, then searches the table, works out the label and puts it before the text with its
// tokens filled in. The data is all constant, so lookups share no state that changes and need no
// order of calls.
struct CliMessage {
  // The key of the lookup. Its sign and size also decide the label: a negative number gets none, a
  // positive one below 100 is a warning, and one from 100 on is an error unless lateWarnings lists
  // it. Renumbering a message can therefore change its severity as well.
  int32_t number;
  // Holds the wording alone, without the CLI label, which is added at lookup. It is a view that
  // owns nothing, so it must refer to storage that lasts as long as the table; the string literals
  // used here do. Places for tokens are written %1, %2 and so on.
  std::string_view text;
};

// The lowest number that counts as an error by default: 18 gives a W label and 100 gives an E.
constexpr int32_t firstError = 100;
// Warnings that have numbers in the error range. A new warning numbered 100 or above must be added
// here too, or its label ends in E: 182 is listed and gives CLI0182W, while its neighbour 183 is
// not and gives CLI0183E. Numbers below 100 need no entry.
constexpr int32_t lateWarnings[] = {165, 182, 212, 236, 237, 238, 248, 652};

// A comment line of the capture file, so it has no label.
constexpr CliMessage captureFileHeader{16, "; Captured on %1"};

// Each number should appear once, since the search stops at the first match and a second entry
// would never be reached. Order does not matter to that linear search, and the entries are not
// strictly sorted: 257 stands before 256, so a binary search would need them rearranged first. The
// numbers have gaps too, so a number can't serve as an index. The token numbers in a text are a
// contract with the callers: in message 7 the fifth token is the package set, but in message 11 it
// is the qualifier, so rewording must keep each %n for the same value.
constexpr CliMessage cliMessages[] = {
    {-14, "The time allowed for the operation ran out."},
    {-13, "The server rejected the connection."},
    {-12, "The data source name is not valid."},
    {-11, "The row does not satisfy the view's check option."},
    {-10, "The driver cannot carry out the request."},
    {-9, "The column does not exist."},
    {-8, "The column already exists."},
    {-7, "The index does not exist."},
    {-6, "The index already exists."},
    {-5, "The table or view does not exist."},
    {-4, "The table or view already exists."},
    {-3, "The user ID or the password is not valid."},
    {-2, "The query does not have as many columns as the column list names."},
    {-1, "The number of values differs from the number of columns."},
    {1, "An error occurred while disconnecting, but the connection has ended."},
    {2, "The data was truncated to fit the buffer."},
    {3, "The privilege was not revoked."},
    {4, "The connection string has a keyword, or a value of one, that the driver does not know."},
    {5, "The value is not supported, so a similar value was used."},
    {6, "Nothing was running, so the cancel closed the statement's cursor."},
    {7,
     "Capturing statements for data source \"%1\" into package \"%2.%3\" (user \"%4\", package set "
     "\"%5\", schema \"%6\", capture file \"%7\")."},
    {8, "Statements are no longer being captured or matched."},
    {11,
     "Matching statements for data source \"%1\" against package \"%2.%3\" (user \"%4\", qualifier "
     "\"%5\", owner \"%6\")."},
    {12, "Statements are no longer being matched."},
    {13, "%1 statements were captured."},
    {14, "No captured statement matches this one at isolation level %1: %2"},
    {15, "%1 captured statements were matched in %2 attempts."},
    {17, "The driver has no way to give the server this setting, so it has no effect."},
    {18, "The row is no longer as it was fetched, so it was not changed."},
    {100, "The number of bound parameters differs from the number of parameter markers."},
    {101, "The statement has no result set."},
    {102, "The value cannot be converted between these C and SQL types."},
    {103, "More columns are bound than the result set has."},
    {104, "The driver could not connect to the data source."},
    {105, "The connection is already open."},
    {106, "The connection is not open."},
    {107, "The connection failed while the transaction was ending, so its outcome is unknown."},
    {108, "The link to the server has failed."},
    {109, "The string is too long for its target."},
    {110, "The value is null, but no indicator variable was given."},
    {111, "The numeric value is out of range."},
    {112, "The value is not valid for the type that it is assigned to."},
    {113, "The date, time or timestamp is not in a valid format."},
    {114, "A field of the date, time or timestamp is out of range."},
    {115, "The state of the cursor does not allow this operation."},
    {116, "The operation is not allowed while a transaction is in progress."},
    {117, "The cursor name is not valid, or is already in use."},
    {118, "The statement or one of its escape clauses has a syntax error."},
    {119, "The driver met an unexpected failure; see zn8diag.log."},
    {120, "The driver could not allocate memory."},
    {121, "The column number is not valid."},
    {122, "The C data type is not valid."},
    {123, "The SQL data type is not valid."},
    {124, "An argument is null or has no value, or one that is not valid."},
    {125, "The function was called out of sequence."},
    {126, "The operation is not valid at this time."},
    {127, "The completion type must be SQL_COMMIT or SQL_ROLLBACK."},
    {128, "The driver could not reach the memory of a handle."},
    {129, "No more handles can be allocated."},
    {130, "The statement has no cursor name."},
    {131, "A string or buffer length is not valid."},
    {132, "The descriptor field identifier is not valid."},
    {133, "The attribute or option is unknown, or cannot take this value."},
    {134, "The parameter number is not valid."},
    {135, "The scale is not valid for the data type."},
    {136, "The function identifier is not valid."},
    {137, "The information type is not valid."},
    {138, "The column type is not valid."},
    {139, "The scope is not valid."},
    {140, "The uniqueness option is not valid."},
    {141, "The accuracy option is not valid."},
    {142, "The direction is not valid."},
    {143, "The precision or column size is not valid for the data type."},
    {144, "The parameter's input/output type is not valid."},
    {145, "The fetch orientation is not valid for this cursor."},
    {146, "The row number or rowset size is out of range."},
    {147, "The concurrency option is not valid."},
    {148, "The cursor is not positioned on a row that allows this operation."},
    {149, "The driver completion option is not valid."},
    {150, "The driver does not support this feature."},
    {151, "No data is waiting to be sent at execution."},
    {152, "The date string is not valid."},
    {153, "The length of the file name is not valid."},
    {154, "The connection string is not valid."},
    {155, "The name is too long."},
    {156, "The file could not be closed."},
    {157, "The file does not exist or could not be opened."},
    {158, "The file could not be deleted."},
    {159, "The file could not be read or written."},
    {164, "The nullability is not valid, or a null was given where none is allowed."},
    {165, "An error occurred in one of the rows."},
    {166, "The parameter list has a syntax error."},
    {167, "The operation was cancelled."},
    {180, "The bookmark is not valid."},
    {181, "The descriptor record number is not valid."},
    {182, "The fractional part of the value was truncated."},
    {183, "The statement that the descriptor belongs to is not prepared."},
    {184, "An implementation row descriptor cannot be changed."},
    {185, "A descriptor that belongs to a statement cannot be freed or shared."},
    {186, "The server declined to cancel the operation."},
    {187, "Only character and binary data can be sent in pieces."},
    {188, "A null cannot be sent as one piece of a value."},
    {189, "The fields of the descriptor record are inconsistent."},
    {190, "The descriptor cannot be the target of this operation."},
    {191, "The value is not valid for the attribute."},
    {192, "A keyword that static capture needs is missing."},
    {193, "The capture file \"%1\" could not be opened."},
    {194, "The capture file \"%1\" could not be written."},
    {195, "The contents of the capture file \"%1\" are not valid."},
    {196, "The trusted user cannot be changed during a transaction."},
    {197, "The user can be changed only on a trusted connection."},
    {198, "The trusted user ID must be set before its password."},
    {199, "A connection keyword has a value that is not valid."},
    {202, "The XML capture file or its repository could not be opened."},
    {203, "StaticMode cannot be combined with client optimization."},
    {204, "The statement was not captured, and dynamic SQL is not allowed."},
    {205, "The XML library could not be loaded."},
    {206, "The XML capture file is damaged."},
    {207, "The name of the capture file does not have a valid ending."},
    {208, "A client code page cannot be set in a distributed transaction."},
    {209, "The statement is not in the capture file, and only captured statements may run."},
    {210, "The column's code page differs from the code page that the application requires."},
    {211, "The client optimization settings contradict one another."},
    {212, "The connection moved to another server, and the request was repeated there."},
    {215, "The client optimization settings need a capture file or a repository."},
    {217, "The version of the XML capture file is not supported."},
    {219, "A password cannot be given with certificate authentication."},
    {220, "A keystore stash file and a keystore password cannot both be given."},
    {221, "Certificate authentication needs the SSLClientLabel keyword."},
    {222, "The SSLClientLabel keyword needs certificate authentication."},
    {232, "Client affinity is not enabled for the connection."},
    {233, "The primary server could not be changed."},
    {234, "The server is not in the connection's list of alternate servers."},
    {235, "Another change of the primary server is in progress."},
    {236, "The primary server was changed, but the connection has not moved to it yet."},
    {237, "The server is already the primary server."},
    {238, "Streamed output parameters that had not been read were discarded."},
    {239, "Parameter arrays cannot be combined with data at execution here."},
    {240, "A CALL with parameter arrays cannot have streamed or interleaved output."},
    {241, "A CALL with parameter arrays cannot have interleaved input."},
    {242, "A CALL with parameter arrays cannot be part of a chain."},
    {243, "A CALL with parameter arrays cannot have a parameter of an array type."},
    {244, "The connection has no client affinity list."},
    {245, "The date format must be set before the date separator."},
    {246, "The time format must be set before the time separator."},
    {247, "Some rows still failed after the last retry."},
    {248, "The trace buffer already exists, so its size was not changed."},
    {249,
     "The environment already has as many connections as SQL_ATTR_MAXCONN or the keyword MaxConn "
     "allows."},
    {250,
     "A static statement runs in the section of its package, and no package identity was given "
     "for the statement."},
    {253,
     "The function was called out of sequence: SQLPutData failed, which ended the values given at "
     "execution, and nothing of that execution was stored."},
    {254,
     "The column is bound as a LOB locator, so it holds that locator: SQLGetData gives it only as "
     "a locator of its type."},
    {255, "The text is not valid as a number: it is no numeric literal."},
    {257, "A field of the interval can't hold the value."},
    {256,
     "The connection failed after the request had gone out with its commit, and was made again to "
     "another server. The request may have been done, so it was not repeated: look at the data "
     "before running it again."},
    {652,
     "The server cannot run this statement atomically for a parameter array, so each row runs on "
     "its own."},
};

}  // namespace

// Gives the labelled text for a positive number, the bare text for a negative one, and an empty
// string for a number that has no entry, zero included. For example, 2 gives "CLI0002W  The data
// was truncated to fit the buffer.", while -9 gives "The column does not exist." with nothing
// before it.
String cliMessageText(int32_t number, TokenList tokens) {
  // This has to come before the search: 16 is not in the table, so the search would return an
  // empty string. Moving the entry into the table would not do either, because 16 is positive and
  // would get the label CLI0016W.
  if (number == captureFileHeader.number) return insertTokens(captureFileHeader.text, tokens);
  // The projection compares only the number of each entry. The result is a plain pointer into the
  // table, equal to its end when nothing matches.
  const auto* message = std::ranges::find(cliMessages, number, &CliMessage::number);
  // An unknown number is not an error here, just an empty string. The test must stay ahead of the
  // last line, which reads through the pointer.
  if (message == std::end(cliMessages)) return {};

  // Starts as an empty string because a negative number skips the formatting below, and the label
  // is still joined to the text at the end. The size leaves room to spare: a label with a
  // four-digit number takes 10 characters and the terminator, and even a ten-digit number would
  // need only 17 bytes.
  char label[24] = "";
  // Also true for negative numbers, where it has no effect because they get no label.
  const bool warning = number < firstError || std::ranges::count(lateWarnings, number) != 0;
  // The number is padded with zeros to at least four digits, then comes the severity letter and
  // two spaces that part the label from the text: 100 becomes "CLI0100E  " and 652 becomes
  // "CLI0652W  ".
  if (number > 0) std::snprintf(label, sizeof label, "CLI%04d%c  ", number, warning ? 'W' : 'E');
  // Tokens go into the text before the label is joined on, so the label is never searched for
  // places to fill.
  return label + insertTokens(message->text, tokens);
}

}  // namespace zn8
