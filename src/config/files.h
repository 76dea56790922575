// The ini files, the driver configuration file, and where they lie. All of it is safe to call from
// any thread, and before an environment exists.
#pragma once

#include <zn8cli.h>

#include <optional>
#include <string_view>

#include "blocks/process.h"
#include "blocks/secret.h"
#include "platform/cfg/cfg.h"
#include "platform/os/memory.h"

namespace zn8 {

struct cliDbc;
struct cliDiagArea;
struct TraceConfiguration;
struct TraceFiles;

// ---- Locations. None of them need exist. ----

// These two names stand for the files in the ini directory; any other name is a path.
inline constexpr std::string_view iniFileName = "zn8cli.ini";
inline constexpr std::string_view optFileName = "zn8cli.opt";

String CLI_utlGetIniDir();
// Where the ini files lie is looked for when an environment is made, and kept until the last
// environment has been freed; these are called then.
void rememberFileLocations();
void forgetFileLocations() noexcept;
// The places as they were kept, or as they are now when no environment keeps them; held by the
// caller while it reads them, so that a path is read where it lies.
struct FilePlaces {
  String iniDirectory, userDirectory, installedCfgFile;
  String iniFile, optFile, usersIniFile;  // zn8cli.ini and zn8cli.opt there, the user's zn8cli.ini
};
std::shared_ptr<const FilePlaces> heldFilePlaces();
// Where the user's own copies lie; the ini directory for a user without a home.
String sqloGetUserPath();
// The user's own copy of a file named as it lies in the ini directory.
String usersCopyPath(std::string_view file);
// The path of zn8cli.opt for that name, and of zn8cli.ini for any other.
String CLI_utlGetIniPath(std::string_view file = iniFileName);
String CLI_utlGetCfgFilePath();
String CLI_utlGetAppDataPath();
String CLI_utlGetInstallPath();
String CLI_utlGetInstallBinPath();
std::string_view CLI_utlGetDriverTypeName();

// ---- Ini files ----

inline constexpr std::string_view commonSection = "COMMON";

// Which copy of a file is meant.
enum class IniScope : int16_t { Both = 0, User = 1, System = 2 };

// A keyword's value; an empty one is absent. A section of the user's copy hides the system's.
std::optional<String> iniValue(std::string_view file, std::string_view section,
                               std::string_view keyword, IniScope scope = IniScope::Both);
int32_t iniNumber(std::string_view file, std::string_view section, std::string_view keyword,
                  int32_t fallback, IniScope scope = IniScope::Both);
Vector<String> iniSections(std::string_view file, IniScope scope = IniScope::Both);
// Sets a keyword, or deletes it when the value is blank. False when the file can't be rewritten.
bool iniWrite(std::string_view file, std::string_view section, std::string_view keyword,
              std::string_view value, IniScope scope = IniScope::System);

// A keyword of [COMMON], straight from the system's zn8cli.ini as it is now.
String CLI_iniScanCommonStr(std::string_view keyword, std::string_view fallback = {});
int32_t CLI_iniScanCommonLong(std::string_view keyword, int32_t fallback);

// The system's zn8cli.ini as it is now, read once for several keywords of its [COMMON]; wiped
// when it goes.
class CommonSettings {
 public:
  CommonSettings();
  ~CommonSettings();
  CommonSettings(const CommonSettings&) = delete;
  CommonSettings& operator=(const CommonSettings&) = delete;

  String text(std::string_view keyword, std::string_view fallback = {}) const;
  int32_t number(std::string_view keyword, int32_t fallback) const;

 private:
  String file_;
};

// ---- The trace's settings ----

// Hands the trace its keywords as the ini cache has them, and the files that its header names;
// each new environment does, and the trace switches as they say.
SQLRETURN CLI_iniHandTraceSettings();
// The trace's keywords as the system's zn8cli.ini stands now, past its cache, and the files;
// from then on each new environment hands the trace them so.
TraceConfiguration traceConfigurationOfFile();
// The files that a trace's header names, for a trace that SQL_ATTR_TRACE switches on.
TraceFiles traceFiles();

// The lines of a section of zn8cli.ini (its name in upper case), then those of [COMMON], as
// keyword=value pairs ended by ";". Empty when there is neither.
Secret CLI_iniReadSection(cliDbc& dbc, std::string_view section);

// The path of a file in the cache (from 1), if it could be read. CLI_iniTerm empties the cache.
std::optional<String> CLI_iniGetCachedFileName(size_t index);

// An environment setting of a Velmoran server.
std::optional<String> CLI_iniGetEnvValue(std::string_view name);

// ---- The driver configuration file ----

// The file as it is now; nothing, with the reason logged, when it can't be used.
std::optional<rccConfig> CLI_rccGetConfig();

// The file's text without its reroute (ACR) sections, which are all that a reload may change; a
// missing file is an empty text. Nothing when the file can't be read.
std::optional<String> CLI_rccTextOutsideReroute();

// Both of the above from one reading of the file, for a connect that wants both: the one that a
// `ConnectReadsConfigFileOnce` scope kept, if there is one.
struct rccConfigAndText {
  std::optional<rccConfig> config;
  std::optional<String> textOutsideReroute;
};
rccConfigAndText CLI_rccGetConfigAndText(cliDbc& dbc);

// While it lives, the connection's connect reads the file once: its keywords and its alternate
// servers come from the same reading. The text goes, wiped, at its end.
class ConnectReadsConfigFileOnce {
 public:
  explicit ConnectReadsConfigFileOnce(cliDbc& dbc);
  ConnectReadsConfigFileOnce(const ConnectReadsConfigFileOnce&) = delete;
  ConnectReadsConfigFileOnce& operator=(const ConnectReadsConfigFileOnce&) = delete;
  ~ConnectReadsConfigFileOnce();

 private:
  cliDbc& dbc_;
};

std::optional<String> CLI_rccGetTraceStartupSize();
std::optional<String> CLI_rccGetDiagLevel();
// The monitoring library that the file names.
std::optional<String> CLI_rccGetMonitorLibrary();
std::optional<String> CLI_rccGetDumpSQLCodesInterval();

// Appends the file's data sources that `names` lacks. SQL_NO_DATA when there is none.
SQLRETURN CLI_rccGetDSNList(Vector<String>& names);

// The parameters that apply to the connection's latest connect; the second takes them from a file
// that its caller has read.
std::optional<rccList> CLI_rccGetConnParams(const cliDbc& dbc);
std::optional<rccList> CLI_rccGetConnParams(const cliDbc& dbc, const rccConfig& config);

// Gives `text` the keyword=value pairs that the configuration file holds for a data source or a
// database (either may be empty), at the host and port of `dbc.serverAddress`. Posts its errors.
SQLRETURN CLI_rccBuildConnStr(cliDbc& dbc, std::string_view dataSource, std::string_view database,
                              Secret& text);

// The trace-refresh thread, which reads Trace from the ini file at each interval and switches the
// trace on or off. Started once in the process; the stop waits for its end, so the caller holds no
// latch that the thread may wait for.
SQLRETURN CLI_utlStartTraceRefreshThread(int32_t seconds, cliDiagArea& diag);
void CLI_utlStopTraceRefreshThread();

}  // namespace zn8
