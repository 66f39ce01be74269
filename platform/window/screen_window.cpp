/*
 * Shows the grid in an SDL window and sounds or flashes the bell. set_grid(), ring() and resized()
 * only record what changed or queue the tone; update() does the drawing: it repaints changed cells
 * in pixels_, uploads their rectangle to the texture and presents a frame, or returns without one
 * if nothing differs. milliseconds_to_next_change() tells the caller how long it may wait before
 * update() has something new to draw. Times are passed in as `now`, so one moment can serve a
 * whole round of calls.
 */
#include "platform/window/screen_window.h"

#include <algorithm>
#include <cmath>

#include "platform/window/frame_dump.h"
#include "platform/window/x11_window_id.h"

namespace quilby::window {

namespace {

using Milliseconds = std::chrono::milliseconds;

// The cursor is on for one half period and off for the next, from the
// moment it last moved; blinking text turns at half the cursor's rate.
constexpr Milliseconds cursor_half_period{230};
constexpr Milliseconds text_half_period{460};
constexpr Milliseconds flash_time{120};

// The bell: a short square wave.
constexpr int tone_rate = 22050;
constexpr int tone_hertz = 800;
constexpr int tone_milliseconds = 150;
constexpr std::int16_t tone_level = 3000;

}  // namespace

std::unique_ptr<ScreenWindow> ScreenWindow::open(const char* dump_path) {
  auto screen = std::make_unique<ScreenWindow>();
  screen->window_ = SDL_CreateWindow("quilby", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                     screen_pixel_width, screen_pixel_height,
                                     SDL_WINDOW_RESIZABLE);
  // On this and the later failures the unique_ptr destroys the half-built object, and the
  // destructor releases whatever was already made.
  if (screen->window_ == nullptr) return nullptr;
  SDL_SetWindowMinimumSize(screen->window_, screen_pixel_width, screen_pixel_height);
  // Whole-number scaling of single pixels: nearest, never smoothed.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  screen->renderer_ = SDL_CreateRenderer(screen->window_, -1, 0);
  if (screen->renderer_ == nullptr) return nullptr;
  // SDL reads the scaling hint when a texture is created, so it has to be set before this call.
  // The format holds a pixel as 0xRRGGBB in 32 bits, just as paint_cell() writes it.
  screen->texture_ = SDL_CreateTexture(screen->renderer_, SDL_PIXELFORMAT_RGB888,
                                       SDL_TEXTUREACCESS_STREAMING, screen_pixel_width,
                                       screen_pixel_height);
  if (screen->texture_ == nullptr) return nullptr;
  screen->pixels_.assign(static_cast<std::size_t>(screen_pixel_width * screen_pixel_height), 0);
  // Sound is optional: if it fails, audio_ stays 0 and the bell flashes instead. A dump file that
  // cannot be opened likewise leaves the window working, without a dump.
  screen->open_audio();
  if (dump_path != nullptr && *dump_path != '\0') screen->dump_ = std::fopen(dump_path, "we");
  screen->resized();
  return screen;
}

ScreenWindow::~ScreenWindow() {
  if (dump_ != nullptr) std::fclose(dump_);
  if (audio_ != 0) SDL_CloseAudioDevice(audio_);
  // The texture belongs to the renderer and the renderer to the window, so they are destroyed in
  // that order.
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
}

void ScreenWindow::open_audio() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  SDL_AudioSpec wanted{};
  wanted.freq = tone_rate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = 512;
  // With no callback in `wanted`, SDL plays what SDL_QueueAudio() is given, and silence when the
  // queue is empty.
  audio_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
  if (audio_ == 0) return;
  // Whole-number division gives 3307 samples, and 13 samples for each half wave, so the tone
  // really sounds at about 848 Hz.
  const int samples = tone_rate * tone_milliseconds / 1000;
  const int half_wave = tone_rate / tone_hertz / 2;
  tone_.resize(static_cast<std::size_t>(samples));
  for (int i = 0; i < samples; ++i) {
    tone_[static_cast<std::size_t>(i)] = (i / half_wave) % 2 == 0 ? tone_level : -tone_level;
  }
  // A device opens paused; without this call the queued tones would never be heard.
  SDL_PauseAudioDevice(audio_, 0);
}

void ScreenWindow::set_grid(const ScreenGrid& grid, Clock::time_point now) {
  // A cursor that moved or changed its shape shows at once.
  if (grid.cursor_row != grid_.cursor_row || grid.cursor_column != grid_.cursor_column ||
      grid.cursor_shape != grid_.cursor_shape) {
    cursor_epoch_ = now;
  }
  grid_ = grid;
}

void ScreenWindow::ring(Clock::time_point now) {
  ++bells_;
  if (audio_ != 0) {
    // Tones queue up behind one another: three quick rings sound for about 450 ms.
    SDL_QueueAudio(audio_, tone_.data(), static_cast<Uint32>(tone_.size() * sizeof(std::int16_t)));
  } else {
    flash_until_ = now + flash_time;
  }
}

void ScreenWindow::resized() {
  int width = 0;
  int height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  placement_ = place_screen(width, height);
  // Makes the next update() present a frame even if no cell has changed, since the picture may
  // have moved or grown.
  layout_changed_ = true;
}

bool ScreenWindow::cursor_on(Clock::time_point now) const {
  if (grid_.cursor_shape == CursorShape::hidden) return false;
  // Dividing two durations gives a whole number of half periods: 500 ms after the cursor moved
  // that is 2, an even phase, so it is on.
  return ((now - cursor_epoch_) / cursor_half_period) % 2 == 0;
}

