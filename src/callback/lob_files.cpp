// LOB and XML values into the files that SQLBindFileToCol names, one file for each row, and out
// of the files that SQLBindFileToParam names.
#include "callback/lob_files.h"

#include <charconv>
#include <cstring>

#include "callback/values.h"
#include "convert/convert.h"
#include "platform/os/os.h"
#include "platform/sqlcode.h"
#include "platform/text.h"

namespace zn8 {
namespace {

constexpr size_t longestFileName = 255;
// Converted text is at most four times as long as its source, and a terminator takes two bytes.
constexpr size_t mostGrowth = 4, widestTerminator = 2;
constexpr int32_t fileNotUsable = -452;
constexpr std::string_view fileModule = "sqlabolb";

// The reasons that the SQLCA names as its second token.
enum class FileFailure { Name = 1, Option = 2, Refused = 3, NoSuchPlace = 4, Other = 5 };

FileFailure failureOf(File::OpenFailure why) {
  switch (why) {
    case File::OpenFailure::Refused: return FileFailure::Refused;
    case File::OpenFailure::NoSuchPlace: return FileFailure::NoSuchPlace;
    default: return FileFailure::Other;
  }
}

OutputOutcome refuseFile(BindOut& call, FileFailure reason) {
  sqlca ca = emptySqlca();
  const String value = concat(call.iCol + 1);
  const String why = concat(int32_t(reason));
  sqlzSqlcodeToSqlca(ca, fileModule, fileNotUsable, {value, why});
  CLI_boPostConvDiag(call, ca);
  return {.lengthKnown = false};
}

// The name of the row's file: NUL-terminated, or as long as its 16-bit length says.
std::optional<String> fileNameOf(const cliFileRefBlock& files, size_t row) {
  if (!files.FileName || files.MaxFileNameLength <= 0) return std::nullopt;
  const auto stride = size_t(files.MaxFileNameLength);
  const auto* name = reinterpret_cast<const char*>(files.FileName) + row * stride;
  int16_t given = SQL_NTS;
  if (files.FileNameLength)
    given = loadNumber<int16_t>(reinterpret_cast<const uint8_t*>(files.FileNameLength + row));
  const size_t length =
      given == SQL_NTS ? strnlen(name, stride) : size_t(std::max<int16_t>(given, 0));
  if (length < 1 || length > longestFileName || length > stride) return std::nullopt;
  return String(name, length);
}

// Reading is for parameters, and means nothing here.
uint32_t writeOptionOf(uint32_t option) { return option & ~uint32_t(SQL_FILE_READ); }

// The mode of a value's first piece; the later pieces continue the file.
std::optional<File::Mode> modeOf(uint32_t option) {
  switch (writeOptionOf(option)) {
    case SQL_FILE_CREATE: return File::Mode::Create;
    case SQL_FILE_OVERWRITE: return File::Mode::Replace;
    case SQL_FILE_APPEND: return File::Mode::Append;
    default: return std::nullopt;
  }
}

// What the file holds: the value as the application would receive it in memory, without a
// terminator.
CType fileCTypeOf(const cliDbc& dbc, SqlddType type) {
  const Flags<TypeFlag> flags = typeDesc(dbc, type).flags;
  if (flags.any({TypeFlag::Binary, TypeFlag::Xml})) return CType::Binary;
  return baseType(type) == SQLDD_LOBCDBCS ? CType::DbChar : CType::Char;
}

// Whether the file holds the value's bytes as they came.
bool keepsBytesAsSent(const BindOut& call) {
  const CLIENTBO_PARMS& parms = call.dbc.boParms;
  const DDEntry& entry = call.entry();
  switch (fileCTypeOf(call.dbc, entry.type)) {
    case CType::Binary: return true;
    case CType::DbChar: return entry.ccsid == parms.GraphicCodepage;
    default: return entry.ccsid == parms.AppCodepage;
  }
}

// One value on its way into the file of its row, a piece at a time.
class FileValue {
 public:
  FileValue(CLIENTBO_PARMS& parms, String name, File::Mode first)
      : parms_(parms), name_(std::move(name)), mode_(first) {}

