// Any text as a statement, scanned for each server family with the scanner's rewrites switched on.
#include "blocks/handles.h"
#include "diag/diag.h"
#include "scan/scan.h"
#include "support/unit/blocks.h"

using namespace zn8;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the family and the settings; the rest is the statement.
  constexpr ServerType families[] = {
      ServerType::OpenV11,  ServerType::HostV12, ServerType::MidrangeV4, ServerType::AltHost,
      ServerType::Velmoran, ServerType::Derby,   ServerType::HostV5,     ServerType::OpenV8};
  const uint8_t choice = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  cliEnv env;
  StartedDbc dbc(env, 1);
  dbc.cliServerType = families[choice % std::size(families)];
  dbc.cliCapability.set(Capability::RowLimit);
  dbc.cliCapability.set(Capability::OptimizeFor);
  dbc.cliCapability.set(Capability::DetachHints);
  if (choice & 0x08) dbc.patchFlags.set(Patch2::RewriteBetween);
  if (choice & 0x10) dbc.flPatch1.set(Patch1::RewriteCount);
  if (choice & 0x20) dbc.options.iNamedParameterSupport = NamedParameters::On;
  if (choice & 0x40) dbc.doubleQuoteMode = DoubleQuoteMode::Patch2;
  if (choice & 0x80) dbc.cpLocalChar = 943;  // a page with two-byte characters
  dbc.iOptimizeForNRows = 5;
  // A CALL with literals is scanned as an escape clause at once, or marked for a later rescan.
  if (size % 2 == 0) dbc.cliCapability.set(Capability::DynamicCall);

  StartedStmt stmt(dbc, 0);
  stmt.stmtOptions.ulMaxRows = 7;
  cliDiagArea diag;
  ScanResult result;
  CLI_scnScanStatement(dbc, &stmt, text, dbc.cpLocalChar, true, result, diag);
  ScanResult native;
  CLI_scnNativeText(dbc, text, dbc.cpLocalChar, native, diag);
  return 0;
}
