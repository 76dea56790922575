// The base tables of a result and their key marks: filling them from the description's extended
// entries, the lookups of the row writer, and the index groups of key discovery.
#include "oledb/key_columns.h"

#include "platform/nls/nls.h"
#include "platform/text.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

// A UTF-8 text cut to `bytes` without splitting a character.
std::string_view cutAtCharacter(std::string_view text, size_t bytes) {
  if (text.size() <= bytes) return text;
  // text[end] is the first byte left out; while it is a continuation byte the cut would fall
  // inside a character, so it moves back. With a limit of 128 and a two-byte character at bytes
  // 127 and 128, end goes from 128 to 127 and the whole character is dropped.
  size_t end = bytes;
  while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string_view withoutTrailingBlanks(std::string_view text) {
  const size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

// Converts a name of the description into a field; an empty name needs no conversion.
bool convertName(std::string_view name, CodePage source, OleDbName& field) {
  if (name.empty()) {
    field[0] = '\0';
    return true;
  }
  // A failed conversion leaves the field as it was. The cut to the field's size comes after it, in
  // copyName, because the UTF-8 form can be longer than the source.
  const std::optional<String> converted = convertText(name, source, cpUtf8);
  if (!converted) return false;
  copyName(field, *converted);
  return true;
}

void traceFailure(const char* what, std::string_view detail) {
  if (isTracing()) traceNote(what, detail);
}

}  // namespace

// Bytes behind the terminator keep their old content, so fields are to be compared through nameOf,
// not as whole arrays.
void copyName(OleDbName& field, std::string_view text) {
  const std::string_view kept = cutAtCharacter(text, oledbNameField - 1);
  // An empty view may have a null data pointer, which memcpy must not be given.
  if (!kept.empty()) std::memcpy(field.data(), kept.data(), kept.size());
  field[kept.size()] = '\0';
}

SQLRETURN CLI_oledbBaseNamesOf(cliStmt& source, const dataDescriptor& description, size_t index,
                               OleDbBaseNames& names) {
  const ExtendedDDInfo* found = sqlddGetExtendedDDEntry(description, index);
  const ExtendedDDInfo& info = found ? *found : noExtendedInfo();
  const CodePage page = description.nameCodePage != 0 ? description.nameCodePage : cpUtf8;
  std::string_view column = info.baseColumnName;
  // An unnamed column without a base column keeps an empty name.
  if (column.empty() && !info.unnamed) column = info.name;
  // The conversions stop at the first failure, so on an error the names may be filled only in
  // part.
  const bool converted = convertName(info.schemaName, page, names.schema) &&
                         convertName(info.baseTableName, page, names.table) &&
                         convertName(column, page, names.column);
  if (!converted) return fail(source.diag, Msg::UnexpectedFailure);
  copyName(names.schema, withoutTrailingBlanks(nameOf(names.schema)));
  return SQL_SUCCESS;
}

Owned<OleDbBaseTableList> CLI_oledbBuildBaseTableList(cliStmt& source, cliStmt& work,
                                                      const dataDescriptor& description) {
  // The list keeps references to both statements and to the description, so all three must outlive
  // it.
  auto list = make<OleDbBaseTableList>(source, work, description);
  CLI_oledbFillBaseTableList(*list);  // what was listed before a failure still serves
  return list;
}

SQLRETURN CLI_oledbFillBaseTableList(OleDbBaseTableList& list) {
  for (size_t index = 0; index < list.descriptor.size(); ++index) {
    OleDbBaseNames names;
    if (const SQLRETURN rc = CLI_oledbBaseNamesOf(list.source, list.descriptor, index, names);
        failed(rc)) {
      return rc;
    }
    OleDbNamePair tableNames;
    tableNames.qualifier = names.schema;
    tableNames.name = names.table;
    OleDbBaseTable* table = list.findTable(tableNames);
    if (!table) {
      Owned<OleDbBaseTable> added;
      try {
        added = make<OleDbBaseTable>(list.source.diag, tableNames);
      } catch (const std::bad_alloc&) {
        fail(list.source.diag, Msg::OutOfMemory);
        traceFailure("Base table not listed", nameOf(names.table));
        return SQL_ERROR;
      }
      // The column goes in while the table is still owned here; a table is thus never listed
      // without a column.
      if (!added->addColumn(nameOf(names.column))) return SQL_ERROR;
      if (!list.tables.add(std::move(added))) return SQL_ERROR;
      continue;
    }
    // A base column selected twice is listed once; the row writer counts its uses.
    if (table->findColumn(nameOf(names.column))) continue;
    if (!table->addColumn(nameOf(names.column))) {
      traceFailure("Base column not listed", nameOf(names.column));
      return SQL_ERROR;
    }
  }
  return SQL_SUCCESS;
}

OleDbKeyColumn* CLI_oledbFindKeyColumn(OleDbBaseTableList& list, std::string_view schema,
                                       std::string_view table, std::string_view column) {
  // The schema and table pass through the same cut as the listed names. The schema must come
  // without trailing blanks, since the list holds it that way and the comparison is exact.
  OleDbNamePair names;
  copyName(names.qualifier, schema);
  copyName(names.name, table);
  OleDbBaseTable* found = list.findTable(names);
  if (!found) {
    if (isTracing()) traceNote("Key lookup finds no table", concat(schema, ".", table));
    return nullptr;
  }
  return found->findColumn(column);
}

bool CLI_oledbIsKeyColumnFirstUse(OleDbBaseTableList& list, std::string_view schema,
                                  std::string_view table, std::string_view column) {
  OleDbKeyColumn* item = CLI_oledbFindKeyColumn(list, schema, table, column);
  // An ask made before the column is marked isn't counted, so it doesn't use up the first use.
  if (!item || item->isKey == 0) return false;
  return item->useCount++ == 0;
}

bool CLI_oledbAddIndexColumn(OleDbIndexGroups& groups, const OleDbNamePair& names,
                             const OleDbKeyColumn& item) {
  Owned<OleDbColumnGroup>* found =
      groups.find([&](const Owned<OleDbColumnGroup>& group) { return group->names == names; });
  if (found) {
    OleDbColumnGroup& group = **found;
    // A repeated column gets the same answer as exhausted memory, but posts no diagnostic.
    if (group.findColumn(nameOf(item.name))) return false;
    return group.columns.add(item);
  }
  Owned<OleDbColumnGroup> group;
  cliDiagArea& diag = groups.diagnostics();
  try {
    group = make<OleDbColumnGroup>(diag, names);
  } catch (const std::bad_alloc&) {
    fail(diag, Msg::OutOfMemory);
    traceFailure("Index not listed", nameOf(names.name));
    return false;
  }
  // The group is linked only once it holds its first column, so a failure leaves no empty group
  // behind.
  return group->columns.add(item) && groups.add(std::move(group));
}

bool CLI_oledbMarkIndexKey(OleDbBaseTable& table, OleDbColumnGroup& index) {
  bool whole = true;
  // The walk can't be broken off, so `whole` turns the remaining visits into no-ops. For an index
  // on A, B and C and a table that lists A and C, C is marked first, B is missing, A is passed
  // over, and clearKeys then takes the mark off C. An index without columns marks nothing and
  // still answers true.
  index.columns.forEach([&](const OleDbKeyColumn& indexColumn) {
    if (!whole) return;
    OleDbKeyColumn* item = table.findColumn(nameOf(indexColumn.name));
    if (!item) {
      whole = false;
      return;
    }
    item->isKey = 1;
    table.keyComplete = 1;
  });
  // This also drops marks that an earlier key left on the table, so a table whose key is already
  // found should not be passed in again.
  if (!whole) table.clearKeys();
  return whole;
}

}  // namespace zn8
