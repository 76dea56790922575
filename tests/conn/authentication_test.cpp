// Proving who connects, through the exports: each Authentication value against the scripted server
// or Derby, the encrypting mechanisms, Kerberos from a KDC of the test's own, and client
// certificates against a Derby that checks them.
#include <gmock/gmock.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/app_code_page.h"
#include "support/derby.h"
#include "support/kdc.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::AllOf;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

// The numbers are those that CLIENTENCALG accepts in place of a name. Zero, in the table below,
// stands for no cipher.
enum : uint16_t { Des = 1, Aes = 2 };

// Holds copies of the diagnostics, so they can be read after the connection has gone.
struct Outcome {
  SQLRETURN rc = SQL_ERROR;
  std::string sqlstate;
  std::string message;
};

// Makes one connection attempt and closes it again before returning. The default environment is a
// temporary that lives until the caller's full expression ends, and so outlasts the connection
// made on it.
Outcome connectWith(const std::string& connectionString, const Env& env = Env()) {
  // ODBC wants the version set on the environment before a connection is allocated from it, so
  // this comes before the Dbc.
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  const Dbc dbc(env);
  Outcome outcome;
  outcome.rc = driverConnect(dbc, connectionString);
  // The state and message belong to the handle and have to be copied before it is destroyed on
  // return.
  outcome.sqlstate = dbc.sqlstate();
  outcome.message = dbc.message();
  return outcome;
}

// The scripted server's address and database, without credentials.
std::string addressOf(const ScriptedServer& server) {
  // Ends in a semicolon so that callers can append their keywords directly.
  return "DATABASE=SAMPLE;HOSTNAME=127.0.0.1;PORT=" + std::to_string(server.port()) +
         ";PROTOCOL=TCPIP;";
}

std::string addressOf(const Derby& server) {
  return "DATABASE=" + server.database() + ";HOSTNAME=" + server.host() + ";PORT=" + server.port() +
         ";PROTOCOL=TCPIP;";
}

TEST(Authentication, EachEncryptingValueSendsTheCredentialsEncipheredUnderItsMechanism) {
  ScriptedServer server;
  // More mechanisms are offered than any one row uses, so the one that arrives was picked by the
  // keywords and not forced by the server.
  server.offerMechanisms({3, 4, 5, 9, 10, 13, 14});
  server.acceptOnly("tester", "secret");
  struct Case {
    std::string keywords;
    uint16_t mechanism;
    uint16_t algorithm;
  };
  // Without CLIENTENCALG the encrypting methods use DES. The algorithm can be given by name or by
  // number, and a new password moves SERVER_ENCRYPT from mechanism 9 to 10.
  const Case cases[] = {
      {"AUTHENTICATION=SERVER", 3, 0},
      {"AUTHENTICATION=server_encrypt", 9, Des},
      {"AUTHENTICATION=SERVER_ENCRYPT_AES", 9, Aes},
      {"AUTHENTICATION=SERVER_ENCRYPT;CLIENTENCALG=AES", 9, Aes},
      {"AUTHENTICATION=SERVER_ENCRYPT;CLIENTENCALG=1", 9, Des},
      {"AUTHENTICATION=DATA_ENCRYPT", 13, Des},
      {"AUTHENTICATION=DATA_ENCRYPT;CLIENTENCALG=2", 13, Aes},
      {"AUTHENTICATION=SERVER_ENCRYPT;NEWPWD=secret", 10, Des},
  };
  for (const auto& [keywords, mechanism, algorithm] : cases) {
    const Outcome outcome = connectWith(server.connectionString() + keywords);
    EXPECT_TRUE(SQL_SUCCEEDED(outcome.rc)) << keywords << ": " << outcome.message;
    // The user and password compared here are the ones the server got after deciphering, so they
    // show that both sides agree on the key.
    const ReceivedLogin login = server.lastLogin();
    EXPECT_EQ(login.securityMechanism, mechanism) << keywords;
    EXPECT_EQ(login.encryptionAlgorithm, algorithm) << keywords;
    EXPECT_EQ(login.user, "tester") << keywords;
    EXPECT_EQ(login.password, "secret") << keywords;
    // Mechanism 3 sends the credentials without a cipher, so the checks on tokens don't apply.
    if (algorithm == 0) continue;
    // Under the cipher the texts are whole blocks, and never the texts themselves.
    const size_t block = algorithm == Aes ? 16 : 8;
    // A token each for the user and the password, and a third for the new password under mechanism
    // 10.
    ASSERT_EQ(login.tokens.size(), mechanism == 10 ? 3U : 2U) << keywords;
    for (const std::string& token : login.tokens) {
      EXPECT_EQ(token.size() % block, 0U) << keywords;
      EXPECT_THAT(token, AllOf(Not(HasSubstr("secret")), Not(HasSubstr("tester"))));
    }
  }
}

