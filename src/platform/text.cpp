// Reading a number at the start of a text as the C library would, but free of the locale.
#include "platform/text.h"

#include <limits>

namespace zn8 {

int32_t leadingInteger(std::string_view text) {
  using Limits = std::numeric_limits<int32_t>;
  text = trimLeft(text, " \t\r\n\v\f");
  if (text.starts_with('+') && !text.starts_with("+-")) text.remove_prefix(1);
  int32_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc::result_out_of_range) return value;
  return text.starts_with('-') ? Limits::min() : Limits::max();
}

}  // namespace zn8
