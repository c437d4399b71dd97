#!/bin/sh
# Where cmake --install puts the VST 2 plug-in, as Debian's Ardour 7 sees it without settings:
# the folders of --prefix /usr/local, /usr and one that hosts do not scan (staged with DESTDIR)
# are in the Linux VST2 path of a fresh headless Ardour. ~/.vst, where a prefix in the home puts it (and where
# other hosts look), is not; with ~/.vst added to that path, as docs/vst2.md tells Ardour
# users to, Ardour's scanner reads the installed plug-in and a new session loads it.
# Usage: ardour_install_check.sh BUILD_DIR PLUGIN_FILE_NAME WORK_DIR
# Exits 77 (skipped) only when Ardour is not installed.
set -eu
build=$1 plugin=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
ardour_lib=/usr/lib/ardour7
if ! command -v ardour7-lua >/dev/null 2>&1 || [ ! -d "$ardour_lib" ]; then
    echo "Ardour 7 is not installed (scripts/install-deps host-check): skipped"
    exit 77
fi

# A private home, so that nothing of the user's own Ardour setup is read or changed.
rm -rf "$work"
mkdir -p "$work/home" "$work/cache" "$work/config/ardour7" "$work/data"
export HOME="$work/home" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
unset LXVST_PATH LXVST_PLUGINS VST_PATH
export GLIMMERFOLD_SESSION_DIR="$work/session"
# Prints the path and whether the plug-in was found, from a fresh session each time.
ask_ardour() {
    rm -rf "$GLIMMERFOLD_SESSION_DIR"
    ardour7-lua "$here/find_plugin.lua" </dev/null >"$work/ardour.log" 2>&1 || { cat "$work/ardour.log"; exit 1; }
    sed -n 's/^path: //p; /^found$/p; /^not found$/p' "$work/ardour.log"
}

path=$(ask_ardour | head -1)
echo "Ardour's Linux VST2 path: $path"
for prefix in /usr/local /usr /opt/glimmerfold; do
    root="$work/root$(echo "$prefix" | tr / _)"
    DESTDIR=$root cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
    installed=$(cd "$root" && find . -path "*/vst/$plugin" | sed 's|^\.||')
    folder=$(dirname "$installed")
    case ":$path:" in
    *":$folder:"*) echo "--prefix $prefix puts it into $folder: Ardour looks there" ;;
    *) echo "--prefix $prefix puts it into '$folder', where Ardour does not look"; exit 1 ;;
    esac
done

cmake --install "$build" --prefix "$HOME/.local" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
[ -f "$HOME/.vst/$plugin" ] || { echo "a prefix in the home did not put the plug-in into ~/.vst"; exit 1; }
# What Ardour's "Scan for Plugins" runs; the host trusts a scan only if it is newer than the
# binary, to the second.
touch -d '@0' "$HOME/.vst/$plugin"
LD_LIBRARY_PATH=$ardour_lib "$ardour_lib/ardour-vst-scanner" -f "$HOME/.vst/$plugin" >"$work/scan.log" 2>&1 || true
grep -q 'name="Glimmerfold"' "$work"/cache/ardour7/vst/*.v2i 2>/dev/null || { cat "$work/scan.log"; echo "the scanner found no plug-in"; exit 1; }
[ "$(ask_ardour | tail -1)" = "not found" ] ||
    { echo "Ardour now finds ~/.vst without settings: docs/vst2.md should say so"; exit 1; }
# The setting as Preferences > Plugins > VST > "Linux VST2 Path" keeps it.
cat >"$XDG_CONFIG_HOME/ardour7/config" <<CONFIG
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="plugin-path-lxvst" value="~/.vst:$path"/>
  </Config>
</Ardour>
CONFIG
[ "$(ask_ardour | tail -1)" = "found" ] || { cat "$work/ardour.log"; echo "with ~/.vst in its path, Ardour does not find the plug-in"; exit 1; }
echo "Ardour finds the system installs without settings and ~/.vst once added to its Linux VST2 path"
