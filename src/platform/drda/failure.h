// The conditions that the layer raises itself.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "platform/os/memory.h"

namespace zn8::drda {

struct Condition {
  int32_t sqlcode;
  std::string_view sqlstate;
};

inline constexpr Condition communicationError{-30081, "08S01"};  // function, reason, address
inline constexpr Condition protocolError{-30020, "58009"};       // reason
inline constexpr Condition settingRefused{-30073, "58017"};      // setting
inline constexpr Condition securityRefused{-30082, "08001"};     // reason number, reason
inline constexpr Condition unknownHost{-1336, "08001"};          // host
inline constexpr Condition unknownService{-1337, "08001"};       // service
inline constexpr Condition unknownDatabase{-30061, "08004"};     // database
inline constexpr Condition notAuthorized{-30060, "08004"};       // user
inline constexpr Condition notConnected{-1024, "08003"};
inline constexpr Condition requestSkipped{-518, "07003"};

inline constexpr int32_t noData = 100;
inline constexpr std::string_view ownModule = "SQLDRDA ";  // in `sqlerrp`

String joinTokens(std::initializer_list<std::string_view> tokens);

// Thrown inside the layer when a connection cannot be made or cannot go on. It never leaves it.
struct Failure {
  Failure(Condition what, std::initializer_list<std::string_view> tokenList, int error = 0)
      : condition(what), tokens(joinTokens(tokenList)), osError(error) {}

  Condition condition;
  String tokens;
  int osError = 0;  // of a transport that failed; ECANCELED when its wait was broken on purpose
};

[[noreturn]] void damaged(std::string_view reason);

}  // namespace zn8::drda
