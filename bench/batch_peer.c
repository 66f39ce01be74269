/* A tight C program that does the batch job of quilby with the C library:
   entries split at carriage returns, strtof, floorf and snprintf, and a large
   output buffer. The throughput benchmark measures quilby beside it. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char out[1 << 16];
static size_t used;

/* A write may take only part of the buffer, so it repeats from the first unsent byte. An error
   ends the program with status 1. */
static void flush_out(void) {
  size_t done = 0;
  while (done < used) {
    ssize_t n = write(1, out + done, used - done);
    if (n <= 0) exit(1);
    done += (size_t)n;
  }
  used = 0;
}

/* Flushes first when the text would not fit, so length must not exceed the size of out itself. */
static void put(const char *text, size_t length) {
  if (used + length > sizeof out) flush_out();
  memcpy(out + used, text, length);
  used += length;
}

int main(void) {
  static const char title[] = "CONVERTS HOURS IN DECIMAL TO HOURS, MINUTES, SECONDS.   TRYMEL\r\n\r\n";
  static const char prompt[] = "Enter hours as decimal: ";
  static char in[1 << 16];
  char line[256];
  size_t length = 0;
  put(title, sizeof title - 1);
  put(prompt, sizeof prompt - 1);
  for (;;) {
    ssize_t n = read(0, in, sizeof in);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      char c = in[i];
      if (c == '\n') continue;
      if (c != '\r') {
        /* Characters past the 255th are dropped, leaving room for the terminator. The line and its
           length outlive each read, so an entry may span two blocks. */
        if (length < 255) line[length++] = c;
        continue;
      }
      line[length] = '\0';
      put(line, length);
      put("\r\n", 2);
      char *end;
      float hours = strtof(line, &end);
      length = 0;
      /* An empty line passes as 0, because strtof leaves end at the terminator; "abc" stops at its
         first letter and is refused. */
      if (*end != '\0') {
        put("\r\nRedo from start\r\n", 19);
        put(prompt, sizeof prompt - 1);
        continue;
      }
      /* For -1E-10 the fraction rounds to 1, so the line shows -1 hours, 60 minutes and 0 seconds. */
      float fraction = hours - floorf(hours);
      float whole = hours - fraction;
      float minutes = fraction * 60.0f;
      float minutes_fraction = minutes - floorf(minutes);
      float whole_minutes = minutes - minutes_fraction;
      float seconds = minutes_fraction * 60.0f;
      char result[160];
      int size = snprintf(result, sizeof result,
                          "\r\n                            %.7g HOURS,   %.7g MINUTES,   %.7g SECONDS\r\n\r\n",
                          (double)whole, (double)whole_minutes, (double)seconds);
      put(result, (size_t)size);
      put(prompt, sizeof prompt - 1);
    }
  }
  put("\r\nInput past end of file\r\n", 26);
  flush_out();
  return 0;
}
