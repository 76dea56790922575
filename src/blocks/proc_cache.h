// The parameter descriptions of the procedures that a connection called, by name and parameter
// count, so that a CALL need not describe them again.
#pragma once

#include <zn8cli.h>

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/os/memory.h"

namespace zn8 {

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

// The commands that SQLGetDiagField's record number gives with SQL_DIAG_SP_CACHE.
enum class ProcCacheCommand : int32_t {
  Summary = 1,  // only the line of the limit and the entries in use
  Clear = 3,
  On = 4,
  Off = 5,
  DisableDynamic = 6,  // CALLs run by name from now on
  WithParameters = 7,  // each entry is followed by its parameters' types
};

}  // namespace zn8
