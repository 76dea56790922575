// What the exported ini functions need beyond config/files.h.
#pragma once

#include "config/files.h"
#include "platform/ldap/ldap.h"

namespace zn8 {

// Both narrow `scope` to the copy that answered.
std::optional<String> findIniValue(std::string_view file, std::string_view section,
                                   std::string_view keyword, IniScope& scope);
Vector<String> findIniKeywords(std::string_view file, std::string_view section, IniScope& scope);

int32_t iniNumberOf(std::string_view keyword, std::string_view value);

void emptyIniCache() noexcept;

// Whether a keyword and its value can be written as one line of the section.
bool iniCanBeWritten(std::string_view section, std::string_view keyword, std::string_view value);

// Makes the section of the user's copy of `file` hold exactly these keyword=value settings, in
// their order; the section goes when none is left. False when one can't be written as a line, or
// the file can't be rewritten.
bool iniReplaceUsersSection(std::string_view file, std::string_view section,
                            std::span<const String> settings);

// The directory that keeps the users' data-source sections, when the system's [COMMON] names one.
std::optional<LdapDirectory> sqloIsLdapEnabled();
int32_t CLI_iniSyncLdapSection(const LdapDirectory& directory, std::string_view file,
                               std::string_view section, std::string_view preference);

// The write of a keyword to the user's copy of `file` (scope 1 of CLI_iniWriteStrNew): 0, -1 when
// the file can't be written, or the directory's failure where the section is kept there too.
int32_t iniWriteUsersCopy(std::string_view file, std::string_view section, std::string_view keyword,
                          std::string_view value);

}  // namespace zn8
