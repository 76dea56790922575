// How a CALL's text gives the procedure name that the CALL request sends.
#include <gtest/gtest.h>

#include "exec/call.h"

namespace zn8 {
namespace {

TEST(ProcedureName, UnquotedPartsAreFoldedAndQuotesGo) {
  struct Case {
    const char* text;
    bool fold;
    bool markers;
    bool onlyReturnMarker;
    const char* name;  // null: no name
  };
  const Case cases[] = {
      {"CALL proc", true, false, false, "PROC"},
      {"CALL proc  /* end */", true, false, false, "PROC"},
      {"  /* lead */ call sch.proc (?, ?)", true, true, false, "SCH.PROC"},
      {"CALL sch.proc(?)", false, true, false, "sch.proc"},
      {"CALL myschema.\"MixedProc\"(?)", true, true, false, "MYSCHEMA.MixedProc"},
      {"CALL \"Sch\".\"Proc\"()", true, false, false, "Sch.Proc"},
      {"CALL \"Sch\".proc()", true, false, false, "Sch.PROC"},
      {"CALL \"Proc\"", true, false, false, "Proc"},
      {"? = CALL ret", true, true, true, "RET"},
      // A quote inside a quoted part, or quotes that don't pair.
      {"CALL sch.\"Pr\"oc\"(?)", true, true, false, nullptr},
      {"CALL \"Sch.proc(?)", true, true, false, nullptr},
      // Markers need an argument list; the return value's marker alone does not.
      {"CALL proc ?", true, true, false, nullptr},
      {"CALL ()", true, false, false, nullptr},
      {"", true, false, false, nullptr},
  };
  for (const Case& c : cases) {
    const ProcNameRules rules{
        .fold = c.fold, .hasMarkers = c.markers, .onlyReturnMarker = c.onlyReturnMarker};
    const std::optional<String> name = CLI_stpParseProcName(c.text, rules);
    if (c.name) {
      ASSERT_TRUE(name.has_value()) << c.text;
      EXPECT_EQ(std::string_view(*name), c.name) << c.text;
    } else {
      EXPECT_FALSE(name.has_value()) << c.text << " gave " << (name ? std::string(*name) : "");
    }
  }
}

}  // namespace
}  // namespace zn8
