// A user's preferences kept in an LDAP directory: each preference is a named set of keyword=value
// settings of one application, an entry under the entry of the user who owns it.
//
//   <base>                                    the directory's part for the driver
//     uid=<user>                              zn8User
//       cn=<preference>+zn8Application=<app>  zn8Preference, one zn8Setting value a setting
//
// cfg/zn8cli-preferences.schema defines the two classes and their attributes.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>

#include "platform/os/memory.h"

namespace zn8 {

// Where the preferences are kept, and who the driver binds as (anonymously without a name).
struct LdapDirectory {
  String url;   // ldap://host:port
  String base;  // the entry under which users' entries lie
  String bindName;
  String password;
  String user;  // whose preferences: the process's user when empty
  std::chrono::milliseconds timeout{5000};
};

// The results of the routines below; every failure is negative, as the ini writes' -1 is.
enum class LdapResult : int32_t {
  Done = 0,
  Unreachable = int32_t(0x8D0F0001),   // no answer from the directory's address
  Refused = int32_t(0x8D0F0002),       // the directory answered no: a bind, an add or a change
  ValueTooLong = int32_t(0x8D0F0003),  // a setting longer than the directory keeps
  NotFound = int32_t(0x8D0F0015),      // no such preference
};

// Whose preference: the only owner kept is the user.
enum class PreferenceOwner : int32_t { User = 1 };

// A setting, keyword=value, is at most this long.
inline constexpr size_t longestLdapSetting = 1024;

// The settings to store, one pair a position: keywords[i] gets values[i], and a null or empty value
// removes the keyword. Settings of the preference that these don't name stay as they are.
struct LdapSettings {
  std::span<const char* const> keywords;
  std::span<const char* const> values;
};

// Stores the settings in the preference, which is made (with its user's entry) when missing, and
// removed when no setting is left. `why` gets the directory's reason when it fails.
LdapResult sqloLdapSetValues(const LdapDirectory& directory, std::string_view preference,
                             std::string_view application, LdapSettings settings,
                             PreferenceOwner owner, String& why);

struct LdapPreferenceRequest {
  std::string_view preference;
  PreferenceOwner owner;
  std::string_view application;
};

// The preference's settings as a null-ended list of "keyword=value" texts, which the caller frees
// with sqloLdapFreeValue_api. Nothing is handed out on a failure.
LdapResult sqloLdapGetPreference_api(const LdapDirectory& directory,
                                     const LdapPreferenceRequest& request, char*** settings,
                                     String& why);
void sqloLdapFreeValue_api(char** settings) noexcept;

}  // namespace zn8
