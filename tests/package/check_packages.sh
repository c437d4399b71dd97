#!/usr/bin/env bash
# Unpacks each package into a temporary folder, checks that it holds exactly what
# scripts/package-contents lists for it (and always README.md, LICENSE and the notices),
# that its README's links resolve inside it and that the README names every part it holds,
# loads every plug-in in it with our host tests (tests/package/load/LOADER.sh), and runs the
# Linux package's glimmerfold-render through its own plug-in and its manual page through man.
# Usage: tests/package/check_packages.sh ARCHIVE_FILE...
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
failed=0
fail() { echo "package check: $*" >&2; failed=1; }

for package in "$@"; do
  file=$(basename "$package")
  case $file in
    *-windows.zip) archive=windows; top=${file%.zip} ;;
    *-linux-x86_64.tar.gz) archive=linux; top=${file%.tar.gz} ;;
    *) fail "$file: not a package name this check knows"; continue ;;
  esac
  scratch=$(mktemp -d)
  work=$scratch/unpacked
  mkdir "$work"
  case $archive in
    windows) unzip -q "$package" -d "$work" ;;
    linux) tar -xzf "$package" -C "$work" ;;
  esac

  # The listing the contents file asks for, against the listing of the archive.
  expected=$scratch/expected
  printf '%s\n' "$top/README.md" "$top/LICENSE" "$top/THIRD-PARTY-NOTICES.md" >"$expected"
  loads=()
  : >"$scratch/parts"
  while IFS='|' read -r which configuration path folder loader; do
    which=$(echo "$which" | xargs); configuration=$(echo "$configuration" | xargs)
    path=$(echo "$path" | xargs); folder=$(echo "$folder" | xargs); loader=$(echo "$loader" | xargs)
    [[ $which == "$archive" || $which == "*" ]] || continue
    from=$root/build/$configuration/$path
    [[ $configuration == source ]] && from=$root/$path
    inside=$top/$folder/$(basename "$path")
    inside=${inside//\/.\//\/}
    [[ $folder == . ]] || echo "${inside#"$top/"}" >>"$scratch/parts"
    if [[ -d $from ]]; then
      (cd "$(dirname "$from")" && find "$(basename "$from")" -type f) | sed "s|^|$(dirname "$inside")/|" >>"$expected"
    else
      echo "$inside" >>"$expected"
    fi
    [[ -z $loader ]] || loads+=("$loader|$configuration|$work/$inside")
  done < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$root/scripts/package-contents")
  if ! diff <(LC_ALL=C sort -u "$expected") <(cd "$work" && find . -type f | sed 's|^\./||' | LC_ALL=C sort); then
    fail "$file: holds other files than scripts/package-contents lists (< listed, > in the archive)"
  fi
  ((${#loads[@]})) || fail "$file: holds no plug-in"

  # Its README is written for it: each link leads to a file in the package, and each part
  # the package holds is named there (where it goes).
  readme=$work/$top/README.md
  while read -r link; do
    [[ -e $work/$top/$link ]] || fail "$file: its README links to $link, which the package does not hold"
  done < <(grep -o '\]([^)]*)' "$readme" | sed 's/^](//; s/)$//; s/#.*//' | grep -v -e '^[a-z]*:' -e '^$')
  while read -r part; do
    grep -qF "\`$part\`" "$readme" || fail "$file: its README does not say where $part goes"
  done <"$scratch/parts"

  for load in "${loads[@]}"; do
    IFS='|' read -r loader configuration unpacked <<<"$load"
    echo "package check: $file: loading ${unpacked#"$work/"} ($loader, $configuration)"
    sh "$root/tests/package/load/$loader.sh" "$root" "$configuration" "$unpacked" >"$scratch/load.log" 2>&1 ||
      { cat "$scratch/load.log"; fail "$file: ${unpacked#"$work/"} does not load"; }
  done

  if [[ $archive == linux ]]; then
    render=$work/$top/bin/glimmerfold-render
    "$render" --demo "$scratch/engine.wav" -q && "$render" --plugin "$work/$top/vst/Glimmerfold.so" --demo "$scratch/plugin.wav" -q ||
      fail "$file: its glimmerfold-render does not run"
    cmp -s "$scratch/engine.wav" "$scratch/plugin.wav" || fail "$file: its plug-in does not give the built-in engine's demo"
    MANWIDTH=80 man -l "$work/$top/share/man/man1/glimmerfold-render.1" 2>/dev/null | grep -q -- '--list-params' ||
      fail "$file: its manual page does not show"
  fi
  rm -rf "$scratch"
done
[[ $failed -eq 0 ]] && echo "package check: $# packages as listed, their plug-ins load"
exit $failed
