// For each information type, the answers by kind of server; the first that fits is given.
#include "catalog/info_tables.h"

#include <algorithm>

namespace zn8 {
namespace {

using enum ServerType;

// An empty set of flags. It works by its place and not by its bits: answerFor gives the last
// answer of a row without testing it, so a row with the single answer {all, 0} gives 0 to whatever
// server asks. Put before another answer, it would be tested like the rest, so it has to stay
// last. Some rows also close with it after an answer for Derby.
constexpr Flags<ServerType> all{};
// The same empty value as all, under the name that reads better after narrower answers. The same
// rule holds: it closes a row, and anything written after it would change which answer is the
// fallback.
constexpr Flags<ServerType> others{};
// Several version flags folded into one ServerType value, so that it can stand wherever a single
// server can, alone or inside a braced set. The braces refuse a value that the enum's underlying
// type can't hold, so such a mask fails to compile instead of losing bits. HostV5 is outside it,
// which is why SQL_STRING_FUNCTIONS has an answer of its own for HostV5.
constexpr ServerType hostV6OrLater{(Flags{HostV6, HostV7, HostV8OrLater}).bits()};
// A flag for a newer Open version isn't covered until it is added to this list; such a server
// would then fall through to the answers for Open or others. The four rows on modules depend on
// this mask alone: SQL_CREATE_MODULE, SQL_DROP_MODULE, SQL_MODULE_USAGE and
// SQL_MAX_MODULE_NAME_LEN give 0 to every server without one of these three flags.
constexpr ServerType openV97OrLater{(Flags{OpenV97, OpenV10, OpenV11}).bits()};

// One candidate answer of a row: a value and the servers it is for. Value is uint32_t in the
// numeric table and std::string_view in the string table. It is a plain aggregate, so a row can
// write it as {Velmoran, 16} for one kind of server or {{Open, Host}, 0x7F} for several. The
// braces also reject a constant that Value can't hold, such as a negative number for uint32_t.
template <class Value>
struct Answer {
  // Sets of different answers in one row may overlap, since the order of the answers settles which
  // one is given. In the last answer this field is never read.
  Flags<ServerType> servers;
  // Numbers are kept as uint32_t even where the row's width is two bytes, so the compiler doesn't
  // notice a value too large for a 16-bit type. Text is a view of a string literal, which lasts as
  // long as the program.
  Value value;
};

// The last answer is for every server that the others leave out.
template <class Value>
Value answerFor(std::initializer_list<Answer<Value>> answers, Flags<ServerType> server) {
  // The server may carry more than one flag, for example a family together with a version, and one
  // flag in common is enough to fit. An answer for a version therefore has to come before the
  // answer for its family, or it would never be reached by a server that carries both.
  const auto fits = [&](const auto& answer) { return answer.servers.any(server); };
  // The search stops one short of the end, so when nothing fits find_if returns a pointer to the
  // last answer and not past it, and the dereference is valid. With {{Velmoran, 16}, {others, 0}},
  // Velmoran finds 16, while Derby fails the one test and lands on 0. With a single answer the
  // searched range is empty and that answer is given at once. The list must hold at least one
  // answer: for an empty one, end() - 1 would point before the beginning.
  return std::find_if(answers.begin(), answers.end() - 1, fits)->value;
}

// A size in bytes, despite the name: sizeof gives 2 for SQLUSMALLINT. Rows of this width must keep
// their values to 65535 or less; the largest plain number among them now is 32767, for Velmoran's
// column limits.
constexpr size_t bits16 = sizeof(SQLUSMALLINT);
// Also in bytes, so 4. It serves the sets of bits and the limits that may outgrow 16 bits, such as
// the 2097152 of SQL_MAX_STATEMENT_LEN. The width follows from how ODBC defines the information
// type and not from the size of the value, so a row that answers 0 to everyone can still need this
// one.
constexpr size_t bits32 = sizeof(SQLUINTEGER);

// What the escape translation gives Derby and Derby runs.
constexpr uint32_t derbyStringFunctions =
    SQL_FN_STR_CONCAT | SQL_FN_STR_LEFT | SQL_FN_STR_LTRIM | SQL_FN_STR_LENGTH | SQL_FN_STR_LOCATE |
    SQL_FN_STR_LOCATE_2 | SQL_FN_STR_LCASE | SQL_FN_STR_REPEAT | SQL_FN_STR_RIGHT |
    SQL_FN_STR_RTRIM | SQL_FN_STR_SUBSTRING | SQL_FN_STR_UCASE;
// An application reads a set bit as leave to send that function in an {fn ...} escape, so a bit
// too many leads to statements that fail on Derby, and a bit too few only hides a function. POWER,
// RAND, ROUND and TRUNCATE are the ODBC numeric functions that are not claimed here. A change to
// the escape translation for Derby has to be matched in this set.
constexpr uint32_t derbyNumericFunctions =
    SQL_FN_NUM_ABS | SQL_FN_NUM_ACOS | SQL_FN_NUM_ASIN | SQL_FN_NUM_ATAN | SQL_FN_NUM_ATAN2 |
    SQL_FN_NUM_CEILING | SQL_FN_NUM_COS | SQL_FN_NUM_COT | SQL_FN_NUM_EXP | SQL_FN_NUM_FLOOR |
    SQL_FN_NUM_LOG | SQL_FN_NUM_MOD | SQL_FN_NUM_SIGN | SQL_FN_NUM_SIN | SQL_FN_NUM_SQRT |
    SQL_FN_NUM_TAN | SQL_FN_NUM_PI | SQL_FN_NUM_DEGREES | SQL_FN_NUM_LOG10 | SQL_FN_NUM_RADIANS;
// DAYOFWEEK, DAYOFYEAR, WEEK, DAYNAME, MONTHNAME and EXTRACT are among the functions not claimed.
// CURRENT_DATE, CURRENT_TIME and CURRENT_TIMESTAMP are left out of this set too, yet the row for
// SQL_SQL92_DATETIME_FUNCTIONS claims them, as SQL functions and not as escapes, for all servers.
constexpr uint32_t derbyTimeDateFunctions =
    SQL_FN_TD_NOW | SQL_FN_TD_CURDATE | SQL_FN_TD_CURTIME | SQL_FN_TD_DAYOFMONTH | SQL_FN_TD_MONTH |
    SQL_FN_TD_QUARTER | SQL_FN_TD_YEAR | SQL_FN_TD_HOUR | SQL_FN_TD_MINUTE | SQL_FN_TD_SECOND |
    SQL_FN_TD_TIMESTAMPADD | SQL_FN_TD_TIMESTAMPDIFF;

// One information type whose answer is a number or a set of bits. The lookup compares only the
// type, so rows may stand in any order, but a second row for the same type would never be reached.
// Some rows speak of the same ability and should change together: SQL_CREATE_SCHEMA and
// SQL_DROP_SCHEMA, for instance, both name Open and Derby, and a server added to one would
// contradict the other.
struct NumericRow {
  // The InfoType code of SQLGetInfo. It is the key of the table, and the projection in numericInfo
  // reads it.
  SQLUSMALLINT type;
  // The number of bytes that the value takes in the application's buffer, either bits16 or bits32.
  // It goes to the caller beside the value, because the uint32_t alone can't tell whether two or
  // four bytes are meant. An application may offer a buffer of just the size ODBC sets for the
  // type, so a wrong width would mean writing past it or leaving half of it unset.
  size_t width;
  // Tried from first to last. For SQL_MAX_COLUMN_NAME_LEN, a server with the flags Open and
  // OpenV97 fits the first answer and gets 128, although the second names Open too; one with Open
  // alone passes the first and gets 30; HostV5 alone fits neither and gets 18. The list only
  // points at its elements. They last because the tables are namespace-scope arrays initialized in
  // place; a row built as a temporary inside a function would be left with a dangling list.
  std::initializer_list<Answer<uint32_t>> answers;
};

// Long sets of bits stand as numbers; <sqlext.h> names the bits of each type.
const NumericRow cliInfoNumericTable[] = {
    {SQL_MAX_DRIVER_CONNECTIONS, bits16, {{all, 0}}},
    {SQL_MAX_CONCURRENT_ACTIVITIES, bits16, {{all, 0}}},
    {SQL_FETCH_DIRECTION, bits32, {{all, SQL_FD_FETCH_NEXT}}},
    {SQL_ODBC_API_CONFORMANCE, bits16, {{all, SQL_OAC_LEVEL2}}},
    {SQL_ODBC_SAG_CLI_CONFORMANCE, bits16, {{all, SQL_OSCC_COMPLIANT}}},
    {SQL_ODBC_SQL_CONFORMANCE, bits16, {{all, SQL_OSC_EXTENDED}}},
    {SQL_CONCAT_NULL_BEHAVIOR, bits16, {{all, SQL_CB_NULL}}},
    {SQL_CURSOR_COMMIT_BEHAVIOR, bits16, {{AltHost, SQL_CB_CLOSE}, {others, SQL_CB_PRESERVE}}},
    {SQL_CURSOR_ROLLBACK_BEHAVIOR, bits16, {{all, SQL_CB_CLOSE}}},
    {SQL_DEFAULT_TXN_ISOLATION, bits32, {{all, SQL_TXN_READ_COMMITTED}}},
    {SQL_IDENTIFIER_CASE, bits16, {{Velmoran, SQL_IC_LOWER}, {others, SQL_IC_UPPER}}},
    // Derby's identifiers, of every kind, hold up to 128 characters.
    {SQL_MAX_COLUMN_NAME_LEN,
     bits16,
     {{{openV97OrLater, OpenV95, Velmoran, Derby}, 128},
      {{Open, HostV8OrLater, Midrange}, 30},
      {others, 18}}},
    {SQL_MAX_CURSOR_NAME_LEN, bits16, {{all, 128}}},
    {SQL_MAX_SCHEMA_NAME_LEN,
     bits16,
     {{{openV97OrLater, HostV8OrLater, Midrange, OpenV95, Velmoran, Derby}, 128},
      {Open, 30},
      {others, 8}}},
    {SQL_MAX_PROCEDURE_NAME_LEN,
     bits16,
     {{{Open, HostV8OrLater, Midrange, Derby, Velmoran}, 128}, {Host, 18}, {others, 256}}},
    {SQL_MAX_CATALOG_NAME_LEN, bits16, {{Velmoran, 16}, {others, 0}}},
    {SQL_MAX_TABLE_NAME_LEN,
     bits16,
     {{{Open, HostV8OrLater, Midrange, Derby, Velmoran}, 128}, {others, 18}}},
    {SQL_SCROLL_CONCURRENCY,
     bits32,
     {{{Open, Velmoran}, SQL_SCCO_READ_ONLY | SQL_SCCO_LOCK},
      {Derby, SQL_SCCO_READ_ONLY},
      {others, SQL_SCCO_LOCK}}},
    {SQL_SCROLL_OPTIONS,
     bits32,
     {{HostV8OrLater, SQL_SO_FORWARD_ONLY | SQL_SO_KEYSET_DRIVEN | SQL_SO_DYNAMIC | SQL_SO_STATIC},
      {{Open, Host}, SQL_SO_FORWARD_ONLY | SQL_SO_KEYSET_DRIVEN | SQL_SO_STATIC},
      {{Derby, Velmoran}, SQL_SO_FORWARD_ONLY | SQL_SO_STATIC},
      {others, SQL_SO_FORWARD_ONLY}}},
    {SQL_TXN_CAPABLE, bits16, {{all, SQL_TC_ALL}}},
    {SQL_CONVERT_FUNCTIONS,
     bits32,
     {{{Open, Derby}, SQL_FN_CVT_CONVERT | SQL_FN_CVT_CAST}, {others, 0}}},
    {SQL_NUMERIC_FUNCTIONS,
     bits32,
     {{Midrange, 0x1DEFCF},
      {Open, 0xFFFFFF},
      {Host, 0xFFFF7F},
      {Derby, derbyNumericFunctions},
      {Velmoran, 0x58E95F},
      {others, 0}}},
    {SQL_STRING_FUNCTIONS,
     bits32,
     {{Open, 0x7FFFF},
      {AltHost, 0x1EDF},
      {hostV6OrLater, 0x51FFF},
      {HostV5, 0xA97},
      {Midrange, 0x1E9F},
      {Derby, derbyStringFunctions},
      {others, 0x1AD7}}},
    {SQL_SYSTEM_FUNCTIONS,
     bits32,
     {{Derby, SQL_FN_SYS_USERNAME | SQL_FN_SYS_IFNULL},
      {others, SQL_FN_SYS_USERNAME | SQL_FN_SYS_DBNAME | SQL_FN_SYS_IFNULL}}},
    {SQL_TIMEDATE_FUNCTIONS,
     bits32,
     {{Midrange, 0x1FFF},
      {Open, 0x1FFFF},
      {hostV6OrLater, 0x3FFF},
      {Velmoran, 0xF832F},
      {Derby, derbyTimeDateFunctions},
      {others, 0x1F27}}},
    // What Derby converts by the CONVERT escape, each tried by the claims test.
    {SQL_CONVERT_BIGINT, bits32, {{Derby, SQL_CVT_CHAR | SQL_CVT_DOUBLE}, {others, 0}}},
    {SQL_CONVERT_BINARY, bits32, {{all, 0}}},
    {SQL_CONVERT_BIT, bits32, {{all, 0}}},
    {SQL_CONVERT_CHAR, bits32, {{{Open, Derby}, SQL_CVT_CHAR | SQL_CVT_DOUBLE}, {others, 0}}},
    {SQL_CONVERT_DATE, bits32, {{{Open, Derby}, SQL_CVT_CHAR}, {others, 0}}},
    {SQL_CONVERT_DECIMAL, bits32, {{{Open, Derby}, SQL_CVT_CHAR | SQL_CVT_DOUBLE}, {others, 0}}},
    {SQL_CONVERT_DOUBLE, bits32, {{{Open, Derby}, SQL_CVT_CHAR | SQL_CVT_DOUBLE}, {others, 0}}},
    {SQL_CONVERT_FLOAT, bits32, {{{Open, Derby}, SQL_CVT_CHAR | SQL_CVT_DOUBLE}, {others, 0}}},
    {SQL_CONVERT_INTEGER, bits32, {{{Open, Derby}, SQL_CVT_CHAR | SQL_CVT_DOUBLE}, {others, 0}}},
    {SQL_CONVERT_LONGVARCHAR, bits32, {{Derby, SQL_CVT_CHAR}, {others, 0}}},
    {SQL_CONVERT_NUMERIC, bits32, {{{Open, Derby}, SQL_CVT_CHAR | SQL_CVT_DOUBLE}, {others, 0}}},
    {SQL_CONVERT_REAL, bits32, {{Derby, SQL_CVT_CHAR | SQL_CVT_DOUBLE}, {others, 0}}},
    {SQL_CONVERT_SMALLINT, bits32, {{{Open, Derby}, SQL_CVT_CHAR | SQL_CVT_DOUBLE}, {others, 0}}},
    {SQL_CONVERT_TIME, bits32, {{{Open, Derby}, SQL_CVT_CHAR}, {others, 0}}},
    {SQL_CONVERT_TIMESTAMP, bits32, {{{Open, Derby}, SQL_CVT_CHAR}, {others, 0}}},
    {SQL_CONVERT_TINYINT, bits32, {{all, 0}}},
    {SQL_CONVERT_VARBINARY, bits32, {{all, 0}}},
    {SQL_CONVERT_VARCHAR,
     bits32,
     {{Derby, SQL_CVT_CHAR | SQL_CVT_DOUBLE}, {Open, SQL_CVT_DOUBLE}, {others, 0}}},
    {SQL_CONVERT_LONGVARBINARY, bits32, {{all, 0}}},
    {SQL_TXN_ISOLATION_OPTION,
     bits32,
     {{{Open, Host}, 0xF}, {AltHost, 0xA}, {Midrange, 0x2F}, {Velmoran, 0xCF}, {others, 0xB}}},
    {SQL_CORRELATION_NAME, bits16, {{all, SQL_CN_ANY}}},
    {SQL_NON_NULLABLE_COLUMNS, bits16, {{all, SQL_NNC_NON_NULL}}},
    {SQL_DRIVER_HLIB, bits32, {{all, 0}}},
    // SQLSetPos takes no lock of its own, wherever it works.
    {SQL_LOCK_TYPES, bits32, {{{Open, Derby}, SQL_LCK_NO_CHANGE}, {others, 0}}},
    // What SQLSetPos does on a static cursor, which these servers give read-only. Derby's
    // scrollable cursor over a query FOR UPDATE is keyset-driven, and takes changes.
    {SQL_POS_OPERATIONS,
     bits32,
     {{Open, SQL_POS_POSITION | SQL_POS_REFRESH},
      {Derby, SQL_POS_POSITION | SQL_POS_REFRESH | SQL_POS_UPDATE | SQL_POS_DELETE | SQL_POS_ADD},
      {others, 0}}},
    {SQL_POSITIONED_STATEMENTS,
     bits32,
     {{all, SQL_PS_POSITIONED_DELETE | SQL_PS_POSITIONED_UPDATE | SQL_PS_SELECT_FOR_UPDATE}}},
    {SQL_GETDATA_EXTENSIONS,
     bits32,
     {{Open, SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER | SQL_GD_BLOCK},
      {{Velmoran, Derby}, SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER | SQL_GD_BLOCK | SQL_GD_BOUND},
      {others, SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER}}},
    {SQL_BOOKMARK_PERSISTENCE,
     bits32,
     {{Open, SQL_BP_DELETE | SQL_BP_TRANSACTION | SQL_BP_UPDATE | SQL_BP_SCROLL},
      {Velmoran, SQL_BP_SCROLL},
      {others, 0}}},
    // Derby's keyset-driven cursor shows the changes made through it.
    {SQL_STATIC_SENSITIVITY, bits32, {{Derby, SQL_SS_ADDITIONS | SQL_SS_UPDATES}, {others, 0}}},
    {SQL_FILE_USAGE, bits16, {{all, SQL_FILE_NOT_SUPPORTED}}},
    {SQL_NULL_COLLATION, bits16, {{Velmoran, SQL_NC_LOW}, {others, SQL_NC_HIGH}}},
    {SQL_ALTER_TABLE,
     bits32,
     {{Midrange, 0xFF6B},
      {Open, 0xF069},
      // Derby drops a constraint without CASCADE or RESTRICT.
      {Derby, SQL_AT_ADD_COLUMN | SQL_AT_ADD_CONSTRAINT | SQL_AT_ADD_COLUMN_SINGLE |
                  SQL_AT_ADD_COLUMN_DEFAULT | SQL_AT_ADD_TABLE_CONSTRAINT |
                  SQL_AT_CONSTRAINT_NAME_DEFINITION},
      {Host, 0x3069},
      {Velmoran, 0xB},
      {others, 0x3029}}},
    {SQL_GROUP_BY,
     bits16,
     {{{Open, Derby, Velmoran}, SQL_GB_GROUP_BY_CONTAINS_SELECT},
      {others, SQL_GB_GROUP_BY_EQUALS_SELECT}}},
    {SQL_SCHEMA_USAGE,
     bits32,
     {{{Open, Midrange, Derby, Velmoran},
       SQL_OU_DML_STATEMENTS | SQL_OU_PROCEDURE_INVOCATION | SQL_OU_TABLE_DEFINITION |
           SQL_OU_INDEX_DEFINITION | SQL_OU_PRIVILEGE_DEFINITION},
      {others, SQL_OU_DML_STATEMENTS | SQL_OU_TABLE_DEFINITION | SQL_OU_INDEX_DEFINITION |
                   SQL_OU_PRIVILEGE_DEFINITION}}},
    {SQL_CATALOG_USAGE, bits32, {{Velmoran, SQL_QU_DML_STATEMENTS}, {others, 0}}},
    {SQL_QUOTED_IDENTIFIER_CASE, bits16, {{all, SQL_IC_SENSITIVE}}},
    {SQL_SUBQUERIES,
     bits32,
     {{all, SQL_SQ_COMPARISON | SQL_SQ_EXISTS | SQL_SQ_IN | SQL_SQ_QUANTIFIED |
                SQL_SQ_CORRELATED_SUBQUERIES}}},
    {SQL_UNION, bits32, {{all, SQL_U_UNION | SQL_U_UNION_ALL}}},
    {SQL_MAX_COLUMNS_IN_GROUP_BY,
     bits16,
     {{AltHost, 16},
      {Host, 750},
      {Midrange, 120},
      {{Open, Derby}, 1012},
      {Velmoran, 32767},
      {others, 255}}},
    {SQL_MAX_COLUMNS_IN_INDEX, bits16, {{Host, 64}, {Midrange, 120}, {others, 16}}},
    {SQL_MAX_COLUMNS_IN_ORDER_BY,
     bits16,
     {{AltHost, 16},
      {Host, 750},
      {Midrange, 10000},
      {{Open, Derby}, 1012},
      {Velmoran, 32767},
      {others, 255}}},
    {SQL_MAX_COLUMNS_IN_SELECT,
     bits16,
     {{Host, 750}, {Midrange, 8000}, {{Open, Derby}, 1012}, {Velmoran, 32767}, {others, 255}}},
    {SQL_MAX_COLUMNS_IN_TABLE,
     bits16,
     {{Host, 750}, {Midrange, 8000}, {{Open, Derby}, 1012}, {Velmoran, 32767}, {others, 255}}},
    {SQL_MAX_INDEX_SIZE,
     bits32,
     {{Host, 254}, {Midrange, 8000}, {{Open, Derby}, 1024}, {Velmoran, 6533}, {others, 255}}},
    {SQL_MAX_ROW_SIZE,
     bits32,
     {{Host, 32706},
      {AltHost, 4000},
      {Midrange, 32766},
      {{Open, Derby}, 32677},
      {Velmoran, 32767},
      {others, 4005}}},
    {SQL_MAX_STATEMENT_LEN,
     bits32,
     {{AltHost, 8192},
      {Open, 2097152},
      {HostV8OrLater, 2097152},
      {Velmoran, 32767},
      {others, 32765}}},
    {SQL_MAX_TABLES_IN_SELECT,
     bits16,
     {{{Open, Derby}, 0}, {Midrange, 32}, {Velmoran, 255}, {others, 15}}},
    {SQL_MAX_USER_NAME_LEN,
     bits16,
     {{{HostV8OrLater, Midrange, Derby}, 128}, {Velmoran, 32}, {Open, 30}, {others, 8}}},
    {SQL_MAX_CHAR_LITERAL_LEN,
     bits32,
     {{Host, 32704},
      {{Midrange, AltHost}, 32767},
      {{Open, Derby}, 32672},
      {Velmoran, 32767},
      {others, 4000}}},
    {SQL_TIMEDATE_ADD_INTERVALS, bits32, {{Open, 0x1FF}, {others, 0}}},
    {SQL_TIMEDATE_DIFF_INTERVALS, bits32, {{Open, 0x1FF}, {others, 0}}},
    {SQL_MAX_BINARY_LITERAL_LEN,
     bits32,
     {{Host, 32704}, {{Midrange, AltHost}, 32767}, {others, 4000}}},
    {SQL_CATALOG_LOCATION, bits16, {{all, 0}}},
    // Derby has no full outer join.
    {SQL_OJ_CAPABILITIES,
     bits32,
     {{{Open, Host}, 0x7F},
      {Derby, SQL_OJ_LEFT | SQL_OJ_RIGHT | SQL_OJ_NESTED | SQL_OJ_NOT_ORDERED | SQL_OJ_INNER |
                  SQL_OJ_ALL_COMPARISON_OPS},
      {Midrange, SQL_OJ_LEFT | SQL_OJ_NOT_ORDERED | SQL_OJ_ALL_COMPARISON_OPS},
      {Velmoran, 0x6F},
      {others, 0x80}}},
    {SQL_ACTIVE_ENVIRONMENTS, bits16, {{all, 1}}},
    {SQL_ALTER_DOMAIN, bits32, {{all, 0}}},
    {SQL_SQL_CONFORMANCE,
     bits32,
     {{{Open, Host, Derby, Velmoran}, SQL_SC_TRY_UNIQUE}, {others, 0}}},
    {SQL_DATETIME_LITERALS, bits32, {{all, 0}}},
    {SQL_BATCH_ROW_COUNT, bits32, {{all, SQL_BRC_ROLLED_UP}}},
    {SQL_BATCH_SUPPORT,
     bits32,
     {{{Open, Host}, SQL_BS_SELECT_EXPLICIT | SQL_BS_ROW_COUNT_EXPLICIT | SQL_BS_SELECT_PROC},
      {others, SQL_BS_SELECT_EXPLICIT | SQL_BS_ROW_COUNT_EXPLICIT}}},
    {SQL_CONVERT_WCHAR, bits32, {{all, 0}}},
    {SQL_CONVERT_INTERVAL_DAY_TIME, bits32, {{all, 0}}},
    {SQL_CONVERT_INTERVAL_YEAR_MONTH, bits32, {{all, 0}}},
    {SQL_CONVERT_WLONGVARCHAR, bits32, {{all, 0}}},
    {SQL_CONVERT_WVARCHAR, bits32, {{all, 0}}},
    {SQL_CONVERT_GUID, bits32, {{all, 0}}},
    {SQL_CREATE_ASSERTION, bits32, {{all, 0}}},
    {SQL_CREATE_CHARACTER_SET, bits32, {{all, 0}}},
    {SQL_CREATE_COLLATION, bits32, {{all, 0}}},
    {SQL_CREATE_DOMAIN, bits32, {{all, 0}}},
    {SQL_CREATE_SCHEMA,
     bits32,
     {{{Open, Derby}, SQL_CS_CREATE_SCHEMA | SQL_CS_AUTHORIZATION}, {others, 0}}},
    {SQL_CREATE_TABLE,
     bits32,
     {{Host, SQL_CT_CREATE_TABLE | SQL_CT_COLUMN_CONSTRAINT | SQL_CT_COLUMN_DEFAULT},
      {{Open, Midrange, Derby, Velmoran},
       SQL_CT_CREATE_TABLE | SQL_CT_COLUMN_CONSTRAINT | SQL_CT_COLUMN_DEFAULT |
           SQL_CT_CONSTRAINT_NAME_DEFINITION},
      {others, SQL_CT_CREATE_TABLE | SQL_CT_COLUMN_CONSTRAINT}}},
    {SQL_CREATE_TRANSLATION, bits32, {{all, 0}}},
    {SQL_CREATE_VIEW,
     bits32,
     {{{Open, Midrange}, SQL_CV_CREATE_VIEW | SQL_CV_CHECK_OPTION | SQL_CV_CASCADED | SQL_CV_LOCAL},
      {Derby, SQL_CV_CREATE_VIEW},  // it has no check option
      {others, SQL_CV_CREATE_VIEW | SQL_CV_CHECK_OPTION}}},
    {SQL_DROP_ASSERTION, bits32, {{all, 0}}},
    {SQL_DROP_CHARACTER_SET, bits32, {{all, 0}}},
    {SQL_DROP_COLLATION, bits32, {{all, 0}}},
    {SQL_DROP_DOMAIN, bits32, {{all, 0}}},
    {SQL_DROP_SCHEMA, bits32, {{{Open, Derby}, SQL_DS_DROP_SCHEMA | SQL_DS_RESTRICT}, {others, 0}}},
    {SQL_DROP_TABLE, bits32, {{all, SQL_DT_DROP_TABLE}}},
    {SQL_DROP_TRANSLATION, bits32, {{all, 0}}},
    {SQL_DROP_VIEW, bits32, {{all, SQL_DV_DROP_VIEW}}},
    {SQL_DYNAMIC_CURSOR_ATTRIBUTES1, bits32, {{HostV8OrLater, 0x1FE47}, {others, 0}}},
    {SQL_DYNAMIC_CURSOR_ATTRIBUTES2,
     bits32,
     {{HostV8OrLater, SQL_CA2_OPT_VALUES_CONCURRENCY | SQL_CA2_SENSITIVITY_ADDITIONS |
                          SQL_CA2_SENSITIVITY_DELETIONS | SQL_CA2_SENSITIVITY_UPDATES |
                          SQL_CA2_SIMULATE_UNIQUE},
      {others, 0}}},
    // SQLSetPos positions a forward-only cursor on a row of its rowset, for SQLGetData to read.
    {SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1,
     bits32,
     {{all, SQL_CA1_NEXT | SQL_CA1_LOCK_NO_CHANGE | SQL_CA1_POS_POSITION |
                SQL_CA1_POSITIONED_UPDATE | SQL_CA1_POSITIONED_DELETE |
                SQL_CA1_SELECT_FOR_UPDATE}}},
    {SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2,
     bits32,
     {{all, SQL_CA2_READ_ONLY_CONCURRENCY | SQL_CA2_LOCK_CONCURRENCY | SQL_CA2_MAX_ROWS_SELECT |
                SQL_CA2_MAX_ROWS_CATALOG}}},
    {SQL_INDEX_KEYWORDS, bits32, {{all, SQL_IK_ASC | SQL_IK_DESC}}},
    {SQL_INFO_SCHEMA_VIEWS, bits32, {{all, 0}}},
    {SQL_KEYSET_CURSOR_ATTRIBUTES1,
     bits32,
     {{Derby,
       0xF1E4F | SQL_CA1_POSITIONED_UPDATE | SQL_CA1_POSITIONED_DELETE | SQL_CA1_SELECT_FOR_UPDATE},
      {all, 0xF1E4F}}},
    // Derby's is the scrollable cursor that lets rows be changed, with concurrency by values; it
    // shows the rows added through it, and counts its rows. It shows the rows updated through it
    // but not those that another statement updates, which is no sensitivity to updates; a row
    // deleted through it stays in its place as a hole, which is none to deletions.
    {SQL_KEYSET_CURSOR_ATTRIBUTES2,
     bits32,
     {{Derby, SQL_CA2_OPT_VALUES_CONCURRENCY | SQL_CA2_SENSITIVITY_ADDITIONS |
                  SQL_CA2_MAX_ROWS_SELECT | SQL_CA2_CRC_EXACT},
      {all, SQL_CA2_READ_ONLY_CONCURRENCY | SQL_CA2_LOCK_CONCURRENCY |
                SQL_CA2_OPT_VALUES_CONCURRENCY | SQL_CA2_SIMULATE_NON_UNIQUE}}},
    {SQL_ODBC_INTERFACE_CONFORMANCE, bits32, {{all, SQL_OIC_LEVEL1}}},
    {SQL_PARAM_ARRAY_ROW_COUNTS, bits32, {{all, SQL_PARC_NO_BATCH}}},
    {SQL_PARAM_ARRAY_SELECTS, bits32, {{all, SQL_PAS_BATCH}}},
    {SQL_SQL92_DATETIME_FUNCTIONS,
     bits32,
     {{all, SQL_SDF_CURRENT_DATE | SQL_SDF_CURRENT_TIME | SQL_SDF_CURRENT_TIMESTAMP}}},
    {SQL_SQL92_FOREIGN_KEY_DELETE_RULE,
     bits32,
     {{{Open, Host, Derby}, SQL_SFKD_CASCADE | SQL_SFKD_NO_ACTION | SQL_SFKD_SET_NULL},
      {Midrange, SQL_SFKD_CASCADE | SQL_SFKD_NO_ACTION | SQL_SFKD_SET_DEFAULT | SQL_SFKD_SET_NULL},
      {others, SQL_SFKD_CASCADE | SQL_SFKD_SET_NULL}}},
    {SQL_SQL92_FOREIGN_KEY_UPDATE_RULE,
     bits32,
     {{{Open, Midrange, Derby}, SQL_SFKU_NO_ACTION}, {others, 0}}},
    {SQL_SQL92_GRANT,
     bits32,
     {{Midrange, 0xD70}, {Open, 0x1F70}, {AltHost, 0x1D70}, {Host, 0x1F70}, {others, 0xD60}}},
    {SQL_SQL92_NUMERIC_VALUE_FUNCTIONS, bits32, {{all, 0}}},
    {SQL_SQL92_PREDICATES, bits32, {{all, 0x3E07}}},
    {SQL_SQL92_RELATIONAL_JOIN_OPERATORS,
     bits32,
     {{Open, 0x17C},
      {Midrange, SQL_SRJO_CROSS_JOIN | SQL_SRJO_INNER_JOIN | SQL_SRJO_LEFT_OUTER_JOIN},
      {AltHost, 0},
      {Host, SQL_SRJO_FULL_OUTER_JOIN | SQL_SRJO_INNER_JOIN | SQL_SRJO_LEFT_OUTER_JOIN |
                 SQL_SRJO_RIGHT_OUTER_JOIN},
      {Derby, SQL_SRJO_INNER_JOIN | SQL_SRJO_LEFT_OUTER_JOIN | SQL_SRJO_RIGHT_OUTER_JOIN},
      {others, SQL_SRJO_EXCEPT_JOIN | SQL_SRJO_INTERSECT_JOIN | SQL_SRJO_RIGHT_OUTER_JOIN}}},
    {SQL_SQL92_REVOKE, bits32, {{Midrange, 0x35E0}, {others, 0x3580}}},
    {SQL_SQL92_ROW_VALUE_CONSTRUCTOR,
     bits32,
     {{{Open, Derby}, SQL_SRVC_VALUE_EXPRESSION | SQL_SRVC_NULL | SQL_SRVC_ROW_SUBQUERY},
      {others, 0}}},
    {SQL_SQL92_STRING_FUNCTIONS, bits32, {{all, 0}}},
    {SQL_SQL92_VALUE_EXPRESSIONS,
     bits32,
     {{{Open, Derby}, SQL_SVE_CASE | SQL_SVE_CAST | SQL_SVE_COALESCE | SQL_SVE_NULLIF},
      {Midrange, SQL_SVE_COALESCE},
      {Host, SQL_SVE_CASE | SQL_SVE_COALESCE},
      {others, 0}}},
    {SQL_STANDARD_CLI_CONFORMANCE, bits32, {{all, SQL_SCC_XOPEN_CLI_VERSION1}}},
    // Every family that opens a static cursor moves it the same way; one that opens none claims
    // nothing.
    {SQL_STATIC_CURSOR_ATTRIBUTES1,
     bits32,
     {{all, SQL_CA1_NEXT | SQL_CA1_ABSOLUTE | SQL_CA1_RELATIVE | SQL_CA1_BOOKMARK |
                SQL_CA1_LOCK_NO_CHANGE | SQL_CA1_POS_POSITION | SQL_CA1_POS_REFRESH}}},
    // Its static cursors are read-only: one that locks is forward-only.
    {SQL_STATIC_CURSOR_ATTRIBUTES2,
     bits32,
     {{Derby, SQL_CA2_READ_ONLY_CONCURRENCY | SQL_CA2_MAX_ROWS_SELECT | SQL_CA2_MAX_ROWS_CATALOG |
                  SQL_CA2_CRC_EXACT},
      {all, SQL_CA2_READ_ONLY_CONCURRENCY | SQL_CA2_LOCK_CONCURRENCY | SQL_CA2_MAX_ROWS_SELECT}}},
    {SQL_AGGREGATE_FUNCTIONS,
     bits32,
     {{all, SQL_AF_AVG | SQL_AF_COUNT | SQL_AF_MAX | SQL_AF_MIN | SQL_AF_SUM | SQL_AF_DISTINCT |
                SQL_AF_ALL}}},
    {SQL_DDL_INDEX, bits32, {{all, SQL_DI_CREATE_INDEX | SQL_DI_DROP_INDEX}}},
    {SQL_INSERT_STATEMENT,
     bits32,
     {{Derby, SQL_IS_INSERT_LITERALS | SQL_IS_INSERT_SEARCHED},  // it has no SELECT INTO
      {others, SQL_IS_INSERT_LITERALS | SQL_IS_INSERT_SEARCHED | SQL_IS_SELECT_INTO}}},
    {SQL_INFO_DRIVER_START, bits32, {{Open, 1}, {others, 0}}},
    {SQL_DTC_TRANSITION_COST,
     bits32,
     {{all, SQL_DTC_ENLIST_EXPENSIVE | SQL_DTC_UNENLIST_EXPENSIVE}}},
    {SQL_DROP_MODULE, bits32, {{openV97OrLater, 3}, {others, 0}}},
    {SQL_MODULE_USAGE, bits32, {{openV97OrLater, 1}, {others, 0}}},
    {SQL_CREATE_MODULE, bits32, {{openV97OrLater, 3}, {others, 0}}},
    {SQL_MAX_MODULE_NAME_LEN, bits16, {{openV97OrLater, 128}, {others, 0}}},
    {SQL_CURSOR_SENSITIVITY, bits32, {{all, 0}}},
    {SQL_MAX_IDENTIFIER_LEN, bits16, {{all, 128}}},
    {SQL_ASYNC_MODE, bits32, {{all, SQL_AM_STATEMENT}}},
    {SQL_MAX_ASYNC_CONCURRENT_STATEMENTS, bits32, {{all, 1}}},
    // Connection functions always complete before they return, and nothing is notified.
    {SQL_ASYNC_DBC_FUNCTIONS, bits32, {{all, SQL_ASYNC_DBC_NOT_CAPABLE}}},
    {SQL_ASYNC_NOTIFICATION, bits32, {{all, SQL_ASYNC_NOTIFICATION_NOT_CAPABLE}}},
};

// The answer to SQL_KEYWORDS for every server but Velmoran, Derby included. The compiler joins the
// pieces into one string, so the comma that ends each piece is part of the data: without the one
// after BINARY, the list would hold the single word BINARYBUFFERPOOL. No spaces stand between the
// words, and the last has no comma after it. SQLGetInfo reports lengths in a signed 16-bit number,
// so the text, also when counted in bytes of wide characters, has to stay below 32768.
constexpr std::string_view standardKeywords =
    "AFTER,ALIAS,ALLOW,APPLICATION,ASSOCIATE,ASUTIME,AUDIT,AUX,AUXILIARY,BEFORE,BINARY,"
    "BUFFERPOOL,CACHE,CALL,CALLED,CAPTURE,CARDINALITY,CCSID,CLUSTER,COLLECTION,COLLID,COMMENT,"
    "CONCAT,CONDITION,CONTAINS,COUNT_BIG,CURRENT_LC_CTYPE,CURRENT_PATH,CURRENT_SERVER,"
    "CURRENT_TIMEZONE,CYCLE,DATA,DATABASE,DAYS,ZN8GENERAL,ZN8GENRL,ZN8SQL,DBINFO,DEFAULTS,"
    "DEFINITION,DETERMINISTIC,DISALLOW,DO,DSNHATTR,DSSIZE,DYNAMIC,EACH,EDITPROC,ELSEIF,ENCODING,"
    "END-EXEC1,ERASE,EXCLUDING,EXIT,FENCED,FIELDPROC,FILE,FINAL,FREE,FUNCTION,GENERAL,GENERATED,"
    "GRAPHIC,HANDLER,HOLD,HOURS,IF,INCLUDING,INCREMENT,INHERIT,INOUT,INTEGRITY,ISOBID,ITERATE,"
    "JAR,JAVA,LABEL,LC_CTYPE,LEAVE,LINKTYPE,LOCALE,LOCATOR,LOCATORS,LOCK,LOCKMAX,LOCKSIZE,LONG,"
    "LOOP,MAXVALUE,MICROSECOND,MICROSECONDS,MINUTES,MINVALUE,MODE,MODIFIES,MONTHS,NEW,NEW_TABLE,"
    "NOCACHE,NOCYCLE,NODENAME,NODENUMBER,NOMAXVALUE,NOMINVALUE,NOORDER,NULLS,NUMPARTS,OBID,OLD,"
    "OLD_TABLE,OPTIMIZATION,OPTIMIZE,OUT,OVERRIDING,PACKAGE,PARAMETER,PART,PARTITION,PATH,"
    "PIECESIZE,PLAN,PRIQTY,PROGRAM,PSID,QUERYNO,READS,RECOVERY,REFERENCING,RELEASE,RENAME,REPEAT,"
    "RESET,RESIGNAL,RESTART,RESULT,RESULT_SET_LOCATOR,RETURN,RETURNS,ROUTINE,ROW,RRN,RUN,"
    "SAVEPOINT,SCRATCHPAD,SECONDS,SECQTY,SECURITY,SENSITIVE,SIGNAL,SIMPLE,SOURCE,SPECIFIC,SQLID,"
    "STANDARD,START,STATIC,STAY,STOGROUP,STORES,STYLE,SUBPAGES,SYNONYM,SYSFUN,SYSJVQ,SYSPROC,"
    "SYSTEM,TABLESPACE,TRIGGER,TYPE,UNDO,UNTIL,VALIDPROC,VARIABLE,VARIANT,VCAT,VOLUMES,WHILE,WLM,"
    "YEARS";

// The answer to SQL_KEYWORDS for Velmoran. It replaces the standard list and doesn't add to it:
// words that belong to both, such as AFTER and CALL, are written out in each, so a change to one
// list doesn't reach the other. Some words are in lower case, such as dbmoney and gethint, so
// whoever looks a word up here has to ignore case. The pieces are joined as above, and each one
// but the last must keep its closing comma.
constexpr std::string_view velmoranKeywords =
    "ABSOLUTE,ACCESS,ACCESS_METHOD,ACTIVE,AFTER,AGGREGATE,ALIGNMENT,ALL_ROWS,ANSI,APPEND,ATTACH,"
    "AUTO,AUTOFREE,AVOID_EXECUTE,BEFORE,BOOLEAN,BUFFERED,BUILTIN,BYTECACHE,CALL,CANNOTHASH,"
    "CARDINALITY,CLASS,CLIENT,CLUSTER,CLUSTERSIZE,COARSE,COBOL,CODESET,COLLECTION,COMMITTED,"
    "COMMUTATOR,CONCURRENT,CONST,CONSTRUCTOR,COPY,COSTFUNC,CRCOLS,CROSS,CYCLE,DATABASE,DATAFILES,"
    "DATASKIP,DATE,DATETIME,DAY,DBA,DBDATE,dbmoney,DBPASSWORD,DEBUG,DEC_T,DECODE,decrypt_binary,"
    "decrypt_char,DEFERRED_PREPARE,DEFINE,DELIMITER,DELUXE,DESCRIPTOR,DETACH,DIRECTIVES,DIRTY,"
    "DISABLED,DISTRIBUTIONS,DOCUMENT,DOMAIN,DORMANT,DTIME_T,EACH,ELIF,ENABLED,encrypt_aes,"
    "encrypt_tdes,ENCRYPTION,ENUM,ENVIRONMENT,ERROR,EXCLUSIVE,EXIT,EXPLAIN,EXPLICIT,EXPRESS,"
    "EXPRESSION,EXTEND,EXTENT,FAR,FILE,FILLFACTOR,FILTERING,FIRST_ROWS,FIXCHAR,FIXED,FLUSH,"
    "FOREACH,FORMAT,FORTRAN,FRACTION,FRAGMENT,FREE,GENERAL,gethint,gk,HANDLESNULLS,HASH,HIGH,"
    "HINT,HOLD,HYBRID,IF,VMN_INT8_T,VMN_LO_CREATE_SPEC_T,VMN_LO_STAT_T,IMPLICIT,INACTIVE,"
    "INCREMENT,INDEX,INDEXES,VELMORAN,INIT,INOUT,INSERT,INSTEAD,INT,INT8,INTEG,INTERNAL,"
    "INTERNALLENGTH,INTERVAL,INTRVL_T,ITEM,ITERATOR,KEEP,LABELEQ,LABELGE,LABELGLB,LABELGT,"
    "LABELLE,LABELLT,LABELLUB,LABELTOSTRING,LANGUAGE,LEADING,LET,LEVEL,LIST,LISTING,LOC_T,LOCAL,"
    "LOCATOR,LOCK,LOCKS,LOG,LONG,LOW,LVARCHAR,MATCHES,MAXERRORS,MAXLEN,MAXVALUE,MDY,MEDIAN,"
    "MEDIUM,MEMORY_RESIDENT,MIDDLE,MINVALUE,MODE,MODERATE,MODIFY,MONEY,MONTH,MOUNTING,MULTISET,"
    "NAME,NEGATOR,NEW,NOCACHE,NOCYCLE,NOMAXVALUE,NOMIGRATE,NOMINVALUE,NON_RESIDENT,NONE,NOORDER,"
    "NORMAL,NOTEMPLATEARG,NVARCHAR,NVL,OFF,OLD,ONLINE,OPAQUE,OPCLASS,OPERATIONAL,OPTCOMPIND,"
    "OPTICAL,OPTIMIZATION,OUT,PAGE,PARALLELIZABLE,PARAMETER,PARTITION,PASCAL,PASSEDBYVALUE,"
    "PASSWORD,PDQPRIORITY,PERCALL_COST,PLI,PLOAD,PRECISION,PREVIOUS,PRIVATE,PUT,RAISE,RANGE,RAW,"
    "RECORDEND,REFERENCING,REGISTER,REJECTFILE,RELEASE,REMAINDER,RENAME,REOPTIMIZATION,"
    "REPEATABLE,REPLICATION RESERVE RESOLUTION,RESOURCE,RESTART,RESUME,RETAIN,RETURN,RETURNING,"
    "RETURNS,REUSE,ROBIN,ROLE,ROLLFORWARD,ROUND,ROUTINE,ROW,ROWID,ROWIDS,SAMEAS,SAMPLES,SAVE,"
    "SCHEDULE,SCRATCH,SECONDARY,SECTION,SELCONST,SELFUNC,SEQUENCE,SERIAL,SERIAL8,SERIALIZABLE,"
    "SESSION,SHARE,SHORT,SIGNED,SIZE,SMALLFLOAT,SPECIFIC,SQLWARNING,STABILITY,STACK,STANDARD,"
    "START,STATIC,STATISTICS,STDEV,STEP,STOP,STORAGE,STRATEGIES,STRING,STRINGTOLABEL,STRUCT,"
    "STYLE,SUBSTR,SUPPORT,SYNC,SYNONYM,SYSTEM,TEMP,TEST,TEXT,THEN,TIME,TIMEOUT,TODAY,TRACE,"
    "TRAILING,TRIGGER,TRIGGERS,TRIM,TRUNCATE,TYPE,TYPEDEF,TYPEID,TYPENAME,TYPEOF,UNCOMMITTED,"
    "UNDER,UNITS,UNLOAD,UNLOCK,UNSIGNED,USAGE,VAR,VARIABLE,VARIANCE,VARIANT,VIOLATIONS,VOID,"
    "VOLATILE,wait,warning,when,while,without,xadatasource,xload,xunload";

// The counterpart of NumericRow for types answered with text. It has no width, because a
// string_view carries its own length. Yes-or-no types belong here as well, since ODBC answers them
// with the strings "Y" and "N" and not with a number.
struct StringRow {
  // The key of this table. A type belongs in one table or the other according to the kind of
  // answer ODBC sets for it, as neither lookup searches the other's table.
  SQLUSMALLINT type;
  // The same first-fit order and the same closing fallback as in NumericRow. Both the list and the
  // characters it leads to have static storage, so nothing is allocated or freed for an answer.
  std::initializer_list<Answer<std::string_view>> answers;
};

// Only the flags that are named count. SQL_EXPRESSIONS_IN_ORDERBY lists HostV7 and HostV8OrLater
// but neither HostV6 nor Host, so a server with just those two flags gets "N". Some answers have a
// numeric partner that must agree: SQL_OUTER_JOINS goes with SQL_OJ_CAPABILITIES, and
// SQL_MAX_ROW_SIZE_INCLUDES_LONG tells how to read SQL_MAX_ROW_SIZE. The escape answer "\\" is a
// single backslash once compiled.
const StringRow cliInfoStringTable[] = {
    {SQL_ODBC_VER, {{all, "03.01.0000"}}},
    {SQL_ROW_UPDATES, {{all, "N"}}},
    {SQL_SEARCH_PATTERN_ESCAPE, {{all, "\\"}}},
    {SQL_ACCESSIBLE_TABLES, {{all, "N"}}},
    {SQL_ACCESSIBLE_PROCEDURES, {{all, "N"}}},
    {SQL_PROCEDURES, {{all, "Y"}}},
    {SQL_DATA_SOURCE_READ_ONLY, {{all, "N"}}},
    {SQL_EXPRESSIONS_IN_ORDERBY,
     {{{Open, HostV8OrLater, HostV7, Midrange, Derby, Velmoran}, "Y"}, {others, "N"}}},
    {SQL_IDENTIFIER_QUOTE_CHAR, {{all, "\""}}},
    {SQL_MULT_RESULT_SETS, {{Velmoran, "N"}, {others, "Y"}}},
    {SQL_MULTIPLE_ACTIVE_TXN, {{Velmoran, "N"}, {others, "Y"}}},
    {SQL_OUTER_JOINS, {{{Open, Host, Midrange, Derby, Velmoran}, "Y"}, {others, "N"}}},
    {SQL_SCHEMA_TERM,
     {{{Open, Derby}, "schema"}, {Velmoran, "Owner"}, {others, "authorization ID"}}},
    {SQL_PROCEDURE_TERM, {{all, "stored procedure"}}},
    {SQL_CATALOG_NAME_SEPARATOR, {{all, "."}}},
    {SQL_CATALOG_TERM, {{all, ""}}},
    {SQL_TABLE_TERM, {{all, "table"}}},
    {SQL_INTEGRITY, {{{Open, Host, Midrange, Derby}, "Y"}, {others, "N"}}},
    {SQL_DRIVER_ODBC_VER, {{all, "03.51"}}},
    {SQL_COLUMN_ALIAS, {{{Open, Host, Midrange, Derby, Velmoran}, "Y"}, {others, "N"}}},
    {SQL_KEYWORDS, {{Velmoran, velmoranKeywords}, {others, standardKeywords}}},
    {SQL_ORDER_BY_COLUMNS_IN_SELECT, {{{Midrange, AltHost, Velmoran}, "Y"}, {others, "N"}}},
    {SQL_SPECIAL_CHARACTERS, {{all, "@#"}}},
    {SQL_MAX_ROW_SIZE_INCLUDES_LONG, {{{Host, Midrange}, "Y"}, {others, "N"}}},
    {SQL_NEED_LONG_DATA_LEN, {{all, "N"}}},
    {SQL_LIKE_ESCAPE_CLAUSE, {{all, "Y"}}},
    {SQL_XOPEN_CLI_YEAR, {{all, "1996"}}},
    {SQL_DESCRIBE_PARAMETER, {{{Open, Host, Midrange, Derby, Velmoran}, "Y"}, {others, "N"}}},
    {SQL_CATALOG_NAME, {{all, "N"}}},
    {SQL_COLLATION_SEQ, {{all, ""}}},
};

}  // namespace

// Finds the row by type, then lets answerFor choose by server. It keeps no state and changes
// nothing, so the same arguments give the same result each time. A type that is answered with text
// gives nullopt here, which lets a caller go on to stringInfo.
std::optional<NumericInfo> numericInfo(SQLUSMALLINT type, Flags<ServerType> server) {
  // A linear search that compares the type member of each row through the projection. Over a
  // built-in array the result is a plain pointer to the first match, or to the end of the array.
  const auto* row = std::ranges::find(cliInfoNumericTable, type, &NumericRow::type);
  // The check has to come before row is read, since the end pointer refers to no row. An empty
  // result means that the table doesn't have the type; it is not the same as an answer of 0, which
  // many rows give on purpose for an ability the server lacks.
  if (row == std::end(cliInfoNumericTable)) return std::nullopt;
  // The value goes first and the width second, and NumericInfo takes them in that order. For
  // SQL_MAX_USER_NAME_LEN on Velmoran this is 32 with a width of 2, and on a server with Open
  // alone 30 with the same width.
  return NumericInfo{answerFor(row->answers, server), row->width};
}

// Works as numericInfo does, over the string table. The view it returns points at a string
// literal, so the caller may keep it as long as it likes and must not free it. Its length doesn't
// count a terminating null, so a caller that copies the text into a C string has to add one.
std::optional<std::string_view> stringInfo(SQLUSMALLINT type, Flags<ServerType> server) {
  // The key is again the type member, here that of StringRow, and the first match is taken.
  const auto* row = std::ranges::find(cliInfoStringTable, type, &StringRow::type);
  // Reached for a numeric type as well as for a type that is in neither table. The two cases look
  // alike from here, so only a caller that has tried both functions can tell that a type is
  // unknown.
  if (row == std::end(cliInfoStringTable)) return std::nullopt;
  // Only the pointer and length of the chosen text are copied, and the optional is formed around
  // them. For SQL_SCHEMA_TERM, Derby gets "schema", Velmoran fits the second answer and gets
  // "Owner", and Midrange fits neither and falls to "authorization ID".
  return answerFor(row->answers, server);
}

}  // namespace zn8
