#!/bin/sh
# The plug-in in a real host that nobody here wrote: Debian's Ardour 7 finds it, then a
# headless session renders a known signal through it, saves, reloads and reads the
# parameters back; the render is compared with the engine's own output. What differs
# between plug-in formats (where the host looks, the settings in the format's own scale,
# what the saved session holds) is in formats/FORMAT.sh.
# Usage: run_ardour_check.sh FORMAT PLUGIN COMPARE_RENDER WORK_DIR
# Beside each check runs a control: the same session without any plug-in, whose export must
# be the test signal itself. When the control fails the host is at fault, and the check says
# so whatever the plug-in did.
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
    "$work/plugins"
export HOME="$work/home" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
# Ardour 7.3 on a processor with AVX-512F mixes buffers with a routine that reads and writes
# past the ends of buffers starting 16 or 48 bytes after a 64-byte boundary (mended in Ardour
# 8.5): with or without a plug-in it damages the heap (glibc aborts as the session closes)
# and now and then puts a stray value into the export. 15 (flush-to-zero, denormals-are-zero,
# SSE, SSE2) has it take its SSE routines, which export the same bits.
export ARDOUR_FPU_FLAGS=15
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

# Exports one second of the session NAME (render_session.lua) into $work/NAME-export and
# prints the file's path; GLIMMERFOLD_PLUGIN_TYPE says which plug-in the track holds.
export_session() {
    mkdir -p "$work/$1-export"
    GLIMMERFOLD_SESSION_DIR="$work/$1" GLIMMERFOLD_EXPORT_DIR="$work/$1-export" ardour7-lua "$here/render_session.lua" </dev/null >&2
    exported=$(ls "$work/$1-export"/*.wav 2>/dev/null | head -1)
    [ -n "$exported" ] || { echo "the host exported no file" >&2; exit 1; }
    echo "$exported"
}

check_control() {
    echo "--- control: the session without any plug-in"
    control=$(GLIMMERFOLD_PLUGIN_TYPE=none export_session control)
    "$compare" "$control" "$GLIMMERFOLD_RATE" input
}

check_plugin() {
    echo "--- rendering"
    rendered=$(export_session session)
    check_saved_state "$work/session/check.ardour"

    echo "--- comparing with the engine"
    "$compare" "$rendered" "$GLIMMERFOLD_RATE" "$SELECT_SCALE" "$GLIMMERFOLD_SELECT" "$GLIMMERFOLD_RESO" "$GLIMMERFOLD_DEPTH"

    echo "--- reloading"
    GLIMMERFOLD_SESSION_DIR="$work/session" ardour7-lua "$here/reload_session.lua" </dev/null
}

# Each in a subshell of its own, so that one failing still lets the other run and be told apart.
set +e
(set -e; check_control)
control_status=$?
(set -e; check_plugin)
plugin_status=$?
set -e
if [ $control_status -ne 0 ]; then
    echo "HOST FAULT: Ardour failed the control session, which holds no plug-in; the plug-in's check (status $plugin_status) proves nothing on this machine"
    exit 1
fi
[ $plugin_status -eq 0 ] || exit $plugin_status
echo "the real host agrees"
