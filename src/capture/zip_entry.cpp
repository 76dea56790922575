// The first entry of a zip archive, read from memory: a repository keeps the capture document
// zipped, and the archive comes from outside, so every length in it is checked.
#include <minizip/unzip.h>

#include <algorithm>
#include <cstring>

#include "capture/zip.h"

namespace zn8 {
namespace {

// The archive as the zip reader's stream.
struct MemoryStream {
  std::span<const uint8_t> bytes;
  // Never passes bytes.size(): a read advances it by no more than what is left, and a seek beyond
  // the end is refused.
  uint64_t at = 0;
  bool failed = false;
};

// The opaque pointer is the MemoryStream that Archive put into the function table; returning it
// makes it the stream the other callbacks receive.
voidpf openStream(voidpf opaque, const void*, int) { return opaque; }

uLong readStream(voidpf, voidpf stream, void* buffer, uLong size) {
  auto& memory = *static_cast<MemoryStream*>(stream);
  // A read near the end is cut short rather than refused: with 100 bytes and at = 90, a request
  // for 64 copies 10, and the next one returns 0.
  const uint64_t left = memory.bytes.size() - std::min<uint64_t>(memory.at, memory.bytes.size());
  const auto count = static_cast<uLong>(std::min<uint64_t>(size, left));
  if (count > 0) std::memcpy(buffer, memory.bytes.data() + memory.at, count);
  memory.at += count;
  return count;
}

// The archive is read-only: a write stores nothing and sets the flag that streamError reports.
uLong writeStream(voidpf, voidpf stream, const void*, uLong) {
  static_cast<MemoryStream*>(stream)->failed = true;
  return 0;
}

ZPOS64_T tellStream(voidpf, voidpf stream) { return static_cast<MemoryStream*>(stream)->at; }

long seekStream(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto& memory = *static_cast<MemoryStream*>(stream);
  uint64_t base = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = memory.at; break;
    case ZLIB_FILEFUNC_SEEK_END: base = memory.bytes.size(); break;
    default: return -1;
  }
  // Testing offset alone first keeps base + offset from wrapping, as base is no larger than the
  // size either. The offset is unsigned, so from the end only offset 0 passes. A refused seek
  // leaves the position as it was.
  if (offset > memory.bytes.size() || base + offset > memory.bytes.size()) return -1;
  memory.at = base + offset;
  return 0;
}

int closeStream(voidpf, voidpf) { return 0; }

int streamError(voidpf, voidpf stream) { return static_cast<MemoryStream*>(stream)->failed; }

// Closes what it opened, on every path.
class Archive {
 public:
  // Keeps the address of the stream, which must therefore outlive this object. When the bytes do
  // not open as a zip archive, file() is null.
  explicit Archive(MemoryStream& stream) {
    zlib_filefunc64_def functions{};
    functions.zopen64_file = openStream;
    functions.zread_file = readStream;
    functions.zwrite_file = writeStream;
    functions.ztell64_file = tellStream;
    functions.zseek64_file = seekStream;
    functions.zclose_file = closeStream;
    functions.zerror_file = streamError;
    functions.opaque = &stream;
    file_ = unzOpen2_64("archive", &functions);
  }
  Archive(const Archive&) = delete;
  ~Archive() {
    if (entryOpen_) unzCloseCurrentFile(file_);
    if (file_) unzClose(file_);
  }

  unzFile file() const { return file_; }
  bool openEntry() { return entryOpen_ = unzOpenCurrentFile(file_) == UNZ_OK; }
  // Whether the entry ended whole: its checksum holds.
  bool closeEntry() {
    // Cleared before the close, whatever its result, so that the destructor does not close the
    // entry again.
    entryOpen_ = false;
    // The checksum is compared only once the entry has been read to its end, so call this after
    // the read loop has seen 0.
    return unzCloseCurrentFile(file_) == UNZ_OK;
  }

 private:
  unzFile file_ = nullptr;
  bool entryOpen_ = false;
};

constexpr size_t readPiece = 64 * 1024;

}  // namespace

std::optional<String> coFirstZipEntry(std::span<const uint8_t> archive, size_t limit,
                                      String& fault) {
  MemoryStream stream{archive};
  Archive zip(stream);
  if (!zip.file()) {
    fault = "the archive is no zip archive";
    return std::nullopt;
  }
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(zip.file(), &global) != UNZ_OK || global.number_entry == 0 ||
      unzGoToFirstFile(zip.file()) != UNZ_OK) {
    fault = "the archive holds no entry";
    return std::nullopt;
  }
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(zip.file(), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
    fault = "the archive's first entry cannot be read";
    return std::nullopt;
  }
  // Checked before the reserve below, so a declared size cannot cause a larger allocation than the
  // limit. A size equal to the limit passes.
  if (info.uncompressed_size > limit) {
    fault = "the archive's first entry is larger than " + String(std::to_string(limit)) + " bytes";
    return std::nullopt;
  }
  if (!zip.openEntry()) {
    fault = "the archive's first entry cannot be opened";
    return std::nullopt;
  }
  String content;
  content.reserve(static_cast<size_t>(info.uncompressed_size));
  char piece[readPiece];
  for (;;) {
    const int count = unzReadCurrentFile(zip.file(), piece, sizeof piece);
    if (count == 0) break;
    // The sizes in the archive may lie: what is read counts.
    if (count < 0 || content.size() + static_cast<size_t>(count) > limit) {
      fault = count < 0 ? "the archive's first entry is damaged"
                        : "the archive's first entry is larger than its size says";
      return std::nullopt;
    }
    content.append(piece, static_cast<size_t>(count));
  }
  // The length is compared as well as the checksum: an entry declared as 10 bytes that yields 8 is
  // refused.
  if (!zip.closeEntry() || content.size() != info.uncompressed_size) {
    fault = "the archive's first entry is damaged";
    return std::nullopt;
  }
  return content;
}

}  // namespace zn8
