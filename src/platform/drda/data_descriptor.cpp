// Building data descriptors, and the layout of each value on the wire.
#include "platform/drda/data_descriptor.h"

#include <utility>

namespace zn8 {

// Makes every field blank again, the extended entries and the counts included, and keeps only the
// allocation of `entries` for the next describe.
void dataDescriptor::reset(size_t count) {
  // Moved out first, because the assignment of a blank descriptor would replace the vector and its
  // storage with it.
  Vector<DDEntry> storage = std::move(entries);
  *this = dataDescriptor();
  entries = std::move(storage);
  entries.assign(count, DDEntry());
}

// The first call gives every entry a blank extended one, which keeps the rule that `extended` is
// empty or as long as `entries`. So the entries must have been made before, and `index` must lie
// below `dd.size()`.
void sqlddAddExtendedDDEntry(dataDescriptor& dd, size_t index, ExtendedDDInfo info) {
  dd.extended.resize(dd.size());
  dd.extended.at(index) = std::move(info);
}

// The nullable bit is dropped before the choice, so the layout never counts the indicator byte;
// whoever walks the row reads that byte first.
WireLayout wireLayout(const DDEntry& entry) {
  const bool inCodeUnits = entry.formatCode == codeUnits32;
  switch (baseType(entry.type)) {
    case SQLDD_NONE:
    case SQLDD_ROW: return {};
    case SQLDD_INT1_BE:
    case SQLDD_INT1_LE: return {WireLayout::Fixed, 1};
    case SQLDD_INT2_BE:
    case SQLDD_INT2_LE: return {WireLayout::Fixed, 2};
    case SQLDD_INT4_BE:
    case SQLDD_INT4_LE: return {WireLayout::Fixed, 4};
    case SQLDD_INT8_BE:
    case SQLDD_INT8_LE: return {WireLayout::Fixed, 8};
    // Two digits to a byte, with a half byte for the sign: precision 5 gives 5 / 2 + 1 = 3 bytes,
    // precision 6 gives 4.
    case SQLDD_DECIMAL: return {WireLayout::Fixed, entry.precision() / 2U + 1};
    case SQLDD_ZONED:
    case SQLDD_ZONED2: return {WireLayout::Fixed, entry.precision()};
    case SQLDD_NUMCHAR: return {WireLayout::Fixed, entry.precision() + 1U};
    case SQLDD_FCMIXED:
      if (inCodeUnits) return {WireLayout::Varying, 1};
      return {WireLayout::Fixed, entry.length};
    case SQLDD_FCDBCS:
      if (inCodeUnits) return {WireLayout::Varying, 2};
      // A graphic length counts characters, so 10 of them take 20 bytes.
      return {WireLayout::Fixed, 2 * entry.length};
    case SQLDD_ROWID:
    case SQLDD_VBYTES:
    case SQLDD_LVBYTES:
    case SQLDD_VCSBCS:
    case SQLDD_LVCSBCS:
    case SQLDD_VCMIXED:
    case SQLDD_LVCMIXED:
    case SQLDD_SBCSDLINK:
    case SQLDD_MIXEDDLINK:
    case SQLDD_VARBINARY:
    case SQLDD_TIMESTAMP_TIMEZONE: return {WireLayout::Varying, 1};
    case SQLDD_VCDBCS:
    case SQLDD_LVCDBCS: return {WireLayout::Varying, 2};
    case SQLDD_PASLSBYTES:
    case SQLDD_PASLSSBCS:
    case SQLDD_PASLSMIXED: return {WireLayout::ShortVarying, 1};
    case SQLDD_NTBYTES:
    case SQLDD_NTSBCS:
    case SQLDD_NTMIXED: return {WireLayout::NulTerminated, entry.length + 1};
    case SQLDD_LOBBYTES:
    case SQLDD_LOBCSBCS:
    case SQLDD_LOBCDBCS:
    case SQLDD_LOBCMIXED:
    case SQLDD_XMLSTR_INTENC:
    case SQLDD_XMLSTR_EXTENC:
    // The row holds only the header, so the column's declared length plays no part here.
    case SQLDD_XMLBIN: return {WireLayout::Lob, entry.lobHeaderSize};
    default: return {WireLayout::Fixed, entry.length};
  }
}

const ExtendedDDInfo& noExtendedInfo() {
  // Lasting: a column may be described after the driver's statics have ended.
  static const Lasting<ExtendedDDInfo> none;
  return *none;
}

}  // namespace zn8
