#!/bin/sh
# Runs a Windows test program under wine, headless, in the build tree's own prefix, on the
# prefix's display when wine-start.sh started one.
: "${WINEPREFIX:=${GLIMMERFOLD_WINEPREFIX:-$PWD/wineprefix}}"
export WINEPREFIX
export WINEDEBUG=-all
if [ -s "$WINEPREFIX/display" ]; then
    DISPLAY=":$(head -n 1 "$WINEPREFIX/display")"
    export DISPLAY
fi
exec wine "$@"
