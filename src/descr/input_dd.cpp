// The data descriptor of a request: how each parameter value is described to the server, and which
// conversion gets it into that form.
#include <algorithm>

#include "blocks/handles.h"
#include "convert/convert.h"
#include "descr/internal.h"
#include "diag/diag.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

using enum TypeFlag;

// The three further characters are fraction digits: six of them for microseconds, nine for
// nanoseconds.
constexpr uint32_t plainTimestampLength = 26, nanosecondTimestampLength = 29;
constexpr uint32_t locatorLength = 4;
constexpr uint16_t firstLevelWithLongLobHeader = 8;

// How one value travels.
struct Choice {
  // The type as it travels, before addFromBindings replaces it in the entry with the type's
  // inputType.
  SqlddType type;
  // Zero means that no length is known yet; addFromDescription then takes the one from the
  // conversion cell.
  uint32_t length;
  // Not owned. It is null in what asDescribed returns, and must be set before settle or store,
  // which both dereference it.
  const CLIENT_CONV_ENTRY* cell;
  uint8_t fractionDigits = 0;  // of a timestamp, where its field has room for more
};

// Lives for one build and holds references to the statement, its connection and the diagnostic
// area. Both ways of building end in store, which fills an entry of pInputDD and leaves the
// matching conversion in the APD record.
class InputDDBuilder {
 public:
  InputDDBuilder(cliStmt& stmt, cliDiagArea& diag)
      : stmt_(stmt), dbc_(*stmt.pDbcInfo), diag_(diag) {}

  SQLRETURN build(DescState source);

 private:
  SQLRETURN addFromBindings(size_t index, size_t record);
  Choice choose(const cliImpDescRecord& parameter, CType cType) const;
  std::optional<Choice> describedLob(size_t index, const cliImpDescRecord& parameter,
                                     CType cType) const;
  Choice typedByApplication(const cliImpDescRecord& parameter, CType cType) const;
  Choice promoted(const cliImpDescRecord& parameter, CType cType) const;

  SQLRETURN addFromDescription(size_t index, size_t record);
  bool conflictsWithOverride(const DDEntry& described) const;
  Choice asDescribed(const DDEntry& described, const cliImpDescRecord& parameter,
                     CType cType) const;
  bool narrowsBinary(SqlddType type, const cliImpDescRecord& parameter, CType cType) const;
  std::optional<Choice> longTextAsLob(SqlddType type, uint32_t length, CType cType) const;
  void settle(Choice& choice, CType cType) const;

  void limitTimestamp(Choice& choice, const cliImpDescRecord& parameter) const;
  DDEntry& store(size_t index, size_t record, const Choice& choice, Flags<TypeFlag> lobFlags);
  void finishCodePages();

  const SQLDD_TYPE_DESC& row(SqlddType type) const { return typeDesc(dbc_, type); }
  Flags<TypeFlag> flags(SqlddType type) const { return row(type).flags; }
  const CLIENT_CONV_ENTRY& cell(SqlddType type, CType cType) const {
    return inputCell(dbc_, type, cType);
  }
  // Moves on by one step at most: a flagged cell names another type, and the cell of that type is
  // taken as it is, even if it is flagged too.
  const CLIENT_CONV_ENTRY& followed(const CLIENT_CONV_ENTRY& first, CType cType) const {
    return first.bitmask.has(CellFlag::LengthFollowsValue) ? cell(first.ddType, cType) : first;
  }
  static Choice byDefault(const CLIENT_CONV_ENTRY& cell) {
    return {cell.ddType, uint32_t(cell.ddLength), &cell};
  }
  uint32_t boundLength(SqlddType type, const cliImpDescRecord& parameter) const;
  bool isCall() const { return stmt_.sStmtType == StmtType::Call; }
  uint16_t overrideCodePage() const {
    // Zero means no override. A negative option is raised to 0 first, as -1 cast to uint16_t would
    // pass for code page 65535.
    return uint16_t(std::max(dbc_.options.iOverrideCharacterCodepage, 0));
  }
  bool keepsDescribedCodePages() const { return dbc_.options.iOverrideCodepage == 1; }
  // Valid only after build has made sure that pInputDD exists.
  dataDescriptor& dd() const { return *stmt_.pInputDD; }

