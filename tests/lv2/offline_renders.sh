#!/bin/sh
# Offline renders through the bundle against glimmerfold-render's built-in engine, which
# renders the same file with the same settings; each must hold the same samples to the bit.
# - lv2apply, the offline host of the LV2 reference library: it gives the plug-in no
#   features, runs it one frame at a time and draws nothing from rand() itself, so the
#   plug-in's dither words are the process's first draws, as the engine's with seed 1 are.
# - glimmerfold-render --plugin, naming the plug-in by its URI and by its bundle.
# Usage: offline_renders.sh GLIMMERFOLD_RENDER SAME_SAMPLES BUNDLE URI WORK_DIR
set -eu
render=$1 same=$2 bundle=$3 uri=$4 work=$5
rm -rf "$work"
mkdir -p "$work"
LV2_PATH="$(dirname "$bundle")"
export LV2_PATH

"$render" --quiet --demo --type float "$work/in.wav"
# The plug-in's defaults, then other settings (Select is the room number).
for settings in "" "11 1 0.3" "16 0.05 1"; do
    if [ -z "$settings" ]; then
        controls="" options=""
    else
        # shellcheck disable=SC2086
        set -- $settings
        controls="-c select $1 -c reso $2 -c depth $3" options="--room $1 --reso $2 --depth $3"
    fi
    echo "--- ${settings:-defaults}"
    # shellcheck disable=SC2086
    "$render" --quiet --type float --tail 0 $options "$work/in.wav" "$work/engine.wav"
    # shellcheck disable=SC2086
    lv2apply -i "$work/in.wav" -o "$work/lv2apply.wav" $controls "$uri"
    printf 'lv2apply: '
    "$same" "$work/lv2apply.wav" "$work/engine.wav"
    # shellcheck disable=SC2086
    "$render" --quiet --type float --tail 0 --plugin "$uri" $options "$work/in.wav" "$work/by-uri.wav"
    printf 'glimmerfold-render --plugin %s: ' "$uri"
    "$same" "$work/by-uri.wav" "$work/engine.wav"
done
"$render" --quiet --type float --tail 0 --plugin "$bundle" "$work/in.wav" "$work/by-bundle.wav"
"$render" --quiet --type float --tail 0 "$work/in.wav" "$work/engine.wav"
printf 'glimmerfold-render --plugin %s: ' "$bundle"
"$same" "$work/by-bundle.wav" "$work/engine.wav"
