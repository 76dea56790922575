// The open string of an XA connection: what the resource manager is told, and what never gets
// into it.
#include <gmock/gmock.h>

#include "conn/xa.h"

namespace zn8::test {
namespace {

// Pins the text CLI_xaOpenString builds from XaOpenParts, option by option, and the input for
// which it returns no string at all. The first test compares whole strings, so order and commas
// count as much as values; the second checks only whether there is a result.
TEST(XaOpenString, NamesWhatIsGivenAndNothingElse) {
  struct Case {
    XaOpenParts parts;
    std::string_view expected;
  };
  // User, password, timeout and node appear only when set, while TPM and LCS are expected in every
  // row, LCS=F standing for the default.
  const Case cases[] = {
      {{.dataSource = "SAMPLE"}, "DB=SAMPLE,TPM=JTA,LCS=F"},
      {{.dataSource = "SAMPLE", .user = "ann"}, "DB=SAMPLE,UID=ann,TPM=JTA,LCS=F"},
      {{.dataSource = "SAMPLE", .password = "pw"}, "DB=SAMPLE,PWD=pw,TPM=JTA,LCS=F"},
      {{.dataSource = "SAMPLE",
        .user = "ann",
        .password = "pw",
        .localCommits = true,
        .timeout = 30,
        .node = 3,
        .convertWideToDbCodePage = true},
       "DB=SAMPLE,UID=ann,PWD=pw,TPM=JTA,LCS=T,XT=30,NODE=3,DBCP=T"},
      {{.dataSource = "SAMPLE", .node = 65534}, "DB=SAMPLE,TPM=JTA,LCS=F,NODE=65534"},
  };
  for (const auto& [parts, expected] : cases) {
    // A refusal becomes a visible text here, so it fails as a mismatch.
    EXPECT_EQ(CLI_xaOpenString(parts).value_or("(refused)"), expected);
  }
}

TEST(XaOpenString, RefusesAPartThatWouldAddAnOptionAndAStringBeyondItsLimit) {
  for (const XaOpenParts& parts : {XaOpenParts{.dataSource = "SAMPLE", .password = "a,TPM=X"},
                                   XaOpenParts{.dataSource = "SAMPLE", .user = "a=b"},
                                   XaOpenParts{.dataSource = "S,NODE=1"}}) {
    EXPECT_FALSE(CLI_xaOpenString(parts).has_value()) << parts.password << parts.user;
  }
  // 28 characters of fixed text and 240 of password make 268, over the limit of 256.
  const std::string longPassword(240, 'p');
  EXPECT_FALSE(CLI_xaOpenString({.dataSource = "SAMPLE", .password = longPassword}).has_value());
  // The fixed text is 23 characters, so the password gets 233 and the string is exactly 256 long:
  // the limit itself is still accepted.
  const std::string fitting(256 - std::string_view("DB=S,PWD=,TPM=JTA,LCS=F").size(), 'p');
  EXPECT_TRUE(CLI_xaOpenString({.dataSource = "S", .password = fitting}).has_value());
}

}  // namespace
}  // namespace zn8::test
