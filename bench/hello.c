/* The start-up peer: a static C program that writes one line. */
#include <unistd.h>

int main(void) {
  static const char text[] = "hello\r\n";
  return write(1, text, sizeof text - 1) == (ssize_t)(sizeof text - 1) ? 0 : 1;
}
