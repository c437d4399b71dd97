#!/bin/sh
# Checks that none of the binaries calls C++17's aligned operator new or delete, which macOS
# before 10.14 lacks: whatever holds the over-aligned engine state takes its storage through
# plugin/aligned_allocation.h. Every form of them (plain, nothrow, array, sized) takes a
# std::align_val_t. Usage: aligned_allocation_check.sh OBJDUMP BINARY_OR_ARCHIVE...
set -eu
objdump=$1
shift
status=0
for binary; do
    # What a binary needs from the loader; what each object of an archive needs.
    case $binary in *.a) which=-t ;; *) which=-T ;; esac
    symbols=$("$objdump" $which -C "$binary") || { echo "$binary: $objdump cannot read its symbols" >&2; exit 1; }
    calls=$(printf '%s\n' "$symbols" | grep '\*UND\*' | grep 'std::align_val_t' |
        sed 's/^.*[[:space:]]\(operator \)/\1/' | sort -u || true)
    if [ -n "$calls" ]; then
        printf '%s calls:\n%s\n' "$binary" "$calls" >&2
        status=1
    else
        echo "$binary: no aligned operator new or delete"
    fi
done
exit $status
