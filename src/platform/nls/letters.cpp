// The upper case of the letters of every language, which identifiers are compared in.
#include <algorithm>
#include <string_view>

#include "platform/nls/pages.h"

namespace zn8 {
namespace {

// The characters whose upper case is one other character, in runs of the same distance from it:
// a run's characters follow each other (a stride of 1) or alternate with their upper cases (a
// stride of 2).
// Those whose upper case is more than one character (the German sharp s) are in longerUppers.
// From Unicode 14.0, printed by tools/upper-case-table.
struct UpperRun {
  // Lowest character of the run. The search goes by `last` alone, so a character in the gap before
  // a run lands on that run, and only this bound turns it away: 0x00D7 lands on the run from
  // 0x00E0 and stays as it is.
  char32_t first;
  // Highest character of the run, itself included, and the key that the table is sorted and
  // searched by.
  char32_t last;
  // Added to a character to give its upper case. It is mostly negative, but positive where the
  // capital has the higher number: 0x00FF plus 121 is 0x0178. Values such as 42319 and -38864
  // don't fit in a signed 16-bit integer.
  int32_t distance;
  // Divides the offset from `first`, so it must never be 0. With 2, just the even offsets belong
  // to the run: from 0x0101, 0x0103 is a member and 0x0102 is not.
  uint8_t stride;
};

constexpr UpperRun upperRuns[] = {
    {0x00B5, 0x00B5, 743, 1},   {0x00E0, 0x00F6, -32, 1},    {0x00F8, 0x00FE, -32, 1},
    {0x00FF, 0x00FF, 121, 1},   {0x0101, 0x012F, -1, 2},     {0x0131, 0x0131, -232, 1},
    {0x0133, 0x0137, -1, 2},    {0x013A, 0x0148, -1, 2},     {0x014B, 0x0177, -1, 2},
    {0x017A, 0x017E, -1, 2},    {0x017F, 0x017F, -300, 1},   {0x0180, 0x0180, 195, 1},
    {0x0183, 0x0185, -1, 2},    {0x0188, 0x0188, -1, 1},     {0x018C, 0x018C, -1, 1},
    {0x0192, 0x0192, -1, 1},    {0x0195, 0x0195, 97, 1},     {0x0199, 0x0199, -1, 1},
    {0x019A, 0x019A, 163, 1},   {0x019E, 0x019E, 130, 1},    {0x01A1, 0x01A5, -1, 2},
    {0x01A8, 0x01A8, -1, 1},    {0x01AD, 0x01AD, -1, 1},     {0x01B0, 0x01B0, -1, 1},
    {0x01B4, 0x01B6, -1, 2},    {0x01B9, 0x01B9, -1, 1},     {0x01BD, 0x01BD, -1, 1},
    {0x01BF, 0x01BF, 56, 1},    {0x01C5, 0x01C5, -1, 1},     {0x01C6, 0x01C6, -2, 1},
    {0x01C8, 0x01C8, -1, 1},    {0x01C9, 0x01C9, -2, 1},     {0x01CB, 0x01CB, -1, 1},
    {0x01CC, 0x01CC, -2, 1},    {0x01CE, 0x01DC, -1, 2},     {0x01DD, 0x01DD, -79, 1},
    {0x01DF, 0x01EF, -1, 2},    {0x01F2, 0x01F2, -1, 1},     {0x01F3, 0x01F3, -2, 1},
    {0x01F5, 0x01F5, -1, 1},    {0x01F9, 0x021F, -1, 2},     {0x0223, 0x0233, -1, 2},
    {0x023C, 0x023C, -1, 1},    {0x023F, 0x0240, 10815, 1},  {0x0242, 0x0242, -1, 1},
    {0x0247, 0x024F, -1, 2},    {0x0250, 0x0250, 10783, 1},  {0x0251, 0x0251, 10780, 1},
    {0x0252, 0x0252, 10782, 1}, {0x0253, 0x0253, -210, 1},   {0x0254, 0x0254, -206, 1},
    {0x0256, 0x0257, -205, 1},  {0x0259, 0x0259, -202, 1},   {0x025B, 0x025B, -203, 1},
    {0x025C, 0x025C, 42319, 1}, {0x0260, 0x0260, -205, 1},   {0x0261, 0x0261, 42315, 1},
    {0x0263, 0x0263, -207, 1},  {0x0265, 0x0265, 42280, 1},  {0x0266, 0x0266, 42308, 1},
    {0x0268, 0x0268, -209, 1},  {0x0269, 0x0269, -211, 1},   {0x026A, 0x026A, 42308, 1},
    {0x026B, 0x026B, 10743, 1}, {0x026C, 0x026C, 42305, 1},  {0x026F, 0x026F, -211, 1},
    {0x0271, 0x0271, 10749, 1}, {0x0272, 0x0272, -213, 1},   {0x0275, 0x0275, -214, 1},
    {0x027D, 0x027D, 10727, 1}, {0x0280, 0x0280, -218, 1},   {0x0282, 0x0282, 42307, 1},
    {0x0283, 0x0283, -218, 1},  {0x0287, 0x0287, 42282, 1},  {0x0288, 0x0288, -218, 1},
    {0x0289, 0x0289, -69, 1},   {0x028A, 0x028B, -217, 1},   {0x028C, 0x028C, -71, 1},
    {0x0292, 0x0292, -219, 1},  {0x029D, 0x029D, 42261, 1},  {0x029E, 0x029E, 42258, 1},
    {0x0345, 0x0345, 84, 1},    {0x0371, 0x0373, -1, 2},     {0x0377, 0x0377, -1, 1},
    {0x037B, 0x037D, 130, 1},   {0x03AC, 0x03AC, -38, 1},    {0x03AD, 0x03AF, -37, 1},
    {0x03B1, 0x03C1, -32, 1},   {0x03C2, 0x03C2, -31, 1},    {0x03C3, 0x03CB, -32, 1},
    {0x03CC, 0x03CC, -64, 1},   {0x03CD, 0x03CE, -63, 1},    {0x03D0, 0x03D0, -62, 1},
    {0x03D1, 0x03D1, -57, 1},   {0x03D5, 0x03D5, -47, 1},    {0x03D6, 0x03D6, -54, 1},
    {0x03D7, 0x03D7, -8, 1},    {0x03D9, 0x03EF, -1, 2},     {0x03F0, 0x03F0, -86, 1},
    {0x03F1, 0x03F1, -80, 1},   {0x03F2, 0x03F2, 7, 1},      {0x03F3, 0x03F3, -116, 1},
    {0x03F5, 0x03F5, -96, 1},   {0x03F8, 0x03F8, -1, 1},     {0x03FB, 0x03FB, -1, 1},
    {0x0430, 0x044F, -32, 1},   {0x0450, 0x045F, -80, 1},    {0x0461, 0x0481, -1, 2},
    {0x048B, 0x04BF, -1, 2},    {0x04C2, 0x04CE, -1, 2},     {0x04CF, 0x04CF, -15, 1},
    {0x04D1, 0x052F, -1, 2},    {0x0561, 0x0586, -48, 1},    {0x10D0, 0x10FA, 3008, 1},
    {0x10FD, 0x10FF, 3008, 1},  {0x13F8, 0x13FD, -8, 1},     {0x1C80, 0x1C80, -6254, 1},
    {0x1C81, 0x1C81, -6253, 1}, {0x1C82, 0x1C82, -6244, 1},  {0x1C83, 0x1C84, -6242, 1},
    {0x1C85, 0x1C85, -6243, 1}, {0x1C86, 0x1C86, -6236, 1},  {0x1C87, 0x1C87, -6181, 1},
    {0x1C88, 0x1C88, 35266, 1}, {0x1D79, 0x1D79, 35332, 1},  {0x1D7D, 0x1D7D, 3814, 1},
    {0x1D8E, 0x1D8E, 35384, 1}, {0x1E01, 0x1E95, -1, 2},     {0x1E9B, 0x1E9B, -59, 1},
    {0x1EA1, 0x1EFF, -1, 2},    {0x1F00, 0x1F07, 8, 1},      {0x1F10, 0x1F15, 8, 1},
    {0x1F20, 0x1F27, 8, 1},     {0x1F30, 0x1F37, 8, 1},      {0x1F40, 0x1F45, 8, 1},
    {0x1F51, 0x1F57, 8, 2},     {0x1F60, 0x1F67, 8, 1},      {0x1F70, 0x1F71, 74, 1},
    {0x1F72, 0x1F75, 86, 1},    {0x1F76, 0x1F77, 100, 1},    {0x1F78, 0x1F79, 128, 1},
    {0x1F7A, 0x1F7B, 112, 1},   {0x1F7C, 0x1F7D, 126, 1},    {0x1FB0, 0x1FB1, 8, 1},
    {0x1FBE, 0x1FBE, -7205, 1}, {0x1FD0, 0x1FD1, 8, 1},      {0x1FE0, 0x1FE1, 8, 1},
    {0x1FE5, 0x1FE5, 7, 1},     {0x214E, 0x214E, -28, 1},    {0x2170, 0x217F, -16, 1},
    {0x2184, 0x2184, -1, 1},    {0x24D0, 0x24E9, -26, 1},    {0x2C30, 0x2C5F, -48, 1},
    {0x2C61, 0x2C61, -1, 1},    {0x2C65, 0x2C65, -10795, 1}, {0x2C66, 0x2C66, -10792, 1},
    {0x2C68, 0x2C6C, -1, 2},    {0x2C73, 0x2C73, -1, 1},     {0x2C76, 0x2C76, -1, 1},
    {0x2C81, 0x2CE3, -1, 2},    {0x2CEC, 0x2CEE, -1, 2},     {0x2CF3, 0x2CF3, -1, 1},
    {0x2D00, 0x2D25, -7264, 1}, {0x2D27, 0x2D27, -7264, 1},  {0x2D2D, 0x2D2D, -7264, 1},
    {0xA641, 0xA66D, -1, 2},    {0xA681, 0xA69B, -1, 2},     {0xA723, 0xA72F, -1, 2},
    {0xA733, 0xA76F, -1, 2},    {0xA77A, 0xA77C, -1, 2},     {0xA77F, 0xA787, -1, 2},
    {0xA78C, 0xA78C, -1, 1},    {0xA791, 0xA793, -1, 2},     {0xA794, 0xA794, 48, 1},
    {0xA797, 0xA7A9, -1, 2},    {0xA7B5, 0xA7C3, -1, 2},     {0xA7C8, 0xA7CA, -1, 2},
    {0xA7D1, 0xA7D1, -1, 1},    {0xA7D7, 0xA7D9, -1, 2},     {0xA7F6, 0xA7F6, -1, 1},
    {0xAB53, 0xAB53, -928, 1},  {0xAB70, 0xABBF, -38864, 1}, {0xFF41, 0xFF5A, -32, 1},
    {0x10428, 0x1044F, -40, 1}, {0x104D8, 0x104FB, -40, 1},  {0x10597, 0x105A1, -39, 1},
    {0x105A3, 0x105B1, -39, 1}, {0x105B3, 0x105B9, -39, 1},  {0x105BB, 0x105BC, -39, 1},
    {0x10CC0, 0x10CF2, -64, 1}, {0x118C0, 0x118DF, -32, 1},  {0x16E60, 0x16E7F, -32, 1},
    {0x1E922, 0x1E943, -34, 1},
};

// The binary search in upperCaseOf relies on this order, so a misplaced run stops the build. Only
// `last` is compared here; that each `first` lies above the `last` before it is up to the table.
static_assert(std::ranges::is_sorted(upperRuns, {}, &UpperRun::last));

// The characters whose upper case is more than one character, as the server upper-cases an
// identifier: the German sharp s is SS.
struct LongerUpper {
  // The search key, one entry a character. Title-case forms are listed too: 0x1F88 has the same
  // upper case as 0x1F80.
  char32_t lower;
  // Two or three characters, in the order they are written out. The view points into a string
  // literal, which lives as long as the program, so it can be handed out without a copy.
  std::u32string_view upper;
};

// No character here is also a member of a run in upperRuns, so upperCaseOf gives each of these
// back unchanged. Different characters may share an upper case, as 0xFB05 and 0xFB06 do with ST.
constexpr LongerUpper longerUppers[] = {
    {0x00DF, U"\u0053\u0053"},       {0x0149, U"\u02BC\u004E"},
    {0x01F0, U"\u004A\u030C"},       {0x0390, U"\u0399\u0308\u0301"},
    {0x03B0, U"\u03A5\u0308\u0301"}, {0x0587, U"\u0535\u0552"},
    {0x1E96, U"\u0048\u0331"},       {0x1E97, U"\u0054\u0308"},
    {0x1E98, U"\u0057\u030A"},       {0x1E99, U"\u0059\u030A"},
    {0x1E9A, U"\u0041\u02BE"},       {0x1F50, U"\u03A5\u0313"},
    {0x1F52, U"\u03A5\u0313\u0300"}, {0x1F54, U"\u03A5\u0313\u0301"},
    {0x1F56, U"\u03A5\u0313\u0342"}, {0x1F80, U"\u1F08\u0399"},
    {0x1F81, U"\u1F09\u0399"},       {0x1F82, U"\u1F0A\u0399"},
    {0x1F83, U"\u1F0B\u0399"},       {0x1F84, U"\u1F0C\u0399"},
    {0x1F85, U"\u1F0D\u0399"},       {0x1F86, U"\u1F0E\u0399"},
    {0x1F87, U"\u1F0F\u0399"},       {0x1F88, U"\u1F08\u0399"},
    {0x1F89, U"\u1F09\u0399"},       {0x1F8A, U"\u1F0A\u0399"},
    {0x1F8B, U"\u1F0B\u0399"},       {0x1F8C, U"\u1F0C\u0399"},
    {0x1F8D, U"\u1F0D\u0399"},       {0x1F8E, U"\u1F0E\u0399"},
    {0x1F8F, U"\u1F0F\u0399"},       {0x1F90, U"\u1F28\u0399"},
    {0x1F91, U"\u1F29\u0399"},       {0x1F92, U"\u1F2A\u0399"},
    {0x1F93, U"\u1F2B\u0399"},       {0x1F94, U"\u1F2C\u0399"},
    {0x1F95, U"\u1F2D\u0399"},       {0x1F96, U"\u1F2E\u0399"},
    {0x1F97, U"\u1F2F\u0399"},       {0x1F98, U"\u1F28\u0399"},
    {0x1F99, U"\u1F29\u0399"},       {0x1F9A, U"\u1F2A\u0399"},
    {0x1F9B, U"\u1F2B\u0399"},       {0x1F9C, U"\u1F2C\u0399"},
    {0x1F9D, U"\u1F2D\u0399"},       {0x1F9E, U"\u1F2E\u0399"},
    {0x1F9F, U"\u1F2F\u0399"},       {0x1FA0, U"\u1F68\u0399"},
    {0x1FA1, U"\u1F69\u0399"},       {0x1FA2, U"\u1F6A\u0399"},
    {0x1FA3, U"\u1F6B\u0399"},       {0x1FA4, U"\u1F6C\u0399"},
    {0x1FA5, U"\u1F6D\u0399"},       {0x1FA6, U"\u1F6E\u0399"},
    {0x1FA7, U"\u1F6F\u0399"},       {0x1FA8, U"\u1F68\u0399"},
    {0x1FA9, U"\u1F69\u0399"},       {0x1FAA, U"\u1F6A\u0399"},
    {0x1FAB, U"\u1F6B\u0399"},       {0x1FAC, U"\u1F6C\u0399"},
    {0x1FAD, U"\u1F6D\u0399"},       {0x1FAE, U"\u1F6E\u0399"},
    {0x1FAF, U"\u1F6F\u0399"},       {0x1FB2, U"\u1FBA\u0399"},
    {0x1FB3, U"\u0391\u0399"},       {0x1FB4, U"\u0386\u0399"},
    {0x1FB6, U"\u0391\u0342"},       {0x1FB7, U"\u0391\u0342\u0399"},
    {0x1FBC, U"\u0391\u0399"},       {0x1FC2, U"\u1FCA\u0399"},
    {0x1FC3, U"\u0397\u0399"},       {0x1FC4, U"\u0389\u0399"},
    {0x1FC6, U"\u0397\u0342"},       {0x1FC7, U"\u0397\u0342\u0399"},
    {0x1FCC, U"\u0397\u0399"},       {0x1FD2, U"\u0399\u0308\u0300"},
    {0x1FD3, U"\u0399\u0308\u0301"}, {0x1FD6, U"\u0399\u0342"},
    {0x1FD7, U"\u0399\u0308\u0342"}, {0x1FE2, U"\u03A5\u0308\u0300"},
    {0x1FE3, U"\u03A5\u0308\u0301"}, {0x1FE4, U"\u03A1\u0313"},
    {0x1FE6, U"\u03A5\u0342"},       {0x1FE7, U"\u03A5\u0308\u0342"},
    {0x1FF2, U"\u1FFA\u0399"},       {0x1FF3, U"\u03A9\u0399"},
    {0x1FF4, U"\u038F\u0399"},       {0x1FF6, U"\u03A9\u0342"},
    {0x1FF7, U"\u03A9\u0342\u0399"}, {0x1FFC, U"\u03A9\u0399"},
    {0xFB00, U"\u0046\u0046"},       {0xFB01, U"\u0046\u0049"},
    {0xFB02, U"\u0046\u004C"},       {0xFB03, U"\u0046\u0046\u0049"},
    {0xFB04, U"\u0046\u0046\u004C"}, {0xFB05, U"\u0053\u0054"},
    {0xFB06, U"\u0053\u0054"},       {0xFB13, U"\u0544\u0546"},
    {0xFB14, U"\u0544\u0535"},       {0xFB15, U"\u0544\u053B"},
    {0xFB16, U"\u054E\u0546"},       {0xFB17, U"\u0544\u053D"},
};

// Both the binary search and the early return in longerUpperCaseOf need the lowest character
// first. Equal keys would pass this check, but the search would only ever reach the first of them.
static_assert(std::ranges::is_sorted(longerUppers, {}, &LongerUpper::lower));

}  // namespace

// An empty result means that the character has no upper case of several characters, not that it
// has none: appendUpperUtf8 then uses what upperCaseOf gives.
std::u32string_view longerUpperCaseOf(char32_t c) {
  // Spares ASCII and everything else below 0x00DF the search; the result would be the same without
  // it.
  if (c < longerUppers[0].lower) return {};
  // Gives the first entry that is not below `c`, which need not be a match: 0x00E0 lands on the
  // entry of 0x0149.
  const LongerUpper* found = std::ranges::lower_bound(longerUppers, c, {}, &LongerUpper::lower);
  // The test for the end has to come first, since any character above 0xFB17 leaves `found` past
  // the table, where there is nothing to read.
  return found != std::end(longerUppers) && found->lower == c ? found->upper
                                                              : std::u32string_view();
}

// Gives `c` itself for a capital, for a character without case and for one in longerUppers alike,
// so a caller that needs the sharp s as SS must ask longerUpperCaseOf as well.
char32_t upperCaseOf(char32_t c) {
  // The table starts at 0x00B5, so the ASCII letters get their upper case here and nowhere else.
  if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
  // The first run that ends at or after `c` is the only one that can hold it, because the runs
  // before it end too early and those after it start too late.
  const UpperRun* run = std::ranges::lower_bound(upperRuns, c, {}, &UpperRun::last);
  // The order of the tests matters: `run` can be read only when it isn't the end, and the unsigned
  // subtraction would wrap if `c` were below `first`. For 0x0102 the offset is 1, which a stride
  // of 2 doesn't divide, so it stays.
  if (run == std::end(upperRuns) || c < run->first || (c - run->first) % run->stride != 0) return c;
  // Added as signed numbers, since the distance may be negative: 0x00E9 less 32 is 0x00C9. No
  // character above 0x1E943 gets here, so the cast to int32_t keeps its value.
  return static_cast<char32_t>(static_cast<int32_t>(c) + run->distance);
}

}  // namespace zn8
