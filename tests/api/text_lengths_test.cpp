// Every function that hands out a text with its length, narrow and wide: the whole length comes
// back whatever the buffer, with no buffer at all, with one of no room and with a short one, so
// that an application may ask for the length first and then for the text.
#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <vector>

#include "support/derby_connection.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

// One call of a function that hands out a text: into `buffer` of `size` (in the function's own
// units), with the length it gives in `length`; `wide` picks the W form.
using TextCall =
    std::function<SQLRETURN(bool wide, SQLPOINTER buffer, SQLINTEGER size, SQLLEN& length)>;

// One row of the table that the main test walks: a function, how it counts, where it posts a cut,
// and what it returns when it gets no buffer.
struct TextFunction {
  std::string name;
  // With this set, a wide text of 8 characters has the length 16; without it, 8. The narrow form
  // gives 8 either way.
  bool bytes;  // sizes and lengths of the W form count bytes, not characters
  // Where a cut posts its 01004; the diagnostic functions cut without a record of their own.
  SQLSMALLINT handleType;
  // Null for the diagnostic functions; the test then skips the look for an 01004 record.
  SQLHANDLE handle;
  TextCall call;
  // Without a buffer: nothing is cut where nothing is asked for, but a diagnostic message warns
  // that it had no room, as it would for a short buffer.
  SQLRETURN unasked = SQL_SUCCESS;
};

// Prepares one connection and three statements so that each function in the table has a text of
// more than two characters to give: `query` has an open result, `named` a cursor name and a
// program id, and `failed` an error record. The main test needs that length, or its short buffer
// would cut nothing.
class TextLengths : public testing::Test {
 protected:
  void SetUp() override {
    // Column 2 is the one described. It is renamed, so its label and its base column name differ,
    // and it comes from a real table, so that there is a table and a schema name to report; the
    // constant in column 1 has neither.
    ASSERT_EQ(
        SQLExecDirect(query, sqlText("SELECT 1 AS N, IBMREQD AS REQUIRED FROM SYSIBM.SYSDUMMY1"),
                      SQL_NTS),
        SQL_SUCCESS);
    ASSERT_EQ(SQLSetCursorName(named, sqlText("A_CURSOR_NAME"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(named, SQL_ATTR_INFO_PROGRAMID, sqlText("A_PROGRAM"), SQL_NTS),
              SQL_SUCCESS);
    ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_INFO_APPLNAME, sqlText("AN_APPLICATION"), SQL_NTS),
              SQL_SUCCESS);
    // This descriptor belongs to `query`: it describes the open result and goes with the
    // statement, so nothing here frees it.
    ASSERT_EQ(SQLGetStmtAttr(query, SQL_ATTR_IMP_ROW_DESC, &ird, 0, nullptr), SQL_SUCCESS);
    // The result is ignored because the statement is meant to fail. The diagnostic rows read
    // record 1 of `failed`, so no other call may use that handle before them.
    SQLExecDirect(failed, sqlText("SELECT FROM NOWHERE"), SQL_NTS);
  }

  // Lets functions with 16-bit and 32-bit length arguments share one signature: the call writes
  // into a variable of its own type, which is then widened. `Length` can't be deduced from a
  // lambda, so callers name it, as in into<S>.
  template <class Length>
  static SQLRETURN into(SQLLEN& length, const std::function<SQLRETURN(Length*)>& call) {
    // A function that never writes its length gives -7 back, which no expected length equals.
    Length given = -7;
    const SQLRETURN rc = call(&given);
    length = given;
    return rc;
  }

