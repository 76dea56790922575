// What keywords leave in a connection before it connects.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "blocks/handles.h"
#include "config/processing.h"
#include "diag/diag.h"
#include "support/unit/blocks.h"

namespace zn8 {
namespace {

// A connection that has read a connection string.
struct Configured {
  // Runs three steps, each only if the one before returned SQL_SUCCESS, so rc is that of the step
  // that stopped the work, or of the last one. Some tests pass a temporary string, so the text is
  // read here, before it goes away. The members are built in the order of their declaration before
  // this body runs: processing takes dbc and arguments, and must stay declared after both.
  explicit Configured(std::string_view text) : arguments{.connStrIn = text} {
    rc = readKeywords(processing);
    if (rc == SQL_SUCCESS) rc = settleAddress(processing);
    if (rc == SQL_SUCCESS) rc = checkCertificateKeywords(processing);
  }

  // Looks the keyword up in the connection's list and turns a missing value into "(open)", which
  // the tables below use as the expected text. It returns a string of its own, not a view, so the
  // result outlives a temporary Configured.
  std::string recorded(std::string_view keyword) const {
    return std::string(keywordValue(dbc.keywordList, keyword).value_or("(open)"));
  }
  // Takes the first diagnostic record only. Without any record the answer is Msg::None, so a test
  // that expects no message needs rc to tell success from failure.
  Msg message() const { return dbc.diag.records.empty() ? Msg::None : dbc.diag.records[0].iMsgNo; }

