// The lines at the top of a trace, which say what wrote it and which files it was set up from.
#include "blocks/process.h"
#include "platform/text.h"
#include "trace/record.h"

namespace zn8 {
namespace {

// Builds the block of bracketed lines that opens a trace and returns it as one string.
// CLI_utlTraceHeader puts the process and thread first, then sends labelled values through line,
// which aligns them, and leaves the ini and configuration files to fileLines.
constexpr std::string_view platformName = driverPlatformName;
constexpr std::string_view productLevel = driverProductLevel;
constexpr std::string_view levelIdentifier = driverLevelIdentifier;
constexpr std::string_view driverVersion = "10.01.0000";

String line(std::string_view label, std::string_view value) {
  constexpr size_t labelWidth = 27;
  String padded(label);
  // The maximum keeps resize from cutting a label longer than 27; "Date & Time:" has 12 characters
  // and gets 15 blanks.
  padded.resize(std::max(label.size(), labelWidth), ' ');
  return concat("[ ", padded, value, " ]\n");
}

String fileLines(const TraceFiles& files) {
  const auto& [first, second] = files.ini;
  String lines;
  if (first) lines += line("zn8cli.ini Location:", *first);
  if (second) lines += line("zn8cli.ini Location2:", *second);
  // Tested before the configuration file is added, whose line would otherwise hide that neither
  // ini file was read.
  if (lines.empty()) {
    lines = line("zn8cli.ini Location:",
                 concat("Error obtaining the install path ( rc = ", SQL_NO_DATA, " )"));
  }
  if (files.configuration) {
    // Carries its own blanks, so a change of labelWidth doesn't move this value.
    lines += concat("[ zn8kalvent.cfg Location:  ", *files.configuration, " ]\n");
  }
  return lines;
}

}  // namespace

String CLI_utlTraceHeader(const TraceFiles& files) {
  return concat(
      "\n\n[ Process: ", processId(), ", Thread: ", threadId(), " ]\n",
      line("Date & Time:", sqlotims(sqloGetGMTTime())),
      line("Product:", concat(platformName, ' ', productLevel)),
      line("Level Identifier:", levelIdentifier), line("CLI Driver Version:", driverVersion),
      line("Informational Tokens:", concat('"', productLevel, R"(",")", driverModuleToken, R"(",")",
                                           platformName, R"(","Fixpack )", driverFixpack, '"')),
      line("Install Path:", files.installPath), fileLines(files),
      line("CLI Driver Type:", files.driverType), "\n\n");
}

}  // namespace zn8
