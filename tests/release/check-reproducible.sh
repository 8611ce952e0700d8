#!/bin/sh
# check-reproducible.sh CMAKE SOURCE WORK EXE BUILD_TYPE GENERATOR TOOLCHAIN
#
# Builds Verif.exe a second time from a copy of SOURCE in WORK, another folder with another
# build folder, and fails unless it has the same bytes as EXE. TOOLCHAIN is the toolchain
# file, relative to SOURCE when it lies inside it.
set -eu
cmake=$1 source=$2 work=$3 exe=$4 build_type=$5 generator=$6 toolchain=$7
rm -rf "$work"
mkdir -p "$work/source"

# The source as it stands, uncommitted changes included, without the build folders.
if [ "$(git -C "$source" rev-parse --show-toplevel 2>/dev/null)" = "$source" ]; then
    (cd "$source" && git ls-files -z --cached --others --exclude-standard |
        tar --null --ignore-failed-read -T - -cf - 2>/dev/null) | tar -C "$work/source" -xf -
else
    tar -C "$source" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$work/source" -xf -
fi
case $toolchain in
/*) ;;
*) toolchain=$work/source/$toolchain ;;
esac

"$cmake" -S "$work/source" -B "$work/build" -G "$generator" -DCMAKE_BUILD_TYPE="$build_type" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DBUILD_TESTING=OFF >"$work/configure.log" 2>&1 ||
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
