// The driver configuration file: data sources, databases and their parameters. Its form is told by
// zn8kalvent.xsd. Texts are UTF-8, and names compare without regard to case.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "platform/os/memory.h"
#include "platform/sqlca.h"

namespace zn8 {

struct rccParamEntry {
  String name;
  String value;
};

// Parameters that are no connection keywords: WLB, ACR, SPECIALREGISTERS, SESSIONGLOBALVARIABLES.
struct rccGroup {
  String name;
  Vector<rccParamEntry> elements;
};

// In order of precedence; no name occurs twice.
struct rccList {
  Vector<rccParamEntry> elements;
  Vector<rccGroup> groups;

  std::optional<String> find(std::string_view name) const;
  const rccGroup* getGroup(std::string_view name) const;
};

// Names a database.
struct rccTarget {
  String database;
  String host;
  String port;
};

struct rccAlternateServer {
  String name;
  String host;
  String port;
};

struct rccDBEntry {
  rccTarget target;
  rccList parameters;
  Vector<rccAlternateServer> alternateServers;
};

struct rccDSNEntry {
  String name;
  rccTarget target;
  rccList parameters;
};

struct rccConfig {
  // Reads a file. A missing one is empty; for one that is unreadable or malformed the result is
  // null, and `ca` names the file, the line and the fault.
  static std::shared_ptr<const rccConfig> load(std::string_view path, sqlca& ca);
  static std::shared_ptr<const rccConfig> parse(std::string_view xml, std::string_view path,
                                                sqlca& ca);

  const rccDSNEntry* findDSN(std::string_view name) const;
  const rccDBEntry* findDb(const rccTarget& target) const;

  // The entry's own parameters, then (for a data source) its database's, then the global ones.
  rccList getParamsForDSN(const rccDSNEntry& dataSource) const;
  rccList getParamsForDb(const rccTarget& target) const;

  Vector<rccDSNEntry> dataSources;
  Vector<rccDBEntry> databases;
  rccList globalParameters;
  rccList ldapParameters;
};

}  // namespace zn8
