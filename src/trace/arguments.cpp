// The items of an argument list: " name=value", separated by commas.
#include "blocks/c_types.h"
#include "blocks/handles.h"
#include "blocks/secret.h"
#include "platform/text.h"
#include "trace/values.h"

namespace zn8 {
namespace {

constexpr std::string_view nullPointer = "<NULL pointer>";

// A value without a name still shows its number: 7 gives "Unknown value 7".
String symbolText(ConstKind kind, int64_t value) {
  const std::string_view name = CLI_utlGetConstName(kind, value);
  return name.empty() ? concat("Unknown value ", value) : String(name);
}

String stringText(AppText text, const TraceSettings& settings) {
  // The length handed on is the count of bytes in the view, so a special length such as SQL_NTS
  // doesn't reach the formatter. SQL_NULL_DATA is the one that must get through as it stands.
  const SQLLEN length = text.length() == SQL_NULL_DATA ? SQL_NULL_DATA : std::ssize(text.bytes());
  return CLI_utlFormatValue({text.isWide() ? CType::WChar : CType::Char, text.data(), length},
                            settings);
}

// Without a zero, find gives npos and substr keeps the whole text.
std::string_view beforeZero(std::string_view text) { return text.substr(0, text.find('\0')); }

// A connection string as the trace shows it, and whether a value was masked in it.
struct ShownPairs {
  String text;
  bool masked = false;
};

ShownPairs maskedPairs(AppText text, KnownKeyword known) {
  if (!text.isWide()) {
    const std::string_view pairs = beforeZero(asText(text.bytes()));
    String masked = maskPasswords(pairs, known);
    // Compared with the text already cut at its zero; otherwise the cut alone would count as
    // masking and hide the length for nothing.
    const bool changed = masked != pairs;
    return {std::move(masked), changed};
  }
  // Wide text has to be converted before keywords can be looked for in it. If the conversion
  // fails, an empty string goes on in its place.
  String pairs = convertText(asText(text.bytes()), traceWideCodePage(), sqlogetcpcc()).value_or("");
  String masked = maskPasswords(beforeZero(pairs), known);
  const bool changed = masked != beforeZero(pairs);
  // The converted copy holds the passwords in clear, so it is wiped once the comparison above is
  // done with it. The narrow branch makes no such copy, as it looks straight at the application's
  // bytes.
  wipe(pairs);
  return {std::move(masked), changed};
}

ShownPairs connectionStringText(AppText text, KnownKeyword known) {
  constexpr size_t headBytes = 32768;
  constexpr size_t tailBytes = 999;
  if (text.length() == SQL_NULL_DATA) return {"Null data"};
  if (text.isNull()) return {"Null Pointer"};
  // Masked whole, so that a password that begins in the part left out stays hidden.
  ShownPairs shown = maskedPairs(text, known);
  // Keeps the first 32768 and the last 999 bytes. Of 40000 bytes, the 6233 in the middle give way
  // to five dots, which leaves 33772 before the quotes.
  if (shown.text.size() > headBytes + tailBytes) {
    shown.text.replace(headBytes, shown.text.size() - headBytes - tailBytes, ".....");
  }
  shown.text = concat('"', shown.text, '"');
  return shown;
}

// A length tells nothing of a secret where it is no length of text.
bool tellsNothing(SQLLEN length) { return length == SQL_NTS || length == SQL_NULL_DATA; }

}  // namespace

// The comma goes before an item rather than after it, so the list needs no trimming at its end: "
// a=1" becomes " a=1, b=2".
TraceArgs& TraceArgs::item(const char* name, std::string_view value) {
  if (!list_.empty()) list_ += ',';
  list_ += concat(' ', name, '=', value);
  return *this;
}

// The formatter runs in the entry phase alone, so the lines at a call's exit neither repeat the
// inputs nor pay for formatting them.
TraceArgs& TraceArgs::input(const char* name, FunctionRef<String()> format) {
  return phase_ == Phase::Entry ? item(name, format()) : *this;
}

// On entry the address is shown, since the contents aren't the driver's yet. On success the
// contents are shown. On failure pointer() ends in input(), which then adds nothing. The formatter
// runs only for an address that isn't null, so the lambdas passed here may dereference it without
// a test.
TraceArgs& TraceArgs::output(const char* name, const void* address, FunctionRef<String()> format) {
  if (phase_ != Phase::Success) return pointer(name, address);
  return address ? item(name, format()) : item(name, nullPointer);
}

TraceArgs& TraceArgs::handle(const char* name, SQLHANDLE value) {
  return input(name, [&] { return handleText(valueOf(value)); });
}

TraceArgs& TraceArgs::integer(const char* name, int64_t value) {
  return input(name, [&] { return concat(value); });
}

TraceArgs& TraceArgs::symbol(const char* name, ConstKind kind, int64_t value) {
  return input(name, [&] { return symbolText(kind, value); });
}

TraceArgs& TraceArgs::pointer(const char* name, const void* address) {
  return value(name, {CType::Ptr, address});
}

TraceArgs& TraceArgs::value(const char* name, const TraceValue& data) {
  return input(name, [&] { return CLI_utlFormatValue(data, settings_); });
}

TraceArgs& TraceArgs::text(const char* name, AppText value) {
  return input(name, [&] { return stringText(value, settings_); });
}

TraceArgs& TraceArgs::text(const char* name, std::string_view value) {
  // An empty view may carry a null data pointer; the literal keeps empty text from looking like a
  // null argument.
  return text(name, AppText::narrow(value.empty() ? "" : value.data(), std::ssize(value)));
}

TraceArgs& TraceArgs::password(const char* name, const char* lengthName, AppText value) {
  // The formatter doesn't read the password's characters; it asks only whether there is a pointer.
  input(name, [&] {
    if (value.isNull()) return String("Null Pointer");
    return concat('"', secretMask, '"');
  });
  const SQLLEN length = value.length();
  // The length would tell the password's size, so 8 shows as the mask, while SQL_NTS still shows
  // as -3.
  return input(lengthName,
               [&] { return tellsNothing(length) ? concat(length) : String(secretMask); });
}

TraceArgs& TraceArgs::connectionString(const char* name, const char* lengthName, AppText value,
                                       KnownKeyword known) {
  // Tests the phase itself instead of going through input(), because the text and its length both
  // depend on one masking pass.
  if (phase_ != Phase::Entry) return *this;
  const ShownPairs shown = connectionStringText(value, known);
  const SQLLEN length = value.length();
  item(name, shown.text);
  // With a password masked, the true length would give its size by subtraction. Where nothing was
  // masked, the length is shown as it is.
  return item(lengthName,
              shown.masked && !tellsNothing(length) ? String(secretMask) : String(concat(length)));
}

TraceArgs& TraceArgs::outHandle(const char* name, const SQLHANDLE* value) {
  return output(name, value, [&] { return handleText(valueOf(*value)); });
}

TraceArgs& TraceArgs::outInteger(const char* name, OutText::LengthPtr value) {
  // The length pointer may be of one of several integer types. A null one is left to output(),
  // which tests it before the lambda reads it.
  std::visit([&](auto* number) { output(name, number, [&] { return concat(*number); }); }, value);
  return *this;
}

TraceArgs& TraceArgs::outSymbol(const char* name, ConstKind kind, const SQLSMALLINT* value) {
  return output(name, value, [&] { return symbolText(kind, *value); });
}

TraceArgs& TraceArgs::outValue(const char* name, const TraceValue& value) {
  return output(name, value.data, [&] { return CLI_utlFormatValue(value, settings_); });
}

TraceArgs& TraceArgs::outText(const char* name, const OutText& value) {
  return output(name, value.data(), [&] { return stringText(value.written(), settings_); });
}

TraceArgs& TraceArgs::outConnectionString(const char* name, const char* capacityName,
                                          const char* lengthName, const OutText& value,
                                          KnownKeyword known) {
  // Set by the lambda below, which runs only on success and with a buffer. On entry and on failure
  // it stays false, and the length goes the ordinary way through outInteger.
  bool masked = false;
  output(name, value.data(), [&] {
    ShownPairs shown = connectionStringText(value.written(), known);
    masked = shown.masked;
    return std::move(shown.text);
  });
  // The capacity is an input, so it shows on entry only, among items that show at both ends of the
  // call.
  integer(capacityName, value.capacity());
  if (!masked) return outInteger(lengthName, value.lengthPtr());
  // Still goes through output(), so that a null length pointer shows as null and not as a mask.
  std::visit([&](auto* number) { output(lengthName, number, [] { return String(secretMask); }); },
             value.lengthPtr());
  return *this;
}

}  // namespace zn8