  cliStmt& stmt_;
  const cliDbc& dbc_;
  cliDiagArea& diag_;
};

SQLRETURN InputDDBuilder::build(DescState source) {
  int32_t first = stmt_.iParamOffset + 1;
  int32_t count = stmt_.iNumParams;
  // A procedure's return marker takes the first record. With three markers in "? = CALL p(?, ?)",
  // first becomes 2 and count 2; if the return value is treated as a parameter, nothing is skipped
  // and all three are described.
  if (isCall() && stmt_.fReturnMarker) {
    const int32_t skipped = stmt_.stmtOptions.fCallRetValAsParm ? 0 : 1;
    count = std::max(count, stmt_.iNumProcParams) - skipped;
    first += skipped;
  }
  // No parameters is a finished state and not an error, so the old descriptor is dropped and the
  // state is still recorded.
  if (count <= 0) {
    stmt_.pInputDD.reset();
    stmt_.flDescState.set(source);
    return SQL_SUCCESS;
  }
  // The last record used is first + count - 1, here 3 for first 2 and count 2. The APD must reach
  // that far because the steps below index its records without a further test.
  if (first + count - 1 > stmt_.pAPD->sCount) return fail(diag_, Msg::WrongParameterCount);

  // The conversions are kept in the APD, so its other users lose theirs.
  stmt_.invalidateInputDD();
  noteChange(*stmt_.pAPD);
  // A descriptor that someone else still holds must not change under them, so a new one replaces
  // it. This also covers a null pointer, whose use count is 0.
  if (stmt_.pInputDD.use_count() != 1) stmt_.pInputDD = makeShared<dataDescriptor>();
  dd().reset(size_t(count));

  const bool described = source == DescState::BuiltFromDescription;
  for (size_t index = 0; index < size_t(count); ++index) {
    const size_t record = size_t(first) + index;
    const SQLRETURN rc =
        described ? addFromDescription(index, record) : addFromBindings(index, record);
    // Leaves before the state is set below, so a build that stops half way is not recorded as
    // complete.
    if (failed(rc)) return rc;
  }
  finishCodePages();
  // Must come after finishCodePages, which would otherwise put the connection's code pages over
  // the described ones.
  if (described && keepsDescribedCodePages()) dd().codePages = stmt_.pDescribedInputDD->codePages;
  stmt_.flDescState.set(source);
  CLI_utlTraceSqldd("pInputDD", &dd());
  return SQL_SUCCESS;
}

// ---- From the application's bindings ----

SQLRETURN InputDDBuilder::addFromBindings(size_t index, size_t record) {
  const cliAppDescRecord& binding = stmt_.pAPD->app[record];
  cliImpDescRecord& parameter = CLI_descrGrowImpRecords(*stmt_.pIPDExternal, record);
  if (binding.CType == CType::BinaryXml && serverHas(dbc_, ServerFeature::BinaryXml) &&
      isBetween(parameter.SQLDDType, SQLDD_XMLSTR_INTENC, SQLDD_XMLSTR_EXTENC)) {
    // This changes the IPD record itself and not just the entry, so the lookups below, and later
    // builds, see the binary type.
    parameter.SQLDDType = nullable(SQLDD_XMLBIN);
    stmt_.fBinaryXmlSent = true;
  }
  // A record without a type, or one marked as changed, can't be described from bindings, so it is
  // reported like a missing parameter.
  if (parameter.SQLDDType == SQLDD_NONE || parameter.fChanged)
    return fail(diag_, Msg::WrongParameterCount);
  if (!cell(parameter.SQLDDType, binding.CType).convertible())
    return failOnRecord(diag_, Msg::InvalidConversion, record);

  // A LOB that the server described wins over the application's own type. Note that value_or has
  // its argument evaluated in both cases, so choose must stay free of side effects.
  Choice choice =
      describedLob(index, parameter, binding.CType).value_or(choose(parameter, binding.CType));
  // Only the server's description tells the column that the value is for.
  const dataDescriptor* described = stmt_.pDescribedInputDD.get();
  // The description may be missing or cover fewer parameters than the bindings do.
  const DDEntry* column = described && index < described->size() ? &(*described)[index] : nullptr;
  const std::optional<Choice> asLob =
      column ? longTextAsLob(column->type, column->length, binding.CType) : std::nullopt;
  if (asLob) choice = *asLob;
  limitTimestamp(choice, parameter);
  DDEntry& entry = store(index, record, choice, {Lob, Xml, BinaryXml});
  // The entry's length is now that of the LOB, so the column's own length is kept separately.
  if (asLob) entry.columnUnits = column->length;
  // Has to follow store, which overwrites the whole entry and needs the type before this mapping
  // to sort out LOBs and code pages.
  entry.type = row(choice.type).inputType;
  entry.cardinality =
      uint32_t(parameter.Cardinality > 0 ? parameter.Cardinality : binding.Cardinality);
  if (entry.isArray()) ++dd().arrayCount;
  return SQL_SUCCESS;
}

