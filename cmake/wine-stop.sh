#!/bin/sh
# Ends what wine-start.sh started for the prefix: the wineserver and the Xvfb.
export WINEPREFIX="$1"
wineserver -k 2>/dev/null
if [ -s "$WINEPREFIX/xvfb.pid" ]; then kill "$(cat "$WINEPREFIX/xvfb.pid")" 2>/dev/null; fi
rm -f "$WINEPREFIX/xvfb.pid" "$WINEPREFIX/display"
exit 0
