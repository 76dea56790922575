// The bounded writer that the service reports share.
#include <gmock/gmock.h>

#include <string>

#include "diag/report_text.h"

namespace zn8 {
namespace {

TEST(ReportText, APieceIsCutAtTheEndAndNothingFollowsIt) {
  char buffer[8];
  ReportText out(buffer);
  out.append("abc");
  out.append("defghij");  // 7 characters and the terminator fill the buffer
  out.append("k");
  EXPECT_EQ(out.text(), "abcdefg");
  EXPECT_EQ(std::string(buffer), "abcdefg");
  EXPECT_TRUE(out.full());
  out.dropLast();
  EXPECT_EQ(std::string(buffer), "abcdef");
}

// The first line that doesn't fit leaves its tag over the end of the text, one character shorter.
TEST(ReportText, ALineThatDoesNotFitEndsTheTextWithItsTag) {
  const std::string first = "first line 0123456789\n";                   // 22 characters
  const std::string second = "a line of more than twenty characters\n";  // 38
  struct Case {
    size_t size;
    std::string expected;
  };
  const Case cases[] = {
      {80, first + second + "more"},  // all fit
      {40, "first l***OVERFLOW2**"},  // 22 - 15 kept, then the tag of the second line
      {10, ""},                       // no room for the tag either
  };
  for (const Case& c : cases) {
    std::string buffer(c.size, 'x');
    ReportText out({buffer.data(), buffer.size()});
    out.appendLine(first, "***OVERFLOW1**");
    out.appendLine(second, "***OVERFLOW2**");
    out.appendLine("more", "***OVERFLOW3**");  // nothing after a tag
    EXPECT_EQ(std::string(out.text()), c.expected) << c.size;
    EXPECT_EQ(std::string(buffer.c_str()), c.expected) << c.size;
  }
}

TEST(ReportText, AnUntaggedLineIsLeftOutAndTheNextMayStillFit) {
  char buffer[8];
  ReportText out(buffer);
  out.appendLine("too long to fit", "");
  out.appendLine("short", "");
  EXPECT_EQ(out.text(), "short");
}

}  // namespace
}  // namespace zn8
