// What the columns rowset knows of the base tables behind a result: for each result column its
// base schema, table and column, and whether that column belongs to a key of its table whose
// columns the result holds whole. Key discovery marks the keys; the row writer reads the marks.
#pragma once

#include <array>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

#include "blocks/handles.h"
#include "diag/diag.h"

namespace zn8 {

// The connection's code page of the application's 8-bit text, another for the scope's life:
// names go to and come from the server's catalog, and land in the rowset, in that code page.
class ApplicationCodePage {
 public:
  ApplicationCodePage(cliDbc& dbc, std::optional<CodePage> page)
      : dbc_(dbc), saved_(dbc.cpLocalChar) {
    if (page) dbc.cpLocalChar = *page;
  }
  ~ApplicationCodePage() { dbc_.cpLocalChar = saved_; }
  ApplicationCodePage(const ApplicationCodePage&) = delete;
  ApplicationCodePage& operator=(const ApplicationCodePage&) = delete;

 private:
  cliDbc& dbc_;
  CodePage saved_;
};

// Names are UTF-8 in fixed fields: at most 128 bytes and their terminator.
inline constexpr size_t oledbNameField = 129;
using OleDbName = std::array<char, oledbNameField>;

// Copies `text` into a name field, cut at a character boundary so that it fits.
void copyName(OleDbName& field, std::string_view text);
inline std::string_view nameOf(const OleDbName& field) { return field.data(); }

// A singly linked list whose nodes come from blocks of 20, the first of them part of the list, so
// that a list of up to 20 elements allocates nothing. An element is linked at the front, so a walk
// runs from the most recently added element to the first.
template <class T>
class OleDbList {
 public:
  static constexpr size_t nodesPerBlock = 20;

  // A block that cannot be allocated posts HY001 on `diag`.
  explicit OleDbList(cliDiagArea& diag) : diag_(&diag) {}
  OleDbList(const OleDbList&) = delete;
  OleDbList& operator=(const OleDbList&) = delete;

  // False when a block could not be allocated; the list is then as it was.
  bool add(T value) {
    if (current_->used == nodesPerBlock) {
      Owned<Block> block;
      try {
        block = make<Block>();
      } catch (const std::bad_alloc&) {
        fail(*diag_, Msg::OutOfMemory);
        return false;
      }
      block->next = std::move(first_.next);
      first_.next = std::move(block);
      current_ = first_.next.get();
    }
    Node& node = current_->nodes[current_->used++];
    node.value = std::move(value);
    node.next = head_;
    head_ = &node;
    ++count_;
    return true;
  }

  size_t size() const { return count_; }
  cliDiagArea& diagnostics() const { return *diag_; }
  // The blocks that were allocated beyond the first.
  size_t extraBlocks() const {
    size_t blocks = 0;
    for (const Block* block = first_.next.get(); block; block = block->next.get()) ++blocks;
    return blocks;
  }

  // The first element, in list order, for which `matches` holds; null when there is none.
  template <class Predicate>
  T* find(Predicate&& matches) {
    for (Node* node = head_; node; node = node->next)
      if (matches(node->value)) return &node->value;
    return nullptr;
  }
  template <class Visit>
  void forEach(Visit&& visit) {
    for (Node* node = head_; node; node = node->next) visit(node->value);
  }
  template <class Visit>
  void forEach(Visit&& visit) const {
    for (const Node* node = head_; node; node = node->next) visit(node->value);
  }

 private:
  struct Node {
    Node* next = nullptr;
    T value{};
  };
  struct Block {
    std::array<Node, nodesPerBlock> nodes{};
    Owned<Block> next;
    size_t used = 0;
  };

  Block first_;
  Block* current_ = &first_;
  Node* head_ = nullptr;
  size_t count_ = 0;
  cliDiagArea* diag_;
};

struct OleDbKeyColumn {
  OleDbName name{};
  uint8_t isKey = 0;     // belongs to the key found for its table
  int64_t useCount = 0;  // result columns that have asked whether it is a key
};

// A group's two names back to back: schema and table of a base table, or the qualifier and name
// of an index.
struct OleDbNamePair {
  OleDbName qualifier{};
  OleDbName name{};
  bool operator==(const OleDbNamePair& other) const {
    return nameOf(qualifier) == nameOf(other.qualifier) && nameOf(name) == nameOf(other.name);
  }
};
static_assert(sizeof(OleDbNamePair) == 2 * oledbNameField);

// The columns of one base table, or of one unique index while the keys are looked for.
struct OleDbColumnGroup {
  OleDbColumnGroup(cliDiagArea& diag, const OleDbNamePair& groupNames)
      : columns(diag), names(groupNames) {}

