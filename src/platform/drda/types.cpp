// The table of wire types, and the descriptors built from it.
#include "platform/drda/types.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "platform/decimal/decimal.h"
#include "platform/drda/drda.h"
#include "platform/drda/failure.h"
#include "platform/drda/session.h"

namespace zn8::drda {
namespace {

// A row covers two wire codes: lookups clear the low bit before they compare and read nullability
// from that bit, so 0x03 finds the row of 0x02 and makes its type nullable.
struct WireType {
  uint8_t code;    // the nullable form is one higher
  SqlddType type;  // from a big-endian sender
  TextClass text = TextClass::None;
  // SQLDD_NONE here means that a little-endian sender's values have the same type as a big-endian
  // one's.
  SqlddType littleEndian = SQLDD_NONE;
  SqlddType hexadecimal = SQLDD_NONE;
};

using enum TextClass;

// The codes have to be even, because they are searched for with the low bit cleared. Each type
// that `describedTypes` names needs a row here too, since readDescribedEntry uses the row it finds
// without a test.
constexpr WireType wireTypes[] = {
    {0x02, SQLDD_INT4_BE, None, SQLDD_INT4_LE},
    {0x04, SQLDD_INT2_BE, None, SQLDD_INT2_LE},
    {0x06, SQLDD_INT1_BE, None, SQLDD_INT1_LE},
    {0x08, SQLDD_FLT16_IEEE_BE, None, SQLDD_FLT16_IEEE_LE, SQLDD_FLT16_QXR},
    {0x0A, SQLDD_FLT8_IEEE_BE, None, SQLDD_FLT8_IEEE_LE, SQLDD_FLT8_QXR},
    {0x0C, SQLDD_FLT4_IEEE_BE, None, SQLDD_FLT4_IEEE_LE, SQLDD_FLT4_QXR},
    {0x0E, SQLDD_DECIMAL},
    {0x10, SQLDD_ZONED},
    {0x12, SQLDD_NUMCHAR, SingleByte},
    {0x14, SQLDD_RSETLOC_BE, None, SQLDD_RSETLOC_LE},
    {0x16, SQLDD_INT8_BE, None, SQLDD_INT8_LE},
    {0x18, SQLDD_LOBBLOC},
    {0x1A, SQLDD_LOBCLOC},
    {0x1C, SQLDD_LOBCDBCSLOC},
    {0x1E, SQLDD_ROWID},
    {0x20, SQLDD_DATE, SingleByte},
    {0x22, SQLDD_TIME, SingleByte},
    {0x24, SQLDD_TIMESTAMP, SingleByte},
    {0x26, SQLDD_FBYTES},
    {0x28, SQLDD_VBYTES},
    {0x2A, SQLDD_LVBYTES},
    {0x2C, SQLDD_NTBYTES},
    {0x2E, SQLDD_NTSBCS, SingleByte},
    {0x30, SQLDD_FCSBCS, SingleByte},
    {0x32, SQLDD_VCSBCS, SingleByte},
    {0x34, SQLDD_LVCSBCS, SingleByte},
    {0x36, SQLDD_FCDBCS, Graphic},
    {0x38, SQLDD_VCDBCS, Graphic},
    {0x3A, SQLDD_LVCDBCS, Graphic},
    {0x3C, SQLDD_FCMIXED, Mixed},
    {0x3E, SQLDD_VCMIXED, Mixed},
    {0x40, SQLDD_LVCMIXED, Mixed},
    {0x42, SQLDD_NTMIXED, Mixed},
    {0x44, SQLDD_PASLSBYTES},
    {0x46, SQLDD_PASLSSBCS, SingleByte},
    {0x48, SQLDD_PASLSMIXED, Mixed},
    {0x4C, SQLDD_SBCSDLINK, SingleByte},
    {0x4E, SQLDD_MIXEDDLINK, Mixed},
    {0xB6, SQLDD_TIMESTAMP_TIMEZONE, SingleByte},
    {0xBA, SQLDD_DECFLOAT},
    {0xBE, SQLDD_BOOLEAN},
    {0xC0, SQLDD_BINARY},
    {0xC2, SQLDD_VARBINARY},
    {0xC4, SQLDD_XMLSTR_INTENC},
    {0xC6, SQLDD_XMLSTR_EXTENC, Xml},
    {0xC8, SQLDD_LOBBYTES},
    {0xCA, SQLDD_LOBCSBCS, SingleByte},
    {0xCC, SQLDD_LOBCDBCS, Graphic},
    {0xCE, SQLDD_LOBCMIXED, Mixed},
};

// A describe's SQLTYPE. Character types depend on the code page that comes with them.
struct DescribedType {
  uint16_t sqlType;
  SqlddType type;
  // Taken when the column's code page is a mixed one; SQLDD_NONE where the type has no such form.
  SqlddType mixed = SQLDD_NONE;
  // Taken when the column comes with no code page, which marks character data as plain bytes.
  SqlddType forBitData = SQLDD_NONE;
};

// The SQLTYPEs are the even, not nullable ones. Numbers are named by their big-endian types, and
// entryOf turns them into those of the actual sender.
constexpr DescribedType describedTypes[] = {
    {384, SQLDD_DATE},
    {388, SQLDD_TIME},
    {392, SQLDD_TIMESTAMP},
    {396, SQLDD_SBCSDLINK, SQLDD_MIXEDDLINK},
    {404, SQLDD_LOBBYTES},
    {408, SQLDD_LOBCSBCS, SQLDD_LOBCMIXED},
    {412, SQLDD_LOBCDBCS},
    {448, SQLDD_VCSBCS, SQLDD_VCMIXED, SQLDD_VBYTES},
    {452, SQLDD_FCSBCS, SQLDD_FCMIXED, SQLDD_FBYTES},
    {456, SQLDD_LVCSBCS, SQLDD_LVCMIXED, SQLDD_LVBYTES},
    {460, SQLDD_NTSBCS, SQLDD_NTMIXED, SQLDD_NTBYTES},
    {464, SQLDD_VCDBCS},
    {468, SQLDD_FCDBCS},
    {472, SQLDD_LVCDBCS},
    {476, SQLDD_PASLSSBCS, SQLDD_PASLSMIXED, SQLDD_PASLSBYTES},
    {480, SQLDD_FLT8_IEEE_BE},
    {484, SQLDD_DECIMAL},
    {488, SQLDD_ZONED},
    {492, SQLDD_INT8_BE},
    {496, SQLDD_INT4_BE},
    {500, SQLDD_INT2_BE},
    {504, SQLDD_NUMCHAR},
    {904, SQLDD_ROWID},
    {908, SQLDD_VARBINARY},
    {912, SQLDD_BINARY},
    {960, SQLDD_LOBBLOC},
    {964, SQLDD_LOBCLOC},
    {968, SQLDD_LOBCDBCSLOC},
    {972, SQLDD_RSETLOC_BE},
    {988, SQLDD_XMLSTR_EXTENC},
    {996, SQLDD_DECFLOAT},
    {2436, SQLDD_BOOLEAN},
    {2448, SQLDD_TIMESTAMP_TIMEZONE},
};

// FD:OCA triplets begin with their length, their kind and an identifier.
enum Triplet : uint8_t {
  SimpleData = 0x70,
  RowLayout = 0x71,
  Group = 0x75,
  NullableGroup = 0x76,
  MetaData = 0x78,
  // Carries on the group before it, whose members did not fit in a triplet's one-byte length.
  Continuation = 0x7F,
};
// A triplet's length counts these three bytes too, so one of length 9 has a body of 6.
constexpr uint8_t tripletHeaderSize = 3;
// One byte of type, then two of length.
constexpr uint8_t groupMemberSize = 3;
constexpr uint8_t dataGroupId = 0xD0;
constexpr uint8_t rowId = 0xE4;
// The bit in a member's length that marks a LOB; the bits below it give the size of the length
// header that stands in the row. 0x8008 is a header of 8 bytes.
constexpr uint16_t lobPlaceholder = 0x8000;
constexpr uint32_t longestLob = INT32_MAX;

// For each type's row, its place in `wireTypes` plus one (0: none), the first that names it from
// either sender: a look-up for every parameter planned and every column described.
constexpr auto wireTypeOfRow = [] {
  // Filled from the last row to the first, so that where two rows name one type the earlier row is
  // written last and wins.
  std::array<uint8_t, sqlddTypeRows> places{};
  for (size_t i = std::size(wireTypes); i-- > 0;) {
    for (const SqlddType type : {wireTypes[i].type, wireTypes[i].littleEndian})
      if (type != SQLDD_NONE) places[typeRow(type)] = uint8_t(i + 1);
  }
  return places;
}();
// The places are kept as i + 1 in one byte, with 0 taken for none.
static_assert(std::size(wireTypes) < UINT8_MAX);

// Null for a type that has no row in `wireTypes`; the place is stored plus one, hence the
// subtraction.
const WireType* findWireType(SqlddType type) {
  const size_t row = typeRow(type);
  if (row >= sqlddTypeRows || wireTypeOfRow[row] == 0) return nullptr;
  return &wireTypes[wireTypeOfRow[row] - 1];
}

// A test of a range: it holds only as long as the types numbered from SQLDD_DECIMAL to
// SQLDD_NUMCHAR are those whose length is given as precision and scale.
bool hasPrecision(SqlddType type) {
  return baseType(type) >= SQLDD_DECIMAL && baseType(type) <= SQLDD_NUMCHAR;
}

bool isLob(const DDEntry& entry) { return wireLayout(entry).kind == WireLayout::Lob; }

// A scale above the precision, or more digits than a decimal can have, describes values that no
// conversion could read: the descriptor is as damaged as one with a type that does not exist.
uint32_t checkedDecimalLength(int precision, int scale) {
  // This has to come before the casts to one byte below. A negative precision needs no test of its
  // own: the scale must be at least 0 and no higher than the precision. Precision 5 with scale 2
  // passes, precision 5 with scale 6 does not.
  if (precision > int(mostPackedDigits) || scale < 0 || scale > precision)
    damaged("a decimal has the precision " + concat(precision) + " and the scale " + concat(scale));
  return decimalLength(static_cast<uint8_t>(precision), static_cast<uint8_t>(scale));
}

// Sets the type and the code page but no length, which the callers add because each source gives
// it in another form. The code page is the sender's default for the class of text; callers replace
// it when the value names its own.
DDEntry entryOf(const WireType& row, bool isNullable, const Representation& sender) {
  SqlddType type = row.type;
  if (sender.byteOrder == ByteOrder::LittleEndian && row.littleEndian) type = row.littleEndian;
  // Tested after the byte order, so the hexadecimal form wins for a sender that has both.
  if (sender.hexadecimalFloats && row.hexadecimal) type = row.hexadecimal;
  return {.type = isNullable ? nullable(type) : type,
          .ccsid = codePageOf(row.text, sender.codePages)};
}

std::shared_ptr<dataDescriptor> newDescriptor(const Representation& sender) {
  auto dd = makeShared<dataDescriptor>();
  dd->byteOrder = sender.byteOrder;
  dd->codePages = sender.codePages;
  dd->nameCodePage = utf8;
  return dd;
}

// Entries go in through here so that lobCount stays equal to the number of LOBs among them.
void add(dataDescriptor& dd, const DDEntry& entry) {
  dd.entries.push_back(entry);
  if (isLob(entry)) ++dd.lobCount;
}

// A type that the descriptor itself defines, to give it a code page of its own.
struct Override {
  // Zero in either field means that the descriptor does not override it, so an all-zero table
  // leaves every identifier to stand for itself.
  uint8_t code = 0;
  uint16_t ccsid = 0;
};
using Overrides = std::array<Override, 256>;

// Derby's values of a user-defined type, which it sends as their serialised bytes after a length:
// long binary data, as it describes them to a client of a level that knows no such type.
constexpr uint8_t derbyUserType = 0x50, longBytes = 0x2A;
constexpr uint16_t derbyUserSqlType = 2000;
constexpr uint32_t longBytesLength = 32'700;

// The inverse of wireLength for the length field. An identifier that the descriptor has defined is
// replaced by its type first: if 0x01 was defined as 0x3F with code page 819, the member becomes a
// nullable SQLDD_VCMIXED in 819. The low bit is split off only after that, so it is the defined
// code that decides nullability.
DDEntry readGroupMember(FieldReader& group, const Overrides& overrides) {
  const uint8_t id = group.byte();
  const uint16_t length = group.length();
  const uint8_t code = overrides[id].code != 0 ? overrides[id].code : id;
  const bool userType = (code & ~1) == derbyUserType && group.representation().userTypesByName;
  const auto* row = std::ranges::find(wireTypes, userType ? longBytes : code & ~1, &WireType::code);
  if (row == std::end(wireTypes)) damaged("a value has the unknown type " + concat(code));

  DDEntry entry = entryOf(*row, (code & 1) != 0, group.representation());
  // Types that are not text keep the 0 that entryOf gave them, even when the override names a code
  // page.
  if (overrides[id].ccsid != 0 && row->text != None) entry.ccsid = overrides[id].ccsid;
  entry.length = length;
  if (hasPrecision(entry.type)) {
    // The precision is in the high byte and the scale in the low one: 0x0502 is precision 5, scale
    // 2.
    entry.length = checkedDecimalLength(length >> 8, length & UINT8_MAX);
  } else if (isLob(entry)) {
    // The field tells only the size of the length header, not how long the value may be, so the
    // entry gets the upper limit.
    entry.length = longestLob;
    entry.lobHeaderSize = length & ~lobPlaceholder;
  }
  return entry;
}

// What readGroupMember takes apart: precision 5 and scale 2 become 0x0502, and a LOB with a header
// of 4 bytes becomes 0x8004.
uint16_t wireLength(const DDEntry& entry) {
  if (hasPrecision(entry.type))
    return static_cast<uint16_t>(entry.precision() << 8 | entry.scale());
  if (isLob(entry)) return lobPlaceholder | entry.lobHeaderSize;
  // Capped at 32,767, which keeps the top bit clear: with it set, the length would read as a LOB's
  // placeholder.
  return static_cast<uint16_t>(std::min<uint32_t>(entry.length, INT16_MAX));
}

// Turns a describe's SQLTYPE into the big-endian type. 448 becomes SQLDD_VBYTES with code page 0,
// SQLDD_VCMIXED with UTF-8 and SQLDD_VCSBCS with a single-byte page.
SqlddType describedType(uint16_t sqlType, uint64_t length, uint16_t ccsid,
                        const CodePageSet& codePages) {
  const auto* row = std::ranges::find(describedTypes, sqlType & ~1, &DescribedType::sqlType);
  // A type of a later level still leaves the other columns usable.
  if (row == std::end(describedTypes)) return SQLDD_VBYTES;
  // Both sizes of float share SQLTYPE 480, and only the length tells them apart: 4 is the short
  // one.
  if (row->type == SQLDD_FLT8_IEEE_BE && length == sizeof(float)) return SQLDD_FLT4_IEEE_BE;
  if (row->forBitData && (ccsid == 0 || ccsid == noCodePage)) return row->forBitData;
  // When the sender uses one page for both classes, a match with it does not prove mixed data, so
  // the column counts as single-byte unless the page is UTF-8.
  const bool isMixed = ccsid == utf8 || (ccsid == codePages.mixed && ccsid != codePages.singleByte);
  return row->mixed && isMixed ? row->mixed : row->type;
}

// Reads the fixed fields of one column in their wire order; readNames has to follow for the rest
// of the column.
DDEntry readDescribedEntry(FieldReader& reader) {
  const int precision = reader.number<int16_t>();
  const int scale = reader.number<int16_t>();
  const auto length = reader.number<uint64_t>();
  const auto sqlType = reader.number<uint16_t>();
  // Big-endian whatever the sender's byte order, unlike the numbers before it.
  const auto ccsid = reader.bigEndian<uint16_t>();

  const Representation& sender = reader.representation();
  const bool userType = sender.userTypesByName && (sqlType & ~1) == derbyUserSqlType;
  // The dereference relies on `wireTypes` having a row for each type that describedType can
  // return, SQLDD_VBYTES for an unknown SQLTYPE included.
  const WireType& row = *findWireType(
      userType ? SQLDD_LVBYTES : describedType(sqlType, length, ccsid, sender.codePages));
  DDEntry entry = entryOf(row, (sqlType & 1) != 0, sender);
  if (row.text != None && ccsid != 0) entry.ccsid = ccsid;
  // For a decimal the length field is ignored and the size comes from precision and scale. Other
  // lengths are 64 bits on the wire and are capped to fit the entry: 4,294,967,296 becomes
  // 2,147,483,647.
  entry.length = hasPrecision(entry.type) ? checkedDecimalLength(precision, scale)
                 : userType               ? longBytesLength
                            : static_cast<uint32_t>(std::min<uint64_t>(length, longestLob));
  return entry;
}

void readUserType(FieldReader& reader, ExtendedDDInfo& info) {
  info.udtKind = static_cast<UdtKind>(reader.number<int32_t>());
  reader.varyingText();  // its database
  info.udtSchema = reader.textPair();
  info.udtName = reader.textPair();
}

// Derby's group has no indicator of its own when it is there: a null group is the byte 0xFF, and
// any other byte begins the length of the type's qualified name. Its name and the class of its
// values are of no use to the driver: the type is described as at a level that names none.
void skipUserTypeByName(FieldReader& reader) {
  const uint8_t first = reader.byte();
  // Any byte with its top bit set counts as null, so the first byte of a length is taken as one
  // only for lengths below 32,768.
  if (static_cast<int8_t>(first) < 0) return;
  // The byte already read is the high half of the length: 0x00 followed by 0x0C skips 12 bytes.
  reader.take(size_t{first} << 8 | reader.byte());  // "SCHEMA"."NAME", mixed
  reader.varyingText();                             // and single-byte
  reader.textPair();                                // the class
}

void readOrigin(FieldReader& reader, ExtendedDDInfo& info) {
  info.keyColumn = reader.number<int16_t>() == 1;
  info.updatable = reader.number<int16_t>() == 1;
  info.generated = static_cast<Generated>(reader.number<int16_t>());
  info.parameterMode = static_cast<ParameterMode>(reader.number<uint16_t>());
  info.catalogName = trimRight(reader.varyingText());
  info.tableName = reader.textPair();
  info.baseTableName = reader.textPair();
  info.schemaName = reader.textPair();
  info.baseColumnName = reader.textPair();
}

// Returns how much the server told.
DescribeLevel readNames(FieldReader& reader, ExtendedDDInfo& info) {
  // The groups are nested, each behind its own indicator, so the first one missing ends the column
  // and fixes the level. Fields that are not kept are still read, since the next one begins where
  // they end.
  if (!reader.present()) return DescribeLevel::Light;
  info.unnamed = reader.number<int16_t>() == 1;
  info.name = reader.textPair();
  info.label = reader.textPair();
  reader.textPair();  // comments
  if (reader.representation().userTypesByName) {
    skipUserTypeByName(reader);
  } else if (reader.present()) {
    readUserType(reader, info);
  }
  if (!reader.present()) return DescribeLevel::Standard;
  readOrigin(reader, info);
  return DescribeLevel::Extended;
}

void skipStatementHeader(FieldReader& reader) {
  constexpr size_t cursorAttributes = 6;
  if (!reader.present()) return;
  reader.take(cursorAttributes * sizeof(int16_t));
  reader.varyingText();  // database
  reader.textPair();     // schema
}

}  // namespace

// A type without a row counts as None, the same as binary data and numbers.
TextClass textClassOf(SqlddType type) {
  const WireType* row = findWireType(type);
  return row ? row->text : None;
}

uint16_t codePageOf(TextClass textClass, const CodePageSet& codePages) {
  // Indexed by the value of TextClass, so the order must stay that of its enumerators; None gives
  // 0, no code page.
  const uint16_t byClass[] = {0, codePages.singleByte, codePages.mixed, codePages.graphic,
                              codePages.xml};
  return byClass[static_cast<size_t>(textClass)];
}

// Works in one pass: a MetaData triplet names a type, the SimpleData after it binds that type and
// a code page to a local identifier, and the groups then look their members up in the overrides. A
// definition therefore affects only the groups that come after it. Triplets of other kinds, such
// as the row layout, are passed over.
std::shared_ptr<dataDescriptor> readRowDescriptor(ByteView triplets, const Representation& sender) {
  auto dd = newDescriptor(sender);
  Overrides overrides{};
  uint8_t overridden = 0;
  for (FieldReader reader(triplets); !reader.atEnd();) {
    const uint8_t size = reader.byte();
    if (size < tripletHeaderSize) damaged("a descriptor triplet is shorter than its header");
    const uint8_t kind = reader.byte();
    const uint8_t id = reader.byte();
    // The body is a reader of its own, limited to this triplet, so bytes that a branch leaves
    // unread do not shift the start of the next one.
    FieldReader body(reader.take(size - tripletHeaderSize), sender);

    if (kind == MetaData) {
      body.take(3);  // class, type and kind of reference
      overridden = body.byte();
    } else if (kind == SimpleData) {
      body.byte();  // field type
      overrides[id] = {overridden, static_cast<uint16_t>(body.bigEndian<uint32_t>())};
    } else if (kind == Group || kind == NullableGroup || kind == Continuation) {
      while (!body.atEnd()) add(*dd, readGroupMember(body, overrides));
    }
  }
  return dd;
}

namespace {

// Compares what decides how bytes are read into a descriptor. A field of Representation that comes
// to matter for that has to be added here, or a kept descriptor would be returned for a sender it
// does not fit.
bool sameSender(const Representation& a, const Representation& b) {
  return a.byteOrder == b.byteOrder && a.codePages == b.codePages &&
         a.hexadecimalFloats == b.hexadecimalFloats && a.userTypesByName == b.userTypesByName;
}

}  // namespace

namespace {

// The names of a description that has a column for each of the rows'.
void nameColumns(dataDescriptor& rows, const dataDescriptor* described) {
  // All or nothing: with another number of columns, names matched by position could land on the
  // wrong ones, so the rows stay unnamed.
  if (!described || described->size() != rows.size() || described->extended.size() != rows.size()) {
    return;
  }
  rows.extended = described->extended;
  rows.nameCodePage = described->nameCodePage;
  rows.describeLevel = std::max(rows.describeLevel, described->describeLevel);
}

}  // namespace

std::shared_ptr<const dataDescriptor> RowDescriptorReader::read(
    ByteView triplets, const Representation& sender,
    const std::shared_ptr<const dataDescriptor>& named) {
  // The description is compared by its pointer, not its contents, which is enough because a kept
  // one is shared and unchanged.
  if (read_ && named == named_ && std::ranges::equal(triplets, triplets_) &&
      sameSender(sender, sender_)) {
    return read_;
  }
  static constinit std::atomic<uint64_t> layouts = 0;
  // Relaxed order suffices, as the count only has to give distinct numbers. They begin at 1, which
  // leaves 0 for a reader that has read nothing yet.
  layout_ = layouts.fetch_add(1, std::memory_order_relaxed) + 1;
  auto dd = readRowDescriptor(triplets, sender);
  nameColumns(*dd, named.get());
  // Replaced only once the new descriptor has been made, so one that turns out damaged leaves the
  // old bytes paired with the old descriptor.
  triplets_.assign(triplets.begin(), triplets.end());
  sender_ = sender;
  named_ = named;
  read_ = std::move(dd);
  return read_;
}

// On false the writer already holds a triplet's header and the members before the refused entry,
// so what was written is not a usable descriptor.
bool writeRowDescriptor(RequestWriter& writer, std::span<const DDEntry> entries) {
  // (255 - 3) / 3 = 84 members fill a triplet exactly.
  constexpr size_t membersPerTriplet = (UINT8_MAX - tripletHeaderSize) / groupMemberSize;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i % membersPerTriplet == 0) {
      // The length comes before the members, so their number is worked out ahead: 85 entries make
      // one triplet of 3 + 84 * 3 = 255 bytes and a continuation of 3 + 3 = 6.
      const size_t members = std::min(membersPerTriplet, entries.size() - i);
      writer.put(static_cast<uint8_t>(tripletHeaderSize + members * groupMemberSize));
      writer.put<uint8_t>(i == 0 ? NullableGroup : Continuation);
      writer.put<uint8_t>(i == 0 ? dataGroupId : 0);
    }
    const WireType* row = findWireType(entries[i].type);
    if (!row || entries[i].isArray()) return false;
    // A nullable type adds one to the even code of its row.
    writer.put(static_cast<uint8_t>(row->code + isNullable(entries[i].type)));
    writer.put(wireLength(entries[i]));
  }
  constexpr uint8_t oneDataGroup[] = {6, RowLayout, rowId, dataGroupId, 0, 1};
  writer.putBytes(oneDataGroup);
  return true;
}

