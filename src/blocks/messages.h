// The driver's own messages. A message's value is its number: 124 is shown as CLI0124E.
// Numbers below 100 are warnings. Texts are in platform/nls, SQLSTATEs in diag/sqlstate.cpp.
#pragma once

#include <cstdint>

namespace zn8 {

enum class Msg : int16_t {
  // These mostly lend their SQLSTATE to a server's error.
  TimeoutExpired = -14,         // HYT00
  ConnectionRejected = -13,     // 08004
  InvalidDataSourceName = -12,  // HY501
  CheckOptionViolation = -11,   // 44000
  GeneralError = -10,           // HY000
  ColumnNotFound = -9,          // 42S22
  ColumnExists = -8,            // 42S21
  IndexNotFound = -7,           // 42S12
  IndexExists = -6,             // 42S11
  TableNotFound = -5,           // 42S02
  TableExists = -4,             // 42S01
  InvalidAuthorization = -3,    // 28000
  ColumnListMismatch = -2,      // 21S02
  ValueListMismatch = -1,       // 21S01

  None = 0,  // 00000

  DisconnectError = 1,           // 01002
  DataTruncated = 2,             // 01004
  PrivilegeNotRevoked = 3,       // 01006
  InvalidConnectionKeyword = 4,  // 01S00
  OptionValueChanged = 5,        // 01S02
  CancelTreatedAsClose = 6,      // 01S05
  SettingNotPassedOn = 17,       // 01S00
  RowChangedSinceFetch = 18,     // 01001

  // Lines of the static capture log.
  CaptureStarted = 7,
  CaptureEnded = 8,  // also posted when capturing or matching cannot start: 01000
  MatchStarted = 11,
  MatchEnded = 12,
  CaptureCount = 13,
  StatementNotMatched = 14,
  MatchCount = 15,
  CaptureFileHeader = 16,

