// Reads the driver configuration file. A misspelt element is an error, not a setting quietly lost.
#include <pugixml.hpp>

#include <algorithm>

#include "platform/cfg/cfg.h"
#include "platform/os/os.h"
#include "platform/text.h"

namespace zn8 {
namespace {

using pugi::xml_node;

// readList hands on this spelling and not the file's, so readGroup can compare with "ACR" exactly
// even where the file says <acr>.
constexpr std::string_view groupNames[] = {"WLB", "ACR", "SPECIALREGISTERS",
                                           "SESSIONGLOBALVARIABLES"};

// Thrown from any depth of the reading and caught in rccConfig::parse, which turns the offset into
// a line number.
struct Fault {
  ptrdiff_t offset;
  String reason;
};

bool is(xml_node node, std::string_view name) { return equalsIgnoringCase(node.name(), name); }

[[noreturn]] void refuse(xml_node node) {
  // Text has no name to report. Comments don't get here, as pugixml drops them by default.
  if (node.type() != pugi::node_element) throw Fault{node.offset_debug(), "unexpected text"};
  throw Fault{node.offset_debug(), String("unexpected element <") + node.name() + ">"};
}

// The attribute's name has to match in case, unlike element names. `mayBeEmpty` excuses an empty
// value, not a missing attribute; otherwise both give the same message.
String attribute(xml_node node, const char* name, bool mayBeEmpty = false) {
  const pugi::xml_attribute found = node.attribute(name);
  if (!found || (!mayBeEmpty && *found.value() == '\0'))
    throw Fault{node.offset_debug(), String("<") + node.name() + "> lacks \"" + name + "\""};
  return found.value();
}

rccParamEntry readParameter(xml_node node) {
  if (!is(node, "parameter")) refuse(node);
  return {attribute(node, "name"), attribute(node, "value", true)};
}

rccTarget readTarget(xml_node node, const char* databaseAttribute) {
  return {attribute(node, databaseAttribute), attribute(node, "host"), attribute(node, "port")};
}

// Only a database has alternate servers.
using Alternates = Vector<rccAlternateServer>*;

rccGroup readGroup(xml_node node, std::string_view name, Alternates alternates) {
  rccGroup group{String(name), {}};
  for (xml_node child : node.children()) {
    // Without `alternates`, as under a data source, an alternateServer element falls through to
    // readParameter and is refused.
    if (alternates && name == "ACR" && is(child, "alternateServer")) {
      alternates->push_back(
          {attribute(child, "name"), attribute(child, "host"), attribute(child, "port")});
    } else {
      group.elements.push_back(readParameter(child));
    }
  }
  return group;
}

rccList readList(xml_node node, Alternates alternates = nullptr) {
  rccList list;
  for (xml_node child : node.children()) {
    const auto* group =
        std::ranges::find_if(groupNames, [&](std::string_view name) { return is(child, name); });
    if (group != std::end(groupNames)) {
      // A group given twice makes two entries here. They are joined when the list is inherited,
      // and the first value of a name wins.
      list.groups.push_back(readGroup(child, *group, alternates));
    } else {
      list.elements.push_back(readParameter(child));
    }
  }
  return list;
}

void readConfiguration(xml_node root, rccConfig& config) {
  if (!is(root, "configuration")) refuse(root);
  for (xml_node node : root.children()) {
    if (is(node, "dataSource")) {
      config.dataSources.push_back(
          {attribute(node, "name"), readTarget(node, "database"), readList(node)});
    } else if (is(node, "database")) {
      // The reference holds because nothing more is added to `databases` until this element is
      // read.
      rccDBEntry& database = config.databases.emplace_back();
      database.target = readTarget(node, "name");
      database.parameters = readList(node, &database.alternateServers);
    } else if (is(node, "global")) {
      // Through inherit, several global elements add up to one list, and the earliest value of a
      // name stays.
      config.globalParameters.inherit(readList(node));
    } else if (is(node, "ldap")) {
      config.ldapParameters.inherit(readList(node));
    } else {
      refuse(node);
    }
  }
}

void readDocument(std::string_view xml, rccConfig& config) {
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(xml.data(), xml.size());
  // Lack of memory is no fault of the file, so it leaves as an exception that parse doesn't catch.
  if (parsed.status == pugi::status_out_of_memory) throw std::bad_alloc();
  if (!parsed) throw Fault{parsed.offset, parsed.description()};
  for (xml_node root : document.children()) readConfiguration(root, config);
}

}  // namespace

std::optional<rccConfig> rccConfig::parse(std::string_view xml, rccFault& fault) {
  rccConfig config;
  try {
    // pugixml reports an error for a text without an element, but a blank file counts as an empty
    // configuration.
    if (!trimLeft(xml, " \t\r\n").empty()) readDocument(xml, config);
    return config;
  } catch (const Fault& found) {
    const std::string_view before = xml.substr(0, size_t(std::max<ptrdiff_t>(found.offset, 0)));
    fault = {1 + size_t(std::ranges::count(before, '\n')), found.reason};
    return std::nullopt;
  }
}

std::optional<rccConfig> rccConfig::load(std::string_view path, rccFault& fault) {
  if (const auto xml = readFile(path)) return parse(*xml, fault);
  // Asked only after the read has failed: a missing file gives an empty configuration, one that
  // exists but can't be read is a fault.
  if (!ossPathExists(path)) return rccConfig();
  fault = {1, "it can't be read"};
  return std::nullopt;
}

}  // namespace zn8
