// The capture document that a repository database keeps: fetched at connect over a connection of
// the driver's own, which the consumer above opens (captureUpcalls), as a zip archive whose first
// entry is the document.
#include <algorithm>

#include "blocks/handles.h"
#include "blocks/process.h"
#include "capture/capture.h"
#include "capture/upcalls.h"
#include "capture/xml_conn.h"
#include "capture/zip.h"
#include "config/files.h"
#include "diag/diag.h"
#include "platform/text.h"

namespace zn8 {

CaptureUpcalls captureUpcalls;

namespace {

// The settings that keep the repository's own connection away from client optimization.
constexpr std::string_view repositoryDefaults =
    "CAPTUREMODE=OFF;EXECUTIONMODE=DYNAMIC;CAPTUREDONLY=FALSE;BRIXELXMLREPOSITORY=NULL;"
    "SQLLITERALSUBSTITUTION=DISABLE;ALLOWDYNAMICSQL=TRUE;ENABLEDYNAMICSQLREPLACEMENT=FALSE;";

constexpr std::string_view dataSourcePrefix = "ds://";

// The document comes from another database, in an archive: it may be no larger than this, and
// nothing is allocated for it before its size is checked against it.
constexpr size_t largestDocument = 256 * 1024 * 1024;

constexpr size_t longestLocalName = 255;

// What the repository's values may put into a file name: letters and digits only.
String fileNamePart(std::string_view text) {
  String part(text);
  for (char& c : part) {
    if (!isAsciiDigit(c) && !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) c = '_';
  }
  return part;
}

String connectionStringOf(std::string_view repository) {
  const String upper = asciiUpper(repository);
  const size_t at = std::string_view(upper).find(asciiUpper(dataSourcePrefix));
  String text = at == std::string_view::npos
                    ? String(repository) + ";"
                    : "DSN=" + String(repository.substr(at + dataSourcePrefix.size())) + ";";
  return text + String(repositoryDefaults);
}

// The key under which the process keeps the repository's document: the name its local copy has
// in the cache folder. None when it does not fit.
std::optional<String> localCopyName(const cliDbc& dbc, std::string_view database,
                                    std::string_view address) {
  const String name =
      joinPath(joinPath(CLI_utlGetAppDataPath(), "cfgcache"),
               fileNamePart(dbc.options.pszPropertiesGroupId) + "_" + fileNamePart(database) + "_" +
                   fileNamePart(address.empty() ? "LOCAL" : address) + "_" +
                   String(std::to_string(processId())) + "_.xml");
  if (name.size() > longestLocalName) return std::nullopt;
  return name;
}

// Without the repository the connection runs its statements dynamically, as it would without
// client optimization.
SQLRETURN fallBack(cliDbc& dbc, bool keepCapturedOnly) {
  cliConnectOptions& options = dbc.options;
  options.sCaptureMode = false;
  options.sExecutionMode = ExecutionMode::Dynamic;
  options.fEnableDynamicSqlReplacement = false;
  if (!keepCapturedOnly) options.fCapturedOnly = false;
  options.fAllowDynamicSql = true;
  coLogSettings(dbc, "New Config Details");
  dbc.pCoInfo->literalSubstitution = options.sSqlLiteralSubstitution == LiteralSubstitution::Enable;
  return SQL_SUCCESS;
}

// The connect fails when the repository is required at start-up, else goes on without it.
SQLRETURN notAvailable(cliDbc& dbc, bool keepCapturedOnly) {
  if (dbc.options.sRepositoryRequired) return fail(dbc.diag, Msg::CaptureXmlNotOpened);
  return fallBack(dbc, keepCapturedOnly);
}

// A connection of the driver's own may be opened inside this call only when calls on other
// connections take latches of their own.
bool nestedConnectionsPossible() {
  return cliGlobalCB.cThreadMode == ThreadMode::None || cliGlobalCB.fPerConnectionLatching;
}

std::optional<String> fetchDocument(RepositoryConnection& repository, std::string_view group,
                                    String& fault) {
  std::optional<String> archive = repository.archiveOf(group, fault);
  if (!archive) return std::nullopt;
  const auto bytes = std::span(reinterpret_cast<const uint8_t*>(archive->data()), archive->size());
  return coFirstZipEntry(bytes, largestDocument, fault);
}

}  // namespace

SQLRETURN coJoinRepositoryDocument(cliDbc& dbc) {
  const cliConnectOptions& options = dbc.options;
  const String shown = coMaskPasswords(options.pszBrixelXmlRepository);
  Owned<RepositoryConnection> repository;
  if (nestedConnectionsPossible()) {
    repository = captureUpcalls.openRepository(connectionStringOf(options.pszBrixelXmlRepository));
  }
  if (!repository) {
    coWriteLog(dbc, categoryAlways, "Error connecting to the specified repository - " + shown);
    return notAvailable(dbc, false);
  }
  const std::optional<String> name =
      localCopyName(dbc, repository->databaseName(), repository->address());
  if (!name) {
    coWriteLog(dbc, categoryAlways,
               "Error connecting to the specified repository - " + shown +
                   ": the document's local name would be longer than " +
                   String(std::to_string(longestLocalName)) + " characters");
    return notAvailable(dbc, false);
  }
  coWriteLog(dbc, categoryAlways, "Successfully connected to the specified repository - " + shown);
  std::optional<String> fetched;
  if (!coHoldsDocument(*name)) {
    // Fetched outside the process's latches: the repository may be slow to answer.
    String fault;
    fetched = fetchDocument(*repository, options.pszPropertiesGroupId, fault);
    if (!fetched) {
      coWriteLog(
          dbc, categoryAlways,
          "Error fetching the KWXXML file from the specified repository - " + shown + ": " + fault);
      return notAvailable(dbc, true);
    }
    coWriteLog(dbc, categoryAlways,
               "Successfully fetched the KWXXML file from the specified repository - " + shown);
  }
  return coJoinDocument(dbc, *name, std::move(fetched));
}

}  // namespace zn8
