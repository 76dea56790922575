// The connection's keyword list, and applying one keyword.
#include "config/processing.h"

#include <algorithm>
#include <array>

#include "blocks/handles.h"
#include "diag/diag.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

constexpr size_t maxRecordedLength = 255;
constexpr std::string_view leadingKeywords[] = {"DRIVER", "DSN",  "UID",    "PWD",
                                                "NEWPWD", "MODE", "DBALIAS"};

// Their rows, looked up once a process.
const auto& leadingRows() {
  static const auto rows = [] {
    std::array<const KeywordRow*, std::size(leadingKeywords)> found{};
    std::ranges::transform(leadingKeywords, found.begin(), findKeyword);
    return found;
  }();
  return rows;
}

// Of an earlier connect's address only the SQLCODE mapping outlasts it, as an attribute sets that.
void resetAddress(cliDbc& dbc) {
  if (!dbc.serverAddress) return;
  const SqlcodeMap mapping = dbc.serverAddress->fSqlcodeMap;
  dbc.serverAddress.emplace();
  if (dbc.fSqlcodeMapGiven) dbc.serverAddress->fSqlcodeMap = mapping;
}

}  // namespace

KeywordProcessing::KeywordProcessing(cliDbc& connection, const ConnectArguments& given,
                                     bool isRetry)
    : dbc(connection),
      arguments(given),
      fRetry(isRetry),
      fDriverCompletion(given.fDriverCompletion) {
  reopenKeywords();
  // Room for the keywords of a usual connect, so that the list isn't moved as it grows.
  constexpr size_t usualKeywords = 16;
  dbc.keywordList.reserve(usualKeywords);
  for (const KeywordRow* row : leadingRows()) {
    cliKeywordEntry& leading = entry(*row);
    leading.value = Secret();
    leading.fHidden = leading.row->traits.has(KeywordTrait::Hidden);
  }
  resetAddress(dbc);
  dbc.pszDbAlias.clear();
  dbc.fNewPasswordGiven = false;
  dbc.cliCapability = {};
}

KeywordProcessing::~KeywordProcessing() {
  // The trace still shows how long a password was, so its place keeps one '*' per character. It
  // is masked in place, because a destructor may run while an allocation failure unwinds.
  for (cliKeywordEntry& given : dbc.keywordList) {
    if (given.row->traits.has(KeywordTrait::Password)) given.value.mask('*');
  }
}

bool KeywordProcessing::apply(const KeywordRow& row, std::string_view value) {
  // The entry is found once: an effect may add entries to the list, which keeps its place.
  const size_t place = placeOf(row);
  cliKeywordEntry& given = dbc.keywordList[place];
  if (given.fValueSet) return true;
  given = {&row, Secret(), false, row.traits.has(KeywordTrait::Hidden)};
  if (value.empty() && !row.traits.has(KeywordTrait::TakesEmpty)) return true;

  current_ = &row;
  currentPlace_ = place;
  recordAs(value);
  const KeywordOutcome outcome = row.effect(*this, value);
  dbc.keywordList[place].fValueSet = outcome == KeywordOutcome::Recorded;
  if (outcome == KeywordOutcome::Invalid) {
    invalidKeyword = true;
    invalidKeywordName = row.displayName;
  }
  if (outcome == KeywordOutcome::Refused) post(Msg::InvalidKeywordValue, row.displayName);
  return outcome != KeywordOutcome::Refused && outcome != KeywordOutcome::Failed;
}

void KeywordProcessing::reopenKeywords() {
  for (cliKeywordEntry& given : dbc.keywordList) given.fValueSet = false;
}

size_t KeywordProcessing::placeOf(const KeywordRow& row) {
  if (const size_t place = placeOfEntry(dbc.keywordList, row); place < dbc.keywordList.size()) {
    return place;
  }
  dbc.keywordList.push_back({&row, Secret(), false, false});
  return dbc.keywordList.size() - 1;
}

cliKeywordEntry& KeywordProcessing::entry(const KeywordRow& row) {
  return dbc.keywordList[placeOf(row)];
}

cliKeywordEntry& KeywordProcessing::entry(std::string_view keyword) {
  return entry(*findKeyword(keyword));
}

bool KeywordProcessing::isSet(std::string_view keyword) const {
  return keywordValue(dbc.keywordList, keyword).has_value();
}

void KeywordProcessing::recordAs(std::string_view canonicalValue) {
  const std::string_view value = canonicalValue.substr(0, maxRecordedLength);
  Secret& recorded = dbc.keywordList[currentPlace_].value;
  // An effect records its canonical form after the value as given, often the same text, or one
  // of its length, which takes the room that the value took.
  if (recorded.view() != value) recorded.assign(value);
}

void KeywordProcessing::hideIfConfigured(std::string_view pairStart) {
  if (configurationText.view().find(pairStart) != std::string_view::npos) {
    dbc.keywordList[currentPlace_].fHidden = true;
  }
}

void KeywordProcessing::noteValueChanged() {
  post(Msg::OptionValueChanged, current_->displayName);
  warned = true;
}

KeywordOutcome KeywordProcessing::failWith(Msg message) {
  post(message, current_->displayName);
  return KeywordOutcome::Failed;
}

KeywordOutcome KeywordProcessing::failNamingKeyword() {
  for (cliDiagRecord& record : dbc.diag.records) {
    if (!record.condition && record.keyword.empty()) record.keyword = current_->displayName;
  }
  return KeywordOutcome::Failed;
}

void KeywordProcessing::noteWithoutEffect() {
  traceNote("Keyword accepted without effect", current_->displayName);
}

void KeywordProcessing::post(Msg message, std::string_view keyword) {
  if (cliDiagRecord* record = CLI_errPostMsg(message, dbc.diag)) record->keyword = keyword;
}

cliServerAddress& KeywordProcessing::address() {
  if (!dbc.serverAddress) dbc.serverAddress.emplace();
  return *dbc.serverAddress;
}

String KeywordProcessing::upper(std::string_view text) const {
  return sqlnlstoup(text, dbc.cpLocalChar);
}

std::array<cliConnectOptions*, 2> KeywordProcessing::optionSets() {
  return {&dbc.options, &dbc.savedOptions};
}

DbcConfig& KeywordProcessing::config() { return dbc; }

}  // namespace zn8
