# Where `cmake --install` puts the plug-ins: into folders that hosts scan without settings,
# decided when installing, from the prefix given then. A prefix inside the user's home
# (`--prefix ~/.local`) puts each format into the user's own folder (~/.vst, ~/.lv2, ~/.vst3,
# ~/.clap). Any other prefix puts it into PREFIX/lib/FORMAT where that format's hosts scan it
# (/usr/local/lib/vst, /usr/lib/lv2, ...), else into the first system folder they do scan
# (CLAP hosts scan /usr/lib/clap, not /usr/local/lib/clap). GLIMMERFOLD_PLUGIN_FOLDERS=user or
# system, in the environment of the install step (`GLIMMERFOLD_PLUGIN_FOLDERS=user cmake
# --install ...`) or as a cache variable, overrides that choice. DESTDIR stages as usual.
set(GLIMMERFOLD_PLUGIN_FOLDERS "auto" CACHE STRING "Plug-in install folders: auto, user (~/.FORMAT) or system (where hosts scan)")

# The folders Linux hosts of each format scan by default, "~" for the home: the user's own
# first, then the system-wide ones, /usr/local before /usr. The install picks one of them;
# glimmerfold-render looks for a bare --plugin name in all of them (after the variables).
set(GLIMMERFOLD_HOST_FOLDERS_vst "~/.vst;~/.lxvst;/usr/local/lib/vst;/usr/lib/vst;/usr/local/lib/lxvst;/usr/lib/lxvst")
set(GLIMMERFOLD_HOST_FOLDERS_clap "~/.clap;/usr/lib/clap")
set(GLIMMERFOLD_HOST_FOLDERS_vst3 "~/.vst3;/usr/local/lib/vst3;/usr/lib/vst3")
set(GLIMMERFOLD_HOST_FOLDERS_lv2 "~/.lv2;/usr/local/lib/lv2;/usr/lib/lv2")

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
  # The host folders are Linux's; elsewhere the system choice stays PREFIX/lib/FORMAT.
  set(scanned "")
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(scanned "${GLIMMERFOLD_HOST_FOLDERS_${format}}")
  endif()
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
    set(scanned \"${scanned}\")
    set(systemScanned \"\${scanned}\")
    list(FILTER systemScanned EXCLUDE REGEX \"^~\")
    cmake_path(SET ${folder} NORMALIZE \"\${CMAKE_INSTALL_PREFIX}/lib/${format}\")
    list(FIND systemScanned \"\${${folder}}\" scannedAt)
    if(choice STREQUAL \"user\")
      set(${folder} \"\${home}/.${format}\")
    elseif(systemScanned AND scannedAt EQUAL -1)
      message(STATUS \"${format} hosts do not scan \${${folder}}\")
      list(GET systemScanned 0 ${folder})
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
