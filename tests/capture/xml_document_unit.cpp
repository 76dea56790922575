// The XML capture document: what is read from it, what is refused, and what is written back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "capture/xml.h"

namespace zn8 {
namespace {

// Feeds XML text held in memory to the capture document's parser, its reader of statement sets and
// its writer, and checks the records and faults that come out. Reading takes two steps in a fixed
// order: Parsed parses the text and loads the surviving values into its record, then a test calls
// CLI_coReadStatementSets on that record to fill its statements and packages. The writing test
// goes the other way, from a record to a file on disk, and parses that file's text again to
// compare. Password masking is checked alone, on plain strings.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// A record whose document was parsed from `text`.
struct Parsed {
  // The path is only a label, since the text is handed over in memory; the refusal test expects
  // the same name back in the fault.
  cliCoCaptureDoc record{"capture.xml"};
  std::optional<CaptureFault> fault;
  bool created = false;
  // Set together with a fault when the version is wrong or absent, so that a caller can tell this
  // from text that is not XML, where the flag stays false.
  bool versionFault = false;

  explicit Parsed(std::string_view text) {
    fault = coParseDocument(record.path, text, record.document, created, versionFault);
    record.hasDocument = !fault;
    record.source = String(text);
    // Only a document that parsed has values to load; after a fault the record is left without
    // them.
    if (!fault) coLoadSurvivingValues(record);
  }
};

// The sample varies what a reader must tolerate: keywords in either letter case, an unknown
// attribute (other), a package before or after its statements, and a last statement without an id
// or a type.
constexpr std::string_view kept = R"(<?xml version="1.0"?>
<programSet version="03">
  <origin>
    <originEnvironment><connection><captureTimeProperties sqlLiteralSubstitution="enable"/></connection></originEnvironment>
    <captureRecord lastCursorIndex="4" lastSqlIndex="17" nonCapturedNonParameterSqlCount="1" nonParameterizedSqlCount="2" other="x"/>
  </origin>
  <statementSet configureStatus="REQUIRED">
    <statements>
      <statement id="3" sectionNumber="5">
        <statementDescriptor>
          <prepareSql>SELECT A FROM T WHERE B = ?</prepareSql>
          <statementType>query</statementType>
          <parameterMetadata><parameter columnName="B" zn8type="485" length="0" precision="31" scale="2"/></parameterMetadata>
          <resultSetMetadata><column columnName="A" zn8type="409" length="1048576"/></resultSetMetadata>
          <statementAttributes isBindable="true" resultSetHoldability="HOLD_CURSORS_OVER_COMMIT" resultSetType="TYPE_SCROLL_INSENSITIVE" resultSetConcurrency="CONCUR_UPDATABLE"/>
          <processedSql>SELECT A FROM T2 WHERE B = ?</processedSql>
        </statementDescriptor>
        <statementMetadata><traceInfo/></statementMetadata>
      </statement>
    </statements>
    <package collection="COLL1" consistencyToken="0123456789abcDEF" name="MYPKG" version="" forceSingleBindIsolation="TRUE"/>
  </statementSet>
  <statementSet>
    <statements><statement id="4"><statementDescriptor><prepareSql>DELETE FROM T</prepareSql><statementType>DELETE</statementType></statementDescriptor></statement></statements>
    <package collection="COLL1" consistencyToken="0123456789ABCDEF" name="MYPKG" version="" forceSingleBindIsolation="true"/>
  </statementSet>
  <statementSet><package consistencyToken=""/><statements><statement><statementDescriptor><prepareSql>VALUES 1</prepareSql></statementDescriptor></statement></statements></statementSet>
</programSet>
)";

TEST(CaptureDocument, ReadsStatementsPackagesAndSurvivingValues) {
  Parsed parsed(kept);
  ASSERT_FALSE(parsed.fault) << describe(*parsed.fault);
  cliCoCaptureDoc& record = parsed.record;
  // The sample spells the setting "enable", while the writer puts out upper case, so the value has
  // to be matched without regard to case.
  EXPECT_EQ(record.recordedLiteralSubstitution, LiteralSetting::Enable);
  EXPECT_EQ(record.lastSqlIndex, 17u);
  EXPECT_EQ(record.lastCursorIndex, 4u);
  EXPECT_EQ(record.nonCapturedNonParameterSqlCount, 1u);

  // The call returns a fault or nothing, so false means success. The execution tables exist only
  // after it, which is why they are asserted before use.
  ASSERT_FALSE(CLI_coReadStatementSets(record, {true, true}));
  ASSERT_TRUE(record.executionTables);
  // Two sets with an equal package register it once; the empty token of a written file is no token.
  ASSERT_EQ(record.executionTables->packages.size(), 2u);
  const cliCoPackage& package = *record.executionTables->packages[0];
  // Each pair of hex digits makes one byte, in the order written. The first set ends its token in
  // "abcDEF" and the second in "ABCDEF": both give these bytes, so the two packages count as
  // equal.
  EXPECT_EQ(package.consistencyToken,
            (std::array<uint8_t, 8>{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}));
  EXPECT_TRUE(package.forceSingleBindIsolation);
  EXPECT_EQ(record.executionTables->packages[1]->consistencyToken, (std::array<uint8_t, 8>{}));

  const auto found = record.executionTables->statements.find("SELECT A FROM T WHERE B = ?");
  ASSERT_EQ(found.size(), 1u);
  const cliCoStmtEntry& entry = *found[0];
  EXPECT_EQ(entry.statementType, 18);
  EXPECT_EQ(entry.sectionNumber, 5);
  // The sample says nothing of reserved sections, and -1 marks that absence.
  EXPECT_EQ(entry.numReservedSections, -1);
  // HOLD_CURSORS_OVER_COMMIT, TYPE_SCROLL_INSENSITIVE and CONCUR_UPDATABLE together give {true, 2,
  // 1}.
  EXPECT_EQ(entry.shape, (cliCoCursorShape{true, 2, 1}));
  EXPECT_TRUE(entry.bindable);
  EXPECT_EQ(entry.processedSql, String("SELECT A FROM T2 WHERE B = ?"));
  ASSERT_EQ(entry.parameters.size(), 1u);
  // For this type the length packs precision and scale, the scale one byte up: 2 << 8 is 512, and
  // 512 | 31 is 543. The length="0" of the sample plays no part.
  EXPECT_EQ(entry.parameters[0].length, 31 | 2 << 8);  // 543
  ASSERT_EQ(entry.results.size(), 1u);
  // The size of this column's type goes to lobLength, and the ordinary length stays 0.
  EXPECT_EQ(entry.results[0].length, 0);
  EXPECT_EQ(entry.results[0].lobLength, 1048576);
  EXPECT_EQ(record.executionTables->statements.size(), 3u);
  EXPECT_EQ(record.capturedStatements.size(), 3u);
}

TEST(CaptureDocument, RefusesDamagedFilesNamingTheLine) {
  struct Case {
    std::string_view text;
    size_t line;
    std::string_view reason;
  };
  const Case cases[] = {
      {"<programSet version=\"3\">\n<statementSet>\n</programSet>", 3, "mismatch"},
      {"<programSet version=\"3\">\n\n<statementSet/></programSet>", 3, "without content"},
      {"<programSet version=\"3\"><statementSet>\n<package consistencyToken=\"12G4\"/>"
       "</statementSet></programSet>",
       2, "consistencyToken"},
      {"<programSet version=\"3\"><statementSet><package/>\n<package/></statementSet></programSet>",
       2, "second package"},
      {"<programSet version=\"3\"><statementSet><package/><statements><s><statementDescriptor>\n"
       "<statementType>QUERY2</statementType><prepareSql>X</prepareSql></statementDescriptor></s>"
       "</statements></statementSet></programSet>",
       2, "statementType"},
      {"<programSet version=\"3\"><statementSet><package/><statements><s><statementDescriptor>"
       "<prepareSql>A</prepareSql>\n<prepareSql>B</prepareSql></statementDescriptor></s>"
       "</statements></statementSet></programSet>",
       2, "second prepareSql"},
  };
  for (const Case& c : cases) {
    Parsed parsed(c.text);
    std::optional<CaptureFault> fault = parsed.fault;
    // Damage can show at either step: mismatched tags already stop the parse, while a bad token
    // passes it and is found by the reader. The reader runs only on a document that parsed.
    if (!fault) fault = CLI_coReadStatementSets(parsed.record, {true, true});
    ASSERT_TRUE(fault) << c.text;
    EXPECT_EQ(fault->file, "capture.xml");
    EXPECT_EQ(fault->line, c.line) << c.text;
    // Only a fragment of the reason is compared, so its wording may change around that fragment.
    EXPECT_NE(fault->reason.find(c.reason), String::npos) << fault->reason;
    // Nothing of a refused read is kept.
    EXPECT_EQ(parsed.record.capturedStatements.size(), 0u);
    EXPECT_FALSE(parsed.record.executionTables);
  }
}

TEST(CaptureDocument, TellsVersionsAndEmptyFilesApart) {
  for (const char* text :
       {"<programSet version=\"4\"/>", "<programSet version=\"2\"/>", "<programSet/>"}) {
    Parsed parsed(text);
    // Versions on both sides of 3, and none at all, must raise both the fault and the flag.
    EXPECT_TRUE(parsed.fault && parsed.versionFault) << text;
  }
  // Text of nothing but white space is no error: it is taken as a document still to be created.
  EXPECT_TRUE(Parsed("  \n").created);
  Parsed notXml("not xml");
  EXPECT_TRUE(notXml.fault && !notXml.versionFault && !notXml.created);
}

TEST(CaptureDocument, WritesPrivatelyAndReadsBack) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zn8_capture_unit";
  std::filesystem::create_directories(dir);
  const std::filesystem::path path = dir / "new.xml";
  // An assertion that fails returns before the clean-up at the end and can leave the file behind.
  // Removing it first makes sure that the permissions checked below are those of a file newly
  // created by the write.
  std::filesystem::remove(path);
  cliCoCaptureDoc record(path.string());
  CoOrigin origin;
  origin.driverVersion = "ZN8 v10.5";
  origin.hostName = "host";
  coCreateDocument(record.document, origin);
  record.hasDocument = true;
  record.lastSqlIndex = 3;
  record.lastCursorIndex = 1;
  record.recordedLiteralSubstitution = LiteralSetting::Disable;
  ASSERT_FALSE(coWriteDocument(record));

