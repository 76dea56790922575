// What the driver tells of itself and of each kind of server.
#include <dlfcn.h>

#include <optional>
#include <string>

#include "support/app_code_page.h"
#include "support/derby.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

std::string text(SQLHDBC dbc, SQLUSMALLINT type) {
  char buffer[4096] = "";
  return SQLGetInfo(dbc, type, buffer, sizeof buffer, nullptr) == SQL_SUCCESS ? buffer : "failed";
}

// The length tells how wide the answer is.
std::pair<uint32_t, SQLSMALLINT> number(SQLHDBC dbc, SQLUSMALLINT type) {
  std::pair<uint32_t, SQLSMALLINT> answer{};
  EXPECT_EQ(SQLGetInfo(dbc, type, &answer.first, 0, &answer.second), SQL_SUCCESS);
  return answer;
}

TEST(Info, BeforeAConnectOnlyTheVersionsAreKnown) {
  Env env;
  Dbc dbc(env);
  EXPECT_EQ(text(nullptr, SQL_ZN8_DRIVER_VER), "10.05.0006");
  EXPECT_EQ(text(dbc, SQL_DRIVER_ODBC_VER), "03.51");
  EXPECT_EQ(text(dbc, SQL_DRIVER_NAME), "failed");
  EXPECT_EQ(dbc.sqlstate(), "08003");
  EXPECT_EQ(SQLGetInfo(nullptr, SQL_DRIVER_NAME, nullptr, 0, nullptr), SQL_INVALID_HANDLE);

  char16_t wide[3];
  SQLSMALLINT length = 0;
  EXPECT_EQ(SQLGetInfoW(dbc, SQL_ODBC_VER, wide, sizeof wide, &length), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(std::u16string(wide), u"03");
  EXPECT_EQ(length, 20);
}

TEST(Info, TheAnswersFollowTheServer) {
  const struct {
    ServerIdentity identity;
    const char* schemaTerm;
    const char* version;
    uint32_t columnsInSelect, stringFunctions;
  } servers[] = {
      {ServerIdentity::open(), "schema", "11.05.0008", 1012, 0x7FFFF},
      {ServerIdentity::host(), "authorization ID", "12.01.0005", 750, 0x51FFF},
      {ServerIdentity::velmoran("11700"), "Owner", "11.70.0000", 32767, 0x700F1D},
  };
  for (const auto& expected : servers) {
    ScriptedServer server(expected.identity);
    Env env;
    Dbc dbc(env);
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString()))) << dbc.message();
    EXPECT_EQ(text(dbc, SQL_SCHEMA_TERM), expected.schemaTerm);
    EXPECT_EQ(text(dbc, SQL_DBMS_VER), expected.version);
    EXPECT_EQ(text(dbc, SQL_DATABASE_NAME), "SAMPLE");
    EXPECT_EQ(number(dbc, SQL_MAX_COLUMNS_IN_SELECT),
              std::pair(expected.columnsInSelect, short{2}));
    EXPECT_EQ(number(dbc, SQL_STRING_FUNCTIONS), std::pair(expected.stringFunctions, short{4}));
  }
}

TEST(Info, KeywordsChangeTheAnswers) {
  ScriptedServer server;
  Env env;
  Dbc dbc(env);
  const char* keywords = "Patch1=2097152;Patch2=22;CursorHold=0;DBMSNameOverride=Other";
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString() + keywords)));
  EXPECT_EQ(text(dbc, SQL_OUTER_JOINS), "N");
  EXPECT_EQ(text(dbc, SQL_DBMS_NAME), "Other");
  EXPECT_EQ(number(dbc, SQL_CURSOR_COMMIT_BEHAVIOR).first, SQL_CB_CLOSE + 0u);
  EXPECT_EQ(SQLGetInfo(dbc, 999, nullptr, 0, nullptr), SQL_ERROR);

  SQLUSMALLINT functions[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE];
  ASSERT_EQ(SQLGetFunctions(dbc, SQL_API_ODBC3_ALL_FUNCTIONS, functions), SQL_SUCCESS);
  EXPECT_TRUE(SQL_FUNC_EXISTS(functions, SQL_API_SQLGETDIAGREC));
  EXPECT_FALSE(SQL_FUNC_EXISTS(functions, SQL_API_SQLFETCHSCROLL));
}

