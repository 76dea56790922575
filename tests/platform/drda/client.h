// The least driver that the protocol layer can work with: it records what the callbacks are given.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/drda/drda.h"
#include "platform/sqlca.h"
#include "support/derby_parameters.h"

namespace zn8::test {

// Integers are given as decimal text; every other value as its bytes, without a length.
using Value = std::optional<std::string>;
using Row = std::vector<Value>;

// Copies taken during the callback, because the next reply overwrites the client's own sqlca and
// reply information.
struct Completion {
  sqlca ca;
  Flags<ReplyInfo> info;
  std::string state() const { return std::string(sqlstateOf(ca)); }
};

// Collects the raw bytes of the query blocks. Fetching appends to unread, and reading moves
// position forward without removing anything, so unread.size() - position is what is still
// available.
struct Cursor : ServerCursor {
  std::string unread;
  size_t position = 0;
  bool closed = false;
};

// Drives the protocol layer and serves as its driver: the public methods fill the inherited
// request fields and call the drda functions, which call back through the table for parameter
// rows, cursors, blocks and completions. What comes back collects in the public fields for the
// tests to check.
class Client : public zn8UCinterface {
 public:
  Client() {
    // These pointers lead into the object itself, so a copied client would still use the first
    // one's table and sqlca.
    callbacks = &table;
    pSqlca = &ca;
    section = &sectionId;
    receiveTimeout = std::chrono::seconds(60);
  }

  Zrc connect(const ConnectParameters& parameters) {
    return sqleUCappConnect(*this, parameters, ca);
  }

  // The SQLSTATE of a statement without parameters.
  std::string run(std::string_view sql) {
    // A statement that the server refuses still returns Ok here; the refusal shows only in the
    // SQLSTATE.
    statementText = sql;
    EXPECT_EQ(drdaExecuteImmediate(*this), Zrc::Ok) << sql;
    return std::string(sqlstateOf(ca));
  }

  // Queues a prepare, for the next request to take along.
  void prepare(std::string_view sql, std::vector<DDEntry> types = {}, std::vector<Row> rows = {}) {
    statementText = sql;
    // The flag is set for this one call. Left on, it would hold back the request that is meant to
    // carry the prepare to the server.
    request.set(RequestFlag::Chain);
    EXPECT_EQ(drdaPrepare(*this, {CursorAttr::WithHold}), Zrc::Ok);
    request.clear(RequestFlag::Chain);
    bind(std::move(types), std::move(rows));
  }

  // Clears the completions, so a prepare queued before this call is counted together with the
  // request that takes it along.
  void bind(std::vector<DDEntry> types, std::vector<Row> rows) {
    parameters.entries.assign(types.begin(), types.end());
    inputDD = &parameters;
    parameterRows = std::move(rows);
    nextRow = 0;
    completions.clear();
  }

  std::vector<Row> query(std::string_view sql) {
    prepare(sql);
    cursors.clear();
    EXPECT_EQ(drdaOpenQuery(*this, {}), Zrc::Ok);
    // The first completion is the one that explains why no cursor was opened.
    if (cursors.empty()) ADD_FAILURE() << sql << ": " << completions.at(0).state();
    return cursors.empty() ? std::vector<Row>() : readAll(0);
  }

  // Reads to the end of the data or to an error, which is left in `rowsEnd`; then closes.
  std::vector<Row> readAll(size_t index) {
    // Tells storeQueryBlock which cursor the fetched blocks belong to.
    current = index;
    Cursor& cursor = cursors.at(index);
    std::vector<Row> rows;
    const auto read = [&](ByteSpan to) {
      while (cursor.unread.size() - cursor.position < to.size()) {
        const size_t had = cursor.unread.size();
        const Zrc rc = drdaFetch(*this, cursor, {});
        // A fetch may report the end and still deliver a last block, so its result matters only
        // when no bytes arrived. The throw leaves readRow from any depth and is caught below.
        if (cursor.unread.size() == had) throw rc;
      }
      std::memcpy(to.data(), &cursor.unread[cursor.position], to.size());
      cursor.position += to.size();
      return Zrc::Ok;
    };
    try {
      while (auto row = readRow(*cursor.pResultDD, read)) rows.push_back(*row);
    } catch (Zrc rc) {
      rowsEnd = ca;
      if (rc == Zrc::EndOfData) rowsEnd.sqlcode = 100;
    }
    // A query that the server has already closed, or whose connection is gone, must not be closed
    // again.
    if (!cursor.closed && drdaIsConnected(*this)) drdaCloseQuery(*this, cursor);
    return rows;
  }

  sqlca ca = emptySqlca();
  sqlca rowsEnd = emptySqlca();
  cliSectionId sectionId{.package = "SYSSH200", .number = 4};
  std::vector<Completion> completions;
  std::vector<sqlca> arrayRows;
  bool wholeArray = false;
  std::vector<Cursor> cursors;
  std::optional<Row> outputValues;
  std::function<Zrc()> beforeValues;  // may fail or suspend a row

 private:
  static Client& of(zn8UCinterface& uci) { return static_cast<Client&>(uci); }

  // Relies on the order of the type constants for the first range; the 8-byte types are outside it
  // and are named one by one.
  static bool isInteger(const DDEntry& entry) {
    const SqlddType type = baseType(entry.type);
    return type <= SQLDD_INT1_LE || type == SQLDD_INT8_BE || type == SQLDD_INT8_LE;
  }

