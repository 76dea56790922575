// Strings on their way in and out, and the helpers that look at them.
#include <gtest/gtest.h>

#include "api/util.h"
#include "blocks/handles.h"
#include "blocks/secret.h"

namespace zn8 {
namespace {

// The four characters take 1, 2, 3 and 4 bytes in UTF-8, 10 in all, and 1, 1, 1 and 2 units in
// UTF-16, 5 in all. Sizes from 0 to 12 therefore stop at each place inside a character and go past
// the full text with its terminator.
TEST(OutText, EveryBufferSizeGetsWholeCharactersATerminatorAndTheFullLength) {
  cliEnv env;
  env.cpApp = cpUtf8;
  const std::string text = "aé€😀";
  const std::u16string wide = u"aé€😀";
  for (SQLLEN size = 0; size < 13; ++size) {
    SCOPED_TRACE(size);
    std::string bytes(16, '#');
    SQLSMALLINT length = 0;
    // All 10 bytes and the terminator need a size of 11; anything less is a cut.
    EXPECT_EQ(OutText::narrow(bytes.data(), size, &length).write(env, text, cpUtf8).rc(),
              size > 10 ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(length, 10);
    // Nothing at or after `size` may be written.
    EXPECT_EQ(bytes.substr(size), std::string(16 - size, '#'));
    // Bytes kept for each size. A size of 6 leaves 5 for text: the first two characters take 3,
    // and the third would bring it to 6, so 3 are kept; a size of 7 keeps all 6.
    constexpr size_t kept[] = {0, 0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10, 10};
    EXPECT_TRUE(size == 0 || bytes.c_str() == text.substr(0, kept[size]));

    std::u16string units(16, u'#');
    EXPECT_EQ(OutText::wide(units.data(), size, &length).write(env, text, cpUtf8).rc(),
              size > 5 ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(length, 5);
    EXPECT_TRUE(units.substr(size) == std::u16string(16 - size, u'#'));
    // A size of 5 leaves four units, which would split the last character's surrogate pair, so
    // only three are kept. For larger sizes substr stops at the end of the text.
    EXPECT_TRUE(size == 0 || units.c_str() == wide.substr(0, size == 5 ? 3 : size - 1));
  }
}

// Every keyword whose name reads as a secret, known to the driver or not, has its value masked by
// a mask that doesn't show the value's length.
TEST(Secrets, PasswordsAreMaskedByKeywordAndThroughTheirQuoting) {
  // An empty value stays empty. A doubled brace doesn't end a braced value, an unclosed quote runs
  // to the end, and a password inside a braced list is masked up to and including the closing
  // brace.
  const std::pair<const char*, const char*> cases[] = {
      {"UID=u;PWD=abc;Pwd2=x", "UID=u;PWD=*****;Pwd2=*****"},
      {" pwd = a=b;NEWPWD={a;b}}c};DSN=d", " pwd = *****;NEWPWD=*****;DSN=d"},
      {"SSLClientKeystoreDBPassword='a;b", "SSLClientKeystoreDBPassword=*****"},
      {"Repository={DSN=r;PWD=ab};UID=u", "Repository={DSN=r;PWD=*****;UID=u"},
      {"PWD=;X=1;PWD=", "PWD=;X=1;PWD="},
      {"Password=longer than the mask;passwd=p;KeyPassphrase=k;ClientSecret=s",
       "Password=*****;passwd=*****;KeyPassphrase=*****;ClientSecret=*****"},
      {"ClientCorrelationToken=t;SSLClientKeystash=/k.sth",
       "ClientCorrelationToken=t;SSLClientKeystash=/k.sth"},
  };
  for (const auto& [text, masked] : cases) EXPECT_EQ(maskPasswords(text), masked);
}

// +14:00 is taken and +14:01 isn't; on the other side -12:30 is taken and -13:00 isn't. One digit
// is enough for hours or minutes, but the sign, the colon and some digits must be there.
TEST(Util, TimeZonesNeedDigitsWithinRange) {
  for (const char* good : {"+14:00", "-12:30", "+5:45", "+1:5"}) {
    EXPECT_TRUE(CLI_utlCheckTimeZone(good)) << good;
  }
  for (const char* bad : {"+14:01", "-13:00", "+123:00", "0530", "+ab:cd", "+1:-5", "+:", ""}) {
    EXPECT_FALSE(CLI_utlCheckTimeZone(bad)) << bad;
  }
}

TEST(Util, OnlyCommentsAndEscapesOutsideLiteralsNeedTheScanner) {
  EXPECT_TRUE(CLI_utlFindLineComment("SELECT 1 -- note").commentRunsToEnd);
  EXPECT_TRUE(CLI_utlFindLineComment("VALUES {fn now()}").needsScan);
  // The doubled quote keeps the literal open, so the dashes and the brace after it are text; the
  // brace in the block comment doesn't count either.
  EXPECT_FALSE(CLI_utlFindLineComment("VALUES 'it''s -- {' /* { */").needsScan);
  // After a leading `xquery`, even past a blank, two dashes don't call for the scanner.
  EXPECT_FALSE(CLI_utlFindLineComment(" xquery a -- b").needsScan);
}

}  // namespace
}  // namespace zn8