  std::vector<TextFunction> functions() {
    using S = SQLSMALLINT;
    using I = SQLINTEGER;
    // Builds the call for one descriptor field of column 2. `field` is captured by value, because
    // the inner lambda outlives this one's argument.
    const auto column = [this](SQLUSMALLINT field) {
      return [this, field](bool wide, SQLPOINTER buffer, SQLINTEGER size, SQLLEN& length) {
        // Narrowing the size to 16 bits loses nothing here: the largest buffer the test offers is
        // 16384 bytes, below the 32767 that fits.
        return into<S>(length, [&](S* l) {
          return wide ? SQLColAttributeW(query, 2, field, buffer, S(size), l, nullptr)
                      : SQLColAttribute(query, 2, field, buffer, S(size), l, nullptr);
        });
      };
    };
    // The attributes read through SQLGetInfo belong to the connection, so a cut is looked for on
    // `dbc`, not on a statement.
    const auto info = [this](std::string name, SQLUSMALLINT type) {
      return TextFunction{
          "SQLGetInfo " + name, true, SQL_HANDLE_DBC, dbc,
          [this, type](bool wide, SQLPOINTER buffer, SQLINTEGER size, SQLLEN& length) {
            return into<S>(length, [&](S* l) {
              return wide ? SQLGetInfoW(dbc, type, buffer, S(size), l)
                          : SQLGetInfo(dbc, type, buffer, S(size), l);
            });
          }};
    };
    // The length is 32 bits wide here, unlike in SQLGetInfo, hence into<I> and a size passed on
    // without a cast.
    const auto connectAttr = [this](std::string name, SQLINTEGER attribute) {
      return TextFunction{
          "SQLGetConnectAttr " + name, true, SQL_HANDLE_DBC, dbc,
          [this, attribute](bool wide, SQLPOINTER buffer, SQLINTEGER size, SQLLEN& length) {
            return into<I>(length, [&](I* l) {
              return wide ? SQLGetConnectAttrW(dbc, attribute, buffer, size, l)
                          : SQLGetConnectAttr(dbc, attribute, buffer, size, l);
            });
          }};
    };
    // Type 0 and a null handle mark a function that posts no record about itself. `unasked` is a
    // parameter since the fields differ: the message text warns when it gets no buffer, the server
    // name and class origin don't.
    const auto diagField = [this](std::string name, SQLSMALLINT field, SQLRETURN unasked) {
      return TextFunction{
          "SQLGetDiagField " + name,
          true,
          0,
          nullptr,
          [this, field](bool wide, SQLPOINTER buffer, SQLINTEGER size, SQLLEN& length) {
            return into<S>(length, [&](S* l) {
              return wide ? SQLGetDiagFieldW(SQL_HANDLE_STMT, failed, 1, field, buffer, S(size), l)
                          : SQLGetDiagField(SQL_HANDLE_STMT, failed, 1, field, buffer, S(size), l);
            });
          },
          unasked};
    };
    // A new function that hands out a text joins the test by a row here. The third and fourth
    // values must name the handle that the call itself uses, or the search for 01004 looks in the
    // wrong place.
    return {
        {"SQLDescribeCol", false, SQL_HANDLE_STMT, query,
         [this](bool wide, SQLPOINTER buffer, SQLINTEGER size, SQLLEN& length) {
           // Places for the other results, which the test doesn't look at.
           S type, digits, nullable;
           SQLULEN columnSize;
           return into<S>(length, [&](S* l) {
             return wide ? SQLDescribeColW(query, 2, static_cast<SQLWCHAR*>(buffer), S(size), l,
                                           &type, &columnSize, &digits, &nullable)
                         : SQLDescribeCol(query, 2, static_cast<SQLCHAR*>(buffer), S(size), l,
                                          &type, &columnSize, &digits, &nullable);
           });
         }},
        {"SQL_DESC_NAME", true, SQL_HANDLE_STMT, query, column(SQL_DESC_NAME)},
        {"SQL_DESC_LABEL", true, SQL_HANDLE_STMT, query, column(SQL_DESC_LABEL)},
        {"SQL_DESC_TYPE_NAME", true, SQL_HANDLE_STMT, query, column(SQL_DESC_TYPE_NAME)},
        {"SQL_DESC_BASE_TABLE_NAME", true, SQL_HANDLE_STMT, query,
         column(SQL_DESC_BASE_TABLE_NAME)},
        {"SQL_DESC_BASE_COLUMN_NAME", true, SQL_HANDLE_STMT, query,
         column(SQL_DESC_BASE_COLUMN_NAME)},
        {"SQL_DESC_SCHEMA_NAME", true, SQL_HANDLE_STMT, query, column(SQL_DESC_SCHEMA_NAME)},
        {"SQLGetCursorName", false, SQL_HANDLE_STMT, named,
         [this](bool wide, SQLPOINTER buffer, SQLINTEGER size, SQLLEN& length) {
           return into<S>(length, [&](S* l) {
             return wide ? SQLGetCursorNameW(named, static_cast<SQLWCHAR*>(buffer), S(size), l)
                         : SQLGetCursorName(named, static_cast<SQLCHAR*>(buffer), S(size), l);
           });
         }},
        info("SQL_DBMS_NAME", SQL_DBMS_NAME),
        info("SQL_DRIVER_NAME", SQL_DRIVER_NAME),
        info("SQL_DBMS_VER", SQL_DBMS_VER),
        info("SQL_KEYWORDS", SQL_KEYWORDS),
        info("SQL_USER_NAME", SQL_USER_NAME),
        info("SQL_DRIVER_ODBC_VER", SQL_DRIVER_ODBC_VER),
        connectAttr("SQL_ATTR_CURRENT_CATALOG", SQL_ATTR_CURRENT_CATALOG),
        connectAttr("SQL_ATTR_INFO_APPLNAME", SQL_ATTR_INFO_APPLNAME),
        {"SQLGetStmtAttr", true, SQL_HANDLE_STMT, named,
         [this](bool wide, SQLPOINTER buffer, SQLINTEGER size, SQLLEN& length) {
           return into<I>(length, [&](I* l) {
             return wide ? SQLGetStmtAttrW(named, SQL_ATTR_INFO_PROGRAMID, buffer, size, l)
                         : SQLGetStmtAttr(named, SQL_ATTR_INFO_PROGRAMID, buffer, size, l);
           });
         }},
        {"SQLNativeSql", false, SQL_HANDLE_DBC, dbc,
         [this](bool wide, SQLPOINTER buffer, SQLINTEGER size, SQLLEN& length) {
           // The wide form needs a UTF-16 copy of the same statement. It lives until this lambda
           // returns, which is after the call inside `into` has finished with it.
           const std::u16string text = u"SELECT {fn UCASE('a')} FROM T";
           return into<I>(length, [&](I* l) {
             return wide ? SQLNativeSqlW(dbc, (SQLWCHAR*)text.c_str(), SQL_NTS,
                                         static_cast<SQLWCHAR*>(buffer), size, l)
                         : SQLNativeSql(dbc, sqlText("SELECT {fn UCASE('a')} FROM T"), SQL_NTS,
                                        static_cast<SQLCHAR*>(buffer), size, l);
           });
         }},
        {"SQLGetDescField", true, SQL_HANDLE_DESC, ird,
         [this](bool wide, SQLPOINTER buffer, SQLINTEGER size, SQLLEN& length) {
           return into<I>(length, [&](I* l) {
             return wide ? SQLGetDescFieldW(ird, 2, SQL_DESC_NAME, buffer, size, l)
                         : SQLGetDescField(ird, 2, SQL_DESC_NAME, buffer, size, l);
           });
         }},
        {"SQLGetDescRec", false, SQL_HANDLE_DESC, ird,
         [this](bool wide, SQLPOINTER buffer, SQLINTEGER size, SQLLEN& length) {
           // As in SQLDescribeCol, these only take the results that aren't texts.
           S type, subType, precision, scale, nullable;
           SQLLEN octets;
           return into<S>(length, [&](S* l) {
             return wide ? SQLGetDescRecW(ird, 2, static_cast<SQLWCHAR*>(buffer), S(size), l, &type,
                                          &subType, &octets, &precision, &scale, &nullable)
                         : SQLGetDescRec(ird, 2, static_cast<SQLCHAR*>(buffer), S(size), l, &type,
                                         &subType, &octets, &precision, &scale, &nullable);
           });
         }},
        diagField("SQL_DIAG_MESSAGE_TEXT", SQL_DIAG_MESSAGE_TEXT, SQL_SUCCESS_WITH_INFO),
        diagField("SQL_DIAG_SERVER_NAME", SQL_DIAG_SERVER_NAME, SQL_SUCCESS),
        diagField("SQL_DIAG_CLASS_ORIGIN", SQL_DIAG_CLASS_ORIGIN, SQL_SUCCESS),
        {"SQLGetDiagRec", false, 0, nullptr,
         [this](bool wide, SQLPOINTER buffer, SQLINTEGER size, SQLLEN& length) {
           SQLINTEGER native;
           // Both state buffers hold five characters and a terminator; only the one that matches
           // the form is filled.
           SQLWCHAR wideState[6];
           SQLCHAR state[6];
           return into<S>(length, [&](S* l) {
             return wide ? SQLGetDiagRecW(SQL_HANDLE_STMT, failed, 1, wideState, &native,
                                          static_cast<SQLWCHAR*>(buffer), S(size), l)
                         : SQLGetDiagRec(SQL_HANDLE_STMT, failed, 1, state, &native,
                                         static_cast<SQLCHAR*>(buffer), S(size), l);
           });
         },
         SQL_SUCCESS_WITH_INFO},
    };
  }

