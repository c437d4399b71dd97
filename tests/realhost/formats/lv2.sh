# LV2: Ardour finds the bundle through LV2_PATH at start, with no scan of its own. Select is
# the room number; the session keeps each control port's value by the port's symbol.
GLIMMERFOLD_PLUGIN_TYPE=LV2
SELECT_SCALE=room-number
GLIMMERFOLD_SELECT=8 GLIMMERFOLD_RESO=0.7 GLIMMERFOLD_DEPTH=0.9

install_plugin() {
    cp -R "$1" "$work/plugins/"
    export LV2_PATH="$work/plugins"
}

check_saved_state() {
    for port in 'symbol="select" value="8"' 'symbol="reso" value="0.69999998807907104"' \
        'symbol="depth" value="0.89999997615814209"'; do
        grep -q "<Port $port" "$1" || { echo "the saved session holds no port $port"; exit 1; }
    done
}
