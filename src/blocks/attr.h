// The options of a connection and of a statement: plain values, set by keywords and attributes.
// A connection has `options` (in force), `savedOptions` (what a reset restores) and, on a trusted
// connection, `snapshotOptions` (what a user switch restores). A text that is not set is empty.
// Keyword settings that a reset leaves alone are in blocks/config.h.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/cursor_attr.h"
#include "platform/flags.h"
#include "platform/os/memory.h"

namespace zn8 {

struct cliCursorKindEntry;

enum class CursorKind : uint32_t {
  ForwardOnly = 0x1,
  Static = 0x2,
  KeysetValues = 0x4,
  KeysetLock = 0x8,
  ForwardOnlyLock = 0x10,
  Dynamic = 0x20,
};

enum class CursorKindState : uint32_t {
  Inconsistent = 0x1,  // the other requested attributes disagree with the kind
  ValueChanged = 0x2,
  Tentative = 0x4,
  TypeFromKind = 0x8,  // these four: report the kind's value, not the requested one
  ConcurrencyFromKind = 0x10,
  ScrollableFromKind = 0x20,
  SensitivityFromKind = 0x40,
};

enum class ExecOption : uint32_t {
  NonAtomic = 0x2,        // SQL_ATTR_PARAMOPT_ATOMIC off, ParamwiseArrayInput=0
  ConcentratorOff = 0x4,  // StmtConcentrator, once the server is known to have one
  ConcentratorWithLiterals = 0x8,
};

// The values of StmtConcentrator and of its attribute.
namespace StmtConcentrator {
inline constexpr int32_t off = 1;
inline constexpr int32_t withLiterals = 2;
}  // namespace StmtConcentrator

enum class StaticMode : int32_t { Disabled = 0, Capture = 1, Match = 2 };

// The options of a statement (`stmt.stmtOptions`), which start as the connection's `stmtDefaults`.
struct cliStmtOptions {
  static constexpr int16_t notRequested = -1;
  static constexpr int64_t sizeNotSet = -1;
  static constexpr int32_t levelNotSet = -1;
  static constexpr int32_t reoptNone = 2;
  static constexpr uint8_t lobsBlocked = 2;

  // Cursor
  const cliCursorKindEntry* pCursorKind = nullptr;  // null: forward only, read only
  Flags<CursorAttr> flOpenCursorAttrs;              // of the open cursor
  // The request, added to the kind's word (flCursorRequest): CursorHold, EarlyClose,
  // ConcurrentAccessResolution, SQL_ATTR_CLOSE_BEHAVIOR, SQL_ATTR_RETURN_OPTLOCK_COLUMNS.
  Flags<CursorAttr> stmtDefaultWord{CursorAttr::EarlyClose, CursorAttr::WithHold};
  Flags<CursorKindState> flCursorKindState;
  CursorKind ulCursorKind = CursorKind::ForwardOnly;  // tentative or applied
  CursorKind ulCursorKindApplied = CursorKind::ForwardOnly;
  int16_t sReqCursorType = notRequested;   // SQL_ATTR_CURSOR_TYPE
  int16_t sReqConcurrency = notRequested;  // SQL_ATTR_CONCURRENCY
  int16_t sReqScrollable = notRequested;   // SQL_ATTR_CURSOR_SCROLLABLE
  int16_t sReqSensitivity = notRequested;  // SQL_ATTR_CURSOR_SENSITIVITY
  bool fRequestedHold = true;              // SQL_ATTR_CURSOR_HOLD as given, under MultiConnect
  int32_t iCloseOpen = 0;                  // CloseOpen, SQL_ATTR_CLOSEOPEN
  int16_t sCommitOnEof = 0;                // CommitOnEOF, SQL_ATTR_COMMITONEOF
  uint32_t iUseBookmarks = 0;              // SQL_ATTR_USE_BOOKMARKS
  int16_t sUseBookmarksAux = 0;            // set with it: the length of a bookmark
  bool fUseBookmarksAux = false;           // set with it: the driver makes the bookmarks
  void* pFetchBookmark = nullptr;          // SQL_ATTR_FETCH_BOOKMARK_PTR
  uint64_t ulKeysetSize = 0;               // SQL_ATTR_KEYSET_SIZE
  int32_t iFetchSensitivity = 0;           // SQL_ATTR_FETCH_SENSITIVITY