  // Members are destroyed in reverse order, so the statements go before their connection, and the
  // connection before its environment. Keep the declarations in this order.
  Env env;
  DerbyConnection dbc{env};
  Stmt query{dbc}, named{dbc}, failed{dbc};
  SQLHDESC ird = nullptr;
};

// Reads each text once into ample room to learn its full length and content, then again through
// four poorer buffers, and compares: the length must not change, and what was kept must be a
// prefix of the full text.
TEST_F(TextLengths, TheWholeLengthComesBackWhateverTheBuffer) {
  for (const TextFunction& f : functions()) {
    for (const bool wide : {false, true}) {
      SCOPED_TRACE(f.name + (wide ? "W" : ""));
      // What one character adds to a length or size in the function's own count. SQLGetInfoW has a
      // unit of 2 and a width of 2, SQLDescribeColW a unit of 1 and a width of 2, and a narrow
      // form 1 and 1.
      const SQLINTEGER unit = wide && f.bytes ? SQLINTEGER(sizeof(SQLWCHAR)) : 1;
      const size_t width = wide ? sizeof(SQLWCHAR) : 1;
      // The fill is a character and not zero, so that bytes the driver never wrote can be told
      // from a terminator.
      std::vector<char> whole(16384, '#');
      SQLLEN length = 0;
      // The size is turned from bytes into characters and then into the function's count: for a
      // wide form 16384 / 2 is 8192 characters, given as 16384 where bytes count and as 8192 where
      // characters do.
      ASSERT_EQ(f.call(wide, whole.data(), SQLINTEGER(whole.size() / width) * unit, length),
                SQL_SUCCESS);
      // More than two characters, so the buffer with room for two has something to cut.
      ASSERT_GT(length, 2 * unit);
      const SQLLEN full = length;
      // The text as raw bytes, without its terminator. A wide name of 8 characters reported as 16
      // bytes gives 16 / 2 * 2 = 16, and one reported as 8 characters gives 8 / 1 * 2 = 16.
      const std::string text(whole.data(), size_t(full / unit) * width);

      struct Buffer {
        const char* what;
        bool given;
        SQLINTEGER units;  // of room, in characters
      };
      // "A size" without a buffer shows that the size is ignored when the pointer is null. "Room
      // for two" is three characters, because the terminator takes one.
      for (const Buffer& b : {Buffer{"no buffer", false, 0}, Buffer{"no buffer, a size", false, 50},
                              Buffer{"no room", true, 0}, Buffer{"room for two", true, 3}}) {
        SCOPED_TRACE(b.what);
        // A fresh buffer for each case, so that the fill shows what this call alone wrote.
        std::vector<char> buffer(64, '#');
        length = -1;
        const SQLRETURN rc =
            f.call(wide, b.given ? buffer.data() : nullptr, b.units * unit, length);
        EXPECT_EQ(length, full);
        if (!b.given) {
          EXPECT_EQ(rc, f.unasked);
          continue;
        }
        EXPECT_EQ(rc, SQL_SUCCESS_WITH_INFO);
        // Reads the record before any other call on the same handle can replace it.
        if (f.handle) {
          EXPECT_EQ(diagnosticsOf(f.handleType, f.handle).at(0).sqlstate, "01004");
        }
        // Bytes of text that fit before the terminator: three characters of room in a wide form
        // keep 2 * 2 = 4 bytes. No room is a case of its own, since 0 - 1 would turn into a huge
        // size_t.
        const size_t kept = b.units == 0 ? 0 : size_t(b.units - 1) * width;
        EXPECT_EQ(std::string(buffer.data(), kept), text.substr(0, kept));
        // With no room not even a terminator is written, so the first byte still has its fill.
        if (b.units == 0) {
          EXPECT_EQ(buffer[0], '#');
        } else {
          // The terminator is as wide as a character: two zero bytes in a wide form, directly
          // after the text that was kept.
          EXPECT_EQ(std::string(buffer.data() + kept, width), std::string(width, '\0'));
        }
      }
    }
  }
}

