// How a CALL's text gives the procedure name that the CALL request sends.
#include <gtest/gtest.h>

#include "catalog/proc_describe.h"
#include "request/request.h"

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
      {"CALL \u00e9t\u00e9.\"\u00e9t\u00e9\"()", true, false, false, "\u00c9T\u00c9.\u00e9t\u00e9"},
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

// A schema stands where it is a whole entry of the path: SYS is not found inside "SYSIBM".
TEST(ProcedureName, SchemasAreRankedByWholeEntriesOfThePath) {
  const std::string_view path = "\"SYSIBM\",\"SYSFUN\", app ,\"Mixed\"";
  EXPECT_EQ(CLI_stpPathRank(path, "SYSIBM"), 0u);
  EXPECT_EQ(CLI_stpPathRank(path, "sysfun"), 1u);
  EXPECT_EQ(CLI_stpPathRank(path, "APP"), 2u);
  EXPECT_EQ(CLI_stpPathRank(path, "Mixed"), 3u);
  EXPECT_EQ(CLI_stpPathRank(path, "SYS"), std::nullopt);
  EXPECT_EQ(CLI_stpPathRank(path, "FUN"), std::nullopt);
  EXPECT_EQ(CLI_stpPathRank("", "APP"), std::nullopt);
}

ProcColumnRow parameter(const char* schema, int32_t ordinal, SQLSMALLINT type,
                        SQLSMALLINT mode = SQL_PARAM_INPUT) {
  return {.schema = String(schema),
          .ordinal = ordinal,
          .columnType = mode,
          .dataType = type,
          .columnSize = type == SQL_DECIMAL ? 9 : 10,
          .bufferLength = 10,
          .decimalDigits = 2,
          .nullable = SQL_NULLABLE};
}

// Of the schemas that have the procedure with as many parameters as the CALL, the one earliest in
// the path describes it; one outside the path only where no other has it.
TEST(ProcedureName, TheBestPlacedCompleteProcedureDescribesTheCall) {
  const std::string_view path = "SYSIBM,APP,TOOLS";
  const ProcColumnRow rows[] = {
      parameter("OUTSIDE", 1, SQL_VARCHAR), parameter("OUTSIDE", 2, SQL_VARCHAR),
      parameter("TOOLS", 1, SQL_INTEGER),   parameter("TOOLS", 2, SQL_INTEGER),
      parameter("APP", 1, SQL_DECIMAL),     parameter("APP", 2, SQL_SMALLINT, SQL_PARAM_OUTPUT),
      parameter("SYSIBM", 1, SQL_INTEGER),  // one parameter: another procedure
  };
  const ProcDescribeRules rules{.parameters = 2, .path = path, .serverCodePage = 1208};
  const std::optional<dataDescriptor> dd = CLI_stpDescribeFromRows(rows, rules);
  ASSERT_TRUE(dd.has_value());
  ASSERT_EQ(dd->size(), 2u);
  EXPECT_EQ((*dd)[0].type, nullable(SQLDD_DECIMAL));
  EXPECT_EQ((*dd)[0].length, decimalLength(9, 2));
  EXPECT_EQ((*dd)[1].type, nullable(SQLDD_INT2_LE));
  EXPECT_EQ(dd->extended[1].parameterMode, ParameterMode::Output);

  // Outside the path, but the only one with two parameters.
  const std::optional<dataDescriptor> outside =
      CLI_stpDescribeFromRows(std::span(rows).first(2), rules);
  ASSERT_TRUE(outside.has_value());
  EXPECT_EQ((*outside)[0].type, nullable(SQLDD_VCMIXED));
  EXPECT_EQ((*outside)[0].ccsid, 1208);

  EXPECT_FALSE(CLI_stpDescribeFromRows(std::span(rows).last(1), rules).has_value());
  // A qualified name: one procedure, which must have the parameters wanted.
  const ProcDescribeRules qualified{.parameters = 2};
  EXPECT_TRUE(CLI_stpDescribeFromRows(std::span(rows).subspan(2, 2), qualified).has_value());
  EXPECT_FALSE(CLI_stpDescribeFromRows(std::span(rows).subspan(2, 3), qualified).has_value());
}

}  // namespace
}  // namespace zn8