bool ScreenWindow::text_on(Clock::time_point now) const {
  return (now.time_since_epoch() / text_half_period) % 2 == 0;
}

CellLook ScreenWindow::look_of(int index, Clock::time_point now) const {
  CellLook look;
  look.cell = grid_.cells[static_cast<std::size_t>(index)];
  look.text_visible = !blinks(look.cell.attribute) || text_on(now);
  const std::size_t cursor = ScreenGrid::index(grid_.cursor_row, grid_.cursor_column);
  if (static_cast<std::size_t>(index) == cursor && cursor_on(now)) {
    look.cursor = grid_.cursor_shape;
  }
  return look;
}

void ScreenWindow::update(Clock::time_point now) {
  // The cells whose look changed, and the rectangle of cells they span.
  int first_row = screen_height;
  int last_row = -1;
  int first_column = screen_width;
  int last_column = -1;
  for (int index = 0; index < screen_width * screen_height; ++index) {
    const CellLook look = look_of(index, now);
    auto& drawn = drawn_[static_cast<std::size_t>(index)];
    // Until the first pass is complete drawn_ says nothing about pixels_, so every cell is painted
    // then, whatever its look.
    if (drawn_valid_ && drawn == look) continue;
    drawn = look;
    const int row = index / screen_width;
    const int column = index % screen_width;
    paint_cell(look, pixels_, screen_pixel_width, column * glyph_width, row * glyph_height);
    first_row = std::min(first_row, row);
    last_row = std::max(last_row, row);
    first_column = std::min(first_column, column);
    last_column = std::max(last_column, column);
  }
  drawn_valid_ = true;
  const bool flash = flashing(now);
  // When a flash has run out, flash_shown_ is still true, and this difference brings the one extra
  // frame that removes it.
  if (last_row < 0 && !layout_changed_ && flash == flash_shown_) return;

  if (last_row >= 0) {
    const SDL_Rect cells{first_column * glyph_width, first_row * glyph_height,
                         (last_column - first_column + 1) * glyph_width,
                         (last_row - first_row + 1) * glyph_height};
    // The rectangle is cut out of the full picture: it starts at its first pixel, for x 80 and y
    // 48 at 48 * 640 + 80 = 30800, and the pitch stays that of a whole 640-pixel line, in bytes.
    const std::uint32_t* start =
        pixels_.data() + static_cast<std::size_t>(cells.y * screen_pixel_width + cells.x);
    SDL_UpdateTexture(texture_, &cells, start, screen_pixel_width * 4);
  }
  // SDL does not keep the back buffer's contents after a present, so bars and picture are drawn
  // anew even if one cell changed.
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  const SDL_Rect target{placement_.x, placement_.y, placement_.width, placement_.height};
  SDL_RenderCopy(renderer_, texture_, nullptr, &target);
  if (flash) {
    // The bell without a sound device: the screen lights up for a moment.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    // Half-transparent white goes over the finished picture, not into pixels_ or the texture, so
    // the next frame without it restores the screen.
    SDL_SetRenderDrawColor(renderer_, 255, 255, 255, 128);
    SDL_RenderFillRect(renderer_, &target);
  }
  SDL_RenderPresent(renderer_);
  layout_changed_ = false;
  // Set before dump_frame(), which reports flash_shown_ as the state of this frame.
  flash_shown_ = flash;
  dump_frame(now);
}

int ScreenWindow::milliseconds_to_next_change(Clock::time_point now) const {
  Clock::duration wait = Clock::duration::max();
  if (grid_.cursor_shape != CursorShape::hidden) {
    const auto since = now - cursor_epoch_;
    // 500 ms after the cursor moved, 40 ms of the current half period have gone, so 190 ms remain.
    wait = cursor_half_period - since % cursor_half_period;
  }
  // Text phases count only while some cell blinks; otherwise a still screen would wake the caller
  // for nothing.
  if (std::any_of(grid_.cells.begin(), grid_.cells.end(),
                  [](Cell cell) { return blinks(cell.attribute); })) {
    const auto since = now.time_since_epoch();
    wait = std::min<Clock::duration>(wait, text_half_period - since % text_half_period);
  }
  // A flash that is over but still on the screen makes this negative, which becomes 0 below:
  // update at once.
  if (flashing(now) || flash_shown_) wait = std::min<Clock::duration>(wait, flash_until_ - now);
  // Nothing will change by itself, and -1 tells the caller so.
  if (wait == Clock::duration::max()) return -1;
  // Rounded up, since a wait rounded down would end just before the change and find nothing to
  // draw.
  const auto ms = std::chrono::ceil<Milliseconds>(wait).count();
  return static_cast<int>(std::max<decltype(ms)>(ms, 0));
}

void ScreenWindow::dump_frame(Clock::time_point now) {
  if (dump_ == nullptr) return;
  FrameFacts facts;
  facts.number = ++frames_;
  SDL_GetWindowSize(window_, &facts.window_width, &facts.window_height);
  facts.placement = placement_;
  facts.window_id = x11_window_id(window_);
  facts.cursor_on = cursor_on(now);
  facts.bells = bells_;
  facts.tone = audio_ != 0;
  facts.flash_on = flash_shown_;
  const ByteString text = frame_dump(facts, grid_);
  std::fwrite(text.data(), 1, text.size(), dump_);
  // Flushed after each frame, so that a test reading the file meanwhile finds the frame just
  // presented.
  std::fflush(dump_);
}

}  // namespace quilby::window
