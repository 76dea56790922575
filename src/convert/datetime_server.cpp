// The one-pass readers of the forms in which servers send a date, a time and a timestamp: by words
// of eight characters, or by vectors of sixteen where the machine has them. A fetch meets them in
// every row of a date or time column; the general readers take what they leave.
#include "convert/datetime.h"

#include <algorithm>
#include <array>
#include <cstring>
#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#define ZN8_TIMESTAMP_VECTORS 1
#endif

#include "convert/byte_order.h"

namespace zn8 {
namespace {

// A word of eight bytes that are all `byte`.
constexpr uint64_t everyByte(uint8_t byte) { return uint64_t{0x0101010101010101} * byte; }

// Eight characters of a timestamp's text as one word, the first in its low byte, so that its
// digits are tested and read together.
uint64_t wordAt(const char* t) {
  return loadNumber<uint64_t>(reinterpret_cast<const uint8_t*>(t), ByteOrder::LittleEndian);
}

// Whether the bytes of `word` that `digits` marks are all ASCII digits: the high nibble 3, and a
// low nibble that six more leaves below 16.
constexpr bool allDigits(uint64_t word, uint64_t digits) {
  const uint64_t high = everyByte(0xF0) & digits, three = everyByte(0x30) & digits;
  const uint64_t chosen = word & digits;
  return (chosen & high) == three && ((chosen + (everyByte(0x06) & digits)) & high) == three;
}

// The marked digits less '0', then each pair's value in the byte of its first digit.
constexpr uint64_t pairsOf(uint64_t word, uint64_t digits) {
  const uint64_t values = (word & digits) - (everyByte('0') & digits);
  return values * 10 + (values >> 8);
}

// The value that the byte `byte` of a word of pairs holds.
constexpr unsigned laneOf(uint64_t pairs, unsigned byte) {
  return unsigned(pairs >> (8 * byte)) & 0xFF;
}

// The value of a word of eight ASCII digits: the pairs' values, then the whole, by multiplying
// words rather than digit by digit.
constexpr uint32_t eightDigits(uint64_t word) {
  uint64_t v = word - everyByte('0');
  v = v * 10 + (v >> 8);
  constexpr uint64_t lanes = 0x000000FF000000FF;
  v = (((v & lanes) * (100 + (1000000ULL << 32))) +
       (((v >> 16) & lanes) * (1 + (10000ULL << 32)))) >>
      32;
  return uint32_t(v);
}

// A server's timestamp taken apart, before its fields are checked.
struct TimestampParts {
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  uint32_t fraction = 0;  // in nanoseconds
};

constexpr size_t fractionPoint = 19;  // where the fraction of a second begins

// The date and the time to the second of yyyy-mm-dd-hh.mm.ss, or of yyyy-mm-dd hh:mm:ss; false
// for any other form.
bool readWholeSeconds(const char* t, TimestampParts& parts) {
  // yyyy-mm- dd?hh?mm and, from t[11], hh?mm?ss: the digits' bytes of each word.
  constexpr uint64_t dateDigits = 0x00FFFF00FFFFFFFF, dayHourMinute = 0xFFFF00FFFF00FFFF;
  constexpr uint64_t hourMinuteSecond = 0xFFFF00FFFF00FFFF;
  const uint64_t date = wordAt(t), middle = wordAt(t + 8), time = wordAt(t + 11);
  const char separator = t[13];
  if (!allDigits(date, dateDigits) || !allDigits(middle, dayHourMinute) ||
      !allDigits(time, hourMinuteSecond) || t[4] != '-' || t[7] != '-' ||
      (t[10] != '-' && t[10] != ' ') || (separator != '.' && separator != ':') ||
      t[16] != separator)
    return false;
  const uint64_t datePairs = pairsOf(date, dateDigits),
                 middlePairs = pairsOf(middle, dayHourMinute);
  parts.year = laneOf(datePairs, 0) * 100 + laneOf(datePairs, 2);
  parts.month = laneOf(datePairs, 5);
  parts.day = laneOf(middlePairs, 0);
  parts.hour = laneOf(middlePairs, 3);
  parts.minute = laneOf(middlePairs, 6);
  parts.second = laneOf(pairsOf(time, hourMinuteSecond), 6);
  return true;
}

// Up to nine digits of nanoseconds after the point, padded with zeros: the last eight as one word,
// in which the places before the fraction count as zeros. False where they are not digits.
bool readFraction(std::string_view text, uint32_t& fraction) {
  static constexpr uint32_t padding[] = {1,      10,      100,      1000,      10000,
                                         100000, 1000000, 10000000, 100000000, 1000000000};
  constexpr size_t nanoDigits = 9, inWord = 8;
  const size_t size = text.size();
  const char* t = text.data();
  fraction = 0;
  if (size == fractionPoint) return true;
  const size_t count = size - fractionPoint - 1;
  if (t[fractionPoint] != '.') return false;
  if (count == 0) return true;
  const uint64_t fractionDigits = ~uint64_t{0} << (8 * (inWord - std::min(count, inWord)));
  const uint64_t last = wordAt(t + size - inWord);
  if (!allDigits(last, fractionDigits)) return false;
  fraction = eightDigits((last & fractionDigits) | (everyByte('0') & ~fractionDigits));
  if (count == nanoDigits) {
    const unsigned first = unsigned(static_cast<unsigned char>(t[fractionPoint + 1])) - '0';
    if (first > 9) return false;
    fraction += first * padding[inWord];
  }
  fraction *= padding[nanoDigits - count];
  return true;
}

// The checks of isValidDate and isValidTime, on numbers known not to be negative.
bool isValidTimestamp(const TimestampParts& p) {
  static constexpr uint8_t monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  constexpr unsigned lastYear = 9999, lastHour = 24, lastMinute = 59, leapDay = 29;
  if (p.year - 1 >= lastYear || p.month - 1 >= std::size(monthDays)) return false;
  const bool dayOfMonth = p.day - 1 < monthDays[p.month - 1] ||
                          (p.month == 2 && p.day == leapDay && isLeapYear(int(p.year)));
  return dayOfMonth && p.hour <= lastHour && p.minute <= lastMinute && p.second <= lastMinute &&
         (p.hour != lastHour || (p.minute | p.second | p.fraction) == 0);
}

// Any of the forms that readServerTimestamp reads: its separators and fraction checked byte by
// byte, its fields checked as isValidDate and isValidTime check them.
Zrc readServerForms(std::string_view text, TimestampParts& p) {
  constexpr size_t shortest = fractionPoint, longest = 29;
  if (text.size() < shortest || text.size() > longest) return Zrc::NotSupported;
  if (!readWholeSeconds(text.data(), p) || !readFraction(text, p.fraction))
    return Zrc::NotSupported;
  return isValidTimestamp(p) ? Zrc::Ok : Zrc::InvalidDatetime;
}

// ---- The servers' own form, yyyy-mm-dd-hh.mm.ss and up to nine fraction digits, in one pass ----

constexpr size_t firstFractionDigit = fractionPoint + 1, longestServerTimestamp = 29;

// The two words of SQL_TIMESTAMP_STRUCT: year, month, day and hour, then minute, second and the
// fraction.
struct TimestampWords {
  uint64_t date, time;
};

// What the one pass left to readServerForms, or to the calendar's check of isValidTimestamp.
enum class WordsLeft : uint8_t { None, Calendar, Form };

// ---- Words of eight characters tested at once ----
//
// A byte's character, exclusive-or its pattern's, must be at most the byte's limit (9 for a digit,
// less for the tens of a month, a day, an hour, a minute and a second, 0 for a separator).

// A word's pattern: for each character, what it is tested against and its limit.
struct WordPattern {
  uint64_t base = 0;     // the character that counts as 0: '0' for a digit, the separator itself
  uint64_t margin = 0;   // 0x7F less the limit, so that a character over it sets its byte's top bit
  uint64_t checked = 0;  // 0xFF for every byte tested, 0 for one that another word tests
};

// A pattern from its characters: a digit stands for a digit up to itself, anything else for
// itself, and a blank for a byte not tested.
constexpr WordPattern patternOf(std::string_view characters) {
  WordPattern p;
  for (size_t i = 0; i < characters.size() && i < 8; ++i) {
    const char c = characters[i];
    if (c == ' ') continue;
    const bool digit = c >= '0' && c <= '9';
    const unsigned limit = digit ? unsigned(c - '0') : 0;
    const unsigned base = digit ? '0' : unsigned(static_cast<unsigned char>(c));
    p.base |= uint64_t(base) << (8 * i);
    p.margin |= uint64_t(0x7F - limit) << (8 * i);
    p.checked |= uint64_t{0xFF} << (8 * i);
  }
  return p;
}

// The characters of `word` exclusive-or their pattern's (a digit's value, 0 for a separator), and
// its bytes' top bits set where a character is not the pattern's. A value below 0x80 is at most
// its limit where adding the margin leaves its top bit clear; one at 0x80 or more fails on its own
// bit, whatever its neighbours carried.
struct TestedWord {
  uint64_t values, failures;
};
constexpr TestedWord tested(uint64_t word, const WordPattern& pattern, bool whole = true) {
  const uint64_t values = whole ? word ^ pattern.base : (word ^ pattern.base) & pattern.checked;
  return {values, (values + pattern.margin) | values};
}

// Each digit with the next as a pair, in the next's byte: a tested word's values times this.
constexpr uint64_t tensAndUnits = 10 * 256 + 1;

#if !defined(ZN8_TIMESTAMP_VECTORS)
// ---- By words ----
//
// A fetch meets this text in every row of a timestamp column. It is read as four words of eight
// characters, each tested at once against a pattern of the characters it must hold. The fields then
// come out of the words by multiplying, and land in the two words of SQL_TIMESTAMP_STRUCT. Whatever
// the words don't take goes to readServerForms, which reads it as before.

// How a text of one length from 19 to 29 is read. Its four words: the year's digits and the month,
// the month to the hour, the hour to the second, and the last eight characters, which hold the
// point and the digits of the fraction that they reach (at 28 and 29 the point, and at 29 the first
// digit, lie before them). The tens of the month, the day and the hour are bound by their digits,
// the minute and the second whole. Then the power of ten that takes the last word's digits to
// nanoseconds, and the multipliers and masks that take the fields out of the words: they are kept
// here beside the patterns, so that the reading takes them from the lines that it loads for
// those, rather than making each in a register of its own.
struct ServerTextReading {
  WordPattern year, day, second, fraction;
  uint64_t scale;
  uint64_t tensAndUnits = 10 * 256 + 1;  // each digit with the next as a pair, in the next's byte
  uint64_t topBits = everyByte(0x80);
  // A number of eight digits from its pairs: the pairs into fours, then the fours into one.
  uint64_t evenBytes = 0x00FF00FF00FF00FF, hundreds = 100 * 65536 + 1;
  uint64_t quads = 0x0000FFFF0000FFFF, tenThousands = (uint64_t{10000} << 32) + 1;
  // The three pairs of "dd?dd?dd" (bytes 1, 4 and 7) each into the second byte of a 16-bit field,
  // 1 to 3, by one multiplying.
  uint64_t threePairs = 0xFF0000FF0000FF00, spread = 0x10101, threeFields = 0xFF00FF00FF000000;
  // Of the pairs of "mm-dd-hh": over a month of 12, a day of 28 or an hour of 23, or under a
  // month or a day of 1, the pair's top bit is set.
  uint64_t pairLimits =
      (uint64_t{0x7F - 23} << 56) | (uint64_t{0x7F - 28} << 32) | (uint64_t{0x7F - 12} << 8);
  uint64_t pairLeasts = (uint64_t{1} << 32) | (uint64_t{1} << 8);
  uint64_t pairTops = 0x8000'0080'0000'8000;
};

constexpr auto serverTextReadings = [] {
  std::array<ServerTextReading, longestServerTimestamp - fractionPoint + 1> readings{};
  for (size_t size = fractionPoint; size <= longestServerTimestamp; ++size) {
    char last[8];
    for (size_t i = 0; i < 8; ++i) {
      const size_t at = size - 8 + i;
      last[i] = at > fractionPoint ? '9' : at == fractionPoint ? '.' : ' ';
    }
    const size_t digits = size > fractionPoint ? size - firstFractionDigit : 0;
    uint64_t scale = 1;
    for (size_t i = std::min<size_t>(digits, 8); i < 9; ++i) scale *= 10;
    ServerTextReading& reading = readings[size - fractionPoint];
    reading.year = patternOf("9999-19-");
    reading.day = patternOf("19-39-29");
    reading.second = patternOf("29.59.59");
    reading.fraction = patternOf({last, 8});
    reading.scale = digits == 9 ? 1 : scale;
  }
  return readings;
}();

// The text as the words read it. A text that they don't take is left to readServerForms; one whose
// fields aren't plainly valid (a year from 1, a month to 12, a day to 28, an hour to 23; the
// minute and the second were bound by their digits) to the calendar's check.
[[gnu::always_inline]] inline WordsLeft readServerWords(std::string_view text,
                                                        TimestampWords& words) {
  const size_t size = text.size();
  if (size - fractionPoint > longestServerTimestamp - fractionPoint) return WordsLeft::Form;
  const char* t = text.data();
  const ServerTextReading& r = serverTextReadings[size - fractionPoint];
  uint64_t firstOfNine = 0;  // in nanoseconds
  if (size >= longestServerTimestamp - 1) [[unlikely]] {
    // The point, and at 29 the first digit, before the last eight characters.
    const unsigned first = unsigned(static_cast<unsigned char>(t[firstFractionDigit])) - '0';
    if (t[fractionPoint] != '.' || (size == longestServerTimestamp && first > 9))
      return WordsLeft::Form;
    if (size == longestServerTimestamp) firstOfNine = first * uint64_t{100000000};
  }
  const TestedWord year = tested(wordAt(t), r.year), day = tested(wordAt(t + 5), r.day),
                   second = tested(wordAt(t + 11), r.second),
                   fraction = tested(wordAt(t + size - 8), r.fraction, false);
  if (((year.failures | day.failures | second.failures | fraction.failures) & r.topBits) != 0)
    return WordsLeft::Form;

  // The fraction's digits as one number, leading zeros where the word holds no digits; then the
  // minute and the second from fields 2 and 3 of "hh.mm.ss".
  const auto threeFieldsOf = [&r](uint64_t pairs) {
    return ((pairs & r.threePairs) * r.spread) & r.threeFields;
  };
  const uint64_t fours =
      ((((fraction.values * r.tensAndUnits) >> 8) & r.evenBytes) * r.hundreds) >> 16;
  const uint64_t nanoseconds = (((fours & r.quads) * r.tenThousands) >> 32) * r.scale + firstOfNine;
  words.time = (threeFieldsOf(second.values * r.tensAndUnits) >> 40) | (nanoseconds << 32);

  // The pairs of month, day and hour, and of the year's digits: the calendar must be checked where
  // one is out of its bounds, or where the year's pairs are both 0. The year's pairs as one number
  // in the low 16 bits; month, day and hour to fields 1 to 3 as they stand.
  const uint64_t dayPairs = day.values * r.tensAndUnits;
  const uint64_t yearPairs = ((year.values & 0xFFFFFFFF) * r.tensAndUnits) & 0xFF00FF00;
  const uint64_t calendarFailures =
      ((dayPairs + r.pairLimits) | (dayPairs - r.pairLeasts) | (yearPairs - 1)) & r.pairTops;
  words.date = (threeFieldsOf(dayPairs) >> 8) | (((yearPairs * r.hundreds) >> 24) & 0xFFFF);
  return calendarFailures == 0 ? WordsLeft::None : WordsLeft::Calendar;
}

#else
// ---- By vectors of sixteen characters ----
//
// Where the machine has them, the text is read as three vectors of sixteen characters: the first
// sixteen (the date, the hour and the minute), the sixteen from the fourth (the month, the hour and
// the second at even places), and the last sixteen (the fraction). The first and the last, which
// cover every character, are tested at once against the patterns of their places; each vector's
// characters are taken two by two into numbers of 16 bits, and the fields multiplied into place:
// the date, the hour, the minute and the second land in the order of SQL_TIMESTAMP_STRUCT, the
// fraction's pairs become one number. The words above read the same texts the same way, where
// there are no such vectors.

// Sixteen characters' pattern, as a word's is, its margins added with saturation: a character
// over its limit sets its byte's top bit, whatever its value.
struct VectorPattern {
  alignas(16) std::array<uint8_t, 16> base{}, margin{};
};
// The characters of the form that servers send, each a digit's limit or a separator.
constexpr std::string_view serverTimestampForm = "9999-19-39-29.59.59.999999999";

constexpr VectorPattern vectorPatternOf(std::string_view characters) {
  VectorPattern p;
  for (size_t i = 0; i < 16; ++i) {
    const char c = characters[i];
    const bool digit = c >= '0' && c <= '9';
    p.base[i] = digit ? '0' : uint8_t(c);
    p.margin[i] = uint8_t(0x7F - (digit ? c - '0' : 0));
  }
  return p;
}

// How a text of one length from 19 to 29 is read by vectors: the pattern of its last sixteen
// characters; the weights that take their pairs, the last pair lowest, into three numbers of four
// digits at most (the pairs before the fraction and those of the point and the seconds count for
// nothing). Beside it, in vectorScales, the power of ten that takes the fraction's number to
// nanoseconds.
struct VectorReading {
  VectorPattern last;
  alignas(16) std::array<int16_t, 8> fractionTens{}, fractionUnits{};
};
static_assert(sizeof(VectorReading) == 64);

constexpr auto vectorReadings = [] {
  std::array<VectorReading, longestServerTimestamp - fractionPoint + 1> readings{};
  for (size_t size = fractionPoint; size <= longestServerTimestamp; ++size) {
    VectorReading& reading = readings[size - fractionPoint];
    const size_t from = size - 16;
    std::array<char, 16> last{};
    for (size_t i = 0; i < 16; ++i) last[i] = serverTimestampForm[from + i];
    // A text of 20 characters ends with its point: its fraction has no digits.
    reading.last = vectorPatternOf({last.data(), last.size()});
    // A pair counts where its second character is a digit of the fraction.
    for (size_t lane = 0; lane < 8; ++lane) {
      const size_t units = from + 2 * lane + 1;
      if (units < firstFractionDigit || units >= size) continue;
      reading.fractionUnits[lane] = lane % 2 == 0 ? 100 : 1;
      reading.fractionTens[lane] = int16_t(10 * reading.fractionUnits[lane]);
    }
  }
  return readings;
}();
// Apart, so that a reading is the size of a cache line.
constexpr auto vectorScales = [] {
  std::array<uint32_t, longestServerTimestamp - fractionPoint + 1> scales{};
  for (size_t size = fractionPoint; size <= longestServerTimestamp; ++size) {
    const size_t digits = size > firstFractionDigit ? size - firstFractionDigit : 0;
    scales[size - fractionPoint] = 1;
    for (size_t i = digits; i < 9; ++i) scales[size - fractionPoint] *= 10;
  }
  return scales;
}();
constexpr VectorPattern firstSixteen = vectorPatternOf(serverTimestampForm);

inline __m128i loadVector(const void* at) {
  return _mm_loadu_si128(static_cast<const __m128i*>(at));
}
inline __m128i alignedVector(const void* at) {
  return _mm_load_si128(static_cast<const __m128i*>(at));
}

// Each two characters' values as a number, the first the tens, times the pair's weight (`units`;
// `tens` are ten times as much), and two pairs' products summed into a number of 32 bits.
[[gnu::always_inline]] inline __m128i weighedPairs(__m128i values, __m128i tens, __m128i units) {
  return _mm_add_epi32(_mm_madd_epi16(_mm_and_si128(values, _mm_set1_epi16(0xFF)), tens),
                       _mm_madd_epi16(_mm_srli_epi16(values, 8), units));
}

// The text's fields as the two words of SQL_TIMESTAMP_STRUCT would hold them, in the first twelve
// bytes of a vector and the fraction apart; and whether the text's characters are not the
// pattern's, or a field is out of the plain bounds that the words hold to (a year from 1, a month
// to 12, a day to 28, an hour to 23): the caller tells which, where it needs to.
struct TimestampVector {
  __m128i fields;
  uint32_t nanoseconds;
  bool left;
};
[[gnu::always_inline]] inline TimestampVector readServerVector(std::string_view text) {
  const char* t = text.data();
  const VectorReading& r = vectorReadings[text.size() - fractionPoint];
  const __m128i first = _mm_xor_si128(loadVector(t), alignedVector(firstSixteen.base.data()));
  const __m128i last =
      _mm_xor_si128(loadVector(t + text.size() - 16), alignedVector(r.last.base.data()));
  const __m128i failures =
      _mm_or_si128(_mm_adds_epu8(first, alignedVector(firstSixteen.margin.data())),
                   _mm_adds_epu8(last, alignedVector(r.last.margin.data())));
  // From the fourth character, the month, the hour and the second are pairs of their own.
  const __m128i fourth = _mm_xor_si128(loadVector(t + 3), _mm_set1_epi8('0'));

  // Year, 0, day and minute, and month, 0, hour and second, as numbers of 32 bits; together the
  // fields in 16 bits each: year, month, 0, 0, day, hour, minute, second.
  const __m128i yearDayMinute = weighedPairs(first, _mm_setr_epi16(1000, 10, 0, 0, 10, 0, 0, 10),
                                             _mm_setr_epi16(100, 1, 0, 0, 1, 0, 0, 1));
  const __m128i monthHourSecond = weighedPairs(fourth, _mm_setr_epi16(0, 10, 0, 0, 10, 0, 0, 10),
                                               _mm_setr_epi16(0, 1, 0, 0, 1, 0, 0, 1));
  const __m128i fields = _mm_or_si128(yearDayMinute, _mm_slli_epi32(monthHourSecond, 16));
  // A field out of its bounds sets the top bit of its lane, moved down to the lane's low byte.
  const __m128i outOfBounds = _mm_srli_epi16(
      _mm_adds_epu16(_mm_sub_epi16(fields, _mm_setr_epi16(1, 1, 0, 0, 1, 0, 0, 0)),
                     _mm_setr_epi16(0x7FFF - 9998, 0x7FFF - 11, 0x7FFF, 0x7FFF, 0x7FFF - 27,
                                    0x7FFF - 23, 0x7FFF - 59, 0x7FFF - 59)),
      8);
  const bool left = _mm_movemask_epi8(_mm_or_si128(failures, outOfBounds)) != 0;

  // The fraction's pairs into three numbers of up to four digits, the first of them its ninth digit
  // where it has one; those into two, the first the first five digits, the second the last four.
  const __m128i fours = weighedPairs(last, alignedVector(r.fractionTens.data()),
                                     alignedVector(r.fractionUnits.data()));
  const __m128i packed =
      _mm_shufflelo_epi16(_mm_packs_epi32(fours, fours), _MM_SHUFFLE(0, 3, 2, 1));
  const uint64_t halves = uint64_t(
      _mm_cvtsi128_si64(_mm_madd_epi16(packed, _mm_setr_epi16(10000, 1, 1, 0, 0, 0, 0, 0))));
  const uint32_t fraction = uint32_t(halves) * 10000 + uint32_t(halves >> 32);
  return {_mm_shuffle_epi32(fields, _MM_SHUFFLE(1, 3, 2, 0)),
          fraction * vectorScales[text.size() - fractionPoint], left};
}

// What the vectors left, where they left something: the characters' failures to readServerForms,
// the bounds to the calendar's check.
[[gnu::noinline]] WordsLeft whatTheVectorLeft(std::string_view text) {
  const VectorReading& r = vectorReadings[text.size() - fractionPoint];
  const __m128i first =
      _mm_xor_si128(loadVector(text.data()), alignedVector(firstSixteen.base.data()));
  const __m128i last =
      _mm_xor_si128(loadVector(text.data() + text.size() - 16), alignedVector(r.last.base.data()));
  const __m128i failures =
      _mm_or_si128(_mm_adds_epu8(first, alignedVector(firstSixteen.margin.data())),
                   _mm_adds_epu8(last, alignedVector(r.last.margin.data())));
  return _mm_movemask_epi8(failures) == 0 ? WordsLeft::Calendar : WordsLeft::Form;
}
#endif

TimestampParts partsOf(const TimestampWords& words) {
  const auto field = [](uint64_t word, unsigned index) {
    return unsigned(word >> (16 * index)) & 0xFFFF;
  };
  return {.year = field(words.date, 0),
          .month = field(words.date, 1),
          .day = field(words.date, 2),
          .hour = field(words.date, 3),
          .minute = field(words.time, 0),
          .second = field(words.time, 1),
          .fraction = uint32_t(words.time >> 32)};
}

TimestampWords wordsOf(const TimestampParts& p) {
  return {.date = p.year | (uint64_t{p.month} << 16) | (uint64_t{p.day} << 32) |
                  (uint64_t{p.hour} << 48),
          .time = p.minute | (uint64_t{p.second} << 16) | (uint64_t{p.fraction} << 32)};
}

// The words, and what they left: the calendar's check, or another form for readServerForms.
[[gnu::noinline]] Zrc readServerTimestampWords(std::string_view text, TimestampWords& words) {
#if defined(ZN8_TIMESTAMP_VECTORS)
  WordsLeft left = WordsLeft::Form;
  if (text.size() - fractionPoint <= longestServerTimestamp - fractionPoint) {
    const TimestampVector read = readServerVector(text);
    words.date = uint64_t(_mm_cvtsi128_si64(read.fields));
    words.time = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(read.fields, 8))) |
                 (uint64_t{read.nanoseconds} << 32);
    left = read.left ? whatTheVectorLeft(text) : WordsLeft::None;
  }
#else
  const WordsLeft left = readServerWords(text, words);
#endif
  if (left == WordsLeft::None) return Zrc::Ok;
  if (left == WordsLeft::Calendar)
    return isValidTimestamp(partsOf(words)) ? Zrc::Ok : Zrc::InvalidDatetime;
  TimestampParts parts;
  const Zrc rc = readServerForms(text, parts);
  if (rc == Zrc::Ok) words = wordsOf(parts);
  return rc;
}