// A text answer is as long as its bytes in the application's code page in the 8-bit call, and as
// its UTF-16 bytes in the W call, whether the buffer holds it, is short, or is absent: an
// application that asks for the length first gets room for the whole of it.
TEST(Info, ATextAnswersLengthIsItsBytesInTheCallsEncoding) {
  const std::string name = "Dätenbänk µ";  // 11 characters, 14 bytes in UTF-8
  struct Page {
    const AppCodePage* page;  // null: UTF-8
    SQLSMALLINT narrowBytes;
  };
  for (const Page& each : {Page{nullptr, 14}, Page{&latin1, 11}}) {
    SCOPED_TRACE(each.page ? each.page->name : "UTF-8");
    std::optional<AsApplicationOf> application;
    if (each.page && !application.emplace(*each.page).active()) GTEST_SKIP() << "no such locale";
    const std::string narrow = each.page ? *textIn(*each.page, name) : name;
    Env env;
    Dbc dbc(env);
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(
        dbc, Derby::shared().connectionString() + "DBMSNameOverride=" + narrow + ";")))
        << dbc.message();
    SQLSMALLINT length = -1;
    EXPECT_EQ(SQLGetInfo(dbc, SQL_DBMS_NAME, nullptr, 0, &length), SQL_SUCCESS);
    EXPECT_EQ(length, each.narrowBytes);
    char whole[64] = "";
    EXPECT_EQ(SQLGetInfo(dbc, SQL_DBMS_NAME, whole, sizeof whole, &length), SQL_SUCCESS);
    EXPECT_EQ(std::string(whole), narrow);
    EXPECT_EQ(length, each.narrowBytes);
    char shortOne[6] = "";
    EXPECT_EQ(SQLGetInfo(dbc, SQL_DBMS_NAME, shortOne, sizeof shortOne, &length),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(length, each.narrowBytes);

    const std::u16string utf16 = utf16Of(name);
    const auto wideBytes = SQLSMALLINT(utf16.size() * sizeof(char16_t));
    EXPECT_EQ(SQLGetInfoW(dbc, SQL_DBMS_NAME, nullptr, 0, &length), SQL_SUCCESS);
    EXPECT_EQ(length, wideBytes);
    char16_t wide[64] = u"";
    EXPECT_EQ(SQLGetInfoW(dbc, SQL_DBMS_NAME, wide, sizeof wide, &length), SQL_SUCCESS);
    EXPECT_EQ(std::u16string(wide), utf16);
    EXPECT_EQ(length, wideBytes);
    EXPECT_EQ(SQLGetInfoW(dbc, SQL_DBMS_NAME, wide, 7, &length), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(length, wideBytes);
    EXPECT_EQ(std::u16string(wide), utf16.substr(0, 2)) << "whole characters in the room";
  }
}

// This program links the library itself, so its symbols are the library's exports.
bool libraryExports(const std::string& name) {
  return dlsym(RTLD_DEFAULT, name.c_str()) != nullptr ||
         dlsym(RTLD_DEFAULT, (name + "W").c_str()) != nullptr;
}

