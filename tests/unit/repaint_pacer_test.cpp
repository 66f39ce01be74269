#include "platform/terminal/repaint_pacer.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using quilby::RepaintPacer;
using namespace std::chrono_literals;

// A storm of resizes within one frame time costs one repaint at once and
// one owed repaint at the frame's end, not one per resize.
TEST(RepaintPacer, AStormIsOneRepaintPerFrame) {
  RepaintPacer pacer;
  const auto start = RepaintPacer::Clock::time_point{} + 1h;
  EXPECT_TRUE(pacer.resized(start)) << "the first resize repaints at once";
  EXPECT_EQ(pacer.deadline(), std::nullopt);
  int repaints = 1;
  for (int i = 1; i <= 10000; ++i) {
    const auto now = start + i * 1us;  // 10,000 resizes in 10 ms
    if (pacer.resized(now)) ++repaints;
    if (pacer.due(now)) ++repaints;
  }
  EXPECT_EQ(repaints, 1);
  ASSERT_EQ(pacer.deadline(), start + RepaintPacer::frame_time);
  EXPECT_FALSE(pacer.due(start + RepaintPacer::frame_time - 1us));
  EXPECT_TRUE(pacer.due(start + RepaintPacer::frame_time)) << "the owed repaint comes";
  EXPECT_FALSE(pacer.due(start + 1s)) << "once";
  EXPECT_EQ(pacer.deadline(), std::nullopt);
}

// Resizes a frame time or more apart each repaint at once.
TEST(RepaintPacer, SpacedResizesRepaintAtOnce) {
  RepaintPacer pacer;
  auto now = RepaintPacer::Clock::time_point{} + 1h;
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(pacer.resized(now));
    EXPECT_EQ(pacer.deadline(), std::nullopt);
    now += RepaintPacer::frame_time;
  }
}

}  // namespace
