// The statements behind the LOB locator functions. The static form runs a section of the driver's
// static package, whose answer comes back in an output parameter; the query form runs a short
// VALUES or SELECT and fetches its one row. Neither ends the unit of work, so the locators stay
// valid.
#include "fetch/locator.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>

#include "exec/bind.h"
#include "exec/exec.h"
#include "exec/internal_call.h"
#include "fetch/internal.h"
#include "platform/text.h"
#include "request/request.h"

namespace zn8 {
namespace {

// Everything that differs between the three kinds of locator.
struct LocatorKind {
  // Both lookups, kindOf and isLocatorCType, search the table by this field, so each value may
  // stand in one row only.
  SQLSMALLINT type;  // its C type and its SQL type
  // The rows fill these four by position. A number in the wrong place still compiles, but runs a
  // section with another list of parameters.
  uint16_t pieceSection, lengthSection, patternSection, literalSection;
  SQLSMALLINT pieceSqlType;           // of the piece that a section returns
  SQLSMALLINT sectionLiteralSqlType;  // of a pattern literal in a section
  SQLSMALLINT queryLiteralSqlType;    // and in a query
  std::string_view typeName;          // in a CAST
  bool searchedByLocate;              // else by POSSTR
  bool countsCharacters;              // of two bytes each
};

// The first row is also what kindOf falls back on, so the BLOB row has to stay first.
constexpr LocatorKind locatorKinds[] = {
    {SQL_BLOB_LOCATOR, 3, 6, 20, 23, SQL_LONGVARBINARY, SQL_LONGVARBINARY, SQL_BLOB, "BLOB", true,
     false},
    {SQL_CLOB_LOCATOR, 4, 7, 21, 24, SQL_LONGVARCHAR, SQL_VARCHAR, SQL_VARCHAR, "CLOB", true,
     false},
    {SQL_DBCLOB_LOCATOR, 5, 8, 22, 25, SQL_LONGVARCHAR, SQL_VARGRAPHIC, SQL_VARGRAPHIC, "DBCLOB",
     false, true},
};

// Never fails: a type without a row of its own is treated as a BLOB locator. Code that has to tell
// the two cases apart asks isLocatorCType.
const LocatorKind& kindOf(SQLSMALLINT type) {
  const auto* kind = std::ranges::find(locatorKinds, type, &LocatorKind::type);
  return kind == std::end(locatorKinds) ? locatorKinds[0] : *kind;
}

constexpr SQLULEN locatorSize = 4;
constexpr SQLLEN integerSize = 4;
constexpr SQLLEN givenByLength = -1;  // the buffer's length is in its length pointer
constexpr size_t longestPieceOfSection = 32700;
constexpr int64_t longestShortGraphicPattern = 2000;  // characters cast as VARGRAPHIC anywhere
constexpr Flags<ServerType> hostFromV7 = ServerType(0xFC);
// Holds all the bits of hostFromV7 and two more (0x6FC is 0xFC with 0x600 added), so a server type
// in the first set is in this one too.
constexpr Flags<ServerType> hostOrModernMidrange = ServerType(0x6FC);

// The parameter keeps the addresses of the value and its length, not copies. Both must stay alive
// and in place until the statement has run.
InternalParameter input(SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN size, void* value,
                        SQLLEN capacity, SQLLEN* length = nullptr) {
  return {SQL_PARAM_INPUT, cType, sqlType, size, 0, value, capacity, length};
}

// Takes a reference that is not const, though the value is only read, because its address is
// bound; a temporary is refused at compile time. Sections use the default size, and the queries
// pass 0.
InternalParameter integerInput(SQLINTEGER& value, SQLULEN size = locatorSize) {
  return input(SQL_C_LONG, SQL_INTEGER, size, &value, integerSize);
}

// One type constant serves as C type and SQL type alike, since a locator is sent as itself and not
// converted.
InternalParameter locatorInput(SQLSMALLINT type, SQLINTEGER& locator, SQLULEN size,
                               SQLLEN capacity) {
  return input(type, type, size, &locator, capacity);
}

// Without an indicator the caller cannot learn of a NULL answer. The position search passes none,
// as it has already ruled out a NULL source and a NULL pattern.
InternalParameter integerOutput(void* value, SQLLEN* indicator = nullptr) {
  return {SQL_PARAM_OUTPUT, SQL_C_LONG, SQL_INTEGER, locatorSize, 0, value, integerSize, indicator};
}

// A statement that no handle reaches, with autocommit off for as long as it lives: the locators
// would not outlive a commit.
class LocatorStatement {
 public:
  // Members are initialised in the order of their declaration, so the statement is allocated first
  // and autocommit goes off last, its old value being saved in the same step.
  LocatorStatement(cliDbc& dbc, cliDiagArea& diag)
      : dbc_(dbc),
        diag_(diag),
        stmt_(CLI_allocInternalStmt(dbc)),
        autoCommit_(std::exchange(dbc.options.fAutoCommit, false)) {}
  // A copy would drop the same statement a second time and restore autocommit twice.
  LocatorStatement(const LocatorStatement&) = delete;
  // The order matters: the records are merged while the statement still exists, then it is
  // dropped, and autocommit comes back last so that the drop also runs with it off.
  ~LocatorStatement() {
    // What the replies posted on the statement itself belongs to the application's call.
    if (!stmt_.diag.records.empty()) CLI_errMergeDiags(diag_, stmt_.diag);
    // Whatever the drop posts goes into this scratch area, so that cleaning up adds nothing to the
    // diagnostics of the application's call.
    cliDiagArea ignored;
    CLI_allocFreeStmt(stmt_, FreeStmt::Drop, ignored);
    dbc_.options.fAutoCommit = autoCommit_;
  }

