// The code-set names that the Client_locale keyword may use.
#include "conn/code_sets.h"

#include <algorithm>

namespace zn8 {
namespace {

// Looks up the code page for the code-set part of a locale name in a fixed table. codePageOfLocale
// cuts the part between the first period and a following @ out of the name and searches the rows
// for exactly that spelling. The result is empty when the locale has no period or the table has no
// such name, so the caller must handle a missing code page. The table is constant and nothing else
// is shared, so calls need no order or latch.
struct CodeSet {
  // A view of a string literal, which lives as long as the program.
  std::string_view name;
  // Several names may lead to one code page: 8859-1, C, Latin-1 and POSIX all give 819. The table
  // therefore can't be read backwards to find one name.
  uint32_t codePage;
};

// clang-format off
constexpr CodeSet codeSets[] = {
    {"646de", 1011}, {"8859-1", 819}, {"8859-13", 57390}, {"8859-15", 923}, {"8859-16", 1173},
    {"8859-2", 912}, {"8859-3", 57346}, {"8859-4", 57347}, {"8859-5", 915}, {"8859-6", 1089},
    {"8859-7", 813}, {"8859-8", 916}, {"8859-9", 920}, {"ASCII", 364}, {"ASMO-449", 57389},
    {"ASMO-449+", 709}, {"ASMO-449E", 709}, {"ASMO-708", 1089}, {"arabic-pc", 1046},
    {"arabic7", 57389}, {"Big-5", 950}, {"baltic", 775}, {"bangA", 57359}, {"big5", 950},
    {"big5e", 57393}, {"C", 819}, {"CCSID28709", 28709}, {"CCSID833", 833}, {"CCSID834", 834},
    {"CCSID835", 835}, {"CCSID836", 836}, {"CCSID837", 837}, {"CCSID857", 857}, {"CCSID932", 932},
    {"CCSID935", 935}, {"CCSID937", 937}, {"CIS-1", 866}, {"CP1250", 1250}, {"CP1251", 1251},
    {"CP1252", 1252}, {"CP1253", 1253}, {"CP1254", 1254}, {"CP1255", 1255}, {"CP1256", 1256},
    {"CP1257", 1257}, {"CP1258", 1258}, {"CP437", 437}, {"CSID933", 933}, {"CSK", 57383},
    {"Cyrillic-8bit", 915}, {"cccii", 57355}, {"ccdc", 57354}, {"chngcase", 57358}, {"cns", 964},
    {"cns-extended", 57378}, {"cp420", 420}, {"cp708", 708}, {"cp857", 857}, {"cp864", 864},
    {"cp932", 932}, {"cp936", 1383}, {"cp950", 950}, {"cp_949", 949}, {"EBCDIC", 37},
    {"EBCDIC-US", 37}, {"east-europe", 1250}, {"ebcdic-cp-ar1", 420}, {"eucJP", 5050},
    {"euctw", 964}, {"eucxtw", 57378}, {"GB18030-2000", 5488}, {"GB2312-80", 1383}, {"Greek", 737},
    {"Guobiao2312", 1383}, {"gb", 1383}, {"greek", 737}, {"ISO-10646", 1234},
    {"ISO-7-Danish", 1017}, {"ISO-7-German", 1011}, {"ISO-9036", 57389}, {"iso-ir-127", 1089},
    {"iso-ir-89", 57389}, {"KOI-8", 878}, {"KS5601", 949}, {"KorHstDBCS", 834},
    {"KorHstExtSBCS", 833}, {"KorHstMxExSBCS", 933}, {"ksc", 949}, {"Latin-1", 819},
    {"Latin-10", 1173}, {"Latin-2", 912}, {"Latin-3", 57346}, {"Latin-4", 57347}, {"Latin-5", 920},
    {"Latin-9", 923}, {"Latin-Arabic", 1089}, {"Latin-Baltic", 57390}, {"Latin-Cyrillic", 915},
    {"Latin-Greek", 813}, {"Latin-Hebrew", 916}, {"MIK", 57370}, {"maz", 57384}, {"mazovia", 57384},
    {"PC-Latin-1", 850}, {"PC-Latin-1-we", 858}, {"PC-Latin-2", 852}, {"PC866", 866},
    {"PC868", 858}, {"POSIX", 819}, {"pc-arabic", 1256}, {"pc-baltic", 1257}, {"pc-cyrillic", 866},
    {"pc-data-hebrew", 856}, {"pc-greek", 1253}, {"pc-hebrew", 1255}, {"pc-hebrew-saa", 856},
    {"pc-latin5", 1254}, {"pc-sjis", 932}, {"pc-slavic", 1251}, {"pc-turkish", 1254},
    {"pc1046", 1046}, {"pc857", 857}, {"pcwin", 57363}, {"qa-unix-big5", 57387},
    {"qa-unix-client", 57367}, {"qa-unix-server", 57368}, {"qa-win-932", 57379},
    {"qa-win-950", 57377}, {"qa-win-client", 57369}, {"qa-win-unicode", 57386}, {"qacvtest", 57365},
    {"Roman8", 1051}, {"rot13", 57361}, {"SChHstDBCS", 837}, {"SChHstExtSBCS", 836},
    {"SChMxExSBCS", 935}, {"Shift-Big-5", 57353}, {"Shift-JIS", 943}, {"sbig5", 57353},
    {"shift1", 57360}, {"sjis", 943}, {"sjis-s", 932}, {"sopstw", 57374}, {"swap09-nl", 57366},
    {"swap0to9", 57362}, {"TChHstDBCS", 835}, {"TChHstExSBCS", 28709}, {"TChHstMxExSBCS", 937},
    {"thai", 874}, {"thai620", 874}, {"tst", 57376}, {"UCS-4", 1234}, {"UnitedStates", 437},
    {"ujis", 33722}, {"unicode", 1202}, {"urst2018-91", 848}, {"utf8", 1208}, {"west-europe", 1252},
};
// clang-format on

}  // namespace

std::optional<uint32_t> codePageOfLocale(std::string_view locale) {
  // For en_US.8859-1@euro the period is at index 5, the rest is 8859-1@euro, and cutting at the @
  // leaves 8859-1, which gives 819.
  const size_t dot = locale.find('.');
  // A bare C or POSIX ends here with no result although both names have rows, because a code set
  // is looked for only after a period.
  if (dot == locale.npos) return std::nullopt;
  std::string_view name = locale.substr(dot + 1);
  // Without an @, find returns npos and substr keeps the whole rest.
  name = name.substr(0, name.find('@'));
  // The comparison is exact, with case and punctuation: utf8 is found, UTF-8 is not. That is why
  // spellings such as Greek and greek have a row each. The scan is linear, so the rows need no
  // particular order; if a name stood there twice, the first row would win.
  const auto* row = std::ranges::find(codeSets, name, &CodeSet::name);
  if (row == std::end(codeSets)) return std::nullopt;
  return row->codePage;
}

}  // namespace zn8
