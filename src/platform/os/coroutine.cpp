// Stack switching for `Coroutine`, on the system's user contexts.
#include "platform/os/coroutine.h"

#include <ucontext.h>

#include <cstdint>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace zn8 {

struct Coroutine::Contexts {
  ucontext_t caller;
  ucontext_t body;
  // The caller's stack, which the address sanitizer is told of at each switch.
  const void* callerBottom = nullptr;
  size_t callerSize = 0;
};

namespace {

// Tells the address sanitizer that the stack changes; without it, nothing.
void leaving([[maybe_unused]] void** saved, [[maybe_unused]] const void* bottom,
             [[maybe_unused]] size_t size) {
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_start_switch_fiber(saved, bottom, size);
#endif
}

void arrived([[maybe_unused]] void* saved, [[maybe_unused]] const void** bottom,
             [[maybe_unused]] size_t* size) {
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_finish_switch_fiber(saved, bottom, size);
#endif
}

}  // namespace

Coroutine::Coroutine(std::function<void()> body, size_t stackSize)
    : body_(std::move(body)), stackSize_(stackSize) {}

Coroutine::~Coroutine() = default;

// The context functions pass only integers, so the object travels in two halves.
void Coroutine::enter(unsigned high, unsigned low) {
  auto* self = reinterpret_cast<Coroutine*>(uintptr_t(high) << 32 | uintptr_t(low));
  arrived(nullptr, &self->contexts_->callerBottom, &self->contexts_->callerSize);
  try {
    self->body_();
  } catch (...) {
    // Nothing may unwind past the body's own stack.
  }
  self->finished_ = true;
  self->running_ = false;
  // Returning resumes the caller through `uc_link`; this stack is done with.
  leaving(nullptr, self->contexts_->callerBottom, self->contexts_->callerSize);
}

bool Coroutine::resume() {
  if (finished_) return true;
  if (!started_) {
    contexts_.reset(new (std::nothrow) Contexts{});
    stack_.reset(new (std::nothrow) std::byte[stackSize_]);
    if (!contexts_ || !stack_ || getcontext(&contexts_->body) != 0) return false;
    contexts_->body.uc_stack.ss_sp = stack_.get();
    contexts_->body.uc_stack.ss_size = stackSize_;
    contexts_->body.uc_link = &contexts_->caller;
    const auto self = uintptr_t(this);
    makecontext(&contexts_->body, reinterpret_cast<void (*)()>(&Coroutine::enter), 2,
                unsigned(self >> 32), unsigned(self & 0xFFFFFFFFu));
    started_ = true;
  }
  running_ = true;
  void* saved = nullptr;
  leaving(&saved, stack_.get(), stackSize_);
  swapcontext(&contexts_->caller, &contexts_->body);
  arrived(saved, nullptr, nullptr);
  return true;
}

void Coroutine::yield() {
  running_ = false;
  void* saved = nullptr;
  leaving(&saved, contexts_->callerBottom, contexts_->callerSize);
  swapcontext(&contexts_->body, &contexts_->caller);
  arrived(saved, &contexts_->callerBottom, &contexts_->callerSize);
}

}  // namespace zn8