std::shared_ptr<dataDescriptor> readDescription(FieldReader& reader) {
  auto dd = newDescriptor(reader.representation());
  dd->describeLevel = DescribeLevel::Light;
  skipStatementHeader(reader);
  // A count of zero or less gives a descriptor without entries.
  for (int count = reader.number<int16_t>(); count > 0; --count) {
    add(*dd, readDescribedEntry(reader));
    // Each entry gets its extended info even when the server sent no names, which keeps the two
    // lists the same length, as nameColumns requires. The level is the highest that any column
    // reached.
    dd->describeLevel = std::max(dd->describeLevel, readNames(reader, dd->extended.emplace_back()));
  }
  return dd;
}

// Copies the kept description, so the caller may change its own without touching what later calls
// are given.
std::shared_ptr<dataDescriptor> DescriptionReader::read(FieldReader& reader) {
  return makeShared<dataDescriptor>(*readKept(reader));
}

std::shared_ptr<const dataDescriptor> DescriptionReader::readKept(FieldReader& reader) {
  // Everything still unread is the key, including whatever may follow the description. On a match
  // the reader is left where it stands; otherwise readDescription moves it on.
  const ByteView bytes = reader.rest();
  const Representation& sender = reader.representation();
  for (const Kept& slot : kept_) {
    if (slot.read && std::ranges::equal(bytes, slot.bytes) && sameSender(sender, slot.sender))
      return slot.read;
  }
  std::shared_ptr<const dataDescriptor> read = readDescription(reader);
  // The slots are replaced in turn (0, 1, 0 and so on), whichever was used last, and only after
  // the read has succeeded.
  Kept& slot = kept_[next_];
  next_ = (next_ + 1) % kept;
  slot.bytes.assign(bytes.begin(), bytes.end());
  slot.sender = sender;
  slot.read = read;
  return read;
}

}  // namespace zn8::drda

