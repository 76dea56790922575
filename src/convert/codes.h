// The numbering of conversion codes. A code is named "<server form>_X_<C form>", or after its
// family; `convCode("INT4_X_LONG")` gives its number at compile time.
#pragma once

#include <string_view>

#include "blocks/convert_types.h"

namespace zn8 {

// Consecutive codes whose names share a prefix.
struct CodeRun {
  // The number of the first ending; each further ending takes the next number, so an ending put in
  // or left out renumbers the rest of its run.
  int32_t first;
  // May be empty, and may end anywhere in a name. An "_X_" must lie whole in either the prefix or
  // the ending, though, because codeTargets looks for it in each piece separately: "ZONED" with
  // "_X_BINARY_BR" works, "ZONED_" with "X_BINARY_BR" would yield no C type.
  std::string_view prefix;
  std::string_view endings;  // separated by blanks
};

// These lists are joined as adjacent string literals, so each one that others follow ends with a
// blank. Without it two names would fuse into one, and the later codes of the run would move down
// by one.
#define ZN8_INTEGERS "SHORT USHORT LONG ULONG BIGINT UBIGINT TINYINT UTINYINT BIT "
#define ZN8_NUMBERS ZN8_INTEGERS "FLOAT DOUBLE NUMERIC "
#define ZN8_DATES "TYPE_DATE TYPE_TIME TYPE_TIMESTAMP "
// No blank at its end, so this list can only come last in a run.
#define ZN8_DECFLOATS "DECIMAL64 DECIMAL128"
#define ZN8_TEXT_AND_OLEDB "CHAR WCHAR BINARY DECIMAL_OLEDB DATE_OLEDB BOOL_OLEDB CY_OLEDB "
// Thirteen names: 1 + 7 + 3 + 2. The run of INT4_X_ at 125 therefore ends at 137, and that of
// INT2_X_ begins at 138.
#define ZN8_FROM_NUMBER "DECIMAL_JVQ " ZN8_TEXT_AND_OLEDB ZN8_DATES ZN8_DECFLOATS
#define ZN8_FROM_ZONED ZN8_NUMBERS "DECIMAL_JVQ " ZN8_TEXT_AND_OLEDB ZN8_DECFLOATS
// The order within these lists is part of the numbering: a name moved here changes codes in both
// the FBYTES_X_ and the VBYTES_X_ run.
#define ZN8_FROM_BYTES \
  "CHAR WCHAR " ZN8_NUMBERS "DECIMAL_JVQ " ZN8_DATES "DECIMAL_OLEDB " ZN8_DECFLOATS
#define ZN8_FROM_TEXT \
  ZN8_NUMBERS "DECIMAL_JVQ " ZN8_DATES "DATALINK BINARY DECIMAL_OLEDB " ZN8_DECFLOATS

// A run's first number is given outright, so a change in one run does not shift the next. Numbers
// between runs may stay unused, as 25, 39 and 40 do. C forms missing from a long run often have
// their code elsewhere: INT4_X_LONG is 2, so the run at 114 goes from ULONG to SHORT.
inline constexpr CodeRun codeRuns[] = {
    {0, "", "INVALID NONE INT4_X_LONG INT2_X_SHORT INT8_X_BIGINT FLT8_IEEE_X_DOUBLE"},
    {6, "", "FLT4_IEEE_X_FLOAT DECIMAL_X_DECIMAL_JVQ FBYTES_X_BINARY VBYTES_X_BINARY"},
    {10, "", "FCSBCS_X_CHAR VCSBCS_X_CHAR FCDBCS_X_DBCHAR VCDBCS_X_DBCHAR"},
    {14, "", "INT4_X_LONG_BR INT2_X_SHORT_BR INT8_X_BIGINT_BR FLT8_IEEE_X_DOUBLE_BR"},
    {18, "", "FLT4_IEEE_X_FLOAT_BR FCSBCS_X_WCHAR VCSBCS_X_WCHAR FCDBCS_X_WCHAR VCDBCS_X_WCHAR"},
    {23, "", "NTSBCS_X_CHAR NTDBCS_X_DBCHAR"},
    {26, "STRING", "_CONVERSIONS NUM_CONVERSIONS DATE_CONVERSIONS"},
    {29, "INT", "4_CONVERSIONS 2_CONVERSIONS 8_CONVERSIONS"},
    {32, "FLOAT", "8_CONVERSIONS 4_CONVERSIONS"},
    {34, "", "DECIMAL_CONVERSIONS ZONED_CONVERSIONS DATETIME_CONVERSIONS"},
    {37, "LOB_", "CONVERSIONS FILE_CONVERSIONS"},
    {41, "", "DATALINK_CONVERSIONS XML_STRING_CONVERSIONS XML_STRING_FILE_CONVERSIONS"},
    {44, "", "DECFLOAT_CONVERSIONS LOB_X_CLIENT_BUFFER"},
    {46, "STRING_X_", "LONG ULONG SHORT USHORT UBIGINT BIGINT TINYINT UTINYINT BIT FLOAT DOUBLE"},
    {57, "STRING_X_", "DECIMAL_JVQ NUMERIC DECIMAL_OLEDB BOOL_OLEDB CY_OLEDB " ZN8_DECFLOATS},
    {64, "STRING_X_", ZN8_DATES "DATE_OLEDB"},
    {68, "", "FIXED_X_CPTR VARIABLE_X_CPTR NTSBCS_X_WCHAR NTMIXED_X_WCHAR"},
    {72, "INT4_X_", "SHORT_BR USHORT_BR ULONG_BR BIGINT_BR UBIGINT_BR TINYINT_BR UTINYINT_BR"},
    {79, "INT4_X_", "BIT_BR FLOAT_BR DOUBLE_BR"},
    {82, "INT2_X_", "USHORT_BR LONG_BR ULONG_BR BIGINT_BR UBIGINT_BR TINYINT_BR UTINYINT_BR"},
    {89, "INT2_X_", "BIT_BR FLOAT_BR DOUBLE_BR"},
    {92, "INT8_X_", "SHORT_BR USHORT_BR LONG_BR ULONG_BR UBIGINT_BR TINYINT_BR UTINYINT_BR"},
    {99, "INT8_X_", "BIT_BR FLOAT_BR DOUBLE_BR"},
    {102, "", "FLT8_IEEE_X_FLOAT_BR FLT4_IEEE_X_DOUBLE_BR DECIMAL_X_BINARY_BR"},
    {105, "FLT4_", "IEEE_X_BINARY_BR QXR_X_BINARY_BR"},
    {107, "FLT8_", "IEEE_X_BINARY_BR QXR_X_BINARY_BR"},
    {109, "INT", "4_X_BINARY_BR 2_X_BINARY_BR 8_X_BINARY_BR"},
    {112, "ZONED", "2_X_BINARY_BR _X_BINARY_BR"},
    {114, "INT4_X_", "ULONG SHORT USHORT BIGINT UBIGINT TINYINT UTINYINT BIT FLOAT DOUBLE NUMERIC"},
    {125, "INT4_X_", ZN8_FROM_NUMBER},
    {138, "INT2_X_", "USHORT LONG ULONG BIGINT UBIGINT TINYINT UTINYINT BIT FLOAT DOUBLE NUMERIC"},
    {149, "INT2_X_", ZN8_FROM_NUMBER},
    {162, "INT8_X_", "SHORT USHORT LONG ULONG UBIGINT TINYINT UTINYINT BIT FLOAT DOUBLE NUMERIC"},
    {173, "INT8_X_", ZN8_FROM_NUMBER},
    {186, "FLT8_QXR_X_", ZN8_NUMBERS ZN8_FROM_NUMBER},
    {211, "FLT8_IEEE_X_", "FLOAT " ZN8_INTEGERS "NUMERIC " ZN8_FROM_NUMBER},
    {235, "FLT4_QXR_X_", ZN8_NUMBERS ZN8_FROM_NUMBER},
    {260, "FLT4_IEEE_X_", "DOUBLE " ZN8_INTEGERS "NUMERIC " ZN8_FROM_NUMBER},
    {284, "DECIMAL_X_", ZN8_NUMBERS ZN8_TEXT_AND_OLEDB ZN8_DECFLOATS},
    {305, "ZONED_X_", ZN8_FROM_ZONED},
    {327, "ZONED2_X_", ZN8_FROM_ZONED},
    {349, "", "DATE_X_TYPE_DATE TIME_X_TYPE_TIME TIMESTAMP_X_TYPE_TIMESTAMP DATE_X_TYPE_TIMESTAMP"},
    {353, "", "TIME_X_TYPE_TIMESTAMP TIMESTAMP_X_TYPE_DATE TIMESTAMP_X_TYPE_TIME"},
    {356, "", "DATE_X_BINARY TIME_X_BINARY TIMESTAMP_X_BINARY"},
    {359, "", "DATE_X_CHAR DATE_X_WCHAR TIME_X_CHAR TIME_X_WCHAR"},
    {363, "TIMESTAMP_X_", "CHAR WCHAR"},
    {365, "", "DATE_X_DATE_OLEDB TIME_X_DATE_OLEDB TIMESTAMP_X_DATE_OLEDB"},
    {368, "", "DATE_X_DBCHAR TIME_X_DBCHAR TIMESTAMP_X_DBCHAR"},
    {371, "FBYTES_X_", ZN8_FROM_BYTES},
    {392, "VBYTES_X_", ZN8_FROM_BYTES},
    {413, "FCSBCS_X_", ZN8_FROM_TEXT},
    {434, "VCSBCS_X_", ZN8_FROM_TEXT},
    {455, "FCDBCS_X_", "CHAR " ZN8_FROM_TEXT},
    {477, "VCDBCS_X_", "CHAR " ZN8_FROM_TEXT},
    {499, "NTMIXED_X_", "CHAR"},
    {500, "FCMIXED_X_", "CHAR WCHAR DBCHAR " ZN8_FROM_TEXT},
    {524, "VCMIXED_X_", "CHAR WCHAR DBCHAR " ZN8_FROM_TEXT},
    {548, "PASLS", "SBCS_X_CHAR MIXED_X_CHAR BYTES_X_CHAR"},
    {551, "LOB", "BLOC_X_BLOB_LOCATOR CLOC_X_CLOB_LOCATOR CDBCSLOC_X_DBCLOB_LOCATOR"},
    {554, "LOBBYTES_X_", "CHAR BINARY WCHAR BLOB_LOCATOR"},
    {558, "LOBCSBCS_X_", "CHAR BINARY WCHAR CLOB_LOCATOR"},
    {562, "LOBCDBCS_X_", "CHAR CHAR_NOCONV BINARY WCHAR DBCHAR DBCLOB_LOCATOR"},
    {568, "LOBCMIXED_X_", "CHAR BINARY WCHAR CLOB_LOCATOR"},
    {572, "LOB", "BYTES_X_BLOB_FILE CSBCS_X_CLOB_FILE CDBCS_X_DBCLOB_FILE CMIXED_X_CLOB_FILE"},
    {576, "XMLSTR_INTENC_X_", "BLOB_FILE"},
    {579, "XMLSTR_EXTENC_X_", "CLOB_FILE DBCLOB_FILE BLOB_FILE"},
    {582, "SBCSDLINK_X_", "CHAR WCHAR DATALINK"},
    {585, "MIXEDDLINK_X_", "CHAR WCHAR DATALINK"},
    {588, "BOOL_X_", "CHAR WCHAR"},
    {590, "", "FCDBCS_X_CHAR_NOCONV VCDBCS_X_CHAR_NOCONV NONLOB_X_CLIENT_BUFFER"},
    {593, "", "FCSBCS_X_BINARY_CHAR VCSBCS_X_BINARY_CHAR FCMIXED_X_BINARY_CHAR"},
    {596, "", "VCMIXED_X_BINARY_CHAR FCDBCS_X_BINARY_CHAR VCDBCS_X_BINARY_CHAR"},
    {599, "", "BINARY_CHAR_LOB_CONVERSIONS"},
    {602, "XMLSTR_INTENC_X_", "CHAR WCHAR DBCHAR BINARY"},
    {607, "XMLSTR_EXTENC_X_", "CHAR WCHAR DBCHAR BINARY"},
    {611, "DECFLOAT_X_", "CHAR"},
    {613, "DECFLOAT_X_", "WCHAR " ZN8_NUMBERS "DECIMAL_JVQ DECIMAL_OLEDB " ZN8_DECFLOATS},
    {630, "BINARY_X_", "CHAR WCHAR BINARY"},
    {633, "VARBINARY_X_", "CHAR WCHAR BINARY"},
    {636, "", "STRING_X_TYPE_TIMESTAMP_EXT TIMESTAMP_X_TYPE_TIMESTAMP_EXT"},
    {638, "", "DATE_X_TYPE_TIMESTAMP_EXT TIME_X_TYPE_TIMESTAMP_EXT"},
    {640, "", "STRING_X_TYPE_TIMESTAMP_EXT_TZ TIMESTAMP_X_TYPE_TIMESTAMP_EXT_TZ"},
    {642, "", "DATE_X_TYPE_TIMESTAMP_EXT_TZ TIME_X_TYPE_TIMESTAMP_EXT_TZ"},
    {644, "TIMESTAMP_TZ_X_", "TYPE_TIMESTAMP_EXT_TZ TYPE_TIMESTAMP TYPE_TIME TYPE_DATE CHAR WCHAR"},
    {650, "TIMESTAMP_TZ_X_", "TYPE_TIMESTAMP_EXT"},
};

#undef ZN8_INTEGERS
#undef ZN8_NUMBERS
#undef ZN8_DATES
#undef ZN8_DECFLOATS
#undef ZN8_TEXT_AND_OLEDB
#undef ZN8_FROM_NUMBER
#undef ZN8_FROM_ZONED
#undef ZN8_FROM_BYTES
#undef ZN8_FROM_TEXT

// One more than the highest code, 650, and the length of the arrays indexed by code. It must grow
// with the last run, since a name stored beyond the array is an error at compile time.
inline constexpr int32_t convCodeCount = 651;

// A code's name without "CLIENT_CONV_", in two pieces; empty for a number that is not used.
struct CodeName {
  // May be empty for a code in use, so the ending is what tells whether a number has a name.
  std::string_view prefix;
  std::string_view ending;
};

// Expands the runs while compiling. The run at 57 gives 57 the pieces "STRING_X_" and
// "DECIMAL_JVQ", 58 "STRING_X_" and "NUMERIC", and so on. The pieces are views into the string
// literals, so no text is copied.
inline constexpr auto codeNames = [] {
  std::array<CodeName, convCodeCount> names{};
  // Each run is taken by value, because the loop counts `code` up and eats `endings` away.
  for (auto [code, prefix, endings] : codeRuns) {
    while (!endings.empty()) {
      const size_t blank = endings.find(' ');
      // A throw that is reached in a constant's initializer stops the compilation, so an overlap
      // never gets into a build.
      if (!names[code].ending.empty()) throw "two runs overlap";
      names[code++] = {prefix, endings.substr(0, blank)};
      // After the last ending there is no blank, and npos + 1 would wrap to 0: nothing would be
      // removed and the loop would not end.
      endings.remove_prefix(blank == endings.npos ? endings.size() : blank + 1);
    }
  }
  return names;
}();

// Names are compared by their FNV-1a hash, which keeps the compiler's work small.
consteval uint64_t hashName(std::initializer_list<std::string_view> pieces) {
  // The state runs on from piece to piece, so the hash depends only on the joined characters:
  // "INT4_X_" with "ULONG" hashes like "INT4_X_ULONG" in one piece. That lets names be looked up
  // however they are divided. The product wraps at 64 bits, as unsigned arithmetic allows.
  uint64_t hash = 0xCBF29CE484222325;
  for (std::string_view piece : pieces)
    for (char c : piece) hash = (hash ^ uint8_t(c)) * 0x100000001B3;
  return hash;
}

// Holds the hash of each code's name at the code's own number, so the position found is the
// answer.
struct CodeIndex {
  uint64_t hashes[convCodeCount]{};

