// Any value bytes through the output dispatch, for every cell of the base matrix, into a buffer of
// exactly the size that the input chooses, so that the sanitizers see any write beyond it.
#include <vector>

#include "convert/convert.h"
#include "convert/converters.h"
#include "platform/nls/nls.h"

using namespace zn8;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t header = 6;
  if (size < header) return 0;
  // Row, column, settings, buffer size, precision and scale; the rest is the value.
  const auto type = SqlddType(2 * (data[0] % sqlddTypeRows));
  const size_t column = data[1] % cTypeCount;
  const uint8_t settings = data[2];
  const size_t bufferSize = data[3];
  const uint8_t precision = data[4] % 32, scale = precision == 0 ? 0 : data[5] % (precision + 1);
  const ByteView value(data + header, size - header);

  const CLIENT_CONV_ENTRY& cell = baseTemplate()[type].cells[column];
  const bool lob = cell.convFunction == CLIENT_CONV_LOB_CONVERSIONS ||
                   cell.convFunction == CLIENT_CONV_LOB_FILE_CONVERSIONS ||
                   cell.convFunction == CLIENT_CONV_XML_STRING_FILE_CONVERSIONS;
  if (lob) return 0;

  CLIENTBO_PARMS parms;
  parms.AppCodepage = settings & 0x01 ? cpLatin1 : cpUtf8;
  parms.WideCodepage = settings & 0x02 ? cpUtf16BE : cpUtf16LE;
  if (settings & 0x04) parms.OutputOptions.clear(OutputOption::NulTerminate);
  if (settings & 0x08) parms.OutputOptions.set(OutputOption::OleDbTextCut);
  if (settings & 0x10) parms.OutputOptions.set(OutputOption::OleDbDates);
  if (settings & 0x20) parms.OutputModes = {OutputMode::DateMdy, OutputMode::TimeUsa};
  if (settings & 0x40) parms.cDecimalSeparator = ',';
  const bool decimal = type == SQLDD_DECIMAL || type == SQLDD_ZONED || type == SQLDD_ZONED2;
  const uint16_t page = settings & 0x80 ? uint16_t(cpEbcdic) : uint16_t(cpUtf8);
  const DDEntry entry{type, decimal ? decimalLength(precision, scale) : uint32_t(value.size()),
                      page};

  std::vector<uint8_t> buffer(bufferSize);
  OutputValue out{parms, entry, cell, bufferSize == 0 ? ByteSpan() : ByteSpan(buffer)};
  out.TargetPrecision = precision;
  out.TargetScale = int8_t(scale);
  out.source = value;
  outputConverterFor(cell)(out);
  return 0;
}
