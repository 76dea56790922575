// A user's own data-source sections, kept in an LDAP directory as well as in the user's copy of the
// ini file, where the system's [COMMON] names the directory. The directory's copy is the one that
// counts: after each store the user's section is made what the directory holds.
#include <algorithm>

#include "blocks/secret.h"
#include "blocks/strings.h"
#include "config/ini.h"
#include "platform/ldap/ldap.h"
#include "platform/log/log.h"
#include "platform/nls/nls.h"
#include "platform/text.h"

namespace zn8 {
namespace {

constexpr std::string_view preferenceApplication = "ZN8CLI";
constexpr std::string_view whereLogged = "CLI_iniWriteStrNew";
constexpr int32_t writeFailed = -1;
// The most keywords of the system's section that a user's first write takes along.
constexpr size_t mostKeywordsTaken = 64;

// The directory's own settings, in [COMMON].
constexpr std::string_view urlKeyword = "LDAPURL";
constexpr std::string_view baseKeyword = "LDAPBASE";
constexpr std::string_view bindNameKeyword = "LDAPBINDDN";
constexpr std::string_view passwordKeyword = "LDAPPASSWORD";
constexpr std::string_view userKeyword = "LDAPUSER";
constexpr std::string_view timeoutKeyword = "LDAPTIMEOUT";
constexpr int32_t defaultTimeoutSeconds = 5;

// The directory keeps its text in UTF-8, the files in the application's page. Text that doesn't
// convert goes as it is, for the directory to refuse.
String inDirectoryPage(std::string_view text) {
  return convertTextExactly(text, sqlogetcpcc(), cpUtf8).value_or(String(text));
}
String inApplicationPage(std::string_view text) {
  return convertText(text, cpUtf8, sqlogetcpcc()).value_or(String(text));
}

String preferenceNameOf(std::string_view section) {
  return inDirectoryPage(concat("DSN - ", section));
}

int32_t iniWriteResult(bool written) { return written ? 0 : writeFailed; }

// The keyword=value pairs that the directory is to hold for the section; an empty value removes.
struct PreferencePairs {
  Vector<String> keywords, values;

  void add(std::string_view keyword, std::string_view value) {
    keywords.emplace_back(keyword);
    values.emplace_back(value);
  }
};

// The one keyword, while the user's copy holds the section; otherwise the system's section with
// the one change, as the user's first write copies it.
PreferencePairs pairsToStore(std::string_view file, std::string_view section,
                             std::string_view keyword, std::string_view value) {
  PreferencePairs pairs;
  IniScope scope = IniScope::User;
  Vector<String> system;
  if (findIniKeywords(file, section, scope).empty()) {
    scope = IniScope::System;
    system = findIniKeywords(file, section, scope);
  }
  if (system.size() > mostKeywordsTaken) system.resize(mostKeywordsTaken);
  bool written = false;
  for (const String& name : system) {
    if (equalsIgnoringCase(name, keyword)) {
      pairs.add(name, value);
      written = true;
    } else if (std::optional<String> stored = iniValue(file, section, name, IniScope::System)) {
      pairs.add(name, *stored);
    }
  }
  if (!written) pairs.add(keyword, value);
  return pairs;
}

// Null-ended arrays of the pairs, in the directory's page.
struct PairTexts {
  explicit PairTexts(const PreferencePairs& pairs) {
    for (size_t i = 0; i < pairs.keywords.size(); ++i) {
      texts.push_back(inDirectoryPage(pairs.keywords[i]));
      texts.push_back(inDirectoryPage(pairs.values[i]));
    }
    for (size_t i = 0; i < texts.size(); i += 2) {
      keywords.push_back(texts[i].c_str());
      values.push_back(texts[i + 1].c_str());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
  }
  LdapSettings settings() const {
    return {std::span(keywords).first(keywords.size() - 1),
            std::span(values).first(values.size() - 1)};
  }

  Vector<String> texts;  // a keyword, then its value
  Vector<const char*> keywords, values;
};

// The directory's settings for one write; the password goes, wiped, with them.
struct DirectoryOfWrite {
  DirectoryOfWrite() = default;
  DirectoryOfWrite(const DirectoryOfWrite&) = delete;
  DirectoryOfWrite& operator=(const DirectoryOfWrite&) = delete;
  ~DirectoryOfWrite() {
    if (directory) wipe(directory->password);
  }

  std::optional<LdapDirectory> directory = sqloIsLdapEnabled();
};

}  // namespace

std::optional<LdapDirectory> sqloIsLdapEnabled() {
  const CommonSettings common;
  LdapDirectory directory{common.text(urlKeyword), common.text(baseKeyword),
                          common.text(bindNameKeyword), common.text(passwordKeyword),
                          common.text(userKeyword)};
  if (directory.url.empty() || directory.base.empty()) {
    wipe(directory.password);
    return std::nullopt;
  }
  const int32_t seconds = common.number(timeoutKeyword, defaultTimeoutSeconds);
  directory.timeout = std::chrono::seconds(seconds > 0 ? seconds : defaultTimeoutSeconds);
  return directory;
}

// Makes the user's section what the directory holds of the preference: nothing, when it holds no
// such preference.
int32_t CLI_iniSyncLdapSection(const LdapDirectory& directory, std::string_view file,
                               std::string_view section, std::string_view preference) {
  char** reply = nullptr;
  String why;
  const LdapResult read = sqloLdapGetPreference_api(
      directory, {preference, PreferenceOwner::User, preferenceApplication}, &reply, why);
  if (read != LdapResult::Done && read != LdapResult::NotFound) {
    pdLog(LogLevel::Error, whereLogged,
          concat("The preference \"", preference, "\" could not be read back from the directory: ",
                 why, "; the user's section [", section, "] was left as it was"));
    return int32_t(read);
  }
  Vector<String> settings;
  for (char** setting = reply; setting && *setting; ++setting)
    settings.push_back(inApplicationPage(*setting));
  sqloLdapFreeValue_api(reply);
  return iniWriteResult(iniReplaceUsersSection(file, section, settings));
}

int32_t iniWriteUsersCopy(std::string_view file, std::string_view section, std::string_view keyword,
                          std::string_view value) {
  const DirectoryOfWrite held;
  const std::optional<LdapDirectory>& directory = held.directory;
  if (!directory) return iniWriteResult(iniWrite(file, section, keyword, value, IniScope::User));
  value = CLI_utlStrTrim(value);
  if (!iniCanBeWritten(section, keyword, value)) return writeFailed;

  const PreferencePairs pairs = pairsToStore(file, section, keyword, value);
  const PairTexts texts(pairs);
  const String preference = preferenceNameOf(section);
  String why;
  const LdapResult stored = sqloLdapSetValues(*directory, preference, preferenceApplication,
                                              texts.settings(), PreferenceOwner::User, why);
  if (stored == LdapResult::Done)
    return CLI_iniSyncLdapSection(*directory, file, section, preference);

  // The user's copy gets the change as though there were no directory.
  pdLog(LogLevel::Error, whereLogged,
        concat("The preference \"", preference, "\" could not be stored in the directory: ", why,
               "; the user's section [", section, "] was written without it"));
  const int32_t written = iniWriteResult(iniWrite(file, section, keyword, value, IniScope::User));
  return pairs.keywords.size() == 1 ? written : int32_t(stored);
}

}  // namespace zn8
