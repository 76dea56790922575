// Closes a cursor at the server, and so frees its locks, once the end of its data has arrived.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "csm/internal.h"

namespace zn8 {
namespace {

// An SQLCA's SQLCODE, its first field, from its four bytes read as one word.
int32_t sqlcodeOf(const uint8_t* bytes, ByteOrder order) {
  static_assert(std::endian::native == std::endian::little);
  uint32_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  if (order != ByteOrder::LittleEndian) word = __builtin_bswap32(word);
  return static_cast<int32_t>(word);
}

// The layouts of the result's columns, for the walk of rows in hand: none where a column's
// values are not told by their layout alone, or where there are more columns than the room holds.
struct RowLayouts {
  static constexpr size_t mostColumns = 32;

  explicit RowLayouts(const dataDescriptor* described) {
    if (!described || described->size() > mostColumns) return;
    for (const DDEntry& entry : described->entries) {
      const WireLayout layout = wireLayout(entry);
      if (layout.kind != WireLayout::Fixed && layout.kind != WireLayout::Varying) return;
      layouts[columns] = layout;
      nullable[columns++] = isNullable(entry.type);
    }
    walks = true;
  }

  std::array<WireLayout, mostColumns> layouts;
  std::array<bool, mostColumns> nullable{};
  size_t columns = 0;
  bool walks = false;
};

// Steps through the rows that no fetch has read yet. Each step fails where the data stop.
class RowWalker {
 public:
  explicit RowWalker(const CCB& ccb) : ccb_(ccb), at_(ccb.reader) {}

  // Takes `count` bytes, and copies them if given a place. The rest of the buffer at hand is kept,
  // so that a buffer is looked up once.
  bool take(size_t count, uint8_t* into = nullptr) {
    while (count > 0) {
      if (rest_.empty() && (rest_ = dataAt(ccb_, at_)).empty()) return false;
      const size_t taken = std::min(count, rest_.size());
      if (into) into = std::copy_n(rest_.begin(), taken, into);
      rest_ = rest_.subspan(taken);
      at_.offset += taken;
      count -= taken;
    }
    return true;
  }

  // Reads the indicator that leads a nullable group or value.
  bool readPresence(bool& present) {
    uint8_t indicator = 0;
    if (!take(1, &indicator)) return false;
    present = static_cast<int8_t>(indicator) >= 0;
    return true;
  }

  // Reads an SQLCA's SQLCODE, its first field, and leaves the SQLCA to be read whole.
  bool peekSqlcode(ByteOrder order, int32_t& sqlcode) const {
    uint8_t bytes[sizeof(int32_t)] = {};
    if (!RowWalker(*this).take(sizeof bytes, bytes)) return false;
    sqlcode = sqlcodeOf(bytes, order);
    return true;
  }

  // Steps over the plain rows that lie whole in the buffer at hand (no SQLCA of their own, a data
  // group, each value's end told by its layout), as a catalog's answer that came with its call is
  // made of, without copying a byte; it stops at the first other row, which the steps above read.
  void skipRowsInHand(const RowLayouts& plan) {
    constexpr size_t lead = 2;  // the null indicators of the row's SQLCA and of its data
    if (rest_.empty()) rest_ = dataAt(ccb_, at_);
    size_t row = 0;
    while (rest_.size() - row >= lead && int8_t(rest_[row]) < 0 && int8_t(rest_[row + 1]) >= 0) {
      size_t at = row + lead;
      ByteView value;
      for (size_t i = 0; i < plan.columns; ++i) {
        if (walkValue(rest_, at, plan.layouts[i], plan.nullable[i], value) == WireValue::Short) {
          at = 0;
          break;
        }
      }
      if (at == 0) break;
      row = at;
    }
    rest_ = rest_.subspan(row);
    at_.offset += row;
  }

  bool skipDataGroup() {
    bool present = false;
    if (!readPresence(present)) return false;
    return !present || std::ranges::all_of(ccb_.pResultDD->entries,
                                           [this](const DDEntry& entry) { return skip(entry); });
  }

 private:
  bool skip(const DDEntry& column) {
    bool present = true;
    if (isNullable(column.type) && !readPresence(present)) return false;
    if (!present) return true;

    const WireLayout layout = wireLayout(column);
    uint8_t count[2] = {};
    switch (layout.kind) {
      case WireLayout::Fixed: return take(layout.bytes);
      case WireLayout::Varying:
        return take(2, count) && take(size_t(count[0] << 8 | count[1]) * layout.bytes);
      case WireLayout::ShortVarying: return take(1, count) && take(count[0]);
      case WireLayout::NulTerminated:
        while (take(1, count)) {
          if (count[0] == 0) return true;
        }
        return false;
      default: return false;
    }
  }

