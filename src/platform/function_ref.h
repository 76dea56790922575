// A callable that is borrowed for the length of a call, and so costs no allocation.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace zn8 {

template <class Signature>
class FunctionRef;

template <class Result, class... Args>
class FunctionRef<Result(Args...)> {
 public:
  template <class Callable>
  requires(!std::is_same_v<Callable, FunctionRef> && std::is_object_v<Callable> &&
           std::is_invocable_r_v<Result, const Callable&, Args...>)
      FunctionRef(const Callable& callable)
      : target_{.object = std::addressof(callable)},
        invoke_([](Target target, Args... args) -> Result {
          return (*static_cast<const Callable*>(target.object))(std::forward<Args>(args)...);
        }) {}

  // A plain function is no object whose address could be borrowed, so its pointer is kept.
  FunctionRef(Result (*function)(Args...))
      : target_{.function = function}, invoke_([](Target target, Args... args) -> Result {
          return target.function(std::forward<Args>(args)...);
        }) {}

  Result operator()(Args... args) const { return invoke_(target_, std::forward<Args>(args)...); }

 private:
  union Target {
    const void* object;
    Result (*function)(Args...);
  };
  Target target_;
  Result (*invoke_)(Target, Args...);
};

}  // namespace zn8
