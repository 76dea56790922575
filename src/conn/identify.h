// Telling a server's family, level and capabilities from what it says of itself.
#pragma once

#include <compare>
#include <optional>
#include <string_view>

#include "blocks/server.h"

namespace zn8 {

struct ServerLevel {
  int version = 0;
  int release = 0;
  int modification = 0;

  friend auto operator<=>(const ServerLevel&, const ServerLevel&) = default;
};

// Reads vv, rr and m of a product identifier pppvvrrm.
ServerLevel levelOfProduct(std::string_view productId);

// Takes the server's class name or, without one, its product identifier.
std::optional<ServerType> serverTypeOf(std::string_view signature, ServerLevel level);

// All that the capabilities depend on.
struct ServerFacts {
  ServerType type;
  ServerLevel level;
  bool scrollableCursors = false;  // these two as the server announced them
  bool atomicArrays = false;
  bool logged = false;  // a Velmoran database that has transactions
  bool underXa = false;
  bool useStaticCall = false;
  bool adoNet = false;

  bool isModernMidrange() const;
  bool operator==(const ServerFacts&) const = default;
};

// Sets what the server can do; keeps what keywords chose.
void applyCapabilities(Capabilities& capabilities, const ServerFacts& server);
// The same, from the answers kept for a server and keywords met before.
void applyServerCapabilities(Capabilities& capabilities, const ServerFacts& server);

}  // namespace zn8