  cliStmt& stmt() { return stmt_; }

  // Binds by position: element 0 becomes parameter 1, so the span must follow the order of the
  // markers or of the section's parameters. The first failure ends the loop, and a mere warning is
  // not passed on.
  SQLRETURN bind(std::span<const InternalParameter> parameters) {
    for (size_t i = 0; i < parameters.size(); ++i) {
      const auto number = static_cast<SQLUSMALLINT>(i + 1);
      if (const SQLRETURN rc = CLI_execBindParameter(stmt_, number, parameters[i], diag_);
          failed(rc))
        return rc;
    }
    return SQL_SUCCESS;
  }

  // The answer comes back in the last of `parameters`.
  SQLRETURN runSection(uint16_t section, std::span<const InternalParameter> parameters) {
    CLI_sqlSetStaticSection(stmt_, section);
    // No prepare runs for a section, so the state, the statement type and the parameter count are
    // set by hand before the execute.
    stmt_.flState.set({cliStmtState::Allocated, cliStmtState::Prepared});
    stmt_.sStmtType = StmtType::SelectInto;
    stmt_.iNumParams = static_cast<int32_t>(parameters.size());
    if (const SQLRETURN rc = bind(parameters); failed(rc)) return rc;
    return CLI_sqlExecute(stmt_, diag_);
  }

  // The answer is column 1 of the one row, bound as `column` says. A warning of the execute does
  // not keep the row from being read.
  SQLRETURN runQuery(std::string_view text, std::span<const InternalParameter> parameters,
                     const InternalParameter& column) {
    // The parameters are bound before the execute and the column only after it, when there is a
    // result to bind to. An early return leaves the cleaning up to the destructor.
    if (const SQLRETURN rc = bind(parameters); failed(rc)) return rc;
    // The driver's own texts are not scanned, so their kind is given here.
    stmt_.sStmtType = StmtType::Select;
    stmt_.sStmtSubType = StmtType::Select;
    stmt_.iNumParams = static_cast<int32_t>(parameters.size());
    SQLRETURN rc = CLI_execExecDirect(stmt_, text, diag_);
    if (failed(rc)) return rc;
    rc = worse(rc, CLI_retrBindCol(stmt_, 1, column.cType, column.value, column.capacity,
                                   column.indicator, diag_));
    // The fetch is skipped when the column could not be bound, but the close below is reached
    // either way.
    if (!failed(rc)) rc = worse(rc, CLI_retrFetchBlock(stmt_, diag_));
    const SQLRETURN closed = CLI_allocFreeStmt(stmt_, FreeStmt::Close, diag_);
    // The close counts only if it failed or if everything before it was a plain success. After a
    // fetch that cut the value, SQL_SUCCESS_WITH_INFO is returned unchanged, and
    // CLI_lobSubStrByQuery relies on seeing it.
    return failed(closed) || rc == SQL_SUCCESS ? worse(rc, closed) : rc;
  }

