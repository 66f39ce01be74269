/* The start-up peers: a C program that writes one line, linked statically
   and, as distributions link quilby, against the C library at run time. */
#include <unistd.h>

int main(void) {
  static const char text[] = "hello\r\n";
  return write(1, text, sizeof text - 1) == (ssize_t)(sizeof text - 1) ? 0 : 1;
}
