/* A fault-injection library for the end-to-end tests, loaded with
 * LD_PRELOAD. It makes chosen calls of read, write and open fail or come
 * back short, as a stream or a device may do, so that the tests see how the
 * real program copes.
 *
 * QUILBY_FAULTS holds rules separated by commas, each
 *     call:target:when:fault
 * call    read, write, open, or thread (pthread_create)
 * target  the descriptor (read, write), the path (open), 0 (thread)
 * when    N, the Nth such call on that target; N+, every one from the Nth on
 * fault   EINTR, EAGAIN, EIO, ENOSPC, EISDIR, ENOENT, ENXIO: the call fails
 *         with that errno and does nothing; short: read or write takes half
 *         of what it was given (at least one byte); zero: write takes no
 *         byte and reports no failure (returns 0)
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

enum { max_rules = 16, max_path = 256 };
enum call { call_read, call_write, call_open, call_thread };
enum { fault_short = -1, fault_zero = -2 };

struct rule {
  enum call call;
  int fd;
  char path[max_path];
  long first;
  int every_after; /* the rule holds from `first` on */
  int fault;       /* an errno, or fault_short */
  long seen;       /* calls on this target so far */
};

static struct rule rules[max_rules];
static int rule_count = -1;

static int fault_of(const char* name) {
  static const struct { const char* name; int value; } names[] = {
      {"EINTR", EINTR}, {"EAGAIN", EAGAIN}, {"EIO", EIO},       {"ENOSPC", ENOSPC},
      {"EISDIR", EISDIR}, {"ENOENT", ENOENT}, {"ENXIO", ENXIO}, {"short", fault_short},
      {"zero", fault_zero},
  };
  for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
    if (strcmp(name, names[i].name) == 0) return names[i].value;
  }
  return 0;
}

static void load_rules(void) {
  if (rule_count >= 0) return;
  rule_count = 0;
  const char* text = getenv("QUILBY_FAULTS");
  if (text == NULL) return;
  char copy[1024];
  strncpy(copy, text, sizeof copy - 1);
  copy[sizeof copy - 1] = '\0';
  char* save = NULL;
  for (char* item = strtok_r(copy, ",", &save); item != NULL && rule_count < max_rules;
       item = strtok_r(NULL, ",", &save)) {
    char* parts[4];
    char* inner = NULL;
    int n = 0;
    for (char* p = strtok_r(item, ":", &inner); p != NULL && n < 4; p = strtok_r(NULL, ":", &inner)) {
      parts[n++] = p;
    }
    if (n != 4) continue;
    struct rule* r = &rules[rule_count];
    memset(r, 0, sizeof *r);
    if (strcmp(parts[0], "read") == 0) {
      r->call = call_read;
    } else if (strcmp(parts[0], "write") == 0) {
      r->call = call_write;
    } else if (strcmp(parts[0], "open") == 0) {
      r->call = call_open;
    } else if (strcmp(parts[0], "thread") == 0) {
      r->call = call_thread;
    } else {
      continue;
    }
    if (r->call == call_open) {
      strncpy(r->path, parts[1], max_path - 1);
    } else {
      r->fd = atoi(parts[1]);
    }
    r->first = atol(parts[2]);
    r->every_after = strchr(parts[2], '+') != NULL;
    r->fault = fault_of(parts[3]);
    if (r->fault != 0) ++rule_count;
  }
}

/* The fault for this call, or 0. Every rule on the target counts the call. */
static int fault_for(enum call call, int fd, const char* path) {
  load_rules();
  int fault = 0;
  for (int i = 0; i < rule_count; ++i) {
    struct rule* r = &rules[i];
    if (r->call != call) continue;
    if (call == call_open ? (path == NULL || strcmp(path, r->path) != 0) : r->fd != fd) continue;
    const long n = ++r->seen;
    if (fault == 0 && (n == r->first || (r->every_after && n > r->first))) fault = r->fault;
  }
  return fault;
}

static size_t shortened(size_t count) { return count > 1 ? count / 2 : count; }

ssize_t write(int fd, const void* bytes, size_t count) {
  static ssize_t (*real)(int, const void*, size_t);
  if (real == NULL) real = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  const int fault = fault_for(call_write, fd, NULL);
  if (fault == fault_short) return real(fd, bytes, shortened(count));
  if (fault == fault_zero) return 0;
  if (fault != 0) {
    errno = fault;
    return -1;
  }
  return real(fd, bytes, count);
}

ssize_t read(int fd, void* buffer, size_t count) {
  static ssize_t (*real)(int, void*, size_t);
  if (real == NULL) real = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
  const int fault = fault_for(call_read, fd, NULL);
  if (fault == fault_short) return real(fd, buffer, shortened(count));
  if (fault == fault_zero) return real(fd, buffer, count);
  if (fault != 0) {
    errno = fault;
    return -1;
  }
  return real(fd, buffer, count);
}

static int open_with(const char* name, const char* path, int flags, mode_t mode) {
  int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, name);
  const int fault = fault_for(call_open, -1, path);
  if (fault > 0) {
    errno = fault;
    return -1;
  }
  return real(path, flags, mode);
}

#define OPEN_MODE(flags, mode)                  \
  mode_t mode = 0;                              \
  if ((flags) & (O_CREAT | O_TMPFILE)) {        \
    va_list arguments;                          \
    va_start(arguments, flags);                 \
    mode = (mode_t)va_arg(arguments, int);      \
    va_end(arguments);                          \
  }

int open(const char* path, int flags, ...) {
  OPEN_MODE(flags, mode)
  return open_with("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  OPEN_MODE(flags, mode)
  return open_with("open64", path, flags, mode);
}

/* A thread that cannot be made, as under a process limit: the call fails
 * with the rule's errno and starts nothing. */
int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*entry)(void*),
                   void* argument) {
  static int (*real)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  if (real == NULL) {
    real = (int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*))dlsym(
        RTLD_NEXT, "pthread_create");
  }
  const int fault = fault_for(call_thread, 0, NULL);
  if (fault > 0) return fault;
  return real(thread, attributes, entry, argument);
}
