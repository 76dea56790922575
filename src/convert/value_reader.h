// Reading values out of a reply, which comes in windows that may cut a value anywhere.
#pragma once

#include <optional>

#include "convert/byte_order.h"
#include "csm/csm.h"
#include "platform/drda/drda.h"

namespace zn8 {

// Where the windows come from.
struct ReadAccessor {
  Zrc (*pfnGetReadPtr)(zn8UCinterface&, RowData& next);
  void (*pfnAdjBytesRead)(zn8UCinterface&, size_t consumed) = nullptr;
};

struct LobHeader {
  LobMode mode = LobMode::None;
  int64_t byteLength = 0;  // negative when the server does not know it yet
  uint64_t reference = 0;  // for LobMode::Reference

  bool isEmpty() const { return byteLength == 0; }
  size_t inlineBytes() const { return mode == LobMode::Inline ? size_t(byteLength) : 0; }
};

// A view that it hands out lasts until the next read. Once a read has failed, the position in the
// reply is lost.
class ValueReader {
 public:
  // `gathered` receives the values that straddle windows, and keeps its capacity for the next call.
  ValueReader(zn8UCinterface& uci, ReadAccessor accessor, Bytes& gathered)
      : uci_(uci), accessor_(accessor), gathered_(gathered) {}

  // The next `count` bytes in one piece.
  Zrc view(size_t count, ByteView& bytes) {
    if (count > rest_.size()) [[unlikely]]
      return gather(count, bytes);
    bytes = take(count);
    return Zrc::Ok;
  }

  Zrc skip(size_t count) {
    if (count > rest_.size()) [[unlikely]]
      return CLI_boReadBytes({}, count);
    take(count);
    return Zrc::Ok;
  }

  template <class Number>
  Zrc number(Number& value, ByteOrder order) {
    ByteView bytes;
    const Zrc rc = view(sizeof value, bytes);
    if (!failed(rc)) value = loadNumber<Number>(bytes.data(), order);
    return rc;
  }

  // The byte that leads a nullable value or group; it is negative for null. It leads most values,
  // so the window is looked at first.
  Zrc indicator(int8_t& value) {
    if (rest_.empty()) [[unlikely]]
      return number(value, ByteOrder::BigEndian);
    value = int8_t(rest_[0]);
    rest_ = rest_.subspan(1);
    return Zrc::Ok;
  }

  // The data of a value that is no LOB, without its length prefix or terminator.
  Zrc value(WireLayout layout, ByteView& bytes) {
    size_t count = layout.bytes;
    if (layout.kind == WireLayout::Varying) {
      int16_t units = 0;
      if (Zrc rc = number(units, ByteOrder::BigEndian); failed(rc)) return rc;
      if (units < 0) [[unlikely]]
        return refuse("Invalid length prefix = ", uint16_t(units));
      count *= size_t(units);
    } else if (layout.kind != WireLayout::Fixed) {
      return rareValue(layout, bytes);
    }
    return view(count, bytes);
  }

  // The data of a value that is not null, of `unit` bytes or, if `varying`, of a 2-byte count of
  // such units and then the units, after `lead` bytes of null indicator (0 or 1), where the window
  // holds the whole of it. False, having read nothing, for a null, a bad count, or a value that
  // goes on past the window, which value() then reads.
  [[gnu::always_inline]] bool wholeInWindow(size_t lead, bool varying, size_t unit,
                                            ByteView& bytes) {
    const uint8_t* at = rest_.data();
    const size_t size = rest_.size();
    size_t need = lead + (varying ? 2 : unit);
    if (size < need || (lead && int8_t(at[0]) < 0)) return false;
    size_t count = unit;
    if (varying) {
      const auto units = loadNumber<int16_t>(at + lead, ByteOrder::BigEndian);
      if (units < 0) return false;
      count *= size_t(units);
      lead += 2;
      need += count;
      if (size < need) return false;
    }
    bytes = {at + lead, count};
    rest_ = {at + need, size - need};
    return true;
  }

  // Passes over the data of a value that is no LOB.
  Zrc passOver(WireLayout layout) {
    if (layout.kind == WireLayout::Fixed) return skip(layout.bytes);
    ByteView ignored;
    return value(layout, ignored);
  }

  // Leaves the reader at the data of an inline value, and behind any other.
  Zrc lobHeader(const DDEntry& entry, LobHeader& header);
  // As much of the next `most` bytes as lies in one window.
  Zrc piece(size_t most, ByteView& bytes);
  // Consumes `consume` bytes, and copies the first of them into `to`.
  Zrc CLI_boReadBytes(ByteSpan to, size_t consume);
  // The SQLCA group that leads a row, if it has one.
  Zrc rowSqlca(const dataDescriptor& dd, std::optional<sqlca>& ca);
  // Passes over the null indicator of a group that is absent, as the SQLCA of most rows is. False,
  // with nothing read, when the group is present or the window holds nothing more.
  bool skipAbsentGroup() {
    if (rest_.empty() || int8_t(rest_[0]) >= 0) return false;
    take(1);
    return true;
  }

  // Goes on from `at`, within what is left of the window: a walk that read on by itself, from
  // `unread`, gives back where it stands.
  void passTo(const uint8_t* at) { rest_ = {at, size_t(rest_.data() + rest_.size() - at)}; }

  // Makes sure that `unread` begins with the next byte.
  Zrc fill() { return rest_.empty() ? refill() : Zrc::Ok; }
  ByteView unread() const { return rest_; }
  // The whole window that is being read.
  ByteView window() const { return window_.bytes; }
  uint32_t bufferNumber() const { return window_.iCDBNumber; }
  // Goes on from a place that was noted earlier.
  void resumeAt(ByteView bytes) { rest_ = window_.bytes = bytes; }
  // Reports what has been consumed of the present window.
  void finish();

  bool hasFailed() const { return failed_; }
  // Logs a field that makes no sense and gives up on the reply.
  Zrc refuse(std::string_view what, int64_t value);

 private:
  ByteView take(size_t count) {
    const ByteView bytes = rest_.first(count);
    rest_ = rest_.subspan(count);
    return bytes;
  }
  Zrc refill();
  Zrc gather(size_t count, ByteView& bytes);
  Zrc rareValue(WireLayout layout, ByteView& bytes);
  Zrc terminatedValue(size_t limit, ByteView& bytes);
  Zrc lobLength(size_t headerSize, LobHeader& header);

  zn8UCinterface& uci_;
  ReadAccessor accessor_;
  Bytes& gathered_;
  RowData window_;
  ByteView rest_;
  bool failed_ = false;
};

// The value of a 4- or 8-byte hexadecimal floating-point number; surplus bits are dropped.
double CLI_boShiftDigits(ByteView number);

}  // namespace zn8
