// SQLCreateDb and SQLDropDb. A Velmoran server creates and drops databases by SQL, which runs on
// a statement of the connection. Derby does it at a connect that names the database with what to
// do, which goes on a connection of its own. The other families do it through an administrative
// interface that is not part of the driver, so for them the call is refused once its arguments
// are checked.
#include <chrono>

#include "conn/internal.h"
#include "conn/session.h"
#include "exec/exec.h"
#include "platform/os/os.h"
#include "platform/sqlcode.h"
#include "platform/text.h"

namespace zn8 {
namespace {

constexpr std::string_view databaseModule = "SQLCLIDB";

namespace DatabaseSqlcode {
constexpr int32_t noAttachment = -1427;
constexpr int32_t badName = -1001;
constexpr int32_t velmoranBadName = -79760;
constexpr int32_t badMode = -201;
constexpr int32_t velmoranExists = -330;
constexpr int32_t exists = -1005;
constexpr int32_t settingNotSupported = -30073;
}  // namespace DatabaseSqlcode

constexpr size_t longestName = 8;
constexpr size_t longestVelmoranName = 128;
constexpr size_t longestDerbyName = 128;

SQLRETURN failWithSqlcode(cliDbc& dbc, int32_t sqlcode, std::string_view token) {
  sqlzSqlcodeToSqlca(dbc.sqlcaConn, databaseModule, sqlcode, {token});
  CLI_errPostSqlca(dbc.sqlcaConn, dbc.diag);
  return SQL_ERROR;
}

// A letter or underscore, then letters, digits and underscores: nothing that could change the SQL
// that the name goes into.
bool isPlainIdentifier(std::string_view name) {
  const auto isStart = [](char c) {
    return (asciiUpper(c) >= 'A' && asciiUpper(c) <= 'Z') || c == '_';
  };
  return !name.empty() && isStart(name.front()) &&
         std::ranges::all_of(name, [&](char c) { return isStart(c) || isAsciiDigit(c); });
}

struct LogMode {
  std::string_view prefix;
  std::string_view clause;
};

constexpr LogMode logModes[] = {
    {"LOG", " with log"},
    {"BUFFERED", " with buffered log"},
    {"ANSI", " with log mode ANSI"},
};

// Nothing for a mode that names none of them.
std::optional<std::string_view> logClause(std::string_view mode) {
  if (mode.empty()) return std::string_view();
  for (const auto& [prefix, clause] : logModes) {
    if (mode.size() >= prefix.size() && equalsIgnoringCase(mode.substr(0, prefix.size()), prefix))
      return clause;
  }
  return std::nullopt;
}

enum class Route { Statement, DerbyConnect, None };

Route routeOf(const cliDbc& dbc) {
  if (dbc.serverIs(ServerType::Velmoran)) return Route::Statement;
  if (dbc.serverIs(ServerType::Derby) && dbc.serverAddress) return Route::DerbyConnect;
  return Route::None;
}

// Derby reads attributes after a semicolon of the name; the caller's name carries none.
bool isPlainDerbyName(std::string_view name) { return name.find(';') == std::string_view::npos; }

// The checks that both calls make before the server is asked anything.
SQLRETURN checkName(cliDbc& dbc, std::string_view name) {
  if (!dbc.pConHandle) return failWithSqlcode(dbc, DatabaseSqlcode::noAttachment, {});
  const Route route = routeOf(dbc);
  const bool velmoran = route == Route::Statement;
  const size_t longest = velmoran                       ? longestVelmoranName
                         : route == Route::DerbyConnect ? longestDerbyName
                                                        : longestName;
  const bool plain = velmoran                       ? isPlainIdentifier(name)
                     : route == Route::DerbyConnect ? isPlainDerbyName(name)
                                                    : true;
  if (name.empty() || name.size() > longest || !plain) {
    return failWithSqlcode(
        dbc, velmoran ? DatabaseSqlcode::velmoranBadName : DatabaseSqlcode::badName, name);
  }
  if (route == Route::None) return fail(dbc.diag, Msg::NotCapable);
  return SQL_SUCCESS;
}

// The server's "exists" has the name as its token, as the other families report it.
void reportExisting(cliDbc& dbc, std::string_view name) {
  cliDiagRecords& records = dbc.diag.records;
  if (records.empty() || !records[0].condition) return;
  cliCondition& condition = *records[0].condition;
  if (condition.ca.sqlcode != DatabaseSqlcode::velmoranExists) return;
  sqlzSqlcodeToSqlca(condition.ca, databaseModule, DatabaseSqlcode::exists, {name});
  std::ranges::copy(sqlstateOf(condition.ca), condition.szSqlState.begin());
  condition.tokens = String(name);
  condition.text.clear();
  records[0].fRetrieved = false;
}

SQLRETURN runDatabaseStatement(cliDbc& dbc, std::string_view name, const String& text) {
  const InternalStatement internal(dbc);
  cliStmt& stmt = *internal;
  stmt.sStmtType = stmt.sStmtSubType = StmtType::Database;
  const SQLRETURN rc = CLI_execExecDirect(stmt, text, dbc.diag);
  if (rc == SQL_ERROR) reportExisting(dbc, name);
  return rc;
}

// ---- Derby ----

namespace derbyDatabase {
constexpr std::string_view create = ";create=true";
constexpr std::string_view drop = ";drop=true";
constexpr std::string_view territory = ";territory=";
constexpr std::string_view dropped = "08006";  // as for any database that was shut down
}  // namespace derbyDatabase

// Derby keeps every database in Unicode.
bool namesUtf8(std::string_view codeSet) {
  constexpr std::string_view names[] = {"UTF-8", "UTF8", "1208"};
  return std::ranges::any_of(names,
                             [&](std::string_view n) { return equalsIgnoringCase(n, codeSet); });
}

std::string_view sqlstateText(const sqlca& ca) { return {ca.sqlstate, sizeof ca.sqlstate}; }

// A connect of its own to the connection's server, with its login, to the database that `name`
// names with what is to be done to it; the application's connection is left as it is. The
// connect's SQLCA is the server's answer.
sqlca connectOnItsOwn(cliDbc& dbc, std::string_view name) {
  ConnectParameters parameters = CLI_conConnectParameters(dbc);
  parameters.database = name;
  parameters.password = dbc.keptPassword.view();
  parameters.newPassword = {};
  parameters.reroute = nullptr;
  zn8UCinterface session;
  session.receiveTimeout = std::chrono::seconds(dbc.options.iReceiveTimeout);
  sqlca ca = emptySqlca();
  const Zrc code = sqleUCappConnect(session, parameters, ca);
  if (failed(code) && ca.sqlcode >= 0) sqlzRcToSqlca(ca, databaseModule, code);
  if (!failed(code) && ca.sqlcode >= 0) {
    sqlca ended = emptySqlca();
    sqleUCappConnectReset(session, ended, DisconnectMode::Commit);
  }
  return ca;
}

SQLRETURN reportRefusal(cliDbc& dbc, const sqlca& ca) {
  dbc.sqlcaConn = ca;
  CLI_errPostSqlca(dbc.sqlcaConn, dbc.diag);
  return SQL_ERROR;
}

SQLRETURN createOnDerby(cliDbc& dbc, std::string_view name, std::string_view codeSet) {
  if (!codeSet.empty() && !namesUtf8(codeSet)) {
    return failWithSqlcode(dbc, DatabaseSqlcode::settingNotSupported,
                           concat("Codeset ", codeSet, ": Derby keeps every database in UTF-8"));
  }
  // Derby connects to a database that is there already, and says nothing of it.
  if (connectOnItsOwn(dbc, name).sqlcode >= 0) {
    return failWithSqlcode(dbc, DatabaseSqlcode::exists, name);
  }
  const std::string_view territory =
      CLI_conGetTerritory(CLI_conLocaleLanguage(environmentLocale()));
  const sqlca ca = connectOnItsOwn(
      dbc, concat(name, derbyDatabase::create, derbyDatabase::territory, territory));
  return ca.sqlcode < 0 ? reportRefusal(dbc, ca) : SQL_SUCCESS;
}

// Derby drops only a database that it keeps in memory; one on disk it refuses.
SQLRETURN dropOnDerby(cliDbc& dbc, std::string_view name) {
  const sqlca ca = connectOnItsOwn(dbc, concat(name, derbyDatabase::drop));
  if (ca.sqlcode < 0 && sqlstateText(ca) == derbyDatabase::dropped) return SQL_SUCCESS;
  if (ca.sqlcode < 0) return reportRefusal(dbc, ca);
  return fail(dbc.diag, Msg::UnexpectedFailure);  // connected, and nothing was dropped
}

// The territory of a language, by its three-letter abbreviation. The languages of a territory
// that the table names only for itself go to their own.
struct TerritoryRow {
  std::string_view language;
  std::string_view territory;
};
constexpr TerritoryRow territories[] = {
    {"SQI", "sq_AL"}, {"BEL", "be_BY"}, {"BGR", "bg_BG"}, {"CHS", "zh_CN"}, {"HRV", "hr_HR"},
    {"CSY", "cs_CS"}, {"DAN", "da_DK"}, {"ENU", "en_US"}, {"ENA", "en_AU"}, {"ETI", "et_EE"},
    {"FIN", "fi_FI"}, {"FRA", "fr_FR"}, {"DEU", "de_DE"}, {"ELL", "el_GR"}, {"HUN", "hu_HU"},
    {"ISL", "is_IS"}, {"MKI", "mk_MK"}, {"HIN", "hi_IN"}, {"ENI", "en_IE"}, {"ITA", "it_IT"},
    {"JPN", "ja_JP"}, {"KOR", "ko_KR"}, {"LVI", "Lv_LV"}, {"LTH", "Lt_LT"}, {"NOR", "no_NO"},
    {"NON", "no_NO"}, {"PLK", "pl_PL"}, {"ROM", "ro_RO"}, {"RUS", "ru_RU"}, {"SRB", "sr_SR"},
    {"SRS", "sr_SR"}, {"SRL", "sr_SR"}, {"SKY", "sk_SK"}, {"SLV", "si_SI"}, {"ENS", "en_ZA"},
    {"SVE", "sv_SE"}, {"CHT", "zh_TW"}, {"TRK", "tr_TR"}, {"ENG", "en_GB"}, {"UKR", "uk_UA"},
    {"VIT", "vi_VN"}, {"ESP", "es_ES"}, {"ESS", "es_ES"}, {"ESB", "es_ES"}, {"ESL", "es_ES"},
    {"ESO", "es_ES"}, {"ESC", "es_ES"}, {"ESD", "es_ES"}, {"ESF", "es_ES"}, {"ESE", "es_ES"},
    {"ESG", "es_ES"}, {"ESH", "es_ES"}, {"ESM", "es_ES"}, {"ESI", "es_ES"}, {"ESA", "es_ES"},
    {"ESZ", "es_ES"}, {"ESR", "es_ES"}, {"ESU", "es_ES"}, {"ESY", "es_ES"}, {"ESV", "es_ES"},
    {"ARA", "ar_AA"}, {"ARG", "ar_AA"}, {"ARH", "ar_AA"}, {"ARE", "ar_AA"}, {"ARI", "ar_AA"},
    {"ARJ", "ar_AA"}, {"ARK", "ar_AA"}, {"ARB", "ar_AA"}, {"ARL", "ar_AA"}, {"ARM", "ar_AA"},
    {"ARO", "ar_AA"}, {"ARQ", "ar_AA"}, {"ARS", "ar_AA"}, {"ART", "ar_AA"}, {"ARU", "ar_AA"},
    {"ARY", "ar_AA"},
};
constexpr std::string_view defaultTerritory = "en_US";

// The abbreviation of a POSIX locale's language: by language and territory where they differ, else
// by language alone.
struct LocaleRow {
  std::string_view locale;  // "ll" or "ll_CC"
  std::string_view language;
};
constexpr LocaleRow localeLanguages[] = {
    {"zh_CN", "CHS"}, {"zh_TW", "CHT"}, {"en_US", "ENU"}, {"en_AU", "ENA"}, {"en_IE", "ENI"},
    {"en_GB", "ENG"}, {"en_ZA", "ENS"}, {"sq", "SQI"},    {"be", "BEL"},    {"bg", "BGR"},
    {"hr", "HRV"},    {"cs", "CSY"},    {"da", "DAN"},    {"en", "ENU"},    {"et", "ETI"},
    {"fi", "FIN"},    {"fr", "FRA"},    {"de", "DEU"},    {"el", "ELL"},    {"hu", "HUN"},
    {"is", "ISL"},    {"mk", "MKI"},    {"hi", "HIN"},    {"it", "ITA"},    {"ja", "JPN"},
    {"ko", "KOR"},    {"lv", "LVI"},    {"lt", "LTH"},    {"nb", "NOR"},    {"no", "NOR"},
    {"nn", "NON"},    {"pl", "PLK"},    {"ro", "ROM"},    {"ru", "RUS"},    {"sr", "SRB"},
    {"sk", "SKY"},    {"sl", "SLV"},    {"sv", "SVE"},    {"tr", "TRK"},    {"uk", "UKR"},
    {"vi", "VIT"},    {"es", "ESP"},    {"ar", "ARA"},
};

}  // namespace

std::string_view CLI_conGetTerritory(std::string_view language) {
  const auto* row = std::ranges::find(territories, language, &TerritoryRow::language);
  return row == std::end(territories) ? defaultTerritory : row->territory;
}

std::string_view CLI_conLocaleLanguage(std::string_view locale) {
  const std::string_view name = locale.substr(0, locale.find_first_of(".@"));
  const std::string_view language = name.substr(0, name.find('_'));
  for (const std::string_view key : {name, language}) {
    const auto* row = std::ranges::find(localeLanguages, key, &LocaleRow::locale);
    if (row != std::end(localeLanguages)) return row->language;
  }
  return {};
}

SQLRETURN CLI_conCreateDbInt(cliDbc& dbc, std::string_view name, std::string_view codeSet,
                             std::string_view mode) {
  if (const SQLRETURN rc = checkName(dbc, name); failed(rc)) return rc;
  if (routeOf(dbc) == Route::DerbyConnect) return createOnDerby(dbc, name, codeSet);
  const std::optional<std::string_view> clause = logClause(mode);
  if (!clause) return failWithSqlcode(dbc, DatabaseSqlcode::badMode, name);
  return runDatabaseStatement(dbc, name, concat("create database ", name, *clause));
}

SQLRETURN CLI_conDropDbInt(cliDbc& dbc, std::string_view name) {
  if (const SQLRETURN rc = checkName(dbc, name); failed(rc)) return rc;
  if (routeOf(dbc) == Route::DerbyConnect) return dropOnDerby(dbc, name);
  return runDatabaseStatement(dbc, name, concat("drop database ", name));
}

}  // namespace zn8
