// A connection's type tables, conversion matrices and conversion settings.
#pragma once

#include <array>
#include <cstdint>

#include "blocks/convert_types.h"
#include "platform/flags.h"
#include "platform/nls/nls.h"
#include "platform/os/memory.h"
#include "platform/os/os.h"

namespace zn8 {

enum class OutputOption : uint32_t {
  TrimBlanks = 0x4,
  NulTerminate = 0x20,
  DecimalComma = 0x40,
  FillWithBlanks = 0x80,
  RawCopy = 0x100,  // no code-page conversion, no hexadecimal text
  NoLeadingZero = 0x200,
  NoTrailingZeros = 0x400,
  DateJis = 0x800,
  BinaryAsHex = 0x1000,
  DateIso = 0x80000,
  DateUsa = 0x100000,
  DateEur = 0x200000,
  DateStyle = 0x380800,     // the four above
  OleDbTextCut = 0x400000,  // numeric text may be cut to the buffer (the OLE DB row worker)
  OleDbDates = 0x800000,    // date structures may be filled from numbers (the same)
  WholeTimeOnly = 0x1000000,
  PadFixedLength = 0x2000000,
  ServerTimestampSeparators = 0x10000000,
  DescriptorCodePages = 0x20000000,
};

enum class OutputMode : uint32_t {
  DatePattern = 0x8,  // dates follow `szDatePattern`
  CharCodePageOverride = 0x10,
  CodePageOverride = 0x20,
  DateMdy = 0x80,
  DateDmy = 0x100,
  DateYmd = 0x200,
  DateJul = 0x400,
  DateFormat = 0x788,  // the four above and DatePattern
  TimeIso = 0x800,
  TimeUsa = 0x1000,
  TimeEur = 0x2000,
  TimeJis = 0x4000,
  TimeStyle = 0x7800,  // the four above
  TimeHms = 0x8000,
  DateSepSlash = 0x10000,
  DateSepDash = 0x20000,
  DateSepPeriod = 0x40000,
  DateSepComma = 0x80000,
  DateSepBlank = 0x100000,
  DateSeparator = 0x1F0000,
  TimeSepColon = 0x200000,
  TimeSepPeriod = 0x400000,
  TimeSepComma = 0x800000,
  TimeSepBlank = 0x1000000,
  TimeSeparator = 0x1E00000,
  DateFormatSet = 0x2000000,  // a midrange date format is in force
  TimeFormatSet = 0x4000000,
  DirectWide = 0x8000000,  // graphic data go straight to the wide code page
};

enum class InputOption : uint32_t {
  DateIso = 0x2,
  DateUsa = 0x4,
  DateEur = 0x8,
  DateJis = 0x10,
  DateStyle = 0x1E,  // the four above
  DecimalComma = 0x40,
  HexToBinary = 0x80,  // text bound to a binary target is hexadecimal
  OleDbApp = 0x200,
  TruncWarning = 0x2000,  // lost time or fraction digits only warn
  DatePattern = 0x8000,   // dates follow `szDatePattern`
  CharCodePageOverride = 0x10000,
  CodePageOverride = 0x20000,
  DateMdy = 0x40000,
  DateDmy = 0x80000,
  DateYmd = 0x100000,
  DateJul = 0x200000,
  DateFormat = 0x3C8000,  // the four above and DatePattern
  TimeIso = 0x400000,
  TimeUsa = 0x800000,
  TimeEur = 0x1000000,
  TimeJis = 0x2000000,
  TimeStyle = 0x3C00000,  // the four above
  TimeHms = 0x4000000,
  DateFormatSet = 0x8000000,  // a midrange date format is in force
  TimeFormatSet = 0x10000000,
};

// What a connect tells the converters of both directions.
struct ConversionSettings {
  uint32_t AppCodepage = 0;      // of SQL_C_CHAR data
  uint32_t GraphicCodepage = 0;  // of SQL_C_DBCHAR data
  uint32_t WideCodepage = 0;     // of SQL_C_WCHAR data
  uint32_t DbCodepage = 0;       // of the server's character data
  int16_t GraphicOption = 0;     // SQL_ATTR_WCHARTYPE
  char cDecimalSeparator = '.';
  std::array<char, 6> szDatePattern{};  // the Dbdate keyword
  uint32_t iDatePatternLength = 0;      // of a date under that pattern

  // SQL_C_WCHAR data are UTF-16 in one byte order or the other.
  ByteOrder wideOrder() const {
    return WideCodepage == cpUtf16BE ? ByteOrder::BigEndian : ByteOrder::LittleEndian;
  }
};

// A statement's copies of SQL_C_PTR values that straddled two windows of the reply: their
// addresses last until the statement's next fetch or execute, which starts again at slot 0.
struct PointerScratch {
  Vector<Bytes> slots;
  size_t used = 0;

