# The Debian package of the install, made by CPack's DEB generator
# (scripts/package configures with DILATRIX_DEBIAN_PACKAGE=ON and runs
# cpack). It is made for the ParaView of the machine it is built on,
# Debian 12's 5.11 or Debian 13's 5.13, and depends on that ParaView alone.
#
# Besides the install of every tree (the plug-ins in Debian's ParaView's
# own plug-in folder, the XML work-around, the launchers, the macro, the
# animation tool), the package holds what makes the host list the plug-ins
# as it lists its own distributed ones, the documents Debian asks of every
# package, and its control fields.

if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR "A Debian package installs under /usr: configure with -DCMAKE_INSTALL_PREFIX=/usr, "
    "not ${CMAKE_INSTALL_PREFIX}")
endif()

# The release the package is made on, Debian 12 or 13, gives the version's
# suffix (the two builds differ in what they depend on) and the changelog's
# distribution.
file(STRINGS /etc/os-release _dilatrix_os REGEX "^(VERSION_ID|VERSION_CODENAME)=")
set(_dilatrix_release "")
set(_dilatrix_codename "")
foreach(_line IN LISTS _dilatrix_os)
  if(_line MATCHES "^VERSION_ID=\"?([0-9]+)\"?$")
    set(_dilatrix_release "${CMAKE_MATCH_1}")
  elseif(_line MATCHES "^VERSION_CODENAME=\"?([a-z]+)\"?$")
    set(_dilatrix_codename "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT _dilatrix_release OR NOT _dilatrix_codename)
  message(FATAL_ERROR "/etc/os-release names no Debian release (VERSION_ID, VERSION_CODENAME): "
    "the package is made on Debian 12 or Debian 13")
endif()
set(DILATRIX_PACKAGE_VERSION "${PROJECT_VERSION}~deb${_dilatrix_release}")

# ParaView X.Y: its packages of that minor release and no other, as the
# plug-ins are built against its libraries and proxy definitions.
set(_dilatrix_pv "${ParaView_VERSION_MAJOR}.${ParaView_VERSION_MINOR}")
math(EXPR _dilatrix_pv_next_minor "${ParaView_VERSION_MINOR} + 1")
set(_dilatrix_pv_next "${ParaView_VERSION_MAJOR}.${_dilatrix_pv_next_minor}~")
set(_dilatrix_depends "")
foreach(_package IN ITEMS paraview python3-paraview)
  list(APPEND _dilatrix_depends "${_package} (>= ${_dilatrix_pv})" "${_package} (<< ${_dilatrix_pv_next})")
endforeach()
# What dilatrix-animate runs: the tool's numpy, ImageMagick's convert for the
# animated picture, ffmpeg for the H.264 movie (the Ogg Theora one is
# written by VTK inside pvbatch), Xvfb for runs without a display.
list(APPEND _dilatrix_depends python3 python3-numpy imagemagick ffmpeg xvfb)
string(REPLACE ";" ", " _dilatrix_depends "${_dilatrix_depends}")

# How the host finds the plug-ins as it finds its own distributed ones.
# Every ParaView program (paraview, pvpython, pvbatch, pvserver) reads, when
# it starts, the plug-in configuration list "paraview.conf": one file name
# a line, each a plug-in configuration file (whose plug-ins it lists in the
# Plugin Manager and for LoadDistributedPlugin, and loads at start-up where
# they say auto_load) or, in Debian 13's ParaView, a folder whose plug-ins
# it lists without loading them.
# - Debian 13's ParaView 5.13 keeps that list in its library folder
#   (paraview-X.Y/paraview.conf, the package's own file), and it names a
#   folder for other packages' plug-ins, /usr/share/paraview/plugins: the
#   package puts a link to each plug-in's folder there.
# - Debian 12's ParaView 5.11 has no list: it looks for one beside the
#   program, bin/paraview.conf, and without it lists the plug-ins built
#   with it. The package installs that list, naming ParaView's own
#   plug-in configuration file first and then the three plug-ins' files,
#   which load them at start-up.
get_filename_component(_dilatrix_pv_libdir "/usr/${CMAKE_INSTALL_LIBDIR}/${PARAVIEW_PLUGIN_SUBDIR}" DIRECTORY)
set(_dilatrix_pv_conf "${_dilatrix_pv_libdir}/paraview.conf")
set(_dilatrix_plugin_names Dilatrix DilatrixFrdReader DilatrixWarp)
set(_dilatrix_plugin_subdirs "${DILATRIX_PLUGIN_SUBDIR}" "${DILATRIX_FRD_PLUGIN_SUBDIR}" "${DILATRIX_WARP_PLUGIN_SUBDIR}")
set(_dilatrix_plugin_configs "${DILATRIX_PLUGIN_CONFIG_NAME}" "${DILATRIX_FRD_PLUGIN_CONFIG_NAME}"
  "${DILATRIX_WARP_PLUGIN_CONFIG_NAME}")
if(EXISTS "${_dilatrix_pv_conf}")
  file(STRINGS "${_dilatrix_pv_conf}" _dilatrix_pv_conf_lines)
  set(DILATRIX_PACKAGE_PLUGIN_FOLDER "")
  foreach(_line IN LISTS _dilatrix_pv_conf_lines)
    if(_line MATCHES "^/" AND NOT _line MATCHES "\\.xml$")
      set(DILATRIX_PACKAGE_PLUGIN_FOLDER "${_line}")
      break()
    endif()
  endforeach()
  if(NOT DILATRIX_PACKAGE_PLUGIN_FOLDER)
    message(FATAL_ERROR "${_dilatrix_pv_conf} names no folder for other packages' plug-ins "
      "(a line that is not a .xml file): the package has nowhere to put its plug-ins' links")
  endif()
  message(STATUS "Debian package: the plug-ins are listed through links in ${DILATRIX_PACKAGE_PLUGIN_FOLDER}, "
    "which ${_dilatrix_pv_conf} names")
  set(DILATRIX_PACKAGE_REGISTRATION "folder" CACHE INTERNAL "How the package's plug-ins are listed")
  foreach(_name _subdir IN ZIP_LISTS _dilatrix_plugin_names _dilatrix_plugin_subdirs)
    file(RELATIVE_PATH _target "${DILATRIX_PACKAGE_PLUGIN_FOLDER}" "/usr/${_subdir}")
    install(CODE "
      set(_link \"\$ENV{DESTDIR}${DILATRIX_PACKAGE_PLUGIN_FOLDER}/${_name}\")
      message(STATUS \"Installing: \${_link} -> ${_target}\")
      file(MAKE_DIRECTORY \"\$ENV{DESTDIR}${DILATRIX_PACKAGE_PLUGIN_FOLDER}\")
      file(CREATE_LINK \"${_target}\" \"\${_link}\" SYMBOLIC)
    ")
  endforeach()
else()
  set(_dilatrix_list "${CMAKE_BINARY_DIR}/debian/paraview.conf")
  set(_dilatrix_list_text "${_dilatrix_pv_libdir}/plugins/paraview.plugins.xml\n")
  foreach(_subdir _config IN ZIP_LISTS _dilatrix_plugin_subdirs _dilatrix_plugin_configs)
    string(APPEND _dilatrix_list_text "/usr/${_subdir}/${_config}\n")
  endforeach()
  file(WRITE "${_dilatrix_list}" "${_dilatrix_list_text}")
  message(STATUS "Debian package: the plug-ins are listed and loaded at start-up through "
    "/usr/${CMAKE_INSTALL_BINDIR}/paraview.conf, as ${_dilatrix_pv_conf} is missing")
  set(DILATRIX_PACKAGE_REGISTRATION "list" CACHE INTERNAL "How the package's plug-ins are listed")
  install(FILES "${_dilatrix_list}" DESTINATION "${CMAKE_INSTALL_BINDIR}")
endif()

# The documents every Debian package carries: the copyright file and the
# changelog (compressed, with neither name nor time in gzip's header). The
# changelog's date is the time CMake is given in SOURCE_DATE_EPOCH
# (scripts/package gives the last commit's), else now.
set(DILATRIX_PACKAGE_MAINTAINER "Dilatrix maintainers <maintainers@users.noreply.c-seed-912f1152.example>")
set(_dilatrix_doc "${CMAKE_BINARY_DIR}/debian/doc")
string(TIMESTAMP _dilatrix_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${_dilatrix_doc}/changelog"
"dilatrix (${DILATRIX_PACKAGE_VERSION}) ${_dilatrix_codename}; urgency=medium

  * Dilatrix ${PROJECT_VERSION} for Debian ${_dilatrix_release}'s ParaView ${_dilatrix_pv}.

 -- ${DILATRIX_PACKAGE_MAINTAINER}  ${_dilatrix_date}
")
configure_file("${PROJECT_SOURCE_DIR}/package/copyright" "${_dilatrix_doc}/copyright" COPYONLY)
set(_dilatrix_compressed "")
foreach(_document IN ITEMS changelog)
  add_custom_command(OUTPUT "${_dilatrix_doc}/${_document}.gz"
    COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$2\"" sh "${_dilatrix_doc}/${_document}" "${_dilatrix_doc}/${_document}.gz"
    DEPENDS "${_dilatrix_doc}/${_document}"
    COMMENT "Compressing ${_document} for the package"
    VERBATIM)
  list(APPEND _dilatrix_compressed "${_dilatrix_doc}/${_document}.gz")
endforeach()
add_custom_target(DilatrixPackageDocuments ALL DEPENDS ${_dilatrix_compressed})
install(FILES "${_dilatrix_doc}/copyright" ${_dilatrix_compressed} DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/dilatrix")
# The user's pages: README.md and the pages of doc/ with the picture they
# show, uncompressed and laid out as in the source tree, so that the links
# between them (README.md to doc/install.md, a page to ../README.md) hold
# in the installed copy too.
file(GLOB _dilatrix_pages CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/doc/*.md")
install(FILES "${PROJECT_SOURCE_DIR}/README.md" DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/dilatrix")
install(FILES ${_dilatrix_pages} "${PROJECT_SOURCE_DIR}/doc/cycle.gif"
  DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/dilatrix/doc")

# The control fields. dpkg-shlibdeps adds the libraries the plug-ins link
# (ParaView's own shlibs pin its release there too).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dilatrix)
set(CPACK_PACKAGE_VERSION "${DILATRIX_PACKAGE_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DILATRIX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${_dilatrix_depends}")
# The private network namespace of the X server that runs without a display.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS iproute2)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ParaView filter that scales mode shapes with a steady legend")
# The synopsis is the summary; this is the long description below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Dilatrix adds one filter to ParaView ${_dilatrix_pv}: it multiplies a chosen
three-component point array (a mode shape, a displacement) by a factor
between -1 and 1 and publishes the product as the active vectors, with value
ranges that hold for every factor, so a colour legend stays still while the
factor is animated.
.
The package holds the filter, a reader of CalculiX results (.frd), a
compiled Warp By Vector, all three listed in ParaView's Plugin Manager; the
desktop client's macro that animates a mode shape; dilatrix-paraview, the
client with the plug-ins and a work-around that lets ParaView 5.11 read
appended VTK XML files on Debian 12; and dilatrix-animate, which writes one
cycle of a mode shape as pictures, a movie and records.")
include(CPack)
