// Apache Derby's differences: schemas of procedures, what it ignores, its types and its SQLCAs.
#include "platform/drda/derby.h"

#include <algorithm>
#include <string>

#include "platform/drda/commands.h"
#include "platform/drda/reply.h"
#include "platform/drda/server_notes.h"
#include "platform/sqlca.h"

namespace zn8::drda::derby {
namespace {

// Both bounds are compared negated with the SQLCODE, and the bound itself is still outside: see
// `consequencesOf`.
constexpr int32_t transactionSeverity = 30000;
constexpr int32_t sessionSeverity = 40000;

constexpr std::string_view driverQualifier = "SYSJVQ.";
constexpr std::string_view messageProcedure = "SQLCAMESSAGE";
// Reads uncommitted data (UR), so the question does not wait for others' locks on the catalog.
constexpr std::string_view schemaQuery =
    "SELECT s.schemaname FROM sys.sysaliases a JOIN sys.sysschemas s ON a.schemaid = s.schemaid "
    "WHERE a.alias = 'SQLCAMESSAGE' AND s.schemaname LIKE 'SYS%' WITH UR";

bool startsWithWord(std::string_view text, std::string_view word) {
  return equalsIgnoringCase(text.substr(0, word.size()), word);
}

// Reads the one column of the first row. Each `present()` consumes the next marker of the reply,
// first the SQLCA's, then the row's, then the value's own if it is nullable, so the order of the
// calls must stay as it is.
std::optional<String> firstValue(QueryReply& query) {
  if (query.blocks.empty() || query.cursor.pResultDD->size() != 1) return std::nullopt;
  FieldReader row(query.blocks.front().joined());
  const bool endsFirst = row.present();  // an SQLCA ahead of the row: there is no row
  if (endsFirst || !row.present()) return std::nullopt;
  if (isNullable(query.cursor.pResultDD->entries[0].type) && !row.present()) return std::nullopt;
  return String(asText(row.take(row.length())));
}

// In an exchange of its own, ahead of whatever is queued.
std::optional<String> askForProcedureSchema(zn8UCinterface& uci) {
  Queue queue;
  CommandWriter commands(uci, queue.writer);
  commands.prepare(internalSection(), schemaQuery);
  commands.open(internalSection(), {}, -1);
  Conversation conversation(uci, queue);
  // A loss takes the unit of work with it: the request that asked for the schema hears of it,
  // and asks again where it runs again.
  const auto noteReroute = [&] {
    if (conversation.rerouted()) uci.session->reroutedAside = conversation.rerouted();
  };
  conversation.next();
  Reply opened = conversation.next();
  noteReroute();
  // Without exactly one opened query the result is given up here, before the close.
  if (opened.queries.size() != 1) return std::nullopt;

  QueryReply& query = opened.queries.front();
  // The close names its cursor by this section, so it has to be set first.
  query.cursor.SectionId = internalSection();
  commands.close(query.cursor);
  conversation.next();
  noteReroute();
  try {
    return firstValue(query);
  } catch (const Failure& failure) {
    conversation.lose(failure);
    return std::nullopt;
  }
}

// The schema is the server's, not the connection's: it is asked once for each server, so that a
// connection's first catalog call costs no more exchanges than its next one.
ServerNotes<std::string>& knownSchemas() {
  static Lasting<ServerNotes<std::string>> known;
  return *known;
}

// An answer is kept under the server's key, for later connections as well. A failed question is
// not remembered, so the next call asks again.
std::optional<String> procedureSchemaOf(zn8UCinterface& uci) {
  const String& server = uci.session->serverKey;
  if (std::optional<std::string> known = knownSchemas().find(server)) return String(*known);
  std::optional<String> asked = askForProcedureSchema(uci);
  if (asked) knownSchemas().remember(server, std::string(*asked));
  return asked;
}

// If the server's schema were SYSIBM, "SYSJVQ.P(?)" would become "SYSIBM.P(?)", and
// "SQLCAMESSAGE(?)" would become "SYSIBM.SQLCAMESSAGE(?)". Any other name returns early and costs
// no exchange.
void qualifyAt(zn8UCinterface& uci, String& text, size_t start) {
  const std::string_view name = std::string_view(text).substr(start);
  const bool qualified = startsWithWord(name, driverQualifier);
  const std::string_view bareName = name.substr(0, name.find_first_of("( "));
  if (!qualified && bareName != messageProcedure) return;

  auto& schema = uci.session->procedureSchema;
  if (!schema) schema = procedureSchemaOf(uci);
  // `name` and `bareName` look into `text`, so they must not be used after this. With no schema
  // found the text stays as it was.
  if (schema) text.replace(start, qualified ? driverQualifier.size() : 0, *schema + '.');
}

}  // namespace

// Holds a row number to what 32 bits can carry: absolute 3000000000 becomes 2147483647. The lower
// limit is -2147483647, and moves that are not by row pass unchanged.
ScrollMove withinReach(ScrollMove move) {
  constexpr int64_t reach = INT32_MAX;
  const bool byRow = move.orientation == ScrollOrientation::Absolute ||
                     move.orientation == ScrollOrientation::Relative;
  if (!byRow || (move.row >= -reach && move.row <= reach)) return move;
  return {move.orientation, move.row > 0 ? reach : -reach};
}

void refuseWhatItIgnores(const ConnectParameters& parameters) {
  if (parameters.readOnly) throw Failure(settingRefused, {"ReadOnlyConnection=1"});
}

// True for values with a 2-byte count of single bytes, such as SQLDD_VCMIXED; SQLDD_VCDBCS counts
// in pairs of bytes and is not taken.
bool takesString(const DDEntry& entry) {
  const WireLayout layout = wireLayout(entry);
  return layout.kind == WireLayout::Varying && layout.bytes == 1;
}

// The base type is compared, so the nullable forms match too.
bool wantsVaryingBytes(const DDEntry& entry) {
  constexpr SqlddType otherForms[] = {SQLDD_FBYTES, SQLDD_NTBYTES, SQLDD_PASLSBYTES, SQLDD_BINARY,
                                      SQLDD_VARBINARY};
  return std::ranges::count(otherForms, baseType(entry.type)) != 0;
}

bool wantsText(const DDEntry& entry) { return baseType(entry.type) == SQLDD_TIME; }

bool wantsWiderTimestamp(const DDEntry& entry) {
  return baseType(entry.type) == SQLDD_TIMESTAMP && entry.length < timestampWidth;
}

// Only a positive code with state 02000 becomes `noData`; errors keep their code. A zero code gets
// state "00000" only where the state is all blanks.
void adjustSqlca(sqlca& ca) {
  if (ca.sqlcode > 0 && sqlstateOf(ca) == "02000") ca.sqlcode = noData;
  if (ca.sqlcode == 0 && std::ranges::all_of(ca.sqlstate, [](char c) { return c == ' '; }))
    setField(ca.sqlstate, "00000");
}

Flags<ReplyInfo> consequencesOf(const sqlca& ca) {
  // The session bound is tested first, because such a code passes the transaction bound as well:
  // -40001 means a lost connection, -40000 and -30001 a rollback, -30000 neither.
  if (ca.sqlcode < -sessionSeverity) return ReplyInfo::ConnectionLost;
  // Compared with its size because the field has no closing zero. An SQLCA that carries
  // `ownModule` is exempt from the rollback only, not from the lost connection above.
  const bool itsOwn = std::string_view(ca.sqlerrp, sizeof ca.sqlerrp) != ownModule;
  if (itsOwn && ca.sqlcode < -transactionSeverity) return ReplyInfo::RolledBack;
  return {};
}

// Finds where the procedure's name starts: in "  CALL SYSJVQ.P(?)" the verb is at 2 and the name
// at 7. Statements that do not start with CALL, in either case of letters, or that have nothing
// after it are left alone.
void qualifyProcedure(zn8UCinterface& uci, String& statement) {
  constexpr std::string_view call = "CALL";
  constexpr std::string_view blanks = " \t\r\n";
  const size_t verb = statement.find_first_not_of(blanks);
  if (verb == String::npos || !startsWithWord(std::string_view(statement).substr(verb), call))
    return;
  const size_t name = statement.find_first_not_of(blanks, verb + call.size());
  if (name != String::npos) qualifyAt(uci, statement, name);
}

// Here the text is the name alone, without a verb, so it starts at 0.
void qualifyProcedureName(zn8UCinterface& uci, String& name) { qualifyAt(uci, name, 0); }

}  // namespace zn8::drda::derby