  // Fetching
  uint64_t ulMaxLength = 0;              // SQL_ATTR_MAX_LENGTH
  uint64_t ulMaxRows = 0;                // SQL_ATTR_MAX_ROWS
  int64_t iRowsetSize = 1;               // SQL_ROWSET_SIZE
  int32_t iBlockForNRows = 0;            // BlockForNRows, SQL_ATTR_BLOCK_FOR_NROWS
  int32_t iOptimizeForNRows = 0;         // SQL_ATTR_OPTIMIZE_FOR_NROWS
  bool fRetrieveData = true;             // SQL_ATTR_RETRIEVE_DATA
  bool fZn8NoBindOut = false;            // SQL_ATTR_ZN8_NOBINDOUT
  bool fReturnUserDefinedTypes = false;  // SQL_ATTR_RETURN_USER_DEFINED_TYPES
  bool fOptimizeSqlColumns = false;      // OptimizeSQLColumns, SQL_ATTR_OPTIMIZE_SQLCOLUMNS
  uint32_t iXmlDeclaration = 7;          // XMLDeclaration, SQL_ATTR_XML_DECLARATION

  // LOBs
  int64_t ulLobInlineSize = sizeNotSet;    // LobInlineSize
  int64_t ulLobCacheSize = sizeNotSet;     // LOBCacheSize, SQL_ATTR_LOB_CACHE_SIZE
  int64_t ulMaxLobBlockSize = sizeNotSet;  // MaxLobBlockSize, SQL_ATTR_MAX_LOB_BLOCK_SIZE
  bool fLobCacheAllowed = true;            // DynamicDataFormat: progressive LOBs
  uint16_t sClientLobBuffering = 0;  // ClientBuffersUnboundLOBS, SQL_ATTR_CLIENT_LOB_BUFFERING
  uint8_t cBlockLobs = 0;            // BlockLobs, SQL_ATTR_BLOCK_LOBS: 0 or lobsBlocked
  bool fStreamGetData = false;       // StreamGetData, SQL_ATTR_STREAM_GETDATA
  bool fAppUsesLobLocator = true;    // AppUsesLobLocator, SQL_ATTR_APP_USES_LOB_LOCATOR
  bool fInterleavedGetDataActive = false;  // AllowGetDataLOBReaccess; also set with the next
  bool fAllowInterleavedGetData = false;   // AllowInterleavedGetData, and its attribute
  bool fInterleavedPutData = false;        // SQL_ATTR_INTERLEAVED_PUTDATA
  bool fInterleavedStreamPutData = false;  // SQL_ATTR_INTERLEAVED_STREAM_PUTDATA
  bool fStreamOutputLobOnCall = false;  // StreamOutputLOBonCall, SQL_ATTR_STREAM_OUTPUTLOB_ON_CALL

