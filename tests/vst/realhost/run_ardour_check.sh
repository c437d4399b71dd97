#!/bin/sh
# The plug-in in a real host that nobody here wrote: Debian's Ardour 7 scans it, then a
# headless session renders a known signal through it, saves, reloads and reads the
# parameters back; the render is compared with the engine's own output.
# Usage: run_ardour_check.sh PLUGIN.so COMPARE_RENDER WORK_DIR
# Exits 77 (skipped) only when Ardour is not installed.
set -eu
plugin=$1 compare=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
ardour_lib=/usr/lib/ardour7
scanner=$ardour_lib/ardour-vst-scanner
if ! command -v ardour7-lua >/dev/null 2>&1 || [ ! -x "$scanner" ]; then
    echo "Ardour 7 is not installed (scripts/install-deps host-check): skipped"
    exit 77
fi

# The settings under test, handed to both sessions and to the comparison, and the state
# chunk they make: 0.5, 0.7 and 0.9 as little-endian floats (0x3F000000, 0x3F333333, 0x3F666666).
export GLIMMERFOLD_RATE=48000 GLIMMERFOLD_SELECT=0.5 GLIMMERFOLD_RESO=0.7 GLIMMERFOLD_DEPTH=0.9
chunk=$(printf '\000\000\000\077\063\063\063\077\146\146\146\077' | base64)

# A private home, so that nothing of the user's own Ardour setup is read or changed.
rm -rf "$work"
mkdir -p "$work/home" "$work/cache" "$work/config/ardour7/scripts" "$work/config/ardour7/export" "$work/data" \
    "$work/plugins" "$work/export"
export HOME="$work/home" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export LXVST_PATH="$work/plugins"
cp "$here/glimmerfold_test_signal.lua" "$work/config/ardour7/scripts/"
cp "$here/glimmerfold-float.preset" "$work/config/ardour7/export/"
cp "$plugin" "$work/plugins/Glimmerfold.so"
# The host trusts its scan only if the cache is newer than the binary, to the second.
touch -d '@0' "$work/plugins/Glimmerfold.so"

echo "--- scanning"
LD_LIBRARY_PATH=$ardour_lib "$scanner" -v -f "$work/plugins/Glimmerfold.so" >"$work/scan.log" 2>&1 || true
cat "$work/scan.log"
# The scanner exits 0 even when it cannot load the file: read what it found.
info=$(cat "$work"/cache/ardour7/vst/*.v2i 2>/dev/null | grep '<VST2Info' || true)
[ -n "$info" ] || { echo "the scanner found no plug-in"; exit 1; }
for expected in 'id="1735159142"' 'name="Glimmerfold"' 'creator="fennelcove"' 'n_inputs="2"' 'n_outputs="2"' \
    'can_process_replace="1"' 'is_instrument="0"'; do
    case $info in
    *"$expected"*) ;;
    *) echo "the scanner reported no $expected"; exit 1 ;;
    esac
done

echo "--- rendering"
export GLIMMERFOLD_SESSION_DIR="$work/session" GLIMMERFOLD_EXPORT_DIR="$work/export"
ardour7-lua "$here/render_session.lua" </dev/null
rendered=$(ls "$work"/export/*.wav 2>/dev/null | head -1)
[ -n "$rendered" ] || { echo "the host exported no file"; exit 1; }

grep -q "<chunk program=\"0\">$chunk</chunk>" "$work/session/check.ardour" ||
    { echo "the saved session does not hold the plug-in's state chunk $chunk"; exit 1; }

echo "--- comparing with the engine"
"$compare" "$rendered" "$GLIMMERFOLD_RATE" "$GLIMMERFOLD_SELECT" "$GLIMMERFOLD_RESO" "$GLIMMERFOLD_DEPTH"

echo "--- reloading"
ardour7-lua "$here/reload_session.lua" </dev/null
echo "the real host agrees"
