// The compatibility switches of the Patch1 and Patch2 keywords.
#include "api/util.h"
#include "conn/internal.h"

namespace zn8 {
namespace {

template <class Enum>
void choose(Flags<Enum>& word, Enum group, Enum choice) {
  word.clear(group);
  word.set(choice);
}

void describeGraphicAsChar(cliDbc& dbc) {
  if (dbc.describeMapWord.has(DescribeMap::GraphicGiven)) return;
  choose(dbc.describeMapWord, DescribeMap::Graphic, DescribeMap::GraphicAsChar);
  dbc.patchFlags.set(Patch2::GraphicAsChar);
  dbc.options.stmtDefaults.stopDeferringPrepares();
}

void substituteLiterals(cliDbc& dbc) {
  dbc.patchFlags.set(Patch2::SubstituteLiterals);
  dbc.patchFlags.clear({Patch2::NoScan, Patch2::SubstituteInsertValues});
  dbc.options.stmtDefaults.stopDeferringPrepares();
  choose(dbc.options.flDescribeBehavior, DescribeBehavior::InputLevel,
         DescribeBehavior::InputLevel1);
}

void substituteInsertValues(cliDbc& dbc) {
  dbc.patchFlags.set(Patch2::SubstituteInsertValues);
  dbc.patchFlags.clear(Patch2::NoScan);
}

void keepServerDateTimeFormat(cliDbc& dbc) {
  dbc.patchFlags.set(Patch2::ServerDateTimeFormat);
  dbc.boParms.OutputOptions.clear(OutputOption::DateStyle);
  dbc.boParms.OutputModes.clear(OutputMode::TimeStyle);
}

void forbidScrolling(cliDbc& dbc) {
  dbc.cliCapability.clear({Capability::ScrollStatic, Capability::ScrollKeyset,
                           Capability::ScrollKeyset2, Capability::DynamicCursors});
}

void describeTimeAsChar(cliDbc& dbc) {
  choose(dbc.describeMapWord, DescribeMap::Time, DescribeMap::TimeAsChar);
}

void useLocaleDecimalPoint(cliDbc& dbc) {
  const char point = localeDecimalSeparator();
  if (point == ',' || point == '.') dbc.cDecimalSeparator = point;
}

void set(cliDbc& dbc, Patch2 bit) { dbc.patchFlags.set(bit); }
void set(cliDbc& dbc, Patch2Extra bit) { dbc.patchFlags2.set(bit); }
void set(cliDbc& dbc, OutputOption bit) { dbc.boParms.OutputOptions.set(bit); }
void set(cliDbc& dbc, InputOption bit) { dbc.biParms.InputOptions.set(bit); }
void set(cliDbc& dbc, CDefaultMap bit) { dbc.cDefaultMapWord.set(bit); }
void set(cliDbc& dbc, ConnOption bit) {
  dbc.options.stmtOptionFlags.set(bit);
  dbc.savedOptions.stmtOptionFlags.set(bit);
}

template <auto bit>
void sets(cliDbc& dbc) {
  set(dbc, bit);
}

struct PatchItem {
  int32_t number;
  void (*apply)(cliDbc&);
};

constexpr PatchItem patch2Items[] = {
    {3, sets<Patch2::NormalizeCatalogNames>},
    {6, forbidScrolling},
    {7, describeGraphicAsChar},
    {8, sets<Patch2::IgnoreCatalog>},
    {11, sets<Patch2::ReportCatalogLocation>},
    {13, sets<Patch2::NoOutputConnStr>},
    {15, [](cliDbc& dbc) { dbc.cDecimalSeparator = '.'; }},
    {18, substituteInsertValues},
    {20, sets<Patch2::RewriteBetween>},
    {22, sets<Patch2::NoOuterJoins>},
    {24, describeTimeAsChar},
    {25, sets<OutputOption::NoTrailingZeros>},
    {26, sets<Patch2::IgnoreTooManyResults>},
    {27, sets<Patch2::TableTypeOverrides>},
    {29, sets<OutputOption::NoLeadingZero>},
    {30, sets<Patch2::TableTypeOverrides>},
    {33, sets<OutputOption::ServerTimestampSeparators>},
    {35, sets<Patch2::PlaceholderTableName>},
    {38, sets<Patch2::NoStatementCache>},
    {40, sets<Patch2::RereadCurrentPath>},
    {42, sets<Patch2::NoForUpdate>},
    {47, sets<Patch2::CommitAtEndOfData>},
    {49, sets<Patch2::CheckCursorAttrs>},
    {50, sets<ConnOption::FreeLocatorsOnFetch>},
    {52, sets<Patch2::UpdatableUnknown>},
    {56, sets<Patch2::CloseIfEndReceived>},
    {57, sets<ConnOption::ClearNullOutput>},
    {58, sets<InputOption::TruncWarning>},
    {60, sets<Patch2::TrustBoundCount>},
    {61, sets<OutputOption::TrimBlanks>},
    {62, [](cliDbc& dbc) { dbc.doubleQuoteMode = DoubleQuoteMode::Patch2; }},
    {63, sets<CDefaultMap::BinaryAsChar>},
    {64, sets<Patch2::HideCurrentCatalog>},
    {65, sets<Patch2::IsolationForNewStmts>},
    {66, useLocaleDecimalPoint},
    {67, sets<Patch2::TokenWithRowOffset>},
    {68, sets<Patch2::NoSchemaListOption>},
    {69, sets<Patch2::RefuseCatalog>},
    {70, [](cliDbc& dbc) { dbc.cliCapability.clear(Capability::AtomicArray); }},
    {71, substituteLiterals},
    {73, sets<Patch2::ConcurrencyLock>},
    {75, sets<Patch2Extra::NoCompoundSavepoint>},
    {76, sets<Patch2::SpacedCreateParams>},
    {77, keepServerDateTimeFormat},
    {78, sets<Patch2::UnicodeDummyTable>},
    {80, sets<Patch2::DeadlockOnUnbind>},
    {81, sets<Patch2Extra::UnnamedColumnsEmpty>},
    {82, sets<Patch2Extra::ResetReplacesLiterals>},
    {83, sets<Patch2Extra::Item83>},
    {111, [](cliDbc& dbc) { dbc.patchFlags.clear(Patch2::NonAtomicBufferInsert); }},
    {112, sets<Patch2Extra::WaitForParkedListener>},
    {113, sets<Patch2Extra::KeepAnsiCodePage>},
};

}  // namespace

void applyPatches(cliDbc& dbc) {
  if (dbc.flPatch1.has(Patch1::TimestampAsChar)) {
    choose(dbc.describeMapWord, DescribeMap::Timestamp, DescribeMap::TimestampAsChar);
  }
  if (dbc.flPatch1.has(Patch1::DoubleQuoteMode)) dbc.doubleQuoteMode = DoubleQuoteMode::Patch1;

  for (std::string_view list = dbc.pszPatch2; !list.empty();) {
    const std::string_view piece = list.substr(0, list.find(','));
    list.remove_prefix(std::min(piece.size() + 1, list.size()));
    const auto* item = std::ranges::find(patch2Items, leadingInteger(piece), &PatchItem::number);
    if (item != std::end(patch2Items)) item->apply(dbc);
  }
}

}  // namespace zn8
