#!/bin/sh
# Checks a built CLAP binary's tables as a host's loader sees them: it exports the data
# object clap_entry and nothing else, a Windows DLL imports only DLLs that every Windows has,
# and a Linux one needs only libraries every desktop has. Usage: check_exports.sh OBJDUMP BINARY
set -eu
objdump=$1 binary=$2
fail() { echo "$binary: $*" >&2; exit 1; }
. "$(dirname "$0")/../windows_imports.sh"
. "$(dirname "$0")/../linux_libraries.sh"

case $("$objdump" -f "$binary") in
*pei-*)
    tables=$("$objdump" -p "$binary")
    # The editor's window.
    windows_imports "$tables" user32.dll gdi32.dll
    names=$(printf '%s\n' "$tables" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *[0-9]*\] \(.*\)$/\1/p')
    ;;
*elf*)
    # Everything defined and exported; what the library needs from others is *UND*.
    exported=$("$objdump" -T "$binary" | awk '$4 != "*UND*" && $2 == "g" { print $3, $NF }')
    [ "$exported" = "DO clap_entry" ] || fail "exports '$(echo $exported)', expected only the data object clap_entry"
    names=clap_entry
    linux_libraries "$objdump" "$binary"
    ;;
*) fail "neither a PE nor an ELF file" ;;
esac

[ "$(echo $names)" = clap_entry ] || fail "exports '$(echo $names)', expected exactly clap_entry"
echo "$binary: exports clap_entry${imports:+; imports $(echo $imports)}"
