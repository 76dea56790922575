// Files and paths.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/os/os.h"
#include "platform/os/signals.h"
#include "platform/text.h"

namespace zn8 {
namespace {

// Wraps POSIX file calls for reading, writing and replacing files whole. Paths come as string
// views and gain their ending NUL in TerminatedPath or a String before a system call sees them.
// File and SpillFile own a descriptor, with -1 for none, and their transfer loops go on after a
// short count or EINTR. replaceFile joins these parts: it resolves links, fills a temporary file
// beside the target and renames it into place.
constexpr mode_t privateFile = S_IRUSR | S_IWUSR;

// Continue has no O_CREAT, so a missing file fails with ENOENT, which the constructor reports as
// NoSuchPlace. O_EXCL makes Create fail with EEXIST on an existing file, reported as Refused.
int openFlags(File::Mode mode) {
  switch (mode) {
    case File::Mode::Append: return O_WRONLY | O_CREAT | O_APPEND;
    case File::Mode::Replace: return O_WRONLY | O_CREAT | O_TRUNC;
    case File::Mode::Create: return O_WRONLY | O_CREAT | O_EXCL;
    case File::Mode::Continue: return O_WRONLY | O_APPEND;
    case File::Mode::AppendPrivate: return O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW;
    case File::Mode::ReadPrivate: return O_RDONLY | O_NOFOLLOW;
    case File::Mode::Read: break;
  }
  return O_RDONLY;
}

// A path ended by a NUL, as the system's calls take it: in place where it is of a usual length, so
// that looking at a file allocates nothing.
class TerminatedPath {
 public:
  explicit TerminatedPath(std::string_view path) {
    // Strictly less, to leave a byte for the NUL: a path of 511 bytes fits in place, one of 512
    // goes to long_.
    if (path.size() < inPlace_.size()) {
      path.copy(inPlace_.data(), path.size());
      inPlace_[path.size()] = '\0';
      text_ = inPlace_.data();
    } else {
      long_ = String(path);
      text_ = long_.c_str();
    }
  }
  // text_ may point into this object's own array, so a copied pointer would refer to the source
  // object.
  TerminatedPath(const TerminatedPath&) = delete;

  const char* c_str() const { return text_; }

