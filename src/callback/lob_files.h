// The files that SQLBindFileToParam names: the row's file name (which may name a piece of the
// file as name.offset.length/), whether it may be read, its length, and its bytes in pieces of
// bounded size for the LOB input callback. Private to this folder.
#pragma once

#include <optional>
#include <span>

#include "platform/function_ref.h"
#include "platform/os/memory.h"
#include "platform/sqlca.h"
#include "platform/zrc.h"

namespace zn8 {

struct cliFileRef;

// Why a file cannot be sent; the reason that its SQLCA names as the second token. Changed has
// none: the file's length is not the one that the request announced.
enum class FileInputFailure : int32_t {
  Changed = 0,
  Name = 1,
  Option = 2,
  Refused = 3,
  NoSuchPlace = 4,
  Other = 5,
  Size = 9,
};

struct LobInputFile {
  String name;
  bool piece = false;  // only `length` bytes from `offset` on are sent
  uint64_t offset = 0;
  uint64_t length = 0;
};

// The file of `row`: its name is NUL-terminated or as long as its length says, at most 255 bytes.
std::optional<FileInputFailure> clientbiGetSaneFileName(const cliFileRef& binding, size_t row,
                                                        LobInputFile& file);
// The name itself: a last '/' after two periods names a piece, its offset and length in digits.
std::optional<FileInputFailure> clientbiParseLobFileName(std::string_view name, LobInputFile& file);
// The row's file option must allow reading.
std::optional<FileInputFailure> clientbiCheckFileReadOption(const cliFileRef& binding, size_t row);
// The bytes that the value will have: the piece's, or the whole file's.
std::optional<FileInputFailure> clientbiGetLobFileLength(const LobInputFile& file,
                                                         uint64_t& length);

using LobInputSink = FunctionRef<Zrc(ByteView)>;
// Hands the file's bytes to `sink` through `chunk`, which bounds the memory used. A file whose
// length is no longer `announced` fails, as does a sink's failure (in `sinkFailure`).
std::optional<FileInputFailure> clientbiWriteLobFile(const LobInputFile& file, uint64_t announced,
                                                     std::span<uint8_t> chunk, LobInputSink sink,
                                                     Zrc& sinkFailure);

// The SQLCA that reports parameter `number`'s file (from 1) as not usable, for `why`.
sqlca lobFileInputSqlca(int64_t number, FileInputFailure why);

}  // namespace zn8
