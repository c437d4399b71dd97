# VST 3 (Linux): Ardour loads the bundles its VST 3 scanner has seen, in the folders of
# VST3_PATH. Select is the room number (Ardour hands plain values to plainParamToNormalized);
# the session keeps the plug-in's state in a chunk of its own making, which holds our
# state's bytes: "GLMF", version 1, 8.0, 0.7 and 0.9 as little-endian floats, bypass off.
GLIMMERFOLD_PLUGIN_TYPE=VST3
SELECT_SCALE=room-number
GLIMMERFOLD_SELECT=8 GLIMMERFOLD_RESO=0.7 GLIMMERFOLD_DEPTH=0.9

install_plugin() {
    scanner=$ardour_lib/ardour-vst3-scanner
    bundle="$work/plugins/$(basename "$1")"
    cp -R "$1" "$bundle"
    export VST3_PATH="$work/plugins"
    # The host trusts its scan only if the cache is newer than the binary, to the second.
    find "$bundle" -exec touch -d '@0' {} +
    LD_LIBRARY_PATH=$ardour_lib "$scanner" -v -f "$bundle" >"$work/scan.log" 2>&1 || true
    cat "$work/scan.log"
    # The scanner exits 0 even when it cannot load the bundle: read what it found.
    info=$(cat "$work"/cache/ardour7/vst/*.v3i 2>/dev/null | grep '<VST3Info' || true)
    [ -n "$info" ] || { echo "the scanner found no plug-in"; exit 1; }
    for expected in 'uid="026682E3300791FF5118023A14318C0E"' 'name="Glimmerfold"' 'vendor="fennelcove"' \
        'category="Fx|Reverb"' 'n_inputs="2"' 'n_outputs="2"' 'n_aux_inputs="0"' 'n_midi_inputs="0"'; do
        case $info in
        *"$expected"*) ;;
        *) echo "the scanner reported no $expected"; exit 1 ;;
        esac
    done
}

check_saved_state() {
    chunk=$(sed -n '/<vst3 /,/<\/vst3>/s/.*<chunk>\([^<]*\)<\/chunk>.*/\1/p' "$1")
    [ -n "$chunk" ] || { echo "the saved session holds no VST 3 chunk"; exit 1; }
    state=474c4d4601000000000000413333333f6666663f00
    printf '%s' "$chunk" | base64 -d | od -An -v -tx1 | tr -d ' \n' | grep -q "$state" ||
        { echo "the saved session's chunk does not hold the plug-in's state"; exit 1; }
}
