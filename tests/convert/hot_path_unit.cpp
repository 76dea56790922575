// Integers, decimals, timestamps and text convert without an allocation per value where the code
// pages agree, in both directions. Every allocation of this test program is counted.
#include <gtest/gtest.h>

#include <atomic>

#include "input_cases.h"
#include "output_support.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Converts each sample value a hundred times and requires the allocation counter to stand still.
// The counter is fed by a replacement malloc that forwards to the C library, and each test reads
// it before and after its loop, so lookups and sample strings stay out of the measure. Sanitizer
// builds leave the replacement out and skip the tests.
#define ZN8_COUNTS_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZN8_COUNTS_ALLOCATIONS 0
#endif
#endif
#ifndef ZN8_COUNTS_ALLOCATIONS
// Reached also when __has_feature exists but reports neither sanitizer, since that branch then
// defines nothing.
#define ZN8_COUNTS_ALLOCATIONS 1
#endif

namespace {
// Atomic because malloc may be called from any thread; its constant initialization makes it usable
// by calls that come before main.
std::atomic<long> allocations{0};
}

#if ZN8_COUNTS_ALLOCATIONS
// The glibc entry behind malloc; calling malloc from the replacement would recurse without end.
extern "C" void* __libc_malloc(size_t size);
extern "C" void* malloc(size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}
#endif

namespace zn8 {
namespace {

using namespace std::string_literals;
using namespace testing_output;

constexpr int rounds = 100;

class HotPath : public testing::Test, protected Output {
 protected:
  void SetUp() override {
    // Without the replacement the counter would stay at 0 and both tests would pass without
    // proving anything.
    if (!ZN8_COUNTS_ALLOCATIONS) GTEST_SKIP() << "the sanitizers own the allocator";
    parms.AppCodepage = cpUtf8;
    parms.WideCodepage = cpUtf16LE;
  }
};

TEST_F(HotPath, ResultsAllocateNothingPerValue) {
  const DDEntry decimal{SQLDD_DECIMAL, decimalLength(5, 2)}, stamp{SQLDD_TIMESTAMP, 26, cpUtf8},
      text{SQLDD_VCMIXED, 20, cpUtf8};
  const struct {
    DDEntry entry;
    CType type;
    std::string wire;
  } cases[] = {
      {{SQLDD_INT4_LE, 4}, CType::Char, "\x01\x02\x03\x04"s},
      {{SQLDD_INT8_LE, 8}, CType::Double, "\x01\x02\x03\x04\0\0\0\0"s},
      {decimal, CType::Char, "\x12\x34\x5C"},
      {decimal, CType::Numeric, "\x12\x34\x5C"},
      {stamp, CType::Char, "2024-03-05-13.45.10.123456"},
      {stamp, CType::Timestamp, "2024-03-05-13.45.10.123456"},
      {text, CType::Char, "hello"},
      {text, CType::WChar, "hello"},
      {text, CType::Long, " 42 "},
  };
  precision = 10;
  scale = 2;
  std::array<uint8_t, 64> buffer;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << int(c.entry.type) << " C type " << int(c.type));
    const CLIENT_CONV_ENTRY& cell = (*matrix)[c.entry.type][c.type];
    const OutputConverter converter = outputConverterFor(cell);
    // Taken after the trace message and the converter lookup, so that what they allocate is not
    // charged to the conversions.
    const long before = allocations;
    for (int i = 0; i < rounds; ++i) {
      OutputValue value{parms, c.entry, cell, ByteSpan(buffer), precision, scale};
      value.source = asBytes(c.wire);
      ASSERT_EQ(converter(value), Zrc::Ok);
    }
    // One allocation per value would show as 100, and a single one on first use fails as well.
    EXPECT_EQ(allocations - before, 0);
  }
}

TEST_F(HotPath, ParametersAllocateNothingPerValue) {
  const DDEntry int4{SQLDD_INT4_LE, 4}, decimal{SQLDD_DECIMAL, decimalLength(5, 2)},
      stamp{SQLDD_TIMESTAMP, 26, cpUtf8}, text{SQLDD_VCMIXED, 20, cpUtf8};
  const struct {
    DDEntry entry;
    CType type;
    std::string source;
  } cases[] = {
      {int4, CType::Long, "\x01\x02\x03\x04"s},
      {int4, CType::Char, " 42 "},
      {decimal, CType::Char, "123.45"},
      {decimal, CType::Double, "\0\0\0\0\0\0\xF0\x3F"s},
      {stamp, CType::Char, "2024-03-05 13:45:10.123456"},
      {text, CType::Char, "hello"},
      {text, CType::WChar, "h\0e\0"s},
      {text, CType::Double, "\0\0\0\0\0\0\xF0\x3F"s},
  };
  CLIENTBI_PARMS input;
  input.AppCodepage = cpUtf8;
  input.WideCodepage = cpUtf16LE;
  std::array<uint8_t, 512> request{};
  zn8UCinterface uci;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << int(c.entry.type) << " C type " << int(c.type));
    const CLIENT_CONV_ENTRY& cell = baseTemplate()[c.entry.type][c.type];
    const InputConverter converter = inputConverterFor(cell);
    const long before = allocations;
    for (int i = 0; i < rounds; ++i) {
      // Rewound for each value: "hello" takes 7 bytes with its length prefix, so a hundred of them
      // would need 700 of the 512 available.
      uci.writeWindow = {request.data(), request.data() + request.size()};
      ValueWriter writer(uci);
      InputValue value{
          input, c.entry, cell, writer, asBytes(c.source).data(), int64_t(c.source.size())};
      ASSERT_EQ(converter(value), Zrc::Ok);
    }
    EXPECT_EQ(allocations - before, 0);
  }
}

}  // namespace
}  // namespace zn8
