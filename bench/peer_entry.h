/* What both batch peers share, in C for both: an entry read as quilby's
   input statement reads it, and the line that the line editor keeps of it.
   The decimal form comes out as at most 18 significant digits and a power
   of ten, as text, for the peer's own conversion (strtof, from_chars); the
   radix forms and zero come out as exact values. What is written for the
   entry, and the number texts, are each peer's own. */
#ifndef QUILBY_BENCH_PEER_ENTRY_H
#define QUILBY_BENCH_PEER_ENTRY_H

#include <stddef.h>
#include <stdint.h>

/* C's casts, in a C++ peer too. */
#ifdef __cplusplus
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wuseless-cast"
#endif

struct peer_number {
  int type_mismatch; /* a suffix that does not fit the number */
  int rest_plain;    /* nothing but blanks after the number and its suffix */
  int negative;
  int exact;     /* the value is `value`; otherwise `text` is to be converted */
  double value;
  char text[40]; /* the digits, 'e' and the power of ten, NUL-ended */
};

static inline int peer_blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

static inline size_t peer_skip_blanks(const unsigned char *line, size_t length, size_t at) {
  while (at < length && peer_blank(line[at])) ++at;
  return at;
}

static inline int peer_radix_digit(unsigned char c, int base) {
  int d = -1;
  if (c >= '0' && c <= '9') d = c - '0';
  else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
  else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
  return d < base ? d : -1;
}

static inline char *peer_put_int(char *out, int value) {
  char digits[12];
  int count = 0;
  unsigned magnitude = value < 0 ? 0u - (unsigned)value : (unsigned)value;
  if (value < 0) *out++ = '-';
  do {
    digits[count++] = (char)('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (count > 0) *out++ = digits[--count];
  return out;
}

/* After the number and its suffix: blanks, then the end of the line. */
static inline int peer_rest(const unsigned char *line, size_t length, size_t at) {
  return peer_skip_blanks(line, length, at) == length;
}

static inline void peer_radix(const unsigned char *line, size_t length, size_t at, struct peer_number *n) {
  int base = 8;
  int negative = 0;
  uint32_t pattern = 0;
  int32_t value;
  if (at < length && (line[at] == 'H' || line[at] == 'h')) {
    base = 16;
    ++at;
  } else if (at < length && (line[at] == 'O' || line[at] == 'o')) {
    ++at;
  }
  if (at < length && (line[at] == '+' || line[at] == '-')) negative = line[at++] == '-';
  for (int d; at < length && (d = peer_radix_digit(line[at], base)) >= 0; ++at) pattern = pattern * (uint32_t)base + (uint32_t)d;
  const uint32_t digits = pattern;
  if (negative) pattern = 0u - pattern;
  const int long_form = at < length && line[at] == '&';
  value = !long_form && pattern >> 16 == 0 ? (int16_t)pattern : (int32_t)pattern;
  n->exact = 1;
  n->value = value;
  n->type_mismatch = 0;
  if (at < length && line[at] == '%') {
    ++at;
    n->type_mismatch = value < -32768 || value > 32767;
  } else if (long_form) {
    ++at;
    const int64_t whole = negative ? -(int64_t)digits : (int64_t)digits;
    n->type_mismatch = whole < INT32_MIN || whole > INT32_MAX;
  } else if (at < length && (line[at] == '!' || line[at] == '#')) {
    ++at;
  }
  n->rest_plain = peer_rest(line, length, at);
}

/* The entry `line` of `length` bytes, read as one Single field. */
static inline void peer_read(const unsigned char *line, size_t length, struct peer_number *n) {
  size_t at = peer_skip_blanks(line, length, 0);
  n->negative = 0;
  n->exact = 0;
  if (at < length && line[at] == '&') {
    peer_radix(line, length, at + 1, n);
    return;
  }
  if (at < length && (line[at] == '+' || line[at] == '-')) n->negative = line[at++] == '-';
  int significant = 0, any_digit = 0, point = 0, exponent_seen = 0;
  int magnitude = 0; /* 10^magnitude is the place of the first significant digit, plus one */
  uint64_t whole = 0; /* the digits as a whole number, held at 2^40 */
  char *digits = n->text;
  for (;; ++at) {
    at = peer_skip_blanks(line, length, at);
    if (at == length) break;
    const unsigned char c = line[at];
    if (c >= '0' && c <= '9') {
      any_digit = 1;
      if (whole < (UINT64_C(1) << 40)) whole = whole * 10 + (uint64_t)(c - '0');
      if (c == '0' && significant == 0) {
        if (point) --magnitude;
        continue;
      }
      if (significant < 18) digits[significant] = (char)c;
      ++significant;
      if (!point) ++magnitude;
      continue;
    }
    if (c == '.' && !point) {
      point = 1;
      continue;
    }
    if (c == '.' && !any_digit) ++at;
    break;
  }
  int exponent = 0, exponent_negative = 0;
  if (at < length && (line[at] == 'E' || line[at] == 'e' || line[at] == 'D' || line[at] == 'd')) {
    exponent_seen = 1;
    at = peer_skip_blanks(line, length, at + 1);
    if (at < length && (line[at] == '+' || line[at] == '-')) exponent_negative = line[at++] == '-';
    for (;; ++at) {
      at = peer_skip_blanks(line, length, at);
      if (at == length || line[at] < '0' || line[at] > '9') break;
      exponent = exponent * 10 + (line[at] - '0');
      if (exponent > 32767) exponent = 32767;
    }
  }
  at = peer_skip_blanks(line, length, at);
  n->type_mismatch = 0;
  const int written_whole = any_digit && !point && !exponent_seen;
  const int64_t signed_whole = n->negative ? -(int64_t)whole : (int64_t)whole;
  if (at < length && line[at] == '%') {
    ++at;
    n->type_mismatch = !written_whole || signed_whole < -32768 || signed_whole > 32767;
  } else if (at < length && line[at] == '&') {
    ++at;
    n->type_mismatch = !written_whole || signed_whole < INT32_MIN || signed_whole > INT32_MAX;
  } else if (at < length && (line[at] == '!' || line[at] == '#')) {
    ++at;
  }
  n->rest_plain = peer_rest(line, length, at);
  if (significant == 0) {
    n->exact = 1;
    n->value = 0;
    n->negative = 0;
  } else {
    const int kept = significant < 18 ? significant : 18;
    /* The power of the last kept digit, within the limits of the power of
       the 18 digits' whole number. */
    int power = magnitude + (exponent_negative ? -exponent : exponent) - 18;
    power = power < -346 ? -346 : power > 314 ? 314 : power;
    char *end = digits + kept;
    *end++ = 'e';
    end = peer_put_int(end, power + 18 - kept);
    *end = '\0';
  }
}

/* The bells of an entry, and how much of it the line keeps: the editor puts
   the typed bytes into the line in runs of 16, and a run that would make
   the line longer than 255 bytes is refused with the bell. For an entry of
   more than 255 bytes: `kept` gets the kept bytes. */
static inline size_t peer_keep_line(const unsigned char *typed, size_t length, unsigned char *kept, size_t *bells) {
  size_t kept_length = 0;
  *bells = 0;
  for (size_t at = 0; at < length; at += 16) {
    const size_t run = length - at < 16 ? length - at : 16;
    if (kept_length + run > 255) {
      ++*bells;
      continue;
    }
    for (size_t i = 0; i < run; ++i) kept[kept_length + i] = typed[at + i];
    kept_length += run;
  }
  return kept_length;
}

#endif
