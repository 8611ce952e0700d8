#!/bin/sh
# Fails when EXE imports any of the DLLs named, or when its imports cannot be read.
# Usage: check-imports.sh OBJDUMP EXE DLL...
set -u
objdump=$1 exe=$2
shift 2
imports=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
[ -n "$imports" ] || { echo "no imports read from $exe"; exit 1; }
status=0
for dll in "$@"; do
    if echo "$imports" | grep -qix "$dll"; then
        echo "$exe imports $dll"
        status=1
    fi
done
exit $status
