// The connection's procedure cache.
#include "exec/procedure_cache.h"

#include <algorithm>

#include "blocks/handles.h"
#include "descr/descr.h"
#include "diag/diag.h"
#include "platform/text.h"
#include "request/request.h"

namespace zn8 {

// Keeps the parameter descriptions of called procedures on the connection, keyed by procedure name
// and parameter count, so that a later CALL can take its description from memory. CLI_stpCacheProc
// files a copy of a statement's description, CLI_stpLoadCachedProc copies it back into another
// statement, and CLI_stpUncacheProc drops it. CLI_stpDumpProcCache switches, empties or lists the
// cache. While fProcCacheOff is set, lookups miss and nothing is filed or dropped, yet the entries
// stay. Lookups hand out pointers into `entries`, which hold only until the next store, remove or
// clear.
cliProcCacheEntry* cliProcCache::find(std::string_view name, int32_t params) {
  if (name.size() > maxName) return nullptr;
  const auto at = std::ranges::find_if(entries, [&](const cliProcCacheEntry& entry) {
    return entry.iParams == params && std::string_view(entry.name) == name;
  });
  return at == entries.end() ? nullptr : &*at;
}

// A name and count already present keep their slot, but the entry starts afresh: hits and
// description return to their defaults, so the caller must fill it in again.
cliProcCacheEntry& cliProcCache::store(std::string_view name, int32_t params) {
  if (cliProcCacheEntry* existing = find(name, params)) {
    *existing = cliProcCacheEntry{.name = existing->name, .iParams = params};
    return *existing;
  }
  // `limit` moves in steps of `growth` and never falls below the number of entries. After clear()
  // both are 0, so the next store finds them equal and raises the limit at once.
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
  // The last entry fills the gap, so removal shifts nothing but does not keep the order. The test
  // spares the last entry a move onto itself.
  if (entry != &entries.back()) *entry = std::move(entries.back());
  entries.pop_back();
  return true;
}

void cliProcCache::clear() {
  entries.clear();
  entries.shrink_to_fit();
  // Has to go back to 0 together with the entries, because store() grows only when the size equals
  // the limit.
  limit = 0;
}

namespace {

// The catalog's own procedure, which the driver calls for the descriptions, is never listed.
constexpr std::string_view catalogProcedure = "SYSJVQ.SQLPROCEDURECOLS";

// Adds whole lines only, each where it fits with the terminator that follows the text.
class Report {
 public:
  explicit Report(size_t room) : room_(room) {}
  void line(std::string_view text) {
    // The 1 is the terminator. With room 20, a line of 12 fits and leaves 8; a line of 8 is then
    // skipped, though a later one of 7 still goes in.
    if (text.size() + 1 > room_) return;
    text_ += text;
    room_ -= text.size();
  }
  String take() { return std::move(text_); }

