#!/bin/sh
# The plug-in in a real host that nobody here wrote: Debian's Ardour 7 finds it, then a
# headless session renders a known signal through it, saves, reloads and reads the
# parameters back; the render is compared with the engine's own output. What differs
# between plug-in formats (where the host looks, the settings in the format's own scale,
# what the saved session holds) is in formats/FORMAT.sh.
# Usage: run_ardour_check.sh FORMAT PLUGIN COMPARE_RENDER WORK_DIR
# Exits 77 (skipped) only when Ardour is not installed.
set -eu
format=$1 plugin=$2 compare=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
ardour_lib=/usr/lib/ardour7
if ! command -v ardour7-lua >/dev/null 2>&1 || [ ! -d "$ardour_lib" ]; then
    echo "Ardour 7 is not installed (scripts/install-deps host-check): skipped"
    exit 77
fi
[ -f "$here/formats/$format.sh" ] || { echo "no such plug-in format: $format"; exit 2; }

# A private home, so that nothing of the user's own Ardour setup is read or changed.
rm -rf "$work"
mkdir -p "$work/home" "$work/cache" "$work/config/ardour7/scripts" "$work/config/ardour7/export" "$work/data" \
    "$work/plugins" "$work/export"
export HOME="$work/home" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
cp "$here/glimmerfold_test_signal.lua" "$work/config/ardour7/scripts/"
cp "$here/glimmerfold-float.preset" "$work/config/ardour7/export/"

# The format's part: sets GLIMMERFOLD_PLUGIN_TYPE (Ardour's name of the format), the
# settings GLIMMERFOLD_SELECT/RESO/DEPTH in the format's scale and SELECT_SCALE (how
# compare_render reads Select), and defines install_plugin (into $work/plugins, made
# known to the host) and check_saved_state SESSION_FILE.
. "$here/formats/$format.sh"
export GLIMMERFOLD_RATE=48000 GLIMMERFOLD_PLUGIN_TYPE GLIMMERFOLD_SELECT GLIMMERFOLD_RESO GLIMMERFOLD_DEPTH

echo "--- installing"
install_plugin "$plugin"

echo "--- rendering"
export GLIMMERFOLD_SESSION_DIR="$work/session" GLIMMERFOLD_EXPORT_DIR="$work/export"
ardour7-lua "$here/render_session.lua" </dev/null
rendered=$(ls "$work"/export/*.wav 2>/dev/null | head -1)
[ -n "$rendered" ] || { echo "the host exported no file"; exit 1; }
check_saved_state "$work/session/check.ardour"

echo "--- comparing with the engine"
"$compare" "$rendered" "$GLIMMERFOLD_RATE" "$SELECT_SCALE" "$GLIMMERFOLD_SELECT" "$GLIMMERFOLD_RESO" "$GLIMMERFOLD_DEPTH"

echo "--- reloading"
ardour7-lua "$here/reload_session.lua" </dev/null
echo "the real host agrees"