TEST(Authentication, AWrongPasswordUnderEncryptionIsRefusedByTheServer) {
  ScriptedServer server;
  server.offerMechanisms({9});
  // The server expects "other" while the connection string carries "secret", so the refusal comes
  // from comparing the deciphered password.
  server.acceptOnly("tester", "other");
  const Outcome outcome = connectWith(server.connectionString() + "AUTHENTICATION=SERVER_ENCRYPT");
  EXPECT_EQ(outcome.rc, SQL_ERROR);
  EXPECT_EQ(outcome.sqlstate, "08001");
  EXPECT_THAT(outcome.message, HasSubstr("PASSWORD INVALID"));
}

TEST(Authentication, AMechanismTheServerRefusesNamesWhatWasAskedAndWhatItOffers) {
  ScriptedServer server;
  // Neither mechanism is one that the rows below ask for, so each connect has to fail.
  server.offerMechanisms({3, 4});
  struct Case {
    std::string keywords;
    std::string asked;
  };
  // The rows for Kerberos and GSSPLUGIN need no KDC: the server turns their mechanism down before
  // a ticket matters.
  const Case cases[] = {
      {"PWD=secret;AUTHENTICATION=SERVER_ENCRYPT",
       "Authentication=SERVER_ENCRYPT asks for mechanism 9"},
      {"PWD=secret;AUTHENTICATION=SERVER_ENCRYPT_AES", "SERVER_ENCRYPT asks for mechanism 9"},
      {"PWD=secret;AUTHENTICATION=DATA_ENCRYPT",
       "Authentication=DATA_ENCRYPT asks for mechanism 13"},
      {"AUTHENTICATION=KERBEROS;TargetPrincipal=drda/localhost", "KERBEROS asks for mechanism 11"},
      {"AUTHENTICATION=GSSPLUGIN;TargetPrincipal=drda/localhost",
       "GSSPLUGIN asks for mechanism 15"},
  };
  for (const auto& [keywords, asked] : cases) {
    // The check for SECCHK below is made in each round and must not see requests of the round
    // before.
    server.forgetRequests();
    const Outcome outcome = connectWith(addressOf(server) + "UID=tester;" + keywords);
    EXPECT_EQ(outcome.rc, SQL_ERROR) << keywords;
    EXPECT_EQ(outcome.sqlstate, "08001") << keywords;
    EXPECT_THAT(outcome.message,
                AllOf(HasSubstr(asked),
                      HasSubstr("the server offers 3 (user id and password), 4 (user id only)")))
        << keywords;
    // The mechanism is agreed on first, and credentials travel in SECCHK afterwards. With no such
    // request, nothing secret was sent to a server that refused the method.
    EXPECT_THAT(server.requests(drda::SECCHK), IsEmpty()) << keywords << ": no credentials sent";
  }

  // A server that takes the mechanism at the access may still refuse it at the check.
  ScriptedServer late;
  // Here the mechanism is accepted at first and refused in answer to SECCHK, so the message
  // carries the server's reply, SECCHKRM, and not a list of offers.
  late.refuseAtCheck({9});
  const Outcome refused =
      connectWith(addressOf(late) + "UID=tester;PWD=secret;AUTHENTICATION=SERVER_ENCRYPT");
  EXPECT_EQ(refused.rc, SQL_ERROR);
  EXPECT_EQ(refused.sqlstate, "08001");
  EXPECT_THAT(refused.message,
              AllOf(HasSubstr("SERVER_ENCRYPT asks for mechanism 9"), HasSubstr("SECCHKRM")));
}

