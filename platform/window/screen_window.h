// The window on the desktop and what it shows: the grid drawn into a
// 640x400 texture cell by cell, only the cells whose look changed, then
// scaled by a whole number into the window; the blinking cursor and text;
// the bell as a short tone, or a flash of the window without a sound device.
// Main thread only (SDL's rule for windows and rendering).
#pragma once

#include <SDL.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/screen_grid.h"
#include "platform/window/screen_pixels.h"

namespace quilby::window {

class ScreenWindow {
 public:
  using Clock = std::chrono::steady_clock;

  // Opens the window at scale 1; null when the desktop gives none (SDL's
  // error says why). `dump_path`, when set, receives every frame drawn
  // (see frame_dump.h).
  static std::unique_ptr<ScreenWindow> open(const char* dump_path);
  ScreenWindow() = default;
  ScreenWindow(const ScreenWindow&) = delete;
  ScreenWindow& operator=(const ScreenWindow&) = delete;
  ~ScreenWindow();

  void set_grid(const ScreenGrid& grid, Clock::time_point now);
  void ring(Clock::time_point now);
  void resized();
  // Draws what changed and presents it, when anything did (a blink phase
  // that turned over included).
  void update(Clock::time_point now);
  // How long the loop may sleep before a blink turns over; -1: no limit.
  int milliseconds_to_next_change(Clock::time_point now) const;

 private:
  CellLook look_of(int index, Clock::time_point now) const;
  bool cursor_on(Clock::time_point now) const;
  bool text_on(Clock::time_point now) const;
  bool flashing(Clock::time_point now) const { return now < flash_until_; }
  void dump_frame(Clock::time_point now);
  void open_audio();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  SDL_AudioDeviceID audio_ = 0;
  std::vector<std::int16_t> tone_;
  std::vector<std::uint32_t> pixels_;  // 640x400, 0xRRGGBB
  std::array<CellLook, screen_width * screen_height> drawn_{};
  bool drawn_valid_ = false;
  ScreenGrid grid_{};
  Placement placement_{};
  bool layout_changed_ = true;
  bool oversized_ = false;  // the window is larger than any the screen is drawn in
  bool flash_shown_ = false;
  Clock::time_point cursor_epoch_{};   // the cursor shows from here, then blinks
  Clock::time_point flash_until_{};
  int bells_ = 0;
  std::FILE* dump_ = nullptr;
  std::uint64_t frames_ = 0;
};

}  // namespace quilby::window
