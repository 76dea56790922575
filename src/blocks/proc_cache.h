// The parameter descriptions of the procedures that a connection called, by name and parameter
// count, so that a CALL need not describe them again.
#pragma once

#include <zn8cli.h>

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/os/memory.h"

namespace zn8 {

struct cliDiagArea;
struct cliStmt;
struct dataDescriptor;

struct cliProcCacheEntry {
  String name;  // as the CALL wrote it
  int32_t iParams = 0;
  int32_t iHits = 0;
  bool fNoDesc = false;  // the procedure could not be described
  std::shared_ptr<dataDescriptor> description;
};

struct cliProcCache {
  static constexpr size_t maxName = 128;  // longer names are neither cached nor looked up
  static constexpr size_t growth = 100;   // entries added to the capacity when it is full

  Vector<cliProcCacheEntry> entries;
  size_t limit = 0;

  cliProcCacheEntry* find(std::string_view name, int32_t params);
  // One entry a key: a procedure described again replaces its entry.
  cliProcCacheEntry& store(std::string_view name, int32_t params);
  // The last entry moves into the slot of the one removed.
  bool remove(std::string_view name, int32_t params);
  void clear();
};

// The procedure name as the CALL wrote it; empty when the statement is no CALL.
std::string_view CLI_stpCallName(const cliStmt& stmt);

// A hit counts.
bool CLI_stpFindCachedProc(cliStmt& stmt);
// Files the statement's parameter description (none with `noDescription`) under its procedure.
SQLRETURN CLI_stpCacheProc(cliStmt& stmt, bool noDescription, cliDiagArea& diag);
void CLI_stpUncacheProc(cliStmt& stmt);
// The commands that SQLGetDiagField's record number gives with SQL_DIAG_SP_CACHE.
enum class ProcCacheCommand : int32_t {
  Summary = 1,  // only the line of the limit and the entries in use
  Clear = 3,
  On = 4,
  Off = 5,
  DisableDynamic = 6,  // CALLs run by name from now on
  WithParameters = 7,  // each entry is followed by its parameters' types
};

// Carries out `command` and gives its report, line by line as far as whole lines fit in `room`
// bytes with a terminator.
String CLI_stpDumpProcCache(cliStmt& stmt, int32_t command, size_t room);

// On a hit, the cached description becomes the statement's, and a hit counts.
SQLRETURN CLI_stpLoadCachedProc(cliStmt& stmt, cliDiagArea& diag);

}  // namespace zn8
