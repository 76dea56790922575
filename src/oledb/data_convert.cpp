// The process's data conversion object: numerics of any length to and from their decimal text,
// and to a NUMERIC of a given precision and scale, which is all that the driver asks of one.
#include <algorithm>
#include <cstring>

#include "convert/numbers.h"
#include "oledb/internal.h"

namespace zn8 {
namespace {

// Calls arrive through a function table, and the source and target types pick one of three paths.
// Text is parsed into digits and built up into a little-endian magnitude; numeric to text divides
// that magnitude back into digits; a variable-length numeric becomes a fixed one in 128-bit
// arithmetic, without passing through text. Both numeric forms begin with precision, scale and
// sign bytes, so one header length serves them. The single static object holds just its table, so
// calls share no state.
constexpr size_t varNumericHeader = offsetof(DB_VARNUMERIC, val);

bool isNumericType(DBTYPE type) { return type == DBTYPE_VARNUMERIC || type == DBTYPE_NUMERIC; }

// A decimal number: its digits without the point, the count after it, and its sign.
struct DecimalText {
  // Empty for zero, whatever its scale.
  Bytes digits;  // most significant first, leading zeros dropped
  int scale = 0;
  bool negative = false;
};

// Accepts blanks around the number, trailing NULs, one sign and one point; a second point or an
// exponent is refused. "-012.50" gives digits 1, 2, 5, 0 with scale 2 and the negative flag.
bool parseText(std::string_view text, DecimalText& number) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    number.negative = text.front() == '-';
    text.remove_prefix(1);
  }
  bool point = false, any = false;
  for (const char c : text) {
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      any = true;
      if (point) ++number.scale;
      // A zero dropped here has still been counted in the scale, so "0.05" keeps the single digit
      // 5 with scale 2.
      if (!number.digits.empty() || c != '0') number.digits.push_back(uint8_t(c - '0'));
    } else {
      return false;
    }
  }
  // Without a digit, as in "", "-" or ".", the text is no number.
  return any;
}

// The magnitude as little-endian bytes.
Bytes magnitudeOf(const Bytes& digits) {
  // Each digit multiplies the number so far by ten and adds itself: 3, 0, 0 goes 3, 30, 300, which
  // is stored as 2C 01. Zero leaves no bytes.
  Bytes bytes;
  for (const uint8_t digit : digits) {
    unsigned carry = digit;
    for (uint8_t& byte : bytes) {
      const unsigned value = byte * 10u + carry;
      byte = uint8_t(value), carry = value >> 8;
    }
    // The carry is at most 9, from 255 * 10 + 9 = 2559, so one more byte always holds it.
    if (carry) bytes.push_back(uint8_t(carry));
  }
  return bytes;
}

String textOf(const uint8_t* magnitude, size_t bytes, int scale, bool negative) {
  Bytes value(magnitude, magnitude + bytes);
  String digits;
  // Each pass divides the whole magnitude by ten, from its top byte down, and the remainder is the
  // next digit, least significant first.
  while (std::ranges::any_of(value, [](uint8_t b) { return b != 0; })) {
    unsigned remainder = 0;
    for (size_t i = value.size(); i-- > 0;) {
      const unsigned current = (remainder << 8) | value[i];
      value[i] = uint8_t(current / 10), remainder = current % 10;
    }
    digits.push_back(char('0' + remainder));
  }
  while (int(digits.size()) <= scale) digits.push_back('0');
  // The padding has left at least one digit before the point: magnitude 5 with scale 2 became
  // "500" and reverses to "005", then "0.05". Zero with scale 0 becomes "0".
  std::ranges::reverse(digits);
  if (scale > 0) digits.insert(digits.size() - size_t(scale), 1, '.');
  if (negative) digits.insert(0, 1, '-');
  return digits;
}

