// The keyboard buffer: a bounded ring of keys with one producer (the
// keyboard thread) and one consumer (the program's thread), without locks.
// A key that finds the ring full is dropped, as a full keyboard buffer drops
// it.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/key.h"

namespace quilby {

template <std::size_t Capacity>
class KeyRing {
  static_assert(Capacity > 0 && (Capacity & (Capacity - 1)) == 0,
                "the capacity is a power of two, so that the counters may wrap");

 public:
  static constexpr std::size_t capacity = Capacity;

  // Producer. False when the ring is full and the key was dropped.
  bool push(Key key) {
    const std::uint32_t tail = tail_.load(std::memory_order_relaxed);
    const std::uint32_t head = head_.load(std::memory_order_acquire);
    if (tail - head == Capacity) return false;
    slots_[tail & mask] = key;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }

  // Consumer: the oldest key, if any.
  std::optional<Key> pop() {
    const std::uint32_t head = head_.load(std::memory_order_relaxed);
    const std::uint32_t tail = tail_.load(std::memory_order_acquire);
    if (head == tail) return std::nullopt;
    const Key key = slots_[head & mask];
    head_.store(head + 1, std::memory_order_release);
    return key;
  }

  // Consumer: drops every key pushed so far.
  void clear() { head_.store(tail_.load(std::memory_order_acquire), std::memory_order_release); }

  // Either side; exact only on the consumer's side.
  bool empty() const {
    return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire);
  }

 private:
  static constexpr std::uint32_t mask = static_cast<std::uint32_t>(Capacity - 1);

  std::array<Key, Capacity> slots_{};
  // Counters that only grow (and wrap); the slot is the counter modulo the
  // capacity. Each is written by one side only.
  alignas(64) std::atomic<std::uint32_t> head_{0};  // the consumer's
  alignas(64) std::atomic<std::uint32_t> tail_{0};  // the producer's
};

}  // namespace quilby
