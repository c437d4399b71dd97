#!/bin/sh
# lv2apply, the offline host of the LV2 reference library, renders a file through the
# bundle; glimmerfold-render's built-in engine renders the same file with the same settings.
# The files must hold the same samples to the bit: lv2apply gives the plug-in no features,
# runs it one frame at a time and draws nothing from rand() itself, so the plug-in's dither
# words are the process's first draws, which glimmerfold-render's default seed 1 gives too.
# Usage: lv2apply_check.sh GLIMMERFOLD_RENDER SAME_SAMPLES BUNDLE URI WORK_DIR
set -eu
render=$1 same=$2 bundle=$3 uri=$4 work=$5
rm -rf "$work"
mkdir -p "$work"
export LV2_PATH="$(dirname "$bundle")"

"$render" --quiet --demo --type float "$work/in.wav"
# The plug-in's defaults, then other settings: Select is the room number.
for settings in "" "11 1 0.3" "16 0.05 1"; do
    if [ -z "$settings" ]; then
        controls="" options=""
    else
        set -- $settings
        controls="-c select $1 -c reso $2 -c depth $3" options="--room $1 --reso $2 --depth $3"
    fi
    echo "--- ${settings:-defaults}"
    # shellcheck disable=SC2086
    lv2apply -i "$work/in.wav" -o "$work/lv2apply.wav" $controls "$uri"
    # shellcheck disable=SC2086
    "$render" --quiet --type float --tail 0 $options "$work/in.wav" "$work/engine.wav"
    "$same" "$work/lv2apply.wav" "$work/engine.wav"
done
