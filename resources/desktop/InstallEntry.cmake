# Writes the desktop menu's entry at install time. The entry names the program
# by its installed path, so that it starts whether or not that folder is on the
# PATH; the prefix is known only now (`cmake --install --prefix`).
set(SNAPWICK_PROGRAM "${CMAKE_INSTALL_PREFIX}/${SNAPWICK_BIN_DIR}/Snapwick")
# The entry quotes the path; these characters would need escapes of their own.
if(SNAPWICK_PROGRAM MATCHES "[\"\\$`]")
  message(FATAL_ERROR "the desktop entry cannot name the program at ${SNAPWICK_PROGRAM}: "
                      "a path without \", \\, $ and ` is needed")
endif()
set(entry "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${SNAPWICK_DATA_DIR}/applications/snapwick.desktop")
message(STATUS "Installing: ${entry}")
configure_file(${SNAPWICK_ENTRY_TEMPLATE} ${entry} @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES ${entry})
