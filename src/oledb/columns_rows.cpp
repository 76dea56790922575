// The rows of the columns rowset: the metadata of its twenty columns, the columns of the twelve
// schema rowsets, and the writers that turn a description into rows.
#include <variant>

#include "convert/convert.h"
#include "fetch/fetch.h"
#include "oledb/columns_rowset.h"
#include "platform/text.h"
#include "trace/trace.h"

namespace zn8 {

namespace {

using enum RowsetColumn;

// DBCOLUMNFLAGS.
constexpr uint32_t isBookmark = 0x01, writeUnknown = 0x08, isFixedLength = 0x10,
                   isNullableFlag = 0x20, mayBeNull = 0x40, isLong = 0x80;
// These three sets are the DBCOLUMNFLAGS values in `OleDbColumnsRowsetMeta`. Both null bits go in
// together: a column that accepts null here may also contain one. They differ from the sets for
// the schema rowsets below, which leave `writeUnknown` out.
constexpr uint32_t nullableText = writeUnknown | isNullableFlag | mayBeNull;  // 0x68
constexpr uint32_t nullableFixed = nullableText | isFixedLength;              // 0x78
constexpr uint32_t fixedValue = writeUnknown | isFixedLength;                 // 0x18
// Reads the length from the definition table by the enumerator's position, so
// `OleDbColumnsRowsetColumns` must keep the order of `RowsetColumn`. A definition out of place
// would silently give a column another one's size.
constexpr uint32_t sizeOf(RowsetColumn column) {
  return uint32_t(OleDbColumnsRowsetColumns[size_t(column)].length);
}

}  // namespace

// Each entry gives the column, its property id, OLE DB type, size, precision (0 where there is
// none) and flags. CLI_oledbWriteMetaColumnRows finds a column in `OleDbColumnsRowsetColumns` and
// uses that index here, so both tables must keep the same order. The first field of an entry isn't
// consulted there.
const RowsetColumnMeta OleDbColumnsRowsetMeta[rowsetColumnCount] = {
    {IdName, 2, DbType::WStr, sizeOf(IdName), 0, nullableText},
    {Guid, 29, DbType::Guid, sizeOf(Guid), 0, nullableFixed},
    {PropId, 30, DbType::UI4, sizeOf(PropId), 10, nullableFixed},
    {Name, 3, DbType::WStr, sizeOf(Name), 0, nullableText},
    {Number, 4, DbType::UI4, sizeOf(Number), 10, fixedValue},
    {Type, 5, DbType::UI2, sizeOf(Type), 5, fixedValue},
    {TypeInfo, 31, DbType::IUnknown, sizeOf(TypeInfo), 0, nullableFixed},
    {ColumnSize, 37, DbType::UI4, sizeOf(ColumnSize), 10, fixedValue},
    {Precision, 7, DbType::UI2, sizeOf(Precision), 5, nullableFixed},
    {Scale, 8, DbType::I2, sizeOf(Scale), 5, nullableFixed},
    {ColumnFlags, 9, DbType::UI4, sizeOf(ColumnFlags), 10, fixedValue},
    {BaseCatalogName, 23, DbType::WStr, sizeOf(BaseCatalogName), 0, nullableText},
    {BaseColumnName, 10, DbType::WStr, sizeOf(BaseColumnName), 0, nullableText},
    {BaseSchemaName, 24, DbType::WStr, sizeOf(BaseSchemaName), 0, nullableText},
    {BaseTableName, 11, DbType::WStr, sizeOf(BaseTableName), 0, nullableText},
    {IsAutoIncrement, 17, DbType::Bool, sizeOf(IsAutoIncrement), 0, nullableFixed},
    {IsCaseSensitive, 18, DbType::Bool, sizeOf(IsCaseSensitive), 0, nullableFixed},
    {IsSearchable, 20, DbType::UI4, sizeOf(IsSearchable), 10, nullableFixed},
    {OctetLength, 36, DbType::UI4, sizeOf(OctetLength), 10, nullableFixed},
    {KeyColumn, 41, DbType::Bool, sizeOf(KeyColumn), 0, fixedValue},
};

namespace {

// Marks a schema column without a precision. CLI_oledbWriteSchemaColumnRows compares with it and
// leaves Precision NULL, so it must stay outside the real precisions, of which 19 is the largest
// below.
constexpr uint8_t none = 255;
// Flag sets of the schema columns, in the bits defined above: `plain` is 0x20 | 0x40, nullable
// text; `fixed` adds 0x10 for a fixed length; `notNull` is the fixed length alone; `keyName` has
// no bit set, which is text that is never null.
constexpr uint32_t keyName = 0x00, plain = 0x60, fixed = 0x70, notNull = 0x10;

// `size` counts characters, not bytes. The row writer reports it as ColumnSize and doubles it for
// OctetLength, so the default of 128 gives 256 bytes.
constexpr OleDbSchemaColumn wstr(const char* name, uint32_t flags = plain, uint16_t size = 128) {
  return {name, DbType::WStr, size, none, flags};
}
constexpr OleDbSchemaColumn wstrKey(const char* name) { return wstr(name, keyName); }
// The type alone decides size and precision: two bytes and 5 digits, eight bytes and 19, otherwise
// four bytes and 10. UI4 and I4 both rely on the default, so a type of another width needs a case
// of its own before it is used here.
constexpr OleDbSchemaColumn number(const char* name, uint16_t type, uint32_t flags = fixed) {
  switch (type) {
    case DbType::UI2:
    case DbType::I2: return {name, type, 2, 5, flags};
    case DbType::UI8: return {name, type, 8, 19, flags};
    default: return {name, type, 4, 10, flags};
  }
}
// The size is 2 because an OLE DB boolean is a VARIANT_BOOL, which takes two bytes.
constexpr OleDbSchemaColumn boolean(const char* name, uint32_t flags = fixed) {
  return {name, DbType::Bool, 2, none, flags};
}
constexpr OleDbSchemaColumn guidColumn(const char* name) {
  return {name, DbType::Guid, 16, none, fixed};
}
constexpr OleDbSchemaColumn date(const char* name) { return {name, DbType::Date, 8, none, fixed}; }

// In this and the following tables the position of an entry is its meaning: the writer gives entry
// number - 1 to the source's column `number` without comparing names. An entry inserted or moved
// in the middle would describe all columns after it wrongly.
constexpr OleDbSchemaColumn columnPrivilegesRowset[] = {
    wstr("GRANTOR"),           wstr("GRANTEE"),
    wstr("TABLE_CATALOG"),     wstr("TABLE_SCHEMA"),
    wstrKey("TABLE_NAME"),     wstrKey("COLUMN_NAME"),
    guidColumn("COLUMN_GUID"), number("COLUMN_PROPID", DbType::UI4),
    wstr("PRIVILEGE_TYPE"),    boolean("IS_GRANTABLE"),
};
// DATA_TYPE is the one number here that is marked as never null; the other numbers keep the
// nullable default. The two texts with 254 characters report 508 bytes as their OctetLength.
constexpr OleDbSchemaColumn columnsRowset[] = {
    wstr("TABLE_CATALOG"),
    wstr("TABLE_SCHEMA"),
    wstrKey("TABLE_NAME"),
    wstrKey("COLUMN_NAME"),
    guidColumn("COLUMN_GUID"),
    number("COLUMN_PROPID", DbType::UI4),
    number("ORDINAL_POSITION", DbType::UI4),
    boolean("COLUMN_HASDEFAULT"),
    wstr("COLUMN_DEFAULT", plain, 254),
    number("COLUMN_FLAGS", DbType::UI4),
    boolean("IS_NULLABLE"),
    number("DATA_TYPE", DbType::UI2, notNull),
    guidColumn("TYPE_GUID"),
    number("CHARACTER_MAXIMUM_LENGTH", DbType::UI4),
    number("CHARACTER_OCTET_LENGTH", DbType::UI4),
    number("NUMERIC_PRECISION", DbType::UI2),
    number("NUMERIC_SCALE", DbType::I2),
    number("DATETIME_PRECISION", DbType::UI4),
    wstr("CHARACTER_SET_CATALOG"),
    wstr("CHARACTER_SET_SCHEMA"),
    wstr("CHARACTER_SET_NAME"),
    wstr("COLLATION_CATALOG"),
    wstr("COLLATION_SCHEMA"),
    wstr("COLLATION_NAME"),
    wstr("DOMAIN_CATALOG"),
    wstr("DOMAIN_SCHEMA"),
    wstr("DOMAIN_NAME"),
    wstr("DESCRIPTION", plain, 254),
};
constexpr OleDbSchemaColumn foreignKeysRowset[] = {
    wstr("PK_TABLE_CATALOG"),
    wstr("PK_TABLE_SCHEMA"),
    wstrKey("PK_TABLE_NAME"),
    wstrKey("PK_COLUMN_NAME"),
    guidColumn("PK_COLUMN_GUID"),
    number("PK_COLUMN_PROPID", DbType::UI4),
    wstr("FK_TABLE_CATALOG"),
    wstr("FK_TABLE_SCHEMA"),
    wstrKey("FK_TABLE_NAME"),
    wstrKey("FK_COLUMN_NAME"),
    guidColumn("FK_COLUMN_GUID"),
    number("FK_COLUMN_PROPID", DbType::UI4),
    number("ORDINAL", DbType::UI4),
    wstrKey("UPDATE_RULE"),
    wstrKey("DELETE_RULE"),
    wstr("PK_NAME"),
    wstr("FK_NAME"),
    number("DEFERRABILITY", DbType::I2),
};
constexpr OleDbSchemaColumn indexesRowset[] = {
    wstr("TABLE_CATALOG"),
    wstr("TABLE_SCHEMA"),
    wstrKey("TABLE_NAME"),
    wstr("INDEX_CATALOG"),
    wstr("INDEX_SCHEMA"),
    wstrKey("INDEX_NAME"),
    boolean("PRIMARY_KEY"),
    boolean("UNIQUE"),
    boolean("CLUSTERED"),
    number("TYPE", DbType::UI2),
    number("FILL_FACTOR", DbType::I4),
    number("INITIAL_SIZE", DbType::I4),
    number("NULLS", DbType::I4),
    boolean("SORT_BOOKMARKS"),
    boolean("AUTO_UPDATE"),
    number("NULL_COLLATION", DbType::I4),
    number("ORDINAL_POSITION", DbType::UI4),
    wstr("COLUMN_NAME"),
    guidColumn("COLUMN_GUID"),
    number("COLUMN_PROPID", DbType::UI4),
    number("COLLATION", DbType::I2),
    number("CARDINALITY", DbType::UI8),
    number("PAGES", DbType::I4),
    wstr("FILTER_CONDITION"),
    boolean("INTEGRATED"),
};
constexpr OleDbSchemaColumn primaryKeysRowset[] = {
    wstr("TABLE_CATALOG"),          wstr("TABLE_SCHEMA"),      wstrKey("TABLE_NAME"),
    wstrKey("COLUMN_NAME"),         guidColumn("COLUMN_GUID"), number("COLUMN_PROPID", DbType::UI4),
    number("ORDINAL", DbType::UI4), wstrKey("PK_NAME"),
};
// Unlike in the tables above, no entry is a key name: even the procedure's name is flagged as
// nullable, and so is DATA_TYPE. TYPE_NAME has 261 characters, hence an OctetLength of 522.
constexpr OleDbSchemaColumn procedureParametersRowset[] = {
    wstr("PROCEDURE_CATALOG"),
    wstr("PROCEDURE_SCHEMA"),
    wstr("PROCEDURE_NAME"),
    wstr("PARAMETER_NAME"),
    number("ORDINAL_POSITION", DbType::UI2),
    number("PARAMETER_TYPE", DbType::UI2),
    boolean("PARAMETER_HASDEFAULT"),
    wstr("PARAMETER_DEFAULT", plain, 254),
    boolean("IS_NULLABLE"),
    number("DATA_TYPE", DbType::UI2),
    number("CHARACTER_MAXIMUM_LENGTH", DbType::UI4),
    number("CHARACTER_OCTET_LENGTH", DbType::UI4),
    number("NUMERIC_PRECISION", DbType::UI2),
    number("NUMERIC_SCALE", DbType::I2),
    wstr("DESCRIPTION", plain, 254),
    wstr("TYPE_NAME", plain, 261),
    wstr("LOCAL_TYPE_NAME"),
};
constexpr OleDbSchemaColumn proceduresRowset[] = {
    wstr("PROCEDURE_CATALOG"),    wstr("PROCEDURE_SCHEMA"),
    wstr("PROCEDURE_NAME"),       number("PROCEDURE_TYPE", DbType::I2),
    wstr("PROCEDURE_DEFINITION"), wstr("DESCRIPTION", plain, 254),
    date("DATE_CREATED"),         date("DATE_MODIFIED"),
};
constexpr OleDbSchemaColumn providerTypesRowset[] = {
    wstrKey("TYPE_NAME"),
    number("DATA_TYPE", DbType::UI2, notNull),
    number("COLUMN_SIZE", DbType::UI4),
    wstr("LITERAL_PREFIX"),
    wstr("LITERAL_SUFFIX"),
    wstr("CREATE_PARAMS"),
    boolean("IS_NULLABLE"),
    boolean("CASE_SENSITIVE", notNull),
    number("SEARCHABLE", DbType::UI4, notNull),
    boolean("UNSIGNED_ATTRIBUTE"),
    boolean("FIXED_PREC_SCALE", notNull),
    boolean("AUTO_UNIQUE_VALUE", notNull),
    wstr("LOCAL_TYPE_NAME"),
    number("MINIMUM_SCALE", DbType::I2),
    number("MAXIMUM_SCALE", DbType::I2),
    guidColumn("GUID"),
    wstr("TYPELIB"),
    wstr("VERSION"),
    boolean("IS_LONG", notNull),
    boolean("BEST_MATCH"),
    boolean("IS_FIXEDLENGTH"),
};
constexpr OleDbSchemaColumn statisticsRowset[] = {
    wstr("TABLE_CATALOG"),
    wstr("TABLE_SCHEMA"),
    wstrKey("TABLE_NAME"),
    number("CARDINALITY", DbType::UI8),
};
constexpr OleDbSchemaColumn tablePrivilegesRowset[] = {
    wstr("GRANTOR"),       wstr("GRANTEE"),        wstr("TABLE_CATALOG"),   wstr("TABLE_SCHEMA"),
    wstrKey("TABLE_NAME"), wstr("PRIVILEGE_TYPE"), boolean("IS_GRANTABLE"),
};
constexpr OleDbSchemaColumn tablesRowset[] = {
    wstr("TABLE_CATALOG"),
    wstr("TABLE_SCHEMA"),
    wstrKey("TABLE_NAME"),
    wstr("TABLE_TYPE"),
    guidColumn("TABLE_GUID"),
    wstr("DESCRIPTION", plain, 254),
    number("TABLE_PROPID", DbType::UI4),
    date("DATE_CREATED"),
    date("DATE_MODIFIED"),
};
// No column of this rowset is nullable: the names have no flags at all, the other two only the
// fixed length.
constexpr OleDbSchemaColumn sourcesRowset[] = {
    wstrKey("SOURCES_NAME"),
    wstrKey("SOURCES_PARSENAME"),
    wstrKey("SOURCES_DESCRIPTION"),
    number("SOURCES_TYPE", DbType::UI2, notNull),
    boolean("SOURCES_ISPARENT", notNull),
};

// The order is that of the schema rowset kinds, which count from 1: kind 1 is the column
// privileges, kind 12 the sources. A table moved here changes what a kind means to
// OleDbSchemaRowsetColumns.
constexpr std::span<const OleDbSchemaColumn> schemaRowsets[schemaRowsetKinds] = {
    columnPrivilegesRowset, columnsRowset,       foreignKeysRowset,
    indexesRowset,          primaryKeysRowset,   procedureParametersRowset,
    proceduresRowset,       providerTypesRowset, statisticsRowset,
    tablePrivilegesRowset,  tablesRowset,        sourcesRowset,
};

}  // namespace

// Kinds count from 1, so 0 must be turned away before the subtraction. An unknown kind gives an
// empty span, which makes CLI_oledbWriteSchemaColumnRows refuse any description that has columns.
std::span<const OleDbSchemaColumn> OleDbSchemaRowsetColumns(uint16_t kind) {
  if (kind < 1 || kind > schemaRowsetKinds) return {};
  return schemaRowsets[kind - 1];
}

namespace {

// ---- One row ----

using GuidBytes = std::array<uint8_t, 16>;
using Value = std::variant<std::monostate, String, int64_t, bool, GuidBytes>;

// The values of the twenty columns for one described column; absent ones are NULL.
class RowValues {
 public:
  // The enumerator's value is the index, with no range check. The non-const form is also how the
  // writers store booleans and GUIDs directly.
  Value& operator[](RowsetColumn column) { return values_[size_t(column)]; }
  const Value& operator[](RowsetColumn column) const { return values_[size_t(column)]; }

