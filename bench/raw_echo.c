/* The keystroke peer: raw mode, then every byte straight back; Backspace
   rubs out. Says "ready" once it waits for keys. */
#include <termios.h>
#include <unistd.h>

int main(void) {
  struct termios settings;
  char byte = 0;
  if (tcgetattr(0, &settings) != 0) return 1;
  cfmakeraw(&settings);
  tcsetattr(0, TCSANOW, &settings);
  if (write(1, "ready", 5) != 5) return 1;
  while (read(0, &byte, 1) == 1) {
    if (byte == 127) {
      if (write(1, "\b \b", 3) != 3) return 1;
    } else if (write(1, &byte, 1) != 1) {
      return 1;
    }
  }
  return 0;
}
