// Any bytes as an ini file and as the driver configuration file.
#include <cstdlib>

#include "config/ini_text.h"
#include "platform/cfg/cfg.h"

using namespace zn8;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = asText({data, size});
  scanCommonSection(text, "Trace");

  IniText ini(text);
  for (const String& section : ini.sectionNames()) {
    Secret pairs;
    ini.appendPairs(section, pairs);
    IniText().copySection(ini, section);
    for (const String& keyword : ini.keywords(section)) {
      ini.value(section, keyword);
      ini.erase(section, keyword);
    }
  }
  // Whatever the file held, a value that is written can be read back.
  ini.set("common", "Key", "value");
  if (IniText(ini.text().view()).value("COMMON", "KEY") != "value") std::abort();

  rccFault fault;
  if (const auto config = rccConfig::parse(text, fault)) {
    for (const rccDSNEntry& entry : config->dataSources) config->getParamsForDSN(entry);
  }
  return 0;
}