uint32_t InputDDBuilder::boundLength(SqlddType type, const cliImpDescRecord& parameter) const {
  const uint32_t fixed = row(type).fixedLength;
  // A fixed length is an upper limit: with a fixed length of 8, a bound length of 20 gives 8 and
  // one of 4 gives 4. A result of 0 means that the application gave no length.
  return fixed != 0 ? std::min(fixed, uint32_t(parameter.Length))
                    : lengthWordOf(dbc_, type, parameter);
}

Choice InputDDBuilder::choose(const cliImpDescRecord& parameter, CType cType) const {
  // Where the server can describe calls, the types sent are the application's own, unless the call
  // runs as an execute.
  const bool callsByType = dbc_.can(Capability::CallDescribe);
  if (isCall() && callsByType && !stmt_.fCallAsExecute) return typedByApplication(parameter, cType);

  const CLIENT_CONV_ENTRY& first = cell(parameter.SQLDDType, cType);
  if (first.bitmask.any()) return promoted(parameter, cType);

  // A procedure sees the length of a varying parameter as that of its own variable.
  constexpr SqlddType varying[] = {nullable(SQLDD_VBYTES), nullable(SQLDD_VCDBCS),
                                   nullable(SQLDD_VCMIXED), nullable(SQLDD_VARBINARY)};
  Choice choice = byDefault(first);
  // Normally the bound length just fills a gap. If the cell says 32 and the application bound 100,
  // a varying parameter of a call that the server can't describe is sent with 100, and one of
  // another statement with 32.
  const bool prefersBound = isCall() && !callsByType && std::ranges::count(varying, choice.type);
  const uint32_t bound = boundLength(choice.type, parameter);
  if (bound != 0 && (prefersBound || choice.length == 0)) choice.length = bound;
  return choice;
}

// A long type bound for a parameter that the server describes as a LOB of its kind travels as
// that LOB, which holds what the long type can't. PromoteLongVarToLOB, when given, decides alone.
std::optional<Choice> InputDDBuilder::describedLob(size_t index, const cliImpDescRecord& parameter,
                                                   CType cType) const {
  const Flags<TypeFlag> bound = flags(parameter.SQLDDType);
  const dataDescriptor* described = stmt_.pDescribedInputDD.get();
  // Applies to a bound type that is long without being a LOB already. The index test also protects
  // the accesses to the description below.
  if (!bound.has(Long) || bound.has(Lob) || dbc_.can(Capability::PromoteLongVarGiven) ||
      !described || index >= described->size()) {
    return std::nullopt;
  }
  const Flags<TypeFlag> target = flags((*described)[index].type);
  // Bytes may become a binary LOB and text a character LOB, but neither may cross over.
  if (!target.has(Lob) || target.has(Binary) != bound.has(Binary)) return std::nullopt;
  const CLIENT_CONV_ENTRY& lob = cell((*described)[index].type, cType);
  // An empty result makes the caller fall back on choose, so a missing conversion to the LOB is no
  // error here.
  if (!lob.convertible()) return std::nullopt;
  return byDefault(followed(lob, cType));
}

Choice InputDDBuilder::typedByApplication(const cliImpDescRecord& parameter, CType cType) const {
  const SqlddType type = parameter.SQLDDType;
  const CLIENT_CONV_ENTRY& first = cell(type, cType);
  // XML whose length follows the value is the one case that gives up the application's type for
  // the one named by the cell.
  if (first.bitmask.has(CellFlag::LengthFollowsValue) && flags(type).has(Xml))
    return byDefault(followed(first, cType));
  const uint32_t bound = boundLength(type, parameter);
  // Keeps the bound type even where the cell would produce another one; the cell supplies the
  // length if none was bound.
  return {type, bound != 0 ? bound : uint32_t(first.ddLength), &first};
}

