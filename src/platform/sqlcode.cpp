// Turning internal return codes and bare SQLCODEs into SQLCAs.
#include "platform/sqlcode.h"

#include <cstdio>

#include "platform/nls/messages.h"

namespace zn8 {
namespace {

// Fills an SQLCA from an internal code or a ready SQLCODE. sqlzRcToSqlca looks the code up in the
// table, chooses the tokens and calls sqlzSqlcodeToSqlca, which builds a fresh area and has
// sqlofica add the SQLSTATE. A code without a row becomes this value, which also tells
// sqlzRcToSqlca to offer the code in hex as a token.
constexpr int32_t internalError = -901;

struct CodeRow {
  Zrc code;  // its component is ignored
  int32_t sqlcode;
};

constexpr CodeRow codeRows[] = {
    {Zrc::Ok, 0},
    {Zrc::EndOfData, 100},
    {Zrc::NoMemory, -83},
    {Zrc::CommunicationError, -30081},
    {Zrc::ProtocolError, -30020},
    {Zrc::NotSupported, -270},
    {Zrc::Unconvertible, -330},
    {Zrc::XmlSubstitution, -330},
    {Zrc::ValueTooLong, -334},
    {Zrc::PoolExhausted, -83},
    {Zrc::InvalidValue, -420},
    {Zrc::InvalidCursorRequest, -225},
    {Zrc::CursorEnded, -501},
    {Zrc::CursorNotSensitive, -244},
    {Zrc::MovedToFirstRow, 231},
    {Zrc::Cancelled, -952},  // as though the server had stopped it
};

int32_t sqlcodeOf(Zrc code) {
  for (const CodeRow& row : codeRows) {
    // Both sides are masked, so NoMoreRows, 0x803E0001, matches the EndOfData row, 0x80000001, and
    // gives 100.
    if (withoutComponent(row.code) == withoutComponent(code)) return row.sqlcode;
  }
  return internalError;
}

// Allocates nothing, as it also reports that memory ran out.
void appendToken(sqlca& ca, std::string_view token, bool first) {
  size_t length = tokensOf(ca).size();
  if (!first && length < sizeof ca.sqlerrmc) ca.sqlerrmc[length++] = sqlcaTokenSeparator;
  length += token.copy(ca.sqlerrmc + length, sizeof ca.sqlerrmc - length);
  ca.sqlerrml = static_cast<int16_t>(length);
}

}  // namespace

void sqlzSqlcodeToSqlca(sqlca& ca, std::string_view module, int32_t sqlcode, Tokens tokens) {
  sqlca made = emptySqlca();  // a token may lie in `ca`
  made.sqlcode = sqlcode;
  setField(made.sqlerrp, module);
  // Comparing addresses finds the first token even when it is empty or its text occurs twice.
  for (const auto& token : tokens) appendToken(made, token, &token == tokens.begin());
  sqlofica(made);
  ca = made;
}

void sqlzRcToSqlca(sqlca& ca, std::string_view module, Zrc code, Tokens tokens) {
  // The mask lets CursorSqlcaFilled in here too; an area whose SQLCODE is still 0 goes on and
  // reports -901.
  if (withoutComponent(code) == Zrc::SqlcaFilled && ca.sqlcode != 0) return;

  const int32_t sqlcode = sqlcodeOf(code);
  char number[24] = "";
  if (sqlcode == internalError) {
    std::snprintf(number, sizeof number, "code 0x%08X", static_cast<uint32_t>(code));
  }
  const std::string_view kept = ca.sqlcode == 0 && ca.sqlerrml > 0 ? tokensOf(ca) : number;
  const Tokens ownTokens = {kept};
  sqlzSqlcodeToSqlca(ca, module, sqlcode, tokens.size() > 0 ? tokens : ownTokens);
  // This comes last because the call above replaces the whole area.
  ca.sqlerrd[0] = static_cast<int32_t>(code);
}

void sqlofica(sqlca& ca) {
  const std::string_view state = sqlstateOf(ca);
  if (state == "00000" || state == "     " || state[0] == '\0') {
    setField(ca.sqlstate, sqlstateOfSqlcode(ca.sqlcode));
  }
}

}  // namespace zn8
