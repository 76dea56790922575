// Keywords that say how types are described, and how dates, times and code pages are converted.
#include "blocks/handles.h"
#include "config/effects.h"

namespace zn8::effects {
namespace {

using enum KeywordOutcome;
using namespace values;

struct DateTimeStyle {
  std::string_view initials;
  InputOption inputDate;
  InputOption inputTime;
  OutputOption outputDate;
  OutputMode outputTime;
};

// In the order of their numbers.
constexpr DateTimeStyle dateTimeStyles[] = {
    {"Ii", InputOption::DateIso, InputOption::TimeIso, OutputOption::DateIso, OutputMode::TimeIso},
    {"Uu", InputOption::DateUsa, InputOption::TimeUsa, OutputOption::DateUsa, OutputMode::TimeUsa},
    {"Ee", InputOption::DateEur, InputOption::TimeEur, OutputOption::DateEur, OutputMode::TimeEur},
    {"Jj", InputOption::DateJis, InputOption::TimeJis, OutputOption::DateJis, OutputMode::TimeJis},
};

const DateTimeStyle* styleOf(std::string_view value) {
  const std::string_view initial = value.substr(0, 1);
  if (allOf(initial, digits)) {
    const auto index = within<0, std::size(dateTimeStyles) - 1>(value);
    return index ? &dateTimeStyles[*index] : nullptr;
  }
  for (const DateTimeStyle& style : dateTimeStyles) {
    if (allOf(initial, style.initials)) return &style;
  }
  return nullptr;
}

void useDateStyle(cliDbc& dbc, const DateTimeStyle& style) {
  dbc.biParms.InputOptions.clear(
      {InputOption::DateStyle, InputOption::DateFormat, InputOption::DateFormatSet});
  dbc.biParms.InputOptions.set(style.inputDate);
  dbc.boParms.OutputModes.clear({OutputMode::DateFormat, OutputMode::DateFormatSet});
  dbc.boParms.OutputOptions.clear(OutputOption::DateStyle);
  dbc.boParms.OutputOptions.set(style.outputDate);
}

void useTimeStyle(cliDbc& dbc, const DateTimeStyle& style) {
  dbc.biParms.InputOptions.clear(
      {InputOption::TimeStyle, InputOption::TimeHms, InputOption::TimeFormatSet});
  dbc.biParms.InputOptions.set(style.inputTime);
  dbc.boParms.OutputModes.clear(
      {OutputMode::TimeStyle, OutputMode::TimeHms, OutputMode::TimeFormatSet});
  dbc.boParms.OutputModes.set(style.outputTime);
}

// The first choice stands: neither a later source nor the server's default replaces it.
KeywordOutcome chooseOnce(KeywordProcessing& processing, Capability which, Capability given,
                          bool on) {
  Capabilities& capabilities = processing.dbc.cliCapability;
  if (!capabilities.has(given)) capabilities.assign(which, on);
  capabilities.set(given);
  return Recorded;
}

KeywordOutcome describe(KeywordProcessing& processing, DescribeMap group,
                        Flags<DescribeMap> chosen) {
  processing.choose(&DbcConfig::describeMapWord, group, chosen);
  return Recorded;
}

}  // namespace

KeywordOutcome mapGraphicDescribe(KeywordProcessing& processing, std::string_view value) {
  using enum DescribeMap;
  const auto choice = within<1, 2>(value);
  if (!choice) return Recorded;
  return describe(processing, Graphic,
                  {*choice == 1 ? GraphicAsChar : GraphicAsWChar, GraphicGiven});
}

// -1 leaves the choice to the kind of application.
KeywordOutcome mapGraphicToWChar(KeywordProcessing& processing, std::string_view value) {
  using enum DescribeMap;
  const auto choice = within<-1, 1>(value);
  if (!choice || processing.dbc.describeMapWord.has(GraphicGiven)) return Recorded;
  const bool wide = *choice == -1 ? processing.dbc.fUnicodeApp : *choice == 1;
  return describe(processing, Graphic, wide ? GraphicAsWChar : GraphicNative);
}

KeywordOutcome mapCharToWChar(KeywordProcessing& processing, std::string_view value) {
  return isOne(value) ? describe(processing, DescribeMap::Char, DescribeMap::CharAsWChar)
                      : Recorded;
}

KeywordOutcome mapXmlDescribe(KeywordProcessing& processing, std::string_view value) {
  using enum DescribeMap;
  constexpr int32_t sqlSsXml = -152;
  switch (number(value)) {
    case SQL_CLOB: return describe(processing, Xml, XmlAsClob);
    case SQL_DBCLOB: return describe(processing, Xml, XmlAsDbclob);
    case SQL_BLOB: return describe(processing, Xml, XmlAsBlob);
    case sqlSsXml: return describe(processing, Xml, XmlAsSsXml);
    default: return describe(processing, Xml, {});
  }
}

KeywordOutcome mapDecimalToNumeric(KeywordProcessing& processing, std::string_view value) {
  using enum DecimalMap;
  processing.choose(&DbcConfig::decimalMapWord, Decimal, isOne(value) ? DecimalAsNumeric : Decimal);
  return Recorded;
}

KeywordOutcome mapDecimalFloatDescribe(KeywordProcessing& processing, std::string_view value) {
  using enum DecimalMap;
  constexpr DecimalMap described[] = {DecfloatAsChar, DecfloatAsGraphic, DecfloatAsDouble};
  constexpr Flags<DecimalMap> cDefault[] = {{}, DecfloatAsGraphic, DecfloatAsDouble};
  if (const auto choice = within<1, 3>(value)) {
    processing.choose(&DbcConfig::decimalMapWord, Decfloat, described[*choice - 1]);
    processing.choose(&DbcConfig::decimalCDefaultMapWord, Decfloat, cDefault[*choice - 1]);
  }
  return Recorded;
}

KeywordOutcome bitData(KeywordProcessing& processing, std::string_view value) {
  if (nonZero(value)) return Recorded;
  processing.dbc.biParms.InputOptions.clear(InputOption::HexToBinary);
  processing.dbc.boParms.OutputOptions.clear(OutputOption::BinaryAsHex);
  return describe(processing, DescribeMap::BitData, DescribeMap::BitDataAsChar);
}

KeywordOutcome graphic(KeywordProcessing& processing, std::string_view value) {
  const int32_t choice = number(value);
  processing.pending.graphicEnabled = choice == 1 || choice == 3;
  processing.dbc.fGraphicLengthInBytes = choice == 2 || choice == 3;
  return Recorded;
}

KeywordOutcome xmlDeclaration(KeywordProcessing& processing, std::string_view value) {
  if (!allOf(value, "0123456789 \t\n\v\f\r")) return Open;
  return set<&cliStmtOptions::iXmlDeclaration, within<0, 7>>(processing, value);
}

KeywordOutcome dateTimeStringFormat(KeywordProcessing& processing, std::string_view value) {
  cliDbc& dbc = processing.dbc;
  const DateTimeStyle* style = styleOf(value);
  if (style != nullptr && dbc.options.sDateFmt == 0) useDateStyle(dbc, *style);
  if (style != nullptr && dbc.options.sTimeFmt == 0) useTimeStyle(dbc, *style);
  if (dbc.patchFlags.has(Patch2::ServerDateTimeFormat)) {
    dbc.boParms.OutputOptions.clear(OutputOption::DateStyle);
    dbc.boParms.OutputModes.clear(OutputMode::TimeStyle);
  }
  return style != nullptr ? Recorded : Open;
}

KeywordOutcome charToGraphic(KeywordProcessing& processing, std::string_view value) {
  return chooseOnce(processing, Capability::CharToGraphic, Capability::CharToGraphicGiven,
                    nonZero(value));
}

KeywordOutcome codePageOverrides(KeywordProcessing& processing, std::string_view value) {
  return chooseOnce(processing, Capability::CodePageOverrides, Capability::CodePageOverridesGiven,
                    nonZero(value));
}

KeywordOutcome promoteLongVarToLob(KeywordProcessing& processing, std::string_view value) {
  return chooseOnce(processing, Capability::PromoteLongVar, Capability::PromoteLongVarGiven,
                    nonZero(value));
}

KeywordOutcome convertWCharToDbCodePage(KeywordProcessing& processing, std::string_view value) {
  return chooseOnce(processing, Capability::ConvertWCharToDbCodePage,
                    Capability::ConvertWCharToDbCodePageGiven, isOne(value));
}

KeywordOutcome disableUnicode(KeywordProcessing& processing, std::string_view value) {
  cliDbc& dbc = processing.dbc;
  dbc.fDisableUnicode = lowByteIsOne(value);
  if (dbc.fDisableUnicode) dbc.fUnicodeClient = false;
  return chooseOnce(processing, Capability::UnicodeClient, Capability::UnicodeClientGiven,
                    !dbc.fDisableUnicode);
}

}  // namespace zn8::effects
