// The cursor manager on a connection of the protocol layer, with a bind-out that keeps each row's
// values as text, so that tests can follow fetches without the rest of the driver.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "convert/value_reader.h"
#include "csm/csm.h"
#include "platform/drda/drda.h"
#include "platform/sqlca.h"
#include "platform/text.h"

namespace zn8::test {

using BoundValue = std::optional<std::string>;  // the bytes of a value, null, or a number
using BoundRow = std::vector<BoundValue>;

// Opens cursors and fetches from them, keeping each bound row as text. fetch() makes a cursor
// current and sets rowLimit, then csmFetch comes back through the callback table to bindOut(),
// which reads rows into bound and sets rowLimit to the number it completed. The callbacks get only
// the base class and cast it back, so all state between the two sides lies in this object.
class CursorClient : public zn8UCinterface {
 public:
  // The base class now points into this very object, so it must stay where it is: a copy would
  // still refer to the original's table, ca and sectionId.
  CursorClient() {
    callbacks = &table;
    pSqlca = &ca;
    section = &sectionId;
    receiveTimeout = std::chrono::seconds(60);
  }

  Zrc connect(const ConnectParameters& parameters, uint32_t bufferSize = 0) {
    // Set before connecting; 0 leaves the buffer size as it is.
    if (bufferSize != 0) csmSetBufferSize(*this, bufferSize);
    return sqleUCappConnect(*this, parameters, ca);
  }

  // An SQLSTATE.
  std::string run(std::string_view sql) {
    statementText = sql;
    EXPECT_EQ(drdaExecuteImmediate(*this), Zrc::Ok) << sql;
    return std::string(sqlstateOf(ca));
  }

  // Prepares in the next section and opens; the new cursor is current.
  CCB* open(std::string_view sql, Flags<CursorAttr> attributes = {}) {
    // A section for each cursor, so that opening one leaves those already open alone. The first
    // open uses section 4.
    ++sectionId.number;
    statementText = sql;
    // Chained, the prepare goes out together with the open. The flag must be off again before the
    // open, which ends the chain.
    request.set(RequestFlag::Chain);
    EXPECT_EQ(drdaPrepare(*this, {attributes}), Zrc::Ok);
    request.clear(RequestFlag::Chain);
    // Cleared so that a pointer found afterwards belongs to this open. Otherwise a failed open
    // would return the previous cursor.
    pCsrMgrCB = nullptr;
    rowLimit = allRows;
    EXPECT_EQ(drdaOpenQuery(*this, attributes), Zrc::Ok) << sql;
    CCB* ccb = pCsrMgrCB;
    if (!ccb) ADD_FAILURE() << sql << ": " << sqlstateOf(ca) << " " << tokensOf(ca);
    return ccb;
  }

  struct Fetched {
    Zrc rc = Zrc::Ok;
    std::vector<BoundRow> rows;
    int64_t start = 0;  // the rowset's first row
  };

  Fetched fetch(CCB* ccb, FetchType type, int64_t offset, int64_t rows) {
    pCsrMgrCB = ccb;
    // Goes in as the rows wanted and comes back as the rows done.
    rowLimit = rows;
    bound.clear();
    Fetched result;
    result.rc = csmFetch(*this, {type, offset});
    result.rows = bound;
    // The fetch may have closed the cursor and freed its block, so the pointer is looked up before
    // it is followed.
    if (isCursor(ccb)) result.start = ccb->iRowSetStart;
    // A fetch that fails before its bind-out leaves the rows asked for.
    if (!failed(result.rc) || !bound.empty()) {
      EXPECT_EQ(size_t(rowLimit), bound.size());
    }
    return result;
  }

  Fetched next(CCB* ccb, int64_t rows = 1) { return fetch(ccb, FetchType::Next, 0, rows); }

  // Reads with rowsets of `rows` until the data end or a fetch fails.
  std::vector<BoundRow> readAll(CCB* ccb, int64_t rows, Zrc* end = nullptr) {
    std::vector<BoundRow> all;
    for (;;) {
      Fetched got = next(ccb, rows);
      // Rows are added before the result is tested, so a last, short rowset that comes with the
      // end of the data isn't lost.
      all.insert(all.end(), got.rows.begin(), got.rows.end());
      if (failed(got.rc)) {
        if (end) *end = got.rc;
        return all;
      }
      // Measured after each fetch that succeeds and never reset here, so the peak covers all reads
      // of this client.
      if (peakBuffers < receivedBuffers(ccb)) peakBuffers = receivedBuffers(ccb);
    }
  }

  // Compares addresses without following the pointer, so it may be given a cursor that has been
  // closed.
  bool isCursor(const CCB* ccb) const {
    if (!pchain) return false;
    return std::ranges::any_of(pchain->cursors,
                               [&](const auto& each) { return each.get() == ccb; });
  }

  size_t receivedBuffers(const CCB* ccb) const {
    return isCursor(ccb) ? ccb->receivedData.size() : 0;
  }

