#!/bin/sh
# Loads a VST 2 binary unpacked from a package with our own host test of the configuration
# that built it (tests/vst: identity, parameters, audio against the engine), from its own
# folder as a host would; a DLL under wine.
# Usage: vst2.sh ROOT CONFIGURATION UNPACKED_FILE
set -eu
root=$1
tree=$root/build/$2
folder=$(dirname "$3")
name=$(basename "$3")
cd "$folder"
case $name in
  *.dll)
    GLIMMERFOLD_VST_PLUGIN="./$name" GLIMMERFOLD_WINEPREFIX="$tree/wineprefix" \
      sh "$root/cmake/wine-run.sh" "$tree/tests/vst/vst_host_test.exe" --gtest_brief=1 ;;
  *)
    GLIMMERFOLD_VST_PLUGIN="./$name" "$tree/tests/vst/vst_host_test" --gtest_brief=1 ;;
esac
