// What a statement and its connection keep of the package sections that statements run in.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/drda/cursor.h"
#include "platform/os/memory.h"

namespace zn8 {

// The package that a statement's section belongs to, as the server knows it.
struct cliProgramId {
  String planname;  // the package's name
  String token;     // its consistency token
};

// The free sections of the driver's dynamic packages: 3 small ones of 64 sections, then up to 30
// large ones of 384, for each isolation level and hold.
struct cliSectionTables {
  static constexpr size_t classes = 14;
  static constexpr int32_t slots = 3 * 64 + 30 * 384;

  std::mutex latch;  // the tables may be shared by the connections of an environment
  bool fAllPackagesOpen = false;
  std::array<Vector<uint8_t>, classes> pInUseMap;    // one byte a slot: 1 in use; empty until used
  std::array<Vector<int16_t>, classes> pFreeCounts;  // one count a package
};

struct StmtSections {
  int16_t iSectionSlot = 0;          // valid while `Section` is above 0
  bool fCursorPkgSection = false;    // a positioned statement's, in its cursor's package
  bool fAppSuppliedSection = false;  // the application gave the section: no unique cursor name
  std::optional<cliSectionId> pCursorSectionId;  // of the cursor that a positioned statement names
  std::optional<cliProgramId> pProgramId;
  std::optional<String> pCursorName;  // empty only when the application set it so
  bool fAppCursorName = false;
};

struct DbcSections {
  bool fSectionsAscending = true;
  bool fSectionsAscendingForced = false;
  bool fSlotsDescending = false;
  std::shared_ptr<cliSectionTables> pSectionTables;  // of its own, or its environment's
};

}  // namespace zn8
