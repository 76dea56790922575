// SQLNativeSql through the exports: each server family's text for the same escape clauses.
#include <algorithm>

#include "support/derby.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

class NativeSql : public ::testing::Test {
 protected:
  // Lets one handle go through several identities in a loop. The disconnect result is ignored
  // because the first call has nothing to disconnect, and the identity is set before connecting so
  // that the new connection sees it.
  void connectTo(const ServerIdentity& identity) {
    SQLDisconnect(dbc);
    server.claimToBe(identity);
    ASSERT_EQ(driverConnect(dbc, server.connectionString()), SQL_SUCCESS) << dbc.message();
  }

  // A failure comes back as its SQLSTATE in angle brackets, such as <37000>, so one comparison
  // covers both outcomes. The length starts at -1 to expose a call that never sets it. Text too
  // long for the buffer still counts as success, but the length check then fails because the full
  // length is reported.
  std::string native(const std::string& text) {
    SQLCHAR out[1024];
    SQLINTEGER length = -1;
    rc = SQLNativeSql(dbc, sqlText(text), SQL_NTS, out, sizeof out, &length);
    if (!SQL_SUCCEEDED(rc)) return "<" + dbc.sqlstate() + ">";
    EXPECT_EQ(length, static_cast<SQLINTEGER>(strlen(reinterpret_cast<char*>(out))));
    return reinterpret_cast<char*>(out);
  }

  // Declared first so that it is destroyed last, after the connection that talks to it.
  ScriptedServer server;
  Env env;
  Dbc dbc{env};
  SQLRETURN rc = SQL_SUCCESS;
};

TEST_F(NativeSql, EachFamilyGetsItsOwnTranslation) {
  // Braces inside the quoted '{fn x}' and inside the comment must come through untouched. Names
  // within a function escape are folded (name to NAME), while t and a outside keep their case. In
  // the timestamp the blank becomes a hyphen and the colons become dots, except in the velmoran
  // form, which keeps the value as written.
  const std::string text =
      "SELECT {fn UCASE(name)}, {fn LENGTH(c)}, {d '2001-02-03'}, "
      "{ts '2001-02-03 04:05:06'}, '{fn x}' /* {d */ FROM t WHERE a LIKE 'a!%' {escape '!'}";
  const struct {
    ServerIdentity identity;
    std::string sent;
  } cases[] = {
      {ServerIdentity::open(),
       "SELECT UCASE(NAME), LENGTH(RTRIM(C)), '2001-02-03', '2001-02-03-04.05.06', '{fn x}' /* {d "
       "*/ FROM t WHERE a LIKE 'a!%' ESCAPE '!'"},
      {ServerIdentity::host(),
       "SELECT UCASE(NAME), LENGTH(RTRIM(C)), '2001-02-03', '2001-02-03-04.05.06', '{fn x}' /* {d "
       "*/ FROM t WHERE a LIKE 'a!%' ESCAPE '!'"},
      {ServerIdentity::midrange(),
       "SELECT UCASE(NAME), LENGTH(RTRIM(C)), '2001-02-03', '2001-02-03-04.05.06', '{fn x}' /* {d "
       "*/ FROM t WHERE a LIKE 'a!%' ESCAPE '!'"},
      {ServerIdentity::altHost(),
       "SELECT TRANSLATE(NAME), LENGTH(STRIP(C, T, ' ')), '2001-02-03', '2001-02-03-04.05.06', "
       "'{fn x}' /* {d */ FROM t WHERE a LIKE 'a!%' ESCAPE '!'"},
      {ServerIdentity::velmoran(),
       "SELECT UCASE(NAME), LENGTH(C), '2001-02-03', DATETIME (2001-02-03 04:05:06) YEAR TO "
       "FRACTION(5), '{fn x}' /* {d */ FROM t WHERE a LIKE 'a!%' { ESCAPE '!'}"},
  };
  for (const auto& [identity, sent] : cases) {
    SCOPED_TRACE(identity.productId);
    connectTo(identity);
    EXPECT_EQ(native(text), sent);
  }
}

