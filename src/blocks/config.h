// What connection keywords set in a connection outside its options (blocks/attr.h), and the
// keywords themselves as they were given. A text that is not set is empty.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "blocks/secret.h"
#include "platform/drda/connect_parameters.h"
#include "platform/flags.h"
#include "platform/os/memory.h"

namespace zn8 {

// The bits of the number that the Patch1 keyword gives.
enum class Patch1 : uint32_t {
  RewriteCount = 0x1,  // also translates escape clauses a second time
  MidnightTimestampAsDate = 0x4,
  BaseDateTimestampAsTime = 0x8,
  NoMSysConfProbe = 0x80,
  HidePrivilegeFunctions = 0x200,
  NoDataIsWarning = 0x400,
  DoubleQuoteMode = 0x800,
  NoCommitOnClose = 0x1000,
  BlankIsWildcardSchema = 0x8000,
  TimestampAsChar = 0x20000,
  EmptyPutDataIsNull = 0x100000,
  HideArrayFunctions = 0x200000,
};

// `patchFlags`: each comment starts with the item of the Patch2 list that sets the bit.
enum class Patch2 : uint32_t {
  NormalizeCatalogNames = 0x1,      // 3: trim and upper-case name arguments
  GraphicAsChar = 0x2,              // 7
  IgnoreCatalog = 0x4,              // 8: drop catalog arguments
  ReportCatalogLocation = 0x8,      // 11
  NoOutputConnStr = 0x10,           // 13
  SubstituteInsertValues = 0x20,    // 18
  RewriteBetween = 0x40,            // 20
  NoOuterJoins = 0x80,              // 22
  IgnoreTooManyResults = 0x100,     // 26: SQLCODE +464 is not reported
  TableTypeOverrides = 0x200,       // 27, 30: the TableType keyword replaces the argument
  PlaceholderTableName = 0x400,     // 35
  NoStatementCache = 0x800,         // 38
  RereadCurrentPath = 0x1000,       // 40
  NoForUpdate = 0x2000,             // 42
  CommitAtEndOfData = 0x4000,       // 47
  CheckCursorAttrs = 0x8000,        // 49
  UpdatableUnknown = 0x10000,       // 52; the default except for JDBC
  CloseIfEndReceived = 0x20000,     // 56
  TrustBoundCount = 0x40000,        // 60: markers are not counted; the default under MultiConnect
  HideCurrentCatalog = 0x80000,     // 64: SQL_ATTR_CURRENT_CATALOG can't be read
  IsolationForNewStmts = 0x100000,  // 65: a new level isn't handed to existing statements
  TokenWithRowOffset = 0x200000,    // 67; the default for JDBC
  NoSchemaListOption = 0x400000,    // 68
  RefuseCatalog = 0x800000,         // 69
  NoScan = 0x1000000,               // set by the NoScan keyword unless it is 1; 18 and 71 clear it
  ConcurrencyLock = 0x2000000,      // 73
  SubstituteLiterals = 0x4000000,   // 71, SQL_ATTR_REPLACE_QUOTED_LITERALS
  NonAtomicBufferInsert = 0x8000000,  // SQL_ATTR_NONATMOIC_BUFFER_INSERT; 111 clears it
  DeadlockOnUnbind = 0x10000000,      // 80: SQLCODE -911 fails SQLFreeStmt(SQL_UNBIND)
  SpacedCreateParams = 0x20000000,    // 76
  ServerDateTimeFormat = 0x40000000,  // 77: dates and times keep the server's style
  UnicodeDummyTable = 0x80000000,     // 78
};

// `patchFlags2`, likewise.
enum class Patch2Extra : uint32_t {
  NoCompoundSavepoint = 0x1,     // 75
  UnnamedColumnsEmpty = 0x2,     // 81: an unnamed column isn't named by its number
  WaitForParkedListener = 0x4,   // 112
  KeepAnsiCodePage = 0x8,        // 113
  ResetReplacesLiterals = 0x10,  // 82: attribute 116 stands for SQL_ATTR_REPLACE_QUOTED_LITERALS
  Item83 = 0x20,                 // 83: accepted, without effect
};

// How types are described. The words below are made of four-bit groups, each with at most one
// choice set; the plain name is the mask of the group.
enum class DescribeMap : uint32_t {
  TimeAsChar = 0x1,  // MapTimeDescribe
  TimeAsWChar = 0x2,
  TimeOdbc2 = 0x4,
  Time = 0xF,
  TimestampAsChar = 0x10,  // MapTimestampDescribe
  TimestampAsWChar = 0x20,
  TimestampOdbc2 = 0x40,
  Timestamp = 0xF0,
  DateAsChar = 0x100,  // MapDateDescribe
  DateAsWChar = 0x200,
  DateOdbc2 = 0x400,
  Date = 0xF00,
  GraphicAsChar = 0x1000,  // MapGraphicDescribe, MapGraphicToWChar, SQL_ATTR_MAPGRAPHIC
  GraphicAsWChar = 0x2000,
  GraphicNative = 0x4000,
  GraphicGiven = 0x8000,  // by MapGraphicDescribe, so nothing else changes the group
  Graphic = 0xF000,
  BitDataAsChar = 0x10000,  // BitData=0
  BitData = 0xF0000,
  CharAsWChar = 0x200000,  // MapCharToWChar, SQL_ATTR_MAPCHAR
  Char = 0xF00000,
  XmlAsClob = 0x10000000,  // MapXMLDescribe
  XmlAsDbclob = 0x20000000,
  XmlAsBlob = 0x40000000,
  XmlAsSsXml = 0x80000000,
  Xml = 0xF0000000,
};

enum class DecimalMap : uint32_t {
  DecimalAsNumeric = 0x1,  // MapDecimalToNumeric
  Decimal = 0xF,
  DecfloatAsChar = 0x20,  // MapDecimalFloatDescribe = 1, 2, 3
  DecfloatAsGraphic = 0x40,
  DecfloatAsDouble = 0x80,
  Decfloat = 0xF0,
};

// What SQL_C_DEFAULT stands for.
enum class CDefaultMap : uint32_t {
  TimeAsChar = 0x1,  // MapTimeCDefault
  TimeAsWChar = 0x2,
  Time = 0xF,
  TimestampAsChar = 0x10,  // MapTimestampCDefault
  TimestampAsWChar = 0x20,
  Timestamp = 0xF0,
  DateAsChar = 0x100,  // MapDateCDefault
  DateAsWChar = 0x200,
  Date = 0xF00,
  BinaryAsChar = 0x10000,    // Patch2=63
  BigintAsChar = 0x1000000,  // MapBigintCDefault
  BigintAsWChar = 0x2000000,
  Bigint = 0xF000000,
  XmlAsChar = 0x10000000,  // MapXMLCDefault
  XmlAsWChar = 0x20000000,
  XmlAsBinary = 0x40000000,
  Xml = 0xF0000000,
};

enum class ConnKeywordFlag : uint32_t {
  CommitOnEofGiven = 0x1,  // CommitOnEOF, SQL_ATTR_COMMITONEOF
  ConfigRegistersApplied = 0x2,
  NoRetryOnBadCharacter = 0x8,  // RetryParameterBindingOnError=-420
  GlobalVariablesSent = 0x20,
  ServerMessagesGiven = 0x40,  // UseServerMsgSP
};

enum class Security : uint8_t { None = 0, Ssl = 2 };
enum class SqlcodeMap : uint8_t { NoMap = 1, Map = 2 };
enum class ClientEncAlg : uint32_t { NotGiven = 0, Default = 1, Aes = 2 };

// Where the server is and how to reach it.
struct cliServerAddress {
  String szDatabase;                                          // Database
  String szDataSourceName;                                    // DSN, without quotes
  String szHostName;                                          // Hostname
  String szServiceName;                                       // Port, ServiceName
  String szAltHostName;                                       // AltHostName
  String szAltPort;                                           // AltPort
  ProtocolCode protocolCode = ProtocolCode::NotGiven;         // Protocol
  String szInstance;                                          // Instance
  Authentication fAuthentication = Authentication::NotGiven;  // Authentication
  Security fSecurity = Security::None;                        // Security
  String szSslKeystoreDb;                                     // SSLClientKeystoreDb
  String szSslKeystash;                                       // SSLClientKeystash
  Secret abSslKeystorePassword;                               // SSLClientKeystoreDbPassword
  String szSslClientLabel;                                    // SSLClientLabel
  String szTargetPrincipal;                                   // TargetPrincipal
  SqlcodeMap fSqlcodeMap = SqlcodeMap::Map;                   // SQLCODEMAP, SQL_ATTR_SQLCODEMAP
};

// One entry of the file that SQLOverrideFileName names.
struct cliSqlOverride {
  String stmtIn;
  String stmtOut;   // empty: the text stays
  String stmtAttr;  // name=value pairs
};

struct KeywordRow;

// A keyword that a connect met.
struct cliKeywordEntry {
  const KeywordRow* row = nullptr;  // config/keyword.h
  Secret value;
  bool fValueSet = false;  // the latest connect took a value
  bool fHidden = false;    // left out of the output connection string and the trace
};

// Begins with DRIVER, DSN, UID, PWD, NEWPWD, MODE and DBALIAS; empty before the first connect.
using cliKeywordList = Vector<cliKeywordEntry>;

// The configuration file as a connect read it, which the rest of that connect takes as it was.
struct cliConfigFileRead {
  String path;
  std::optional<String> text;  // nothing: it could not be read
  bool missing = false;        // nor is there a file
};

struct DbcConfig {
  static constexpr uint32_t catalogNode = 0xFFFE;

