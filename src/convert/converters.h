// What all converters share: one signature for each direction, and the choice of a converter.
//
// A converter returns Ok, a warning (the value was delivered with something lost) or an error. It
// posts nothing: its caller knows the row and the column. It allocates nothing either.
#pragma once

#include "blocks/convert.h"
#include "convert/value_reader.h"
#include "convert/value_writer.h"

namespace zn8 {

// ---- From the reply to the application ----

// The code-page converters of one callback, opened once for all its values.
class ConverterCache {
 public:
  Converter& get(CodePage source, CodePage target) {
    for (Slot& slot : slots_)
      if (slot.converter && slot.source == source && slot.target == target) return *slot.converter;
    Slot& slot = slots_[next_++ % slots_.size()];
    slot.converter.reset();
    slot.converter.emplace(source, target);
    slot.source = source;
    slot.target = target;
    return *slot.converter;
  }

 private:
  struct Slot {
    CodePage source = 0, target = 0;
    std::optional<Converter> converter;
  };
  std::array<Slot, 4> slots_;
  size_t next_ = 0;
};

struct OutputValue {
  const CLIENTBO_PARMS& parms;
  const DDEntry& entry;
  const CLIENT_CONV_ENTRY& cell;
  ByteSpan target;  // null data: nothing is bound, and only the length is wanted
  uint8_t TargetPrecision = 0;
  int8_t TargetScale = 0;
  ByteOrder numberOrder = ByteOrder::LittleEndian;  // of the reply's locators and counts
  // The blanks at the end of what was written that stand for no character of the value: those
  // that fill the room which a cut between characters leaves.
  uint8_t cutBlanks = 0;
  PointerScratch* pointerScratch = nullptr;  // the statement's, for SQL_C_PTR targets
  ConverterCache* converters = nullptr;      // null: each value opens its own

  // The whole value, without its length prefix. It has been consumed, so no outcome of a converter
  // leaves the reply out of step.
  ByteView source = {};

  size_t iTargetBytesWritten = 0;   // without the terminator
  int64_t iValueLength = 0;         // what the application is told: the whole, even if it was cut
  size_t iSourceBytesConsumed = 0;  // how much of the source the target holds
  bool substituted = false;         // a character had no equivalent

  // What a converter works out once from the entry and the settings for all the values of a view
  // that it converts one after another, as a rowset's column is: its own to fill, zeros at first.
  // The view lives no longer than its entry and settings stand. In the room that the view's size
  // leaves after `substituted`.
  std::array<uint8_t, 7> kept{};
};
static_assert(sizeof(OutputValue) == 112);
using OutputConverter = Zrc (*)(OutputValue&);

// ---- From the application to the request ----

struct InputValue {
  CLIENTBI_PARMS& parms;
  const DDEntry& entry;
  const CLIENT_CONV_ENTRY& cell;
  ValueWriter& writer;  // stands behind the value's indicator
  const uint8_t* pSourceBuff;
  int64_t iSourceByteLength;  // as bound: it may be SQL_NTS, and means nothing for fixed C types
  uint8_t SourcePrecision = 0;
  int8_t SourceScale = 0;
  bool SourceDigitsSet = false;  // the application set the precision and scale above itself
  bool truthValue = false;       // bound as SQL_BIT: a number for it is 0 or 1

