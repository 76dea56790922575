// A background thread of the driver's own that wakes at an interval until it is stopped. Its
// destructor stops and joins it, so that unloading the library never leaves it running code that
// is gone.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/os/memory.h"

namespace zn8 {

class ServiceThread {
 public:
  using Interval = std::function<std::chrono::milliseconds()>;

  ServiceThread() = default;
  ServiceThread(const ServiceThread&) = delete;
  ServiceThread& operator=(const ServiceThread&) = delete;
  ~ServiceThread() { stop(); }

  // Starts `wake` unless the thread runs; it runs after each `interval()`, which is asked anew
  // before every wait. False when no thread could be made.
  bool start(Interval interval, std::function<void()> wake) {
    const std::lock_guard guard(startLatch_);
    if (thread_.joinable()) return true;
    {
      const std::lock_guard lock(latch_);
      stopping_ = false;
    }
    try {
      thread_ = std::thread([this, interval = std::move(interval), wake = std::move(wake)] {
        while (waitFor(interval())) wake();
      });
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

  // Signals the thread and waits for its end; nothing when it does not run.
  void stop() {
    const std::lock_guard guard(startLatch_);
    if (!thread_.joinable()) return;
    {
      const std::lock_guard lock(latch_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.get_id() == std::this_thread::get_id()) return thread_.detach();
    thread_.join();
  }

  bool running() const {
    const std::lock_guard guard(startLatch_);
    return thread_.joinable();
  }

  // Ends the thread's present wait, or its next, at once: it runs, and asks its interval anew.
  void wakeEarly() {
    {
      const std::lock_guard lock(latch_);
      woken_ = true;
    }
    wake_.notify_all();
  }

  // For the thread: waits `time` unless a stop or a wake comes first. False once it is to end.
  bool waitFor(std::chrono::milliseconds time) {
    std::unique_lock lock(latch_);
    wake_.wait_for(lock, time, [this] { return stopping_ || woken_; });
    woken_ = false;
    return !stopping_;
  }

 private:
  mutable std::mutex startLatch_;  // serialises starts and stops
  std::mutex latch_;               // guards `stopping_` and `woken_`
  std::condition_variable wake_;
  bool stopping_ = false;
  bool woken_ = false;
  std::thread thread_;
};

// A service thread that the process keeps: stopped when the driver's statics end, at exit or at
// unload, but never destroyed, so that a call that comes after them (an application may free its
// handles from an exit handler) still finds it.
class LastingServiceThread {
 public:
  LastingServiceThread() = default;
  LastingServiceThread(const LastingServiceThread&) = delete;
  LastingServiceThread& operator=(const LastingServiceThread&) = delete;
  ~LastingServiceThread() { thread_->stop(); }

  ServiceThread& operator*() { return *thread_; }

 private:
  Lasting<ServiceThread> thread_;
};

}  // namespace zn8
