// The driver's own functions through which LOB values reach the files that bindings name, which
// every connection starts with.
#include "blocks/convert.h"

namespace zn8 {
namespace {

File CLI_lobFileOpen(CLIENTBO_PARMS&, std::string_view name, File::Mode mode) {
  return File(name, mode);
}
bool CLI_lobFileSeek(CLIENTBO_PARMS&, const File& file) { return file.seekToEnd(); }
bool CLI_lobFileWrite(CLIENTBO_PARMS&, const File& file, ByteView bytes, uint64_t& written) {
  const bool wrote = file.write({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  written = wrote ? bytes.size() : 0;
  return wrote;
}
void CLI_lobFileClose(CLIENTBO_PARMS&, File& file) { file = File(); }

}  // namespace

const LobFileFunctions driverLobFileFunctions{CLI_lobFileOpen, CLI_lobFileSeek, CLI_lobFileWrite,
                                              CLI_lobFileClose};

}  // namespace zn8
