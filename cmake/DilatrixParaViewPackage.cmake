# Makes find_package(ParaView) work with a ParaView package whose exported
# targets name Python extension modules "NAME.so" while the package installs
# them as "NAME.cpython-<abi>.so" (Debian 13's paraview-dev): CMake's check
# that every imported file exists would stop the configuration, although
# nothing here links those modules.
#
# dilatrix_resolve_paraview_package() looks at the ParaView package that
# find_package would use (ParaView_DIR when set, else the one under the
# system's library folder). When every file its targets name exists, it
# does nothing. Otherwise it copies the package's CMake folder into the
# build tree, where the copied files still compute the installation prefix
# from the package's own location and the missing module names are
# replaced by the files that are there, and points ParaView_DIR at the
# copy. The installed package is left as it is.

function(dilatrix_resolve_paraview_package)
  set(_config_dir "")
  if(ParaView_DIR AND EXISTS "${ParaView_DIR}/paraview-config.cmake")
    set(_config_dir "${ParaView_DIR}")
  else()
    file(GLOB _candidates LIST_DIRECTORIES true
      "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/cmake/paraview-*"
      "/usr/lib/cmake/paraview-*")
    foreach(_candidate IN LISTS _candidates)
      if(EXISTS "${_candidate}/paraview-config.cmake")
        set(_config_dir "${_candidate}")
        break()
      endif()
    endforeach()
  endif()
  if(NOT _config_dir)
    return() # find_package reports the missing package itself
  endif()
  get_filename_component(_config_dir "${_config_dir}" REALPATH)
  if(_config_dir MATCHES "^${CMAKE_BINARY_DIR}/")
    return() # already our copy
  endif()

  # The installation prefix the package's targets files compute from their
  # own location: the folder above lib/<arch>/cmake/paraview-X.Y or
  # lib/cmake/paraview-X.Y.
  string(REGEX REPLACE "/lib(/[^/]+)?/cmake/[^/]+$" "" _prefix "${_config_dir}")
  file(GLOB_RECURSE _targets_files "${_config_dir}/*-targets-*.cmake")
  set(_missing "")
  set(_replacement "")
  foreach(_targets_file IN LISTS _targets_files)
    file(STRINGS "${_targets_file}" _checks REGEX "_cmake_import_check_files_for_")
    foreach(_check IN LISTS _checks)
      if(NOT _check MATCHES "\"\\\${_IMPORT_PREFIX}(/[^\"]+\\.so)\"")
        continue()
      endif()
      set(_relative "${CMAKE_MATCH_1}")
      if(EXISTS "${_prefix}${_relative}")
        continue()
      endif()
      get_filename_component(_folder "${_prefix}${_relative}" DIRECTORY)
      get_filename_component(_stem "${_relative}" NAME_WE)
      file(GLOB _installed "${_folder}/${_stem}.cpython-*.so")
      list(LENGTH _installed _installed_count)
      if(NOT _installed_count EQUAL 1)
        message(FATAL_ERROR "The ParaView package in ${_config_dir} names ${_prefix}${_relative}, "
          "which does not exist, and no single ${_stem}.cpython-*.so stands beside it.")
      endif()
      get_filename_component(_installed_name "${_installed}" NAME)
      get_filename_component(_named "${_relative}" NAME)
      list(APPEND _missing "${_relative}")
      list(APPEND _replacement "${_named}|${_installed_name}")
    endforeach()
  endforeach()
  if(NOT _missing)
    return()
  endif()
  list(REMOVE_DUPLICATES _replacement)
  list(LENGTH _missing _missing_count)

  get_filename_component(_config_name "${_config_dir}" NAME)
  set(_copy "${CMAKE_BINARY_DIR}/paraview-package/${_config_name}")
  message(STATUS "ParaView package ${_config_dir} names ${_missing_count} Python modules by "
    "files it does not install; using a corrected copy of its CMake files in ${_copy}")
  file(REMOVE_RECURSE "${_copy}")
  file(GLOB_RECURSE _files RELATIVE "${_config_dir}" "${_config_dir}/*")
  foreach(_file IN LISTS _files)
    set(_source "${_config_dir}/${_file}")
    set(_target "${_copy}/${_file}")
    if(NOT _file MATCHES "\\.cmake$")
      configure_file("${_source}" "${_target}" COPYONLY)
      continue()
    endif()
    file(READ "${_source}" _text)
    # Installation prefixes are computed from where the original file lies,
    # not from the copy; files inside the folder are read from the copy.
    string(REPLACE "get_filename_component(_IMPORT_PREFIX \"\${CMAKE_CURRENT_LIST_FILE}\" PATH)"
      "get_filename_component(_IMPORT_PREFIX \"${_source}\" PATH)" _text "${_text}")
    get_filename_component(_source_folder "${_source}" DIRECTORY)
    string(REPLACE "set(_vtk_module_import_prefix \"\${CMAKE_CURRENT_LIST_DIR}\")"
      "set(_vtk_module_import_prefix \"${_source_folder}\")" _text "${_text}")
    # Paths above the folder (VTK-m's PACKAGE_PREFIX_DIR) as well.
    string(REPLACE "\"\${CMAKE_CURRENT_LIST_DIR}/.." "\"${_source_folder}/.." _text "${_text}")
    if(_file MATCHES "-targets-[^/]*\\.cmake$")
      foreach(_pair IN LISTS _replacement)
        string(REPLACE "|" ";" _pair "${_pair}")
        list(GET _pair 0 _named)
        list(GET _pair 1 _installed_name)
        string(REPLACE "/${_named}\"" "/${_installed_name}\"" _text "${_text}")
      endforeach()
    endif()
    file(WRITE "${_target}" "${_text}")
  endforeach()
  set(ParaView_DIR "${_copy}" CACHE PATH "The directory containing a CMake configuration file for ParaView." FORCE)
endfunction()
