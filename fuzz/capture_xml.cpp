// Any bytes as an XML capture document, read for capture and for execution and written again.
#include <cstdlib>

#include "capture/xml.h"

using namespace zn8;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = asText({data, size});
  cliCoCaptureDoc record("fuzz.xml");
  bool created = false;
  bool versionFault = false;
  if (coParseDocument(record.path, text, record.document, created, versionFault)) {
    // A refused file leaves no document behind.
    if (record.document.first_child()) std::abort();
    return 0;
  }
  if (created) return 0;
  record.hasDocument = true;
  record.source = String(text);
  coLoadSurvivingValues(record);
  if (const auto fault = CLI_coReadStatementSets(record, {true, true})) {
    // A fault names its file, and a refused read changes no table.
    if (fault->file != "fuzz.xml" || record.capturedStatements.size() != 0) std::abort();
    if (record.executionTables) std::abort();
  }
  return 0;
}
