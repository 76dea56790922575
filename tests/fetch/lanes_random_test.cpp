// Random sequences of the calls that read a result, from fixed seeds, answer alike through the
// fast lane and through the general lane that tracing takes every call to: the same return codes,
// records, values, lengths and bytes left in the buffers, call for call. The results hold text of
// the application's page and of UTF-16 from servers of both byte orders, NULLs, numbers, decimals,
// timestamps and a LOB, read bound and by SQLGetData in buffers too small for them and as a client
// library reads them, in UTF-8 and in ISO-8859-1.
#include <gmock/gmock.h>

#include <array>
#include <cstring>
#include <optional>
#include <random>
#include <sstream>
#include <vector>

#include "support/app_code_page.h"
#include "support/odbc.h"
#include "support/scripted_server.h"
#include "support/traced.h"

namespace zn8::test {
namespace {

constexpr int resultRows = 24, callsASequence = 600;
constexpr SQLUSMALLINT columnCount = 8;
// The LOB keeps every fetch on the general path, so most opens are of the columns without it.
const char* const withLob = "SELECT id, n, v, w, f, d, t, c FROM mixed";
const char* const withoutLob = "SELECT id, n, v, w, f, d, t FROM plain";

// Every row but each seventh, which is NULL but for its key, holds text that is not ASCII in its
// narrow and its wide column, and a LOB longer than the buffers.
ResultSet mixedRows(bool lob) {
  ResultSet result{.columns = {{"ID", WireType::Integer},
                               {"N", WireType::Bigint},
                               {"V", WireType::Varchar, 30},
                               {"W", WireType::Vargraphic, 30},
                               {"F", WireType::Double},
                               {"D", WireType::Decimal, 15, 2},
                               {"T", WireType::Timestamp},
                               {"C", WireType::Clob}}};
  if (!lob) result.columns.pop_back();
  for (int64_t id = 1; id <= resultRows; ++id) {
    const std::string number = std::to_string(id);
    if (id % 7 == 0) {
      result.rows.push_back({id, null, null, null, null, null, null, null});
      if (!lob) result.rows.back().pop_back();
      continue;
    }
    const std::string second = (id < 10 ? "0" : "") + number;
    result.rows.push_back({id, id * 1000003 - 500, "caf\u00e9 " + number,
                           "\u00fcber w\u00efde " + number, double(id) / 8,
                           (id % 3 == 0 ? -1 : 1) * id * 7919,
                           "2026-12-31-23.59." + second + "." + number + "0000",
                           std::string(size_t(id) * 5, char('a' + id % 26)) + "\u00e5"});
    if (!lob) result.rows.back().pop_back();
  }
  return result;
}

std::string hexOf(const char* bytes, size_t count) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (size_t at = 0; at < count; ++at) {
    text += digits[uint8_t(bytes[at]) >> 4];
    text += digits[uint8_t(bytes[at]) & 0xF];
  }
  return text;
}

// A C type that the calls read a column as, and the room they give it.
struct Target {
  SQLSMALLINT cType;
  SQLLEN room;  // 0 for a type of fixed size
};

constexpr SQLSMALLINT cTypes[] = {SQL_C_SLONG, SQL_C_SBIGINT, SQL_C_DOUBLE, SQL_C_TYPE_TIMESTAMP,
                                  SQL_C_CHAR,  SQL_C_WCHAR,   SQL_C_BINARY};

bool isFixed(SQLSMALLINT cType) {
  return cType == SQL_C_SLONG || cType == SQL_C_SBIGINT || cType == SQL_C_DOUBLE ||
         cType == SQL_C_TYPE_TIMESTAMP;
}

// One sequence of calls chosen by `seed`, on a fresh connection to `server`; one line a call.
std::string readings(const ScriptedServer& server, uint32_t seed) {
  Env env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
  Dbc dbc(env);
  EXPECT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString()))) << dbc.message();
  Stmt stmt(dbc);
  std::ostringstream out;
  const auto call = [&](const std::string& what, SQLRETURN rc) {
    out << what << " -> " << rc;
    // The records are read only after a call that leaves some, as an application reads them:
    // reading them is a call on the general lane, which would end the fast lane's grants.
    for (SQLSMALLINT record = 1; rc != SQL_SUCCESS; ++record) {
      SQLCHAR state[6] = {}, message[512] = {};
      SQLINTEGER native = 0;
      SQLSMALLINT length = 0;
      if (!SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, stmt, record, state, &native, message,
                                       sizeof message, &length)))
        break;
      out << " [" << state << " " << native << ": " << message << "]";
    }
    out << "\n";
    return rc;
  };
  std::mt19937 random(seed);
  const auto pick = [&](uint32_t count) { return random() % count; };
  constexpr size_t width = 64;
  // Mostly room enough for a bound value, so that fetches step to their rows; SQLGetData's room
  // is mostly too small.
  const auto anyTarget = [&](bool binding) {
    const SQLSMALLINT cType = cTypes[pick(std::size(cTypes))];
    const SQLLEN small = SQLLEN(1 + pick(12));
    return Target{cType, isFixed(cType) ? 0 : binding && pick(3) != 0 ? SQLLEN(width) : small};
  };
  constexpr char untouched = 0x5A;
  std::array<std::array<char, width>, columnCount> bound{};
  std::array<SQLLEN, columnCount> indicators{};
  std::array<std::optional<Target>, columnCount> bindings{};
  SQLUSMALLINT openColumns = 0;
  const auto open = [&] {
    SQLFreeStmt(stmt, SQL_CLOSE);
    const char* query = pick(4) == 0 ? withLob : withoutLob;
    openColumns = query == withLob ? columnCount : columnCount - 1;
    call(std::string("open ") + query, SQLExecDirect(stmt, sqlText(query), SQL_NTS));
  };
  // The C type that a client library reads each column in, the same in every row: one that the
  // column's values convert to cleanly, so that the rows are read with no record.
  static const std::vector<SQLSMALLINT> clientChoices[columnCount] = {
      {SQL_C_SLONG, SQL_C_SBIGINT, SQL_C_DOUBLE, SQL_C_CHAR, SQL_C_WCHAR},
      {SQL_C_SBIGINT, SQL_C_DOUBLE, SQL_C_CHAR, SQL_C_WCHAR},
      {SQL_C_CHAR, SQL_C_WCHAR},
      {SQL_C_CHAR, SQL_C_WCHAR},
      {SQL_C_DOUBLE, SQL_C_CHAR, SQL_C_WCHAR},
      {SQL_C_DOUBLE, SQL_C_CHAR, SQL_C_WCHAR},
      {SQL_C_TYPE_TIMESTAMP, SQL_C_CHAR, SQL_C_WCHAR},
      {SQL_C_CHAR, SQL_C_WCHAR}};
  std::array<SQLSMALLINT, columnCount> clientTypes{};
  for (size_t at = 0; at < columnCount; ++at)
    clientTypes[at] = clientChoices[at][pick(uint32_t(clientChoices[at].size()))];
  const auto getData = [&](SQLUSMALLINT column, const Target& target) {
    std::array<char, width> buffer{};
    buffer.fill(untouched);
    SQLLEN length = -7;
    const SQLRETURN rc =
        call("get " + std::to_string(column) + " as " + std::to_string(target.cType) + " in " +
                 std::to_string(target.room),
             SQLGetData(stmt, column, target.cType, buffer.data(), target.room, &length));
    out << "  (" << length << ") " << hexOf(buffer.data(), width) << "\n";
    return rc;
  };
  open();
  for (int step = 0; step < callsASequence; ++step) {
    const uint32_t choice = pick(13);
    const SQLUSMALLINT column = SQLUSMALLINT(1 + pick(columnCount));
    if (choice < 4) {
      for (auto& buffer : bound) buffer.fill(untouched);
      indicators.fill(-7);
      const bool scrolls = choice == 3;
      const SQLRETURN rc = call(scrolls ? "fetch scroll" : "fetch",
                                scrolls ? SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0) : SQLFetch(stmt));
      if (rc == SQL_NO_DATA) {
        open();
      } else {
        for (size_t at = 0; at < columnCount; ++at) {
          if (!bindings[at]) continue;
          out << "  bound " << at + 1 << " (" << indicators[at] << ") "
              << hexOf(bound[at].data(), width) << "\n";
        }
      }
    } else if (choice < 6) {
      const Target target = anyTarget(true);
      bindings[column - 1] = target;
      call("bind " + std::to_string(column) + " as " + std::to_string(target.cType) + " in " +
               std::to_string(target.room),
           SQLBindCol(stmt, column, target.cType, bound[column - 1].data(), target.room,
                      &indicators[column - 1]));
    } else if (choice == 6) {
      bindings[column - 1].reset();
      call("unbind " + std::to_string(column),
           SQLBindCol(stmt, column, SQL_C_DEFAULT, nullptr, 0, nullptr));
    } else if (choice < 11) {
      // A value read again and again, in pieces where it is longer than the room.
      const Target target = anyTarget(false);
      const int pieces = int(1 + pick(4));
      for (int piece = 0; piece < pieces; ++piece) {
        if (!SQL_SUCCEEDED(getData(column, target))) break;
      }
    } else if (choice == 12) {
      // A few rows read as a client library reads them: a fetch, and each column once in room
      // enough, so that the later rows' values come from what their fetches noted.
      const int rows = int(1 + pick(5));
      for (int row = 0; row < rows; ++row) {
        if (call("fetch", SQLFetch(stmt)) == SQL_NO_DATA) {
          open();
          break;
        }
        for (SQLUSMALLINT at = 1; at <= openColumns; ++at) {
          const SQLSMALLINT cType = clientTypes[at - 1];
          getData(at, {cType, isFixed(cType) ? 0 : SQLLEN(width)});
        }
      }
    } else if (pick(4) == 0) {
      // Rarely, so that most cursors are read to their end.
      open();
    }
  }
  return out.str();
}

