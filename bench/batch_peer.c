/* An exact C program that does the batch job of quilby with the C library:
   entries split at carriage returns and read by the peers' shared reading
   (peer_entry.h), numbers by strtof, the whole part by floorf, the number
   texts from snprintf's correctly rounded digits (an exact half, which
   quilby rounds up, told by the exact digits), quilby's bytes, and a large
   output buffer. The benchmark checks its output against quilby's before it
   times it. */
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "peer_entry.h"

static char out[1 << 20];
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

static void put(const void *text, size_t length) {
  if (used + length > sizeof out) flush_out();
  memcpy(out + used, text, length);
  used += length;
}

static void put_text(const char *text) { put(text, strlen(text)); }

/* The text of a Single and its blank: the sign position, then the exact
   value rounded to 7 significant digits, a half up, in fixed notation or
   in exponent notation. */
static size_t number_text(float value, char *text) {
  size_t length = 0;
  text[length++] = signbit(value) && value != 0 ? '-' : ' ';
  const double magnitude = fabs((double)value);
  if (magnitude == 0) {
    text[length++] = '0';
    text[length++] = ' ';
    return length;
  }
  /* Nine digits, correctly rounded: the eighth and ninth tell the seventh's
     rounding, except near a half ("50"), which the exact digits decide. */
  char wide[40];
  snprintf(wide, sizeof wide, "%.8e", magnitude);
  char digits[8];
  digits[0] = wide[0];
  memcpy(digits + 1, wide + 2, 6);
  int point = atoi(wide + 11) + 1;
  int up = wide[8] >= '5';
  if (wide[8] == '5' && wide[9] == '0') {
    char exact[160];
    snprintf(exact, sizeof exact, "%.120e", magnitude);
    /* A half or more of the seventh digit's unit: an eighth digit of 5 or
       more, whatever follows it. */
    up = exact[8] >= '5';
  }
  if (up) {
    int i = 6;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i < 0) {
      digits[0] = '1';
      ++point;
    } else {
      ++digits[i];
    }
  }
  int n = 7;
  while (n > 1 && digits[n - 1] == '0') --n;
  const int p = point;
  if (p <= 7 && n - p <= 7) {
    if (p <= 0) {
      text[length++] = '.';
      for (int i = p; i < 0; ++i) text[length++] = '0';
      for (int i = 0; i < n; ++i) text[length++] = digits[i];
    } else if (p >= n) {
      for (int i = 0; i < n; ++i) text[length++] = digits[i];
      for (int i = n; i < p; ++i) text[length++] = '0';
    } else {
      for (int i = 0; i < p; ++i) text[length++] = digits[i];
      text[length++] = '.';
      for (int i = p; i < n; ++i) text[length++] = digits[i];
    }
  } else {
    text[length++] = digits[0];
    if (n > 1) text[length++] = '.';
    for (int i = 1; i < n; ++i) text[length++] = digits[i];
    length += (size_t)snprintf(text + length, 8, "E%+03d", p - 1);
  }
  text[length++] = ' ';
  return length;
}

/* One print item on a line of 80 columns: a new line first when it does
   not fit in what is left, unless the line is empty. */
static int column;

static void item(const char *text, size_t length) {
  if ((int)length > 80 - column && column != 0) {
    put("\r\n", 2);
    column = 0;
  }
  put(text, length);
  column += (int)length;
}

static void result_line(float hours) {
  float fraction = hours - floorf(hours);
  float whole = hours - fraction;
  float minutes = fraction * 60.0f;
  float minutes_fraction = minutes - floorf(minutes);
  float whole_minutes = minutes - minutes_fraction;
  float seconds = minutes_fraction * 60.0f;
  char number[24];
  put_text("\r\n                            ");
  column = 28;
  item(number, number_text(whole, number));
  item("HOURS,  ", 8);
  item(number, number_text(whole_minutes, number));
  item("MINUTES,  ", 10);
  item(number, number_text(seconds, number));
  item("SECONDS", 7);
  put("\r\n\r\n", 4);
}

static void entry(const unsigned char *typed, size_t length) {
  unsigned char kept[256];
  if (length > 255) {
    size_t bells = 0;
    length = peer_keep_line(typed, length, kept, &bells);
    typed = kept;
    for (size_t i = 0; i < bells; ++i) put("\a", 1);
  }
  put(typed, length);
  put("\r\n", 2);
  struct peer_number number;
  peer_read(typed, length, &number);
  if (number.type_mismatch) {
    put_text("\r\nType mismatch\r\nRedo from start\r\n");
    return;
  }
  float hours = (float)number.value;
  if (!number.exact) {
    hours = strtof(number.text, NULL);
    if (isinf(hours)) {
      put_text("\r\nOverflow\r\nRedo from start\r\n");
      return;
    }
    if (number.negative) hours = -hours;
  }
  if (!number.rest_plain) {
    put_text("\r\nRedo from start\r\n");
    return;
  }
  result_line(hours);
}

int main(void) {
  static const char prompt[] = "Enter hours as decimal: ";
  static unsigned char in[1 << 16];
  static unsigned char line[1 << 16];
  size_t length = 0;
  put_text("CONVERTS HOURS IN DECIMAL TO HOURS, MINUTES, SECONDS.   TRYMEL\r\n\r\n");
  put_text(prompt);
  for (;;) {
    ssize_t n = read(0, in, sizeof in);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      unsigned char c = in[i];
      if (c == '\n') continue;
      if (c != '\r') {
        if (length < sizeof line) line[length++] = c;
        continue;
      }
      entry(line, length);
      length = 0;
      put_text(prompt);
    }
  }
  put_text("\r\nInput past end of file in line 10 of module QUILBY   at address 1A2B:0050\r\n");
  flush_out();
  return 0;
}
