// The conversion report: an HTML page of the connection's code pages and of the conversion that its
// matrix picks for every pair of server type and C type, for support engineers to read.

#include <cstdlib>

#include "blocks/server.h"
#include "conn/internal.h"
#include "convert/codes.h"
#include "diag/report_text.h"
#include "platform/os/os.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

// The page is large (about 700 kB for a full matrix); this bound leaves it room to spare.
constexpr size_t reportSize = 2'584'000;

// Relative, so that opening a report fetches nothing from elsewhere; the sheets go beside it.
constexpr const char* styleSheetFolder = "styles/";

// By the matrix row, which is the server type's code halved.
constexpr const char* cliSqlddTypeNames[sqlddTypeRows] = {
    " ",
    "SQLDD_INT4_BE",
    "SQLDD_INT4_LE",
    "SQLDD_INT2_BE",
    "SQLDD_INT2_LE",
    "SQLDD_INT1_BE",
    "SQLDD_INT1_LE",
    "SQLDD_FLT16_QXR",
    "SQLDD_FLT16_IEEE_BE",
    "SQLDD_FLT16_IEEE_LE",
    "SQLDD_FLT8_QXR",
    "SQLDD_FLT8_IEEE_BE",
    "SQLDD_FLT8_IEEE_LE",
    "SQLDD_FLT4_QXR",
    "SQLDD_FLT4_IEEE_BE",
    "SQLDD_FLT4_IEEE_LE",
    "SQLDD_DECIMAL",
    "SQLDD_ZONED",
    "SQLDD_ZONED2",
    "SQLDD_NUMCHAR",
    "SQLDD_RSETLOC_BE",
    "SQLDD_RSETLOC_LE",
    "SQLDD_INT8_BE",
    "SQLDD_INT8_LE",
    "SQLDD_LOBBLOC",
    "SQLDD_LOBCLOC",
    "SQLDD_LOBCDBCSLOC",
    "SQLDD_ROWID",
    "SQLDD_DATE",
    "SQLDD_TIME",
    "SQLDD_TIMESTAMP",
    "SQLDD_FBYTES",
    "SQLDD_VBYTES",
    "SQLDD_LVBYTES",
    "SQLDD_NTBYTES",
    "SQLDD_NTSBCS",
    "SQLDD_FCSBCS",
    "SQLDD_VCSBCS",
    "SQLDD_LVCSBCS",
    "SQLDD_FCDBCS",
    "SQLDD_VCDBCS",
    "SQLDD_LVCDBCS",
    "SQLDD_FCMIXED",
    "SQLDD_VCMIXED",
    "SQLDD_LVCMIXED",
    "SQLDD_NTMIXED",
    "SQLDD_PASLSBYTES",
    "SQLDD_PASLSSBCS",
    "SQLDD_PASLSMIXED",
    "SQLDD_SBCSDLINK",
    "SQLDD_MIXEDDLINK",
    "SQLDD_LOBBYTES",
    "SQLDD_LOBCSBCS",
    "SQLDD_LOBCDBCS",
    "SQLDD_LOBCMIXED",
    "SQLDD_BOOL",
    "SQLDD_XMLSTR_INTENC",
    "SQLDD_XMLSTR_EXTENC",
    "SQLDD_DECFLOAT",
    "SQLDD_BINARY",
    "SQLDD_VARBINARY",
    "SQLDD_ROW",
    "SQLDD_CURSOR_BE",
    "SQLDD_CURSOR_LE",
    "SQLDD_BOOLEAN",
    "SQLDD_XMLBIN",
    "SQLDD_TIMESTAMP_TIMEZONE",
};

