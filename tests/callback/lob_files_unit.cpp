// The files that parameters name: their names and pieces, their read option, their length, and
// their bytes in bounded pieces.
#include <gmock/gmock.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "blocks/handles.h"
#include "callback/lob_files.h"

namespace zn8 {
namespace {

using Failure = FileInputFailure;

// A name counts as a piece only when it ends in an offset, a length and a closing slash:
// "data.bin.100.200/" is 200 bytes of data.bin from offset 100, while the same text without the
// slash is a plain file name. Once the slash is there, a malformed number or an empty file part
// refuses the name instead of falling back to the plain reading.
TEST(LobInputFiles, NamesMayNameAPieceOfTheirFile) {
  const struct {
    std::string name;
    std::optional<Failure> failure;
    std::string file;
    bool piece;
    uint64_t offset, length;
  } cases[] = {
      {"data.bin", std::nullopt, "data.bin", false, 0, 0},
      {"data.bin.100.200/", std::nullopt, "data.bin", true, 100, 200},
      {"data.bin.100.200", std::nullopt, "data.bin.100.200", false, 0, 0},
      {"data.bin.100.-1/", Failure::Name},
      {"data.bin..200/", Failure::Name},
      {".100.200/", Failure::Name},
      {"data.bin.1x.2/", Failure::Name},
      {std::string(255, 'f'), std::nullopt, std::string(255, 'f'), false, 0, 0},
      {std::string(256, 'f'), Failure::Name},
      {"", Failure::Name},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 40));
    LobInputFile file;
    EXPECT_EQ(clientbiParseLobFileName(c.name, file), c.failure);
    // A refused name promises nothing about the file's fields, so those cases leave their other
    // members out.
    if (c.failure) continue;
    EXPECT_EQ(std::string_view(file.name), c.file);
    EXPECT_EQ(std::tuple(file.piece, file.offset, file.length),
              std::tuple(c.piece, c.offset, c.length));
  }
}

TEST(LobInputFiles, EachRowHasItsNameAndItsOption) {
  // Row 1 starts 16 bytes in, the element size given to the binding. Its length of 10 ends the
  // name before the X's, while row 0 ends at its terminator.
  char names[2][16] = {"first.txt", "second.txtXXXX"};
  int16_t lengths[2] = {SQL_NTS, 10};
  uint32_t options[2] = {SQL_FILE_READ, SQL_FILE_CREATE};
  const cliFileRef binding{reinterpret_cast<uint8_t*>(names[0]), lengths, options, 16};
  LobInputFile file;
  ASSERT_EQ(clientbiGetSaneFileName(binding, 0, file), std::nullopt);
  EXPECT_EQ(std::string_view(file.name), "first.txt");
  ASSERT_EQ(clientbiGetSaneFileName(binding, 1, file), std::nullopt);
  EXPECT_EQ(std::string_view(file.name), "second.txt");
  EXPECT_EQ(clientbiCheckFileReadOption(binding, 0), std::nullopt);
  EXPECT_EQ(clientbiCheckFileReadOption(binding, 1), Failure::Option);
  // The binding refers to this array, so the change reaches it: 17 is one byte more than an
  // element holds.
  lengths[1] = 17;
  EXPECT_EQ(clientbiGetSaneFileName(binding, 1, file), Failure::Name) << "longer than its element";
}

class FileContents : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time off each other's file.
    path = testing::TempDir() + "lobin" + std::to_string(::getpid());
    // The pattern repeats every 251 bytes, a multiple of no chunk size above 1 used here, so a
    // chunk repeated or skipped changes the text compared.
    for (int i = 0; i < 1000; ++i) contents += char(i % 251);
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before a test reads them.
    std::ofstream(path, std::ios::binary) << contents;
  }
  void TearDown() override { std::filesystem::remove(path); }

  std::string path, contents;
};

// However small the chunk, the sink sees every byte once, in order; a piece reads its own bytes.
TEST_F(FileContents, TheBytesComeInPiecesOfTheChunksSize) {
  // Sizes that don't divide evenly test the last piece: 1000 bytes in sevens leave 6, and 200 in
  // chunks of 64 leave 8.
  const struct {
    std::string suffix;
    size_t chunk;
    size_t offset, length;
  } cases[] = {
      {"", 1, 0, 1000}, {"", 7, 0, 1000}, {"", 4096, 0, 1000}, {".100.200/", 64, 100, 200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suffix + " " + std::to_string(c.chunk));
    LobInputFile file;
    ASSERT_EQ(clientbiParseLobFileName(path + c.suffix, file), std::nullopt);
    uint64_t length = 0;
    ASSERT_EQ(clientbiGetLobFileLength(file, length), std::nullopt);
    EXPECT_EQ(length, c.length);
    std::string received;
    size_t largest = 0;
    Bytes chunk(c.chunk);
    Zrc sinkRc = Zrc::Ok;
    EXPECT_EQ(clientbiWriteLobFile(
                  file, length, chunk,
                  [&](ByteView bytes) {
                    largest = std::max(largest, bytes.size());
                    received.append(bytes.begin(), bytes.end());
                    return Zrc::Ok;
                  },
                  sinkRc),
              std::nullopt);
    EXPECT_EQ(received, contents.substr(c.offset, c.length));
    EXPECT_LE(largest, c.chunk);
  }
}

TEST_F(FileContents, AFileThatChangedOrIsMissingIsRefused) {
  LobInputFile file;
  ASSERT_EQ(clientbiParseLobFileName(path, file), std::nullopt);
  Bytes chunk(64);
  Zrc sinkRc = Zrc::Ok;
  const auto ignore = [](ByteView) { return Zrc::Ok; };
  // The file holds 1000 bytes, so a stated length of 999 no longer matches it.
  EXPECT_EQ(clientbiWriteLobFile(file, 999, chunk, ignore, sinkRc), Failure::Changed);
  // When the sink fails, the result is only the general failure; the sink's own code comes back
  // through sinkRc.
  EXPECT_EQ(clientbiWriteLobFile(
                file, 1000, chunk, [](ByteView) { return Zrc::ValueTooLong; }, sinkRc),
            Failure::Other);
  EXPECT_EQ(sinkRc, Zrc::ValueTooLong);

  // The piece would end at byte 1100 of 1000. Parsing still succeeds, as the name is well formed;
  // only asking for the length looks at the file.
  ASSERT_EQ(clientbiParseLobFileName(path + ".900.200/", file), std::nullopt);
  uint64_t length = 0;
  EXPECT_EQ(clientbiGetLobFileLength(file, length), Failure::Changed) << "beyond the file's end";
  ASSERT_EQ(clientbiParseLobFileName(path + ".missing", file), std::nullopt);
  EXPECT_EQ(clientbiGetLobFileLength(file, length), Failure::NoSuchPlace);
  // Here a regular file stands where a directory is needed, which the system reports with a
  // different error than a missing file, yet both give the same failure.
  ASSERT_EQ(clientbiParseLobFileName(path + "/inside", file), std::nullopt);
  EXPECT_EQ(clientbiGetLobFileLength(file, length), Failure::NoSuchPlace);
}

}  // namespace
}  // namespace zn8
