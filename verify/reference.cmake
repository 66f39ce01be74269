# The independent references of the number conversions, shared by the
# verification program and the fuzz targets.
if(NOT TARGET quilby_reference)
  add_library(quilby_reference STATIC
    ${CMAKE_CURRENT_LIST_DIR}/format_reference.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parse_reference.cpp
    ${CMAKE_CURRENT_LIST_DIR}/exact_powers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/random_texts.cpp)
  target_include_directories(quilby_reference PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(quilby_reference PRIVATE ${QUILBY_WARNINGS})
endif()
