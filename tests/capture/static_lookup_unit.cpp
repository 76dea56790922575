// Finding a statement in the static capture data.
#include <gtest/gtest.h>

#include "capture/static_capture.h"

using namespace zn8;

namespace {

// Looks up captured statements by a key of text, isolation, qualifier and host variables, and
// splits package names. The first test adds two records that differ only in their qualifier and
// runs a table of keys against them, most of which spoil one part of a matching key. A null sqlid
// in the table means that nothing may be found.
TEST(StaticCaptureLookup, FindsByTextIsolationQualifierAndHostVariableShape) {
  cliCapInfo data;
  // Stands in for a record without a qualifier of its own: "app" finds the first record, whose
  // sqlid is empty, in any case of letters.
  data.file.header.qualifier = "APP";
  const cliCapHostVars integer{{.sqlType = 496, .length = 4}};
  data.add({.text = "DELETE FROM T WHERE A = ?", .isolation = CapIsolation::CS, .inputs = integer});
  data.add({.text = "DELETE FROM T WHERE A = ?",
            .sqlid = "PAYROLL",
            .isolation = CapIsolation::CS,
            .inputs = integer});
  const cliCapHostVars nullableInteger{{.sqlType = 497, .length = 4}};
  const cliCapHostVars smallint{{.sqlType = 500, .length = 2}};
  const cliCapHostVars none;
  struct Case {
    std::string_view text;
    CapIsolation isolation;
    std::string_view qualifier;
    const cliCapHostVars* inputs;
    const char* sqlid;  // of the record found, null for none
  };
  // One trailing blank in the text is enough to miss, and an empty qualifier matches neither
  // record.
  const Case cases[] = {
      {"DELETE FROM T WHERE A = ?", CapIsolation::CS, "app", &nullableInteger, ""},
      {"DELETE FROM T WHERE A = ?", CapIsolation::CS, "payroll", &integer, "PAYROLL"},
      {"DELETE FROM T WHERE A = ?", CapIsolation::CS, "OTHER", &integer, nullptr},
      {"DELETE FROM T WHERE A = ? ", CapIsolation::CS, "APP", &integer, nullptr},
      {"DELETE FROM T WHERE A = ?", CapIsolation::RR, "APP", &integer, nullptr},
      {"DELETE FROM T WHERE A = ?", CapIsolation::CS, "APP", &smallint, nullptr},
      {"DELETE FROM T WHERE A = ?", CapIsolation::CS, "APP", &none, nullptr},
      {"DELETE FROM T WHERE A = ?", CapIsolation::CS, "", &integer, nullptr},
  };
  for (const Case& c : cases) {
    const cliCapStmt* found =
        CLI_capFindStatement(data, {c.text, c.isolation, c.inputs, &none, c.qualifier});
    ASSERT_EQ(found != nullptr, c.sqlid != nullptr) << c.text << " " << c.qualifier;
    if (found) {
      EXPECT_EQ(found->sqlid, c.sqlid);
    }
  }
  // A difference in nullability is reported but does not prevent a match, as the first case shows.
  EXPECT_TRUE(CLI_capCompareHostVars(integer, nullableInteger).nullabilityDiffers);
  EXPECT_FALSE(CLI_capCompareHostVars(integer, nullableInteger).equal);
}

TEST(StaticCaptureLookup, SplitsThePackageAtItsFirstDot) {
  EXPECT_EQ(splitPackage("coll.pkg.x"), (std::pair<String, String>{"COLL", "PKG.X"}));
  // Leading dots are skipped, so the only name becomes the first part and the second stays empty.
  EXPECT_EQ(splitPackage("..pkg"), (std::pair<String, String>{"PKG", ""}));
  EXPECT_FALSE(splitPackage(".."));
}

}  // namespace
