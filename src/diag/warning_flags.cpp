// Giving the warning flags of a successful SQLCA an SQLCODE.
#include "diag/internal.h"
#include "platform/nls/messages.h"

namespace zn8 {
namespace {

struct SqlwarnRow {
  std::string_view sqlstate;
  size_t flag;
  int32_t sqlcode;
};

constexpr SqlwarnRow cliSqlwarnMap[] = {{"01504", 4, 513}};

// The SQLCODE of a flag in each kind of statement; 0 leaves the SQLCA as it is.
struct VelmoranRow {
  size_t flag;
  int32_t opening, revoke, grant, other;
};

constexpr VelmoranRow velmoranFlags[] = {
    {1, 36106, 36006, 36004, 36004},
    {2, 36108, 36003, 36003, 36003},
    {3, 36109, 36114, 36117, 36114},
    {4, 36110, 36111, 36111, 36111},
    {5, 36112, 36112, 36112, 36112},
    {6, 36115, 36116, 36116, 36116},
    {7, 79511, 0, 0, 0},
};

int32_t sqlcodeFor(const VelmoranRow& row, StmtType kind) {
  using enum StmtType;
  if (kind == Connect || kind == CreateDatabase || kind == Database) return row.opening;
  if (kind == Revoke) return row.revoke;
  return kind == Grant ? row.grant : row.other;
}

}  // namespace

void CLI_utlMapSqlwarnToSqlca(sqlca& ca, StmtType kind) {
  for (const VelmoranRow& row : velmoranFlags) {
    if (ca.sqlwarn[row.flag] != warningFlag) continue;
    if (const int32_t sqlcode = sqlcodeFor(row, kind); sqlcode != 0) {
      ca.sqlcode = sqlcode;
      setField(ca.sqlstate, sqlstateOfSqlcode(sqlcode));
    }
    return;
  }
}

void CLI_utlMapSqlwarnByTable(sqlca& ca) {
  for (const SqlwarnRow& row : cliSqlwarnMap) {
    if (ca.sqlwarn[row.flag] == warningFlag && sqlstateOf(ca) == row.sqlstate) {
      ca.sqlcode = row.sqlcode;
      return;
    }
  }
}

}  // namespace zn8