// Time literals, outer joins, intervals, functions without a row of the family, and the return
// value's CALL: every family's own form.
TEST_F(NativeSql, EachFamilyGetsItsOwnJoinsTimesAndCalls) {
  // A week is written as seven days where the family uses date arithmetic. The parentheses in
  // (N+1) * 7 matter: without them only the 1 would be multiplied.
  const std::string text =
      "SELECT {t '04:05:06'}, {fn TIMESTAMPADD(SQL_TSI_WEEK, n+1, d)}, {fn CURDATE()}, "
      "{fn LEFT(a, 2)} FROM {oj a LEFT OUTER JOIN b ON a.k = b.k}";
  // The two blanks after FROM are expected: only the {oj and its closing brace are removed, and
  // the blank that followed oj stays. Names inside the join are not folded.
  const std::string joined = " FROM  a LEFT OUTER JOIN b ON a.k = b.k";
  const std::string like = "SELECT a FROM t WHERE b LIKE 'x!%' {escape '!'}";
  const std::string escaped = "SELECT a FROM t WHERE b LIKE 'x!%' ESCAPE '!'";
  // A call with a return value takes one of these two forms, and in both the return marker ends up
  // after the function's arguments.
  const std::string values = "VALUES f(1) INTO ?";
  const std::string selected = "SELECT f(1) INTO ? FROM SYSJVQ.SYSDUMMY1";
  const struct {
    ServerIdentity identity;
    std::string sent, like, returnCall;
  } cases[] = {
      {ServerIdentity::open(),
       "SELECT '04:05:06', TIMESTAMP(SYSFUN.TIMESTAMP_ISO(D)) + ((N+1) * 7 ) DAYS, CURRENT DATE, "
       "LEFT(A, 2)" +
           joined,
       escaped, values},
      {ServerIdentity::host(),
       "SELECT '04:05:06', TIMESTAMP(D) + ((N+1) * 7 ) DAYS, CURRENT DATE, LEFT(A, 2)" + joined,
       escaped, selected},
      {ServerIdentity::midrange(),
       "SELECT '04:05:06', TIMESTAMP(D) + ((N+1) * 7 ) DAYS, CURRENT DATE, LEFT(A, 2)" + joined,
       escaped, selected},
      {ServerIdentity::altHost(),
       "SELECT '04:05:06', TIMESTAMPADD(SQL_TSI_WEEK,N+1,D), CURRENT DATE, SUBSTR(A, 1, 2)" +
           joined,
       escaped, values},
      {ServerIdentity::velmoran(),
       "SELECT '04:05:06', TIMESTAMPADD(SQL_TSI_WEEK,N+1,D), CURRENT DATE, LEFT(A,2)" + joined,
       "SELECT a FROM t WHERE b LIKE 'x!%' { ESCAPE '!'}", selected},
      {ServerIdentity::derby(),
       "SELECT TIME('04:05:06'), {fn TIMESTAMPADD(SQL_TSI_WEEK, N+1, D)}, CURRENT DATE, "
       "SUBSTR(A || ' ', 1, CASE WHEN 2 < LENGTH(A) THEN 2 ELSE LENGTH(A) END)" +
           joined,
       escaped, values},
  };
  // The Derby form of LEFT caps the count at the length of the value: with a one-character A, the
  // CASE yields 1 instead of 2.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.identity.productId);
    connectTo(c.identity);
    EXPECT_EQ(native(text), c.sent);
    EXPECT_EQ(native(like), c.like);
    EXPECT_EQ(native("{? = call f(1)}"), c.returnCall);
    // Without a return value the call keeps its braces for every family.
    EXPECT_EQ(native("{call p(?, 'x')}"), "{call p(?, 'x')}");
  }
}

// Derby's literals keep their types, and text is joined with its own operator.
TEST_F(NativeSql, DerbyGetsTypedLiteralsAndItsOwnOperators) {
  connectTo(ServerIdentity::derby());
  EXPECT_EQ(native("SELECT {fn LCASE(a)}, {fn MOD(a, 2)} FROM t"),
            "SELECT LCASE(A), MOD(A, 2) FROM t");
  EXPECT_EQ(native("SELECT {d '2001-02-03'}, {ts '2001-02-03 04:05:06.5'} FROM t"),
            "SELECT DATE('2001-02-03'), TIMESTAMP('2001-02-03-04.05.06.5') FROM t");
  // The inner CONCAT becomes A || 'b' and that result is then written out three times. The column
  // is folded, but the quoted text is not.
  EXPECT_EQ(native("SELECT {fn REPEAT({fn CONCAT(a, 'b')}, 3)} FROM t"),
            "SELECT A || 'b' || A || 'b' || A || 'b' FROM t");
  // The interval name may arrive quoted and in small letters; it leaves unquoted and in capitals,
  // and the escape itself is kept for the server.
  EXPECT_EQ(native("SELECT {fn TIMESTAMPDIFF('sql_tsi_day', a, b)} FROM t"),
            "SELECT {fn TIMESTAMPDIFF(SQL_TSI_DAY, A, B)} FROM t");
  // Although this escape is otherwise passed on, an unknown interval name is refused by the
  // driver.
  EXPECT_EQ(native("SELECT {fn TIMESTAMPDIFF(SQL_TSI_DECADE, a, b)} FROM t"), "<37000>");
}

