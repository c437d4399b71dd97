#!/bin/sh
# Checks a built plug-in binary's tables as a host's loader sees them: it exports
# VSTPluginMain and main at one address and nothing else, and a Windows DLL imports
# only DLLs that every Windows has. Usage: check_exports.sh OBJDUMP BINARY
set -eu
objdump=$1 binary=$2
fail() { echo "$binary: $*" >&2; exit 1; }
. "$(dirname "$0")/../windows_imports.sh"

case $("$objdump" -f "$binary") in
*pei-*)
    tables=$("$objdump" -p "$binary")
    windows_imports "$tables"
    addresses=$(printf '%s\n' "$tables" | sed -n 's/^[[:space:]]*\[ *[0-9]*\] +base\[ *[0-9]*\] *\([0-9a-f]*\) Export RVA$/\1/p')
    names=$(printf '%s\n' "$tables" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *[0-9]*\] \(.*\)$/\1/p')
    ;;
*elf*)
    # Defined, exported functions only; what the library needs from others is *UND*.
    symbols=$("$objdump" -T "$binary" | awk '$4 != "*UND*" && $2 == "g" && $3 == "DF" { print $1, $NF }')
    addresses=$(printf '%s\n' "$symbols" | awk '{ print $1 }')
    names=$(printf '%s\n' "$symbols" | awk '{ print $2 }')
    ;;
*) fail "neither a PE nor an ELF file" ;;
esac

[ "$(printf '%s\n' $names | sort | tr '\n' ' ')" = "VSTPluginMain main " ] ||
    fail "exports '$(echo $names)', expected exactly VSTPluginMain and main"
[ "$(printf '%s\n' $addresses | sort -u | wc -l)" -eq 1 ] ||
    fail "VSTPluginMain and main lie at different addresses: $(echo $addresses)"
echo "$binary: exports VSTPluginMain and main at $(printf '%s\n' $addresses | head -1)${imports:+; imports $(echo $imports)}"
