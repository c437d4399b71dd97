#!/bin/sh
# Checks a built plug-in binary's tables as a host's loader sees them: it exports exactly
# the names its format asks for and nothing else, a Windows DLL imports only DLLs that
# every Windows has, and an ELF object needs only the libraries it names.
# Usage: check_exports.sh OBJDUMP BINARY [ELF=NAMES] [PE=NAMES] [DLLS=NAMES] [NEEDED=PATTERNS] [ONE_ADDRESS=yes]
#   ELF, PE  the exports of a shared object and of a DLL; in an ELF object each is a
#            function, or a data object where the name ends in :object
#   DLLS     the window system's DLLs a binary with the editor may import as well
#   NEEDED   the libraries (shell patterns) an ELF object may need; any, when not given
#   ONE_ADDRESS  every export is one function under several names
set -eu
objdump=$1 binary=$2
shift 2
elf='' pe='' dlls='' needed='' one_address=''
for setting in "$@"; do
    case $setting in
    ELF=*) elf=${setting#ELF=} ;;
    PE=*) pe=${setting#PE=} ;;
    DLLS=*) dlls=${setting#DLLS=} ;;
    NEEDED=*) needed=${setting#NEEDED=} ;;
    ONE_ADDRESS=yes) one_address=yes ;;
    *) echo "check_exports.sh: unknown setting '$setting'" >&2; exit 2 ;;
    esac
done
fail() { echo "$binary: $*" >&2; exit 1; }
sorted() { printf '%s\n' $1 | LC_ALL=C sort | tr '\n' ' '; }

imports=''
case $("$objdump" -f "$binary") in
*pei-*)
    tables=$("$objdump" -p "$binary")
    imports=$(printf '%s\n' "$tables" | sed -n 's/^[[:space:]]*DLL Name: //p')
    [ -n "$imports" ] || fail "no import table found"
    for dll in $imports; do
        dll=$(printf '%s' "$dll" | tr 'A-Z' 'a-z')
        case " kernel32.dll msvcrt.dll advapi32.dll ntdll.dll $dlls " in
        *" $dll "*) ;;
        *) fail "imports $dll, which is not part of Windows" ;;
        esac
    done
    names=$(printf '%s\n' "$tables" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *[0-9]*\] \(.*\)$/\1/p')
    addresses=$(printf '%s\n' "$tables" | sed -n 's/^[[:space:]]*\[ *[0-9]*\] +base\[ *[0-9]*\] *\([0-9a-f]*\) Export RVA$/\1/p')
    expected=$pe
    ;;
*elf*)
    # Everything defined and exported; what the object needs from others is *UND*.
    symbols=$("$objdump" -T "$binary" | awk '$4 != "*UND*" && $2 == "g" { print $1, $NF ($3 == "DO" ? ":object" : "") }')
    names=$(printf '%s\n' "$symbols" | awk '{ print $2 }')
    addresses=$(printf '%s\n' "$symbols" | awk '{ print $1 }')
    expected=$elf
    if [ -n "$needed" ]; then
        for library in $("$objdump" -p "$binary" | awk '$1 == "NEEDED" { print $2 }'); do
            allowed=''
            for pattern in $needed; do
                # shellcheck disable=SC2254
                case $library in $pattern) allowed=yes ;; esac
            done
            [ -n "$allowed" ] || fail "needs $library"
        done
    fi
    ;;
*) fail "neither a PE nor an ELF file" ;;
esac

[ "$(sorted "$names")" = "$(sorted "$expected")" ] || fail "exports '$(echo $names)', expected exactly '$(echo $expected)'"
if [ -n "$one_address" ]; then
    [ "$(printf '%s\n' $addresses | sort -u | wc -l)" -eq 1 ] ||
        fail "$(echo $expected) lie at different addresses: $(echo $addresses)"
fi
echo "$binary: exports $(echo $expected)${imports:+; imports $(echo $imports)}"
