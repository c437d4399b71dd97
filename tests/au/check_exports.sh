#!/bin/sh
# Checks what a host's loader sees of the built unit: exactly the two entry points, and no
# other library needed than the C and C++ runtimes, the system stand-in and, in the
# sanitizer builds, the sanitizers' runtimes.
# Usage: check_exports.sh OBJDUMP BINARY
set -eu
objdump=$1 binary=$2
fail() { echo "$binary: $*" >&2; exit 1; }

exports=$("$objdump" -T "$binary" | awk '$4 != "*UND*" && $2 == "g" { print $NF }' | sort | tr '\n' ' ')
[ "$exports" = "GlimmerfoldEntry GlimmerfoldFactory " ] || fail "exports '$exports', not just the two entry points"

for library in $("$objdump" -p "$binary" | awk '$1 == "NEEDED" { print $2 }'); do
    case $library in
    libglimmerfold_au_system.so | libstdc++.so.* | libm.so.* | libgcc_s.so.* | libc.so.*) ;;
    libasan.so.* | libubsan.so.* | libtsan.so.*) ;;
    *) fail "needs $library" ;;
    esac
done
echo "$binary: exports $exports"
