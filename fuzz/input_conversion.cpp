// Feeds arbitrary parameter values through the input dispatch: the first bytes choose the server
// type, the C type, the parameter's entry and the connection's settings; the rest is the value.
#include <algorithm>
#include <cstring>

#include "convert/convert.h"
#include "convert/converters.h"

namespace zn8 {
namespace {

struct Header {
  uint8_t row;
  uint8_t column;
  uint16_t length;  // of the entry; for DECIMAL precision and scale
  uint8_t codePage;
  uint8_t precision;  // of the bound value
  int8_t scale;
  uint8_t flags;
  uint32_t options;  // InputOptions
  int16_t sourceLength;
};

constexpr uint16_t codePages[] = {1208, 819, 1200, 1202, 500, 37, 1252, 0};

int convert(const uint8_t* data, size_t size) {
  Header header;
  if (size < sizeof header) return 0;
  std::memcpy(&header, data, sizeof header);
  const ByteView rest(data + sizeof header, size - sizeof header);

  const CLIENT_CONV_ENTRY& cell =
      baseTemplate().rows[header.row % sqlddTypeRows].cells[header.column % cTypeCount];
  const SqlddType type =
      cell.ddType != SQLDD_NONE ? cell.ddType : SqlddType(2 * (header.row % sqlddTypeRows));
  const bool decimal = baseType(type) == SQLDD_DECIMAL || baseType(type) == SQLDD_ZONED ||
                       baseType(type) == SQLDD_ZONED2;
  const uint32_t length =
      decimal ? decimalLength(header.length & 0x3F, (header.length >> 8) & 0x3F) : header.length;
  const DDEntry entry{type, length, codePages[header.codePage % std::size(codePages)]};

  // The value lies at the end of its own buffer, so a read past it is caught; fixed C types get
  // the bytes they need.
  const size_t valueSize = std::max<size_t>(rest.size(), 40);
  // A terminated wide text ends in a zero unit on an even offset.
  std::vector<uint8_t> value((valueSize + 1) / 2 * 2 + 2, 0);
  std::ranges::copy(rest, value.begin());
  const bool terminated = (header.flags & 1) != 0;

  // Room for the longest value: no value is written beyond the length that the entry allows.
  std::vector<uint8_t> request(70000);
  zn8UCinterface uci;
  uci.writeWindow = {request.data(), request.data() + request.size()};
  ValueWriter writer(uci);
  CLIENTBI_PARMS parms;
  parms.AppCodepage = cpUtf8;
  parms.WideCodepage = (header.flags & 2) != 0 ? cpUtf16BE : cpUtf16LE;
  parms.GraphicCodepage = cpUtf16BE;
  parms.InputOptions = Flags<InputOption>::fromBits(header.options);
  parms.fTimestamp12 = (header.flags & 4) != 0;
  parms.iDecfloatRounding = header.flags >> 4;
  parms.clientTimeZone = (header.flags & 8) != 0 ? "+5:30" : "";
  if (parms.InputOptions.has(InputOption::DatePattern)) {
    std::ranges::copy(std::string_view("MDY4/"), parms.szDatePattern.begin());
    parms.iDatePatternLength = 10;
  }
  const int64_t sourceLength =
      terminated ? SQL_NTS : std::min<int64_t>(header.sourceLength, int64_t(rest.size()));
  // A precision or scale, where given, is the application's own.
  InputValue input{parms,
                   entry,
                   cell,
                   writer,
                   value.data(),
                   sourceLength,
                   header.precision,
                   header.scale,
                   header.precision != 0 || header.scale != 0};
  (void)inputConverterFor(cell)(input);
  return 0;
}

}  // namespace
}  // namespace zn8

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return zn8::convert(data, size);
}