 private:
  cliDbc& dbc_;
  cliDiagArea& diag_;
  cliStmt& stmt_;
  bool autoCommit_;
};

// Has to agree with the end of the text: a query that starts with SELECT also needs a FROM clause,
// which searchText adds under the same capability.
String queryStart(const cliDbc& dbc) {
  return String(dbc.can(Capability::ValuesQuery) ? "VALUES " : "SELECT ");
}

// For example, typed("CLOB", 120) gives CLOB(120).
String typed(std::string_view name, int64_t length) { return concat(name, '(', length, ')'); }

// A NULL source or pattern: the indicator says so, or the call fails without one.
SQLRETURN reportNull(SQLINTEGER* indicator, int64_t row, cliDiagArea& diag) {
  // A NULL is an answer and not an error, so with an indicator the call succeeds. Callers return
  // this result directly, without touching their other outputs.
  if (!indicator) {
    CLI_errPostMsg(Msg::IndicatorRequired, diag, row);
    return SQL_ERROR;
  }
  *indicator = SQL_NULL_DATA;
  return SQL_SUCCESS;
}

// ---- searches ----

struct Search {
  // The working state of one search. Parameters are bound to the addresses of its members, so it
  // is passed by reference and must outlive the statement. The first seven members are filled by
  // position in CLI_lobGetPosition, the lengths after them as they become known.
  cliDbc& dbc;
  const LocatorKind& kind;
  SQLINTEGER source;
  LobPattern pattern;
  SQLINTEGER start;
  SQLUINTEGER& locatedAt;
  cliDiagArea& diag;
  SQLINTEGER sourceLength = 0;
  SQLINTEGER patternLength = 0;  // of a pattern locator
  // Stays 0 for a pattern locator. For a literal it is both the source of the declared size and
  // the length that the bound parameter points to.
  SQLLEN literalBytes = 0;

