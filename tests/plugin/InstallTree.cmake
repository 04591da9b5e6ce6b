# Installs the build tree into a fresh prefix and checks the plug-in folder
# there: the library and its configuration file, nothing else, because the
# host tries to load every library and .xml file in a folder named by
# PV_PLUGIN_PATH.
#
# Variables: BUILD_DIR, PREFIX, PLUGIN_SUBDIR, LIBRARY_NAME, CONFIG_NAME.

file(REMOVE_RECURSE "${PREFIX}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${result}):\n${output}")
endif()

set(folder "${PREFIX}/${PLUGIN_SUBDIR}")
file(GLOB entries RELATIVE "${folder}" "${folder}/*")
list(SORT entries)
set(expected "${LIBRARY_NAME}" "${CONFIG_NAME}")
list(SORT expected)
if(NOT entries STREQUAL expected)
  message(FATAL_ERROR "${folder} holds [${entries}], expected [${expected}]")
endif()

# The configuration names the library relative to its own folder, so the
# installed tree can be moved.
file(READ "${folder}/${CONFIG_NAME}" config)
if(NOT config MATCHES "<Plugins>"
    OR NOT config MATCHES "<Plugin name=\"Dilatrix\" filename=\"${LIBRARY_NAME}\" auto_load=\"1\"/>")
  message(FATAL_ERROR "unexpected plug-in configuration:\n${config}")
endif()
message(STATUS "installed ${entries} in ${folder}")
