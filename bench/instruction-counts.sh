#!/usr/bin/env bash
# Instructions per stereo frame, counted by callgrind: a figure that does not move with
# the machine's load. Each case runs frame_cost twice, with N and 2N frames, and
# reports (instructions(2N) - instructions(N)) / N, so start-up and set-up cancel out.
# The engine is counted on each of its paths (baseline, and AVX2 where the processor has it).
#
# Usage: bench/instruction-counts.sh [--quick] [BUILD_DIR]
#   --quick    only 48 kHz with blocks of 1, 32 and 512 frames (the three forms, and the model)
#   BUILD_DIR  a configured and built tree (default: build/default); needs valgrind
#   FRAMES     environment: N (default 49152, about a second at 48 kHz), rounded up to a
#              multiple of 4096 so that every block size divides it
set -euo pipefail
quick=no
if [[ ${1:-} == --quick ]]; then quick=yes; shift; fi
build=${1:-build/default}
frames=${FRAMES:-49152}
frames=$(((frames + 4095) / 4096 * 4096))
program=$build/bench/frame_cost
[[ -x $program ]] || { echo "instruction-counts: no $program; build the tree first (cmake --build $build)" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "instruction-counts: valgrind is missing (scripts/install-deps bench)" >&2; exit 2; }

# Total instructions of one run, as callgrind counts them, on the engine path $path.
path=baseline
instructions() {
    local out
    out=$(mktemp)
    GLIMMERFOLD_VECTOR_PATH=$path valgrind --tool=callgrind --callgrind-out-file="$out" "$program" "$@" >/dev/null 2>&1 ||
        { rm -f "$out"; echo "instruction-counts: frame_cost $* failed" >&2; return 1; }
    awk '/^summary:/ { print $2 }' "$out"
    rm -f "$out"
}

# Instructions per unit of the last argument: difference of a run with N and with 2N.
per_unit() {
    local n=${*: -1} rest=("${@:1:$#-1}")
    local once twice
    once=$(instructions "${rest[@]}" "$n")
    twice=$(instructions "${rest[@]}" $((2 * n)))
    awk -v a="$once" -v b="$twice" -v n="$n" 'BEGIN { printf "%.1f", (b - a) / n }'
}

per_frame() {  # implementation form rate block signal
    per_unit "$@" "$frames"
}

has_model=yes
"$program" model float 48000 32 noise 32 >/dev/null 2>&1 || has_model=no
paths=(baseline)
GLIMMERFOLD_VECTOR_PATH=avx2 "$program" engine float 48000 32 noise 32 >/dev/null 2>&1 && paths+=(avx2)

row() { printf '%-9s %-9s %-9s %6s %6s %-8s %12s\n' "$@"; }
row implementation path form rate block signal instr/frame
for form in float double extended; do
    rates=(44100 48000 96000 192000) blocks=(1 32 512 4096) signals=(silence tail)
    [[ $quick == yes ]] && rates=(48000) blocks=(1 32 512) signals=()
    for path in "${paths[@]}"; do
        for rate in "${rates[@]}"; do
            for block in "${blocks[@]}"; do
                row engine "$path" "$form" "$rate" "$block" noise "$(per_frame engine "$form" "$rate" "$block" noise)"
            done
        done
        for signal in "${signals[@]}"; do
            row engine "$path" "$form" 48000 512 "$signal" "$(per_frame engine "$form" 48000 512 "$signal")"
        done
    done
    if [[ $has_model == yes ]]; then
        path=baseline
        row model - "$form" 48000 512 noise "$(per_frame model "$form" 48000 512 noise)"
    fi
done
for path in "${paths[@]}"; do
    printf '\nroom change (instructions per change), %s path: engine %s' "$path" "$(per_unit engine roomChange 2000)"
done
[[ $has_model == yes ]] && printf ', model %s' "$(path=baseline; per_unit model roomChange 2000)"
printf '\n'