  consteval CodeIndex() {
    for (int32_t code = 0; code < convCodeCount; ++code)
      hashes[code] = hashName({codeNames[code].prefix, codeNames[code].ending});
  }
  // Searches from 0 upwards, so the lowest number would win if two names had one hash. The linear
  // search costs nothing at run time, since a consteval function runs only in the compiler.
  consteval CLIENT_CONV_CODE find(uint64_t hash) const {
    for (int32_t code = 0; code < convCodeCount; ++code)
      if (hashes[code] == hash) return CLIENT_CONV_CODE(code);
    throw "no such conversion code";
  }
};
// Built once, so that a use of convCode() hashes only the name it asks for and not the whole table
// again.
inline constexpr CodeIndex codeIndex;

// A name that no code has does not compile.
consteval CLIENT_CONV_CODE convCode(std::string_view name) {
  return codeIndex.find(hashName({name}));
}

// Puts the "_X_" between the forms itself: "INT4" and "LONG" give 2, "INT4" and "LONG_BR" give 14.
// Family codes such as DECIMAL_CONVERSIONS have no "_X_" and need the form with one name.
consteval CLIENT_CONV_CODE convCode(std::string_view serverForm, std::string_view cForm) {
  return codeIndex.find(hashName({serverForm, "_X_", cForm}));
}

}  // namespace zn8
