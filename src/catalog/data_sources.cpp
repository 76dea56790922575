// SQLDataSources: the sections of the ini file, then the configuration file's data sources.
#include "api/frame.h"
#include "api/util.h"
#include "config/files.h"
#include "platform/text.h"

namespace zn8 {
namespace {

void listDataSources(cliEnv& env) {
  env.dataSources = iniSections(iniFileName);
  std::erase_if(env.dataSources,
                [](const String& name) { return equalsIgnoringCase(name, commonSection); });
  CLI_rccGetDSNList(env.dataSources);
}

SQLRETURN CLI_qryDataSources(cliEnv& env, SQLUSMALLINT direction, const OutText& name,
                             const OutText& description) {
  if (failed(CLI_utlCheckEnumArg(direction, EnumArg::Direction, env.diag)) ||
      failed(CLI_utlCheckStrLenArg(name, env.diag)) ||
      failed(CLI_utlCheckStrLenArg(description, env.diag))) {
    env.dataSources.clear();
    return SQL_ERROR;
  }
  if (direction == SQL_FETCH_FIRST || env.dataSources.empty()) {
    listDataSources(env);
    env.iNextDataSource = 0;
  }
  if (env.iNextDataSource == env.dataSources.size()) {
    env.dataSources.clear();
    return SQL_NO_DATA;
  }

  // Names and descriptions come back without the blanks that pad them.
  const std::string_view next = trimRight(env.dataSources[env.iNextDataSource++]);
  const String described = iniValue(iniFileName, next, "Description").value_or("");
  const std::string_view comment = trimRight(described);
  const SQLRETURN rc = postText(env.diag, name.write(env, next, env.cpApp));
  if (description.data() != nullptr)
    return worse(rc, postText(env.diag, description.write(env, comment, env.cpApp)));
  description.write(env, comment, env.cpApp);
  return rc;
}

SQLRETURN dataSources(const ApiFunction& api, SQLHENV hEnv, SQLUSMALLINT direction,
                      const OutText& name, const OutText& description) {
  const auto arguments = [&](TraceArgs& t) {
    t.handle("hEnv", hEnv).symbol("fDirection", ConstKind::FetchDirection, direction);
    t.outText("pszDSN", name).integer("sDSNMaxCharLength", name.capacity());
    t.outInteger("psDSNCharLength", name.lengthPtr()).outText("pszDescription", description);
    t.integer("sDescriptionMaxCharLength", description.capacity());
    t.outInteger("psDescriptionCharLength", description.lengthPtr());
  };
  return onEnvironment({api}, hEnv, arguments, [&](cliEnv& env) {
    return CLI_qryDataSources(env, direction, name, description);
  });
}

}  // namespace
}  // namespace zn8

using namespace zn8;

SQLRETURN SQL_API SQLDataSources(SQLHENV hEnv, SQLUSMALLINT direction, SQLCHAR* name,
                                 SQLSMALLINT nameCapacity, SQLSMALLINT* nameLength, SQLCHAR* text,
                                 SQLSMALLINT textCapacity, SQLSMALLINT* textLength) {
  return dataSources(Api::DataSources, hEnv, direction,
                     OutText::narrow(name, nameCapacity, nameLength),
                     OutText::narrow(text, textCapacity, textLength));
}

SQLRETURN SQL_API SQLDataSourcesW(SQLHENV hEnv, SQLUSMALLINT direction, SQLWCHAR* name,
                                  SQLSMALLINT nameCapacity, SQLSMALLINT* nameLength, SQLWCHAR* text,
                                  SQLSMALLINT textCapacity, SQLSMALLINT* textLength) {
  return dataSources(Api::DataSourcesW, hEnv, direction,
                     OutText::wide(name, nameCapacity, nameLength),
                     OutText::wide(text, textCapacity, textLength));
}
