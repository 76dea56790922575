// LOB columns that a cursor's first fetch asks for as locators or as streamed XML, and the freeing
// of the locators that fetches took on the driver's own account.
#include <iterator>

#include "convert/convert.h"
#include "csm/csm.h"
#include "request/internal.h"
#include "request/upcalls.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

// Each kind of locator: its SQL type, and the static statement that frees it.
struct LocatorKind {
  LocatorFlag flag;
  SQLSMALLINT sqlType;
  uint16_t freeSection;
};
constexpr LocatorKind locatorKinds[] = {
    {LocatorFlag::Blob, SQL_BLOB_LOCATOR, 9},
    {LocatorFlag::Clob, SQL_CLOB_LOCATOR, 10},
    {LocatorFlag::Dbclob, SQL_DBCLOB_LOCATOR, 11},
};

// A locator that names no kind is taken for a DBCLOB's, the last of them.
const LocatorKind& kindOf(Flags<LocatorFlag> flags) {
  for (const LocatorKind& kind : locatorKinds) {
    if (flags.has(kind.flag)) return kind;
  }
  return locatorKinds[std::size(locatorKinds) - 1];
}

constexpr uint32_t locatorLength = 4;
constexpr uint32_t streamedXmlLength = 0x7fffffff;
constexpr uint16_t streamedXmlHeader = 9;  // mode byte and 64-bit length
// SQL_ATTR_CLIENT_LOB_BUFFERING: the values of unbound LOB columns are kept on the client.
constexpr uint16_t buffersUnboundLobs = 1;

SqlddType locatorTypeOf(SqlddType lob) {
  SqlddType locator = SQLDD_NONE;
  switch (baseType(lob)) {
    case SQLDD_LOBBYTES: locator = SQLDD_LOBBLOC; break;
    case SQLDD_LOBCSBCS:
    case SQLDD_LOBCMIXED: locator = SQLDD_LOBCLOC; break;
    case SQLDD_LOBCDBCS: locator = SQLDD_LOBCDBCSLOC; break;
    default: return SQLDD_NONE;
  }
  return isNullable(lob) ? nullable(locator) : locator;
}

// Whether the long-data reader can read a value through a locator, so that a LOB column that
// nothing is bound to may be fetched as one: only a server that hands out locators is asked.
bool CLI_getdataReadsLocators(const cliStmt& stmt) {
  return stmt.pDbcInfo->can(Capability::LobLocators);
}

const cliAppDescRecord* boundRecord(const cliStmt& stmt, size_t column) {
  const cliDescriptor& ard = *stmt.pARD;
  if (column >= ard.app.size() || column > size_t(ard.sCount)) return nullptr;
  const cliAppDescRecord& record = ard.app[column];
  return record.pBuffer ? &record : nullptr;
}

// A column that nothing is bound to comes as a locator when SQLGetData can read through one and
// the value is not to be kept on the client.
bool unboundAsLocators(const cliStmt& stmt, Flags<CursorAttr> attributes) {
  const cliStmtOptions& options = stmt.stmtOptions;
  const bool progressive = options.fLobCacheAllowed && attributes.has(CursorAttr::ProgressiveLobs);
  return CLI_getdataReadsLocators(stmt) && !progressive &&
         options.sClientLobBuffering != buffersUnboundLobs;
}

// A bound column becomes a locator when the application asks for one.
bool fetchedAsLocator(const cliStmt& stmt, size_t column) {
  const cliStmtOptions& options = stmt.stmtOptions;
  if (const cliAppDescRecord* record = boundRecord(stmt, column)) {
    return isLocator(record->CType) && options.fAppUsesLobLocator;
  }
  if (!unboundAsLocators(stmt, options.flOpenCursorAttrs)) return false;
  const int64_t cacheSize = stmt.pDbcInfo->options.iLobCacheSize;
  const bool cached = cacheSize != 0 && stmt.pResultDD &&
                      column <= stmt.pResultDD->entries.size() &&
                      int64_t{stmt.pResultDD->entries[column - 1].length} <= cacheSize;
  return !cached;
}

bool streamedAsXml(const cliStmt& stmt, size_t column) {
  if (stmt.pDbcInfo->pEnvInfo->sAppType == AppType::AdoNet) return true;
  const cliAppDescRecord* record = boundRecord(stmt, column);
  return record && record->CType == CType::BinaryXml;
}

// The frees are no work of the application's, so autocommit does not apply to them.
class AutoCommitOff {
 public:
  explicit AutoCommitOff(cliDbc& dbc) : dbc_(dbc), saved_(dbc.options.fAutoCommit) {
    dbc.options.fAutoCommit = false;
  }
  AutoCommitOff(const AutoCommitOff&) = delete;
  ~AutoCommitOff() { dbc_.options.fAutoCommit = saved_; }

 private:
  cliDbc& dbc_;
  bool saved_;
};

