// Looking things up in the driver configuration.
#include "platform/cfg/cfg.h"

#include <algorithm>

#include "platform/text.h"

namespace zn8 {
namespace {

// Gives the first match, so of two entries with one name the earlier counts. The pointer leads
// into the container and is lost when that grows.
template <class Items>
auto* findNamed(Items& items, std::string_view name) {
  const auto found = std::ranges::find_if(
      items, [&](const auto& item) { return equalsIgnoringCase(item.name, name); });
  return found == items.end() ? nullptr : &*found;
}

// The search covers what this loop has already added, so a name that `further` holds twice is
// taken once, with its first value.
void addMissing(Vector<rccParamEntry>& elements, const Vector<rccParamEntry>& further) {
  for (const rccParamEntry& element : further)
    if (!findNamed(elements, element.name)) elements.push_back(element);
}

}  // namespace

// No value means that the name is absent; a parameter set to an empty text is found.
std::optional<String> rccList::find(std::string_view name) const {
  const rccParamEntry* element = findNamed(elements, name);
  if (!element) return std::nullopt;
  return element->value;
}

const rccGroup* rccList::getGroup(std::string_view name) const { return findNamed(groups, name); }

void rccList::inherit(const rccList& weaker) {
  addMissing(elements, weaker.elements);
  for (const rccGroup& group : weaker.groups) {
    // Looked up anew for each group, because emplace_back may move the groups and leave an older
    // pointer dangling.
    rccGroup* own = findNamed(groups, group.name);
    if (!own) own = &groups.emplace_back(rccGroup{group.name, {}});
    addMissing(own->elements, group.elements);
  }
}

const rccDSNEntry* rccConfig::findDSN(std::string_view name) const {
  return findNamed(dataSources, name);
}

const rccDBEntry* rccConfig::findDb(const rccTarget& target) const {
  const auto found = std::ranges::find_if(databases, [&](const rccDBEntry& entry) {
    return equalsIgnoringCase(entry.target.database, target.database) &&
           equalsIgnoringCase(entry.target.host, target.host) &&
           equalsIgnoringCase(entry.target.port, target.port);
  });
  return found == databases.end() ? nullptr : &*found;
}

// The strongest source goes first, since inherit never replaces: with 1 in the data source and 2
// in the global list, the result is 1.
rccList rccConfig::getParamsForDSN(const rccDSNEntry& dataSource) const {
  rccList list;
  list.inherit(dataSource.parameters);
  list.inherit(getParamsForDb(dataSource.target));
  return list;
}

rccList rccConfig::getParamsForDb(const rccTarget& target) const {
  rccList list;
  if (const rccDBEntry* database = findDb(target)) list.inherit(database->parameters);
  list.inherit(globalParameters);
  return list;
}

}  // namespace zn8
