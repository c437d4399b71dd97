#!/bin/sh
# cmake --install puts Glimmerfold.lv2 where LV2 hosts look, PREFIX/lib/lv2 for /usr/local and
# /usr (staged with DESTDIR) and ~/.lv2 for a prefix in the home, and lilv finds and loads
# the installed bundle.
# Usage: install_test.sh BUILD_DIR HOST_TEST
set -eu
build=$1 host_test=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME"
loads() {
  [ -f "$1/Glimmerfold.lv2/manifest.ttl" ] || { echo "not installed: $1/Glimmerfold.lv2"; exit 1; }
  LV2_PATH="$1" "$host_test" --gtest_filter='Lv2Bundle.*' >"$work/load.log" 2>&1 ||
    { cat "$work/load.log"; echo "the bundle installed in $1 does not load"; exit 1; }
}
for prefix in /usr/local /usr; do
  DESTDIR="$work/root$prefix" cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
  loads "$work/root$prefix$prefix/lib/lv2"
done
[ ! -e "$HOME/.lv2" ] || { echo "a system prefix installed into the home"; exit 1; }
cmake --install "$build" --prefix "$HOME/.local" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
loads "$HOME/.lv2"
[ ! -e "$HOME/.local/lib/lv2" ] || { echo "a prefix in the home put the bundle where hosts do not look"; exit 1; }
echo "Glimmerfold.lv2 installs into PREFIX/lib/lv2 and ~/.lv2 and loads from there"