// Text that is longer than its type's usual length travels as the long or LOB type of its family.
Choice InputDDBuilder::promoted(const cliImpDescRecord& parameter, CType cType) const {
  const uint32_t bound = boundLength(parameter.SQLDDType, parameter);
  const Choice usual = byDefault(followed(cell(parameter.SQLDDType, cType), cType));
  // The checks look at the type after following the cell, which is the one that would travel, and
  // not at the bound type.
  const Flags<TypeFlag> target = flags(usual.type);
  // The usual type stays while the bound length is below its length: for a usual length of 255, a
  // bound 254 stays and a bound 255 moves on. LOBs, binary types and types without a length are
  // left as they are.
  if (bound < usual.length || !target.has(HasLength) || target.any({Lob, Binary, BinaryXml}))
    return usual;

  const bool graphic = target.has(Graphic);
  SqlddType type = graphic ? SQLDD_LVCDBCS : SQLDD_LVCSBCS;
  // Going from the long type to the LOB takes both a length above the long type's maximum and the
  // capability. Without the capability the long type is used whatever the length.
  if (bound > row(type).maxLength && dbc_.can(Capability::PromoteLongVar))
    type = graphic ? SQLDD_LOBCDBCS : SQLDD_LOBCSBCS;
  return byDefault(cell(type, cType));
}

// ---- From the server's description ----

SQLRETURN InputDDBuilder::addFromDescription(size_t index, size_t record) {
  // The server may have described fewer parameters than the statement is about to send.
  if (index >= stmt_.pDescribedInputDD->size()) return fail(diag_, Msg::WrongParameterCount);
  const DDEntry& described = (*stmt_.pDescribedInputDD)[index];
  if (conflictsWithOverride(described)) return failOnRecord(diag_, Msg::CodepageMismatch, record);

  const CType cType = stmt_.pAPD->app[record].CType;
  const cliImpDescRecord& parameter = CLI_descrGrowImpRecords(*stmt_.pIPDExternal, record);
  Choice choice = asDescribed(described, parameter, cType);
  const bool narrowed = narrowsBinary(choice.type, parameter, cType);
  // The described length is kept here; just the type changes from bytes to text.
  if (narrowed)
    choice.type = flags(choice.type).has(Lob) ? SQLDD_LOBCMIXED : nullable(SQLDD_VCMIXED);
  const std::optional<Choice> asLob =
      narrowed ? std::nullopt : longTextAsLob(described.type, described.length, cType);
  if (asLob) choice = *asLob;
  // asDescribed leaves the cell null, and the steps above may have changed the type, so the lookup
  // waits until the type is decided.
  choice.cell = &cell(choice.type, cType);
  if (!choice.cell->convertible()) return failOnRecord(diag_, Msg::InvalidConversion, record);

  // A narrowed value or a LOB already has its final type. settle could replace that type with the
  // one the cell produces and undo the decision.
  if (!narrowed && !asLob) {
    settle(choice, cType);
    limitTimestamp(choice, parameter);
  }
  if (choice.length == 0) choice.length = uint32_t(choice.cell->ddLength);

  DDEntry& entry = store(index, record, choice, {Lob, Xml});
  if (asLob) entry.columnUnits = described.length;
  // store may just have put the override code page into the entry. The described one replaces it
  // here, except for dates and times, and the mixed mark tells that entries can differ.
  if (keepsDescribedCodePages()) {
    dd().mixedCodePages = true;
    if (!flags(choice.type).has(DateTime)) entry.ccsid = described.ccsid;
  }
  entry.cardinality = described.cardinality;
  if (entry.isArray()) ++dd().arrayCount;
  return SQL_SUCCESS;
}

