// The capture document that a repository database keeps: fetched at connect over a connection of
// the driver's own, as a zip archive whose first entry is the document.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <array>

#include "blocks/handles.h"
#include "blocks/process.h"
#include "blocks/secret.h"
#include "capture/capture.h"
#include "capture/xml_conn.h"
#include "capture/zip.h"
#include "config/files.h"
#include "diag/diag.h"
#include "platform/text.h"

namespace zn8 {
namespace {

// The settings that keep the repository's own connection away from client optimization.
constexpr std::string_view repositoryDefaults =
    "CAPTUREMODE=OFF;EXECUTIONMODE=DYNAMIC;CAPTUREDONLY=FALSE;BRIXELXMLREPOSITORY=NULL;"
    "SQLLITERALSUBSTITUTION=DISABLE;ALLOWDYNAMICSQL=TRUE;ENABLEDYNAMICSQLREPLACEMENT=FALSE;";

constexpr std::string_view dataSourcePrefix = "ds://";

constexpr std::string_view repositoryQuery =
    "SELECT MDS.CONTENT, MDS.CONTENT_LENGTH FROM JVQKWX.METADATASOURCE_T MDS, "
    "JVQKWX.METADATAGROUPMEMBERS_T MDGM,  JVQKWX.METADATAGROUP_T MDG WHERE MDS.METADATASRC_KEY = "
    "MDGM.METADATASRC_KEY AND MDGM.METADATAGROUP_KEY  = MDG.METADATAGROUP_KEY AND "
    "MDGM.MEMBER_TYPE = 'C' AND MDG.NAME = ? AND MDG.TYPE_ = 'R' AND MDG.ACTIVE = 'Y'";

// The archive and the document in it come from another database: neither may be larger than
// this, and nothing is allocated for them before their sizes are checked against it.
constexpr size_t largestArchive = 64 * 1024 * 1024;
constexpr size_t largestDocument = 256 * 1024 * 1024;

constexpr size_t longestLocalName = 255;
constexpr SQLSMALLINT databaseNameCapacity = 256;

// The address of the server member that the connection reached: host and port.
constexpr SQLINTEGER latestMemberAttribute = 3008;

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

// The handles of the repository connection, freed on every path.
class RepositoryConnection {
 public:
  RepositoryConnection() = default;
  RepositoryConnection(const RepositoryConnection&) = delete;
  ~RepositoryConnection() {
    if (stmt_ != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    if (connected_) SQLDisconnect(dbc_);
    if (dbc_ != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    if (env_ != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }

  bool connect(std::string_view text) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_))) return false;
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_))) return false;
    String given(text);
    connected_ =
        SQL_SUCCEEDED(SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(given.data()),
                                       SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
    wipe(given);  // it may hold a password
    return connected_;
  }

  String databaseName() const {
    std::array<char, databaseNameCapacity> name{};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(
            SQLGetInfo(dbc_, SQL_DATABASE_NAME, name.data(), databaseNameCapacity, &length))) {
      return {};
    }
    return String(name.data());
  }

  String address() const {
    std::array<char, 256> text{};
    SQLINTEGER length = 0;
    if (!SQL_SUCCEEDED(SQLGetConnectAttr(dbc_, latestMemberAttribute, text.data(),
                                         SQLINTEGER(text.size()), &length))) {
      return {};
    }
    return String(text.data());
  }

  // The archive that the repository holds for the group, read whole; none when there is no row
  // or it is empty, damaged or too large.
  std::optional<String> archiveOf(std::string_view group, String& fault) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt_))) return none(fault, "");
    String query(repositoryQuery);
    if (!SQL_SUCCEEDED(SQLPrepare(stmt_, reinterpret_cast<SQLCHAR*>(query.data()),
                                  SQLINTEGER(query.size())))) {
      return none(fault, "the query was refused");
    }
    String name(group);
    SQLLEN nameLength = SQLLEN(name.size());
    SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, name.size() + 1, 0,
                     name.data(), SQLLEN(name.size() + 1), &nameLength);
    SQLINTEGER declared = 0;
    SQLLEN declaredIndicator = 0;
    SQLBindCol(stmt_, 2, SQL_C_SLONG, &declared, sizeof declared, &declaredIndicator);
    if (!SQL_SUCCEEDED(SQLExecute(stmt_))) return none(fault, "the query failed");
    const SQLRETURN fetched = SQLFetch(stmt_);
    if (fetched == SQL_NO_DATA) return none(fault, "the group has no active member");
    if (!SQL_SUCCEEDED(fetched)) return none(fault, "the row could not be fetched");
    if (declaredIndicator == SQL_NULL_DATA || declared <= 0) {
      return none(fault, "the archive's length is not above 0");
    }
    if (size_t(declared) > largestArchive) return none(fault, "the archive is too large");
    String archive(size_t(declared), '\0');
    SQLLEN length = 0;
    const SQLRETURN read =
        SQLGetData(stmt_, 1, SQL_C_BINARY, archive.data(), SQLLEN(archive.size()), &length);
    if (!SQL_SUCCEEDED(read) || length == SQL_NULL_DATA) {
      return none(fault, "the archive could not be read");
    }
    // The column may hold more than its length says: what it holds counts, and is refused.
    if (read == SQL_SUCCESS_WITH_INFO || length < 0 || size_t(length) > archive.size()) {
      return none(fault, "the archive is longer than its length says");
    }
    archive.resize(size_t(length));
    return archive;
  }

 private:
  static std::optional<String> none(String& fault, std::string_view why) {
    fault = String(why);
    return std::nullopt;
  }

  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
  bool connected_ = false;
};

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
  RepositoryConnection repository;
  if (!nestedConnectionsPossible() ||
      !repository.connect(connectionStringOf(options.pszBrixelXmlRepository))) {
    coWriteLog(dbc, categoryAlways, "Error connecting to the specified repository - " + shown);
    return notAvailable(dbc, false);
  }
  const std::optional<String> name =
      localCopyName(dbc, repository.databaseName(), repository.address());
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
    fetched = fetchDocument(repository, options.pszPropertiesGroupId, fault);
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
