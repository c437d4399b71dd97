#!/bin/sh
# Starts one persistent wineserver for the prefix and initialises the prefix.
export WINEPREFIX="$1" WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot </dev/null >/dev/null 2>&1
