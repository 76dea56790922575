// Where the driver's files lie.
#include <mutex>
#include <string>

#include "blocks/strings.h"
#include "config/files.h"
#include "platform/os/os.h"

namespace zn8 {
namespace {

constexpr std::string_view cfgFileName = "zn8kalvent.cfg";
constexpr std::string_view cfgDirectory = "cfg";

// A variable that is empty counts as not set.
std::optional<std::string_view> setting(const char* name) {
  const auto value = environmentValue(name);
  return value && !value->empty() ? value : std::nullopt;
}

// The installation's own places, which stay as they are while the library is loaded; outside the
// pools, as they outlast the environments.
struct InstalledPlaces {
  std::string directory, iniFile, cfgFile;
};

const InstalledPlaces& installed() {
  static const InstalledPlaces places = [] {
    const String directory(ossDirectoryName(driverPath()));
    return InstalledPlaces{std::string(directory), std::string(joinPath(directory, iniFileName)),
                           std::string(joinPath(joinPath(directory, cfgDirectory), cfgFileName))};
  }();
  return places;
}

String sqloInstallPath() { return String(installed().directory); }

String installedCfg(std::string_view name) {
  return joinPath(joinPath(sqloInstallPath(), cfgDirectory), name);
}

// The first that can be read, or else the last.
String chooseCfgFile(std::string_view candidates) {
  String path;
  while (!candidates.empty()) {
    const size_t length = std::min(candidates.find(';'), candidates.size());
    const std::string_view entry = CLI_utlStrTrim(candidates.substr(0, length));
    candidates.remove_prefix(std::min(length + 1, candidates.size()));
    if (entry.empty()) continue;

    path = entry.starts_with('.') || entry.starts_with('/') ? String(entry) : installedCfg(entry);
    if (ossIsDirectory(path)) path = joinPath(path, cfgFileName);
    if (File(path, File::Mode::Read)) break;
  }
  return path;
}

}  // namespace

String CLI_utlGetAppDataPath() { return "/etc/zn8cli"; }

namespace {

String iniDirectoryNow() {
  if (const auto directory = setting("ZN8_CLI_INI_PATH")) return String(*directory);
  if (ossIsFile(installed().iniFile)) return String(installed().directory);
  return joinPath(CLI_utlGetAppDataPath(), cfgDirectory);
}

// The configuration file where no variable names one.
String installedCfgFileNow() {
  if (ossIsFile(installed().cfgFile)) return String(installed().cfgFile);
  return joinPath(joinPath(CLI_utlGetAppDataPath(), cfgDirectory), cfgFileName);
}

String userDirectoryNow() {
  if (const auto directory = setting("XDG_CONFIG_HOME")) return joinPath(*directory, "zn8cli");
  if (const auto home = setting("HOME")) return joinPath(*home, ".config/zn8cli");
  return iniDirectoryNow();
}

// Where the ini files lie, as the variables and the installation said when the last environment
// was made, and the configuration file where no variable names one: a connect asks a dozen times,
// so the files' whole paths are kept beside their directories. Without an environment each asks
// afresh.
FilePlaces placesNow() {
  FilePlaces places{iniDirectoryNow(), userDirectoryNow(), installedCfgFileNow(), {}, {}, {}};
  places.iniFile = joinPath(places.iniDirectory, iniFileName);
  places.optFile = joinPath(places.iniDirectory, optFileName);
  places.usersIniFile = joinPath(places.userDirectory, iniFileName);
  return places;
}

class RememberedPlaces {
 public:
  void remember() {
    std::shared_ptr<const FilePlaces> found = makeShared<FilePlaces>(placesNow());
    const std::lock_guard guard(latch_);
    places_ = std::move(found);
  }
  void forget() noexcept {
    std::shared_ptr<const FilePlaces> gone;
    const std::lock_guard guard(latch_);
    gone.swap(places_);
  }
  std::shared_ptr<const FilePlaces> held() {
    {
      const std::lock_guard guard(latch_);
      if (places_) return places_;
    }
    return makeShared<FilePlaces>(placesNow());
  }
  String recalled(String FilePlaces::*place) {
    {
      const std::lock_guard guard(latch_);
      if (places_) return (*places_).*place;
    }
    return placesNow().*place;
  }

 private:
  std::mutex latch_;
  std::shared_ptr<const FilePlaces> places_;
};

Lasting<RememberedPlaces> places;

}  // namespace

void rememberFileLocations() { places->remember(); }

void forgetFileLocations() noexcept { places->forget(); }

std::shared_ptr<const FilePlaces> heldFilePlaces() { return places->held(); }

String CLI_utlGetIniDir() { return places->recalled(&FilePlaces::iniDirectory); }

String sqloGetUserPath() { return places->recalled(&FilePlaces::userDirectory); }

String CLI_utlGetIniPath(std::string_view file) {
  return places->recalled(file == optFileName ? &FilePlaces::optFile : &FilePlaces::iniFile);
}

String usersCopyPath(std::string_view file) {
  if (file == iniFileName) return places->recalled(&FilePlaces::usersIniFile);
  return joinPath(sqloGetUserPath(), file);
}

String CLI_utlGetCfgFilePath() {
  if (const auto candidates = setting("ZN8_CLI_CFG_PATH")) return chooseCfgFile(*candidates);
  return places->recalled(&FilePlaces::installedCfgFile);
}

String CLI_utlGetInstallPath() {
  const auto given = setting("ZN8_CLI_DRIVER_INSTALL_PATH");
  return given ? String(*given) : sqloInstallPath();
}

String CLI_utlGetInstallBinPath() { return joinPath(CLI_utlGetInstallPath(), "bin/"); }

// The edition is told by the licence notice that only the full package installs.
std::string_view CLI_utlGetDriverTypeName() {
  const String notice =
      joinPath(joinPath(CLI_utlGetInstallPath(), "license"), "kalvent_notices.rtf");
  return ossIsFile(notice) ? "JVQ Kalvent Package" : "JVQ Kalvent For ODBC and CLI";
}

std::optional<String> CLI_iniGetEnvValue(std::string_view name) {
  constexpr size_t maxLength = 255;
  const auto value = setting(String(name).c_str());
  if (!value || value->size() > maxLength) return std::nullopt;
  return String(*value);
}

}  // namespace zn8
