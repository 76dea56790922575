// The connection report that Zn8DumpSQLCodes asks for: when the server answers with a listed
// SQLCODE, a snapshot of the connection goes to the dump log for support staff to read.
#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "blocks/process.h"
#include "blocks/secret.h"
#include "config/files.h"
#include "config/keyword.h"
#include "config/lists.h"
#include "diag/diag.h"
#include "diag/report_text.h"
#include "platform/log/log.h"
#include "platform/os/os.h"
#include "platform/text.h"
#include "request/request.h"

namespace zn8 {
namespace {

// The whole report shares one buffer of this size on the stack, while each formatted piece is
// first built in a smaller one of its own.
constexpr size_t reportSize = 3072;
constexpr size_t pieceSize = 1024;
constexpr size_t nameFieldLength = 14;
constexpr const char* dumpLogName = "zn8dumpdata";

// A family covers several server types, one bit each in the mask. No two masks in the table below
// share a bit.
struct ServerFamily {
  uint32_t mask;
  const char* name;
};
// Tested in this order; the first family whose mask meets the server's bit names it.
constexpr ServerFamily serverFamilies[] = {
    {0xFF, "h/TK"},
    {0x1CF0000, "LUW"},
    {0x700, "ZN8 for Orvan"},
    {0x200000, "Velmoran"},
};
constexpr const char* notAvailable = "Not Available";

constexpr const char* configGroups[][2] = {
    {"WLB", "WLB Parameters:\n"},
    {"ACR", "ACR Parameters:\n"},
    {"SPECIALREGISTERS", "Special Registers:\n"},
    {"SESSIONGLOBALVARIABLES", "Session Global Variables:\n"},
};

// Decides whether this SQLCODE calls for a report now. The sign is dropped first, so a listed 911
// answers to both -911 and 911, and the list has to hold positive numbers.
bool reportDue(const cliDbc& dbc, int32_t sqlcode) {
  if (sqlcode == 0) return false;
  const int32_t code = std::abs(sqlcode);
  for (const int32_t listed : dbc.options.aiDumpSqlcodes) {
    // A zero ends the list; entries after it are not looked at.
    if (listed == 0) return false;
    if (listed != code) continue;
    const int64_t interval = cliGlobalCB.iDumpSqlcodesInterval;
    // With an interval of zero or less, each occurrence is reported. Otherwise the claim decides,
    // and it is made only for a code found in the list, so other codes don't use one up.
    return interval <= 0 || claimSqlcodeReport(code, std::time(nullptr), interval);
  }
  return false;
}

const char* serverFamilyName(const cliDbc& dbc) {
  for (const ServerFamily& family : serverFamilies)
    if ((dbc.cliServerType.bits() & family.mask) != 0) return family.name;
  return notAvailable;
}

// Gathers the report text in a buffer that the caller owns and that must outlive this object. Each
// add formats into piece_, overwriting the piece before it, and then appends the result to out_.
class ConnInfoReport {
 public:
  explicit ConnInfoReport(std::span<char> buffer) : out_(buffer) {}

  // Formats are in printf style: every value must match its specifier, and strings have to be
  // passed as C strings.
  template <class... Values>
  void add(const char* format, Values... values) {
    out_.append(formatPiece(piece_, format, values...));
  }
  void addText(std::string_view text) { out_.append(text); }
  // "name=value," for each pair, the last comma taken back.
  template <class Pairs>
  void addPairs(const Pairs& pairs) {
    bool any = false;
    for (const auto& [name, value] : pairs) {
      // The names and values may be views without a terminator, so each is copied into a String
      // that lives until the call ends.
      add("%s=%s,", String(name).c_str(), String(value).c_str());
      any = true;
    }
    // The pairs a=1 and b=2 give "a=1,b=2," and then lose the last comma. With no pairs there is
    // no comma, and dropping a character would damage the title written before.
    if (any) out_.dropLast();
    out_.append("\n\n");
  }
  std::string_view text() const { return out_.text(); }

