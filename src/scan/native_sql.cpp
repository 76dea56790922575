// SQLNativeSql: the text that the driver would send for a statement, without preparing it.
#include "api/frame.h"
#include "api/util.h"
#include "scan/scan.h"

namespace zn8 {

// A text given to the UTF-16 entry point is scanned in the page that UTF-16 text is sent in; an
// 8-bit one in the application's code page.
SQLRETURN CLI_miscNativeSql(cliDbc& dbc, AppText in, const OutText& out) {
  out.setLength(0);
  if (auto rc = CLI_utlCheckStrLenArg(in, dbc.diag); failed(rc)) return rc;
  if (auto rc = CLI_utlCheckStrLenArg(out, dbc.diag); failed(rc)) return rc;
  if (auto rc = CLI_utlCheckNullArg(in.data(), dbc.diag); failed(rc)) return rc;

  const CodePage page = textPageOf(dbc, in);
  String text;
  if (auto rc = postText(dbc.diag, in.read(dbc, page, text)); failed(rc)) return rc;
  ScanResult result;
  if (auto rc = CLI_scnNativeText(dbc, text, page, result, dbc.diag); failed(rc)) return rc;
  // A CALL is described to the application as it wrote it.
  const std::string_view native =
      result.type == StmtType::Call ? std::string_view(text) : std::string_view(result.text);
  return postText(dbc.diag, out.write(dbc, native, page));
}

namespace {

SQLRETURN nativeSql(const ApiFunction& api, SQLHDBC hDbc, AppText in, const OutText& out,
                    SQLINTEGER* length) {
  return onConnection(
      {api, {Check::connected}}, hDbc,
      [&](TraceArgs& t) {
        t.handle("hDbc", hDbc)
            .text("szSqlStrIn", in)
            .integer("cbSqlStrIn", in.length())
            .pointer("szSqlStr", out.data())
            .integer("cbSqlStrMax", out.capacity())
            .pointer("pcbSqlStr", length)
            .outText("szSqlStr", out)
            .outInteger("pcbSqlStr", length);
      },
      [&](cliDbc& dbc) { return CLI_miscNativeSql(dbc, in, out); });
}

}  // namespace
}  // namespace zn8

using namespace zn8;

extern "C" {

SQLRETURN SQL_API SQLNativeSql(SQLHDBC hDbc, SQLCHAR* szSqlStrIn, SQLINTEGER cbSqlStrIn,
                               SQLCHAR* szSqlStr, SQLINTEGER cbSqlStrMax, SQLINTEGER* pcbSqlStr) {
  return nativeSql(Api::NativeSql, hDbc, AppText::narrow(szSqlStrIn, cbSqlStrIn).toTerminator(),
                   OutText::narrow(szSqlStr, cbSqlStrMax, pcbSqlStr), pcbSqlStr);
}

SQLRETURN SQL_API SQLNativeSqlW(SQLHDBC hDbc, SQLWCHAR* szSqlStrIn, SQLINTEGER cchSqlStrIn,
                                SQLWCHAR* szSqlStr, SQLINTEGER cchSqlStrMax,
                                SQLINTEGER* pcchSqlStr) {
  return nativeSql(Api::NativeSqlW, hDbc, AppText::wide(szSqlStrIn, cchSqlStrIn).toTerminator(),
                   OutText::wide(szSqlStr, cchSqlStrMax, pcchSqlStr), pcchSqlStr);
}

}  // extern "C"