bool InputDDBuilder::conflictsWithOverride(const DDEntry& described) const {
  const uint16_t wanted = overrideCodePage();
  // No conflict is possible without an override, without a described code page, or for values that
  // aren't character data.
  if (wanted == 0 || described.ccsid == 0 || flags(described.type).any({Binary, DateTime}))
    return false;
  // Two numbers can stand for equivalent code pages, so a plain difference is not yet a mismatch.
  return wanted != described.ccsid && sqlnlsGetEquivalentCP(wanted) != described.ccsid;
}

Choice InputDDBuilder::asDescribed(const DDEntry& described, const cliImpDescRecord& parameter,
                                   CType cType) const {
  DDEntry value = described;
  if (flags(value.type).has(Number)) value.type = row(value.type).inputType;

  const Flags<TypeFlag> bound = flags(parameter.SQLDDType);
  if (bound.has(PrecisionAndScale)) {
    // A packed buffer is laid out as the application said, whatever the server expects.
    if (cType == CType::Binary || cType == CType::PackedDecimal) {
      // The length word is rebuilt together with the type, since for a decimal it holds precision
      // and scale rather than a byte count.
      value.type = parameter.SQLDDType;
      value.length = lengthWordOf(dbc_, value.type, parameter);
    }
    // Takes the smaller scale and keeps the precision: a described DECIMAL(10,4) bound with scale
    // 2 is sent as (10,2).
    if (dbc_.pEnvInfo->sAppType == AppType::AdoNet && parameter.Scale < value.scale())
      value.length = decimalLength(value.precision(), uint8_t(parameter.Scale));
  }
  if (stmt_.flDescState.has(DescState::LocatorBound)) {
    // Bytes bound for a parameter that the server describes as neither binary nor LOB keep a
    // binary type: SQLDD_VBYTES for a type with a length, and the bound type for the rest.
    if (bound.has(Binary) && !flags(value.type).any({Lob, Binary}))
      value.type = !bound.has(Lob) && bound.has(HasLength) ? SQLDD_VBYTES : parameter.SQLDDType;
    // A locator buffer holds a reference to the value, so type and length come from the locator
    // and not from the description.
    if (cTypeDesc(cType).typeClass == CTypeClass::Locator && !flags(value.type).has(Locator))
      return {locatorTypeOf(cType), locatorLength, nullptr};
  }
  return {value.type, value.length, nullptr};
}

// Text that the application bound as text stays text, though the server expects bytes.
bool InputDDBuilder::narrowsBinary(SqlddType type, const cliImpDescRecord& parameter,
                                   CType cType) const {
  const CTypeClass buffer = cTypeDesc(cType).typeClass;
  const Flags<TypeFlag> bound = flags(parameter.SQLDDType);
  // All of this must hold: the server wants bytes, the bound type is text with a length, and the
  // buffer holds text. A VARCHAR in a character buffer for a BLOB therefore travels as
  // SQLDD_LOBCMIXED, while the same type in a binary buffer stays bytes.
  return flags(type).has(Binary) && !bound.has(Binary) && bound.any({HasLength, Varying}) &&
         (buffer == CTypeClass::Text || buffer == CTypeClass::DoubleByteText);
}

// Text for a character column that holds more than the longest character value of the protocol
// carries once converted (a column of 32,000 characters takes up to three UTF-8 bytes for each
// UTF-16 unit, where a long value carries 32,767 bytes) travels as a LOB value, which the server
// casts to the column, so that the column's own length decides what fits.
std::optional<Choice> InputDDBuilder::longTextAsLob(SqlddType type, uint32_t length,
                                                    CType cType) const {
  const bool text = cType == CType::Char || cType == CType::WChar;
  // Other buffers, binary ones included, are left to the usual choice of type.
  if (!text || !CLI_ddMayOutgrowLongText(dbc_, type, length)) return std::nullopt;
  // Carries the column's nullability over to the LOB type, so that a null value can still be sent.
  const SqlddType lob = isNullable(type) ? nullable(SQLDD_LOBCMIXED) : SQLDD_LOBCMIXED;
  const CLIENT_CONV_ENTRY& entry = cell(lob, cType);
  if (!entry.convertible()) return std::nullopt;
  return byDefault(followed(entry, cType));
}

