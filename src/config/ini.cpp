// Reading and writing ini files, through a cache of the two that were used last.
#include "config/ini.h"

#include <algorithm>
#include <ranges>

#include "blocks/strings.h"
#include "config/ini_text.h"
#include "platform/function_ref.h"
#include "platform/os/os.h"

namespace zn8 {
namespace {

struct cliIniFile {
  String path;
  bool wasRead = false;
  IniText text;
};

// A file that others hold stays valid when the cache lets go of it, and never changes.
using SharedIniFile = std::shared_ptr<const cliIniFile>;

cliIniFile CLI_iniLoadFile(const String& path) {
  std::optional<String> contents = readFile(path);
  if (!contents) return {path, false, {}};
  cliIniFile file{path, true, IniText(*contents)};
  wipe(*contents);
  return file;
}

class cliIniCache {
 public:
  SharedIniFile find(std::string_view path) {
    const std::lock_guard guard(latch_);
    SharedIniFile& slot = slotOf(path);
    if (!slot) slot = makeShared<cliIniFile>(CLI_iniLoadFile(String(path)));
    return slot;
  }

  // Starts from the file as it is now, so that what other programs wrote is kept. `change` tells
  // whether there is anything to save.
  bool rewrite(const String& path, FunctionRef<bool(IniText&)> change) {
    const std::lock_guard guard(latch_);
    cliIniFile file = CLI_iniLoadFile(path);
    if (!file.wasRead && ossPathExists(path)) return false;
    bool saved = true;
    if (change(file.text)) {
      saved = replaceFile(path, file.text.text().view());
      file.wasRead |= saved;
    }
    slotOf(path) = makeShared<cliIniFile>(std::move(file));
    return saved;
  }

  SharedIniFile at(size_t index) {
    const std::lock_guard guard(latch_);
    return index < files_.size() ? files_[index] : nullptr;
  }

  void clear() noexcept {
    const std::lock_guard guard(latch_);
    files_ = {};
  }

 private:
  // A third file takes the place of both.
  SharedIniFile& slotOf(std::string_view path) {
    for (SharedIniFile& slot : files_)
      if (!slot || slot->path == path) return slot;
    files_ = {};
    return files_.front();
  }