// By CType; each is printed after "CLI_C_".
constexpr const char* cliCTypeNames[reportedCTypeCount] = {
    " ",
    "CHAR",
    "BINARY",
    "WCHAR",
    "DBCHAR",
    "SHORT",
    "USHORT",
    "LONG",
    "ULONG",
    "BIGINT",
    "UBIGINT",
    "TINYINT",
    "UTINYINT",
    "BIT",
    "FLOAT",
    "DOUBLE",
    "NUMERIC",
    "TYPE_DATE",
    "TYPE_TIME",
    "TYPE_TIMESTAMP",
    "DECIMAL_JVQ",
    "DATALINK",
    "CLOB_LOCATOR",
    "BLOB_LOCATOR",
    "DBCLOB_LOCATOR",
    "DEFAULT",
    "DECIMAL_OLEDB",
    "DATE_OLEDB",
    "PTR",
    "FILEHANDLE",
    "BOOL_OLEDB",
    "CY_OLEDB",
    "CLIENT_BUFFER",
    "DECIMAL64",
    "DECIMAL128",
    "TYPE_TIMESTAMP_EXT",
    "BINARYXML",
    "TYPE_TIMESTAMP_EXT_TZ",
    "CURSORHANDLE",
};

// Goes through formatPiece with the style sheet folder given three times, once for each %s. A
// change in the number of sheets needs the same change in the arguments of that call.
constexpr const char* preamble =
    "<!--LOAD THREE STYLESHEETS, 1 COMMON, 1 FOR NETSCAPE, 1 FOR IE-->\n"
    "<link rel=\"stylesheet\" type=\"text/css\" href=\"%scommon.css\">\n"
    "<link rel=\"stylesheet\" type=\"text/css\" href=\"%snetscape.css\" disabled>\n"
    "<script language=\"JavaScript\">\n"
    "if (document.all) document.createStyleSheet(\"%sie.css\");\n"
    "</script>\n"
    "<noscript></noscript>\n"
    "<p class=\"second-head-gray\">CLI_Conversions Table</p>\n"
    "<br>\n";

// Appended as it stands and never used as a format, which is why the % in width="40%" is written
// once. If this text were passed to formatPiece, that % would have to be doubled.
constexpr const char* summaryHead =
    "<p>&nbsp;<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\" width=\"40%\" "
    "id=\"AutoNumber1\">\n <tr>\n   <th colspan=\"2\" bgcolor=\"#666666\" "
    "class=\"btn-fff\">Connection Summary</th>\n </tr>\n";

// The one %s takes the server type's name. The heading spans seven columns, so colspan has to
// follow the number of cells in columnHeads and cellRow.
constexpr const char* typeHead =
    "<p>&nbsp;<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\" width=\"100\" "
    "id=\"AutoNumber1\">\n <tr>\n   <th colspan=\"7\" bgcolor=\"#666666\" "
    "class=\"btn-fff\">%s</th>\n </tr>\n";

// The seven headings stand in the order in which cellRow prints its values; a column added or
// moved here must be added or moved there too. There is nothing to fill in, so the text is
// appended directly.
constexpr const char* columnHeads =
    " <tr>\n   <td class=\"bluedark\">C Type</td>\n   <td class=\"bluedark\">Conversion "
    "Function</td>\n   <td class=\"bluedark\">Conversion</td>\n   <td class=\"bluedark\">DD "
    "Type</td>\n   <td class=\"bluedark\">DD Length</td>\n   <td class=\"bluedark\">DD "
    "Codepg</td>\n   <td class=\"bluedark\">Bitmask</td>\n </tr>\n";

// Takes four strings, two ints and an unsigned, in that order, and the arguments in writeTypeTable
// must keep to it. The bit mask is printed in hexadecimal, padded with blanks to eight places:
// 0x1f comes out as six blanks and "1f".
constexpr const char* cellRow =
    " <tr>\n   <td bgcolor=\"#EEEEEE\">CLI_C_%s&nbsp;&nbsp;</td>\n"
    "   <td bgcolor=\"#EEEEEE\">%s&nbsp;&nbsp;</td>\n"
    "   <td bgcolor=\"#EEEEEE\">%s&nbsp;&nbsp;</td>\n"
    "   <td bgcolor=\"#EEEEEE\">%s&nbsp;&nbsp;</td>\n"
    "   <td bgcolor=\"#EEEEEE\">%d&nbsp;&nbsp;</td>\n"
    "   <td bgcolor=\"#EEEEEE\">%d&nbsp;&nbsp;</td>\n"
    "   <td bgcolor=\"#EEEEEE\">%8x&nbsp;&nbsp;</td>\n </tr>\n";