  sqlca ca = emptySqlca();
  cliSectionId sectionId{.package = "SYSSH200", .number = 3};
  std::vector<sqlca> completions;
  std::vector<BoundRow> bound;  // by the last bind-out
  std::optional<sqlca> rowError;
  size_t peakBuffers = 0;

 private:
  static CursorClient& of(zn8UCinterface& uci) { return static_cast<CursorClient&>(uci); }

  static bool isInteger(const DDEntry& entry) {
    const SqlddType type = baseType(entry.type);
    // Relies on the numbering of the types: the smaller integers come first, up to SQLDD_INT1_LE,
    // and the eight-byte ones lie apart. baseType lets nullable columns match too.
    return type <= SQLDD_INT1_LE || type == SQLDD_INT8_BE || type == SQLDD_INT8_LE;
  }

  Zrc readValue(ValueReader& reader, const DDEntry& entry, BoundRow& row) {
    // Only nullable columns have an indicator on the wire. A negative one means null, and no value
    // bytes follow it.
    if (isNullable(entry.type)) {
      int8_t present = 0;
      if (const Zrc rc = reader.indicator(present); failed(rc)) return rc;
      if (present < 0) {
        row.emplace_back();
        return Zrc::Ok;
      }
    }
    ByteView bytes;
    if (const Zrc rc = reader.value(wireLayout(entry), bytes); failed(rc)) return rc;
    if (!isInteger(entry)) {
      row.emplace_back(std::string(asText(bytes)));
    } else {
      uint64_t value = 0;
      // The first byte is the most significant: 00 00 01 02 gives 258.
      for (const uint8_t byte : bytes) value = value << 8 | byte;  // as the server sends them
      row.emplace_back(std::to_string(value));
    }
    return Zrc::Ok;
  }

  // One row: notes where it begins, then reads its SQLCA group and its values.
  Zrc readRow(ValueReader& reader, const dataDescriptor& dd, csmRowsetEntry* entry, bool keep) {
    // Fill first, so that unread() points at the row's first byte; the position noted next would
    // otherwise be the end of the buffer before it.
    if (const Zrc rc = reader.fill(); failed(rc)) return rc;
    if (entry) *entry = {.pRowData = reader.unread().data(), .iCDBNumber = reader.bufferNumber()};
    std::optional<sqlca> rowCa;
    if (const Zrc rc = reader.rowSqlca(dd, rowCa); failed(rc)) return rc;
    // Code 100 ends the data and a negative code fails the fetch, with the row's SQLCA copied to
    // the connection's. A warning, being positive, lets the row be read on.
    if (rowCa && rowCa->sqlcode == 100) return Zrc::NoMoreRows;
    if (rowCa && rowCa->sqlcode < 0) {
      rowError = *pSqlca = *rowCa;
      return Zrc::SqlcaFilled;
    }
    // The indicator of the row as a whole. Its value isn't used, but it must be read to reach the
    // first column.
    int8_t present = 0;
    if (const Zrc rc = reader.indicator(present); failed(rc)) return rc;
    BoundRow row;
    for (const DDEntry& column : dd.entries) {
      if (const Zrc rc = readValue(reader, column, row); failed(rc)) return rc;
    }
    // A row that isn't kept is still read in full, since that is what moves the reader to the next
    // one.
    if (keep) bound.push_back(std::move(row));
    return Zrc::Ok;
  }

  Zrc bindOut() {
    CCB& ccb = *pCsrMgrCB;
    const bool keep = !ccb.bfState2.has(CursorState2::MeasureOnly);
    ValueReader reader(*this, {csmGetNextRowData}, gathered);
    const int64_t wanted = rowLimit;
    int64_t done = 0;
    Zrc rc = Zrc::Ok;
    // Counts complete rows only: a failure in the third leaves done at 2.
    for (; done < wanted; ++done) {
      const bool rebinding = ccb.is(CursorState::Rebinding);
      // On a rebind the positions are already known and stay untouched. Otherwise the array needs
      // an entry for each row asked for.
      csmRowsetEntry* entry = rebinding ? nullptr : &ccb.pPositionArray[done];
      if (failed(rc = readRow(reader, *replyDD, entry, keep))) break;
    }
    // The order matters: the reader reports what it used, rowLimit takes the rows done, and only
    // then does the cursor manager learn how many bytes remain unread.
    reader.finish();
    rowLimit = done;
    csmPrepareBindOutRows(*this, reader.unread().size());
    return rc;
  }

  static constexpr zn8UCcallbackFps makeTable() {
    return {
        .appBindOut = [](zn8UCinterface& uci) { return of(uci).bindOut(); },
        .complete =
            [](zn8UCinterface& uci, Zrc rc) {
              // Keeps a copy of the SQLCA as it is at each completion, since later requests
              // overwrite it, and passes the result on unchanged.
              of(uci).completions.push_back(*uci.pSqlca);
              return rc;
            },
        .openCursor = csmInitCursor,
        .storeQueryBlock = csmReceiveQueryData,
        .storeLobValue = csmStoreLobData,
    };
  }

  const zn8UCcallbackFps table = makeTable();
  Bytes gathered;
};

}  // namespace zn8::test
