// The environment settings of a Velmoran server, three of which also concern the client.
#include "api/util.h"
#include "config/files.h"
#include "config/keyword.h"
#include "config/values.h"
#include "conn/internal.h"

namespace zn8 {
namespace {

// Collects the server environment settings into one text of "name=value;" pairs and applies three
// of them to the connection's own conversions. velmoranEnvironment walks the keyword table, takes
// each value through settingOf and, when asked, passes it to applySetting before appending the
// pair. The callback copies that text into the caller's buffer without measuring the buffer, so it
// relies on the limit kept while the text is built.
constexpr size_t maxEnvironmentLength = 32768;

// A comma wins over a period as the separator, and each affix is cut to seven characters. "DM,"
// gives the prefix "DM", a comma and no suffix; without either separator the value becomes the
// prefix and the separator is a period.
MoneyFormat moneyFormatOf(std::string_view value) {
  constexpr size_t maxAffix = 7;
  const char separator = value.find(',') != value.npos ? ',' : '.';
  const size_t at = value.find(separator);
  return {String(value.substr(0, std::min(at, maxAffix))), separator,
          at == value.npos ? String() : String(value.substr(at + 1, maxAffix))};
}

// Four letters and digits for the order and the width of the year, then the separator or "0".
void applyDatePattern(cliDbc& dbc, std::string_view value) {
  constexpr size_t separatorAt = 4;
  String pattern = asciiUpper(value.substr(0, separatorAt + 1));
  pattern.resize(separatorAt + 1);
  // A four-character value such as "DMY4" is padded by the resize with a null character, which is
  // not in the list and so becomes a slash.
  if (!values::allOf(std::string_view(pattern).substr(separatorAt), "-./0")) pattern.back() = '/';

  const auto has = [&](char c) { return pattern.find(c) != pattern.npos; };
  // "YYYY-MM-DD" gives up two characters for a two-digit year and two for no separators.
  constexpr uint32_t longestDate = 10;
  constexpr uint32_t shorter = 2;
  // "DMY4/" gives 10, "DMY2/" gives 8 and "DMY20" gives 6.
  const uint32_t length = longestDate - (has('2') ? shorter : 0) - (has('0') ? shorter : 0);
  for (ConversionSettings* settings :
       std::initializer_list<ConversionSettings*>{&dbc.biParms, &dbc.boParms}) {
    std::ranges::copy(pattern, settings->szDatePattern.begin());
    settings->iDatePatternLength = length;
  }
  dbc.biParms.InputOptions.clear({InputOption::DateFormat, InputOption::DateStyle});
  dbc.biParms.InputOptions.set(InputOption::DatePattern);
  dbc.boParms.OutputModes.clear(OutputMode::DateFormat);
  dbc.boParms.OutputModes.set(OutputMode::DatePattern);
  dbc.boParms.OutputOptions.clear(OutputOption::DateStyle);
}

// Must name the same settings as applySetting, or velmoranSettingsForServerOnly misreports them.
constexpr std::string_view readByTheClient[] = {"DBANSIWARN", "DBMONEY", "DBDATE"};

void applySetting(cliDbc& dbc, std::string_view name, std::string_view value) {
  if (name == "DBANSIWARN") dbc.fDbAnsiWarn = values::lowByteIsOne(value);
  if (name == "DBMONEY") dbc.moneyFormat = moneyFormatOf(value);
  if (name == "DBDATE") applyDatePattern(dbc, value);
}

// The match is exact: "False" does not count as off.
bool meansOff(std::string_view value) {
  constexpr std::string_view words[] = {"false", "FALSE", "no", "NO", "n", "N", "0"};
  return std::ranges::find(words, value) != std::end(words);
}

// A keyword of the connection wins over CLI_iniGetEnvValue.
std::optional<String> settingOf(const cliDbc* dbc, std::string_view name) {
  const auto given = dbc ? keywordValue(dbc->keywordList, name) : std::nullopt;
  return given ? String(*given) : CLI_iniGetEnvValue(name);
}

}  // namespace

String velmoranEnvironment(cliDbc* dbc, bool applyToClient) {
  const bool adoNet = dbc && dbc->pEnvInfo->sAppType == AppType::AdoNet;
  if (adoNet && !dbc->pEnvInfo->fEnableVmnEnv) return "DELIMIDENT=1;";

  String text;
  for (const KeywordRow& row : cliKeywordTable()) {
    if (!row.traits.has(KeywordTrait::ServerEnvironment)) continue;
    const std::string_view name = row.keyword();
    std::optional<String> value = settingOf(dbc, name);
    if (adoNet && name == "DELIMIDENT") {
      if (!value) value = "1";
      // Off is expressed by leaving the pair out, not by sending "DELIMIDENT=0;".
      if (meansOff(*value)) continue;
    }
    if (!value) continue;

    const String pair = concat(name, '=', *value, ';');
    // The first pair that does not fit ends the list, before it is applied, so the client never
    // follows a setting absent from the text.
    if (text.size() + pair.size() > maxEnvironmentLength) break;
    if (dbc && applyToClient) applySetting(*dbc, name, *value);
    text += pair;
  }
  return text;
}

Vector<std::string_view> velmoranSettingsForServerOnly(const cliDbc& dbc) {
  Vector<std::string_view> names;
  for (const KeywordRow& row : cliKeywordTable()) {
    const std::string_view name = row.keyword();
    if (row.traits.has(KeywordTrait::ServerEnvironment) && settingOf(&dbc, name) &&
        std::ranges::find(readByTheClient, name) == std::end(readByTheClient))
      names.push_back(row.displayName);
  }
  return names;
}

// The caller's buffer holds `maxEnvironmentLength` bytes; the text is not terminated.
extern "C" int32_t CLIO_CALLBACK_GETENVVARS(zn8UCinterface* uci, char** buffer, uint32_t* length) {
  *length = 0;
  // No bad_alloc may leave through the C interface; the length is then still zero.
  try {
    const String text = velmoranEnvironment(uci->owner, true);
    *length = static_cast<uint32_t>(text.copy(*buffer, text.size()));
  } catch (const std::bad_alloc&) {
    return static_cast<int32_t>(Zrc::NoMemory);
  }
  return 0;
}

}  // namespace zn8