  // The first piece creates, empties or extends the file as the row's option says; an empty
  // piece only opens it.
  std::optional<FileFailure> write(ByteView piece) {
    const LobFileFunctions& functions = parms_.lobFiles;
    File file = functions.pfnLobFileOpen(parms_, name_, mode_);
    if (!file) return failureOf(file.failure());
    mode_ = File::Mode::Continue;
    std::optional<FileFailure> failure;
    uint64_t written = 0;
    if (!piece.empty()) {
      const bool wrote = functions.pfnLobFileSeek(parms_, file) &&
                         functions.pfnLobFileWrite(parms_, file, piece, written);
      if (!wrote) failure = FileFailure::Other;
    }
    functions.pfnLobFileClose(parms_, file);
    written_ += written;
    return failure;
  }
  size_t written() const { return written_; }

 private:
  CLIENTBO_PARMS& parms_;
  String name_;
  File::Mode mode_;
  size_t written_ = 0;
};

// Text in another code page than the application's is converted whole first, so that a failed
// conversion leaves the file as it was.
OutputOutcome convertForFile(BindOut& call, ByteView value, Bytes& converted) {
  OutputBinding memory{fileCTypeOf(call.dbc, call.entry().type)};
  converted.assign(value.size() * mostGrowth + widestTerminator, 0);
  memory.data = converted;
  Flags<OutputOption> options = call.dbc.boParms.OutputOptions;
  options.clear(OutputOption::NulTerminate);
  const ScopedSetting<Flags<OutputOption>> unterminated(call.dbc.boParms.OutputOptions, options);
  OutputOutcome outcome = CLI_boConvertLob(call, memory, LobRange(value));
  converted.resize(std::min(outcome.iTargetBytesWritten, converted.size()));
  return outcome;
}

}  // namespace

OutputOutcome CLI_boLobIntoFile(BindOut& call, const OutputBinding& binding,
                                const LobRange& value) {
  const auto* files = reinterpret_cast<const cliFileRefBlock*>(binding.data.data());
  const auto row = size_t(std::max<int64_t>(call.iRow, 0));
  const std::optional<String> name = files ? fileNameOf(*files, row) : std::nullopt;
  if (!name) return refuseFile(call, FileFailure::Name);
  const uint32_t option =
      files->FileOptions
          ? loadNumber<uint32_t>(reinterpret_cast<const uint8_t*>(files->FileOptions + row))
          : 0;
  const std::optional<File::Mode> mode = modeOf(option);
  if (!mode) return refuseFile(call, FileFailure::Option);

  OutputOutcome outcome{.iValueLength = int64_t(value.size())};
  FileValue file(call.dbc.boParms, *name, *mode);
  std::optional<FileFailure> failure;
  if (!keepsBytesAsSent(call)) {
    Bytes whole, converted;
    if (!value.inMemory()) {
      if (const Zrc rc = value.copyInto(whole); failed(rc)) return {rc};
    }
    outcome = convertForFile(call, value.inMemory() ? value.memory() : ByteView(whole), converted);
    if (failed(outcome.rc) && !isWarning(outcome.rc)) return outcome;
    failure = file.write(converted);
  } else if (value.empty()) {
    failure = file.write({});
  } else {
    // The bytes as they came, a window at a time, so that a spilled value stays out of memory.
    const Zrc rc = value.forEachPiece([&](ByteView piece) {
      failure = file.write(piece);
      return failure ? Zrc::SpillFileFailed : Zrc::Ok;
    });
    if (failed(rc) && !failure) return {rc};
  }
  if (failure) return refuseFile(call, *failure);
  outcome.iValueLength = int64_t(file.written());
  outcome.iTargetBytesWritten = file.written();
  return outcome;
}

// ---- Files that parameters name ----

namespace {

constexpr std::string_view inputFileModule = "sqlabilb";

std::optional<uint64_t> decimalOf(std::string_view digits) {
  uint64_t value = 0;
  if (digits.empty() || digits.size() > 18) return std::nullopt;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

FileInputFailure inputFailureOf(File::OpenFailure why) {
  switch (why) {
    case File::OpenFailure::Refused: return FileInputFailure::Refused;
    case File::OpenFailure::NoSuchPlace: return FileInputFailure::NoSuchPlace;
    default: return FileInputFailure::Other;
  }
}

}  // namespace

std::optional<FileInputFailure> clientbiParseLobFileName(std::string_view name,
                                                         LobInputFile& file) {
  file = {};
  std::string_view path = name;
  if (name.ends_with('/')) {
    // name.offset.length/ : periods of multi-byte characters are never among these bytes in
    // UTF-8, whose continuation bytes all lie above 0x7F.
    const std::string_view head = name.substr(0, name.size() - 1);
    const size_t last = head.rfind('.');
    const size_t previous = last == std::string_view::npos || last == 0 ? std::string_view::npos
                                                                        : head.rfind('.', last - 1);
    if (previous == std::string_view::npos || previous == 0) return FileInputFailure::Name;
    const std::optional<uint64_t> offset =
        decimalOf(head.substr(previous + 1, last - previous - 1));
    const std::optional<uint64_t> length = decimalOf(head.substr(last + 1));
    if (!offset || !length) return FileInputFailure::Name;
    file.piece = true;
    file.offset = *offset;
    file.length = *length;
    path = head.substr(0, previous);
  }
  if (path.empty() || path.size() > longestFileName) return FileInputFailure::Name;
  file.name = String(path);
  return std::nullopt;
}

std::optional<FileInputFailure> clientbiGetSaneFileName(const cliFileRef& binding, size_t row,
                                                        LobInputFile& file) {
  if (!binding.name || binding.longestName <= 0) return FileInputFailure::Name;
  const auto stride = size_t(binding.longestName);
  const auto* name = reinterpret_cast<const char*>(binding.name) + row * stride;
  int16_t given = SQL_NTS;
  if (binding.nameLength)
    given = loadNumber<int16_t>(reinterpret_cast<const uint8_t*>(binding.nameLength + row));
  if (given != SQL_NTS && (given <= 0 || size_t(given) > stride)) return FileInputFailure::Name;
  const size_t length = given == SQL_NTS ? strnlen(name, stride) : size_t(given);
  return clientbiParseLobFileName({name, length}, file);
}

std::optional<FileInputFailure> clientbiCheckFileReadOption(const cliFileRef& binding, size_t row) {
  const uint32_t option =
      binding.options
          ? loadNumber<uint32_t>(reinterpret_cast<const uint8_t*>(binding.options + row))
          : 0;
  if ((option & SQL_FILE_READ) == 0) return FileInputFailure::Option;
  return std::nullopt;
}

std::optional<FileInputFailure> clientbiGetLobFileLength(const LobInputFile& file,
                                                         uint64_t& length) {
  const File opened(file.name, File::Mode::Read);
  if (!opened) return inputFailureOf(opened.failure());
  const std::optional<uint64_t> size = opened.size();
  if (!size) return FileInputFailure::Size;
  if (!file.piece) {
    length = *size;
    return std::nullopt;
  }
  if (file.offset > *size || file.length > *size - file.offset) return FileInputFailure::Changed;
  length = file.length;
  return std::nullopt;
}

std::optional<FileInputFailure> clientbiWriteLobFile(const LobInputFile& file, uint64_t announced,
                                                     std::span<uint8_t> chunk, LobInputSink sink,
                                                     Zrc& sinkFailure) {
  sinkFailure = Zrc::Ok;
  const File opened(file.name, File::Mode::Read);
  if (!opened) return inputFailureOf(opened.failure());
  const std::optional<uint64_t> size = opened.size();
  if (!size) return FileInputFailure::Size;
  // A file that changed between the announcement and now would damage the request.
  const uint64_t available = file.piece ? (file.offset <= *size ? *size - file.offset : 0) : *size;
  if (file.piece ? available < announced : available != announced) return FileInputFailure::Changed;
  if (file.piece && !opened.seekTo(file.offset)) return FileInputFailure::Other;
  for (uint64_t left = announced; left > 0;) {
    const std::optional<size_t> count =
        opened.read(chunk.first(size_t(std::min<uint64_t>(left, chunk.size()))));
    if (!count) return FileInputFailure::Other;
    if (*count == 0) return FileInputFailure::Changed;
    if (sinkFailure = sink(ByteView(chunk.data(), *count)); failed(sinkFailure))
      return FileInputFailure::Other;
    left -= *count;
  }
  return std::nullopt;
}

sqlca lobFileInputSqlca(int64_t number, FileInputFailure why) {
  sqlca ca = emptySqlca();
  const String value = concat(number);
  const String reason = concat(int32_t(why));
  sqlzSqlcodeToSqlca(ca, inputFileModule, fileNotUsable, {value, reason});
  return ca;
}

}  // namespace zn8
