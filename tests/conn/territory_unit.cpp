// The territory that a database is created with, from the locale of the process.
#include <gmock/gmock.h>

#include "conn/session.h"

namespace zn8::test {
namespace {

TEST(Territory, FollowsTheLanguageOfTheLocale) {
  const struct {
    const char* locale;
    const char* language;
    const char* territory;
  } cases[] = {
      {"sv_SE.UTF-8", "SVE", "sv_SE"},
      {"en_GB.UTF-8@euro", "ENG", "en_GB"},
      {"en_CA.UTF-8", "ENU", "en_US"},  // a language without a territory of its own here
      {"de_AT.ISO-8859-1", "DEU", "de_DE"},
      {"es_MX", "ESP", "es_ES"},
      {"lv_LV.UTF-8", "LVI", "Lv_LV"},  // written so, with its capital
      {"zh_TW.UTF-8", "CHT", "zh_TW"},
      {"C", "", "en_US"},
      {"", "", "en_US"},
      {"xx_YY", "", "en_US"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(CLI_conLocaleLanguage(c.locale), c.language);
    EXPECT_EQ(CLI_conGetTerritory(CLI_conLocaleLanguage(c.locale)), c.territory);
  }
  // The abbreviations are compared exactly.
  EXPECT_EQ(CLI_conGetTerritory("sve"), "en_US");
  EXPECT_EQ(CLI_conGetTerritory("NON"), "no_NO");
  EXPECT_EQ(CLI_conGetTerritory("ARY"), "ar_AA");
}

}  // namespace
}  // namespace zn8::test
