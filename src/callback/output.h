// The callbacks and the entry point that put a reply's values into the application's buffers:
// bound columns of a fetched rowset, output parameters of an execute, and SQLGetData.
#pragma once

#include <sql.h>

#include <functional>
#include <optional>

#include "blocks/c_types.h"
#include "blocks/lob_plan.h"
#include "platform/drda/data_descriptor.h"
#include "platform/os/lob_bytes.h"
#include "platform/os/memory.h"
#include "platform/zrc.h"

namespace zn8 {

struct CCB;
struct cliDbc;
struct cliStmt;
struct DDEntry;
struct FetchRequest;
struct zn8UCinterface;

// Moves the rows of the current rowset into the columns that the statement's ARD binds. The cursor
// manager calls it with `uci.replyDD` and the rowset's size in `uci.rowLimit`.
Zrc CLI_callbDrdaOutput(zn8UCinterface& uci);

// Delivers the LOB value of a row of the rowset (from 1) and a column (from 1), which followed the
// rows and has been received whole, into the buffer bound to its column, if any.
Zrc CLI_callbDrdaOutputLob(zn8UCinterface& uci, int64_t row, int64_t column);

// Moves the output values of an execute into the bound output parameters.
Zrc CLI_callbDrdaExecuteOutput(zn8UCinterface& uci);
// The statement that the output values of the reply being read belong to: in a chain, the one
// whose execute the reply answers, which need not be the statement that sent the chain.
cliStmt& CLI_boReceivingStmt(cliDbc& dbc);

// Takes the next LOB output value of the execute that followed its output values: one that
// SQL_ATTR_STREAM_OUTPUTLOB_ON_CALL keeps is converted and kept for SQLGetData.
Zrc CLI_callbDrdaExecuteOutputLob(zn8UCinterface& uci, LobBytes&& value);

// The most bytes of a character or binary value that SQL_ATTR_MAX_LENGTH lets a fetch or
// SQLGetData hand out of a column of server type `type` in `cType`, in whole units of the C type
// (without a terminator); nothing where the statement sets no limit, or where the limit does not
// apply: numbers, dates, times, XML, and the C types of a fixed size. A value cut to it is cut at
// the application's request, so no truncation is reported for it.
std::optional<uint64_t> CLI_boLengthLimit(const cliStmt& stmt, SqlddType type, CType cType);

// Delivers column `column` (from 1; 0 is the bookmark) of the cursor's current row in the C type
// `cType`. A target without data receives nothing, and only the length is told. The length or
// indicator receives SQL_NULL_DATA, the whole length of a text, or the size of a fixed C type.
SQLRETURN CLI_getdataConvertColumn(zn8UCinterface& uci, cliStmt& stmt, ByteSpan target, CType cType,
                                   int32_t column, SQLLEN* pLengthOrIndicator);

// Delivers column `column` (from 1) of the first row of the rowset in `cType` from what the
// fetch's walk noted of it, by the conversion that SQLGetData keeps for the column, converted
// straight from where it lies: a null, a number copied as it came, or a text, date or number
// converted. False when the row was not noted, the kept conversion is for another C type, or the
// conversion does not go cleanly; the caller then reads the row itself, which reports why. The
// first call on a cursor asks its later fetches to note their first rows.
bool CLI_boConvertNotedValue(cliDbc& dbc, CCB& ccb, int32_t column, CType cType, ByteSpan target,
                             SQLLEN* length);
// The same for a value of a fixed-size C type into `to`, which holds one, on a connection whose
// caller has made sure that no money format is asked for and that the cursor notes its rows; a
// null stores SQL_NULL_DATA where `length` points and says so, and is not taken where it points
// nowhere.
enum class NotedTake : uint8_t { NotTaken, Value, Null };
NotedTake CLI_boTakeNotedFixed(cliDbc& dbc, CCB& ccb, int32_t column, CType cType, uint8_t* to,
                               SQLLEN* length);
// The same for a text into the `room` bytes at `to`, whole and terminated where it fits there, of
// the statement's cursor; NotTaken, having written what it may, where it doesn't. Its arguments
// are few enough to come in registers.
NotedTake CLI_boTakeNotedText(cliStmt& stmt, int32_t column, CType cType, uint8_t* to, size_t room,
                              SQLLEN* length);
// The same two for a row that a take of this fetch has already found noted and current, where the
// caller knows that nothing but takes has run on the cursor since: they don't look again.
NotedTake CLI_boTakeNotedFixedOfCurrentRow(cliDbc& dbc, CCB& ccb, int32_t column, CType cType,
                                           uint8_t* to, SQLLEN* length);
NotedTake CLI_boTakeNotedTextOfCurrentRow(cliStmt& stmt, int32_t column, CType cType, uint8_t* to,
                                          size_t room, SQLLEN* length);

// Whether the plan that the last fetch of the cursor kept, or that the connection's last cursor of
// the same columns set aside, has steps for a row in hand and stands for the statement's bindings
// as they are: the columns, the ARD and its bind generation, the code
// page. The caller holds the answer while no call on the general lane and no change of the
// cursor's state comes between; the value of the bind offset, which the application may move
// without a call, CLI_boStepToRowInHand() reads at each row. Where no plan stands, the columns are
// planned from the ARD and the cursor's columns, reading no row.
bool CLI_boPlanSteps(cliStmt& stmt, CCB& ccb);
// Plans the cursor's columns under the statement's ARD as a bind-out of its rows would, and keeps
// the plan on the cursor, unless the plan kept or set aside stands. The statement's connection
// has a session, and no reply is awaited.
void CLI_boPlanColumns(cliStmt& stmt, CCB& ccb);
// Steps the cursor to its next row, when it lies whole in the rows received, the caller holds
// CLI_boPlanSteps() and the bind offset is the one the plan was made for, and binds the row: its
// values are numbers copied as they came, nulls given by an indicator, values converted by the
// column's kept conversion, or values that nothing receives, and its status is stored. Notes its
// values for SQLGetData as the general bind-out does. False when the row needs the general
// bind-out, which then reads it afresh: the cursor is left where it was. The caller has made sure
// that no bookmark is bound and that the rowset is of one row.
bool CLI_boStepToRowInHand(cliStmt& stmt, CCB& ccb);

// The same for a scrolled fetch of a rowset of one row (`fetch`) to a row that the cursor holds,
// whose state csmHeldRowsStep() lets step: false, having moved nothing, when the cursor doesn't
// hold the row in memory or the row needs the general bind-out.
bool CLI_boStepToHeldRow(cliStmt& stmt, CCB& ccb, const FetchRequest& fetch);

// What became of a column of the cursor's current row read for the OLE DB row reader.
struct ColumnValue {
  bool isNull = false;
  bool lengthKnown = true;
  int64_t length = 0;  // the whole length in the C type
  size_t written = 0;  // bytes in the target
};
// Makes row `row` of the rowset (from 0) the cursor's current row and converts its column
// `column` (from 1) into `target` as `cType`, with the precision and scale that a numeric target
// asks for. It posts nothing: the caller turns the code into a status of its own. An empty target
// only measures the value.
Zrc CLI_boReadRowColumn(zn8UCinterface& uci, cliStmt& stmt, int64_t row, int32_t column,
                        ByteSpan target, CType cType, uint8_t precision, int8_t scale,
                        ColumnValue& value);

class Converter;

// The length of the whole of a text converted with `converter`, a window at a time, so that a
// character that a window cuts is carried to the next: -1 when the pages have no conversion, -2
// when the value's spill file cannot be read.
int64_t CLI_boMeasureLob(Converter& converter, const LobRange& text, bool& substituted);
// The same, for a text of `size` bytes that `at` reads from an offset, at most a count of bytes;
// nothing when it cannot be read.
using TextWindow = std::function<std::optional<ByteView>(uint64_t offset, size_t count)>;
int64_t CLI_boMeasureText(Converter& converter, uint64_t size, const TextWindow& at,
                          bool& substituted);

// The plan of a conversion that can go in pieces; nothing for one that is made whole.
std::optional<LobPiecePlan> CLI_boLobPiecePlan(const cliDbc& dbc, const DDEntry& entry,
                                               CType cType);

// Where the LOB or XML value of column `column` (from 1) of the cursor's current row lies, so that
// SQLGetData can hand it out in pieces. The bytes stay valid until the cursor moves or reads on.
struct LobSource {
  const DDEntry* entry = nullptr;  // the column's description
  bool isNull = false;
  bool known = false;  // false: the server keeps the value, and `bytes` is empty
  LobRange bytes;      // without the null indicator of a value that followed the rows
};
SQLRETURN CLI_getdataLocateLob(zn8UCinterface& uci, cliStmt& stmt, int32_t column,
                               LobSource& source);

}  // namespace zn8
