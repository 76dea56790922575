// What a server offers a connection beyond its kind and capabilities (blocks/server.h): isolation
// levels, the statements it takes unscanned, its cursor kinds and its double quotes.
#pragma once

#include <cstdint>

namespace zn8 {

// The levels that a server offers; the first four are ODBC's.
enum class Isolation : uint32_t {
  ReadUncommitted = 0x1,
  ReadCommitted = 0x2,
  RepeatableRead = 0x4,
  Serializable = 0x8,
  Standard = 0xF,
  NoCommit = 0x20,
  CursorStability = 0x40,
  LastCommitted = 0x80,
};

// Statements whose text goes to the server without being scanned.
enum class PassThrough : uint32_t {
  CreateProcedure = 0x1,
  CreateFunction = 0x2,
  CreateTrigger = 0x4,
  CreateMethod = 0x8,
  AlterProcedure = 0x10,
  AlterModule = 0x20,
  CreatePackage = 0x40,
  AlterFunction = 0x80,
};

// Which table of cursor kinds the server's cursors follow.
// KeysetForUpdate: the keyset-driven cursor is the scrollable cursor that lets rows be changed, and
// sees only the changes made through it.
enum class CursorKinds : uint8_t { Standard, WithDynamic, StaticOnly, KeysetForUpdate };

// How the scanner treats double quotes: set by Patch1 (0x800) and by Patch2 (62).
enum class DoubleQuoteMode : int16_t { Off = 0, Patch1 = 1, Patch2 = 2 };

}  // namespace zn8