TEST(Authentication, SettingsThatCannotWorkFailBeforeAnythingIsSent) {
  ScriptedServer server;
  struct Case {
    std::string keywords;
    std::string reason;
  };
  // Each row lacks a partner setting: a password, or SSL for the certificate and for the keystore.
  const Case cases[] = {
      {"AUTHENTICATION=SERVER_ENCRYPT", "PASSWORD MISSING"},
      {"AUTHENTICATION=CERTIFICATE;SSLClientLabel=app", "Authentication=CERTIFICATE without"},
      {"SSLClientKeystoreDb=keys.p12", "SSLClientKeystoreDb without Security=SSL"},
  };
  for (const auto& [keywords, reason] : cases) {
    const Outcome outcome = connectWith(addressOf(server) + "UID=tester;" + keywords);
    EXPECT_EQ(outcome.rc, SQL_ERROR) << keywords;
    EXPECT_THAT(outcome.message, HasSubstr(reason)) << keywords;
  }
  // Covers the rows together, since the requests aren't forgotten between them.
  EXPECT_THAT(server.requests(drda::SECCHK), IsEmpty());
}

TEST(Authentication, DerbyTakesTheUserAloneAndSaysWhichMechanismsItOffers) {
  // One Derby shared between tests, so nothing here may change its setup.
  const Derby& derby = Derby::shared();
  // There is no password here, and the connect still succeeds: Derby offers mechanism 4, the user
  // id alone.
  const Outcome alone = connectWith(addressOf(derby) + "UID=app;AUTHENTICATION=SERVER");
  EXPECT_EQ(alone.rc, SQL_SUCCESS) << alone.message;

  const Outcome encrypted =
      connectWith(addressOf(derby) + "UID=app;PWD=secret;AUTHENTICATION=SERVER_ENCRYPT");
  EXPECT_EQ(encrypted.rc, SQL_ERROR);
  EXPECT_EQ(encrypted.sqlstate, "08001");
  EXPECT_THAT(encrypted.message,
              AllOf(HasSubstr("SERVER_ENCRYPT asks for mechanism 9"),
                    HasSubstr("the server offers 3 (user id and password), 4 (user id only), 8")));

  // Derby refuses the cipher that the mechanism names as a fault of the request.
  const Outcome aes =
      connectWith(addressOf(derby) + "UID=app;PWD=secret;AUTHENTICATION=SERVER_ENCRYPT_AES");
  // With AES the answer is a syntax error, SYNTAXRM, and not a list of mechanisms. The message
  // therefore has to name both the mechanism and the cipher.
  EXPECT_EQ(aes.rc, SQL_ERROR);
  EXPECT_EQ(aes.sqlstate, "08001") << aes.message;
  EXPECT_THAT(aes.message, AllOf(HasSubstr("SERVER_ENCRYPT asks for mechanism 9"),
                                 HasSubstr("with AES"), HasSubstr("SYNTAXRM")));
}

// The first column of each row, as text.
std::vector<std::string> columnOf(SQLHSTMT stmt) {
  std::vector<std::string> values;
  while (SQL_SUCCEEDED(SQLFetch(stmt))) {
    // Larger than the longest value in these tests, 32000 characters, so one SQLGetData call gets
    // a value whole.
    std::vector<char> value(64 * 1024);
    SQLLEN length = 0;
    SQLGetData(stmt, 1, SQL_C_CHAR, value.data(), static_cast<SQLLEN>(value.size()), &length);
    // For a null only the length is set, so the buffer can't be used and the word NULL stands in
    // for it.
    values.emplace_back(length == SQL_NULL_DATA ? "NULL" : value.data());
  }
  // Frees the statement for its next use: the caller prepares an INSERT on the same handle.
  SQLCloseCursor(stmt);
  return values;
}

