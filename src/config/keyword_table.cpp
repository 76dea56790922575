// Every connection keyword: its name, what it does with its value, and how it is shown.
#include <charconv>

#include "config/effects.h"

namespace zn8 {
namespace {

using namespace effects;
using namespace values;
using enum KeywordOutcome;
using enum KeywordTrait;

using Options = cliConnectOptions;
using Stmt = cliStmtOptions;
using Config = DbcConfig;
using Address = cliServerAddress;
using Pending = PendingSettings;

// For EnableNamedParameterSupport. Its row does not wrap the lookup in `orElse`, so no default is
// named for a word that is not in this table.
constexpr Word<bool> truthValues[] = {{"TRUE", true}, {"1", true}, {"FALSE", false}, {"0", false}};
// The sense is turned round here: "TRUE" and "1" store 0, "FALSE" and "0" store 1. Code that reads
// `iCacheUsrLibl` has to go by the stored number and not by the word that was given.
constexpr Word<int> libraryListCaching[] = {{"TRUE", 0}, {"1", 0}, {"FALSE", 1}, {"0", 1}};
// The words answer whether system naming is in use, so "SYSTEM" and "1" set `fSysNaming` and "SQL"
// and "0" clear it.
constexpr Word<bool> namingConventions[] = {
    {"SYSTEM", true}, {"1", true}, {"SQL", false}, {"0", false}};
// "WITHLITERALS" and "LITERALS" are two words for one mode: both store 2, so the word that was
// given cannot be told from `iStmtConcentrator` afterwards.
constexpr Word<int> concentratorModes[] = {{"OFF", 1}, {"WITHLITERALS", 2}, {"LITERALS", 2}};
// Disabled has no word of its own. The StaticMode row names it as the `orElse` fallback, so a
// value that is neither of these two words turns static mode off instead of being refused.
constexpr Word<StaticMode> staticModes[] = {{"CAPTURE", StaticMode::Capture},
                                            {"MATCH", StaticMode::Match}};
// A third state, NotSet, comes from the `orElse` in the row and not from a word, which keeps a
// value that is not known apart from an explicit "DISABLE".
constexpr Word<LiteralSubstitution> substitutionModes[] = {
    {"ENABLE", LiteralSubstitution::Enable}, {"DISABLE", LiteralSubstitution::Disable}};
// These are sets of bits, not steps on a scale. WARNING (0x3) holds the bit of SEVERE (0x1), and
// FINEST (0x70) holds those of FINER (0x30), which holds that of FINE (0x10). CONFIG (0x8) and
// INFO (0x4) share no bit with those or with each other, so comparing two levels by size says
// nothing about what they include. The row falls back to 0, no bits at all, for other words.
constexpr Word<int> traceLevels[] = {{"SEVERE", 0x1},  {"WARNING", 0x3}, {"CONFIG", 0x8},
                                     {"INFO", 0x4},    {"FINE", 0x10},   {"FINER", 0x30},
                                     {"FINEST", 0x70}, {"ALL", 0xFF}};

// Compares the whole value, case included: "true", "1" and "TRUE " all give false. DisableTorvex
// uses it, so folding case here would change which connection strings turn that option on.
bool isExactlyTrue(std::string_view value) { return value == "TRUE"; }

// Like strtoul: "-1", and a number that is too large, have every bit set.
uint32_t hexNumber(std::string_view value) {
  // `std::from_chars` takes no sign for an unsigned type, so the sign is remembered and cut off
  // before the digits are read. Only one is taken: in "+-5" the "-" is left in front of the
  // digits, nothing is read and the result is 0.
  const bool negative = value.starts_with('-');
  if (negative || value.starts_with('+')) value.remove_prefix(1);
  // This has to follow the sign, so that "-0x10" is understood. `std::from_chars` does not know
  // the prefix even in base 16: it would read the "0", stop at the "x" and give 0. `substr`
  // shortens itself for a value of fewer than two characters, so an empty one is fine.
  if (is<"0x">(value.substr(0, 2))) value.remove_prefix(2);
  // The start value is also the answer when there are no digits, since `std::from_chars` leaves
  // `bits` alone if it fails. "" and "xyz" therefore both give 0.
  uint32_t bits = 0;
  // Reading stops at the first character that is no hex digit, and what follows is ignored: "1F;2"
  // gives 0x1F. `end.ptr` is not looked at, so trailing text is no error.
  const auto end = std::from_chars(value.data(), value.data() + value.size(), bits, 16);
  // "123456789" has nine hex digits and does not fit in 32 bits. `bits` is still 0 at that point,
  // so without this test a number that is too large would look like an empty mask. The sign makes
  // no difference here: "-123456789" gives the same.
  if (end.ec == std::errc::result_out_of_range) return UINT32_MAX;
  // Unsigned subtraction wraps by definition, so this gives the two's complement pattern: "-1"
  // becomes 0xFFFFFFFF and "-10", which is 16 below zero, becomes 0xFFFFFFF0.
  return negative ? 0 - bits : bits;
}

Flags<Patch1> patchBits(std::string_view value) {
  // Unlike `hexNumber`, this goes through `number`, the parser that the plain numeric rows use.
  // The cast to unsigned keeps the bit pattern of a negative number, so -1 sets all 32 bits.
  return Flags<Patch1>::fromBits(static_cast<uint32_t>(number(value)));
}

// A count, or -1 for no limit.
template <int32_t fallback>
int32_t captureLimit(std::string_view value) {
  // The range runs from -1 to 32767. When `within` gives nothing, the fallback of the row takes
  // over: 5 for maxStackTracesCaptured and stackTraceDepth, and -1, so no limit, for
  // maxNonParmSQL. A value that is not accepted is therefore replaced and not reported from here.
  return within<-1, INT16_MAX, shortNumber>(value).value_or(fallback);
}

// `consteval` makes the compiler build each row, so the table costs nothing at start-up and a
// mistake in a name stops the build. `name` and `sameAs` are kept as views, which is sound for the
// string literals that the table passes, as these live as long as the program.
consteval KeywordRow row(std::string_view name, KeywordEffect effect,
                         Flags<KeywordTrait> traits = {}, std::string_view sameAs = {}) {
  // The initializers go by position, so they must follow the order of the members of `KeywordRow`:
  // text, displayName, sameAs, traits, effect. The first, `{}`, fills the text with zeros, and the
  // loop then overwrites only as many characters as the name has.
  KeywordRow result{{}, name, sameAs, traits, effect};
  // "NewPWD" is stored as "NEWPWD" beside the display name, so lookups need not fold case in the
  // table. A name that runs past the array makes `at` throw, which is not allowed in a constant
  // evaluation and so becomes a compile error. `keyword()` takes its length from the display name,
  // which is why the two must stay equally long.
  for (size_t i = 0; i < name.size(); ++i) result.text.at(i) = asciiUpper(name[i]);
  return result;
}

// The order is what applications see, so a new row's place matters. `sameAs` must be in upper case
// and equal the `keyword()` of the main row, as Sslclientkeystoredb does with
// "SSL_CLIENT_KEYSTOREDB"; otherwise the two get separate entries. Sharing an effect is not enough
// to be one keyword: Port and ServiceName both use `port`, and CNode and ConnectNode both use
// `connectNode`, yet each has its own identity. Give a keyword whose value is secret the Password
// trait, since masking goes by it, and leave out Listed to keep a name from
// SQL_ATTR_INFO_KEYWORDLIST.
constexpr KeywordRow rows[] = {
    row("Driver", upperCased<recordOnly>, Listed),
    row("DSN", dsn, {BrowseRequired, BrowseOffered, Listed, TakesEmpty}),
    row("UID", uid, {BrowseRequired, BrowseOffered, Listed}),
    row("PWD", pwd, {BrowseRequired, BrowseOffered, Listed, Password}),
    row("NewPWD", newPwd, {BrowseRequired, BrowseOffered, Hidden, Password, TakesEmpty}),
    row("Mode", upperCased<mode>, Listed),
    row("Protocol", upperCased<protocol>, {Listed, TakesEmpty}),
    row("Port", port, Listed),
    row("Hostname", hostname, Listed),
    row("ServiceName", port, Listed),
    row("Database", database, Listed),
    row("DBName", dbName, Listed),
    row("TraceRefreshInterval", traceRefreshInterval),
    row("TempDir", tempDir, Listed),
    row("BlockForNRows", set<&Stmt::iBlockForNRows, number>, Listed),
    row("SQLOverrideFileName", sqlOverrideFileName, Listed),
    row("OwnerList", ownerList),
    row("WarningList", warningList, Listed),
    row("CreateTableClause", setText<&Config::createTableClause>),
    row("GrantorList", kept<unquoted<2047>>, Listed),
    row("GranteeList", kept<unquoted<2047>>, Listed),
    row("NoScan", setBit<&Config::patchFlags, Patch2::NoScan, opposite<lowByteIsOne>>),
    row("SchemaList", schemaList, Listed),
    row("AutoCommit", set<&Options::fAutoCommit, lowByteNonZero>, Listed),
    row("MTSSyncModel", ignored),
    row("LoadXAInterceptor", ignored, Listed),
    row("DeferredPrepare", deferredPrepare, Listed),
    row("RetainCursorsOnRollback", set<&Config::fRetainCursorsOnRollback, lowByteIsOne>),
    row("ChainExecute", noEffect),
    row("LOBCacheSize", lobCacheSize, Listed),
    row("CloseOpen", set<&Stmt::iCloseOpen, within<0, 2>>),
    row("AppendAPIName", appendApiName, Listed),
    row("Dynamic", recordOnly),
    row("ReplaceParamValue", noEffect),
    row("ZN8Explain", upperCased<explain>, Listed),
    row("ZN8Optimization", set<&Stmt::iQueryOptLevel, number>, Listed),
    row("ZN8Degree", upperCased<setText<&Config::degree, 6>>, Listed),
    row("LOBMaxColumnSize", set<&Config::iLobMaxColumnSize, number>, Listed),
    row("LongDataCompat", longDataCompat, Listed),
    row("TXNIsolation", txnIsolation, Listed),
    row("CursorHold", setBit<&Stmt::stmtDefaultWord, CursorAttr::WithHold, lowByteIsOne>, Listed),
    row("KeepConnection", noEffect),
    row("KeepStatement", noEffect, Listed),
    row("OptimizeForNRows", set<&Config::iOptimizeForNRows, orElse<within<0>, 0>>, Listed),
    row("TableType", recordOnly, Listed),
    row("BitData", bitData, Listed),
    row("AsyncEnable", set<&Config::fAsyncAllowed, lowByteNonZero>, Listed),
    row("DescribeParam", describeParam, Listed),
    row("DefaultServer", set<&Config::defaultServerType, shortNumber>),
    row("Underscore", set<&Config::fUnderscore, lowByteNonZero>, Listed),
    row("IgnoreWarnings", set<&Config::fIgnoreWarnings, lowByteIsOne>, Listed),
    row("SysOwner", noEffect),
    row("CLISchema", cliSchema),
    row("DBAlias", setAsciiUpper<&Config::pszDbAlias>, Listed),
    row("CurrentSQLID", setUpper<&Config::currentSqlId>, Listed),
    row("CurrentSchema", currentSchema, Listed),
    row("CurrentPackageSet", setText<&Options::szCurrentPackageSet, 128>, Listed),
    row("CurrentFunctionPath", currentFunctionPath, Listed),
    row("SysSchema", keptText<255>, Listed),
    row("Patch1", set<&Config::flPatch1, patchBits>, Listed),
    row("Patch2", setText<&Config::pszPatch2, 256>, Listed),
    row("Repaint", set<&KeywordProcessing::dialogMode, number>),
    row("IgnoreCLISchema", set<&Pending::ignoreCliSchema, lowByteIsOne>),
    row("ConnectType", connectType),
    row("SyncPoint", syncPoint),
    row("IgnoreWarnList", ignoreWarnList, Listed),
    row("CNode", connectNode),
    row("ConnectNode", connectNode, Listed),
    row("OptimizeSQLColumns", set<&Stmt::fOptimizeSqlColumns, lowByteNonZero>),
    row("CurrentRefreshAge", setText<&Config::currentRefreshAge>, Listed),
    row("DBMSNameOverride", unrecorded<setText<&Config::dbmsNameOverride>>),
    row("DisableKeysetCursor", set<&Pending::disableKeysetCursor, lowByteIsOne>, Listed),
    row("UseStaticCall", set<&Config::fUseStaticCall, lowByteIsOne>),
    row("CLIPkg", set<&Config::iCliPkg, orElse<within<3, 30>, 3>>, Listed),
    row("ClientUserID", clientInfo<&Options::pszInfoUserid, ClientInfo::UserId>, Listed),
    row("ClientApplName", clientInfo<&Options::pszInfoApplName, ClientInfo::ApplName>, Listed),
    row("ClientWrkStnName", clientWrkstnName, Listed),
    row("ClientAcctStr", clientInfo<&Options::pszInfoAcctStr, ClientInfo::AcctStr>, Listed),
    row("ClientCorrelationToken", clientInfo<&Options::pszInfoCrrtkn, ClientInfo::CorrelationToken>,
        Listed),
    row("StaticMode",
        upperCased<set<&Pending::staticMode, orElse<oneOf<staticModes>, StaticMode::Disabled>>>,
        Listed),
    row("StaticPackage", setUpper<&Pending::staticPackage>, Listed),
    row("StaticCapFile", setText<&Pending::staticCaptureFile>, Listed),
    row("StaticLogFile", setText<&Pending::staticLogFile>, Listed),
    row("ReportPublicPrivileges", recordOnly, Listed),
    row("KeepDynamic", set<&Pending::keepDynamic, isOne>),
    row("UseServerMsgSP", useServerMsgSp),
    row("ServerMsgTextSP", unrecorded<serverMsgTextSp>),
    row("ServerMsgMask", set<&Options::iServerMsgTxtMask, hexNumber>),
    row("CallRetValAsParm", set<&Stmt::fCallRetValAsParm, lowByteIsOne>),
    row("AutoCommitAfterProcedure", set<&Config::fAutoCommitAfterProc, lowByteNonZero>),
    row("ExtendedBind", ignored),
    row("OnlyUseBigPackages",
        setBit<&Options::stmtOptionFlags, ConnOption::OnlyBigPackages, isOne>),
    row("DescribeCall", describeCall, Listed),
    row("ClientBuffersUnboundLOBS",
        set<&Stmt::sClientLobBuffering, orElse<within<0, 2, shortNumber>, 0>>, Listed),
    row("CSMBufferSize", unrecorded<set<&Config::csmBufferSize, number>>),
    row("DescribeLevel", describeLevel),
    row("UseOldStpCall", set<&Pending::useOldStpCall, number>, Listed),
    row("RetryOnError", retryOnError, Listed),
    row("StreamPutData", streamPutData, Listed),
    row("DateTimeStringFormat", dateTimeStringFormat, Listed),
    row("InsertBuffering", insertBuffering),
    row("ArrayInputChain", arrayInputChain),
    row("MapGraphicToWChar", mapGraphicToWChar),
    row("SQLOptionPtrError", set<&Config::fSqlOptionPtrError, lowByteNonZero>),
    row("ReportRetryErrorsAsWarnings", set<&Config::fReportRetryErrors, lowByteNonZero>, Listed),
    row("DisableUnicode", disableUnicode, Listed),
    row("DescribeInputOnPrepare", describeInputOnPrepare, Listed),
    row("DescribeOutputLevel", describeOutputLevel, Listed),
    row("CodePageOverrides", codePageOverrides),
    row("CharToGraphic", charToGraphic, Listed),
    row("ConvertWCharToDBCodePage", convertWCharToDbCodePage, Listed),
    row("PromoteLongVarToLOB", promoteLongVarToLob),
    row("NoMultiByteToGraphicConv", set<&Config::fNoMultiByteToGraphicConv, isOne>),
    row("FloatPrecRadix", set<&Config::floatPrecRadix, within<10, 10>, Recorded>, Listed),
    row("LOBFileThreshold", set<&Config::iLobFileThreshold, number>, Listed),
    row("Graphic", graphic, Listed),
    row("CurrentPackagePath", setText<&Options::pszCurrentPackagePath>, Listed),
    row("DumpConvTable", setText<&Pending::conversionTableFile>),
    row("UseSchemaQueries", set<&Pending::useSchemaQueries, lowByteIsOne>),
    row("OleDbReturnCharAsWChar", set<&Options::fReturnCharAsWcharOledb, lowByteNonZero>, Listed),
    row("ParamwiseArrayInput", set<&Pending::paramwiseArrayInput, number>),
    row("CursorTypes", set<&Pending::cursorTypes, within<0>, Recorded>, Listed),
    row("MapTimestampDescribe",
        describeAs<DescribeMap::Timestamp, DescribeMap::TimestampAsChar,
                   DescribeMap::TimestampAsWChar>,
        Listed),
    row("CurrentOptimizationProfile", setText<&Config::currentOptimizationProfile, 256>),
    row("LockTimeout", setText<&Config::lockTimeout, 256>, Listed),
    row("MapTimeDescribe",
        describeAs<DescribeMap::Time, DescribeMap::TimeAsChar, DescribeMap::TimeAsWChar>, Listed),
    row("MapDateDescribe",
        describeAs<DescribeMap::Date, DescribeMap::DateAsChar, DescribeMap::DateAsWChar>, Listed),
    row("CurrentMaintainedTableTypesForOpt", setText<&Config::currentMaintainedTableTypes, 256>,
        Listed),
    row("ProgramId", programId, Listed),
    row("ProgramName", programName, Listed),
    row("MapGraphicDescribe", mapGraphicDescribe, Listed),
    row("BlockLobs", set<&Stmt::cBlockLobs, either<nonZero, Stmt::lobsBlocked, uint8_t{0}>>,
        Listed),
    row("MapTimeCDefault",
        defaultTo<CDefaultMap::Time, CDefaultMap::TimeAsChar, CDefaultMap::TimeAsWChar>, Listed),
    row("MapDateCDefault",
        defaultTo<CDefaultMap::Date, CDefaultMap::DateAsChar, CDefaultMap::DateAsWChar>, Listed),
    row("MapTimestampCDefault",
        defaultTo<CDefaultMap::Timestamp, CDefaultMap::TimestampAsChar,
                  CDefaultMap::TimestampAsWChar>,
        Listed),
    row("ZN8NetNamedParam", set<&Stmt::fZn8NetNamedParam, nonZero>, Listed),
    row("EnableNamedParameterSupport",
        set<&Options::iNamedParameterSupport, oneOf<truthValues>, Recorded>, Listed),
    row("OleDbSQLColumnsSortByOrdinal",
        set<&Options::fSqlColumnsSortByOrdinalOledb, lowByteNonZero>, Listed),
    row("MapBigintCDefault",
        defaultTo<CDefaultMap::Bigint, CDefaultMap::BigintAsChar, CDefaultMap::BigintAsWChar>,
        Listed),
    row("MapCharToWChar", mapCharToWChar, Listed),
    row("ReturnAliases", set<&Options::fReturnAliases, lowByteNonZero>),
    row("ReceiveTimeout", set<&Options::iReceiveTimeout, orElse<within<0, 32767>, 0>>, Listed),
    row("Reopt", set<&Stmt::iReopt, orElse<within<3, 4>, Stmt::reoptNone>>, Listed),
    row("EarlyClose", earlyClose),
    row("MapXMLDescribe", mapXmlDescribe, Listed),
    row("MapXMLCDefault",
        defaultTo<CDefaultMap::Xml, CDefaultMap::XmlAsChar, CDefaultMap::XmlAsWChar>, Listed),
    row("ConnectTimeout", connectTimeout, Listed),
    row("Trusted_Connection", upperCased<trustedConnection>),
    row("OleDbReportIsLongForLongTypes",
        set<&Options::fReportIsLongForLongTypesOledb, lowByteNonZero>, Listed),
    row("RetCatalogAsCurrServer", retCatalogAsCurrServer, Listed),
    row("ClientDebugInfo",
        unrecorded<clientInfo<&Options::pszClientDebugInfo, ClientInfo::DebugInfo>>),
    row("DynamicDataFormat", dynamicDataFormat, Listed),
    row("LobInlineSize", lobInlineSize, Listed),
    row("StreamGetData", streamGetData, Listed),
    row("AppUsesLobLocator", set<&Stmt::fAppUsesLobLocator, isOne>, Listed),
    row("AllowGetDataLOBReaccess", set<&Stmt::fInterleavedGetDataActive, isOne>, Listed),
    row("MaxLobBlockSize", set<&Stmt::ulMaxLobBlockSize, within<0>>, Listed),
    row("RetOleDbConnStr", set<&Options::fRetOledbConnStr, lowByteNonZero>, Listed),
    row("MapDecimalToNumeric", mapDecimalToNumeric),
    row("XMLDeclaration", xmlDeclaration, Listed),
    row("CurrentImplicitXMLParseOption",
        set<&Options::pszImplicitXmlParseOption, CLI_utlStrStripDoubleQuotes>, Listed),
    row("AppendRowColToErrorMessage", appendRowCol, Listed),
    row("FileDSN", unrecorded<fileDsn>, {Listed, TakesEmpty}),
    row("SaveFile", unrecorded<saveFile>, Listed),
    row("MapDecimalFloatDescribe", mapDecimalFloatDescribe, Listed),
    row("DecimalFloatRoundingMode", roundingMode, Listed),
    row("ConvertToLong", recordOnly),
    row("GenericSchemaKeywords", keptText<1023>),
    row("Authentication", upperCased<authentication>, Listed),
    row("Instance", setText<&Address::szInstance, 8>, Listed),
    row("Interrupt", set<&Pending::interrupt, within<0, 2>, Invalid>, Listed),
    row("BIDI", accept<within<1>, Invalid, Belongs::ToAddress>, Listed),
    row("SPCache", unrecorded<set<&Pending::spCache, lowByteNonZero>>),
    row("TypeMappings", keptText<>),
    row("SupportedNewTypes", keptText<>),
    row("AppendForFetchOnly", appendForFetchOnly),
    row("ReturnSynonymSchema", recordOnly, Listed),
    row("AltHostName", setText<&Address::szAltHostName, 255>, Listed),
    row("AltPort", setText<&Address::szAltPort, 14>, Listed),
    row("ReportToleratedError", set<&Config::fReportToleratedError, lowByteIsOne>, Listed),
    row("DisableTorvex", set<&Options::iDisableTorvex, isExactlyTrue>, Listed),
    row("NoPromptWhenService", set<&Config::fNoPromptWhenService, lowByteIsOne>, Listed),
    row("Fet_buf_size", fetBufSize, Listed),
    row("Client_locale", clientLocale),
    row("Ansiowner", recordOnly, ServerEnvironment),
    row("Cr_lockblob", recordOnly, ServerEnvironment),
    row("Dbansiwarn", recordOnly, ServerEnvironment),
    row("Dbdate", recordOnly, ServerEnvironment),
    row("Dbmoney", recordOnly, {Listed, ServerEnvironment}),
    row("Dbpath", recordOnly, ServerEnvironment),
    row("Dbtemp", recordOnly, ServerEnvironment),
    row("Dbtoday", recordOnly, ServerEnvironment),
    row("Dbmaxproc", recordOnly, ServerEnvironment),
    row("Db_locale", recordOnly, ServerEnvironment),
    row("Dbspacetemp", recordOnly, ServerEnvironment),
    row("Dbupspace", recordOnly, ServerEnvironment),
    row("Debug", recordOnly, ServerEnvironment),
    row("Default_attach", recordOnly, ServerEnvironment),
    row("Dumpcore", recordOnly, ServerEnvironment),
    row("Dumpdir", recordOnly, ServerEnvironment),
    row("Dumpmem", recordOnly, ServerEnvironment),
    row("Dumpshmem", recordOnly, ServerEnvironment),
    row("Delimident", recordOnly, ServerEnvironment),
    row("Force_db_drop", recordOnly, ServerEnvironment),
    row("Gcore", recordOnly, ServerEnvironment),
    row("Gl_matches", recordOnly, ServerEnvironment),
    row("Gl_useglu", recordOnly, ServerEnvironment),
    row("Vmn_Dw_Opt", recordOnly, ServerEnvironment),
    row("Vmn_Def_Table_LockMode", recordOnly, ServerEnvironment),
    row("Vmn_Dirty_Wait", recordOnly, ServerEnvironment),
    row("Vmn_MultiPrepStmt", recordOnly, ServerEnvironment),
    row("Vmn_NoZeroMdy", recordOnly, ServerEnvironment),
    row("Vmn_No_Oropt", recordOnly, ServerEnvironment),
    row("Vmn_UpdDesc", recordOnly, ServerEnvironment),
    row("Vmn_ExtDirectives", recordOnly, ServerEnvironment),
    row("Vmn_Flat_Ucsq", recordOnly, ServerEnvironment),
    row("Vmn_XastdCompliance_Xaend", recordOnly, ServerEnvironment),
    row("VelmoranOpCache", recordOnly, ServerEnvironment),
    row("VelmoranStackSize", recordOnly, ServerEnvironment),
    row("Lknotify", recordOnly, ServerEnvironment),
    row("Lockdown", recordOnly, ServerEnvironment),
    row("Lockssfu", recordOnly, ServerEnvironment),
    row("Light_scans", recordOnly, ServerEnvironment),
    row("No_predpromote", recordOnly, ServerEnvironment),
    row("No_subqf", recordOnly, ServerEnvironment),
    row("No_keystart", recordOnly, ServerEnvironment),
    row("No_keyfirst", recordOnly, ServerEnvironment),
    row("Nodefdac", recordOnly, ServerEnvironment),
    row("Nosortindex", recordOnly, ServerEnvironment),
    row("Optcompind", recordOnly, ServerEnvironment),
    row("Pdqpriority", recordOnly, ServerEnvironment),
    row("Psort_dbtemp", recordOnly, ServerEnvironment),
    row("Psort_nprocs", recordOnly, ServerEnvironment),
    row("Slabel", recordOnly, ServerEnvironment),
    row("Stmt_cache", recordOnly, ServerEnvironment),
    row("Stmt_cache_debug", recordOnly, ServerEnvironment),
    row("Subqcachesz", recordOnly, ServerEnvironment),
    row("Sqlstats", recordOnly, ServerEnvironment),
    row("Traceudrarg", recordOnly, ServerEnvironment),
    row("Attach", attach, Listed),
    row("AllowInterleavedGetData", allowInterleavedGetData, Listed),
    row("ConcurrentAccessResolution", accessResolution, Listed),
    row("ClientEncAlg",
        upperCased<set<&Config::clientEncAlg,
                       either<is<"AES", "2">, ClientEncAlg::Aes, ClientEncAlg::Default>>>,
        Listed),
    row("StmtConcentrator", set<&Stmt::iStmtConcentrator, oneOf<concentratorModes>>, Listed),
    row("ExecutionMode",
        upperCased<set<&Options::sExecutionMode,
                       either<is<"STATIC">, ExecutionMode::Static, ExecutionMode::Dynamic>>>,
        Listed),
    row("brixelXml", brixelXml, Listed),
    row("allowDynamicSQL", set<&Options::fAllowDynamicSql, opposite<is<"FALSE">>>, Listed),
    row("captureMode", set<&Options::sCaptureMode, is<"ON">>, Listed),
    row("enableDynamicSQLReplacement", set<&Options::fEnableDynamicSqlReplacement, is<"TRUE">>,
        Listed),
    row("maxNonParmSQL", set<&Options::sMaxNonParmSql, captureLimit<-1>>, Listed),
    row("maxStackTracesCaptured", set<&Options::sMaxStackTracesCaptured, captureLimit<5>>, Listed),
    row("sqlLiteralSubstitution",
        set<&Options::sSqlLiteralSubstitution,
            orElse<oneOf<substitutionModes>, LiteralSubstitution::NotSet>>,
        Listed),
    row("stackTraceDepth", set<&Options::sStackTraceDepth, captureLimit<5>>, Listed),
    row("traceFile", setText<&Options::pszCaptureTraceFile>, Listed),
    row("traceLevel", set<&Options::sCaptureTraceLevel, orElse<oneOf<traceLevels>, 0>>, Listed),
    row("capturedOnly", set<&Options::fCapturedOnly, is<"TRUE">>, Listed),
    row("SessionTimeZone", sessionTimeZone, Listed),
    row("ClientTimeZone", clientTimeZone, Listed),
    row("TargetPrincipal", setText<&Address::szTargetPrincipal, 255>, Listed),
    row("TimestampTruncErrToWarning", set<&Config::fTimestampTruncErrToWarning, isOne>, Listed),
    row("CommitOnEOF", commitOnEof, Listed),
    row("propertiesGroupId", setText<&Options::pszPropertiesGroupId>, Listed),
    row("brixelXmlRepository", set<&Options::pszBrixelXmlRepository, CLI_utlStrStripSingleQuotes>,
        Listed),
    row("repositoryRequired", set<&Options::sRepositoryRequired, is<"atStartup">>, Listed),
    row("SQLCODEMAP", sqlcodeMap, Listed),
    row("CacheUsrLibL", set<&Options::iCacheUsrLibl, oneOf<libraryListCaching>, Recorded>, Listed),
    row("ExtendedTableInfo", set<&Options::fExtendedTableInfo, is<"TRUE", "1">>, Listed),
    row("ZN8ConnectVersion", noEffect),
    row("PopupMessage", noEffect),
    row("SQLStateFilter", noEffect),
    row("ZN8Estimate", noEffect),
    row("MaxConn", maxConn),
    row("MultiConnect", noEffect),
    row("Prefetch", noEffect),
    row("RedescribeParmOnError", noEffect),
    row("DefaultProcLibrary", noEffect),
    row("Security", upperCased<security>, TakesEmpty),
    row("Ssl_client_keystoredb", setText<&Address::szSslKeystoreDb, 1024>, {BrowseOffered, Listed}),
    row("Sslclientkeystoredb", setText<&Address::szSslKeystoreDb, 1024>, {BrowseOffered, Listed},
        "SSL_CLIENT_KEYSTOREDB"),
    row("Ssl_client_keystash", setText<&Address::szSslKeystash, 1024>, {BrowseOffered, Listed}),
    row("Sslclientkeystash", setText<&Address::szSslKeystash, 1024>, {BrowseOffered, Listed},
        "SSL_CLIENT_KEYSTASH"),
    row("Sslclientkeystoredbpassword", keystorePassword, {BrowseOffered, Listed, Password}),
    row("Sslclientlabel", setText<&Address::szSslClientLabel, 255>, {BrowseOffered, Listed}),
    row("SSLServerCertificate", serverCertificate, {BrowseOffered, Listed}),
    row("ColumnwiseMRI", set<&Stmt::fColumnwiseMri, is<"ON">>),
    row("QueryTimeout", queryTimeout),
    row("StreamOutputLOBonCall", set<&Stmt::fStreamOutputLobOnCall, is<"TRUE", "1">>),
    row("RetryParameterBindingOnError", retryParameterBinding),
    row("ReadOnlyConnection",
        set<&Options::sReadOnlyConnection, within<0, 1, shortNumber>, Refused>),
    row("RetryOnMERGE", set<&Stmt::sRetryOnMerge, within<0, 6, shortNumber>, Refused>),
    row("RetryOnMERGEArraySize",
        set<&Options::iRetryOnMergeArraySize, orElse<within<2, 1000, shortNumber>, 100>>),
    row("Zn8DumpSQLCodes", dumpSqlcodes),
    row("LibraryList", libraryList),
    row("Naming", set<&Options::fSysNaming, oneOf<namingConventions>, Recorded>),
};

// For each row, the first row of its identity, which rows of one keyword and its other spellings
// share: the list's entries are told apart by it without comparing names.
constexpr auto identities = [] {
  // Holds one index for each row, in 16 bits, so the table must stay below 65536 rows. The size
  // follows `rows` by itself when a row is added.
  std::array<uint16_t, std::size(rows)> first{};
  // Compares each row with those before it, which is quadratic, but `constexpr` has the compiler
  // do it once, and nothing is left to do at run time.
  for (size_t i = 0; i < first.size(); ++i) {
    // The search needs no bound, because row i always matches itself, so j stops at i at the
    // latest. A row with no other spelling before it gets its own index. Sslclientkeystoredb has
    // the id "SSL_CLIENT_KEYSTOREDB" and so stops one row earlier, at Ssl_client_keystoredb. The
    // result is the same for both rows whichever of them comes first in the table.
    size_t j = 0;
    while (rows[j].id() != rows[i].id()) ++j;
    first[i] = static_cast<uint16_t>(j);
  }
  return first;
}();

// The index is the distance of `row` from the start of the table, so `row` must be an element of
// `rows` itself. A copy of a row, however equal, lies elsewhere in memory: the subtraction would
// be undefined and the index meaningless. Pointers from `findKeyword` and references into
// `cliKeywordTable()` meet this.
uint16_t identityOf(const KeywordRow& row) { return identities[size_t(&row - rows)]; }

}  // namespace

// The span looks at a constant with static storage, so it and pointers to its rows can be kept for
// as long as the program runs.
std::span<const KeywordRow> cliKeywordTable() { return rows; }

size_t placeOfEntry(const cliKeywordList& list, const KeywordRow& row) {
  // Worked out once, before the search, as it is the same for each entry. From here on only two
  // small numbers are compared for each entry.
  const uint16_t identity = identityOf(row);
  // With an entry for Ssl_client_keystoredb at place 2, asking for the row of Sslclientkeystoredb
  // gives 2 as well, so the second spelling finds the entry of the first. The `row` of each entry
  // must point into the table, as `identityOf` requires. If several entries match, the first is
  // taken.
  const auto found = std::ranges::find_if(
      list, [&](const cliKeywordEntry& entry) { return identityOf(*entry.row) == identity; });
  // When nothing matched, `found` is the end and the difference is the size of the list. Callers
  // must compare with the size before they use the result as an index.
  return size_t(found - list.begin());
}

const KeywordRow* findKeyword(std::string_view keyword) {
  // The match is exact and against the upper-case text, so "UID" is found and "uid" is not. It
  // goes by `keyword()` and not by `id()`: "SSLCLIENTKEYSTOREDB" gives its own row, with its own
  // display name, and not the row that it is another spelling of.
  const auto* found = std::ranges::find(rows, keyword, &KeywordRow::keyword);
  // The pointer leads into the table itself, not to a copy, which is what `identityOf` and so
  // `placeOfEntry` need.
  return found != std::end(rows) ? found : nullptr;
}

const cliKeywordEntry* findKeywordEntry(const cliKeywordList& list, std::string_view keyword) {
  // This goes by `id()`, where `findKeyword` goes by `keyword()`. An entry made under either
  // spelling is found as "SSL_CLIENT_KEYSTOREDB", while asking for "SSLCLIENTKEYSTOREDB" finds
  // nothing, even if the entry was made under that name. Callers must therefore pass the main
  // spelling, or use `placeOfEntry` with a row.
  const auto found = std::ranges::find_if(
      list, [&](const cliKeywordEntry& entry) { return entry.row->id() == keyword; });
  // `&*` turns the iterator into a plain pointer, and must not be applied to the end, hence the
  // test. The pointer is into the list, so it is good only until a change to the list moves or
  // removes the entry.
  return found != list.end() ? &*found : nullptr;
}

std::optional<std::string_view> keywordValue(const cliKeywordList& list, std::string_view keyword) {
  const cliKeywordEntry* entry = findKeywordEntry(list, keyword);
  // An entry can be in the list without a value, and that counts the same as no entry. A value
  // that was set to nothing is different: it comes back as an empty view inside the optional, so
  // callers that care must test the optional and not only whether the text is empty.
  if (entry == nullptr || !entry->fValueSet) return std::nullopt;
  // The view refers to the text held by the entry and does not copy it. Take a copy if it has to
  // outlast the entry or a new value given to it.
  return entry->value.view();
}

}  // namespace zn8