  cliKeywordList keywordList;
  bool fKeepsConfigFile = false;                        // a connect runs, which reads the file once
  std::optional<cliConfigFileRead> connectsConfigFile;  // what it read, once it has

  // Connecting
  std::optional<cliServerAddress> serverAddress;       // absent: a connect by data source name
  String pszDbAlias;                                   // DBAlias, upper-cased
  String szDbName;                                     // DBName, padded to 8 characters
  String pszSslServerCertificate;                      // SSLServerCertificate
  String pszClientLocale;                              // Client_locale
  ClientEncAlg clientEncAlg = ClientEncAlg::NotGiven;  // ClientEncAlg
  uint32_t defaultServerType = 0x400000;  // DefaultServer: the family of an unknown server
  uint32_t connectNode = catalogNode;     // ConnectNode, CNode
  bool fConnectNodeGiven = false;
  bool fAttach = false;               // Attach: to an instance, not a database
  bool fExclusiveMode = false;        // Mode=EXCLUSIVE
  bool fNewPasswordGiven = false;     // NewPWD, even an empty one
  bool fNoPromptWhenService = false;  // NoPromptWhenService
  bool fSqlcodeMapGiven = false;      // SQLCODEMAP, SQL_ATTR_SQLCODEMAP
  bool fDisableUnicode = false;       // DisableUnicode
  uint32_t fetchBufferSize = 0;       // Fet_buf_size, SQL_ATTR_FET_BUF_SIZE: bytes, or 0
  Flags<ConnKeywordFlag> connKeywordFlags;

