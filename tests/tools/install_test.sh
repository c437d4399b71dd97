#!/bin/sh
# cmake --install into a system-like prefix and into a prefix in the user's home: the program,
# its manual page (readable by man -l), its bash completion, and the VST 2 plug-in in the
# folder hosts scan (PREFIX/lib/vst, or ~/.vst for a prefix in the home).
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
cmake --install "$build" --prefix "$work/usr" >"$work/system.log"
expect "$work/usr/bin/glimmerfold-render"
expect "$work/usr/share/man/man1/glimmerfold-render.1"
expect "$work/usr/share/bash-completion/completions/glimmerfold-render"
expect "$work/usr/lib/vst/$plugin"
[ ! -e "$HOME/.vst" ] || { echo "a system prefix installed into the home"; failed=1; }
"$work/usr/bin/glimmerfold-render" --version | grep -q '^glimmerfold-render ' || { echo "the installed program does not run"; failed=1; }
MANWIDTH=80 man -l "$work/usr/share/man/man1/glimmerfold-render.1" | col -b | grep -q -- '--list-params' ||
  { echo "man -l cannot show the installed page"; failed=1; }

cmake --install "$build" --prefix "$HOME/.local" >"$work/user.log"
expect "$HOME/.local/bin/glimmerfold-render"
expect "$HOME/.local/share/man/man1/glimmerfold-render.1"
expect "$HOME/.vst/$plugin"
[ ! -e "$HOME/.local/lib/vst" ] || { echo "a prefix in the home put the plug-in where hosts do not look"; failed=1; }

# Forced either way.
GLIMMERFOLD_PLUGIN_FOLDERS=user cmake --install "$build" --prefix "$work/forced" >/dev/null
expect "$HOME/.vst/$plugin"
[ ! -e "$work/forced/lib/vst" ] || { echo "GLIMMERFOLD_PLUGIN_FOLDERS=user was not followed"; failed=1; }

[ $failed -eq 0 ] || { cat "$work/system.log" "$work/user.log"; }
exit $failed
