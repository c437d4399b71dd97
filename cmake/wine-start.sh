#!/bin/sh
# Starts, for the prefix, an Xvfb of its own (wine's X11 driver shows the tests' windows there;
# wine-run.sh reads its display) and one persistent wineserver, and initialises the prefix.
export WINEPREFIX="$1" WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
rm -f "$WINEPREFIX/display"
# The server writes its display number once it takes clients.
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -nocursor 3>"$WINEPREFIX/display" </dev/null >/dev/null 2>&1 &
echo $! >"$WINEPREFIX/xvfb.pid"
while ! grep -q . "$WINEPREFIX/display"; do
    kill -0 "$(cat "$WINEPREFIX/xvfb.pid")" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done
export DISPLAY=":$(head -n 1 "$WINEPREFIX/display")"
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot </dev/null >/dev/null 2>&1
# With a display, a crash would wait behind a dialog instead of failing its test.
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1
