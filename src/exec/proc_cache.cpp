// The connection's procedure cache.
#include "exec/proc_cache.h"

#include <algorithm>

#include "api/handles.h"
#include "diag/diag.h"

namespace zn8 {

cliProcCacheEntry* cliProcCache::find(std::string_view name, int32_t params) {
  if (name.size() > maxName) return nullptr;
  const auto at = std::ranges::find_if(entries, [&](const cliProcCacheEntry& entry) {
    return entry.iParams == params && std::string_view(entry.name) == name;
  });
  return at == entries.end() ? nullptr : &*at;
}

cliProcCacheEntry& cliProcCache::store(std::string_view name, int32_t params) {
  if (cliProcCacheEntry* existing = find(name, params)) {
    *existing = cliProcCacheEntry{.name = existing->name, .iParams = params};
    return *existing;
  }
  if (entries.size() == limit) {
    limit += growth;
    entries.reserve(limit);
  }
  entries.push_back({.name = String(name), .iParams = params});
  return entries.back();
}

bool cliProcCache::remove(std::string_view name, int32_t params) {
  cliProcCacheEntry* entry = find(name, params);
  if (!entry) return false;
  if (entry != &entries.back()) *entry = std::move(entries.back());
  entries.pop_back();
  return true;
}

void cliProcCache::clear() {
  entries.clear();
  entries.shrink_to_fit();
  limit = 0;
}

std::string_view CLI_stpCallName(const cliStmt& stmt) {
  if (stmt.iProcNameAt < 0 || stmt.iProcNameLength <= 0) return {};
  const std::string_view text = stmt.pszSqlStmt;
  if (size_t(stmt.iProcNameAt) >= text.size()) return {};
  return text.substr(size_t(stmt.iProcNameAt), size_t(stmt.iProcNameLength));
}

int32_t CLI_stpProcParamCount(const cliStmt& stmt) {
  int32_t count = std::max(stmt.iNumProcParams, stmt.iNumParams);
  if (stmt.fReturnMarker && !stmt.stmtOptions.fCallRetValAsParm) --count;
  return std::max(count, 0);
}

bool CLI_stpFindCachedProc(cliStmt& stmt) {
  cliDbc& dbc = *stmt.pDbcInfo;
  if (dbc.fProcCacheOff || CLI_stpProcParamCount(stmt) == 0) return false;
  cliProcCacheEntry* entry = dbc.procCache.find(CLI_stpCallName(stmt), CLI_stpProcParamCount(stmt));
  if (!entry) return false;
  ++entry->iHits;
  return true;
}

SQLRETURN CLI_stpCacheProc(cliStmt& stmt, bool noDescription, cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  const std::shared_ptr<dataDescriptor>& described =
      stmt.pDescribedInputDD ? stmt.pDescribedInputDD : stmt.pInputDD;
  const std::string_view name = CLI_stpCallName(stmt);
  if (dbc.fProcCacheOff || !described || described->size() == 0 || name.empty() ||
      name.size() > cliProcCache::maxName) {
    return SQL_SUCCESS;
  }
  const auto params = static_cast<int32_t>(described->size());
  cliProcCacheEntry& entry = dbc.procCache.store(name, params);
  entry.fNoDesc = noDescription;
  if (noDescription) return SQL_SUCCESS;
  try {
    entry.description = std::make_shared<dataDescriptor>(*described);
  } catch (const std::bad_alloc&) {
    dbc.procCache.remove(name, params);
    return fail(diag, Msg::OutOfMemory);
  }
  return SQL_SUCCESS;
}

SQLRETURN CLI_stpLoadCachedProc(cliStmt& stmt, cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  if (dbc.fProcCacheOff || CLI_stpProcParamCount(stmt) == 0) return SQL_SUCCESS;
  cliProcCacheEntry* entry = dbc.procCache.find(CLI_stpCallName(stmt), CLI_stpProcParamCount(stmt));
  if (!entry) return SQL_SUCCESS;
  ++entry->iHits;
  stmt.fDescFromCache = true;
  if (entry->fNoDesc || !entry->description) return SQL_SUCCESS;
  try {
    stmt.pDescribedInputDD = std::make_shared<dataDescriptor>(*entry->description);
  } catch (const std::bad_alloc&) {
    return fail(diag, Msg::OutOfMemory);
  }
  return SQL_SUCCESS;
}

void CLI_stpUncacheProc(cliStmt& stmt) {
  cliDbc& dbc = *stmt.pDbcInfo;
  if (dbc.fProcCacheOff) return;
  dbc.procCache.remove(CLI_stpCallName(stmt), CLI_stpProcParamCount(stmt));
}

}  // namespace zn8