  // Preparing and executing
  int32_t fTxnIsolation = 2;      // TXNIsolation, SQL_ATTR_TXN_ISOLATION: read committed
  bool fTxnIsolationSet = false;  // chosen by keyword or attribute, so no default replaces it
  int32_t iQueryTimeout = 0;      // QueryTimeout, SQL_ATTR_QUERY_TIMEOUT
  int32_t iQueryOptLevel = levelNotSet;  // ZN8Optimization, SQL_ATTR_QUERY_OPTIMIZATION_LEVEL
  int32_t iReopt = reoptNone;            // Reopt, SQL_ATTR_REOPT
  int32_t iStmtConcentrator = 0;         // StmtConcentrator, its attribute
  Flags<ExecOption> flExecOptions;
  StaticMode iStaticMode = StaticMode::Disabled;  // StaticMode, SQL_ATTR_STATICMODE
  int32_t iInsertBuffering = 0;                   // InsertBuffering, SQL_ATTR_INSERT_BUFFERING
  int16_t sRetryOnMerge = 0;                      // RetryOnMERGE, SQL_ATTR_RETRY_ON_MERGE
  bool fColumnwiseMri = false;                    // ColumnwiseMRI, SQL_ATTR_COLUMNWISE_MRI
  bool fDeferredPrepare = true;                   // DeferredPrepare, SQL_ATTR_DEFERRED_PREPARE
  bool fEnableAutoIpd = false;      // SQL_ATTR_ENABLE_AUTO_IPD; also set by stopDeferringPrepares()
  bool fNoScan = false;             // SQL_ATTR_NOSCAN
  bool fNoDescribeInput = false;    // SQL_ATTR_NODESCRIBE_INPUT
  bool fNoDescribe = false;         // SQL_NODESCRIBE
  bool fAsyncEnable = false;        // SQL_ATTR_ASYNC_ENABLE
  bool fCallRetValAsParm = false;   // CallRetValAsParm, SQL_ATTR_CALL_RETVAL_AS_PARM
  bool fExtendedParamData = false;  // SQL_ATTR_ENABLE_EXTENDED_PARAMDATA
  bool fExtendedIndicators = false;     // SQL_ATTR_EXTENDED_INDICATORS
  bool fSqljPackage = false;            // CLI_ATTR_SQLJ_PID
  int16_t sOledbStatsMode = 0;          // SQL_ATTR_OLEDB_STATSMODE: 1 or 2, 0 not set
  bool fPrepareBatchOnly = false;       // SQL_ATTR_PREPARE_BATCH_ONLY
  bool fMetadataId = false;             // SQL_ATTR_METADATA_ID: catalog arguments are identifiers
  bool fZn8NetNamedParam = true;        // ZN8NetNamedParam
  bool fIsReadOnlySql = false;          // SQL_ATTR_ISREADONLYSQL
  bool fFreeMemoryOnStmtClose = false;  // SQL_ATTR_FREE_MEMORY_ON_STMTCLOSE
  String szClientTimeZone;              // ClientTimeZone, SQL_ATTR_CLIENT_TIME_ZONE

  bool fXqueryStatement = false;   // SQL_ATTR_XQUERY_STATEMENT
  bool fRowCountPrefetch = false;  // SQL_ATTR_ROWCOUNT_PREFETCH
  String pszInfoProgramId;         // SQL_ATTR_INFO_PROGRAMID

  // Left by the last execution
  int32_t iCallReturn = 0;   // SQL_ATTR_CALL_RETURN
  String pszGeneratedValue;  // SQL_ATTR_GET_GENERATED_VALUE
  String pszSerialValue;     // SQL_ATTR_GET_SERIAL_VALUE

  // Bulk load: SQL_ATTR_USE_LOAD_API and the SQL_ATTR_LOAD_ attributes
  int32_t iUseLoadApi = 0;
  void* pLoadInfo = nullptr;
  String pszLoadCopyLocation;
  String pszLoadMessageFile;
  String pszLoadTempFilesPath;
  String pszLoadModifiedBy;
  int32_t iLoadInfoVer = 0;
  int32_t iLoadSaveCount = 0;
  int32_t iLoadCpuParallelism = 0;
  int32_t iLoadDiskParallelism = 0;
  int32_t iLoadDataBufferSize = 0;
  int32_t iLoadIndexingMode = 0;
  int32_t iLoadReplaceOption = 0;
  bool fLoadRecoverable = false;
  uint8_t cLoadStatsMode = 0;
  int16_t sLoadAccessLevel = 0;
  void* pLoadRowsRead = nullptr;
  void* pLoadRowsSkipped = nullptr;
  void* pLoadRowsCommitted = nullptr;
  void* pLoadRowsLoaded = nullptr;
  void* pLoadRowsRejected = nullptr;
  void* pLoadRowsDeleted = nullptr;

