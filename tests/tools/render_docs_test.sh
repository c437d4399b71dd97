#!/bin/sh
# The manual page, docs/render.md and the bash completion name every option --help names and
# every sample type and format the program knows, and the manual names no option that --help
# does not; the page renders with man without warnings; the program looks for plug-ins
# exactly where the page's ENVIRONMENT and FILES say.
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

# Where a bare --plugin name is looked for: the variables --help and the page's ENVIRONMENT
# name are the same, and the folders the program searches (its list for a name it cannot find,
# each variable set to a folder of its own name) are those variables' and the page's FILES.
section() { sed -n "/^$1\$/,/^[A-Z][A-Z ]*\$/p" "$work/man"; }
variables_of() { grep -o '[A-Z0-9]*_PATH' | sort -u; }
section ENVIRONMENT | variables_of >"$work/man-variables"
"$program" --help | variables_of >"$work/help-variables"
cmp -s "$work/man-variables" "$work/help-variables" || {
  echo "--help and the manual page's ENVIRONMENT name other variables:"; diff "$work/help-variables" "$work/man-variables"; failed=1
}
{
  for variable in $(cat "$work/man-variables"); do echo "/set-in/$variable"; done
  section FILES | grep -o '[~/][^ ,]*[a-z0-9]'
} | sort >"$work/man-folders"
(
  for variable in $(cat "$work/man-variables"); do export "$variable=/set-in/$variable"; done
  HOME=/home/someone "$program" --plugin no-such-plugin --list-params 2>&1 || true
) | sed -n 's|^  /home/someone/|~/|p; s|^  /|/|p' | sort >"$work/program-folders"
cmp -s "$work/man-folders" "$work/program-folders" || {
  echo "the program looks for a bare plug-in name elsewhere than its manual page says (< page, > program):"
  diff "$work/man-folders" "$work/program-folders"; failed=1
}

# Every sample type and format the program knows (its refusal of an unknown one lists them)
# is named by --help, the manual page, docs/render.md and the completion.
for kind in type format; do
  known=$("$program" --$kind nonsense --demo "$work/out.wav" 2>&1 | sed -n 's/.*(known: \(.*\)).*/\1/p' | tr -d ',')
  [ -n "$known" ] || { echo "--$kind nonsense did not list the known names"; failed=1; }
  for name in $known; do
    case $kind/$name in format/aif | format/oga | format/snd) continue ;; esac  # extensions only
    "$program" --help | sed -n "/--$kind NAME/,/^  --[a-z]/p" | grep -qw -- "$name" ||
      { echo "--help does not name --$kind $name"; failed=1; }
    sed -n "/--$kind NAME/,/^ *--[a-z]/p" "$work/man" | grep -qw -- "$name" ||
      { echo "the manual page does not name --$kind $name"; failed=1; }
    tr '\n' ' ' <"$source/docs/render.md" | grep -o -- "\`--$kind\` ([^)]*)" | grep -qw -- "$name" ||
      { echo "docs/render.md does not name --$kind $name"; failed=1; }
    grep -- "--$kind) COMPREPLY" "$completion" | grep -qw -- "$name" ||
      { echo "the completion lacks --$kind $name"; failed=1; }
  done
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
