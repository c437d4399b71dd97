# VST 2 (Linux): Ardour loads only what its scanner has seen, from LXVST_PATH. Select is
# 0..1 as every VST 2 parameter (0.5 is room 8); the session keeps the plug-in's state
# chunk: 0.5, 0.7 and 0.9 as little-endian floats (0x3F000000, 0x3F333333, 0x3F666666).
GLIMMERFOLD_PLUGIN_TYPE=LXVST
SELECT_SCALE=normalised
GLIMMERFOLD_SELECT=0.5 GLIMMERFOLD_RESO=0.7 GLIMMERFOLD_DEPTH=0.9

install_plugin() {
    scanner=$ardour_lib/ardour-vst-scanner
    export LXVST_PATH="$work/plugins"
    cp "$1" "$work/plugins/Glimmerfold.so"
    # The host trusts its scan only if the cache is newer than the binary, to the second.
    touch -d '@0' "$work/plugins/Glimmerfold.so"
    LD_LIBRARY_PATH=$ardour_lib "$scanner" -v -f "$work/plugins/Glimmerfold.so" >"$work/scan.log" 2>&1 || true
    cat "$work/scan.log"
    # The scanner exits 0 even when it cannot load the file: read what it found.
    info=$(cat "$work"/cache/ardour7/vst/*.v2i 2>/dev/null | grep '<VST2Info' || true)
    [ -n "$info" ] || { echo "the scanner found no plug-in"; exit 1; }
    for expected in 'id="1735159142"' 'name="Glimmerfold"' 'creator="fennelcove"' 'n_inputs="2"' 'n_outputs="2"' \
        'can_process_replace="1"' 'is_instrument="0"'; do
        case $info in
        *"$expected"*) ;;
        *) echo "the scanner reported no $expected"; exit 1 ;;
        esac
    done
}

check_saved_state() {
    chunk=$(printf '\000\000\000\077\063\063\063\077\146\146\146\077' | base64)
    grep -q "<chunk program=\"0\">$chunk</chunk>" "$1" ||
        { echo "the saved session does not hold the plug-in's state chunk $chunk"; exit 1; }
}