 private:
  String text_;
  size_t room_;
};

void listEntries(const cliProcCache& cache, bool withParameters, bool summaryOnly, Report& report) {
  const auto listed = [](const cliProcCacheEntry& entry) {
    return std::string_view(entry.name) != catalogProcedure;
  };
  // Counts listed entries only, whereas the limit printed beside it covers the catalog procedure's
  // entry too.
  const auto used = std::ranges::count_if(cache.entries, listed);
  report.line(concat("sp cache limit ", int32_t(cache.limit), ", used ", int32_t(used), "\n"));
  if (summaryOnly) return;
  int32_t number = 0;
  for (const cliProcCacheEntry& entry : cache.entries) {
    if (!listed(entry)) continue;
    // Numbers run over the listed entries without gaps, so they are not indexes into `entries`. An
    // entry filed without a description shows 0 parameters, whatever count it is keyed by.
    report.line(concat("     entry ", number++, ", parms ", entry.fNoDesc ? 0 : entry.iParams,
                       ", hits ", entry.iHits, ", name ", std::string_view(entry.name), "\n"));
    if (!withParameters || entry.fNoDesc || !entry.description) continue;
    for (size_t parameter = 0; parameter < entry.description->size(); ++parameter) {
      const std::string_view type = CLI_ddBuiltInTypeName((*entry.description)[parameter].type);
      report.line(concat("        parm ", int32_t(parameter), ", type SQL_", type, "\n"));
    }
  }
}

}  // namespace

String CLI_stpDumpProcCache(cliStmt& stmt, int32_t command, size_t room) {
  cliDbc& dbc = *stmt.pDbcInfo;
  Report report(room);
  const auto is = [&](ProcCacheCommand which) { return command == int32_t(which); };
  // Tested before the switched-off case, since this is the one command that must work while the
  // cache is off. A clear sent while it is off reports "disabled" and leaves the entries for the
  // next "on".
  if (is(ProcCacheCommand::On)) {
    dbc.fProcCacheOff = false;
    report.line("sp cache on\n");
  } else if (dbc.fProcCacheOff) {
    report.line("sp cache disabled\n");
  } else if (is(ProcCacheCommand::Clear)) {
    dbc.procCache.clear();
    report.line("sp cache cleared\n");
  } else if (is(ProcCacheCommand::Off)) {
    dbc.fProcCacheOff = true;
    report.line("sp cache off\n");
  } else if (is(ProcCacheCommand::DisableDynamic)) {
    stmt.fCallAsExecute = false;
    dbc.cliCapability.clear(Capability::DynamicCall);
    report.line("sp cache disable dynamic\n");
  } else {
    // A command that matches none of the others ends here as well and gets the listing without
    // parameters.
    listEntries(dbc.procCache, is(ProcCacheCommand::WithParameters), is(ProcCacheCommand::Summary),
                report);
  }
  return report.take();
}

// The view points into the statement's own text and must not outlive a change to it. A length that
// runs past the end is cut by substr.
std::string_view CLI_stpCallName(const cliStmt& stmt) {
  if (stmt.iProcNameAt < 0 || stmt.iProcNameLength <= 0) return {};
  const std::string_view text = stmt.pszSqlStmt;
  if (size_t(stmt.iProcNameAt) >= text.size()) return {};
  return text.substr(size_t(stmt.iProcNameAt), size_t(stmt.iProcNameLength));
}

// True means an entry exists, even one filed without a description. The statement itself is left
// as it was; CLI_stpLoadCachedProc does the copying.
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
  // find() rejects names longer than maxName, so storing one would add an unreachable entry at
  // each call. Having nothing to file counts as success.
  if (dbc.fProcCacheOff || !described || described->size() == 0 || name.empty() ||
      name.size() > cliProcCache::maxName) {
    return SQL_SUCCESS;
  }
  // An entry describes every parameter of the procedure; a description of the markers alone of
  // a CALL with literal arguments would pass for another procedure's.
  if (stmt.scanInfo.literalCount > 0 && described->size() != size_t(CLI_stpProcParamCount(stmt))) {
    return SQL_SUCCESS;
  }
  const auto params = static_cast<int32_t>(described->size());
  cliProcCacheEntry& entry = dbc.procCache.store(name, params);
  entry.fNoDesc = noDescription;
  if (noDescription) return SQL_SUCCESS;
  try {
    // A copy, so that later changes to the statement's descriptor do not reach the entry. If it
    // fails, the entry just stored is taken out again, or later calls would count hits on it
    // without getting a description.
    entry.description = makeShared<dataDescriptor>(*described);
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
  // Set for an entry without a description too: the flag tells of a hit, not that
  // pDescribedInputDD was filled.
  stmt.fDescFromCache = true;
  if (entry->fNoDesc || !entry->description) return SQL_SUCCESS;
  try {
    stmt.pDescribedInputDD = makeShared<dataDescriptor>(*entry->description);
    // The application describes its markers by its own numbering, without the literals.
    if (stmt.scanInfo.literalCount > 0) {
      // The full description, literals included, moves to pArgumentsDD first, because the
      // compacted one for the markers is built from it.
      stmt.scanInfo.pArgumentsDD = std::exchange(stmt.pDescribedInputDD, nullptr);
      stmt.pDescribedInputDD = CLI_stpCompactCallParamDD(stmt, *stmt.scanInfo.pArgumentsDD);
    }
  } catch (const std::bad_alloc&) {
    return fail(diag, Msg::OutOfMemory);
  }
  return SQL_SUCCESS;
}

// Has no effect when no entry matches the statement's name and count.
void CLI_stpUncacheProc(cliStmt& stmt) {
  cliDbc& dbc = *stmt.pDbcInfo;
  if (dbc.fProcCacheOff) return;
  dbc.procCache.remove(CLI_stpCallName(stmt), CLI_stpProcParamCount(stmt));
}

}  // namespace zn8