[[gnu::noinline, gnu::cold]] bool readServerTimestampLeft(uint8_t* to, std::string_view text) {
  TimestampWords words;
  if (readServerTimestampWords(text, words) != Zrc::Ok) return false;
  std::memcpy(to, &words, timestampStructSize);
  return true;
}

}  // namespace

Zrc readServerTimestamp(std::string_view text, DateTimeFields& fields) {
  TimestampWords words;
  if (const Zrc rc = readServerTimestampWords(text, words); rc != Zrc::Ok) return rc;
  // The fields begin as the structure does (see writeStruct).
  fields = {};
  std::memcpy(static_cast<void*>(&fields), &words, timestampStructSize);
  return Zrc::Ok;
}

bool readServerTimestampInto(std::span<const uint8_t> bytes, uint8_t* to) {
  // A fetch meets this in every row: the text is read again, out of line, only where the reading
  // left something.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
#if defined(ZN8_TIMESTAMP_VECTORS)
  if (text.size() - fractionPoint > longestServerTimestamp - fractionPoint) [[unlikely]]
    return readServerTimestampLeft(to, text);
  const TimestampVector read = readServerVector(text);
  if (read.left) [[unlikely]]
    return readServerTimestampLeft(to, text);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), read.fields);
  storeNumber(to + 12, read.nanoseconds);
