#!/bin/sh
# glimmerfold-render hosting the CLAP plug-in renders the demo exactly as the built-in engine
# does, in 32 and 64 bit, found by path and by bare name through CLAP_PATH.
# Usage: render_through_clap.sh RENDER PLUGIN WORKDIR
set -eu
render=$1 plugin=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
cd "$work"
settings="--seed 7 --room 13 --reso 0.85 --depth 0.7"
for precision in 32 64; do
    "$render" -q $settings --precision $precision --demo engine$precision.wav
    "$render" -q $settings --precision $precision --plugin "$plugin" --demo clap$precision.wav
    cmp engine$precision.wav clap$precision.wav
done
folder=$(dirname "$plugin")
HOME=$work CLAP_PATH=/nonexistent:$folder VST_PATH= LXVST_PATH= \
    "$render" -q $settings --plugin "$(basename "$plugin")" --demo bare.wav
cmp engine32.wav bare.wav
"$render" --plugin "$plugin" --list-params > params.txt
grep -q '^0	Select	Room 0$' params.txt
grep -q '^1	Reso	0.5 (48 % feedback)$' params.txt
grep -q '^2	Depth	0.5 (75 % wet)$' params.txt
echo "the CLAP plug-in renders the demo as the engine does, in 32 and 64 bit"