namespace zn8 {

// Builds the description that readDescription would make, but from values the caller already
// knows. Where a value has no known SQLTYPE or an impossible precision it returns null instead of
// reporting a damaged reply. The connection must have a session, whose representation sets byte
// order and code pages.
std::shared_ptr<dataDescriptor> drdaKnownDescription(const zn8UCinterface& uci,
                                                     std::span<const KnownValue> values) {
  using namespace drda;
  const Representation& sender = uci.session->representation;
  auto dd = newDescriptor(sender);
  dd->describeLevel = DescribeLevel::Standard;
  for (const KnownValue& value : values) {
    const auto* known =
        std::ranges::find(describedTypes, value.sqlType & ~1, &DescribedType::sqlType);
    if (known == std::end(describedTypes)) return nullptr;
    const CodePageSet& pages = sender.codePages;
    const uint16_t text = pages.mixed != 0 ? pages.mixed : pages.singleByte;
    // Code page 0 is what makes describedType choose the binary form: 449 for bit data becomes a
    // nullable SQLDD_VBYTES.
    const uint16_t ccsid = value.forBitData ? uint16_t{0} : text;
    const SqlddType type = describedType(value.sqlType, value.length, ccsid, sender.codePages);
    const WireType* row = findWireType(type);
    if (!row) return nullptr;
    DDEntry entry = entryOf(*row, (value.sqlType & 1) != 0, sender);
    if (hasPrecision(entry.type)) {
      // Here the value's length is its precision, and it is checked before it is narrowed to one
      // byte.
      if (value.length > mostPackedDigits || value.scale > value.length) return nullptr;
      entry.length = decimalLength(static_cast<uint8_t>(value.length), value.scale);
    } else {
      entry.length = value.length;
    }
    add(*dd, entry);
    ExtendedDDInfo& info = dd->extended.emplace_back();
    info.name = String(value.name);
    info.unnamed = value.unnamed;
  }
  return dd;
}

}  // namespace zn8
