# Where `cmake --install` puts the plug-ins: the folders hosts scan, decided when installing,
# from the prefix given then. A prefix inside the user's home (`--prefix ~/.local`) puts each
# format into the user's own folder (~/.vst, ~/.lv2, ~/.vst3, ~/.clap); any other prefix into
# PREFIX/lib/FORMAT (/usr/local/lib/vst, /usr/lib/lv2, ...), which hosts scan system-wide.
# GLIMMERFOLD_PLUGIN_FOLDERS=user or system, in the environment of the install step
# (`GLIMMERFOLD_PLUGIN_FOLDERS=user cmake --install ...`) or as a cache variable, overrides that.
set(GLIMMERFOLD_PLUGIN_FOLDERS "auto" CACHE STRING "Plug-in install folders: auto, user (~/.FORMAT) or system (PREFIX/lib/FORMAT)")

# Every plug-in binary of the build, and nothing of the tests: what scripts/demo builds.
add_custom_target(glimmerfold_plugins)

# glimmerfold_install_plugin(FORMAT [TARGETS target...] [DIRECTORIES dir...] [BUILT_BY target...])
#   FORMAT is the folder's name: vst, lv2, vst3 or clap. TARGETS are plug-in binaries,
#   DIRECTORIES bundles (a .lv2 or .vst3 folder), copied whole, made by the BUILT_BY targets.
function(glimmerfold_install_plugin format)
  cmake_parse_arguments(arg "" "" "TARGETS;DIRECTORIES;BUILT_BY" ${ARGN})
  if(arg_TARGETS OR arg_BUILT_BY)
    add_dependencies(glimmerfold_plugins ${arg_TARGETS} ${arg_BUILT_BY})
  endif()
  set(folder GLIMMERFOLD_INSTALL_${format}_FOLDER)
  # Runs first in the install script, with the prefix of the install step.
  install(CODE "
    set(choice \"${GLIMMERFOLD_PLUGIN_FOLDERS}\")
    if(DEFINED ENV{GLIMMERFOLD_PLUGIN_FOLDERS})
      set(choice \"\$ENV{GLIMMERFOLD_PLUGIN_FOLDERS}\")
    endif()
    set(home \"\$ENV{HOME}\")
    if(choice STREQUAL \"auto\")
      cmake_path(IS_PREFIX home \"\${CMAKE_INSTALL_PREFIX}\" NORMALIZE inHome)
      if(home AND inHome)
        set(choice user)
      else()
        set(choice system)
      endif()
    endif()
    if(choice STREQUAL \"user\")
      set(${folder} \"\${home}/.${format}\")
    else()
      set(${folder} \"\${CMAKE_INSTALL_PREFIX}/lib/${format}\")
    endif()
    message(STATUS \"${format} plug-ins go to \${${folder}}\")
  ")
  # The folder is known only now, so the files are copied by the script itself.
  foreach(target IN LISTS arg_TARGETS)
    install(CODE "file(INSTALL \"$<TARGET_FILE:${target}>\" DESTINATION \"\${${folder}}\")")
  endforeach()
  foreach(directory IN LISTS arg_DIRECTORIES)
    install(CODE "file(INSTALL \"${directory}\" DESTINATION \"\${${folder}}\" USE_SOURCE_PERMISSIONS)")
  endforeach()
endfunction()
