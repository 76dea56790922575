// SQL_C_PTR: the application receives the address of a character value instead of a copy.
#include <new>

#include "convert/codes.h"
#include "convert/converters.h"

namespace zn8 {
namespace {

bool liesIn(ByteView part, const Bytes& whole) {
  const auto* first = part.data();
  return !whole.empty() && first >= whole.data() && first < whole.data() + whole.size();
}

// A value that straddled two windows was gathered into a buffer that the next value reuses, so it
// is copied into a slot of the statement's own, sized for it.
Zrc clientboAssemblePtrValue(OutputValue& out, const uint8_t*& address) {
  PointerScratch* scratch = out.pointerScratch;
  if (!scratch) return Zrc::NotSupported;
  try {
    if (scratch->used == scratch->slots.size()) scratch->slots.emplace_back();
    Bytes& slot = scratch->slots[scratch->used];
    slot.assign(out.source.begin(), out.source.end());
    ++scratch->used;
    address = slot.data();
  } catch (const std::bad_alloc&) {
    return Zrc::NoMemory;
  }
  return Zrc::Ok;
}

Zrc clientboConvertPointer(OutputValue& out) {
  out.iValueLength = int64_t(out.source.size());
  if (!out.target.data()) return Zrc::Ok;
  if (out.target.size() < sizeof(void*)) return Zrc::InvalidArgument;
  const uint8_t* address = out.source.data();
  if (liesIn(out.source, out.parms.gathered))
    if (Zrc rc = clientboAssemblePtrValue(out, address); failed(rc)) return rc;
  storeNumber(out.target.data(), reinterpret_cast<uintptr_t>(address));
  out.iTargetBytesWritten = sizeof(void*);
  out.iSourceBytesConsumed = out.source.size();
  return Zrc::Ok;
}

}  // namespace

OutputConverter pointerOutputConverter(const CLIENT_CONV_ENTRY& cell) {
  const bool pointer = cell.convFunction == convCode("FIXED_X_CPTR") ||
                       cell.convFunction == convCode("VARIABLE_X_CPTR");
  return pointer ? clientboConvertPointer : nullptr;
}

}  // namespace zn8
