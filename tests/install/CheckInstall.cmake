# Installs the build into PREFIX and checks what landed there.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${output}")
endif()

set(expected
  ${BIN_DIR}/Snapwick
  ${LIBRARY_DIR}/libSnapwickMobileDevice.so
  ${DATA_DIR}/applications/snapwick.desktop
  ${DATA_DIR}/icons/hicolor/scalable/apps/snapwick.svg)
list(SORT expected)
file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${PREFIX} ${PREFIX}/*)
list(SORT found)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "installed files:\n  expected ${expected}\n  found    ${found}")
endif()
message(STATUS "installed: ${found}")

execute_process(COMMAND test -x ${PREFIX}/${BIN_DIR}/Snapwick RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${BIN_DIR}/Snapwick is not executable")
endif()
execute_process(COMMAND ${VALIDATE} ${PREFIX}/${DATA_DIR}/applications/snapwick.desktop
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0 OR NOT output STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate refused the desktop entry (${status}):\n${output}")
endif()
file(STRINGS ${PREFIX}/${DATA_DIR}/applications/snapwick.desktop exec REGEX "^Exec=")
if(NOT exec STREQUAL "Exec=\"${PREFIX}/${BIN_DIR}/Snapwick\"")
  message(FATAL_ERROR "the desktop entry starts ${exec}, not the installed program")
endif()
file(READ ${PREFIX}/${DATA_DIR}/icons/hicolor/scalable/apps/snapwick.svg icon LIMIT 4096)
if(NOT icon MATCHES "<svg")
  message(FATAL_ERROR "the icon is no SVG picture")
endif()