  cliEnv env;
  StartedDbc dbc{env, 1};
  ConnectArguments arguments;
  KeywordProcessing processing{dbc, arguments, false};
  // Has no initial value because the constructor's first statement assigns it.
  SQLRETURN rc;
};

// Reads a setting as a number; an option must be the same in force and among the saved defaults.
using Reader = std::function<int64_t(const cliDbc&)>;

// Brings flag sets, enumerations, booleans and integers to one type, so that a single table can
// hold the expected values of fields of different types.
template <class T>
int64_t asNumber(T value) {
  // A flag set is recognised by having bits(). The test is made at compile time, so the other
  // branch needn't compile for that type.
  if constexpr (requires { value.bits(); }) {
    return static_cast<int64_t>(value.bits());
  } else {
    return static_cast<int64_t>(value);
  }
}

// The three overloads are told apart by the class that the member pointer belongs to, so a table
// row just writes field(&Stmt::x). This one reads straight from the connection, which has the
// DbcConfig members as its own.
template <class T>
Reader field(T DbcConfig::*member) {
  // The pointer is captured by value since the parameter is gone by the time the reader runs.
  return [=](const cliDbc& dbc) { return asNumber(dbc.*member); };
}

// Connection options exist twice, in options and savedOptions. The reader compares the two itself,
// so each row that uses it checks both copies without saying so. The check isn't fatal: the value
// in force is still returned and compared with the expected one.
template <class T>
Reader field(T cliConnectOptions::*member) {
  return [=](const cliDbc& dbc) {
    EXPECT_EQ(asNumber(dbc.options.*member), asNumber(dbc.savedOptions.*member));
    return asNumber(dbc.options.*member);
  };
}

// The statement defaults sit inside the connection options, so they too have a copy in force and a
// saved one, and get the same double check.
template <class T>
Reader field(T cliStmtOptions::*member) {
  return [=](const cliDbc& dbc) {
    EXPECT_EQ(asNumber(dbc.options.stmtDefaults.*member),
              asNumber(dbc.savedOptions.stmtDefaults.*member));
    return asNumber(dbc.options.stmtDefaults.*member);
  };
}

using Options = cliConnectOptions;
using Stmt = cliStmtOptions;

TEST(KeywordTable, EveryKeywordIsFoundUnderItsOwnName) {
  // A set drops repeated names. Two rows with the same keyword would count once and leave the
  // total short of the expected number.
  std::set<std::string_view> names;
  for (const KeywordRow& row : cliKeywordTable()) {
    names.insert(row.keyword());
    EXPECT_NE(findKeyword(row.id()), nullptr) << row.keyword();
  }
  // These totals are fixed, so adding or removing a row, or changing its Listed trait, means
  // changing the number here as well.
  EXPECT_EQ(names.size(), 294u);
  const auto listed = [](const KeywordRow& row) { return row.traits.has(KeywordTrait::Listed); };
  EXPECT_EQ(std::ranges::count_if(cliKeywordTable(), listed), 164);
}

// A value that a keyword can't use doesn't fail the connect here: CLIPkg=30 is taken, CLIPkg=31
// gives 3, and both return SQL_SUCCESS. When a keyword is repeated, the first usable value counts.
// AutoCommit=;AutoCommit=0;AutoCommit=1 skips the empty one and stays at 0, and
// CloseOpen=7;CloseOpen=2 passes over 7 and takes 2.
TEST(Keywords, ValuesAreReadAndLimitedByTheirKeywordsRule) {
  const struct {
    const char* text;
    Reader read;
    // Booleans in the table become 0 or 1 here. The type is wide enough to catch overflow:
    // 4194368K is 4295032832 bytes, which is 2^32 + 65536, so a result cut to 32 bits would show
    // 65536 instead of the expected 0. Rounding shows as well: 100000 becomes 131072, twice 65536.
    int64_t expected;
  } cases[] = {
      {"autocommit = 256", field(&Options::fAutoCommit), false},
      {"AutoCommit=TRUE", field(&Options::fAutoCommit), false},
      {"AutoCommit=;AutoCommit=0;AutoCommit=1", field(&Options::fAutoCommit), false},
      {"IgnoreWarnings=257", field(&DbcConfig::fIgnoreWarnings), true},
      {"IgnoreWarnings=2", field(&DbcConfig::fIgnoreWarnings), false},
      {"TxnIsolation=serializable", field(&Stmt::fTxnIsolation), 8},
      {"TxnIsolation=16", field(&Stmt::fTxnIsolation), 2},
      {"CLIPkg=30", field(&DbcConfig::iCliPkg), 30},
      {"CLIPkg=31", field(&DbcConfig::iCliPkg), 3},
      {"CloseOpen=7;CloseOpen=2", field(&Stmt::iCloseOpen), 2},
      {"EarlyClose=7;EarlyClose=0", field(&Stmt::stmtDefaultWord), 0x3},
      {"EarlyClose=0;CursorHold=0", field(&Stmt::stmtDefaultWord), 0x10000},
      {"ConcurrentAccessResolution=1", field(&Stmt::stmtDefaultWord), 0x400000003},
      {"DescribeOutputLevel=9", field(&Options::flDescribeBehavior), 0x80000020},
      {"DescribeInputOnPrepare=0", field(&Options::flDescribeBehavior), 0x40000020},
      {"DescribeCall=1", field(&Stmt::fDeferredPrepare), false},
      {"ConnectTimeout=2.5", field(&Options::iConnectTimeoutAux), 500000},
      {"ConnectTimeout=10s", field(&Options::iLoginTimeout), 0},
      {"ConnectTimeout=nan;ConnectTimeout=4", field(&Options::iLoginTimeout), 4},
      {"ReceiveTimeout=32768", field(&Options::iReceiveTimeout), 0},
      {"LOBCacheSize=3000000000", field(&Stmt::ulLobCacheSize), -1},
      {"LOBFileThreshold=99999999999999999999", field(&DbcConfig::iLobFileThreshold), INT32_MAX},
      {"ServerMsgMask=0xFF", field(&Options::iServerMsgTxtMask), 255},
      {"CSMBufferSize=1;Zn8Explain=snapshotandtable", field(&Options::iZn8Explain), 3},
      {"MapGraphicDescribe=1;MapGraphicToWChar=1", field(&DbcConfig::describeMapWord), 0x9444},
      {"MapDateDescribe=2;MapTimeDescribe=3", field(&DbcConfig::describeMapWord), 0x244},
      {"MapBigintCDefault=1;MapTimeCDefault=2", field(&DbcConfig::cDefaultMapWord), 0x1000002},
      {"MapDecimalFloatDescribe=1", field(&DbcConfig::decimalCDefaultMapWord), 0},
      {"RetryParameterBindingOnError=420, -420", field(&Options::iRetryBindSqlcode), -420},
      {"DisableTorvex=true", field(&Options::iDisableTorvex), 0},
      {"Naming=system", field(&Options::fSysNaming), true},
      {"CacheUsrLibL=false", field(&Options::iCacheUsrLibl), 1},
      {"stackTraceDepth=-5", field(&Options::sStackTraceDepth), 5},
      {"Fet_buf_size=64 KB", field(&DbcConfig::fetchBufferSize), 65536},
      {"Fet_buf_size=100000", field(&DbcConfig::fetchBufferSize), 131072},
      {"Fet_buf_size=4194368K", field(&DbcConfig::fetchBufferSize), 0},
  };
  for (const auto& [text, read, expected] : cases) {
    // Names the text in failures raised inside a reader too, whose own comparison of the two
    // option copies doesn't know which row it serves.
    SCOPED_TRACE(text);
    // A new environment and connection for each row, so that no setting carries over to the next.
    const Configured configured(text);
    EXPECT_EQ(configured.rc, SQL_SUCCESS);
    EXPECT_EQ(read(configured.dbc), expected);
  }
}

// The recorded text can differ from what was typed: Serializable is kept as 8, 5:30 gains its
// sign, and a port of 18 digits is cut to 14. A rejected value leaves the keyword open, as +15:00
// does. Two spellings of one keyword share an entry, where the first value stays, and
// Trusted_Connection=yes leaves UID open although it was given.
TEST(Keywords, AreRecordedInTheirCanonicalFormOrLeftOpen) {
  const struct {
    const char* text;
    const char* keyword;
    const char* expected;
  } cases[] = {
      {"TxnIsolation=Serializable", "TXNISOLATION", "8"},
      {"ConnectNode=1000", "CONNECTNODE", "SQL_CONN_CATALOG_NODE"},
      {"protocol=tcpip", "PROTOCOL", "TCPIP"},
      {"Port=123456789012345678", "PORT", "12345678901234"},
      {"ClientTimeZone=5:30", "CLIENTTIMEZONE", "+5:30"},
      {"ClientTimeZone=+15:00", "CLIENTTIMEZONE", "(open)"},
      {"DBMSNameOverride=x", "DBMSNAMEOVERRIDE", "(open)"},
      {"OwnerList='A';SchemaList='B'", "OWNERLIST", "(open)"},
      {"Trusted_Connection=yes;UID=bob", "UID", "(open)"},
      {"SSLClientKeystoreDb=a;SSL_Client_KeystoreDb=b", "SSL_CLIENT_KEYSTOREDB", "a"},
      {"DbDate=y4md-", "DBDATE", "y4md-"},
      // Accepted for features that are not built, and kept only here.
      {"BIDI=0", "BIDI", "(open)"},
      {"BIDI=420", "BIDI", "420"},
      {"AltPort=123456789012345678", "ALTPORT", "12345678901234"},
  };
  for (const auto& [text, keyword, expected] : cases) {
    // Only the recorded text is compared; the return code isn't looked at.
    EXPECT_EQ(Configured(text).recorded(keyword), expected) << text;
  }
}

// The database name is padded with blanks to eight characters, so AB is followed by six. The
// schema is folded to upper case and the folder gains its closing slash. Quotes keep a semicolon
// inside a value. DBMSNameOverride takes its last value, unlike the keywords above where the first
// one counts.
TEST(Keywords, TextsAreStoredAsTheirReadersNeedThem) {
  const Configured configured(
      "DBName=AB;CurrentSchema=app;TempDir=/tmp;"
      "brixelXmlRepository='a;b';DBMSNameOverride=first;DBMSNameOverride=last");
  const cliDbc& dbc = configured.dbc;
  EXPECT_EQ(dbc.szDbName, "AB      ");
  EXPECT_EQ(dbc.currentSchema, "APP");
  EXPECT_EQ(dbc.tempDir, "/tmp/");
  EXPECT_EQ(dbc.savedOptions.pszBrixelXmlRepository, "a;b");
  EXPECT_EQ(dbc.dbmsNameOverride, "last");
}

TEST(Keywords, AuthenticationAndKeystoreSettingsReachTheAddressCutToTheirWidths) {
  // A host, port and database are given in front of the settings under test because the checks
  // read them from serverAddress.
  const std::string address = "Hostname=h;Port=1;Database=d;";
  const Configured configured(
      address + "Authentication=kerberos;TargetPrincipal=" + std::string(300, 'p') +
      ";SSLClientKeystoreDb=" + std::string(1100, 'k') +
      ";SSLClientKeystash=" + std::string(1100, 's') + ";SSLClientLabel=" + std::string(300, 'l'));
  // Stops the test here if there is no address, since the next line dereferences it.
  ASSERT_TRUE(configured.dbc.serverAddress);
  const cliServerAddress& stored = *configured.dbc.serverAddress;
  EXPECT_EQ(stored.fAuthentication, Authentication::Kerberos);
  // Each input is longer than its field: 300 characters end as 255, and 1100 as 1024. Too long a
  // value is cut and doesn't fail.
  EXPECT_EQ(std::string_view(stored.szTargetPrincipal), std::string(255, 'p'));
  EXPECT_EQ(std::string_view(stored.szSslKeystoreDb), std::string(1024, 'k'));
  EXPECT_EQ(std::string_view(stored.szSslKeystash), std::string(1024, 's'));
  EXPECT_EQ(std::string_view(stored.szSslClientLabel), std::string(255, 'l'));

  const Configured secret(address + "SSLClientKeystoreDbPassword=" + std::string(300, 'x'));
  // The password's limit is 256, one more than that of the principal and the label.
  EXPECT_EQ(secret.dbc.serverAddress->abSslKeystorePassword.view(), std::string(256, 'x'));

  // The AES form of SERVER_ENCRYPT becomes SERVER_ENCRYPT with the AES algorithm; a misspelt one
  // is no method at all.
  const Configured aes(address + "Authentication=server_encrypt_aes");
  EXPECT_EQ(aes.dbc.serverAddress->fAuthentication, Authentication::ServerEncrypt);
  EXPECT_EQ(aes.dbc.clientEncAlg, ClientEncAlg::Aes);
  const Configured misspelt(address + "Authentication=SERVER_ENCRYPT_AESX");
  // The misspelt name leaves the method as not given and is noted in invalidKeyword, instead of
  // being taken for the nearest valid one.
  EXPECT_EQ(misspelt.dbc.serverAddress->fAuthentication, Authentication::NotGiven);
  EXPECT_TRUE(misspelt.processing.invalidKeyword);
}

TEST(Keywords, BadValuesAndCombinationsFailTheConnect) {
  // Has to outlive the table below, which keeps only its c_str() pointer.
  const std::string longName = "Hostname=h;Port=1;Database=" + std::string(256, 'd');
  // Some rows fail by a single value and others by what is missing or given together. Compare
  // RetryParameterBindingOnError=420,420, which fails, with 420, -420, which the test of values
  // accepts.
  const std::pair<const char*, Msg> cases[] = {
      {"Security=TLS", Msg::InvalidKeywordValue},
      {"RetryOnMERGE=7", Msg::InvalidKeywordValue},
      {"RetryParameterBindingOnError=420,420", Msg::InvalidKeywordValue},
      {"Hostname=h;Port=1;Protocol=TCPIP", Msg::InvalidKeywordValue},
      {"Hostname=h;Port=1;Database=a;DBAlias=b", Msg::InvalidConnectionKeyword},
      {"brixelXml=.xml", Msg::InvalidCaptureXmlName},
      {"SSLServerCertificate=/", Msg::FileOpenFailed},
      {"Authentication=certificate;PWD=p", Msg::PasswordWithCertificate},
      {"Authentication=certificate", Msg::ClientLabelMissing},
      {"SSLClientLabel=l", Msg::ClientLabelWithoutCertificate},
      {"SSLClientKeystash=s;SSLClientKeystoreDbPassword=p", Msg::KeystashWithPassword},
      {longName.c_str(), Msg::None},  // an SQLCODE, not a message of the driver
  };
  for (const auto& [text, message] : cases) {
    const Configured configured(text);
    // The message alone wouldn't do: the last row expects Msg::None, which message() also gives
    // when nothing was recorded.
    EXPECT_EQ(configured.rc, SQL_ERROR) << text;
    EXPECT_EQ(configured.message(), message) << text;
  }
}

TEST(Keywords, AnUnknownProtocolDoesNotTurnOffEncryption) {
  // The value of Security is in lower case with a blank after it, and must still be read as SSL.
  // The unknown protocol falls back to TCP/IP and is only noted in invalidKeyword.
  const Configured configured("Security=ssl ;Protocol=NETBIOS;Hostname=h;Port=1;Database=d");
  ASSERT_TRUE(configured.dbc.serverAddress);
  EXPECT_EQ(configured.dbc.serverAddress->fSecurity, Security::Ssl);
  EXPECT_EQ(configured.dbc.serverAddress->protocolCode, ProtocolCode::Tcpip);
  EXPECT_TRUE(configured.processing.invalidKeyword);
}

TEST(Keywords, NoPasswordStaysInTheListAfterTheConnect) {
  cliEnv env;
  // Declared outside the inner block so that its keyword list is still there once processing has
  // been destroyed.
  StartedDbc dbc(env, 1);
  {
    const ConnectArguments arguments{.connStrIn =
                                         "PWD=s3;NewPWD=s3;SSLClientKeystoreDbPassword=s3"};
    KeywordProcessing processing(dbc, arguments, false);
    ASSERT_EQ(readKeywords(processing), SQL_SUCCESS);
  }
  // The list is examined after the block has ended, and so after processing's destructor has run.
  // The three keywords share one secret, so a single comparison for each entry covers them.
  for (const cliKeywordEntry& entry : dbc.keywordList) EXPECT_NE(entry.value.view(), "s3");
}

}  // namespace
}  // namespace zn8