  // Only a DBCLOB search looks at the application's C type: wide text stays wide, and anything
  // else is taken as double-byte. The other kinds have one fixed C type each.
  SQLSMALLINT literalCType() const {
    if (kind.countsCharacters)
      return pattern.patternCType == SQL_C_WCHAR ? SQL_C_WCHAR : SQL_C_DBCHAR;
    return kind.type == SQL_CLOB_LOCATOR ? SQL_C_CHAR : SQL_C_BINARY;
  }
  // The unit in which SQL lengths are declared: 10 bytes of graphic text are 5 characters, hence
  // VARGRAPHIC(5), while 10 bytes of a CLOB or BLOB pattern count as 10.
  int64_t literalUnits() const { return kind.countsCharacters ? literalBytes / 2 : literalBytes; }
};

// A length other than SQL_NTS is returned as given, so the literal is read only when it is
// null-terminated. Two-byte text ends at a zero pair on an even offset: the bytes 41 00 42 00 00
// 00 give 4, as the single zeros within characters do not stop the scan.
SQLLEN bytesOf(const LobPattern& pattern, bool twoByteUnits) {
  if (pattern.bytes != SQL_NTS) return pattern.bytes;
  const auto* bytes = static_cast<const uint8_t*>(pattern.literal);
  SQLLEN length = 0;
  if (!twoByteUnits) {
    while (bytes[length] != 0) ++length;
    return length;
  }
  while (bytes[length] != 0 || bytes[length + 1] != 0) length += 2;
  return length;
}

// A pattern locator ignores the SQL type and size given here, as it brings its own. The literal
// loses its const only because one parameter type serves input and output; it is bound as input.
InternalParameter patternParameter(Search& search, SQLSMALLINT sqlType, SQLULEN size) {
  if (search.pattern.usePatternLocator)
    return locatorInput(search.kind.type, search.pattern.locator, 0, givenByLength);
  return input(search.literalCType(), sqlType, size, const_cast<void*>(search.pattern.literal),
               givenByLength, &search.literalBytes);
}

SQLRETURN CLI_lobPositionBySection(Search& search) {
  const LocatorKind& kind = search.kind;
  const uint16_t section =
      search.pattern.usePatternLocator ? kind.patternSection : kind.literalSection;
  // The section expects pattern, source, start and result in this order, whatever the kind. Unlike
  // the query, it always takes the start position, even when that is 1.
  const InternalParameter parameters[] = {
      patternParameter(search, kind.sectionLiteralSqlType, SQLULEN(search.literalUnits())),
      locatorInput(kind.type, search.source, 0, givenByLength),
      integerInput(search.start),
      integerOutput(&search.locatedAt),
  };
  LocatorStatement statement(search.dbc, search.diag);
  return statement.runSection(section, parameters);
}

// The type that the literal's marker is cast to. A CLOB pattern of 3 bytes becomes VARCHAR(3) on
// the host servers in hostFromV7 and CLOB(3) elsewhere.
String literalTypeOf(const Search& search) {
  const cliDbc& dbc = search.dbc;
  const int64_t units = search.literalUnits();
  switch (search.kind.type) {
    case SQL_CLOB_LOCATOR: return typed(dbc.serverIs(hostFromV7) ? "VARCHAR" : "CLOB", units);
    case SQL_DBCLOB_LOCATOR:
      // Elsewhere than on those servers, a pattern of 2000 characters, which is 4000 bytes, is
      // still VARGRAPHIC(2000); one of 2001 becomes LONG VARGRAPHIC, which takes no length.
      if (dbc.serverIs(hostOrModernMidrange) || units <= longestShortGraphicPattern)
        return typed("VARGRAPHIC", units);
      return String("LONG VARGRAPHIC");
    default: return typed("BLOB", units);
  }
}

// A host server with Unicode data reads graphic searches from its own dummy table.
std::string_view dummyTableOf(const Search& search) {
  const cliDbc& dbc = search.dbc;
  const bool asked =
      dbc.patchFlags.has(Patch2::UnicodeDummyTable) || search.pattern.patternCType == SQL_C_WCHAR;
  const bool unicode = dbc.pConHandle && dbc.pConHandle->server.codePages.mixed == cpUtf8;
  // All four conditions must hold; only the DBCLOB kind is not searched by LOCATE. Both names
  // begin with a space, because they are appended straight to the closing parenthesis.
  const bool unicodeTable =
      !search.kind.searchedByLocate && asked && unicode && dbc.serverIs(hostFromV7);
  return unicodeTable ? " FROM SYSJVQ.SYSDUMMYU" : " FROM SYSJVQ.SYSDUMMY1";
}

// The order of the markers made here is the order in which CLI_lobPositionByQuery binds. LOCATE
// has pattern, source and start; POSSTR has source, start and pattern. The start has a marker only
// when it is not 1.
String searchText(const Search& search, std::string_view patternType) {
  const String sourceType = typed(search.kind.typeName, search.sourceLength);
  const bool fromStart = search.start == 1;
  String text = queryStart(search.dbc);
  if (search.kind.searchedByLocate) {
    text += concat("(LOCATE(CAST(? AS ", patternType, "),CAST(? AS ", sourceType);
    // For a 3-byte literal and a source of 120 on a server outside hostFromV7, the text from
    // position 1 is (LOCATE(CAST(? AS CLOB(3)),CAST(? AS CLOB(120)))).
    text += fromStart ? String(")))") : String("),cast(? as integer)))");
  } else if (fromStart) {
    text += concat("(POSSTR(CAST(? AS ", sourceType, "),CAST(? AS ", patternType, ")))");
  } else {
    text += concat("(POSSTR(SUBSTR(CAST(? AS ", sourceType, "),?),CAST(? AS ", patternType, ")) + ",
                   search.start - 1, ")");
  }
  if (!search.dbc.can(Capability::ValuesQuery)) text += dummyTableOf(search);
  return text;
}

SQLRETURN CLI_lobPositionByQuery(Search& search) {
  const LocatorKind& kind = search.kind;
  // A pattern locator is cast to the searched kind's own type at its actual length, which
  // CLI_lobGetPosition must have fetched before.
  const String patternType = search.pattern.usePatternLocator
                                 ? typed(kind.typeName, search.patternLength)
                                 : literalTypeOf(search);
  Vector<InternalParameter> parameters;
  const InternalParameter pattern =
      patternParameter(search, kind.queryLiteralSqlType, SQLULEN(search.literalUnits()));
  const InternalParameter source = locatorInput(kind.type, search.source, 0, givenByLength);
  // Mirrors the branches of searchText, including its test for a start of 1. A change to one
  // without the other would bind values to the wrong markers or leave the count of parameters
  // wrong.
  if (kind.searchedByLocate) {
    parameters = {pattern, source};
    if (search.start != 1) parameters.push_back(integerInput(search.start, 0));
  } else {
    parameters = {source};
    if (search.start != 1) parameters.push_back(integerInput(search.start, 0));
    parameters.push_back(pattern);
  }
  const InternalParameter column{0, SQL_C_LONG, 0, 0, 0, &search.locatedAt, 0, nullptr};
  LocatorStatement statement(search.dbc, search.diag);
  return statement.runQuery(searchText(search, patternType), parameters, column);
}

// ---- pieces ----

struct Piece {
  // One piece to be read. The locator, position and count are bound by address, so the record must
  // outlive the statement. The target is a copy whose pointers still lead to the application's
  // buffers.
  cliDbc& dbc;
  const LocatorKind& kind;
  SQLINTEGER locator;
  SQLINTEGER from;
  SQLINTEGER count;
  LobPieceTarget target;
  SQLINTEGER targetLength;  // of the buffer that the statement fills
  // Read only by the query form, for the length of its CAST.
  SQLINTEGER lobLength;
  cliDiagArea& diag;
};

struct TargetRoom {
  int64_t room;
  bool shortPiece;  // small enough for the section, which returns at most 32,700 bytes
};

// The buffer length that the piece needs in the target's form, never more than the application's.
TargetRoom roomFor(const cliDbc& dbc, SQLSMALLINT locatorType, SQLSMALLINT targetType,
                   int64_t count, int64_t capacity, bool hasBuffer) {
  const bool terminated = dbc.options.fOutputNts;
  // A target that the switch does not resize, such as a new locator, gets the whole of the
  // application's capacity.
  int64_t wanted = capacity;
  bool shortPiece = false;
  switch (targetType) {
    case SQL_C_CHAR:
      if (locatorType == SQL_CLOB_LOCATOR) {
        // With terminators on, 100 bytes of a CLOB want 101; the same count of BLOB bytes wants
        // 201 as hexadecimal text. The arithmetic is in 64 bits, so doubling a large count cannot
        // overflow.
        wanted = terminated ? count + 1 : count;
        shortPiece = true;
      } else if (locatorType == SQL_BLOB_LOCATOR) {
        wanted = 2 * count + (terminated ? 1 : 0);  // two hexadecimal digits a byte
        shortPiece = true;
      } else {
        wanted = 2 * count + 2;
      }
      break;
    case SQL_C_BINARY:
      // The bytes of a DBCLOB's characters, two each.
      wanted = locatorType == SQL_DBCLOB_LOCATOR ? 2 * count : count;
      shortPiece = locatorType == SQL_BLOB_LOCATOR;
      break;
    case SQL_C_DBCHAR:
    case SQL_C_WCHAR: wanted = 2 * count + 2; break;
    default: break;  // a new locator
  }
  // A missing buffer has no room, whatever its stated capacity. The capacity must not be negative,
  // as std::clamp needs its bounds in order.
  const int64_t room = hasBuffer ? std::clamp<int64_t>(wanted, 0, capacity) : 0;
  // The room decides, not the count: 40,000 bytes of a CLOB with space for them all are too long
  // for the section, yet the same request into a buffer of 1,000 bytes is short.
  return {room, shortPiece && room <= int64_t(longestPieceOfSection)};
}

SQLRETURN CLI_lobSubStrBySection(Piece& piece) {
  const LocatorKind& kind = piece.kind;
  // Bound in place of the application's length, which is an SQLINTEGER: an SQLLEN can be wider,
  // and writing one there would overrun it.
  SQLLEN length = piece.target.length ? *piece.target.length : 0;
  const InternalParameter parameters[] = {
      locatorInput(kind.type, piece.locator, locatorSize, integerSize),
      integerInput(piece.from),
      integerInput(piece.count),
      // Described as long as the buffer, so that the server sends no more than it holds.
      {SQL_PARAM_OUTPUT, piece.target.cType, kind.pieceSqlType,
       SQLULEN(std::max<SQLINTEGER>(piece.targetLength, 1)), 0, piece.target.value,
       piece.targetLength, piece.target.length ? &length : nullptr},
  };
  SQLRETURN rc;
  {
    // The inner block ends the statement first, so its diagnostics are merged and autocommit is
    // restored before the length is handed out.
    LocatorStatement statement(piece.dbc, piece.diag);
    rc = statement.runSection(kind.pieceSection, parameters);
  }
  // SQL_NULL_DATA survives the narrowing, and CLI_lobGetSubString looks for it here to recognise a
  // NULL piece.
  if (piece.target.length) *piece.target.length = SQLINTEGER(length);
  return rc;
}

// The whole piece's length in the target's bytes, when the fetch could only say how much it cut.
void reportWholePiece(const Piece& piece, SQLLEN& length) {
  switch (piece.target.cType) {
    case SQL_C_BINARY: length = piece.count; break;
    case SQL_C_DBCHAR: length = 2 * SQLLEN{piece.count}; break;
    case SQL_C_CHAR:
      // A cut BLOB piece of 10 bytes is reported as 20, its hexadecimal digits without a
      // terminator. For a CLOB the length stays as the fetch left it.
      if (piece.kind.type != SQL_CLOB_LOCATOR) length = 2 * SQLLEN{piece.count};
      break;
    default: break;
  }
}

SQLRETURN CLI_lobSubStrByQuery(Piece& piece) {
  const LocatorKind& kind = piece.kind;
  // The CAST must be long enough for the last position asked for: with a LOB of 100, a start of 90
  // and a count of 20 it is 109. The sum is made in 64 bits, and the floor of 1 keeps an empty LOB
  // from being cast to length 0.
  const int64_t castLength =
      std::max<int64_t>({int64_t{piece.lobLength}, int64_t{piece.from} + piece.count - 1, 1});
  const String text =
      piece.dbc.can(Capability::ValuesQuery)
          ? concat("VALUES(SUBSTR(CAST(? AS ", typed(kind.typeName, castLength),
                   "),CAST(? AS INTEGER),CAST(? AS INTEGER)))")
          : concat("SELECT (SUBSTR(CAST(? AS ", typed(kind.typeName, castLength),
                   "),CAST(? AS INTEGER),CAST(? AS INTEGER))) FROM SYSJVQ.SYSDUMMY1");
  const InternalParameter parameters[] = {
      locatorInput(kind.type, piece.locator, 0, givenByLength),
      integerInput(piece.from, 0),
      integerInput(piece.count, 0),
  };
  SQLLEN length = piece.target.length ? *piece.target.length : 0;
  const InternalParameter column{0,
                                 piece.target.cType,
                                 0,
                                 0,
                                 0,
                                 piece.target.value,
                                 piece.targetLength,
                                 piece.target.length ? &length : nullptr};
  SQLRETURN rc;
  {
    LocatorStatement statement(piece.dbc, piece.diag);
    rc = statement.runQuery(text, parameters, column);
  }
  // Has to come before the length is copied out below, and applies only after a warning; a plain
  // success keeps the length that the fetch reported.
  if (rc == SQL_SUCCESS_WITH_INFO && piece.target.length) reportWholePiece(piece, length);
  if (piece.target.length) *piece.target.length = SQLINTEGER(length);
  return rc;
}

}  // namespace

// Says no to an unknown type, where kindOf would quietly answer with the BLOB row.
bool isLocatorCType(SQLSMALLINT type) {
  return std::ranges::find(locatorKinds, type, &LocatorKind::type) != std::end(locatorKinds);
}

SQLRETURN CLI_lobGetLength(cliDbc& dbc, SQLSMALLINT locatorType, SQLINTEGER locator,
                           SQLINTEGER& length, cliDiagArea& diag) {
  const LocatorKind& kind = kindOf(locatorType);
  SQLLEN indicator = 0;
  const InternalParameter parameters[] = {
      locatorInput(kind.type, locator, locatorSize, integerSize),
      integerOutput(&length, &indicator),
  };
  SQLRETURN rc;
  {
    LocatorStatement statement(dbc, diag);
    rc = statement.runSection(kind.lengthSection, parameters);
  }
  // A NULL LOB comes back as a success with SQL_NULL_DATA in the length, so callers must test for
  // it before they use the length as a number.
  if (!failed(rc) && indicator == SQL_NULL_DATA) length = SQL_NULL_DATA;
  return rc;
}

// Needs a server that takes VALUES as a query, since the text is fixed and the capability is not
// asked for here.
SQLRETURN CLI_lobGetLengthByQuery(cliDbc& dbc, SQLSMALLINT locatorType, SQLINTEGER locator,
                                  SQLINTEGER& length, cliDiagArea& diag) {
  const InternalParameter parameters[] = {locatorInput(locatorType, locator, 0, givenByLength)};
  const InternalParameter column{0, SQL_C_LONG, 0, 0, 0, &length, integerSize, nullptr};
  LocatorStatement statement(dbc, diag);
  return statement.runQuery("VALUES(LENGTH(CAST(? AS CLOB)))", parameters, column);
}

// Asks the server for the source's length first, as that alone can settle the call; then it
// measures the pattern, and only then runs the search itself.
SQLRETURN CLI_lobGetPosition(cliDbc& dbc, SQLSMALLINT locatorType, SQLINTEGER locator,
                             const LobPattern& pattern, SQLINTEGER start, SQLUINTEGER& locatedAt,
                             SQLINTEGER* indicator, cliDiagArea& diag) {
  Search search{dbc, kindOf(locatorType), locator, pattern, start, locatedAt, diag};
  if (SQLRETURN rc = CLI_lobGetLength(dbc, locatorType, locator, search.sourceLength, diag);
      failed(rc))
    return rc;
  if (search.sourceLength == SQL_NULL_DATA) return reportNull(indicator, unknownRow, diag);
  // A start beyond the end finds nothing, and 0 says so: a length of 10 with a start of 11, or an
  // empty source with a start of 1. The pattern is not looked at, so a NULL one goes unreported
  // here.
  if (search.sourceLength < start) {
    locatedAt = 0;
    return SQL_SUCCESS;
  }
  if (pattern.usePatternLocator) {
    if (SQLRETURN rc =
            CLI_lobGetLength(dbc, locatorType, pattern.locator, search.patternLength, diag);
        failed(rc))
      return rc;
    if (search.patternLength == SQL_NULL_DATA) return reportNull(indicator, unknownRow, diag);
  } else {
    // Must be set before either form runs, as both derive the literal's declared size from it.
    search.literalBytes = bytesOf(pattern, search.kind.countsCharacters);
  }
  return dbc.can(Capability::LobPositionSections) ? CLI_lobPositionBySection(search)
                                                  : CLI_lobPositionByQuery(search);
}

SQLRETURN CLI_lobGetSubString(cliDbc& dbc, SQLSMALLINT locatorType, SQLINTEGER locator,
                              SQLINTEGER from, SQLINTEGER count, const LobPieceTarget& target,
                              SQLINTEGER lobLength, int64_t row, cliDiagArea& diag) {
  // Cleared before anything can fail, so that no old value is left in the application's variables
  // after an early return.
  if (target.indicator) *target.indicator = 0;
  if (target.length) *target.length = 0;
  // A length of -1 means that the caller does not know it. SQL_NULL_DATA is also -1, so the test
  // for NULL makes sense only after the server has been asked.
  if (lobLength == -1) {
    if (SQLRETURN rc = CLI_lobGetLength(dbc, locatorType, locator, lobLength, diag); failed(rc))
      return rc;
    if (lobLength == SQL_NULL_DATA) return reportNull(target.indicator, row, diag);
  }
  const LocatorKind& kind = kindOf(locatorType);
  // Double-byte characters can be read only from a DBCLOB; the refusal comes before any statement
  // is run for the piece.
  if (target.cType == SQL_C_DBCHAR && !kind.countsCharacters) {
    CLI_errPostMsg(Msg::InvalidConversion, diag, row);
    return SQL_ERROR;
  }
  const TargetRoom room =
      roomFor(dbc, locatorType, target.cType, count, target.capacity, target.value != nullptr);
  Piece piece{dbc, kind, locator, from, count, target, SQLINTEGER(room.room), lobLength, diag};
  // The query is for pieces that are not short, and only where the server can run it. Otherwise
  // the section is used, even for a longer piece.
  if (!room.shortPiece && dbc.can(Capability::LobSubstrQuery)) return CLI_lobSubStrByQuery(piece);

  const SQLRETURN rc = CLI_lobSubStrBySection(piece);
  if (failed(rc)) return rc;
  // The section reports a NULL piece through the length, so it is noticed here only when the
  // application gave a length pointer.
  if (target.length && *target.length == SQL_NULL_DATA)
    return reportNull(target.indicator, row, diag);
  if (target.indicator) *target.indicator = 0;
  return rc;
}

}  // namespace zn8
