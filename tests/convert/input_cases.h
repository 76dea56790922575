// Input conversion cases: a value, the cell and entry it meets, and the bytes or code it gives.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "convert/convert.h"
#include "convert/converters.h"
#include "convert/input_source.h"

namespace zn8 {

using namespace std::string_literals;

template <class Value>
std::string bytesOf(Value value) {
  std::string bytes(sizeof value, '\0');
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

inline std::string wide(std::string_view text) {
  std::string bytes;
  for (char c : text) bytes += {c, '\0'};
  return bytes;
}

inline std::string numeric(uint64_t magnitude, bool negative, uint8_t precision = 38,
                           int8_t scale = 0) {
  NumericStruct s{precision, scale, uint8_t(negative ? 0 : 1), {}};
  std::memcpy(s.magnitude, &magnitude, sizeof magnitude);
  return bytesOf(s);
}

inline std::string oleDecimal(uint64_t magnitude, bool negative, uint8_t scale) {
  return bytesOf(OleDecimal{0, scale, uint8_t(negative ? 0x80 : 0), 0, magnitude});
}

struct Options {
  uint8_t precision = 0;  // of the bound value, which the application set where either is given
  int8_t scale = 0;
  Flags<InputOption> set;
  int64_t length = -100;  // -100: the size of the source
  bool timestamp12 = false;
  std::string_view zone = {};
  std::string_view datePattern = {};  // the Dbdate pattern, and the length of a date under it
  uint32_t datePatternLength = 0;
  bool wcharType = false;  // SQL_ATTR_WCHARTYPE
};

struct Case {
  SqlddType row;
  CType cType;
  DDEntry entry;
  std::string source;
  std::string wire;
  Zrc rc = Zrc::Ok;
  Options options = {};
};

// Each value is written behind a marker byte, so that a shift or an overrun shows.
inline void expectWrites(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases.begin()) << " C type " << int(c.cType)
                                    << " row " << int(c.row));
    std::array<uint8_t, 512> request{};
    zn8UCinterface uci;
    uci.writeWindow = {request.data(), request.data() + request.size()};
    ValueWriter writer(uci);
    writer.number(uint8_t{0xEE});
    CLIENTBI_PARMS parms;
    parms.AppCodepage = cpUtf8;
    parms.WideCodepage = cpUtf16LE;
    parms.GraphicCodepage = cpUtf16BE;
    parms.GraphicOption = c.options.wcharType;
    // A connection has one date and one time style.
    const Flags<InputOption> styles{InputOption::DateStyle, InputOption::TimeStyle};
    if (c.options.set.any(styles)) parms.InputOptions.clear(styles);
    parms.InputOptions.set(c.options.set);
    parms.fTimestamp12 = c.options.timestamp12;
    parms.clientTimeZone = c.options.zone;
    if (!c.options.datePattern.empty()) {
      std::ranges::copy(c.options.datePattern, parms.szDatePattern.begin());
      parms.iDatePatternLength = c.options.datePatternLength;
      parms.InputOptions.set(InputOption::DatePattern);
    }
    const CLIENT_CONV_ENTRY& cell = baseTemplate()[c.row][c.cType];
    ASSERT_TRUE(cell.convertible());
    const int64_t length = c.options.length == -100 ? int64_t(c.source.size()) : c.options.length;
    InputValue value{parms,
                     c.entry,
                     cell,
                     writer,
                     asBytes(c.source).data(),
                     length,
                     c.options.precision,
                     c.options.scale,
                     c.options.precision != 0 || c.options.scale != 0};

    ASSERT_EQ(inputConverterFor(cell)(value), c.rc);
    if (failed(c.rc) && !isWarning(c.rc)) continue;
    EXPECT_EQ(asText({request.data() + 1, uci.writeWindow.next}), c.wire);
  }
}

}  // namespace zn8
