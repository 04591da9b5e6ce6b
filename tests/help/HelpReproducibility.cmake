# Produces the help collection again from the same definition, in another
# directory and at another time, and requires the very bytes the build
# embedded: nothing of the time, the place or the run may enter the file.
#
# Variables: GENERATOR, QHELPGENERATOR, QT_MAJOR, DEFINITION, NAMESPACE, BUILT, WORK_DIR.

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

execute_process(
  COMMAND "${GENERATOR}" "${DEFINITION}" Dilatrix "${NAMESPACE}" "${WORK_DIR}"
  RESULT_VARIABLE result
  TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "generating the help page failed: ${result}")
endif()

execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env QT_SELECT=qt${QT_MAJOR}
          "${QHELPGENERATOR}" -s "${WORK_DIR}/Dilatrix.qhp" -o "${WORK_DIR}/Dilatrix.qch"
  WORKING_DIRECTORY "${WORK_DIR}"
  RESULT_VARIABLE result
  TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "qhelpgenerator failed: ${result}")
endif()

execute_process(
  COMMAND "${CMAKE_COMMAND}" -E compare_files "${BUILT}" "${WORK_DIR}/Dilatrix.qch"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(SIZE "${BUILT}" built_size)
  file(SIZE "${WORK_DIR}/Dilatrix.qch" again_size)
  message(FATAL_ERROR "the collection produced again differs from the built one "
    "(${built_size} and ${again_size} bytes)")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
message(STATUS "the collection produced again is byte for byte the built one")
