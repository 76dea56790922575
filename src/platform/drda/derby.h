// Where Apache Derby differs from other servers, and how the layer hides that from the driver.
#pragma once

#include "platform/drda/commands.h"
#include "platform/drda/drda.h"

namespace zn8::drda::derby {

inline constexpr std::string_view className = "Apache Derby";

// It takes only its own clients' identifiers. This one is the first whose timestamps carry
// nanoseconds (29 characters, both ways); BOOLEAN still arrives as SMALLINT.
inline constexpr std::string_view clientProductId = "DNC10060";

// It accepts a read-only connection and then lets it write, so the connect is refused instead.
void refuseWhatItIgnores(const ConnectParameters& parameters);

// It closes a query at its end without saying so, which would only cost the driver its commit.
inline constexpr Flags<CursorAttr> unusableAttributes{CursorAttr::EarlyClose,
                                                      CursorAttr::ReleaseLocksOnClose};

// It reads a scrolling fetch's row number in 32 bits and would take a larger one as its low half.
// A row beyond that range, which none of its results has, is asked for as the farthest row that
// it can name, which it answers with the end of the data.
ScrollMove withinReach(ScrollMove move);

// It has no sensitive scrollable cursor, and answers a request for one with its insensitive one
// and a warning. That one, opened for changes, sees the changes made through it.
inline constexpr Flags<CursorAttr> unofferedAttributes{CursorAttr::Sensitive};

// Its cursors let rows be changed through them only when the prepare says that they are meant for
// it: a FOR UPDATE in the query's own text is not enough. Other servers learn it from the text.
inline constexpr Flags<PrepareOption> ownOptions{PrepareOption::ForUpdate};

// It drops the connection when the correlators of a chain run out.
inline constexpr size_t longestChain = 32'000;

// It has no atomic chains, so a savepoint guards an atomic array.
inline constexpr std::string_view beginArray = "SAVEPOINT ZN8CLI_ARRAY ON ROLLBACK RETAIN CURSORS";
inline constexpr std::string_view undoArray = "ROLLBACK TO SAVEPOINT ZN8CLI_ARRAY";
inline constexpr std::string_view endArray = "RELEASE TO SAVEPOINT ZN8CLI_ARRAY";

// It reads every string and binary parameter as an unsigned length and bytes, and has no graphic
// types.
inline constexpr size_t longestParameter = UINT16_MAX;
bool takesString(const DDEntry& entry);
bool wantsVaryingBytes(const DDEntry& entry);
// Its TIMESTAMP holds nanoseconds, and its timestamp field at this client's level carries them.
inline constexpr Flags<ServerFeature> ownFeatures{ServerFeature::NanosecondTimestamps};
// It takes a time with dots only as a text.
bool wantsText(const DDEntry& entry);
// It reads a status byte after each LOB value that a request carries, a null's excepted: a whole
// value ends with the first, and one given up halfway with the second, which fails the statement
// and keeps the connection.
inline constexpr uint8_t lobValueWhole = 0x7F, lobValueGivenUp = 0x01;

// It reads every timestamp field as nine fraction digits: one of fewer goes with zeros after them.
inline constexpr uint32_t timestampWidth = 29;
bool wantsWiderTimestamp(const DDEntry& entry);

// Its SQLCODE is only a severity: "no rows" becomes +100. Success has a blank SQLSTATE.
void adjustSqlca(sqlca& ca);
// The severity is also the only sign that it has rolled back or ended the session.
Flags<ReplyInfo> consequencesOf(const sqlca& ca);

// Puts the schema that holds its message and catalog procedures in place of the driver's own
// qualifier, in a CALL statement or in a procedure's name.
void qualifyProcedure(zn8UCinterface& uci, String& statement);
void qualifyProcedureName(zn8UCinterface& uci, String& name);

}  // namespace zn8::drda::derby