#else
  TimestampWords words;
  if (readServerWords(text, words) != WordsLeft::None) [[unlikely]]
    return readServerTimestampLeft(to, text);
  storeNumber(to, words.date);
  storeNumber(to + 8, words.time);
#endif
  return true;
}

bool readServerDateInto(std::span<const uint8_t> bytes, uint8_t* to) {
  // "yyyy-mm-dd" as two words over each other, "yyyy-mm-" and "yy-mm-dd"; the pairs of the year,
  // the month and the day then lie in bytes 1, 3 and 6 of the first and 7 of the second.
  constexpr size_t length = 10;
  static constexpr WordPattern first = patternOf("9999-19-"), second = patternOf("99-19-39");
  if (bytes.size() != length) return false;
  const char* t = reinterpret_cast<const char*>(bytes.data());
  const TestedWord head = tested(wordAt(t), first), tail = tested(wordAt(t + 2), second);
  if (((head.failures | tail.failures) & everyByte(0x80)) != 0) return false;
  const uint64_t headPairs = head.values * tensAndUnits, tailPairs = tail.values * tensAndUnits;
  const int year = int((headPairs >> 8) & 0xFF) * 100 + int((headPairs >> 24) & 0xFF);
  const int month = int((headPairs >> 48) & 0xFF), day = int(tailPairs >> 56);
  if (!isValidDate(year, month, day)) return false;
  storeNumber(to, int16_t(year));
  storeNumber(to + 2, uint16_t(month));
  storeNumber(to + 4, uint16_t(day));
  return true;
}

bool readServerTimeInto(std::span<const uint8_t> bytes, uint8_t* to, bool periods) {
  // "hh:mm:ss", or "hh.mm.ss" where periods are taken, as one word; the pairs of the hour, the
  // minute and the second lie in its bytes 1, 4 and 7.
  constexpr size_t length = 8;
  static constexpr WordPattern colons = patternOf("29:59:59"), stops = patternOf("29.59.59");
  if (bytes.size() != length) return false;
  const uint64_t word = wordAt(reinterpret_cast<const char*>(bytes.data()));
  const bool period = bytes[2] == '.';
  const TestedWord time = tested(word, period ? stops : colons);
  if ((period && !periods) || (time.failures & everyByte(0x80)) != 0) return false;
  const uint64_t pairs = time.values * tensAndUnits;
  const int hour = int((pairs >> 8) & 0xFF), minute = int((pairs >> 32) & 0xFF),
            second = int(pairs >> 56);
  if (!isValidTime(hour, minute, second)) return false;
  storeNumber(to, uint16_t(hour));
  storeNumber(to + 2, uint16_t(minute));
  storeNumber(to + 4, uint16_t(second));
  return true;
}

}  // namespace zn8
