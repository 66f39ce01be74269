# Run after the program is linked (cmake -P), on an ELF target: the program
# needs the C library alone at run time, and none of the C++ library's
# exception machinery is linked into it, which would come back with a throw,
# a function-local static that needs a lock (__cxa_guard_acquire) or the
# library's own operator new, and would cost every start its static
# constructor, its emergency pool and the dynamic loader's work on more
# symbols.
#   cmake -DREADELF=readelf -DPROGRAM=quilby -P check_run_time.cmake
execute_process(COMMAND ${READELF} -sW ${PROGRAM} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${READELF} could not read ${PROGRAM}")
endif()
string(REGEX MATCHALL "[^\n]* (__cxa_allocate_exception|__cxa_throw|__gxx_personality_v0|_Unwind_RaiseException|__cxa_guard_acquire|__cxa_demangle)\n"
       machinery "${symbols}")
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
  if(NOT library MATCHES "^libc\\.so")
    list(APPEND needed ${library})
  endif()
endforeach()
if(needed)
  message(FATAL_ERROR "${PROGRAM} needs more than the C library at run time: ${needed}")
endif()
