#!/bin/sh
# check-reproducible.sh CMAKE SOURCE WORK EXE PRESET BUILD_TYPE
#
# Builds Verif.exe a second time from a copy of SOURCE in WORK, another folder with another
# build folder, configured by the same preset, and fails unless it has the same bytes as EXE.
set -eu
cmake=$1 source=$2 work=$3 exe=$4 preset=$5 build_type=$6
rm -rf "$work"
mkdir -p "$work/source"

# The source as it stands, uncommitted changes included, without the build folders.
if [ "$(git -C "$source" rev-parse --show-toplevel 2>/dev/null)" = "$source" ]; then
    (cd "$source" && git ls-files -z --cached --others --exclude-standard |
        tar --null --ignore-failed-read -T - -cf - 2>/dev/null) | tar -C "$work/source" -xf -
else
    tar -C "$source" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$work/source" -xf -
fi

(cd "$work/source" && "$cmake" --preset "$preset" -B "$work/build" \
    -DCMAKE_BUILD_TYPE="$build_type" -DBUILD_TESTING=OFF) >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; exit 1; }
"$cmake" --build "$work/build" --target Verif --parallel 4 >"$work/build.log" 2>&1 ||
    { cat "$work/build.log"; exit 1; }

second=$(find "$work/build" -name Verif.exe | head -n 1)
if cmp -s "$exe" "$second"; then
    echo "the same $(stat -c %s "$exe") bytes from $work/source"
    exit 0
fi
echo "$exe and $second differ (offset, octal bytes):"
cmp -l "$exe" "$second" | head -n 20
exit 1
