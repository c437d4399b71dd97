#!/bin/sh
# The bundle's description as the format's own tools read it: sord_validate against every
# schema the LV2 headers install (the bundles in LV2_DIR that describe the format itself, not
# a plug-in), then lv2info, which must find the plug-in (and the editor's UI, where the
# build made one) and report nothing amiss. What the binaries export and link is
# lv2_binary_tables' and lv2_ui_binary_tables' to check.
# Usage: check_bundle.sh BUNDLE LV2_DIR URI [UI_BINARY]
set -eu
bundle=$1 lv2_dir=$2 uri=$3 ui_binary=${4:-}
schemas=$(grep -L 'lv2:Plugin' "$lv2_dir"/*.lv2/manifest.ttl | while read -r manifest; do
    ls "$(dirname "$manifest")"/*.ttl
done)
[ -n "$schemas" ] || { echo "no LV2 schemas in $lv2_dir (scripts/install-deps lv2)"; exit 1; }

echo "--- sord_validate"
# shellcheck disable=SC2086
report=$(sord_validate $schemas "$bundle"/*.ttl 2>&1) || { echo "$report"; echo "sord_validate failed"; exit 1; }
echo "$report"
case $report in
*"Found 0 errors"*) ;;
*) echo "sord_validate found errors"; exit 1 ;;
esac
if echo "$report" | grep -q -i '^warning'; then echo "sord_validate warned"; exit 1; fi

echo "--- lv2info"
# The schemas' folder too, so that the plug-in's class is known by name, as in a host.
info=$(LV2_PATH="$(dirname "$bundle"):$lv2_dir" lv2info "$uri" 2>"${TMPDIR:-/tmp}/lv2info.$$") || status=$?
warnings=$(cat "${TMPDIR:-/tmp}/lv2info.$$")
rm -f "${TMPDIR:-/tmp}/lv2info.$$"
echo "$info"
[ "${status:-0}" -eq 0 ] || { echo "$warnings"; echo "lv2info failed"; exit 1; }
[ -z "$warnings" ] || { echo "$warnings"; echo "lv2info warned"; exit 1; }
for expected in 'Name:              Glimmerfold' 'Class:             Reverb Plugin' 'Author:            fennelcove' \
    "Bundle:            file://$(cd "$bundle" && pwd)/"; do
    case $info in
    *"$expected"*) ;;
    *) echo "lv2info did not report: $expected"; exit 1 ;;
    esac
done
if [ -n "$ui_binary" ]; then
    for expected in 'Class:  http://lv2plug.in/ns/extensions/ui#X11UI' "Binary: file://$(cd "$bundle" && pwd)/$ui_binary"; do
        case $info in
        *"$expected"*) ;;
        *) echo "lv2info did not report the UI's $expected"; exit 1 ;;
        esac
    done
fi
echo "the bundle is valid"