// A client that asks for each name's length first, with no buffer, then for the name in a buffer
// of that length, gets every column's name.
TEST_F(TextLengths, ADescribeThatAsksForTheLengthFirstGetsEveryName) {
  Stmt named3(dbc);
  // The names have 12, 8 and 13 characters, so a length carried over from the column before would
  // cut a name or be seen.
  ASSERT_EQ(SQLExecDirect(named3,
                          sqlText("SELECT 1 AS FIRST_COLUMN, 'x' AS NEXT_ONE, 2.5 AS THE_THIRD_ONE "
                                  "FROM SYSIBM.SYSDUMMY1"),
                          SQL_NTS),
            SQL_SUCCESS);
  std::vector<std::string> names;
  for (SQLUSMALLINT column = 1; column <= 3; ++column) {
    SQLSMALLINT length = 0, type, digits, nullable;
    SQLULEN size;
    // Any success will do for the question about the length; whether it warns is the concern of
    // the test above.
    ASSERT_TRUE(SQL_SUCCEEDED(
        SQLDescribeCol(named3, column, nullptr, 0, &length, &type, &size, &digits, &nullable)));
    // One more than the length, for the terminator: FIRST_COLUMN needs 13. With 12 the call would
    // cut the name and return SQL_SUCCESS_WITH_INFO.
    std::vector<SQLCHAR> name(size_t(length) + 1, '#');
    EXPECT_EQ(SQLDescribeCol(named3, column, name.data(), SQLSMALLINT(name.size()), &length, &type,
                             &size, &digits, &nullable),
              SQL_SUCCESS);
    // Built from a C string, so a missing terminator or stray fill would show in the name.
    names.emplace_back(reinterpret_cast<char*>(name.data()));
  }
  EXPECT_THAT(names, testing::ElementsAre("FIRST_COLUMN", "NEXT_ONE", "THE_THIRD_ONE"));
}

}  // namespace
}  // namespace zn8::test
