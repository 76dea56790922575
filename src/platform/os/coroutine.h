// A body of work that runs on a stack of its own and hands control back to its caller whenever
// it has to wait, on the same thread: the caller's latches, trace and thread-local state stay its
// own. It lets a request that is being sent wait for values that the application gives in later
// calls.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace zn8 {

class Coroutine {
 public:
  explicit Coroutine(std::function<void()> body, size_t stackSize = 4 << 20);
  Coroutine(const Coroutine&) = delete;
  Coroutine& operator=(const Coroutine&) = delete;
  // A body that still waits is never resumed again: it must have been driven to its end.
  ~Coroutine();

  // Runs the body until it waits or ends. False when no stack could be had.
  bool resume();
  // From inside the body: back to the caller of `resume`.
  void yield();
  bool finished() const { return finished_; }
  bool running() const { return running_; }

 private:
  struct Contexts;
  static void enter(unsigned high, unsigned low);

  std::function<void()> body_;
  size_t stackSize_;
  std::unique_ptr<Contexts> contexts_;
  std::unique_ptr<std::byte[]> stack_;
  bool started_ = false;
  bool running_ = false;
  bool finished_ = false;
};

}  // namespace zn8