// The shading alternates, starting shaded.
constexpr const char* shadedRow =
    " <tr>\n   <td bgcolor=\"#EEEEEE\">%s&nbsp;&nbsp;</td>\n   <td "
    "bgcolor=\"#EEEEEE\">%s&nbsp;&nbsp;</td>\n </tr>\n";
// Takes the same two strings as shadedRow, label and then value, so that writeSummary can pick
// either format for the same arguments.
constexpr const char* plainRow =
    " <tr>\n   <td>%s&nbsp;&nbsp;</td>\n   <td>%s&nbsp;&nbsp;</td>\n </tr>\n";

// Builds the name from the prefix and the ending that codeNames keeps apart. The result is a new
// String, so a caller that passes its c_str() on must use it within the same expression.
String codeName(CLIENT_CONV_CODE code) {
  // The range is tested before the table is indexed. Code 0, a code past the table and an entry
  // with an empty ending all come out as CLIENT_CONV_INVALID, so the page shows a word even for a
  // cell that has no conversion.
  const bool named = code > 0 && code < convCodeCount && !codeNames[code].ending.empty();
  if (!named) return "CLIENT_CONV_INVALID";
  return String("CLIENT_CONV_") + String(codeNames[code].prefix) + String(codeNames[code].ending);
}

// The type comes from a matrix cell, so its row is checked before use: row 1 gives SQLDD_INT4_BE,
// row 0 a blank, and a row past the table an empty string instead of a read beyond its end.
const char* serverTypeName(SqlddType type) {
  const size_t row = typeRow(type);
  return row < sqlddTypeRows ? cliSqlddTypeNames[row] : "";
}

// The server takes UTF-16 clients: it said so itself, unless a keyword chose.
bool unicodeClientsTaken(const cliDbc& dbc) {
  // A choice that was given wins in both directions: with UnicodeClientGiven set and UnicodeClient
  // clear the answer is false, even if the server offers the feature.
  if (dbc.cliCapability.has(Capability::UnicodeClientGiven))
    return dbc.cliCapability.has(Capability::UnicodeClient);
  // Without a connection handle there is no server to ask, and the answer is false.
  return dbc.pConHandle != nullptr && dbc.pConHandle->server.has(ServerFeature::UnicodeClients);
}

// Gathers all the values first and then prints them in one loop, so a new line of the summary
// needs only a new entry in rows.
void writeSummary(const cliDbc& dbc, ReportText& out) {
  // Holds one formatted row at a time, so it must have room for the markup of a row with its label
  // and value.
  char piece[512];
  const auto number = [&](int value) { return String(std::to_string(value)); };
  const auto truth = [](bool value) { return String(value ? "TRUE" : "FALSE"); };
  // A report can be made without a connection handle; the connect code page is then shown as 0.
  const int connectCodePage = dbc.pConHandle != nullptr ? dbc.pConHandle->codePages.mixed : 0;
  // The values are owned Strings, not pointers into temporaries, so that c_str() is still valid
  // when the loop below prints them.
  const std::pair<const char*, String> rows[] = {
      {"Connect Codepage", number(connectCodePage)},
      {"Local Char Codepage", number(int(dbc.cpLocalChar))},
      {"Local Graphic Codepage", number(int(dbc.cpLocalGraphic))},
      {"Server Codepage", number(int(dbc.cpServer))},
      {"Server Supports Codepage Overrides",
       truth(dbc.cliCapability.has(Capability::CodePageOverrides))},
      {"Server Supports Unicode Clients", truth(unicodeClientsTaken(dbc))},
      {"Server Supports Char To Graphic", truth(dbc.cliCapability.has(Capability::CharToGraphic))},
      {"GraphicUnicodeServer", truth(dbc.fGraphicUnicodeServer)},
      {"NoMultiByteToGraphicConversion", truth(dbc.fNoMultiByteToGraphicConv)},
      {"pDbcInfo->fUnicodeClient", truth(dbc.fUnicodeClient)},
      {"pDbcInfo->fUnicodeApp", truth(dbc.fUnicodeApp)},
  };
  out.append(summaryHead);
  // Flipped after each row: Connect Codepage is shaded, Local Char Codepage plain, Local Graphic
  // Codepage shaded again.
  bool shaded = true;
  for (const auto& [label, value] : rows) {
    out.append(formatPiece(piece, shaded ? shadedRow : plainRow, label, value.c_str()));
    shaded = !shaded;
  }
  out.append("</table>\n");
}

