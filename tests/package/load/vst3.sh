#!/bin/sh
# Loads a VST 3 bundle unpacked from a package with our own host test of the configuration
# that built it (tests/vst3: factory, interfaces, parameters, state, audio against the
# engine), from the bundle's folder as a host would; a Windows bundle under wine.
# Usage: vst3.sh ROOT CONFIGURATION UNPACKED_BUNDLE
set -eu
root=$1
tree=$root/build/$2
cd "$(dirname "$3")"
name=$(basename "$3")
case $2 in
  windows-*)
    GLIMMERFOLD_VST3_PLUGIN="./$name" GLIMMERFOLD_WINEPREFIX="$tree/wineprefix" \
      sh "$root/cmake/wine-run.sh" "$tree/tests/vst3/vst3_host_test.exe" --gtest_brief=1 ;;
  *)
    GLIMMERFOLD_VST3_PLUGIN="./$name" "$tree/tests/vst3/vst3_host_test" --gtest_brief=1 ;;
esac