  // Compatibility switches
  Flags<Patch1> flPatch1;  // Patch1
  String pszPatch2;        // Patch2 as given: the connect turns it into the next two words
  Flags<Patch2> patchFlags{Patch2::UpdatableUnknown};  // also known as flPatch2, cliPatch2Flags
  Flags<Patch2Extra> patchFlags2;

  // Special registers, sent after the connect
  String currentSqlId;   // CurrentSQLID
  String currentSchema;  // CurrentSchema
  bool fCurrentSchemaGiven = false;
  String currentFunctionPath;          // CurrentFunctionPath
  String pszCurrentPath;               // the path in force, which starts as the above
  String currentRefreshAge;            // CurrentRefreshAge
  String currentOptimizationProfile;   // CurrentOptimizationProfile
  String currentMaintainedTableTypes;  // CurrentMaintainedTableTypesForOpt
  String lockTimeout;                  // LockTimeout
  String degree;                       // ZN8Degree
  String sessionTimeZone;              // SessionTimeZone, SQL_ATTR_SESSION_TIME_ZONE

  // Preparing and executing
  int32_t iCliPkg = 3;                    // CLIPkg: how many large packages there are
  int32_t iOptimizeForNRows = 0;          // OptimizeForNRows
  int32_t iLobFileThreshold = 26214400;   // LOBFileThreshold
  uint32_t csmBufferSize = 0;             // CSMBufferSize; 0: the default
  bool fAsyncAllowed = true;              // AsyncEnable
  bool fDescribeParam = true;             // DescribeParam
  bool fUseStaticCall = false;            // UseStaticCall
  bool fProcCacheOff = true;              // SPCache=1 clears it
  bool fAutoCommitAfterProc = true;       // AutoCommitAfterProcedure
  bool fRetainCursorsOnRollback = false;  // RetainCursorsOnRollback: needs the internal savepoint
  bool fArrayInputChain = true;           // ArrayInputChain is not 0
  int32_t iArrayInputChain = 0;           // its number; when positive, the executions a send
  String tempDir;                         // TempDir, ending in a separator
  String createTableClause;               // CreateTableClause
  Vector<cliSqlOverride> sqlOverrides;    // SQLOverrideFileName

  // Types
  Flags<DescribeMap> describeMapWord;  // the four words known together as typeMapOptions
  Flags<DecimalMap> decimalMapWord;
  Flags<CDefaultMap> cDefaultMapWord;
  Flags<DecimalMap> decimalCDefaultMapWord;  // the default C type of DECFLOAT
  bool graphicEnabled = false;               // Graphic=1 or 3, or the server has graphic types
  bool fGraphicLengthInBytes = false;        // Graphic=2 or 3: their sizes are reported doubled
  bool fNoMultiByteToGraphicConv = false;    // NoMultiByteToGraphicConv
  bool fTimestampTruncErrToWarning = false;  // TimestampTruncErrToWarning
  uint16_t floatPrecRadix = 2;               // FloatPrecRadix

  // Catalog functions and driver information
  String dbmsNameOverride;        // DBMSNameOverride
  int32_t iLobMaxColumnSize = 0;  // LOBMaxColumnSize
  bool fUnderscore = true;        // Underscore: "_" is a wildcard
  // SchemaList as the catalog functions changed it for the connection (*ALL lifted, *USRLIBL
  // replaced by the library list's schemas), and the text that the application gave.
  std::optional<String> schemaListInForce;
  std::optional<String> savedSchemaList;  // set by the first expansion

  // Diagnostics
  Vector<String> warningList;         // WarningList: SQLSTATEs of errors reported as warnings
  Vector<String> ignoreWarnList;      // IgnoreWarnList: SQLSTATEs of warnings not reported
  bool fIgnoreWarnings = false;       // IgnoreWarnings
  bool fReportRetryErrors = false;    // ReportRetryErrorsAsWarnings
  bool fReportToleratedError = true;  // ReportToleratedError
  bool fSqlOptionPtrError = true;     // SQLOptionPtrError: the option functions refuse pointers
};

}  // namespace zn8
