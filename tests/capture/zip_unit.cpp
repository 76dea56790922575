// The capture document out of its zip archive: the first entry whole, or a reason.
#include <gmock/gmock.h>

#include <fstream>
#include <sstream>

#include "capture/zip.h"
#include "support/paths.h"

namespace zn8::test {
namespace {

using ::testing::HasSubstr;

// Reads sample archives from the fuzzing corpus as raw bytes and hands them to coFirstZipEntry,
// which gives back the first entry's text or, failing that, a reason in the fault string. One test
// covers archives that must open, the other those that must be refused.
std::string archive(const std::string& name) {
  std::ifstream in(sourcePath("fuzz/corpus/capture_zip/" + name), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::optional<String> firstEntry(const std::string& bytes, size_t limit, String& fault) {
  return coFirstZipEntry({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, limit,
                         fault);
}

TEST(ZippedCapture, TheFirstEntryIsReadWholeWhateverItsCompression) {
  for (const char* name : {"deflated.zip", "stored.zip"}) {
    String fault;
    const auto entry = firstEntry(archive(name), 1 << 20, fault);
    ASSERT_TRUE(entry) << name << ": " << fault;
    EXPECT_TRUE(entry->starts_with("<?xml")) << name;
    // Checking the end as well as the start shows that the entry was not cut short.
    EXPECT_TRUE(entry->ends_with("</programSet>\n")) << name;
  }
}

TEST(ZippedCapture, ADamagedEmptyOrTooLargeArchiveIsRefusedWithAReason) {
  const struct {
    std::string bytes;
    // The most bytes that the entry may have. The case with 50 uses the archive that opens under 1
    // << 20 (1,048,576) above, so the limit alone causes its refusal.
    size_t limit;
    const char* reason;
  } cases[] = {
      {archive("cut.zip"), 1 << 20, "no zip archive"},
      {archive("damaged.zip"), 1 << 20, "damaged"},
      {archive("empty.zip"), 1 << 20, "no zip archive"},
      {archive("deflated.zip"), 50, "larger than 50 bytes"},
      {"", 1 << 20, "no zip archive"},
  };
  for (const auto& c : cases) {
    String fault;
    EXPECT_FALSE(firstEntry(c.bytes, c.limit, fault)) << c.reason;
    EXPECT_THAT(fault, HasSubstr(c.reason));
  }
}

}  // namespace
}  // namespace zn8::test