  Latch latch_;
  std::array<SharedIniFile, 2> files_;
};

Lasting<cliIniCache> iniCache;

String systemPath(std::string_view file) {
  return file == iniFileName || file == optFileName ? CLI_utlGetIniPath(file) : String(file);
}

// A file that is named by its whole path has no other copy.
String userPath(std::string_view file) {
  return file.starts_with('/') ? String(file) : usersCopyPath(file);
}

// The same read in `places` where they lie; only the user's copy of a file other than zn8cli.ini
// is made, in `made`.
std::string_view systemPathIn(const FilePlaces& places, std::string_view file) {
  if (file == iniFileName) return places.iniFile;
  return file == optFileName ? places.optFile : file;
}

std::string_view userPathIn(const FilePlaces& places, std::string_view file, String& made) {
  if (file.starts_with('/')) return file;
  if (file == iniFileName) return places.usersIniFile;
  return made = joinPath(places.userDirectory, file);
}

// The copy that holds a section: the user's, when that has any keyword of it.
SharedIniFile ownerOf(std::string_view file, std::string_view section, IniScope& scope) {
  const std::shared_ptr<const FilePlaces> places = heldFilePlaces();
  String made;
  if (scope == IniScope::User) return iniCache->find(userPathIn(*places, file, made));
  const std::string_view system = systemPathIn(*places, file);
  if (scope == IniScope::Both) {
    SharedIniFile own = iniCache->find(userPathIn(*places, file, made));
    if (own->path != system && !own->text.keywords(section).empty()) {
      scope = IniScope::User;
      return own;
    }
  }
  scope = IniScope::System;
  return iniCache->find(system);
}

}  // namespace

// A line end would add lines of the caller's choosing, and "=" or "[" change what a line is.
bool iniCanBeWritten(std::string_view section, std::string_view keyword, std::string_view value) {
  for (std::string_view text : {section, keyword, value})
    if (text.find_first_of("\r\n") != text.npos) return false;
  return !keyword.empty() && !keyword.starts_with('[') && keyword.find('=') == keyword.npos;
}

std::optional<String> findIniValue(std::string_view file, std::string_view section,
                                   std::string_view keyword, IniScope& scope) {
  return ownerOf(file, section, scope)->text.value(section, keyword);
}

Vector<String> findIniKeywords(std::string_view file, std::string_view section, IniScope& scope) {
  return ownerOf(file, section, scope)->text.keywords(section);
}

int32_t iniNumberOf(std::string_view keyword, std::string_view value) {
  constexpr int32_t productTrace = 2;
  return keyword == "Trace" && value == "zn8trc" ? productTrace : leadingInteger(value);
}

void emptyIniCache() noexcept { iniCache->clear(); }

std::optional<String> iniValue(std::string_view file, std::string_view section,
                               std::string_view keyword, IniScope scope) {
  return findIniValue(file, section, keyword, scope);
}

int32_t iniNumber(std::string_view file, std::string_view section, std::string_view keyword,
                  int32_t fallback, IniScope scope) {
  const auto value = iniValue(file, section, keyword, scope);
  return value ? iniNumberOf(keyword, *value) : fallback;
}

Vector<String> iniSections(std::string_view file, IniScope scope) {
  Vector<String> names;
  if (scope != IniScope::System) names = iniCache->find(userPath(file))->text.sectionNames();
  if (scope == IniScope::User) return names;

  const auto usersOwn = ptrdiff_t(names.size());
  for (String& name : iniCache->find(systemPath(file))->text.sectionNames()) {
    const auto isSame = [&](const String& other) { return equalsIgnoringCase(name, other); };
    if (std::none_of(names.begin(), names.begin() + usersOwn, isSame))
      names.push_back(std::move(name));
  }
  return names;
}

bool iniWrite(std::string_view file, std::string_view section, std::string_view keyword,
              std::string_view value, IniScope scope) {
  value = CLI_utlStrTrim(value);
  if (!iniCanBeWritten(section, keyword, value)) return false;
  const auto apply = [&](IniText& text) {
    if (value.empty()) return text.erase(section, keyword);
    text.set(section, keyword, value);
    return true;
  };
  if (scope != IniScope::User) return iniCache->rewrite(systemPath(file), apply);

  // The user's section will hide the system's, so it starts as a copy of that.
  const cliIniFile system = CLI_iniLoadFile(systemPath(file));
  const String path = userPath(file);
  ossDirectoryCreate(ossDirectoryName(path));
  return iniCache->rewrite(path, [&](IniText& text) {
    IniText changed = text;
    if (changed.keywords(section).empty()) changed.copySection(system.text, section);
    if (!apply(changed)) return false;
    text = std::move(changed);
    return true;
  });
}

bool iniReplaceUsersSection(std::string_view file, std::string_view section,
                            std::span<const String> settings) {
  for (std::string_view setting : settings) {
    const size_t equals = setting.find('=');
    if (equals == setting.npos ||
        !iniCanBeWritten(section, setting.substr(0, equals), setting.substr(equals + 1)))
      return false;
  }
  const String path = userPath(file);
  ossDirectoryCreate(ossDirectoryName(path));
  return iniCache->rewrite(path, [&](IniText& text) {
    bool changed = false;
    for (const String& keyword : text.keywords(section)) changed |= text.erase(section, keyword);
    // A new keyword goes first in its section, so the last setting is set first.
    for (const std::string_view setting : std::ranges::reverse_view(settings)) {
      const size_t equals = setting.find('=');
      const std::string_view value = CLI_utlStrTrim(setting.substr(equals + 1));
      if (value.empty()) continue;
      text.set(section, CLI_utlStrTrim(setting.substr(0, equals)), value);
      changed = true;
    }
    return changed;
  });
}

CommonSettings::CommonSettings() : file_(readFile(heldFilePlaces()->iniFile).value_or("")) {}

CommonSettings::~CommonSettings() { wipe(file_); }

String CommonSettings::text(std::string_view keyword, std::string_view fallback) const {
  return String(scanCommonSection(file_, keyword).value_or(fallback));
}

int32_t CommonSettings::number(std::string_view keyword, int32_t fallback) const {
  const String value = text(keyword);
  return value.empty() ? fallback : leadingInteger(value);
}

String CLI_iniScanCommonStr(std::string_view keyword, std::string_view fallback) {
  return CommonSettings().text(keyword, fallback);
}

int32_t CLI_iniScanCommonLong(std::string_view keyword, int32_t fallback) {
  return CommonSettings().number(keyword, fallback);
}

Secret CLI_iniReadSection(cliDbc&, std::string_view section) {
  const std::shared_ptr<const FilePlaces> places = heldFilePlaces();
  const SharedIniFile own = iniCache->find(places->usersIniFile);
  const SharedIniFile system = iniCache->find(places->iniFile);
  Secret pairs;
  const auto collect = [&](std::string_view name) {
    if (own != system) own->text.appendPairs(name, pairs);
    system->text.appendPairs(name, pairs);
  };
  collect(section);
  if (section != commonSection) collect(commonSection);
  return pairs;
}

std::optional<String> CLI_iniGetCachedFileName(size_t index) {
  const SharedIniFile file = iniCache->at(index - 1);
  if (!file || !file->wasRead) return std::nullopt;
  return file->path;
}

}  // namespace zn8
