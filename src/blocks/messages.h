// The driver's own messages. A message's value is its number: 124 is shown as CLI0124E.
// Numbers below 100 are warnings. Texts are in platform/nls.
#pragma once

#include <cstdint>

// Every message once: its name, its number and, for one that is posted, its SQLSTATE under ODBC 3
// and, where ODBC 2 has another, under ODBC 2. A line of the static capture log is only written.
#define ZN8_MESSAGES(POSTED, LOGGED)                                                  \
  /* These mostly lend their SQLSTATE to a server's error. */                         \
  POSTED(TimeoutExpired, -14, "HYT00", "S1T00")                                       \
  POSTED(ConnectionRejected, -13, "08004")                                            \
  POSTED(InvalidDataSourceName, -12, "HY501", "S1501")                                \
  POSTED(CheckOptionViolation, -11, "44000")                                          \
  POSTED(GeneralError, -10, "HY000", "S1000")                                         \
  POSTED(ColumnNotFound, -9, "42S22", "S0022")                                        \
  POSTED(ColumnExists, -8, "42S21", "S0021")                                          \
  POSTED(IndexNotFound, -7, "42S12", "S0012")                                         \
  POSTED(IndexExists, -6, "42S11", "S0011")                                           \
  POSTED(TableNotFound, -5, "42S02", "S0002")                                         \
  POSTED(TableExists, -4, "42S01", "S0001")                                           \
  POSTED(InvalidAuthorization, -3, "28000")                                           \
  POSTED(ColumnListMismatch, -2, "21S02")                                             \
  POSTED(ValueListMismatch, -1, "21S01")                                              \
  POSTED(None, 0, "00000")                                                            \
  POSTED(DisconnectError, 1, "01002")                                                 \
  POSTED(DataTruncated, 2, "01004")                                                   \
  POSTED(PrivilegeNotRevoked, 3, "01006")                                             \
  POSTED(InvalidConnectionKeyword, 4, "01S00")                                        \
  POSTED(OptionValueChanged, 5, "01S02")                                              \
  POSTED(CancelTreatedAsClose, 6, "01S05")                                            \
  POSTED(SettingNotPassedOn, 17, "01S00")                                             \
  POSTED(RowChangedSinceFetch, 18, "01001")                                           \
  /* Lines of the static capture log. */                                              \
  LOGGED(CaptureStarted, 7)                                                           \
  POSTED(CaptureEnded, 8, "01000") /* also when capturing or matching cannot start */ \
  LOGGED(MatchStarted, 11)                                                            \
  LOGGED(MatchEnded, 12)                                                              \
  LOGGED(CaptureCount, 13)                                                            \
  LOGGED(StatementNotMatched, 14)                                                     \
  LOGGED(MatchCount, 15)                                                              \
  LOGGED(CaptureFileHeader, 16)                                                       \
  POSTED(WrongParameterCount, 100, "07001")                                           \
  POSTED(NoResultSet, 101, "07005")                                                   \
  POSTED(InvalidConversion, 102, "07006")                                             \
  POSTED(TooManyColumns, 103, "07002")                                                \
  POSTED(UnableToConnect, 104, "08001")                                               \
  POSTED(ConnectionInUse, 105, "08002")                                               \
  POSTED(ConnectionClosed, 106, "08003")                                              \
  POSTED(ConnectionFailedInTransaction, 107, "08007")                                 \
  POSTED(CommunicationLinkFailure, 108, "40003")                                      \
  POSTED(StringRightTruncation, 109, "22001")                                         \
  POSTED(IndicatorRequired, 110, "22002")                                             \
  POSTED(NumericOutOfRange, 111, "22003")                                             \
  POSTED(ErrorInAssignment, 112, "22005")                                             \
  POSTED(InvalidDatetimeFormat, 113, "22007")                                         \
  POSTED(DatetimeOverflow, 114, "22008")                                              \
  POSTED(InvalidCursorState, 115, "24000")                                            \
  POSTED(InvalidTransactionState, 116, "25000")                                       \
  POSTED(InvalidCursorName, 117, "34000")                                             \
  POSTED(InvalidSqlSyntax, 118, "37000")                                              \
  POSTED(UnexpectedFailure, 119, "58004")                                             \
  POSTED(OutOfMemory, 120, "HY001", "S1001")                                          \
  POSTED(InvalidColumnNumber, 121, "07009", "S1002")                                  \
  POSTED(InvalidCType, 122, "HY003", "S1003")                                         \
  POSTED(InvalidSqlType, 123, "HY004", "S1004")                                       \
  POSTED(InvalidArgument, 124, "HY009", "S1009")                                      \
  POSTED(FunctionSequenceError, 125, "HY010", "S1010")                                \
  POSTED(InvalidAtThisTime, 126, "HY011", "S1011")                                    \
  POSTED(InvalidTransactionCode, 127, "HY012", "S1012")                               \
  POSTED(MemoryHandlingError, 128, "HY013", "S1013")                                  \
  POSTED(NoMoreHandles, 129, "HY014", "S1014")                                        \
  POSTED(NoCursorName, 130, "HY015", "S1015")                                         \
  POSTED(InvalidLength, 131, "HY090", "S1090")                                        \
  POSTED(InvalidDescriptorField, 132, "HY091", "S1091")                               \
  POSTED(InvalidOption, 133, "HY092", "S1092")                                        \
  POSTED(InvalidParameterNumber, 134, "HY093", "S1093")                               \
  POSTED(InvalidScale, 135, "HY094", "S1094")                                         \
  POSTED(InvalidFunctionType, 136, "HY095", "S1095")                                  \
  POSTED(InvalidInfoType, 137, "HY096", "S1096")                                      \
  POSTED(InvalidColumnType, 138, "HY097", "S1097")                                    \
  POSTED(InvalidScope, 139, "HY098", "S1098")                                         \
  POSTED(InvalidUniqueness, 140, "HY100", "S1100")                                    \
  POSTED(InvalidAccuracy, 141, "HY101", "S1101")                                      \
  POSTED(InvalidDirection, 142, "HY103", "S1103")                                     \
  POSTED(InvalidPrecision, 143, "HY104", "S1104")                                     \
  POSTED(InvalidParameterType, 144, "HY105", "S1105")                                 \
  POSTED(InvalidFetchType, 145, "HY106", "S1106")                                     \
  POSTED(RowOutOfRange, 146, "HY107", "S1107")                                        \
  POSTED(InvalidConcurrency, 147, "HY108", "S1108")                                   \
  POSTED(InvalidCursorPosition, 148, "HY109", "S1109")                                \
  POSTED(InvalidDriverCompletion, 149, "HY110", "S1110")                              \
  POSTED(NotCapable, 150, "HYC00", "S1C00")                                           \
  POSTED(NoDataPending, 151, "HYDE0", "S1DE0")                                        \
  POSTED(InvalidDateString, 152, "HY505", "S1505")                                    \
  POSTED(InvalidFileNameLength, 153, "HY503", "S1503")                                \
  POSTED(InvalidConnectionString, 154, "HY504", "S1504")                              \
  POSTED(NameTooLong, 155, "HY502", "S1502")                                          \
  POSTED(FileCloseFailed, 156, "HY506", "S1506")                                      \
  POSTED(FileOpenFailed, 157, "HY507", "S1507")                                       \
  POSTED(FileDeleteFailed, 158, "HY508", "S1508")                                     \
  POSTED(FileIoFailed, 159, "HY509", "S1509")                                         \
  POSTED(InvalidNullable, 164, "HY099", "S1099")                                      \
  POSTED(ErrorInRow, 165, "01S01")                                                    \
  POSTED(ParameterSyntaxError, 166, "42601")                                          \
  POSTED(OperationCancelled, 167, "HY008", "S1008")                                   \
  POSTED(InvalidBookmark, 180, "HY111", "S1111")                                      \
  POSTED(InvalidDescriptorIndex, 181, "07009")                                        \
  POSTED(FractionalTruncation, 182, "01S07")                                          \
  POSTED(StatementNotPrepared, 183, "HY007")                                          \
  POSTED(CannotModifyIrd, 184, "HY016")                                               \
  POSTED(InvalidUseOfImplicitDescriptor, 185, "HY017")                                \
  POSTED(CancelDeclined, 186, "HY018")                                                \
  POSTED(NonCharacterDataInPieces, 187, "HY019")                                      \
  POSTED(NullConcatenation, 188, "HY020")                                             \
  POSTED(InconsistentDescriptor, 189, "HY021")                                        \
  POSTED(InvalidDescriptorTarget, 190, "HY023")                                       \
  POSTED(InvalidAttributeValue, 191, "HY024")                                         \
  POSTED(CaptureKeywordMissing, 192, "HY000")                                         \
  POSTED(CaptureFileNotOpened, 193, "HY000")                                          \
  POSTED(CaptureFileNotWritten, 194, "HY000")                                         \
  POSTED(CaptureFileInvalid, 195, "HY000")                                            \
  POSTED(UserSwitchInTransaction, 196, "HY011", "S1011")                              \
  POSTED(NotTrustedConnection, 197, "HY010", "S1010")                                 \
  POSTED(TrustedUserMissing, 198, "HY010", "S1010")                                   \
  POSTED(InvalidKeywordValue, 199, "08001")                                           \
  POSTED(CaptureXmlNotOpened, 202, "HY507", "S1507")                                  \
  POSTED(StaticModeConflict, 203, "HY092", "S1092")                                   \
  POSTED(DynamicSqlNotAllowed, 204, "HY011", "S1011")                                 \
  POSTED(XmlLibraryMissing, 205, "08003")                                             \
  POSTED(CaptureXmlCorrupt, 206, "HY000")                                             \
  POSTED(InvalidCaptureXmlName, 207, "HY000")                                         \
  POSTED(ClientCodepageWithXa, 208, "HY000")                                          \
  POSTED(StatementNotCaptured, 209, "51002")                                          \
  POSTED(CodepageMismatch, 210, "HY000")                                              \
  POSTED(CaptureSettingsConflict, 211, "HY000")                                       \
  POSTED(SeamlessFailover, 212, "01000")                                              \
  POSTED(CaptureXmlMissing, 215, "HY000")                                             \
  POSTED(CaptureXmlVersion, 217, "HY000")                                             \
  POSTED(PasswordWithCertificate, 219, "HY000")                                       \
  POSTED(KeystashWithPassword, 220, "HY000")                                          \
  POSTED(ClientLabelMissing, 221, "HY000")                                            \
  POSTED(ClientLabelWithoutCertificate, 222, "HY000")                                 \
  POSTED(AffinityNotEnabled, 232, "HY000")                                            \
  POSTED(PrimaryNotSet, 233, "HY000")                                                 \
  POSTED(PrimaryNotFound, 234, "HY000")                                               \
  POSTED(AffinityChangeInProgress, 235, "HY000")                                      \
  POSTED(PrimaryChangeDeferred, 236, "01000")                                         \
  POSTED(AlreadyPrimary, 237, "01000")                                                \
  POSTED(UnreadOutputLobs, 238, "01000")                                              \
  POSTED(ArrayInputWithStreaming, 239, "HY000")                                       \
  POSTED(ArrayCallWithStreamedOutput, 240, "HY000")                                   \
  POSTED(ArrayCallWithInterleavedInput, 241, "HY000")                                 \
  POSTED(ArrayCallWhileChaining, 242, "HY000")                                        \
  POSTED(ArrayCallWithArrayParameter, 243, "HY000")                                   \
  POSTED(NoAffinityList, 244, "HY000")                                                \
  POSTED(DateSeparatorWithoutFormat, 245, "HY000")                                    \
  POSTED(TimeSeparatorWithoutFormat, 246, "HY000")                                    \
  POSTED(RetriesExhausted, 247, "HY000")                                              \
  POSTED(TraceBufferSizeKept, 248, "01000")                                           \
  POSTED(ConnectionLimitReached, 249, "08004")                                        \
  POSTED(NoStaticPackage, 250, "HY009")                                               \
  POSTED(PutDataEndedSequence, 253, "HY010", "S1010")                                 \
  POSTED(ColumnBoundAsLocator, 254, "07006")                                          \
  POSTED(NotANumericLiteral, 255, "22018", "22005")                                   \
  POSTED(CompletionUnknownAfterReroute, 256, "40003")                                 \
  POSTED(IntervalFieldOverflow, 257, "22015", "22003")                                \
  POSTED(ArrayInputNotAtomic, 652, "01000")

