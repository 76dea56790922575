// Result sets built on the client: their description, their rows and the cursor over them.
#include "request/client_result.h"

#include <cstring>

#include "convert/byte_order.h"
#include "convert/convert.h"
#include "csm/csm.h"
#include "request/internal.h"

namespace zn8 {

namespace {

// The entry of a column, its characters in `characters`.
DDEntry entryOf(const cliDbc& dbc, const CLI_frsColumnDef& column, CodePage characters) {
  const bool hasCodePage = typeDesc(dbc, column.type).flags.has(TypeFlag::HasLength);
  return {.type = column.type,
          .length = static_cast<uint32_t>(column.length),
          .ccsid = static_cast<uint16_t>(hasCodePage ? characters : 0)};
}

CodePageSet codePagesOf(const cliDbc& dbc) {
  return dbc.pConHandle ? dbc.pConHandle->codePages : CodePageSet{};
}

// Whether `dd`, built here, describes `columns` as they would be built now: a builder that gives
// the columns of its last result again, as a catalog function called again does, keeps it.
bool describesColumns(const cliDbc& dbc, const dataDescriptor& dd,
                      std::span<const CLI_frsColumnDef> columns) {
  if (dd.size() != columns.size() || dd.extended.size() != columns.size() ||
      dd.codePages != codePagesOf(dbc))
    return false;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (dd.entries[i] != entryOf(dbc, columns[i], dbc.cpLocalChar) ||
        dd.extended[i].name != columns[i].name)
      return false;
  }
  return true;
}

}  // namespace

void CLI_frsBuildDescriptor(cliDbc& dbc, std::shared_ptr<dataDescriptor>& dd,
                            std::span<const CLI_frsColumnDef> columns, CodePage codePage) {
  auto built = makeShared<dataDescriptor>();
  built->codePages = codePagesOf(dbc);
  const CodePage characters = codePage != 0 ? codePage : dbc.cpLocalChar;
  built->entries.reserve(columns.size());
  built->extended.reserve(columns.size());
  for (const CLI_frsColumnDef& column : columns) {
    built->entries.push_back(entryOf(dbc, column, characters));
    built->extended.emplace_back().name = column.name;  // in place: a move costs as much
  }
  built->describeLevel = DescribeLevel::Standard;
  built->nameCodePage = cpUtf8;  // the names are plain ASCII
  built->byteOrder = ByteOrder::LittleEndian;
  dd = std::move(built);
}

void CLI_frsAppendData(cliClientResultSet& block, ByteView bytes, uint8_t rowFlag) {
  Bytes& buffer = block.buffer;
  // Grows by what is needed and one byte for the row marker, not by doubling.
  if (buffer.size() + bytes.size() >= buffer.capacity())
    buffer.reserve(buffer.capacity() + bytes.size() + 1);
  if (rowFlag == startsRow) buffer.push_back(0xFF);
  buffer.insert(buffer.end(), bytes.begin(), bytes.end());
}

Flags<CursorAttr> clientResultAttributes(const cliStmt& stmt) {
  const cliStmtOptions& options = stmt.stmtOptions;
  return cursorKindOf(options).word | options.stmtDefaultWord;
}

cliClientResultSet& beginClientResultSet(cliStmt& stmt, std::span<const CLI_frsColumnDef> columns,
                                         size_t capacity) {
  csmDropCursor(stmt);  // a closed cursor may still read the old rows
  stmt.pResultDD.reset();
  stmt.pDescribeDD.reset();
  if (!stmt.pClientResultSet) stmt.pClientResultSet = make<cliClientResultSet>();
  cliClientResultSet& block = *stmt.pClientResultSet;
  std::shared_ptr<dataDescriptor> last = std::move(block.pDD);
  block = {};
  // The last description is kept only where nothing else holds it any longer.
  if (last && last.use_count() == 1 && describesColumns(*stmt.pDbcInfo, *last, columns))
    block.pDD = std::move(last);
  else
    CLI_frsBuildDescriptor(*stmt.pDbcInfo, block.pDD, columns);
  block.cursorAttributes = clientResultAttributes(stmt);
  block.buffer.reserve(capacity);
  return block;
}

void CLI_frsOpenResultSet(cliStmt& stmt) {
  cliClientResultSet& block = *stmt.pClientResultSet;
  zn8UCinterface& uci = *stmt.pDbcInfo->pConHandle;
  drdaAppendEndOfData(block.buffer, *block.pDD);
  CCB& ccb = csmOpenClientResultSet(uci, block.pDD, block.cursorAttributes, block.buffer);
  block.opened = true;
  csmSetCursorOwner(ccb, stmt);
  stmt.stmtOptions.flOpenCursorAttrs =
      CLI_scrolSetCursorAttrs(block.cursorAttributes, ccb.bfAttributes, false);
  stmt.pDescribeDD = block.pDD;
  // A kept SELECT INTO row leaves the statement what it is, so that it runs again.
  if (stmt.sStmtType != StmtType::SelectInto) stmt.sStmtType = StmtType::ClientResultSet;
  stmt.flState.set({cliStmtState::Prepared, cliStmtState::Executed});
  stmt.stmtOptions.sClientLobBuffering = 1;
}

void ClientRow::grow(size_t needed) {
  // A stretch ahead, so that most values are written where there is room already.
  constexpr size_t ahead = 256;
  bytes_.resize(used_ + needed + ahead);
}

ClientRow& ClientRow::text(std::optional<std::string_view> value, bool nullable) {
  const size_t length = value ? value->size() : 0;
  if (uint8_t* out = place(value.has_value(), nullable, 2 + length)) putVaryingText(out, *value);
  return *this;
}

ClientRow& ClientRow::smallint(std::optional<int16_t> value, bool nullable) {
  if (uint8_t* out = place(value.has_value(), nullable, 2)) storeNumber(out, *value);
  return *this;
}

ClientRow& ClientRow::integer(std::optional<int32_t> value, bool nullable) {
  if (uint8_t* out = place(value.has_value(), nullable, 4)) storeNumber(out, *value);
  return *this;
}

ClientRow& ClientRow::boolean(std::optional<bool> value, bool nullable) {
  if (uint8_t* out = place(value.has_value(), nullable, 2))
    std::memset(out, *value ? 0xFF : 0x00, 2);
  return *this;
}

ClientRow& ClientRow::fixedBytes(std::optional<ByteView> value, bool nullable) {
  const size_t length = value ? value->size() : 0;
  if (uint8_t* out = place(value.has_value(), nullable, length); out && length > 0)
    std::memcpy(out, value->data(), length);
  return *this;
}

}  // namespace zn8
