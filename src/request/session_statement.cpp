// The internal statement of one session setting, and the quoting of the values that it carries.
#include "request/internal.h"
#include "request/upcalls.h"

namespace zn8 {
namespace {

// Runs the driver's own SQL on a connection through one internal statement, and quotes the values
// that go into such text. A caller makes a SessionStatement, then sends text with runText, or runs
// a section with runSection, runBoundSection or selectText; the outcome is the return code, with
// records in the caller's diagnostic area. The destructor drops the statement, or leaves that to
// the chain while requests are held back. The quoting functions share one convention, that a quote
// inside a quoted token is doubled: enclosed writes it and endOfQuoted reads it.
bool isPlainStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool isPlainPart(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$' || c == '#' ||
         c == '@';
}

// The end of a quoted token that starts at `at`, inner quotes doubled; npos when it is not closed.
size_t endOfQuoted(std::string_view text, size_t at) {
  // The character at `at` must exist and is itself taken as the quote. For `"a""b"` from 0, the
  // pair at 2 and 3 is skipped and the quote at 5 closes the token, which gives 6.
  const char quote = text[at];
  for (size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] != quote) continue;
    if (i + 1 < text.size() && text[i + 1] == quote) {
      ++i;
      continue;
    }
    return i + 1;
  }
  return std::string_view::npos;
}

bool isDelimited(std::string_view text) {
  // Three characters is the least, so `""`, an empty name, is refused. The token must also close
  // at the very end: `"a"b"` closes at 3 of 5 and is not delimited.
  return text.size() >= 3 && text.front() == '"' && endOfQuoted(text, 0) == text.size();
}

bool isPlain(std::string_view text) {
  return !text.empty() && isPlainStart(text.front()) && std::ranges::all_of(text, isPlainPart);
}

String enclosed(std::string_view value, char quote) {
  String text(1, quote);
  // With a single quote, it's becomes 'it''s'.
  for (char c : value) text.append(c == quote ? 2 : 1, c);
  return text + quote;
}

// Identifiers, numbers, literals, blanks, commas and periods: nothing that ends the statement,
// opens a comment or adds a clause.
bool isRegisterValue(std::string_view text) {
  // An empty or all-blank value fails here, so sqlRegisterValue sends it in double quotes.
  if (text.find_first_not_of(' ') == std::string_view::npos) return false;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      // A quoted token is skipped whole, so its content may be anything, a semicolon included.
      i = endOfQuoted(text, i);
      if (i == std::string_view::npos) return false;
    } else if (isPlainPart(c) || c == ' ' || c == ',' || c == '.') {
      ++i;
    } else if ((c == '-' || c == '+') && i + 1 < text.size() &&
               std::isdigit(static_cast<unsigned char>(text[i + 1])) != 0) {
      // A sign passes only right before a digit, so two dashes can't start a comment: -5 is
      // accepted, --5 fails at its first dash.
      ++i;
    } else {
      return false;
    }
  }
  return true;
}

void bindSectionParameter(cliStmt& stmt, const SectionParameter& parameter, SQLLEN& indicator,
                          cliDiagArea& diag, SQLRETURN& rc) {
  // The binding holds this variable's address, so it belongs to the caller and must live until the
  // statement has run. The explicit length also spares the value a terminating zero.
  indicator = static_cast<SQLLEN>(parameter.value.size());
  const InternalParameter bound{.direction = SQL_PARAM_INPUT,
                                .cType = SQL_C_CHAR,
                                .sqlType = parameter.sqlType,
                                .size = parameter.size,
                                .scale = parameter.scale,
                                .value = const_cast<char*>(parameter.value.data()),
                                .capacity = static_cast<SQLLEN>(parameter.value.size()),
                                .indicator = &indicator};
  rc = requestUpcalls.bindParameter(stmt, 1, bound, diag);
}

}  // namespace

String sqlLiteral(std::string_view value) { return enclosed(value, '\''); }

String sqlDelimited(std::string_view value) { return enclosed(value, '"'); }

String sqlIdentifier(std::string_view value) {
  // A name that is already delimited stays as it is, as quoting it again would make its quotes
  // part of the name. Others are enclosed: a"b becomes "a""b".
  if (isPlain(value) || isDelimited(value)) return String(value);
  return enclosed(value, '"');
}

String sqlRegisterValue(std::string_view value) {
  return isRegisterValue(value) ? String(value) : enclosed(value, '"');
}

// Whether a unit of work is open is noted now, because the destructor needs the state from before
// this statement's own requests.
SessionStatement::SessionStatement(cliDbc& dbc)
    : dbc_(dbc),
      outsideUnitOfWork_(!isInUnitOfWork(dbc)),
      stmt_(requestUpcalls.newInternalStatement(dbc)) {}

