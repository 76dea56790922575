// The SQLSTATEs of the driver's messages, and the codes that a record shows the application.
#include "diag/internal.h"
#include "platform/text.h"

namespace zn8 {
namespace {

constexpr int32_t driverNativeError = -99999;

struct cliErrorTableEntry {
  Msg sMsgNo;
  std::string_view pszSqlState3;
  std::string_view pszSqlState2 = pszSqlState3;
};

constexpr cliErrorTableEntry cliErrorTable[] = {
    {Msg::TimeoutExpired, "HYT00", "S1T00"},
    {Msg::ConnectionRejected, "08004"},
    {Msg::InvalidDataSourceName, "HY501", "S1501"},
    {Msg::CheckOptionViolation, "44000"},
    {Msg::GeneralError, "HY000", "S1000"},
    {Msg::ColumnNotFound, "42S22", "S0022"},
    {Msg::ColumnExists, "42S21", "S0021"},
    {Msg::IndexNotFound, "42S12", "S0012"},
    {Msg::IndexExists, "42S11", "S0011"},
    {Msg::TableNotFound, "42S02", "S0002"},
    {Msg::TableExists, "42S01", "S0001"},
    {Msg::InvalidAuthorization, "28000"},
    {Msg::ColumnListMismatch, "21S02"},
    {Msg::ValueListMismatch, "21S01"},
    {Msg::None, "00000"},
    {Msg::DisconnectError, "01002"},
    {Msg::DataTruncated, "01004"},
    {Msg::PrivilegeNotRevoked, "01006"},
    {Msg::InvalidConnectionKeyword, "01S00"},
    {Msg::OptionValueChanged, "01S02"},
    {Msg::CancelTreatedAsClose, "01S05"},
    {Msg::SettingNotPassedOn, "01S00"},
    {Msg::RowChangedSinceFetch, "01001"},
    // The line of the static capture log that is also posted, when capturing or matching cannot
    // start.
    {Msg::CaptureEnded, "01000"},
    {Msg::SeamlessFailover, "01000"},
    {Msg::ArrayInputNotAtomic, "01000"},
    {Msg::WrongParameterCount, "07001"},
    {Msg::NoResultSet, "07005"},
    {Msg::InvalidConversion, "07006"},
    {Msg::TooManyColumns, "07002"},
    {Msg::UnableToConnect, "08001"},
    {Msg::ConnectionInUse, "08002"},
    {Msg::ConnectionClosed, "08003"},
    {Msg::ConnectionFailedInTransaction, "08007"},
    {Msg::CommunicationLinkFailure, "40003"},
    {Msg::CompletionUnknownAfterReroute, "40003"},
    {Msg::StringRightTruncation, "22001"},
    {Msg::IndicatorRequired, "22002"},
    {Msg::NumericOutOfRange, "22003"},
    {Msg::ErrorInAssignment, "22005"},
    {Msg::InvalidDatetimeFormat, "22007"},
    {Msg::DatetimeOverflow, "22008"},
    {Msg::InvalidCursorState, "24000"},
    {Msg::InvalidTransactionState, "25000"},
    {Msg::InvalidCursorName, "34000"},
    {Msg::InvalidSqlSyntax, "37000"},
    {Msg::UnexpectedFailure, "58004"},
    {Msg::OutOfMemory, "HY001", "S1001"},
    {Msg::InvalidColumnNumber, "07009", "S1002"},
    {Msg::InvalidCType, "HY003", "S1003"},
    {Msg::InvalidSqlType, "HY004", "S1004"},
    {Msg::InvalidArgument, "HY009", "S1009"},
    {Msg::FunctionSequenceError, "HY010", "S1010"},
    {Msg::InvalidAtThisTime, "HY011", "S1011"},
    {Msg::InvalidTransactionCode, "HY012", "S1012"},
    {Msg::MemoryHandlingError, "HY013", "S1013"},
    {Msg::NoMoreHandles, "HY014", "S1014"},
    {Msg::NoCursorName, "HY015", "S1015"},
    {Msg::InvalidLength, "HY090", "S1090"},
    {Msg::InvalidDescriptorField, "HY091", "S1091"},
    {Msg::InvalidOption, "HY092", "S1092"},
    {Msg::InvalidParameterNumber, "HY093", "S1093"},
    {Msg::InvalidScale, "HY094", "S1094"},
    {Msg::InvalidFunctionType, "HY095", "S1095"},
    {Msg::InvalidInfoType, "HY096", "S1096"},
    {Msg::InvalidColumnType, "HY097", "S1097"},
    {Msg::InvalidScope, "HY098", "S1098"},
    {Msg::InvalidUniqueness, "HY100", "S1100"},
    {Msg::InvalidAccuracy, "HY101", "S1101"},
    {Msg::InvalidDirection, "HY103", "S1103"},
    {Msg::InvalidPrecision, "HY104", "S1104"},
    {Msg::InvalidParameterType, "HY105", "S1105"},
    {Msg::InvalidFetchType, "HY106", "S1106"},
    {Msg::RowOutOfRange, "HY107", "S1107"},
    {Msg::InvalidConcurrency, "HY108", "S1108"},
    {Msg::InvalidCursorPosition, "HY109", "S1109"},
    {Msg::InvalidDriverCompletion, "HY110", "S1110"},
    {Msg::NotCapable, "HYC00", "S1C00"},
    {Msg::NoDataPending, "HYDE0", "S1DE0"},
    {Msg::InvalidDateString, "HY505", "S1505"},
    {Msg::InvalidFileNameLength, "HY503", "S1503"},
    {Msg::InvalidConnectionString, "HY504", "S1504"},
    {Msg::NameTooLong, "HY502", "S1502"},
    {Msg::FileCloseFailed, "HY506", "S1506"},
    {Msg::FileOpenFailed, "HY507", "S1507"},
    {Msg::FileDeleteFailed, "HY508", "S1508"},
    {Msg::FileIoFailed, "HY509", "S1509"},
    {Msg::InvalidNullable, "HY099", "S1099"},
    {Msg::ErrorInRow, "01S01"},
    {Msg::ParameterSyntaxError, "42601"},
    {Msg::OperationCancelled, "HY008", "S1008"},
    {Msg::InvalidBookmark, "HY111", "S1111"},
    {Msg::InvalidDescriptorIndex, "07009"},
    {Msg::FractionalTruncation, "01S07"},
    {Msg::StatementNotPrepared, "HY007"},
    {Msg::CannotModifyIrd, "HY016"},
    {Msg::InvalidUseOfImplicitDescriptor, "HY017"},
    {Msg::CancelDeclined, "HY018"},
    {Msg::NonCharacterDataInPieces, "HY019"},
    {Msg::NullConcatenation, "HY020"},
    {Msg::InconsistentDescriptor, "HY021"},
    {Msg::InvalidDescriptorTarget, "HY023"},
    {Msg::InvalidAttributeValue, "HY024"},
    {Msg::CaptureKeywordMissing, "HY000"},
    {Msg::CaptureFileNotOpened, "HY000"},
    {Msg::CaptureFileNotWritten, "HY000"},
    {Msg::CaptureFileInvalid, "HY000"},
    {Msg::UserSwitchInTransaction, "HY011", "S1011"},
    {Msg::NotTrustedConnection, "HY010", "S1010"},
    {Msg::TrustedUserMissing, "HY010", "S1010"},
    {Msg::InvalidKeywordValue, "08001"},
    {Msg::CaptureXmlNotOpened, "HY507", "S1507"},
    {Msg::StaticModeConflict, "HY092", "S1092"},
    {Msg::DynamicSqlNotAllowed, "HY011", "S1011"},
    {Msg::XmlLibraryMissing, "08003"},
    {Msg::CaptureXmlCorrupt, "HY000"},
    {Msg::InvalidCaptureXmlName, "HY000"},
    {Msg::ClientCodepageWithXa, "HY000"},
    {Msg::StatementNotCaptured, "51002"},
    {Msg::CodepageMismatch, "HY000"},
    {Msg::CaptureSettingsConflict, "HY000"},
    {Msg::CaptureXmlMissing, "HY000"},
    {Msg::CaptureXmlVersion, "HY000"},
    {Msg::PasswordWithCertificate, "HY000"},
    {Msg::KeystashWithPassword, "HY000"},
    {Msg::ClientLabelMissing, "HY000"},
    {Msg::ClientLabelWithoutCertificate, "HY000"},
    {Msg::AffinityNotEnabled, "HY000"},
    {Msg::PrimaryNotSet, "HY000"},
    {Msg::PrimaryNotFound, "HY000"},
    {Msg::AffinityChangeInProgress, "HY000"},
    {Msg::PrimaryChangeDeferred, "01000"},  // a warning
    {Msg::AlreadyPrimary, "01000"},         // a warning
    {Msg::UnreadOutputLobs, "01000"},       // a warning
    {Msg::ArrayInputWithStreaming, "HY000"},
    {Msg::ArrayCallWithStreamedOutput, "HY000"},
    {Msg::ArrayCallWithInterleavedInput, "HY000"},
    {Msg::ArrayCallWhileChaining, "HY000"},
    {Msg::ArrayCallWithArrayParameter, "HY000"},
    {Msg::NoAffinityList, "HY000"},
    {Msg::DateSeparatorWithoutFormat, "HY000"},
    {Msg::TimeSeparatorWithoutFormat, "HY000"},
    {Msg::RetriesExhausted, "HY000"},
    {Msg::TraceBufferSizeKept, "01000"},
    {Msg::ConnectionLimitReached, "08004"},
    {Msg::NoStaticPackage, "HY009"},
    {Msg::PutDataEndedSequence, "HY010", "S1010"},
    {Msg::ColumnBoundAsLocator, "07006"},
    {Msg::NotANumericLiteral, "22018", "22005"},
    {Msg::IntervalFieldOverflow, "22015", "22003"},
};

}  // namespace

std::string_view CLI_errSqlstateByMsgNo(const cliEnv* env, Msg message) {
  const auto* row = std::ranges::find(cliErrorTable, message, &cliErrorTableEntry::sMsgNo);
  if (row == std::end(cliErrorTable)) return "xxxxx";
  return env == nullptr || env->fOdbc3 ? row->pszSqlState3 : row->pszSqlState2;
}

std::string_view CLI_errGetSqlstate(const cliDiagArea& area, const cliDiagRecord& record) {
  if (!record.condition) return CLI_errSqlstateByMsgNo(area.pEnv, record.iMsgNo);
  const SqlState& own = record.condition->szSqlState;
  if (own[0] == ' ' || own[0] == '\0') return CLI_errSqlstateByMsgNo(area.pEnv, Msg::GeneralError);
  return {own.data(), own.size()};
}

int32_t effectiveSqlcode(const sqlca& ca) {
  const bool forwarded =
      ca.sqlcode == Sqlcode::forwardedError || ca.sqlcode == Sqlcode::forwardedWarning;
  return forwarded && ca.sqlerrml > 0 ? leadingInteger(tokensOf(ca)) : ca.sqlcode;
}

int32_t nativeErrorOf(const cliDiagRecord& record) {
  return record.condition ? effectiveSqlcode(record.condition->ca) : driverNativeError;
}

}  // namespace zn8
