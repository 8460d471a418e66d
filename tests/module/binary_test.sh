#!/bin/bash
# Both modules load on a bare Windows, and export the names of exports.def, undecorated, and nothing else.
set -euo pipefail

build=$1
system_dlls='advapi32|avifil32|comctl32|comdlg32|crypt32|ddraw|gdi32|kernel32|msvcrt|msvfw32|ole32|oleaut32|shell32'
system_dlls+='|shlwapi|user32|version|wininet|winmm|ws2_32'
expected=$(sed -nE 's/;.*//; /^EXPORTS/,$ { /^EXPORTS/d; s/^\s*(\w+).*/\1/p }' \
    "$(dirname "$0")/../../src/module/exports.def" | sort)

for module in "$build/Halvane.ocx" "$build/../x86/Halvane.ocx"; do
    echo "$module"
    headers=$(x86_64-w64-mingw32-objdump -p "$module")

    if sed -n 's/^\s*DLL Name: //p' <<<"$headers" | grep -viE "^($system_dlls)\.dll$"; then
        echo "The DLLs above are not part of Windows."
        exit 1
    fi

    exported=$(sed -nE '/^\[Ordinal\/Name Pointer\] Table/,/^$/ s/^\s+\[ *[0-9]+\] //p' <<<"$headers" | sort)
    diff -u --label exports.def --label exported <(echo "$expected") <(echo "$exported")
done
