// A descriptor that the application changes appears whole in the product trace.
#include <gmock/gmock.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/log/log.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using testing::ContainsRegex;
using testing::HasSubstr;

// Connects to a scripted server, changes an application descriptor and a statement's parameter
// descriptor while the product trace runs, then searches the dumped trace text for what those
// calls left in it. The trace prints addresses as bare lowercase hexadecimal, so expected pointers
// are put in that form, without 0x, before the comparison. The locals bound to the descriptor must
// stay in scope until then, because their addresses are what is looked for.
std::string hex(const void* address) {
  std::ostringstream text;
  text << std::hex << reinterpret_cast<uintptr_t>(address);
  return text.str();
}

// The process id in the file name keeps test processes that run at once out of each other's dumps.
// A dump that can't be read gives an empty text, so the searches on it fail.
std::string productTrace() {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("zn8descr" + std::to_string(getpid()) + ".trc");
  EXPECT_TRUE(sqlt_dump_trace(file.string()));
  stopProductTrace();
  std::ostringstream text;
  text << std::ifstream(file).rdbuf();
  std::filesystem::remove(file);
  return text.str();
}

TEST(DescriptorTrace, ChangedDescriptorsShowTheirHeaderAndEveryRecord) {
  ScriptedServer server;
  Env env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
  Dbc dbc(env);
  ASSERT_EQ(driverConnect(dbc, server.connectionString()), SQL_SUCCESS) << dbc.message();
  Stmt stmt(dbc);
  Desc explicitDesc(dbc);
  SQLINTEGER value = 0;
  SQLLEN length = 0;
  SQLLEN indicator = 0;
  SQLHDESC ipd = SQL_NULL_HDESC;
  SQLGetStmtAttr(stmt, SQL_ATTR_IMP_PARAM_DESC, &ipd, 0, nullptr);

  // Tracing starts only here, so connecting and fetching the parameter descriptor's handle stay
  // out of the trace.
  sqltTraceFacilityCLICreate(1 << 20);
  ASSERT_EQ(SQLSetDescRec(explicitDesc, 1, SQL_C_LONG, 0, 4, 0, 0, &value, &length, &indicator),
            SQL_SUCCESS);
  // The type goes first because setting it resets the length to a default in ODBC; the other order
  // would lose the 12.
  ASSERT_EQ(SQLSetDescField(ipd, 1, SQL_DESC_TYPE, SQLPOINTER(SQL_VARCHAR), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetDescField(ipd, 1, SQL_DESC_LENGTH, SQLPOINTER(12), 0), SQL_SUCCESS);
  // A refused change shows the descriptor as it stays.
  EXPECT_EQ(SQLSetDescField(explicitDesc, 0, SQL_DESC_ARRAY_SIZE, SQLPOINTER(0), 0), SQL_ERROR);
  // Reading shows the readers, not the descriptor.
  SQLSMALLINT type = 0;
  EXPECT_EQ(SQLGetDescRec(explicitDesc, 1, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr,
                          nullptr, nullptr),
            SQL_SUCCESS);
  const std::string text = productTrace();

  EXPECT_THAT(text, HasSubstr("entry CLI_descrTrace"));
  EXPECT_THAT(text, HasSubstr("exit CLI_descrTrace"));
  EXPECT_THAT(text, ContainsRegex("entry CLI_descrGetRec\n.*entry CLI_descrGetField\n"));
  // Allocation type 2 is SQL_DESC_ALLOC_USER, a descriptor the application allocated, and the
  // count is 1 because only record 1 was set. The array size is still 1 after the refused 0.
  EXPECT_THAT(text, ContainsRegex("CLI_descrTrace data 1: hDescr=[0-9]+, sAllocType=2, "
                                  "sUsageCount=1, sCount=1, sDescrType=[0-9]+, uiArraySize=1, "
                                  "iBindType=0, iAlloc=[0-9]+ \n"));
  EXPECT_THAT(text, HasSubstr("CLI_descrTrace data 2: Var[1], CType="));
  EXPECT_THAT(text, HasSubstr(", pBuffer=" + hex(&value) + ", iBufferLength=4, OctetLengthPtr=" +
                              hex(&length) + ", IndicatorPtr=" + hex(&indicator) + "\n"));
  EXPECT_THAT(text, ContainsRegex("CLI_descrTrace data 3: Var\\[1\\], SQLDDType=[0-9]+, "
                                  "Length=12, Scale=0\n"));
}

}  // namespace
}  // namespace zn8::test
