// What the statement attribute rows are made of: what a rule is given to set or read an
// attribute, the rules for plain fields, and the row with its ranges. Private to this folder.
#pragma once

#include "attr/statement.h"

#include <cstring>

#include "api/frame.h"
#include "api/util.h"
#include "config/options.h"
#include "platform/drda/drda.h"
#include "request/request.h"

namespace zn8::stmtattr {

using Options = cliStmtOptions;

struct StmtAccess {
  cliStmt& stmt;
  SQLINTEGER attribute;
  cliDiagArea& diag;
  cliDbc& dbc = *stmt.pDbcInfo;
  Options& options = stmt.stmtOptions;

  SQLRETURN refuse(Msg why) const { return fail(diag, why); }
  bool serverHas(ServerFeature feature) const {
    return dbc.pConHandle && dbc.pConHandle->server.has(feature);
  }
  Flags<CursorAttr> cursorWord() const {
    return stmt.isCursorOpen() ? options.flOpenCursorAttrs : cursorKindOf(options).word;
  }
  Flags<CursorAttr> requestWord() const {
    return stmt.isCursorOpen() ? options.flOpenCursorAttrs : options.stmtDefaultWord;
  }
  bool isLoadRunning() const { return dbc.options.stmtDefaults.iUseLoadApi != 0; }
};

struct StmtSetting : StmtAccess {
  SQLPOINTER pointer;
  std::string_view text;
  SQLLEN length = 0;  // as the application gave it
  int64_t number = reinterpret_cast<intptr_t>(pointer);

  SQLRETURN changed() const { return warn(diag, Msg::OptionValueChanged); }
};

struct StmtReading : StmtAccess {
  OutText out;
  IntegerWidth width =
      IntegerWidth::Length;  // of the attribute's type, through the form that reads it
  bool driverOwned = false;  // ODBC gives the driver's own attributes no width of their own

  // An application names the width of a driver's own attribute by its buffer length, as ODBC
  // asks; one that names none gets an SQLLEN, as ODBC's own attributes do.
  IntegerWidth writtenWidth() const {
    if (!driverOwned) return width;
    switch (out.capacity()) {
      case SQL_IS_INTEGER:
      case SQL_IS_UINTEGER: return IntegerWidth::Integer;
      case SQL_IS_SMALLINT:
      case SQL_IS_USMALLINT: return IntegerWidth::Small;
      default: return width;
    }
  }

  SQLRETURN nothing(SQLLEN length = sizeof(SQLINTEGER)) const {
    out.setLength(length);
    return SQL_SUCCESS;
  }
  template <class T>
  SQLRETURN value(T answer) const {
    if constexpr (std::is_pointer_v<T>) {
      if (out.data() != nullptr) std::memcpy(out.data(), &answer, sizeof answer);
      return nothing(sizeof answer);
    } else {
      writeInteger(out.data(), static_cast<int64_t>(answer), writtenWidth());
      return nothing();
    }
  }
  SQLRETURN text(std::string_view answer) const {
    return answer.empty() ? nothing(SQL_NULL_DATA)
                          : postText(diag, out.write(dbc, answer, dbc.cpLocalChar));
  }
};

using Set = const StmtSetting&;
using Get = const StmtReading&;

// ---- Plain fields ----

template <class T>
SQLRETURN assign(T& field, Set set) {
  if constexpr (std::is_pointer_v<T>) {
    field = static_cast<T>(set.pointer);
  } else if constexpr (std::is_same_v<T, String>) {
    field = set.text;
  } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool> && sizeof(T) < 8) {
    // A value beyond a narrower field keeps the nearest value that the field holds, and says so.
    const int64_t nearest = CLI_optNearest<T>(set.number);
    field = static_cast<T>(nearest);
    if (nearest != set.number) return set.changed();
  } else {
    field = static_cast<T>(set.number);
  }
  return SQL_SUCCESS;
}

