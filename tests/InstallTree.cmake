# Installs the build tree into a fresh prefix and checks one plug-in's
# folder there: its library and its configuration file, nothing else,
# because the host tries to load every library and .xml file in a folder
# named by PV_PLUGIN_PATH. Dilatrix's and the reader's install tests both
# run it, each for its own folder.
#
# Variables: BUILD_DIR, PREFIX, PLUGIN_SUBDIR, PLUGIN_NAME (the name the
# configuration gives the plug-in), LIBRARY_NAME, CONFIG_NAME; and, where
# the plug-in comes with the desktop launcher, LAUNCHER_NAME; where it comes
# with the animation macro, MACRO (its installed path, relative to the
# prefix), ANIMATION_SUBDIR and ANIMATION_MODULES (the animation tool's
# folder and the modules the macro imports from it, separated by commas).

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
    OR NOT config MATCHES "<Plugin name=\"${PLUGIN_NAME}\" filename=\"${LIBRARY_NAME}\" auto_load=\"1\"/>")
  message(FATAL_ERROR "unexpected plug-in configuration:\n${config}")
endif()
message(STATUS "installed ${entries} in ${folder}")

# The desktop launcher, and a menu entry that starts it from this prefix.
if(LAUNCHER_NAME)
  set(launcher "${PREFIX}/bin/${LAUNCHER_NAME}")
  file(READ "${PREFIX}/share/applications/${LAUNCHER_NAME}.desktop" entry)
  if(NOT EXISTS "${launcher}" OR NOT entry MATCHES "\nExec=${launcher} %F\n")
    message(FATAL_ERROR "no launcher at ${launcher}, or a menu entry that does not start it:\n${entry}")
  endif()
endif()

# The animation tool where the macro looks for it: the folder it names
# relative to the loaded plug-in's folder, holding the modules it imports.
if(MACRO)
  file(RELATIVE_PATH tool_from_plugin "${folder}" "${PREFIX}/${ANIMATION_SUBDIR}")
  string(REPLACE "/" "\", \"" spelled "${tool_from_plugin}")
  set(spelled "os.path.join(\"${spelled}\")")
  file(READ "${PREFIX}/${MACRO}" macro)
  string(FIND "${macro}" "${spelled}" at)
  if(at LESS 0)
    message(FATAL_ERROR "${PREFIX}/${MACRO} does not look for the animation tool at ${spelled}")
  endif()
  string(REPLACE "," ";" modules "${ANIMATION_MODULES}")
  foreach(module IN LISTS modules)
    if(NOT EXISTS "${folder}/${tool_from_plugin}/${module}")
      message(FATAL_ERROR "the macro looks for ${module} in ${folder}/${tool_from_plugin}, which lacks it")
    endif()
  endforeach()
  message(STATUS "the animation tool's ${modules} are in ${folder}/${tool_from_plugin}, where the macro looks")
endif()
