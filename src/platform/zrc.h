// Internal return codes: a class byte, a component byte and a 16-bit reason. They never reach the
// application; diagnostics turn them into an SQLCODE and an SQLSTATE.
#pragma once

#include <cstdint>

namespace zn8 {

enum class Zrc : uint32_t {
  Ok = 0,

  // General.
  EndOfData = 0x80000001,
  NoMemory = 0x88000015,
  PoolExhausted = 0x8B000001,
  InvalidValue = 0x800000FC,      // 22005
  SpillFileNotMade = 0x8800003A,  // HY507: a value outgrew memory, and no file could take it
  SpillFileFailed = 0x8800003C,   // HY509: reading or writing that file failed
  ServiceFailed = 0x88000014,     // 58004: a service failed, and has posted why

  // Operating-system services and code pages.

  // The protocol layer.
  SqlcaFilled = 0x8000006D,         // the SQLCA says what failed
  CommunicationError = 0x8100001C,  // the connection is gone
  ProtocolError = 0x88370014,       // a damaged reply, or a request out of turn
  NotSupported = 0x88000033,        // HYC00
  ValueTooLong = 0x8800000A,        // 22001
  Unconvertible = 0x8037014A,       // a text has a character that the server would not get
  NeedData = 0x89000017,            // a parameter value is given at execution

  // Conversions.
  NullNotAllowed = 0x88000041,         // HY099
  InvalidArgument = 0x882A0019,        // HY009
  Truncated = 0x892A0002,              // 01004
  FractionDropped = 0x892A00B6,        // 01S07
  UnsupportedConversion = 0x882A0003,  // 07006
  IndicatorRequired = 0x8800000B,      // 22002
  OutOfRange = 0x882A000C,             // 22003
  InvalidPrecision = 0x8800002C,       // HY104
  InvalidCharacters = 0x882A000D,      // 22005
  NotANumber = 0x882A009C,             // 22018: a text that is no literal of the target type
  IntervalOverflow = 0x882A009E,       // 22015: a field of an interval can't hold the value
  InvalidDatetime = 0x882A000E,        // 22007
  DatetimeOverflow = 0x882A000F,       // 22008
  MalformedValue = 0x882A0014,         // 58004: a length or header in the reply makes no sense
  Cancelled = 0x88000044,              // HY008
  MissingTerminator = 0x82210001,
  XmlSubstitution = 0x80000439,  // XML has a character that the target lacks

  // The cursor manager.
  NoMoreRows = 0x803E0001,
  InvalidCursorRequest = 0x803E0012,  // the cursor can't do that, or not from where it stands
  CursorSqlcaFilled = 0x803E006D,
  CursorEnded = 0x823E0001,
  LobValueUnexpected = 0x883E0014,
  NoInlineLob = 0x883E0062,
  CursorNotSensitive = 0x883E0066,
  MovedToFirstRow = 0x893E0018,
};

constexpr bool failed(Zrc rc) { return rc != Zrc::Ok; }

// The code without its component byte, for reasons that several components share.
constexpr Zrc withoutComponent(Zrc rc) {
  constexpr uint32_t componentByte = 0x00FF0000;
  return static_cast<Zrc>(static_cast<uint32_t>(rc) & ~componentByte);
}

// The component that a code comes from.
constexpr uint8_t componentOf(Zrc rc) { return uint8_t(static_cast<uint32_t>(rc) >> 16); }

constexpr bool isEndOfData(Zrc rc) { return withoutComponent(rc) == Zrc::EndOfData; }

// The class byte: 0x88 for most errors, 0x89 for warnings.
inline constexpr uint8_t errorClass = 0x88, warningClass = 0x89;
constexpr uint8_t classOf(Zrc rc) { return static_cast<uint8_t>(static_cast<uint32_t>(rc) >> 24); }
constexpr uint16_t reasonOf(Zrc rc) { return static_cast<uint16_t>(rc); }

constexpr bool isWarning(Zrc rc) { return classOf(rc) == warningClass; }

}  // namespace zn8