  void reset() { used = 0; }
};

// The connection's room for bidirectional text, which is reordered a whole value at a time. It
// starts at `initialBytes` and grows, for good, to the longest value that needed more.
struct BidiScratch {
  static constexpr size_t initialBytes = 32768;
  Bytes text;                       // the value in UTF-8, then in the order in which it is shown
  Vector<uint32_t> logical, shown;  // its characters
};

// The parts of the prefix that an XML value receives (SQL_ATTR_XML_DECLARATION).
enum class XmlDeclarationPart : uint32_t {
  ByteOrderMark = 0x1,
  Declaration = 0x2,
  Encoding = 0x4,  // the encoding attribute inside the declaration
};

// A prefix built for a code page and a set of parts, in that page.
struct XmlDeclaration {
  CodePage page = 0;
  uint32_t parts = 0;
  Bytes prefix;
};

struct CLIENTBO_PARMS;

// The four functions through which LOB values reach the files that bindings name. Each piece of a
// value opens its file, writes at its end and closes it again, so that no file stays open between
// pieces, values or calls.
struct LobFileFunctions {
  File (*pfnLobFileOpen)(CLIENTBO_PARMS& parms, std::string_view name, File::Mode mode);
  bool (*pfnLobFileSeek)(CLIENTBO_PARMS& parms, const File& file);  // to the end
  bool (*pfnLobFileWrite)(CLIENTBO_PARMS& parms, const File& file, ByteView bytes,
                          uint64_t& written);
  void (*pfnLobFileClose)(CLIENTBO_PARMS& parms, File& file);
};
// The driver's own, which every connection starts with.
extern const LobFileFunctions driverLobFileFunctions;

// The parameters of output conversions.
struct CLIENTBO_PARMS : ConversionSettings {
  LobFileFunctions lobFiles = driverLobFileFunctions;
  Flags<OutputOption> OutputOptions{OutputOption::NulTerminate, OutputOption::DateJis,
                                    OutputOption::BinaryAsHex, OutputOption::WholeTimeOnly};
  Flags<OutputMode> OutputModes{OutputMode::TimeJis};
  int32_t iDecfloatRounding = 0;        // the connection's DECFLOAT rounding mode, 0 to 4
  bool fTimestamp9 = false;             // the server sends nine fraction digits
  BidiScratch* pBidiScratch = nullptr;  // set while the BIDI setting is on
  Bytes gathered;                       // the value that straddles two windows of the reply

  // What a fetch tells its bind-out: the function (FetchFunction of callback/frame.h), which
  // decides how row errors are reported, and the row statuses to write, one a row of the rowset;
  // without them, SQL_ATTR_ROW_STATUS_PTR receives the statuses.
  int16_t fetchFunction = 0;
  uint16_t* rowStatus = nullptr;

  // The declaration parts of the statement whose XML values are converted; the callers copy the
  // statement's setting in.
  uint32_t fXmlDeclaration = 7;
  // Every prefix built on the connection; none is built twice.
  mutable Vector<XmlDeclaration> xmlDeclarations;

  int NulSize() const { return OutputOptions.has(OutputOption::NulTerminate) ? 1 : 0; }
  int WideNulSize() const { return 2 * NulSize(); }
};

// The parameters of input conversions.
struct CLIENTBI_PARMS : ConversionSettings {
  Flags<InputOption> InputOptions{InputOption::DateJis, InputOption::TimeJis,
                                  InputOption::HexToBinary};
  bool fTimestamp12 = false;            // the server takes twelve fraction digits
  bool fTimestamp9 = false;             // the server takes nine fraction digits
  int32_t iDecfloatRounding = 0;        // the connection's DECFLOAT rounding mode, 0 to 4
  bool fTimestampTruncWarning = false;  // an over-long timestamp fraction only warns
  std::string_view clientTimeZone;      // of the statement, for zoned timestamps; empty: local
  std::array<uint8_t, 256> scratch{};   // for the 8-bit copy of a wide text
};

// The tables are absent until a connect has identified the server; read them through
// convert/convert.h.
struct DbcConversion {
  Owned<TypeTable> typeTable;
  CLI_TYPEINFO_LIST typeInfoList;
  // Shared by the connections whose matrices are alike, and never changed: a change makes anew.
  SharedMatrix inputMatrix;
  SharedMatrix ownOutputMatrix;  // absent: the input matrix serves both directions
  // Counts the tables made: what was chosen from tables of another count, their cells among it,
  // is not chosen so again.
  uint64_t tablesMade = 0;

  CLIENTBO_PARMS boParms;
  CLIENTBI_PARMS biParms;
  Owned<BidiScratch> bidiScratch;  // what boParms.pBidiScratch points to
};

}  // namespace zn8