  // A prepare that goes to the server at once brings the parameter descriptions back with it.
  void stopDeferringPrepares() {
    fDeferredPrepare = false;
    fEnableAutoIpd = true;
  }
};

enum class ConnOption : uint32_t {
  Ssa = 0x1,                  // SQL_ATTR_SET_SSA
  FreeLocatorsOnFetch = 0x2,  // SQL_ATTR_FREE_LOCATORS_ON_FETCH, Patch2=50
  CollectCommCounters = 0x4,  // with the next, or for the communication trace
  NetworkStatistics = 0x8,    // SQL_ATTR_NETWORK_STATISTICS, SQL_ATTR_TRACK_COMMUNICATION_COST
  ClearNullOutput = 0x10,     // Patch2=57: a NULL output without indicator clears the buffer
  LoginTimeoutGiven = 0x40,   // ConnectTimeout, SQL_ATTR_LOGIN_TIMEOUT
  InterruptEnabled = 0x80,    // Interrupt=1 or 2
  InterruptDropsConnection = 0x100,  // Interrupt=2
  AppendForFetchOnly = 0x200,        // AppendForFetchOnly, SQL_ATTR_APPEND_FOR_FETCH_ONLY
  AppendForFetchOnlyGiven = 0x400,
  MessagePrefix = 0x1000,    // SQL_ATTR_ZN8_MESSAGE_PREFIX
  OnlyBigPackages = 0x4000,  // OnlyUseBigPackages, SQL_ATTR_ONLY_USE_BIG_PACKAGES
};

// Client information that was given and is still to be sent.
enum class ClientInfo : uint32_t {
  UserId = 0x1,
  WrkstnName = 0x2,
  ApplName = 0x4,
  AcctStr = 0x8,
  DebugInfo = 0x10,
  CorrelationToken = 0x20,
};

// How much a describe asks for. A level is one of its three bits, or none.
enum class DescribeBehavior : uint32_t {
  InputLevel1 = 0x1,  // DescribeInputOnPrepare, SQL_ATTR_DESCRIBE_INPUT_ON_PREPARE
  InputLevel2 = 0x2,
  InputLevel3 = 0x4,
  InputLevel = 0xF,
  OutputLevel1 = 0x10,  // DescribeOutputLevel, SQL_ATTR_DESCRIBE_OUTPUT_LEVEL
  OutputLevel2 = 0x20,
  OutputLevel3 = 0x40,
  OutputLevel = 0xF0,
  InputLevelGiven = 0x40000000,   // also SQL_ATTR_USE_LIGHT_INPUT_SQLDA
  OutputLevelGiven = 0x80000000,  // also SQL_ATTR_USE_LIGHT_OUTPUT_SQLDA
};

enum class AccessResolution : int32_t {
  NotSet = 0,
  CurrentlyCommitted = 1,
  WaitForOutcome = 2,
  SkipLockedData = 3,
};

enum class NamedParameters : int32_t { Off = 0, On = 1, NotSet = 2 };
enum class ExecutionMode : int16_t { Static = 1, Dynamic = 2 };
enum class LiteralSubstitution : int16_t { NotSet = 0, Enable = 1, Disable = 2 };

struct cliConnectOptions {
  static constexpr std::string_view hostMessageProcedure = "DSNACCMG";
  static constexpr std::string_view commonMessageProcedure = "SQLCAMESSAGE";
  static constexpr std::string_view defaultPackageSet = "NULLID  ";
  static constexpr int32_t describeCallNotSet = 2;
  static constexpr int32_t vargoldNotSet = 2;

  cliStmtOptions stmtDefaults;
  Flags<ConnOption> stmtOptionFlags{ConnOption::Ssa, ConnOption::InterruptEnabled,
                                    ConnOption::MessagePrefix};  // also known as flConnOptions

