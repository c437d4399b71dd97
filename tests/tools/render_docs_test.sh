#!/bin/sh
# The manual page, docs/render.md and the bash completion name every option --help names,
# and the manual names none that --help does not; the page renders with man without warnings.
# Usage: render_docs_test.sh PROGRAM SOURCE_DIR
set -eu
program=$1
source=$2
page=$source/tools/render/glimmerfold-render.1
completion=$source/tools/render/glimmerfold-render.bash
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

options_of() { grep -o -- '--[a-z][a-z-]*[a-z]' | sort -u; }

"$program" --help | options_of >"$work/help"
MANWIDTH=100 man --warnings -l "$page" 2>"$work/warnings" | col -b >"$work/man"
if [ -s "$work/warnings" ]; then
  echo "man warns about $page:"; cat "$work/warnings"; failed=1
fi
grep -q "glimmerfold-render - put the Glimmerfold reverb on audio files" "$work/man" || {
  echo "man -l did not render the page's NAME section"; failed=1
}
options_of <"$work/man" >"$work/man-options"
options_of <"$source/docs/render.md" >"$work/doc-options"
sed -n '/local options=/,/"$/p' "$completion" | options_of >"$work/completion-options"

for option in $(cat "$work/help"); do
  for place in man doc completion; do
    grep -qx -- "$option" "$work/$place-options" || {
      echo "$option (in --help) is missing from the $place"; failed=1
    }
  done
done
for option in $(cat "$work/man-options"); do
  grep -qx -- "$option" "$work/help" || { echo "$option (in the manual page) is not in --help"; failed=1; }
done

# Completion as bash runs it: an option from its start, a format from its start.
completes() {
  bash -c '. "$0"; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _glimmerfold_render; echo "${COMPREPLY[*]}"' \
    "$completion" glimmerfold-render "$@"
}
[ "$(completes --form)" = "--format" ] || { echo "--form completes to '$(completes --form)'"; failed=1; }
[ "$(completes --format fl)" = "flac" ] || { echo "--format fl completes to '$(completes --format fl)'"; failed=1; }
[ "$(completes --precision '')" = "32 64" ] || { echo "--precision completes to '$(completes --precision '')'"; failed=1; }

exit $failed
