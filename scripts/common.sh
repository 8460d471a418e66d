# Sourced by the other scripts.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export HALVANE_CACHE=${HALVANE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/halvane}

# Raise a number when scripts/setup makes that folder differently: checkouts of any age share the cache.
# cmake/third_party.cmake names the first three as well.
libjpeg_folder=$HALVANE_CACHE/libjpeg-1
googletest_folder=$HALVANE_CACHE/googletest-2
mbedtls_folder=$HALVANE_CACHE/mbedtls-2
prefix_template=$HALVANE_CACHE/wine-3

say() {
    echo "==> $*"
}

fail() {
    echo "${0##*/}: $*" >&2
    exit 1
}

# build_preset <preset> [target...]
build_preset() {
    local preset=$1
    shift
    cd "$root"
    # The 64-bit module's tool writes the type library of both.
    [[ $preset != x86 ]] || build_preset x64 --quiet typelib_writer
    [[ -f build/$preset/build.ninja ]] || cmake --preset "$preset" --log-level=WARNING >/dev/null
    # The load limit keeps several checkouts that build at once from exhausting memory.
    ninja -C "build/$preset" -l "$((2 * $(nproc)))" "$@"
}

# use_wine_prefix <folder>
# Either loader runs programs of both word sizes; HALVANE_ARCH (x64 or x86) says which of Wine's own programs, such as
# regsvr32 and cscript, "$WINE" starts, and so which module they register and load.
use_wine_prefix() {
    export WINEPREFIX=$1
    export HALVANE_ARCH=${HALVANE_ARCH:-x64}
    case $HALVANE_ARCH in
    x64) export WINE=/usr/lib/wine/wine64 ;;
    x86) export WINE=/usr/lib/wine/wine ;;
    *) fail "HALVANE_ARCH is '$HALVANE_ARCH'; it can be x64 or x86" ;;
    esac
    export WINESERVER=/usr/lib/wine/wineserver64
    export WINEDEBUG=${WINEDEBUG:--all}
    # With the debugger enabled, a crashed program waits for it for ever.
    export WINEDLLOVERRIDES='mscoree,mshtml=;winedbg.exe,winemenubuilder.exe=d'
    # Unicode file names, and ANSI code page 1252.
    export LC_ALL=C.UTF-8
    unset DISPLAY WAYLAND_DISPLAY
}

# In the prefix that is in use.
register_module() {
    say "Registering Halvane.ocx"
    "$WINE" regsvr32 /s "Z:$root/build/$HALVANE_ARCH/Halvane.ocx" || fail "regsvr32 could not register the module"
}