  // Transactions
  bool fAutoCommit = true;           // AutoCommit, SQL_ATTR_AUTOCOMMIT
  bool fAutoCommitNoCommit = false;  // SQL_ATTR_AUTOCOMMIT_NOCOMMIT, or the value 2 of the above
  int32_t iAccessMode = 0;           // SQL_ATTR_ACCESS_MODE
  int16_t sReadOnlyConnection = 0;   // ReadOnlyConnection, SQL_ATTR_READ_ONLY_CONNECTION
  int32_t iForceRollback = 0;        // SQL_ATTR_FORCE_ROLLBACK
  uint64_t ulEnlistInDtc = 0;        // SQL_ATTR_ENLIST_IN_DTC
  uint32_t iEnlistInDtcDotNet = 0;   // SQL_ATTR_ENLIST_IN_DTC_DOTNET
  int32_t iReadOnlyDetection = 0;    // SQL_ATTR_DETECT_READ_ONLY_TXN: 1 on, 2 off, 0 not set
  uint64_t connContext = 0;          // SQL_ATTR_CONN_CONTEXT
  // ConcurrentAccessResolution, SQL_ATTR_CONCURRENT_ACCESS_RESOLUTION
  AccessResolution iConcurrentAccessResolution = AccessResolution::NotSet;

  // Connecting
  int32_t iLoginTimeout = 0;                    // ConnectTimeout, SQL_ATTR_LOGIN_TIMEOUT: seconds
  int32_t iConnectTimeoutAux = 0;               // ConnectTimeout: the microseconds of its fraction
  int32_t iReceiveTimeout = 0;                  // ReceiveTimeout, SQL_ATTR_RECEIVE_TIMEOUT
  int32_t iPingRequestPacketSize = 1024;        // SQL_ATTR_PING_REQUEST_PACKET_SIZE
  int32_t iPingNTimes = 1;                      // SQL_ATTR_PING_NTIMES
  uint32_t hQuietModeWnd = 0;                   // SQL_ATTR_QUIET_MODE
  int32_t iDisableTorvex = 0;                   // DisableTorvex, SQL_ATTR_DISABLE_TORVEX
  bool fIgnoreServerList = false;               // SQL_ATTR_IGNORE_SERVER_LIST
  bool fInheritNullConnect = false;             // SQL_ATTR_INHERIT_NULL_CONNECT
  bool fUseTrustedContext = false;              // SQL_ATTR_USE_TRUSTED_CONTEXT
  String pszUserRegistryName;                   // SQL_ATTR_USER_REGISTRY_NAME
  bool fRetOledbConnStr = false;                // RetOleDbConnStr
  bool fReportSeamlessFailoverWarning = false;  // SQL_ATTR_REPORT_SEAMLESSFAILOVER_WARNING
  bool fTrackCommCost = false;                  // SQL_ATTR_TRACK_COMMUNICATION_COST
  bool fNetworkStatistics = false;              // SQL_ATTR_NETWORK_STATISTICS = 1 or 2
  bool fNetworkStatisticsExtended = false;      // SQL_ATTR_NETWORK_STATISTICS = 2
  // What SQL_ATTR_BYTES_SEND, _BYTES_RECEIVE, _COUNT_SENDS and _COUNT_RECEIVES last reported.
  std::array<uint64_t, 4> commCountersRead{};

  // Client information
  Flags<ClientInfo> flClientInfoSet;
  String pszInfoUserid;               // ClientUserID, SQL_ATTR_INFO_USERID
  String pszInfoWrkstnName;           // ClientWrkStnName, SQL_ATTR_INFO_WRKSTNNAME
  bool fWrkstnNameDefaulted = false;  // it holds the host name, as nobody gave another
  String pszInfoApplName;             // ClientApplName, SQL_ATTR_INFO_APPLNAME
  String pszInfoAcctStr;              // ClientAcctStr, SQL_ATTR_INFO_ACCTSTR
  String pszInfoCrrtkn;               // ClientCorrelationToken, SQL_ATTR_INFO_CRRTKN
  String pszClientDebugInfo;          // ClientDebugInfo, SQL_ATTR_CLIENT_DEBUGINFO
  String pszInfoProgramId;            // ProgramId, SQL_ATTR_INFO_PROGRAMID
  bool fProgramIdSet = false;
  String pszInfoProgramName;  // ProgramName, SQL_ATTR_INFO_PROGRAMNAME
  Bytes pArmCorrelator;       // SQL_ATTR_ARM_CORRELATOR