// A driver manager passes a claimed function on to the library, so a claim without the export
// fails the application's call (and some refuse the whole connection).
TEST(Info, OnlyExportedFunctionsAreClaimed) {
  ScriptedServer server;
  Env env;
  Dbc dbc(env);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString()))) << dbc.message();
  const struct {
    SQLUSMALLINT id;
    const char* name;
    bool alwaysWhenExported;  // no server or keyword withholds it
  } functions[] = {
      {SQL_API_SQLTABLES, "SQLTables", true},
      {SQL_API_SQLCOLUMNS, "SQLColumns", true},
      {SQL_API_SQLSTATISTICS, "SQLStatistics", true},
      {SQL_API_SQLPRIMARYKEYS, "SQLPrimaryKeys", true},
      {SQL_API_SQLFOREIGNKEYS, "SQLForeignKeys", true},
      {SQL_API_SQLPROCEDURES, "SQLProcedures", true},
      {SQL_API_SQLTABLEPRIVILEGES, "SQLTablePrivileges", true},
      {SQL_API_SQLFETCHSCROLL, "SQLFetchScroll", true},
      {SQL_API_SQLEXTENDEDFETCH, "SQLExtendedFetch", true},
      {SQL_API_SQLPUTDATA, "SQLPutData", true},
      {SQL_API_SQLPARAMDATA, "SQLParamData", true},
      {SQL_API_SQLCANCEL, "SQLCancel", true},
      {SQL_API_SQLSETPOS, "SQLSetPos", false},
      {SQL_API_SQLBULKOPERATIONS, "SQLBulkOperations", false},
      {SQL_API_SQLGETSUBSTRING, "SQLGetSubString", false},
      {SQL_API_SQLSETCOLATTRIBUTES, "SQLSetColAttributes", true},
      {SQL_API_SQLGETDIAGREC, "SQLGetDiagRec", true},
      {SQL_API_SQLEXECDIRECT, "SQLExecDirect", true},
      {SQL_API_SQLGETDATA, "SQLGetData", true},
      {SQL_API_SQLMORERESULTS, "SQLMoreResults", true},
      {SQL_API_SQLGETSQLCA, "SQLGetSQLCA", true},
      {SQL_API_SQLTRANSACT, "SQLTransact", true},
  };
  EXPECT_EQ(text(dbc, SQL_DRIVER_NAME), "libzn8cli.so") << "the file that the ini names";
  // Scrolling is claimed once it can be used.
  const bool scrolls = libraryExports("SQLFetchScroll") || libraryExports("SQLExtendedFetch");
  if (!scrolls) {
    EXPECT_EQ(number(dbc, SQL_SCROLL_OPTIONS).first, uint32_t{SQL_SO_FORWARD_ONLY});
    EXPECT_EQ(number(dbc, SQL_STATIC_CURSOR_ATTRIBUTES1).first, 0u);
    EXPECT_EQ(number(dbc, SQL_FETCH_DIRECTION).first, uint32_t{SQL_FD_FETCH_NEXT});
  }
  // Statements run asynchronously, one at a time on a connection.
  EXPECT_EQ(number(dbc, SQL_ASYNC_MODE).first, uint32_t{SQL_AM_STATEMENT});
  EXPECT_EQ(number(dbc, SQL_MAX_ASYNC_CONCURRENT_STATEMENTS).first, 1u);
  EXPECT_EQ(number(dbc, SQL_ASYNC_DBC_FUNCTIONS).first, uint32_t{SQL_ASYNC_DBC_NOT_CAPABLE});

  SQLUSMALLINT odbc2[100];
  SQLUSMALLINT odbc3[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE];
  ASSERT_EQ(SQLGetFunctions(dbc, SQL_API_ALL_FUNCTIONS, odbc2), SQL_SUCCESS);
  ASSERT_EQ(SQLGetFunctions(dbc, SQL_API_ODBC3_ALL_FUNCTIONS, odbc3), SQL_SUCCESS);
  for (const auto& function : functions) {
    SCOPED_TRACE(function.name);
    SQLUSMALLINT claimed = 2;
    ASSERT_EQ(SQLGetFunctions(dbc, function.id, &claimed), SQL_SUCCESS);
    const bool exported = libraryExports(function.name);
    if (!exported || function.alwaysWhenExported) {
      EXPECT_EQ(claimed, exported ? SQL_TRUE : SQL_FALSE);
    }
    if (function.id < 100) {
      EXPECT_EQ(odbc2[function.id], claimed);
    }
    if (!claimed) {
      EXPECT_FALSE(SQL_FUNC_EXISTS(odbc3, function.id));
    }
  }
}