// Takes the type that the conversion produces, and the described length where that still holds.
void InputDDBuilder::settle(Choice& choice, CType cType) const {
  // A flagged cell brings its own type and length, so the described length is dropped entirely.
  if (choice.cell->bitmask.any()) {
    choice = byDefault(followed(*choice.cell, cType));
    return;
  }
  choice.type = choice.cell->ddType;
  const Flags<TypeFlag> target = flags(choice.type);
  // An integer or a date takes the cell's length. DECIMAL(10,2) is a number with precision and
  // scale, so it fails this test and keeps its described length word.
  const bool hasOwnLength = (target.has(Number) && !target.has(PrecisionAndScale)) ||
                            target.has(DateTime) ||
                            (target.has(Varying) && dbc_.can(Capability::TypeMappings));
  // A cell without a length of its own (decimals) keeps the precision that the server described.
  if (hasOwnLength && baseType(choice.type) != SQLDD_DECFLOAT && choice.cell->ddLength != 0)
    choice.length = uint32_t(choice.cell->ddLength);
}

// ---- Entries ----

// A server whose field holds microseconds takes the usual width. One whose field holds nanoseconds
// reads every timestamp at that width, and takes digits beyond the microsecond where the
// application's go beyond it: the rest carry six digits and zeros after them.
void InputDDBuilder::limitTimestamp(Choice& choice, const cliImpDescRecord& parameter) const {
  if (baseType(choice.type) != SQLDD_TIMESTAMP ||
      serverHas(dbc_, ServerFeature::ExtendedTimestamps))
    return;
  constexpr SQLSMALLINT microsecondDigits = 6;
  if (!serverHas(dbc_, ServerFeature::NanosecondTimestamps)) {
    choice.length = plainTimestampLength;
    return;
  }
  choice.length = nanosecondTimestampLength;
  // Scale 9 gives 0, which sets no limit on the digits; scales 6 and 3 both give 6.
  choice.fractionDigits = parameter.Scale > microsecondDigits ? 0 : uint8_t{microsecondDigits};
}

DDEntry& InputDDBuilder::store(size_t index, size_t record, const Choice& choice,
                               Flags<TypeFlag> lobFlags) {
  const Flags<TypeFlag> type = flags(choice.type);
  DDEntry& entry = dd()[index];
  // Replaces the whole entry, so nothing from an earlier build remains. Callers must set
  // cardinality, columnUnits and the like afterwards.
  entry = {.type = choice.type,
           .length = choice.length,
           .ccsid = choice.cell->ddCodepage,
           .fractionDigits = choice.fractionDigits};
  if (type.any(lobFlags)) {
    ++dd().lobCount;
    // Level 8 and above gives 9, level 7 gives 4.
    entry.lobHeaderSize = dbc_.pConHandle->server.level >= firstLevelWithLongLobHeader ? 9 : 4;
  }
  if (entry.ccsid != 0) {
    CodePageSet& pages = dd().codePages;
    // Graphic is tested first, then XML, and everything else counts as single-byte. The mixed page
    // is never set here and is left to finishCodePages.
    uint16_t& page = type.has(Graphic) ? pages.graphic
                     : type.has(Xml)   ? pages.xml
                                       : pages.singleByte;
    // The first entry of a group sets its page. If the first has 1208 and the second 819, the page
    // stays 1208 and the descriptor is marked as mixed.
    if (page == 0) page = entry.ccsid;
    if (page != entry.ccsid) dd().mixedCodePages = true;
  }
  // Comes after the comparison above, which has to see the conversion's own code page. Dates and
  // times keep theirs.
  if (overrideCodePage() != 0) {
    dd().mixedCodePages = true;
    if (!type.has(DateTime)) entry.ccsid = overrideCodePage();
  }
  // The APD record is numbered by parameter and the entry by index, so the two differ by at least
  // one.
  stmt_.pAPD->app[record].iDDEntry = choice.cell;
  return entry;
}

void InputDDBuilder::finishCodePages() {
  CodePageSet& pages = dd().codePages;
  for (auto page :
       {&CodePageSet::singleByte, &CodePageSet::mixed, &CodePageSet::graphic, &CodePageSet::xml}) {
    // A group that no entry used, or whose entries may disagree, falls back on the connection's
    // code page.
    if (pages.*page == 0 || dd().mixedCodePages) pages.*page = dbc_.pConHandle->codePages.*page;
  }
  // Overrides character data alone; graphic and XML keep the pages found above.
  if (overrideCodePage() != 0) pages.singleByte = pages.mixed = overrideCodePage();
}

}  // namespace