  OleDbKeyColumn* findColumn(std::string_view name) {
    return columns.find([&](const OleDbKeyColumn& item) { return nameOf(item.name) == name; });
  }
  bool addColumn(std::string_view name) {
    OleDbKeyColumn item;
    copyName(item.name, name);
    return columns.add(item);
  }

  OleDbList<OleDbKeyColumn> columns;
  OleDbNamePair names;
};

struct OleDbBaseTable : OleDbColumnGroup {
  using OleDbColumnGroup::OleDbColumnGroup;

  // A key of the table whose columns are all among the result's was found and marked.
  uint8_t keyComplete = 0;

  // Forgets every mark: the key that was being checked is not wholly in the result.
  void clearKeys() {
    columns.forEach([](OleDbKeyColumn& item) { item.isKey = 0; });
    keyComplete = 0;
  }
};

using OleDbIndexGroups = OleDbList<Owned<OleDbColumnGroup>>;

// The base tables of a result, from the extended entries of its description. It lives for one
// columns-rowset call.
struct OleDbBaseTableList {
  OleDbBaseTableList(cliStmt& sourceStmt, cliStmt& workStmt, const dataDescriptor& description)
      : tables(sourceStmt.diag), source(sourceStmt), work(workStmt), descriptor(description) {}

  OleDbBaseTable* findTable(const OleDbNamePair& names) {
    Owned<OleDbBaseTable>* found =
        tables.find([&](const Owned<OleDbBaseTable>& table) { return table->names == names; });
    return found ? found->get() : nullptr;
  }

  OleDbList<Owned<OleDbBaseTable>> tables;
  cliStmt& source;  // whose result is described
  cliStmt& work;    // on which the catalog is asked for the keys
  const dataDescriptor& descriptor;
};

// The names of result column `index` (from 0) as the columns rowset reports them: UTF-8, the
// schema without its trailing blanks, and the column's own name where it has no base column,
// unless the server made that name up. A name that cannot be converted posts on the source
// statement and ends with its code.
struct OleDbBaseNames {
  OleDbName schema{};
  OleDbName table{};
  OleDbName column{};
};
SQLRETURN CLI_oledbBaseNamesOf(cliStmt& source, const dataDescriptor& description, size_t index,
                               OleDbBaseNames& names);

// Makes the list and fills it. A failure while filling leaves what was listed before it, with
// its diagnostic on the source statement.
Owned<OleDbBaseTableList> CLI_oledbBuildBaseTableList(cliStmt& source, cliStmt& work,
                                                      const dataDescriptor& description);
// 0 when every column was listed, the converter's code, or -1 when memory ran out.
SQLRETURN CLI_oledbFillBaseTableList(OleDbBaseTableList& list);

// The listed column of that base table, or null. Names compare byte for byte.
OleDbKeyColumn* CLI_oledbFindKeyColumn(OleDbBaseTableList& list, std::string_view schema,
                                       std::string_view table, std::string_view column);
// Whether the column is a key column that no earlier result column has claimed; every ask of a
// key column counts, so a key column selected twice is a key only the first time.
bool CLI_oledbIsKeyColumnFirstUse(OleDbBaseTableList& list, std::string_view schema,
                                  std::string_view table, std::string_view column);

// Adds an index's column to the group of that index, making the group when it is the index's
// first. False when memory ran out or the index already has the column.
bool CLI_oledbAddIndexColumn(OleDbIndexGroups& groups, const OleDbNamePair& names,
                             const OleDbKeyColumn& item);
// Marks the index's columns as the table's key when the table lists every one of them; otherwise
// clears every mark of the table and answers false.
bool CLI_oledbMarkIndexKey(OleDbBaseTable& table, OleDbColumnGroup& index);

// Key discovery, on the list's work statement: the primary key of each table, then the unique
// indexes of the tables still without a key. 0, or the failing request's code (or -1).
SQLRETURN CLI_oledbFindPrimaryKeys(OleDbBaseTableList& list);
SQLRETURN CLI_oledbFindUniqueIndexKeys(OleDbBaseTableList& list);
SQLRETURN CLI_oledbFindKeyColumns(OleDbBaseTableList& list);

}  // namespace zn8
