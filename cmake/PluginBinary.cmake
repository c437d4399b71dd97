# glimmerfold_add_plugin_binary(TARGET NAME name SOURCES src... LIBRARIES lib... [SUFFIX .ext]
#                               [DIRECTORY dir] [EXPORTS file] [BUNDLE ext INFO_PLIST file]
#                               [WINDOWS_SOURCES src...] [WINDOWS_LINK_OPTIONS option...])
# A plug-in binary as hosts load it: a module named NAME (SUFFIX on Linux and Windows, else
# the platform's own), built in DIRECTORY where its format keeps it inside a bundle, that
# exports only the names its folder's lists give: EXPORTS (exports.map when not given) as
# GNU ld's version script on Linux, exported_symbols.txt for Apple's linker, where it is a
# BUNDLE (the extension) with the property list INFO_PLIST. A DLL carries its C++ runtime,
# so that it imports only DLLs every Windows has; WINDOWS_SOURCES (a .def file) and
# WINDOWS_LINK_OPTIONS are its format's own.
function(glimmerfold_add_plugin_binary target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "NAME;SUFFIX;DIRECTORY;EXPORTS;BUNDLE;INFO_PLIST"
    "SOURCES;LIBRARIES;WINDOWS_SOURCES;WINDOWS_LINK_OPTIONS")
  if(NOT arg_EXPORTS)
    set(arg_EXPORTS exports.map)
  endif()
  add_library(${target} MODULE ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE ${arg_LIBRARIES})
  target_compile_options(${target} PRIVATE ${GLIMMERFOLD_WARNINGS})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${arg_NAME} PREFIX "")
  if(APPLE)
    set(list ${CMAKE_CURRENT_SOURCE_DIR}/exported_symbols.txt)
    set_target_properties(${target} PROPERTIES BUNDLE TRUE BUNDLE_EXTENSION ${arg_BUNDLE}
      MACOSX_BUNDLE_INFO_PLIST ${arg_INFO_PLIST} LINK_DEPENDS ${list})
    target_link_options(${target} PRIVATE -Wl,-exported_symbols_list,${list})
    return()
  endif()
  if(arg_SUFFIX)
    set_target_properties(${target} PROPERTIES SUFFIX ${arg_SUFFIX})
  endif()
  if(arg_DIRECTORY)
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${arg_DIRECTORY})
  endif()
  if(WIN32)
    target_sources(${target} PRIVATE ${arg_WINDOWS_SOURCES})
    target_link_options(${target} PRIVATE -static-libgcc -static-libstdc++ ${arg_WINDOWS_LINK_OPTIONS})
  else()
    set(map ${CMAKE_CURRENT_SOURCE_DIR}/${arg_EXPORTS})
    set_target_properties(${target} PROPERTIES LINK_DEPENDS ${map})
    target_link_options(${target} PRIVATE -Wl,--version-script=${map} -Wl,-z,defs)
  endif()
endfunction()
