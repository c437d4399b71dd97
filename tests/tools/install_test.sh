#!/bin/sh
# cmake --install for a system (staged with DESTDIR) and for a prefix in the user's home: the
# program, its manual page (readable by man -l), its bash completion, and the VST 2 plug-in in
# the folder hosts scan: PREFIX/lib/vst where hosts scan that, else /usr/local/lib/vst, and
# ~/.vst for a prefix in the home.
# Usage: install_test.sh BUILD_DIR PLUGIN_FILE_NAME
set -eu
build=$1
plugin=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
expect() {
  [ -e "$1" ] || { echo "not installed: $1"; failed=1; }
}

export HOME="$work/home"
mkdir -p "$HOME"
# prefix, where the plug-in goes
for case in /usr/local:/usr/local/lib/vst /usr:/usr/lib/vst /opt/glimmerfold:/usr/local/lib/vst; do
  prefix=${case%%:*} folder=${case#*:}
  root=$work/root$(echo "$prefix" | tr / _)
  DESTDIR=$root cmake --install "$build" --prefix "$prefix" >"$work/system.log"
  expect "$root$prefix/bin/glimmerfold-render"
  expect "$root$prefix/share/man/man1/glimmerfold-render.1"
  expect "$root$prefix/share/bash-completion/completions/glimmerfold-render"
  expect "$root$folder/$plugin"
  [ "$(find "$root" -path "*/vst/$plugin" | wc -l)" -eq 1 ] || { echo "--prefix $prefix installed the plug-in twice"; failed=1; }
done
[ ! -e "$HOME/.vst" ] || { echo "a system prefix installed into the home"; failed=1; }
root=$work/root_usr_local
"$root/usr/local/bin/glimmerfold-render" --version | grep -q '^glimmerfold-render ' || { echo "the installed program does not run"; failed=1; }
MANWIDTH=80 man -l "$root/usr/local/share/man/man1/glimmerfold-render.1" | col -b | grep -q -- '--list-params' ||
  { echo "man -l cannot show the installed page"; failed=1; }

cmake --install "$build" --prefix "$HOME/.local" >"$work/user.log"
expect "$HOME/.local/bin/glimmerfold-render"
expect "$HOME/.local/share/man/man1/glimmerfold-render.1"
expect "$HOME/.vst/$plugin"
[ ! -e "$HOME/.local/lib/vst" ] || { echo "a prefix in the home put the plug-in where hosts do not look"; failed=1; }
# The installed program finds the installed plug-in by its bare name.
"$HOME/.local/bin/glimmerfold-render" --plugin "${plugin%.*}" --list-params >/dev/null ||
  { echo "the installed program does not find the plug-in in ~/.vst"; failed=1; }

# Forced either way (staged: DESTDIR comes before the home folder too).
GLIMMERFOLD_PLUGIN_FOLDERS=user DESTDIR="$work/forced-user" cmake --install "$build" --prefix /usr >/dev/null
expect "$work/forced-user$HOME/.vst/$plugin"
[ ! -e "$work/forced-user/usr/lib/vst" ] || { echo "GLIMMERFOLD_PLUGIN_FOLDERS=user was not followed"; failed=1; }
GLIMMERFOLD_PLUGIN_FOLDERS=system DESTDIR="$work/forced-system" cmake --install "$build" --prefix "$HOME/.local" >/dev/null
expect "$work/forced-system/usr/local/lib/vst/$plugin"

[ $failed -eq 0 ] || { cat "$work/system.log" "$work/user.log"; }
exit $failed
