// Services that are not built yet.
#include "platform/os/os.h"

namespace zn8 {

// No resolver yet: a host name stands for itself only where a name is accepted.
std::optional<String> numericHostAddress(std::string_view) { return std::nullopt; }

}  // namespace zn8
