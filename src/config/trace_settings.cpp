// What config hands the trace: its keywords from [COMMON] of zn8cli.ini, and the files that its
// header names.
#include <atomic>

#include "config/files.h"
#include "config/ini_text.h"
#include "platform/os/os.h"
#include "platform/text.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

// Set once the refresh thread has read the trace's keywords from the file: from then on they come
// from the file as it stands, never from the cache.
constinit std::atomic<bool> readsTheFile = false;

// The keywords as `valueOf` reads them. Without Trace they open no trace, so the others aren't
// read, and no header needs the files, among them the driver's own path, which is looked up once
// and then kept.
TraceConfiguration configurationOf(bool fromFile, const auto& valueOf) {
  TraceConfiguration configuration;
  configuration.fromFile = fromFile;
  static_assert(traceKeywords[0] == "Trace");
  configuration.keywords[0] = valueOf(traceKeywords[0]);
  if (configuration.keywords[0].empty()) return configuration;
  for (size_t i = 1; i < std::size(traceKeywords); ++i) {
    configuration.keywords[i] = valueOf(traceKeywords[i]);
  }
  // The files after the keywords, which have filled the cache.
  configuration.files = traceFiles();
  return configuration;
}

TraceConfiguration traceConfigurationOfCache() {
  return configurationOf(false, [](std::string_view keyword) {
    return iniValue(iniFileName, commonSection, keyword).value_or("");
  });
}

}  // namespace

TraceFiles traceFiles() {
  TraceFiles files;
  for (size_t i = 0; i < files.ini.size(); ++i) files.ini[i] = CLI_iniGetCachedFileName(i + 1);
  if (String path = CLI_utlGetCfgFilePath(); ossIsFile(path)) files.configuration = std::move(path);
  files.installPath = CLI_utlGetInstallPath();
  const bool withoutEncryption =
      ossIsFile(joinPath(CLI_utlGetInstallBinPath(), "crypto_not_installed"));
  files.driverType =
      concat(CLI_utlGetDriverTypeName(), withoutEncryption ? " - Without Encryption" : "");
  return files;
}

SQLRETURN CLI_iniHandTraceSettings() {
  return CLI_utlTraceReadSettings(readsTheFile ? traceConfigurationOfFile()
                                               : traceConfigurationOfCache());
}

TraceConfiguration traceConfigurationOfFile() {
  readsTheFile = true;
  String text = readFile(CLI_utlGetIniPath()).value_or("");
  TraceConfiguration configuration = configurationOf(true, [&](std::string_view keyword) {
    return String(scanCommonSection(text, keyword).value_or(""));
  });
  wipe(text);
  return configuration;
}

}  // namespace zn8