SessionStatement::~SessionStatement() {
  zn8UCinterface* uci = dbc_.pConHandle.get();
  // If no unit of work was open at the start, the connection must not look as if it were inside
  // one afterwards.
  if (outsideUnitOfWork_ && uci) uci->unitOfWork = UnitOfWork::None;
  // Held-back requests still refer to the statement; the flush of the chain drops it.
  if (uci && uci->request.has(RequestFlag::Chain)) {
    dbc_.pPendingFreeStmts.push_back(&stmt_);
  } else {
    // A destructor can't return a failure, so the code is ignored and the records go to the
    // connection's own area.
    requestUpcalls.freeStatement(stmt_, FreeStmt::DropLocally, dbc_.diag);
  }
}

SQLRETURN SessionStatement::runText(String text, SendAs how, cliDiagArea& diag) {
  stmt_.pszSqlStmt = std::move(text);
  stmt_.cpSqlText = 0;
  // The object may run several statements in turn, so the type of the last one must not linger.
  stmt_.sStmtType = StmtType::Undefined;
  switch (how) {
    case SendAs::Immediate: return CLI_sqlExecuteImmediate(stmt_, diag);
    case SendAs::Set: return CLI_sqlExecuteSet(stmt_, false, diag, true);
    case SendAs::SetInChain: return CLI_sqlExecuteSet(stmt_, true, diag, true);
  }
  // Reached only if `how` matches none of the cases.
  return SQL_ERROR;
}

SQLRETURN SessionStatement::runSection(uint16_t section, const SectionParameter* parameter,
                                       cliDiagArea& diag, StmtType kind) {
  CLI_sqlSetStaticSection(stmt_, section);
  return execute(parameter, diag, kind);
}

SQLRETURN SessionStatement::runBoundSection(const cliSectionId& section, String text,
                                            cliDiagArea& diag) {
  stmt_.sectionId = section;
  stmt_.pszSqlStmt = std::move(text);
  stmt_.cpSqlText = 0;
  return execute(nullptr, diag, StmtType::Undefined);
}

SQLRETURN SessionStatement::execute(const SectionParameter* parameter, cliDiagArea& diag,
                                    StmtType kind) {
  // No prepare is run for a section, so the state that one would leave is set by hand.
  stmt_.flState.set({cliStmtState::Allocated, cliStmtState::Prepared});
  stmt_.sStmtType = kind;
  stmt_.stmtOptions.stmtDefaultWord.clear(CursorAttr::WithHold);
  // Taken from the connection at each run, so a change of its default isolation applies to the
  // next one.
  stmt_.stmtOptions.fTxnIsolation = dbc_.options.stmtDefaults.fTxnIsolation;
  stmt_.iNumParams = parameter ? 1 : 0;
  // Declared outside the block below, as the binding points to it while CLI_sqlExecute runs.
  SQLLEN indicator = 0;
  if (parameter) {
    SQLRETURN rc = SQL_SUCCESS;
    bindSectionParameter(stmt_, *parameter, indicator, diag, rc);
    if (failed(rc)) return rc;
  }
  return CLI_sqlExecute(stmt_, diag);
}

SQLRETURN SessionStatement::selectText(uint16_t section, size_t longest, String& value,
                                       cliDiagArea& diag) {
  CLI_sqlSetStaticSection(stmt_, section);
  stmt_.flState.set({cliStmtState::Allocated, cliStmtState::Prepared});
  stmt_.sStmtType = StmtType::SelectInto;
  stmt_.iNumParams = 1;
  // One byte more than the longest value leaves room for the terminating zero, and the zero fill
  // gives an untouched buffer an end at its first byte.
  String buffer(longest + 1, '\0');
  SQLLEN length = SQL_NTS;
  const InternalParameter out{.direction = SQL_PARAM_OUTPUT,
                              .cType = SQL_C_CHAR,
                              .sqlType = SQL_VARCHAR,
                              .size = longest,
                              .scale = 0,
                              .value = buffer.data(),
                              .capacity = static_cast<SQLLEN>(buffer.size()),
                              .indicator = &length};
  SQLRETURN rc = requestUpcalls.bindParameter(stmt_, 1, out, diag);
  if (!failed(rc)) rc = CLI_sqlExecute(stmt_, diag);
  // The text ends at the first zero byte, whatever `length` says. After a failure `value` keeps
  // what it held.
  if (!failed(rc)) value.assign(buffer.data(), std::char_traits<char>::length(buffer.data()));
  return rc;
}

}  // namespace zn8
