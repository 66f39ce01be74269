#include "platform/key_ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>

namespace {

using quilby::character_key;
using quilby::Key;
using quilby::KeyId;
using quilby::KeyRing;
using quilby::named_key;

TEST(KeyRing, KeysComeOutInOrderAndAFullRingDropsTheNewest) {
  KeyRing<4> ring;
  EXPECT_TRUE(ring.empty());
  EXPECT_EQ(ring.pop(), std::nullopt);
  const Key keys[] = {character_key('a'), named_key(KeyId::home), character_key(13),
                      named_key(KeyId::f10, quilby::modifier::shift)};
  for (const Key key : keys) EXPECT_TRUE(ring.push(key));
  EXPECT_FALSE(ring.push(character_key('x'))) << "a fifth key does not fit";
  for (const Key key : keys) EXPECT_EQ(ring.pop(), key);
  EXPECT_EQ(ring.pop(), std::nullopt);
  EXPECT_TRUE(ring.empty());
}

TEST(KeyRing, CountersWrapAroundTheSlots) {
  KeyRing<4> ring;
  // Many more keys than slots, with the ring a different amount full each
  // time round.
  std::uint8_t next_in = 0;
  std::uint8_t next_out = 0;
  for (int round = 0; round < 1000; ++round) {
    const int burst = round % 5;  // 0 to 4 keys
    for (int i = 0; i < burst; ++i) ASSERT_TRUE(ring.push(character_key(next_in++)));
    for (int i = 0; i < burst; ++i) ASSERT_EQ(ring.pop(), character_key(next_out++));
  }
  EXPECT_TRUE(ring.empty());
}

TEST(KeyRing, ClearDiscardsTheKeysTypedAhead) {
  KeyRing<8> ring;
  ring.push(character_key('1'));
  ring.push(character_key('2'));
  ring.clear();
  EXPECT_TRUE(ring.empty());
  EXPECT_EQ(ring.pop(), std::nullopt);
  // And the whole capacity is free again.
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(ring.push(character_key('k')));
  EXPECT_FALSE(ring.push(character_key('k')));
}

// A producer and a consumer thread: every key arrives once and in order.
// Run under ThreadSanitizer this also checks the memory ordering.
TEST(KeyRing, OneProducerOneConsumer) {
  constexpr int total = 100000;
  KeyRing<16> ring;
  const auto key_number = [](int i) {
    return Key{KeyId::character, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8)};
  };
  std::thread producer([&] {
    for (int i = 0; i < total; ++i) {
      while (!ring.push(key_number(i))) std::this_thread::yield();
    }
  });
  int next = 0;
  int first_wrong = -1;  // the consumer keeps draining so that the producer ends
  while (next < total) {
    if (const auto key = ring.pop()) {
      if (*key != key_number(next) && first_wrong < 0) first_wrong = next;
      ++next;
    } else {
      std::this_thread::yield();
    }
  }
  producer.join();
  EXPECT_EQ(first_wrong, -1);
  EXPECT_TRUE(ring.empty());
}


// A producer that waits for room is told by the pop that makes some, once
// per request; pops while no one waits tell nothing.
TEST(KeyRing, APopTellsAWaitingProducerOfRoom) {
  KeyRing<2> ring;
  bool made_room = true;
  EXPECT_TRUE(ring.push_or_ask_for_room(character_key('a')));
  EXPECT_TRUE(ring.push_or_ask_for_room(character_key('b')));
  EXPECT_EQ(ring.pop(made_room), character_key('a'));
  EXPECT_FALSE(made_room) << "no one asked";
  EXPECT_TRUE(ring.push_or_ask_for_room(character_key('c')));
  EXPECT_FALSE(ring.push_or_ask_for_room(character_key('d'))) << "full";
  EXPECT_EQ(ring.pop(made_room), character_key('b'));
  EXPECT_TRUE(made_room);
  EXPECT_EQ(ring.pop(made_room), character_key('c'));
  EXPECT_FALSE(made_room) << "told once";
  EXPECT_EQ(ring.pop(made_room), std::nullopt);
  EXPECT_FALSE(made_room);
}

// Across threads: a producer that sleeps whenever the ring is full and wakes
// only when told gets every key through, in order.
TEST(KeyRing, AProducerToldOfRoomNeverStalls) {
  KeyRing<4> ring;
  constexpr int count = 100000;
  std::atomic<int> told{0};
  std::thread producer([&] {
    int seen = 0;
    for (int i = 0; i < count; ++i) {
      const Key key = character_key(static_cast<std::uint8_t>(i));
      while (!ring.push_or_ask_for_room(key)) {
        while (told.load() == seen) std::this_thread::yield();
        seen = told.load();
      }
    }
  });
  for (int i = 0; i < count;) {
    bool made_room = false;
    const std::optional<Key> key = ring.pop(made_room);
    if (made_room) told.fetch_add(1);
    if (!key) continue;
    ASSERT_EQ(key->code, static_cast<std::uint8_t>(i));
    ++i;
  }
  producer.join();
}

}  // namespace
