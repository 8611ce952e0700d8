#!/bin/sh
# check-imports.sh OBJDUMP EXE [DLL...]: fails unless every DLL the exe imports comes with
# Windows (a MinGW runtime DLL such as libstdc++-6.dll would not), and when it imports any
# of the DLLs named (the program loads those itself, when it needs them).
set -u
objdump=$1 exe=$2
shift 2
imports=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z')
[ -n "$imports" ] || { echo "no imports read from $exe"; exit 1; }
echo "$exe imports:" $imports
status=0
for dll in $imports; do
    case $dll in
    kernel32.dll | user32.dll | gdi32.dll | shell32.dll | advapi32.dll | comctl32.dll | \
        msvcrt.dll | ole32.dll | oleaut32.dll | shlwapi.dll | version.dll | wintrust.dll | \
        crypt32.dll | ntdll.dll) ;;
    *)
        echo "not a system DLL: $dll"
        status=1
        ;;
    esac
done
for dll in "$@"; do
    if echo "$imports" | grep -qix "$dll"; then
        echo "imports $dll"
        status=1
    fi
done
exit $status
