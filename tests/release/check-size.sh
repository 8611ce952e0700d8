#!/bin/sh
# check-size.sh EXE LIMIT: fails when EXE is larger than LIMIT bytes.
size=$(stat -c %s "$1") || exit 1
echo "$1: $size bytes, at most $2 ($(($2 - size)) to spare)"
[ "$size" -le "$2" ]