TEST_F(NativeSql, CallsComeBackAsWritten) {
  connectTo(ServerIdentity::open());
  EXPECT_EQ(native("{call proc(?, 'x')}"), "{call proc(?, 'x')}");
  // The return marker was first and is now last, so the order of the markers differs from the
  // application's text.
  EXPECT_EQ(native("{?=call f(?)}"), "VALUES f(?) INTO ?");
  // Text that starts with xquery is left alone, down to its leading blanks.
  EXPECT_EQ(native("  xquery for $x in 1 return $x"), "  xquery for $x in 1 return $x");
}

TEST_F(NativeSql, BuffersAndLengthsFollowTheRules) {
  connectTo(ServerIdentity::open());
  SQLCHAR small[8];
  SQLINTEGER length = 0;
  const std::string text = "VALUES {fn CURDATE()}";
  // The translation is VALUES CURRENT DATE, 19 characters. The eight-byte buffer takes seven and
  // the terminator, while the length still reports the full 19.
  EXPECT_EQ(SQLNativeSql(dbc, sqlText(text), SQL_NTS, small, sizeof small, &length),
            SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(dbc.sqlstate(), "01004");
  EXPECT_EQ(length, 19);
  EXPECT_STREQ(reinterpret_cast<char*>(small), "VALUES ");
  // A null buffer asks for the length alone, so nothing counts as truncated and there is no
  // warning.
  EXPECT_EQ(SQLNativeSql(dbc, sqlText(text), SQL_NTS, nullptr, 0, &length), SQL_SUCCESS);
  EXPECT_EQ(length, 19);
  EXPECT_EQ(SQLNativeSql(dbc, nullptr, SQL_NTS, small, sizeof small, &length), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "HY009");
  // SQL_NTS is the negative length that is accepted; -5 is not. A negative buffer size gets the
  // same state below.
  EXPECT_EQ(SQLNativeSql(dbc, sqlText(text), -5, small, sizeof small, &length), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "HY090");
  EXPECT_EQ(SQLNativeSql(dbc, sqlText(text), SQL_NTS, small, -1, &length), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "HY090");

  std::u16string wideIn = u"VALUES {fn NOW()}";
  SQLWCHAR wideOut[64];
  // The wide call counts characters both ways: 64 is the size of the array in elements, and the 24
  // returned is not a byte count.
  ASSERT_EQ(
      SQLNativeSqlW(dbc, reinterpret_cast<SQLWCHAR*>(wideIn.data()), SQL_NTS, wideOut, 64, &length),
      SQL_SUCCESS);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(wideOut)), u"VALUES CURRENT TIMESTAMP");
  EXPECT_EQ(length, 24);
}

// The handle is allocated but never connected, so even text without escapes is refused.
TEST_F(NativeSql, NeedsAConnection) {
  SQLCHAR out[64];
  SQLINTEGER length = -1;
  EXPECT_EQ(SQLNativeSql(dbc, sqlText("VALUES 1"), SQL_NTS, out, sizeof out, &length), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "08003");
}

// What SQLNativeSql shows is what a statement sends.
TEST_F(NativeSql, StatementsSendTheSameTranslation) {
  const std::string text = "INSERT INTO t VALUES ({fn UCASE('a')}, {ts '2001-02-03 04:05:06'})";
  for (const ServerIdentity& identity : {ServerIdentity::open(), ServerIdentity::altHost(),
                                         ServerIdentity::velmoran(), ServerIdentity::host()}) {
    SCOPED_TRACE(identity.productId);
    connectTo(identity);
    const std::string expected = native(text);
    // Cleared after native() and before the execution, so the list checked below holds only what
    // follows.
    server.forgetRequests();
    {
      // The inner scope frees the statement before the list is read and before the next pass
      // disconnects.
      Stmt stmt(dbc);
      ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText(text), SQL_NTS))) << stmt.message();
    }
    const std::vector<std::string> sent = server.statements();
    EXPECT_NE(std::find(sent.begin(), sent.end(), expected), sent.end()) << expected;
  }
}

// Connects directly, because connectTo() would reach the scripted server. LENGTH adds its RTRIM
// around the already translated inner LTRIM.
TEST_F(NativeSql, TheRealServerGetsItsFunctions) {
  ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
  EXPECT_EQ(native("SELECT {fn LENGTH({fn LTRIM(a)})} FROM t"),
            "SELECT LENGTH(RTRIM(LTRIM(A))) FROM t");
}

}  // namespace
}  // namespace zn8::test
