#!/bin/bash
# Both modules load on a bare Windows, and export the names of exports.def, undecorated, and nothing else.
# Neither imports a library whose entry makes windows: the loader runs it under its lock, and under Wine that stops
# for ever when another thread of the host makes its first window at that moment. Those are loaded when first needed.
set -euo pipefail

build=$1
system_dlls='advapi32|avifil32|comctl32|comdlg32|crypt32|ddraw|gdi32|kernel32|msvcrt|msvfw32|ole32|oleaut32|shell32'
system_dlls+='|shlwapi|user32|version|wininet|winmm|ws2_32'
late_dlls='avifil32|comctl32|msvfw32'
expected=$(sed -nE 's/;.*//; /^EXPORTS/,$ { /^EXPORTS/d; s/^\s*(\w+).*/\1/p }' \
    "$(dirname "$0")/../../src/module/exports.def" | sort)

for module in "$build/Halvane.ocx" "$build/../x86/Halvane.ocx"; do
    echo "$module"
    headers=$(x86_64-w64-mingw32-objdump -p "$module")

    imported=$(sed -n 's/^\s*DLL Name: //p' <<<"$headers")
    if grep -viE "^($system_dlls)\.dll$" <<<"$imported"; then
        echo "The DLLs above are not part of Windows."
        exit 1
    fi
    if grep -iE "^($late_dlls)\.dll$" <<<"$imported"; then
        echo "The DLLs above are to be loaded when they are first needed."
        exit 1
    fi

    exported=$(sed -nE '/^\[Ordinal\/Name Pointer\] Table/,/^$/ s/^\s+\[ *[0-9]+\] //p' <<<"$headers" | sort)
    diff -u --label exports.def --label exported <(echo "$expected") <(echo "$exported")
done
