// Stack switching for `Coroutine`, on the system's user contexts.
#include "platform/os/coroutine.h"

#include <ucontext.h>

#include <cstdint>
#include <new>

namespace zn8 {

struct Coroutine::Contexts {
  ucontext_t caller;
  ucontext_t body;
};

Coroutine::Coroutine(std::function<void()> body, size_t stackSize)
    : body_(std::move(body)), stackSize_(stackSize) {}

Coroutine::~Coroutine() = default;

// The context functions pass only integers, so the object travels in two halves.
void Coroutine::enter(unsigned high, unsigned low) {
  auto* self = reinterpret_cast<Coroutine*>(uintptr_t(high) << 32 | uintptr_t(low));
  try {
    self->body_();
  } catch (...) {
    // Nothing may unwind past the body's own stack.
  }
  self->finished_ = true;
  self->running_ = false;
  // Returning resumes the caller through `uc_link`.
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
  swapcontext(&contexts_->caller, &contexts_->body);
  return true;
}

void Coroutine::yield() {
  running_ = false;
  swapcontext(&contexts_->body, &contexts_->caller);
}

}  // namespace zn8
