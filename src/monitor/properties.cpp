// What the monitor is told of the client machine, the driver and itself when a connect completes.
#include <algorithm>
#include <cstring>

#include "blocks/handles.h"
#include "config/files.h"
#include "monitor/library.h"
#include "monitor/monitor.h"
#include "platform/nls/nls.h"
#include "platform/os/os.h"
#include "platform/text.h"

namespace zn8 {
namespace {

constexpr size_t longestProperties = 1023;
constexpr std::string_view unknown = "null";
constexpr std::string_view noTerritory = "US";
constexpr int32_t installPathMissing = -1;

// Appends pieces while they fit: a text that is full loses every later piece, its closing brace
// among them.
class BoundedText {
 public:
  void append(std::string_view piece) {
    if (text_.size() >= longestProperties) return;
    text_ += piece.substr(0, longestProperties - text_.size());
  }
  void property(std::string_view name, std::string_view value) {
    if (!first_) append(", ");
    first_ = false;
    append(name);
    append("=");
    append(value);
  }
  String take() { return std::move(text_); }

 private:
  String text_;
  bool first_ = true;
};

std::string_view fixed(const char* field, size_t size) { return {field, strnlen(field, size)}; }

String environmentOrNull(const char* name) {
  const auto value = environmentValue(name);
  return value && !value->empty() ? String(*value) : String(unknown);
}

bool isLetters(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) {
    return asciiUpper(c) >= 'A' && asciiUpper(c) <= 'Z';
  });
}

String localeLanguage() {
  const std::string_view locale = environmentLocale();
  const std::string_view language = locale.substr(0, locale.find_first_of("_.@"));
  return isLetters(language) ? String(language) : String(unknown);
}

String localeCountry() {
  const std::string_view locale = environmentLocale();
  const size_t underscore = locale.find('_');
  if (underscore == std::string_view::npos) return String(noTerritory);
  const std::string_view rest = locale.substr(underscore + 1);
  const std::string_view territory = rest.substr(0, rest.find_first_of(".@"));
  return territory.size() == 2 && isLetters(territory) ? String(territory) : String(noTerritory);
}

String installPath() {
  String path = CLI_utlGetInstallPath();
  if (!path.empty()) return path;
  return concat("[ Install Path:  Error obtaining install path ( zrc = ", installPathMissing,
                " ) ]");
}

String infoTokens() {
  return concat("'", CLI_utlGetDriverTypeName(), "' '", driverProductLevel, "' '",
                driverModuleToken, "' '", driverPlatformName, "' 'Fixpack ", driverFixpack, "' '",
                driverLevelIdentifier, "'");
}

}  // namespace

String CLI_cscBuildDriverProperties(const MonitorLibrary& library) {
  const OsInfo system = operatingSystem();
  const String encoding = localeCharacterSet();
  const cscGlobalRecord& global = *library.global;
  BoundedText text;
  text.append("{");
  text.property("file.encoding", encoding);
  text.property("file.separator", "/");
  text.property("line.separator", "\n");
  text.property("os.arch", system.machine);
  text.property("os.encoding", encoding);
  text.property("os.name", system.name);
  text.property("os.version", concat(system.release, ".", system.version));
  text.property("path.separator", ":");
  text.property("user.country", localeCountry());
  const String directory = currentDirectory();
  text.property("user.dir", directory.empty() ? unknown : directory);
  text.property("user.home", environmentOrNull("HOME"));
  text.property("user.language", localeLanguage());
  const String user = userName();
  text.property("user.name", user.empty() ? unknown : user);
  text.property("user.timezone", environmentOrNull("TZ"));
  text.property("driver.install.path", installPath());
  text.property("driver.info.tokens", infoTokens());
  text.property("csc.library", fixed(global.configuredName, sizeof global.configuredName));
  text.property("csc.name", fixed(global.libraryName, sizeof global.libraryName));
  text.property("csc.version", fixed(global.libraryVersion, sizeof global.libraryVersion));
  text.append("}");
  return text.take();
}

}  // namespace zn8