 private:
  std::array<char, 512> inPlace_;
  String long_;
  const char* text_;
};

// stat follows links, so a link whose target is gone gives nothing, as does a path that may not be
// searched.
std::optional<struct stat> statusOf(std::string_view path) {
  struct stat status {};
  if (stat(TerminatedPath(path).c_str(), &status) != 0) return std::nullopt;
  return status;
}

// A path that can't be resolved, such as that of a file still to be made, comes back unchanged.
String withoutLinks(std::string_view path) {
  std::array<char, PATH_MAX> resolved;
  return realpath(TerminatedPath(path).c_str(), resolved.data()) ? String(resolved.data())
                                                                 : String(path);
}

}  // namespace

File::File(std::string_view path, Mode mode)
    : descriptor_(open(TerminatedPath(path).c_str(), openFlags(mode) | O_CLOEXEC, privateFile)) {
  // The permissions passed to open count only for a file it creates, so one that was there before
  // is restricted here.
  if (descriptor_ >= 0 && mode == Mode::AppendPrivate && !makePrivate(descriptor_)) {
    // Leaving -1 makes the object test false and keeps the destructor from closing the number
    // again.
    close(std::exchange(descriptor_, -1));
    failure_ = OpenFailure::Refused;
    return;
  }
  if (descriptor_ >= 0) return;
  switch (errno) {
    case ENOENT:
    case ENOTDIR: failure_ = OpenFailure::NoSuchPlace; break;
    case EEXIST:
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ELOOP: failure_ = OpenFailure::Refused; break;
    default: failure_ = OpenFailure::Other; break;
  }
}

bool File::seekToEnd() const noexcept { return lseek(descriptor_, 0, SEEK_END) >= 0; }

bool File::seekTo(uint64_t offset) const noexcept {
  return lseek(descriptor_, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

std::optional<size_t> File::read(std::span<uint8_t> to) const noexcept {
  size_t total = 0;
  while (total < to.size()) {
    const ssize_t count = ::read(descriptor_, to.data() + total, to.size() - total);
    // The end of the file: with 10 bytes left and room for 16, one pass may take 10, the next gets
    // 0, and the result is 10.
    if (count == 0) break;
    if (count < 0 && errno != EINTR) return std::nullopt;
    if (count > 0) total += static_cast<size_t>(count);
  }
  return total;
}

std::optional<uint64_t> File::size() const noexcept {
  struct stat status {};
  if (fstat(descriptor_, &status) != 0) return std::nullopt;
  return static_cast<uint64_t>(status.st_size);
}

File::~File() {
  if (*this) close(descriptor_);
}

// On false, a leading part of the bytes may already be in the file.
bool File::write(std::string_view bytes) const noexcept {
  while (!bytes.empty()) {
    const ssize_t count = ::write(descriptor_, bytes.data(), bytes.size());
    if (count < 0 && errno != EINTR) return false;
    if (count > 0) bytes.remove_prefix(static_cast<size_t>(count));
  }
  return true;
}

// Starts at the descriptor's current position, so what was read or sought past before is left out.
std::optional<String> File::readToEnd() const {
  String contents;
  std::array<char, 8192> piece;
  for (;;) {
    const ssize_t count = ::read(descriptor_, piece.data(), piece.size());
    if (count == 0) return contents;
    if (count < 0 && errno != EINTR) return std::nullopt;
    if (count > 0) contents.append(piece.data(), static_cast<size_t>(count));
  }
}

SpillFile::~SpillFile() {
  if (*this) close(descriptor_);
}

SpillFile SpillFile::create(std::string_view directory, std::string_view prefix) {
  String name = joinPath(directory.empty() ? "." : directory, String(prefix) + "XXXXXX");
  SpillFile file;
  // mkostemp writes the unique name over the six X's, which is why they end the name and why it is
  // a String of our own.
  file.descriptor_ = mkostemp(name.data(), O_CLOEXEC);
  if (file) unlink(name.c_str());
  return file;
}

bool SpillFile::append(std::span<const uint8_t> bytes) const noexcept {
  while (!bytes.empty()) {
    const ssize_t count = ::write(descriptor_, bytes.data(), bytes.size());
    if (count < 0 && errno != EINTR) return false;
    if (count > 0) bytes = bytes.subspan(static_cast<size_t>(count));
  }
  return true;
}

std::optional<size_t> SpillFile::readAt(uint64_t offset, std::span<uint8_t> to) const noexcept {
  size_t total = 0;
  while (total < to.size()) {
    // pread leaves the descriptor's position alone, so reading back doesn't move the place where
    // append writes next.
    const ssize_t count = pread(descriptor_, to.data() + total, to.size() - total,
                                static_cast<off_t>(offset + total));
    if (count == 0) break;
    if (count < 0 && errno != EINTR) return std::nullopt;
    if (count > 0) total += static_cast<size_t>(count);
  }
  return total;
}

// A file that can't be opened (one that isn't there, for one) is not read.
std::optional<String> readFile(std::string_view path, File::Mode mode) {
  const File file(path, mode);
  if (!file) return std::nullopt;
  return file.readToEnd();
}

bool replaceFile(std::string_view path, std::string_view contents, FileAccess readers) {
  // Asked before the links are resolved, since the resolved path no longer shows that there was
  // one.
  if (readers == FileAccess::Private && ossIsLink(path)) return false;
  // Renaming over the link itself would replace it with a plain file and leave its target
  // untouched.
  const String target = withoutLinks(path);
  const auto old = statusOf(target);
  // A rename would get round a file's own write protection.
  if (old && access(target.c_str(), W_OK) != 0) return false;

  // In the target's own directory, because rename can't cross file systems.
  String temporary = target + ".XXXXXX";
  File file;
  file.descriptor_ = mkostemp(temporary.data(), O_CLOEXEC);
  if (!file) return false;
  // The owner is set before the mode, as a change of owner can clear the set-user-ID and
  // set-group-ID bits that fchmod puts back.
  if (old) {
    // Only a privileged user can keep another's ownership.
    [[maybe_unused]] const int kept = fchown(file.descriptor_, old->st_uid, old->st_gid);
  }
  // mkostemp made the file the user's alone.
  const bool keptAccess = !old || readers == FileAccess::Private ||
                          fchmod(file.descriptor_, old->st_mode & ALLPERMS) == 0;
  // The contents are synced before the rename, so that a crash can't leave the name on data that
  // never reached the disk.
  const bool replaced = keptAccess && file.write(contents) && fsync(file.descriptor_) == 0 &&
                        rename(temporary.c_str(), target.c_str()) == 0;
  if (!replaced) unlink(temporary.c_str());
  return replaced;
}

bool ossPathExists(std::string_view path) { return statusOf(path).has_value(); }

bool ossIsFile(std::string_view path) {
  const auto status = statusOf(path);
  return status && S_ISREG(status->st_mode);
}

// lstat looks at the link itself, where stat would report on its target.
bool ossIsLink(std::string_view path) {
  struct stat status {};
  return lstat(TerminatedPath(path).c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

bool ossIsDirectory(std::string_view path) {
  const auto status = statusOf(path);
  return status && S_ISDIR(status->st_mode);
}

bool ossDirectoryCreate(std::string_view path) {
  for (size_t end = 0; end < path.size();) {
    end = path.find('/', end + 1);
    // For "a/b" this makes "a", then "a/b". Results are ignored because a parent that exists fails
    // with EEXIST; the check after the loop decides.
    mkdir(String(path.substr(0, end)).c_str(), S_IRWXU);
  }
  return ossIsDirectory(path);
}

std::string_view ossDirectoryName(std::string_view path) {
  const size_t slash = path.rfind('/');
  // "a/b" gives "a", "b" gives ".", and "/b" gives "/", since at least one character is kept.
  return slash == path.npos ? "." : path.substr(0, std::max<size_t>(slash, 1));
}

// Made in room for the whole path, which is seldom short enough to need no block.
String joinPath(std::string_view directory, std::string_view name) {
  // An empty directory gets no slash, which would turn a relative name into one under the root.
  const bool slash = !directory.empty() && !directory.ends_with('/');
  String path;
  path.reserve(directory.size() + (slash ? 1 : 0) + name.size());
  path.append(directory);
  if (slash) path.push_back('/');
  path.append(name);
  return path;
}

}  // namespace zn8
