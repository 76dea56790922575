// Result sets that the driver builds on the client, in the form of a server's query data, so that
// describe, fetch and SQLGetData read them as they read a server's.
#pragma once

#include <cstring>
#include <span>
#include <string_view>

#include "blocks/handles.h"

namespace zn8 {

// One column of a builder's static column table.
struct CLI_frsColumnDef {
  const char* name;
  SqlddType type;  // odd: nullable
  int32_t reserved;
  int32_t length;  // bytes
};

// Allocation failures throw, and the API frame reports them as HY001; nothing else can fail here.

// Builds the description of the columns into `dd`. A code page of 0 stands for the connection's
// local character code page; only character columns take one.
void CLI_frsBuildDescriptor(cliDbc& dbc, std::shared_ptr<dataDescriptor>& dd,
                            std::span<const CLI_frsColumnDef> columns, CodePage codePage = 0);

// Row flag 1 starts a row: the marker that says the row carries no SQLCA goes first.
inline constexpr uint8_t startsRow = 1;
void CLI_frsAppendData(cliClientResultSet& block, ByteView bytes, uint8_t rowFlag);

// Ends the rows and opens a cursor over them: the statement is then an executed query.
void CLI_frsOpenResultSet(cliStmt& stmt);

// Where every builder starts: the statement's block, emptied, with the descriptor of `columns`
// and room for `capacity` bytes. The statement's previous result description is let go.
cliClientResultSet& beginClientResultSet(cliStmt& stmt, std::span<const CLI_frsColumnDef> columns,
                                         size_t capacity);
// What a statement asks of the cursor over rows built for it.
Flags<CursorAttr> clientResultAttributes(const cliStmt& stmt);

// Whether the statement keeps the row of its reply as a result set of the client's: a SELECT INTO
// of a bound package's section, or of a statement given an SQLJ package's identity.
bool keepsReplyRow(const cliStmt& stmt);

// A value's null indicator, where its column has one.
inline constexpr uint8_t valuePresent = 0x00, valueNull = 0xFF;

// Writes a varying text in its wire form at `out`, which has room for it: its count, big-endian,
// then its bytes. Gives where the next value goes.
inline uint8_t* putVaryingText(uint8_t* out, std::string_view text) {
  out[0] = static_cast<uint8_t>(text.size() >> 8);
  out[1] = static_cast<uint8_t>(text.size());
  if (!text.empty()) std::memcpy(out + 2, text.data(), text.size());
  return out + 2 + text.size();
}

// Writes the values of one row in the wire form of the descriptor's types.
class ClientRow {
 public:
  ClientRow() { place(true, false, 1)[0] = 0x00; }  // the data group is present
  ClientRow(const ClientRow&) = delete;
  ClientRow& operator=(const ClientRow&) = delete;

  // Nullable columns take a null as an absent value; a non-nullable column takes no indicator.
  ClientRow& text(std::optional<std::string_view> value, bool nullable = true);
  ClientRow& smallint(std::optional<int16_t> value, bool nullable = true);
  ClientRow& integer(std::optional<int32_t> value, bool nullable = true);
  // A two-byte Boolean: all bits set for true.
  ClientRow& boolean(std::optional<bool> value, bool nullable = true);
  // Fixed-length bytes, as many as the column has.
  ClientRow& fixedBytes(std::optional<ByteView> value, bool nullable = true);

  ByteView bytes() const { return ByteView(bytes_).first(used_); }

 private:
  // Writes the null indicator where the column has one, and makes room for a value of `bytes`
  // after it: where the value goes, or nullptr for a null value.
  uint8_t* place(bool present, bool nullable, size_t bytes) {
    const size_t needed = (nullable ? 1 : 0) + (present ? bytes : 0);
    if (used_ + needed > bytes_.size()) grow(needed);
    uint8_t* out = bytes_.data() + used_;
    used_ += needed;
    if (nullable) *out++ = present ? valuePresent : valueNull;
    return present ? out : nullptr;
  }
  void grow(size_t needed);

  Bytes bytes_;  // written up to used_, and grown ahead of it
  size_t used_ = 0;
};

}  // namespace zn8