// Prints one matrix row as a table of its own. The caller passes the cells and their row number
// separately, and the two must belong together, since the heading is taken from the number alone.
// The number indexes the name table unchecked, so it must be below sqlddTypeRows.
void writeTypeTable(const ConvRow& cells, size_t row, ReportText& out) {
  char piece[1024];
  out.append(formatPiece(piece, typeHead, cliSqlddTypeNames[row]));
  out.append(columnHeads);
  // Column 0 has only a blank for a name and is no C type, so the table starts at 1, which is
  // CHAR.
  for (size_t column = 1; column < reportedCTypeCount; ++column) {
    // The column number indexes both the cells and cliCTypeNames, so the names have to stay in the
    // order of the matrix columns.
    const CLIENT_CONV_ENTRY& cell = cells.cells[column];
    out.append(formatPiece(piece, cellRow, cliCTypeNames[column],
                           codeName(cell.convFunction).c_str(), codeName(cell.conv).c_str(),
                           serverTypeName(cell.ddType), int(cell.ddLength), int(cell.ddCodepage),
                           unsigned(cell.bitmask.bits())));
  }
  out.append("</table>\n");
}

}  // namespace

// Returns 0 with the page in text and its size in length, or -1 with text null and length 0. On
// success the caller owns the buffer and must release it with std::free, because it comes from
// malloc.
int CLI_miscConvTableReport(const cliDbc& dbc, char*& text, size_t& length) {
  text = nullptr;
  length = 0;
  // Checked before the allocation, so that this early return has nothing to release.
  if (dbc.inputMatrix == nullptr) return -1;
  auto* buffer = static_cast<char*>(std::malloc(reportSize));
  if (buffer == nullptr) return -1;
  // Writes straight into the allocated buffer, which therefore is handed over below without
  // another copy.
  ReportText out({buffer, reportSize});
  char piece[1024];
  out.append(formatPiece(piece, preamble, styleSheetFolder, styleSheetFolder, styleSheetFolder));
  writeSummary(dbc, out);
  // Row 0 is the blank entry of the name table and gets no table of its own; the first one printed
  // is SQLDD_INT4_BE.
  for (size_t row = 1; row < sqlddTypeRows; ++row)
    writeTypeTable(dbc.inputMatrix->rows[row], row, out);
  out.append("</p>\n");
  text = buffer;
  length = out.size();
  return 0;
}

// A report that can't be made or written is skipped without a message; the trace says why.
SQLRETURN writeConversionReport(cliDbc& dbc, std::string_view path) {
  char* text = nullptr;
  size_t length = 0;
  if (CLI_miscConvTableReport(dbc, text, length) != 0) {
    traceNote("Conversion report not made", "no conversion matrix");
    return SQL_SUCCESS;
  }
  // Takes over the buffer as soon as the report has succeeded, so it is freed whether or not the
  // file can be written. The deleter has to be std::free to match the malloc.
  const std::unique_ptr<char, decltype(&std::free)> owned(text, &std::free);
  // The report is the user's own, whatever mode an older file had.
  const bool written = replaceFile(path, text, FileAccess::Private);
  if (!written) traceNote("Conversion report not written", path);
  // A failed write still returns success, so a missing report doesn't make the caller's own work
  // fail.
  return SQL_SUCCESS;
}

}  // namespace zn8
