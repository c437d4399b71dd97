#!/bin/sh
# Loads a CLAP binary unpacked from a package with our own host test of the configuration
# that built it (tests/clap: entry, factory, every extension, audio against the engine), from
# its own folder as a host would; a DLL under wine.
# Usage: clap.sh ROOT CONFIGURATION UNPACKED_FILE
set -eu
root=$1
tree=$root/build/$2
folder=$(dirname "$3")
name=$(basename "$3")
cd "$folder"
if [ -e "$tree/tests/clap/clap_host_test.exe" ]; then
  GLIMMERFOLD_CLAP_PLUGIN="./$name" GLIMMERFOLD_WINEPREFIX="$tree/wineprefix" \
    sh "$root/cmake/wine-run.sh" "$tree/tests/clap/clap_host_test.exe" --gtest_brief=1
else
  GLIMMERFOLD_CLAP_PLUGIN="./$name" "$tree/tests/clap/clap_host_test" --gtest_brief=1
fi
