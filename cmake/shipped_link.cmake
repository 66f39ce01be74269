# How quilby and quilby-window are linked as they are shipped: without the
# C++ library. The little that the programs take from it at run time
# (operator new and delete, the failure calls of its containers, the
# monotonic clock) is the program's own, over the C library
# (runtime/cxx_runtime.cpp); everything else they use of the C++ library
# is in its headers. So a use of any function that the C++ library keeps
# out of line, whichever compiler and library version brings it, fails the
# link, instead of bringing the library's exception machinery, its static
# constructors and its demangler into every start.
#
# The C++ driver leaves the library out when asked (-nostdlib++: clang, and
# GCC from 13 on); GCC before 13 links through its C driver instead, which
# differs from the C++ one only by the C++ library and the maths library.
include(CheckLinkerFlag)
check_linker_flag(CXX -nostdlib++ QUILBY_LINKER_NOSTDLIBXX)
if(NOT QUILBY_LINKER_NOSTDLIBXX AND NOT
   (CMAKE_C_COMPILER_ID STREQUAL CMAKE_CXX_COMPILER_ID AND
    CMAKE_C_COMPILER_VERSION VERSION_EQUAL CMAKE_CXX_COMPILER_VERSION))
  message(FATAL_ERROR "${CMAKE_CXX_COMPILER} cannot link without the C++ library (-nostdlib++), "
          "and the C compiler ${CMAKE_C_COMPILER}, which could, is not of the same version: "
          "set CMAKE_C_COMPILER to the C compiler of the same release")
endif()
# Linking C++ objects through the C driver, CMake names the C++ driver's
# own libraries on the command line: all but the C++ library.
list(REMOVE_ITEM CMAKE_CXX_IMPLICIT_LINK_LIBRARIES stdc++)

# quilby_link_as_shipped(target STATIC|DYNAMIC [NEEDS regex]): links the
# target as shipped, and has each link checked (cmake/check_run_time.cmake);
# NEEDS names the shared libraries beside the C library that it may need.
function(quilby_link_as_shipped name linkage)
  cmake_parse_arguments(PARSE_ARGV 2 shipped "" "NEEDS" "")
  target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/runtime/cxx_runtime.cpp)
  if(QUILBY_LINKER_NOSTDLIBXX)
    target_link_options(${name} PRIVATE -nostdlib++)
  else()
    set_target_properties(${name} PROPERTIES LINKER_LANGUAGE C)
  endif()
  if(linkage STREQUAL "STATIC")
    # -static-pie alone: with -static-libgcc beside it the driver of GCC 12
    # links the start code of a static program against the shared C
    # library, which crashes at the first call into it.
    target_link_options(${name} PRIVATE -static-pie)
  else()
    # The maths library that the C++ driver adds is linked only if needed.
    target_link_options(${name} PRIVATE -static-libgcc -Wl,--as-needed)
  endif()
  if(CMAKE_READELF AND CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -DREADELF=${CMAKE_READELF} -DPROGRAM=$<TARGET_FILE:${name}>
              -DLINKAGE=${linkage} "-DNEEDS=${shipped_NEEDS}"
              -P ${PROJECT_SOURCE_DIR}/cmake/check_run_time.cmake
      VERBATIM)
  endif()
endfunction()