  bool substituted = false;
};
using InputConverter = Zrc (*)(InputValue&);

// ---- Choosing ----

// Each family gives its converter for a cell, or null for a cell that is not its own.
OutputConverter textOutputConverter(const CLIENT_CONV_ENTRY& cell);
OutputConverter numericOutputConverter(const CLIENT_CONV_ENTRY& cell);
OutputConverter datetimeOutputConverter(const CLIENT_CONV_ENTRY& cell);
OutputConverter pointerOutputConverter(const CLIENT_CONV_ENTRY& cell);
OutputConverter datalinkOutputConverter(const CLIENT_CONV_ENTRY& cell);
InputConverter textInputConverter(const CLIENT_CONV_ENTRY& cell);
InputConverter numericInputConverter(const CLIENT_CONV_ENTRY& cell);
InputConverter datetimeInputConverter(const CLIENT_CONV_ENTRY& cell);
OutputConverter neighbourOutputConverter(const CLIENT_CONV_ENTRY& cell);
InputConverter neighbourInputConverter(const CLIENT_CONV_ENTRY& cell);

// Looked up once for a column, not for each value. Never null: the converter of an empty cell fails
// with 07006, and that of a cell which no family serves with HYC00.
OutputConverter outputConverterFor(const CLIENT_CONV_ENTRY& cell);
InputConverter inputConverterFor(const CLIENT_CONV_ENTRY& cell);
// The same, chosen again only when the cell's conversion differs from the kept one's.
inline InputConverter inputConverterFor(const CLIENT_CONV_ENTRY& cell, KeptInputConverter& kept) {
  if (!kept.converter || kept.conv != cell.conv || kept.convFunction != cell.convFunction)
    kept = {cell.conv, cell.convFunction, inputConverterFor(cell)};
  return kept.converter;
}
// The bytes that `converter` copies from the application's value as they stand, where that is all
// it does (an INTEGER from SQL_C_SLONG of the server's byte order); 0 for any other converter.
size_t bytesCopiedAsStored(InputConverter converter);

// Whether a converter delivers a number as it came, in its own byte order or the reverse one: the
// bind-out copies such values itself, without the frame of a conversion.
enum class NumberCopy : uint8_t { None, Same, Reversed };
NumberCopy numberCopyOf(OutputConverter converter);
// Whether a converter of text into SQL_C_CHAR first copies a text that may stand as it is, as
// copyTextAsItStands does: the bind-out then copies such texts itself.
bool copiesTextAsItStands(OutputConverter converter);
// A text of `page` copied into `target` with its terminator, where the application's page is the
// same, the whole text and its terminator fit, and nothing is asked of it but its terminator: what
// most fetched text comes to. False for any other, which the converter's rules then take.
bool copyTextAsItStands(const CLIENTBO_PARMS& parms, CodePage page, ByteView text, ByteSpan target);
// Whether copyTextAsItStands() would copy a text of `bytes` bytes into a target of `room`, which
// then holds the text as it came: a reader that keeps the text where it lies need not copy it. It
// runs for each text value that such a reader keeps, so it stands here, in line.
inline bool textStandsAsItIs(const CLIENTBO_PARMS& parms, CodePage page, size_t bytes,
                             size_t room) {
  // A terminator, and nothing that pads or trims: one test of the options.
  constexpr Flags<OutputOption> asked{OutputOption::NulTerminate, OutputOption::PadFixedLength,
                                      OutputOption::TrimBlanks};
  return (parms.OutputOptions & asked) == OutputOption::NulTerminate && bytes < room &&
         (page == 0 || page == parms.AppCodepage) && !parms.pBidiScratch;
}
// What such a converter does with the bytes of the number: `to` holds as many. It runs for most
// numbers fetched, so it stands here, in line with its callers.
inline void copyNumberBytes(ByteView bytes, uint8_t* to, NumberCopy copy) {
  if (copy != NumberCopy::Reversed) {
    std::memcpy(to, bytes.data(), bytes.size());
    return;
  }
  // The sizes of the numbers, swapped as whole words rather than byte by byte.
  switch (bytes.size()) {
    case sizeof(uint32_t):
      storeNumber(to, loadNumber<uint32_t>(bytes.data(), ByteOrder::BigEndian));
      break;
    case sizeof(uint64_t):
      storeNumber(to, loadNumber<uint64_t>(bytes.data(), ByteOrder::BigEndian));
      break;
    case sizeof(uint16_t):
      storeNumber(to, loadNumber<uint16_t>(bytes.data(), ByteOrder::BigEndian));
      break;
    default: std::reverse_copy(bytes.begin(), bytes.end(), to);
  }
}

// Whether `converter` is that of a server's timestamp into SQL_C_TYPE_TIMESTAMP, for a column of
// `entry` whose text it reads in one pass: the step to a row in hand then reads such values itself,
// by timestampInHand(), without the frame of a conversion.
bool readsTimestampInHand(OutputConverter converter, const DDEntry& entry);
// Such a column's text into the SQL_TIMESTAMP_STRUCT at `to`: false, having written nothing, for a
// text of another form, which the conversion reads and reports.
bool timestampInHand(ByteView text, uint8_t* to);

// What a converter into text does, where the text fits its buffer whole with its terminator and
// nothing shapes it, that a fetch's own steps may do without the frame of a conversion: a packed
// decimal's digits into SQL_C_CHAR or SQL_C_WCHAR, a text copied as it stands (copyTextAsItStands),
// or ASCII of an 8-bit page widened into UTF-16.
enum class TextInHand : uint8_t { None, PackedChar, PackedWide, Copied, WidenedAscii };
TextInHand textInHandOf(OutputConverter converter);
// A packed decimal of `entry` as its converter writes its text, and a text of `entry`'s page
// widened so; the bytes written before the terminator. Nothing, having written what it may, for a
// value that the converter must take, which then writes it afresh and reports it.
std::optional<size_t> packedTextInHand(const CLIENTBO_PARMS& parms, const DDEntry& entry,
                                       ByteView source, ByteSpan target, bool wide);
std::optional<size_t> widenTextInHand(const CLIENTBO_PARMS& parms, const DDEntry& entry,
                                      ByteView text, ByteSpan target);
inline std::optional<size_t> textInHand(TextInHand kind, const CLIENTBO_PARMS& parms,
                                        const DDEntry& entry, ByteView source, ByteSpan target) {
  switch (kind) {
    case TextInHand::None: break;
    case TextInHand::PackedChar: return packedTextInHand(parms, entry, source, target, false);
    case TextInHand::PackedWide: return packedTextInHand(parms, entry, source, target, true);
    case TextInHand::Copied:
      if (!copyTextAsItStands(parms, entry.ccsid, source, target)) break;
      return source.size();
    case TextInHand::WidenedAscii: return widenTextInHand(parms, entry, source, target);
  }
  return std::nullopt;
}

// Reads one value that is neither null nor a LOB, and converts it. `reader.hasFailed()` tells a
// failure of the reply from one of the value.
inline Zrc CLI_boConvertValue(ValueReader& reader, WireLayout layout, OutputConverter convert,
                              OutputValue& value) {
  const Zrc rc = reader.value(layout, value.source);
  return failed(rc) ? rc : convert(value);
}

// ---- For output converters ----

// Delivers text that is in the target's code page: whole characters as far as they fit, then a
// terminator of `nulSize` bytes.
Zrc deliverText(OutputValue& value, ByteView text, CodePage page, size_t nulSize);
// The same for text that must be converted; the length reported is that of the converted whole.
Zrc deliverConvertedText(OutputValue& value, ByteView text, Converter& converter, size_t nulSize);

// The text of a character value, of the column's code page, in UTF-8 and in the order in which it
// is shown: reordered whole, in the connection's BIDI scratch.
Zrc clientboReorderBidi(const OutputValue& value, ByteView text, ByteView& shown);
// The prefix of an XML value delivered in `page` with the declaration `parts` (bits of
// XmlDeclarationPart): looked up among those built for the connection, else built; empty for
// parts 0.
Zrc xmlDeclarationOf(const CLIENTBO_PARMS& parms, CodePage page, uint32_t parts, ByteView& prefix);
// Builds the prefix and keeps it for the connection when it is not empty; no look-up first.
Zrc clientboBuildXMLDeclaration(const CLIENTBO_PARMS& parms, CodePage page, uint32_t parts,
                                ByteView& prefix);

// ---- For input converters ----

// The bytes of a text source, measured in units of `unitSize` when it is terminated.
Zrc sourceText(InputValue& value, size_t unitSize, ByteView& text);
// A wide source in the application's 8-bit code page, terminated, in `parms.scratch`. A text that
// does not fit is cut, with a warning.
Zrc clientbiWideToAnsi(InputValue& value, std::string_view& text);
// Two digits make a byte; `bytes` holds half as many as there are digits. Anything else is no
// binary value (22018).
Zrc clientbiHexToBytes(std::string_view digits, ByteSpan bytes);

enum class LiteralKind : char { Plain = 0, Date = 'd', Time = 't', Timestamp = 's', Zoned = 'z' };
struct DateTimeLiteral {
  std::string_view text;
  LiteralKind kind = LiteralKind::Plain;
};
// Takes off blanks and DATE('...'), {d '...'} or plain quotes. Nothing comes back for a text that
// is empty or whose wrapper is malformed.
std::optional<DateTimeLiteral> clientbiStripDateTimeLiteral(std::string_view text);

struct TimePart {
  size_t start;
  char separator;
};
// Where the time begins in a timestamp's text.
std::optional<TimePart> clientbiFindTimePart(std::string_view text);

}  // namespace zn8