namespace zn8 {

// The values come from the rows of the table above, so a message is added, renamed or renumbered
// there and not here. Each row gives its number explicitly: inserting or moving a row leaves the
// other values alone, and gaps such as 9, 10 and 160 to 163 do no harm. The numbers must fit in 16
// signed bits, or the enum does not compile; the table runs from -14 to 652. A repeated name is
// also a compile error, but a repeated number is not: the two names would silently compare equal.
// A value-initialized Msg is None, since that row has 0.
enum class Msg : int16_t {
// Turns one row into one enumerator: the row of TimeoutExpired becomes "TimeoutExpired = -14,".
// The variadic part takes the SQLSTATEs and drops them, as the enum has no use for them. It has to
// accept two strings, one string or none, because a posted row may have a second state for ODBC 2
// and a logged row has no state at all. The comma at the end separates the rows, which the table
// itself does not do, and C++ allows the one left over after the last row.
#define ZN8_MESSAGE_NUMBER(name, number, ...) name = number,
  // The same macro is passed for both kinds of row, so the messages that are only logged get their
  // numbers in the enum beside the posted ones: CaptureStarted is 7 just as CaptureEnded is 8.
  // Another expansion of the table can tell the two kinds apart by passing two different macros,
  // for example one for LOGGED that expands to nothing where only messages with a SQLSTATE are
  // wanted. A macro passed for POSTED must cope with both three and four arguments.
  ZN8_MESSAGES(ZN8_MESSAGE_NUMBER, ZN8_MESSAGE_NUMBER)
#undef ZN8_MESSAGE_NUMBER
};

}  // namespace zn8
