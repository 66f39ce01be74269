/* The peer of the window benchmarks: the least an SDL program does to show
 * a key. It opens a 640x400 window, draws one frame and says so, then for
 * every key press draws one 8x16 glyph into its streaming texture, presents
 * it and says so: "frame N" and "end" lines appended to the file named by
 * QUILBY_WINDOW_DUMP, as quilby-window records its frames. */
#include <SDL.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

enum { width = 640, height = 400, cell_width = 8, cell_height = 16 };

static uint32_t pixels[width * height];

/* A glyph: the letter A of an 8x16 font. */
static const uint8_t glyph[cell_height] = {0x00, 0x00, 0x00, 0x00, 0x18, 0x24, 0x24, 0x42,
                                           0x42, 0x7e, 0x42, 0x42, 0x42, 0x42, 0x00, 0x00};

static void record(FILE* file, unsigned frame) {
  fprintf(file, "frame %u\nend\n", frame);
  fflush(file);
}

int main(void) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("peer", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                        width, height, 0);
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
  SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888,
                                           SDL_TEXTUREACCESS_STREAMING, width, height);
  const char* path = getenv("QUILBY_WINDOW_DUMP");
  FILE* file = fopen(path != NULL ? path : "/dev/null", "w");
  if (window == NULL || renderer == NULL || texture == NULL || file == NULL) return 1;
  SDL_UpdateTexture(texture, NULL, pixels, width * 4);
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, texture, NULL, NULL);
  SDL_RenderPresent(renderer);
  unsigned frame = 1;
  record(file, frame);
  int cell = 0;
  for (;;) {
    SDL_Event event;
    if (SDL_WaitEvent(&event) != 1) continue;
    if (event.type == SDL_QUIT) break;
    if (event.type != SDL_KEYDOWN) continue;
    const int x = (cell % 80) * cell_width;
    const int y = (cell / 80 % 25) * cell_height;
    cell++;
    for (int row = 0; row < cell_height; ++row) {
      for (int column = 0; column < cell_width; ++column) {
        const int set = (glyph[row] >> (cell_width - 1 - column)) & 1;
        pixels[(y + row) * width + x + column] = set ? 0xAAAAAAu : 0u;
      }
    }
    const SDL_Rect rect = {x, y, cell_width, cell_height};
    SDL_UpdateTexture(texture, &rect, pixels + y * width + x, width * 4);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, NULL, NULL);
    SDL_RenderPresent(renderer);
    record(file, ++frame);
  }
  SDL_Quit();
  return 0;
}
