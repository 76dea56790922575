// The static capture file's reader and writer.
#include <gtest/gtest.h>

#include "capture/static_file.h"

using namespace zn8;

namespace {

// Runs capture texts held in memory through readCaptureText and writeCaptureText, without touching
// a file on disk. This constant is a complete, valid head of such a text; tests append statement
// sections to it or replace one of its lines. readOk and write are the paths that must succeed,
// and the refusal tests call the reader or writer directly to look at its result. Faults come at
// two levels: one in the head refuses the whole text, one in a statement drops that statement
// alone. The line numbers expected below count from this constant's first line.
constexpr std::string_view header =
    "; written by hand\r\n"
    "\r\n[COMMON]\r\nCREATOR=ME\r\nCLIVERSION=10.01.0000\r\nCONTOKENUR=\r\n"
    "CONTOKENCS=0123456789abcdef\r\nCONTOKENRS=\r\nCONTOKENRR=\r\nCONTOKENNC=\r\n"
    "\r\n[BINDOPTIONS]\r\nCOLLECTION=COLL\r\nPACKAGE=PKG\r\nDEGREE=\r\nFUNCPATH=\r\n"
    "GENERIC=\r\nOWNER=OWN\r\nQUALIFIER=QUAL\r\nQUERYOPT=5\r\nTEXT=\r\n";

String withStatements(std::string_view statements) { return String(header) + String(statements); }

// Requires that no statement was dropped either, so a caller can count on everything in its text
// being in the result.
CapFile readOk(std::string_view text, CapMode mode = CapMode::Capture) {
  CapFile file;
  const CapReadResult result = readCaptureText(text, mode, file);
  // The streamed part is evaluated only when the check fails, which is when there is a fault to
  // dereference.
  EXPECT_TRUE(result.ok()) << result.fileFault->line << ": " << result.fileFault->reason;
  EXPECT_TRUE(result.refusedStatements.empty());
  return file;
}

// The time is fixed so that writing equal data twice gives equal text. On a failure it returns an
// empty text, and the caller's own checks go on.
String write(const CapFile& file) {
  CapWriteReport report;
  const auto text = writeCaptureText(file, "2026-12-29 06:00:00", report);
  EXPECT_TRUE(text) << report.headerFault;
  return text.value_or("");
}

TEST(StaticCaptureFile, ReadsHeaderAndStatementsAndWritesThemBack) {
  const String text = withStatements(
      "\r\n[Statement1]\r\nSECTNO=1\r\nISOLATION=CS\r\nSTMTTEXT=  SELECT A, B FROM T WHERE C = ?  "
      "\r\n"
      "STMTTYPE=SELECT_CURSOR_WITHHOLD\r\nCURSOR=SQLCURCAPCS1\r\n"
      "INVAR1=INTEGER,,,,TRUE,P1,SQL_NAMED\r\n"
      "OUTVAR1=DECIMAL,9,2,,TRUE,AMOUNT,SQL_NAMED\r\nOUTVAR2=CHAR,,,TRUE,TRUE,B,SQL_UNNAMED\r\n"
      "\r\n[STATEMENT2]\r\nSQLID=PAYROLL\r\nSECTNO=\r\nISOLATION=UR\r\nSTMTTEXT=DELETE FROM T\r\n"
      "STMTTYPE=OTHER\r\nINVAR1=CLOB,100,,,FALSE,A,B,SQL_NAMED\r\n");
  const CapFile file = readOk(text);
  EXPECT_EQ(file.header.collection, "COLL");
  // A key given without a value reads as not set and is written back empty, so it differs from a
  // key that holds a number.
  EXPECT_EQ(file.header.degree, capNotSet);
  EXPECT_EQ(file.header.queryOpt, 5);
  EXPECT_EQ(file.header.tokens[1], (CapToken{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}));
  EXPECT_EQ(file.header.tokens[0], CapToken{});
  ASSERT_EQ(file.statements.size(), 2U);
  const cliCapStmt& select = file.statements[0];
  // The spaces around the statement belong to it; trimming them would change the text that lookups
  // compare.
  EXPECT_EQ(select.text, "  SELECT A, B FROM T WHERE C = ?  ");
  EXPECT_EQ(select.type, CapStmtType::Select);
  EXPECT_TRUE(select.hold);
  EXPECT_EQ(select.isolation, CapIsolation::CS);
  // INTEGER has no length in the file, so the reader fills in 4. TRUE in the fifth field makes the
  // type nullable, 497 instead of 496.
  EXPECT_EQ(select.inputs, (cliCapHostVars{{.sqlType = 497, .length = 4, .name = "P1"}}));
  ASSERT_EQ(select.outputs.size(), 2U);
  EXPECT_EQ(select.outputs[0].length, 9);
  EXPECT_EQ(select.outputs[0].scale, 2);
  // A CHAR without a length is one character long.
  EXPECT_EQ(select.outputs[1].length, 1);
  EXPECT_TRUE(select.outputs[1].forBitData);
  EXPECT_TRUE(select.outputs[1].unnamed);
  const cliCapStmt& other = file.statements[1];
  EXPECT_EQ(other.sqlid, "PAYROLL");
  EXPECT_EQ(other.section, capNotSet);
  // A name with a comma in it: the naming word follows the last comma.
  EXPECT_EQ(other.inputs.at(0).name, "A,B");
  EXPECT_EQ(other.inputs.at(0).sqlType, 408);

  const String written = write(file);
  EXPECT_NE(written.find("\r\n\r\n[COMMON]\r\nCREATOR=ME\r\n"), String::npos);
  // Lower-case hexadecimal digits are accepted, and written in upper case.
  EXPECT_NE(written.find("CONTOKENUR=\r\nCONTOKENCS=0123456789ABCDEF\r\n"), String::npos);
  EXPECT_NE(written.find("DEGREE=\r\n"), String::npos);
  // Written in the order of the isolation lists: UR first.
  EXPECT_LT(written.find("[STATEMENT1]\r\nSQLID=PAYROLL\r\nSECTNO=\r\nISOLATION=UR"),
            written.find("[STATEMENT2]\r\nSECTNO=1\r\nISOLATION=CS"));
  EXPECT_NE(written.find("OUTVAR2=CHAR,,,TRUE,TRUE,B,SQL_UNNAMED\r\n"), String::npos);
  EXPECT_NE(written.find("INVAR1=CLOB,100,,,TRUE,A,B,SQL_NAMED\r\n"), String::npos);
  const CapFile again = readOk(written);
  ASSERT_EQ(again.statements.size(), 2U);
  // Writing sorted and renumbered the sections, so the SELECT, which was first, is now second.
  EXPECT_EQ(again.statements[1].text, select.text);
  // The first writing already put everything in its final form, so a further round must change
  // nothing.
  EXPECT_EQ(write(again), written);
}

TEST(StaticCaptureFile, RefusesAMalformedFileAtItsLine) {
  struct Case {
    // Only a view: the texts made below are kept in named strings so that they live as long as the
    // cases.
    std::string_view text;
    size_t line;
  };
  const auto ownerAs = [](std::string_view line) {
    String text(header);
    // 11 is the length of the OWNER line with its line end. An empty replacement removes the line,
    // which moves the later ones up.
    text.replace(text.find("OWNER=OWN\r\n"), 11, line);
    return text;
  };
  // A missing key is refused at its section's header, one given empty at its own line.
  const String noOwner = ownerAs("");
  const String emptyOwner = ownerAs("OWNER=\r\n");
  const Case cases[] = {
      {"CREATOR=ME\r\n[COMMON]\r\n", 1},
      {"; c\r\n[COMMON\r\n", 2},
      {"[STATEMENT]\r\n", 1},
      {"[COMMON]\r\nNOSUCHKEY=1\r\n", 2},
      {"[COMMON]\r\nCONTOKENCS=0123\r\n", 2},
      {"[COMMON]\r\nthere is no equals sign in the first thirty characters=\r\n", 2},
      {noOwner, 12},
      {emptyOwner, 18},
  };
  for (const Case& c : cases) {
    CapFile file;
    // Set beforehand to show that a refused text leaves the caller's file as it was.
    file.header.owner = "KEPT";
    const CapReadResult result = readCaptureText(c.text, CapMode::Capture, file);
    ASSERT_FALSE(result.ok()) << c.text;
    EXPECT_EQ(result.fileFault->line, c.line) << c.text << result.fileFault->reason;
    EXPECT_EQ(file.header.owner, "KEPT");
  }
}

TEST(StaticCaptureFile, AcceptsAbbreviatedKeysAndSkipsIndentedLines) {
  String text(header);
  // The abbreviated key is in lower case as well. The indented line comes after it, so if it were
  // read its value would show up in the result.
  text.replace(text.find("COLLECTION=COLL"), 15, "coll=OTHER\r\n COLLECTION=INDENTED");
  EXPECT_EQ(readOk(text).header.collection, "OTHER");
}

TEST(StaticCaptureFile, RefusesIncompleteStatementsOnly) {
  // The last section is refused for its isolation in lower case: unlike keys and section names,
  // this value must be spelled exactly.
  constexpr std::string_view sections[] = {
      // A SELECT without result columns; an UPDATE with a cursor; a gap in the numbering;
      // a host variable with only five commas; a blank text.
      "ISOLATION=CS\r\nSTMTTEXT=SELECT 1\r\nSTMTTYPE=SELECT_CURSOR_NOHOLD\r\nCURSOR=C1\r\n",
      "ISOLATION=CS\r\nSTMTTEXT=UPDATE T SET A=1\r\nSTMTTYPE=OTHER\r\nCURSOR=C1\r\n",
      "ISOLATION=CS\r\nSTMTTEXT=X\r\nSTMTTYPE=OTHER\r\nINVAR1=INTEGER,,,,TRUE,,SQL_NAMED\r\n"
      "INVAR3=INTEGER,,,,TRUE,,SQL_NAMED\r\n",
      "ISOLATION=CS\r\nSTMTTEXT=X\r\nSTMTTYPE=OTHER\r\nINVAR1=INTEGER,,,,TRUE,SQL_NAMED\r\n",
      "ISOLATION=CS\r\nSTMTTEXT=   \r\nSTMTTYPE=OTHER\r\n",
      "ISOLATION=cs\r\nSTMTTEXT=X\r\nSTMTTYPE=OTHER\r\n",
  };
  for (const std::string_view section : sections) {
    // The faulty section goes first, so finding COMMIT afterwards proves that the reader went on
    // past it.
    const String text =
        withStatements(String("\r\n[STATEMENT1]\r\n") + String(section) +
                       "\r\n[STATEMENT2]\r\nISOLATION=RR\r\nSTMTTEXT=COMMIT\r\nSTMTTYPE=OTHER\r\n");
    CapFile file;
    const CapReadResult result = readCaptureText(text, CapMode::Capture, file);
    ASSERT_TRUE(result.ok()) << section;
    EXPECT_EQ(result.refusedStatements.size(), 1U) << section;
    ASSERT_EQ(file.statements.size(), 1U) << section;
    EXPECT_EQ(file.statements[0].text, "COMMIT");
  }
  // Match mode takes only statements with a section number and without their own qualifier.
  const String text = withStatements(
      "\r\n[STATEMENT1]\r\nISOLATION=RR\r\nSTMTTEXT=COMMIT\r\nSTMTTYPE=OTHER\r\nSECTNO=3\r\n"
      "\r\n[STATEMENT2]\r\nISOLATION=RR\r\nSTMTTEXT=COMMIT\r\nSTMTTYPE=OTHER\r\n");
  CapFile file;
  EXPECT_EQ(readCaptureText(text, CapMode::Match, file).refusedStatements.size(), 1U);
  ASSERT_EQ(file.statements.size(), 1U);
  EXPECT_EQ(file.statements[0].section, 3);
}

TEST(StaticCaptureFile, LeavesOutWhatItCannotWriteSoThatItReadsBack) {
  CapFile file = readOk(header);
  const cliCapStmt plain{.text = "DELETE FROM T", .isolation = CapIsolation::CS};
  cliCapStmt multiLine = plain;
  // A statement takes one line in the file, so a line break inside its text could not be read
  // back.
  multiLine.text = "DELETE\r\nFROM T";
  cliCapStmt unknownType = plain;
  unknownType.inputs.push_back({.sqlType = 2'000});
  // The writable statement stands between the other two, so the indexes 0 and 2 reported below can
  // only be positions in this list.
  file.statements = {multiLine, plain, unknownType};
  CapWriteReport report;
  const auto written = writeCaptureText(file, "now", report);
  ASSERT_TRUE(written);
  ASSERT_EQ(report.skipped.size(), 2U);
  EXPECT_EQ(report.skipped[0].index, 0U);
  EXPECT_EQ(report.skipped[1].index, 2U);
  EXPECT_EQ(readOk(*written).statements.size(), 1U);

  // An owner that the reader would refuse writes no file at all.
  file.header.owner.clear();
  EXPECT_FALSE(writeCaptureText(file, "now", report));
  EXPECT_EQ(report.headerFault, "OWNER");
}

}  // namespace