HRESULT toNumeric(const DecimalText& number, DBTYPE target, DBLENGTH* length, void* to,
                  DBLENGTH capacity, DBSTATUS* status) {
  const Bytes magnitude = magnitudeOf(number.digits);
  // Leading zeros are not among the digits, so the scale can be the larger: 0.05 has one digit but
  // needs precision 2.
  const size_t precision = std::max<size_t>(number.digits.size(), size_t(number.scale));
  // A fixed numeric fills its whole value field; a variable one takes the bytes it needs, and one
  // for zero.
  const size_t valueBytes = target == DBTYPE_NUMERIC ? size_t(DB_NUMERIC_VALUE_BYTES)
                                                     : std::max<size_t>(magnitude.size(), 1);
  const size_t needed = varNumericHeader + valueBytes;
  // All limits are checked before the first write, so an overflow leaves the target buffer
  // untouched.
  if (magnitude.size() > valueBytes || needed > capacity || precision > UINT8_MAX) {
    if (status) *status = DBSTATUS_E_DATAOVERFLOW;
    return DB_E_ERRORSOCCURRED;
  }
  auto* out = static_cast<uint8_t*>(to);
  out[0] = uint8_t(precision);
  out[1] = uint8_t(number.scale);
  // The sign byte is 1 for zero and above, 0 for negative.
  out[2] = number.negative ? 0 : 1;
  std::fill_n(out + varNumericHeader, valueBytes, 0);
  std::ranges::copy(magnitude, out + varNumericHeader);
  if (length) *length = needed;
  if (status) *status = DBSTATUS_S_OK;
  return S_OK;
}

HRESULT toText(DBTYPE source, DBLENGTH sourceLength, const void* from, DBLENGTH* length, void* to,
               DBLENGTH capacity, DBSTATUS* status) {
  const auto* in = static_cast<const uint8_t*>(from);
  const size_t bytes = source == DBTYPE_NUMERIC ? size_t(DB_NUMERIC_VALUE_BYTES)
                                                : size_t(sourceLength) - varNumericHeader;
  const String text = textOf(in + varNumericHeader, bytes, int8_t(in[1]), in[2] == 0);
  // The full length without the terminator, even when the text is cut, so the caller can tell how
  // much room it needs.
  if (length) *length = text.size();
  // One byte is kept for the terminator: "-12.5" into 4 bytes gives "-12" with the truncated
  // status and a length of 5. Truncation still returns S_OK.
  const size_t copied = std::min<size_t>(text.size(), capacity ? capacity - 1 : 0);
  if (capacity) {
    std::memcpy(to, text.data(), copied);
    static_cast<char*>(to)[copied] = '\0';
  }
  if (status) *status = copied < text.size() ? DBSTATUS_S_TRUNCATED : DBSTATUS_S_OK;
  return S_OK;
}

// A numeric of any length at the precision and scale asked for: the magnitude is scaled from the
// value's own scale, and must keep within the precision.
HRESULT rescaled(const uint8_t* from, DBLENGTH sourceLength, void* to, DBLENGTH capacity,
                 uint8_t precision, uint8_t scale, DBLENGTH* length, DBSTATUS* status) {
  // Ten to the 38th still fits in 128 bits, so the limit computed below cannot overflow.
  constexpr uint32_t mostDigits = 38;
  const auto overflow = [&] {
    if (status) *status = DBSTATUS_E_DATAOVERFLOW;
    return DB_E_ERRORSOCCURRED;
  };
  if (sourceLength < varNumericHeader || precision < 1 || precision > mostDigits ||
      capacity < sizeof(DB_NUMERIC)) {
    return E_INVALIDARG;
  }
  const auto ownScale = int8_t(from[1]);
  uint128 magnitude = 0;
  // Read from the most significant byte down. A value longer than 16 bytes passes if its extra
  // high bytes are zero.
  for (size_t i = size_t(sourceLength) - varNumericHeader; i-- > 0;) {
    if (magnitude >> 120 != 0) return overflow();
    magnitude = magnitude << 8 | from[varNumericHeader + i];
  }
  // One power of ten per step, towards zero. Going from scale 1 to 3, 15 becomes 1500; going down,
  // division drops digits without rounding, so 1239 at scale 3 becomes 123 at scale 2.
  for (int shift = int(scale) - ownScale; shift != 0; shift += shift > 0 ? -1 : 1) {
    if (shift < 0) {
      magnitude /= 10;
    } else if (magnitude > ~uint128(0) / 10) {
      return overflow();
    } else {
      magnitude *= 10;
    }
  }
  uint128 limit = 1;
  for (uint8_t digit = 0; digit < precision; ++digit) limit *= 10;
  // 1500 needs precision 4: it is below 10000 but not below 1000.
  if (magnitude >= limit) return overflow();
  DB_NUMERIC out{precision, scale, uint8_t(from[2] != 0 ? 1 : 0), {}};
  for (uint8_t& byte : out.val) {
    byte = uint8_t(magnitude);
    magnitude >>= 8;
  }
  std::memcpy(to, &out, sizeof out);
  if (length) *length = sizeof out;
  if (status) *status = DBSTATUS_S_OK;
  return S_OK;
}

