// The reader of reply values across windows, and the headers of LOB values.
#include "convert/value_reader.h"

#include <cmath>
#include <utility>

#include "platform/log/log.h"
#include "platform/sqlcode.h"
#include "platform/text.h"

namespace zn8 {

// The difference in sizes is what has been read since the last report.
void ValueReader::finish() {
  if (accessor_.pfnAdjBytesRead)
    accessor_.pfnAdjBytesRead(uci_, window_.bytes.size() - rest_.size());
  // Shrinking the window to its unread part keeps a second call from reporting the same bytes
  // again: with 30 of 100 bytes unread, the first call reports 70 and the next 0.
  window_.bytes = rest_;
}

// Both callers come here only when `rest_` is empty, so no unread byte is lost. The old window is
// reported before the accessor overwrites `window_`.
Zrc ValueReader::refill() {
  finish();
  const Zrc rc = accessor_.pfnGetReadPtr(uci_, window_);
  if (failed(rc)) {
    failed_ = true;
    window_.bytes = {};
  }
  rest_ = window_.bytes;
  return rc;
}

Zrc ValueReader::refuse(std::string_view what, int64_t value) {
  failed_ = true;
  pdLog(LogLevel::Severe, "sqlakbno", concat(what, value));
  return Zrc::MalformedValue;
}

Zrc ValueReader::piece(size_t most, ByteView& bytes) {
  // A loop, because a new window may itself be empty. A request for 0 bytes fetches no window.
  while (rest_.empty() && most != 0)
    if (Zrc rc = refill(); failed(rc)) return rc;
  bytes = take(std::min(most, rest_.size()));
  return Zrc::Ok;
}

// `to` may be shorter than `consume`: the surplus is read and dropped, which is how skip() passes
// over bytes with an empty span.
Zrc ValueReader::CLI_boReadBytes(ByteSpan to, size_t consume) {
  for (ByteView bytes; consume != 0; consume -= bytes.size()) {
    if (Zrc rc = piece(consume, bytes); failed(rc)) return rc;
    const size_t copied = std::min(to.size(), bytes.size());
    std::copy_n(bytes.begin(), copied, to.begin());
    to = to.subspan(copied);
  }
  return Zrc::Ok;
}

Zrc ValueReader::gather(size_t count, ByteView& bytes) {
  // If the old window was used up exactly, the value may lie whole in the next one and then needs
  // no copy.
  if (Zrc rc = fill(); failed(rc)) return rc;
  if (count <= rest_.size()) {
    bytes = take(count);
    return Zrc::Ok;
  }
  // It grows with the bytes that arrive, not by a length that the server states.
  gathered_.clear();
  for (ByteView next; gathered_.size() < count;) {
    if (Zrc rc = piece(count - gathered_.size(), next); failed(rc)) return rc;
    gathered_.insert(gathered_.end(), next.begin(), next.end());
  }
  bytes = gathered_;
  return Zrc::Ok;
}

// The terminator must lie within the first `limit` bytes: with a limit of 5, at most 4 bytes of
// data and the zero are accepted.
Zrc ValueReader::terminatedValue(size_t limit, ByteView& bytes) {
  gathered_.clear();
  while (gathered_.size() < limit) {
    if (Zrc rc = fill(); failed(rc)) return rc;
    const ByteView allowed = rest_.first(std::min(rest_.size(), limit - gathered_.size()));
    const auto end = std::ranges::find(allowed, 0);
    gathered_.insert(gathered_.end(), allowed.begin(), end);
    take(size_t(end - allowed.begin()));
    // No zero so far: the value goes on in the next window, or the limit is reached and the loop
    // ends.
    if (end == allowed.end()) continue;
    take(1);
    bytes = gathered_;
    return Zrc::Ok;
  }
  failed_ = true;
  if (uci_.pSqlca)
    sqlzRcToSqlca(*uci_.pSqlca, "sqlakbno", Zrc::MissingTerminator,
                  {"clientboutil: nul-terminator not found"});
  return Zrc::MissingTerminator;
}

Zrc ValueReader::rareValue(WireLayout layout, ByteView& bytes) {
  if (layout.kind == WireLayout::NulTerminated) return terminatedValue(layout.bytes, bytes);
  if (layout.kind != WireLayout::ShortVarying)
    return refuse("Invalid value layout = ", layout.kind);
  // The count is a single unsigned byte, so such a value has at most 255 bytes, and `layout.bytes`
  // plays no part.
  uint8_t count = 0;
  const Zrc rc = number(count, ByteOrder::BigEndian);
  return failed(rc) ? rc : view(count, bytes);
}

Zrc ValueReader::lobLength(size_t headerSize, LobHeader& header) {
  constexpr auto order = ByteOrder::BigEndian;
  // A length of 2, 4 or 8 bytes, or a mode byte and 8 bytes of length.
  constexpr size_t withMode = 1 + sizeof(int64_t);
  if (headerSize != sizeof(int16_t) && headerSize != sizeof(int32_t) &&
      headerSize != sizeof(int64_t) && headerSize != withMode)
    return refuse("Invalid FD:OCA header size = ", int64_t(headerSize));
  ByteView bytes;
  if (Zrc rc = view(headerSize, bytes); failed(rc)) return rc;

  header.mode = headerSize == withMode ? LobMode(bytes[0]) : LobMode::FollowsRows;
  // The short lengths are loaded as signed numbers, so 0xFFFF becomes -1, a length not known yet.
  if (headerSize == sizeof(int16_t)) {
    header.byteLength = loadNumber<int16_t>(bytes.data(), order);
  } else if (headerSize == sizeof(int32_t)) {
    header.byteLength = loadNumber<int32_t>(bytes.data(), order);
  } else {
    header.byteLength = loadNumber<int64_t>(bytes.last(sizeof(int64_t)).data(), order);
    // The cast turns a negative length into a huge one, so this form refuses an unknown length
    // too.
    if (uint64_t(header.byteLength) > INT32_MAX)
      return refuse("Unsupported 64-bit data length = ", header.byteLength);
  }
  return Zrc::Ok;
}

Zrc ValueReader::lobHeader(const DDEntry& entry, LobHeader& header) {
  header = {};
  if (Zrc rc = lobLength(entry.lobHeaderSize, header); failed(rc)) return rc;
  // The length counts double-byte characters here, so 10 becomes 20 bytes; a negative length stays
  // negative.
  if (baseType(entry.type) == SQLDD_LOBCDBCS) header.byteLength *= 2;
  // An empty value ends with its length: its mode isn't checked and no reference is read.
  if (header.isEmpty()) return Zrc::Ok;
  switch (header.mode) {
    case LobMode::Inline:
    case LobMode::FollowsRows: return Zrc::Ok;
    case LobMode::Reference: return number(header.reference, ByteOrder::BigEndian);
    default: return refuse("Invalid DDF mode = ", int64_t(header.mode));
  }
}

Zrc ValueReader::rowSqlca(const dataDescriptor& dd, std::optional<sqlca>& ca) {
  ca.reset();
  int8_t present = 0;
  // For an absent group this returns Ok and leaves `ca` empty.
  if (Zrc rc = indicator(present); failed(rc) || present < 0) return rc;
  // One that holds no more than its codes, as the end of the data does, is read where it lies.
  if (const size_t taken = drdaReadPlainSqlca(uci_, dd, rest_, ca.emplace(emptySqlca()));
      taken > 0) {
    take(taken);
    return Zrc::Ok;
  }
  // The plain reader took nothing, so the full parser starts at the same byte with a fresh SQLCA,
  // and its reads may cross windows.
  const Zrc rc = sqljClientBoParseDrdaSqlca(uci_, dd, ca.emplace(emptySqlca()), [&](ByteSpan to) {
    return CLI_boReadBytes(to, to.size());
  });
  // The parser can fail without a failed read, so its result is recorded here as well.
  failed_ |= failed(rc);
  return rc;
}

// The first byte holds the sign and a power of 16 in excess 64, the rest the fraction. For
// 0x41100000 the fraction is 2^52 and the exponent 4 * 1 - 56 = -52, which gives 1.0.
double CLI_boShiftDigits(ByteView number) {
  constexpr int fractionBits = 56, mantissaBits = 53, excess = 64;
  constexpr uint8_t signBit = 0x80;
  // Zeros to the right of a 4-byte number bring its fraction to the same 56-bit scale as that of
  // an 8-byte one.
  std::array<uint8_t, sizeof(uint64_t)> bytes{};
  std::copy_n(number.begin(), std::min(number.size(), bytes.size()), bytes.begin());
  const uint8_t head = std::exchange(bytes[0], 0);
  const auto fraction = loadNumber<uint64_t>(bytes.data(), ByteOrder::BigEndian);
  if (fraction == 0) return 0.0;

  // A fraction of 56 significant bits loses 3. Shifting them out before the conversion truncates,
  // where the conversion alone could round up.
  const int dropped = std::max(int(std::bit_width(fraction)) - mantissaBits, 0);
  const int exponent = 4 * ((head & ~signBit) - excess) - fractionBits + dropped;
  const double magnitude = std::ldexp(double(fraction >> dropped), exponent);
  return (head & signBit) != 0 ? -magnitude : magnitude;
}

}  // namespace zn8