  const CCB& ccb_;
  DataPosition at_;
  ByteView rest_;  // of the buffer of `at_`, from `at_` on
};

// Whether the rows that no fetch has read yet end with the end of the data.
Zrc findEndOfData(zn8UCinterface& uci, const CCB& ccb, bool& found) {
  found = false;
  RowWalker walker(ccb);
  const RowLayouts plan(ccb.pResultDD.get());
  const auto read = [&](ByteSpan into) {
    return walker.take(into.size(), into.data()) ? Zrc::Ok : Zrc::NoMoreRows;
  };
  for (bool hasSqlca = false;;) {
    if (plan.walks) walker.skipRowsInHand(plan);
    if (!walker.readPresence(hasSqlca)) break;
    if (hasSqlca) {
      // The end of the data is told by its SQLCODE alone, which spares the close a reading of
      // the whole SQLCA with its texts.
      int32_t sqlcode = 0;
      if (walker.peekSqlcode(ccb.pResultDD->byteOrder, sqlcode) && sqlcode == Sqlcode::noData) {
        found = true;
        return Zrc::Ok;
      }
      sqlca ca = emptySqlca();
      const Zrc rc = sqljClientBoParseDrdaSqlca(uci, *ccb.pResultDD, ca, read);
      if (failed(rc)) return isEndOfData(rc) ? Zrc::Ok : rc;
      if (ca.sqlcode == Sqlcode::noData) {
        found = true;
        return Zrc::Ok;
      }
    }
    if (!walker.skipDataGroup()) break;
  }
  return Zrc::Ok;
}

// Whether the end of the data is what the reader stands on, where that lies in the buffer at hand,
// as after the last row of a result that came whole: an SQLCA that ends the data, told by its
// indicator and its SQLCODE. Anything else is for the walk.
bool endsAtReader(const CCB& ccb) {
  constexpr size_t told = 1 + sizeof(int32_t);
  const CDB* buffer =
      ccb.reader.inserted ? nullptr : ccb.receivedData.findFirst(ccb.reader.iCDBNumber);
  if (!buffer || buffer->data.size() < told || ccb.reader.offset > buffer->data.size() - told)
    return false;
  const uint8_t* at = buffer->data.data() + ccb.reader.offset;
  return int8_t(at[0]) >= 0 && sqlcodeOf(at + 1, ccb.pResultDD->byteOrder) == Sqlcode::noData;
}

}  // namespace

Zrc csmCloseIfEndFound(zn8UCinterface& uci, CCB& ccb) {
  if (ccb.bfState.any({CursorState::Closed, CursorState::HasLobs}) ||
      ccb.bfAttributes.any({CursorAttr::Scrollable, CursorAttr::EarlyClose})) {
    return Zrc::Ok;
  }
  ccb.stateChanged();
  ccb.bfState2.set({CursorState2::CloseAtEnd, CursorState2::EndSearched});
  bool found = false;
  if (const Zrc rc = findEndOfData(uci, ccb, found); failed(rc)) return rc;
  return found ? csmSendCloseQuery(uci, ccb) : Zrc::Ok;
}

bool csmEndOfDataReceived(zn8UCinterface& uci, const CCB& ccb) {
  if (ccb.is(CursorState::EndOfData)) return true;
  if (ccb.bfState.any({CursorState::Closed, CursorState::HasLobs}) || ccb.isScrollable())
    return false;
  if (endsAtReader(ccb)) return true;
  bool found = false;
  return !failed(findEndOfData(uci, ccb, found)) && found;
}

bool csmStepToEndInHand(zn8UCinterface& uci, CCB& ccb) {
  if (ccb.iStepLimitAt != ccb.iStateChanges) csmHoldStepLimit(ccb);
  // A limit of rows ends the cursor before its data does, and the rows that a server sent end with
  // an SQLCA of its own, which the general path reads.
  if (ccb.iStepLimit == 0 || ccb.iMaxRows != 0 || !ccb.is(CursorState::ClientBuilt) ||
      ccb.iNextBindout < 1 || !endsAtReader(ccb))
    return false;
  // As csmFetch() leaves a forward fetch of one row that binds none: the rowset begins after the
  // last row and is empty, the end noted, the buffers before the reader's let go of. The reader
  // stays on the end, where any later fetch meets it again.
  ccb.stateChanged();
  uci.replyInfo.clear();
  ccb.fetchHistory[0] = {FetchType::Next, 0, 1};
  ccb.fetchHistory[1] = {};
  ccb.iFreeRefRequests = 0;
  ccb.pColumnCache.clear();
  ccb.bfState.clear(CursorState::OnOneRow);
  ccb.bfState2.clear({CursorState2::ReachesInsertedRows, CursorState2::MeasureOnly});
  ccb.receivedData.releaseBefore(ccb.reader.iCDBNumber);
  ccb.iCurrentRow = 0;
  ccb.iServerRowInRowset = 0;
  // The bind-out that met the end counted the rowset's room as delivered.
  ++ccb.iRowsDelivered;
  ccb.iRowSetSize = 0;
  ccb.iRowSetStart = afterLastRow;
  ccb.iNextBindout = afterLastRow;
  ccb.iLobValuesLeft = 0;
  ccb.bfState.set(CursorState::ServerMoved);
  ccb.bfState2.set(CursorState2::FetchedToEnd);
  return true;
}

Zrc csmCloseIfEndReceived(zn8UCinterface& uci, CCB& ccb, Flags<CursorAttr> requested) {
  const bool heldBlockCursor = requested.all({CursorAttr::WithHold, CursorAttr::BlockedRows}) &&
                               !requested.has(CursorAttr::Scrollable);
  return heldBlockCursor ? csmCloseIfEndFound(uci, ccb) : Zrc::Ok;
}

}  // namespace zn8