inline SQLRETURN ignore(Set) { return SQL_SUCCESS; }
inline SQLRETURN startWork(Set set) {
  return CLI_optStartStmtWork(set.stmt, set.attribute, set.pointer, set.diag);
}
template <auto field>
SQLRETURN store(Set set) {
  return assign(set.options.*field, set);
}
template <auto field>
SQLRETURN stored(Get get) {
  return get.value(get.options.*field);
}
template <auto field>
SQLRETURN storedText(Get get) {
  return get.text(get.options.*field);
}
template <auto field>
SQLRETURN addressOfText(Get get) {
  return get.value((get.options.*field).empty() ? nullptr : (get.options.*field).c_str());
}
template <auto descriptor, auto field>
SQLRETURN storeIn(Set set) {
  (set.stmt.*descriptor)->bindGeneration.bump();
  return assign(set.stmt.*descriptor->*field, set);
}
template <auto descriptor, auto field>
SQLRETURN storedIn(Get get) {
  return get.value(get.stmt.*descriptor->*field);
}
template <int64_t only>
SQLRETURN fixedAt(Set set) {
  return set.number == only ? SQL_SUCCESS : set.changed();
}
template <int64_t answer>
SQLRETURN always(Get get) {
  return get.value(answer);
}
template <Msg why, class Access = StmtSetting>
SQLRETURN refused(const Access& access) {
  return access.refuse(why);
}

// A value that is already in force changes nothing, so no missing capability refuses it.
template <auto field, SQLRETURN (*otherwise)(Set)>
SQLRETURN unlessInForce(Set set) {
  return set.number == static_cast<int64_t>(set.options.*field) ? SQL_SUCCESS : otherwise(set);
}

// For what an open cursor depends on.
template <auto field, SQLRETURN (*then)(Set) = store<field>>
SQLRETURN storeWhileClosed(Set set) {
  if (set.number == static_cast<int64_t>(set.options.*field)) return SQL_SUCCESS;
  return set.stmt.isCursorOpen() ? set.refuse(Msg::InvalidAtThisTime) : then(set);
}

template <Capability capability, auto then, class Access = StmtSetting>
SQLRETURN needing(const Access& access) {
  return access.dbc.can(capability) ? then(access) : access.refuse(Msg::NotCapable);
}

// ---- The rows ----

enum class Rule : uint8_t {
  Text = 0x1,
  Address = 0x2,
  NotAnOption = 0x4,   // the ODBC 2 functions refuse it
  CursorClosed = 0x8,  // else HY010
};

struct Range {
  int64_t lowest = INT64_MIN;
  int64_t highest = INT64_MAX;
};

struct StmtAttribute {
  SQLINTEGER id;
  Range range;
  SQLRETURN (*set)(Set);            // null: it can't be set
  SQLRETURN (*get)(Get) = nullptr;  // null: it can't be read
  Flags<Rule> rules = {};
  bool narrowAsOption = false;  // an SQLULEN that ODBC 2's SQLGetStmtOption reads as SQLUINTEGER
};

// ODBC 2 wrote its options in 32 bits, all but the four that hold counts of rows or bytes.
constexpr StmtAttribute odbc2Option(StmtAttribute row) {
  row.narrowAsOption = true;
  return row;
}

using enum Rule;
using Header = cliDescriptor;

inline constexpr Range any;
inline constexpr Range flag{0, 1};
inline constexpr Range positive{1};
inline constexpr Range lobSize{Options::sizeNotSet, INT32_MAX};
inline constexpr Flags<Rule> pointerRules{Address, NotAnOption};
inline constexpr auto ard = &cliStmt::pARD, apd = &cliStmt::pAPD, ird = &cliStmt::pIRD,
                      ipd = &cliStmt::pIPDExternal;

template <auto field>
constexpr StmtAttribute plain(SQLINTEGER id, Range range = flag, Flags<Rule> rules = {}) {
  return {id, range, store<field>, stored<field>, rules};
}
template <auto field, SQLRETURN (*set)(Set)>
constexpr StmtAttribute checked(SQLINTEGER id, Range range = flag, Flags<Rule> rules = {}) {
  return {id, range, set, stored<field>, rules};
}
template <auto field>
constexpr StmtAttribute whileClosed(SQLINTEGER id, Range range = flag) {
  return checked<field, storeWhileClosed<field>>(id, range);
}
template <auto descriptor, auto field>
constexpr StmtAttribute header(SQLINTEGER id, Flags<Rule> rules = pointerRules, Range range = any) {
  return {id, range, storeIn<descriptor, field>, storedIn<descriptor, field>, rules};
}
template <auto field>
constexpr StmtAttribute loadPath(SQLINTEGER id) {
  return {id, any, store<field>, addressOfText<field>, {Text, NotAnOption}};
}
constexpr StmtAttribute readOnly(SQLINTEGER id, SQLRETURN (*get)(Get), Flags<Rule> rules = {}) {
  return {id, any, nullptr, get, rules};
}

// The row of attribute `id`; an unknown one can't be set or read.
const StmtAttribute& findAttribute(SQLINTEGER id);

}  // namespace zn8::stmtattr
