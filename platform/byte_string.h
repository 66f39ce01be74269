// ByteString: the program's growable strings of bytes (the frames sent to a
// terminal, the answers of the command line). A std::basic_string over an
// allocator of the program's own: the C++ library compiles the members of
// std::string into its own binary (and the compiler then calls them there),
// which the shipped programs are linked without (cmake/shipped_link.cmake);
// a string of any other allocator is compiled whole from the headers, on
// every compiler and library version.
#pragma once

#include <cstddef>
#include <new>
#include <string>

namespace quilby {

// Memory from operator new, as std::allocator's.
template <class T>
struct ProgramAllocator {
  using value_type = T;

  ProgramAllocator() = default;
  template <class U>
  constexpr ProgramAllocator(const ProgramAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) { return static_cast<T*>(::operator new(count * sizeof(T))); }
  // Unsized: clang before 19 has no sized delete unless asked.
  void deallocate(T* memory, std::size_t) noexcept { ::operator delete(memory); }

  friend bool operator==(ProgramAllocator, ProgramAllocator) noexcept { return true; }
};

using ByteString = std::basic_string<char, std::char_traits<char>, ProgramAllocator<char>>;

}  // namespace quilby
