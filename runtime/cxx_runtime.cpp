// What the program takes from the C++ library at run time, written over the
// C library: operator new and delete over malloc and free, the calls that
// the library's containers and strings make when a check fails, and the
// monotonic clock. The shipped programs are linked without the C++ library
// (cmake/shipped_link.cmake): everything else they use of it is in its
// headers, and a use of anything more fails their link.
//
// The program is built without exceptions, so each of those failures ends
// the process anyway. Written here, they end it with one line on standard
// error and abort(), and the exception machinery (the unwinder, the
// emergency pool that a static constructor allocates before main, the
// demangler of the default terminate handler) is never linked in: a shorter
// start, fewer pages and fewer symbols for the dynamic loader.
//
// Linked into the shipped programs alone: the tests, which throw through
// the core, and the sanitizer builds, whose run-time brings its own operator
// new, keep the library's.
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// One line on standard error, written at once: no buffer, no allocation.
void report(const char* what) {
  const char* const parts[] = {"quilby: ", what, "\n"};
  for (const char* part : parts) {
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, part, std::strlen(part));
  }
}

[[noreturn]] void fail(const char* what) {
  report(what);
  std::abort();
}

void* allocate(std::size_t size) {
  // malloc(0) may give a null pointer; new gives a distinct object.
  if (void* memory = std::malloc(size != 0 ? size : 1)) return memory;
  fail("out of memory");
}

void* allocate(std::size_t size, std::align_val_t alignment) {
  // aligned_alloc takes a size that is a multiple of the alignment.
  const auto align = static_cast<std::size_t>(alignment);
  if (size > SIZE_MAX - align) fail("out of memory");
  const std::size_t rounded = size == 0 ? align : (size + align - 1) / align * align;
  if (void* memory = std::aligned_alloc(align, rounded)) return memory;
  fail("out of memory");
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return allocate(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocate(size, alignment); }

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }

// The library's calls for a failed check: a string or container grown past
// its largest size, a position past its end, a null string. Their
// headers declare them first, so "noreturn" is spelled as they spell it:
// clang takes [[noreturn]] on a first declaration alone.
namespace std {
__attribute__((__noreturn__)) void __throw_bad_alloc() { fail("out of memory"); }
__attribute__((__noreturn__)) void __throw_bad_array_new_length() { fail("out of memory"); }
__attribute__((__noreturn__)) void __throw_length_error(const char* what) { fail(what); }
__attribute__((__noreturn__)) void __throw_logic_error(const char* what) { fail(what); }
__attribute__((__noreturn__)) void __throw_out_of_range(const char* what) { fail(what); }
// The format's arguments are left out: the line names the check that failed.
__attribute__((__noreturn__)) void __throw_out_of_range_fmt(const char* format, ...) { fail(format); }
// A failed precondition check of the library's headers (their assertions,
// which newer compilers turn on in an unoptimised build).
__attribute__((__noreturn__)) void __glibcxx_assert_fail(const char*, int, const char*,
                                                         const char* condition) noexcept {
  fail(condition);
}
}  // namespace std

// The clock of every deadline, timeout and frame time: CLOCK_MONOTONIC, as
// the library reads it.
std::chrono::steady_clock::time_point std::chrono::steady_clock::now() noexcept {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return time_point(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
}
