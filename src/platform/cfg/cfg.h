// The driver configuration file: data sources, databases and their parameters. Its form is told by
// zn8kalvent.xsd. Texts are UTF-8, and names compare without regard to case.
#pragma once

#include <optional>
#include <string_view>

#include "platform/os/memory.h"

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

// In order of precedence.
struct rccList {
  Vector<rccParamEntry> elements;
  Vector<rccGroup> groups;

  std::optional<String> find(std::string_view name) const;
  const rccGroup* getGroup(std::string_view name) const;
  // Adds the parameters of `weaker` that this list doesn't name yet.
  void inherit(const rccList& weaker);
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

// Why a file can't be used. It names elements and attributes but no value: that may be a password.
struct rccFault {
  size_t line = 0;
  String reason;
};

struct rccConfig {
  // A missing file is an empty one.
  static std::optional<rccConfig> load(std::string_view path, rccFault& fault);
  static std::optional<rccConfig> parse(std::string_view xml, rccFault& fault);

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
