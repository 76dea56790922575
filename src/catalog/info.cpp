// SQLGetInfo: the tables' answers as the connection's settings change them, and the computed ones.
#include <cstdio>
#include <cstring>
#include <span>

#include "api/exported.h"
#include "api/frame.h"
#include "api/handle_table.h"
#include "api/util.h"
#include "blocks/secret.h"
#include "catalog/catalog.h"
#include "catalog/info_tables.h"
#include "config/files.h"
#include "config/keyword.h"
#include "convert/convert.h"
#include "descr/descr.h"
#include "exec/exec.h"
#include "platform/drda/drda.h"
#include "platform/os/os.h"

namespace zn8 {
namespace {

// Answers an application's questions about the driver, the connection and its server. getInfo
// takes both exported forms: the few types that describe the driver alone are answered without a
// connection, the rest go to CLI_qryGetInfo. That asks the number table, then the text table, then
// computedInfo, and the first that knows the type answers; table values pass through an `adjusted`
// overload that fits them to the connection. InfoAnswer writes each answer and remembers its kind,
// which the trace needs to read the buffer back.
constexpr std::string_view driverVersion = "10.05.0006";
constexpr std::string_view buildLevel = "s170110";
constexpr std::string_view instanceName = "ZN8";

// CLI_qryGetInfo turns this type into SQL_OJ_CAPABILITIES before any lookup, so the tables need no
// row for it.
constexpr SQLUSMALLINT odbc2OuterJoinCapabilities = 65003;
// One of the types that describesTheDriver lists, so it is answered without a connection.
constexpr SQLUSMALLINT driverFeatures = 2569;
constexpr SQLUSMALLINT firstTypeLimit = 1250;  // the longest value of each of these, in turn
// The order is the numbering: type 1250 asks for SQLDD_LVCSBCS, 1253 for SQLDD_LVCDBCS and 1255
// for SQLDD_FCDBCS. An entry put in the middle would shift the types after it.
constexpr SqlddType limitedTypes[] = {SQLDD_LVCSBCS, SQLDD_VCSBCS, SQLDD_FCSBCS,
                                      SQLDD_LVCDBCS, SQLDD_VCDBCS, SQLDD_FCDBCS};

// The application's buffer, and what has been put in it.
struct InfoAnswer {
  OutText out;
  bool isText = false;
  // Stays 0 until a number is written; trace() goes by it to choose how to read the buffer.
  size_t width = 0;  // of a number

  // With a null buffer nothing is copied, but the width and the length are still set, so the
  // application learns the size. The capacity plays no part: a number is written whole.
  SQLRETURN bytes(const void* value, size_t size) {
    if (out.data() != nullptr) std::memcpy(out.data(), value, size);
    width = size;
    out.setLength(static_cast<SQLLEN>(size));
    return SQL_SUCCESS;
  }
  // The C++ type of the argument decides how many bytes the application's buffer receives, so a
  // caller must pass the exact width that the info type calls for.
  template <class T>
  SQLRETURN value(T answer) {
    return bytes(&answer, sizeof answer);
  }
  // Without a buffer the call only asks for the length, and the outcome's code is returned as it
  // is; with one, postText also gets the connection's diagnostics to post to.
  SQLRETURN text(cliDbc& dbc, std::string_view answer) {
    isText = true;
    const bool lengthOnly = out.data() == nullptr;
    const TextOutcome written = out.write(dbc, answer, dbc.cpLocalChar);
    return lengthOnly ? written.rc() : postText(dbc.diag, written);
  }

