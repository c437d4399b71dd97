#!/bin/sh
# Checks a built VST 3 binary's tables as a host's loader sees them: it exports
# GetPluginFactory with the platform's entry and exit functions, undecorated, and nothing
# else; a Windows DLL imports only DLLs that every Windows has, a Linux one needs only
# libraries every desktop has. Usage: check_exports.sh OBJDUMP BINARY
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
    expected="ExitDll GetPluginFactory InitDll "
    ;;
*elf*)
    names=$("$objdump" -T "$binary" | awk '$4 != "*UND*" && $2 == "g" && $3 == "DF" { print $NF }')
    expected="GetPluginFactory ModuleEntry ModuleExit "
    linux_libraries "$objdump" "$binary"
    ;;
*) fail "neither a PE nor an ELF file" ;;
esac

[ "$(printf '%s\n' $names | LC_ALL=C sort | tr '\n' ' ')" = "$expected" ] ||
    fail "exports '$(echo $names)', expected exactly $expected"
echo "$binary: exports $expected${imports:+; imports $(echo $imports)}"
