// The utility id of a host load: the day of the year and the local time, to a hundredth.
#include <gmock/gmock.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "attr/statement.h"
#include "exec/exec.h"

namespace zn8 {
namespace {

// Local time is UTC for the length of the test.
class LoadUtilityId : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* zone = std::getenv("TZ")) saved = zone;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    if (saved) {
      setenv("TZ", saved->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  std::optional<std::string> saved;
};

TEST_F(LoadUtilityId, TheIdCountsTheDayOfTheYearAndCutsTheFractionToTwoDigits) {
  constexpr int64_t march1st2024 = 1709251200, march1st2023 = 1677628800, january1st = 1704067200;
  struct Case {
    WallTime time;
    const char* id;
  };
  for (const Case& c : {
           Case{{january1st + 3661, 0}, "ZLOAD00101010100"},
           Case{{march1st2024, 7}, "ZLOAD06100000007"},  // a leap year
           Case{{march1st2023 + 59, 123456}, "ZLOAD06000005912"},
           Case{{march1st2023, 999}, "ZLOAD06000000099"},
       }) {
    char id[17] = {};
    CLI_optMakeZloadUtilityId(id, c.time);
    EXPECT_STREQ(id, c.id) << c.time.seconds << " " << c.time.microseconds;
  }
}

}  // namespace
}  // namespace zn8
