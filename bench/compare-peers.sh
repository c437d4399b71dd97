#!/usr/bin/env bash
# The same 60 s of 48 kHz stereo through Glimmerfold and through other reverbs, timed
# side by side in one run, each reported as a ratio to glimmerfold-render's own engine.
# A manual tool, not a test: it reports what it can and says plainly what it could not run.
#
# Usage: bench/compare-peers.sh [BUILD_DIR]   (default build/default; needs glimmerfold-render)
#   RUNS     environment: timed runs per case, the fastest counts (default 3)
#   SECONDS_OF_AUDIO  environment: length of the test signal (default 60)
set -uo pipefail
build=${1:-build/default}
runs=${RUNS:-3}
seconds=${SECONDS_OF_AUDIO:-60}
render=$build/tools/render/glimmerfold-render
plugin=$build/vst/Glimmerfold.so
# Other reverbs Debian packages (scripts/deps/bench): name, the file that shows it is
# installed, what --plugin is given.
peers=(
    "Dragonfly Room Reverb|/usr/lib/lxvst/DragonflyRoomReverb-vst.so|/usr/lib/lxvst/DragonflyRoomReverb-vst.so"
    "Dragonfly Plate Reverb|/usr/lib/lxvst/DragonflyPlateReverb-vst.so|/usr/lib/lxvst/DragonflyPlateReverb-vst.so"
    "ZamVerb|/usr/lib/vst/ZamVerb-vst.so|/usr/lib/vst/ZamVerb-vst.so"
    "Ardour a-reverb (LV2)|/usr/lib/lv2/a-reverb.lv2|urn:ardour:a-reverb"
    "Calf Reverb (LV2)|/usr/lib/lv2/calf.lv2|http://calf.sourceforge.net/plugins/Reverb"
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! command -v sox >/dev/null; then
    echo "compare-peers: sox is missing (scripts/install-deps bench); it makes the test signal" >&2
    exit 2
fi
input=$work/input.wav
sox -n -r 48000 -c 2 -b 32 -e floating-point "$input" synth "$seconds" pinknoise vol 0.5 2>/dev/null ||
    { echo "compare-peers: sox could not make the test signal" >&2; exit 1; }

# Fastest wall-clock time of $runs runs of a command, in seconds; fails if any run fails.
fastest() {
    local best="" start end elapsed
    for ((run = 0; run < runs; run++)); do
        start=$(date +%s.%N)
        "$@" >/dev/null 2>"$work/stderr" || return 1
        end=$(date +%s.%N)
        elapsed=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
        if [[ -z $best ]] || awk -v e="$elapsed" -v b="$best" 'BEGIN { exit !(e < b) }'; then best=$elapsed; fi
    done
    echo "$best"
}

names=() times=() missing=()
measure() {  # name, command...
    local name=$1 time
    shift
    if time=$(fastest "$@"); then
        names+=("$name")
        times+=("$time")
    else
        missing+=("$name: the command failed ($(head -c 200 "$work/stderr" | tr '\n' ' '))")
    fi
}
unavailable() { missing+=("$1: $2"); }

out=$work/out.wav
if [[ -x $render ]]; then
    measure "glimmerfold-render (built-in engine)" "$render" -q --tail 0 "$input" "$out"
    if [[ -f $plugin ]]; then
        measure "glimmerfold-render --plugin Glimmerfold.so" "$render" -q --tail 0 --plugin "$plugin" "$input" "$out"
    else
        unavailable "Glimmerfold.so through the plug-in host" "no $plugin (build the VST target)"
    fi
    for peer in "${peers[@]}"; do
        IFS='|' read -r name installed argument <<<"$peer"
        if [[ -e $installed ]]; then
            measure "$name through the same host" "$render" -q --tail 0 --plugin "$argument" "$input" "$out"
        else
            unavailable "$name" "not installed (scripts/install-deps bench)"
        fi
    done
else
    unavailable "glimmerfold-render and every plug-in" "no $render (build the tools)"
fi
measure "sox reverb" sox "$input" "$out" reverb
measure "plain copy of the samples (sox)" sox "$input" "$out"

echo "${seconds} s of 48 kHz stereo, fastest of ${runs} runs, on $(uname -m) $(nproc)-thread $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
reference=""
[[ ${names[0]:-} == "glimmerfold-render (built-in engine)" ]] && reference=${times[0]}
printf '%-48s %10s %14s %16s\n' case seconds "x realtime" "ratio to (a)"
for i in "${!names[@]}"; do
    ratio="-"
    [[ -n $reference ]] && ratio=$(awk -v t="${times[$i]}" -v r="$reference" 'BEGIN { printf "%.2f", t / r }')
    realtime=$(awk -v t="${times[$i]}" -v s="$seconds" 'BEGIN { printf "%.0f", s / t }')
    printf '%-48s %10s %14s %16s\n' "${names[$i]}" "${times[$i]}" "$realtime" "$ratio"
done
[[ -z $reference ]] && echo "(no ratios: the reference case (a) did not run)"
if ((${#missing[@]})); then
    echo
    echo "Not measured:"
    printf '  %s\n' "${missing[@]}"
fi