  // Reads the answer back by what was written: text, a 2-byte or a 4-byte number. Any other width
  // is traced as a pointer, such as the 8 bytes of a double, or 0 when nothing was written through
  // this object.
  void trace(TraceArgs& t) const {
    if (isText) {
      t.outText("rgbInfoValue", out);
    } else if (width == sizeof(SQLSMALLINT)) {
      t.outInteger("rgbInfoValue", static_cast<SQLSMALLINT*>(out.data()));
    } else if (width == sizeof(SQLINTEGER)) {
      t.outInteger("rgbInfoValue", static_cast<SQLINTEGER*>(out.data()));
    } else {
      t.pointer("rgbInfoValue", out.data());
    }
    t.integer("cbInfoValueMax", out.capacity()).outInteger("pcbInfoValue", out.lengthPtr());
  }
};

// ---- Numbers ----

// A cursor that scrolls is of use only through a function that scrolls it.
bool canScroll() {
  // Either function will do, the ODBC 3 one or the ODBC 2 one.
  return CLI_apiIsExported(SQL_API_SQLFETCHSCROLL) || CLI_apiIsExported(SQL_API_SQLEXTENDEDFETCH);
}

// Fits the cursor answers to what the server and the driver's exports allow together. If neither
// scrolling function is exported, every flag below is false, and the static, keyset and dynamic
// attributes all come out as 0.
uint32_t adjustedForCursors(const cliDbc& dbc, SQLUSMALLINT type, uint32_t value) {
  // Every orientation but the ODBC 2 resume, which no fetch takes.
  constexpr uint32_t everyDirection = SQL_FD_FETCH_NEXT | SQL_FD_FETCH_FIRST | SQL_FD_FETCH_LAST |
                                      SQL_FD_FETCH_PRIOR | SQL_FD_FETCH_ABSOLUTE |
                                      SQL_FD_FETCH_RELATIVE | SQL_FD_FETCH_BOOKMARK;
  constexpr uint32_t scrollingKinds = SQL_SO_KEYSET_DRIVEN | SQL_SO_DYNAMIC | SQL_SO_STATIC;
  const bool scrollable = canScroll();
  const bool scrolls = scrollable && dbc.can(Capability::ScrollStatic);
  const bool keyset = scrollable && dbc.hasKeysetCursors();
  // A keyset-driven cursor that comes only over a query FOR UPDATE: the table says what it does.
  const bool keysetForUpdate = scrollable && dbc.hasKeysetCursorsForUpdate();
  const bool dynamic = scrollable && dbc.can(Capability::DynamicCursors);
  // Adds bits only for a keyset cursor that needs no FOR UPDATE; withAnyKeyset below accepts both
  // kinds.
  const auto withKeyset = [&](uint32_t more) { return keyset ? value | more : value; };
  const auto withAnyKeyset = [&](uint32_t more) {
    return keyset || keysetForUpdate ? value | more : value;
  };
  switch (type) {
    // Replaces the table's value instead of adding to it.
    case SQL_FETCH_DIRECTION: return scrolls ? everyDirection : value;
    case SQL_STATIC_CURSOR_ATTRIBUTES1:
    case SQL_STATIC_CURSOR_ATTRIBUTES2: return scrolls ? value : 0;
    case SQL_KEYSET_CURSOR_ATTRIBUTES1:
    case SQL_KEYSET_CURSOR_ATTRIBUTES2: return keyset || keysetForUpdate ? value : 0;
    case SQL_DYNAMIC_CURSOR_ATTRIBUTES1:
    case SQL_DYNAMIC_CURSOR_ATTRIBUTES2: return dynamic ? value : 0;
    // Each kind that a cursor of this server opens as.
    case SQL_SCROLL_OPTIONS:
      // The three scrolling kinds are cleared and set anew, and the other bits are the table's.
      // For example, SQL_SO_FORWARD_ONLY | SQL_SO_STATIC is 0x11; with keyset cursors only, it is
      // cut to 0x01 and becomes 0x13, since a keyset server reports static as well.
      return (value & ~scrollingKinds) | (keyset || keysetForUpdate ? SQL_SO_KEYSET_DRIVEN : 0) |
             (scrolls || keyset ? SQL_SO_STATIC : 0) | (dynamic ? SQL_SO_DYNAMIC : 0);
    case SQL_SCROLL_CONCURRENCY: return withAnyKeyset(SQL_SCCO_OPT_VALUES);
    case SQL_POS_OPERATIONS:
      return withKeyset(SQL_POS_POSITION | SQL_POS_REFRESH | SQL_POS_UPDATE | SQL_POS_DELETE |
                        SQL_POS_ADD);
    case SQL_GETDATA_EXTENSIONS: return withKeyset(SQL_GD_BLOCK);
    // The driver's bookmarks are row numbers, good for as long as the cursor is open.
    case SQL_BOOKMARK_PERSISTENCE:
      // A server with static scrolling but no keysets gains the scroll bit alone.
      return withKeyset(SQL_BP_DELETE | SQL_BP_TRANSACTION | SQL_BP_UPDATE | SQL_BP_SCROLL) |
             (scrolls ? SQL_BP_SCROLL : 0);
    case SQL_CURSOR_COMMIT_BEHAVIOR:
      // Goes by the connection's statement defaults: without hold, the answer is SQL_CB_CLOSE
      // whatever the table says.
      return dbc.options.stmtDefaults.stmtDefaultWord.has(CursorAttr::WithHold) ? value
                                                                                : SQL_CB_CLOSE;
    default: return value;
  }
}

// Matches version and release exactly: 11.50 and 11.70 have their own masks, and a release between
// them, such as 11.60, gets the table's value.
uint32_t velmoranStringFunctions(const cliDbc& dbc, uint32_t otherwise) {
  constexpr struct {
    int16_t version, release;
    uint32_t functions;
  } releases[] = {{11, 50, 0x700D19}, {11, 70, 0x700F1D}};
  for (const auto& row : releases) {
    if (row.version == dbc.serverVersion && row.release == dbc.serverRelease) return row.functions;
  }
  return otherwise;
}

// Settings of the connection or the environment come first; a type not named here goes on to
// adjustedForCursors, so a new case here hides one for the same type there.
uint32_t adjusted(const cliDbc& dbc, SQLUSMALLINT type, uint32_t value) {
  constexpr uint32_t locationLength = 16;
  const bool locationIsCatalog = dbc.patchFlags.has(Patch2::ReportCatalogLocation);
  switch (type) {
    // This and the default isolation below change on the same condition, so a database without a
    // log reports no transactions and no default level together.
    case SQL_TXN_CAPABLE: return dbc.keepsNoLog() ? SQL_TC_NONE : value;
    case SQL_DEFAULT_TXN_ISOLATION: return dbc.keepsNoLog() ? 0 : value;
    // Only the levels that SQL_ATTR_TXN_ISOLATION takes as asked: a database that keeps no log
    // gives every other as read uncommitted.
    case SQL_TXN_ISOLATION_OPTION: return value & dbc.txnIsolationOptions.bits();
    case SQL_STRING_FUNCTIONS:
      return dbc.serverIs(ServerType::Velmoran) ? velmoranStringFunctions(dbc, value) : value;
    case SQL_BATCH_SUPPORT:
      return dbc.can(Capability::ProcResultSets) ? value | SQL_BS_SELECT_PROC : value;
    case SQL_PARAM_ARRAY_ROW_COUNTS:
      return dbc.options.iParcBatch == SQL_TRUE ? SQL_PARC_BATCH : value;
    // Needs both the connection's permission and a driver that can run calls asynchronously; the
    // statement limit below asks only for the second.
    case SQL_ASYNC_MODE: return dbc.fAsyncAllowed && CLI_asyncAvailable() ? value : SQL_AM_NONE;
    case SQL_MAX_ASYNC_CONCURRENT_STATEMENTS: return CLI_asyncAvailable() ? value : 0;
    case SQL_OJ_CAPABILITIES: return dbc.patchFlags.has(Patch2::NoOuterJoins) ? 0 : value;
    // The location and the name length depend on one patch flag and must change together.
    case SQL_CATALOG_LOCATION: return locationIsCatalog ? SQL_CL_START : value;
    case SQL_MAX_CATALOG_NAME_LEN: return locationIsCatalog ? locationLength : value;
    default: return adjustedForCursors(dbc, type, value);
  }
}

bool isOneOf(CodePage page, std::span<const CodePage> pages) {
  return std::ranges::count(pages, page) != 0;
}

// The pages that a conversion's growth depends on, by the rule that each takes below.
constexpr CodePage ucs2Pages[] = {13490, 17586};  // UCS-2 under its other numbers
constexpr CodePage utf32Pages[] = {1232, 1234};
// Tested apart from isUnicode16, and only as a source.
constexpr CodePage cpUtf16Other = 1204;
// Tested only as a source, when the target is UTF-32.
constexpr CodePage cpUtf32Other = 1236;
constexpr CodePage eucPages[] = {954, 964};
constexpr CodePage gb18030Pages[] = {1392, 5488};
constexpr CodePage multiBytePages[] = {932,  942,  943,  949,  950,  970, 1363,
                                       1375, 1381, 1383, 1386, 1394, 5039};

// By how much a text can grow when it is converted.
double conversionFactor(CodePage source, CodePage target) {
  const auto isUnicode16 = [](CodePage page) { return isUtf16(page) || isOneOf(page, ucs2Pages); };
  const auto isUtf32 = [](CodePage page) { return isOneOf(page, utf32Pages); };
  const bool wideSource = isUnicode16(source) || source == cpUtf16Other;

  // Page 0 counts as no conversion, like two equal pages.
  if (source == target || source == 0 || target == 0) return 1;
  if (target == cpUtf8) {
    if (source == cpLatin1 || isUnicode16(source)) return 2;
    return isUtf32(source) ? 1 : 3;
  }
  if (isOneOf(target, eucPages)) return 2;
  if (isUnicode16(target)) return wideSource ? 1 : 2;
  if (isUtf32(target)) {
    if (wideSource) return 2;
    // A source that is neither UTF-16 nor UTF-32 may have one byte for a character, which takes
    // four in UTF-32.
    return isUtf32(source) || source == cpUtf32Other ? 1 : 4;
  }
  if (isOneOf(target, gb18030Pages)) {
    if (source == cpUtf8) return 4;
    return wideSource ? 2 : 1;
  }
  const bool multiByte = isOneOf(target, multiBytePages);
  // Only UTF-8 grows into these pages; a target that no rule names gives 1.
  return multiByte && source == cpUtf8 ? 2 : 1;
}

// ---- Texts ----

std::string_view driverOdbcVersion(const cliEnv& env, std::string_view otherwise) {
  // The version set in the environment wins over the ODBC 3.80 setting, which wins over the table.
  if (!env.szReportDriverOdbcVer.empty()) return env.szReportDriverOdbcVer;
  return env.fOdbc380 ? "03.80" : otherwise;
}

std::string_view adjusted(const cliDbc& dbc, SQLUSMALLINT type, std::string_view text) {
  // Keeps the table's text when the condition holds, so a table that already says "N" is never
  // turned into "Y".
  const auto onlyIf = [&](bool condition) { return condition ? text : "N"; };
  switch (type) {
    case SQL_DRIVER_ODBC_VER: return driverOdbcVersion(*dbc.pEnvInfo, text);
    case SQL_LIKE_ESCAPE_CLAUSE: return onlyIf(dbc.can(Capability::LikeEscape));
    case SQL_SEARCH_PATTERN_ESCAPE:
      return dbc.can(Capability::LikeEscape) && dbc.fUnderscore ? text : "";
    case SQL_DESCRIBE_PARAMETER: return onlyIf(CLI_execDescribesParams(dbc));
    case SQL_OUTER_JOINS: return onlyIf(!dbc.patchFlags.has(Patch2::NoOuterJoins));
    case SQL_ORDER_BY_COLUMNS_IN_SELECT:
      return onlyIf(!dbc.serverIs(ServerType::MidrangeV4) || dbc.serverVersion < 4 ||
                    dbc.serverRelease < 4);
    default: return text;
  }
}

// Starts from the keywords of ServerType::Open whatever server is connected. That list must
// contain the word with its comma, which is removed too so that no empty item is left between its
// neighbours.
String oleDbKeywords() {
  constexpr std::string_view leftOut = "TRIGGER,";
  String keywords(*stringInfo(SQL_KEYWORDS, ServerType::Open));
  return keywords.erase(keywords.find(leftOut), leftOut.size());
}

String serverVersion(const cliDbc& dbc) {
  char text[32];
  // Version 11, release 5, modification 2 gives "11.05.0002".
  std::snprintf(text, sizeof text, "%02d.%02d.%.4d", dbc.serverVersion, dbc.serverRelease,
                dbc.serverModification);
  return text;
}

// ---- Handles and keywords ----

// The application's handles are the driver's own, so the buffer keeps what it holds.
SQLRETURN confirmHandle(cliDbc& dbc, SQLSMALLINT type, InfoAnswer& answer) {
  // Stays null when there is no buffer to read a handle from.
  SQLHANDLE handle = SQL_NULL_HANDLE;
  if (answer.out.data() != nullptr) std::memcpy(&handle, answer.out.data(), sizeof handle);
  // The handle must belong to this connection before it is looked up among the connection's
  // statements or descriptors.
  const bool exists = connectionNumber(type, handle) == dbc.hDbc &&
                      (type == SQL_HANDLE_STMT ? CLI_dstLookupStmt(dbc, valueOf(handle)) != nullptr
                                               : CLI_descrGetDescriptor(dbc, handle) != nullptr);
  // Writes back the same handle, which also sets the length and the width for the trace.
  return exists ? answer.value(handle) : fail(dbc.diag, Msg::InvalidArgument);
}

// The buffer and the length are arrays, as long as SQL_ATTR_CONFIG_KEYWORDS_ARRAY_SIZE has said.
SQLRETURN writeKeywords(cliDbc& dbc, const OutText& out) {
  const int32_t slots = dbc.options.iConfigKeywordCount;
  // Both attributes must have been set first, since the number of slots is the only bound on the
  // writes below.
  if (slots <= 0 || dbc.options.iConfigKeywordMaxLen == 0) {
    return fail(dbc.diag, Msg::FunctionSequenceError);
  }
  auto* buffer = static_cast<uint8_t*>(out.data());
  // Requires the SQLSMALLINT alternative, which is what both exported functions pass.
  auto* length = std::get<SQLSMALLINT*>(out.lengthPtr());
  const auto makeSlot = out.isWide() ? OutText::wideBytes : OutText::narrow;
  const Vector<String> entries = configKeywordEntries(dbc);

  SQLRETURN rc = SQL_SUCCESS;
  // Stops at the first failure or when the slots run out; entries beyond them are left out without
  // a warning.
  for (size_t i = 0; i < std::min<size_t>(entries.size(), slots) && !failed(rc); ++i) {
    // Slots lie `capacity` bytes apart: with 100, entry 2 goes to byte 200 and its length to
    // length[2]. Either array may be null.
    InfoAnswer slot{makeSlot(buffer ? buffer + i * out.capacity() : nullptr, out.capacity(),
                             length ? length + i : nullptr)};
    rc = worse(rc, slot.text(dbc, entries[i]));
  }
  return rc;
}

SQLRETURN computedInfo(cliDbc& dbc, SQLUSMALLINT type, InfoAnswer& answer) {
  const zn8UCinterface& uci = *dbc.pConHandle;
  // Falls back to the second text when the first is empty.
  const auto either = [&](std::string_view preferred, std::string_view otherwise) {
    return answer.text(dbc, preferred.empty() ? otherwise : preferred);
  };
  switch (type) {
    case SQL_CONFIG_KEYWORDS: return writeKeywords(dbc, answer.out);
    case SQL_DATABASE_CODEPAGE: return answer.value(dbc.cpServer);
    case SQL_APPLICATION_CODEPAGE: return answer.value(dbc.cpLocalChar);
    case SQL_CONNECT_CODEPAGE: return answer.value(uci.codePages.mixed);
    // Input runs from the application's page to the server's, output the other way; the two
    // factors can differ.
    case SQL_INPUT_CHAR_CONVFACTOR:
      return answer.value(conversionFactor(dbc.cpLocalChar, dbc.cpServer));
    case SQL_OUTPUT_CHAR_CONVFACTOR:
      return answer.value(conversionFactor(dbc.cpServer, dbc.cpLocalChar));
    case SQL_DRIVER_HDBC: return answer.value(toHandle(dbc.hDbc));
    case SQL_DRIVER_HENV: return answer.value(toHandle(dbc.pEnvInfo->hEnv));
    case SQL_DRIVER_HSTMT: return confirmHandle(dbc, SQL_HANDLE_STMT, answer);
    case SQL_DRIVER_HDESC: return confirmHandle(dbc, SQL_HANDLE_DESC, answer);
    case SQL_DATA_SOURCE_NAME: return answer.text(dbc, dbc.databaseName);
    case SQL_DRIVER_VER: return answer.text(dbc, driverVersion);
    case SQL_DRIVER_NAME: {
      // Kept in a local because the view passed on points into it. A path without a slash works
      // too: rfind gives npos, and adding 1 wraps to 0, the whole path.
      const String path = driverPath();
      return answer.text(dbc, std::string_view(path).substr(path.rfind('/') + 1));
    }
    case SQL_SERVER_NAME:
      return answer.text(
          dbc, dbc.can(Capability::ServerNameIsDatabase) ? uci.server.databaseName : instanceName);
    case SQL_DATABASE_NAME: return answer.text(dbc, uci.server.databaseName);
    case SQL_DBMS_NAME: return either(dbc.dbmsNameOverride, dbc.serverSignatureText);
    case SQL_DBMS_VER: return answer.text(dbc, serverVersion(dbc));
    case SQL_USER_NAME: return either(dbc.userId, dbc.currentAuthId);
    default: break;
  }
  // One comparison checks both ends: type 1249 gives -1, which becomes a huge size_t and fails,
  // and 1256 gives 6, one past the last entry.
  if (const size_t index = type - firstTypeLimit; index < std::size(limitedTypes)) {
    return answer.value(typeDesc(dbc, limitedTypes[index]).maxLength);
  }
  return fail(dbc.diag, Msg::InvalidInfoType);
}

// Steps run in a fixed order: the connection, the buffer's length, then the lookups. Before a
// connection only the two ODBC versions and SQL_MAX_CONCURRENT_ACTIVITIES are answered.
SQLRETURN CLI_qryGetInfo(cliDbc& dbc, SQLUSMALLINT type, InfoAnswer& answer) {
  if (type == odbc2OuterJoinCapabilities) type = SQL_OJ_CAPABILITIES;
  if (!dbc.isConnected()) {
    const bool asksVersion = type == SQL_ODBC_VER || type == SQL_DRIVER_ODBC_VER;
    // A side effect of the question: asking for a version through the UTF-16 form before
    // connecting marks the application as a Unicode one.
    if (asksVersion && answer.out.isWide()) dbc.fUnicodeClient = dbc.fUnicodeApp = true;
    if (!asksVersion && type != SQL_MAX_CONCURRENT_ACTIVITIES)
      return fail(dbc.diag, Msg::ConnectionClosed);
  }
  if (failed(CLI_utlCheckStrLenArg(answer.out, dbc.diag))) return SQL_ERROR;
  // Cleared ahead of the lookups, so a question that fails before it writes a length leaves 0
  // there.
  answer.out.setLength(0);

  if (const auto number = numericInfo(type, dbc.cliServerType)) {
    const uint32_t value = adjusted(dbc, type, number->value);
    // Adjusted in 32 bits, then written at the width that the table gives, 4 bytes or 2.
    return number->width == sizeof value ? answer.value(value)
                                         : answer.value(static_cast<uint16_t>(value));
  }
  // Must come before the text table, which would otherwise answer SQL_KEYWORDS with the full list.
  if (type == SQL_KEYWORDS && dbc.pEnvInfo->sAppType == AppType::OleDb) {
    return answer.text(dbc, oleDbKeywords());
  }
  if (const auto text = stringInfo(type, dbc.cliServerType)) {
    return answer.text(dbc, adjusted(dbc, type, *text));
  }
  return computedInfo(dbc, type, answer);
}

// ---- Without a connection ----

bool describesTheDriver(SQLUSMALLINT type) {
  // A type added here also needs its branch in driverInfo, where a type without one gets the
  // answer for driverFeatures.
  return type == SQL_ZN8_DRIVER_VER || type == SQL_ZN8_DRIVER_TYPE || type == driverFeatures ||
         type == SQL_DRIVER_BLDLEVEL;
}

// There is no connection to hold diagnostics, so the caller learns of a failure from the return
// code alone.
SQLRETURN driverInfo(SQLUSMALLINT type, InfoAnswer& answer) {
  constexpr int32_t edition = 2;
  constexpr int32_t editionFeatures = 8;
  constexpr SQLLEN buildLevelSize = 16;
  const OutText& out = answer.out;
  // The wide capacity is in bytes, two to a character.
  const SQLLEN characters = out.isWide() ? out.capacity() / 2 : out.capacity();
  // Set by hand because the texts below are written straight to the buffer and not through
  // InfoAnswer::text.
  answer.isText = type == SQL_ZN8_DRIVER_VER || type == SQL_DRIVER_BLDLEVEL;

  if (type == SQL_ZN8_DRIVER_VER) {
    // The version has 10 characters and needs one more for its terminator, so 11 is the least that
    // passes, or 22 bytes in the wide form.
    if (out.data() == nullptr || characters <= std::ssize(driverVersion)) return SQL_ERROR;
    return out.write({}, driverVersion, cpUtf8).rc();
  }
  if (type == SQL_DRIVER_BLDLEVEL) {
    if (out.data() == nullptr) return SQL_SUCCESS;
    // Cut to leave room for the terminator: 5 characters give "s170". The lower bound of 0 keeps a
    // zero capacity from becoming a negative length.
    out.write({}, buildLevel.substr(0, std::max<SQLLEN>(characters - 1, 0)), cpUtf8);
    return characters < buildLevelSize ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
  }
  if (out.isWide() && out.data() == nullptr) return SQL_ERROR;
  // Both numbers are int32_t, so 4 bytes are written.
  return answer.value(type == SQL_ZN8_DRIVER_TYPE ? edition : editionFeatures);
}

SQLRETURN getInfo(const ApiFunction& api, SQLHDBC hDbc, SQLUSMALLINT type, const OutText& out) {
  InfoAnswer answer{out};
  // Refers to `answer` and does not copy it, so a trace taken after the call sees what was
  // written.
  const auto arguments = [&](TraceArgs& t) {
    answer.trace(t.handle("hDbc", hDbc).symbol("fInfoType", ConstKind::InfoType, type));
  };
  // Decided before the handle is looked up; for these types hDbc is only traced.
  if (describesTheDriver(type))
    return onProcess(api, arguments, [&] { return driverInfo(type, answer); });
  return onConnection({api}, hDbc, arguments,
                      [&](cliDbc& dbc) { return CLI_qryGetInfo(dbc, type, answer); });
}

}  // namespace

// Lists the connection's keywords first, then the groups of its configuration parameters, then the
// LDAP ones. A keyword found in more than one of them appears once for each. Passwords are left
// out of all three.
Vector<String> configKeywordEntries(const cliDbc& dbc) {
  constexpr size_t maxLength = 1023;
  Vector<String> entries;
  const auto add = [&](std::string_view name, std::string_view value) {
    // Each entry is cut to 1023 characters, its name and equals sign included.
    entries.push_back(concat(name, '=', value).substr(0, maxLength));
  };
  for (const cliKeywordEntry& entry : dbc.keywordList) {
    if (entry.fValueSet && !entry.row->traits.has(KeywordTrait::Password)) {
      add(entry.row->keyword(), entry.value.view());
    }
  }

  const auto addAll = [&](const Vector<rccParamEntry>& elements) {
    for (const rccParamEntry& element : elements) {
      // These elements have no keyword row with traits, so a password is recognized by its name.
      if (!isPasswordKeyword(element.name)) add(element.name, element.value);
    }
  };
  if (const std::optional<rccList> parameters = CLI_rccGetConnParams(dbc)) {
    // The order of this list is the order of the entries; a group that is missing is passed over.
    for (const char* name : {"WLB", "ACR", "SPECIALREGISTERS", "SESSIONGLOBALVARIABLES"}) {
      if (const rccGroup* group = parameters->getGroup(name)) addAll(group->elements);
    }
  }
  if (const auto config = CLI_rccGetConfig()) addAll(config->ldapParameters.elements);
  return entries;
}

}  // namespace zn8

using namespace zn8;

SQLRETURN SQL_API SQLGetInfo(SQLHDBC hDbc, SQLUSMALLINT type, SQLPOINTER value,
                             SQLSMALLINT capacity, SQLSMALLINT* length) {
  return getInfo(Api::GetInfo, hDbc, type, OutText::narrow(value, capacity, length));
}

// The capacity counts bytes, as wideBytes expects, and not characters.
SQLRETURN SQL_API SQLGetInfoW(SQLHDBC hDbc, SQLUSMALLINT type, SQLPOINTER value,
                              SQLSMALLINT capacity, SQLSMALLINT* length) {
  return getInfo(Api::GetInfoW, hDbc, type, OutText::wideBytes(value, capacity, length));
}
