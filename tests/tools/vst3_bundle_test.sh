#!/bin/sh
# The VST 3 bundle as a user meets it: glimmerfold-render --plugin renders through it exactly
# what the built-in engine renders, in 32 and 64 bit, by path and by bare name from VST3_PATH;
# cmake --install puts the whole bundle where hosts look (/usr/local/lib/vst3 for --prefix
# /usr/local, staged with DESTDIR, or ~/.vst3 for a prefix in the home).
# Usage: vst3_bundle_test.sh RENDER BUNDLE BUILD_DIR
set -eu
render=$1 bundle=$2 build=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "$*"; failed=1; }

for precision in 32 64; do
    # Sun audio files, whose header has no time in it (a float WAV's PEAK chunk has).
    settings="-q --precision $precision --room 11 --reso 0.9 --depth 0.8 --tail 0.5 --format au --type double"
    "$render" $settings --demo "$work/engine.au"
    "$render" $settings --plugin "$bundle" --demo "$work/plugin.au"
    [ -s "$work/engine.au" ] && cmp -s "$work/engine.au" "$work/plugin.au" || fail "$precision-bit render through the bundle differs from the engine's"
done

mkdir -p "$work/folder"
cp -R "$bundle" "$work/folder/"
listing=$(VST3_PATH="$work/folder" "$render" --plugin Glimmerfold.vst3 --list-params --param Reso=0.25 --param Bypass=1)
expected=$(printf '0\tSelect\tRoom 0\n1\tReso\t0.25 (28 %% feedback)\n2\tDepth\t0.5 (75 %% wet)\n3\tBypass\tOn')
[ "$listing" = "$expected" ] || fail "the parameters listed through VST3_PATH are
$listing"

export HOME="$work/home"
mkdir -p "$HOME"
name=$(basename "$bundle")
DESTDIR="$work/root" cmake --install "$build" --prefix /usr/local >"$work/system.log" 2>&1 || { cat "$work/system.log"; exit 1; }
cmake --install "$build" --prefix "$HOME/.local" >"$work/user.log" 2>&1 || { cat "$work/user.log"; exit 1; }
for installed in "$work/root/usr/local/lib/vst3/$name" "$HOME/.vst3/$name"; do
    (cd "$bundle" && find . -type f | sort) >"$work/built"
    (cd "$installed" 2>/dev/null && find . -type f | sort) >"$work/installed" || true
    cmp -s "$work/built" "$work/installed" || fail "$installed does not hold the bundle: $(cat "$work/installed")"
done
exit $failed
