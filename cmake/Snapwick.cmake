# Shared compile settings for every target of the project.

set(SNAPWICK_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)

if(SNAPWICK_SANITIZE)
  add_compile_options(${SNAPWICK_SANITIZER_FLAGS})
  add_link_options(-fsanitize=address,undefined)
endif()

if(SNAPWICK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "SNAPWICK_FUZZ needs clang")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

function(snapwick_target_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-unused-parameter)
  if(SNAPWICK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# snapwick_library(name SOURCES ... DEPS ...)
function(snapwick_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(ARG_SOURCES)
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    snapwick_target_options(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# snapwick_test(name SOURCES ... DEPS ... [LABELS ...])
# One Qt Test executable per area, run offscreen.
function(snapwick_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_DEPS})
  snapwick_target_options(${name})
  # Exports on the rare roads (PNG files) load it; see photodb/ImageFileCodec.h.
  if(TARGET SnapwickImageFiles)
    add_dependencies(${name} SnapwickImageFiles)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    LABELS "${ARG_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SNAPWICK_SOURCE_DIR=${PROJECT_SOURCE_DIR};SNAPWICK_BINARY_DIR=${PROJECT_BINARY_DIR}")
  if(SNAPWICK_TEST_SANITIZED AND TARGET sanitized_tests)
    add_dependencies(sanitized_tests ${name})
    set_property(TEST ${name} APPEND PROPERTY LABELS sanitize)
  endif()
endfunction()

# snapwick_fuzzer(name SOURCES ... DEPS ... MAX_LEN bytes [CORPUS folder])
# MAX_LEN: the longest input the target is given, as large as its format needs
# to reach every branch and no larger: longer inputs only slow each run down.
# CORPUS: its seeds, relative to the current folder ("corpus" when not given).
function(snapwick_fuzzer name)
  cmake_parse_arguments(ARG "" "MAX_LEN;CORPUS" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_MAX_LEN)
    message(FATAL_ERROR "snapwick_fuzzer(${name}): MAX_LEN is required")
  endif()
  if(NOT ARG_CORPUS)
    set(ARG_CORPUS corpus)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  snapwick_target_options(${name})
  # The CI run finds every fuzzer, its seed corpus and its longest input here.
  set_property(GLOBAL APPEND PROPERTY SNAPWICK_FUZZERS
    "${name}|$<TARGET_FILE:${name}>|${CMAKE_CURRENT_SOURCE_DIR}/${ARG_CORPUS}|${ARG_MAX_LEN}")
  if(TARGET fuzzers)
    add_dependencies(fuzzers ${name})
  endif()
endfunction()

# Adds every sub-folder of the current folder that has a CMakeLists.txt.
function(snapwick_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
