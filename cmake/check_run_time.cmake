# Run after the program is linked (cmake -P), on an ELF target: the program
# needs the C library alone at run time (nothing at all when it is linked
# statically, LINKAGE=STATIC; NEEDS, a regular expression, names the other
# shared libraries that it may need, as SDL for the window), and none of the
# C++ library's exception machinery is linked into it, which would come back with a throw,
# a function-local static that needs a lock (__cxa_guard_acquire) or the
# library's own operator new, and would cost every start its static
# constructor, its emergency pool and the dynamic loader's work on more
# symbols.
#   cmake -DREADELF=readelf -DPROGRAM=quilby -DLINKAGE=DYNAMIC [-DNEEDS=regex] -P check_run_time.cmake
execute_process(COMMAND ${READELF} -sW ${PROGRAM} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${READELF} could not read ${PROGRAM}")
endif()
# A static program has the unwinder of the C library's own thread
# cancellation; the C++ library's calls and personality still must not come.
set(markers "__cxa_allocate_exception|__cxa_throw|__gxx_personality_v0|__cxa_guard_acquire|__cxa_demangle")
if(NOT LINKAGE STREQUAL "STATIC")
  string(APPEND markers "|_Unwind_RaiseException")
endif()
string(REGEX MATCHALL "[^\n]* (${markers})\n" machinery "${symbols}")
foreach(line IN LISTS machinery)
  if(line MATCHES " UND ")
    continue()
  endif()
  string(REGEX REPLACE ".* ([^ \n]+)\n$" "\\1" name "${line}")
  message(FATAL_ERROR "${PROGRAM} has the C++ library's exception machinery linked in (${name})")
endforeach()

execute_process(COMMAND ${READELF} -dW ${PROGRAM} OUTPUT_VARIABLE dynamic)
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[([^]\n]*)\\]" needed_lines "${dynamic}")
set(needed "")
foreach(line IN LISTS needed_lines)
  string(REGEX REPLACE ".*\\[([^]]*)\\]" "\\1" library "${line}")
  if(LINKAGE STREQUAL "STATIC" OR NOT (library MATCHES "^libc\\.so" OR
                                        (NEEDS AND library MATCHES "${NEEDS}")))
    list(APPEND needed ${library})
  endif()
endforeach()
if(needed AND LINKAGE STREQUAL "STATIC")
  message(FATAL_ERROR "${PROGRAM} is to be linked statically, yet needs ${needed} at run time")
elseif(needed)
  message(FATAL_ERROR "${PROGRAM} needs more than the C library at run time: ${needed}")
endif()
