// The preferences' entries, read and written through the system's LDAP client library.
#include "platform/ldap/ldap.h"

#include <ldap.h>
#include <pthread.h>

#include <csignal>
#include <cstring>
#include <memory>

#include "platform/os/os.h"
#include "platform/text.h"

namespace zn8 {
namespace {

constexpr const char* settingAttribute = "zn8Setting";
constexpr const char* applicationAttribute = "zn8Application";
constexpr const char* preferenceClass = "zn8Preference";
constexpr const char* userClass = "zn8User";

// A value inside a distinguished name, with the characters that would end or split it escaped.
String rdnValue(std::string_view value) {
  String escaped;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    const bool atEdge = (i == 0 && (c == ' ' || c == '#')) || (i + 1 == value.size() && c == ' ');
    if (c == '\0') {
      escaped += "\\00";
      continue;
    }
    if (atEdge || std::string_view(",+\"\\<>;=").find(c) != std::string_view::npos) escaped += '\\';
    escaped += c;
  }
  return escaped;
}

String userEntry(const LdapDirectory& directory) {
  const String user = directory.user.empty() ? userName() : directory.user;
  return concat("uid=", rdnValue(user), ",", directory.base);
}

String preferenceEntry(const LdapDirectory& directory, std::string_view preference,
                       std::string_view application) {
  return concat("cn=", rdnValue(preference), "+", applicationAttribute, "=", rdnValue(application),
                ",", userEntry(directory));
}

std::string_view keywordOf(std::string_view setting) {
  return setting.substr(0, setting.find('='));
}

// A write to a directory that closed its end must not raise SIGPIPE in the application: the
// signal is held back in this thread while the connection lives, and one that it raised is taken.
class PipeSignalHeld {
 public:
  PipeSignalHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
  }
  ~PipeSignalHeld() {
    sigset_t pending;
    sigpending(&pending);
    if (!wasPending_ && sigismember(&pending, SIGPIPE) == 1) {
      const timespec now{};
      sigtimedwait(&pipe_, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  PipeSignalHeld(const PipeSignalHeld&) = delete;
  PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

 private:
  sigset_t pipe_{}, before_{};
  bool wasPending_ = false;
};

LdapResult resultOf(int code) {
  switch (code) {
    case LDAP_SUCCESS: return LdapResult::Done;
    case LDAP_SERVER_DOWN:
    case LDAP_CONNECT_ERROR:
    case LDAP_TIMEOUT:
    case LDAP_UNAVAILABLE:
    case LDAP_BUSY: return LdapResult::Unreachable;
    case LDAP_NO_SUCH_OBJECT: return LdapResult::NotFound;
    default: return LdapResult::Refused;
  }
}

struct UnbindLdap {
  void operator()(LDAP* ldap) const noexcept { ldap_unbind_ext_s(ldap, nullptr, nullptr); }
};
struct FreeMessage {
  void operator()(LDAPMessage* message) const noexcept { ldap_msgfree(message); }
};
struct FreeValues {
  void operator()(berval** values) const noexcept { ldap_value_free_len(values); }
};

// One bound conversation with the directory. Each failure leaves its reason in `why`.
class DirectoryConnection {
 public:
  DirectoryConnection(const LdapDirectory& directory, String& why)
      : directory_(directory), why_(why) {}

  LdapResult open() {
    LDAP* ldap = nullptr;
    if (const int code = ldap_initialize(&ldap, directory_.url.c_str()); code != LDAP_SUCCESS) {
      why_ = concat("the directory's address ", directory_.url,
                    " can't be used: ", ldap_err2string(code));
      return LdapResult::Unreachable;
    }
    ldap_.reset(ldap);
    const int version = LDAP_VERSION3;
    const timeval limit = timeLimit();
    ldap_set_option(ldap, LDAP_OPT_PROTOCOL_VERSION, &version);
    ldap_set_option(ldap, LDAP_OPT_NETWORK_TIMEOUT, &limit);
    ldap_set_option(ldap, LDAP_OPT_TIMEOUT, &limit);
    ldap_set_option(ldap, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
    berval password{directory_.password.size(), const_cast<char*>(directory_.password.data())};
    const char* name = directory_.bindName.empty() ? nullptr : directory_.bindName.c_str();
    return check("bind", ldap_sasl_bind_s(ldap, name, LDAP_SASL_SIMPLE, &password, nullptr, nullptr,
                                          nullptr));
  }

  // The settings of an entry; NotFound when there is no entry.
  LdapResult settingsOf(const String& entry, Vector<String>& settings) {
    char* attributes[] = {const_cast<char*>(settingAttribute), nullptr};
    timeval limit = timeLimit();
    LDAPMessage* found = nullptr;
    const int code = ldap_search_ext_s(ldap_.get(), entry.c_str(), LDAP_SCOPE_BASE,
                                       "(objectClass=zn8Preference)", attributes, 0, nullptr,
                                       nullptr, &limit, 1, &found);
    const std::unique_ptr<LDAPMessage, FreeMessage> reply(found);
    if (code == LDAP_NO_SUCH_OBJECT) return LdapResult::NotFound;
    if (const LdapResult result = check("search", code); result != LdapResult::Done) return result;
    LDAPMessage* first = ldap_first_entry(ldap_.get(), found);
    if (!first) return LdapResult::NotFound;
    const std::unique_ptr<berval*, FreeValues> values(
        ldap_get_values_len(ldap_.get(), first, settingAttribute));
    for (berval** value = values.get(); value && *value; ++value)
      settings.emplace_back((*value)->bv_val, (*value)->bv_len);
    return LdapResult::Done;
  }

  LdapResult addPreference(const String& entry, std::string_view preference,
                           std::string_view application, Vector<String>& settings) {
    String name(preference), owner(application);
    Vector<char*> values = textsOf(settings);
    char* classes[] = {const_cast<char*>(preferenceClass), nullptr};
    char* names[] = {name.data(), nullptr};
    char* applications[] = {owner.data(), nullptr};
    LDAPMod mods[] = {modOf(LDAP_MOD_ADD, "objectClass", classes), modOf(LDAP_MOD_ADD, "cn", names),
                      modOf(LDAP_MOD_ADD, applicationAttribute, applications),
                      modOf(LDAP_MOD_ADD, settingAttribute, values.data())};
    LDAPMod* list[] = {&mods[0], &mods[1], &mods[2], &mods[3], nullptr};
    return add(entry, list);
  }

  LdapResult addUser(const String& entry) {
    String user = directory_.user.empty() ? userName() : directory_.user;
    char* classes[] = {const_cast<char*>(userClass), nullptr};
    char* users[] = {user.data(), nullptr};
    LDAPMod mods[] = {modOf(LDAP_MOD_ADD, "objectClass", classes),
                      modOf(LDAP_MOD_ADD, "uid", users)};
    LDAPMod* list[] = {&mods[0], &mods[1], nullptr};
    return add(entry, list);
  }

  LdapResult replaceSettings(const String& entry, Vector<String>& settings) {
    Vector<char*> values = textsOf(settings);
    LDAPMod mod = modOf(LDAP_MOD_REPLACE, settingAttribute, values.data());
    LDAPMod* list[] = {&mod, nullptr};
    return check("change of " + entry,
                 ldap_modify_ext_s(ldap_.get(), entry.c_str(), list, nullptr, nullptr));
  }

  LdapResult remove(const String& entry) {
    return check("removal of " + entry,
                 ldap_delete_ext_s(ldap_.get(), entry.c_str(), nullptr, nullptr));
  }

 private:
  timeval timeLimit() const {
    const auto milliseconds = directory_.timeout.count();
    return {time_t(milliseconds / 1000), suseconds_t(milliseconds % 1000 * 1000)};
  }

  static Vector<char*> textsOf(Vector<String>& settings) {
    Vector<char*> texts;
    for (String& setting : settings) texts.push_back(setting.data());
    texts.push_back(nullptr);
    return texts;
  }

  static LDAPMod modOf(int operation, const char* attribute, char** values) {
    LDAPMod mod{};
    mod.mod_op = operation;
    mod.mod_type = const_cast<char*>(attribute);
    mod.mod_values = values;
    return mod;
  }

  // An entry whose parent is missing is NotFound, so that the parent can be made first.
  LdapResult add(const String& entry, LDAPMod** mods) {
    const int code = ldap_add_ext_s(ldap_.get(), entry.c_str(), mods, nullptr, nullptr);
    if (code == LDAP_NO_SUCH_OBJECT) return LdapResult::NotFound;
    return check("addition of " + entry, code);
  }

  LdapResult check(std::string_view what, int code) {
    const LdapResult result = resultOf(code);
    if (result == LdapResult::Done) return result;
    why_ = concat(what, " at ", directory_.url, ": ", ldap_err2string(code));
    char* detail = nullptr;
    if (ldap_ && ldap_get_option(ldap_.get(), LDAP_OPT_DIAGNOSTIC_MESSAGE, &detail) == 0 &&
        detail) {
      if (*detail) why_ += concat(" (", std::string_view(detail), ")");
      ldap_memfree(detail);
    }
    return result == LdapResult::NotFound ? LdapResult::Refused : result;
  }

  const LdapDirectory& directory_;
  String& why_;
  std::unique_ptr<LDAP, UnbindLdap> ldap_;
};

// The stored settings with the new ones applied, in their order, a new keyword last.
void apply(Vector<String>& stored, LdapSettings settings) {
  for (size_t i = 0; i < settings.keywords.size(); ++i) {
    const std::string_view keyword = settings.keywords[i];
    const char* value = i < settings.values.size() ? settings.values[i] : nullptr;
    const auto same = std::find_if(stored.begin(), stored.end(), [&](const String& setting) {
      return equalsIgnoringCase(keywordOf(setting), keyword);
    });
    if (!value || !*value) {
      if (same != stored.end()) stored.erase(same);
    } else if (same != stored.end()) {
      *same = concat(keyword, "=", std::string_view(value));
    } else {
      stored.push_back(concat(keyword, "=", std::string_view(value)));
    }
  }
}

std::optional<String> tooLong(LdapSettings settings) {
  for (size_t i = 0; i < settings.keywords.size() && i < settings.values.size(); ++i) {
    const size_t length = std::strlen(settings.keywords[i]) + 1 +
                          (settings.values[i] ? std::strlen(settings.values[i]) : 0);
    if (length > longestLdapSetting)
      return concat("the setting of ", std::string_view(settings.keywords[i]), " is ", length,
                    " bytes long; the directory keeps ", longestLdapSetting);
  }
  return std::nullopt;
}

}  // namespace

LdapResult sqloLdapSetValues(const LdapDirectory& directory, std::string_view preference,
                             std::string_view application, LdapSettings settings,
                             PreferenceOwner owner, String& why) try {
  if (owner != PreferenceOwner::User) {
    why = "only a user's preferences are kept";
    return LdapResult::Refused;
  }
  if (auto reason = tooLong(settings)) {
    why = std::move(*reason);
    return LdapResult::ValueTooLong;
  }
  const PipeSignalHeld quiet;
  DirectoryConnection connection(directory, why);
  if (const LdapResult opened = connection.open(); opened != LdapResult::Done) return opened;

  const String entry = preferenceEntry(directory, preference, application);
  Vector<String> stored;
  const LdapResult read = connection.settingsOf(entry, stored);
  if (read != LdapResult::Done && read != LdapResult::NotFound) return read;
  apply(stored, settings);
  if (read == LdapResult::Done)
    return stored.empty() ? connection.remove(entry) : connection.replaceSettings(entry, stored);
  if (stored.empty()) return LdapResult::Done;

  LdapResult added = connection.addPreference(entry, preference, application, stored);
  if (added == LdapResult::NotFound) {
    // The user's first preference: the user's entry comes first.
    const String user = userEntry(directory);
    added = connection.addUser(user);
    if (added == LdapResult::NotFound) {
      why = concat("addition of ", user, " at ", directory.url, ": the directory has no ",
                   directory.base);
      return LdapResult::Refused;
    }
    if (added == LdapResult::Done)
      added = connection.addPreference(entry, preference, application, stored);
  }
  if (added == LdapResult::NotFound) {
    why = concat("addition of ", entry, " at ", directory.url, ": no such parent");
    return LdapResult::Refused;
  }
  return added;
} catch (const std::bad_alloc&) {
  why = "no memory";
  return LdapResult::Refused;
}

LdapResult sqloLdapGetPreference_api(const LdapDirectory& directory,
                                     const LdapPreferenceRequest& request, char*** settings,
                                     String& why) try {
  *settings = nullptr;
  if (request.owner != PreferenceOwner::User) return LdapResult::NotFound;
  const PipeSignalHeld quiet;
  DirectoryConnection connection(directory, why);
  if (const LdapResult opened = connection.open(); opened != LdapResult::Done) return opened;
  Vector<String> stored;
  const String entry = preferenceEntry(directory, request.preference, request.application);
  if (const LdapResult read = connection.settingsOf(entry, stored); read != LdapResult::Done)
    return read;

  auto** list = static_cast<char**>(CLI_memAlloc((stored.size() + 1) * sizeof(char*)));
  std::fill_n(list, stored.size() + 1, nullptr);
  for (size_t i = 0; i < stored.size(); ++i) {
    try {
      list[i] = static_cast<char*>(CLI_memAlloc(stored[i].size() + 1));
    } catch (...) {
      sqloLdapFreeValue_api(list);
      throw;
    }
    std::memcpy(list[i], stored[i].c_str(), stored[i].size() + 1);
  }
  *settings = list;
  return LdapResult::Done;
} catch (const std::bad_alloc&) {
  why = "no memory";
  return LdapResult::Refused;
}

void sqloLdapFreeValue_api(char** settings) noexcept {
  if (!settings) return;
  for (char** setting = settings; *setting; ++setting) CLI_memFree(*setting);
  CLI_memFree(settings);
}

}  // namespace zn8
