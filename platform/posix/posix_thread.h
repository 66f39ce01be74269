// A thin wrapper over POSIX threads for the keyboard reader: a thread that
// runs one function, and a mutex. The program needs nothing of the C++
// library's thread support at run time.
#pragma once

#include <pthread.h>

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

 private:
#ifdef PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP
  // Held for a few microseconds at most: a short spin before sleeping.
  pthread_mutex_t mutex_ = PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP;
#else
  pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
#endif
};

// A thread that runs `entry(argument)`, which its owner joins.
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
  pthread_t native() const { return thread_; }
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