  // The comparison is exact over all the permission bits, so a single bit for group or others
  // fails it.
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const std::string text = readFile(path);
  EXPECT_NE(text.find("lastSqlIndex=\"3\""), std::string::npos);
  // The major version is cut out of the driver version set above: "ZN8 v10.5" gives 10.
  EXPECT_NE(text.find("<driverMajorVersion>10</driverMajorVersion>"), std::string::npos);
  EXPECT_NE(text.find("sqlLiteralSubstitution=\"DISABLE\""), std::string::npos);
  EXPECT_EQ(text.find("<port"), std::string::npos);  // no PORT, no port element
  Parsed back(text);
  ASSERT_FALSE(back.fault);
  EXPECT_EQ(back.record.lastCursorIndex, 1u);
  EXPECT_EQ(back.record.recordedLiteralSubstitution, LiteralSetting::Disable);

  // A file that cannot be replaced stays as it was.
  cliCoCaptureDoc nowhere((dir / "missing" / "x.xml").string());
  coCreateDocument(nowhere.document, origin);
  // The directory "missing" is never created, so the write has nowhere to put its file and must
  // return a fault.
  EXPECT_TRUE(coWriteDocument(nowhere));
  std::filesystem::remove_all(dir);
}

TEST(CaptureDocument, MasksPasswordsOfRepositoryText) {
  // A value in braces or quotes may hold semicolons: {a;b}c ends only at the semicolon after c,
  // and stopping at the first one would leave "b}c" readable. The mask has five asterisks whatever
  // the length, and the key keeps its spelling.
  EXPECT_EQ(coMaskPasswords("DSN=R;UID=u;PWD={a;b}c;NewPwd=x;SSLCLIENTKEYSTOREDBPASSWORD='q;r'"),
            "DSN=R;UID=u;PWD=*****;NewPwd=*****;SSLCLIENTKEYSTOREDBPASSWORD=*****");
  // Text without a password key comes back unchanged.
  EXPECT_EQ(coMaskPasswords("ds://REPO"), "ds://REPO");
}

}  // namespace
}  // namespace zn8