// For most types this is the plain length. DECFLOAT turns its precision into a byte count, and
// DECIMAL(10,2) packs 10 and 2 into one word, so the result must not be read as a byte count.
uint32_t lengthWordOf(const cliDbc& dbc, SqlddType type, const cliImpDescRecord& record) {
  if (baseType(type) == SQLDD_DECFLOAT) return decfloatBytes(record.Length);
  if (!typeDesc(dbc, type).flags.has(PrecisionAndScale)) return uint32_t(record.Length);
  return decimalLength(uint8_t(record.Length), uint8_t(record.Scale));
}

SQLRETURN failOnRecord(cliDiagArea& diag, Msg message, size_t record) {
  CLI_errPostMsg(message, diag, SQL_NO_ROW_NUMBER, int32_t(record));
  return SQL_ERROR;
}

// With a maximum of 32,767 bytes, 10,922 characters need up to 32,766 and fit, while 10,923 need
// up to 32,769 and don't. The 64-bit length keeps the product from wrapping for large columns.
bool CLI_ddMayOutgrowLongText(const cliDbc& dbc, SqlddType type, uint64_t length) {
  constexpr uint64_t mostBytesPerUnit = 3;  // of UTF-8 for a UTF-16 unit
  const SqlddType base = baseType(type);
  const bool character = base == SQLDD_VCMIXED || base == SQLDD_VCSBCS || base == SQLDD_LVCMIXED ||
                         base == SQLDD_LVCSBCS;
  return character && dbc.cpServer == cpUtf8 && serverHas(dbc, ServerFeature::Lobs) &&
         !dbc.can(Capability::PromoteLongVarGiven) &&
         length * mostBytesPerUnit > uint64_t(typeDesc(dbc, SQLDD_LVCMIXED).maxLength);
}

SQLRETURN CLI_ddBuildParamDD(cliStmt& stmt, cliDiagArea& diag) {
  return InputDDBuilder(stmt, diag).build(DescState::BuiltFromBindings);
}

// Needs pDescribedInputDD to be set whenever there are parameters, because addFromDescription
// dereferences it without a test.
SQLRETURN CLI_ddBuildDescribedParamDD(cliStmt& stmt, cliDiagArea& diag) {
  return InputDDBuilder(stmt, diag).build(DescState::BuiltFromDescription);
}

void CLI_ddFillImpDescriptor(const dataDescriptor& described, cliDescriptor& desc,
                             const cliStmt& stmt) {
  const bool isCall = stmt.sStmtType == StmtType::Call;
  // The description leaves out the return value, so its first entry belongs to record 2 and record
  // 1 is left untouched.
  const size_t first = isCall && stmt.fReturnMarker ? 2 : 1;
  // sCount is 16 bits wide, so the last record is capped to fit. An empty description gives last =
  // first - 1, and the loop below doesn't run.
  const size_t last = std::min<size_t>(first + described.size() - 1, INT16_MAX);
  const bool hasModes = isCall && described.describeLevel == DescribeLevel::Extended;
  CLI_descrGrowImpRecords(desc, last);
  desc.sCount = int16_t(last);
  // Only ever adds the mark: modes that were known before stay known when this description has
  // none.
  desc.hasParamTypes |= hasModes;

  for (size_t number = first; number <= last; ++number) {
    const DDEntry& entry = described[number - first];
    cliImpDescRecord& record = desc.imp[number];
    record.SQLDDType = entry.type;
    // Other types leave Length and Scale as they were in the record.
    if (typeDesc(*desc.pDbc, entry.type).flags.has(PrecisionAndScale)) {
      record.Length = entry.precision();
      record.Scale = entry.scale();
    }
    if (entry.isArray()) record.Cardinality = entry.cardinality;
    const ExtendedDDInfo* info = sqlddGetExtendedDDEntry(described, number - first);
    // An unknown mode keeps the record's earlier ParamType instead of overwriting it.
    if (hasModes && info && info->parameterMode != ParameterMode::Unknown)
      record.ParamType = int16_t(info->parameterMode);
  }
}

}  // namespace zn8
