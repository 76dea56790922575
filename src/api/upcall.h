// An entry of a table through which a folder reaches one above it. The table is filled in before
// the first environment is made; an entry left unset stops a debug build at its first call, with
// its name, rather than jumping through a null pointer.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace zn8 {

template <class Signature>
class Upcall;

template <class Result, bool isNoexcept, class... Arguments>
class UpcallOf {
 public:
  using Function = Result (*)(Arguments...) noexcept(isNoexcept);

  explicit constexpr UpcallOf(const char* name) : name_(name) {}
  UpcallOf& operator=(Function function) {
    function_ = function;
    return *this;
  }

  Result operator()(Arguments... arguments) const noexcept(isNoexcept) {
#ifndef NDEBUG
    if (function_ == nullptr) {
      std::fprintf(stderr, "the upcall %s is called before it is set\n", name_);
      std::abort();
    }
#endif
    return function_(std::forward<Arguments>(arguments)...);
  }

 private:
  const char* name_;
  Function function_ = nullptr;
};

template <class Result, class... Arguments>
class Upcall<Result(Arguments...)> : public UpcallOf<Result, false, Arguments...> {
 public:
  using UpcallOf<Result, false, Arguments...>::UpcallOf;
  using UpcallOf<Result, false, Arguments...>::operator=;
};

template <class Result, class... Arguments>
class Upcall<Result(Arguments...) noexcept> : public UpcallOf<Result, true, Arguments...> {
 public:
  using UpcallOf<Result, true, Arguments...>::UpcallOf;
  using UpcallOf<Result, true, Arguments...>::operator=;
};

}  // namespace zn8
