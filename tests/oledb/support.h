// What the OLE DB interface's tests share: a connection to the private server, a consumer's row
// buffer with its bindings, and storage objects that the tests control.
#pragma once

#include <zn8oledb.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/derby.h"
#include "support/odbc.h"

namespace zn8::test {

inline constexpr SQLULEN oleDbApplication = 2;  // of SQL_ATTR_APP_TYPE

// A connection of an environment that says it serves an OLE DB provider, as the provider's does.
struct OleDbConnection : Dbc {
  explicit OleDbConnection(SQLHENV env) : Dbc(env) {
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    SQLSetEnvAttr(env, SQL_ATTR_APP_TYPE, SQLPOINTER(oleDbApplication), 0);
    EXPECT_EQ(driverConnect(*this, Derby::shared().connectionString()), SQL_SUCCESS) << message();
  }
};

inline SQLRETURN run(SQLHDBC dbc, const std::string& sql) {
  Stmt stmt(dbc);
  return SQLExecDirect(stmt, sqlText(sql), SQL_NTS);
}

// A row buffer of the consumer: each binding gets a value part of its own and a length and status
// part, as a provider lays them out.
class ConsumerRow {
 public:
  static constexpr size_t slotBytes = 96;  // value, then length at 80, status at 88

  DBBINDING& bind(DBORDINAL ordinal, DBTYPE type, DBLENGTH maxLength,
                  DBPART parts = DBPART_VALUE | DBPART_LENGTH | DBPART_STATUS) {
    const size_t base = bindings_.size() * slotBytes;
    bindings_.push_back({.iOrdinal = ordinal,
                         .obValue = base,
                         .obLength = base + 80,
                         .obStatus = base + 88,
                         .dwPart = parts,
                         .dwMemOwner = DBMEMOWNER_PROVIDEROWNED,
                         .cbMaxLen = maxLength,
                         .wType = type});
    return bindings_.back();
  }

  // Fills every part with a mark that shows what was not written.
  DBBINDING** prepare() {
    buffer_.assign(bindings_.size() * slotBytes, 0xEE);
    pointers_.clear();
    for (DBBINDING& binding : bindings_) pointers_.push_back(&binding);
    return pointers_.data();
  }

  uint64_t count() const { return bindings_.size(); }
  void* data() { return buffer_.data(); }
  uint8_t* value(size_t i) { return buffer_.data() + bindings_[i].obValue; }
  template <class T>
  T valueAs(size_t i) {
    T v;
    std::memcpy(&v, value(i), sizeof v);
    return v;
  }
  DBSTATUS status(size_t i) {
    DBSTATUS s;
    std::memcpy(&s, buffer_.data() + bindings_[i].obStatus, sizeof s);
    return s;
  }
  DBLENGTH length(size_t i) {
    DBLENGTH l;
    std::memcpy(&l, buffer_.data() + bindings_[i].obLength, sizeof l);
    return l;
  }
  const DBBINDING& binding(size_t i) const { return bindings_[i]; }

 private:
  std::vector<DBBINDING> bindings_;
  std::vector<DBBINDING*> pointers_;
  std::vector<uint8_t> buffer_;
};

// A storage object over bytes that it hands out in pieces of at most `piece`, and that fails its
// Read number `failAt` (from 1) when that is not 0.
struct TestStream {
  ISequentialStream stream{&methods};
  std::string bytes;
  size_t piece = 1u << 20;
  int failAt = 0;
  size_t at = 0;
  int reads = 0;

  static HRESULT read(ISequentialStream* self, void* buffer, uint32_t size, uint32_t* count) {
    auto& s = *reinterpret_cast<TestStream*>(self);
    if (++s.reads == s.failAt) return E_FAIL;
    const size_t n = std::min({size_t(size), s.piece, s.bytes.size() - s.at});
    std::memcpy(buffer, s.bytes.data() + s.at, n);
    s.at += n;
    *count = uint32_t(n);
    // A short piece is allowed; only the end of the bytes is S_FALSE.
    return s.at == s.bytes.size() && n < size ? S_FALSE : S_OK;
  }
  static HRESULT query(ISequentialStream*, const IID*, void**) { return E_NOINTERFACE; }
  static uint32_t reference(ISequentialStream*) { return 1; }
  static HRESULT write(ISequentialStream*, const void*, uint32_t, uint32_t*) { return E_NOTIMPL; }
  static constexpr ISequentialStreamVtbl methods{query, reference, reference, read, write};
};
static_assert(offsetof(TestStream, stream) == 0);

}  // namespace zn8::test
