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

# On x86 the system calls a handler of the module's frames only when the image lets it: one marked NO_SEH has none, and
# one whose load configuration lists its handlers (SafeSEH) has those alone. GNU ld lists none, so a table would leave
# out the handler of foreign calls, and a plug-in's fault would end the process.
python3 - "$build/../x86/Halvane.ocx" <<'PYTHON'
import struct, sys

image = open(sys.argv[1], "rb").read()
header = struct.unpack_from("<I", image, 0x3C)[0]
optional = header + 24
magic, = struct.unpack_from("<H", image, optional)
assert magic == 0x10B, "not a 32-bit image"
characteristics, = struct.unpack_from("<H", image, optional + 70)
if characteristics & 0x400:
    sys.exit("The x86 module is marked IMAGE_DLLCHARACTERISTICS_NO_SEH.")
load_config_rva, load_config_size = struct.unpack_from("<II", image, optional + 96 + 10 * 8)
if load_config_rva:
    sections = struct.unpack_from("<H", image, header + 6)[0]
    table = optional + struct.unpack_from("<H", image, header + 20)[0]
    for index in range(sections):
        size, rva, raw_size, raw = struct.unpack_from("<IIII", image, table + 40 * index + 8)
        if rva <= load_config_rva < rva + max(size, raw_size):
            config = raw + load_config_rva - rva
            break
    else:
        sys.exit("The x86 module's load configuration lies in no section.")
    handler_table, handler_count = struct.unpack_from("<II", image, config + 64) if load_config_size >= 72 else (0, 0)
    if handler_table or handler_count:
        sys.exit(f"The x86 module's load configuration lists {handler_count} safe handlers, which it would keep to.")
PYTHON