 private:
  ReportText out_;
  char piece_[pieceSize];
};

// Has to come first in the report: its leading line break ends the SQLCODE line that
// writeToDumpLog puts in front.
void addHeader(const cliDbc& dbc, ConnInfoReport& report) {
  const char* family = serverFamilyName(dbc);
  String dbmsName = dbc.serverSignatureText.substr(0, nameFieldLength);
  // The placeholder is used when neither the signature nor the family is known. With a known
  // family and an empty signature the name stays blank.
  if (dbmsName.empty() && family == notAvailable) dbmsName = notAvailable;
  const String level(driverLevel);
  // Version numbers are padded with zeros: version 11, release 5, modification 8 reads
  // "11.05.0008".
  report.add(
      "\n[ Product              :    %s %s ]\n[ Level Identifier     :    %s ]\n"
      "[ ZN8 Code Release     :    %s ]\n[ Bits                 :    %d ]\n"
      "[ Informational Tokens :    \"%s\",\"%s\",\"%s\",\"Fixpack %s\" ]\n\n"
      "[ DBMS NAME            :    %s ]\n[ Server Type          :    %s ]\n"
      "[ Version              :    %2.2d.%2.2d.%4.4d ]\n",
      "QZN8/NT64", level.c_str(), level.c_str(), "SQL10056", int(sizeof(void*) * 8), level.c_str(),
      "", "", "0", dbmsName.c_str(), family, int(dbc.serverVersion), int(dbc.serverRelease),
      int(dbc.serverModification));
}

// Made here, without asking the server: the report is written while a reply is being posted.
void addMessage(const sqlca& ca, ConnInfoReport& report) {
  // The length comes from the reply, so it is held between zero and the size of the array: a
  // negative one gives an empty text instead of a huge size_t.
  String tokens(ca.sqlerrmc, size_t(std::clamp<int16_t>(ca.sqlerrml, 0, sizeof ca.sqlerrmc)));
  // Whatever separates the tokens shows as a blank.
  std::ranges::replace_if(
      tokens, [](char c) { return uint8_t(c) < 0x20 || uint8_t(c) == 0xFF; }, ' ');
  // The precision of five bounds the read of sqlstate, which then needs no terminator.
  report.add("\nSQLMessage=SQL%d  SQLSTATE=%.5s  %s\n", ca.sqlcode, ca.sqlstate, tokens.c_str());
}

// Lists the keywords that have a value set. An empty keyword list leaves out the title too, but
// when entries exist and none may be shown, the title stands alone.
void addKeywords(const cliDbc& dbc, ConnInfoReport& report) {
  if (dbc.keywordList.empty()) return;
  report.addText("Configuration parameters:\n");
  // Holds views into the connection's keyword list, which must not change before addPairs has
  // copied them out.
  Vector<std::pair<std::string_view, std::string_view>> shown;
  for (const cliKeywordEntry& entry : dbc.keywordList) {
    const std::string_view keyword = entry.row->keyword();
    // The keywords whose values are never shown, nor their names.
    const bool secret = isPasswordKeyword(keyword) || entry.row->traits.has(KeywordTrait::Password);
    if (entry.fValueSet && !secret) shown.emplace_back(keyword, entry.value.view());
  }
  report.addPairs(shown);
}

// The counters of the transport pool of the connection's database, where it has one.
void addTransportPool(cliDbc& dbc, ConnInfoReport& report) {
  constexpr int32_t groupLine = 1, memberLines = 2;
  String group, members;
  // A nonzero result here means there are no metrics to show, and the section is left out, title
  // included.
  if (CLI_miscGetTransportPoolMetrics(dbc, groupLine, group) != 0) return;
  CLI_miscGetTransportPoolMetrics(dbc, memberLines, members);
  report.addText("Transport Pool:\n");
  report.addText(group);
  report.addText("\n");
  report.addText(members);
  report.addText("\n\n");
}

void addConfigGroups(const cliDbc& dbc, ConnInfoReport& report) {
  // Must stay alive through the loop, since the group pointers and the views in pairs refer to its
  // contents.
  const std::optional<rccList> parameters = CLI_rccGetConnParams(dbc);
  if (!parameters) return;
  for (const auto& [name, title] : configGroups) {
    const rccGroup* group = parameters->getGroup(name);
    // A group that is missing or empty is left out together with its title.
    if (group == nullptr || group->elements.empty()) continue;
    report.addText(title);
    Vector<std::pair<std::string_view, std::string_view>> pairs;
    for (const rccParamEntry& entry : group->elements) pairs.emplace_back(entry.name, entry.value);
    report.addPairs(pairs);
  }
}

// Appends one record to the dump log. Without a diagnostic directory the report is dropped
// silently, as the function has no result to give its caller.
void writeToDumpLog(const sqlca& ca, std::string_view text) {
  const String directory = sqltGetDiagPath();
  if (directory.empty() || !ossDirectoryCreate(directory)) return;
  // Joined into one string first so that the record goes out in a single write, headed for example
  // "SQLCODE=-911 SQLSTATE=40001".
  const String record =
      concat("SQLCODE=", std::to_string(ca.sqlcode),
             " SQLSTATE=", std::string_view(ca.sqlstate, sizeof ca.sqlstate), text, "\n");
  File(joinPath(directory, dumpLogName), File::Mode::AppendPrivate).write(record);
}

}  // namespace

// Checks whether a report is due before doing any work, then fills one buffer section by section
// and writes it at the end. The sections appear in the order of the calls below.
void CLI_sqlConnInfoReport(cliDbc& dbc, const sqlca& ca) {
  const Probe probe("CLI_sqlConnInfoReport");
  if (!reportDue(dbc, ca.sqlcode)) return;
  char buffer[reportSize];
  ConnInfoReport report(buffer);
  addHeader(dbc, report);
  addMessage(ca, report);
  // Without a connection handle the unit of work is shown as 0.
  const int unitOfWork = dbc.pConHandle != nullptr ? int(dbc.pConHandle->unitOfWork) : 0;
  report.add("\nConnection Status:\nConnection State=%d\nConnection Process State=%d\n\n",
             int(dbc.connState), unitOfWork);
  const cliConnectOptions& o = dbc.options;
  report.add(
      "Client Information Properties:\nClientUserid=%s,ClientWrkStnName=%s,ClientAcctStr=%s,"
      "ClientApplName=%s,ClientCorrelationToken=%s\n\n",
      o.pszInfoUserid.c_str(), o.pszInfoWrkstnName.c_str(), o.pszInfoAcctStr.c_str(),
      o.pszInfoApplName.c_str(), o.pszInfoCrrtkn.c_str());
  addKeywords(dbc, report);
  addConfigGroups(dbc, report);
  addTransportPool(dbc, report);
  writeToDumpLog(ca, report.text());
}

}  // namespace zn8
