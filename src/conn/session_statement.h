// The internal statement that carries one session setting, and the quoting that keeps a value
// from changing the SQL around it.
#pragma once

#include "conn/internal.h"

namespace zn8 {

// A value as an SQL string literal: enclosed in single quotes, inner ones doubled.
String sqlLiteral(std::string_view value);

// A name as a delimited identifier: enclosed in double quotes, inner ones doubled.
String sqlDelimited(std::string_view value);

// A plain or delimited identifier stays as it is; anything else becomes a delimited identifier.
String sqlIdentifier(std::string_view value);

// A register value made of identifiers, numbers, literals, commas and periods stays as it is (so
// lists, WAIT or CURRENT PATH still work); anything else is enclosed as one delimited identifier.
String sqlRegisterValue(std::string_view value);

// One input parameter of a static section, sent as character data.
struct SectionParameter {
  SQLSMALLINT sqlType;
  SQLULEN size;
  SQLSMALLINT scale;
  std::string_view value;
};

enum class SendAs : uint8_t { Immediate, Set, SetInChain };

// Allocates an internal statement, notes whether a unit of work was open, and at its end leaves it
// as it was and releases the statement: later, while requests are held back for the one that
// follows, else at once.
class SessionStatement {
 public:
  explicit SessionStatement(cliDbc& dbc);
  SessionStatement(const SessionStatement&) = delete;
  ~SessionStatement();

  cliStmt& stmt() { return stmt_; }

  SQLRETURN runText(String text, SendAs how, cliDiagArea& diag);
  // Runs a section of the driver's static package, with its input parameter, if any.
  SQLRETURN runSection(uint16_t section, const SectionParameter* parameter, cliDiagArea& diag,
                       StmtType kind = StmtType::Undefined);
  // Runs a section of a package that the server has bound; `text` only shows in the trace.
  SQLRETURN runBoundSection(const cliSectionId& section, String text, cliDiagArea& diag);
  // Runs a section of the static package that selects one text, of at most `longest` bytes, into
  // `value`. Only a successful run changes it.
  SQLRETURN selectText(uint16_t section, size_t longest, String& value, cliDiagArea& diag);

 private:
  SQLRETURN execute(const SectionParameter* parameter, cliDiagArea& diag, StmtType kind);

  cliDbc& dbc_;
  bool outsideUnitOfWork_;
  cliStmt& stmt_;
};

}  // namespace zn8
