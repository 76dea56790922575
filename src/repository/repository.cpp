// Client optimization's documents as a repository database keeps them, read over a connection of
// the driver's own: an application of the exports, on an environment of its own. It makes and
// frees its handles through repositoryUpcalls, as those exports are the driver's.
#include "repository/repository.h"

#include <sql.h>
#include <sqlext.h>

#include <array>

#include "blocks/secret.h"
#include "repository/upcalls.h"

namespace zn8 {

RepositoryUpcalls repositoryUpcalls;

namespace {

constexpr std::string_view repositoryQuery =
    "SELECT MDS.CONTENT, MDS.CONTENT_LENGTH FROM JVQKWX.METADATASOURCE_T MDS, "
    "JVQKWX.METADATAGROUPMEMBERS_T MDGM,  JVQKWX.METADATAGROUP_T MDG WHERE MDS.METADATASRC_KEY = "
    "MDGM.METADATASRC_KEY AND MDGM.METADATAGROUP_KEY  = MDG.METADATAGROUP_KEY AND "
    "MDGM.MEMBER_TYPE = 'C' AND MDG.NAME = ? AND MDG.TYPE_ = 'R' AND MDG.ACTIVE = 'Y'";

// The archive comes from another database: it may be no larger than this, and nothing is
// allocated for it before its size is checked against it.
constexpr size_t largestArchive = 64 * 1024 * 1024;

constexpr SQLSMALLINT databaseNameCapacity = 256;

// The address of the server member that the connection reached: host and port.
constexpr SQLINTEGER latestMemberAttribute = 3008;

// The handles of the repository connection, freed on every path.
class RepositoryClient final : public RepositoryConnection {
 public:
  RepositoryClient() = default;
  RepositoryClient(const RepositoryClient&) = delete;
  ~RepositoryClient() override {
    if (stmt_ != SQL_NULL_HSTMT) repositoryUpcalls.freeHandle(SQL_HANDLE_STMT, stmt_);
    if (connected_) SQLDisconnect(dbc_);
    if (dbc_ != SQL_NULL_HDBC) repositoryUpcalls.freeHandle(SQL_HANDLE_DBC, dbc_);
    if (env_ != SQL_NULL_HENV) repositoryUpcalls.freeHandle(SQL_HANDLE_ENV, env_);
  }

  bool connect(std::string_view text) {
    if (!SQL_SUCCEEDED(repositoryUpcalls.allocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_)))
      return false;
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(repositoryUpcalls.allocHandle(SQL_HANDLE_DBC, env_, &dbc_))) return false;
    String given(text);
    connected_ =
        SQL_SUCCEEDED(SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(given.data()),
                                       SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
    wipe(given);  // it may hold a password
    return connected_;
  }

  String databaseName() const override {
    std::array<char, databaseNameCapacity> name{};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(
            SQLGetInfo(dbc_, SQL_DATABASE_NAME, name.data(), databaseNameCapacity, &length))) {
      return {};
    }
    return String(name.data());
  }

  String address() const override {
    std::array<char, 256> text{};
    SQLINTEGER length = 0;
    if (!SQL_SUCCEEDED(SQLGetConnectAttr(dbc_, latestMemberAttribute, text.data(),
                                         SQLINTEGER(text.size()), &length))) {
      return {};
    }
    return String(text.data());
  }

  std::optional<String> archiveOf(std::string_view group, String& fault) override {
    if (!SQL_SUCCEEDED(repositoryUpcalls.allocHandle(SQL_HANDLE_STMT, dbc_, &stmt_)))
      return none(fault, "");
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

}  // namespace

Owned<RepositoryConnection> openRepository(std::string_view connectionString) {
  auto repository = make<RepositoryClient>();
  if (!repository->connect(connectionString)) return nullptr;
  return repository;
}

}  // namespace zn8