// The sequences of every seed, plain and then traced, which takes every call to the general lane.
void expectLanesAlike(const ScriptedServer& server, const std::string& what) {
  SCOPED_TRACE(what);
  std::vector<std::string> plain;
  for (const uint32_t seed : {70u, 71u, 72u}) plain.push_back(readings(server, seed));
  const std::string all = plain[0] + plain[1] + plain[2];
  // The sequences must have reached what they compare: the end of the result, cut values, values
  // that don't convert, and NULLs.
  EXPECT_THAT(all, testing::HasSubstr("fetch -> 100"));
  EXPECT_THAT(all, testing::HasSubstr("fetch scroll -> 100"));
  EXPECT_THAT(all, testing::HasSubstr("01004"));
  EXPECT_THAT(all, testing::HasSubstr("22018"));
  EXPECT_THAT(all, testing::HasSubstr("(-1)"));

  const auto traced = readTraced("random", [&] {
    std::vector<std::string> all;
    for (const uint32_t seed : {70u, 71u, 72u}) all.push_back(readings(server, seed));
    return all;
  });
  EXPECT_THAT(traced.trace, testing::HasSubstr("SQLFetchScroll")) << "the trace was not on";
  for (size_t at = 0; at < plain.size(); ++at)
    EXPECT_EQ(traced.result[at], plain[at]) << "seed " << at;
}

TEST(LanesAtRandom, AnswerAlikeForServersOfBothByteOrdersAndApplicationsOfTwoPages) {
  ScriptedServer bigEndian;
  for (const bool lob : {true, false})
    bigEndian.on(lob ? "FROM mixed" : "FROM plain", {.query = mixedRows(lob)});
  ServerIdentity littleEndianIdentity = ServerIdentity::open();
  littleEndianIdentity.typeDefinition = "QTDSQLX86";
  ScriptedServer littleEndian(littleEndianIdentity);
  for (const bool lob : {true, false})
    littleEndian.on(lob ? "FROM mixed" : "FROM plain", {.query = mixedRows(lob)});
  {
    const CodePageVariable utf8("1208");
    expectLanesAlike(bigEndian, "big-endian, UTF-8");
    expectLanesAlike(littleEndian, "little-endian, UTF-8");
  }
  const AsApplicationOf application(latin1);
  ASSERT_TRUE(application.active()) << "no application of ISO-8859-1 could be made";
  expectLanesAlike(littleEndian, "little-endian, ISO-8859-1");
}

}  // namespace
}  // namespace zn8::test
