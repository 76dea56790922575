// LOB and XML values into the files that SQLBindFileToCol names, one file for each row.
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
enum class FileFailure { Name = 1, Option = 2, Refused = 3, NoSuchPlace = 4 };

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

std::optional<File::Mode> modeOf(uint32_t option) {
  switch (writeOptionOf(option)) {
    case SQL_FILE_CREATE:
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

}  // namespace

OutputOutcome CLI_boLobIntoFile(BindOut& call, const OutputBinding& binding, ByteView value) {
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
  if (writeOptionOf(option) == SQL_FILE_CREATE && ossPathExists(*name))
    return refuseFile(call, FileFailure::Refused);

  // Converted first, so that a failed conversion leaves the file as it was.
  OutputBinding memory{fileCTypeOf(call.dbc, call.entry().type)};
  Bytes converted(value.size() * mostGrowth + widestTerminator, 0);
  memory.data = converted;
  Flags<OutputOption> options = call.dbc.boParms.OutputOptions;
  options.clear(OutputOption::NulTerminate);
  const ScopedSetting<Flags<OutputOption>> unterminated(call.dbc.boParms.OutputOptions, options);
  OutputOutcome outcome = CLI_boConvertLob(call, memory, value);
  if (failed(outcome.rc) && !isWarning(outcome.rc)) return outcome;

  const File file(*name, *mode);
  if (!file) {
    const bool placeExists = ossIsDirectory(ossDirectoryName(*name));
    return refuseFile(call, placeExists ? FileFailure::Refused : FileFailure::NoSuchPlace);
  }
  const size_t written = std::min(outcome.iTargetBytesWritten, converted.size());
  if (!file.write({reinterpret_cast<const char*>(converted.data()), written}))
    return refuseFile(call, FileFailure::Refused);
  return {.iValueLength = int64_t(written), .iTargetBytesWritten = written};
}

}  // namespace zn8