  // Special registers and packages
  String pszCurrentSchema;           // SQL_ATTR_CURRENT_SCHEMA (the keyword: dbc.currentSchema)
  String pszTransformGroup;          // SQL_ATTR_TRANSFORM_GROUP
  String pszImplicitXmlParseOption;  // CurrentImplicitXMLParseOption, and its attribute
  String szCurrentPackageSet{defaultPackageSet};  // CurrentPackageSet, and its attribute
  String pszCurrentPackagePath;           // CurrentPackagePath, SQL_ATTR_CURRENT_PACKAGE_PATH
  int32_t iZn8Explain = 0;                // ZN8Explain, SQL_ATTR_ZN8EXPLAIN
  int32_t iQueryVargold = vargoldNotSet;  // SQL_ATTR_QUERY_VARGOLD
  // SQL_ATTR_QUERY_OPTIMIZATION_LEVEL, and the level that the server was last told.
  int32_t iQueryOptimizationLevel = cliStmtOptions::levelNotSet;
  int32_t iServerQueryOptLevel = cliStmtOptions::levelNotSet;
  int32_t iDecfloatRoundingMode = 0;  // DecimalFloatRoundingMode, SQL_ATTR_DECFLOAT_ROUNDING_MODE
  bool fDecfloatRoundingModeSet = false;
  bool fSysNaming = false;    // Naming, SQL_ATTR_DBC_SYS_NAMING
  String pszLibraryList;      // LibraryList
  int32_t iCacheUsrLibl = 0;  // CacheUsrLibL, attribute 3022: 0 keeps the cached list, 1 doesn't

  // Preparing and executing
  // DescribeLevel, SQL_ATTR_DESCRIBE_BEHAVIOR; and its value when the output level was last set.
  Flags<DescribeBehavior> flDescribeBehavior{DescribeBehavior::OutputLevel2};
  Flags<DescribeBehavior> flDescribeOutput;
  int32_t iDescribeCall = describeCallNotSet;  // DescribeCall, SQL_ATTR_DESCRIBE_CALL
  bool fAutoIpd = true;          // DescribeParam, SQL_ATTR_AUTO_IPD; under MultiConnect always off
  bool fDescribesParams = true;  // DescribeParam: 0 switches every describe off
  bool fRetryOnError = true;     // RetryOnError, SQL_ATTR_RETRYONERROR
  bool fRetryParmBindOnError = true;       // RetryParameterBindingOnError=0 or 1, attribute 3010
  int32_t iRetryBindSqlcode = 0;           // RetryParameterBindingOnError=420 stores -420
  int32_t iRetryOnMergeArraySize = 0;      // RetryOnMERGEArraySize
  bool fInsertBufferingOff = false;        // InsertBuffering=-1: statements can't turn it on
  int32_t iParcBatch = 0;                  // SQL_ATTR_PARC_BATCH
  int32_t iLobCacheSize = 0;               // LOBCacheSize, SQL_ATTR_LOB_CACHE_SIZE, as last set
  bool fInterleavedStreamPutData = false;  // SQL_ATTR_INTERLEAVED_STREAM_PUTDATA
  void* pLobFileFetch = nullptr;           // SQL_ATTR_LOAD_LOBFILE_FETCH: null, the driver's own
  NamedParameters iNamedParameterSupport = NamedParameters::NotSet;  // EnableNamedParameterSupport

