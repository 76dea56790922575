// Any text as a connection string, taken as far as the point where the connect would begin.
#include "blocks/handles.h"
#include "blocks/text.h"
#include "config/processing.h"
#include "support/unit/blocks.h"

using namespace zn8;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cliEnv env;
  StartedDbc dbc(env, 1);
  SQLCHAR completed[64];
  SQLSMALLINT length = 0;
  OutText out = OutText::narrow(completed, sizeof completed, &length);
  const ConnectArguments arguments{.connStrIn = asText({data, size}), .connStrOut = &out};

  KeywordProcessing processing(dbc, arguments, false);
  if (readKeywords(processing) == SQL_SUCCESS && !failed(settleAddress(processing)) &&
      !failed(checkCertificateKeywords(processing))) {
    writeOutputString(processing);
  }
  return 0;
}
