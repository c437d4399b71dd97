#!/bin/sh
# Runs one libFuzzer target for a bounded time from its seed corpus.
# Usage: run_fuzzer.sh FUZZER WORK_DIR SEED_CORPUS SECONDS
# GLIMMERFOLD_FUZZ_SECONDS, when set, replaces SECONDS.
set -eu
fuzzer=$1 work=$2 seeds=$3
seconds=${GLIMMERFOLD_FUZZ_SECONDS:-$4}
mkdir -p "$work/corpus" "$work/artifacts"
# A single input may take a while under the sanitizers on a busy machine: -timeout only
# has to catch a hang.
exec "$fuzzer" -max_total_time="$seconds" -timeout=300 -rss_limit_mb=2048 -max_len=8192 \
  -artifact_prefix="$work/artifacts/" -print_final_stats=1 "$work/corpus" "$seeds"
