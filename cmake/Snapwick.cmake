# Shared compile settings for every target of the project.

# lld links the tests several times faster than the default linker (0.6 s
# instead of 2.9 s for the whole-program test).
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld SNAPWICK_HAVE_LLD)
if(SNAPWICK_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# The sanitizer of this build: "address" (ASan + UBSan; SNAPWICK_SANITIZE=ON means
# the same), "thread" (TSan) or none.
if(SNAPWICK_SANITIZE STREQUAL "thread")
  set(SNAPWICK_SANITIZER thread)
elseif(SNAPWICK_SANITIZE)
  set(SNAPWICK_SANITIZER address)
else()
  set(SNAPWICK_SANITIZER "")
endif()

# Environment of every test in a sanitizer build, so a test run by hand reports
# as it does in CI. Leak reports are left to the fuzz runs: Qt and GLib keep
# process-lifetime allocations. TSan's suppressions name only code of Qt and
# GLib, which Debian does not build for TSan (tests/tsan.supp says why for each).
set(SNAPWICK_SANITIZER_ENVIRONMENT)
if(SNAPWICK_SANITIZER STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  set(SNAPWICK_SANITIZER_ENVIRONMENT
    "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
elseif(SNAPWICK_SANITIZER STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  # die_after_fork=0: QProcess forks the test while it runs threads; the child
  # only execs. report_destroy_locked=0: libxcb frees its connection's lock
  # while its own reader holds it as a program on an X server closes the
  # display, and a mutex suppression cannot name its unsymbolised frames.
  set(SNAPWICK_SANITIZER_ENVIRONMENT
    "TSAN_OPTIONS=second_deadlock_stack=1:die_after_fork=0:report_destroy_locked=0:suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp")
endif()
set(SNAPWICK_TEST_TIMEOUT_SCALE 1)
if(SNAPWICK_SANITIZER STREQUAL "address")
  set(SNAPWICK_TEST_TIMEOUT_SCALE 4)
elseif(SNAPWICK_SANITIZER STREQUAL "thread")
  set(SNAPWICK_TEST_TIMEOUT_SCALE 8)
endif()
if(SNAPWICK_SANITIZER)
  # -O1 keeps every frame of a report and runs the tests several times faster
  # than -O0; -g1 keeps the line tables that reports need and drops what only a
  # debugger reads, which halves the objects to write and link.
  set(SNAPWICK_SANITIZER_OPTIMIZATION "-O1 -g1" CACHE STRING "Optimization and debug options of a sanitizer build")
  separate_arguments(sanitizer_optimization UNIX_COMMAND "${SNAPWICK_SANITIZER_OPTIMIZATION}")
  add_compile_options(${sanitizer_optimization})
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

# Qt's headers are most of what a source of ours compiles: the libraries reuse
# one precompiled header of the Qt Core headers they use most, or of those and
# Qt Widgets'. Qt's headers do not depend on the QT_*_LIB macros, which differ
# between the libraries, so GCC takes one header for all of them. Not in the
# fuzz build: clang refuses a header built with other macros.
set(SNAPWICK_PRECOMPILED_CORE
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QObject>
  <QPointer> <QRegularExpression> <QString> <QStringList> <QTimer> <QUrl> <QVariant>
  <algorithm> <cstdint> <cstring> <functional> <memory> <mutex> <optional> <vector>)
if(NOT SNAPWICK_FUZZ)
  add_library(snapwick_pch_core STATIC ${CMAKE_CURRENT_LIST_DIR}/PrecompiledHeader.cpp)
  target_link_libraries(snapwick_pch_core PRIVATE Qt6::Core)
  target_precompile_headers(snapwick_pch_core PRIVATE ${SNAPWICK_PRECOMPILED_CORE})
  add_library(snapwick_pch_widgets STATIC ${CMAKE_CURRENT_LIST_DIR}/PrecompiledHeader.cpp)
  target_link_libraries(snapwick_pch_widgets PRIVATE Qt6::Widgets)
  target_precompile_headers(snapwick_pch_widgets PRIVATE ${SNAPWICK_PRECOMPILED_CORE}
    <QApplication> <QEvent> <QLabel> <QPainter> <QPixmap> <QWidget>)
  foreach(holder snapwick_pch_core snapwick_pch_widgets)
    target_compile_options(${holder} PRIVATE -Wall -Wextra -Wpedantic -Wno-unused-parameter)
  endforeach()
endif()

function(snapwick_reuse_precompiled_header target holder)
  target_precompile_headers(${target} REUSE_FROM ${holder})
  # Most targets moc their classes in their own sources, which leaves this file
  # empty: loading the header would be its whole cost.
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
                              PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# Sets `result` to whether any of the targets links `module`, directly or through others.
function(snapwick_links_module result module)
  set(queue ${ARGN})
  set(seen)
  while(queue)
    list(POP_FRONT queue item)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(item STREQUAL module)
      set(${result} TRUE PARENT_SCOPE)
      return()
    endif()
    if(item IN_LIST seen OR NOT TARGET ${item})
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(links ${item} INTERFACE_LINK_LIBRARIES)
    if(links)
      list(APPEND queue ${links})
    endif()
  endwhile()
  set(${result} FALSE PARENT_SCOPE)
endfunction()

# snapwick_library(name SOURCES ... DEPS ...)
function(snapwick_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(ARG_SOURCES)
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    snapwick_target_options(${name})
    if(TARGET snapwick_pch_core)
      snapwick_links_module(widgets Qt6::Widgets ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
      snapwick_links_module(core Qt6::Core ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
      if(widgets)
        snapwick_reuse_precompiled_header(${name} snapwick_pch_widgets)
      elseif(core)
        snapwick_reuse_precompiled_header(${name} snapwick_pch_core)
      endif()
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# snapwick_test(name SOURCES ... DEPS ... [LABELS ...] [THREADS] [MOUNTS])
# One Qt Test executable per area, run offscreen. A MOUNTS test mounts file
# systems (tests/common/PrivateMounts.h): where the kernel refuses, it exits
# with 77 and ctest lists it as skipped. Every test runs in the ASan +
# UBSan build; the TSan build runs those marked THREADS and those of the areas
# that tests/CMakeLists.txt names. `sanitized_tests` builds what the build's
# sanitizer runs, and those tests carry the ctest label "sanitize".
function(snapwick_test name)
  cmake_parse_arguments(ARG "THREADS;MOUNTS" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${SNAPWICK_TEST_QT} ${ARG_DEPS})
  snapwick_target_options(${name})
  snapwick_reuse_precompiled_header(${name} snapwick_test_pch)
  # Exports on the rare roads (PNG files) load it; see photodb/export/ImageFileCodec.h.
  if(TARGET SnapwickImageFiles)
    add_dependencies(${name} SnapwickImageFiles)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  # The timeouts only catch a test that hangs; a sanitizer slows every test down.
  math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * ${SNAPWICK_TEST_TIMEOUT_SCALE}")
  # Qt Test's own watchdog ends a test function after five minutes, however
  # slow the build or the machine: the program's timeout alone governs.
  math(EXPR function_timeout_ms "${ARG_TIMEOUT} * 1000")
  set(environment QT_QPA_PLATFORM=offscreen QTEST_FUNCTION_TIMEOUT=${function_timeout_ms}
                  SNAPWICK_SOURCE_DIR=${PROJECT_SOURCE_DIR}
                  SNAPWICK_BINARY_DIR=${PROJECT_BINARY_DIR} ${SNAPWICK_SANITIZER_ENVIRONMENT})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}" ENVIRONMENT "${environment}")
  if(ARG_MOUNTS)
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
  endif()
  if(SNAPWICK_SANITIZER STREQUAL "address" OR
     (SNAPWICK_SANITIZER STREQUAL "thread" AND (ARG_THREADS OR SNAPWICK_TEST_AREA_RUNS_THREADS)))
    add_dependencies(sanitized_tests ${name})
    set_property(TEST ${name} APPEND PROPERTY LABELS sanitize)
  endif()
endfunction()

# snapwick_check(name [TARGETS ...] COMMAND ...)
# A check of the built product that is not a test program (the install layout,
# what a tool links, the setup script). It runs in the ASan + UBSan build, which
# runs every test.
function(snapwick_check name)
  cmake_parse_arguments(ARG "" "" "TARGETS;COMMAND" ${ARGN})
  add_test(NAME ${name} COMMAND ${ARG_COMMAND})
  set_tests_properties(${name} PROPERTIES TIMEOUT 120)
  if(SNAPWICK_SANITIZER STREQUAL "address")
    if(ARG_TARGETS)
      add_dependencies(sanitized_tests ${ARG_TARGETS})
    endif()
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
