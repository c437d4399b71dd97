#!/bin/sh
# Runs a Windows test program under wine, headless, in the build tree's own prefix.
: "${WINEPREFIX:=${GLIMMERFOLD_WINEPREFIX:-$PWD/wineprefix}}"
export WINEPREFIX
export WINEDEBUG=-all
exec wine "$@"
