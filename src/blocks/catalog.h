// What a statement keeps of a result set that the driver built itself.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string_view>

#include "blocks/config.h"
#include "blocks/descr.h"
#include "blocks/server.h"
#include "platform/drda/drda.h"

namespace zn8 {

enum class AppType : int16_t;  // the environment's (blocks/handles.h)

// Which catalog function is asking, for the option items that only some of them send; each has an
// option string of its own.
enum class CatalogFunction : uint8_t {
  Tables,
  Columns,
  Statistics,
  SpecialColumns,
  PrimaryKeys,
  ForeignKeys,
  TablePrivileges,
  ColumnPrivileges,
  Procedures,
  ProcedureColumns,
};
inline constexpr size_t catalogFunctions = size_t(CatalogFunction::ProcedureColumns) + 1;

// The rows of a result set that no server sent, in the form of a server's query data. The cursor
// reads them where they lie, so the block lives as long as the statement.
struct cliClientResultSet {
  Flags<CursorAttr> cursorAttributes;  // asked of the cursor that opens over the rows
  std::shared_ptr<dataDescriptor> pDD;
  Bytes buffer;
  // The LOB values that followed a kept reply row, in their order, for the cursor over the row.
  Vector<LobBytes> following;
  bool opened = false;
};

// A value of a catalog call's parameter, where its binding points.
struct cliCatalogValue {
  String text;
  SQLLEN indicator = 0;
  int16_t number = 0;
};

// How a parameter of a catalog call is bound: a call that binds it alike keeps the binding.
struct cliCatalogBinding {
  SQLSMALLINT cType = 0;
  SQLSMALLINT sqlType = 0;
  SQLULEN columnSize = 0;
  const void* value = nullptr;
  SQLLEN capacity = 0;
  bool operator==(const cliCatalogBinding&) const = default;
};

// What the descriptor of a CALL's parameters is built from besides their bindings and its text: a
// descriptor built under the same of these is built alike. (The overrides of the code pages are
// the connection's, which takes none while it has statements.)
struct cliCatalogInputKey {
  uint64_t access = 0;      // the connection's access to the database: its capabilities, code pages
  uint64_t tablesMade = 0;  // its type and conversion tables
  std::shared_ptr<const dataDescriptor> described;  // the parameters as the server described them
  int32_t paramOffset = 0;
  int32_t procedureParameters = 0;
  bool autoIpd = false;
  bool callAsExecute = false;
  bool returnMarker = false;
  bool returnValueAsParameter = false;
  bool locatorBound = false;
  bool operator==(const cliCatalogInputKey&) const = default;
};

// The parameters of the catalog queries, kept apart from those that the application bound, and the
// columns that the driver binds to read a server's answer.
struct cliCatalogParameters {
  static constexpr size_t mostParameters = 8;

  cliDescriptor apd;
  cliDescriptor ipd;
  cliDescriptor ard;
  // Where those columns are read, kept from one call to the next, so that it is set up once.
  Bytes readBuffer;
  // The values, which stay where they are from one call to the next, and the bindings in place:
  // a call whose parameters are bound as the last call's were binds nothing.
  std::array<cliCatalogValue, mostParameters> values;
  std::array<cliCatalogBinding, mostParameters> bindings;
  size_t boundCount = 0;
  // The driver's own CALL that the statement's section holds prepared on the server, the section
  // and the database access it was prepared in: the next call of it sends no prepare while they are
  // the same and the statement has prepared nothing else. Empty: none is kept.
  String keptCall;
  cliSectionId keptSection;
  uint64_t keptAccess = 0;
  // The descriptor of the parameters that the last execute built from the bindings in place, and
  // what it was built under; null when a binding changed since.
  std::shared_ptr<dataDescriptor> keptInputDD;
  cliCatalogInputKey keptInputKey;
};

// What a catalog function's option string is made of, besides the function: the settings of the
// application, the connection and the statement that the string's items read. The connection's
// keywords and its database name, which only a connect sets, are stood for by its access to the
// database, numbered anew at each connect. An option string made from the same of these is made
// alike. The texts are views: of the settings, or of the copies that a kept string holds.
struct cliCatalogOptionInputs {
  uint64_t access = 0;
  AppType appType{};
  bool odbc3 = false;
  CodePage page = 0;  // the application's, in which a schema is put in upper case
  Flags<ServerType> server;
  bool typeMappings = false;  // the server takes a list of type mappings
  Flags<Patch1> patch1;
  Flags<Patch2> patch2;
  Flags<DescribeMap> describeMap;
  uint16_t floatPrecRadix = 0;
  bool graphic = false;
  bool graphicLengthInBytes = false;
  bool underscore = false;
  bool returnAliases = false;
  bool catalogAsServer = false;
  bool columnsByOrdinal = false;
  bool longForLongTypes = false;
  std::string_view currentSchemaAttribute;
  std::string_view currentSchema;
  std::string_view authId;
  std::string_view cliSchema;
  std::optional<std::string_view> schemaListInForce;
  // The statement's.
  bool cursorHolds = false;
  bool userDefinedTypes = false;
  bool schemaListWanted = false;
  int16_t statisticsMode = 0;
  bool operator==(const cliCatalogOptionInputs&) const = default;

  template <class Each>
  void eachText(const Each& each) {
    for (std::string_view* text : {&currentSchemaAttribute, &currentSchema, &authId, &cliSchema})
      each(*text);
    if (schemaListInForce) each(*schemaListInForce);
  }
};

// A catalog function's option string as it was last made on the connection, and what it was made
// from, its texts copied.
struct cliKeptCatalogOptions {
  static constexpr size_t texts = 5;
  bool made = false;
  cliCatalogOptionInputs inputs;
  std::array<String, texts> copies;
  String options;
};

using cliKeptCatalogOptionsSet = std::array<cliKeptCatalogOptions, catalogFunctions>;

struct DbcCatalog {
  Owned<cliKeptCatalogOptionsSet>
      keptCatalogOptions;  // made by the connection's first catalog call
};

struct StmtCatalog {
  Owned<cliClientResultSet> pClientResultSet;
  Owned<cliCatalogParameters> pCatalogParameters;  // made by the first catalog call
  // The code page of the running catalog call's names, which bind them, and of the answer that the
  // client rebuilds for it; 0: the application's 8-bit page, which holds them all.
  CodePage cpCatalogNames = 0;
};

}  // namespace zn8
