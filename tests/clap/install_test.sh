#!/bin/sh
# cmake --install puts Glimmerfold.clap where CLAP hosts look, /usr/lib/clap for a system
# prefix (CLAP hosts scan no /usr/local/lib/clap) and ~/.clap for a prefix in the home, and
# the installed file loads. Systems are staged with DESTDIR.
# Usage: install_test.sh BUILD_DIR HOST_TEST [EMULATOR...]   (the emulator of a cross build)
set -eu
build=$1 host_test=$2
shift 2
emulator="$*"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME"
loads() {
  [ -f "$1" ] || { echo "not installed: $1"; find "$work" -name Glimmerfold.clap; exit 1; }
  GLIMMERFOLD_CLAP_PLUGIN="$1" $emulator "$host_test" --gtest_filter='Factory.*:Entry.*' >"$work/load.log" 2>&1 ||
    { cat "$work/load.log"; echo "the installed $1 does not load"; exit 1; }
}
for prefix in /usr/local /usr; do
  DESTDIR="$work/root$prefix" cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
  loads "$work/root$prefix/usr/lib/clap/Glimmerfold.clap"
done
[ ! -e "$HOME/.clap" ] || { echo "a system prefix installed into the home"; exit 1; }
cmake --install "$build" --prefix "$HOME/.local" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
loads "$HOME/.clap/Glimmerfold.clap"
[ ! -e "$HOME/.local/lib/clap" ] || { echo "a prefix in the home put the plug-in where hosts do not look"; exit 1; }
echo "Glimmerfold.clap installs into /usr/lib/clap and ~/.clap and loads from there"
