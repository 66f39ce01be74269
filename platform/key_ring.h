// The keyboard buffer: a bounded ring of keys with one producer (the
// keyboard's reading: the keyboard thread, or the program's thread while it
// waits for a key, one at a time under the keyboard's lock) and one consumer
// (the program's thread), without locks of its own.
// A push that finds the ring full fails; a producer that waits for room can
// ask the consumer to tell it when a pop makes some.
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

  // Producer: as push(), but a failure asks the consumer to tell when it
  // makes room: its next pop() with `made_room` says so. Either this push
  // sees the room or that pop sees the request.
  bool push_or_ask_for_room(Key key) {
    if (push(key)) return true;
    room_wanted_.store(true, std::memory_order_seq_cst);
    const std::uint32_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_seq_cst) == Capacity) return false;
    return push(key);
  }

  // Consumer: as pop(); `made_room` is set when the producer asked for room
  // and this pop made some.
  std::optional<Key> pop(bool& made_room) {
    made_room = false;
    const std::uint32_t head = head_.load(std::memory_order_relaxed);
    const std::uint32_t tail = tail_.load(std::memory_order_acquire);
    if (head == tail) return std::nullopt;
    const Key key = slots_[head & mask];
    head_.store(head + 1, std::memory_order_seq_cst);
    made_room = room_wanted_.load(std::memory_order_seq_cst) &&
                room_wanted_.exchange(false, std::memory_order_seq_cst);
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
  std::atomic<bool> room_wanted_{false};  // set by the producer, cleared by the consumer
};

}  // namespace quilby
