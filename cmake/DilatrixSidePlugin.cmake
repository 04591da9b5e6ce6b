# The project's plug-in libraries beside Dilatrix's (the CalculiX result
# reader, the compiled Warp By Vector), each in a plugins folder of its own
# so that Dilatrix's folder and configuration stay as they are:
#
#   dilatrix_add_side_plugin(<name> PREFIX <prefix> XML <proxy definition>
#     XML_FUNCTION <function> EXPORTS <version script> SOURCES <source>...
#     LIBRARIES <library>...)
#
# builds the module <name>Plugin, named <name>.so, from SOURCES (the one that
# holds its DilatrixSidePlugin::Description and entry points, with the shared
# plug-in object), the proxy definition embedded as dilatrix::<function>(),
# exporting only what the version script lists. It goes into, and installs
# to, <PREFIX>_PLUGIN_SUBDIR (DILATRIX_PLUGINS_DIR/<name>), with the
# configuration file <PREFIX>_PLUGIN_CONFIG_NAME (<name>.plugins.conf) that
# loads it at start-up; both variables are cached for the tests.
function(dilatrix_add_side_plugin name)
  cmake_parse_arguments(_side "" "PREFIX;XML;XML_FUNCTION;EXPORTS" "SOURCES;LIBRARIES" ${ARGN})
  set(_target "${name}Plugin")

  # The proxy definition, embedded as a generated source with the tool the
  # Dilatrix plug-in's resources are made with.
  set(_xml_source "${CMAKE_CURRENT_BINARY_DIR}/${name}ProxyDefinitionXML.cxx")
  add_custom_command(
    OUTPUT "${_xml_source}"
    COMMAND DilatrixEmbedString text "${_side_XML}" "${_xml_source}" ${_side_XML_FUNCTION}
    DEPENDS DilatrixEmbedString "${_side_XML}"
    COMMENT "Embedding the proxy definition of ${name}"
    VERBATIM)

  set(_subdir "${DILATRIX_PLUGINS_DIR}/${name}")
  set(${_side_PREFIX}_PLUGIN_SUBDIR "${_subdir}"
    CACHE INTERNAL "Folder of the ${name} plug-in, relative to the prefix or build tree")
  add_library(${_target} MODULE
    ${_side_SOURCES}
    "${PROJECT_SOURCE_DIR}/plugin/side/DilatrixSidePlugin.cxx"
    "${PROJECT_SOURCE_DIR}/plugin/side/DilatrixSidePlugin.h"
    "${PROJECT_SOURCE_DIR}/plugin/side/DilatrixSidePluginEntryPoints.h"
    "${_xml_source}")
  # The generated source includes the embedding tool's own header.
  target_include_directories(${_target} PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR}/plugin ${PROJECT_SOURCE_DIR}/plugin/side ${PROJECT_SOURCE_DIR}/plugin/help)
  target_link_libraries(${_target} PRIVATE
    ${_side_LIBRARIES}
    ParaView::RemotingCore
    ParaView::RemotingClientServerStream)
  target_compile_options(${_target} PRIVATE -Wall -Wextra)
  target_link_options(${_target} PRIVATE "LINKER:--version-script=${_side_EXPORTS}")
  set_target_properties(${_target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME "${name}"
    LINK_DEPENDS "${_side_EXPORTS}"
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/${_subdir}")
  install(TARGETS ${_target} LIBRARY DESTINATION "${_subdir}")

  # Its configuration file, as Dilatrix's: a relative file name, an
  # extension other than ".xml".
  set(_config "${name}.plugins.conf")
  set(${_side_PREFIX}_PLUGIN_CONFIG_NAME "${_config}" CACHE INTERNAL
    "File name of the ${name} plug-in's configuration file beside the library")
  file(GENERATE
    OUTPUT "${CMAKE_BINARY_DIR}/${_subdir}/${_config}"
    CONTENT "<?xml version=\"1.0\"?>
<Plugins>
  <Plugin name=\"${name}\" filename=\"$<TARGET_FILE_NAME:${_target}>\" auto_load=\"1\"/>
</Plugins>
")
  install(FILES "${CMAKE_BINARY_DIR}/${_subdir}/${_config}" DESTINATION "${_subdir}")
endfunction()
