// Hands out the sections of the driver's dynamic packages, names their packages, and gives each
// statement a cursor name made from its section.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "blocks/handles.h"
#include "diag/diag.h"
#include "request/request.h"

namespace zn8 {
namespace {

// Slots number the sections of all packages in one row: 3 small packages of 64 take slots 0 to
// 191, and up to 30 large ones of 384 follow from 192. Slot 200 is index 8 of package 3, the first
// large one, and runs as section 9, since sections count from 1.
constexpr int32_t smallPackages = 3;
constexpr int32_t smallSize = 64;
constexpr int32_t largeSize = 384;
constexpr int32_t maxLargePackages = 30;
constexpr int32_t packageCount = smallPackages + maxLargePackages;
constexpr int32_t smallSlots = smallPackages * smallSize;
constexpr int32_t reservedSections =
    3;  // the first of each package: for positioned statements only
// One past the last section that a slot can give (64 and 384), so the shared sections never
// collide with one that is handed out.
constexpr int16_t smallImmediateSection = 65;
constexpr int16_t largeImmediateSection = 385;
constexpr std::string_view generatedPrefix = "SQL_CUR";
constexpr std::string_view keptPrefix = "SQLCURJ";

// The four packages sets, as the servers have them bound.
struct PackageSet {
  bool large;
  bool hold;
  std::string_view prefix;
};
constexpr PackageSet packageSets[] = {
    {false, true, "SYSSH"},
    {false, false, "SYSSN"},
    {true, true, "SYSLH"},
    {true, false, "SYSLN"},
};
constexpr std::string_view packageToken = "SYSLVL01";

// Each pair of flags has its row in the table, so the search can't come up empty and the result
// needs no check.
const PackageSet& setOf(bool large, bool hold) {
  return *std::ranges::find_if(
      packageSets, [&](const PackageSet& set) { return set.large == large && set.hold == hold; });
}

// Isolation levels, their package digits, and the class of tables that their sections come from.
struct IsolationRow {
  int32_t level;
  int digit;
  size_t tableClass;
};
// Levels with the same digit name the same packages, so they must share a class too: 2 and 64 both
// have digit 2 and class 0. With separate tables, two statements could be given the same section
// of one package.
constexpr IsolationRow isolationRows[] = {
    {SQL_TXN_READ_UNCOMMITTED, 1, 2},
    {SQL_TXN_READ_COMMITTED, 2, 0},
    {SQL_TXN_REPEATABLE_READ, 3, 3},
    {SQL_TXN_SERIALIZABLE, 4, 1},
    {32, 0, 4},
    {64, 2, 0},
    {128, 6, 6},
};
constexpr int lastCommittedDigit = 5;
constexpr size_t lastCommittedClass = 5;
// Reading a package name back.
constexpr int32_t levelOfDigit[] = {32, 1, 2, 4, 8, 64, 128};

const IsolationRow* rowOf(int32_t level) {
  const auto found = std::ranges::find(isolationRows, level, &IsolationRow::level);
  return found == std::end(isolationRows) ? nullptr : &*found;
}

// A level that no package stands for runs as read committed.
int32_t knownLevel(int32_t level) { return rowOf(level) ? level : SQL_TXN_READ_COMMITTED; }

bool lastCommitted(const cliDbc& dbc, int32_t level) {
  return level == SQL_TXN_READ_COMMITTED && dbc.can(Capability::LastCommittedPackages);
}

// With the capability, read committed gives digit 5 instead of 2. pairOf makes the same choice, so
// that the package name and the tables stay in step.
int digitOf(const cliDbc& dbc, int32_t level) {
  if (lastCommitted(dbc, level)) return lastCommittedDigit;
  const IsolationRow* row = rowOf(level);
  return row ? row->digit : 0;
}

// Each class has two tables, without hold and then with it: serializable is class 1, so its pairs
// are 2 and 3.
std::optional<size_t> pairOf(const cliDbc& dbc, int32_t level, bool hold) {
  const IsolationRow* row = rowOf(level);
  if (!row) return std::nullopt;
  const size_t tableClass = lastCommitted(dbc, level) ? lastCommittedClass : row->tableClass;
  return tableClass * 2 + (hold ? 1 : 0);
}

// The answer picks the table that a slot comes from and goes back to. An open cursor answers by
// its own attributes, whatever the statement's default says by then.
bool holdOf(const cliStmt& stmt) {
  const cliStmtOptions& options = stmt.stmtOptions;
  const Flags<CursorAttr> word =
      stmt.isCursorOpen() ? options.flOpenCursorAttrs : options.stmtDefaultWord;
  return word.has(CursorAttr::WithHold);
}

bool isPositioned(const cliStmt& stmt) {
  return stmt.sStmtType == StmtType::UpdatePositioned ||
         stmt.sStmtType == StmtType::DeletePositioned;
}

bool onlyBigPackages(const cliDbc& dbc) {
  return dbc.options.stmtOptionFlags.has(ConnOption::OnlyBigPackages);
}

// A configured number outside 3 to 30 counts as 3, which makes 192 + 3 * 384 = 1344 open slots.
int32_t largePackagesOf(const cliDbc& dbc) {
  return dbc.iCliPkg >= 3 && dbc.iCliPkg <= maxLargePackages ? dbc.iCliPkg : 3;
}

int32_t packageOfSlot(int32_t slot) {
  return slot < smallSlots ? slot / smallSize : smallPackages + (slot - smallSlots) / largeSize;
}
int32_t indexInPackage(int32_t slot) {
  return slot < smallSlots ? slot % smallSize : (slot - smallSlots) % largeSize;
}
// The inverse of packageOfSlot at index 0: package 4 starts at 192 + 384 = 576.
int32_t firstSlotOf(int32_t package) {
  return package < smallPackages ? package * smallSize
                                 : smallSlots + (package - smallPackages) * largeSize;
}
int32_t sizeOf(int32_t package) { return package < smallPackages ? smallSize : largeSize; }

// Always eight characters for a one-digit `digit`: the prefix, the digit, and the index in two hex
// digits. SYSLH, 2 and 29 give SYSLH21D. parsePackage reads the same positions back, so the two
// must change together.
String packageName(std::string_view prefix, int digit, int32_t index) {
  char name[16];
  std::snprintf(name, sizeof name, "%.5s%d%02X", prefix.data(), digit, unsigned(index));
  return String(name);
}

// The lock lasts as long as this object, so a caller keeps it for as long as it touches `tables`.
struct Tables {
  cliSectionTables& tables;
  std::unique_lock<std::mutex> held;
};

bool sharesTables(const cliDbc& dbc) {
  return cliGlobalCB.fMultiConnect || dbc.pEnvInfo->sConnectType != 1;
}

// Whose tables: the connection's, or under MultiConnect and coordinated connections the
// environment's.
Tables tablesOf(cliDbc& dbc) {
  // One mutex for the whole process guards the making of tables, so that two connections sharing
  // an environment can't each make a set.
  static std::mutex creation;
  std::shared_ptr<cliSectionTables>& owner =
      sharesTables(dbc) ? dbc.pEnvInfo->pSectionTables : dbc.pSectionTables;
  {
    const std::lock_guard guard(creation);
    if (!owner) owner = makeShared<cliSectionTables>();
    if (sharesTables(dbc)) dbc.pSectionTables = owner;
  }
  // The creation mutex is already released here, so waiting for one set of tables holds up nobody
  // who needs another.
  return {*owner, std::unique_lock(owner->latch)};
}

// Made when first used, so that a failed allocation is tried again by the next statement.
void makeTables(cliSectionTables& tables, size_t pair, int32_t largePackages) {
  const int32_t open = smallSlots + largeSize * largePackages;
  if (tables.pInUseMap[pair].empty()) {
    tables.pInUseMap[pair].assign(cliSectionTables::slots, 0);
    // Slots of packages that aren't open yet are marked as taken, so the searches pass over them
    // without a test of their own.
    if (!tables.fAllPackagesOpen) {
      std::fill(tables.pInUseMap[pair].begin() + open, tables.pInUseMap[pair].end(), 1);
    }
  }
  if (tables.pFreeCounts[pair].empty()) {
    Vector<int16_t>& counts = tables.pFreeCounts[pair];
    counts.assign(packageCount, 0);
    for (int32_t package = 0; package < packageCount; ++package) {
      const bool configured = package < smallPackages + largePackages;
      // The count includes the reserved sections: a fresh small package counts 64, of which 61 can
      // go to ordinary statements.
      if (configured || tables.fAllPackagesOpen) counts[package] = int16_t(sizeOf(package));
    }
  }
}

// The flag is one for all pairs: tables that exist are opened here, and makeTables opens later
// ones from the start. Slots below `open` are left alone, since statements may hold them. The
// caller holds the latch.
void openAllPackages(cliSectionTables& tables, int32_t largePackages) {
  const int32_t open = smallSlots + largeSize * largePackages;
  for (size_t pair = 0; pair < cliSectionTables::classes; ++pair) {
    if (!tables.pInUseMap[pair].empty()) {
      std::fill(tables.pInUseMap[pair].begin() + open, tables.pInUseMap[pair].end(), 0);
    }
    if (!tables.pFreeCounts[pair].empty()) {
      for (int32_t package = smallPackages + largePackages; package < packageCount; ++package) {
        tables.pFreeCounts[pair][package] = largeSize;
      }
    }
  }
  tables.fAllPackagesOpen = true;
}

void rebuildSectionId(cliStmt& stmt, std::string_view package, std::string_view token,
                      int16_t number) {
  stmt.sectionId = {
      .collection = stmt.pszCollection.empty() ? String("NULLID") : stmt.pszCollection,
      .package = String(package),
      .token = String(token),
      .number = uint16_t(number)};
}

// A generated name contains the package and section it was made from, so it goes when they go, and
// the next section gets a fresh one. Names that the application chose, and those that start with
// keptPrefix, stay.
void dropGeneratedName(cliStmt& stmt) {
  if (stmt.pCursorName && !stmt.fAppCursorName && !stmt.pCursorName->starts_with(keptPrefix)) {
    stmt.pCursorName.reset();
  }
}

// Takes `slot` for the statement unless it is one of a package's reserved sections.
bool CLI_csrAssignSection(cliStmt& stmt, Vector<int16_t>& counts, int32_t slot, int digit,
                          bool hold) {
  const int32_t index = indexInPackage(slot);
  if (index < reservedSections) return false;
  const int32_t package = packageOfSlot(slot);
  stmt.Section = int16_t(index + 1);
  stmt.iSectionSlot = int16_t(slot);
  // Only the count changes here; the caller marks the slot in the map once this function returns
  // true.
  --counts[package];

  const bool large = package >= smallPackages;
  const PackageSet& set = setOf(large, hold);
  // Large packages count from 0 again. With hold and digit 2, slot 1343 is index 383 of package 5,
  // which gives SYSLH202, section 384 and the cursor name SQL_CURLH202C384.
  const String name = packageName(set.prefix, digit, large ? package - smallPackages : package);
  stmt.pProgramId = cliProgramId{name, String(packageToken)};
  if (!stmt.pCursorName) {
    stmt.pCursorName =
        String(generatedPrefix) + name.substr(3) + "C" + String(std::to_string(stmt.Section));
  }
  return true;
}

// The free slots of [first, last), in the order of the search.
template <class Visit>
bool searchSlots(const Vector<uint8_t>& map, int32_t first, int32_t last, bool downwards,
                 Visit visit) {
  // Downwards, the range [195, 576) starts at 575. A visit that refuses a slot only moves the
  // search on to the next free one.
  for (int32_t step = 0; step < last - first; ++step) {
    const int32_t slot = downwards ? last - 1 - step : first + step;
    if (map[slot] == 0 && visit(slot)) return true;
  }
  return false;
}

bool takeSlot(cliDbc& dbc, cliStmt& stmt, cliSectionTables& tables, size_t pair, int digit,
              bool hold, int32_t largePackages) {
  Vector<uint8_t>& map = tables.pInUseMap[pair];
  Vector<int16_t>& counts = tables.pFreeCounts[pair];
  const bool forced = dbc.fSectionsAscendingForced;
  const bool descendingPackages = !dbc.fSectionsAscending && !forced;
  // Packages and slots are ordered separately: with fSectionsAscending and fSlotsDescending both
  // set, the lowest package with room is filled from its last section down. The forced flag makes
  // both ascending.
  const bool descendingSlots = (!dbc.fSectionsAscending || dbc.fSlotsDescending) && !forced;

  std::optional<int32_t> package;
  if (descendingPackages) {
    for (int32_t p = packageCount - 1; p >= 0 && !package; --p) {
      // A package has three reserved sections, so more than three free ones mean that at least one
      // ordinary section is free, and the search below finds it.
      if (counts[p] > reservedSections) package = p;
    }
  } else {
    const bool bigOnly = onlyBigPackages(*stmt.pDbcInfo);
    for (int32_t p = bigOnly ? smallPackages : 0; p < packageCount && !package; ++p) {
      if (counts[p] > reservedSections) package = p;
    }
  }
  // Without such a package, an ordinary section may still be free where positioned statements have
  // taken reserved ones. The search then covers every open slot, and CLI_csrAssignSection turns
  // the reserved ones down.
  const int32_t everySlot =
      tables.fAllPackagesOpen ? cliSectionTables::slots : smallSlots + largeSize * largePackages;
  const int32_t first = package ? firstSlotOf(*package) + reservedSections : 0;
  const int32_t last = package ? firstSlotOf(*package) + sizeOf(*package) : everySlot;
  return searchSlots(map, first, last, descendingSlots, [&](int32_t slot) {
    if (!CLI_csrAssignSection(stmt, counts, slot, digit, hold)) return false;
    map[slot] = 1;
    return true;
  });
}

struct ParsedPackage {
  bool large;
  bool hold;
  int32_t level;
  // Counted within its own kind: index 0 of a large package is package 3 in the slot numbering.
  int32_t index;
};

// The package of a section identity that this driver made.
std::optional<ParsedPackage> parsePackage(const cliDbc& dbc, std::string_view name) {
  if (name.size() < 8) return std::nullopt;
  const auto set = std::ranges::find_if(
      packageSets, [&](const PackageSet& each) { return name.starts_with(each.prefix); });
  if (set == std::end(packageSets)) return std::nullopt;
  const char digit = name[5];
  const int highest = dbc.serverIs(ServerType::Velmoran) ? 6 : 4;
  if (digit < '0' || digit - '0' > highest) return std::nullopt;
  // The copy ends after two characters, as strtol needs; anything past the eighth character of the
  // name is ignored.
  const String hex(name.substr(6, 2));
  char* end = nullptr;
  const long index = std::strtol(hex.c_str(), &end, 16);
  // Both characters must be hex digits and name a package that can exist: 1D (29) is the last
  // large one, 02 the last small one.
  if (end != hex.c_str() + hex.size() || index < 0 || index >= maxLargePackages ||
      (!set->large && index >= smallPackages)) {
    return std::nullopt;
  }
  return ParsedPackage{set->large, set->hold, levelOfDigit[digit - '0'], int32_t(index)};
}

// Takes a section from another statement of the connection that holds one of the three reserved
// sections in the same package. That statement prepares again before it next runs.
bool stealSlot(cliDbc& dbc, cliStmt& stmt, cliSectionTables& tables, size_t pair) {
  // The pick varies which statement loses its section. When no statement holds the picked number,
  // the other two aren't tried.
  const uint16_t wanted = uint16_t(std::rand() % reservedSections + 1);
  cliStmt* victim = nullptr;
  for (const Owned<cliStmt>& other : dbc.stmtSlots) {
    if (!other || other.get() == &stmt || other->Section < 1) continue;
    if (other->sectionId.number == wanted &&
        other->sectionId.package.substr(0, 8) == stmt.sectionId.package.substr(0, 8)) {
      victim = other.get();
      break;
    }
  }
  if (!victim) return false;
  victim->flState.clear(cliStmtState::Prepared);
  victim->flState.set(cliStmtState::DefPrep);
  const int32_t slot = victim->iSectionSlot;
  victim->iSectionSlot = 0;
  // With Section at 0, CLI_csrFreeSection returns early for the victim and can't give back a slot
  // that now belongs to another statement.
  victim->Section = 0;
  victim->sectionId.number = 0;
  victim->fCursorPkgSection = false;
  victim->pProgramId.reset();
  // takeCursorSlot takes this one off again, so the count ends where it was: the slot changes
  // hands without ever being free.
  ++tables.pFreeCounts[pair][packageOfSlot(slot)];
  tables.pInUseMap[pair][slot] = 1;
  stmt.iSectionSlot = int16_t(slot);
  return true;
}

// Takes a slot of the cursor package's own range, or one that another statement holds.
SQLRETURN takeCursorSlot(cliStmt& stmt, const ParsedPackage& package, cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  const int32_t first =
      package.large ? smallSlots + largeSize * package.index : smallSize * package.index;
  const int32_t size = package.large ? largeSize : smallSize;
  Tables held = tablesOf(dbc);
  cliSectionTables& tables = held.tables;
  // Each level in levelOfDigit has a row in isolationRows, so there is always a pair to
  // dereference.
  const size_t pair = *pairOf(dbc, package.level, package.hold);
  makeTables(tables, pair, largePackagesOf(dbc));
  const bool downwards = !dbc.fSectionsAscending && !dbc.fSectionsAscendingForced;
  Vector<uint8_t>& map = tables.pInUseMap[pair];
  // This visit refuses nothing, so reserved sections are taken too. They leave room for positioned
  // statements in a package whose ordinary sections are all in use.
  const bool found = searchSlots(map, first, first + size, downwards, [&](int32_t slot) {
    map[slot] = 1;
    stmt.iSectionSlot = int16_t(slot);
    return true;
  });
  if (!found && !stealSlot(dbc, stmt, tables, pair)) return fail(diag, Msg::NoMoreHandles);

  const int32_t slot = stmt.iSectionSlot;
  stmt.Section = int16_t(indexInPackage(slot) + 1);
  stmt.sectionId.number = uint16_t(stmt.Section);
  --tables.pFreeCounts[pair][packageOfSlot(slot)];
  return SQL_SUCCESS;
}

// Gives the statement's slot back to the tables of its isolation level and hold: for a
// positioned statement, those of the cursor's package.
void returnSlot(cliStmt& stmt) noexcept {
  cliDbc& dbc = *stmt.pDbcInfo;
  // The table is worked out again from the statement's present level and hold, so these must still
  // be what they were when the slot was taken.
  int32_t level = knownLevel(stmt.stmtOptions.fTxnIsolation);
  bool hold = holdOf(stmt);
  if (isPositioned(stmt)) {
    const std::optional<ParsedPackage> package = parsePackage(dbc, stmt.sectionId.package);
    if (package) {
      level = package->level;
      hold = package->hold;
    }
  }
  const std::optional<size_t> pair = pairOf(dbc, level, hold);
  if (!pair) return;
  Tables held = tablesOf(dbc);
  cliSectionTables& tables = held.tables;
  const int32_t slot = stmt.iSectionSlot;
  if (!tables.pInUseMap[*pair].empty() && !tables.pFreeCounts[*pair].empty()) {
    tables.pInUseMap[*pair][slot] = 0;
    int16_t& count = tables.pFreeCounts[*pair][packageOfSlot(slot)];
    // The cap keeps a count from growing past the size of its package.
    count = int16_t(std::min<int32_t>(count + 1, sizeOf(packageOfSlot(slot))));
  }
}

}  // namespace

SQLRETURN CLI_csrAllocCursorSection(cliStmt& stmt, cliDiagArea& diag) {
  if (stmt.fStaticStmt) return SQL_SUCCESS;
  if (!stmt.pCursorSectionId) return SQL_ERROR;
  cliDbc& dbc = *stmt.pDbcInfo;
  // The cursor's whole identity is copied and only the number replaced later, so collection,
  // package and token stay the cursor's.
  stmt.sectionId = *stmt.pCursorSectionId;
  const std::optional<ParsedPackage> package = parsePackage(dbc, stmt.sectionId.package);
  if (!package) return SQL_ERROR;

  stmt.stmtOptions.stmtDefaultWord.assign(CursorAttr::WithHold, package->hold);
  // A statement without parameters can run in the shared immediate section, so no slot is taken
  // and the tables aren't locked.
  if (dbc.can(Capability::SharedImmediateSection) && stmt.iNumParams == 0) {
    const bool bigOnly = onlyBigPackages(*stmt.pDbcInfo);
    stmt.sectionId.number = bigOnly ? largeImmediateSection : smallImmediateSection;
    return SQL_SUCCESS;
  }
  if (const SQLRETURN rc = takeCursorSlot(stmt, *package, diag); failed(rc)) return rc;
  dropGeneratedName(stmt);
  stmt.fCursorPkgSection = true;
  return SQL_SUCCESS;
}

// The slot number is overwritten here, so a section that the statement still holds must first go
// back through CLI_csrFreeSection.
SQLRETURN CLI_csrAllocSection(cliStmt& stmt, cliDiagArea& diag) {
  if (isPositioned(stmt)) return CLI_csrAllocCursorSection(stmt, diag);
  cliDbc& dbc = *stmt.pDbcInfo;
  stmt.fCursorPkgSection = false;
  const int32_t level = stmt.stmtOptions.fTxnIsolation;
  const bool hold = holdOf(stmt);
  const int32_t known = knownLevel(level);
  const std::optional<size_t> pair = pairOf(dbc, known, hold);
  const int digit = digitOf(dbc, known);
  const int32_t largePackages = largePackagesOf(dbc);
  {
    // The latch covers the first try, the opening and the second try together, so no other
    // statement can take the new slots in between. What follows the block touches only the
    // statement.
    Tables held = tablesOf(dbc);
    cliSectionTables& tables = held.tables;
    makeTables(tables, *pair, largePackages);
    if (!takeSlot(dbc, stmt, tables, *pair, digit, hold, largePackages)) {
      // The packages beyond the configured number are opened only when the first try fails. Once
      // they are open, a failed try is final.
      if (tables.fAllPackagesOpen) return fail(diag, Msg::NoMoreHandles);
      openAllPackages(tables, largePackages);
      if (!takeSlot(dbc, stmt, tables, *pair, digit, hold, largePackages)) {
        return fail(diag, Msg::NoMoreHandles);
      }
    }
  }
  // A successful takeSlot has set pProgramId, so it can be dereferenced here.
  rebuildSectionId(stmt, stmt.pProgramId->planname, stmt.pProgramId->token, stmt.Section);
  return SQL_SUCCESS;
}

void CLI_csrFreeSection(cliStmt& stmt) noexcept {
  if (stmt.fAppSuppliedSection) return;  // the application's package, not one of the driver's
  stmt.fCursorPkgSection = false;
  // A static section came from no table: only the statement's notes are cleared, and its next
  // allocation is an ordinary one.
  if (stmt.fStaticStmt) {
    stmt.Section = 0;
    stmt.pProgramId.reset();
    stmt.pCursorSectionId.reset();
    stmt.fStaticStmt = false;
    return;
  }
  if (stmt.Section < 1) return;
  // Nothing goes back to the tables for a matched statement; it only forgets the section and the
  // name generated from it.
  if (stmt.flState.has(cliStmtState::StmtMatched)) {
    stmt.flState.clear(cliStmtState::StmtMatched);
    stmt.Section = 0;
    stmt.pProgramId.reset();
    dropGeneratedName(stmt);
    return;
  }
  // This comes before the resets, because it reads the slot number that they clear.
  returnSlot(stmt);
  stmt.Section = 0;
  stmt.iSectionSlot = 0;
  stmt.pProgramId.reset();
  dropGeneratedName(stmt);
}

SQLRETURN CLI_csrMakePackageName(cliStmt& stmt, cliDiagArea& diag) {
  if (isPositioned(stmt)) return CLI_csrAllocCursorSection(stmt, diag);
  const cliDbc& dbc = *stmt.pDbcInfo;
  const bool large = onlyBigPackages(*stmt.pDbcInfo);
  const PackageSet& set = setOf(large, holdOf(stmt));
  // The index is always 0, so all such statements share one package: small, without hold and with
  // digit 2, it is SYSSN200, section 65.
  const String name =
      packageName(set.prefix, digitOf(dbc, knownLevel(stmt.stmtOptions.fTxnIsolation)), 0);
  rebuildSectionId(stmt, name, packageToken, large ? largeImmediateSection : smallImmediateSection);
  return SQL_SUCCESS;
}

}  // namespace zn8