  // With `emptyIsNull`, an empty value leaves the column as it was, which is NULL in a fresh row.
  // The writers pass false for IdName and Name, where a column without a name is to show an empty
  // string instead.
  void text(RowsetColumn column, std::string_view value, bool emptyIsNull = true) {
    if (!value.empty() || !emptyIsNull) (*this)[column] = String(value);
  }
  // All integers are held as int64_t, whatever the width of the target column; appendRow narrows
  // them. An integer stored as another alternative of the variant would not be found there.
  void number(RowsetColumn column, int64_t value) { (*this)[column] = value; }
  // NULL in place of 0.
  void numberOrNull(RowsetColumn column, int64_t value) {
    // For attributes where 0 means that there is nothing to tell, such as a precision. Where 0 is
    // a real answer, as for a scale, `number` must be used.
    if (value != 0) number(column, value);
  }

 private:
  // A default-constructed variant holds std::monostate, so each column starts out absent and a
  // writer sets just what it knows. No writer in this namespace sets TypeInfo, for example, so it
  // stays absent.
  std::array<Value, rowsetColumnCount> values_;
};

// Empty both for an absent value and for one held as a different type. appendRow therefore tests
// for absence separately: its zero replaces only a value that was never set, not one stored under
// the wrong type.
template <class T>
std::optional<T> valueAs(const Value& value) {
  if (const auto* held = std::get_if<T>(&value)) return *held;
  return std::nullopt;
}

// A column that cannot be null gets a zero where the row has nothing for it.
SQLRETURN appendRow(cliStmt& target, const RowValues& values, RowsetColumns columns) {
  // The row is built in the order of `columns`, which may be a selection of the twenty. The
  // definition's type, not the value's, picks the encoding, so the bytes match what the target
  // result set declares.
  ClientRow row;
  for (const RowsetColumn column : columns) {
    const CLI_frsColumnDef& definition = OleDbColumnsRowsetColumns[size_t(column)];
    const bool nullable = isNullable(definition.type);
    const Value& value = values[column];
    const bool absent = std::holds_alternative<std::monostate>(value);
    switch (baseType(definition.type)) {
      case SQLDD_VCSBCS: {
        const auto* held = std::get_if<String>(&value);
        // A view of the string inside `values`, which outlives the call, so nothing is copied
        // before `row.text`. Absent text in a column that can't be null becomes an empty string.
        std::optional<std::string_view> text;
        if (held) text = *held;
        if (absent && !nullable) text = "";
        row.text(text, nullable);
        break;
      }
      case SQLDD_INT4_LE:
      case SQLDD_INT2_LE: {
        std::optional<int64_t> number = valueAs<int64_t>(value);
        if (absent && !nullable) number = 0;
        // The int64_t is cut to the column's width here. An unsigned value above the signed
        // maximum keeps its bits: 4294967295 goes into a four-byte column as -1.
        if (baseType(definition.type) == SQLDD_INT4_LE) {
          row.integer(number ? std::optional(int32_t(*number)) : std::nullopt, nullable);
        } else {
          row.smallint(number ? std::optional(int16_t(*number)) : std::nullopt, nullable);
        }
        break;
      }
      case SQLDD_BOOL: {
        std::optional<bool> flag = valueAs<bool>(value);
        if (absent && !nullable) flag = false;
        row.boolean(flag, nullable);
        break;
      }
      // The remaining columns take raw bytes, and a GUID is the only such value that a row can
      // hold. There is no substitute for an absent one here, unlike in the cases above.
      default: {
        const std::optional<GuidBytes> bytes = valueAs<GuidBytes>(value);
        row.fixedBytes(bytes ? std::optional<ByteView>(ByteView(*bytes)) : std::nullopt, nullable);
        break;
      }
    }
  }
  // The target must already have its client result set, which is dereferenced without a test. The
  // finished row is appended in one piece, so a row is never left half written by the loop above.
  CLI_frsAppendData(*target.pClientResultSet, row.bytes(), startsRow);
  return SQL_SUCCESS;
}

// ---- Attributes of the described columns ----

// A name or catalog is cut to this many bytes, at a character boundary.
constexpr size_t longestText = 255;

std::string_view cutText(std::string_view text) {
  if (text.size() <= longestText) return text;
  // `text[end]` is the first byte to be dropped. If it is a UTF-8 continuation byte, the cut would
  // split a character, so the end moves back to that character's first byte. With 254 ASCII bytes
  // and then a two-byte character, byte 255 is a continuation and byte 254 a lead byte, so 254
  // bytes remain.
  size_t end = longestText;
  while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// Reads a column's attributes as SQLColAttribute answers them; the first failure is kept, and
// the row is not written.
class Attributes {
 public:
  // Keeps references to the statement and the description, so it must not outlive them. `column`
  // counts from 1 as in ODBC, with 0 for the bookmark column.
  Attributes(cliStmt& source, const dataDescriptor& description, SQLUSMALLINT column)
      : source_(source), description_(description), column_(column) {}

  // Asks for a numeric attribute, so the text output has no buffer. The return value doesn't show
  // a failure: the caller has to look at `result()` before it uses what it has gathered.
  int64_t number(SQLUSMALLINT field) {
    SQLLEN value = 0;
    SQLSMALLINT length = 0;
    bool isString = false;
    const OutText none = OutText::narrow(nullptr, 0, &length);
    keep(CLI_retrColAttributeValue(source_, description_, column_, field, none, &value, isString));
    return value;
  }
  // The attribute is read as narrow text into a local buffer and then shortened to `longestText`
  // bytes, so names longer than that are cut without a warning.
  String text(SQLUSMALLINT field) {
    std::array<char, 1024> buffer{};
    SQLSMALLINT length = 0;
    SQLLEN number = 0;
    bool isString = false;
    const OutText out = OutText::narrow(buffer.data(), SQLLEN(buffer.size()), &length);
    keep(CLI_retrColAttributeValue(source_, description_, column_, field, out, &number, isString));
    // The reported length may be negative or, as ODBC does for truncated text, larger than the
    // buffer. It is held between 0 and 1023, which leaves out the terminator and keeps the view
    // inside the buffer.
    const size_t written = std::min(size_t(std::max<SQLSMALLINT>(length, 0)), buffer.size() - 1);
    return String(cutText({buffer.data(), written}));
  }
  SQLRETURN result() const { return rc_; }

 private:
  // Only the first failure is stored, since later ones may merely follow from it. Codes that don't
  // count as failures are dropped, so a row with only warnings is still written.
  void keep(SQLRETURN rc) {
    if (!failed(rc_) && failed(rc)) rc_ = rc;
  }

  cliStmt& source_;
  const dataDescriptor& description_;
  SQLUSMALLINT column_;
  SQLRETURN rc_ = SQL_SUCCESS;
};

// SQL_DESC_SEARCHABLE's 0 to 3 are OLE DB's 1 to 4; anything else is unsearchable.
int64_t oledbSearchable(int64_t searchable) {
  return searchable >= 0 && searchable <= 3 ? searchable + 1 : 1;
}

// Any nonzero answer counts, so ODBC's "unknown" for nullability or updatability is treated like
// yes. A nullable, updatable column of fixed length gets 0x60 | 0x08 | 0x10 = 0x78. A failed
// attribute shows only in `attributes`, not in the flags.
uint32_t columnFlags(const cliDbc& dbc, const SQLDD_TYPE_DESC& type, Attributes& attributes) {
  uint32_t flags = 0;
  if (attributes.number(SQL_DESC_NULLABLE) != 0) flags |= isNullableFlag | mayBeNull;
  if (attributes.number(SQL_DESC_UPDATABLE) != 0) flags |= writeUnknown;
  if (oleDbFixedLength(type)) flags |= isFixedLength;
  if (oleDbLong(type, dbc.options.fReportIsLongForLongTypesOledb)) flags |= isLong;
  return flags;
}

// There are three ways to an answer: false without any lookup when the caller doesn't want key
// columns, the driver's own key attribute when there is no table list, and otherwise a lookup by
// schema, table and column name in `tables`.
bool keyColumnOf(const OleDbBaseNames& names, bool keyColumns, OleDbBaseTableList* tables,
                 Attributes& attributes) {
  if (!keyColumns) return false;
  if (!tables) return attributes.number(SQL_DESC_KEY_MEMBER) != 0;
  // The test comes first so that the names are joined only when a trace is running.
  if (isTracing()) {
    traceNote("Key lookup",
              concat(nameOf(names.schema), ".", nameOf(names.table), ".", nameOf(names.column)));
  }
  return CLI_oledbIsKeyColumnFirstUse(*tables, nameOf(names.schema), nameOf(names.table),
                                      nameOf(names.column));
}

// Gathers the whole row without stopping at a failing attribute; the caller must check
// `attributes.result()` before it writes the row. `number` counts from 1, while `description` is
// indexed from 0, hence the `number - 1` below.
RowValues columnRow(cliStmt& source, const dataDescriptor& description, size_t number,
                    const OleDbBaseNames& names, bool parsed, bool keyColumns,
                    OleDbBaseTableList* tables, Attributes& attributes) {
  const cliDbc& dbc = *source.pDbcInfo;
  const SQLDD_TYPE_DESC& type = typeDesc(dbc, description[number - 1].type);
  // Character and binary types have a length of their own. For these ColumnSize is SQL_DESC_LENGTH
  // and OctetLength is filled; for other types ColumnSize is the size in bytes and OctetLength
  // stays NULL.
  const bool sized = type.flags.any({TypeFlag::HasLength, TypeFlag::Binary});
  RowValues row;
  const ExtendedDDInfo* info = sqlddGetExtendedDDEntry(description, number - 1);
  // A parsed statement takes the name from the extended description, and has an empty one if there
  // is no entry. Otherwise it is the SQL_DESC_NAME attribute, which `Attributes::text` cuts to 255
  // bytes.
  const String name = parsed ? (info ? info->name : String()) : attributes.text(SQL_DESC_NAME);
  row.text(IdName, name, false);
  row.text(Name, name, false);
  row.number(Number, int64_t(number));
  row.number(Type, reportedOleDbType(type, dbc.options.fReturnCharAsWcharOledb));
  row.number(ColumnSize, attributes.number(sized ? SQL_DESC_LENGTH : SQL_DESC_OCTET_LENGTH));
  if (type.flags.has(TypeFlag::Number))
    row.numberOrNull(Precision, attributes.number(SQL_DESC_PRECISION));
  // Timestamps are named separately because their scale, the digits of the fractional seconds,
  // counts even without the type flag. Scale 0 is written as 0, so that it differs from the NULL
  // of types without a scale.
  if (type.flags.has(TypeFlag::PrecisionAndScale) ||
      baseType(description[number - 1].type) == SQLDD_TIMESTAMP) {
    row.number(Scale, attributes.number(SQL_DESC_SCALE));
  }
  row.number(ColumnFlags, columnFlags(dbc, type, attributes));
  row.text(BaseCatalogName, attributes.text(SQL_DESC_CATALOG_NAME));
  row.text(BaseColumnName, nameOf(names.column));
  row.text(BaseSchemaName, nameOf(names.schema));
  row.text(BaseTableName, nameOf(names.table));
  row[IsAutoIncrement] = attributes.number(SQL_DESC_AUTO_UNIQUE_VALUE) != 0;
  row[IsCaseSensitive] = attributes.number(SQL_DESC_CASE_SENSITIVE) != 0;
  row.number(IsSearchable, oledbSearchable(attributes.number(SQL_DESC_SEARCHABLE)));
  if (sized) row.numberOrNull(OctetLength, attributes.number(SQL_DESC_OCTET_LENGTH));
  row[KeyColumn] = keyColumnOf(names, keyColumns, tables, attributes);
  return row;
}

// The columns that describe every column the same way when the source is one of the driver's
// own rowsets.
void fixedDescription(RowValues& row, int64_t number) {
  // Bookmarks pass 0 as the ordinal, the other writers the column's position from 1. IsSearchable
  // is 1, the value that `oledbSearchable` gives for unsearchable columns.
  row.number(Number, number);
  row[IsAutoIncrement] = false;
  row[IsCaseSensitive] = false;
  row.number(IsSearchable, 1);
  row[KeyColumn] = false;
}

}  // namespace

// Writes one row for each described column, in order. A failure ends the loop and is returned, but
// the rows appended before it stay in `target`; the failing column itself adds none.
SQLRETURN CLI_oledbWriteColumnRows(cliStmt& source, cliStmt& target,
                                   const dataDescriptor& description, bool parsed,
                                   RowsetColumns columns, bool keyColumns,
                                   OleDbBaseTableList* tables) {
  for (size_t number = 1; number <= description.size(); ++number) {
    OleDbBaseNames names;
    // The base names are looked up once per column, by an index from 0, and then serve both the
    // name columns and the key lookup. Attributes on the next step takes the ODBC number from 1.
    if (const SQLRETURN rc = CLI_oledbBaseNamesOf(source, description, number - 1, names);
        failed(rc)) {
      return rc;
    }
    Attributes attributes(source, description, SQLUSMALLINT(number));
    const RowValues row =
        columnRow(source, description, number, names, parsed, keyColumns, tables, attributes);
    if (failed(attributes.result())) return attributes.result();
    appendRow(target, row, columns);
  }
  return SQL_SUCCESS;
}

// Column 0 is ODBC's bookmark column. It has no name, so IdName and Name are left absent, and a
// GUID with a property id identifies it instead. Its type is fixed: an eight-byte integer with 19
// digits.
SQLRETURN CLI_oledbWriteBookmarkRow(cliStmt& source, cliStmt& target,
                                    const dataDescriptor& description, RowsetColumns columns) {
  constexpr int64_t bookmarkPropid = 2;  // DBCOLUMN_BOOKMARK's
  Attributes attributes(source, description, 0);
  RowValues row;
  row[Guid] = specialColumnGuid;
  row.number(PropId, bookmarkPropid);
  row.number(Type, DbType::I8);
  row.number(ColumnSize, 8);
  row.number(Precision, 19);
  row.number(ColumnFlags, isBookmark | isFixedLength);
  row.text(BaseCatalogName, attributes.text(SQL_DESC_CATALOG_NAME));
  row.text(BaseColumnName, attributes.text(SQL_DESC_BASE_COLUMN_NAME));
  const String schema = attributes.text(SQL_DESC_SCHEMA_NAME);
  // Removes the blanks that pad the schema name. "SALES" with three blanks has its last other
  // character at 4, so 5 characters are kept. For an empty or all-blank name the search gives
  // npos, npos + 1 wraps to 0, and the empty result becomes NULL.
  row.text(BaseSchemaName, std::string_view(schema).substr(0, schema.find_last_not_of(' ') + 1));
  row.text(BaseTableName, attributes.text(SQL_DESC_BASE_TABLE_NAME));
  fixedDescription(row, 0);
  if (failed(attributes.result())) return attributes.result();
  return appendRow(target, row, columns);
}

// Serves a source that is itself a columns rowset. Its columns are looked up by name, so it may
// hold any selection of them in any order. An unknown name fails the call, though rows for the
// columns before it have already been appended.
SQLRETURN CLI_oledbWriteMetaColumnRows(cliStmt& source, cliStmt& target,
                                       const dataDescriptor& description, RowsetColumns columns) {
  for (size_t number = 1; number <= description.size(); ++number) {
    Attributes attributes(source, description, SQLUSMALLINT(number));
    const String name = attributes.text(SQL_DESC_NAME);
    if (failed(attributes.result())) return attributes.result();
    const CLI_frsColumnDef* found = nullptr;
    for (const CLI_frsColumnDef& column : OleDbColumnsRowsetColumns)
      if (name == column.name) found = &column;
    // Only a columns rowset's own columns have a description to give.
    if (!found) return fail(source.diag, Msg::InvalidArgument);
    // The distance from the start of the definition table is the column's index, and the metadata
    // table is read at the same place.
    const RowsetColumnMeta& meta =
        OleDbColumnsRowsetMeta[size_t(found - OleDbColumnsRowsetColumns)];
    RowValues row;
    row.text(IdName, name, false);
    row.text(Name, name, false);
    row[Guid] = dbcolumnGuid;
    row.number(PropId, meta.propid);
    row.number(Type, meta.dbType);
    row.number(ColumnSize, meta.size);
    row.numberOrNull(Precision, meta.precision);
    row.number(ColumnFlags, meta.flags);
    // The size of wide text is in characters and each takes two bytes, so 128 becomes 256. For
    // GUIDs and interface pointers below, the size is already in bytes. Numbers and booleans leave
    // OctetLength NULL.
    if (meta.dbType == DbType::WStr) row.numberOrNull(OctetLength, int64_t{meta.size} * 2);
    if (meta.dbType == DbType::IUnknown || meta.dbType == DbType::Guid)
      row.numberOrNull(OctetLength, meta.size);
    fixedDescription(row, int64_t(number));
    appendRow(target, row, columns);
  }
  return SQL_SUCCESS;
}

// Describes the columns from the fixed tables alone: the description supplies only their count,
// and `source` only the place for the error.
SQLRETURN CLI_oledbWriteSchemaColumnRows(cliStmt& source, cliStmt& target,
                                         const dataDescriptor& description, uint16_t kind,
                                         RowsetColumns columns) {
  const std::span<const OleDbSchemaColumn> known = OleDbSchemaRowsetColumns(kind);
  // Checked before the loop, so a refused call writes no rows and `known[number - 1]` stays in
  // range. A description with fewer columns than the table is accepted and takes the first
  // entries.
  if (description.size() > known.size()) return fail(source.diag, Msg::InvalidArgument);
  for (size_t number = 1; number <= description.size(); ++number) {
    const OleDbSchemaColumn& column = known[number - 1];
    RowValues row;
    row.text(IdName, column.name, false);
    row.text(Name, column.name, false);
    row.number(Type, column.dbType);
    row.number(ColumnSize, column.size);
    if (column.precision != none) row.numberOrNull(Precision, column.precision);
    row.number(ColumnFlags, column.flags);
    // OctetLength is given only for the types listed here, with wide text counted at two bytes a
    // character. Numbers, booleans and dates leave it NULL.
    switch (column.dbType) {
      case DbType::IUnknown:
      case DbType::Guid:
      case DbType::Bytes:
      case DbType::Str: row.numberOrNull(OctetLength, column.size); break;
      case DbType::WStr: row.numberOrNull(OctetLength, int64_t{column.size} * 2); break;
      default: break;
    }
    fixedDescription(row, int64_t(number));
    appendRow(target, row, columns);
  }
  return SQL_SUCCESS;
}

}  // namespace zn8