TEST(Authentication, UnderDataEncryptionStatementsParametersAndRowsCrossEncipheredAndWhole) {
  ScriptedServer server;
  server.offerMechanisms({13});
  const std::string longText(40'000, 'w');  // an object longer than one segment
  // Short rows and a null surround the long one, so bytes lost or added at a segment's end would
  // also spoil the rows that follow.
  server.on("FROM notes",
            {.query = {.columns = {{"TEXT", WireType::Varchar, 32'000}},
                       .rows = {{"first ö"}, {null}, {longText.substr(0, 32'000)}, {"last"}}}});
  // Its text is UTF-8, as the application reads it.
  const CodePageVariable utf8{"1208"};
  const Env env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  const Dbc dbc(env);
  ASSERT_EQ(driverConnect(dbc, server.connectionString() + "AUTHENTICATION=DATA_ENCRYPT"),
            SQL_SUCCESS)
      << dbc.message();
  // The connect itself sends enciphered objects too. This count is the baseline that they are
  // measured against at the end.
  const size_t afterConnect = server.encipheredObjects();

  const Stmt stmt(dbc);
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText("SELECT text FROM notes"), SQL_NTS)))
      << stmt.message();
  EXPECT_THAT(columnOf(stmt),
              testing::ElementsAre("first ö", "NULL", longText.substr(0, 32'000), "last"));

  // Two long values make a request object longer than one segment.
  SQLINTEGER number = -123456;
  // The text length is shared by both strings, which are terminated. The integer has a fixed size,
  // so its length value only has to say that it isn't null.
  SQLLEN numberLength = 0, textLength = SQL_NTS;
  // Together 40000 bytes, beyond the 32767 that a DRDA segment can hold.
  const std::string first(20'000, 'f'), second(20'000, 's');
  ASSERT_EQ(SQLPrepare(stmt, sqlText("INSERT INTO notes VALUES (?, ?, ?)"), SQL_NTS), SQL_SUCCESS);
  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &number, 0,
                   &numberLength);
  // Binding stores addresses and reads nothing yet. The buffers are used at SQLExecute, so they
  // must outlive this loop; the reference inside it names one of the two strings declared above.
  for (SQLUSMALLINT column : {2, 3}) {
    const std::string& text = column == 2 ? first : second;
    SQLBindParameter(stmt, column, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, text.size(), 0,
                     const_cast<char*>(text.data()), 0, &textLength);
  }
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt))) << stmt.message();

  const auto inserts = server.requests(drda::EXCSQLSTT);
  ASSERT_FALSE(inserts.empty());
  EXPECT_EQ(inserts.back().sql, "INSERT INTO notes VALUES (?, ?, ?)");
  // Stops here if the count is wrong, because the next lines index the parameters.
  ASSERT_EQ(inserts.back().parameters.size(), 3U);
  EXPECT_EQ(inserts.back().parameters[0].integer(), -123456);
  EXPECT_EQ(inserts.back().parameters[1].bytes.value_or(""), first);
  EXPECT_EQ(inserts.back().parameters[2].bytes.value_or(""), second);
  // Every object came enciphered, or the server would have failed the test.
  EXPECT_GT(server.encipheredObjects(), afterConnect + 4);
}

// The trace of connects with every kind of secret keeps all of them out.
TEST(Authentication, NoPasswordKeyOrTokenReachesTheTrace) {
  ScriptedServer server;
  server.offerMechanisms({3, 9, 13});
  // The process id in the name keeps test processes that run at the same time out of each other's
  // folder.
  const fs::path folder = fs::temp_directory_path() / ("zn8auth" + std::to_string(getpid()));
  fs::create_directories(folder);
  const fs::path file = folder / "cli.trc";
  const std::string trace = "trace=1;TraceComm=1;TracePidTid=0;TraceFileName=" + file.string();
  // Set on the null environment, so it isn't tied to one handle, and done before the first connect
  // so that the trace covers them from the start.
  ASSERT_EQ(SQLSetEnvAttr(SQL_NULL_HENV, SQL_ATTR_TRACE, sqlText(trace), SQL_NTS), SQL_SUCCESS);
  // The two secrets end in the same odd text and differ in their first letters. The checks look
  // for the halves separately, so a secret that is only partly written is found too.
  const std::string credentials = addressOf(server) + "UID=tester;PWD=pw-Zq81;";
  const Env env;
  for (const char* keywords : {"AUTHENTICATION=SERVER_ENCRYPT", "AUTHENTICATION=DATA_ENCRYPT",
                               "SSLClientKeystoreDbPassword=ks-Zq81"}) {
    EXPECT_EQ(connectWith(credentials + keywords, env).rc, SQL_SUCCESS) << keywords;
  }
  // Tracing is switched off before the file is read and its folder removed.
  SQLSetEnvAttr(SQL_NULL_HENV, SQL_ATTR_TRACE, sqlText("TRACE=0"), SQL_NTS);
  std::ostringstream text;
  text << std::ifstream(file).rdbuf();
  // Shows that the connects were traced at all; an empty file would pass the next check without
  // proving anything.
  EXPECT_THAT(text.str(), HasSubstr("DATA_ENCRYPT"));
  EXPECT_THAT(text.str(),
              AllOf(Not(HasSubstr("Zq81")), Not(HasSubstr("pw-")), Not(HasSubstr("ks-"))));
  fs::remove_all(folder);
}

// Runs against a KDC started for the test, and is skipped with the reason where none can run.
class Kerberos : public testing::Test {
 protected:
  void SetUp() override {
    if (!kdc.running()) GTEST_SKIP() << kdc.whyNot();
    server.offerMechanisms({3, 11, 15});
    // The service's keytab holds the key that its tickets are enciphered with, so the server can
    // check them itself.
    server.acceptTickets(kdc.serviceKeytab());
  }

  // A user id is given as well, although the name that the server finally sees comes from the
  // ticket.
  Outcome connectAs(const std::string& keywords) const {
    return connectWith(addressOf(server) + "UID=tester;" + keywords);
  }

  const Kdc kdc;
  ScriptedServer server;
};

TEST_F(Kerberos, ATicketFromTheKdcAuthenticatesTheUserToTheNamedService) {
  ASSERT_TRUE(kdc.obtainTicket());
  // Both values use the same ticket and differ in the mechanism they ask for.
  for (const auto& [keywords, mechanism] :
       {std::pair{"AUTHENTICATION=KERBEROS", 11}, std::pair{"AUTHENTICATION=GSSPLUGIN", 15}}) {
    const Outcome outcome = connectAs(std::string(keywords) + ";TargetPrincipal=" + Kdc::service);
    EXPECT_EQ(outcome.rc, SQL_SUCCESS) << outcome.message;
    EXPECT_EQ(server.lastLogin().securityMechanism, mechanism);
    // The user is the Kerberos principal, name and realm, and not the "tester" of the connection
    // string.
    EXPECT_EQ(server.lastLogin().user, std::string(Kdc::user) + "@" + Kdc::realm);
  }
}

TEST_F(Kerberos, AnUnknownServiceAMissingTicketAndAnExpiredOneFailClearly) {
  // A valid ticket is needed first so that the failure is due to the unknown service and not to
  // missing credentials.
  ASSERT_TRUE(kdc.obtainTicket());
  const Outcome unknown =
      connectAs("AUTHENTICATION=KERBEROS;TargetPrincipal=drda/elsewhere@ZN8.TEST");
  EXPECT_EQ(unknown.rc, SQL_ERROR);
  EXPECT_EQ(unknown.sqlstate, "08001");
  EXPECT_THAT(unknown.message, AllOf(HasSubstr("Kerberos"), HasSubstr("not found")));

  // From here on there is no ticket, which leads to a different message from the one for an
  // unknown service.
  kdc.destroyTickets();
  const Outcome missing =
      connectAs(std::string("AUTHENTICATION=KERBEROS;TargetPrincipal=") + Kdc::service);
  EXPECT_EQ(missing.rc, SQL_ERROR);
  EXPECT_THAT(missing.message, AllOf(HasSubstr("Kerberos"), HasSubstr("credentials")));

  ASSERT_TRUE(kdc.obtainTicket(1s));
  // Waits well past the one second for which the ticket is valid.
  std::this_thread::sleep_for(2500ms);
  const Outcome expired =
      connectAs(std::string("AUTHENTICATION=KERBEROS;TargetPrincipal=") + Kdc::service);
  EXPECT_EQ(expired.rc, SQL_ERROR);
  // Leaves out the first letter so that it matches whether or not the word is capitalised.
  EXPECT_THAT(expired.message, AllOf(HasSubstr("Kerberos"), HasSubstr("xpired")));
  // All three attempts failed on the client's side, so the server never got a security check.
  EXPECT_THAT(server.requests(drda::SECCHK), IsEmpty());
}

// Certificates of the test's own, made with the openssl command in a temporary folder: the
// server's for "localhost", and the client's as PEM (certificate and key) and as PKCS#12 (named
// "tester", with the password "secret"); "stranger.pem" is one that the server does not trust.
class Certificates {
 public:
  Certificates() {
    // mkdtemp replaces the six X characters in place, so the folder's real name is known only
    // after the next line.
    folder_ = (fs::temp_directory_path() / "zn8-certificates-XXXXXX").string();
    EXPECT_NE(mkdtemp(folder_.data()), nullptr);
    make("server", "localhost", " -addext subjectAltName=DNS:localhost");
    make("client", "tester", "");
    make("stranger", "tester", "");
    // Packs the client's certificate and key, so it has to follow the call that makes them.
    openssl(
        "pkcs12 -export -in client.crt -inkey client.key -name tester -out client.p12 "
        "-passout pass:secret");
  }
  ~Certificates() { fs::remove_all(folder_); }

  std::string path(const std::string& name) const { return folder_ + "/" + name; }

 private:
  // Runs in the folder, so commands can use bare file names. The output is thrown away and a
  // failure shows only by the exit code, with the command as the message.
  void openssl(const std::string& command) const {
    EXPECT_EQ(
        std::system(("cd " + folder_ + " && openssl " + command + " >/dev/null 2>&1").c_str()), 0)
        << command;
  }
  // Makes a self-signed certificate with a key that isn't enciphered. Being self-signed, it can
  // serve as its own trust anchor, which is how the server comes to trust client.crt. The stranger
  // has the same subject as the client, so a refusal can't be due to its name.
  void make(const std::string& name, const std::string& subject, const std::string& extension) {
    openssl("req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj /CN=" +
            subject + extension + " -keyout " + name + ".key -out " + name + ".crt");
    // Joins certificate and key into the one PEM file that the keystore keyword takes. The streams
    // are temporaries, closed by the end of the statement.
    std::ofstream(path(name + ".pem"))
        << std::ifstream(path(name + ".crt")).rdbuf() << std::ifstream(path(name + ".key")).rdbuf();
  }

  std::string folder_;
};

TEST(ClientCertificate, UnderCertificateAuthenticationTheLabelledCertificateProvesTheUser) {
  const Certificates files;
  ScriptedServer server;
  server.offerMechanisms({3, 18});
  // The third file is what the server trusts for clients: the client's certificate, but not the
  // stranger's.
  server.serveTls(files.path("server.crt"), files.path("server.key"), files.path("client.crt"));
  // Uses the name localhost and not the numeric address, since the server's certificate was made
  // for that name.
  const std::string base =
      "DATABASE=SAMPLE;HOSTNAME=localhost;PORT=" + std::to_string(server.port()) +
      ";PROTOCOL=TCPIP;SECURITY=SSL;SSLServerCertificate=" + files.path("server.crt") +
      ";AUTHENTICATION=CERTIFICATE;";
  const std::string p12 =
      "SSLClientKeystoreDb=" + files.path("client.p12") + ";SSLClientKeystoreDbPassword=secret;";
  struct Case {
    std::string keywords;
    std::string failure;  // empty: it connects
  };
  // The first row gives no UID and still arrives as "tester". An unknown label fails with a
  // message about the label, while an untrusted certificate, or a UID that doesn't match the
  // certificate, ends in SQL30082N.
  const Case cases[] = {
      {p12 + "SSLClientLabel=tester", ""},
      {"UID=tester;SSLClientKeystoreDb=" + files.path("client.pem") + ";SSLClientLabel=tester", ""},
      {p12 + "SSLClientLabel=someone", "SSLClientLabel=someone: no such certificate"},
      {"SSLClientKeystoreDb=" + files.path("stranger.pem") + ";SSLClientLabel=tester", "SQL30082N"},
      {"UID=other;SSLClientKeystoreDb=" + files.path("client.pem") + ";SSLClientLabel=tester",
       "SQL30082N"},
  };
  for (const auto& [keywords, failure] : cases) {
    const Outcome outcome = connectWith(base + keywords);
    if (failure.empty()) {
      EXPECT_EQ(outcome.rc, SQL_SUCCESS) << keywords << ": " << outcome.message;
      EXPECT_EQ(server.lastLogin().securityMechanism, 18) << keywords;
      EXPECT_EQ(server.lastLogin().user, "tester") << keywords;
    } else {
      EXPECT_EQ(outcome.rc, SQL_ERROR) << keywords;
      EXPECT_THAT(outcome.message, HasSubstr(failure)) << keywords;
    }
  }
}

TEST(ClientCertificate, DerbyThatChecksCertificatesAdmitsOnlyOneItTrusts) {
  // An instance of its own, because the shared one isn't started with TLS and client certificates.
  const Derby derby({.tls = true, .clientCertificates = true});
  const std::string base = derby.connectionString();
  const fs::path stash = fs::path(derby.clientCertificate("pem")).parent_path() / "client.sth";
  // The stash is the password as plain text with a line end, which must not count as part of it.
  // The stream closes with the statement, so the file is complete before the first connect.
  std::ofstream(stash) << Derby::password << "\n";
  struct Case {
    std::string keywords;
    bool admitted;
  };
  // The row without keywords shows that a certificate is really demanded. The others give it as
  // PEM, or as PKCS#12 with the password in the string or in the stash.
  const Case cases[] = {
      {"", false},
      {"SSLClientKeystoreDb=" + derby.clientCertificate("pem"), true},
      {"SSLClientKeystoreDb=" + derby.clientCertificate("p12") +
           ";SSLClientKeystoreDbPassword=" + Derby::password,
       true},
      {"SSLClientKeystoreDb=" + derby.clientCertificate("p12") +
           ";SSLClientKeystash=" + stash.string(),
       true},
      {"SSLClientKeystoreDb=" + derby.clientCertificate("stranger.pem"), false},
  };
  for (const auto& [keywords, admitted] : cases) {
    const Outcome outcome = connectWith(base + keywords);
    // Compares success as such, so a connect that succeeds with a warning counts as admitted.
    EXPECT_EQ(SQL_SUCCEEDED(outcome.rc), admitted) << keywords << ": " << outcome.message;
    if (!admitted) {
      EXPECT_EQ(outcome.sqlstate, "08001") << keywords;
    }
  }

  const Outcome wrongPassword =
      connectWith(base + "SSLClientKeystoreDb=" + derby.clientCertificate("p12") +
                  ";SSLClientKeystoreDbPassword=wrong");
  EXPECT_EQ(wrongPassword.rc, SQL_ERROR);
  // The message has to name the keyword at fault without repeating the password that was tried.
  EXPECT_THAT(wrongPassword.message,
              AllOf(HasSubstr("SSLClientKeystoreDb="), Not(HasSubstr("wrong"))));
}

}  // namespace
}  // namespace zn8::test
