// A thin wrapper over POSIX threads for the keyboard reader and the window:
// a thread that runs one function, a mutex, and a condition variable whose
// waits run on the monotonic clock. The programs need nothing of the C++
// library's thread support at run time.
#pragma once

#include <pthread.h>
#include <time.h>

#include <cerrno>
#include <chrono>

namespace quilby {

class Mutex {
 public:
  Mutex() = default;
  ~Mutex() { pthread_mutex_destroy(&mutex_); }
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // As std::lock_guard takes them.
  void lock() { pthread_mutex_lock(&mutex_); }
  void unlock() { pthread_mutex_unlock(&mutex_); }
  pthread_mutex_t* native() { return &mutex_; }

 private:
  pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
};

class Condition {
 public:
  Condition() {
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&condition_, &attributes);
    pthread_condattr_destroy(&attributes);
  }
  ~Condition() { pthread_cond_destroy(&condition_); }
  Condition(const Condition&) = delete;
  Condition& operator=(const Condition&) = delete;

  void notify_all() { pthread_cond_broadcast(&condition_); }

  // With `mutex` locked by the caller: waits until `done()` holds or
  // `timeout` has passed, and returns `done()`.
  template <class Done>
  bool wait_for(Mutex& mutex, std::chrono::milliseconds timeout, Done done) {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const long long nanoseconds = deadline.tv_nsec + (timeout.count() % 1000) * 1'000'000LL;
    deadline.tv_sec += static_cast<time_t>(timeout.count() / 1000 + nanoseconds / 1'000'000'000);
    deadline.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
    while (!done()) {
      if (pthread_cond_timedwait(&condition_, mutex.native(), &deadline) == ETIMEDOUT) return done();
    }
    return true;
  }

 private:
  pthread_cond_t condition_;
};

// A thread that runs `entry(argument)`, which its owner joins (the
// window's program thread runs until the process ends).
class Thread {
 public:
  using Entry = void (*)(void*);

  Thread() = default;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // False when no thread could be made.
  bool start(Entry entry, void* argument) {
    entry_ = entry;
    argument_ = argument;
    started_ = pthread_create(&thread_, nullptr, &Thread::run, this) == 0;
    return started_;
  }
  bool joinable() const { return started_; }
  void join() {
    pthread_join(thread_, nullptr);
    started_ = false;
  }

 private:
  static void* run(void* self) {
    const auto* thread = static_cast<Thread*>(self);
    thread->entry_(thread->argument_);
    return nullptr;
  }

  pthread_t thread_{};
  Entry entry_ = nullptr;
  void* argument_ = nullptr;
  bool started_ = false;
};

}  // namespace quilby