// A driver manager builds its table of the driver's entries from the ODBC 3 bitmap, and an
// application asks for one function: both hear the same, deprecated functions and the driver's own
// included, and what the library exports and works on the server is claimed.
TEST(Info, EveryFormOfTheQuestionGivesTheSameAnswer) {
  Env env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
  Dbc dbc(env);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, Derby::shared().connectionString())))
      << dbc.message();
  SQLUSMALLINT odbc2[100];
  SQLUSMALLINT odbc3[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE];
  ASSERT_EQ(SQLGetFunctions(dbc, SQL_API_ALL_FUNCTIONS, odbc2), SQL_SUCCESS);
  ASSERT_EQ(SQLGetFunctions(dbc, SQL_API_ODBC3_ALL_FUNCTIONS, odbc3), SQL_SUCCESS);
  for (SQLUSMALLINT id = 1; id < SQL_API_ODBC3_ALL_FUNCTIONS_SIZE * 16; ++id) {
    if (id == SQL_API_ODBC3_ALL_FUNCTIONS) continue;
    SQLUSMALLINT alone = 2;
    ASSERT_EQ(SQLGetFunctions(dbc, id, &alone), SQL_SUCCESS);
    EXPECT_EQ(SQL_FUNC_EXISTS(odbc3, id), alone) << "function " << id;
    if (id < 100) {
      EXPECT_EQ(odbc2[id], alone) << "function " << id;
    }
  }

  // Each works on this server through this library.
  const struct {
    SQLUSMALLINT id;
    const char* name;
  } worksHere[] = {
      {SQL_API_SQLALLOCSTMT, "SQLAllocStmt"},
      {SQL_API_SQLALLOCCONNECT, "SQLAllocConnect"},
      {SQL_API_SQLALLOCENV, "SQLAllocEnv"},
      {SQL_API_SQLERROR, "SQLError"},
      {SQL_API_SQLFREECONNECT, "SQLFreeConnect"},
      {SQL_API_SQLFREEENV, "SQLFreeEnv"},
      {SQL_API_SQLTRANSACT, "SQLTransact"},
      {SQL_API_SQLSETPARAM, "SQLSetParam"},
      {SQL_API_SQLBINDPARAM, "SQLBindParam"},
      {SQL_API_SQLCOLATTRIBUTES, "SQLColAttributes"},
      {SQL_API_SQLGETCONNECTOPTION, "SQLGetConnectOption"},
      {SQL_API_SQLSETSTMTOPTION, "SQLSetStmtOption"},
      {SQL_API_SQLPARAMOPTIONS, "SQLParamOptions"},
      {SQL_API_SQLEXTENDEDFETCH, "SQLExtendedFetch"},
      {SQL_API_SQLBINDFILETOCOL, "SQLBindFileToCol"},
      {SQL_API_SQLBINDFILETOPARAM, "SQLBindFileToParam"},
  };
  for (const auto& function : worksHere) {
    SCOPED_TRACE(function.name);
    ASSERT_TRUE(libraryExports(function.name));
    EXPECT_TRUE(SQL_FUNC_EXISTS(odbc3, function.id));
  }
  // Nor does the bitmap claim what isn't there.
  EXPECT_FALSE(SQL_FUNC_EXISTS(odbc3, SQL_API_SQLDRIVERS));
  EXPECT_FALSE(SQL_FUNC_EXISTS(odbc3, SQL_API_SQLCREATEPKG));
}

}  // namespace
}  // namespace zn8::test