  WrongParameterCount = 100,             // 07001
  NoResultSet = 101,                     // 07005
  InvalidConversion = 102,               // 07006
  TooManyColumns = 103,                  // 07002
  UnableToConnect = 104,                 // 08001
  ConnectionInUse = 105,                 // 08002
  ConnectionClosed = 106,                // 08003
  ConnectionFailedInTransaction = 107,   // 08007
  CommunicationLinkFailure = 108,        // 40003
  StringRightTruncation = 109,           // 22001
  IndicatorRequired = 110,               // 22002
  NumericOutOfRange = 111,               // 22003
  ErrorInAssignment = 112,               // 22005
  InvalidDatetimeFormat = 113,           // 22007
  DatetimeOverflow = 114,                // 22008
  InvalidCursorState = 115,              // 24000
  InvalidTransactionState = 116,         // 25000
  InvalidCursorName = 117,               // 34000
  InvalidSqlSyntax = 118,                // 37000
  UnexpectedFailure = 119,               // 58004
  OutOfMemory = 120,                     // HY001
  InvalidColumnNumber = 121,             // 07009, S1002
  InvalidCType = 122,                    // HY003
  InvalidSqlType = 123,                  // HY004
  InvalidArgument = 124,                 // HY009
  FunctionSequenceError = 125,           // HY010
  InvalidAtThisTime = 126,               // HY011
  InvalidTransactionCode = 127,          // HY012
  MemoryHandlingError = 128,             // HY013
  NoMoreHandles = 129,                   // HY014
  NoCursorName = 130,                    // HY015
  InvalidLength = 131,                   // HY090
  InvalidDescriptorField = 132,          // HY091
  InvalidOption = 133,                   // HY092
  InvalidParameterNumber = 134,          // HY093
  InvalidScale = 135,                    // HY094
  InvalidFunctionType = 136,             // HY095
  InvalidInfoType = 137,                 // HY096
  InvalidColumnType = 138,               // HY097
  InvalidScope = 139,                    // HY098
  InvalidUniqueness = 140,               // HY100
  InvalidAccuracy = 141,                 // HY101
  InvalidDirection = 142,                // HY103
  InvalidPrecision = 143,                // HY104
  InvalidParameterType = 144,            // HY105
  InvalidFetchType = 145,                // HY106
  RowOutOfRange = 146,                   // HY107
  InvalidConcurrency = 147,              // HY108
  InvalidCursorPosition = 148,           // HY109
  InvalidDriverCompletion = 149,         // HY110
  NotCapable = 150,                      // HYC00
  NoDataPending = 151,                   // HYDE0
  InvalidDateString = 152,               // HY505
  InvalidFileNameLength = 153,           // HY503
  InvalidConnectionString = 154,         // HY504
  NameTooLong = 155,                     // HY502
  FileCloseFailed = 156,                 // HY506
  FileOpenFailed = 157,                  // HY507
  FileDeleteFailed = 158,                // HY508
  FileIoFailed = 159,                    // HY509
  InvalidNullable = 164,                 // HY099
  ErrorInRow = 165,                      // 01S01
  ParameterSyntaxError = 166,            // 42601
  OperationCancelled = 167,              // HY008
  InvalidBookmark = 180,                 // HY111
  InvalidDescriptorIndex = 181,          // 07009
  FractionalTruncation = 182,            // 01S07
  StatementNotPrepared = 183,            // HY007
  CannotModifyIrd = 184,                 // HY016
  InvalidUseOfImplicitDescriptor = 185,  // HY017
  CancelDeclined = 186,                  // HY018
  NonCharacterDataInPieces = 187,        // HY019
  NullConcatenation = 188,               // HY020
  InconsistentDescriptor = 189,          // HY021
  InvalidDescriptorTarget = 190,         // HY023
  InvalidAttributeValue = 191,           // HY024
  CaptureKeywordMissing = 192,           // HY000
  CaptureFileNotOpened = 193,            // HY000
  CaptureFileNotWritten = 194,           // HY000
  CaptureFileInvalid = 195,              // HY000
  UserSwitchInTransaction = 196,         // HY011
  NotTrustedConnection = 197,            // HY010
  TrustedUserMissing = 198,              // HY010
  InvalidKeywordValue = 199,             // 08001
  CaptureXmlNotOpened = 202,             // HY507
  StaticModeConflict = 203,              // HY092
  DynamicSqlNotAllowed = 204,            // HY011
  XmlLibraryMissing = 205,               // 08003
  CaptureXmlCorrupt = 206,               // HY000
  InvalidCaptureXmlName = 207,           // HY000
  ClientCodepageWithXa = 208,            // HY000
  StatementNotCaptured = 209,            // 51002
  CodepageMismatch = 210,                // HY000
  CaptureSettingsConflict = 211,         // HY000
  SeamlessFailover = 212,                // 01000
  CaptureXmlMissing = 215,               // HY000
  CaptureXmlVersion = 217,               // HY000
  PasswordWithCertificate = 219,         // HY000
  KeystashWithPassword = 220,            // HY000
  ClientLabelMissing = 221,              // HY000
  ClientLabelWithoutCertificate = 222,   // HY000
  AffinityNotEnabled = 232,              // HY000
  PrimaryNotSet = 233,                   // HY000
  PrimaryNotFound = 234,                 // HY000
  AffinityChangeInProgress = 235,        // HY000
  PrimaryChangeDeferred = 236,           // 01000
  AlreadyPrimary = 237,                  // 01000
  UnreadOutputLobs = 238,                // 01000
  ArrayInputWithStreaming = 239,         // HY000
  ArrayCallWithStreamedOutput = 240,     // HY000
  ArrayCallWithInterleavedInput = 241,   // HY000
  ArrayCallWhileChaining = 242,          // HY000
  ArrayCallWithArrayParameter = 243,     // HY000
  NoAffinityList = 244,                  // HY000
  DateSeparatorWithoutFormat = 245,      // HY000
  TimeSeparatorWithoutFormat = 246,      // HY000
  RetriesExhausted = 247,                // HY000
  TraceBufferSizeKept = 248,             // 01000
  ConnectionLimitReached = 249,          // 08004
  NoStaticPackage = 250,                 // HY009
  PutDataEndedSequence = 253,            // HY010
  ColumnBoundAsLocator = 254,            // 07006
  NotANumericLiteral = 255,              // 22018
  CompletionUnknownAfterReroute = 256,   // 40003
  IntervalFieldOverflow = 257,           // 22015
  ArrayInputNotAtomic = 652,             // 01000
};

}  // namespace zn8