HRESULT dataConvert(IDataConvert*, DBTYPE source, DBTYPE target, DBLENGTH sourceLength,
                    DBLENGTH* targetLength, void* from, void* to, DBLENGTH capacity,
                    DBSTATUS sourceStatus, DBSTATUS* status, uint8_t precision, uint8_t scale,
                    uint32_t) {
  // Null is settled before the pointers are checked, so a null value may come without buffers.
  if (sourceStatus == DBSTATUS_S_ISNULL) {
    if (status) *status = DBSTATUS_S_ISNULL;
    return S_OK;
  }
  if (!from || !to) return E_INVALIDARG;
  if (source == DBTYPE_STR && isNumericType(target)) {
    DecimalText number;
    const std::string_view text(static_cast<const char*>(from), size_t(sourceLength));
    if (!parseText(text, number)) {
      if (status) *status = DBSTATUS_E_CANTCONVERTVALUE;
      return DB_E_ERRORSOCCURRED;
    }
    return toNumeric(number, target, targetLength, to, capacity, status);
  }
  // Only this path uses the requested precision and scale; from text, both follow from the digits
  // given.
  if (source == DBTYPE_VARNUMERIC && target == DBTYPE_NUMERIC) {
    return rescaled(static_cast<const uint8_t*>(from), sourceLength, to, capacity, precision, scale,
                    targetLength, status);
  }
  if (isNumericType(source) && target == DBTYPE_STR) {
    // The value's size is the length less the header, an unsigned subtraction that would wrap on a
    // shorter source. A fixed numeric does not use the length.
    if (source == DBTYPE_VARNUMERIC && sourceLength < varNumericHeader) return E_INVALIDARG;
    return toText(source, sourceLength, from, targetLength, to, capacity, status);
  }
  return DB_E_UNSUPPORTEDCONVERSION;
}

HRESULT canConvert(IDataConvert*, DBTYPE source, DBTYPE target) {
  // The same three pairs that dataConvert handles; a pair added to one must be added to the other.
  const bool converts = (source == DBTYPE_STR && isNumericType(target)) ||
                        (isNumericType(source) && target == DBTYPE_STR) ||
                        (source == DBTYPE_VARNUMERIC && target == DBTYPE_NUMERIC);
  return converts ? S_OK : S_FALSE;
}

HRESULT conversionSize(IDataConvert*, DBTYPE, DBTYPE, DBLENGTH*, DBLENGTH*, void*) {
  return E_NOTIMPL;
}

HRESULT queryInterface(IDataConvert* self, const IID*, void** object) {
  if (!object) return E_POINTER;
  *object = self;
  return S_OK;
}
uint32_t reference(IDataConvert*) { return 1; }  // it lives as long as the process

// The entries are matched by position, and one function serves for both adding and releasing a
// reference, as its count never changes.
constexpr IDataConvertVtbl dataConvertMethods{queryInterface, reference,  reference,
                                              dataConvert,    canConvert, conversionSize};
IDataConvert theDataConvert{&dataConvertMethods};

}  // namespace

IDataConvert* CLI_oledbDataConvert() { return &theDataConvert; }

}  // namespace zn8
