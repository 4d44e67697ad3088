# Fails when PROGRAM loads Qt Gui at its start, directly or through another library.
file(GET_RUNTIME_DEPENDENCIES EXECUTABLES ${PROGRAM} RESOLVED_DEPENDENCIES_VAR loaded
     UNRESOLVED_DEPENDENCIES_VAR missing)
list(FILTER loaded INCLUDE REGEX "libQt6Gui")
if(loaded OR missing)
  message(FATAL_ERROR "${PROGRAM} loads ${loaded}${missing} at its start")
endif()