  void write(std::string_view bytes) {
    WriteWindow& window = sqljcWriteGetPtrInt(*this, bytes.size());
    window.next = std::ranges::copy(asBytes(bytes), window.next).out;
  }

  void writeValue(const DDEntry& entry, const Value& value) {
    // The indicator byte is 0 for a value and 0xFF for null, and nothing follows a null. The
    // present function in readRow tests the same sign bit.
    write(std::string(1, value ? '\0' : '\xFF'));
    if (!value) return;
    const WireLayout layout = wireLayout(entry);
    if (isInteger(entry)) {
      // Takes the first bytes of the 64-bit form, which are the low ones on a little-endian
      // machine: 300 in two bytes is 2C 01.
      const auto bytes = std::bit_cast<std::array<char, 8>>(std::stoll(*value));
      return write({bytes.data(), layout.bytes});
    }
    // The length counts characters, not bytes: six bytes in units of two give 00 03. The max
    // guards against dividing by a unit of zero.
    const size_t count = value->size() / std::max(layout.bytes, 1U);
    if (layout.kind == WireLayout::Varying) write(std::string{char(count >> 8), char(count)});
    write(*value);
  }

  Zrc writeRow() {
    // A resumed row has already sent this byte before it was suspended, so it must not be sent
    // twice.
    if (!request.has(RequestFlag::ResumeRow)) write(std::string(1, '\0'));
    // Runs before nextRow advances, so a row that is suspended here is taken again on resuming and
    // not skipped.
    if (const Zrc rc = beforeValues ? beforeValues() : Zrc::Ok; failed(rc)) return rc;
    const Row& row = parameterRows.at(nextRow++);
    for (size_t i = 0; i < row.size(); ++i) writeValue(parameters[i], row[i]);
    return Zrc::Ok;
  }

  // Each row begins with an optional sqlca, then a byte that says whether values follow. An error
  // or a missing row ends the reading with an empty result. A read that can't deliver must throw,
  // since its return value is not looked at.
  std::optional<Row> readRow(const dataDescriptor& dd, FunctionRef<Zrc(ByteSpan)> read) {
    const auto take = [&](size_t count) {
      std::string bytes(count, '\0');
      read({reinterpret_cast<uint8_t*>(bytes.data()), count});
      return bytes;
    };
    const auto present = [&] { return static_cast<int8_t>(take(1)[0]) >= 0; };
    const auto number = [&](size_t size) {
      uint64_t value = 0;
      // Integers arrive with the high byte first, so 01 2C gives 300.
      for (char byte : take(size)) value = value << 8 | static_cast<uint8_t>(byte);
      return value;
    };

    if (present() && failed(sqljClientBoParseDrdaSqlca(*this, dd, rowsEnd, read))) return {};
    if (!present()) return {};
    Row row;
    for (const DDEntry& entry : dd.entries) {
      const WireLayout layout = wireLayout(entry);
      // Unlike in writeValue, only nullable columns have an indicator byte here.
      if (isNullable(entry.type) && !present()) {
        row.emplace_back();
      } else if (isInteger(entry)) {
        row.emplace_back(std::to_string(number(layout.bytes)));
      } else {
        // The two-byte length is read while the argument is computed, so it is consumed before the
        // value that it measures.
        row.emplace_back(take(layout.bytes * (layout.kind == WireLayout::Varying ? number(2) : 1)));
      }
    }
    return row;
  }

  Zrc readOutputValues() {
    outputValues = readRow(*replyDD, [&](ByteSpan to) {
      // Output values must lie whole in the current window; nothing is fetched to complete them.
      if (to.size() > readWindow.left()) throw std::out_of_range("output values");
      std::memcpy(to.data(), readWindow.next, to.size());
      readWindow.next += to.size();
      return Zrc::Ok;
    });
    return Zrc::Ok;
  }

  static constexpr zn8UCcallbackFps makeTable() {
    return {
        .input = [](zn8UCinterface& uci) { return of(uci).writeRow(); },
        .executeBindOut = [](zn8UCinterface& uci) { return of(uci).readOutputValues(); },
        .complete =
            [](zn8UCinterface& uci, Zrc rc) {
              of(uci).completions.push_back({*uci.pSqlca, uci.replyInfo});
              return rc;
            },
        .completeArray =
            [](zn8UCinterface& uci, std::span<const sqlca> rows, bool whole, Zrc rc) {
              of(uci).arrayRows.assign(rows.begin(), rows.end());
              of(uci).wholeArray = whole;
              // Passes the array on as one completion, so tests count it like any other request.
              return uci.callbacks->complete(uci, rc);
            },
        .openCursor =
            [](zn8UCinterface& uci, ServerCursor&& opened) {
              // The index is taken before the push, so it names the new cursor, and the blocks
              // that follow go there.
              of(uci).current = of(uci).cursors.size();
              of(uci).cursors.push_back({std::move(opened)});
              return Zrc::Ok;
            },
        .storeQueryBlock =
            [](zn8UCinterface& uci, Bytes&& block) {
              Cursor& cursor = of(uci).cursors.at(of(uci).current);
              cursor.unread += asText(block);
              cursor.closed = uci.replyInfo.has(ReplyInfo::QueryClosed);
              return Zrc::Ok;
            },
    };
  }

  const zn8UCcallbackFps table = makeTable();
  dataDescriptor parameters;
  std::vector<Row> parameterRows;
  size_t nextRow = 0;
  size_t current = 0;
};

}  // namespace zn8::test