// Queues the static statement that frees one locator, on the internal statement `internal`.
SQLRETURN queueLocatorFree(cliStmt& internal, cliLocatorToFree& entry, cliDiagArea& diag) {
  const LocatorKind& kind = kindOf(entry.flags);
  CLI_sqlSetStaticSection(internal, kind.freeSection);
  internal.flState.set({cliStmtState::Allocated, cliStmtState::Prepared});
  internal.sStmtType = StmtType::FreeLocator;
  internal.iNumParams = 1;
  const InternalParameter locator{.direction = SQL_PARAM_INPUT,
                                  .cType = kind.sqlType,
                                  .sqlType = kind.sqlType,
                                  .size = locatorLength,
                                  .scale = 0,
                                  .value = &entry.locator,
                                  .capacity = locatorLength,
                                  .indicator = nullptr};
  SQLRETURN result = requestUpcalls.bindParameter(internal, 1, locator, diag);
  if (!failed(result)) result = CLI_sqlExecute(internal, diag);
  return result;
}

// Its replies come after the internal statement is gone.
void detachReplies(cliReplyQueue& queue, const cliStmt& internal) { queue.detach(&internal); }

}  // namespace

bool CLI_sqlMayFetchLocators(const cliStmt& stmt, Flags<CursorAttr> attributes) {
  const bool boundAsLocators =
      stmt.stmtOptions.fAppUsesLobLocator && stmt.pDbcInfo->can(Capability::LobLocators);
  return boundAsLocators || unboundAsLocators(stmt, attributes);
}

std::shared_ptr<dataDescriptor> CLI_sqlChooseOutputOverrides(cliStmt& stmt,
                                                             const dataDescriptor& rows) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  std::shared_ptr<dataDescriptor> overrides;  // made at the first column that needs one
  const auto override = [&](size_t column, const DDEntry& wanted) {
    if (!overrides) {
      overrides = makeShared<dataDescriptor>();
      overrides->entries.resize(rows.entries.size());
    }
    overrides->entries[column] = wanted;
  };
  stmt.pLocatorList.iLocatorColumns = 0;
  if (rows.lobCount == 0) return nullptr;
  for (size_t i = 0; i < rows.entries.size(); ++i) {
    const DDEntry& entry = rows.entries[i];
    const Flags<TypeFlag> flags = typeDesc(dbc, entry.type).flags;
    if (flags.has(TypeFlag::Lob) && fetchedAsLocator(stmt, i + 1)) {
      const SqlddType locator = locatorTypeOf(entry.type);
      if (locator == SQLDD_NONE) continue;
      override(i, {.type = locator, .length = locatorLength});
      ++stmt.pLocatorList.iLocatorColumns;
    } else if (flags.has(TypeFlag::Xml) && stmt.fBinaryXmlRequested && streamedAsXml(stmt, i + 1)) {
      // In the same descriptor, so that neither kind of override undoes the other.
      override(i, {.type = nullable(SQLDD_XMLBIN),
                   .length = streamedXmlLength,
                   .lobHeaderSize = streamedXmlHeader});
    }
  }
  return overrides;
}

SQLRETURN CLI_sqlFreeLocators(cliStmt& stmt, cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  traceNote(
      "Freeing Internal Locators from the previous Fetch. Total number of locators to be freed",
      stmt.iLocatorsToFree);
  Vector<cliLocatorToFree> locators = std::exchange(stmt.pLocatorList.entries, {});
  stmt.iLocatorsToFree = 0;
  if (!dbc.pConHandle) return SQL_SUCCESS;
  zn8UCinterface& uci = *dbc.pConHandle;

  const AutoCommitOff noAutoCommit(dbc);
  cliReplyQueue& queue = dbc.replyQueue;
  const bool opensChain = !uci.request.has(RequestFlag::Chain);
  if (opensChain) {
    queue.reset();
    uci.request.set(RequestFlag::Chain);
  }
  if (!queue.chainReasons().any({ChainReason::Application, ChainReason::Compound})) {
    queue.holdFor(ChainReason::FreeLocators);
  }

  cliStmt& internal = requestUpcalls.newInternalStatement(dbc);
  SQLRETURN result = SQL_SUCCESS;
  for (cliLocatorToFree& entry : locators) {
    if (!entry.flags.has(LocatorFlag::MustFree)) continue;
    result = queueLocatorFree(internal, entry, diag);
    detachReplies(queue, internal);
    if (failed(result)) break;
  }

  queue.release(ChainReason::FreeLocators);
  // The frees stay queued and travel with the next request that is sent.
  if (opensChain) uci.request.clear(RequestFlag::Chain);
  cliDiagArea ignored;
  const SQLRETURN dropped = requestUpcalls.freeStatement(internal, FreeStmt::DropLocally, ignored);
  return failed(result) ? result : dropped;
}

}  // namespace zn8