  // Types, texts and formats
  bool fOutputNts = true;                  // the environment's SQL_ATTR_OUTPUT_NTS
  bool fWcharType = false;                 // SQL_ATTR_WCHARTYPE
  bool fLongDataCompat = false;            // LongDataCompat, SQL_ATTR_LONGDATA_COMPAT
  int32_t iClientCodepage = 0;             // SQL_ATTR_CLIENT_CODEPAGE
  int32_t iOverrideCharacterCodepage = 0;  // SQL_ATTR_OVERRIDE_CHARACTER_CODEPAGE
  int32_t iOverrideCodepage = 0;           // SQL_ATTR_OVERRIDE_CODEPAGE
  int16_t sDateFmt = 0;                    // SQL_ATTR_DATE_FMT
  int16_t sTimeFmt = 0;                    // SQL_ATTR_TIME_FMT
  int16_t sDateSep = 0;                    // SQL_ATTR_DATE_SEP
  int16_t sTimeSep = 0;                    // SQL_ATTR_TIME_SEP
  int16_t sDecimalSep = 0;                 // SQL_ATTR_DECIMAL_SEP

  // Catalog results
  String pszCliSchema;                          // SQL_ATTR_CLISCHEMA; IgnoreCLISchema clears it
  bool fReturnAliases = true;                   // ReturnAliases
  bool fRetCatalogAsCurrServer = false;         // RetCatalogAsCurrServer
  bool fExtendedTableInfo = false;              // ExtendedTableInfo
  bool fReturnCharAsWcharOledb = true;          // OleDbReturnCharAsWChar, and its attribute
  bool fSqlColumnsSortByOrdinalOledb = false;   // OleDbSQLColumnsSortByOrdinal, and its attribute
  bool fReportIsLongForLongTypesOledb = false;  // OleDbReportIsLongForLongTypes, and its attribute

  // Messages and reports
  String pszServerMsgTxtSp{hostMessageProcedure};  // ServerMsgTextSP, SQL_ATTR_SERVER_MSGTXT_SP
  bool fUseServerMsgSp = false;                    // UseServerMsgSP; also set with the above
  int32_t iServerMsgTxtMask = 0;                   // ServerMsgMask, SQL_ATTR_SERVER_MSGTXT_MASK
  bool fDumpSqlcodes = false;                      // Zn8DumpSQLCodes
  std::array<int32_t, 20> aiDumpSqlcodes{};        // its list; 0 ends it
  int32_t iConfigKeywordCount = 0;   // SQL_ATTR_CONFIG_KEYWORDS_ARRAY_SIZE, once asked for
  int32_t iConfigKeywordMaxLen = 0;  // SQL_ATTR_CONFIG_KEYWORDS_MAXLEN, likewise

  // Client optimization
  bool sCaptureMode = false;                              // captureMode
  ExecutionMode sExecutionMode = ExecutionMode::Dynamic;  // ExecutionMode
  // sqlLiteralSubstitution
  LiteralSubstitution sSqlLiteralSubstitution = LiteralSubstitution::NotSet;
  bool fAllowDynamicSql = true;               // allowDynamicSQL
  bool fEnableDynamicSqlReplacement = false;  // enableDynamicSQLReplacement
  bool fCapturedOnly = false;                 // capturedOnly
  int16_t sStackTraceDepth = 5;               // stackTraceDepth
  int16_t sMaxStackTracesCaptured = 5;        // maxStackTracesCaptured
  int16_t sMaxNonParmSql = -1;                // maxNonParmSQL
  String pszBrixelXml;                        // brixelXml
  String pszBrixelXmlRepository;              // brixelXmlRepository
  String pszRepositoryAux;                    // filled when the repository is opened
  bool sRepositoryRequired = false;           // repositoryRequired=atStartup
  String pszPropertiesGroupId;                // propertiesGroupId
  String pszCaptureTraceFile;                 // traceFile
  int16_t sCaptureTraceLevel = 0;             // traceLevel
  bool fAttr3009 = false;                     // attribute 3009, which the capture records
};

}  // namespace zn8
